#pragma once
// Runs compiled scripts. One runner per script module: its globals, its slot
// stack (allocated once, when the runner is made) and its handler stacks.
// One thread runs a runner at a time (the module's lock sees to that); only
// Abort() may be called from any other thread.
//
// Safe points (backward jumps and calls) count down the step budget of the
// run, test the abort flag and now and then call the yield hook. Running out
// of budget and an abort end the run; no try/except of the script catches
// them. Every other run-time error (division by zero, an index out of range,
// nil, call depth, the memory quota) can be caught by the script; uncaught,
// it ends the run with a message naming line and column, and the runner
// stays usable.
#include "platform/script/uScriptCode.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

struct TScriptRunError {
    std::string Message; // "message at line L, column C"
    std::string Text;    // the message alone
    int Line = 0, Column = 0;
    bool Fatal = false; // budget or abort: not catchable
};

// What a native routine sees of its call.
struct TScriptCallCtx {
    TScriptRunner* Runner;
    TScriptHostContext* Host; // the runner's host context (the script module)
    // Ends the call with a catchable run-time error.
    [[noreturn]] void Fail(const std::string& AMessage);
    TScriptMemory* Mem();
};

class TScriptRunner {
  public:
    explicit TScriptRunner(std::shared_ptr<const TScriptProgram> AProgram, int AStackSlots = 8192);
    ~TScriptRunner();
    TScriptRunner(const TScriptRunner&) = delete;
    TScriptRunner& operator=(const TScriptRunner&) = delete;

    const TScriptProgram& Program() const { return *FProgram; }
    // Runs a routine of the program with integer arguments (entry procedures
    // take none, or the callback id). False on a run-time error (LastError).
    bool Run(const TScriptFunc* AFunc, const int32_t* AArgs = nullptr, int ANbArgs = 0);
    bool Run(const std::string& AName);
    // The result slot of the last run (functions).
    const TScriptSlot& Result() const { return FStack[0]; }
    const TScriptRunError& LastError() const { return FError; }

    // Steps per run before it is stopped; 0 = no limit.
    int64_t StepBudget = 50'000'000;
    int MaxCallDepth = 1000;
    TScriptMemory Memory;
    TScriptHostContext* HostContext = nullptr;
    // Called every few thousand safe points with the runner (may call Abort).
    std::function<void(TScriptRunner&)> YieldHook;

    // Any thread: stops the current run at its next safe point. Cleared by
    // ClearAbort (the module clears it before each run).
    void Abort() { FAborted.store(true, std::memory_order_relaxed); }
    void ClearAbort() { FAborted.store(false, std::memory_order_relaxed); }
    bool Aborted() const { return FAborted.load(std::memory_order_relaxed); }

    // Globals, by the order of declaration of the program.
    TScriptSlot* Globals() { return FGlobals.data(); }
    TScriptSlot* GlobalByName(const std::string& AName);

    [[noreturn]] void RaiseError(const std::string& AText, bool AFatal = false);

  private:
    struct THandler {
        const TScriptFunc* Func;
        int32_t Pc;
        int32_t Fp; // frame base, in slots
        int32_t Depth;
        int32_t FinDepth;
        bool IsFinally;
    };
    struct TFinState {
        int Kind; // 0 normal, 1 exception, 2 jump
        int32_t Target;
    };
    struct TCallFrame {
        const TScriptFunc* Func;
        int32_t Pc;
        int32_t Fp;
    };
    void Execute(const TScriptFunc* AEntry, int32_t AFp);
    void Dispatch(const TScriptFunc* AEntry, int32_t AFp, const void* const** ALabelsOut);
    void Reset();
    friend const void* const* ScriptOpLabels();

    std::shared_ptr<const TScriptProgram> FProgram;
    std::vector<TScriptSlot> FGlobals;
    std::vector<TScriptSlot> FStack;
    std::vector<TCallFrame> FCalls;
    std::vector<THandler> FHandlers;
    std::vector<TFinState> FFins;
    std::string FExcMessage;
    TScriptRunError FError;
    std::atomic<bool> FAborted{false};
    int64_t FBudgetLeft = 0, FChunk = 0;
    friend struct TScriptCallCtx;
    friend struct TScriptRunnerAccess;
};

} // namespace tarvo
