// TuSwitchVisual: clicks and painting of a switch.
#include "controls/visual/uSwitchVisual.h"

#include <algorithm>
#include <cmath>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uTintedLooks.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"

namespace tarvo {

namespace {

// Rounds the edges rather than the size, so two rectangles that share an edge still meet. At a
// width of 101 both halves of the double switch use 50.5, which becomes 51 for each.
TRectF Rounded(float L, float T, float R, float B) {
    return {std::round(L), std::round(T), std::round(R), std::round(B)};
}

} // namespace

void PostOwnerAsync(TuControlBase& C, intptr_t ALParam) {
    // Without a callback, or without an async queue, the report is dropped silently.
    if (!C.CallBackProc) return;
    if (TuMessagesHandler* h = MessagesHandler(qtAsync))
        h->uPostMessage(&C, &C, C.CallBackProc, MsgControl, C.CallBackID, ALParam, 0);
}

TuSwitchVisual::TuSwitchVisual(TuSwitch& ASwitch) : TuFaderVisual(ASwitch), theSwitch(&ASwitch) {}

void TuSwitchVisual::TurnOn() {
    // When QueueQuantized takes the change, the value is left alone here and the switch keeps its
    // present look until the change is carried out. Otherwise the maximum is stored at once.
    if (!QueueQuantized(*theSwitch, theSwitch->EVT->FMax)) theSwitch->SetValue(theSwitch->EVT->FMax, true);
}

// A quantized OFF stores the minimum even for a switch whose OFF is null.
void TuSwitchVisual::TurnOff() {
    if (!QueueQuantized(*theSwitch, theSwitch->EVT->FMin)) theSwitch->SetOFFValue();
}

// The order of the tests decides which clicks toggle. Shift with Ctrl, the right button and a
// switch closed to editing stop before any change; Alt reports 3 to the owner and leaves the value
// alone; a double click reports 2 and still toggles.
void TuSwitchVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    try {
        if (ProcessHelpMouseDown(X, Y)) return;
        TuFaderVisual::MouseDown(Button, Shift, X, Y);
        // The base handler may end in the destruction of the control, so theSwitch is not touched
        // before this second test.
        if (IsDestroyed()) return;
        TuSwitch& s = *theSwitch;
        if (s.CanEditCommands) s.doEditCommands(false);
        if ((Shift & ssShift) && (Shift & ssCtrl)) return;
        if (Button == TMouseButton::mbRight) return; // the base opened the inspector
        if (!s.FEditEnabled) return;
        if (Shift & ssAlt) {
            PostOwnerAsync(s, 3);
            return;
        }
        if (Button != TMouseButton::mbLeft) return;
        if (Shift & ssDouble) PostOwnerAsync(s, 2);
        // Decided by the value, not by Lit(), so a switch lit only through EstAllume is still
        // turned ON by a click. An empty value (Flen 0) or one between the limits also goes ON:
        // with limits 0 and 127, a click at 64 gives 127 and the next one turns it OFF.
        if (s.EVT->Flen > 0 && s.EVT->GetValue() == s.EVT->FMax)
            TurnOff();
        else
            TurnOn();
        s.uFullPaint();
    } catch (...) {
    }
}

// Goes to BasicMouseMove and bypasses the fader's own MouseMove; the shift state is kept in
// FLastShift.
void TuSwitchVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    FLastShift = Shift;
    BasicMouseMove(X, Y);
}

void TuSwitchVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    (void)Shift;
    if (IsDestroyed()) return;
    try {
        BasicMouseUp(X, Y, Button);
        if (IsDestroyed()) return;
        TuSwitch& s = *theSwitch;
        // Only mouse mode 0 acts on the release; in the other modes the press has done the whole
        // toggle.
        if (Button != TMouseButton::mbLeft || !s.FEditEnabled || s.RemoteLine().MouseMode != 0) return;
        // If the press already turned the switch OFF, IsOn() is false here and the release changes
        // nothing.
        if (s.IsOn()) {
            TurnOff();
            s.ResetGroupBox();
            s.uFullPaint();
        }
    } catch (...) {
    }
}

// The handled flag is left as the caller set it.
void TuSwitchVisual::doOnMouseWheel(TShiftState, int32_t WheelDelta, bool&) {
    RetreiveWheelInfo(wWheel, WheelDelta);
}

// Decides the look only. The value at its maximum lights the switch, and so does EstAllume
// whatever the value is, even an empty one.
bool TuSwitchVisual::Lit() const {
    const TuSwitch& s = *theSwitch;
    return (s.EVT->Flen > 0 && s.EVT->GetValue() == s.EVT->FMax) || s.EstAllume.IsOn();
}

// The OFF caption is used only when the switch is unlit and has one. Brackets mark a value with
// more than one element: caption "Solo" with order text "2" and Flen 2 gives "[Solo2]".
std::string TuSwitchVisual::StateCaption() const {
    const TuSwitch& s = *theSwitch;
    std::string t = (Lit() || s.OffCaption.empty()) ? s.GetCaption() : s.OffCaption;
    if (s.ShowPolyOrderCaption) t += s.PolyOrderCaption;
    if (s.EVT->Flen > 1) t = "[" + t + "]";
    return t;
}

