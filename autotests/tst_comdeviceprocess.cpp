#include "devicetestsupport.h"
#include "devices/comdevice.h"
#include "devices/comdeviceprocess.h"
#include "devices/comthread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <utility>

// A started program's first output: a shell under the sanitizers on two busy cores took more than QTRY's 5 s.
constexpr int kProgramStartMs = 20000;

class TestComDeviceProcess : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strProject;
    std::unique_ptr<ComThread> m_pThread;
    MessageSink m_sink;

    // Opens group ComDevice1 with these keys on a fresh device thread and starts reading.
    bool start(const QVariantMap& keys)
    {
        QFile::remove(m_strProject);
        QVariantMap allKeys = keys;
        allKeys.insert(QStringLiteral("DeviceType"), QStringLiteral("Process"));
        allKeys.insert(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
        writeGroup(m_strProject, QStringLiteral("ComDevice1"), allKeys);
        m_pThread = std::make_unique<ComThread>(m_strProject, QStringLiteral("ComDevice1"), DT_PROCESS, QString());
        connect(m_pThread.get(), &ComThread::signalMessageReceived, &m_sink, &MessageSink::receive);
        if (!m_pThread->open(QStringLiteral("ComDevice1")))
            return false;
        m_pThread->startDevice();
        return true;
    }

    void send(const QByteArray& baData)
    {
        m_pThread->slotSendMessage(Message(QString(), QString(), QDateTime(), baData, QString()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerMessageMetaType();
        QVERIFY(m_dir.isValid());
        m_strProject = m_dir.filePath(QStringLiteral("project.vop"));
    }

    void cleanup()
    {
        if (m_pThread)
            m_pThread->close();
        m_pThread.reset();
        m_sink.m_lMessages.clear();
    }

    void outputChannelsAreMarked()
    {
        const QString strScript = writeScript(m_dir.path(), QStringLiteral("both.sh"), "echo x\necho y >&2\n");
        QVERIFY(start({{QStringLiteral("DeviceName"), strScript}}));
        QTRY_COMPARE(m_sink.bytes(QStringLiteral("stdout")), QByteArray("x\n"));
        QTRY_COMPARE(m_sink.bytes(QStringLiteral("stderr")), QByteArray("y\n"));
        QCOMPARE(m_sink.m_lMessages.size(), 2);
        for (const Message& msg : std::as_const(m_sink.m_lMessages)) {
            QVERIFY(msg.m_strSource.isEmpty());
            QVERIFY(msg.m_tTimestamp.isValid());
        }
    }

    void sentDataReachesStandardInput()
    {
        QVERIFY(start({{QStringLiteral("DeviceName"), QStringLiteral("/bin/cat")}}));
        QByteArray baAll;
        for (int i = 0; i < 256; ++i)
            baAll += char(i);
        send(baAll);
        send("end\n");
        QTRY_COMPARE(m_sink.bytes(QStringLiteral("stdout")), baAll + "end\n");
    }

    void closeKillsTheProgram()
    {
        const QString strScript = writeScript(m_dir.path(), QStringLiteral("pid.sh"), "echo $$\nexec cat\n");
        QVERIFY(start({{QStringLiteral("DeviceName"), strScript}}));
        QTRY_VERIFY_WITH_TIMEOUT(m_sink.bytes().endsWith('\n'), kProgramStartMs);
        const qint64 iPid = m_sink.bytes().trimmed().toLongLong();
        QVERIFY(processExists(iPid));
        m_pThread->close();
        QVERIFY(!m_pThread->m_pComDevice->m_bIsOpen);
        QVERIFY(!processExists(iPid));
    }

    // Closing the device ends the program's whole process group: what the program started in the background goes
    // too, also when it ignores SIGTERM or the program itself has ended before. A helper that left the group on
    // purpose (a session of its own) is left running.
    void closeEndsTheProgramsGroup_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("bProgramEndsFirst");
        QTest::addColumn<bool>("bHelperStays");
        const QString strPid = m_dir.filePath(QStringLiteral("helper.pid"));
        QTest::newRow("helper") << scriptWithHelper(strPid, false, "exec cat\n") << false << false;
        QTest::newRow("helper ignores SIGTERM") << scriptWithHelper(strPid, true, "exec cat\n") << false << false;
        QTest::newRow("program and helper ignore SIGTERM")
            << "trap '' TERM\n" + scriptWithHelper(strPid, true, "while :; do sleep 1; done\n") << false << false;
        QTest::newRow("program ended before") << scriptWithHelper(strPid, false, "echo $$\n") << true << false;
        const QByteArray baPid = strPid.toUtf8();
        QTest::newRow("helper in a session of its own")
            << "setsid sh -c 'echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"; while :; do sleep 1; done' '" + baPid
                   + "' &\nexec cat\n"
            << false << true;
    }

    void closeEndsTheProgramsGroup()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, bProgramEndsFirst);
        QFETCH(bool, bHelperStays);
        const QString strPid = m_dir.filePath(QStringLiteral("helper.pid"));
        QFile::remove(strPid);
        const QString strScript = writeScript(m_dir.path(), QStringLiteral("helper.sh"), script);
        QVERIFY(start({{QStringLiteral("DeviceName"), strScript}}));
        QTRY_VERIFY_WITH_TIMEOUT(pidInFile(strPid) > 0, kProgramStartMs);
        const qint64 iHelper = pidInFile(strPid);
        const auto guard = qScopeGuard([iHelper] { ::kill(pid_t(iHelper), SIGKILL); });
        QVERIFY(processRuns(iHelper));
        if (bProgramEndsFirst) {
            QTRY_VERIFY_WITH_TIMEOUT(m_sink.bytes(QStringLiteral("stdout")).endsWith('\n'), kProgramStartMs);
            const qint64 iProgram = m_sink.bytes(QStringLiteral("stdout")).trimmed().toLongLong();
            QTRY_VERIFY(!processRuns(iProgram));
            QVERIFY(processRuns(iHelper));
        }
        m_pThread->close();
        if (bHelperStays) {
            QTest::qWait(200);
            QVERIFY(processRuns(iHelper));
        } else {
            QTRY_VERIFY(!processRuns(iHelper));
        }
    }

    // The real program, ended by SIGTERM, closes its device: the helper the device's program started goes with it.
    void signalledProgramLeavesNoHelper()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strPid = dir.filePath(QStringLiteral("helper.pid"));
        const QByteArray baScript = scriptWithHelper(strPid, false, "while :; do echo tick; sleep 1; done\n");
        const QString strScript = writeScript(dir.path(), QStringLiteral("device.sh"), baScript);
        const QString strProject = dir.filePath(QStringLiteral("helper.vop"));
        writeGroup(strProject, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("helper")}});
        writeGroup(strProject, QStringLiteral("ConfigItem1"),
                   {{QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("ComDevice1")},
                    {QStringLiteral("Title"), QStringLiteral("Device")},
                    {QStringLiteral("Active"), true}});
        writeGroup(strProject, QStringLiteral("ComDevice1"),
                   {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                    {QStringLiteral("DeviceName"), strScript},
                    {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                    {QStringLiteral("Title"), QStringLiteral("Device")},
                    {QStringLiteral("Active"), true}});
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VORANTIS_BINARY), {QStringLiteral("-d"), QStringLiteral("-s"), strProject});
        QVERIFY(program.waitForStarted(30000));
        const auto ending = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(pidInFile(strPid) > 0, 60000);
        const qint64 iHelper = pidInFile(strPid);
        const auto guard = qScopeGuard([iHelper] { ::kill(pid_t(iHelper), SIGKILL); });
        QVERIFY(processRuns(iHelper));
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY2(program.waitForFinished(60000), program.readAll().right(3000).constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QTRY_VERIFY(!processRuns(iHelper));
    }

    void missingProgramFailsToOpen()
    {
        QVERIFY(!start({{QStringLiteral("DeviceName"), m_dir.filePath(QStringLiteral("no-such-program"))}}));
    }

    // A relative program is looked for in the working directory only, never on the PATH.
    void relativeProgramIsResolvedAgainstTheWorkingDirectory_data()
    {
        QTest::addColumn<QString>("workingDir");
        QTest::newRow("project directory") << QString();
        QTest::newRow("configured directory") << QStringLiteral("work");
    }

    void relativeProgramIsResolvedAgainstTheWorkingDirectory()
    {
        QFETCH(QString, workingDir);
        const QString strDir = workingDir.isEmpty() ? m_dir.path() : m_dir.filePath(workingDir);
        QVERIFY(QDir().mkpath(strDir));
        writeScript(strDir, QStringLiteral("where.sh"), "pwd\n");
        const QString strWorkingDir = workingDir.isEmpty() ? QString() : strDir;
        QVERIFY(start({{QStringLiteral("DeviceName"), QStringLiteral("where.sh")},
                       {QStringLiteral("WorkingDir"), strWorkingDir}}));
        QTRY_VERIFY_WITH_TIMEOUT(m_sink.bytes().endsWith('\n'), kProgramStartMs);
        QCOMPARE(QDir(QString::fromLocal8Bit(m_sink.bytes().trimmed())).canonicalPath(), QDir(strDir).canonicalPath());
    }

    void programIsNotSearchedOnThePath()
    {
        QVERIFY(!start({{QStringLiteral("DeviceName"), QStringLiteral("cat")}}));
    }

    void parametersSplitAtBlanks_data()
    {
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("two blanks give two arguments") << QStringLiteral("a  b") << QByteArray("[a][b]\n");
        QTest::newRow("leading and trailing blanks") << QStringLiteral(" a ") << QByteArray("[a]\n");
        QTest::newRow("no parameters") << QString() << QByteArray("\n");
    }

    void parametersSplitAtBlanks()
    {
        QFETCH(QString, parameters);
        QFETCH(QByteArray, output);
        const QString strScript =
            writeScript(m_dir.path(), QStringLiteral("args.sh"), "for a in \"$@\"; do printf '[%s]' \"$a\"; done\necho\n");
        QVERIFY(start({{QStringLiteral("DeviceName"), strScript}, {QStringLiteral("Parameters"), parameters}}));
        QTRY_COMPARE(m_sink.bytes(QStringLiteral("stdout")), output);
    }

    // A program that writes far faster than its receiver takes: the receiver sleeps at every message, so the
    // receive budget stops the device again and again. Every byte arrives once and in order on its channel, and
    // no message is larger than one read step takes (the whole backlog was one message when the pipes were
    // drained into the process object's own buffer).
    void fastProgramIntoSlowReceiverLosesNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("iStdoutLines");
        QTest::addColumn<int>("iStderrLines");
        QTest::newRow("standard output") << QByteArray("exec seq 1 400000\n") << 400000 << 0;
        QTest::newRow("standard error") << QByteArray("exec seq 1 400000 >&2\n") << 0 << 400000;
        QTest::newRow("both at once") << QByteArray("seq 1 200000 >&2 &\nseq 1 300000\nwait\n") << 300000 << 200000;
    }

    void fastProgramIntoSlowReceiverLosesNothing()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, iStdoutLines);
        QFETCH(int, iStderrLines);
        const auto counted = [](int iLines) {
            QByteArray baLines;
            for (int i = 1; i <= iLines; ++i)
                baLines += QByteArray::number(i) + '\n';
            return baLines;
        };
        const QByteArray baStdout = counted(iStdoutLines);
        const QByteArray baStderr = counted(iStderrLines);
        const QString strScript = writeScript(m_dir.path(), QStringLiteral("flood.sh"), body);
        QVERIFY(start({{QStringLiteral("DeviceName"), strScript}}));
        connect(m_pThread.get(), &ComThread::signalMessageReceived, this, [] { QThread::msleep(10); });
        QTRY_VERIFY_WITH_TIMEOUT(m_sink.bytes(QStringLiteral("stdout")).size() >= baStdout.size()
                                     && m_sink.bytes(QStringLiteral("stderr")).size() >= baStderr.size(),
                                 60000);
        QCOMPARE(m_sink.bytes(QStringLiteral("stdout")), baStdout);
        QCOMPARE(m_sink.bytes(QStringLiteral("stderr")), baStderr);
        qsizetype iLargest = 0;
        for (const Message& msg : std::as_const(m_sink.m_lMessages))
            iLargest = qMax(iLargest, msg.m_baPayload.size());
        QVERIFY2(iLargest <= ComDeviceProcess::s_iReadBound, qPrintable(QString::number(iLargest)));
    }

    // A stop hands the receivers what the program had written by then, in order and before it returns, also while
    // the program goes on writing as fast as it can and the receivers had no turn since it started.
    void stopDeliversWhatWasWrittenAndReturns()
    {
        QVERIFY(start({{QStringLiteral("DeviceName"), QStringLiteral("/usr/bin/yes")}}));
        QThread::msleep(300);
        QElapsedTimer clock;
        clock.start();
        m_pThread->stopDevice();
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        const QByteArray baStdout = m_sink.bytes(QStringLiteral("stdout"));
        QVERIFY(!baStdout.isEmpty());
        QCOMPARE(baStdout.count("y\n") * 2, baStdout.size());
    }

    // A program that wrote more than the receivers take at once and ended, its device stopped while the receivers
    // had no turn yet, into a receiver that takes longer than the stop's bound for what waited: every line reaches
    // it, in order. Only a round that reads nothing counts against the bound, not the time the receivers take.
    void stopDeliversTheRestPastASlowReceiver()
    {
        const QString strPid = m_dir.filePath(QStringLiteral("ended.pid"));
        QFile::remove(strPid);
        const QString strScript = writeScript(m_dir.path(), QStringLiteral("ended.sh"),
                                              "seq 1 25000\n" + kScriptWritesItsPidLast);
        QVERIFY(start({{QStringLiteral("DeviceName"), strScript}, {QStringLiteral("Parameters"), strPid}}));
        bool bSlept = false;
        connect(m_pThread.get(), &ComThread::signalMessageReceived, this, [&bSlept] {
            if (!std::exchange(bSlept, true))
                QThread::msleep(2500);
        });
        // No event is processed until the stop: what the device thread read waits for the receivers.
        const qint64 iPid = pidOfEndedScript(strPid, 30000);
        QVERIFY(iPid > 0);
        QVERIFY(!processRuns(iPid));
        m_pThread->stopDevice();
        QByteArray baExpected;
        for (int i = 1; i <= 25000; ++i)
            baExpected += QByteArray::number(i) + '\n';
        QCOMPARE(m_sink.bytes(QStringLiteral("stdout")), baExpected);
    }

    // What a program writes before reading starts, or before it ends, is still delivered.
    void outputOfAnEndedProgramIsRead()
    {
        const QString strScript = writeScript(m_dir.path(), QStringLiteral("quick.sh"), "echo done\n");
        QVERIFY(start({{QStringLiteral("DeviceName"), strScript}}));
        QTRY_COMPARE(m_sink.bytes(QStringLiteral("stdout")), QByteArray("done\n"));
    }
};

QTEST_GUILESS_MAIN(TestComDeviceProcess)

#include "tst_comdeviceprocess.moc"
