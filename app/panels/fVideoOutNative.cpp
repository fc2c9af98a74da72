/*
 * Takes frames pushed by a module and paints them when a timer invalidates the window. Queue keeps
 * one waiting frame and a count under PopLocker; FormPaint takes both, makes the waiting frame the
 * shown one and ends the hold on its predecessor. PublishState copies the window's size and state
 * to atomics on every timer tick and window event. A resize or a full screen switch starts a
 * hold-off, during which neither the timer nor the paint draws anything.
 */
#include "app/panels/fVideoOutNative.h"

#include <utility>

#include "app/form/uFullScreenMacOS.h"
#include "controls/base/uCommands.h"
#include "controls/standard/uButton.h"
#include "core/base/uPolicies.h"
#include "core/log/uTrace.h"
#include "core/services/uMessages.h"
#include "platform/ui/uUiCanvas.h"
#include "platform/ui/uUiControl.h"
#include "platform/ui/uUiTimer.h"
#include "primitives/uFramePool.h"

namespace tarvo {

namespace {

// The node that fills the client area and paints the window's picture; the
// cursor is set on it, since the pointer always hovers it.
class TVideoOutSurface : public TControl {
  public:
    explicit TVideoOutSurface(TVideoOutNativeForm& AForm) : FForm(AForm) { SetAlign(TAlignLayout::Client); }
    void Paint(TCanvas& Canvas) override { FForm.FormPaint(Canvas); }

