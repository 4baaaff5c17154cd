// The bound of the DLT decoder's join, glitch and cut rules on real dlt-daemon captures (dltcaptures.h): a link
// joined at a few hundred seeded places, one message cut short, noise inserted; each case decoded in one piece and
// in pieces of 7, 1,000 and 1,448 bytes, every eighth in single bytes too. Every chunking shows the same messages and drops the same bytes; the
// messages shown are those sent, in order, but for what the damage may cost: messages that begin within its reach
// (the damaged message's length and the next messages' a chance header may pass over) may be lost, and the damaged
// message, chance bytes or what a carrier carries may show in front of the first message sent behind the reach;
// never a message sent further on is lost. Every byte not shown is in a drop line, and no drop line says 0 bytes. Each row logs one line of summary.

#include "dltcaptures.h"

using namespace dltcaptures;

namespace {

// The pieces a link hands the bytes over in (0: in one piece).
constexpr std::array<qsizetype, 5> kChunkings = {0, 1, 7, 1000, 1448};

// A damaged stream and where each message sent in it begins.
struct BoundCase
{
    QByteArray baBytes;
    QList<QByteArray> lSent;
    QList<qsizetype> lSentAt;
    // Messages sent that begin before this byte may be lost.
    qsizetype iReachEnd = 0;
    QString strWhat;
};

struct BoundDecoded
{
    QList<QByteArray> lShown;
    qsizetype iDropped = 0;
    qint64 iLogged = 0;
    int iEmptyLines = 0;
};

BoundDecoded decodeInPieces(const QByteArray& baBytes, qsizetype iPiece)
{
    BoundDecoded decoded;
    DropLineCounter::takeBytes();
    DropLineCounter::takeEmptyLines();
    {
        DltStreamBuffer buffer;
        DltMessage msg;
        dlt_message_init(&msg, 0);
        const qsizetype iStep = iPiece == 0 ? qMax<qsizetype>(1, baBytes.size()) : iPiece;
        for (qsizetype iPos = 0; iPos < baBytes.size(); iPos += iStep) {
            buffer.append(baBytes.constData() + iPos, qMin(iStep, baBytes.size() - iPos));
            takeMessages(&buffer, &msg, &decoded.lShown);
        }
        buffer.endStream();
        takeMessages(&buffer, &msg, &decoded.lShown);
        dlt_message_free(&msg, 0);
        decoded.iDropped = buffer.droppedBytes();
    }
    decoded.iLogged = DropLineCounter::takeBytes();
    decoded.iEmptyLines = DropLineCounter::takeEmptyLines();
    return decoded;
}

struct BoundTally
{
    int iCases = 0;
    int iOverBound = 0;
    int iChunkingsDiffer = 0;
    int iDropsWrong = 0;
    qint64 iLost = 0;
    int iWorstLost = 0;
    qint64 iMadeUp = 0;
    QString strFirst;

    void note(const QString& strWhat)
    {
        if (strFirst.isEmpty())
            strFirst = strWhat;
    }

