// The rack container on screen: borrowing the workspace's racks, laying them
// out side by side, look-ups and navigation.
#include "app/mainform/uDesignPanel.h"

#include "app/mainform/uDesignPanelVisual.h"
#include "app/mainform/uPatchMiniature.h"

#include <algorithm>
#include <exception>

#include "controls/base/uControlMessages.h"
#include "core/base/uPolicies.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleIds.h"
#include "engine/modules/uModuleServices.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uWorkspace.h"
#include "modules/modular/uModularWire.h"

namespace tarvo {

namespace {

const std::vector<TuRack*> NoRacks;

// The rack containers alive, each with its workspace: modules and control
// panels reach their workspace's through the module services.
std::vector<TuDesignPanel*>& Containers() {
    static std::vector<TuDesignPanel*> v;
    return v;
}

// The container's own message: the workspace's rack list changed.
constexpr intptr_t idSyncRacks = 0xDE5170;

// A minimised rack keeps a narrow column with its header.
constexpr float MinimizedRackWidth = 30;

template <class F> void Traced(TuDesignPanel* P, const char* AProc, const F& AWork) {
    try {
        AWork();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(P, AProc, E);
    }
}

TuRackInOutPanel* Strip(TuRackStripIntf* S) {
    return dynamic_cast<TuRackInOutPanel*>(S);
}

// The miniatures a rack shows, in its components' order.
std::vector<TuPatchMiniature*> MiniaturesOf(const TuRack& R) {
    std::vector<TuPatchMiniature*> v;
    for (int32_t i = 0; i < R.ComponentCount(); ++i)
        if (auto* m = dynamic_cast<TuPatchMiniature*>(R.Components(i))) v.push_back(m);
    return v;
}

// The workspace's cords, when it has any made.
// The width a rack needs to hold its patches' control panels with its
// margins: a panel that grew for a wide control widens its rack.
float NeededRackWidth(const TuRack& R) {
    float w = 0;
    for (const TuPatch* p : R.Patches)
        if (const TuControlPanel* cp = p ? p->ControlPanel() : nullptr;
            IsLive(cp) && cp->Owner() == &R && cp->GetVisible())
            w = std::max(w, cp->GetWidth() * cp->GetZoomScale() + 4);
    return w;
}

TuModularWireManager* Cords(TuWorkspace_panel* W) {
    return IsLive(W) ? dynamic_cast<TuModularWireManager*>(W->ModularWireManager) : nullptr;
}

} // namespace

TuDesignPanel::TuDesignPanel(TuComponent* AOwner, TuWorkspace_panel* AWorkspace)
    : TuPanel(AOwner, 0, 0, 400, 300), FWorkspace(AWorkspace) {
    InstallDesignPanelVisual();
    Containers().push_back(this);
    ModuleServices().DesignPanel = [](TuControlBase* W) -> TuControlBase* {
        for (TuDesignPanel* d : Containers())
            if (W && d->Workspace() == W && IsLive(d)) return d;
        return nullptr;
    };
    SetSnapshotName("TARVO_DESIGN_PANEL");
    FHelpKey = "rack-container";
    SetAlign(TAlignLayout::Client);
    SetShowHeader(false);
    SetShowCaption(false);
    SetAutoReorganization(true);
    SetRoundSize(0);
    SetBorderWidth(0);
    SetBackColor(0);
    CanZoom = LongBoolTrue;
    // Its racks are reordered by dropping one on another.
    CanDropSwap = LongBoolTrue;
    // More racks than fit scroll sideways.
    SetHasHScroller(true);
    SetShowScroller(true);
    SetCaption(tarvo::Translate("caption_design_panel"));
    if (FWorkspace) {
        FWorkspace->OnRacksChanged = [this] { PostSyncRacks(); };
        if (TuModularWireManager* m = ModularManagerOf(FWorkspace)) m->RackContainer = this;
    }
}

TuDesignPanel::~TuDesignPanel() {
    std::erase(Containers(), this);
    if (IsLive(FWorkspace)) {
        FWorkspace->OnRacksChanged = nullptr;
        if (TuModularWireManager* m = Cords(FWorkspace); m && m->RackContainer == this)
            m->RackContainer = nullptr;
    }
    if (TuMessagesHandler* h = MessagesHandler(qtMain)) h->DeleteAllMessages(this);
    // The workspace owns the racks: they go back to it before this panel
    // frees what it owns, laid out once at the end, not once for each.
    BeginUpdate();
    for (TuRack* r : std::vector<TuRack*>(FBorrowed))
        Release(r);
    EndUpdate();
}

const std::vector<TuRack*>& TuDesignPanel::Racks() const {
    // The workspace may go first (at quit): asked of the registry.
    return IsLive(FWorkspace) ? FWorkspace->Racks() : NoRacks;
}

void TuDesignPanel::PostSyncRacks() {
    TuMessagesHandler* h = MessagesHandler(qtMain);
    if (!h) return;
    // One sync waits already, unless the queue may have lost it since.
    if (FSyncWaiting && FSyncWithdrawals == h->Withdrawals()) return;
    FSyncWithdrawals = h->Withdrawals();
    FSyncWaiting = true;
    // Numbered: a sync posted again after a loss may meet the lost one after all.
    h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                    MsgControl, idSyncRacks, ++FSyncPosted, 0);
}

void TuDesignPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    if (IsDestroyed() || Msg != MsgControl) return;
    // A rack's own delete command names the rack; it must still be one of ours.
    if (WParam == idRackDelete) {
        for (TuRack* r : Racks())
            if (reinterpret_cast<intptr_t>(r) == LParam) {
                Remove(r, false);
                break;
            }
        return;
    }
    // A rack's new-rack command: an empty rack after the others, selected.
    if (WParam == idRackNew) {
        AddNewRack();
        return;
    }
    // A device renamed (its patch named): the strips bind the items of its new name.
    if (WParam == idRefreshDevicesList && LParam != 0) {
        auto* p = reinterpret_cast<TuComponent*>(LParam);
        if (FWorkspace) FWorkspace->UpdateDevicesList();
        if (auto* patch = IsLive(p) ? dynamic_cast<TuPatch*>(p) : nullptr)
            for (TuRack* r : Racks())
                r->RetreiveRackPatchDevicesByCaptions(patch->GetCaption(), patch, nullptr);
        return;
    }
    if (WParam == idSyncRacks) {
        if (LParam != FSyncPosted) return; // an earlier one: the last posted serves
        FSyncWaiting = false;
        doFullReorganize();
        return;
    }
    if (LParam != 0) return;
    // A module changed what the racks can take from each other or from devices.
    if (WParam == idRefreshDevicesList && FWorkspace) FWorkspace->UpdateDevicesList();
}

void TuDesignPanel::Release(TuRack* ARack) {
    FBorrowed.erase(std::remove(FBorrowed.begin(), FBorrowed.end(), ARack), FBorrowed.end());
    if (!IsLive(ARack) || ARack->Owner() != this) return;
    ARack->SetVisible(false);
    RemoveComponent(ARack);
    ARack->SetParent(nullptr);
}

void TuDesignPanel::SyncRacks() {
    Traced(this, "SyncRacks", [&] {
        const std::vector<TuRack*>& racks = Racks();
        // Racks that left the workspace were destroyed with it (and left this
        // panel by themselves); forget them.
        FBorrowed.erase(std::remove_if(FBorrowed.begin(), FBorrowed.end(),
                                       [&](TuRack* r) {
                                           return std::find(racks.begin(), racks.end(), r) == racks.end();
                                       }),
                        FBorrowed.end());
        for (TuRack* r : racks) {
            if (!IsLive(r)) continue;
            if (r->Owner() != this) {
                // A rack of the workspace is a top-level panel until shown here.
                if (r->Owner()) continue;
                InsertComponent(r);
                r->SetParent(this);
                FBorrowed.push_back(r);
            }
            r->SetCaption(r->GetCaption());
            // A control panel taller than the room above the output strip runs
            // under the strip (below), never out of the rack.
            r->SetClipChildren(true);
            // A rack on screen lists its commands in the command menu when clicked.
            r->CanEditCommands = LongBoolTrue;
            if (r->GetWidth() < 50) r->SetWidth(DefaultRackWidth);
            if (r->GetBackColor() == 0) r->SetBackColor(DarkerColor(r->GetHeaderColor()));
            // The rack's strips are its children on screen.
            for (auto* list : {&r->InDevices, &r->OutDevices})
                for (auto& s : *list)
                    if (TuRackInOutPanel* p = Strip(s.get()); p && !p->Owner()) {
                        r->InsertComponent(p);
                        p->SetParent(r);
                    }
            SyncMiniatures(*r);
            if (GetVisible()) r->SetVisible(true);
        }
    });
}

