#pragma once
// TModbusTestClient: a Modbus TCP client made of libmodbus's own client side,
// the peer the tests of our Modbus server talk to. The results are
// libmodbus's: a count of registers, or -1.
//
// Threads: the thread that made it.
#include <cstdint>
#include <memory>

namespace tarvo {

class TModbusTestClient {
  public:
    TModbusTestClient();
    ~TModbusTestClient();
    TModbusTestClient(const TModbusTestClient&) = delete;
    TModbusTestClient& operator=(const TModbusTestClient&) = delete;

    // Connects to 127.0.0.1:APort asking unit AUnit (negative: libmodbus's
    // default for TCP); an answer later than ATimeOutMs fails the request.
    bool Connect(uint16_t APort, int32_t AUnit, uint32_t ATimeOutMs);
    int ReadRegisters(int32_t AAddress, int32_t ACount, uint16_t* AOut);
    int WriteRegister(int32_t AAddress, uint16_t AValue);
    int WriteRegisters(int32_t AAddress, int32_t ACount, const uint16_t* AValues);
    void Close();

  private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

} // namespace tarvo
