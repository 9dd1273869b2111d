#pragma once

#include <QtGlobal>

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Loads on a server of ours come from many loopback addresses (127.x.y.z), as from many devices;
// the tests and the server bench share this header.
namespace LoopbackSource {

// A TCP connection to 127.0.0.1:`port` from the loopback address `source` (host order); a
// non-blocking one may still be connecting. -1 when it failed.
inline int connectFrom(quint32 source, quint16 port, bool blocking = true)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(source);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace LoopbackSource
