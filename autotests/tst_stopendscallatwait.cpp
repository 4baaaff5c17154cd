// A Stop or Disconnect ends a script's running call at its wait, in the real program in daemon mode: a panel's timer
// function and a simulation's start() each send a numbered step, stamped with the time, then sleep 100 ms, in a loop
// of 30 steps or for ever. Another project's panel gives the command once both have sent a few steps and notes the
// time it did so. After the command no script sends more than the one step it may have had under way, no call runs
// into the watchdog, and a call that begins afterwards sleeps as written. A Start of the running project disturbs no
// loop at all. A program a stopped call runs ends with the call, and the next run starts a new one.

#include "processruns.h"
#include "programboundtest.h"

#include <QRegularExpression>

namespace {

// A step: "<P|S> <run> <n> <ms since the epoch>"; the run counts the script's start() calls.
struct Step
{
    QString strSource;
    int iRun = 0;
    int iNumber = 0;
    qint64 iMs = 0;
};

QList<Step> stepsIn(const QString& strLog)
{
    static const QRegularExpression reStep(QStringLiteral("^([PS]) (\\d+) (\\d+) (\\d+)$"));
    QList<Step> lSteps;
    for (const auto& line : logLines(strLog)) {
        const QRegularExpressionMatch match = reStep.match(line.second);
        if (match.hasMatch())
            lSteps.append({match.captured(1), match.captured(2).toInt(), match.captured(3).toInt(),
                           match.captured(4).toLongLong()});
    }
    return lSteps;
}

// The loop both scripts run: iSteps steps, or for ever when 0.
QByteArray loopOf(const char* pszSource, int iSteps)
{
    const QByteArray baCondition = iSteps > 0 ? "i < " + QByteArray::number(iSteps) : QByteArray("true");
    return QByteArray("  ++run;\n  for (var i = 0; ") + baCondition + "; ) {\n"
           "    so.sendMessage('" + pszSource + " ' + run + ' ' + ++i + ' ' + Date.now());\n"
           "    so.sleep(100);\n"
           "  }\n";
}

// Steps of one source that followed each other in one run came at least a sleep apart (less a margin for the
// clock's grain): a wait that returned early shows here. Empty when so.
QString stepsBurst(const QList<Step>& lSteps)
{
    QHash<QString, Step> last;
    for (const Step& step : lSteps) {
        const auto it = last.constFind(step.strSource);
        if (it != last.cend() && it->iRun == step.iRun && step.iNumber == it->iNumber + 1 && step.iMs - it->iMs < 80)
            return QStringLiteral("%1 step %2 came %3 ms after step %4")
                .arg(step.strSource).arg(step.iNumber).arg(step.iMs - it->iMs).arg(it->iNumber);
        last.insert(step.strSource, step);
    }
    return QString();
}

} // namespace

