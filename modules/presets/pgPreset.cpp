// The preset module and the preset settings module.
#include "modules/presets/pgPreset.h"

#include <algorithm>

#include "controls/base/uControlMessages.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/commands/uFolderConsent.h"
#include "engine/modules/uModuleOutside.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo {

namespace {

// Callback ids that CallBack switches on. idName and idRecall start a run of ids, one for each
// slot, so recall button 3 sends 0xFF03 and name field 3 sends 0xFFFF3. CallBack tests these two
// runs before its switch, so a new fixed id must stay outside both. idSettingsNum falls just above
// idRecall, at offset 161, but it is handled by the settings module's own CallBack.
enum : intptr_t {
    idName = 0xFFFF0, // + slot
    idCurrent = 0xAF01,
    idPrevious = 0xCF01,
    idNext = 0xCF02,
    idStore = 0xAF03,
    idRemove = 0xAF04,
    idTarget = 0xAF05,
    idSaveFile = 0xAF06,
    idLoadFile = 0xAF07,
    idSaveDirect = 0xBF06,
    idLoadDirect = 0xBF07,
    idRecall = 0xFF00, // + slot
    idClearAll = 0xFABD02D,
    idSettingsNum = 0xFFA1
};

// Looks for the rack on the root patch, since a nested patch is not asked for one when a root
// exists; without a root the patch's own ParentRack is tried. Null when there is no patch or no
// rack.
TuRack* RackOf(TuModuleOwner* APatch) {
    if (!APatch) return nullptr;
    TuModuleOwner* root = APatch->getRootPatch();
    return dynamic_cast<TuRack*>(root ? root->ParentRack() : APatch->ParentRack());
}

} // namespace

// Maps an index of the scope list to the panel it means: 0 the patch itself, 1 its parent, 2 the
// root patch, 3 the rack, 4 the workspace. Null when that level does not exist, so callers must
// test the result.
TuPanel* PresetTargetOfScope(TuModuleOwner* APatch, int32_t AScope) {
    if (!APatch) return nullptr;
    switch (AScope) {
    case 0:
        return dynamic_cast<TuPanel*>(APatch->PatchControl());
    case 1:
        return APatch->getParentPatch() ? dynamic_cast<TuPanel*>(APatch->getParentPatch()->PatchControl())
                                        : nullptr;
    case 3:
        return RackOf(APatch);
    case 4:
        if (TuRack* r = RackOf(APatch); r && r->Workspace()) return r->Workspace();
        return nullptr;
    // Scope 2 lands here, and so does an index outside the list, such as -1 from a list with
    // nothing selected.
    default:
        return APatch->getRootPatch() ? dynamic_cast<TuPanel*>(APatch->getRootPatch()->PatchControl())
                                      : nullptr;
    }
}

// Finds the preset panel that is attached to a scope's panel. IsLive comes before the cast because
// dynamic_cast reads the object, which a panel already freed would not allow.
TuPresetPanel* PresetPanelOfScope(TuModuleOwner* APatch, int32_t AScope) {
    TuPanel* t = PresetTargetOfScope(APatch, AScope);
    if (!t || t->IsDestroyed() || !t->PresetPanel || !IsLive(t->PresetPanel)) return nullptr;
    return dynamic_cast<TuPresetPanel*>(t->PresetPanel);
}

// ---- TpgTarvo_Preset_Module -----------------------------------------------------------------

TpgTarvo_Preset_Module::TpgTarvo_Preset_Module(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2,
                                               bool AAbstract)
    : TuModuleWithCtrl(AOwner, L, T, Q1, Q2, AAbstract) {}

// The one question asked at creation is the number of slots, from 1 to MaxPresetModuleSlots.
// CreateControls repeats the default of 8 and the same limits, so the two must be changed
// together.
void TpgTarvo_Preset_Module::onQuery() {
    SetCaption("Preset");
    QueryLabel1 = "Number of presets";
    QueryMinValue1 = 1;
    QueryMaxValue1 = MaxPresetModuleSlots;
    QueryDefaultValue1 = 8;
}

