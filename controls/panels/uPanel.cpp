// TuPanel: construction and destruction, the messages it answers, showing and
// hiding, geometry and colour overrides, published properties.
#include "controls/panels/uPanel.h"

#include <cmath>
#include <exception>

#include "controls/panels/uFloatingForm.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/values/uParameter.h"
#include "controls/values/uPresetFades.h"
#include "core/base/uCastCache.h"
#include "core/base/uPolicies.h"
#include "core/base/uPrefetch.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/services/uMessages.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

// Every field already has a default in the class, mostly zero; the body sets the values that
// differ, and the tool bar is placed last because its layout uses the header and border values set
// above.
TuPanel::TuPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuControlBase(AOwner, L, T, W, H, "") {
    FEditEnabled = LongBoolTrue;
    // The base's version is named on purpose: the panel's own SetBorderWidth would also place the
    // tool bar and post an auto-resize and a reorganisation for a half-built panel.
    TuControlBase::SetBorderWidth(0);
    FRoundSize = 0;
    FShowHeader = LongBoolTrue;
    HeaderHeight = 18;
    ToolBarSizeFactor = 1;
    FShowHScroller = LongBoolTrue;
    WordWrapCaption = 0;
    CanHaveHeader = LongBoolTrue;
    GridSize = 2;
    VisibleByDefault = LongBoolTrue;
    AutoSizeMargin = 4;
    reduceDelay = 1000;
    MinWidth = 10;
    MinHeight = 18;
    MaxWidth = 16384;
    MaxHeight = 4096;
    CaptionFontSizeFactor = 0.6f;
    SetPadding(1);
    ReorganizeMargin = 2;
    ReorganizeInterspaceV = 1;
    ReorganizeInterspaceH = 1;
    ReorgSeparatorSize = 1;
    FClipChildren = 0;
    CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    // CallBack compares WParam with this number first, to tell the mouse actions on the panel
    // itself from the requests and tool-bar ids.
    CallBackID = idPanelCallBackID;
    CanChangeToolBarSettings = 0;
    ColumnWidth = 160;
    CanKeyLearn = LongBoolTrue;
    CommentTextFontSize = 10;
    CommentTextLeftMargin = 2;
    // As a first quick colour would set it (the base's call cannot reach this
    // class from its constructor): a panel never given one still shows its tip.
    CommentTextFontColor = Palette(clFontLight);
    MinimizedWidth = 0;
    CanDropSwap = 0;
    WindowBorderStyle = TFmxFormBorderStyle::ToolWindow;
    ShowToolBar = LongBoolTrue;
    AutoFocusFloatingWindow = true;
    FForceResizeWidth = 200;
    VScrollerOpacity = 1;
    VScrollerWidth = 14;
    VScrollerSizePc = 1;
    VScrollerVisible = LongBoolTrue;
    VScrollerColor = AddRecursiveColorIncrement(GetBackColor(), 6);
    VScrollerBackColor = 0;
    PlaceToolBarControls();
}

TuPanel::~TuPanel() {
    BeforeDestruction();
    // The fade thread finds array fades through the registry, but a panel
    // that goes must not be the target of a running one either.
    SetFadeInactiveForTarget(this);
    // The freeing below is only for an object whose check code still reads alive.
    if (CheckCode.load() != AliveCheckCode) return;
    // A destructor must not let an exception out, as that would end the program, so a failure in
    // the steps below is traced and stops there.
    try {
        FreeFloatingForm();
        // The switch sits in a menu with an owner of its own and may be gone already, hence
        // IsLive. The field is emptied before Free, so code reached while the switch goes finds
        // null.
        if (ShowSwitch && IsLive(ShowSwitch)) std::exchange(ShowSwitch, nullptr)->Free();
        FScreenShotBitmap.reset();
        FCommentStringList.reset();
        // The children go here, while the panel's own members still exist, and not later in the
        // base's destructor.
        FreeChildren();
    } catch (...) {
        TraceError("Panel.Destroy", true);
    }
}

