// TuControlBase: creation, destruction, parent and owner, showing and hiding,
// enabling, locking and selection.
#include "controls/base/uControlBase.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "core/base/uCastCache.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uLockers.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"

namespace tarvo {

namespace {
// Null until a factory is set, and while it is null no control gets a visual. The pointer is
// borrowed: nothing here deletes the factory.
std::atomic<TuVisualFactory*> gVisualFactory{nullptr};

// Error traces of failing callbacks name the control by its caption.
bool ControlCaption(const TuComponent* AComp, std::string& ACaption) {
    // A component that is not a control leaves ACaption untouched and gives false, so the caller
    // keeps whatever naming it had.
    auto* c = CachedCast<const TuControlBase>(AComp);
    if (!c) return false;
    ACaption = c->FCaption;
    return true;
}
// A lock's time-out line names the control it was taken for, the same way.
bool LockContextCaption(const TObject* AContext, std::string& ACaption) {
    return ControlCaption(dynamic_cast<const TuComponent*>(AContext), ACaption);
}
// A settings value posted to a control reaches its locked or unlocked setter.
TCallBackProc SettingValueSetter(TuComponent* ATarget, bool ALocked) {
    // A target that is not a control gives an empty callback. ALocked picks which of the two
    // setters receives the posted value.
    auto* c = CachedCast<TuControlBase>(ATarget);
    if (!c) return {};
    return ALocked ? MakeCallBack<&TuControlBase::CallBackSetSettingValueLocked>(c)
                   : MakeCallBack<&TuControlBase::CallBackSetSettingValueNotLocked>(c);
}
// The hooks are set once for the whole process, by whichever control is constructed first.
std::once_flag gCaptionHookOnce;

// The visual, taken away; most controls never had one, and for them the
// locked exchange (which waits for every pending store) is skipped.
TuControlVisualIntf* TakeVisual(std::atomic<TuControlVisualIntf*>& AVisual) {
    // The exchange settles who frees the visual: if two callers both see it in the load, one gets
    // the pointer and the other gets null, so it cannot be deleted twice.
    return AVisual.load(std::memory_order_acquire) ? AVisual.exchange(nullptr) : nullptr;
}
} // namespace

void SetVisualFactory(TuVisualFactory* AFactory) {
    gVisualFactory.store(AFactory);
}
TuVisualFactory* GetVisualFactory() {
    return gVisualFactory.load();
}

// The table through which this layer reaches the rest of the program. An entry may be unset, which
// is why the callers below test it before calling and skip the step when it is empty.
TControlServices& ControlServices() {
    static TControlServices services;
    return services;
}

// AName changes only when the search succeeds, and then becomes the absolute path of the file
// found. A name that already leads to a file is left as written, relative or not. An empty name
// gives false at once.
bool LocateDocumentFile(std::string& AName, TuComponent* AOwner) {
    if (AName.empty()) return false;
    if (uFileExists(uFileRelativeToAbsolute(AName))) return true;
    // The search may ask the user: never from another thread.
    const auto& locate = ControlServices().LocateFile;
    if (!locate || !IsMainThread()) return false;
    // The search works on a copy, so a cancelled or failed search leaves the caller's name as it
    // was.
    std::string found = AName;
    locate(found, AOwner);
    found = uFileRelativeToAbsolute(found);
    if (found.empty() || !uFileExists(found)) return false;
    AName = found;
    return true;
}

// Selected controls in the order they were selected. The pointers are not owned; DestroyControl
// takes a control out of the list, and SetSelected and GetSelected both work on it.
std::vector<TuControlBase*>& CurrentSelectedControl() {
    static std::vector<TuControlBase*> list;
    return list;
}

// The registry is asked about the bare address first, so a pointer to a freed component is turned
// down before anything is read through it. Without a registry the pointer is read directly, and
// the caller must know that the memory still exists.
bool IsLive(const TuComponent* AComp) {
    if (!AComp) return false;
    TuIDList* reg = GetGlobalIDList();
    if (reg && !reg->IsRegistered(AComp)) return false;
    return !AComp->IsDestroyed();
}

// Gives the key part of a shortcut code. A typed 'a' gives 65, the same as 'A', whatever AKey
// says; key 37 gives 237; with AKey 0 the character's own code is the result; any other key passes
// unchanged.
int32_t NormalizeShortcutKey(uint16_t AKey, char32_t AKeyChar) {
    // A lower-case letter names the shortcut whatever key code came with it.
    if (AKeyChar >= U'a' && AKeyChar <= U'z') return static_cast<int32_t>(AKeyChar - U'a' + U'A');
    // Codes 37 to 40 are the arrow keys but also the characters % & ' and (. Moved to 237 to 240
    // they cannot be mistaken for those characters, and they still fit the low byte that shortcut
    // codes leave for the key.
    if (AKey >= 37 && AKey <= 40) return AKey + 200;
    if (AKey == 0) return static_cast<int32_t>(AKeyChar);
    return AKey;
}

// Keeps the last known modifier state where code without a key event at hand can read it;
// SetSelected takes its Shift from here.
void UpdateModifierKeys(const TKeyModifiers& AShift) {
    TarvoSettings.ShiftPressed = AShift.Shift;
    TarvoSettings.AltPressed = AShift.Alt;
    TarvoSettings.CtrlPressed = AShift.Ctrl;
}

// ---- creation and destruction ----

TuControlBase::TuControlBase(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt)
    : TuComponent(AOwner) {
    std::call_once(gCaptionHookOnce, [] {
        SetMessageCaptionHook(ControlCaption);
        SetLockContextCaptionHook(LockContextCaption);
        SetSettingValueCallBackHook(SettingValueSetter);
    });
    NeedFullRepaint = LongBoolTrue;
    FOpacity = 1;
    // Remembered because both owner and parent can change later; SetIsInToolBox(false) brings the
    // control back to this one.
    OriginalParent = AOwner;
    FZoomScale = 1;
    FZoomScaleS2 = 0.5f;
    FLeft = L;
    FTop = T;
    FWidth = W;
    FHeight = H;
    // A new control starts locked and enabled, and may be shown, but it has no visual yet: that is
    // made by the first SetVisible(true) that gets as far as TestAndCreateCtrl.
    FLocked = LongBoolTrue;
    FCaption = Capt;
    FShowCaption = LongBoolTrue;
    CanEditSettings = 0;
    CanEditCommands = LongBoolTrue;
    CaptionFontSizeFactor = 0.82f;
    FCaptionFontColor = Palette(clFontLight);
    FDragOverColor = Palette(clDragOver);
    FCanShow = LongBoolTrue;
    CanEditDesign = 0;
    CanResize = 0;
    FEnabled.store(LongBoolTrue, std::memory_order_relaxed);
    CanBeSelected = LongBoolTrue;
    FClipChildren = 0;
    ReportMouseUp = ReportMouseMove = CanSaveSettingSnapshots = ShowPatchOnDblClick = 0;
    HilitedColor = Palette(clMIDILearnedIcon);
    ReportEnabledOpacity = LongBoolTrue;

    // An owner that is itself a control also becomes the parent. With any other owner, such as a
    // form, FParent stays unset and LiveParent gives null.
    TuControlBase* ownerControl = CachedCast<TuControlBase>(AOwner);
    if (ownerControl) SetParent(ownerControl);
    CalcPcCoordinates();
    if (ownerControl) {
        // By default the control reports to its owner: SetEnabled, for one, posts its change to
        // this callback. A control without a control as owner keeps an empty callback, and
        // SetEnabled then posts nothing.
        CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(ownerControl));
        CallBackID = ownerControl->ComponentCount() - 2;
    }