void TuDesignPanel::FollowPatches() {
    if (IsDestroyed() || !GetVisible()) return;
    bool changed = false;
    for (TuRack* r : Racks()) {
        if (!IsLive(r) || r->Owner() != this) continue;
        if (!r->GetMinimizedProp() && NeededRackWidth(*r) > r->GetWidth() + 0.5f) changed = true;
        // Only a rack whose patch list changed since its miniatures were made is looked at.
        if (r->MiniaturesStamp == r->PatchListStamp()) continue;
        r->MiniaturesStamp = r->PatchListStamp();
        const std::vector<TuPatchMiniature*> minis = MiniaturesOf(*r);
        bool same = minis.size() == r->Patches.size();
        for (size_t i = 0; same && i < minis.size(); ++i)
            same = r->PatchExists(minis[i]->Patch());
        if (same) continue;
        SyncMiniatures(*r);
        changed = true;
    }
    if (changed) doReorganize(true);
}

void TuDesignPanel::SyncMiniatures(TuRack& ARack) {
    ARack.MiniaturesStamp = ARack.PatchListStamp();
    // A miniature whose patch left the rack goes; each patch has one.
    std::vector<TuPatchMiniature*> minis = MiniaturesOf(ARack);
    for (TuPatchMiniature* m : minis)
        if (!IsLive(m->Patch()) || !ARack.PatchExists(m->Patch())) m->Free();
    minis = MiniaturesOf(ARack);
    for (TuPatch* p : ARack.Patches) {
        auto it =
            std::find_if(minis.begin(), minis.end(), [&](TuPatchMiniature* m) { return m->Patch() == p; });
        TuPatchMiniature* m = it == minis.end() ? nullptr : *it;
        if (!m) {
            m = new TuPatchMiniature(&ARack, p);
            m->SetParent(&ARack);
            m->OnOpen = [this](TuPatch* APatch) {
                if (OnOpenPatch) OnOpenPatch(APatch);
            };
        }
        m->SetCaption(p->GetCaption());
        m->uFullPaint();
        // The patch's controls show on its control panel, below its miniature.
        // The patch frees it; shown, it is a child of the rack like the strips
        // (unless the interface builder holds it for now).
        if (TuControlPanel* cp = p->ControlPanel(); IsLive(cp) && !cp->Owner()) {
            cp->ChangeOwner(&ARack);
            cp->SetParent(&ARack);
        }
    }
}

void TuDesignPanel::doFullReorganize() {
    SyncRacks();
    doReorganize(true);
}

