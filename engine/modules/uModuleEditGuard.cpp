#include "engine/modules/uModuleEditGuard.h"

#include "controls/values/uPresetFades.h"
#include "core/base/uCastCache.h"
#include "engine/modules/uModule.h"

namespace tarvo {

namespace {

// The patch lock of M's patch, or why it must not be written. Null when
// nothing was taken.
TuModuleOwner* TakePatch(TuModule* M, bool& Refused) {
    if (!M || ParameterEditsInBlock > 0) return nullptr;
    TuModuleOwner* p = M->Patch();
    if (!p) {
        M->NoteEdit();
        return nullptr;
    }
    if (InPresetFadeStep()) {
        // The fade step holds the fade lock, which a thread holding the patch
        // lock may wait for: it only tries, and writes again at its next step.
        if (p->TryLockPatch()) {
            M->NoteEdit();
            return p;
        }
        Refused = true;
        PresetFadeWriteRefused();
        return nullptr;
    }
    p->LockPatch();
    // Noted under the lock: the next block sees the count with the value.
    M->NoteEdit();
    return p;
}

void* EnterControlEdit(TuControlBase* C, bool& Refused) {
    return TakePatch(CachedCast<TuModule>(C->FModuleParent), Refused);
}

void LeaveControlEdit(void* Token) {
    static_cast<TuModuleOwner*>(Token)->unLockPatch();
}

} // namespace

TModuleEditGuard::TModuleEditGuard(TuModule* M) {
    FLocked = TakePatch(M, FRefused);
}

TModuleEditGuard::TModuleEditGuard(TuControlBase* AControl) {
    // The block test first: deliveries on the patch thread cost no cast.
    if (!AControl || ParameterEditsInBlock > 0) return;
    FLocked = TakePatch(CachedCast<TuModule>(AControl->FModuleParent), FRefused);
}

TModuleEditGuard::~TModuleEditGuard() {
    if (FLocked) FLocked->unLockPatch();
}

void InstallModuleEditGuard() {
    static const bool installed = (SetParameterEditHooks(EnterControlEdit, LeaveControlEdit), true);
    (void)installed;
}

} // namespace tarvo