void TuPanel::FreeChildren() {
    // These fields point at children freed by the loop below; they are cleared first so that
    // nothing run by a child's end follows them.
    HScrollerPanel = nullptr;
    PresetPanel = nullptr;
    moreBtn = nullptr;
    while (ComponentCount() > 0) {
        TuComponent* c = Components(0);
        // The next child's object is asked for while this one goes: a
        // workspace is cleared by the thousand controls, long out of the caches.
        if (ComponentCount() > 1) PrefetchForWrite(Components(1), PrefetchObjectBytes);
        // The child leaves the list before it is freed. The loop ends when the list is empty, so a
        // child whose Free throws must already be out of it, or it would be tried for ever.
        RemoveComponent(c);
        try {
            c->Free();
        } catch (...) {
            // One child failing to go does not keep the others alive.
        }
    }
}

const TPublishedProps& TuPanel::PublishedProps() const {
    return PanelProps();
}

const TPublishedProps& TuPanel::PanelProps() {
    using C = TuPanel;
    // Built at the first call and then shared by all panels. Minimized reads the present state but
    // its setter only posts, so a value read back straight after a write may still be the old one.
    static const TPublishedProps props(
        &ControlBaseProps(),
        {
            OrdProp("AutoReorganization", &C::GetAutoReorganization, &C::SetAutoReorganization),
            OrdProp("AutoSize", &C::GetAutoSize, &C::SetAutoSize),
            FloatProp("ScrollPositionX", &C::GetScrollPositionX, &C::SetScrollPositionX),
            OrdProp("ShowHeader", &C::GetShowHeader, &C::SetShowHeader),
            OrdProp("FloatingWindow", &C::GetFloatingWindow, &C::SetFloatingWindow),
            ColorProp("HeaderColor", &C::GetHeaderColor, &C::SetHeaderColor),
            OrdProp("ToolBarSet", &C::GetToolBarSetBits, &C::SetToolBarSetBits),
            TextProp("CommentText", &C::GetCommentText, &C::SetCommentText),
            TextProp("FileName", &C::GetFileName, &C::SetFileName),
            OrdProp("UndoCount", &C::GetUndoCount, &C::SetUndoCount),
            OrdProp("HasHScroller", &C::GetHasHScroller, &C::SetHasHScroller),
            OrdProp("ShowScroller", &C::GetShowScroller, &C::SetShowScroller),
            OrdProp("Minimized", &C::GetMinimizedProp, &C::SetMinimized),
        });
    return props;
}

void TuPanel::PostToPanel(intptr_t AWParam, intptr_t ALParam, int32_t ADelayMs) {
    // Without a graphic queue the request is dropped silently. The callback names TuComponent's
    // CallBack, which is virtual, so the message arrives in the override of the panel's real
    // class.
    if (TuMessagesHandler* h = MessagesHandler(qtGraphic))
        h->uPostMessageOnce(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, AWParam, ALParam, ADelayMs);
}

void TuPanel::SetSwitchSilently(TuParameter* ASwitch, bool AOn) {
    // A null switch is normal here: the tool bar holds just the members of its set, and callers
    // pass the field unchecked.
    if (!ASwitch || !IsLive(ASwitch)) return;
    // The length is set first so that element 0 exists. Writing the value directly keeps the
    // change from coming back as a press, which for the show switch would toggle the panel again.
    ASwitch->EVT->setLen(1);
    ASwitch->EVT->Pvalue[0] = AOn ? 1.0f : 0.0f;
    ASwitch->uFullPaint();
}

// ---- messages ----

void TuPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == CallBackID) {
        // A release on a reduced panel enlarges it and opens its settings and commands. While
        // FReduceMouseUpProtection is set the release goes to the base instead; the next press
        // clears the flag, so the release after that one enlarges.
        if (LParam == ncMouseUp && GetReduced() && !FReduceMouseUpProtection) {
            Enlarge();
            TryEditSettings("", false, true, false, false, false);
            TryEditCommands();
            return;
        }
        if (LParam == 0 || LParam == ncMouseDown) {
            FReduceMouseUpProtection = false;
            return;
        }
        TuControlBase::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idShowSwitchPressed:
        // The switch's own double click shows the panel whatever its state.
        if (LParam == ncDblClick && ShowSwitch && Sender == ShowSwitch && IsLive(ShowSwitch))
            ShowSwitch->CallBack(Sender, Msg, WParam, LParam);
        // Just the plain press, LParam 0, toggles; the other mouse actions of the switch end here.
        if (LParam != 0) return;
        if (GetVisible()) {
            SetCanShow(false);
        } else {
            SetCanShow(true);
            // SetVisible makes a floating panel's window only when FCanShow holds, so the right to
            // show is given first, and the layout is done directly once the window is there.
            if (FFloatingWindow) {
                SetVisible(true);
                doReorganize(false);
            }
        }
        return;
    case idToggleReduce:
        ToggleReduceState();
        return;
    case idMinimize:
    case idMaximize:
        // An ask of SetMinimized that a later one overtook is dropped; a
        // message posted without a number is served as it comes.
        if (LParam != 0) {
            if (LParam != FMinimizeAskNumber.load(std::memory_order_relaxed)) return;
            // The pending mark goes before the work starts, so from here on GetMinimizedAsked
            // reads FMinimized again.
            FMinimizeAsked.store(-1, std::memory_order_relaxed);
        }
        if (WParam == idMinimize)
            Minimize();
        else
            Maximize();
        return;
    case idLoadReduce:
        if (LParam != 0) return;
        // While the workspace still loads, the message posts itself again after reduceDelay
        // milliseconds (1000 by default), until a try finds the loading over. With no such service
        // installed the panel is reduced at once.
        if (const TControlServices& svc = ControlServices();
            svc.WorkspaceIsLoading && svc.WorkspaceIsLoading(GetParentWorkspace()))
            PostToPanel(idLoadReduce, 0, reduceDelay);
        else
            Reduce();
        return;
    case idReorganize:
        // The layout runs some time after it was asked for, so the panel's state is tested again
        // here.
        if (!IsDestroyed()) doReorganize(false);
        return;
    case idUpdateScroller:
        doUpdateScroller();
        return;
    case idForceReorganize:
        doForceReorganize();
        return;
    case idForceResize260:
        doChangeWidth(260);
        return;
    case idForceResize520:
        doChangeWidth(520);
        return;
    case idForceResize129:
        doChangeWidth(129);
        return;
    case idForceResizePix:
        // The width comes from a field, 200 until something else is stored there, and is read when
        // the message is served, not when it is posted.
        doChangeWidth(FForceResizeWidth);
        return;
    case idFullReorganize:
        doFullReorganize();
        return;
    case idAutoResize:
        if (!IsDestroyed()) doAutoResize(false);
        return;
    case idCheckBounds:
        doCheckBounds();
        return;
    case idRandomizeDone:
        Randomizing = 0;
        return;
    case idResetDone:
        Reseting = 0;
        return;
    case idUndo:
        // Undo and redo answer the plain press alone; other mouse actions on the same control
        // carry a non-zero LParam and are ignored.
        if (LParam == 0) Undo();
        return;
    case idRedo:
        if (LParam == 0) Redo();
        return;
    case idShowHideMore:
        ShowHideMore();
        return;
    case idPanelReorderChildren:
        doUpdateStayOnTop();
        return;
    case idUpdateCommentFont:
        UpdateCommentFontName();
        uFullPaint();
        return;
    default:
        // The tool bar is asked before the base; it answers false for an id that is not one of its
        // own, and the message then goes on.
        if (ToolBarCallBack(WParam, LParam)) return;
        TuControlBase::CallBack(Sender, Msg, WParam, LParam);
    }
}

// ---- requests that post ----

void TuPanel::Reorganize() {
    // A hidden panel posts nothing. Since a request already waiting is not posted twice, setters
    // can ask freely and a run of changes ends in one layout.
    if (GetVisible() && FCanShow) PostToPanel(idReorganize);
}

void TuPanel::FullReorganize() {
    if (GetVisible()) PostToPanel(idFullReorganize, 100);
}

void TuPanel::AutoResize() {
    if (!IsDestroyed() && GetVisible() && FCanShow) PostToPanel(idAutoResize);
}

void TuPanel::UpdateScroller() {
    // SetWidth and DoOnResize both ask for an update, so one that resizes the panel would ask for
    // itself again; the flag stops that.
    if (!FAvoidRecursiveUpdateScroller) PostToPanel(idUpdateScroller);
}

void TuPanel::CheckBounds() {
    // At most one bounds check waits per panel.
    if (TuMessagesHandler* h = MessagesHandler(qtGraphic)) h->DeleteMessage(this, MsgControl, idCheckBounds);
    // The waiting check was taken off, not kept, so each call starts the 100 ms anew and a quick
    // run of moves is checked once, after the last.
    PostToPanel(idCheckBounds, 0, 100);
}

