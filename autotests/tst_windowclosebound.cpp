// The window's close behind a stop() that does not return, on a real project in a real main window: a simulation's
// stop() in its worker thread (a Disconnect given behind it waits for it) and a panel's in the window's thread (the
// Stop runs it, a Disconnect waits behind). The close, File > Exit or a quit signal waits for that call at most the
// quit's bound, counted from the moment the close was asked for: the call is cut, then the save question comes.
// Meanwhile the status bar names the project whose stop() or disconnect() the close waits for. A Cancel leaves the
// project as the cut left it (the Disconnect given before the close runs after it, in order), and a later stop()
// that takes longer than the bound runs to its end: the close no longer bounds it.

#include "logcapture.h"
#include "programfixture.h"
#include "simulationprojects.h"
#include "testfiles.h"

#include "app/programquit.h"
#include "app/quitonsignal.h"
#include "app/runcontrol.h"
#include "app/runningscriptcalls.h"
#include "scripting/simobject.h"

#include <QAction>
#include <QElapsedTimer>
#include <QPointer>
#include <QStatusBar>
#include <QtTest>

#include <csignal>
#include <functional>

namespace {

// The stop() of the first Stop waits for the file "release", which the test writes only long after the bound, so
// that a close that waits for it for ever still ends the row; the second one's sleeps take longer than the bound and
// end by themselves.
const QByteArray g_baScript = "var dir = so.projectDir() + '/';\n"
                              "function mark(name) { so.fileClose(so.fileOpen(dir + name, 'w')); }\n"
                              "function stop() {\n"
                              "  if (!so.fileExists(dir + 'stopping-1')) {\n"
                              "    mark('stopping-1');\n"
                              "    while (!so.fileExists(dir + 'release')) so.sleep(100);\n"
                              "    mark('released');\n"
                              "    return;\n"
                              "  }\n"
                              "  mark('stopping-2');\n"
                              "  var end = Date.now() + 5000;\n"
                              "  while (Date.now() < end) so.sleep(100);\n"
                              "  mark('stopped-2');\n"
                              "}\n"
                              "function disconnect() { mark('disconnected'); }\n";

// Far beyond the bound, so that a cut is told from a release whatever the load; and far inside the row's waits.
constexpr int kReleaseAfterMs = 20000;
// A close that comes once the stop() has run longer than the bound.
constexpr int kLateCloseMs = 3500;
// What the test's clock and the program's may differ by.
constexpr int kClockSlackMs = 100;
constexpr int kQuestionBoundMs = 60000;

int linesWith(const QString& strText)
{
    int iLines = 0;
    for (const QString& strLine : LogCapture::lines())
        iLines += strLine.contains(strText) ? 1 : 0;
    return iLines;
}

// The log's end, for a failure's message.
QString lastLines()
{
    const QStringList lLines = LogCapture::lines();
    return lLines.mid(qMax(qsizetype(0), lLines.size() - 30)).join(QLatin1Char('\n'));
}

} // namespace

class TestWindowCloseBound : public QObject, public ProgramFixture
{
    Q_OBJECT

private:
    Project* m_pProject = nullptr;

    // A quit signal closes the window as the program wires it, and every text the status bar shows is kept.
    void watchTheQuit(QuitOnSignal& quitOnSignal, QStringList* plShown)
    {
        connect(&quitOnSignal, &QuitOnSignal::signalCloseRequested, m_pMainWindow.get(), &MainWindow::slotExit);
        connect(&quitOnSignal, &QuitOnSignal::signalQuitRequested, m_pMainWindow.get(),
                &MainWindow::slotQuitWithoutSaving);
        connect(&m_pMainWindow->m_statusBar, &QStatusBar::messageChanged, this,
                [plShown](const QString& strText) { plShown->append(strText); });
    }

    // The close the way a user or a service manager asks for it: "close", "exit" (File > Exit) or "signal".
    void closeBy(const QString& strWay)
    {
        if (strWay == QLatin1String("close"))
            m_pMainWindow->close();
        else if (strWay == QLatin1String("exit"))
            m_pMainWindow->findChild<QAction*>(QStringLiteral("actionExit"))->trigger();
        else
            ::raise(SIGTERM);
    }

    QString file(const QString& strName) const { return m_pDir->filePath(strName); }
    ProjectExplorer* explorer() const { return m_pMainWindow->m_pProjectExplorer; }

