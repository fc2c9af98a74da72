#pragma once
// TuFixture: one DMX fixture of a plot. It owns the parameters its
// definition lines create (RampCount copies of them) and, once per block,
// writes the changed ones into its plot's 512-slot frame, merging with what
// other fixtures wrote into the same slots in that block (highest wins).
// TuFixtureGroup drives the parameters of member fixtures of the same plot;
// it only references them and writes no bytes itself.
//
// Threads: the definition, the settings, saving and loading run on the main
// thread; ProcessFinal on the thread that runs the plots' block (the engine,
// under MainAudioLock). Structural changes of a parameter list hold
// MainAudioLock, so a block never sees a half-built list; values cross
// threads only through the parameters' token queues.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/model/uLightPackets.h"
#include "modules/light/uDMXSlots.h"
#include "modules/light/uFixtureParameter.h"

namespace tarvo {

class TuMemIniFile;
class TuPlot;
class TuFixture;

// What the patch modules bound to fixtures are told. Released: a fixture is
// being freed (from its destructor, under MainAudioLock: the binding must go
// before the lock opens). Settled: the lock of a removal is open again (main
// thread). Rebuilt: a fixture's parameter list was rebuilt (main thread,
// after the lock). Any may be null.
struct TFixtureWatchers {
    void (*Released)(TuFixture*) = nullptr;
    void (*Settled)() = nullptr;
    void (*Rebuilt)(TuFixture*) = nullptr;
    // A plot's content changed (main thread, once the change is over).
    void (*RigChanged)() = nullptr;
};
extern TFixtureWatchers FixtureWatchers;
void FixtureRebuilt(TuFixture* AFixture);
// Tells RigChanged now, or when the open edit scope closes.
void NotifyRigChanged();
// Moves whenever a fixture joins a plot or is freed (under MainAudioLock): a
// block that keeps fixtures found by id looks them up again when it moved.
uint64_t FixtureRigGeneration();
void FixtureRigChanged();
// The sections of AFrom whose names begin with AFromPrefix (ASCII case
// ignored), in their order, into ATo with that beginning replaced by AToPrefix.
void CopyIniSections(TuMemIniFile& AFrom, const std::string& AFromPrefix, TuMemIniFile& ATo,
                     const std::string& AToPrefix);
// Open around a change of the rig (before its lock is taken): when the
// outermost scope of the thread closes, the lock is open and the watchers
// are told Settled.
class TFixtureEditScope {
  public:
    TFixtureEditScope();
    ~TFixtureEditScope();
    TFixtureEditScope(const TFixtureEditScope&) = delete;
    TFixtureEditScope& operator=(const TFixtureEditScope&) = delete;
};

// The values of a whole group of states into AOut, each loaded as a relaxed
// load would: the compiler makes eight scalar loads and stores of those, and
// a block copies hundreds of groups to the modules' outlets. On x86-64 two
// 16-byte loads, each lane of them read whole as its own aligned float.
inline void LoadLaneValues(const std::atomic<float>* AValues, float* AOut) {
    static_assert(sizeof(std::atomic<float>) == sizeof(float) && std::atomic<float>::is_always_lock_free);
    static_assert(TFixtureStateLanes::Lanes == 8);
#if defined(__x86_64__)
    using TFour = float __attribute__((vector_size(16), aligned(4)));
    const auto* const from = reinterpret_cast<const TFour*>(AValues);
    TFour a, b;
    asm volatile("movups %1, %0" : "=x"(a) : "m"(from[0]));
    asm volatile("movups %1, %0" : "=x"(b) : "m"(from[1]));
    std::memcpy(AOut, &a, sizeof(a));
    std::memcpy(AOut + 4, &b, sizeof(b));
#else
    for (size_t l = 0; l < TFixtureStateLanes::Lanes; ++l)
        AOut[l] = AValues[l].load(std::memory_order_relaxed);
#endif
}

// What the block and the fixture modules read of a fixture, apart from the
// fixture: a plot keeps its fixtures' heads side by side (TFixtureHeadPool),
// so that a block's pass over hundreds of fixtures streams through them and
// the parameters' states without visiting the fixture objects; a fixture
// without a plot keeps one of its own. The fixture's public fields of the
// same names refer to these. Threads: as the fixture's fields; States, N
// and ListIsStates change with the parameter list (under MainAudioLock once
// the fixture is in a plot). One cache line each: the plot's pass reads a
// head's fields from one line, and writers of neighbouring heads' locks
// do not share it.
struct alignas(64) TFixtureHead {
    TFixtureHead() = default;
    // A plot's head: its lock names the plot's fold gate.
    explicit TFixtureHead(const TTokensGate* AGate) : Lock(AGate) {}

