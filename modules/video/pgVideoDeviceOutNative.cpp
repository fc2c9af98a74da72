/*
 * Shows the video input in a window of its own and passes the same frame on through outlet 1.
 * ProcessVideo runs as the video job: it reads the window's size and state from atomics, scales
 * the input to fit and pushes the result to the window. Work on the form goes to the main thread
 * instead: PostToSelf queues an id and CallBack carries it out. A watchdog message that posts
 * itself again turns the window black when frames stop. The last scaled frame is kept under
 * FHandLock so that the destructor can release it.
 */
#include <algorithm>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFolders.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSetupFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/commands/uInternalCommandHost.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/patch/uPatch.h"
#include "modules/video/pgVideoDeviceOut.h"
#include "modules/video/uVideoOutWindow.h"
#include "platform/ui/uUiForm.h"
#include "primitives/uFramePool.h"
#include "primitives/uFrameScale.h"

namespace tarvo {

// Either the setup value or the policy is enough to choose the stand-alone module; with neither,
// the native one is built.
TuModule* TpgDevice_Output_Video::CreateModule(TuComponent* AOwner, float L, float T, int32_t Q1,
                                               int32_t Q2) {
    if (ReadSetupInteger("use OpenGL output device", 0) != 0 || VideoPolicy.VideoUseOpenGLOutputDevice.IsOn())
        return NewModule<TpgDevice_Output_Video_StandAlone>(AOwner, L, T, Q1, Q2, false);
    return NewModule<TpgDevice_Output_Video_Native>(AOwner, L, T, Q1, Q2, false);
}

void VideoDeviceOutKinds(std::vector<TModuleKind>& Out) {
    // One type, made as the native or the stand-alone window by the setup.
    TModuleKind k{{VideoDeviceOutNum, "TpgDevice_Output_Video", "Video Device Out", "Video"}, nullptr};
    // The identity is captured by value because k is moved into Out below; a reference to k would
    // dangle by the time a module is made.
    k.Create = [id = static_cast<const TModuleIdentity&>(k)](TuComponent* O, float L, float T, int32_t Q1,
                                                             int32_t Q2) {
        // The scope object lives until CreateModule has returned, so the identity is in place
        // during the whole construction.
        TModuleIdentityScope scope(id);
        return TpgDevice_Output_Video::CreateModule(O, L, T, Q1, Q2);
    };
    Out.push_back(std::move(k));
}

// ---------------------------------------------------------------------------
// TpgDevice_Output_Video_Native

TpgDevice_Output_Video_Native::TpgDevice_Output_Video_Native(TuComponent* AOwner, float L, float T,
                                                             int32_t QIdx1, int32_t QIdx2,
                                                             bool AIsAbstractModule)
    : TpgVideo_Base(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {}

// The order matters: the jobs are stopped before the handed frame and the window go, because
// ProcessVideo uses both. The last scaled frame is released before GarbageCollector runs for this
// module.
TpgDevice_Output_Video_Native::~TpgDevice_Output_Video_Native() {
    // The watchdog's next round and every other posted message go with the module.
    for (TMessagesQueueType q : {qtMain, qtGraphic})
        if (TuMessagesHandler* h = MessagesHandler(q)) h->DeleteAllMessages(this);
    StopVideoJobs();
    TuFramePoolNew* pool = LeasingFramePool();
    {
        std::lock_guard guard(FHandLock);
        if (pool && FLastHanded) pool->ReleaseFrame(FLastHanded, this);
        FLastHanded = nullptr;
    }
    if (pool) pool->GarbageCollector(this);
    if (FWindow) {
        FWindow->Form().Hide();
        delete FWindow;
        FWindow = nullptr;
    }
}

void TpgDevice_Output_Video_Native::CreateControls() {
    doCreateVideoControls(1, 1);
    // The input is only read (scaled, saved, passed on, shown): never copied for the job.
    if (TuVideoJobs* jobs = Jobs()) jobs->ReadsInputsInPlace = true;
    CreateControlLocation();
    ToggleFullScreenButton = TuButton::CreateButton(this, "toggle fullscreen", 0, 0, false);
    registerControl(ToggleFullScreenButton, true, false, true);
    ToggleFullScreenButton->CallBackID = IdVideoOutToggleFullScreen;
    SetSeparator(ToggleFullScreenButton, true, "various");
    ScreenList = TuListBox::CreateComboBox(this, "screen", 0, 0, VideoOutScreenItems);
    registerControl(ScreenList, true, false, true);
    ScreenList->CallBackID = IdVideoOutScreen;
    // Chosen without a callback, as the window is made further down; ChosenScreen reads item 0 as
    // -1.
    ScreenList->ForceItemIndexNoCallBack(0);
    SetSeparator(ScreenList, true, "startup");
    FullScreenAtStartup = TuSwitch::CreateRightLed(this, "full screen at startup", 0, 0);
    registerControl(FullScreenAtStartup, true, false, true);
    // release() hands the window to a raw pointer, which the destructor deletes. FWindow can be
    // null when there is no factory, so its users test it first.
    if (const auto& make = VideoOutWindowFactory()) FWindow = make(this).release();
    PostToSelf(IdVideoOutWatchdog, VideoOutWatchdogMs);
}

// Clears the pointer to a control that is going away, so that ChosenScreen and LoadData find null
// and use their fallback instead of a dead control.
void TpgDevice_Output_Video_Native::ForgetControl(const TuFader* AControl) {
    if (AControl == ScreenList) ScreenList = nullptr;
    if (AControl == FullScreenAtStartup) FullScreenAtStartup = nullptr;
    if (AControl == ToggleFullScreenButton) ToggleFullScreenButton = nullptr;
    TpgVideo_Base::ForgetControl(AControl);
}

// The id travels as WParam with LParam 0, so CallBack skips its LParam 2 branch and goes straight
// to the switch. Without a handler nothing is posted.
void TpgDevice_Output_Video_Native::PostToSelf(intptr_t AId, int32_t ADelay) {
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, AId, 0, ADelay);
}

// Item 0 gives -1, item 1 gives 0, item 2 gives 1; without a list the result is -1 as well.
int32_t TpgDevice_Output_Video_Native::ChosenScreen() const {
    return (ScreenList ? ScreenList->getItemIndex() : 0) - 1;
}

void TpgDevice_Output_Video_Native::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                             intptr_t LParam) {
    // Video inlets call in from the thread that wrote them: the window only from the main thread.
    if (LParam == 2 && IsMainThread()) {
        if (FWindow) FWindow->Form().SetFullScreen(false);
        // A pending request is dropped too, or the next visibility check would switch full screen
        // back on.
        FullScreenPending = false;
    }
    switch (WParam) {
    case IdVideoOutScreen:
        LastScreen = ChosenScreen();
        if (FWindow) FWindow->SetScreen(LastScreen);
        return;
    case IdVideoOutToggleFullScreen:
        if (FWindow) FWindow->Form().SetFullScreen(!FWindow->Form().FullScreen());
        FullScreenPending = false;
        return;
    case IdVideoOutVisibilityCheck:
        VisibilityCheck();
        return;
    case IdVideoOutWatchdog:
        Watchdog();
        return;
    case IdVideoOutSnapshotShown:
        if (const auto& progress = InternalCommandHost().Progress)
            progress(tarvo::Translate("cmd_print_video_screen"), true, 3000, 104);
        return;
    default:
        TpgVideo_Base::CallBack(Sender, Msg, WParam, LParam);
    }
}