    // A plain store: a locked exchange here would wait for every store of the
    // constructor so far to reach memory, thousands of times per workspace open.
    CheckCode.store(AliveCheckCode, std::memory_order_release);
    CaptionHAlignment = 1;
    CaptionVAlignment = 0;
    SetRoundSize(0);
    FloatingContentParentX = FloatingContentParentY = LongBoolTrue;
    globalColor = 0xFF000000;
    BackGroundBitmapFramesCount = 1;
    BackGroundBitmapFitSize = 1;
    SetQuickColor(Palette(clg5));

    CanHaveSettingsHelpFiles = LongBoolTrue;
    FCaptionFontIndex = -1;
    FCaptionFontName = TarvoSettings.DefaultFontName;
    CanLoGraphicQuality = LongBoolTrue;
    GridFadeCoeff = 1;
    GridAudioVolumeCoeff = 1;
    HasCaptionSettings = HasBorderSettings = HasBackgroundSettings = LongBoolTrue;
    SelectedThickness = 1;
    LocalEditHeight = 24;
    HasZoomSettings = LongBoolTrue;
    NeedCalcSizes = true;
    CalcSizes();
}

// The defaults are never destroyed: controls may be freed by static destructors at exit.
const TuControlBase::TExtras& TuControlBase::DefaultExtras() {
    static const TExtras* defaults = new TExtras;
    return *defaults;
}

// The extras are allocated at the first write, so a control that keeps to the defaults carries
// just a null pointer. The new block starts with the same member values as DefaultExtras.
TuControlBase::TExtras& TuControlBase::EditExtras() {
    if (!FExtras) FExtras = std::make_unique<TExtras>();
    return *FExtras;
}

const TRemoteLine& TuControlBase::DefaultRemoteLine() {
    static const TRemoteLine* defaults = new TRemoteLine;
    return *defaults;
}

TRemoteLine& TuControlBase::EditRemoteLine() {
    // The acquire here pairs with the release below: a thread that sees the pointer also sees a
    // fully built line.
    TRemoteLine* r = FRemoteLine.Line.load(std::memory_order_acquire);
    if (!r) {
        r = new TRemoteLine;
        FRemoteLine.Line.store(r, std::memory_order_release);
    }
    return *r;
}

// Made at the first call, so even asking for the handlers allocates them.
TuControlBase::THandlers& TuControlBase::Handlers() {
    if (!FHandlers) FHandlers = std::make_unique<THandlers>();
    return *FHandlers;
}

