// TuModuleWithCtrl: where the panel control shows (the "where" list) and the
// additional containers a module offers ("is additional container").
#include "controls/base/uControlServices.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include <functional>
#include <vector>

#include "controls/visual/uVisualServices.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/modules/uControlLocation.h"
#include "engine/modules/uModuleServices.h"
#include "engine/modules/uModuleWithCtrl.h"

namespace tarvo {

namespace {

// The lists, switches and caption a module has are optional: null and destroyed both count as
// absent here, so callers need one test.
bool Alive(const TuComponent* C) {
    return C && !C->IsDestroyed();
}

// Calling an empty std::function throws, so an unset hook gives null, just like a hook that has no
// panel to offer.
TuControlBase* Hooked(const std::function<TuControlBase*()>& F) {
    return F ? F() : nullptr;
}

// As Hooked, for panels that exist per workspace: a module without a workspace gets null and its
// panel isn't moved.
TuControlBase* WorkspaceHooked(const std::function<TuControlBase*(TuControlBase*)>& F, TuControlBase* W) {
    return F && W ? F(W) : nullptr;
}

} // namespace

// Without a list the answer is -1, not 0, because 0 is a real choice (the panel for invisible
// modules).
int32_t TuModuleWithCtrl::LocationChoice() const {
    return Alive(ControlLocation) ? ControlLocation->getItemIndex() : -1;
}

// Here 0 is the right answer without a list: it means the module is no container, and container
// numbers start at 1.
int32_t TuModuleWithCtrl::AdditionalContainerChoice() const {
    return Alive(AdditionalContainer) ? AdditionalContainer->getItemIndex() : 0;
}

// Choice 7 is the patch's popup, as in SetCtrlLocation; the two must stay in step.
bool TuModuleWithCtrl::IsInpopup() const {
    return LivePanel() && LocationChoice() == 7;
}

void TuModuleWithCtrl::SetAlwaysDrawn(bool V) {
    // SetCtrlLocation reads this flag for choice 0 alone, so a change needs a new placement only
    // while that choice is set.
    FAlwaysDrawn = V;
    if (LocationChoice() == 0) SetCtrlLocation();
}

// ---- The two lists ----

void TuModuleWithCtrl::CreateControlLocation() {
    // The item text is shared by all modules and built on first need;
    // UpdateAllControlLocationLists rebuilds it later.
    if (TarvoSettings.ControlLocationCommaText.empty()) BuildControlLocationLists();
    CreateLocationList(TarvoSettings.ControlLocationCommaText);
}

void TuModuleWithCtrl::CreateControlLocationShortList() {
    CreateLocationList(ControlLocationShortCommaText());
}

void TuModuleWithCtrl::CreateLocationList(const std::string& AItems) {
    ControlLocation = TuListBox::CreateComboBox(this, "where", 2.0f, 0, AItems);
    ControlLocation->SavedName = "visible";
    ControlLocation->ModuleSettingsTabName = "tab_design";
    registerControl(ControlLocation, true, false, false);
    ControlLocation->CallBackID = idCtrlLocationChanged;
    // Item 1 is the control panel. It is set without a callback, so creating the list doesn't
    // place the panel yet.
    ControlLocation->ForceItemIndexNoCallBack(1);
    SetSeparator(ControlLocation, true, "location");
}

void TuModuleWithCtrl::CreateAdditionalContainer() {
    if (TarvoSettings.AdditionalContainersCommaText.empty()) BuildControlLocationLists();
    AdditionalContainer = TuListBox::CreateComboBox(this, "is additional container", 2.0f, 0,
                                                    TarvoSettings.AdditionalContainersCommaText);
    AdditionalContainer->SavedName = "additional container";
    AdditionalContainer->ModuleSettingsTabName = "tab_design";
    registerControl(AdditionalContainer, true, false, false);
    AdditionalContainer->CallBackID = idAdditionalContainerChanged;
    // Item 0 means no container. Item n from 1 up registers the module as container n, in
    // AdditionalContainerChanged.
    AdditionalContainer->ForceItemIndexNoCallBack(0);
    SetSeparator(AdditionalContainer, true, "location options");
}

void TuModuleWithCtrl::RefreshContainerNames(bool AForce) {
    // Unless forced, a module that isn't a container has no name in the lists, so its changes need
    // no refresh.
    if (!AForce && AdditionalContainerChoice() <= 0) return;
    TuComponent* main = ModuleServices().MainFormTarget ? ModuleServices().MainFormTarget() : nullptr;
    if (!main) return;
    // Refreshing touches the list of every module, so it is posted to the main form with a 500 ms
    // delay instead of being run here.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, main, MakeCallBack<&TuComponent::CallBack>(main), MsgControl,
                        idUpdateAllControlLocationLists, 0, 500);
}

