// A quit signal begins the quit only once its question is answered: the real program with a changed project gets
// SIGTERM, SIGINT or SIGHUP, the save question waits three seconds and is cancelled, and meanwhile a simulation fed
// by a process device and a panel's timer go on as usual: nothing is dropped, no call is stopped. The next signal
// asks again, and one more while that question waits quits. A signal while a project's scripts are still being set
// up neither calls their files unreadable nor shows a box.
//
// The program runs as a child: this test program started again, which then runs the program's own start-up
// (runVorantis) and answers the save question with Cancel once, after a while.
#include "app/startup.h"

#include "simulationprojects.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// Set in the environment of a child: how long it lets the first save question wait before it cancels it.
const char g_szCancelsVariable[] = "VORANTIS_CHILD_CANCELS_AFTER_MS";
const QByteArray g_baQuestionWaits = "question waits";
const QByteArray g_baCancelled = "question cancelled";

// ---- the child: the real program, which cancels the first save question -----------------------------------

void startCanceller()
{
    const int iAfterMs = qEnvironmentVariableIntValue(g_szCancelsVariable);
    auto* pTimer = new QTimer(QCoreApplication::instance());
    // Guarded: the next question's box may be made where the last one was.
    auto pSeen = std::make_shared<QPointer<QMessageBox>>();
    auto pCancelled = std::make_shared<bool>(false);
    QObject::connect(pTimer, &QTimer::timeout, pTimer, [pSeen, pCancelled, iAfterMs]() {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox || !pBox->isVisible() || !pBox->windowTitle().contains(QLatin1String("has changed!"))
            || pBox == pSeen->data())
            return;
        *pSeen = pBox;
        std::fprintf(stdout, "%s\n", g_baQuestionWaits.constData());
        std::fflush(stdout);
        if (std::exchange(*pCancelled, true))
            return;
        QTimer::singleShot(iAfterMs, pBox, [pBox]() {
            std::fprintf(stdout, "%s\n", g_baCancelled.constData());
            std::fflush(stdout);
            pBox->reject();
        });
    });
    pTimer->start(20);
}

// ---- the test --------------------------------------------------------------------------------------------

// One run of the program in its own program directory, where it keeps its pid file.
struct Run
{
    QTemporaryDir dir;
    QProcess process;
    QByteArray baOutput;
    QString filePath(const QString& strName) const { return dir.filePath(strName); }
    void read() { baOutput += process.readAllStandardOutput(); }
    bool waitForOutput(const QByteArray& baText, qsizetype iFrom, int iMs)
    {
        return waitUntil([&]() {
            read();
            return baOutput.indexOf(baText, iFrom) >= 0;
        }, iMs);
    }
    void signal(int iSignal) { ::kill(pid_t(process.processId()), iSignal); }
    ~Run()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// Whether the numbers of the texts "<strPrefix><n>" run on by one from the first; else what broke.
QString gapIn(const QStringList& lTexts, const QString& strPrefix)
{
    int iLast = -1;
    for (const QString& strText : lTexts) {
        const int iNumber = strText.mid(strPrefix.size()).toInt();
        if (iLast >= 0 && iNumber != iLast + 1)
            return QStringLiteral("%1%2 after %3").arg(strPrefix).arg(iNumber).arg(iLast);
        iLast = iNumber;
    }
    return QString();
}

} // namespace

class TestQuitSignalQuestion : public QObject
{
    Q_OBJECT

private:
    QString m_strProgram = QCoreApplication::applicationFilePath();

    // Starts the program (this test program as its child) in the run's directory.
    bool start(Run& run, const QStringList& lArguments, int iCancelAfterMs)
    {
        const QString strProgram = run.filePath(QStringLiteral("vorantis"));
        if (!QFile::copy(m_strProgram, strProgram))
            return false;
        QFile::setPermissions(strProgram, QFile::permissions(strProgram) | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QString::fromLatin1(g_szCancelsVariable), QString::number(iCancelAfterMs));
        environment.insert(QStringLiteral("HOME"), run.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), run.filePath(QStringLiteral("home/.config")));
        run.process.setProcessEnvironment(environment);
        run.process.setProcessChannelMode(QProcess::MergedChannels);
        run.process.start(strProgram, QStringList{QStringLiteral("-l"), QStringLiteral("stdout")} + lArguments);
        return run.process.waitForStarted(30000);
    }

