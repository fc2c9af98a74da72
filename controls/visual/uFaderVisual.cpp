// TuFaderVisual: pointer input (drag, wheel, clicks, in-place editor, the
// choosers reached by a click) and painting of a fader.
#include "controls/visual/uFaderVisual.h"
#include "controls/visual/uQuantizedPosition.h"

#include <algorithm>
#include <cmath>

#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/standard/uFaderValues.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uVisualServices.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/model/uColors.h"
#include "core/model/uEvtText.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiMemo.h"

namespace tarvo {

namespace {

// Multiplies the opacity for the unfilled part of a track; the filled part is drawn over it at
// full opacity.
constexpr float DimOpacity = 0.14f;
// A level fader's track under its bar: its background this much darker, so
// that the travel shows on a panel of the fader's own background colour.
constexpr float TrackShade = 0.3f;
// Thickness of a dash and of the gap after it, so dashes repeat every 2 * 3 = 6 units.
constexpr float DashPitch = 3;

// The key state kept in the settings, apart from the Shift argument an event brings. Several
// handlers below accept either one for Ctrl.
bool CtrlStored() {
    return TarvoSettings.CtrlPressed.IsOn();
}
bool ShiftStored() {
    return TarvoSettings.ShiftPressed.IsOn();
}

// Without a handler for the queue the message is dropped.
void PostToFader(TuControlBase& C, TMessagesQueueType Q, intptr_t WParam) {
    if (TuMessagesHandler* h = MessagesHandler(Q))
        h->uPostMessage(&C, &C, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&C)),
                        MsgControl, WParam, 0, 0);
}

float Clamp01(float Q) {
    return std::clamp(Q, 0.0f, 1.0f);
}

// Folds a position into 0 up to, but not including, 1: 1.2 gives 0.2, 1 gives 0, -0.3 gives 0.7. A
// negative value gets one turn added, so it must not lie below -1.
float Wrap01(float Q) {
    if (Q < 0) Q += 1;
    return std::fmod(Q, 1.0f);
}

// Rounds the edges, not the size, so two rectangles that share an edge at 10.4 both end up at 10,
// without a gap or an overlap.
TRectF R(float L, float T, float Rt, float B) {
    return {std::round(L), std::round(T), std::round(Rt), std::round(B)};
}

} // namespace

// A static inside the function exists from the first call on, so the hook can be set during
// start-up whatever the order of initialisation.
TQuantizedPositionHook& QuantizedPositionHook() {
    static TQuantizedPositionHook hook;
    return hook;
}

namespace {

// True means the change was handed over to be made later, and the caller must not set it as well.
// It takes a Quantize above 0, a running transport and an installed AddQuantizedChange; otherwise
// nothing is queued.
bool QueueQuantizedAs(TuFader& F, float AValue, bool APosition) {
    const TStandardControlServices& s = StandardControlServices();
    if (F.RemoteLine().Quantize <= 0 || !s.TransportRunning || !s.TransportRunning() || !s.AddQuantizedChange)
        return false;
    if (const TQuantizedPositionHook& position = QuantizedPositionHook(); APosition && position)
        position(&F, F.RemoteLine().Quantize, F.LookAheadQuantize != 0, AValue);
    else
        s.AddQuantizedChange(&F, F.RemoteLine().Quantize, F.LookAheadQuantize != 0, AValue);
    return true;
}

} // namespace

bool QueueQuantized(TuFader& F, float AValue) {
    return QueueQuantizedAs(F, AValue, false);
}

// Used by the drag: the position goes to the queue, or at once to the fader when nothing was
// queued.
void ApplyFaderPosition(TuFader& F, float Q) {
    if (!QueueQuantizedAs(F, Q, true)) F.SetFaderPosition(Q, true);
}

TuFaderVisual::TuFaderVisual(TuFader& AFader) : TuParameterVisual(AFader), fader(&AFader) {}

TuFaderVisual::~TuFaderVisual() = default;

bool TuFaderVisual::HiPrecision() const {
    return fader->TestMouseHiprecision();
}

// ---- pointer ----

void TuFaderVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    // A right press during a left drag is ignored, so it cannot replace the drag's starting
    // values.
    if (MouseLeftDown && Button == TMouseButton::mbRight) return;
    try {
        // The base goes first: it takes the press, and MouseLeftDown and LastMouseDownPos are read
        // from its result below. The control may also be gone afterwards, hence the test that
        // follows.
        TuControlBaseVisual::MouseDown(Button, Shift, X, Y);
        if (IsDestroyed() || !MouseLeftDown || (Shift & ssAlt)) return;
        TuFader& f = *fader;
        if (f.MouseMode != 0) {
            // With both starting values at 0 the first move counts from the fader's start, so the
            // handle jumps to the pointer. In the other mode the drag goes on from the present
            // value.
            MouseDwnIniTouch = 0;
            PosMouseDwnIni = 0;
        } else {
            // Measured from the bottom when vertical, so that moving up raises the value.
            MouseDwnIniTouch = (f.VerticalNew || f.VerticalMouseKnob)
                                   ? TControl::Height() - LastMouseDownPos.Y
                                   : LastMouseDownPos.X;
            f.CheckFaderPosition(); // the position of the value as it stands now
            PosMouseDwnIni = f.FFaderPosition;
        }
        // Ctrl+Shift held: the base drags the control itself (binding by drop).
        if (CtrlStored() && ShiftStored()) return;
        // A click with Ctrl resets the fader by its kind: text to its default text, a colour to
        // opaque black, an array to length 0, anything else to the default value.
        if (CtrlStored() || (Shift & ssCtrl)) {
            const uint32_t flow = f.GetFlowType();
            if (flow & ALL_TEXT)
                f.SetTextValue(f.DefaultValueAsString);
            else if (flow == COLOR)
                f.SetColorValue(0xFF000000, -1);
            else if (flow == ARRAY) {
                f.SetValue(f.DefaultValue, true);
                f.EVT->setLen(0);
            } else
                f.SetValue(f.DefaultValue, true);
            f.uFullPaint();
            return;
        }
        if (Button == TMouseButton::mbLeft) {
            // A dialog opens after the press is over; the in-place editor opens
            // at once, so that keys typed right after the click reach it.
            const uint32_t flow = f.GetFlowType();
            if (flow == COLOR || flow == DIRECTORY || flow == FILENAME)
                PostToFader(f, qtMain, idFaderProcessClick);
            else
                ProcessClick();
            // The click action can end with the control destroyed, and f must not be touched then.
            if (IsDestroyed()) return;
        }
        f.uFullPaint();
    } catch (...) {
    }
}

