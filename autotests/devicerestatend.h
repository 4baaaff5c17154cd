#pragma once

// What a device has taken in, and what waits for it in the pipe or socket, when its link ends: the real program in
// daemon mode, a process device or a TCP device (client or server) into a log file, beside a simulation that holds
// the device (it works 3 ms a line) or behind a DLT object. The peer writes everything at once; then it ends, or
// the device is stopped, or the program gets SIGTERM. Every line (every DLT message) reaches the log file once, in
// order, and only the simulation that holds the device may count a drop, in its own line.
//
// Each device has a test program of its own, so that each stays well inside ctest's limit on busy cores: a row
// starts the program under the sanitizers, which takes many times as long when every core runs other work.

#include "dltfixture.h"
#include "sendandclosepeer.h"
#include "programboundtest.h"

#include <memory>

namespace devicerestatend {

constexpr int kLines = 20000;
// A TCP peer that stays sends no more than the kernel holds for the receiver, which is what a stop finds; a
// program and a peer that closes send more.
constexpr int kDltMessages = 12000;
constexpr int kDltMessagesOfAStayingPeer = 3000;
// The simulation alone would take a minute for the lines; the rest reaches the log file in a few seconds even
// under the sanitizers on busy cores.
constexpr int kSimulationWorkMs = 3;
constexpr int kCompleteBoundMs = 25000;

inline QByteArray numberedLinesAndEnd()
{
    QByteArray baData;
    for (int i = 1; i <= kLines; ++i)
        baData += QByteArray::number(i) + '\n';
    return baData + "END\n";
}

// Verbose DLT log messages "w1" .. "wN" of one ECU with its session and a rising time stamp.
inline QByteArray dltMessages(int iCount)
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
            header, dltfixture::argument(DLT_TYPE_INFO_STRG, dltfixture::stringBody("w" + QByteArray::number(i))));
    }
    return baData;
}

// The numbers of the log file's records from strSource: the line itself, or the DLT message's "wN".
inline QList<int> numbersFrom(const QString& strLog, const QString& strSource, bool bDlt)
{
    static const QRegularExpression reDlt(QStringLiteral("\\bw(\\d+)\\b"));
    QList<int> lNumbers;
    for (const auto& line : logLines(strLog)) {
        if (line.first != strSource)
            continue;
        if (!bDlt) {
            lNumbers.append(line.second == QLatin1String("END") ? kLines + 1 : line.second.toInt());
            continue;
        }
        const QRegularExpressionMatch match = reDlt.match(line.second);
        lNumbers.append(match.hasMatch() ? match.captured(1).toInt() : -1);
    }
    return lNumbers;
}

// Empty when lNumbers is 1 .. iCount; else what differs.
inline QString differenceFromCount(const QList<int>& lNumbers, int iCount)
{
    for (int i = 0; i < lNumbers.size() && i < iCount; ++i) {
        if (lNumbers.at(i) != i + 1)
            return QStringLiteral("record %1 is %2").arg(i + 1).arg(lNumbers.at(i));
    }
    if (lNumbers.size() != iCount)
        return QStringLiteral("%1 of %2 records").arg(lNumbers.size()).arg(iCount);
    return QString();
}

// The program's log lines that speak of drops of received data (not of what the DLT object's requests to a peer
// that has gone could not write).
inline QStringList dropLines(const QString& strProgramLog)
{
    QStringList lLines;
    for (const QByteArray& baLine : readAll(strProgramLog).split('\n')) {
        if ((baLine.contains("dropped") || baLine.contains("drops")) && !baLine.contains("write failed"))
            lLines.append(QString::fromUtf8(baLine));
    }
    return lLines;
}

