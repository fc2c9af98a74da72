#pragma once
// The host interface every script sees: its types, constants, variables and
// routines, declared in a fixed order before the user's script. Routines
// bound to the host reach the runner's host context (the script module) as a
// TScriptHost and name themselves by TScriptHostRoutine; where several
// headers share one routine they share one name.
//
// The declarations do not depend on the module: they are compiled once per
// process (ScriptHostPrelude) and shared read-only by every compilation,
// which only gives the copied host values their first values.
#include "platform/script/uScriptCompiler.h"
#include "platform/script/uScriptRunner.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

#define TARVO_SCRIPT_HOST_ROUTINES(X)                                                                          \
    X(TimeMS) X(GetTimecodePos) X(SetTimecodePos) X(Log) X(Writeln) X(ExtractFileName) X(ExtractFileDir)        \
    X(ExtractFileExt) X(SubFileExt) X(CreateDir) X(PathDelim) X(GetApplicationPath) X(SetModuleColor)           \
    X(CreateParam) X(SetIsInput) X(SetIsOutput) X(SetMin) X(SetMax) X(SetMinMaxNoLimit) X(SetScale) X(SetColor) \
    X(SetOffColor) X(SetSymbol) X(SetFormat) X(SetDefaultValue) X(SetValue) X(SetSavedName) X(SetCaption)       \
    X(SetVisible) X(SetReadOnly) X(SetFastCallBack) X(SetDontSave) X(SetIsSeparator) X(SetListBoxString)        \
    X(SetStringValue) X(GetdataPointer) X(GetValue) X(GetStringValue) X(SetLength) X(GetLength)                 \
    X(SetDataArrayValue) X(GetDataArrayValue) X(SetMIDIArrayValue) X(GetMIDIArrayValue) X(SendTarvoMsg)         \
    X(SendInternalMsg1) X(GetVariableString) X(GetVariableInteger) X(GetVariableFloat) X(SLCreate) X(SLFree)    \
    X(SLSort) X(SLSortDesc) X(SLClear) X(SLAdd) X(SLDelete) X(SLSetCommaText) X(SLSaveToFile) X(SLAppendToFile) \
    X(SLLoadFromFile) X(SLSetStrings) X(SLGetStrings) X(SLGetCommaText) X(SLGetText) X(SLSetText) X(SLIndexOf)  \
    X(SLCount) X(FindFiles) X(FindDirectories) X(SetObject) X(SetObjectFloat) X(SetObjectInteger)              \
    X(SetObjectArray) X(SetObjectMIDI) X(SetObjectColor) X(SetObjectArrayColor) X(SetObjectTrigger)             \
    X(SetObjectString) X(GetObject) X(GetObjectFloat) X(GetObjectInteger) X(GetObjectArray) X(GetObjectMIDI)    \
    X(GetObjectColor) X(GetObjectArrayColor) X(GetObjectString) X(GetObjectLength) X(SetObjectLength)           \
    X(FindObject) X(ObjectExists) X(GetObjectsListHash) X(GetBusFloat) X(GetBusArray) X(SetBusFloat)            \
    X(SetBusArray) X(DateTimeInRange) X(WriteRegistryInteger) X(WriteRegistryString) X(ReadRegistryInteger)     \
    X(ReadRegistryString) X(AddModule) X(DelModule) X(AddConnection) X(DelConnection)                           \
    X(GetModulesUserNamesList)

enum class TScriptHostRoutine : uint16_t {
#define TARVO_SCRIPT_HOST_ENUM(n) n,
    TARVO_SCRIPT_HOST_ROUTINES(TARVO_SCRIPT_HOST_ENUM)
#undef TARVO_SCRIPT_HOST_ENUM
};

// One MIDI message as scripts hold it (four 32-bit integers).
struct TScriptMidi {
    int32_t Channel = 0, Msg = 0, Data1 = 0, Data2 = 0;
};

