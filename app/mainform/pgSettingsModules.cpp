/*
 * Gives a patch access to objects outside it through five module types: a rack, the module's own
 * patch, the setup panel, the IB panel and the workspace. Most of their terminals come from
 * settings lines, partly added here and partly merged from the target object, and a button line
 * returns to the module's CallBack with its id in WParam. The rack and workspace modules also own
 * controls that work both ways: Process brings the target's state in, and a change by the user is
 * carried out to the target. Racks, patches and workspaces are looked up again at each use, and a
 * missing one leaves the module idle.
 */
#include "app/mainform/pgSettingsModules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "app/mainform/fMain.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "core/base/uPolicies.h"
#include "core/model/uColors.h"
#include "core/model/uMix.h"
#include "core/services/uMessages.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/modules/uModuleServices.h"
#include "engine/patch/uModuleEntry.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackGainFader.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uWorkspace.h"
#include "modules/utility/pgUtility.h"

namespace tarvo {

namespace {

// Panel commands both modules offer as settings buttons.
constexpr intptr_t idPanelMinimize = 65444, idPanelMaximize = 65445, idPanelToggleMinimized = 65446,
                   idPanelSelect = 65448;

// The callback is bound to TuComponent's CallBack, but that method is virtual, so the call arrives
// in the module's own override.
TCallBackProc OwnCallBack(TuModule* M) {
    return MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(M));
}

// An inlet-only button line calling the module back with AId.
void AddCommandLine(TuModule& M, int32_t ATab, const std::string& AName, intptr_t AId) {
    M.AddLineButton(ATab, AName, OwnCallBack(&M), AId);
    // The SetLastSetting calls act on the line added just before, so they have to follow it
    // directly, here and in the lists below.
    M.SetLastSettingInOutletMode(siomIn);
}

// The lines of a preset list: what is being recalled, the current number
// (a new value recalls it, through ARecallId), a recall button and the names.
void AddPresetLines(TuModule& M, int32_t ATab, TuPresetPanel& P, intptr_t ARecallId) {
    // The lines are bound to the addresses of P's own fields, not to copies, so P has to live as
    // long as the module's settings do.
    M.AddLineCaption(ATab, "presets", 0);
    M.AddLineLongBoolTrigger(ATab, &P.recallingPreset, "recalling preset");
    M.SetLastSettingNotSaved();
    M.SetLastSettingReadOnly();
    M.SetLastSettingInOutletMode(siomOut);
    // Editing the number and pressing the button below share ARecallId. Both end in RecallCurrent,
    // which reads the number back from FCurrentPreset.
    M.AddLineInteger(ATab, &P.FCurrentPreset, "current preset num", 0, 511, 0, "", 0);
    M.SetLastSettingCallback(&M, OwnCallBack(&M), ARecallId);
    AddCommandLine(M, ATab, "recall current preset", ARecallId);
    M.AddLineString(ATab, &P.CommaTextNames, "comma text");
    M.SetLastSettingNotSaved();
    M.SetLastSettingReadOnly();
    M.SetLastSettingInOutletMode(siomOut);
}

void RecallCurrent(TuPresetPanel* P) {
    if (!P || KioskPolicy.ModeNoPreset.IsOn()) return;
    // The fade time is the one belonging to the preset being recalled, so it is looked up with the
    // same number.
    P->RecallPreset(P->FCurrentPreset, P->GetPresetFadeTimeMs(P->FCurrentPreset), 0);
}

// The panel commands on APanel (a rack or a control panel).
bool PanelCommand(TuControlBase* APanel, intptr_t AId) {
    // False means the command was not carried out, for a null panel as well as for an unknown id;
    // the callers then pass the message on to TuModule::CallBack.
    if (!APanel) return false;
    switch (AId) {
    case idPanelMinimize:
        APanel->Minimize();
        return true;
    case idPanelMaximize:
        APanel->Maximize();
        return true;
    case idPanelToggleMinimized:
        APanel->SetMinimized(!APanel->GetMinimized());
        return true;
    case idPanelSelect:
        APanel->SetSelected(true);
        return true;
    default:
        return false;
    }
}

// The workspace of the module: the one it was made in, or its rack's.
TuWorkspace_panel* ModuleWorkspace(const TuModule& M) {
    // The parent workspace wins over the rack's. The result can still be null, and the callers
    // test for that.
    if (auto* w = dynamic_cast<TuWorkspace_panel*>(M.FParentWorkspace)) return w;
    return RackWorkspaceOf(M);
}

// A null strip, or one that is not a TuRackInOutPanel, gives null, so callers need a single test
// for both cases.
TuRackInOutPanel* Strip(TuRackStripIntf* S) {
    return dynamic_cast<TuRackInOutPanel*>(S);
}

// Mirrors the rack whose number is in select. GetFromRack copies the rack's state into the
// module's controls and UpdateRack carries one changed control back; FReading keeps the first from
// setting off the second. Apart from the basic data, the rack number is all that is saved, as the
// other values live in the rack.
class TpgTarvo_Rack_Settings : public TuModule {
  public:
    using TuModule::TuModule;
    // The ids from idGainIn to idColor must stay consecutive, because CallBack sends that whole
    // range to UpdateRack: 2723 falls inside and sets the mute, while 2720 lies just below and
    // picks another rack. A new rack value needs an id within the range and a case in UpdateRack.
    static constexpr intptr_t idSelect = 2720, idGainIn = 2721, idGainOut = 2722, idMute = 2723,
                              idSolo = 2724, idOn = 2725, idCaption = 2726, idColor = 2727,
                              idRecall = 0xFFFA1;

    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        DontNeedSave = LongBoolTrue;
        select = TuFader::CreateIntSlider(this, "num rack", 0, 0, "");
        // Rack numbers count from 1 for the user; Selected subtracts 1 to get the index.
        select->SetMinMax(1, 256);
        select->SetValue(1, false);
        Direct(select, idSelect, true, false);
        SetSeparator(select, true, "select rack");
        Gainin = TuFader::CreateGainSlider(this, "gain in", 0, 0);
        Direct(Gainin, idGainIn, true, true);
        SetSeparator(Gainin, true, "input");
        for (size_t i = 0; i < 2; ++i)
            inPut[i] = Meter("vu-meter in " + std::to_string(i + 1));
        Gainout = TuFader::CreateGainSlider(this, "gain out", 0, 0);
        Direct(Gainout, idGainOut, true, true);
        SetSeparator(Gainout, true, "output");
        FadeGainout = TuFader::CreateGainSlider(this, "fade gain out", 0, 0);
        registerControl(FadeGainout, false, true, true);
        // A display only: with an empty callback and an id that CallBack does not know, its
        // changes are not carried to the rack.
        FadeGainout->CallBackID = -1;
        FadeGainout->CallBackProc = {};
        Mute = TuSwitch::CreateRightLed(this, "mute", 2.0f, 0);
        Direct(Mute, idMute, true, true);
        Solo = TuSwitch::CreateRightLed(this, "solo", 2.0f, 0);
        Direct(Solo, idSolo, true, true);
        CreateOnOff();
        SetTerm(OnOff, true, true, true);
        // OnOff is made by CreateOnOff, so it does not go through Direct; the same three callback
        // fields are set by hand.
        OnOff->CallBackProc = {};
        OnOff->DirectCallBackProc = OwnCallBack(this);
        OnOff->CallBackID = idOn;
        RackCaption = TuFader::CreateTextField(this, "caption", "", 0, 0);
        // The caption and the colour keep the callback that registerControl leaves them and change
        // only the id, unlike the controls wired through Direct.
        registerControl(RackCaption, true, true, true);
        RackCaption->CallBackID = idCaption;
        Couleur = TuFader::CreateColorFader(this, "color", 0, 0);
        registerControl(Couleur, true, true, true);
        Couleur->CallBackID = idColor;
        for (size_t i = 0; i < 2; ++i)
            outPut[i] = Meter("vu-meter out " + std::to_string(i + 1));
        // Has to come last: ReadAll writes to the controls made above without testing them for
        // null.
        GetFromRack(true);
    }

