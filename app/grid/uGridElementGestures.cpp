// TuGridElementVisual's mouse gestures (move, the four edges, the fade
// grips) and the element's fade polygons. Each drag step changes the
// selected elements under GridLocker; the undo point is taken before the
// first change of a gesture, outside the lock.
#include <algorithm>
#include <cmath>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridFadeOutZone.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridPanelVisual.h"
#include "app/grid/uGridSection.h"
#include "audio/files/uAudioFile.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uVisualServices.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uMix.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uWaveFormDraw.h"

namespace tarvo {

namespace {
// Pixel distances of the gestures: an edge is grabbed within 4 px, a fade grip is a 6 px square, a
// dragged bottom edge counts as at least 6 px below the element's top, and a moved element may go
// 25 px past the grid's left side before drag and drop takes over.
constexpr float GripWidthPx = 4, GripSquare = 6, MinDragHeight = 6, LeaveGridPx = 25;
// Measured in sections. An end dragged onto a section border stops just short of it: a block from
// 1 to 3 ends at 2.9999999, so the whole part of its end is still 2.
constexpr double RightEdgeGap = 1e-7;

// Puts tops and heights on steps of a tenth of a line. In the default rounding mode an exact half
// goes to the even neighbour, so 0.25 gives 0.2.
double Tenths(double V) {
    return std::nearbyint(V * 10) / 10;
}
} // namespace

// ---- element ----

float TuGridElement::SamplesToFadeDuration(int64_t ASamples, int32_t ASection, int32_t AFormat) const {
    // One unit of a fade has a length that depends on the format and the section, so it is asked
    // for in milliseconds first. With 48000 samples per second and a unit of 2000 ms, 24000
    // samples are 500 ms and give 0.25.
    const double unitMs = GetFadeDurationMS(ASection, AFormat, 1);
    const double sr = TarvoSettings.SampleRate;
    // Written as negations so that a NaN also ends here instead of reaching the division.
    if (!(unitMs > 0) || !(sr > 0)) return 0;
    return float(double(ASamples) * 1000 / sr / unitMs);
}

// Tells whether a block of ALength sections would need more of the file than follows its window's
// start. With a file of 100000 samples and a window from 20000, a need of 90000 is refused because
// 80000 are left. An element without a file has no such limit.
bool TuGridElement::DurationOutOfRange(double ALength) const {
    if (!Wave) return false;
    int64_t need = 0;
    // Drag calls this while it already holds GridLocker, so the code relies on the holder being
    // able to enter the lock again.
    CallLocked(gridPanel->GridLocker, gridPanel,
               [&] { need = gridPanel->PosToSample(FStartSection + ALength) - FStartPosSample; });
    return need > Wave->NumSamplesSampleRateCorrected() - WaveStartPosSample;
}

// Keeps the window's start and derives its end from the duration, as a fraction of the file: start
// 200 and duration 300 in a file of 1000 samples give 0.5. FDurationSample must be up to date, so
// Drag calls it after SetDuration.
void TuGridElement::RecalcWaveEndPos() {
    if (!Wave) return;
    const double len = double(Wave->NumSamplesSampleRateCorrected());
    if (len > 0) SetWaveEndPos(double(WaveStartPosSample + FDurationSample) / len);
}

// The counterpart for the left edge: the window's end stays and the start follows the duration.
// End 500 and duration 300 in 1000 samples give 0.2; a duration of 600 is held at 0, the file's
// first sample.
void TuGridElement::RecalcWaveStartPos() {
    if (!Wave) return;
    const double len = double(Wave->NumSamplesSampleRateCorrected());
    if (len > 0) SetWaveStartPos(double(std::max<int64_t>(0, WaveEndPosSample - FDurationSample)) / len);
}

// Builds closed polygons over the part of the element that a fade takes away. Point 0 is where the
// fade meets full level, and the grip rectangles are placed on it, so this must run again after a
// change of position, size or fade.
void TuGridElement::CalcFadesSplines() {
    const float T = TopGridFadePos, W = GetWidth(), H = GetHeight();
    // Full level lies at T and silence at H. With T 10 and H 110, a shape value of 0.25 gives y
    // 85.
    auto y = [&](int32_t shape, float f) { return T + (1 - FadeShapeValue(shape, f)) * (H - T); };
    const bool inside = CanFadeOut && FadeOutInside, zone = CanFadeOut && !FadeOutInside && FadesOut();
    // The sample positions are the block's too (a tempo change moves them):
    // the points are read from them under its lock, the panels placed after.
    CallLocked(gridPanel->GridLocker, gridPanel, [&] {
        RecalcSamplePosLocked();
        auto X = [&](double s) { return gridPanel->SampleToX(int64_t(std::nearbyint(s))) - GetLeft(); };
        if (inside) {
            const double E = double(FEndPosSample), D = double(FadeOutDurationSample);
            // A fade-out longer than the element would begin left of it; its points are held at
            // the left edge.
            auto x = [&](double s) { return std::max(0.0f, X(s)); };
            const TPointF p0{x(E - D), T};
            SplineFadeOutInside = {p0,
                                   TPointF{W, T},
                                   TPointF{W, H},
                                   TPointF{x(E - D / 4), y(FadeOutShape, 0.25f)},
                                   TPointF{x(E - D / 2), y(FadeOutShape, 0.5f)},
                                   TPointF{x(E - 3 * D / 4), y(FadeOutShape, 0.75f)},
                                   p0};
        }
        if (CanFadeIn) {
            const double S = double(FStartPosSample), D = double(FadeInDurationSample);
            // Likewise a long fade-in is held at the right edge.
            auto x = [&](double s) { return std::min(W, X(s)); };
            const TPointF p0{x(S + D), T};
            SplineFadeIn = {p0,
                            TPointF{0, T},
                            TPointF{0, H},
                            TPointF{x(S + D / 4), y(FadeInShape, 0.25f)},
                            TPointF{x(S + D / 2), y(FadeInShape, 0.5f)},
                            TPointF{x(S + 3 * D / 4), y(FadeInShape, 0.75f)},
                            p0};
        }
    });
    if (inside) {
        if (FadeOutZone) FadeOutZone->SetVisible(false);
    } else if (zone) {
        if (!FadeOutZone) {
            FadeOutZone = new TuFadeOutZonePanel(this, 0, 0, 0, GetHeight());
            SetClipChildren(false); // the zone lies right of the element
        }
        FadeOutZone->UpdateFadeoutZone();
    }
}

// Reduces the file window to about one point per pixel and stores the points in element
// coordinates. The points are rebuilt only when their number changes, so code that changes the
// window at the same width must first set WaveFormNbPoints to -1.
void TuGridElement::doRecreateWaveForm() {
    if (!Wave || Wave->IsDestroyed()) return;
    const double window = double(Wave->NumSamplesSampleRateCorrected()) * (FWaveEndPos - FWaveStartPos);
    // At least 20 file samples stand behind each point: a window of 2000 samples yields 100 points
    // even in an element 300 px wide.
    const int32_t n = int32_t(std::nearbyint(std::min(double(GetWidth()), window / 20)));
    if (n == WaveFormNbPoints) return;
    WaveFormNbPoints = n;
    ClearWavePoints(WaveFormPoints);
    if (n <= 0) return;
    Wave->CreateSelfWaveForm(WaveForm, float(FWaveStartPos), float(FWaveEndPos), n);
    const int32_t len = std::max(0, WaveForm.Flen);
    // Values are taken as interleaved by channel only if there are enough for n points in each
    // channel; a shorter result is read as a single channel.
    const int32_t c = len >= n * Wave->NBChannels() ? std::max(1, Wave->NBChannels()) : 1;
    const int32_t m = len / c;
    if (m <= 1) return;
    // The element's and the sections' sample positions are the block's too.
    CallLocked(gridPanel->GridLocker, gridPanel, [&] {
        // The m points are spread over the block's duration, not over the pixels, so they follow
        // the grid's own scale where sections differ in width.
        const double step = double(FDurationSample) / double(m);
        float last = -1e30f;
        for (int32_t j = 0; j < m; ++j) {
            const float x =
                gridPanel->SampleToX(int64_t(std::trunc(double(FStartPosSample) + j * step))) - GetLeft();
            // Points on one pixel column are not drawn twice.
            if (x == last) continue;
            last = x;
            for (int32_t k = 0; k < c; ++k)
                AddWavePoint(WaveFormPoints, x, WaveForm.Pvalue[j * c + k]);
        }
    });
}

// May be called again at any time: an element that has a visual keeps it.
void TuGridElement::TestAndCreateCtrl() {
    if (ControlVisual() || !GetVisualFactory()) return; // headless: no visual
    AdoptControlVisual(new TuGridElementVisual(*this));
}

// ---- visual: the gestures ----

bool TuGridElementVisual::Locked() const {
    // Either lock is enough. MouseDown tests it at the press and MouseMove before each drag step,
    // since a lock can come in the middle of a gesture.
    return GridElement->gridPanel->IsLocked() || GridElement->IsLocked();
}

TRectF TuGridElementVisual::GripFadeInRect() const {
    const TuGridElement& e = *GridElement;
    // Centred on the polygon's point 0 and kept inside the element: at width 100, a point at 40
    // gives 37 to 43, and a point at 100 gives 94 to 100.
    const float x = std::min(e.GetWidth() - GripSquare, std::max(0.0f, e.SplineFadeIn[0].X - 3));
    return TRectF(x, e.TopGridFadePos, x + GripSquare, e.TopGridFadePos + GripSquare);
}

TRectF TuGridElementVisual::GripFadeOutRectInside() const {
    const TuGridElement& e = *GridElement;
    const float x = std::min(e.GetWidth() - GripSquare, std::max(0.0f, e.SplineFadeOutInside[0].X - 3));
    return TRectF(x, e.TopGridFadePos, x + GripSquare, e.TopGridFadePos + GripSquare);
}

// Decides what a press at this place would drag. The tests go from the smallest target to the
// largest: a curve point wins over a grip, a grip over an edge, and the left and right edges over
// bottom and top in the corners.
void TuGridElementVisual::GetResizeState(float X, float Y) {
    // While the button is down the choice is frozen, or a drag that leaves the edge would turn
    // into a move.
    if (MouseLeftDown || IsDestroyed()) return;
    const TuGridElement& e = *GridElement;
    // The grips are drawn only on a selected element.
    const bool grips = e.GetSelected();
    if (GetSelectedPoint() >= 0)
        ResizeState = trsPoint;
    else if (grips && e.CanFadeIn && GripFadeInRect().Contains({X, Y}))
        ResizeState = trsFadeIn;
    else if (grips && e.CanFadeOut && e.FadeOutInside && GripFadeOutRectInside().Contains({X, Y}))
        ResizeState = trsFadeOut;
    else if (X <= GripWidthPx)
        ResizeState = trsLeft;
    else if (X >= e.GetWidth() - GripWidthPx)
        ResizeState = trsRight;
    else if (Y >= e.GetHeight() - GripWidthPx)
        ResizeState = trsBottom;
    else if (Y <= GripWidthPx)
        ResizeState = trsTop;
    else
        ResizeState = trsMove;
}

void TuGridElementVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    TuGridElement& e = *GridElement;
    // Must come while MouseLeftDown is still false, since GetResizeState returns at once
    // otherwise.
    GetResizeState(X, Y);
    FGesture = false;
    FUndoStored = false;
    modified = false;
    OrigineLeftPos = e.GetLeft();
    OrigineWidth = e.GetWidth();
    // Both press points serve the move: the grid X gives the distance travelled, the element Y
    // keeps the grabbed spot under the mouse.
    FDownInElement = {X, Y};
    FDownInGrid = {e.GetLeft() + X, e.GetTop() + Y};
    e.MarkWorkspaceChanged();
    if (Locked()) {
        // Only the menu of the right button.
        if (Button == TMouseButton::mbRight) TuCurvePanelVisual::MouseDown(Button, Shift, X, Y);
        return;
    }
    TuCurvePanelVisual::MouseDown(Button, Shift, X, Y);
    if (IsDestroyed()) return;
    // The second press of a double click and a press on a curve point start no gesture; their
    // mouse moves go to the base class.
    FGesture = Button == TMouseButton::mbLeft && !(Shift & ssDouble) && ResizeState != trsNone &&
               ResizeState != trsPoint;
    ChangeCursor(X, Y);
    e.gridPanel->uFullPaint();
}

void TuGridElementVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    if (!FGesture) {
        TuCurvePanelVisual::MouseMove(Shift, X, Y);
        return;
    }
    // A lock that arrives during the drag ends the gesture; the steps made so far stay.
    if (Locked()) {
        FGesture = false;
        ResizeState = trsNone;
        ChangeCursor(X, Y);
        return;
    }
    Drag(Shift, X, Y);
    // Drag clears FGesture when it hands the element to drag and drop, and then the grid is not
    // realigned.
    if (!IsDestroyed() && FGesture) GridElement->gridPanel->RealignAll();
}

// Performs one step of the gesture. Differences are taken from the dragged element and applied to
// the whole selection for fades, left, right and move; top and bottom change this element alone.
void TuGridElementVisual::Drag(TShiftState Shift, float X, float Y) {
    TuGridElement& e = *GridElement;
    TuGridPanel& g = *e.gridPanel;
    const bool snap = e.SnapToGrid && !(Shift & ssShift) && !TarvoSettings.ShiftPressed.IsOn();
    const float gx = e.GetLeft() + X, gy = e.GetTop() + Y;
    if (ResizeState == trsMove && (gy > g.GetHeight() || gx < -LeaveGridPx)) {
        // Out of the grid: drag and drop takes the element (to the trash, another grid).
        modified = true;
        FGesture = false;
        BeginDragOfControl();
        return;
    }
    std::vector<TuGridElement*> sel = g.SelectedGridElements();
    // The dragged element takes part even if it is not selected, while other elements that are
    // locked are left out.
    if (std::find(sel.begin(), sel.end(), &e) == sel.end()) sel.push_back(&e);
    std::erase_if(sel, [&](const TuGridElement* o) { return o != &e && o->Locked; });
    const float px = g.doSnapToGrid(snap, &e, gx);
    const int32_t at = std::clamp(g.GetSection(px), 0, std::max(g.NbSections() - 1, 0));
    const float atWidth = g.Section(at) ? g.Section(at)->GetWidth() : 0;
    // The shortest block is 8 px wide, expressed in sections: 0.04 in a section of 200 px.
    const double minLen = atWidth > 0 ? 8.0 / atWidth : 0.01;
    const std::function<void(const std::string&)>& hint = VisualServices().SetDragHint;
    // One undo point serves the whole gesture, as MouseDown resets the flag. The cases call it
    // after their early exits, so a step that changes nothing stores none.
    auto undoPoint = [&] {
        if (FUndoStored) return;
        FUndoStored = true;
        g.StoreForUndo();
    };
    std::vector<TuGridElement*> lineChanged;
    switch (ResizeState) {
    case trsFadeIn:
    case trsFadeOut: {
        undoPoint();
        CallLocked(g.GridLocker, &g, [&] {
            // All selected fades run to the same sample: with s at 48000, blocks starting at 0 and
            // 24000 get fade-ins of 48000 and 24000 samples. A mouse on the wrong side gives a
            // negative length, held at 0.
            const int64_t s = g.XToSample(px);
            for (TuGridElement* o : sel) {
                if (ResizeState == trsFadeIn)
                    o->FadeInDuration =
                        std::max(0.0f, o->SamplesToFadeDuration(s - o->FStartPosSample, o->FStartSectionInt,
                                                                o->FadeInDurationFormat));
                else
                    o->FadeOutDuration = std::max(
                        0.0f, o->SamplesToFadeDuration(o->FEndPosSample - s,
                                                       std::min(o->FEndSectionInt, g.NbSections() - 1),
                                                       o->FadeOutDurationFormat));
                o->RecalcSamplePos();
            }
        });
        // Done after the lock, since CalcFadesSplines takes it itself and then places panels.
        for (TuGridElement* o : sel) {
            o->CalcFadesSplines();
            o->uFullPaint();
        }
        break;
    }
    case trsRight: {
        const double d = e.FEndSection - g.XToSection(px);
        undoPoint();
        std::string when;
        CallLocked(g.GridLocker, &g, [&] {
            for (TuGridElement* o : sel) {
                // For a block from 1 to 3 and the mouse at 2.5, d is 0.5 and the new length is 1.5
                // less the gap.
                const double len = std::max(o->FEndSection - d - o->FStartSection, minLen) - RightEdgeGap;
                // An element whose file is too short keeps its length while the others follow.
                if (o->DurationOutOfRange(len)) continue;
                o->SetDuration(len);
                if (o == &e) when = g.SectionPositionToTimeString(o->FEndSection);
                if (o->Wave) {
                    o->RecalcWaveEndPos();
                    o->CalcWaveSectionsSamplePos();
                    // No real point count is -1, so the next doRecreateWaveForm rebuilds the
                    // points even at an unchanged width.
                    o->WaveFormNbPoints = -1;
                }
            }
        });
        if (hint && !when.empty()) hint(when);
        break;
    }
    case trsLeft: {
        const double d = e.FStartSection - g.XToSection(px);
        // A file window that starts at the file's first sample cannot grow to the left.
        if (d > 0 && e.Wave && e.WaveStartPosSample <= 0) break;
        undoPoint();
        std::string when;
        CallLocked(g.GridLocker, &g, [&] {
            for (TuGridElement* o : sel) {
                if (d > 0 && o->Wave && o->WaveStartPosSample <= 0) continue;
                // Read before the start moves, because the duration is then derived from this
                // fixed end.
                const double end = o->FEndSection;
                o->SetStartSection(std::min(o->FStartSection - d, end - minLen));
                o->SetDuration(end - o->FStartSection);
                if (o->Wave) {
                    o->RecalcWaveStartPos();
                    o->ApplyMove();
                    o->WaveFormNbPoints = -1;
                }
                if (o == &e) when = g.SectionPositionToTimeString(o->FStartSection);
            }
        });
        if (hint && !when.empty()) hint(when);
        modified = true;
        break;
    }
    case trsMove: {
        modified = true;
        const float nx = g.doSnapToGrid(snap, &e, OrigineLeftPos + gx - FDownInGrid.X);
        const double d = e.FStartSection - g.XToSection(nx);
        const int32_t line = g.GetLine(gy), dl = line - e.FLine;
        const float lh = g.GetLineHeight(line);
        double top = 0;
        if (dl == 0 && lh > 0)
            top = std::clamp(double(gy - FDownInElement.Y - g.GetLineTop(line)) / lh, 0.0,
                             std::max(0.0, 1.0 - e.FLocalHeightpc));
        else if (dl < 0 && lh > 0)
            top = std::max(0.0, double(lh - e.GetHeight()) / lh); // enters the upper line at its bottom
        top = std::min(Tenths(top), 0.9);
        // Compared as float, the type it is stored in; a double such as 0.3 would differ from its
        // stored value on every step.
        if (d == 0 && dl == 0 && float(top) == e.FLocalToppc) break;
        undoPoint();
        std::string when;
        CallLocked(g.GridLocker, &g, [&] {
            for (TuGridElement* o : sel) {
                o->SetStartSection(o->FStartSection - d);
                o->SetDuration(o->FDuration);
                if (dl != 0) {
                    o->FLine = std::clamp(o->FLine + dl, 0, std::max(g.NbLines() - 1, 0));
                    lineChanged.push_back(o);
                }
                o->ApplyMove();
            }
            e.FLocalToppc = float(top);
            when = g.SectionPositionToTimeString(e.FStartSection);
        });
        // The line headers take the new lines' channels outside the lock (they take it themselves).
        for (TuGridElement* o : lineChanged)
            o->SetLine(o->FLine);
        if (dl != 0) e.lineNumChanged = true;
        if (hint && !when.empty()) hint(when);
        break;
    }
    case trsTop: {
        const float lineTop = g.GetLineTop(e.FLine), lh = g.GetLineHeight(e.FLine);
        if (!(lh > 0)) break;
        // The bottom stays put while the top moves: in a line of 100 px, an element from 20 to 80
        // dragged to 40 gets top 0.4 and height 0.4.
        const double bottom = double(e.GetTop() + e.GetHeight()) - lineTop;
        const double top = std::min(Tenths(std::max(0.0, double(gy - lineTop) / lh)), 0.9);
        const double h = std::max(0.1, Tenths(std::min(4.0, (bottom - top * lh) / lh)));
        undoPoint();
        CallLocked(g.GridLocker, &g, [&] {
            e.FLocalToppc = float(top);
            e.FLocalHeightpc = float(h);
        });
        break;
    }
    case trsBottom: {
        const float lh = g.GetLineHeight(e.FLine);
        if (!(lh > 0)) break;
        const double h = std::max(Y, MinDragHeight) / lh;
        const double room = 1.0 - e.FLocalToppc;
        // The height ends at the line's bottom and is at least a tenth: with top 0.4 in a line of
        // 100 px, Y 53 gives 0.5 and Y 90 gives 0.6.
        const double pc = std::max(0.1, Tenths(std::min(room, std::max(0.1, std::min(1.0, h)))));
        undoPoint();
        CallLocked(g.GridLocker, &g, [&] { e.FLocalHeightpc = float(pc); });
        break;
    }
    default:
        break;
    }
}

void TuGridElementVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    TuGridElement& e = *GridElement;
    // Kept in a local because FGesture is cleared before the base class runs, while the work after
    // it still depends on it.
    const bool gesture = FGesture;
    FGesture = false;
    // A gesture's release does not move the play cursor.
    if (gesture) CancelAskForCursorPosChange = true;
    TuCurvePanelVisual::MouseUp(Button, Shift, X, Y);
    if (IsDestroyed()) return;
    ResizeState = trsNone;
    ChangeCursor(X, Y);
    MouseLeftDown = false;
    if (gesture && !e.gridPanel->IsLocked()) {
        // Positions first, then the fades of all elements, since the polygons are computed from
        // each element's left and width.
        e.gridPanel->RealignAll();
        for (TuGridElement* o : e.gridPanel->ElementsList)
            o->CalcFadesSplines();
        // The new line gets its rack.
        if (e.lineNumChanged && e.Wave) e.gridPanel->AddLineHeaderRack(e.FLine);
    }
    e.lineNumChanged = false;
}

void TuGridElementVisual::DblClick() {
    if (IsDestroyed() || Locked()) return;
    TuCurvePanelVisual::DblClick();
    if (IsDestroyed()) return;
    // A target that is no module gives null here and gets only the base class's double click.
    if (auto* m = dynamic_cast<TuModule*>(GridElement->Target())) m->doDblClick();
}

// The wheel or command reaches the element, but the zoom belongs to the grid, so it is passed to
// the panel's visual if there is one.
void TuGridElementVisual::doZoomPlus(float AFactor) {
    if (auto* v = dynamic_cast<TuGridPanelVisual*>(VisualOf(GridElement->gridPanel))) v->doZoomPlus(AFactor);
}

void TuGridElementVisual::doZoomMoins(float AFactor) {
    if (auto* v = dynamic_cast<TuGridPanelVisual*>(VisualOf(GridElement->gridPanel))) v->doZoomMoins(AFactor);
}

} // namespace tarvo
