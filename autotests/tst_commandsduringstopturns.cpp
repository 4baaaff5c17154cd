// Commands another project's panel gives while a device's stop hands its rest on in turns, in the real program in
// daemon mode. The project "rest" (devicerestatend.h) has a TCP client device flooded by the test's peer into a log
// file, beside a simulation that takes 3 ms a line and so holds the device: at a disconnect the device has a few
// hundred KiB taken in, which it hands on in many turns of the event loop, and other panels run between them. A
// command given then waits until the stop has returned:
// - a restart (stop and start) of a third project runs at once, between the turns: another project's hand-over
//   holds no command of that project, and its panel loses nothing of its device's input;
// - a close of the project whose stop runs: the close runs after the stop, not inside it, and the program ends
//   cleanly with the device's log file whole;
// - a quit signal while a Connect and a Start of "rest" itself wait behind its disconnect: the quit goes before
//   them, and they are dropped.
// The control panel "ctl" opens the projects and disconnects "rest" once the test asks; it tells the panel that acts
// during the turns to do so by a file it creates right before the disconnect. In the quit row the control panel acts
// during the turns itself, and the simulation holds them until the signal has come.

#include "devicerestatend.h"

namespace {

using namespace devicerestatend;

// The line that ends a device's stop: "... <key>: N bytes taken in, all handed on (T ms, K turns)".
const QRegularExpression& endOfAStop()
{
    static const QRegularExpression reEnd(
        QStringLiteral("ComThread::stopDevice: [^:]+: \\d+ bytes taken in.*\\((\\d+) ms, (\\d+) turns\\)"));
    return reEnd;
}

// The program's log lines, in order.
QStringList programLines(const QString& strProgramLog)
{
    QStringList lLines;
    for (const QByteArray& baLine : readAll(strProgramLog).split('\n'))
        lLines.append(QString::fromUtf8(baLine));
    return lLines;
}

// The index of the first line from iFrom on that contains strText; -1 when none does.
qsizetype lineWith(const QStringList& lLines, const QString& strText, qsizetype iFrom = 0)
{
    for (qsizetype i = qMax(qsizetype(0), iFrom); i < lLines.size(); ++i) {
        if (lLines.at(i).contains(strText))
            return i;
    }
    return -1;
}

// The flood: the TCP client device "Link" of "rest" into the log file beside the slow simulation.
QString writeFloodedProject(const QString& strDir, quint16 uPort)
{
    QVariantMap deviceKeys = tcpClientKeys(uPort);
    deviceKeys.insert({{QStringLiteral("LineMode"), true},
                       {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
                       {QStringLiteral("Title"), QStringLiteral("Link")},
                       {QStringLiteral("Active"), true}});
    return writeRestProject(strDir, deviceKeys, true, false);
}

// The control panel: opens the projects (each a line of JavaScript that assigns it to a variable), connects and
// starts them, and once the file "disconnect-now" exists creates "act-now" and disconnects "rest" (the variable
// p); "disconnected" tells that the disconnect has returned.
QString writeControlPanel(const QString& strDir, const QByteArray& baOpen)
{
    return writePanelProject(strDir, QStringLiteral("ctl"),
                             "var pe, p, q, done = false;\n"
                             "function connect() {\n"
                             "  pe = so.projectExplorer();\n"
                             + baOpen +
                             "  so.timerStartCyclic(so.timerCreate('poll', ''), 20);\n"
                             "}\n"
                             "function poll() {\n"
                             "  if (done || !so.fileExists(so.projectDir() + '/disconnect-now')) return;\n"
                             "  done = true;\n"
                             "  so.fileClose(so.fileOpen(so.projectDir() + '/act-now', 'w'));\n"
                             "  pe.disconnectProject(p);\n"
                             "  so.fileClose(so.fileOpen(so.projectDir() + '/disconnected', 'w'));\n"
                             "}\n");
}

// The control panel's opening: the project strFirst (its handle q), then "rest" (p), each connected and started.
QByteArray opensBeforeRest(const QString& strFirst, const QString& strRest)
{
    return "  q = pe.openProject(" + QFile::encodeName(QStringLiteral("'%1'").arg(strFirst)) + ");\n"
           "  pe.connectProject(q);\n  pe.startProject(q);\n"
           "  p = pe.openProject(" + QFile::encodeName(QStringLiteral("'%1'").arg(strRest)) + ");\n"
           "  pe.connectProject(p);\n  pe.startProject(p);\n";
}

// A panel that waits for the file strCue ("act-now") and then runs baCommand once, and tells so by the file "acted".
QByteArray actingPanel(const QByteArray& baConnect, const QByteArray& baCommand, const QByteArray& baCue = "act-now")
{
    return "var pe, x, done = false;\n"
           "function connect() {\n"
           "  pe = so.projectExplorer();\n"
           + baConnect +
           "  so.timerStartCyclic(so.timerCreate('poll', ''), 20);\n"
           "}\n"
           "function poll() {\n"
           "  if (done || !so.fileExists(so.projectDir() + '/" + baCue + "')) return;\n"
           "  done = true;\n"
           "  " + baCommand + "\n"
           "  so.fileClose(so.fileOpen(so.projectDir() + '/acted', 'w'));\n"
           "}\n";
}

// The flood of writeFloodedProject, its simulation held from "disconnect-now" on until the test has seen the quit
// signal ("signalled"): the disconnect's hand-over goes on until then however fast or slow the machine, and ends
// soon after, for the simulation then takes the rest at once.
QString writeHeldFloodedProject(const QString& strDir, quint16 uPort)
{
    const QString strRest = writeFloodedProject(strDir, uPort);
    addSimulation(strRest, 1, QStringLiteral("Slow"),
                  "function has(name) { return so.fileExists(so.projectDir() + '/' + name); }\n"
                  "function processMessage(t, s, p, m) {\n"
                  "  if (has('signalled')) return;\n"
                  "  var end = Date.now() + " + QByteArray::number(kSimulationWorkMs) + "; while (Date.now() < end) {}\n"
                  "  while (has('disconnect-now') && !has('signalled')) so.sleep(10);\n"
                  "}\n",
                  {});
    return strRest;
}

// The panel of "rest" in the quit row: a note per connect() and start() ("rest-connect-<n>", "rest-start-<n>"; a
// Connect makes the host afresh, so the files count), and once "disconnect-now" exists a call that sleeps until it
// is ended, after it has created "holding".
QByteArray sleepingRestPanel()
{
    return "function has(name) { return so.fileExists(so.projectDir() + '/' + name); }\n"
           "function mark(name) { so.fileClose(so.fileOpen(so.projectDir() + '/' + name, 'w')); }\n"
           "function note(name) { var i = 1; while (has(name + '-' + i)) ++i; mark(name + '-' + i); }\n"
           "var holding = false;\n"
           "function connect() {\n"
           "  note('rest-connect');\n"
           "  so.timerStartCyclic(so.timerCreate('poll', ''), 20);\n"
           "}\n"
           "function start() { note('rest-start'); }\n"
           "function poll() {\n"
           "  if (holding || !has('disconnect-now')) return;\n"
           "  holding = true;\n"
           "  mark('holding');\n"
           "  for (;;) so.sleep(50);\n"
           "}\n";
}

// The control panel of the quit row: opens "rest" (strRest), connects and starts it. Once the panel of "rest"
// sleeps ("holding") it disconnects "rest": the Disconnect waits for that call to end, so this call returns first
// and the panel is free during the Disconnect's turns ("disconnect-given"). Once "act-now" exists it asks for a
// Connect and a Start of "rest" and tells so by "acted".
QString writeQuitControlPanel(const QString& strDir, const QString& strRest)
{
    return writePanelProject(strDir, QStringLiteral("ctl"),
                             "var pe, p, step = 0;\n"
                             "function has(name) { return so.fileExists(so.projectDir() + '/' + name); }\n"
                             "function mark(name) { so.fileClose(so.fileOpen(so.projectDir() + '/' + name, 'w')); }\n"
                             "function connect() {\n"
                             "  pe = so.projectExplorer();\n"
                             "  p = pe.openProject(" + QFile::encodeName(QStringLiteral("'%1'").arg(strRest)) + ");\n"
                             "  pe.connectProject(p);\n  pe.startProject(p);\n"
                             "  so.timerStartCyclic(so.timerCreate('poll', ''), 20);\n"
                             "}\n"
                             "function poll() {\n"
                             "  if (step == 0 && has('holding')) {\n"
                             "    step = 1;\n"
                             "    pe.disconnectProject(p);\n"
                             "    mark('disconnect-given');\n"
                             "  } else if (step == 1 && has('act-now')) {\n"
                             "    step = 2;\n"
                             "    pe.connectProject(p);\n    pe.startProject(p);\n"
                             "    mark('acted');\n"
                             "  }\n"
                             "}\n");
}

// The process device's program: numbered lines, a hundred every 200 ms, for as long as the device runs. A panel
// keeps what comes while its own project's stop runs, up to its input's bound (about 1,000 short lines) and drops
// the rest, counted: at 2,000 lines a second a restart whose stop took over half a second on busy cores filled it.
QByteArray numberingProgram()
{
    return "i=0\n"
           "while :; do\n"
           "  seq $((i + 1)) $((i + 100))\n"
           "  i=$((i + 100))\n"
           "  sleep 0.2\n"
           "done\n";
}

// The panel "XP" of the project "x": it takes the numbered lines of its device and tells in the file "xp" how many
// it has taken, the last one and how many times the numbering jumped; each jump also leaves a file "gap-a-b". It
// counts the lines it takes from the moment the restart was asked for ("acted") to its stop() and puts the count
// in the name of a file "stop-<n>-<count>"; each start() leaves "start-<n>".
QByteArray numberCheckingPanel()
{
    return "var last = 0, count = 0, gaps = 0, stops = 0, starts = 0, asked = false, meanwhile = 0;\n"
           "function mark(name) { so.fileClose(so.fileOpen(so.projectDir() + '/' + name, 'w')); }\n"
           "function start() { mark('start-' + ++starts); }\n"
           "function stop() { mark('stop-' + ++stops + '-' + meanwhile); }\n"
           "function processMessage(t, s, p, m) {\n"
           "  var n = parseInt(p, 10);\n"
           "  if (n != last + 1) { ++gaps; mark('gap-' + last + '-' + n); }\n"
           "  last = n;\n"
           "  ++count;\n"
           "  if (!asked) asked = so.fileExists(so.projectDir() + '/acted');\n"
           "  else if (stops == 0) ++meanwhile;\n"
           "  if (count % 200 == 0) {\n"
           "    var f = so.fileOpen(so.projectDir() + '/xp', 'w');\n"
           "    so.fileWrite(f, count + ' ' + last + ' ' + gaps);\n"
           "    so.fileClose(f);\n"
           "  }\n"
           "}\n";
}

// What the panel "XP" wrote in "xp": lines taken, the last one, jumps; empty before it wrote.
QList<int> panelState(const QString& strDir)
{
    QList<int> lState;
    for (const QByteArray& baField : readAll(strDir + QStringLiteral("/xp")).trimmed().split(' ')) {
        if (!baField.isEmpty())
            lState.append(baField.toInt());
    }
    return lState.size() == 3 ? lState : QList<int>();
}

// The program with the control panel, its log in program.log; ends it (SIGTERM) if the row has not.
struct RunningProgram
{
    QProcess program;
    QString strProgramLog;
    RunningProgram(const QString& strDir, const QString& strControl)
        : strProgramLog(strDir + QStringLiteral("/program.log"))
    {
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY), {QStringLiteral("-d"), QStringLiteral("-l"), strProgramLog,
                                                        QStringLiteral("-s"), strControl});
    }
    ~RunningProgram()
    {
        if (program.state() != QProcess::NotRunning)
            terminateWithin(program, 30000);
    }
    // What the program wrote outside its log (the start of a sanitizer's report, else its end), and the end of its
    // log.
    std::string report()
    {
        baOutput += program.readAll();
        const qsizetype iSanitizer = baOutput.indexOf("ERROR: AddressSanitizer");
        const QByteArray baShown = iSanitizer >= 0 ? baOutput.mid(iSanitizer, 3000) : baOutput.right(3000);
        return (baShown + "\n--- program.log:\n" + readAll(strProgramLog).right(2000)).toStdString();
    }
    QByteArray baOutput;
};

