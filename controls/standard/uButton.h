#pragma once
// TuButton: the push button, a trigger control whose value jumps to its on
// value (FMax) while pressed and falls back to its off value (FMin), or to a
// null event with OffValueIsNull, on release. Only the press is reported.
// Trigger inlets, tool-bar and menu buttons are buttons. This is the model
// half; painting and the mouse belong to its visual.
//
// Threads: as TuFader: the value setters from any thread, the rest on the
// main thread.
#include <cstdint>
#include <string>

#include "controls/standard/uFader.h"

namespace tarvo {

class TuButton : public TuFader {
  public:
    // TuParameter's constructor only: none of the fader defaults apply.
    TuButton(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt);

    template <class C = TuButton>
    static C* CreateButton(TuComponent* O, const std::string& Capt, float L, float T,
                           bool AisMouseOverButton) {
        C* b = new C(O, L, T, 77, 14, Capt);
        b->InitButton(AisMouseOverButton);
        return b;
    }
    template <class C = TuButton>
    static C* CreateBigMenuButton(TuComponent* O, const std::string& Capt, float L, float T,
                                  const std::string& BitMapFileName, bool AisMouseOverButton) {
        C* b = new C(O, L, T, 77, 14, Capt);
        b->InitBigMenuButton(BitMapFileName, AisMouseOverButton);
        return b;
    }
    template <class C = TuButton>
    static C* CreateSmallMenuButton(TuComponent* O, const std::string& Capt, float L, float T,
                                    const std::string& BitMapFileName, bool AisMouseOverButton) {
        C* b = new C(O, L, T, 77, 14, Capt);
        b->InitSmallMenuButton(BitMapFileName, AisMouseOverButton);
        return b;
    }
    void InitButton(bool AisMouseOverButton);
    void InitBigMenuButton(const std::string& BitMapFileName, bool AisMouseOverButton);
    void InitSmallMenuButton(const std::string& BitMapFileName, bool AisMouseOverButton);

    // ---- Value (any thread) ----
    // Reports only a press (a change away from FMin); a value of exactly 1 hilites.
    void SetValue(float value, bool doRecord) override;
    // One element: that value; more: the largest; empty or null: ignored.
    void SetEVTValue(TEVT* PEV) override;
    void SetONValue() { SetValue(EVT->FMax, true); }
    // The release: FMin without report, or a null event (reported once).
    void SetOFFValue();
    // A press at (X, Y) in the button's pixels: queued for the next quantize
    // point when the button quantizes and the transport runs; ignored outside
    // the button; else FMax, hilite, record, repaint, report.
    void DoPressButton(float X, float Y);
    void SetRecordedValue(float X, float Y, float Z) override;

    // ---- Look and saving (main thread) ----
    // A mouse-over button also makes its tinted looks from the same file.
    void SetUserBackGroundBitmapName1(const std::string& S) override;
    void SetQuickColor(TAlphaColor Col) override;
    TAlphaColor GetQuickColor() const override { return GetBackColor(); }
    void SetGlobalColor(TAlphaColor Col, int32_t RecursiveIndex) override;
    void CreateOptionalDesignSettings() override;
    void LoadSettings(TuMemIniFile& AIniFile, int32_t TabNum, const std::string& nam, bool preset,
                      TSettingsLineType ASettingType) override;
    void LoadClickedBackGroundBitMap(const std::string& /*fname*/) {}
    void LoadClickedBackgroundBitMap();
    // Settings lines and the recording only: a button's value is never saved.
    void doSaveData(TuMemIniFile& AIniFile, const std::string& name, bool AIsPreset) override;
    void doLoadData(TuMemIniFile& AIniFile, const std::string& name, bool AIsPreset) override;

    // ---- Fields ----
    bool FisMouseOverButton = false; // foreground and mouse-over images instead of a background image
    std::string AdditionalInfo;      // a second text, right-aligned
    TAlphaColor AdditionalInfoFontColor = 0;
    TLongBool OffValueIsNull = 0;
    bool isTriggerOut = false; // kept for the owner
};

} // namespace tarvo
