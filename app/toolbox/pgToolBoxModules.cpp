/*
 * Lets a patch act on two main-window panels and puts a trash shape among its controls. Buttons
 * and fields carry ids that CallBack reads from WParam when LParam is 0; anything unrecognised
 * goes on to the base class. The tool box module owns no panel and looks the tool box up on each
 * use, while the browser module makes its own panel and keeps a pointer that it checks for life
 * before use. The browser's fields are the source of its tabs, so creation, edits and loading all
 * end in ApplyTabs. RegisterToolBoxModules makes the three classes available to the module type
 * table.
 */
#include "app/toolbox/pgToolBoxModules.h"

#include "app/browser/uBrowserPanel.h"
#include "app/mainform/fMain.h"
#include "app/toolbox/panToolBox.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/modules/uShapePanel.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/utility/uTriggerButtons.h"

namespace tarvo {

namespace {

// Where a module's window goes: the main window's back panel, else the module.
TuComponent* BackPanelOr(TuComponent* AFallback) {
    // Looked up on each call, so a module created before the back panel exists gets the fallback
    // as the owner.
    if (TMainForm* f = TheMainForm(); f && f->backPanel) return f->backPanel;
    return AFallback;
}

// Pairs an identity with a creator for class M. The lambda captures nothing, so one instance per
// class serves every creation; what differs between modules arrives in the arguments. Owner must
// really point to a TuComponent, as the static_cast checks nothing.
template <class M> TModuleTypeEntry Kind(TModuleIdentity AIdentity) {
    return {std::move(AIdentity), [](const TModuleCreateArgs& a) -> TuModule* {
                return NewModule<M>(static_cast<TuComponent*>(a.Owner), a.L, a.T, a.QIdx1, a.QIdx2, false);
            }};
}

} // namespace

// ---- TpgTarvo_ToolBox_Settings ----

void TpgTarvo_ToolBox_Settings::CreateControls() {
    // Sets flags and colour and creates no control: the buttons of this module are settings lines
    // made in CreateSettings.
    HasInfoInlet = true;
    SetBackColor(Palette(clInterfaceCtrlModuleColor));
    DontNeedProcess = true;
    // The settings shown are the tool box's, which the application saves.
    DontNeedSave = LongBoolTrue;
    CanShowInfo = LongBoolTrue;
    ExpandState = 2;
}

void TpgTarvo_ToolBox_Settings::CreateSettings() {
    // The base's lines come first, then the info editor's, then this tab's, and last those merged
    // from the tool box.
    TuModule::CreateSettings();
    CreateInfoEditorSettings();
    const TCallBackProc cb = MakeCallBack<&TpgTarvo_ToolBox_Settings::CallBack>(this);
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "fullscreen", 0);
    AddLineButton(t, "set fullscreen on", cb, idToolBoxFullScreenOn);
    AddLineButton(t, "set fullscreen off", cb, idToolBoxFullScreenOff);
    AddLineButton(t, "toggle fullscreen", cb, idToolBoxFullScreenToggle);
    AddLineCaption(t, "show toolbox", 0);
    AddLineButton(t, "show", cb, idToolBoxShow);
    AddLineButton(t, "hide", cb, idToolBoxHide);
    AddLineButton(t, "show hide", cb, idToolBoxShowHide);
    // Without a tool box the module still gets its own captions and six buttons; there are just no
    // lines to merge.
    TuToolBoxPanel* box = TheToolBoxPanel();
    if (!box) return;
    // The tool box makes its settings on demand, so they must exist before the merge or there
    // would be nothing to take over.
    box->CreateSettingsIfNeeded();
    MergeSettings(box, true, false, false);
    // The tool box's place and size belong to its window.
    for (const char* name :
         {"percent", "position x", "position y", "widthpc", "heightpc", "resize grip", "resize grip enabled"})
        DeleteSettingLine(name);
}

