#pragma once
// The grain cloud: a sample player whose sound is a cloud of short grains,
// enveloped and pitched excerpts of its current sample. A creator thread
// renders each grain whole into one of 256 slots; the block only mixes the
// live slots into the outputs and asks for new grains, at an interval or on
// the master clock. Every grain control may be an array that successive
// grains read in turn.
//
// Threads: Process runs on the patch's processing thread and neither
// allocates nor waits. The creator thread ("GrainCreatorThread") sleeps until
// a request or a freed slot wakes it. Slots change hands through their Valid
// flag (release by the writer, acquire by the reader): the creator writes only
// free slots, the block reads only live ones. The creator reads the grain
// controls from a copy that the block refreshes under a lock it only tries,
// and renders from a counted reference to the sample, so a change of file
// waits for the grain being rendered before the old sample may go.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/modules/uGrainTable.h"
#include "modules/audio/pgAudioSamplePlayer.h"

namespace tarvo {

class TuRealTimeThread;
class TuWaveFile;

// Callback ids of the cloud's controls.
inline constexpr intptr_t idCloudSettings = 2561, idCloudSynchro = 2650, idCloudMaxGrains = 2651,
                          idCloudAttack = 2652, idCloudRelease = 2653;

inline constexpr int32_t CloudSlots = 256;
// The grain controls are read at an index that wraps here.
inline constexpr int32_t CloudParamIndexes = 2048;

enum TCloudSynchro : int32_t {
    csTrigger = 0,
    csInterval = 1,
    csCycle = 2,
    csBar = 3,
    csBeat = 4,
    cs8th = 5,
    cs16th = 6
};

// The sample the creator renders from, with its readers counted: Publish
// with AWait returns once no render started before it still reads the
// previous sample, so the caller may let that one be freed.
class TGrainSoundRef {
  public:
    class TReader {
      public:
        explicit TReader(TGrainSoundRef& R) : FRef(R) {
            FRef.FReaders.fetch_add(1);
            FWave = FRef.FWave.load();
        }
        ~TReader() {
            if (FRef.FReaders.fetch_sub(1) == 1) FRef.FReaders.notify_all();
        }
        TReader(const TReader&) = delete;
        TReader& operator=(const TReader&) = delete;
        TuWaveFile* Wave() const { return FWave; }

      private:
        TGrainSoundRef& FRef;
        TuWaveFile* FWave = nullptr;
    };
    void Publish(TuWaveFile* W, bool AWait);
    int32_t Readers() const { return FReaders.load(); }

  private:
    std::atomic<TuWaveFile*> FWave{nullptr};
    std::atomic<int32_t> FReaders{0};
};

// A seedable generator of the module's own: the shared sequence's step,
// drawn as 24-bit fractions in [0, 1).
struct TGrainRandom {
    uint32_t State = 1;
    float Next() {
        State = State * 134775813u + 1u;
        return float(State >> 8) * 0x1p-24f;
    }
};

// The rendered half of a slot; its shared half (TGrain) is what the panel reads.
struct TGrainCloudVoice {
    TEVT EVT; // the grain's mono samples
    const float* PValue = nullptr;
    int32_t FNumOfSamples = 0;
    float FPitchCoeff = 1;
    bool FReverse = false;
    std::atomic<bool> FFinishGrain{true};
    std::array<float, AudioModuleMaxChannels> FPanCoeff{};
};

// The pan coefficients of a grain at Pan over N outputs on their ring.
void GrainPanCoefficients(float Pan, int32_t N, float* Coeff);

class TpgAudio_Sampler_Grain_Cloud : public TpgAudio_Sampler, public TuGrainCloudSource {
  public:
    using TpgAudio_Sampler::TpgAudio_Sampler;
    ~TpgAudio_Sampler_Grain_Cloud() override;

    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void AffectFileNum(int32_t n) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SetBlocSize(int32_t Size) override;
    void CreatePanControl() override;
    void Process() override;

    // ---- the panel's view ----
    int32_t GrainSlotCount() const override { return FMaxNumberOfGrains.load(std::memory_order_relaxed); }
    const TGrain* GrainSlots() const override { return GrainArray.data(); }

