// TuControlBase: change delivery, the control's own message handler, paint
// requests and key notifications.
#include <exception>

#include "controls/base/uControlBase.h"
#include "core/log/uMainThread.h"
#include "core/services/uMessages.h"

namespace tarvo {

namespace {

// Routes a control's events to whoever listens and carries out the commands that come back as
// messages. Senders such as Notify pick a listener and, unless it is a direct callback, queue the
// message through Post, which does nothing when the queue has no handler. CallBack is the
// receiving end and reads WParam as the command and LParam as its argument or notification code.
// Paint requests share the PaintAsked flag, which uFullPaint sets when it queues a message and
// CallBackPaint clears, so repeated requests collapse into one. Key events go through NotifyKey to
// the control's own callback, or else to its module.
void Post(TMessagesQueueType AQueue, TuComponent* ASenderTarget, const TCallBackProc& ACallBack, intptr_t Msg,
          intptr_t WParam, intptr_t LParam) {
    if (TuMessagesHandler* h = MessagesHandler(AQueue))
        h->uPostMessage(ASenderTarget, ASenderTarget, ACallBack, Msg, WParam, LParam, 0);
}

} // namespace

// At most one listener gets the event, the first one set in the order direct, video, async, main.
// A direct callback runs here, on the caller's thread and before this method returns; the others
// run later from their queue.
void TuControlBase::doCallBack3(intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (DirectCallBackProc)
        DirectCallBackProc(this, Msg, WParam, LParam);
    else if (VideoCallBackProc)
        Post(qtVideo, this, VideoCallBackProc, Msg, WParam, LParam);
    else if (AsyncCallBackProc)
        Post(qtAsync, this, AsyncCallBackProc, Msg, WParam, LParam);
    else if (CallBackProc)
        Post(qtMain, this, CallBackProc, Msg, WParam, LParam);
}

void TuControlBase::doCallBack1(intptr_t LParam) {
    // An identifier of -1 means the control has none, so nothing is sent.
    if (CallBackID != -1) doCallBack3(MsgControl, CallBackID, LParam);
}

// Unlike doCallBack3, this does not consider VideoCallBackProc, and it reports to the module as
// well as to the control's own listener.
void TuControlBase::Notify(intptr_t ALParam) {
    if (DirectCallBackProc)
        DirectCallBackProc(this, MsgControl, CallBackID, ALParam);
    else if (AsyncCallBackProc)
        Post(qtAsync, this, AsyncCallBackProc, MsgControl, CallBackID, ALParam);
    else if (CallBackProc)
        Post(qtMain, this, CallBackProc, MsgControl, CallBackID, ALParam);
    TuControlBase* m = GetModuleParent();
    // The module is told through the main queue whichever listener ran above, so a control with an
    // async callback produces two messages. The module recognises the control by CallBackID in
    // WParam.
    if (IsLive(m))
        Post(qtMain, m, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(m)), MsgControl,
             CallBackID, ALParam);
}

void TuControlBase::ProcessPatchDataOnly() {
    TuControlBase* m = GetModuleParent();
    // The destination is the patch that holds the module, so without a live module inside a patch
    // there is nobody to tell.
    if (IsDestroyed() || !IsLive(m) || !m->PatchParent) return;
    TuComponent* patch = m->PatchParent;
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, patch, MakeCallBack<&TuComponent::CallBack>(patch), MsgControl, idPatchDataOnly,
                        0, 0);
}

