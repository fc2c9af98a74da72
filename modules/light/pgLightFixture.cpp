/*
 * Binds a patch module to one light fixture, drives its parameters from the module's inlets in
 * each block and copies their values to an outlet. SetTargetFixture finds the fixture by UID or
 * caption and publishes its head through an atomic pointer, which the block loads once.
 * CreateControls shapes the terminals after the bound fixture, OnConnectModule notes which are
 * wired, and RunBlock relies on both, so they run in that order after each change of binding.
 * Fixture changes only mark the affected modules; SettleFixtureModules rebuilds them later.
 */
#include "modules/light/pgLightFixture.h"

#include <algorithm>
#include <charconv>

#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uEngineFormat.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/services/uComponentAlive.h"
#include "engine/modules/uModuleOn.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/light/pgLightInput.h"
#include "modules/light/uFixture.h"
#include "modules/light/uFixtureDefinition.h"
#include "modules/light/uLightMaster.h"
#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

namespace {

// Holds plain pointers without owning them: the constructor adds a module and the destructor takes
// it out. Being a local static, the list exists from its first use, whatever the order of static
// initialisation.
std::vector<TpgLight_Fixture*>& Modules() {
    static std::vector<TpgLight_Fixture*> list;
    return list;
}

bool ParseUID(const std::string& AText, int64_t& AValue) {
    const char* b = AText.data();
    const char* e = b + AText.size();
    auto [p, ec] = std::from_chars(b, e, AValue);
    // The whole text has to be a number. "12a" parses as 12 but stops before the end and is
    // refused; AValue has then been written, so callers must look at the result first.
    return ec == std::errc() && p == e && b != e;
}

// The fixture's colour: its first red, green and blue parameters.
uint32_t BackColorOf(const TuFixture& F) {
    // A missing colour list counts as 0, and adding 0.5 rounds to nearest: red at 0.5 without
    // green or blue gives 0xFF800000.
    auto byte = [](const std::vector<TuFixtureParameter*>& P) {
        return P.empty() ? 0u : uint32_t(std::clamp(P.front()->Value(), 0.f, 1.f) * 255.f + 0.5f);
    };
    return 0xFF000000u | byte(F.R) << 16 | byte(F.G) << 8 | byte(F.B);
}

// The inlet of a one-parameter fixture: the parameter's own name, unless that is one of the
// module's other terminals.
std::string OneParameterInletCaption(const TuFixtureParameter& AParam) {
    std::string c = AParam.Caption.empty() ? AParam.ShortCaption : AParam.Caption;
    // Only the comparison is in lower case: "User Addr" becomes "level", while "Dimmer" keeps its
    // capital.
    const std::string lower = LowerCaseASCII(c);
    for (const char* taken : {"", "on/off", "on", "all parameters out", "user addr", "user remote access"})
        if (lower == taken) return "level";
    return c;
}

void InstallWatchers() {
    // The initialiser of a local static runs once, so the first module built installs the watchers
    // and later ones find them in place.
    static const bool done = [] {
        FixtureWatchers.Released = &ReleaseFixtureModules;
        FixtureWatchers.Rebuilt = &RecreateFixtureModules;
        FixtureWatchers.Settled = &SettleFixtureModules;
        return true;
    }();
    (void)done;
}

} // namespace

TpgLight_Fixture::TpgLight_Fixture(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2,
                                   bool AAbstract, const std::string& ATargetUID)
    : TuModule(AOwner, L, T, Q1, Q2, AAbstract) {
    InstallWatchers();
    CanEditSettings = LongBoolTrue;
    CanEditCommands = LongBoolTrue;
    CanExpand = true;
    FModuleBackColor = Palette(clg4);
    Modules().push_back(this);
    // The module is already listed here. A constructor that throws never runs its destructor, so
    // an exception leaving this point would keep a dangling pointer in the list; caught, it leaves
    // an unbound module.
    try {
        int64_t id = 0;
        if (!ATargetUID.empty() && ParseUID(ATargetUID, id)) TargetFixtureUID = id;
        SetTargetFixture();
    } catch (const std::exception& E) {
        TraceExceptionProc("CreateFixtureModule", E);
    }
}

