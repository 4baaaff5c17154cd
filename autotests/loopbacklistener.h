#pragma once

// A listening TCP socket on 127.0.0.1 at a port the system chooses, for the test peers of one connection.

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// Returns the listening socket (backlog 1, close-on-exec) and its port in *puPort; -1 when there is none.
inline int listenOnLoopback(quint16* puPort)
{
    const int iListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int iOn = 1;
    ::setsockopt(iListen, SOL_SOCKET, SO_REUSEADDR, &iOn, sizeof(iOn));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(iListen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(iListen, 1);
    socklen_t iSize = sizeof(address);
    ::getsockname(iListen, reinterpret_cast<sockaddr*>(&address), &iSize);
    *puPort = ntohs(address.sin_port);
    return iListen;
}
