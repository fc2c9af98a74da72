// Modbus TCP over libmodbus. The server answers through modbus_reply from a
// register map that it fills from ReadHolding just before and hands to
// WriteHolding just after each request, so a handler sees one whole request.
// It reads the requests itself, a peer at a time without waiting, so a peer
// that sends slowly holds up neither the others nor a close.
#include "platform/net/uModbus.h"

#include <arpa/inet.h>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/files/uLazyLibrary.h"

namespace tarvo {

namespace {

// libmodbus, opened by soname on the first connection or server instead of
// being linked; the entries we call, named without the "modbus_" prefix.
struct TModbusApi {
    decltype(&::modbus_strerror) strerror;
    decltype(&::modbus_new_tcp_pi) new_tcp_pi;
    decltype(&::modbus_new_tcp) new_tcp;
    decltype(&::modbus_set_response_timeout) set_response_timeout;
    decltype(&::modbus_set_byte_timeout) set_byte_timeout;
    decltype(&::modbus_set_slave) set_slave;
    decltype(&::modbus_connect) connect;
    decltype(&::modbus_close) close;
    decltype(&::modbus_free) free;
    decltype(&::modbus_read_registers) read_registers;
    decltype(&::modbus_read_input_registers) read_input_registers;
    decltype(&::modbus_write_register) write_register;
    decltype(&::modbus_set_socket) set_socket;
    decltype(&::modbus_receive) receive;
    decltype(&::modbus_get_header_length) get_header_length;
    decltype(&::modbus_reply) reply;
    decltype(&::modbus_mapping_new) mapping_new;
    decltype(&::modbus_mapping_free) mapping_free;
    decltype(&::modbus_tcp_listen) tcp_listen;
};

bool Bind(TModbusApi& a, TLibHandle h) {
    return BindLibraryEntry(a.strerror, "modbus_strerror", h) &&
           BindLibraryEntry(a.new_tcp_pi, "modbus_new_tcp_pi", h) &&
           BindLibraryEntry(a.new_tcp, "modbus_new_tcp", h) &&
           BindLibraryEntry(a.set_response_timeout, "modbus_set_response_timeout", h) &&
           BindLibraryEntry(a.set_byte_timeout, "modbus_set_byte_timeout", h) &&
           BindLibraryEntry(a.set_slave, "modbus_set_slave", h) &&
           BindLibraryEntry(a.connect, "modbus_connect", h) && BindLibraryEntry(a.close, "modbus_close", h) &&
           BindLibraryEntry(a.free, "modbus_free", h) &&
           BindLibraryEntry(a.read_registers, "modbus_read_registers", h) &&
           BindLibraryEntry(a.read_input_registers, "modbus_read_input_registers", h) &&
           BindLibraryEntry(a.write_register, "modbus_write_register", h) &&
           BindLibraryEntry(a.set_socket, "modbus_set_socket", h) &&
           BindLibraryEntry(a.receive, "modbus_receive", h) &&
           BindLibraryEntry(a.get_header_length, "modbus_get_header_length", h) &&
           BindLibraryEntry(a.reply, "modbus_reply", h) &&
           BindLibraryEntry(a.mapping_new, "modbus_mapping_new", h) &&
           BindLibraryEntry(a.mapping_free, "modbus_mapping_free", h) &&
           BindLibraryEntry(a.tcp_listen, "modbus_tcp_listen", h);
}

TLazyLibrary<TModbusApi>& ModbusLibrary() {
    // Never destroyed: server threads may still stop while the process exits.
    static auto* lib =
        new TLazyLibrary<TModbusApi>(ModbusSoname, "Modbus connections can not be made", &Bind);
    return *lib;
}

const TModbusApi* Modbus() {
    return ModbusLibrary().Get();
}

std::string LastError() {
    return Modbus()->strerror(errno);
}

constexpr int FnReadHolding = 0x03, FnWriteSingle = 0x06, FnWriteMultiple = 0x10, FnWriteAndRead = 0x17;

uint16_t Word(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

} // namespace

// ---- client ----

struct TModbusClient::Impl {
    modbus_t* Ctx = nullptr;
};

TModbusClient::TModbusClient() : FImpl(std::make_unique<Impl>()) {}

TModbusClient::~TModbusClient() {
    Close();
}

std::mutex& TModbusClient::ProcessLock() {
    static std::mutex m;
    return m;
}

bool TModbusClient::Connect(const std::string& AHost, uint16_t APort, int32_t AUnit, uint32_t ATimeOutMs,
                            std::string& AError) {
    Close();
    const TModbusApi* M = Modbus();
    if (!M) {
        AError = ModbusLibrary().Error();
        return false;
    }
    const std::string service = std::to_string(APort);
    FImpl->Ctx = M->new_tcp_pi(AHost.c_str(), service.c_str());
    if (!FImpl->Ctx) {
        AError = LastError();
        return false;
    }
    M->set_response_timeout(FImpl->Ctx, ATimeOutMs / 1000, (ATimeOutMs % 1000) * 1000);
    if (M->set_slave(FImpl->Ctx, AUnit) != 0 || M->connect(FImpl->Ctx) != 0) {
        AError = LastError();
        Close();
        return false;
    }
    return true;
}

void TModbusClient::Close() {
    if (!FImpl->Ctx) return;
    const TModbusApi* M = Modbus(); // bound: the context came from it
    M->close(FImpl->Ctx);
    M->free(FImpl->Ctx);
    FImpl->Ctx = nullptr;
}

bool TModbusClient::ReadRegisters(int32_t AAddress, int32_t ACount, bool AHolding, uint16_t* AOut,
                                  std::string& AError) {
    if (!FImpl->Ctx) {
        AError = "not connected";
        return false;
    }
    const TModbusApi* M = Modbus();
    const int n = AHolding ? M->read_registers(FImpl->Ctx, AAddress, ACount, AOut)
                           : M->read_input_registers(FImpl->Ctx, AAddress, ACount, AOut);
    if (n == ACount) return true;
    AError = LastError();
    return false;
}

bool TModbusClient::WriteRegister(int32_t AAddress, uint16_t AValue, std::string& AError) {
    if (!FImpl->Ctx) {
        AError = "not connected";
        return false;
    }
    const TModbusApi* M = Modbus();
    if (M->write_register(FImpl->Ctx, AAddress, AValue) == 1) return true;
    AError = LastError();
    return false;
}

// ---- server ----

struct TModbusServer::Impl {
    // A peer and the part of its next request read so far.
    struct TPeer {
        int Fd = -1;
        std::vector<uint8_t> Pending;
        std::chrono::steady_clock::time_point Since{}; // of the first pending byte
    };
    TModbusServer* Owner = nullptr;
    modbus_t* Ctx = nullptr;
    modbus_mapping_t* Map = nullptr;
    int Listen = -1;
    std::vector<TPeer> Peers;
    std::thread Thread;
    std::atomic<bool> Stop{false}, Active{false};
    std::atomic<int32_t> Unit{1};
    uint16_t Port = 0;

