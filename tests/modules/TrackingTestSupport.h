#pragma once
// Test support of the tracking receivers: datagrams from a chosen loopback
// source, and waiting for the listener thread without timing anything.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/modules/OscTestSupport.h"

namespace tarvo::testing {

// Sends one datagram from AFrom (any port) to ATo:APort; with AMulticastIf set,
// multicast leaves through the interface holding that address.
inline bool SendDatagram(const std::vector<uint8_t>& AData, const std::string& AFrom, const std::string& ATo,
                         uint16_t APort, const std::string& AMulticastIf = "") {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, AFrom.c_str(), &a.sin_addr);
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (ok && !AMulticastIf.empty()) {
        in_addr itf{};
        inet_pton(AF_INET, AMulticastIf.c_str(), &itf);
        ok = setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &itf, sizeof itf) == 0;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(APort);
    inet_pton(AF_INET, ATo.c_str(), &to.sin_addr);
    ok = ok && sendto(fd, AData.data(), AData.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                   ssize_t(AData.size());
    close(fd);
    return ok;
}

// Polls ADone until it holds; false only after a minute, which only a hang
// reaches (a loaded machine may take seconds to run the receiving thread).
inline bool WaitFor(const std::function<bool()>& ADone) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ADone()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A loopback port free at this moment.
inline uint16_t FreeLoopbackPort() {
    int fd = -1;
    const uint16_t p = FreePort(fd);
    close(fd);
    return p;
}

// True when a datagram sent to AGroup through the loopback interface comes
// back to a member on that interface (hosts without a multicast route on
// loopback give nothing).
inline bool LoopbackMulticastWorks(const std::string& AGroup) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ip_mreq m{};
    inet_pton(AF_INET, AGroup.c_str(), &m.imr_multiaddr);
    inet_pton(AF_INET, "127.0.0.1", &m.imr_interface);
    ok = ok && setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    ok = ok && SendDatagram({1, 2, 3}, "127.0.0.1", AGroup, ntohs(a.sin_port), "127.0.0.1");
    pollfd p{fd, POLLIN, 0};
    ok = ok && poll(&p, 1, 500) == 1;
    close(fd);
    return ok;
}

} // namespace tarvo::testing