// The order of the tests matters. Identifiers whose LParam is a value come first, because 0 is a
// valid value for them; after that LParam 0 means a plain command, and anything else is a
// notification code.
void TuControlBase::CallBack(TuComponent*, intptr_t, intptr_t WParam, intptr_t LParam) {
    TuControlVisualIntf* v = ControlVisual();
    // EditCommands posts 1 to force a re-edit and 0 otherwise, so this must be handled before the
    // LParam == 0 branch below.
    if (WParam == idEditCommands) {
        if (!IsDestroyed()) doEditCommands(LParam == 1);
        return;
    }
    if (WParam == idSetVisible) {
        SetVisible(LParam == 1);
        return;
    }
    if (WParam == idShowDragHint) { // the hint belongs to the visual side
        if (v && v->IsAlive()) v->HandleMessage(WParam, LParam);
        return;
    }
    if (WParam == idReplayDrop) { // LParam: the drop's number, so that queued drops stay apart
        if (v && v->IsAlive()) v->HandleMessage(WParam, LParam);
        return;
    }
    // Settings, remote and patch identifiers get the first chance; only those it answers with
    // false reach the switch.
    if (LParam == 0 && CallBackSettingsCommand(WParam)) return;
    if (LParam == 0) {
        switch (WParam) {
        case idAlsoVisibleInIBChanged:
            if (TControlServices& svc = ControlServices(); svc.IBAddOrRemove)
                if (TuControlBase* wkp = GetParentWorkspace())
                    svc.IBAddOrRemove(wkp, this, AlsoVisibleInIB > 0);
            break;
        case idUpdateCluster:
            updateCluster();
            break;
        case idRandomize:
            Randomize();
            break;
        case idReset:
            doReset();
            break;
        // The shown identifier is copied after the renewal, otherwise FExtras would keep the old
        // one.
        case idRecreateAllID:
            recreateAllID();
            if (FExtras) FExtras->ShownUID = UIDStr();
            break;
        case idClearRecord:
            ClearRecord();
            uFullPaint();
            break;
        case idSetAutoRecOnClick:
            SetAutoRecOnClick();
            break;
        case idCaptionFontIndexChanged: {
            const TStringList* fonts = TarvoFontList();
            // Index 0 does not pick a font from the list. With three fonts, 1 and 2 select an
            // entry, while -1, 0 and 3 give the default name, as does a missing list.
            if (fonts && FCaptionFontIndex >= 1 && FCaptionFontIndex < static_cast<int32_t>(fonts->size()))
                FCaptionFontName = (*fonts)[static_cast<size_t>(FCaptionFontIndex)];
            else
                FCaptionFontName = TarvoSettings.DefaultFontName;
            break;
        }
        case idApplyGeometry:
            ApplyGeometry();
            break;
        case idHiliteEnd:
            Hilited = 0;
            uFullPaint();
            break;
        case idZoomIn:
            DoZoomPlusTouch();
            break;
        case idZoomOut:
            DoZoomMoinsTouch();
            break;
        case idShowInfo:
            ShowInfo();
            break;
        case idUpdateVCA:
            if (!KioskPolicy.ModeNoMixer.IsOn()) updateVCA();
            break;
        case idApplyGlobalColor:
            SetGlobalColor(globalColor, 0);
            break;
        case idApplyPosition:
            ApplyPosition();
            break;
        case idForceRealign:
            if (v) v->ForceRealign();
            break;
        case idBringToFront:
            BringToFront();
            break;
        case idApplyPositionNow:
            MoveVisual();
            break;
        case idCopyControlSize:
            CopyControlSize();
            break;
        case idPasteControlSize:
            PasteControlSize();
            break;
        case idCopyControlDesign:
            CopyControlDesign();
            break;
        case idPasteControlDesign:
            PasteControlDesign();
            break;
        case idCopyControlColor:
            CopyControlColor();
            break;
        case idPasteControlColor:
            PasteControlColor();
            break;
        default:
            // The visual's own work (screenshot, replayed drop), or identifiers of later units.
            if (v && v->IsAlive()) v->HandleMessage(WParam, LParam);
            break;
        }
        return;
    }
    // Modes of DisableAltClickToRename: 0 permits renaming, 2 permits it only outside kiosk mode,
    // and any other value blocks it.
    if (LParam == ncRename && WParam == CallBackID) {
        int32_t mode = ExpertPolicy.DisableAltClickToRename;
        if (v && (mode == 0 || (mode == 2 && !KioskPolicy.State.IsOn()))) v->EditCaption();
    } else if (WParam == idEditCaption && v) {
        v->EditCaption();
    } else if (LParam == ncWheelStill) {
        if (v) v->ClearWheelProcessing();
        uFullPaint();
    }
}

