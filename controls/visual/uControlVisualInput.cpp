// TuControlBaseVisual: pointer input (mouse, wheel, touch gestures), the
// clicked-control bookkeeping and the wheel zoom.
#include <algorithm>
#include <exception>

#include "controls/standard/uListbox.h"
#include "controls/base/uDMXLearn.h"
#include "controls/visual/uListboxOverlay.h"
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uHintManager.h"
#include "controls/visual/uVisualServices.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"

namespace tarvo {

namespace {

// The wheel-zoom target of the application; read back through the id registry.
TuControlBase* gWheelZoomTarget = nullptr;

// The control a press started on and its bounds then (main thread): its
// release marks the workspace changed only when the press moved or resized it.
struct TPressed {
    // Compared by address only and never dereferenced, so it may outlive the control.
    const TuControlBase* Control = nullptr;
    float Left = 0, Top = 0, Width = 0, Height = 0;
    bool Moved(const TuControlBase& C) const {
        // An exact comparison: the smallest change of position or size counts. Another control
        // than the pressed one gives false.
        return &C == Control &&
               (C.FLeft != Left || C.FTop != Top || C.FWidth != Width || C.GetHeight() != Height);
    }
};
TPressed gPressed;

void PostTo(TuControlBase& C, TMessagesQueueType Q, intptr_t WParam, intptr_t LParam, int32_t DelayMs = 0) {
    // Without a handler for the queue the message is dropped silently. The control is sender and
    // receiver at once.
    if (TuMessagesHandler* h = MessagesHandler(Q))
        h->uPostMessage(&C, &C, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&C)),
                        MsgControl, WParam, LParam, DelayMs);
}

bool LearnSwitchOn() {
    return LearnModeOn();
}

void TryEditSettings(TuControlBase* C, bool AForceShow, bool AForceReedit, bool AIgnorePin, bool ARecreate) {
    if (const auto& f = VisualServices().TryEditSettings)
        f(C, AForceShow, AForceReedit, AIgnorePin, ARecreate);
}

void TryEditCommands(TuControlBase& C) {
    if (C.CanEditCommands) C.doEditCommands(false);
}

void TraceInputError(TuControlBase* C, const char* AProc, const std::exception& E) {
    TraceExceptionObjProcIdent(C, AProc, C ? C->FCaption : std::string(), E);
}

} // namespace

TuControlBase* WheelZoomTarget() {
    // The pointer may outlast its control, so it is checked at each reading instead of being
    // cleared when the control goes.
    return IsLive(gWheelZoomTarget) ? gWheelZoomTarget : nullptr;
}

// ---- press ----

void TuControlBaseVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    TuControlBase* c = ControlBase;
    try {
        // In help mode the press ends here: it is not recorded as last click, does not change the
        // zoom target and reaches no other handler.
        if (ProcessHelpMouseDown(X, Y)) return;
        // Recorded before the buttons are told apart, so middle and right presses set the
        // wheel-zoom target too.
        SetLastClickedControl();
        if (Button == TMouseButton::mbMiddle) {
            // The middle button is reported as a wheel press and skips the base class. MouseUp
            // treats it the same way, so the two stay paired.
            RetreiveWheelInfo(wDown, 0);
            MouseMiddleDown = true;
            return;
        }
        // A press may start a move or a resize: its release tells.
        if (c->Parent() && c->Parent()->IsPanel()) gPressed = {c, c->FLeft, c->FTop, c->FWidth, c->GetHeight()};
        TRectangle::MouseDown(Button, Shift, X, Y);
        // The base handler can run code that destroys the control, so it is checked again before c
        // is used.
        if (IsDestroyed()) return;
        const bool ctrl = (Shift & (ssCtrl | ssCommand)) != 0;
        // A right press within 200 ms of a touch does not open the settings: with a touch at 1000
        // and a press at 1150 it goes on to BasicMouseDown like an ordinary press. Ctrl or Command
        // leads there as well.
        if (Button == TMouseButton::mbRight && !ctrl && VisualNowMs() - TouchPolicy.lastTouchTime > 200) {
            const TControlServices& cs = ControlServices();
            // Controls that sit on the main settings panel do not open settings for themselves.
            const bool inMainSettings =
                c->Parent() && cs.IsMainSettingsPanel && cs.IsMainSettingsPanel(c->Parent());
            // Shift opens the settings even where CanEditSettings is off, and also asks for them
            // to be created anew.
            if (!inMainSettings && (c->CanEditSettings || (Shift & ssShift)))
                TryEditSettings(c, true, true, true, (Shift & ssShift) != 0);
            TryEditCommands(*c);
            // This branch returns without BasicMouseDown, so MouseLeftDown is not set by it. The
            // right flag alone lets BasicMouseMove start a drag.
            MouseRightDown = true;
            c->Notify(ncRightDown);
            return;
        }
        // Posted and not called, so renaming starts after this press has been handled. The press
        // itself carries on below.
        if (Shift & ssAlt) PostTo(*c, qtMain, c->CallBackID, ncRename);
        // The second press of a double click is left to DblClick, so it is not handled as one more
        // single press.
        if (!(Shift & ssDouble)) BasicMouseDown(X, Y, Button);
    } catch (const std::exception& e) {
        TraceInputError(c, "MouseDown", e);
    }
}

bool TuControlBaseVisual::BasicMouseDown(float X, float Y, TMouseButton Button) {
    // The result is false only when learn mode has taken the press; a destroyed control and an
    // exception both give true.
    if (IsDestroyed()) return true;
    TuControlBase& c = *ControlBase;
    try {
        // A press on the control being edited closes its editor without applying the text.
        if (TarvoSettings.CurrentLocalEditControlVisual == this) HideEdit();
        const TVisualServices& s = VisualServices();
        // An ordinary press does not force the settings to show. Left-menu controls and the patch
        // are left out, so using them does not change what is being edited.
        if (c.CanEditSettings && !(s.IsInLeftMenu && s.IsInLeftMenu(&c)) && !(s.IsPatch && s.IsPatch(&c)))
            TryEditSettings(&c, false, true, false, false);
        LastMouseDownTime = LastMouseMoveTime = VisualNowMs();
        // Stored multiplied by the control's zoom. BasicMouseMove scales its point in the same way
        // before it compares the two.
        LastMouseDownPos = {X * c.FZoomScale, Y * c.FZoomScale};
        LastMouseDownPosPC = {c.GetCenterPosXpc(), c.GetCenterPosYpc()};
        c.SpeedX = c.SpeedY = 0;
        LastMouseMoveCtrlPos = {c.FLeft, c.FTop};
        // A press anywhere but on its rows closes an open combo pop-up.
        if (TuGlobalListBoxPanel* p = ComboPopup();
            p && p->GetVisible() && static_cast<TuControlBase*>(p->LB) != &c) {
            p->SetCanShow(false);
            // Closing the pop-up can take this visual with it, so the check is repeated.
            if (IsDestroyed()) return true;
        }
        const bool learn = LearnSwitchOn();
        // Learn mode selects even controls that cannot be selected otherwise.
        if (c.CanBeSelected || learn) c.SetSelected(true);
        // In learn mode the press arms the control and does not operate it: the return comes
        // before MouseLeftDown, ncMouseDown and the patch run. The learn switch itself is exempt,
        // so it can still be turned off.
        if (learn && !(s.IsLearnSwitch && s.IsLearnSwitch(&c)) && c.CanRemote) {
            for (const intptr_t id : c.LearnModeArmMessages())
                PostTo(c, qtAsync, id, 0);
            return false;
        }
        // Recording starts before ncMouseDown is sent, so what the press changes comes after the
        // start. AutoRecOnClick is enough alone; during a global recording a control joins unless
        // it already records or is the automation switch.
        if (!KioskPolicy.ModeNoRecAutomation.IsOn() && s.StartRecord &&
            (c.AutoRecOnClick || (TarvoSettings.IsRecording.IsOn() && !c.IsRecording &&
                                  !(s.IsRecAutomationSwitch && s.IsRecAutomationSwitch(&c)))))
            s.StartRecord(&c);
        MouseLeftDown = true;
        if (Button == TMouseButton::mbLeft) c.Notify(ncMouseDown);
        if (Button == TMouseButton::mbRight) c.Notify(ncRightDown);
        RetreiveMouseInfo(msDown, X, Y);
        ApplyIsOnTop();
        // Runs after the notifications and reports, so the patch works with the state the press
        // has left. The patch control does not run itself.
        if (!(s.IsPatch && s.IsPatch(&c))) ProcessPatchDataOnly();
        TryEditCommands(c);
    } catch (...) {
    }
    // Also reached after an exception, which is swallowed: the steps done before it stand.
    return true;
}