void TuPanel::SetMinimized(bool V) {
    // The comparison is with the state asked for, not the present one. With a minimise still
    // queued FMinimized is 0, and a maximise compared with that would be lost.
    if (V == GetMinimizedAsked()) return;
    FMinimizeAsked.store(V ? 1 : 0, std::memory_order_relaxed);
    // Numbers start at 1, as 0 marks a message without one. Minimise posted as 1 and then maximise
    // as 2: when message 1 is served the last number is 2, so it is skipped, and message 2
    // maximises.
    PostToPanel(V ? idMinimize : idMaximize, FMinimizeAskNumber.fetch_add(1, std::memory_order_relaxed) + 1);
}

void TuPanel::ApplyZoomScale() {
    TuControlBase::ApplyZoomScale();
    // Off the main thread the window is left alone; the base's scaling and the posted realign
    // still happen.
    if (TuFloatingFormIntf* f = FloatingForm && IsMainThread() ? LiveFloatingForm() : nullptr) {
        DisableOnResizeFloatingForm = true;
        // The window takes the zoomed size: a panel 200 wide at zoom 1.5 gets a client width of
        // 300.
        f->SetFormClientSize(std::nearbyint(FWidth * FZoomScale), std::nearbyint(GetHeight() * FZoomScale));
        DisableOnResizeFloatingForm = false;
    }
    PostToPanel(idForceRealign, 0, 100);
}

// ---- geometry ----

// A floating panel's window, reached only on the main thread (windows live there).
TuFloatingFormIntf* TuPanel::FormOnMainThread() const {
    // Null means docked, window gone, or a call from another thread; in each case the callers go
    // on with the control alone.
    return FloatingForm && IsMainThread() ? LiveFloatingForm() : nullptr;
}

void TuPanel::SizeFloatingForm() {
    if (TuFloatingFormIntf* f = FormOnMainThread()) {
        // The window reports size changes to the panel, which takes them as its own size; the flag
        // marks this change as the panel's, so that it does not come back.
        DisableOnResizeFloatingForm = true;
        // Whole pixels, a half going to the even neighbour in the default rounding mode: 200.5
        // gives 200, 201.5 gives 202.
        f->SetFormClientSize(std::nearbyint(FWidth), std::nearbyint(GetHeight()));
        DisableOnResizeFloatingForm = false;
    }
}

// A floating panel moves its window, not itself inside it.
void TuPanel::SetLeft(float L) {
    if (TuFloatingFormIntf* f = FormOnMainThread())
        f->SetFormPosition(std::nearbyint(L), f->FormPosition().Y);
    else
        TuControlBase::SetLeft(L);
}

void TuPanel::SetTop(float T) {
    if (TuFloatingFormIntf* f = FormOnMainThread())
        f->SetFormPosition(f->FormPosition().X, std::nearbyint(T));
    else
        TuControlBase::SetTop(T);
}

void TuPanel::SetWidth(float W) {
    // With the default MinWidth of 10, a width of 4 becomes 10. MaxWidth is not applied here.
    W = std::max(W, MinWidth);
    // Taken before the base call, which replaces FWidth. Only a real change moves the tool bar and
    // asks for a scroller update.
    const bool changed = W != FWidth;
    TuControlBase::SetWidth(W);
    if (changed) {
        PlaceToolBarControls();
        UpdateScroller();
    }
    // Done even for an unchanged width, so a window that differs is brought back to the panel's
    // size.
    SizeFloatingForm();
}

void TuPanel::SetHeight(float H) {
    TuControlBase::SetHeight(H);
    SizeFloatingForm();
}

void TuPanel::SetBorderWidth(float B) {
    TuControlBase::SetBorderWidth(B);
    PlaceToolBarControls();
    AutoResize();
    Reorganize();
}

float TuPanel::GetBorderWidth() const {
    // A floating panel reports no border, while FBorderWidth keeps the value for docking. This
    // getter also writes: GetWorkingHeight subtracts BorderWidthx2 and not this result, so that
    // field is zeroed too.
    if (FFloatingWindow) {
        const_cast<TuPanel*>(this)->BorderWidthx2 = 0;
        return 0;
    }
    return FBorderWidth;
}

void TuPanel::SetRoundSize(float R) {
    TuControlBase::SetRoundSize(R);
    if (FHasHScroller && HScrollerPanel) HScrollerPanel->SetRoundSize(R);
}

float TuPanel::GetRoundSize() const {
    return FFloatingWindow ? 0 : FRoundSize;
}

