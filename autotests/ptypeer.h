#pragma once

// The far end of a serial port: a pseudo-terminal whose master a thread of its own writes to, once told that the
// device has opened the port (before that the line discipline would still echo and cook). It writes one block and
// then falls silent, or goes on with numbered lines without a pause until it is destroyed. A pseudo-terminal has no
// end of its own: closing the master throws away what the port has not read yet.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

class PtyPeer
{
public:
    PtyPeer(const QByteArray& baData, bool bFloods)
        : m_baData(baData)
        , m_bFloods(bFloods)
    {
        m_iMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_iMaster < 0 || ::grantpt(m_iMaster) != 0 || ::unlockpt(m_iMaster) != 0)
            return;
        m_strSlave = QString::fromLocal8Bit(::ptsname(m_iMaster));
        m_thread = std::thread([this]() { serve(); });
    }
    ~PtyPeer()
    {
        m_bQuit = true;
        m_bGo = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_iMaster >= 0)
            ::close(m_iMaster);
    }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    QString slave() const { return m_strSlave; }
    // The device has opened and configured the port: writing may begin.
    void go() { m_bGo = true; }
    bool sentAll() const { return m_bSentAll.load(); }

private:
    // Writes all of baData, waiting while the port's side is full; false once told to quit.
    bool put(const QByteArray& baData)
    {
        const char* p = baData.constData();
        qint64 iLeft = baData.size();
        while (iLeft > 0) {
            if (m_bQuit)
                return false;
            drainEcho();
            const ssize_t iWritten = ::write(m_iMaster, p, size_t(iLeft));
            if (iWritten > 0) {
                p += iWritten;
                iLeft -= iWritten;
                continue;
            }
            if (iWritten < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            pollfd fd = {m_iMaster, POLLOUT, 0};
            ::poll(&fd, 1, 10);
        }
        return true;
    }

    // Whatever the port sends back (nothing, in raw mode without echo) must not fill the master's side.
    void drainEcho()
    {
        char buffer[4096];
        while (::read(m_iMaster, buffer, sizeof(buffer)) > 0) {
        }
    }

    void serve()
    {
        while (!m_bGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!put(m_baData))
            return;
        m_bSentAll = true;
        qint64 iNext = m_baData.count('\n') + 1;
        while (m_bFloods && !m_bQuit) {
            QByteArray baBlock;
            while (baBlock.size() < 4096)
                baBlock += QByteArray::number(iNext++) + '\n';
            if (!put(baBlock))
                return;
        }
        while (!m_bQuit) {
            drainEcho();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    QByteArray m_baData;
    bool m_bFloods;
    int m_iMaster = -1;
    QString m_strSlave;
    std::atomic<bool> m_bGo{false};
    std::atomic<bool> m_bQuit{false};
    std::atomic<bool> m_bSentAll{false};
    std::thread m_thread;
};
