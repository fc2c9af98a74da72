#pragma once
// TpgAudio_Filter_Parametric_EQ: a chain of up to 33 cookbook bands per
// channel, all channels alike: band 0 a low cut (high pass), band 1 a high
// shelf, bands 2 .. N+1 peaking bands, N from the creation query (1 .. 31).
// Its response panel shows the summed curve with one selector per band;
// dragging a selector moves its band, a double click switches it, the wheel
// changes the Q of the band pressed last. Small N shows each band's
// controls, N >= 7 four array controls instead. An equaliser created with 8
// or more channels spreads the channels over worker threads (at most "max
// number of sub threads") and waits for them at the end of the block.
//
// Threads:
//   - the band controls report through the main queue: CallBack, the
//     designs, the curve and the selectors run on the main thread; a design
//     writes one pending coefficient set per band and raises a generation;
//   - Process (the patch's thread) copies the pending sets into every
//     channel's kernels at the block start, before any worker wakes, so no
//     kernel is rewritten while it filters;
//   - each worker filters its own channels (PoolIndex, PoolIndex + stride
//     ...) of the block whose generation it is handed; the last one to end
//     signals the block's end. A block that waited 500 ms in vain is traced
//     and the next block first waits for the late workers;
//   - a change of "max number of sub threads" is noticed by Process, which
//     asks the main thread to make the workers again under the patch lock;
//     until then the workers there are share the channels among them.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/dsp/uDspIIRFilter.h"
#include "core/model/uEVT.h"
#include "core/services/uRealTimeThread.h"
#include "modules/audio/papgDrawAudioFilter.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

class TuSwitch;

inline constexpr int32_t EQMaxBands = 33;

// A channel's kernels, one per band.
class TEQChannel : public TAudioChannelDSP {
  public:
    std::array<dsp::TdspCookFilter, EQMaxBands> Filters;
};

class TpgAudio_Filter_Parametric_EQ : public TpgAudioModuleWithCtrl, public TFilterPanelOwner {
  public:
    using TpgAudioModuleWithCtrl::TpgAudioModuleWithCtrl;
    ~TpgAudio_Filter_Parametric_EQ() override;

    static constexpr intptr_t idBand = 3841, idBinsSize = 3844, idMaxQ = 3845, idArrays = 0xFF01;
    static constexpr uint32_t WorkerTimeOutMs = 500;

    void onQuery() override;
    void CreateControls() override;
    void CreateSettings() override;
    void nbChannelsChanged() override;
    // The designs read the engine rate: every band is designed again.
    void SetSamplerate(double samplerate) override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void doReset() override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    // Real-time safe (it waits for its workers, at most 500 ms a wait).
    void Process() override;

    // Main thread: band eq's gain from Y (from the bottom) and, unless
    // LockFreq, its frequency from X, both fractions of the panel.
    void SetCoeffs(int32_t eq, float X, float Y, bool LockFreq);
    // A recorded drag plays back on the band it was recorded on.
    void SetRecordedPoint(float X, float Y, int32_t Band) override;
    // Main thread: the summed curve into the panel and "plot bins".
    void CallBackTraceFunction(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam);

    TuFilterPanel* Panel() const;
    int32_t WorkerCount() const { return int32_t(FWorkers.size()); }
    // Tests: called by a worker before each channel it filters.
    std::function<void(int32_t PoolIndex, int32_t Channel)> OnWorkerChannel;

    bool isThreaded = false;
    int32_t nbPeakingEQ = 1;
    TuFader *FreqArr = nullptr, *QArr = nullptr, *GainArr = nullptr, *isOnArr = nullptr;
    std::array<TuFader*, EQMaxBands> Freq{}, Q{}, Gain{};
    std::array<TuSwitch*, EQMaxBands> isOn{};
    TuFader *ProcessChannelsEndIdx = nullptr, *ProcessChannelsStartIdx = nullptr;
    TLongBool CalcPlotBinsIfInvisible = 0;
    float CurrentGainAmplitude = 36;
    TuFader *MaxQ = nullptr, *PlotBinsSize = nullptr, *PlotBins = nullptr, *LastClickedIndex = nullptr;
    int32_t CurrentMousDownEQ = -1;
    bool LocalMouseIsDown = false;

  private:
    int32_t Bands() const { return nbPeakingEQ + 2; }
    // Main thread: every band switched on designed and published, then the
    // curve and the selectors.
    void DesignAll();
    void ControlsToArrays();
    void ArraysToControls();
    void ApplyMaxQ();
    void PanelNotification(intptr_t LParam);
    void PickBand();
    // Processing thread: the published designs into every channel's kernels.
    void ApplyDesign();
    // One channel through its bands, in place on its outlet. Real-time safe.
    void ChannelStep(int32_t c);
    void WorkerBody(TuRealTimeThread* T);
    // The workers for the current limit: made on the main thread, swapped
    // under the patch lock, the old ones ended under it (a late one finishes first).
    int32_t WantedWorkers() const;
    void MakeWorkers();
    void CallBackMakeWorkers(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam);
    bool WaitForWorkers();

    // Main thread: the bands as last designed (the curve's source).
    std::array<dsp::TdspCookFilter, EQMaxBands> FDesigned;
    std::array<dsp::TFilterCoeffSnapshot, EQMaxBands> FPending;
    std::array<std::atomic<bool>, EQMaxBands> FPendingOn{};
    std::atomic<uint32_t> FDesignGen{1};
    std::atomic<bool> FForceApply{true}; // new kernels: copy every band again
    uint32_t FAppliedGen = 0;
    // The block as the workers read it, written before they wake.
    std::array<bool, EQMaxBands> FBlockOn{};
    int32_t FBlockBands = 0;
    int32_t startidx = 0, endidx = -1, FStride = 1, FWoken = 0;
    std::atomic<uint32_t> FBlockGen{0};
    std::atomic<int32_t> ThreadCounter{0};
    TuEvent ThreadEventEnd;
    std::vector<std::unique_ptr<TuRealTimeThread>> FWorkers;
    std::vector<uint32_t> FWorkerGen; // the last block each worker ran (its own entry only)
    std::atomic<bool> FWorkersAsked{false};
    TEVT EVTTmpTrace;
};

} // namespace tarvo
