#pragma once

// A TCP peer on 127.0.0.1 in a thread of its own that sends one block of bytes at once, as `nc` does with a file,
// and then ends its sending side, closes (once the receiver has it all, or right after its last send), keeps the
// connection until the receiver closes, or floods on. It listens for a client device or connects to a server device
// (retrying until the device listens).

#include "tcpreadbyreceiver.h"

#include <QByteArray>
#include <QtGlobal>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <thread>

class SendAndClosePeer
{
public:
    enum Role { Listens, Connects };

    // What the peer does once it has sent everything.
    enum End {
        EndsSending, // ends its side as `nc` does at the end of its input, reading what the receiver sends
        Resets,      // closes once the receiver's side has all its bytes, without reading: what the receiver sent
                     // it and it has not read makes the close a reset
        Stays,       // keeps the connection until the receiver closes
        Floods,      // goes on without a pause: numbered lines after baData's, until the receiver closes
        // As soon as its kernel has sent the burst on (waitUntilPassedOn), however little of it the receiver has
        // acknowledged or read, as a program ends that has written everything:
        ClosesAtOnce, // closes without reading once the receiver's words have come: they make the close a reset
        ResetsAtOnce, // resets the connection (SO_LINGER 0)
        // Resets the connection once the receiver has taken everything in, or after s_iTakenInBoundMs: a receiver
        // whose connection holds no more than the kernel's small buffer while it is behind has not taken it in by
        // then, and loses the rest.
        ResetsOnceTakenIn,
        // Sends only its greeting (the first iGreeting bytes) first and idles a moment once the receiver has read
        // it; then the rest at once, and a reset (SO_LINGER 0) as soon as its kernel has sent the rest on
        // (waitUntilPassedOn): what the receiver's kernel has no room for by then is thrown away with this side's
        // kernel, however fast the receiver reads.
        GreetsThenResetsAfterABurst
    };
    static constexpr int s_iTakenInBoundMs = 8000;
    static constexpr int s_iIdleMs = 200;
    static constexpr int s_iPassedOnBoundMs = 500;

    // uPort: where to connect (Connects); a listening peer takes a free port of its own.
    SendAndClosePeer(Role eRole, const QByteArray& baData, End eEnd, quint16 uPort = 0, qsizetype iGreeting = 0)
        : m_baData(baData)
        , m_eEnd(eEnd)
        , m_uPort(uPort)
        , m_iGreeting(iGreeting)
    {
        if (eRole == Listens) {
            m_iListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int iOn = 1;
            ::setsockopt(m_iListen, SOL_SOCKET, SO_REUSEADDR, &iOn, sizeof(iOn));
            sockaddr_in address = loopback(0);
            ::bind(m_iListen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            ::listen(m_iListen, 1);
            socklen_t iSize = sizeof(address);
            ::getsockname(m_iListen, reinterpret_cast<sockaddr*>(&address), &iSize);
            m_uPort = ntohs(address.sin_port);
        }
        m_thread = std::thread([this]() { serve(); });
    }
    ~SendAndClosePeer()
    {
        m_bQuit = true;
        if (m_iListen >= 0)
            ::shutdown(m_iListen, SHUT_RDWR);
        const int iConnection = m_iConnection.load();
        if (iConnection >= 0)
            ::shutdown(iConnection, SHUT_RDWR);
        m_thread.join();
        if (m_iListen >= 0)
            ::close(m_iListen);
    }
    SendAndClosePeer(const SendAndClosePeer&) = delete;
    SendAndClosePeer& operator=(const SendAndClosePeer&) = delete;

    quint16 port() const { return m_uPort; }
    // Every byte is with the kernel (and the peer has ended as it was asked to).
    bool sentAll() const { return m_bSentAll.load(); }
    // The kernel's receive buffer of the receiver's end as the burst began (GreetsThenResetsAfterABurst), as the
    // kernel counts it; -1 before.
    qint64 receiversBuffer() const { return m_iReceiversBuffer.load(); }

    // What the receiver has read of what it was sent; -1 without a connection.
    qint64 readByTheReceiver() const { return receiverState().iRead; }

    // A port no one listens on now, for a server device.
    static quint16 freePort()
    {
        const int iSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        ::bind(iSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t iSize = sizeof(address);
        ::getsockname(iSocket, reinterpret_cast<sockaddr*>(&address), &iSize);
        ::close(iSocket);
        return ntohs(address.sin_port);
    }

private:
    TcpReceiverState receiverState() const
    {
        const int iConnection = m_iConnection.load();
        sockaddr_in own{};
        sockaddr_in receiver{};
        socklen_t iOwnSize = sizeof(own);
        socklen_t iReceiverSize = sizeof(receiver);
        if (iConnection < 0 || ::getsockname(iConnection, reinterpret_cast<sockaddr*>(&own), &iOwnSize) != 0
            || ::getpeername(iConnection, reinterpret_cast<sockaddr*>(&receiver), &iReceiverSize) != 0)
            return {};
        return tcpReceiverState(receiver, own);
    }

    static sockaddr_in loopback(quint16 uPort)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uPort);
        return address;
    }