// Works in small steps: the distance since the last event is turned into a change of position, and
// both starting values then move along.
void TuFaderVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (IsDestroyedOrNotGoodClass<TuFaderVisual>() || TouchMoveProtect()) return;
    try {
        FLastShift = Shift;
        BasicMouseMove(X, Y);
        if (IsDestroyed()) return;
        TuFader& f = *fader;
        if ((Shift & ssShift) && (Shift & ssCtrl)) return;
        // Ctrl belongs to the reset in MouseDown and to binding, so a drag with it leaves the
        // value alone.
        if (!f.FEditEnabled || !f.FaderEnabled || CtrlStored() || (Shift & ssCtrl)) return;
        if (!MouseLeftDown) return;
        const bool vertical = f.VerticalNew || f.VerticalMouseKnob;
        const float p = vertical ? TControl::Height() - Y : X;
        const float L = vertical ? TControl::Height() : TControl::Width();
        const bool shift = (Shift & ssShift) || HiPrecision();
        float g = 1;
        if (shift) {
            g = float(f.MouseHiPrecisionFactor);
            // For integers the precise drag changes at most about one unit per pixel: a range of
            // 1000 over 100 pixels is 10 per pixel, so g becomes at least 10.
            if (f.IsInteger && L > 0) g = std::max(g, std::fabs(f.EVT->FMax - f.EVT->FMin) / L);
            // Keeps a factor below 1 from making the precise drag faster than the normal one.
            g = std::max(g, 1.0f);
        }
        // The handle follows the pointer: a move over the whole travel is the whole range.
        float E = std::max(1.0f, L - f.BorderWidthx2);
        // The same travel the painting uses, so that the handle stays under the pointer.
        if (f.VerticalNew && !f.VerticalMouseKnob) {
            float t0, t1;
            VerticalTravel(t0, t1);
            E = std::max(1.0f, t1 - t0);
        }
        // A knob is a few pixels tall: its travel is a hand's drag, not its
        // height, so that a value can be set by mouse (Shift is finer still).
        if (f.VerticalMouseKnob) E = std::max(E, KnobDragTravel);
        const float delta = (p - MouseDwnIniTouch) / g * DragPositionStepPerPixel(f.EVT->FMin, f.EVT->FMax, f.LogScale, f.GetSymbol(), E);
        // Moving the start at each step lets Shift be pressed or released in mid-drag: the new
        // rate applies from here on and the value does not jump.
        MouseDwnIniTouch = p;
        float q = PosMouseDwnIni + delta;
        q = f.CircularFader ? Wrap01(q) : Clamp01(q);
        ApplyFaderPosition(f, q);
        // Kept here rather than read back from the fader, as a queued change does not show there
        // yet. It is the clamped value, so turning back after overshooting the end takes effect at
        // once.
        PosMouseDwnIni = q;
        f.uFullPaint();
    } catch (...) {
    }
}

void TuFaderVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    (void)Shift;
    if (IsDestroyed() || TouchProtectUp()) return;
    try {
        BasicMouseUp(X, Y, Button);
        // The repaint also removes a value that was shown just while the button was down.
        if (!IsDestroyed()) ControlBase->uFullPaint();
    } catch (...) {
    }
}

// Mode 0 opens the editor by double click, mode 1 by a single one in ProcessClick. A learn switch
// that is on keeps the editor closed unless the kiosk policy rules learning out. The base gets the
// double click in either case.
void TuFaderVisual::DblClick() {
    if (IsDestroyed()) return;
    TuFader& f = *fader;
    const TVisualServices& s = VisualServices();
    const bool learnOn = s.LearnSwitchOn && s.LearnSwitchOn();
    if (f.FEditEnabled && f.EditValueMouseMode == 0 && f.GetFlowType() != COLOR &&
        (KioskPolicy.ModeNoLearn.IsOn() || !learnOn))
        EditValue();
    BasicMouseDblClick();
}

void TuFaderVisual::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
    if (IsDestroyed()) return;
    FLastShift = Shift;
    doOnMouseWheel(Shift, WheelDelta, Handled);
}

