// A patch drawn small inside its rack: caption band, module boxes and wires
// fitted to the panel, keeping the patch's proportions.
#include "app/mainform/uPatchMiniature.h"

#include <algorithm>
#include <cfloat>

#include "controls/base/uControlMessages.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uPanelVisual.h"
#include "core/model/uColors.h"
#include "engine/patch/uPatch.h"

namespace tarvo {

TuPatchMiniature::TuPatchMiniature(TuComponent* AOwner, TuPatch* APatch)
    : TuPanel(AOwner, 0, 0, 100, MiniatureHeight), FPatch(APatch) {
    // The first miniature built registers the visual's creator; for later ones this call returns
    // at once.
    InstallPatchMiniatureVisual();
    SetShowHeader(false);
    SetShowCaption(false);
    SetAutoReorganization(false);
    SetRoundSize(3);
    SetBorderWidth(1);
    SetBackColor(Palette(clg1));
    CanBeSelected = 0;
    CanEditSettings = 0;
    // A click lists the miniature's command in the command menu.
    CanEditCommands = LongBoolTrue;
    if (APatch) SetCaption(APatch->GetCaption());
}

// The callback names TuComponent::CallBack, but that method is virtual, so the command arrives in
// this class's override with idEditPatch as WParam.
void TuPatchMiniature::CreateCommands() {
    AddCommSep("patch");
    AddCommand("cmd_edit_patch", MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
               idEditPatch, 0, "", false, false);
}

// The edit command is consumed here even when no handler is set or the patch is gone. Everything
// else, including the same id with a non-zero LParam, goes on to the panel.
void TuPatchMiniature::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg == MsgControl && WParam == idEditPatch && LParam == 0) {
        if (OnOpen && FPatch && IsLive(FPatch)) OnOpen(FPatch);
        return;
    }
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

