/*
 * Builds, rebuilds, saves and loads the common part of a patch module, and answers its questions
 * about the patch it sits in. Creation goes from the constructor through CreateModule to
 * CreateControls and then CreateModuleEndList; a rebuild repeats those last two steps in the same
 * order, because a terminal is known by its position in TabFaders. That table and its used count
 * LengthTabFaders are shared by creation, rebuild, saving and loading. The patch is reached
 * through Patch(), which may be null, and the links to the user interface are hooks tested before
 * each call, so a module also works without either.
 */
#include "engine/modules/uModule.h"

#include <algorithm>
#include <cmath>
#include <typeindex>

#include "controls/base/uControlServices.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uOwnRecord.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uSwitchOff.h"
#include "core/base/uPolicies.h"
#include "core/base/uRoomByClass.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/services/uComponentAlive.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleEditGuard.h"
#include "engine/modules/uModuleIdentity.h"
#include "engine/modules/uModuleOn.h"
#include "engine/modules/uModuleOutside.h"
#include "engine/modules/uModulePanel.h"
#include "engine/modules/uModuleServices.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {

// Handlers of other objects can run before this returns, so a caller must expect state to change
// across the call.
void FlushQueuesAndEvents() {
    if (ModuleServices().FlushAllQueues) ModuleServices().FlushAllQueues();
    ProcessMessages();
}

} // namespace

// ---- Construction ----

TuModule::TuModule(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                   bool AIsAbstractModule)
    : TuPanel(AOwner, L, T, 0, 0) {
    // Null when the module is made without an identity. FIdentity then stays empty, and
    // CreateControlsAsMade leaves number and caption alone.
    if (const TModuleIdentity* id = TakeModuleIdentity()) {
        FIdentity = *id;
        Num = id->Num;
        if (!id->Caption.empty()) SetCaption(id->Caption);
    }
    InstallModuleEditGuard();
    // -1 in QueryIdx1 means the answers are still open and ProcessQuery may ask; another value
    // counts as the answer, so a module made with known answers shows no form.
    QueryIdx1 = QIdx1;
    QueryIdx2 = QIdx2;
    CaptionFontBold = LongBoolTrue;
    ModuleRoundSize = 3.0f;
    FModuleBackColor = Palette(clg4);
    FCaptionFontColor = 0xFF000000;
    LengthTabFaders = 0;
    PatchParent = AOwner;
    FIsAbstractModule = AIsAbstractModule;
    // The module, not its panel control, carries the user address.
    HasUserAddress = LongBoolTrue;
}

TuModule::~TuModule() {
    // Virtual calls made from here on stop at this class: the derived part is already gone, so no
    // override of a concrete module runs.
    BeforeDestruction();
    OutsideForget(*this);
    Bitmap.reset();
    MemorizedNoteOn.reset();
    ClearControls();
}

namespace {
// Remembers for each concrete class how many terminals the module created last had. The map is
// made on first use.
TRoomByClass& TerminalsRoom() {
    static TRoomByClass room;
    return room;
}
} // namespace

void TuModule::CreateModule() {
    // This names the concrete class only because the constructors have finished; inside the
    // constructor of TuModule it would name TuModule itself.
    const std::type_index kind(typeid(*this));
    // Only a saving of reallocations: if the last module of this class ended with 14 terminals,
    // room for 14 is set aside now. A wrong number costs time or memory, never correctness.
    if (TabFaders.empty()) TabFaders.reserve(TerminalsRoom().Get(kind));
    // What the query step sets for its form is no caption of its own.
    const std::string asMade = GetCaption();
    FCaptionAsMade = &asMade;
    // FCaptionAsMade points at a local string, so it must be null again before this method is
    // left. The destructor sees to that on an exception too.
    struct TForget {
        const std::string*& P;
        ~TForget() { P = nullptr; }
    } forget{FCaptionAsMade};
    onQuery();
    // These defaults come after onQuery and overwrite what it may have set in the same flags.
    // CreateControls, which runs inside ProcessQuery, comes later and can still change them.
    FCanShow = 0;
    CanEditDesign = 0;
    CanEditSettings = LongBoolTrue;
    CanEditCommands = LongBoolTrue;
    CanEditCaption = LongBoolTrue;
    CanExpand = true;
    HasUserName = false;
    CanShowInfo = LongBoolTrue;
    ShowToolBar = 0;
    // False means the query was cancelled. No controls were created then, so the setting inlets
    // are left out as well and CreateAborted tells the caller.
    if (ProcessQuery(!FIsAbstractModule)) CreateModuleEndList();
    // A negative count cast to size_t would turn into an enormous number, hence the floor at 0.
    TerminalsRoom().Set(kind, size_t(std::max(LengthTabFaders, 0)));
}

