// The DLT decoder on damaged real dlt-daemon captures (dltcaptures.h), compared message by message with the clean
// stream: joined mid-message, noise inserted or overwriting bytes before, inside and right after an application's
// first message, a message cut short. Joins and glitches are exact (a join may show the whole messages that the
// message it cut carries; noise costs only what it overwrote), apart from the ceilings below; a cut costs at most
// the cut message and the one behind it. Every drop line adds up to the bytes that formed no message shown. Cases are drawn with fixed seeds; each row logs one line of summary.

#include "dltcaptures.h"

using namespace dltcaptures;

namespace {

// Damage the decoder does not yet meet exactly in every case: a row may cost this many cases over its bound per
// thousand, so that a rule that breaks what has been reached fails; the aim is none. The captures come from live
// daemons and differ from run to run: in nineteen runs no row had more than one case over its bound (a chance header in
// the rest of the message a bare join cut, with the stream's header flags, in a stream without ECU ids; a cut in a
// message's last bytes whose announced end lands just inside the message after next, where the next is the first of its
// ECU the stream shows). A join inside a gateway's message right at the messages it carries may show those: nothing in
// the stream tells them from its own (the carrier's header is gone), so that is the bound of such a join, not a case
// over it.
constexpr int kOpenJoinsPerThousand = 30;
constexpr int kOpenFramedJoinsPerThousand = 15;
constexpr int kOpenGlitchesPerThousand = 40;
constexpr int kOpenCutsPerThousand = 40;

} // namespace

class TstDltCaptureDamage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void joinsShowEveryWholeMessageBehind_data() { addCaptureRows(); }
    void joinsShowEveryWholeMessageBehind();
    void glitchesAtAnApplicationsStartCostOnlyWhatTheyOverwrite_data() { addCaptureRows(); }
    void glitchesAtAnApplicationsStartCostOnlyWhatTheyOverwrite();
    void cutsCostAtMostTheNextMessage_data() { addCaptureRows(); }
    void cutsCostAtMostTheNextMessage();

private:
    DltDaemonPeers m_peers;
    WriterRecordings m_recordings;
    DltCaptureSet m_set;
};

void TstDltCaptureDamage::initTestCase()
{
    if (!DltDaemonPeers::installed())
        QSKIP("dlt-daemon or dlt-convert is not installed (scripts/install-deps adds them)");
    QVERIFY(m_peers.isValid());
    DropLineCounter::install();
    m_set.prepare(m_peers, m_recordings);
}

// A link joined anywhere in the stream, 20 whole messages behind the join before it ends (and, in a few cases,
// 200, more than a decision may look ahead): exactly those are shown, and what was dropped is the rest of the
// message the join cut, but for whole messages that rest carries, which may be shown in front of them.
void TstDltCaptureDamage::joinsShowEveryWholeMessageBehind()
{
    const FramedStream stream = m_set.fetchStream();
    QFETCH(QString, strCapture);
    QFETCH(QString, strHeaders);
    QRandomGenerator rng(rowSeed(strCapture, strHeaders, 1));
    DamageTally tally;
    const qsizetype iFrom = stream.frameStart(m_set.firstPlace(strCapture));
    for (int iCase = 0; iCase < 70; ++iCase) {
        const int iWhole = iCase < 60 ? 20 : 200;
        const qsizetype iJoin =
            iFrom + qsizetype(rng.bounded(quint32(stream.frameStart(stream.count() - iWhole - 1) - iFrom)));
        const DamageCase damage = joinedAt(stream, iJoin, iWhole);
        tally.add(damage, decodeStream(damage.baBytes, iCase % 3, quint32(iCase)));
    }
    qInfo().noquote() << tally.summary();
    verifyTally(tally, strHeaders == QLatin1String("none") ? kOpenJoinsPerThousand : kOpenFramedJoinsPerThousand);
}

