#include "devices/pendingread.h"

#include <QDebug>

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

PendingRead::~PendingRead()
{
    const int iFd = m_iWakeFd.load();
    if (iFd >= 0)
        ::close(iFd);
}

int PendingRead::wakeDescriptor()
{
    int iFd = m_iWakeFd.load();
    if (iFd >= 0)
        return iFd;
    iFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (iFd < 0) {
        qWarning().noquote() << QStringLiteral("PendingRead::waitReadable: eventfd failed, errno=%1").arg(errno);
        return -1;
    }
    m_iWakeFd.store(iFd);
    return iFd;
}

PendingRead::Result PendingRead::waitReadable(int iFd, int iTimeoutMs)
{
    const int iWakeFd = wakeDescriptor();
    if (iWakeFd < 0)
        return Readable;
    pollfd fds[2] = {{iFd, POLLIN, 0}, {iWakeFd, POLLIN, 0}};
    int iReady = 0;
    do {
        iReady = ::poll(fds, 2, iTimeoutMs);
    } while (iReady < 0 && errno == EINTR);
    if (iReady < 0)
        return Readable;
    if (fds[1].revents & POLLIN) {
        std::uint64_t uCount = 0;
        // Resets the counter; several cancels before one wait end that one wait only.
        while (::read(iWakeFd, &uCount, sizeof(uCount)) < 0 && errno == EINTR) {
        }
        return Cancelled;
    }
    return iReady == 0 ? TimedOut : Readable;
}

void PendingRead::cancel()
{
    const int iWakeFd = m_iWakeFd.load();
    if (iWakeFd < 0)
        return;
    const std::uint64_t uOne = 1;
    while (::write(iWakeFd, &uOne, sizeof(uOne)) < 0 && errno == EINTR) {
    }
}