TpgLight_Fixture::~TpgLight_Fixture() {
    auto& l = Modules();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

TuMasterLightPanel* TpgLight_Fixture::LightMaster() const {
    return LightMasterOf(this);
}

// The UID is tried first, then the caption, and a match refreshes both. When neither matches they
// keep their values, so a later call can try again, while the head becomes null. With light
// switched off it returns early and leaves the present binding alone.
void TpgLight_Fixture::SetTargetFixture() {
    if (KioskPolicy.ModeNoLight.IsOn()) {
        TraceError(tarvo::Translate("error_light_engine_deactivated"), true);
        return;
    }
    TuFixture* f = nullptr;
    if (TuMasterLightPanel* m = LightMaster()) {
        f = TargetFixtureUID != 0 ? m->GetFixtureByID(TargetFixtureUID) : nullptr;
        if (!f) f = m->GetFixtureByCaption(TargetFixtureCaption);
    }
    if (f) {
        TargetFixtureUID = f->FUID;
        TargetFixtureCaption = f->Caption();
    }
    // The release store pairs with the acquire loads in Target and RunBlock: a thread that sees
    // the new head also sees what was written before it was published.
    TargetHead.store(f ? &f->Head() : nullptr, std::memory_order_release);
}

TuFixture* TpgLight_Fixture::Target() const {
    const TFixtureHead* h = TargetHead.load(std::memory_order_acquire);
    return h ? h->Owner : nullptr;
}

std::string TpgLight_Fixture::GetCaption() const {
    const TuFixture* f = Target();
    if (!f) return "invalid fixture";
    return ModuleUserName().empty() ? f->Caption() : f->Caption() + " " + ModuleUserName();
}

// Multiplies both fades, so 0.5 and 0.5 give 0.25; without an owner the values pass unscaled.
inline float TpgLight_Fixture::FadeFactor(TuModuleOwner* p) {
    return p ? p->GetGridFadeCoeff(gfmAll) * p->GetAboutToStopCoeff() : 1.0f;
}

// ---- terminals ----

void TpgLight_Fixture::CreateInvalidControls() {
    InvalidParams.clear();
    for (int32_t i = 0; i < FixtureModulePlaceholders; ++i) {
        TArrTerm t(*this, FloatField(*this, "invalid-" + std::to_string(i), "%.4f"), true, true);
        if (i == 0) t.Sep();
        InvalidParams.push_back(t);
    }
}

void TpgLight_Fixture::CreateControls() {
    TuModule::CreateControls();
    // A fixture module wakes the light output, bound or not.
    const TuMasterLightPanel* m = LightMaster();
    // Without a light master the engine from LightEngine is used instead, and a null engine is
    // skipped.
    if (TuArtNetDMXManager* e = m ? m->EngineInUse() : LightEngine()) e->VerifyLightActive();
    SavedInPreset = HasSaveInPresetOptions = HasFadePresetOptions = FadePresets = LongBoolFalse;
    SetBackColor(Palette(clFixtureModuleColor));
    unregisterAllControls();
    AllParams = AllParamsGet = ParamsCaption = Color = nullptr;
    InvalidParams.clear();
    ParametersArray.clear();
    ParametersArrayConnected.clear();
    IsGroup = IsGroupCompact = false;
    // Run while the pointers are null, so the block's cached references do not keep naming
    // terminals that were just unregistered. The call at the end picks up the new ones.
    SetBlockRefs();
    TuFixture* F = Target();
    if (!F) {
        CreateInvalidControls();
        FCaption = GetCaption();
        return;
    }
    CreateOnOff();
    const int32_t p = int32_t(F->Params().size());
    if (F->HasRGBParams) {
        Color = TArrTerm(*this, TuFader::CreateColorFader(this, "color", 0, 0), true, false)
                    .Id(idFixtureColor)
                    .Direct()
                    .Sep();
        // Starts the inlet at the fixture's present colour instead of a fixed one.
        Color->EVT->SetRawCell(0, BackColorOf(*F));
    }
    if (p > 1) {
        // A ramp count of 0 is taken as 1, which keeps the division below valid.
        const int32_t r = std::max(1, F->RampCount);
        if (r > 1) {
            // Parameters lie repeat after repeat, c in each of the r repeats. With 12 parameters
            // and a ramp count of 4, c is 3 and inlet 1 drives parameters 1, 4, 7 and 10.
            const int32_t c = p / r;
            for (int32_t k = 0; k < c; ++k) {
                TArrTerm t(*this, ArrayField(*this, F->Params()[size_t(k)]->ShortCaption + " array"), true,
                           false);
                t.SavedAs("array-" + std::to_string(k)).Id(idFixtureArray0 + k).Direct().Len(c);
                if (k == 0) t.Sep();
                ParametersArray.push_back(t);
            }
            // Kept the same size as ParametersArray, since OnConnectModule and RunBlock use one
            // index for both. The flags start at 0, so no ramp inlet acts until OnConnectModule
            // has run.
            ParametersArrayConnected.assign(size_t(c), 0);
        }
        AllParams = TArrTerm(*this, ArrayField(*this, "all parameters in"), true, false)
                        .SavedAs("all parameters")
                        .Id(idFixtureAllParams)
                        .Direct()
                        .TakesEmpty()
                        .Len(p);
    } else if (p == 1) {
        // One parameter (a dimmer, a group of dimmers): an inlet named after it, which for a
        // compact group takes one value per member.
        const TuFixtureParameter& only = *F->Params().front();
        const auto* g = dynamic_cast<const TuFixtureGroup*>(F);
        // A compact group of 8 gets length 8; an empty group still gets 1. A fixture without
        // parameters takes neither branch and leaves AllParams null, hence the null tests
        // elsewhere.
        const int32_t len = g && g->CompactMode() ? std::max<int32_t>(1, int32_t(g->Members().size())) : 1;
        AllParams = TArrTerm(*this, ArrayField(*this, OneParameterInletCaption(only)), true, false)
                        .SavedAs("parameter")
                        .Id(idFixtureAllParams)
                        .Direct()
                        .TakesEmpty()
                        .Len(len);
    }
    AllParamsGet =
        TArrTerm(*this, ArrayField(*this, "all parameters out"), false, true, false).NoCallBack().Len(p);
    IsGroup = F->IsGroup;
    if (auto* g = dynamic_cast<TuFixtureGroup*>(F)) IsGroupCompact = g->CompactMode();
    if (p > 1) {
        ParamsCaption =
            TArrTerm(*this, TuFader::CreateTextField(this, "parameters captions", "", 0, 0), false, true)
                .NoSave()
                .NoCallBack();
        ParamsCaption->EVT->SetText(F->GetParametersListCommaText());
    }
    FScratch.reserve(size_t(p));
    if (F->RampCount == 1) ExpandState = 2;
    FCaption = GetCaption();
    SetBlockRefs();
}

// Stores the wiring as flags so the block need not query connections. It must run again after the
// terminals are rebuilt, because the flags belong to the terminals of the last build.
void TpgLight_Fixture::OnConnectModule() {
    ColorConnected = Color && IsConnectedInput(Color);
    AllParamsConnected = AllParams && IsConnectedInput(AllParams);
    for (size_t k = 0; k < ParametersArray.size(); ++k)
        ParametersArrayConnected[k] = IsConnectedInput(ParametersArray[k]) ? 1 : 0;
    SetBlockRefs();
}

// ---- the block ----

inline TuModuleOwner* TpgLight_Fixture::BlockOwner() {
    TuComponent* const p = PatchParent;
    // Tested before typeid, which reads the dynamic type out of the object itself.
    if (!p || ComponentIsDestroyed(*p)) return nullptr;
    // The dynamic type changes as the parent is taken down: then cast again.
    const std::type_info* const type = &typeid(*p);
    if (p != FBlock.OwnerOf || type != FBlock.OwnerType) [[unlikely]]
        FindBlockOwner(p, type);
    return FBlock.Owner;
}

// Stores a null result too: a parent that is no module owner is cast once and not again in each
// block, until its address or type changes.
void TpgLight_Fixture::FindBlockOwner(TuComponent* AParent, const std::type_info* AType) {
    FBlock.Owner = AsModuleOwner(AParent);
    FBlock.OwnerOf = AParent;
    FBlock.OwnerType = AType;
}

// Copies the pointers RunBlock needs into one place. Any change to AllParams, AllParamsGet or
// OnOff has to be followed by this call, or the block goes on using the old terminal.
void TpgLight_Fixture::SetBlockRefs() {
    FBlock.In = AllParams ? AllParams->EVT : nullptr;
    FBlock.Out = AllParamsGet ? AllParamsGet->EVT : nullptr;
    FBlock.OnOff = OnOff;
    FBlock.OnEvent = OnOff ? OnOff->EVT : nullptr;
}

void TpgLight_Fixture::ForgetControl(const TuFader* AControl) {
    TuModule::ForgetControl(AControl);
    if (AControl == AllParams) AllParams = nullptr;
    if (AControl == AllParamsGet) AllParamsGet = nullptr;
    if (AControl == Color) Color = nullptr;
    // Refreshed after the pointers are cleared: RunBlock tests the inlet and outlet references for
    // null and skips a terminal that is gone.
    SetBlockRefs();
}

inline void TpgLight_Fixture::ApplyAllParams(TFixtureHead& H, const TEVT& in, float AFade) {
    // An empty array leaves the parameters at their present values; it does not set them to zero.
    if (in.Flen <= 0) return;
    // A group leaves before the lock is taken, because its path sets values through the parameters
    // one by one instead of queueing them under this lock.
    if (H.IsGroup) {
        ApplyAllParamsToGroup(H, in, AFade);
        return;
    }
    // The common case, made in the block's own frame: the fixture's
    // parameters share one lock, taken once for all of them.
    std::lock_guard<TTokensLock> g(H.Lock);
    H.QueueValuesHeld(in.Pvalue, size_t(in.Flen), AFade);
}

[[gnu::always_inline]] inline void TpgLight_Fixture::RunBlock() {
    // The common case reads the fixture's head and its states, not the fixture.
    TFixtureHead* const H = TargetHead.load(std::memory_order_acquire);
    if (!H) return;
    // The on switch read first: its loads overlap the outlet's copy.
    const bool switchedOff = ModuleSwitchIsOff(FBlock.OnOff, FBlock.OnEvent);
    TuFixture* const F = H->Owner;
    // Stamped before the on test, so a bound fixture is marked as calculated even while its module
    // is switched off.
    H->LastCalcTime = double(EngineClockMs);
    if (TEVT* const out = FBlock.Out) {
        // The count and the copy below both follow ListIsStates. They must stay in step: the copy
        // writes straight into the outlet's storage, which is sized by this count.
        const auto n = int32_t(H->ListIsStates ? H->N : F->Params().size());
        // The recorded capacity never exceeds the storage: the test reads
        // only the event's first line.
        if (out->Flen != n || out->Borrowed() || out->Fmaxlen < n) {
            // The storage is secured before the length is set. A borrowed buffer takes this path
            // even when its length already matches.
            out->verifyLen(n);
            out->setLen(n);
        }
        if (H->ListIsStates)
            H->StateValues(out->Pvalue);
        else
            F->GetValues(out->Pvalue);
    }
    // The patch looked up once for the fades and the on test.
    TuModuleOwner* const patch = BlockOwner();
    const float fade = FadeFactor(patch);
    // Stands before the on test, so a wired colour still acts while the module is off. The
    // exception is caught here so that the array inlets below still get their turn.
    if (ColorConnected && Color) {
        try {
            ApplyColor(*F, fade);
        } catch (const std::exception& E) {
            TraceExceptionProc("TpgLight_Fixture color", E);
        }
    }
    if (switchedOff || !ModuleOwnerIsOnHere(patch)) return;
    if (AllParamsConnected && FBlock.In) ApplyAllParams(*H, *FBlock.In, fade);
    for (size_t k = 0; k < ParametersArrayConnected.size(); ++k)
        if (ParametersArrayConnected[k]) ApplyRampArray(*F, k, fade);
}

void TpgLight_Fixture::Process() {
    RunBlock();
}

TBlockRoutine TpgLight_Fixture::BlockRoutine() {
    // The lambda captures nothing and gets the module back from the routine's Module field, filled
    // with this, which is what makes the static_cast valid. Process and this routine run the same
    // code.
    return {[](const TBlockRoutine& R) { static_cast<TpgLight_Fixture*>(R.Module)->RunBlock(); }, this};
}

void TpgLight_Fixture::ApplyColor(TuFixture& F, float AFade) {
    const TEVT& c = *Color->EVT;
    const std::vector<TuFixtureParameter*>* lists[3] = {&F.R, &F.G, &F.B};
    const auto* g = IsGroupCompact ? dynamic_cast<TuFixtureGroup*>(&F) : nullptr;
    for (int ch = 0; ch < 3; ++ch) {
        // The shifts are 16, 8 and 0 for red, green and blue. A cell of 0xFF8000 gives red 1,
        // green 128/255 or about 0.502, and blue 0.
        const int shift = 16 - 8 * ch;
        const std::vector<TuFixtureParameter*>& L = *lists[ch];
        for (size_t i = 0; i < L.size(); ++i) {
            float v = float((PatternAt(c, int64_t(i)) >> shift) & 0xFF) / 255.f;
            // Only parameters flagged Master follow the fade; the others take the colour at full
            // value.
            if (L[i]->Master) v *= AFade;
            L[i]->SetValue(v);
            // For a compact group the value also goes to each member, already faded by the group's
            // own Master flag. Members may have fewer colour parameters than the group, hence the
            // size test.
            if (g)
                for (TuFixture* m : g->Members()) {
                    const std::vector<TuFixtureParameter*>& ML = ch == 0 ? m->R : ch == 1 ? m->G : m->B;
                    if (i < ML.size()) ML[i]->SetValue(v);
                }
        }
    }
}

void TpgLight_Fixture::ApplyAllParamsToGroup(TFixtureHead& H, const TEVT& in, float AFade) {
    TuFixture& F = *H.Owner;
    const std::vector<TuFixtureParameter*>& P = F.Params();
    const size_t n = P.size();
    // A single value skips this branch and reaches all members through SetOneParamValue. With
    // several, the shorter side decides: 5 values on 8 members set the first five and leave the
    // rest untouched. A member without parameters still uses up its element.
    if (n == 1 && in.Flen > 1)
        if (auto* g = dynamic_cast<TuFixtureGroup*>(&F); g && g->CompactMode()) {
            // Element j is member j's level: a chase over the group from one array.
            const std::vector<TuFixture*>& M = g->Members();
            const size_t count = std::min(M.size(), size_t(in.Flen));
            for (size_t j = 0; j < count; ++j) {
                if (M[j]->Params().empty()) continue;
                TuFixtureParameter& p = *M[j]->Params().front();
                const float v = ValueAt(in, int64_t(j)) * (p.Master ? AFade : 1.f);
                p.SetSingleValue(0, v, v, F.VCACoeff, 1);
            }
            return;
        }
    for (size_t i = 0; i < n; ++i) {
        const float v = ValueAt(in, int64_t(i)) * (P[i]->Master ? AFade : 1.f);
        SetOneParamValue(F, i, &v, 1);
    }
}

void TpgLight_Fixture::ApplyRampArray(TuFixture& F, size_t K, float AFade) {
    const int32_t r = F.RampCount;
    if (K >= ParametersArray.size() || r <= 1) return;
    const std::vector<TuFixtureParameter*>& P = F.Params();
    const size_t c = P.size() / size_t(r);
    if (K >= c) return; // the fixture changed: the terminals follow on the main thread
    const TEVT& in = *ParametersArray[K]->EVT;
    // The last index is K + c * (r - 1). As K is below c, that stays under c * r, which is no more
    // than the parameter count.
    for (size_t j = 0; j < size_t(r); ++j)
        P[K + c * j]->SetValue(ValueAt(in, int64_t(j)) * AFade);
}

void TpgLight_Fixture::SetOneParamValue(TuFixture& F, size_t I, const float* AValues, int32_t ACount) {
    if (ACount <= 0) return;
    const float vca = F.VCACoeff;
    if (auto* g = dynamic_cast<TuFixtureGroup*>(&F)) {
        if (g->CompactMode()) {
            const std::vector<TuFixture*>& M = g->Members();
            for (size_t j = 0; j < M.size(); ++j) {
                // One value serves every member. More are handed out member by member and stop
                // when used up: 3 values on 5 members leave the last two as they are.
                if (ACount > 1 && j >= size_t(ACount)) break;
                const float v = ACount == 1 ? AValues[0] : AValues[j];
                if (I < M[j]->Params().size()) M[j]->Params()[I]->SetSingleValue(0, v, v, vca, 1);
            }
        } else if (I < g->Params().size()) {
            g->Params()[I]->SetSingleValue(0, AValues[0], AValues[0], vca, g->GroupMasterDimmer);
        }
        return;
    }
    if (I < F.Params().size()) F.Params()[I]->SetSingleValue(0, AValues[0], AValues[0], vca, 1);
}

// ---- files and settings ----

void TpgLight_Fixture::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    AIniFile.WriteInteger(nam, "TARGETUID", TargetFixtureUID);
    // The fixture's own caption, which a load can find it by: the module's
    // caption would carry the user name too.
    const TuFixture* f = Target();
    // Unbound, this writes "invalid fixture", which RecreateMissingFixture knows not to use as a
    // name.
    AIniFile.WriteString(nam, "TARGETCAPTION", f ? f->Caption() : GetCaption());
    if (f) {
        AIniFile.WriteString(nam, "COMMATEXTFILE", f->CommatextFile);
        AIniFile.WriteInteger(nam, "RAMPCOUNT", f->RampCount);
    }
    TuModule::SaveData(AIniFile, nam);
}

