/*
 * Builds the two kinds of TpgUser module for the factory: one loads the library the patch names,
 * the other loads the configured wrapper and hands it the plug-in's file and content. Both pass
 * the result through Keep, which frees a module without an instance unless the user aborted it.
 * ModuleUsrFileName later gives the name to save, for a placeholder too.
 */
#include "engine/patch/uUserModuleTypes.h"

#include "core/model/uGlobals.h"
#include "engine/patch/uInvalidModule.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchTypes.h"
#include "engine/usermodules/uUserModule.h"
#include "engine/usermodules/uUserModuleFiles.h"

namespace tarvo {

namespace {

// A module only when the library's instance exists or the user cancelled the
// query (the patch frees that one); otherwise the placeholder keeps the data.
TuModule* Keep(TpgUser* m, bool created) {
    if (created || m->CreateAborted) return m;
    delete m;
    return nullptr;
}

TuModule* MakeUserModule(const TModuleCreateArgs& a) {
    bool ok = false;
    TpgUser* m =
        NewUserModule(a.Owner, a.L, a.T, FindUserModuleLibrary(a.FileName), ok, {}, {}, a.QIdx1, a.QIdx2);
    return Keep(m, ok);
}

TuModule* MakePlugin(const TModuleCreateArgs& a) {
    const std::string wrapper = TarvoSettings.PluginWrapperFileName;
    // Without a wrapper this ends like a failed load, before anything is built.
    if (wrapper.empty()) return nullptr;
    bool ok = false;
    TpgUser* m = NewUserModule(a.Owner, a.L, a.T, wrapper, ok, a.FileName, a.Content, a.QIdx1, a.QIdx2);
    return Keep(m, ok);
}

} // namespace

void RegisterUserModules(TModuleTypeTable& Table) {
    Table.Register({ModuleTypeUserModule, "TpgUser", "", "", MakeUserModule});
    Table.Register({ModuleTypePlugin, "TpgUser", "", "", MakePlugin});
}

std::string ModuleUsrFileName(const TuModule& M) {
    if (auto* p = dynamic_cast<const TpgInvalid_Module*>(&M)) return p->Usr;
    // A plug-in's library is the wrapper, so its own file is saved instead.
    if (auto* u = dynamic_cast<const TpgUser*>(&M))
        return M.Num == ModuleTypePlugin ? M.OptionalFileName : UserModuleSavedName(u->LibraryFileName());
    return {};
}

} // namespace tarvo
