/*
 * Runs a small Modbus server in one thread: a poll loop watches the listening socket and the
 * accepted ones, points the single libmodbus context at whichever is ready, and answers from one
 * register mapping. The constructor finishes the mapping, the socket and the port before it starts
 * the thread; the destructor joins the thread before it frees what the loop uses.
 */
#include "platform/net/testpeers/uModbusTestDevice.h"

#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace tarvo {

struct TModbusTestDevice::TImpl {
    modbus_t* Ctx = nullptr;
    modbus_mapping_t* Map = nullptr;
    int Listen = -1;
    std::thread Thread;
};

TModbusTestDevice::TModbusTestDevice(int32_t ARegisters) : F(std::make_unique<TImpl>()) {
    // Port 0: the system picks a free one, read back from the socket.
    F->Ctx = modbus_new_tcp("127.0.0.1", 0);
    // The two zeros leave out coils and discrete inputs; holding and input registers get
    // ARegisters each.
    F->Map = modbus_mapping_new(0, 0, ARegisters, ARegisters);
    if (!F->Ctx || !F->Map) return;
    F->Listen = modbus_tcp_listen(F->Ctx, 8);
    if (F->Listen < 0) return;
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (::getsockname(F->Listen, reinterpret_cast<sockaddr*>(&a), &n) == 0) FPort = ntohs(a.sin_port);
    F->Thread = std::thread([this] { Run(); });
}

TModbusTestDevice::~TModbusTestDevice() {
    FStop = true;
    if (F->Thread.joinable()) F->Thread.join();
    if (F->Listen >= 0) ::close(F->Listen);
    if (F->Map) modbus_mapping_free(F->Map);
    if (F->Ctx) modbus_free(F->Ctx);
}

uint16_t* TModbusTestDevice::Holding() {
    return F->Map->tab_registers;
}

uint16_t* TModbusTestDevice::Input() {
    return F->Map->tab_input_registers;
}

void TModbusTestDevice::Run() {
    std::vector<int> peers;
    while (!FStop) {
        // Built anew on each pass, so a peer erased from the list below does not disturb the
        // indices. Entry 0 is the listener, clients start at 1.
        std::vector<pollfd> p{{F->Listen, POLLIN, 0}};
        for (int fd : peers)
            p.push_back({fd, POLLIN, 0});
        // The 50 ms limit makes an idle loop come back to look at FStop.
        if (::poll(p.data(), p.size(), 50) <= 0) continue;
        for (size_t i = 1; i < p.size(); ++i) {
            if (!p[i].revents) continue;
            uint8_t q[MODBUS_TCP_MAX_ADU_LENGTH];
            modbus_set_socket(F->Ctx, p[i].fd);
            const int n = modbus_receive(F->Ctx, q);
            // A result of 0 gets no reply and leaves the connection open.
            if (n > 0) {
                modbus_reply(F->Ctx, q, n, F->Map);
            } else if (n < 0) {
                ::close(p[i].fd);
                std::erase(peers, p[i].fd);
                --FOpen;
            }
        }
        if (p[0].revents & POLLIN) {
            const int fd = ::accept(F->Listen, nullptr, nullptr);
            if (fd >= 0) {
                peers.push_back(fd);
                // FOpen is raised first, so the maximum counts the new peer: with 1 open and a
                // maximum of 1, both become 2. FConnections follows last, so a test that sees it
                // rise finds the other two up to date.
                FMostOpen = std::max(FMostOpen.load(), ++FOpen);
                ++FConnections;
            }
        }
    }
    for (int fd : peers)
        ::close(fd);
}

} // namespace tarvo