void TpgTarvo_Preset_Module::CreateControls() {
    SavedInPreset = HasSaveInPresetOptions = 0;
    // A negative QueryIdx1 means no answer and gives 8 slots; 0 is raised to 1, and a larger
    // number is cut to MaxPresetModuleSlots.
    CreateBasicControls(std::clamp(QueryIdx1 < 0 ? 8 : QueryIdx1, 1, MaxPresetModuleSlots), 10);
    SetCaption("Preset Module");
}

void TpgTarvo_Preset_Module::CreateBasicControls(int32_t nb, float H) {
    FModuleBackColor = Palette(clInterfaceCtrlModuleColor);
    // Every loop and range test over slots uses this count, so it must equal the size of names and
    // recall, which are filled below with nb entries each.
    nbPresetsMax = nb;
    auto* p = new TuPresetPanel(this, 0, 0, 160, H, this, true);
    panCtrl = p;
    p->IgnoredInAutoResize = 0;
    p->AlignAtBottom = false;
    // Starts on the module's own patch, which matches index 0 forced on the target list further
    // down. FollowTarget changes it later.
    p->Target = Patch() ? dynamic_cast<TuPanel*>(Patch()->PatchControl()) : nullptr;
    p->SetVisible(true);
    CreateControlLocation();

    // Controls given the id -1 match no case of CallBack: they fall through to the base class and
    // only the update of the current name at its end runs.
    auto text = [&](const std::string& Capt, bool In, bool Out, intptr_t Id) {
        TuFader* f = TuFader::CreateTextField(this, Capt, "", 0, 0);
        registerControl(f, In, Out, true);
        f->CallBackID = Id;
        return f;
    };
    auto button = [&](const std::string& Capt, intptr_t Id, bool Visible = true) {
        TuButton* b = TuButton::CreateButton(this, Capt, 0, 0, false);
        registerControl(b, true, false, Visible);
        b->CallBackID = Id;
        return b;
    };
    names.clear();
    recall.clear();
    for (int32_t i = 0; i < nb; ++i) {
        TuFader* f = text(std::to_string(i), false, false, idName + i);
        if (i == 0) SetSeparator(f, true, "presets names");
        names.push_back(f);
    }
    CurrentPresetName = text("name", false, true, -1);
    CurrentPresetName->CanEditSettings = 0;
    Select = TuListBox::CreateComboBox(this, "current", 0, 0, "");
    registerControl(Select, true, true, true);
    // Nothing is selected at first. The index in this list is the slot number, and choosing an
    // entry recalls that slot through idCurrent.
    Select->CallBackID = idCurrent;
    Select->DontNeedSave = LongBoolTrue;
    Select->ForceItemIndexNoCallBack(-1);
    SetSeparator(Select, true, "actions");
    previous = button("previous", idPrevious);
    next = button("next", idNext);
    NumToStoreOrRemove = TuFader::CreateIntSlider(this, "num store/remove", 0, 0, "");
    // Slot numbers count from 0, so 8 slots give the range 0 to 7.
    NumToStoreOrRemove->SetMinMax(0, float(nb - 1));
    NumToStoreOrRemove->SetValue(0, false);
    registerControl(NumToStoreOrRemove, true, true, true);
    NumToStoreOrRemove->CallBackID = -1;
    SetSeparator(NumToStoreOrRemove, true, "managment");
    Store = button("new/rewrite", idStore);
    Remove = button("remove", idRemove);
    SaveToFile = button("save to file", idSaveFile);
    SetSeparator(SaveToFile, true, "prompt load & save");
    LoadFromFile = button("load from file", idLoadFile);
    FileExtension = text("file extension", true, false, -1);
    SaveToFileDirect = button("save to file direct", idSaveDirect);
    SetSeparator(SaveToFileDirect, true, "direct load & save");
    LoadFromFileDirect = button("load from file direct", idLoadDirect);
    FileName = text("file name", true, true, -1);
    loadingOrSaving = TuSwitch::CreateActivityLed(this, "loading or saving", 0, 0);
    registerControl(loadingOrSaving, false, true, true);
    loadingOrSaving->DontNeedSave = LongBoolTrue;
    loadingOrSaving->CallBackID = -1;
    for (int32_t i = 0; i < nb; ++i) {
        TuButton* b = button("recall " + std::to_string(i), idRecall + i);
        if (i == 0) SetSeparator(b, true, "direct recall presets");
        recall.push_back(b);
    }
    target = TuListBox::CreateComboBox(this, "target", 0, 0, PresetScopeList);
    registerControl(target, true, false, true);
    target->CallBackID = idTarget;
    target->ForceItemIndexNoCallBack(0);
    SetSeparator(target, true, "presets options");
    recalling = TuSwitch::CreateActivityLed(this, "recalling preset", 0, 0);
    registerControl(recalling, false, true, true);
    recalling->DontNeedSave = LongBoolTrue;
    recalling->CallBackID = -1;
    clearAllBtn = TuButton::CreateButton(this, "clear all", 0, 0, false);
    // Registered for direct callbacks, which may come from a thread other than the main one; the
    // idClearAll case deals with that.
    registerControlDirectCallBack(clearAllBtn, true, false, false);
    clearAllBtn->CallBackID = idClearAll;
    SetSeparator(clearAllBtn, true, "clear presets");
    // Builds one quoted dash per slot, so 3 slots give "-","-","-". The list thus has its full
    // length even if AssignNames returns early for want of a panel.
    std::string items;
    for (int32_t i = 0; i < nb; ++i)
        items += std::string(i ? "," : "") + "\"-\"";
    Select->SetCommaText(items);
    AssignNames();
}

