/*
 * Joins modular jacks with cords, carries values along them and draws, saves and restores them.
 * Jacks and cords sit in two plain lists guarded by one recursive lock, which the engine and main
 * threads both take. Within a block, PreProcessAll empties the inlets, Process gathers values into
 * them cord by cord, and PostProcessAll empties the sources, so the three depend on that order. On
 * the mouse side, BeginDrag only marks a cord, and Drop or EndDrag then really removes it. Saved
 * cords name their ends both by UID and by position, and loading tries them in that order.
 */
#include "modules/modular/uModularWire.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/services/uIDList.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "modules/modular/pgModularTlet.h"
#include "platform/ui/uUiControl.h"
#include "platform/ui/uUiForm.h"

namespace tarvo {

namespace {

// While this policy is on, ModularManagerOf hands out no manager, so saving, loading and laying
// out cords do nothing.
bool NoModular() {
    return KioskPolicy.ModeNoModular.IsOn();
}

// A jack counts only while its module still carries the alive marker. The tests run from left to
// right, so a null jack or module ends them before anything is read through it.
bool Live(const TuModularInOutlet* J) {
    return J && !J->IsDestroyed() && J->Module() && J->Module()->Alive();
}

// Goes up to the outermost patch, so a jack deep in a sub-patch is treated as part of its root
// patch. Null when the jack, its module or the patch is missing.
TuPatch* RootPatchOf(const TuModularInOutlet* J) {
    if (!J || !J->Module()) return nullptr;
    TuModuleOwner* p = J->Module()->Patch();
    return p ? dynamic_cast<TuPatch*>(p->getRootPatch()) : nullptr;
}

// Null passes through, so RackOf(RootPatchOf(J)) can be chained without a check in between.
TuRack* RackOf(TuPatch* P) {
    return P ? dynamic_cast<TuRack*>(P->ParentRack()) : nullptr;
}

// Data, gate and audio jacks join in any pair; the others only with their own kind.
bool FlowsJoin(uint32_t In, uint32_t Out) {
    const auto numeric = [](uint32_t f) { return f == DATA_FLOAT || f == TRIGGER || f == AUDIO; };
    return In == Out || (numeric(In) && numeric(Out));
}

// What an empty jack or value holds: one 0 for numbers and audio, nothing else.
void Empty(TEVT& E) {
    const uint32_t f = E.FlowType;
    if (f == DATA_FLOAT || f == TRIGGER || f == AUDIO)
        E.SetToZero();
    else
        E.setLen(0);
}

// The event gets a length of 1 before its first value is written. A module without this control is
// skipped.
void SetLed(TuSwitch* L, float V) {
    if (!L) return;
    L->EVT->setLen(1);
    L->EVT->Pvalue[0] = V;
}

// Position of one cord end as stored in a document. -1 stands for unknown, and LoadDataForControl
// reads the same -1 for a missing key.
struct TSavedEnd {
    int64_t Rack = -1, Patch = -1, Module = -1, SubPatch = -1, Voice = -1, UID = -1;
};

// Fills E with the position of the jack's root patch and module. On false, E may be half filled
// and the caller must drop the cord. Rack is the index in the workspace's list: in racks a, b, c,
// a jack in c gets 2. SubPatch and Voice are fixed values, since the module index is looked up
// from the root patch.
bool SavedEnd(TuModularInOutlet* J, TuWorkspace_panel* W, TSavedEnd& E) {
    TuPatch* root = RootPatchOf(J);
    TuRack* rack = RackOf(root);
    if (!root || !rack || !W) return false;
    const auto& racks = W->Racks();
    const auto it = std::find(racks.begin(), racks.end(), rack);
    if (it == racks.end()) return false;
    E.Rack = it - racks.begin();
    E.Patch = rack->GetPatchOrder(root);
    E.Module = root->findModuleIndexByModule(J->Module());
    E.SubPatch = -1;
    E.Voice = 0;
    E.UID = J->UID();
    return E.Patch >= 0 && E.Module >= 0;
}

} // namespace

// Recursive because holders call methods that lock again: ClearAllWires, for one, holds it while
// RemovePair takes it.
std::recursive_mutex& ModularManagerLock() {
    static std::recursive_mutex m;
    return m;
}

// Plain pointers to the jacks, which this list does not own. The loops over it here hold
// ModularManagerLock.
std::vector<TuModularInOutlet*>& ModularInOutlets() {
    static std::vector<TuModularInOutlet*> list;
    return list;
}

// ---- The jack --------------------------------------------------------------------------

TuModularInOutlet::TuModularInOutlet(TuComponent* AOwner, float L, float T, const std::string& Capt)
    : TuFader(AOwner, L, T, 50, 50, Capt) {
    SavedName = "value";
    CaptionFontSizeFactor = 0.4f;
    EVT->MinMaxNoLimit = LongBoolTrue;
    FRangeValue = 1;
    SetOptions();
}

TuModularInOutlet::~TuModularInOutlet() = default;

TuWorkspace_panel* TuModularInOutlet::Workspace() const {
    TuRack* r = RackOf(RootPatchOf(this));
    return r ? r->Workspace() : nullptr;
}

// Needs both the jack's own flag and the user's setting.
bool TuModularInOutlet::GetCanHaveRange() const {
    return FCanHaveRange && TarvoSettings.modularRangeKnob.IsOn();
}

// With the range knob unavailable the jack works at full range. The stored FRangeValue is left as
// it is, so callers that need the effective value must come through here.
float TuModularInOutlet::GetRangeValue() const {
    return GetCanHaveRange() ? FRangeValue : 1.0f;
}

void TuModularInOutlet::SetRangeValue(float V) {
    FRangeValue = std::clamp(V, 0.0f, 1.0f);
}

void TuModularInOutlet::WheelRange(int32_t WheelDelta, bool Shift) {
    const float step = (FRangeValue < 0.1f || Shift) ? 0.01f : 0.05f;
    SetRangeValue(FRangeValue + float(WheelDelta) / 120.0f * step);
    TraceFloat(FRangeValue);
    uFullPaint();
}

// Full range sweeps 270 and half range 135. The floor of 10 keeps something to draw when the range
// is near or at 0.
float TuModularInOutlet::RangeSweep() const {
    return std::max(std::nearbyint(FRangeValue * 270.0f), 10.0f);
}

// Only inlets use a range, so outlets stay unchanged. One generator, seeded at first use, serves
// all jacks.
void TuModularInOutlet::Randomize() {
    if (isout) return;
    static std::mt19937 gen{std::random_device{}()};
    FRangeValue = std::uniform_real_distribution<float>(0.0f, 1.0f)(gen);
    uFullPaint();
}

void TuModularInOutlet::SetOptions() {
    CanDrag = LongBoolTrue;
}

// FaderColor comes from the flow type whatever Col is. AddWire copies it from the source jack, so
// a new cord shows the kind of flow it carries.
void TuModularInOutlet::SetQuickColor(TAlphaColor Col) {
    TuFader::SetQuickColor(Col);
    RangeColor = Col;
    FaderColor = TFlowType(EVT->FlowType).getFlowColor();
}

void TuModularInOutlet::CreateSettings() {
    TuFader::CreateSettings();
    if (!isout) {
        const int32_t t = AddSettingsTab("tab_properties");
        AddLineCaption(t, "range", 0);
        AddLineFloat(t, &FRangeValue, "range value", 0, "", 0, 1, 1, "%.3f");
    }
    const int32_t d = AddSettingsTab("tab_design");
    // The order of the entries matters: their indices 0 to 3 are the values ModularSocketRect
    // switches on.
    AddLineComboBox(d, &CaptionPosition, "caption position", "up,bottom,left,right");
    DeleteSettingLine("caption align");
    DeleteSettingLine("caption V align");
    if (GetCanHaveRange()) {
        AddLineCaption(d, "range", 0);
        AddLineColor(d, &RangeColor, "range knob color");
    }
}

void TuModularInOutlet::EditSettingsCallBackProc() {
    // Without a usable range knob the user could not change a reduced range back, so it returns to
    // 1.
    if (!ShowRange || !GetCanHaveRange()) FRangeValue = 1;
    CaptionPosition = std::clamp(CaptionPosition, 0, 3);
    TuFader::EditSettingsCallBackProc();
    // Another caption position moves the socket, and the cord ends have to follow it.
    UpdateManager();
}

// Puts the socket on the side facing away from the caption, centred along that side; 0 and unknown
// values give the bottom. For example, W = H = 50, a socket of 20 and position 2 (caption left)
// give the rectangle 30, 15, 50, 35.
TRectF ModularSocketRect(float W, float H, int32_t CaptionPosition) {
    const float D = ModularSocketSize;
    switch (CaptionPosition) {
    case 1:
        return {(W - D) / 2, 0, (W + D) / 2, D};
    case 2:
        return {W - D, (H - D) / 2, W, (H + D) / 2};
    case 3:
        return {0, (H - D) / 2, D, (H + D) / 2};
    default:
        return {(W - D) / 2, H - D, (W + D) / 2, H};
    }
}

// In the jack's own coordinates. PlugPoint uses the same socket rectangle, so cords end at this
// spot.
TPointF TuModularInOutlet::center() const {
    const TRectF r = ModularSocketRect(FWidth, FHeight, CaptionPosition);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

// Does nothing for a jack outside a workspace. Asking for the manager creates it if the workspace
// has none yet.
void TuModularInOutlet::UpdateManager() {
    if (NoModular()) return;
    if (TuModularWireManager* m = ModularManagerOf(Workspace())) m->UpdateWirePositions();
}

// The cords are placed again after the change, because the ends of a hidden jack move to a shown
// parent.
void TuModularInOutlet::SetVisible(bool v) {
    TuFader::SetVisible(v);
    UpdateManager();
}

void TuModularInOutlet::doReset() {
    FRangeValue = 1;
    uFullPaint();
}

// ---- The manager ---------------------------------------------------------------------

TuModularWireManager* ModularManagerOf(TuWorkspace_panel* W) {
    if (!W || NoModular()) return nullptr;
    // Created on first request and found again through the workspace's field. If the field holds
    // an object of another type, the answer is null and that object stays in place.
    if (auto* m = dynamic_cast<TuModularWireManager*>(W->ModularWireManager)) return m;
    if (W->ModularWireManager) return nullptr;
    auto* m = new TuModularWireManager(W);
    W->ModularWireManager = m;
    return m;
}

TuModularWireManager::TuModularWireManager(TuWorkspace_panel* AWorkspace) : FWorkspace(AWorkspace) {}

namespace {
// Set by BeginDrag and not reset by Drop or EndDrag, so a drop that arrives after the drag has
// ended still finds its manager.
TuModularWireManager* GDragging = nullptr;
}

TuModularWireManager* DraggingManager() {
    return GDragging;
}

TuModularWireManager::~TuModularWireManager() {
    if (GDragging == this) GDragging = nullptr;
    // The overlay hangs under a host control and may be gone before the manager. The token tells
    // whether the pointer still leads to an object.
    if (!FOverlayAlive.expired()) delete FOverlay;
}

// Only the inlet side is told, since that module holds a value the cord brought. Live keeps the
// call away from a module that is going down.
void TuModularWireManager::ClearBeforeDelete(const TuModularWireRec& W) {
    if (Live(W.targ)) W.targ->Module()->ClearValue();
}

// Joins two jacks given in either order. A null result means a missing jack, an impossible pair,
// or a pair that was already joined and has just been taken apart.
TuModularWireRec* TuModularWireManager::AddWire(TuModularInOutlet* src, TuModularInOutlet* targ) {
    if (!src || !targ) return nullptr;
    // Joining the same pair twice works as a toggle: the second call removes the cord. A caller
    // that must keep existing cords has to look for the pair first, as LoadDataForControl does.
    if (RemovePair(src, targ)) return nullptr;
    // After the swap src is the outlet. Two inlets or two outlets cannot be put right this way and
    // fail the next test.
    if (targ->isout && !src->isout) std::swap(src, targ);
    if (targ->isout || !src->isout) {
        TraceError("add wire impossible", true);
        return nullptr;
    }
    TuModularWireRec w;
    w.src = src;
    w.targ = targ;
    w.visible = true;
    w.color = src->FaderColor;
    w.srcCircleVisible = w.targCircleVisible = false;
    TuPatch* a = RootPatchOf(src);
    TuPatch* b = RootPatchOf(targ);
    // The owner is the smallest container holding both ends, and it decides in whose data the cord
    // is saved: same patch gives the patch, two patches of one rack give the rack, anything else
    // the workspace.
    if (a && a == b)
        w.ControlOwner = a;
    else if (RackOf(a) && RackOf(a) == RackOf(b))
        w.ControlOwner = RackOf(a);
    else
        w.ControlOwner = FWorkspace;
    {
        std::lock_guard g(ModularManagerLock());
        FList.push_back(w);
    }
    LayOut(false);
    // Points into the list, so use it at once: adding or removing cords can make it stale.
    return &FList.back();
}

bool TuModularWireManager::RemovePair(TuModularInOutlet* item1, TuModularInOutlet* item2) {
    std::lock_guard g(ModularManagerLock());
    bool any = false;
    // Runs backwards, so erasing an entry does not shift those still to be visited.
    for (size_t i = FList.size(); i-- > 0;) {
        const TuModularWireRec& w = FList[i];
        if ((w.src == item1 && w.targ == item2) || (w.src == item2 && w.targ == item1)) {
            // Must come before the erase, because w refers to the list entry itself.
            ClearBeforeDelete(w);
            FList.erase(FList.begin() + ptrdiff_t(i));
            any = true;
        }
    }
    // Cords can also change off the main thread, where the overlay must not be touched.
    if (TControl* o = Overlay(); o && IsMainThread()) o->Repaint();
    return any;
}

// Takes away every cord at this jack. Unlike RemovePair it does not call ClearValue on the inlet
// modules.
void TuModularWireManager::Remove(TuModularInOutlet* item) {
    std::lock_guard g(ModularManagerLock());
    std::erase_if(FList, [&](const TuModularWireRec& w) { return w.src == item || w.targ == item; });
    // Otherwise a later Drop would join a cord to a jack that has been taken out.
    if (FDragged == item) FDragged = nullptr;
    if (TControl* o = Overlay(); o && IsMainThread()) o->Repaint();
}

void TuModularWireManager::ClearAllWires() {
    std::lock_guard g(ModularManagerLock());
    // Each pass removes at least the front cord, so the loop comes to an end.
    while (!FList.empty())
        RemovePair(FList.front().src, FList.front().targ);
}

void TuModularWireManager::ClearAllWiresForControl(TuControlBase* AControl) {
    std::lock_guard g(ModularManagerLock());
    // One RemovePair call can erase more than one entry, so the index is tested again before it is
    // used.
    for (size_t i = FList.size(); i-- > 0;)
        if (i < FList.size() && FList[i].ControlOwner == AControl) RemovePair(FList[i].src, FList[i].targ);
}

// Finishes what BeginDrag started: cords picked up by an end are only marked until this runs.
void TuModularWireManager::DeleteTemporaryDeleted() {
    std::lock_guard g(ModularManagerLock());
    for (size_t i = FList.size(); i-- > 0;)
        if (FList[i].TemporaryDeleted) {
            ClearBeforeDelete(FList[i]);
            FList.erase(FList.begin() + ptrdiff_t(i));
        }
}

int32_t TuModularWireManager::GetConnexionCount(TuModularInOutlet* item) const {
    std::lock_guard g(ModularManagerLock());
    return int32_t(std::count_if(FList.begin(), FList.end(),
                                 [&](const TuModularWireRec& w) { return w.src == item || w.targ == item; }));
}

// Counts from the newest cord back: with cords A, B, C added in that order, index 0 gives C and 2
// gives A. Null when idx is past the last one. item must not be null, and the pointer goes stale
// when the list changes.
TuModularWireRec* TuModularWireManager::GetConnexion(int32_t idx, TuModularInOutlet* item) {
    std::lock_guard g(ModularManagerLock());
    int32_t n = 0;
    for (size_t i = FList.size(); i-- > 0;) {
        TuModularWireRec& w = FList[i];
        if ((item->isout ? w.src : w.targ) != item) continue;
        if (n++ == idx) return &w;
    }
    return nullptr;
}

void TuModularWireManager::unSelectAll() {
    std::lock_guard g(ModularManagerLock());
    for (TuModularWireRec& w : FList)
        w.selected = false;
}

// ---- The mouse -------------------------------------------------------------------------

void TuModularWireManager::JackClicked(TuModularInOutlet* Jack, bool Ctrl) {
    if (NoModular() || !Jack) return;
    // Each click moves the selection on to the next cord of the jack. With three cords, a counter
    // of 4 selects index 1 and the next click index 2.
    ++Jack->selectionCounter;
    if (Ctrl) Jack->SetRangeValue(1);
    unSelectAll();
    if (const int32_t n = GetConnexionCount(Jack); n > 0)
        if (TuModularWireRec* w = GetConnexion(Jack->selectionCounter % n, Jack)) w->selected = true;
}

void TuModularWireManager::BeginDrag(TuModularInOutlet* Jack, bool Shift) {
    if (NoModular() || !Jack) return;
    const int32_t n = GetConnexionCount(Jack);
    // Uses the same counter and remainder as JackClicked, so the cord picked up is the one the
    // click selected. With Shift, or at a jack without cords, a new cord starts here instead.
    TuModularWireRec* w = n > 0 && !Shift ? GetConnexion(Jack->selectionCounter % n, Jack) : nullptr;
    if (w) {
        // The far end of the cord moves away from this jack.
        FDragged = w->src == Jack ? w->targ : w->src;
        // Marked, not erased: Process and LayOut skip the cord from now on, and Drop or EndDrag
        // removes it.
        w->TemporaryDeleted = true;
    } else {
        FDragged = Jack;
    }
    DragWireVisible = true;
    GDragging = this;
    FDragWire.color = Palette(clWhite);
    LayOut(false);
}

bool TuModularWireManager::AcceptsDrop(TuModularInOutlet* Jack) const {
    // A cord needs one inlet and one outlet, so two jacks of the same side never match.
    if (!Jack || !FDragged || Jack->isout == FDragged->isout) return false;
    const TuModularInOutlet* in = Jack->isout ? FDragged : Jack;
    const TuModularInOutlet* out = Jack->isout ? Jack : FDragged;
    return FlowsJoin(in->EVT->FlowType, out->EVT->FlowType);
}

void TuModularWireManager::Drop(TuModularInOutlet* Jack) {
    if (NoModular()) return;
    // Must run before AddWire. If a cord is dropped back on the jack it came from, the marked cord
    // would still be in the list, and AddWire would take the pair apart instead of joining it.
    DeleteTemporaryDeleted();
    if (Jack && FDragged && AcceptsDrop(Jack)) AddWire(Jack, FDragged);
    DragWireVisible = false;
    FDragged = nullptr;
    LayOut(false);
}

void TuModularWireManager::EndDrag() {
    if (NoModular()) return;
    // The dragged end stays known: the drop on a jack may come after the drag has ended.
    DeleteTemporaryDeleted();
    DragWireVisible = false;
    LayOut(false);
    if (TuPanel* c = WireParent()) c->uFullPaint();
}

// ---- On screen -----------------------------------------------------------------------

namespace {

TControl* NodeOf(TuControlBase* C) {
    return C && !C->IsDestroyed() ? dynamic_cast<TControl*>(C->ControlVisual()) : nullptr;
}

// Where a cord meets the jack, in window pixels: its socket while the jack
// shows in the overlay's window, else the middle of the first shown node
// above it (a reduced panel, a minimised rack); false when nothing shows.
bool PlugPoint(TuModularInOutlet* J, const TForm* AForm, TPointF& P, bool& OnJack) {
    OnJack = false;
    if (!J || J->IsDestroyed()) return false;
    TControl* n = NodeOf(J);
    // P is in window pixels, so a jack shown in another window cannot give a point for this
    // overlay.
    if (n && n->Form() == AForm && n->ParentedVisible()) {
        const TRectF r = ModularSocketRect(n->Width(), n->Height(), J->CaptionPosition);
        P = n->LocalToAbsolute({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
        // Tells the caller that the cord really ends at the socket; it stays false when a parent's
        // middle stands in.
        OnJack = true;
        return true;
    }
    for (TuControlBase* c = J->Parent(); c; c = c->Parent()) {
        TControl* pn = NodeOf(c);
        if (!pn || pn->Form() != AForm || !pn->ParentedVisible()) continue;
        const TRectF r = pn->AbsoluteRect();
        P = {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        return true;
    }
    return false;
}

} // namespace

// FOverlay may be left over from a deleted control, so read it through here rather than directly.
TControl* TuModularWireManager::Overlay() const {
    return FOverlayAlive.expired() ? nullptr : FOverlay;
}

TuPanel* TuModularWireManager::WireParent() const {
    // A parent set by changeWireParent comes first. Once it is gone, the cords fall back to the
    // rack container.
    if (FWireParent && IsLive(FWireParent)) return FWireParent;
    return RackContainer && IsLive(RackContainer) ? RackContainer : nullptr;
}

void TuModularWireManager::changeWireParent(TuPanel* AParent) {
    FWireParent = AParent;
    UpdateWirePositions();
}

// Makes the overlay if needed and fits it to the current container: right parent, topmost, same
// size. Null while the container has no node, and LayOut then leaves the cords as they are.
TControl* TuModularWireManager::EnsureOverlay() {
    TuPanel* container = WireParent();
    TControl* host = container ? NodeOf(container) : nullptr;
    if (!host) return nullptr;
    if (FOverlayAlive.expired()) {
        FOverlay = CreateModularWireOverlay(*this);
        FOverlayAlive = FOverlay->AliveToken();
    }
    if (FOverlay->Parent() != host) FOverlay->SetParent(host);
    // Racks borrowed later are painted after it: it goes back on top.
    if (FOverlay->Index() != host->ChildrenCount() - 1) FOverlay->BringToFront();
    if (FOverlay->Width() != host->Width() || FOverlay->Height() != host->Height())
        FOverlay->SetBounds(0, 0, host->Width(), host->Height());
    return FOverlay;
}

void TuModularWireManager::LayOut(bool AScroll) {
    // Nodes live on the main thread; a change from elsewhere shows at the next re-layout.
    if (NoModular() || !IsMainThread()) return;
    TControl* o = EnsureOverlay();
    if (!o) return;
    const TForm* form = o->Form();
    std::lock_guard g(ModularManagerLock());
    for (TuModularWireRec& w : FList) {
        TPointF a, b;
        // A cord hidden while an end could not be placed shows again once it can.
        w.visible = !w.TemporaryDeleted && PlugPoint(w.src, form, a, w.srcCircleVisible) &&
                    PlugPoint(w.targ, form, b, w.targCircleVisible);
        if (!w.visible) continue;
        // PlugPoint answers in window pixels, while the overlay draws in its own coordinates.
        w.StartPoint = o->AbsoluteToLocal(a);
        w.EndPoint = o->AbsoluteToLocal(b);
    }
    TPointF end;
    bool onJack = false;
    // The loose cord runs from the pointer to the dragged jack, so its end, not its start, is at
    // the jack.
    FDragWire.visible = DragWireVisible && form && PlugPoint(FDragged, form, end, onJack);
    if (FDragWire.visible) {
        FDragWire.EndPoint = o->AbsoluteToLocal(end);
        FDragWire.targCircleVisible = onJack;
        FDragWire.srcCircleVisible = false;
        FDragWire.StartPoint = o->AbsoluteToLocal(form->PointerPosition());
        FDragWire.selected = true;
        TuPanel* container = WireParent();
        // Holding the pointer near an edge scrolls by the depth it has gone into the margin. With
        // a margin of 20 and a width of 800, x = 5 scrolls left by 15 and x = 790 scrolls right by
        // 10.
        const float x = FDragWire.StartPoint.X, m = ModularEdgeScrollMargin;
        // The container lays its panels out again as it scrolls, and the cords with them.
        if (AScroll && container && x < m)
            container->ScrollLeft(std::nearbyint(m - x));
        else if (AScroll && container && x > o->Width() - m)
            container->ScrollRight(std::nearbyint(x - (o->Width() - m)));
    }
    o->Repaint();
}

// ---- Per block -------------------------------------------------------------------------

void TuModularWireManager::PreProcessAll() {
    std::lock_guard g(ModularManagerLock());
    for (TuModularInOutlet* j : ModularInOutlets()) {
        if (!Live(j)) continue;
        TpgModular_InOut_Base* m = j->Module();
        // The lamps and the patch's connected flag start off in each block; Process turns them on
        // again where a cord delivers.
        SetLed(m->connected, 0);
        if (TuPatch* p = RootPatchOf(j)) p->ModularTletConnected = false;
        // Needed because Process puts numbers on top of what is already there; without it, values
        // would pile up from block to block.
        if (!j->isout) Empty(*j->EVT);
    }
}

void TuModularWireManager::Process() {
    std::lock_guard g(ModularManagerLock());
    for (const TuModularWireRec& w : FList) {
        // Cords being dragged, and ends whose module is not alive, carry nothing.
        if (w.TemporaryDeleted || !Live(w.src) || !Live(w.targ) || !w.src->Module()->value) continue;
        // The data comes from the module's value control, while the jack itself supplies the flow
        // type.
        const TEVT& S = *w.src->Module()->value->EVT;
        TEVT& T = *w.targ->EVT;
        const uint32_t in = T.FlowType, out = w.src->EVT->FlowType;
        const bool numeric = out == DATA_FLOAT || out == TRIGGER || out == AUDIO;
        if ((in == DATA_FLOAT || in == AUDIO) && numeric) {
            // Further cords into the same inlet go on top of the earlier ones instead of replacing
            // them.
            T.AddEVT(S);
        } else if (in == TRIGGER) {
            // A gate opens when any of its cords goes above 0.5, and no cord closes it: 0.2 and
            // 0.7 together give 1. The length is tested first so that an empty source is not
            // searched for a maximum.
            T.setLen(1);
            if (S.Flen > 0 && S.MaxEVT() > 0.5f) T.Pvalue[0] = 1;
        } else if ((in == BITMAP && (out & BITMAP)) || (in == MIDI && (out & MIDI))) {
            // Here the content is replaced, so with several cords the last in the list wins.
            S.copyto(T);
        }
        TpgModular_InOut_Base* im = w.targ->Module();
        TpgModular_InOut_Base* om = w.src->Module();
        SetLed(im->connected, 1);
        // Runs once per cord, on what has gathered so far. With three cords it runs three times,
        // and the last call sees the whole.
        im->ApplyInletValue();
        SetLed(om->connected, 1);
        for (TuModularInOutlet* j : {w.src, w.targ})
            if (TuPatch* p = RootPatchOf(j)) p->ModularTletConnected = true;
    }
}

void TuModularWireManager::PostProcessAll() {
    std::lock_guard g(ModularManagerLock());
    for (TuModularInOutlet* j : ModularInOutlets())
        if (Live(j) && j->isout && j->Module()->value) {
            TEVT& v = *j->Module()->value->EVT;
            // The type is set before Empty, which chooses between a single 0 and no content by
            // that type.
            v.FlowType = j->EVT->FlowType;
            Empty(v);
        }
}

// ---- Documents -------------------------------------------------------------------------

void TuModularWireManager::SaveDataForControl(TuControlBase* AControl, TuMemIniFile& AIniFile,
                                              const std::string& AName) {
    std::lock_guard g(ModularManagerLock());
    int32_t n = 0;
    for (const TuModularWireRec& w : FList) {
        // Cords of other owners are left to their own owner's call, so each cord is saved in one
        // place.
        if (w.ControlOwner != AControl) continue;
        TSavedEnd s, t;
        if (!SavedEnd(w.src, FWorkspace, s) || !SavedEnd(w.targ, FWorkspace, t)) continue;
        const std::string k = std::to_string(n);
        for (const auto& [side, e] : {std::pair<const char*, const TSavedEnd&>{"SRC-", s}, {"TARG-", t}}) {
            const std::string p = side;
            AIniFile.WriteInteger(AName, p + "RACKORDER-" + k, e.Rack);
            AIniFile.WriteInteger(AName, p + "PATCHORDER-" + k, e.Patch);
            AIniFile.WriteInteger(AName, p + "MODULEORDER-" + k, e.Module);
            AIniFile.WriteInteger(AName, p + "SUBPATCHORDER-" + k, e.SubPatch);
            AIniFile.WriteInteger(AName, p + "VOICEORDER-" + k, e.Voice);
            AIniFile.WriteInteger(AName, p + "UID-" + k, e.UID);
        }
        // The range belongs to the inlet, so several cords into one inlet store the same number.
        // This key has no dash before the index, and loading relies on the same spelling.
        AIniFile.WriteFloat(AName, "TARG-RANGE" + k, w.targ->GetRangeValue());
        // Counts only the cords written, so skipped ones leave no gap and CNT matches the keys.
        ++n;
    }
    AIniFile.WriteInteger(AName, "CNT", n);
}

namespace {

// The marker is checked before the jack pointer is read, so a module going down yields null.
TuModularInOutlet* JackOfModule(TuModule* M) {
    auto* b = dynamic_cast<TpgModular_InOut_Base*>(M);
    return b && b->Alive() ? b->inoutlet : nullptr;
}

// A saved end found again: by its UID when that jack still sits where it was
// saved (or inside the owner), else by its rack, patch and module order.
TuModularInOutlet* ResolveEnd(TuControlBase* AOwner, TuWorkspace_panel* W, const TSavedEnd& E) {
    TuIDList* reg = GetGlobalIDList();
    TuPatch* patch = dynamic_cast<TuPatch*>(AOwner);
    if (auto* j = reg ? dynamic_cast<TuModularInOutlet*>(reg->GetComponent(E.UID)) : nullptr; Live(j)) {
        TuPatch* root = RootPatchOf(j);
        TuRack* rack = RackOf(root);
        const auto& racks = W ? W->Racks() : std::vector<TuRack*>{};
        const int64_t rackOrder = rack ? std::find(racks.begin(), racks.end(), rack) - racks.begin() : -1;
        // A patch's own cords join its own jacks: a patch opened from a file
        // or copied beside the one it came from never takes that one's.
        if (patch ? AOwner == root
                  : (rack && root && rack->GetPatchOrder(root) == E.Patch && rackOrder == E.Rack) ||
                        AOwner == root || (AOwner && AOwner == rack))
            return j;
    }
    // A patch as owner searches itself and ignores the saved rack and patch. A rack picks the
    // patch by its order, and a workspace picks the rack first. An order out of range leads to
    // null.
    if (!patch) {
        TuRack* rack = dynamic_cast<TuRack*>(AOwner);
        if (!rack && W && AOwner == W && E.Rack >= 0 && E.Rack < int64_t(W->Racks().size()))
            rack = W->Racks()[size_t(E.Rack)];
        if (rack && E.Patch >= 0 && E.Patch < int64_t(rack->Patches.size()))
            patch = rack->Patches[size_t(E.Patch)];
    }
    return patch && E.Module >= 0 ? JackOfModule(patch->findModuleByIndex(int32_t(E.Module))) : nullptr;
}

} // namespace

void TuModularWireManager::LoadDataForControl(TuControlBase* AControl, TuMemIniFile& AIniFile,
                                              const std::string& AName) {
    // The count comes from the document, so it is held to 0..65536 to keep a damaged number from
    // running the loop endlessly.
    const int64_t n = std::clamp<int64_t>(AIniFile.ReadInteger(AName, "CNT", 0), 0, 1 << 16);
    for (int64_t i = 0; i < n; ++i) {
        // The try is inside the loop, so one cord that fails is traced and the others still load.
        try {
            const std::string k = std::to_string(i);
            TSavedEnd e[2];
            const char* sides[2] = {"SRC-", "TARG-"};
            for (int s = 0; s < 2; ++s) {
                const std::string p = sides[s];
                e[s].Rack = AIniFile.ReadInteger(AName, p + "RACKORDER-" + k, -1);
                e[s].Patch = AIniFile.ReadInteger(AName, p + "PATCHORDER-" + k, -1);
                e[s].Module = AIniFile.ReadInteger(AName, p + "MODULEORDER-" + k, -1);
                e[s].SubPatch = AIniFile.ReadInteger(AName, p + "SUBPATCHORDER-" + k, -1);
                e[s].Voice = AIniFile.ReadInteger(AName, p + "VOICEORDER-" + k, -1);
                e[s].UID = AIniFile.ReadInteger(AName, p + "UID-" + k, -1);
            }
            TuModularInOutlet* src = ResolveEnd(AControl, FWorkspace, e[0]);
            TuModularInOutlet* targ = ResolveEnd(AControl, FWorkspace, e[1]);
            if (!src || !targ) continue;
            // The range is restored even when the pair is already joined and no cord is added.
            targ->SetRangeValue(float(AIniFile.ReadFloat(AName, "TARG-RANGE" + k, 1)));
            // Loading never takes a cord apart: a pair already joined stays.
            bool joined = false;
            for (const TuModularWireRec& w : FList)
                joined = joined || (w.src == src && w.targ == targ) || (w.src == targ && w.targ == src);
            if (!joined) AddWire(src, targ);
        } catch (const std::exception& E) {
            TraceExceptionProcArg("LoadDataForControl", AName, E);
        }
    }
}

// ---- Document hooks ---------------------------------------------------------------------

namespace {

// Accepts a workspace, a rack or a patch. Anything else gives null, which ModularManagerOf
// accepts.
TuWorkspace_panel* WorkspaceOfOwner(TuControlBase* O) {
    if (auto* w = dynamic_cast<TuWorkspace_panel*>(O)) return w;
    if (auto* r = dynamic_cast<TuRack*>(O)) return r->Workspace();
    if (auto* p = dynamic_cast<TuPatch*>(O)) {
        TuRack* r = RackOf(p);
        return r ? r->Workspace() : nullptr;
    }
    return nullptr;
}

} // namespace

void InstallModularWireServices() {
    TPresetServices& ps = PresetServices();
    ps.StorePresetCords = [](TuControlBase* O, TuMemIniFile& Ini, const std::string& S) {
        if (TuModularWireManager* m = ModularManagerOf(WorkspaceOfOwner(O))) m->SaveDataForControl(O, Ini, S);
    };
    ps.RecallPresetCords = [](TuControlBase* O, TuMemIniFile& Ini, const std::string& S) {
        if (TuModularWireManager* m = ModularManagerOf(WorkspaceOfOwner(O))) {
            // A recalled preset replaces the owner's cords. They must go first, because loading
            // keeps the pairs it finds joined.
            m->ClearAllWiresForControl(O);
            m->LoadDataForControl(O, Ini, S);
        }
    };
    TDocumentServices& d = DocumentServices();
    d.SaveModularWires = [](TuControlBase* O, TuMemIniFile& Ini, const std::string& S) {
        if (TuModularWireManager* m = ModularManagerOf(WorkspaceOfOwner(O))) m->SaveDataForControl(O, Ini, S);
    };
    d.LoadModularWires = [](TuControlBase* O, TuMemIniFile& Ini, const std::string& S) {
        if (TuModularWireManager* m = ModularManagerOf(WorkspaceOfOwner(O))) m->LoadDataForControl(O, Ini, S);
    };
    d.ClearModularWires = [](TuControlBase* P) {
        auto* patch = dynamic_cast<TuPatch*>(P);
        TuWorkspace_panel* w = WorkspaceOfOwner(P);
        // Reads the field directly, so clearing does not create a manager and still works while
        // the policy is on.
        auto* m = w ? dynamic_cast<TuModularWireManager*>(w->ModularWireManager) : nullptr;
        if (!patch || !m) return;
        std::lock_guard g(ModularManagerLock());
        for (TuModularInOutlet* j : ModularInOutlets())
            if (RootPatchOf(j) == patch) m->Remove(j);
    };
}

// Empties each hook that InstallModularWireServices fills; a hook added there needs its line here
// too.
void RemoveModularWireServices() {
    PresetServices().StorePresetCords = nullptr;
    PresetServices().RecallPresetCords = nullptr;
    TDocumentServices& d = DocumentServices();
    d.SaveModularWires = nullptr;
    d.LoadModularWires = nullptr;
    d.ClearModularWires = nullptr;
}

} // namespace tarvo