    TFixtureParamState States; // the first state of the fixture's own parameters
    TuFixture* Owner = nullptr;
    double LastCalcTime = -1e300;
    float VCACoeff = 1;
    uint32_t N = 0;   // the states a pass folds: the list's size when it is the states, else 0
    TTokensLock Lock; // the one every parameter the fixture made shares (see TTokensGate)
    // The first two are set by any thread and taken by the block: they are
    // only written and read atomically (see Flags and TuFixture).
    alignas(4) bool needSendDMX = false;
    bool MainMasterHasChanged = false;
    bool IsGroup = false;
    bool ListIsStates = true; // the list holds the fixture's own parameters, in state order

    // One value token per parameter the fixture made (see TuFixture::QueueValuesHeld).
    void QueueValuesHeld(const float* AValues, size_t ACount, float AMasterFade);
    // The values of the N states into AOut.
    void StateValues(float* AOut) const {
        constexpr size_t L = TFixtureStateLanes::Lanes;
        if (N == 0) return;
        // The groups of a fixture's states follow one another in its block.
        const TFixtureStateLanes* g = &States.Group();
        // Mostly whole groups from the first lane of one.
        if (States.Lane() == 0 && N % L == 0) {
            for (size_t i = 0; i < N; i += L, ++g)
                LoadLaneValues(g->Value, AOut + i);
            return;
        }
        for (size_t i = 0, from = States.Lane(); i < N; from = 0, ++g) {
            // The rest of the group, all of it at once when whole.
            const size_t k = std::min(L - from, N - i);
            if (k == L) {
                LoadLaneValues(g->Value, AOut + i);
            } else
                for (size_t l = 0; l < k; ++l)
                    AOut[i + l] = g->Value[from + l].load(std::memory_order_relaxed);
            i += k;
        }
    }
    // The four flags above as one word, and its value for a fixture the
    // plot's pass folds with others (no flag but ListIsStates).
    uint32_t Flags() const {
        typedef uint32_t __attribute__((__may_alias__)) TWord;
        return __atomic_load_n(reinterpret_cast<const TWord*>(&needSendDMX), __ATOMIC_RELAXED);
    }
    static constexpr uint32_t PassFlags = uint32_t(1) << 24;

    // QueueValuesHeld from state AFrom on (value AFrom of AValues, taken
    // again from the first past ACount), the queue marked already.
    void QueueValuesFrom(size_t AFrom, const float* AValues, size_t ACount, float AMasterFade);
};

static_assert(offsetof(TFixtureHead, MainMasterHasChanged) == offsetof(TFixtureHead, needSendDMX) + 1 &&
              offsetof(TFixtureHead, IsGroup) == offsetof(TFixtureHead, needSendDMX) + 2 &&
              offsetof(TFixtureHead, ListIsStates) == offsetof(TFixtureHead, needSendDMX) + 3 &&
              sizeof(bool) == 1 && std::endian::native == std::endian::little);

// Room for a plot's fixture heads, in chunks that never move, handed out in
// order of asking (a freed one is handed out again first). Any thread.
// Their locks name the pool's gate, which the plot's fold closes.
class TFixtureHeadPool {
  public:
    static constexpr size_t ChunkHeads = 64;
    TFixtureHeadPool() = default;
    TFixtureHeadPool(const TFixtureHeadPool&) = delete;
    TFixtureHeadPool& operator=(const TFixtureHeadPool&) = delete;
    // A head made anew.
    TFixtureHead* Take();
    void GiveBack(TFixtureHead* AHead);
    TTokensGate& Gate() { return FGate; }

  private:
    TTokensGate FGate;
    std::mutex FLock;
    std::vector<std::unique_ptr<TFixtureHead[]>> FChunks;
    size_t FUsed = ChunkHeads; // of the last chunk
    std::vector<TFixtureHead*> FFree;
};

class TuFixture {
  protected:
    TuPlot* FPlot;

  private:
    std::shared_ptr<TFixtureHeadPool> FHeadPool; // the plot's, null without a plot
    std::unique_ptr<TFixtureHead> FOwnHead;
    TFixtureHead* FHead;

  public:
    // Fields of the head (see TFixtureHead).
    std::atomic_ref<bool> needSendDMX;
    std::atomic_ref<bool> MainMasterHasChanged;
    bool& IsGroup;
    float& VCACoeff;
    double& LastCalcTime;

  protected:
    std::vector<TuFixtureParameter*> paramsList;
    // The block state of the parameters the fixture made, in list order
    // (they point into it: it never moves while they live): a run of its
    // plot's arena, or a block of its own without a plot.
    struct TParamStates {
        TFixtureParamState items; // the first
        size_t size = 0, capacity = 0;
        TParamStates() = default;
        TParamStates(TParamStates&& o) noexcept { swap(o); }
        TParamStates& operator=(TParamStates&& o) noexcept {
            TParamStates t(std::move(o));
            swap(t);
            return *this;
        }
        ~TParamStates() {
            if (FArena) FArena->GiveBack(items);
        }
        // Room for ACapacity states, none made yet.
        void Reserve(std::shared_ptr<TFixtureStateArena> AArena, size_t ACapacity);
        void swap(TParamStates& o) noexcept {
            std::swap(items, o.items);
            std::swap(size, o.size);
            std::swap(capacity, o.capacity);
            FArena.swap(o.FArena);
            FOwn.swap(o.FOwn);
        }