void TuFaderVisual::doOnMouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
    TuFader& f = *fader;
    if (!f.FEditEnabled || (Shift & ssHorizontal) || !f.MouseWheelEnabled) return;
    // The wheel needs a selected fader, so that scrolling past does not change values, unless the
    // policy lifts that.
    if (!f.GetSelected() && !ExpertPolicy.DisableClickToUseMouseWheel.IsOn()) return;
    // Zooming has the first claim on the wheel; if it takes the event, the value stays.
    ProcessWheelZoom(WheelDelta, Handled);
    if (Handled) return;
    const bool shift = (Shift & ssShift) || HiPrecision();
    if (!(f.GetFlowType() & ALL_DATA)) return;
    float s = 0.01f;
    // The root softens the factor: 100 makes the step 0.01 / 10 = 0.001.
    if (shift) s /= std::sqrt(float(std::max(1, f.MouseHiPrecisionFactor)));
    // Just the direction counts; a larger WheelDelta does not make a larger step.
    const float sign = WheelDelta > 0 ? 1.0f : (WheelDelta < 0 ? -1.0f : 0.0f);
    if (f.IsInteger) {
        // An integer fader moves by one unit per event, with or without Shift.
        s = shift ? 1 : std::max(s, 1.0f);
        float v = f.EVT->GetValue() + sign * s;
        if (f.CircularFader) {
            // A circular fader steps from one end to the other: past FMax it goes on at FMin.
            if (v < f.EVT->FMin)
                v = f.EVT->FMax;
            else if (v > f.EVT->FMax)
                v = f.EVT->FMin;
        }
        f.SetValue(v, true);
    } else {
        // Brings the position up to date with the value before stepping from it.
        f.CheckFaderPosition();
        float q = f.FFaderPosition + sign * s;
        q = f.CircularFader ? Wrap01(q) : Clamp01(q);
        f.SetFaderPosition(q, true);
    }
    ProcessPatchDataOnly();
    Handled = true;
    f.uFullPaint();
}

// ---- click action and editor ----

void TuFaderVisual::ProcessClick() {
    if (IsDestroyed()) return;
    TuFader& f = *fader;
    const uint32_t flow = f.GetFlowType();
    if (flow == COLOR) {
        if (f.FEditEnabled) f.EditColor();
    } else if (flow == DIRECTORY) {
        if (!f.FEditEnabled) return;
        // Starts in the default folder or, without one, at the present value, made absolute for
        // the dialog. The choice is stored in relative form again.
        const std::string start =
            uFileRelativeToAbsolute(f.DefaultFolder.empty() ? f.EVT->ToText(1, "") : f.DefaultFolder);
        std::string chosen;
        if (UiDialogs::FolderChooser(f.GetCaption(), start, chosen))
            f.SetTextValue(uFileAbsoluteToRelative(chosen));
    } else if (flow == FILENAME) {
        if (!f.FEditEnabled) return;
        // A file that no longer exists is not proposed; its folder still serves as the start if it
        // exists and no default folder is set.
        const std::string proposal = uFileExists(f.ValueText) ? f.ValueText : std::string();
        std::string folder = f.DefaultFolder;
        if (folder.empty() && uFileDirExists(uFileExtractDir(f.ValueText)))
            folder = uFileExtractDir(f.ValueText);
        std::vector<std::string> files;
        // Cancelling, or an empty list, leaves the value as it is. Multiple choice is off, and the
        // first name is taken.
        if (UiDialogs::OpenPanel(f.GetCaption(), folder, proposal, f.FileMask, false, files) &&
            !files.empty()) {
            TarvoSettings.LastOtherPath = uFileExtractDir(f.ValueText);
            f.SetTextValue(uFileAbsoluteToRelative(files.front()));
        }
    } else if (f.EditValueMouseMode == 1 && f.FEditEnabled) {
        EditValue();
    }
}

// Opens the shared editor on this fader. mouseEditdown tells whether an edit was begun: it stays
// false for switches and triggers, which have nothing to type.
void TuFaderVisual::EditValue() {
    mouseEditdown = false;
    TuFader& f = *fader;
    const uint32_t flow = f.GetFlowType();
    if (flow == SWITCH || flow == TRIGGER) return;
    mouseEditdown = true;
    CreateEdit();
    TMemo* m = SharedCaptionEditor();
    // No editor may have come up; the handler and text below are then left unset.
    if (!m) return;
    // The capture refers to the fader itself, not to the local name, so it holds after this method
    // returns. The handler is stored with the same fader.
    f.Handlers().SetTextProc = [&f](const std::string& S) { f.SetTextValue(S); };
    std::string text;
    // The text has to come in the form the user types: a signed time for a timecode, formatted
    // numbers for data and arrays, plain text for the rest.
    if (flow == TIMECODE)
        text = MsToSignedTimeString(f.EVT->GetValue());
    else if (flow == ARRAY || (flow & ALL_DATA))
        text = f.EVT->EVTtoString(f.EVT->Flen, f.FormatString);
    else
        text = f.EVT->ToText(32, f.FormatString);
    m->SetText(text);
    // The selection is set after the text. By mouse the whole text is selected, so typing replaces
    // it; by touch nothing is.
    if (TouchPolicy.isTouching.IsOn())
        m->ResetSelection();
    else
        m->SelectAll();
}

// Called at the end of a painting, so the hint shows the same text as the fader. It appears during
// a press or a wheel turn.
void TuFaderVisual::displayHintValue() {
    TuFader& f = *fader;
    if (!f.hintValueOnMouseDown || !(MouseLeftDown || MouseWheelProcessing)) return;
    if (const auto& hint = VisualServices().SetDragHint) hint(f.TxtToDisp + " " + f.GetSymbol());
    PostToFader(f, qtGraphic, idShowDragHint);
}

