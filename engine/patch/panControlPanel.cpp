/*
 * Joins a panel to the patch it shows: caption, enabled state, colours, settings and commands pass
 * through the panel to the patch, which is looked up anew through Patch() and may be absent.
 * Commands listed by CreateCommands come back to CallBack, which hands them to the patch or its
 * rack, or posts a deletion to whichever object holds the patch. Reduce replaces the panel's
 * children with a thumbnail and stores what Enlarge needs to bring them back, so the two depend on
 * the same saved size and on the reduced mark of each child. The smallest size follows the
 * content, the header and the reduced or minimized state, and is worked out again before each
 * automatic resize.
 */
#include "engine/patch/panControlPanel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>

#include "controls/base/uControlMessages.h"
#include "controls/visual/uControlVisuals.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uKeyState.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleIds.h"
#include "engine/modules/uModuleServices.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchRackIntf.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {

bool NoPreset() {
    return KioskPolicy.ModeNoPreset.IsOn();
}

// Relies on the order of TPatchType: the device types must stay together between these two values.
bool IsDevicePatch(TPatchType T) {
    return T >= ptAudioInDevice && T <= ptDataOutDevice;
}

// Null for a null patch, for a rack that is no longer live and for a parent that is not a rack, so
// callers need to test only the result.
TuPatchRackIntf* RackOf(TuPatch* P) {
    return P && IsLive(P->FParentRack) ? dynamic_cast<TuPatchRackIntf*>(P->FParentRack) : nullptr;
}

// The children a reduce hides and an enlarge shows again.
template <class F> void ForOwnControls(TuControlPanel& AP, F&& Fn) {
    // Runs from the last child to the first, so a child that leaves the list during Fn does not
    // shift those still to be visited.
    for (int32_t i = AP.ComponentCount() - 1; i >= 0; --i) {
        auto* c = dynamic_cast<TuControlBase*>(AP.Components(i));
        if (c && !c->IsDestroyed() && c != &AP) Fn(*c);
    }
}

} // namespace

TuControlPanel::TuControlPanel(TuComponent* AOwner, float L, float T, float W, float H, bool AShown)
    : TuPanel(AOwner, L, T, W, H) {
    CanDrag = CanResize = ResizeGripEnabled = ShowPatchOnDblClick = CanEditSettings = CanEditDesign =
        CanEditCommands = CanZoom = CanAutoSize = FAutoSize = CanAlignToGrid = SnapToGrid = CanBind =
            CanBeAlsoVisibleInIB = CanChangeGlobalColor = HasVisibleSettings = HasResizeSettings =
                CanChangeToolBarSettings = CanDropSwap = CanEditCaption = CanSendToTrash =
                    HasEnabledSettings = ReportMouseMove = CanForceReorganize = CanShowInfo =
                        HasHintStringOptions = LongBoolTrue;
    SetHasHScroller(true);
    CanReorganize = CanSaveSettingSnapshots = 0;
    MinHeight = TipMinHeight;
    MinWidth = TipMinWidth;
    MinimizedWidth = ThumbnailWidth;
    AutoSizeMargin = 2;
    CommentTextTopMargin = 10;
    FHelpKey = "control-panel";
    SetToolBarSet(StandardToolBarSet());
    if (AShown) SetVisible(true);
    SetBorderWidth(0);
    SetRoundSize(0);
    FEnabled = LongBoolTrue;
    ResetRemoteLine();
    SetCommentText(tarvo::Translate("comment_controlpanel"));
    SetSnapshotName("TARVO_CONTROL_PANEL");
}

TuControlPanel::~TuControlPanel() {
    // The thumbnail is a child: the panel's destructor frees it with the others.
    reducedScreenShot = nullptr;
}

// The set for a panel that is not minimized or changed by hand, used at construction and by Clear.
// Reduce and Enlarge do not call it; they take tbsReduce out of the present set and put it back,
// which keeps the other buttons as they are.
TToolBarSet TuControlPanel::StandardToolBarSet() const {
    TToolBarSet s{tbsMinimize, tbsEnable};
    if (!NoPreset()) s.Include(tbsPreset);
    if (CanReduce && !FReduced) s.Include(tbsReduce);
    return s;
}

