/*
 * Fills a patch with modules in bulk, or adds a single one and wires it at random. One bulk loop
 * walks the type numbers, the other walks the files of the module catalogue; the public functions
 * just choose a filter and, for files, a way to make the module. Both loops place a module by the
 * number kept so far, so a skipped one leaves no gap in the grid, and both return that number.
 */
#include "engine/editor/uPatchDebugCommands.h"

#include <functional>
#include <string>
#include <vector>

#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uFlowTypes.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchTypes.h"
#include "engine/structure/uSubPatch.h"
#include "engine/usermodules/uModuleFiles.h"

namespace tarvo {

namespace {
enum class TCatalogue { All, Design, Simple };

// Whether a type shows a control is known only from a made module's panCtrl, so each type is
// created first and deleted again when it does not fit Which.
int32_t CreateCatalogue(TuPatch& P, TCatalogue Which) {
    int32_t made = 0;
    for (int32_t n = 0; n <= DebugLastModuleType; ++n) {
        if (!TModuleTypeTable::Global().Known(n)) continue;
        // Ten boxes a row.
        const float x = 20.0f + float(made % 10) * 160.0f, y = 20.0f + float(made / 10) * 120.0f;
        // With 23 modules kept, the next one goes to column 3 of row 2, at x = 500, y = 260.
        TuModule* m = P.AddModule(n, x, y, "", "", false, 2, 2, false);
        if (!m) continue;
        const bool design = m->panCtrl != nullptr;
        if ((Which == TCatalogue::Design && !design) || (Which == TCatalogue::Simple && design)) {
            P.delModule(m);
            continue;
        }
        TraceLog(m->GetCaption(), true);
        ++made;
    }
    return made;
}

// Both numbers are positions in the patch and in the module's terminal list, so a pair holds only
// while no module is added or removed.
struct TEnd {
    int32_t Module, Terminal;
};

// Every (outlet, inlet) pair from module From to module To whose flows fit.
void FittingPairs(const TPatchModel& P, int32_t From, int32_t To, std::vector<std::pair<TEnd, TEnd>>& Out) {
    // Both indexes must name existing modules, as the results are used without a null test. Pairs
    // are appended to Out without clearing it, which lets a caller gather candidates over several
    // modules.
    const TPatchNode* a = P.findModuleByIndex(From);
    const TPatchNode* b = P.findModuleByIndex(To);
    for (int32_t o = 0; o < a->NodeTerminalCount(); ++o) {
        const TGraphTerminal to = a->NodeTerminal(o);
        if (!to.Out) continue;
        for (int32_t i = 0; i < b->NodeTerminalCount(); ++i) {
            const TGraphTerminal ti = b->NodeTerminal(i);
            if (ti.In && FlowTypesCompatible(to.Flow, ti.Flow)) Out.push_back({{From, o}, {To, i}});
        }
    }
}
} // namespace

int32_t DebugCreateAllModules(TuPatch& APatch, bool /*AverifyHelp: the design panel runs the check*/) {
    return CreateCatalogue(APatch, TCatalogue::All);
}

int32_t DebugCreateAllDesignModules(TuPatch& APatch) {
    return CreateCatalogue(APatch, TCatalogue::Design);
}

int32_t DebugCreateAllSimpleModules(TuPatch& APatch) {
    return CreateCatalogue(APatch, TCatalogue::Simple);
}

namespace {

// A module for every file of the module catalogue that AKind takes, in rows;
// AMake makes it at (x, y) or gives null (a file it cannot use is left out).
int32_t CreateFromCatalogue(const std::function<bool(const std::string&)>& AKind,
                            const std::function<TuModule*(const std::string&, float, float)>& AMake) {
    int32_t made = 0;
    const TStringList* list = ModulesCatalogue();
    if (!list) return 0;
    for (const std::string& line : *list) {
        const std::string path = ModulesListPath(line);
        // AKind gets the extension in lower case, so whatever it compares with must be lower case
        // too.
        if (!AKind(LowerCaseASCII(uFileGetExt(path)))) continue;
        const float x = 20.0f + float(made % 10) * 160.0f, y = 20.0f + float(made / 10) * 120.0f;
        TuModule* m = AMake(path, x, y);
        if (!m) continue;
        TraceLog(m->GetCaption(), true);
        ++made;
    }
    return made;
}

} // namespace

int32_t DebugCreateAllScripts(TuPatch& APatch) {
    return CreateFromCatalogue([](const std::string& AExt) { return AExt == "fastscript"; },
                               [&](const std::string& APath, float X, float Y) {
                                   return APatch.AddModule(ScriptModuleType, X, Y, APath, "", false, -1, -1, false);
                               });
}

int32_t DebugCreateAllUserModules(TuPatch& APatch) {
    // This system's own libraries; the other platforms' do not load here.
    const std::string own = LowerCaseASCII(TarvoSettings.UserModuleExtension);
    const std::string universal = LowerCaseASCII(TarvoSettings.UserModuleUniversalExtension);
    return CreateFromCatalogue(
        [&](const std::string& AExt) { return !AExt.empty() && (AExt == own || AExt == universal); },
        [&](const std::string& APath, float X, float Y) {
            return APatch.AddModule(ModuleTypeUserModule, X, Y, APath, "", false, 2, 2, false);
        });
}

int32_t DebugCreateAllSubPatches(TuPatch& APatch) {
    return CreateFromCatalogue(
        [](const std::string& AExt) { return AExt == "tarvo-subpatch"; },
        [&](const std::string& APath, float X, float Y) -> TuModule* {
            // The module is made empty and the file read into it afterwards, so a failed read has
            // to remove it again. The cast also turns a failed AddModule into null.
            auto* sp = dynamic_cast<TpgSub_Patch*>(APatch.AddModule(ModuleTypeSubPatch, X, Y, "", "", false, 1, 0, false));
            if (!sp) return nullptr;
            if (!sp->OpenSubPatch(APath)) {
                TraceWarning("sub-patch not read: " + APath);
                APatch.delModule(sp);
                return nullptr;
            }
            sp->SetSubPatchName(uFileRemoveExt(uFileExtractName(APath)));
            return sp;
        });
}

// The same seed on an equal patch repeats the same choice. The module is returned even when
// nothing fits and no wire is made.
TuModule* DebugCreateOneModuleAndConnectRandom(TuPatch& APatch, int32_t N, float X, float Y, uint32_t ASeed) {
    TuModule* m = APatch.AddModule(N, X, Y, "", "", false, 2, 2, false);
    if (!m) return nullptr;
    const int32_t k = APatch.findModuleIndexByModule(m);
    std::mt19937 rng(ASeed);
    std::vector<std::pair<TEnd, TEnd>> out, in;
    for (int32_t j = 0; j < APatch.TabModulesLength(); ++j) {
        // Skipping the new module itself keeps it from being wired to its own inlets.
        if (j == k) continue;
        FittingPairs(APatch, k, j, out);
        FittingPairs(APatch, j, k, in);
    }
    for (const auto* pairs : {&out, &in}) {
        // An empty list must not reach the draw: size() - 1 would wrap round to the largest
        // size_t. Each pair is equally likely, so a module with more fitting terminals is chosen
        // more often.
        if (pairs->empty()) continue;
        const auto& [s, d] = (*pairs)[std::uniform_int_distribution<size_t>(0, pairs->size() - 1)(rng)];
        APatch.addConnexion(s.Module, s.Terminal, TTout, d.Module, d.Terminal, TTIn);
    }
    return m;
}

} // namespace tarvo