float TuPanel::GetRealCaptionHeight() const {
    return FBorderWidth + (FShowHeader ? HeaderHeight : 0);
}

float TuPanel::GetWorkingHeight() const {
    // Height 200, border 2 on both sides and a header of 18 leave 178. There is no floor, so a
    // panel lower than its header gives a negative number.
    return GetHeight() - BorderWidthx2 - (FShowHeader ? HeaderHeight : 0);
}

bool TuPanel::MeasureCaption(float& AWidth, float& AHeight) const {
    TuControlVisualIntf* v = ControlVisual();
    // The font size follows the header: the defaults give 0.6 * 18 + 1 = 11.8. Callers may use the
    // two results only when the answer is true.
    return v && v->IsAlive() &&
           v->MeasureText(GetCaption(), CaptionFontSizeFactor * HeaderHeight + 1, FCaptionFontName,
                          GetCaptionFontStyle(), AWidth, AHeight);
}

float TuPanel::GetCaptionHeight() const {
    float w = 0, h = 0;
    return MeasureCaption(w, h) ? h + 4 : 0;
}

float TuPanel::GetCaptionWidth() const {
    float w = 0, h = 0;
    return MeasureCaption(w, h) ? w + 4 : 0;
}

void TuPanel::CalcSizes() {
    CalcHeaderWidth(false);
}

void TuPanel::CalcHeaderWidth(bool AHidden) {
    if (!NeedCalcSizes) return;
    // Text is measured only on the main thread and where the visual can;
    // elsewhere the request is just taken off.
    if (!IsMainThread() || !ControlVisual() || !ControlVisual()->IsAlive()) {
        NeedCalcSizes = false;
        return;
    }
    // The caption's text is measured only for a header that shows it, and
    // only once the panel shows or its size follows it: a panel laid out
    // behind a hidden one measures it when it is drawn or laid out shown (a
    // text's first measure makes the font for its size).
    const bool caption = FShowHeader && FShowCaption;
    // This exit leaves NeedCalcSizes set, unlike the others, so the first call after the panel
    // shows does the measuring.
    if (caption && !AHidden && !FAutoSize && !isVisibleWithAllParents()) return;
    FHeaderWidth = MinWidth;
    if (caption) {
        float w = 0, h = 0;
        if (!MeasureCaption(w, h)) {
            NeedCalcSizes = false;
            return;
        }
        FCaptionWidth = w + 4;
        // A text 150 wide gives FCaptionWidth 154 but a header width of 110; a text 60 wide gives
        // 64 for both.
        FHeaderWidth = std::min(FCaptionWidth, 110.0f);
    } else if (FShowHeader && ShowToolBar) {
        // Without a caption each member in the set reserves 10 plus the header's height: three
        // members with the defaults make 10 + 3 * 28 = 94.
        for (int b = 0; b < 16; ++b)
            if (FToolBarSet.Bits() & (1u << b)) FHeaderWidth += 10 + HeaderHeight;
    }
    // The minimum is applied last and so beats the cap of 110: a MinWidth of 130 gives 130.
    FHeaderWidth = std::max(MinWidth, FHeaderWidth);
    NeedCalcSizes = false;
}

void TuPanel::ResetScale(bool recursif) {
    SetZoomScale(1);
    if (!recursif) return;
    // The walk goes down through direct child panels; other child controls keep their scale.
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (auto* p = CachedCast<TuPanel>(Components(i))) p->ResetScale(true);
}

float TuPanel::GetGridPosition(float APosition) {
    if (!SnapToGrid || GridSize == 0) return APosition;
    // With a grid of 2, 7.3 goes to 8. A position halfway goes to the even multiple: 5 gives 2.5
    // steps, rounded to 2, so 4, while 7 gives 8.
    return std::nearbyint(APosition / static_cast<float>(GridSize)) * static_cast<float>(GridSize);
}

void TuPanel::DoOnResize() {
    UpdateScroller();
    PlaceToolBarControls();
}

// ---- showing and hiding ----

bool TuPanel::GetVisible() const {
    if (!TuControlBase::GetVisible()) return false;
    // A floating panel counts as visible only when its window is shown too; off the main thread
    // its own flag decides.
    const TuFloatingFormIntf* f = FormOnMainThread();
    return !f || f->FormShown();
}