// The rows of strDevice ("process", "tcp client", "tcp server"): every end beside the holding simulation; the
// receivers that never hold see each device and each end once over the three programs (a Latin square).
inline void addRowsOfDevice(const QString& strDevice)
{
    QTest::addColumn<QString>("strDevice");
    QTest::addColumn<QString>("strEnd");       // "peer ends", "stop", "SIGTERM" (or "peer resets")
    QTest::addColumn<QString>("strReceivers"); // "log", "log + slow simulation", "log + DLT object"
    const QStringList lDevices{QStringLiteral("process"), QStringLiteral("tcp client"), QStringLiteral("tcp server")};
    const QStringList lEnds{QStringLiteral("peer ends"), QStringLiteral("stop"), QStringLiteral("SIGTERM")};
    const auto addRow = [&strDevice](const QString& strEnd, const QString& strReceivers) {
        QTest::addRow("%s, %s", qPrintable(strEnd), qPrintable(strReceivers)) << strDevice << strEnd << strReceivers;
    };
    for (const QString& strEnd : lEnds)
        addRow(strEnd, QStringLiteral("log + slow simulation"));
    const int iDevice = int(lDevices.indexOf(strDevice));
    addRow(lEnds.at(iDevice), QStringLiteral("log"));
    addRow(lEnds.at((iDevice + 2) % 3), QStringLiteral("log + DLT object"));
    // A TCP client that closes at once while the DLT object's first requests wait unread on its side: a reset.
    if (strDevice == QLatin1String("tcp server"))
        addRow(QStringLiteral("peer resets"), QStringLiteral("log + DLT object"));
}