    void CreateSettings() override {
        ClearSettings();
        TuRack* r = Selected();
        const int32_t t = AddSettingsTab("tab_properties");
        if (r) {
            AddSettingsTab("tab_design");
            CanShowInfo = LongBoolTrue;
            CreateInfoEditorSettings();
            // The rack's lines are made first, since the merge below copies the lines that exist
            // at that moment.
            r->CreateSettingsIfNeeded();
            MergeSettings(r, true, false, false);
            if (TuPresetPanel* p = r->Presets(); p && !KioskPolicy.ModeNoPreset.IsOn())
                AddPresetLines(*this, t, *p, idRecall);
        }
        AddLineCaption(t, "rack panel", 0);
        AddCommandLine(*this, t, "minimize rack", idPanelMinimize);
        AddCommandLine(*this, t, "maximize rack", idPanelMaximize);
        AddCommandLine(*this, t, "toggle minimized state rack", idPanelToggleMinimized);
        AddCommandLine(*this, t, "select rack panel", idPanelSelect);
    }
    // Needed whenever another rack is selected: the merged lines belong to the rack that was
    // selected when they were made, so the whole list is built anew.
    void UpdateSettings() {
        CreateSettings();
        FixAllSettingIndex();
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (FReading) return; // values being read from the rack go nowhere
        // Tested before LParam, so a change to a rack value reaches the rack whatever LParam
        // holds; the panel commands further down are taken only when it is 0.
        if (WParam >= idGainIn && WParam <= idColor) {
            UpdateRack(WParam);
            return;
        }
        if (WParam == idSelect) {
            GetFromRack(true);
            UpdateSettings();
            return;
        }
        if (LParam != 0) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        TuRack* r = Selected();
        if (WParam == idRecall) {
            if (r) RecallCurrent(r->Presets());
            return;
        }
        // With no rack selected the remaining ids stop here and do not reach the base class.
        if (!r) return;
        if (!PanelCommand(r, WParam)) TuModule::CallBack(Sender, Msg, WParam, 0);
    }

