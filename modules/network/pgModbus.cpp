/*
 * Moves values between module controls and Modbus registers, with two client modules that send
 * requests and a server module that answers them. A press of a client's button restarts its
 * worker, whose Step copies the inputs under the edit guard and then does the network work without
 * it; the read client takes the guard again to fill its outlets. The server's handlers run when a
 * peer asks and work directly on the value terminals. Values, names, Registers, Types and Formats
 * are parallel lists, so their entries must be added in the same order for every register.
 */
#include "modules/network/pgModbus.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <thread>

#include "controls/standard/uButton.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/services/uNetworkListeners.h"
#include "core/services/uRealTimeThread.h"
#include "engine/modules/uModuleEditGuard.h"
#include "modules/network/pgNetwork.h"
#include "platform/net/uModbus.h"

namespace tarvo {

namespace {

// The list index is used directly as the TModbusFormat value, so the order must match that enum.
// In TypeItems below, index 1 must stay the holding register, since the read step tests for it.
const std::vector<std::string> FormatItems = {"float32", "uint32", "int32", "uint16", "int16"};
const std::vector<std::string> TypeItems = {"input register", "holding register"};

TuFader* IntTerm(TuModule& M, const std::string& Capt, float AMin, float AMax, float ADefault, bool AIn,
                 bool AOut, bool AVisible, const std::string& Symb = "") {
    TuFader* f = TuFader::CreateIntValue(&M, Capt, 0, 0, Symb);
    return TArrTerm(M, f, AIn, AOut, AVisible).Range(AMin, AMax).ValueDefault(ADefault);
}

void SetCell(TuFader* F, float V) {
    TEVT& e = *F->EVT;
    e.setLen(1);
    e.Pvalue[0] = V;
}

} // namespace

// The 16-bit formats use AFirst alone and ignore the word order. With AFirst 0x0000 and ASecond
// 0x3F80, low word first, raw is 0x3F800000 and mfFloat32 gives 1.0. An unknown format is decoded
// as float32.
float ModbusDecode(int32_t AFormat, uint16_t AFirst, uint16_t ASecond, bool AHighFirst) {
    const uint32_t raw = AHighFirst ? uint32_t(AFirst) << 16 | ASecond : uint32_t(ASecond) << 16 | AFirst;
    switch (AFormat) {
    case mfUInt32:
        return float(raw);
    case mfInt32:
        return float(int32_t(raw));
    case mfUInt16:
        return float(AFirst);
    case mfInt16:
        return float(int16_t(AFirst));
    default:
        return std::bit_cast<float>(raw);
    }
}

uint16_t ModbusRegisterOf(double AValue) {
    // NaN makes both range checks below false and would reach the integer cast, whose result is
    // then undefined.
    if (std::isnan(AValue)) return 0;
    const double r = std::nearbyint(AValue);
    if (r > 65535) return 65535;
    // The two bounds keep the cast to int64_t defined, for infinities too. Negative numbers within
    // them wrap as two's complement: -1 gives 65535, which an int16 reader decodes as -1 again.
    if (r < -2147483648.0) return 0;
    return uint16_t(int64_t(r) & 0xFFFF);
}

// ---- base ----

void TpgNetwork_Modbus_Base::onQuery() {
    AskCount("Modbus Client/server", "Number of registers", 1, ModbusMaxRegisters, 1);
}

void TpgNetwork_Modbus_Base::BeginModbus() {
    nbRegisters = AnsweredCount(1, ModbusMaxRegisters, 1);
    // A rebuild runs this again: the lists hold only the controls made now.
    Values.clear();
    names.clear();
    Begin(false);
    SetBackColor(Palette(clNetworkModuleColor));
}

TuFader* TpgNetwork_Modbus_Base::NameTerm(int32_t I, const std::string& ADefault) {
    TuFader* f = TuFader::CreateTextField(this, "name " + std::to_string(I), ADefault, 0, 0);
    TArrTerm(*this, f, true, false, false).Sep().Id(idModbusName);
    names.push_back(f);
    return f;
}

void TpgNetwork_Modbus_Base::SetNames() {
    TModuleEditGuard g(this);
    // While the controls are being built, a name enters its list before the matching value, so the
    // loop stops at the shorter list.
    for (size_t i = 0; i < Values.size() && i < names.size(); ++i)
        Values[i]->SetCaption(names[i]->EVT->GetText());
}

// Ids below ModuleOwnIdLimit that nobody handled stop here when LParam is 0; the rest goes on to
// TuModule. Derived modules test their own ids before they call this.
void TpgNetwork_Modbus_Base::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && WParam == idModbusName)
        SetNames();
    else if (WParam >= ModuleOwnIdLimit || LParam != 0)
        TuModule::CallBack(Sender, Msg, WParam, LParam);
}

