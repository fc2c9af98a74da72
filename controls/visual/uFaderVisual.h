#pragma once
// TuFaderVisual: the shown half of a TuFader. It turns dragging, the wheel,
// clicks and the in-place editor into calls on the fader's setters (which
// report, record and repaint), and paints the fader: background, body in one
// of four layouts, cursor, caption and value, horizontally or vertically.
// The visuals of buttons, switches and meters derive from it.
//
// Drags are incremental: every move re-bases the reference position, so a drag
// clamped at an end answers at once when it turns back. A plain click acts
// later, through the "main" queue (ProcessClick). Main thread only.
#include <string>

#include "controls/standard/uFader.h"
#include "controls/visual/uParameterVisual.h"

namespace tarvo {

class TuFaderVisual : public TuParameterVisual {
  public:
    explicit TuFaderVisual(TuFader& AFader);
    ~TuFaderVisual() override;

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void DblClick() override;
    void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
    virtual void doOnMouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled);
    void PaintToCanvas(TCanvas& Canvas) override;
    // Binding by drag and drop: with Ctrl and Shift held, a fader dropped on
    // this one makes it follow the dropped fader; an item of the binds panel
    // dropped on it binds it to the item's bus.
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;

    void paintFader(TCanvas& Canvas, TAlphaColor AFaderColor);
    // A text's width as the painter lays it out, in that font.
    float LaidOutWidth(const std::string& AText, float ASize, const std::string& AFamily, uint32_t AStyle) const;
    // The longest prefix of AText that the canvas's font lays out within ARoom pixels.
    std::string TextToWidth(const TCanvas& Canvas, const std::string& AText, float ARoom) const;
    void paintVerticalFader(TCanvas& Canvas, TAlphaColor AFaderColor);
    // The vertical fader's handle travel, from its top (T0) to its foot (T1),
    // between the caption and the value areas.
    void VerticalTravel(float& T0, float& T1) const;
    // The value text to draw (with its symbol); may set DisplayedValueFontColor.
    std::string formatValueAndSymbol(TCanvas& Canvas);
    void DrawMIDIlearnIcon(TCanvas& Canvas);
    void displayHintValue();
    // The in-place value editor over the control.
    void EditValue();
    // The deferred action of a plain left click, by flow type.
    void ProcessClick();

    TuFader* fader = nullptr;
    float PosMouseDwnIni = 0;   // position at the start of the current drag step
    float MouseDwnIniTouch = 0; // pointer coordinate along the axis at the previous step

  protected:
    // The caption text with its poly-order suffix and, for arrays, the count.
    std::string CaptionText() const;
    // The fader's background does not stand out from its parent's.
    bool BackBlendsIn() const;
    // Precision mode acts as a held Shift.
    bool HiPrecision() const;
};

// The visual of an item of the binds panel: its caption names a bus, and
// dropped on a value control it binds the control to that bus.
class TuItemBindingVisual : public TuFaderVisual {
  public:
    using TuFaderVisual::TuFaderVisual;
};

// Queues AValue for the next quantize point when the control quantizes and
// the transport runs; false (nothing queued) otherwise.
bool QueueQuantized(TuFader& F, float AValue);
// Applies a position from the pointer: queued for the next quantize point
// while the transport runs and the control quantizes, else set at once.
void ApplyFaderPosition(TuFader& F, float Q);

} // namespace tarvo
