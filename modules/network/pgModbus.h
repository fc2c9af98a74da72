#pragma once
// The Modbus TCP modules: "Modbus Client Read" and "Modbus Client Write"
// run one whole request (connect, every register, disconnect) on their own
// worker each time "read" or "write" is pressed, one request of the process
// at a time; "Modbus Server" serves its "holding reg i" terminals as the
// holding registers at wire addresses 1 .. n.
//
// Threads: the workers read their inlets and write their outlets under
// TModuleEditGuard, never while they wait on the network, and end with their
// module. The server's thread takes the patch lock once per request, around
// the registers of that request only. The server accepts only the peers
// NetworkModulePeerAllowed lets through.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

class TModbusServer;
class TuRealTimeThread;

inline constexpr int32_t ModbusMaxRegisters = 128;
// Linux needs privileges below 1024: new servers take 1502 (a saved port is kept).
inline constexpr int32_t ModbusServerDefaultPort = 1502, ModbusClientDefaultPort = 502;
inline constexpr intptr_t idModbusName = 0xB0D00, idModbusProcess = 0xB0D01, idModbusUnit = 0xB0D02,
                          idModbusPort = 0xB0D03;

enum TModbusFormat : int32_t { mfFloat32 = 0, mfUInt32, mfInt32, mfUInt16, mfInt16 };

// The value of a register pair or register (low word first unless AHighFirst).
float ModbusDecode(int32_t AFormat, uint16_t AFirst, uint16_t ASecond, bool AHighFirst);
// A number as one 16-bit register: above 65535 gives 65535, the rest modulo 65536.
uint16_t ModbusRegisterOf(double AValue);

class TpgNetwork_Modbus_Base : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void onQuery() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetNames();

    int32_t nbRegisters = 1;
    TuFader *ModbusID = nullptr, *Port = nullptr;
    std::vector<TuFader*> Values, names;

  protected:
    void BeginModbus();
    TuFader* NameTerm(int32_t I, const std::string& ADefault);
};

class TpgNetwork_Modbus_Client_Common : public TpgNetwork_Modbus_Base {
  public:
    using TpgNetwork_Modbus_Base::TpgNetwork_Modbus_Base;
    ~TpgNetwork_Modbus_Client_Common() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // One whole request on the calling thread (the worker's step).
    virtual void Step() = 0;

    TuFader *IP = nullptr, *OperationSpeed = nullptr;
    TuButton* ProcessBtn = nullptr;
    std::vector<TuFader*> Registers;
    std::vector<TuListBox*> Formats, Types;
    // Settings: how long a silent device is waited for, and the word order of
    // two-register values (0 low word first, 1 high word first).
    int32_t ResponseTimeOut = 1000, WordOrder = 0;

  protected:
    void CreateClientControls(bool ARead);
    std::unique_ptr<TuRealTimeThread> Thread;
};

class TpgNetwork_Modbus_Client_Read : public TpgNetwork_Modbus_Client_Common {
  public:
    using TpgNetwork_Modbus_Client_Common::TpgNetwork_Modbus_Client_Common;
    void CreateControls() override;
    void Step() override;
};

class TpgNetwork_Modbus_Client_Write : public TpgNetwork_Modbus_Client_Common {
  public:
    using TpgNetwork_Modbus_Client_Common::TpgNetwork_Modbus_Client_Common;
    void CreateControls() override;
    void Step() override;
};

class TpgNetwork_Modbus_Server : public TpgNetwork_Modbus_Base {
  public:
    using TpgNetwork_Modbus_Base::TpgNetwork_Modbus_Base;
    ~TpgNetwork_Modbus_Server() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateServer();
    uint16_t ListeningPort() const;
    // Register RegNo (1 .. nbRegisters; others read 0 and ignore writes),
    // the caller holding the patch lock.
    uint16_t GetRegisterValue(int32_t RegNo) const;
    void SetRegisterValue(int32_t RegNo, uint16_t Value);

  private:
    std::unique_ptr<TModbusServer> ModBusServer;
};

void ModbusKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
