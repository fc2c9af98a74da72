// The jack's visual: a round socket (filled for an outlet, a ring for an
// inlet) with the range arc around it, and the mouse on it: a click selects
// the jack's next cord, a drag picks a cord up or starts a new one, a drop on
// another jack joins the pair, the wheel sets the range.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uFaderVisual.h"
#include "controls/visual/uVisualServices.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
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
        // Moved or scrolled since the last paint: the cords follow.
        if (!KioskPolicy.ModeNoModular.IsOn()) {
            if (const TRectF a = AbsoluteRect(); a != OldUpdateRect) {
                OldUpdateRect = a;
                InOutlet->UpdateManager();
            }
        }
        const float D = ModularSocketSize, W = Width(), H = Height();
        const TRectF r = ModularSocketRect(W, H, InOutlet->CaptionPosition);
        const TPointF c{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        const float op = Opacity();
        Canvas.Stroke.Thickness = InOutlet->ShowFader ? 2 : 1;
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
            Canvas.DrawPath(arc, op);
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
        if (InOutlet->GetShowCaption()) {
            // The caption takes the side of the jack the socket leaves free.
            TRectF cr;
            switch (InOutlet->CaptionPosition) {
            case 1:
                cr = {0, D, W, H};
                break;
            case 2:
                cr = {0, 0, W - D, H};
                break;
            case 3:
                cr = {D, 0, W, H};
                break;
            default:
                cr = {0, 0, W, H - D};
                break;
            }
            Canvas.Fill.Color = InOutlet->GetCaptionFontColor();
            Canvas.Font.Style = InOutlet->GetCaptionFontStyle();
            Canvas.Font.Size = std::max(1.0f, InOutlet->CaptionFontSizeFactor * D);
            Canvas.Font.Family = InOutlet->GetCaptionFontName();
            uFillText(Canvas, cr, CaptionText(), false, op, 0, TTextAlign::Center, TTextAlign::Center);
        }
        DrawSelected(Canvas, false);
    }

    TRectF OldUpdateRect;
    TuModularInOutlet* InOutlet;
};

// The cords of one workspace over its rack container; the mouse goes
// through to the jacks and panels below.
class TModularWireOverlay : public TControl {
  public:
    explicit TModularWireOverlay(TuModularWireManager& AManager) : Manager(AManager) {
        Name = "modular wires";
        SetHitTest(false);
    }

    void Paint(TCanvas& Canvas) override {
        std::lock_guard g(ModularManagerLock());
        for (const bool selected : {false, true})
            for (const TuModularWireRec& w : Manager.List())
                if (w.visible && w.selected == selected) DrawCord(Canvas, w);
        if (Manager.DragWire().visible) DrawCord(Canvas, Manager.DragWire());
    }

    // The ends are holes in the background of the panel drawn over.
    TAlphaColor CircleColor() const {
        const TuPanel* c = Manager.WireParent();
        return c && AlphaOf(c->GetBackColor()) != 0 ? c->GetBackColor() : Palette(clg0);
    }

    void DrawCord(TCanvas& Canvas, const TuModularWireRec& W) {
        const TPointF A = W.StartPoint, B = W.EndPoint;
        const TPointF M{(A.X + B.X) / 2, (A.Y + B.Y) / 2};
        // The cord sags below its middle, more the further apart its ends are.
        float s = std::min(std::fabs(B.X - A.X), 1500 - M.Y);
        s = std::min(std::max(s, 0.0f) * std::clamp(float(TarvoSettings.modularWireGravity), 0.0f, 1.0f),
                     300.0f);
        const TPointF C{M.X, std::min(M.Y + s, Height())};
        TPathData path;
        path.MoveTo(A);
        path.CurveTo(A, C, B);
        Canvas.Stroke.Thickness = std::max(float(TarvoSettings.modularWireWidth), 1.0f);
        Canvas.Stroke.Color = W.selected ? TAlphaColor(claWhite) : W.color;
        Canvas.DrawPath(path,
                        W.selected ? 1 : std::clamp(float(TarvoSettings.modularWireOpacity), 0.0f, 1.0f));
        Canvas.Fill.Color = CircleColor();
        const float r = 6;
        if (W.srcCircleVisible) Canvas.FillEllipse({A.X - r, A.Y - r, A.X + r, A.Y + r}, 1);
        if (W.targCircleVisible) Canvas.FillEllipse({B.X - r, B.Y - r, B.X + r, B.Y + r}, 1);
    }

    TuModularWireManager& Manager;
};

} // namespace

TControl* CreateModularWireOverlay(TuModularWireManager& AManager) {
    return new TModularWireOverlay(AManager);
}

void InstallModularVisuals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    AddVisualCreator([](TuControlBase& C) -> TuControlVisualIntf* {
        if (auto* j = dynamic_cast<TuModularInOutlet*>(&C)) return new TuModularInOutletVisual(*j);
        return nullptr;
    });
    // Any control the pointer moves or drags over moves the drag cord.
    VisualServices().UpdateDraggedWirePositions = [](TuControlBase*) {
        if (TuModularWireManager* m = DraggingManager(); m && m->DragWireVisible) m->DragMoved();
    };
}

} // namespace tarvo
