#pragma once

// A TCP peer on 127.0.0.1 in a thread of its own: accepts one connection and sends the lines "1".."N", each
// ended by a line feed, in blocks as fast as the kernel takes them; then ends its sending side and waits until
// the receiver closes, so that nothing sent is cut off by a reset. Shared by the tests and the benchmarks of
// busy links.

#include "loopbacklistener.h"

#include <QByteArray>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

// The lines iFirst .. iFirst + iCount - 1 as the peer sends them.
inline QByteArray numberedLines(qint64 iFirst, qint64 iCount)
{
    QByteArray baData;
    baData.reserve(iCount * 9);
    for (qint64 i = iFirst; i < iFirst + iCount; ++i) {
        baData += QByteArray::number(i);
        baData += '\n';
    }
    return baData;
}

class LineFloodPeer
{
public:
    explicit LineFloodPeer(qint64 iLines)
        : m_iLines(iLines)
    {
        m_iListen = listenOnLoopback(&m_uPort);
        m_thread = std::thread([this]() { serve(); });
    }
    ~LineFloodPeer()
    {
        // Wakes an accept that never got its connection, and a wait for a receiver that stays.
        ::shutdown(m_iListen, SHUT_RDWR);
        const int iConnection = m_iConnection.load();
        if (iConnection >= 0)
            ::shutdown(iConnection, SHUT_RDWR);
        m_thread.join();
        ::close(m_iListen);
    }
    LineFloodPeer(const LineFloodPeer&) = delete;
    LineFloodPeer& operator=(const LineFloodPeer&) = delete;

    quint16 port() const { return m_uPort; }

private:
    void serve()
    {
        const int iConnection = ::accept(m_iListen, nullptr, nullptr);
        if (iConnection < 0)
            return;
        m_iConnection = iConnection;
        constexpr qint64 kBlock = 100000;
        for (qint64 iFirst = 1; iFirst <= m_iLines; iFirst += kBlock) {
            const QByteArray baBlock = numberedLines(iFirst, qMin(kBlock, m_iLines - iFirst + 1));
            const char* p = baBlock.constData();
            qint64 iLeft = baBlock.size();
            while (iLeft > 0) {
                const ssize_t iSent = ::send(iConnection, p, size_t(iLeft), MSG_NOSIGNAL);
                if (iSent <= 0) {
                    finish(iConnection);
                    return;
                }
                p += iSent;
                iLeft -= iSent;
            }
        }
        ::shutdown(iConnection, SHUT_WR);
        char c;
        while (::recv(iConnection, &c, 1, 0) > 0) {
        }
        finish(iConnection);
    }

    void finish(int iConnection)
    {
        m_iConnection = -1;
        ::close(iConnection);
    }

    qint64 m_iLines;
    int m_iListen = -1;
    std::atomic<int> m_iConnection{-1};
    quint16 m_uPort = 0;
    std::thread m_thread;
};
