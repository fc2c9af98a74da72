#include "engine/patch/uPatch.h"

#include <cstdio>
#include <exception>

#include "core/base/uStringsUtils.h"

#include "controls/base/uControlMessages.h"
#include "controls/base/uLinesForTheCall.h"
#include "controls/standard/uFader.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleIds.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/modules/uVideoJobModule.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uInvalidModule.h"
#include "engine/patch/uModuleNode.h"
#include "engine/patch/uPatchFileDialogs.h"
#include "engine/patch/uPatchFileDrop.h"
#include "engine/patch/uPatchLock.h"
#include "engine/patch/uPatchTreeBudget.h"

namespace tarvo {

namespace {

bool PatchModulesOf(TuControlBase* AObject, std::vector<TuControlBase*>& AModules) {
    auto* P = dynamic_cast<TuPatch*>(AObject);
    if (!P) return false;
    AModules.clear();
    for (int32_t i = 0; i < P->TabModulesLength(); ++i)
        if (TuModule* M = P->findModuleByIndex(i)) AModules.push_back(M);
    return true;
}

std::shared_ptr<TuTarvoObject> PatchDictionaryOf(TuControlBase* APatch) {
    auto* P = dynamic_cast<TuPatch*>(APatch);
    return P ? P->TarvoObject() : nullptr;
}

} // namespace

TuPatch::TuPatch(TuComponent* AOwner, TPatchType AType, bool APanelShown)
    : TuPanel(AOwner, 0, 0, 0, 0), TPatchModel([this](const TNodeRequest& R) { return MakeNode(R); }, AType) {
    // Filled once: the walk reads these from the rebuild thread.
    static const bool kindsFilled = [] {
        TarvoObjectKinds().PatchModules = &PatchModulesOf;
        TarvoObjectKinds().PatchDictionary = &PatchDictionaryOf;
        return true;
    }();
    (void)kindsFilled;
    // A device's control panel waits hidden in the devices panel's column
    // until a control shows on it: it makes its look and tool bar then.
    FControlPanel = new TuControlPanel(nullptr, 0, 0, TuControlPanel::TipMinWidth,
                                       TuControlPanel::ContentMinSize, APanelShown && !IsDevicePatchType(AType));
    FControlPanel->PatchParent = this;
    FControlPanel->FParentWorkspace = FParentWorkspace;
    // Its modules' controls go into the presets of its rack and workspace.
    SavedInPreset = LongBoolTrue;
    if (AType != ptSubpatch && AType != ptProcedure) {
        FControlPanel->CanReduce = LongBoolTrue;
        TToolBarSet s = FControlPanel->GetToolBarSet();
        s.Include(tbsReduce);
        FControlPanel->SetToolBarSet(s);
    }
    if (!KioskPolicy.ModeNoPreset.IsOn()) {
        // Shown along the foot of the control panel, which frees it with itself;
        // hidden, it makes its strip when first needed.
        FPresets = new TuPresetPanel(FControlPanel, 0, 0, 114, 33, nullptr, false, true);
        FPresets->SetParent(FControlPanel);
        FPresets->Target = this;
        FPresets->AlignAtBottom = true;
        FPresets->SetCanShow(false);
        FPresets->SetVisible(false);
        PresetPanel = FPresets;
        // The control panel's tool bar switches it.
        FControlPanel->PresetPanel = FPresets;
    }
}

TuPatch::~TuPatch() {
    // The modules' video jobs ask the patch whether it is on, through its
    // control panel: they end before the panel is taken from them.
    for (int32_t i = 0; i < TabModulesLength(); ++i)
        if (auto* v = dynamic_cast<TuVideoJobModule*>(findModuleByIndex(i))) v->StopVideoJobs();
    // No block runs any more, and the modules go before the panels that own
    // their controls: the control panel goes last.
    TuControlPanel* cp = FControlPanel;
    FControlPanel = nullptr;
    StopPatchThread();
    ClearPatch();
    flushToDelete();
    if (IsLive(cp)) cp->Free();
}

TuControlBase* TuPatch::GetControlPanel() {
    return IsLive(FControlPanel) ? FControlPanel : nullptr;
}

TuControlBase* TuPatch::GetContainer() {
    TuControlBase* c = IsLive(ContainerModule) ? ContainerModule->GetPanCtrl() : nullptr;
    return IsLive(c) ? c : nullptr;
}

TuControlBase* TuPatch::GetParentContainer() {
    TuModuleOwner* p = getParentPatch();
    return p && p != this ? p->GetContainer() : GetContainer();
}

TuControlBase* TuPatch::GetTopParentContainer() {
    TuModuleOwner* r = getRootPatch();
    return r && r != this ? r->GetContainer() : GetContainer();
}

TuControlBase* TuPatch::GetPopup() {
    TuControlBase* c = IsLive(PopupModule) ? PopupModule->GetPanCtrl() : nullptr;
    return IsLive(c) ? c : nullptr;
}

float TuPatch::GetControlPanelBestYPos() {
    constexpr float WhileLoading = 2.0f;
    TuModuleOwner* root = getRootPatch();
    if ((root ? root : this)->loading()) return WhileLoading;
    if (auto* cp = dynamic_cast<TuControlPanel*>(GetControlPanel())) return cp->GetControlPanelBestYPos();
    return TuModuleOwner::GetControlPanelBestYPos();
}

void TuPatch::SetCaption(const std::string& C) {
    TuPanel::SetCaption(C);
    if (IsLive(FControlPanel) && FControlPanel->TuPanel::GetCaption() != C)
        FControlPanel->TuPanel::SetCaption(C);
}

void TuPatch::SetEnabled(bool V) {
    TuPanel::SetEnabled(V);
    if (IsLive(FControlPanel) && FControlPanel->GetEnabled() != V) FControlPanel->TuPanel::SetEnabled(V);
}

void TuPatch::PatchCleared() {
    PatchProtected = false;
    PasswordModule = nullptr;
    // The look only: a load clears the patch before it reads the caption.
    if (IsLive(FControlPanel)) FControlPanel->Clear(false);
}

std::unique_ptr<TPatchNode> TuPatch::MakeNode(const TNodeRequest& R) {
    TuModule* m = nullptr;
    if (auto res = TModuleTypeTable::Global().Resolve(R.Num, R.QIdx1, R.QIdx2); res && res->Entry.Create) {
        TModuleCreateArgs a;
        a.Owner = this;
        a.L = R.L;
        a.T = R.T;
        a.Num = res->Num;
        a.QIdx1 = res->QIdx1;
        a.QIdx2 = res->QIdx2;
        a.FileName = R.FileName;
        a.Content = R.Content;
        a.FromUI = R.FromUI;
        try {
            m = MakeModuleOfType(res->Entry, a);
        } catch (const std::exception& e) {
            TraceError("CreateModule " + std::to_string(R.Num) + ": " + e.what(), true);
            m = nullptr;
        }
        if (m && m->CreateAborted) { // the user cancelled the creation question
            delete m;
            return nullptr;
        }
        if (m && m->IsDestroyed()) { // a library that could not be opened clears the marker
            delete m;
            m = nullptr;
        }
        if (m) m->Num = res->Num;
    }
    if (!m && R.CreateEmpty) {
        // Said once a load: a file may hold thousands of the same number.
        if (!TModuleTypeTable::Global().Known(R.Num) &&
            TPatchLoadScope::FirstTime("type " + std::to_string(R.Num)))
            TraceWarning("unknown module type " + std::to_string(R.Num) + " in patch " + GetPatchCaption() +
                         ": kept as a placeholder");
        auto* p = new TpgInvalid_Module(this, R.L, R.T, R.QIdx1, R.QIdx2, true, R.Num, R.FileName);
        p->CreateModule();
        m = p;
    }
    return m ? std::make_unique<TModuleNode>(m) : nullptr;
}

TuModule* TuPatch::AddModule(int32_t Num, float L, float T, const std::string& AFileName,
                             const std::string& OptionalContent, bool FromUI, int32_t QueryIdx1,
                             int32_t QueryIdx2, bool CreateEmpty) {
    TNodeRequest r;
    r.Num = Num;
    r.L = L;
    r.T = T;
    r.FileName = AFileName;
    r.Content = OptionalContent;
    r.FromUI = FromUI;
    r.QIdx1 = QueryIdx1;
    r.QIdx2 = QueryIdx2;
    r.CreateEmpty = CreateEmpty;
    auto* n = static_cast<TModuleNode*>(TPatchModel::AddModule(r));
    return n ? n->Module() : nullptr;
}

TuModule* TuPatch::findModuleByIndex(int32_t Index) const {
    auto* n = static_cast<TModuleNode*>(TPatchModel::findModuleByIndex(Index));
    return n ? n->Module() : nullptr;
}

int32_t TuPatch::findModuleIndexByModule(const TuComponent* AModule) const {
    for (int32_t i = 0; i < TabModulesLength(); ++i)
        if (findModuleByIndex(i) == AModule) return i;
    return -1;
}

bool TuPatch::delModule(TuModule* AModule) {
    return TPatchModel::delModule(findModuleIndexByModule(AModule));
}

TuModule* TuPatch::findModuleByUserName(const std::string& Name, TuPatch*& Owner, bool SearchInSub) {
    (void)SearchInSub; // inner patches are searched by their holders
    const int32_t i = findModuleIndexByUserName(Name);
    Owner = i >= 0 ? this : nullptr;
    return i >= 0 ? findModuleByIndex(i) : nullptr;
}

int32_t TuPatch::findModuleIndexByUserName(const std::string& Name) const {
    const std::string wanted = UpperCaseASCII(Name);
    for (int32_t i = TabModulesLength() - 1; i >= 0; --i)
        if (UpperCaseASCII(findModuleByIndex(i)->ModuleUserName()) == wanted) return i;
    return -1;
}

std::string TuPatch::getModulesUserNamesList() const {
    std::string out;
    for (int32_t i = TabModulesLength() - 1; i >= 0; --i) {
        const std::string& n = findModuleByIndex(i)->ModuleUserName();
        if (n.empty()) continue;
        if (!out.empty()) out += ',';
        out += UpperCaseASCII(n);
    }
    return out;
}

TuComponent* TuPatch::FindCtrlById(int64_t Id) const {
    for (int32_t i = 0; i < TabModulesLength(); ++i) {
        TuModule* m = findModuleByIndex(i);
        if (m->UID() == Id) return m;
        for (int32_t t = 0; t < m->LengthTabFaders; ++t)
            if (TuComponent* c = m->TabFaders[size_t(t)].Control; c && c->UID() == Id) return c;
    }
    return nullptr;
}

bool TuPatch::ContainsModularTlet() const {
    for (int32_t i = 0; i < TabModulesLength(); ++i) {
        const int32_t n = findModuleByIndex(i)->Num;
        if (n == ModuleTypeModularIn || n == ModuleTypeModularOut) return true;
    }
    return false;
}

std::string TuPatch::GetTarvoObjectCaption() const {
    char buf[24];
    std::snprintf(buf, sizeof buf, "patch%.2d", PatchOrder + 1);
    return buf;
}

void TuPatch::Randomize() {
    TPatchLockScope lock(*this);
    for (int32_t i = 0; i < TabModulesLength(); ++i)
        findModuleByIndex(i)->Randomize();
}

void TuPatch::RandomizePopup(const TuModule* AAsker) {
    TPatchLockScope lock(*this);
    for (int32_t i = 0; i < TabModulesLength(); ++i) {
        TuModule* m = findModuleByIndex(i);
        // The asker would come back here.
        if (m != AAsker && m->CanRandomize) m->Randomize();
    }
}

void TuPatch::doReset() {
    TPatchLockScope lock(*this);
    for (int32_t i = 0; i < TabModulesLength(); ++i)
        findModuleByIndex(i)->doReset();
}

void TuPatch::AllNotesOFF() {
    TPatchLockScope lock(*this);
    for (int32_t i = 0; i < TabModulesLength(); ++i)
        findModuleByIndex(i)->AllNotesOFF();
}

void TuPatch::SetBlocSize(int32_t ASize) {
    TPatchLockScope lock(*this);
    for (int32_t i = 0; i < TabModulesLength(); ++i)
        findModuleByIndex(i)->SetBlocSize(ASize);
}

void TuPatch::SetSamplerate(double ASampleRate) {
    TPatchLockScope lock(*this);
    for (int32_t i = 0; i < TabModulesLength(); ++i)
        findModuleByIndex(i)->SetSamplerate(ASampleRate);
}

TPatchFileDialogs& PatchFileDialogs() {
    static TPatchFileDialogs d;
    return d;
}

namespace {

// The patch's own file commands, each after its dialog; a cancelled dialog changes nothing.
void OpenPatchFile(TuPatch& P) {
    const auto& ask = PatchFileDialogs().Open;
    std::string name, folder = TarvoSettings.LastPatchPath;
    if (!ask || !ask(name, folder, PatchFileFilter) || name.empty()) return;
    TarvoSettings.LastPatchPath = folder;
    P.openPatch(name);
}

void SavePatchFileAs(TuPatch& P) {
    const auto& ask = PatchFileDialogs().Save;
    std::string name = P.GetFileName(), folder = TarvoSettings.LastPatchPath;
    if (!ask || !ask(name, folder, PatchFileFilter, PatchFileExt) || name.empty()) return;
    TarvoSettings.LastPatchPath = folder;
    P.SetFileName(name);
    P.Sauver();
}

void ExportPatchFile(TuPatch& P) {
    const TPatchFileDialogs& d = PatchFileDialogs();
    std::string folder = TarvoSettings.LastPatchPath;
    if (!d.ChooseFolder || !d.ChooseFolder(tarvo::Translate("cmd_export_patch"), folder) || folder.empty())
        return;
    TarvoSettings.LastPatchPath = folder;
    const bool media = d.Ask && d.Ask(tarvo::Translate("dlg_export_media_files"));
    P.doExport(folder, folder, "", media);
}

} // namespace

void TuPatch::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == idBuildTarvoObject && Msg == MsgControl) {
        BuildTarvoObject();
        return;
    }
    if (WParam == idDeviceSettingChanged && Msg == MsgControl) {
        if (OnDeviceSettingChanged) OnDeviceSettingChanged(this);
        return;
    }
    if (WParam == idRunPatchDataOnly || WParam == IdProcessDataOnly2) {
        ProcessDataOnly();
        return;
    }
    if (LParam == 0) switch (WParam) {
        case idCpClearPatch:
            ClearPatch();
            if (IsLive(FControlPanel)) FControlPanel->Clear(true);
            return;
        case idCpSavePatch:
            if (!GetFileName().empty()) Sauver();
            return;
        case idCpOpenPatch:
            OpenPatchFile(*this);
            return;
        case idCpSavePatchAs:
            SavePatchFileAs(*this);
            return;
        case idCpExportPatch:
            ExportPatchFile(*this);
            return;
        case idCpReloadPatch:
            if (const std::string f = GetFileName(); !f.empty()) openPatch(f);
            return;
        default:
            break;
        }
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

