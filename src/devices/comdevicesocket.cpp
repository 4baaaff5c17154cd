// Opens each kind of socket, takes and drops connections so that one peer's data never reaches the next, and
// reads and writes every endpoint, with the UDP target overridable per message.
#include "devices/comdevicesocket.h"

#include "app/settings.h"
#include "devices/localsocketfile.h"
#include "devices/tcpreceivebuffer.h"
#include "devices/telnetclient.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaEnum>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace {

constexpr int kTcpConnectTimeoutMs = 2000;
constexpr qint64 kStreamReadBuffer = 64 * 1024;
// A waiting client's connection reads no more than this into the program before it is taken (the framework would
// read it all): the rest stays in the kernel, and its flow control slows the client.
constexpr qint64 kWaitingReadBuffer = 4 * 1024;
constexpr int kLocalConnectTimeoutMs = 30000;
constexpr int kTelnetConnectTimeoutMs = 30000;

const QString kTargetAddress = QStringLiteral("TargetAddress=");
const QString kTargetPort = QStringLiteral("TargetPort=");

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The descriptor of a TCP or local connection; -1 for none.
qintptr descriptorOf(const QIODevice* pConnection)
{
    if (const auto* pTcp = qobject_cast<const QAbstractSocket*>(pConnection))
        return pTcp->socketDescriptor();
    if (const auto* pLocal = qobject_cast<const QLocalSocket*>(pConnection))
        return pLocal->socketDescriptor();
    return -1;
}

sockaddr_in ipv4SocketAddress(quint32 uAddress, quint16 uPort)
{
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(uAddress);
    address.sin_port = htons(uPort);
    return address;
}

bool bindIpv4(int iSocket, quint32 uAddress, quint16 uPort)
{
    const sockaddr_in address = ipv4SocketAddress(uAddress, uPort);
    return ::bind(iSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

bool setOption(int iSocket, int iLevel, int iName, const void* pValue, socklen_t iSize)
{
    return ::setsockopt(iSocket, iLevel, iName, pValue, iSize) == 0;
}

bool switchOn(int iSocket, int iLevel, int iName)
{
    const int iOn = 1;
    return setOption(iSocket, iLevel, iName, &iOn, sizeof(iOn));
}

// The receive or transmit socket once the framework object has taken over its descriptor, which it then closes.
void closeUdpSocket(QUdpSocket* pSocket, int& iSocket)
{
    const bool bHandedOver = pSocket && iSocket >= 0 && pSocket->socketDescriptor() == iSocket;
    if (pSocket)
        pSocket->close();
    if (iSocket >= 0 && !bHandedOver)
        ::close(iSocket);
    iSocket = -1;
}

Message receivedMessage(const QByteArray& baData)
{
    return Message(QString(), QString(), QDateTime::currentDateTime(), baData, QString());
}

template <class T>
void deleteEndpoint(QObject* pOwner, T*& pEndpoint)
{
    if (!pEndpoint)
        return;
    QObject::disconnect(pEndpoint, nullptr, pOwner, nullptr);
    delete pEndpoint;
    pEndpoint = nullptr;
}

} // namespace

ComDeviceSocket::ComDeviceSocket(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
    : ComDevice(pThread, strSettingsFile, strKey)
    , m_dropReport(QStringLiteral("ComDeviceSocket::write: ") + strKey)
    , m_heldDrops(QStringLiteral("ComDeviceSocket::close: ") + strKey,
                       QStringLiteral("the connection held %1 byte(s) read from the link, dropped"))
{
    m_iReadInterval = 1;
    readSettings();
}

ComDeviceSocket::~ComDeviceSocket()
{
    deleteEndpoints();
}

void ComDeviceSocket::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strKey);
    m_strLocalAddress = settings.value(QStringLiteral("LocalAddress")).toString();
    m_iLocalPort = settings.value(QStringLiteral("LocalPort")).toInt();
    m_strRemoteAddress = settings.value(QStringLiteral("RemoteAddress")).toString();
    m_iRemotePort = settings.value(QStringLiteral("RemotePort")).toInt();
    const QString strProtocol = settings.value(QStringLiteral("Protocol")).toString();
    const QString strMode = settings.value(QStringLiteral("Mode")).toString();
    m_strLineDelimiterSend = settings.value(QStringLiteral("LineDelimiterSend")).toString();
    m_strUser = settings.value(QStringLiteral("User")).toString();
    m_strPassword = settings.value(QStringLiteral("Password")).toString();
    settings.endGroup();

    m_bTelnet = strProtocol == QLatin1String("Telnet");
    if (strProtocol == QLatin1String("Tcp") || m_bTelnet)
        m_eProtocol = ProtocolTcp;
    else if (strProtocol == QLatin1String("Udp"))
        m_eProtocol = ProtocolUdp;
    else if (strProtocol == QLatin1String("Uds"))
        m_eProtocol = ProtocolLocal;
    else
        m_eProtocol = ProtocolNone;
    if (strMode == QLatin1String("Server"))
        m_eMode = ModeServer;
    else if (strMode == QLatin1String("Client"))
        m_eMode = ModeClient;
    else
        m_eMode = ModeNone;
}

