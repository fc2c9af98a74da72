/*
 * Finds the patches, modules and controls that command arguments refer to. Arguments are tried as
 * variables or as names, and module names are searched from the target patch downwards, then from
 * its holder, then from the outermost patch. Names compare without regard to ASCII case. Lookups
 * return null or -1 when nothing fits, so callers must test the result.
 */
#include "engine/commands/uCommandLookups.h"

#include "controls/standard/uFader.h"
#include "core/base/uStringsUtils.h"
#include "engine/commands/uInternalVars.h"
#include "engine/modules/uModule.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uSubPatch.h"

namespace tarvo {

// Null when P is null, is not an inner patch, or has no holder that is a patch.
TuPatch* HolderPatchOf(TuPatch* P) {
    auto* inner = dynamic_cast<TSubPatch*>(P);
    return inner ? dynamic_cast<TuPatch*>(inner->HolderPatch()) : nullptr;
}

TuPatch* RootPatchOf(TuPatch* P) {
    // Bounded: a chain of holders is never deeper than this in practice.
    for (int32_t depth = 0; P && depth < 256; ++depth) {
        TuPatch* h = HolderPatchOf(P);
        if (!h) return P;
        P = h;
    }
    return P;
}

namespace {

// Modules holding inner patches answer to their caption too.
bool Answers(const TuModule& M, const std::string& Wanted) {
    // Wanted must already be in upper case, as FindModuleInTree passes it.
    if (UpperCaseASCII(M.ModuleUserName()) == Wanted) return true;
    return dynamic_cast<const TInnerPatchHolder*>(&M) &&
           UpperCaseASCII(M.TuControlBase::GetCaption()) == Wanted;
}

// Checks the whole of this level before descending, so a module here wins over a deeper namesake.
// Going from the highest index down makes the last of several equal names win.
TuModule* FindInTree(TuPatch* P, const std::string& Wanted, TuPatch** Owner, int32_t Depth) {
    if (!P || Depth > 64) return nullptr;
    for (int32_t i = P->TabModulesLength() - 1; i >= 0; --i) {
        TuModule* m = P->findModuleByIndex(i);
        if (m && Answers(*m, Wanted)) {
            // Written only on a hit, so the caller's value survives a failed search.
            if (Owner) *Owner = P;
            return m;
        }
    }
    for (int32_t i = P->TabModulesLength() - 1; i >= 0; --i) {
        auto* holder = dynamic_cast<TInnerPatchHolder*>(P->findModuleByIndex(i));
        if (!holder || holder->InnerPatchCount() == 0) continue;
        // The edited patch (the first voice) is the one commands reach.
        if (TuModule* m = FindInTree(holder->InnerPatch(0), Wanted, Owner, Depth + 1)) return m;
    }
    return nullptr;
}

} // namespace

TuModule* FindModuleInTree(TuPatch* P, const std::string& Name, TuPatch** Owner) {
    if (Name.empty()) return nullptr;
    return FindInTree(P, UpperCaseASCII(Name), Owner, 0);
}

// A module variable takes precedence and works even without a target patch.
TuModule* FindCommandModule(const std::string& Arg, TuPatch* T) {
    if (TuModule* m = GetModuleVar(Arg)) return m;
    if (!T) return nullptr;
    const std::string name = GetVariableText(Arg);
    if (TuModule* m = FindModuleInTree(T, name)) return m;
    if (TuPatch* h = HolderPatchOf(T))
        if (TuModule* m = FindModuleInTree(h, name)) return m;
    // Skipped when T is itself the root, since that tree has already been searched.
    if (TuPatch* r = RootPatchOf(T); r && r != T)
        if (TuModule* m = FindModuleInTree(r, name)) return m;
    return nullptr;
}

// A caption wins over a number, so a control captioned "2" is found before the one at index 2.
// Indexes start at 0: with four controls "3" is valid and "4" gives -1.
int32_t FindCommandControl(const TuModule& M, const std::string& Arg) {
    int32_t i = M.findFaderIndexByCaption(GetVariableText(Arg));
    if (i < 0) {
        const int64_t n = GetIntegerVar(Arg);
        // The range is tested in 64 bits before narrowing, so a huge number cannot wrap into a
        // valid index.
        i = n >= 0 && n < M.LengthTabFaders ? int32_t(n) : -1;
    }
    return i >= 0 && i < M.LengthTabFaders ? i : -1;
}

TuFader* CommandControl(const TuModule& M, int32_t Index) {
    if (Index < 0 || Index >= M.LengthTabFaders) return nullptr;
    TuFader* f = M.TabFaders[size_t(Index)].Control;
    // A control marked as destroyed is treated as absent.
    return f && !f->IsDestroyed() ? f : nullptr;
}

// Arguments count from 1, each led by two spaces: "a" and "b" with N = 2 give "  a  b".
std::string CommandArgs(const TParsedMsg& Msg, int32_t N) {
    std::string s;
    for (int32_t i = 1; i <= N; ++i)
        s += "  " + Msg.arg(i);
    return s;
}

} // namespace tarvo