// ---- painting ----

void TuFaderVisual::PaintToCanvas(TCanvas& Canvas) {
    TuFader& f = *fader;
    // The display text is brought up to date before it is painted, and the flag cleared so that
    // the next painting does not repeat the work.
    if (f.NeedUpdate) {
        f.UpdDisp();
        f.NeedUpdate = 0;
    }
    paintFader(Canvas, f.FaderColor);
    DrawSelected(Canvas, false);
}

std::string TuFaderVisual::CaptionText() const {
    const TuFader& f = *fader;
    std::string t = f.ExternalCaption.empty() ? f.GetCaption() : f.ExternalCaption;
    if (f.ShowPolyOrderCaption) t += f.PolyOrderCaption;
    // With several values their number follows the caption: "Level" with 4 values reads "Level
    // [4]". An empty caption gets no brackets.
    if (!t.empty() && f.ShowBrackets && f.EVT->Flen > 1) t += " [" + std::to_string(f.EVT->Flen) + "]";
    return t;
}

// Builds the value text and, for a colour, also picks the font colour. That is why the painting
// methods call it before they read DisplayedValueFontColor.
std::string TuFaderVisual::formatValueAndSymbol(TCanvas& Canvas) {
    TuFader& f = *fader;
    std::string out;
    if (f.GetFlowType() == COLOR) {
        if (f.FMouseOver && f.DisplayColorValueOnMouseOver) {
            out = f.TxtToDisp;
            // Light letters on a colour whose luminance is below 0.7, dark ones otherwise.
            f.DisplayedValueFontColor =
                ColorLuminance(f.EVT->GetColorArrayValue(0)) < 0.7f ? Palette(clFontLight) : Palette(clg3);
        }
        return out;
    }
    // Pressing, wheeling or hovering shows value and symbol even if both are switched off.
    const bool click = f.ShowValueOnClick && (MouseLeftDown || MouseWheelProcessing || f.FMouseOver);
    if ((f.ShowValue || click) && !f.TxtToDisp.empty()) {
        if (f.FNeedUpdateMinimizedText && f.FTextValueCanBeMinimized) {
            Canvas.Font.Family = f.ValueFontName;
            out = TruncateTextToWidth(
                f.TxtToDisp, [&Canvas](const std::string& S) { return double(Canvas.TextWidth(S)); },
                std::round(TControl::Width()));
            f.FNeedUpdateMinimizedText = false;
        } else {
            out = f.TxtToDisp;
        }
    }
    if ((f.ShowSymbol || click) && !f.GetSymbol().empty()) out += " " + f.GetSymbol();
    return out;
}

// A square of 4 x 4 in the upper right corner, inside the border: with W = 100 and B = 1 it spans
// 95 to 99 and 1 to 5. Its colour tells whether the remote is on.
void TuFaderVisual::DrawMIDIlearnIcon(TCanvas& Canvas) {
    TuFader& f = *fader;
    if (ExpertPolicy.HideLearnIndicator.IsOn() || !f.IsLearned()) return;
    const float W = TControl::Width(), B = f.FBorderWidth;
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = f.RemoteLine().remoteOn ? Palette(clMIDILearnedIcon) : Palette(clRed);
    Canvas.FillRect({W - 4 - B, B, W - B, B + 4}, 0, 0, AllCorners, f.FCurrentOpacity);
}

float TuFaderVisual::LaidOutWidth(const std::string& AText, float ASize, const std::string& AFamily,
                                  uint32_t AStyle) const {
    float w = 0, h = 0;
    // 0 stands for a text that could not be measured; callers then treat it as fitting.
    return MeasureText(AText, ASize, AFamily, AStyle, w, h) ? w : 0.0f;
}

// True when the fader's background is transparent or the same as its parent's, so that its outline
// would not show. A fader outside a live control visual answers false.
bool TuFaderVisual::BackBlendsIn() const {
    const auto* parent = dynamic_cast<const TuControlBaseVisual*>(TControl::Parent());
    const TAlphaColor back = fader->GetBackColor();
    return parent && parent->ControlBase && !parent->IsDestroyed() &&
           (AlphaOf(back) == 0 || back == parent->ControlBase->GetBackColor());
}

// Measures with the canvas font as it stands, so the caller has to set the font before calling.
std::string TuFaderVisual::TextToWidth(const TCanvas& Canvas, const std::string& AText, float ARoom) const {
    const auto width = [&](const std::string& S) {
        return double(LaidOutWidth(S, Canvas.Font.Size, Canvas.Font.Family, Canvas.Font.Style));
    };
    // The prefix found reaches just past the room: its last character goes.
    std::string t = TruncateTextToWidth(AText, width, ARoom);
    while (!t.empty() && width(t) > ARoom) {
        // UTF-8: trailing bytes (10xxxxxx) go first, then the pop below removes the lead byte. For
        // a two-byte letter C3 A9, A9 goes here and C3 there, so no half character is left.
        while (t.size() > 1 && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80)
            t.pop_back();
        t.pop_back();
    }
    return t;
}