// Leaves the remote and the grid before anything is torn down, then runs DestroyControl unless an
// earlier call already did, which CheckCode tells. Exceptions from DestroyControl are traced and
// stop here, as one leaving a destructor would end the program.
TuControlBase::~TuControlBase() {
    BeforeDestruction();
    RemoveFromRemote();
    RemoveFromGrid();
    if (CheckCode.load() == AliveCheckCode) {
        try {
            DestroyControl();
        } catch (const std::exception&) {
            TraceError("ControlBase.destroy/n" + ClassName() + "/n" + FCaption, true);
        } catch (...) {
            TraceError("ControlBase.destroy/n" + ClassName() + "/n" + FCaption, true);
        }
        // DestroyControl clears the code as its last step, so after an exception it would still
        // read as alive.
        CheckCode = 0;
    }
    // The memory of the visuals goes in every case.
    if (TuControlVisualIntf* v = TakeVisual(FControlVisual)) FreeVisual(v);
    // The list may hold visuals again even after DestroyControl has emptied it: SetVisible on a
    // destroyed control moves the visual here instead of deleting it.
    for (TuControlVisualIntf* kept : FKeptVisuals)
        FreeVisual(kept);
    FKeptVisuals.clear();
    FreeOwnBitmaps();
}

// Cuts the ties other code has to the control: visuals, settings panels, contextual menu,
// selection, queued messages and the IB entry. The object's memory stays, so it may run ahead of
// the destructor, which then skips it.
void TuControlBase::DestroyControl() {
    ClearRecord();
    SavedName.clear();

    if (TuControlVisualIntf* v = TakeVisual(FControlVisual)) FreeVisual(v);
    for (TuControlVisualIntf* kept : FKeptVisuals)
        FreeVisual(kept);
    FKeptVisuals.clear();
    // GetVisible answers false from here on, so the services called below already see a hidden
    // control.
    FVisible = 0;

    TControlServices& svc = ControlServices();
    // The panels and the contextual menu are asked only while there is a main form; without one,
    // or without the service to tell, both steps are skipped.
    if (svc.MainFormExists && svc.MainFormExists()) {
        if (isEditedInSettingsPanels && svc.CloseSettingsPanelsForControl)
            svc.CloseSettingsPanelsForControl(this);
        if (svc.ContextualMenuShows && svc.ContextualMenuShows(this) && svc.ClearContextualMenu)
            svc.ClearContextualMenu();
    }
    // The selection lives in this layer, so a destroyed control always leaves it.
    auto& sel = CurrentSelectedControl();
    sel.erase(std::remove(sel.begin(), sel.end(), this), sel.end());

    ClearSettings();
    ClearSettingsTabs();
    // Messages still in a queue, such as those from PostToSelf, carry this control as their target
    // and would otherwise be delivered to it after its end.
    DeleteAllMessagesOfTarget(this);
    if (AlsoVisibleInIB > 0 && svc.IBAddOrRemove)
        if (TuControlBase* wkp = GetParentWorkspace()) svc.IBAddOrRemove(wkp, this, false);
    CheckCode = 0;
}

// Clears neither FControlVisual nor FKeptVisuals, so the caller must have taken the pointer out,
// or be about to empty the list, before anything else can reach it. Null is harmless.
void TuControlBase::FreeVisual(TuControlVisualIntf* V) {
    try {
        delete V;
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(this, "FreeAndNil(controlVisual)", FCaption, e);
    }
}

// ---- published properties ----

