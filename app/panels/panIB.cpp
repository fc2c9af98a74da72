/*
 * Borrows controls from around a workspace while the panel is visible and gives them back when it
 * hides. FIBControls lists them; MemorizeShowOne stores a control's home state in its EditExtras
 * and moves it in, MemorizeHideOne stores its place here and moves it back. Whether a control's
 * owner is this panel tells on which side it is, and both methods rely on that.
 * VerifyPatchesOrRackON moves controls in and out as their patch or rack starts and stops. Other
 * code reaches the panel through services that look it up by workspace.
 */
#include "app/panels/panIB.h"

#include <algorithm>
#include <map>

#include "controls/base/uControlServices.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleServices.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "modules/modular/uModularWire.h"

namespace tarvo {

namespace {

// Holds plain pointers and owns neither side, so Of checks that the panel is live before handing
// it out.
std::map<const TuControlBase*, TuIBPanel*>& Registry() {
    static std::map<const TuControlBase*, TuIBPanel*> m;
    return m;
}

bool Alive(const TuControlBase* C) {
    return C && IsLive(C);
}

// Tells a remembered size from an unset or absurd one: 0, negative values and 10000 or more are
// refused, and the control then keeps the size it has.
bool SizeUsable(float V) {
    return V > 0 && V < 10000;
}

// Looks at the control's own patch parent first, then at its module's. Null means no live patch
// was found, which ReadyToShow takes as no reason to wait.
TuPatch* PatchOf(TuControlBase* C) {
    TuComponent* p = C->PatchParent;
    if (!p)
        if (TuControlBase* m = C->GetModuleParent()) p = m->PatchParent;
    auto* patch = dynamic_cast<TuPatch*>(p);
    return patch && IsLive(patch) ? patch : nullptr;
}

// The workspace's panel-level cords, unless the kiosk leaves them out.
TuModularWireManager* Cords(TuControlBase* AWorkspace) {
    // Callers skip their cord step on null, so the panel works the same without cords.
    if (KioskPolicy.ModeNoModular.IsOn() || !Alive(AWorkspace)) return nullptr;
    auto* w = dynamic_cast<TuWorkspace_panel*>(AWorkspace);
    return w ? dynamic_cast<TuModularWireManager*>(w->ModularWireManager) : nullptr;
}

} // namespace

TuIBPanel::TuIBPanel(TuComponent* AOwner, TuControlBase* AWorkspace)
    : TuPanel(AOwner, 0, 0, 1100, 680), FWorkspace(AWorkspace) {
    SetBorderWidth(0);
    SetClipChildren(true);
    CanEditDesign = CanEditCommands = CanEditSettings = AdjustClientSize = CanReorganize = CanZoom =
        dontDrawSelected = CanGestureScroll = CanDropSwap = CanForceReorganize = CanAlignToGrid =
            HasVisibleSettings = CanShowInfo = LongBoolTrue;
    SetHasHScroller(true);
    CanSaveSettingSnapshots = HasCaptionSettings = CanHaveHeader = 0;
    SetShowCaption(false);
    SetShowHeader(false);
    SetAutoReorganization(false);
    SetPadding(0);
    SetAlign(TAlignLayout::Client);
    FCanShow = 0;
    // The base method is called directly because there are no controls or cords to move yet.
    TuPanel::SetVisible(false);
    SetCaption(tarvo::Translate("caption_interface_builder"));
    // How to begin, one line a key (a comma starts a line of the comment).
    SetCommentText(tarvo::Translate("comment_ib") + "," + tarvo::Translate("comment_ib_how") + "," +
                   tarvo::Translate("comment_ib_design") + "," + tarvo::Translate("comment_ib_back"));
    CommentTextLeftMargin = 10;
    CommentTextTopMargin = 50;
    CommentTextFontSize = 17;
    AutoSizeMargin = 0;
    IgnoredInTarvoObjectsList = true;
    FHelpKey = "ib-panel";
    FParentWorkspace = AWorkspace;
    // One panel per workspace: a later one replaces this entry, which is why the destructor
    // removes it only if it still points to itself.
    if (AWorkspace) Registry()[AWorkspace] = this;
    // The workspace file saves and loads it through its workspace.
    if (auto* w = dynamic_cast<TuWorkspace_panel*>(AWorkspace)) w->IBPanel = this;
    // Runs for each panel made. The services hold no panel and look it up at each call, so
    // installing them again changes nothing.
    InstallInterfaceBuilderServices();
}

TuIBPanel::~TuIBPanel() {
    BeforeDestruction();
    // The cords leave before the panel does, but only if they are on it now.
    if (TuModularWireManager* m = Cords(FWorkspace); m && m->WireParent() == this)
        m->changeWireParent(nullptr);
    // Unregistered before the controls go home, so that a service called during their move no
    // longer finds this panel.
    if (auto it = Registry().find(FWorkspace); it != Registry().end() && it->second == this)
        Registry().erase(it);
    if (Alive(FWorkspace))
        if (auto* w = dynamic_cast<TuWorkspace_panel*>(FWorkspace); w && w->IBPanel == this)
            w->IBPanel = nullptr;
    // The controls inside go home first: they are not the interface builder's to free.
    for (TuControlBase* c : FIBControls)
        if (Alive(c) && c->Owner() == this) MemorizeHideOne(c);
    FIBControls.clear();
}

TuIBPanel* TuIBPanel::Of(const TuControlBase* AWorkspace) {
    auto it = Registry().find(AWorkspace);
    return it != Registry().end() && IsLive(it->second) ? it->second : nullptr;
}

void TuIBPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == idVerifyIBVisibility) {
        VerifyPatchesOrRackON();
        return;
    }
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