// ---- Placement ----

void TuModuleWithCtrl::SetCtrlLocation() {
    // Moves the panel to the host that the "where" index names, then shows or hides it there. The
    // case numbers are the item positions of the list, so both must keep the same order. A case
    // that breaks goes on to the repaint and layout at the end; a refused choice returns early,
    // because the switch to item 1 brings its own placement.
    TuControlBase* P = LivePanel();
    if (IsDestroyed() || !Alive(ControlLocation) || !P) return;
    TModuleServices& ms = ModuleServices();
    TuModuleOwner* patch = Patch();
    const int32_t choice = ControlLocation->getItemIndex();
    TuControlBase* header = Hooked(ms.TopHeader);
    // The owner still tells where the panel was, so this has to come before the switch below moves
    // it. A panel that leaves the top header drops the x position it had there.
    if (header && P->Owner() == header && choice != 8) P->SetLeft(0);

    // Parent and owner change together, since ChangeOwnedControlsLocation finds a hosted panel
    // through both. A null target leaves the panel where it is; in the cases that hide first it
    // then stays hidden.
    auto moveTo = [P](TuControlBase* X) {
        if (!X) return;
        P->SetParent(X);
        P->ChangeOwner(X);
    };
    auto hide = [P] {
        P->SetVisible(false);
        P->SetCanShow(false);
    };
    // The panel may show from now on, but becomes visible at once only if its new host is visible.
    auto showWhenVisible = [P](TuControlBase* X) {
        P->SetCanShow(true);
        if (X && X->GetVisible()) P->SetVisible(true);
    };
    // Back to "control panel"; the report places the panel again.
    auto refuse = [this](const std::string& AWarning) {
        TraceWarning(AWarning);
        ControlLocation->setItemIndex(1);
    };

    switch (choice) {
    case 0: {
        hide();
        TuControlBase* invisible = Hooked(ms.PanelForInvisibleModules);
        moveTo(invisible);
        P->CanvasChanged(); // "bitmap out" follows the panel
        if (!P->GetLocked()) P->SetLocked(true);
        // The host for invisible modules must be allowed to show as well, or a panel that is
        // always drawn would sit in a host that can't show.
        if (FAlwaysDrawn) {
            ShowPanCtrl();
            if (invisible) invisible->SetCanShow(true);
        }
        if (patch && patch->GetControlPanel()) patch->GetControlPanel()->AutoResize();
        break;
    }
    case 1: {
        TuControlBase* cp = patch ? patch->GetControlPanel() : nullptr;
        // Without a usable control panel the panel is only detached: it loses its parent and keeps
        // its owner.
        if (!cp || cp->IsDestroyed()) {
            P->SetParent(nullptr);
        } else {
            if (P->Owner() != cp) P->ChangeOwner(cp);
            if (P->Parent() != cp) P->SetParent(cp);
            ShowPanCtrl();
        }
        break;
    }
    case 2:
    case 3: {
        // A top patch answers getParentPatch with itself, so choice 2 there means its own control
        // panel.
        TuModuleOwner* other =
            patch ? (choice == 2 ? patch->getParentPatch() : patch->getRootPatch()) : nullptr;
        TuControlBase* cp = other ? other->GetControlPanel() : nullptr;
        if (cp) {
            P->SetParent(cp);
            P->ChangeOwner(cp);
            ShowPanCtrl();
        }
        break;
    }
    case 4:
    case 5:
    case 6:
    case 7: {
        TuControlBase* target = nullptr;
        if (patch) {
            if (choice == 4) {
                target = patch->GetContainer();
                if (target == P) target = nullptr; // its own panel is no container for it
            } else if (choice == 5) {
                target = patch->GetParentContainer();
            } else if (choice == 6) {
                target = patch->GetTopParentContainer();
            } else {
                target = patch->GetPopup();
                RemoveFromAlsoVisibleInIB();
            }
        }
        if (!target) {
            refuse(tarvo::Translate("warning_no_container_popup"));
            return;
        }
        // The parent containers can turn out to be this very panel. It can't be its own parent, so
        // the choice stands and nothing moves.
        if (target != P) {
            moveTo(target);
            ShowPanCtrl();
        }
        break;
    }
    case 8:
        hide();
        moveTo(header);
        // Unlike the hosts below, the header isn't asked whether it is visible: the panel is
        // switched on regardless.
        P->SetCanShow(true);
        P->SetVisible(true);
        RemoveFromAlsoVisibleInIB();
        break;
    case 9: {
        hide();
        TuControlBase* box = Hooked(ms.ToolBoxPanel);
        moveTo(box);
        showWhenVisible(box);
        RemoveFromAlsoVisibleInIB();
        break;
    }
    case 10: {
        hide();
        TuControlBase* ib = WorkspaceHooked(ms.IBPanel, FParentWorkspace);
        moveTo(ib);
        showWhenVisible(ib);
        // The panel itself now lives in this host, so the extra showing is cleared before the
        // callback. With the value at 0, RemoveFromAlsoVisibleInIB returns without a conflict
        // warning.
        P->AlsoVisibleInIB = 0;
        P->doCallBack3(MsgControl, idCheckAlsoVisibleInIB, 0);
        RemoveFromAlsoVisibleInIB();
        break;
    }
    case 11: {
        hide();
        TuControlBase* design = WorkspaceHooked(ms.DesignPanel, FParentWorkspace);
        moveTo(design);
        showWhenVisible(design);
        break;
    }
    case 12: {
        TuModuleOwner* root = patch ? patch->getRootPatch() : nullptr;
        TuControlBase* rack = root ? root->ParentRack() : nullptr;
        // The rack is looked up before hide(), so a refused choice leaves the panel's visibility
        // alone.
        if (!rack) {
            refuse(tarvo::Translate("warning_control_not_in_rack"));
            return;
        }
        hide();
        moveTo(rack);
        showWhenVisible(rack);
        break;
    }
    case 13: {
        hide();
        TuControlBase* menu = Hooked(ms.MenuLeft);
        moveTo(menu);
        if (menu) {
            // The menu lists it first: the others go behind it, in their order.
            std::vector<TuComponent*> others;
            // Copied out first, because removing components while walking them by index would skip
            // some. With A, B and P in the menu, A and B are taken out and put back, giving P, A,
            // B.
            for (int32_t i = 0; i < menu->ComponentCount(); ++i)
                if (menu->Components(i) != P) others.push_back(menu->Components(i));
            for (TuComponent* c : others)
                menu->RemoveComponent(c);
            for (TuComponent* c : others)
                menu->InsertComponent(c);
        }
        showWhenVisible(menu);
        RemoveFromAlsoVisibleInIB();
        break;
    }
    default:
        // The container items follow the fixed ones. The first of them gives n = 1, the third n =
        // 3. An index outside the range moves nothing and only reaches the repaint below.
        if (choice >= FirstContainerLocation && choice < FirstContainerLocation + AdditionalContainersCount) {
            const int32_t n = choice - (FirstContainerLocation - 1);
            // Recorded before the lookup, so a module whose container is missing is on the list
            // too.
            AddToIsInAdditionalContainerList(this);
            // Hidden until it is in its container (also while that is missing).
            P->SetVisible(false);
            P->SetCanShow(false);
            if (auto rec = GetAdditionalContainer(n)) {
                auto* host = static_cast<TuModuleWithCtrl*>(rec->module);
                TuControlBase* target = host ? host->LivePanel() : nullptr;
                // A container that names itself as host is refused with a warning; its panel stays
                // hidden until another choice is made.
                if (target == P) {
                    TraceWarning("the additional container can't be set to itself");
                } else if (target) {
                    moveTo(target);
                    ShowPanCtrl();
                }
            } else {
                TuModuleOwner* root = patch ? patch->getRootPatch() : nullptr;
                // While the patch loads, the container may still come: it
                // places this panel when it registers.
                if (!(root && root->loading()))
                    TraceWarning("the additional container " + std::to_string(n) + " doesn't exist");
            }
        }
        break;
    }
    P->uFullPaint();
    if (ms.ReorganizeTopHeader) ms.ReorganizeTopHeader();
    P->AutoSizeParent();
}