const TPublishedProps& TuControlBase::ControlBaseProps() {
    using C = TuControlBase;
    // Built at the first call and shared by all controls. A null setter makes a property
    // read-only, as for CaptionOriginal, HelpKey and Description. "Shown" and "CanShow" read the
    // same flag, but writing "Shown" goes through SetShown, which can also show a control that has
    // no parent.
    static const TPublishedProps props(
        nullptr, {
                     OrdProp("ShowCaption", &C::GetShowCaption, &C::SetShowCaption),
                     TextProp("CaptionFontName", &C::GetCaptionFontName, &C::SetCaptionFontName),
                     ColorProp("CaptionFontColor", &C::GetCaptionFontColor, &C::SetCaptionFontColor),
                     FloatProp("Opacity", &C::GetOpacity, &C::SetOpacity),
                     OrdProp("Locked", &C::GetLocked, &C::SetLocked),
                     OrdProp("ShowBorder", &C::GetShowBorder, &C::SetShowBorder),
                     FloatProp("BorderWidth", &C::GetBorderWidth, &C::SetBorderWidth),
                     FloatProp("RoundSize", &C::GetRoundSize, &C::SetRoundSize),
                     FloatProp("RotationAngle", &C::GetRotationAngle, &C::SetRotationAngle),
                     ColorProp("BorderColor", &C::GetBorderColor, &C::SetBorderColor),
                     ColorProp("BackColor", &C::GetBackColor, &C::SetBackColor),
                     ColorProp("DragOverColor", &C::GetDragOverColor, &C::SetDragOverColor),
                     OrdProp("Align", &C::GetAlign, &C::SetAlign),
                     TextProp("Caption", &C::GetCaption, &C::SetCaption),
                     TextProp("CaptionOriginal", &C::GetCaptionOriginal, nullptr),
                     TextProp("SnapshotName", &C::GetSnapshotName, &C::SetSnapshotName),
                     OrdProp("CanShow", &C::GetCanShow, &C::SetCanShow),
                     OrdProp("Visible", &C::GetVisible, &C::SetVisible),
                     OrdProp("Shown", &C::GetCanShow, &C::SetShown),
                     OrdProp("Vertical", &C::GetVertical, &C::SetVertical),
                     FloatProp("Left", &C::GetLeft, &C::SetLeft),
                     FloatProp("Top", &C::GetTop, &C::SetTop),
                     FloatProp("Width", &C::GetWidth, &C::SetWidth),
                     FloatProp("Height", &C::GetHeight, &C::SetHeight),
                     FloatProp("Leftpc", &C::GetLeftpc, &C::SetLeftpc),
                     FloatProp("Toppc", &C::GetToppc, &C::SetToppc),
                     FloatProp("Widthpc", &C::GetWidthpc, &C::SetWidthpc),
                     FloatProp("Heightpc", &C::GetHeightpc, &C::SetHeightpc),
                     FloatProp("ZoomScale", &C::GetZoomScale, &C::SetZoomScale),
                     OrdProp("Selected", &C::GetSelected, &C::SetSelected),
                     OrdProp("ClipChildren", &C::GetClipChildren, &C::SetClipChildren),
                     OrdProp("Enabled", &C::GetEnabled, &C::SetEnabled),
                     FloatProp("Padding", &C::GetPadding, &C::SetPadding),
                     OrdProp("Minimized", &C::GetMinimized, &C::SetMinimized),
                     OrdProp("Reduced", &C::GetReduced, &C::SetReduced),
                     FloatProp("BlurSoftness", &C::GetBlurSoftness, &C::SetBlurSoftness),
                     OrdProp("Collide", &C::GetCollide, &C::SetCollide),
                     OrdProp("CollideInfo", &C::GetCollideInfo, &C::SetCollideInfo),
                     OrdProp("EditEnabled", &C::GetEditEnabled, &C::SetEditEnabled),
                     TextProp("HelpKey", &C::GetHelpKey, nullptr),
                     OrdProp("isInGrid", &C::GetIsInGrid, &C::SetIsInGrid),
                     TextProp("Description", &C::GetDescription, nullptr),
                     TextProp("UserBackGroundBitmapName1", &C::GetUserBackGroundBitmapName1,
                              &C::SetUserBackGroundBitmapName1),
                     TextProp("UserBackGroundBitmapName2", &C::GetUserBackGroundBitmapName2,
                              &C::SetUserBackGroundBitmapName2),
                     TextProp("UserBackGroundBitmapName3", &C::GetUserBackGroundBitmapName3,
                              &C::SetUserBackGroundBitmapName3),
                     TextProp("UserBackGroundBitmapName4", &C::GetUserBackGroundBitmapName4,
                              &C::SetUserBackGroundBitmapName4),
                 });
    return props;
}

const TPublishedProps& TuControlBase::PublishedProps() const {
    return ControlBaseProps();
}

// ---- parent and owner ----

TuControlBase* TuControlBase::LiveParent() const {
    // FParent is a plain pointer that may outlast the parent, so code that follows it goes through
    // here and gets null for a parent that is gone.
    TuControlBase* p = FParent;
    if (!p) return nullptr;
    // A parent that owns the control outlives it: no registry look-up (and no
    // lock) on the paths that worker threads take.
    if (static_cast<TuComponent*>(p) == Owner()) return p->IsDestroyed() ? nullptr : p;
    return IsLive(p) ? p : nullptr;
}

// Changes the parent but not the owner. The visual moves along only if both sides have one and P
// is visible; otherwise it is placed when SetVisible(true) next finds it without a visual parent.
// Null is accepted and clears the parent.
void TuControlBase::SetParent(TuControlBase* P) {
    TuControlVisualIntf* v = ControlVisual();
    if (P && !IsDestroyed() && v && v->IsAlive() && P->ControlVisual() && P->GetVisible()) v->PlaceInto(P);
    FParentIsPanel = P && P->IsPanel();
    FParent = P;
    // The parent has to be stored first, as the percentages are recalculated for the new one.
    CalcPcCoordinates();
}

// Does nothing for null, for the present owner or for an owner that is not alive. The parent stays
// as it is, which is why SetIsInToolBox calls SetParent as well.
void TuControlBase::ChangeOwner(TuComponent* ANew) {
    if (!ANew || ANew == Owner() || ANew->CheckCode.load() != AliveCheckCode) return;
    // Saved before RemoveComponent, while Owner() still names the old owner.
    PreviousOwner = Owner();
    if (TuComponent* o = Owner()) o->RemoveComponent(this);
    if (!IsDestroyed() && !ANew->IsDestroyed()) ANew->InsertComponent(this);
}

void TuControlBase::SetIsInToolBox(bool V) {
    auto moveTo = [this](TuControlBase* target) {
        SetParent(target);
        ChangeOwner(target);
        // Under a hidden target the control is hidden too, but FCanShow stays on, so it comes back
        // with the others when the target shows its children.
        if (!target->GetVisible()) {
            SetCanShow(true);
            SetVisible(false);
        }
    };
    if (V && ToolBoxPanel)
        moveTo(ToolBoxPanel);
    else if (!V)
        if (auto* back = CachedCast<TuControlBase>(OriginalParent); back && IsLive(back)) moveTo(back);
    // The flag is set even when no move took place, for instance when there is no tool box panel
    // or the original parent is gone.
    FIsInToolBox = ToLongBool(V);
    if (ControlServices().ReorganizeToolBoxes) ControlServices().ReorganizeToolBoxes(this);
}

