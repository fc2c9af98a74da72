#pragma once
// The amplitude-and-delay renderers: every audio input (a source) reaches
// every audio output through its own delay and gain, and the results are
// mixed. A delay change is cross-faded over 25 to 400 ms with one of four
// curves; a gain change is ramped over one block.
// TpgAudio_Delay_Amplitude_Time_Full (709) takes up to 144 sources and 144
// outputs and spreads the sources over worker threads;
// TpgAudio_Delay_Amplitude_Time (836), at most 2 sources and 16 outputs,
// processes them on the audio thread.
//
// Mixing: the sources are grouped into lanes (source s in lane s mod L, L =
// min(sources, 32)); each lane sums its sources in order into its own output
// blocks, and the outputs are the lanes summed in lane order. Workers take
// whole lanes, so no output is locked and the result is the same bit for bit
// whatever the number of workers, or none. A block small enough for one
// thread with one source a lane adds the sources in that same order straight
// into the outputs.
//
// Threads:
//   - Process runs on the patch's thread. It takes each source's input
//     block and its delays and gains out of the shared arrays itself, so a
//     worker reads only its sources' own state; with workers it hands each
//     its block by a generation number, wakes them, and waits at most
//     500 ms. A block that finds workers still in a late block waits for
//     them before it touches anything they read, and never wakes them into
//     a new one;
//   - the index sliders call back directly from any thread and the
//     cross-fade choices through the main queue: both only store values that
//     the next block reads at its start;
//   - a block size or rate change (SetBlocSize, SetSamplerate: main thread,
//     engine stopped, under the patch lock) rebuilds the envelopes, delay
//     lines and lanes once late workers are done.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/services/uRealTimeThread.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

class TuListBox;

inline constexpr int32_t DelayAmpMaxChannels = 144;
inline constexpr int32_t DelayAmpMaxLanes = 32;

// The cross-fade curves of one engine format: for each of the 5 sizes (25,
// 50, 100, 200, 400 ms) its length in blocks and, for each of the 4 types
// (square root, hanning, linear, sin square root), a fade-in and a fade-out
// of FadeBlocks[size] blocks.
struct TCrossFadeEnvelopes {
    int32_t Block = 0;
    double SampleRate = 0;
    std::array<int32_t, 5> FadeBlocks{};
    std::array<std::array<std::vector<float>, 4>, 5> FadeIn, FadeOut;
};
// The envelopes of a block size and rate, shared by every module of that
// format. Not real-time safe (it may build them).
std::shared_ptr<const TCrossFadeEnvelopes> CrossFadeEnvelopesFor(int32_t Block, double SampleRate);

class TdspAmplitudeTimeOneInput {
  public:
    enum TState : int32_t { dlsPlay = 0, dlsFadeIn = 1, dlsFadeOut = 2, dlsCrossFade = 3 };
    struct TDelayRec {
        float oldDelay = 0, newDelay = 0;
        int32_t oldAt = 0, newAt = 0; // the two delays in samples at the module's rate
        int32_t crossCnt = 0;
        TState state = dlsPlay;
    };
    std::array<TDelayRec, DelayAmpMaxChannels> delaysRec{};
    std::array<float, DelayAmpMaxChannels> oldAmps{};
    int32_t LIndex = 0;
    // The cross-fade chosen (size 0..4, type 0..3), packed size * 4 + type;
    // stored by the main thread, taken by the source at its block start.
    std::atomic<int32_t> Choice{2 * 4 + 1};
    int32_t Applied = -1;
    const std::vector<float>*LEnvFadeIn = nullptr, *LEnvFadeOut = nullptr;
    int32_t FadeBlocks = 1;
    std::vector<float> Buffer, AmpEVT, EVTtmp, EVTtmp2;
    int32_t BufferSize = 0, WritePos = 0;
    // The block's gains, one an output of the range, and whether its input
    // block came (it is then in Buffer at WritePos): taken by the owner.
    std::array<float, DelayAmpMaxChannels> Gains{};
    bool HasInput = false;
};

