// The modules that reach the operating system: Shell Command runs a program,
// Shutdown Reboot Quit ends the program (or asks the computer to stop).
//
// Shell Command starts "command" with the words of "params" as its argument
// vector through the external runner, never through a shell: "$", backticks,
// ";" and quotes beyond word grouping are plain text. The program runs on the
// module's worker thread; the main thread only starts it and, when it ends,
// shows its exit status on the "exit status" outlet. One program at a time:
// "kill" stops it. Values from wires reach "command", "params" and "execute"
// only while the module's "accept from wire" setting is on, which kiosk mode
// overrides, so that a patch's data cannot choose what runs. A document that
// comes with the setting on asks the person first (uDocumentGate): until the
// person allows it, the setting takes nothing from wires.
//
// Threads: CreateControls, CallBack and destruction on the main thread; the
// wire gates on the patch's thread; the worker writes only the shared run
// record and posts its end to the main queue.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/files/uFolders.h"
#include "core/ini/uDocumentGate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/services/uMessages.h"
#include "core/services/uOpenCommand.h"
#include "engine/commands/uInternalCommandHost.h"
#include "engine/modules/uModuleOutside.h"
#include "engine/patch/uOutsideWires.h"
#include "modules/utility/pgUtility.h"
#include "modules/utility/uTriggerButtons.h"

namespace tarvo {

namespace {

// A control of the shell module that takes values from wires only while its
// module accepts them. Accept is the module's setting (read on the patch's
// thread, written on the main one: a 32-bit flag).
template <class Base> class TuWireGated : public Base, public TActsOutside {
  public:
    using Base::Base;
    const TLongBool* Accept = nullptr;
    const TOutsideHold* Hold = nullptr; // the answer about the module's document
    std::atomic<bool> Refused{false};
    void SetEVTValue(TEVT* PEV) override {
        if (Accept && *Accept && Hold && Hold->Granted()) {
            Base::SetEVTValue(PEV);
            return;
        }
        // One trace per module, not one per block of a busy wire.
        if (!Refused.exchange(true))
            TraceError(Accept && *Accept
                           ? "Shell Command: values from wires are refused (not allowed for this document)"
                           : "Shell Command: values from wires are refused (\"accept from wire\" is off)",
                       true);
    }
};

// What the worker shares with the module: the module may go before the
// program ends, the record stays with the worker.
struct TShellRun {
    TCancelFlag Cancel = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int32_t> Status{-1};
    std::atomic<bool> Done{false};
};

class TpgSystem_Shell_Command : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idCommand = 0, idParams = 1, idExec = 2, idKill = 3, idEnded = 0xFAB0C194;