bool TuModule::ProcessQuery(bool /*ALoadSnapShot*/) {
    const bool asks = !QueryLabel1.empty() || !QueryLabel2.empty() || !QueryListValues.empty();
    // Only the first index decides whether to ask; QueryIdx2 is not looked at.
    if (asks && QueryIdx1 == -1) {
        TModuleQuery q;
        q.Caption = GetCaption();
        q.ListCaption = QueryListCaption;
        q.ListValues = QueryListValues;
        q.ListDefaultIdx = QueryListDefaultIdx;
        q.Label1 = QueryLabel1;
        q.Min1 = QueryMinValue1;
        q.Max1 = QueryMaxValue1;
        q.Default1 = QueryDefaultValue1;
        q.Label2 = QueryLabel2;
        q.Min2 = QueryMinValue2;
        q.Max2 = QueryMaxValue2;
        q.Default2 = QueryDefaultValue2;
        // A value list takes the place of the first number. With QueryDefaultValue1 = 8 and no
        // list, r1 starts at 8; with a list and QueryListDefaultIdx = 2 it starts at 2, and the 8
        // travels only in q.Default1.
        int32_t r1 = QueryListValues.empty() ? QueryDefaultValue1 : QueryListDefaultIdx;
        int32_t r2 = QueryDefaultValue2;
        // Without a query form (no user interface) the default answers stand.
        const bool confirmed =
            !ModuleServices().RunCreationQuery || ModuleServices().RunCreationQuery(q, r1, r2);
        // The answers are stored before the cancel test, so after a cancelled query QueryIdx1 and
        // QueryIdx2 no longer tell whether the module was completed; CreateAborted does.
        QueryIdx1 = r1;
        QueryIdx2 = r2;
        if (!confirmed) {
            CreateAborted = true;
            return false;
        }
    }
    // A pointer to a virtual member still dispatches virtually, so this reaches the CreateControls
    // of the concrete class.
    CreateControlsAsMade(&TuModule::CreateControls);
    return true;
}

void TuModule::CreateGridControls() {
    CreateControlsAsMade(&TuModule::CreateControlsGrid);
}

void TuModule::CreateControlsAsMade(void (TuModule::*ACreate)()) {
    // A caption the chain leaves alone stays: the constructor's, or the
    // user's when the controls are rebuilt.
    const std::string before = FCaptionAsMade ? *FCaptionAsMade : GetCaption();
    (this->*ACreate)();
    // A number of 0 means there is no identity to apply: what the creation step set for number and
    // caption stands.
    if (FIdentity.Num == 0) return;
    Num = FIdentity.Num;
    // The identity's caption replaces only one that the creation step has just changed. With "A"
    // before and "Delay" in the identity, a base class that sets "Effect" ends up as "Delay",
    // while an untouched "A" stays "A". Both sides of the comparison come from GetCaption,
    // suffixes included.
    if (!CaptionOfItsOwn && !FIdentity.Caption.empty() && GetCaption() != before)
        SetCaption(FIdentity.Caption);
}