void TuPatch::EditStarts() {
    // The rack holding the patch (or the patch it is part of) knows its workspace.
    TuModuleOwner* root = getRootPatch();
    TuControlBase* rack = root ? root->ParentRack() : nullptr;
    (rack ? rack : static_cast<TuControlBase*>(this))->MarkWorkspaceChanged();
}

void TuPatch::PostMessageCreateTarvoObject() {
    auto* root = dynamic_cast<TuPatch*>(getRootPatch());
    // Built on the main thread, which owns the modules and controls it walks.
    TuMessagesHandler* h = MessagesHandler(qtMain);
    if (!root || !h) return;
    h->DeleteMessage(root, MsgControl, idBuildTarvoObject);
    h->uPostMessage(root, root, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(root)),
                    MsgControl, idBuildTarvoObject, 0, 1000);
}

void TuPatch::BuildTarvoObject() {
    auto D = std::make_shared<TuTarvoObject>(this, "patch", true);
    D->GetTreeCommaText();
    FTarvoObject.Publish(std::move(D));
}

void TuPatch::CreateSettings() {
    TuPanel::CreateSettings();
    const TPatchType t = PatchType();
    if (!IsDevicePatchType(t)) return;
    const int32_t tab = AddSettingsTab("tab_properties");
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    const auto notifying = [&](int32_t* AField, const char* AName) {
        AddLineLongBool(tab, AField, AName);
        SetLastSettingCallback(this, own, idDeviceSettingChanged);
    };
    switch (t) {
    case ptMIDIInDevice:
        AddLineSharedBool(tab, &ReceiveMIDIClock, "receive midi clock");
        notifying(&MotorizedDevice, "motorized device");
        break;
    case ptMIDIOutDevice:
        notifying(&SendTimeClock, "send midi clock");
        notifying(&MotorizedDevice, "motorized device");
        break;
    case ptOSCINDevice:
        AddLineString(tab, &IPfilterString, "ip filter");
        AddLineInteger(tab, &portFilter, "port filter", 0, 65535, 1, "", 0);
        [[fallthrough]];
    case ptDataInDevice:
    case ptVideoInDevice:
    case ptDataOutDevice:
    case ptOSCoutDevice:
        AddLineLongBool(tab, &ThreadedDevice, "threaded device");
        break;
    default:
        break;
    }
}

