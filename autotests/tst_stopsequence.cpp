// A simulation's stop() that waits, in the real program, however its project ends: SIGTERM to a daemon, SIGTERM
// to the windowed program (the window's close sequence), another project's panel closing it, Stop. What the
// stop() writes after its sleep reaches the log, what it sends reaches the device's peer, and the program ends.
// Only a quit bounds such a call: the stop() calls of several simulations share one bound then, also when the quit
// comes while a close waits for them, and each call the quit's stop sequence asks for (stop(), then disconnect())
// gets the bound from when it was asked for. A daemon's closing call is such a quit too.

#include "loopbacklistener.h"
#include "programboundtest.h"

#include "app/programquit.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// A TCP peer on 127.0.0.1 that takes one connection and keeps everything it receives, until the device closes.
class RecordingPeer
{
public:
    RecordingPeer()
    {
        m_iListen = listenOnLoopback(&m_uPort);
        m_thread = std::thread([this]() {
            const int iConnection = ::accept4(m_iListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (iConnection < 0)
                return;
            m_iConnection = iConnection;
            char ac[4096];
            ssize_t n = 0;
            while ((n = ::recv(iConnection, ac, sizeof(ac), 0)) > 0) {
                QMutexLocker locker(&m_mutex);
                m_baReceived.append(ac, n);
            }
        });
    }
    RecordingPeer(const RecordingPeer&) = delete;
    RecordingPeer& operator=(const RecordingPeer&) = delete;
    ~RecordingPeer()
    {
        ::shutdown(m_iListen, SHUT_RDWR);
        const int iConnection = m_iConnection.load();
        if (iConnection >= 0)
            ::shutdown(iConnection, SHUT_RDWR);
        m_thread.join();
        if (iConnection >= 0)
            ::close(iConnection);
        ::close(m_iListen);
    }
    quint16 port() const { return m_uPort; }
    QByteArray received() const
    {
        QMutexLocker locker(&m_mutex);
        return m_baReceived;
    }

private:
    int m_iListen = -1;
    std::atomic<int> m_iConnection{-1};
    quint16 m_uPort = 0;
    mutable QMutex m_mutex;
    QByteArray m_baReceived;
    std::thread m_thread;
};

} // namespace

class TestStopSequence : public ProgramBoundTest
{
    Q_OBJECT

private Q_SLOTS:
    // Three simulations send every 100 ms; their stop() stops the timer and then A sleeps a second and logs, B
    // sleeps a second and sends to the device "Link" (a TCP client to the test's peer), C only logs. Busy: each
    // timer call works 600 ms, so that the end finds a call running. Whatever ends the project, each stop() runs to
    // its end: its last line reaches the log and B's message the peer; the program ends with status 0.
    void stopThatWaitsRunsToItsEnd_data()
    {
        QTest::addColumn<QByteArray>("baEnd"); // "SIGTERM", "window", or the control panel's command
        QTest::addColumn<bool>("bBusy");
        const QByteArray baClose = "pe.closeProject(p);";
        const QByteArray baStop = "pe.stopProject(p);";
        for (const bool bBusy : {false, true}) {
            const char* pszBusy = bBusy ? ", busy in a call" : ", idle";
            QTest::addRow("SIGTERM%s", pszBusy) << QByteArray("SIGTERM") << bBusy;
            QTest::addRow("window close%s", pszBusy) << QByteArray("window") << bBusy;
            QTest::addRow("another project's panel closes it%s", pszBusy) << baClose << bBusy;
            QTest::addRow("Stop%s", pszBusy) << baStop << bBusy;
        }
    }

