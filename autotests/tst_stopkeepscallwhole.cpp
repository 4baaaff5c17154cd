// A Stop, Disconnect or close of a busy simulation lets its running call end as written: the real program in daemon
// mode, another project's panel ending the simulation's project over and over while the simulation is nearly always
// inside a call that counts a line and then forwards it. A call cut in half counts a line it never forwards, so the
// count its stop() and disconnect() report runs ahead of the last line forwarded.

#include "programboundtest.h"

#include <QRegularExpression>

namespace {

// Counts, works 3 ms, forwards: a stop almost always finds it between the two. Its stop() and disconnect() report
// the count; a new run (after a disconnect the engine starts afresh) goes on from there or from 0.
const QByteArray g_baCounter =
    "var n = 0, t = -1;\n"
    "function start() { t = so.timerCreate('tick', ''); so.timerStartCyclic(t, 1); }\n"
    "function tick() {\n"
    "  ++n;\n"
    "  var end = Date.now() + 3; while (Date.now() < end) {}\n"
    "  so.sendMessage('S ' + n);\n"
    "}\n"
    "function stop() { if (t >= 0) so.timerRemove(t); t = -1; so.sendMessage('T ' + n); }\n"
    "function disconnect() { so.sendMessage('D ' + n); }\n";

// What the log shows of the counter: every stop() and disconnect() must report the last number forwarded, and the
// numbers forwarded run on without a gap (from 1 again after a disconnect). Empty when all holds; else what broke.
QString checkCounter(const QStringList& lTexts, int* piReports)
{
    int iLast = 0;
    *piReports = 0;
    for (const QString& strText : lTexts) {
        const int iNumber = strText.mid(2).toInt();
        if (strText.startsWith(QLatin1String("S "))) {
            if (iNumber != iLast + 1 && iNumber != 1)
                return QStringLiteral("gap: %1 after %2").arg(iNumber).arg(iLast);
            iLast = iNumber;
        } else {
            ++*piReports;
            if (iNumber != iLast)
                return QStringLiteral("'%1' after the last line forwarded, %2: a call was cut").arg(strText).arg(iLast);
        }
    }
    return QString();
}

} // namespace

class TestStopKeepsCallWhole : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    void stopKeepsTheRunningCallWhole_data()
    {
        QTest::addColumn<QByteArray>("baCommand"); // what the other project's panel does to the counter's project
        QTest::addColumn<int>("iReports");         // the stop() and disconnect() reports it leads to, at least
        QTest::newRow("Stop and Start, eight times")
            << QByteArray("for (var k = 0; k < 8; ++k) { pe.stopProject(p); so.sleep(200); pe.startProject(p); so.sleep(200); }")
            << 8;
        QTest::newRow("Disconnect and Connect, six times")
            << QByteArray("for (var k = 0; k < 6; ++k) {\n"
                          "  pe.disconnectProject(p); so.sleep(200); pe.connectProject(p); pe.startProject(p); so.sleep(200);\n"
                          "}")
            << 6;
        QTest::newRow("close") << QByteArray("pe.closeProject(p);") << 2;
    }

    void stopKeepsTheRunningCallWhole()
    {
        QFETCH(QByteArray, baCommand);
        QFETCH(int, iReports);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = dir.filePath(QStringLiteral("sim.vop"));
        writeAppendingLogProject(strProject, QStringLiteral("sim"));
        addSimulation(strProject, 1, QStringLiteral("Counter"), g_baCounter, {QStringLiteral("ConfigItem3")});
        // The other project's panel opens and starts the counter's project, and once the trigger file is there runs
        // the command; it marks the end with a file.
        const QString strTrigger = dir.filePath(QStringLiteral("trigger"));
        const QString strControl = writeControlPanel(dir.path(), strProject, strTrigger, baCommand);

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY),
                      {QStringLiteral("-d"), QStringLiteral("-l"), QStringLiteral("stdout"), QStringLiteral("-s"), strControl});
        QVERIFY(program.waitForStarted(30000));
        QByteArray baOutput;
        const QString strLog = dir.filePath(QStringLiteral("sim.log"));
        const auto counterLines = [&]() {
            return textsOf(logLines(strLog), QStringLiteral("Counter"), QString());
        };
        QVERIFY2(waitUntil([&]() {
                     baOutput += program.readAll();
                     return counterLines().size() >= 50;
                 }, rowBound(60000)),
                 baOutput.right(2000).constData());
        QVERIFY2(runControlCommand(program, &baOutput, dir.path(), strTrigger), baOutput.right(2000).constData());
        // The quit at the end cuts calls on purpose: what it leads to is not looked at.
        const QStringList lBeforeTheQuit = counterLines();
        QVERIFY2(terminateWithin(program, rowBound(kSigtermBoundMs)) >= 0, "the program outlived SIGTERM");
        baOutput += program.readAll();
        QCOMPARE(program.exitCode(), 0);

        int iSeen = 0;
        const QString strBroken = checkCounter(lBeforeTheQuit, &iSeen);
        QVERIFY2(strBroken.isEmpty(), qPrintable(strBroken));
        QVERIFY2(iSeen >= iReports, qPrintable(QStringLiteral("%1 reports of stop() and disconnect()").arg(iSeen)));
        // Nothing but the quit at the very end may stop a call.
        const qsizetype iQuit = baOutput.indexOf("QuitOnSignal::slotSignalArrived");
        const qsizetype iStopped = baOutput.indexOf("Script: call stopped: tick()");
        QVERIFY2(iStopped < 0 || (iQuit >= 0 && iStopped > iQuit), baOutput.mid(qMax<qsizetype>(0, iStopped - 1500), 2000).constData());
    }
};

QTEST_GUILESS_MAIN(TestStopKeepsCallWhole)
#include "tst_stopkeepscallwhole.moc"
#include "moc_programboundtest.cpp"