void TuSwitchVisual::PaintToCanvas(TCanvas& Canvas) {
    TuSwitch& s = *theSwitch;
    // The pending update runs before painting so that the painters read the refreshed state. The
    // flag is cleared afterwards, so a request raised inside UpdDisp is cleared with it.
    if (s.NeedUpdate) {
        s.UpdDisp();
        s.NeedUpdate = 0;
    }
    switch (s.layout) {
    case 1:
    case 2:
    case 3:
        PaintLed(Canvas);
        break;
    case 4:
        PaintDouble(Canvas);
        break;
    default:
        PaintNormal(Canvas);
    }
    DrawSelected(Canvas, false);
}

// Common end of the three painters. It must come after their own drawing, since the icon and the
// highlight go on top of it.
void TuSwitchVisual::Close(TCanvas& Canvas) {
    DrawMIDIlearnIcon(Canvas);
    DrawHilited(Canvas);
    theSwitch->CanvasChanged();
}

// A second bitmap, when there is one, stands for the lit state and hides the hover tint. Without
// it a lit switch is tinted only while both hover flags are set, whereas an unlit one gets a
// tinted look as soon as FisMouseOverSwitch is set, with FMouseOver choosing which.
const TuBitMap* TuSwitchVisual::StateImage(bool ALit) const {
    const TuSwitch& s = *theSwitch;
    const bool over = s.FisMouseOverSwitch;
    if (ALit) {
        if (s.UserBackGroundBitmap2) return s.UserBackGroundBitmap2;
        return over && s.FMouseOver ? TintedLook(*theSwitch, true) : s.UserBackGroundBitmap1;
    }
    if (!over) return s.UserBackGroundBitmap1;
    return TintedLook(*theSwitch, s.FMouseOver != 0);
}

// Takes no account of the lit state, which the LED shape itself shows.
const TuBitMap* TuSwitchVisual::LedImage() const {
    const TuSwitch& s = *theSwitch;
    if (!s.FisMouseOverSwitch) return s.UserBackGroundBitmap1;
    return TintedLook(*theSwitch, s.FMouseOver != 0);
}

void TuSwitchVisual::PaintNormal(TCanvas& Canvas) {
    TuSwitch& s = *theSwitch;
    const bool lit = Lit();
    const float W = TControl::Width(), H = TControl::Height(), B = s.FBorderWidth, op = s.FCurrentOpacity;
    PaintBackGround(Canvas, lit ? s.GetOnColor() : s.FOffColor, StateImage(lit), 0);
    DrawBorder(Canvas, lit ? s.BorderONColor : s.BorderOFFColor);
    float captLeft = s.getLeftIconMargin();
    if (s.ShowSmallLed) {
        // Follows the value alone, so a switch lit through EstAllume has its ON background with
        // the small LED still in its OFF colour.
        const bool on = s.EVT->Flen > 0 && s.EVT->GetValue() == s.EVT->FMax;
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = on ? s.SmallLedONColor : s.SmallLedOFFColor;
        const float o = op * s.SmallLedOpacity;
        if (s.SmallLedLayout == 0) {
            // The diameter is the height inside the border less 2, then scaled: height 24, border
            // 1 and factor 1 give 20, drawn from 2 to 22. Without a caption the LED is centred
            // across the width.
            const float d = (H - 2 * B - 2) * s.LedSizeFactor;
            const float x = s.FShowCaption ? B + 2 : (W - d) / 2;
            Canvas.FillEllipse(Rounded(x, (H - d) / 2, x + d, (H + d) / 2), o);
            captLeft = d + 2;
        } else {
            // The bar is a quarter of the width before scaling, 25 for a width of 100. Its inset
            // is the larger of the border and half the corner radius, which keeps it away from
            // rounded corners.
            const float w = W / 4 * s.LedSizeFactor, m = std::max(B, s.FRoundSize / 2);
            Canvas.FillRect(Rounded(m, m, m + w, H - m), 0, 0, AllCorners, o);
            captLeft = w + 2;
        }
    }
    if (s.FShowCaption) {
        Canvas.Fill.Color = lit ? s.FontONColor : s.FontOFFColor;
        Canvas.Font.Family = s.GetCaptionFontName();
        Canvas.Font.Style = s.GetCaptionFontStyle();
        // The text scales with the height; the floor of 1 matters for very low switches. Factor
        // 0.5 with height 20 and BorderWidthx2 of 2 gives 8, while height 2 would give -1 and is
        // raised to 1.
        Canvas.Font.Size = std::max(1.0f, s.CaptionFontSizeFactor * H - s.BorderWidthx2);
        uFillText(Canvas, Rounded(captLeft, 0, W - B, H), StateCaption(), false, op, 0,
                  TTextAlign(s.CaptionHAlignment), TTextAlign(s.CaptionVAlignment));
    }
    Close(Canvas);
}