    void add(const BoundCase& bound)
    {
        ++iCases;
        const BoundDecoded whole = decodeInPieces(bound.baBytes, 0);
        for (const qsizetype iPiece : kChunkings) {
            // Single bytes cost a call for each: every eighth case is fed so.
            if (iPiece == 0 || (iPiece == 1 && iCases % 8 != 1))
                continue;
            const BoundDecoded pieces = decodeInPieces(bound.baBytes, iPiece);
            if (pieces.lShown != whole.lShown || pieces.iDropped != whole.iDropped) {
                ++iChunkingsDiffer;
                note(QStringLiteral("%1: in pieces of %2 bytes %3 messages and %4 bytes dropped, in one piece %5 and %6")
                         .arg(bound.strWhat)
                         .arg(iPiece)
                         .arg(pieces.lShown.size())
                         .arg(pieces.iDropped)
                         .arg(whole.lShown.size())
                         .arg(whole.iDropped));
                break;
            }
        }
        // Messages sent and shown come in the order sent; those lost begin within the damage's reach, and what is
        // made up comes in front of the first message sent that is shown.
        QHash<QByteArray, int> sentAt;
        for (int i = 0; i < bound.lSent.size(); ++i)
            sentAt.insert(bound.lSent.at(i), i);
        int iNext = 0;
        int iLost = 0;
        int iMadeUp = 0;
        bool bWithin = true;
        qsizetype iShownBytes = 0;
        for (const QByteArray& baShown : whole.lShown) {
            iShownBytes += baShown.size();
            const auto it = sentAt.constFind(baShown);
            if (it == sentAt.constEnd() || it.value() < iNext) {
                ++iMadeUp;
                bWithin = bWithin && (iNext == 0 || bound.lSentAt.at(iNext - 1) < bound.iReachEnd);
                continue;
            }
            for (; iNext < it.value(); ++iNext, ++iLost)
                bWithin = bWithin && bound.lSentAt.at(iNext) < bound.iReachEnd;
            ++iNext;
        }
        for (; iNext < bound.lSent.size(); ++iNext, ++iLost)
            bWithin = bWithin && bound.lSentAt.at(iNext) < bound.iReachEnd;
        this->iLost += iLost;
        iWorstLost = qMax(iWorstLost, iLost);
        this->iMadeUp += iMadeUp;
        if (!bWithin) {
            ++iOverBound;
            note(QStringLiteral("%1: %2 sent, %3 shown, %4 lost, %5 made up")
                     .arg(bound.strWhat)
                     .arg(bound.lSent.size())
                     .arg(whole.lShown.size())
                     .arg(iLost)
                     .arg(iMadeUp));
        }
        // Every byte is shown or dropped, and the drop lines say so.
        // Where serial or storage headers frame the stream, a message shown garbled may have taken bytes of the
        // header behind it: there only the drop lines are held to the count.
        const bool bAddsUp = m_iPrefix > 0 || whole.iDropped == bound.baBytes.size() - iShownBytes;
        if (!bAddsUp || whole.iLogged != whole.iDropped || whole.iEmptyLines > 0) {
            ++iDropsWrong;
            note(QStringLiteral("%1: %2 bytes, %3 shown, %4 dropped, the drop lines say %5 (%6 of no bytes)")
                     .arg(bound.strWhat)
                     .arg(bound.baBytes.size())
                     .arg(iShownBytes)
                     .arg(whole.iDropped)
                     .arg(whole.iLogged)
                     .arg(whole.iEmptyLines));
        }
    }

    QString summary() const
    {
        return QStringLiteral("%1 cases, %2 over the bound, %3 where chunkings differ, %4 where drops do not add up; "
                              "%5 lost (worst %6), %7 made up%8")
            .arg(iCases)
            .arg(iOverBound)
            .arg(iChunkingsDiffer)
            .arg(iDropsWrong)
            .arg(iLost)
            .arg(iWorstLost)
            .arg(iMadeUp)
            .arg(strFirst.isEmpty() ? QString() : QStringLiteral("; first: ") + strFirst);
    }

    int m_iPrefix = 0;
};

// Bare streams are where the join, glitch and cut rules decide; where serial or storage headers frame the stream
// they do, and a third of the cases samples them.
int casesOf(int iBare)
{
    QFETCH(QString, strHeaders);
    return strHeaders == QLatin1String("none") ? iBare : iBare / 3;
}

// The messages from iFirst up to iEnd sent in the case's bytes, each where it begins there: from iShiftFrom on
// moved by iShift (the bytes the damage added or took).
BoundCase boundCase(const FramedStream& stream, int iFirst, int iEnd, const QByteArray& baBytes, qsizetype iShift,
                    qsizetype iShiftFrom)
{
    BoundCase bound;
    bound.baBytes = baBytes;
    for (int i = iFirst; i < iEnd; ++i) {
        bound.lSent.append(stream.lMessages.at(i));
        const qsizetype iAt = stream.frameStart(i) - stream.frameStart(iFirst);
        bound.lSentAt.append(iAt >= iShiftFrom ? iAt + iShift : iAt);
    }
    return bound;
}

// The bytes of iCount frames from message i on: what a damage may pass over behind the message it hit. A chance
// header where the damage left the stream may pass over three of the stream's messages; four in a row inside it
// prove it stray.
qsizetype framesFrom(const FramedStream& stream, int i, int iCount)
{
    const int iEnd = qMin(stream.count(), i + iCount);
    return i < iEnd ? stream.frameStart(iEnd) - stream.frameStart(i) : 0;
}

// A row's stream, its own seeded cases and their tally.
struct BoundRow
{
    BoundRow(const DltCaptureSet& set, quint32 uClass)
        : stream(set.fetchStream())
    {
        QFETCH(QString, strCapture);
        QFETCH(QString, strHeaders);
        rng.seed(rowSeed(strCapture, strHeaders, uClass));
        tally.m_iPrefix = stream.iPrefix;
        iFrom = set.firstPlace(strCapture);
    }