void TuModule::CreateModuleEndList() {
    // The owner (the patch) supplies the commands and the workspace.
    if (auto* owner = dynamic_cast<TuControlBase*>(Owner())) {
        // When the owner is no TuControlBase the cast gives null, and commands and workspace keep
        // the values they had.
        SourceCommands = owner;
        FParentWorkspace = owner->GetParentWorkspace();
    }
    // The order of all registrations in this method is part of the file format: wires and saved
    // values refer to terminals by number, so a line inserted in the middle would shift the ones
    // after it.
    for (const char* tab : {"tab_properties", "tab_mouse", "tab_size", "tab_design"})
        RegisterAllDesignControls(tab);
    if (HasInfoInlet) RegisterAllDesignControls("tab_info");
    // The presence of one setting, "remote active", stands for the whole group: a module without
    // it gets none of the lines below.
    if (!KioskPolicy.ModeNoLearn && GetSettingIndex("remote active") >= 0) {
        struct TLine {
            const char* name;
            const char* sep;
            bool osc;
        };
        static const TLine lines[] = {{"clear all learn", "remote", false},
                                      {"remote active", "", false},
                                      {"active mode", "", false},
                                      {"inverse", "", false},
                                      {"quantize", "", false},
                                      {"start MIDI learn", "midi", false},
                                      {"mode", "", false},
                                      {"channel", "", false},
                                      {"control type", "", false},
                                      {"control num", "", false},
                                      {"motorized", "", false},
                                      {"start KEY learn", "key", false},
                                      {"key", "", false},
                                      {"key mode", "", false},
                                      {"time code", "timecode", false},
                                      {"start OSC learn", "osc", true},
                                      {"osc message", "", true},
                                      {"binding", "binds", false},
                                      {"cluster name", "", false}};
        for (const TLine& l : lines) {
            // Both OSC rows go together, including the one that carries the "osc" separator, so no
            // heading is left without its lines.
            if (l.osc && KioskPolicy.ModeNoOSC) continue;
            // A non-empty sep both asks for a separator and names it. The first row passes true
            // and "remote"; the second passes false and an empty caption, and so falls under the
            // same heading.
            RegisterOneControl(l.name, l.sep[0] != 0, l.sep);
        }
    }
    RegisterOneControl("user addr", true, "user remote access");
    if (!KioskPolicy.ModeNoRecAutomation) {
        RegisterOneControl("auto record on click", true, "curves");
        RegisterOneControl("delete curve", false, "");
        RegisterOneControl("is playing record", false, "");
    }
}

void TuModule::ForgetControl(const TuFader* c) {
    // The fields have different pointer types, so each is converted to TuFader before the
    // addresses are compared.
    auto forget = [c](auto*& field) {
        if (field && static_cast<const TuFader*>(field) == c) field = nullptr;
    };
    forget(ClearBtn);
    forget(AutoReset);
    forget(PanCtrlCaption);
    forget(OnOff);
    forget(Bypass);
    // BypassEvent is a shortcut to the event of Bypass and must not outlive it: the block test
    // would otherwise read a freed control.
    if (!Bypass) BypassEvent = nullptr;
    forget(RandomizeBtn);
    forget(ResetBtn);
    forget(ResetValue);
}

TuControlBase* TuModule::GetPanCtrl() const {
    return panCtrl;
}

// ---- The patch ----

TuModuleOwner* TuModule::Patch() const {
    return AsModuleOwner(PatchParent);
}

void TuModule::LockPatch() {
    // Without a patch there is no lock to take and nothing happens, so TPatchLock can also be used
    // on a module that stands alone.
    if (TuModuleOwner* p = Patch()) p->LockPatch();
}

void TuModule::unLockPatch() {
    if (TuModuleOwner* p = Patch()) p->unLockPatch();
}

// ---- Virtual operations ----

void TuModule::deActivateGrid() {
    // StartAudioEngine writes the same field, so the time counts from whichever of the two calls
    // came last.
    GridDeactivationTime = TarvoSettings.TickCountMs;
}

void TuModule::StartAudioEngine() {
    GridDeactivationTime = TarvoSettings.TickCountMs;
}

void TuModule::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Lower values are terminal numbers and belong to the concrete module: a WParam of 3 that an
    // override passes on ends here without effect. A destroyed module drops everything.
    if (WParam >= ModuleOwnIdLimit && !IsDestroyed()) BasicModuleCallBack(Sender, Msg, WParam, LParam);
}

void TuModule::BasicModuleCallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg == MsgRebuildModuleControls)
        ReCreateControls();
    else
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

