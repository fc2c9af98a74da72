// TuSynchroPanel: construction, controls, callbacks, settings, files,
// presets and tap tempo (the clock is in TuSynchroClock.cpp).
#include "engine/synchro/TuSynchroPanel.h"

#include <algorithm>
#include <cmath>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uBasicUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uSharedRecords.h"
#include "engine/synchro/uSynchroTime.h"

namespace tarvo {

namespace {

constexpr const char* TabPropertiesName = "tab_properties";

void Hide(TuControlBase* C) {
    C->SetCanShow(false);
    C->SetVisible(false);
}

} // namespace

// One set of hooks for the whole program, made on the first call. A hook may be empty, so code
// here tests it before calling.
TSynchroServices& SynchroServices() {
    static TSynchroServices s;
    return s;
}

TuSynchroPanel::TuSynchroPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    // Both the clock and the tap tempo read time through this callable, so replacing it moves them
    // together.
    ElapsedMs = [] { return GetElapsedMs(); };
    // 1. The panel base.
    FAutoReorganization = LongBoolTrue;
    CanEditSettings = LongBoolTrue;
    CanEditCommands = LongBoolTrue;
    CanEditDesign = 0;
    ReorgAdjustHeightForAll = LongBoolTrue;
    CanSaveSettingSnapshots = 0;
    SetRoundSize(0);
    FShowHeader = 0;
    FShowCaption = 0;
    SetBorderWidth(0);
    SetBackColor(0);
    ReorganizeMargin = 1;
    ReorgSeparatorSize = 1;
    SetCanShow(!KioskPolicy.ModeNoSynchro.IsOn());
    SavedInPreset = LongBoolTrue;
    FadePresets = LongBoolTrue;
    HasSaveInPresetOptions = LongBoolTrue;
    HasFadePresetOptions = LongBoolTrue;
    CanRemote = 0;
    FHelpKey = "master-synchro-panel";
    SetSnapshotName("TARVO_MASTER_SYNCHRO_PANEL");
    SetHeight(65);
    SetCaption(tarvo::Translate("caption_synchro"));
    // 2.
    RestartCycleMsg = tarvo::Translate("trace_restart_cycle");
    // These texts are translated once here, so the click handlers only pass on a ready string.
    ResetMsg = tarvo::Translate("trace_reset");
    RestartBeginningMsg = tarvo::Translate("trace_restart_synchro");
    SynChrox2Msg = tarvo::Translate("trace_synchro_x2");
    SynchroDiv2Msg = tarvo::Translate("trace_synchro_/2");
    // 3. and 4.
    CreateControls();
    // 5.
    ParseBarList(StrBarList);
    // 6.
    TarvoSettings.MIDIAllNoteOffEvent.setLen(1);
    CreateAllNoteOffObject();
    // 7.
    DisplayMsg = true;
    // The first step with the switch on will start from zero, including samplePos and the
    // timecode.
    restartBeginningAsked = true;
    // The value for no timecode received, which lets the generator run from the start.
    LastReceiveTimecodeTime = -1;
    Publish();
    SetVisible(true);
}

TuSynchroPanel::~TuSynchroPanel() {
    // Only the installed master takes itself out. Destroying another synchro panel must leave the
    // master in place.
    if (MasterSynchro() == this) InstallMasterSynchro(nullptr);
}