    void Process() override {
        TuModuleOwner* p = Patch();
        auto* patch = dynamic_cast<TuPatch*>(p);
        // Reads the rack when the patch has just been activated, at the refresh rate, and on every
        // call while the patch is counting down to its stop, so that the on/off state follows
        // without waiting for the next refresh.
        if ((p && p->PatchJustActivated()) || needCptRefresh() || (patch && patch->AboutToStop > 0))
            GetFromRack(true);
    }

    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override {
        // lrint rounds in the same way as nearbyint in Selected, so the number saved is the one in
        // effect.
        AIniFile.WriteInteger(nam, "SELECT", std::lrint(select->EVT->GetValue()));
        SaveBasicData(AIniFile, nam);
    }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        // The number is restored first, because GetFromRack and UpdateSettings below both work on
        // the rack it names.
        select->SetValue(float(AIniFile.ReadInteger(nam, "SELECT", 0)), false);
        LoadBasicData(AIniFile, nam);
        GetFromRack(true);
        UpdateSettings();
    }

    // The rack "num rack" names in the module's workspace, or null.
    TuRack* Selected() const {
        TuWorkspace_panel* ws = ModuleWorkspace(*this);
        if (!ws || !select) return nullptr;
        // Rounds to the nearest whole number, halves to even, then makes it an index. In a
        // workspace with 4 racks, 2.5 gives 2 and so index 1, while 0 and 5 give indexes -1 and 4,
        // which fail the range test and return null.
        const auto i = static_cast<int64_t>(std::nearbyint(select->EVT->GetValue())) - 1;
        const std::vector<TuRack*>& racks = ws->Racks();
        return i >= 0 && i < int64_t(racks.size()) ? racks[size_t(i)] : nullptr;
    }

    void UpdateRack(intptr_t AId) {
        try {
            TuRack* r = Selected();
            if (!r) return;
            // The input gain belongs to the first input strip; output gain, mute, solo and on/off
            // belong to the first output strip; caption and colour belong to the rack itself. When
            // a strip or its control is missing, the change is dropped.
            TuRackInOutPanel* in = Strip(r->FirstIn());
            TuRackInOutPanel* out = Strip(r->FirstOut());
            switch (AId) {
            case idGainIn:
                if (in && in->Gain) in->Gain->SetValue(Gainin->EVT->GetValue(), false);
                break;
            case idGainOut:
                if (out && out->Gain) out->Gain->SetValue(Gainout->EVT->GetValue(), false);
                break;
            case idMute:
                if (out && out->Mute) out->Mute->SetValue(Mute->EVT->GetValue(), false);
                break;
            case idSolo:
                if (out && out->Solo) out->Solo->SetValue(Solo->EVT->GetValue(), false);
                break;
            case idOn:
                if (out && out->Onoff) out->Onoff->SetValue(OnOff->EVT->GetValue(), false);
                break;
            case idCaption:
                r->SetCaption(RackCaption->EVT->GetText());
                r->uFullPaint();
                break;
            case idColor:
                r->SetGlobalColor(Couleur->EVT->GetColorValue(), 0);
                r->uFullPaint();
                break;
            default:
                break;
            }
        } catch (const std::exception&) {
            // A rack that goes while it is set is left alone.
        }
    }

    void GetFromRack(bool AAllParams) {
        // Stays set for the whole read: a callback raised by filling the controls is then dropped
        // at the head of CallBack instead of being written back to the rack.
        FReading = true;
        try {
            ra = Selected();
            rade = ra ? Strip(ra->FirstOut()) : nullptr;
            // Everything hangs on the first output strip. Without one nothing is read, not even
            // the input gain, and the controls keep their last values.
            if (rade) {
                FadeGainout->EVT->Pvalue[0] = GainToDB(rade->GetMainGainOut());
                if (AAllParams) ReadAll();
            }
        } catch (const std::exception&) {
            // Reads of a rack in the middle of a change are skipped.
        }
        // Reached after a caught exception too. Left true, the flag would make CallBack ignore
        // every later message.
        FReading = false;
    }

    TuFader* select = nullptr;
    std::array<TuVuMeter*, 2> inPut{}, outPut{};
    TuFader *Couleur = nullptr, *Gainin = nullptr, *Gainout = nullptr, *FadeGainout = nullptr;
    TuSwitch *Mute = nullptr, *Solo = nullptr;
    TuFader* RackCaption = nullptr;
    // Found anew at the head of each GetFromRack and used by ReadAll within the same call. The
    // module does not own the rack or the strip.
    TuRack* ra = nullptr;
    TuRackInOutPanel* rade = nullptr;
    // Working pointer for the loop in LinkMeters; nothing else in the class reads it.
    TuVuMeter* vu = nullptr;

  private:
    // The callback fields are set after registerControl, so whatever that call puts there does not
    // last. A change then arrives in CallBack with AId as WParam.
    void Direct(TuFader* F, intptr_t AId, bool AIn, bool AOut) {
        registerControl(F, AIn, AOut, true);
        F->CallBackProc = {};
        F->DirectCallBackProc = OwnCallBack(this);
        F->CallBackID = AId;
    }
    TuVuMeter* Meter(const std::string& ACaption) {
        TuVuMeter* m = TuVuMeter::CreateHorPCM(this, ACaption, 0, 0);
        registerControl(m, false, true, true);
        m->CallBackID = -1;
        return m;
    }
    // Runs only from GetFromRack, once ra and rade are known not to be null. A missing output gain
    // reads as 0, while a missing mute, solo or input gain leaves the module's control as it was.
    void ReadAll() {
        Gainout->EVT->Pvalue[0] = rade->Gain ? rade->Gain->EVT->GetValue() : 0;
        if (rade->Mute) Mute->EVT->Pvalue[0] = rade->Mute->EVT->GetValue();
        if (rade->Solo) Solo->EVT->Pvalue[0] = rade->Solo->EVT->GetValue();
        // A rack still counting its stop down reads off, whatever its switch shows.
        OnOff->EVT->Pvalue[0] = rade->Onoff && rade->Onoff->IsOn() && ra->AboutToStop == 0 ? 1.0f : 0.0f;
        // The text is set only when it differs, which spares the control a new text at each
        // refresh.
        if (RackCaption->EVT->GetText() != ra->GetCaption()) RackCaption->EVT->SetText(ra->GetCaption());
        Couleur->EVT->SetColorValue(ra->GetHeaderColor());
        TuRackInOutPanel* in = Strip(ra->FirstIn());
        if (in && in->Gain) Gainin->EVT->Pvalue[0] = in->Gain->EVT->GetValue();
        LinkMeters(in, inPut);
        LinkMeters(rade, outPut);
        // The values above were written straight into Pvalue, so the controls have to be marked
        // for updating by hand.
        for (TuFader* f : {static_cast<TuFader*>(Gainout), static_cast<TuFader*>(Mute),
                           static_cast<TuFader*>(Solo), static_cast<TuFader*>(OnOff), Gainin, FadeGainout})
            f->NeedUpdate = LongBoolTrue;
    }
    void LinkMeters(TuRackInOutPanel* S, std::array<TuVuMeter*, 2>& AMine) {
        if (!S) return;
        if (TuRackGainFader* g = S->MasterGain()) g->AlwaysCalcRMS = true;
        // A strip may have more or fewer meters than the module's two: with one meter only the
        // first is linked, with six the first two.
        const size_t n = std::min<size_t>(S->VuMeters.size(), AMine.size());
        for (size_t i = 0; i < n; ++i) {
            vu = S->VuMeters[i];
            if (!vu) continue;
            // The rack's meter is handed the module's meter as its PendingParam, and the present
            // peak is copied at once as a single value.
            vu->PendingParam = AMine[i];
            AMine[i]->EVT->setLen(1);
            AMine[i]->EVT->Pvalue[0] = vu->peak;
        }
    }

    bool FReading = false;
};