// ---- Additional containers ----

bool TuModuleWithCtrl::AdditionalContainerExists(int32_t ANum) const {
    return FindAdditionalContainer(FParentWorkspace, ANum).has_value();
}

std::optional<TAdditionalContainerRec> TuModuleWithCtrl::GetAdditionalContainer(int32_t ANum) const {
    // Numbers count per workspace: container 2 of one workspace isn't found from another.
    return FindAdditionalContainer(FParentWorkspace, ANum);
}

void TuModuleWithCtrl::RemoveAdditionalContainer() {
    // Hosted panels are sent home only if this module really was registered as a container.
    if (tarvo::RemoveAdditionalContainer(this)) ChangeOwnedControlsLocation();
}

void TuModuleWithCtrl::AdditionalContainerChanged() {
    if (!Alive(AdditionalContainer)) return;
    const int32_t n = AdditionalContainer->getItemIndex();
    // The old entry goes first, or the module would collide with itself: when choice 2 is reported
    // again, number 2 must be free by the check below. Panels it hosted return to their control
    // panels, also when only the number changes.
    RemoveAdditionalContainer();
    if (n >= 1) {
        if (AdditionalContainerExists(n)) {
            // The number belongs to another module. The list falls back to 0 without a callback,
            // which would otherwise lead back into this method.
            AdditionalContainer->ForceItemIndexNoCallBack(0);
            AdditionalContainer->uFullPaint();
            TraceWarning("the additional container " + std::to_string(n) + " already exists");
        } else {
            TuModuleOwner* patch = Patch();
            TuModuleOwner* root = patch ? patch->getRootPatch() : nullptr;
            AddAdditionalContainer({FParentWorkspace, root, this, n});
        }
    }
    // Told to the root patch, after the registration, so that waiting modules in all sub-patches
    // can find the new container. This also runs when the choice is 0 or was refused.
    if (TuModuleOwner* patch = Patch()) {
        TuModuleOwner* root = patch->getRootPatch();
        (root ? root : patch)->AdditionalContainerChanged();
    }
}