void TpgTarvo_Preset_Module::CreateSettings() {
    TuModuleWithCtrl::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "names", 0);
    // The settings line gets the address of the panel's own string, so the panel must be live here
    // and edits go straight to it.
    if (TuPresetPanel* p = Panel(); p && IsLive(p)) AddLineString(t, &p->CommaTextNames, "comma text");
    // Direct file names from the inlet stay inside the user's folders
    // unless this is on; kiosk mode never offers it.
    if (!KioskPolicy.State.IsOn()) AddLineLongBool(t, &AllowAnyPath, "allow any path");
}

// Only raises a flag; the light itself is driven from Process, which turns the flag into a pulse.
void TpgTarvo_Preset_Module::SetRecalling() {
    askForRecalling = true;
    if (recalling) recalling->SetValue(0, false);
}

void TpgTarvo_Preset_Module::SetSelectNum() {
    // Moves the selection without a callback, because a callback with idCurrent would recall the
    // preset again.
    if (TuPresetPanel* p = Panel(); p && Select) Select->ForceItemIndexNoCallBack(p->FCurrentPreset);
}

// Copies the panel's state to the controls. With 8 slots and 3 presets, fields 0 to 2 get the
// captions and fields 3 to 7 are emptied. The fields must be filled before AssignNames, which
// reads them, and the list is refilled before SetSelectNum puts an index on it.
void TpgTarvo_Preset_Module::RetrieveFromPanel() {
    TuPresetPanel* p = Panel();
    if (!p || p->IsDestroyed()) return;
    const int32_t n = std::min(nbPresetsMax, p->GetNbPresets());
    for (int32_t i = 0; i < nbPresetsMax && i < int32_t(names.size()); ++i)
        names[size_t(i)]->SetTextValue(i < n ? p->PresetAt(i)->GetCaption() : std::string());
    // An empty LastFileName leaves the file name field as it is.
    if (!p->LastFileName.empty() && FileName) FileName->SetTextValue(p->LastFileName);
    AssignNames();
    SetSelectNum();
}

// Rebuilds the selection list from the name fields, not from the panel. A slot without a preset
// shows a dash rather than being left out, which keeps the list index equal to the slot number.
void TpgTarvo_Preset_Module::AssignNames() {
    TuPresetPanel* p = Panel();
    if (!p || !Select) return;
    std::vector<std::string> items;
    for (int32_t i = 0; i < nbPresetsMax; ++i)
        items.push_back(i < int32_t(names.size()) && i < p->GetNbPresets() ? names[size_t(i)]->EVT->GetText()
                                                                           : std::string("-"));
    Select->SetCommaText(JoinCommaText(items, true));
}

void TpgTarvo_Preset_Module::SetPresetFilesExtension() {
    if (TuPresetPanel* p = Panel(); p && FileExtension) p->ModulePresetExt = FileExtension->EVT->GetText();
}

