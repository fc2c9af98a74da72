// TMainForm: worker-thread bodies, the main-thread pump, the queue operations
// and the progress display.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "app/mainform/fMain.h"
#include "app/mainform/uDesignPanel.h"
#include "controls/values/uPresetFades.h"
#include "controls/visual/uMousePosition.h"
#include "core/base/uFramePacer.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uRingQueue.h"
#include "core/services/uMainPumpWake.h"
#include "core/services/uMessages.h"
#include "core/services/uRealTimeThread.h"
#include "engine/devices/uEngineDriver.h"
#include "engine/structure/uWorkspace.h"
#include "engine/structure/uWorkspaceList.h"
#include "platform/net/uUdpServer.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiReadWatch.h"
#include "platform/ui/uUiTimer.h"

namespace tarvo {

namespace {

// The light frames' grid (the DMX update thread's own).
TFramePacer gDMXFrames;

uint32_t RefreshMs() {
    return std::max<uint32_t>(1, TarvoSettings.RefreshSpeedMsInt);
}

// The period of a worker with nothing to do: whoever gives it work wakes it
// (adding a fade, queuing feedback or a feedback output, switching the light
// on), so it sleeps until then.
constexpr uint32_t IdleWorkerMs = TuRealTimeThread::UntilWoken;
constexpr uint32_t FadeStepMs = 25;

// The slowed pump still looks this often, for what changes without telling
// (the audio device stopping, say).
constexpr int32_t SlowedPumpMs = 250;
// Idle time after which the pump slows down: short, since the master section
// posts its CPU display every second.
constexpr uint32_t PumpIdleBeforeSlowingMs = 100;

constexpr TMessagesQueueType MainThreadQueues[] = {qtMain, qtAsync, qtGraphic};

} // namespace

void TMainForm::ProcessFadeThread(TuRealTimeThread* AThread) {
    ProcessPresetFades();
    // Adding a fade wakes the thread (SetPresetFadeWake), so it sleeps while none runs.
    AThread->TimeOut = PresetFadesRunning() ? FadeStepMs : IdleWorkerMs;
}

void TMainForm::ProcessRemoteUpdateThread(TuRealTimeThread* AThread) {
    if (TarvoSettings.Quiting.IsOn() || !RemotePanel || !RemotePanel->HasSendsPending()) {
        AThread->TimeOut = IdleWorkerMs;
        return;
    }
    AThread->TimeOut = RefreshMs();
    RemotePanel->TrySendMIDIProc();
    RemotePanel->TrySendOSCProc();
}

void TMainForm::WakeRemoteUpdate() {
    if (FRemoteWake) FRemoteWake();
}

void TMainForm::WakeDMXUpdate() {
    if (FDMXWake) FDMXWake();
}

void TMainForm::ProcessNetworkUpdateThread(TuRealTimeThread* AThread) {
    if (!NetworkPolicy.NetworkActive.IsOn()) return;
    AThread->TimeOut = uint32_t(std::max<int32_t>(1, NetworkPolicy.NetworkThreadSpeed));
    if (TarvoSettings.LoadingOrSaving || !NetworkManager || TarvoSettings.Quiting.IsOn()) return;
    NetworkManager->ProcessSendQueueToSharedComputers();
    if (FExploreCounter > 5000) {
        NetworkManager->SendExploreString();
        FExploreCounter = 0;
    }
    FExploreCounter += int32_t(TarvoSettings.RefreshSpeedMsInt);
}

void TMainForm::ProcessDMXUpdateThread(TuRealTimeThread* AThread) {
    if (TarvoSettings.Quiting.IsOn() || !ArtNetDMXManager || !ArtNetDMXManager->LightisActive()) {
        AThread->TimeOut = IdleWorkerMs;
        gDMXFrames.Reset();
        return;
    }
    using namespace std::chrono;
    const int64_t period = 1'000'000'000ll / std::clamp<int32_t>(LightPolicy.LightSpeedFPS, 1, 200);
    const auto nowNs = [] { return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count(); };
    if (const int64_t wait = gDMXFrames.WaitBeforeFrame(nowNs(), period); wait > 0)
        std::this_thread::sleep_for(nanoseconds(wait));
    // The workspaces' pixel-mapper tokens become frames right before the flush.
    if (WorkspaceList) WorkspaceList->ProcessPixelMapperTokens();
    ArtNetDMXManager->FlushDMXQueue();
    gDMXFrames.FrameSent(period);
    // The thread's wait ends a millisecond early; the rest is slept above, to the nanosecond.
    const int64_t left = (gDMXFrames.NextDue() - nowNs()) / 1'000'000 - 1;
    AThread->TimeOut = uint32_t(std::max<int64_t>(0, left));
}

void TMainForm::ProcessOSCSendThread(TuRealTimeThread* AThread) {
    TGFlQueue<TOSCPaketToSend>* queue = NetworkPolicy.OSCOutQueue;
    if (!queue || queue->length() <= 0) return;
    OSCSendThreadError = false;
    Lock(Lockers.LockOSCSendThread, this);
    try {
        AThread->TimeOut = uint32_t(std::max<int32_t>(1, NetworkPolicy.NetworkThreadSpeed));
        TUdpServer* server = nullptr;
        for (auto& s : OSCServers)
            if (s) {
                server = s.get();
                break;
            }
        if (server) {
            int64_t sum = 0;
            TOSCPaketToSend packet;
            while (queue->length() > 0 && !OSCSendThreadError) {
                if (!queue->pop(packet)) break;
                sum += int64_t(packet.bytes.size());
                if (sum > 32767) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    sum = 0;
                }
                if (packet.broadcast)
                    server->Broadcast(packet.DestPort, packet.bytes.data(), packet.bytes.size());
                else if (!packet.DestHost.empty())
                    server->SendTo(packet.DestHost, packet.DestPort, packet.bytes.data(),
                                   packet.bytes.size());
            }
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ProcessOSCSendThread", E);
    }
    UnLock(Lockers.LockOSCSendThread);
    if (OSCSendThreadError) queue->clear();
}

void TMainForm::MessagesTimerTimer() {
    struct TLeave {
        bool& Flag;
        const bool Outer;
        ~TLeave() { Flag = Outer; }
    } leave{FInPump, FInPump};
    FInPump = true;
    // The pointer as the engine thread's readers will see it until the next tick.
    MousePosition.Refresh();
    if (OnOffSwitch && OnOffSwitch->IsOn() != OnOff.IsOn()) OnOffSwitch->SetValueNoCallBack(OnOff.IsOn() ? 1 : 0);
    // Patches added or removed by a rack's own commands show in it.
    if (auto* c = dynamic_cast<TuDesignPanel*>(CurrentDesignContainer())) c->FollowPatches();
    bool hadWork = PumpHasWork();
    if (!TarvoSettings.PrefereIDLEClock.IsOn()) {
        ProcessMessagesQueues(false);
        if (FMetersShown) hadWork = true;
    } else {
        hadWork = true; // the queues are drained elsewhere: the pump keeps its pace
    }
    PacePump(hadWork || PumpHasWork());
}

bool TMainForm::PumpHasWork() {
    const TTarvoSettings& S = TarvoSettings;
    // Without a running device the pump drives the engine itself.
    if (!S.AudioRunning.IsOn() || S.Quiting.IsOn() || S.LoadingOrSaving || !S.StartupLoadingDone) return true;
    if (MousePosition.TakeReadElsewhere()) return true;
    // A display refresh waiting is no work: the slowed pump delivers it.
    for (TMessagesQueueType q : MainThreadQueues)
        if (TuMessagesHandler* h = MessagesHandler(q); h && h->HasWorkWaiting()) return true;
    return false;
}

void TMainForm::PacePump(bool AHadWork) {
    if (!MessagesTimer || !FPumpWake || !FPumpWake->Enabled()) return;
    if (AHadWork) {
        if (FPumpSlowed) PumpAtFullRate();
        FIdlePumps = 0;
        return;
    }
    if (FPumpSlowed) return;
    if (uint32_t(++FIdlePumps) * RefreshMs() < PumpIdleBeforeSlowingMs) return;
    // Armed before the last look at the queues: a post from now on wakes the loop.
    if (!ArmMainPumpWake()) {
        FIdlePumps = 0;
        return;
    }
    FPumpSlowed = true;
    MessagesTimer->SetInterval(SlowedPumpMs);
}

void TMainForm::PumpAtFullRate() {
    // Also empties the wake's descriptor, which a wake racing the last
    // disarming may have written to.
    DisarmMainPumpWake();
    FIdlePumps = 0;
    if (!FPumpSlowed) return;
    FPumpSlowed = false;
    if (MessagesTimer) MessagesTimer->SetInterval(int32_t(RefreshMs()));
}

void TMainForm::ProcessMessagesQueues(bool AForce) {
    TTarvoSettings& S = TarvoSettings;
    if (VideoPolicy.VideoRequestAbsolutePriority.IsOn()) return;
    // The audio device runs while it has called back within the last second.
    UpdateAudioEngineRunning();
    if (FAutoPlayPending && !S.LoadingOrSaving && AudioIsRunning()) AutoPlay();
    // Without a running audio device the pump itself drives the engine, one
    // block of the refresh period per pump, and the switch says "error".
    if (S.AudioRunning.IsOn() || KioskPolicy.ModeNoAudio.IsOn() ||
        (S.BreakPointsList && S.BreakPointsList->Count() > 0)) {
        OnOff.Caption.clear();
        OnOff.ShowBorder = false;
    } else {
        OnOff.Caption = "error";
        OnOff.ShowBorder = true;
        if (!S.Quiting.IsOn() && !S.LoadingOrSaving && OnOff.IsOn()) {
            // The block advances TickCountMs by its own duration.
            ProcessNoAudioMs(double(S.RefreshSpeedMsInt));
            ++OnOff.Repaints;
        }
    }
    // Every 20th pump the interface builder's visibility is checked here once the workspaces exist.
    try {
        FPumpCounter = (FPumpCounter + 1) % 20;
        if (FPumpCounter == 0 && OnOff.IsOn())
            for (auto& v : WorkspaceViews)
                if (v) v->VerifyIBVisibility();
        if (TuMessagesHandler* h = MessagesHandler(qtMain)) h->FlushPostedMsg(AForce);
        if (TuMessagesHandler* h = MessagesHandler(qtAsync)) h->FlushPostedMsg(AForce);
        FMetersShown =
            !KioskPolicy.ModeNoMixer.IsOn() && WorkspaceViews[0] && currentViews()->RefreshMixerVumeters();
        FGraphicToggle = 1 - FGraphicToggle;
        if (FGraphicToggle == 0)
            if (TuMessagesHandler* h = MessagesHandler(qtGraphic)) h->FlushPostedMsg(AForce);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ProcessMessagesQueues", E);
    }
}

void TMainForm::videAllQueues(bool AForce) {
    try {
        if (TuMessagesHandler* h = MessagesHandler(qtMain)) h->FlushPostedMsg(AForce);
        if (TuMessagesHandler* h = MessagesHandler(qtAsync)) h->FlushPostedMsg(AForce);
        if (!KioskPolicy.ModeNoVideo.IsOn()) WakeVideoQueueThread();
        if (TuMessagesHandler* h = MessagesHandler(qtVideo)) h->FlushPostedMsg(AForce);
        WakeRealTimeQueueThread();
    } catch (const std::exception& E) {
        TraceExceptionProc("VideAllQueues", E);
    }
}

void TMainForm::clearAllQueues() {
    try {
        for (TMessagesQueueType q : {qtMain, qtAsync, qtGraphic})
            if (TuMessagesHandler* h = MessagesHandler(q)) h->ClearPostedMsg();
        // A message on the info line still goes when it was to go.
        if (QuantizePanel) QuantizePanel->RepostHide();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ClearAllQueue", E);
    }
}

void TMainForm::clearWorkspaceQueues() {
    // What lives outside the workspaces (the window's panels, the setup, the
    // devices, their checks that post themselves again) keeps its messages.
    const auto outside = [](const TuComponent& ATarget) {
        for (const TuComponent* c = &ATarget; c; c = c->Owner())
            if (dynamic_cast<const TuWorkspace_panel*>(c)) return false;
        return true;
    };
    try {
        for (TMessagesQueueType q : {qtMain, qtAsync, qtGraphic})
            if (TuMessagesHandler* h = MessagesHandler(q)) h->ClearPostedMsgExcept(outside);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ClearAllQueue", E);
    }
}

void TMainForm::progress(const std::string& AText, bool AAutoOff, int32_t AOffTimeOut, int32_t AColor) {
    if (IsMainThread()) {
        DoProgress(AText, AAutoOff, AOffTimeOut, AColor);
        return;
    }
    // A worker never waits for the main thread: it may hold a lock the main thread wants.
    QueueOnMainThread([AText, AAutoOff, AOffTimeOut, AColor] {
        if (TMainForm* f = TheMainForm()) f->DoProgress(AText, AAutoOff, AOffTimeOut, AColor);
    });
}

void TMainForm::DoProgress(const std::string& AText, bool AAutoOff, int32_t AOffTimeOut, int32_t AColor) {
    try {
        FLastProgressText = AText;
        if (Form().Visible() && QuantizePanel)
            QuantizePanel->ShowMessage(AText, AAutoOff, AOffTimeOut, AColor);
        else if (ProgressForm)
            ProgressForm->setText(AText);
        ProgressCpt = 0;
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "Progress", AText, E);
    }
}

void TMainForm::HideProgress() {
    auto hide = [] {
        TMainForm* f = TheMainForm();
        if (!f) return;
        f->ProgressCpt = 0;
        if (f->Form().Visible() && f->QuantizePanel)
            f->QuantizePanel->HideQuantize();
        else if (f->ProgressForm)
            f->ProgressForm->HideForm();
    };
    IsMainThread() ? hide() : QueueOnMainThread(hide);
}

void TMainForm::progresspc(float APercent) {
    auto show = [APercent] {
        TMainForm* f = TheMainForm();
        if (!f) return;
        if (f->Form().Visible() && f->QuantizePanel)
            f->QuantizePanel->setProgress(APercent);
        else if (f->ProgressForm)
            f->ProgressForm->setProgress(APercent);
    };
    IsMainThread() ? show() : QueueOnMainThread(show);
}

void TMainForm::incProgresspc() {
    ProgressCpt = (ProgressCpt + 1) % 100;
    progresspc(float(ProgressCpt));
}

} // namespace tarvo
