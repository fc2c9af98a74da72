#include "modules/light/uFixture.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TARVO_FIXTURE_AVX2 1
#endif

#include "core/base/uEngineFormat.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/devices/uDriverGuards.h"
#include "modules/light/uFixtureDefinition.h"
#include "modules/light/uLightMaster.h"

namespace tarvo {

namespace {

int64_t NewFixtureID() {
    static std::atomic<int64_t> next{[] {
        std::random_device rd;
        return int64_t((uint64_t(rd()) << 24) & 0x7FFFFFFFFF000000ull) + 1;
    }()};
    return next.fetch_add(1);
}

bool TryStrToInt64(const std::string& AText, int64_t& AValue) {
    const char* b = AText.data();
    const char* e = b + AText.size();
    auto [p, ec] = std::from_chars(b, e, AValue);
    return ec == std::errc() && p == e && b != e;
}

} // namespace

TFixtureWatchers FixtureWatchers;

namespace {
thread_local int FixtureEditDepth = 0;
thread_local bool RigChangePending = false;
std::atomic<uint64_t> RigGeneration{0};
} // namespace

TFixtureEditScope::TFixtureEditScope() {
    ++FixtureEditDepth;
}

TFixtureEditScope::~TFixtureEditScope() {
    if (--FixtureEditDepth != 0) return;
    if (FixtureWatchers.Settled) FixtureWatchers.Settled();
    if (std::exchange(RigChangePending, false) && FixtureWatchers.RigChanged) FixtureWatchers.RigChanged();
}

void NotifyRigChanged() {
    if (FixtureEditDepth > 0)
        RigChangePending = true;
    else if (FixtureWatchers.RigChanged)
        FixtureWatchers.RigChanged();
}

uint64_t FixtureRigGeneration() {
    return RigGeneration.load(std::memory_order_acquire);
}

void FixtureRigChanged() {
    RigGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void FixtureRebuilt(TuFixture* AFixture) {
    if (FixtureWatchers.Rebuilt) FixtureWatchers.Rebuilt(AFixture);
}

// ---- TuFixture ------------------------------------------------------------------------

TFixtureHead* TFixtureHeadPool::Take() {
    std::lock_guard<std::mutex> g(FLock);
    if (!FFree.empty()) {
        TFixtureHead* const h = FFree.back();
        FFree.pop_back();
        std::destroy_at(h);
        return new (h) TFixtureHead(&FGate);
    }
    if (FUsed == ChunkHeads) {
        FChunks.push_back(std::make_unique<TFixtureHead[]>(ChunkHeads));
        FUsed = 0;
    }
    TFixtureHead* const h = &FChunks.back()[FUsed++];
    std::destroy_at(h);
    return new (h) TFixtureHead(&FGate);
}

void TFixtureHeadPool::GiveBack(TFixtureHead* AHead) {
    if (!AHead) return;
    std::lock_guard<std::mutex> g(FLock);
    FFree.push_back(AHead);
}

TuFixture::TuFixture(TuPlot* APlot)
    : FPlot(APlot), FHeadPool(APlot ? APlot->HeadPool() : nullptr),
      FOwnHead(FHeadPool ? nullptr : std::make_unique<TFixtureHead>()),
      FHead(FHeadPool ? FHeadPool->Take() : FOwnHead.get()), needSendDMX(FHead->needSendDMX),
      MainMasterHasChanged(FHead->MainMasterHasChanged), IsGroup(FHead->IsGroup), VCACoeff(FHead->VCACoeff),
      LastCalcTime(FHead->LastCalcTime), FUID(NewFixtureID()) {
    FHead->Owner = this;
}

TuFixture::~TuFixture() {
    FixtureRigChanged();
    if (FixtureWatchers.Released) FixtureWatchers.Released(this);
    ClearParametersList();
    if (FHeadPool) FHeadPool->GiveBack(FHead);
}

void TuFixture::TParamStates::Reserve(std::shared_ptr<TFixtureStateArena> AArena, size_t ACapacity) {
    *this = {};
    if (AArena) {
        items = AArena->Take(ACapacity);
        FArena = std::move(AArena);
    } else {
        if (ACapacity > 0) {
            FOwn = std::make_unique<TFixtureStateBlock>(ACapacity);
            items = {FOwn.get(), 0};
        }
    }
    capacity = ACapacity;
}

void TuFixture::ClearParametersList() {
    R.clear();
    G.clear();
    B.clear();
    paramsList.clear();
    FOwned.clear();
    FStates = {};
    HasRGBParams = HasSubParameters = false;
    SyncHead();
}

void TuFixture::SyncHead() {
    TFixtureHead& h = *FHead;
    h.States = FStates.items;
    h.ListIsStates = StatesAreTheList();
    h.N = h.ListIsStates ? uint32_t(FStates.size) : 0;
}

bool TuFixture::CreateParamsFromString(const std::string& ACommaText) {
    CommatextFile = ACommaText;
    const std::vector<std::string> lines = SplitFixtureDefinition(ACommaText);
    if (RampCount < 1) return true;
    if (RampCount > FixtureRampMax) {
        TraceError("fixture " + FCaption + ": ramp count " + std::to_string(RampCount) + " outside 1..512",
                   true);
        return false;
    }
    int64_t perCopy = 0;
    std::string lower;
    for (const std::string& l : lines)
        if (ClassifyFixtureLine(l, lower) == TFixtureLineKind::Channel) ++perCopy;
    if (perCopy * RampCount > FixtureParametersMax) {
        TraceError("fixture " + FCaption + ": definition refused, more than 4096 parameters", true);
        return false;
    }
    if (!FOwned.empty()) {
        TraceError("fixture " + FCaption + ": a definition is read into a fixture without parameters", true);
        return false;
    }
    // Every channel line but a fine one makes a parameter: room for all of them.
    FStates.Reserve(FPlot ? FPlot->StateArena() : nullptr, size_t(perCopy * RampCount));
    for (int32_t i = 1; i <= RampCount; ++i)
        for (const std::string& l : lines)
            ParseFileLine(l, RampCount, i);
    SyncHead();
    return true;
}

void TuFixture::ParseFileLine(const std::string& ALine, int32_t ACount, int32_t ACurrent) {
    try {
        std::string st;
        const TFixtureLineKind kind = ClassifyFixtureLine(ALine, st);
        if (kind == TFixtureLineKind::Empty || kind == TFixtureLineKind::Comment) return;
        TuFixtureParameter* last = paramsList.empty() ? nullptr : paramsList.back();
        const std::string C = last ? LowerCaseASCII(last->Caption) : std::string();
        if (kind == TFixtureLineKind::Value) {
            if (!last) return;
            TFixtureValueLine v;
            if (!ParseFixtureValueLine(st, v)) throw std::runtime_error("bad value line: " + st);
            if (v.kind == "d") last->Master = true;
            if (!v.label.empty()) {
                const std::string label = C + " - " + v.label;
                if (!last->SymbolList) last->SymbolList = std::make_unique<std::vector<TSymbolToken>>();
                if (!last->SubParameters)
                    last->SubParameters = std::make_unique<std::vector<TuFixtureSubParameter>>();
                TuFixtureSubParameter sp;
                sp.caption = label;
                sp.min = float(v.low);
                sp.max = float(v.high);
                sp.ParentParameter = last;
                sp.typ = v.kind == "d"   ? std_
                         : v.kind == "v" ? stv
                         : v.kind == "s" ? sts
                         : v.kind == "f" ? stf
                                         : stb;
                last->SubParameters->push_back(sp);
                HasSubParameters = true;
                last->SymbolList->push_back({float(v.low) / 255.f, label});
            } else {
                last->minValue = float(v.low) / 255.f;
                last->maxValue = float(v.high) / 255.f;
                last->RefreshSpans();
            }
            return;
        }
        if (last &&
            (st == C + "f" || (st.find(C) != std::string::npos && (st.find("fine") != std::string::npos ||
                                                                   st.find("low") != std::string::npos)))) {
            last->ParamType = spt16hilo;
            last->Caption = C + " 16bits";
            ++BaseChannel;
            return;
        }
        if (FStates.size >= FStates.capacity) throw std::logic_error("more parameters than channel lines");
        // The next free state, made anew: a line that failed half-way may have left its values.
        const TFixtureParamState state = FStates.items + FStates.size;
        state.Block->Reset(state.Index);
        auto p = std::make_unique<TuFixtureParameter>(ACount > 1 ? st + std::to_string(ACurrent) : st, state);
        p->ShareTokensLock(FHead->Lock);
        ++BaseChannel;
        p->Channel = p->OldChannel = BaseChannel;
        std::vector<TuFixtureParameter*>* colour = nullptr;
        if (st == "r" || st == "red") {
            colour = &R;
            p->ShortCaption = "r";
        } else if (st == "g" || st == "green") {
            colour = &G;
            p->ShortCaption = "g";
        } else if (st == "b" || st == "blue") {
            colour = &B;
            p->ShortCaption = "b";
        } else {
            p->ShortCaption = st;
        }
        // Owned first, listed by colour last: a failure between the lists never leaves a freed
        // parameter in one of them.
        paramsList.push_back(p.get());
        try {
            FOwned.push_back(std::move(p));
        } catch (...) {
            paramsList.pop_back();
            throw;
        }
        ++FStates.size;
        if (colour) colour->push_back(FOwned.back().get());
        HasRGBParams = !R.empty() && !G.empty() && !B.empty();
    } catch (const std::exception& E) {
        TraceExceptionProcArg("ParseFileLine", FCaption, E);
    }
}

bool TuFixture::doApplyRampCount(int32_t ARampCount) {
    TFixtureEditScope scope;
    TraceLog("doApplyRampCount", false);
    if (ARampCount < 1 || ARampCount > FixtureRampMax) {
        TraceError("fixture " + FCaption + ": ramp count " + std::to_string(ARampCount) + " outside 1..512",
                   true);
        return false;
    }
    bool ok = true;
    {
        TLockedScope lock(Lockers.MainAudioLock);
        const int32_t oldRamp = RampCount;
        const int32_t base = paramsList.empty() ? 0 : paramsList.front()->Channel - 1;
        RampCount = ARampCount;
        // A refused rebuild keeps the list as it was.
        TParamStates states;
        std::vector<std::unique_ptr<TuFixtureParameter>> owned;
        std::vector<TuFixtureParameter*> list, r, g, b;
        std::swap(states, FStates);
        owned.swap(FOwned);
        list.swap(paramsList);
        r.swap(R);
        g.swap(G);
        b.swap(B);
        const bool rgb = HasRGBParams, subs = HasSubParameters;
        HasRGBParams = HasSubParameters = false;
        BaseChannel = base;
        ok = CreateParamsFromString(CommatextFile);
        if (!ok) {
            RampCount = oldRamp;
            FOwned.swap(owned);
            std::swap(states, FStates);
            paramsList.swap(list);
            R.swap(r);
            G.swap(g);
            B.swap(b);
            HasRGBParams = rgb;
            HasSubParameters = subs;
        } else {
            CountAdditionalChannels();
            // No group may keep the parameters about to be freed.
            if (FPlot && !IsGroup) FPlot->updateGroupChannels(this);
            needSendDMX = true;
        }
        SyncHead();
    }
    if (FPlot) FPlot->postHasChangedMessage();
    if (ok) FixtureRebuilt(this);
    return ok;
}

int32_t TuFixture::CalcPacketSize() const {
    int32_t size = 0;
    for (const TuFixtureParameter* p : paramsList) {
        const int32_t e = Is16Bits(p->ParamType) ? 1 : 0;
        size = std::max(size, p->Channel + e);
        for (int32_t a : p->AdditionalChannels)
            if (a != 0) size = std::max(size, a + e);
    }
    return size;
}

void TuFixture::CountAdditionalChannels() {
    for (TuFixtureParameter* p : paramsList) {
        uint8_t n = 0;
        for (int32_t a : p->AdditionalChannels)
            if (a != 0) ++n;
        // Written only when it changes: the block reads it.
        if (p->NumOfAdditionalChannels != n) p->NumOfAdditionalChannels = n;
    }
}

void TuFixture::IncrementChannelsFromFirst() {
    if (paramsList.size() < 2) return;
    int32_t c = paramsList[0]->Channel + (Is16Bits(paramsList[0]->ParamType) ? 1 : 0);
    for (size_t i = 1; i < paramsList.size(); ++i) {
        paramsList[i]->Channel = c + 1;
        c += Is16Bits(paramsList[i]->ParamType) ? 2 : 1;
    }
}

void TuFixture::ChannelsChanged(bool AFirstEdited) {
    TuMasterLightPanel* master = FPlot ? FPlot->ParentMasterDMXPanel : nullptr;
    for (size_t i = 0; i < paramsList.size(); ++i) {
        TuFixtureParameter* p = paramsList[i];
        if (p->OldChannel == p->Channel) continue;
        if (master) master->doClearChannel(p->OldChannel);
        p->OldChannel = p->Channel;
        if (i == 0 && AFirstEdited && !TarvoSettings.LoadingOrSaving.IsOn()) {
            IncrementChannelsFromFirst();
            // The followers moved too: their old channels are cleared in the same pass.
        }
    }
    if (FPlot && !TarvoSettings.LoadingOrSaving.IsOn()) FPlot->updateGroupChannels(this);
    CountAdditionalChannels();
    needSendDMX = true;
    if (FPlot) FPlot->postHasChangedMessage();
}

std::string TuFixture::GetParametersListCommaText() const {
    std::vector<std::string> c;
    for (const TuFixtureParameter* p : paramsList)
        c.push_back(p->Caption);
    return JoinCommaText(c, true);
}

// ---- the block ----

bool TuFixture::JustStopped() const {
    const double now = EngineClockMs;
    return std::abs(LastCalcTime - (now - EngineFormatValues.TickCountIncrement)) < 0.1;
}

bool TuFixture::Isrunning() const {
    return LastCalcTime == double(EngineClockMs);
}

bool TuFixture::ProcessJustStopped() {
    if (!LightPolicy.LightClearOnStop.IsOn() || !JustStopped()) return false;
    for (TuFixtureParameter* p : paramsList)
        if (p->Master) {
            ClearMasterValue(*p);
            FillBytes(*p);
        }
    return true;
}

namespace {

// The output level of a parameter's folded value V (its token's VCA
// AVCAFinal): a master's through the dimmers, then mapped.
inline float OutputLevel(TFixtureParamState S, float V, float AVCAFinal, float AMasterDimmer, float AVCA) {
    if (S.Master()) V = std::min(1.f, V * AMasterDimmer * AVCA * AVCAFinal);
    return S.MapLevel(V);
}

// WriteLevel's general case: level ALevel at the parameter's channel and
// its additional ones, any type, traced or not.
[[gnu::noinline]] void WriteLevelGeneral(TFixtureParamState S, const TuFixtureParameter& P,
                                         TDMXByteArray& AFrame, TDMXByteArray& AMarks, float ALevel,
                                         bool ATrace) {
    const TFixtureParamType type = S.ParamType();
    WriteDMXSlot(AFrame, AMarks, type, ALevel, S.Channel() - 1, ATrace);
    if (S.NumOfAdditionalChannels() >= 1)
        for (int32_t a : P.AdditionalChannels)
            if (a > 0) WriteDMXSlot(AFrame, AMarks, type, ALevel, a - 1, ATrace);
}

// One parameter's folded value V (and its token's VCA) as its output level
// into the frame (and the additional channels of its parameter, *AParam,
// only read when it has some). No last level is kept: whether the frame
// moved is for the hand-over's compare with the last frame queued to say.
// ATrace: "trace DMX out" is on. The common case, one untraced byte, stays
// inline.
[[gnu::always_inline]] inline void WriteLevel(TFixtureParamState S, float V, float AVCAFinal,
                                              TuFixtureParameter* const* AParam, TDMXByteArray& AFrame,
                                              TDMXByteArray& AMarks, float AMasterDimmer, float AVCA,
                                              bool ATrace) {
    const float v = OutputLevel(S, V, AVCAFinal, AMasterDimmer, AVCA);
    const int32_t slot = S.Channel() - 1;
    if (S.ParamType() != spt8bits || S.NumOfAdditionalChannels() >= 1 || ATrace || uint32_t(slot) >= DMXSlots)
        [[unlikely]]
        return WriteLevelGeneral(S, **AParam, AFrame, AMarks, v, ATrace);
    WriteDMXSlot(AFrame, AMarks, spt8bits, v, slot, false);
}

inline void WriteLevel(TFixtureParamState S, TuFixtureParameter* const* AParam, TDMXByteArray& AFrame,
                       TDMXByteArray& AMarks, float AMasterDimmer, float AVCA, bool ATrace) {
    WriteLevel(S, S.Value().load(std::memory_order_relaxed), S.VCAFinalvalue(), AParam, AFrame, AMarks,
                      AMasterDimmer, AVCA, ATrace);
}

// What one block's pass over a fixture's states reads besides them.
struct TStatesPass {
    TFixtureParamState states; // the first
    TuFixtureParameter* const* params;
    size_t n;
    TuPlot* plot;
    float dimmer, vca;
    bool masters; // the main master changed: masters are written without tokens
};

// One parameter of a pass: folds its tokens and writes its level (HasPlot);
// true when it wrote one. See FoldAndWrite.
template <bool All, bool Trace, bool HasPlot>
[[gnu::always_inline]] inline bool FoldAndWriteOne(const TStatesPass& B, TFixtureParamState S,
                                                   TuFixtureParameter* const* AParam, TDMXByteArray* AFrame,
                                                   TDMXByteArray* AMarks) {
    if constexpr (All) (*AParam)->RefreshSpans();
    const uint32_t tokens = S.TokenCount();
    float v, vcaFinal;
    // The common case, one token that sets the value: its value and VCA
    // go on from the token, not read back from the state.
    if (!S.FoldSingleHeld(tokens, v, vcaFinal)) [[unlikely]] {
        if (tokens != 0)
            (*AParam)->ProcessTokensHeld(); // the general fold
        else if (!All && !(B.masters && S.Master()))
            return false;
        v = S.Value().load(std::memory_order_relaxed);
        vcaFinal = S.VCAFinalvalue();
    }
    if constexpr (HasPlot) {
        WriteLevel(S, v, vcaFinal, AParam, *AFrame, *AMarks, B.dimmer, B.vca, Trace);
        return true;
    }
    return false;
}

#if defined(__SSE2__)
// Four bytes (0 or 1 each) as four 32-bit lanes, all ones where the byte is set.
inline __m128i ByteFlags(const bool* AFlags) {
    uint32_t w;
    std::memcpy(&w, AFlags, 4);
    const __m128i z = _mm_setzero_si128();
    const __m128i b = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(w)), z), z);
    return _mm_cmpgt_epi32(b, z);
}

