// Commands of one project given while its Stop or Disconnect still runs, in the real program in daemon mode. The
// project "steps" has a panel and a simulation; each notes every call of its command functions (connect, start,
// stop, disconnect) in a file name of its own, numbered in order, and its stop() and disconnect() sleep a second.
// The control project "ctl" opens, connects and starts "steps"; its panels give one command each, the first once
// the test asks, each later one as soon as the first stop() or disconnect() of "steps" has begun and the command
// before it was given. Every command is carried out once the one before it has finished, in the order given: the
// scripts see their command functions called in exactly that order, none of them inside another's stop().

#include "programboundtest.h"

#include <QRegularExpression>

#include <csignal>

namespace {

// What a script notes: "<source>-<instance>-<n>-<what>" in the directory strDir, n counting its notes.
QByteArray noter(const QString& strDir, const char* pszSource)
{
    return "var seq = 0, instance = Date.now() + '' + Math.floor(Math.random() * 1000);\n"
           "function note(what) {\n"
           "  so.fileClose(so.fileOpen('" + QFile::encodeName(strDir) + "/" + pszSource +
           "-' + instance + '-' + (++seq) + '-' + what + '-' + Date.now(), 'w'));\n"
           "}\n";
}

// The command functions, noted; stop() and disconnect() sleep iSleepMs (a second) between their two notes. baBegin
// runs first in both; baStart ends start().
QByteArray commandFunctions(const QString& strDir, const char* pszSource, const QByteArray& baBegin = QByteArray(),
                            const QByteArray& baStart = QByteArray(), int iSleepMs = 1000)
{
    const QByteArray baSleep = "so.sleep(" + QByteArray::number(iSleepMs) + ");";
    return noter(strDir, pszSource) +
           "function connect() { note('connect'); }\n"
           "function start() { note('start'); " + baStart + " }\n"
           "function stop() { " + baBegin + " note('stop'); " + baSleep + " note('stopped'); }\n"
           "function disconnect() { " + baBegin + " note('disconnect'); " + baSleep + " note('disconnected'); }\n";
}

struct Note
{
    QString strInstance;
    int iNumber = 0;
    QString strWhat;
    qint64 iMs = 0;
};

// The notes of one source, in order: by instance (each Connect of a simulation makes a new one), then by number.
QList<Note> notesOf(const QString& strDir, const QString& strSource)
{
    static const QRegularExpression reNote(QStringLiteral("^[A-Za-z0-9]+-(\\d+)-(\\d+)-([a-z]+)-(\\d+)$"));
    QList<Note> lNotes;
    for (const QString& strName : QDir(strDir).entryList({strSource + QStringLiteral("-*")}, QDir::Files)) {
        const QRegularExpressionMatch match = reNote.match(strName);
        if (match.hasMatch())
            lNotes.append({match.captured(1), match.captured(2).toInt(), match.captured(3), match.captured(4).toLongLong()});
    }
    // An instance's name begins with the time it was made, all of one length.
    std::sort(lNotes.begin(), lNotes.end(), [](const Note& a, const Note& b) {
        return a.strInstance != b.strInstance ? a.strInstance < b.strInstance : a.iNumber < b.iNumber;
    });
    return lNotes;
}

QString whatOf(const QList<Note>& lNotes)
{
    QStringList lWhat;
    for (const Note& note : lNotes)
        lWhat.append(note.strWhat);
    return lWhat.join(QLatin1Char(' '));
}

// The time of the first note strWhat of strSource; -1 when there is none.
qint64 timeOf(const QList<Note>& lNotes, const QString& strWhat)
{
    for (const Note& note : lNotes) {
        if (note.strWhat == strWhat)
            return note.iMs;
    }
    return -1;
}

// The control project: its panel gives lCalls[k] to "steps" (the variable p), the first once strTrigger exists,
// every later one once the first stop() or disconnect() of "steps" has begun (the file "stopping"). It notes
// "given-k" right after each.
QString writeControlProject(const QString& strDir, const QString& strProject, const QString& strTrigger,
                            const QStringList& lCalls)
{
    const QByteArray baDir = QFile::encodeName(strDir);
    QByteArray baCommands;
    for (const QString& strCall : lCalls)
        baCommands += "  function() { " + strCall.toUtf8() + " },\n";
    return writePanelProject(strDir, QStringLiteral("ctl"),
                             "var pe, p, w, k = 0;\n"
                             "var commands = [\n" + baCommands + "];\n"
                             "function connect() {\n"
                             "  pe = so.projectExplorer();\n"
                             "  p = pe.openProject('" + QFile::encodeName(strProject) + "');\n"
                             "  pe.connectProject(p);\n  pe.startProject(p);\n"
                             "  w = so.timerCreate('cue', ''); so.timerStartCyclic(w, 10);\n"
                             "}\n"
                             "function cue() {\n"
                             "  if (!so.fileExists(k == 0 ? '" + QFile::encodeName(strTrigger) + "' : '" + baDir +
                             "/stopping')) return;\n"
                             "  commands[k]();\n"
                             "  so.fileClose(so.fileOpen('" + baDir + "/given-' + k, 'w'));\n"
                             "  if (++k == commands.length) so.timerStop(w);\n"
                             "}\n");
}

} // namespace