// Must run before the constructor's first ParseBarList, which writes to the length, duration and
// tempo faders through CalcLength. The order of creation also matters to the moreBtn and the
// timecode column, which are placed after the controls made just before them.
void TuSynchroPanel::CreateControls() {
    const TCallBackProc own = MakeCallBack<&TuSynchroPanel::CallBack>(this);
    // Controls marked ADirect wait in this list and get DirectCallBackProc in the last loop.
    // CallBack uses controls such as BarLed and Timecode that are made later than the faders whose
    // changes lead to them, so an earlier direct call could meet a control that does not exist
    // yet.
    std::vector<TuFader*> direct;
    // Gives a control its id and the panel's handler. CallBack finds its case by this id, so a
    // control that needs a reaction must have both an id here and a case there.
    auto ids = [&](TuFader* C, intptr_t AId, bool ADirect) {
        C->CallBackID = AId;
        C->CallBackProc = own;
        if (ADirect) direct.push_back(C);
    };
    // The more controls show only while the panel shows more.
    auto more = [](TuControlBase* C, float W) {
        // Unlike Hide, this clears only CanShow. Controls set up this way are the ones ShowMore
        // turns on and off, and a new one has to be added to the list there as well.
        C->SetWidth(W);
        C->SetCanShow(false);
    };
    auto remote = [](TuControlBase* C) {
        C->CanRemote = LongBoolTrue;
        C->canBeInCluster = LongBoolTrue;
    };

    onOff = TuSwitch::CreatePlaySwitch(this, "on-off", 0, 0);
    onOff->SetWidth(14);
    onOff->SetHeight(14);
    onOff->SetSnapshotName("TARVO_SYNCHRO_PANEL_ONOFF");
    // The clock is on from the start; the value is set before the control has its callback.
    onOff->SetValueNoCallBack(1);
    ids(onOff, idSynchroOnOff, true);
    remote(onOff);
    onOff->SetVisible(true);

    TempoFader = TuFader::CreateFloatSlider(this, "tempo", 0, 0, "", "%5.2f");
    TempoFader->SetSnapshotName("TARVO_SYNCHRO_PANEL_TEMPO");
    TempoFader->EVT->MinMaxNoLimit = 1;
    TempoFader->ShowFader = 0;
    TempoFader->SetWidth(60);
    TempoFader->ValueFontSizeFactor = 0.55f;
    // Sets the range and the scale before the default tempo is written. The large scale comes
    // later, from the setting or from a loaded file.
    SetTempoScale(TempoFader, false);
    TempoFader->DefaultValue = DefaultTempo;
    TempoFader->SetValueNoCallBack(DefaultTempo);
    ids(TempoFader, idSynchroTempo, true);
    remote(TempoFader);
    TempoFader->SetVisible(true);
    oldTempo = DefaultTempo;

    // The panel's more button, right after the tempo fader.
    moreBtn = TuButton::CreateButton(this, "...", 0, 0, false);
    moreBtn->SetWidth(14);
    moreBtn->CallBackID = idShowHideMore;
    moreBtn->CallBackProc = own;
    // The button holds no state worth keeping, so it is left out of saved data.
    moreBtn->DontNeedSave = LongBoolTrue;
    moreBtn->SetVisible(true);

    TotalBarPositionFader = TuFader::CreateIntValue(this, "total bar position", 0, 0, "");
    TotalBarPositionFader->SetValueNoCallBack(1);
    TotalBarPositionFader->EVT->MinMaxNoLimit = 1;
    // Shown for information only: Process adds 1 to it at each bar start, and it cannot be edited
    // by hand.
    TotalBarPositionFader->SetEnabled(false);
    TotalBarPositionFader->DontNeedSave = LongBoolTrue;
    Hide(TotalBarPositionFader);

    nbBeatPerCycleFader = TuFader::CreateFloatSlider(this, "nb beat per cycle", 0, 0, "", "%.2f");
    nbBeatPerCycleFader->SavedName = "nbbeatcycl";
    nbBeatPerCycleFader->EVT->FMin = 1;
    nbBeatPerCycleFader->EVT->FMax = 1024;
    nbBeatPerCycleFader->LogScale = lsLog;
    // The start values here and on the next two faders (8, 2 and 4) are provisional. CalcLength
    // replaces them from the bar list: the sum of the lengths, the number of bars and the length
    // of the current bar.
    nbBeatPerCycleFader->SetValueNoCallBack(8);
    nbBeatPerCycleFader->ShowFader = 0;
    nbBeatPerCycleFader->SetWidth(21);
    Hide(nbBeatPerCycleFader);

    CycleLengthFader = TuFader::CreateIntSlider(this, "cycle length", 0, 0, "");
    CycleLengthFader->SavedName = "cycl";
    CycleLengthFader->EVT->FMin = 0;
    CycleLengthFader->EVT->FMax = 256;
    CycleLengthFader->LogScale = lsLog;
    CycleLengthFader->SetValueNoCallBack(2);
    CycleLengthFader->ShowFader = 0;
    CycleLengthFader->SetWidth(21);
    Hide(CycleLengthFader);

    BarLengthFader = TuFader::CreateFloatSlider(this, "bar length", 0, 0, "", "%.2f");
    BarLengthFader->SavedName = "bar";
    BarLengthFader->EVT->FMin = 0;
    BarLengthFader->EVT->FMax = 256;
    BarLengthFader->SetValueNoCallBack(4);
    BarLengthFader->ShowFader = 0;
    BarLengthFader->SetWidth(21);
    ids(BarLengthFader, idSynchroBarLength, false);
    Hide(BarLengthFader);

    CyclePositionFader = TuFader::CreateIntValue(this, "cycle position", 0, 0, "");
    CyclePositionFader->EVT->FMax = 1024;
    CyclePositionFader->SetValueNoCallBack(1);
    CyclePositionFader->SetSnapshotName("TARVO_SYNCHRO_PANEL_CYCLEPOS");
    CyclePositionFader->EditValueMouseMode = 2;
    CyclePositionFader->SetEnabled(false);
    CyclePositionFader->DontNeedSave = LongBoolTrue;
    ids(CyclePositionFader, -1, true);
    more(CyclePositionFader, 21);

    // Makes a disabled, hidden switch that the clock uses as a one-step signal. It is not saved,
    // since Process clears it at the start of each step.
    auto led = [&](TuSwitch*& S, const std::string& ACaption, const std::string& ASaved, bool ATrigger) {
        S = TuSwitch::CreateSwitch(this, ACaption, 0, 0);
        S->SavedName = ASaved;
        if (ATrigger) S->EVT->FlowType = TRIGGER;
        S->SetEnabled(false);
        S->DontNeedSave = LongBoolTrue;
        Hide(S);
    };
    // Durations are worked out by CalcLength from the bar list and the tempo, so they are not
    // saved either.
    auto duration = [&](TuFader*& F, const std::string& ACaption) {
        F = TuFader::CreateIntValue(this, ACaption, 0, 0, "ms");
        F->EVT->FMin = 0;
        F->EVT->FMax = 2147483648.0f;
        F->EVT->MinMaxNoLimit = 1;
        F->DontNeedSave = LongBoolTrue;
        Hide(F);
    };
    // The caption tells more than the member name: Process lights CycleLed at each bar start,
    // BarLed also at beats, and StartCycleLed at the start of the cycle.
    led(CycleLed, "bar trigger", "cycle led", true);
    duration(CycleDurationFader, "cycle duration");
    CycleDurationFader->EditValueMouseMode = 2;

    BarPositionfader = TuFader::CreateIntValue(this, "bar position", 0, 0, "");
    BarPositionfader->EVT->FMax = 1024;
    BarPositionfader->SetValueNoCallBack(1);
    BarPositionfader->SetSnapshotName("TARVO_SYNCHRO_PANEL_BARPOS");
    BarPositionfader->EditValueMouseMode = 2;
    BarPositionfader->DontNeedSave = LongBoolTrue;
    // A change of this position reaches CallBack, which lights BarLed. The eighth and sixteenth
    // positions work the same way with their own leds.
    ids(BarPositionfader, idSynchroBarPosition, true);
    more(BarPositionfader, 21);

    led(BarLed, "beat trigger", "bar led", true);
    duration(BarDurationFader, "bar duration");

    EightPositionFader = TuFader::CreateIntValue(this, "8 position", 0, 0, "");
    EightPositionFader->SetValueNoCallBack(1);
    EightPositionFader->EditValueMouseMode = 2;
    EightPositionFader->DontNeedSave = LongBoolTrue;
    ids(EightPositionFader, idSynchroEightPosition, true);
    Hide(EightPositionFader);
    led(EightLed, "8 trigger", "8 led", false);

    SixteenPosition = TuFader::CreateIntValue(this, "16 position", 0, 0, "");
    SixteenPosition->SetValueNoCallBack(1);
    SixteenPosition->SetEnabled(false);
    SixteenPosition->DontNeedSave = LongBoolTrue;
    ids(SixteenPosition, idSynchroSixteenPosition, true);
    Hide(SixteenPosition);
    led(SixteenLed, "16 trigger", "16 led", false);
    led(StartCycleLed, "cycle trigger", "start cycle", true);

    auto button = [&](TuButton*& B, const std::string& ACaption, const std::string& ASnapshot, intptr_t AId,
                      bool ADirect) {
        B = TuButton::CreateButton(this, ACaption, 0, 0, false);
        if (!ASnapshot.empty()) B->SetSnapshotName(ASnapshot);
        ids(B, AId, ADirect);
        remote(B);
    };
    // The button only raises a request through RestartClick; the position changes in the next
    // running step.
    button(RestartBtn, "START", "TARVO_SYNCHRO_PANEL_RESTART", idSynchroRestart, true);
    more(RestartBtn, 25);
    button(ResetTapBtn, "reset tap", "", idSynchroResetTap, false);
    // The reset button stays hidden even when the panel shows more, because ShowMore does not list
    // it.
    Hide(ResetTapBtn);
    button(TapBtn, "TAP", "TARVO_SYNCHRO_PANEL_TAP", idSynchroTap, true);
    more(TapBtn, 25);
    button(mult2Btn, "x2", "TARVO_SYNCHRO_PANEL_MULT2", idSynchroMult2, true);
    more(mult2Btn, 25);
    button(Div2Btn, "/2", "TARVO_SYNCHRO_PANEL_DIV2", idSynchroDiv2, true);
    more(Div2Btn, 25);

    // Large positions are shown as plain numbers and not saved, because the clock writes them at
    // each running step.
    auto ppq = [&](TuFader*& F, const std::string& ACaption) {
        F = TuFader::CreateFloatSlider(this, ACaption, 0, 0, "", "%g");
        F->EVT->FMin = 0;
        F->EVT->FMax = 2147483648.0f;
        F->DontNeedSave = LongBoolTrue;
        Hide(F);
    };
    ppq(CyclePPQposFader, "cycle ppq");
    CyclePPQposFader->EVT->MinMaxNoLimit = 1;
    // This one has an id, so an edited value moves the clock through SetPpqPos. The total below
    // has none and only shows the position.
    ids(CyclePPQposFader, idSynchroCyclePPQ, true);
    ppq(TotPPQposFader, "total ppq");

    // The timecode group starts a column of its own.
    ColSeparator3 = new TuColumnSeparator(this);
    Timecode = TuFader::CreateTimecode(this, "timecode", 0, 0);
    Timecode->EVT->setLen(4);
    Timecode->SetShowBorder(false);
    Timecode->SetWidth(90);
    Timecode->TransparentBackground = LongBoolTrue;
    Timecode->SetSnapshotName("TARVO_SYNCHRO_PANEL_TIMECODE");
    Timecode->DontNeedSave = LongBoolTrue;
    ids(Timecode, idSynchroTimecode, true);
    remote(Timecode);
    more(Timecode, 90);

    TimecodeON = TuSwitch::CreatePlaySwitch(this, "ON", 0, 0);
    TimecodeON->SavedName = "timecode on";
    TimecodeON->SetSnapshotName("TARVO_SYNCHRO_PANEL_TIMECODE_ON");
    // The generator is on by default and advances whenever no outside timecode is arriving.
    TimecodeON->SetValueNoCallBack(1);
    TimecodeON->SetHeight(15);
    TimecodeON->CaptionFontSizeFactor = 0.75f;
    TimecodeON->FOnColor = PaletteColors[clSwitchOnColored];
    TimecodeON->FOffColor = PaletteColors[clRed];
    ids(TimecodeON, idSynchroTimecodeOn, false);
    remote(TimecodeON);
    more(TimecodeON, 15);

    button(RestartTimecode, "START", "TARVO_SYNCHRO_PANEL_RESTART_TIMECODE", idSynchroRestartTimecode, true);
    RestartTimecode->SavedName = "start timecode";
    more(RestartTimecode, 15);

    // 4. Direct callbacks once every control exists.
    for (TuFader* c : direct)
        c->DirectCallBackProc = own;
}

void TuSynchroPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // A message may still arrive while the panel is being taken down; it is dropped before any
    // control is touched.
    if (IsDestroyed()) return;
    // Only control messages with LParam 0 are handled here. All others go to the base panel, as do
    // ids without a case below.
    if (LParam != 0 || Msg != MsgControl) {
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idSynchroBarList:
        ParseBarList(StrBarList);
        break;
    case idSynchroTimecodeOn:
        // The timecode digits turn red while the generator is switched off.
        Timecode->ValueFontColor = TimecodeON->IsOn() ? PaletteColors[clFontLight] : PaletteColors[clRed];
        Timecode->uFullPaint();
        break;
    case idSynchroRestartTimecode:
        Timecode->SetValue(0, false);
        // Previous and current position are set to 0 together, so TimecodeProcess sees no
        // difference and does not report a jump backwards.
        GlobPreviousTimecodePos = 0;
        GlobTimecodePos = 0;
        GlobSamplePos = 0;
        break;
    case idSynchroLinkedToMain:
        TempoChange();
        break;
    case idSynchroOnOff:
        if (onOff->EVT->GetValue() != 0) {
            TransportOn();
            // Starting a panel that is not local also turns on the main switch; a local one starts
            // alone.
            if (SynchroServices().SetMainSwitchOn && !isLocalSynchro) SynchroServices().SetMainSwitchOn();
            Send("USTART");
        } else {
            // The restart is asked for now and carried out at the next start, when Process runs
            // with the switch on.
            DoAutoRestart();
            TransportOff();
            Send("USTOP");
        }
        break;
    case idSynchroBarPosition:
        BarPositionfader->uFullPaint();
        // The led is cleared at the start of the next step. Process reads it at the end of the
        // present one as quantize level 3; the eighth and sixteenth leds below are levels 4 and 5.
        BarLed->SetValueNoCallBack(1);
        break;
    case idSynchroEightPosition:
        EightLed->SetValueNoCallBack(1);
        break;
    case idSynchroSixteenPosition:
        SixteenLed->SetValueNoCallBack(1);
        break;
    case idSynchroTempo:
        TempoChange();
        break;
    case idSynchroDiv2:
        div2Click();
        break;
    case idSynchroMult2:
        mult2Click();
        break;
    case idSynchroTap:
        TapClick();
        break;
    case idSynchroResetTap:
        ResetClick();
        break;
    case idSynchroRestart:
        RestartClick();
        break;
    case idSynchroLargeScale:
        // The setting changes the fader's range only, not the tempo in force.
        SetTempoScale(TempoFader, HugeTempoScale != 0);
        break;
    case idSynchroTimecode:
        // Moves the generator's position to the value entered; GlobPreviousTimecodePos is left to
        // TimecodeProcess.
        GlobTimecodePos = static_cast<double>(Timecode->EVT->GetValue());
        break;
    case idSynchroCyclePPQ:
        SetPpqPos(CyclePPQposFader->EVT->GetValue());
        break;
    default:
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TuSynchroPanel::CreateSettings() {
    TuPanel::CreateSettings();
    const TCallBackProc own = MakeCallBack<&TuSynchroPanel::CallBack>(this);
    int32_t t = GetSettingsTabNum(TabPropertiesName);
    // A negative number means that the tab does not exist yet; otherwise the lines join the tab
    // the base panel has made.
    if (t < 0) t = AddSettingsTab(TabPropertiesName);
    AddLineCaption(t, "list of bars", 0);
    AddLineCommaText(t, &StrBarList, "bar list", 160, false);
    // The callback belongs to the line added just before it, so a new line must not be put between
    // the two. Here it has an edited bar list compiled at once.
    SetLastSettingCallback(this, own, idSynchroBarList);
    AddLineCaption(t, "various", 0);
    AddLineLongBool(t, &AutoRestart, "auto restart");
    AddLineLongBool(t, &PerfectSync, "perfect synchro");
    AddLineLongBool(t, &ConnectedToMainONOFF, "linked to main ON-OFF");
    SetLastSettingCallback(this, own, idSynchroLinkedToMain);
    AddLineCaption(t, "tempo", 0);
    AddLineLongBool(t, &HugeTempoScale, "large scale");
    SetLastSettingCallback(this, own, idSynchroLargeScale);
    AddLineCaption(t, "timecode frame rate", 0);
    AddLineFloat(t, &frameRate, "frame rate", 0, "fps", 10, 60, 24, "%.2f");
    AddLineCaption(t, "visible controls", 0);
    AddPropertyLongBool(t, &onOff->FCanShow, "CanShow", "show on-off", onOff);
    AddPropertyLongBool(t, &TempoFader->FCanShow, "CanShow", "show tempo", TempoFader);
}

void TuSynchroPanel::EditSettingsCallBackProc() {
    TuPanel::EditSettingsCallBackProc();
    // The frame rate line is limited to 10..60; the master's rate serves every timecode text.
    frameRate = std::clamp(std::isfinite(frameRate) ? frameRate : 24.0f, 10.0f, 60.0f);
    // Only the installed master passes its rate on; another panel keeps its own frameRate to
    // itself.
    if (MasterSynchro() == this) SetMasterFrameRate(frameRate);
    // The switch and the start button follow the timecode display, so showing or hiding the
    // timecode takes the whole group along.
    const bool show = Timecode->GetCanShow();
    TimecodeON->SetCanShow(show);
    RestartTimecode->SetCanShow(show);
}

void TuSynchroPanel::ShowMore(bool AShow) {
    TuPanel::ShowMore(AShow);
    // The same nine controls that CreateControls sets up with its helper for the larger view.
    // Controls put away with Hide are not listed and stay hidden in both views.
    for (TuControlBase* c :
         std::initializer_list<TuControlBase*>{CyclePositionFader, BarPositionfader, RestartBtn, mult2Btn,
                                               Div2Btn, TapBtn, Timecode, TimecodeON, RestartTimecode}) {
        c->SetCanShow(AShow);
        c->SetVisible(AShow);
    }
    // The layout is redone last, once every control has its new visibility.
    Reorganize();
}

void TuSynchroPanel::SaveData(TuMemIniFile& AIniFile, const std::string& name) {
    AIniFile.WriteInteger(name, "VERSION", SynchroFileVersion);
    TuPanel::SaveData(AIniFile, name);
    // The tempo is also written under a name of its own, the panel's name followed by TEMPO.
    // LoadData builds the same name and must stay in step with it.
    TempoFader->SaveData(AIniFile, name + "TEMPO");
}

void TuSynchroPanel::LoadData(TuMemIniFile& AIniFile, const std::string& name) {
    // A file without a version reads as 0 and is therefore treated as an old one below.
    SaveVersion = static_cast<int32_t>(AIniFile.ReadInteger(name, "VERSION", 0));
    TuPanel::LoadData(AIniFile, name);
    TempoFader->LoadData(AIniFile, name + "TEMPO");
    if (SaveVersion <= 108) {
        // Older files carried default assignments on the tempo that now belong elsewhere.
        TRemoteLine& r = TempoFader->EditRemoteLine();
        // One match is enough to clear all three assignments. The device name is tested separately
        // and cleared on its own.
        if (r.keyString == "S" || r.keyString == "T" || r.ClusterName == "C1" || r.BindBusString == "X") {
            r.keyString.clear();
            r.ClusterName.clear();
            r.BindBusString.clear();
        }
        if (r.MIDIDeviceName == "APC MINI") r.MIDIDeviceName.clear();
    }
    // A rate that is not finite becomes 24 before the clamp, because std::clamp would let a value
    // that is not a number through.
    frameRate = std::clamp(std::isfinite(frameRate) ? frameRate : 24.0f, 10.0f, 60.0f);
    if (MasterSynchro() == this) SetMasterFrameRate(frameRate);
    // The file holds only the flag, so the range has to be set again from it.
    SetTempoScale(TempoFader, HugeTempoScale != 0);
    // The bar list is stored as text and must be compiled after each load. It comes after the
    // tempo, so a current bar with a tempo of its own wins over the tempo just loaded.
    ParseBarList(StrBarList);
}

// A preset holds just the tempo and the bar list, in a section named by the context and the
// panel's preset id. SetPresetStrRecursif reads the same two keys.
void TuSynchroPanel::GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& context, int32_t) {
    const std::string section = context + PresetUIDStr;
    AIniFile.WriteFloat(section, "V", Tempo());
    AIniFile.WriteString(section, "BARLIST", StrBarList);
}

