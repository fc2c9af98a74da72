// TuFader: the construction steps of each kind of value. Each step runs the
// step it is built on first, so a later step overrides an earlier one.
#include <cmath>

#include "controls/standard/uFader.h"
#include "core/base/uBasicUtils.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"

namespace tarvo {

namespace {
// InitFloatSlider also compares formats with this string to tell whole-number sliders apart, so
// its text decides behaviour as well as display.
const std::string NoDecimals = GetFloatFormat(0); // "%.0f"
} // namespace

// A value box: no bar, no cursor, edited on a simple click.
void TuFader::ValueBox() {
    // Callers run this after InitIntSlider, which switches FaderEnabled on; in the other order the
    // box would keep that flag.
    ShowFader = CanBeSymmetric = FaderEnabled = ShowCursor = 0;
    EditValueMouseMode = 1;
}

// Apart from InitMIDIFader and InitMIDIVumeter, the steps in this class all lead back here,
// directly or through another step. A default added here therefore reaches them all unless a later
// line overrides it, but it does not reach those two.
void TuFader::InitIntSlider(const std::string& Symb) {
    SetFlowType(INTEGER);
    SetMinMax(0, 100);
    IsInteger = LongBoolTrue;
    FormatString = NoDecimals;
    FSymbol = Symb;
    FaderEnabled = CanHaveHiPrecision = CanHaveNegativeByDefaultOption = LongBoolTrue;
}

void TuFader::InitFloatSlider(const std::string& Symb, const std::string& Format) {
    InitIntSlider(Symb);
    SetFlowType(DATA_FLOAT);
    EVT->FMax = 1; // written directly: the minimum 0 stays
    // Replaces the true left by InitIntSlider. "%.0f" keeps the flag on, while "%.2f" or an empty
    // format clears it; the flow type is DATA_FLOAT either way.
    IsInteger = ToLongBool(Format == NoDecimals);
    FormatString = Format;
}

void TuFader::InitFloatValue(const std::string& Symb, const std::string& Format) {
    InitFloatSlider(Symb, Format);
    ValueBox();
    // InitIntSlider, reached through InitFloatSlider, turned this on. Off, it also keeps the
    // precision lines out of the inspector's mouse tab.
    CanHaveHiPrecision = 0;
    CanHaveNegativeByDefaultOption = LongBoolTrue;
}

void TuFader::InitIntValue(const std::string& Symb) {
    InitIntSlider(Symb);
    ValueBox();
    CanHaveHiPrecision = 0;
    CanHaveNegativeByDefaultOption = LongBoolTrue;
}

void TuFader::InitArrayValue(const std::string& Symb, const std::string& Format) {
    InitFloatValue(Symb, Format);
    SetFlowType(ARRAY);
    ShowFader = FaderEnabled = ShowCursor = 0;
    // ValueBox, run inside InitFloatValue, cleared this flag, so it can only be set after that
    // call. The range is still the 0..1 of InitFloatSlider.
    CanBeSymmetric = LongBoolTrue;
    EditValueMouseMode = 1;
    CanHaveHiPrecision = CanHaveNegativeByDefaultOption = LongBoolTrue;
    FTextValueCanBeMinimized = true;
}

void TuFader::InitSysexValue() {
    // The format pads to two hexadecimal digits: 10 gives $0a and 255 gives $ff. As it differs
    // from NoDecimals, IsInteger ends up 0.
    InitArrayValue("", "$%2.2x");
    SetFlowType(SYSEX);
    // Widens the inherited 0..1 to 0..255, the span of one byte; the minimum 0 comes from
    // InitIntSlider.
    EVT->FMax = 255;
    IsHexadecimal = LongBoolTrue;
    SetEditEnabled(false);
    ShowFader = FaderEnabled = ShowCursor = 0;
    AllowZeroLenAsInput = LongBoolTrue;
    EVT->setLen(0);
    FTextValueCanBeMinimized = true;
}

void TuFader::InitTextField(const std::string& Txt) {
    InitIntSlider("");
    SetFlowType(TEXT);
    SetMinMax(1, 16384);
    IsInteger = 0;
    // The text goes in after SetMinMax, which leaves an element of its own in the event. ValueText
    // holds the same string, so the two are written together.
    EVT->SetText(Txt);
    ValueText = Txt;
    AllowZeroLenAsInput = ShowValue = LongBoolTrue;
    ShowFader = CanBeSymmetric = FaderEnabled = ShowCursor = ShowBrackets = CanChangeMousePos = 0;
    HasBackgroundFramesSettings = CanHaveNegativeByDefaultOption = 0;
    EditValueMouseMode = 1;
    FTextValueCanBeMinimized = true;
}

void TuFader::InitHexaValue(const std::string& Symb) {
    InitIntSlider(Symb);
    SetFlowType(HEXA);
    // The 0..100 set by InitIntSlider is not replaced; this flag marks it as no limit.
    EVT->MinMaxNoLimit = LongBoolTrue;
    ValueBox();
    CanHaveNegativeByDefaultOption = 0;
}

void TuFader::InitBitwiseValue(const std::string& Symb) {
    InitHexaValue(Symb);
    SetFlowType(BITWISE);
    // Drops the "%.0f" inherited through InitHexaValue. IsInteger stays true, because only
    // InitFloatSlider derives it from the format.
    FormatString.clear();
    AllowZeroLenAsInput = LongBoolTrue;
}

void TuFader::InitPointerValue() {
    InitIntSlider("");
    SetFlowType(POINTER);
    EVT->MinMaxNoLimit = LongBoolTrue;
    ValueBox();
    // Undoes the 1 that ValueBox has just written, so it must stay below that call. In the
    // inspector's list 0 is double click, 1 simple click and 2 disabled.
    EditValueMouseMode = 0;
    SetEditEnabled(false);
    CanHaveNegativeByDefaultOption = 0;
}

void TuFader::InitColorFader() {
    InitIntValue("");
    SetFlowType(COLOR);
    // The bound is 2 to the power 32, which a float holds exactly; 4294967295 would round up to it
    // anyway.
    SetMinMax(0, 4294967296.0f);
    EVT->MinMaxNoLimit = LongBoolTrue;
    // The length comes first so that cell 0 exists when the next line writes it.
    EVT->setLen(1);
    EVT->SetRawCell(0, 0xFF000000u); // opaque black
    ColorDialogEnabled = ShowFader = LongBoolTrue;
    ShowValue = ShowValueOnClick = ShowCursor = FaderEnabled = CanBeSymmetric = CanChangeMousePos = 0;
    // With the first two flags off, CreateOptionalDesignSettings skips its general fader and value
    // lines and adds only the colour ones.
    HasFaderSettings = HasValueSettings = CanHaveNegativeByDefaultOption = 0;
}

// Does not start from InitIntSlider, so range, format and symbol keep whatever they had before.
void TuFader::InitMIDIFader() {
    SetFlowType(MIDI);
    DontNeedSave = LongBoolTrue;
    SetEnabled(false);
    SetEditEnabled(false);
    FaderEnabled = ShowFader = ShowCursor = CanAnimate = CanBeSymmetric = 0;
    FaderColor = Palette(clVuMeterMIDI);
    EVT->setLen(0);
    OldEVT->setLen(0);
    AllowZeroLenAsInput = AllowNullEvtAsInput = LongBoolTrue;
}

void TuFader::InitMIDIVumeter() {
    InitMIDIFader();
    // Has to follow InitMIDIFader, which clears ShowFader.
    ShowFader = LongBoolTrue;
    ShowValue = FShowCaption = ShowCursor = 0;
}

void TuFader::InitBitMapFader() {
    InitIntValue("");
    SetFlowType(BITMAP);
    EVT->MinMaxNoLimit = LongBoolTrue;
    AllowZeroLenAsInput = AllowNullEvtAsInput = DontNeedSave = LongBoolTrue;
    CanBeSymmetric = CanAnimate = 0;
    EVT->setMaxLen(3); // a frame reference: address and time stamp
    // The maximum above only reserves room; the event itself starts with no frame in it.
    EVT->setLen(0);
    OldEVT->setLen(0);
    FaderColor = Palette(clVideoFlow);
}

void TuFader::InitTimecode() {
    // The empty format is not "%.0f", so IsInteger becomes 0.
    InitFloatSlider("", "");
    SetFlowType(TIMECODE);
    EVT->MinMaxNoLimit = LongBoolTrue;
    ShowFader = FaderEnabled = ShowCursor = 0;
    CanBeSymmetric = LongBoolTrue;
    EditValueMouseMode = 1;
}

void TuFader::InitGainSlider() {
    InitIntSlider(" dB");
    SetFlowType(GAIN);
    SetMinMax(-84, 12);
    LogScale = lsExp;
    IsInteger = 0;
    FormatString = GetFloatFormat(1);
    ShowCursor = LongBoolTrue;
    // 0 dB leaves a level unchanged and lies inside the range, not at its lower end.
    DefaultValue = 0;
    CanHaveHiPrecision = CanHaveNegativeByDefaultOption = LongBoolTrue;
}

void TuFader::InitVerticalSlider() {
    InitIntSlider("");
    SetFlowType(DATA_FLOAT);
    EVT->FMax = 1;
    IsInteger = 0;
    SetWidth(160);
    SetHeight(14);
    // Width and height are read back before SetVertical, so the defaults record the size given
    // just above.
    DefaultWidth = GetWidth();
    DefaultHeight = GetHeight();
    SetVertical(true);
    FShowCaption = LongBoolTrue;
    ShowFader = CanBeSymmetric = CanHaveHiPrecision = CanHaveNegativeByDefaultOption = LongBoolTrue;
}

// Built on InitVerticalSlider and not on InitGainSlider: a change to the gain range, scale or
// format must be made in both.
void TuFader::InitVerticalGainSlider() {
    InitVerticalSlider();
    SetFlowType(GAIN);
    SetMinMax(-84, 12);
    LogScale = lsExp;
    FormatString = GetFloatFormat(1);
    FSymbol = "dB";
    CanHaveHiPrecision = CanHaveNegativeByDefaultOption = LongBoolTrue;
}

void TuFader::InitMIDINoteSlider() {
    InitIntSlider("");
    SetFlowType(MIDINOTE);
    // MIDI numbers its 128 notes from 0 to 127. The whole-number format of InitIntSlider is kept.
    SetMinMax(0, 127);
    CanHaveHiPrecision = LongBoolTrue;
}

// A folder or file field: a text in the range 1..16384, shown with a bar.
void TuFader::InitPathField(uint32_t AFlow, const std::string& ADefaultFolder) {
    InitIntSlider("");
    SetFlowType(AFlow);
    SetMinMax(1, 16384); // the single element 1 left here reads as an empty text
    IsInteger = 0;
    DefaultFolder = ADefaultFolder;
    AllowZeroLenAsInput = ShowValue = ShowFader = LongBoolTrue;
    CanBeSymmetric = FaderEnabled = ShowCursor = ShowBrackets = HasBackgroundFramesSettings = 0;
    CanHaveNegativeByDefaultOption = 0;
    FTextValueCanBeMinimized = true;
}

void TuFader::InitDir(const std::string& iniDir, const std::string& ADefaultFolder) {
    InitPathField(DIRECTORY, ADefaultFolder);
    // Written after InitPathField, whose SetMinMax would otherwise replace the text.
    EVT->SetText(iniDir);
    ValueText = iniDir;
}

void TuFader::InitFileName(const std::string& Ext, const std::string& Filter,
                           const std::string& ADefaultFolder) {
    // No starting text is taken, so the field keeps the empty one InitPathField leaves.
    InitPathField(FILENAME, ADefaultFolder);
    DefaultExt = Ext;
    FileMask = Filter;
}

TuFaderVertical* TuFaderVertical::CreateFloatSliderVerticalNew(TuComponent* O, const std::string& Capt,
                                                               float L, float T, const std::string& Symb,
                                                               const std::string& Format) {
    auto* f = new TuFaderVertical(O, L, T, 160, 14, Capt);
    f->InitFloatSliderVerticalNew(Symb, Format);
    return f;
}

void TuFaderVertical::InitFloatSliderVerticalNew(const std::string& Symb, const std::string& Format) {
    InitFloatSlider(Symb, Format);
    // This flag changes the inspector too: the align list becomes caption up or bottom, the width
    // factor is labelled as a height factor, and the "vertical" line is removed.
    VerticalNew = LongBoolTrue;
    faderWidthFactor = 0.85f;
    // Zero is the first entry of the align lists, center.
    CaptionHAlignment = CaptionVAlignment = ValueHAlignment = ValueVAlignment = 0;
    faderLayout = 0;
}

} // namespace tarvo