void TuModule::ReCreateControls() {
    TControlServices& svc = ControlServices();
    // Read before the panel is hidden below, because the end of the method needs it to decide
    // whether to open the settings again.
    const bool settingsShown = svc.SettingsPanelVisible && svc.SettingsPanelVisible();
    try {
        // The panel may be showing this module's controls, so it is turned to the patch and hidden
        // before any of them goes.
        if (settingsShown) {
            if (svc.ExecuteSettingsPanel)
                if (TuModuleOwner* p = Patch()) svc.ExecuteSettingsPanel(p->PatchControl(), "", true, false);
            if (svc.HideSettingsPanel) svc.HideSettingsPanel();
        }
        // Pending reports still name the old controls: deliver them first,
        // and never pump events while the processing thread waits on the lock.
        // Nor while this thread holds it (a load): what is delivered may take
        // locks that come before it, and reports to freed controls are dropped.
        TuModuleOwner* owner = Patch();
        // A module without a patch has no lock that could be held, so it may pump.
        const bool mayPump = !owner || !owner->HoldsPatchLock();
        if (mayPump) FlushQueuesAndEvents();
        {
            TPatchLock lock(*this);
            // Collects each control to be freed, once, because ClearControls below drops the table
            // that points to them.
            std::vector<TuFader*> old;
            for (int32_t i = 0; i < LengthTabFaders; ++i) {
                TTabFaderElmt& e = TabFaders[size_t(i)];
                // An entry marked NotDestroyed loses its place in the table, but its control is
                // neither forgotten nor freed here.
                if (!e.Control || e.NotDestroyed) continue;
                TuFader* c = e.Control;
                e.Control = nullptr;
                // One control may fill several terminals. If it sits at 2 and 5, it is listed at 2
                // and skipped at 5; listing it twice would lead to a second use after it was
                // freed.
                if (std::find(old.begin(), old.end(), c) != old.end()) continue;
                old.push_back(c);
                // The standard inlets are created again by CreateControls: a
                // field left on an old control would stop that.
                ForgetControl(c);
            }
            // The table must be empty before creation, or the new controls would be added behind
            // the old entries and get higher numbers.
            ClearControls();
            // ProcessQuery is not called again, so the answers stored at creation stand and no
            // form appears.
            CreateControlsAsMade(&TuModule::CreateControls);
            // The same settings-line terminals as at creation, in the same
            // order: wires and saved values find them again by number.
            CreateModuleEndList();
            // The old controls go once the new ones are in place: what
            // CreateControls sets off (a value set, its callback) may still
            // read a module's field that the new control has not replaced yet.
            for (TuFader* c : old)
                if (!c->IsDestroyed()) c->Free();
            ExpandState = 0;
            // The processing list can name events of the controls just freed. The request is made
            // while the lock is still held, so no block gets in before the patch knows that its
            // list is out of date.
            if (TuModuleOwner* p = Patch()) p->SetNeedRecompile(true);
        }
        // This stands outside the scope of TPatchLock: the lock is released before events are
        // handled.
        if (mayPump) FlushQueuesAndEvents();
        if (settingsShown) EditSettings("", false, false, false);
    } catch (const std::exception& E) {
        // An exception goes no further than the trace. TPatchLock has released the patch by then
        // if it was held.
        TraceExceptionObjProc(this, "ReCreateControls", E);
    }
}

void TuModule::ClearControls() {
    // Only the tables are emptied; the controls themselves are not freed. A caller that has to
    // free them must collect the pointers first, as ReCreateControls does.
    TerminalPosition.clear();
    TabFaders.clear();
    LengthTabFaders = 0;
}

void TuModule::ToggleCollapse() {
    if (CanExpand) {
        // Each entry is the state that follows its index, which gives the cycle 0, 2, 1, 3 and
        // back to 0. The clamp keeps the index inside the table: a state of 7 is treated as 3 and
        // leads to 0.
        static const int32_t next[4] = {2, 3, 1, 0};
        ExpandState = next[std::clamp(ExpandState, 0, 3)];
    }
    if (TuModuleOwner* p = Patch()) p->PatchControl()->uFullPaint();
    NeedFullRepaint = LongBoolTrue;
    FSearchFilter.clear();
}