namespace {

constexpr float CaptionBand = 14;
// A module whose box was never measured (it was not shown yet) counts as a
// box of the usual size.
constexpr float UsualBoxW = 90, UsualBoxH = 30;

float BoxW(TuModule* M) {
    return M->GetWidth() > 1 ? M->GetWidth() : UsualBoxW;
}
float BoxH(TuModule* M) {
    return M->GetHeight() > 1 ? M->GetHeight() : UsualBoxH;
}

class TuPatchMiniatureVisual : public TuPanelVisual {
  public:
    explicit TuPatchMiniatureVisual(TuPatchMiniature& AMini) : TuPanelVisual(AMini), Mini(AMini) {}
    // The order gives the layering: panel background, caption, wires, then module boxes on top. A
    // patch that is null or no longer live leaves the bare panel.
    void PaintToCanvas(TCanvas& Canvas) override {
        TuPanelVisual::PaintToCanvas(Canvas);
        TuPatch* p = Mini.Patch();
        if (!p || !IsLive(p)) return;
        const float W = TControl::Width(), H = TControl::Height(), op = Mini.FCurrentOpacity;
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = claWhite;
        Canvas.Font.Family = Mini.GetCaptionFontName();
        Canvas.Font.Style = 0;
        Canvas.Font.Size = 10;
        uFillText(Canvas, {4, 0, W - 4, CaptionBand}, p->GetCaption(), false, op, 0, TTextAlign::Leading,
                  TTextAlign::Center);
        const int32_t n = p->TabModulesLength();
        if (n == 0) return;
        // The modules' extent, fitted into the area under the caption.
        float l = FLT_MAX, t = FLT_MAX, r = -FLT_MAX, b = -FLT_MAX;
        for (int32_t i = 0; i < n; ++i)
            if (TuModule* m = p->findModuleByIndex(i)) {
                l = std::min(l, m->GetLeft());
                t = std::min(t, m->GetTop());
                r = std::max(r, m->GetLeft() + BoxW(m));
                b = std::max(b, m->GetTop() + BoxH(m));
            }
        // Holds when no index gave a module: l is still FLT_MAX and r -FLT_MAX, so there is no
        // extent to fit.
        if (l > r) return;
        const TRectF area{4, CaptionBand + 2, W - 4, H - 4};
        // One scale for both axes keeps the proportions, and the cap of 0.5 stops a small patch
        // from filling the area. With W 100 and H 70 the area is 92 by 50: an extent of 400 by 250
        // gives min(0.23, 0.2, 0.5) = 0.2, so a 90 by 30 module becomes 18 by 6. That module alone
        // would hit the cap and be drawn 45 by 15.
        const float s = std::min({area.Width() / std::max(r - l, 1.0f), area.Height() / std::max(b - t, 1.0f), 0.5f});
        // Moves the extent's top left corner to the area's and scales from there. Each side is at
        // least 3, so a tiny module stays visible, though its box may then reach slightly past the
        // fitted extent.
        auto box = [&](TuModule* m) {
            const float x = area.Left + (m->GetLeft() - l) * s, y = area.Top + (m->GetTop() - t) * s;
            return TRectF{x, y, x + std::max(BoxW(m) * s, 3.0f), y + std::max(BoxH(m) * s, 3.0f)};
        };
        Canvas.Stroke.Kind = TBrushKind::Solid;
        Canvas.Stroke.Color = Palette(clg10);
        Canvas.Stroke.Thickness = 1;
        // Each wire runs from the middle of the source's right edge to the middle of the target's
        // left edge. A wire with an end that has no module is skipped.
        for (const TPatchWire& w : p->Wires()) {
            TuModule* a = p->findModuleByIndex(w.SrcModule);
            TuModule* z = p->findModuleByIndex(w.DstModule);
            if (!a || !z) continue;
            const TRectF ra = box(a), rz = box(z);
            Canvas.DrawLine({ra.Right, (ra.Top + ra.Bottom) / 2}, {rz.Left, (rz.Top + rz.Bottom) / 2}, op);
        }
        for (int32_t i = 0; i < n; ++i)
            if (TuModule* m = p->findModuleByIndex(i)) {
                // A back colour of 0 counts as not set and takes the palette colour.
                Canvas.Fill.Color = m->GetBackColor() ? m->GetBackColor() : Palette(clg10);
                Canvas.FillRect(box(m), 1, 1, AllCorners, op);
            }
    }
    void DblClick() override {
        if (Mini.OnOpen && Mini.Patch() && IsLive(Mini.Patch())) Mini.OnOpen(Mini.Patch());
    }
    // The miniature covers most of its patch's panel: what is dragged onto it
    // goes to that panel, which takes files and items for the patch.
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override {
        TuControlBaseVisual* v = PanelVisual();
        return v ? v->doAcceptDragOver(Sender, Data, ToPanel(*v, Point))
                 : TuPanelVisual::doAcceptDragOver(Sender, Data, Point);
    }
    void doOnDragLeave(TControl* Sender) override {
        // Both visuals are told, since the panel handled the drag while the pointer was over the
        // miniature.
        if (TuControlBaseVisual* v = PanelVisual()) v->doOnDragLeave(Sender);
        TuPanelVisual::doOnDragLeave(Sender);
    }
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override {
        if (TuControlBaseVisual* v = PanelVisual()) {
            v->doOnDragDrop(Sender, Data, ToPanel(*v, Point));
            // The base drop handler is not called on this path, so the drag mark is cleared here,
            // after the panel's handler has run and unless this control was destroyed.
            if (!IsDestroyed()) SetIsDragedOver(false);
        } else {
            TuPanelVisual::doOnDragDrop(Sender, Data, Point);
        }
    }

  private:
    // Looked up again on each call, as the patch or its panel may go between two drag events. Null
    // makes the callers fall back to the miniature's own panel behaviour.
    TuControlBaseVisual* PanelVisual() const {
        TuPatch* p = Mini.Patch();
        TuControlBase* panel = p && IsLive(p) ? p->GetControlPanel() : nullptr;
        return panel && IsLive(panel) ? dynamic_cast<TuControlBaseVisual*>(panel->ControlVisual()) : nullptr;
    }
    TPointF ToPanel(TuControlBaseVisual& V, const TPointF& P) const {
        return V.AbsoluteToLocal(LocalToAbsolute(P));
    }
    TuPatchMiniature& Mini;
};

} // namespace

void InstallPatchMiniatureVisual() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    AddVisualCreator([](TuControlBase& C) -> TuControlVisualIntf* {
        // The cast succeeds once the control is constructed as a TuPatchMiniature; a visual asked
        // for inside the TuPanel constructor would get null here.
        if (auto* m = dynamic_cast<TuPatchMiniature*>(&C)) return new TuPatchMiniatureVisual(*m);
        return nullptr;
    });
}

} // namespace tarvo
