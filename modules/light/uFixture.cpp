#include "modules/light/uFixture.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <new>
#include <random>
#include <type_traits>
#include <utility>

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

TuFixture::TuFixture(TuPlot* APlot) : FPlot(APlot), FUID(NewFixtureID()) {}

TuFixture::~TuFixture() {
    FixtureRigChanged();
    if (FixtureWatchers.Released) FixtureWatchers.Released(this);
    ClearParametersList();
}

void TuFixture::TParamStates::Reserve(std::shared_ptr<TFixtureStateArena> AArena, size_t ACapacity) {
    *this = {};
    if (AArena) {
        items = AArena->Take(ACapacity);
        FArena = std::move(AArena);
    } else {
        FOwn = std::make_unique<TFixtureParamState[]>(ACapacity);
        items = FOwn.get();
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
        static_assert(std::is_trivially_destructible_v<TFixtureParamState>);
        TFixtureParamState* state = new (FStates.items + FStates.size) TFixtureParamState;
        auto p = std::make_unique<TuFixtureParameter>(ACount > 1 ? st + std::to_string(ACurrent) : st, state);
        p->ShareTokensLock(FTokensLock);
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
            CalcPacketSize();
            // No group may keep the parameters about to be freed.
            if (FPlot && !IsGroup) FPlot->updateGroupChannels(this);
            needSendDMX = true;
        }
    }
    if (FPlot) FPlot->postHasChangedMessage();
    if (ok) FixtureRebuilt(this);
    return ok;
}

