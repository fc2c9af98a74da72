#pragma once
// TuKnob: the rotary form of the fader. It keeps everything of the fader
// (value, range, display text, remote mapping, saved keys, keyboard, wheel and
// drag, vertical by default) and changes its default shape (a 60 x 60 square
// without border on a transparent background), its drawing (an arc, a point
// or a tick on a circle, an optional back arc and centre disc, the caption
// below and the value in the middle: TuKnobVisual) and its design settings.
// TuKnobMidiNote is the same knob under a class of its own for the MIDI-note
// knob. Main thread, except the value (the fader's rules).
#include <string>

#include "controls/standard/uFader.h"

namespace tarvo {

// The values of KnobDesign, in the order of the settings list "design".
enum TKnobDesign : int32_t {
    kdArc = 0,
    kdArcSymmetric = 1,
    kdPoint = 2,
    kdTickOnly = 3,
    kdArcTick = 4,
    kdArcSymmetricTick = 5
};

class TuKnob : public TuFader {
  public:
    using TuFader::TuFader;

    // A float knob: the float slider, then the knob's shape and design.
    template <class C = TuKnob>
    static C* CreateFloatKnob(TuComponent* AOwner, const std::string& Capt, float L, float T,
                              const std::string& Symb, const std::string& Format) {
        C* k = CreateFloatSlider<C>(AOwner, Capt, L, T, Symb, Format);
        k->InitKnob();
        return k;
    }
    // 0 .. 100, whole numbers.
    template <class C = TuKnob>
    static C* CreateIntKnob(TuComponent* AOwner, const std::string& Capt, float L, float T,
                            const std::string& Symb) {
        C* k = CreateFloatKnob<C>(AOwner, Capt, L, T, Symb, GetFloatFormat(0));
        k->InitIntKnob(Symb);
        return k;
    }
    // -84 .. 12 dB on the faders' gain law.
    template <class C = TuKnob>
    static C* CreateGainKnob(TuComponent* AOwner, const std::string& Capt, float L, float T) {
        C* k = CreateFloatKnob<C>(AOwner, Capt, L, T, "dB", GetFloatFormat(1));
        k->InitGainKnob();
        return k;
    }

    void SetQuickColor(TAlphaColor Col) override;
    void CreateSettings() override;
    void CreateBasicDesignSettings() override;

    // The geometry of the last paint (degrees; 0 at 3 o'clock, clockwise).
    float START_ANGLE = 0, SWEEP_ANGLE = 0, MID_ANGLE = -90;
    float Ouverture = 0.5f;   // the gap at the bottom, as a fraction of 180 degrees
    float CursorWidth = 0.3f; // stroke width, relative to the knob's size
    float CircleSize = 1;
    float LineSize = 1; // the tick's length as a fraction of the radius
    TAlphaColor CursorBackgroundColor = 0, CircleBackgroundColor = 0;
    int32_t Style = 0;
    TLongBool DrawCenterCircle = 0, PlainCenterCircle = LongBoolTrue, RoundedCursor = LongBoolTrue;
    int32_t KnobDesign = kdArc;
    TLongBool DrawCursorBackground = LongBoolTrue;

    void InitKnob();
    void InitIntKnob(const std::string& Symb);
    void InitGainKnob();
};

class TuKnobMidiNote : public TuKnob {
  public:
    using TuKnob::TuKnob;
};

} // namespace tarvo