// Empties a container that is being given up. The number of passes is bounded by the component
// count plus one, so 3 hosted panels take at most 4 passes, and a panel that fails to leave can't
// loop forever.
void TuModuleWithCtrl::ChangeOwnedControlsLocation() {
    TuControlBase* P = LivePanel();
    if (!P) return;
    try {
        // Each pass sends one hosted panel home, which changes the owned list:
        // scan again from the start until a pass finds nothing.
        for (int32_t guard = P->ComponentCount() + 1; guard > 0; --guard) {
            TuModuleWithCtrl* found = nullptr;
            for (int32_t i = 0; i < P->ComponentCount() && !found; ++i) {
                auto* c = dynamic_cast<TuControlBase*>(P->Components(i));
                if (!Alive(c)) continue;
                auto* m = dynamic_cast<TuModuleWithCtrl*>(c->GetModuleParent());
                if (!Alive(m) || m == this || !m->LivePanel() || !Alive(m->ControlLocation)) continue;
                // Only panels placed directly in this one count; deeper ones move along with their
                // host.
                if (m->LivePanel()->Parent() == P) found = m;
            }
            if (!found) return;
            // The index is set silently and the placement called directly, so the panel has been
            // handled before the next pass scans.
            found->ControlLocation->ForceItemIndexNoCallBack(1);
            found->SetCtrlLocation();
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ChangeOwnedControlsLocation", E);
    }
}

void TuModuleWithCtrl::RemoveFromAlsoVisibleInIB() {
    TuControlBase* P = LivePanel();
    if (!P || P->AlsoVisibleInIB == 0) return;
    P->TraceWarningIBConflict();
    // The value isn't cleared here: the panel gets the check as a message, after the current
    // placement.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, P, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(P)),
                        MsgControl, idCheckAlsoVisibleInIB, 0, 0);
}