class TestRunControlQueue : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    void commandsDuringAStopRunInOrder_data();
    void commandsDuringAStopRunInOrder();
    void signalQuitsWithACloseBehindADisconnect();
    void signalBoundsTheStopOfACommandThatRuns_data();
    void signalBoundsTheStopOfACommandThatRuns();
    void otherProjectsGoOnWhileASimulationsStopSequenceWaits_data();
    void otherProjectsGoOnWhileASimulationsStopSequenceWaits();
};

void TestRunControlQueue::commandsDuringAStopRunInOrder_data()
{
    QTest::addColumn<QStringList>("lCommands");
    QTest::addColumn<QString>("strPanel");      // the panel's notes, in order
    QTest::addColumn<QString>("strSimulation"); // the simulation's
    QTest::newRow("Stop, Start") << QStringList{QStringLiteral("stopProject"), QStringLiteral("startProject")}
                                 << QStringLiteral("connect start stop stopped start")
                                 << QStringLiteral("connect start stop stopped start");
    QTest::newRow("Stop, Start, Stop, Start")
        << QStringList{QStringLiteral("stopProject"), QStringLiteral("startProject"), QStringLiteral("stopProject"),
                       QStringLiteral("startProject")}
        << QStringLiteral("connect start stop stopped start stop stopped start")
        << QStringLiteral("connect start stop stopped start stop stopped start");
    QTest::newRow("Stop, Start, Start") << QStringList{QStringLiteral("stopProject"), QStringLiteral("startProject"),
                                                       QStringLiteral("startProject")}
                                        << QStringLiteral("connect start stop stopped start")
                                        << QStringLiteral("connect start stop stopped start");
    // The second Stop finds the project stopped as the first has left it: nobody's stop() runs again.
    QTest::newRow("Stop, Stop") << QStringList{QStringLiteral("stopProject"), QStringLiteral("stopProject")}
                                << QStringLiteral("connect start stop stopped")
                                << QStringLiteral("connect start stop stopped");
    // A disconnect of a started project stops it first, as its Stop would, then its devices: the panel's
    // disconnect() runs, the simulation is closed and made anew at the Connect, which connects it again.
    QTest::newRow("Disconnect, Connect")
        << QStringList{QStringLiteral("disconnectProject"), QStringLiteral("connectProject")}
        << QStringLiteral("connect start stop stopped disconnect disconnected connect")
        << QStringLiteral("connect start stop stopped disconnect disconnected connect");
}