    int connection()
    {
        if (m_iListen >= 0)
            return ::accept4(m_iListen, nullptr, nullptr, SOCK_CLOEXEC);
        while (!m_bQuit) {
            const int iSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = loopback(m_uPort);
            if (::connect(iSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
                return iSocket;
            ::close(iSocket);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    void serve()
    {
        const int iConnection = connection();
        if (iConnection < 0)
            return;
        m_iConnection = iConnection;
        if (m_eEnd == GreetsThenResetsAfterABurst) {
            greetThenResetAfterABurst(iConnection);
            return;
        }
        const bool bSentAll = sendAll(iConnection, m_baData);
        if (m_eEnd == Floods && bSentAll)
            flood(iConnection);
        if (m_eEnd == ClosesAtOnce || m_eEnd == ResetsAtOnce) {
            waitUntilPassedOn(iConnection);
            if (m_eEnd == ResetsAtOnce) {
                // Once the program has begun to read: a reset before it has even seen the connection made would end
                // the connection before it began, whatever the program's buffers.
                waitUntilReadFrom();
                const linger reset{1, 0};
                ::setsockopt(iConnection, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
            } else {
                waitForWords(iConnection);
            }
            m_iConnection = -1;
            ::close(iConnection);
            m_bSentAll = bSentAll;
            return;
        }
        if (m_eEnd == ResetsOnceTakenIn) {
            waitUntilTakenIn();
            const linger reset{1, 0};
            ::setsockopt(iConnection, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
            m_iConnection = -1;
            ::close(iConnection);
            m_bSentAll = bSentAll;
            return;
        }
        if (m_eEnd == Resets) {
            // A reset throws away what still waits on this side, which the receiver never got: only a busy machine
            // leaves anything there, and then the peer has not sent it.
            waitUntilAcknowledged(iConnection);
            m_iConnection = -1;
            ::close(iConnection);
            m_bSentAll = bSentAll;
            return;
        }
        if (m_eEnd == EndsSending)
            ::shutdown(iConnection, SHUT_WR);
        m_bSentAll = bSentAll;
        char c;
        while (::recv(iConnection, &c, 1, 0) > 0) {
        }
        m_iConnection = -1;
        ::close(iConnection);
    }

    void greetThenResetAfterABurst(int iConnection)
    {
        bool bSentAll = sendAll(iConnection, m_baData.left(m_iGreeting));
        while (!m_bQuit && readByTheReceiver() < m_iGreeting)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(s_iIdleMs));
        m_iReceiversBuffer = receiverState().iReceiveBuffer;
        bSentAll = bSentAll && sendAll(iConnection, m_baData.mid(m_iGreeting));
        // The send returns once this side's kernel holds the rest, not once it has sent it: on a busy machine the
        // last segment may still wait there, and the reset would throw it away whatever room the receiver has.
        waitUntilPassedOn(iConnection);
        const linger reset{1, 0};
        ::setsockopt(iConnection, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        m_iConnection = -1;
        ::close(iConnection);
        m_bSentAll = bSentAll;
    }

    // Until the receiver has read some of what it was sent, or the peer is told to quit.
    void waitUntilReadFrom() const
    {
        while (!m_bQuit && readByTheReceiver() <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Until the receiver has read everything it was sent, at most s_iTakenInBoundMs, or the peer is told to quit.
    void waitUntilTakenIn() const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_iTakenInBoundMs);
        while (!m_bQuit && readByTheReceiver() < m_baData.size() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Until this side's kernel has sent every byte on to the receiver's (its window has let the burst pass), at most
    // s_iPassedOnBoundMs, or the peer is told to quit. A peer's reset throws away what its kernel has not sent yet,
    // which no receiver can keep: on busy cores a peer closing right after its last send lost 2-400 KB of the 4 MiB
    // that way while the receiver's window was still opening, which took a millisecond. A receiver whose connection
    // holds no more than the kernel's small buffer while it is behind opens its window only as fast as its receivers
    // take the burst (the DLT object 1.3 s on a quiet machine), and loses the rest after the bound.
    void waitUntilPassedOn(int iConnection) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_iPassedOnBoundMs);
        int iNotSent = 0;
        while (!m_bQuit && ::ioctl(iConnection, SIOCOUTQNSD, &iNotSent) == 0 && iNotSent > 0
               && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Until the receiver has sent something (which is left unread), or the peer is told to quit.
    void waitForWords(int iConnection) const
    {
        pollfd descriptor{iConnection, POLLIN, 0};
        while (!m_bQuit && ::poll(&descriptor, 1, 50) == 0) {
        }
    }

    // Until the receiver's side has acknowledged every byte sent (this side's send queue is empty), or the peer
    // is told to quit.
    void waitUntilAcknowledged(int iConnection) const
    {
        int iQueued = 0;
        while (!m_bQuit && ::ioctl(iConnection, SIOCOUTQ, &iQueued) == 0 && iQueued > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Numbered lines, one block at a time, as long as the receiver takes them; the first number follows baData's
    // lines. They are written into one buffer in place, so that the flood comes as fast as the link takes it: with
    // a byte array per line the sanitizers slowed it so much that a receiver reading on past its bound hardly showed.
    void flood(int iConnection)
    {
        qint64 iNext = m_baData.count('\n') + 1;
        QByteArray baBlock(16384 + 32, Qt::Uninitialized);
        while (!m_bQuit) {
            char* p = baBlock.data();
            char* const pEnd = p + 16384;
            while (p < pEnd) {
                p = std::to_chars(p, p + 24, iNext++).ptr;
                *p++ = '\n';
            }
            if (!sendAll(iConnection, QByteArray::fromRawData(baBlock.constData(), p - baBlock.constData())))
                return;
        }
    }

    // Whether the connection took all of baData.
    static bool sendAll(int iConnection, const QByteArray& baData)
    {
        const char* p = baData.constData();
        qint64 iLeft = baData.size();
        while (iLeft > 0) {
            const ssize_t iSent = ::send(iConnection, p, size_t(iLeft), MSG_NOSIGNAL);
            if (iSent <= 0)
                return false;
            p += iSent;
            iLeft -= iSent;
        }
        return true;
    }

    QByteArray m_baData;
    End m_eEnd;
    quint16 m_uPort;
    qsizetype m_iGreeting;
    int m_iListen = -1;
    std::atomic<qint64> m_iReceiversBuffer{-1};
    std::atomic<int> m_iConnection{-1};
    std::atomic<bool> m_bSentAll{false};
    std::atomic<bool> m_bQuit{false};
    std::thread m_thread;
};
