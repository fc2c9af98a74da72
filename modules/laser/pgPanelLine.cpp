/*
 * Draws a set of straight lines on a bare, transparent panel from six array inlets. A change on an
 * inlet reaches CallBack, which has UpdateLines expand the inlets into equally long arrays held by
 * the panel and request a repaint. The visual then scales those relative values to the panel's
 * current size, so resizing needs no new expansion. The arrays must keep equal lengths, because
 * painting takes its count from the colours alone.
 */
#include "modules/laser/pgPanelLine.h"

#include <algorithm>

#include "controls/standard/uFader.h"
#include "controls/visual/uPanelVisual.h"
#include "core/model/uColors.h"
#include "engine/modules/uModuleOwner.h"
#include "platform/ui/uUiCanvas.h"

namespace tarvo {

namespace {
// Shared by all six inlets, so CallBack needs a single test and rebuilds every line whichever
// inlet changed.
constexpr intptr_t idLines = 126976;
} // namespace

class TuLinePanelVisual : public TuPanelVisual {
  public:
    explicit TuLinePanelVisual(TuLinePanel& APanel) : TuPanelVisual(APanel), P(&APanel) {}
    // When TouchProtectUp returns true the release is swallowed and the panel's normal handling
    // does not run.
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        if (!TouchProtectUp()) TuPanelVisual::MouseUp(Button, Shift, X, Y);
    }
    void PaintToCanvas(TCanvas& Canvas) override {
        TuLinePanel& p = *P;
        TuPanelVisual::PaintToCanvas(Canvas);
        // Thickness is relative to the shorter side: on the initial 160 x 50 panel, 0.01 gives 0.5
        // pixel. Positions scale per axis, so the default line runs from (0, 25) to (160, 25).
        const float W = p.FWidth, H = p.GetHeight(), s = std::min(W, H);
        Canvas.Stroke.Kind = TBrushKind::Solid;
        Canvas.Stroke.Cap = p.roundedLine ? TStrokeCap::Round : TStrokeCap::Flat;
        const size_t n = p.LineColor.size();
        for (size_t i = 0; i < n; ++i) {
            Canvas.Stroke.Thickness = p.LineThickness[i] * s;
            Canvas.Stroke.Color = p.LineColor[i];
            Canvas.DrawLine({p.LineStartX[i] * W, p.LineStartY[i] * H},
                            {p.LineEndX[i] * W, p.LineEndY[i] * H}, p.FCurrentOpacity);
        }
        // The cap was set on the shared canvas, so it is put back to flat before the selection is
        // drawn over the lines.
        Canvas.Stroke.Cap = TStrokeCap::Flat;
        DrawSelected(Canvas, false);
    }

  private:
    TuLinePanel* P;
};

TuLinePanel::TuLinePanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    CanHaveHeader = 0;
    CanRecord = 0;
    SetShowBorder(false);
    SetShowHeader(false);
    SetShowCaption(false);
    SetToolBarSet(TToolBarSet{});
    TransparentBackground = LongBoolTrue;
}

// Creates the visual once, and only where a visual factory exists; without one the panel still
// holds its line data.
void TuLinePanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuLinePanelVisual(*this));
}

void TuLinePanel::CreateSettings() {
    TuModulePanel::CreateSettings();
    const int32_t d = AddSettingsTab("tab_design");
    AddLineCaption(d, "line", 0);
    AddLineLongBool(d, &roundedLine, "rounded line");
}

void TpgPanel_Line::CreateControls() {
    DontNeedProcess = true;
    SavedInPreset = HasSaveInPresetOptions = 0;
    HasRandomizeOption = CanRandomize = HasResetOption = CanReset = 0;
    FModuleBackColor = Palette(clInterfaceDesignModuleColor);
    CreateControlLocation();
    auto array = [this](const char* ACapt, float AValue) {
        TuFader* f = TuFader::CreateArrayValue(this, ACapt, 0, 0, "", "%g");
        registerControl(f, true, false, true);
        f->CallBackID = idLines;
        f->AllowZeroLenAsInput = LongBoolTrue;
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        // The length has to be set before the first cell is written.
        f->EVT->setLen(1);
        f->EVT->Pvalue[0] = AValue;
        f->DefaultValue = AValue;
        return f;
    };
    X1 = array("X1", 0);
    Y1 = array("Y1", 0.5f);
    X2 = array("X2", 1);
    Y2 = array("Y2", 0.5f);
    Color = TuFader::CreateColorFader(this, "color", 0, 0);
    registerControl(Color, true, false, true);
    Color->SavedName = "colors";
    Color->CallBackID = idLines;
    Color->EVT->SetColorValue(Palette(cl22));
    Thickness = array("thickness", 0.01f);
    CreateEndListControls(false, true);

    TuModuleOwner* owner = Patch();
    const float x = owner ? owner->GetControlPanelBestXPos() : 2.0f;
    const float y = owner ? owner->GetControlPanelBestYPos() : 2.0f;
    auto* p = new TuLinePanel(this, x, y, 160, 50);
    p->FModuleParent = this;
    p->MinWidth = 4;
    p->MinHeight = 10;
    panCtrl = p;
    p->SetVisible(true);
    // The panel did not exist while the inlets got their defaults, so its arrays are filled here
    // for the first paint.
    UpdateLines();
}

// A forgotten inlet becomes null, which UpdateLines treats like an empty one.
void TpgPanel_Line::ForgetControl(const TuFader* AControl) {
    TuModuleWithCtrl::ForgetControl(AControl);
    for (TuFader** f : {&X1, &Y1, &X2, &Y2, &Thickness, &Color})
        if (*f == AControl) *f = nullptr;
}

void TpgPanel_Line::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
    // IsDestroyed is tested after the base handler has run, so a module destroyed by then is not
    // rebuilt.
    if (WParam == idLines && LParam == 0 && !IsDestroyed()) UpdateLines();
}

// The longest inlet sets the number of lines and shorter ones repeat from their start. With three
// X1 values and two Y1 values there are three lines, using Y1 cells 0, 1 and 0.
void TpgPanel_Line::UpdateLines() {
    TuLinePanel* p = LinePanel();
    if (!p) return;
    const TuFader* in[] = {X1, Y1, X2, Y2, Color, Thickness};
    int32_t n = 0;
    for (const TuFader* f : in) {
        const int32_t len = f ? f->EVT->Flen : 0;
        if (len <= 0) {
            // One missing or empty inlet means no lines at all: the arrays shrink to zero and the
            // panel is repainted without them. This also keeps the modulo below from dividing by
            // zero.
            n = 0;
            break;
        }
        n = std::max(n, len);
    }
    auto at = [](const TuFader* f, int32_t i) { return f->EVT->Pvalue[i % f->EVT->Flen]; };
    p->LineStartX.resize(size_t(n));
    p->LineStartY.resize(size_t(n));
    p->LineEndX.resize(size_t(n));
    p->LineEndY.resize(size_t(n));
    p->LineThickness.resize(size_t(n));
    p->LineColor.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const size_t k = size_t(i);
        p->LineStartX[k] = at(X1, i);
        p->LineStartY[k] = at(Y1, i);
        p->LineEndX[k] = at(X2, i);
        p->LineEndY[k] = at(Y2, i);
        p->LineThickness[k] = at(Thickness, i);
        p->LineColor[k] = Color->EVT->RawCell(i % Color->EVT->Flen);
    }
    p->uFullPaint();
}

} // namespace tarvo