// Waits until the flood runs into the log file of "rest".
bool floodRuns(const QString& strLog)
{
    const std::function<qint64()> logSize = [&]() { return QFileInfo(strLog).size(); };
    return waitWhileProgressing<qint64>(
        [&]() { return numbersFrom(strLog, QStringLiteral("Link"), false).size() >= kFloodLinesBeforeTheEnd; },
        logSize, rowBound(30000), rowBound(150000));
}

// The disconnect's hand-over as the program logged it: its turns, -1 when it logged none.
int turnsOfTheStop(const QStringList& lLines, qsizetype* piEnd)
{
    for (qsizetype i = 0; i < lLines.size(); ++i) {
        const QRegularExpressionMatch match = endOfAStop().match(lLines.at(i));
        if (match.hasMatch()) {
            *piEnd = i;
            return match.captured(2).toInt();
        }
    }
    *piEnd = -1;
    return -1;
}

// The log file of "rest" holds lines 1 .. k in order, k at least what ran in before the disconnect, and every byte
// the device had taken in at its stop but for a last line without its end; empty when so, else what differs.
QString logFileNotWhole(const QString& strLog, const QString& strProgramLog)
{
    const QList<int> lNumbers = numbersFrom(strLog, QStringLiteral("Link"), false);
    const QString strDifference = differenceFromCount(lNumbers, kFloodLinesBeforeTheEnd, true);
    if (!strDifference.isEmpty())
        return strDifference;
    const qint64 iTakenIn = takenInAtTheStop(strProgramLog);
    const qint64 iLogged = bytesOfLines(lNumbers);
    if (iTakenIn < 0 || iLogged > iTakenIn || iTakenIn - iLogged >= 16)
        return QStringLiteral("%1 bytes taken in, %2 in the log file").arg(iTakenIn).arg(iLogged);
    return QString();
}

} // namespace

