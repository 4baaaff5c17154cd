// How much of a TCP peer's burst a connection keeps while its receivers are behind: the kernel's receive buffer,
// and what the connection holds itself where the kernel may not give enough.
#pragma once

#include <QtGlobal>

namespace TcpReceiveBuffer {

// A peer that ends right after a burst (a close with our words unread, or a reset) throws away what still waits on
// its side: a burst of this size is kept while the receivers are behind.
constexpr qint64 s_iBurstKept = 4 * 1024 * 1024;

// Sets up the receive buffer of a TCP socket (a listener passes it on to the connections it accepts), best before
// its connection is made: twice s_iBurstKept, past the system's cap where the program may, else fixed at the cap.
// Returns how many bytes the connection is to hold itself, past its own read buffer, while the receivers are
// behind: 0 where the kernel holds the burst, s_iBurstKept where the program may not make the kernel's buffer large
// enough.
qint64 keepBurstsOn(qintptr iDescriptor);

// The environment variable VORANTIS_TEST_RMEM_MAX set to a number of bytes stands in for an ordinary user on a
// system whose net.core.rmem_max is that number: the program does not force, and asks for that cap, which the
// kernel grants wherever the real cap is not lower.

} // namespace TcpReceiveBuffer
