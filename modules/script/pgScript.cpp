// The script module as a module: creation, settings lines, caption, saving
// and loading, the block step, callback routing, the "fastscript" thread and
// destruction.
#include "modules/script/pgScript.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "core/services/uRealTimeThread.h"
#include "engine/commands/uCommandGate.h"
#include "engine/modules/uModuleOutside.h"
#include "engine/patch/uPatch.h"
#include "modules/script/pgScriptEditor.h"
#include "modules/script/pgScriptFiles.h"
#include "modules/script/pgScriptParams.h"

namespace tarvo {

namespace {

// A process-wide count of the God-mode copies of loaded sources.
std::atomic<int32_t> GGodModeCopies{0};

// Patch-thread skips in a row before the skip is traced.
constexpr int64_t SkipStreakTrace = 250;

} // namespace

// Only the script lock and the look are set up here; parameters, program and runner come later,
// when a source is compiled.
TpgScript::TpgScript(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                     bool AIsAbstractModule)
    : TuModule(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {
    HasInfoInlet = true;
    CanHaveSettingsHelpFiles = LongBoolTrue;
    CreateLocker(LockScriptRTVar, this, "LockScriptRTVar");
    FModuleBackColor = Palette(clg4);
    // The caption holds the script's name, none yet: GetCaption shows the
    // type's caption around it.
    SetCaption("");
}

// Builds the module in a fixed order: the object, then CreateModule for its controls, then the
// editing rights and caption style, and the script itself last.
TpgScript* TpgScript::CreateModuleAndLoad(TuComponent* AOwner, float L, float T,
                                          const std::string& AFileName) {
    auto* m = new TpgScript(AOwner, L, T, NoQueryAnswer, NoQueryAnswer, false);
    try {
        m->CreateModule();
        m->CanEditSettings = LongBoolTrue;
        m->CanEditCommands = LongBoolTrue;
        m->ModuleRoundSize = 3;
        m->CaptionFontBold = LongBoolTrue;
        m->SetCaptionFontColor(0xFF000000u);
        m->CaptionBackColor = 0xFFEEEEEEu;
        m->CanShowInfo = LongBoolTrue;
        m->FHelpKey = "scripting";
        m->LoadFile(AFileName.empty() ? EmptyScriptTemplate() : AFileName);
    } catch (...) {
        // Until the return nothing else is sure to own m, so a step that throws has to free it
        // here. The rethrow hands the error to the caller instead of a half-built module.
        delete m;
        throw;
    }
    return m;
}

void TpgScript::CreateControls() {
    SetBackColor(Palette(clScriptModuleColor));
    SavedInPreset = 0;
    CanExpand = true;
    FHelpKey = "scripting";
    fontSize = 8;
    FontColor = Palette(clFontLight);
    SetUserBackGroundBitmapName1("script ico.png");
    CanEditCaption = LongBoolTrue;
}

void TpgScript::CreateControlsGrid() {
    TuModule::CreateControlsGrid();
    // The settings lines must exist before they can be deleted, and the index test below passes
    // over a line that was never made.
    CreateSettingsIfNeeded();
    for (const char* line : {"various", "show script in module", "background color"})
        if (GetSettingIndex(line) >= 0) DeleteSettingLine(line);
}

std::string TpgScript::GetCaption() const {
    // With caption "lfo" and user name "left" this gives "Script [lfo] (left)"; a new module
    // without either shows "Script []".
    std::string s = "Script [" + FCaption + "]";
    if (!FModuleUserName.empty()) s += " (" + FModuleUserName + ")";
    return s;
}

TAlphaColor TpgScript::GetModuleBackColor() const {
    // The mask keeps the colour bits and cuts the alpha: an opaque 0xFFEEEEEE becomes 0x55EEEEEE,
    // one third opaque.
    return GetBackColor() & 0x55FFFFFFu;
}

void TpgScript::doDblClick() {
    ShowScriptEditor();
}

void TpgScript::EditSettingsCallBackProc() {
    TuPanel::EditSettingsCallBackProc();
    NeedFullRepaint = LongBoolTrue;
    // The whole patch is repainted, not just the module; a module without a patch only keeps its
    // repaint flag.
    if (TuModuleOwner* p = Patch()) p->PatchControl()->uFullPaint();
}

void TpgScript::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    const bool god = ExpertPolicy.GodMode.IsOn();
    // Each float gets a nameless, hidden line without inlet or outlet. They are added before the
    // other lines of this tab, so changing their number shifts the position of all that follow.
    for (float& v : dummyinlets) {
        AddLineFloat(t, &v, "", 0, "", 0, 1, 0, "");
        SetLastSettingInOutletMode(siomNone);
        SetLastSettingInvisible();
    }
    // One callback serves the three buttons and the source line; the id given with each line comes
    // back as WParam, by which CallBack tells them apart.
    const TCallBackProc cb = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    AddLineCaption(t, "script editor", 0);
    AddLineButton(t, "show script editor", cb, idShowEditor);
    SetLastSettingInOutletMode(siomIn);
    AddLineButton(t, "compile", cb, idCompile);
    SetLastSettingInOutletMode(siomIn);
    AddLineButton(t, "compile & init", cb, idCompileInit);
    SetLastSettingInOutletMode(siomIn);
    AddLineCaption(t, "source", 0);
    if (!god) SetLastSettingInvisible();
    // The line is made in either mode and only hidden without God mode, so its inlet exists for
    // every user. LoadData reads a key spelled exactly like this line's name, so the two must
    // change together.
    AddLineCommaText(t, &ScriptSource, "script source", 320, false);
    SetLastSettingCallback(this, cb, idSourceChanged);
    SetLastSettingInOutletMode(siomIn);
    if (!god) SetLastSettingInvisible();
    AddLineCaption(t, "various", 0);
    SetLastSettingInOutletMode(siomNone);
    if (!god) SetLastSettingInvisible();
    AddPropertyColor(t, nullptr, "BackColor", "background color");
    SetLastSettingInOutletMode(siomNone);
    if (!god) SetLastSettingInvisible();
    if (god) {
        AddLineLongBool(t, &FixedLocation, "fixed location");
        SetLastSettingInOutletMode(siomNone);
    }
    CreateDescriptionSettings();
}

// ---- Saving and loading ----------------------------------------------------------------

void TpgScript::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    AIniFile.WriteString(nam, "FNAME", GetFileName());
    TuModule::SaveData(AIniFile, nam);
}