void TpgLight_Fixture::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TargetFixtureUID = AIniFile.ReadInteger(nam, "TARGETUID", 0);
    TargetFixtureCaption = AIniFile.ReadString(nam, "TARGETCAPTION", "");
    TargetFixtureCommaText = AIniFile.ReadString(nam, "COMMATEXTFILE", "");
    // Clamped while still 64 bits wide, so a huge number in the file cannot wrap when narrowed. A
    // missing entry counts as 1.
    RampCount = int32_t(std::clamp<int64_t>(AIniFile.ReadInteger(nam, "RAMPCOUNT", 1), 1, FixtureRampMax));
    try {
        const TuFixture* before = Target();
        SetTargetFixture();
        // Only a fixture that neither UID nor caption could find is built from its saved
        // definition. With light off the lookup was never made, so a null target proves nothing
        // and no fixture is created.
        if (!Target() && !KioskPolicy.ModeNoLight.IsOn()) RecreateMissingFixture();
        // The saved inlet values land on the terminals of the binding.
        if (Target() != before) ReCreateControls();
    } catch (const std::exception& E) {
        TraceExceptionProc("TpgLight_Fixture.LoadData", E);
    }
    TuModule::LoadData(AIniFile, nam);
}

void TpgLight_Fixture::RecreateMissingFixture() {
    TuMasterLightPanel* m = LightMaster();
    if (!m || TargetFixtureCommaText.empty()) return;
    TuFixture* f = m->Plot(0).CreateFixtureFromCommaText(TargetFixtureCommaText, RampCount);
    if (!f) {
        TraceErrorModule("fixture", "could not be recreated from its saved definition");
        return;
    }
    if (!TargetFixtureCaption.empty() && TargetFixtureCaption != "invalid fixture")
        f->SetCaption(TargetFixtureCaption);
    // The new fixture has a UID of its own, which replaces the one from the file; the call below
    // then finds it by that number.
    TargetFixtureUID = f->FUID;
    SetTargetFixture();
}

