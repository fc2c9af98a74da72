// TuPanel: the horizontal scroll offset, the scroller child and its
// settings; TuHScrollerPanel.
#include <cmath>

#include "controls/panels/uPanel.h"
#include "core/model/uColors.h"

namespace tarvo {

void TuPanel::SetHasHScroller(bool V) {
    FHasHScroller = ToLongBool(V);
    if (V && !HScrollerPanel) {
        HScrollerPanel = new TuHScrollerPanel(this, 0, 0, 0, 0);
        SetClipChildren(true);
        UpdateScroller();
    } else if (!V && HScrollerPanel) {
        // The member is cleared before Free runs, so code reached during the release that tests
        // HScrollerPanel already finds none.
        std::exchange(HScrollerPanel, nullptr)->Free();
        SetClipChildren(false);
    }
}

void TuPanel::SetShowScroller(bool V) {
    FShowHScroller = ToLongBool(V);
    if (HScrollerPanel) HScrollerPanel->SetCanShow(V);
}

// The offset runs from FWidth - ContentWidth up to 0. With a width of 300 and content of 500, -250
// becomes -200 and 20 becomes 0. With content of 100 the first limit is 200, so the limit at 0 has
// to come second to win.
void TuPanel::SetScrollPositionX(float V) {
    const float old = FScrollPositionX;
    V = std::max(V, FWidth - ContentWidth);
    V = std::min(V, 0.0f);
    V = std::nearbyint(V) + 0.0f; // no negative zero
    FScrollPositionX = V;
    if (V == old) return;
    // A reorganizing panel lays its children out afresh. Otherwise they move by the difference, so
    // going from -50 to -80 shifts them 30 pixels to the left.
    if (FAutoReorganization)
        doReorganize(false);
    else
        ShiftChildControls(V - old);
}

void TuPanel::ShiftChildControls(float ADelta) {
    for (int32_t i = 0; i < ComponentCount(); ++i) {
        auto* c = dynamic_cast<TuControlBase*>(Components(i));
        if (!c || c == HScrollerPanel || c->isToolBarControl || c->IsDestroyed() || !c->Parent()) continue;
        c->SetLeft(c->GetLeft() + ADelta);
    }
}

void TuPanel::doUpdateScroller() {
    // The flag makes a nested call return at once, since setting the offset below can start a new
    // layout.
    if (!HScrollerPanel || FAvoidRecursiveUpdateScroller) return;
    FAvoidRecursiveUpdateScroller = LongBoolTrue;
    ContentWidth = CalcContentWidth();
    // Applying the same offset again fits it to the new limits: at width 300, an offset of -200
    // becomes -100 when the content shrinks from 500 to 400.
    SetScrollPositionX(FScrollPositionX);
    if (ContentWidth > FWidth + 2 * AutoSizeMargin) {
        // An auto-sizing panel grows instead of scrolling.
        if (!HScrollerPanel->GetVisible() && FShowHScroller && !FAutoSize) {
            HScrollerPanel->SetCanShow(true);
            HScrollerPanel->BringToFront();
        }
    } else {
        if (HScrollerPanel->GetVisible()) HScrollerPanel->SetCanShow(false);
        // Content may exceed the width by up to two margins without a scroller, so an offset left
        // over in that range has to go back to 0.
        SetScrollPositionX(0);
    }
    FAvoidRecursiveUpdateScroller = 0;
}

void TuPanel::ResetScrollerLeftPosition() {
    ShiftChildControls(-CalcLeftMin(false));
    // Written directly, because the children have just been moved and SetScrollPositionX could
    // move them a second time.
    FScrollPositionX = 0;
}

// A visible scroller takes its height plus 2. With both zooms at 1, a height of 200 and a scroller
// of 14 leave 184; a hidden scroller leaves 198.
float TuPanel::CalcClientHeight(float AZoomScale) const {
    const float h = HScrollerPanel && HScrollerPanel->GetVisible() ? HScrollerPanel->GetHeight() : 0;
    return GetHeight() / AZoomScale - (h + 2) / AZoomScale / FZoomScale;
}

void TuPanel::CreateScrollerSettings() {
    if (!CanEditDesign) return;
    if (FHasHScroller && HScrollerPanel) {
        const int32_t t = AddSettingsTab("tab_design");
        AddLineCaption(t, "horizontal scroller", 0);
        AddPropertyLongBool(t, &FShowHScroller, "ShowScroller", "show H scroller", this);
        AddPropertySingle(t, &HScrollerPanel->FHeight, "Height", "H scroller height", 0, 0, 100, 14, "pix",
                          "%.0f", HScrollerPanel);
        AddPropertyColor(t, &HScrollerPanel->FHeaderColor, "HeaderColor", "H scroller color", HScrollerPanel);
        AddPropertyColor(t, &HScrollerPanel->FBackColor, "BackColor", "H scroller back color",
                         HScrollerPanel);
        AddPropertySingle(t, &HScrollerPanel->FOpacity, "Opacity", "H scroller opacity", 0, 0.2f, 1, 1, "",
                          "%.4f", HScrollerPanel);
    }
    if (HasVScroller) {
        const int32_t t = AddSettingsTab("tab_design");
        AddLineCaption(t, "vertical scroller", 0);
        AddLineLongBool(t, &VScrollerVisible, "show V scroller");
        AddLineFloat(t, &VScrollerWidth, "V scroller width", 0, "pix", 0, 100, 14, "%.0f");
        AddLineColor(t, &VScrollerColor, "V scroller color");
        AddLineColor(t, &VScrollerBackColor, "V scroller back color");
        AddLineFloat(t, &VScrollerOpacity, "V scroller opacity", 0, "", 0.2f, 1, 1, "%.4f");
    }
}

// ---- the scroller panel ----

TuHScrollerPanel::TuHScrollerPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    // It stands apart from its owner's layout and measures.
    IgnoredInReorganization = LongBoolTrue;
    IgnoredInAutoResize = LongBoolTrue;
    IgnoredInCalcContentSize = true;
    FShowHeader = 0;
    // Created with an empty rectangle: a strip along the owner's bottom.
    if (H <= 0) FHeight = 14;
    FAlign = TAlignLayout::Bottom;
    FBackColor = 0;
    FHeaderColor = Palette(clg5); // the thumb
    FOpacity = 1;
    SetCanShow(false);
}

// The owner is looked up at each use. An owner that is no panel, or is being destroyed, gives
// null, and dragging or wheeling then does nothing.
TuPanel* TuHScrollerPanel::ScrolledPanel() const {
    auto* p = dynamic_cast<TuPanel*>(Owner());
    return p && !p->IsDestroyed() ? p : nullptr;
}

void TuHScrollerPanel::DragTo(float AFraction) {
    if (TuPanel* p = ScrolledPanel()) p->SetScrollPositionX(AFraction * -(p->ContentWidth - p->FWidth));
}

void TuHScrollerPanel::WheelBy(float AStep) {
    if (TuPanel* p = ScrolledPanel()) p->SetScrollPositionX(p->FScrollPositionX + AStep);
}

} // namespace tarvo
