#pragma once
// The two-state control modules: the switch (9) with its led (104), play
// (729) and double (762) variants, and the button (8).
//
// A switch holds free ON and OFF values, captions for both states and a radio
// group ("group 1" to "group 16" of its root patch or of its workspace) with
// an optional "at least one" rule. The group rule changes other switches
// through their own modules' edit rule (their patches' locks), so a change of
// the switch posts it (WParam idSwitchGroupRule) to the main queue, where it
// runs with no patch lock held: two patch locks are never taken nested, and a
// rule asked while the patch loads finds every member of its group made.
// Every run reads the switches' states as they are when it runs, so two
// members switched on at once from two threads settle on one of them.
//
// The button sends its ON value for exactly one block when it is pressed:
// its Process (patch thread) puts it back to OFF in the next block.
#include <cstdint>
#include <string>

#include "modules/controls/pgDisplayControl.h"

namespace tarvo {

class TuSwitch;
class TuButton;
class TuListBox;

// The group rule, posted to the switch module.
inline constexpr intptr_t idSwitchGroupRule = 0xFA02;

class TpgControl_Switch : public TuDisplayControl {
  public:
    using TuDisplayControl::TuDisplayControl;
    ~TpgControl_Switch() override;

    virtual void CreateControlInForm(const std::string& cap);

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void doReset() override;
    void CreateSettings() override;
    void CreateControls() override;
    void EditSettingsCallBackProcModule() override;

    TuSwitch* Switch() const;
    // Posts the group rule to the main thread.
    void GroupRule();

    TuFader *OFFcapt = nullptr, *Couleur = nullptr, *ONvalue = nullptr, *OFFvalue = nullptr;
    TuListBox *groupTarget = nullptr, *group = nullptr, *ResetOption = nullptr;
    TuSwitch *AtLeastOne = nullptr, *OffValueIsNull = nullptr;
    TuButton *Toggle = nullptr, *SetOff = nullptr, *SetOn = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;
    void ApplyGroupRule();
    // Registers the switch made by CreateControlInForm as the control in form.
    void RegisterSwitch(TuSwitch* S);
};

class TpgControl_Led : public TpgControl_Switch {
  public:
    using TpgControl_Switch::TpgControl_Switch;
    void CreateControls() override;
};

class TpgControl_Play_Switch : public TpgControl_Switch {
  public:
    using TpgControl_Switch::TpgControl_Switch;
    void CreateControls() override;
    void CreateControlInForm(const std::string& cap) override;
};

class TpgControl_Switch_Double : public TpgControl_Switch {
  public:
    using TpgControl_Switch::TpgControl_Switch;
    void CreateControls() override;
    void CreateControlInForm(const std::string& cap) override;
};

class TpgControl_Button : public TuDisplayControl {
  public:
    using TuDisplayControl::TuDisplayControl;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateSettings() override;
    void Process() override;
    void CreateControls() override;
    void EditSettingsCallBackProcModule() override;

    TuButton* Button() const;

    TuFader *Couleur = nullptr, *ONvalue = nullptr, *OFFvalue = nullptr;
    TuSwitch* OffValueIsNull = nullptr;
    // The button's value at the end of the previous block (patch thread).
    float oldControlInFormvalue = 0;

  protected:
    void ForgetControl(const TuFader* AControl) override;
};

} // namespace tarvo