// Turns the text of the file name field into a path under the rules of ModuleFilePath, which is
// told whether any path is allowed and whether the file will be written. CallBack takes an empty
// result as nothing to do.
std::string TpgTarvo_Preset_Module::DirectFileName(bool AForWrite) const {
    const std::string text = FileName ? FileName->EVT->GetText() : std::string();
    if (text.empty()) return text;
    return ModuleFilePath(*this, text, AllowAnyPath != 0, AForWrite);
}

// Recalls slot n with that preset's own fade time, then shows its name as the module caption.
void TpgTarvo_Preset_Module::SelectPreset(int32_t n) {
    TuPresetPanel* p = Panel();
    if (!p) return;
    p->RecallPreset(n, p->GetPresetFadeTimeMs(n), 0);
    // Two limits apply: nbPresetsMax bounds the name fields and GetNbPresets the presets that
    // exist. With 8 slots and 3 presets, slot 5 leaves the caption alone.
    if (n >= 0 && n < nbPresetsMax && n < p->GetNbPresets()) SetCaption(names[size_t(n)]->EVT->GetText());
    p->RepaintBtn(n);
    p->uFullPaint();
}

// Points the panel at the scope chosen in the target list. The own patch is set first as a
// fallback, so a scope that cannot be found, such as the parent of a top patch, leaves the panel
// on the own patch and not on its former target.
void TpgTarvo_Preset_Module::FollowTarget() {
    TuPresetPanel* p = Panel();
    TuModuleOwner* patch = Patch();
    if (!p || !patch || !IsLive(patch->PatchControl())) return;
    const int32_t scope = target ? target->getItemIndex() : 0;
    p->Target = dynamic_cast<TuPanel*>(patch->PatchControl());
    // The rack is kept only when the top patch has one.
    if (scope == 3 && !PresetTargetOfScope(patch, 3)) return;
    if (TuPanel* t = PresetTargetOfScope(patch, scope)) p->Target = t;
}

