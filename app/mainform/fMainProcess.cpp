// TMainForm: the per-block engine step and the main switch.
#include <cmath>
#include <ctime>

#include "app/mainform/fMain.h"
#include "app/grid/uGridPanel.h"
#include "app/mainform/uMainFormEngineStep.h"
#include "controls/base/uControlBase.h"
#include "controls/base/uControlMessages.h"
#include "controls/panels/uPanel.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "core/services/uRealTimeThread.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uEngineDriver.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "engine/devices/uNoAudioClock.h"
#include "engine/structure/uAudioDeviceChannels.h"
#include "engine/structure/uWorkspace.h"
#include "engine/structure/uWorkspaceList.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiDialogs.h"
#include "primitives/uFramePool.h"

namespace tarvo {

namespace {

// A missing list counts as no break points. This tells whether break points are set, not whether
// the engine is halted at one: S.BreakPoint holds that. Process uses it to waive the CPU guard as
// long as the list has entries.
bool BreakPointActive() {
    const TModuleRefList* list = TarvoSettings.BreakPointsList;
    return list && list->Count() > 0;
}

// Hands the message to the qtMain handler's queue, so the engine block never runs
// TMainForm::CallBack itself. With no handler the message is dropped without a trace.
void PostToForm(TMainForm* AForm, intptr_t AMsg, intptr_t AWParam, intptr_t ALParam) {
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(AForm, AForm, MakeCallBack<&TMainForm::CallBack>(AForm), AMsg, AWParam, ALParam, 0);
}

} // namespace

// Returns true only for a block that ran with the main switch on; a dropped block, a held block
// and a block with the switch off all return false. The order matters: pending writes and device
// input come before the workspaces, device output and learning after them. An early return also
// leaves PanicPressed as it is, so a panic request waits for the next block that runs to the end.
bool TMainForm::Process() {
    TTarvoSettings& S = TarvoSettings;
    const TKioskPolicy& K = KioskPolicy;
    // 1. CPU guard: the whole block is dropped.
    if (S.AudioRunning.IsOn() && S.CpuUsage > S.CPUProtect && !BreakPointActive()) {
        // The test is strict: with CPUProtect at 90, a usage of 90 still runs and 91 drops the
        // block. The flag set below is what lets a later block take the message down again.
        PostToForm(this, MsgControl, CmdCpuOverload, 0);
        S.cpuOverLoad = true;
        return false;
    }
    // 2. Pending light writes of the global arrays.
    if (const auto& htp = MainFormPanelFactories().GlobalArrayProcessHTP) htp();
    // 3.
    const bool light = ArtNetDMXManager && ArtNetDMXManager->LightisActive();
    // The light state is read once per block, so the initial and final DMX passes go together even
    // if the light is switched in between.
    if (light && WorkspaceList) WorkspaceList->ProcessDMXInitial();
    // 4. The block after a skipped one hides the overload message.
    if (S.cpuOverLoad) {
        // Clearing the flag makes this a single post per overload. It stands before the break
        // point test, so the message also goes when this block is then held.
        PostToForm(this, MsgControl, CmdHideQuantize, 0);
        S.cpuOverLoad = false;
    }
    // 5.
    if (!K.ModeNoMidi.IsOn()) PopDirectMIDIinQueue();
    // Halted at a break point: blocks are held (the outputs stay silent)
    // without ever waiting here, until the break point continues.
    if (S.BreakPoint) return false;
    // 6. Idle-clock measurement.
    if (S.TraceClock.IsOn() && backPanel && backPanel->needCptRefresh())
        PostToForm(this, MsgIdleClock, 0xFFFFFFF, intptr_t(++FClockTraceCounter));
    // 7.
    if (!K.ModeNoDevice.IsOn() && DevicesPanel) DevicesPanel->ProcessIn();
    // 8. The buses are prepared here once they exist.
    // 9.
    if (BindsPanel) BindsPanel->Process();
    // 10. The transport-dependent steps.
    bool result = false;
    // The switch is read once for this step, so a change made while the block runs takes effect at
    // the next block.
    if (OnOff.Value.load() == 1) {
        // Engine time moves only here. It stands still while the main switch is off, and dropped
        // or held blocks add nothing to it.
        S.EngineTickCountMs = S.EngineTickCountMs + S.TickCountIncrement;
        if (!K.ModeNoRecAutomation.IsOn() && RemotePanel) RemotePanel->ProcessRecord();
        // Bound controls rest while a file is loading or saving; automation recording above has no
        // such condition.
        if (!K.ModeNoBind.IsOn() && !S.LoadingOrSaving && RemotePanel) RemotePanel->ProcessBindCtrl();
        if (MasterSynchro) MasterSynchro->Process();
        if (WorkspaceList) {
            WorkspaceList->Process();
            if (!K.ModeNoModular.IsOn()) WorkspaceList->ProcessModularWireManager();
        }
        if (!K.ModeNoRecordAudio.IsOn() && DirectToDiskPanel) DirectToDiskPanel->Process();
        result = true;
    } else if (WorkspaceList) {
        // With the switch off the workspaces still run, but engine time, the remote steps, the
        // synchro, the modular wires and disk recording do not, and the result stays false.
        WorkspaceList->Process();
    }
    // 11.
    if (light && WorkspaceList) WorkspaceList->ProcessDMXFinal();
    // 12. Queued OSC leaves at once instead of waiting out the send period.
    if (!K.ModeNoOSC.IsOn() && NetworkPolicy.NetworkActive.IsOn() && OSCSendThread &&
        NetworkPolicy.OSCOutQueue && NetworkPolicy.OSCOutQueue->length() > 0)
        OSCSendThread->Restart();
    // 13.
    if (!K.ModeNoAudio.IsOn() && WavePool) WavePool->doPrelisten();
    // 14.
    if (K.ModeNoDevice.IsOn())
        ProcessLearnModeNoDevice();
    else {
        // Output follows the workspaces, so the devices send what this block produced. Learning
        // comes last and reads the block's input events.
        if (DevicesPanel) DevicesPanel->ProcessOut();
        ProcessLearnModeDevice();
    }
    // 15. A panic request lasts exactly one block.
    S.PanicPressed = 0;
    return result;
}

// Offers the events of the one merged input buffer to the remote panel. Without devices that
// buffer is not the source, so the call passes on to the per-device variant.
void TMainForm::ProcessLearnModeDevice() {
    if (KioskPolicy.ModeNoDevice.IsOn()) {
        ProcessLearnModeNoDevice();
        return;
    }
    if (!RemotePanel) return;
    const TGlobalMIDIEvt& in = TarvoSettings.GlobalWorkspaceMIDIin;
    // The payload has a fixed size, so a len above Capacity is cut to Capacity, and a len of zero
    // or less gives no pass through the loop.
    const int32_t n = std::min(in.len, TGlobalMIDIEvt::Capacity);
    for (int32_t i = 0; i < n; ++i)
        RemotePanel->TryMIDILearn(in.payload[size_t(i)].midi, in.payload[size_t(i)].deviceName);
}

// Reads the direct input buffers device by device, under LockMIDIInVar for the whole scan. A
// standard exception is traced here and does not leave the engine block.
void TMainForm::ProcessLearnModeNoDevice() {
    if (!RemotePanel) return;
    try {
        CallLocked(Lockers.LockMIDIInVar, this, [&] {
            // The driver count is a setting and the buffers are an array of fixed extent, so the
            // count is held between 0 and the array's size before it is used as an index limit.
            const int32_t devices = std::clamp<int32_t>(TarvoSettings.MIDIinDriverCount, 0,
                                                        int32_t(TarvoSettings.DirectMIDIinDevice.size()));
            for (int32_t d = 0; d < devices; ++d) {
                const TGlobalMIDIEvt& buf = TarvoSettings.DirectMIDIinDevice[size_t(d)];
                const int32_t n = std::min(buf.len, TGlobalMIDIEvt::Capacity);
                for (int32_t i = 0; i < n; ++i)
                    RemotePanel->TryMIDILearn(buf.payload[size_t(i)].midi, buf.payload[size_t(i)].deviceName);
            }
        });
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "TMainForm.ProcessLearn", E);
    }
}