inline __m128 Select(__m128 AMask, __m128 AIf, __m128 AElse) {
    return _mm_or_ps(_mm_and_ps(AMask, AIf), _mm_andnot_ps(AMask, AElse));
}

// A run's place in its block: the groups of the fields the pass reads and
// the mapping's arrays from the run's first state, copied out of the block
// once a pass, so that storing into the states never makes the compiler
// read the block's pointers again.
struct TRunFields {
    static constexpr size_t L = TFixtureStateLanes::Lanes;
    TFixtureStateLanes *Groups, *GroupsEnd; // the block's
    size_t First;                           // the run's first state in the block
    const float *minValue, *valueSpan, *rangeMin, *rangeSpan;

    explicit TRunFields(TFixtureParamState AFirst) {
        const TFixtureStateBlock& b = *AFirst.Block;
        const size_t i = AFirst.Index;
        Groups = &b.Group(0);
        GroupsEnd = Groups + (b.Capacity() + L - 1) / L;
        First = i;
        minValue = b.minValue + i;
        valueSpan = b.valueSpan + i;
        rangeMin = b.rangeMin + i;
        rangeSpan = b.rangeSpan + i;
    }
    // The group of the run's state AIndex, and its lane there.
    TFixtureStateLanes& Group(size_t AIndex) const { return Groups[(First + AIndex) / L]; }
    size_t Lane(size_t AIndex) const { return (First + AIndex) % L; }
    // Asks ahead for the lines of sixteen states from AAt on: the next
    // fixture's run, which mostly follows this one in the block; the
    // mapping's only when asked (AMapped).
    void Prefetch(size_t AAt, bool AMapped) const {
        const char* const g = reinterpret_cast<const char*>(&Group(AAt));
        for (size_t k = 0; k < 2 * sizeof(TFixtureStateLanes); k += 64)
            __builtin_prefetch(g + k, 1);
        if (AMapped) {
            __builtin_prefetch(minValue + AAt);
            __builtin_prefetch(valueSpan + AAt);
            __builtin_prefetch(rangeMin + AAt);
            __builtin_prefetch(rangeSpan + AAt);
        }
    }
};