// ---- opening --------------------------------------------------------------------------------------------------

bool ComDeviceSocket::open(QIODevice::OpenMode eOpenMode)
{
    Q_UNUSED(eOpenMode);
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::open:") << m_strDevice;
    // An open after a close (or an "open" command on an open device) replaces what the last one created.
    deleteEndpoints();
    m_bClientConnectionLost = false;
    if (m_eProtocol == ProtocolLocal)
        return openLocal();
    if (m_eProtocol == ProtocolUdp && m_eMode != ModeNone)
        return openUdp();
    if (m_eProtocol == ProtocolTcp && m_eMode == ModeServer && !m_bTelnet)
        return openTcpServer();
    if (m_eProtocol == ProtocolTcp && m_eMode == ModeClient)
        return m_bTelnet ? openTelnet() : openTcpClient();
    return false;
}

bool ComDeviceSocket::openTcpServer()
{
    m_pTcpServer = new QTcpServer(this);
    connect(m_pTcpServer, &QTcpServer::newConnection, this, &ComDeviceSocket::slotAcceptNewConnection);
    const bool bAnyAddress = m_strLocalAddress.isEmpty() || m_strLocalAddress == QLatin1String("0.0.0.0");
    const QHostAddress address = bAnyAddress ? QHostAddress(QHostAddress::Any) : QHostAddress(m_strLocalAddress);
    if (m_pTcpServer->listen(address, quint16(m_iLocalPort))) {
        // Connections take the buffer over from the listener, before their first window is announced.
        TcpReceiveBuffer::keepBurstsOn(m_pTcpServer->socketDescriptor());
        return true;
    }
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::open: listen failed:") << m_pTcpServer->errorString();
    return false;
}

bool ComDeviceSocket::openTcpClient()
{
    m_pTcpSocket = new QTcpSocket();
    // The buffer is asked for before the connect, so that the window the peer sees is the large one from its first
    // byte: the socket is bound first (to the remote address's family, so that its address is shown as it is).
    // Should the connect take another socket (a name whose first address fails), that one is asked once connected.
    const QAbstractSocket::NetworkLayerProtocol eFamily = QHostAddress(m_strRemoteAddress).protocol();
    const QHostAddress anyAddress(eFamily == QAbstractSocket::IPv4Protocol   ? QHostAddress::AnyIPv4
                                  : eFamily == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6
                                                                             : QHostAddress::Any);
    if (m_pTcpSocket->bind(anyAddress))
        TcpReceiveBuffer::keepBurstsOn(m_pTcpSocket->socketDescriptor());
    m_pTcpSocket->connectToHost(m_strRemoteAddress, quint16(m_iRemotePort), m_eOpenMode,
                                QAbstractSocket::AnyIPProtocol);
    if (!m_pTcpSocket->waitForConnected(kTcpConnectTimeoutMs))
        return false;
    slotConnected();
    return true;
}

bool ComDeviceSocket::openTelnet()
{
    m_pTelnet = new TelnetClient();
    connect(m_pTelnet, &TelnetClient::message, this, &ComDeviceSocket::telnetMessage);
    connect(m_pTelnet, &TelnetClient::loginRequired, this, &ComDeviceSocket::telnetLoginRequired);
    connect(m_pTelnet, &TelnetClient::loginFailed, this, &ComDeviceSocket::telnetLoginFailed);
    connect(m_pTelnet, &TelnetClient::loggedOut, this, &ComDeviceSocket::telnetLoggedOut);
    connect(m_pTelnet, &TelnetClient::loggedIn, this, &ComDeviceSocket::telnetLoggedIn);
    connect(m_pTelnet, &TelnetClient::connectionError, this, &ComDeviceSocket::telnetConnectionError);
    m_bTelnetClientOpened =
        m_pTelnet->connectToHost(m_strRemoteAddress, quint16(m_iRemotePort), kTelnetConnectTimeoutMs);
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::open: TELNET: m_bTelnetClientOpened =")
                       << (m_bTelnetClientOpened ? QStringLiteral("true") : QStringLiteral("false"));
    return m_bTelnetClientOpened;
}

bool ComDeviceSocket::openLocal()
{
    if (m_eMode == ModeNone || m_strLocalAddress.isEmpty())
        return true;
    if (m_eMode == ModeServer) {
        m_pLocalServer = new QLocalServer(this);
        m_pLocalServer->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_pLocalServer, &QLocalServer::newConnection, this, &ComDeviceSocket::slotAcceptNewConnection);
        return listenLocal(m_strLocalAddress);
    }
    m_pLocalSocket = new QLocalSocket();
    m_pLocalSocket->connectToServer(m_strLocalAddress, m_eOpenMode);
    if (m_pLocalSocket->waitForConnected(kLocalConnectTimeoutMs)) {
        slotConnected();
        return true;
    }
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::open:") << m_pLocalSocket->errorString();
    return false;
}

