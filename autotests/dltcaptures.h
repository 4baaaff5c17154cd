#pragma once

// Real dlt-daemon captures for the decoder's tests, against what the daemons sent. tst_dltcapturerecording records
// them: a gateway "ECU1" passing on the messages of "ECU2" and "ECU3" (the test writer logs 3,000 non-verbose
// messages into ECU1 and ECU3 each, without or with extended header, and 200 into ECU2 of which every fifth carries
// DLT data), and a daemon "ECU4" into which three applications log without ECU id and without extended header
// (libdlt's options), starting at different times, beside verbose and non-verbose ones with ECU id; "ECU4" is
// restarted and logged into again. It keeps them in the directory VORANTIS_DLT_RECORD_INTO names; the programs that
// decode them read them from the directory VORANTIS_DLT_CAPTURES names (ctest sets both to one directory of the
// build), or record their own when it holds none. A failure is replayed on the captures it met by keeping them.
// From the captures come the streams of the table: three ECUs, two ECUs, no ECU ids, across a daemon restart, across
// an ECU reset (the clock starts again), and on a clock near 0x7F000000; each bare, behind serial headers and as a
// recording with storage headers sent as bytes. What the daemons sent is read by the messages' lengths.

#include "dltdaemonpeers.h"
#include "dltfixture.h"
#include "dltstreamdamage.h"

#include <QDir>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

namespace dltcaptures {

using namespace dltfixture;

inline const QString kThreeEcus = QStringLiteral("three ECUs");
inline const QString kThreeEcusExtended = QStringLiteral("three ECUs, extended headers");
inline const QString kTwoEcus = QStringLiteral("two ECUs");
inline const QString kNoEcuIds = QStringLiteral("no ECU ids");
inline const QString kRestart = QStringLiteral("no ECU ids, daemon restart");
inline const QString kReset = QStringLiteral("no ECU ids, ECU reset");
inline const QString kLongClock = QStringLiteral("no ECU ids, clock near 0x7F000000");

inline bool hasEcu(const QByteArray& baMessage, const char* pszEcu)
{
    return (quint8(baMessage.at(0)) & DLT_HTYP_WEID) && baMessage.mid(4, 4) == QByteArray(pszEcu, 4);
}

// The test writer's messages: those of its application "WRIT", or without extended header.
inline bool isWritersMessage(const QByteArray& baMessage)
{
    const quint8 uHtyp = quint8(baMessage.at(0));
    if (!(uHtyp & DLT_HTYP_UEH))
        return true;
    const int iExtended = DltStreamBuffer::announcedHeaderSize(uHtyp) - 10;
    return baMessage.mid(iExtended + 2, 4) == QByteArray("WRIT", 4);
}

// A non-verbose message with payload bytes behind its message id: what the writer's binary modes log.
inline bool isNonVerboseWithPayload(const QByteArray& baMessage)
{
    const quint8 uHtyp = quint8(baMessage.at(0));
    const int iHeaders = DltStreamBuffer::announcedHeaderSize(uHtyp);
    return (!(uHtyp & DLT_HTYP_UEH) || !(quint8(baMessage.at(iHeaders - 10)) & 0x01)) && baMessage.size() > iHeaders + 4;
}

// The messages with the time stamp they carry moved by iShift units of 0.1 ms (an ECU whose clock started at
// another time).
inline QList<QByteArray> withClockMoved(const QList<QByteArray>& lMessages, qint64 iShift)
{
    QList<QByteArray> lMoved;
    for (QByteArray baMessage : lMessages) {
        const int iAt = timestampOffset(quint8(baMessage.at(0)));
        if (iAt > 0) {
            const quint32 uTime = qFromBigEndian<quint32>(baMessage.constData() + iAt);
            const quint32 uMoved = quint32(qint64(uTime) + iShift);
            const quint32 uBig = qToBigEndian(uMoved);
            baMessage.replace(iAt, 4, reinterpret_cast<const char*>(&uBig), 4);
        }
        lMoved.append(baMessage);
    }
    return lMoved;
}

inline qint64 firstTime(const QList<QByteArray>& lMessages)
{
    for (const QByteArray& baMessage : lMessages) {
        const int iAt = timestampOffset(quint8(baMessage.at(0)));
        if (iAt > 0)
            return qFromBigEndian<quint32>(baMessage.constData() + iAt);
    }
    return 0;
}

// Where each application's first message is: the first of each ECU id (or none) and session id.
inline QList<int> firstMessagesOfApplications(const QList<QByteArray>& lMessages)
{
    QList<int> lFirsts;
    QSet<QByteArray> seen;
    for (int i = 0; i < lMessages.size(); ++i) {
        const QByteArray& baMessage = lMessages.at(i);
        const quint8 uHtyp = quint8(baMessage.at(0));
        const QByteArray baEcu = (uHtyp & DLT_HTYP_WEID) ? baMessage.mid(4, 4) : QByteArray("none");
        const int iSession = sessionIdOffset(uHtyp);
        const QByteArray baKey = baEcu + (iSession > 0 ? baMessage.mid(iSession, 4) : QByteArray("none"));
        if (!seen.contains(baKey)) {
            seen.insert(baKey);
            lFirsts.append(i);
        }
    }
    return lFirsts;
}

// Our text of a message, with the ECU id a message without one shows as dlt-convert shows it ("----"; ours leaves
// the field blank), so that the two can be compared field by field.
inline QString asDltConvertShowsTheEcu(const QByteArray& baMessage, QString strText)
{
    static const QRegularExpression reBlankEcu(QStringLiteral("^(\\S+ \\S+ \\S+ \\d+) "));
    if (!(quint8(baMessage.at(0)) & DLT_HTYP_WEID))
        strText.replace(reBlankEcu, QStringLiteral("\\1 ----"));
    return strText;
}

// A seed of its own for each row, the same on every run.
inline quint32 rowSeed(const QString& strCapture, const QString& strHeaders, quint32 uClass)
{
    quint32 uHash = 2166136261u ^ uClass;
    for (const QChar c : strCapture + QLatin1Char('/') + strHeaders)
        uHash = (uHash ^ c.unicode()) * 16777619u;
    return uHash;
}

inline QByteArray noise(QRandomGenerator* pRng)
{
    QByteArray baNoise(1 + pRng->bounded(12), '\0');
    for (char& c : baNoise)
        c = char(pRng->bounded(256));
    return baNoise;
}

// The captures, recorded or read from where a recording kept them, and the streams made of them.
class DltCaptureSet
{
public:
    // Records the captures from live daemons and writers.
    void record(DltDaemonPeers& peers, WriterRecordings& recordings);
    // Reads the captures kept in strDir; false when it holds none.
    bool read(const QString& strDir);
    // Keeps the recorded captures in strDir; whether every file was written.
    bool keep(const QString& strDir) const;
    // Reads the captures kept in the directory VORANTIS_DLT_CAPTURES names, or records them and keeps them there,
    // and makes the table's streams of them.
    void prepare(DltDaemonPeers& peers, WriterRecordings& recordings);

