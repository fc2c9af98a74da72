#pragma once
// ffmpeg serving its test picture (160 x 120, MPEG-TS over HTTP) on a loopback
// port of its own, for the stream modules to connect to. It serves one client
// and ends when that one goes, so a test points a module at it only once it
// listens: a module that connected too early would have to reconnect, and the
// reconnect would end the one session it serves.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/modules/OscTestSupport.h"

namespace tarvo::testing {

// A loopback TCP port nobody listens on just now.
inline uint16_t FreeTcpPort() {
    int fd = -1;
    const uint16_t port = FreePort(fd, SOCK_STREAM);
    close(fd);
    return port;
}

inline bool ProcessEnded(pid_t APid) {
    siginfo_t info{};
    return ::waitid(P_PID, id_t(APid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == APid;
}

// True when process APid holds a socket listening on loopback TCP port APort.
inline bool ListensOnLoopback(pid_t APid, uint16_t APort) {
    char local[16];
    std::snprintf(local, sizeof local, "0100007F:%04X", unsigned(APort));
    std::set<std::string> sockets;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the header
    while (std::getline(table, line)) {
        std::istringstream in(line);
        std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, inode;
        in >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (address == local && state == "0A") sockets.insert("socket:[" + inode + "]");
    }
    if (sockets.empty()) return false;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(APid) + "/fd", ec))
        if (sockets.count(std::filesystem::read_symlink(e.path(), ec).string())) return true;
    return false;
}

// Starts a server (kept in AServers, its log "<ALogPrefix><n>.log") and gives
// its address once it listens; empty when none came to listen.
inline std::string ServeTestStream(std::vector<std::unique_ptr<TTool>>& AServers,
                                   const std::string& ALogPrefix) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const uint16_t port = FreeTcpPort();
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/video";
        AServers.push_back(std::make_unique<TTool>(
            std::vector<std::string>{"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                     "testsrc=size=160x120:rate=25", "-t", "60", "-c:v", "mpeg2video", "-f",
                                     "mpegts", "-listen", "1", url},
            ALogPrefix + std::to_string(AServers.size() - 1) + ".log"));
        const pid_t pid = AServers.back()->pid;
        // A bound only a hang reaches; a server that ended lost the port to another process.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (pid > 0 && !ProcessEnded(pid) && std::chrono::steady_clock::now() < until) {
            if (ListensOnLoopback(pid, port)) return url;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return {};
}

} // namespace tarvo::testing