class TestCommandsDuringStopTurns : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    // The panel of "rest" restarts the project "x" (stopProject, startProject) while the disconnect of "rest" hands
    // its rest on; "x" has a process device that prints numbered lines into its panel "XP". The restart is of another
    // project: it runs at once, between the stop's turns, once, and "XP" loses nothing: it drops none and its
    // numbering has no gap.
    void restartOfAnotherProjectKeepsItsInput()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SendAndClosePeer peer(SendAndClosePeer::Listens, QByteArray(), SendAndClosePeer::Floods);
        const QString strRest = writeFloodedProject(dir.path(), peer.port());
        const QString strX = dir.filePath(QStringLiteral("x.vop"));
        writeGroup(strX, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("x")}});
        writeGroup(strX, QStringLiteral("ConfigItem1"),
                   {{QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("ComDevice1")},
                    {QStringLiteral("Title"), QStringLiteral("Numbers")},
                    {QStringLiteral("Active"), true},
                    {QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem2")}}});
        writeAll(dir.filePath(QStringLiteral("numbers.sh")), numberingProgram());
        writeGroup(strX, QStringLiteral("ComDevice1"),
                   {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                    {QStringLiteral("DeviceName"), QStringLiteral("/bin/sh")},
                    {QStringLiteral("Parameters"), dir.filePath(QStringLiteral("numbers.sh"))},
                    {QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")},
                    {QStringLiteral("LineMode"), true},
                    {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
                    {QStringLiteral("Title"), QStringLiteral("Numbers")},
                    {QStringLiteral("Active"), true}});
        writePanel(strX, 2, QStringLiteral("XP"), QStringLiteral("xp.js"));
        writeAll(dir.filePath(QStringLiteral("xp.js")), numberCheckingPanel());
        // The panel of "rest" opens "x" itself: it acts on it by that handle.
        writePanel(strRest, 5, QStringLiteral("RestPanel"), QStringLiteral("restpanel.js"));
        writeAll(dir.filePath(QStringLiteral("restpanel.js")),
                 actingPanel("  x = pe.openProject(" + QFile::encodeName(QStringLiteral("'%1'").arg(strX)) + ");\n"
                             "  pe.connectProject(x);\n  pe.startProject(x);\n",
                             "pe.stopProject(x); pe.startProject(x);"));
        const QString strControl = writeControlPanel(
            dir.path(), "  p = pe.openProject(" + QFile::encodeName(QStringLiteral("'%1'").arg(strRest)) + ");\n"
                        "  pe.connectProject(p);\n  pe.startProject(p);\n");

        RunningProgram running(dir.path(), strControl);
        QVERIFY(running.program.waitForStarted(30000));
        const QString strLog = dir.filePath(QStringLiteral("sim.log"));
        QVERIFY2(floodRuns(strLog), running.report().c_str());
        QVERIFY2(waitUntil([&]() { return panelState(dir.path()).value(0) >= 400; }, rowBound(60000)),
                 running.report().c_str());

        writeAll(dir.filePath(QStringLiteral("disconnect-now")), QByteArray());
        QVERIFY2(waitUntil([&]() { return QFile::exists(dir.filePath(QStringLiteral("disconnected"))); },
                           rowBound(kStopBoundMs)),
                 "the disconnect did not return");
        QVERIFY2(QFile::exists(dir.filePath(QStringLiteral("acted"))), "the panel of rest did not ask for the restart");
        // The restart has run: "XP" was stopped and started again, and takes its lines on.
        QVERIFY2(waitUntil([&]() { return QFile::exists(dir.filePath(QStringLiteral("start-2"))); },
                           rowBound(30000)),
                 running.report().c_str());
        const int iAtTheRestart = panelState(dir.path()).value(0);
        QVERIFY2(waitUntil([&]() { return panelState(dir.path()).value(0) >= iAtTheRestart + 1000; },
                           rowBound(60000)),
                 "the panel took no lines after the restart");
        // What happened up to here; the quit then stops "XP" again and drops what comes for it, as it does for
        // every host.
        const QList<int> lState = panelState(dir.path());
        const QStringList lLines = programLines(running.strProgramLog);
        const QStringList lDrops = dropLines(running.strProgramLog);
        const int iMeanwhile = numberInFileName(dir.path(), QStringLiteral("stop-1-"));
        const bool bStoppedTwice = numberInFileName(dir.path(), QStringLiteral("stop-2-")) >= 0;
        QVERIFY2(terminateWithin(running.program, rowBound(kSigtermBoundMs)) >= 0, "the program outlived SIGTERM");
        QCOMPARE(running.program.exitCode(), 0);

        // The restart was asked for during the stop's turns and ran then, once.
        qsizetype iStopEnd = -1;
        const int iTurns = turnsOfTheStop(lLines, &iStopEnd);
        QVERIFY2(iTurns > 1, "the disconnect handed its rest on in one turn: nothing ran between its turns");
        const qsizetype iStopBegin = lineWith(lLines, QStringLiteral("ProjectExplorer::stopComObjects"));
        const qsizetype iRuns = lineWith(lLines, QStringLiteral("ProjectExplorer::stopScriptObjects"), iStopBegin);
        const qsizetype iStarts = lineWith(lLines, QStringLiteral("ProjectExplorer::startScriptObjects"), iRuns);
        QVERIFY2(iRuns > iStopBegin && iStarts > iRuns && iStarts < iStopEnd,
                 "the restart of another project waited for the stop's turns");
        QVERIFY2(!bStoppedTwice, "XP was stopped twice");

        // Nothing of the device's lines was lost for "XP", and it took some while the restart waited.
        qInfo().noquote() << QStringLiteral("%1 turns; XP took %2 lines, %3 of them between the restart's Stop and its "
                                            "stop()")
                                 .arg(iTurns).arg(lState.value(0)).arg(iMeanwhile);
        for (const QString& strLine : lDrops)
            QVERIFY2(!strLine.contains(QLatin1String(" XP ")), qPrintable(strLine));
        const QStringList lGaps = QDir(dir.path()).entryList({QStringLiteral("gap-*")}, QDir::Files);
        QVERIFY2(lGaps.isEmpty() && lState.value(2) == 0, qPrintable(lGaps.join(QLatin1Char(' '))));
    }

    // A panel of another project closes "rest" (the explorer's close, as the project's context menu gives it) while
    // the disconnect of "rest" hands its rest on: the close waits for the stop and runs after it, instead of
    // deleting the project under the stop that still uses it. The program ends with status 0, and the log file of
    // "rest" is whole.
    void closeDuringTheStopRunsAfterIt()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SendAndClosePeer peer(SendAndClosePeer::Listens, QByteArray(), SendAndClosePeer::Floods);
        const QString strRest = writeFloodedProject(dir.path(), peer.port());
        const QString strCloser = writePanelProject(dir.path(), QStringLiteral("closer"),
                                                    actingPanel(QByteArray(), "pe.slotCloseProject();"));
        // "rest" is opened last: the explorer's close acts on it.
        const QString strControl = writeControlPanel(dir.path(), opensBeforeRest(strCloser, strRest));

        RunningProgram running(dir.path(), strControl);
        QVERIFY(running.program.waitForStarted(30000));
        const QString strLog = dir.filePath(QStringLiteral("sim.log"));
        QVERIFY2(floodRuns(strLog), running.report().c_str());

        writeAll(dir.filePath(QStringLiteral("disconnect-now")), QByteArray());
        // A close inside the stop deletes the project under it: the sanitizers end the program there.
        const auto ended = [&]() { return running.program.state() == QProcess::NotRunning; };
        QVERIFY2(waitUntil([&]() { return readAll(running.strProgramLog).contains("Project::~Project") || ended(); },
                           rowBound(kStopBoundMs)),
                 "the project was not closed");
        QVERIFY2(waitUntil([&]() { return QFile::exists(dir.filePath(QStringLiteral("disconnected"))) || ended(); },
                           rowBound(kStopBoundMs)),
                 "the disconnect did not return");
        QVERIFY2(!ended(), running.report().c_str());
        QVERIFY2(QFile::exists(dir.filePath(QStringLiteral("acted"))), "the other panel did not close the project");
        const QStringList lLines = programLines(running.strProgramLog);
        QVERIFY2(terminateWithin(running.program, rowBound(kSigtermBoundMs)) >= 0, "the program outlived SIGTERM");
        QVERIFY2(running.program.exitStatus() == QProcess::NormalExit && running.program.exitCode() == 0,
                 running.report().c_str());

        // The close was asked for during the stop's turns and ran after them.
        qsizetype iStopEnd = -1;
        const int iTurns = turnsOfTheStop(lLines, &iStopEnd);
        qInfo().noquote() << QStringLiteral("the stop handed its rest on in %1 turns").arg(iTurns);
        QVERIFY2(iTurns > 1, "the disconnect handed its rest on in one turn: nothing ran between its turns");
        const qsizetype iStopBegin = lineWith(lLines, QStringLiteral("ProjectExplorer::stopComObjects"));
        const qsizetype iClose = lineWith(lLines, QStringLiteral("ProjectExplorer::slotCloseProject"), iStopBegin);
        QVERIFY2(iClose > iStopBegin && iClose < iStopEnd, "the close was not asked for during the stop's turns");
        // The Disconnect stopped the started project before its devices: the close has nothing left to stop.
        QVERIFY2(lineWith(lLines, QStringLiteral("Project::~Project"), iStopBegin) > iStopEnd,
                 "the close ran inside the stop");
        const QString strNotWhole = logFileNotWhole(strLog, running.strProgramLog);
        QVERIFY2(strNotWhole.isEmpty(), qPrintable(strNotWhole));
    }

    // While the disconnect of "rest" hands its rest on, a panel of another project asks for a Connect and a Start of
    // "rest": they wait behind the disconnect (one project's commands run one at a time). Then SIGTERM comes, still
    // during the turns. The quit goes before the commands that wait: "rest" is neither connected nor started again,
    // the log says in one line that the two were dropped, and the program ends with status 0.
    void quitDuringTheTurnsGoesBeforeTheCommandsThatWait()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SendAndClosePeer peer(SendAndClosePeer::Listens, QByteArray(), SendAndClosePeer::Floods);
        const QString strRest = writeHeldFloodedProject(dir.path(), peer.port());
        writePanel(strRest, 5, QStringLiteral("RestPanel"), QStringLiteral("restpanel.js"));
        writeAll(dir.filePath(QStringLiteral("restpanel.js")), sleepingRestPanel());
        const QString strControl = writeQuitControlPanel(dir.path(), strRest);
        const auto has = [&dir](const char* pszName) { return QFile::exists(dir.filePath(QLatin1String(pszName))); };

        RunningProgram running(dir.path(), strControl);
        const auto logged = [&running](const char* pszText) { return readAll(running.strProgramLog).contains(pszText); };
        // A row that fails before the signal lets the simulation go: the program's end waits for the hand-over.
        const auto release = qScopeGuard([&dir]() { writeAll(dir.filePath(QStringLiteral("signalled")), QByteArray()); });
        QVERIFY(running.program.waitForStarted(30000));
        const QString strLog = dir.filePath(QStringLiteral("sim.log"));
        QVERIFY2(floodRuns(strLog), running.report().c_str());

        // The disconnect runs once the panel of "rest" has returned from its sleep, outside the control panel's call.
        writeAll(dir.filePath(QStringLiteral("disconnect-now")), QByteArray());
        QVERIFY2(waitUntil([&]() { return has("disconnect-given") && logged("ProjectExplorer::stopComObjects"); },
                           rowBound(kStopBoundMs)),
                 running.report().c_str());
        writeAll(dir.filePath(QStringLiteral("act-now")), QByteArray());
        QVERIFY2(waitUntil([&]() { return has("acted"); }, rowBound(kStopBoundMs)), running.report().c_str());
        const pid_t iPid = pid_t(running.program.processId());
        QVERIFY2(iPid > 0, running.report().c_str());
        ::kill(iPid, SIGTERM);
        QVERIFY2(waitUntil([&]() { return logged("QuitOnSignal::slotSignalArrived"); }, rowBound(kStopBoundMs)),
                 running.report().c_str());
        writeAll(dir.filePath(QStringLiteral("signalled")), QByteArray());
        // The quit waits for the rest of the hand-over, which takes over 50 s on two busy cores; a quit that hangs
        // writes nothing more.
        const std::function<qint64()> written = [&]() {
            return QFileInfo(strLog).size() + QFileInfo(running.strProgramLog).size();
        };
        QVERIFY2(waitWhileProgressing<qint64>([&]() { return running.program.state() == QProcess::NotRunning; },
                                              written, rowBound(kSigtermBoundMs), rowBound(150000)),
                 "the program outlived SIGTERM");
        QVERIFY2(running.program.exitStatus() == QProcess::NormalExit && running.program.exitCode() == 0,
                 running.report().c_str());
        const QStringList lLines = programLines(running.strProgramLog);

        // The held simulation keeps the turns going until the signal has been read: the case forms every time.
        qsizetype iStopEnd = -1;
        turnsOfTheStop(lLines, &iStopEnd);
        const qsizetype iStopBegin = lineWith(lLines, QStringLiteral("ProjectExplorer::stopComObjects"));
        const qsizetype iSignal = lineWith(lLines, QStringLiteral("QuitOnSignal::slotSignalArrived"), iStopBegin);
        QVERIFY2(iStopBegin >= 0 && iSignal > iStopBegin && iStopEnd > iStopBegin,
                 "the log has no disconnect with the signal after its begin");
        qInfo().noquote() << lLines.at(iStopEnd);
        if (iStopEnd < iSignal)
            QSKIP("the signal did not come during the disconnect's turns");

        // The Connect and the Start were given during the turns, before the signal, and waited.
        const qsizetype iConnectWaits =
            lineWith(lLines, QStringLiteral("RunControl::give: the connect waits for its turn"), iStopBegin);
        const qsizetype iStartWaits =
            lineWith(lLines, QStringLiteral("RunControl::give: the start waits for its turn"), iConnectWaits);
        QVERIFY2(iConnectWaits > iStopBegin && iStartWaits > iConnectWaits && iStartWaits < iSignal,
                 "the Connect and the Start of rest did not wait behind its disconnect");
        // Neither ran, then or after the quit: the log says so in one line.
        QVERIFY2(lineWith(lLines, QStringLiteral("ProjectExplorer::startComObjects"), iStopBegin) < 0,
                 "rest was connected again");
        QVERIFY2(lineWith(lLines, QStringLiteral("ProjectExplorer::startScriptObjects"), iStopBegin) < 0,
                 "rest was started again");
        QVERIFY2(has("rest-connect-1") && !has("rest-connect-2"), "the panel of rest was connected again");
        QVERIFY2(has("rest-start-1") && !has("rest-start-2"), "the panel of rest was started again");
        QVERIFY2(lineWith(lLines, QStringLiteral("RunControl::dropWaiting: the program quits: 2 commands"), iSignal) > 0,
                 running.report().c_str());
    }
};

QTEST_GUILESS_MAIN(TestCommandsDuringStopTurns)
#include "tst_commandsduringstopturns.moc"
#include "moc_programboundtest.cpp"
