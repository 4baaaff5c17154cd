// The commands that take a started project's work away, on real projects (panels with a form and a script,
// script simulations) in a real main window: a Disconnect of a started project (the tool bar's Disconnect All, a
// script's disconnect, the daemon's closing call) stops it first, as its Stop would, so that its next Start starts
// its windows again and no stop() runs twice; Stop All and Disconnect All end a panel's loop at its wait. Each host
// notes what runs into a file of its own, one line a call.

#include "programfixture.h"
#include "simulationprojects.h"
#include "testfiles.h"

#include "app/runcontrol.h"
#include "app/runningscriptcalls.h"
#include "scripting/simobject.h"

#include <QAction>
#include <QPointer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QByteArray g_baForm = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Panel</class>
 <widget class="QWidget" name="Panel">
  <layout class="QVBoxLayout" name="layout">
   <item>
    <widget class="QLabel" name="labelTicks">
     <property name="text"><string>none</string></property>
    </widget>
   </item>
  </layout>
 </widget>
</ui>
)";

// Appends a line to the host's own file strLog.
QByteArray noting(const QString& strLog)
{
    return "var dir = so.projectDir() + '/';\n"
           "function note(what) {\n"
           "  var h = so.fileOpen(dir + '" + strLog.toUtf8() + "', 'rw');\n"
           "  so.fileSeek(h, so.fileSize(h));\n  so.fileWrite(h, what + '\\n');\n  so.fileClose(h);\n"
           "}\n";
}

// A panel whose start() sets a timer: its work shows on the form and in the file ("tick").
QByteArray tickingPanel(const QString& strLog, const QByteArray& baMoreAtStart = QByteArray(),
                        const QByteArray& baMoreAtStop = QByteArray())
{
    return noting(strLog) + "var t = -1, n = 0;\n"
                            "function connect() { note('connect'); }\n"
                            "function start() {\n"
                            "  note('start');\n"
                            "  t = so.timerCreate('tick', ''); so.timerStartCyclic(t, 50);\n  "
           + baMoreAtStart + "\n}\n"
                             "function tick() { ui.findChild('labelTicks').text = '' + ++n; note('tick'); }\n"
                             "function stop() { note('stop'); so.timerStop(t); "
           + baMoreAtStop + " }\n"
                            "function disconnect() { note('disconnect'); }\n";
}

QByteArray simulation(const QString& strLog, const QByteArray& baMoreAtStart = QByteArray())
{
    return noting(strLog) + "function start() { note('start'); " + baMoreAtStart + " }\n"
                            "function stop() { note('stop'); }\n"
                            "function disconnect() { note('disconnect'); }\n";
}

} // namespace

class TestStoppingCommands : public QObject, public ProgramFixture
{
    Q_OBJECT

private:
    QString file(const QString& strName) const { return m_pDir->filePath(strName); }
    ProjectExplorer* explorer() const { return m_pMainWindow->m_pProjectExplorer; }

    // The lines baWhat in a host's file.
    int count(const QString& strLog, const QByteArray& baWhat) const
    {
        return int(readAll(file(strLog)).split('\n').count(baWhat));
    }