bool TMainForm::AudioIsRunning() const {
    // Blocks arrived lately (the setup panel's test, whatever drives them);
    // in the no-audio mode the clock is the engine's device even before its
    // first block.
    const TuSetup_Panel* setup = SetupPanel();
    return (setup && setup->AudioIsRunning()) || (KioskPolicy.ModeNoAudio.IsOn() && ModeNoAudioThreader);
}

// Nothing here checks whether the switch is already on: a second call repeats every step,
// including the restart of the grid section. ToggleMainOnOff and ShowControlCommand test the
// switch first for that reason, while AutoPlay and the time control call straight in. Without
// running audio the switch ends up off and the settings open, unless the next early return
// applies.
void TMainForm::MainOn() {
    if (AudioIsRunning()) {
        TraceLog("main switch on", false);
        OnOff.Value = 1;
        if (MasterSynchro) MasterSynchro->FollowMainSwitch(true);
        // A grid switched on plays its current section again from its start.
        if (!KioskPolicy.ModeNoGrid.IsOn())
            if (TuWorkspace_panel* w = currentWorkspace())
                if (auto* g = dynamic_cast<TuGridPanel*>(w->GridPanel); g && !g->IsDestroyed() && g->OnOffIsOn())
                    g->RequestRestartCurrentSection();
        if (WorkspaceList) {
            WorkspaceList->MainSwitchOn = true;
            // The order is only marked as stale here, not computed. MainOff marks it too, since
            // both directions change what has to run.
            WorkspaceList->needCalcProcessOrder = true;
            WorkspaceList->SetJustActivated();
        }
        if (TuSetup_Panel* setup = SetupPanel()) {
            setup->TestBufferSizeTooLarge();
            // Nothing will be heard: the window says so where the person looks.
            setup->ShowAudioDeviceState(true);
        }
        return;
    }
    // In kiosk state or during loading or saving the refusal is silent: no settings page, no
    // message box, and the switch value is left untouched.
    if (KioskPolicy.State.IsOn() || TarvoSettings.LoadingOrSaving) return;
    TraceLog("main switch: no audio device runs", false);
    if (MainSettingsPanel) MainSettingsPanel->EditSetup("audio");
    OnOff.Value = 0;
    Form().Activate();
    // The text is translated now and captured by value, because the box opens after this function
    // has returned.
    const std::string text = Translate("error_audio_not_started");
    // Shown without holding up the engine or the pump.
    QueueOnMainThread([text] { UiDialogs::ShowMessage(text); });
}

