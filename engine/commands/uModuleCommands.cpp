// The commands that create, rename, recreate, delete, select and wire modules
// of the target patch.
#include <algorithm>

#include "core/files/uFiles.h"
#include "core/model/uGlobals.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/commands/uCommandGate.h"
#include "engine/commands/uCommandHandlers.h"
#include "engine/commands/uCommandLookups.h"
#include "engine/commands/uInternalCommandHost.h"
#include "engine/commands/uInternalVars.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleOutside.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uSubPatch.h"

namespace tarvo {

namespace {

// Module type numbers as passed to AddModule and read back from a module's Num; ModuleCreated
// compares Num with the first to decide whether the new module also gets a caption.
inline constexpr int32_t SubPatchModuleType = 6;
inline constexpr int32_t PluginModuleType = 7;

// The failure is answered here, so a handler that gets null back only has to return.
TuPatch* TargetOrAnswer(int64_t UID, const std::string& What) {
    TuPatch* T = GetTargetPatch(UID);
    if (!T) CommandAnswer("Can't " + What + " : the TARGET_PATCH not defined");
    return T;
}

// The patch holding M, when M is T's or inside T's inner patches.
TuPatch* PatchOfModuleIn(TuModule* M, TuPatch* T) {
    // ModuleInPatch decides whether M belongs somewhere under T. The patch that M names as its own
    // must then also list M directly, because callers go on to use M's index in the returned
    // patch. The cast gives null when the holder is not a TuPatch.
    if (!M || !T || !ModuleInPatch(M, T)) return nullptr;
    auto* p = dynamic_cast<TuPatch*>(M->Patch());
    return p && p->findModuleIndexByModule(M) >= 0 ? p : nullptr;
}

// The look-up of RENAME_MODULE and RECREATE_MODULE: the user name as written,
// then text(name) (both in T only), then the module variable (also inside
// inner patches). Index in Owner, -1 when none.
int32_t FindModuleForEdit(TuPatch* T, const std::string& Arg, TuPatch*& Owner) {
    // Owner is T unless the module variable branch below finds the module in another patch. The
    // returned index is valid in Owner only, so callers must go on with Owner rather than T.
    Owner = T;
    int32_t i = T->findModuleIndexByUserName(Arg);
    // With a string variable X holding "Osc", the argument X reaches the module named Osc,
    // provided no module is itself named X. Without such a variable the text is the name again and
    // this look-up fails like the first.
    if (i < 0) i = T->findModuleIndexByUserName(GetVariableText(Arg));
    if (i >= 0) return i;
    TuModule* m = GetModuleVar(Arg);
    if (TuPatch* p = PatchOfModuleIn(m, T)) {
        Owner = p;
        return p->findModuleIndexByModule(m);
    }
    return -1;
}

// After a module is made: its name, selection, result variables, wiring, and
// the queues delivered so that it shows.
void ModuleCreated(TuPatch* T, TuModule* m, const std::string& Name, int64_t UID) {
    // What a document's command makes acts for that document.
    if (const TuModule* sender = CommandSenderModule(UID)) OutsideInherit(*m, *sender);
    if (m->Num == SubPatchModuleType) m->SetCaption(Name);
    // The name is set before the lines below read it back from the module, so the result variables
    // hold the name the module really carries.
    m->SetModuleUserName(Name);
    T->uFullPaint();
    SetStringVar("LAST_CREATED_MODULE_NAME", m->ModuleUserName());
    // From here on a later command can reach this module by its name as a module variable, which
    // LinkCommand tries first. An empty name is skipped, since the table keeps nothing under it.
    if (!m->ModuleUserName().empty()) SetModuleVar(m->ModuleUserName(), m);
    const TInternalCommandHost& host = InternalCommandHost();
    if (host.WireNewModule) host.WireNewModule(T, T->findModuleIndexByModule(m));
}

// A terminal argument: the number when it is an integer literal, else the
// control answering to text(Arg), else integer(Arg).
int32_t TerminalArg(const TuModule& M, const std::string& Arg) {
    int64_t n = 0;
    // A literal is final and is never tried as a caption: "3" is terminal 3 even where a control
    // is captioned "3", and "-2" gives -1.
    if (InternalIntegerLiteral(Arg, n)) return n >= 0 && n <= INT32_MAX ? int32_t(n) : -1;
    const int32_t i = M.findFaderIndexByCaption(GetVariableText(Arg));
    if (i >= 0) return i;
    // GetIntegerVar returns -1 for an unknown name, which the range test turns into the same -1
    // that callers read as no terminal.
    const int64_t v = GetIntegerVar(Arg);
    return v >= 0 && v <= INT32_MAX ? int32_t(v) : -1;
}

// Finds the first module in the target patch or its inner patches, then the second only in the
// patch holding the first, as both indexes of a link are taken in that one patch. Each failed
// look-up leaves its index at -1, and so does a missing target patch; the single answer at the end
// covers them all.
void LinkCommand(const TParsedMsg& M, int64_t UID, bool Create) {
    TuPatch* T = GetTargetPatch(UID);
    TuPatch* work = T;
    int32_t i1 = -1, i2 = -1, o = -1, in = -1;
    TuModule *m1 = nullptr, *m2 = nullptr;
    if (T) {
        // The order settles names with several meanings: module variable, then integer as an index
        // in T, then user name in the whole tree. Only the first and last can move work to an
        // inner patch.
        if (TuModule* v = GetModuleVar(M.arg1); TuPatch* p = PatchOfModuleIn(v, T)) {
            m1 = v;
            work = p;
        } else if (const int64_t k = GetIntegerVar(M.arg1); k >= 0 && k < T->TabModulesLength()) {
            m1 = T->findModuleByIndex(int32_t(k));
        } else {
            TuPatch* owner = nullptr;
            m1 = FindModuleInTree(T, GetVariableText(M.arg1), &owner);
            if (m1) work = owner;
        }
    }
    if (m1) {
        i1 = work->findModuleIndexByModule(m1);
        o = TerminalArg(*m1, M.arg2);
        int64_t k = 0;
        // A module variable that points into another patch is passed over and the next readings
        // are tried. An integer literal outside the list gives no module and is not tried as a
        // name.
        if (TuModule* v = GetModuleVar(M.arg3); v && work->findModuleIndexByModule(v) >= 0)
            m2 = v;
        else if (InternalIntegerLiteral(M.arg3, k))
            m2 = k >= 0 && k < work->TabModulesLength() ? work->findModuleByIndex(int32_t(k)) : nullptr;
        else if (const int32_t j = work->findModuleIndexByUserName(GetVariableText(M.arg3)); j >= 0)
            m2 = work->findModuleByIndex(j);
    }
    if (m2) {
        i2 = work->findModuleIndexByModule(m2);
        in = TerminalArg(*m2, M.arg4);
    }
    bool ok = i1 >= 0 && i2 >= 0 && o >= 0 && in >= 0;
    if (ok) {
        // Creating a link that exists, or deleting one that does not, changes nothing and counts
        // as success, so ok stays true and nothing is answered.
        const bool exists = work->ConnexionExists(i1, o, i2, in);
        if (Create && !exists)
            ok = work->addConnexion(i1, o, TTout, i2, in, TTIn);
        else if (!Create && exists)
            ok = work->DelConnexion(i1, o, TTout, i2, in, TTIn);
        work->uFullPaint();
    }
    if (!ok) CommandAnswer("Can't create/delete link" + CommandArgs(M, 4));
}

} // namespace

// Serves two argument layouts, told apart by arg5. When it is an integer, arg5 and arg6 are the
// two trailing numbers for AddModule; otherwise arg5 is a file and the numbers are arg6 and arg7.
// "M5 5 100 200 3 1" makes type 5 at 100, 200 with the numbers 3 and 1.
void CmdCreateModule(const TParsedMsg& M, int64_t UID) {
    TuPatch* T = TargetOrAnswer(UID, "Create module");
    if (!T) return;
    int32_t q1 = -1, q2 = 0;
    std::string file;
    if (const int64_t a5 = GetIntegerVar(M.arg5); a5 != -1) {
        q1 = int32_t(a5);
        // A missing arg6 reads as -1 and is raised to 0, whereas the first number keeps its -1.
        q2 = int32_t(std::max<int64_t>(0, GetIntegerVar(M.arg6)));
    } else {
        q1 = int32_t(GetIntegerVar(M.arg6));
        q2 = int32_t(std::max<int64_t>(0, GetIntegerVar(M.arg7)));
        // Without a file argument the path stays empty and the module is made without a file.
        if (!M.arg5.empty()) {
            std::vector<std::string> folders{TarvoSettings.ApplicationPath};
            for (const std::string& f : InternalCommandHost().LibraryFolders)
                folders.push_back(f);
            if (!ResolveCommandFile("Create module", GetVariableText(M.arg5), folders,
                                    CommandAllowedFolders(), file))
                return;
        }
    }
    TuModule* m = T->AddModule(int32_t(GetIntegerVar(M.arg2)), float(GetIntegerVar(M.arg3)),
                               float(GetIntegerVar(M.arg4)), file, "", true, q1, q2, true);
    if (!m) return;
    ModuleCreated(T, m, GetVariableText(M.arg1), UID);
    // The hook is optional; a host that leaves it unset gets the module without this delivery.
    if (const auto& f = InternalCommandHost().DeliverMainQueue) f();
}

void CmdCreatePlugin(const TParsedMsg& M, int64_t UID) {
    TuPatch* T = TargetOrAnswer(UID, "Create plugin module");
    if (!T) return;
    // An empty name skips this test, so unnamed plug-ins are not refused as duplicates.
    if (!M.arg1.empty() && T->findModuleIndexByUserName(M.arg1) >= 0) {
        CommandAnswer("Can't Create plugin module (already exists)  : " + M.arg1);
        return;
    }
    const std::string text = GetVariableText(M.arg4);
    CommandAnswer("Create plugin  : " + text);
    const std::vector<std::string> plugins{CommandPluginFolder()};
    std::string file;
    // Plug-ins are code: only the trusted plug-ins folder may provide them.
    if (!ResolveCommandFile("Create plugin module", text, plugins, plugins, file)) return;
    const std::string content = uFileTextFileToCommaText(file);
    TuModule* m = T->AddModule(PluginModuleType, float(GetIntegerVar(M.arg2)), float(GetIntegerVar(M.arg3)),
                               file, content, true, -1, -1, true);
    if (!m) return;
    ModuleCreated(T, m, GetVariableText(M.arg1), UID);
    T->SetJustActivated();
}

void CmdRenameModule(const TParsedMsg& M, int64_t UID) {
    TuPatch* T = TargetOrAnswer(UID, "Rename module");
    if (!T) return;
    TuPatch* owner = nullptr;
    const int32_t i = FindModuleForEdit(T, M.arg1, owner);
    if (i < 0) {
        CommandAnswer("Can't Rename module (not found)  : " + M.arg1);
        return;
    }
    TuModule* m = owner->findModuleByIndex(i);
    // No module variable is set for the new name here, unlike in ModuleCreated. Variables hold
    // identities, so one that already points to this module still does after the renaming.
    m->SetModuleUserName(GetVariableText(M.arg2));
    m->NeedFullRepaint = LongBoolTrue;
    owner->uFullPaint();
}

void CmdRecreateModule(const TParsedMsg& M, int64_t UID) {
    TuPatch* T = TargetOrAnswer(UID, "Recreate module");
    if (!T) return;
    TuPatch* owner = nullptr;
    const int32_t i = FindModuleForEdit(T, M.arg1, owner);
    if (i < 0) {
        CommandAnswer("Can't Recreate module (not found)  : " + M.arg1);
        return;
    }
    // Rebuilt in place: its terminals anew, its wires found again by name.
    owner->LockPatch();
    // The patch must be unlocked on the failing path too, or it would stay locked after the
    // exception; the exception itself is passed on. Controls are rebuilt before reconnecting,
    // because the wires are matched to the new terminals.
    try {
        owner->findModuleByIndex(i)->ReCreateControls();
        owner->ReconnectByName(i, false);
    } catch (...) {
        owner->unLockPatch();
        throw;
    }
    owner->unLockPatch();
    // The module is fetched again by its index instead of keeping a pointer across the rebuild.
    if (TuModule* m = owner->findModuleByIndex(i)) m->SetModuleUserName(GetVariableText(M.arg1));
    owner->uFullPaint();
}

void CmdDeleteModule(const TParsedMsg& M, int64_t UID) {
    TuPatch* T = TargetOrAnswer(UID, "Delete module");
    if (!T) return;
    // Narrower than FindModuleForEdit: only the user name as written counts, and only in T itself,
    // so neither a variable nor a module of an inner patch is deleted this way.
    const int32_t i = T->findModuleIndexByUserName(M.arg1);
    // A refusal by delModule is answered with the same text as an unknown name.
    if (i < 0 || !T->delModule(T->findModuleByIndex(i))) {
        CommandAnswer("Can't Delete module (not found)  : " + M.arg1);
        return;
    }
    T->uFullPaint();
}

void CmdSelectModule(const TParsedMsg& M, int64_t UID) {
    TuPatch* T = TargetOrAnswer(UID, "Select module");
    if (!T) return;
    TuModule* m = nullptr;
    if (const int32_t i = T->findModuleIndexByUserName(GetVariableText(M.arg1)); i >= 0)
        m = T->findModuleByIndex(i);
    else
        m = GetModuleVar(M.arg1);
    if (!m) {
        CommandAnswer("Can't Select Module (not found) : " + M.arg1);
        return;
    }
    T->uFullPaint();
}

void CmdCreateLink(const TParsedMsg& M, int64_t UID) {
    LinkCommand(M, UID, true);
}
void CmdDeleteLink(const TParsedMsg& M, int64_t UID) {
    LinkCommand(M, UID, false);
}

} // namespace tarvo