namespace {

// The project "steps" and the control project giving lCommands to it; returns the control project's file. The
// panel's stop() and disconnect() sleep iSleepMs.
QString writeProjects(const QTemporaryDir& dir, const QStringList& lCommands, int iSleepMs = 1000)
{
    const QString strProject = dir.filePath(QStringLiteral("steps.vop"));
    writeAppendingLogProject(strProject, QStringLiteral("steps"));
    writePanel(strProject, 1, QStringLiteral("Panel"), QStringLiteral("panel.js"));
    // The panel says when its stop() or disconnect() has begun, for the control panel's cue. Once started it sleeps
    // in a loop, as a panel that sends steps does: the first command waits for that call, which ends at its wait.
    writeAll(dir.filePath(QStringLiteral("panel.js")),
             commandFunctions(dir.path(), "P",
                              "so.fileClose(so.fileOpen('" + QFile::encodeName(dir.path()) + "/stopping', 'w'));",
                              "started();", iSleepMs) +
                 "var loop;\n"
                 "function looping() { for (;;) so.sleep(100); }\n"
                 "function started() { if (!loop) loop = so.timerCreate('looping', ''); so.timerStartSingle(loop, 0); }\n");
    addSimulation(strProject, 1, QStringLiteral("Sim"), commandFunctions(dir.path(), "S"),
                  {QStringLiteral("ConfigItem3")});
    const QString strTrigger = dir.filePath(QStringLiteral("trigger"));
    QStringList lCalls;
    for (const QString& strCommand : std::as_const(lCommands))
        lCalls.append(QStringLiteral("pe.%1(p);").arg(strCommand));
    return writeControlProject(dir.path(), strProject, strTrigger, lCalls);
}

// Starts the program on the control project and waits until "steps" has connected and started its panel and its
// simulation, reading the program's output into *pbaOutput meanwhile.
bool startUntilStepsRun(QProcess& program, const QString& strControl, const QString& strDir, QByteArray* pbaOutput)
{
    if (!startProgram(program, strControl))
        return false;
    return waitUntil([&]() {
        *pbaOutput += program.readAll();
        return whatOf(notesOf(strDir, QStringLiteral("P"))) == QLatin1String("connect start")
               && whatOf(notesOf(strDir, QStringLiteral("S"))) == QLatin1String("connect start");
    }, rowBound(60000));
}

// Gives the control panel its cue and waits until the file strName appears in strDir, reading the program's output
// into *pbaOutput meanwhile.
bool triggerUntil(QProcess& program, const QString& strDir, const QString& strName, QByteArray* pbaOutput)
{
    writeAll(QDir(strDir).filePath(QStringLiteral("trigger")), "go");
    return waitUntil([&]() {
        *pbaOutput += program.readAll();
        return QFile::exists(QDir(strDir).filePath(strName));
    }, rowBound(60000));
}

} // namespace

void TestRunControlQueue::commandsDuringAStopRunInOrder()
{
    QFETCH(QStringList, lCommands);
    QFETCH(QString, strPanel);
    QFETCH(QString, strSimulation);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strControl = writeProjects(dir, lCommands);
    const QString strTrigger = dir.filePath(QStringLiteral("trigger"));

    QProcess program;
    QByteArray baOutput;
    const auto read = [&]() { baOutput += program.readAll(); };
    QVERIFY2(startUntilStepsRun(program, strControl, dir.path(), &baOutput), baOutput.right(2000).constData());
    writeAll(strTrigger, "go");
    const QString strLastGiven = dir.filePath(QStringLiteral("given-%1").arg(lCommands.size() - 1));
    // Every command given, and the scripts as far as they are to get: a lost command leaves them short for good.
    const bool bDone = waitUntil([&]() {
        read();
        return QFile::exists(strLastGiven)
               && whatOf(notesOf(dir.path(), QStringLiteral("P"))).size() >= strPanel.size()
               && whatOf(notesOf(dir.path(), QStringLiteral("S"))).size() >= strSimulation.size();
    }, rowBound(60000));
    // Two more seconds for anything that would still come after.
    QTest::qWait(2000);
    read();
    const QList<Note> lPanel = notesOf(dir.path(), QStringLiteral("P"));
    const QList<Note> lSimulation = notesOf(dir.path(), QStringLiteral("S"));
    const bool bEnded = terminateWithin(program, rowBound(kSigtermBoundMs)) >= 0;
    read();
    QVERIFY2(bEnded, qPrintable(QStringLiteral("the program outlived SIGTERM: ") + QString::fromUtf8(baOutput.right(4000))));
    QVERIFY2(bDone, qPrintable(QStringLiteral("panel: %1 | simulation: %2 | %3")
                                   .arg(whatOf(lPanel), whatOf(lSimulation),
                                        QString::fromUtf8(baOutput.right(2000)))));
    QCOMPARE(whatOf(lPanel), strPanel);
    QCOMPARE(whatOf(lSimulation), strSimulation);
    // The later commands were given while the first stop() or disconnect() still slept: what the row is about.
    const qint64 iFirstEnd = qMax(timeOf(lPanel, QStringLiteral("stopped")), timeOf(lPanel, QStringLiteral("disconnected")));
    const QFileInfo lastGiven(strLastGiven);
    QVERIFY2(lastGiven.lastModified().toMSecsSinceEpoch() <= iFirstEnd,
             "the commands came after the first stop had ended: the machine was too slow for the row");
    QVERIFY2(!baOutput.contains("Runtime timeout"), baOutput.right(3000).constData());
}