// Null when the parent is no patch or is no longer live. The result is not stored, so each caller
// must test it.
TuPatch* TuControlPanel::Patch() const {
    auto* p = dynamic_cast<TuPatch*>(PatchParent);
    return p && IsLive(p) ? p : nullptr;
}

// Puts a space in place of each listed character and then trims both ends. Spaces inside are not
// merged: "a/b: c" becomes "a b  c", with two spaces before the c. A caption made only of such
// characters comes out empty.
std::string TuControlPanel::CleanCaption(const std::string& C) {
    // Code points, not bytes: U+0091 and U+0093 are two-byte sequences in UTF-8.
    std::u16string u = UTF8ToUTF16(C);
    for (char16_t& ch : u)
        switch (ch) {
        case u'"':
        case u'%':
        case u'\'':
        case u'*':
        case u'/':
        case u':':
        case u'<':
        case u'=':
        case u'>':
        case u'?':
        case u'\\':
        case u'`':
        case u'{':
        case u'|':
        case u'}':
        case 0x91:
        case 0x93:
            ch = u' ';
            break;
        default:
            break;
        }
    size_t b = 0, e = u.size();
    // The test also removes control characters such as tabs and line ends, but only at the two
    // ends.
    while (b < e && u[b] <= 0x20)
        ++b;
    while (e > b && u[e - 1] <= 0x20)
        --e;
    return UTF16ToUTF8(u.substr(b, e - b));
}

// The panel and the patch both get the cleaned text, never the raw one.
void TuControlPanel::SetCaption(const std::string& C) {
    const std::string clean = CleanCaption(C);
    TuPanel::SetCaption(clean);
    TuPatch* p = Patch();
    if (!p) return;
    // The patch is set only when its name differs, so repeating a caption does not rename it
    // again.
    if (p->GetCaption() != clean) p->SetCaption(clean);
    // A device or a procedure is found by its name.
    if (p->PatchType() != ptNormal && p->PatchType() != ptSubpatch) RefreshDevicesLists(p);
    // A patch without a root is asked itself. Nothing is posted while loading is under way.
    TuModuleOwner* root = p->getRootPatch();
    if (!(root ? root : p)->loading()) p->PostMessageCreateTarvoObject();
}

// The patch's name wins over the panel's own, which serves only while there is no live patch.
std::string TuControlPanel::GetCaption() const {
    if (TuPatch* p = Patch()) return p->GetCaption();
    return TuPanel::GetCaption();
}

std::string TuControlPanel::GetTarvoObjectCaption() const {
    TuPatch* p = Patch();
    return p ? p->GetTarvoObjectCaption() : std::string();
}

void TuControlPanel::SetLocked(bool V) {
    // Locking is always allowed; unlocking is ignored while the resize grip is disabled.
    if (V || ResizeGripEnabled) TuPanel::SetLocked(V);
}

void TuControlPanel::SetEnabled(bool V) {
    // Has to run before the base call, because GetEnabled must still give the old state: only a
    // real change starts a fade, and setting the same value twice does not.
    if (TuPatch* p = Patch()) {
        if (!V) {
            // A patch that ran in the last two blocks fades out over its next ones.
            if (p->IsRunning() && GetEnabled()) p->SetAboutToStop();
        } else if (!GetEnabled()) {
            p->GridFadeCoeff = 1.0f;
            p->SetJustActivated();
        }
    }
    TuPanel::SetEnabled(V);
    // The patch is looked up again after the base call. The rack hears of the change last, when
    // panel and patch already agree.
    TuPatch* p = Patch();
    if (!p) return;
    p->SyncEnabledFromPanel(V);
    if (TuPatchRackIntf* r = RackOf(p)) r->PatchEnabledChanged();
}

void TuControlPanel::ResetScale(bool) {
    SetZoomScale(1);
    NeedCalcSizes = true;
}