void TuModule::CreateSettings() {
    TuPanel::CreateSettings();
    AddSettingsTab("tab_properties");
    CreateBasicModuleSettings();
}

void TuModule::CreateBasicModuleSettings() {
    CreateRandomizeOptionsSettings();
    CreateResetOptionsSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    TuModuleOwner* p = Patch();
    // The polyphony lines are offered only to a module that asks for them and sits in a subpatch.
    if (HasOnceInPolyOption && p && p->PatchType() == ptSubpatch) {
        AddLineCaption(t, "polyphony", 0);
        AddLineLongBool(t, &OnceInPoly, "once in poly");
        AddLineLongBool(t, &InOutLetVisible, "in-outlet visible");
    }
    if (HasInitWithResetValueOption) {
        AddLineCaption(t, "on initialization", 0);
        AddLineLongBool(t, &InitWithResetValue, "init with reset value");
    }
}

std::string TuModule::GetDebugName() const {
    return ClassName() + "," + GetCaption() + " ";
}

void TuModule::AfterPaste() {
    // Gives the module and each direct component a new id, so that a copy does not share ids with
    // what it was copied from.
    recreateAllID();
    for (int32_t i = 0; i < ComponentCount(); ++i)
        Components(i)->recreateAllID();
}

void TuModule::EditCommands(bool AForceReedit) {
    if (TuModuleOwner* p = Patch()) p->PatchControl()->EditCommands(AForceReedit);
}

void TuModule::ProcessPatchDataOnly() {
    TuModuleOwner* p = Patch();
    if (!p || IsDestroyed()) return;
    TuControlBase* pc = p->PatchControl();
    // The request is posted to the main queue instead of calling the patch directly, which is what
    // lets other threads use this method. Without that queue it is dropped.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, pc, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(pc)),
                        MsgControl, idRunPatchDataOnly, 0, 0);
}

void TuModule::updateDevicesList() {
    TuModuleOwner* p = Patch();
    // A module in a subpatch sends nothing. One without a patch goes on and depends only on its
    // workspace, which CreateModuleEndList sets.
    if (p && p->PatchType() == ptSubpatch) return;
    TuControlBase* wkp = FParentWorkspace;
    if (!wkp || !ModuleServices().DesignPanel) return;
    TuControlBase* design = ModuleServices().DesignPanel(wkp);
    if (!design) return;
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, design, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(design)),
                        MsgControl, idRefreshDevicesList, 0, 0);
}

void TuModule::ParentProcedureChanged() {
    TuModuleOwner* p = Patch();
    if (!p || p->PatchType() != ptProcedure) return;
    TuModuleOwner* root = p->getRootPatch();
    // While the root patch is loading, changes are ignored here, so a load does not update the
    // procedure's calls again for each module.
    if (root && root->loading()) return;
    if (ModuleServices().UpdateProcedureCalls)
        ModuleServices().UpdateProcedureCalls(p->PatchControl()->GetCaption());
}

// ---- Caption and names ----

std::string TuModule::ClassName() const {
    return FIdentity.ClassName.empty() ? TuPanel::ClassName() : FIdentity.ClassName;
}

std::string TuModule::GetCaption() const {
    // The suffixes have a fixed order. "Delay" with user name "left", the loop option on, state 2
    // and filter "gain" reads "Delay (left) (loop) : gain"; in another state the filter part is
    // missing.
    std::string s = FCaption;
    if (!FModuleUserName.empty()) s += " (" + FModuleUserName + ")";
    if (RepeatForEach) s += " (loop)";
    if (!FSearchFilter.empty() && ExpandState == 2) s += " : " + FSearchFilter;
    return s;
}