// A close given while the project's Disconnect runs waits for it; a quit signal then goes first and is not held
// behind that close: the program ends, and the close that waited is dropped with the other commands.
void TestRunControlQueue::signalQuitsWithACloseBehindADisconnect()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strControl =
        writeProjects(dir, {QStringLiteral("disconnectProject"), QStringLiteral("closeProject")});
    QProcess program;
    QByteArray baOutput;
    const auto read = [&]() { baOutput += program.readAll(); };
    QVERIFY2(startUntilStepsRun(program, strControl, dir.path(), &baOutput), baOutput.right(2000).constData());
    QVERIFY2(triggerUntil(program, dir.path(), QStringLiteral("given-1"), &baOutput), baOutput.right(2000).constData());
    const bool bCloseWaited = !whatOf(notesOf(dir.path(), QStringLiteral("P"))).contains(QLatin1String("disconnected"));
    const qint64 iMs = terminateWithin(program, rowBound(kSigtermBoundMs));
    read();
    QVERIFY2(bCloseWaited, "the disconnect had ended before the close was given: the machine was too slow for the row");
    QVERIFY2(iMs >= 0, baOutput.right(3000).constData());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(baOutput.contains("RunControl::dropWaiting: the program quits: 1 commands"), baOutput.right(3000).constData());
}

void TestRunControlQueue::signalBoundsTheStopOfACommandThatRuns_data()
{
    QTest::addColumn<QString>("strCommand");
    QTest::addColumn<QString>("strCut"); // the panel's note its cut call never reaches
    QTest::newRow("Stop") << QStringLiteral("stopProject") << QStringLiteral("stopped");
    QTest::newRow("Disconnect") << QStringLiteral("disconnectProject") << QStringLiteral("disconnected");
    QTest::newRow("Close") << QStringLiteral("closeProject") << QStringLiteral("stopped");
}

// Another project's panel gives the command, and the panel of "steps" sleeps in its stop() or disconnect() for two
// minutes; SIGTERM comes while it sleeps. The daemon's quit begins when the signal is read, and the call of the
// command that runs then ends at the quit's bound, as the quit's own stop() would: the program ends long before.
void TestRunControlQueue::signalBoundsTheStopOfACommandThatRuns()
{
    QFETCH(QString, strCommand);
    QFETCH(QString, strCut);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strControl = writeProjects(dir, {strCommand}, 120000);
    QProcess program;
    QByteArray baOutput;
    const auto read = [&]() { baOutput += program.readAll(); };
    QVERIFY2(startUntilStepsRun(program, strControl, dir.path(), &baOutput), baOutput.right(2000).constData());
    QVERIFY2(triggerUntil(program, dir.path(), QStringLiteral("stopping"), &baOutput), baOutput.right(2000).constData());
    QTest::qWait(300);
    const qint64 iMs = terminateWithin(program, rowBound(kSigtermBoundMs));
    read();
    QVERIFY2(iMs >= 0, qPrintable(QStringLiteral("the program outlived SIGTERM: ") + QString::fromUtf8(baOutput.right(3000))));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(!whatOf(notesOf(dir.path(), QStringLiteral("P"))).contains(strCut), baOutput.right(3000).constData());
    QVERIFY2(baOutput.contains("the stop sequence has run its bound at a quit"), baOutput.right(3000).constData());
}