// Paints from back to front: background, border, bar, cursor, caption, value, then learn icon and
// highlight. An upright fader hands the middle part to paintVerticalFader. In the horizontal
// layout x0, x1, y0 and yb bound the bar, and TextAlign decides how bar and texts share the height
// or width.
void TuFaderVisual::paintFader(TCanvas& Canvas, TAlphaColor C) {
    TuFader& f = *fader;
    const float W = TControl::Width(), H = TControl::Height();
    const float B = f.FBorderWidth, B2 = f.BorderWidthx2, fw = f.faderWidthFactor;
    // A strip of frames follows the position.
    const int32_t frames = std::max(1, f.BackGroundBitmapFramesCount);
    // The last frame belongs to position 1: with 31 frames, 0.5 gives frame 15 and 1 gives frame
    // 30.
    const auto frame =
        static_cast<int32_t>(std::nearbyint(f.FFaderPosition * static_cast<float>(frames - 1)));
    PaintBackGround(Canvas, f.GetBackColor(), f.UserBackGroundBitmap1, frame);
    const bool image1 = !f.GetUserBackGroundBitmapName1().empty();
    DrawBorder(Canvas, f.GetBorderColor());
    const float op = f.FCurrentOpacity;
    if (f.VerticalNew) {
        paintVerticalFader(Canvas, C);
    } else {
        const float p = std::min(f.FFaderPosition, 1.0f);
        const uint32_t flow = f.GetFlowType();
        const bool text = (flow & ALL_TEXT) != 0;
        const float x0base = (image1 && f.BackGroundBitmapFitSize == 0) ? B + H + 2 : B;
        const bool valueShown =
            f.ShowValue || (f.ShowValueOnClick && (MouseLeftDown || MouseWheelProcessing || f.FMouseOver));
        float x0 = x0base, x1 = W - B, y0 = B, yb = H - B;
        // 0 lays the texts over the bar, 1 puts the bar in the lower half, 2 in the upper half.
        // Otherwise the texts stand beside it: with W = 200 and fw = 0.6 either side gets 200 *
        // 0.4 / 2 = 40.
        switch (f.TextAlign) {
        case 0:
            break;
        case 1:
            y0 = H / 2, yb = H - 2 * B;
            break;
        case 2:
            yb = H / 2 - B;
            break;
        default:
            if (f.FShowCaption) x0 += W * (1 - fw) / 2;
            if (valueShown) x1 -= W * (1 - fw) / 2;
        }
        if (flow == COLOR) {
            // One cell per colour, 32 at the most, sharing the zone at the right. With no colours
            // w stays 0 and the loop does not run.
            const int32_t n = std::min(f.EVT->Flen, 32);
            const float zl = std::max(B, (1 - f.ColorZoneProportion) * W);
            const float w = n > 0 ? (W - B - zl) / float(n) : 0;
            for (int32_t i = 0; i < n; ++i) {
                Canvas.Fill.Color = f.EVT->GetColorArrayValue(i);
                const float x = zl + float(i) * w;
                Canvas.FillRect(R(x, B + 1, x + w, B + 1 + H - B2 - 2), f.FRoundSize, f.FRoundSize, Corners,
                                op, CornerType);
            }
        } else if (!text && f.ShowFader) {
            // With x0 = 2, x1 = 98, B = 2 and p = 0.5, xp is 2 + 48 - 2 = 48 and the bar ends at
            // xp + B = 50, its middle. At p = 0 a sliver one border wide remains visible.
            const float xp = std::max(x0, x0 + (x1 - x0) * p - B);
            const float mid = W / 2;
            // A symmetric fader fills from the middle towards the position, on whichever side that
            // lies.
            const float bl = f.FaderSymmetric ? std::min(xp, mid) : x0;
            const float br = f.FaderSymmetric ? std::max(xp, mid) : std::max(xp + B, x0 + B);
            Canvas.Fill.Kind = TBrushKind::Solid;
            // On a panel of the fader's own background colour the bar alone
            // would read as no fader at all: the whole travel shows as a
            // sunken track there, as an upright fader shows its own.
            if (f.faderLayout <= 1 && BackBlendsIn()) {
                Canvas.Fill.Color = claBlack;
                Canvas.FillRect(R(x0, y0, x1, yb), f.roundBorder, f.roundBorder, AllCorners, TrackShade * op,
                                CornerType);
            }
            Canvas.Fill.Color = C;
            if (f.faderLayout == 1) {
                // The path is kept between paintings and emptied, which saves an allocation each
                // time.
                if (!TempPath) TempPath = std::make_unique<TPathData>();
                TPathData& path = *TempPath;
                path.Clear();
                const float xs = f.FaderSymmetric ? bl : x0 + DashPitch;
                const float xe = f.FaderSymmetric ? br : xp + B;
                for (float x = xs; x < xe; x += 2 * DashPitch) {
                    path.MoveTo({x, y0 + 1});
                    path.LineTo({x, yb - 1});
                }
                Canvas.Stroke.Color = C;
                Canvas.Stroke.Thickness = DashPitch;
                Canvas.Stroke.Cap = TStrokeCap::Flat;
                Canvas.Stroke.Join = TStrokeJoin::Bevel;
                Canvas.DrawPath(path, op);
            } else if (f.faderLayout == 0) {
                // A bar shorter than its corner radius gets a smaller radius, so its corners stay
                // within it.
                const float r = std::min(f.roundBorder, br - bl);
                Canvas.FillRect(R(bl, y0, br, yb), r, r, AllCorners, op, CornerType);
            } else {
                // The remaining layouts draw a thin line through the middle: layout 3, unless
                // symmetric, at full strength along the whole travel, the others dimmed with the
                // filled part on top.
                const float cy = (y0 + yb) / 2, T = f.FaderLineThickness;
                auto band = [&](float a, float b, float o) {
                    Canvas.FillRect(R(a, cy - T / 2, b, cy + T / 2), 0, 0, AllCorners, o);
                };
                if (f.FaderSymmetric) {
                    band(x0, x1, DimOpacity * op);
                    band(std::min(xp, mid), std::max(xp, mid), op);
                } else if (f.faderLayout == 3) {
                    band(x0, x1, op);
                } else {
                    band(x0, x1, DimOpacity * op);
                    band(x0, xp, op);
                }
            }
        }
        if (f.ShowCursor) {
            const float CW = f.CursorWidth;
            // The cursor's centre stops half its width before either end, so it stays within the
            // travel: from 0 to 100 with CW = 10, position 1 puts it at 95.
            const float cx = x0 + CW / 2 + (x1 - x0 - CW) * p;
            Canvas.Fill.Color = f.CursorColor;
            const TRectF cr = R(cx - CW / 2, y0 - 1, cx + CW / 2, yb + 1);
            Canvas.FillRect(cr, f.roundBorder, f.roundBorder, AllCorners, op, CornerType);
            if (f.showCursorInnerLine) {
                Canvas.Stroke.Thickness = 2;
                Canvas.Stroke.Color = f.CursorInnerLineColor;
                Canvas.DrawLine({cx, cr.Top + 1}, {cx, cr.Bottom - 1}, op);
            }
        }
        // Texts that share the height with the bar get half the size.
        const float half = (f.TextAlign == 1 || f.TextAlign == 2) ? 0.5f : 1.0f;
        float vl = x0;
        const std::string t = formatValueAndSymbol(Canvas);
        float valueSize = std::max(1.0f, (f.ValueFontSizeFactor * H - B2) * half);
        // A caption at the left and a value at its right that do not fit
        // side by side: the value is drawn smaller (down to 70 %), and what
        // it still lacks is taken from the caption's end, so that neither is
        // drawn over the other.
        float captionRoom = -1;
        constexpr float Gap = 3; // glyphs reach a little past their measured width
        if (f.FShowCaption && f.TextAlign == 0 && f.CaptionHAlignment == 1 && !t.empty() && !text &&
            f.EVT->Flen < 2) {
            const float wide = LaidOutWidth(t, valueSize, f.ValueFontName, f.GetValueFontStyle()),
                        room = W - B - f.FCaptionWidth - Gap;
            // A width of 0 was not measurable and would also divide by zero below.
            if (wide > room && wide > 0) {
                // Width 100 in a room of 90 scales by 0.97 * 0.9 = 0.873, which fits, and the
                // caption stays whole. In a room of 50 the limit of 0.7 holds and 70 is still too
                // wide: with W = 200, B = 1 and x0 = 1 the caption is left 200 - 1 - 70 - 6 - 1 =
                // 122.
                const float scale = std::max(0.7f, 0.97f * room / wide);
                valueSize = std::max(1.0f, valueSize * scale);
                if (wide * scale > room) captionRoom = std::max(0.0f, W - B - wide * scale - 2 * Gap - x0);
            }
        }
        if (f.FShowCaption) {
            Canvas.Fill.Color = f.GetCaptionFontColor();
            Canvas.Font.Style = f.GetCaptionFontStyle();
            Canvas.Font.Size = std::max(1.0f, (f.CaptionFontSizeFactor * H - B2) * half);
            Canvas.Font.Family = f.GetCaptionFontName();
            std::string capt = CaptionText();
            // A negative room means no cut is needed. The cut comes after the font is set, since
            // TextToWidth measures with it.
            if (captionRoom >= 0) capt = TextToWidth(Canvas, capt, captionRoom);
            TRectF cr;
            switch (f.TextAlign) {
            case 0:
                cr = {x0, 0, x1, H};
                break;
            case 1:
                cr = {x0, 0, W, H / 2};
                break;
            case 2:
                cr = {x0, H / 2, W, H};
                break;
            default:
                cr = {x0base, 0, W * (1 - fw) / 2, H};
            }
            uFillText(Canvas, cr, capt, false, op, 0, TTextAlign(f.CaptionHAlignment),
                      TTextAlign(f.CaptionVAlignment));
            vl = x0base;
            // A value that follows a left-hand caption starts where that ends: after the shortened
            // caption and two gaps, at the stored caption width for a single value, or at the
            // width measured now when a count in brackets may have been added.
            if (f.TextAlign == 0 && f.CaptionHAlignment == 1)
                vl = captionRoom >= 0 ? x0 + captionRoom + 2 * Gap
                     : f.EVT->Flen < 2 ? f.FCaptionWidth
                                       : B + Canvas.TextWidth(capt) + 2;
        }
        if (!t.empty()) {
            TRectF vr;
            // A number shares the caption's half, opposite the bar. Text has no bar and takes the
            // half the bar would have used.
            if (!text) {
                switch (f.TextAlign) {
                case 0:
                    vr = {vl, 0, W - B, H};
                    break;
                case 1:
                    vr = {vl, 0, W - B, H / 2};
                    break;
                case 2:
                    vr = {vl, H / 2, W - B, H};
                    break;
                default:
                    vr = {W * (1 - (1 - fw) / 2), 0, W - B, H};
                }
            } else {
                switch (f.TextAlign) {
                case 1:
                    vr = {vl, H / 2, W - B, H};
                    break;
                case 2:
                    vr = {vl, 0, W - B, H / 2};
                    break;
                default:
                    vr = {vl, 0, W - B, H};
                }
            }
            Canvas.Fill.Color = f.DisplayedValueFontColor;
            Canvas.Font.Style = f.GetValueFontStyle();
            Canvas.Font.Size = valueSize;
            Canvas.Font.Family = f.ValueFontName;
            std::string shown = t;
            if (f.FTextValueCanBeMinimized && f.FNeedUpdateMinimizedText) {
                auto width = [&Canvas](const std::string& S) { return double(Canvas.TextWidth(S)); };
                const double mw = std::round(vr.Width());
                shown = (flow == FILENAME || flow == DIRECTORY) ? ShortenPathToWidth(t, width, mw)
                                                                : TruncateTextToWidth(t, width, mw);
                f.FNeedUpdateMinimizedText = false;
            }
            uFillText(Canvas, vr, shown, false, op, 0, TTextAlign(f.ValueHAlignment),
                      TTextAlign(f.ValueVAlignment));
        }
    }
    displayHintValue();
    DrawMIDIlearnIcon(Canvas);
    DrawHilited(Canvas);
    f.CanvasChanged();
}

