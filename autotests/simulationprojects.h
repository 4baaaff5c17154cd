#pragma once

// Projects for tests of simulated devices in the real program, in daemon mode: their files, the log they write,
// and the bound of a whole test program whose rows each start the program.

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

// The whole program's bound: every wait of a row ends by what is left of it, so that a run whose rows fail at
// their bounds still reports each failure itself, well inside ctest's 300 s. The rest is for the clean-up of the
// row that failed last and the program's end: a run on two overloaded cores ended 50 s after its last row.
constexpr int kProgramBoundMs = 200000;
// SIGTERM ends the program in 0.5-2 s in a release build, 2-2.5 s under the sanitizers at load and up to 7.5 s
// with six busy loops on the same two cores. The faults these bounds guard wait for a backlog of a minute or for
// ever: four times the slowest figure tells them from slowness. Where a backlog is shorter, the row asserts what
// happened (how many lines were taken before the end), not how long it took.
constexpr int kSigtermBoundMs = 30000;

inline QDeadlineTimer g_programDeadline;

// A row's wait of iMs, cut to what is left of the program's bound.
inline int rowBound(int iMs)
{
    return int(qBound(qint64(0), g_programDeadline.remainingTime(), qint64(iMs)));
}

inline void writeGroup(const QString& strFile, const QString& strGroup, const QVariantMap& keys)
{
    QSettings settings(strFile, QSettings::IniFormat);
    settings.beginGroup(strGroup);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
}

// A log viewer "Log" as scene object strItem, writing each line at once to "sim.log" beside the project.
inline void writeLogViewer(const QString& strProject, const QString& strItem)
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

// A project strName whose log viewer (scene object "ConfigItem3") appends to "sim.log": a Connect would begin the
// file afresh.
inline void writeAppendingLogProject(const QString& strProject, const QString& strName)
{
    writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), strName}});
    writeLogViewer(strProject, QStringLiteral("ConfigItem3"));
    writeGroup(strProject, QStringLiteral("LogViewer1"), {{QStringLiteral("AppendToExistingFile"), true}});
}

// A project of a device (its own keys besides line framing), a script simulation and a log viewer writing
// "sim.log": the device sends to lDeviceTargets, the simulation to the log.
inline void writeProject(const QString& strProject, const QString& strDevice, const QStringList& lDeviceTargets,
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
inline QVariantMap countingDevice(int iLines)
{
    return {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
            {QStringLiteral("DeviceName"), QStandardPaths::findExecutable(QStringLiteral("seq"))},
            {QStringLiteral("Parameters"), QStringLiteral("1 %1").arg(iLines)},
            {QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")}};
}

// A panel without a form ("ConfigItemN" / "UserInterfaceN" with N = iNumber) running strScript.
inline void writePanel(const QString& strProject, int iNumber, const QString& strTitle, const QString& strScript)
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

// A test object "Bench" as scene object "ConfigItem1" running strScript, sending to lTargets.
inline void writeTestObject(const QString& strProject, const QString& strScript, const QStringList& lTargets)
{
    writeGroup(strProject, QStringLiteral("ConfigItem1"),
               {{QStringLiteral("ItemType"), QStringLiteral("TestObject")},
                {QStringLiteral("ItemName"), QStringLiteral("TestObject1")},
                {QStringLiteral("Title"), QStringLiteral("Bench")},
                {QStringLiteral("Active"), true},
                {QStringLiteral("TargetItem"), lTargets}});
    writeGroup(strProject, QStringLiteral("TestObject1"),
               {{QStringLiteral("ScriptFileName"), strScript},
                {QStringLiteral("Title"), QStringLiteral("Bench")},
                {QStringLiteral("Active"), true}});
}

// Source and text of each line of a log file ("time:  source:  text").
inline QList<QPair<QString, QString>> logLines(const QString& strFile)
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

inline QStringList textsOf(const QList<QPair<QString, QString>>& lLines, const QString& strSource,
                           const QString& strPrefix)
{
    QStringList lTexts;
    for (const auto& line : lLines) {
        if (line.first == strSource && line.second.startsWith(strPrefix))
            lTexts.append(line.second);
    }
    return lTexts;
}

// A project strName of one panel "Panel" without a form whose script is baScript; the project file is returned.
inline QString writePanelProject(const QString& strDir, const QString& strName, const QByteArray& baScript)
{
    const QString strProject = strDir + QLatin1Char('/') + strName + QStringLiteral(".vop");
    writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), strName}});
    writePanel(strProject, 1, QStringLiteral("Panel"), strName + QStringLiteral(".js"));
    writeAll(strDir + QLatin1Char('/') + strName + QStringLiteral(".js"), baScript);
    return strProject;
}