// ---- Process-wide ----

void UpdateAllControlLocationLists() {
    // Must come first, as the loop hands out the text built here.
    BuildControlLocationLists();
    TuIDList* ids = GetGlobalIDList();
    if (!ids) return;
    TuSmallList<TuComponent*> all;
    ids->findAllClasses<TuModuleWithCtrl>(all);
    for (TuComponent* c : all) {
        auto* m = static_cast<TuModuleWithCtrl*>(c);
        if (IsLive(m) && Alive(m->ControlLocation))
            m->ControlLocation->SetCommaText(TarvoSettings.ControlLocationCommaText);
    }
}

void InstallModuleBaseServices() {
    SetContainerCaptionProc([](void* AModule, void* AWorkspace, std::string& ACaption) {
        // Registered modules are alive: their destructor removes them first.
        auto* m = static_cast<TuModuleWithCtrl*>(AModule);
        // Returning false tells the caller that the module belongs to another workspace; a module
        // without a caption returns true with an empty text.
        if (static_cast<void*>(m->FParentWorkspace) != AWorkspace) return false;
        ACaption = Alive(m->PanCtrlCaption) ? m->PanCtrlCaption->EVT->GetText() : std::string();
        return true;
    });
    TVisualServices& vs = VisualServices();
    vs.RetreiveMouseInfo = [](TuControlBase* AModule, TuControlBase* AControl, TPanelMouseState S, float X,
                              float Y) {
        // Modules without a panel control fail the cast and the event is dropped.
        if (auto* m = dynamic_cast<TuModuleWithCtrl*>(AModule)) m->RetreiveMouseInfo(AControl, S, X, Y);
    };
    vs.RetreiveWheelInfo = [](TuControlBase* AModule, TuControlBase* AControl, TPanelWheelState S,
                              int32_t D) {
        if (auto* m = dynamic_cast<TuModuleWithCtrl*>(AModule)) m->RetreiveWheelInfo(AControl, S, D);
    };
    vs.AllowDropSwitchOn = [](TuControlBase* AModule) {
        auto* m = dynamic_cast<TuModuleWithCtrl*>(AModule);
        return m && Alive(m->AllowDropSwitch) && m->AllowDropSwitch->IsOn();
    };
    vs.SetDropFilename = [](TuControlBase* AModule, const std::string& AFileName) {
        auto* m = dynamic_cast<TuModuleWithCtrl*>(AModule);
        if (!m || !Alive(m->DropFilename)) return false;
        m->DropFilename->SetTextValue(AFileName);
        return true;
    };
}

} // namespace tarvo
