// A quit interrupts every running script call, in whatever thread, with the machine's other cores busy: the real
// program in daemon mode gets SIGTERM while a simulation, a panel or a test script runs away, bursts ten thousand
// sends or sleeps in a loop, and ends without waiting for the watchdog.

#include "programboundtest.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Keeps every core of the machine busy while it lives, as other programs do.
class BusyCores
{
public:
    BusyCores()
    {
        for (int i = 0; i < qMax(2, QThread::idealThreadCount()); ++i) {
            m_vThreads.emplace_back([this]() {
                while (!m_bStop.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;
    ~BusyCores()
    {
        m_bStop = true;
        for (std::thread& thread : m_vThreads)
            thread.join();
    }

private:
    std::atomic<bool> m_bStop{false};
    std::vector<std::thread> m_vThreads;
};

} // namespace

class TestQuitInterrupts : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    // The call runs when SIGTERM comes (it has made the file "in-call" and does not return by itself, or bursts
    // again at once): the program ends with status 0, and the call was ended by the quit, not by the watchdog's
    // runaway rule (which on a machine this busy takes up to 20 s).
    void quitInterruptsRunningCalls_data()
    {
        QTest::addColumn<QString>("strHost"); // "simulation", "panel", "test script"
        QTest::addColumn<QByteArray>("baCall");
        const QByteArray baMark = "  if (!so.fileExists(so.projectDir() + '/in-call')) so.fileOpen(so.projectDir() + '/in-call', 'w');\n";
        const QByteArray baRunaway = "function go() {\n" + baMark + "  while (true) {}\n}\n";
        const QByteArray baBurst = "function go() {\n" + baMark + "  for (var i = 0; i < 10000; ++i) so.sendMessage('burst ' + i);\n}\n";
        const QByteArray baSleeping = "function go() {\n" + baMark + "  while (true) so.sleep(50);\n}\n";
        for (const char* pszHost : {"simulation", "panel", "test script"}) {
            QTest::addRow("runaway in a %s", pszHost) << QString::fromLatin1(pszHost) << baRunaway;
            QTest::addRow("10,000-send burst in a %s", pszHost) << QString::fromLatin1(pszHost) << baBurst;
            QTest::addRow("sleeping loop in a %s", pszHost) << QString::fromLatin1(pszHost) << baSleeping;
        }
    }

    void quitInterruptsRunningCalls()
    {
        QFETCH(QString, strHost);
        QFETCH(QByteArray, baCall);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray baScript =
            "function start() { so.timerStartCyclic(so.timerCreate('go', ''), 10); }\n" + baCall;
        const QString strProject = dir.filePath(QStringLiteral("quit.vop"));
        writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("quit")}});
        writeLogViewer(strProject, QStringLiteral("ConfigItem3"));
        if (strHost == QLatin1String("simulation")) {
            addSimulation(strProject, 1, QStringLiteral("Sim"), baScript, {QStringLiteral("ConfigItem3")});
        } else if (strHost == QLatin1String("panel")) {
            writePanel(strProject, 1, QStringLiteral("Panel"), QStringLiteral("panel.js"));
            writeGroup(strProject, QStringLiteral("ConfigItem1"), {{QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem3")}}});
            writeAll(dir.filePath(QStringLiteral("panel.js")), baScript);
        } else {
            writeTestObject(strProject, QStringLiteral("bench.js"), {QStringLiteral("ConfigItem3")});
            writeAll(dir.filePath(QStringLiteral("bench.js")), baScript);
        }

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY),
                      {QStringLiteral("-d"), QStringLiteral("-l"), QStringLiteral("stdout"), QStringLiteral("-s"), strProject});
        QVERIFY(program.waitForStarted(30000));
        BusyCores busy;
        QByteArray baOutput;
        QVERIFY2(waitUntil([&]() {
                     baOutput += program.readAll();
                     return QFile::exists(dir.filePath(QStringLiteral("in-call")));
                 }, rowBound(60000)),
                 baOutput.right(2000).constData());
        const qint64 iMs = terminateWithin(program, rowBound(kSigtermBoundMs));
        baOutput += program.readAll();
        QVERIFY2(iMs >= 0, "the program outlived SIGTERM");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(baOutput.contains("main: Vorantis closed"), baOutput.right(2000).constData());
        // Ended by the quit: the watchdog says so when it interrupts a running call or one that begins, or a call in
        // the GUI thread that keeps the signal from being read; the stop of the simulation or of the calls in the GUI
        // thread may come first (a call that pumps its events). A burst that simply ends lets the quit in between
        // its calls; what must not happen is a call that only the watchdog's runaway rule ended.
        const bool bEndedByTheQuit = baOutput.contains("the program quits, interrupt")
                                     || baOutput.contains("a quit signal waits to be read, interrupt")
                                     || baOutput.contains("Script::stopCall:")
                                     || baOutput.contains("Watchdog::interruptUnlessStopSequence");
        QVERIFY2(bEndedByTheQuit || !baOutput.contains("Watchdog::watchdogTimeout: interrupt"),
                 baOutput.right(3000).constData());
    }
};

QTEST_GUILESS_MAIN(TestQuitInterrupts)
#include "tst_quitinterrupts.moc"
#include "moc_programboundtest.cpp"