// Gives the stored pointer without asking whether the module still lives; the callers here test it
// with IsLive before use.
TuControlBase* TuControlBase::GetModuleParent() const {
    return IsDestroyed() ? nullptr : FModuleParent;
}

// A control with no workspace of its own answers with the current one, or with null if there is no
// service to ask.
TuControlBase* TuControlBase::GetParentWorkspace() const {
    if (FParentWorkspace) return FParentWorkspace;
    return ControlServices().CurrentWorkspace ? ControlServices().CurrentWorkspace() : nullptr;
}

namespace {
// Depth of the TNoWorkspaceChange scopes open on this thread.
thread_local int gNoWorkspaceChange = 0;
} // namespace

// Scopes may nest: the count returns to zero, and changes are marked again, when the outermost one
// closes. It is kept per thread, so a scope on one thread does not silence changes made on
// another.
TuControlBase::TNoWorkspaceChange::TNoWorkspaceChange() {
    ++gNoWorkspaceChange;
}
TuControlBase::TNoWorkspaceChange::~TNoWorkspaceChange() {
    --gNoWorkspaceChange;
}

// Goes to the workspace that GetParentWorkspace gives, so a change in a control without its own
// marks the current workspace.
void TuControlBase::MarkWorkspaceChanged() const {
    const TControlServices& svc = ControlServices();
    if (svc.SetWorkspaceChanged && gNoWorkspaceChange == 0)
        if (TuControlBase* w = GetParentWorkspace()) svc.SetWorkspaceChanged(w);
}

// Walks up the owners starting with the control itself, so a control counts as owned by itself.
// Parents play no part, and a null P gives false.
bool TuControlBase::isOwnedBy(const TuComponent* P) const {
    if (IsDestroyed()) return false;
    for (const TuComponent* c = this; c; c = c->Owner())
        if (c == P) return true;
    return false;
}

// The component to place the visual in: the owner if it is a form, or if it is a control that is
// visible now. In other cases null, and SetVisible then leaves the visual unplaced.
TuComponent* TuControlBase::GetVisualParent() const {
    TuComponent* o = Owner();
    if (!o) return nullptr;
    if (CachedCast<TuFormBase>(o)) return o;
    auto* oc = CachedCast<TuControlBase>(o);
    // A panel being shown in a window of its own hosts its children before
    // its window shows (it shows once they are placed).
    return oc && oc->TuControlBase::GetVisible() ? oc : nullptr;
}

// The visual is asked first because it may sit in another form than the owner's. The owners are
// walked when there is no visual or it names no form.
TuComponent* TuControlBase::GetParentForm() const {
    if (TuControlVisualIntf* v = ControlVisual())
        if (TuComponent* f = v->TopForm(); CachedCast<TuFormBase>(f)) return f;
    for (TuComponent* o = Owner(); o; o = o->Owner())
        if (CachedCast<TuFormBase>(o)) return o;
    return nullptr;
}

// Climbs as long as the control reached can be resized and its parent has resize grips on.
// Starting from a control that cannot be resized, or has no live parent, the result is the control
// itself.
TuControlBase* TuControlBase::GetTopLockableParent() {
    TuControlBase* c = this;
    while (c->LiveParent() && c->LiveParent()->ResizeGripEnabled && c->CanResize)
        c = c->LiveParent();
    return c;
}

// The search begins with the control itself, so a visible control is its own answer. Null means
// that nothing up the chain is visible.
TuControlBase* TuControlBase::GetFirstVisibleParent() {
    for (TuControlBase* c = this; c; c = c->LiveParent())
        if (c->GetVisible()) return c;
    return nullptr;
}

// Looks one level up and no further; isVisibleWithAllParents checks the whole chain. A control
// without a live parent needs just its own visibility.
bool TuControlBase::isVisibleAndParentsVisible() const {
    if (!GetVisible()) return false;
    TuControlBase* p = LiveParent();
    return !p || p->GetVisible();
}

bool TuControlBase::isVisibleWithAllParents() const {
    for (const TuControlBase* c = this; c; c = c->LiveParent())
        if (!c->GetVisible()) return false;
    return true;
}

// Having no live parent counts as enabled, so a top-level control is not blocked.
// ParentEditEnabled follows the same rule.
bool TuControlBase::ParentEnabled() const {
    TuControlBase* p = LiveParent();
    return !p || p->GetEnabled();
}

bool TuControlBase::ParentEditEnabled() const {
    TuControlBase* p = LiveParent();
    return !p || p->FEditEnabled;
}

// ---- showing and hiding ----

void TuControlBase::PostToSelf(TMessagesQueueType AQueue, intptr_t AWParam, intptr_t ALParam,
                               int32_t ADelayMs) {
    if (TuMessagesHandler* h = MessagesHandler(AQueue))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, AWParam, ALParam, ADelayMs);
}

void TuControlBase::postSetVisible(bool V) {
    PostToSelf(qtMain, idSetVisible, V ? 1 : 0);
}

// The flag alone is not enough: a control asked to show while no factory is set has FVisible on
// but no visual, and counts as not visible.
bool TuControlBase::GetVisible() const {
    return FVisible.IsOn() && ControlVisual() != nullptr;
}

