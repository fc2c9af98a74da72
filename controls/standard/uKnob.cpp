// TuKnob: constructors, colours and the design settings of the rotary fader.
#include "controls/standard/uKnob.h"

#include "core/model/uColors.h"

namespace tarvo {

// Runs after the float slider has been built and replaces its shape and look, so the creators in
// the header call it before InitIntKnob or InitGainKnob.
void TuKnob::InitKnob() {
    SetHeight(60);
    SetWidth(60);
    // The defaults are read back after the size is set, so they hold the size the control really
    // took.
    DefaultWidth = FWidth;
    DefaultHeight = GetHeight();
    VerticalMouseKnob = ShowCursor = CanAnimate = LongBoolTrue;
    CaptionFontSizeFactor = ValueFontSizeFactor = 0.8f;
    DrawCenterCircle = 0;
    KnobDesign = kdArc;
    CursorWidth = 0.3f;
    Ouverture = 0.5f;
    CircleSize = 1;
    LineSize = 1;
    RoundedCursor = PlainCenterCircle = DrawCursorBackground = LongBoolTrue;
    CaptionHAlignment = 0;
    CaptionVAlignment = 2;
    ValueHAlignment = 0;
    ValueVAlignment = 0;
    SetShowBorder(false);
    TransparentBackground = LongBoolTrue;
    MouseHiPrecision = 1;
}

// Narrows a float knob to whole numbers from 0 to 100. The matching display format without
// decimals comes from CreateIntKnob, not from here.
void TuKnob::InitIntKnob(const std::string& Symb) {
    SetMinMax(0, 100);
    IsInteger = LongBoolTrue;
    SetEditEnabled(true);
    FaderEnabled = LongBoolTrue;
    SetFlowType(INTEGER);
    SetSymbol(Symb);
}

// 0 dB lies at 84/96 = 0.875 of this range before the curve is applied. The symbol is not set
// here: CreateGainKnob passes "dB", which UpdDisp needs in order to show "-inf" at -84.
void TuKnob::InitGainKnob() {
    SetMinMax(-84, 12);
    SetFlowType(GAIN);
    LogScale = lsExp; // the faders' gain law
}

// The inherited call comes first, so the knob's darker and lighter shades replace whatever it
// assigned to these fields.
void TuKnob::SetQuickColor(TAlphaColor Col) {
    TuFader::SetQuickColor(Col);
    CursorBackgroundColor = CircleBackgroundColor = DarkerColor(Col);
    FaderColor = LighterColor(Col);
}

// The line can be removed only once the inherited settings have created it.
void TuKnob::CreateSettings() {
    TuFader::CreateSettings();
    DeleteSettingLine("symetric fader");
}

// Takes the fader's design page, removes the lines that do not suit a knob, then adds the knob's
// own. The order matters: "cursor width" is deleted as a fader line and added again below, so
// deleting after adding could remove the new line.
void TuKnob::CreateBasicDesignSettings() {
    if (!CanEditDesign) return;
    TuFader::CreateBasicDesignSettings();
    const int32_t t = AddSettingsTab("tab_design");
    for (const char* line : {"fader", "show fader", "fader color", "cursor", "show cursor", "dashed fader",
                             "cursor color", "cursor width", "fader width factor", "show cursor inner line",
                             "cursor inner line color", "fader layout", "layout", "text align", "round border",
                             "line thickness"})
        DeleteSettingLine(line);
    AddLineCaption(t, "knob", 0);
    // The lines receive the addresses of the knob's fields, so a field's type has to fit the kind
    // of line it is given to.
    AddLineLongBool(t, &ShowCursor, "show knob");
    AddLineColor(t, &FaderColor, "knob color");
    // The position of each entry is the number stored in KnobDesign: "arc + tick" is entry 4,
    // kdArcTick. A new design goes at the same place in this list and in TKnobDesign.
    AddLineComboBox(t, &KnobDesign, "design",
                    "\"arc\",\"arc symmetric\",\"point\",\"tick only\",\"arc + tick\",\"arc symmetric + tick\"");
    AddLineFloat(t, &CursorWidth, "cursor width", 0, "", 0, 1, 0.3f, "%.3f");
    AddLineLongBool(t, &RoundedCursor, "rounded cursor");
    AddLineFloat(t, &Ouverture, "aperture", 0, "", 0, 1, 0.5f, "%.3f");
    AddLineFloat(t, &LineSize, "line size", 0, "", 0, 1, 0.5f, "%.3f");
    AddLineSeparator(t);
    AddLineLongBool(t, &DrawCursorBackground, "draw back knob cursor");
    AddLineColor(t, &CursorBackgroundColor, "back knob cursor color");
    AddLineSeparator(t);
    AddLineLongBool(t, &DrawCenterCircle, "draw center circle");
    AddLineLongBool(t, &PlainCenterCircle, "plain center circle");
    AddLineColor(t, &CircleBackgroundColor, "circle color");
    AddLineFloat(t, &CircleSize, "circle size", 0, "", 0.1f, 4, 1, "%.3f");
    const int32_t m = AddSettingsTab("tab_mouse");
    AddLineCaption(m, "mouse mode", 0);
    AddLineLongBool(m, &VerticalMouseKnob, "vertical mouse");
    AddLineLongBool(m, &CircularFader, "circular mouse");
}

} // namespace tarvo