void TuModule::SetModuleUserName(const std::string& C) {
    // Each load passes through here, so an unchanged name must not post a message or rebuild
    // addresses.
    if (C != FModuleUserName) {
        FModuleUserName = C;
        NeedFullRepaint = LongBoolTrue;
        if (TuModuleOwner* p = Patch()) p->PostMessageCreateTarvoObject();
        if (FParentWorkspace && ControlServices().RebuildObjectAddresses)
            ControlServices().RebuildObjectAddresses(FParentWorkspace);
    }
    ModuleUserNameAnsi = C; // texts are UTF-8 already
}

void TuModule::SetModuleSearchFilter(const std::string& C) {
    // Stored in lower case, so a text compared with it has to be lowered in the same way.
    FSearchFilter = LowerCaseASCII(C);
    if (TuModuleOwner* p = Patch()) p->PatchControl()->uFullPaint();
    NeedFullRepaint = LongBoolTrue;
}

// ---- State queries ----

bool TuModule::IsOn() const {
    return ModuleIsOn(*this, Patch());
}

// Each thread has its own copy, so the block one thread is running does not affect the answers
// another thread gets. constinit makes the starting value a compile-time constant.
constinit thread_local TModuleOwnerBlockState ModuleOwnerBlockHere;

// Without a patch, or for a patch without a control panel, the answer is on. Otherwise the panel
// and, where there is one, the rack around it must both be enabled.
bool ModuleOwnerIsOn(TuModuleOwner* p) {
    if (!p) return true;
    TuControlBase* panel = p->GetControlPanel();
    if (!panel) return true;
    bool on = panel->GetEnabled();
    if (TuControlBase* rack = p->ParentRack()) on = on && rack->GetEnabled();
    return on;
}

// The module's own switch comes first and, when off, settles the answer without asking the patch.
// Bypass plays no part here.
bool ModuleIsOn(const TuModule& AModule, TuModuleOwner* p) {
    // Both tests inline: every module of a block asks them.
    if (const TuSwitch* s = AModule.OnOff; s && ModuleSwitchIsOff(s, s->EVT)) return false;
    return ModuleOwnerIsOnHere(p);
}

TModuleOwnerBlock::TModuleOwnerBlock(TuModuleOwner* AOwner)
    : FOuterOwner(ModuleOwnerBlockHere.Owner), FOuterOn(ModuleOwnerBlockHere.On) {
    // The answer first: the outer block's stays in place while it is read.
    const bool on = ModuleOwnerIsOn(AOwner);
    // The answer is taken once and kept for the scope. Scopes nest: with patch A on and patch B
    // off inside it, the state is B and false until B's scope ends, then A and true again. They
    // must end in reverse order on the thread that opened them.
    ModuleOwnerBlockHere = {AOwner, on};
}

TModuleOwnerBlock::~TModuleOwnerBlock() {
    ModuleOwnerBlockHere = {FOuterOwner, FOuterOn};
}

float TuModule::GetGridFadeCoeff(TGetGridFadeMode Amode) const {
    TuModuleOwner* p = Patch();
    // Without a patch the neutral factor 1.0 applies, as in the two other coefficient queries
    // below.
    return p ? p->GetGridFadeCoeff(Amode) : 1.0f;
}

float TuModule::GetGridAudioVolumeCoeff(TGetGridFadeMode Amode) const {
    TuModuleOwner* p = Patch();
    return p ? p->GetGridAudioVolumeCoeff(Amode) : 1.0f;
}

int32_t TuModule::GetGridFadeState() const {
    TuModuleOwner* p = Patch();
    return p ? p->GetGridFadeState() : 0;
}

float TuModule::GetAboutToStopCoeff() const {
    TuModuleOwner* p = Patch();
    return p ? p->GetAboutToStopCoeff() : 1.0f;
}

// ---- Persistence ----

void TuModule::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    try {
        if (!DontNeedSave) {
            SaveUID(AIniFile, nam);
            SaveSettings(AIniFile, -1, nam, false, llAll);
            SaveTabFaders(AIniFile, nam);
            if (!FDescription.empty()) AIniFile.WriteString(nam, "description", FDescription);
        } else {
            SaveTargetedIds(AIniFile, nam);
        }
        // Written in both cases: a module that keeps nothing else still keeps its user name and
        // collapse state.
        SaveBasicData(AIniFile, nam);
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "SaveData", GetCaption(), E);
    }
}