// N narrow fields from AField as one word.
template <class TWord, class T> [[gnu::always_inline]] inline TWord Word(const T* AField) {
    TWord w;
    std::memcpy(&w, AField, sizeof(TWord));
    return w;
}

// Whether the four parameters from lane ALane of group G each hold one token
// with fade state 0 and are one byte in the frame with no additional
// channel (the channels are checked apart). The eight-wide pass reads the
// same from the group's narrow line (NarrowAsCommon).
[[gnu::always_inline]] inline bool PlainFour(const TFixtureStateLanes& G, size_t ALane) {
    static_assert(sizeof(*G.TokenCount) == 2);
    constexpr uint64_t ones = 0x0001000100010001ull;
    const uint32_t others = Word<uint32_t>(G.FadeState + ALane) |
                            Word<uint32_t>(G.NumOfAdditionalChannels + ALane) |
                            Word<uint32_t>(G.ParamType + ALane);
    return Word<uint64_t>(G.TokenCount + ALane) == ones && others == 0;
}

// The values of ALanes parameters from lane ALane of group G, each with one
// token that sets it: the token's value becomes the parameter's, one atomic
// store each (read from any thread). The caller stores their VCAs and
// empties their queues.
template <size_t ALanes> [[gnu::always_inline]] inline void FoldLanes(TFixtureStateLanes& G, size_t ALane) {
#pragma GCC unroll 8
    for (size_t k = ALane; k < ALane + ALanes; ++k)
        G.Value[k].store(G.Next[k], std::memory_order_relaxed);
}

// The four parameters from AIndex of run R in one go (AIndex's lane 0 or
// 4), when each has one token that sets its value and is one byte in the
// frame (no other type, no additional channel, a channel inside the frame);
// false, nothing done, otherwise. The same results as four times
// FoldAndWriteOne, the same arithmetic in the same order; AChanged is set
// when they are written.
[[gnu::always_inline]] inline bool FoldAndWriteFour(const TRunFields& R, size_t AIndex, TDMXByteArray& AFrame,
                                                    TDMXByteArray& AMarks, __m128 ADimmer, __m128 AVCA,
                                                    bool& AChanged) {
    TFixtureStateLanes& G = R.Group(AIndex);
    const size_t l = R.Lane(AIndex);
    const auto Lanes = [l](const float* AField) { return _mm_loadu_ps(AField + l); };
    const auto Floats = [AIndex](const float* AField) { return _mm_loadu_ps(AField + AIndex); };
    if (!PlainFour(G, l)) return false;
    const __m128i slots =
        _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(G.Channel + l)), _mm_set1_epi32(1));
    const __m128i inside = _mm_and_si128(_mm_cmpgt_epi32(slots, _mm_set1_epi32(-1)),
                                         _mm_cmplt_epi32(slots, _mm_set1_epi32(int32_t(DMXSlots))));
    if (_mm_movemask_epi8(inside) != 0xFFFF) return false;

    // The fold: each token's value and VCA become the parameter's (the
    // VCA where it is already).
    const __m128 next = Lanes(G.Next), vcaFinal = Lanes(G.VCAParent);
    FoldLanes<4>(G, l);
    std::memset(G.TokenCount + l, 0, 4 * sizeof(*G.TokenCount));
    // The output level: a master's through the dimmers, then mapped.
    const __m128 one = _mm_set1_ps(1);
    const __m128 dimmed = _mm_min_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(next, ADimmer), AVCA), vcaFinal), one);
    __m128 v = Select(_mm_castsi128_ps(ByteFlags(G.Master + l)), dimmed, next);
    v = Select(_mm_castsi128_ps(ByteFlags(G.Inverse + l)), _mm_sub_ps(one, v), v);
    __m128 level;
    if (Word<uint32_t>(G.Unmapped + l) == 0x01010101u) {
        // 0 + 1 x v, as the mapping below gives it.
        level = _mm_min_ps(_mm_add_ps(_mm_setzero_ps(), v), one);
    } else {
        v = _mm_min_ps(_mm_add_ps(Floats(R.rangeMin), _mm_mul_ps(Floats(R.rangeSpan), v)), one);
        level = _mm_add_ps(Floats(R.minValue), _mm_mul_ps(Floats(R.valueSpan), v));
    }
    AChanged = true;

    // The bytes, rounded half to even as RoundHalfEven does, merged: a slot
    // already written this block keeps the higher byte.
    const __m128i words =
        _mm_and_si128(_mm_cvtps_epi32(_mm_mul_ps(level, _mm_set1_ps(255.f))), _mm_set1_epi32(0xFF));
    const auto bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(words, words), words)));
    alignas(16) int32_t s[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(s), slots);
    if (s[1] == s[0] + 1 && s[2] == s[0] + 2 && s[3] == s[0] + 3) {
        // Side by side, as a fixture's channels mostly are.
        uint32_t frame, marks;
        std::memcpy(&frame, AFrame.data() + s[0], 4);
        std::memcpy(&marks, AMarks.data() + s[0], 4);
        const __m128i b = _mm_cvtsi32_si128(int32_t(bytes)), f = _mm_cvtsi32_si128(int32_t(frame));
        const __m128i free = _mm_cmpeq_epi8(_mm_cvtsi32_si128(int32_t(marks)), _mm_setzero_si128());
        const __m128i merged =
            _mm_or_si128(_mm_and_si128(free, b), _mm_andnot_si128(free, _mm_max_epu8(f, b)));
        frame = uint32_t(_mm_cvtsi128_si32(merged));
        marks = 0x01010101u * smByte;
        std::memcpy(AFrame.data() + s[0], &frame, 4);
        std::memcpy(AMarks.data() + s[0], &marks, 4);
    } else {
        for (size_t k = 0; k < 4; ++k) {
            const auto slot = size_t(s[k]);
            const auto x = uint8_t(bytes >> (8 * k));
            AFrame[slot] = AMarks[slot] ? std::max(AFrame[slot], x) : x;
            AMarks[slot] = smByte;
        }
    }
    return true;
}
#endif