    QList<QByteArray> capture(const QString& strCapture) const { return m_captures.value(strCapture); }
    // The stream of the current row (addCaptureRows).
    FramedStream fetchStream() const;
    // Where the cases of a capture are drawn from: the restart and the reset are what their rows add to the
    // capture before them, so their cases are drawn from a little before there on.
    int firstPlace(const QString& strCapture) const { return qMax(1, m_iFirstPlaces.value(strCapture, 1)); }

private:
    void recordFrom(const QString& strCapture, DltDaemonClient* pClient, int iWritersMessages);
    void makeStreams();

    QMap<QString, QList<QByteArray>> m_captures;
    QMap<QString, int> m_iFirstPlaces;
};

inline void DltCaptureSet::prepare(DltDaemonPeers& peers, WriterRecordings& recordings)
{
    const QString strKept = qEnvironmentVariable("VORANTIS_DLT_CAPTURES");
    if (!read(strKept)) {
        record(peers, recordings);
        if (QTest::currentTestFailed())
            return;
        keep(strKept);
    }
    makeStreams();
}

inline void DltCaptureSet::makeStreams()
{
    // The streams made of them: a gateway of two ECUs is the three without ECU3's messages; the restart follows the
    // first round; an ECU reset is a restart whose clock starts again 2.5 s before its first message; a clock that
    // has run for days.
    QList<QByteArray> lTwo;
    for (const QByteArray& baMessage : std::as_const(m_captures[kThreeEcus])) {
        if (!hasEcu(baMessage, "ECU3"))
            lTwo.append(baMessage);
    }
    m_captures[kTwoEcus] = lTwo;
    const QList<QByteArray> lAfterRestart = m_captures.value(kRestart);
    m_iFirstPlaces[kRestart] = m_iFirstPlaces[kReset] = int(m_captures.value(kNoEcuIds).size()) - 50;
    m_captures[kRestart] = m_captures.value(kNoEcuIds) + lAfterRestart;
    m_captures[kReset] = m_captures.value(kNoEcuIds) + withClockMoved(lAfterRestart, 25000 - firstTime(lAfterRestart));
    m_captures[kLongClock] =
        withClockMoved(m_captures.value(kNoEcuIds), qint64(0x7F000000) - firstTime(m_captures.value(kNoEcuIds)));
    for (auto it = m_captures.cbegin(); it != m_captures.cend(); ++it) {
        qsizetype iBytes = 0;
        for (const QByteArray& baMessage : it.value())
            iBytes += baMessage.size();
        qInfo().noquote() << QStringLiteral("%1: %2 messages, %3 bytes, %4 applications")
                                 .arg(it.key())
                                 .arg(it.value().size())
                                 .arg(iBytes)
                                 .arg(firstMessagesOfApplications(it.value()).size());
    }
}

inline void DltCaptureSet::record(DltDaemonPeers& peers, WriterRecordings& recordings)
{
    const QString strInner = recordings.innerFile();
    QVERIFY(!strInner.isEmpty());

    const quint16 uEcu2 = peers.startDaemon(QStringLiteral("ECU2"));
    const quint16 uEcu3 = peers.startDaemon(QStringLiteral("ECU3"));
    QVERIFY(uEcu2 != 0 && uEcu3 != 0);
    const quint16 uGateway =
        peers.startDaemon(QStringLiteral("ECU1"), {{uEcu2, QStringLiteral("ECU2")}, {uEcu3, QStringLiteral("ECU3")}});
    quint16 uSolo = peers.startDaemon(QStringLiteral("ECU4"));
    QVERIFY2(uGateway != 0 && uSolo != 0, qPrintable(peers.output()));

    // First round: the gateway's writers without extended header; three applications without ECU id starting one
    // after the other in ECU4, beside two with ECU id and extended header.
    {
        DltDaemonClient gateway;
        DltDaemonClient solo;
        QVERIFY(gateway.connectTo(uGateway) && solo.connectTo(uSolo));
        peers.startWriter(QStringLiteral("binary"), QStringLiteral("ECU1"));
        peers.startWriter(QStringLiteral("carrier-bare"), QStringLiteral("ECU2"), strInner);
        peers.startWriter(QStringLiteral("binary"), QStringLiteral("ECU3"));
        peers.startWriter(QStringLiteral("binary-noecu"), QStringLiteral("ECU4"));
        peers.startWriter(QStringLiteral("verbose"), QStringLiteral("ECU4"));
        QTest::qWait(700);
        peers.startWriter(QStringLiteral("binary-noecu"), QStringLiteral("ECU4"));
        peers.startWriter(QStringLiteral("nonverbose"), QStringLiteral("ECU4"));
        QTest::qWait(700);
        peers.startWriter(QStringLiteral("binary-noecu"), QStringLiteral("ECU4"));
        QVERIFY2(peers.writersFinished(120000), qPrintable(peers.output()));
        recordFrom(kThreeEcus, &gateway, 6200);
        recordFrom(kNoEcuIds, &solo, 9000 + 2 + 5);
    }
    // Second round: the gateway's writers with extended headers; ECU4 restarted, two applications without ECU id
    // and one with.
    peers.stopDaemon(QStringLiteral("ECU4"));
    uSolo = peers.startDaemon(QStringLiteral("ECU4"));
    QVERIFY2(uSolo != 0, qPrintable(peers.output()));
    {
        DltDaemonClient gateway;
        DltDaemonClient solo;
        QVERIFY(gateway.connectTo(uGateway) && solo.connectTo(uSolo));
        peers.startWriter(QStringLiteral("binary-extended"), QStringLiteral("ECU1"));
        peers.startWriter(QStringLiteral("carrier-bare"), QStringLiteral("ECU2"), strInner);
        peers.startWriter(QStringLiteral("binary-extended"), QStringLiteral("ECU3"));
        peers.startWriter(QStringLiteral("binary-noecu"), QStringLiteral("ECU4"));
        QTest::qWait(500);
        peers.startWriter(QStringLiteral("verbose"), QStringLiteral("ECU4"));
        peers.startWriter(QStringLiteral("binary-noecu"), QStringLiteral("ECU4"));
        QVERIFY2(peers.writersFinished(120000), qPrintable(peers.output()));
        recordFrom(kThreeEcusExtended, &gateway, 6200);
        recordFrom(kRestart, &solo, 6000 + 2);
    }
    peers.stopAll();
}

// The recorded captures as the daemons sent them, a file each.
inline const QStringList kRecorded{kThreeEcus, kNoEcuIds, kThreeEcusExtended, kRestart};

inline QString keptFile(const QString& strDir, const QString& strCapture)
{
    QString strName = strCapture;
    strName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    return QDir(strDir).filePath(strName + QStringLiteral(".bin"));
}

inline bool DltCaptureSet::read(const QString& strDir)
{
    if (strDir.isEmpty())
        return false;
    for (const QString& strCapture : kRecorded) {
        QFile file(keptFile(strDir, strCapture));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        m_captures[strCapture] = messagesByLength(file.readAll());
    }
    qInfo().noquote() << "replaying the captures kept in" << strDir;
    return true;
}

inline bool DltCaptureSet::keep(const QString& strDir) const
{
    if (strDir.isEmpty() || !QDir().mkpath(strDir))
        return false;
    for (const QString& strCapture : kRecorded) {
        const QByteArray baCapture = m_captures.value(strCapture).join();
        QFile file(keptFile(strDir, strCapture));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(baCapture) != baCapture.size())
            return false;
    }
    return true;
}