void TuModule::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    // What the settings let the module do outside waits for the person's answer.
    OutsideBeginLoad(*this, AIniFile);
    try {
        // The flag picks the same branch as in SaveData, so it must have the same value when a
        // section is read as when it was written.
        if (!DontNeedSave) {
            LoadUID(AIniFile, nam);
            LoadSettings(AIniFile, -1, nam, false, llAll);
            LoadTabFaders(AIniFile, nam);
            FDescription = AIniFile.ReadString(nam, "description", "");
        } else {
            LoadTargetedIds(AIniFile, nam);
        }
        LoadBasicData(AIniFile, nam);
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "LoadData", GetCaption(), E);
    }
    // Stands after the catch so that the load begun above is also ended when one of its steps has
    // thrown a standard exception.
    OutsideEndLoad(*this, AIniFile);
}

void TuModule::SaveBasicData(TuMemIniFile& AIniFile, const std::string& nam) {
    // Only values that differ from the default are written; LoadBasicData fills in an empty name
    // and state 0 for missing keys.
    if (!FModuleUserName.empty()) AIniFile.WriteString(nam, "USERNAME", FModuleUserName);
    if (ExpandState != 0) AIniFile.WriteInteger(nam, "COLLAPS", ExpandState);
}

void TuModule::LoadBasicData(TuMemIniFile& AIniFile, const std::string& nam) {
    SetModuleUserName(AIniFile.ReadString(nam, "USERNAME", ""));
    const int64_t v = AIniFile.ReadInteger(nam, "COLLAPS", 0);
    // The range is tested on the 64-bit value, before the conversion: 4294967297 would otherwise
    // be cut down to a valid-looking 1. It gives 0 here, as 5 or -1 would.
    ExpandState = (v >= 0 && v <= 3) ? int32_t(v) : 0;
}

void TuModule::SaveTabFaders(TuMemIniFile& AIniFile, const std::string& nam) {
    // The loop ends at the used count, not at the size of the vector, and passes over terminals
    // whose control is null or destroyed.
    for (int32_t i = 0; i < LengthTabFaders; ++i)
        if (TuFader* c = TabFaders[size_t(i)].Control; c && !c->IsDestroyed()) c->SaveData(AIniFile, nam);
}

void TuModule::LoadTabFaders(TuMemIniFile& AIniFile, const std::string& nam) {
    for (int32_t i = 0; i < LengthTabFaders; ++i)
        if (TuFader* c = TabFaders[size_t(i)].Control; c && !c->IsDestroyed()) c->LoadData(AIniFile, nam);
}

// A module that keeps nothing still keeps the ids of the controls a grid
// element plays, each in the control's own record, so the element finds them again.
void TuModule::SaveTargetedIds(TuMemIniFile& AIniFile, const std::string& nam) {
    // Without this hook nothing can tell which controls the grid plays, so no ids are written.
    if (!GridTargetQuery()) return;
    for (int32_t i = 0; i < LengthTabFaders; ++i)
        if (TuFader* c = TabFaders[size_t(i)].Control; c && !c->IsDestroyed() && GridTargetQuery()(c))
            c->SaveUID(AIniFile, nam + c->SavedKeyName() + "SE");
}

void TuModule::LoadTargetedIds(TuMemIniFile& AIniFile, const std::string& nam) {
    // The hook is not asked when loading: the existence of a control's own section decides. For
    // nam "M1" and key "vol" that section is "M1volSE", put together exactly as in
    // SaveTargetedIds.
    for (int32_t i = 0; i < LengthTabFaders; ++i)
        if (TuFader* c = TabFaders[size_t(i)].Control; c && !c->IsDestroyed())
            if (const std::string own = nam + c->SavedKeyName() + "SE"; AIniFile.SectionExists(own))
                c->LoadUID(AIniFile, own);
}

void TuModule::ApplyCollapseState() {
    // Only asks for the repaint. ExpandState must be set beforehand, for instance by
    // LoadBasicData, which does not repaint.
    if (TuModuleOwner* p = Patch()) p->PatchControl()->uFullPaint();
    NeedFullRepaint = LongBoolTrue;
}

