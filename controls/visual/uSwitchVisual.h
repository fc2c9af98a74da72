#pragma once
// TuSwitchVisual: the shown half of a TuSwitch. A click toggles (or, in the
// "absolute" mouse mode, the switch is ON while the button is held); Alt and
// double clicks tell the owner; quantized switches wait for the next quantize
// point while the transport runs. Painted as a normal switch, an LED, a play
// triangle, a circle or a two-caption switch. Main thread only.
#include "controls/standard/uSwitch.h"
#include "controls/visual/uFaderVisual.h"

namespace tarvo {

class TuSwitchVisual : public TuFaderVisual {
  public:
    explicit TuSwitchVisual(TuSwitch& ASwitch);

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void doOnMouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
    void PaintToCanvas(TCanvas& Canvas) override;

    TuSwitch* theSwitch = nullptr;

  private:
    void TurnOn();
    void TurnOff();
    bool Lit() const;
    std::string StateCaption() const;
    // The background image of the normal and double switch in that state, and of the LED.
    const TuBitMap* StateImage(bool ALit) const;
    const TuBitMap* LedImage() const;
    void PaintNormal(TCanvas& Canvas);
    void PaintLed(TCanvas& Canvas);
    void PaintDouble(TCanvas& Canvas);
    void Close(TCanvas& Canvas);
};

// Posts the owner's report ALParam on the "async" queue to the control's main
// callback (nothing when it has none): Alt and double clicks.
void PostOwnerAsync(TuControlBase& C, intptr_t ALParam);

} // namespace tarvo
