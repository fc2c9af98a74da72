#pragma once
// TuSwitch: the two-state control (on/off inlets, LEDs, play and expander
// switches, menu and tool-bar image switches). The value is the first element
// of EVT: ON at FMax, OFF at FMin, whatever the flow type; an empty or null
// event is never ON. IsOn and IsOff are the tests every subsystem uses.
//
// Radio groups: owners list their switches (AddInGroupsList) in the one
// process-wide list; switches whose Group and GroupTarget are equal form a
// group. The list is guarded, and a switch leaves it when it is destroyed.
//
// Threads: the value setters and Flash may run on any thread (engine, preset
// fades, remote input); the end of a flash always runs on the main thread
// through the "graphic" queue. The group operations run on the main thread.
#include <cstdint>
#include <string>

#include "controls/standard/uFader.h"

namespace tarvo {

class TuSwitch : public TuFader {
  public:
    // CreateSwitch: TuParameter's constructor (no fader defaults) and the
    // switch's own: 77 x 14, flow type SWITCH, range 0..1.
    TuSwitch(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt);
    ~TuSwitch() override;

    // ---- Named constructors; C is TuSwitch or a class derived from it. ----
    template <class C = TuSwitch>
    static C* CreateSwitch(TuComponent* O, const std::string& Capt, float L, float T, int32_t AGroup = 0,
                           void* AGroupTarget = nullptr) {
        C* s = new C(O, L, T, 160, 14, Capt);
        s->InitSwitch(AGroup, AGroupTarget);
        return s;
    }
    template <class C = TuSwitch>
    static C* CreateRightLed(TuComponent* O, const std::string& Capt, float L, float T) {
        return Made<C>(O, Capt, L, T, &TuSwitch::InitRightLed);
    }
    template <class C = TuSwitch>
    static C* CreateLeftLed(TuComponent* O, const std::string& Capt, float L, float T) {
        return Made<C>(O, Capt, L, T, &TuSwitch::InitLeftLed);
    }
    template <class C = TuSwitch>
    static C* CreateActivityLed(TuComponent* O, const std::string& Capt, float L, float T) {
        return Made<C>(O, Capt, L, T, &TuSwitch::InitActivityLed);
    }
    template <class C = TuSwitch>
    static C* CreateTriggerLed(TuComponent* O, const std::string& Capt, float L, float T) {
        return Made<C>(O, Capt, L, T, &TuSwitch::InitTriggerLed);
    }
    template <class C = TuSwitch>
    static C* CreateDoubleSwitch(TuComponent* O, const std::string& Capt, float L, float T) {
        return Made<C>(O, Capt, L, T, &TuSwitch::InitDoubleSwitch);
    }
    template <class C = TuSwitch>
    static C* CreatePlaySwitch(TuComponent* O, const std::string& Capt, float L, float T) {
        return Made<C>(O, Capt, L, T, &TuSwitch::InitPlaySwitch);
    }
    template <class C = TuSwitch>
    static C* CreateCircleSwitch(TuComponent* O, const std::string& Capt, float L, float T) {
        return Made<C>(O, Capt, L, T, &TuSwitch::InitCircleSwitch);
    }
    template <class C = TuSwitch>
    static C* CreateExpander(TuComponent* O, const std::string& Capt, float L, float T) {
        return Made<C>(O, Capt, L, T, &TuSwitch::InitExpander);
    }
    template <class C = TuSwitch>
    static C* CreateBitMapSwitch(TuComponent* O, const std::string& Capt, float L, float T,
                                 const std::string& BitMapFileName, bool AisMouseOverSwitch) {
        return MadeImage<C>(O, Capt, L, T, &TuSwitch::InitBitMapSwitch, BitMapFileName, AisMouseOverSwitch);
    }
    template <class C = TuSwitch>
    static C* CreateBigMenuSwitch(TuComponent* O, const std::string& Capt, float L, float T,
                                  const std::string& BitMapFileName, bool AisMouseOverSwitch) {
        return MadeImage<C>(O, Capt, L, T, &TuSwitch::InitBigMenuSwitch, BitMapFileName, AisMouseOverSwitch);
    }
    template <class C = TuSwitch>
    static C* CreateSmallMenuSwitch(TuComponent* O, const std::string& Capt, float L, float T,
                                    const std::string& BitMapFileName, bool AisMouseOverSwitch) {
        return MadeImage<C>(O, Capt, L, T, &TuSwitch::InitSmallMenuSwitch, BitMapFileName,
                            AisMouseOverSwitch);
    }
    template <class C = TuSwitch>
    static C* CreateToolBarSwitch(TuComponent* O, const std::string& Capt, float L, float T,
                                  const std::string& BitMapFileName, bool AisMouseOverSwitch) {
        return MadeImage<C>(O, Capt, L, T, &TuSwitch::InitToolBarSwitch, BitMapFileName, AisMouseOverSwitch);
    }

