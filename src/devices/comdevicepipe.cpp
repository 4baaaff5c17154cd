// Listens on or connects to the receive and send sockets, serves one peer per name, and reads what arrives.
#include "devices/comdevicepipe.h"

#include "app/settings.h"
#include "devices/localsocketfile.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

constexpr int kConnectTimeoutMs = 30000;
constexpr qint64 kStreamReadBuffer = 64 * 1024;

} // namespace

ComDevicePipe::ComDevicePipe(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
    : ComDevice(pThread, strSettingsFile, strKey)
{
    m_iReadInterval = -1;
    readSettings();
}

ComDevicePipe::~ComDevicePipe()
{
    m_bClosing = true;
    close();
    // The servers, and the connections they accepted, go with the driver as its children.
    delete m_pRxSocket;
    delete m_pTxSocket;
}

void ComDevicePipe::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strKey);
    m_strRxPipe = settings.value(QStringLiteral("RxPipe")).toString();
    m_strTxPipe = settings.value(QStringLiteral("TxPipe")).toString();
    const QString strMode = settings.value(QStringLiteral("Mode")).toString();
    m_eMode = strMode == QLatin1String("Server") ? 2 : (strMode == QLatin1String("Client") ? 1 : 0);
    settings.endGroup();
}

bool ComDevicePipe::listen(QLocalServer** ppServer, const QString& strName)
{
    auto* pServer = new QLocalServer(this);
    *ppServer = pServer;
    // Only our own user may connect: the peer gets what is sent and may send to the scene.
    pServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(pServer, &QLocalServer::newConnection, this, &ComDevicePipe::slotAcceptNewConnection);
    // A live server keeps its name; a file that only a crashed program left behind is removed.
    if (QFileInfo::exists(localSocketPath(strName))) {
        if (!isStaleLocalSocket(strName)) {
            qDebug().noquote() << QStringLiteral("ComDevicePipe::open: %1 is in use (a live server or not a socket)")
                                      .arg(localSocketPath(strName));
            return false;
        }
        qDebug().noquote() << QStringLiteral("ComDevicePipe::open: removing stale socket file") << localSocketPath(strName);
        QLocalServer::removeServer(strName);
    }
    if (pServer->listen(strName))
        return true;
    qDebug().noquote() << QStringLiteral("ComDevicePipe::open: cannot listen on %1: %2").arg(strName, pServer->errorString());
    return false;
}

bool ComDevicePipe::connectToPeer(QLocalSocket** ppSocket, const QString& strName)
{
    auto* pSocket = new QLocalSocket();
    *ppSocket = pSocket;
    pSocket->connectToServer(strName, m_eOpenMode);
    if (!pSocket->waitForConnected(kConnectTimeoutMs)) {
        qDebug().noquote() << QStringLiteral("ComDevicePipe::open: %1: %2").arg(strName, pSocket->errorString());
        return false;
    }
    slotConnected();
    return true;
}

// What an earlier open created goes; nothing of it may still listen, connect or deliver.
void ComDevicePipe::releaseObjects()
{
    for (QLocalServer** ppServer : {&m_pRxServer, &m_pTxServer}) {
        if (*ppServer)
            (*ppServer)->deleteLater();
        *ppServer = nullptr;
    }
    for (QLocalSocket** ppSocket : {&m_pRxSocket, &m_pTxSocket}) {
        if (*ppSocket)
            (*ppSocket)->deleteLater();
        *ppSocket = nullptr;
    }
}

bool ComDevicePipe::open(QIODevice::OpenMode eOpenMode)
{
    Q_UNUSED(eOpenMode);
    qDebug().noquote() << QStringLiteral("ComDevicePipe::open:") << m_strDevice;
    qDebug().noquote() << QStringLiteral("ComDevicePipe::open: m_strRxPipe:") << m_strRxPipe;
    qDebug().noquote() << QStringLiteral("ComDevicePipe::open: m_strTxPipe:") << m_strTxPipe;
    // An "open" command on an open device: the old servers would otherwise keep the names.
    close();
    releaseObjects();
    if (m_eMode == 2) {
        bool bResult = true;
        if (!m_strRxPipe.isEmpty())
            bResult = listen(&m_pRxServer, m_strRxPipe);
        if (!m_strTxPipe.isEmpty())
            bResult = listen(&m_pTxServer, m_strTxPipe) && bResult;
        return bResult;
    }
    if (m_eMode == 1) {
        bool bResult = true;
        if (!m_strRxPipe.isEmpty() && !connectToPeer(&m_pRxSocket, m_strRxPipe))
            bResult = false;
        if (!m_strTxPipe.isEmpty() && !connectToPeer(&m_pTxSocket, m_strTxPipe))
            return false;
        return bResult;
    }
    return true;
}

void ComDevicePipe::close()
{
    const bool bWasClosing = m_bClosing;
    m_bClosing = true;
    for (QLocalServer* pServer : {m_pRxServer, m_pTxServer}) {
        if (pServer) {
            pServer->disconnect(this);
            pServer->close();
        }
    }
    // A closed device serves no peer: its connections end, so that they neither deliver nor take data and a
    // later open serves the next peer.
    dropConnection(&m_pRxConnection);
    dropConnection(&m_pTxConnection);
    for (QLocalSocket* pSocket : {m_pRxSocket, m_pTxSocket}) {
        if (pSocket) {
            pSocket->disconnect(this);
            pSocket->close();
        }
    }
    m_bIsOpen = false;
    m_bClosing = bWasClosing;
}

