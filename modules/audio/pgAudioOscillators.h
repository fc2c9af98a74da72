#pragma once
// The oscillator modules' common frame: the "on" switch, the audio outlet
// "out", the "frequency" inlet (one value or one per sample), the amplitude
// inlets and the muted test that ends a block early. Subclasses build their
// waveform list, phase and sync controls after CreateBaseControls.
//
// Threads: Process and the direct callbacks run on the thread that runs the
// patch (callbacks from elsewhere hold the patch lock), so the generator state
// needs no lock.
#include <cstdint>
#include <vector>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "engine/modules/uModule.h"

namespace tarvo {

class TpgOscillatorBase : public TuModule {
  public:
    using TuModule::TuModule;

  protected:
    // Back colour, "on", the outlets, "frequency" (200 Hz, 0 to 20000) and
    // the amplitude inlets.
    void CreateBaseControls();
    virtual void CreateOutputs();
    virtual void CreateAmplitude();
    // True (and "out" silent) when "on" is off or the amplitude is exactly 0.
    virtual bool ProcessOnOff();
    // Multiplies "out" by the amplitude: glided from its first value with
    // "smooth amplitude" on (a jump on the first block after activation),
    // else by the inlet's block sample by sample.
    void ApplyAmplitude();
    bool PatchJustActivated() const;
    int32_t BlockSize() const;

    TuFader* Frequency = nullptr;
    TuFader* amplitude = nullptr;
    TuVuMeter* outPut = nullptr;
    TuListBox* OscillatorType = nullptr;
    TuSwitch* SmoothAmplitude = nullptr;
    float OldCoeffAmp = 0;
    TEVT CurrCoeffAmp;
    TuFader* phase = nullptr;
    TuButton* InitPhase = nullptr;
    // Set before CreateBaseControls: these inlets call CallBack directly.
    bool DirectFrequency = false, DirectAmplitude = false;
};

// The wavetable oscillator (431), listed by OscillatorKinds.
struct TModuleKind;
void WavetableOscillatorKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
