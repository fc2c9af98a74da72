// The jack's visual: a round socket (filled for an outlet, a ring for an
// inlet) with the range arc around it, and the mouse on it: a click selects
// the jack's next cord, a drag picks a cord up or starts a new one, a drop on
// another jack joins the pair, the wheel sets the range.
#include <cmath>
#include <numbers>

#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uFaderVisual.h"
#include "controls/visual/uVisualServices.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "modules/modular/uModularWire.h"
#include "platform/ui/uUiCanvas.h"

namespace tarvo {

namespace {

class TuModularInOutletVisual : public TuFaderVisual {
  public:
    explicit TuModularInOutletVisual(TuModularInOutlet& AJack) : TuFaderVisual(AJack), InOutlet(&AJack) {}

    TuModularWireManager* Manager() const {
        return KioskPolicy.ModeNoModular.IsOn() ? nullptr : ModularManagerOf(InOutlet->Workspace());
    }
    static TuModularInOutlet* JackOf(TControl* Node) {
        auto* v = dynamic_cast<TuModularInOutletVisual*>(Node);
        return v && !v->IsDestroyed() ? v->InOutlet : nullptr;
    }

    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        TuFaderVisual::MouseUp(Button, Shift, X, Y);
        if (IsDestroyed() || Button != TMouseButton::mbLeft) return;
        if (TuModularWireManager* m = Manager()) m->JackClicked(InOutlet, (Shift & ssCtrl) != 0);
        Repaint();
    }

    void BeginDragOfControl() override {
        TuModularWireManager* m = Manager();
        if (!m) return;
        StartBeginAutoDrag();
        m->BeginDrag(InOutlet, (FLastShift & ssShift) != 0);
        TUiBitmap blank(10, 10);
        BeginAutoDrag(&blank);
    }

    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override {
        if (TuFaderVisual::doAcceptDragOver(Sender, Data, Point)) return true;
        TuModularWireManager* m = Manager();
        return m && JackOf(Data.Source) && m->AcceptsDrop(InOutlet);
    }

    // A cord is dropped at once, while its source jack is known; any other
    // drop takes the framework's (deferred) way.
    void DragDrop(const TDragObject& Data, const TPointF& Point) override {
        TuModularWireManager* m = Manager();
        if (m && JackOf(Data.Source)) {
            m->Drop(InOutlet);
            SetIsDragedOver(false);
            Repaint();
            return;
        }
        TuFaderVisual::DragDrop(Data, Point);
    }

    void DragEnd() override {
        TuFaderVisual::DragEnd();
        if (TuModularWireManager* m = Manager()) m->EndDrag();
    }

    void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override {
        InOutlet->WheelRange(WheelDelta, (Shift & ssShift) != 0);
        Handled = true;
        Repaint();
    }

    void PaintToCanvas(TCanvas& Canvas) override {
        const float D = ModularSocketSize, W = Width(), H = Height();
        TRectF r;
        switch (InOutlet->CaptionPosition) {
        case 1:
            r = {(W - D) / 2, 0, (W + D) / 2, D};
            break;
        case 2:
            r = {W - D, (H - D) / 2, W, (H + D) / 2};
            break;
        case 3:
            r = {0, (H - D) / 2, D, (H + D) / 2};
            break;
        default:
            r = {(W - D) / 2, H - D, (W + D) / 2, H};
            break;
        }
        const TPointF c{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        Canvas.Stroke.Thickness = 2;
        if (InOutlet->GetCanHaveRange() && InOutlet->ShowRange) {
            TPathData arc;
            const float start = -225, sweep = InOutlet->RangeSweep();
            for (int i = 0; i <= 32; ++i) {
                const float a = (start + sweep * float(i) / 32) * std::numbers::pi_v<float> / 180;
                const TPointF p{c.X + ModularRangeRadius * std::cos(a),
                                c.Y + ModularRangeRadius * std::sin(a)};
                i == 0 ? arc.MoveTo(p) : arc.LineTo(p);
            }
            Canvas.Stroke.Color = InOutlet->RangeColor;
            Canvas.DrawPath(arc, 1);
        }
        Canvas.Stroke.Color = InOutlet->FaderColor;
        Canvas.Fill.Color = InOutlet->FaderColor;
        const TRectF ring{r.Left + 5, r.Top + 5, r.Right - 5, r.Bottom - 5};
        const TRectF core{ring.Left + 4, ring.Top + 4, ring.Right - 4, ring.Bottom - 4};
        Canvas.DrawEllipse(ring, 1);
        if (InOutlet->isout)
            Canvas.FillEllipse(core, 1);
        else
            Canvas.DrawEllipse(core, 1);
        DrawSelected(Canvas, false);
    }

    TuModularInOutlet* InOutlet;
};

} // namespace

void InstallModularVisuals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    AddVisualCreator([](TuControlBase& C) -> TuControlVisualIntf* {
        if (auto* j = dynamic_cast<TuModularInOutlet*>(&C)) return new TuModularInOutletVisual(*j);
        return nullptr;
    });
}

} // namespace tarvo
