#pragma once
// The fader and knob modules: one numeric control on a panel (horizontal
// fader 3, knob 175, MIDI-note fader 222 and knob 442, vertical faders 172
// and 716), with setting inlets for the range, symbol, colour, precision,
// scale and reset value, and steps (increment, decrement, the Up and Down
// arrows) that wrap or stop at the ends of the range. One implementation,
// TpgControl_Fader_Horizontal; the variants change the control and a few
// settings. Threads: as TuDisplayControl.
#include <cstdint>
#include <string>

#include "modules/controls/pgDisplayControl.h"

namespace tarvo {

class TuButton;
class TuListBox;

// Callback ids of the fader's setting inlets.
enum TFaderInletId : intptr_t {
    idFaderMin = 0xA02,
    idFaderMax = 0xA03,
    idFaderSymbol = 0xA05,
    idFaderColor = 0xA06,
    idFaderPrecision = 0xA07,
    idFaderScale = 0xA08,
    idFaderIncrement = 0xA12,
    idFaderDecrement = 0xA13
};

class TpgControl_Fader_Horizontal : public TuDisplayControl {
  public:
    using TuDisplayControl::TuDisplayControl;

    // ---- Added virtual operations ----
    virtual void CreateControlInForm();
    virtual std::string getDefaultCaption();

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void CreateControls() override;
    void EditSettingsCallBackProcModule() override;
    void ArrowUpKey() override;
    void ArrowDownKey() override;
    void IncrementValue(float AValue) override;
    void DecrementValue(float AValue) override;

    TuFader *min = nullptr, *max = nullptr, *symbol = nullptr, *Couleur = nullptr, *incValue = nullptr;
    TuListBox *logScale = nullptr, *precision = nullptr, *WrapMode = nullptr;
    TuButton *increment = nullptr, *decrement = nullptr;

  protected:
    // The MIDI-note variants: note flow and range 0..127, integers, no symbol or precision inlet.
    void MakeMidiNotes();
    // The step of an arrow key: "inc-dec value", a tenth of it with Shift.
    float ArrowStep() const;
    bool ArrowsEnabled() const;
    void ForgetControl(const TuFader* AControl) override;
    // The "color" inlet follows the control's global colour.
    void ShowGlobalColor();
};

class TpgControl_Knob : public TpgControl_Fader_Horizontal {
  public:
    using TpgControl_Fader_Horizontal::TpgControl_Fader_Horizontal;
    void CreateControls() override;
    void CreateControlInForm() override;
    std::string getDefaultCaption() override;
};

class TpgControl_Fader_MIDI_Notes : public TpgControl_Fader_Horizontal {
  public:
    using TpgControl_Fader_Horizontal::TpgControl_Fader_Horizontal;
    void CreateControls() override;
    void CreateControlInForm() override;
};

class TpgControl_Knob_MIDI_Notes : public TpgControl_Knob {
  public:
    using TpgControl_Knob::TpgControl_Knob;
    void CreateControls() override;
    void CreateControlInForm() override;
};

class TpgControl_Fader_Vertical_Legacy : public TpgControl_Fader_Horizontal {
  public:
    using TpgControl_Fader_Horizontal::TpgControl_Fader_Horizontal;
    void CreateControls() override;
    void CreateControlInForm() override;
};

class TpgControl_Fader_Vertical : public TpgControl_Fader_Horizontal {
  public:
    using TpgControl_Fader_Horizontal::TpgControl_Fader_Horizontal;
    void CreateControls() override;
    void CreateControlInForm() override;
};

} // namespace tarvo
