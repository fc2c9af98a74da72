#pragma once
// TpgFilterBase: the audio filters that run one recursive kernel
// (audio/dsp/uDspIIRFilter.h) per channel and show their magnitude response on
// a TuFilterPanel: an output gain in dB applied inside the kernel loop, the
// design deferred to the start of the next block, the response curve on the
// panel and on the "plot bins" outlet, and a guard that silences a channel
// whose kernel blew up.
//
// Threads:
//   - the parameter controls call CallBack at once on the thread that
//     changed them; it copies their values into the module's atomics
//     (PublishParams) and raises CoeffChanged;
//   - Process runs on the patch's thread: when CoeffChanged is up, it
//     designs every channel's kernel from the published values, moves the
//     selectors, publishes the first kernel's coefficients (a snapshot) and
//     posts the curve to the main thread;
//   - TraceFunction runs on the main thread from that snapshot, never from
//     a kernel the processing thread may be designing.
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/dsp/uDspIIRFilter.h"
#include "modules/audio/papgDrawAudioFilter.h"
#include "modules/operators/pgAudioModule.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

class TuListBox;

// Whether a response curve is worth computing: always with
// CalcIfInvisible, else only while the panel and its parents show and it is
// not parked among the invisible modules' panels. Main thread.
bool FilterCurveWanted(const TuFilterPanel* P, TLongBool CalcIfInvisible);

// The callback ids of the filter controls.
inline constexpr intptr_t idFilterGain = 2723, idFilterCoeffs = 2724, idFilterBinsSize = 3844;
// The blow-up guard: a channel with any output sample above this in
// magnitude, or not finite, is silenced for the block and reset.
inline constexpr float FilterBlowUpLimit = 50;
// Whether every sample of a filtered block passes the guard. Every sample
// counts: a runaway that rings round zero can sit anywhere in the block.
// The magnitudes are read as their bits, where a NaN's and an infinity's lie
// above every finite number's: a magnitude above the limit turns the top bit
// of the limit minus it on, and those differences are or-ed together eight
// lanes at a time, without a branch and with the baseline processor's
// instructions. Real-time safe.
inline bool FilterBlockSound(const float* P, int32_t N) {
    constexpr uint32_t Magnitude = 0x7fffffffu, Above = 0x80000000u;
    constexpr uint32_t Limit = std::bit_cast<uint32_t>(FilterBlowUpLimit);
    const auto over = [P](int32_t i) {
        uint32_t u;
        std::memcpy(&u, P + i, sizeof u);
        return Limit - (u & Magnitude);
    };
    uint32_t lanes[8] = {};
    int32_t i = 0;
    for (; i + 8 <= N; i += 8)
        for (int32_t k = 0; k < 8; ++k)
            lanes[k] |= over(i + k);
    uint32_t any = 0;
    for (; i < N; ++i)
        any |= over(i);
    for (uint32_t l : lanes)
        any |= l;
    return (any & Above) == 0;
}

// A channel's kernel in its module's DSP slot.
class TFilterChannel : public TAudioChannelDSP {
  public:
    explicit TFilterChannel(std::unique_ptr<dsp::TdspIIRFilter> AK) : K(std::move(AK)) {}
    std::unique_ptr<dsp::TdspIIRFilter> K;
};

class TpgFilterBase : public TpgAudioModuleWithCtrl, public TFilterPanelOwner {
  public:
    using TpgAudioModuleWithCtrl::TpgAudioModuleWithCtrl;

    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetSamplerate(double samplerate) override;
    void nbChannelsChanged() override;
    // Real-time safe.
    void Process() override;