inline void checkEveryLineReachesTheLogFile(const QString& strDevice, const QString& strEnd, const QString& strReceivers)
{
    const bool bDlt = strReceivers.contains(QLatin1String("DLT"));
    const bool bSimulation = strReceivers.contains(QLatin1String("simulation"));
    const bool bPeerEnds = strEnd.startsWith(QLatin1String("peer "));
    const bool bProcess = strDevice == QLatin1String("process");
    const int iDltMessages = bPeerEnds || bProcess ? kDltMessages : kDltMessagesOfAStayingPeer;
    const SendAndClosePeer::End ePeerEnd = !bPeerEnds                          ? SendAndClosePeer::Stays
                                           : strEnd == QLatin1String("peer ends") ? SendAndClosePeer::EndsSending
                                                                               : SendAndClosePeer::Resets;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray baData = bDlt ? dltMessages(iDltMessages) : numberedLinesAndEnd();

    // The peer: a program that writes it all and ends or sleeps on, or a TCP peer that sends it all at once.
    QVariantMap deviceKeys;
    std::unique_ptr<SendAndClosePeer> pPeer;
    const QString strWritten = dir.filePath(QStringLiteral("written"));
    if (bProcess) {
        writeAll(dir.filePath(QStringLiteral("data")), baData);
        writeAll(dir.filePath(QStringLiteral("peer.sh")),
                 "cat '" + QFile::encodeName(dir.filePath(QStringLiteral("data"))) + "'\ntouch '"
                     + QFile::encodeName(strWritten) + "'\n"
                     + (bPeerEnds ? QByteArray("exit 0\n") : QByteArray("exec sleep 100\n")));
        deviceKeys = {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                      {QStringLiteral("DeviceName"), QStringLiteral("/bin/sh")},
                      {QStringLiteral("Parameters"), dir.filePath(QStringLiteral("peer.sh"))},
                      {QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")}};
    } else if (strDevice == QLatin1String("tcp client")) {
        pPeer = std::make_unique<SendAndClosePeer>(SendAndClosePeer::Listens, baData, ePeerEnd);
        deviceKeys = {{QStringLiteral("DeviceType"), QStringLiteral("Socket")},
                      {QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                      {QStringLiteral("Mode"), QStringLiteral("Client")},
                      {QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1")},
                      {QStringLiteral("RemotePort"), pPeer->port()},
                      {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")}};
    } else {
        const quint16 uPort = SendAndClosePeer::freePort();
        deviceKeys = {{QStringLiteral("DeviceType"), QStringLiteral("Socket")},
                      {QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                      {QStringLiteral("Mode"), QStringLiteral("Server")},
                      {QStringLiteral("LocalAddress"), QStringLiteral("127.0.0.1")},
                      {QStringLiteral("LocalPort"), uPort},
                      {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")}};
        pPeer = std::make_unique<SendAndClosePeer>(SendAndClosePeer::Connects, baData, ePeerEnd, uPort);
    }
    if (bDlt)
        deviceKeys.insert(QStringLiteral("BinaryMode"), true);
    else
        deviceKeys.insert({{QStringLiteral("LineMode"), true}, {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")}});
    deviceKeys.insert({{QStringLiteral("Title"), QStringLiteral("Link")}, {QStringLiteral("Active"), true}});

    // The project: the device into the log file, beside the simulation or through the DLT object.
    const QString strProject = dir.filePath(QStringLiteral("rest.vop"));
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
                      "function processMessage(t, s, p, m) {\n"
                      "  var end = Date.now() + " + QByteArray::number(kSimulationWorkMs) + "; while (Date.now() < end) {}\n"
                      "}\n",
                      {});
    }
    // The stop comes from another project's panel, as a user's click on the device's project would.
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
        "  done = true;\n  pe.disconnectProject(p);\n"
        "  so.fileOpen(so.projectDir() + '/stopped', 'w');\n"
        "}\n");

    const QString strProgramLog = dir.filePath(QStringLiteral("program.log"));
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setStandardOutputFile(QProcess::nullDevice());
    const bool bStop = strEnd == QLatin1String("stop");
    program.start(QStringLiteral(VORANTIS_BINARY), {QStringLiteral("-d"), QStringLiteral("-l"), strProgramLog,
                                                    QStringLiteral("-s"), bStop ? strControl : strProject});
    QVERIFY(program.waitForStarted(30000));
    const auto cleanUp = qScopeGuard([&program]() {
        if (program.state() != QProcess::NotRunning)
            terminateWithin(program, 30000);
    });

    const QString strLog = dir.filePath(QStringLiteral("sim.log"));
    // The DLT object passes the device's name on as the source of what it decodes.
    const QString strSource = QStringLiteral("Link");
    const int iCount = bDlt ? iDltMessages : kLines + 1;
    const auto complete = [&]() { return numbersFrom(strLog, strSource, bDlt).size() >= iCount; };
    // Everything has left the peer: it waits in the pipe or socket, in the device and in its receivers. While a
    // receiver holds the device that takes as long as the receiver needs (a busy machine slows the program's start
    // and the simulation alike): the wait goes on while the log file grows.
    const auto written = [&]() { return pPeer ? pPeer->sentAll() : QFile::exists(strWritten); };
    const std::function<qint64()> logSize = [&]() { return QFileInfo(strLog).size(); };
    QVERIFY2(waitWhileProgressing<qint64>(written, logSize, rowBound(30000), rowBound(150000)),
             programTimeUsedUp() ? "the rows before used up the test program's time while the peer wrote"
                                 : "the peer could not write everything");
    if (!bPeerEnds) {
        if (bStop) {
            writeAll(dir.filePath(QStringLiteral("stop-now")), QByteArray());
            QVERIFY2(waitUntil([&]() { return QFile::exists(dir.filePath(QStringLiteral("stopped"))); },
                               rowBound(30000)),
                     "the device's project did not stop");
        } else {
            QVERIFY2(terminateWithin(program, rowBound(30000)) >= 0, "the program outlived SIGTERM");
        }
    }
    // From the peer's end: a lost rest never arrives; one held by the simulation would take a minute.
    waitUntil(complete, rowBound(kCompleteBoundMs));
    const QString strDifference = differenceFromCount(numbersFrom(strLog, strSource, bDlt), iCount);
    QVERIFY2(strDifference.isEmpty(), qPrintable(strDifference + QStringLiteral(", the log file ends: ")
                                                 + QString::fromUtf8(readAll(strLog).right(300))));
    if (program.state() != QProcess::NotRunning)
        QVERIFY2(terminateWithin(program, rowBound(30000)) >= 0, "the program outlived SIGTERM");
    // Only the simulation that holds the device may have dropped what it could not take, and says so itself.
    for (const QString& strLine : dropLines(strProgramLog))
        QVERIFY2(bSimulation && (strLine.contains(QLatin1String(" SimObject1 ")) || strLine.contains(QLatin1String(" Slow "))),
                 qPrintable(strLine));
}

} // namespace devicerestatend

// The test of one device's rows; each program makes one for its device. moc reads this header for each program
// that includes "moc_devicerestatend.cpp".
class DeviceRestAtEnd : public ProgramBoundTest
{
    Q_OBJECT

public:
    explicit DeviceRestAtEnd(const QString& strDevice)
        : m_strDevice(strDevice)
    {
    }

private Q_SLOTS:
    void everyLineReachesTheLogFile_data() { devicerestatend::addRowsOfDevice(m_strDevice); }
    void everyLineReachesTheLogFile()
    {
        QFETCH(QString, strDevice);
        QFETCH(QString, strEnd);
        QFETCH(QString, strReceivers);
        devicerestatend::checkEveryLineReachesTheLogFile(strDevice, strEnd, strReceivers);
    }

private:
    QString m_strDevice;
};
