#pragma once
// TpgScript: a module programmed by a script. The script's Init creates the
// module's parameters (its inlets and outlets, in creation order); its entry
// procedures run on their own threads: Init after each successful
// compilation (the compiling thread), Process every block (the processing
// thread), CallBack(N) when a parameter changes (at once on the changing
// thread, or from the pending list at the next block), ProcessIDLE on the
// display ticks (main thread), ProcessTHREAD every 20 ms on the module's
// "fastscript" thread while the patch runs, Destroy when the module goes.
//
// Locks. One procedure of a module runs at a time, under the script lock
// (LockScriptRTVar). A thread that holds the patch lock only tries it: the
// processing thread then skips that block's Process (counted, traced when it
// lasts) and a callback joins the pending list. A procedure run off the
// processing thread takes the script lock, then the patch lock, and gives the
// patch lock up at the interpreter's safe points whenever a block waits for
// it, so a block waits microseconds, never a whole procedure. A thread that
// waits for the script lock says so, and a thread that holds it while it
// cannot get the patch lock lets it go again, so the two orders never meet.
// doCompile holds the script lock from freeing the old code to binding the
// new entry points; a failed compilation leaves nothing runnable.
//
// Parameters are created and rebuilt on the main thread; from any other
// thread those routines are queued and run there in call order (CreateParam
// returns the index the parameter will have).
//
// Patch edits (AddModule, DelModule, AddConnection, DelConnection) are always
// queued, from every thread, and applied in call order on the main thread
// once the procedure has returned, under the patch lock: a procedure never
// sees its patch change under it, and a script may delete its own module.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/uEVT.h"
#include "engine/modules/uModule.h"
#include "engine/patch/uModuleTypeTable.h"
#include "platform/script/uScriptHostInterface.h"

namespace tarvo {

class TuRealTimeThread;
class TuPatch;
class TScriptEditorForm;
struct TScriptParamHandle;
struct TObjectRef;

// The module's type number; 123 and 273 are older numbers of the same module.
inline constexpr int32_t ScriptModuleNum = 355;

class TpgScript : public TuModule, public TScriptHost {
  public:
    // Callback ids of the module's own settings lines and messages.
    static constexpr intptr_t idShowEditor = 9966255;
    static constexpr intptr_t idCompile = 9966254;
    static constexpr intptr_t idCompileInit = 9966253;
    static constexpr intptr_t idSourceChanged = 34666;
    static constexpr intptr_t idIdleTick = 262918287;
    static constexpr intptr_t idReEditSettings =
        262918260;                                      // the control framework's "edit the settings again"
    static constexpr intptr_t idRunPosted = 0xFABD0F1;  // the main thread's turn at queued parameter work
    static constexpr intptr_t idPatchEdits = 0xFABD0F2; // the main thread's turn at queued patch edits
    // Period of the "fastscript" thread, ms.
    static constexpr uint32_t ThreadPeriodMs = 20;
    // Pending callback ids kept at most; further ids are dropped (traced once).
    static constexpr size_t MaxPendingCallBacks = 4096;

    TpgScript(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2, bool AIsAbstractModule);
    ~TpgScript() override;
    // Builds a module of a patch and loads AFileName (the empty-script
    // template when empty). Throws what a step throws (the module freed).
    static TpgScript* CreateModuleAndLoad(TuComponent* AOwner, float L, float T,
                                          const std::string& AFileName);

    // ---- Module ----
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    std::string GetCaption() const override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void EditSettingsCallBackProc() override;
    void CreateSettings() override;
    void Process() override;
    void ProcessGrid(float AGridFadeCoeff, TEVT* APInitialValues, TLongBool* APFades) override;
    TAlphaColor GetModuleBackColor() const override;
    void CreateControls() override;
    void CreateControlsGrid() override;
    void doDblClick() override;