// Reached through posted messages, after loading and on every twentieth job with a frame, and
// brings a hidden window back. The form is shown and given its screen before a pending full screen
// is applied, so that full screen starts on the chosen display.
void TpgDevice_Output_Video_Native::VisibilityCheck() {
    if (!FWindow) return;
    TForm& F = FWindow->Form();
    if (!F.Visible()) {
        F.PositionKind = TFormPosition::MainFormCenter;
        F.Show();
        if (auto* patch = dynamic_cast<TuPatch*>(Patch()); patch && IsLive(patch)) F.SetCaption(patch->ShownCaption());
        FWindow->SetHoldOff(0);
        LastScreen = ChosenScreen();
        FWindow->SetScreen(LastScreen);
    }
    if (FullScreenPending) {
        F.SetFullScreen(true);
        FullScreenPending = false;
    }
    FWindow->PublishState();
}

void TpgDevice_Output_Video_Native::Watchdog() {
    // Posted before the tests, so that an early return does not end the cycle.
    PostToSelf(IdVideoOutWatchdog, VideoOutWatchdogMs);
    if (!FWindow || !FWindow->Alive() || !FWindow->Form().Visible()) return;
    // The period is also the limit: a frame that arrives just after one round is still too young
    // at the next, so black comes between one and two periods after the last frame.
    if (FrameNowMs() - FLastFrameTime.load() < VideoOutWatchdogMs) return;
    TuFramePoolNew* pool = LeasingFramePool();
    const int32_t W = FWindow->Form().ClientWidth(), H = FWindow->Form().ClientHeight();
    if (!pool || W <= 0 || H <= 0) return;
    TuFrame* black = pool->getNewFrame(this, W, H, VideoOutBlackLeaseMs);
    if (!black) return;
    black->Erase();
    Publish(1, black);
    FWindow->pushFrame(black);
}