// Tests the audio first, so a start that is merely too early does not end in MainOn's error
// message. The pending flag limits the log to one waiting line however often this is called, and
// it is cleared before the switch goes on.
void TMainForm::AutoPlay() {
    if (AudioIsRunning()) {
        if (FAutoPlayPending) TraceLog("auto play: the audio device runs, the engine is switched on", false);
        FAutoPlayPending = false;
        MainOn();
        return;
    }
    // The audio device starts once the setup has loaded: the pump switches
    // the engine on at its first blocks.
    if (!FAutoPlayPending) TraceLog("auto play: waiting for the audio device to start", false);
    FAutoPlayPending = true;
}

// The switch value goes first, so blocks that start from here on take the off branch of Process
// before the frame pool is collected. No audio test is needed to switch off.
void TMainForm::MainOff() {
    TraceLog("main switch off", false);
    OnOff.Value = 0;
    if (MasterSynchro) MasterSynchro->FollowMainSwitch(false);
    if (FramePoolNew) FramePoolNew->GarbageCollector(nullptr);
    if (WorkspaceList) {
        WorkspaceList->MainSwitchOn = false;
        WorkspaceList->needCalcProcessOrder = true;
    }
}

void TMainForm::ToggleMainOnOff() {
    // Presses made before the startup loading is done are ignored, not remembered.
    if (!TarvoSettings.StartupLoadingDone) return;
    if (OnOff.IsOn())
        MainOff();
    else
        MainOn();
}