void TpgTarvo_Preset_Module::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPresetPanel* p = Panel();
    // The ids below are read only when LParam is 0 and a panel exists; other messages belong to
    // the base class.
    if (LParam != 0 || !p || IsDestroyed()) {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
    } else if (WParam >= idName && WParam < idName + nbPresetsMax) {
        const int32_t i = int32_t(WParam - idName);
        // The edited name goes two ways: into the selection list, and onto the preset's button if
        // the slot holds a preset.
        AssignNames();
        if (TuPresetButton* b = p->PresetAt(i)) b->SetCaption(names[size_t(i)]->EVT->GetText());
    } else if (WParam >= idRecall && WParam < idRecall + nbPresetsMax) {
        // Recall buttons 0..nb-1: every one names a slot.
        const int32_t i = int32_t(WParam - idRecall);
        SelectPreset(i);
        // The list follows the button without a callback, otherwise the preset would be recalled
        // twice.
        Select->ForceItemIndexNoCallBack(i);
    } else {
        switch (WParam) {
        case idCurrent:
            SelectPreset(Select->getItemIndex());
            break;
        case idPrevious:
            p->RecallPrevious();
            break;
        case idNext:
            p->RecallNext();
            break;
        case idStore: {
            // The next free number is accepted and adds a preset: with 3 presets, 0 to 2 rewrite
            // one, 3 creates one and 4 is refused.
            const int32_t n = int32_t(NumToStoreOrRemove->EVT->GetValue());
            // A number past the next free one names no preset: warned, nothing stored.
            if (n < 0 || n > p->GetNbPresets())
                TraceWarning(tarvo::Translate("warning_preset_num_not_exist") + " : " + std::to_string(n));
            else
                p->StorePreset(n);
            // The button is released in both outcomes, also after a refused number.
            Store->SetValue(0, false);
            break;
        }
        case idRemove: {
            const int32_t n = int32_t(NumToStoreOrRemove->EVT->GetValue());
            // Stricter than storing, since a preset must exist to be removed: with 3 presets, 3 is
            // already refused.
            if (n < 0 || n >= p->GetNbPresets()) {
                TraceErrorModule(tarvo::Translate("error_clear_preset_num_not_exist"), std::to_string(n));
            } else {
                p->DestroyPreset(n, false);
                // The name fields are read again from the panel, because they would still show the
                // presets as they were before the removal.
                RetrieveFromPanel();
                AssignNames();
            }
            break;
        }
        case idSaveFile:
        case idLoadFile:
            SetPresetFilesExtension();
            // Lit before the prompt starts. It is not put out here but when idPresetFileDone
            // arrives.
            loadingOrSaving->SetValue(1, false);
            if (WParam == idSaveFile)
                p->SavePresetToFile("");
            else
                p->LoadPresetFromFile("");
            break;
        case idSaveDirect:
        case idLoadDirect: {
            SetPresetFilesExtension();
            const std::string file = DirectFileName(WParam == idSaveDirect);
            // Leaves before the light is lit, as no file operation would follow to put it out.
            if (file.empty()) break;
            loadingOrSaving->SetValue(1, false);
            const bool ok =
                WParam == idSaveDirect ? p->doSavePresetToFile(file) : p->doLoadPresetFromFile(file);
            // Only a failure puts the light out here; after a success it stays lit until
            // idPresetFileDone.
            if (!ok) loadingOrSaving->SetValue(0, false);
            break;
        }
        case idPresetFileDone:
            loadingOrSaving->SetValue(0, false);
            break;
        case idPresetContentChanged:
            RetrieveFromPanel();
            break;
        case idTarget:
            FollowTarget();
            break;
        case idClearAll:
            // Direct: a patch's block may be the caller; the list is changed on the main thread.
            if (!IsMainThread()) {
                // Posts the same message to itself with LParam 0, so on the main thread it comes
                // back to this case and goes on to ClearAll.
                if (TuMessagesHandler* h = MessagesHandler(qtMain))
                    h->uPostMessage(this, this, MakeCallBack<&TpgTarvo_Preset_Module::CallBack>(this), Msg,
                                    WParam, 0, 0);
                // Returns instead of breaking, because the code after the switch touches controls
                // and would run on the calling thread.
                return;
            }
            p->ClearAll();
            FileName->SetTextValue("");
            break;
        default:
            TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        }
    }
    // The work above may have destroyed the module, so this is tested again before any control is
    // used. The name outlet then follows the selection; with nothing selected, index -1, it keeps
    // its last text.
    if (IsDestroyed() || !Select) return;
    const int32_t cur = Select->getItemIndex();
    if (cur >= 0 && cur < nbPresetsMax && CurrentPresetName)
        CurrentPresetName->SetTextValue(names[size_t(cur)]->EVT->GetText());
}

// Gives the light 1 for a single call after SetRecalling and 0 otherwise. The exchange reads and
// clears the flag in one step, so a request made meanwhile is kept for the next call; several
// requests between two calls give one pulse.
void TpgTarvo_Preset_Module::Process() {
    if (!recalling) return;
    recalling->EVT->SetArrayValue(0, askForRecalling.exchange(false) ? 1.0f : 0.0f);
}

// The preset list has a section of its own: in the module's, its identity
// keys would take the module's place. Files that hold it in the module's
// section still open.
void TpgTarvo_Preset_Module::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::SaveData(AIniFile, nam);
    if (TuPresetPanel* p = Panel(); p && IsLive(p)) p->SaveData(AIniFile, nam + PanelSection);
}

void TpgTarvo_Preset_Module::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    TuPresetPanel* p = Panel();
    if (!p || !IsLive(p)) return;
    const std::string own = nam + PanelSection;
    // Reads the panel's own section if the file has one, else the module's section, where such a
    // file keeps the list.
    p->LoadData(AIniFile, AIniFile.SectionExists(own) ? own : nam);
    AssignNames();
    if (CurrentPresetName) p->FCaption = CurrentPresetName->EVT->GetText();
    // Target is a pointer worked out from the scope list, so it has to be found again once the
    // loading is done.
    FollowTarget();
}

// ---- TpgTarvo_Preset_Settings ---------------------------------------------------------------

TpgTarvo_Preset_Settings::TpgTarvo_Preset_Settings(TuComponent* AOwner, float L, float T, int32_t Q1,
                                                   int32_t Q2, bool AAbstract)
    : TuModuleWithCtrl(AOwner, L, T, Q1, Q2, AAbstract) {}

