#pragma once
// What a value edit of a control owned by a module passes through. The
// module base installs the two procedures and states the rule they keep
// (engine/modules/uModule.h, "Edits"): Enter takes what the edit needs (and
// sets Refused when the value must not be written now) and returns a token
// that Leave gives back. A thread that runs a patch's block marks itself
// (TParameterBlockMark) and passes without a call. The value setters of
// TuFader, TuSwitch, TuButton and TuListBox run inside a TParameterEditScope.
#include <atomic>
#include <cstdint>

#include "controls/base/uControlBase.h"

namespace tarvo {

struct TParameterEditHooks {
    void* (*Enter)(TuControlBase* C, bool& Refused) = nullptr;
    void (*Leave)(void* Token) = nullptr;
};
// The first call fixes the pair for the process.
void SetParameterEditHooks(void* (*Enter)(TuControlBase*, bool&), void (*Leave)(void*));
extern std::atomic<const TParameterEditHooks*> ParameterEditHooks;
extern thread_local int32_t ParameterEditsInBlock;

// Marks the calling thread as running a block for the scope.
class TParameterBlockMark {
  public:
    TParameterBlockMark() { ++ParameterEditsInBlock; }
    ~TParameterBlockMark() { --ParameterEditsInBlock; }
    TParameterBlockMark(const TParameterBlockMark&) = delete;
    TParameterBlockMark& operator=(const TParameterBlockMark&) = delete;
};

// One value edit of C under its module's guard (nothing for a free control).
class TParameterEditScope {
  public:
    explicit TParameterEditScope(TuControlBase* C) {
        if (!C->FModuleParent || ParameterEditsInBlock > 0) return;
        const TParameterEditHooks* h = ParameterEditHooks.load(std::memory_order_acquire);
        if (h && h->Enter) {
            FHooks = h;
            FToken = h->Enter(C, FRefused);
        }
    }
    ~TParameterEditScope() {
        if (FToken) FHooks->Leave(FToken);
    }
    TParameterEditScope(const TParameterEditScope&) = delete;
    TParameterEditScope& operator=(const TParameterEditScope&) = delete;
    // The value must not be written now (a fade step that found the block running).
    bool Refused() const { return FRefused; }

  private:
    const TParameterEditHooks* FHooks = nullptr;
    void* FToken = nullptr;
    bool FRefused = false;
};

} // namespace tarvo
