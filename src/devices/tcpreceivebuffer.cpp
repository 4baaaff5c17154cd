// Asks the kernel for a receive buffer that takes a burst, past the system's cap where the program may; where it
// may not, leaves the buffer to the kernel's own tuning and says that the connection holds the burst itself.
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

void sayOnce(qint64 iCap)
{
    static std::atomic<bool> s_bSaid{false};
    if (s_bSaid.exchange(true))
        return;
    qWarning().noquote() << QStringLiteral("ComDeviceSocket: the system caps a TCP connection's receive buffer at %1 "
                                           "bytes (net.core.rmem_max), below the %2 asked for: while the receivers "
                                           "are behind, a connection holds up to %3 bytes of a burst itself")
                                .arg(iCap)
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
    const qint64 iCap = systemCap(iStandIn);
    if (iCap >= kAsked && setReceiveBuffer(iSocket, SO_RCVBUF, kAsked))
        return 0;
    // A buffer asked for below the burst would be fixed there: the kernel's own tuning, which grows the buffer
    // past the cap while the connection is read fast, is left on, and the connection reads the burst into its own
    // buffer meanwhile. With the buffer fixed at 212,992 bytes the peer's side kept most of a 4 MiB burst, however
    // fast it was read, and lost it at the peer's reset.
    sayOnce(iCap);
    return s_iBurstKept;
}