class TestStopEndsCallAtWait : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    void commandEndsLoopAtItsWait_data()
    {
        QTest::addColumn<int>("iSteps");       // of each loop, 0: endless
        QTest::addColumn<QByteArray>("baCommand");
        QTest::addColumn<bool>("bEnds");       // the command ends the loops
        QTest::addColumn<bool>("bRestarts");   // a new run follows: its steps sleep as written
        QTest::newRow("Stop, 30 steps") << 30 << QByteArray("pe.stopProject(p);") << true << false;
        QTest::newRow("Stop, endless loop") << 0 << QByteArray("pe.stopProject(p);") << true << false;
        QTest::newRow("Disconnect, endless loop")
            << 0 << QByteArray("pe.stopProject(p); pe.disconnectProject(p);") << true << false;
        QTest::newRow("Stop and Start, endless loop")
            << 0 << QByteArray("pe.stopProject(p); pe.startProject(p);") << true << true;
        QTest::newRow("Start again, endless loop") << 0 << QByteArray("pe.startProject(p);") << false << false;
    }

    void commandEndsLoopAtItsWait()
    {
        QFETCH(int, iSteps);
        QFETCH(QByteArray, baCommand);
        QFETCH(bool, bEnds);
        QFETCH(bool, bRestarts);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = dir.filePath(QStringLiteral("steps.vop"));
        writeAppendingLogProject(strProject, QStringLiteral("steps"));
        writePanel(strProject, 1, QStringLiteral("Panel"), QStringLiteral("panel.js"));
        writeGroup(strProject, QStringLiteral("ConfigItem1"), {{QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem3")}}});
        writeAll(dir.filePath(QStringLiteral("panel.js")),
                 "var run = 0;\n"
                 "function start() { so.timerStartSingle(so.timerCreate('go', ''), 0); }\n"
                 "function go() {\n" + loopOf("P", iSteps) + "}\n");
        addSimulation(strProject, 1, QStringLiteral("Sim"),
                      "var run = 0;\nfunction start() {\n" + loopOf("S", iSteps) + "}\n",
                      {QStringLiteral("ConfigItem3")});
        const QString strTrigger = dir.filePath(QStringLiteral("trigger"));
        const QString strControl = writeControlPanel(
            dir.path(), strProject, strTrigger,
            "so.fileOpen(so.projectDir() + '/command-at-' + Date.now(), 'w');\n  " + baCommand);

        QProcess program;
        QVERIFY(startProgram(program, strControl));
        QByteArray baOutput;
        const QString strLog = dir.filePath(QStringLiteral("sim.log"));
        const auto stepsOf = [&](const QString& strSource) {
            int n = 0;
            for (const Step& step : stepsIn(strLog))
                n += step.strSource == strSource ? 1 : 0;
            return n;
        };
        QVERIFY2(waitUntil([&]() {
                     baOutput += program.readAll();
                     return stepsOf(QStringLiteral("P")) >= 3 && stepsOf(QStringLiteral("S")) >= 3;
                 }, rowBound(60000)),
                 baOutput.right(2000).constData());
        QVERIFY2(runControlCommand(program, &baOutput, dir.path(), strTrigger), baOutput.right(2000).constData());
        // Ten sleeps' time for the steps a loop would still send.
        QTest::qWait(1000);
        if (bRestarts) {
            QVERIFY2(waitUntil([&]() {
                         baOutput += program.readAll();
                         int n = 0;
                         for (const Step& step : stepsIn(strLog))
                             n += step.iRun == 2 ? 1 : 0;
                         return n >= 10;
                     }, rowBound(60000)),
                     baOutput.right(2000).constData());
        }
        const QList<Step> lSteps = stepsIn(strLog);
        QVERIFY2(terminateWithin(program, rowBound(kSigtermBoundMs)) >= 0, "the program outlived SIGTERM");
        baOutput += program.readAll();
        QCOMPARE(program.exitCode(), 0);

        const QStringList lMarks = QDir(dir.path()).entryList({QStringLiteral("command-at-*")}, QDir::Files);
        QCOMPARE(lMarks.size(), 1);
        const qint64 iCommandMs = lMarks.first().mid(11).toLongLong();
        QVERIFY(iCommandMs > 0);
        const QString strBurst = stepsBurst(lSteps);
        QVERIFY2(strBurst.isEmpty(), qPrintable(strBurst));
        QVERIFY2(!baOutput.contains("Runtime timeout"), baOutput.right(3000).constData());
        int iAfterTheCommand[2] = {0, 0};
        int iLastRunOne[2] = {0, 0};
        for (const Step& step : lSteps) {
            const int iSource = step.strSource == QLatin1String("P") ? 0 : 1;
            if (step.iRun != 1)
                continue;
            iLastRunOne[iSource] = step.iNumber;
            if (step.iMs >= iCommandMs)
                ++iAfterTheCommand[iSource];
        }
        if (bEnds) {
            // At most the step a script had under way when the command came.
            QVERIFY2(iAfterTheCommand[0] <= 1 && iAfterTheCommand[1] <= 1,
                     qPrintable(QStringLiteral("steps after the command: panel %1, simulation %2")
                                    .arg(iAfterTheCommand[0]).arg(iAfterTheCommand[1])));
            if (iSteps > 0)
                QVERIFY(iLastRunOne[0] < iSteps && iLastRunOne[1] < iSteps);
        } else {
            // Both loops went on as before, a sleep apart: five steps at least in the second that followed.
            QVERIFY2(iAfterTheCommand[0] >= 5 && iAfterTheCommand[1] >= 5,
                     qPrintable(QStringLiteral("steps after the command: panel %1, simulation %2")
                                    .arg(iAfterTheCommand[0]).arg(iAfterTheCommand[1])));
        }
    }

    // A panel's start() runs a program of a minute on a handle made at load; it leaves a helper in the background
    // and appends both numbers to "runs". Another project's panel gives Stop once the program runs, and Start half
    // a second later. The program and its helper are gone soon after the Stop, the stopped call returns nothing,
    // and the Start's run starts a program of its own; the quit ends that one.
    void stoppedProgramRunEndsAndTheNextRunsANewOne()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeAll(dir.filePath(QStringLiteral("run.sh")), "sleep 60 &\necho $$ $! >> runs\nwait\n");
        const QString strProject = writePanelProject(
            dir.path(), QStringLiteral("exec"),
            "var h = so.processOpen('/bin/sh'); so.processSetParameter(h, 'run.sh');\n"
            "function start() { so.timerStartSingle(so.timerCreate('go', ''), 0); }\n"
            "function go() {\n"
            "  var ok = so.processExecute(h);\n"
            "  so.fileOpen(so.projectDir() + '/returned-' + ok + '-' + Date.now(), 'w');\n"
            "}\n");
        const QString strTrigger = dir.filePath(QStringLiteral("trigger"));
        const QString strControl = writeControlPanel(
            dir.path(), strProject, strTrigger,
            "pe.stopProject(p);\n  so.timerStartSingle(so.timerCreate('again', ''), 500);",
            "function again() { pe.startProject(p); so.fileOpen(so.projectDir() + '/started', 'w'); }\n");

        QProcess program;
        QVERIFY(startProgram(program, strControl));
        QByteArray baOutput;
        const QString strRuns = dir.filePath(QStringLiteral("runs"));
        const auto runs = [&]() {
            baOutput += program.readAll();
            QList<QList<qint64>> lRuns;
            for (const QByteArray& baLine : readAll(strRuns).split('\n')) {
                const QList<QByteArray> lWords = baLine.simplified().split(' ');
                if (lWords.size() == 2)
                    lRuns.append({lWords.at(0).toLongLong(), lWords.at(1).toLongLong()});
            }
            return lRuns;
        };
        QVERIFY2(waitUntil([&]() { return runs().size() == 1; }, rowBound(60000)), baOutput.right(2000).constData());
        const QList<qint64> lFirst = runs().first();
        QVERIFY2(runControlCommand(program, &baOutput, dir.path(), strTrigger), baOutput.right(2000).constData());
        // Ended with the call; run to its end, it would take a minute.
        QVERIFY2(waitUntil([&]() {
                     baOutput += program.readAll();
                     return !processRuns(lFirst.at(0)) && !processRuns(lFirst.at(1));
                 }, rowBound(20000)),
                 baOutput.right(2000).constData());
        QVERIFY2(waitUntil([&]() { return runs().size() == 2; }, rowBound(60000)), baOutput.right(2000).constData());
        const QList<qint64> lSecond = runs().at(1);
        QVERIFY(lSecond.at(0) != lFirst.at(0));
        QVERIFY(processRuns(lSecond.at(0)));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("started"))));
        // Neither run has returned: the first was stopped, the second runs.
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("returned-*")}, QDir::Files).isEmpty());

        QVERIFY2(terminateWithin(program, rowBound(kSigtermBoundMs)) >= 0, "the program outlived SIGTERM");
        baOutput += program.readAll();
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(waitUntil([&]() { return !processRuns(lSecond.at(0)) && !processRuns(lSecond.at(1)); },
                           rowBound(20000)),
                 "the second run's program outlived the program");
        QCOMPARE(runs().size(), 2);
        QVERIFY2(!baOutput.contains("already running"), baOutput.right(3000).constData());
        QVERIFY2(!baOutput.contains("Runtime timeout"), baOutput.right(3000).constData());
    }
};

QTEST_GUILESS_MAIN(TestStopEndsCallAtWait)
#include "tst_stopendscallatwait.moc"
#include "moc_programboundtest.cpp"