// ---- clients ----

TpgNetwork_Modbus_Client_Common::~TpgNetwork_Modbus_Client_Common() {
    // The worker must not run the step of a module that is going.
    Thread.reset();
}

// ARead turns the terminals round: the read module takes type and format in and gives the values
// out, the write module takes the values and the process delay in. All controls are made in both
// modes, because Snapshot reads each of them without asking which module it serves.
void TpgNetwork_Modbus_Client_Common::CreateClientControls(bool ARead) {
    BeginModbus();
    Registers.clear();
    Types.clear();
    Formats.clear();
    IP = TuFader::CreateTextField(this, "ip-name", "127.0.0.1", 0, 0);
    TArrTerm(*this, IP, true, false, false).NoCallBack();
    Port = IntTerm(*this, "port", 1, 65535, ModbusClientDefaultPort, true, false, false);
    Port->CallBackID = -1;
    ModbusID = IntTerm(*this, "unit ID", 0, 255, 1, true, false, true);
    SetSeparator(ModbusID, true, "");
    ModbusID->CallBackID = -1;
    ProcessBtn = Button(*this, ARead ? "read" : "write");
    registerControl(ProcessBtn, true, false, true);
    ProcessBtn->CallBackID = idModbusProcess;
    SetDirectCallBack(*this, ProcessBtn);
    ProcessBtn->CallBackProc = {};
    OperationSpeed = IntTerm(*this, "process delay", 0, 1000, 20, !ARead, false, false, "ms");
    OperationSpeed->CallBackID = -1;
    for (int32_t i = 1; i <= nbRegisters; ++i) {
        const std::string n = std::to_string(i);
        NameTerm(i, "value " + n);
        Registers.push_back(IntTerm(*this, "register num " + n, 1, 65535, float(i), true, false, false));
        Registers.back()->CallBackID = -1;
        TuListBox* t = ComboBox(*this, "type " + n, TypeItems);
        registerControl(t, ARead, false, false);
        t->ForceItemIndexNoCallBack(0);
        t->CallBackID = -1;
        Types.push_back(t);
        TuListBox* f = ComboBox(*this, "format " + n, FormatItems);
        registerControl(f, ARead, false, false);
        // uint16 takes one register. A two-register format also reads the following address, so
        // with the default numbers 1, 2, 3 neighbouring entries would overlap.
        f->ForceItemIndexNoCallBack(mfUInt16);
        f->CallBackID = -1;
        Formats.push_back(f);
        TuFader* v = IntTerm(*this, "value " + n, 0, 65535, 0, !ARead, ARead, true);
        v->SavedName = "value " + n; // whatever "name i" makes its caption
        v->CallBackID = -1;
        // Two-register formats give values beyond one register's range.
        if (ARead) v->EVT->MinMaxNoLimit = LongBoolTrue;
        Values.push_back(v);
    }
    // Made once: a rebuild would join a worker that may wait for the patch lock it holds.
    if (!Thread)
        Thread = std::make_unique<TuRealTimeThread>(
            "Modbus Client Common", [this](TuRealTimeThread*) { Step(); }, this, 2147483647u, tpMedium);
}

void TpgNetwork_Modbus_Client_Common::CreateSettings() {
    TuModule::CreateSettings();
    AddLineInteger(0, &ResponseTimeOut, "response time-out", 10, 60000, 1, "ms", 1000);
    AddLineComboBox(0, &WordOrder, "word order", "low word first,high word first");
}

void TpgNetwork_Modbus_Client_Common::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                               intptr_t LParam) {
    if (LParam == 0 && WParam == idModbusProcess) {
        // Only restarts the worker, so the thread that delivers the press does not wait on the
        // network.
        if (Thread) Thread->Restart();
    } else {
        TpgNetwork_Modbus_Base::CallBack(Sender, Msg, WParam, LParam);
    }
}

