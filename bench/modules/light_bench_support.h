#pragma once
// A UDP socket bound to a loopback port of the system's choice, for the light
// benchmarks' receivers (the frames sent there are never read).
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace tarvo::bench {

inline int LoopbackUdpSink(uint16_t& APort) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    APort = ntohs(a.sin_port);
    return fd;
}

} // namespace tarvo::bench