void TuPatch::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuPanel::SaveData(AIniFile, nam);
    // The caption before the patch data, which ends with its end mark.
    AIniFile.WriteString(nam, CaptionKey, GetCaption());
    SavePatchData(AIniFile, nam);
}

void TuPatch::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuPanel::LoadData(AIniFile, nam);
    // The patch's own file, before its modules load: the search for a file
    // they miss also looks beside it.
    if (std::string own = AIniFile.ReadString(nam + "INFO", "filename", ""); !own.empty()) FFileName = own;
    // Loaded with its rack or workspace: as saved, no unsaved changes.
    if (LoadPatchData(AIniFile, nam))
        changed = false;
    else if (AIniFile.SectionExists(nam))
        TraceError(LoadError() + " [" + nam + "]", true);
    // A file without the key (written before it was kept) leaves the caption as it is.
    if (AIniFile.ValueExists(nam, CaptionKey)) SetCaption(AIniFile.ReadString(nam, CaptionKey, GetCaption()));
    // The panel's enable state is the patch's, read above without the panel.
    if (IsLive(FControlPanel) && FControlPanel->GetEnabled() != GetEnabled())
        FControlPanel->TuPanel::SetEnabled(GetEnabled());
}

// ---- Presets ------------------------------------------------------------------------------

