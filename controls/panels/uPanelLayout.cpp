// TuPanel: reorganisation in columns or rows, auto-resize to the children,
// the docking of the preset panel, the measures of the children's extent, the
// bounds check and the proportional width change.
#include <cmath>

#include "controls/panels/uFloatingForm.h"
#include "controls/base/uControlServices.h"
#include "controls/panels/uPanel.h"
#include "core/base/uCastCache.h"
#include "core/base/uPolicies.h"

namespace tarvo {

namespace {

// Ends the update it began, also when an error interrupts the work.
class TUpdateScope {
  public:
    explicit TUpdateScope(TuControlBase& C) : FControl(C) { FControl.BeginUpdate(); }
    ~TUpdateScope() { FControl.EndUpdate(); }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

  private:
    TuControlBase& FControl;
};

float Clamp(float V, float Lo, float Hi) {
    return std::min(std::max(V, Lo), Hi);
}

bool Alive(const TuComponent* c) {
    return c && !(c->ComponentState() & csDestroying) && c->CheckCode.load() == AliveCheckCode;
}

} // namespace

TuPanel::TVisualBox TuPanel::VisualBox(const TuControlBase& c) {
    const float z = c.FZoomScale, s = c.FZoomScaleS2, h0 = c.GetHeight();
    if (!c.GetVertical()) return {c.FLeft, c.FTop, c.FWidth * z, h0 * z};
    return {c.FLeft + (c.FWidth - h0) * s, c.FTop - (c.FWidth - h0) * s, h0 * z, c.FWidth * z};
}

void TuPanel::PlaceVisualBox(TuControlBase& c, float X, float Y) {
    if (c.GetVertical()) {
        const float d = (c.FWidth - c.GetHeight()) * c.FZoomScaleS2;
        X -= d;
        Y += d;
    }
    c.SetLeft(X);
    c.SetTop(Y);
}

bool TuPanel::ChildCounts(const TuComponent* c) const {
    if (!Alive(c) || c->Owner() != this) return false;
    auto* ctrl = CachedCast<const TuControlBase>(c);
    // A child floating in a window of its own is laid out there.
    if (auto* p = CachedCast<const TuPanel>(c); p && p->FloatingForm) return false;
    return !ctrl || (ctrl->GetVisible() && !ctrl->IgnoredInReorganization);
}

void TuPanel::doFullReorganize() {
    doReorganize(false);
}

void TuPanel::doForceReorganize() {
    if (!GetVisible()) return;
    doReorganize(true);
    AutoResize();
}

void TuPanel::doReorganize(bool AForce) {
    if (IsDestroyed() || !GetVisible()) return;
    CalcSizes();
    TUpdateScope update(*this);
    if (!IsDestroyed() && !FMinimized) {
        if (FAutoReorganization || AForce) {
            const float top = GetRealCaptionHeight() + ReorgTopMargin;
            const float startY = top + ReorganizeInterspaceV;
            float H = GetHeight();
            if (ReorgAdjustHeightForAll || ReorgAdjustHeightForPanels) {
                H = MinHeight;
                float tallest = 0;
                for (int32_t i = 0; i < ComponentCount(); ++i) {
                    TuComponent* c = Components(i);
                    if (!ChildCounts(c)) continue;
                    auto* ctrl = CachedCast<TuControlBase>(c);
                    const bool fits = ctrl && (ReorgAdjustHeightForAll || CachedCast<TuPanel>(ctrl));
                    if (fits) tallest = std::max(tallest, VisualBox(*ctrl).H);
                }
                if (tallest != 0)
                    H = std::max(MinHeight,
                                 tallest + ReorganizeInterspaceV + FBorderWidth + ReorgBottomMargin + startY);
            }
            if (ReorgAlignement == traVertical)
                LayoutColumns(startY, H);
            else if (ReorgAlignement == traHorizontal || ReorgAlignement == traSingleColumn)
                LayoutRows(startY, top, H);
            if (FAlign != TAlignLayout::Client) SetHeight(H);
        }
        for (int32_t i = 0; i < ComponentCount(); ++i)
            if (auto* c = CachedCast<TuControlBase>(Components(i)); c && Alive(c)) c->CalcPcCoordinates();
    }
    UpdateScroller();
}

// Columns: controls run down a column, side by side while they fit its
// width; a new column starts to the right when the next would cross the bottom.
void TuPanel::LayoutColumns(float startY, float H) {
    const float m = ReorganizeMargin, b = FBorderWidth, sep = ReorgSeparatorSize;
    const float sx = FScrollPositionX;
    float x = m + b, y = startY, lineTop = startY, lineH = 0, colOff = 0, colW = 0, W = MinWidth;
    for (int32_t i = 0; i < ComponentCount(); ++i) {
        TuComponent* c = Components(i);
        if (!Alive(c)) continue;
        if (dynamic_cast<TuColumnSeparator*>(c)) {
            colOff += colW + sep;
            y = startY;
            colW = 0;
        } else if (dynamic_cast<TuLineSeparator*>(c)) {
            y += sep;
            lineTop = y;
            x = m + b;
        } else if (auto* ctrl = CachedCast<TuControlBase>(c); ctrl && ChildCounts(c)) {
            const TVisualBox box = VisualBox(*ctrl);
            const float w = box.W, h = box.H;
            if (x + w > colW + m) {
                x = m + b;
                lineH = h;
            } else {
                y = lineTop;
                lineH = std::max(lineH, h);
            }
            if (y + h > H - ReorgBottomMargin - b) {
                colOff += colW + ReorganizeInterspaceH;
                lineH = h;
                y = startY;
                x = m + b;
                colW = 0;
            }
            colW = std::max(colW, w);
            PlaceVisualBox(*ctrl, colOff + x + sx, y);
            lineTop = y;
            y += std::max(lineH, h) + ReorganizeInterspaceV;
            x += w;
        }
        W = std::min(std::max(MinWidth, colOff + colW + 2 * m + BorderWidthx2), MaxWidth);
    }
    if (FAlign != TAlignLayout::Client) SetWidth(W);
}

// Rows: controls run left to right and wrap at the right edge; horizontal
// layouts start a new column of ColumnWidth when the next would cross the bottom.
void TuPanel::LayoutRows(float startY, float top, float H) {
    const float m = ReorganizeMargin, b = FBorderWidth, sep = ReorgSeparatorSize;
    float x = m + b + FScrollPositionX, y = startY, rowStart = m + b, right = ColumnWidth, rowH = 0;
    float W = MinWidth;
    const float formStrip = FloatingForm ? 14.0f : 0.0f;
    for (int32_t i = 0; i < ComponentCount(); ++i) {
        TuComponent* c = Components(i);
        if (!Alive(c)) continue;
        if (dynamic_cast<TuColumnSeparator*>(c)) {
            x += sep;
        } else if (dynamic_cast<TuLineSeparator*>(c)) {
            x = rowStart;
            y += rowH + sep;
            rowH = 0;
        } else if (auto* ctrl = CachedCast<TuControlBase>(c); ctrl && ChildCounts(c)) {
            const TVisualBox box = VisualBox(*ctrl);
            const float w = box.W, h = box.H;
            if (ReorgAlignement == traHorizontal && y + top + b + h + formStrip > H - ReorgBottomMargin - b) {
                y = startY;
                rowStart += ColumnWidth;
                x = rowStart;
                right = Clamp(rowStart + ColumnWidth + ReorganizeInterspaceV, MinWidth, MaxWidth);
                rowH = 0;
            } else if (x + w > right) {
                y += rowH + ReorganizeInterspaceV;
                x = rowStart;
                rowH = 0;
            }
            rowH = std::max(rowH, h);
            PlaceVisualBox(*ctrl, x, y);
            x += w;
        }
        W = FAlign == TAlignLayout::Client ? right : Clamp(rowStart + ColumnWidth + m, MinWidth, MaxWidth);
    }
    SetWidth(W);
}

// ---- auto-resize ----

bool TuPanel::IsEmpty() const {
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (auto* c = CachedCast<const TuControlBase>(Components(i));
            c && !c->isToolBarControl && c->GetVisible())
            return false;
    return true;
}

bool TuPanel::InInterfaceBuilder() const {
    if (!CanBeAlsoVisibleInIB || AlsoVisibleInIB <= 0) return false;
    const TControlServices& svc = ControlServices();
    TuControlBase* wkp = GetParentWorkspace();
    return wkp && svc.IsInterfaceBuilderPanel && svc.IsInterfaceBuilderPanel(Owner(), wkp);
}

void TuPanel::doAutoResize(bool /*AScroll*/) {
    if (!FAutoSize) return;
    CalcSizes();
    const float b = FBorderWidth;
    if (FMinimized) {
        SetWidth(MinimizedWidth != 0 ? MinimizedWidth : FHeaderWidth);
        SetHeight(HeaderHeight + RealTopMargin() + b);
        return;
    }
    // In the interface builder the size is the one it was given there.
    if (InInterfaceBuilder()) return;
    if (IsEmpty()) {
        SetWidth(MinWidth);
        SetHeight(MinHeight);
        return;
    }
    float w = CalcRightMax() + b;
    float h = CalcTotalHeight(false) + RealTopMargin();
    if (FReduced)
        w = 110;
    else
        w = std::max(std::min(w, MaxWidth), std::max(MinWidth, FHeaderWidth));
    h = std::max(std::min(h, MaxHeight), MinHeight);
    if (AutoSizeFitStandardSize) {
        // k standard widths of 110 with 1 px between them.
        const float k = std::nearbyint(w / 110.0f);
        w = 111 * k - 1;
    }
    if (h == GetHeight() && w == FWidth) return;
    TUpdateScope update(*this);
    SetWidth(w);
    SetHeight(h);
    if (TuControlVisualIntf* v = ControlVisual(); v && v->IsAlive()) v->UpdateSelectorsPosition();
    PlacePresetPanel();
    UpdateScroller();
}

// The preset panel sits along the bottom edge when it is aligned there.
void TuPanel::PlacePresetPanel() {
    if (KioskPolicy.ModeNoPreset.IsOn() || !PresetPanel || !IsLive(PresetPanel)) return;
    TuPanel& p = *PresetPanel;
    if (!p.GetVisible() || p.Owner() != this) return;
    p.SetVisible(true);
    if (!p.GetAlignAtBottom()) return;
    const float bw = GetBorderWidth();
    p.SetTop(GetHeight() - p.GetHeight() - bw);
    p.SetWidth(FWidth - 2 * bw);
    p.SetLeft(bw);
    p.SetRoundSize(GetRoundSize());
}

// ---- measures ----

bool TuPanel::MeasuredChild(const TuControlBase* c) const {
    return c && c->GetVisible() && c != static_cast<const TuControlBase*>(HScrollerPanel) &&
           !c->isToolBarControl && !c->IgnoredInCalcContentSize;
}

float TuPanel::CalcLeftMin(bool AIgnorePresetPanel) {
    float result = 20000;
    for (int32_t i = 0; i < ComponentCount(); ++i) {
        auto* c = CachedCast<TuControlBase>(Components(i));
        if (!MeasuredChild(c) || (AIgnorePresetPanel && c == PresetPanel)) continue;
        result = std::min(result, VisualBox(*c).L - AutoSizeMargin);
    }
    return result < 20000 ? result : AutoSizeMargin;
}

float TuPanel::CalcRightMax() {
    float result = 0;
    for (int32_t i = 0; i < ComponentCount(); ++i) {
        auto* c = CachedCast<TuControlBase>(Components(i));
        if (!MeasuredChild(c) || c->IgnoredInAutoResize) continue;
        TVisualBox box = VisualBox(*c);
        // A runaway width is measured as 200; measuring never changes a child.
        if (c->FWidth > 16384) box.W = 200 * c->FZoomScale;
        const float edge = box.L + box.W;
        if (edge > result) result = edge + AutoSizeMargin;
    }
    return result;
}

float TuPanel::CalcContentWidth() {
    FLeftMin = CalcLeftMin(false);
    return CalcRightMax() - FLeftMin;
}

float TuPanel::CalcTotalHeight(bool /*AIgnorePresetPanel*/) {
    float result = AutoSizeMargin + GetRealCaptionHeight();
    float bottomBars = 0;
    bool hasBottomBar = false;
    for (int32_t i = 0; i < ComponentCount(); ++i) {
        auto* c = CachedCast<TuControlBase>(Components(i));
        if (!MeasuredChild(c)) continue;
        if (auto* p = CachedCast<TuPanel>(c); p && p->IgnoredInAutoResize && p->GetAlignAtBottom()) {
            bottomBars += p->GetHeight() * p->FZoomScale;
            hasBottomBar = true;
            continue;
        }
        const TVisualBox box = VisualBox(*c);
        if (box.T + box.H > result) result = box.T + box.H + AutoSizeMargin;
    }
    return hasBottomBar ? result + bottomBars + FBorderWidth : result;
}

float TuPanel::CalcTopMin() {
    bool any = false;
    float result = 0;
    for (int32_t i = 0; i < ComponentCount(); ++i) {
        auto* c = CachedCast<TuControlBase>(Components(i));
        if (!MeasuredChild(c)) continue;
        const float v = VisualBox(*c).T - AutoSizeMargin - GetRealCaptionHeight();
        result = any ? std::min(result, v) : v;
        any = true;
    }
    return result;
}

// ---- bounds and width change ----

void TuPanel::doCheckBounds() {
    if (FFloatingWindow) {
        // The floating window keeps itself on screen.
        if (TuFloatingFormIntf* f = LiveFloatingForm()) f->KeepFormOnScreen();
        return;
    }
    if (const TControlServices& svc = ControlServices(); svc.KeepControlInParent)
        svc.KeepControlInParent(this);
}

void TuPanel::doChangeWidth(float ASize) {
    const float k = ASize / FWidth;
    // A zero width on either side would collapse every child for good.
    if (!(k > 0) || !std::isfinite(k)) return;
    for (int32_t i = 0; i < ComponentCount(); ++i) {
        auto* c = CachedCast<TuControlBase>(Components(i));
        if (!c || !Alive(c)) continue;
        if (auto* p = CachedCast<TuPanel>(c); p && p != PresetPanel) p->doChangeWidth(p->FWidth * k);
        c->SetLeft(std::nearbyint(c->FLeft * k));
        c->SetWidth(std::nearbyint(c->FWidth * k));
    }
}

} // namespace tarvo