#if defined(TARVO_FIXTURE_AVX2)
bool DetectAVX2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool HasAVX2 = DetectAVX2();

template <class T> [[gnu::target("avx2"), gnu::always_inline]] inline __m256i Ints8(const T* AField) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(AField));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 Floats8(const float* AField) {
    return _mm256_loadu_ps(AField);
}
// Eight bytes (0 or 1 each) as eight lanes, all ones where the byte is set.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 Flags8(const bool* AFlags) {
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(AFlags));
    return _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_cvtepu8_epi32(b), _mm256_setzero_si256()));
}

// A group's narrow fields, TokenCount to ParamType, fill its second cache
// line: two compares with the line of the common case (one token each, fade
// state 0, no master nor inverse, no mapping, one byte in the frame, no
// additional channel) give a bit a byte, set where it is as there.
constexpr size_t NarrowAt = offsetof(TFixtureStateLanes, TokenCount);
static_assert(NarrowAt == 64 && offsetof(TFixtureStateLanes, ParamType) + TFixtureStateLanes::Lanes == 128);
struct alignas(32) TNarrowLine {
    uint8_t Bytes[64];
};
constexpr TNarrowLine CommonNarrowLine() {
    TNarrowLine r{};
    for (size_t k = 0; k < TFixtureStateLanes::Lanes; ++k) {
        r.Bytes[offsetof(TFixtureStateLanes, TokenCount) - NarrowAt + 2 * k] = 1; // little end
        r.Bytes[offsetof(TFixtureStateLanes, Unmapped) - NarrowAt + k] = 1;
    }
    return r;
}
constexpr TNarrowLine CommonNarrow = CommonNarrowLine();
// The bits of a field of the line.
constexpr uint64_t NarrowBits(size_t AOffset, size_t ASize) {
    return ((uint64_t(1) << ASize) - 1) << (AOffset - NarrowAt);
}
constexpr uint64_t PlainBits =
    NarrowBits(offsetof(TFixtureStateLanes, TokenCount), 16) |
    NarrowBits(offsetof(TFixtureStateLanes, FadeState), 8) |
    NarrowBits(offsetof(TFixtureStateLanes, NumOfAdditionalChannels), 8) |
    NarrowBits(offsetof(TFixtureStateLanes, ParamType), 8);
constexpr uint64_t NeitherMasterNorInverseBits =
    NarrowBits(offsetof(TFixtureStateLanes, Master), 8) | NarrowBits(offsetof(TFixtureStateLanes, Inverse), 8);
constexpr uint64_t UnmappedBits = NarrowBits(offsetof(TFixtureStateLanes, Unmapped), 8);

// Half the line from AAt (0 or 32): its 32 bits.
[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t NarrowHalfAsCommon(const char* ALine, size_t AAt) {
    const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ALine + AAt));
    const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(CommonNarrow.Bytes + AAt));
    return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(g, c)));
}
[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t NarrowAsCommon(const TFixtureStateLanes& G) {
    const char* const line = reinterpret_cast<const char*>(&G) + NarrowAt;
    return NarrowHalfAsCommon(line, 0) | NarrowHalfAsCommon(line, 32) << 32;
}

// FoldAndWriteFour's work eight parameters at a time from AFrom (the first
// of a group) while eight remain in the run's AN: the index of the first
// eight it could not take (or of the rest, fewer than eight), everything
// before it done (AChanged set when it took any). It reads
// and writes a group's three lines and of the block's further arrays only
// the mapping, where there is one.
constexpr size_t PrefetchGroups = 8;
[[gnu::target("avx2")]] size_t FoldAndWriteEights(const TRunFields& ARun, size_t AFrom, size_t AN,
                                                  TDMXByteArray& AFrame, TDMXByteArray& AMarks, float ADimmer,
                                                  float AVCA, bool& AChanged) {
    // A copy the stores below cannot reach: its fields stay in registers.
    const TRunFields R = ARun;
    const __m256 one = _mm256_set1_ps(1), dimmer = _mm256_set1_ps(ADimmer), vca = _mm256_set1_ps(AVCA);
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    size_t i = AFrom;
    for (TFixtureStateLanes* g = &R.Group(AFrom); i + 8 <= AN; i += 8, ++g) {
        TFixtureStateLanes& G = *g;
        // The groups a few further on (mostly the pass's, else the
        // next run's), on their way while these eight are worked.
        if (g + PrefetchGroups < R.GroupsEnd)
            for (size_t k = 0; k < sizeof(G); k += 64)
                __builtin_prefetch(reinterpret_cast<const char*>(g + PrefetchGroups) + k, 1);
        const uint64_t common = NarrowAsCommon(G);
        if ((common & PlainBits) != PlainBits) break;
        // Mostly eight slots side by side from the first, all inside the
        // frame; else each inside on its own.
        const __m256i slots = _mm256_sub_epi32(Ints8(G.Channel), _mm256_set1_epi32(1));
        const int32_t first = G.Channel[0] - 1;
        const bool row = uint32_t(first) <= DMXSlots - 8 &&
                         _mm256_movemask_epi8(_mm256_cmpeq_epi32(
                             slots, _mm256_add_epi32(_mm256_set1_epi32(first), steps))) == -1;
        if (!row &&
            _mm256_movemask_epi8(_mm256_and_si256(
                _mm256_cmpgt_epi32(slots, _mm256_set1_epi32(-1)),
                _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(DMXSlots)), slots))) != -1)
            break;

        // The tokens' VCAs stay where they are: the parameters' now. The
        // values stored at once, each lane whole, as a relaxed store of
        // each would (see LoadLaneValues).
        const __m256 next = Floats8(G.Next);
        asm volatile("vmovups %1, %0" : "=m"(*reinterpret_cast<__m256*>(G.Value)) : "x"(next));
        std::memset(G.TokenCount, 0, sizeof(G.TokenCount));
        __m256 v = next;
        // Mostly neither a master nor inverse: the value as it is.
        if ((common & NeitherMasterNorInverseBits) != NeitherMasterNorInverseBits) {
            const __m256 vcaFinal = Floats8(G.VCAParent);
            const __m256 dimmed =
                _mm256_min_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(next, dimmer), vca), vcaFinal), one);
            v = _mm256_blendv_ps(v, dimmed, Flags8(G.Master));
            v = _mm256_blendv_ps(v, _mm256_sub_ps(one, v), Flags8(G.Inverse));
        }
        __m256 level;
        if ((common & UnmappedBits) == UnmappedBits) {
            // 0 + 1 x v, as the mapping below gives it.
            level = _mm256_min_ps(_mm256_add_ps(_mm256_setzero_ps(), v), one);
        } else {
            v = _mm256_min_ps(
                _mm256_add_ps(Floats8(R.rangeMin + i), _mm256_mul_ps(Floats8(R.rangeSpan + i), v)), one);
            level = _mm256_add_ps(Floats8(R.minValue + i), _mm256_mul_ps(Floats8(R.valueSpan + i), v));
        }

        const __m256i words = _mm256_and_si256(
            _mm256_cvtps_epi32(_mm256_mul_ps(level, _mm256_set1_ps(255.f))), _mm256_set1_epi32(0xFF));
        const __m128i w16 =
            _mm_packs_epi32(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        const __m128i bytes = _mm_packus_epi16(w16, w16);
        if (row) {
            uint8_t* const f = AFrame.data() + first;
            uint8_t* const m = AMarks.data() + first;
            const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(f));
            const __m128i free =
                _mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)), _mm_setzero_si128());
            _mm_storel_epi64(reinterpret_cast<__m128i*>(f),
                             _mm_blendv_epi8(_mm_max_epu8(old, bytes), bytes, free));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(m), _mm_set1_epi8(char(smByte)));
        } else {
            alignas(32) int32_t s[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(s), slots);
            alignas(16) uint8_t b[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(b), bytes);
            for (size_t k = 0; k < 8; ++k) {
                const auto slot = size_t(s[k]);
                AFrame[slot] = AMarks[slot] ? std::max(AFrame[slot], b[k]) : b[k];
                AMarks[slot] = smByte;
            }
        }
    }
    AChanged |= i != AFrom;
    return i;
}
#endif