    // "gain": -80 .. 12 dB, an inlet, id 2723, after the separator "main settings".
    void CreateGainFader();
    // "plot bins" (a hidden array outlet, not saved) and "bins size" (32 ..
    // 2048, 256), after the separator "plot".
    void CreatePlotbinFaders();
    // The flags of a module whose panel moves its parameters (randomize,
    // reset, preset fades), "gain", then "freq" (20 .. 22 500 Hz, 200) returned.
    TuFader* CreatePanelFilterStart();
    // "range freq min" and "range freq max" (hidden inlets) after the separator
    // "selector ranges", calling CallBack at once when Direct.
    void CreateFreqRange(bool Direct);
    // The response panel of ANbSelectors selectors at the patch's best free
    // place, made the module's panel; then the first curve.
    void CreateFilterPanel(int32_t ANbSelectors);

    // Processing thread (or the main thread while no block runs): designs
    // every kernel from the published values, moves the selectors, publishes
    // the snapshot, schedules the curve and lowers CoeffChanged.
    void doCoeffChanged();
    // Main thread: the curve from the published snapshot into the panel and "plot bins".
    void TraceFunction();
    // The posted entry of TraceFunction (skipped while the panel is not
    // shown, unless "calc plot bins if invisible").
    void CallBackTraceFunction(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam);
    // The values loaded design at once and the curve follows.
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    // Band is ignored by the one-band filters.
    void SetRecordedPoint(float X, float Y, int32_t Band) override;
    // The parameters the panel moves: randomized, reset (while the panel
    // shows) and kept in presets under their keys ("F", "Q"), gliding on a
    // preset change when the module's fade option is on.
    void Randomize() override;
    void doReset() override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    // Moves the parameters to a panel point (fractions, Y from the bottom).
    virtual void SetCoeffs(float X, float Y) { (void)X, (void)Y; }
    // The panel's horizontal scale and its inverse.
    static float LogScaleH(float x);
    static float InvLogScaleH(float y);

    // The panel (nullptr once its owner freed it).
    TuFilterPanel* Panel() const;
    // The coefficients the curve is computed from.
    dsp::TFilterCoeffs CurveCoeffs() const { return FSnapshot.Read(); }
    float GetCoeffAmplitude() const { return CoeffAmplitude.load(std::memory_order_relaxed); }
    bool GetCoeffChanged() const { return CoeffChanged.load(std::memory_order_acquire); }

    TuFader *PlotBinsSize = nullptr, *Gain = nullptr, *PlotBins = nullptr;
    int32_t FilterMaxPlotBins = 0;
    TLongBool CalcPlotBinsIfInvisible = 0;
    TuListBox* Typ = nullptr;
    TuFader *RangeFreqMin = nullptr, *RangeFreqMax = nullptr;

  protected:
    struct TPanelParam {
        const char* Key;
        TuFader* Fader;
    };
    virtual std::vector<TPanelParam> PanelParams() const { return {}; }
    // A new kernel for a channel (designed as the subclass starts it).
    virtual std::unique_ptr<dsp::TdspIIRFilter> MakeKernel() const = 0;
    // The thread that changed a parameter: the controls' values into the atomics.
    virtual void PublishParams() {}
    // From the atomics: one kernel's design, and the selectors.
    virtual void DesignKernel(dsp::TdspIIRFilter& K) = 0;
    virtual void MoveSelectors(TuFilterPanel& P) { (void)P; }
    // A slider with its range, value, default, jacks and id, calling
    // CallBack at once on the changing thread (Direct) or through the main queue.
    TuFader* FilterParam(TuFader* F, float Lo, float Hi, float V, bool In, bool Out, bool Visible,
                         bool Direct, bool Log);
    // The type list: an inlet with a direct callback, id 2724, on item 0.
    TuListBox* CreateTypeList(const std::string& Items);
    // The published type index.
    int32_t TypeIndex() const { return FType.load(std::memory_order_relaxed); }
    // Designs a scratch kernel on the calling thread for the curve and the
    // selectors, and leaves the channel kernels to the next block.
    void DesignForDisplay();

    std::atomic<int32_t> FType{0};

  private:
    void PublishSnapshot(const dsp::TdspIIRFilter& K);

    std::atomic<float> CoeffAmplitude{1};
    std::atomic<bool> CoeffChanged{true};
    dsp::TFilterCoeffSnapshot FSnapshot;
};

} // namespace tarvo
