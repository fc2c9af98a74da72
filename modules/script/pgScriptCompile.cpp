// Compiling the script module's source, binding its entry procedures and
// running them under the module's locks.
#include <chrono>
#include <cstring>
#include <thread>

#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "controls/values/uParameterEdit.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "core/services/uRealTimeThread.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uWorkspace.h"
#include "modules/script/pgScript.h"
#include "modules/script/pgScriptEditor.h"
#include "modules/script/pgScriptFiles.h"
#include "modules/script/pgScriptParams.h"

namespace tarvo {

namespace {

// The host values every compilation copies.
TScriptHostValues HostValuesNow() {
    TScriptHostValues v;
    v.BlocSize = TarvoSettings.BLOC.load();
    v.RefreshSpeedMs = TarvoSettings.RefreshSpeedMs.load();
    v.BlocDuration = TarvoSettings.TickCountIncrement.load();
    v.SampleRate = TarvoSettings.SampleRate.load();
    return v;
}

// True when every parameter of F is a 32-bit integer and there are at most AMax.
bool TakesIntegers(const TScriptFunc& F, size_t AMax) {
    if (F.Params.size() > AMax || F.Result) return false;
    for (const TScriptParam& p : F.Params)
        if (p.ByRef || !p.Type || !p.Type->Root()->IsInteger()) return false;
    return true;
}

} // namespace

// ---- Locks ---------------------------------------------------------------------------------

void TpgScript::LockScript() {
    // Announced, so that a holder that waits for the patch lock lets it go.
    FScriptWanted.fetch_add(1, std::memory_order_acq_rel);
    Lock(LockScriptRTVar, this);
    FScriptWanted.fetch_sub(1, std::memory_order_acq_rel);
}

bool TpgScript::TakePatchLock(bool AMayGiveUpScript) {
    TuModuleOwner* p = Patch();
    FRunHoldsPatch = false;
    if (!p) return true;
    for (;;) {
        if (p->TryLockPatch()) {
            FRunHoldsPatch = true;
            return true;
        }
        if (AMayGiveUpScript && (FStopping || FDestroying)) {
            // The thread is being stopped by a holder of the patch lock: no run now.
            UnLock(LockScriptRTVar);
            return false;
        }
        if (AMayGiveUpScript && FScriptWanted.load(std::memory_order_acquire) > 0) {
            // The patch lock's holder may be waiting for the script lock: let it have it.
            UnLock(LockScriptRTVar);
            std::this_thread::yield();
            if (FDestroying) return false;
            LockScript();
            continue;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

void TpgScript::YieldToBlock(TScriptRunner& ARunner) {
    if (FStopping) {
        ARunner.Abort(); // a run that began as its thread was being stopped
        return;
    }
    TuModuleOwner* p = Patch();
    if (!FRunHoldsPatch || !p) return;
    if (!p->YieldLockToWaitingBlock()) return;
    FRunHoldsPatch = false;
    for (;;) {
        if (p->TryLockPatch()) {
            FRunHoldsPatch = true;
            return;
        }
        if (ARunner.Aborted() || FStopping || FScriptWanted.load(std::memory_order_acquire) > 0) {
            // Another thread holds the patch lock and waits for ours, or stops
            // this one: this run ends here.
            ARunner.Abort();
            return;
        }
        std::this_thread::yield();
    }
}

// ---- Entry procedures -------------------------------------------------------------------------

bool TpgScript::RunEntry(TEntry AEntry, const char* AContext, const int32_t* AArg) {
    if (!FEntries[AEntry]) return false;
    if (ParameterEditsInBlock > 0) {
        // This thread runs a block and holds its patch lock: only try.
        if (!TryLock(LockScriptRTVar, this)) {
            if (AEntry == eCallBack && AArg) QueueCallBack(*AArg);
            return false;
        }
        FRunHoldsPatch = false;
        const bool ok = RunLocked(AEntry, AContext, AArg);
        UnLock(LockScriptRTVar);
        return ok;
    }
    LockScript();
    if (!TakePatchLock(true)) return false;
    // The patch's run state is the block's, read under the patch lock.
    TuModuleOwner* owner = Patch();
    const bool ok =
        (AEntry != eThread || (owner && owner->PatchIsRunning())) && RunLocked(AEntry, AContext, AArg);
    if (FRunHoldsPatch)
        if (TuModuleOwner* p = Patch()) p->unLockPatch();
    FRunHoldsPatch = false;
    UnLock(LockScriptRTVar);
    return ok;
}

bool TpgScript::RunLocked(TEntry AEntry, const char* AContext, const int32_t* AArg) {
    const TScriptFunc* f = FEntries[AEntry];
    if (!f || !Runner || FSuspended[AEntry].load(std::memory_order_relaxed)) return false;
    Runner->ClearAbort();
    const int nArgs = (AArg && !f->Params.empty()) ? 1 : 0;
    if (Runner->Run(f, AArg, nArgs)) return true;
    const TScriptRunError& err = Runner->LastError();
    if (err.Fatal) {
        // An abort is asked for (compilation, destruction, a waiting thread): nothing to say.
        if (Runner->Aborted()) return false;
        FSuspended[AEntry] = true;
        ScriptError(AContext,
                    err.Message + "/nthe procedure runs no more until the script is compiled again");
        return false;
    }
    // The same error again and again: one trace, then a count now and then.
    int64_t count;
    {
        std::lock_guard<std::mutex> g(FErrorLock);
        TErrorRepeat& r = FLastErrors[AEntry];
        if (r.Text == err.Message) {
            count = ++r.Count;
        } else {
            r.Text = err.Message;
            r.Count = count = 1;
        }
    }
    if (count == 1)
        ScriptError(AContext, err.Message);
    else if ((count & (count - 1)) == 0 && count >= 16)
        ScriptError(AContext, err.Message + "/n(" + std::to_string(count) + " times)");
    return false;
}

void TpgScript::ScriptError(const std::string& AContext, const std::string& AMessage) const {
    std::string s = "script name : " + GetCaption() + "/n" + AMessage + "/n";
    if (!AContext.empty()) s += "/ncontext : " + AContext;
    TraceErrorModule(s, "");
}

void TpgScript::ScriptWarning(const std::string& AContext, const std::string& AMessage) const {
    std::string s = "script name : " + GetCaption() + "/n" + AMessage + "/n";
    if (!AContext.empty()) s += "/ncontext : " + AContext;
    TraceWarningModule(s, "");
}

// ---- Compilation -----------------------------------------------------------------------------

void TpgScript::ReportCompileMessage(const std::string& AMessage, bool AError) {
    const std::string text = "[" + std::to_string(TraceCpt) + "] " + AMessage;
    FLastCompileMessage = AMessage;
    // The window is the main thread's; a compilation elsewhere only traces.
    const bool shown = IsMainThread() && EditorVisible();
    if (shown) {
        ++TraceCpt;
        FForm->AddTraceLine(text);
    }
    if (AError)
        TraceErrorModule("during script compilation", "name : " + GetCaption() + "/nmessage : " + text);
    else
        TraceToPanelExt("script : " + GetCaption() + "/nmessage : " + text, true, tmTraceOnly);
    if (shown) {
        ShowScriptEditor();
        if (FErrorLine != 0 && FErrorColumn != 0) FForm->ShowErrorPosition(FErrorLine, FErrorColumn);
    }
}

bool TpgScript::ScriptUsesObjects() const {
    const std::string s = LowerCaseASCII(ScriptSource);
    return s.find("getobject") != std::string::npos || s.find("setobject") != std::string::npos;
}

void TpgScript::UpdateLocalObjects() {
    try {
        if (TuModuleOwner* p = Patch()) {
            if (auto* root = dynamic_cast<TuPatch*>(p->getRootPatch())) {
                // A dictionary of our own for the listing; the published one is the root's.
                TuTarvoObject d(root, "patch", true);
                LocalTarvoObjectCommaText = d.GetTreeCommaText();
            }
            p->getRootPatch()->PostMessageCreateTarvoObject();
        }
        if (auto* w = dynamic_cast<TuWorkspace_panel*>(GetParentWorkspace())) w->PostMessageCreateTarvoObject();
        CreateSettings();
    } catch (...) {
    }
}

TuPatch* TpgScript::OwnerPatch() const {
    return dynamic_cast<TuPatch*>(PatchParent);
}

void TpgScript::ClearScriptParams() {
    for (auto& h : FHandles)
        ScriptParamHandleClear(*h);
    FHandles.clear();
    std::vector<TuFader*> gone;
    gone.swap(TabScriptParams);
    TabScriptParamsLength = 0;
    {
        std::lock_guard<std::mutex> g(FPostedLock);
        FFutureParams = 0;
        FPosted.clear();
        ++FPostGeneration;
    }
    ClearControls();
    for (TuFader* c : gone) {
        ForgetControl(c);
        if (c && !c->IsDestroyed()) c->Free();
    }
    if (TuModuleOwner* p = Patch()) p->SetNeedRecompile(true);
}

void TpgScript::doCompile(bool AReinit) {
    if (ScriptSource.empty() || ExpertPolicy.DebugDisableScriptCompilation.IsOn()) return;
    TuPatch* patch = OwnerPatch();
    TraceLog("Compile Script " + (patch ? patch->GetPatchCaption() : std::string()) + " : " + GetCaption(),
             false);
    if (patch) patch->SetLoading(5.0);
    const std::vector<std::string> lines = SplitScriptLines(ScriptSource);

    // Nothing of the old code runs from here on.
    StopThread();
    LockScript();
    bool ok = false, raised = false;
    try {
        for (auto& e : FEntries)
            e = nullptr;
        for (auto& s : FSuspended)
            s = false;
        FMissingObjects.clear();
        Runner.reset();
        FProgram.reset();
        if (ScriptUsesObjects()) UpdateLocalObjects();
        std::string text = "{$L+}";
        for (const std::string& l : lines)
            text += l + "\n";
        std::unique_ptr<TScriptCompiler> compiler = NewHostScriptCompiler(HostValuesNow());
        // The values the parameters have now, by their saved names.
        TuMemIniFile kept("");
        if (!AReinit) {
            try {
                SaveTabFaders(kept, "COMPILE");
            } catch (...) {
            }
        }
        FErrorLine = FErrorColumn = 0;
        ok = compiler->Compile(text);
        if (!ok) {
            const TScriptCompileError& e = compiler->LastError();
            FErrorLine = e.Line;
            FErrorColumn = e.Column;
            ReportCompileMessage(e.Message(), true);
            if (FForm) ReportCompileMessage(tarvo::Translate("trace_compile_no"), true);
        } else {
            FProgram = compiler->Program();
            Runner = std::make_unique<TScriptRunner>(FProgram);
            Runner->HostContext = static_cast<TScriptHost*>(this);
            Runner->YieldHook = [this](TScriptRunner& r) { YieldToBlock(r); };
            const TScriptFunc* init = FProgram->Find("Init");
            if (init && !TakesIntegers(*init, 0)) init = nullptr;
            FEntries[eInit] = init;
            // The parameters are made again, and the block sees either the old ones or the new.
            TakePatchLock(false);
            ClearScriptParams();
            if (init) RunLocked(eInit, "Initialization Procedure", nullptr);
            if (!AReinit) {
                try {
                    LoadTabFaders(kept, "COMPILE");
                } catch (...) {
                }
            }
            if (FRunHoldsPatch)
                if (TuModuleOwner* p = Patch()) p->unLockPatch();
            FRunHoldsPatch = false;
            if (ControlServices().SettingsPanelShows && ControlServices().SettingsPanelShows(this))
                if (TuMessagesHandler* h = MessagesHandler(qtMain))
                    h->uPostMessage(this, this,
                                    MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                                    MsgControl, idReEditSettings, 0, 100);
            ReportCompileMessage(tarvo::Translate("trace_compile_ok"), false);
            // A failed compilation binds nothing: only a program that compiled has entry points.
            const struct {
                TEntry E;
                const char* Name;
                size_t MaxArgs;
            } entries[] = {{eDestroy, "Destroy", 0},
                           {eProcess, "Process", 0},
                           {eIdle, "ProcessIDLE", 0},
                           {eThread, "ProcessTHREAD", 0},
                           {eCallBack, "CallBack", 1}};
            for (const auto& en : entries) {
                const TScriptFunc* f = FProgram->Find(en.Name);
                if (f && !TakesIntegers(*f, en.MaxArgs)) {
                    ScriptWarning("", std::string(en.Name) + " has parameters it cannot be given: not run");
                    f = nullptr;
                }
                FEntries[en.E] = f;
            }
        }
    } catch (const std::exception& e) {
        if (FRunHoldsPatch)
            if (TuModuleOwner* p = Patch()) p->unLockPatch();
        FRunHoldsPatch = false;
        TraceErrorModule("during script compilation", "name : " + GetCaption() + "/n" + e.what());
        raised = true;
    }
    UnLock(LockScriptRTVar);

    if (ok) {
        // The new terminals: the settings-line inlets after the parameters, and the wires by name.
        if (TuModuleOwner* p = Patch()) p->LockPatch();
        CreateModuleEndList();
        if (TuModuleOwner* p = Patch()) p->unLockPatch();
        if (patch) {
            const int32_t idx = patch->findModuleIndexByModule(this);
            if (idx >= 0) patch->ReconnectByName(idx, true);
            patch->SetNotLoading(0);
        }
    } else if (patch) {
        patch->SetNotLoading(0);
    }
    // The settings panel shows the new parameters while the editor is used.
    if (IsMainThread() && EditorVisible()) TryEditSettings("", false, true, true, false, false);
    EditSettingsCallBackProc();
    NeedFullRepaint = LongBoolTrue;
    if (FEntries[eThread] && !FDestroying)
        ProcessThread = std::make_unique<TuRealTimeThread>(
            "fastscript", [this](TuRealTimeThread* t) { ThreadCycle(t); }, this, ThreadPeriodMs, tpRealTime);
    if (ok && !raised) TraceLog("Compile Script ok", false);
}

} // namespace tarvo
