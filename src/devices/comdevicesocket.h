// The socket driver: TCP client or server, UDP unicast or multicast, Telnet and local sockets, behind one
// link that the device object frames.
#pragma once

#include "devices/comdevice.h"
#include "devices/dropreport.h"
#include "devices/linkshare.h"

#include <QAbstractSocket>

class QLocalServer;
class QLocalSocket;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;
class TelnetClient;

// A socket as a link: TCP as client or as a server that serves one connection at a time, a UDP pair (a receive
// and a transmit socket) to a unicast peer or an IPv4 multicast group, Telnet as a client, and local sockets
// ("Uds") as server or client. Reading is driven by the 1 ms polling of the base and, at once, by the endpoints'
// readyRead(); each step drains every endpoint. The driver does no framing: the device object does.
class ComDeviceSocket : public ComDevice
{
    Q_OBJECT

public:
    enum Protocol { ProtocolNone, ProtocolTcp, ProtocolUdp, ProtocolLocal };
    enum Mode { ModeNone, ModeClient, ModeServer };

    ComDeviceSocket(ComThread* pThread, const QString& strSettingsFile, const QString& strKey);
    ~ComDeviceSocket() override;

    void readSettings() override;
    bool open(QIODevice::OpenMode eOpenMode) override;
    void close() override;
    void read() override;
    qint64 write(const QByteArray& baData, const QString& strMetadata) override;
    // What the connection has read into its own buffer, at a stop.
    void handOverTakenIn() override;

    // Applies the "TargetAddress=" and "TargetPort=" items of strMetadata to a UDP destination (IPv4 address in
    // host order and port); returns false, changing nothing, when the metadata names no target address.
    static bool applyTargetOverride(const QString& strMetadata, quint32& uAddress, quint16& uPort);
    // A dotted IPv4 address in host order; 0 (0.0.0.0) for any other text. Host names are not looked up.
    static quint32 ipv4FromText(const QString& strAddress);
    // Whether an IPv4 address (host order) lies in 224.0.0.0/4.
    static bool isMulticastGroup(quint32 uAddress);

public Q_SLOTS:
    void slotClose() override;
    void slotStartDevice() override;
    void slotStopDevice() override;
    void slotStartSimulation() override;
    void slotStopSimulation() override;
    void slotStartRead(int iDelayMs) override;
    void slotStartRead() override;

    void slotAcceptNewConnection();
    void slotConnected();
    void slotDisconnected();
    void telnetMessage(const QString& strText);
    void telnetLoginRequired();
    void telnetLoginFailed();
    void telnetLoggedOut();
    void telnetLoggedIn();
    void telnetConnectionError(QAbstractSocket::SocketError eError);

private Q_SLOTS:
    // One read step for an endpoint that reported data; starts no polling timer.
    void slotReadyRead();

public:
    QString m_strLocalAddress;
    QString m_strRemoteAddress;
    int m_iLocalPort = 0;
    int m_iRemotePort = 0;
    Protocol m_eProtocol = ProtocolNone;
    bool m_bTelnet = false;
    Mode m_eMode = ModeNone;
    QString m_strUser;
    QString m_strPassword;
    QString m_strLineDelimiterSend;
    QTcpServer* m_pTcpServer = nullptr;
    QTcpSocket* m_pTcpSocket = nullptr;
    QUdpSocket* m_pUdpSocketRx = nullptr;
    int m_socketRx = -1;
    QUdpSocket* m_pUdpSocketTx = nullptr;
    int m_socketTx = -1;
    quint32 m_uOwnAddress = 0;
    quint16 m_uOwnPort = 0;
    TelnetClient* m_pTelnet = nullptr;
    bool m_bTelnetClientOpened = false;
    QLocalServer* m_pLocalServer = nullptr;
    QLocalSocket* m_pLocalSocket = nullptr;
    bool m_bClosing = false;

private:
    bool openTcpServer();
    bool openUdp();
    bool openTcpClient();
    bool openTelnet();
    bool openLocal();
    bool listenLocal(const QString& strName);
    void keepWaitingClientsUnread();
    bool takeTcpConnection();
    bool takeLocalConnection();
    void watchConnection(QIODevice* pConnection);
    void readStream(QIODevice* pStream, bool bAll);
    // The TCP or local connection held now, or null.
    QIODevice* connection() const;
    void readAllStreams();
    // Whether the peer of the connection held now has ended its sending side while the connection's buffer is full.
    bool streamPeerHasEnded() const;
    void endStream();
    // The connection held now has ended: what it holds is delivered, and the next client is served.
    void connectionEnded();
    bool readDatagrams(QUdpSocket* pSocket);
    qint64 writeDatagram(const QByteArray& baData, const QString& strMetadata);
    qint64 writeStream(QIODevice* pConnection, bool bConnected, const QByteArray& baData);
    qint64 dropForNoConnection(const QByteArray& baData);
    qint64 writeTelnet(const QByteArray& baData);
    // A server's connection ended or another is about to be served: nothing of the old one goes to the next.
    void forgetPeer();
    void dropConnections();
    void dropWhatConnectionsHold();
    void deleteEndpoints();
    bool udpFailure(const QString& strText);

    // Destination of the transmit socket (the peer or the group) in host order, and whether it is connected to it.
    quint32 m_uGroupAddress = 0;
    bool m_bTxConnected = false;
    // A client's connection ended on its own: data for it has nowhere to go any more.
    bool m_bClientConnectionLost = false;
    // Data given to a server while it holds no connection is dropped, never kept for the next client.
    DropReport m_dropReport;
    // What the connections had read from the link and not handed over when the device closed.
    DropReport m_heldDrops;
    // What the TCP connection has read from the link past the driver's own buffer while the receivers are behind
    // (where the kernel may not hold a burst): it came before what the connection holds now.
    LinkShare m_linkShare;
    // endStream runs: the read steps on its way read as usual.
    bool m_bEndingStream = false;
};