void TuControlPanel::Randomize() {
    if (TuPatch* p = Patch()) p->Randomize();
}

void TuControlPanel::doReset() {
    if (TuPatch* p = Patch()) p->doReset();
}

void TuControlPanel::SetQuickColor(TAlphaColor C) {
    TuPanel::SetQuickColor(C);
    SetHeaderColor(C);
}

void TuControlPanel::SetHeaderColor(TAlphaColor C) {
    TuPanel::SetHeaderColor(C);
    // The colour is set in either case; only the realignment of the workspace grid is left out in
    // this mode, or when no realign service is installed.
    if (KioskPolicy.ModeNoGrid.IsOn()) return;
    if (const auto& realign = ModuleServices().RealignWorkspaceGrid)
        if (TuControlBase* w = GetParentWorkspace(); w && IsLive(w)) realign(w);
}

// Needs a live workspace and a live design panel; without them it does nothing. APatch may be null
// and then arrives as 0.
void TuControlPanel::RefreshDevicesLists(TuPatch* APatch) {
    TuControlBase* w = GetParentWorkspace();
    const auto& design = ModuleServices().DesignPanel;
    TuControlBase* d = w && IsLive(w) && design ? design(w) : nullptr;
    if (d && IsLive(d))
        d->CallBack(this, MsgControl, idRefreshDevicesList, reinterpret_cast<intptr_t>(APatch));
}

void TuControlPanel::SetGlobalColor(TAlphaColor C, int32_t RecursiveIndex) {
    TuPanel::SetGlobalColor(C, RecursiveIndex);
    // The patch and the child controls share a colour one step away from the panel's own. Children
    // get the next recursion index, while tool-bar controls and those that opt out keep their
    // colour.
    const TAlphaColor c = AddRecursiveColorIncrement(C, 1);
    if (TuPatch* p = Patch()) p->SetGlobalColor(c, RecursiveIndex);
    ForOwnControls(*this, [&](TuControlBase& k) {
        if (!k.ignoredInParentGlobalColor && !k.isToolBarControl) k.SetGlobalColor(c, RecursiveIndex + 1);
    });
}

void TuControlPanel::ShowInfo() {
    if (TuPatch* p = Patch()) p->ShowInfo();
}

std::string TuControlPanel::GetFileName() const {
    TuPatch* p = Patch();
    return p ? p->GetFileName() : TuPanel::GetFileName();
}

std::string TuControlPanel::GetInfoFileName() const {
    TuPatch* p = Patch();
    return p ? p->GetInfoFileName() : TuPanel::GetInfoFileName();
}

bool TuControlPanel::CanShowCommentText() const {
    TuPatch* p = Patch();
    // The qualified call uses TPatchModel's own test, whatever TuPatch declares under the same
    // name.
    return !FMinimized && !FReduced && p && p->TPatchModel::IsEmpty() && !ExpertPolicy.DisableTips.IsOn();
}

// The larger tip size holds only for a panel with its header shown, neither reduced nor minimized,
// that has no patch, an empty patch or no shown control. In all other cases the limit drops to
// ContentMinSize.
void TuControlPanel::UpdateMinSize() {
    TuPatch* p = Patch();
    if ((!p || p->TPatchModel::IsEmpty() || !HoldsControls()) && GetShowHeader() && !FReduced &&
        !FMinimized) {
        MinHeight = TipMinHeight;
        MinWidth = TipMinWidth;
    } else {
        MinHeight = MinWidth = ContentMinSize;
    }
}

void TuControlPanel::Minimize() {
    // Lowered before the base call so that the minimum does not stand in the way of the thumbnail
    // width; a smaller minimum stays.
    MinWidth = std::min(MinWidth, ThumbnailWidth);
    TuPanel::Minimize();
}

void TuControlPanel::Maximize() {
    TuPanel::Maximize();
    // Comes after the base call because the result depends on FMinimized.
    UpdateMinSize();
}

void TuControlPanel::doAutoResize(bool AScroll) {
    UpdateMinSize();
    TuPanel::doAutoResize(AScroll);
}

