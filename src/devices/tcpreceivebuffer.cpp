// Asks the kernel for a receive buffer that takes a burst, past the system's cap where the program may; where it
// may not, fixes the buffer at the cap and says that the connection holds the rest of a burst itself.
#include "devices/tcpreceivebuffer.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QString>

#include <sys/socket.h>

#include <atomic>

namespace {

// The kernel takes a burst of s_iBurstKept when asked for twice that: it counts its own bookkeeping with the data
// and opens the window step by step as a burst comes in (asked for 4 MiB, it kept about 3.6 MiB of a 4 MiB burst
// sent at once and followed by a reset; asked for 8 MiB, all of it every time). It grants twice what it is asked
// for; the memory is the kernel's, taken only while the receivers are behind: up to 16 MiB per connection.
constexpr int kAsked = int(2 * TcpReceiveBuffer::s_iBurstKept);

// The environment variable through which the test programs hand the stand-in on to the program they start.
constexpr char kCapVariable[] = "VORANTIS_TEST_RMEM_MAX";

// The cap the tests stand in for an ordinary user's system with; 0 for none.
qint64 standInCap()
{
    bool bNumber = false;
    const qint64 iCap = qEnvironmentVariable(kCapVariable).toLongLong(&bNumber);
    return bNumber && iCap > 0 ? iCap : 0;
}

// The system's cap on a buffer asked for without the privilege (net.core.rmem_max); 0 when unknown.
qint64 systemCap(qint64 iStandIn)
{
    if (iStandIn > 0)
        return iStandIn;
    QFile file(QStringLiteral("/proc/sys/net/core/rmem_max"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

bool setReceiveBuffer(int iSocket, int iOption, int iBytes)
{
    return ::setsockopt(iSocket, SOL_SOCKET, iOption, &iBytes, sizeof(iBytes)) == 0;
}

// What the kernel holds for the socket now, as it counts it (twice what was asked for); 0 when unknown.
qint64 grantedBuffer(int iSocket)
{
    int iGranted = 0;
    socklen_t iLength = sizeof(iGranted);
    return ::getsockopt(iSocket, SOL_SOCKET, SO_RCVBUF, &iGranted, &iLength) == 0 ? iGranted : 0;
}

void sayOnce(qint64 iFixed)
{
    static std::atomic<bool> s_bSaid{false};
    if (s_bSaid.exchange(true))
        return;
    qWarning().noquote() << QStringLiteral("ComDeviceSocket: the system caps a TCP connection's receive buffer at %1 "
                                           "bytes (net.core.rmem_max), below the %2 asked for: a burst the kernel "
                                           "takes in that buffer is kept however late it is read, and while the "
                                           "receivers are behind a connection reads up to %3 bytes more of a burst "
                                           "into its own")
                                .arg(iFixed)
                                .arg(kAsked)
                                .arg(TcpReceiveBuffer::s_iBurstKept);
}

} // namespace

qint64 TcpReceiveBuffer::keepBurstsOn(qintptr iDescriptor)
{
    if (iDescriptor < 0)
        return 0;
    const int iSocket = int(iDescriptor);
    const qint64 iStandIn = standInCap();
    if (iStandIn == 0 && setReceiveBuffer(iSocket, SO_RCVBUFFORCE, kAsked))
        return 0;
    // The largest the system allows, fixed: the kernel's own tuning begins at about 128 KiB and grows only as fast
    // as the connection is read, and what a peer that sends a burst at once and resets has not passed on by then is
    // thrown away on its side. A reader that came late kept 128 KiB of such a burst with the kernel's tuning, and
    // about 420 KB with the buffer fixed at a stock system's 212,992 bytes (3.5 MB at 4 MiB). Where the cap is not
    // known, the kernel caps what is asked for.
    const qint64 iCap = systemCap(iStandIn);
    const int iFixed = iCap > 0 ? int(qMin<qint64>(iCap, kAsked)) : kAsked;
    setReceiveBuffer(iSocket, SO_RCVBUF, iFixed);
    const qint64 iGranted = grantedBuffer(iSocket) / 2;
    if (iGranted >= kAsked)
        return 0;
    sayOnce(iGranted > 0 ? iGranted : iFixed);
    return s_iBurstKept;
}