void TpgLight_Fixture::CreateSettings() {
    TuModule::CreateSettings();
    // Removed by name after the base class has made its lines, so each text has to match a line's
    // name to have an effect.
    for (const char* l : {"on top",          "vertical",
                          "caption align",   "global",
                          "opacity",         "blur softness",
                          "transparent",     "background color",
                          "background",      "image file",
                          "fit size",        "border color",
                          "edit enabled",    "caption_description",
                          "model",           "caption",
                          "general",         "preset options",
                          "saved in preset", "fade preset"})
        DeleteSettingLine(l);
}

void TpgLight_Fixture::Rebuild() {
    if (!IsLive(this) || !Patch()) return;
    ReCreateControls();
    // Needed after the terminals are made again: the flags of the ramp inlets were reset to 0 and
    // those inlets would stay silent.
    OnConnectModule();
}

// ---- the unit's procedures ----

const std::vector<TpgLight_Fixture*>& FixtureModulesList() {
    return Modules();
}

// Clears the head so that blocks starting afterwards find no fixture, and leaves the terminals for
// SettleFixtureModules. The UID and caption stay with the module.
void ReleaseFixtureModules(TuFixture* AFixture) {
    for (TpgLight_Fixture* m : Modules())
        if (m->Target() == AFixture) {
            m->TargetHead.store(nullptr, std::memory_order_release);
            m->FNeedsRebuild = true;
        }
}

