#pragma once
// The legacy grain sampler and its recorder variant: the sampler base's file
// list, selection, recording and list panel, played by two overlapping grain
// voices (the grain engine) at a speed through the file of their own,
// triggered by the play button, the synchro or looping. Positions are
// percentages of the file.
//
// Threads: as the granular player: the grain controls store their values
// and raise requests on any thread; the processing thread applies them at the
// next grain start (at the next block while idle); the window table is sized
// for the largest grain off the audio thread.
#include <array>
#include <cstdint>
#include <vector>

#include "modules/audio/pgAudioGrainSamplePlayer.h"
#include "modules/audio/pgAudioSampler.h"
#include "modules/audio/uGrainEngine.h"

namespace tarvo {

// Callback ids of the grain controls.
inline constexpr intptr_t idLegacyGrainSize = 0xA47, idLegacyGrainSpeed = 0xA48,
                          idLegacyGrainSpeedMode = 0xA49, idLegacyGrainWindow = 0xA50,
                          idLegacyGrainPitch = 0xA51;

// The "synchro" items of the legacy grain sampler.
enum TLegacyGrainSynchro : int32_t {
    lgPlayButton = 0,
    lgLoop = 1,
    lgCycle = 2,
    lgBar = 3,
    lgBeat = 4,
    lg8th = 5,
    lg16th = 6,
    lg2Bars = 7,
    lg16Bars = 14,
    lgLoopOnBar = 15,
    lgLoopOnBeat = 16
};

class TpgAudio_Sampler_Grain_Legacy : public TpgAudio_Sampler_MIDI_Legacy {
  public:
    using TpgAudio_Sampler_MIDI_Legacy::TpgAudio_Sampler_MIDI_Legacy;

    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SetBlocSize(int32_t Size) override;
    void Process() override;

    void CreateGrainControls();
    // Processing thread (or before the engine runs).
    void CalcGrainSize();
    void BuildGrainWindow(bool AForce);
    void SetSpeedFromDuration(float d);
    bool GrainTempoChanged();
    void ResetGrainVoices();

    TuFader *GrainSize = nullptr, *Speed = nullptr;
    TuListBox *SpeedMode = nullptr, *WinTyp = nullptr;

    TGrainEngine G;
    float Realposvalue = 0; // the grain position, percent
    float OldTempo = 0;
    std::array<TEVT, AudioModuleMaxChannels> TEvtTmp2;

  protected:
    void CreateLegacyGrain(bool ARecorder);
    void ApplyGrainRequests();
    TGrainControls Controls() const { return {GrainSize, Speed, SpeedMode, WinTyp}; }
    TuCurrentSample& Voice(int32_t i) { return *TabEncours[size_t(i)]; }
    void Trigger();
    void ClearOut();
    void FadeOut(bool AIn);
};

class TpgAudio_Sampler_Recorder_Grain_Legacy : public TpgAudio_Sampler_Grain_Legacy {
  public:
    using TpgAudio_Sampler_Grain_Legacy::TpgAudio_Sampler_Grain_Legacy;
    void CreateControls() override;
};

void LegacyGrainSamplerKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