// Another project's panel opens and starts strProject, and runs baCommand once the file strTrigger exists; it
// tells how long the command took in the name of a file "done-<ms>" in strDir. baMore: functions of its own that
// the command may call or start a timer for.
inline QString writeControlPanel(const QString& strDir, const QString& strProject, const QString& strTrigger,
                                 const QByteArray& baCommand, const QByteArray& baMore = QByteArray())
{
    return writePanelProject(strDir, QStringLiteral("ctl"),
                             "var pe, p, w;\n"
                             "function connect() {\n"
                             "  pe = so.projectExplorer();\n"
                             "  p = pe.openProject('" + QFile::encodeName(strProject) + "');\n"
                             "  pe.connectProject(p);\n  pe.startProject(p);\n"
                             "  w = so.timerCreate('command', ''); so.timerStartCyclic(w, 50);\n"
                             "}\n"
                             "function command() {\n"
                             "  if (!so.fileExists('" + QFile::encodeName(strTrigger) + "')) return;\n"
                             "  so.timerStop(w);\n  var t0 = Date.now();\n  " + baCommand + "\n"
                             "  so.fileOpen(so.projectDir() + '/done-' + (Date.now() - t0), 'w');\n"
                             "}\n" + baMore);
}

// Starts the program in daemon mode, logging to its standard output, to open, connect and start strProject.
inline bool startProgram(QProcess& program, const QString& strProject)
{
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VORANTIS_BINARY),
                  {QStringLiteral("-d"), QStringLiteral("-l"), QStringLiteral("stdout"), QStringLiteral("-s"), strProject});
    return program.waitForStarted(30000);
}

// The number in the name of the file strPrefix<number> in strDir; -1 when there is none.
inline int numberInFileName(const QString& strDir, const QString& strPrefix)
{
    const QStringList lNames = QDir(strDir).entryList({strPrefix + QLatin1Char('*')}, QDir::Files);
    return lNames.isEmpty() ? -1 : lNames.first().mid(strPrefix.size()).toInt();
}

// Has the control panel of writeControlPanel run its command (the file strTrigger) and waits until it has (its
// file "done-<ms>" in strDir), reading the program's output into *pbaOutput meanwhile.
inline bool runControlCommand(QProcess& program, QByteArray* pbaOutput, const QString& strDir, const QString& strTrigger)
{
    writeAll(strTrigger, "go");
    return waitUntil([&]() {
        *pbaOutput += program.readAll();
        return numberInFileName(strDir, QStringLiteral("done-")) >= 0;
    }, rowBound(60000));
}

// Adds simulation iIndex (scene object "ConfigItem<10+iIndex>") running baScript that sends to lTargets.
inline void addSimulation(const QString& strProject, int iIndex, const QString& strTitle, const QByteArray& baScript,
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

// The sum of the counts of every "<n> messages dropped" line of a program's output.
inline int droppedIn(const QByteArray& baOutput)
{
    static const QRegularExpression reDropped(QStringLiteral("(\\d+) messages dropped"));
    int iDropped = 0;
    auto it = reDropped.globalMatch(QString::fromUtf8(baOutput));
    while (it.hasNext())
        iDropped += it.next().captured(1).toInt();
    return iDropped;
}

// Ends the program as a service manager does; the milliseconds it took, -1 when it outlived iBoundMs.
inline qint64 terminateWithin(QProcess& program, int iBoundMs)
{
    QElapsedTimer clock;
    clock.start();
    // A program that has ended has no pid: kill(0) would end the test's whole process group, ctest with it.
    const pid_t iPid = pid_t(program.processId());
    if (iPid <= 0)
        return program.state() == QProcess::NotRunning ? 0 : -1;
    ::kill(iPid, SIGTERM);
    if (!program.waitForFinished(iBoundMs)) {
        program.kill();
        program.waitForFinished();
        return -1;
    }
    qInfo().noquote() << QStringLiteral("SIGTERM ended the program in %1 ms").arg(clock.elapsed());
    return clock.elapsed();
}

// How far the program has got: its log output (kept by program) and the log file strLog grow while it works, slowly
// on busy cores; a program that hangs stops both.
inline std::function<qint64()> programProgress(const QProcess& program, const QString& strLog)
{
    return [&program, strLog]() { return program.bytesAvailable() + QFileInfo(strLog).size(); };
}

// Whether the rows before have used up the test program's bound; a row then fails at once.
inline bool programTimeUsedUp()
{
    return g_programDeadline.hasExpired();
}

