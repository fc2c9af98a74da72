#pragma once
// TModbusTestDevice: a Modbus TCP device made of libmodbus's own server side,
// the peer the tests of our Modbus clients ask. Holding and input registers
// 0 .. ARegisters - 1 (others refused), one thread serving any number of
// connections on a free loopback port; it counts them.
//
// Threads: the registers are read and written by the device's thread while a
// request is served; a test reads or sets them while no request is under way
// (after the connection counts said so).
#include <atomic>
#include <cstdint>
#include <memory>

namespace tarvo {

class TModbusTestDevice {
  public:
    explicit TModbusTestDevice(int32_t ARegisters = 10);
    ~TModbusTestDevice();
    TModbusTestDevice(const TModbusTestDevice&) = delete;
    TModbusTestDevice& operator=(const TModbusTestDevice&) = delete;

    // 0 when the device could not listen.
    uint16_t Port() const { return FPort; }
    uint16_t* Holding();
    uint16_t* Input();
    // Connections accepted so far, open now, and the most open at once.
    int32_t Connections() const { return FConnections; }
    int32_t OpenConnections() const { return FOpen; }
    int32_t MostOpenAtOnce() const { return FMostOpen; }

  private:
    void Run();
    struct TImpl;
    std::unique_ptr<TImpl> F;
    uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int32_t> FConnections{0}, FOpen{0}, FMostOpen{0};
};

} // namespace tarvo
