/*
 * Resolves a dotted address in two steps, first choosing the dictionary and then asking it for the
 * entry. The functions that hand out dictionaries come from TarvoObjectKinds and may be unset; the
 * result is then a null dictionary and a reference without an entry.
 */
#include "engine/modules/uObjectAccess.h"

#include "controls/base/uControlServices.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleOwner.h"

namespace tarvo {

std::shared_ptr<TuTarvoObject> WorkspaceObjects(TuModule* M) {
    const TTarvoObjectKinds& K = TarvoObjectKinds();
    if (!K.WorkspaceDictionary) return nullptr;
    if (M) return K.WorkspaceDictionary(M->GetParentWorkspace());
    const TControlServices& svc = ControlServices();
    return svc.CurrentWorkspace ? K.WorkspaceDictionary(svc.CurrentWorkspace()) : nullptr;
}

std::shared_ptr<TuTarvoObject> ObjectsOfAddress(TuModule* M, const std::string& AName) {
    // The prefix has to stand at position 0: "patch.x" goes on to the patch, while "a.patch.x" is
    // looked up in the workspace.
    if (AName.rfind("patch.", 0) != 0) return WorkspaceObjects(M);
    const TTarvoObjectKinds& K = TarvoObjectKinds();
    TuModuleOwner* P = M ? M->Patch() : nullptr;
    // Inside a sub-patch or procedure the addresses are those of the top patch.
    if (P && (P->PatchType() == ptSubpatch || P->PatchType() == ptProcedure)) P = P->getRootPatch();
    return P && K.PatchDictionary ? K.PatchDictionary(P->PatchControl()) : nullptr;
}

TObjectRef ResolveObject(TuModule* M, const std::string& AName) {
    TObjectRef R;
    R.Dic = ObjectsOfAddress(M, AName);
    if (R.Dic) R.Entry = R.Dic->GetPointer(AName);
    return R;
}

} // namespace tarvo