    // The construction steps, each running the step it is built on first.
    void InitSwitch(int32_t AGroup, void* AGroupTarget);
    void InitRightLed();
    void InitLeftLed();
    void InitActivityLed();
    void InitTriggerLed();
    void InitDoubleSwitch();
    void InitPlaySwitch();
    void InitCircleSwitch();
    void InitExpander();
    void InitBitMapSwitch(const std::string& BitMapFileName, bool AisMouseOverSwitch);
    void InitBigMenuSwitch(const std::string& BitMapFileName, bool AisMouseOverSwitch);
    void InitSmallMenuSwitch(const std::string& BitMapFileName, bool AisMouseOverSwitch);
    void InitToolBarSwitch(const std::string& BitMapFileName, bool AisMouseOverSwitch);

    // ---- Tests (no side effects) ----
    bool IsOn() const { return IsOnEvent(*EVT); }
    // IsOn of a switch's event: EVT never moves, so an owner reading the
    // switch every block may keep the event and skip the switch.
    static bool IsOnEvent(const TEVT& E);
    bool IsOff() const;
    bool IsOnArray() const;
    virtual TAlphaColor GetOnColor() const { return FOnColor; }
    TAlphaColor GetQuickColor() const override { return FOnColor; }
    // The class name, then "_led", "_play", "_circle" or "_double" for layouts 1 to 4.
    std::string GetSettingsExtension() const override;

    // ---- Setters (any thread) ----
    // No rounding, no clipping; a null or empty event always takes the value.
    void SetValue(float value, bool doRecord) override;
    void SetFaderPosition(float Avalue, bool doRecord) override { SetValue(Avalue, doRecord); }
    // Limited to 0..1 (not to the range); never notifies or records.
    void SetValueNoCallBack(float value) override;
    // Rounded half to even first.
    void SetValueVariant(const TVariant& Avalue) override;
    void SetEVTValue(TEVT* PEV) override;
    void SetONValue() { SetValue(EVT->FMax, true); }
    void SetOFFValue();
    // Switching ON is never delayed; a fade to OFF keeps the switch ON for the
    // fade time, then switches it OFF.
    void SetValuePresetFade(float Avalue, float AFadeTime, int32_t AShape, TLongBool AFadeEnabled) override;
    void Randomize() override;
    void SetRecordedValue(float X, float Y, float Z) override;
    // Lights the LED for two display refresh periods; a running flash swallows the call.
    void Flash();
    // The end of a flash (posted by Flash, main thread).
    void EndFlash(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam);

    // ---- Look (main thread) ----
    // A mouse-over switch also makes its tinted looks from the same file.
    void SetUserBackGroundBitmapName1(const std::string& S) override;
    void SetQuickColor(TAlphaColor Col) override;
    void ResetRemoteLine() override;
    void CreateBasicDesignSettings() override;
    void CreateOptionalDesignSettings() override {}

    // ---- Radio groups (main thread) ----
    void AddInGroupsList();
    void RemoveFromGroupsList();
    // Switches the other members of this switch's group OFF (Group 0: none).
    void ResetGroupBox();
    // True unless another live member of that group (with this GroupTarget) is ON.
    bool ToutGroupBoxEteint(int32_t group) const;

    // ---- Fields ----
    TAlphaColor FOnColor = 0, FOffColor = 0;
    TAlphaColor SmallLedONColor = 0, SmallLedOFFColor = 0;
    float SmallLedOpacity = 0;
    float LedSizeFactor = 0;
    TSharedBool32 EstAllume; // a flash is lit (any thread)
    TLongBool LedAtLeft = 0, roundLed = 0, plainLed = 0;
    bool FisMouseOverSwitch = false;
    TAlphaColor FontONColor = 0, FontOFFColor = 0, BorderONColor = 0, BorderOFFColor = 0;
    std::string OffCaption;
    bool canBeArray = false;
    int32_t layout = 0; // 0 normal, 1 LED, 2 play triangle, 3 circle, 4 double
    TLongBool ShowSmallLed = 0;
    int32_t SmallLedLayout = 0; // 0 circle, 1 bar
    bool OffValueIsNull = false;
    int32_t Group = 0; // 0: no group
    void* GroupTarget = nullptr;
    TLongBool SetOnValueOnFlash = 0;
    bool FlashEvenNotVisible = false;
    bool isTriggerLed = false;

  private:
    // The switch's own colours derived from one colour (the part of SetQuickColor after the fader's).
    void DeriveSwitchColors(TAlphaColor Col);
    template <class C>
    static C* Made(TuComponent* O, const std::string& Capt, float L, float T, void (TuSwitch::*AInit)()) {
        C* s = new C(O, L, T, 160, 14, Capt);
        (s->*AInit)();
        return s;
    }
    template <class C>
    static C* MadeImage(TuComponent* O, const std::string& Capt, float L, float T,
                        void (TuSwitch::*AInit)(const std::string&, bool), const std::string& AFile,
                        bool AMouseOver) {
        C* s = new C(O, L, T, 160, 14, Capt);
        (s->*AInit)(AFile, AMouseOver);
        return s;
    }
    // The paired parameter follows (step 2 of SetValue).
    void MirrorToPair(float value, bool doRecord);
    void SetImage1(const std::string& AFile);
};

// Created by class by the play and double switch control modules, recognised
// by class by the grid; adds nothing.
class TuPlaySwitch : public TuSwitch {
  public:
    using TuSwitch::TuSwitch;
};

} // namespace tarvo