// Keeps a visual that exists. Without a factory, or if the factory gives null, the control stays
// without one, and the caller must test for that.
void TuControlBase::TestAndCreateCtrl() {
    if (ControlVisual()) return;
    if (TuVisualFactory* f = GetVisualFactory()) FControlVisual.store(f->CreateVisual(*this));
    VisibilityChanged();
}

// Goes from the inside out, so that an outer panel sizes itself around an inner one already
// resized. The walk ends at the first owner that is not a visible, live panel; panels beyond it
// are left alone.
void TuControlBase::WalkAutoSizePanels() {
    for (TuComponent* o = Owner(); o; o = o->Owner()) {
        TuControlBase* p = CachedCast<TuControlBase>(o);
        if (!p || !p->IsPanel() || !p->GetVisible() || p->IsDestroyed()) break;
        if (p->GetAutoSize()) p->AutoResize();
    }
}

// Shows or hides the control and its children. Showing makes the visual if needed, places it, then
// shows the children that may be shown; hiding takes the children down first and then gives up the
// visual. Calls from other threads are posted to the main thread, so there GetVisible may still
// give the old answer on return.
void TuControlBase::SetVisible(bool v) {
    if (!IsMainThread()) {
        postSetVisible(v);
        return;
    }
    if (IsDestroyed()) {
        // Only the reference goes; the visual is still freed with the control.
        if (TuControlVisualIntf* v = FControlVisual.exchange(nullptr)) FKeptVisuals.push_back(v);
        return;
    }
    try {
        // A control with FCanShow off takes the hiding branch even for SetVisible(true).
        if (v && FCanShow) {
            auto* ownerPanel = CachedCast<TuControlBase>(Owner());
            if (ownerPanel && ownerPanel->IsPanel()) {
                // Children of a minimized panel stay as they are, apart from tool bar controls.
                // This return also skips the resizing and reorganizing at the end.
                if (ownerPanel->FMinimized && !isToolBarControl) return;
                if (TuMessagesHandler* h = MessagesHandler(qtMain))
                    h->uPostMessageOnce(
                        ownerPanel, ownerPanel,
                        MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(ownerPanel)),
                        MsgControl, idPanelReorderChildren, 0, 100);
            }
            TuControlVisualIntf* vis = ControlVisual();
            if (vis && !vis->IsAlive()) FControlVisual.store(vis = nullptr);
            if (!vis) {
                TestAndCreateCtrl();
                vis = ControlVisual();
            }
            if (vis) {
                if (!vis->HasVisualParent())
                    if (TuComponent* host = GetVisualParent()) vis->PlaceInto(host);
                vis->SetShown(true);
            }
            // Must be on before BeginUpdate below, which does nothing while FVisible is off; the
            // children would then be shown one by one without the update bracket.
            FVisible = LongBoolTrue;
            VisibilityChanged();
            NeedCalcSizes = true;
            if (vis) vis->ApplyIsOnTop();
            BeginUpdate();
            for (int32_t i = 0; i < ComponentCount(); ++i)
                if (auto* c = CachedCast<TuControlBase>(Components(i)); c && c->FCanShow)
                    c->SetVisible(true);
            EndUpdate();
            ApplyZoomScale();
        } else {
            TuControlVisualIntf* vis = ControlVisual();
            if (vis && vis->IsAlive()) {
                if (vis->IsShown()) vis->SetShown(false);
                vis->Detach();
                vis->BeginUpdate();
                // The children go before the visual that holds theirs is freed. Tool bar controls
                // are left out, as are children already being destroyed.
                for (int32_t i = 0; i < ComponentCount(); ++i) {
                    auto* c = CachedCast<TuControlBase>(Components(i));
                    if (c && !(c->ComponentState() & csDestroying) && !c->isToolBarControl)
                        c->SetVisible(false);
                }
                vis->EndUpdate();
                // Taken out of the control before it is freed, so that ControlVisual() cannot
                // return a deleted visual in the meantime.
                FControlVisual.store(nullptr);
                if (NeverDestroyControlVisualOnSetInvible)
                    FKeptVisuals.push_back(vis);
                else
                    FreeVisual(vis);
            }
            FVisible = 0;
            FControlVisual.store(nullptr);
            VisibilityChanged();
        }
        // Both walks come after the change, so the panels around the control are measured and
        // arranged with its new visibility.
        WalkAutoSizePanels();
        ReorganizeParent();
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(this, "SetVisible", FCaption, e);
    }
}

// Switching it on shows the control at once only under a visible parent; under a hidden one it
// waits for the parent. Switching it off hides it, and FCanShow then keeps the parent from showing
// it again with its other children.
void TuControlBase::SetCanShow(bool V) {
    if (!IsDestroyed()) {
        FCanShow = ToLongBool(V);
        if (!V) SetVisible(false);
    }
    TuControlBase* p = LiveParent();
    if (p && p->GetVisible() && !GetVisible()) SetVisible(true);
}

void TuControlBase::SetShown(bool V) {
    SetCanShow(V);
    // A control without a parent to show it (a form's own panel) shows itself.
    if (V && !LiveParent() && !GetVisible()) SetVisible(true);
}

// Posted rather than called, so the children appear when the main queue is handled and not before
// this returns.
void TuControlBase::UpdateVisibility() {
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (auto* c = CachedCast<TuControlBase>(Components(i)); c && c->FCanShow) c->postSetVisible(true);
}

