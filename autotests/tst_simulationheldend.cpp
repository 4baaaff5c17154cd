// A simulation held by a slower receiver, in the real program in daemon mode, when its project ends: SIGTERM, a
// close and a stop end it at once, and what the sender wrote last reaches the log. A program of its own beside
// tst_simulationhold: each row runs the program for seconds under the sanitizers.

#include "programboundtest.h"

class TestSimulationHeldEnd : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    // Simulation A sends 1 KB messages every 2 ms to simulation B, which works 20 ms on each (and, in the rows
    // "both ways", B sends to A alike): A is held nearly all the time. A's stop() stops its timer and writes one
    // last line. What a stop(), disconnect() or connect() writes is never held back: SIGTERM, closing the project
    // and stopping it end within 2 s, and A's last line reaches the log viewer.
    void heldSimulationsLastLineEndsTheProject_data()
    {
        QTest::addColumn<QByteArray>("baEnd"); // "SIGTERM", or the other project's command
        QTest::addColumn<bool>("bBothWays");
        QTest::addColumn<QByteArray>("baLast"); // what A's stop() writes
        const QByteArray baLog = "so.log('stopped');";
        const QByteArray baSend = "so.sendMessage('stopped');";
        const QByteArray baClose = "pe.closeProject(p);";
        const QByteArray baStop = "pe.stopProject(p);";
        QTest::newRow("log, SIGTERM") << QByteArray() << false << baLog;
        QTest::newRow("log, close") << baClose << false << baLog;
        QTest::newRow("log, stop") << baStop << false << baLog;
        QTest::newRow("log, both ways, SIGTERM") << QByteArray() << true << baLog;
        QTest::newRow("log, both ways, close") << baClose << true << baLog;
        QTest::newRow("send, SIGTERM") << QByteArray() << false << baSend;
        QTest::newRow("send, close") << baClose << false << baSend;
    }

    void heldSimulationsLastLineEndsTheProject()
    {
        QFETCH(QByteArray, baEnd);
        QFETCH(bool, bBothWays);
        QFETCH(QByteArray, baLast);
        // Each end waits for the other simulation's line in hand (20 ms) and, both ways, for the other's end. The
        // hang it guards lasted many seconds (both ways, a backlog of up to 64 budgets of 20 ms lines), or for ever.
        const int iBoundMs = kSigtermBoundMs;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = dir.filePath(QStringLiteral("sim.vop"));
        writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("sim")}});
        writeLogViewer(strProject, QStringLiteral("ConfigItem3"));
        const QByteArray baSender = "var t, sent = 0, pad = new Array(1001).join('x');\n"
                                    "function start() { t = so.timerCreate('send', ''); so.timerStartCyclic(t, 2); }\n"
                                    "function send() { for (var i = 0; i < 5; ++i) so.sendMessage(++sent + pad); }\n";
        const QByteArray baWorker = "function processMessage(t, s, p, m) {\n"
                                    "  var end = Date.now() + 20; while (Date.now() < end) {}\n"
                                    "}\n";
        addSimulation(strProject, 1, QStringLiteral("A"),
                      baSender + "function stop() { so.timerStop(t); " + baLast + " }\n"
                          + (bBothWays ? baWorker : QByteArray()),
                      {QStringLiteral("ConfigItem12"), QStringLiteral("ConfigItem3")});
        addSimulation(strProject, 2, QStringLiteral("B"), baWorker + (bBothWays ? baSender : QByteArray()),
                      bBothWays ? QStringList{QStringLiteral("ConfigItem11")} : QStringList());
        // The other project's panel sends its command once A has been held for a while, and tells how long the
        // command took in the name of a file.
        const QString strControl = writePanelProject(
            dir.path(), QStringLiteral("ctl"),
            "var pe, p;\n"
            "function connect() {\n"
            "  pe = so.projectExplorer();\n"
            "  p = pe.openProject(" + QFile::encodeName(QStringLiteral("'%1'").arg(strProject)) + ");\n"
            "  pe.connectProject(p);\n  pe.startProject(p);\n"
            "  so.timerStartSingle(so.timerCreate('command', ''), 3000);\n"
            "}\n"
            "function command() {\n"
            "  var t0 = Date.now();\n  " + baEnd + "\n"
            "  so.fileOpen(so.projectDir() + '/done-' + (Date.now() - t0), 'w');\n"
            "}\n");

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY),
                      {QStringLiteral("-d"), QStringLiteral("-s"), baEnd.isEmpty() ? strProject : strControl});
        QVERIFY(program.waitForStarted(30000));
        const QString strLog = dir.filePath(QStringLiteral("sim.log"));
        const auto lastLineArrived = [&]() {
            return textsOf(logLines(strLog), QStringLiteral("A"), QStringLiteral("stopped")).size() == 1;
        };
        if (baEnd.isEmpty()) {
            // A is held once B has a few dozen of its messages waiting.
            QTRY_VERIFY_WITH_TIMEOUT(readAll(strLog).count("xxx\n") >= 200, 30000);
            const qint64 iMs = terminateWithin(program, iBoundMs);
            QVERIFY2(iMs >= 0, "the program outlived SIGTERM");
            QVERIFY2(lastLineArrived(), readAll(strLog).right(500).constData());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(numberInFileName(dir.path(), QStringLiteral("done-")) >= 0, 30000);
        const int iCommandMs = numberInFileName(dir.path(), QStringLiteral("done-"));
        qInfo().noquote() << QStringLiteral("the command took %1 ms").arg(iCommandMs);
        QVERIFY2(iCommandMs <= iBoundMs, qPrintable(QString::number(iCommandMs)));
        QVERIFY2(waitUntil(lastLineArrived, kSigtermBoundMs), readAll(strLog).right(500).constData());
        QVERIFY2(terminateWithin(program, iBoundMs) >= 0, "the program outlived SIGTERM");
    }
};

QTEST_GUILESS_MAIN(TestSimulationHeldEnd)
#include "tst_simulationheldend.moc"
#include "moc_programboundtest.cpp"