void TuIBPanel::SetVisible(bool V) {
    CleanList();
    // Like every control, it shows only once it may (the main form allows it first).
    if (V == (FVisible.IsOn() != 0) || (V && !FCanShow)) return;
    BeginUpdate();
    if (V) {
        // The controls come in before the panel appears. VerifyPatchesOrRackON must wait until
        // after, since it returns at once while the panel is hidden.
        MemorizeShow();
        TuPanel::SetVisible(true);
        VerifyPatchesOrRackON();
        if (TuModularWireManager* m = Cords(FWorkspace)) m->changeWireParent(this);
        // The scroller back at the left: the controls came in at their
        // unscrolled places, which stay as they were laid out.
        FScrollPositionX = 0;
        UpdateScroller();
    } else {
        // Must run before the scroll position is cleared: MemorizeHideOne subtracts it to get each
        // control's unscrolled place.
        MemorizeHide();
        FScrollPositionX = 0;
        if (TuModularWireManager* m = Cords(FWorkspace)) m->changeWireParent(nullptr);
        TuPanel::SetVisible(false);
    }
    EndUpdate();
}

void TuIBPanel::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuPanel::SaveData(AIniFile, nam);
    // Written after the base's own data, so the saved state is hidden even when the panel was open
    // at the time of saving.
    AIniFile.WriteBool(nam, "VISIBLE", false);
}

void TuIBPanel::CreateSettings() {
    TuPanel::CreateSettings();
    CreateZoomSettings();
    // Its size follows the window: the lines only report it.
    if (GetSettingIndex("width") < 0) {
        const int32_t t = AddSettingsTab("tab_size");
        const float sw = TarvoSettings.MainScreenWidth, sh = TarvoSettings.MainScreenHeight;
        AddLineCaption(t, "size & position", 0);
        AddPropertySingle(t, &FWidth, "Width", "width", 0, 0, 5 * sw, 0, "pix", "%.0f");
        AddPropertySingle(t, nullptr, "Height", "height", 0, 0, 5 * sh, 0, "pix", "%.0f");
    }
    for (const char* line : {"width", "height"})
        if (PTSettingsType s = GetSetting(line)) s->inOutletMode = siomOut;
    DeleteSettingLine("on top");
}