void TuDesignPanel::doReorganize(bool /*AForce*/) {
    if (IsDestroyed() || !GetVisible()) return;
    Traced(this, "doReorganize", [&] {
        // The racks stand above the scroller's strip whether it shows or
        // not: a side panel that opens and makes the racks scroll must not
        // move everything in them up, and back down when it closes.
        const float bar = HScrollerPanel ? HScrollerPanel->GetHeight() : 0;
        const float height = std::max(GetHeight() - bar - 2 * RackMargin, 60.0f);
        float x = RackMargin;
        for (TuRack* r : Racks()) {
            if (!IsLive(r) || r->Owner() != this) continue;
            const bool minimized = r->GetMinimizedProp();
            // A reduced rack shows its output strip alone, under its caption.
            const bool reduced = r->GetReduced();
            const bool whole = !minimized && !reduced;
            // A zoomed rack takes its scale on screen: its own size is divided by it.
            const float z = std::max(r->GetZoomScale(), 0.01f);
            r->SetLeft(x + FScrollPositionX);
            r->SetTop(RackMargin);
            if (!minimized) {
                r->SetHeight(height / z);
                if (const float need = NeededRackWidth(*r); !reduced && need > r->GetWidth())
                    r->SetWidth(need);
            }
            const float w = (minimized ? MinimizedRackWidth : r->GetWidth()) * z;
            // Input strip under the rack's header, output strip at its foot.
            float top = r->GetRealCaptionHeight() + 2;
            // The rack's preset strip, when its switch shows it, heads the rack.
            if (TuPresetPanel* presets = r->Presets();
                presets && IsLive(presets) && presets->Owner() == r && presets->GetVisible()) {
                presets->SetLeft(2);
                presets->SetTop(top);
                presets->SetWidth(r->GetWidth() - 4);
                top += presets->GetHeight() + 2;
            }
            if (TuRackInOutPanel* in = Strip(r->FirstIn()); in && in->Owner() == r) {
                // Hidden from the rack's settings ("rack input"), it stays hidden.
                ShowIfChanged(in, whole && in->GetCanShow());
                in->SetLeft(2);
                in->SetTop(top);
                in->SetWidth(r->GetWidth() - 4);
                in->ReorderChilds();
            }
            if (TuRackInOutPanel* out = Strip(r->FirstOut()); out && out->Owner() == r) {
                ShowIfChanged(out, !minimized && out->GetCanShow());
                out->ReorderChilds();
                out->SetLeft(2);
                out->SetWidth(r->GetWidth() - 4);
                out->SetTop(std::max(top, height / z - out->GetHeight() - 2));
            }
            // The patches in rack order between the two strips.
            float y = top;
            if (TuRackInOutPanel* in = Strip(r->FirstIn()); in && in->Owner() == r && in->GetVisible())
                y += in->GetHeight() + 2;
            for (TuPatch* p : r->Patches)
                for (TuPatchMiniature* m : MiniaturesOf(*r))
                    if (m->Patch() == p) {
                        ShowIfChanged(m, whole);
                        m->SetLeft(2);
                        m->SetTop(y);
                        m->SetWidth(r->GetWidth() - 4);
                        m->SetHeight(TuPatchMiniature::MiniatureHeight);
                        y += TuPatchMiniature::MiniatureHeight + 2;
                        if (TuControlPanel* cp = p->ControlPanel(); IsLive(cp) && cp->Owner() == r) {
                            ShowIfChanged(cp, whole);
                            cp->SetLeft(2);
                            cp->SetTop(y);
                            y += cp->GetHeight() + 2;
                        }
                    }
            // The output strip keeps the rack's foot whatever the patches'
            // control panels need: one taller than the room above it goes
            // under the strip, which is drawn over it and takes the clicks there.
            if (TuRackInOutPanel* out = Strip(r->FirstOut()); out && out->Owner() == r && !minimized)
                out->BringToFront();
            x += w + RackGap;
        }
        ContentWidth = FLaidOutWidth = x + RackMargin;
    });
    UpdateScroller();
    // The cords drawn over the racks follow them.
    if (TuModularWireManager* m = Cords(FWorkspace)) m->UpdateWirePositions();
}

float TuDesignPanel::CalcContentWidth() {
    return FLaidOutWidth;
}

// ---- racks ----

TuRack* TuDesignPanel::AddEmptyRack() {
    TuRack* r = nullptr;
    Traced(this, "AddEmptyRack", [&] {
        if (!IsLive(FWorkspace)) return;
        r = FWorkspace->AddEmptyRack();
        if (r) r->SetCaption("rack");
        SyncRacks();
    });
    return r;
}