void TpgTarvo_Preset_Settings::CreateControls() {
    SavedInPreset = HasSaveInPresetOptions = 0;
    FModuleBackColor = Palette(clInterfaceCtrlModuleColor);
    target = TuListBox::CreateComboBox(this, "target", 0, 0, PresetScopeList);
    registerControl(target, true, false, false);
    target->CallBackID = idTarget;
    // Index 2 is the root patch. It must be set before doCreateControls, which reads the list to
    // find the panel.
    target->ForceItemIndexNoCallBack(2);
    doCreateControls();
    SetCaption("Preset Settings");
    ExpandState = 2;
}

// Builds the settings tabs anew. It also runs when the scope changes, since the lines hold
// addresses inside the panel found before and must be replaced by those of the new one.
void TpgTarvo_Preset_Settings::doCreateControls() {
    CanShowInfo = LongBoolTrue;
    ClearSettingsTabs();
    CreateSettings();
}

void TpgTarvo_Preset_Settings::CreateSettings() {
    TuModuleWithCtrl::CreateSettings();
    const int32_t scope = target ? target->getItemIndex() : 2;
    // An index outside 0 to 4 counts as 2, the root patch. If the scope has no preset panel, only
    // the base settings are shown.
    PresetPan = PresetPanelOfScope(Patch(), scope < 0 || scope > 4 ? 2 : scope);
    if (!PresetPan) return;
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "presets", 0);
    // The number is edited in a copy, so that EditSettingsCallBackProcModule can tell a change by
    // comparing it with the panel's current preset.
    PresetNum = PresetPan->FCurrentPreset;
    AddLineInteger(t, &PresetNum, "current preset num", 0, 511, 1, "", float(PresetNum));
    AddLineString(t, &PresetPan->CommaTextNames, "comma text");
    AddLineFloat(t, &PresetPan->GlobalFadeDuration, "fade duration", 1, "s", 0, 180, 0, "%.2f");
    AddLineLongBoolTrigger(t, &PresetPan->recallingPreset, "recalling preset");
}

void TpgTarvo_Preset_Settings::EditSettingsCallBackProcModule() {
    // The panel is not owned by this module and can go away while the settings are open, hence the
    // IsLive test. An edit to another line leaves both numbers equal and recalls nothing.
    if (PresetPan && IsLive(PresetPan) && PresetNum != PresetPan->FCurrentPreset)
        CallBack(this, MsgControl, idSettingsNum, 0);
}

void TpgTarvo_Preset_Settings::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == idTarget && LParam == 0) {
        doCreateControls();
        return;
    }
    if (WParam == idSettingsNum) {
        auto* patch = dynamic_cast<TuPatch*>(Patch());
        // Nothing is recalled while the patch is loading. An owner that is not a TuPatch counts as
        // not loading.
        if (PresetPan && IsLive(PresetPan) && !(patch && patch->loading())) {
            // Sets the current preset to the edited number, so the next settings edit finds both
            // equal and does not ask for this recall again.
            PresetPan->FCurrentPreset = PresetNum;
            PresetPan->RecallPreset(PresetNum, PresetPan->GetPresetFadeTimeMs(PresetNum), 0);
        }
        return;
    }
    TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
}

// ---- Registration ---------------------------------------------------------------------------

void RegisterPresetModules(TModuleTypeTable& Table) {
    // The table keeps the lambda as a factory under the module number and calls it with the
    // creation arguments, whose first query index carries the number of slots.
    Table.Register({PresetModuleNum, "TpgTarvo_Preset_Module", "Preset Module", "Patch",
                    [](const TModuleCreateArgs& a) -> TuModule* {
                        return NewModule<TpgTarvo_Preset_Module>(static_cast<TuComponent*>(a.Owner), a.L, a.T,
                                                                 a.QIdx1, a.QIdx2, false);
                    }});
    Table.Register({PresetSettingsModuleNum, "TpgTarvo_Preset_Settings", "Preset Settings", "Patch",
                    [](const TModuleCreateArgs& a) -> TuModule* {
                        return NewModule<TpgTarvo_Preset_Settings>(static_cast<TuComponent*>(a.Owner), a.L,
                                                                   a.T, a.QIdx1, a.QIdx2, false);
                    }});
}

} // namespace tarvo