// ---- move ----

void TuControlBaseVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (IsDestroyed() || TouchMoveProtect()) return;
    try {
        // Kept in a field because BasicMouseMove gets no shift state but needs it for the
        // Ctrl+Shift drag.
        FLastShift = Shift;
        TRectangle::MouseMove(Shift, X, Y);
        if (!IsDestroyed()) BasicMouseMove(X, Y);
    } catch (const std::exception& e) {
        TraceInputError(ControlBase, "MouseMove", e);
    }
}

void TuControlBaseVisual::BasicMouseMove(float X, float Y) {
    if (IsDestroyed()) return;
    TuControlBase& c = *ControlBase;
    try {
        LastMouseMoveTime = VisualNowMs();
        LastMouseMoveCtrlPos = {c.FLeft, c.FTop};
        // CreateEdit takes the Y from here to place the caption editor at the height of the
        // pointer.
        LastMouseMovePos = {X, Y};
        // Posted on each move with the hint delay. Identical queued messages merge, so a moving
        // pointer does not pile them up.
        PostTo(c, qtGraphic, idShowDragHint, 0, ExpertPolicy.hintDelayms);
        const TVisualServices& s = VisualServices();
        if (s.UpdateDraggedWirePositions) s.UpdateDraggedWirePositions(&c);
        c.FMouseOver = LongBoolTrue;
        setParentMouseOver(true);
        if (TarvoSettings.HelpModeActivated.IsOn()) SetCursor(TCursor::crHelp);
        // The resize edge is chosen only while the left flag is off. During a press it stays as it
        // was, so the pointer can leave the edge without ending the resize.
        if (!MouseLeftDown) {
            GetResizeState(X, Y);
            ChangeCursor(X, Y);
        }
        ProcessFloating(X, Y);
        // Moving the control can lead to its destruction, so it is checked before the resize step.
        if (IsDestroyed()) return;
        ProcessResizeState(X, Y);
        // Drag start: the pointer leaves the press point far enough.
        TuControlBase* src = (c.DragTarget && VisualOf(c.DragTarget)) ? c.DragTarget : &c;
        // Ctrl+Shift drags any control, even one without CanDrag.
        const bool wants = src->CanDrag || ((FLastShift & ssCtrl) && (FLastShift & ssShift));
        // With two fingers or more the movement belongs to a gesture and starts no drag.
        if (wants && (MouseLeftDown || MouseRightDown) && TouchPolicy.TouchCount <= 1) {
            TuControlBaseVisual* sv = VisualOf(src);
            if ((c.FloatingPanelX || c.FloatingPanelY) && c.Parent()) {
                TuControlBase* p = c.Parent();
                // A floating control moves inside its parent, so its drag starts only once the
                // pointer is more than 25 outside. With a parent 400 wide and the control at 380,
                // X = 50 gives 430, past 425, and the drag begins.
                const float px = c.FLeft + X, py = c.FTop + Y;
                if (sv && (px < -25 || py < -25 || px > p->FWidth + 25 || py > p->GetHeight() + 25))
                    sv->BeginDragOfControl();
            } else if (ResizeState < trsLeft || ResizeState > trsBottom) {
                // Each axis is tested alone, in zoomed units. At zoom 2 a move of 8 counts as 16
                // and starts the drag; at zoom 1 a move of 10 right and 10 down does not. An edge
                // being resized rules the drag out.
                if (sv && (std::abs(LastMouseDownPos.X - X * c.FZoomScale) > 15 ||
                           std::abs(LastMouseDownPos.Y - Y * c.FZoomScale) > 15))
                    sv->BeginDragOfControl();
            }
        }
        // Starting the drag may have destroyed the control, and c is used again below.
        if (IsDestroyed()) return;
        if (c.ReportMouseMove) {
            c.Notify(ncMouseMove);
            RetreiveMouseInfo(msMove, X, Y);
        }
        // A plain hover does not run the patch; a move with the button held does.
        if (MouseLeftDown) ProcessPatchDataOnly();
    } catch (const std::exception& e) {
        TraceInputError(&c, "MouseMove", e);
    }
}

