#pragma once
// Audio device modules: patches reach the audio device's channels directly,
// without a rack strip. "Device In Audio" (330) and "Device Out Audio" (331)
// expose all 256 channels: their terminals are the channel meters themselves
// (uAudioDeviceChannels.h), so a wire reads the device input of the block or
// adds into the device output. The selection modules read or write chosen
// channels with a gain and a phase inversion each: "Device In Audio Select"
// (715), "Device Out Audio Select" (757) and "Device Out Audio Select Multi"
// (813).
//
// Threads: Process runs on the thread that processes the patch; output meters
// sum under their own lock, so modules of several racks may write one channel
// in the same block. The coefficients change on the main thread (gain and
// phase callbacks) under the patch lock, which the patch's block holds, so a
// block never reads them half-written.
#include <array>
#include <cstdint>

#include "core/model/uEVT.h"
#include "engine/modules/uModule.h"

namespace tarvo {

class TuVuMeter;
class TuSwitch;
class TuListBox;
class TModuleTypeTable;

inline constexpr intptr_t idDeviceGainPhase = 0xFB01;
inline constexpr intptr_t idDeviceOutputNumbers = 0xFB03;
inline constexpr int32_t DeviceSelectMultiMax = 144;

class TpgDevice_Input_Audio : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    // (Re)builds the terminals from the channel meters.
    void registerTrackCtrl();
};

class TpgDevice_Output_Audio : public TpgDevice_Input_Audio {
  public:
    using TpgDevice_Input_Audio::TpgDevice_Input_Audio;
    void CreateControls() override;
};

class TpgDevice_Audio_Selection_Base : public TuModule {
  public:
    using TuModule::TuModule;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateGainAndPhase();
    // Recomputes coeff from "gain" and "invert phase".
    void UpdateCoeffs();
    TuFader* gain = nullptr;
    TuSwitch* invertPhase = nullptr;
    TEVT EVTTmp;
    TEVT coeff;

  protected:
    // The root patch stops (fade out) or the patch was just activated (fade in).
    void FadeForPatchState(TEVT& AEvt, bool ARootStop);
};

class TpgDevice_Input_Audio_Selection : public TpgDevice_Audio_Selection_Base {
  public:
    using TpgDevice_Audio_Selection_Base::TpgDevice_Audio_Selection_Base;
    void CreateControls() override;
    void Process() override;
    TuFader* inputNumber = nullptr;
    TuVuMeter* AudioOut = nullptr;
};

class TpgDevice_Output_Audio_Selection : public TpgDevice_Audio_Selection_Base {
  public:
    using TpgDevice_Audio_Selection_Base::TpgDevice_Audio_Selection_Base;
    void CreateControls() override;
    void Process() override;
    TuFader* outputNumber = nullptr;
    TuVuMeter* AudioIn = nullptr;
};

class TpgDevice_Output_Audio_Selection_Multi : public TpgDevice_Audio_Selection_Base {
  public:
    using TpgDevice_Audio_Selection_Base::TpgDevice_Audio_Selection_Base;
    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void UpdateOutputNumbers();
    int32_t nbOut = 0;
    std::array<TuVuMeter*, DeviceSelectMultiMax> AudioIn{};
    TuFader* outputNumber = nullptr;
    std::array<int32_t, DeviceSelectMultiMax> outputNumberInteger{};
    TuSwitch* calcVumeter = nullptr;
    TuFader* vuMeterOutput = nullptr;
    TuListBox* scaleLB = nullptr;
};

// Registers the audio device modules with the module factory.
void RegisterAudioDeviceModules(TModuleTypeTable& T);

} // namespace tarvo
