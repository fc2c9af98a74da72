#pragma once
// Test support of the OSC modules: liblo's tools as the real peer, and free
// loopback ports of our own so parallel runs never meet.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/temp_tree.h"
#include "tests/support/child_process.h"

namespace tarvo::testing {

// A program of liblo's tools, its output in a file.
struct TTool {
    pid_t pid = -1;
    std::string out;
    TTool(std::vector<std::string> args, const std::string& AOut)
        : pid(tarvo::test::SpawnTied(args, AOut, nullptr, true)), out(AOut) {}
    void Wait() {
        if (pid > 0) waitpid(pid, nullptr, 0);
        pid = -1;
    }
    void Stop() {
        if (pid > 0) tarvo::test::StopTied(pid, SIGTERM);
        pid = -1;
    }
    ~TTool() { Stop(); }
    std::string Output() const { return tarvo::test::ReadBytes(out); }
};

// A UDP (or AType) socket bound to a free loopback port (left open in fd), and the port.
inline uint16_t FreePort(int& fd, int AType = SOCK_DGRAM) {
    fd = socket(AF_INET, AType, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

// One datagram from the socket FreePort opened, which it then closes; empty
// when none came (the wait is a hang detector only).
inline std::vector<uint8_t> ReceiveOne(int fd) {
    std::vector<uint8_t> buf(65536);
    timeval tv{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    close(fd);
    buf.resize(n > 0 ? size_t(n) : 0);
    return buf;
}

// Sends the datagram to the loopback port until the tool's output holds Marker
// (the tool may still be starting), then stops the tool.
inline void SendUntilShown(TTool& ATool, const std::vector<uint8_t>& AData, uint16_t APort,
                           const std::string& AMarker) {
    int out = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(APort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 3000 && ATool.Output().find(AMarker) == std::string::npos; ++i) {
        if (i % 10 == 0)
            sendto(out, AData.data(), AData.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(out);
    ATool.Stop();
}

} // namespace tarvo::testing