void TpgDevice_Output_Video_Native::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgVideo_Base::SaveData(AIniFile, nam);
    if (FWindow) FWindow->SaveGeometry(AIniFile, nam + "-FORM");
}

void TpgDevice_Output_Video_Native::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgVideo_Base::LoadData(AIniFile, nam);
    if (!FWindow) return;
    if (AIniFile.SectionExists(nam + "-FORM")) {
        FWindow->LoadGeometry(AIniFile, nam + "-FORM");
    }
    FWindow->Form().SetClientSize(200, 200);
    FWindow->PublishState();
    // Only noted here; VisibilityCheck makes the switch once the form is shown and placed.
    if (FullScreenAtStartup && FullScreenAtStartup->IsOn()) FullScreenPending = true;
    // A loaded output shows its window at once, on its display and full screen when asked, black
    // (the watchdog) until frames come: the job's own checks start only with the frames.
    PostToSelf(IdVideoOutVisibilityCheck, 0);
}

void TpgDevice_Output_Video_Native::ProcessVideo() {
    TVideoOutWindow* w = FWindow;
    if (!w || w->IsMinimised.load() || w->HoldingOff()) return;
    if (TarvoSettings.TraceFPS.IsOn()) {
        // The rate is taken over 30 jobs: 1200 ms between two traces gives dt = 1.2 and 30 / 1.2 =
        // 25 FPS. The counter moves only while tracing is on.
        if (FCounter30 == 0) {
            const double now = GetElapsedMs();
            const double dt = (now - FLastRateTrace) / 1000;
            TraceLog("FPS " + std::to_string(dt > 0 ? 30 / dt : 0), false);
            if (TuFramePoolNew* pool = MainFramePool()) pool->TraceUsedMemory();
            FLastRateTrace = now;
        }
        FCounter30 = (FCounter30 + 1) % 30;
    }
    TuFrame* input = JobFrame(1);
    if (!input) return;
    const int32_t W = w->ClientW.load(), H = w->ClientH.load();
    FCounter20 = (FCounter20 + 1) % 20;
    // This has to come before the IsShown test: a hidden window returns there, and without this
    // post the job would not bring it back.
    if (FCounter20 == 0) PostToSelf(IdVideoOutVisibilityCheck, 0);
    if (int64_t(W) * H <= 0 || !w->IsShown.load()) return;
    if (VideoPolicy.VideoOutAbsolutePriority.IsOn()) VideoPolicy.VideoRequestAbsolutePriority = true;
    // exchange clears the request as it reads it, so one request writes one file. The saved
    // picture is the input at its own size, not the scaled one.
    if (w->SnapshotRequested.exchange(false)) {
        LastSnapshot =
            uFileGetRecordFolder() + "/" + GetDateTimeStamp("", false) + "-" + RandomString(6) + ".png";
        input->SaveToFile(LastSnapshot);
        PostToSelf(IdVideoOutSnapshotShown, 0);
    }
    const int32_t m = input->Width(), o = input->Height();
    FittedRect = FitRect(m, o, W, H);
    Publish(1, input);
    if (m == W && o == H) {
        // Already the window's picture: shown as it is, never copied. The
        // window holds it until a newer one takes its place.
        if (TuFramePoolNew* pool = LeasingFramePool(); pool && pool->HoldLeasedFrame(nullptr, input))
            w->pushHeldFrame(input);
        FLastFrameTime.store(FrameNowMs());
        return;
    }
    TuFrame* scaled = LeaseFrame(W, H);
    if (!scaled) return;
    // The picture covers only FittedRect, so the rest of the leased frame has to be blanked here.
    scaled->Erase();
    const TRectF r{float(FittedRect.Left), float(FittedRect.Top), float(FittedRect.Right),
                   float(FittedRect.Bottom)};
    if (VideoPolicy.VideoHiQualityResampling.IsOn()) {
        // If Rescale gives no frame, the erased frame is still pushed.
        if (TuFrame* rescaled = input->Rescale(this, FittedRect.Width(), FittedRect.Height(), false, false))
            CopyFrameRect(rescaled, scaled, FittedRect, false);
    } else if (int64_t(W) * H < int64_t(m) * o) {
        // Chosen by pixel count: a 1920 x 1080 input (2073600) in a 1280 x 720 window (921600)
        // comes here, while the reverse goes to ScaleFrameIntoRect.
        ScaleFrameIntoRectBounded(input, scaled, r);
    } else {
        ScaleFrameIntoRect(input, scaled, r);
    }
    {
        std::lock_guard guard(FHandLock);
        FLastHanded = scaled;
    }
    w->pushFrame(scaled);
    FLastFrameTime.store(FrameNowMs());
}

} // namespace tarvo