void TuPanel::SetVisible(bool v) {
    if (CheckCode.load() != AliveCheckCode) return;
    if (!IsMainThread()) {
        postSetVisible(v);
        return;
    }
    try {
        // The window is made before the base shows the panel, so that the lookup below finds it
        // and can show it.
        if (v && FCanShow) CreateTheForm();
        TuControlBase::SetVisible(v);
        if (TuFloatingFormIntf* f = LiveFloatingForm()) {
            // FVisible is read instead of v, since the base call decides whether the panel really
            // became visible.
            if (FVisible.IsOn())
                f->ShowForm();
            else
                f->HideForm();
        }
        if (v) {
            if (HScrollerPanel) {
                UpdateScroller();
                if (!FAutoReorganization && HScrollerPanel->GetVisible()) doUpdateScroller();
            }
            // Showing comes first because UpdateToolBarSet afterwards hides the members that
            // appear under the mouse; the other way round they would stay visible.
            ShowToolBarControls();
            UpdateToolBarSet();
            FScrollPositionX = FOldScrollPositionX;
        } else {
            // The scroll offset is kept on hiding and put back on the next show. Only the field is
            // written, so no child is shifted by it.
            FOldScrollPositionX = FScrollPositionX;
            if (HScrollerPanel) HScrollerPanel->SetCanShow(false);
        }
        // The switch shows what happened: a panel that may not show stays off.
        if (ShowSwitch && IsLive(ShowSwitch)) SetSwitchSilently(ShowSwitch, FVisible.IsOn());
        // The panel's coming or going changes its owner's layout. Both calls only post, so many
        // children switched in a row cost the owner one pass.
        if (auto* owner = CachedCast<TuPanel>(Owner()); owner && owner->GetVisible()) {
            if (owner->FAutoSize) owner->AutoResize();
            if (owner->FAutoReorganization) owner->Reorganize();
        }
        if (v) {
            PlacePresetPanel();
            if (AutoShowMenu) TryEditCommands();
        }
        // A header measurement put off while the panel was hidden becomes due again.
        NeedCalcSizes = true;
        if (v && FMoreWasVisible) ShowMore(true);
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "SetVisible", GetCaption(), E);
    }
}

void TuPanel::BringToFront() {
    TuControlBase::BringToFront();
    if (TuFloatingFormIntf* f = FormOnMainThread()) f->BringFormToFront();
}

void TuPanel::ProcessSendToTrash(TuControlBase*) {
    // The panel is not freed, it just may no longer show; its show switch can bring it back.
    SetCanShow(false);
}

void TuPanel::SetIsInToolBox(bool V) {
    TuControlBase::SetIsInToolBox(V);
    if (ShowSwitch && IsLive(ShowSwitch)) {
        ShowSwitch->SetCanShow(!V);
        FUserBackGroundBitmapName3 = V ? "toolbar arrow up.png" : "toolbar close.png";
    }
    FIsInToolBox = ToLongBool(V);
    if (const TControlServices& svc = ControlServices(); svc.ReorganizeToolBoxes)
        svc.ReorganizeToolBoxes(this);
}

bool TuPanel::CanShowCommentText() const {
    return !FMinimized && !FReduced && !ExpertPolicy.DisableTips.IsOn();
}

void TuPanel::SetShowHeader(bool V) {
    // Without this test a repeated call would shift the children a second time.
    if (V == (FShowHeader != 0)) return;
    const TControlServices& svc = ControlServices();
    if (!(svc.WorkspaceClearing && svc.WorkspaceClearing())) {
        // Children keep their place relative to the content area: hiding a header of 18 moves a
        // child from top 30 to 12, and showing it again moves it back. A workspace being cleared
        // skips this.
        const float dy = V ? HeaderHeight : -HeaderHeight;
        for (int32_t i = 0; i < ComponentCount(); ++i)
            if (auto* c = CachedCast<TuControlBase>(Components(i));
                c && c->Parent() == this && c->CanResize)
                c->SetTop(c->GetTop() + dy);
    }
    FShowHeader = ToLongBool(V);
    UpdateToolBarSet();
    if (FAutoReorganization) Reorganize();
    if (FAutoSize) AutoResize();
}

// ---- enabling, locking, captions ----

void TuPanel::SetEnabled(bool V) {
    TuControlBase::SetEnabled(V);
    // The state is read back from the base, so the switch shows what was accepted.
    SetSwitchSilently(TBEnable, GetEnabled());
}

