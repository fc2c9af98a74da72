#pragma once
// Bounds of a patch tree while it loads. Sub-patch voices multiply what a file
// names (a few hundred bytes can ask for millions of modules), and every level
// of nesting is one more level of the loader, so a load is weighed from the
// file before anything is made and refused whole when it passes the bounds:
// the patch keeps what it had. While modules are made, the same load counts
// them and stops at the budget, for trees the weighing could not foresee.
//
// The bounds are setup values: "max modules per patch tree" (default 200,000,
// voices counted as modules) and "max sub-patch depth" (default 64).
//
// Threads: loads run on the main thread; a load's count is kept per thread.
#include <cstdint>
#include <string>

#include "core/ini/uMemIniFile.h"
#include "engine/patch/uModuleTypeTable.h"

namespace tarvo {

inline constexpr int64_t DefaultMaxPatchTreeModules = 200000;
inline constexpr int32_t DefaultMaxSubPatchDepth = 64;

struct TPatchTreeLimits {
    int64_t MaxModules = DefaultMaxPatchTreeModules;
    int32_t MaxDepth = DefaultMaxSubPatchDepth;
};
// The setup's values, or those set by SetPatchTreeLimits.
TPatchTreeLimits PatchTreeLimits();
// Replaces the setup's values (a value below 1 gives the setup's back).
void SetPatchTreeLimits(int64_t MaxModules, int32_t MaxDepth);

struct TPatchTreeWeight {
    int64_t Modules = 0; // modules and voices, stopped once past the budget
    int32_t Depth = 0;   // levels of inner patches below the patch, stopped once past the bound
};
// What patch section P of Ini asks for, from the module types' own answers.
TPatchTreeWeight WeighPatchTree(TuMemIniFile& Ini, const std::string& P, const TPatchTreeLimits& L);
// True when section P fits below a patch StartDepth levels deep; otherwise
// traces why, with Caption, and returns false.
bool PatchTreeFits(TuMemIniFile& Ini, const std::string& P, int32_t StartDepth, const std::string& Caption);

// One load; a scope opened inside another joins it.
class TPatchLoadScope {
  public:
    TPatchLoadScope();
    ~TPatchLoadScope();
    TPatchLoadScope(const TPatchLoadScope&) = delete;
    TPatchLoadScope& operator=(const TPatchLoadScope&) = delete;
    bool Outermost() const { return FOutermost; }
    // Counts one module or voice about to be made; false, traced once, when the
    // budget of the load is spent. Outside any load it always agrees.
    static bool TakeModule();
    // True the first time Key is met in the current load (always outside one),
    // so that a cause repeated thousands of times is said once.
    static bool FirstTime(const std::string& Key);

  private:
    bool FOutermost;
};

} // namespace tarvo