// The order matters: the source is chosen first, then compiled so that Init creates the
// parameters, and only then does the base class load its data into a module that has them.
void TpgScript::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    // The script's first run (its compile) already acts for the document.
    OutsideBeginLoad(*this, AIniFile);
    // Emptied first because the test further down takes an empty source to mean that no file
    // supplied one.
    ScriptSource.clear();
    const std::string fname = AIniFile.ReadString(nam, "FNAME", "");
    if (AIniFile.ReadBool(nam, "fixed location", false)) {
        if (ExpertPolicy.GodMode.IsOn()) {
            // Only a file of the bundle or the user's folders: the saved path is outside input.
            std::string f = fname;
            std::vector<std::string> lines;
            // An empty name, a file that is not found or one that cannot be read all leave
            // ScriptSource empty, and the text saved in the document is used instead. The search
            // works on the copy f, so fname stays as it was saved.
            if (!f.empty() && LocateDocumentFile(f, this) && ReadScriptFile(f, lines))
                ScriptSource = JoinScriptLines(lines);
            FixedLocation = LongBoolTrue;
        } else {
            // Without God mode the fixed location is not followed: the user gets this warning and
            // the script comes from the document.
            TraceWarning(tarvo::Translate("warning_activate_debug_mode"));
        }
    }
    if (ScriptSource.empty()) {
        // The "script source" key wins over "SCRIPTPROC", which is read only when the first is
        // absent. With neither, an empty source goes on to the compile.
        if (AIniFile.ValueExists(nam, "script source"))
            ScriptSource = AIniFile.ReadString(nam, "script source", "");
        else if (AIniFile.ValueExists(nam, "SCRIPTPROC"))
            ScriptSource = AIniFile.ReadString(nam, "SCRIPTPROC", "");
    }
    SetFileName(fname);
    if (ExpertPolicy.GodMode.IsOn()) {
        // A copy of what was loaded, for looking at outside the program (private temp folder).
        const int32_t n = GGodModeCopies.fetch_add(1) + 1;
        // The number keeps apart copies of scripts that share a file name: the third copy made, of
        // "lfo.txt", becomes "3-lfo.txt". Only the name part of fname is used, so its folders do
        // not end up in the path.
        const std::string path =
            TarvoSettings.TempPath + "/" + std::to_string(n) + "-" + uFileExtractName(fname);
        WriteScriptFile(path, SplitScriptLines(ScriptSource), this);
    }
    if (const std::string renamed = RenamedLibraryScript(fname); !renamed.empty()) LoadFile(renamed);
    doCompile(true);
    TuModule::LoadData(AIniFile, nam);
    // A script that names what acts outside the program asks for its commands.
    if (TextNamesActsOutside(ScriptSource))
        OutsideAskFor(*this, AIniFile,
                      GetCaption() + " (a script) sends internal commands that may switch on or press what acts "
                                     "outside Tarvo");
}

