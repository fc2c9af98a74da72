/*
 * Sends one ICMP echo request and waits for its answer within a time limit. PingOnce opens the
 * socket, has Resolve turn the host into an IPv4 address, sends, and then polls until a reply
 * arrives or the time is used up. Only a socket that can not be opened gives Unavailable; an
 * unknown host or a failed send counts as NoReply.
 */
#include "platform/net/uPing.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace tarvo {

namespace {

// Closes the descriptor on every return path of PingOnce.
struct TSocket {
    int fd = -1;
    ~TSocket() {
        if (fd >= 0) ::close(fd);
    }
};

// Dotted text is taken as it is, without a name lookup. Otherwise the first IPv4 result counts;
// the hint keeps other families out, which makes the cast to sockaddr_in valid.
bool Resolve(const std::string& AHost, sockaddr_in& AOut) {
    std::memset(&AOut, 0, sizeof AOut);
    AOut.sin_family = AF_INET;
    if (::inet_pton(AF_INET, AHost.c_str(), &AOut.sin_addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (::getaddrinfo(AHost.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
    AOut.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    ::freeaddrinfo(res);
    return true;
}

} // namespace

TPingResult PingOnce(const std::string& AHost, int ATimeoutMs, std::string& AReplyText) {
    AReplyText.clear();
    TSocket s;
    s.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (s.fd < 0) return TPingResult::Unavailable;
    sockaddr_in to{};
    if (AHost.empty() || !Resolve(AHost, to)) return TPingResult::NoReply;
    icmphdr echo{};
    echo.type = ICMP_ECHO;
    echo.un.echo.sequence = 0;
    // The clock starts after the name lookup, whose duration is therefore not part of the
    // time-out.
    const auto start = std::chrono::steady_clock::now();
    if (::sendto(s.fd, &echo, sizeof echo, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        return TPingResult::NoReply;
    for (;;) {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // The limit covers all rounds together: with 1000 ms allowed and 300 spent, the next poll
        // waits 700.
        const int left = ATimeoutMs - static_cast<int>(spent.count());
        if (left <= 0) return TPingResult::NoReply;
        pollfd p{s.fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) return TPingResult::NoReply;
        unsigned char buf[512];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(s.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // A failed or too short read is ignored and the wait goes on with the time left.
        if (n < static_cast<ssize_t>(sizeof(icmphdr))) continue;
        icmphdr reply{};
        std::memcpy(&reply, buf, sizeof reply);
        if (reply.type != ICMP_ECHOREPLY) return TPingResult::NoReply;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        char addr[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, addr, sizeof addr);
        AReplyText = std::string("reply from ") + addr + ": time=" + std::to_string(ms.count()) + "ms";
        return TPingResult::Reply;
    }
}

} // namespace tarvo