int32_t TuFixture::CalcPacketSize() {
    int32_t size = 0;
    for (TuFixtureParameter* p : paramsList) {
        p->NumOfAdditionalChannels = 0;
        const int32_t e = Is16Bits(p->ParamType) ? 1 : 0;
        size = std::max(size, p->Channel + e);
        for (int32_t a : p->AdditionalChannels)
            if (a != 0) {
                ++p->NumOfAdditionalChannels;
                size = std::max(size, a + e);
            }
    }
    return size;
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
    CalcPacketSize();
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
inline float OutputLevel(const TFixtureParamState& S, float V, float AVCAFinal, float AMasterDimmer,
                         float AVCA) {
    if (S.Master) V = std::min(1.f, V * AMasterDimmer * AVCA * AVCAFinal);
    return S.MapLevel(V);
}

// Remembers level ALevel as the parameter's last; true when it changed.
inline bool KeepLevel(TFixtureParamState& S, float ALevel) {
    const bool changed = ALevel != S.OldValue;
    S.OldValue = ALevel;
    return changed;
}

// WriteLevel's general case: level ALevel at the parameter's channel and
// its additional ones, any type, traced or not.
[[gnu::noinline]] bool WriteLevelGeneral(TFixtureParamState& S, const TuFixtureParameter& P,
                                         TDMXByteArray& AFrame, TDMXByteArray& AMarks, float ALevel,
                                         bool ATrace) {
    WriteDMXSlot(AFrame, AMarks, S.ParamType, ALevel, S.Channel - 1, ATrace);
    if (S.NumOfAdditionalChannels >= 1)
        for (int32_t a : P.AdditionalChannels)
            if (a > 0) WriteDMXSlot(AFrame, AMarks, S.ParamType, ALevel, a - 1, ATrace);
    return KeepLevel(S, ALevel);
}

// One parameter's folded value V (and its token's VCA) as its output level
// into the frame (and the additional channels of its parameter, *AParam,
// only read when it has some); true when the level changed. ATrace: "trace
// DMX out" is on. The common case, one untraced byte, stays inline with no
// call to keep a level across (each pass below keeps its copy).
[[gnu::always_inline]] inline bool WriteLevel(TFixtureParamState& S, float V, float AVCAFinal,
                                              TuFixtureParameter* const* AParam, TDMXByteArray& AFrame,
                                              TDMXByteArray& AMarks, float AMasterDimmer, float AVCA,
                                              bool ATrace) {
    const float v = OutputLevel(S, V, AVCAFinal, AMasterDimmer, AVCA);
    const int32_t slot = S.Channel - 1;
    if (S.ParamType != spt8bits || S.NumOfAdditionalChannels >= 1 || ATrace || uint32_t(slot) >= DMXSlots)
        [[unlikely]]
        return WriteLevelGeneral(S, **AParam, AFrame, AMarks, v, ATrace);
    const bool changed = KeepLevel(S, v);
    WriteDMXSlot(AFrame, AMarks, spt8bits, v, slot, false);
    return changed;
}

inline bool WriteLevel(TFixtureParamState& S, TuFixtureParameter* const* AParam, TDMXByteArray& AFrame,
                       TDMXByteArray& AMarks, float AMasterDimmer, float AVCA, bool ATrace) {
    return WriteLevel(S, S.Value.load(std::memory_order_relaxed), S.VCAFinalvalue, AParam, AFrame, AMarks,
                      AMasterDimmer, AVCA, ATrace);
}

// What one block's pass over a fixture's states reads besides them.
struct TStatesPass {
    TFixtureParamState* states;
    TuFixtureParameter* const* params;
    size_t n;
    TuPlot* plot;
    float dimmer, vca;
    bool masters; // the main master changed: masters are written without tokens
};

// Folds each parameter's tokens and writes its level into the plot's frame
// (HasPlot); true when a level changed. All: the fixture asked for all its
// bytes (the mapping may have changed: spans first). Trace: "trace DMX out"
// is on. The flags are the same for the whole pass, so each combination
// gets a loop of its own with no test for them per parameter.
template <bool All, bool Trace, bool HasPlot> bool FoldAndWrite(const TStatesPass& B) {
    bool result = false;
    // Locals: the bytes written may alias any field the loop would read again.
    TFixtureParamState* const states = B.states;
    TuFixtureParameter* const* const params = B.params;
    const size_t n = B.n;
    const float dimmer = B.dimmer, vca = B.vca;
    const bool masters = B.masters;
    TDMXByteArray* const frame = HasPlot ? &B.plot->ArtNetPacket.Payload : nullptr;
    TDMXByteArray* const marks = HasPlot ? &B.plot->ChannelModified : nullptr;
    for (size_t i = 0; i < n; ++i) {
        TFixtureParamState& s = states[i];
        if constexpr (All) params[i]->RefreshSpans();
        const uint32_t tokens = s.TokenCount.load(std::memory_order_relaxed);
        float v, vcaFinal;
        // The common case, one token that sets the value: its value and
        // VCA go on from the token, not read back from the state.
        if (!s.FoldSingleHeld(tokens, v, vcaFinal)) [[unlikely]] {
            if (tokens != 0)
                params[i]->ProcessTokensHeld(); // the general fold
            else if (!All && !(masters && s.Master))
                continue;
            v = s.Value.load(std::memory_order_relaxed);
            vcaFinal = s.VCAFinalvalue;
        }
        if constexpr (HasPlot)
            result |= WriteLevel(s, v, vcaFinal, params + i, *frame, *marks, dimmer, vca, Trace);
    }
    return result;
}

} // namespace

bool TuFixture::ProcessFinal() {
    bool result = false;
    if (!ProcessJustStopped()) {
        // One lock for the fold of every parameter, not one each: the list
        // holds only the parameters the fixture made, all sharing it (a
        // group writes no bytes). Their states lie side by side, in list order.
        std::lock_guard<TTokensLock> g(FTokensLock);
        TuPlot* const plot = FPlot;
        const TStatesPass b{FStates.items,
                            paramsList.data(),
                            StatesAreTheList() ? FStates.size : 0,
                            plot,
                            plot ? plot->MasterDimmer : 1,
                            VCACoeff,
                            MainMasterHasChanged && !IsGroup};
        const bool all = needSendDMX;
        if (!plot)
            result = all ? FoldAndWrite<true, false, false>(b) : FoldAndWrite<false, false, false>(b);
        else if (LightPolicy.LightDMXTraceOut.IsOn())
            result = all ? FoldAndWrite<true, true, true>(b) : FoldAndWrite<false, true, true>(b);
        else
            result = all ? FoldAndWrite<true, false, true>(b) : FoldAndWrite<false, false, true>(b);
        needSendDMX = false;
    }
    MainMasterHasChanged = false;
    return result;
}

