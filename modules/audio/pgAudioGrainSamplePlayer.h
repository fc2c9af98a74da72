#pragma once
// The granular sample player and its recorder variant: a sample player whose
// read head is two overlapping grain voices, so that the speed at which it
// moves through the file ("speed", percent) is independent of the pitch of
// each grain. A new grain starts every half grain, windowed by a table of
// the grain's length.
//
// Threads: the grain controls may change on any thread; they only store
// their values and raise requests. The processing thread applies them at
// the next grain start (at the next block while stopped), into a window table
// that holds the largest grain (2000 ms) and is re-sized only off the audio
// thread (creation, load, a new engine format).
#include <array>
#include <cstdint>
#include <vector>

#include "modules/audio/pgAudioSamplePlayer.h"
#include "modules/audio/uGrainEngine.h"

namespace tarvo {

// Callback ids of the grain controls.
inline constexpr intptr_t idGrainSize = 2631, idGrainSpeed = 2632, idGrainSpeedMode = 2633,
                          idGrainWindow = 2640, idGrainPitch = 2641;

// The grain controls of a granular player on M, each calling M's CallBack
// directly with its id: "grain size", "speed" (also an outlet with
// ASpeedOutlet), "speed mode" and "window" (an inlet with AWindowInlet).
struct TGrainControls {
    TuFader *GrainSize = nullptr, *Speed = nullptr;
    TuListBox *SpeedMode = nullptr, *WinTyp = nullptr;
};
TGrainControls CreateGrainControlSet(TuModule& M, intptr_t ASizeId, intptr_t ASpeedId, intptr_t AModeId,
                                     intptr_t AWindowId, bool ASpeedOutlet, bool AWindowInlet);

// A control change on any thread: the grain controls' values kept for the
// processing thread; "window" raises the window request, the other grain
// controls (and AGrainInput: pitch, selection, file) the grain request.
void NoteGrainControl(TGrainEngine& G, const TGrainControls& C, intptr_t WParam, bool AGrainInput);
// Off the audio thread (creation, load, a new format): the controls' values
// and a table for this format.
void TakeGrainControls(TGrainEngine& G, const TGrainControls& C);
// The duration (ms) of M's synchro that speed mode AMode stretches the
// selection to; 0 for "speed fader" or without a synchro.
float GrainModeMs(const TuModule& M, int32_t AMode);
// True when M's synchro tempo moved since AOldTempo (then updated) in a
// synchro speed mode.
bool GrainTempoMoved(const TuModule& M, int32_t AMode, float& AOldTempo);

class TpgAudio_Sampler_Grain : public TpgAudio_Sampler {
  public:
    using TpgAudio_Sampler::TpgAudio_Sampler;

    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SetBlocSize(int32_t Size) override;
    void Process() override;
    bool ProcessPosChangesPart1() override;
    void UpdateLength() override;
    void ProcessPitchCurve() override;
    void ProcessBlocs(int64_t& PosEchDepart, double& PosEchDepartFloat) override;
    void ReinitStartPos() override;

    void CreateGrainControls();
    // Processing thread (or before the engine runs).
    void CalcGrainSize();
    void BuildGrainWindow(bool AForce);
    void SetSpeedFromDuration(float ms);
    bool GrainTempoChanged();
    void ResetGrainVoices();

    // ---- controls ----
    TuFader *GrainSize = nullptr, *Speed = nullptr;
    TuListBox *SpeedMode = nullptr, *WinTyp = nullptr;

    // ---- grain state ----
    TGrainEngine G;
    float Realposvalue = 0; // the grain position, 0..1
    float OldTempo = 0;
    float OldPitchCurveValue = 0;
    std::array<TEVT, AudioModuleMaxChannels> TEvtTmp2;

  protected:
    void CreateGrainPlayer(bool ARecorder);
    TGrainControls Controls() const { return {GrainSize, Speed, SpeedMode, WinTyp}; }
    void ApplyGrainRequests();
    TuCurrentSample& Voice(int32_t i);
};

class TpgAudio_Sampler_Recorder_Grain : public TpgAudio_Sampler_Grain {
  public:
    using TpgAudio_Sampler_Grain::TpgAudio_Sampler_Grain;
    void CreateControls() override;
};

void GrainSamplePlayerKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