      private:
        std::shared_ptr<TFixtureStateArena> FArena;
        std::unique_ptr<TFixtureStateBlock> FOwn;
    };

    TParamStates FStates;

  public:
    explicit TuFixture(TuPlot* APlot);
    virtual ~TuFixture();
    TuFixture(const TuFixture&) = delete;
    TuFixture& operator=(const TuFixture&) = delete;

    // ---- definition (main thread) ----
    // Reads RampCount copies of the definition after BaseChannel into a
    // fixture without parameters. False (traced, nothing read) when the
    // copies would hold more than 4,096 parameters or RampCount lies outside
    // 1..512.
    bool CreateParamsFromString(const std::string& ACommaText);
    // Rebuilds the parameters for ARampCount copies after the first channel;
    // the groups that list this fixture are rebuilt in the same locked step.
    bool doApplyRampCount(int32_t ARampCount);
    void ClearParametersList();
    // The slots the fixture spans from slot 1 (a question: the block reads the
    // parameters meanwhile).
    int32_t CalcPacketSize() const;
    // The parameters count their repeat channels again, after their channels changed.
    void CountAdditionalChannels();
    void IncrementChannelsFromFirst();
    // The settings' channel change: old channels queued for clearing, the
    // followers renumbered when the first moved, groups rebuilt.
    void ChannelsChanged(bool AFirstEdited);
    std::string GetParametersListCommaText() const;

    // ---- the plots' block ----
    virtual bool ProcessFinal();
    bool ProcessJustStopped();
    bool FillBytes(TuFixtureParameter& P);
    // What the block and the modules read of the fixture.
    TFixtureHead& Head() const { return *FHead; }
    bool JustStopped() const;
    bool Isrunning() const;
    void ClearMasterValue(TuFixtureParameter& P);
    // The masters to 0, written by the next block (any thread).
    void ClearAllMasterValues();
    void MainMasterChanged() { MainMasterHasChanged = true; }
    void doVCAChanged() { MainMasterHasChanged = true; }

    // ---- values (any thread: they queue) ----
    // One value token per parameter the fixture made, in list order, while
    // the caller holds TokensLock(): AValues cycled over ACount (> 0), a
    // master's times AMasterFade, each with the fixture's VCA.
    void QueueValuesHeld(const float* AValues, size_t ACount, float AMasterFade);
    // The parameters' values in list order into AOut (Params().size() of them).
    void GetValues(float* AOut) const;
    virtual void AddValueToMasterParameters(float V);
    virtual void ResetAllParams();
    virtual void SetFastSettingValue(int32_t AIndex, int32_t AState, float AValue, float ACoefficient);
    float GetMasterFromAllValues() const;
    // The master among ALevel(parameter) for each parameter (the plot's shown
    // levels, where a direct send holds a channel): a lone parameter's, else
    // the highest master's, 0 without one.
    template <class Level> float MasterOf(Level ALevel) const {
        if (paramsList.empty()) return 0;
        if (paramsList.size() == 1) return ALevel(*paramsList[0]);
        float m = 0;
        for (const TuFixtureParameter* p : paramsList)
            if (p->Master) m = std::max(m, ALevel(*p));
        return m;
    }
    int32_t GetNumberOfMasters() const;
    bool HasMasterParam() const { return GetNumberOfMasters() > 0; }
    // The caption with AMaster as the level it reads (GetCaption: the fixture's own).
    std::string CaptionAt(float AMaster) const;
    float GetMasterValueForRamp(int32_t ARampNum) const;
    float getAverageValue() const;

