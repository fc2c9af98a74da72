/*
 * Hands each input frame, scaled to the size the output program reports, to that program through
 * one shared slot, launching the program when the slot is not alive. CreateControls claims the
 * slot; ProcessVideo then renews the claim, prepares the frame, publishes it on the module's own
 * outlet and passes it to SendFrame, which waits for the reader. A negative FSlot means no slot
 * was free, and nothing is launched or sent. Both waits, for the launch and for the
 * acknowledgement, watch StoppingFlag so that the worker can be stopped.
 */
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uBasicUtils.h"
#include "core/files/uPackageFiles.h"
#include "core/files/uProcesses.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "modules/video/pgVideoDeviceOut.h"
#include "modules/video/uVideoOutputFrame.h"
#include "platform/sharedframes/uSharedFramesDefs.h"
#include "primitives/uFramePool.h"
#include "primitives/uFrameScale.h"

namespace tarvo {

// One set for all modules, built on first use. It is returned by reference, so a change reaches
// every later call.
TStandAloneOutputHooks& StandAloneOutputHooks() {
    static TStandAloneOutputHooks hooks;
    return hooks;
}

TpgDevice_Output_Video_StandAlone::TpgDevice_Output_Video_StandAlone(TuComponent* AOwner, float L, float T,
                                                                     int32_t QIdx1, int32_t QIdx2,
                                                                     bool AIsAbstractModule)
    : TpgVideo_Base(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {}

// The jobs must be stopped before the slot is given back, since each ProcessVideo pass marks it in
// use again.
TpgDevice_Output_Video_StandAlone::~TpgDevice_Output_Video_StandAlone() {
    // Ends a start wait or an acknowledgement wait at once: deleting never blocks.
    StopVideoJobs();
    // The output program keeps running; it turns black on its own.
    if (FSlot >= 0) Frames().SetSharedFrameInUse(FSlot, false);
    if (TuFramePoolNew* pool = MainFramePool()) pool->GarbageCollector(this);
}

// Looked up on each call. FSlot is an index into the set it was claimed from, so a replacement set
// has to be in place before CreateControls runs.
TSharedFrames& TpgDevice_Output_Video_StandAlone::Frames() const {
    TSharedFrames* f = StandAloneOutputHooks().Frames;
    return f ? *f : SharedFrames();
}

void TpgDevice_Output_Video_StandAlone::CreateControls() {
    doCreateVideoControls(1, 1);
    CreateControlLocation();
    // Marked in use right after it is found, so that the next module looking for a slot gets
    // another one.
    FSlot = Frames().GetFreeSharedFrameSlot();
    if (FSlot >= 0)
        Frames().SetSharedFrameInUse(FSlot, true);
    else
        TraceWarning("Video Device Out: every shared frame slot is in use, nothing is sent");
    ScreenList = TuListBox::CreateComboBox(this, "screen", 0, 0, VideoOutScreenItems);
    registerControl(ScreenList, true, false, true);
    ScreenList->CallBackID = IdVideoOutScreen;
    ScreenList->ForceItemIndexNoCallBack(0);
    // These two controls are read only when the program's arguments are built, so a change takes
    // effect at the next launch.
    SetSeparator(ScreenList, true, "startup");
    FullScreenAtStartup = TuSwitch::CreateRightLed(this, "full screen at startup", 0, 0);
    registerControl(FullScreenAtStartup, true, false, true);
}

void TpgDevice_Output_Video_StandAlone::ForgetControl(const TuFader* AControl) {
    if (AControl == ScreenList) ScreenList = nullptr;
    if (AControl == FullScreenAtStartup) FullScreenAtStartup = nullptr;
    TpgVideo_Base::ForgetControl(AControl);
}

// Stays 0 without a slot, the same answer as before the first paint; callers take 0 as nothing to
// draw for.
int32_t TpgDevice_Output_Video_StandAlone::GetScreenWidth() const {
    int32_t W = 0, H = 0;
    if (TSharedFrameSlot* s = FSlot >= 0 ? Frames().Slot(FSlot) : nullptr) s->ScreenSize(W, H);
    return W;
}

int32_t TpgDevice_Output_Video_StandAlone::GetScreenHeight() const {
    int32_t W = 0, H = 0;
    if (TSharedFrameSlot* s = FSlot >= 0 ? Frames().Slot(FSlot) : nullptr) s->ScreenSize(W, H);
    return H;
}

// With slot 2, item 3 and the switch on, the result is "-device2", "-fullscreen" and "-screen3".
// Item 0, "not defined", leaves A3 empty, and a forgotten control counts as off or item 0.
void TpgDevice_Output_Video_StandAlone::ProgramArguments(std::string& A1, std::string& A2,
                                                         std::string& A3) const {
    const int32_t screen = ScreenList ? ScreenList->getItemIndex() : 0;
    A1 = "-device" + std::to_string(FSlot);
    A2 = FullScreenAtStartup && FullScreenAtStartup->IsOn() ? "-fullscreen" : "";
    A3 = screen > 0 ? "-screen" + std::to_string(screen) : "";
}

// Called on every pass with an input, so it returns at once while the program is alive. A program
// that has gone is launched again by the same test.
void TpgDevice_Output_Video_StandAlone::StartVisualizerIfNeeded() {
    if (FSlot < 0 || Frames().IsAlive(FSlot)) return;
    const TStandAloneOutputHooks& hooks = StandAloneOutputHooks();
    std::string program = hooks.ProgramPath;
    if (program.empty()) {
        // The output program sits beside the main program in the bundle.
        program = std::string(TarvoSettings.ApplicationPath) + "/Contents/bin/" + StandAloneOutputProgram;
        // If the file in the bundle is absent or not executable, the bare name is searched for in
        // the package instead.
        if (::access(program.c_str(), X_OK) != 0) {
            program = StandAloneOutputProgram;
            if (!FindFileInPackage(program, false)) {
                // Reported once per module; this point would otherwise be reached for every frame.
                if (!std::exchange(FProgramMissingTraced, true))
                    TraceErrorModule(
                        "the output program " + std::string(StandAloneOutputProgram) + " was not found", "");
                return;
            }
        }
    }
    std::string a1, a2, a3;
    ProgramArguments(a1, a2, a3);
    const auto now = [&hooks] { return hooks.Clock ? hooks.Clock() : SharedFramesMonotonicMs(); };
    // Taken before the launch, so the time spent launching counts towards the wait. The wait runs
    // its full length even if the program is ready sooner, and holds the worker so that no further
    // pass launches a second copy meanwhile.
    const uint64_t start = now();
    if (hooks.Launch)
        hooks.Launch(program, a1, a2, a3);
    else
        ExecuteProcess3(this, program, a1, a2, a3);
    // Time for the program to open the slot and paint once; a module being
    // stopped does not wait.
    while (now() - start < SharedFrameAliveMs && !StoppingFlag().load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// WriteFrame fills count, and that number is the one whose acknowledgement is awaited; a refused
// write returns early, as no acknowledgement would follow. Rows are Width * 4 bytes apart, 2560
// for a width of 640. An exception is traced and costs only this frame.
void TpgDevice_Output_Video_StandAlone::SendFrame(TuFrame* AFrame) {
    try {
        TSharedFrameSlot* s = FSlot >= 0 ? Frames().Slot(FSlot) : nullptr;
        if (!s || !AFrame) return;
        uint64_t count = 0;
        // The frame is upside down already: its rows go in the slot's order.
        if (!s->WriteFrame(reinterpret_cast<const uint8_t*>(AFrame->GetData()), AFrame->Width(),
                           AFrame->Height(), size_t(AFrame->Width()) * 4, count, true))
            return;
        s->WaitForAcknowledge(count, &StoppingFlag());
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "SendFrame", e);
    }
}

// Sends black at the reported size, or at the fitted size when that exceeds the slot's limits. It
// does not launch the program: with no size reported there is nothing to blacken.
void TpgDevice_Output_Video_StandAlone::Clear() {
    const int32_t W = GetScreenWidth(), H = GetScreenHeight();
    if (W <= 0 || H <= 0) return;
    TRect fit = FitRect(W, H, SharedFrameMaxW, SharedFrameMaxH);
    TuFrame* black = W <= SharedFrameMaxW && H <= SharedFrameMaxH ? LeaseFrame(W, H)
                                                                  : LeaseFrame(fit.Width(), fit.Height());
    if (!black) return;
    black->Erase();
    Publish(1, black);
    SendFrame(black);
}

void TpgDevice_Output_Video_StandAlone::ProcessVideo() {
    if (TarvoSettings.TraceFPS.IsOn()) {
        // One trace per 30 passes: if the last 30 took 1.2 s, the line reads 30 / 1.2 = 25. The
        // test on dt avoids a division by zero.
        if (FCounter30 == 0) {
            const double now = GetElapsedMs();
            const double dt = (now - FLastRateTrace) / 1000;
            TraceLog("FPS " + std::to_string(dt > 0 ? 30 / dt : 0), false);
            if (TuFramePoolNew* pool = MainFramePool()) pool->TraceUsedMemory();
            FLastRateTrace = now;
        }
        FCounter30 = (FCounter30 + 1) % 30;
    }
    if (FSlot < 0) return;
    // Renewed on each pass, before the input is tested, so a module without an input keeps its
    // slot too.
    Frames().SetSharedFrameInUse(FSlot, true);
    TuFrame* input = JobFrame(1);
    if (!input) {
        Clear();
        return;
    }
    // Has to come before the size is read, because the size is known only once the program has
    // painted.
    StartVisualizerIfNeeded();
    int32_t a = GetScreenWidth(), c = GetScreenHeight();
    // The program has not painted yet; this frame is skipped and the next pass asks again.
    if (a <= 0 || c <= 0) return;
    // Whatever the consumer reports, the frame must fit the slot.
    if (a > SharedFrameMaxW || c > SharedFrameMaxH) {
        const TRect fit = FitRect(a, c, SharedFrameMaxW, SharedFrameMaxH);
        a = fit.Width(), c = fit.Height();
    }
    TuFrame* send = PrepareOutputFrame(this, input, a, c, false, &FittedRect);
    if (!send) return;
    // Published first, because SendFrame can block until the program answers and the outlet should
    // not wait for that.
    Publish(1, send);
    SendFrame(send);
}

} // namespace tarvo