void TuControlPanel::LoadOwnLines(TuMemIniFile& AIniFile, const std::string& AName) {
    // The size it was saved at is one it could have then: the smallest size
    // follows its header and content, which the lines themselves give.
    MinHeight = MinWidth = ContentMinSize;
    // The settings must exist before the saved lines can be read into them.
    CreateSettingsIfNeeded();
    LoadSettingsData(AIniFile, AName);
}

// Counts what a user placed on the panel: the preset panel, the thumbnail and the tool-bar
// controls are left out. HoldsControls and GetControlPanelBestYPos both build on this test.
bool TuControlPanel::ShownControl(const TuComponent* AComp) const {
    auto* c = dynamic_cast<const TuControlBase*>(AComp);
    // Shown as the model says (headless, no visual exists).
    return c && !c->IsDestroyed() && c != PresetPanel && c != reducedScreenShot && !c->isToolBarControl &&
           c->FVisible.IsOn();
}

bool TuControlPanel::HoldsControls() const {
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (ShownControl(Components(i))) return true;
    return false;
}

float TuControlPanel::GetControlPanelBestYPos() const {
    // The starting value serves an empty panel; otherwise the lowest bottom edge wins. Shown
    // controls that end at 80 and 120, below a short header, give 120 plus ControlsGap.
    float y = GetRealCaptionHeight() + ControlsTopMargin;
    for (int32_t i = 0; i < ComponentCount(); ++i) {
        if (ShownControl(Components(i))) {
            // The static cast holds because ShownControl has already checked the type.
            auto* c = static_cast<TuControlBase*>(Components(i));
            y = std::max(y, c->GetTop() + c->GetHeight());
        }
    }
    return y + ControlsGap;
}

void TuControlPanel::Clear(bool ACaption) {
    if (IsDestroyed()) return;
    // Done first, since Enlarge sets the saved size again and would otherwise undo the width and
    // height given below.
    if (FReduced) Enlarge();
    // Goes through SetCaption, so the patch is renamed too.
    if (ACaption) SetCaption("patch");
    SetWidth(ClearedWidth);
    SetHeight(MinHeight);
    SetZoomScale(1);
    SetBorderWidth(0);
    doAutoResize(false);
    SetToolBarSet(StandardToolBarSet());
    AutoSizeFitStandardSize = 0;
}