// ---- release ----

void TuControlBaseVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    // A release that the touch protection claims is ignored as a whole, so flags and capture stay
    // as they are.
    if (TouchProtectUp() || IsDestroyed()) return;
    try {
        if (Button == TMouseButton::mbMiddle) {
            // Counterpart of the middle press in MouseDown: it bypasses the base class and
            // BasicMouseUp.
            RetreiveWheelInfo(wUp, 0);
            MouseMiddleDown = false;
            return;
        }
        TRectangle::MouseUp(Button, Shift, X, Y);
        if (!IsDestroyed()) BasicMouseUp(X, Y, Button);
    } catch (const std::exception& e) {
        TraceInputError(ControlBase, "MouseUp", e);
    }
}

void TuControlBaseVisual::BasicMouseUp(float X, float Y, TMouseButton Button) {
    if (IsDestroyed()) return;
    TuControlBase& c = *ControlBase;
    try {
        // A press that started on another control ends there too.
        auto* last = static_cast<TuControlBase*>(TarvoSettings.LastClickedControl);
        // The pointer can be released over another control than the one pressed. That one still
        // needs its own release, or its pressed state would last.
        if (last && last != &c && IsLive(last)) {
            if (TuControlBaseVisual* lv = VisualOf(last)) {
                // Cleared before the nested call, whose BasicMouseUp then finds no last control
                // and does not call back here.
                TarvoSettings.LastClickedControl = nullptr;
                try {
                    lv->MouseUp(TMouseButton::mbLeft, 0, X, Y);
                } catch (...) {
                }
            }
        }
        if (IsDestroyed()) return;
        // Compared before the record is reset below. A click that leaves the bounds alone does not
        // mark the workspace as changed.
        if (gPressed.Moved(c)) c.MarkWorkspaceChanged();
        // Only the pressed control's own release clears the record, so another control's release
        // cannot lose it.
        if (gPressed.Control == &c) gPressed = {};
        const TVisualServices& s = VisualServices();
        if (s.SetDragHint) s.SetDragHint("");
        if (s.SetDraggedModularControl) s.SetDraggedModularControl(nullptr);
        ResizeState = trsNone;
        if (Button == TMouseButton::mbLeft) MouseLeftDown = false;
        if (Button == TMouseButton::mbRight) MouseRightDown = false;
        if (Button == TMouseButton::mbMiddle) MouseMiddleDown = false;
        if (IsCaptured()) ReleaseCapture();
        SetIsDragedOver(false);
        // Closes the caption editor only when its 15 s deadline has passed, whichever visual it
        // belongs to.
        TryHideEdit();
        if (Button == TMouseButton::mbLeft) c.Notify(ncMouseUp);
        RetreiveMouseInfo(msUp, X, Y);
        LastMouseUpTime = VisualNowMs();
        LastMouseUpPos = {X, Y};
        // Works on a copy of the child list, as a release may add or remove children. Children
        // still pressed are released too, and each does the same for its own.
        for (TControl* ch : std::vector<TControl*>(Children()))
            if (auto* cv = dynamic_cast<TuControlBaseVisual*>(ch);
                cv && !cv->IsDestroyed() && cv->MouseLeftDown)
                cv->BasicMouseUp(X, Y, Button);
        if (!(s.IsPatch && s.IsPatch(&c))) ProcessPatchDataOnly();
        RetreiveMouseInfo(msUp, X, Y);
        // Comes after the patch run, so the effect of the release falls within the recording.
        // Recordings not started by a click go on.
        if (c.IsRecording && c.AutoRecOnClick && s.StopRecord) s.StopRecord(&c);
    } catch (const std::exception& e) {
        TraceInputError(&c, "MouseUp", e);
    }
}