// A name that a running server answers on, or that names another kind of file, is left alone (listening with
// user-only access would replace the file); a socket file that only a crashed program left behind is removed.
bool ComDeviceSocket::listenLocal(const QString& strName)
{
    const QString strPath = localSocketPath(strName);
    if (QFileInfo::exists(strPath)) {
        if (!isStaleLocalSocket(strName)) {
            qDebug().noquote()
                << QStringLiteral("ComDeviceSocket::open: %1 is in use (a live server or not a socket)").arg(strPath);
            return false;
        }
        qDebug().noquote() << QStringLiteral("ComDeviceSocket::open: removing stale socket file") << strPath;
        QLocalServer::removeServer(strName);
    }
    if (m_pLocalServer->listen(strName))
        return true;
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::open: listen failed:") << m_pLocalServer->errorString();
    return false;
}

bool ComDeviceSocket::udpFailure(const QString& strText)
{
    qDebug().noquote() << strText.arg(errnoText());
    return false;
}

// The receive socket takes what is sent to the local address and port (unicast) or to the group's port; the
// transmit socket is connected to the peer or the group and also takes what the peer sends back to it.
bool ComDeviceSocket::openUdp()
{
    m_pUdpSocketRx = new QUdpSocket();
    m_pUdpSocketTx = new QUdpSocket();
    connect(m_pUdpSocketRx, &QUdpSocket::readyRead, this, &ComDeviceSocket::slotReadyRead);
    connect(m_pUdpSocketTx, &QUdpSocket::readyRead, this, &ComDeviceSocket::slotReadyRead);
    m_uGroupAddress = ipv4FromText(m_strRemoteAddress);
    const bool bMulticast = isMulticastGroup(m_uGroupAddress);
    const quint32 uLocalAddress = ipv4FromText(m_strLocalAddress);

    m_socketRx = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (m_socketRx < 0)
        return udpFailure(QStringLiteral("ComDeviceSocket::open: Error on creating m_socketRx: err=%1"));
    if (!switchOn(m_socketRx, SOL_SOCKET, SO_REUSEADDR))
        return udpFailure(QStringLiteral("ComDeviceSocket::open: Error on set socket options SO_REUSEADDR: err=%1"));
    const bool bBound = bMulticast ? bindIpv4(m_socketRx, INADDR_ANY, quint16(m_iRemotePort))
                                   : bindIpv4(m_socketRx, uLocalAddress, quint16(m_iLocalPort));
    if (!bBound)
        return udpFailure(QStringLiteral("ComDeviceSocket::open: Error on bind the socket socket locally: err=%1"));
    if (bMulticast) {
        if (!switchOn(m_socketRx, IPPROTO_IP, IP_MULTICAST_LOOP))
            return udpFailure(
                QStringLiteral("ComDeviceSocket::open: Error on set socket options IP_MULTICAST_LOOP: err=%1"));
        ip_mreq membership;
        std::memset(&membership, 0, sizeof(membership));
        membership.imr_multiaddr.s_addr = htonl(m_uGroupAddress);
        membership.imr_interface.s_addr = htonl(INADDR_ANY);
        if (!setOption(m_socketRx, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)))
            return udpFailure(
                QStringLiteral("ComDeviceSocket::open: Error on set socket options IP_ADD_MEMBERSHIP: err=%1"));
    }
    const bool bRxHandedOver =
        m_pUdpSocketRx->setSocketDescriptor(m_socketRx, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);

    m_socketTx = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (m_socketTx < 0)
        return udpFailure(QStringLiteral("ComDeviceSocket::open: Error on creating m_socketTx: err=%1"));
    if (!switchOn(m_socketTx, SOL_SOCKET, SO_REUSEADDR))
        return udpFailure(QStringLiteral("ComDeviceSocket::open: Error on set socket options: err=%1"));
    if (bMulticast) {
        if (!switchOn(m_socketTx, IPPROTO_IP, IP_MULTICAST_LOOP))
            return udpFailure(
                QStringLiteral("ComDeviceSocket::open: Error on set socket options IP_MULTICAST_LOOP: err=%1"));
        in_addr interfaceAddress;
        interfaceAddress.s_addr = htonl(uLocalAddress);
        if (!setOption(m_socketTx, IPPROTO_IP, IP_MULTICAST_IF, &interfaceAddress, sizeof(interfaceAddress))) {
            qDebug().noquote() << QStringLiteral("Setting local interface error");
            return false;
        }
    }
    if (!bindIpv4(m_socketTx, uLocalAddress, quint16(m_iLocalPort)))
        return udpFailure(QStringLiteral("ComDeviceSocket::open: Error on bind the tx socket socket locally: err=%1"));
    // Without a peer address the pair only receives. (Connecting to 0.0.0.0 would address this host itself.)
    if (m_uGroupAddress != INADDR_ANY) {
        const sockaddr_in peer = ipv4SocketAddress(m_uGroupAddress, quint16(m_iRemotePort));
        if (::connect(m_socketTx, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) != 0)
            return udpFailure(
                QStringLiteral("ComDeviceSocket::open: Error on connect the socket to the remote: err=%1"));
        m_bTxConnected = true;
    }
    sockaddr_in own;
    socklen_t iOwnSize = sizeof(own);
    if (::getsockname(m_socketTx, reinterpret_cast<sockaddr*>(&own), &iOwnSize) != 0)
        return udpFailure(QStringLiteral("ComDeviceSocket::open: Error on getsockname: err=%1"));
    m_uOwnAddress = ntohl(own.sin_addr.s_addr);
    m_uOwnPort = ntohs(own.sin_port);
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::open: localAddress=0x%1").arg(m_uOwnAddress, 8, 16, QLatin1Char('0'));
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::open: localPort=%1").arg(m_uOwnPort);
    const bool bTxHandedOver =
        m_pUdpSocketTx->setSocketDescriptor(m_socketTx, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    return bRxHandedOver && bTxHandedOver;
}

