/*
 * Turns left-button presses and drags on the panel into points for the owning module, and paints
 * the path the module gives back. The visual never changes the path itself: it calls AddPoint on
 * the owner, and whatever SetPoints later publishes is what the next paint shows. Path and cursor
 * index are read from atomics, so a paint works on one whole snapshot while another thread may
 * publish the next. Settings are plain fields, except that the Y inversion is mirrored into an
 * atomic for other threads.
 */
#include "modules/laser/papgDrawTrajectory.h"

#include "controls/visual/uPanelVisual.h"
#include "core/model/uColors.h"
#include "platform/ui/uUiCanvas.h"

namespace tarvo {

namespace {
// Builds a mask with one bit per listed button, 1 << its enum value; a value above 15 would be
// lost in the 16-bit result.
uint16_t Bits(std::initializer_list<TToolBar> L) {
    uint16_t b = 0;
    for (TToolBar t : L)
        b |= uint16_t(1u << t);
    return b;
}
} // namespace

class TuDrawTrajectoryPanelVisual : public TuPanelVisual {
  public:
    explicit TuDrawTrajectoryPanelVisual(TuDrawTrajectoryPanel& APanel) : TuPanelVisual(APanel), P(&APanel) {}
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        TuPanelVisual::MouseDown(Button, Shift, X, Y);
        if (Button == TMouseButton::mbLeft) Add(X, Y);
    }
    void MouseMove(TShiftState Shift, float X, float Y) override {
        if (P->IsDestroyed() || TouchMoveProtect()) return;
        TuPanelVisual::MouseMove(Shift, X, Y);
        if (MouseLeftDown) Add(X, Y);
    }
    void PaintToCanvas(TCanvas& Canvas) override;

  private:
    // Ignores points on the caption, so a press there adds nothing to the path. X and Y go on as
    // panel pixels; converting them is left to the owner.
    void Add(float X, float Y) {
        if (P->IsDestroyed() || Y <= P->GetRealCaptionHeight()) return;
        if (TDrawTrajectoryOwner* o = P->Owner()) o->AddPoint(X, Y);
    }
    TuDrawTrajectoryPanel* P;
    TPathData CurvePath;
};

void TuDrawTrajectoryPanelVisual::PaintToCanvas(TCanvas& Canvas) {
    TuPanelVisual::PaintToCanvas(Canvas);
    CurvePath.Clear();
    // The shared pointer keeps this snapshot alive to the end of the paint, even if SetPoints
    // replaces it meanwhile.
    const auto pts = P->Points();
    const int32_t n = int32_t(pts->size());
    if (n == 0) return;
    const float o = P->FCurrentOpacity;
    if (P->ShowLines) {
        // Starting c2 at the first point makes the first mirrored control point fall on that
        // point. For (0,0), (10,0), (10,10) the first segment has controls (0,0) and (5,0), the
        // second (15,0) and (10,5), so the curve passes (10,0) without a corner.
        TPointF prev = P->PointPCToPix((*pts)[0]), c2 = prev;
        CurvePath.MoveTo(prev);
        for (int32_t i = 1; i < n; ++i) {
            const TPointF q = P->PointPCToPix((*pts)[size_t(i)]);
            if (P->smoothline) {
                // A smooth segment: the first control point mirrors the last
                // one, the second is the midpoint towards this point.
                const TPointF c1(2 * prev.X - c2.X, 2 * prev.Y - c2.Y);
                c2 = TPointF((prev.X + q.X) / 2, (prev.Y + q.Y) / 2);
                CurvePath.CurveTo(c1, c2, q);
            } else {
                CurvePath.LineTo(q);
            }
            prev = q;
        }
        if (P->closepath) CurvePath.ClosePath();
        Canvas.Stroke.Kind = TBrushKind::Solid;
        Canvas.Stroke.Color = P->lineColor;
        Canvas.Stroke.Thickness = P->lineWidth;
        Canvas.DrawPath(CurvePath, o);
    }
    const int32_t k = P->GetCursorPosition();
    if (P->ShowCursor && k >= 0) {
        // The index wraps round the path: 7 on a path of 5 points shows point 2. A negative index,
        // such as the initial -1, hides the cursor.
        const TPointF c = P->PointPCToPix((*pts)[size_t(k % n)]);
        const float r = P->cursorWidth / 2;
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = P->cursorColor;
        Canvas.FillEllipse(TRectF(c.X - r, c.Y - r, c.X + r, c.Y + r), o);
    }
}

TuDrawTrajectoryPanel::TuDrawTrajectoryPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    CanRecord = 0;
    SetShowCaption(true);
    SetToolBarSetBits(Bits({tbsLock, tbsRandomize, tbsReset}));
    SetQuickColor(Palette(cl22));
    // An empty list is stored at once because painting dereferences Points() without a null test.
    FPoints.store(std::make_shared<const std::vector<TPointF>>());
}

TDrawTrajectoryOwner* TuDrawTrajectoryPanel::Owner() const {
    return dynamic_cast<TDrawTrajectoryOwner*>(GetModuleParent());
}

void TuDrawTrajectoryPanel::SetPoints(std::vector<TPointF> APoints) {
    FPoints.store(std::make_shared<const std::vector<TPointF>>(std::move(APoints)),
                  std::memory_order_release);
    uFullPaint();
}

void TuDrawTrajectoryPanel::SetCursorPosition(int32_t K) {
    FCursorPosition.store(K, std::memory_order_relaxed);
    uFullPaint();
}

void TuDrawTrajectoryPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuDrawTrajectoryPanelVisual(*this));
}

// Overwrites the line and cursor colours, so a colour chosen singly in the settings lasts until
// the next quick colour.
void TuDrawTrajectoryPanel::SetQuickColor(TAlphaColor Col) {
    TuModulePanel::SetQuickColor(Col);
    lineColor = Col;
    cursorColor = InvertColor(Col);
}

void TuDrawTrajectoryPanel::EditSettingsCallBackProc() {
    TuModulePanel::EditSettingsCallBackProc();
    // Copies the edited inverseYAxis into the atomic that InverseY() reads; without this call
    // other threads would keep seeing the old value.
    SettingsChanged();
    uFullPaint();
}

void TuDrawTrajectoryPanel::CreateSettings() {
    TuModulePanel::CreateSettings();
    const int32_t d = AddSettingsTab("tab_design");
    AddLineCaption(d, "lines", 0);
    AddLineLongBool(d, &ShowLines, "show lines");
    AddLineColor(d, &lineColor, "line color");
    AddLineFloat(d, &lineWidth, "line width", 0, "pix", 0, 100, 1, "%.0f");
    AddLineCaption(d, "cursor", 0);
    AddLineLongBool(d, &ShowCursor, "show cursor");
    AddLineColor(d, &cursorColor, "cursor color");
    AddLineFloat(d, &cursorWidth, "cursor width", 0, "pix", 0, 100, 2, "%.0f");
    const int32_t p = AddSettingsTab("tab_properties");
    AddLineCaption(p, "various", 0);
    AddLineLongBool(p, &inverseYAxis, "inverse Y axis");
    AddLineLongBool(p, &closepath, "closed line");
    AddLineLongBool(p, &smoothline, "smooth line");
    AddLineLongBool(p, &pointMode, "point to point mode");
}

} // namespace tarvo