bool TuFixture::FillBytes(TuFixtureParameter& P) {
    P.ProcessTokens();
    P.RefreshSpans();
    if (!FPlot) return false;
    TuFixtureParameter* const p = &P;
    return WriteLevel(P.State(), &p, FPlot->ArtNetPacket.Payload, FPlot->ChannelModified, FPlot->MasterDimmer,
                      VCACoeff, LightPolicy.LightDMXTraceOut.IsOn());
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

void TuFixture::QueueValuesHeld(const float* AValues, size_t ACount, float AMasterFade) {
    if (!AValues || ACount == 0 || !StatesAreTheList()) return;
    const float vca = VCACoeff;
    TFixtureParamState* const states = FStates.items;
    for (size_t i = 0, k = 0; i < FStates.size; ++i, k = k + 1 == ACount ? 0 : k + 1) {
        TFixtureParamState& s = states[i];
        const float v = AValues[k] * (s.Master ? AMasterFade : 1.f);
        if (!s.QueueFirstHeld(0, v, v, vca, 1)) paramsList[i]->QueueMoreHeld(0, v, v, vca, 1);
    }
}

void TuFixture::GetValues(float* AOut) const {
    if (StatesAreTheList()) {
        const TFixtureParamState* const states = FStates.items;
        for (size_t i = 0; i < FStates.size; ++i)
            AOut[i] = states[i].Value.load(std::memory_order_relaxed);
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
    if (paramsList.empty()) return 0;
    float m = 0;
    if (paramsList.size() == 1)
        m = paramsList[0]->Value();
    else
        for (const TuFixtureParameter* p : paramsList)
            if (p->Master) m = std::max(m, p->Value());
    return std::min(1.f, m * VCACoeff);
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
    std::string s = FCaption + "\nCH" + std::to_string(paramsList[0]->Channel) + " ";
    if (HasMasterParam())
        s += " " + std::to_string(int32_t(std::nearbyint(GetMasterFromAllValues() * 100))) + "%";
    return s;
}

namespace {

// The sections of AFrom whose names begin with AFromPrefix, into ATo with that
// beginning replaced by AToPrefix.
void CopySections(TuMemIniFile& AFrom, const std::string& AFromPrefix, TuMemIniFile& ATo,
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

} // namespace

void TuFixture::SaveData(TuMemIniFile& F, const std::string& AName) {
    F.WriteString(AName, "CAPTION", FCaption);
    F.WriteColor(AName, "COLOR", BorderColor);
    F.WriteString(AName, "ID", std::to_string(FUID));
    F.WriteString(AName, "MODEL", Model);
    F.WriteFloat(AName, "LEFT", Left);
    F.WriteFloat(AName, "TOP", Top);
    if (IsGroup) return;
    if (!Picture.empty()) F.WriteString(AName, "IMAGE", Picture);
    for (size_t i = 0; i < paramsList.size(); ++i) {
        F.WriteFloat(AName, "P" + std::to_string(i), paramsList[i]->Value());
        F.WriteInteger(AName, "C" + std::to_string(i), paramsList[i]->Channel);
    }
    if (PresetKeys.Save) {
        PresetKeys.Save(F, AName + "PRESETS");
    } else if (!PresetsText.empty()) {
        TuMemIniFile kept("");
        kept.Items().SetText(PresetsText);
        CopySections(kept, "PRESETS", F, AName + "PRESETS");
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
    for (size_t i = 0; i < paramsList.size(); ++i) {
        TuFixtureParameter* p = paramsList[i];
        p->SetValueDirect(float(F.ReadFloat(AName, "P" + std::to_string(i), 0)));
        const std::string c = "C" + std::to_string(i);
        if (F.ValueExists(AName, c))
            p->Channel = p->OldChannel = int32_t(F.ReadInteger(AName, c, p->Channel));
    }
    CalcPacketSize();
    needSendDMX = true;
    PresetsText.clear();
    // Every preset list writes its own section: without it there is nothing to look for.
    if (F.SectionExists(AName + "PRESETS")) {
        TuMemIniFile presets("");
        CopySections(F, AName + "PRESETS", presets, "PRESETS");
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
        if (FMembers.empty()) return;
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