void TuDesignPanel::Remove(TuRack* ARack, bool AnoPrompt) {
    Traced(this, "Remove", [&] {
        if (!RackExists(ARack) || !IsLive(FWorkspace)) return;
        if (!ARack->IsEmpty()) {
            if (!AnoPrompt && !DocumentConfirm(tarvo::Translate("cmd_delete_rack") + " ?")) return;
            // Kept in the trash, so that a deletion can be taken back.
            const std::string kept =
                uFileMoveToTrashName("deleted", SafeDocumentFileName(ARack->GetCaption(), "rack"), "rack");
            if (!ARack->doSaveName(kept, false))
                TraceWarning("rack not kept in the trash: " + ARack->GetCaption());
        }
        FWorkspace->RemoveRack(ARack);
        SyncRacks();
    });
    doReorganize(true);
}

TuRack* TuDesignPanel::AddNewRack() {
    TuRack* r = AddEmptyRack();
    if (!r) return nullptr;
    r->SetSelected(true);
    r->SetFileName("");
    r->SetCaption("rack");
    doReorganize(true);
    return r;
}

void TuDesignPanel::MoveBefore(TuRack* ASrc, TuRack* ATarg) {
    Traced(this, "MoveBefore", [&] {
        if (!IsLive(FWorkspace) || !FWorkspace->MoveRackBefore(ASrc, ATarg)) return;
        SyncRacks();
        FWorkspace->PostMessageCreateTarvoObject();
    });
    doReorganize(true);
}

void TuDesignPanel::SetZoomScale(float S) {
    // Compared with the racks' scales, not the container's own: that one
    // stays 1, so comparing with it would keep zoomed racks from coming back to 1.
    const float s = std::clamp(S, 0.2f, 5.0f);
    for (TuRack* r : Racks())
        if (IsLive(r) && r->Owner() == this) r->SetZoomScale(s);
    doReorganize(true);
}

void TuDesignPanel::ResetScale(bool /*recursif*/) {
    SetZoomScale(1.0f);
    for (TuRack* r : Racks())
        if (IsLive(r) && r->Owner() == this && r->CanZoom) r->ResetScale(true);
    doReorganize(true);
}

// ---- look-ups ----

int32_t TuDesignPanel::GetRackOrder(const TuRack* ARack) const {
    const auto& racks = Racks();
    auto it = std::find(racks.begin(), racks.end(), ARack);
    return it == racks.end() ? -1 : int32_t(it - racks.begin());
}

TuRack* TuDesignPanel::GetRackByID(int64_t ARackID) const {
    for (TuRack* r : Racks())
        if (r->UID() == ARackID) return r;
    return nullptr;
}

TuRack* TuDesignPanel::GetRackByCaption(const std::string& ACapt) const {
    if (ACapt.empty()) return nullptr;
    for (TuRack* r : Racks())
        if (r->DisplayedCaption() == ACapt || r->GetCaption() == ACapt) return r;
    // "anything-caption": the part after the first "-".
    if (size_t dash = ACapt.find('-'); dash != std::string::npos) {
        const std::string capt = ACapt.substr(dash + 1);
        if (!capt.empty())
            for (TuRack* r : Racks())
                if (r->GetCaption() == capt) return r;
    }
    return nullptr;
}

int32_t TuDesignPanel::GetCurrentSelectedRack() const {
    const auto& racks = Racks();
    for (size_t i = 0; i < racks.size(); ++i)
        if (racks[i]->GetSelected()) return int32_t(i);
    return 0;
}

// ---- navigation ----

bool TuDesignPanel::ValidShowOnly() {
    const int32_t n = int32_t(Racks().size());
    if (n == 0) return false;
    CurrentShowOnly = std::clamp(CurrentShowOnly, 0, n - 1);
    return true;
}

void TuDesignPanel::SelectNextRack() {
    const auto& racks = Racks();
    if (racks.empty()) return;
    const int32_t c = GetCurrentSelectedRack();
    TuRack* r = racks[size_t(c + 1 >= int32_t(racks.size()) ? 0 : c + 1)];
    r->SetSelected(true);
    ScrollRack(r);
    doReorganize(false);
}

void TuDesignPanel::SelectPrevRack() {
    const auto& racks = Racks();
    if (racks.empty()) return;
    const int32_t c = GetCurrentSelectedRack();
    TuRack* r = racks[size_t(c - 1 < 0 ? int32_t(racks.size()) - 1 : c - 1)];
    r->SetSelected(true);
    ScrollRack(r);
    doReorganize(false);
}