void TpgTarvo_ToolBox_Settings::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                         intptr_t LParam) {
    // A null box stands for both "no tool box" and "LParam is not 0". Either way the switch below
    // sees 0, which matches no id, and the message goes to the base with its original WParam.
    TuToolBoxPanel* box = LParam == 0 ? TheToolBoxPanel() : nullptr;
    // Permission to show and the visible state change together, so the two stay in step. The
    // lambda captures a box that may be null; it is called only from cases that are reached with a
    // live box.
    const auto show = [box](bool V) {
        box->SetCanShow(V);
        box->SetVisible(V);
    };
    switch (box ? WParam : 0) {
    case idToolBoxFullScreenOn:
        // Full-screen requests are dropped while the tool box is hidden. They do not show it, and
        // they are not remembered for later.
        if (box->GetVisible()) box->SetFullScreenON();
        break;
    case idToolBoxFullScreenOff:
        if (box->GetVisible()) box->SetFullScreenOFF();
        break;
    case idToolBoxFullScreenToggle:
        if (box->GetVisible()) box->ToggleFullScreen();
        break;
    case idToolBoxShow:
        show(true);
        break;
    case idToolBoxHide:
        show(false);
        break;
    case idToolBoxShowHide:
        // The new state comes from what is visible now, not from the last button pressed: a tool
        // box hidden by other means is shown by the first press.
        show(!box->GetVisible());
        break;
    default:
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
}

// ---- TpgPanel_Browser ----

void TpgPanel_Browser::CreateControls() {
    HasRandomizeOption = HasResetOption = 0;
    SavedInPreset = HasSaveInPresetOptions = 0;
    DontNeedProcess = true;
    SetBackColor(Palette(clInterfaceDesignModuleColor));
    // The callback is bound through TuComponent, but CallBack is virtual, so a press still arrives
    // in this class's override.
    const auto button = [this](const char* ACaption, intptr_t AId) {
        TuButton* b = AddTriggerButton(*this, ACaption, AId);
        b->AsyncCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
        return b;
    };
    ShowHideForm = button("show hide browser", idBrowserToggle);
    showForm = button("show browser", idBrowserShow);
    hideForm = button("hide browser", idBrowserHide);
    auto* panel = new TuBrowserPanelBase(BackPanelOr(this), 100, 100, 462, 660);
    // Must be set before ApplyTabs runs at the end, since Browser() reads this field and ApplyTabs
    // does nothing while it is null.
    FBrowser = panel;
    CreatePanCtrlCaption("browser");
    floating = TuSwitch::CreateRightLed(this, "floating window", 0, 0);
    registerControl(floating, true, false, false);
    floating->CallBackID = idBrowserFloating;
    CreateEndListControls(false, false);
    panel->FModuleParent = this;
    panel->SetAlign(TAlignLayout::None);
    panel->CanEditDesign = panel->CanEditSettings = LongBoolTrue;
    // Text fields and LEDs share one id, so an edit in any of them rebuilds all eight tabs; the
    // callback need not find out which field changed. Empty text is allowed, which lets a field be
    // cleared.
    const auto text = [this](const std::string& ACaption, const std::string& AText) {
        TuFader* f = TuFader::CreateTextField(this, ACaption, AText, 0, 0);
        f->AllowZeroLenAsInput = LongBoolTrue;
        registerControl(f, false, true, false);
        f->CallBackID = idBrowserApplyTabs;
        return f;
    };
    const auto led = [this](const std::string& ACaption) {
        TuSwitch* s = TuSwitch::CreateRightLed(this, ACaption, 0, 0);
        registerControl(s, true, false, false);
        s->CallBackID = idBrowserApplyTabs;
        return s;
    };
    // Captions count from 1 and the arrays from 0: i = 0 makes "tab name 1" and "filter 1" in slot
    // 0, i = 7 makes "tab name 8" in slot 7.
    for (int32_t i = 0; i < BrowserModuleTabs; ++i) {
        const std::string n = std::to_string(i + 1);
        tabNames[size_t(i)] = text("tab name " + n, "");
        SetSeparator(tabNames[size_t(i)], true, "tab " + n);
        tabFilters[size_t(i)] = text("filter " + n, "");
        tabRootsTitles[size_t(i)] = text("root title " + n, "");
        TuFader* root = TuFader::CreateDir(this, "root " + n, "", 0, 0, "");
        registerControl(root, false, true, false);
        root->CallBackID = idBrowserApplyTabs;
        tabRoots[size_t(i)] = root;
        tabDescription[size_t(i)] = led("show description " + n);
        tabSearch[size_t(i)] = led("show search " + n);
    }
    panel->SetAutoSize(true);
    panel->SetBackColor(Palette(clg2));
    panel->SetHeaderColor(Palette(clg2));
    panel->PlainHeader = LongBoolTrue;
    panel->SetRoundSize(3);
    panel->FloatingPanelX = panel->FloatingPanelY = LongBoolTrue;
    panel->IsOnTop = 1;
    // The window starts hidden; ShowBrowser or a toggle brings it up.
    panel->SetVisible(false);
    panel->SetToolBarSetBits(1);
    // Starting content for the first tab; the other seven keep empty texts. LoadData applies the
    // tabs again after it has read the stored settings.
    tabNames[0]->SetTextValue("MYTAB");
    tabFilters[0]->SetTextValue("wav");
    tabRootsTitles[0]->SetTextValue("title");
    tabRoots[0]->SetTextValue(TarvoSettings.ApplicationPath + "/Contents/Resources/Medias");
    ApplyTabs();
}

TpgPanel_Browser::~TpgPanel_Browser() {
    // Has to run here, while virtual calls still reach this class's overrides; in the base
    // destructor they would resolve to the base's versions.
    BeforeDestruction();
    // The base's destructor no longer sees this class's panel.
    if (TuBrowserPanelBase* b = Browser()) b->Free();
    FBrowser = nullptr;
}

TuControlBase* TpgPanel_Browser::PanelControl() const {
    return FBrowser;
}

TuBrowserPanelBase* TpgPanel_Browser::Browser() const {
    // The stored pointer does not become null by itself when the panel is freed elsewhere, hence
    // the IsLive test. Callers get null in that case and skip their work.
    return FBrowser && IsLive(FBrowser) ? FBrowser : nullptr;
}

void TpgPanel_Browser::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // A message with a non-zero LParam is turned into 0, which is none of the ids, and so falls to
    // the base class.
    switch (LParam == 0 ? WParam : 0) {
    case idBrowserApplyTabs:
        ApplyTabs();
        break;
    case idBrowserToggle:
        ToggleBrowser();
        break;
    case idBrowserShow:
        ShowBrowser();
        break;
    case idBrowserHide:
        HideBrowser();
        break;
    case idBrowserFloating:
        if (TuBrowserPanelBase* b = Browser()) b->SetFloatingWindow(floating->IsOn());
        break;
    default:
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TpgPanel_Browser::ApplyTabs() {
    TuBrowserPanelBase* b = Browser();
    if (!b) return;
    // The old lines and tabs go before the new tabs are made, so repeated calls do not pile up
    // settings of earlier tabs.
    b->ClearSettings();
    b->ClearSettingsTabs();
    for (int32_t i = 0; i < BrowserModuleTabs; ++i) {
        const size_t k = size_t(i);
        // Tab numbers start at 1, so array slot 0 becomes tab 1. Tabs with empty fields are passed
        // on too.
        b->CreateTab(i + 1, tabNames[k]->EVT->GetText(), tabFilters[k]->EVT->GetText(),
                     tabRootsTitles[k]->EVT->GetText(), tabRoots[k]->EVT->GetText(),
                     tabDescription[k]->IsOn(), tabSearch[k]->IsOn());
    }
    // Hiding and showing again is done just for a visible panel; a hidden one stays hidden, so
    // editing a field does not open the browser.
    if (b->GetVisible()) {
        b->SetVisible(false);
        b->SetVisible(true);
    }
    // The module's lines hold the panel's, whose tab panels may be gone: they
    // are made again from the new ones.
    if (nbOfSettings != 0) {
        // Done only if the module's settings were already made; otherwise they are built on demand
        // later, from the tabs that exist then.
        ClearSettings();
        ClearSettingsTabs();
        CreateSettingsIfNeeded();
    }
    b->RefreshAllSettings();
}

void TpgPanel_Browser::ShowBrowser() {
    if (TuBrowserPanelBase* b = Browser()) b->ShowAsPopup();
}

void TpgPanel_Browser::HideBrowser() {
    if (TuBrowserPanelBase* b = Browser(); b && b->GetVisible()) b->SetVisible(false);
}

void TpgPanel_Browser::ToggleBrowser() {
    TuBrowserPanelBase* b = Browser();
    // With no live browser this takes the show branch, and ShowBrowser then does nothing.
    if (b && b->GetVisible())
        HideBrowser();
    else
        ShowBrowser();
}

void TpgPanel_Browser::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::SaveData(AIniFile, nam);
    // The fields are stored under their own key beside the base's data: for nam "mod1" it is
    // "mod1SE". LoadData must use the same suffix and arguments, or saved tabs are not found
    // again.
    SaveSettings(AIniFile, -1, nam + "SE", false, llAll);
}

void TpgPanel_Browser::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    LoadSettings(AIniFile, -1, nam + "SE", false, llAll);
    // The loaded fields are what the tabs show.
    ApplyTabs();
}