// The one place that fixes where an upright fader's travel begins and ends. Painting and dragging
// both ask it, so a change here keeps them in step.
void TuFaderVisual::VerticalTravel(float& T0, float& T1) const {
    const TuFader& f = *fader;
    const float H = TControl::Height(), B = f.FBorderWidth, fw = f.faderWidthFactor;
    // A value shown just on a click reserves its place too, so the travel does not jump when it
    // appears.
    const bool valueShown = f.ShowValue || f.ShowSymbol || f.ShowValueOnClick;
    const bool capShown = f.FShowCaption != 0;
    // Half the cursor's width as a margin keeps the cursor from running over the edge where no
    // text is.
    const float m = std::max(B, f.CursorWidth / 2);
    // The value sits above the travel with the text aligned to 1, the caption otherwise.
    const bool above = f.TextAlign == 1 ? valueShown : capShown;
    const bool below = f.TextAlign == 1 ? capShown : valueShown;
    // With H = 200, fw = 0.8, B = 1 and both texts shown, the travel runs from 200 * 0.2 + 1 = 41
    // to 160 - 1 = 159. Without texts and with a cursor of 10 it runs from 5 + 1 = 6 to 195.
    T0 = (above ? H * (1 - fw) : m) + B;
    T1 = below ? H * fw - B : H - m;
}