// ---- connections ----------------------------------------------------------------------------------------------

void ComDeviceSocket::watchConnection(QIODevice* pConnection)
{
    connect(pConnection, &QIODevice::readyRead, this, &ComDeviceSocket::slotReadyRead, Qt::UniqueConnection);
    // A stream's own buffer is bounded, so that while the receiver is behind the kernel holds the rest and its
    // flow control slows the peer. The kernel's buffer takes a burst a peer sends just before it ends, while the
    // receiver is behind; where the kernel's is too small, the link's share takes the difference.
    if (auto* pTcp = qobject_cast<QTcpSocket*>(pConnection)) {
        pTcp->setReadBufferSize(kStreamReadBuffer);
        m_linkShare.setCapacity(TcpReceiveBuffer::keepBurstsOn(pTcp->socketDescriptor()));
    } else if (auto* pLocal = qobject_cast<QLocalSocket*>(pConnection))
        pLocal->setReadBufferSize(kStreamReadBuffer);
    if (auto* pSocket = qobject_cast<QAbstractSocket*>(pConnection))
        connect(pSocket, &QAbstractSocket::disconnected, this, &ComDeviceSocket::slotDisconnected, Qt::UniqueConnection);
    else if (auto* pLocal = qobject_cast<QLocalSocket*>(pConnection))
        connect(pLocal, &QLocalSocket::disconnected, this, &ComDeviceSocket::slotDisconnected, Qt::UniqueConnection);
}

void ComDeviceSocket::slotAcceptNewConnection()
{
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::slotAcceptNewConnection");
    keepWaitingClientsUnread();
    if (m_pTcpServer && !m_pTcpSocket)
        takeTcpConnection();
    if (m_pLocalServer && !m_pLocalSocket)
        takeLocalConnection();
}

// The server has just made a connection for each new client and reports each at once, before it has read from
// it: a client that is not taken now waits with no more than kWaitingReadBuffer read. A connection taken has a
// buffer of its own size already (watchConnection); the framework makes every connection a child of its server.
void ComDeviceSocket::keepWaitingClientsUnread()
{
    QObject* const pServer = m_pTcpServer ? static_cast<QObject*>(m_pTcpServer) : m_pLocalServer;
    if (!pServer)
        return;
    for (QObject* pChild : pServer->children()) {
        if (auto* pTcp = qobject_cast<QTcpSocket*>(pChild); pTcp && pTcp->readBufferSize() == 0)
            pTcp->setReadBufferSize(kWaitingReadBuffer);
        else if (auto* pLocal = qobject_cast<QLocalSocket*>(pChild); pLocal && pLocal->readBufferSize() == 0)
            pLocal->setReadBufferSize(kWaitingReadBuffer);
    }
}

// Takes the oldest waiting client. One that left while it waited has its data delivered and makes room for the
// next. Returns whether a connection is held afterwards.
// Reading a client taken may end it already (it has ended its side, which the read sees) and take the next one in
// turn: only the connection this step took is looked at afterwards.
bool ComDeviceSocket::takeTcpConnection()
{
    while (!m_pTcpSocket && m_pTcpServer->hasPendingConnections()) {
        forgetPeer();
        QTcpSocket* const pTaken = m_pTcpServer->nextPendingConnection();
        m_pTcpSocket = pTaken;
        watchConnection(pTaken);
        if (pTaken->state() != QAbstractSocket::ConnectedState)
            readAllStreams();
        else
            read();
        if (m_pTcpSocket == pTaken && pTaken->state() != QAbstractSocket::ConnectedState)
            dropConnections();
    }
    return m_pTcpSocket != nullptr;
}