void TuSynchroPanel::SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                                          int32_t, int32_t AShape) {
    const std::string section = context + PresetUIDStr;
    // The present tempo is the default, so a preset without this key leaves the tempo as it is.
    // The bar list below falls back to the present text in the same way.
    const double v = AIniFile.ReadFloat(section, "V", Tempo());
    // Only the tempo can fade over AFadeTime; the bar list changes at once. A stored tempo that is
    // not finite is skipped.
    if (std::isfinite(v))
        TempoFader->SetValuePresetFade(static_cast<float>(v), AFadeTime, AShape, FadePresets);
    StrBarList = AIniFile.ReadString(section, "BARLIST", StrBarList);
    ParseBarList(StrBarList);
}

// ---- tap tempo, doubling and halving ----

void TuSynchroPanel::TapClick() {
    const double now = ElapsedMs();
    // The last tap is kept in 64 bits: a 32-bit float of the program's clock
    // loses whole milliseconds after a few hours of running.
    delayms = static_cast<float>(now - FLastTapMs);
    // A long pause starts a new series. ResetClick also sets delayms to 0, so the pause itself is
    // not added to the sum below and the tap counts as the first.
    if (delayms > TapTimeoutMs) ResetClick();
    FLastTapMs = now;
    lastTimems = static_cast<float>(now);
    sumDelayms += delayms;
    nbTaps += 1;
    if (DisplayMsg) TraceToPanel("Tap" + std::to_string(nbTaps), true, tmTraceOnly);
    // A series of n taps has n - 1 gaps. Taps at 0, 500, 1000 and 1500 ms after a pause sum to
    // 1500, and 1500 / 3 gives 500 ms, or tempo 120. The test also avoids a division by zero on
    // the first tap.
    if (nbTaps > 1) moyDelayms = sumDelayms / static_cast<float>(nbTaps - 1);
    // The tempo is left alone until TapTempoNumber taps are in, and is then refined with each
    // further tap. It is rounded to a whole number: a mean of 510 ms gives 117.6, set as 118.
    if (nbTaps >= TapTempoNumber)
        TempoFader->SetValue(static_cast<float>(std::nearbyint(DelaymsToTempo(moyDelayms))), false);
    TapBtn->SetValueNoCallBack(0);
    TempoFader->uFullPaint();
}