// ---- TpgTarvo_Trash_Settings ----

void TpgTarvo_Trash_Settings::CreateControls() {
    DontNeedProcess = true;
    CreateControlLocation();
    SavedInPreset = HasSaveInPresetOptions = 0;
    SetBackColor(Palette(clInterfaceCtrlModuleColor));
    CreatePanCtrlCaption("trash");
    CreateEndListControls(false, false);
    // Position and owner used when the module has no patch. With a patch the position comes from
    // it, but the module remains the owner if there is no control panel.
    float L = 2, T = 0;
    TuComponent* owner = this;
    if (TuModuleOwner* p = Patch()) {
        L = p->GetControlPanelBestXPos();
        T = p->GetControlPanelBestYPos();
        if (TuControlBase* c = p->GetControlPanel()) owner = c;
    }
    auto* shape = new TuShapePanel(owner, L, T, 50, 50);
    shape->FModuleParent = this;
    shape->worksLikeATrash = true;
    shape->SetUserBackGroundBitmapName1("trash.png");
    shape->SetBackColor(Palette(clMoreLitePanelBack));
    shape->SetShowCaption(false);
    shape->CanHaveHeader = 0;
    shape->SetShowHeader(false);
    shape->SetCaption(tarvo::Translate("caption_trash"));
    shape->FloatingPanelX = shape->FloatingPanelY = 0;
    shape->CanRecord = 0;
    // Handed to the base class's field last, once the shape is fully set up.
    panCtrl = shape;
}

void RegisterToolBoxModules(TModuleTypeTable& Table) {
    // Each class is tied here to its type number and name; a number paired with another class
    // would create the wrong module for that type.
    Table.Register(Kind<TpgTarvo_ToolBox_Settings>(
        {ModuleTypeToolBoxSettings, "TpgTarvo_ToolBox_Settings", "ToolBox Settings", "System"}));
    Table.Register(Kind<TpgPanel_Browser>({ModuleTypeBrowser, "TpgPanel_Browser", "Browser", "System"}));
    Table.Register(Kind<TpgTarvo_Trash_Settings>(
        {ModuleTypeTrashSettings, "TpgTarvo_Trash_Settings", "Trash Settings", "System"}));
}

} // namespace tarvo