void TuControlPanel::Reduce() {
    // widthBeforeReduce doubles as a mark: 0 means that no size is saved, and another value blocks
    // a second reduce from overwriting it. The width must be above 0 because the thumbnail's
    // height is divided by it.
    if (!GetVisible() || !CanReduce || FMinimized || FReduced || !(FWidth > 0) || widthBeforeReduce != 0)
        return;
    TuPanel::Reduce();
    BeginUpdate();
    try {
        const bool showHeader = GetShowHeader(), showCaption = GetShowCaption();
        // Header and caption are hidden while the picture is taken and are put back as they were
        // further down.
        SetShowHeader(false);
        SetShowCaption(false);
        FReduced = LongBoolTrue;
        TToolBarSet s = FToolBarSet;
        s.Exclude(tbsReduce);
        SetToolBarSet(s);
        widthBeforeReduce = FWidth;
        heightBeforeReduce = GetHeight();
        backColorBeforeReduce = GetBackColor();
        // The preset panel's visibility is kept in its own field, so Enlarge shows it again only
        // if it was showing before.
        if (!NoPreset())
            PresetVisibleBeforeReduce = PresetPanel && IsLive(PresetPanel) && PresetPanel->GetVisible();

        // Keeps the panel's proportions: a panel of 400 by 200 gets a thumbnail half as high as it
        // is wide.
        float h = ThumbnailWidth * heightBeforeReduce / widthBeforeReduce;
        std::string shotFile;
        // A failed picture must not stop the reduce: shotFile then stays empty and the thumbnail
        // appears without an image.
        try {
            std::unique_ptr<TuBitMap> shot(ControlScreenshot(*this, ThumbnailWidth, h, h, h));
            if (shot && !shot->IsEmpty()) {
                const std::string name = uFileGetCacheImageName(std::to_string(UID()));
                // With the error code, a directory that cannot be made raises no exception;
                // SaveToFile then tells whether the picture was written.
                std::error_code ec;
                std::filesystem::create_directories(std::filesystem::path(name).parent_path(), ec);
                if (shot->SaveToFile(name)) shotFile = name;
            }
        } catch (const std::exception& E) {
            TraceExceptionObjProc(this, "Reduce screenshot", E);
        }
        auto* thumb = new TuPanel(this, 0, 0, ThumbnailWidth, h);
        // The same file name serves every reduce of this panel: never the pool's stale copy.
        thumb->DoNotStoreBackGroundBitmapInPool = LongBoolTrue;
        if (!shotFile.empty()) thumb->SetUserBackGroundBitmapName1(shotFile);
        thumb->CallBackID = CallBackID;
        // Messages of the thumbnail are sent on to this panel, and the drop target below does the
        // same for things dropped on it.
        thumb->CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
        thumb->SetShowHeader(false);
        thumb->DropTarget = this;
        thumb->SetParent(this);
        thumb->SetTop(GetRealCaptionHeight());
        thumb->IsOnTop = 1;
        thumb->CanEditSettings = thumb->CanEditCommands = thumb->CanBeSelected = 0;
        reducedScreenShot = thumb;
        SetShowHeader(showHeader);
        SetShowCaption(showCaption);
        // Reduced, the panel takes the small minimum whatever it holds.
        MinWidth = MinHeight = ContentMinSize;
        // With automatic sizing on, the size is not forced here, and Enlarge does not set it back
        // either.
        if (!FAutoSize) {
            SetWidth(ThumbnailWidth);
            SetHeight(thumb->GetTop() + thumb->GetHeight() + GetBorderWidth());
        }
        if (!NoPreset() && PresetPanel && IsLive(PresetPanel)) {
            PresetPanel->SetCanShow(false);
            PresetPanel->SetVisible(false);
        }
        ForOwnControls(*this, [&](TuControlBase& c) {
            // Only direct children that are visible now are hidden, and each gets the reduced
            // mark. Enlarge shows only marked ones, so a control that was hidden before the reduce
            // stays hidden after it.
            if (&c == thumb || c.isToolBarControl || c.Parent() != this || !c.GetVisible()) return;
            c.SetReduced(true);
            c.SetCanShow(false);
            c.SetVisible(false);
        });
        thumb->SetCanShow(true);
        thumb->SetVisible(true);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "Reduce", E);
    }
    // Stands after the catch so that it also closes the update when a standard exception ended the
    // work early.
    EndUpdate();
}

void TuControlPanel::Enlarge() {
    // The counterpart of Reduce's test: it goes on only when the panel is reduced and a saved size
    // exists.
    if (!GetVisible() || !CanReduce || FMinimized || !FReduced || !(FWidth > 0) || widthBeforeReduce == 0)
        return;
    TuPanel::Enlarge();
    BeginUpdate();
    try {
        FReduced = 0;
        TToolBarSet s = FToolBarSet;
        s.Include(tbsReduce);
        SetToolBarSet(s);
        if (!FAutoSize) {
            SetWidth(widthBeforeReduce);
            SetHeight(heightBeforeReduce);
        }
        // Zero again means no saved size, which lets the next Reduce pass its test.
        widthBeforeReduce = heightBeforeReduce = 0;
        SetBackColor(backColorBeforeReduce);
        if (!NoPreset() && PresetVisibleBeforeReduce && PresetPanel && IsLive(PresetPanel)) {
            PresetPanel->SetCanShow(true);
            PresetPanel->SetVisible(true);
        }
        ForOwnControls(*this, [&](TuControlBase& c) {
            // The thumbnail is a child as well, but Reduce never marked it, so it is passed over
            // here and freed below.
            if (c.Parent() != this || !c.GetReduced()) return;
            c.SetReduced(false);
            c.SetCanShow(true);
            c.SetVisible(true);
        });
        if (reducedScreenShot && IsLive(reducedScreenShot)) reducedScreenShot->Free();
        // Cleared along with the free, because ShownControl compares children with this pointer.
        reducedScreenShot = nullptr;
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "Enlarge", E);
    }
    EndUpdate();
}