void TMainForm::TimerTimeControlTimer() {
    // Stands outside the try and before the workspace test, so it runs at each tick even when no
    // workspace is open.
    KeepUnsavedChanges();
    try {
        TuWorkspace_panel* w = currentWorkspace();
        if (!w) return;
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        // Seconds since local midnight, from 0 at 00:00:00: 14:30:15 gives 50400 + 1800 + 15 =
        // 52215. Being local time, it jumps when the clock changes for summer or winter.
        const int32_t now = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
        switch (w->ProcessTimeControl(now, OnOff.IsOn())) {
        case TuWorkspace_panel::tcMainOn:
            MainOn();
            // MainOn may already have asked this grid to restart its current section; the jump to
            // section 0 comes after that request.
            if (!KioskPolicy.ModeNoGrid.IsOn())
                if (auto* g = dynamic_cast<TuGridPanel*>(w->GridPanel); g && !g->IsDestroyed())
                    g->ProcessGotoSection(0, true);
            break;
        case TuWorkspace_panel::tcMainOff:
            MainOff();
            break;
        case TuWorkspace_panel::tcNothing:
            break;
        }
    } catch (const std::exception& E) {
        TraceExceptionProc("ProcessTimeControl", E);
    }
}

// Runs show control commands on the main workspace's grid, whereas MainOn restarts the grid of the
// current workspace. Unknown numbers do nothing. The grid is looked up once and is null when grids
// are disabled, no main workspace exists, or the panel is being destroyed; GO and ALL_OFF then
// still work the main switch.
void TMainForm::ShowControlCommand(int32_t ACommand) {
    auto* grid = [this]() -> TuGridPanel* {
        if (KioskPolicy.ModeNoGrid.IsOn()) return nullptr;
        TuWorkspace_panel* w = mainWorkspace();
        auto* g = w ? dynamic_cast<TuGridPanel*>(w->GridPanel) : nullptr;
        return g && !g->IsDestroyed() ? g : nullptr;
    }();
    switch (ACommand) {
    case 1: // GO
        if (!OnOff.IsOn()) MainOn();
        if (grid) {
            // The engine is on by now, and the section is advanced before the grid's own switch is
            // set, so a stopped grid starts at the next section and not at the one it stopped in.
            grid->GotoNextSection();
            if (grid->OnOffSwitch) grid->OnOffSwitch->SetONValue();
        }
        break;
    case 2: // STOP
        // Only the grid's switch changes, the engine stays on. The section is not touched either,
        // which is what lets RESUME carry on by setting the same switch.
        if (grid && grid->OnOffSwitch) grid->OnOffSwitch->SetOFFValue();
        break;
    case 3: // RESUME
        if (grid && grid->OnOffSwitch) grid->OnOffSwitch->SetONValue();
        break;
    case 8: // ALL_OFF
        // Switches the engine off but leaves the grid's switch as it was.
        if (OnOff.IsOn()) MainOff();
        break;
    default:
        break;
    }
}

void TMainForm::SetBlocSize(int32_t ASize) {
    // The setup panel has already taken the size.
    if (WorkspaceList) WorkspaceList->SetBlocSize(ASize);
    if (!KioskPolicy.ModeNoDevice.IsOn() && DevicesPanel) DevicesPanel->SetBlocSize(ASize);
    if (MasterPanel) MasterPanel->SetBlocSize(ASize);
    if (TuAudioDeviceChannels* ch = AudioDeviceChannels()) ch->SetBlocSize(ASize);
}

void TMainForm::SetSamplerate(double ASamplerate) {
    if (MasterSynchro) MasterSynchro->SetSamplerate(ASamplerate);
    if (WorkspaceList) WorkspaceList->SetSampleRate(ASamplerate);
    if (!KioskPolicy.ModeNoDevice.IsOn() && DevicesPanel) DevicesPanel->SetSamplerate(ASamplerate);
    if (MasterPanel) MasterPanel->SetSamplerate(ASamplerate);
}

// Does more than its name says: the engine step is installed in every mode, the clock only in the
// no-audio mode. The form owns the step and the engine gets a plain pointer to it. A repeated call
// creates nothing twice but applies the rates again.
void TMainForm::CreateModeNoAudioThreader() {
    if (!FEngineStep) {
        FEngineStep = std::make_unique<TEngineStep>(*this);
        SetEngineBlockStep(FEngineStep.get());
    }
    ApplyRateChanged();
    if (KioskPolicy.ModeNoAudio.IsOn() && !ModeNoAudioThreader) {
        ModeNoAudioThreader = std::make_unique<TuNoAudioClock>();
        TraceLog("ModeNoAudioThreader Created", false);
        // Once this callback has reset the pointer, AudioIsRunning rests on the setup panel's test
        // alone.
        Stopping("ModeNoAudioThreader", [this] { ModeNoAudioThreader.reset(); });
    }
}

} // namespace tarvo
