// TuFader: the text and colour a fader shows, the repaint on change, and the
// activity level of MIDI and bitmap faders. The value cell is stored by other
// threads while these read it on the main thread (a preset fade step, an
// engine block: StoreSharedCell), so they read it as the shared cell is read.
#include <exception>

#include "controls/standard/uFader.h"
#include "core/base/uMaths.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uSharedCell.h"

namespace tarvo {

namespace {

constexpr size_t MaxDisplayedText = 256;

// The item at the value's rounded index; empty outside the list.
std::string ItemAtValue(const TStringList* AItems, float AValue) {
    if (!AItems) return {};
    const int64_t i = RoundClamped(AValue);
    if (i < 0 || i >= static_cast<int64_t>(AItems->size())) return {};
    return (*AItems)[static_cast<size_t>(i)];
}

} // namespace

std::string TuFader::GetDisplayText() const {
    return RemoveAfterLastChar(ItemAtValue(Listvalue.get(), LoadCell(*EVT, 0)), '=');
}

// The event's text; a gain shows its number down to the bottom of its range:
// only a fader whose symbol is exactly "dB" shows "-inf" there (UpdDisp).
std::string TuFader::ValueToText(int32_t ACount) {
    if (EVT->FlowType == GAIN) return EVT->EVTtoString(ACount, FormatString);
    return EVT->ToText(ACount, FormatString);
}

void TuFader::UpdDisp() {
    try {
        const TFlowType ft = EVT->FlowType;
        // Red says a value is missing. A video line without a frame is, like
        // a MIDI line without a message, only idle.
        const bool showsAsIs = ExpertPolicy.DisableRedDisplayWhenLenIsZero.IsOn() || EVT->Flen >= 1 ||
                               ft.isType(ALL_TEXT) || ft.isType(MIDI) || ft.isType(SYSEX) || ft.isType(BITMAP);
        DisplayedValueFontColor = showsAsIs ? ValueFontColor : Palette(clRed);
        if (!ExtrernalDisplayText) {
            std::string text;
            if (ft == LISTBOX)
                text = ItemAtValue(Listvalue.get(), LoadCell(*EVT, 0));
            else if ((ft.isType(SYSEX) || ft.isType(BITWISE)) && EVT->Flen <= 0)
                text.clear();
            else if (DisplayArrayValues && ft != COLOR)
                text = ValueToText(32);
            else if (LoadCell(*EVT, 0) <= -84.0f && GetSymbol() == "dB")
                text = "-inf";
            else
                text = ValueToText(1);
            if (text.size() > MaxDisplayedText) text.resize(MaxDisplayedText);
            // A null value keeps the text shown before.
            if (EVT->Flen != -1) {
                if (text != TxtToDisp) FNeedUpdateMinimizedText = true;
                TxtToDisp = text;
            }
        } else {
            TxtToDisp = ValueText;
        }
        CheckFaderPosition();
    } catch (const std::exception&) {
        // The display keeps what it had; the paint must go on.
    }
}

void TuFader::CheckFaderPosition() {
    const TFlowType ft = EVT->FlowType;
    if (ft.isType(MIDI))
        FFaderPosition = FFaderPosition * 0.9f;
    else if (ft.isType(ALL_CARDINAL) || ft.isType(BITMAP))
        return; // a bitmap's event is a frame reference: its level only decays in the paint callbacks
    else
        FFaderPosition = EvtToFaderPosition(LoadCell(*EVT, 0));
}

void TuFader::CheckFaderPositionMIDIorBitmap() {
    FFaderPosition = FFaderPosition * 0.9f;
    if (FFaderPosition > 0.01f) {
        PaintAsked = 0;
        uFullPaint();
    }
}

void TuFader::AllumeMIDIorBitmap() {
    FFaderPosition = 1.0f;
    uFullPaint();
}

void TuFader::CallBackPaint(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuParameter::CallBackPaint(Sender, Msg, WParam, LParam);
    const TFlowType ft = EVT->FlowType;
    if (ft.isType(MIDI) || (ft.isType(BITMAP) && GetVisible())) CheckFaderPositionMIDIorBitmap();
}

void TuFader::uPaintIfChanged() {
    if (!IsLive(this)) return;
    const TFlowType ft = EVT->FlowType;
    if (ft.isType(ALL_TEXT)) {
        std::string text = EVT->GetText();
        if (text != FOldValueAsString) {
            FOldValueAsString = std::move(text);
            uFullPaint();
        }
        return;
    }
    if (ft == COLOR && EVT->RawCell(0) != FOldValueAsColor) {
        FOldValueAsColor = EVT->RawCell(0);
        uFullPaint();
        return;
    }
    if (const float v = LoadCell(*EVT, 0); v != FOldValueAsFloat) {
        FOldValueAsFloat = v;
        uFullPaint();
    }
}

} // namespace tarvo
