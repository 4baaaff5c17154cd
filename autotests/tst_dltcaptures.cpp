// The DLT decoder on real dlt-daemon captures (dltcaptures.h): the clean streams are shown 1:1, what it shows of
// the writers' messages is what "dlt-convert -a" shows of them, a storage header cut short costs only its message,
// and a stream ending mid-message drops only the unfinished rest, each drop line adding up to the bytes that formed
// no message shown. Cases are drawn with fixed seeds; each row logs one line of summary.

#include "dltcaptures.h"

using namespace dltcaptures;

class TstDltCaptures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void cleanCapturesAreShownOneToOne_data() { addCaptureRows(); }
    void cleanCapturesAreShownOneToOne();
    void writersMessagesAreShownAsDltConvertShowsThem();
    void storageHeadersCutShortCostOnlyTheirMessage_data();
    void storageHeadersCutShortCostOnlyTheirMessage();
    void streamEndsDropOnlyTheUnfinishedRest_data() { addCaptureRows(); }
    void streamEndsDropOnlyTheUnfinishedRest();

private:
    DltDaemonPeers m_peers;
    WriterRecordings m_recordings;
    DltCaptureSet m_set;
};

void TstDltCaptures::initTestCase()
{
    if (!DltDaemonPeers::installed())
        QSKIP("dlt-daemon or dlt-convert is not installed (scripts/install-deps adds them)");
    QVERIFY(m_peers.isValid());
    DropLineCounter::install();
    m_set.prepare(m_peers, m_recordings);
}

// The clean capture, as TCP delivers it and in one piece: every message once, nothing dropped.
void TstDltCaptures::cleanCapturesAreShownOneToOne()
{
    const FramedStream stream = m_set.fetchStream();
    QVERIFY(stream.count() > 1000);
    DamageCase clean;
    clean.baBytes = stream.baBytes;
    clean.lSent = stream.lMessages;
    clean.iPrefix = stream.iPrefix;
    clean.strWhat = QStringLiteral("clean");
    DamageTally tally;
    tally.add(clean, decodeStream(clean.baBytes, 2, 7));
    qInfo().noquote() << tally.summary();
    verifyTally(tally);
}

// What the decoder shows of the writers' non-verbose messages with payload in the clean captures is what
// dlt-convert shows of a recording of them, message by message.
void TstDltCaptures::writersMessagesAreShownAsDltConvertShowsThem()
{
    for (const QString& strCapture : {kThreeEcus, kThreeEcusExtended, kNoEcuIds}) {
        const FramedStream stream = framedStream(m_set.capture(strCapture).mid(0, 2500), QStringLiteral("storage"));
        const Decoded decoded = decodeStream(stream.baBytes, 2, 11);
        QList<QByteArray> lWriters;
        QStringList lTexts;
        for (const QByteArray& baMessage : decoded.lMessages) {
            if (isWritersMessage(baMessage) && isNonVerboseWithPayload(baMessage)) {
                lWriters.append(baMessage);
                lTexts += asDltConvertShowsTheEcu(baMessage, textsOf(baMessage).value(0));
            }
        }
        QVERIFY(lWriters.size() >= 2000);
        const QString strRecording = m_peers.filePath(QStringLiteral("writers.dlt"));
        QFile file(strRecording);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray baRecording = recordingOf(lWriters);
        QCOMPARE(file.write(baRecording), baRecording.size());
        file.close();
        const QString strDifference = differenceFromDltConvert(strRecording, lTexts);
        QVERIFY2(strDifference.isEmpty(), qPrintable(strCapture + QStringLiteral(": ") + strDifference));
    }
}

void TstDltCaptures::storageHeadersCutShortCostOnlyTheirMessage_data()
{
    addCaptureRows({QStringLiteral("storage")});
}

// A recording sent as bytes whose storage header is cut short, the message behind it lost with it: only that
// message is lost, at every length of the cut header.
void TstDltCaptures::storageHeadersCutShortCostOnlyTheirMessage()
{
    const FramedStream stream = m_set.fetchStream();
    QFETCH(QString, strCapture);
    QRandomGenerator rng(rowSeed(strCapture, QStringLiteral("storage"), 4));
    DamageTally tally;
    const int iFrom = m_set.firstPlace(strCapture);
    for (int iMessage = 0; iMessage < 6; ++iMessage) {
        const int iCut = iFrom + rng.bounded(stream.count() - 1 - iFrom);
        for (qsizetype iKept = 1; iKept < 16; ++iKept) {
            DamageCase damage = cutAt(stream, qMax(0, iCut - 20), qMin(stream.count(), iCut + 20), iCut, iKept);
            damage.lSent.removeAt(damage.iHit);
            damage.iHit = -1;
            damage.allowance = Allowance::Exact;
            tally.add(damage, decodeStream(damage.baBytes, iKept % 3, quint32(iKept)));
        }
    }
    qInfo().noquote() << tally.summary();
    verifyTally(tally);
}

// The stream ends inside a message: every message before it is shown, and what is dropped is the unfinished rest.
void TstDltCaptures::streamEndsDropOnlyTheUnfinishedRest()
{
    const FramedStream stream = m_set.fetchStream();
    QFETCH(QString, strCapture);
    QFETCH(QString, strHeaders);
    QRandomGenerator rng(rowSeed(strCapture, strHeaders, 5));
    DamageTally tally;
    const int iFrom = m_set.firstPlace(strCapture);
    for (int iCase = 0; iCase < 75; ++iCase) {
        const int iCut = iFrom + rng.bounded(stream.count() - iFrom);
        const qsizetype iKept = 1 + rng.bounded(stream.frameSize(iCut) - 1);
        const DamageCase damage = endsAt(stream, qMax(0, iCut - 15), iCut, iKept);
        tally.add(damage, decodeStream(damage.baBytes, iCase % 3, quint32(iCase)));
    }
    qInfo().noquote() << tally.summary();
    verifyTally(tally);
}

QTEST_GUILESS_MAIN(TstDltCaptures)
#include "tst_dltcaptures.moc"