    // The project "s" with one script host: a simulation "S" or a panel "P".
    Project* openProject(bool bSimulation)
    {
        const QString strProject = file(QStringLiteral("s.vop"));
        writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("s")}});
        if (bSimulation) {
            addSimulation(strProject, 1, QStringLiteral("S"), g_baScript, {});
        } else {
            writePanel(strProject, 1, QStringLiteral("P"), QStringLiteral("p.js"));
            writeAll(file(QStringLiteral("p.js")), g_baScript);
        }
        return explorer()->openProject(strProject);
    }

private Q_SLOTS:
    void initTestCase()
    {
        initProgram();
        // As the program sets it up: simulations run in threads of their own.
        Project::s_pfnCreateSimObject = &SimObject::create;
    }

    void cleanupTestCase() { Project::s_pfnCreateSimObject = nullptr; }

    void init()
    {
        QVERIFY(prepareProgram(false));
        // As the window's program: a first signal asks the save question.
        ProgramQuit::setSignalMayAsk(true);
        openMainWindow();
    }

    void cleanup()
    {
        // A row that failed may have left an answer to the question that refers to its own variables, its stop()
        // waiting and a command behind it.
        ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) {
            return QMessageBox::Discard;
        };
        writeAll(file(QStringLiteral("release")), "go");
        // A quit asked the program's event loop to end: one turn of it takes that back.
        QTimer::singleShot(0, qApp, []() { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        QTRY_VERIFY(!RunControl::busy(m_pProject));
        QVERIFY(closeMainWindow());
        ProgramQuit::setSignalMayAsk(false);
        QVERIFY(leaveProgram());
        m_pProject = nullptr;
    }

    void closeBehindAStopThatDoesNotReturn_data()
    {
        QTest::addColumn<bool>("bSimulation"); // else a panel
        QTest::addColumn<QString>("strWay");   // "close", "exit", "signal"
        QTest::addColumn<bool>("bCancel");     // the save question's answer, else Discard
        QTest::addColumn<int>("iIntoTheStopMs"); // how long the stop() has run when the close comes
        for (const bool bSimulation : {true, false}) {
            const char* pszHost = bSimulation ? "simulation" : "panel";
            QTest::addRow("%s, window close", pszHost) << bSimulation << QStringLiteral("close") << false << 0;
            QTest::addRow("%s, File > Exit", pszHost) << bSimulation << QStringLiteral("exit") << false << 0;
            QTest::addRow("%s, SIGTERM", pszHost) << bSimulation << QStringLiteral("signal") << false << 0;
            QTest::addRow("%s, window close, cancelled", pszHost) << bSimulation << QStringLiteral("close") << true << 0;
            // The bound counts from the close, not from the stop()'s start: it is not cut at once.
            QTest::addRow("%s, window close 3.5 s into the stop()", pszHost)
                << bSimulation << QStringLiteral("close") << false << kLateCloseMs;
        }
    }

    void closeBehindAStopThatDoesNotReturn()
    {
        QFETCH(bool, bSimulation);
        QFETCH(QString, strWay);
        QFETCH(bool, bCancel);
        QFETCH(int, iIntoTheStopMs);
        LogCapture log;
        m_pProject = openProject(bSimulation);
        QVERIFY(m_pProject);
        QPointer<Project> pProject(m_pProject);
        QCOMPARE(explorer()->connectProject(m_pProject), 1);
        explorer()->startProject(m_pProject);
        QTRY_VERIFY(!RunControl::busy(m_pProject));
        QVERIFY(m_pProject->m_bStarted);
        // A changed project: the close asks.
        QFile projectFile(m_pProject->m_strFileName);
        QVERIFY(projectFile.open(QIODevice::Append));
        QVERIFY(projectFile.write("\n[Changed]\nKey=1\n") > 0);
        projectFile.close();

        QuitOnSignal quitOnSignal;
        QStringList lShown;
        watchTheQuit(quitOnSignal, &lShown);

        // What the question finds when it comes: whether the stop() was cut, and what the status bar says.
        bool bAsked = false;
        QElapsedTimer sinceTheClose;
        qint64 iQuestionAfterTheCloseMs = -1;
        bool bCutBeforeTheQuestion = false;
        bool bReleasedBeforeTheQuestion = false;
        QString strShownAtTheQuestion;
        QStringList lShownBeforeTheQuestion;
        static std::function<QMessageBox::StandardButton()> s_fnAnswer;
        ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) { return s_fnAnswer(); };
        s_fnAnswer = [&]() {
            bAsked = true;
            iQuestionAfterTheCloseMs = sinceTheClose.elapsed();
            bCutBeforeTheQuestion = linesWith(QStringLiteral("Script: call stopped: stop()")) == 1;
            bReleasedBeforeTheQuestion = QFile::exists(file(QStringLiteral("released")));
            strShownAtTheQuestion = m_pMainWindow->m_statusBar.currentMessage();
            lShownBeforeTheQuestion = lShown;
            return bCancel ? QMessageBox::Cancel : QMessageBox::Discard;
        };

        QTimer release;
        release.setSingleShot(true);
        connect(&release, &QTimer::timeout, this, [&]() { writeAll(file(QStringLiteral("release")), "go"); });
        // The close once the window's thread waits for the stop(): a simulation's, in the Disconnect given when the
        // stop() has begun; a panel's, in its Stop, with the Disconnect waiting behind it.
        bool bClosed = false;
        QElapsedTimer sinceTheStop;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&]() {
            if (!RunningScriptCalls::any() || sinceTheStop.elapsed() < iIntoTheStopMs)
                return;
            closer.stop();
            QVERIFY(RunControl::busy(m_pProject));
            sinceTheClose.start();
            closeBy(strWay);
            bClosed = true;
        });
        QTimer stopping;
        connect(&stopping, &QTimer::timeout, this, [&]() {
            if (!QFile::exists(file(QStringLiteral("stopping-1"))))
                return;
            stopping.stop();
            sinceTheStop.start();
            release.start(kReleaseAfterMs);
            closer.start(5);
            explorer()->disconnectProject(m_pProject);
        });
        stopping.start(5);
        explorer()->stopProject(m_pProject);
        QTRY_VERIFY2(bClosed, qPrintable(lastLines()));
        QTRY_VERIFY_WITH_TIMEOUT(bAsked, kQuestionBoundMs);
        QVERIFY2(!bReleasedBeforeTheQuestion, "the close waited until the stop() returned by itself");
        QVERIFY2(bCutBeforeTheQuestion, qPrintable(lastLines()));
        QCOMPARE(linesWith(QStringLiteral("its bound while the window's close waits for it, interrupt")), 1);
        // The cut came a bound after the close, however long the stop() had run before it; only load makes it later.
        QVERIFY2(iQuestionAfterTheCloseMs >= ProgramQuit::s_iStopSequenceBoundMs - kClockSlackMs,
                 qPrintable(QStringLiteral("the question came %1 ms after the close").arg(iQuestionAfterTheCloseMs)));
        // While the close waited the status bar said for what; when it went on, it no longer did.
        QCOMPARE(lShownBeforeTheQuestion.value(0),
                 QStringLiteral("The close waits up to 3 s for the stop() or disconnect() of s"));
        QVERIFY(strShownAtTheQuestion.isEmpty());
        if (!bCancel) {
            QTRY_VERIFY(!pProject);
            QVERIFY(!QFile::exists(file(QStringLiteral("released"))));
            return;
        }

        // Cancelled: the project stays as the cut left it, stopped; the Disconnect given before the close has run.
        QTRY_VERIFY(!RunControl::busy(m_pProject));
        QVERIFY(pProject);
        QVERIFY(!m_pProject->m_bStarted);
        QVERIFY(!m_pProject->m_bConnected);
        QVERIFY(QFile::exists(file(QStringLiteral("disconnected"))));
        QVERIFY(!QFile::exists(file(QStringLiteral("released"))));
        // The next stop() takes longer than the bound and runs to its end.
        QCOMPARE(explorer()->connectProject(m_pProject), 1);
        explorer()->startProject(m_pProject);
        QTRY_VERIFY(!RunControl::busy(m_pProject));
        explorer()->stopProject(m_pProject);
        explorer()->disconnectProject(m_pProject);
        QTRY_VERIFY_WITH_TIMEOUT(!RunControl::busy(m_pProject) && !m_pProject->m_bConnected, kQuestionBoundMs);
        QVERIFY(QFile::exists(file(QStringLiteral("stopping-2"))));
        QVERIFY2(QFile::exists(file(QStringLiteral("stopped-2"))), "the cancelled close still bounded a later stop()");
        QCOMPARE(linesWith(QStringLiteral("Script: call stopped: stop()")), 1);
    }

    // The user finds the project stuck in a stop() that never returns, and gives Start and Stop again three times
    // on the tool bar: each start() and stop() waits in the simulation's worker behind the stuck call. Then the
    // close: its one bound, counted from the quit, cuts the stuck stop(), and every call that waited behind it ends
    // before any of its code runs; none gets a bound of its own. While the close waits, the status bar says for
    // what, and no longer once it has ended.
    void callsQueuedBehindAStuckStopShareTheQuitsBound_data()
    {
        QTest::addColumn<QString>("strWay"); // "close", "exit", "signal"
        QTest::addColumn<bool>("bMayAsk");   // a window's quit signal asks the save question, a daemon's does not
        QTest::newRow("window close") << QStringLiteral("close") << true;
        QTest::newRow("File > Exit") << QStringLiteral("exit") << true;
        QTest::newRow("SIGTERM") << QStringLiteral("signal") << true;
        QTest::newRow("SIGTERM, no question can come") << QStringLiteral("signal") << false;
    }

    void callsQueuedBehindAStuckStopShareTheQuitsBound()
    {
        QFETCH(QString, strWay);
        QFETCH(bool, bMayAsk);
        ProgramQuit::setSignalMayAsk(bMayAsk);
        LogCapture log;
        const QByteArray baScript = "var dir = so.projectDir() + '/', starts = 0, stops = 0;\n"
                                    "function mark(name) { so.fileClose(so.fileOpen(dir + name, 'w')); }\n"
                                    "function start() { mark('started-' + ++starts); }\n"
                                    "function stop() {\n"
                                    "  mark('stopping-' + ++stops);\n"
                                    "  while (!so.fileExists(dir + 'release')) so.sleep(100);\n"
                                    "  mark('released-' + stops);\n"
                                    "}\n";
        const QString strProject = file(QStringLiteral("s.vop"));
        writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("s")}});
        addSimulation(strProject, 1, QStringLiteral("S"), baScript, {});
        m_pProject = explorer()->openProject(strProject);
        QVERIFY(m_pProject);
        QPointer<Project> pProject(m_pProject);
        m_pMainWindow->slotProjectClicked(m_pProject);
        QAction* pConnect = m_pMainWindow->m_pActionConnect;
        QAction* pStart = m_pMainWindow->m_pActionStart;
        pConnect->trigger();
        QTRY_VERIFY(!RunControl::busy(m_pProject) && m_pProject->m_bConnected);
        pStart->trigger();
        QTRY_VERIFY(QFile::exists(file(QStringLiteral("started-1"))));
        // Stop; the stop() sticks. Then Start and Stop three times, as the button offers them.
        pStart->trigger();
        QTRY_VERIFY(QFile::exists(file(QStringLiteral("stopping-1"))));
        for (int i = 0; i < 6; ++i) {
            QTRY_VERIFY(!RunControl::busy(m_pProject));
            QCOMPARE(m_pProject->m_bStarted, i % 2 == 1);
            pStart->trigger();
        }
        QTRY_VERIFY(!RunControl::busy(m_pProject));
        QVERIFY(!m_pProject->m_bStarted);

        QuitOnSignal quitOnSignal;
        QStringList lShown;
        watchTheQuit(quitOnSignal, &lShown);
        QTimer release;
        release.setSingleShot(true);
        connect(&release, &QTimer::timeout, this, [&]() { writeAll(file(QStringLiteral("release")), "go"); });
        release.start(kReleaseAfterMs);
        closeBy(strWay);
        QTRY_VERIFY_WITH_TIMEOUT(!pProject, kQuestionBoundMs);
        QVERIFY2(!QFile::exists(file(QStringLiteral("released-1"))), "the close waited until the stop() returned");
        // Nothing that waited behind the stuck call ran any of its code.
        for (const QString& strMark : {QStringLiteral("started-2"), QStringLiteral("stopping-2"),
                                       QStringLiteral("stopping-3"), QStringLiteral("stopping-4")})
            QVERIFY2(!QFile::exists(file(strMark)), qPrintable(strMark + QStringLiteral(" ran at the quit\n") + lastLines()));
        QCOMPARE(lShown.value(0), QStringLiteral("The close waits up to 3 s for the stop() or disconnect() of s"));
        QVERIFY2(lShown.constLast().isEmpty(), qPrintable(lShown.join(QLatin1Char('|'))));
    }
};

QTEST_MAIN(TestWindowCloseBound)
#include "tst_windowclosebound.moc"