    // ---- Compilation and entry procedures ----
    // Compiles ScriptSource; with AReinit the parameters take Init's values,
    // without they keep the ones they had (by saved name).
    void doCompile(bool AReinit);
    bool Compiled() const { return FProgram != nullptr; }
    // The messages of the last compilation (error text with line and column).
    const std::string& LastCompileMessage() const { return FLastCompileMessage; }
    int32_t LastErrorLine() const { return FErrorLine; }
    int32_t LastErrorColumn() const { return FErrorColumn; }
    bool HasThread() const;
    // Blocks whose Process was skipped because another procedure ran.
    int64_t SkippedBlocks() const { return FSkippedBlocks.load(std::memory_order_relaxed); }

    // ---- Files ----
    void LoadFile(const std::string& AFileName);
    void SaveName(const std::string& AFileName, const std::vector<std::string>& ALines);
    void Save(const std::vector<std::string>& ALines);
    void SaveAs(const std::vector<std::string>& ALines);
    void Open();
    void Reload();
    // The bundle's empty-script template.
    static std::string EmptyScriptTemplate();
    // The library file that replaces a script saved under an old name; empty when none.
    static std::string RenamedLibraryScript(const std::string& ASavedFileName);

    // ---- Editor window (main thread) ----
    // Shows the window, brought to the front; made and filled the first time.
    void ShowScriptEditor();
    void OpenScriptEditor();
    // The window's caption and, when it differs, its code pane follow the module.
    void UpdateEditorFromSource();
    // The window; null until the module first opens it.
    TScriptEditorForm* ScriptEditor() const { return FForm.get(); }

    // ---- Parameters ----
    TuFader* Param(int32_t I) const;
    int32_t ParamCount() const { return TabScriptParamsLength; }
    // Runs the parameter work queued by other threads (main thread).
    void RunPostedParamWork();

    // ---- Host of the script ----
    void HostRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& ACall) override;
    TScriptHostArray* ParamArray(int32_t AParam) override;

    // ---- Traces ----
    void ScriptError(const std::string& AContext, const std::string& AMessage) const;
    void ScriptWarning(const std::string& AContext, const std::string& AMessage) const;

    // ---- Fields ----
    std::vector<TuFader*> TabScriptParams;
    int32_t TabScriptParamsLength = 0;
    TLongBool FixedLocation = 0;
    int32_t TraceCpt = 0;
    TAlphaColor FontColor = 0;
    int32_t fontSize = 8;
    float dummyinlets[33] = {};
    std::string ScriptSource;
    std::string LocalTarvoObjectCommaText;

  private:
    enum TEntry { eInit, eProcess, eCallBack, eIdle, eThread, eDestroy, eCount };
    struct TLockHold;
    friend struct TLockHold;

    // Entry procedures.
    bool RunEntry(TEntry AEntry, const char* AContext, const int32_t* AArg = nullptr);
    bool RunLocked(TEntry AEntry, const char* AContext, const int32_t* AArg);
    void QueueCallBack(intptr_t AId);
    void DrainCallBacks();
    void ThreadCycle(TuRealTimeThread* AThread);
    void StopThread();
    void YieldToBlock(TScriptRunner& ARunner);

    // Locks: the script lock for a thread that may wait; false when a
    // terminating thread gave up.
    void LockScript();
    bool TakePatchLock(bool AMayGiveUpScript);

    // Compilation steps.
    void ReportCompileMessage(const std::string& AMessage, bool AError);
    void ClearScriptParams();
    bool ScriptUsesObjects() const;
    void UpdateLocalObjects();
    TuPatch* OwnerPatch() const;

