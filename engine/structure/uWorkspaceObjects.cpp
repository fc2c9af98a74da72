// The workspace's object-address dictionary.
#include "engine/structure/uWorkspace.h"

#include "controls/base/uControlMessages.h"
#include "core/services/uMessages.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"

namespace tarvo {

// Answers for two kinds of holder: a workspace gives its racks, a rack its patches. True with an
// empty list means a holder with nothing in it, while false means AObject is neither kind. A null
// AObject also ends in false, because dynamic_cast of null gives null.
bool TuWorkspace_panel::HeldTarvoObjectChildren(TuControlBase* AObject,
                                                std::vector<TuControlBase*>& AChildren) {
    AChildren.clear();
    if (auto* W = dynamic_cast<TuWorkspace_panel*>(AObject)) {
        for (TuRack* R : W->Racks())
            AChildren.push_back(R);
        return true;
    }
    if (auto* R = dynamic_cast<TuRack*>(AObject)) {
        for (TuPatch* P : R->Patches)
            AChildren.push_back(P);
        return true;
    }
    return false;
}

std::shared_ptr<TuTarvoObject> TuWorkspace_panel::TarvoObjectOf(TuControlBase* AWorkspace) {
    auto* W = dynamic_cast<TuWorkspace_panel*>(AWorkspace);
    return W ? W->TarvoObject() : nullptr;
}

void TuWorkspace_panel::BuildTarvoObject() {
    auto D = std::make_shared<TuTarvoObject>(nullptr, "", false);
    if (!IgnoredInTarvoObjectsList) D->AddControl(this, TarvoObjectEntete);
    D->AddUserAddressControls();
    // The text is taken from the tree before Publish, since the move there leaves D empty.
    std::string text = D->GetTreeCommaText();
    {
        // The tree is walked and written out before the lock is taken, so a reader in
        // TarvoObjectsText waits only for this move.
        std::lock_guard<std::mutex> G(FTarvoObjectsTextGuard);
        FTarvoObjectsText = std::move(text);
    }
    FTarvoObject.Publish(std::move(D));
}

void TuWorkspace_panel::PostMessageCreateTarvoObject() {
    // Built on the main thread, which owns the controls it walks.
    TuMessagesHandler* h = MessagesHandler(qtMain);
    if (!h) return;
    // One rebuild for a burst of changes.
    h->DeleteMessage(this, MsgControl, idBuildTarvoObject);
    h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                    MsgControl, idBuildTarvoObject, 0, 1000);
}

void TuWorkspace_panel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg == MsgControl && WParam == idBuildTarvoObject) {
        BuildTarvoObject();
        return;
    }
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

std::string TuWorkspace_panel::TarvoObjectsText() const {
    std::lock_guard<std::mutex> G(FTarvoObjectsTextGuard);
    // The copy is made while the guard is held, so a later rebuild cannot change the caller's
    // string.
    return FTarvoObjectsText;
}

} // namespace tarvo