// Folds each parameter's tokens and writes its level into the plot's frame
// (HasPlot); true when it wrote one. All: the fixture asked for all its
// bytes (the mapping may have changed: spans first). Trace: "trace DMX out"
// is on. The flags are the same for the whole pass, so each combination
// gets a loop of its own with no test for them per parameter. The common
// pass (no flag, a plot) takes four parameters at a time where it can.
template <bool All, bool Trace, bool HasPlot> bool FoldAndWrite(const TStatesPass& B) {
    bool result = false;
    const TFixtureParamState first = B.states;
    TuFixtureParameter* const* const params = B.params;
    const size_t n = B.n;
    TDMXByteArray* const frame = HasPlot ? &B.plot->ArtNetPacket.Payload : nullptr;
    TDMXByteArray* const marks = HasPlot ? &B.plot->ChannelModified : nullptr;
    size_t i = 0;
#if defined(__SSE2__)
    if constexpr (!All && !Trace && HasPlot) {
        if (n >= 4) {
            const TRunFields run(first);
            const __m128 dimmer = _mm_set1_ps(B.dimmer), vca = _mm_set1_ps(B.vca);
            const auto one = [&](size_t k) __attribute__((always_inline)) {
                result |= FoldAndWriteOne<All, Trace, HasPlot>(B, first + k, params + k, frame, marks);
            };
            // The four from i (the first of four lanes), else one at a time.
            const auto four = [&]() __attribute__((always_inline)) {
                if (!FoldAndWriteFour(run, i, *frame, *marks, dimmer, vca, result))
                    for (size_t k = i; k < i + 4; ++k)
                        one(k);
                i += 4;
            };
            // The next run most likely maps as this one's ends do.
            if (first.Index + 2 * n <= first.Block->Capacity())
                run.Prefetch(n, !(first.Unmapped() && (first + (n - 1)).Unmapped()));
            // A run mostly starts a group; one that does not, at its next one.
            for (; i < n && run.Lane(i) % 4 != 0; ++i)
                one(i);
#if defined(TARVO_FIXTURE_AVX2)
            if (HasAVX2) {
                if (run.Lane(i) != 0 && i + 4 <= n) four();
                while ((i = FoldAndWriteEights(run, i, n, *frame, *marks, B.dimmer, B.vca, result)) + 8 <= n) {
                    // Eight it could not take: four or one at a time.
                    four();
                    four();
                }
            }
#endif
            while (i + 4 <= n)
                four();
        }
    }
#endif
    for (; i < n; ++i)
        result |= FoldAndWriteOne<All, Trace, HasPlot>(B, first + i, params + i, frame, marks);
    return result;
}

// A flag any thread may set while the block reads it: taken and cleared in
// one step, so a set that comes after the read waits for the next block.
bool TakeFlag(std::atomic_ref<bool> AFlag) {
    return AFlag.load(std::memory_order_acquire) && AFlag.exchange(false, std::memory_order_acq_rel);
}

} // namespace

bool TuFixture::ProcessFinal() {
    bool result = false;
    const bool masterChanged = TakeFlag(MainMasterHasChanged);
    if (!ProcessJustStopped()) {
        // One lock for the fold of every parameter, not one each: the list
        // holds only the parameters the fixture made, all sharing it (a
        // group writes no bytes). Their states lie side by side, in list order.
        std::lock_guard<TTokensLock> g(FHead->Lock);
        TuPlot* const plot = FPlot;
        const TStatesPass b{FStates.items,
                            paramsList.data(),
                            StatesAreTheList() ? FStates.size : 0,
                            plot,
                            plot ? plot->MasterDimmer : 1,
                            VCACoeff,
                            masterChanged && !IsGroup};
        const bool all = TakeFlag(needSendDMX);
        if (!plot)
            result = all ? FoldAndWrite<true, false, false>(b) : FoldAndWrite<false, false, false>(b);
        else if (LightPolicy.LightDMXTraceOut.IsOn())
            result = all ? FoldAndWrite<true, true, true>(b) : FoldAndWrite<false, true, true>(b);
        else
            result = all ? FoldAndWrite<true, false, true>(b) : FoldAndWrite<false, false, true>(b);
        // Every queue the lock guards is empty now.
        if (StatesAreTheList()) FHead->Lock.ClearQueuedHeld();
    }
    return result;
}

bool ProcessHeadsFinal(const TFixtureHead& AFirst, size_t AStates, TuPlot& APlot) {
    const TFixtureParamState states = AFirst.States;
    if (!states || AStates == 0) return false;
    const TStatesPass b{
        states, &states.Param(), AStates, &APlot, APlot.MasterDimmer, AFirst.VCACoeff,
        false};
    return FoldAndWrite<false, false, true>(b);
}

bool TuFixture::FillBytes(TuFixtureParameter& P) {
    P.ProcessTokens();
    P.RefreshSpans();
    if (!FPlot) return false;
    TuFixtureParameter* const p = &P;
    WriteLevel(P.State(), &p, FPlot->ArtNetPacket.Payload, FPlot->ChannelModified, FPlot->MasterDimmer, VCACoeff,
               LightPolicy.LightDMXTraceOut.IsOn());
    return true;
}

void TuFixture::ClearMasterValue(TuFixtureParameter& P) {
    if (P.Master) P.SetValueDirect(0);
}

void TuFixture::ClearAllMasterValues() {
    // Queued, so the next block rewrites the slots after the marks were
    // cleared: written at once, the 0 would lose against the marks of the
    // last block and the frame would keep its level.
    for (TuFixtureParameter* p : paramsList)
        if (p->Master) {
            ClearMasterValue(*p);
            p->SetValue(0);
        }
}

// ---- values ----

namespace {

#if defined(__SSE2__)
// The first tokens of lanes AL..AL+3 of group G (see QueueFirstFours): the
// values from AIn, their targets to ATarget.
[[gnu::always_inline]] inline void QueueFirstFour(TFixtureStateLanes& G, size_t AL, const float* AIn,
                                                  float* ATarget, __m128 AFade, __m128 AVCA) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1);
    const __m128 v = _mm_mul_ps(_mm_loadu_ps(AIn), Select(_mm_castsi128_ps(ByteFlags(G.Master + AL)), AFade, one));
    // next clamped to 0..1 (NaN as 0), the target as it came. A zero keeps
    // its sign, as std::clamp keeps it: max gives its second operand, x,
    // when both are zeros.
    const __m128 x = _mm_and_ps(_mm_cmpord_ps(v, v), v);
    _mm_storeu_ps(G.Next + AL, _mm_min_ps(one, _mm_max_ps(zero, x)));
    _mm_storeu_ps(ATarget, v);
    _mm_storeu_ps(G.VCAParent + AL, AVCA);
}

