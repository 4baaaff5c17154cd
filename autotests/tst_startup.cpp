#include "app/commandline.h"
#include "app/messagehandler.h"
#include "app/pidfileguard.h"
#include "boundedwait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Runs copies of the real program in a temporary program directory: log, pid file and working directory
// all live there.
class TestStartup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strProgram;

    QString programFile(const QString& strName) const { return m_dir.filePath(strName); }

    // Starts the program and waits until it has logged its start (needs "-l stdout" on the command line).
    bool startAndWaitForStart(QProcess& process, const QStringList& lArguments, QByteArray* pbaOutput)
    {
        process.setWorkingDirectory(QDir::tempPath());
        process.start(m_strProgram, lArguments);
        if (!process.waitForStarted(30000))
            return false;
        while (!pbaOutput->contains("main: Vorantis started")) {
            if (!process.waitForReadyRead(30000))
                return false;
            *pbaOutput += process.readAllStandardOutput();
        }
        return true;
    }

    // Starts the program in a window (on the offscreen platform) with its debug lines on standard output.
    bool startWindowed(QProcess& process, const QStringList& lArguments, QByteArray* pbaOutput)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        return startAndWaitForStart(process, QStringList{QStringLiteral("-l"), QStringLiteral("stdout")} + lArguments,
                                    pbaOutput);
    }

    // Ends the program the way a terminal or service manager does and collects the rest of its output.
    static int terminate(QProcess& process, QByteArray* pbaOutput, int iSignal = SIGTERM)
    {
        ::kill(pid_t(process.processId()), iSignal);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        *pbaOutput += process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    void writeProgramFile(const QString& strName, const QByteArray& baContent) const
    {
        QFile file(programFile(strName));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(baContent);
    }

    // A project whose test object runs the script strName.js.
    static QByteArray testProjectBytes(const QString& strName)
    {
        return "[ConfigItem1]\nActive=true\nItemName=TestObject1\nItemType=TestObject\nTitle=Bench\n\n"
               "[Project]\nProjectName=" + strName.toUtf8() + "\n\n"
               "[TestObject1]\nActive=true\nScriptFileName=" + strName.toUtf8() + ".js\nTitle=Bench\n";
    }

    // A project whose test object runs strScript; the project file is returned.
    QString writeTestProject(const QString& strName, const QByteArray& baScript) const
    {
        writeProgramFile(strName + QStringLiteral(".js"), baScript);
        writeProgramFile(strName + QStringLiteral(".vop"), testProjectBytes(strName));
        return programFile(strName + QStringLiteral(".vop"));
    }

    // A project whose simulation (when baSimulation is not empty) sends to a panel running baPanel; the panel's
    // form shows a picture beside it, so the panel keeps private copies while it lives.
    QString writePanelProject(const QString& strName, const QByteArray& baSimulation, const QByteArray& baPanel) const
    {
        writeProgramFile(strName + QStringLiteral("-panel.js"), baPanel);
        writeProgramFile(strName + QStringLiteral("-sim.js"), baSimulation);
        writeProgramFile(QStringLiteral("dot.png"), QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="));
        writeProgramFile(strName + QStringLiteral(".ui"),
                         "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"F\"><widget class=\"QLabel\" name=\"l\">"
                         "<property name=\"pixmap\"><pixmap>dot.png</pixmap></property></widget></widget></ui>\n");
        QByteArray baProject = "[Project]\nProjectName=" + strName.toUtf8() + "\n\n"
                               "[ConfigItem1]\nActive=true\nItemName=UserInterface1\nItemType=UserInterfaceObject\n"
                               "Title=Panel\n\n"
                               "[UserInterface1]\nActive=true\nScriptFileName=" + strName.toUtf8() + "-panel.js\n"
                               "UserInterfaceFileName=" + strName.toUtf8() + ".ui\nTitle=Panel\n";
        if (!baSimulation.isEmpty())
            baProject += "\n[ConfigItem2]\nActive=true\nItemName=SimObject1\nItemType=SimObject\nTitle=Sender\n"
                         "TargetItem=ConfigItem1\n\n"
                         "[SimObject1]\nActive=true\nSimObjectType=Script\nFileName=" + strName.toUtf8() + "-sim.js\n"
                         "Title=Sender\n";
        writeProgramFile(strName + QStringLiteral(".vop"), baProject);
        return programFile(strName + QStringLiteral(".vop"));
    }

    // Reads the program's output until it holds baText.
    static bool waitForOutput(QProcess& process, QByteArray* pbaOutput, const QByteArray& baText)
    {
        while (!pbaOutput->contains(baText)) {
            if (!process.waitForReadyRead(30000))
                return false;
            *pbaOutput += process.readAllStandardOutput();
        }
        return true;
    }

    // The file's content; a null array when there is no such file.
    static QByteArray fileContent(const QString& strPath)
    {
        QFile file(strPath);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray baContent = file.readAll();
        return baContent.isNull() ? QByteArray("") : baContent;
    }

    static bool fileContains(const QString& strPath, const QByteArray& baText)
    {
        QFile file(strPath);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(baText);
    }

    static QStringList startListOf(const QByteArray& baOutput)
    {
        static const QRegularExpression re(QStringLiteral("main: start list entry: (.*)$"),
                                           QRegularExpression::MultilineOption);
        QStringList lEntries;
        auto it = re.globalMatch(QString::fromLatin1(baOutput));
        while (it.hasNext())
            lEntries.append(it.next().captured(1));
        return lEntries;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_strProgram = programFile(QStringLiteral("vorantis"));
        QVERIFY(QFile::copy(QStringLiteral(VORANTIS_BINARY), m_strProgram));
        QFile::setPermissions(m_strProgram, QFile::permissions(m_strProgram) | QFile::ExeOwner);
    }

    void cleanup()
    {
        QFile::remove(programFile(QStringLiteral("Vorantis.pid")));
        QFile::remove(programFile(QStringLiteral("Vorantis.log")));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("startList");
        QTest::addColumn<QString>("logFile");
        QTest::addColumn<bool>("logRequested");
        QTest::addColumn<bool>("daemon");

        const QString def = QStringLiteral("Vorantis.log");
        QTest::newRow("projects and stdout") << QStringList{"-p", "a.vop", "B.VOP", "-l", "stdout"}
                                             << QStringList{"a.vop", "B.VOP"} << "" << true << false;
        QTest::newRow("-o replaces projects") << QStringList{"-p", "x.vop", "-o"}
                                              << QStringList{"--OpenLastProjects"} << def << false << false;
        QTest::newRow("long options") << QStringList{"--project", "a", "--OpenLastProjects", "--daemon"}
                                      << QStringList{"--OpenLastProjects"} << def << false << true;
        QTest::newRow("start honoured once") << QStringList{"-s", "a.vop", "-s", "b.vop"}
                                             << QStringList{"--start:a.vop", "b.vop"} << def << false << false;
        QTest::newRow("second start without .vop") << QStringList{"--start", "a.vop", "--start", "b.txt"}
                                                   << QStringList{"--start:a.vop"} << def << false << false;
        QTest::newRow("suffix rules") << QStringList{"notes.vop.bak", "Project.VoP"}
                                      << QStringList{"Project.VoP"} << def << false << false;
        QTest::newRow("-l last is ignored") << QStringList{"a.vop", "-l"} << QStringList{"a.vop"} << def << false << false;
        QTest::newRow("-l file, last wins") << QStringList{"-l", "one.log", "-l", "two.log"}
                                            << QStringList() << "two.log" << true << false;
        QTest::newRow("value taken whatever it is") << QStringList{"-p", "-d"} << QStringList{"-d"} << def << false << false;
        QTest::newRow("options are case-sensitive") << QStringList{"-P", "x.vop", "-D"}
                                                    << QStringList{"x.vop"} << def << false << false;
        QTest::newRow("-p keeps any name") << QStringList{"-p", "plain"} << QStringList{"plain"} << def << false << false;
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, startList);
        QFETCH(QString, logFile);
        QFETCH(bool, logRequested);
        QFETCH(bool, daemon);
        const CommandLine cmd = parseCommandLine(arguments);
        QCOMPARE(cmd.lStartList, startList);
        QCOMPARE(cmd.strLogFileName, logFile);
        QCOMPARE(cmd.bLogRequested, logRequested);
        QCOMPARE(cmd.bDaemon, daemon);
    }

    void logLineFormat()
    {
        const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
        QCOMPARE(formatLogLine(t, QStringLiteral("Class::method: caf\u00e9 \u20ac")),
                 QByteArray("2026.03.04 05:06:07.089 Class::method: caf\xe9 ?\n"));
    }

    void realProgramLogsStartListAndEnds()
    {
        QProcess process;
        QByteArray baOutput;
        QVERIFY(startAndWaitForStart(process, {"-d", "-p", "a.vop", "B.VOP", "-l", "stdout", "notes.txt"}, &baOutput));
        QVERIFY(QFile::exists(programFile(QStringLiteral("Vorantis.pid"))));
        QCOMPARE(terminate(process, &baOutput), 0);

        QCOMPARE(startListOf(baOutput), QStringList({"a.vop", "B.VOP"}));
        static const QRegularExpression reLine(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\S"));
        const QList<QByteArray> lLines = baOutput.trimmed().split('\n');
        for (const QByteArray& baLine : lLines)
            QVERIFY2(QString::fromLatin1(baLine).contains(reLine), baLine.constData());
        QVERIFY(baOutput.contains(" main: Vorantis closed\n"));
        QVERIFY2(!QFile::exists(programFile(QStringLiteral("Vorantis.pid"))), "the pid file must be removed at the end");
        // "-l stdout" writes nothing to the default log file and does not create it.
        QVERIFY(!QFile::exists(programFile(QStringLiteral("Vorantis.log"))));
    }

    void logFileRelativeToProgramDirectory()
    {
        QFile existing(programFile(QStringLiteral("run.log")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("earlier line\n");
        existing.close();

        writeProgramFile(QStringLiteral("x.vop"), "[Project]\nProjectName=x\n");
        QProcess process;
        process.setWorkingDirectory(QDir::tempPath());
        process.start(m_strProgram, {"-d", "-l", "run.log", "-s", "x.vop"});
        QVERIFY(process.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(fileContains(existing.fileName(), "main: Vorantis started"), 30000);
        QByteArray baOutput;
        QCOMPARE(terminate(process, &baOutput), 0);
        QVERIFY(!baOutput.contains("main: "));

        QVERIFY(existing.open(QIODevice::ReadOnly));
        const QByteArray baLog = existing.readAll();
        QVERIFY(baLog.startsWith("earlier line\n"));
        QCOMPARE(startListOf(baLog), QStringList({"--start:x.vop"}));
        QVERIFY(baLog.contains("main: Vorantis closed"));
    }

    void withoutLogOptionTheDefaultLogStaysEmpty()
    {
        QProcess process;
        process.start(m_strProgram, {"-d"});
        QVERIFY(process.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(programFile(QStringLiteral("Vorantis.pid"))), 30000);
        QByteArray baOutput;
        QCOMPARE(terminate(process, &baOutput), 0);
        QVERIFY(QFile::exists(programFile(QStringLiteral("Vorantis.log"))));
        QCOMPARE(QFileInfo(programFile(QStringLiteral("Vorantis.log"))).size(), 0);
        QVERIFY(!baOutput.contains("main: "));
    }

    void signalRunsTheCloseSequence()
    {
        const QByteArray baProject = "[Project]\nName=demo\n";
        QFile project(programFile(QStringLiteral("demo.vop")));
        QVERIFY(project.open(QIODevice::WriteOnly));
        project.write(baProject);
        project.close();

        QProcess process;
        QByteArray baOutput;
        QVERIFY(startAndWaitForStart(process, {"-d", "-l", "stdout", project.fileName()}, &baOutput));
        QCOMPARE(terminate(process, &baOutput), 0);
        QVERIFY2(baOutput.contains("MainWindow::closeEvent"), baOutput.constData());
        QVERIFY(baOutput.contains("main: Vorantis closed"));
        // A daemon changes nothing in the project and leaves no backup behind.
        QVERIFY(project.open(QIODevice::ReadOnly));
        QCOMPARE(project.readAll(), baProject);
        QVERIFY(!QFile::exists(project.fileName() + QLatin1Char('~')));
        QVERIFY(!QFile::exists(programFile(QStringLiteral("Vorantis.pid"))));
    }

    // A signal that comes once the close has ended cleanly (the end is logged) does not turn the exit status 0 into
    // a killed program's: the signals stay caught until the process is gone. The test keeps signalling from the
    // logged end until the program has ended, so that signals land in every step that is left (the main window,
    // the application and the exit, a few hundred milliseconds under the sanitizers).
    void signalsAfterTheLoggedEndKeepStatusZero_data()
    {
        QTest::addColumn<int>("iSecondSignal");
        QTest::newRow("SIGTERM, then SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM, then SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGTERM, then SIGHUP") << int(SIGHUP);
    }

    void signalsAfterTheLoggedEndKeepStatusZero()
    {
        QFETCH(int, iSecondSignal);
        QProcess process;
        QByteArray baOutput;
        QVERIFY(startAndWaitForStart(process, {"-d", "-l", "stdout"}, &baOutput));
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY2(waitForOutput(process, &baOutput, "main: Vorantis closed"), baOutput.constData());
        int iSignals = 0;
        QDeadlineTimer deadline(30000);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            // Never 0: that would signal the test's own process group.
            const qint64 iPid = process.processId();
            if (iPid <= 0)
                break;
            ::kill(pid_t(iPid), iSecondSignal);
            ++iSignals;
            process.waitForFinished(2);
        }
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            QFAIL("the program did not end");
        }
        qInfo().noquote() << QStringLiteral("%1 signals after the logged end").arg(iSignals);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

    // A daemon makes no backup and so restores none: whatever lies beside the project file (a backup left by a
    // crashed windowed run, stale or equal), the project file ends the run byte for byte as it began, and the
    // other run's backup stays.
    void daemonLeavesProjectAndForeignBackupAlone_data()
    {
        QTest::addColumn<QByteArray>("project");
        QTest::addColumn<QByteArray>("backup"); // null: none
        const QByteArray baHandWritten = "; bench setup\n[Project]\nProjectName = current-version\n\n"
                                         "[ComDevice1]\nDeviceName = can1\n";
        QTest::newRow("no backup") << baHandWritten << QByteArray();
        QTest::newRow("stale backup") << baHandWritten << QByteArray("[Project]\nProjectName=old-version\n");
        QTest::newRow("equal backup") << baHandWritten << baHandWritten;
        QTest::newRow("written by the program, stale backup")
            << QByteArray("[Project]\nProjectName=current-version\nProjectTreeExpanded=true\n")
            << QByteArray("[Project]\nProjectName=old-version\n");
    }

    void daemonLeavesProjectAndForeignBackupAlone()
    {
        QFETCH(QByteArray, project);
        QFETCH(QByteArray, backup);
        const QString strProject = programFile(QStringLiteral("p.vop"));
        const QString strBackup = strProject + QLatin1Char('~');
        QFile::remove(strBackup);
        {
            QFile file(strProject);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(project);
        }
        if (!backup.isNull()) {
            QFile file(strBackup);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(backup);
        }
        QProcess process;
        QByteArray baOutput;
        QVERIFY(startAndWaitForStart(process, {"-d", "-l", "stdout", strProject}, &baOutput));
        QCOMPARE(terminate(process, &baOutput), 0);
        QVERIFY2(baOutput.contains("main: Vorantis closed"), baOutput.constData());
        QFile file(strProject);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), project);
        QCOMPARE(QFile::exists(strBackup), !backup.isNull());
        if (!backup.isNull()) {
            QFile other(strBackup);
            QVERIFY(other.open(QIODevice::ReadOnly));
            QCOMPARE(other.readAll(), backup);
        }
        QFile::remove(strBackup);
    }

    // A script that sleeps (while the program starts, or later from a timer) holds neither the first signal up
    // nor its project's close: the program closes and ends.
    void signalEndsAProgramWhoseScriptSleeps_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("simulation"); // not empty: a simulation sends to a panel running script
        QTest::newRow("during start-up") << QByteArray("function start() { so.fileOpen(so.projectDir() + '/sleeping', 'w');"
                                                       " so.sleep(120000); }\n") << QByteArray();
        QTest::newRow("in the event loop")
            << QByteArray("function start() { so.timerStartSingle(so.timerCreate('later', ''), 0); }\n"
                          "function later() { so.fileOpen(so.projectDir() + '/sleeping', 'w'); so.sleep(120000); }\n") << QByteArray();
        // Each expiry works 100 ms and sleeps: the host, once stopped, takes no expiry that would hold the
        // close up again.
        QTest::newRow("busy cyclic timer") << QByteArray(
            "function start() { so.timerStartCyclic(so.timerCreate('work', ''), 2); }\n"
            "function work() { so.fileOpen(so.projectDir() + '/sleeping', 'w');\n"
            "  var end = Date.now() + 100; while (Date.now() < end) {} so.sleep(10); }\n") << QByteArray();
        QTest::newRow("endless promise reaction")
            << QByteArray("function start() { so.fileOpen(so.projectDir() + '/sleeping', 'w');\n"
                          "  Promise.resolve(1).then(function () { while (true) {} }); }\n") << QByteArray();
        QTest::newRow("timers making timers")
            << QByteArray("var n = 0;\n"
                          "function start() { so.fileOpen(so.projectDir() + '/sleeping', 'w'); grow(); }\n"
                          "function grow() { for (var i = 0; i < 2; ++i)\n"
                          "  so.timerStartSingle(so.timerCreate('grow', String(n++)), 0); }\n") << QByteArray();
        // The flood comes from another thread, as posted events: only the host's door keeps a stopped panel from
        // taking it and beginning a new call that would hold the close up again.
        QTest::newRow("simulation flooding a busy panel")
            << QByteArray("function processMessage(t, s, p, m) { so.fileOpen(so.projectDir() + '/sleeping', 'w');\n"
                          "  var end = Date.now() + 100; while (Date.now() < end) {} so.sleep(10); }\n")
            << QByteArray("function connect() { so.timerStartCyclic(so.timerCreate('send', ''), 2); }\n"
                          "function send() { so.sendMessage('x'); }\n");
        // One single-shot timer per payload, fired and kept: tearing them down must be linear in their number. They
        // are made 200 a call, so that no call comes near the watchdog's second on a loaded machine.
        QTest::newRow("many fired timers kept")
            << QByteArray("var made = 0, fired = 0, N = 200000;\n"
                          "function start() { so.timerStartSingle(so.timerCreate('make', ''), 0); }\n"
                          "function make() { for (var i = 0; i < 200 && made < N; ++i, ++made)\n"
                          "    so.timerStartSingle(so.timerCreate('sendLater', 'msg' + made), 0);\n"
                          "  if (made < N) so.timerStartSingle(0, 0); }\n"
                          "function sendLater(p) {\n"
                          "  if (++fired % 20000 === 0) so.fileOpen(so.projectDir() + '/fired' + fired, 'w');\n"
                          "  if (fired === N) so.fileOpen(so.projectDir() + '/sleeping', 'w'); }\n")
            << QByteArray();
    }

    void signalEndsAProgramWhoseScriptSleeps()
    {
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, simulation);
        QFile::remove(programFile(QStringLiteral("sleeping")));
        for (const QString& strFired : QDir(programFile(QString())).entryList({QStringLiteral("fired*")}, QDir::Files))
            QFile::remove(programFile(strFired));
        const QString strProject = simulation.isEmpty() ? writeTestProject(QStringLiteral("sleeper"), script)
                                                        : writePanelProject(QStringLiteral("sleeper"), simulation, script);
        QProcess process;
        QByteArray baOutput;
        QVERIFY(startAndWaitForStart(process, {"-d", "-l", "stdout", "-s", strProject}, &baOutput));
        // A script that makes and fires many timers marks its progress: on busy cores the wait goes on while it
        // fires them, and fails once nothing has moved for a minute.
        const std::function<qsizetype()> fnFired = [this]() {
            return QDir(programFile(QString())).entryList({QStringLiteral("fired*")}, QDir::Files).size();
        };
        const QString strSleeping = programFile(QStringLiteral("sleeping"));
        QVERIFY(waitWhileProgressing<qsizetype>([&]() { return QFile::exists(strSleeping); }, fnFired, 60000, 240000));
        QCOMPARE(terminate(process, &baOutput), 0);
        QVERIFY2(baOutput.contains("main: Vorantis closed"), baOutput.constData());
        QVERIFY(baOutput.contains("Project::~Project: project closed"));
    }

    // The private copies of the files a panel's form names go with the program, however it ends.
    void formCopiesGoHoweverTheProgramEnds_data()
    {
        QTest::addColumn<QByteArray>("end"); // what the panel's start() does; empty: the test sends SIGTERM
        QTest::addColumn<int>("iExitCode");
        QTest::newRow("script's closeLogger(0)") << QByteArray("so.closeLogger(0);") << 0;
        QTest::newRow("script's closeLogger(3)") << QByteArray("so.closeLogger(3);") << 3;
        QTest::newRow("SIGTERM") << QByteArray() << 0;
    }

    void formCopiesGoHoweverTheProgramEnds()
    {
        QFETCH(QByteArray, end);
        QFETCH(int, iExitCode);
        QTemporaryDir dirTemp;
        QTemporaryDir dirRuntime; // Qt makes its runtime directory in the temporary one unless told otherwise
        QVERIFY(dirTemp.isValid() && dirRuntime.isValid());
        QFile::remove(programFile(QStringLiteral("shown")));
        const QString strProject = writePanelProject(
            QStringLiteral("copies"), QByteArray(),
            "function connect() { so.fileOpen(so.projectDir() + '/shown', 'w'); }\n"
            "function start() { so.timerStartSingle(so.timerCreate('end', ''), 100); }\nfunction end() { " + end + " }\n");
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), dirTemp.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dirRuntime.path());
        process.setProcessEnvironment(environment);
        QByteArray baOutput;
        QVERIFY(startAndWaitForStart(process, {"-d", "-l", "stdout", "-s", strProject}, &baOutput));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(programFile(QStringLiteral("shown"))), 30000);
        int iCode = -1;
        if (end.isEmpty()) {
            iCode = terminate(process, &baOutput);
        } else {
            QVERIFY(process.waitForFinished(60000));
            baOutput += process.readAllStandardOutput();
            iCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        }
        QCOMPARE(iCode, iExitCode);
        QVERIFY2(baOutput.contains("main: Vorantis closed"), baOutput.right(2000).constData());
        QCOMPARE(QDir(dirTemp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // A second signal ends the program while the save question waits: nothing saved, the backup stays.
    void secondSignalQuitsWithoutAsking()
    {
        QFile::remove(programFile(QStringLiteral("edited.vop~")));
        // The script changes the project file behind the program's back: unsaved work.
        const QString strProject = writeTestProject(
            QStringLiteral("edited"),
            "function start() { var h = so.fileOpen(so.projectDir() + '/edited.vop', 'rw');"
            " so.fileWrite(h, '\\n[Extra]\\nKey=1\\n'); so.fileClose(h); so.fileOpen(so.projectDir() + '/edited-ready', 'w'); }\n");
        QFile::remove(programFile(QStringLiteral("edited-ready")));
        QProcess process;
        QByteArray baOutput;
        QVERIFY(startWindowed(process, {"-s", strProject}, &baOutput));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(programFile(QStringLiteral("edited-ready"))), 30000);
        QFile file(strProject);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("[Extra]"));
        file.close();
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(waitForOutput(process, &baOutput, "ProjectExplorer::saveProjects"));
        QCOMPARE(terminate(process, &baOutput), 0);
        QVERIFY2(baOutput.contains("QuitOnSignal::slotSignalArrived: signal 15, quitting"), baOutput.constData());
        QVERIFY(baOutput.contains("main: Vorantis closed"));
        // The unsaved work stays in the file; the backup, the saved state, stays beside it for the next start.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("[Extra]"));
        QFile backup(strProject + QLatin1Char('~'));
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QVERIFY(!backup.readAll().contains("[Extra]"));
    }

    // A signal that comes while a box waits for an answer (a warning or question at start-up, a save question)
    // ends the program as a second signal does, without asking anything more: a project whose file holds unsaved
    // work keeps its backup, the last saved state, for the next start; an untouched one keeps its file byte for
    // byte and leaves no backup.
    void signalWhileABoxWaitsEndsTheProgram_data()
    {
        using Files = QMap<QString, QByteArray>; // name in the program directory -> content; null: no such file
        QTest::addColumn<Files>("before");
        QTest::addColumn<QStringList>("arguments"); // names of the program directory or options
        QTest::addColumn<QByteArrayList>("waits");  // for each: the line after which the test sends a signal
        QTest::addColumn<int>("iSignal");
        QTest::addColumn<Files>("after");
        QTest::addColumn<QStringList>("unsaved"); // project files that end holding the unsaved work "[Extra]"

        const QByteArray baUntouched = "; bench of room 2\n[Project]\nProjectName = plain\n";
        const QByteArray baDevice = "[Project]\nProjectName=dev\n\n"
                                    "[ComDevice1]\nActive=true\nDeviceType=RS232\nDeviceName=/nonexistent/ttyVorantis\n"
                                    "Title=Adapter\n";
        const QByteArray baTwoDevices =
            baDevice + "\n[ComDevice2]\nActive=true\nDeviceType=RS232\nDeviceName=/nonexistent/ttyOther\nTitle=Other\n";
        const QByteArray baWarning = "MsgBox: waiting for an answer: Error on opening device";
        // A script that puts unsaved work into the project file strName.vop behind the program's back.
        const auto edit = [](const QString& strName, QByteArray baWork) {
            return "var h = so.fileOpen(so.projectDir() + '/" + strName.toUtf8() + ".vop', 'w'); so.fileWrite(h, '"
                   + baWork.replace("\n", "\\n") + "'); so.fileClose(h);";
        };
        const QByteArray baWork = "\n[Extra]\nKey=1\n";
        const QByteArray baOther = "[Project]\nProjectName=other\n";
        const QByteArray baEdited = testProjectBytes(QStringLiteral("edited"));
        const QByteArray baRunner = testProjectBytes(QStringLiteral("runner"));

        QTest::newRow("warning at start-up, several projects")
            << Files{{"dev.vop", baDevice}, {"plain.vop", baUntouched}} << QStringList{"-s", "dev.vop", "plain.vop"}
            << QByteArrayList{baWarning} << int(SIGTERM)
            << Files{{"dev.vop", baDevice}, {"dev.vop~", {}}, {"plain.vop", baUntouched}, {"plain.vop~", {}}}
            << QStringList();
        QTest::newRow("warning at start-up, SIGINT")
            << Files{{"dev.vop", baDevice}} << QStringList{"-s", "dev.vop"} << QByteArrayList{baWarning} << int(SIGINT)
            << Files{{"dev.vop", baDevice}, {"dev.vop~", {}}} << QStringList();
        QTest::newRow("first of two warnings at start-up")
            << Files{{"dev.vop", baTwoDevices}} << QStringList{"-s", "dev.vop"} << QByteArrayList{baWarning}
            << int(SIGTERM) << Files{{"dev.vop", baTwoDevices}, {"dev.vop~", {}}} << QStringList();
        QTest::newRow("restore question at start-up")
            << Files{{"plain.vop", baUntouched}, {"plain.vop~", "[Project]\nProjectName=saved\n"}}
            << QStringList{"plain.vop"} << QByteArrayList{"Project::Project: asking whether to restore"} << int(SIGTERM)
            << Files{{"plain.vop", baUntouched}, {"plain.vop~", "[Project]\nProjectName=saved\n"}} << QStringList();
        QTest::newRow("save question of a closing project, beside an untouched one")
            << Files{{"plain.vop", baUntouched}, {"edited.vop", baEdited},
                     {"edited.js", "function start() { " + edit(QStringLiteral("edited"), baEdited + baWork)
                                       + " so.projectExplorer().slotCloseProject(); }\n"}}
            << QStringList{"plain.vop", "-s", "edited.vop"}
            << QByteArrayList{"ProjectExplorer::askSaveQuestion: Project edited has changed!"} << int(SIGTERM)
            << Files{{"plain.vop", baUntouched}, {"plain.vop~", {}}, {"edited.vop~", baEdited}}
            << QStringList{"edited.vop"};
        // Another project's script closes this one: the question waits inside that script's call.
        QTest::newRow("save question inside a script call")
            << Files{{"other.vop", baOther}, {"runner.vop", baRunner},
                     {"runner.js", "function start() { so.timerStartSingle(so.timerCreate('later', ''), 0); }\n"
                                   "function later() { " + edit(QStringLiteral("other"), baOther + baWork)
                                       + " so.projectExplorer().slotCloseProject(); }\n"}}
            << QStringList{"-s", "runner.vop", "other.vop"}
            << QByteArrayList{"ProjectExplorer::askSaveQuestion: Project other has changed!"} << int(SIGTERM)
            << Files{{"other.vop~", baOther}, {"runner.vop", baRunner}, {"runner.vop~", {}}}
            << QStringList{"other.vop"};
        // The first signal runs the close sequence, the second comes while its question waits. The first waits for
        // the script's start() to have made the work: a quit interrupts a start() that still runs.
        QTest::newRow("second signal in the close sequence, beside an untouched project")
            << Files{{"plain.vop", baUntouched}, {"edited.vop", baEdited},
                     {"edited.js", "function start() { " + edit(QStringLiteral("edited"), baEdited + baWork) + " }\n"}}
            << QStringList{"plain.vop", "-s", "edited.vop"}
            << QByteArrayList{"Script::startSimulation: finished", "ProjectExplorer::askSaveQuestion: Project edited has changed!"}
            << int(SIGTERM) << Files{{"plain.vop", baUntouched}, {"plain.vop~", {}}, {"edited.vop~", baEdited}}
            << QStringList{"edited.vop"};
    }

    void signalWhileABoxWaitsEndsTheProgram()
    {
        using Files = QMap<QString, QByteArray>;
        QFETCH(Files, before);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArrayList, waits);
        QFETCH(int, iSignal);
        QFETCH(Files, after);
        QFETCH(QStringList, unsaved);
        for (const QString& strName : after.keys() + unsaved)
            QFile::remove(programFile(strName));
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            writeProgramFile(it.key(), it.value());
        for (QString& strArgument : arguments) {
            if (!strArgument.startsWith(QLatin1Char('-')))
                strArgument = programFile(strArgument);
        }

        QProcess process;
        QByteArray baOutput;
        QVERIFY(startWindowed(process, arguments, &baOutput));
        for (qsizetype i = 0; i + 1 < waits.size(); ++i) {
            QVERIFY2(waitForOutput(process, &baOutput, waits.at(i)), baOutput.constData());
            ::kill(pid_t(process.processId()), iSignal);
        }
        QVERIFY2(waitForOutput(process, &baOutput, waits.constLast()), baOutput.constData());
        const int iExitCode = terminate(process, &baOutput, iSignal);
        baOutput += process.readAllStandardError();
        if (iExitCode != 0) // the whole log: a failure message is cut short
            qWarning().noquote() << baOutput;
        QCOMPARE(iExitCode, 0);
        QVERIFY2(baOutput.contains("main: Vorantis closed"), baOutput.constData());
        QVERIFY2(baOutput.count("ProjectExplorer::askSaveQuestion:") <= 1, baOutput.constData());

        for (auto it = after.cbegin(); it != after.cend(); ++it)
            QCOMPARE(fileContent(programFile(it.key())), it.value());
        for (const QString& strName : std::as_const(unsaved))
            QVERIFY2(fileContent(programFile(strName)).contains("\n[Extra]\n"), qPrintable(strName));
        for (const QString& strName : before.keys() + after.keys())
            QFile::remove(programFile(strName));
    }

    // A project of the command line that does not exist is named, and a daemon ends with an error code.
    void missingProjectEndsADaemon()
    {
        QProcess process;
        process.start(m_strProgram, {"-d", "-s", programFile(QStringLiteral("missing.vop"))});
        QVERIFY(process.waitForStarted(30000));
        const bool bEnded = process.waitForFinished(60000);
        if (!bEnded) {
            process.kill();
            process.waitForFinished();
        }
        QVERIFY(bEnded);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        const QByteArray baOutput = process.readAllStandardOutput();
        QVERIFY2(baOutput.contains("missing.vop does not exist"), baOutput.constData());
    }

    void secondInstanceIsRefused()
    {
        QProcess first;
        QByteArray baFirst;
        QVERIFY(startAndWaitForStart(first, {"-d", "-l", "stdout"}, &baFirst));
        QFile pidFile(programFile(QStringLiteral("Vorantis.pid")));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const QByteArray baPid = pidFile.readAll();
        pidFile.close();
        QCOMPARE(baPid, QByteArray::number(first.processId()));

        QProcess second;
        second.start(m_strProgram, {"-d"});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        const QByteArray baSecond = second.readAllStandardOutput();
        QCOMPARE(baSecond.count("MessageBox::warning: Vorantis Another instance of Vorantis seems to be running.\n"), 1);
        QVERIFY(baSecond.contains("If not, delete this file: \n" + QFile::encodeName(pidFile.fileName())));

        // The refused start leaves the file of the running instance alone.
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        QCOMPARE(pidFile.readAll(), baPid);
        pidFile.close();
        QCOMPARE(terminate(first, &baFirst), 0);
    }

    void stalePidFileIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A live process that is not this program: the test itself.
        QTest::newRow("other program") << QByteArray::number(QCoreApplication::applicationPid());
        QTest::newRow("no such process") << QByteArray("999999999");
        QTest::newRow("line end") << QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        QTest::newRow("not a number") << QByteArray(".*");
        QTest::newRow("empty") << QByteArray();
    }

    void stalePidFileIsReplaced()
    {
        QFETCH(QByteArray, content);
        QFile pidFile(programFile(QStringLiteral("Vorantis.pid")));
        QVERIFY(pidFile.open(QIODevice::WriteOnly));
        pidFile.write(content);
        pidFile.close();

        QProcess process;
        QByteArray baOutput;
        QVERIFY(startAndWaitForStart(process, {"-d", "-l", "stdout"}, &baOutput));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        QCOMPARE(pidFile.readAll(), QByteArray::number(process.processId()));
        pidFile.close();
        QCOMPARE(terminate(process, &baOutput), 0);
        QVERIFY(baOutput.contains("main: strOldPid: "));
    }

    void ownExecutableCheck()
    {
        QVERIFY(!PidFileGuard::isOwnExecutableRunning(QStringLiteral("1")));       // init, another program
        QVERIFY(!PidFileGuard::isOwnExecutableRunning(QStringLiteral("abc")));
        QVERIFY(!PidFileGuard::isOwnExecutableRunning(QStringLiteral("12 ")));
        // Our own pid is never "another" instance, even though the executable matches.
        QVERIFY(!PidFileGuard::isOwnExecutableRunning(QString::number(QCoreApplication::applicationPid())));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