void TestRunControlQueue::otherProjectsGoOnWhileASimulationsStopSequenceWaits_data()
{
    QTest::addColumn<QByteArray>("baCommands"); // what the control panel gives "waiting"
    QTest::addColumn<int>("iStopSleepMs");
    QTest::addColumn<int>("iDisconnectSleepMs");
    // The function the GUI thread waits for: its notes before and after its sleep.
    QTest::addColumn<QString>("strBegin");
    QTest::addColumn<QString>("strEnd");
    QTest::addColumn<QString>("strNotes"); // the simulation's notes, in order
    // The Disconnect of the started project stops it first.
    const QString strDisconnected = QStringLiteral("connect start stop stopped disconnect disconnected");
    QTest::newRow("disconnect() sleeps 2 s") << QByteArray("pe.disconnectProject(p);") << 0 << 2000
                                             << QStringLiteral("disconnect") << QStringLiteral("disconnected")
                                             << strDisconnected;
    // Longer than the stop sequence's bound at a quit (ProgramQuit::s_iStopSequenceBoundMs): no quit, no cut.
    QTest::newRow("disconnect() sleeps 5 s") << QByteArray("pe.disconnectProject(p);") << 0 << 5000
                                             << QStringLiteral("disconnect") << QStringLiteral("disconnected")
                                             << strDisconnected;
    // The Stop returns at once; the Disconnect waits for the stop() before it stops the devices.
    QTest::newRow("stop() sleeps 5 s") << QByteArray("pe.stopProject(p); pe.disconnectProject(p);") << 5000 << 0
                                       << QStringLiteral("stop") << QStringLiteral("stopped")
                                       << QStringLiteral("connect start stop stopped disconnect disconnected");
}