  private:
    TVideoOutNativeForm& FForm;
};

} // namespace

TVideoOutNativeForm::TVideoOutNativeForm(TObject* AOwnerModule) : TuForm(nullptr), OwnerModule(AOwnerModule) {
    TForm& F = Form();
    F.SetCaption("Video Out");
    F.SetFormStyle(TFormStyle::StayOnTop);
    F.SetClientSize(200, 200);
    FSurface = new TVideoOutSurface(*this);
    FSurface->SetParent(F.Root());
    // Not shown: its callback id and shortcut reach the snapshot.
    cmd_print_video_screen = TuButton::CreateButton(this, "cmd_print_video_screen", 0, 0, false);
    cmd_print_video_screen->CallBackID = IdPrintVideoScreen;
    cmd_print_video_screen->DirectCallBackProc =
        MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    cmd_print_video_screen->SetVisible(false);
    cmd_print_video_screen->SetRemoteShortCut(VideoSnapshotShortCut);
    cmd_print_video_screen->Translate();
    // The window's keys: the snapshot first, then what the application does with them.
    F.OnKeyDown = [this](TForm*, uint16_t& Key, char32_t& KeyChar, TShiftState Shift) {
        if (!SnapshotKey(uint16_t(NormalizeShortcutKey(Key, KeyChar)), Shift)) KeyDown(Key, KeyChar, Shift);
    };
    FOnDblClick = [this](TuForm*) { ToggleFullScreen(); };
    PaintTimer = std::make_unique<TUiTimer>();
    PaintTimer->SetInterval(VideoOutIdleTimerMs);
    PaintTimer->OnTimer = [this](TUiTimer*) { PaintTimerTimer(); };
    PaintTimer->SetEnabled(true);
    EnableFullScreenMacOS(this);
    TraceLog("the video output window may go full screen on this Linux desktop", false);
    F.OnResize = [this](TForm*) { FormResized(); };
    F.OnShow = [this](TForm*) { PublishState(); };
    F.OnHide = [this](TForm*) {
        PublishState();
        VideoPolicy.VideoRequestAbsolutePriority = false;
    };
    F.OnMouseInput = [this](TForm*, TForm::TMouseInputKind K, TMouseButton B, TShiftState S, const TPointF& P,
                            int32_t W) {
        MouseInput(K, B, S, P, W);
        if (K == TForm::TMouseInputKind::Move) FormMouseMove();
    };
    // Gives the atomics real values at once, before a show or resize event has come.
    PublishState();
}

TVideoOutNativeForm::~TVideoOutNativeForm() {
    // The timer goes first so that no tick can reach a window half taken down. The posted cursor
    // messages are deleted below for the same reason: they carry this object as their target.
    PaintTimer.reset();
    // The window lets go of what it holds without freeing it: the surface is ours.
    delete std::exchange(FSurface, nullptr);
    if (TuMessagesHandler* h = MessagesHandler(qtMain)) h->DeleteAllMessages(this);
    VideoPolicy.VideoRequestAbsolutePriority = false;
    {
        std::lock_guard guard(PopLocker);
        LetGo(FOldest);
    }
    // No lock is needed here: FShown is used only by painting and by this destructor, while
    // FOldest is shared with the pushing thread.
    LetGo(FShown);
}

void TVideoOutNativeForm::PublishState() {
    const TForm& F = Form();
    // These are four separate stores, so a reader on another thread may briefly pair a new width
    // with an old height.
    ClientW.store(F.ClientWidth());
    ClientH.store(F.ClientHeight());
    IsShown.store(F.Visible());
    IsMinimised.store(F.Minimized());
}

int32_t TVideoOutNativeForm::PaintTimerInterval() const {
    return PaintTimer ? PaintTimer->Interval() : 0;
}

void TVideoOutNativeForm::pushFrame(TuFrame* AFrame) {
    TuFramePoolNew* pool = LeasingFramePool();
    // Held while its lease runs: no other can have taken it since.
    if (AFrame && pool && pool->HoldLeasedFrame(OwnerModule, AFrame)) {
        // Set before Queue, which may let the frame go at once and needs the pool to end its hold.
        // A frame that could not be held is skipped without a message.
        FHoldPool = pool;
        Queue(AFrame);
    }
}

// The caller already holds the frame and that hold passes to the window, so none is taken here;
// LetGo ends it later.
void TVideoOutNativeForm::pushHeldFrame(TuFrame* AFrame) {
    if (!AFrame) return;
    FHoldPool = LeasingFramePool();
    Queue(AFrame);
}

// FQueued counts pushes, not kept frames: three pushes between two paints leave one frame waiting
// and a count of 3, if the cap allows it. FormPaint uses the count to detect an overflow.
void TVideoOutNativeForm::Queue(TuFrame* AFrame) {
    std::lock_guard guard(PopLocker);
    // Only the oldest is ever painted: a newer one is let go at once.
    if (FQueued < VideoOutQueueSize) ++FQueued;
    if (!FOldest)
        FOldest = AFrame;
    else
        LetGo(AFrame);
}

// Ends the hold and clears the caller's pointer, so a second call on it does nothing. In Queue
// that pointer is only the parameter, and FOldest is left alone.
void TVideoOutNativeForm::LetGo(TuFrame*& AFrame) {
    if (TuFramePoolNew* pool = FHoldPool.load(); AFrame && pool) pool->EndHold(AFrame);
    AFrame = nullptr;
}

int32_t TVideoOutNativeForm::QueuedFrames() {
    std::lock_guard guard(PopLocker);
    return FQueued;
}

void TVideoOutNativeForm::ToggleFullScreen() {
    std::lock_guard guard(DisplayLocker);
    // Set before the switch, so that paints set off by the change are already held off. The resize
    // it causes takes InvalidateLocker, not the DisplayLocker held here, so it can run inside this
    // call.
    SetHoldOff(FrameNowMs() + VideoOutHoldOffMs);
    Form().SetFullScreen(!Form().FullScreen());
}

void TVideoOutNativeForm::FormResized() {
    {
        std::lock_guard guard(InvalidateLocker);
        // Each resize moves the end of the hold-off, so while an edge is dragged painting waits
        // until VideoOutHoldOffMs after the last change.
        SetHoldOff(FrameNowMs() + VideoOutHoldOffMs);
    }
    PublishState();
}

void TVideoOutNativeForm::PaintTimerTimer() {
    // Repeated on every tick because some changes, such as minimising, have no handler of their
    // own here.
    PublishState();
    if (!Form().Visible() || HoldingOff()) return;
    std::lock_guard guard(InvalidateLocker);
    Form().Invalidate();
}

void TVideoOutNativeForm::FormMouseMove() {
    TuMessagesHandler* h = MessagesHandler(qtMain);
    if (!h) return;
    const TCallBackProc cb = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    h->uPostMessage(this, this, cb, MsgControl, IdShowVideoCursor, 0, 0);
    // The pending hide is replaced, not added to: with moves at 0 and 400 ms the cursor hides at
    // 1400 ms, not at 1000.
    h->DeleteMessage(this, MsgControl, IdHideVideoCursor);
    h->uPostMessage(this, this, cb, MsgControl, IdHideVideoCursor, 0, 1000);
}

bool TVideoOutNativeForm::SnapshotKey(uint16_t AKey, TShiftState AShift) {
    if (!cmd_print_video_screen || AKey == 0) return false;
    const int32_t want = cmd_print_video_screen->RemoteLine().ShortCut;
    // One key on this system plays both the command and the control key.
    int32_t code = AKey & 0xFF;
    if (AShift & (ssCtrl | ssCommand)) code |= scCommand;
    if (AShift & ssShift) code |= scShift;
    if (AShift & ssAlt) code |= scAlt;
    if (want == 0 || code != want) return false;
    CallBack(cmd_print_video_screen, MsgControl, IdPrintVideoScreen, 0);
    return true;
}

void TVideoOutNativeForm::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    switch (WParam) {
    case IdPrintVideoScreen:
        // Only raises a flag; no picture is taken in this call.
        SnapshotRequested.store(true);
        return;
    case IdHideVideoCursor:
    case IdShowVideoCursor:
        if (FSurface) FSurface->SetCursor(WParam == IdHideVideoCursor ? TCursor::crNone : TCursor::crDefault);
        return;
    default:
        TuForm::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TVideoOutNativeForm::DrawShown(TCanvas& Canvas) {
    // The dimmed copy wins whenever there is one, so FormPaint must drop it when a new frame
    // arrives.
    const TuFrame* f = FDimmed ? FDimmed.get() : FShown;
    if (!f || !f->GetData()) return;
    // Unscaled from the top-left corner: the module makes every frame the client size.
    const TRectF r{0, 0, float(Form().ClientWidth()), float(Form().ClientHeight())};
    Canvas.DrawPixelsRGBA(f->GetData(), f->Width(), f->Height(), f->Width() * 4, r, r, 1);
}

void TVideoOutNativeForm::FormPaint(TCanvas& Canvas) {
    if (!Form().Visible() || HoldingOff()) {
        VideoPolicy.VideoRequestAbsolutePriority = false;
        return;
    }
    const double now = FrameNowMs();
    // Read under its own lock, apart from the take below. A frame pushed after a count of 0 simply
    // waits for the next paint.
    const int32_t n = QueuedFrames();
    if (n < 1) {
        // The timer slows down only after a long enough gap, so one late frame does not cost the
        // fast rate.
        if (now - FLastPaintWithFrame > VideoOutIdleAfterMs && PaintTimer)
            PaintTimer->SetInterval(VideoOutIdleTimerMs);
        DrawShown(Canvas);
    } else {
        // The floor of 1 keeps a zero or negative speed from reaching the timer.
        if (PaintTimer) PaintTimer->SetInterval(std::max<int32_t>(VideoPolicy.VideoSpeedMS, 1));
        FLastPaintWithFrame = now;
        TuFrame* f = nullptr;
        {
            std::lock_guard guard(PopLocker);
            f = std::exchange(FOldest, nullptr);
            FQueued = 0;
        }
        if (n < VideoOutOverflow) {
            if (f) {
                // The new picture takes the place of the old one, which goes back to the pool.
                LetGo(FShown);
                FShown = f;
                // Without this a full-bright frame would stay hidden behind the dimmed copy of the
                // one before.
                FDimmed.reset();
                if (f->Dimmer < 1.0f) {
                    // Another's frame is only read: its dimmer goes on a copy.
                    FDimmed = std::make_unique<TuFrame>(nullptr, f->Width(), f->Height());
                    f->CopyTo(FDimmed.get());
                    FDimmed->ApplyDimmer();
                }
            }
            DrawShown(Canvas);
        } else {
            if (ExpertPolicy.GodMode.IsOn()) TraceLog("Video Out Overflow", false);
            // On overflow the waiting frame is dropped and nothing is drawn. FShown keeps its
            // hold, and the count, already reset to 0, lets the next paint start afresh.
            LetGo(f);
        }
    }
    VideoPolicy.VideoRequestAbsolutePriority = false;
}

void TVideoOutNativeForm::SaveGeometry(TuMemIniFile& AIniFile, const std::string& AName) {
    SaveData(AIniFile, AName);
}

void TVideoOutNativeForm::LoadGeometry(TuMemIniFile& AIniFile, const std::string& AName) {
    LoadData(AIniFile, AName);
    // The stored place may lie on a screen that is no longer connected.
    KeepFormOnScreen(this);
}

void InstallVideoOutWindow() {
    VideoOutWindowFactory() = [](TObject* AOwnerModule) -> std::unique_ptr<TVideoOutWindow> {
        return std::make_unique<TVideoOutNativeForm>(AOwnerModule);
    };
}

} // namespace tarvo
