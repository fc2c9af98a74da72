#pragma once
// The surround panner ("Panner", "Panner 3D"): up to 64 audio inputs, the
// sources, spread over up to 64 outputs, the speakers. Sources are the
// objects of the XY/XYZ pad base; speakers are the extra shapes of the
// panner panel. Each source reaches each speaker with a gain from their
// distance, glided per sample when it changes.
// The meta surface ("Meta Surface", "Meta Surface 3D") is the same machine
// without audio: its product is the weight matrix on "coeffs".
//
// Gain laws: "constant energy" (the weights of a source sum to 1: the gains,
// not their squares) and "legacy area mode" (a gain falling off inside each
// speaker's radius).
//
// Threads: the controls and the panel report on the main thread (the base
// brings the source inlets there). Every change that affects the gains makes
// the main thread publish one snapshot of the sources, speakers and settings
// (a triple buffer: nothing is allocated or freed by Process); Process takes
// the newest at block start and recomputes the gains from it alone. A change
// of the speaker count holds the patch lock.
#include <array>
#include <atomic>
#include <vector>

#include "modules/widgets/papgAudioPannerPanel.h"
#include "modules/widgets/pgXYPad.h"

namespace tarvo {

class TuVuMeter;

inline constexpr int32_t PannerMaxSources = 64;
// Room of the glide table: the engine runs blocks of 8 to 512 samples.
inline constexpr int32_t MaxGlideBlock = 8192;

// What the gain computation reads, as the main thread last published it.
struct TPannerSnapshot {
    int32_t Sources = 0;  // sources the law weighs: min(objects shown, "num of inputs")
    int32_t Inputs = 0;   // the "num of inputs" value
    int32_t Speakers = 0; // speakers in use
    int32_t Curve = 0, CalcMode = 0;
    std::array<TPoint3DF, PannerMaxSources> Source{};
    std::array<TPoint3DF, PannerMaxSpeakers> Speaker{};
    std::array<float, PannerMaxSpeakers> Area{}, AreaFactor{}, GainFactor{};
    std::array<bool, PannerMaxSpeakers> Enabled{};
};

// One writer (the main thread), one reader (the processing thread).
class TPannerSnapshots {
  public:
    TPannerSnapshot& Back() { return Buf[size_t(FBack)]; }
    void Publish() { FBack = Middle.exchange(FBack | Fresh, std::memory_order_acq_rel) & 3; }
    // The newest published snapshot, when one came since the last call.
    const TPannerSnapshot* Take() {
        if (!(Middle.load(std::memory_order_acquire) & Fresh)) return nullptr;
        FFront = Middle.exchange(FFront, std::memory_order_acq_rel) & 3;
        return &Buf[size_t(FFront)];
    }

  private:
    static constexpr int32_t Fresh = 4;
    std::array<TPannerSnapshot, 3> Buf{};
    std::atomic<int32_t> Middle{1};
    int32_t FBack = 2, FFront = 0;
};

// The gains of the snapshot: Coeffs[s * 64 + k] for source s and speaker k,
// with the per-source weights in Distances and their sums in SumDist.
void CalcCoeffsConstantEnergy(const TPannerSnapshot& S, std::vector<float>& Distances,
                              std::array<float, PannerMaxSources>& SumDist, std::vector<float>& Coeffs);
void CalcCoeffsLegacyArea(const TPannerSnapshot& S, std::vector<float>& Coeffs);

class TpgAudio_Pan_Surround_Panner : public TpgXYBase {
  public:
    using TpgXYBase::TpgXYBase;
    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void UpdatePosition() override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    void Process() override;

    TuAudioPannerPanel* PannerPanel() const { return dynamic_cast<TuAudioPannerPanel*>(panCtrl); }
    // Main thread: publishes what the gains depend on; the next block recomputes them.
    void NeedCalcCoeffs();
    void SendSourceArrays();
    void SendSpeakerArrays();
    void ApplySourceArrays();
    void ApplySpeakerArrays();
    // The gain of source s on speaker k as the last computation left it.
    float Coeff(int32_t s, int32_t k) const { return Coeffs[size_t(s * PannerMaxSpeakers + k)]; }

    bool isMetaSurface = false;
    int32_t nbSpeakers = 4, nbSpeakersMax = 4;
    std::atomic<float> smoothSpeed{0.999f};
    std::vector<TuVuMeter*> inPut, outPut;
    std::array<TuFader*, PannerMaxSpeakers> HPXpos{}, HPYpos{}, HPZpos{};
    TuFader *SpeakersGainFactor = nullptr, *ArrayCoeffs = nullptr, *ArrayXPos = nullptr, *ArrayYpos = nullptr,
            *ArrayZpos = nullptr, *ArrayHPXPos = nullptr, *ArrayHPYpos = nullptr, *ArrayHPZpos = nullptr,
            *Area = nullptr, *nbOutputs = nullptr;
    TuButton *RandomizeSpeakersPos = nullptr, *ResetSpeakersPos = nullptr;
    TuSwitch* SpeakersLocked = nullptr;
    TuListBox *smoothMode = nullptr, *VolumeCurve = nullptr, *CalcMode = nullptr;

  protected:
    void Configure(int32_t) override {}
    TuDrawXYZPanel* CreateXYPanel(float x, float y) override;
    void CreateLeadingControls() override;
    void CreateTrailingControls() override;
    void ForgetControl(const TuFader* AControl) override;

  private:
    void CalcCoeffs(const TPannerSnapshot& S);
    void ApplySpeakerGains();
    void SpeakerInletChanged(int32_t j);

    // Written by Process only (and by CreateControls before processing starts).
    std::vector<float> Distances, Coeffs, OldCoeffs;
    std::array<float, PannerMaxSources> sumDist{};
    // f^i for i up to the block size, for the glide factor f they were made for.
    std::vector<float> GlidePowers;
    float GlideFactor = -1;
    TPannerSnapshot Current; // the snapshot the gains were last computed from
    TPannerSnapshots Snapshots;
};

class TpgAudio_Pan_Surround_Panner_3D : public TpgAudio_Pan_Surround_Panner {
  public:
    using TpgAudio_Pan_Surround_Panner::TpgAudio_Pan_Surround_Panner;
    void CreateControls() override;
};

class TpgPanel_Meta_Surface : public TpgAudio_Pan_Surround_Panner {
  public:
    using TpgAudio_Pan_Surround_Panner::TpgAudio_Pan_Surround_Panner;
    void onQuery() override;
    void CreateControls() override;
};

class TpgPanel_Meta_Surface_3D : public TpgPanel_Meta_Surface {
  public:
    using TpgPanel_Meta_Surface::TpgPanel_Meta_Surface;
    void CreateControls() override;
};

} // namespace tarvo
