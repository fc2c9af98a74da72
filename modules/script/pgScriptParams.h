#pragma once
// The parameters of a script module: the control each parameter type makes,
// and the checked handle through which a script's pointer reaches a
// parameter's values.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/script/uScriptValue.h"

namespace tarvo {

class TuComponent;
class TuFader;

// A script's pointer to a parameter's values. Cleared with the parameter: the
// pointer then reaches nothing (length 0). Writing through it first takes the
// values back from a wire that lent them.
struct TScriptParamHandle : TScriptHostArray {
    explicit TScriptParamHandle(TuFader* C) : Ctrl(C) {}
    std::atomic<TuFader*> Ctrl;
    float* HostData() override;
    int32_t HostLength() override;
};
void ScriptParamHandleClear(TScriptParamHandle& H);

// The parameter types (TParamType) and terminal kinds (TParamIOType) of scripts.
namespace sp {
enum TScriptParamType : int32_t {
    ptTextField = 0,
    ptColor,
    ptMIDI,
    ptGainFader,
    ptAudio,
    ptDataField,
    ptDataFader,
    ptButton,
    ptListBox,
    ptSwitch,
    ptArray,
    ptIpAddress,
    ptTimecode,
    ptMIDINoteFader,
    ptPointerBitMap,
    ptPointer,
    ptLed,
    ptChooseFolder,
    ptRightLed,
    ptTriggerLed,
    ptFileName,
    ptBitwise
};
enum TScriptParamIO : int32_t { pioInput = 0, pioOutput = 1, pioBoth = 2, pioNone = 3 };
} // namespace sp

// The control of a parameter of type ATyp (an unknown type makes a gain fader).
TuFader* MakeScriptParamControl(TuComponent* AOwner, const std::string& ACaption, int32_t ATyp);

// Elements a parameter may hold at most (the script's memory quota in floats).
inline constexpr int32_t MaxScriptParamElements = (64 << 20) / 4;

} // namespace tarvo
