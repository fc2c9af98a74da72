// TuButton: construction, the press and release rules, and the look.
#include "controls/standard/uButton.h"
#include "controls/standard/uOwnRecord.h"
#include "controls/values/uParameterEdit.h"

#include "core/base/uPolicies.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"

namespace tarvo {

// Models a push button on the fader's value event: a press stores FMax, a release stores FMin or
// makes the event null, and reports go out on the press and on the step to null. The constructor
// takes the bare fader path, so an Init step must follow it; each menu variant runs the plainer
// one first and then overrides it. SetEVTValue, and SetOFFValue unless OffValueIsNull is set, end
// in SetValue, whereas DoPressButton writes the event itself. Saving and loading cover the
// control's own record and its recording, not the value.
TuButton::TuButton(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt)
    : TuFader(TBare{}, AOwner, L, T, W, H, Capt) {}

void TuButton::InitButton(bool AisMouseOverButton) {
    SetFlowType(TRIGGER);
    SavedInPreset = 0;
    CaptionHAlignment = 0;
    ShowValue = 0;
    SetEditEnabled(true);
    CanOSCLearn = CanTimecodeLearnTrigger = CanAnimate = IgnoreOscLearnZeroValue = LongBoolTrue;
    CanMapValue = 0;
    SetRoundSize(4);
    FisMouseOverButton = AisMouseOverButton;
    SetQuickColor(Palette(clg4));
    AdditionalInfoFontColor = Palette(clFontColored);
    FForeGroundColor = Palette(clMenuForeGround);
    FMouseOverColor = Palette(clMenuMouseOver);
}

// InitButton has to run first: it sets FisMouseOverButton and the two tint colours, which the
// bitmap setter below uses, and its quick colour fills the background that SetBackColor(0) then
// clears.
void TuButton::InitBigMenuButton(const std::string& BitMapFileName, bool AisMouseOverButton) {
    InitButton(AisMouseOverButton);
    SetWidth(34);
    SetHeight(34);
    if (!BitMapFileName.empty()) SetUserBackGroundBitmapName1(BitMapFileName);
    SetBackColor(0);
    FShowCaption = 0;
    CanRemote = CanEditCommands = CanEditSettings = dontDrawSelected = LongBoolTrue;
    CanBind = CanQuantize = 0;
    SetRoundSize(0);
}

// The size is two thirds of the big button's: (34 + 34) / 3 gives about 22.67 pixels each way.
void TuButton::InitSmallMenuButton(const std::string& BitMapFileName, bool AisMouseOverButton) {
    InitBigMenuButton(BitMapFileName, AisMouseOverButton);
    SetWidth((34.0f + 34.0f) / 3.0f);
    SetHeight((34.0f + 34.0f) / 3.0f);
    SetShowBorder(false);
    SetBorderWidth(0);
    CanBeSelected = 0;
}

void TuButton::SetUserBackGroundBitmapName1(const std::string& S) {
    if (S == FUserBackGroundBitmapName1) return;
    TuFader::SetUserBackGroundBitmapName1(S);
    if (FisMouseOverButton) SetMouseOverAndForeGroundBitMaps(S);
}

void TuButton::SetValue(float value, bool doRecord) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    TEVT& e = *EVT;
    // The length test lets an equal value through while the event is null or empty, so that it
    // gets one element again.
    if (value == e.Pvalue[0] && e.Flen > 0) return;
    // Decided before the cell is overwritten. With FMin 0, going from 0 to 1 is a press; 1 to 0.5,
    // or 1 to 0, is stored without a report.
    const bool pressed = value != e.FMin && e.Pvalue[0] == e.FMin;
    e.setLen(1);
    e.Pvalue[0] = value;
    if (pressed) {
        doCallBack1(0);
        // The report may have freed the button, so the registry is asked before any member is used
        // again.
        if (!IsLive(this)) return;
    }
    if (doRecord) ProcessRecord(value, 0, 0);
    if (e.Pvalue[0] == 1.0f) Hilite(true);
}

// Taking the largest element makes a list such as {0, 1, 0} a press although its first element
// equals an FMin of 0.
void TuButton::SetEVTValue(TEVT* PEV) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    if (!PEV) return;
    if (PEV->Flen == 1)
        SetValue(PEV->Pvalue[0], true);
    else if (PEV->Flen > 1)
        SetValue(PEV->MaxEVT(), true);
}

