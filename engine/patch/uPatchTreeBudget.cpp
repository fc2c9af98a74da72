/*
 * Judges a patch section against two limits before it loads, and counts modules against one of
 * them while they are made. PatchTreeFits resolves the limits, lets Weigh walk the section
 * recursively and turns an overshoot into a trace and a refusal. TPatchLoadScope works from a
 * per-thread record: the outermost scope resets it, nested ones share it, and the static
 * TakeModule and FirstTime consult it. Limit overrides are process-wide atomics, and the setup is
 * read only while one of them is unset.
 */
#include "engine/patch/uPatchTreeBudget.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "core/ini/uSetupFiles.h"
#include "core/log/uTrace.h"
#include "engine/patch/uPatchTypes.h"

namespace tarvo {

namespace {

std::atomic<int64_t> gMaxModules{0}; // 0: the setup's value
std::atomic<int32_t> gMaxDepth{0};

// The current load of this thread.
struct TLoadState {
    // Open scopes on this thread; at 0, TakeModule and FirstTime agree without recording anything.
    int32_t Scopes = 0;
    int64_t Taken = 0;
    int64_t Budget = DefaultMaxPatchTreeModules;
    bool Spent = false;
    std::set<std::string> Said;
};
thread_local TLoadState Load;

// The creation answer as the loader reads it, older keys included.
int32_t StoredAnswer(TuMemIniFile& Ini, const std::string& P, const std::string& s) {
    // The newest key wins. -1 stands for absent, so a stored -1 also falls through to the older
    // keys.
    int64_t v = Ini.ReadInteger(P, "QIDX1NEW" + s, -1);
    if (v == -1) v = Ini.ReadInteger(P, "QIDXNEW" + s, -1);
    if (v == -1) v = Ini.ReadInteger(P, "QIDX" + s, -1);
    return static_cast<int32_t>(std::clamp<int64_t>(v, -1, MaxSavedQueryAnswer));
}

// Depth counts levels below P; the walk stops as soon as either bound is passed,
// so a hostile file costs no more than its own keys.
TPatchTreeWeight Weigh(TuMemIniFile& Ini, const std::string& P, const TPatchTreeLimits& L, int32_t Level) {
    TPatchTreeWeight w;
    if (!Ini.SectionExists(P)) return w;
    // Every module needs its own "ID" key: the count cannot pass the keys there are.
    const int64_t declared = Ini.ReadInteger(P, "CNT", 0);
    // A CNT of 5000 in a section of 12 keys gives 12 rounds; a negative CNT gives none.
    const int64_t n =
        std::clamp<int64_t>(declared, 0, std::min<int64_t>(Ini.GetSectionItemCount(P), MaxPatchModules));
    std::vector<TInnerPatchSection> inner;
    for (int64_t i = 0; i < n && w.Modules <= L.MaxModules; ++i) {
        const std::string s = std::to_string(i);
        if (!Ini.ValueExists(P, "ID" + s)) continue;
        ++w.Modules;
        const auto num = static_cast<int32_t>(Ini.ReadInteger(P, "ID" + s, 0));
        const auto entry = TModuleTypeTable::Global().Resolve(num, StoredAnswer(Ini, P, s), -1);
        if (!entry || !entry->Entry.InnerPatches) continue;
        inner.clear();
        entry->Entry.InnerPatches(Ini, P + s, entry->QIdx1, inner);
        for (const TInnerPatchSection& sec : inner) {
            if (Level + 1 > L.MaxDepth) {
                // Level + Depth becomes MaxDepth + 1, so the callers up the recursion stop at
                // their own check. With a bound of 64 reached at Level 64 this is 1, growing by
                // one per level to 65 at the top.
                w.Depth = L.MaxDepth - Level + 1; // one level past the bound is all that needs saying
                return w;
            }
            const TPatchTreeWeight sub = Weigh(Ini, sec.Prefix, L, Level + 1);
            w.Depth = std::max(w.Depth, sub.Depth + 1);
            // Saturated: the sum only has to be known up to the budget.
            const int64_t copies = std::max<int32_t>(sec.Copies, 1);
            // One above the budget is enough to show an overshoot. A copy costs one plus its
            // content: 8 voices of a 10-module patch add 88.
            const int64_t room = L.MaxModules + 1 - w.Modules;
            w.Modules += std::min(room, copies * (1 + std::min<int64_t>(sub.Modules, room)));
            if (w.Modules > L.MaxModules || Level + w.Depth > L.MaxDepth) return w;
        }
    }
    return w;
}

} // namespace

TPatchTreeLimits PatchTreeLimits() {
    TPatchTreeLimits l;
    const int64_t m = gMaxModules.load();
    const int32_t d = gMaxDepth.load();
    if (m <= 0 || d <= 0) {
        const std::vector<int32_t> v = ReadSetupIntegers(
            {{"max modules per patch tree", int32_t(DefaultMaxPatchTreeModules)},
             {"max sub-patch depth", DefaultMaxSubPatchDepth}});
        l.MaxModules = v[0];
        l.MaxDepth = v[1];
    }
    // An override that is set still wins when the setup was read for the sake of the other one.
    if (m > 0) l.MaxModules = m;
    if (d > 0) l.MaxDepth = d;
    if (l.MaxModules < 1) l.MaxModules = DefaultMaxPatchTreeModules;
    if (l.MaxDepth < 1) l.MaxDepth = DefaultMaxSubPatchDepth;
    return l;
}

void SetPatchTreeLimits(int64_t MaxModules, int32_t MaxDepth) {
    // 0 is the mark for unset. A load already open keeps the budget it copied at its start.
    gMaxModules = std::max<int64_t>(MaxModules, 0);
    gMaxDepth = std::max<int32_t>(MaxDepth, 0);
}

TPatchTreeWeight WeighPatchTree(TuMemIniFile& Ini, const std::string& P, const TPatchTreeLimits& L) {
    return Weigh(Ini, P, L, 0);
}

bool PatchTreeFits(TuMemIniFile& Ini, const std::string& P, int32_t StartDepth, const std::string& Caption) {
    const TPatchTreeLimits l = PatchTreeLimits();
    TPatchTreeLimits below = l;
    // With a bound of 64 and StartDepth 60 the section may nest 4 levels; at 0 only a section
    // without inner patches fits.
    below.MaxDepth = std::max(0, l.MaxDepth - StartDepth);
    const TPatchTreeWeight w = WeighPatchTree(Ini, P, below);
    // Tested first, because a walk cut short by depth holds only a partial module count.
    if (w.Depth > below.MaxDepth) {
        TraceError("patch " + Caption + " not loaded: its sub-patches nest deeper than " +
                       std::to_string(l.MaxDepth) + " levels (setup \"max sub-patch depth\")",
                   true);
        return false;
    }
    if (w.Modules > l.MaxModules) {
        TraceError("patch " + Caption + " not loaded: it asks for more than " + std::to_string(l.MaxModules) +
                       " modules and voices (setup \"max modules per patch tree\")",
                   true);
        return false;
    }
    return true;
}

// FOutermost is settled before the count rises, so a nested scope leaves the running totals alone.
TPatchLoadScope::TPatchLoadScope() : FOutermost(Load.Scopes == 0) {
    if (FOutermost) {
        Load.Taken = 0;
        Load.Budget = PatchTreeLimits().MaxModules;
        Load.Spent = false;
        Load.Said.clear();
    }
    ++Load.Scopes;
}

// Has to run on the thread that opened the scope, as Load is per thread.
TPatchLoadScope::~TPatchLoadScope() {
    --Load.Scopes;
    if (FOutermost) Load.Said.clear();
}

bool TPatchLoadScope::TakeModule() {
    if (Load.Scopes == 0) return true;
    // With a budget of 3 the fourth call is refused, and since Taken then stands still, so are
    // later ones in this load.
    if (Load.Taken >= Load.Budget) {
        if (!Load.Spent)
            TraceError("patch loading stopped: more than " + std::to_string(Load.Budget) +
                           " modules and voices in one patch tree (setup \"max modules per patch tree\")",
                       true);
        Load.Spent = true;
        return false;
    }
    ++Load.Taken;
    return true;
}

bool TPatchLoadScope::FirstTime(const std::string& Key) {
    if (Load.Scopes == 0) return true;
    return Load.Said.insert(Key).second;
}

} // namespace tarvo