// ---- double click, hover ----

void TuControlBaseVisual::DblClick() {
    if (IsDestroyed()) return;
    TRectangle::DblClick();
    // The base handler may destroy the control, and ControlBase is needed right after.
    if (IsDestroyed()) return;
    if (ControlBase->ShowPatchOnDblClick) PostTo(*ControlBase, qtMain, idShowPatch, 0);
    BasicMouseDblClick();
}

void TuControlBaseVisual::BasicMouseDblClick() {
    if (IsDestroyed() || !Visible()) return;
    TuControlBase& c = *ControlBase;
    if (LearnSwitchOn()) {
        // In learn mode a double click resets the control's remote line; the usual notification
        // and reports still follow.
        if (const auto& f = VisualServices().ResetRemoteLine) f(&c);
        c.uFullPaint();
    }
    c.Notify(ncDblClick);
    RetreiveMouseInfo(msDblClick, 0, 0);
    ProcessPatchDataOnly();
}

bool TuControlBaseVisual::ProcessHelpMouseDown(float, float) {
    // A control with HelpDisabled works as usual in help mode. For the others the press is used up
    // even when no help service is installed.
    if (TarvoSettings.HelpModeActivated.IsOn() && !ControlBase->HelpDisabled) {
        if (const auto& f = VisualServices().ShowHelp) f(ControlBase);
        return true;
    }
    return false;
}

void TuControlBaseVisual::SetLastClickedControl() {
    TarvoSettings.LastClickedControl = ControlBase;
    SetLatestClickedControlForZoom();
}

void TuControlBaseVisual::SetLatestClickedControlForZoom() {
    TuControlBase& c = *ControlBase;
    // The control itself comes first, then its SourceZoom. A left-menu control that offers neither
    // keeps the present target, so a click in the menu does not lose it; any other control clears
    // it.
    if (c.CanZoom)
        gWheelZoomTarget = &c;
    else if (c.SourceZoom && IsLive(c.SourceZoom) && c.SourceZoom->CanZoom)
        gWheelZoomTarget = c.SourceZoom;
    else if (!(VisualServices().IsInLeftMenu && VisualServices().IsInLeftMenu(&c)))
        gWheelZoomTarget = nullptr;
}

void TuControlBaseVisual::DoMouseEnter() {
    TRectangle::DoMouseEnter();
    if (IsDestroyed()) return;
    TuControlBase& c = *ControlBase;
    c.FMouseOver = LongBoolTrue;
    setParentMouseOver(true);
    c.ShowHint();
    // Showing the hint may run other code, so the control is checked again before the repaint and
    // the handler.
    if (IsDestroyed()) return;
    if (c.CanAnimate) Repaint();
    if (const auto* h = c.HandlersIfAny(); h && h->OnMouseEnter) h->OnMouseEnter(&c);
}

