// The ways a host is stopped while its script sleeps or holds a dialog open, on a real project in a real main
// window: the project stops, disconnects or closes, the object is deleted or its window closed, the program
// quits or gets a signal. The call ends at once (it never reaches the line after its wait), nothing is deleted
// under it (the sanitizer build watches), and the command completes once the call has returned.

#include "programfixture.h"
#include "testfiles.h"

#include "app/quitonsignal.h"
#include "app/runningscriptcalls.h"
#include "scene/childwindowconfigviewer.h"
#include "scene/configitem.h"
#include "tests/childwindowtestobject.h"

#include <QDir>
#include <QPointer>
#include <QtTest>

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

    // Runs fnStop once the script has said (by a file) that it waits.
    void whenWaiting(std::function<void()> fnStop)
    {
        auto* pPoll = new QTimer(this);
        connect(pPoll, &QTimer::timeout, this, [this, pPoll, fnStop]() {
            if (!QFile::exists(file(QStringLiteral("waiting"))))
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
        for (const char* pszWay : {"stop", "disconnect", "close", "delete", "close window", "quit", "signal"}) {
            QTest::addRow("%s while sleeping", pszWay) << QString::fromLatin1(pszWay) << baSleep;
            QTest::addRow("%s while a dialog is open", pszWay) << QString::fromLatin1(pszWay) << baDialog;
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
        });
        QCOMPARE(explorer()->connectProject(m_pProject), 1);
        QTRY_VERIFY(bStopped);
        QTRY_VERIFY(!RunningScriptCalls::any());
        // A project that stays open (stop, disconnect) lets the call run on to its end, its wait over; whatever
        // closes or quits cuts it.
        const bool bGoesOn = way == QLatin1String("stop") || way == QLatin1String("disconnect");
        QCOMPARE(QFile::exists(file(QStringLiteral("woke"))), bGoesOn);
        // The command has completed after the call.
        if (way == QLatin1String("disconnect"))
            QTRY_VERIFY(pProject && !pProject->m_bConnected);
        else if (way == QLatin1String("delete"))
            QTRY_VERIFY(!pItem);
        else if (way == QLatin1String("close window"))
            QTRY_VERIFY(!pWindow);
        else if (way != QLatin1String("stop"))
            QTRY_VERIFY(!pProject);
        if (pProject && m_pProject) {
            QVERIFY(explorer()->disconnectProject(m_pProject) == 0);
            QCOMPARE(QFile::exists(file(QStringLiteral("woke"))), bGoesOn);
        }
    }

    // A command for a project that stays open (here a start) waits for the sleeping call of one of its scripts,
    // whose wait ends; the call goes on and sends a message to the other script, which runs no call. The message
    // is kept while the command is in effect, and taken once the command has run.
    void inputKeptForACommandRunsAfterIt()
    {
        writeAll(file(QStringLiteral("first.js")),
                 "function processMessage(t, s, p, m) { so.fileOpen(so.projectDir() + '/got-' + p, 'w'); }\n");
        writeAll(file(QStringLiteral("second.js")),
                 "function connect() { so.timerStartSingle(so.timerCreate('waiter', ''), 50); }\n"
                 "function waiter() {\n"
                 "  so.fileOpen(so.projectDir() + '/waiting', 'w');\n  so.sleep(60000);\n"
                 "  so.sendMessage('after');\n"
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
        bool bStarted = false;
        whenWaiting([&]() {
            explorer()->startProject(m_pProject);
            bStarted = true;
        });
        QCOMPARE(explorer()->connectProject(m_pProject), 1);
        QTRY_VERIFY(bStarted);
        QTRY_VERIFY(!RunningScriptCalls::any());
        QTRY_VERIFY(QFile::exists(file(QStringLiteral("got-after"))));
        QVERIFY(explorer()->disconnectProject(m_pProject) == 0);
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
};

QTEST_MAIN(TestRunningScriptCalls)
#include "tst_runningscriptcalls.moc"
