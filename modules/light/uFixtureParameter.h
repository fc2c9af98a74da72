#pragma once
// TuFixtureParameter: one control channel of a DMX fixture (dimmer, pan, a
// colour wheel...). Writers never set the value: they queue value tokens from
// any thread, and the owning fixture folds them into the value once per block
// before it writes the DMX bytes; among writers of one block the highest
// value wins.
//
// Threads: SetSingleValue and the setters built on it, any thread (a lock
// guards the queue: the parameter's own, or its fixture's; a plot's block
// folds its fixtures' queues inside the plot's gate instead, see
// TTokensGate); ProcessTokens, the thread that runs the plots' block; the
// value is read by every thread.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo {

enum TFixtureParamType : uint8_t { spt8bits = 0, spt16hilo = 1, spt16lohi = 2 };
enum TSymbolTokenType : uint8_t { stb = 0, sts = 1, stv = 2, std_ = 3, stf = 4 };

struct TValueTokensType {
    float next = 0;
    float target = 0;
    int32_t fadeState = 0;
    float VCAParent = 1;
};
static_assert(sizeof(TValueTokensType) == 16);

struct TSymbolToken {
    float value = 0; // lower bound of the range, raw DMX / 255
    std::string symbol;
};

class TuFixtureParameter;

struct TuFixtureSubParameter {
    std::string caption;
    float min = 0, max = 0; // raw DMX values
    bool valueLongBool = false;
    float valueFloat = 0;
    TuFixtureParameter* ParentParameter = nullptr;
    TSymbolTokenType typ = stb;
};

inline constexpr size_t FixtureTokensMax = 4096;

// A token's fade state as a block keeps it: the fold tells apart 0, 1, 2
// and any other (kept as 3).
inline uint8_t FadeStateCode(int32_t AFadeState) {
    return uint32_t(AFadeState) <= 2 ? uint8_t(AFadeState) : uint8_t(3);
}

class TTokensLock;

// The gate a plot's fold closes around its pass over its fixtures' queues,
// so that the pass reads and empties them without taking their locks.
//
// The rules: a writer takes the queue's lock, then looks at the gate of the
// lock (when it has one). Open: it queues and lets the lock go. Closed: it
// lets the lock go, waits for the gate to open and starts again, unless
// its own thread is the one folding (the fold's own steps lock as writers
// do). The fold closes the gate, then, before it reads a queue, waits until
// nobody holds its lock; the gate opens when the pass is over. Both sides
// store, then load the other's flag, in one total order: either the fold
// sees the writer's lock held and waits for it, or the writer sees the gate
// closed and stays out. So a token is either in the queue before the fold
// reads it, or queued after the fold, for the next one; none is lost, and
// the pass costs one exchange a plot instead of one a fixture.
class TTokensGate {
  public:
    TTokensGate() = default;
    TTokensGate(const TTokensGate&) = delete;
    TTokensGate& operator=(const TTokensGate&) = delete;
    bool Closed() const { return FClosed.load(std::memory_order_seq_cst); }

    // Closed while it lives, on the thread that folds (one at a time).
    class TFold {
      public:
        explicit TFold(TTokensGate& AGate);
        ~TFold();
        TFold(const TFold&) = delete;
        TFold& operator=(const TFold&) = delete;

      private:
        TTokensGate& FGate;
        const TTokensGate* FOuter;
    };

  private:
    friend class TTokensLock;
    std::atomic<bool> FClosed{false};
};

// The token queue's lock: held only to append or fold a few tokens, so a
// short spin (yielding when it lasts) costs the block less than a mutex.
// With a gate (a plot's fixtures), see TTokensGate for who may hold it when.
class TTokensLock {
  public:
    TTokensLock() = default;
    explicit TTokensLock(const TTokensGate* AGate) : FGate(AGate) {}
    TTokensLock(const TTokensLock&) = delete;
    TTokensLock& operator=(const TTokensLock&) = delete;

    void lock() {
        for (;;) {
            for (int n = 0; FHeld.exchange(true, std::memory_order_seq_cst); ++n)
                if (n > 64) std::this_thread::yield();
            if (!FGate || !FGate->FClosed.load(std::memory_order_seq_cst) || KeepWhileFolding()) return;
        }
    }
    void unlock() { FHeld.store(false, std::memory_order_release); }