void TuControlBaseVisual::DoMouseLeave() {
    TRectangle::DoMouseLeave();
    if (IsDestroyed()) return;
    TuControlBase& c = *ControlBase;
    c.FMouseOver = 0;
    // The text is emptied first, because the next call shows whatever text is set.
    if (const auto& f = VisualServices().SetDragHint) f("");
    ShowDragHint(&c); // without a text: hidden
    if (IsDestroyed()) return;
    if (c.CanAnimate) Repaint();
    if (const auto* h = c.HandlersIfAny(); h && h->OnMouseLeave) h->OnMouseLeave(&c);
}

void TuControlBaseVisual::setParentMouseOver(bool AValue) {
    // Reaches the direct parent only, not the panels above it.
    if (TuControlBase* p = ControlBase->Parent()) p->FMouseOver = ToLongBool(AValue);
}

// ---- module reports ----

void TuControlBaseVisual::RetreiveMouseInfo(TPanelMouseState AState, float X, float Y) {
    TuControlBase& c = *ControlBase;
    TuControlBase* m = c.GetModuleParent();
    const TControlServices& cs = ControlServices();
    // Nothing is reported without a live module parent, nor for controls placed directly on the
    // main settings panel.
    if (!IsLive(m) || (c.Parent() && cs.IsMainSettingsPanel && cs.IsMainSettingsPanel(c.Parent()))) return;
    if (const auto& f = VisualServices().RetreiveMouseInfo) f(m, &c, AState, X, Y);
}

void TuControlBaseVisual::RetreiveWheelInfo(TPanelWheelState AState, int32_t AWheelDelta) {
    TuControlBase& c = *ControlBase;
    TuControlBase* m = c.GetModuleParent();
    // Only the module's own pan control reports the wheel. This holds for the middle button too,
    // which uses the same route.
    if (!IsLive(m) || m->GetPanCtrl() != &c) return;
    if (const auto& f = VisualServices().RetreiveWheelInfo) f(m, &c, AState, AWheelDelta);
}

void TuControlBaseVisual::ProcessPatchDataOnly() {
    // Checks for itself that the visual is alive, because callers run it after notifications that
    // may have destroyed the control.
    if (CheckCode == VisualAliveCode && ControlBase) ControlBase->ProcessPatchDataOnly();
}

// ---- wheel and zoom ----

void TuControlBaseVisual::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
    if (IsDestroyed()) return;
    FLastShift = Shift;
    ProcessWheelZoom(WheelDelta, Handled);
    ProcessPatchDataOnly();
}

void TuControlBaseVisual::ProcessWheelZoom(int32_t WheelDelta, bool& Handled) {
    TuControlBase& c = *ControlBase;
    // A delta of 0 counts as wheel down here.
    c.Notify(WheelDelta > 0 ? ncWheelUp : ncWheelDown);
    RetreiveWheelInfo(wWheel, WheelDelta);
    // Keeps the direction and drops the amount: 120 becomes 1, -240 becomes -1, 0 stays 0.
    MouseWheelProcessing = std::clamp(WheelDelta, -1, 1);
    // One pending end-of-wheel message, always 100 ms after the last tick.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->DeleteMessage(&c, MsgControl, c.CallBackID, ncWheelStill);
    PostTo(c, qtMain, c.CallBackID, ncWheelStill, 100);
    // With wheel zoom disabled the notifications above have still gone out, and Handled keeps the
    // caller's value.
    if (ExpertPolicy.DisableMouseWheelZoom.IsOn()) return;
    Handled = false;
    TuControlBase* t = WheelZoomTarget();
    // A target that names a live SourceZoom passes the zoom on to it, one step only.
    if (t && t->SourceZoom && IsLive(t->SourceZoom)) t = t->SourceZoom;
    // The control zoomed is the one chosen by the last click, not the one under the pointer.
    // Handled turns true only if a zoom message is posted.
    if (t && t->CanZoom && VisualOf(t)) {
        PostTo(*t, qtMain, WheelDelta > 0 ? idZoomIn : idZoomOut, 0);
        Handled = true;
    }
}