// Queues the first tokens of a run's parameters four at a time from AFrom
// (the first of four lanes), a whole group's eight at a time, while none of
// them has a token yet: value i
// of AValues (a master's times AMasterFade) for parameter i, as
// QueueFirstHeld makes it with no master factor. The index reached; the
// rest goes one at a time.
size_t QueueFirstFours(TFixtureParamState AFirst, size_t AFrom, size_t AN, const float* AValues,
                       float AMasterFade, float AVCA) {
    float* const target = AFirst.Block->Target + AFirst.Index;
    const __m128 fade = _mm_set1_ps(AMasterFade), vca = _mm_set1_ps(AVCA);
    size_t i = AFrom;
    // The group and lane of state i, walked along (a store of bytes could
    // be one to the block's pointers, so they are not read again).
    TFixtureStateLanes* g = &(AFirst + i).Group();
    size_t l = (AFirst + i).Lane();
    const uint64_t once = 0x0001000100010001ull;
    constexpr size_t L = TFixtureStateLanes::Lanes;
    while (i + 4 <= AN) {
        // A whole group with nothing queued, eight lanes a step.
        if (l == 0 && i + L <= AN && (Word<uint64_t>(g->TokenCount) | Word<uint64_t>(g->TokenCount + 4)) == 0) {
            QueueFirstFour(*g, 0, AValues + i, target + i, fade, vca);
            QueueFirstFour(*g, 4, AValues + i + 4, target + i + 4, fade, vca);
            std::memset(g->FadeState, 0, L);
            std::memcpy(g->TokenCount, &once, sizeof(once));
            std::memcpy(g->TokenCount + 4, &once, sizeof(once));
            i += L;
            ++g;
            continue;
        }
        if (Word<uint64_t>(g->TokenCount + l) != 0) break;
        QueueFirstFour(*g, l, AValues + i, target + i, fade, vca);
        std::memset(g->FadeState + l, 0, 4);
        std::memcpy(g->TokenCount + l, &once, sizeof(once));
        i += 4;
        l ^= 4;
        g += l == 0;
    }
    return i;
}
#endif

#if defined(TARVO_FIXTURE_AVX2)
// QueueFirstFours' whole groups, eight lanes at once, from AFrom (the first
// of a group) while a whole group remains in AN and none of its lanes holds
// a token: the index reached.
[[gnu::target("avx2"), gnu::always_inline]] inline size_t QueueFirstEights(TFixtureParamState AFirst, size_t AFrom,
                                                                          size_t AN, const float* AValues,
                                                                          float AMasterFade, float AVCA) {
    constexpr size_t L = TFixtureStateLanes::Lanes;
    float* const target = AFirst.Block->Target + AFirst.Index;
    const __m256 fade = _mm256_set1_ps(AMasterFade), vca = _mm256_set1_ps(AVCA);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1);
    const __m128i once = _mm_set1_epi16(1);
    size_t i = AFrom;
    for (TFixtureStateLanes* g = &(AFirst + i).Group(); i + L <= AN; i += L, ++g) {
        const __m128i counts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g->TokenCount));
        if (!_mm_testz_si128(counts, counts)) break;
        // As QueueFirstFour makes them (a zero keeps its sign).
        const __m256 v = _mm256_mul_ps(Floats8(AValues + i), _mm256_blendv_ps(one, fade, Flags8(g->Master)));
        const __m256 x = _mm256_and_ps(_mm256_cmp_ps(v, v, _CMP_ORD_Q), v);
        _mm256_storeu_ps(g->Next, _mm256_min_ps(one, _mm256_max_ps(zero, x)));
        _mm256_storeu_ps(target + i, v);
        // The VCAs (bit for bit) and fade states mostly hold these already:
        // the stores the block waits for are fewer when they are left as they are.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(Ints8(g->VCAParent), _mm256_castps_si256(vca))) != -1)
            _mm256_storeu_ps(g->VCAParent, vca);
        if (Word<uint64_t>(g->FadeState) != 0) std::memset(g->FadeState, 0, L);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g->TokenCount), once);
    }
    return i;
}

// QueueValuesHeld for a head whose states start a group, with a value for
// each of them: whole groups eight lanes at once, the rest as QueueValuesFrom.
[[gnu::target("avx2")]] void QueueValuesByEights(TFixtureHead& H, const float* AValues, size_t ACount,
                                                 float AMasterFade) {
    H.Lock.MarkQueuedHeld();
    const size_t n = H.N;
    const size_t i = QueueFirstEights(H.States, 0, n, AValues, AMasterFade, H.VCACoeff);
    if (i != n) [[unlikely]]
        H.QueueValuesFrom(i, AValues, ACount, AMasterFade);
}

[[gnu::target("avx2")]] size_t QueueFirstEightsFrom(TFixtureParamState AFirst, size_t AFrom, size_t AN,
                                                    const float* AValues, float AMasterFade, float AVCA) {
    return QueueFirstEights(AFirst, AFrom, AN, AValues, AMasterFade, AVCA);
}
#endif

} // namespace

void TFixtureHead::QueueValuesHeld(const float* AValues, size_t ACount, float AMasterFade) {
    if (!AValues || ACount == 0 || !ListIsStates || N == 0) return;
#if defined(TARVO_FIXTURE_AVX2)
    // Mostly a value for each parameter from the first lane of a group on.
    if (HasAVX2 && ACount >= N && States.Lane() == 0) [[likely]]
        return QueueValuesByEights(*this, AValues, ACount, AMasterFade);
#endif
    Lock.MarkQueuedHeld();
    QueueValuesFrom(0, AValues, ACount, AMasterFade);
}

void TFixtureHead::QueueValuesFrom(size_t AFrom, const float* AValues, size_t ACount, float AMasterFade) {
    const float vca = VCACoeff;
    const size_t n = N;
    size_t i = AFrom, k = AFrom % ACount;
    const auto one = [&] {
        const TFixtureParamState s = States + i;
        const float v = AValues[k] * (s.Master() ? AMasterFade : 1.f);
        if (!s.QueueFirstHeld(0, v, v, vca, 1)) s.Param()->QueueMoreHeld(0, v, v, vca, 1);
        ++i;
        k = k + 1 == ACount ? 0 : k + 1;
    };
#if defined(__SSE2__)
    // The common case: a value for each parameter, nothing queued yet (from
    // the first of four lanes on).
    if (ACount >= n && n >= 4) {
        while (i < n && (States + i).Lane() % 4 != 0)
            one();
#if defined(TARVO_FIXTURE_AVX2)
        if (HasAVX2 && (States + i).Lane() == 0) i = QueueFirstEightsFrom(States, i, n, AValues, AMasterFade, vca);
#endif
        k = i = QueueFirstFours(States, i, n, AValues, AMasterFade, vca);
    }
#endif
    while (i < n)
        one();
}

void TuFixture::QueueValuesHeld(const float* AValues, size_t ACount, float AMasterFade) {
    FHead->QueueValuesHeld(AValues, ACount, AMasterFade);
}

void TuFixture::GetValues(float* AOut) const {
    if (StatesAreTheList()) {
        FHead->StateValues(AOut);
        return;
    }
    for (size_t i = 0; i < paramsList.size(); ++i)
        AOut[i] = paramsList[i]->Value();
}

void TuFixture::AddValueToMasterParameters(float V) {
    if (paramsList.size() == 1) {
        paramsList[0]->SetValue(paramsList[0]->Value() + V);
        return;
    }
    for (TuFixtureParameter* p : paramsList)
        if (p->Master) p->SetValue(p->Value() + V);
}

void TuFixture::ResetAllParams() {
    for (TuFixtureParameter* p : paramsList)
        p->SetValue(0);
}

void TuFixture::SetFastSettingValue(int32_t AIndex, int32_t AState, float AValue, float ACoefficient) {
    if (AIndex < 0xAA00 || AIndex > 0xAEFF) return;
    const auto i = size_t(AIndex - 0xAA00);
    if (i >= paramsList.size()) return;
    paramsList[i]->SetSingleValue(AState, AState != 0 ? AValue * ACoefficient : AValue,
                                  AState == 2 ? 0 : AValue, 1, 1);
}

float TuFixture::GetMasterFromAllValues() const {
    return std::min(1.f, MasterOf([](const TuFixtureParameter& P) { return P.Value(); }) * VCACoeff);
}

int32_t TuFixture::GetNumberOfMasters() const {
    return int32_t(std::count_if(paramsList.begin(), paramsList.end(), [](auto* p) { return p->Master; }));
}

float TuFixture::GetMasterValueForRamp(int32_t ARampNum) const {
    if (RampCount < 1) return 0;
    const auto i = size_t(std::max<int64_t>(0, int64_t(paramsList.size()) * (ARampNum - 1) / RampCount));
    for (size_t k = i; k < paramsList.size(); ++k)
        if (paramsList[k]->Master) return paramsList[k]->Value();
    return 0;
}

float TuFixture::getAverageValue() const {
    if (paramsList.empty()) return 0;
    double s = 0;
    for (const TuFixtureParameter* p : paramsList)
        s += p->Value();
    return float(s / double(paramsList.size()));
}

// ---- captions and files ----

void TuFixture::SetCaption(const std::string& C) {
    FCaption = C;
    if (FPlot) FPlot->postHasChangedMessage();
}