void TuFaderVisual::paintVerticalFader(TCanvas& Canvas, TAlphaColor C) {
    TuFader& f = *fader;
    const float W = TControl::Width(), H = TControl::Height();
    const float B = f.FBorderWidth, B2 = f.BorderWidthx2, CW = f.CursorWidth;
    const float op = f.FCurrentOpacity, r = f.roundBorder;
    const bool capShown = f.FShowCaption != 0;
    float t0, t1;
    VerticalTravel(t0, t1);
    TRectF capArea, valArea;
    // Caption and value change places with TextAlign 1, in keeping with VerticalTravel, which
    // reserves the room by the same rule.
    if (f.TextAlign == 1) {
        valArea = {B, B, W - B, t0 - B};
        capArea = {B, t1 + B, W - B, H - B};
    } else {
        capArea = {B, B, W - B, t0 - B};
        valArea = {B, t1 + B, W - B, H - B};
    }
    // Y grows downwards, so the position is turned round: 0.25 gives q = 0.75, and on a travel
    // from 41 to 159 yp = 41 + 118 * 0.75 = 129.5.
    const float q = std::min(1 - f.FFaderPosition, 1.0f);
    const float yp = std::max(t0, t0 + (t1 - t0) * q);
    Canvas.Fill.Kind = TBrushKind::Solid;
    if (f.ShowFader) {
        Canvas.Fill.Color = C;
        const TRectF track = R(B, t0, W - B, t1);
        auto band = [&](float a, float b, float o) {
            Canvas.FillRect(R((W - f.FaderLineThickness) / 2, a, (W + f.FaderLineThickness) / 2, b), 0, 0,
                            AllCorners, o);
        };
        const float c = t0 + (t1 - t0) / 2;
        // Filled from the bottom up to the position, or between the middle and the position when
        // symmetric.
        const float top = f.FaderSymmetric ? std::min(yp, c) : yp;
        const float bottom = f.FaderSymmetric ? std::max(yp, c) : t1;
        switch (f.faderLayout) {
        case 0:
            Canvas.FillRect(track, r, r, AllCorners, DimOpacity * op, CornerType);
            Canvas.FillRect(R(B, top, W - B, bottom), r, r, AllCorners, op, CornerType);
            break;
        case 1: {
            if (!TempPath) TempPath = std::make_unique<TPathData>();
            TPathData& path = *TempPath;
            path.Clear();
            // Dashes are laid from the bottom, so the lower ones stay in place while the value
            // changes and new ones appear at the top.
            for (float y = bottom; y > top; y -= 2 * DashPitch) {
                path.MoveTo({B, y});
                path.LineTo({W - B, y});
            }
            Canvas.FillRect(track, r, r, AllCorners, DimOpacity * op, CornerType);
            Canvas.Stroke.Color = C;
            Canvas.Stroke.Thickness = DashPitch;
            Canvas.Stroke.Cap = TStrokeCap::Flat;
            Canvas.Stroke.Join = TStrokeJoin::Bevel;
            Canvas.DrawPath(path, op);
            break;
        }
        default:
            if (f.faderLayout == 3 && !f.FaderSymmetric) {
                band(t0, t1, op);
            } else {
                band(t0, t1, DimOpacity * op);
                band(top, bottom, op);
            }
        }
    }
    if (f.ShowCursor) {
        Canvas.Fill.Color = f.CursorColor;
        // On the thin-line layouts the cursor is 20 wide and centred; otherwise it spans the fader
        // between its borders.
        const TRectF cr = f.faderLayout >= 2 ? R(W / 2 - 10, yp - CW / 2, W / 2 + 10, yp + CW / 2)
                                             : R(B, yp - CW / 2, W - B, yp + CW / 2);
        Canvas.FillRect(cr, r, r, AllCorners, op, CornerType);
        if (f.showCursorInnerLine) {
            Canvas.Stroke.Thickness = 2;
            Canvas.Stroke.Color = f.CursorInnerLineColor;
            const float cy = (cr.Top + cr.Bottom) / 2;
            Canvas.DrawLine({cr.Left + 1, cy}, {cr.Right - 1, cy}, op);
        }
    }
    if (capShown) {
        Canvas.Fill.Color = f.GetCaptionFontColor();
        Canvas.Font.Style = f.GetCaptionFontStyle();
        Canvas.Font.Size = std::max(1.0f, f.CaptionFontSizeFactor * capArea.Height() / 2 - B2);
        Canvas.Font.Family = f.GetCaptionFontName();
        uFillText(Canvas, capArea, CaptionText(), false, op, 0, TTextAlign(f.CaptionHAlignment),
                  TTextAlign(f.CaptionVAlignment));
    }
    const std::string t = formatValueAndSymbol(Canvas);
    if (!t.empty()) {
        // Font and colour are set after formatValueAndSymbol, which can change the canvas font and
        // the value's colour, and after the caption, which used its own.
        Canvas.Font.Family = f.ValueFontName;
        Canvas.Font.Size = std::max(1.0f, f.ValueFontSizeFactor * valArea.Height() / 2 - B2);
        Canvas.Fill.Color = f.DisplayedValueFontColor;
        Canvas.Font.Style = f.GetValueFontStyle();
        uFillText(Canvas, valArea, t, false, op, 0, TTextAlign(f.ValueHAlignment),
                  TTextAlign(f.ValueVAlignment));
    }
}