// Noise of 1-12 random bytes inserted, or overwriting as many, right before, inside and right after the first
// message of every application, and of messages anywhere: only what it overwrote is lost (the message it hit may
// be shown as the noise left it), and the application's messages behind are all shown.
void TstDltCaptureDamage::glitchesAtAnApplicationsStartCostOnlyWhatTheyOverwrite()
{
    const FramedStream stream = m_set.fetchStream();
    QFETCH(QString, strCapture);
    QFETCH(QString, strHeaders);
    QRandomGenerator rng(rowSeed(strCapture, strHeaders, 2));
    const int iFrom = m_set.firstPlace(strCapture);
    QList<int> lPlaces;
    for (const int iMessage : firstMessagesOfApplications(stream.lMessages)) {
        if (iMessage >= iFrom - 1)
            lPlaces.append(iMessage);
    }
    for (int i = 0; i < 4; ++i)
        lPlaces.append(iFrom + rng.bounded(stream.count() - 1 - iFrom));
    DamageTally tally;
    int iCase = 0;
    for (const int iMessage : std::as_const(lPlaces)) {
        const int iFirst = qMax(0, iMessage - 20);
        const int iEnd = qMin(stream.count(), iMessage + 50);
        for (int iRound = 0; iRound < 1; ++iRound) {
            for (const Glitch glitch : {Glitch::Inserted, Glitch::Overwriting}) {
                QByteArray baNoise = noise(&rng);
                const qsizetype iSize = stream.frameSize(iMessage);
                const qsizetype iInside = stream.frameStart(iMessage) + 1 + rng.bounded(iSize - 1);
                QList<qsizetype> lAt{iInside, stream.frameEnd(iMessage)};
                if (glitch == Glitch::Inserted)
                    lAt.append(stream.frameStart(iMessage));
                else if (iMessage > iFirst)
                    lAt.append(stream.frameStart(iMessage) - qMin(baNoise.size(), stream.frameSize(iMessage - 1)));
                for (const qsizetype iAt : std::as_const(lAt)) {
                    QByteArray baAt = baNoise;
                    // Noise overwriting inside the message stays inside it.
                    if (glitch == Glitch::Overwriting)
                        baAt.truncate(qMin(baAt.size(), (iAt == iInside ? stream.frameEnd(iMessage) : stream.frameStart(iEnd)) - iAt));
                    if (baAt.isEmpty())
                        continue;
                    const DamageCase damage = glitchAt(stream, iFirst, iEnd, iAt, glitch, baAt);
                    tally.add(damage, decodeStream(damage.baBytes, iCase % 3, quint32(iCase)));
                    ++iCase;
                }
            }
        }
    }
    qInfo().noquote() << tally.summary();
    verifyTally(tally, kOpenGlitchesPerThousand);
}

// One message cut short anywhere, at a random length, the messages behind it sent whole: it costs itself and at
// most the next.
void TstDltCaptureDamage::cutsCostAtMostTheNextMessage()
{
    const FramedStream stream = m_set.fetchStream();
    QFETCH(QString, strCapture);
    QFETCH(QString, strHeaders);
    QRandomGenerator rng(rowSeed(strCapture, strHeaders, 3));
    DamageTally tally;
    const int iFrom = m_set.firstPlace(strCapture);
    for (int iCase = 0; iCase < 100; ++iCase) {
        const int iCut = iFrom + rng.bounded(stream.count() - 1 - iFrom);
        const qsizetype iKept = 1 + rng.bounded(stream.frameSize(iCut) - 1);
        const DamageCase damage = cutAt(stream, qMax(0, iCut - 15), qMin(stream.count(), iCut + 15), iCut, iKept);
        tally.add(damage, decodeStream(damage.baBytes, iCase % 3, quint32(iCase)));
    }
    qInfo().noquote() << tally.summary();
    verifyTally(tally, kOpenCutsPerThousand);
}

QTEST_GUILESS_MAIN(TstDltCaptureDamage)
#include "tst_dltcapturedamage.moc"
