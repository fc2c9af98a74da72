// The container and popup modules and the patch roles they take.
#include "modules/widgets/pgPanelContainer.h"

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "engine/modules/uModuleServices.h"
#include "engine/patch/uPatch.h"
#include "modules/panels/papgDrawMultiTouchPanel.h"

namespace tarvo {

namespace {

// Long enough for any teardown; the hold always ends by setting it back.
constexpr double TeardownLoadingMs = 5000000.0;

// The const_cast lets const methods such as IsPatchPopup reach a patch that can be changed. The
// result is null when the module's owner is not a TuPatch, so callers test it before use.
TuPatch* PatchOf(const TuModule& M) {
    return dynamic_cast<TuPatch*>(const_cast<TuModule&>(M).Patch());
}

// The panel settings both modules share.
void CommonPanelSettings(TuMultiTouchPanel& P, TuModule& M) {
    P.FModuleParent = &M;
    P.SetHasHScroller(true);
    P.SetShowCaption(true);
    P.SetShowHeader(true);
    P.SetBorderWidth(0);
    P.SetShowBorder(false);
    P.SetAutoSize(true);
    P.CanAutoSize = LongBoolTrue;
    P.HasPhysicalEngine = LongBoolTrue;
    P.CanAnimate = 0;
    P.CanAlignToGrid = P.SnapToGrid = LongBoolTrue;
    P.PatchParent = M.PatchParent;
    P.ShowPatchOnDblClick = LongBoolTrue;
    P.CanZoom = LongBoolTrue;
    P.CanForceReorganize = P.CanReorganize = LongBoolTrue;
    P.SetAutoReorganization(false);
    P.CanRecord = 0;
}

} // namespace

// ---- The loading hold ----

void TLoadingHold::Hold(TPatchModel* APatch, double AMs) {
    // Ending the previous hold first means one object holds at most one patch; a second Hold
    // cannot leave the first patch loading. With a null patch the call just ends the previous
    // hold.
    Release();
    if (!APatch) return;
    // FPatch is stored after SetLoading, so if that call throws, Release has nothing to undo.
    APatch->SetLoading(AMs);
    FPatch = APatch;
}

// The pointer is cleared before the patch is called, so a later Release, such as the one in the
// destructor, does nothing. Exceptions are logged here because one leaving a noexcept function
// would end the program.
void TLoadingHold::Release() noexcept {
    TPatchModel* p = std::exchange(FPatch, nullptr);
    if (!p) return;
    try {
        p->SetNotLoading(0);
    } catch (const std::exception&) {
        TraceError("Container.Destroy", true);
    }
}

// ---- Container ----

TuContainerPanel* TpgPanel_Container::Panel() const {
    // Liveness is tested before the cast, since dynamic_cast reads the object it is given.
    return IsLive(panCtrl) ? dynamic_cast<TuContainerPanel*>(panCtrl) : nullptr;
}

void TpgPanel_Container::CreateControls() {
    isContainer = true;
    SavedInPreset = HasSaveInPresetOptions = 0;
    DontNeedProcess = true;
    CreateControlLocation();
    if (ControlLocation) ControlLocation->SavedName = "parent";
    FModuleBackColor = Palette(clInterfaceDesignModuleColor);
    CreatePanCtrlCaption("");
    CreateEndListControls(false, true);
    TuPatch* patch = PatchOf(*this);
    TuControlBase* cp = patch ? patch->GetControlPanel() : nullptr;
    // The panel goes onto the patch's control panel at the position the patch proposes. Without a
    // control panel the module itself owns it, and without a patch it is placed at 2, 2.
    auto* p = new TuContainerPanel(cp ? static_cast<TuComponent*>(cp) : this,
                                   patch ? patch->GetControlPanelBestXPos() : 2.0f,
                                   patch ? patch->GetControlPanelBestYPos() : 2.0f, 120, 100);
    panCtrl = p;
    // The first container takes the patch role and later ones leave it alone. Testing with IsLive
    // instead of for null lets a new container replace a holder that is no longer live.
    if (patch && !IsLive(patch->ContainerModule)) patch->ContainerModule = this;
    CommonPanelSettings(*p, *this);
    p->CanChangeToolBarSettings = LongBoolTrue;
    p->SetCaption("container");
    p->MinWidth = p->MinHeight = 21;
    p->SetToolBarSet(TToolBarSet{tbsMinimize});
    p->ShowToolBar = 0;
    p->SetQuickColor(Palette(clDataFlow));
    p->SetVisible(true);
}

TpgPanel_Container::~TpgPanel_Container() {
    try {
        TuPatch* patch = PatchOf(*this);
        // With no patch, or a root that is not a TPatchModel, the cast yields null and Hold does
        // nothing.
        TuModuleOwner* root = patch ? patch->getRootPatch() : nullptr;
        // Held until the module base has freed the panel (the hold is a base destroyed after it).
        TeardownHold.Hold(dynamic_cast<TPatchModel*>(root), TeardownLoadingMs);
        // The role is given up only if this module holds it; deleting a second container must not
        // unset the first.
        if (patch && patch->ContainerModule == this) patch->ContainerModule = nullptr;
    } catch (const std::exception&) {
        TraceError("Container.Destroy", true);
    }
}

// ---- Popup ----

TuPopupPanel* TpgPanel_Popup::Panel() const {
    return IsLive(panCtrl) ? dynamic_cast<TuPopupPanel*>(panCtrl) : nullptr;
}

// The order matters towards the end: SwitchPanelOff finds the panel through panCtrl, and
// SetAsPatchPopup reads the addIconToolbar switch, so both must exist by then.
void TpgPanel_Popup::CreateControls() {
    isContainer = true;
    HasRandomizeOption = HasResetOption = SavedInPreset = HasSaveInPresetOptions = 0;
    DontNeedProcess = true;
    FModuleBackColor = Palette(clInterfaceDesignModuleColor);
    auto button = [this](const char* Capt, intptr_t AId) {
        TuButton* b = TuButton::CreateButton(this, Capt, 2.0f, 0, false);
        registerControl(b, true, false, true);
        b->CallBackID = AId;
        // Presses reach the module through the asynchronous queue.
        b->AsyncCallBackProc = b->CallBackProc;
        b->CallBackProc = {};
        return b;
    };
    showHideForm = button("show hide popup", idShowHidePopup);
    showForm = button("show popup", idShowPopup);
    hideForm = button("hide popup", idHidePopup);
    CreatePanCtrlCaption("popup");
    auto led = [this](const char* Capt, intptr_t AId, bool AOn) {
        TuSwitch* s = TuSwitch::CreateRightLed(this, Capt, 2.0f, 0);
        registerControl(s, true, false, false);
        s->CallBackID = AId;
        // The start value is set without a callback because the module is half built: the member
        // this switch goes into is not assigned yet and the panel does not exist.
        s->SetValueNoCallBack(AOn ? 1 : 0);
        s->DefaultValue = AOn ? 1 : 0;
        return s;
    };
    floating = led("floating window", idFloatingWindow, false);
    addIconToolbar = led("create toolbar icon", idCreateToolbarIcon, true);
    CreateEndListControls(false, true);
    TuControlBase* back = ModuleServices().BackPanel ? ModuleServices().BackPanel() : nullptr;
    auto* p = new TuPopupPanel(back ? static_cast<TuComponent*>(back) : this, 100, 100, 120, 100);
    panCtrl = p;
    CommonPanelSettings(*p, *this);
    p->IgnoredInReorganization = LongBoolTrue;
    p->SetCaption("popup");
    p->MinWidth = 120;
    p->MinHeight = 100;
    p->FloatingPanelX = p->FloatingPanelY = LongBoolTrue;
    p->IsOnTop = 1;
    p->SetToolBarSet(TToolBarSet{tbsClose});
    p->SetBackColor(Palette(clDarkPanelBack));
    p->SetHeaderColor(p->GetBackColor());
    p->HasResetOption = p->HasRandomizeOption = 0;
    p->dontDrawSelected = LongBoolTrue;
    p->PlainHeader = LongBoolTrue;
    SwitchPanelOff();
    TuPatch* patch = PatchOf(*this);
    // When another live popup has the role, the argument is false and the call changes nothing, as
    // this module is not the holder. Otherwise it takes the role and, its icon switch starting on,
    // adds the toolbar icon.
    SetAsPatchPopup(patch && !IsLive(patch->PopupModule));
}

TpgPanel_Popup::~TpgPanel_Popup() {
    try {
        // For a popup without the role this does nothing, so the patch's own popup keeps its role
        // and icon.
        SetAsPatchPopup(false);
    } catch (const std::exception&) {
        TraceError("Popup.Destroy", true);
    }
}

bool TpgPanel_Popup::IsPatchPopup() const {
    TuPatch* patch = PatchOf(*this);
    return patch && patch->PopupModule == this;
}

void TpgPanel_Popup::SetAsPatchPopup(bool AOn) {
    TuPatch* patch = PatchOf(*this);
    if (!patch) return;
    if (AOn) {
        patch->PopupModule = this;
        UpdateToolbarPopupIcon(addIconToolbar && addIconToolbar->IsOn());
    } else if (IsPatchPopup()) {
        // The icon must go while the role is still held: UpdateToolbarPopupIcon(false) ignores a
        // module that is not the patch's popup, so clearing PopupModule first would leave the icon
        // behind.
        UpdateToolbarPopupIcon(false);
        patch->PopupModule = nullptr;
    }
}

void TpgPanel_Popup::UpdateToolbarPopupIcon(bool AShow) {
    TuPatch* patch = PatchOf(*this);
    auto* cp = patch ? dynamic_cast<TuPanel*>(patch->GetControlPanel()) : nullptr;
    // A control panel found here implies a patch, so patch can be used without a test of its own.
    if (!cp || patch->IsDestroyed()) return;
    TToolBarSet set = cp->GetToolBarSet();
    // Adding does not check the role; callers pass true only for the patch's popup. Removing does
    // check it, so switching the icon off in a second popup leaves the first one's icon in place.
    if (AShow) {
        set.Include(tbsPopup);
    } else if (IsPatchPopup()) {
        set.Exclude(tbsPopup);
    } else {
        return;
    }
    if (!(set == cp->GetToolBarSet())) cp->SetToolBarSet(set);
}

void TpgPanel_Popup::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Messages with another LParam, and ids not listed here, go on to TuModule.
    if (LParam == 0) {
        switch (WParam) {
        case idShowHidePopup:
            ShowHidePopup();
            return;
        case idShowPopup:
            ShowPopup();
            return;
        case idHidePopup:
            HidePopup();
            return;
        case idCreateToolbarIcon:
            UpdateToolbarPopupIcon(IsPatchPopup() && addIconToolbar->IsOn());
            return;
        case idFloatingWindow:
            if (TuPopupPanel* p = Panel()) p->SetFloatingWindow(floating->IsOn());
            return;
        default:
            break;
        }
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgPanel_Popup::ShowPopup() {
    if (TuPopupPanel* p = Panel()) p->ShowAsPopup();
}

void TpgPanel_Popup::HidePopup() {
    if (TuPopupPanel* p = Panel(); p && p->GetVisible()) p->SetVisible(false);
}

void TpgPanel_Popup::ShowHidePopup() {
    TuPopupPanel* p = Panel();
    // Without a panel this takes the else branch, where ShowPopup does nothing either.
    if (p && p->GetVisible()) {
        HidePopup();
    } else {
        ShowPopup();
    }
}

void TpgPanel_Popup::Randomize() {
    if (TuPatch* patch = PatchOf(*this)) patch->RandomizePopup(this);
}

void TpgPanel_Popup::SwitchPanelOff() {
    // HidePopup clears just the visibility, whereas this also withdraws the permission to show.
    if (TuPopupPanel* p = Panel()) {
        p->SetCanShow(false);
        p->SetVisible(false);
    }
}

void TpgPanel_Popup::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    // The panel is switched off before the base class writes, so the data is saved with it hidden.
    // As a side effect, saving closes a popup that is open.
    SwitchPanelOff();
    TuModuleWithCtrl::SaveData(AIniFile, nam);
}

void TpgPanel_Popup::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    // This follows the base class's loading so that the panel ends up hidden whatever was loaded.
    SwitchPanelOff();
    // The loaded switch decides, not the one the module was made with.
    if (IsPatchPopup()) UpdateToolbarPopupIcon(addIconToolbar->IsOn());
}

} // namespace tarvo
