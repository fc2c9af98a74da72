// The fade-out zone after an element whose fade-out outlasts it.
#include "app/grid/uGridFadeOutZone.h"

#include <algorithm>
#include <vector>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridPanelVisual.h"
#include "controls/visual/uControlVisuals.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uMix.h"

namespace tarvo {

namespace {
constexpr float GripSquare = 6;
}

TuFadeOutZonePanel::TuFadeOutZonePanel(TuGridElement* AElement, float L, float T, float W, float H)
    : TuPanel(AElement, L, T, W, H), gridElement(AElement), gridPanel(AElement->gridPanel) {
    SetShowHeader(false);
    SetShowCaption(false);
    FRoundSize = 0;
    SetBackColor(0);
    dontDrawSelected = LongBoolTrue;
    CanBeSelected = 0;
    // Its settings are the element's.
    SourceSettings = AElement;
    CanEditSettings = LongBoolTrue;
    SetCanShow(true);
}

void TuFadeOutZonePanel::TestAndCreateCtrl() {
    // Does nothing once a visual exists or while there is no factory, so it can be called
    // repeatedly.
    if (ControlVisual() || !GetVisualFactory()) return;
    AdoptControlVisual(new TuFadeOutZoneVisual(*this));
}

// Reads the element's bounds, so it has to run after the element itself is placed.
void TuFadeOutZonePanel::UpdateFadeoutZone() {
    const TuGridElement& e = *gridElement;
    const float H = e.GetHeight(), T = e.TopGridFadePos;
    float end = 0;
    // The element's and the sections' sample positions are the block's too.
    CallLocked(gridPanel->GridLocker, gridPanel, [&] {
        // The fade's end in grid pixels less the element's right edge leaves the part sticking
        // out: an element at 100, 200 wide, whose fade ends at 350 gives 50.
        end = gridPanel->SampleToX(e.FEndPosSample + e.FadeOutDurationSample) - e.GetLeft() - e.GetWidth();
    });
    // A fade ending inside the element gives a negative length, held at 0. The outline uses this
    // W, while the panel below is widened to MinWidth for the grip.
    const float W = std::max(0.0f, std::min(gridPanel->GetWidth(), end));
    // The zone is the element's child, so the element's width is its right edge in the zone's
    // coordinates.
    SetLeft(e.GetWidth());
    SetTop(0);
    SetWidth(std::max(W, MinWidth));
    SetHeight(H);
    // Height of the curve for a fade fraction: a shape value of 1 lies on T, 0 on the bottom. With
    // T 20 and H 100, a value of 0.5 gives 60.
    auto y = [&](float f) { return T + (1 - FadeShapeValue(e.FadeOutShape, f)) * (H - T); };
    // Runs down the left side, along the bottom to the fade's end, then back up the curve sampled
    // at each quarter, and closes on its first point.
    SplineFadeOutZone = {TPointF{0, 0},
                         TPointF{0, H},
                         TPointF{W, H},
                         TPointF{W * 3 / 4, y(0.25f)},
                         TPointF{W / 2, y(0.5f)},
                         TPointF{W / 4, y(0.75f)},
                         TPointF{0, 0}};
    if (e.ControlVisual() && !ControlVisual()) SetVisible(true);
    uFullPaint();
}

TuFadeOutZoneVisual::TuFadeOutZoneVisual(TuFadeOutZonePanel& AZone) : TuPanelVisual(AZone), Zone(&AZone) {}

TRectF TuFadeOutZoneVisual::GripFadeOutRect() const {
    // In the zone's top right corner, level with the top of the fade. The panel is at least as
    // wide as the grip, so x does not go below 0.
    const float x = Zone->GetWidth() - GripSquare, t = Zone->gridElement->TopGridFadePos;
    return TRectF(x, t, x + GripSquare, t + GripSquare);
}

void TuFadeOutZoneVisual::PaintToCanvas(TCanvas& Canvas) {
    if (IsDestroyed()) return;
    TuPanelVisual::PaintToCanvas(Canvas);
    const TuGridElement& e = *Zone->gridElement;
    const float opacity = AbsoluteOpacity();
    if (e.FadeOutDuration != 0)
        FillGridFade(Canvas, Spline, Zone->SplineFadeOutZone, e.GetBackColor() & 0x66FFFFFF, opacity);
    if (e.GetSelected()) {
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = claWhite;
        Canvas.FillRect(GripFadeOutRect(), 0, 0, 0, opacity);
    }
}

void TuFadeOutZoneVisual::GetResizeState(float X, float Y) {
    // The state is frozen while the button is held, so a drag begun on the grip goes on when the
    // pointer leaves it.
    if (MouseLeftDown || IsDestroyed()) return;
    ResizeState =
        Zone->gridElement->GetSelected() && GripFadeOutRect().Contains({X, Y}) ? trsFadeOut : trsNone;
}

void TuFadeOutZoneVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    // Taken before the base class handles the press, because a held button would stop it from
    // being updated.
    GetResizeState(X, Y);
    // Each press starts a new drag, which may store its own undo step.
    FUndoStored = false;
    TuPanelVisual::MouseDown(Button, Shift, X, Y);
    if (IsDestroyed()) return;
    TuGridElement& e = *Zone->gridElement;
    // The elements after this one stay above its zone.
    if (ResizeState != trsFadeOut) e.gridPanel->BringElementsToFront(e.FLine, &e, e.FStartSection);
}

void TuFadeOutZoneVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    TuGridElement& e = *Zone->gridElement;
    TuGridPanel& g = *e.gridPanel;
    if (!MouseLeftDown) {
        GetResizeState(X, Y);
        ChangeCursor(X, Y);
        if (ResizeState != trsFadeOut) TuPanelVisual::MouseMove(Shift, X, Y);
        return;
    }
    // A lock met during the drag ends it: the state stays at none until the button is released,
    // even if the lock goes earlier.
    if (g.IsLocked() || e.IsLocked()) {
        ResizeState = trsNone;
        ChangeCursor(X, Y);
        return;
    }
    if (ResizeState != trsFadeOut) {
        TuPanelVisual::MouseMove(Shift, X, Y);
        return;
    }
    std::vector<TuGridElement*> sel = g.SelectedGridElements();
    // The dragged element takes part even if it has left the selection since the press.
    if (std::find(sel.begin(), sel.end(), &e) == sel.end()) sel.push_back(&e);
    // Stored at the first move rather than at the press, so a plain click adds no undo step and a
    // whole drag adds one.
    if (!FUndoStored) {
        FUndoStored = true;
        g.StoreForUndo();
    }
    CallLocked(g.GridLocker, &g, [&] {
        // The pointer's distance from the zone's left edge is applied to each element from its own
        // end. The pixels are the same for all, but the durations differ where the sections'
        // scales or the elements' formats do.
        for (TuGridElement* o : sel) {
            // From the element's end, where the zone starts.
            const float right = o->GetLeft() + o->GetWidth();
            const int64_t n = g.XToSample(right + X) - g.XToSample(right);
            // Dragging left of the element's end gives a negative length, held at 0. The section
            // number is held to the last one.
            o->FadeOutDuration =
                std::max(0.0f, o->SamplesToFadeDuration(n, std::min(o->FEndSectionInt, g.NbSections() - 1),
                                                        o->FadeOutDurationFormat));
            o->RecalcSamplePos();
        }
    });
    // Curves and painting follow once the lock is released, to keep the locked part short.
    for (TuGridElement* o : sel) {
        o->CalcFadesSplines();
        o->uFullPaint();
    }
    e.TryRefreshEditSettings();
}

void TuFadeOutZoneVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    TuPanelVisual::MouseUp(Button, Shift, X, Y);
    if (IsDestroyed()) return;
    ResizeState = trsNone;
    // Cleared here so that the next move is taken as hovering and looks for the grip again.
    MouseLeftDown = false;
    ChangeCursor(X, Y);
}

} // namespace tarvo
