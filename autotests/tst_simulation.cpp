// Simulated devices in the real program, in daemon mode: a process device talking with a script object, and
// the demo project.

#include "boundedwait.h"
#include "testfiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>

namespace {

// The whole program's bound: every wait of a row ends by what is left of it, so that a run whose rows fail at
// their bounds still reports each failure itself, well inside ctest's 300 s. The rest is for the clean-up of the
// row that failed last and the program's end: a run on two overloaded cores ended 50 s after its last row.
constexpr int kProgramBoundMs = 200000;
// SIGTERM ends the program within 2 s; the bound allows for a machine twice as slow (sanitizers, busy cores).
constexpr int kSigtermBoundMs = 4000;

QDeadlineTimer g_programDeadline;

// A row's wait of iMs, cut to what is left of the program's bound.
int rowBound(int iMs)
{
    return int(qBound(qint64(0), g_programDeadline.remainingTime(), qint64(iMs)));
}

void writeGroup(const QString& strFile, const QString& strGroup, const QVariantMap& keys)
{
    QSettings settings(strFile, QSettings::IniFormat);
    settings.beginGroup(strGroup);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
}

// A log viewer "Log" as scene object strItem, writing each line at once to "sim.log" beside the project.
void writeLogViewer(const QString& strProject, const QString& strItem)
{
    writeGroup(strProject, strItem,
               {{QStringLiteral("ItemType"), QStringLiteral("LogViewerObject")},
                {QStringLiteral("ItemName"), QStringLiteral("LogViewer1")},
                {QStringLiteral("Title"), QStringLiteral("Log")},
                {QStringLiteral("Active"), true}});
    writeGroup(strProject, QStringLiteral("LogViewer1"),
               {{QStringLiteral("FileName"), QStringLiteral("sim.log")},
                {QStringLiteral("WriteSynchronousToFile"), true},
                {QStringLiteral("AbsoluteDateAndTime"), true},
                {QStringLiteral("Title"), QStringLiteral("Log")},
                {QStringLiteral("Active"), true}});
}

// A project of a device (its own keys besides line framing), a script simulation and a log viewer writing
// "sim.log": the device sends to lDeviceTargets, the simulation to the log.
void writeProject(const QString& strProject, const QString& strDevice, const QStringList& lDeviceTargets,
                  QVariantMap deviceKeys, const QString& strSimulation, const QString& strScript)
{
    writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("sim")}});
    writeGroup(strProject, QStringLiteral("ConfigItem1"),
               {{QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                {QStringLiteral("ItemName"), QStringLiteral("ComDevice1")},
                {QStringLiteral("Title"), strDevice},
                {QStringLiteral("Active"), true},
                {QStringLiteral("TargetItem"), lDeviceTargets}});
    deviceKeys.insert({{QStringLiteral("LineMode"), true},
                       {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
                       {QStringLiteral("Title"), strDevice},
                       {QStringLiteral("Active"), true}});
    writeGroup(strProject, QStringLiteral("ComDevice1"), deviceKeys);
    writeGroup(strProject, QStringLiteral("ConfigItem2"),
               {{QStringLiteral("ItemType"), QStringLiteral("SimObject")},
                {QStringLiteral("ItemName"), QStringLiteral("SimObject1")},
                {QStringLiteral("Title"), strSimulation},
                {QStringLiteral("Active"), true},
                {QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem3")}}});
    writeGroup(strProject, QStringLiteral("SimObject1"),
               {{QStringLiteral("SimObjectType"), QStringLiteral("Script")},
                {QStringLiteral("FileName"), strScript},
                {QStringLiteral("Title"), strSimulation},
                {QStringLiteral("Active"), true}});
    writeLogViewer(strProject, QStringLiteral("ConfigItem3"));
}

// A process device that prints the numbers 1 to iLines, one a line, as fast as it may.
QVariantMap countingDevice(int iLines)
{
    return {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
            {QStringLiteral("DeviceName"), QStandardPaths::findExecutable(QStringLiteral("seq"))},
            {QStringLiteral("Parameters"), QStringLiteral("1 %1").arg(iLines)},
            {QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")}};
}

// A panel without a form ("ConfigItemN" / "UserInterfaceN" with N = iNumber) running strScript.
void writePanel(const QString& strProject, int iNumber, const QString& strTitle, const QString& strScript)
{
    const QString strName = QStringLiteral("UserInterface%1").arg(iNumber);
    writeGroup(strProject, QStringLiteral("ConfigItem%1").arg(iNumber),
               {{QStringLiteral("ItemType"), QStringLiteral("UserInterfaceObject")},
                {QStringLiteral("ItemName"), strName},
                {QStringLiteral("Title"), strTitle},
                {QStringLiteral("Active"), true}});
    writeGroup(strProject, strName,
               {{QStringLiteral("UserInterfaceFileName"), QStringLiteral("none.ui")},
                {QStringLiteral("ScriptFileName"), strScript},
                {QStringLiteral("Title"), strTitle}});
}

// Source and text of each line of a log file ("time:  source:  text").
QList<QPair<QString, QString>> logLines(const QString& strFile)
{
    QList<QPair<QString, QString>> lLines;
    static const QRegularExpression reLine(QStringLiteral("^[^ ]+ [^ ]+:  ([^:]+):  (.*)$"));
    for (const QByteArray& baLine : readAll(strFile).split('\n')) {
        const QRegularExpressionMatch match = reLine.match(QString::fromUtf8(baLine));
        if (match.hasMatch())
            lLines.append({match.captured(1), match.captured(2)});
    }
    return lLines;
}

QStringList textsOf(const QList<QPair<QString, QString>>& lLines, const QString& strSource, const QString& strPrefix)
{
    QStringList lTexts;
    for (const auto& line : lLines) {
        if (line.first == strSource && line.second.startsWith(strPrefix))
            lTexts.append(line.second);
    }
    return lTexts;
}

// A project strName of one panel "Panel" without a form whose script is baScript; the project file is returned.
QString writePanelProject(const QString& strDir, const QString& strName, const QByteArray& baScript)
{
    const QString strProject = strDir + QLatin1Char('/') + strName + QStringLiteral(".vop");
    writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), strName}});
    writePanel(strProject, 1, QStringLiteral("Panel"), strName + QStringLiteral(".js"));
    writeAll(strDir + QLatin1Char('/') + strName + QStringLiteral(".js"), baScript);
    return strProject;
}

// Adds simulation iIndex (scene object "ConfigItem<10+iIndex>") running baScript that sends to lTargets.
void addSimulation(const QString& strProject, int iIndex, const QString& strTitle, const QByteArray& baScript,
                   const QStringList& lTargets)
{
    const QString strKey = QStringLiteral("SimObject%1").arg(iIndex);
    writeGroup(strProject, QStringLiteral("ConfigItem%1").arg(10 + iIndex),
               {{QStringLiteral("ItemType"), QStringLiteral("SimObject")},
                {QStringLiteral("ItemName"), strKey},
                {QStringLiteral("Title"), strTitle},
                {QStringLiteral("Active"), true},
                {QStringLiteral("TargetItem"), lTargets}});
    writeGroup(strProject, strKey,
               {{QStringLiteral("SimObjectType"), QStringLiteral("Script")},
                {QStringLiteral("FileName"), strTitle + QStringLiteral(".js")},
                {QStringLiteral("Title"), strTitle},
                {QStringLiteral("Active"), true}});
    writeAll(QFileInfo(strProject).absolutePath() + QLatin1Char('/') + strTitle + QStringLiteral(".js"), baScript);
}

// The number in the name of the file strPrefix<number> in strDir; -1 when there is none.
int numberInFileName(const QString& strDir, const QString& strPrefix)
{
    const QStringList lNames = QDir(strDir).entryList({strPrefix + QLatin1Char('*')}, QDir::Files);
    return lNames.isEmpty() ? -1 : lNames.first().mid(strPrefix.size()).toInt();
}

// The sum of the counts of every "<n> messages dropped" line of a program's output.
int droppedIn(const QByteArray& baOutput)
{
    static const QRegularExpression reDropped(QStringLiteral("(\\d+) messages dropped"));
    int iDropped = 0;
    auto it = reDropped.globalMatch(QString::fromUtf8(baOutput));
    while (it.hasNext())
        iDropped += it.next().captured(1).toInt();
    return iDropped;
}

// Ends the program as a service manager does; the milliseconds it took, -1 when it outlived iBoundMs.
qint64 terminateWithin(QProcess& program, int iBoundMs)
{
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(program.processId()), SIGTERM);
    if (!program.waitForFinished(iBoundMs)) {
        program.kill();
        program.waitForFinished();
        return -1;
    }
    qInfo().noquote() << QStringLiteral("SIGTERM ended the program in %1 ms").arg(clock.elapsed());
    return clock.elapsed();
}

} // namespace