// Shows and drives the patch that holds it. PresetsPan is found once in CreateControls and decides
// later whether CreateSettings adds the preset lines; the patch itself is looked up each time.
// Process refreshes the two figures, fadegainout and FCpu, whose addresses are given to the
// settings lines.
class TpgTarvo_Patch_Settings : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idRecall = 65441, idRandomize = 65442, idEdit = 65443, idReset = 0xFABD02D;

    void CreateControls() override {
        HasInfoInlet = true;
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        DontNeedSave = LongBoolTrue;
        if (TuPatch* p = OwnPatch()) {
            p->CalculateCpu = true; // measured every block while the module exists
            if (!KioskPolicy.ModeNoPreset.IsOn()) {
                // The patch's own preset panel comes first and the root patch's is the fallback.
                // Under ModeNoPreset the pointer stays null, which leaves out the preset lines and
                // makes a recall do nothing.
                PresetsPan = p->Presets();
                if (!PresetsPan)
                    if (auto* root = dynamic_cast<TuPatch*>(p->getRootPatch())) PresetsPan = root->Presets();
            }
        }
        ExpandState = 2;
    }

    void CreateSettings() override {
        ClearSettings();
        const int32_t t = AddSettingsTab("tab_properties");
        AddSettingsTab("tab_design");
        CanShowInfo = LongBoolTrue;
        CreateInfoEditorSettings();
        TuPatch* p = OwnPatch();
        // The remaining lines are bound to fields of the patch or send it commands, so without a
        // patch the list ends with the info lines.
        if (!p) return;
        p->CreateSettingsIfNeeded();
        MergeSettings(p, true, false, false);
        AddLineCaption(t, "CPU info", 0);
        AddLineFloat(t, &FCpu, "CPU", 0, "%", 0, 100, 0, "%.2f");
        SetLastSettingInOutletMode(siomOut);
        if (PresetsPan) {
            AddPresetLines(*this, t, *PresetsPan, idRecall);
            AddLineFloat(t, &PresetsPan->GlobalFadeDuration, "fade duration", 0, "s", 0, 180, 0, "%.2f");
        }
        AddLineCaption(t, "current grid fade", 0);
        AddLineFloat(t, &fadegainout, "fade gain out", 0, "dB", -80, 12, 0, "%.1f");
        SetLastSettingInOutletMode(siomOut);
        AddLineCaption(t, "random settings", 0);
        AddCommandLine(*this, t, "randomize patch", idRandomize);
        AddLineLongBool(t, &p->Randomizing, "randomizing");
        SetLastSettingInOutletMode(siomOut);
        AddLineCaption(t, "reset settings", 0);
        AddCommandLine(*this, t, "reset patch", idReset);
        AddLineLongBool(t, &p->Reseting, "reseting");
        SetLastSettingInOutletMode(siomOut);
        if (const int32_t typ = p->PatchType(); typ >= 1 && typ <= 10) {
            AddLineCaption(t, "device caption", 0);
            AddLineString(t, &p->OriginalDeviceCaption, "original caption");
        }
        AddLineCaption(t, "edition settings", 0);
        AddCommandLine(*this, t, "edit patch", idEdit);
        AddLineCaption(t, "control panel", 0);
        AddCommandLine(*this, t, "minimize", idPanelMinimize);
        AddCommandLine(*this, t, "maximize", idPanelMaximize);
        AddCommandLine(*this, t, "toggle minimized state", idPanelToggleMinimized);
        AddCommandLine(*this, t, "select control panel", idPanelSelect);
    }

    void Process() override {
        if (TuPatch* p = OwnPatch()) {
            fadegainout = GainToDB(p->GetGridFadeCoeff(gfmAll));
            // Relaxed order is enough: this is one figure for display, and no other data is read
            // on the strength of it.
            FCpu = p->CpuConso.load(std::memory_order_relaxed);
        }
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        TuPatch* p = OwnPatch();
        // Messages with a non-zero LParam are not commands of this module and go to the base
        // class, as does everything when there is no patch.
        if (LParam != 0 || !p) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        switch (WParam) {
        case idRecall:
            RecallCurrent(PresetsPan);
            return;
        case idRandomize:
            p->Randomize();
            return;
        case idReset:
            p->doReset();
            return;
        case idEdit:
            ToggleEditor(*p);
            return;
        default:
            // The panel commands act on the patch's control panel. If it has none, PanelCommand
            // returns false and the base class gets the message.
            if (!PanelCommand(p->GetControlPanel(), WParam)) TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    float fadegainout = 0;
    TuFader* capt = nullptr;
    TLongBool isRandomizing = 0;
    TuPresetPanel* PresetsPan = nullptr;

  private:
    TuPatch* OwnPatch() const { return dynamic_cast<TuPatch*>(Patch()); }
    // Shown in the editor: the editor closes; otherwise the patch opens in it
    // with its settings.
    static void ToggleEditor(TuPatch& P) {
        TMainForm* F = TheMainForm();
        if (!F || !F->PatchMainPanel) return;
        // The result tells which way the toggle went: the settings are opened only when it is
        // true, after the patch was put in the editor.
        if (F->TogglePatchInEditor(&P)) P.doEditSettings("", true, true);
    }

    float FCpu = 0; // the patch's load, copied each block (the patch keeps it atomic)
};

// The settings tabs the end of module creation makes terminals of already.
bool StandardTerminalTab(const std::string& ATab) {
    // Setup_Settings leaves these tabs out of its own loop, since registering them there would
    // make terminals of the same lines a second time. The comparison is by exact name.
    return ATab == "tab_properties" || ATab == "tab_mouse" || ATab == "tab_size" || ATab == "tab_design" ||
           ATab == "tab_info";
}

// Copies ATarget's lines (made first when it has none) into M's tabs of the same names.
void MergeLinesOf(TuModule& M, TuControlBase* ATarget) {
    // A null target adds nothing, so callers can pass on what a service returns without testing
    // it.
    if (!ATarget) return;
    ATarget->CreateSettingsIfNeeded();
    M.MergeSettings(ATarget, true, false, false);
}

class TpgTarvo_Setup_Settings : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        DontNeedProcess = true;
        DontNeedSave = LongBoolTrue;
        CanShowInfo = LongBoolTrue;
        // The tool-bar button stays the window's: the module only lends it a terminal.
        if (TMainForm* F = TheMainForm())
            if (TuFader* b = F->Command("ShowSetupBtn")) {
                registerControlNoCallBack(b, true, false, true);
                SetVirtualParam(b, true);
            }
        // Every line of the setup becomes a terminal, whatever its tab.
        CreateSettingsIfNeeded();
        // The tabs must exist by now, which is why the settings are made during CreateControls. A
        // tab named "tab_mouse" is passed over; one that the setup panel brings under a name of
        // its own is registered whole.
        for (int32_t i = 0; i < GetSettingsTabsCount(); ++i)
            if (const std::string tab = GetSettingsTabName(i); !StandardTerminalTab(tab))
                RegisterAllDesignControls(tab);
        ExpandState = 2;
    }
    void CreateSettings() override {
        TuModule::CreateSettings();
        CreateInfoEditorSettings();
        // Merged after the module's own lines, so tabs of the same name already exist and the
        // setup's lines join them.
        MergeLinesOf(*this, SetupPanel());
    }
};

