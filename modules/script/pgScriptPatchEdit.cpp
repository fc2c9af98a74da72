// Scripts editing their patch: modules added and deleted by user name, wires
// added and removed between terminals named by caption. The routines only
// queue; the main thread applies the queue after the run (see pgScript.h).
#include <string>
#include <utility>
#include <vector>

#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/services/uMessages.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uSubPatch.h"
#include "modules/script/pgScript.h"

namespace tarvo {

using R = TScriptHostRoutine;

namespace {

// The index of the last module of P named AName (already upper-cased), else,
// with AInSub, the same inside the edited patch of each module holding inner
// patches (a sub-patch's first voice; the others are copies of it), from the
// last module to the first; AWhere is the patch it was found in. An empty name
// names nothing, not the modules without a user name.
int32_t FindByUserName(TuPatch* P, const std::string& AName, bool AInSub, TuPatch*& AWhere) {
    if (!P || AName.empty()) return -1;
    if (const int32_t i = P->findModuleIndexByUserName(AName); i >= 0) {
        AWhere = P;
        return i;
    }
    if (!AInSub) return -1;
    for (int32_t k = P->TabModulesLength() - 1; k >= 0; --k)
        if (auto* h = dynamic_cast<TInnerPatchHolder*>(P->findModuleByIndex(k));
            h && h->InnerPatchCount() > 0)
            if (const int32_t i = FindByUserName(h->InnerPatch(0), AName, true, AWhere); i >= 0) return i;
    return -1;
}

} // namespace

void TpgScript::QueuePatchEdit(TScriptHostRoutine ARoutine, TScriptHostCall& ACall) {
    TPatchEdit e;
    e.Routine = ARoutine;
    if (ARoutine == R::AddModule) {
        e.Num = ACall.Int(0);
        e.Left = ACall.Int(1);
        e.Top = ACall.Int(2);
        e.Query1 = ACall.Int(3);
        e.Query2 = ACall.Int(4);
        e.Names[0] = UpperCaseASCII(ACall.Str(5));
    } else {
        const int n = ARoutine == R::DelModule ? 1 : 4;
        for (int k = 0; k < n; ++k)
            e.Names[k] = UpperCaseASCII(ACall.Str(k));
    }
    bool first;
    {
        std::lock_guard<std::mutex> g(FPatchEditsLock);
        first = FPatchEdits.empty();
        FPatchEdits.push_back(std::move(e));
    }
    if (!first) return; // the message already on its way takes this edit too
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idPatchEdits, 0, 0);
}

void TpgScript::ApplyPatchEdits() {
    std::vector<TPatchEdit> edits;
    {
        std::lock_guard<std::mutex> g(FPatchEditsLock);
        edits.swap(FPatchEdits);
    }
    TuPatch* patch = OwnerPatch();
    if (edits.empty() || !patch) return;
    // An edit may delete this module: from then on only these locals are used.
    TpgScript* self = this;
    const std::string caption = GetCaption();
    auto warn = [&](const char* AContext, const std::string& AMessage) {
        if (self)
            self->ScriptWarning(AContext, AMessage);
        else
            TraceWarning("script name : " + caption + "/n" + AMessage + "/n/ncontext : " + AContext);
    };
    auto deleteModule = [&](TuPatch* AWhere, int32_t AIndex) {
        if (AWhere->findModuleByIndex(AIndex) == self) self = nullptr;
        AWhere->delModule(AIndex);
    };
    TuPatch* root = dynamic_cast<TuPatch*>(patch->getRootPatch());
    bool modulesChanged = false;

    patch->LockPatch();
    for (TPatchEdit& e : edits) {
        const std::string& name = e.Names[0];
        TuPatch* where = patch;
        switch (e.Routine) {
        case R::AddModule: {
            if (const int32_t old = FindByUserName(patch, name, true, where); old >= 0) {
                warn("AddModule", "the module " + name + " already exists, will be deleted");
                deleteModule(where, old);
                modulesChanged = true;
            }
            // Only types the module factory makes; no placeholder for the others.
            TuModule* m = where->AddModule(e.Num, float(e.Left), float(e.Top), "", "", false, e.Query1,
                                           e.Query2, false);
            if (!m) {
                warn("AddModule",
                     "the module n°" + std::to_string(e.Num) + " do not exists, AddModule failled");
                break;
            }
            m->SetModuleUserName(name);
            where->SetNeedRecompile(true);
            modulesChanged = true;
            break;
        }
        case R::DelModule:
            if (const int32_t i = FindByUserName(patch, name, true, where); i >= 0) {
                deleteModule(where, i);
                modulesChanged = true;
            } else {
                warn("DelModule", "the module " + name + " do not exists, can not delete");
            }
            break;
        case R::AddConnection:
        case R::DelConnection: {
            static const char* const ctx = "AddConnection or DelConnection";
            const int32_t s = FindByUserName(patch, e.Names[0], true, where);
            // The target only in the patch where the source is.
            TuPatch* targetPatch = where;
            const int32_t t = s >= 0 ? FindByUserName(where, e.Names[2], false, targetPatch) : -1;
            if (s < 0 || t < 0) {
                warn(ctx, "module not found : " + e.Names[s < 0 ? 0 : 2]);
                break;
            }
            const int32_t o = where->findModuleByIndex(s)->findFaderIndexByCaption(e.Names[1]);
            const int32_t i = where->findModuleByIndex(t)->findFaderIndexByCaption(e.Names[3]);
            if (o < 0 || i < 0) {
                warn(ctx, "in/outlet not found : " + e.Names[o < 0 ? 1 : 3]);
                break;
            }
            // The patch refuses duplicates, terminals of the wrong kind and flows that may not meet.
            if (e.Routine == R::AddConnection)
                where->addConnexion(s, o, TTout, t, i, TTIn, 0, 0);
            else
                where->DelConnexion(s, o, TTout, t, i, TTIn);
            where->SetNeedRecompile(true);
            break;
        }
        default:
            break;
        }
    }
    if (modulesChanged && root) root->BuildTarvoObject();
    // Letting the lock go frees the modules deleted above, this one among them.
    patch->unLockPatch();
}

} // namespace tarvo