    // The fold, inside the closed gate: waits until no writer holds the
    // lock; what the last one queued is then seen.
    void WaitFree() const {
        for (int n = 0; FHeld.load(std::memory_order_seq_cst); ++n)
            if (n > 64) std::this_thread::yield();
    }

    // Whether a token may wait in one of the queues the lock guards: every
    // writer sets it while it holds the lock, and a fold of all those
    // queues clears it, holding the lock (or inside the closed gate, after
    // WaitFree) too. Read there, it is exact; read elsewhere, clear says
    // nothing is queued but perhaps a token being queued right now, which
    // sets it again for the next look.
    bool MayHoldTokens() const { return FQueued.load(std::memory_order_relaxed); }
    void MarkQueuedHeld() { FQueued.store(true, std::memory_order_relaxed); }
    void ClearQueuedHeld() { FQueued.store(false, std::memory_order_relaxed); }

  private:
    std::atomic<bool> FHeld{false};
    std::atomic<bool> FQueued{false};
    const TTokensGate* FGate = nullptr;
    // The lock is held and the gate closed: true (keep it) when this thread
    // is the one folding; otherwise lets it go and waits for the gate to open.
    bool KeepWhileFolding();
};

// What the block's pass reads of eight states in a row, kept together:
// each field of the eight side by side, so that one load takes a field of
// eight parameters, and the cache lines of a group carry all the pass reads
// of them (one stream through memory, not one a field). The fields are the
// parameter's (below), with its threads: the first token's fields (with the
// block's Target) are the queue's first token, then the parameter's further
// ones. The narrow ones hold what the values allow: at most FixtureTokensMax
// tokens, eight additional channels, a fade state's code.
struct alignas(64) TFixtureStateLanes {
    static constexpr size_t Lanes = 8;
    // What a writer stores (the first token) and reads, in the first two
    // lines; the pass's own fields in the third.
    float Next[Lanes];
    // The first token's VCA while one waits; once folded, the VCA the
    // value was folded with (the parameter's VCAFinalvalue): every fold
    // sets the latter from the tokens, the first's included, so the two
    // share their place and the common fold has nothing to copy.
    float VCAParent[Lanes];
    uint16_t TokenCount[Lanes]; // read and written only under the queue's lock
    uint8_t FadeState[Lanes];   // FadeStateCode
    bool Master[Lanes];
    bool Inverse[Lanes];
    // 1 where the spans' last refresh found no mapping (both low ends 0,
    // both spans 1): the pass then leaves the block's mapping unread.
    uint8_t Unmapped[Lanes];
    uint8_t NumOfAdditionalChannels[Lanes];
    TFixtureParamType ParamType[Lanes];
    std::atomic<float> Value[Lanes];
    int32_t Channel[Lanes];
};
static_assert(sizeof(TFixtureStateLanes) == 192);

// The states of a plot's fixtures (runs of them, in list order) that the
// parameters point into: the fields the pass reads in groups of eight
// (TFixtureStateLanes), the rest field by field, each of all the states
// side by side. A plot keeps a few large blocks; a parameter made on its
// own keeps a block of one.
class TFixtureStateBlock {
  public:
    explicit TFixtureStateBlock(size_t ACapacity);
    TFixtureStateBlock(const TFixtureStateBlock&) = delete;
    TFixtureStateBlock& operator=(const TFixtureStateBlock&) = delete;
    size_t Capacity() const { return FCapacity; }
    // State AIndex made anew (nothing queued, the defaults).
    void Reset(size_t AIndex);
    // The group of state AIndex; its lane is AIndex % 8.
    TFixtureStateLanes& Group(size_t AIndex) const { return FLanes[AIndex / TFixtureStateLanes::Lanes]; }

  private:
    size_t FCapacity;
    std::unique_ptr<TFixtureStateLanes[]> FLanes;
    std::unique_ptr<std::byte[]> FStorage;

  public:
    float* Target; // the first token's
    // The mapping: the definition's low end and its span (the high end
    // less the low, never below 0), the user's the same; the high ends are
    // the parameter's (RefreshSpans).
    float *minValue, *valueSpan;
    float *rangeMin, *rangeSpan;
    // The parameter each state belongs to (null for none): read by a pass
    // over states only where a parameter needs more than its state.
    TuFixtureParameter** Param;
};