// ---- The block --------------------------------------------------------------------------

void TpgScript::Process() {
    try {
        // Whoever holds the patch lock only tries the script lock.
        if (!TryLock(LockScriptRTVar, this)) {
            FSkippedBlocks.fetch_add(1, std::memory_order_relaxed);
            // The test is for equality, so a streak gives one warning, at its 250th skip: 600
            // skips in a row trace once, while 249 followed by a block that runs trace nothing.
            if (++FSkipStreak == SkipStreakTrace)
                TraceWarningModule("script busy", "script name : " + GetCaption() +
                                                      "/nblocks skipped while another "
                                                      "procedure of the script runs");
            return;
        }
        FSkipStreak = 0;
        // The idle procedure belongs to the main thread, so the block only posts a tick, and
        // CallBack runs the procedure when it arrives.
        if (FEntries[eIdle] && needCptRefresh())
            if (TuMessagesHandler* h = MessagesHandler(qtMain))
                h->uPostMessage(this, this,
                                MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                                MsgControl, idIdleTick, 0, 0);
        // Set for the callbacks as well as for Process. The callbacks go first, so Process sees in
        // the same block what they changed.
        FOnBlockPath = true;
        DrainCallBacks();
        if (FEntries[eProcess]) RunLocked(eProcess, "Process Procedure", nullptr);
        FOnBlockPath = false;
        UnLock(LockScriptRTVar);
    } catch (...) {
        FOnBlockPath = false;
    }
}

void TpgScript::ProcessGrid(float, TEVT*, TLongBool*) {
    Process();
}

void TpgScript::DrainCallBacks() {
    // Without a CallBack procedure the list is left as it is, not emptied. The caller must already
    // hold the script lock, since RunLocked does not wait for it here.
    if (!FEntries[eCallBack]) return;
    std::deque<int32_t> ids;
    {
        std::lock_guard<std::mutex> g(FPendingLock);
        // The list is taken whole and the mutex released before any script code runs, so a
        // procedure that queues an id does not meet its own lock. Ids queued meanwhile wait for
        // the next block.
        ids.swap(CallBackList);
    }
    for (int32_t id : ids)
        RunLocked(eCallBack, "Callback Procedure", &id);
}

void TpgScript::QueueCallBack(intptr_t AId) {
    std::lock_guard<std::mutex> g(FPendingLock);
    auto it = std::find(CallBackList.begin(), CallBackList.end(), int32_t(AId));
    // An id already waiting moves to the end instead of being listed twice: 3, 5, 7 with 5 queued
    // again becomes 3, 7, 5. Erasing before the size test also means that a full list still
    // accepts an id it already held.
    if (it != CallBackList.end()) CallBackList.erase(it);
    if (CallBackList.size() >= MaxPendingCallBacks) {
        if (!FPendingDropTraced) {
            FPendingDropTraced = true;
            TraceWarningModule("too many pending callbacks", "script name : " + GetCaption());
        }
        return;
    }
    CallBackList.push_back(int32_t(AId));
}

// ---- Callbacks --------------------------------------------------------------------------

