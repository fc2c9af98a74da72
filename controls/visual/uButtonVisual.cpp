// TuButtonVisual: press, release and painting of a button.
#include "controls/visual/uButtonVisual.h"

#include <algorithm>

#include "controls/standard/uTintedLooks.h"
#include "controls/visual/uSwitchVisual.h"
#include "core/model/uGlobals.h"

namespace tarvo {

// Turns mouse input on a button into calls on its model object and paints the result. A left press
// runs DoPressButton, and MouseUp asks for a repaint and then calls SetOFFValue, both through the
// shared thebutton pointer. Those calls can run code that ends the control, so the handlers test
// IsDestroyed on entry and again before they touch the button afterwards.
TuButtonVisual::TuButtonVisual(TuButton& AButton) : TuFaderVisual(AButton), thebutton(&AButton) {}

void TuButtonVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (IsDestroyed() || ProcessHelpMouseDown(X, Y)) return;
    try {
        TuButton& b = *thebutton;
        SetLastClickedControl();
        // A press cuts a running animation short: the flag drops and the colour stored as its
        // start comes back, as in doFinishAnimation.
        if (lockAnimation) {
            lockAnimation = false;
            b.SetBackColor(StartAnimationColor);
        }
        if (Shift & ssDouble) DblClick();
        // With Alt held the press goes to the owner and the handler ends here, so the button is
        // not pressed and MouseLeftDown stays as it was.
        if (Shift & ssAlt) {
            PostOwnerAsync(b, 3);
            return;
        }
        if (Button == TMouseButton::mbRight) {
            TuFaderVisual::MouseDown(Button, Shift, X, Y);
            return;
        }
        // BasicMouseDown stands first so that it runs for every press that gets this far; Shift
        // and Ctrl held together then still keep the button from being pressed.
        if (BasicMouseDown(X, Y, Button) && !((Shift & ssShift) && (Shift & ssCtrl)) && b.FEditEnabled) {
            if (Button == TMouseButton::mbLeft) {
                b.DoPressButton(X, Y);
                if (!IsDestroyed()) b.uFullPaint();
            }
            MouseLeftDown = true;
        }
    } catch (...) {
    }
}

void TuButtonVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    FLastShift = Shift;
    BasicMouseMove(X, Y);
}

void TuButtonVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    (void)Shift;
    if (IsDestroyed()) return;
    try {
        BasicMouseUp(X, Y, Button);
        if (IsDestroyed()) return;
        thebutton->uFullPaint();
        thebutton->SetOFFValue();
    } catch (...) {
    }
}

void TuButtonVisual::doOnMouseWheel(TShiftState, int32_t WheelDelta, bool&) {
    RetreiveWheelInfo(wWheel, WheelDelta);
}

void TuButtonVisual::PaintToCanvas(TCanvas& Canvas) {
    TuButton& b = *thebutton;
    const float H = TControl::Height(), op = b.FCurrentOpacity;
    const TuBitMap* image =
        !b.FisMouseOverButton ? b.UserBackGroundBitmap1 : TintedLook(b, b.FMouseOver != 0);
    PaintBackGround(Canvas, b.GetBackColor(), image, 0);
    DrawBorder(Canvas, b.GetBorderColor());
    if (b.FShowCaption || !b.AdditionalInfo.empty()) {
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Font.Family = b.GetCaptionFontName();
        Canvas.Font.Style = b.GetCaptionFontStyle();
        // The size follows the height less both borders, with a floor of 1: a height of 20, a
        // factor of 0.6 and borders of 2 together give 10, while a height of 2 gives 1.
        Canvas.Font.Size = std::max(1.0f, b.CaptionFontSizeFactor * H - b.BorderWidthx2);
    }
    bool showKey = !b.AdditionalInfo.empty();
    if (b.FShowCaption) {
        Canvas.Fill.Color = b.GetCaptionFontColor();
        TRectF r = LocalRect();
        if (b.CaptionHAlignment == 1) r.Left = b.getLeftIconMargin();
        std::string t = b.GetCaption();
        if (b.ShowPolyOrderCaption && !b.PolyOrderCaption.empty()) t += b.PolyOrderCaption;
        if (showKey) {
            // The caption keeps clear of the right-hand text, which gives way
            // to a caption that would be cut beside it.
            const float keyWidth = Canvas.TextWidth(b.AdditionalInfo);
            showKey = KeyFitsBesideCaption(Canvas.TextWidth(t), keyWidth, r.Width());
            // The caption's box ends before the right-hand text, so uFillText shrinks the caption
            // against the space really left to it.
            if (showKey) r.Right -= keyWidth + KeyGap;
        }
        uFillText(Canvas, r, t, false, op, 0, TTextAlign(b.CaptionHAlignment),
                  TTextAlign(b.CaptionVAlignment));
    }
    if (showKey) {
        Canvas.Fill.Color = b.AdditionalInfoFontColor;
        uFillText(Canvas, LocalRect(), b.AdditionalInfo, false, op, 0, TTextAlign::Trailing,
                  TTextAlign(b.CaptionVAlignment));
    }
    DrawMIDIlearnIcon(Canvas);
    DrawHilited(Canvas);
    DrawSelected(Canvas, false);
    b.CanvasChanged();
}

} // namespace tarvo