    // Parameter routines on the main thread.
    int32_t CreateParam(const std::string& ACaption, int32_t ATyp, int32_t AIO);
    void ApplyStructural(TScriptHostRoutine ARoutine, int32_t AParam, int64_t AInt, double AFloat,
                         const std::string& AText);
    void PostStructural(std::function<void()> AWork);
    void ParamValueRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& ACall);
    void ParamAttributeRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& ACall);

    // Patch edits: queued by the routines, applied by ApplyPatchEdits (main thread).
    struct TPatchEdit {
        TScriptHostRoutine Routine{};
        int32_t Num = 0, Left = 0, Top = 0, Query1 = -1, Query2 = -1;
        std::string Names[4];
    };
    void QueuePatchEdit(TScriptHostRoutine ARoutine, TScriptHostCall& ACall);
    void ApplyPatchEdits();
    std::mutex FPatchEditsLock;
    std::vector<TPatchEdit> FPatchEdits;

    // Objects by address and buses by name.
    void ObjectRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& ACall);
    void BusRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& ACall);
    bool FindScriptObject(const std::string& AName, TObjectRef& ARef);
    int32_t ScriptBusIndex(const std::string& AName);
    // Messages and variables, trace, clock, timecode, file names, date range, registry.
    void ServiceRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& ACall);
    void SendScriptMessage(TScriptHostRoutine ARoutine, TScriptHostCall& ACall);
    // String lists, file search and folders; true when a file routine may use APath (else traced).
    void StringListRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& ACall);
    void FindRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& ACall);
    bool ScriptFileAllowed(const std::string& APath, bool AWrite);

    TuLocker* LockScriptRTVar = nullptr;
    std::atomic<int32_t> FScriptWanted{0};
    std::shared_ptr<const TScriptProgram> FProgram;
    std::unique_ptr<TScriptRunner> Runner;
    const TScriptFunc* FEntries[eCount] = {};
    // An entry procedure that ran out of its step budget runs no more until the next compilation.
    std::atomic<bool> FSuspended[eCount] = {};
    std::unique_ptr<TuRealTimeThread> ProcessThread;
    std::vector<std::shared_ptr<TScriptParamHandle>> FHandles;
    // Pending callback ids, oldest first, each once.
    std::mutex FPendingLock;
    std::deque<int32_t> CallBackList;
    bool FPendingDropTraced = false;
    // Parameter work queued by other threads, in call order.
    std::mutex FPostedLock;
    std::vector<std::pair<uint32_t, std::function<void()>>> FPosted;
    uint32_t FPostGeneration = 0; // a compilation drops what earlier procedures queued
    int32_t FFutureParams = 0;    // parameters queued but not made yet (under FPostedLock)
    // The run in progress holds the patch lock (written by the running thread only).
    bool FRunHoldsPatch = false;
    std::atomic<int64_t> FSkippedBlocks{0};
    int64_t FSkipStreak = 0; // processing thread only
    std::string FLastCompileMessage;
    int32_t FErrorLine = 0, FErrorColumn = 0;
    // Identical run-time errors of an entry collapse into one trace with a count.
    struct TErrorRepeat {
        std::string Text;
        int64_t Count = 0;
    };
    TErrorRepeat FLastErrors[eCount];
    std::mutex FErrorLock;
    std::atomic<bool> FDestroying{false};
    std::atomic<bool> FStopping{false}; // the "fastscript" thread is being stopped
    std::unique_ptr<TScriptEditorForm> FForm;
    bool EditorVisible() const;
    // Main thread: the window's compile buttons, or AReinit's compile when it does not exist.
    void CompileFromEditor(bool AReinit);
    // Used by the running procedure only (one at a time, under the script lock).
    // Bus name (trimmed, upper-cased) to bus index; kept across compilations.
    std::unordered_map<std::string, int32_t> busesDic;
    TEVT EVTtmp; // the bus channel a read copies
    // The processing thread runs Process or drains callbacks: no disk work then.
    bool FOnBlockPath = false;
    // Unknown addresses already traced since the last compilation, with the calls since.
    std::unordered_map<std::string, int64_t> FMissingObjects;
};

// Teaches the module factory the script module (TModuleTypeTable::AddFamily).
void RegisterScriptModules(TModuleTypeTable& Table);

} // namespace tarvo