    void stopThatWaitsRunsToItsEnd()
    {
        QFETCH(QByteArray, baEnd);
        QFETCH(bool, bBusy);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        RecordingPeer peer;
        const QString strProject = dir.filePath(QStringLiteral("sim.vop"));
        writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("sim")}});
        // The scene window's size is stored, so that the windowed program finds nothing to ask about.
        writeGroup(strProject, QStringLiteral("ConfigViewer"),
                   {{QStringLiteral("Geometry"), QRect(0, 0, 400, 300)}, {QStringLiteral("Title"), QStringLiteral("sim")}});
        writeGroup(strProject, QStringLiteral("ConfigItem1"),
                   {{QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("ComDevice1")},
                    {QStringLiteral("Title"), QStringLiteral("Link")},
                    {QStringLiteral("Active"), true}});
        writeGroup(strProject, QStringLiteral("ComDevice1"),
                   {{QStringLiteral("DeviceType"), QStringLiteral("Socket")},
                    {QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                    {QStringLiteral("Mode"), QStringLiteral("Client")},
                    {QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1")},
                    {QStringLiteral("RemotePort"), peer.port()},
                    {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                    {QStringLiteral("LineMode"), true},
                    {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
                    {QStringLiteral("Title"), QStringLiteral("Link")},
                    {QStringLiteral("Active"), true}});
        writeLogViewer(strProject, QStringLiteral("ConfigItem3"));
        const QByteArray baTicks = QByteArray("var t, n = 0;\n"
                                              "function start() { t = so.timerCreate('tick', ''); so.timerStartCyclic(t, 100); }\n"
                                              "function tick() {\n")
                                   + (bBusy ? "  var end = Date.now() + 600; while (Date.now() < end) {}\n" : "")
                                   + "  so.sendMessage('tick ' + ++n);\n}\n";
        addSimulation(strProject, 1, QStringLiteral("A"),
                      baTicks + "function stop() { so.timerStop(t); so.sleep(1000); so.log('last-A'); }\n",
                      {QStringLiteral("ConfigItem3")});
        addSimulation(strProject, 2, QStringLiteral("B"),
                      baTicks + "function stop() { so.timerStop(t); so.sleep(1000); so.sendMessage('last-B'); }\n",
                      {QStringLiteral("ConfigItem1")});
        addSimulation(strProject, 3, QStringLiteral("C"), baTicks + "function stop() { so.timerStop(t); so.log('last-C'); }\n",
                      {QStringLiteral("ConfigItem3")});
        // The other project's panel opens and starts the project, and sends its command once the test has seen the
        // simulations run; it tells how long the command took in the name of a file.
        const bool bSignal = baEnd == "SIGTERM" || baEnd == "window";
        const QString strTrigger = dir.filePath(QStringLiteral("trigger"));
        const QString strControl =
            writeControlPanel(dir.path(), strProject, strTrigger, bSignal ? QByteArray() : baEnd);

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        QStringList lArguments{QStringLiteral("-s"), bSignal ? strProject : strControl};
        if (baEnd != "window")
            lArguments.prepend(QStringLiteral("-d"));
        program.start(QStringLiteral(VORANTIS_BINARY), lArguments);
        QVERIFY(program.waitForStarted(30000));
        const QString strLog = dir.filePath(QStringLiteral("sim.log"));
        const auto ticking = [&]() {
            const auto lLines = logLines(strLog);
            return textsOf(lLines, QStringLiteral("A"), QStringLiteral("tick ")).size() >= 3
                   && textsOf(lLines, QStringLiteral("C"), QStringLiteral("tick ")).size() >= 3
                   && peer.received().count("tick ") >= 3;
        };
        QVERIFY2(waitUntil(ticking, rowBound(60000)), readAll(strLog).right(500).constData());
        const auto lastWordsArrived = [&]() {
            const auto lLines = logLines(strLog);
            return textsOf(lLines, QStringLiteral("A"), QStringLiteral("last-A")).size() == 1
                   && textsOf(lLines, QStringLiteral("C"), QStringLiteral("last-C")).size() == 1
                   && peer.received().contains("last-B");
        };
        const auto report = [&]() {
            return (readAll(strLog).right(600) + "\npeer: " + peer.received().right(200)).toStdString();
        };
        if (bSignal) {
            const qint64 iMs = terminateWithin(program, rowBound(kSigtermBoundMs));
            QVERIFY2(iMs >= 0, "the program outlived SIGTERM");
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
            QVERIFY2(lastWordsArrived(), report().c_str());
            return;
        }
        writeAll(strTrigger, "go");
        QVERIFY(waitUntil([&]() { return numberInFileName(dir.path(), QStringLiteral("done-")) >= 0; },
                          rowBound(kSigtermBoundMs)));
        qInfo().noquote() << QStringLiteral("the command took %1 ms").arg(numberInFileName(dir.path(), QStringLiteral("done-")));
        QVERIFY2(waitUntil(lastWordsArrived, rowBound(kSigtermBoundMs)), report().c_str());
        QVERIFY2(terminateWithin(program, rowBound(kSigtermBoundMs)) >= 0, "the program outlived SIGTERM");
        QCOMPARE(program.exitCode(), 0);
    }

    // A stop() or disconnect() that sleeps a minute: at a quit it gets the stop sequence's bound (3 s) and is
    // interrupted then, and the program ends. Also when the quit signal comes while a command of another project's
    // panel waits for that call (a close waits for the simulation's stop() before it stops the devices, a disconnect
    // for its disconnect()): the quit begins only once that command has returned, and the call has its bound from the
    // signal on. Without a quit the call would sleep its minute out.
    void stopThatSleepsOnIsEndedByItsBound_data()
    {
        QTest::addColumn<QByteArray>("baCommand");  // of the other project's panel; empty: none
        QTest::addColumn<QByteArray>("baSleeping"); // the function that sleeps
        QTest::newRow("SIGTERM") << QByteArray() << QByteArray("stop");
        QTest::newRow("SIGTERM while a close waits for the stop()")
            << QByteArray("pe.closeProject(p);") << QByteArray("stop");
        QTest::newRow("SIGTERM while a disconnect waits for the disconnect()")
            << QByteArray("pe.disconnectProject(p);") << QByteArray("disconnect");
    }

    void stopThatSleepsOnIsEndedByItsBound()
    {
        QFETCH(QByteArray, baCommand);
        QFETCH(QByteArray, baSleeping);
        const bool bDuringACommand = !baCommand.isEmpty();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = dir.filePath(QStringLiteral("sim.vop"));
        writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("sim")}});
        writeLogViewer(strProject, QStringLiteral("ConfigItem3"));
        addSimulation(strProject, 1, QStringLiteral("A"),
                      "var t, n = 0;\n"
                      "function start() { t = so.timerCreate('tick', ''); so.timerStartCyclic(t, 100); }\n"
                      "function tick() { so.sendMessage('tick ' + ++n); }\n"
                      "function " + baSleeping + "() {\n"
                      "  so.timerStop(t); so.fileOpen(so.projectDir() + '/sleeping', 'w'); so.sleep(60000); so.log('late');\n"
                      "}\n",
                      {QStringLiteral("ConfigItem3")});
        const QString strTrigger = dir.filePath(QStringLiteral("trigger"));
        const QString strControl = writeControlPanel(dir.path(), strProject, strTrigger, baCommand);
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY),
                      {QStringLiteral("-d"), QStringLiteral("-s"), bDuringACommand ? strControl : strProject});
        QVERIFY(program.waitForStarted(30000));
        const QString strLog = dir.filePath(QStringLiteral("sim.log"));
        const auto linesOfA = [&](const QString& strPrefix) {
            return textsOf(logLines(strLog), QStringLiteral("A"), strPrefix).size();
        };
        QVERIFY2(waitUntil([&]() { return linesOfA(QStringLiteral("tick ")) >= 3; }, rowBound(60000)),
                 readAll(strLog).right(500).constData());
        // The sleeping function tells that it sleeps in a file.
        const QString strSleeping = dir.filePath(QStringLiteral("sleeping"));
        if (bDuringACommand) {
            writeAll(strTrigger, "go");
            QVERIFY(waitUntil([&]() { return QFile::exists(strSleeping); }, rowBound(30000)));
        }
        // Well below the minute the function sleeps, whatever the machine's load.
        const qint64 iMs = terminateWithin(program, rowBound(kSigtermBoundMs));
        QVERIFY2(iMs >= 0, "the program outlived SIGTERM");
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QFile::exists(strSleeping));
        QCOMPARE(linesOfA(QStringLiteral("late")), 0);
    }

    // Five simulations whose stop() sleeps 10 s; another project's panel closes their project, and the close waits
    // for the five stop() calls. A quit signal comes while it does: the quit begins only once the close has
    // returned, and the calls share one bound counted from the signal (the stop sequence's 3 s): each is cut about
    // then, none runs its sleep out, and the watchdog's line says that the bound while the program waits for them
    // ended them, not a quit that had begun. (One after another, each wait had a bound of its own: the calls were cut
    // 3 s apart and the last ones slept on.)
    void quitDuringACloseEndsItsStopCallsWithinOneBound()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = dir.filePath(QStringLiteral("sim.vop"));
        writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("sim")}});
        writeLogViewer(strProject, QStringLiteral("ConfigItem3"));
        const QStringList lTitles{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                  QStringLiteral("E")};
        for (qsizetype i = 0; i < lTitles.size(); ++i) {
            addSimulation(strProject, int(i) + 1, lTitles.at(i),
                          "var t, n = 0;\n"
                          "function start() { t = so.timerCreate('tick', ''); so.timerStartCyclic(t, 100); }\n"
                          "function tick() { so.sendMessage('tick ' + ++n); }\n"
                          "function stop() {\n"
                          "  so.timerStop(t);\n"
                          "  so.fileClose(so.fileOpen(so.projectDir() + '/sleeping-" + lTitles.at(i).toLatin1()
                              + "', 'w'));\n"
                          "  so.sleep(10000);\n"
                          "  so.log('late');\n"
                          "}\n",
                          {QStringLiteral("ConfigItem3")});
        }
        const QString strTrigger = dir.filePath(QStringLiteral("trigger"));
        const QString strControl = writeControlPanel(dir.path(), strProject, strTrigger, "pe.closeProject(p);");
        const QString strProgramLog = dir.filePath(QStringLiteral("program.log"));
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY), {QStringLiteral("-d"), QStringLiteral("-l"), strProgramLog,
                                                        QStringLiteral("-s"), strControl});
        QVERIFY(program.waitForStarted(30000));
        const QString strLog = dir.filePath(QStringLiteral("sim.log"));
        const auto ticking = [&]() {
            const auto lLines = logLines(strLog);
            for (const QString& strTitle : lTitles) {
                if (textsOf(lLines, strTitle, QStringLiteral("tick ")).size() < 3)
                    return false;
            }
            return true;
        };
        QVERIFY2(waitUntil(ticking, rowBound(60000)), readAll(strLog).right(500).constData());
        writeAll(strTrigger, "go");
        const auto allSleep = [&]() {
            for (const QString& strTitle : lTitles) {
                if (!QFile::exists(dir.filePath(QStringLiteral("sleeping-") + strTitle)))
                    return false;
            }
            return true;
        };
        QVERIFY2(waitUntil(allSleep, rowBound(30000)), readAll(strProgramLog).right(2000).constData());
        // The program ends either way; when the calls were cut tells one bound from one each.
        const qint64 iQuitMs = terminateWithin(program, rowBound(kSigtermBoundMs));
        QVERIFY2(iQuitMs >= 0, "the program outlived SIGTERM");
        QCOMPARE(program.exitCode(), 0);
        const QByteArray baProgramLog = readAll(strProgramLog);

        for (const QString& strTitle : lTitles)
            QVERIFY2(QFile::exists(dir.filePath(QStringLiteral("sleeping-") + strTitle)), qPrintable(strTitle));
        for (const QString& strTitle : lTitles)
            QVERIFY2(textsOf(logLines(strLog), strTitle, QStringLiteral("late")).isEmpty(),
                     qPrintable(strTitle + QStringLiteral(" slept its stop() out")));
        // When each call was cut, by the time stamps of the watchdog's lines.
        QList<QDateTime> lCuts;
        for (const QByteArray& baLine : baProgramLog.split('\n')) {
            QVERIFY2(!baLine.contains("the program quits, interrupt"), baLine.constData());
            if (baLine.contains("the stop sequence has run its bound at a quit, interrupt"))
                lCuts.append(QDateTime::fromString(QString::fromLatin1(baLine.left(23)),
                                                   QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz")));
        }
        QVERIFY2(lCuts.size() == lTitles.size(),
                 qPrintable(QStringLiteral("%1 stop() calls cut").arg(lCuts.size())));
        std::sort(lCuts.begin(), lCuts.end());
        QVERIFY(lCuts.first().isValid());
        const qint64 iSpreadMs = lCuts.first().msecsTo(lCuts.last());
        qInfo().noquote() << QStringLiteral("the quit took %1 ms; the stop() calls were cut within %2 ms")
                                 .arg(iQuitMs)
                                 .arg(iSpreadMs);
        // One after another they are cut a bound apart; side by side, within the moments the close takes to turn
        // from one to the next.
        QVERIFY2(iSpreadMs < ProgramQuit::s_iStopSequenceBoundMs,
                 qPrintable(QStringLiteral("the stop() calls were cut %1 ms apart").arg(iSpreadMs)));
    }

    // A simulation whose stop() waits 2 s and disconnect() 1.5 s, at a quit: each of the two calls gets the stop
    // sequence's bound from its own start (the disconnect() begins after the stop() has returned), so both run to
    // their end and their last lines reach the log. (Counted from the quit, the disconnect() is cut half-way.)
    void eachStopSequenceCallGetsItsBoundFromItsStart_data()
    {
        QTest::addColumn<bool>("bWindow"); // else a daemon
        QTest::newRow("SIGTERM to a daemon") << false;
        QTest::newRow("SIGTERM to the window") << true;
    }

    void eachStopSequenceCallGetsItsBoundFromItsStart()
    {
        QFETCH(bool, bWindow);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = dir.filePath(QStringLiteral("sim.vop"));
        writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("sim")}});
        // The scene window's size is stored, so that the windowed program finds nothing to ask about.
        writeGroup(strProject, QStringLiteral("ConfigViewer"),
                   {{QStringLiteral("Geometry"), QRect(0, 0, 400, 300)},
                    {QStringLiteral("Title"), QStringLiteral("sim")}});
        writeLogViewer(strProject, QStringLiteral("ConfigItem3"));
        addSimulation(strProject, 1, QStringLiteral("A"),
                      "var t, n = 0;\n"
                      "function start() { t = so.timerCreate('tick', ''); so.timerStartCyclic(t, 100); }\n"
                      "function tick() { so.sendMessage('tick ' + ++n); }\n"
                      "function stop() { so.timerStop(t); so.sleep(2000); so.log('last-stop'); }\n"
                      "function disconnect() { so.sleep(1500); so.log('last-disconnect'); }\n",
                      {QStringLiteral("ConfigItem3")});
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        QStringList lArguments{QStringLiteral("-s"), strProject};
        if (!bWindow)
            lArguments.prepend(QStringLiteral("-d"));
        program.start(QStringLiteral(VORANTIS_BINARY), lArguments);
        QVERIFY(program.waitForStarted(30000));
        const QString strLog = dir.filePath(QStringLiteral("sim.log"));
        const auto linesOfA = [&](const QString& strPrefix) {
            return textsOf(logLines(strLog), QStringLiteral("A"), strPrefix).size();
        };
        QVERIFY2(waitUntil([&]() { return linesOfA(QStringLiteral("tick ")) >= 3; }, rowBound(60000)),
                 readAll(strLog).right(500).constData());
        QVERIFY2(terminateWithin(program, rowBound(kSigtermBoundMs)) >= 0, "the program outlived SIGTERM");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(linesOfA(QStringLiteral("last-stop")) == 1, readAll(strLog).right(500).constData());
        QVERIFY2(linesOfA(QStringLiteral("last-disconnect")) == 1, readAll(strLog).right(500).constData());
    }

    // A daemon's closing call (so.closeLogger(0), the way an unattended run ends itself) while a simulation's or a
    // panel's stop() never returns: the call ends the program as a quit does, within the quit's bound. Without that
    // bound its Stop All waits for the stop() for ever, and only a signal ends the program.
    void closingCallEndsTheProgramBehindAStopThatNeverReturns_data()
    {
        QTest::addColumn<bool>("bSimulationSticks"); // else the panel's stop() never returns
        QTest::newRow("a simulation's stop() never returns, a panel closes") << true;
        QTest::newRow("a panel's stop() never returns, a simulation closes") << false;
    }

    void closingCallEndsTheProgramBehindAStopThatNeverReturns()
    {
        QFETCH(bool, bSimulationSticks);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strProject = dir.filePath(QStringLiteral("sim.vop"));
        writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("sim")}});
        const QByteArray baSticks = "function stop() {\n"
                                    "  so.fileClose(so.fileOpen(so.projectDir() + '/stopping', 'w'));\n"
                                    "  for (;;) so.sleep(100);\n"
                                    "}\n";
        const QByteArray baCloses = "function start() { so.timerStartSingle(so.timerCreate('bye', ''), 500); }\n"
                                    "function bye() { so.closeLogger(0); }\n";
        addSimulation(strProject, 1, QStringLiteral("A"), bSimulationSticks ? baSticks : baCloses, {});
        writePanel(strProject, 2, QStringLiteral("P"), QStringLiteral("p.js"));
        writeAll(dir.filePath(QStringLiteral("p.js")), bSimulationSticks ? baCloses : baSticks);
        QProcess program;
        QVERIFY(startProgram(program, strProject));
        QByteArray baOutput;
        const bool bEnded = waitUntil([&]() {
            baOutput += program.readAll();
            return program.state() == QProcess::NotRunning;
        }, rowBound(kSigtermBoundMs));
        if (!bEnded) {
            program.kill();
            program.waitForFinished(10000);
        }
        baOutput += program.readAll();
        QVERIFY2(bEnded, baOutput.right(1500).constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // It did wait behind the stop(), and cut it at the quit's bound.
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("stopping"))));
        QVERIFY2(baOutput.contains("the stop sequence has run its bound at a quit, interrupt"),
                 baOutput.right(1500).constData());
    }
};

QTEST_GUILESS_MAIN(TestStopSequence)
#include "tst_stopsequence.moc"
#include "moc_programboundtest.cpp"