namespace {

struct TRequest {
    std::string host;
    uint16_t port = 502;
    int32_t unit = 1, delay = 0;
    uint32_t timeOut = 1000;
    bool highFirst = false;
    std::vector<int32_t> regs, types, formats;
    std::vector<uint16_t> values;
};

// Holds the guard for the copying only. The port is clamped before its cast, so 70000 would become
// 65535 and not wrap to 4464.
TRequest Snapshot(TpgNetwork_Modbus_Client_Common& M) {
    TModuleEditGuard g(&M);
    TRequest r;
    r.host = M.IP->EVT->GetText();
    r.port = uint16_t(std::clamp(M.Port->EVT->GetIntegerValue(), 1, 65535));
    r.unit = std::clamp(M.ModbusID->EVT->GetIntegerValue(), 0, 255);
    r.delay = std::clamp(M.OperationSpeed->EVT->GetIntegerValue(), 0, 1000);
    r.timeOut = uint32_t(std::max(M.ResponseTimeOut, 10));
    r.highFirst = M.WordOrder == 1;
    for (int32_t i = 0; i < M.nbRegisters; ++i) {
        // The wire address is the register number as given (base 0).
        r.regs.push_back(std::clamp(M.Registers[size_t(i)]->EVT->GetIntegerValue(), 0, 65535));
        r.types.push_back(M.Types[size_t(i)]->getItemIndex());
        r.formats.push_back(M.Formats[size_t(i)]->getItemIndex());
        r.values.push_back(ModbusRegisterOf(M.Values[size_t(i)]->EVT->GetValue()));
    }
    return r;
}

} // namespace

void TpgNetwork_Modbus_Client_Read::CreateControls() {
    CreateClientControls(true);
}

// Three stages keep the locks apart: copy under the edit guard, talk under ProcessLock, write the
// outlets under the edit guard again. Holding the edit guard during the reads would block its
// other users for as long as a device stays silent.
void TpgNetwork_Modbus_Client_Read::Step() {
    const TRequest r = Snapshot(*this);
    std::vector<float> got(size_t(nbRegisters), 0.0f);
    std::vector<bool> ok(size_t(nbRegisters), false);
    std::string error;
    bool failed = false;
    {
        // The client is declared after the lock and so destroyed before the lock is released; the
        // next request starts only when this one has let go of its connection.
        std::lock_guard g(TModbusClient::ProcessLock());
        TModbusClient c;
        if (!c.Connect(r.host, r.port, r.unit, r.timeOut, error)) {
            TraceErrorModule("Modbus Client Read operation failed", error);
            return;
        }
        for (int32_t i = 0; i < nbRegisters; ++i) {
            // A negative index means no item is selected; it counts as float32, so two registers
            // are read.
            const int32_t f = r.formats[size_t(i)] < 0 ? mfFloat32 : r.formats[size_t(i)];
            const int32_t n = f == mfUInt16 || f == mfInt16 ? 1 : 2;
            uint16_t w[2] = {0, 0};
            if (c.ReadRegisters(r.regs[size_t(i)], n, r.types[size_t(i)] == 1, w, error)) {
                got[size_t(i)] = ModbusDecode(f, w[0], w[1], r.highFirst);
                ok[size_t(i)] = true;
            } else {
                // A failed register does not stop the others; its ok flag stays false and its
                // outlet keeps the earlier value.
                failed = true;
            }
        }
    }
    {
        TModuleEditGuard g(this);
        for (int32_t i = 0; i < nbRegisters; ++i)
            if (ok[size_t(i)]) SetCell(Values[size_t(i)], got[size_t(i)]);
    }
    if (failed) TraceErrorModule("Modbus Client Read operation failed", error);
}

void TpgNetwork_Modbus_Client_Write::CreateControls() {
    CreateClientControls(false);
}

// Each value goes out as one 16-bit register; the snapshot's types and formats play no part.
// ProcessLock is held to the end, pauses included, so five registers at the default delay of 20 ms
// keep other requests waiting for at least 100 ms.
void TpgNetwork_Modbus_Client_Write::Step() {
    const TRequest r = Snapshot(*this);
    std::string error;
    bool failed = false;
    std::lock_guard g(TModbusClient::ProcessLock());
    TModbusClient c;
    if (!c.Connect(r.host, r.port, r.unit, r.timeOut, error)) {
        TraceErrorModule("Modbus Client Write operation failed", error);
        return;
    }
    for (int32_t i = 0; i < nbRegisters; ++i) {
        if (!c.WriteRegister(r.regs[size_t(i)], r.values[size_t(i)], error)) failed = true;
        if (r.delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.delay));
    }
    if (failed) TraceErrorModule("Modbus Client Write operation failed", error);
}

