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
#include <atomic>
#include <cstdint>
#include <vector>

#include "modules/audio/pgAudioSamplePlayer.h"

namespace tarvo {

// Callback ids of the grain controls.
inline constexpr intptr_t idGrainSize = 2631, idGrainSpeed = 2632, idGrainSpeedMode = 2633,
                          idGrainWindow = 2640, idGrainPitch = 2641;

// The grain windows ("window").
enum TGrainWindow : int32_t {
    gwHann = 0,
    gwGaussian = 1,
    gwBartlett = 2,
    gwBlackmanHarris = 3,
    gwNuttall = 4
};

// The largest grain, ms.
inline constexpr float MaxGrainMs = 2000;

// Blocks of a grain of AMs at ARate with blocks of ABlock: at least 2, even.
int32_t GrainBlocks(float AMs, double ARate, int32_t ABlock);
// The first N values of AOut (which holds at least N) become window AType.
void FillGrainWindow(int32_t AType, int32_t N, float* AOut);

class TpgAudio_Sampler_Grain : public TpgAudio_Sampler {
  public:
    using TpgAudio_Sampler::TpgAudio_Sampler;
    std::string ClassName() const override { return "TpgAudio_Sampler_Grain"; }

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

    // ---- grain state (processing thread) ----
    int32_t CptBloc = 0;
    int32_t NbBlocsGrain = 2, NbBlocsGrainDiv2 = 1;
    float Realposvalue = 0;
    int32_t overlap = 0;
    int32_t GrainWidth = 0, GrainWidthDiv2 = 0;
    int32_t CurrentStream = 0;
    int32_t GaussPos = 0;
    float OldTempo = 0;
    float OldPitchCurveValue = 0;
    int32_t WindowType = gwHann; // the window in TabWindow
    int32_t WindowWidth = -1;    // and the grain it was built for
    std::array<TEVT, AudioModuleMaxChannels> TEvtTmp2;
    std::vector<float> TabWindow; // sized for the largest grain
    // Raised by the controls on any thread.
    std::atomic<bool> ChangeGrainSizeRequest{false}, ChangeWindowRequest{false};
    // What the controls last said, for the processing thread.
    std::atomic<float> FGrainMs{50}, FSpeed{100};
    std::atomic<int32_t> FWindow{gwHann}, FSpeedMode{0};

  protected:
    void CreateGrainPlayer(bool ARecorder);
    void SizeWindowTable();
    void ApplyGrainRequests();
    TuCurrentSample& Voice(int32_t i);
};

class TpgAudio_Sampler_Recorder_Grain : public TpgAudio_Sampler_Grain {
  public:
    using TpgAudio_Sampler_Grain::TpgAudio_Sampler_Grain;
    std::string ClassName() const override { return "TpgAudio_Sampler_Recorder_Grain"; }
    void CreateControls() override;
};

void GrainSamplePlayerKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
