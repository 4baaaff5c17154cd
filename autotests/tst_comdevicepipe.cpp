/*
 * Tests the pipe device, whose pipes are local sockets, through ComThread and, for line handling,
 * through ComObject directly. In Server mode the driver listens on the rx and tx paths and serves
 * one peer per pipe. In Client mode it connects to servers the test runs. Peer plays the other
 * program on one QLocalSocket. Received data reaches m_sink via ComThread's signal, and outgoing
 * data goes through slotSendMessage. Direct driver calls run in the driver's thread through
 * inThreadOf. cleanup closes the thread and removes both socket paths.
 */
#include "devicetestsupport.h"
#include "inthreadof.h"
#include "devices/comdevicepipe.h"
#include "devices/comobject.h"
#include "devices/comthread.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The other program: one connection to a pipe of the driver, or accepted from the driver.
class Peer
{
public:
    // Takes ownership of the socket, whether it was created by connectTo or taken from a
    // QLocalServer, and deletes it in the destructor.
    explicit Peer(QLocalSocket* pSocket)
        : m_pSocket(pSocket)
    {
    }

    // Returns nullptr if no connection is made within 10 s, so tests check the result with
    // QVERIFY.
    static std::unique_ptr<Peer> connectTo(const QString& strName)
    {
        auto pPeer = std::make_unique<Peer>(new QLocalSocket());
        pPeer->m_pSocket->connectToServer(strName);
        if (!pPeer->m_pSocket->waitForConnected(10000))
            return nullptr;
        return pPeer;
    }

    ~Peer() { delete m_pSocket; }
    // Copying is deleted, because two copies would delete the same socket.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void send(const QByteArray& baData)
    {
        m_pSocket->write(baData);
        m_pSocket->flush();
    }
    // Everything received so far.
    QByteArray received()
    {
        // readAll drains the socket, so received data is kept across calls. Without this, a second
        // call would lose what the first returned.
        m_baReceived += m_pSocket->readAll();
        return m_baReceived;
    }
    bool isConnected() const { return m_pSocket->state() == QLocalSocket::ConnectedState; }
    // Disconnects and leaves the socket in place, so isConnected can still be queried.
    void disconnect() { m_pSocket->disconnectFromServer(); }

private:
    QLocalSocket* m_pSocket;
    QByteArray m_baReceived;
};

// A socket file that nobody listens on, as a program leaves it that ended without removing it.
bool makeStaleSocketFile(const QString& strPath)
{
    // Binding a Unix socket creates its file. Closing it without listen or unlink leaves a file
    // that no one accepts on.
    const int iFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (iFd < 0)
        return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray baPath = QFile::encodeName(strPath);
    // Copies at most one byte less than sun_path, so the zero-initialised address keeps a
    // terminating zero.
    std::strncpy(address.sun_path, baPath.constData(), sizeof(address.sun_path) - 1);
    const bool bBound = ::bind(iFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(iFd);
    // Fails if the bind failed or no file appeared at the path.
    return bBound && QFileInfo::exists(strPath);
}

} // namespace