// While the GUI thread waits for a simulation's stop() or disconnect() that sleeps, the program goes on: the
// panel of the project "ticker" notes a tick every 50 ms, and once the simulation's function has begun it stops
// the project "other", whose panel notes its stop() at once. The control project "ctl" gives the commands to the
// simulation's project "waiting". The function runs to its end, whatever it sleeps. (A GUI thread that held on a
// semaphore took no tick and no Stop until the function had returned, and cut it after the stop sequence's bound.)
void TestRunControlQueue::otherProjectsGoOnWhileASimulationsStopSequenceWaits()
{
    QFETCH(QByteArray, baCommands);
    QFETCH(int, iStopSleepMs);
    QFETCH(int, iDisconnectSleepMs);
    QFETCH(QString, strBegin);
    QFETCH(QString, strEnd);
    QFETCH(QString, strNotes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray baDir = QFile::encodeName(dir.path());
    const QString strWaiting = dir.filePath(QStringLiteral("waiting.vop"));
    writeAppendingLogProject(strWaiting, QStringLiteral("waiting"));
    // The cue for the other project's Stop comes after the function's first note, right before its sleep: a Stop
    // it lets run can come no earlier than that note, however the threads are scheduled.
    const QByteArray baBegun = "so.fileClose(so.fileOpen('" + baDir + "/stopping', 'w'));";
    addSimulation(strWaiting, 1, QStringLiteral("Sim"),
                  noter(dir.path(), "S") +
                      "function connect() { note('connect'); }\n"
                      "function start() { note('start'); }\n"
                      // A Disconnect's stop() that does not sleep gives no cue: the disconnect() after it does.
                      "function stop() { note('stop'); " + (iStopSleepMs > 0 ? baBegun : QByteArray()) + " so.sleep("
                      + QByteArray::number(iStopSleepMs) + "); note('stopped'); }\n"
                      "function disconnect() { note('disconnect'); " + baBegun + " so.sleep(" +
                      QByteArray::number(iDisconnectSleepMs) + "); note('disconnected'); }\n",
                  {QStringLiteral("ConfigItem3")});
    const QString strTrigger = dir.filePath(QStringLiteral("trigger"));
    const QString strControl = writeControlPanel(dir.path(), strWaiting, strTrigger, baCommands);
    const QString strOther = writePanelProject(dir.path(), QStringLiteral("other"),
                                               noter(dir.path(), "O") +
                                                   "function connect() { note('connect'); }\n"
                                                   "function stop() { note('stop'); }\n");
    const QString strTicker = writePanelProject(
        dir.path(), QStringLiteral("ticker"),
        noter(dir.path(), "K") +
            "var pe, o, given = false;\n"
            "function connect() {\n"
            "  pe = so.projectExplorer();\n"
            "  o = pe.openProject('" + QFile::encodeName(strOther) + "');\n"
            "  pe.connectProject(o);\n  pe.startProject(o);\n"
            "  var c = pe.openProject('" + QFile::encodeName(strControl) + "');\n"
            "  pe.connectProject(c);\n  pe.startProject(c);\n"
            "  so.timerStartCyclic(so.timerCreate('tick', ''), 50);\n"
            "}\n"
            "function tick() {\n"
            "  if (!so.fileExists('" + QFile::encodeName(strTrigger) + "')) return;\n"
            "  note('tick');\n"
            "  if (given || !so.fileExists('" + baDir + "/stopping')) return;\n"
            "  given = true;\n  pe.stopProject(o);\n"
            "}\n");

    QProcess program;
    QByteArray baOutput;
    const auto read = [&]() { baOutput += program.readAll(); };
    QVERIFY(startProgram(program, strTicker));
    QVERIFY2(waitUntil([&]() {
                 read();
                 return whatOf(notesOf(dir.path(), QStringLiteral("S"))) == QLatin1String("connect start")
                        && whatOf(notesOf(dir.path(), QStringLiteral("O"))) == QLatin1String("connect");
             }, rowBound(60000)),
             baOutput.right(2000).constData());
    writeAll(strTrigger, "go");
    QVERIFY2(waitUntil([&]() {
                 read();
                 return numberInFileName(dir.path(), QStringLiteral("done-")) >= 0;
             }, rowBound(60000)),
             baOutput.right(2000).constData());
    const int iCommandMs = numberInFileName(dir.path(), QStringLiteral("done-"));
    const QList<Note> lSimulation = notesOf(dir.path(), QStringLiteral("S"));
    const QList<Note> lOther = notesOf(dir.path(), QStringLiteral("O"));
    const QList<Note> lTicks = notesOf(dir.path(), QStringLiteral("K"));
    const bool bEnded = terminateWithin(program, rowBound(kSigtermBoundMs)) >= 0;
    read();
    QVERIFY2(bEnded, baOutput.right(3000).constData());
    qInfo().noquote() << QStringLiteral("the commands took %1 ms").arg(iCommandMs);

    // The function ran to its end, and the command returned only after it had.
    QCOMPARE(whatOf(lSimulation), strNotes);
    const qint64 iBegin = timeOf(lSimulation, strBegin);
    const qint64 iEnd = timeOf(lSimulation, strEnd);
    QVERIFY(iBegin > 0 && iEnd >= iBegin);
    const QFileInfo done(dir.filePath(QStringLiteral("done-%1").arg(iCommandMs)));
    // A file's time stamp comes from the kernel's coarse clock, up to a tick behind the script's Date.now(); a command
    // that did not wait would return seconds early.
    constexpr qint64 kCoarseClockMs = 20;
    QVERIFY2(done.lastModified().toMSecsSinceEpoch() >= iEnd - kCoarseClockMs,
             "the command returned before the function had");
    // Another project's Stop, given once the function had begun, was taken while it slept.
    const qint64 iOtherStop = timeOf(lOther, QStringLiteral("stop"));
    const QString strOtherStop =
        QStringLiteral("the other project's stop() ran %1 ms after the sleep began, which lasted %2 ms")
            .arg(iOtherStop < 0 ? -1 : iOtherStop - iBegin)
            .arg(iEnd - iBegin);
    qInfo().noquote() << strOtherStop;
    QVERIFY2(iOtherStop >= iBegin && iOtherStop < iEnd, qPrintable(strOtherStop));
    // The other project's timer went on through the sleep: no pause near its length between two ticks around it.
    qint64 iLongestGapMs = -1;
    qint64 iPrevious = -1;
    for (const Note& note : lTicks) {
        if (iPrevious >= 0 && note.iMs >= iBegin && iPrevious <= iEnd)
            iLongestGapMs = qMax(iLongestGapMs, note.iMs - iPrevious);
        iPrevious = note.iMs;
    }
    const int iSleepMs = qMax(iStopSleepMs, iDisconnectSleepMs);
    qInfo().noquote() << QStringLiteral("the longest pause between two ticks during the %1 ms sleep: %2 ms")
                             .arg(iSleepMs)
                             .arg(iLongestGapMs);
    QVERIFY2(iLongestGapMs >= 0 && iLongestGapMs < iSleepMs / 2,
             qPrintable(QStringLiteral("%1 ticks; the longest pause %2 ms").arg(lTicks.size()).arg(iLongestGapMs)));
}

QTEST_GUILESS_MAIN(TestRunControlQueue)
#include "tst_runcontrolqueue.moc"
#include "moc_programboundtest.cpp"