void RecreateFixtureModules(TuFixture* AFixture) {
    for (TpgLight_Fixture* m : Modules())
        if (m->TargetFixtureUID == AFixture->FUID) m->FNeedsRebuild = true;
}

void SettleFixtureModules() {
    // A rebuild may create or free modules: walk a copy, checking each is still listed.
    const std::vector<TpgLight_Fixture*> copy = Modules();
    for (TpgLight_Fixture* m : copy) {
        const auto& now = Modules();
        if (std::find(now.begin(), now.end(), m) == now.end() || !m->FNeedsRebuild) continue;
        // Cleared before the work: a mark set during the rebuild survives for the next call, and a
        // rebuild that throws is not repeated each time.
        m->FNeedsRebuild = false;
        try {
            const bool wasBound = m->Target() != nullptr;
            // Only a module that is still bound looks its fixture up again. A released one stays
            // unbound, and its rebuild gives it the placeholder terminals.
            if (wasBound) m->SetTargetFixture();
            m->Rebuild();
            // A changed fixture keeps the wires whose terminals kept their names.
            if (wasBound)
                if (auto* p = dynamic_cast<TuPatch*>(m->Patch())) {
                    // The module's index is looked up and used under the same lock, so it cannot
                    // go stale between the two for code that takes this lock.
                    TPatchLock lock(*m);
                    p->ReconnectByName(p->findModuleIndexByModule(m), false);
                }
        } catch (const std::exception& E) {
            TraceExceptionProc("RecreateFixtureModules", E);
        }
    }
}

TuModule* CreateFixtureModule(TuComponent* AOwner, float L, float T, const std::string& AUID) {
    return NewModule<TpgLight_Fixture>(AOwner, L, T, -1, -1, false, AUID);
}

void RegisterFixtureModule(TModuleTypeTable& Table) {
    Table.Register(
        {FixtureModuleType, "TpgLight_Fixture", "", "", [](const TModuleCreateArgs& a) -> TuModule* {
             // The fixture's UID arrives as text in FileName. Text that is not a whole number
             // leaves TargetFixtureUID unchanged, and the constructor still tries to bind.
             return CreateFixtureModule(a.Owner, a.L, a.T, a.FileName);
         }});
}

} // namespace tarvo