void TuPatch::GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, int32_t AScope) {
    if (AScope == 0 || AScope == 1) {
        TPatchLockScope lock(*this);
        for (int32_t i = 0; i < TabModulesLength(); ++i)
            if (TuModule* m = findModuleByIndex(i); m && m->SavedInPreset)
                m->SavePreset(AIniFile, AContext, AScope);
    }
    StorePresetCordsOf(this, AIniFile, AContext + "MODULARWIRES", AScope);
}

void TuPatch::SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, float AFadeTime,
                                   int32_t AScope, int32_t AShape) {
    if (AScope == 0 || AScope == 1) {
        TPatchLockScope lock(*this);
        for (int32_t i = 0; i < TabModulesLength(); ++i)
            if (TuModule* m = findModuleByIndex(i); m && m->SavedInPreset)
                m->LoadPreset(AIniFile, AContext, AFadeTime, AScope, AShape);
    }
    RecallPresetCordsOf(this, AIniFile, AContext + "MODULARWIRES", AScope);
}

void TuPatch::SavePatchExtras(TuMemIniFile& Ini, const std::string& P) {
    // Saved only when there is a preset.
    if (FPresets && IsLive(FPresets) && FPresets->GetNbPresets() > 0) FPresets->SaveData(Ini, P + "PRESETS");
    if (IsInnerPatch(PatchType()) || IsDevicePatchType(PatchType())) return;
    // The patch's face and cords go wherever the patch goes: its own file, its
    // rack, its workspace, the clipboard of a copy or a duplicate.
    if (IsLive(FControlPanel)) {
        const std::string cp = P + ControlPanelKey;
        Ini.WriteBool(cp, "ENABLED", FControlPanel->GetEnabled());
        // A panel that sizes itself to its content is sized anew when it
        // loads: its size is not saved. A save never lays anything out.
        const bool sized = !FControlPanel->GetAutoSize();
        // The patch's control panel is no module: lines built for the save go with it.
        TLinesForTheCall lines(*FControlPanel, TLinesForTheCall::PanelIsNoModule);
        FControlPanel->CreateSettingsIfNeeded();
        FControlPanel->SetSettingSaved("width", sized);
        FControlPanel->SetSettingSaved("height", sized);
        FControlPanel->SaveSettingsData(Ini, cp);
        FControlPanel->SetSettingSaved("width", true);
        FControlPanel->SetSettingSaved("height", true);
        // Its tool-bar controls as a shown panel has them, shown yet or not.
        FControlPanel->UpdateToolBarSet();
        FControlPanel->SaveToolbar(Ini, cp);
    }
    StorePresetCordsOf(this, Ini, P + "MODULARWIRES", 0);
}

