#pragma once

// What a device has taken in, and what the peer sent before its end, when the link ends or the device stops: the
// real program in daemon mode, a process, TCP (client or server) or serial device into a log file, alone or beside
// a simulation that holds the device (it works 3 ms a line), or behind a DLT object.
// - The peer ends (a program's output, a TCP peer's sending side): every line (every DLT message) reaches the log
//   file once, in order.
// - Disconnect, SIGTERM: with the link still open (a peer that floods without a pause) the device ends at once. The
//   log file holds lines 1 .. k, whole, in order, none doubled, and every byte the device had taken in by then (the
//   program logs the count at the stop): nothing of the link is drained, nothing taken in is lost.
// - SIGTERM after a serial peer has written everything and fallen silent: what waits in the port's own queue has
//   reached the port, and reaches the log file with the rest (at most 64 KiB of it, read at the stop), also what the
//   driver reads of it only after the stop, while the quit's bound has time. Every byte the peer wrote is in the
//   log file or in a drop line: of the stop (a cut) or of the close (what the driver read after the hand-over).
// - SIGTERM during a disconnect's hand-over: the quit waits for the stop, and the log file holds what it holds
//   after a disconnect.
// - Stop (the run control's): the simulation ends and no longer holds the device, which goes on into the log file.
// - A TCP peer ends right after a burst of 4 MiB, the receivers behind: it resets, or closes with what the program
//   sent it unread (a reset too). Every line (every DLT message) reaches the log file once, in order.
// - A TCP peer greets, idles, then sends a burst that fits the kernel's buffer at once and resets: every line (every
//   DLT message) reaches the log file, also for an ordinary user, whose buffer the kernel holds to the system's cap.
// - A TCP peer's burst that the device has taken in from the kernel while the receivers are behind, and a
//   disconnect or SIGTERM: every byte the peer sent is in the log file or counted in a drop line, exactly.
// - Beside the slow simulation a TCP flood's device reads no more than its bounds let it ahead of the log file: what
//   a stop hands on.
// Only the simulation that holds the device may count a drop, in its own line.
//
// Each device has a test program of its own, so that each stays well inside ctest's limit on busy cores: a row
// starts the program under the sanitizers, which takes many times as long when every core runs other work.

#include "dltfixture.h"
#include "ptypeer.h"
#include "sendandclosepeer.h"
#include "programboundtest.h"
#include "unprivileged.h"
#include "devices/comthread.h"

#include <QStandardPaths>

#include <memory>
#include <vector>