// Unlike WalkAutoSizePanels, this passes over owners that are not panels or are hidden, and goes
// on to the panels above them. It stops at an owner that is not a control or is being destroyed.
void TuControlBase::ReorganizeParent() {
    if (IsDestroyed()) return;
    for (TuComponent* o = Owner(); o; o = o->Owner()) {
        TuControlBase* p = CachedCast<TuControlBase>(o);
        if (!p || (p->ComponentState() & csDestroying)) break;
        if (p->IsPanel() && p->GetVisible() && p->GetAutoReorganization()) p->Reorganize();
    }
}

void TuControlBase::AutoSizeParent() {
    WalkAutoSizePanels();
}

void TuControlBase::BringToFront() {
    TuControlVisualIntf* v = ControlVisual();
    if (!IsDestroyed() && GetVisible() && v && v->IsAlive()) v->BringToFront();
}

void TuControlBase::BringToBack() {
    TuControlVisualIntf* v = ControlVisual();
    if (!IsDestroyed() && GetVisible() && v && v->IsAlive()) v->SendToBack();
}

// The base control does nothing for itself and hands the call to its children; SendToBack,
// SetBlocSize and SetSamplerate work the same way.
void TuControlBase::SendOnTop() {
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (auto* c = CachedCast<TuControlBase>(Components(i))) c->SendOnTop();
}

void TuControlBase::SendToBack() {
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (auto* c = CachedCast<TuControlBase>(Components(i))) c->SendToBack();
}

// Without a live visual, or while FVisible is off, this does nothing. EndUpdate makes the same
// test, so neither of these should change between the two calls or the pair is left uneven.
void TuControlBase::BeginUpdate() {
    TuControlVisualIntf* v = ControlVisual();
    if (v && v->IsAlive() && FVisible) v->BeginUpdate();
}

void TuControlBase::EndUpdate() {
    TuControlVisualIntf* v = ControlVisual();
    if (v && v->IsAlive() && FVisible) v->EndUpdate();
}

// ---- enabling, locking, selection ----

void TuControlBase::SetEnabled(bool V) {
    if (V != (FEnabled.load(std::memory_order_relaxed) != 0) && CallBackProc)
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, CallBackProc, MsgControl, idEnabledChanged, 0, 0);
    if (V) {
        // Enabling restarts the grid values at full and notes the time, which
        // JustActivatedInTheGrid reads. This happens even if the control was enabled already,
        // whereas the message above is posted just for a change.
        GridFadeCoeff = 1;
        GridAudioVolumeCoeff = 1;
        GridDeactivationTime = TarvoSettings.TickCountMs;
    }
    FEnabled.store(ToLongBool(V), std::memory_order_relaxed);
    uFullPaint();
}

// True for four ticks after the last SetEnabled(true). With an increment of 10 ms and enabling at
// 1000, it holds up to and including 1040.
bool TuControlBase::JustActivatedInTheGrid() const {
    return TarvoSettings.TickCountMs - GridDeactivationTime <= 4 * TarvoSettings.TickCountIncrement;
}

// Applies to the control and all controls below it. Unlocking creates the selector and locking
// removes it, in both cases for controls that can be resized.
void TuControlBase::SetLocked(bool V) {
    TuControlVisualIntf* v = ControlVisual();
    if (!V) {
        FLocked = 0;
        if (ResizeGripEnabled && CanResize) {
            // Angles 0 and 0.75 are kept; a floating panel at any other angle is set back to 0
            // when unlocked. Locking it again does not bring the old angle back.
            if ((FloatingPanelX || FloatingPanelY) && FRotationAngle != 0 && FRotationAngle != 0.75f) {
                FRotationAngle = 0;
                if (IsMainThread())
                    ApplyGeometry();
                else
                    PostGeometry(idApplyGeometry);
            }
            if (v && v->AbsoluteScaleX() > 0.1f) v->CreateSelector();
        }
        // Two passes, so that children with IsOnTop at 1 are unlocked after all the others.
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t i = 0; i < ComponentCount(); ++i)
                if (auto* c = CachedCast<TuControlBase>(Components(i));
                    c && (c->IsOnTop == 1) == (pass == 1))
                    c->SetLocked(false);
    } else {
        if (CanResize && v) v->DestroySelector();
        FLocked = LongBoolTrue;
        for (int32_t i = 0; i < ComponentCount(); ++i)
            if (auto* c = CachedCast<TuControlBase>(Components(i))) c->SetLocked(true);
    }
    if (ResizeGripEnabled && CanResize) Notify(ncLockChanged);
}

void TuControlBase::SetSelected(bool V) {
    if (!CanBeSelected) {
        uInvalidate();
        return;
    }
    auto& sel = CurrentSelectedControl();
    auto inList = [&](TuControlBase* c) { return std::find(sel.begin(), sel.end(), c) != sel.end(); };
    const bool shift = TarvoSettings.ShiftPressed;
    // A plain selection replaces the old one; Shift or more than one touch adds to it. With A and
    // B selected, selecting C leaves C alone, or A, B and C with Shift; selecting B again with
    // Shift then leaves A and C.
    if (V && TouchPolicy.TouchCount <= 1 && !sel.empty() && !shift && !inList(this)) {
        for (TuControlBase* c : sel)
            if (IsLive(c)) {
                c->uInvalidate();
                c->FSelected = 0;
            }
        sel.clear();
    }
    if (shift && inList(this)) {
        sel.erase(std::remove(sel.begin(), sel.end(), this), sel.end());
    } else if (V) {
        if (!inList(this)) sel.push_back(this);
    } else {
        sel.erase(std::remove(sel.begin(), sel.end(), this), sel.end());
    }
    FSelected = ToLongBool(V);
    uInvalidate();
}

