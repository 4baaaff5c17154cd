// Commands (start, stop, disconnect, SIGTERM) that reach a simulation while lines wait for it, in the real program
// in daemon mode: the lines that wait are kept for after the command, and the command overtakes the backlog.

#include "programboundtest.h"

class TestSimulationCommands : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    // A command that stops a simulation's sleeping call while lines wait for it: the host goes on after start or
    // stop, so every line that waited reaches processMessage afterwards, in order, and none is dropped. The device
    // prints a line every 30 ms; the simulation sleeps 100 ms on each; the other project's panel sends the command
    // while the backlog waits.
    void commandKeepsTheLinesThatWait_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("bStartFirst");
        QTest::newRow("start") << QByteArray("pe.startProject(p);") << false;
        QTest::newRow("stop") << QByteArray("pe.stopProject(p);") << true;
    }

    void commandKeepsTheLinesThatWait()
    {
        QFETCH(QByteArray, command);
        QFETCH(bool, bStartFirst);
        constexpr int kLines = 40;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = dir.filePath(QStringLiteral("sim.vop"));
        writeAll(dir.filePath(QStringLiteral("lines.sh")),
                 "i=1\nwhile [ $i -le " + QByteArray::number(kLines) + " ]; do echo $i; i=$((i+1)); sleep 0.03; done\n"
                 "exec sleep 600\n");
        writeAll(dir.filePath(QStringLiteral("slow.js")),
                 "function processMessage(time, source, payload, metadata) {\n"
                 "  so.sendMessage('GOT ' + payload);\n"
                 "  if (payload === '5') so.sendMessage('ctl', 'Panel', 'BACKLOG', '');\n"
                 "  so.sleep(100);\n"
                 "}\n");
        writeProject(strProject, QStringLiteral("Counter"), {QStringLiteral("ConfigItem2"), QStringLiteral("ConfigItem3")},
                     {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                      {QStringLiteral("DeviceName"), QStringLiteral("/bin/sh")},
                      {QStringLiteral("Parameters"), dir.filePath(QStringLiteral("lines.sh"))},
                      {QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")}},
                     QStringLiteral("Sleeper"), QStringLiteral("slow.js"));
        const QString strControl = writePanelProject(
            dir.path(), QStringLiteral("ctl"),
            "var pe, p;\n"
            "function connect() {\n"
            "  pe = so.projectExplorer();\n"
            "  p = pe.openProject(" + QFile::encodeName(QStringLiteral("'%1'").arg(strProject)) + ");\n"
            "  pe.connectProject(p);\n" + QByteArray(bStartFirst ? "  pe.startProject(p);\n" : "") + "}\n"
            "function processMessage(t, s, payload, m) {\n"
            "  if (payload === 'BACKLOG') so.timerStartSingle(so.timerCreate('command', ''), 100);\n"
            "}\n"
            "function command() { " + command + " }\n");

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY),
                      {QStringLiteral("-d"), QStringLiteral("-l"), QStringLiteral("stdout"), QStringLiteral("-s"), strControl});
        QVERIFY(program.waitForStarted(30000));
        const QString strLog = dir.filePath(QStringLiteral("sim.log"));
        const QByteArray baLast = "Sleeper:  GOT " + QByteArray::number(kLines) + "\n";
        // The simulation takes every line at its pace, slower still on busy cores: the wait goes on while the
        // program logs or the log file grows, and a program that stands still fails it.
        const std::function<qint64()> working = programProgress(program, strLog);
        QVERIFY2(waitWhileProgressing<qint64>([&]() { return readAll(strLog).contains(baLast); }, working,
                                              rowBound(30000), rowBound(150000)),
                 readAll(strLog).right(500).constData());
        QVERIFY(terminateWithin(program, 30000) >= 0);
        const QByteArray baOutput = program.readAll();
        QStringList lExpected;
        for (int i = 1; i <= kLines; ++i)
            lExpected.append(QStringLiteral("GOT %1").arg(i));
        QCOMPARE(textsOf(logLines(strLog), QStringLiteral("Sleeper"), QStringLiteral("GOT")), lExpected);
        QVERIFY2(droppedIn(baOutput) == 0, baOutput.right(3000).constData());
    }

    // A simulation slower than the process device feeding it has about a thousand lines waiting (20 ms of work
    // each). A command overtakes them: SIGTERM ends the program at once, and a stop or disconnect from another
    // project's script runs the simulation's function after the line in hand, not after the backlog. Every line
    // the device delivered reached processMessage or is counted in a drop line.
    void commandOvertakesTheBacklog_data()
    {
        QTest::addColumn<QByteArray>("command"); // empty: SIGTERM
        QTest::addColumn<QString>("strMark");    // the file the simulation's function writes, with its count
        QTest::newRow("SIGTERM") << QByteArray() << QStringLiteral("disconnect-");
        QTest::newRow("stop") << QByteArray("pe.stopProject(p);") << QStringLiteral("stop-");
        QTest::newRow("disconnect") << QByteArray("pe.disconnectProject(p);") << QStringLiteral("disconnect-");
    }

    void commandOvertakesTheBacklog()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, strMark);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = dir.filePath(QStringLiteral("sim.vop"));
        writeAll(dir.filePath(QStringLiteral("work.js")),
                 "var n = 0;\n"
                 "function processMessage(time, source, payload, metadata) {\n"
                 "  if (++n === 1) so.sendMessage('ctl', 'Panel', 'BUSY', '');\n"
                 "  var end = Date.now() + 20; while (Date.now() < end) {}\n"
                 "}\n"
                 "function stop() { so.fileOpen(so.projectDir() + '/stop-' + n, 'w'); }\n"
                 "function disconnect() { so.fileOpen(so.projectDir() + '/disconnect-' + n, 'w'); }\n");
        writeProject(strProject, QStringLiteral("Counter"), {QStringLiteral("ConfigItem2"), QStringLiteral("ConfigItem3")},
                     countingDevice(1000000),
                     QStringLiteral("Worker"), QStringLiteral("work.js"));
        // The panel sends the command once the backlog has formed (the device is then held).
        const QString strControl = writePanelProject(
            dir.path(), QStringLiteral("ctl"),
            "var pe, p;\n"
            "function connect() {\n"
            "  pe = so.projectExplorer();\n"
            "  p = pe.openProject(" + QFile::encodeName(QStringLiteral("'%1'").arg(strProject)) + ");\n"
            "  pe.connectProject(p);\n  pe.startProject(p);\n}\n"
            "function processMessage(t, s, payload, m) {\n"
            "  if (payload === 'BUSY') so.timerStartSingle(so.timerCreate('command', ''), 1000);\n"
            "}\n"
            "function command() { so.fileOpen(so.projectDir() + '/command', 'w'); " + command + " }\n");

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY),
                      {QStringLiteral("-d"), QStringLiteral("-l"), QStringLiteral("stdout"), QStringLiteral("-s"), strControl});
        QVERIFY(program.waitForStarted(30000));
        const QString strCommand = dir.filePath(QStringLiteral("command"));
        // Until the command comes the program starts, connects and feeds the simulation: its log output and the
        // log file grow meanwhile, slowly on busy cores. A program that hangs stops them.
        const std::function<qint64()> working = programProgress(program, dir.filePath(QStringLiteral("sim.log")));
        QVERIFY2(waitWhileProgressing<qint64>([&]() { return QFile::exists(strCommand); }, working, rowBound(30000),
                                              rowBound(150000)),
                 "the panel's command did not come: the program stood still");
        if (command.isEmpty()) {
            const qint64 iMs = terminateWithin(program, kSigtermBoundMs);
            QVERIFY2(iMs >= 0, "the program outlived SIGTERM");
        } else {
            // The simulation's function runs after the line in hand: about 50 lines after the command came at the
            // earliest, never after the thousand that wait (20 s of work). How many it took tells the fault, not
            // how long the busy machine took to get there.
            QVERIFY2(waitWhileProgressing<qint64>([&]() { return numberInFileName(dir.path(), strMark) >= 0; },
                                                  working, rowBound(30000), rowBound(150000)),
                     "the simulation's function did not run: the program stood still");
            QVERIFY(terminateWithin(program, 30000) >= 0);
        }
        const QByteArray baOutput = program.readAll();
        const int iTaken = numberInFileName(dir.path(), strMark);
        const int iDelivered = textsOf(logLines(dir.filePath(QStringLiteral("sim.log"))), QStringLiteral("Counter"),
                                       QString()).size();
        qInfo().noquote() << QStringLiteral("%1 lines taken before the command ran, %2 delivered")
                                 .arg(iTaken)
                                 .arg(iDelivered);
        // At a quit the device hands what it has read and what waits in its pipe to every receiver while the
        // simulation works on: a busy machine lets it take more lines meanwhile, but a command that waited for the
        // backlog would come after nearly all of them.
        QVERIFY2(iTaken > 0 && (iTaken < 500 || iTaken * 10 < iDelivered),
                 qPrintable(QStringLiteral("%1 of %2").arg(iTaken).arg(iDelivered)));
        if (!command.isEmpty())
            return;
        // Every line the device delivered (the log viewer got each one too) was taken or counted as dropped.
        QVERIFY2(iTaken + droppedIn(baOutput) == iDelivered,
                 qPrintable(QStringLiteral("%1 taken + %2 dropped != %3 delivered")
                                .arg(iTaken).arg(droppedIn(baOutput)).arg(iDelivered)));
    }
};

QTEST_GUILESS_MAIN(TestSimulationCommands)
#include "tst_simulationcommands.moc"
#include "moc_programboundtest.cpp"