private Q_SLOTS:
    void initTestCase() { g_programDeadline.setRemainingTime(kProgramBoundMs); }

    void cancelledQuestionLeavesEverythingRunning_data()
    {
        QTest::addColumn<int>("iSignal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }

    void cancelledQuestionLeavesEverythingRunning()
    {
        QFETCH(int, iSignal);
        Run run;
        QVERIFY(run.dir.isValid());
        const QString strProject = run.filePath(QStringLiteral("sim.vop"));
        // A process device counts steadily into the simulation, which forwards every number to the log.
        writeAll(run.filePath(QStringLiteral("counter.sh")),
                 "i=0; while [ $i -lt 1000000 ]; do i=$((i+1)); echo $i; sleep 0.002; done\n");
        writeProject(strProject, QStringLiteral("Counter"), {QStringLiteral("ConfigItem2")},
                     {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                      {QStringLiteral("DeviceName"), QStringLiteral("/bin/sh")},
                      {QStringLiteral("Parameters"), run.filePath(QStringLiteral("counter.sh"))},
                      {QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")}},
                     QStringLiteral("Sim"), QStringLiteral("sim.js"));
        writeAll(run.filePath(QStringLiteral("sim.js")),
                 "function processMessage(t, s, payload, m) { so.sendMessage('S ' + payload.trim()); return true; }\n");
        // The scene window's size is stored: the change below is the only thing to ask about.
        writeGroup(strProject, QStringLiteral("ConfigViewer"),
                   {{QStringLiteral("Geometry"), QRect(0, 0, 400, 300)}, {QStringLiteral("Title"), QStringLiteral("sim")}});
        writePanel(strProject, 4, QStringLiteral("Panel"), QStringLiteral("panel.js"));
        writeGroup(strProject, QStringLiteral("ConfigItem4"), {{QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem3")}}});
        writeAll(run.filePath(QStringLiteral("panel.js")),
                 "var k = 0;\n"
                 "function connect() { so.timerStartCyclic(so.timerCreate('tick', ''), 100); }\n"
                 "function tick() { so.sendMessage('tick ' + ++k); }\n");
        QVERIFY(start(run, {QStringLiteral("-s"), strProject}, 3000));
        const QString strLog = run.filePath(QStringLiteral("sim.log"));
        const auto texts = [&](const QString& strSource, const QString& strPrefix) {
            return textsOf(logLines(strLog), strSource, strPrefix);
        };
        QVERIFY2(waitUntil([&]() {
                     run.read();
                     return texts(QStringLiteral("Sim"), QStringLiteral("S ")).size() >= 100
                            && texts(QStringLiteral("Panel"), QStringLiteral("tick ")).size() >= 3;
                 }, rowBound(60000)),
                 (run.baOutput.right(2000) + readAll(strLog).right(500)).constData());
        // Unsaved work in the file, as an edit the program has written.
        QFile file(strProject);
        QVERIFY(file.open(QIODevice::Append));
        file.write("\n[Extra]\nKey=1\n");
        file.close();

        run.signal(iSignal);
        QVERIFY2(run.waitForOutput(g_baQuestionWaits, 0, rowBound(30000)), run.baOutput.right(2000).constData());
        const qsizetype iAsked = run.baOutput.indexOf(g_baQuestionWaits);
        const int iTicksAsked = texts(QStringLiteral("Panel"), QStringLiteral("tick ")).size();
        const int iLinesAsked = texts(QStringLiteral("Sim"), QStringLiteral("S ")).size();
        QVERIFY2(run.waitForOutput(g_baCancelled, iAsked, rowBound(30000)), run.baOutput.right(2000).constData());
        const int iTicksCancelled = texts(QStringLiteral("Panel"), QStringLiteral("tick ")).size();
        const int iLinesCancelled = texts(QStringLiteral("Sim"), QStringLiteral("S ")).size();
        // While the question waited (three seconds), the panel's timer and the simulation went on.
        QVERIFY2(iTicksCancelled - iTicksAsked >= 5,
                 qPrintable(QStringLiteral("ticks %1 -> %2").arg(iTicksAsked).arg(iTicksCancelled)));
        QVERIFY2(iLinesCancelled > iLinesAsked,
                 qPrintable(QStringLiteral("lines %1 -> %2").arg(iLinesAsked).arg(iLinesCancelled)));
        // And after the Cancel they still do.
        QVERIFY2(waitUntil([&]() {
                     run.read();
                     return texts(QStringLiteral("Panel"), QStringLiteral("tick ")).size() >= iTicksCancelled + 3;
                 }, rowBound(30000)),
                 run.baOutput.right(2000).constData());
        const QStringList lLines = texts(QStringLiteral("Sim"), QStringLiteral("S "));
        const QString strGap = gapIn(lLines, QStringLiteral("S "));
        QVERIFY2(strGap.isEmpty(), qPrintable(strGap));
        const QByteArray baBeforeTheEnd = run.baOutput;
        QVERIFY2(!baBeforeTheEnd.contains("messages dropped"), baBeforeTheEnd.right(3000).constData());
        QVERIFY2(!baBeforeTheEnd.contains("Script: call stopped"), baBeforeTheEnd.right(3000).constData());
        QVERIFY2(!baBeforeTheEnd.contains(", interrupt"), baBeforeTheEnd.right(3000).constData());

        // The next signal is a first one again: it asks, and one more while the question waits quits.
        const qsizetype iSecondFrom = run.baOutput.size();
        run.signal(iSignal);
        QVERIFY2(run.waitForOutput(g_baQuestionWaits, iSecondFrom, rowBound(30000)), run.baOutput.right(2000).constData());
        run.signal(iSignal);
        QVERIFY2(run.process.waitForFinished(rowBound(kSigtermBoundMs)), run.baOutput.right(2000).constData());
        run.read();
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), 0);
        QVERIFY2(run.baOutput.contains("main: Vorantis closed"), run.baOutput.right(2000).constData());
    }

    // A signal that will ask a question cuts no call early: a panel's timer computes 400 ms every 600 ms, counting c1
    // before the work and c2 after it, and the signal comes 50 ms into a call. The call ends by itself, the question
    // is asked and cancelled, and every call stays whole (c1 = c2 in each message) before and after. The next signal
    // asks again; one more while that question waits quits.
    void questionLeavesABusyCallWhole()
    {
        Run run;
        QVERIFY(run.dir.isValid());
        const QString strProject = run.filePath(QStringLiteral("busy.vop"));
        writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("busy")}});
        writeLogViewer(strProject, QStringLiteral("ConfigItem3"));
        writeGroup(strProject, QStringLiteral("ConfigViewer"),
                   {{QStringLiteral("Geometry"), QRect(0, 0, 400, 300)}, {QStringLiteral("Title"), QStringLiteral("busy")}});
        writePanel(strProject, 4, QStringLiteral("Panel"), QStringLiteral("panel.js"));
        writeGroup(strProject, QStringLiteral("ConfigItem4"), {{QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem3")}}});
        writeAll(run.filePath(QStringLiteral("panel.js")),
                 "var c1 = 0, c2 = 0;\n"
                 "function connect() { so.timerStartCyclic(so.timerCreate('busy', ''), 600); }\n"
                 "function busy() {\n"
                 "  ++c1;\n"
                 "  so.fileClose(so.fileOpen(so.projectDir() + '/call-' + c1, 'w'));\n"
                 "  var end = Date.now() + 400; while (Date.now() < end) {}\n"
                 "  ++c2;\n"
                 "  so.sendMessage('c ' + c1 + ' ' + c2);\n"
                 "}\n");
        QVERIFY(start(run, {QStringLiteral("-s"), strProject}, 1000));
        const QString strLog = run.filePath(QStringLiteral("sim.log"));
        const auto calls = [&]() { return textsOf(logLines(strLog), QStringLiteral("Panel"), QStringLiteral("c ")); };
        QVERIFY2(waitUntil([&]() {
                     run.read();
                     return calls().size() >= 2;
                 }, rowBound(60000)),
                 run.baOutput.right(2000).constData());
        QFile file(strProject);
        QVERIFY(file.open(QIODevice::Append));
        file.write("\n[Extra]\nKey=1\n");
        file.close();

        // 50 ms into the next call.
        const int iNext = calls().size() + 2;
        QVERIFY(waitUntil([&]() { return QFile::exists(run.filePath(QStringLiteral("call-%1").arg(iNext))); },
                          rowBound(30000)));
        QTest::qWait(50);
        run.signal(SIGTERM);
        QVERIFY2(run.waitForOutput(g_baQuestionWaits, 0, rowBound(30000)), run.baOutput.right(2000).constData());
        const qsizetype iAsked = run.baOutput.indexOf(g_baQuestionWaits);
        QVERIFY2(run.waitForOutput(g_baCancelled, iAsked, rowBound(30000)), run.baOutput.right(2000).constData());
        const int iCancelled = calls().size();
        QVERIFY2(waitUntil([&]() {
                     run.read();
                     return calls().size() >= iCancelled + 2;
                 }, rowBound(30000)),
                 run.baOutput.right(2000).constData());
        for (const QString& strCall : calls()) {
            const QStringList lCounts = strCall.split(QLatin1Char(' '));
            QVERIFY2(lCounts.size() == 3 && lCounts.at(1) == lCounts.at(2), qPrintable(strCall));
        }
        QVERIFY2(!run.baOutput.contains("Script: call stopped"), run.baOutput.right(3000).constData());
        QVERIFY2(!run.baOutput.contains(", interrupt"), run.baOutput.right(3000).constData());

        const qsizetype iSecondFrom = run.baOutput.size();
        run.signal(SIGTERM);
        QVERIFY2(run.waitForOutput(g_baQuestionWaits, iSecondFrom, rowBound(30000)), run.baOutput.right(2000).constData());
        run.signal(SIGTERM);
        QVERIFY2(run.process.waitForFinished(rowBound(kSigtermBoundMs)), run.baOutput.right(2000).constData());
        run.read();
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), 0);
    }

    // Two signals while a panel's call runs away in the window's thread, no box waiting: the second one is the quit,
    // noted where the signal is caught, and the quit ends the call at once instead of the watchdog's runaway rule.
    void secondSignalQuitsARunawayInTheWindow()
    {
        Run run;
        QVERIFY(run.dir.isValid());
        const QString strProject = run.filePath(QStringLiteral("runaway.vop"));
        writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("runaway")}});
        writePanel(strProject, 4, QStringLiteral("Panel"), QStringLiteral("panel.js"));
        writeAll(run.filePath(QStringLiteral("panel.js")),
                 "function connect() { so.timerStartSingle(so.timerCreate('away', ''), 200); }\n"
                 "function away() {\n"
                 "  so.fileClose(so.fileOpen(so.projectDir() + '/in-call', 'w'));\n"
                 "  while (true) {}\n"
                 "}\n");
        QVERIFY(start(run, {QStringLiteral("-s"), strProject}, 1000));
        QVERIFY2(waitUntil([&]() {
                     run.read();
                     return QFile::exists(run.filePath(QStringLiteral("in-call")));
                 }, rowBound(60000)),
                 run.baOutput.right(2000).constData());
        run.signal(SIGTERM);
        run.signal(SIGINT);
        QVERIFY2(run.process.waitForFinished(rowBound(kSigtermBoundMs)), run.baOutput.right(2000).constData());
        run.read();
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), 0);
        QVERIFY2(run.baOutput.contains("the program quits, interrupt"), run.baOutput.right(3000).constData());
        QVERIFY2(!run.baOutput.contains("Runtime timeout"), run.baOutput.right(3000).constData());
        QVERIFY2(!run.baOutput.contains(g_baQuestionWaits), run.baOutput.right(3000).constData());
    }

    // The simulation's script sleeps while it is set up (its first run); the signal comes meanwhile. One signal
    // lets the opening end and then closes; two quit at once and stop that first run. Either way no file is called
    // unreadable and no box is shown.
    void signalWhileOpening_data()
    {
        QTest::addColumn<int>("iSignals");
        QTest::newRow("one signal") << 1;
        QTest::newRow("two signals") << 2;
    }

    void signalWhileOpening()
    {
        QFETCH(int, iSignals);
        Run run;
        QVERIFY(run.dir.isValid());
        const QString strProject = run.filePath(QStringLiteral("sim.vop"));
        writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("sim")}});
        writeLogViewer(strProject, QStringLiteral("ConfigItem3"));
        addSimulation(strProject, 1, QStringLiteral("Slow"),
                      "so.fileOpen(so.projectDir() + '/setting-up', 'w');\n"
                      "so.sleep(3000);\n"
                      "function start() { so.sendMessage('started'); }\n",
                      {QStringLiteral("ConfigItem3")});
        QVERIFY(start(run, {QStringLiteral("-d"), QStringLiteral("-s"), strProject}, 0));
        QVERIFY2(waitUntil([&]() {
                     run.read();
                     return QFile::exists(run.filePath(QStringLiteral("setting-up")));
                 }, rowBound(60000)),
                 run.baOutput.right(2000).constData());
        // Two of one kind at once would be one: the system keeps one pending signal of a kind.
        run.signal(SIGTERM);
        if (iSignals > 1)
            run.signal(SIGINT);
        QVERIFY2(run.process.waitForFinished(rowBound(kSigtermBoundMs)), run.baOutput.right(2000).constData());
        run.read();
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), 0);
        QVERIFY2(!run.baOutput.contains("cannot be opened"), run.baOutput.right(3000).constData());
        QVERIFY2(!run.baOutput.contains("Error on opening device"), run.baOutput.right(3000).constData());
        QVERIFY2(run.baOutput.contains("main: Vorantis closed"), run.baOutput.right(2000).constData());
    }
};

int main(int argc, char* argv[])
{
    // Started by the test as the program: the program's own start-up, cancelling the first save question.
    if (qEnvironmentVariableIsSet(g_szCancelsVariable)) {
        qAddPreRoutine(&startCanceller);
        return runVorantis(argc, argv);
    }
    QCoreApplication application(argc, argv);
    TestQuitSignalQuestion test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quitsignalquestion.moc"
