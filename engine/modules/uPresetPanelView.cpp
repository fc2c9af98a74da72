// TuPresetPanel: its controls, layouts, pop-up list, settings and commands.
#include <algorithm>
#include <cmath>

#include "controls/base/uControlMessages.h"
#include "controls/panels/uFloatingForm.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uLockers.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/modules/uPresetPanelVisual.h"

namespace tarvo {

namespace {

// Control sizes, before the panel's height is scaled by the zoom. Threshold is the width at which
// the strip goes from two rows to one: 259 gives two rows, 260 gives one. The single row ends at
// 256, so it fits from there on.
constexpr float BtnH = 14, CmdW = 30, ItemW = 104, Threshold = 260;

} // namespace

// Joins the shared list of preset panels, then sets the panel's flags. With ADeferStrip the child
// controls stay null until EnsureStrip runs, so methods called meanwhile must cope with null
// pointers, as DoOnResize, AffectLayout and SetGlobalColor do.
TuPresetPanel::TuPresetPanel(TuComponent* AOwner, float L, float T, float W, float H, TuComponent* AModParent,
                             bool /*ARndButton*/, bool ADeferStrip)
    : TuModulePanel(AOwner, L, T, W, H) {
    InstallPresetPanelVisuals();
    {
        // The inner block lets go of the lists before the rest of the construction.
        TPresetListsScope lock;
        PresetPanelsList().push_back(this);
    }
    CommandShow = LongBoolTrue;
    globalColorIsSaved = LongBoolTrue;
    CanRemote = 0;
    FModParent = AModParent;
    FModuleParent = dynamic_cast<TuControlBase*>(AModParent);
    CanDrag = CanSendToTrash = LongBoolTrue;
    HasFloatingSettings = CanSaveSettingSnapshots = 0;
    CaptionFontBold = LongBoolTrue;
    CanResize = ResizeGripEnabled = LongBoolTrue;
    SetShowHeader(false);
    FShowCaption = 0;
    // The second row of the narrow layout ends at 6 + 3 * 30 = 96, so it still fits at this width.
    MinWidth = 100;
    ForceQuickColorSet = LongBoolTrue;
    SetToolBarSet(TToolBarSet{});
    FHelpKey = "preset-panel";
    CanShowInfo = LongBoolTrue;
    CanEditDesign = 0;
    CanChangeToolBarSettings = LongBoolTrue;
    CanRecord = 0;
    CanZoom = HasZoomSettings = LongBoolTrue;
    HeaderHeight = 20;
    SetBorderWidth(0);
    CanBeAlsoVisibleInIB = LongBoolTrue;
    HasResizeSettings = hasMouseOverSetting = 0;
    IgnoredInAutoResize = LongBoolTrue;
    if (!ADeferStrip) BuildStrip();
    DoOnResize();
    CreateCommaText();
}

// Builds the strip once, at the first allowed showing or the first opening of the list. It then
// makes up for what was done without controls: a colour given earlier is applied to the new
// buttons, the layout is run and the comma text is created again.
void TuPresetPanel::EnsureStrip() {
    if (FStripBuilt) return;
    BuildStrip();
    if (FHasStripColor) SetGlobalColor(FStripColor, 0);
    DoOnResize();
    CreateCommaText();
}

void TuPresetPanel::BuildStrip() {
    // Set first, so that a call of EnsureStrip from inside the building returns at once instead of
    // making a second set of controls.
    FStripBuilt = true;
    // The size is provisional: ShowHidePopupList sets the width and height at each opening.
    auto* lp = new TuPresetListPanel(this, 0, 0, 100, 100);
    PresetListPanel = lp;
    lp->IgnoredInReorganization = LongBoolTrue;
    lp->FCaption = "presets";
    lp->CanEditCommands = LongBoolTrue;
    lp->SourceCommands = this;
    lp->SetBorderWidth(0);
    lp->SetShowBorder(false);
    lp->SetAutoReorganization(true);
    lp->CanAutoSize = 0;
    lp->FHelpKey = "preset-panel";
    lp->IsOnTop = 1;
    // This flag, not the visibility, tells ShowHidePopupList whether the list is open, so it must
    // start off.
    lp->SetCanShow(false);
    lp->SetVisible(false);
    lp->SetToolBarSet(TToolBarSet{tbsClose});
    lp->SetBackColor(Palette(clg3));
    lp->SetHeaderColor(Palette(clg3));
    lp->CanAnimate = lp->CanAlignToGrid = lp->SnapToGrid = 0;
    lp->SetClipChildren(false);
    lp->HasResetOption = lp->HasRandomizeOption = lp->ShowPatchOnDblClick = lp->CanForceReorganize = 0;
    lp->CanZoom = lp->CanDropSwap = LongBoolTrue;
    lp->SetShowHeader(false);
    lp->SetRoundSize(0);
    lp->SetSnapshotName("TARVO_PRESET_LIST");
    lp->dontDrawSelected = LongBoolTrue;
    // A window of its own at the mouse: inside the strip that owns it, the
    // header of a rack or a patch would clip it to the strip's height.
    if (const auto& back = FloatingFormServices().MainBackPanel)
        if (TuControlBase* p = back()) lp->SetParent(p);
    lp->SetFloatingWindow(true);

    const TCallBackProc own = MakeCallBack<&TuPresetPanel::CallBack>(this);
    // Makes a command button for the strip or for the list, depending on the owner. All share one
    // callback, so the id is what sets the commands apart.
    auto cmdButton = [&](TuComponent* AOwnerOf, const char* AKey, intptr_t AId, const char* ASnap, float AW) {
        TuButton* b = TuButton::CreateButton(AOwnerOf, tarvo::Translate(AKey), 0, 0, false);
        b->SetWidth(AW);
        b->SetHeight(BtnH);
        b->CallBackProc = own;
        b->CallBackID = AId;
        b->SetSnapshotName(ASnap);
        b->Tag = -1;
        b->SetBorderWidth(0);
        b->SetVisible(true);
        return b;
    };
    // "New" and "write" are made twice, once in the strip and once in the list. Both buttons of a
    // pair carry the same id and snapshot name, so keep them in step.
    StoreNewBtn = cmdButton(this, "new", idPresetStoreNew, "TARVO_PRESET_STORENEW", CmdW);
    StoreNew2Btn = cmdButton(lp, "new", idPresetStoreNew, "TARVO_PRESET_STORENEW", ItemW);
    RewriteCurrBtn = cmdButton(this, "write", idPresetRewrite, "TARVO_PRESET_STORECURRENT", CmdW);
    RewriteCurr2Btn = cmdButton(lp, "write", idPresetRewrite, "TARVO_PRESET_STORECURRENT", ItemW);
    ListPresetCB = TuListBox::CreateComboBox<TuPresetListbox>(this, "presets", 0, 2, "");
    ListPresetCB->SetHeight(BtnH);
    ListPresetCB->CallBackProc = own;
    ListPresetCB->CallBackID = idPresetCombo;
    ListPresetCB->SetSnapshotName("TARVO_PRESET_LISTPRESETS");
    ListPresetCB->CanRemote = ListPresetCB->CanEditSettings = ListPresetCB->CanEditCaption = LongBoolTrue;
    ListPresetCB->SetShowCaption(false);
    ListPresetCB->SetVisible(true);
    ShowPresetListBtn = cmdButton(this, "list", idPresetShowList, "TARVO_PRESET_SHOWLIST", CmdW);
    for (TuButton* b : {StoreNewBtn, RewriteCurrBtn, ShowPresetListBtn}) {
        b->CanRemote = b->CanEditSettings = b->CanEditCommands = LongBoolTrue;
        b->SourceCommands = this;
    }
    RewriteSw = TuSwitch::CreateSwitch(lp, tarvo::Translate("rewrite"), 0, 0);
    RewriteSw->SetWidth(ItemW);
    RewriteSw->SetSnapshotName("TARVO_PRESET_REWRITE");
    RewriteSw->Tag = -1;
    RewriteSw->SetBorderWidth(0);
    // The callback is left empty: flipping the switch sends no command to the panel.
    RewriteSw->CallBackProc = {};
    RewriteSw->SetVisible(true);
    auto arrow = [&](const char* ACapt, const char* AIcon, intptr_t AId) {
        TuButton* b = TuButton::CreateSmallMenuButton(this, ACapt, 0, 2, AIcon, false);
        b->SetWidth(BtnH);
        b->SetHeight(BtnH);
        b->CallBackProc = own;
        b->CallBackID = AId;
        b->SetVisible(true);
        return b;
    };
    // DoOnResize takes its early return until this pointer is set, so a resize during the steps
    // above does not try to place a half-made strip.
    NextBtn = arrow("next preset", "toolbar arrow right.png", idPresetNext);
    PreviousBtn = arrow("previous preset", "toolbar arrow left.png", idPresetPrevious);
}

TuPresetPanel::~TuPresetPanel() {
    // The teardown starts in this body, while virtual calls still reach this class's overrides; in
    // the base destructor they no longer would.
    BeforeDestruction();
    FModParent = nullptr;
    FModuleParent = nullptr;
    ClearAll();
    TPresetListsScope lock;
    // The lock lasts to the end of the body. The other panels keep their order, and no entry for
    // this one is left for a lookup to find.
    auto& l = PresetPanelsList();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

// Shows or hides the storing controls by CommandShow: both copies of "new" and "write", and the
// rewrite switch. The combo box, the arrows and "list" are not touched. The pointers are tested
// because DoOnResize calls this before the strip exists.
void TuPresetPanel::AffectLayout() {
    const bool show = CommandShow != 0;
    for (TuControlBase* c : std::initializer_list<TuControlBase*>{StoreNewBtn, RewriteCurrBtn, StoreNew2Btn,
                                                                  RewriteCurr2Btn, RewriteSw})
        if (c) {
            c->SetCanShow(show);
            c->SetVisible(show);
        }
    if (RewriteSw) RewriteSw->uFullPaint();
}

// Derives the height from the width, then places the controls. FHeight is assigned directly, so no
// height setter runs inside the resize. The width is compared as it is while the height takes the
// zoom: at zoom 2 a narrow strip is (28 + 5) * 2 = 66 high.
void TuPresetPanel::DoOnResize() {
    TuModulePanel::DoOnResize();
    AffectLayout();
    const float w = FWidth, z = FZoomScale;
    if (!ListPresetCB || !NextBtn) {
        // Not made yet: the strip keeps the height it will have.
        FHeight = (w < Threshold ? 2 * BtnH + 5 : BtnH + 4) * z;
        BringToFront();
        return;
    }
    if (w < Threshold) {
        FHeight = (2 * BtnH + 5) * z;
        ListPresetCB->SetLeft(2);
        ListPresetCB->SetTop(2);
        // At w = 200 the box is 200 - 6 - 28 = 166 wide and ends at 168; the arrows start at 170
        // and 184 and end at 198, leaving a margin of 2.
        ListPresetCB->SetWidth(w - 6 - 2 * BtnH);
        PreviousBtn->SetLeft(w - 2 - 2 * BtnH);
        NextBtn->SetLeft(w - 2 - BtnH);
        PreviousBtn->SetTop(2);
        NextBtn->SetTop(2);
        // 18: the top margin of 2, the first row's 14 and a gap of 2.
        const float row2 = BtnH + 4;
        StoreNewBtn->SetLeft(2);
        RewriteCurrBtn->SetLeft(4 + CmdW);
        ShowPresetListBtn->SetLeft(6 + 2 * CmdW);
        for (TuButton* b : {StoreNewBtn, RewriteCurrBtn, ShowPresetListBtn})
            b->SetTop(row2);
    } else {
        FHeight = (BtnH + 4) * z;
        ListPresetCB->SetLeft(2);
        ListPresetCB->SetTop(2);
        // Positions count from Threshold, not from w, so extra width stays empty on the right. The
        // box is 132 wide and ends at 134, the arrows start at 134 and 148, the commands at 162,
        // 194 and 226.
        ListPresetCB->SetWidth(Threshold - 2 * 6 + 2 - 2 * BtnH - 3 * CmdW);
        PreviousBtn->SetLeft(Threshold - 2 * BtnH - 8 - 3 * CmdW);
        NextBtn->SetLeft(Threshold - BtnH - 8 - 3 * CmdW);
        PreviousBtn->SetTop(2);
        NextBtn->SetTop(2);
        StoreNewBtn->SetLeft(Threshold - 8 - 3 * CmdW);
        RewriteCurrBtn->SetLeft(Threshold - 6 - 2 * CmdW);
        ShowPresetListBtn->SetLeft(Threshold - 4 - CmdW);
        for (TuButton* b : {StoreNewBtn, RewriteCurrBtn, ShowPresetListBtn})
            b->SetTop(2);
    }
    BringToFront();
}

// Works as a toggle: an open list is closed and the call ends there. Otherwise the list is sized
// to the number of presets, takes the caption of a living target and pops up.
void TuPresetPanel::ShowHidePopupList() {
    EnsureStrip();
    TuPresetListPanel* lp = PresetListPanel;
    if (!lp) return;
    // Shown as a pop-up means allowed to show: its own visibility also
    // depends on the panels around it.
    if (lp->GetCanShow()) {
        lp->SetVisible(false);
        lp->SetCanShow(false);
        return;
    }
    lp->SetWidth(200);
    // Grows with the square root of the count, at 2.5 * 14 = 35 per unit: 16 presets give 140 plus
    // the caption height and 8. The next line keeps short lists at 100 or more.
    const float h = 2.5f * BtnH * std::sqrt(float(GetNbPresets())) + lp->GetCaptionHeight() + 8;
    lp->SetHeight(std::max(100.0f, h));
    if (TargetAlive()) lp->FCaption = Target->GetCaption();
    lp->SetVisible(false);
    lp->ShowAsPopup();
    lp->doFullReorganize();
    lp->CheckBounds();
    // The buttons made while the list had no window of its own go into it now.
    for (int32_t i = 0; i < lp->ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TuControlBase*>(lp->Components(i))) c->SetParent(lp);
}

void TuPresetPanel::SetVisible(bool v) {
    // Without leave to show, showing hides (SetCanShow(false) under a shown
    // parent asks for that): the strip still waits.
    if (v && GetCanShow()) EnsureStrip();
    TuModulePanel::SetVisible(v);
    // Comes after the base call, so that AffectLayout has the last word on which command controls
    // show.
    if (v) DoOnResize();
}

// The settings lines are bound to fields such as CommandShow, not to setters, so the layout is run
// again to make an edit take effect.
void TuPresetPanel::EditSettingsCallBackProc() {
    TuModulePanel::EditSettingsCallBackProc();
    DoOnResize();
}

void TuPresetPanel::CreateSettings() {
    TuModulePanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "global fade duration", 0);
    AddLineFloat(t, &GlobalFadeDuration, "fade duration", 1, "s", 0, 180, 0, "%.2f");
    // CanEditDesign starts off, so by default neither the design tab nor the "silent edit" line
    // appears, although that line belongs to the properties tab.
    if (CanEditDesign) {
        const int32_t d = AddSettingsTab("tab_design");
        AddLineCaption(d, "commands", 0);
        AddLineLongBool(d, &CommandShow, "show cmd");
        AddLineCaption(t, "edition", 0);
        AddLineLongBool(t, &SilentEdit, "silent edit");
    }
    AddLineCaption(t, "preset scope", 0);
    AddLineListBox(t, &presetScope, "scope",
                   "\"controls + modular wires\",\"controls only\",\"modular wires only\"");
}

void TuPresetPanel::CreateCommands() {
    TuModulePanel::CreateCommands();
    // Menu commands arrive in the same CallBack as the strip's buttons, so their ids must differ
    // from the buttons' ids.
    const TCallBackProc own = MakeCallBack<&TuPresetPanel::CallBack>(this);
    AddCommand("cmd_clear_all_presets", own, idPresetClearAll, 0, "cm-clear.png", true, false);
    AddCommand("cmd_clear_all_remotes", own, idPresetClearRemotes, 0, "", true, false);
    AddCommSep("cmd_preset_files");
    AddCommand("cmd_open_preset", own, idPresetOpenFile, 0, "cm-open.png", true, false);
    AddCommand("cmd_save_preset", own, idPresetSaveFile, 0, "cm-save.png", true, false);
}

void TuPresetPanel::SetGlobalColor(TAlphaColor Col, int32_t RecursiveIndex) {
    SetQuickColor(Col);
    // A separate flag records that a colour was given, so no colour value has to stand for "none".
    // EnsureStrip uses the pair to colour controls made later.
    FHasStripColor = true;
    FStripColor = Col;
    for (TuControlBase* c :
         std::initializer_list<TuControlBase*>{StoreNewBtn, ShowPresetListBtn, ListPresetCB, RewriteCurrBtn})
        if (c) c->SetQuickColor(Col);
    (void)RecursiveIndex;
}

} // namespace tarvo