// ---- binding by drag and drop ----

namespace {
// The fader dragged onto ATarget that it may bind to, or null.
TuFaderVisual* BindSource(const TuFaderVisual& ATarget, const TDragObject& Data) {
    // Binding one fader to another takes Ctrl and Shift together; without them the drag is left to
    // the base class. A fader cannot be bound to itself, and the source must still be live.
    auto* src = dynamic_cast<TuFaderVisual*>(Data.Source);
    if (!src || src == &ATarget || src->IsDestroyed() || !IsLive(src->fader)) return nullptr;
    return CtrlStored() && ShiftStored() ? src : nullptr;
}
// The binds-panel item dragged onto ATarget, or null.
TuItemBindingVisual* BusItemSource(const TuFaderVisual& ATarget, const TDragObject& Data) {
    // Needs no keys, unlike BindSource, and both callers ask it first.
    auto* src = dynamic_cast<TuItemBindingVisual*>(Data.Source);
    if (!src || src == &ATarget || src->IsDestroyed() || !IsLive(src->fader)) return nullptr;
    return src;
}
} // namespace

bool TuFaderVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    // What the base accepts is accepted without looking at bindings.
    if (TuControlBaseVisual::doAcceptDragOver(Sender, Data, Point)) return true;
    if (IsDestroyed() || !fader->CanBind || !fader->CanRemote) return false;
    if (BusItemSource(*this, Data)) {
        DragHintKey("draghint_bind_control");
        return true;
    }
    TuFaderVisual* src = BindSource(*this, Data);
    if (!src) return false;
    const uint32_t from = src->fader->GetFlowType();
    // The kinds must go together, and the source must carry a switch, trigger, colour or data: a
    // plain text fader is no source.
    if (!FlowTypesCompatible(from, fader->GetFlowType()) || !(from & (SWITCH | TRIGGER | COLOR | ALL_DATA)))
        return false;
    DragHintKey("draghint_bind_control");
    return true;
}

void TuFaderVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed() || !ControlBase) return;
    TuFader& f = *fader;
    if (TuItemBindingVisual* item = BusItemSource(*this, Data); item && f.CanBind) {
        // The bus is named as buses are: trimmed and upper-cased.
        f.EditRemoteLine().BindBusString = UpperCaseASCII(TrimControls(item->fader->GetCaption()));
        if (const TControlServices& svc = ControlServices(); svc.RemoteRemove) svc.RemoteRemove(&f, trtBindBus);
        f.AfterRemoteLoad();
    } else if (TuFaderVisual* src = BindSource(*this, Data); src && f.CanBind && !KioskPolicy.State.IsOn()) {
        // The source is noted by its identifier, not by a pointer, so the remote line does not
        // depend on the source staying alive.
        f.EditRemoteLine().BindCtrlID = src->fader->UIDStr();
        f.AfterRemoteLoad();
    } else {
        TuControlBaseVisual::doOnDragDrop(Sender, Data, Point);
    }
    // The base's handling of the drop may have destroyed this visual.
    if (IsDestroyed()) return;
    SetIsDragedOver(false);
    // The fader is asked for separately: the visual being there does not prove that its control
    // still is.
    if (IsLive(&f)) f.uFullPaint();
}

} // namespace tarvo