// Clears the count and the sum but keeps the time of the last tap and the tempo already set.
// TapClick calls it too, after a pause longer than the timeout.
void TuSynchroPanel::ResetClick() {
    sumDelayms = 0;
    nbTaps = 0;
    delayms = 0;
    ResetTapBtn->SetValueNoCallBack(0);
    if (DisplayMsg) TraceToPanel(ResetMsg, true, tmTraceOnly);
}

void TuSynchroPanel::mult2Click() {
    const float t = Tempo();
    // Kept inside the limits on both sides: a doubling that would pass MaxTempo stops there.
    TempoFader->SetValue(std::max(std::min(2 * t, MaxTempo), MinTempo), false);
    CalcLength();
    TempoFader->uFullPaint();
    if (DisplayMsg) TraceToPanel(SynChrox2Msg, true, tmTraceOnly);
}

void TuSynchroPanel::div2Click() {
    // Halving can only cross the lower limit, so only that one is tested.
    TempoFader->SetValue(std::max(Tempo() * 0.5f, MinTempo), false);
    CalcLength();
    TempoFader->uFullPaint();
    if (DisplayMsg) TraceToPanel(SynchroDiv2Msg, true, tmTraceOnly);
}

// Chooses the fader's limits and curve from one of two tables. A null fader is ignored, and the
// value the fader holds is not written here.
void TuSynchroPanel::SetTempoScale(TuFader* TempoCB, bool HudgeScale) {
    if (!TempoCB) return;
    const TTempoScale& s = HudgeScale ? HugeTempoScaleRange : NormalTempoScale;
    TempoCB->EVT->FMin = static_cast<float>(s.min);
    TempoCB->EVT->FMax = static_cast<float>(s.max);
    TempoCB->LogScale = static_cast<TLogScale>(s.scale);
    TempoCB->uFullPaint();
}

