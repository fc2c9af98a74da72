#pragma once
// The remote line: how a control is driven from outside (MIDI, SysEx, keys,
// OSC, timecode, a bus, another control, a VCA, DMX, a cluster) and how
// incoming values are mapped onto it. The remote panel keeps the list of
// assigned controls and dispatches incoming messages; the control keeps the
// record, exposes it in its "tab_remote" settings and saves it with them.
//
// Threads: written on the main thread (settings, learning, loading); the
// remote panel reads it in the engine block as plain values.
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "core/base/uShared.h"
#include "core/model/uColors.h"

namespace tarvo {

class TuControlBase;

// Assignment kinds of the remote panel.
enum TRemoteTypes : int32_t {
    trtMidi = 0,
    trtKey = 1,
    trtOsc = 2,
    trtRecord = 3,
    trtBindBus = 4,
    trtBindCtrl = 5,
    trtTimecode = 6,
    trtIdent = 7,
    trtVCA = 8,
    trtDMX = 9,
    trtnone = 10
};

enum TVCAType : int32_t { tvcatDecibel = 0, tvcatLinear = 1 };

inline constexpr float BindCtrlNoValue = std::numeric_limits<float>::max();
inline constexpr int32_t OSCFeedbackDefaultPort = 2002;

struct TRemoteLine {
    int32_t remoteOn = -1; // 32-bit booleans: 0 or -1
    std::string keyString;
    int32_t inverse = 0;
    int32_t Motorized = 0;
    int32_t MackieMode = 0;
    // 0 always, 1 if rack is ON, 2 if rack is selected, 3 if patch is ON,
    // 4 if patch is selected, 5 if edition enabled.
    int32_t ActiveMode = 0;
    int32_t MIDIChan = 1;
    int32_t MIDICtrl = 0; // MIDI status: 0 none, 128 .. 224
    int32_t MIDICtrlNum = 0;
    int32_t MIDILearnMode = 0; // 0 absolute, 1 relative, 2 toggle
    std::string MIDISysEx;
    std::string MIDIDeviceName;
    int32_t KeyLearnMode = 1; // 0 absolute, 1 toggle
    int32_t MouseMode = 1;    // 0 absolute, 1 toggle
    int32_t Quantize = 0;     // 0 none, 1 cycle, 2 bar, 3 beat, 4 eighth, 5 sixteenth
    std::string OSCMessage;
    int32_t OscTagOrder = 1;
    int32_t OscMode = 0; // 0 the real value, 1 a value in [0..1]
    int32_t OSCFeedback = 0;
    int32_t OSCFeedbackPort = OSCFeedbackDefaultPort;
    float TimeCodeIn = 0, TimeCodeOut = 0;
    float RangeMin = 0, RangeMax = 1;
    int32_t SoftTakeOver = 0;
    std::string BindBusString;
    TuControlBase* BindCtrl = nullptr;
    std::string BindCtrlID;
    float BindCtrlOldValue = BindCtrlNoValue;
    TAlphaColor BindCtrlOldColor = 0;
    std::string VCAString; // upper case
    // Set on the main thread, read by the blocks of the strips it scales.
    TSharedValue<float> VCACoeff = 1.0f;
    TVCAType VCAType = tvcatDecibel;
    std::function<void()> OnVCAChanged;
    std::string ClusterName;
    int32_t DMXUniverse = 0;
    int32_t DMXChannel = 0;  // 1..512; 0 none
    int32_t MapperCurve = 2; // 0 log or exp, 1 S curve, 2 linear
    float MapperCurveValue = 1;
    TuControlBase* Mapper = nullptr; // the mapping-curve panel, owned by the control
    int32_t BindBusIndex = -1;
    int32_t ShortCut = 0;
    int32_t DefaultMIDIMode = 0;
    uint32_t defaultKey = 0;
    double LastChageTime = 0;
    float OldControlValueMIDI = 0, OldControlValueOSC = 0;
    bool NeedSave = false;
};

} // namespace tarvo