void TuIBPanel::CreateCommands() {
    SourceCommands = FWorkspace;
    TuPanel::CreateCommands();
}

bool TuIBPanel::CanShowCommentText() const {
    return IsEmpty() && !ExpertPolicy.DisableTips.IsOn();
}

void TuIBPanel::DoOnResize() {
    TuPanel::DoOnResize();
    UpdateScroller();
}

void TuIBPanel::doReorganize(bool AForce) {
    // The constructor turns automatic reorganization off, so unless that is changed only a forced
    // call gets past here.
    if (!FAutoReorganization && !AForce) return;
    BeginUpdate();
    ReorderChilds();
    if (TuModularWireManager* m = Cords(FWorkspace)) m->UpdateWirePositions();
    TuPanel::doReorganize(AForce);
    EndUpdate();
}

void TuIBPanel::MemorizeShow() {
    // Walks a copy, since moving a control runs its own code, which could change FIBControls
    // during the loop.
    for (TuControlBase* c : std::vector<TuControlBase*>(FIBControls))
        MemorizeShowOne(c);
}

void TuIBPanel::MemorizeHide() {
    for (TuControlBase* c : std::vector<TuControlBase*>(FIBControls))
        MemorizeHideOne(c);
}

void TuIBPanel::MemorizeShowOne(TuControlBase* C) {
    // A control already inside is skipped; storing its state again would record this panel as its
    // home and lose the real one.
    if (!Alive(C) || C->Owner() == this || !ReadyToShow(C)) return;
    C->BeginUpdate();
    // The whole home state is stored before anything is changed. MemorizeHideOne puts back exactly
    // these values.
    C->EditExtras().MemoLocationLeft = C->GetLeft();
    C->EditExtras().MemoLocationTop = C->GetTop();
    C->EditExtras().MemoLocationWidth = C->GetWidth();
    C->EditExtras().MemoLocationHeight = C->GetHeight();
    // Despite its name this is the alignment at home, restored as the last step of the return.
    C->EditExtras().MemoIBAlign = C->GetAlign();
    C->EditExtras().MemoReduced = ToLongBool(C->GetReduced());
    C->EditExtras().MemoVisible = ToLongBool(C->FVisible.IsOn());
    C->EditExtras().MemoParent = C->Owner();
    // Alignment is cleared before the move, or the new parent would place the control instead of
    // the coordinates set below.
    C->SetAlign(TAlignLayout::None);
    C->ChangeOwner(this);
    C->SetParent(this);
    // A control that was never placed here starts at the top-left corner.
    C->SetLeft(C->EditExtras().MemoIBLeft == NeverPlaced ? 0 : C->EditExtras().MemoIBLeft);
    C->SetTop(C->EditExtras().MemoIBTop == NeverPlaced ? 0 : C->EditExtras().MemoIBTop);
    if (SizeUsable(C->EditExtras().MemoIBHeight)) C->SetHeight(C->EditExtras().MemoIBHeight);
    if (SizeUsable(C->EditExtras().MemoIBWidth)) C->SetWidth(C->EditExtras().MemoIBWidth);
    // 2 means minimised and 1 means not. MemorizeHideOne acts on these two values only and
    // otherwise leaves the state alone.
    if (C->GetCanShow()) C->EditExtras().MemoMinimized = C->GetMinimized() ? 2 : 1;
    C->SetCanShow(false);
    // The minimised state used on this panel is kept apart from the one at home, so a control can
    // be open here and minimised there.
    C->SetMinimized(C->EditExtras().MemoIBMinimized == 2);
    C->SetCanShow(true);
    C->SetVisible(true);
    C->CanResize = C->ResizeGripEnabled = LongBoolTrue;
    // A reduced control is shown at full size here; MemoReduced makes MemorizeHideOne reduce it
    // again.
    if (C->GetReduced() && C->CanReduce) C->Enlarge();
    if (auto* p = dynamic_cast<TuPanel*>(C)) {
        p->DoOnResize();
        p->UpdateScroller();
    }
    C->EndUpdate();
}