void ComDevicePipe::dropConnection(QLocalSocket** ppConnection)
{
    QLocalSocket* pConnection = *ppConnection;
    if (!pConnection)
        return;
    *ppConnection = nullptr;
    pConnection->disconnect(this);
    pConnection->flush();
    pConnection->deleteLater();
}

void ComDevicePipe::takeConnection(QLocalServer* pServer, QLocalSocket** ppConnection)
{
    if (!pServer || *ppConnection || !pServer->hasPendingConnections())
        return;
    QLocalSocket* pConnection = pServer->nextPendingConnection();
    if (!pConnection)
        return;
    *ppConnection = pConnection;
    // A new peer: nothing of an earlier one's unfinished line may be joined to its data.
    Q_EMIT signalPeerChanged();
    connect(pConnection, &QLocalSocket::readyRead, this, &ComDevice::slotTimerRead);
    connect(pConnection, &QLocalSocket::disconnected, this, &ComDevicePipe::slotDisconnected);
    // A peer that waited may have sent already; its bytes wait in the connection and announce themselves no more.
    if (pConnection->bytesAvailable() > 0)
        readFrom(pConnection, false);
}

void ComDevicePipe::takePendingConnections()
{
    takeConnection(m_pRxServer, &m_pRxConnection);
    takeConnection(m_pTxServer, &m_pTxConnection);
}

void ComDevicePipe::slotAcceptNewConnection()
{
    takePendingConnections();
}

void ComDevicePipe::slotConnected()
{
    for (QLocalSocket* pSocket : {m_pRxSocket, m_pTxSocket}) {
        if (!pSocket)
            continue;
        connect(pSocket, &QLocalSocket::readyRead, this, &ComDevice::slotTimerRead, Qt::UniqueConnection);
        connect(pSocket, &QLocalSocket::disconnected, this, &ComDevicePipe::slotDisconnected, Qt::UniqueConnection);
    }
}

// Any disconnect resets the served pair, so that a peer may connect again; peers that waited are served now.
void ComDevicePipe::slotDisconnected()
{
    if (m_bClosing)
        return;
    // What a peer sent just before it went is still delivered.
    for (QLocalSocket* pConnection : {m_pRxConnection, m_pTxConnection}) {
        if (pConnection)
            readFrom(pConnection, true);
    }
    dropConnection(&m_pRxConnection);
    dropConnection(&m_pTxConnection);
    Q_EMIT signalPeerChanged();
    takePendingConnections();
}

// bAll: the connection is about to go, so what it holds is delivered whatever waits for the receiver already.
void ComDevicePipe::readFrom(QLocalSocket* pSocket, bool bAll)
{
    if (!pSocket || pSocket->bytesAvailable() <= 0)
        return;
    // A bounded buffer of the socket's own: while the receiver is behind, the peer is held up by the kernel.
    if (pSocket->readBufferSize() != kStreamReadBuffer)
        pSocket->setReadBufferSize(kStreamReadBuffer);
    if (!bAll && !mayReadStream())
        return;
    deliverReceived(Message(QString(), QString(), QDateTime::currentDateTime(), pSocket->readAll(), QString()));
}

// Only the connections' own buffers (at most kStreamReadBuffer each): what waits in the kernel has not been
// received.
void ComDevicePipe::handOverTakenIn()
{
    for (QLocalSocket* pSocket : {m_pRxSocket, m_pTxSocket, m_pRxConnection, m_pTxConnection})
        readFrom(pSocket, true);
}

void ComDevicePipe::read()
{
    readFrom(m_pRxSocket, false);
    readFrom(m_pTxSocket, false);
    readFrom(m_pRxConnection, false);
    readFrom(m_pTxConnection, false);
}

qint64 ComDevicePipe::write(const QByteArray& baData, const QString& strMetadata)
{
    Q_UNUSED(strMetadata);
    QLocalSocket* pSocket = m_pTxSocket;
    if (!pSocket)
        pSocket = m_pRxSocket;
    if (!pSocket)
        pSocket = m_pTxConnection;
    if (!pSocket)
        pSocket = m_pRxConnection;
    if (!pSocket || !pSocket->isOpen())
        return 0;
    return pSocket->write(baData);
}

void ComDevicePipe::slotOpen(const QString& strKey)
{
    m_bIsOpen = openDevice(strKey);
    completeRequest();
}

void ComDevicePipe::slotClose()
{
    qDebug().noquote() << QStringLiteral("ComDevicePipe::slotClose");
    m_bClosing = true;
    close();
    m_bClosing = false;
    qDebug().noquote() << QStringLiteral("ComDevicePipe::slotClose: finished");
    completeRequest();
}

void ComDevicePipe::slotStartDevice()
{
    qDebug().noquote() << QStringLiteral("ComDevicePipe::slotStartDevice");
    ComDevice::slotStartRead(1);
}

void ComDevicePipe::slotStopDevice()
{
    qDebug().noquote() << QStringLiteral("ComDevicePipe::slotStopDevice");
    requestStop();
    qDebug().noquote() << QStringLiteral("ComDevicePipe::slotStopDevice: finished");
}

void ComDevicePipe::slotStartSimulation()
{
    qDebug().noquote() << QStringLiteral("ComDevicePipe::slotStartSimulation");
}

void ComDevicePipe::slotStopSimulation()
{
    qDebug().noquote() << QStringLiteral("ComDevicePipe::slotStopSimulation");
}

void ComDevicePipe::slotStartRead(int iDelayMs)
{
    Q_UNUSED(iDelayMs);
    ComDevice::slotStartRead(0);
}

void ComDevicePipe::slotStartRead()
{
    ComDevice::slotStartRead(0);
}