void TuPatch::LoadPatchFace(TuMemIniFile& Ini, const std::string& P) {
    if (IsInnerPatch(PatchType()) || IsDevicePatchType(PatchType())) return;
    // A file written before the panel was kept leaves the panel as it is.
    if (const std::string cp = P + ControlPanelKey; IsLive(FControlPanel) && Ini.SectionExists(cp))
        FControlPanel->LoadOwnLines(Ini, cp);
}

void TuPatch::LoadPatchExtras(TuMemIniFile& Ini, const std::string& P) {
    if (FPresets && IsLive(FPresets)) {
        if (Ini.SectionExists(P + "PRESETS"))
            FPresets->LoadData(Ini, P + "PRESETS");
        else
            FPresets->ClearAll();
    }
    if (IsInnerPatch(PatchType()) || IsDevicePatchType(PatchType())) return;
    if (const std::string cp = P + ControlPanelKey; IsLive(FControlPanel) && Ini.SectionExists(cp)) {
        // Modules (an info editor) add to its tool bar: its controls take their lines now.
        FControlPanel->LoadToolBar(Ini, cp);
        // Its smallest size follows the controls it holds now; a panel that
        // sizes itself takes the size of its content again.
        FControlPanel->UpdateMinSize();
        if (FControlPanel->GetAutoSize()) FControlPanel->doAutoResize(false);
        const bool on = Ini.ReadBool(cp, "ENABLED", FControlPanel->GetEnabled());
        if (on != FControlPanel->GetEnabled()) FControlPanel->SetEnabled(on);
    }
    RecallPresetCordsOf(this, Ini, P + "MODULARWIRES", 0);
}