void TpgScript::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuModule::CallBack(Sender, Msg, WParam, LParam);
    // Only messages with a zero LParam are handled here, so whatever this class posts to itself
    // must pass 0 there.
    if (LParam != 0 || FDestroying) return;
    switch (WParam) {
    case idShowEditor:
    case idCompile:
    case idCompileInit:
        // The window is the main thread's: a wire's press is posted there.
        if ((WParam == idShowEditor || FForm) && !IsMainThread()) {
            // The same message and id are posted again, so the second pass takes this case on the
            // main thread. Without a message handler the press is dropped.
            if (TuMessagesHandler* h = MessagesHandler(qtMain))
                h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                                Msg, WParam, 0, 0);
            return;
        }
        if (WParam == idShowEditor)
            doDblClick();
        else
            CompileFromEditor(WParam == idCompileInit);
        return;
    case idSourceChanged:
        UpdateEditorFromSource();
        // While a document loads, LoadData does the compiling itself. At other times the
        // parameters keep their values, because the compile is made without reinitialising.
        if (!TarvoSettings.LoadingOrSaving.IsOn()) doCompile(false);
        return;
    case idIdleTick:
        // Tested again because a compilation between the posting and the arrival of the tick may
        // have removed the procedure. RunEntry is used, not RunLocked, as the tick arrives without
        // the script lock.
        if (FEntries[eIdle]) RunEntry(eIdle, "Process IDLE Procedure");
        return;
    case idRunPosted:
        RunPostedParamWork();
        return;
    case idPatchEdits:
        ApplyPatchEdits(); // may free this module
        return;
    default:
        break;
    }
    if (!FEntries[eCallBack]) return;
    // From here on WParam is a parameter index. It is checked against the range and for an empty
    // slot before use; an id that fails either test is simply queued.
    const bool fast = WParam >= 0 && WParam < TabScriptParamsLength && TabScriptParams[size_t(WParam)] &&
                      TabScriptParams[size_t(WParam)]->DirectCallBackProc;
    if (fast) {
        // Run here when both locks come at once; otherwise at the next block.
        if (TryLock(LockScriptRTVar, this)) {
            TuModuleOwner* p = Patch();
            // Both locks are only tried, so this thread never waits while holding one of them. If
            // the patch lock is refused, the script lock is given back and the id queued. A module
            // without a patch needs the script lock alone.
            if (!p || p->TryLockPatch()) {
                const int32_t id = int32_t(WParam);
                FRunHoldsPatch = p != nullptr;
                RunLocked(eCallBack, "Callback Procedure", &id);
                // The flag is read again after the run because a procedure may give up the patch
                // lock on its way; unlocking is right only if it is still held.
                if (FRunHoldsPatch && p) p->unLockPatch();
                FRunHoldsPatch = false;
                UnLock(LockScriptRTVar);
                return;
            }
            UnLock(LockScriptRTVar);
        }
    }
    QueueCallBack(WParam);
}

// ---- The "fastscript" thread ----------------------------------------------------------------

bool TpgScript::HasThread() const {
    return ProcessThread != nullptr;
}

void TpgScript::ThreadCycle(TuRealTimeThread* AThread) {
    // These conditions are looked at in every cycle, since a compilation or the module's end can
    // change them between two periods.
    if (FDestroying || IsDestroyed() || !FEntries[eThread]) return;
    if (!Patch() || (AThread && AThread->Terminated)) return;
    RunEntry(eThread, "Process Thread Procedure");
}

void TpgScript::StopThread() {
    // The runner stops at its next safe point, so the join is short.
    FStopping = true;
    if (Runner) Runner->Abort();
    ProcessThread.reset();
    FStopping = false;
}

// ---- Destruction -------------------------------------------------------------------------

TpgScript::~TpgScript() {
    if (FForm) {
        // The window loses its link to the module before it is hidden and freed, so nothing it
        // does while closing can reach a module being destroyed.
        FForm->ModuleParent = nullptr;
        FForm->Hide();
        FForm.reset();
    }
    // The script's own Destroy runs while its code, parameters and locks still exist, and before
    // FDestroying is raised. An exception must not leave a destructor, so it is swallowed.
    if (FEntries[eDestroy]) {
        try {
            RunEntry(eDestroy, "Destroy Procedure");
        } catch (...) {
        }
    }
    FDestroying = true;
    // Each cleanup step gets its own try, so one that fails with a standard exception is traced
    // and the following steps still run.
    auto guarded = [&](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            TraceErrorModule("in destroy script", "name : " + FCaption + "/n" + e.what());
        }
    };
    // The thread is joined before the code is taken away, because its cycle reads the entry points
    // and runs through the runner.
    guarded([&] { StopThread(); });
    guarded([&] {
        LockScript();
        // The entries are plain pointers that own nothing, so they are cleared under the script
        // lock before the program is released.
        for (auto& e : FEntries)
            e = nullptr;
        for (auto& h : FHandles)
            ScriptParamHandleClear(*h);
        Runner.reset();
        FProgram.reset();
        UnLock(LockScriptRTVar);
    });
    guarded([&] {
        std::lock_guard<std::mutex> g(FPendingLock);
        CallBackList.clear();
    });
    // Freed last, because the steps above still take this lock.
    FreeLocker(LockScriptRTVar);
}

// ---- Registration -------------------------------------------------------------------------

void RegisterScriptModules(TModuleTypeTable& Table) {
    TModuleTypeEntry e;
    e.Num = ScriptModuleNum;
    e.ClassName = "TpgScript";
    e.Caption = "Script";
    e.Family = "Data";
    // The factory's entry point: an empty file name gives a module with the empty-script template,
    // and a failure in loading reaches the factory as an exception.
    e.Create = [](const TModuleCreateArgs& A) -> TuModule* {
        return TpgScript::CreateModuleAndLoad(A.Owner, A.L, A.T, A.FileName);
    };
    Table.Register(std::move(e));
}

} // namespace tarvo
