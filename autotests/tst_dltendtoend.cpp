// A DLT object between a TCP socket device and a log viewer in a real project: the replayed link bytes of a
// recording, and a real DLT daemon with an example application logging to it.

#include "programfixture.h"
#include "devicetestsupport.h"
#include "dltfixture.h"
#include "testconfigitem.h"

#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "app/settings.h"
#include "devices/devicetype.h"
#include "scene/childwindowconfigviewer.h"
#include "translation/configitemdltobject.h"

#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <ctime>
#include <sys/socket.h>
#include <memory>
#include <vector>

namespace {

using Recorder = TestConfigItem<IT_LOGVIEWER>;

// Collects the payload text of every message the recorder has received, in arrival order; the
// tests treat this list as the lines the log viewer has shown.
QStringList texts(const Recorder* pRecorder)
{
    QStringList lTexts;
    for (const Message& msg : pRecorder->m_lReceivedMessages)
        lTexts.append(msg.m_strPayload);
    return lTexts;
}

// realDaemon skips itself when this executable is absent, so the path is only read through
// QFileInfo::exists and QProcess::start.
const char* const g_pszExampleUser = "/usr/lib/libdlt-examples/dlt-example-user";

} // namespace

// Each test builds a project whose socket device feeds a DLT object and a raw viewer. It connects
// the project and drives the link from the test side. It then compares the recorder's texts with
// texts decoded independently by dltfixture.
class TstDltEndToEnd : public QObject, public ProgramFixture
{
    Q_OBJECT

private Q_SLOTS:
    // Setting TZ and then calling tzset makes the C library reread the zone in this running
    // process. Any time text it formats is then in UTC on every machine.
    void initTestCase()
    {
        initProgram();
        qputenv("TZ", "UTC");
        tzset();
    }