float TuPatch::GetAboutToStopCoeff() {
    const int32_t n = AboutToStop;
    return n > 0 ? static_cast<float>(n) / 3.0f : 1.0f;
}

void TuPatch::AddRunOrder(std::vector<TGraphModule>& Graph) {
    std::vector<TuModule*> first;
    for (int32_t i = 0; i < TabModulesLength() && i < static_cast<int32_t>(Graph.size()); ++i) {
        first.clear();
        findModuleByIndex(i)->ModulesToRunFirst(first);
        for (TuModule* f : first)
            if (const int32_t j = findModuleIndexByModule(f); j >= 0 && j != i)
                Graph[static_cast<size_t>(i)].RunAfter.push_back(j);
    }
}

bool TuPatch::IsConnectedInput(const TuComponent* AModule, int32_t ATerminal) {
    return TPatchModel::IsConnectedInput(findModuleIndexByModule(AModule), ATerminal);
}

bool TuPatch::IsConnectedOutput(const TuComponent* AModule, int32_t ATerminal) {
    return TPatchModel::IsConnectedOutput(findModuleIndexByModule(AModule), ATerminal);
}

void TuPatch::ShowInfo() {
    if (const auto& page = PatchInfoPage(); page && page(*this)) return;
    TuPanel::ShowInfo();
}

std::function<bool(TuPatch&)>& PatchInfoPage() {
    static std::function<bool(TuPatch&)> page;
    return page;
}

TPatchFileDrop& PatchFileDrop() {
    static TPatchFileDrop drop;
    return drop;
}

std::vector<TPatchItemDrop>& PatchItemDrops() {
    static std::vector<TPatchItemDrop> drops;
    return drops;
}

const TPatchItemDrop* FindPatchItemDrop(TControl* ASource) {
    if (!ASource) return nullptr;
    for (const TPatchItemDrop& d : PatchItemDrops())
        if (d.Takes && d.Drop && d.Takes(ASource)) return &d;
    return nullptr;
}

TuModule* DropItemOnPatch(TuPatch& APatch, TControl* ASource, float X, float Y) {
    const TPatchItemDrop* d = FindPatchItemDrop(ASource);
    if (!d) return nullptr;
    APatch.StoreUndoStep();
    return d->Drop(ASource, APatch, X, Y);
}

} // namespace tarvo