class TpgAudio_Delay_Amplitude_Time_Full : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    ~TpgAudio_Delay_Amplitude_Time_Full() override;
    static constexpr intptr_t idSources = 3824, idOutputs = 3825, idCrossFade = 3826;
    static constexpr uint32_t WorkerTimeOutMs = 500;
    void onQuery() override;
    void CreateControls() override;
    void nbChannelsChanged() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetBlocSize(int32_t ASize) override;
    void SetSamplerate(double ASampleRate) override;
    // Real-time safe (it waits for its workers, at most 500 ms a wait).
    void Process() override;
    virtual bool isThreaded() const { return true; }

    int32_t WorkerCount() const { return int32_t(FWorkers.size()); }
    int32_t nbSources = 1, nbOutputs = 2;
    // Source-output pairs a block gives each worker at least: a block with
    // fewer pairs than two workers' worth renders on the patch's thread,
    // where waking threads would cost more than the work. 0 wakes every
    // worker there is a source for.
    int32_t PairsPerWorker = 1024;
    // Tests: called before each source a lane renders, with the worker's
    // index (-1 on the patch's thread).
    std::function<void(int32_t Worker, int32_t Source)> OnSource;

  protected:
    void CreateQuery(const char* Caption, int32_t MaxSources, int32_t MaxOutputs);
    void SetUp(int32_t MaxSources, int32_t MaxOutputs);

  private:
    struct TRender;
    void Rebuild();
    void ReadRanges();
    void ApplyCrossFadeChoice();
    void RenderLane(int32_t Lane, int32_t Worker);
    // The block's input, delays and gains of every source in the range into
    // its own state (the patch's thread, no worker running).
    void TakeSources();
    // Adds source S into Dst[r], the block of output FOutputsStart + r.
    void RenderSource(TdspAmplitudeTimeOneInput& S, float* const* Dst);
    // The block rendered on this thread straight into the outputs, when
    // every lane holds one source (so the sums are the lanes' own order);
    // false leaves it to the lanes.
    bool RenderIntoOutputs();
    int32_t DelaySamples(float Ms) const;
    void SumLanes();
    bool WaitForWorkers();
    void MakeWorkers();
    void WorkerBody(TuRealTimeThread* T);

    TuListBox *CrossFadeDuration = nullptr, *CrossFadeType = nullptr;
    TuFader *ProcessSourcesStartIdx = nullptr, *ProcessSourcesEndIdx = nullptr;
    TuFader *ProcessOutputsStartIdx = nullptr, *ProcessOutputsEndIdx = nullptr;
    TuFader *delay = nullptr, *Amplitude = nullptr;
    // Raised by the sliders' callbacks (any thread), taken at the block start.
    std::atomic<bool> FRangesChanged{true}, FClearAll{false};
    // The block's ranges (0-based, end exclusive), written before workers wake.
    int32_t FSourcesStart = 0, FSourcesEnd = 0, FOutputsStart = 0, FOutputsEnd = 0;
    // Sources, lanes and envelopes: replaced only with no block running.
    std::vector<std::unique_ptr<TdspAmplitudeTimeOneInput>> OneIn;
    std::shared_ptr<const TCrossFadeEnvelopes> FEnv;
    std::vector<std::vector<float>> FLanes; // lane l: nbOutputs blocks
    std::vector<uint8_t> FLaneUsed;         // lane l wrote something this block
    int32_t FBlock = 0;
    double FRate = 0;
    // Workers.
    std::vector<std::unique_ptr<TuRealTimeThread>> FWorkers;
    std::vector<uint32_t> FWorkerGen; // the last block each worker ran (its own entry only)
    std::atomic<uint32_t> FBlockGen{0};
    std::atomic<int32_t> ThreadCounter{0};
    TuEvent ThreadEventEnd;
    std::atomic<int32_t> FWoken{0}; // read by a worker the period wakes, too
};

class TpgAudio_Delay_Amplitude_Time : public TpgAudio_Delay_Amplitude_Time_Full {
  public:
    using TpgAudio_Delay_Amplitude_Time_Full::TpgAudio_Delay_Amplitude_Time_Full;
    void onQuery() override;
    void CreateControls() override;
    bool isThreaded() const override { return false; }
};

} // namespace tarvo