class TestComDevicePipe : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strProject;
    QString m_strRx;
    QString m_strTx;
    std::unique_ptr<ComThread> m_pThread;
    // Collects messages from ComThread's signal; the test polls it with QTRY, which processes the
    // events that deliver them.
    MessageSink m_sink;

    // Opens group ComDevice1 with these keys on a fresh device thread (reading needs no start).
    bool open(const QString& strMode, const QString& strRx, const QString& strTx)
    {
        // Removes the old project, so keys of an earlier open cannot carry over. An empty strMode
        // leaves the Mode key out entirely.
        QFile::remove(m_strProject);
        QVariantMap keys = {{QStringLiteral("DeviceType"), QStringLiteral("Pipe")},
                            {QStringLiteral("DeviceName"), QStringLiteral("pipe")},
                            {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                            {QStringLiteral("RxPipe"), strRx},
                            {QStringLiteral("TxPipe"), strTx}};
        if (!strMode.isEmpty())
            keys.insert(QStringLiteral("Mode"), strMode);
        writeGroup(m_strProject, QStringLiteral("ComDevice1"), keys);
        m_pThread = std::make_unique<ComThread>(m_strProject, QStringLiteral("ComDevice1"), DT_PIPE, QString());
        connect(m_pThread.get(), &ComThread::signalMessageReceived, &m_sink, &MessageSink::receive);
        return m_pThread->open(QStringLiteral("ComDevice1"));
    }

    // The static cast matches the DT_PIPE device type created in open(). The driver is used only
    // through inDriverThread.
    ComDevicePipe* driver() const { return static_cast<ComDevicePipe*>(m_pThread->m_pComDevice); }

    void send(const QByteArray& baData)
    {
        // Sends raw bytes with empty source and metadata and an invalid time stamp.
        m_pThread->slotSendMessage(Message(QString(), QString(), QDateTime(), baData, QString()));
    }

    // Runs f in the driver's thread and returns its result.
    template <class F>
    auto inDriverThread(F f)
    {
        return inThreadOf(driver(), f);
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerMessageMetaType();
        QVERIFY(m_dir.isValid());
        m_strProject = m_dir.filePath(QStringLiteral("project.vop"));
        m_strRx = m_dir.filePath(QStringLiteral("rx"));
        m_strTx = m_dir.filePath(QStringLiteral("tx"));
    }

    void cleanup()
    {
        if (m_pThread)
            m_pThread->close();
        m_pThread.reset();
        m_sink.m_lMessages.clear();
        QFile::remove(m_strRx);
        QFile::remove(m_strTx);
    }

    void serverServesOnePeerPerPipe()
    {
        QVERIFY(open(QStringLiteral("Server"), m_strRx, m_strTx));
        // Only this user may connect.
        for (const QString& strPath : {m_strRx, m_strTx}) {
            // Every group and other permission bit must be clear on both socket files, so only the
            // owning user may connect.
            const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                              | QFile::WriteOther | QFile::ExeOther;
            QCOMPARE(QFileInfo(strPath).permissions() & others, QFile::Permissions());
        }
        auto pRxPeer = Peer::connectTo(m_strRx);
        auto pTxPeer = Peer::connectTo(m_strTx);
        QVERIFY(pRxPeer && pTxPeer);
        // Reading needs no start of the device.
        pRxPeer->send("from rx");
        QTRY_COMPARE(m_sink.bytes(), QByteArray("from rx"));
        pTxPeer->send("from tx");
        QTRY_COMPARE(m_sink.bytes(), QByteArray("from rxfrom tx"));
        for (const Message& msg : std::as_const(m_sink.m_lMessages)) {
            QVERIFY(msg.m_strSource.isEmpty());
            QVERIFY(msg.m_strMetadata.isEmpty());
            QVERIFY(msg.m_tTimestamp.isValid());
        }
        // Outgoing data goes only to the tx peer; the rx peer receives nothing.
        send("out");
        QTRY_COMPARE(pTxPeer->received(), QByteArray("out"));
        QVERIFY(pRxPeer->received().isEmpty());
    }

    // The device object drops what a peer left of an unfinished line when it goes: the next peer's line stands
    // alone.
    void unfinishedLineOfAPeerIsNotGluedToTheNext()
    {
        QFile::remove(m_strProject);
        // Line mode with the delimiter written in escaped form as it is stored in settings; only
        // an rx pipe is configured.
        writeGroup(m_strProject, QStringLiteral("ComDevice1"),
                   {{QStringLiteral("DeviceType"), QStringLiteral("Pipe")},
                    {QStringLiteral("DeviceName"), QStringLiteral("pipe")},
                    {QStringLiteral("Title"), QStringLiteral("Pipe")},
                    {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                    {QStringLiteral("Mode"), QStringLiteral("Server")},
                    {QStringLiteral("RxPipe"), m_strRx},
                    {QStringLiteral("LineMode"), true},
                    {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")}});
        ComObject object(m_strProject, QStringLiteral("ComDevice1"));
        MessageSink lines;
        connect(&object, &ComObject::signalVMessage, &lines, &MessageSink::receive);
        QVERIFY(object.open(QStringLiteral("ComDevice1")));
        object.startDevice();
        auto pFirst = Peer::connectTo(m_strRx);
        QVERIFY(pFirst);
        pFirst->send("peer1-partial");
        // 13 is the length of "peer1-partial", held back because no line delimiter has arrived
        // yet.
        QTRY_COMPARE(object.pendingBytes(), qsizetype(13));
        pFirst->disconnect();
        auto pSecond = Peer::connectTo(m_strRx);
        QVERIFY(pSecond);
        pSecond->send("peer2-line\n");
        QTRY_COMPARE(lines.m_lMessages.size(), 1);
        // Only the second peer's line is emitted, without its delimiter and without the first
        // peer's 13 held-back bytes in front.
        QCOMPARE(lines.m_lMessages.constFirst().m_strPayload, QStringLiteral("peer2-line"));
        // Decoders further on learn where the first peer's stream ended.
        QVERIFY(lines.m_iStreamEnds >= 1);
        object.close();
    }

    void waitingPeerIsServedWhenTheFirstGoes()
    {
        QVERIFY(open(QStringLiteral("Server"), m_strRx, QString()));
        auto pFirst = Peer::connectTo(m_strRx);
        QVERIFY(pFirst);
        pFirst->send("a1");
        // The first peer is served; a second connection now waits.
        QTRY_COMPARE(m_sink.bytes(), QByteArray("a1"));
        auto pSecond = Peer::connectTo(m_strRx);
        QVERIFY(pSecond);
        pSecond->send("b1");
        pFirst->send("a2");
        // While the first peer is connected, its "a2" arrives and the waiting peer's "b1" does
        // not.
        QTRY_COMPARE(m_sink.bytes(), QByteArray("a1a2"));
        send("to first");
        // Writes go to the served peer only.
        QTRY_COMPARE(pFirst->received(), QByteArray("to first"));
        pFirst->disconnect();
        // What the waiting peer sent before it was served arrives now.
        QTRY_COMPARE(m_sink.bytes(), QByteArray("a1a2b1"));
        send("to second");
        QTRY_COMPARE(pSecond->received(), QByteArray("to second"));
        pSecond->send("b2");
        QTRY_COMPARE(m_sink.bytes(), QByteArray("a1a2b1b2"));
    }

    // Either peer going resets the pair; both pipes can then be taken again.
    void disconnectResetsBothPipesAndPeersReconnect()
    {
        // Server mode with both pipes, so one peer on each path.
        QVERIFY(open(QStringLiteral("Server"), m_strRx, m_strTx));
        auto pRxPeer = Peer::connectTo(m_strRx);
        auto pTxPeer = Peer::connectTo(m_strTx);
        QVERIFY(pRxPeer && pTxPeer);
        pRxPeer->send("r");
        pTxPeer->send("t");
        QTRY_COMPARE(m_sink.bytes().size(), 2);
        pRxPeer->disconnect();
        // Losing the rx peer also drops the tx peer, so the pair is reset together.
        QTRY_VERIFY(!pTxPeer->isConnected());

        // Cleared so the sizes below count only data from the new pair: one byte from each old
        // peer, then two from each new one.
        m_sink.m_lMessages.clear();
        auto pRxAgain = Peer::connectTo(m_strRx);
        auto pTxAgain = Peer::connectTo(m_strTx);
        QVERIFY(pRxAgain && pTxAgain);
        pRxAgain->send("r2");
        pTxAgain->send("t2");
        QTRY_COMPARE(m_sink.bytes().size(), 4);
        send("again");
        QTRY_COMPARE(pTxAgain->received(), QByteArray("again"));
    }

    void staleSocketFileIsReplaced()
    {
        // Opening must replace the file left by a socket no one listens on and then accept peers
        // on the same path.
        QVERIFY(makeStaleSocketFile(m_strRx));
        QVERIFY(open(QStringLiteral("Server"), m_strRx, QString()));
        auto pPeer = Peer::connectTo(m_strRx);
        QVERIFY(pPeer);
        pPeer->send("after stale");
        QTRY_COMPARE(m_sink.bytes(), QByteArray("after stale"));
    }

    // A name held by a live server, or by a file that is no socket, is left alone and the open fails.
    void nameInUseIsLeftAlone_data()
    {
        QTest::addColumn<bool>("liveServer");
        QTest::newRow("live server") << true;
        QTest::newRow("regular file") << false;
    }

    void nameInUseIsLeftAlone()
    {
        QFETCH(bool, liveServer);
        QLocalServer server;
        if (liveServer) {
            // Either a QLocalServer holds the path or a plain file lies there. The open must fail
            // in both cases without removing anything.
            QVERIFY(server.listen(m_strRx));
        } else {
            QFile file(m_strRx);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
        }
        // The driver logs a debug message saying the name is in use; ignoreMessage expects it and
        // keeps it from the output.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^ComDevicePipe::open: .* is in use ")));
        QVERIFY(!open(QStringLiteral("Server"), m_strRx, QString()));
        if (liveServer) {
            auto pPeer = Peer::connectTo(m_strRx);
            QVERIFY(pPeer);
            // The driver's probe connected too; the test's own peer is the last one.
            QTRY_VERIFY(server.hasPendingConnections());
        } else {
            QFile file(m_strRx);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The regular file keeps its content, so the driver did not remove or overwrite it.
            QCOMPARE(file.readAll(), QByteArray("keep me"));
        }
    }

    void clientConnectsToThePeersPipes_data()
    {
        QTest::addColumn<bool>("withTx");
        QTest::newRow("receive and send pipe") << true;
        QTest::newRow("receive pipe only") << false;
    }

    void clientConnectsToThePeersPipes()
    {
        QFETCH(bool, withTx);
        QLocalServer rxServer;
        QLocalServer txServer;
        QVERIFY(rxServer.listen(m_strRx));
        if (withTx)
            QVERIFY(txServer.listen(m_strTx));
        // In Client mode the driver connects to the test's servers. Without a tx path, it writes
        // over the rx connection.
        QVERIFY(open(QStringLiteral("Client"), m_strRx, withTx ? m_strTx : QString()));
        QTRY_VERIFY(rxServer.hasPendingConnections());
        Peer rxPeer(rxServer.nextPendingConnection());
        rxPeer.send("in");
        QTRY_COMPARE(m_sink.bytes(), QByteArray("in"));
        send("out");
        if (withTx) {
            QTRY_VERIFY(txServer.hasPendingConnections());
            Peer txPeer(txServer.nextPendingConnection());
            QTRY_COMPARE(txPeer.received(), QByteArray("out"));
            txPeer.send("back");
            // Data from the tx connection is received too and is appended after "in".
            QTRY_COMPARE(m_sink.bytes(), QByteArray("inback"));
            QVERIFY(rxPeer.received().isEmpty());
        } else {
            // With no tx pipe, the write returns over the rx connection.
            QTRY_COMPARE(rxPeer.received(), QByteArray("out"));
        }
    }

    void clientWithoutPeerFailsToOpen()
    {
        // Nothing listens on the rx path, so the open fails with a debug message that starts with
        // the escaped path.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^ComDevicePipe::open: %1: ")
                                                                .arg(QRegularExpression::escape(m_strRx))));
        QVERIFY(!open(QStringLiteral("Client"), m_strRx, QString()));
    }

    void withoutModeNothingIsOpened()
    {
        QVERIFY(open(QString(), m_strRx, m_strTx));
        // Without a Mode key the open still succeeds, but no socket file is created.
        QVERIFY(!QFileInfo::exists(m_strRx));
        // A write with nothing open reports 0 bytes; it runs in the driver's thread.
        QCOMPARE(inDriverThread([this] { return driver()->write("x", QString()); }), qint64(0));
    }

    // A closed device serves nobody: its peers are let go, its socket files removed; opened again it serves anew.
    void closeAndReopenLetPeersGo()
    {
        QVERIFY(open(QStringLiteral("Server"), m_strRx, QString()));
        auto pPeer = Peer::connectTo(m_strRx);
        QVERIFY(pPeer);
        pPeer->send("1");
        QTRY_COMPARE(m_sink.bytes(), QByteArray("1"));

        // The "reopen" command closes and opens the device again, dropping the connected peer
        // while still serving the path afterwards.
        m_pThread->slotSendCommand(Message(QString(), QString(), QDateTime(), QStringLiteral("reopen"), QString()));
        QTRY_VERIFY(!pPeer->isConnected());
        auto pNext = Peer::connectTo(m_strRx);
        QVERIFY(pNext);
        pNext->send("2");
        QTRY_COMPARE(m_sink.bytes(), QByteArray("12"));
        send("to next");
        QTRY_COMPARE(pNext->received(), QByteArray("to next"));

        // Closing lets the peer go and removes the socket file; later writes report 0 bytes.
        m_pThread->close();
        QTRY_VERIFY(!pNext->isConnected());
        QVERIFY(!QFileInfo::exists(m_strRx));
        QCOMPARE(inDriverThread([this] { return driver()->write("x", QString()); }), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestComDevicePipe)

#include "tst_comdevicepipe.moc"
