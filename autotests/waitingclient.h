#pragma once

// A client of a TCP or local server on this machine that writes as much as the connection takes without blocking,
// as a telemetry source streams on whether or not it is served; it tells how much the server's side has read.

#include "tcpreadbyreceiver.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

class WaitingClient
{
public:
    // Connects to the TCP server on 127.0.0.1:uPort, or to the local server strName when it is not empty.
    WaitingClient(quint16 uPort, const QString& strName, char cSeed)
        : m_cSeed(cSeed)
    {
        if (strName.isEmpty()) {
            m_iSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(uPort);
            m_bConnected = ::connect(m_iSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        } else {
            m_iSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray baPath = QFile::encodeName(strName);
            std::memcpy(address.sun_path, baPath.constData(), qMin<size_t>(size_t(baPath.size()), sizeof(address.sun_path) - 1));
            m_bConnected = ::connect(m_iSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        }
        ::fcntl(m_iSocket, F_SETFL, ::fcntl(m_iSocket, F_GETFL) | O_NONBLOCK);
    }
    ~WaitingClient() { close(); }
    WaitingClient(const WaitingClient&) = delete;
    WaitingClient& operator=(const WaitingClient&) = delete;

    bool connected() const { return m_bConnected; }

    // Writes on until the connection has taken iUpTo bytes in all, or has taken nothing for iStuckMs. Returns what
    // it has taken in all.
    qint64 writeOn(qint64 iUpTo, int iStuckMs)
    {
        QElapsedTimer stuck;
        stuck.start();
        while (m_iWritten < iUpTo && stuck.elapsed() < iStuckMs) {
            const QByteArray baBlock = pattern(m_iWritten, qMin<qint64>(iUpTo - m_iWritten, 64 * 1024));
            const ssize_t iSent = ::send(m_iSocket, baBlock.constData(), size_t(baBlock.size()), MSG_NOSIGNAL);
            if (iSent > 0) {
                m_iWritten += iSent;
                stuck.start();
            } else {
                QThread::msleep(2);
            }
        }
        return m_iWritten;
    }

    qint64 written() const { return m_iWritten; }

    // What this client has written so far: bytes iFrom .. iFrom + iSize of its own pattern.
    QByteArray pattern(qint64 iFrom, qint64 iSize) const
    {
        QByteArray baData(qsizetype(iSize), Qt::Uninitialized);
        for (qint64 i = 0; i < iSize; ++i)
            baData[qsizetype(i)] = char(m_cSeed + char((iFrom + i) % 97));
        return baData;
    }

    // TCP: what the server's side of the connection has read from it; -1 when the kernel does not know it.
    qint64 readByTheServer() const
    {
        sockaddr_in own{};
        sockaddr_in server{};
        socklen_t iOwnSize = sizeof(own);
        socklen_t iServerSize = sizeof(server);
        if (::getsockname(m_iSocket, reinterpret_cast<sockaddr*>(&own), &iOwnSize) != 0
            || ::getpeername(m_iSocket, reinterpret_cast<sockaddr*>(&server), &iServerSize) != 0)
            return -1;
        return tcpReadByReceiver(server, own);
    }

    void close()
    {
        if (m_iSocket >= 0)
            ::close(m_iSocket);
        m_iSocket = -1;
    }

private:
    int m_iSocket = -1;
    bool m_bConnected = false;
    char m_cSeed;
    qint64 m_iWritten = 0;
};