namespace devicerestatend {

constexpr int kLines = 20000;
// A serial port is read 256 bytes a step and has no end of its own: its peer falls silent, and the slow simulation
// takes every line at its pace.
constexpr int kSerialLines = 2500;
// A serial peer that falls silent before SIGTERM sends more than the device takes in while the simulation holds
// it (130 KiB against the receive budget's 128 KiB), so that the port's own queue holds the last lines at the stop.
constexpr int kSerialLinesBeforeSigterm = 24000;
// A TCP peer that stays sends no more than the kernel holds for the receiver, which is what a stop finds; a
// program and a peer that closes send more.
constexpr int kDltMessages = 12000;
constexpr int kDltMessagesOfAStayingPeer = 3000;
// A TCP peer that ends right after a burst of this size (it closes with the DLT object's request unread, or resets)
// loses none of it while the receivers are behind: the connection takes it in. Its lines and DLT messages are of
// at most kBurstRecordBytes each, so that the log file takes it in a few thousand records.
constexpr int kBurstBytes = 4 * 1024 * 1024;
constexpr int kBurstRecordBytes = 1024;
// A peer that greets, idles and then sends a burst at once and resets: 25,000 lines of 12 bytes and "END" (300 KB,
// what the kernel takes of it for an ordinary user on a stock system), or 2 MiB of DLT messages of
// kBurstRecordBytes.
constexpr int kPausedBurstLines = 25000;
constexpr int kPausedBurstLineBytes = 12;
constexpr int kPausedBurstDltBytes = 2 * 1024 * 1024;
// A burst that the device takes in whole from the kernel while the receivers are behind, and the peer stays.
constexpr int kTakenInBurstBytes = 2 * 1024 * 1024;
// What a TCP device beside the slow simulation has read of a flood and not logged yet (what a stop has to hand
// on): its connection's own buffer, the receive budget and what the receivers hold, 150-250 KiB. A connection that
// reads on while its receivers are behind holds the flood itself: 8-12 MiB by the flood's first 1000 lines under
// the sanitizers, and growing.
constexpr qint64 kReadAheadOfTheLog = 1024 * 1024;
// The simulation alone takes at least a minute for the lines (3 ms of the clock each, however busy the machine):
// a bound below that tells a rest the simulation holds from a slow delivery. The rest takes a few seconds under the
// sanitizers on a quiet machine, and over 25 s on two cores beside a build and other tests.
constexpr int kSimulationWorkMs = 3;
constexpr int kCompleteBoundMs = 40000;
// A flood runs this many lines into the log file before the device is stopped.
constexpr int kFloodLinesBeforeTheEnd = 1000;
// A disconnect or SIGTERM hands over at most what the device has taken in (a few hundred KiB), in turns of the
// event loop: 3-5 s under the sanitizers on a quiet machine, and several times that beside the slow simulation on
// cores that run other work. The fault this tells from
// slowness drains the link: it hands over megabytes of a flood from behind the kernel's buffer (tens of times what
// was taken in), or goes on for as long as the peer sends.
constexpr int kStopBoundMs = 60000;
// After a run control's stop the device goes on: this many more lines reach the log file.
constexpr int kLinesAfterTheStop = 2000;

// Lines "1" .. iLines, or of iWidth bytes each with their numbers padded with zeros.
inline QByteArray numberedLines(int iLines, int iWidth = 0)
{
    QByteArray baData;
    for (int i = 1; i <= iLines; ++i)
        baData += QByteArray::number(i).rightJustified(iWidth - 1, '0') + '\n';
    return baData;
}

// Verbose DLT log messages "w1" .. "wN" (each followed by iPadding dots) of one ECU with its session and a rising
// time stamp.
inline QByteArray dltMessages(int iCount, int iPadding = 0)
{
    QByteArray baData;
    dltfixture::Header header;
    header.baEcu = "ECU1";
    header.iSessionId = 4711;
    for (int i = 1; i <= iCount; ++i) {
        header.uMcnt = quint8(i);
        header.iTimestamp = 10000 + i;
        header.uNoar = 1;
        baData += dltfixture::message(
            header, dltfixture::argument(DLT_TYPE_INFO_STRG,
                                         dltfixture::stringBody("w" + QByteArray::number(i)
                                                                + (iPadding > 0 ? " " + QByteArray(iPadding, '.')
                                                                                : QByteArray()))));
    }
    return baData;
}

// The numbers of the log file's records from strSource: the line itself ("END" counts as iLines + 1), or the DLT
// message's "wN"; -1 for a record that is neither (a broken one).
// The keys of a TCP client device of the project's line framing that connects to the peer on uPort.
inline QVariantMap tcpClientKeys(quint16 uPort)
{
    return {{QStringLiteral("DeviceType"), QStringLiteral("Socket")},
            {QStringLiteral("Protocol"), QStringLiteral("Tcp")},
            {QStringLiteral("Mode"), QStringLiteral("Client")},
            {QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("RemotePort"), uPort},
            {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")}};
}

inline QList<int> numbersFrom(const QString& strLog, const QString& strSource, bool bDlt, int iLines = kLines)
{
    static const QRegularExpression reDlt(QStringLiteral("\\bw(\\d+)\\b"));
    QList<int> lNumbers;
    for (const auto& line : logLines(strLog)) {
        if (line.first != strSource)
            continue;
        if (!bDlt) {
            bool bNumber = false;
            const int iNumber = line.second.toInt(&bNumber);
            lNumbers.append(line.second == QLatin1String("END") ? iLines + 1 : (bNumber ? iNumber : -1));
            continue;
        }
        const QRegularExpressionMatch match = reDlt.match(line.second);
        lNumbers.append(match.hasMatch() ? match.captured(1).toInt() : -1);
    }
    return lNumbers;
}

// The bytes of the lines 1 .. n, each with its line end: what the device took in for them. iWidth: the lines are of
// that many bytes ("END" is not).
inline qint64 bytesOfLines(const QList<int>& lNumbers, int iWidth = 0, int iLines = kLines)
{
    qint64 iBytes = 0;
    for (const int iNumber : lNumbers)
        iBytes += iNumber == iLines + 1 && iWidth > 0 ? 4 : iWidth > 0 ? iWidth : QByteArray::number(iNumber).size() + 1;
    return iBytes;
}

// The bytes of the lines "1" .. "iLines" and of the "END" after them (numbered iLines + 1) among lNumbers.
inline qint64 bytesOfLinesAndEnd(const QList<int>& lNumbers, int iLines)
{
    const qint64 iEnds = lNumbers.count(iLines + 1);
    return bytesOfLines(lNumbers) - iEnds * (QByteArray::number(iLines + 1).size() + 1) + iEnds * 4;
}

// The program's reports of what it dropped (the information lines, on its standard output, written to
// strProgramLog + ".out") and its log file.
inline QByteArray programReports(const QString& strProgramLog)
{
    return readAll(strProgramLog) + readAll(strProgramLog + QStringLiteral(".out"));
}

// What the device had taken in at its (last) stop, as the program logs it; -1 when it logged none.
inline qint64 takenInAtTheStop(const QString& strProgramLog, const QString& strKey = QStringLiteral("ComDevice1"))
{
    const QRegularExpression reTakenIn(
        QStringLiteral("ComThread::stopDevice: %1: (\\d+) bytes taken in.*").arg(strKey));
    qint64 iBytes = -1;
    auto it = reTakenIn.globalMatch(QString::fromUtf8(readAll(strProgramLog)));
    QString strLine;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        iBytes = match.captured(1).toLongLong();
        strLine = match.captured(0);
    }
    if (iBytes >= 0)
        qInfo().noquote() << strLine;
    return iBytes;
}

// What the device's stops dropped of their rests because a hand-over took its bound, as the program logs them: a
// quit may log more than one stop of the device (a disconnect's, then the quit's), and every cut counts. (What a
// stop logs as taken in counts from the device's start, so the last stop's figure holds the earlier ones.)
inline qint64 droppedAtTheStop(const QString& strProgramLog, const QString& strKey = QStringLiteral("ComDevice1"))
{
    const QRegularExpression reDropped(
        QStringLiteral("ComThread::stopDevice: %1: \\d+ bytes taken in(, (\\d+) bytes of them dropped)?").arg(strKey));
    qint64 iBytes = 0;
    auto it = reDropped.globalMatch(QString::fromUtf8(readAll(strProgramLog)));
    while (it.hasNext())
        iBytes += it.next().captured(2).toLongLong();
    return iBytes;
}

// The program's lines of the device's stops and close and of its object's unfinished lines: where the bytes went.
inline QStringList stopAndCloseLines(const QString& strProgramLog, const QString& strKey = QStringLiteral("ComDevice1"))
{
    QStringList lLines;
    for (const QByteArray& baLine : programReports(strProgramLog).split('\n')) {
        const QString strLine = QString::fromUtf8(baLine);
        if (strLine.contains(QStringLiteral("ComThread::stopDevice: %1: ").arg(strKey))
            || strLine.contains(QStringLiteral("close: %1: ").arg(strKey))
            || strLine.contains(QLatin1String("MessageCollector::dropUnframed"))
            || strLine.contains(QLatin1String("QuitOnSignal::")))
            lLines.append(strLine);
    }
    return lLines;
}

// The runs of record numbers in lNumbers as "first-last", in the file's order (at most iMost of them): where a
// log file has gaps, or begins late.
inline QString numberRuns(const QList<int>& lNumbers, int iMost = 12)
{
    QStringList lRuns;
    qsizetype i = 0;
    while (i < lNumbers.size() && lRuns.size() < iMost) {
        qsizetype j = i;
        while (j + 1 < lNumbers.size() && lNumbers.at(j + 1) == lNumbers.at(j) + 1)
            ++j;
        lRuns.append(i == j ? QString::number(lNumbers.at(i))
                            : QStringLiteral("%1-%2").arg(lNumbers.at(i)).arg(lNumbers.at(j)));
        i = j + 1;
    }
    if (i < lNumbers.size())
        lRuns.append(QStringLiteral("..."));
    return lRuns.join(QStringLiteral(", "));
}

// For a sum that differs: the records the log file holds and the program's lines of the device's ends.
inline QString whereTheBytesWent(const QList<int>& lNumbers, const QString& strProgramLog)
{
    return QStringLiteral("records in the log file: %1; the program's lines:\n%2")
        .arg(numberRuns(lNumbers), stopAndCloseLines(strProgramLog).join(QLatin1Char('\n')));
}

// What the device's close dropped of what its driver had read (after the last stop, or held), what its connection
// held of what it had read from the link, and what a serial port had received and nobody read (a quit's bound cut
// the stop), as the program logs them.
inline qint64 droppedAtTheClose(const QString& strProgramLog, const QString& strKey = QStringLiteral("ComDevice1"))
{
    const QRegularExpression reDropped(
        QStringLiteral("(ComThread::close: %1: (\\d+) bytes taken in after the stop or held, dropped"
                       "|ComDeviceSocket::close: %1: the connection held (\\d+) byte\\(s\\) read from the link, dropped"
                       "|ComDeviceRs232::close: %1: (\\d+) byte\\(s\\) the port had received and were not read, dropped)")
            .arg(strKey));
    qint64 iBytes = 0;
    auto it = reDropped.globalMatch(QString::fromUtf8(programReports(strProgramLog)));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        iBytes += match.captured(2).toLongLong() + match.captured(3).toLongLong() + match.captured(4).toLongLong();
    }
    return iBytes;
}

// The bytes of unfinished lines the device object of strTitle dropped when its stream was cut or it closed.
inline qint64 unframedDropped(const QString& strProgramLog, const QString& strTitle)
{
    const QRegularExpression reDropped(
        QStringLiteral("MessageCollector::dropUnframed: %1: [^,\n]*, (\\d+) byte").arg(strTitle));
    qint64 iBytes = 0;
    auto it = reDropped.globalMatch(QString::fromUtf8(programReports(strProgramLog)));
    while (it.hasNext())
        iBytes += it.next().captured(1).toLongLong();
    return iBytes;
}

// Empty when lNumbers is 1 .. iCount (at least iCount records when bPrefix: a device stopped in a flood); else what
// differs.
inline QString differenceFromCount(const QList<int>& lNumbers, int iCount, bool bPrefix = false)
{
    for (int i = 0; i < lNumbers.size() && (bPrefix || i < iCount); ++i) {
        if (lNumbers.at(i) != i + 1)
            return QStringLiteral("record %1 is %2").arg(i + 1).arg(lNumbers.at(i));
    }
    if (bPrefix ? lNumbers.size() < iCount : lNumbers.size() != iCount)
        return QStringLiteral("%1 of %2 records").arg(lNumbers.size()).arg(iCount);
    return QString();
}

// The program's report lines that speak of drops of received data (not of the DLT object's requests that could
// not be written, to a peer that has gone or to none).
inline QStringList dropLines(const QString& strProgramLog)
{
    QStringList lLines;
    for (const QByteArray& baLine : programReports(strProgramLog).split('\n')) {
        if ((baLine.contains("dropped") || baLine.contains("drops")) && !baLine.contains("write failed")
            && !baLine.contains("no peer connected"))
            lLines.append(QString::fromUtf8(baLine));
    }
    return lLines;
}

// The project "rest.vop" in strDir: the device "Link" (deviceKeys) into the log file "sim.log", beside the slow
// simulation or through the DLT object. With bAnswer the simulation answers the device's first line.
inline QString writeRestProject(const QString& strDir, const QVariantMap& deviceKeys, bool bSimulation, bool bDlt,
                                bool bAnswer = false)
{
    const QString strProject = strDir + QStringLiteral("/rest.vop");
    writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("rest")}});
    QStringList lDeviceTargets{bDlt ? QStringLiteral("ConfigItem4") : QStringLiteral("ConfigItem3")};
    if (bSimulation)
        lDeviceTargets.append(QStringLiteral("ConfigItem11"));
    writeGroup(strProject, QStringLiteral("ConfigItem1"),
               {{QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                {QStringLiteral("ItemName"), QStringLiteral("ComDevice1")},
                {QStringLiteral("Title"), QStringLiteral("Link")},
                {QStringLiteral("Active"), true},
                {QStringLiteral("TargetItem"), lDeviceTargets}});
    writeGroup(strProject, QStringLiteral("ComDevice1"), deviceKeys);
    writeLogViewer(strProject, QStringLiteral("ConfigItem3"));
    if (bDlt) {
        writeGroup(strProject, QStringLiteral("ConfigItem4"),
                   {{QStringLiteral("ItemType"), QStringLiteral("DltObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("Dlt1")},
                    {QStringLiteral("Title"), QStringLiteral("Dlt")},
                    {QStringLiteral("Active"), true},
                    {QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem3")}}});
    }
    if (bSimulation) {
        addSimulation(strProject, 1, QStringLiteral("Slow"),
                      (bAnswer ? QByteArray("var answered = false;\n") : QByteArray())
                      + "function processMessage(t, s, p, m) {\n"
                      + (bAnswer ? QByteArray("  if (!answered) { answered = true; so.sendResponse('hello'); }\n")
                                 : QByteArray())
                      + "  var end = Date.now() + " + QByteArray::number(kSimulationWorkMs) + "; while (Date.now() < end) {}\n"
                      "}\n",
                      {});
    }
    return strProject;
}

// The rows of strDevice ("process", "tcp client", "tcp server", "serial") into the log file alone and behind the
// DLT object (one end per device, a Latin square over the three ends), or beside the holding simulation: each set
// in a program of its own, so that every program stays well inside ctest's limit on busy cores.
inline void addRowsOfDevice(const QString& strDevice, bool bSimulation)
{
    QTest::addColumn<QString>("strDevice");
    // "peer ends", "stop", "disconnect", "SIGTERM" (or "peer resets", "SIGTERM after the peer", "SIGTERM during a
    // disconnect")
    QTest::addColumn<QString>("strEnd");
    QTest::addColumn<QString>("strReceivers"); // "log", "log + slow simulation", "log + DLT object"
    const QStringList lDevices{QStringLiteral("process"), QStringLiteral("tcp client"), QStringLiteral("tcp server")};
    const QStringList lEnds{QStringLiteral("peer ends"), QStringLiteral("stop"), QStringLiteral("disconnect"),
                            QStringLiteral("SIGTERM")};
    const auto addRow = [&strDevice](const QString& strEnd, const QString& strReceivers) {
        QTest::addRow("%s, %s", qPrintable(strEnd), qPrintable(strReceivers)) << strDevice << strEnd << strReceivers;
    };
    for (const QString& strEnd : lEnds)
        addRow(strEnd, bSimulation ? QStringLiteral("log + slow simulation") : QStringLiteral("log"));
    // The peer has written everything and falls silent, the simulation still holds the device: what waits in the
    // port's own queue has reached the port, and reaches the log file at SIGTERM.
    if (bSimulation && strDevice == QLatin1String("serial"))
        addRow(QStringLiteral("SIGTERM after the peer"), QStringLiteral("log + slow simulation"));
    if (bSimulation)
        return;
    const int iDevice = int(lDevices.indexOf(strDevice));
    if (iDevice >= 0) {
        const QStringList lDltEnds{QStringLiteral("peer ends"), QStringLiteral("disconnect"),
                                   QStringLiteral("SIGTERM")};
        addRow(lDltEnds.at((iDevice + 2) % 3), QStringLiteral("log + DLT object"));
    }
    // A quit that comes while a disconnect hands its rest on waits for it, and then ends the program.
    if (strDevice == QLatin1String("tcp client"))
        addRow(QStringLiteral("SIGTERM during a disconnect"), QStringLiteral("log"));
    // A TCP client that closes at once while the DLT object's first requests wait unread on its side: a reset.
    if (strDevice == QLatin1String("tcp server"))
        addRow(QStringLiteral("peer resets"), QStringLiteral("log + DLT object"));
}

// iCap: the program runs as an ordinary user would on a system whose net.core.rmem_max is iCap (a stock system's is
// 212,992 bytes): without CAP_NET_ADMIN, so that it may not force its socket buffers, and with the stand-in for the
// cap, which it asks the kernel for as it is. The kernel holds the connection to it (that is checked where the peer
// sees it): a system whose own cap is lower cannot stand in, and skips the row.
inline void checkEveryLineReachesTheLogFile(const QString& strDevice, const QString& strEnd, const QString& strReceivers,
                                            qint64 iCap = 0)
{
    if (iCap > systemReceiveBufferCap())
        QSKIP("this system caps receive buffers below the cap stood in for");
    const bool bDlt = strReceivers.contains(QLatin1String("DLT"));
    const bool bSimulation = strReceivers.contains(QLatin1String("simulation"));
    const bool bPeerEnds = strEnd.startsWith(QLatin1String("peer "));
    const bool bProcess = strDevice == QLatin1String("process");
    const bool bSerial = strDevice == QLatin1String("serial");
    const bool bRunStop = strEnd == QLatin1String("stop");
    const bool bSigtermDuringDisconnect = strEnd == QLatin1String("SIGTERM during a disconnect");
    const bool bDisconnect = strEnd.startsWith(QLatin1String("disconnect")) || bSigtermDuringDisconnect;
    const bool bAfterThePeer = strEnd == QLatin1String("SIGTERM after the peer");
    // A TCP peer that ends right after a burst of kBurstBytes, or once the device has taken it in.
    const bool bBurst = strEnd.contains(QLatin1String("a burst"));
    // A TCP peer that greets, idles, then sends a burst at once and resets.
    const bool bPausedBurst = strEnd.endsWith(QLatin1String("after a pause"));
    // A TCP peer whose burst the device has taken in from the kernel, whole, when the device stops; the peer stays.
    const bool bTakenIn = strEnd.endsWith(QLatin1String(", a burst taken in"));
    // Lines without a pause until the device stops; DLT messages are sent once and the peer stays.
    const bool bFlood = !bPeerEnds && !bDlt && !bAfterThePeer && !bTakenIn;
    const int iLineBytes = bPausedBurst ? kPausedBurstLineBytes : bBurst ? kBurstRecordBytes : 0;
    const int iLines = bPausedBurst   ? kPausedBurstLines
                       : bTakenIn      ? kTakenInBurstBytes / kBurstRecordBytes
                       : bBurst        ? kBurstBytes / kBurstRecordBytes
                       : bAfterThePeer ? kSerialLinesBeforeSigterm
                       : bSerial       ? kSerialLines
                                       : kLines;
    const int iDltMessages = bPausedBurst            ? kPausedBurstDltBytes / kBurstRecordBytes
                             : bBurst                ? kBurstBytes / kBurstRecordBytes
                             : bPeerEnds || bProcess ? kDltMessages
                                                     : kDltMessagesOfAStayingPeer;
    const SendAndClosePeer::End ePeerEnd =
        bFlood                                                      ? SendAndClosePeer::Floods
        : !bPeerEnds                                                ? SendAndClosePeer::Stays
        : strEnd == QLatin1String("peer ends")                      ? SendAndClosePeer::EndsSending
        : strEnd == QLatin1String("peer resets after a burst")      ? SendAndClosePeer::ResetsAtOnce
        : strEnd == QLatin1String("peer closes after a burst")      ? SendAndClosePeer::ClosesAtOnce
        : strEnd == QLatin1String("peer resets once a burst is taken in") ? SendAndClosePeer::ResetsOnceTakenIn
        : bPausedBurst                                              ? SendAndClosePeer::GreetsThenResetsAfterABurst
                                                                    : SendAndClosePeer::Resets;
    // The burst's DLT messages: "w4096" and its padding in kBurstRecordBytes.
    const int iDltPadding = bBurst ? kBurstRecordBytes - int(dltMessages(1).size()) - 4 : 0;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray baData = bDlt ? dltMessages(iDltMessages, iDltPadding)
                              : bFlood ? QByteArray()
                                       : numberedLines(iLines, iLineBytes) + "END\n";
    // The paused burst's greeting: its first line or DLT message.
    const qsizetype iGreeting = !bPausedBurst ? 0 : bDlt ? dltMessages(1, iDltPadding).size() : qsizetype(iLineBytes);

    // The peer: a program that writes it all and ends or sleeps on (or floods), a TCP peer that sends it all at
    // once (or floods), or the far end of a serial port.
    QVariantMap deviceKeys;
    std::unique_ptr<SendAndClosePeer> pPeer;
    std::unique_ptr<PtyPeer> pPty;
    const QString strWritten = dir.filePath(QStringLiteral("written"));
    if (bProcess) {
        writeAll(dir.filePath(QStringLiteral("data")), baData);
        const QByteArray baEnd = bFlood ? QByteArray("exec seq 1 1000000000\n")
                                 : bPeerEnds ? QByteArray("exit 0\n")
                                             : QByteArray("exec sleep 100\n");
        writeAll(dir.filePath(QStringLiteral("peer.sh")),
                 "cat '" + QFile::encodeName(dir.filePath(QStringLiteral("data"))) + "'\ntouch '"
                     + QFile::encodeName(strWritten) + "'\n" + baEnd);
        deviceKeys = {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                      {QStringLiteral("DeviceName"), QStringLiteral("/bin/sh")},
                      {QStringLiteral("Parameters"), dir.filePath(QStringLiteral("peer.sh"))},
                      {QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")}};
    } else if (bSerial) {
        pPty = std::make_unique<PtyPeer>(baData, bFlood);
        QVERIFY(!pPty->slave().isEmpty());
        deviceKeys = {{QStringLiteral("DeviceType"), QStringLiteral("RS232")},
                      {QStringLiteral("DeviceName"), pPty->slave()},
                      {QStringLiteral("BaudRate"), QStringLiteral("115200")},
                      {QStringLiteral("DataBits"), QStringLiteral("8")},
                      {QStringLiteral("Parity"), QStringLiteral("None")},
                      {QStringLiteral("StopBits"), QStringLiteral("1")},
                      {QStringLiteral("Handshake"), QStringLiteral("None")},
                      {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")}};
    } else if (strDevice == QLatin1String("tcp client")) {
        pPeer = std::make_unique<SendAndClosePeer>(SendAndClosePeer::Listens, baData, ePeerEnd, 0, iGreeting);
        deviceKeys = tcpClientKeys(pPeer->port());
    } else {
        const quint16 uPort = SendAndClosePeer::freePort();
        deviceKeys = {{QStringLiteral("DeviceType"), QStringLiteral("Socket")},
                      {QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                      {QStringLiteral("Mode"), QStringLiteral("Server")},
                      {QStringLiteral("LocalAddress"), QStringLiteral("127.0.0.1")},
                      {QStringLiteral("LocalPort"), uPort},
                      {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")}};
        pPeer = std::make_unique<SendAndClosePeer>(SendAndClosePeer::Connects, baData, ePeerEnd, uPort, iGreeting);
    }
    if (bDlt)
        deviceKeys.insert(QStringLiteral("BinaryMode"), true);
    else
        deviceKeys.insert({{QStringLiteral("LineMode"), true}, {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")}});
    deviceKeys.insert({{QStringLiteral("Title"), QStringLiteral("Link")}, {QStringLiteral("Active"), true}});

    const QString strProject =
        writeRestProject(dir.path(), deviceKeys, bSimulation, bDlt, strReceivers.contains(QLatin1String("answering")));
    // The stop comes from another project's panel, as a user's click on the device's project would: the run
    // control's stop, or a disconnect.
    const QString strControl = writePanelProject(
        dir.path(), QStringLiteral("ctl"),
        "var pe, p, done = false;\n"
        "function connect() {\n"
        "  pe = so.projectExplorer();\n"
        "  p = pe.openProject(" + QFile::encodeName(QStringLiteral("'%1'").arg(strProject)) + ");\n"
        "  pe.connectProject(p);\n  pe.startProject(p);\n"
        "  so.timerStartCyclic(so.timerCreate('poll', ''), 20);\n"
        "}\n"
        "function poll() {\n"
        "  if (done || !so.fileExists(so.projectDir() + '/stop-now')) return;\n"
        "  done = true;\n"
        + (bRunStop ? QByteArray("  pe.stopProject(p);\n") : QByteArray("  pe.disconnectProject(p);\n"))
        + "  so.fileOpen(so.projectDir() + '/stopped', 'w');\n"
        "}\n");

    const QString strProgramLog = dir.filePath(QStringLiteral("program.log"));
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setStandardOutputFile(strProgramLog + QStringLiteral(".out"));
    const bool bPanel = bRunStop || bDisconnect;
    if (iCap > 0) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VORANTIS_TEST_RMEM_MAX"), QString::number(iCap));
        program.setProcessEnvironment(environment);
        dropNetAdminOf(program);
    }
    program.start(QStringLiteral(VORANTIS_BINARY), {QStringLiteral("-d"), QStringLiteral("-l"), strProgramLog,
                                                    QStringLiteral("-s"), bPanel ? strControl : strProject});
    QVERIFY(program.waitForStarted(30000));
    QVERIFY2(iCap == 0 || !hasNetAdmin(program.processId()), "the program runs with CAP_NET_ADMIN");
    const auto cleanUp = qScopeGuard([&program]() {
        if (program.state() != QProcess::NotRunning)
            terminateWithin(program, 30000);
    });
    if (pPty) {
        QVERIFY2(waitUntil([&]() { return readAll(strProgramLog).contains("ComDeviceRs232::open: m_fdDevice="); },
                           rowBound(30000)),
                 "the serial device did not open");
        pPty->go();
    }

    const QString strLog = dir.filePath(QStringLiteral("sim.log"));
    // The DLT object passes the device's name on as the source of what it decodes.
    const QString strSource = QStringLiteral("Link");
    const int iCount = bDlt ? iDltMessages : iLines + 1;
    const auto records = [&]() { return numbersFrom(strLog, strSource, bDlt, iLines); };
    const std::function<qint64()> logSize = [&]() { return QFileInfo(strLog).size(); };
    if (bFlood) {
        // The flood runs into the log file (at the simulation's pace where it holds the device).
        QVERIFY2(waitWhileProgressing<qint64>([&]() { return records().size() >= kFloodLinesBeforeTheEnd; }, logSize,
                                              rowBound(30000), rowBound(150000)),
                 "the flood did not reach the log file");
        if (pPeer && bSimulation) {
            // What the device has read and not logged yet waits for the receivers, and is what a stop hands on:
            // the link's flow control holds the rest back.
            const qint64 iRead = pPeer->readByTheReceiver();
            QVERIFY2(iRead >= 0, "the program's connection is not in the machine's table");
            const qint64 iAhead = iRead - bytesOfLines(records());
            qInfo().noquote() << QStringLiteral("the device has read %1 bytes ahead of the log file").arg(iAhead);
            QVERIFY2(iAhead <= kReadAheadOfTheLog,
                     qPrintable(QStringLiteral("the device has read %1 bytes ahead of the log file").arg(iAhead)));
        }
    } else {
        // Everything has left the peer: it waits in the pipe or socket, in the device and in its receivers. While a
        // receiver holds the device that takes as long as the receiver needs (a busy machine slows the program's
        // start and the simulation alike): the wait goes on while the log file grows.
        const auto written = [&]() {
            return pPeer ? pPeer->sentAll() : pPty ? pPty->sentAll() : QFile::exists(strWritten);
        };
        QVERIFY2(waitWhileProgressing<qint64>(written, logSize, rowBound(30000), rowBound(150000)),
                 programTimeUsedUp() ? "the rows before used up the test program's time while the peer wrote"
                                     : "the peer could not write everything");
        // The device reads the burst from the kernel into its connection while the receivers are behind.
        if (bTakenIn) {
            QVERIFY2(waitUntil([&]() { return pPeer->readByTheReceiver() == baData.size(); }, rowBound(30000)),
                     qPrintable(QStringLiteral("the device took %1 of %2 bytes in")
                                    .arg(pPeer->readByTheReceiver())
                                    .arg(baData.size())));
        }
    }
    // The records in the log file when the end came: what the stop's hand-over added follows them.
    qsizetype iRecordsAtTheEnd = -1;
    if (!bPeerEnds) {
        iRecordsAtTheEnd = records().size();
        QElapsedTimer clock;
        clock.start();
        if (bSigtermDuringDisconnect) {
            // The stop logs its start; its hand-over takes a moment even on a quiet machine.
            writeAll(dir.filePath(QStringLiteral("stop-now")), QByteArray());
            QVERIFY2(waitUntil([&]() { return readAll(strProgramLog).contains("ComThread::stopDevice\n"); },
                               rowBound(kStopBoundMs)),
                     "the device's project did not begin its stop");
            QVERIFY2(terminateWithin(program, rowBound(kStopBoundMs)) >= 0,
                     "the program outlived SIGTERM during a disconnect");
        } else if (bPanel) {
            writeAll(dir.filePath(QStringLiteral("stop-now")), QByteArray());
            QVERIFY2(waitUntil([&]() { return QFile::exists(dir.filePath(QStringLiteral("stopped"))); },
                               rowBound(kStopBoundMs)),
                     "the device's project did not stop in bound: it drains its link, or waits for a receiver");
        } else {
            QVERIFY2(terminateWithin(program, rowBound(kStopBoundMs)) >= 0,
                     "the program outlived SIGTERM: the device drains its link, or waits for a receiver");
        }
        qInfo().noquote() << QStringLiteral("%1 took %2 ms").arg(strEnd).arg(clock.elapsed());
    }
    if (bRunStop) {
        // The simulation has ended: the device goes on into the log file, whatever the simulation held.
        const qsizetype iAtTheStop = records().size();
        QVERIFY2(waitWhileProgressing<qint64>(
                     [&]() { return records().size() >= iAtTheStop + kLinesAfterTheStop; }, logSize,
                     rowBound(30000), rowBound(90000)),
                 "the device stood still after the run control's stop");
        QVERIFY2(terminateWithin(program, rowBound(kStopBoundMs)) >= 0, "the program outlived SIGTERM");
    }
    if (bPeerEnds || bDlt) {
        // From the peer's end: a lost rest never arrives; one held by the simulation would take a minute, which a
        // bound on the time tells. Without the simulation nothing can hold it: the wait goes on while the log file
        // grows (a busy machine writes the 20,000 lines slowly), and a lost rest stops its growth.
        const auto complete = [&]() { return records().size() >= iCount; };
        if (bSimulation)
            waitUntil(complete, rowBound(kCompleteBoundMs));
        else
            waitWhileProgressing<qint64>(complete, logSize, rowBound(kCompleteBoundMs), rowBound(150000));
    }
    if (program.state() != QProcess::NotRunning)
        QVERIFY2(terminateWithin(program, rowBound(30000)) >= 0, "the program outlived SIGTERM");
    const QList<int> lNumbers = records();
    // A quit hands on within one bound for all devices: what it cut off is counted in the device's stop line (and
    // the unfinished line at the cut in the device object's). Every row ends the program by SIGTERM: the device's
    // last stop is the quit's but after a disconnect, which has no bound of its own (unless the quit comes into it).
    const bool bQuit = !bDisconnect || bSigtermDuringDisconnect;
    const qint64 iDropped = droppedAtTheStop(strProgramLog);
    QVERIFY2(iDropped == 0 || bQuit, "a single device's stop outside a quit dropped what it had taken in");
    const qint64 iUnframed = unframedDropped(strProgramLog, strSource);
    // A peer that ended, or fell silent before SIGTERM, has delivered everything; a staying DLT peer at least its
    // first message; a flood the lines it ran into the log file before the end.
    const int iAtLeast = bPeerEnds || (bAfterThePeer && iDropped == 0) ? iCount
                         : bDlt || bTakenIn                              ? 1
                                                                         : kFloodLinesBeforeTheEnd;
    if (bAfterThePeer) {
        // All the peer wrote had reached the port before SIGTERM: the device takes it all in, at the stop or after
        // it, and every byte is in the log file or in a drop line, of the stop or of the close.
        const qint64 iLogged = bytesOfLinesAndEnd(lNumbers, iLines);
        const qint64 iClosed = droppedAtTheClose(strProgramLog);
        QVERIFY2(iLogged + iDropped + iUnframed + iClosed == baData.size(),
                 qPrintable(QStringLiteral("%1 bytes written, %2 in the log file, %3 dropped at the stop, %4 at the "
                                           "close; %5 records before the end; %6")
                                .arg(baData.size())
                                .arg(iLogged)
                                .arg(iDropped + iUnframed)
                                .arg(iClosed)
                                .arg(iRecordsAtTheEnd)
                                .arg(whereTheBytesWent(lNumbers, strProgramLog))));
    }
    // After a silent peer, a stop that dropped nothing had the time for everything: the close dropped none of it.
    const QString strDifference =
        differenceFromCount(lNumbers, iAtLeast, !bPeerEnds && (!bAfterThePeer || iDropped > 0));
    QVERIFY2(strDifference.isEmpty(), qPrintable(strDifference + QStringLiteral(", the log file ends: ")
                                                 + QString::fromUtf8(readAll(strLog).right(300))
                                                 + QStringLiteral("; drops: ")
                                                 + dropLines(strProgramLog).join(QLatin1Char('\n'))));
    // The stand-in cap is real: the kernel held the program's connection to it.
    if (bPausedBurst && iCap > 0)
        QCOMPARE(pPeer->receiversBuffer(), 2 * iCap);
    if ((bFlood && !bRunStop) || (bAfterThePeer && iDropped > 0)) {
        // Every byte the device had taken in by the end of the stop is in the log file or counted as dropped, the
        // last line without its end too, which the close drops.
        const qint64 iTakenIn = takenInAtTheStop(strProgramLog);
        QVERIFY2(iTakenIn >= 0, "the program logged no stop");
        const qint64 iLogged = bAfterThePeer ? bytesOfLinesAndEnd(lNumbers, iLines) : bytesOfLines(lNumbers);
        QVERIFY2(iLogged + iDropped + iUnframed == iTakenIn,
                 qPrintable(QStringLiteral("%1 bytes taken in, %2 in the log file, %3 dropped; %4")
                                .arg(iTakenIn)
                                .arg(iLogged)
                                .arg(iDropped + iUnframed)
                                .arg(whereTheBytesWent(lNumbers, strProgramLog))));
    }
    if (bTakenIn) {
        // Every byte the device took from the kernel (all the peer sent) is in the log file or in a drop line: of
        // the stop (a quit's bound), of the device object (an unfinished line), or of the close (what the driver
        // read after the stop, and what the connection held).
        const qint64 iLogged = bytesOfLines(lNumbers, kBurstRecordBytes, iLines);
        const qint64 iClosed = droppedAtTheClose(strProgramLog);
        qInfo().noquote() << QStringLiteral("%1 bytes sent, %2 in the log file, %3 dropped at the stop, %4 at the close")
                                 .arg(baData.size())
                                 .arg(iLogged)
                                 .arg(iDropped + iUnframed)
                                 .arg(iClosed);
        QVERIFY2(iLogged + iDropped + iUnframed + iClosed == baData.size(), "the sums differ");
    }
    // Only the simulation that holds the device may have dropped what it could not take, and says so itself; and a
    // quit's hand-over what its bound cut off; and a close what the device had read and could not hand on.
    for (const QString& strLine : dropLines(strProgramLog)) {
        const bool bSimulationsOwn = bSimulation && (strLine.contains(QLatin1String(" SimObject1 "))
                                                     || strLine.contains(QLatin1String(" Slow ")));
        // The last line without its end, which a close drops.
        const bool bUnfinishedAtTheClose = strLine.contains(QLatin1String("MessageCollector::dropUnframed: Link: the device closed"));
        // What the driver read after the last stop, which that stop does not hand on; what the connection had read
        // from the link and held.
        const bool bReadAfterTheStop = (strLine.contains(QLatin1String("ComThread::close: ComDevice1: "))
                                        && strLine.contains(QLatin1String("dropped: the device closed")))
                                       || strLine.contains(QLatin1String("ComDeviceSocket::close: ComDevice1: the connection held"))
                                       || strLine.contains(QLatin1String("ComDeviceRs232::close: ComDevice1: "));
        const bool bCutAtTheQuit = iDropped > 0 && (strLine.contains(QLatin1String("ComThread::stopDevice: ComDevice1: "))
                                                    || strLine.contains(QLatin1String("MessageCollector::dropUnframed"))
                                                    || (bDlt && strLine.contains(QLatin1String("DLT"))));
        QVERIFY2(bSimulationsOwn || bCutAtTheQuit || bUnfinishedAtTheClose || bReadAfterTheStop, qPrintable(strLine));
    }
}

// A table of rows that may stand in for an ordinary user's system: the columns of checkEveryLineReachesTheLogFile,
// iCap last.
inline void addColumnsWithCap()
{
    QTest::addColumn<QString>("strDevice");
    QTest::addColumn<QString>("strEnd");
    QTest::addColumn<QString>("strReceivers");
    QTest::addColumn<qint64>("iCap"); // net.core.rmem_max stood in for, or 0
}

inline void checkRowWithCap()
{
    QFETCH(QString, strDevice);
    QFETCH(QString, strEnd);
    QFETCH(QString, strReceivers);
    QFETCH(qint64, iCap);
    checkEveryLineReachesTheLogFile(strDevice, strEnd, strReceivers, iCap);
}

// A quit behind several flooding devices: so many lines run into each log file before SIGTERM.
constexpr int kFloodLinesBeforeAQuit = 250;

// The project strName ("quit") in strDir: the devices "Link<i>" (lDeviceKeys, i from iFirst on), each into its own
// log file "link<i>.log", and all of them beside the slow simulation.
inline QString writeQuitProject(const QString& strDir, const QList<QVariantMap>& lDeviceKeys, qsizetype iFirst = 1,
                                const QString& strName = QStringLiteral("quit"))
{
    const QString strProject = strDir + QLatin1Char('/') + strName + QStringLiteral(".vop");
    writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), strName}});
    for (qsizetype i = iFirst; i < iFirst + lDeviceKeys.size(); ++i) {
        const QString strTitle = QStringLiteral("Link%1").arg(i);
        const QString strLogItem = QStringLiteral("ConfigItem%1").arg(20 + i);
        writeGroup(strProject, QStringLiteral("ConfigItem%1").arg(i),
                   {{QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("ComDevice%1").arg(i)},
                    {QStringLiteral("Title"), strTitle},
                    {QStringLiteral("Active"), true},
                    {QStringLiteral("TargetItem"), QStringList{strLogItem, QStringLiteral("ConfigItem11")}}});
        QVariantMap deviceKeys = lDeviceKeys.at(i - iFirst);
        deviceKeys.insert({{QStringLiteral("LineMode"), true},
                           {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
                           {QStringLiteral("Title"), strTitle},
                           {QStringLiteral("Active"), true}});
        writeGroup(strProject, QStringLiteral("ComDevice%1").arg(i), deviceKeys);
        writeGroup(strProject, strLogItem,
                   {{QStringLiteral("ItemType"), QStringLiteral("LogViewerObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("LogViewer%1").arg(i)},
                    {QStringLiteral("Title"), QStringLiteral("Log%1").arg(i)},
                    {QStringLiteral("Active"), true}});
        writeGroup(strProject, QStringLiteral("LogViewer%1").arg(i),
                   {{QStringLiteral("FileName"), QStringLiteral("link%1.log").arg(i)},
                    {QStringLiteral("WriteSynchronousToFile"), true},
                    {QStringLiteral("AbsoluteDateAndTime"), true},
                    {QStringLiteral("Title"), QStringLiteral("Log%1").arg(i)},
                    {QStringLiteral("Active"), true}});
    }
    addSimulation(strProject, 1, QStringLiteral("Slow"),
                  "function processMessage(t, s, p, m) {\n"
                  "  var end = Date.now() + " + QByteArray::number(kSimulationWorkMs) + "; while (Date.now() < end) {}\n"
                  "}\n",
                  {});
    return strProject;
}

// SIGTERM while iDevices devices of strDevice ("tcp client", "process") in each of iProjects projects flood into
// their log files beside the project's slow simulation: the devices hand their rests on within one bound for the
// quit however many devices and projects there are (the stop lines tell how long it took), and each log file holds
// lines 1 .. k, whole, in order, with every byte its device had taken in either in it or counted in a drop line.
inline void checkQuitBehindFloodingDevices(const QString& strDevice, int iDevicesPerProject, int iProjects = 1)
{
    const int iDevices = iDevicesPerProject * iProjects;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::vector<std::unique_ptr<SendAndClosePeer>> lPeers;
    QList<QVariantMap> lDeviceKeys;
    for (int i = 0; i < iDevices; ++i) {
        if (strDevice == QLatin1String("process")) {
            lDeviceKeys.append(countingDevice(1000000000));
            continue;
        }
        lPeers.push_back(std::make_unique<SendAndClosePeer>(SendAndClosePeer::Listens, QByteArray(),
                                                            SendAndClosePeer::Floods));
        lDeviceKeys.append(tcpClientKeys(lPeers.back()->port()));
    }
    QString strProject;
    if (iProjects == 1) {
        strProject = writeQuitProject(dir.path(), lDeviceKeys);
    } else {
        // Another project's panel opens, connects and starts them all, as a user would one after the other.
        QByteArray baOpen;
        for (int iProject = 0; iProject < iProjects; ++iProject) {
            const QString strName = QStringLiteral("quit%1").arg(iProject + 1);
            const QString strFile = writeQuitProject(dir.path(), lDeviceKeys.mid(iProject * iDevicesPerProject, iDevicesPerProject),
                                                     iProject * iDevicesPerProject + 1, strName);
            baOpen += "  p = pe.openProject('" + QFile::encodeName(strFile) + "');\n  pe.connectProject(p);\n"
                      "  pe.startProject(p);\n";
        }
        strProject = writePanelProject(dir.path(), QStringLiteral("ctl"),
                                       "var pe, p;\nfunction connect() {\n  pe = so.projectExplorer();\n" + baOpen + "}\n");
    }
    const QString strProgramLog = dir.filePath(QStringLiteral("program.log"));
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setStandardOutputFile(strProgramLog + QStringLiteral(".out"));
    program.start(QStringLiteral(VORANTIS_BINARY),
                  {QStringLiteral("-d"), QStringLiteral("-l"), strProgramLog, QStringLiteral("-s"), strProject});
    QVERIFY(program.waitForStarted(30000));
    const auto cleanUp = qScopeGuard([&program]() {
        if (program.state() != QProcess::NotRunning)
            terminateWithin(program, 30000);
    });
    const auto logOf = [&dir](int i) { return dir.filePath(QStringLiteral("link%1.log").arg(i)); };
    const auto records = [&](int i) { return numbersFrom(logOf(i), QStringLiteral("Link%1").arg(i), false); };
    const std::function<qint64()> logSizes = [&]() {
        qint64 iSize = 0;
        for (int i = 1; i <= iDevices; ++i)
            iSize += QFileInfo(logOf(i)).size();
        return iSize;
    };
    const auto everyFloodRuns = [&]() {
        for (int i = 1; i <= iDevices; ++i) {
            if (records(i).size() < kFloodLinesBeforeAQuit)
                return false;
        }
        return true;
    };
    QVERIFY2(waitWhileProgressing<qint64>(everyFloodRuns, logSizes, rowBound(30000), rowBound(150000)),
             "the floods did not reach the log files");
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(terminateWithin(program, rowBound(kStopBoundMs)) >= 0,
             "the program outlived SIGTERM: the devices drain their links, or wait for a receiver");
    qInfo().noquote() << QStringLiteral("SIGTERM took %1 ms").arg(clock.elapsed());

    static const QRegularExpression reHandOverMs(QStringLiteral("bytes taken in, .* \\((\\d+) ms, \\d+ turns\\)"));
    const QString strProgramOutput = QString::fromUtf8(readAll(strProgramLog));
    qint64 iHandOverMs = 0;
    for (int i = 1; i <= iDevices; ++i) {
        const QString strKey = QStringLiteral("ComDevice%1").arg(i);
        const QList<int> lNumbers = records(i);
        const QString strDifference = differenceFromCount(lNumbers, kFloodLinesBeforeAQuit, true);
        QVERIFY2(strDifference.isEmpty(), qPrintable(QStringLiteral("Link%1: ").arg(i) + strDifference));
        const qint64 iTakenIn = takenInAtTheStop(strProgramLog, strKey);
        QVERIFY2(iTakenIn >= 0, qPrintable(strKey + QStringLiteral(": the program logged no stop")));
        const qint64 iDropped = droppedAtTheStop(strProgramLog, strKey);
        const qint64 iUnframed = unframedDropped(strProgramLog, QStringLiteral("Link%1").arg(i));
        const qint64 iAccounted = bytesOfLines(lNumbers) + iDropped + iUnframed;
        QVERIFY2(iAccounted == iTakenIn,
                 qPrintable(QStringLiteral("%1: %2 bytes taken in, %3 in the log file, %4 dropped")
                                .arg(strKey)
                                .arg(iTakenIn)
                                .arg(bytesOfLines(lNumbers))
                                .arg(iDropped + iUnframed)));
        const QRegularExpression reStop(QStringLiteral("ComThread::stopDevice: %1: [^\n]*").arg(strKey));
        const QRegularExpressionMatch stop = reStop.match(strProgramOutput);
        const QRegularExpressionMatch handOver = reHandOverMs.match(stop.captured(0));
        QVERIFY2(handOver.hasMatch(), qPrintable(stop.captured(0)));
        iHandOverMs += handOver.captured(1).toLongLong();
    }
    // A project's devices stop together: their hand-overs are one, which the bound ends; one bound per device, or
    // per project, would let them take that many times as long (a turn may run past the bound by the portions it
    // has begun). The projects' hand-overs add up.
    iHandOverMs /= iDevicesPerProject;
    // A turn may run past the bound by the portions it has begun: by up to a bound for one project; where several
    // projects share the bound, by a third of one each (each project's own bound would take a whole one more).
    const qint64 iBoundMs = ComThread::s_iHandOverBoundMs;
    const qint64 iAllowedMs = iProjects == 1 ? 2 * iBoundMs : iBoundMs + iProjects * iBoundMs / 3;
    QVERIFY2(iHandOverMs <= iAllowedMs,
             qPrintable(QStringLiteral("the devices' rests took %1 ms to hand on").arg(iHandOverMs)));
    for (const QString& strLine : dropLines(strProgramLog)) {
        QVERIFY2(strLine.contains(QLatin1String(" Slow ")) || strLine.contains(QLatin1String(" SimObject1 "))
                     || strLine.contains(QLatin1String("bytes of them dropped: handing on the rest took the bound"))
                     || strLine.contains(QLatin1String("MessageCollector::dropUnframed"))
                     || strLine.contains(QLatin1String("dropped: the device closed"))
                     || strLine.contains(QLatin1String("read from the link, dropped")),
                 qPrintable(strLine));
    }
}

} // namespace devicerestatend

// The test of one device's rows; each program makes one for its device. moc reads this header for each program
// that includes "moc_devicerestatend.cpp".
class DeviceRestAtEnd : public ProgramBoundTest
{
    Q_OBJECT

public:
    // bSimulation: the rows beside the slow simulation, else those into the log file alone or through DLT.
    DeviceRestAtEnd(const QString& strDevice, bool bSimulation)
        : m_strDevice(strDevice)
        , m_bSimulation(bSimulation)
    {
    }

private Q_SLOTS:
    void everyLineReachesTheLogFile_data() { devicerestatend::addRowsOfDevice(m_strDevice, m_bSimulation); }
    void everyLineReachesTheLogFile()
    {
        QFETCH(QString, strDevice);
        QFETCH(QString, strEnd);
        QFETCH(QString, strReceivers);
        devicerestatend::checkEveryLineReachesTheLogFile(strDevice, strEnd, strReceivers);
    }

private:
    QString m_strDevice;
    bool m_bSimulation;
};
