#pragma once

// What the program behind one end of a TCP connection on this machine has read from it, as the kernel reports it
// for any socket of the machine (sock_diag): the bytes its side has received less what still waits for a read; and
// the receive buffer the kernel holds for that end.

#include <QtGlobal>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

struct TcpReceiverState
{
    qint64 iRead = -1;          // what the receiver has read
    qint64 iReceiveBuffer = -1; // the kernel's receive buffer of the receiver's end, as it counts it
};

// The end at receiver of the IPv4 connection to peer; -1 in both when the kernel knows no such connection.
inline TcpReceiverState tcpReceiverState(const sockaddr_in& receiver, const sockaddr_in& peer)
{
    const int iSocket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (iSocket < 0)
        return {};
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof(query);
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = AF_INET;
    query.request.sdiag_protocol = IPPROTO_TCP;
    query.request.idiag_states = ~0u;
    query.request.idiag_ext = (1 << (INET_DIAG_INFO - 1)) | (1 << (INET_DIAG_SKMEMINFO - 1));
    query.request.id.idiag_sport = receiver.sin_port;
    query.request.id.idiag_dport = peer.sin_port;
    query.request.id.idiag_src[0] = receiver.sin_addr.s_addr;
    query.request.id.idiag_dst[0] = peer.sin_addr.s_addr;
    query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    alignas(nlmsghdr) char answer[8192];
    TcpReceiverState state;
    if (::send(iSocket, &query, sizeof(query), 0) == ssize_t(sizeof(query))) {
        const ssize_t iSize = ::recv(iSocket, answer, sizeof(answer), 0);
        const auto* pHeader = reinterpret_cast<const nlmsghdr*>(answer);
        if (iSize > 0 && NLMSG_OK(pHeader, size_t(iSize)) && pHeader->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            const auto* pMessage = static_cast<const inet_diag_msg*>(NLMSG_DATA(pHeader));
            int iLength = int(pHeader->nlmsg_len - NLMSG_LENGTH(sizeof(*pMessage)));
            for (const rtattr* pAttribute = reinterpret_cast<const rtattr*>(pMessage + 1); RTA_OK(pAttribute, iLength);
                 pAttribute = RTA_NEXT(pAttribute, iLength)) {
                if (pAttribute->rta_type == INET_DIAG_INFO) {
                    tcp_info info{};
                    std::memcpy(&info, RTA_DATA(pAttribute), qMin(sizeof(info), size_t(RTA_PAYLOAD(pAttribute))));
                    state.iRead = qint64(info.tcpi_bytes_received) - qint64(pMessage->idiag_rqueue);
                } else if (pAttribute->rta_type == INET_DIAG_SKMEMINFO
                           && RTA_PAYLOAD(pAttribute) >= (SK_MEMINFO_RCVBUF + 1) * sizeof(quint32)) {
                    quint32 uBuffer = 0;
                    std::memcpy(&uBuffer, static_cast<const char*>(RTA_DATA(pAttribute)) + SK_MEMINFO_RCVBUF * sizeof(quint32),
                                sizeof(uBuffer));
                    state.iReceiveBuffer = uBuffer;
                }
            }
        }
    }
    ::close(iSocket);
    return state;
}

// What the end at receiver of the IPv4 connection to peer has read; -1 when the kernel knows no such connection.
inline qint64 tcpReadByReceiver(const sockaddr_in& receiver, const sockaddr_in& peer)
{
    return tcpReceiverState(receiver, peer).iRead;
}