    ~TpgSystem_Shell_Command() override { StopWorker(); }

    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        DontNeedProcess = true;
        SavedInPreset = 0;
        command = AddGatedText("command", idCommand);
        params = AddGatedText("params", idParams);
        exec = AddGatedButton("execute", idExec);
        kill = AddTriggerButton(*this, "kill", idKill);
        exitStatus = TuFader::CreateIntValue<TuOpFader>(this, "exit status", 0, 0, "");
        exitStatus->EVT->FMin = -1;
        exitStatus->EVT->FMax = 255;
        registerControl(exitStatus, false, true, true);
        exitStatus->CallBackID = -1;
    }
    void CreateSettings() override {
        TuModule::CreateSettings();
        AddLineLongBool(0, &AcceptFromWire, "accept from wire");
    }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        FHold.BeginLoad(AIniFile);
        TuModule::LoadData(AIniFile, nam);
        FHold.EndLoad(AIniFile, AcceptFromWire != 0,
                      "Shell Command takes the program to run and its arguments from its wires (now: \"" +
                          command->EVT->GetText() + "\" " + params->EVT->GetText() + ")");
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        if (LParam != 0) return;
        try {
            if (WParam == idExec)
                Execute();
            else if (WParam == idKill)
                Kill();
            else if (WParam == idEnded)
                Ended();
        } catch (const std::exception& E) {
            TraceExceptionObjProc(this, "TpgSystem_Shell_Command.CallBack", E);
        }
    }

    // Exit status: the program's exit code, 128 + the signal that ended it,
    // -1 when it could not start.
    TuFader *command = nullptr, *params = nullptr, *exitStatus = nullptr;
    TuButton *exec = nullptr, *kill = nullptr;
    TLongBool AcceptFromWire = 0;

  private:
    TOutsideHold FHold;
    TuFader* AddGatedText(const char* ACaption, intptr_t AId) {
        auto* f = TuFader::CreateTextField<TuWireGated<TuOpFader>>(this, ACaption, "", 0, 0);
        f->Accept = &AcceptFromWire;
        f->Hold = &FHold;
        f->AllowZeroLenAsInput = LongBoolTrue;
        registerControl(f, true, false, true);
        f->CallBackID = AId;
        return f;
    }
    TuButton* AddGatedButton(const char* ACaption, intptr_t AId) {
        auto* b = AddTriggerButton<TuWireGated<TuOpButton>>(*this, ACaption, AId);
        b->Accept = &AcceptFromWire;
        b->Hold = &FHold;
        return b;
    }
    void Execute() {
        if (FRun && FRun->Done) Ended();
        if (FRun) {
            TraceError("Shell Command: a program started by this module is still running", true);
            return;
        }
        // At the act, whoever pressed (a wire, a command, the remote, a
        // learned control): a document the person refused runs no program.
        if (!FHold.DocumentGrants()) {
            TraceError("Shell Command: the program is not run (not allowed for this document)", true);
            return;
        }
        StopWorker(); // the previous worker has ended: only its thread is left
        const std::string cmd = uFileRelativeToAbsolute(command->EVT->GetText());
        const std::string args = params->EVT->GetText();
        TraceToPanel("ShellExecute:" + cmd + " " + args, false, tmTraceOnly);
        auto run = std::make_shared<TShellRun>();
        FRun = run;
        TuMessagesHandler* main = MessagesHandler(qtMain);
        FWorker = std::thread([this, run, main, cmd, args] {
            const TOpenCommandResult r = OpenCommandAndWait("", cmd, args, {}, run->Cancel);
            run->Status = !r.Started ? -1 : r.Signal != 0 ? 128 + r.Signal : r.ExitStatus;
            run->Done = true;
            // The module outlives this post: its destructor joins this thread.
            if (main)
                main->uPostMessage(this, this,
                                   MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                                   MsgControl, idEnded, 0, 0);
        });
    }
    void Kill() {
        TraceToPanel("Kill :" + command->EVT->GetText(), false, tmTraceOnly);
        if (FRun) FRun->Cancel->store(true);
    }
    void Ended() {
        if (!FRun) return;
        exitStatus->SetValue(float(FRun->Status.load()), true);
        FRun.reset();
        StopWorker();
    }
    void StopWorker() {
        if (FRun) FRun->Cancel->store(true);
        if (FWorker.joinable()) FWorker.join();
    }

    std::shared_ptr<TShellRun> FRun; // the running program's record, main thread
    std::thread FWorker;
};

class TpgSystem_Shutdown_Reboot_Quit : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idShutdown = 64001, idReboot = 64002, idQuitSave = 64003, idQuitNoSave = 64004;
    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        DontNeedProcess = true;
        SavedInPreset = 0;
        quitSave = AddTriggerButton(*this, "prompt and quit", idQuitSave);
        quitNoSave = AddTriggerButton(*this, "quit direct", idQuitNoSave);
        shutdown = AddTriggerButton(*this, "shutdown", idShutdown);
        reboot = AddTriggerButton(*this, "reboot", idReboot);
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        const TInternalCommandHost& host = InternalCommandHost();
        if (LParam != 0) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        } else if (WParam == idShutdown || WParam == idReboot) {
            const bool down = WParam == idShutdown;
            TraceLog(down ? "shutdown from module" : "reboot from module", false);
            if (host.MainOff) host.MainOff();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (down)
                ShutdownComputer();
            else
                RebootComputer();
        } else if (WParam == idQuitSave || WParam == idQuitNoSave) {
            const bool direct = WParam == idQuitNoSave;
            TraceLog(direct ? "quit Tarvo from module without save" : "quit Tarvo from module with save",
                     false);
            if (host.Quit) host.Quit(direct);
        } else {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }
    TuButton *quitSave = nullptr, *quitNoSave = nullptr, *shutdown = nullptr, *reboot = nullptr;
};

} // namespace

void ShellQuitKinds(std::vector<TModuleKind>& Out) {
    MarkOutsideSinkKind(194, "names the program that runs and its arguments");
    AddKind<TpgSystem_Shell_Command>(Out, {194, "TpgSystem_Shell_Command", "Shell Command", "System"});
    AddKind<TpgSystem_Shutdown_Reboot_Quit>(Out, {753, "TpgSystem_Shutdown_Reboot_Quit", "Shutdown Reboot Quit", "System"});
}

} // namespace tarvo