// One parameter's state: its block and its place there.
struct TFixtureParamState {
    TFixtureStateBlock* Block = nullptr;
    size_t Index = 0;

    explicit operator bool() const { return Block != nullptr; }
    bool operator==(const TFixtureParamState&) const = default;
    // The state AOffset places further in the same block.
    TFixtureParamState operator+(size_t AOffset) const { return {Block, Index + AOffset}; }

    TFixtureStateLanes& Group() const { return Block->Group(Index); }
    size_t Lane() const { return Index % TFixtureStateLanes::Lanes; }
    uint16_t& TokenCount() const { return Group().TokenCount[Lane()]; }
    std::atomic<float>& Value() const { return Group().Value[Lane()]; }
    float& VCAFinalvalue() const { return Group().VCAParent[Lane()]; }
    int32_t& Channel() const { return Group().Channel[Lane()]; }
    float& minValue() const { return Block->minValue[Index]; }
    float& valueSpan() const { return Block->valueSpan[Index]; }
    float& rangeMin() const { return Block->rangeMin[Index]; }
    float& rangeSpan() const { return Block->rangeSpan[Index]; }
    uint8_t& Unmapped() const { return Group().Unmapped[Lane()]; }
    uint8_t& NumOfAdditionalChannels() const { return Group().NumOfAdditionalChannels[Lane()]; }
    TFixtureParamType& ParamType() const { return Group().ParamType[Lane()]; }
    bool& Master() const { return Group().Master[Lane()]; }
    bool& Inverse() const { return Group().Inverse[Lane()]; }
    TuFixtureParameter*& Param() const { return Block->Param[Index]; }
    TValueTokensType FirstToken() const {
        const TFixtureStateLanes& g = Group();
        const size_t l = Lane();
        return {g.Next[l], Block->Target[Index], g.FadeState[l], g.VCAParent[l]};
    }

    // The output fraction of a value 0..1 (inverse, the user's range, the
    // definition's range), as TuFixtureParameter::MappSingleValueDMX gives it
    // while the spans are fresh.
    float MapLevel(float V) const {
        const TFixtureStateLanes& g = Group();
        const size_t l = Lane();
        if (g.Inverse[l]) V = 1 - V;
        // 0 + 1 x V as the mapping below gives it, -0 made +0.
        if (g.Unmapped[l]) return std::min(1.f, V + 0.f);
        const TFixtureStateBlock& b = *Block;
        V = std::min(1.f, b.rangeMin[Index] + b.rangeSpan[Index] * V);
        return b.minValue[Index] + b.valueSpan[Index] * V;
    }
    // A writer's token: next clamped to 0..1 (target is not); a master's
    // next and target scaled by AMasterFactor.
    TValueTokensType MakeToken(int32_t AFadeState, float ANext, float ATarget, float AVCA,
                               float AMasterFactor) const {
        TValueTokensType t;
        t.next = std::clamp(std::isnan(ANext) ? 0.f : ANext, 0.f, 1.f);
        t.target = ATarget;
        t.fadeState = AFadeState;
        t.VCAParent = AVCA;
        if (Master()) {
            t.next *= AMasterFactor;
            t.target *= AMasterFactor;
        }
        return t;
    }
    // The caller holds the queue's lock. An empty queue takes the writer's
    // token (as MakeToken makes it) as its first (true); otherwise the
    // parameter appends it.
    bool QueueFirstHeld(int32_t AFadeState, float ANext, float ATarget, float AVCA,
                        float AMasterFactor) const {
        TFixtureStateLanes& g = Group();
        const size_t l = Lane();
        if (g.TokenCount[l] != 0) return false;
        const TValueTokensType t = MakeToken(AFadeState, ANext, ATarget, AVCA, AMasterFactor);
        g.Next[l] = t.next;
        Block->Target[Index] = t.target;
        g.FadeState[l] = FadeStateCode(t.fadeState);
        g.VCAParent[l] = t.VCAParent;
        g.TokenCount[l] = 1;
        return true;
    }
    // The caller holds the queue's lock and there are N tokens. Folds the
    // common case, one token that sets the value (true, with the value and
    // its VCA in AValue and AVCA); false leaves the queue to the
    // parameter's general fold.
    bool FoldSingleHeld(uint32_t N, float& AValue, float& AVCA) const {
        TFixtureStateLanes& g = Group();
        const size_t l = Lane();
        if (N != 1 || g.FadeState[l] != 0) return false;
        AValue = g.Next[l];
        AVCA = g.VCAParent[l]; // the VCAFinalvalue from now on
        g.Value[l].store(AValue, std::memory_order_relaxed);
        g.TokenCount[l] = 0;
        return true;
    }
};