bool ComDeviceSocket::takeLocalConnection()
{
    while (!m_pLocalSocket && m_pLocalServer->hasPendingConnections()) {
        forgetPeer();
        QLocalSocket* const pTaken = m_pLocalServer->nextPendingConnection();
        m_pLocalSocket = pTaken;
        watchConnection(pTaken);
        if (pTaken->state() != QLocalSocket::ConnectedState)
            readAllStreams();
        else
            read();
        if (m_pLocalSocket == pTaken && pTaken->state() != QLocalSocket::ConnectedState)
            dropConnections();
    }
    return m_pLocalSocket != nullptr;
}

void ComDeviceSocket::slotConnected()
{
    if (m_pTcpSocket)
        watchConnection(m_pTcpSocket);
    if (m_pUdpSocketRx)
        watchConnection(m_pUdpSocketRx);
    if (m_pUdpSocketTx)
        watchConnection(m_pUdpSocketTx);
    if (m_pLocalSocket)
        watchConnection(m_pLocalSocket);
}

void ComDeviceSocket::slotDisconnected()
{
    if (m_bClosing)
        return;
    // Only the end of the connection held now counts; nothing else is watched, but a late word of an old one
    // must not drop the new one.
    QObject* pSender = sender();
    if (pSender && pSender != m_pTcpSocket && pSender != m_pLocalSocket)
        return;
    connectionEnded();
}

void ComDeviceSocket::connectionEnded()
{
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::connectionEnded");
    // What arrived just before the end is delivered before the connection goes.
    readAllStreams();
    dropConnections();
    if (m_eMode != ModeServer) {
        m_bClientConnectionLost = true;
        Q_EMIT signalPeerChanged();
        return;
    }
    forgetPeer();
    // A client that waited while the last one was served is served now.
    if (m_pTcpServer)
        takeTcpConnection();
    if (m_pLocalServer)
        takeLocalConnection();
}

void ComDeviceSocket::forgetPeer()
{
    m_dropReport.add(dropQueuedMessages());
    Q_EMIT signalPeerChanged();
}

// The connection objects go (later: one of them may be the sender of the notification being served); the
// servers stay and keep listening. The device stays open.
void ComDeviceSocket::dropConnections()
{
    m_linkShare.clear();
    if (m_pTcpSocket) {
        disconnect(m_pTcpSocket, nullptr, this, nullptr);
        m_pTcpSocket->deleteLater();
        m_pTcpSocket = nullptr;
    }
    if (m_pLocalSocket) {
        disconnect(m_pLocalSocket, nullptr, this, nullptr);
        m_pLocalSocket->deleteLater();
        m_pLocalSocket = nullptr;
    }
}

// ---- reading --------------------------------------------------------------------------------------------------

void ComDeviceSocket::slotReadyRead()
{
    read();
}

void ComDeviceSocket::read()
{
    if (!m_bEndingStream && streamPeerHasEnded()) {
        endStream();
        return;
    }
    readStream(m_pTcpSocket, false);
    if (!readDatagrams(m_pUdpSocketRx))
        return;
    if (!readDatagrams(m_pUdpSocketTx))
        return;
    readStream(m_pLocalSocket, false);
}

// bAll: the connection is about to go, so what it holds is delivered whatever waits for the receiver already.
// A chunk is at most the driver's own buffer: a connection that holds a burst for the link hands it on in the
// same chunks as any other, each asking the receive budget. The link's share holds what came before what the
// connection holds.
void ComDeviceSocket::readStream(QIODevice* pStream, bool bAll)
{
    if (!pStream)
        return;
    LinkShare* pShare = pStream == m_pTcpSocket ? &m_linkShare : nullptr;
    const bool bReadable = pStream->isReadable();
    const auto holds = [&]() {
        return (pShare && !pShare->isEmpty()) || (bReadable && pStream->bytesAvailable() > 0);
    };
    bool bBehind = false;
    while (holds()) {
        if (!bAll && !mayReadStream()) {
            bBehind = true;
            break;
        }
        if (pShare && !pShare->isEmpty())
            deliverReceived(receivedMessage(pShare->takeFirst(kStreamReadBuffer)));
        else
            deliverReceived(receivedMessage(pStream->read(qMin(pStream->bytesAvailable(), kStreamReadBuffer))));
    }
    // The receivers are behind: what the connection has read moves on into the link's share, and the share reads
    // on behind it straight from the socket, as fast as the link brings it (what the connection reads later comes
    // after it).
    if (pShare && bReadable && bBehind) {
        pShare->takeFrom(pStream);
        if (pStream->bytesAvailable() == 0)
            pShare->takeFromSocket(int(descriptorOf(pStream)));
    }
}