    // Project strName: a panel "Panel" with a form, whose script baPanel notes into "<name>-panel.log", and a
    // simulation "S<name>" noting into "<name>-sim.log".
    QString writeProject(const QString& strName, const QByteArray& baPanel)
    {
        const QString strProject = file(strName + QStringLiteral(".vop"));
        writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), strName}});
        writePanel(strProject, 1, QStringLiteral("Panel"), strName + QStringLiteral("-panel.js"));
        writeGroup(strProject, QStringLiteral("UserInterface1"),
                   {{QStringLiteral("UserInterfaceFileName"), QStringLiteral("panel.ui")}});
        writeAll(file(QStringLiteral("panel.ui")), g_baForm);
        writeAll(file(strName + QStringLiteral("-panel.js")), baPanel);
        addSimulation(strProject, 1, QStringLiteral("S") + strName, simulation(strName + QStringLiteral("-sim.log")),
                      {});
        return strProject;
    }

    Project* project(const QString& strName) const
    {
        for (Project* pProject : std::as_const(explorer()->m_lProjects)) {
            if (pProject->m_strProjectName == strName)
                return pProject;
        }
        return nullptr;
    }

    // Runs fn from the event loop once fnReady holds: inside a script's sleep too, which the test's own waits
    // would not reach before the call has returned. The row holds the poll: it ends with the row, also one that
    // failed.
    static std::unique_ptr<QTimer> when(std::function<bool()> fnReady, std::function<void()> fn)
    {
        auto pPoll = std::make_unique<QTimer>();
        QTimer* pTimer = pPoll.get();
        connect(pTimer, &QTimer::timeout, pTimer, [pTimer, fnReady, fn]() {
            if (!fnReady())
                return;
            pTimer->stop();
            fn();
        });
        pTimer->start(5);
        return pPoll;
    }

    static bool settled() { return !RunControl::busy(nullptr) && !RunningScriptCalls::any(); }

    // Clicks a tool-bar action as a user can: only an enabled one.
    static bool click(QAction* pAction, const QString& strText)
    {
        if (!pAction->isEnabled() || pAction->text() != strText) {
            qWarning().noquote() << "not offered:" << strText << "but" << pAction->text() << pAction->isEnabled();
            return false;
        }
        pAction->trigger();
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        initProgram();
        // As the program sets it up: simulations run in threads of their own.
        Project::s_pfnCreateSimObject = &SimObject::create;
    }

    void cleanupTestCase() { Project::s_pfnCreateSimObject = nullptr; }

    void init() { QVERIFY(prepareProgram(false)); }

    void cleanup()
    {
        // A daemon's closing call asked the program's event loop to end: one turn of it takes that back.
        QTimer::singleShot(0, qApp, []() { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        if (m_pMainWindow)
            QTRY_VERIFY(settled());
        QVERIFY(closeMainWindow());
        QVERIFY(leaveProgram());
    }

    // A project started from the command line, on the tool bar: Connect All (nothing to connect), Disconnect All,
    // Connect All, Start All. The Disconnect All stops it first (its windows' and simulation's stop() run once), so
    // that the Start All starts its panel again: the timer work comes back, and the tool bar shows it started. With
    // two projects the first one's panel opens the second with a start.
    void toolBarDisconnectAllStopsFirst_data()
    {
        QTest::addColumn<bool>("bTwoProjects");
        QTest::newRow("one project") << false;
        QTest::newRow("K opens Z with a start from its panel") << true;
    }

    void toolBarDisconnectAllStopsFirst()
    {
        QFETCH(bool, bTwoProjects);
        QStringList lNames{QStringLiteral("K")};
        QByteArray baOpenZ;
        if (bTwoProjects) {
            lNames.append(QStringLiteral("Z"));
            const QString strZ = writeProject(QStringLiteral("Z"), tickingPanel(QStringLiteral("Z-panel.log")));
            baOpenZ = "if (!so.fileExists(dir + 'z-opened')) {\n"
                      "    so.fileClose(so.fileOpen(dir + 'z-opened', 'w'));\n"
                      "    so.projectExplorer().openProject('--start:" + QFile::encodeName(strZ) + "');\n  }";
        }
        // K's stop() waits for the cue "seen" (bounded): the test looks at K while the Disconnect All runs.
        const QString strK = writeProject(
            QStringLiteral("K"), tickingPanel(QStringLiteral("K-panel.log"), baOpenZ,
                                              "for (var w = Date.now(); !so.fileExists(dir + 'seen') && "
                                              "Date.now() - w < 20000;) so.sleep(10);"));
        m_pMainWindow = std::make_unique<MainWindow>(QStringList{QStringLiteral("--start:") + strK});
        QTRY_VERIFY(settled());
        QList<QPointer<Project>> lProjects;
        for (const QString& strName : std::as_const(lNames)) {
            QTRY_VERIFY2(project(strName) && project(strName)->m_bStarted, qPrintable(strName));
            lProjects.append(project(strName));
            QTRY_VERIFY(count(strName + QStringLiteral("-panel.log"), "tick") > 0);
        }
        QTRY_VERIFY(settled());
        QPointer<Project> pCurrent = m_pMainWindow->m_pCurrentProject;
        QVERIFY(pCurrent);
        const QString strCurrent = pCurrent->m_strProjectName;
        QAction* pConnectAll = m_pMainWindow->m_pActionConnectAll;
        QAction* pStartAll = m_pMainWindow->m_pActionStartAll;
        QAction* pStart = m_pMainWindow->m_pActionStart;

        QVERIFY(click(pConnectAll, QStringLiteral("ConnectAll")));
        QTRY_VERIFY(settled());
        // While the Disconnect All runs K counts as stopped already: a command given then (a Start All a script
        // gives) judges it so.
        bool bSeen = false;
        bool bStartedDuringTheDisconnect = true;
        const auto pPoll = when([&]() { return count(QStringLiteral("K-panel.log"), "stop") > 0; },
             [&]() {
                 bSeen = true;
                 bStartedDuringTheDisconnect = RunControl::isStarted(lProjects.first());
                 writeAll(file(QStringLiteral("seen")), "");
             });
        QVERIFY(click(pConnectAll, QStringLiteral("DisconnectAll")));
        QTRY_VERIFY(bSeen);
        QVERIFY2(!bStartedDuringTheDisconnect, "K counts as started while the Disconnect All runs");
        QTRY_VERIFY(settled());
        QList<int> lTicks;
        for (qsizetype i = 0; i < lProjects.size(); ++i) {
            const QString& strName = lNames.at(i);
            QVERIFY(lProjects.at(i));
            QVERIFY2(!lProjects.at(i)->m_bConnected, qPrintable(strName));
            QVERIFY2(!lProjects.at(i)->m_bStarted, qPrintable(strName + QStringLiteral(" counts as started")));
            const QString strPanel = strName + QStringLiteral("-panel.log");
            const QString strSim = strName + QStringLiteral("-sim.log");
            QCOMPARE(count(strPanel, "stop"), 1);
            QCOMPARE(count(strPanel, "disconnect"), 1);
            QCOMPARE(count(strSim, "stop"), 1);
            QCOMPARE(count(strSim, "disconnect"), 1);
            lTicks.append(count(strPanel, "tick"));
        }
        // What the project is in now: not connected, not started.
        QCOMPARE(pStart->text(), QStringLiteral("Start ") + strCurrent);
        QVERIFY(!pStart->isEnabled());
        QCOMPARE(m_pMainWindow->m_pActionConnect->text(), QStringLiteral("Connect ") + strCurrent);
        QVERIFY(m_pMainWindow->m_pActionConnect->isEnabled());
        QCOMPARE(pStartAll->text(), QStringLiteral("StartAll"));
        QVERIFY(!pStartAll->isEnabled());

        QVERIFY(click(pConnectAll, QStringLiteral("ConnectAll")));
        QTRY_VERIFY(settled());
        QVERIFY(click(pStartAll, QStringLiteral("StartAll")));
        QTRY_VERIFY(settled());
        for (qsizetype i = 0; i < lProjects.size(); ++i) {
            const QString& strName = lNames.at(i);
            QVERIFY(lProjects.at(i) && lProjects.at(i)->m_bConnected && lProjects.at(i)->m_bStarted);
            const QString strPanel = strName + QStringLiteral("-panel.log");
            // The timer's work comes back with the panel's start().
            QTRY_VERIFY2(count(strPanel, "tick") > lTicks.at(i), qPrintable(strName));
            QCOMPARE(count(strPanel, "start"), 2);
            QCOMPARE(count(strName + QStringLiteral("-sim.log"), "start"), 2);
        }
        QCOMPARE(pStart->text(), QStringLiteral("Stop ") + strCurrent);
        QVERIFY(pStart->isEnabled());
        QCOMPARE(pStartAll->text(), QStringLiteral("StopAll"));
        // Nobody's start() runs a third time, nobody's stop() a second time.
        QTRY_VERIFY(settled());
        for (const QString& strName : std::as_const(lNames)) {
            QCOMPARE(count(strName + QStringLiteral("-panel.log"), "start"), 2);
            QCOMPARE(count(strName + QStringLiteral("-panel.log"), "stop"), 1);
        }
        QVERIFY(click(pStartAll, QStringLiteral("StopAll")));
        QTRY_VERIFY(settled());
    }

    // Another project's panel disconnects a started project; its own Start, given by that script or on the tool
    // bar, starts its panel and simulation again.
    void scriptDisconnectStopsFirst_data()
    {
        QTest::addColumn<bool>("bToolBarStarts"); // else the script connects and starts it again
        QTest::newRow("the script starts it again") << false;
        QTest::newRow("the tool bar starts it again") << true;
    }

    void scriptDisconnectStopsFirst()
    {
        QFETCH(bool, bToolBarStarts);
        // T's stop() waits for the cue "seen" (bounded): the test looks at T while the Disconnect runs.
        const QString strTarget = writeProject(
            QStringLiteral("T"), tickingPanel(QStringLiteral("T-panel.log"), QByteArray(),
                                              "for (var w = Date.now(); !so.fileExists(dir + 'seen') && "
                                              "Date.now() - w < 20000;) so.sleep(10);"));
        const QString strTrigger = file(QStringLiteral("trigger"));
        const QString strControl = writeControlPanel(
            m_pDir->path(), strTarget, strTrigger,
            bToolBarStarts ? "pe.disconnectProject(p);"
                           : "pe.disconnectProject(p); pe.connectProject(p); pe.startProject(p);");
        writeGroup(strControl, QStringLiteral("UserInterface1"),
                   {{QStringLiteral("UserInterfaceFileName"), QStringLiteral("panel.ui")}});
        m_pMainWindow = std::make_unique<MainWindow>(QStringList{QStringLiteral("--start:") + strControl});
        QTRY_VERIFY(settled() && project(QStringLiteral("T")));
        QPointer<Project> pTarget = project(QStringLiteral("T"));
        QVERIFY(pTarget->m_bStarted);
        QTRY_VERIFY(count(QStringLiteral("T-panel.log"), "tick") > 0);

        // While the Disconnect runs T counts as stopped already.
        bool bSeen = false;
        bool bStartedDuringTheDisconnect = true;
        const auto pPoll = when([&]() { return count(QStringLiteral("T-panel.log"), "stop") > 0; },
                                [&]() {
                                    bSeen = true;
                                    bStartedDuringTheDisconnect = RunControl::isStarted(pTarget);
                                    writeAll(file(QStringLiteral("seen")), "");
                                });
        writeAll(strTrigger, "go");
        QTRY_VERIFY(bSeen);
        QVERIFY2(!bStartedDuringTheDisconnect, "T counts as started while the Disconnect runs");
        QTRY_VERIFY(numberInFileName(m_pDir->path(), QStringLiteral("done-")) >= 0);
        QTRY_VERIFY(settled());
        QVERIFY(pTarget);
        QCOMPARE(count(QStringLiteral("T-panel.log"), "stop"), 1);
        QCOMPARE(count(QStringLiteral("T-sim.log"), "stop"), 1);
        const int iTicks = count(QStringLiteral("T-panel.log"), "tick");
        if (bToolBarStarts) {
            QVERIFY(!pTarget->m_bConnected);
            QVERIFY2(!pTarget->m_bStarted, "counts as started");
            // The user clicks the project's row.
            m_pMainWindow->slotProjectClicked(pTarget);
            QVERIFY(click(m_pMainWindow->m_pActionConnect, QStringLiteral("Connect T")));
            QTRY_VERIFY(settled());
            QVERIFY(click(m_pMainWindow->m_pActionStart, QStringLiteral("Start T")));
            QTRY_VERIFY(settled());
        }
        QVERIFY(pTarget && pTarget->m_bConnected && pTarget->m_bStarted);
        QTRY_VERIFY(count(QStringLiteral("T-panel.log"), "tick") > iTicks);
        QTRY_VERIFY(settled());
        QCOMPARE(count(QStringLiteral("T-panel.log"), "start"), 2);
        QCOMPARE(count(QStringLiteral("T-sim.log"), "start"), 2);
        QCOMPARE(count(QStringLiteral("T-panel.log"), "stop"), 1);
        QCOMPARE(count(QStringLiteral("T-panel.log"), "disconnect"), 1);
    }

    // A daemon's closing call (Stop All, then Disconnect All) from a panel or a simulation: every host's stop() and
    // disconnect() run once.
    void daemonClosingCallStopsOnce_data()
    {
        QTest::addColumn<bool>("bFromSimulation"); // else the panel
        QTest::newRow("from the panel") << false;
        QTest::newRow("from the simulation") << true;
    }

    void daemonClosingCallStopsOnce()
    {
        QFETCH(bool, bFromSimulation);
        g_bDaemon = true;
        // The host that closes looks for the cue file "close" on a timer of its own.
        const QByteArray baStartCloser = "closer = so.timerCreate('closeWhenCued', ''); "
                                         "so.timerStartCyclic(closer, 20);";
        const QByteArray baCloser = "var closer = -1;\n"
                                    "function closeWhenCued() {\n"
                                    "  if (!so.fileExists(dir + 'close')) return;\n"
                                    "  so.timerStop(closer);\n  so.closeLogger(0);\n"
                                    "}\n";
        const QString strProject = writeProject(QStringLiteral("D"), tickingPanel(QStringLiteral("D-panel.log")));
        if (bFromSimulation) {
            writeAll(file(QStringLiteral("SD.js")), simulation(QStringLiteral("D-sim.log"), baStartCloser) + baCloser);
        } else {
            writeAll(file(QStringLiteral("D-panel.js")),
                     tickingPanel(QStringLiteral("D-panel.log"), baStartCloser) + baCloser);
        }
        m_pMainWindow = std::make_unique<MainWindow>(QStringList{QStringLiteral("--start:") + strProject});
        QTRY_VERIFY(settled());
        QPointer<Project> pProject = project(QStringLiteral("D"));
        QVERIFY(pProject && pProject->m_bStarted);
        QTRY_VERIFY(count(QStringLiteral("D-panel.log"), "tick") > 0);

        writeAll(file(QStringLiteral("close")), "");
        QTRY_VERIFY(pProject && !pProject->m_bConnected);
        QTRY_VERIFY(settled());
        QVERIFY(!pProject->m_bStarted);
        for (const QString& strLog : {QStringLiteral("D-panel.log"), QStringLiteral("D-sim.log")}) {
            QCOMPARE(count(strLog, "stop"), 1);
            QCOMPARE(count(strLog, "disconnect"), 1);
        }
    }

    // Stop All and Disconnect All on the tool bar end a panel's loop of sleeps at its wait: no tick after the
    // command, nothing after the loop; the panel's stop() runs once.
    void allProjectsStopEndsALoopAtItsWait_data()
    {
        QTest::addColumn<QString>("strCommand");
        QTest::newRow("StopAll") << QStringLiteral("StopAll");
        QTest::newRow("DisconnectAll") << QStringLiteral("DisconnectAll");
    }

    void allProjectsStopEndsALoopAtItsWait()
    {
        QFETCH(QString, strCommand);
        // Bounded, so that a loop the command does not end ends by itself within the row's waits.
        const QString strProject = writeProject(
            QStringLiteral("L"), noting(QStringLiteral("L-panel.log"))
                                     + "function start() {\n"
                                       "  note('start'); so.timerStartSingle(so.timerCreate('loop', ''), 0);\n"
                                       "}\n"
                                       "function loop() {\n"
                                       "  for (var i = 0; i < 60; ++i) { so.sleep(50); note('tick'); }\n"
                                       "  note('loop ended');\n"
                                       "}\n"
                                       "function stop() { note('stop'); }\n"
                                       "function disconnect() { note('disconnect'); }\n");
        m_pMainWindow = std::make_unique<MainWindow>(QStringList{strProject});
        QPointer<Project> pProject = project(QStringLiteral("L"));
        QVERIFY(pProject);
        QVERIFY(click(m_pMainWindow->m_pActionConnectAll, QStringLiteral("ConnectAll")));
        QTRY_VERIFY(settled());
        // Disconnect All is offered while no Start All runs: the project's own Start starts it.
        const bool bStopAll = strCommand == QLatin1String("StopAll");
        QAction* pCommand = bStopAll ? m_pMainWindow->m_pActionStartAll : m_pMainWindow->m_pActionConnectAll;
        bool bGiven = false;
        int iTicksAtTheCommand = -1;
        const auto pPoll = when([&]() { return count(QStringLiteral("L-panel.log"), "tick") > 0; },
             [&]() {
                 iTicksAtTheCommand = count(QStringLiteral("L-panel.log"), "tick");
                 bGiven = click(pCommand, strCommand);
             });
        if (bStopAll)
            QVERIFY(click(m_pMainWindow->m_pActionStartAll, QStringLiteral("StartAll")));
        else {
            // The user clicks the project's row and starts it.
            m_pMainWindow->slotProjectClicked(pProject);
            QVERIFY(click(m_pMainWindow->m_pActionStart, QStringLiteral("Start L")));
        }
        QTRY_VERIFY(bGiven);
        QTRY_VERIFY(settled());
        QVERIFY(pProject);
        QCOMPARE(count(QStringLiteral("L-panel.log"), "tick"), iTicksAtTheCommand);
        QCOMPARE(count(QStringLiteral("L-panel.log"), "loop ended"), 0);
        QCOMPARE(count(QStringLiteral("L-panel.log"), "stop"), 1);
        QVERIFY(!pProject->m_bStarted);
        QCOMPARE(pProject->m_bConnected, bStopAll);
    }
};

QTEST_MAIN(TestStoppingCommands)
#include "tst_stoppingcommands.moc"
