/*
 * Queues value tokens for fixture parameters and folds them into one value, with the storage and
 * the preset fades around that. A write takes the queue's lock and puts its token in the
 * parameter's state or, when one waits there already, in FMoreTokens; ProcessTokens later empties
 * both. Fades are writers as well: StepFixtureFades queues through SetValue, so it has to run
 * before the fold for its step to count in that block. The states live in blocks handed out by
 * TFixtureStateArena, or in a block of one that the parameter owns.
 */
#include "modules/light/uFixtureParameter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>

#include "core/base/uBasicUtils.h"
#include "core/model/uMix.h"

namespace tarvo {

namespace {
// Relaxed increments are enough: the count orders no other data.
std::atomic<uint64_t> GDropped{0};
// The gate this thread's fold has closed (null: none).
thread_local const TTokensGate* GFolding = nullptr;
} // namespace

// FOuter remembers the gate this thread was already folding, so that a fold inside another gives
// it back at its end. The store is sequentially consistent to pair with the exchange in
// TTokensLock::lock.
TTokensGate::TFold::TFold(TTokensGate& AGate) : FGate(AGate), FOuter(GFolding) {
    FGate.FClosed.store(true, std::memory_order_seq_cst);
    GFolding = &FGate;
}

TTokensGate::TFold::~TFold() {
    GFolding = FOuter;
    // Release order, so that a writer whose acquire load finds the gate open also sees the emptied
    // queues.
    FGate.FClosed.store(false, std::memory_order_release);
}

bool TTokensLock::KeepWhileFolding() {
    if (GFolding == FGate) return true;
    // Let go before the wait: the fold waits in WaitFree for this very lock, and holding it here
    // would leave both threads waiting for each other.
    unlock();
    for (int n = 0; FGate->FClosed.load(std::memory_order_acquire); ++n)
        if (n > 64) std::this_thread::yield();
    return false;
}

// ---- preset fades ----

namespace {
// A running fade. SetValuePresetFade removes the parameter's old entry before it adds one, so a
// parameter has at most one. Param is not owned; the parameter's destructor takes the entry out.
struct TFixtureFade {
    TuFixtureParameter* Param;
    float From, To;
    double StartMs, TimeMs;
    int32_t Shape;
};
// Taken before a parameter's queue lock, as SetValue is called with it held. Code that holds a
// TokensLock must therefore not call the fade functions that take this one.
std::mutex GFadesLock;
std::vector<TFixtureFade> GFades;
std::atomic<TFixtureFadeClock> GFadeClock{nullptr};

// For callers that hold GFadesLock, which is not recursive.
void StopHeld(const TuFixtureParameter* AParam) {
    std::erase_if(GFades, [AParam](const TFixtureFade& F) { return F.Param == AParam; });
}
} // namespace

void StepFixtureFades(double ANowMs) {
    std::lock_guard<std::mutex> g(GFadesLock);
    std::erase_if(GFades, [ANowMs](const TFixtureFade& F) {
        // A fade from 0.2 to 0.6 over 2000 ms, 500 ms after its start, has t = 0.25; where the
        // curve gives 0.25 too, it queues 0.3.
        const double t = F.TimeMs > 0 ? (ANowMs - F.StartMs) / F.TimeMs : 1;
        if (t >= 1) {
            // Queues To itself, so the end value carries no rounding from the interpolation.
            F.Param->SetValue(F.To);
            return true;
        }
        // A time before StartMs counts as the start of the curve.
        const float x = FadeShapeValue(F.Shape, float(std::max(0.0, t)));
        F.Param->SetValue(F.From + (F.To - F.From) * x);
        return false;
    });
}

// Running fades keep the StartMs they took from the previous clock.
void SetFixtureFadeClock(TFixtureFadeClock AClock) {
    GFadeClock.store(AClock);
}

double FixtureFadeNowMs() {
    // Loaded once, so that a clock replaced by null between the test and the call does no harm.
    const TFixtureFadeClock c = GFadeClock.load();
    return c ? c() : GetElapsedMs();
}

void StopFixtureFade(const TuFixtureParameter* AParam) {
    std::lock_guard<std::mutex> g(GFadesLock);
    StopHeld(AParam);
}

size_t RunningFixtureFades() {
    std::lock_guard<std::mutex> g(GFadesLock);
    return GFades.size();
}

TuFixtureParameter::~TuFixtureParameter() {
    StopFixtureFade(this);
}

namespace {
// Room for ACapacity elements of T at AAt, moved on past them. Large blocks
// start each array one cache line further on than a whole number of pages
// would: arrays a page apart fall in the same cache sets, more of them than
// a set holds, and the pass reads them all at the same index.
// ABase null: only the offset moves on.
template <class T> T* Carve(std::byte* ABase, size_t& AAt, size_t ACapacity) {
    T* const p = ABase ? reinterpret_cast<T*>(ABase + AAt) : nullptr;
    size_t bytes = sizeof(T) * ACapacity;
    // 1024 floats are 4096 bytes and take 4160, which puts the next array one line past the page.
    // Below 64 elements the arrays are packed without gaps.
    if (ACapacity >= 64) bytes = (bytes + 63) / 64 * 64 + 64;
    AAt += bytes;
    return p;
}
} // namespace

// The groups are rounded up to whole eights: a capacity of 10 makes two.
TFixtureStateBlock::TFixtureStateBlock(size_t ACapacity)
    : FCapacity(ACapacity),
      FLanes(std::make_unique<TFixtureStateLanes[]>((ACapacity + TFixtureStateLanes::Lanes - 1) /
                                                    TFixtureStateLanes::Lanes)) {
    // Twice: first from null to learn the size, then into the storage.
    for (int pass = 0; pass < 2; ++pass) {
        std::byte* const base = FStorage.get();
        size_t at = 0;
        // The pointers first (the storage is aligned for them), then the four-byte arrays.
        Param = Carve<TuFixtureParameter*>(base, at, ACapacity);
        Target = Carve<float>(base, at, ACapacity);
        minValue = Carve<float>(base, at, ACapacity);
        valueSpan = Carve<float>(base, at, ACapacity);
        rangeMin = Carve<float>(base, at, ACapacity);
        rangeSpan = Carve<float>(base, at, ACapacity);
        // The bytes come uninitialised; the Reset of each state below gives them their first
        // values.
        if (pass == 0) FStorage.reset(new std::byte[at]);
    }
    for (size_t i = 0; i < ACapacity; ++i)
        Reset(i);
}

// Writes the queue's fields without a lock, so no other thread may be using the state.
void TFixtureStateBlock::Reset(size_t AIndex) {
    TFixtureStateLanes& g = Group(AIndex);
    const size_t l = AIndex % TFixtureStateLanes::Lanes;
    g.TokenCount[l] = 0;
    g.Value[l].store(0, std::memory_order_relaxed);
    g.Next[l] = Target[AIndex] = 0;
    g.FadeState[l] = 0;
    g.VCAParent[l] = 1; // the VCAFinalvalue too
    g.Channel[l] = 0;
    minValue[AIndex] = rangeMin[AIndex] = 0;
    valueSpan[AIndex] = rangeSpan[AIndex] = 1;
    // Agrees with the low ends of 0 and spans of 1 set above; RefreshSpans works it out again once
    // the mapping changes.
    g.Unmapped[l] = 1;
    g.NumOfAdditionalChannels[l] = 0;
    g.ParamType[l] = spt8bits;
    g.Master[l] = g.Inverse[l] = false;
    Param[AIndex] = nullptr;
}

// Looks for room in the newest block only. With 1000 of 1024 states used, a run of 40 opens a new
// block; a run of 3000 gets a block of exactly that size.
TFixtureParamState TFixtureStateArena::Take(size_t N) {
    if (N == 0) return {};
    std::lock_guard<std::mutex> g(FLock);
    if (FBlocks.empty() || FBlocks.back().items->Capacity() - FBlocks.back().used < N) {
        TBlock b;
        b.items = std::make_unique<TFixtureStateBlock>(std::max(BlockStates, N));
        // Growing the vector moves the unique_ptr, not the states, so runs handed out earlier stay
        // valid.
        FBlocks.push_back(std::move(b));
    }
    TBlock& b = FBlocks.back();
    const TFixtureParamState run{b.items.get(), b.used};
    b.used += N;
    ++b.runs;
    return run;
}

// Goes by the block and its count of runs, not by the run's place, so each run may be given back
// once only. The places of a returned run stay unused until its block has no runs left.
void TFixtureStateArena::GiveBack(TFixtureParamState ARun) {
    if (!ARun) return;
    std::lock_guard<std::mutex> g(FLock);
    for (size_t i = 0; i < FBlocks.size(); ++i) {
        TBlock& b = FBlocks[i];
        if (b.items.get() != ARun.Block) continue;
        if (--b.runs == 0) {
            if (i + 1 == FBlocks.size())
                b.used = 0;
            else
                FBlocks.erase(FBlocks.begin() + std::ptrdiff_t(i));
        }
        return;
    }
}

size_t TFixtureStateArena::Blocks() const {
    std::lock_guard<std::mutex> g(FLock);
    return FBlocks.size();
}

// Binds the public references to the state for good, so a shared state must outlive the parameter.
// Only Param is written there; the rest must have been set by Reset.
TuFixtureParameter::TuFixtureParameter(std::string ACaption, TFixtureParamState AState)
    : FOwnState(AState ? nullptr : std::make_unique<TFixtureStateBlock>(1)),
      FState(AState ? AState : TFixtureParamState{FOwnState.get(), 0}), FLock(&FOwnLock),
      Channel(FState.Channel()), minValue(FState.minValue()), maxValue(FMaxValue),
      rangeMin(FState.rangeMin()), rangeMax(FRangeMax), VCAFinalvalue(FState.VCAFinalvalue()),
      NumOfAdditionalChannels(FState.NumOfAdditionalChannels()),
      ParamType(FState.ParamType()), Master(FState.Master()), Inverse(FState.Inverse()),
      Caption(std::move(ACaption)) {
    FState.Param() = this;
}

uint64_t TuFixtureParameter::DroppedTokens() {
    return GDropped.load();
}

void TuFixtureParameter::SetSingleValue(int32_t AFadeState, float ANext, float ATarget, float AVCA,
                                        float AMasterFactor) {
    std::lock_guard<TTokensLock> g(*FLock);
    SetSingleValueHeld(AFadeState, ANext, ATarget, AVCA, AMasterFactor);
}

void TuFixtureParameter::SetSingleValueHeld(int32_t AFadeState, float ANext, float ATarget, float AVCA,
                                            float AMasterFactor) {
    // Set under the lock together with the token, so a fold that checks MayHoldTokens under that
    // lock cannot miss it.
    FLock->MarkQueuedHeld();
    if (!FState.QueueFirstHeld(AFadeState, ANext, ATarget, AVCA, AMasterFactor))
        QueueMoreHeld(AFadeState, ANext, ATarget, AVCA, AMasterFactor);
}

// Token i (from 1) is FMoreTokens[i - 1], so the vector holds one fewer than TokenCount.
void TuFixtureParameter::QueueMoreHeld(int32_t AFadeState, float ANext, float ATarget, float AVCA,
                                       float AMasterFactor) {
    const uint32_t n = FState.TokenCount();
    if (n >= FixtureTokensMax) {
        GDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    FMoreTokens.push_back(FState.MakeToken(AFadeState, ANext, ATarget, AVCA, AMasterFactor));
    FState.TokenCount() = uint16_t(n + 1);
}

void TuFixtureParameter::SetEVTValue(const float* AElements, size_t ACount) {
    if (!AElements || ACount == 0) return;
    // NaN is replaced first because clamp would let it through. The clamp is needed here for the
    // target, which MakeToken leaves as it is.
    float v = std::clamp(std::isnan(AElements[0]) ? 0.f : AElements[0], 0.f, 1.f);
    SetSingleValue(0, v, v, 1, 1);
}

void TuFixtureParameter::SetValuePresetFade(float AValue, double AFadeTimeMs, int32_t AShape) {
    // The value of the last fold; tokens still waiting do not count in it.
    const float from = Value();
    std::lock_guard<std::mutex> g(GFadesLock);
    StopHeld(this);
    // A NaN time makes no fade either.
    if (!(AFadeTimeMs > 0) || AValue == from) {
        SetValue(AValue);
        return;
    }
    // Queues nothing yet: the fade's first token comes from the next StepFixtureFades.
    GFades.push_back({this, from, AValue, FixtureFadeNowMs(), AFadeTimeMs, AShape});
}

// The caller sets the switch or slider value of AIndex beforehand; it is read here, not passed.
void TuFixtureParameter::SetSubParameterValue(int32_t AIndex) {
    if (!SubParameters || AIndex < 0 || size_t(AIndex) >= SubParameters->size()) return;
    std::vector<TuFixtureSubParameter>& subs = *SubParameters;
    for (size_t i = 0; i < subs.size(); ++i)
        if (i != size_t(AIndex)) {
            subs[i].valueLongBool = false;
            subs[i].valueFloat = 0;
        }
    const TuFixtureSubParameter& s = subs[size_t(AIndex)];
    float f = 0;
    switch (s.typ) {
    case stb:
    case sts:
        // A switch that is off queues nothing, though the others have been reset by now.
        if (!s.valueLongBool) return;
        f = 0.5f;
        break;
    case stv:
    case std_:
        f = s.valueFloat;
        break;
    default:
        return;
    }
    // The range is in raw DMX values: a switch over 100 to 150 gives 125 / 255, about 0.49.
    SetValue((s.min + (s.max - s.min) * f) / 255.f);
}

// Takes no lock itself, as FoldTokens calls it with the queue already held and the lock is not
// recursive.
float TuFixtureParameter::MaxOf(float TValueTokensType::*AField) const {
    const uint32_t n = FState.TokenCount();
    if (n < 2) return 0;
    float m = 0;
    for (uint32_t i = 0; i < n; ++i)
        m = std::max(m, Token(i).*AField);
    return m;
}

float TuFixtureParameter::MaxTokensNext() const {
    std::lock_guard<TTokensLock> g(*FLock);
    return MaxOf(&TValueTokensType::next);
}
float TuFixtureParameter::MaxTokensTarget() const {
    std::lock_guard<TTokensLock> g(*FLock);
    return MaxOf(&TValueTokensType::target);
}
float TuFixtureParameter::MaxTokensVCAParent() const {
    std::lock_guard<TTokensLock> g(*FLock);
    return MaxOf(&TValueTokensType::VCAParent);
}

// Leaves MayHoldTokens set: the lock may guard other parameters' queues, which this does not fold.
bool TuFixtureParameter::ProcessTokens() {
    std::lock_guard<TTokensLock> g(*FLock);
    return ProcessTokensHeld();
}

// The caller holds the queue's lock or folds inside the closed gate. A lone token of fade state 0
// is normally settled by FoldSingleHeld before it gets here.
bool TuFixtureParameter::FoldTokens(uint32_t n) {
    float value = Value();
    if (n == 1) {
        const TValueTokensType t = FState.FirstToken();
        switch (t.fadeState) {
        case 0:
            value = t.next;
            break;
        case 1:
            // Moves towards the target only: at value 0.5, a token with next 0.6 and target 0.2 is
            // falling, and min keeps 0.5.
            value = t.next > t.target ? std::min(t.next, value) : std::max(t.next, value);
            break;
        case 2:
            value = std::min(t.next, value);
            break;
        default:
            break;
        }
        VCAFinalvalue = t.VCAParent;
    } else {
        // With several tokens their fade states play no part; the highest target gives the
        // direction and the highest next the step. At 0.9, two plain writes of 0.2 and 0.7 give T
        // = N = 0.7, and the value falls to 0.7. A value equal to T stays.
        const float T = MaxOf(&TValueTokensType::target);
        const float N = MaxOf(&TValueTokensType::next);
        VCAFinalvalue = MaxOf(&TValueTokensType::VCAParent);
        if (value > T)
            value = std::min(N, value);
        else if (value < T)
            value = std::max(N, value);
        FMoreTokens.clear();
    }
    FState.Value().store(value, std::memory_order_relaxed);
    // Zeroed after the maxima are taken, as MaxOf reads the count.
    FState.TokenCount() = 0;
    return true;
}

std::string TuFixtureParameter::GetDeferedSymbol(float AValue) const {
    std::string s;
    if (SymbolList && !SymbolList->empty()) {
        const std::vector<TSymbolToken>& l = *SymbolList;
        s = l.back().symbol;
        for (size_t i = 1; i < l.size(); ++i)
            if (l[i].value > AValue) {
                s = l[i - 1].symbol;
                break;
            }
    }
    // The label goes by the value as given, the number by the mapped one: an output of 0.5 is
    // 127.5 and shows as 128 in the default rounding mode.
    const float m = MappSingleValueDMX(AValue);
    s += " (" + std::to_string(int32_t(std::nearbyint(m * 255.f))) + ")";
    return s;
}

} // namespace tarvo