void TuIBPanel::MemorizeHideOne(TuControlBase* C) {
    // Only a control that is inside has a place here to remember and a home to return to.
    if (!Alive(C) || C->Owner() != this) return;
    C->BeginUpdate();
    // With a scroll position of -150, a control seen at 50 is stored at 200, where it comes back
    // when the panel reopens unscrolled.
    C->EditExtras().MemoIBLeft = C->GetLeft() - FScrollPositionX;
    C->EditExtras().MemoIBTop = C->GetTop();
    C->EditExtras().MemoIBWidth = C->GetWidth();
    C->EditExtras().MemoIBHeight = C->GetHeight();
    // Comes after the size here has been stored and before the home size is set, so that reducing
    // spoils neither.
    if (C->EditExtras().MemoReduced && C->CanReduce) C->Reduce();
    // Home is gone: the control stays where it is rather than lose its owner.
    if (C->EditExtras().MemoParent && IsLive(C->EditExtras().MemoParent)) {
        C->ChangeOwner(C->EditExtras().MemoParent);
        if (auto* home = dynamic_cast<TuControlBase*>(C->EditExtras().MemoParent)) C->SetParent(home);
    }
    C->SetLeft(C->EditExtras().MemoLocationLeft);
    C->SetTop(C->EditExtras().MemoLocationTop);
    C->SetWidth(C->EditExtras().MemoLocationWidth);
    C->SetHeight(C->EditExtras().MemoLocationHeight);
    C->SetCanShow(false);
    // Read before the next two lines put back the home state, which would overwrite it.
    C->EditExtras().MemoIBMinimized = C->GetMinimized() ? 2 : 1;
    if (C->EditExtras().MemoMinimized == 2) C->SetMinimized(true);
    if (C->EditExtras().MemoMinimized == 1) C->SetMinimized(false);
    C->SetCanShow(C->EditExtras().MemoVisible != 0);
    C->SetVisible(C->EditExtras().MemoVisible != 0);
    // Applied last, when the control has its own parent and size again, so that the alignment has
    // the final word on its place.
    C->SetAlign(C->EditExtras().MemoIBAlign);
    C->EndUpdate();
}

void TuIBPanel::CleanList() {
    // Liveness is tested first, so the flag of a control that is gone is not read.
    std::erase_if(FIBControls, [](TuControlBase* c) { return !Alive(c) || !c->CanBeAlsoVisibleInIB; });
}

bool TuIBPanel::IsEmpty() const {
    return FIBControls.empty() && ComponentCount() < 4;
}

// While the panel is hidden only the list changes, and SetVisible does the moving later. A control
// already listed is not added twice, and removing one that is not listed does nothing.
void TuIBPanel::AddOrRemove(TuControlBase* C, bool AAdd) {
    if (!C) return;
    const auto it = std::find(FIBControls.begin(), FIBControls.end(), C);
    if (AAdd) {
        if (it != FIBControls.end() || !C->CanBeAlsoVisibleInIB) return;
        FIBControls.push_back(C);
        if (!FVisible.IsOn()) return;
        // A control hidden at home is listed but not moved in by this call.
        if (Alive(C) && C->FVisible.IsOn()) MemorizeShowOne(C);
    } else {
        if (it == FIBControls.end()) return;
        FIBControls.erase(it);
        if (!FVisible.IsOn()) return;
        if (Alive(C)) MemorizeHideOne(C);
    }
    UpdateScroller();
}