    void Error(const std::string& AMessage) {
        if (Owner->OnError) Owner->OnError(AMessage);
    }
    void Accept() {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        const int fd = ::accept4(Listen, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const uint32_t peer = a.sin_family == AF_INET ? ntohl(a.sin_addr.s_addr) : 0;
        if ((Owner->AllowPeer && !Owner->AllowPeer(peer)) || Peers.size() >= Owner->MaxConnections) {
            ::close(fd);
            Error("refused a Modbus peer");
            return;
        }
        // An answer to a peer that does not read waits this long at most.
        const timeval wait{Owner->RequestTimeoutMs / 1000, (Owner->RequestTimeoutMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        Peers.push_back({fd, {}, {}});
    }
    // The writes of a broadcast request of n bytes, header h.
    void ApplyBroadcast(const uint8_t* q, int h, int n) {
        const int fn = q[h];
        int32_t at = -1, count = 0;
        const uint8_t* values = nullptr;
        if (fn == FnWriteSingle && n >= h + 5) at = Word(q + h + 1), count = 1, values = q + h + 3;
        if (fn == FnWriteMultiple && n >= h + 6) {
            at = Word(q + h + 1), count = Word(q + h + 3), values = q + h + 6;
            if (count > 123 || q[h + 5] != 2 * count || n < h + 6 + 2 * count) at = -1;
        }
        if (at < 0 || count <= 0 || at + count > 65536) return;
        for (int32_t i = 0; i < count; ++i)
            Map->tab_registers[at + i] = Word(values + 2 * i);
        if (Owner->WriteHolding) Owner->WriteHolding(at, count, Map->tab_registers + at);
    }
    // Answers one whole request (the MBAP header included).
    bool Answer(int fd, uint8_t* q, int n) {
        const TModbusApi* M = Modbus(); // bound: the server runs
        M->set_socket(Ctx, fd);
        M->set_slave(Ctx, Unit);
        const int h = M->get_header_length(Ctx);
        // The library takes any unit on TCP: answer only our own, and 255, the
        // unit of a request addressed to the server itself; unit 0 is a
        // broadcast, whose writes apply and get no answer.
        if (h < 1 || h >= n || (q[h - 1] != Unit && q[h - 1] != 0xFF)) {
            if (h >= 1 && h < n && q[h - 1] == 0) ApplyBroadcast(q, h, n);
            return true;
        }
        // The socket is blocking only while the answer is written (bounded by SO_SNDTIMEO).
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        const int fn = q[h];
        int32_t readAt = -1, readCount = 0;
        if (fn == FnReadHolding && n >= h + 5) readAt = Word(q + h + 1), readCount = Word(q + h + 3);
        if (fn == FnWriteAndRead && n >= h + 5) readAt = Word(q + h + 1), readCount = Word(q + h + 3);
        if (readAt >= 0 && readCount > 0 && readAt + readCount <= 65536 && Owner->ReadHolding)
            Owner->ReadHolding(readAt, readCount, Map->tab_registers + readAt);
        const bool sent = M->reply(Ctx, q, n, Map) >= 0;
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        if (!sent) return false;
        int32_t writeAt = -1, writeCount = 0;
        if (fn == FnWriteSingle && n >= h + 5) writeAt = Word(q + h + 1), writeCount = 1;
        if (fn == FnWriteMultiple && n >= h + 5) writeAt = Word(q + h + 1), writeCount = Word(q + h + 3);
        if (fn == FnWriteAndRead && n >= h + 9) writeAt = Word(q + h + 5), writeCount = Word(q + h + 7);
        if (writeAt >= 0 && writeCount > 0 && writeAt + writeCount <= 65536 && Owner->WriteHolding)
            Owner->WriteHolding(writeAt, writeCount, Map->tab_registers + writeAt);
        return true;
    }
    // Reads what the peer sent (never waiting) and answers each request it
    // completes; false when the peer is gone or broke the framing.
    bool Serve(TPeer& APeer) {
        uint8_t chunk[MODBUS_TCP_MAX_ADU_LENGTH];
        const ssize_t got = ::recv(APeer.Fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got == 0) return false;
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (APeer.Pending.empty()) APeer.Since = std::chrono::steady_clock::now();
        APeer.Pending.insert(APeer.Pending.end(), chunk, chunk + got);
        // The MBAP header: transaction, protocol 0, the length of what follows.
        while (APeer.Pending.size() >= 7) {
            const uint16_t protocol = Word(APeer.Pending.data() + 2), length = Word(APeer.Pending.data() + 4);
            if (protocol != 0 || length < 2 || 6 + size_t(length) > MODBUS_TCP_MAX_ADU_LENGTH) {
                Error("a Modbus peer sent no Modbus request");
                return false;
            }
            const size_t whole = 6 + size_t(length);
            if (APeer.Pending.size() < whole) break;
            uint8_t q[MODBUS_TCP_MAX_ADU_LENGTH];
            std::memcpy(q, APeer.Pending.data(), whole);
            APeer.Pending.erase(APeer.Pending.begin(), APeer.Pending.begin() + ptrdiff_t(whole));
            APeer.Since = std::chrono::steady_clock::now();
            if (!Answer(APeer.Fd, q, int(whole))) return false;
        }
        return true;
    }
    // A request that does not complete in time ends its peer.
    bool Late(const TPeer& APeer, std::chrono::steady_clock::time_point ANow) const {
        return !APeer.Pending.empty() &&
               ANow - APeer.Since > std::chrono::milliseconds(Owner->RequestTimeoutMs);
    }
    void Run() {
        while (!Stop) {
            std::vector<pollfd> p{{Listen, POLLIN, 0}};
            for (const TPeer& peer : Peers)
                p.push_back({peer.Fd, POLLIN, 0});
            const int ready = ::poll(p.data(), p.size(), 100);
            const auto now = std::chrono::steady_clock::now();
            std::vector<int> gone;
            for (size_t i = 1; i < p.size(); ++i) {
                TPeer& peer = Peers[i - 1];
                if (ready > 0 && (p[i].revents & (POLLIN | POLLHUP | POLLERR)) && !Serve(peer))
                    gone.push_back(peer.Fd);
                else if (Late(peer, now)) {
                    Error("a Modbus peer did not finish its request in time");
                    gone.push_back(peer.Fd);
                }
            }
            for (int fd : gone) {
                ::close(fd);
                std::erase_if(Peers, [fd](const TPeer& x) { return x.Fd == fd; });
            }
            if (ready > 0 && (p[0].revents & POLLIN)) Accept();
        }
    }
};

TModbusServer::TModbusServer() : FImpl(std::make_unique<Impl>()) {
    FImpl->Owner = this;
}

TModbusServer::~TModbusServer() {
    Close();
}

bool TModbusServer::Open(uint16_t APort, int32_t AUnit, std::string& AError) {
    Close();
    const TModbusApi* M = Modbus();
    if (!M) {
        AError = ModbusLibrary().Error();
        return false;
    }
    Impl& I = *FImpl;
    const in_addr bind{htonl(BindAddress)};
    char address[INET_ADDRSTRLEN] = "0.0.0.0";
    ::inet_ntop(AF_INET, &bind, address, sizeof address);
    I.Ctx = M->new_tcp(address, APort);
    I.Map = M->mapping_new(0, 0, 65536, 0);
    if (!I.Ctx || !I.Map) {
        AError = LastError();
        Close();
        return false;
    }
    // The library waits its response time out before it answers a refused
    // request (too many registers, a bad address): a server has no response
    // to wait for, and that wait would hold up every other peer.
    M->set_response_timeout(I.Ctx, 0, 1);
    I.Listen = M->tcp_listen(I.Ctx, 8);
    if (I.Listen < 0) {
        AError = LastError();
        if (APort < 1024 && (errno == EACCES || errno == EPERM))
            AError += " (ports below 1024 need privileges)";
        Close();
        return false;
    }
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(I.Listen, reinterpret_cast<sockaddr*>(&a), &len);
    I.Port = ntohs(a.sin_port);
    I.Unit = AUnit;
    I.Stop = false;
    I.Active = true;
    I.Thread = std::thread([&I] { I.Run(); });
    return true;
}

void TModbusServer::Close() {
    Impl& I = *FImpl;
    I.Stop = true;
    if (I.Thread.joinable()) I.Thread.join();
    for (const Impl::TPeer& p : I.Peers)
        ::close(p.Fd);
    I.Peers.clear();
    if (I.Listen >= 0) ::close(I.Listen);
    I.Listen = -1;
    // Both came from the bound library.
    if (I.Ctx) Modbus()->free(I.Ctx);
    I.Ctx = nullptr;
    if (I.Map) Modbus()->mapping_free(I.Map);
    I.Map = nullptr;
    I.Active = false;
}

bool TModbusServer::Active() const {
    return FImpl->Active;
}

bool SetModbusLibraryName(const std::string& AName) {
    return ModbusLibrary().SetName(AName);
}

uint16_t TModbusServer::LocalPort() const {
    return FImpl->Port;
}

void TModbusServer::SetUnit(int32_t AUnit) {
    FImpl->Unit = AUnit;
}

} // namespace tarvo