// Keeps the messages the daemon sent in the clean stream, once its writers' messages have all come (a daemon
// passes them on a while after the writers end, later on a busy machine), and ends the connection.
inline void DltCaptureSet::recordFrom(const QString& strCapture, DltDaemonClient* pClient, int iWritersMessages)
{
    QList<QByteArray> lMessages;
    qsizetype iWriters = 0;
    for (int iWait = 0; iWait < 20 && iWriters < iWritersMessages; ++iWait) {
        pClient->waitUntilQuiet(1000, 10000);
        lMessages = messagesByLength(pClient->stream());
        iWriters = std::count_if(lMessages.cbegin(), lMessages.cend(), isWritersMessage);
    }
    pClient->close();
    QVERIFY2(iWriters >= iWritersMessages,
             qPrintable(QStringLiteral("%1: %2 of the writers' %3 messages came").arg(strCapture).arg(iWriters).arg(iWritersMessages)));
    m_captures[strCapture] = lMessages;
}

inline void addCaptureRows(const QStringList& lHeaders = {QStringLiteral("none"), QStringLiteral("serial"),
                                                           QStringLiteral("storage")})
{
    QTest::addColumn<QString>("strCapture");
    QTest::addColumn<QString>("strHeaders");
    for (const QString& strCapture : {kThreeEcus, kThreeEcusExtended, kTwoEcus, kNoEcuIds, kRestart, kReset, kLongClock}) {
        for (const QString& strHeaders : lHeaders) {
            QTest::addRow("%s, headers %s", qPrintable(strCapture), qPrintable(strHeaders)) << strCapture << strHeaders;
        }
    }
}

inline FramedStream DltCaptureSet::fetchStream() const
{
    QFETCH(QString, strCapture);
    QFETCH(QString, strHeaders);
    return framedStream(m_captures.value(strCapture), strHeaders);
}

// Messages first, then what the drop lines said of them.
// iOpenPerThousand: cases over the bound this kind of damage may still cost per thousand (0: exact).
inline void verifyTally(const DamageTally& tally, int iOpenPerThousand = 0)
{
    QVERIFY2(qint64(tally.iWrong) * 1000 <= qint64(iOpenPerThousand) * tally.iCases,
             qPrintable(QStringLiteral("messages: ") + tally.summary()));
    QVERIFY2(tally.iDropsWrong == 0, qPrintable(QStringLiteral("drop lines: ") + tally.summary()));
}

} // namespace dltcaptures