void TuDesignPanel::ShowOneRack(TuRack* ARack) {
    Traced(this, "ShowOneRack", [&] {
        if (!RackExists(ARack)) return;
        for (TuRack* r : Racks())
            if (r != ARack && !r->GetMinimizedProp()) r->SetMinimized(true);
        if (ARack->GetMinimizedProp()) {
            ARack->SetMinimized(false);
            CurrentShowOnly = GetRackOrder(ARack);
        }
    });
}

void TuDesignPanel::ShowRack(TuRack* ARack) {
    Traced(this, "ShowRack", [&] {
        if (!RackExists(ARack)) return;
        if (ARack->GetMinimizedProp() && !ARack->IsIgnored()) ARack->SetMinimized(false);
        CurrentShowOnly = GetRackOrder(ARack);
    });
}

void TuDesignPanel::ShowOnlyNextRack() {
    const int32_t n = int32_t(Racks().size());
    if (n == 0) return;
    CurrentShowOnly = std::max(0, (CurrentShowOnly + 1) % n);
    ShowOnlyCurrentRack();
}

void TuDesignPanel::ShowOnlyPreviousRack() {
    const int32_t n = int32_t(Racks().size());
    if (n == 0) return;
    CurrentShowOnly = std::min(CurrentShowOnly - 1, n - 1);
    if (CurrentShowOnly < 0) CurrentShowOnly = n - 1;
    ShowOnlyCurrentRack();
}

// The rack at CurrentShowOnly alone (with Shift: beside the others), selected.
void TuDesignPanel::ShowOnlyCurrentRack() {
    TuRack* r = Racks()[size_t(CurrentShowOnly)];
    if (TarvoSettings.ShiftPressed.IsOn())
        ShowRack(r);
    else
        ShowOneRack(r);
    r->SetSelected(true);
}

void TuDesignPanel::ShowAtLeastOneRack() {
    Traced(this, "ShowAtLeastOneRack", [&] {
        const auto& racks = Racks();
        if (racks.empty()) return;
        for (TuRack* r : racks)
            if (!r->GetMinimizedProp()) return;
        ShowRack(racks.front());
    });
}

void TuDesignPanel::ScrollRack(TuRack* ARack) {
    if (!RackExists(ARack)) return;
    const float left = ARack->GetLeft();
    if (left >= 0 && left + ARack->GetWidth() <= GetWidth()) return;
    SetScrollPositionX(FScrollPositionX - left);
}

// Brings the rack's left edge to the left border, whether it shows or not.
void TuDesignPanel::ScrollToLeftOf(TuRack* ARack) {
    SetScrollPositionX(FScrollPositionX - ARack->GetLeft());
}

void TuDesignPanel::ScrollNextRack() {
    // The index may lie past the list after racks were removed.
    if (!ValidShowOnly()) return;
    const auto& racks = Racks();
    const float x = racks[size_t(CurrentShowOnly)]->GetLeft();
    do
        CurrentShowOnly = std::min(CurrentShowOnly + 1, int32_t(racks.size()) - 1);
    while (racks[size_t(CurrentShowOnly)]->GetLeft() <= x && CurrentShowOnly + 1 < int32_t(racks.size()));
    ScrollToLeftOf(racks[size_t(CurrentShowOnly)]);
}

void TuDesignPanel::ScrollPreviousRack() {
    if (!ValidShowOnly()) return;
    const auto& racks = Racks();
    if (CurrentShowOnly == 0 || (CurrentShowOnly == 1 && racks[0]->GetLeft() == racks[1]->GetLeft())) {
        SetScrollPositionX(0);
        return;
    }
    do
        --CurrentShowOnly;
    while (CurrentShowOnly > 0 && racks[size_t(CurrentShowOnly)]->GetLeft() >= -10);
    ScrollToLeftOf(racks[size_t(CurrentShowOnly)]);
}

} // namespace tarvo
