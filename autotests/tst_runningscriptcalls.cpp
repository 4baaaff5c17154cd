// The ways a host is stopped while its script sleeps or holds a dialog open, on a real project in a real main
// window: the project stops, disconnects or closes, the object is deleted or its window closed, the program
// quits or gets a signal. The call ends at its wait (it never reaches the line after it), nothing is deleted
// under it (the sanitizer build watches), and the command completes once the call has returned. A call that
// computes when the command comes runs on to its next wait and ends there; a test ended so is stopped, without a
// verdict, and no later test runs.

#include "boundedwait.h"
#include "processruns.h"
#include "programfixture.h"
#include "testfiles.h"

#include "app/programquit.h"
#include "app/quitonsignal.h"
#include "app/runcontrol.h"
#include "app/runningscriptcalls.h"
#include "app/treewidgetitem.h"
#include "scene/childwindowconfigviewer.h"
#include "scene/configitem.h"
#include "tests/childwindowtestobject.h"
#include "tests/configitemtestobject.h"
#include "tests/test.h"
#include "scripting/script.h"
#include "scripting/simobject.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <csignal>
#include <functional>

class TestRunningScriptCalls : public QObject, public ProgramFixture
{
    Q_OBJECT

private:
    Project* m_pProject = nullptr;

    QString file(const QString& strName) const { return m_pDir->filePath(strName); }
    ProjectExplorer* explorer() const { return m_pMainWindow->m_pProjectExplorer; }

    // A project whose test object "Bench" runs baScript once the project connects.
    Project* openTestProject(const QByteArray& baScript, const QByteArray& baName = "bench")
    {
        writeAll(file(QString::fromLatin1(baName + ".js")), baScript);
        writeAll(file(QString::fromLatin1(baName + ".vop")),
                 "[ConfigItem1]\nActive=true\nItemName=TestObject1\nItemType=TestObject\nTitle=Bench\n\n"
                 "[Project]\nProjectName=" + baName + "\n\n"
                 "[TestObject1]\nActive=true\nScriptFileName=" + baName + ".js\nTitle=Bench\n");
        return explorer()->openProject(file(QString::fromLatin1(baName + ".vop")));
    }

    ConfigItem* benchItem() const
    {
        if (!m_pProject || !m_pProject->m_pConfigViewer)
            return nullptr;
        for (ConfigItem* pItem : std::as_const(m_pProject->m_pConfigViewer->m_lConfigItems)) {
            if (pItem->m_strTitle == QLatin1String("Bench"))
                return pItem;
        }
        return nullptr;
    }

    // A changed project, so that the close asks.
    static bool markChanged(const Project* pProject)
    {
        QFile projectFile(pProject->m_strFileName);
        return projectFile.open(QIODevice::Append) && projectFile.write("\n[Changed]\nKey=1\n") > 0;
    }

    // Runs fnStop once the script has said (by the file strFile) that it waits.
    void whenWaiting(std::function<void()> fnStop, const QString& strFile = QStringLiteral("waiting"))
    {
        auto* pPoll = new QTimer(this);
        connect(pPoll, &QTimer::timeout, this, [this, pPoll, fnStop, strFile]() {
            if (!QFile::exists(file(strFile)))
                return;
            pPoll->deleteLater();
            pPoll->stop();
            fnStop();
        });
        pPoll->start(5);
    }

private Q_SLOTS:
    void initTestCase() { initProgram(); }

    void init()
    {
        QVERIFY(prepareProgram(false));
        openMainWindow();
    }