class TestSimulation : public QObject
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
    void initTestCase() { g_programDeadline.setRemainingTime(kProgramBoundMs); }

    void init()
    {
        if (g_programDeadline.hasExpired())
            QFAIL("the test program's time is used up by rows that failed before");
    }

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
        QVERIFY2(waitUntil([&]() { return readAll(strLog).contains(baLast); }, rowBound(30000)),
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
        QVERIFY(waitUntil([&]() { return QFile::exists(strCommand); }, rowBound(30000)));
        if (command.isEmpty()) {
            const qint64 iMs = terminateWithin(program, kSigtermBoundMs);
            QVERIFY2(iMs >= 0, "the program outlived SIGTERM");
        } else {
            // The simulation's function runs after the line in hand: about 50 lines after the command came at the
            // earliest, never after the thousand that wait.
            QVERIFY(waitUntil([&]() { return numberInFileName(dir.path(), strMark) >= 0; }, 4000));
            QVERIFY(terminateWithin(program, 30000) >= 0);
        }
        const QByteArray baOutput = program.readAll();
        const int iTaken = numberInFileName(dir.path(), strMark);
        qInfo().noquote() << QStringLiteral("%1 lines taken before the command ran").arg(iTaken);
        QVERIFY2(iTaken > 0 && iTaken < 500, qPrintable(QString::number(iTaken)));
        if (!command.isEmpty())
            return;
        // Every line the device delivered (the log viewer got each one too) was taken or counted as dropped.
        const int iDelivered = textsOf(logLines(dir.filePath(QStringLiteral("sim.log"))), QStringLiteral("Counter"),
                                       QString()).size();
        QVERIFY2(iTaken + droppedIn(baOutput) == iDelivered,
                 qPrintable(QStringLiteral("%1 taken + %2 dropped != %3 delivered")
                                .arg(iTaken).arg(droppedIn(baOutput)).arg(iDelivered)));
    }

    // Simulation A sends every 2 ms to simulation B, which works 20 ms on each message (and, in the second row,
    // B sends to A alike). The sender is held in its own thread, never the GUI thread: a panel's 50 ms timer goes
    // on, and SIGTERM ends the program at once.
    void fastSenderIsHeldInItsOwnThread_data()
    {
        QTest::addColumn<bool>("bBothWays");
        QTest::newRow("one way") << false;
        QTest::newRow("both ways") << true;
    }

    void fastSenderIsHeldInItsOwnThread()
    {
        QFETCH(bool, bBothWays);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = writePanelProject(
            dir.path(), QStringLiteral("flood"),
            "var last = 0, maxGap = 0, ticks = 0;\n"
            "function connect() { so.timerStartCyclic(so.timerCreate('tick', ''), 50); }\n"
            "function tick() {\n"
            "  var now = Date.now(); if (last) maxGap = Math.max(maxGap, now - last); last = now;\n"
            "  if (++ticks === 60) so.fileOpen(so.projectDir() + '/gap-' + maxGap, 'w');\n"
            "}\n");
        const QByteArray baSender = "function start() { so.timerStartCyclic(so.timerCreate('send', ''), 2); }\n"
                                    "var sent = 0; function send() { so.sendMessage('m' + (++sent)); }\n";
        const QByteArray baWorker = "function processMessage(t, s, p, m) {\n"
                                    "  var end = Date.now() + 20; while (Date.now() < end) {}\n"
                                    "}\n";
        addSimulation(strProject, 1, QStringLiteral("A"), baSender + (bBothWays ? baWorker : QByteArray()),
                      {QStringLiteral("ConfigItem12")});
        addSimulation(strProject, 2, QStringLiteral("B"), baWorker + (bBothWays ? baSender : QByteArray()),
                      bBothWays ? QStringList{QStringLiteral("ConfigItem11")} : QStringList());

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY), {QStringLiteral("-d"), QStringLiteral("-s"), strProject});
        QVERIFY(program.waitForStarted(30000));
        const auto gapReported = [&]() { return numberInFileName(dir.path(), QStringLiteral("gap-")) >= 0; };
        QVERIFY(waitUntil(gapReported, rowBound(30000)));
        const int iGap = numberInFileName(dir.path(), QStringLiteral("gap-"));
        qInfo().noquote() << QStringLiteral("the panel's 50 ms timer waited at most %1 ms").arg(iGap);
        const qint64 iMs = terminateWithin(program, kSigtermBoundMs);
        QVERIFY2(iMs >= 0, "the program outlived SIGTERM");
        QVERIFY2(iGap <= 500, qPrintable(QStringLiteral("the panel's timer waited %1 ms").arg(iGap)));
    }

    // A panel that sends to a simulation slower than itself waits for room as in a sleep: the call is not ended as
    // a runaway, another panel's 50 ms timer goes on meanwhile, every line arrives once and in order, and SIGTERM
    // ends the program while the sender still waits. The sender calls flood() every 100 ms; the first iCalls
    // calls are counted, the later ones flood on until the end.
    void panelWaitsForRoomInASlowerSimulation_data()
    {
        QTest::addColumn<int>("iCalls");
        QTest::addColumn<int>("iLines");  // a call sends
        QTest::addColumn<int>("iChars");  // of a line: long ones fill the simulation's bound sooner
        QTest::addColumn<int>("iWorkMs"); // the simulation's work on a line
        QTest::newRow("100 lines every 100 ms") << 3 << 100 << 1000 << 20;
        QTest::newRow("3000 lines in one call") << 1 << 3000 << 100 << 1;
    }

    void panelWaitsForRoomInASlowerSimulation()
    {
        QFETCH(int, iCalls);
        QFETCH(int, iLines);
        QFETCH(int, iChars);
        QFETCH(int, iWorkMs);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = writePanelProject(
            dir.path(), QStringLiteral("flood"),
            "var sent = 0, started = 0, finished = 0;\n"
            "var pad = new Array(" + QByteArray::number(iChars) + ").join('x');\n"
            "function connect() { so.timerStartCyclic(so.timerCreate('flood', ''), 100); }\n"
            "function flood() {\n"
            "  if (started !== finished) so.fileOpen(so.projectDir() + '/cut', 'w');\n"
            "  started++;\n"
            "  for (var i = 0; i < " + QByteArray::number(iLines) + "; i++) so.sendMessage((++sent) + ' ' + pad);\n"
            "  if (++finished === " + QByteArray::number(iCalls) + ") so.fileOpen(so.projectDir() + '/sent', 'w');\n"
            "}\n");
        writeGroup(strProject, QStringLiteral("ConfigItem1"),
                   {{QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem11")}}});
        writePanel(strProject, 2, QStringLiteral("Watch"), QStringLiteral("watch.js"));
        writeAll(dir.filePath(QStringLiteral("watch.js")),
                 "var last = 0, maxGap = 0, reported = false;\n"
                 "function connect() { so.timerStartCyclic(so.timerCreate('tick', ''), 50); }\n"
                 "function tick() {\n"
                 "  var now = Date.now(); if (last) maxGap = Math.max(maxGap, now - last); last = now;\n"
                 "  if (!reported && so.fileExists(so.projectDir() + '/sent')) {\n"
                 "    reported = true; so.fileOpen(so.projectDir() + '/gap-' + maxGap, 'w');\n"
                 "  }\n"
                 "}\n");
        addSimulation(strProject, 1, QStringLiteral("Slow"),
                      "var n = 0, inOrder = true;\n"
                      "function processMessage(t, s, payload, m) {\n"
                      "  if (parseInt(payload) !== ++n) inOrder = false;\n"
                      "  var end = Date.now() + " + QByteArray::number(iWorkMs) + "; while (Date.now() < end) {}\n"
                      "  if (n === " + QByteArray::number(iCalls * iLines) + ")"
                      " so.fileOpen(so.projectDir() + '/taken-' + inOrder, 'w');\n"
                      "}\n",
                      {});

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY),
                      {QStringLiteral("-d"), QStringLiteral("-l"), QStringLiteral("stdout"), QStringLiteral("-s"), strProject});
        QVERIFY(program.waitForStarted(30000));
        const auto fileIn = [&dir](const QString& strName) { return QFile::exists(dir.filePath(strName)); };
        const auto taken = [&dir]() { return QDir(dir.path()).entryList({QStringLiteral("taken-*")}).join(' '); };
        waitUntil([&]() {
            return fileIn(QStringLiteral("cut"))
                   || (!taken().isEmpty() && numberInFileName(dir.path(), QStringLiteral("gap-")) >= 0);
        }, rowBound(30000));
        // SIGTERM comes while the sender floods on, mostly waiting for room.
        const qint64 iMs = terminateWithin(program, kSigtermBoundMs);
        const QByteArray baOutput = program.readAll();
        QVERIFY2(!fileIn(QStringLiteral("cut")) && !baOutput.contains("Runtime timeout"),
                 "a call of the sender was ended while it waited for room");
        QCOMPARE(taken(), QStringLiteral("taken-true"));
        const int iGap = numberInFileName(dir.path(), QStringLiteral("gap-"));
        qInfo().noquote() << QStringLiteral("the other panel's 50 ms timer waited at most %1 ms").arg(iGap);
        QVERIFY2(iGap >= 0 && iGap <= 500, qPrintable(QStringLiteral("the other panel's timer waited %1 ms").arg(iGap)));
        QVERIFY2(iMs >= 0, ("the program outlived SIGTERM: " + baOutput.right(3000)).constData());
    }

    void demoLogsTemperatures()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strExamples = QStringLiteral(VORANTIS_TEST_DATA "/../../examples");
        for (const QString& strName : {QStringLiteral("simulation.vop"), QStringLiteral("thermostat.js"),
                                       QStringLiteral("panel.js"), QStringLiteral("panel.ui")})
            QVERIFY(QFile::copy(strExamples + QLatin1Char('/') + strName, dir.filePath(strName)));
        const QString strLog = dir.filePath(QStringLiteral("simulation.log"));
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY),
                      {QStringLiteral("-d"), QStringLiteral("-s"), dir.filePath(QStringLiteral("simulation.vop"))});
        QVERIFY(program.waitForStarted(30000));
        const auto threeReadings = [&]() { return readAll(strLog).count("Thermostat:  temperature=") >= 3; };
        QVERIFY(waitUntil(threeReadings, rowBound(30000)));
        program.terminate();
        QVERIFY(program.waitForFinished(rowBound(20000)));
        const QList<QPair<QString, QString>> lLines = logLines(strLog);
        const QStringList lReadings = textsOf(lLines, QStringLiteral("Thermostat"), QStringLiteral("temperature="));
        QVERIFY(lReadings.size() >= 3);
        // Drifting from 18 toward 21.
        QCOMPARE(lReadings.first(), QStringLiteral("temperature=18.6"));
        QVERIFY(lReadings.at(1).mid(12).toDouble() > 18.6);
    }

    // Simulation A sends 1 KB messages every 2 ms to simulation B, which works 20 ms on each (and, in the rows
    // "both ways", B sends to A alike): A is held nearly all the time. A's stop() stops its timer and writes one
    // last line. What a stop(), disconnect() or connect() writes is never held back: SIGTERM, closing the project
    // and stopping it end within 2 s, and A's last line reaches the log viewer.
    void heldSimulationsLastLineEndsTheProject_data()
    {
        QTest::addColumn<QByteArray>("baEnd"); // "SIGTERM", or the other project's command
        QTest::addColumn<bool>("bBothWays");
        QTest::addColumn<QByteArray>("baLast"); // what A's stop() writes
        // Both ways, each simulation's end waits for the other's 20 ms of work on a loaded machine; the hang was
        // of many seconds.
        QTest::addColumn<int>("iBoundMs");
        const QByteArray baLog = "so.log('stopped');";
        const QByteArray baSend = "so.sendMessage('stopped');";
        const QByteArray baClose = "pe.closeProject(p);";
        const QByteArray baStop = "pe.stopProject(p);";
        QTest::newRow("log, SIGTERM") << QByteArray() << false << baLog << 2000;
        QTest::newRow("log, close") << baClose << false << baLog << 2000;
        QTest::newRow("log, stop") << baStop << false << baLog << 2000;
        QTest::newRow("log, both ways, SIGTERM") << QByteArray() << true << baLog << 5000;
        QTest::newRow("log, both ways, close") << baClose << true << baLog << 5000;
        QTest::newRow("send, SIGTERM") << QByteArray() << false << baSend << 2000;
        QTest::newRow("send, close") << baClose << false << baSend << 2000;
    }

    void heldSimulationsLastLineEndsTheProject()
    {
        QFETCH(QByteArray, baEnd);
        QFETCH(bool, bBothWays);
        QFETCH(QByteArray, baLast);
        QFETCH(int, iBoundMs);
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
        QTRY_VERIFY_WITH_TIMEOUT(lastLineArrived(), 2000);
        QVERIFY2(terminateWithin(program, iBoundMs) >= 0, "the program outlived SIGTERM");
    }
};

QTEST_GUILESS_MAIN(TestSimulation)
#include "tst_simulation.moc"