// Only while the connection's own buffer holds a backlog: otherwise the connection sees the end itself.
bool ComDeviceSocket::streamPeerHasEnded() const
{
    const QIODevice* pConnection = connection();
    if (!pConnection || pConnection->bytesAvailable() <= 0)
        return false;
    const qintptr iDescriptor = descriptorOf(pConnection);
    if (iDescriptor < 0)
        return false;
    pollfd descriptor{int(iDescriptor), POLLRDHUP, 0};
    return ::poll(&descriptor, 1, 0) > 0 && (descriptor.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The peer has ended its sending side (or reset the connection): nothing more can come, and what the kernel holds
// for the connection is all that will. While a receiver holds the device the connection's own buffer stays full
// and never sees the end: the rest is read to its end past the receive budget (nobody is left to slow; it is
// bounded by the kernel's receive buffer), and the connection ends as it does when it sees the end itself.
void ComDeviceSocket::endStream()
{
    QIODevice* pConnection = connection();
    m_bEndingStream = true;
    readStream(pConnection, true);
    const int iDescriptor = int(descriptorOf(pConnection));
    QByteArray baBuffer(kStreamReadBuffer, Qt::Uninitialized);
    for (;;) {
        const ssize_t iRead = ::recv(iDescriptor, baBuffer.data(), size_t(baBuffer.size()), MSG_DONTWAIT);
        if (iRead < 0 && errno == EINTR)
            continue;
        if (iRead <= 0)
            break;
        deliverReceived(receivedMessage(QByteArray(baBuffer.constData(), qsizetype(iRead))));
    }
    connectionEnded();
    m_bEndingStream = false;
}

QIODevice* ComDeviceSocket::connection() const
{
    if (m_pTcpSocket)
        return m_pTcpSocket;
    return m_pLocalSocket;
}

// Only the driver's own share of the connection's buffer (at most kStreamReadBuffer): what waits in the kernel has
// not been received, and what the connection holds past it is the link's, as the kernel's buffer is: receivers
// take it after a start.
void ComDeviceSocket::handOverTakenIn()
{
    QIODevice* pConnection = connection();
    if (pConnection == m_pTcpSocket && !m_linkShare.isEmpty())
        deliverReceived(receivedMessage(m_linkShare.takeFirst(kStreamReadBuffer)));
    else if (pConnection && pConnection->isReadable() && pConnection->bytesAvailable() > 0)
        deliverReceived(receivedMessage(pConnection->read(qMin(pConnection->bytesAvailable(), kStreamReadBuffer))));
}

// The device closes with the link: what a connection has read and not handed over was taken from the kernel,
// unlike what still waits there, and is counted as it goes: the driver's own share too, which a stop hands on but
// which the connection fills again meanwhile, and what clients waiting on a server were read before they were taken.
void ComDeviceSocket::dropWhatConnectionsHold()
{
    const auto dropHeld = [this](QIODevice* pConnection) {
        if (pConnection && pConnection->isReadable())
            m_heldDrops.add(pConnection->bytesAvailable());
    };
    m_heldDrops.add(m_linkShare.size());
    m_linkShare.clear();
    dropHeld(m_pTcpSocket);
    dropHeld(m_pLocalSocket);
    for (QObject* pServer : {static_cast<QObject*>(m_pTcpServer), static_cast<QObject*>(m_pLocalServer)}) {
        if (!pServer)
            continue;
        for (QObject* pChild : pServer->children()) {
            auto* pWaiting = qobject_cast<QIODevice*>(pChild);
            if (pWaiting && pWaiting != m_pTcpSocket && pWaiting != m_pLocalSocket)
                dropHeld(pWaiting);
        }
    }
    m_heldDrops.flush();
}

void ComDeviceSocket::readAllStreams()
{
    readStream(m_pTcpSocket, true);
    readStream(m_pLocalSocket, true);
    read();
}

// One message per datagram. Returns false when the step is to end here: a failed receive, an empty datagram or
// our own datagram looped back by multicast; the rest waits for the next step. An empty datagram is taken out
// of the socket as well, or it would stand in front of every later one.
bool ComDeviceSocket::readDatagrams(QUdpSocket* pSocket)
{
    if (!pSocket)
        return true;
    const QAbstractSocket::SocketState eState = pSocket->state();
    if (eState != QAbstractSocket::BoundState && eState != QAbstractSocket::ConnectedState)
        return true;
    while (pSocket->hasPendingDatagrams()) {
        const qint64 iSize = pSocket->pendingDatagramSize();
        QByteArray baDatagram(qMax<qint64>(iSize, 1), Qt::Uninitialized);
        QHostAddress sender;
        quint16 uSenderPort = 0;
        const qint64 iRead = pSocket->readDatagram(baDatagram.data(), baDatagram.size(), &sender, &uSenderPort);
        if (iRead < 0)
            return false;
        if (iRead == 0) {
            qDebug().noquote() << QStringLiteral("ComDeviceSocket::read: received empty message!");
            return false;
        }
        bool bIpv4 = false;
        const quint32 uSender = sender.toIPv4Address(&bIpv4);
        if (bIpv4 && uSender == m_uOwnAddress && uSenderPort == m_uOwnPort)
            return false;
        baDatagram.truncate(iRead);
        deliverDatagram(receivedMessage(baDatagram));
    }
    return true;
}

// ---- writing --------------------------------------------------------------------------------------------------

qint64 ComDeviceSocket::write(const QByteArray& baData, const QString& strMetadata)
{
    if (m_pTcpSocket)
        return writeStream(m_pTcpSocket, m_pTcpSocket->state() == QAbstractSocket::ConnectedState, baData);
    if (m_pUdpSocketTx && m_pUdpSocketTx->isOpen() && m_bTxConnected)
        return writeDatagram(baData, strMetadata);
    if (m_pUdpSocketRx)
        return -1;
    if (m_pTelnet)
        return writeTelnet(baData);
    if (m_pLocalSocket)
        return writeStream(m_pLocalSocket, m_pLocalSocket->state() == QLocalSocket::ConnectedState, baData);
    // A server without a client drops the data: kept, it would reach whichever client connects next.
    if (m_eMode == ModeServer && (m_pTcpServer || m_pLocalServer))
        return dropForNoConnection(baData);
    // A client that lost its server drops it too; one that never connected keeps it.
    return m_bClientConnectionLost ? -1 : 0;
}

// Straight to the descriptor, not through the connection's own write buffer: a write that fails there (the peer
// has gone, and a reset came back) makes the connection close itself at once, and with it goes what the peer sent
// before its end and the kernel still holds for us. Here the failure drops only what was to be written.
qint64 ComDeviceSocket::writeStream(QIODevice* pConnection, bool bConnected, const QByteArray& baData)
{
    if (!bConnected || !pConnection->isWritable())
        return m_eMode == ModeServer ? dropForNoConnection(baData) : -1;
    const qintptr iDescriptor = descriptorOf(pConnection);
    if (iDescriptor < 0)
        return pConnection->write(baData);
    const ssize_t iSent = ::send(int(iDescriptor), baData.constData(), size_t(baData.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (iSent >= 0)
        return iSent;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

qint64 ComDeviceSocket::dropForNoConnection(const QByteArray& baData)
{
    m_dropReport.add(baData.size());
    return baData.size();
}

// Each write is one line to the server: the line end is added unless the data (framed by the device object with
// the same delimiter) ends with one already, which would send an empty line after every line. Bytes stay bytes:
// no text conversion on the way to the server. The line end is framing, not text: one byte per character, as the
// device object's framing sends it.
qint64 ComDeviceSocket::writeTelnet(const QByteArray& baData)
{
    if (!m_bTelnetClientOpened)
        return 0;
    const QByteArray baLineEnd = m_strLineDelimiterSend.toLatin1();
    const bool bEnded = baData.endsWith('\n') || (!baLineEnd.isEmpty() && baData.endsWith(baLineEnd));
    const qint64 iSent = m_pTelnet->sendData(bEnded ? baData : baData + baLineEnd);
    return iSent < 0 ? -1 : baData.size();
}

qint64 ComDeviceSocket::writeDatagram(const QByteArray& baData, const QString& strMetadata)
{
    quint32 uAddress = m_uGroupAddress;
    quint16 uPort = quint16(m_iRemotePort);
    applyTargetOverride(strMetadata, uAddress, uPort);
    if (uAddress == INADDR_ANY) {
        qWarning().noquote() << QStringLiteral("ComDeviceSocket::write: no valid target address in") << strMetadata;
        return -1;
    }
    const sockaddr_in target = ipv4SocketAddress(uAddress, uPort);
    const ssize_t iSent = ::sendto(m_socketTx, baData.constData(), size_t(baData.size()), 0,
                                   reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    if (iSent >= 0)
        return iSent;
    // A full send buffer is no failure of the link: the datagram goes out at a later attempt.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)
        return 0;
    qWarning().noquote() << QStringLiteral("ComDeviceSocket::write: sendto failed: err=%1").arg(errnoText());
    return -1;
}

quint32 ComDeviceSocket::ipv4FromText(const QString& strAddress)
{
    in_addr address;
    if (::inet_pton(AF_INET, strAddress.toLatin1().constData(), &address) != 1)
        return INADDR_ANY;
    return ntohl(address.s_addr);
}

bool ComDeviceSocket::isMulticastGroup(quint32 uAddress)
{
    return (uAddress & 0xF0000000u) == 0xE0000000u;
}

bool ComDeviceSocket::applyTargetOverride(const QString& strMetadata, quint32& uAddress, quint16& uPort)
{
    if (!strMetadata.contains(kTargetAddress))
        return false;
    const auto dropPrefix = [](const QString& strPortion, const QString& strPrefix) {
        QString strRest = strPortion.mid(strPrefix.size());
        if (strRest.startsWith(QLatin1Char('=')))
            strRest.remove(0, 1);
        return strRest;
    };
    for (const QString& strPortion : strMetadata.split(QLatin1Char(','))) {
        if (strPortion.startsWith(kTargetAddress)) {
            uAddress = ipv4FromText(dropPrefix(strPortion, kTargetAddress));
        } else if (strPortion.startsWith(kTargetPort)) {
            bool bNumber = false;
            const quint16 uNumber = dropPrefix(strPortion, kTargetPort).toUShort(&bNumber);
            uPort = bNumber ? uNumber : 0;
        }
    }
    return true;
}

// ---- closing --------------------------------------------------------------------------------------------------

void ComDeviceSocket::close()
{
    const bool bWasClosing = std::exchange(m_bClosing, true);
    dropWhatConnectionsHold();
    if (m_pTcpSocket) {
        m_pTcpSocket->flush();
        m_pTcpSocket->close();
        disconnect(m_pTcpSocket, nullptr, this, nullptr);
    }
    closeUdpSocket(m_pUdpSocketRx, m_socketRx);
    closeUdpSocket(m_pUdpSocketTx, m_socketTx);
    m_bTxConnected = false;
    if (m_pTelnet) {
        m_pTelnet->logout();
        m_pTelnet->close();
    }
    if (m_pTcpServer)
        m_pTcpServer->close();
    if (m_pLocalServer)
        m_pLocalServer->close();
    if (m_pLocalSocket) {
        m_pLocalSocket->flush();
        m_pLocalSocket->close();
        disconnect(m_pLocalSocket, nullptr, this, nullptr);
    }
    m_bIsOpen = false;
    m_bClosing = bWasClosing;
}

void ComDeviceSocket::deleteEndpoints()
{
    const bool bWasClosing = std::exchange(m_bClosing, true);
    dropWhatConnectionsHold();
    closeUdpSocket(m_pUdpSocketRx, m_socketRx);
    closeUdpSocket(m_pUdpSocketTx, m_socketTx);
    m_bTxConnected = false;
    // Connections first: those taken from a server are its children and would otherwise go with it.
    deleteEndpoint(this, m_pTcpSocket);
    deleteEndpoint(this, m_pLocalSocket);
    deleteEndpoint(this, m_pUdpSocketRx);
    deleteEndpoint(this, m_pUdpSocketTx);
    deleteEndpoint(this, m_pTelnet);
    deleteEndpoint(this, m_pTcpServer);
    deleteEndpoint(this, m_pLocalServer);
    m_bTelnetClientOpened = false;
    m_bClosing = bWasClosing;
}

// ---- device thread requests -----------------------------------------------------------------------------------

void ComDeviceSocket::slotClose()
{
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::slotClose");
    m_bClosing = true;
    close();
    m_bClosing = false;
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::slotClose: finished");
    completeRequest();
}

void ComDeviceSocket::slotStartDevice()
{
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::slotStartDevice");
    ComDevice::slotStartRead(1);
}

void ComDeviceSocket::slotStopDevice()
{
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::slotStopDevice");
    ComDevice::requestStop();
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::slotStopDevice: finished");
}

void ComDeviceSocket::slotStartSimulation()
{
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::slotStartSimulation");
}

void ComDeviceSocket::slotStopSimulation()
{
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::slotStopSimulation");
}

void ComDeviceSocket::slotStartRead(int iDelayMs)
{
    Q_UNUSED(iDelayMs);
    ComDevice::slotStartRead(0);
}

void ComDeviceSocket::slotStartRead()
{
    ComDevice::slotStartRead(0);
}

// ---- Telnet ---------------------------------------------------------------------------------------------------

void ComDeviceSocket::telnetMessage(const QString& strText)
{
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::telnetMessage:") << strText;
    m_strLineDelimiterSend = QStringLiteral("\n");
    QString strLine = strText;
    if (!strLine.endsWith(QLatin1Char('\n')))
        strLine += QLatin1Char('\n');
    deliverReceived(Message(QString(), QString(), QDateTime::currentDateTime(), strLine, QString()));
}

// The password is never logged. User name and password are text (UTF-8); the line end after each is framing, one
// byte per character as on every sent line.
void ComDeviceSocket::telnetLoginRequired()
{
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::telnetLoginRequired");
    if (m_pTelnet) {
        const QByteArray baLineEnd = m_strLineDelimiterSend.toLatin1();
        m_pTelnet->login(m_strUser.toUtf8() + baLineEnd, m_strPassword.toUtf8() + baLineEnd);
    }
}

void ComDeviceSocket::telnetLoginFailed()
{
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::telnetLoginFailed");
}

void ComDeviceSocket::telnetLoggedOut()
{
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::telnetLoggedOut");
}

void ComDeviceSocket::telnetLoggedIn()
{
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::telnetLoggedIn");
}

void ComDeviceSocket::telnetConnectionError(QAbstractSocket::SocketError eError)
{
    // The server has gone (or never answered): an unfinished line it sent is not joined to a later connection's.
    Q_EMIT signalPeerChanged();
    qDebug().noquote() << QStringLiteral("ComDeviceSocket::telnetConnectionError:")
                       << QString::fromLatin1(QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(eError));
}