    void cleanup()
    {
        // A quit asked the program's event loop to end: one turn of it takes that back, or every later dialog
        // would return at once.
        QTimer::singleShot(0, qApp, []() { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        QVERIFY(closeMainWindow());
        QVERIFY(leaveProgram());
        m_pProject = nullptr;
    }

    void stoppedWhileWaiting_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QByteArray>("wait");
        const QByteArray baSleep("so.sleep(60000);");
        // A dialog of the program opened by the script's call: an event loop of its own above the call.
        const QByteArray baDialog("so.getProjectExplorer().slotSaveProjectAs();");
        // The program leaves a helper in the background and names both in the file "pids" once it has.
        const QByteArray baProgram("var h = so.processOpen('/bin/sh'); so.processSetParameter(h, '-c');\n"
                                   "  so.processSetParameter(h, 'sleep 60 & echo $$ $! > pids.tmp && mv pids.tmp pids; wait');\n"
                                   "  so.processExecute(h);");
        for (const char* pszWay : {"stop", "disconnect", "close", "delete", "close window", "quit", "signal"}) {
            QTest::addRow("%s while sleeping", pszWay) << QString::fromLatin1(pszWay) << baSleep;
            QTest::addRow("%s while a dialog is open", pszWay) << QString::fromLatin1(pszWay) << baDialog;
            QTest::addRow("%s while a program runs", pszWay) << QString::fromLatin1(pszWay) << baProgram;
        }
    }

    void stoppedWhileWaiting()
    {
        QFETCH(QString, way);
        QFETCH(QByteArray, wait);
        m_pProject = openTestProject(
            "function connect() { so.timerStartSingle(so.timerCreate('waiter', ''), 0); }\n"
            "function waiter() {\n"
            "  so.fileOpen(so.projectDir() + '/waiting', 'w');\n  " + wait + "\n"
            "  so.fileOpen(so.projectDir() + '/woke', 'w');\n"
            "}\n");
        QVERIFY(m_pProject);
        QPointer<Project> pProject(m_pProject);
        QPointer<ConfigItem> pItem(benchItem());
        QVERIFY(pItem);
        QPointer<ChildWindow> pWindow(pItem->m_pChildWindow);
        QVERIFY(pWindow);
        QuitOnSignal quitOnSignal;
        connect(&quitOnSignal, &QuitOnSignal::signalCloseRequested, m_pMainWindow.get(), &MainWindow::slotExit);
        // A signal that comes while the dialog waits quits, as in the program.
        connect(&quitOnSignal, &QuitOnSignal::signalQuitRequested, m_pMainWindow.get(),
                &MainWindow::slotQuitWithoutSaving);
        const bool bProgram = wait.contains("processExecute");
        bool bStopped = false;
        whenWaiting([&]() {
            bStopped = true;
            if (way == QLatin1String("stop"))
                explorer()->stopProject(m_pProject);
            else if (way == QLatin1String("disconnect"))
                explorer()->disconnectProject(m_pProject);
            else if (way == QLatin1String("close"))
                explorer()->closeProject(m_pProject);
            else if (way == QLatin1String("delete"))
                m_pProject->m_pConfigViewer->deleteConfigItem(pItem);
            else if (way == QLatin1String("close window"))
                m_pProject->slotCloseChildWindow(pWindow);
            else if (way == QLatin1String("quit"))
                m_pMainWindow->slotQuitWithoutSaving();
            else
                ::raise(SIGTERM);
        }, bProgram ? QStringLiteral("pids") : QStringLiteral("waiting"));
        QCOMPARE(explorer()->connectProject(m_pProject), 1);
        QTRY_VERIFY(bStopped);
        QTRY_VERIFY(!RunningScriptCalls::any());
        // Whether the project stays open (stop, disconnect) or goes, the call ends at the wait it is in.
        QVERIFY(!QFile::exists(file(QStringLiteral("woke"))));
        // The command has completed after the call.
        if (way == QLatin1String("disconnect"))
            QTRY_VERIFY(pProject && !pProject->m_bConnected);
        else if (way == QLatin1String("delete"))
            QTRY_VERIFY(!pItem);
        else if (way == QLatin1String("close window"))
            QTRY_VERIFY(!pWindow);
        else if (way != QLatin1String("stop"))
            QTRY_VERIFY(!pProject);
        QTRY_VERIFY(!RunControl::busy(m_pProject));
        // The program was the call's and went with it, what it started in the background too: it would run a
        // minute.
        if (bProgram) {
            const QList<QByteArray> lPids = readAll(file(QStringLiteral("pids"))).simplified().split(' ');
            QCOMPARE(lPids.size(), 2);
            QVERIFY2(waitUntil([&]() {
                         return !processRuns(lPids.at(0).toLongLong()) && !processRuns(lPids.at(1).toLongLong());
                     }, 10000),
                     "the program or its helper runs on");
        }
        if (pProject && m_pProject) {
            QVERIFY(explorer()->disconnectProject(m_pProject) == 0);
            QVERIFY(!QFile::exists(file(QStringLiteral("woke"))));
        }
    }

    // A signal to a daemon stops the GUI thread's running call before the quit is noted: a watchdog, in a thread
    // of its own, that looked in between would end the call itself, as one the quit cut. Seen from the dialog the
    // call holds open, which the stop closes: the quit has not begun yet then.
    void signalStopsTheCallBeforeTheQuitBegins()
    {
        ProgramQuit::setSignalMayAsk(false);
        m_pProject = openTestProject("function connect() { so.timerStartSingle(so.timerCreate('waiter', ''), 0); }\n"
                                     "function waiter() {\n"
                                     "  so.getProjectExplorer().slotSaveProjectAs();\n"
                                     "  so.fileOpen(so.projectDir() + '/woke', 'w');\n"
                                     "}\n");
        QVERIFY(m_pProject);
        QuitOnSignal quitOnSignal;
        connect(&quitOnSignal, &QuitOnSignal::signalQuitRequested, m_pMainWindow.get(),
                &MainWindow::slotQuitWithoutSaving);
        bool bClosed = false;
        bool bQuittingAtTheClose = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&]() {
            auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!pDialog)
                return;
            poll.stop();
            connect(pDialog, &QDialog::finished, this, [&]() {
                bClosed = true;
                bQuittingAtTheClose = ProgramQuit::isQuitting();
            });
            ::raise(SIGTERM);
        });
        poll.start(5);
        QCOMPARE(explorer()->connectProject(m_pProject), 1);
        QTRY_VERIFY(bClosed);
        QVERIFY2(!bQuittingAtTheClose, "the quit was noted before the call was stopped");
        QTRY_VERIFY(!RunningScriptCalls::any());
        QVERIFY(!QFile::exists(file(QStringLiteral("woke"))));
        QTRY_VERIFY(ProgramQuit::isQuitting());
    }

    // The project's Stop is given while a call of its test object computes (here at the call's trace, as a script
    // that stops its own project gives it): the wait the call comes to next ends it at once. A program it runs
    // next is not started at all; a dialog it opens next closes at its first turn. Nothing after it runs.
    void stopGivenInsideTheCallEndsItsNextWait_data()
    {
        QTest::addColumn<QByteArray>("wait");
        QTest::newRow("a program") << QByteArray("so.processExecute(h);");
        QTest::newRow("a dialog") << QByteArray("so.getProjectExplorer().slotSaveProjectAs();");
    }

    void stopGivenInsideTheCallEndsItsNextWait()
    {
        QFETCH(QByteArray, wait);
        m_pProject = openTestProject(
            "var h = so.processOpen('/bin/sh'); so.processSetParameter(h, '-c'); so.processSetParameter(h, 'echo $$ > ran');\n"
            "function start() { so.timerStartSingle(so.timerCreate('worker', ''), 0); }\n"
            "function worker() {\n"
            "  so.trace('command now');\n"
            "  " + wait + "\n"
            "  so.fileOpen(so.projectDir() + '/woke', 'w');\n"
            "}\n");
        QVERIFY(m_pProject);
        QPointer<ConfigItem> pItem(benchItem());
        QVERIFY(pItem);
        auto* pWindow = qobject_cast<ChildWindowTestObject*>(pItem->m_pChildWindow);
        QVERIFY(pWindow);
        QCOMPARE(explorer()->connectProject(m_pProject), 1);
        Script& script = pWindow->script();
        QCOMPARE(script.m_lProcesses.size(), 1);
        int iStarts = 0;
        connect(script.m_lProcesses.at(0).m_pProcess, &QProcess::stateChanged, this,
                [&](QProcess::ProcessState eState) { iStarts += eState == QProcess::Starting ? 1 : 0; });
        bool bStopped = false;
        connect(&script, &Script::command, this, [&](const Message& mMsg) {
            if (bStopped || !mMsg.m_strPayload.contains(QLatin1String("command now")))
                return;
            bStopped = true;
            explorer()->stopProject(m_pProject);
        });
        // A dialog the Stop failed to end would hold every wait of this test: it is closed here, and noted.
        bool bDialogStayed = false;
        QTimer dialogWatch;
        dialogWatch.setSingleShot(true);
        connect(&dialogWatch, &QTimer::timeout, this, [&]() {
            if (QWidget* pModal = QApplication::activeModalWidget()) {
                bDialogStayed = true;
                pModal->close();
            }
        });
        dialogWatch.start(10000);
        explorer()->startProject(m_pProject);
        QTRY_VERIFY(bStopped);
        QTRY_VERIFY(!RunningScriptCalls::any());
        QVERIFY(!bDialogStayed);
        QTRY_VERIFY(!RunControl::busy(m_pProject));
        QVERIFY(!m_pProject->m_bStarted);
        QCOMPARE(iStarts, 0);
        QVERIFY(!QFile::exists(file(QStringLiteral("ran"))));
        QVERIFY(!QFile::exists(file(QStringLiteral("woke"))));
        QVERIFY(explorer()->disconnectProject(m_pProject) == 0);
    }

    // A command for a project that stays open (here a start) comes while a call of one of its scripts computes:
    // the call runs on, sends a message to the other script, which runs no call, and ends at its next wait. The
    // message is kept while the command is in effect, and taken once the command has run.
    void inputKeptForACommandRunsAfterIt()
    {
        writeAll(file(QStringLiteral("first.js")),
                 "function processMessage(t, s, p, m) { so.fileOpen(so.projectDir() + '/got-' + p, 'w'); }\n");
        writeAll(file(QStringLiteral("second.js")),
                 "function connect() { so.timerStartSingle(so.timerCreate('worker', ''), 50); }\n"
                 "function worker() {\n"
                 "  so.trace('command now');\n"
                 "  var end = Date.now() + 100; while (Date.now() < end) {}\n"
                 "  so.sendMessage('after');\n"
                 "  so.sleep(60000);\n"
                 "  so.fileOpen(so.projectDir() + '/woke', 'w');\n"
                 "}\n");
        writeAll(file(QStringLiteral("two.vop")),
                 "[ConfigItem1]\nActive=true\nItemName=TestObject1\nItemType=TestObject\nTitle=First\n\n"
                 "[ConfigItem2]\nActive=true\nItemName=TestObject2\nItemType=TestObject\nTitle=Second\n"
                 "TargetItem=ConfigItem1\n\n"
                 "[Project]\nProjectName=two\n\n"
                 "[TestObject1]\nActive=true\nScriptFileName=first.js\nTitle=First\n\n"
                 "[TestObject2]\nActive=true\nScriptFileName=second.js\nTitle=Second\n");
        m_pProject = explorer()->openProject(file(QStringLiteral("two.vop")));
        QVERIFY(m_pProject);
        QCOMPARE(explorer()->connectProject(m_pProject), 1);
        // The start is given from inside the call, while it computes: by its trace.
        bool bStarted = false;
        for (ConfigItem* pItem : std::as_const(m_pProject->m_pConfigViewer->m_lConfigItems)) {
            auto* pWindow = qobject_cast<ChildWindowTestObject*>(pItem->m_pChildWindow);
            if (!pWindow || pItem->m_strTitle != QLatin1String("Second"))
                continue;
            connect(&pWindow->script(), &Script::command, this, [&](const Message& mMsg) {
                if (bStarted || !mMsg.m_strPayload.contains(QLatin1String("command now")))
                    return;
                bStarted = true;
                explorer()->startProject(m_pProject);
                QVERIFY(!m_pProject->m_bStarted);
            });
        }
        QTRY_VERIFY(bStarted);
        QTRY_VERIFY(!RunningScriptCalls::any());
        QTRY_VERIFY(m_pProject->m_bStarted);
        QTRY_VERIFY(QFile::exists(file(QStringLiteral("got-after"))));
        QVERIFY(!QFile::exists(file(QStringLiteral("woke"))));
        QVERIFY(explorer()->disconnectProject(m_pProject) == 0);
    }

    // A Stop or Disconnect while a test's function sleeps: the test gets no verdict its code would give after the
    // sleep (a Stop ends it stopped, state 8, and so does the Disconnect of the started project, which stops it
    // first), and the next test's function does not run.
    void testStoppedInItsWait_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("stop") << QStringLiteral("stop");
        QTest::newRow("disconnect") << QStringLiteral("disconnect");
    }

    void testStoppedInItsWait()
    {
        QFETCH(QString, way);
        m_pProject = openTestProject(
            "function connect() { to.createTest('Sleeper', 'sleeper', 0); to.createTest('Next', 'next', 0); }\n"
            "function start() { to.prepareRestart(); to.start(); }\n"
            "function sleeper(i) {\n"
            "  so.fileOpen(so.projectDir() + '/waiting', 'w');\n  so.sleep(60000);\n"
            "  to.getTest(i).passed('quiet');\n"
            "}\n"
            "function next(i) { so.fileOpen(so.projectDir() + '/next-ran', 'w'); to.getTest(i).passed('next'); }\n");
        QVERIFY(m_pProject);
        auto* pBench = qobject_cast<ConfigItemTestObject*>(benchItem());
        QVERIFY(pBench);
        bool bStopped = false;
        whenWaiting([&]() {
            bStopped = true;
            if (way == QLatin1String("stop"))
                explorer()->stopProject(m_pProject);
            else
                explorer()->disconnectProject(m_pProject);
        });
        QCOMPARE(explorer()->connectProject(m_pProject), 1);
        explorer()->startProject(m_pProject);
        QTRY_VERIFY(bStopped);
        QTRY_VERIFY(!RunningScriptCalls::any());
        QTRY_VERIFY(!RunControl::busy(m_pProject));
        QVERIFY(way == QLatin1String("stop") ? !m_pProject->m_bStarted : !m_pProject->m_bConnected);
        // Time for a next test that would wrongly run.
        QTest::qWait(300);
        QVERIFY(!QFile::exists(file(QStringLiteral("next-ran"))));
        QCOMPARE(pBench->m_lTests.size(), 2);
        QCOMPARE(pBench->m_lTests.at(0)->m_strTestName, QStringLiteral("Sleeper"));
        QCOMPARE(pBench->m_lTests.at(0)->getState(), 8);
        QVERIFY(pBench->m_lTests.at(0)->m_lPassedEvents.isEmpty());
        if (m_pProject->m_bConnected)
            QVERIFY(explorer()->disconnectProject(m_pProject) == 0);
    }

    // Commands given while the project's Stop runs (its script's stop() sleeps) wait for it, in order; the window's
    // close given then waits for the Stop too, but goes before them: they are dropped at the quit, and the Start
    // among them never runs.
    void windowCloseGoesBeforeCommandsThatWait()
    {
        m_pProject = openTestProject("var starts = 0;\n"
                                     "function mark(name) { so.fileOpen(so.projectDir() + '/' + name, 'w'); }\n"
                                     "function start() { mark('start-' + ++starts); }\n"
                                     "function stop() { mark('stopping'); so.sleep(400); mark('stopped'); }\n");
        QVERIFY(m_pProject);
        QPointer<Project> pProject(m_pProject);
        QCOMPARE(explorer()->connectProject(m_pProject), 1);
        explorer()->startProject(m_pProject);
        QVERIFY(QFile::exists(file(QStringLiteral("start-1"))));
        bool bGiven = false;
        auto* pPoll = new QTimer(this);
        connect(pPoll, &QTimer::timeout, this, [&, pPoll]() {
            if (!QFile::exists(file(QStringLiteral("stopping"))))
                return;
            pPoll->stop();
            pPoll->deleteLater();
            explorer()->startProject(m_pProject);
            explorer()->stopProject(m_pProject);
            explorer()->startProject(m_pProject);
            QVERIFY(RunControl::busy(m_pProject));
            m_pMainWindow->close();
            bGiven = true;
        });
        pPoll->start(5);
        explorer()->stopProject(m_pProject);
        QVERIFY(bGiven);
        QVERIFY(QFile::exists(file(QStringLiteral("stopped"))));
        QTRY_VERIFY(!pProject);
        QVERIFY(!QFile::exists(file(QStringLiteral("start-2"))));
        QVERIFY(!RunControl::busy(nullptr));
    }

    // Commands given while the close's save question waits take no effect then; a Cancel lets them run, in order.
    void commandsDuringACancelledQuestionRunAfterIt()
    {
        m_pProject = openTestProject("function connect() { so.fileOpen(so.projectDir() + '/connected', 'w'); }\n");
        QVERIFY(m_pProject);
        Project* pOther = openTestProject("", "other");
        QVERIFY(pOther);
        QCOMPARE(explorer()->connectProject(pOther), 1);
        QVERIFY(markChanged(pOther));
        bool bAsked = false;
        bool bConnectedMeanwhile = true;
        static std::function<QMessageBox::StandardButton()> s_fnAnswer;
        ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) { return s_fnAnswer(); };
        s_fnAnswer = [&]() {
            bAsked = true;
            // A command that waits returns as if nothing had been done yet.
            bConnectedMeanwhile = explorer()->connectProject(m_pProject) != 1;
            explorer()->disconnectProject(m_pProject);
            explorer()->connectProject(m_pProject);
            QTest::qWait(50);
            bConnectedMeanwhile = bConnectedMeanwhile || m_pProject->m_bConnected
                                  || QFile::exists(file(QStringLiteral("connected")));
            return QMessageBox::Cancel;
        };
        m_pMainWindow->slotExit();
        QVERIFY(bAsked);
        QVERIFY(!bConnectedMeanwhile);
        QTRY_VERIFY(m_pProject->m_bConnected);
        QVERIFY(QFile::exists(file(QStringLiteral("connected"))));
        QTRY_VERIFY(!RunControl::busy(m_pProject));
        QVERIFY(m_pProject->m_bConnected);
        ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::Discard; };
    }

    // A command of one project neither stops nor waits for another project's sleeping call.
    void commandOfAnotherProjectLeavesTheCallAlone_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* pszCommand : {"connect", "start", "stop", "disconnect", "close"})
            QTest::newRow(pszCommand) << QString::fromLatin1(pszCommand);
    }

    void commandOfAnotherProjectLeavesTheCallAlone()
    {
        QFETCH(QString, command);
        m_pProject = openTestProject("function connect() { so.timerStartSingle(so.timerCreate('waiter', ''), 0); }\n"
                                     "function waiter() {\n"
                                     "  so.fileOpen(so.projectDir() + '/waiting', 'w');\n"
                                     "  so.sleep(300);\n"
                                     "  so.fileOpen(so.projectDir() + '/woke', 'w');\n"
                                     "}\n");
        QVERIFY(m_pProject);
        Project* pOther = openTestProject("", "other");
        QVERIFY(pOther);
        if (command != QLatin1String("connect"))
            QCOMPARE(explorer()->connectProject(pOther), 1);
        QPointer<Project> pGuard(pOther);
        bool bDone = false;
        whenWaiting([&]() {
            if (command == QLatin1String("connect"))
                explorer()->connectProject(pOther);
            else if (command == QLatin1String("start"))
                explorer()->startProject(pOther);
            else if (command == QLatin1String("stop"))
                explorer()->stopProject(pOther);
            else if (command == QLatin1String("disconnect"))
                explorer()->disconnectProject(pOther);
            else
                explorer()->closeProject(pOther);
            // Done at once, while the other project's call still sleeps.
            bDone = RunningScriptCalls::any();
        });
        explorer()->connectProject(m_pProject);
        QTRY_VERIFY(bDone);
        QTRY_VERIFY(QFile::exists(file(QStringLiteral("woke"))));
        if (command == QLatin1String("close"))
            QVERIFY(!pGuard);
        else if (command == QLatin1String("connect") || command == QLatin1String("start"))
            QVERIFY(pOther->m_bConnected);
        else if (command == QLatin1String("disconnect"))
            QVERIFY(!pOther->m_bConnected);
    }

    // The same command given again while the first one's call waits (a double click, a script that gives it twice):
    // the project counts as the first has made it, so the second does nothing and leaves that call whole.
    void secondCommandKeepsTheFirstOnesCall_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("start") << QStringLiteral("start");
        QTest::newRow("connect") << QStringLiteral("connect");
    }

    void secondCommandKeepsTheFirstOnesCall()
    {
        QFETCH(QString, command);
        m_pProject = openTestProject("var calls = 0;\n"
                                     "function mark(name) { so.fileOpen(so.projectDir() + '/' + name, 'w'); }\n"
                                     "function " + command.toLatin1() + "() {\n"
                                     "  mark('in-' + ++calls); so.sleep(400); mark('out-' + calls);\n"
                                     "}\n");
        QVERIFY(m_pProject);
        const bool bStart = command == QLatin1String("start");
        if (bStart)
            QCOMPARE(explorer()->connectProject(m_pProject), 1);
        const auto give = [&]() {
            if (bStart)
                explorer()->startProject(m_pProject);
            else
                explorer()->connectProject(m_pProject);
        };
        bool bGiven = false;
        whenWaiting([&]() {
            give();
            bGiven = true;
        }, QStringLiteral("in-1"));
        give();
        QTRY_VERIFY(bGiven);
        QTRY_VERIFY(!RunControl::busy(m_pProject));
        QVERIFY(!RunningScriptCalls::any());
        QVERIFY2(QFile::exists(file(QStringLiteral("out-1"))), "the second command cut the first one's call");
        QVERIFY(!QFile::exists(file(QStringLiteral("in-2"))));
        QVERIFY(bStart ? m_pProject->m_bStarted : m_pProject->m_bConnected);
        QVERIFY(explorer()->disconnectProject(m_pProject) == 0);
    }

    // The tool bar's Start/Stop and Connect/Disconnect give the command they show: clicked again while the first
    // command's call still waits, they show its opposite and give that, which runs after it.
    void toolBarGivesTheCommandItShows_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Stop, then Start") << QStringLiteral("start");
        QTest::newRow("Disconnect, then Connect") << QStringLiteral("connect");
    }

    void toolBarGivesTheCommandItShows()
    {
        QFETCH(QString, button);
        // Numbered across the script's instances: a Connect makes a new one.
        m_pProject = openTestProject("function mark(name) {\n"
                                     "  var d = so.projectDir() + '/', n = 1;\n"
                                     "  while (so.fileExists(d + 'n' + n)) ++n;\n"
                                     "  so.fileOpen(d + 'n' + n, 'w'); so.fileOpen(d + n + '-' + name, 'w');\n"
                                     "}\n"
                                     "function connect() { mark('connect'); }\n"
                                     "function start() { mark('start'); }\n"
                                     "function stop() { mark('stop'); so.sleep(400); }\n"
                                     "function disconnect() { mark('disconnect'); so.sleep(400); }\n");
        QVERIFY(m_pProject);
        const bool bStart = button == QLatin1String("start");
        QAction* pAction = bStart ? m_pMainWindow->m_pActionStart : m_pMainWindow->m_pActionConnect;
        m_pMainWindow->slotProjectClicked(m_pProject);
        m_pMainWindow->m_pActionConnect->trigger();
        if (bStart)
            m_pMainWindow->m_pActionStart->trigger();
        QVERIFY(m_pProject->m_bConnected && m_pProject->m_bStarted == bStart);
        QString strShown;
        whenWaiting([&]() {
            strShown = pAction->text();
            pAction->trigger();
        }, bStart ? QStringLiteral("3-stop") : QStringLiteral("2-disconnect"));
        pAction->trigger();
        QTRY_VERIFY(!strShown.isEmpty());
        QTRY_VERIFY(!RunControl::busy(m_pProject));
        QCOMPARE(strShown, bStart ? QStringLiteral("Start") : QStringLiteral("Connect ") + m_pProject->m_strProjectName);
        // The command shown ran after the first: the project is as it was, its script saw both.
        QVERIFY(bStart ? m_pProject->m_bStarted : m_pProject->m_bConnected);
        QVERIFY(QFile::exists(file(bStart ? QStringLiteral("4-start") : QStringLiteral("3-connect"))));
        m_pMainWindow->slotProjectClicked(m_pProject);
        QCOMPARE(pAction->text(), (bStart ? QStringLiteral("Stop ") : QStringLiteral("Disconnect "))
                                      + m_pProject->m_strProjectName);
        explorer()->stopProject(m_pProject);
        QTRY_VERIFY(explorer()->disconnectProject(m_pProject) == 0);
    }

    // A user selects the project in the explorer while its Start's start() sleeps: the run controls show the
    // project as the queue has run that Start (started), not as its flags say until start() returns. The button
    // reads "Stop" and gives the Stop, which ends the start() at its sleep and leaves the project stopped.
    void selectedDuringItsStartGivesStop()
    {
        m_pProject = openTestProject("function mark(name) { so.fileOpen(so.projectDir() + '/' + name, 'w'); }\n"
                                     "function start() { mark('starting'); so.sleep(10000); mark('started'); }\n");
        QVERIFY(m_pProject);
        m_pMainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pMainWindow.get()));
        QTreeWidgetItem* pRow = nullptr;
        for (int i = 0; i < explorer()->topLevelItemCount() && !pRow; ++i) {
            auto* pItem = dynamic_cast<TreeWidgetItem*>(explorer()->topLevelItem(i));
            if (pItem && pItem->m_pProject == m_pProject)
                pRow = pItem;
        }
        QVERIFY(pRow);
        const QPoint rowCentre = explorer()->visualItemRect(pRow).center();
        QVERIFY(explorer()->viewport()->rect().contains(rowCentre));
        const auto clickRow = [&]() {
            QTest::mouseClick(explorer()->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre);
        };
        QAction* pStart = m_pMainWindow->m_pActionStart;
        clickRow();
        m_pMainWindow->m_pActionConnect->trigger();
        QVERIFY(m_pProject->m_bConnected);
        QString strShown;
        bool bWhileAsleep = false;
        whenWaiting([&]() {
            clickRow();
            strShown = pStart->text();
            bWhileAsleep = !QFile::exists(file(QStringLiteral("started")));
            pStart->trigger();
        }, QStringLiteral("starting"));
        pStart->trigger();
        QTRY_VERIFY(!strShown.isEmpty());
        QVERIFY2(bWhileAsleep, "the start() had returned before the click: the machine was too slow for the row");
        QCOMPARE(strShown, QStringLiteral("Stop ") + m_pProject->m_strProjectName);
        QTRY_VERIFY(!RunControl::busy(m_pProject));
        QVERIFY(!m_pProject->m_bStarted);
        QVERIFY(!QFile::exists(file(QStringLiteral("started"))));
        QTRY_VERIFY(explorer()->disconnectProject(m_pProject) == 0);
    }

    // A project's commands run in the order given also when the first waits for a call of the project to end: a
    // Stop and a Start given one after the other leave it started, the Stop's stop() before the Start's start().
    void laterCommandWaitsForTheOneBeforeIt()
    {
        m_pProject = openTestProject("var n = 0;\n"
                                     "function mark(name) { so.fileOpen(so.projectDir() + '/' + (++n) + '-' + name, 'w'); }\n"
                                     "function start() { mark('start'); so.timerStartSingle(so.timerCreate('waiter', ''), 0); }\n"
                                     "function stop() { mark('stop'); }\n"
                                     "function waiter() { mark('waiting'); so.sleep(60000); mark('woke'); }\n");
        QVERIFY(m_pProject);
        QCOMPARE(explorer()->connectProject(m_pProject), 1);
        explorer()->startProject(m_pProject);
        bool bGiven = false;
        whenWaiting([&]() {
            explorer()->stopProject(m_pProject);
            explorer()->startProject(m_pProject);
            bGiven = true;
        }, QStringLiteral("2-waiting"));
        QTRY_VERIFY(bGiven);
        QTRY_VERIFY(!RunControl::busy(m_pProject));
        QVERIFY(QFile::exists(file(QStringLiteral("3-stop"))));
        QVERIFY(QFile::exists(file(QStringLiteral("4-start"))));
        QVERIFY(m_pProject->m_bStarted);
        QVERIFY(!QFile::exists(file(QStringLiteral("3-woke"))));
        explorer()->stopProject(m_pProject);
        QTRY_VERIFY(explorer()->disconnectProject(m_pProject) == 0);
    }

    // A command of all projects holds the commands given after it: another project's Stop given while StartAll
    // runs (its first project's start() sleeps) runs after it, and leaves that project stopped.
    void commandOfAllProjectsHoldsTheCommandsAfterIt()
    {
        m_pProject = openTestProject("function mark(name) { so.fileOpen(so.projectDir() + '/' + name, 'w'); }\n"
                                     "function start() { mark('waiting'); so.sleep(300); mark('started'); }\n");
        QVERIFY(m_pProject);
        Project* pOther = openTestProject("", "other");
        QVERIFY(pOther);
        QCOMPARE(explorer()->connectProject(m_pProject), 1);
        QCOMPARE(explorer()->connectProject(pOther), 2);
        bool bGiven = false;
        whenWaiting([&]() {
            explorer()->stopProject(pOther);
            bGiven = true;
        });
        explorer()->startAllScriptObjects();
        QTRY_VERIFY(bGiven);
        QTRY_VERIFY(!RunControl::busy(pOther));
        QVERIFY(QFile::exists(file(QStringLiteral("started"))));
        QVERIFY(m_pProject->m_bStarted);
        QVERIFY(!pOther->m_bStarted);
        explorer()->stopAllScriptObjects();
        explorer()->disconnectAllProjects();
        QTRY_VERIFY(!RunControl::busy(nullptr));
    }

    // A command of all projects acts on each project as its own command would: a project that is already connected
    // (ConnectAll) or started (StartAll) is left as it is, while its window's call and its simulation's start() wait
    // for the test's cue. Nobody's connect() or start() runs again, no call is cut; the other project gets the
    // command.
    void allProjectsCommandLeavesAProjectInItsStateAlone_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("ConnectAll") << QStringLiteral("ConnectAll");
        QTest::newRow("StartAll") << QStringLiteral("StartAll");
    }

    void allProjectsCommandLeavesAProjectInItsStateAlone()
    {
        QFETCH(QString, command);
        // Numbered across the scripts' instances (a Connect makes new ones); each waits in a loop of sleeps until
        // the file "go" is there (bounded: the window's call runs under the test's own waits).
        const QByteArray baCommon = "function mark(name) {\n"
                                    "  var d = so.projectDir() + '/', n = 1;\n"
                                    "  while (so.fileExists(d + name + '-' + n)) ++n;\n"
                                    "  so.fileOpen(d + name + '-' + n, 'w');\n"
                                    "}\n"
                                    "function waitForCue() {\n"
                                    "  for (var t = Date.now(); !so.fileExists(so.projectDir() + '/go') && Date.now() - t < 20000;)\n"
                                    "    so.sleep(20);\n"
                                    "}\n";
        writeAll(file(QStringLiteral("bench.js")),
                 baCommon + "function connect() { mark('connect'); }\n"
                            "function start() { mark('start'); so.timerStartSingle(so.timerCreate('waiter', ''), 0); }\n"
                            "function waiter() { mark('waiting'); waitForCue(); mark('woke'); }\n");
        writeAll(file(QStringLiteral("sim.js")),
                 baCommon + "function connect() { mark('sim-connect'); }\n"
                            "function start() { mark('sim-waiting'); waitForCue(); mark('sim-started'); }\n");
        writeAll(file(QStringLiteral("bench.vop")),
                 "[ConfigItem1]\nActive=true\nItemName=TestObject1\nItemType=TestObject\nTitle=Bench\n\n"
                 "[ConfigItem2]\nActive=true\nItemName=SimObject1\nItemType=SimObject\nTitle=Sim\n\n"
                 "[Project]\nProjectName=bench\n\n"
                 "[SimObject1]\nActive=true\nFileName=sim.js\nSimObjectType=Script\nTitle=Sim\n\n"
                 "[TestObject1]\nActive=true\nScriptFileName=bench.js\nTitle=Bench\n");
        Project::s_pfnCreateSimObject = &SimObject::create;
        const auto noSimulations = qScopeGuard([]() { Project::s_pfnCreateSimObject = nullptr; });
        m_pProject = explorer()->openProject(file(QStringLiteral("bench.vop")));
        QVERIFY(m_pProject);
        Project* pOther = openTestProject("", "other");
        QVERIFY(pOther);
        const bool bStartAll = command == QLatin1String("StartAll");
        QCOMPARE(explorer()->connectProject(m_pProject), 1);
        if (bStartAll)
            QCOMPARE(explorer()->connectProject(pOther), 2);
        explorer()->startProject(m_pProject);
        bool bGiven = false;
        whenWaiting([&]() {
            whenWaiting([&]() {
                if (bStartAll)
                    explorer()->startAllScriptObjects();
                else
                    explorer()->connectAllProjects();
                writeAll(file(QStringLiteral("go")), "");
                bGiven = true;
            }, QStringLiteral("sim-waiting-1"));
        }, QStringLiteral("waiting-1"));
        QTRY_VERIFY(bGiven);
        QTRY_VERIFY(!RunControl::busy(nullptr));
        QVERIFY2(QTest::qWaitFor([&]() { return QFile::exists(file(QStringLiteral("woke-1"))); }),
                 "the window's call was cut");
        QVERIFY2(QTest::qWaitFor([&]() { return QFile::exists(file(QStringLiteral("sim-started-1"))); }),
                 "the simulation's start() was cut");
        QVERIFY(m_pProject->m_bConnected && m_pProject->m_bStarted);
        QVERIFY(pOther->m_bConnected);
        QCOMPARE(pOther->m_bStarted, bStartAll);
        for (const char* pszAgain : {"connect-2", "sim-connect-2", "start-2", "sim-waiting-2"})
            QVERIFY2(!QFile::exists(file(QString::fromLatin1(pszAgain))), pszAgain);
        explorer()->stopAllScriptObjects();
        explorer()->disconnectAllProjects();
        QTRY_VERIFY(!RunControl::busy(nullptr));
    }

    // A signal that comes while the close's save question waits ends the program without saving: the commands that
    // waited behind the question (another project's Connect and Start) never run, not even while the question's
    // loop ends and the quit is handed on, whichever path asked for the close (the window's close or a first
    // signal). The quit's hand-over is held back until the queue has had every chance to run what waits.
    void signalDuringTheQuestionRunsNothingThatWaits_data()
    {
        QTest::addColumn<int>("iFirstSignal"); // 0: the window's close
        QTest::newRow("window's close, then SIGTERM") << 0;
        QTest::newRow("SIGINT, then SIGTERM") << int(SIGINT);
        QTest::newRow("SIGTERM, then SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP, then SIGTERM") << int(SIGHUP);
    }

    void signalDuringTheQuestionRunsNothingThatWaits()
    {
        QFETCH(int, iFirstSignal);
        // In the window a first signal asks the save question.
        ProgramQuit::setSignalMayAsk(true);
        const auto restore = qScopeGuard([]() { ProgramQuit::setSignalMayAsk(false); });
        // Its device's program says when the project connects: a script's call would be cut at the quit anyway.
        writeAll(file(QStringLiteral("launch.sh")), "touch '" + QFile::encodeName(file(QStringLiteral("connected"))) + "'\n");
        writeAll(file(QStringLiteral("launching.vop")),
                 "[ConfigItem1]\nActive=true\nItemName=ComDevice1\nItemType=ComObject\nTitle=Launched\n\n"
                 "[ComDevice1]\nActive=true\nDeviceType=Process\nDeviceName=/bin/sh\nParameters="
                     + QFile::encodeName(file(QStringLiteral("launch.sh")))
                     + "\nOpenMode=ReadOnly\nTitle=Launched\n\n"
                       "[Project]\nProjectName=launching\n");
        m_pProject = explorer()->openProject(file(QStringLiteral("launching.vop")));
        QVERIFY(m_pProject);
        QPointer<Project> pProject(m_pProject);
        Project* pOther = openTestProject("", "other");
        QVERIFY(pOther);
        QVERIFY(markChanged(pOther));
        QuitOnSignal quitOnSignal;
        connect(&quitOnSignal, &QuitOnSignal::signalCloseRequested, m_pMainWindow.get(), &MainWindow::slotExit);
        const auto listenForTheQuit = [&]() {
            connect(&quitOnSignal, &QuitOnSignal::signalQuitRequested, m_pMainWindow.get(),
                    &MainWindow::slotQuitWithoutSaving);
        };
        bool bAsked = false;
        static std::function<QMessageBox::StandardButton()> s_fnAnswer;
        ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) { return s_fnAnswer(); };
        s_fnAnswer = [&]() {
            bAsked = true;
            explorer()->connectProject(m_pProject);
            explorer()->startProject(m_pProject);
            // A real box, as the program asks: the signal closes it as cancelled.
            QMessageBox box(QMessageBox::Question, QStringLiteral("Save"), QStringLiteral("Save?"),
                            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
            QTimer::singleShot(50, []() { ::raise(SIGTERM); });
            return QMessageBox::StandardButton(box.exec());
        };
        if (iFirstSignal == 0) {
            m_pMainWindow->slotExit();
        } else {
            ::raise(iFirstSignal);
            QTRY_VERIFY(bAsked);
        }
        QVERIFY(bAsked);
        // The question is gone and the second signal's quit waits to be handed on: nothing that waited may run
        // meanwhile, however many passes of the event loop go by.
        QTest::qWait(300);
        const bool bRanMeanwhile = QFile::exists(file(QStringLiteral("connected"))) || !pProject
                                   || pProject->m_bConnected;
        listenForTheQuit();
        QTRY_VERIFY(!pProject);
        QVERIFY2(!bRanMeanwhile, "a command that waited ran before the quit");
        // Time for the program a wrongly opened device would have started.
        QTest::qWait(300);
        QVERIFY(!QFile::exists(file(QStringLiteral("connected"))));
        ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::Discard; };
    }

    // The window's close that the platform holds back while a command runs (a device's hand-over turns take no user
    // input) is read before the commands that waited for that command: the quit goes first and drops them.
    void windowCloseHeldDuringACommandGoesBeforeTheCommandsThatWait()
    {
        m_pProject = openTestProject("function connect() { so.fileOpen(so.projectDir() + '/connected', 'w'); }\n");
        QVERIFY(m_pProject);
        QPointer<Project> pProject(m_pProject);
        m_pMainWindow->show();
        QWindow* pWindow = m_pMainWindow->windowHandle();
        QVERIFY(pWindow);
        QVERIFY(RunControl::give(RunControl::Kind::Open, m_pProject, [&]() {
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(pWindow);
            // Turns as a hand-over takes them: events go on, user input waits.
            QElapsedTimer turns;
            turns.start();
            while (turns.elapsed() < 100)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QVERIFY(m_pMainWindow->isVisible());
            explorer()->connectProject(m_pProject);
            explorer()->startProject(m_pProject);
        }));
        QTRY_VERIFY(!pProject);
        QVERIFY(!m_pMainWindow->isVisible());
        QVERIFY(!QFile::exists(file(QStringLiteral("connected"))));
    }
};

QTEST_MAIN(TestRunningScriptCalls)
#include "tst_runningscriptcalls.moc"