std::string TuFixture::GetCaption() const {
    if (paramsList.empty()) return FCaption;
    float master = 0;
    if (HasMasterParam()) {
        // A group's values are its members', under their own locks.
        std::unique_lock<TTokensLock> g(TokensLock(), std::defer_lock);
        if (!IsGroup) g.lock();
        master = GetMasterFromAllValues();
    }
    return CaptionAt(master);
}

std::string TuFixture::CaptionAt(float AMaster) const {
    if (paramsList.empty()) return FCaption;
    std::string s = FCaption + "\nCH" + std::to_string(paramsList[0]->Channel) + " ";
    if (HasMasterParam()) s += " " + std::to_string(int32_t(std::nearbyint(AMaster * 100))) + "%";
    return s;
}

void CopyIniSections(TuMemIniFile& AFrom, const std::string& AFromPrefix, TuMemIniFile& ATo,
                     const std::string& AToPrefix) {
    std::vector<std::string> sections, keys;
    AFrom.ReadSections(sections);
    for (const std::string& s : sections) {
        if (s.size() < AFromPrefix.size() ||
            LowerCaseASCII(s.substr(0, AFromPrefix.size())) != LowerCaseASCII(AFromPrefix))
            continue;
        const std::string to = AToPrefix + s.substr(AFromPrefix.size());
        keys.clear();
        AFrom.ReadSection(s, keys);
        ATo.AppendSection(to);
        for (const std::string& k : keys)
            ATo.WriteString(to, k, AFrom.ReadString(s, k, ""));
    }
}

void TuFixture::SaveData(TuMemIniFile& F, const std::string& AName) {
    F.WriteString(AName, "CAPTION", FCaption);
    F.WriteColor(AName, "COLOR", BorderColor);
    F.WriteString(AName, "ID", std::to_string(FUID));
    F.WriteString(AName, "MODEL", Model);
    F.WriteFloat(AName, "LEFT", Left);
    F.WriteFloat(AName, "TOP", Top);
    if (IsGroup) return;
    if (!Picture.empty()) F.WriteString(AName, "IMAGE", Picture);
    if (!VCAName.empty()) F.WriteString(AName, "VCA", VCAName);
    if (VerboseMode) F.WriteBool(AName, "VERBOSE", true);
    for (size_t i = 0; i < paramsList.size(); ++i) {
        F.WriteFloat(AName, "P" + std::to_string(i), paramsList[i]->Value());
        F.WriteInteger(AName, "C" + std::to_string(i), paramsList[i]->Channel);
    }
    if (PresetKeys.Save) {
        PresetKeys.Save(F, AName + "PRESETS");
    } else if (!PresetsText.empty()) {
        TuMemIniFile kept("");
        kept.Items().SetText(PresetsText);
        CopyIniSections(kept, "PRESETS", F, AName + "PRESETS");
    }
}

void TuFixture::LoadData(TuMemIniFile& F, const std::string& AName) {
    SetCaption(F.ReadString(AName, "CAPTION", ""));
    BorderColor = F.ReadColor(AName, "COLOR", BorderColor);
    const std::string id = F.ReadString(AName, "ID", "");
    int64_t v = 0;
    if (!id.empty() && TryStrToInt64(id, v)) FUID = v;
    Model = F.ReadString(AName, "MODEL", Model);
    Left = float(F.ReadFloat(AName, "LEFT", Left));
    Top = float(F.ReadFloat(AName, "TOP", Top));
    if (IsGroup) return;
    Picture = F.ReadString(AName, "IMAGE", "");
    VCAName = F.ReadString(AName, "VCA", "");
    // "see all parameters"
    VerboseMode = F.ReadBool(AName, "VERBOSE", false);
    for (size_t i = 0; i < paramsList.size(); ++i) {
        TuFixtureParameter* p = paramsList[i];
        p->SetValueDirect(float(F.ReadFloat(AName, "P" + std::to_string(i), 0)));
        const std::string c = "C" + std::to_string(i);
        if (F.ValueExists(AName, c))
            p->Channel = p->OldChannel = int32_t(F.ReadInteger(AName, c, p->Channel));
    }
    CountAdditionalChannels();
    needSendDMX = true;
    PresetsText.clear();
    // Every preset list writes its own section: without it there is nothing to look for.
    if (F.SectionExists(AName + "PRESETS")) {
        TuMemIniFile presets("");
        CopyIniSections(F, AName + "PRESETS", presets, "PRESETS");
        PresetsText = presets.Items().Text();
    }
    if (PresetKeys.Load) PresetKeys.Load(F, AName + "PRESETS");
}

void TuFixture::GetPresetStrRecursif(TuMemIniFile& F, const std::string& AContext) {
    const std::string section = AContext + PresetUIDStr;
    for (size_t i = 0; i < paramsList.size(); ++i)
        F.WriteFloat(section, "FIXTUREV" + std::to_string(i), paramsList[i]->Value());
}

void TuFixture::SetPresetStrRecursif(TuMemIniFile& F, const std::string& AContext, double AFadeTimeMs,
                                     int32_t AShape) {
    const std::string section = AContext + PresetUIDStr;
    for (size_t i = 0; i < paramsList.size(); ++i) {
        TuFixtureParameter* p = paramsList[i];
        p->SetValuePresetFade(float(F.ReadFloat(section, "FIXTUREV" + std::to_string(i), p->Value())),
                              AFadeTimeMs, AShape);
    }
}

// ---- the fixture file and the clipboard ----

bool TuFixture::SaveName(const std::string& AFileName) {
    try {
        std::unique_ptr<TuMemIniFile> f = InitSaveDataRewrite(AFileName, false);
        if (!f) return false;
        SaveData(*f, "SP");
        f->WriteString("SP", "COMMATEXTFILE", CommatextFile);
        f->WriteInteger("SP", "RAMPCOUNT", RampCount);
        return FinalSaveData(std::move(f), "FIXTURE", false);
    } catch (const std::exception& E) {
        TraceExceptionProcArg("SaveName", FCaption, E);
        return false;
    }
}

void TuFixture::OpenName(const std::string& AFileName) {
    std::error_code ec;
    if (!std::filesystem::exists(AFileName, ec)) return;
    std::unique_ptr<TuMemIniFile> f;
    try {
        f = InitLoadData(AFileName, false);
        if (f) LoadData(*f, "SP");
    } catch (const std::exception& E) {
        TraceExceptionProcArg("OpenName", FCaption, E);
    }
    FinalLoadData(f, false);
}

std::string TuFixture::ReadCommaTextFile(const std::string& AFileName) {
    std::error_code ec;
    if (!std::filesystem::exists(AFileName, ec)) return {};
    try {
        std::unique_ptr<TuMemIniFile> f = InitLoadData(AFileName, false);
        std::string text = f ? f->ReadString("SP", "COMMATEXTFILE", "") : std::string();
        FinalLoadData(f, false);
        return text;
    } catch (const std::exception&) {
        return {};
    }
}

std::string TuFixture::FixtureClipboardFileName() {
    return TarvoSettings.TempPath + "/fixture-clipboard.fixture";
}

void TuFixture::Copy() {
    if (SaveName(FixtureClipboardFileName()))
        TraceToPanel(Translate("trace_copy_clipboard"), false, tmTraceOnly);
}

void TuFixture::RecreateID() {
    FUID = NewFixtureID();
}

int32_t TuFixture::duplicate_nth(int32_t ACount) {
    if (!FPlot || ACount < 1 || paramsList.empty()) return 0;
    const int32_t first = paramsList.front()->Channel;
    const int32_t span = std::max(1, CalcPacketSize() - first + 1);
    SetCaption("1");
    FPlot->StoreForUndo();
    Copy();
    int32_t made = 0;
    for (int32_t k = 1; k <= ACount; ++k) {
        const int32_t base = FPlot->CalcPacketSize();
        if (base + span > int32_t(DMXSlots)) {
            TraceWarning("duplicate: " + std::to_string(ACount - made) +
                         " copies do not fit in the 512 channels");
            break;
        }
        if (!FPlot->Paste(FixtureClipboardFileName(), true, base, k, false)) break;
        ++made;
    }
    TraceToPanel(Translate("trace_duplicate_fixture"), false, tmTraceOnly);
    return made;
}

// ---- TuFixtureGroup -------------------------------------------------------------------

TuFixtureGroup::TuFixtureGroup(TuPlot* APlot) : TuFixture(APlot) {
    IsGroup = true;
}

TuFixtureGroup::~TuFixtureGroup() {
    paramsList.clear();
    R.clear();
    G.clear();
    B.clear();
    SyncHead();
}