// The parameter states of one plot's fixtures in a few large blocks, so
// that a block's pass over the plot streams through memory from one fixture
// to the next instead of starting afresh at each. A fixture's states are one
// run in a block; a block is freed when the last run in it is given back
// (the newest is kept and filled again from its start). Take and GiveBack
// from any thread; a run belongs to its fixture.
class TFixtureStateArena {
  public:
    static constexpr size_t BlockStates = 1024;
    // Room for N states, the run's first (none for N = 0), to be made anew
    // by the caller (TFixtureStateBlock::Reset).
    TFixtureParamState Take(size_t N);
    void GiveBack(TFixtureParamState ARun);
    size_t Blocks() const;

  private:
    struct TBlock {
        std::unique_ptr<TFixtureStateBlock> items;
        size_t used = 0, runs = 0;
    };
    mutable std::mutex FLock;
    std::vector<TBlock> FBlocks; // the last one takes the new runs
};

class TuFixtureParameter {
  public:
    // AState: the parameter's place in its fixture's states; none, one of its own.
    explicit TuFixtureParameter(std::string ACaption = {}, TFixtureParamState AState = {});
    // A fade of the parameter that runs ends with it.
    ~TuFixtureParameter();
    TuFixtureParameter(const TuFixtureParameter&) = delete;
    TuFixtureParameter& operator=(const TuFixtureParameter&) = delete;

    // ---- any thread ----
    // Queues one token: next clamped to 0..1 (target is not); a master's
    // next and target are scaled by AMasterFactor. A full queue drops the
    // token and counts it.
    void SetSingleValue(int32_t AFadeState, float ANext, float ATarget, float AVCA, float AMasterFactor);
    // The same while the caller holds TokensLock().
    void SetSingleValueHeld(int32_t AFadeState, float ANext, float ATarget, float AVCA, float AMasterFactor);
    void SetValue(float AValue) { SetSingleValue(0, AValue, AValue, 1, 1); }
    // The first element of an event, clamped to 0..1, with no master factor.
    void SetEVTValue(const float* AElements, size_t ACount);
    // A preset recall: with a fade time, the parameter moves from its value
    // to AValue along the curve AShape (StepFixtureFades); without one, or
    // with the value it has, it takes the value at once. Either ends a fade
    // of the parameter that is running.
    void SetValuePresetFade(float AValue, double AFadeTimeMs, int32_t AShape);
    // Applies sub-parameter AIndex (switch: the middle of its range; slider:
    // its position in the range); the others are reset.
    void SetSubParameterValue(int32_t AIndex);

    // The lock of the queue: the parameter's own, or the one its fixture
    // shares among all its parameters (ShareTokensLock, before any other
    // thread sees the parameter), so that the block's fold and a module's
    // write of a whole fixture take one lock, not one per parameter.
    TTokensLock& TokensLock() const { return *FLock; }
    void ShareTokensLock(TTokensLock& ALock) { FLock = &ALock; }

    // ---- the plots' block ----
    // Folds the queue into the value and empties it; true when there was a token.
    bool ProcessTokens();
    // The same while the caller holds TokensLock(). Inline for the common
    // case of the block: one token that sets the value.
    bool ProcessTokensHeld() {
        const uint32_t n = FState.TokenCount();
        if (n == 0) return false;
        float v, vca;
        return FState.FoldSingleHeld(n, v, vca) || FoldTokens(n);
    }
    bool HasTokens() const { return QueuedTokens() != 0; }
    // Maxima over the queue (0 with fewer than two tokens; negatives never win).
    float MaxTokensNext() const;
    float MaxTokensTarget() const;
    float MaxTokensVCAParent() const;

