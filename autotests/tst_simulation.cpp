// Simulated devices in the real program, in daemon mode: a process device talking with a script object, and
// the demo project. Commands that meet a backlog are in tst_simulationcommands, commands on another project's
// sleeping hosts in tst_crossprojectcommands.

#include "programboundtest.h"

class TestSimulation : public ProgramBoundTest
{
    Q_OBJECT

    // Runs the program as a daemon on strProject until a script ends it with exit code 3, within iBoundMs; its
    // output in baOutput.
    void runUntilTheScriptEndsIt(const QString& strProject, int iBoundMs, QByteArray& baOutput)
    {
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY), {QStringLiteral("-d"), QStringLiteral("-s"), strProject});
        QVERIFY(program.waitForStarted(30000));
        QVERIFY2(program.waitForFinished(rowBound(iBoundMs)), program.readAll().right(3000).constData());
        baOutput = program.readAll();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 3, baOutput.right(3000).constData());
    }

private Q_SLOTS:
    void scriptObjectAnswersAProcessAndEndsTheProgram()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = dir.filePath(QStringLiteral("sim.vop"));
        writeAll(dir.filePath(QStringLiteral("peer.sh")),
                 "i=1\n"
                 "while [ $i -le 50 ]; do\n"
                 "  echo \"GET $i\"\n"
                 "  if read line; then echo \"ECHO $line\"; fi\n"
                 "  i=$((i+1))\n"
                 "done\n"
                 "while read line; do echo \"ECHO $line\"; done\n");
        writeAll(dir.filePath(QStringLiteral("answer.js")),
                 "var answers = 0;\n"
                 "function processMessage(time, source, payload, metadata) {\n"
                 "  var m = /^GET (\\d+)$/.exec(payload);\n"
                 "  if (!m || answers >= 5) return;\n"
                 "  answers++;\n"
                 "  so.sendMessage('ANSWER ' + m[1]);\n"
                 "  so.sendResponse('ACK ' + m[1]);\n"
                 "  if (answers === 5) so.closeLogger(3);\n"
                 "}\n");
        writeProject(strProject, QStringLiteral("Peer"), {QStringLiteral("ConfigItem2"), QStringLiteral("ConfigItem3")},
                     {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                      {QStringLiteral("DeviceName"), QStringLiteral("/bin/sh")},
                      {QStringLiteral("Parameters"), dir.filePath(QStringLiteral("peer.sh"))},
                      {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                      {QStringLiteral("BinaryMode"), false},
                      {QStringLiteral("LineDelimiterSend"), QStringLiteral("\n")}},
                     QStringLiteral("Responder"), QStringLiteral("answer.js"));

        QByteArray baOutput;
        runUntilTheScriptEndsIt(strProject, 30000, baOutput);
        if (QTest::currentTestFailed())
            return;

        const auto lLines = logLines(dir.filePath(QStringLiteral("sim.log")));
        QStringList lAnswers;
        QStringList lEchoes;
        for (int i = 1; i <= 5; ++i) {
            lAnswers.append(QStringLiteral("ANSWER %1").arg(i));
            lEchoes.append(QStringLiteral("ECHO ACK %1").arg(i));
        }
        QCOMPARE(textsOf(lLines, QStringLiteral("Responder"), QString()), lAnswers);
        QCOMPARE(textsOf(lLines, QStringLiteral("Peer"), QStringLiteral("GET")).mid(0, 5),
                 (QStringList{QStringLiteral("GET 1"), QStringLiteral("GET 2"), QStringLiteral("GET 3"),
                              QStringLiteral("GET 4"), QStringLiteral("GET 5")}));
        QCOMPARE(textsOf(lLines, QStringLiteral("Peer"), QStringLiteral("ECHO")).mid(0, 5), lEchoes);
    }

    // The case in the real program: a process streams numbered lines into a simulation that sleeps on the
    // first one. The device is held while the script sleeps; every line reaches the script, in order, none dropped.
    void streamIntoASleepingSimulationArrivesWhole()
    {
        constexpr int kLines = 100000;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = dir.filePath(QStringLiteral("sim.vop"));
        writeAll(dir.filePath(QStringLiteral("count.js")),
                 "var n = 0, inOrder = true;\n"
                 "function processMessage(time, source, payload, metadata) {\n"
                 "  if (n === 0) so.sleep(2000);\n"
                 "  n++;\n"
                 "  if (Number(payload) !== n) inOrder = false;\n"
                 "  if (n === " + QByteArray::number(kLines) + ") { so.sendMessage('COUNT ' + n + ' ' + inOrder);"
                 " so.closeLogger(3); }\n"
                 "}\n");
        writeProject(strProject, QStringLiteral("Counter"), {QStringLiteral("ConfigItem2")},
                     countingDevice(kLines),
                     QStringLiteral("Sleeper"), QStringLiteral("count.js"));

        QByteArray baOutput;
        runUntilTheScriptEndsIt(strProject, 60000, baOutput);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!baOutput.contains("dropped"), baOutput.right(3000).constData());
        const auto lLines = logLines(dir.filePath(QStringLiteral("sim.log")));
        QCOMPARE(textsOf(lLines, QStringLiteral("Sleeper"), QStringLiteral("COUNT")),
                 QStringList{QStringLiteral("COUNT %1 true").arg(kLines)});
    }

    // A project's start or stop while its simulation sleeps in a call: the command stops the call first and runs
    // the script's start() or stop() once it has returned, as for a host in the GUI thread. Here the simulation
    // sleeps on the first line of a process device without end, while the device also feeds a log viewer; the
    // command comes from another project's panel. The sleep must end, the device be given back to its other
    // receiver, and start() or stop() run outside the call.
    void commandEndsTheSleepingCallBeforeStartOrStop_data()
    {
        QTest::addColumn<bool>("bStartFirst"); // started along with the connect; the command is then "stop"
        QTest::newRow("stop") << true;
        QTest::newRow("start") << false;
    }

    void commandEndsTheSleepingCallBeforeStartOrStop()
    {
        QFETCH(bool, bStartFirst);
        // A sleeping simulation holds the device after about a thousand lines: the last line needs the release.
        constexpr int kLines = 5000;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = dir.filePath(QStringLiteral("sim.vop"));
        writeAll(dir.filePath(QStringLiteral("sleep.js")),
                 "var n = 0;\n"
                 "function processMessage(time, source, payload, metadata) {\n"
                 "  if (++n !== 1) return;\n"
                 "  so.sendMessage('ctl', 'Panel', 'SLEEPING', '');\n"
                 "  so.sleep(600000);\n"
                 "}\n"
                 "function start() { so.sendMessage('START'); }\n"
                 "function stop() { so.sendMessage('STOP'); }\n");
        writeProject(strProject, QStringLiteral("Counter"), {QStringLiteral("ConfigItem2"), QStringLiteral("ConfigItem3")},
                     countingDevice(kLines),
                     QStringLiteral("Sleeper"), QStringLiteral("sleep.js"));
        // The controlling project: a panel without a form whose script drives the other project.
        const QString strControl = writePanelProject(dir.path(), QStringLiteral("ctl"),
                 "var pe, p;\n"
                 "function connect() {\n"
                 "  pe = so.projectExplorer();\n"
                 "  p = pe.openProject(" + QFile::encodeName(QStringLiteral("'%1'").arg(strProject)) + ");\n"
                 "  pe.connectProject(p);\n" + QByteArray(bStartFirst ? "  pe.startProject(p);\n" : "")
                 + "}\n"
                   "function processMessage(t, s, payload, m) {\n"
                   "  if (payload === 'SLEEPING') so.timerStartSingle(so.timerCreate('command', ''), 1000);\n"
                   "}\n"
                   "function command() { " + QByteArray(bStartFirst ? "pe.stopProject(p);" : "pe.startProject(p);")
                 + " }\n");

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY), {QStringLiteral("-d"), QStringLiteral("-s"), strControl});
        QVERIFY(program.waitForStarted(30000));
        const QString strLog = dir.filePath(QStringLiteral("sim.log"));
        const QByteArray baCommand = bStartFirst ? "STOP" : "START";
        // The device goes on to the log viewer once the sleep has ended; the script's function ran outside it.
        QByteArray baLog;
        const auto bothArrived = [&]() {
            baLog = readAll(strLog);
            return baLog.contains("Counter:  " + QByteArray::number(kLines) + "\n")
                   && baLog.contains("Sleeper:  " + baCommand);
        };
        waitUntil(bothArrived, rowBound(30000));
        program.terminate();
        if (!program.waitForFinished(20000)) {
            program.kill();
            program.waitForFinished(10000);
        }
        QVERIFY2(bothArrived(), (QByteArray::number(baLog.size()) + " bytes: " + baLog.right(500)).constData());
        // start() of the connect in the first row, then the command's function, each once; in the second row the
        // program's end stops the started simulation, and what its stop() wrote reaches the log too.
        const QStringList lExpected{QStringLiteral("START"), QStringLiteral("STOP")};
        QCOMPARE(textsOf(logLines(strLog), QStringLiteral("Sleeper"), QString()), lExpected);
    }
};

QTEST_GUILESS_MAIN(TestSimulation)
#include "tst_simulation.moc"
#include "moc_programboundtest.cpp"