bool TuFixtureGroup::FixtureAlreadyExists(const TuFixture* f) const {
    return std::find(FMembers.begin(), FMembers.end(), f) != FMembers.end();
}

void TuFixtureGroup::AddFixture(TuFixture* f) {
    TFixtureEditScope scope;
    if (!f || f == this || f->IsGroup || FixtureAlreadyExists(f)) return;
    {
        TLockedScope lock(Lockers.MainAudioLock);
        FMembers.push_back(f);
        RebuildLocked();
    }
    FixtureRebuilt(this);
}

void TuFixtureGroup::removeFixture(TuFixture* f) {
    TFixtureEditScope scope;
    {
        TLockedScope lock(Lockers.MainAudioLock);
        auto it = std::find(FMembers.begin(), FMembers.end(), f);
        if (it != FMembers.end()) FMembers.erase(it);
        RebuildLocked();
    }
    if (FPlot) FPlot->postHasChangedMessage();
    FixtureRebuilt(this);
}

void TuFixtureGroup::SwapItems(TuFixture* AA, TuFixture* AB) {
    TFixtureEditScope scope;
    {
        TLockedScope lock(Lockers.MainAudioLock);
        auto a = std::find(FMembers.begin(), FMembers.end(), AA);
        auto b = std::find(FMembers.begin(), FMembers.end(), AB);
        if (a != FMembers.end() && b != FMembers.end() && a != b) {
            const auto ia = a - FMembers.begin(), ib = b - FMembers.begin();
            TuFixture* moved = *b;
            FMembers.erase(b);
            FMembers.insert(FMembers.begin() + ia, moved);
            (void)ib;
        }
        RebuildLocked();
    }
    FixtureRebuilt(this);
}

void TuFixtureGroup::updateParametersList() {
    TFixtureEditScope scope;
    {
        TLockedScope lock(Lockers.MainAudioLock);
        RebuildLocked();
    }
    FixtureRebuilt(this);
}

void TuFixtureGroup::RebuildLocked() {
    try {
        paramsList.clear();
        R.clear();
        G.clear();
        B.clear();
        ++FRebuilds;
        if (FMembers.empty()) {
            SyncHead();
            return;
        }
        const std::vector<TuFixtureParameter*>& first = FMembers.front()->Params();
        if (FCompactMode) {
            R = FMembers.front()->R;
            G = FMembers.front()->G;
            B = FMembers.front()->B;
            for (TuFixtureParameter* p : first) {
                p->virtualParam = true;
                paramsList.push_back(p);
            }
        } else {
            for (size_t i = 0; i < first.size(); ++i)
                for (TuFixture* m : FMembers)
                    if (i < m->Params().size()) {
                        m->Params()[i]->virtualParam = true;
                        paramsList.push_back(m->Params()[i]);
                    }
        }
        HasRGBParams = !R.empty() && !G.empty() && !B.empty();
    } catch (const std::exception& E) {
        TraceExceptionProcArg("UpdateParametersList", FCaption, E);
    }
    SyncHead();
    if (FPlot) FPlot->postHasChangedMessage();
}

void TuFixtureGroup::SetCompactMode(bool ACompact) {
    FCompactMode = ACompact;
    if (FCompactMode != FOldCompactMode) updateParametersList();
    FOldCompactMode = FCompactMode;
}

void TuFixtureGroup::SetGroupParameterValue(int32_t AIndex, int32_t /*AFadeState*/, float ANext,
                                            float ATarget) {
    if (AIndex < 0) return;
    const auto i = size_t(AIndex);
    if (FCompactMode) {
        for (TuFixture* m : FMembers)
            if (i < m->Params().size()) m->Params()[i]->SetSingleValue(0, ANext, ATarget, VCACoeff, 1);
    } else if (i < paramsList.size()) {
        paramsList[i]->SetSingleValue(0, ANext, ATarget, VCACoeff, GroupMasterDimmer);
    }
}

void TuFixtureGroup::SetSubParameterValue(int32_t AIndex, int32_t ASubIndex) {
    if (AIndex < 0 || ASubIndex < 0) return;
    const auto i = size_t(AIndex), j = size_t(ASubIndex);
    if (i >= paramsList.size()) return;
    if (!FCompactMode) {
        paramsList[i]->SetSubParameterValue(ASubIndex);
        return;
    }
    TuFixtureParameter* gp = paramsList[i];
    if (!gp->SubParameters || j >= gp->SubParameters->size()) return;
    const bool on = (*gp->SubParameters)[j].valueLongBool;
    const float pos = (*gp->SubParameters)[j].valueFloat;
    for (TuFixture* m : FMembers) {
        if (i >= m->Params().size()) continue;
        TuFixtureParameter* p = m->Params()[i];
        if (!p->SubParameters || j >= p->SubParameters->size()) continue;
        (*p->SubParameters)[j].valueLongBool = on;
        (*p->SubParameters)[j].valueFloat = pos;
        p->SetSubParameterValue(ASubIndex);
    }
}

void TuFixtureGroup::SetFastSettingValue(int32_t AIndex, int32_t AState, float AValue, float ACoefficient) {
    if (AIndex < 0xAA00 || AIndex > 0xAEFF) return;
    SetGroupParameterValue(AIndex - 0xAA00, AState, AValue * ACoefficient, AValue);
}

void TuFixtureGroup::AddValueToMasterParameters(float V) {
    if (FCompactMode)
        for (TuFixture* m : FMembers)
            m->AddValueToMasterParameters(V);
    else
        TuFixture::AddValueToMasterParameters(V);
}

std::string FixtureParamLineCaption(const TuFixture& F, size_t AIndex) {
    if (AIndex >= F.Params().size()) return {};
    const TuFixtureParameter* p = F.Params()[AIndex];
    const auto* g = F.IsGroup ? static_cast<const TuFixtureGroup*>(&F) : nullptr;
    if (g && !g->CompactMode())
        for (const TuFixture* m : g->Members())
            if (std::find(m->Params().begin(), m->Params().end(), p) != m->Params().end())
                return m->Caption() + "-" + p->Caption;
    return p->Caption;
}

void TuFixtureGroup::ResetAllParams() {
    for (TuFixture* m : FMembers)
        for (TuFixtureParameter* p : m->Params())
            p->SetValue(0);
}

void TuFixtureGroup::SaveData(TuMemIniFile& F, const std::string& AName) {
    F.WriteInteger(AName, "NBFIXTURES", int64_t(FMembers.size()));
    F.WriteBool(AName, "COMPACT", FCompactMode);
    F.WriteFloat(AName, "MASTERDIMMER", GroupMasterDimmer);
    for (size_t i = 0; i < FMembers.size(); ++i)
        F.WriteString(AName, "FIXTUREID" + std::to_string(i), std::to_string(FMembers[i]->FUID));
    TuFixture::SaveData(F, AName);
}

void TuFixtureGroup::LoadData(TuMemIniFile& F, const std::string& AName) {
    const int64_t n = std::clamp<int64_t>(F.ReadInteger(AName, "NBFIXTURES", 0), 0, FixtureParametersMax);
    FCompactMode = FOldCompactMode = F.ReadBool(AName, "COMPACT", true);
    GroupMasterDimmer = std::clamp(float(F.ReadFloat(AName, "MASTERDIMMER", 1)), 0.f, 2.f);
    {
        TLockedScope lock(Lockers.MainAudioLock);
        FMembers.clear();
        for (int64_t i = 0; i < n; ++i) {
            int64_t id = 0;
            if (!TryStrToInt64(F.ReadString(AName, "FIXTUREID" + std::to_string(i), "0"), id)) continue;
            TuFixture* f = FPlot ? FPlot->GetFixtureByID(id) : nullptr;
            if (f && f != this && !f->IsGroup && !FixtureAlreadyExists(f)) FMembers.push_back(f);
        }
        RebuildLocked();
    }
    TuFixture::LoadData(F, AName);
}

void TuFixtureGroup::SetPresetStrRecursif(TuMemIniFile& F, const std::string& AContext, double AFadeTimeMs,
                                          int32_t AShape) {
    const std::string section = AContext + PresetUIDStr;
    for (size_t i = 0; i < paramsList.size(); ++i) {
        const float v = float(F.ReadFloat(section, "FIXTUREV" + std::to_string(i), paramsList[i]->Value()));
        if (FCompactMode)
            for (TuFixture* m : FMembers)
                if (i < m->Params().size()) m->Params()[i]->SetValuePresetFade(v, AFadeTimeMs, AShape);
        paramsList[i]->SetValuePresetFade(v, AFadeTimeMs, AShape);
    }
}

} // namespace tarvo