    // ---- captions and files (main thread) ----
    void SetCaption(const std::string& C);
    const std::string& Caption() const { return FCaption; }
    virtual std::string GetCaption() const;
    virtual void SaveData(TuMemIniFile& AIniFile, const std::string& AName);
    virtual void LoadData(TuMemIniFile& AIniFile, const std::string& AName);
    // A preset of the fixture: one "FIXTUREV" value per parameter.
    void GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext);
    virtual void SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, double AFadeTimeMs,
                                      int32_t AShape);

    // ---- the fixture file and the clipboard (main thread) ----
    // Section "SP": the fixture's keys, its definition and ramp count.
    bool SaveName(const std::string& AFileName);
    void OpenName(const std::string& AFileName);
    static std::string ReadCommaTextFile(const std::string& AFileName);
    // Saves the fixture to the clipboard file (FixtureClipboardFileName).
    void Copy();
    static std::string FixtureClipboardFileName();
    // Copies after every channel in use, each on the next free channels: only
    // as many as fit in the 512 channels. The number made.
    int32_t duplicate_nth(int32_t ACount);
    void RecreateID();

    TuPlot* Plot() const { return FPlot; }
    const std::vector<TuFixtureParameter*>& Params() const { return paramsList; }

    int32_t RampCount = 1;
    std::string CommatextFile;
    std::string Model;
    int32_t BaseChannel = 0;
    bool HasRGBParams = false;
    std::vector<TuFixtureParameter*> R, G, B;
    bool HasSubParameters = false;
    // "see all parameters": the settings show every sub-parameter (main thread only).
    bool VerboseMode = false;
    int64_t FUID = 0;
    uint32_t BorderColor = 0xFF808080;
    float Left = 0, Top = 0;
    // The picture its panel shows (a file name; empty: none).
    std::string Picture;
    // The VCA its panel's remote line joins (empty: none), kept here so that
    // it is saved with the fixture and a panel made again finds it (main thread).
    std::string VCAName;
    std::string PresetUIDStr;
    // The fixture's own presets, saved in the section's name + "PRESETS...":
    // its panel writes and reads them through these while it has one; the
    // sections read (renamed "PRESETS...") wait in PresetsText for a panel.
    struct {
        std::function<void(TuMemIniFile&, const std::string&)> Save, Load;
    } PresetKeys;
    std::string PresetsText;

  protected:
    std::string FCaption;
    std::vector<std::unique_ptr<TuFixtureParameter>> FOwned;

  public:
    // The token lock every parameter the fixture made shares (its list holds
    // no other, but a group's). The engine's fold writes their values under
    // it: a reader that wants them from one moment (a colour never half old,
    // half new) holds it for the reading alone, never while painting.
    TTokensLock& TokensLock() const { return FHead->Lock; }

  protected:
    // The head's view of the parameter list, after each change of it.
    void SyncHead();

  private:
    void ParseFileLine(const std::string& ALine, int32_t ACount, int32_t ACurrent);
    // True when the parameters the fixture made are its whole list, the
    // states in FStates in the same order.
    bool StatesAreTheList() const { return FStates.size == paramsList.size(); }
};

// The block of fixtures from their heads alone, for the plot's pass over
// fixtures that need no more than their queues folded (no flag set, no
// trace, no clearing on stop, not a group, the list their states), with the
// same VCA and states that follow on from one to the next in one block:
// what TuFixture::ProcessFinal of each in turn would do, in one pass over
// AStates states from AFirst's. The caller has closed the gate their locks
// name, seen each lock free (TTokensLock::WaitFree) and cleared their
// flags (the pass empties every queue), so the pass takes no lock.
bool ProcessHeadsFinal(const TFixtureHead& AFirst, size_t AStates, TuPlot& APlot);

// The caption of parameter AIndex's value line: a group that is not compact
// names the member each line drives ("member-parameter").
std::string FixtureParamLineCaption(const TuFixture& F, size_t AIndex);

class TuFixtureGroup : public TuFixture {
  public:
    explicit TuFixtureGroup(TuPlot* APlot);
    ~TuFixtureGroup() override;

    void AddFixture(TuFixture* f);
    void removeFixture(TuFixture* f);
    bool FixtureAlreadyExists(const TuFixture* f) const;
    // Moves member AB to AA's place; the members between shift by one.
    void SwapItems(TuFixture* AA, TuFixture* AB);
    void updateParametersList();
    void SetGroupParameterValue(int32_t AIndex, int32_t AFadeState, float ANext, float ATarget);
    void SetSubParameterValue(int32_t AIndex, int32_t ASubIndex);
    // "compact": a change of mode rebuilds the list, setting the same mode does nothing.
    void SetCompactMode(bool ACompact);
    bool CompactMode() const { return FCompactMode; }
    const std::vector<TuFixture*>& Members() const { return FMembers; }
    // How often the list was rebuilt (the settings follow each rebuild).
    int32_t Rebuilds() const { return FRebuilds; }

    bool ProcessFinal() override { return false; }
    void AddValueToMasterParameters(float V) override;
    void ResetAllParams() override;
    void SetFastSettingValue(int32_t AIndex, int32_t AState, float AValue, float ACoefficient) override;
    std::string GetCaption() const override { return FCaption; }
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, double AFadeTimeMs,
                              int32_t AShape) override;

    float GroupMasterDimmer = 1;
    bool FadePresets = true;

  private:
    bool FCompactMode = true, FOldCompactMode = true;
    std::vector<TuFixture*> FMembers;
    int32_t FRebuilds = 0;
    void RebuildLocked();
};

} // namespace tarvo