// ---- paint requests ----

void TuControlBase::uFullPaint() {
    // Set even for a hidden control, for which no message is queued, so the need for a full
    // repaint is remembered.
    NeedFullRepaint = LongBoolTrue;
    if (GetVisible() && !IsDestroyed()) {
        TuControlBase* p = LiveParent();
        // The exchange comes last, so the flag is taken only when neither this control nor its
        // parent has a request pending. It returns the former value, so of two threads arriving
        // together only the one that reads 0 posts; three calls before the queue runs give one
        // message.
        if (!PaintAsked.IsOn() && !(p && p->PaintAsked.IsOn()) && PaintAsked.exchange(LongBoolTrue) == 0)
            if (TuMessagesHandler* h = MessagesHandler(qtGraphic))
                h->uPostMessage(this, this, MakeCallBack<&TuControlBase::CallBackPaint>(this), MsgControl,
                                idPaint, 0, 0);
    }
    NeedUpdate = LongBoolTrue;
}

void TuControlBase::CallBackPaint(TuComponent*, intptr_t, intptr_t, intptr_t) {
    // Cleared before invalidating, so that a request arriving from now on queues a new message
    // instead of being taken for this one.
    PaintAsked = 0;
    uInvalidate();
}

void TuControlBase::uInvalidate() {
    TuControlVisualIntf* v = ControlVisual();
    // Called from another thread this does nothing; callers there must go through uFullPaint or
    // uCursorPaint, which use the graphic queue.
    if (!IsDestroyed() && GetVisible() && v && v->IsAlive() && IsMainThread()) v->Invalidate();
}

void TuControlBase::uCursorPaint() {
    if (IsDestroyed() || !GetVisible()) return;
    // Neither NeedFullRepaint nor PaintAsked is touched, so each call queues its own message.
    // WParam can be 0 because CallBackPaint ignores its arguments.
    if (TuMessagesHandler* h = MessagesHandler(qtGraphic))
        h->uPostMessage(this, this, MakeCallBack<&TuControlBase::CallBackPaint>(this), MsgControl, 0, 0, 0);
}

void TuControlBase::uPaintParent() {
    if (TuControlBase* p = LiveParent()) p->uFullPaint();
    PaintAsked = LongBoolTrue;
}

void TuControlBase::uFullPaintAllChilds() {
    uFullPaint();
}

void TuControlBase::uFullPaintAllChilds2() {
    if (IsDestroyed()) return;
    NeedFullRepaint = LongBoolTrue;
    // Components that are not controls fail the cast and are skipped.
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TuControlBase*>(Components(i))) c->uFullPaintAllChilds();
}

// ---- key notifications ----

namespace {

void NotifyKey(TuControlBase& AControl, intptr_t AId, uint16_t Key, char32_t KeyChar,
               const TKeyModifiers& Shift) {
    UpdateModifierKeys(Shift);
    const intptr_t key = NormalizeShortcutKey(Key, KeyChar);
    // Only CallBackProc counts here; a control that has just a direct or async callback falls
    // through to its module.
    if (AControl.CallBackProc) {
        Post(qtMain, &AControl, AControl.CallBackProc, MsgControl, AId, key);
        return;
    }
    TuControlBase* m = AControl.GetModuleParent();
    if (!IsLive(m)) return;
    TuControlBase* pan = m->GetPanCtrl();
    // The module receives the key only while its pan control is selected, so typing does not reach
    // modules that are not selected.
    if (pan && IsLive(pan) && pan->GetSelected())
        Post(qtMain, m, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(m)), MsgControl, AId,
             key);
}

} // namespace

void TuControlBase::NotifyKeyDown(TuComponent*, uint16_t Key, char32_t KeyChar, const TKeyModifiers& Shift) {
    NotifyKey(*this, idKeyDown, Key, KeyChar, Shift);
}

void TuControlBase::NotifyKeyUp(TuComponent*, uint16_t Key, char32_t KeyChar, const TKeyModifiers& Shift) {
    NotifyKey(*this, idKeyUp, Key, KeyChar, Shift);
}

} // namespace tarvo
