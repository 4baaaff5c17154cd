// The pipe driver: a link to another program on this machine over named local sockets, as server or client.
#pragma once

#include "devices/comdevice.h"

class QLocalServer;
class QLocalSocket;

// A link to another program on this machine over up to two local sockets, one named for receiving ("RxPipe")
// and one for sending ("TxPipe"). As server the driver listens under both names and serves one peer per name;
// a peer that connects while its name is served waits until the served peer goes. As client it connects to a
// peer's sockets. Data is read when it arrives, not polled.
class ComDevicePipe : public ComDevice
{
    Q_OBJECT

public:
    ComDevicePipe(ComThread* pThread, const QString& strSettingsFile, const QString& strKey);
    ~ComDevicePipe() override;

    void readSettings() override;
    bool open(QIODevice::OpenMode eOpenMode) override;
    void close() override;
    void read() override;
    // What the connections have read into their own buffers, at a stop.
    void handOverTakenIn() override;
    qint64 write(const QByteArray& baData, const QString& strMetadata) override;

public Q_SLOTS:
    void slotOpen(const QString& strKey) override;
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

public:
    QString m_strRxPipe;
    QString m_strTxPipe;
    QLocalServer* m_pRxServer = nullptr;
    QLocalServer* m_pTxServer = nullptr;
    QLocalSocket* m_pRxSocket = nullptr;
    QLocalSocket* m_pRxConnection = nullptr;
    QLocalSocket* m_pTxSocket = nullptr;
    QLocalSocket* m_pTxConnection = nullptr;
    int m_eMode = 0;  // 0 none, 1 client, 2 server
    bool m_bClosing = false;

private:
    bool listen(QLocalServer** ppServer, const QString& strName);
    bool connectToPeer(QLocalSocket** ppSocket, const QString& strName);
    void takePendingConnections();
    void takeConnection(QLocalServer* pServer, QLocalSocket** ppConnection);
    void dropConnection(QLocalSocket** ppConnection);
    void releaseObjects();
    void readFrom(QLocalSocket* pSocket, bool bAll);
};