    // The kind registration is held in m_lKinds so that every LogViewerObject the project creates
    // is built as a Recorder. It must exist before a project is opened and must outlive the main
    // window.
    void init()
    {
        QVERIFY(prepareProgram(false));
        m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_LOGVIEWER, &constructConfigItem<Recorder>));
        openMainWindow();
    }

    // The project pointer belongs to the main window's explorer, so it is cleared before the
    // window closes. The registration is dropped only after the window is gone. The example is
    // stopped before the daemon it logs to, and leaveProgram runs last.
    void cleanup()
    {
        m_pProject = nullptr;
        QVERIFY(closeMainWindow());
        m_lKinds.clear();
        stopProcess(m_pExample.get());
        stopProcess(m_pDaemon.get());
        m_pExample.reset();
        m_pDaemon.reset();
        QVERIFY(leaveProgram());
    }

    // The program is the TCP client here; the test's server sends the recording in uneven pieces
    // so that messages are split at many different offsets.
    void replayedRecording()
    {
        TestTcpServer server;
        QVERIFY(server.listen());
        Recorder* pLog = openProject(QStringLiteral("127.0.0.1"), server.port());
        QVERIFY(pLog);
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
        // Nothing is sent until the program's socket device has connected to the server.
        QTRY_COMPARE_WITH_TIMEOUT(server.count(), 1, 20000);
        const QByteArray baLink = dltfixture::linkBytesOf(dltfixture::dataFile(QStringLiteral("testfile.dlt")));
        const QStringList lExpected = dltfixture::textsOf(baLink);
        // The recording's link bytes yield 105 log texts, so this count confirms the fixture
        // before anything is sent.
        QCOMPARE(lExpected.size(), 105);
        int iStep = 1;
        // The comma expression advances i by the old step before changing it, so the pieces are 1,
        // 14, 27, …, 92, 105 bytes, and then 105 % 97 + 13 = 21, 34, and so on.
        for (qsizetype i = 0; i < baLink.size(); i += iStep, iStep = iStep % 97 + 13)
            server.send(baLink.mid(i, iStep));
        // The order must also match, so no message may be lost, doubled or reordered across piece
        // boundaries.
        QTRY_COMPARE_WITH_TIMEOUT(texts(pLog).size(), 105, 20000);
        QCOMPARE(texts(pLog), lExpected);
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
    }

    // A peer that pauses between messages and then closes: each complete message is shown by the next pause.
    // libdlt writes 3,000 non-verbose messages of 268-408 bytes with binary payloads and no extended header.
    void pausingPeerThenClosing()
    {
        // The file is written inside the temporary directory, which is removed when dir goes out
        // of scope at the end of the test.
        QTemporaryDir dir;
        const QString strFile = dir.filePath(QStringLiteral("binary.dlt"));
        QVERIFY(dltfixture::writeWithLibdlt(QStringLiteral("binary"), strFile));
        const QList<QByteArray> lMessages = dltfixture::linkMessagesOf(strFile);
        QCOMPARE(lMessages.size(), 3000);
        QStringList lExpected;
        // The expected texts are decoded message by message and concatenated, so each link message
        // contributes its own texts in order.
        for (const QByteArray& baMessage : lMessages)
            lExpected += dltfixture::textsOf(baMessage);
        TestTcpServer server;
        QVERIFY(server.listen());
        Recorder* pLog = openProject(QStringLiteral("127.0.0.1"), server.port());
        QVERIFY(pLog);
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
        QTRY_COMPARE_WITH_TIMEOUT(server.count(), 1, 20000);
        int iSent = 0;
        // Burst sizes run 1, 6, 11, …, 36, 41, and then 41 % 37 + 5 = 9, 14, …. The inner loop
        // cuts the last burst short when messages run out.
        for (int iBurst = 1; iSent < lMessages.size(); iBurst = iBurst % 37 + 5) {
            QByteArray baBurst;
            for (int i = 0; i < iBurst && iSent < lMessages.size(); ++i)
                baBurst += lMessages.at(iSent++);
            server.send(baBurst);
            // The test waits after every burst until exactly all messages sent so far are shown. A
            // message held back until more bytes arrive would fail here, and the failure text
            // names the counts and the last shown line.
            QTRY_VERIFY2_WITH_TIMEOUT(texts(pLog).size() == iSent,
                                      qPrintable(QStringLiteral("%1 of %2 messages shown, the last: %3")
                                                     .arg(texts(pLog).size())
                                                     .arg(iSent)
                                                     .arg(texts(pLog).isEmpty() ? QString() : texts(pLog).constLast())),
                                      20000);
        }
        // The server side closes the connection, and the final comparison runs only once the
        // socket is fully unconnected.
        server.connection()->disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(server.connection()->state(), QAbstractSocket::UnconnectedState, 20000);
        QCOMPARE(texts(pLog), lExpected);
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
    }

    // A link joined inside a message of applications without ECU id, 20 messages before the peer leaves: the rest
    // of the cut message begins with a space, which reads as a bare header, and the header behind it announces more
    // than the peer sends. When the peer leaves, the messages that line up to the end are shown, all but the first,
    // which the chance header covers; the chance header itself may show in front of them.
    void joinedNearThePeersEnd()
    {
        // The data file must exist and be non-empty, or the offsets below would read outside it.
        const QByteArray baJoined = dltfixture::dataBytes(QStringLiteral("join-on-a-bare-header-near-the-end.bin"));
        QVERIFY(!baJoined.isEmpty());
        // Offset 331 is taken as the start of the first whole message.
        const qsizetype iFirstWhole = 331;
        // Bytes 2 and 3 of a DLT standard header hold the message length, big-endian. Adding that
        // length to the first whole message's offset gives the start of the next one, where the
        // expected texts begin.
        const qsizetype iSecondWhole = iFirstWhole + qFromBigEndian<quint16>(baJoined.constData() + iFirstWhole + 2);
        const QStringList lExpected = dltfixture::textsOf(baJoined.mid(iSecondWhole));
        QCOMPARE(lExpected.size(), 19);
        TestTcpServer server;
        QVERIFY(server.listen());
        Recorder* pLog = openProject(QStringLiteral("127.0.0.1"), server.port());
        QVERIFY(pLog);
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
        QTRY_COMPARE_WITH_TIMEOUT(server.count(), 1, 20000);
        // The file goes out in pieces of at most 1000 bytes; the last piece takes whatever is
        // left.
        for (qsizetype i = 0; i < baJoined.size(); i += 1000)
            server.send(baJoined.mid(i, 1000));
        // The peer ends its sending side once everything is written, and keeps reading: a close while the DLT
        // object's requests wait unread would reset the connection, and the reset would throw away what the
        // program's side has not read yet.
        QTcpSocket* pConnection = server.connection();
        // The loop ends when all bytes are handed to the system, or when a wait fails. The check
        // below distinguishes the two cases.
        while (pConnection->bytesToWrite() > 0 && pConnection->waitForBytesWritten(30000)) {
        }
        QCOMPARE(pConnection->bytesToWrite(), qint64(0));
        // SHUT_WR closes only the sending direction on the native descriptor, so the socket keeps
        // reading. The call returns 0 on success.
        QCOMPARE(::shutdown(int(pConnection->socketDescriptor()), SHUT_WR), 0);
        // QTRY_VERIFY2 uses QtTest's default timeout here.
        QTRY_VERIFY2(texts(pLog).size() >= lExpected.size(),
                     qPrintable(QStringLiteral("%1 shown").arg(texts(pLog).size())));
        const QStringList lShown = texts(pLog);
        // At most one line beyond the expected ones is allowed, and the expected texts must form
        // the tail of what is shown.
        QVERIFY2(lShown.size() <= lExpected.size() + 1, qPrintable(lShown.join(QLatin1Char('\n'))));
        QCOMPARE(lShown.mid(lShown.size() - lExpected.size()), lExpected);
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
    }

    // The program as a TCP server and a peer that leaves mid-message, and may connect again and stay: what the
    // DLT object held when the connection ended is settled then, without waiting for the project to stop, and
    // the next connection's messages are shown as they come, nothing of the old one glued to them. libdlt writes
    // the messages.
    void peerLeavesMidMessage_data()
    {
        // Each row gives the bytes of the first connection, the optional second connection, the
        // texts that must be shown, and how many bytes the DLT object's stream buffer must report
        // as dropped.
        QTest::addColumn<QByteArray>("baFirst");  // what the first connection sends
        QTest::addColumn<QByteArray>("baSecond"); // what the next one sends; empty: the peer does not come back
        QTest::addColumn<QStringList>("lExpected");
        QTest::addColumn<int>("iDropped");
        // testfile.dlt must hold at least 100 link messages, because the first row uses messages 0
        // to 99.
        const QList<QByteArray> lRecorded = dltfixture::linkMessagesOf(dltfixture::dataFile(QStringLiteral("testfile.dlt")));
        QVERIFY(lRecorded.size() >= 100);
        QByteArray baFifty;
        QByteArray baHundred;
        QStringList lExpected;
        for (int i = 0; i < 100; ++i) {
            baHundred += lRecorded.at(i);
            if (i < 50)
                baFifty += lRecorded.at(i);
        }
        // The cut part of message 50 is three fifths of it, rounded down; for example a 268-byte
        // message leaves 268 * 3 / 5 = 160 bytes, which are then the expected dropped count.
        // Message 50 is not part of baFifty, so only the cut part of it is ever sent.
        const QByteArray baCut = lRecorded.at(50).left(lRecorded.at(50).size() * 3 / 5);
        lExpected = dltfixture::textsOf(baFifty) + dltfixture::textsOf(baHundred);
        QCOMPARE(lExpected.size(), 150);
        // The second connection starts again from message 0. The expected list is therefore the
        // first 50 texts followed by all 100.
        QTest::newRow("comes back and stays") << baFifty + baCut << baHundred << lExpected << int(baCut.size());

        // Messages that carry nothing to recognise them by (no ECU id, no extended header): what the old
        // connection left would swallow the new one's first messages.
        QTemporaryDir dir;
        const QString strBare = dir.filePath(QStringLiteral("binary-noecu.dlt"));
        QVERIFY(dltfixture::writeWithLibdlt(QStringLiteral("binary-noecu"), strBare));
        // Only the first 150 messages are used. Messages 0 to 49 go to the first connection, and
        // 50 to 149 to the second.
        const QList<QByteArray> lBare = dltfixture::linkMessagesOf(strBare).mid(0, 150);
        QCOMPARE(lBare.size(), 150);
        QByteArray baBareFirst;
        QByteArray baBareSecond;
        for (int i = 0; i < 150; ++i)
            (i < 50 ? baBareFirst : baBareSecond) += lBare.at(i);
        // The cut tail is taken from message 0 and placed after message 49, so its bytes repeat
        // the start of a message the first connection already sent.
        const QByteArray baBareCut = lBare.at(0).left(lBare.at(0).size() * 3 / 5);
        QTest::newRow("comes back and stays, messages without ECU id")
            << baBareFirst + baBareCut << baBareSecond << dltfixture::textsOf(baBareFirst + baBareSecond)
            << int(baBareCut.size());

        // After a glitch two complete messages wait for the run behind them; a third is cut short.
        const QString strFile = dir.filePath(QStringLiteral("binary.dlt"));
        QVERIFY(dltfixture::writeWithLibdlt(QStringLiteral("binary"), strFile));
        const QList<QByteArray> lBinary = dltfixture::linkMessagesOf(strFile).mid(0, 3);
        QCOMPARE(lBinary.size(), 3);
        const QByteArray baHalf = lBinary[2].left(lBinary[2].size() / 2);
        // Three stray bytes come before two whole messages and half of a third, and there is no
        // second connection. Only the two whole messages are expected, and the dropped count is 3
        // plus the half's size.
        QTest::newRow("leaves after a glitch")
            << QByteArray("\x00\x01\x02", 3) + lBinary[0] + lBinary[1] + baHalf << QByteArray()
            << dltfixture::textsOf(lBinary[0] + lBinary[1]) << int(3 + baHalf.size());
    }

    void peerLeavesMidMessage()
    {
        QFETCH(QByteArray, baFirst);
        QFETCH(QByteArray, baSecond);
        QFETCH(QStringList, lExpected);
        QFETCH(int, iDropped);
        // The program is the TCP server in this test, so it listens on a port found free on the
        // test side.
        const quint16 uPort = freeTcpPort();
        QVERIFY(uPort != 0);
        Recorder* pLog = openProject(QStringLiteral("127.0.0.1"), uPort, true);
        QVERIFY(pLog);
        ConfigItemDltObject* pDlt = nullptr;
        Recorder* pRaw = nullptr;
        // pDlt keeps the first DLT object in the list. pRaw is the viewer written as ConfigItem4
        // by openProject, the one fed directly by the socket's object.
        for (ConfigItem* pItem : std::as_const(m_pProject->m_pConfigViewer->m_lConfigItems)) {
            pDlt = pDlt ? pDlt : qobject_cast<ConfigItemDltObject*>(pItem);
            if (pItem->m_strSettingsKey == QLatin1String("ConfigItem4"))
                pRaw = asTestItem<IT_LOGVIEWER>(pItem);
        }
        QVERIFY(pDlt);
        QVERIFY(pRaw);
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
        QTcpSocket peer;
        // Each attempt aborts any earlier one and waits only 200 ms. QTRY then retries it until
        // the program's server is listening.
        const auto connectPeer = [&peer, uPort] {
            peer.abort();
            peer.connectToHost(QHostAddress::LocalHost, uPort);
            return peer.waitForConnected(200);
        };
        QTRY_VERIFY_WITH_TIMEOUT(connectPeer(), 20000);
        peer.write(baFirst);
        QVERIFY(peer.waitForBytesWritten(30000));
        peer.disconnectFromHost();
        // disconnectFromHost can finish at once when nothing is left to write, so the wait runs
        // only when the socket is still connected.
        if (peer.state() != QAbstractSocket::UnconnectedState)
            QVERIFY(peer.waitForDisconnected(30000));
        if (!baSecond.isEmpty()) {
            peer.connectToHost(QHostAddress::LocalHost, uPort);
            QVERIFY(peer.waitForConnected(30000));
            peer.write(baSecond);
            QVERIFY(peer.waitForBytesWritten(30000));
        }
        // The peer stays (or stays away): the project is not stopped.
        QTRY_COMPARE_WITH_TIMEOUT(texts(pLog).size(), lExpected.size(), 20000);
        QCOMPARE(texts(pLog), lExpected);
        // This checks, for example, 3 + half a message in the glitch row, and exactly the cut
        // length in the other rows.
        QCOMPARE(pDlt->m_streamBuffer.droppedBytes(), iDropped);
        // The end of a connection is no message to any other receiver.
        QByteArray baRaw;
        for (const Message& msg : std::as_const(pRaw->m_lReceivedMessages)) {
            QVERIFY(!msg.m_bStreamEnd);
            // A raw message carries its bytes either in m_baPayload or as hex text in
            // m_strPayload, which is decoded back to bytes here. Together they must equal every
            // byte sent, in order.
            baRaw += msg.m_strPayload.isEmpty() ? msg.m_baPayload : QByteArray::fromHex(msg.m_strPayload.toLatin1());
        }
        QCOMPARE(baRaw, baFirst + baSecond);
        // The second comparison after disconnecting shows that stopping the project adds no
        // further texts.
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
        QCOMPARE(texts(pLog), lExpected);
    }

    void realDaemon()
    {
        const QString strDaemon = QStandardPaths::findExecutable(QStringLiteral("dlt-daemon"));
        if (strDaemon.isEmpty() || !QFileInfo::exists(QLatin1String(g_pszExampleUser)))
            QSKIP("dlt-daemon or dlt-example-user is not installed (scripts/install-deps adds them)");
        const QString strRun = m_pDir->filePath(QStringLiteral("dlt"));
        QVERIFY(QDir().mkpath(strRun));
        // The daemon is bound to the IPv6 loopback, so the free port is looked for on that address
        // too.
        const quint16 uPort = freeTcpPort(QHostAddress(QHostAddress::LocalHostIPv6));
        QVERIFY(uPort != 0);
        const QString strConf = strRun + QStringLiteral("/dlt.conf");
        {
            QFile conf(strConf);
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write(QStringLiteral("UDPConnectionSetup = 0\n"
                                      "BindAddress = ::1\n"
                                      "ControlSocketPath = %1/dlt-ctrl.sock\n"
                                      "PersistanceStoragePath = %1\n"
                                      "LoggingMode = 2\n"
                                      "LoggingFilename = %1/dlt.log\n")
                           .arg(strRun)
                           .toUtf8());
        }
        m_pDaemon = std::make_unique<QProcess>();
        // Merged channels let shown() report both the daemon's standard output and its error
        // output through readAll.
        m_pDaemon->setProcessChannelMode(QProcess::MergedChannels);
        m_pDaemon->start(strDaemon, {QStringLiteral("-c"), strConf, QStringLiteral("-t"), strRun, QStringLiteral("-p"),
                                     QString::number(uPort)});
        QVERIFY(m_pDaemon->waitForStarted(10000));
        // Ready once it accepts connections.
        QTRY_VERIFY_WITH_TIMEOUT(
            [uPort] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress(QHostAddress::LocalHostIPv6), uPort);
                return probe.waitForConnected(200);
            }(),
            20000);

        Recorder* pLog = openProject(QStringLiteral("::1"), uPort);
        QVERIFY(pLog);
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
        // The check is true when any shown line contains the part, wherever it appears.
        const auto contains = [pLog](const QString& strPart) {
            for (const QString& strText : texts(pLog)) {
                if (strText.contains(strPart))
                    return true;
            }
            return false;
        };
        // What was shown and what the daemon said, for a failure's cause.
        const auto shown = [&]() {
            // Only the last 2000 characters of each source go into the failure message. readAll
            // consumes what the daemon has printed so far.
            return texts(pLog).join(QLatin1Char('\n')).right(2000) + QStringLiteral("\ndaemon: ")
                   + QString::fromLocal8Bit(m_pDaemon->readAll().right(2000));
        };
        // Each of the three texts may appear in any line and in any order relative to the others.
        QTRY_VERIFY2_WITH_TIMEOUT(contains(QStringLiteral("[get_software_version ok] ")), qPrintable(shown()), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(contains(QStringLiteral("[set_default_log_level ok]")), qPrintable(shown()), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(contains(QStringLiteral("[connection_info ok] connected")), qPrintable(shown()), 20000);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The example gets the same directory the daemon was given with -t.
        env.insert(QStringLiteral("DLT_PIPE_DIR"), strRun);
        m_pExample = std::make_unique<QProcess>();
        m_pExample->setProcessEnvironment(env);
        m_pExample->setProcessChannelMode(QProcess::MergedChannels);
        m_pExample->start(QLatin1String(g_pszExampleUser),
                          {QStringLiteral("-n"), QStringLiteral("5"), QStringLiteral("-d"), QStringLiteral("100"),
                           QStringLiteral("vorantis-probe")});
        QVERIFY(m_pExample->waitForStarted(10000));
        // The wait counts lines containing the probe text. The loop below then expects the first
        // five to end with their index in order, for example " verbose 2 0 vorantis-probe" for the
        // first.
        QTRY_VERIFY2_WITH_TIMEOUT(texts(pLog).filter(QStringLiteral(" vorantis-probe")).size() >= 5,
                                  qPrintable(shown() + QStringLiteral("\nexample: ")
                                             + QString::fromLocal8Bit(m_pExample->readAll().right(2000))),
                                  30000);
        const QStringList lLines = texts(pLog).filter(QStringLiteral(" vorantis-probe"));
        for (int i = 0; i < 5; ++i)
            QVERIFY2(lLines[i].endsWith(QStringLiteral(" verbose 2 %1 vorantis-probe").arg(i)), qPrintable(lLines[i]));
        // The result of waitForFinished is not checked; cleanup stops the process if it is still
        // running.
        m_pExample->waitForFinished(10000);
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
        // When VORANTIS_SHOT_DIR is set, the shown lines are also written to daemonlines.txt in
        // that directory.
        const QString strShot = qEnvironmentVariable("VORANTIS_SHOT_DIR");
        if (!strShot.isEmpty())
            writeLines(strShot + QStringLiteral("/daemonlines.txt"), texts(pLog));
    }

private:
    // When the file cannot be opened, nothing is written and no error is reported.
    static void writeLines(const QString& strFile, const QStringList& lLines)
    {
        QFile file(strFile);
        if (file.open(QIODevice::WriteOnly))
            file.write(lLines.join(QLatin1Char('\n')).toUtf8());
    }

    static void stopProcess(QProcess* pProcess)
    {
        // A null pointer or a process that has already ended needs nothing.
        if (!pProcess || pProcess->state() == QProcess::NotRunning)
            return;
        // The process is asked to terminate first, and killed only if it has not finished within 5
        // seconds.
        pProcess->terminate();
        if (!pProcess->waitForFinished(5000)) {
            pProcess->kill();
            pProcess->waitForFinished(5000);
        }
    }

    // The socket device is a client of strAddress:uPort, or with bServer a server listening there.
    Recorder* openProject(const QString& strAddress, quint16 uPort, bool bServer = false)
    {
        // Every call writes bench.vop in the test directory.
        const QString strFile = m_pDir->filePath(QStringLiteral("bench.vop"));
        writeGroup(strFile, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("bench")}});
        // ConfigItem1 is bound to ComDevice1 and targets both the DLT object (ConfigItem2) and the
        // raw viewer (ConfigItem4). The DLT object targets the log viewer ConfigItem3.
        writeGroup(strFile, QStringLiteral("ConfigItem1"),
                   {{QStringLiteral("Title"), QStringLiteral("Ecu")},
                    {QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("ComDevice1")},
                    {QStringLiteral("TargetItem"), QStringList({QStringLiteral("ConfigItem2"), QStringLiteral("ConfigItem4")})}});
        writeGroup(strFile, QStringLiteral("ConfigItem2"),
                   {{QStringLiteral("Title"), QStringLiteral("Dlt")},
                    {QStringLiteral("ItemType"), QStringLiteral("DltObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("Dlt1")},
                    {QStringLiteral("TargetItem"), QStringList({QStringLiteral("ConfigItem3")})}});
        writeGroup(strFile, QStringLiteral("ConfigItem3"),
                   {{QStringLiteral("Title"), QStringLiteral("Log")},
                    {QStringLiteral("ItemType"), QStringLiteral("LogViewerObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("LogViewer1")}});
        // The link's bytes as they come, beside the DLT object.
        writeGroup(strFile, QStringLiteral("ConfigItem4"),
                   {{QStringLiteral("Title"), QStringLiteral("Raw")},
                    {QStringLiteral("ItemType"), QStringLiteral("LogViewerObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("LogViewer2")}});
        // bServer chooses both the mode and which key pair, local or remote, receives the address
        // and port.
        writeGroup(strFile, QStringLiteral("ComDevice1"),
                   {{QStringLiteral("Title"), QStringLiteral("Ecu")},
                    {QStringLiteral("DeviceType"), QStringLiteral("Socket")},
                    {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                    {QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                    {QStringLiteral("Mode"), bServer ? QStringLiteral("Server") : QStringLiteral("Client")},
                    {bServer ? QStringLiteral("LocalAddress") : QStringLiteral("RemoteAddress"), strAddress},
                    {bServer ? QStringLiteral("LocalPort") : QStringLiteral("RemotePort"), uPort},
                    {QStringLiteral("BinaryMode"), true}});
        // When opening fails, m_pProject stays null and the caller receives null.
        m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(strFile);
        if (!m_pProject)
            return nullptr;
        // The returned recorder is the log viewer behind the DLT object. It is null when no
        // ConfigItem3 item was created.
        for (ConfigItem* pItem : std::as_const(m_pProject->m_pConfigViewer->m_lConfigItems)) {
            if (pItem->m_strSettingsKey == QLatin1String("ConfigItem3"))
                return asTestItem<IT_LOGVIEWER>(pItem);
        }
        return nullptr;
    }

    // This keeps each kind registration alive from init until cleanup.
    std::vector<std::unique_ptr<TestKindRegistration>> m_lKinds;
    // The daemon process is started only by realDaemon and stopped in cleanup.
    std::unique_ptr<QProcess> m_pDaemon;
    std::unique_ptr<QProcess> m_pExample;
    // This pointer is not owned here; it points at the project opened by the explorer.
    Project* m_pProject = nullptr;
};

QTEST_MAIN(TstDltEndToEnd)
#include "tst_dltendtoend.moc"