// ---- Settings panel refresh ----

void TuModule::uFullPaint() {
    TControlServices& svc = ControlServices();
    // Despite its name this override refreshes the settings panel, not the module's box, and only
    // while the panel is visible, shows this very module and no global list box is open.
    if (!svc.SettingsPanelVisible || !svc.SettingsPanelVisible()) return;
    if (!svc.SettingsPanelShows || !svc.SettingsPanelShows(this)) return;
    if (ModuleServices().GlobalListBoxVisible && ModuleServices().GlobalListBoxVisible()) return;
    if (svc.RepaintAllSettings) svc.RepaintAllSettings();
}

// ---- Traces ----

std::string TuModule::FormatTraceErrorModule(const std::string& S1, const std::string& S2) const {
    std::string s = S1;
    if (!S2.empty()) s += "/n" + S2;
    // A destroyed module gives just the message; its class name and patch are no longer consulted.
    if (IsDestroyed()) return s;
    std::string help = LowerCaseASCII(ClassName());
    // A prefix is removed only at the start, and from the lowered name: "TuDelay" is reported as
    // "delay" and "TPgEcho" as "echo".
    if (help.rfind("tpg", 0) == 0)
        help.erase(0, 3);
    else if (help.rfind("tu", 0) == 0)
        help.erase(0, 2);
    s += "/n module : " + help;
    if (TuModuleOwner* p = Patch()) {
        TuModuleOwner* root = p->getRootPatch();
        // A patch that has no root above it is reported itself.
        if (!root) root = p;
        s += "/n patch : " + root->PatchControl()->GetCaption();
        if (TuControlBase* rack = root->ParentRack()) s += "/n rack : " + rack->GetCaption();
    }
    return s;
}

void TuModule::TraceErrorModule(const std::string& S1, const std::string& S2) const {
    TraceError(FormatTraceErrorModule(S1, S2), true);
}

void TuModule::TraceWarningModule(const std::string& S1, const std::string& S2) const {
    TraceWarning(FormatTraceErrorModule(S1, S2));
}

// ---- Note-on memory ----

void TuModule::MemorizeNOTEON(const TEVT* APSrcEvt) {
    if (!APSrcEvt) return;
    if (!MemorizedNoteOn) MemorizedNoteOn = std::make_unique<std::vector<TMemorizeNOTEONToken>>();
    auto& mem = *MemorizedNoteOn;
    for (int32_t i = 0; i < APSrcEvt->Flen; ++i) {
        const TMIDI* m = APSrcEvt->GetMIDIArrayValue(i);
        if (!m) continue;
        const TMemorizeNOTEONToken t{m->Channel, m->Data1};
        const auto it = std::find(mem.begin(), mem.end(), t);
        // A note-on with velocity 0 means note-off in MIDI, so the second branch takes 144 as well
        // as 128. 144 on channel 0 with note 60 and velocity 90 stores {0, 60}; the same with
        // velocity 0, or a 128, removes it.
        if (m->Msg == 144 && m->Data2 != 0) {
            // A held note is stored once however often it is struck, so a single note-off removes
            // it.
            if (it == mem.end()) mem.push_back(t);
        } else if (m->Msg == 128 || m->Msg == 144) {
            if (it != mem.end()) mem.erase(it);
        }
    }
}

bool TuModule::StopMemorizedNOTEON(TEVT* APTargEvt) {
    if (!MemorizedNoteOn) return false;
    auto& mem = *MemorizedNoteOn;
    const bool any = !mem.empty();
    // The note-offs are added to what the target already holds. Held notes 60 and 64 give two
    // messages of type 128 and the result true; a second call adds nothing and returns false. With
    // a null target the notes are just forgotten.
    if (APTargEvt)
        for (const TMemorizeNOTEONToken& t : mem)
            APTargEvt->ConcatMIDI(TMIDI{uint8_t(t.ch), 128, uint8_t(t.note), 0});
    // clear() keeps the vector's capacity, so the next notes can be stored without a new
    // allocation.
    mem.clear();
    return any;
}

} // namespace tarvo
