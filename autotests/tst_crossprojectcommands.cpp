// Commands a script gives another project while that project's simulation or panel sleeps, in the real program
// in daemon mode. A program of their own: each row starts the program under the sanitizers and sleeps two seconds.

#include "programboundtest.h"

class TestCrossProjectCommands : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    // Another project's command waits for that project's hosts: a simulation's connect() or disconnect() the
    // GUI thread waits for, a panel's start() or stop() that runs in it; opening a project with a start waits for
    // its connect(). The function here sleeps past the watchdog's interval; that time is not the calling script's,
    // which must go on after the command (exit code 3 when it waited at least iMinWaitMs) instead of ending with
    // "Runtime timeout".
    void commandOnAnotherProjectIsNotTheCallersTime_data()
    {
        QTest::addColumn<bool>("bPanelSleeps"); // else the simulation
        QTest::addColumn<QByteArray>("baSleeping"); // the function that sleeps
        QTest::addColumn<QByteArray>("baBefore");
        QTest::addColumn<QByteArray>("baCommand");
        QTest::addColumn<int>("iMinWaitMs");
        const QByteArray baConnect = "pe.connectProject(p);";
        QTest::newRow("connect") << false << QByteArray("connect") << QByteArray() << baConnect << 1500;
        QTest::newRow("disconnect") << false << QByteArray("disconnect") << baConnect
                                    << QByteArray("pe.disconnectProject(p);") << 1500;
        QTest::newRow("close") << false << QByteArray("disconnect") << baConnect << QByteArray("pe.closeProject(p);")
                               << 1500;
        // A simulation's stop() runs in its worker: the command does not wait for it.
        QTest::newRow("stop, simulation") << false << QByteArray("stop") << baConnect + "pe.startProject(p);"
                                          << QByteArray("pe.stopProject(p);") << 0;
        QTest::newRow("stop, panel") << true << QByteArray("stop") << baConnect + "pe.startProject(p);"
                                     << QByteArray("pe.stopProject(p);") << 1500;
        QTest::newRow("start, panel") << true << QByteArray("start") << baConnect << QByteArray("pe.startProject(p);")
                                      << 1500;
        // The explorer's own close acts on the project selected last, the one just opened.
        QTest::newRow("close selected") << false << QByteArray("disconnect") << baConnect
                                        << QByteArray("pe.slotCloseProject();") << 1500;
        // Opening with a start connects the project at once: its connect() makes the opening slow.
        const QByteArray baOpen = "p = pe.openProject('--start:' + path);";
        QTest::newRow("open, simulation") << false << QByteArray("connect") << QByteArray() << baOpen << 1500;
        QTest::newRow("open, panel") << true << QByteArray("connect") << QByteArray() << baOpen << 1500;
    }

    void commandOnAnotherProjectIsNotTheCallersTime()
    {
        QFETCH(bool, bPanelSleeps);
        QFETCH(QByteArray, baSleeping);
        QFETCH(QByteArray, baBefore);
        QFETCH(QByteArray, baCommand);
        QFETCH(int, iMinWaitMs);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = dir.filePath(QStringLiteral("other.vop"));
        writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("other")}});
        writeGroup(strProject, QStringLiteral("ConfigItem1"),
                   {{QStringLiteral("ItemType"), QStringLiteral("SimObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("SimObject1")},
                    {QStringLiteral("Title"), QStringLiteral("Sim")},
                    {QStringLiteral("Active"), true}});
        writeGroup(strProject, QStringLiteral("SimObject1"),
                   {{QStringLiteral("SimObjectType"), QStringLiteral("Script")},
                    {QStringLiteral("FileName"), QStringLiteral("sim.js")},
                    {QStringLiteral("Title"), QStringLiteral("Sim")},
                    {QStringLiteral("Active"), true}});
        writePanel(strProject, 2, QStringLiteral("OtherPanel"), QStringLiteral("panel.js"));
        const QByteArray baSleeper = "function " + baSleeping + "() { so.sleep(2000); }\n";
        writeAll(dir.filePath(QStringLiteral("sim.js")), bPanelSleeps ? QByteArray() : baSleeper);
        writeAll(dir.filePath(QStringLiteral("panel.js")), bPanelSleeps ? baSleeper : QByteArray());
        const QString strControl = writePanelProject(dir.path(), QStringLiteral("ctl"),
                 "var pe, p, done = false, path = " + QFile::encodeName(QStringLiteral("'%1'").arg(strProject)) + ";\n"
                 "function connect() {\n"
                 "  pe = so.projectExplorer();\n"
                 + QByteArray(baCommand.contains("openProject") ? "" : "  p = pe.openProject(path);\n") +
                 "  so.timerStartSingle(so.timerCreate('command', ''), 0);\n"
                 "}\n"
                 "function command() {\n"
                 "  so.timerStartSingle(so.timerCreate('ended', ''), 8000);\n"
                 "  " + baBefore + "\n"
                 "  var t = Date.now();\n"
                 "  " + baCommand + "\n"
                 "  done = true;\n"
                 "  so.closeLogger(Date.now() - t >= " + QByteArray::number(iMinWaitMs) + " ? 3 : 4);\n"
                 "}\n"
                 // Exit code 5: the watchdog ended command() half-way.
                 "function ended() { if (!done) so.closeLogger(5); }\n");
        QProcess program;
        program.start(QStringLiteral(VORANTIS_BINARY), {QStringLiteral("-d"), QStringLiteral("-s"), strControl});
        QVERIFY(program.waitForStarted(30000));
        QVERIFY(program.waitForFinished(rowBound(30000)));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 3);
    }
};

QTEST_GUILESS_MAIN(TestCrossProjectCommands)
#include "tst_crossprojectcommands.moc"
#include "moc_programboundtest.cpp"