// The arguments and result of one call of a host routine. Parameters count
// from 0 in header order; a routine that writes no result leaves the
// script's result as it was.
class TScriptHostCall {
  public:
    TScriptHostCall(TScriptCallCtx& ACtx, TScriptSlot* AArgs, int AResultSlots, int ACount, uint32_t AFloatArgs = 0,
                    bool AFloatResult = false)
        : FCtx(ACtx), FArgs(AArgs), FFirst(AResultSlots), FCount(ACount), FFloatArgs(AFloatArgs),
          FFloatResult(AFloatResult) {}
    int Count() const { return FCount; }
    int32_t Int(int k) const { return int32_t(Arg(k).i); }
    int64_t Int64(int k) const { return Arg(k).i; }
    uint32_t UInt(int k) const { return uint32_t(Arg(k).i); }
    double Float(int k) const { return Arg(k).d; }
    bool Bool(int k) const { return Arg(k).i != 0; }
    std::string Str(int k) const { return ScriptUtf16To8(ScriptSlotText(Arg(k))); }
    const TScriptVariant* Variant(int k) const { return static_cast<const TScriptVariant*>(Arg(k).o.get()); }
    // The 32 bits of a parameter that is a Single or a 32-bit integer (the
    // routines that serve both float and colour headers store them as they are).
    uint32_t Bits32(int k) const;
    TScriptMidi Midi(int k) const;
    void SetMidi(int k, const TScriptMidi& AMidi); // a var TMIDI parameter
    // The `SL` field of a TStringList parameter (the host keeps its list object there).
    TScriptSlot& StringListHandle(int k) { return *FArgs[FFirst + k].p; }

    void ResultInt(int64_t v) { FArgs[0].i = v; }
    void ResultFloat(double v) { FArgs[0].d = v; }
    void ResultSingle(float v) { FArgs[0].d = double(v); }
    void ResultBool(bool v) { FArgs[0].i = v; }
    void ResultBits32(uint32_t ABits); // as a Single or as the integer, by the header's result type
    void ResultStr(const std::string& AText);
    void ResultMidi(const TScriptMidi& AMidi);
    void ResultPointer(std::shared_ptr<TScriptHostArray> AArray, int64_t AOffset = 0);
    void ResultVariantInt(int64_t v);
    void ResultVariantFloat(double v);
    void ResultVariantStr(const std::string& AText);

    TScriptRunner& Runner() { return *FCtx.Runner; }
    // Ends the running procedure with a catchable run-time error.
    [[noreturn]] void Fail(const std::string& AMessage) { FCtx.Fail(AMessage); }
    // The runner's memory count and quota.
    TScriptMemory* Mem() { return FCtx.Mem(); }

  private:
    const TScriptSlot& Arg(int k) const { return FArgs[FFirst + k]; }
    TScriptCallCtx& FCtx;
    TScriptSlot* FArgs;
    int FFirst, FCount;
    uint32_t FFloatArgs;
    bool FFloatResult;
};

// What the host (the script module) implements. Called on the thread that
// runs the script. Element reads and writes inside a parameter's length go
// straight to the array that ParamArray gives; reads outside give 0, writes
// outside the length and everything else reach HostRoutine.
class TScriptHost : public TScriptHostContext {
  public:
    virtual void HostRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& ACall) = 0;
};

// Host values copied into each compilation.
struct TScriptHostValues {
    int32_t BlocSize = 512;
    double RefreshSpeedMs = 40;
    double BlocDuration = 512 * 1000.0 / 44100.0;
    double SampleRate = 44100;
};

// Declares the whole interface on a compiler that has no base unit.
// Throws std::logic_error when a declaration does not compile (never for
// the texts shipped).
void DeclareHostInterface(TScriptCompiler& ACompiler, const TScriptHostValues& AValues);
// The interface compiled once for the process.
std::shared_ptr<const TScriptUnit> ScriptHostPrelude();
// A compiler over the shared interface, with the host values of now.
std::unique_ptr<TScriptCompiler> NewHostScriptCompiler(const TScriptHostValues& AValues);
// Every name the host interface and the run-time library declare (types,
// constants, variables, routines, methods), once each, in name order: the
// editor's completion list.
std::vector<std::string> ScriptHostCompletionNames();

} // namespace tarvo