void TuSwitchVisual::PaintLed(TCanvas& Canvas) {
    TuSwitch& s = *theSwitch;
    const bool lit = Lit();
    const float W = TControl::Width(), H = TControl::Height(), B = s.FBorderWidth, op = s.FCurrentOpacity;
    // The background has the same colour in both states, because here the LED shape and the border
    // carry the state.
    PaintBackGround(Canvas, s.GetBackColor(), LedImage(), 0);
    DrawBorder(Canvas, lit ? s.BorderONColor : s.BorderOFFColor);
    Canvas.Fill.Kind = TBrushKind::Solid;
    const TAlphaColor fill = lit ? s.GetOnColor() : s.FOffColor;
    if (s.layout == 1) {
        // A square with a margin of border plus 2 on each side. With width 100, height 24 and
        // border 1 the side is 18: at the left it runs from 3 to 21, at the right from 79 to 97.
        const float a = H - 2 * B - 4;
        const float x = s.LedAtLeft ? B + 2 : W - a - B - 2;
        const TRectF led = Rounded(x, B + 2, x + a, B + 2 + a);
        // An unlit LED is an outline in the ON colour, unless plainLed asks for a shape filled
        // with the OFF colour.
        if (lit || s.plainLed) {
            Canvas.Fill.Color = lit ? s.GetOnColor() : s.FOffColor;
            if (s.roundLed)
                Canvas.FillEllipse(led, op);
            else
                Canvas.FillRect(led, 0, 0, AllCorners, op);
        } else {
            Canvas.Stroke.Color = s.GetOnColor();
            Canvas.Stroke.Thickness = 1;
            if (s.roundLed)
                Canvas.DrawEllipse(led, op);
            else
                Canvas.DrawRect(led, 0, 0, AllCorners, op);
        }
        if (s.FShowCaption) {
            Canvas.Fill.Color = lit ? s.FontONColor : s.FontOFFColor;
            Canvas.Font.Family = s.GetCaptionFontName();
            Canvas.Font.Style = s.GetCaptionFontStyle();
            Canvas.Font.Size = std::max(1.0f, s.CaptionFontSizeFactor * H - s.BorderWidthx2);
            const float left = s.LedAtLeft ? led.Right + 6 : s.getLeftIconMargin();
            uFillText(Canvas, Rounded(left, 0, W, H), StateCaption(), false, op, 0, TTextAlign::Leading,
                      TTextAlign::Center);
        }
    } else {
        // Layouts 2 and 3 fill the area inside the border with one shape and draw no caption; the
        // state shows in the fill colour.
        const TRectF in = Rounded(B + 1, B + 1, W - B - 1, H - B - 1);
        Canvas.Fill.Color = fill;
        if (s.layout == 2)
            FillTriangle(Canvas, {in.Left, in.Top}, {in.Right, H / 2}, {in.Left, in.Bottom});
        else
            Canvas.FillEllipse(in, op);
    }
    Close(Canvas);
}

void TuSwitchVisual::PaintDouble(TCanvas& Canvas) {
    TuSwitch& s = *theSwitch;
    const bool lit = Lit();
    const float W = TControl::Width(), H = TControl::Height(), B = s.FBorderWidth, op = s.FCurrentOpacity;
    const TRectF left = Rounded(B, B, W / 2, H - B), right = Rounded(W / 2, B, W - B, H - B);
    // The whole switch is first painted in the OFF colour, then one half is covered with the ON
    // colour: the left when lit, the right when not. The highlighted half therefore names the
    // present state.
    PaintBackGround(Canvas, s.FOffColor, StateImage(lit), 0);
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = s.GetOnColor();
    const float r = s.FRoundSize;
    // Only the outer corners of the half are rounded, so its inner edge stays straight in the
    // middle of the switch.
    Canvas.FillRect(lit ? left : right, r, r,
                    lit ? (crnTopLeft | crnBottomLeft) : (crnTopRight | crnBottomRight), op, CornerType);
    DrawBorder(Canvas, lit ? s.BorderONColor : s.BorderOFFColor);
    if (s.FShowCaption) {
        Canvas.Font.Family = s.GetCaptionFontName();
        Canvas.Font.Style = s.GetCaptionFontStyle();
        Canvas.Font.Size = std::max(1.0f, s.CaptionFontSizeFactor * H - s.BorderWidthx2);
        // Both captions show at once, so StateCaption() is not used. The order text goes to the ON
        // side only, and an empty OFF caption repeats the plain caption.
        std::string on = s.GetCaption();
        if (s.ShowPolyOrderCaption) on += s.PolyOrderCaption;
        const std::string off = s.OffCaption.empty() ? s.GetCaption() : s.OffCaption;
        Canvas.Fill.Color = lit ? s.FontONColor : s.FontOFFColor;
        uFillText(Canvas, left, on, false, op, 0, TTextAlign(s.CaptionHAlignment),
                  TTextAlign(s.CaptionVAlignment));
        // The colours swap between the halves, so that FontONColor goes to the highlighted half in
        // either state.
        Canvas.Fill.Color = lit ? s.FontOFFColor : s.FontONColor;
        uFillText(Canvas, right, off, false, op, 0, TTextAlign(s.CaptionHAlignment),
                  TTextAlign(s.CaptionVAlignment));
    }
    Close(Canvas);
}

} // namespace tarvo
