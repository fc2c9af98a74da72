#pragma once
// Modbus TCP: TModbusClient, one connection to a device for one request at a
// time, and TModbusServer, holding registers served to the peers an
// allow-list lets in.
//
// Threads: a client belongs to the thread that made it (each request has its
// own); ProcessLock serialises the requests of every client of the process.
// The server runs one thread of its own; its handlers run there, once per
// request, never while it waits on the network.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tarvo {

// libmodbus is opened by soname on the first connection or server, not linked;
// without it Connect and Open fail with an error naming it.
inline constexpr const char* ModbusSoname = "libmodbus.so.5";
// Opens this library instead; false, changing nothing, once tried (tests).
bool SetModbusLibraryName(const std::string& AName);

class TModbusClient {
  public:
    TModbusClient();
    ~TModbusClient();
    TModbusClient(const TModbusClient&) = delete;
    TModbusClient& operator=(const TModbusClient&) = delete;

    // Held around one whole request of any client of the process.
    static std::mutex& ProcessLock();

    // A device that does not answer within ATimeOutMs fails the call.
    bool Connect(const std::string& AHost, uint16_t APort, int32_t AUnit, uint32_t ATimeOutMs,
                 std::string& AError);
    void Close();
    // ACount registers from wire address AAddress.
    bool ReadRegisters(int32_t AAddress, int32_t ACount, bool AHolding, uint16_t* AOut, std::string& AError);
    bool WriteRegister(int32_t AAddress, uint16_t AValue, std::string& AError);

    struct Impl;

  private:
    std::unique_ptr<Impl> FImpl;
};

class TModbusServer {
  public:
    // Whether a peer (IPv4, host order) may connect; asked before any read.
    std::function<bool(uint32_t)> AllowPeer;
    // Holding registers AAddress .. AAddress + ACount - 1 (wire addresses):
    // read into AValues, or written from them.
    std::function<void(int32_t AAddress, int32_t ACount, uint16_t* AValues)> ReadHolding;
    std::function<void(int32_t AAddress, int32_t ACount, const uint16_t* AValues)> WriteHolding;
    std::function<void(const std::string&)> OnError;
    size_t MaxConnections = 16;
    // A request not whole this long after its first byte ends its peer; an
    // answer that the peer does not take waits as long at most.
    int32_t RequestTimeoutMs = 2000;
    // The interface Open binds to (IPv4, host byte order; 0: every one).
    uint32_t BindAddress = 0;

    TModbusServer();
    ~TModbusServer();
    TModbusServer(const TModbusServer&) = delete;
    TModbusServer& operator=(const TModbusServer&) = delete;

    // Listens on BindAddress; port 0 takes a free one. A port below 1024
    // that cannot be bound says that it needs privileges.
    bool Open(uint16_t APort, int32_t AUnit, std::string& AError);
    void Close();
    bool Active() const;
    uint16_t LocalPort() const;
    void SetUnit(int32_t AUnit);

    struct Impl;

  private:
    std::unique_ptr<Impl> FImpl;
};

} // namespace tarvo