    // Both generators restart from Seed: the same requests then make the same grains.
    void SeedRandom(uint32_t Seed);
    // True while no request waits for the creator's next cycle (tests).
    bool CreatorCaughtUp() const { return FCyclesDone.load() == FWakes.load(); }
    // Creator cycles run so far (tests).
    int64_t CreatorCycles() const { return FCycles.load(); }
    int32_t PendingGrains() const { return numGrainsToCreate.load(); }
    int32_t SoundReaders() const { return FSound.Readers(); }

    // ---- controls ----
    TuListBox *GrainSynchro = nullptr, *CreateMode = nullptr;
    TuButton *GrainTrigger = nullptr, *RestartGrains = nullptr, *ClearGrains = nullptr;
    TuFader *MaxGrains = nullptr, *Attack = nullptr, *Release = nullptr;
    TuFader *Position = nullptr, *PositionJitter = nullptr, *Size = nullptr, *SizeJitter = nullptr;
    TuFader *Interval = nullptr, *IntervalJitter = nullptr, *Pitch = nullptr, *PitchJitter = nullptr;
    TuFader *Pan = nullptr, *PanJitter = nullptr;
    TuSwitch *Reverse = nullptr, *FixedDuration = nullptr, *PitchRounded = nullptr;

    // ---- the pool ----
    std::array<TGrain, CloudSlots> GrainArray;
    std::array<TGrainCloudVoice, CloudSlots> Voices;

  protected:
    void TakeWillChange() override;

  private:
    enum TParam : int32_t {
        cpAttack,
        cpRelease,
        cpPosition,
        cpPositionJitter,
        cpReverse,
        cpSize,
        cpSizeJitter,
        cpFixed,
        cpPitch,
        cpPitchJitter,
        cpRounded,
        cpPan,
        cpPanJitter,
        cpCount
    };
    // What the creator reads of the controls, copied by the block.
    struct TParams {
        std::array<std::vector<float>, cpCount> V;
        float Gain = 1;
        double Rate = 44100;
        int32_t Outputs = 1;
        bool HiQuality = false;
        bool Loop = false;
    };
    TuFader* ParamControl(int32_t p) const;
    void CopyParams(bool AForce);
    void CreatorCycle();
    // Renders a grain into free slot g; false when there is no sample.
    // Gen: the clear generation the request was claimed in; a clear since
    // leaves the grain unmade.
    bool CreateGrain(int32_t g, uint32_t Gen);
    void Wake();
    void InvalidateAll();
    // "clear grains": every grain and every request waiting for a slot go.
    void ClearAll();
    void FinishFrom(int32_t First);
    // The live slots up to n into the outputs; true when one ended.
    bool MixBlock(int32_t B, int32_t n, const uint8_t* ALive);
    void AskForGrains(int32_t B, int32_t ALive, bool AInterval, bool AEvent);

    std::unique_ptr<TuRealTimeThread> GrainCreatorThread;
    std::atomic<bool> FDestroying{false};
    TGrainSoundRef FSound;
    TGrainRandom FCreatorRandom, FBlockRandom;
    std::mutex FParamLock; // guards FParams
    TParams FParams;
    std::atomic<bool> FParamsChanged{true};
    // Creator thread only.
    TSamplerPlayback FCreatorPlay;
    std::unique_ptr<TuCurrentSample> FCreatorVoice;
    // Advanced by the creator, read by the block for the interval.
    std::atomic<int32_t> CurrDataAccessPos{0};

    // Requested, not yet created: raised by the block, lowered by the creator.
    std::atomic<int32_t> numGrainsToCreate{0};
    std::atomic<uint32_t> FClearGen{0};
    std::atomic<bool> FClearRequest{false};
    std::atomic<int32_t> FMaxNumberOfGrains{10};
    std::atomic<bool> grainSettingsChanged{false};
    std::atomic<int64_t> FWakes{0}, FCyclesDone{0}, FCycles{0};

    // Processing thread.
    int64_t ProcessGrainCpt = 0, NextProcessGrainCpt = 0;
    std::atomic<bool> FResetSchedule{false};
    int64_t grainSettingsChangedCpt = 0;
    std::vector<int32_t> FEnds; // grains ended at each sample of the block
};

void GrainCloudKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