void TuSynchroPanel::CreateAllNoteOffObject() {
    TEVT& e = TarvoSettings.MIDIAllNoteOffEvent;
    // The length must be set before the loop, which fills all 32 places.
    e.setLen(32);
    for (int32_t ch = 0; ch < 16; ++ch) {
        // The first 16 places carry 123 and the next 16 carry 120, one per channel, with channels
        // counted from 1. For ch = 0, places 0 and 16 are both for channel 1.
        e.SetMIDIArrayValue(ch, TMIDI{static_cast<uint8_t>(ch + 1), 176, 123, 0});
        e.SetMIDIArrayValue(16 + ch, TMIDI{static_cast<uint8_t>(ch + 1), 176, 120, 0});
    }
}

void TuSynchroPanel::Send(const char* AAction) {
    const TSynchroServices& s = SynchroServices();
    // Without a hook nothing is built or sent. The text describes the master, so a local panel
    // that sends an action still passes on the master's tempo and bars.
    if (s.SendSynchroInfo) s.SendSynchroInfo(AAction, SynchroShareText(AAction));
}

// Joins four parts with dollar signs: the fixed prefix, the action, the tempo and the bar list.
// When no master is installed, the default tempo and the default bar list are used, so the text
// always has all its parts.
std::string TuSynchroPanel::SynchroShareText(const std::string& AAction) {
    TuSynchroPanel* m = MasterSynchro();
    const float tempo = m ? m->Tempo() : DefaultTempo;
    const std::string bars = m ? m->StrBarList : DefaultBarList;
    return "UESYNC$" + AAction + "$" + TempoToText(tempo) + "$" + bars;
}

} // namespace tarvo