void TuPanel::SetEditEnabled(bool V) {
    FEditEnabled = ToLongBool(V);
    // The lock switch is the inverse of the flag: editing allowed means switch off.
    SetSwitchSilently(TBLock, !V);
}

void TuPanel::SetLocked(bool V) {
    TuControlBase::SetLocked(V);
    // After the base call, so the scroller ends in front whatever locking did to the order of the
    // children.
    if (HScrollerPanel && HScrollerPanel->GetVisible()) HScrollerPanel->BringToFront();
}

void TuPanel::SetCaption(const std::string& C) {
    TuControlBase::SetCaption(C);
    if (TuFloatingFormIntf* f = FormOnMainThread()) f->SetFormTitle(GetCaption());
}

void TuPanel::EditSettingsCallBackProc() {
    TuControlBase::EditSettingsCallBackProc();
    PlaceToolBarControls();
}

// ---- colours ----

void TuPanel::SetHeaderColor(TAlphaColor C) {
    FHeaderColor = C;
    globalColor = C;
}

void TuPanel::SetQuickColor(TAlphaColor C) {
    SetHeaderColor(C);
    SetBorderColor(C);
    CommentTextFontColor = Palette(clFontLight);
    HilitedColor = AdjustColorLightSat(C, 1.3f, 1, 0);
    VScrollerColor = AddToColor(GetBackColor(), 30);
    VScrollerBackColor = 0;
    // The scroller ignores quick and global colours, so its thumb colour has to go in through
    // SetHeaderColor.
    if (HScrollerPanel) HScrollerPanel->SetHeaderColor(VScrollerColor);
    if (!KioskPolicy.ModeNoPreset.IsOn() && PresetPanel && IsLive(PresetPanel)) {
        PresetPanel->SetGlobalColor(AdjustColorLightSat(C, 0.7f, 0.5f, 0), 0);
        PresetPanel->SetCaptionFontColor(GetCaptionFontColor());
    }
    uFullPaint();
}

void TuPanel::SetGlobalColor(TAlphaColor C, int32_t) {
    SetQuickColor(C);
    // Loaded once, so both adjustments use the same factor even if it changes meanwhile.
    const float f = clGlobalColorBackGroundFactor.load();
    SetBackColor(AdjustColorLightSat(C, f, f, 0));
}

void TuPanel::UpdateCommentFontName() {
    const TStringList* fonts = TarvoFontList();
    const int32_t count = fonts ? static_cast<int32_t>(fonts->size()) : 0;
    // Index 0, the last entry and anything outside the list give the empty name: with 5 fonts, 1
    // to 3 name one. A missing list counts as 0 entries and gives the empty name too.
    CommentFontName = CommentFontIndex >= 1 && CommentFontIndex < count - 1
                          ? (*fonts)[static_cast<size_t>(CommentFontIndex)]
                          : std::string();
}

uint32_t TuPanel::GetCommentFontStyle() const {
    return (CommentFontBold ? 1u : 0u) | (CommentFontItalic ? 2u : 0u) | (CommentFontUnderline ? 4u : 0u);
}

// ---- properties ----

void TuPanel::SetAutoReorganization(bool V) {
    FAutoReorganization = ToLongBool(V);
    if (V) Reorganize();
    uPaintParent();
}

void TuPanel::SetAutoSize(bool V) {
    FAutoSize = ToLongBool(V);
    if (V) AutoResize();
    uPaintParent();
}

void TuPanel::SetCommentText(const std::string& S) {
    FCommentText = S;
    // An empty text frees the list, so a null list means there is no comment; otherwise the
    // existing list is refilled.
    if (S.empty()) {
        FCommentStringList.reset();
        return;
    }
    if (!FCommentStringList) FCommentStringList = std::make_unique<std::vector<std::string>>();
    *FCommentStringList = SplitCommaText(S, true);
}

void TuPanel::SetArrayFade(TDataArray* ATargArray, int32_t AIndex, float value) {
    // A fade may outlive the size its array had when it began, so a null array or an index outside
    // it is ignored: with 4 elements, 0 to 3 are written.
    if (ATargArray && AIndex >= 0 && AIndex < static_cast<int32_t>(ATargArray->size()))
        (*ATargArray)[static_cast<size_t>(AIndex)] = value;
}

} // namespace tarvo