void TuControlPanel::ProcessSendToTrash(TuControlBase*) {
    TuPatch* p = Patch();
    if (!p) return;
    const bool shift = IsShiftDown();
    if (TuPatchRackIntf* r = RackOf(p)) {
        // In a rack the patch is removed directly, and the state of the Shift key goes with the
        // request. Without a rack the deletion is posted, and only if a live devices panel exists.
        r->RemovePatch(p, shift);
    } else if (!KioskPolicy.ModeNoDevice.IsOn() && DevicesPanel) {
        if (TuComponent* d = DevicesPanel(); d && IsLive(d)) DoPanelParentCallBack(idCpDeletePatch);
    }
}

// Picks the receiver in a fixed order: the devices panel for a device patch unless devices are
// switched off, then the live rack, then the patch's container. Returns true once the message is
// queued, which does not yet mean it was carried out.
bool TuControlPanel::DoPanelParentCallBack(intptr_t AId) {
    TuPatch* p = Patch();
    if (!p) return false;
    TuComponent* target = nullptr;
    if (!KioskPolicy.ModeNoDevice.IsOn() && IsDevicePatch(p->PatchType())) {
        if (DevicesPanel) target = DevicesPanel();
    } else if (IsLive(p->FParentRack)) {
        target = p->FParentRack;
    } else if (TuControlBase* c = p->GetContainer(); IsLive(c)) {
        target = c;
    }
    TuMessagesHandler* h = MessagesHandler(qtMain);
    if (!target || !IsLive(target) || !h) return false;
    // Posted and not called: a delete command arrives inside this panel's own CallBack, which
    // still goes on to the base class afterwards, and posting lets that finish first.
    h->uPostMessage(this, target, MakeCallBack<&TuComponent::CallBack>(target), MsgControl, AId,
                    reinterpret_cast<intptr_t>(p), 0);
    return true;
}

void TuControlPanel::PastePatch() {
    TuPatch* p = Patch();
    TuPatchRackIntf* r = RackOf(p);
    // Also covers a null patch, as RackOf gives null for it, so p can be used below.
    if (!r) return;
    if (!uFileExists(p->PatchClipboardFilename())) {
        TraceWarning(tarvo::Translate("warning_clipboard_empty"));
        return;
    }
    // The clipboard goes into a new patch of the same rack; the patch of this panel is left as it
    // is. Nothing is pasted when the rack gives no new patch.
    if (TuPatch* n = r->AddNewPatch()) n->PastePatch();
}

void TuControlPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Only messages with a zero LParam are taken as the panel's own commands; others go straight
    // to the base class. Within the switch, break lets the base class see the command as well,
    // while return ends it here.
    if (LParam == 0) {
        TuPatch* p = Patch();
        switch (WParam) {
        case idCpDeletePatch:
            DoPanelParentCallBack(idCpDeletePatch);
            break;
        case idCpDuplicatePatch:
            if (TuPatchRackIntf* r = RackOf(p)) r->DuplicatePatch(p);
            break;
        case idCpCopyPatch:
            if (p) p->CopyPatch();
            break;
        case idCpPastePatch:
            PastePatch();
            break;
        case idCpClearAllWires:
            if (TuPatchRackIntf* r = RackOf(p); r && !KioskPolicy.ModeNoModular.IsOn()) r->ClearAllWiresOf(p);
            break;
        case idCpClearPatch:
        case idCpOpenPatch:
        case idCpSavePatch:
        case idCpSavePatchAs:
        case idCpReloadPatch:
        case idCpExportPatch:
            // The patch's own commands: the patch acts (and may clear this panel).
            if (p) p->CallBack(Sender, Msg, WParam, LParam);
            return;
        case idToolBarEnable:
            if (p) p->GridFadeCoeff = 1.0f;
            break;
        case idToolBarInfo:
            return;
        case idToolBarPopup:
            // The popup module's double click shows or hides its panel.
            if (p && IsLive(p->PopupModule)) p->PopupModule->doDblClick();
            return;
        case idApplyGlobalColor:
            SetGlobalColor(globalColor, 0);
            break;
        case idEnabledChanged:
            // A disabled patch feeds no rack.
            RefreshDevicesLists(nullptr);
            break;
        default:
            break;
        }
    }
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