// ---- server ----

TpgNetwork_Modbus_Server::~TpgNetwork_Modbus_Server() {
    ModBusServer.reset();
}

void TpgNetwork_Modbus_Server::CreateControls() {
    BeginModbus();
    Port = IntTerm(*this, "port", 1, 65535, ModbusServerDefaultPort, true, false, false);
    Port->CallBackID = idModbusPort;
    ModbusID = IntTerm(*this, "unit ID", 0, 255, 1, true, false, true);
    SetSeparator(ModbusID, true, "");
    ModbusID->CallBackID = idModbusUnit;
    for (int32_t i = 1; i <= nbRegisters; ++i) {
        const std::string n = "holding reg " + std::to_string(i);
        NameTerm(i, n);
        Values.push_back(IntTerm(*this, n, 0, 65535, 0, true, true, true));
        Values.back()->CallBackID = -1;
    }
    // Must come last, because it reads the port and unit controls made above.
    CreateServer();
}

// Runs after each build and again when the port changes. The server object and its handlers are
// made once and kept, while the bind address, port and unit are applied at every call through
// Open.
void TpgNetwork_Modbus_Server::CreateServer() {
    if (!ModBusServer) {
        ModBusServer = std::make_unique<TModbusServer>();
        // The function is looked up at each call, so a replaced NetworkModulePeerAllowed takes
        // effect without a new server.
        ModBusServer->AllowPeer = [](uint32_t a) { return NetworkModulePeerAllowed()(a); };
        ModBusServer->ReadHolding = [this](int32_t AAt, int32_t ACount, uint16_t* AOut) {
            TModuleEditGuard g(this);
            for (int32_t k = 0; k < ACount; ++k)
                AOut[k] = GetRegisterValue(AAt + k);
        };
        ModBusServer->WriteHolding = [this](int32_t AAt, int32_t ACount, const uint16_t* AIn) {
            TModuleEditGuard g(this);
            for (int32_t k = 0; k < ACount; ++k)
                SetRegisterValue(AAt + k, AIn[k]);
        };
    }
    const int32_t port = std::clamp(Port->EVT->GetIntegerValue(), 0, 65535); // 0: a free port
    std::string error;
    ModBusServer->BindAddress = ListenerBindAddress();
    if (ModBusServer->Open(uint16_t(port), ModbusID->EVT->GetIntegerValue(), error))
        ListenerOpened("Modbus Server", ModBusServer->BindAddress, ModBusServer->LocalPort());
    else
        TraceErrorModule("Modbus Server, port " + std::to_string(port), error);
}

uint16_t TpgNetwork_Modbus_Server::ListeningPort() const {
    return ModBusServer && ModBusServer->Active() ? ModBusServer->LocalPort() : 0;
}

void TpgNetwork_Modbus_Server::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && WParam == idModbusPort)
        CreateServer();
    else if (LParam == 0 && WParam == idModbusUnit)
        ModBusServer->SetUnit(std::clamp(ModbusID->EVT->GetIntegerValue(), 0, 255));
    else
        TpgNetwork_Modbus_Base::CallBack(Sender, Msg, WParam, LParam);
}

// Registers count from 1, so RegNo - 1 is the index. With three registers, a read of 3 starting at
// 2 gives registers 2 and 3, then 0.
uint16_t TpgNetwork_Modbus_Server::GetRegisterValue(int32_t RegNo) const {
    if (RegNo < 1 || RegNo > nbRegisters) return 0;
    return ModbusRegisterOf(Values[size_t(RegNo - 1)]->EVT->GetValue());
}

void TpgNetwork_Modbus_Server::SetRegisterValue(int32_t RegNo, uint16_t Value) {
    if (RegNo < 1 || RegNo > nbRegisters) return;
    Values[size_t(RegNo - 1)]->SetValueNoCallBack(Value);
}

void ModbusKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgNetwork_Modbus_Client_Read>(Out, {710, "TpgNetwork_Modbus_Client_Read", "Modbus Client Read", "Network"});
    AddKind<TpgNetwork_Modbus_Client_Write>(Out, {711, "TpgNetwork_Modbus_Client_Write", "Modbus Client Write", "Network"});
    AddKind<TpgNetwork_Modbus_Server>(Out, {712, "TpgNetwork_Modbus_Server", "Modbus Server", "Network"});
}

} // namespace tarvo