bool TuIBPanel::ReadyToShow(TuControlBase* C) const {
    // Values up to 1 show the control at any time. Above 1 it depends on its rack being on or its
    // patch running; a control with neither counts as ready.
    if (C->AlsoVisibleInIB <= 1) return true;
    if (auto* rack = dynamic_cast<TuRack*>(C)) return rack->isOn();
    TuPatch* p = PatchOf(C);
    return !p || p->IsRunning();
}

void TuIBPanel::VerifyPatchesOrRackON() {
    if (!FVisible.IsOn()) return;
    for (TuControlBase* c : std::vector<TuControlBase*>(FIBControls)) {
        // Controls that do not depend on a patch or rack are left as they are. For one with the
        // value 2, a stopped patch sends it home and a started one brings it back.
        if (!Alive(c) || c->AlsoVisibleInIB <= 1) continue;
        const bool inside = c->Owner() == this;
        if (ReadyToShow(c)) {
            if (!(inside && c->FVisible.IsOn())) {
                MemorizeShowOne(c);
                // Replaces the home visibility MemorizeShowOne has just stored, so the control is
                // visible when it goes home even if it was hidden there before.
                c->EditExtras().MemoVisible = LongBoolTrue;
            }
        } else if (inside && c->FVisible.IsOn()) {
            MemorizeHideOne(c);
        }
    }
}

void TuIBPanel::CanBeAlsoVisibleInIBChanged() {
    if (!FVisible.IsOn()) return;
    BeginUpdate();
    CleanList();
    // Controls already inside are skipped, so only those still missing come in.
    MemorizeShow();
    VerifyPatchesOrRackON();
    EndUpdate();
}

// Puts minimised panels first, then components that are not in FIBControls, then the other
// controls. With children S, A, B, C, where only S is unlisted and only B is a minimised panel,
// the order becomes B, S, A, C.
void TuIBPanel::ReorderChilds() {
    std::vector<TuComponent*> first, last;
    for (TuControlBase* c : FIBControls) {
        if (!Alive(c) || c->Owner() != this) continue;
        (c->IsPanel() && c->GetMinimized() ? first : last).push_back(c);
    }
    std::vector<TuComponent*> order = first;
    // The full order is gathered before anything is removed, because removing a component shifts
    // the indexes read here.
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (TuComponent* c = Components(i); std::find(first.begin(), first.end(), c) == first.end() &&
                                            std::find(last.begin(), last.end(), c) == last.end())
            order.push_back(c);
    order.insert(order.end(), last.begin(), last.end());
    // Taken out and put back in that order (the list appends).
    for (TuComponent* c : order) {
        RemoveComponent(c);
        InsertComponent(c);
    }
}

void InstallInterfaceBuilderServices() {
    TControlServices& svc = ControlServices();
    svc.IBAddOrRemove = [](TuControlBase* AWorkspace, TuControlBase* AControl, bool AAdd) {
        if (TuIBPanel* ib = TuIBPanel::Of(AWorkspace)) {
            ib->AddOrRemove(AControl, AAdd);
            // Brings in what AddOrRemove left out, such as a listed control that was not visible
            // at home.
            if (AAdd) ib->CanBeAlsoVisibleInIBChanged();
        }
    };
    svc.IsInterfaceBuilderPanel = [](const TuComponent* AOwner, TuControlBase* AWorkspace) {
        TuIBPanel* ib = TuIBPanel::Of(AWorkspace);
        return ib && AOwner == ib;
    };
    svc.InterfaceBuilderScrollX = [](const TuComponent* AOwner) {
        const auto* ib = dynamic_cast<const TuIBPanel*>(AOwner);
        // Another owner gives 0, so a caller can use the result without first asking what the
        // owner is.
        return ib && IsLive(ib) ? ib->GetScrollPositionX() : 0.0f;
    };
    ModuleServices().IBPanel = [](TuControlBase* AWorkspace) -> TuControlBase* {
        // Null when the workspace has no live panel.
        return TuIBPanel::Of(AWorkspace);
    };
}

} // namespace tarvo