void TuButton::SetOFFValue() {
    if (!OffValueIsNull) {
        SetValue(EVT->FMin, true);
        return;
    }
    // Read before the event turns null, so a second release finds a length of -1 and reports
    // nothing. The cell gets FMin because SetValue recognises the next press by the cell, not by
    // the length.
    const bool hadValue = EVT->Flen > 0;
    EVT->Pvalue[0] = EVT->FMin;
    if (hadValue) {
        EVT->setLen(-1);
        doCallBack1(0);
    }
}

void TuButton::DoPressButton(float X, float Y) {
    TStandardControlServices& svc = StandardControlServices();
    // A queued press returns here with value and look unchanged. If either service entry is empty,
    // the press takes effect at once.
    if (RemoteLine().Quantize > 0 && svc.TransportRunning && svc.TransportRunning() && svc.AddQuantizedChange) {
        svc.AddQuantizedChange(this, RemoteLine().Quantize, LookAheadQuantize != 0, EVT->FMax);
        return;
    }
    // The right and bottom edges are outside: at a width of 77, X = 76.9 hits and X = 77 does not.
    if (X < 0 || Y < 0 || X >= GetWidth() || Y >= GetHeight()) return;
    EVT->setLen(1);
    EVT->Pvalue[0] = EVT->FMax;
    Hilite(true);
    ProcessRecord(EVT->FMax, 0, 0);
    RepaintIfVisible();
    // Comes last because the callback may free the button. Unlike SetValue, this reports even when
    // the value was already FMax.
    doCallBack1(0);
}

// The fader's version calls the virtual SetValue, so a replayed value follows the button's press
// rule and is not recorded again.
void TuButton::SetRecordedValue(float X, float Y, float Z) {
    TuFader::SetRecordedValue(X, Y, Z);
}

void TuButton::SetQuickColor(TAlphaColor Col) {
    TuFader::SetQuickColor(Col);
    SetBackColor(Col);
    // A luminance of 0.5 gets the light caption font; 0.7 and above get clg3.
    FCaptionFontColor = ColorLuminance(Col) < 0.7f ? Palette(clFontLight) : Palette(clg3);
}

void TuButton::SetGlobalColor(TAlphaColor Col, int32_t RecursiveIndex) {
    TuFader::SetGlobalColor(Col, RecursiveIndex);
    SetBackColor(Col);
}

void TuButton::CreateOptionalDesignSettings() {
    // None of the fader's design lines: only the tab.
    if (CanEditDesign) AddSettingsTab("tab_design");
}

void TuButton::LoadSettings(TuMemIniFile& AIniFile, int32_t TabNum, const std::string& nam, bool preset,
                            TSettingsLineType ASettingType) {
    TuFader::LoadSettings(AIniFile, TabNum, nam, preset, ASettingType);
    LoadClickedBackgroundBitMap();
}

void TuButton::LoadClickedBackgroundBitMap() {
    RepaintIfVisible();
}

// A button without a key name saves nothing. DontNeedSave holds back only the recording, since the
// own record is written before that test.
void TuButton::doSaveData(TuMemIniFile& AIniFile, const std::string& S, bool AIsPreset) {
    const std::string N = SavedKeyName();
    if (N.empty()) return;
    if (!AIsPreset) SaveOwnRecord(*this, AIniFile, S + N);
    if (DontNeedSave) return;
    if (!KioskPolicy.ModeNoRecAutomation.IsOn() && CanRecord) SaveRecord(AIniFile, S + N);
}

// Keep these conditions and the key S + N in step with doSaveData, or saved data will not be found
// again.
void TuButton::doLoadData(TuMemIniFile& AIniFile, const std::string& S, bool AIsPreset) {
    const std::string N = SavedKeyName();
    if (N.empty()) return;
    if (!AIsPreset) LoadOwnRecord(*this, AIniFile, S + N);
    if (DontNeedSave) return;
    if (!KioskPolicy.ModeNoRecAutomation.IsOn() && CanRecord) LoadRecord(AIniFile, S + N);
}

} // namespace tarvo
