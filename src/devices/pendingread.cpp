// Waits for the descriptor or for the wake-up through an eventfd that a cancel writes.
#include "devices/pendingread.h"

#include <QDebug>

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

int createWakeDescriptor()
{
    // Non-blocking, so draining a counter that is already zero cannot hang. When eventfd fails the
    // descriptor stays negative: waitReadable then polls iFd alone and cancel does nothing.
    const int iFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (iFd < 0)
        qWarning().noquote() << QStringLiteral("PendingRead::PendingRead: eventfd failed, errno=%1; reads cannot "
                                               "be cancelled")
                                    .arg(errno);
    return iFd;
}

} // namespace

PendingRead::PendingRead()
    : m_iWakeFd(createWakeDescriptor())
{
}

PendingRead::~PendingRead()
{
    if (m_iWakeFd >= 0)
        ::close(m_iWakeFd);
}

PendingRead::Result PendingRead::waitReadable(int iFd, int iTimeoutMs)
{
    pollfd fds[2] = {{iFd, POLLIN, 0}, {m_iWakeFd, POLLIN, 0}};
    // Without a wake descriptor only the first entry is polled, and the second entry is never
    // looked at.
    const nfds_t nFds = m_iWakeFd >= 0 ? 2 : 1;
    int iReady = 0;
    do {
        iReady = ::poll(fds, nFds, iTimeoutMs);
    } while (iReady < 0 && errno == EINTR);
    // A failed poll, other than an interrupted one, also counts as Readable, so the driver's read
    // meets the error.
    if (iReady < 0)
        return Readable;
    // A cancel wins even when iFd became readable in the same poll.
    if (nFds == 2 && (fds[1].revents & POLLIN)) {
        // Resets the counter: several cancels before one wait end that one wait only.
        std::uint64_t uCount = 0;
        while (::read(m_iWakeFd, &uCount, sizeof(uCount)) < 0 && errno == EINTR) {
        }
        return Cancelled;
    }
    return iReady == 0 ? TimedOut : Readable;
}

void PendingRead::cancel()
{
    if (m_iWakeFd < 0)
        return;
    const std::uint64_t uOne = 1;
    while (::write(m_iWakeFd, &uOne, sizeof(uOne)) < 0 && errno == EINTR) {
    }
}
