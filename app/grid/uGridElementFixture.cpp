// Grid elements that play a fixture or a fixture group of the workspace's
// light rig. The element holds the fixture's id, never the fixture: the rig
// frees fixtures on the main thread under the engine's lock, and the block
// (which runs under that lock) looks the fixture up again whenever the rig
// changed. A fixture that is gone leaves the element doing nothing until a
// fixture with that id is there again.
#include <algorithm>
#include <cmath>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridPanel.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uLockers.h"
#include "engine/modules/uModule.h"
#include "modules/light/uFixture.h"
#include "modules/light/uLightMaster.h"

namespace tarvo {

namespace {
// Gives null at whichever step fails: no grid, no workspace, no light panel, id 0, an id the rig
// does not hold, or a fixture whose group flag differs from the one asked for. Callers take null
// as "nothing to do", so a single fixture is never driven as a group or the reverse.
TuFixture* FindFixture(const TuGridPanel* AGrid, int64_t AID, bool AIsGroup) {
    TuWorkspace_panel* ws = AGrid ? AGrid->Workspace() : nullptr;
    auto* m = ws ? dynamic_cast<TuMasterLightPanel*>(ws->DMXPanel) : nullptr;
    TuFixture* f = m && AID != 0 ? m->GetFixtureByID(AID) : nullptr;
    return f && f->IsGroup == AIsGroup ? f : nullptr;
}
} // namespace

// Turns the element into a fixture element. Index i means parameter i of the fixture in each of
// the arrays filled here, so they are given the same length n together. The lock covers the whole
// swap because the block reads these arrays and must not meet a half-changed set or storage that
// has just moved.
void TuGridElement::SetFixture(const TuFixture& AFixture) {
    const size_t n = AFixture.Params().size();
    CallLocked(gridPanel->GridLocker, gridPanel, [&] {
        FTargetObject = nullptr;
        FCluster = nullptr;
        FTargetKind = gtkFixture;
        FixtureID = AFixture.FUID;
        FixtureIsGroup = AFixture.IsGroup;
        FixtureCaption = AFixture.GetCaption();
        // The goal starts where the fixture stands; every parameter is sent and fades.
        ObjectSettingsValues.assign(n, 0.0f);
        for (size_t i = 0; i < n; ++i)
            ObjectSettingsValues[i] = AFixture.Params()[i]->Value();
        // Start equals goal until ActivateFixture reads the real values, so a fade computed before
        // that would stay on the goal.
        ObjectInitialSettingsValues = ObjectSettingsValues;
        ObjectSettingsFades.assign(n, LongBoolTrue);
        ObjectSettingsActive.assign(n, LongBoolTrue);
        ObjectSettingsIsMaster.assign(n, 0);
        for (size_t i = 0; i < n; ++i)
            ObjectSettingsIsMaster[i] = ToLongBool(AFixture.Params()[i]->Master);
        // Drops the block's cached pointer. With the generation at its largest value the next
        // LiveFixture call sees a difference and searches by the new id; otherwise the former
        // fixture would stay in use until the rig changed.
        FFixture = nullptr;
        FFixtureGeneration = ~uint64_t(0);
    });
    ShowTargetIcon();
    // Lines made before point into the arrays just replaced.
    if (nbOfSettings != 0) CreateSettings();
}

// Without the fixture in the rig no lines are made and the stored values stay as they are.
// Otherwise the arrays are first fitted to the fixture's present parameters, then the lines are
// built. The order matters: the lines keep addresses of array elements, which a later resize could
// move.
void TuGridElement::CreateFixtureSettings(int32_t ATab) {
    const TuFixture* f = FindFixture(gridPanel, FixtureID, FixtureIsGroup);
    if (!f) return;
    const auto& params = f->Params();
    const size_t n = params.size();
    const bool drop = gridPanel->FWeAreInDropMode;
    CallLocked(gridPanel->GridLocker, gridPanel, [&] {
        // A parameter the fixture gained since starts as those of a new element.
        const size_t had = ObjectSettingsValues.size();
        // Also shrinks. With 3 stored goals and 5 parameters, entries 3 and 4 take the fixture's
        // values; with 5 stored and 3 parameters the last two are dropped and the loop below does
        // not run.
        ObjectSettingsValues.resize(n);
        for (size_t i = had; i < n; ++i)
            ObjectSettingsValues[i] = params[i]->Value();
        ObjectInitialSettingsValues.resize(n);
        ObjectSettingsFades.resize(n, LongBoolTrue);
        ObjectSettingsActive.resize(n, LongBoolTrue);
        ObjectSettingsIsMaster.resize(n);
        for (size_t i = 0; i < n; ++i) {
            ObjectSettingsIsMaster[i] = ToLongBool(params[i]->Master);
            // Dropped: the goal is where the fixture stands now.
            if (drop) ObjectSettingsValues[i] = params[i]->Value();
        }
    });
    const TCallBackProc own = MakeCallBack<&TuGridElement::CallBack>(this);
    // Gives n for a parameter that is not in the list, so the result has to be checked before it
    // is used as an index.
    const auto indexOf = [&](const TuFixtureParameter* P) {
        return size_t(std::find(params.begin(), params.end(), P) - params.begin());
    };
    AddLineCaption(ATab, "parameters", 0);
    SetLastSettingNotSaved();
    // One colour line can show just one red value, so a fixture with several red parameters gets
    // no such line.
    if (f->HasRGBParams && f->R.size() == 1) {
        if (drop) {
            FixtureColor = f->BorderColor;
        } else {
            // Shown as the goal values make it.
            const auto byte = [&](const std::vector<TuFixtureParameter*>& L, int AShift) {
                // A missing green or blue list gives index n and so counts as 0. Goals of 1, 0.5
                // and 0 become 255, 128 and 0, which makes the colour 0xFFFF8000.
                const size_t i = L.empty() ? n : indexOf(L.front());
                const float v = i < n ? std::clamp(ObjectSettingsValues[i], 0.0f, 1.0f) : 0.0f;
                return uint32_t(std::lround(v * 255)) << AShift;
            };
            FixtureColor = 0xFF000000u | byte(f->R, 16) | byte(f->G, 8) | byte(f->B, 0);
        }
        AddLineColor(ATab, &FixtureColor, "rgb color");
        SetLastSettingCallback(this, own, idElementFixtureColor);
        SetLastSettingNotSaved();
    }
    // With a single parameter the dimmer would only repeat what its goal value line already does.
    if (f->HasMasterParam() && n > 1) {
        AddLineFloat(ATab, &FixtureMasterDimmer, "global fixture dimmer", 1, "", 0, 2, 1, "%.3f");
        SetLastSettingNotSaved();
    }
    for (size_t i = 0; i < n; ++i) {
        const TuFixtureParameter& p = *params[i];
        AddLineFloat(ATab, &ObjectSettingsValues[i], FixtureParamLineCaption(*f, i), 1, "", 0, 1, 0,
                     p.IsInteger ? "%.0f" : "%.3f");
        SetLastSettingNotSaved();
        // The label of the goal value, not of the value the fixture has now.
        SetLastSettingDefferedSymbol([this, i]() -> std::string {
            const TuFixture* h = FindFixture(gridPanel, FixtureID, FixtureIsGroup);
            return h && i < h->Params().size() && i < ObjectSettingsValues.size()
                       ? h->Params()[i]->GetDeferedSymbol(ObjectSettingsValues[i])
                       : std::string();
        });
        if (p.SymbolList && !p.SymbolList->empty()) SetLastSettingHideValue();
        // The goal of an inactive parameter is hidden but kept, so it is there again when the
        // parameter is made active.
        if (!ObjectSettingsActive[i]) SetLastSettingInvisible();
    }
    AddLineCaption(ATab, "active parameter", 0);
    SetLastSettingNotSaved();
    for (size_t i = 0; i < n; ++i) {
        AddLineLongBool(ATab, &ObjectSettingsActive[i], "active : " + FixtureParamLineCaption(*f, i));
        // Parameters from 255 upwards share one id, so the id alone does not tell them apart.
        SetLastSettingCallback(this, own, idElementFixtureActive + intptr_t(std::min<size_t>(i, 255)));
        SetLastSettingNotSaved();
    }
    AddLineCaption(ATab, "fade applied to", 0);
    SetLastSettingNotSaved();
    for (size_t i = 0; i < n; ++i) {
        AddLineLongBool(ATab, &ObjectSettingsFades[i], "fade on : " + FixtureParamLineCaption(*f, i));
        SetLastSettingNotSaved();
    }
}

// Single fixtures keep their values; a group missing from the rig is skipped.
void TuGridElement::ResetFixtureGroup() {
    if (!FixtureIsGroup) return;
    if (TuFixture* g = FindFixture(gridPanel, FixtureID, true)) g->ResetAllParams();
}

// The reverse of the colour built in CreateFixtureSettings: 0xFFFF8000 gives red 1, green 128/255
// (about 0.502) and blue 0. Alpha is ignored. Where a fixture has several parameters of one
// colour, they all get the same goal.
void TuGridElement::SetFixtureColor() {
    const TuFixture* f = FindFixture(gridPanel, FixtureID, FixtureIsGroup);
    if (!f) return;
    const auto& params = f->Params();
    const auto apply = [&](const std::vector<TuFixtureParameter*>& L, int AShift) {
        const float v = float((FixtureColor >> AShift) & 0xFF) / 255.0f;
        for (const TuFixtureParameter* p : L)
            if (const size_t i = size_t(std::find(params.begin(), params.end(), p) - params.begin());
                i < ObjectSettingsValues.size())
                ObjectSettingsValues[i] = v;
    };
    apply(f->R, 16);
    apply(f->G, 8);
    apply(f->B, 0);
    uFullPaint();
}

TuFixture* TuGridElement::LiveFixture() {
    if (FTargetKind != gtkFixture) return nullptr;
    const uint64_t gen = FixtureRigGeneration();
    // The generation is stored before the search, so a null result is cached too and a missing
    // fixture is not searched for again in each block. This holds as long as the rig changes its
    // generation whenever fixtures come or go.
    if (gen != FFixtureGeneration) {
        FFixtureGeneration = gen;
        FFixture = FindFixture(gridPanel, FixtureID, FixtureIsGroup);
    }
    return FFixture;
}

// Searches afresh instead of reading FFixture, which belongs to the block.
bool TuGridElement::FixtureIsThere() const {
    return FindFixture(gridPanel, FixtureID, FixtureIsGroup) != nullptr;
}

// Records where the parameters stand as the start of the fade-in, so it has to run before
// ProcessFixture computes one.
void TuGridElement::ActivateFixture() {
    const TuFixture* f = LiveFixture();
    if (!f) return;
    // The fixture may have gained or lost parameters since the arrays were sized. The shorter
    // length is used because the block must not resize them.
    const size_t n = std::min(ObjectInitialSettingsValues.size(), f->Params().size());
    for (size_t i = 0; i < n; ++i)
        ObjectInitialSettingsValues[i] = f->Params()[i]->Value();
}

// An index past the fixture's list is ignored, which lets callers loop over their own arrays even
// when the fixture now has fewer parameters. The cast relies on IsGroup being set on
// TuFixtureGroup objects alone.
void TuGridElement::SendFixtureValue(TuFixture& F, size_t I, int32_t AState, float AValue, float AUnfaded) {
    if (I >= F.Params().size()) return;
    if (F.IsGroup)
        static_cast<TuFixtureGroup&>(F).SetGroupParameterValue(int32_t(I), AState, AValue, AUnfaded);
    else
        F.Params()[I]->SetSingleValue(AState, AValue, AUnfaded, 1, 1);
}

// Sends one value per active parameter for this block. Inactive ones are skipped entirely, leaving
// them to whatever else drives them.
void TuGridElement::ProcessFixture() {
    TuFixture* f = LiveFixture();
    if (!f) return;
    const int32_t own = GridFadeState, outer = GetModuleParentGridFadeState();
    const size_t n =
        std::min({ObjectSettingsValues.size(), ObjectInitialSettingsValues.size(), ObjectSettingsFades.size(),
                  ObjectSettingsActive.size(), ObjectSettingsIsMaster.size()});
    for (size_t i = 0; i < n; ++i) {
        if (!ObjectSettingsActive[i]) continue;
        float v = ObjectSettingsValues[i];
        const bool faded = ObjectSettingsFades[i] != 0, master = ObjectSettingsIsMaster[i] != 0;
        // The outer element counts as much as this one: either of them fading out or stopped is
        // enough. Fading out is tested first below, so it wins when one is in state 2 and the
        // other in state 3.
        const bool out = own == 2 || outer == 2, stopped = own == 3 || outer == 3;
        const float u = faded && master && (out || stopped) ? 0.0f : v;
        if (master) v *= FixtureMasterDimmer;
        int32_t state = 0;
        if (!faded) {
            v = u;
        } else if (out) {
            state = 2;
            v *= GridFadeCoeff;
        } else if (stopped) {
            state = 3;
            v = 0;
        } else {
            // A fade-in goes from where the parameter stood to the goal.
            state = own;
            const float from = ObjectInitialSettingsValues[i];
            // From 0.2 to a goal of 0.8 with a coefficient of 0.5 this sends 0.5; at 1 it sends
            // the goal. For a master parameter the goal already includes the dimmer: 0.8 at a
            // dimmer of 0.5 is a goal of 0.4, so halfway is 0.3.
            v = from + (v - from) * GridFadeCoeff;
        }
        SendFixtureValue(*f, i, state, v, u);
    }
}

// Looks one level up only: the state of the element holding this grid's module, not of elements
// further out. The static cast requires GridElementParent to be a TuGridElement.
int32_t TuGridElement::GetModuleParentGridFadeState() const {
    if (!gridPanel->StandAloneGrid) return 0;
    auto* m = dynamic_cast<TuModule*>(gridPanel->GetModuleParent());
    return m && m->GridElementParent ? static_cast<TuGridElement*>(m->GridElementParent)->GridFadeState : 0;
}

// Parameters are stored by position, not by name, so a record fits a fixture whose parameters keep
// their order. The loop runs over the goal values and indexes the other arrays with the same i,
// which needs them to be of equal length. Fade start values are left out, being read again on
// activation.
void TuGridElement::SaveFixture(TuMemIniFile& AIniFile, const std::string& AName) const {
    AIniFile.WriteInteger(AName, "FIXTUREUID", FixtureID);
    AIniFile.WriteInteger(AName, "FIXTUREGROUP", FixtureIsGroup ? 1 : 0);
    AIniFile.WriteString(AName, "TARGETCAPTION", FixtureCaption);
    AIniFile.WriteFloat(AName, "FIXTUREDIMMER", FixtureMasterDimmer);
    AIniFile.WriteInteger(AName, "FIXTUREPARAMS", int64_t(ObjectSettingsValues.size()));
    for (size_t i = 0; i < ObjectSettingsValues.size(); ++i) {
        const std::string k = std::to_string(i);
        AIniFile.WriteFloat(AName, "FIXTUREV" + k, ObjectSettingsValues[i]);
        AIniFile.WriteInteger(AName, "FIXTUREA" + k, ObjectSettingsActive[i] ? 1 : 0);
        AIniFile.WriteInteger(AName, "FIXTUREF" + k, ObjectSettingsFades[i] ? 1 : 0);
        AIniFile.WriteInteger(AName, "FIXTUREM" + k, ObjectSettingsIsMaster[i] ? 1 : 0);
    }
}

// Needs no fixture in the rig: the id and the values are kept until one is found. Missing keys
// give a goal of 0, active, faded and not master.
void TuGridElement::LoadFixture(TuMemIniFile& AIniFile, const std::string& AName) {
    // Bounds the allocation when the count in the file is wrong: -5 becomes 0 and 5000 becomes
    // 4096.
    const size_t n = size_t(std::clamp<int64_t>(AIniFile.ReadInteger(AName, "FIXTUREPARAMS", 0), 0, 4096));
    CallLocked(gridPanel->GridLocker, gridPanel, [&] {
        FTargetObject = nullptr;
        FTargetKind = gtkFixture;
        FixtureID = AIniFile.ReadInteger(AName, "FIXTUREUID", 0);
        FixtureIsGroup = AIniFile.ReadInteger(AName, "FIXTUREGROUP", 0) != 0;
        FixtureCaption = AIniFile.ReadString(AName, "TARGETCAPTION", "");
        FixtureMasterDimmer = std::clamp(float(AIniFile.ReadFloat(AName, "FIXTUREDIMMER", 1)), 0.0f, 2.0f);
        ObjectSettingsValues.assign(n, 0.0f);
        ObjectSettingsActive.assign(n, LongBoolTrue);
        ObjectSettingsFades.assign(n, LongBoolTrue);
        ObjectSettingsIsMaster.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const std::string k = std::to_string(i);
            ObjectSettingsValues[i] = float(AIniFile.ReadFloat(AName, "FIXTUREV" + k, 0));
            ObjectSettingsActive[i] = ToLongBool(AIniFile.ReadInteger(AName, "FIXTUREA" + k, 1) != 0);
            ObjectSettingsFades[i] = ToLongBool(AIniFile.ReadInteger(AName, "FIXTUREF" + k, 1) != 0);
            ObjectSettingsIsMaster[i] = ToLongBool(AIniFile.ReadInteger(AName, "FIXTUREM" + k, 0) != 0);
        }
        ObjectInitialSettingsValues = ObjectSettingsValues;
        // As in SetFixture, makes the block look up the loaded id at its next call.
        FFixture = nullptr;
        FFixtureGeneration = ~uint64_t(0);
    });
    ShowTargetIcon();
}

void TuGridElement::ClearFixture() {
    // Also from the main thread (a grid switched off by a load): found
    // afresh, the block's copy stays the block's.
    TuFixture* f = FindFixture(gridPanel, FixtureID, FixtureIsGroup);
    if (!f) return;
    // A parameter the element does not send is not the element's to clear.
    const size_t n = std::min(ObjectSettingsFades.size(), ObjectSettingsActive.size());
    // Parameters with their fade switched off keep the last value sent. The fixture may have fewer
    // parameters than the arrays; SendFixtureValue drops the surplus indexes.
    for (size_t i = 0; i < n; ++i)
        if (ObjectSettingsFades[i] && ObjectSettingsActive[i]) SendFixtureValue(*f, i, 2, 0, 0);
}

} // namespace tarvo