void TuControlPanel::CreateSettings() {
    TuPanel::CreateSettings();
    if (TuPatch* p = Patch()) {
        // The patch's settings have to exist before they can be merged into the panel's list.
        p->CreateSettingsIfNeeded();
        MergeSettings(p, true, false, false);
    }
    AddLineCaption(AddSettingsTab("tab_design"), "location", 0);
    // Where the panel shows, first; the hints last.
    MoveSettingUp("where");
    MoveSettingUp("location");
    MoveSettingDown("hint string");
    MoveSettingDown("hint");
    // Shown only: the line keeps its key.
    if (PTSettingsType s = GetSetting("resize grip enabled"))
        s->DisplayedCaption = tarvo::Translate("resize grip enabled (global)");
    // Hidden in the settings, yet still given the in-and-out mode.
    SetSettingVisibility("is visible", false);
    if (PTSettingsType s = GetSetting("is visible")) s->inOutletMode = siomInOut;
}

void TuControlPanel::CreateCommands() {
    // Emptied first, so a repeated call adds nothing twice and a panel without a patch ends up
    // with no commands.
    ClearCommands();
    TuPatch* p = Patch();
    if (!p) return;
    // Copied from the patch before the base call, so the base class builds its commands with the
    // patch's present abilities.
    HasRandomizeOption = p->HasRandomizeOption;
    CanRandomize = p->CanRandomize;
    HasResetOption = p->HasResetOption;
    CanReset = p->CanReset;
    TuPanel::CreateCommands();
    const TPatchType t = p->PatchType();
    const TCallBackProc mine = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    AddCommSep(IsDevicePatch(t) ? "devices" : "patch");
    // Commands narrow by type: a subpatch gets none of the file commands, a device patch gets
    // these but stops before export, and only a normal patch goes on to duplicate, copy and paste.
    if (t != ptSubpatch) {
        AddCommand("cmd_delete_patch", mine, idCpDeletePatch, 0x0008, "cm-delete.png", false, false);
        AddCommand("cmd_clear_patch", mine, idCpClearPatch, 0x9008, "cm-clear.png", false, false);
        AddCommand("cmd_open_patch", mine, idCpOpenPatch, 0x904F, "cm-open.png", false, false);
        AddCommand("cmd_save_patch", mine, idCpSavePatch, 0x9053, "cm-save.png", false, false);
        AddCommand("cmd_save_patch_as", mine, idCpSavePatchAs, 0xB053, "", false, false);
        AddCommand("cmd_reload_patch", mine, idCpReloadPatch, 0x9052, "cm-reload.png", false, false);
    }
    if (t != ptNormal) return;
    AddCommand("cmd_export_patch", mine, idCpExportPatch, 0, "", false, false);
    AddCommSep("cmd_edit");
    AddCommand("cmd_duplicate_patch", mine, idCpDuplicatePatch, 0x1044, "", false, false);
    AddCommand("cmd_copy_patch", mine, idCpCopyPatch, 0x1043, "cm-copy.png", false, false);
    AddCommand("cmd_paste_patch", mine, idCpPastePatch, 0x1056, "cm-paste.png", false, false);
    // Offered only when the patch holds something modular; CallBack tests the same kiosk mode
    // again before it clears the wires.
    if (!KioskPolicy.ModeNoModular.IsOn() && p->ContainsModularTlet()) {
        AddCommSep("cmd_modular");
        AddCommand("cmd_clear_all_wires_patch", mine, idCpClearAllWires, 0, "", false, false);
    }
}

} // namespace tarvo