    const FramedStream stream;
    QRandomGenerator rng;
    BoundTally tally;
    int iFrom = 0; // the first message cases are drawn from
};

// Message iCut cut to its first iKept bytes, the messages from iFirst up to iEnd sent around it: it may cost the
// messages that begin within iReach bytes of where it begins.
BoundCase cutCase(const FramedStream& stream, int iFirst, int iCut, qsizetype iKept, int iEnd, qsizetype iReach)
{
    const QByteArray baBytes = stream.frames(iFirst, iCut) + stream.baBytes.mid(stream.frameStart(iCut), iKept)
                               + stream.frames(iCut + 1, iEnd);
    const qsizetype iCutAt = stream.frameStart(iCut) - stream.frameStart(iFirst);
    BoundCase bound = boundCase(stream, iFirst, iEnd, baBytes, iKept - stream.frameSize(iCut), iCutAt + 1);
    bound.iReachEnd = iCutAt + iReach;
    return bound;
}

} // namespace

class TstDltCaptureBound : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void joinsCostAtMostTheirReach_data() { addCaptureRows(); }
    void joinsCostAtMostTheirReach();
    void cutsCostAtMostTheirReach_data() { addCaptureRows(); }
    void cutsCostAtMostTheirReach();
    void noiseCostsAtMostItsReach_data() { addCaptureRows(); }
    void noiseCostsAtMostItsReach();
    void cutsInALengthFieldCostAtMostTheirReach_data() { addCaptureRows({QStringLiteral("none")}); }
    void cutsInALengthFieldCostAtMostTheirReach();

private:
    void verify(const BoundTally& tally);

    DltDaemonPeers m_peers;
    WriterRecordings m_recordings;
    DltCaptureSet m_set;
};

void TstDltCaptureBound::initTestCase()
{
    if (!DltDaemonPeers::installed())
        QSKIP("dlt-daemon or dlt-convert is not installed (scripts/install-deps adds them)");
    QVERIFY(m_peers.isValid());
    DropLineCounter::install();
    m_set.prepare(m_peers, m_recordings);
}

void TstDltCaptureBound::verify(const BoundTally& tally)
{
    qInfo().noquote() << tally.summary();
    QVERIFY2(tally.iChunkingsDiffer == 0, qPrintable(tally.summary()));
    QVERIFY2(tally.iDropsWrong == 0, qPrintable(tally.summary()));
    QVERIFY2(tally.iOverBound == 0, qPrintable(tally.summary()));
}

// A link joined at a random byte, 20 whole messages behind the join before the stream ends: the join may cost the
// messages that begin within the cut message's length of the join, and three more a chance header passes over.
void TstDltCaptureBound::joinsCostAtMostTheirReach()
{
    BoundRow row(m_set, 11);
    const FramedStream& stream = row.stream;
    const qsizetype iFrom = stream.frameStart(row.iFrom);
    for (int iCase = 0; iCase < casesOf(200); ++iCase) {
        const qsizetype iJoin = iFrom + qsizetype(row.rng.bounded(quint32(stream.frameStart(stream.count() - 21) - iFrom)));
        int iCut = 0;
        while (stream.frameEnd(iCut) <= iJoin)
            ++iCut;
        const int iFirst = stream.frameStart(iCut) == iJoin ? iCut : iCut + 1;
        const int iEnd = qMin(stream.count(), iFirst + 20);
        const QByteArray baBytes = stream.baBytes.mid(iJoin, stream.frameStart(iEnd) - iJoin);
        BoundCase bound = boundCase(stream, iFirst, iEnd, baBytes, stream.frameStart(iFirst) - iJoin, 0);
        bound.iReachEnd = stream.frameEnd(iCut) - iJoin + stream.frameSize(iCut) + framesFrom(stream, iCut + 1, 3);
        bound.strWhat = QStringLiteral("joined at byte %1 (message %2)").arg(iJoin).arg(iCut);
        row.tally.add(bound);
    }
    verify(row.tally);
}

