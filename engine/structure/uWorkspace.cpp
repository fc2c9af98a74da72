#include "engine/structure/uWorkspace.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "controls/base/uControlServices.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/model/uLockers.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspaceList.h"

namespace tarvo {

TuWorkspace_panel::TuWorkspace_panel(TuComponent* AOwner, TuWorkspaceList* AList, int32_t AWorkspaceOrder,
                                     const std::string& AObjectPrefix)
    : TuPanel(AOwner, 0, 0, 800, 600), WorkspaceOrder(AWorkspaceOrder), TarvoObjectEntete(AObjectPrefix),
      FList(AList) {
    FCaption = "workspace";
    CanEditSettings = LongBoolTrue;
    static const bool kindsFilled = [] {
        TarvoObjectKinds().WorkspaceDictionary = &TarvoObjectOf;
        TarvoObjectKinds().HeldChildren = &HeldTarvoObjectChildren;
        ControlServices().RebuildObjectAddresses = [](TuControlBase* W) {
            if (auto* w = dynamic_cast<TuWorkspace_panel*>(W)) w->PostMessageCreateTarvoObject();
        };
        return true;
    }();
    (void)kindsFilled;
    // An edit of a control or a patch: the workspace has changes to save
    // (what a load puts in place is as saved). Set with every workspace: the
    // services may have been reset since the first.
    ControlServices().SetWorkspaceChanged = [](TuControlBase* W) {
        if (auto* w = dynamic_cast<TuWorkspace_panel*>(W); w && !w->IsLoading) w->MarkChanged();
    };
    if (!KioskPolicy.ModeNoPreset.IsOn()) {
        FPresets = new TuPresetPanel(this, 0, 0, 160, 18);
        FPresets->Target = this;
        FPresets->CanBeAlsoVisibleInIB = FPresets->CanZoom = FPresets->HasZoomSettings = FPresets->CanResize =
            FPresets->HasFloatingSettings = FPresets->CanSaveSettingSnapshots = 0;
        PresetPanel = FPresets;
    }
}

TuWorkspace_panel::~TuWorkspace_panel() {
    BeforeDestruction();
    // The list may be shown (and owned) elsewhere, in the top header.
    if (FPresets && IsLive(FPresets)) FPresets->Free();
    FPresets = nullptr;
    ClearRacks();
    delete std::exchange(ModularWireManager, nullptr);
}

TuRack* TuWorkspace_panel::AddRack() {
    auto* r = new TuRack(nullptr, this);
    {
        TLockedScope main(Lockers.MainAudioLock);
        FRacks.push_back(r);
        RenumberRacks();
    }
    if (FList) FList->needCalcProcessOrder = true;
    if (OnRacksChanged) OnRacksChanged();
    return r;
}

void TuWorkspace_panel::RemoveRack(TuRack* ARack) {
    if (std::find(FRacks.begin(), FRacks.end(), ARack) == FRacks.end()) return;
    if (OnRacksGoing) OnRacksGoing({ARack});
    ARack->MarkGoing();
    {
        TLockedScope main(Lockers.MainAudioLock);
        const auto it = std::find(FRacks.begin(), FRacks.end(), ARack);
        if (it == FRacks.end()) return;
        FRacks.erase(it);
        RenumberRacks();
        // No group may name the rack once it is gone.
        if (FList) {
            FList->ClearLists();
            FList->needCalcProcessOrder = true;
        }
        // Between two engine blocks: the strip items of other racks that take from
        // it go first (a later rack at the same address is not taken for it).
        for (TuRack* r : FRacks)
            r->RemoveDevice(ARack, true);
    }
    // No block reaches the rack any more: it goes without holding the engine
    // up (its destructor waits for a block of it still running on a worker,
    // as a patch removed from a rack does), and outside the lock, as
    // patches free their modules under LockVideoEngine, which comes before
    // MainAudioLock (the video queue holds it while it runs the modules' posts).
    delete ARack;
    if (OnRacksChanged) OnRacksChanged();
}

bool TuWorkspace_panel::MoveRackBefore(TuRack* ASrc, TuRack* ATarg) {
    {
        TLockedScope main(Lockers.MainAudioLock);
        const auto src = std::find(FRacks.begin(), FRacks.end(), ASrc);
        const auto targ = std::find(FRacks.begin(), FRacks.end(), ATarg);
        if (src == FRacks.end() || targ == FRacks.end() || src == targ) return false;
        const auto to = src - FRacks.begin();
        FRacks.erase(targ);
        FRacks.insert(FRacks.begin() + to, ATarg);
        RenumberRacks();
        if (FList) FList->needCalcProcessOrder = true;
    }
    UpdateDevicesList();
    if (OnRacksChanged) OnRacksChanged();
    return true;
}

void TuWorkspace_panel::ClearRacks() {
    if (FRacks.empty()) return;
    if (OnRacksGoing) OnRacksGoing(FRacks);
    // None of them is laid out again: not as the items that take from the
    // others leave its strips, nor as its own controls go.
    for (TuRack* r : FRacks)
        r->MarkGoing();
    std::vector<TuRack*> gone;
    {
        TLockedScope main(Lockers.MainAudioLock);
        gone.swap(FRacks);
        if (FList) {
            FList->ClearLists();
            FList->needCalcProcessOrder = true;
        }
    }
    // As in RemoveRack: the strip items that take from a rack go before it,
    // under the lock; the racks themselves go outside it. All of them go, so
    // the items that take from any of them go first, in one pass over the
    // strips (not one pass for each rack: a large workspace goes in time
    // proportional to its racks).
    {
        const std::unordered_set<const TObject*> going(gone.begin(), gone.end());
        TLockedScope main(Lockers.MainAudioLock);
        for (TuRack* r : gone)
            r->RemoveDevicesOf(going);
    }
    while (!gone.empty()) {
        TuRack* rack = gone.back();
        gone.pop_back();
        delete rack;
    }
    if (OnRacksChanged) OnRacksChanged();
}

void TuWorkspace_panel::RenumberRacks() {
    for (size_t i = 0; i < FRacks.size(); ++i) {
        FRacks[i]->RackOrder = int32_t(i + 1);
        FRacks[i]->RackOrderStr = std::to_string(i + 1);
    }
}

void TuWorkspace_panel::UpdateDevicesList() {
    // The racks by caption, once: an item naming another rack finds it in
    // one look, whatever the number of racks.
    const std::vector<TuRack*> racks = FRacks;
    std::unordered_map<std::string, std::vector<TuRack*>> named;
    for (TuRack* r : racks)
        if (IsLive(r)) named[UpperCaseASCII(TrimControls(r->GetCaption()))].push_back(r);
    const auto racksNamed = [&](const std::string& ACaption) -> const std::vector<TuRack*>* {
        const auto found = named.find(ACaption);
        return found == named.end() ? nullptr : &found->second;
    };
    for (TuRack* q : racks)
        if (IsLive(q)) q->RetreiveRacksByCaptions(racksNamed);
}

void TuWorkspace_panel::SetJustActivated() {
    for (TuRack* r : FRacks)
        r->SetJustActivated();
}

void TuWorkspace_panel::SetBlocSize(int32_t ASize) {
    for (TuRack* r : FRacks)
        r->SetBlocSize(ASize);
}

void TuWorkspace_panel::SetSamplerate(double ASampleRate) {
    for (TuRack* r : FRacks)
        r->SetSamplerate(ASampleRate);
}

} // namespace tarvo