class TpgTarvo_IB_Settings : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        HasInfoInlet = true;
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        DontNeedProcess = true;
        DontNeedSave = LongBoolTrue;
        CanShowInfo = LongBoolTrue;
        ExpandState = 2;
    }
    void CreateSettings() override {
        TuModule::CreateSettings();
        CreateInfoEditorSettings();
        TuWorkspace_panel* ws = ModuleWorkspace(*this);
        // The IB panel comes from a service hook that may be unset and belongs to one workspace,
        // so both are tested before the call.
        if (ws && ModuleServices().IBPanel) MergeLinesOf(*this, ModuleServices().IBPanel(ws));
    }
};

// Keeps the list of visible racks working both ways. At the slow refresh Process posts
// idRefreshVisible to the module itself, which ends in ReadVisibleRacks; a change of the list
// arrives as idVisibleRacks and ends in ShowRacks.
class TpgTarvo_Workspace_Settings : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idVisibleRacks = 1026817, idRefreshVisible = 1026818, idShowIB = 0xFFFA1,
                              idShowMixer = 0xFFFA2, idShowGrid = 0xFFFA3, idShowToolBox = 0xFFFA4;
    // Only labels the posted message: CallBack chooses by WParam and does not look at Msg for its
    // own ids.
    static constexpr intptr_t MsgRefresh = 0xFAB679;

    void CreateControls() override {
        HasInfoInlet = true;
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        numberOfRacks = TuFader::CreateIntValue(this, "num of racks", 0, 0, "");
        numberOfRacks->EVT->MinMaxNoLimit = 1;
        registerControl(numberOfRacks, false, true, true);
        numberOfRacks->CallBackID = -1;
        visibleRack = TuFader::CreateArrayValue(this, "visible racks", 0, 0, "", "%g");
        visibleRack->EVT->MinMaxNoLimit = 1;
        visibleRack->EVT->setLen(0);
        registerControl(visibleRack, true, true, true);
        visibleRack->CallBackID = idVisibleRacks;
        DontNeedSave = LongBoolTrue;
        CanShowInfo = LongBoolTrue;
        ExpandState = 2;
    }
    void CreateSettings() override {
        TuModule::CreateSettings();
        CreateInfoEditorSettings();
        TuWorkspace_panel* ws = ModuleWorkspace(*this);
        const int32_t t = AddSettingsTab("tab_properties");
        // The line is bound directly to the panel's FCanShow, so the flag has already changed when
        // the callback comes; CallBack then makes the panel's visibility follow it. A null panel
        // gets no line.
        auto visibility = [&](TuControlBase* APanel, const char* AName, intptr_t AId) {
            if (!APanel) return;
            AddPropertyLongBool(t, &APanel->FCanShow, "CanShow", AName, APanel);
            SetLastSettingCallback(this, OwnCallBack(this), AId);
        };
        if (ws && ModuleServices().IBPanel) visibility(ModuleServices().IBPanel(ws), "IB visible", idShowIB);
        if (ws && !KioskPolicy.ModeNoMixer.IsOn()) visibility(ws->MixerPanel, "mixer visible", idShowMixer);
        if (ws && !KioskPolicy.ModeNoGrid.IsOn())
            visibility(dynamic_cast<TuControlBase*>(ws->GridPanel), "grid visible", idShowGrid);
        if (ModuleServices().ToolBoxPanel)
            visibility(ModuleServices().ToolBoxPanel(), "toolbox visible", idShowToolBox);
        MergeLinesOf(*this, ws);
        if (ws && ModuleServices().DesignPanel) MergeLinesOf(*this, ModuleServices().DesignPanel(ws));
    }

    void Process() override {
        if (!needSlowCptRefresh()) return;
        TuWorkspace_panel* ws = ModuleWorkspace(*this);
        if (!ws) return;
        numberOfRacks->EVT->Pvalue[0] = float(ws->Racks().size());
        numberOfRacks->NeedUpdate = LongBoolTrue;
        // The count is taken here, but the state of the rack panels is read later, when the main
        // queue delivers this message. LParam must be 0, or CallBack would hand the message to the
        // base class.
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, OwnCallBack(this), MsgRefresh, idRefreshVisible, 0, 0);
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        TuWorkspace_panel* ws = ModuleWorkspace(*this);
        if (LParam != 0 || !ws) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        switch (WParam) {
        case idVisibleRacks:
            ShowRacks(*ws);
            return;
        case idRefreshVisible:
            ReadVisibleRacks(*ws);
            return;
        case idShowIB:
        case idShowMixer:
        case idShowGrid:
        case idShowToolBox: {
            // The panel is looked up again under the same conditions as in CreateSettings, so a
            // line that outlives its panel or a newly set kiosk mode ends in null and does
            // nothing.
            TuControlBase* p =
                WParam == idShowIB ? (ModuleServices().IBPanel ? ModuleServices().IBPanel(ws) : nullptr)
                : WParam == idShowMixer
                    ? (KioskPolicy.ModeNoMixer.IsOn() ? nullptr : ws->MixerPanel)
                : WParam == idShowGrid
                    ? (KioskPolicy.ModeNoGrid.IsOn() ? nullptr : dynamic_cast<TuControlBase*>(ws->GridPanel))
                    : (ModuleServices().ToolBoxPanel ? ModuleServices().ToolBoxPanel() : nullptr);
            if (p) p->SetVisible(p->GetCanShow());
            return;
        }
        default:
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    TuFader* numberOfRacks = nullptr;
    TuFader* visibleRack = nullptr;

  private:
    // Every rack minimized, then the listed ones (1-based, rounded half to even) shown.
    void ShowRacks(TuWorkspace_panel& W) {
        const TEVT& e = *visibleRack->EVT;
        // An empty list changes nothing; without this test it would minimize every rack.
        if (e.Flen < 1) return;
        // A copy, so the loops do not depend on the workspace's own vector while the racks change
        // state.
        const std::vector<TuRack*> racks = W.Racks();
        for (TuRack* r : racks)
            r->Minimize();
        for (int32_t k = 0; k < e.Flen; ++k) {
            const double v = std::nearbyint(double(e.Pvalue[k])) - 1;
            // Written as a negated test so that NaN, which fails both comparisons, is skipped
            // before the cast to size_t. With 4 racks, the list 1, 2.5, 9 shows racks 1 and 2: 2.5
            // rounds to 2, and 9 is out of range.
            if (!(v >= 0 && v < double(racks.size()))) continue;
            TuRack* r = racks[size_t(v)];
            // A rack can be reduced and minimized at once, and ReadVisibleRacks lists it only when
            // it is neither, so both states are undone.
            if (r->GetReduced()) r->Enlarge();
            if (r->GetMinimized()) r->Maximize();
        }
    }
    void ReadVisibleRacks(TuWorkspace_panel& W) {
        TEVT& e = *visibleRack->EVT;
        // Built up from empty, one place at a time, with the length raised before each write.
        // Numbers count from 1 as ShowRacks expects: of 4 racks with the second minimized, the
        // list is 1, 3, 4.
        e.setLen(0);
        int32_t n = 0;
        const std::vector<TuRack*>& racks = W.Racks();
        for (size_t i = 0; i < racks.size(); ++i) {
            const TuRack* r = racks[i];
            if (!r->GetCanShow() || !r->GetVisible() || r->GetMinimized() || r->GetReduced()) continue;
            e.setLen(n + 1);
            e.Pvalue[n++] = float(i + 1);
        }
        visibleRack->NeedUpdate = LongBoolTrue;
    }
};

} // namespace

// Each entry starts with the type number, followed by the class name, the title and the group.
// PlainModuleEntry takes the class as a template argument, so the class and the name written
// beside it have to be kept in step.
void RegisterSettingsModules(TModuleTypeTable& Table) {
    Table.Register(
        PlainModuleEntry<TpgTarvo_Rack_Settings>({352, "TpgTarvo_Rack_Settings", "Rack Settings", "System"}));
    Table.Register(PlainModuleEntry<TpgTarvo_Patch_Settings>(
        {250, "TpgTarvo_Patch_Settings", "Patch Settings", "System"}));
    Table.Register(PlainModuleEntry<TpgTarvo_Setup_Settings>(
        {308, "TpgTarvo_Setup_Settings", "Setup Settings", "System"}));
    Table.Register(
        PlainModuleEntry<TpgTarvo_IB_Settings>({742, "TpgTarvo_IB_Settings", "IB Settings", "System"}));
    Table.Register(PlainModuleEntry<TpgTarvo_Workspace_Settings>(
        {359, "TpgTarvo_Workspace_Settings", "Workspace Settings", "System"}));
}

} // namespace tarvo