// One message cut short at a random length, 15 messages on either side: it may cost itself and the four messages
// behind it.
void TstDltCaptureBound::cutsCostAtMostTheirReach()
{
    BoundRow row(m_set, 12);
    const FramedStream& stream = row.stream;
    const int iFrom = row.iFrom;
    for (int iCase = 0; iCase < casesOf(80); ++iCase) {
        const int iCut = iFrom + 15 + row.rng.bounded(stream.count() - 32 - iFrom);
        const qsizetype iKept = 1 + row.rng.bounded(stream.frameSize(iCut) - 1);
        const int iFirst = iCut - 15;
        const int iEnd = iCut + 16;
        BoundCase bound = cutCase(stream, iFirst, iCut, iKept, iEnd, framesFrom(stream, iCut, 5));
        bound.strWhat = QStringLiteral("message %1 cut to %2 of %3 bytes").arg(iCut).arg(iKept).arg(stream.frameSize(iCut));
        row.tally.add(bound);
    }
    verify(row.tally);
}

// 1-12 random bytes inserted at a random byte, 15 messages on either side: they may cost the message they hit and
// the four behind it.
void TstDltCaptureBound::noiseCostsAtMostItsReach()
{
    BoundRow row(m_set, 13);
    const FramedStream& stream = row.stream;
    const int iFrom = row.iFrom;
    for (int iCase = 0; iCase < casesOf(80); ++iCase) {
        const int iHit = iFrom + 15 + row.rng.bounded(stream.count() - 32 - iFrom);
        const int iFirst = iHit - 15;
        const int iEnd = iHit + 16;
        const QByteArray baNoise = noise(&row.rng);
        const qsizetype iAt = stream.frameStart(iHit) + row.rng.bounded(stream.frameSize(iHit));
        QByteArray baBytes = stream.frames(iFirst, iEnd);
        const qsizetype iOffset = iAt - stream.frameStart(iFirst);
        baBytes.insert(iOffset, baNoise);
        BoundCase bound = boundCase(stream, iFirst, iEnd, baBytes, baNoise.size(), iOffset);
        bound.iReachEnd = iOffset + baNoise.size() + framesFrom(stream, iHit, 5);
        bound.strWhat = QStringLiteral("%1 byte(s) inserted at byte %2 (%3)")
                            .arg(baNoise.size())
                            .arg(iAt)
                            .arg(QString::fromLatin1(baNoise.toHex()));
        row.tally.add(bound);
    }
    verify(row.tally);
}

// A message cut within its first three bytes, so that the bytes behind make up its length, where that length lands
// right on a later message: the garbled header lines up over the messages between, which are the stream's own and
// show it cut short; they may not be lost beyond the cut's reach, however many the length passes over.
void TstDltCaptureBound::cutsInALengthFieldCostAtMostTheirReach()
{
    BoundRow row(m_set, 14);
    const FramedStream& stream = row.stream;
    const int iFrom = row.iFrom + 15;
    int iCut = iFrom + row.rng.bounded(qMax(1, stream.count() - 1000 - iFrom));
    for (; iCut < stream.count() - 2 && row.tally.iCases < 30; ++iCut) {
        for (qsizetype iKept = 1; iKept <= 3; ++iKept) {
            const QByteArray baHeader =
                stream.baBytes.mid(stream.frameStart(iCut), iKept) + stream.baBytes.mid(stream.frameEnd(iCut), 4 - iKept);
            const qsizetype iLength = qsizetype(quint8(baHeader.at(2))) << 8 | quint8(baHeader.at(3));
            const qsizetype iLandsAt = stream.frameStart(iCut) + iLength;
            if (iLength < DltStreamBuffer::announcedHeaderSize(quint8(baHeader.at(0))))
                continue;
            int iLandsOn = iCut + 1;
            while (iLandsOn < stream.count() && stream.frameStart(iLandsOn) - (stream.frameSize(iCut) - iKept) < iLandsAt)
                ++iLandsOn;
            if (iLandsOn - iCut < 4 || iLandsOn + 10 > stream.count()
                || stream.frameStart(iLandsOn) - (stream.frameSize(iCut) - iKept) != iLandsAt)
                continue;
            const int iFirst = iCut - 15;
            const int iEnd = iLandsOn + 10;
            BoundCase bound =
                cutCase(stream, iFirst, iCut, iKept, iEnd, iKept + framesFrom(stream, iCut + 1, 4));
            bound.strWhat = QStringLiteral("message %1 cut to %2 bytes, its length landing on message %3")
                                .arg(iCut)
                                .arg(iKept)
                                .arg(iLandsOn);
            row.tally.add(bound);
        }
    }
    QVERIFY(row.tally.iCases > 0);
    verify(row.tally);
}

QTEST_GUILESS_MAIN(TstDltCaptureBound)
#include "tst_dltcapturebound.moc"