    // The output fraction of a value 0..1 (inverse, the user's range, the
    // definition's range).
    float MappSingleValueDMX(float V) const {
        if (Inverse) V = 1 - V;
        V = std::min(1.f, rangeMin + std::max(0.f, rangeMax - rangeMin) * V);
        return minValue + std::max(0.f, maxValue - minValue) * V;
    }
    // The block maps with spans kept in the state, worked out here once the
    // mapping changed (its fixture's next block with needSendDMX does it).
    void RefreshSpans() {
        FState.rangeSpan() = std::max(0.f, FRangeMax - FState.rangeMin());
        FState.valueSpan() = std::max(0.f, FMaxValue - FState.minValue());
        FState.Unmapped() = FState.minValue() == 0 && FState.valueSpan() == 1 &&
                                               FState.rangeMin() == 0 && FState.rangeSpan() == 1;
    }
    // The label of the range a value falls in (when any), then the DMX value in brackets.
    std::string GetDeferedSymbol(float AValue) const;
    std::string GetSymbol() const { return GetDeferedSymbol(Value()); }

    float Value() const { return FState.Value().load(std::memory_order_relaxed); }
    // Loading and the settings lines write the value directly.
    void SetValueDirect(float AValue) { FState.Value().store(AValue, std::memory_order_relaxed); }
    size_t QueuedTokens() const {
        std::lock_guard<TTokensLock> g(*FLock);
        return FState.TokenCount();
    }
    // Tokens dropped on a full queue, by every parameter of the process.
    static uint64_t DroppedTokens();

  private:
    // What a writer reads first.
    std::unique_ptr<TFixtureStateBlock> FOwnState; // made before FState, which may point into it
    TFixtureParamState FState;
    TTokensLock* FLock;
    float FMaxValue = 1, FRangeMax = 1; // read by the block only through the spans

  public:
    // The parameter's place in its fixture's states (see TFixtureStateBlock).
    TFixtureParamState State() const { return FState; }
    int32_t& Channel;
    float &minValue, &maxValue;
    float &rangeMin, &rangeMax;
    // The VCA of the last fold; while a token waits, the first one's (the
    // two share their place, see TFixtureStateLanes::VCAParent).
    float& VCAFinalvalue;
    uint8_t& NumOfAdditionalChannels;
    TFixtureParamType& ParamType;
    bool& Master;
    bool& Inverse;
    bool virtualParam = false;
    // Shown with whole values; such a parameter has no additional settings.
    bool IsInteger = false;
    // The user unfolded the parameter's additional settings (main thread only).
    bool AdditionalSettingsVisible = false;
    int32_t AdditionalChannels[8] = {};

  private:
    std::vector<TValueTokensType> FMoreTokens;
    mutable TTokensLock FOwnLock;

  public:
    int32_t OldChannel = 0;
    std::string Caption;
    std::string ShortCaption;
    std::unique_ptr<std::vector<TSymbolToken>> SymbolList;
    std::unique_ptr<std::vector<TuFixtureSubParameter>> SubParameters;

  private:
    friend class TuFixture;
    friend struct TFixtureHead;
    // The fold of n (> 0) tokens but the common case.
    bool FoldTokens(uint32_t n);
    // Appends a writer's token behind the first (the caller holds
    // TokensLock()); a full queue drops it and counts it.
    void QueueMoreHeld(int32_t AFadeState, float ANext, float ATarget, float AVCA, float AMasterFactor);
    float MaxOf(float TValueTokensType::*AField) const;
    TValueTokensType Token(size_t i) const { return i == 0 ? FState.FirstToken() : FMoreTokens[i - 1]; }
};

// The preset fades of fixture parameters (any thread; one lock guards them,
// so a parameter's destructor waits for a step that writes it). The light
// master steps them once per block before its fixtures fold their tokens:
// each running fade queues its value at ANowMs (FixtureFadeNowMs) and ends
// once it has written its end value.
void StepFixtureFades(double ANowMs);
// The fades' clock in ms: GetElapsedMs unless replaced (tests); null puts it back.
using TFixtureFadeClock = double (*)();
void SetFixtureFadeClock(TFixtureFadeClock AClock);
double FixtureFadeNowMs();
// Ends the fade of AParam, if one runs (its value stays where the fade left it).
void StopFixtureFade(const TuFixtureParameter* AParam);
size_t RunningFixtureFades();

} // namespace tarvo