float TuControlBaseVisual::GetZoomFactor() const {
    // Shift or touch gives steps of 0.5 % for fine work, against 5 % otherwise: from 1.0 one step
    // leads to 1.005 or 1.05.
    return (TarvoSettings.ShiftPressed || TouchPolicy.isTouching.IsOn()) ? 1.005f : 1.05f;
}

void TuControlBaseVisual::doZoomPlus(float AFactor) {
    // The scale stops at 5: 4.9 × 1.05 would be 5.145 and becomes 5.0.
    ControlBase->SetZoomScale(std::min(ControlBase->FZoomScale * AFactor, 5.0f));
    RealignParent();
}

void TuControlBaseVisual::doZoomMoins(float AFactor) {
    // Dividing by the factor makes one step out undo one step in, except at the limits. The floor
    // is 0.2: 0.205 / 1.05 is about 0.195 and becomes 0.2.
    ControlBase->SetZoomScale(std::max(ControlBase->FZoomScale / AFactor, 0.2f));
    RealignParent();
}

void TuControlBaseVisual::doApplyZoomCoeff(float AScale) {
    // Sets the scale itself instead of multiplying the present one, within the same limits of 0.2
    // and 5.
    ControlBase->SetZoomScale(std::clamp(AScale, 0.2f, 5.0f));
    RealignParent();
}

// ---- touch gestures ----

void TuControlBaseVisual::DoGesture(const TGestureEventInfo& Info, bool& Handled) {
    if (IsDestroyed()) return;
    const float x = Info.Location.X, y = Info.Location.Y;
    switch (Info.GestureID) {
    case TInteractiveGesture::LongHold:
        // Three fingers or more count as a double hold.
        Info.Fingers >= 2 ? doLongHoldDouble(x, y) : doLongHoldSingle(x, y);
        break;
    case TInteractiveGesture::ShortHold:
        Info.Fingers >= 2 ? doShortHoldDouble(x, y) : doShortHoldSingle(x, y);
        break;
    case TInteractiveGesture::Pan:
    case TInteractiveGesture::Zoom:
        // Pan and zoom share one route and differ only in the ID. The values go as X, Y, distance,
        // angle and flags, in this order.
        doFillGestureInfo(int32_t(Info.GestureID), x, y, float(Info.Distance), float(Info.Angle),
                          float(Info.Flags));
        break;
    default:
        // An unknown gesture leaves Handled as it was, so the caller can still deal with it.
        return;
    }
    Handled = true;
}

void TuControlBaseVisual::doFillGestureInfo(int32_t ID, float D1, float D2, float D3, float D4, float D5) {
    if (TouchPolicy.TouchTraceGesture.IsOn())
        TraceToPanel("gesture: pan " + std::to_string(ID), false, tmTraceOnly);
    ControlBase->doFillGestureInfo(ID, D1, D2, D3, D4, D5);
}

namespace {
void TraceGesture(const char* AName) {
    if (TouchPolicy.TouchTraceGesture.IsOn())
        TraceToPanel(std::string("gesture: ") + AName, false, tmTraceOnly);
}
} // namespace

void TuControlBaseVisual::doLongHoldSingle(float, float) {
    TraceGesture("Long Hold Single");
    ProcessPatchDataOnly();
}
void TuControlBaseVisual::doShortHoldSingle(float, float) {
    // Unlike the other three holds, this one only traces and does not run the patch.
    TraceGesture("Short Hold Single");
}
void TuControlBaseVisual::doLongHoldDouble(float, float) {
    TraceGesture("Long Hold Double");
    ProcessPatchDataOnly();
}
void TuControlBaseVisual::doShortHoldDouble(float, float) {
    TraceGesture("Short Hold Double");
    ProcessPatchDataOnly();
}

} // namespace tarvo
