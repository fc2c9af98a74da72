/*
 * Wraps one libmodbus context that Connect creates and Close frees; the requests go through it and
 * give -1 when there is none. A Connect that fails after making the context keeps it until the
 * next Close, Connect or the destructor.
 */
#include "platform/net/testpeers/uModbusTestClient.h"

#include <modbus.h>

namespace tarvo {

struct TModbusTestClient::TImpl {
    modbus_t* Ctx = nullptr;
};

TModbusTestClient::TModbusTestClient() : F(std::make_unique<TImpl>()) {}

TModbusTestClient::~TModbusTestClient() {
    Close();
}

bool TModbusTestClient::Connect(uint16_t APort, int32_t AUnit, uint32_t ATimeOutMs) {
    Close();
    F->Ctx = modbus_new_tcp("127.0.0.1", APort);
    if (!F->Ctx) return false;
    if (AUnit >= 0) modbus_set_slave(F->Ctx, AUnit);
    // The call takes seconds and microseconds apart: 1500 ms becomes 1 s and 500000 us, so the
    // second part stays below one million.
    modbus_set_response_timeout(F->Ctx, ATimeOutMs / 1000, (ATimeOutMs % 1000) * 1000);
    return modbus_connect(F->Ctx) == 0;
}

int TModbusTestClient::ReadRegisters(int32_t AAddress, int32_t ACount, uint16_t* AOut) {
    return F->Ctx ? modbus_read_registers(F->Ctx, AAddress, ACount, AOut) : -1;
}

int TModbusTestClient::WriteRegister(int32_t AAddress, uint16_t AValue) {
    return F->Ctx ? modbus_write_register(F->Ctx, AAddress, AValue) : -1;
}

int TModbusTestClient::WriteRegisters(int32_t AAddress, int32_t ACount, const uint16_t* AValues) {
    return F->Ctx ? modbus_write_registers(F->Ctx, AAddress, ACount, AValues) : -1;
}

void TModbusTestClient::Close() {
    if (!F->Ctx) return;
    modbus_close(F->Ctx);
    modbus_free(F->Ctx);
    // Cleared so that the destructor or a new Connect can call Close again without freeing the
    // context twice.
    F->Ctx = nullptr;
}

} // namespace tarvo