// The list decides here, not FSelected.
bool TuControlBase::GetSelected() const {
    const auto& sel = CurrentSelectedControl();
    return std::find(sel.begin(), sel.end(), this) != sel.end();
}

// Applies the snapshot's design file when the name is new and such a file exists. The name is
// stored in any case; an empty name just clears it, and setting the same name again applies
// nothing.
void TuControlBase::SetSnapshotName(const std::string& S) {
    if (!S.empty() && S != FSnapshotName) {
        ClearSettings();
        ClearSettingsTabs();
        // The snapshot holds design lines: build only those, and only when
        // there is a file to apply (controls are named after snapshots by
        // the thousand, and most of them have none).
        const std::string path = FindSnapShotFile(S, "tab_design");
        if (!path.empty()) {
            // Design editing is switched on just while the lines are built and applied, then put
            // back, and the temporary settings are cleared so that they do not show up in a later
            // settings panel.
            TLongBool was = CanEditDesign;
            CanEditDesign = LongBoolTrue;
            CreateBasicDesignSettings();
            ApplySnapShotFile(path, GetSettingsTabNum("tab_design"), true);
            ClearSettings();
            ClearSettingsTabs();
            CanEditDesign = was;
        }
    }
    FSnapshotName = S;
}

// Notifies on the change from off to on, before the flag is stored, so a handler that runs at once
// still reads the old value.
void TuControlBase::SetCollide(bool V) {
    if (!FCollide && V) Notify(ncCollide);
    FCollide = ToLongBool(V);
}

// ---- small forwarding operations ----

void TuControlBase::ModuleControlCaptionChanged(TuControlBase*, const std::string&) {}

void TuControlBase::SetBlocSize(int32_t ASize) {
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (auto* c = CachedCast<TuControlBase>(Components(i))) c->SetBlocSize(ASize);
}

void TuControlBase::SetSamplerate(double ASampleRate) {
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (auto* c = CachedCast<TuControlBase>(Components(i))) c->SetSamplerate(ASampleRate);
}

// Passed on to the module that the control belongs to; a control without a live module drops it.
void TuControlBase::doFillGestureInfo(int32_t ID, float D1, float D2, float D3, float D4, float D5) {
    TuControlBase* m = GetModuleParent();
    if (!IsDestroyed() && IsLive(m)) m->doFillGestureInfo(ID, D1, D2, D3, D4, D5);
}

void TuControlBase::CanvasChanged() {
    TuControlBase* m = GetModuleParent();
    if (!IsDestroyed() && IsLive(m) && ReportCanvasChanged) m->CanvasChanged();
}

void TuControlBase::CallBackSendToTrash(TuComponent*, intptr_t, intptr_t WParam, intptr_t) {
    // WParam is the address of a variable that holds the control's pointer, not the pointer
    // itself, so that variable must still exist when the callback runs.
    auto* ctrl = *reinterpret_cast<TuControlBase**>(WParam);
    TraceLog("TuControlBase.CallBackSendToTrash " + (ctrl ? ctrl->GetCaption() : std::string()), false);
    ProcessSendToTrash(ctrl);
    TraceLog("TuControlBase.CallBackSendToTrash ok", false);
}

// Buttons are numbered 0 for left, 1 for right and 2 for middle. Without a visual no button counts
// as down.
bool TuControlBase::IsMouseDownLeft() const {
    TuControlVisualIntf* v = ControlVisual();
    return !IsDestroyed() && v && v->IsMouseDown(0);
}
bool TuControlBase::IsMouseDownRight() const {
    TuControlVisualIntf* v = ControlVisual();
    return !IsDestroyed() && v && v->IsMouseDown(1);
}
bool TuControlBase::IsMouseDownMiddle() const {
    TuControlVisualIntf* v = ControlVisual();
    return !IsDestroyed() && v && v->IsMouseDown(2);
}

void TuControlBase::ResetMouseUp() {
    if (TuControlVisualIntf* v = ControlVisual()) v->ResetMouseUp();
}

// NeverBufferedCanvas wins over both the control's own wish and the global setting.
bool TuControlBase::IsBuffered() const {
    return (BufferedCanvas || TarvoSettings.GlobalBufferedCanvas.IsOn()) && !NeverBufferedCanvas;
}

// Without a visual this gives a default rectangle, not one worked out from FLeft, FTop and the
// sizes; GetBoundRect does the same.
TRectF TuControlBase::GetAbsoluteRect() const {
    TuControlVisualIntf* v = ControlVisual();
    return v ? v->AbsoluteRect() : TRectF{};
}

TRectF TuControlBase::GetBoundRect() const {
    TuControlVisualIntf* v = ControlVisual();
    return v ? v->BoundsRect() : TRectF{};
}

} // namespace tarvo
