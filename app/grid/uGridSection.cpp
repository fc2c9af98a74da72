// TuGridSection: the column's settings, its duration in samples and what it
// does at its end.
#include "app/grid/uGridSection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/grid/uGridPanel.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uMaths.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/synchro/uDurationUnits.h"
#include "engine/synchro/uSynchroTime.h"

namespace tarvo {

namespace {
std::string QuarterText(double V) {
    // Rounds to the nearest quarter for display, the caller's value untouched: 1.3 gives 5.2, then
    // 5, shown as 1.250; 2.1 rounds to 2 and is shown without decimals.
    const double q = std::nearbyint(4 * V) / 4;
    char b[48];
    std::snprintf(b, sizeof b, q == std::trunc(q) ? "%.0f" : "%.3f", q);
    return b;
}
} // namespace

TuGridSection::TuGridSection(TuGridPanel* AGrid, int32_t ANumber, float L, float T)
    : TuButton(AGrid, L, T, 132, 28, ""), gridPanel(AGrid), SectionNumber(ANumber) {
    const TCallBackProc own = MakeCallBack<&TuGridSection::CallBack>(this);
    CallBackProc = own;
    // A press of the header comes back to CallBack with this number as WParam, which is taken
    // there as the section to go to.
    CallBackID = ANumber;
    FHelpKey = "grid-section-panel";
    // The caption at the top of the header, small enough to leave the
    // bottom to the duration.
    CaptionHAlignment = 0;
    CaptionVAlignment = 1;
    CaptionFontSizeFactor = 0.5f;
    CursorWidth = 4;
    SetShowBorder(false);
    SetRoundSize(0);
    CanSendToTrash = CanDrag = LongBoolTrue;
    CanEditSettings = LongBoolTrue;
    CanEditDesign = 0;
    // The loop marks' pictures are named now and drawn when the grid first
    // shows (a section made in a shown grid draws them at once).
    FUserBackGroundBitmapName2 = "continue grid color.png";
    FUserBackGroundBitmapName3 = "loop grid color.png";
    FUserBackGroundBitmapName4 = "pause grid color.png";
    if (AGrid && AGrid->PicturesGiven()) GivePictures();
    Clear();
    NumberOfRepeat = 1;
    SynchroONOFF = LongBoolTrue;
}

void TuGridSection::Clear() {
    TempoMode = 0;
    Tempo = DefaultTempo;
    FCaption.clear();
    LoopMode = glmLoop;
    DurationFormat = duSeconds;
    StrBarList.clear();
    description.clear();
    plainTextDescription.clear();
    RestartSyncOnActivation = LongBoolTrue;
    NumberOfRepeat = 1;
    EndGotoLineNum = 0;
    NextSectionMode = gnmNext;
    SynchroONOFF = LongBoolTrue;
    FWidthSetting = 132;
    TuButton::SetWidth(132);
    // Last of the values: the text and the sample positions it works out read DurationFormat and
    // TempoMode, set above.
    SetDuration(10);
    ApplyLinesShown();
}

std::string TuGridSection::GetCaption() const {
    std::string s = gridPanel && gridPanel->showSectionNumberInCaption ? std::to_string(SectionNumber) : "";
    // At a width of 60 or less the caption text is left out: with numbers shown, "3" in place of
    // "3 Intro".
    if (GetWidth() > 60) s += " " + FCaption;
    return s;
}

std::string TuGridSection::GetTarvoObjectCaption() const {
    char b[32];
    std::snprintf(b, sizeof b, "section%.3d", SectionNumber);
    return b;
}

void TuGridSection::SetCaption(const std::string& C) {
    TuButton::SetCaption(C);
    if (gridPanel && !gridPanel->IsDestroyed()) gridPanel->CreateCommaTextSections();
}

void TuGridSection::SetWidth(float W) {
    FWidthSetting = std::max(W, 4.0f);
    TuButton::SetWidth(FWidthSetting);
}

// The order counts: the value is stored under the lock, the text is made from it, and the sample
// positions are worked out last, since a new length moves the start of the sections after this
// one.
void TuGridSection::SetDuration(float V) {
    // The block reads the duration under the grid's lock.
    if (gridPanel && !gridPanel->IsDestroyed())
        CallLocked(gridPanel->GridLocker, gridPanel, [this, V] { FDuration = V; });
    else
        FDuration = V;
    SetDurationAsString();
    if (gridPanel && !gridPanel->IsDestroyed()) gridPanel->RecalcSectionsSamplePos();
}

void TuGridSection::SetDurationAsString() {
    switch (DurationFormat) {
    case duSeconds:
        DurationAsString = DurationToText(FDuration, true);
        break;
    case duMinutes:
        DurationAsString = DurationToText(double(FDuration) * 60, true);
        break;
    case duMs:
        DurationAsString = DurationToText(double(FDuration) / 1000, true);
        break;
    default: {
        static const char* names[] = {"cycle", "bar", "beat"};
        // Formats 3, 4 and 5 index the three names; the clamp keeps an unknown format within the
        // table, so 7 would read as beat.
        DurationAsString = QuarterText(FDuration) + " " + names[std::clamp(DurationFormat, 3, 5) - 3];
    }
    }
    if (TempoMode == 1) DurationAsString += " - " + QuarterText(Tempo) + " bpm";
}

void TuGridSection::SetSynchroInfo() {
    if (!gridPanel) return;
    // Tempo and bars may come from an earlier section, so this is worked out again at each use
    // rather than kept from the last one.
    SynchroInfo =
        GetSyncInfo(gridPanel->GetCurrentBarList(SectionNumber), gridPanel->GetCurrentTempo(SectionNumber));
}

// A getter with a side effect: the tempo units refresh SynchroInfo, the clock units do not touch
// it. An unknown format gives 0, which RecalcSectionsSamplePos turns into an empty section.
double TuGridSection::GetRealDurationMS() {
    switch (DurationFormat) {
    case duSeconds:
        return double(FDuration) * 1000;
    case duMinutes:
        return double(FDuration) * 60000;
    case duMs:
        return FDuration;
    case duCycle:
        SetSynchroInfo();
        return FDuration * SynchroInfo.cycledurationMs;
    case duBar:
        SetSynchroInfo();
        return FDuration * SynchroInfo.bardurationMs;
    case duBeat:
        SetSynchroInfo();
        return FDuration * SynchroInfo.BeatDurationMs;
    default:
        return 0;
    }
}

double TuGridSection::GetRealDurationPPQ() {
    // Refreshed for the clock units too, as they are converted by the beat: 10 s with a beat of
    // 500 ms gives 20. The result is a count in beats, and 0 if the beat has no length.
    SetSynchroInfo();
    switch (DurationFormat) {
    case duCycle:
        return FDuration * SynchroInfo.cycledurationPPQ;
    case duBar:
        return FDuration * SynchroInfo.bardurationPPQ;
    case duBeat:
        return FDuration;
    default:
        return SynchroInfo.BeatDurationMs > 0 ? GetRealDurationMS() / SynchroInfo.BeatDurationMs : 0;
    }
}

void TuGridSection::StartActivation(int64_t /*AGlobalSamplePos*/, int32_t APrevious) {
    SetSynchroInfo();
    // Entered in order, say 2 then 3, the waves play on. A jump, or a loop from 3 to 3, puts them
    // at their place for this section. The test for a number above 0 keeps a restart of section 0,
    // whose previous number is -1, from counting as entered in order.
    const bool fromJustBefore =
        APrevious < SectionNumber && SectionNumber - APrevious == 1 && SectionNumber > 0;
    if (!fromJustBefore && gridPanel) gridPanel->RestartAllWaveFromStartSection(SectionNumber);
}

void TuGridSection::Process(int64_t AGlobalSamplePos) {
    // A video player drives the cursor: it stays where the player put it.
    if (VideoSynchroModule.isValid()) {
        OldCursorPos = CursorPos;
        return;
    }
    // An empty section counts as one sample long, which avoids a division by zero.
    const long double d = PosDurationSample > 0 ? (long double)PosDurationSample : 1.0L;
    CursorPos = double(std::min<long double>((long double)(AGlobalSamplePos - PosStartSample) / d, 1.0L));
    // PosEndSample still belongs to the section, hence the strict test. The call may overwrite the
    // CursorPos just set, and OldCursorPos then takes over that result.
    if (AGlobalSamplePos > PosEndSample) ProcessEndOfSection();
    OldCursorPos = CursorPos;
    if (gridPanel && needSlowCptRefresh()) {
        const double ms = GetRealDurationMS(), p = std::clamp(CursorPos, 0.0, 1.0);
        gridPanel->ShowSectionTimes(ms * p / 1000, (1 - p) * ms / 1000);
    }
}

void TuGridSection::ProcessEndOfSection() {
    TuGridPanel* g = gridPanel;
    // Counts the passes since the section was entered: with 3 repeats and next mode, the first two
    // ends loop back and the third goes on, so it plays three times. The count applies before a
    // pause as well.
    ++currentRepeatCpt;
    // Continue overrides the loop, the repeats and the pause, so control falls to the last branch.
    const bool cont = g && g->ContinueIsOn();
    if ((LoopMode == glmLoop || currentRepeatCpt < NumberOfRepeat) && !cont) {
        CursorPos = OldCursorPos = 0;
        if (g) {
            g->cursor.GlobalSamplePos = PosStartSample;
            // Passing its own number as the previous one sends the waves back to their place for
            // this section.
            StartActivation(PosStartSample, SectionNumber);
        }
    } else if (LoopMode == glmPause && !cont) {
        // Held on the last sample: each block steps past it and is brought back here, until a goto
        // or Continue.
        if (g) g->cursor.GlobalSamplePos = PosEndSample;
    } else {
        // Before ProcessNext, which sets this section's cursor to -1 if it is left at once.
        CursorPos = OldCursorPos = 1;
        ProcessNext();
    }
}

void TuGridSection::ProcessNext() {
    if (!gridPanel) return;
    // Targets are not checked here: -1 from the first section, or a number past the last, is
    // clamped in ProcessNextSection.
    int32_t target = SectionNumber + 1;
    switch (NextSectionMode) {
    case gnmPrevious:
        target = SectionNumber - 1;
        break;
    case gnmFirst:
        target = 0;
        break;
    case gnmLast:
        // Clamped to the last section. It is not equal to the section count, so it does not ask
        // for the next workspace, as SectionNumber + 1 does on the last section.
        target = 2147483647;
        break;
    case gnmGoto:
        target = EndGotoLineNum;
        break;
    case gnmRandom:
        target = GetRandomSectionNumber();
        break;
    default:
        break;
    }
    // Called directly, not as a request: Process runs in the block, which already holds the grid's
    // lock.
    gridPanel->ProcessNextSection(target);
}

int32_t TuGridSection::GetRandomSectionNumber() const {
    const int32_t n = gridPanel ? gridPanel->NbSections() : 1;
    // With one section the loop below could not find another number and would not end. With 3
    // sections, section 1 draws again until it gets 0 or 2.
    if (n <= 1) return 0;
    int32_t r;
    do
        r = Random(n);
    while (r == SectionNumber);
    return r;
}

bool TuGridSection::PressQuantized() {
    const TStandardControlServices& svc = StandardControlServices();
    // False means nothing was done and the caller goes to the section itself. The hooks may be
    // unset, so TransportRunning is tested before it is called.
    if (RemoteLine().Quantize <= 0 || !svc.TransportRunning || !svc.TransportRunning() ||
        !svc.AddQuantizedChange)
        return false;
    DoPressButton(0, 0);
    return true;
}

void TuGridSection::SetCursorPos(double APos) {
    if (!gridPanel) return;
    // The span is the block's too: read and moved to in one step under its lock.
    CallLocked(gridPanel->GridLocker, gridPanel, [&] {
        // The same lock is taken again inside, which its re-entrance allows. 0.5 in a section of
        // 480000 samples that starts at 480000 gives 720000.
        gridPanel->MoveCursorLocked(PosStartSample +
                                    int64_t(std::nearbyint(APos * double(PosDurationSample))));
    });
}

std::string TuGridSection::LoopMarkText() const {
    // Complements LoopMarkPicture: with next mode and 3 repeats this gives x3 and the picture is
    // null; in the other cases the text is empty.
    return LoopMode == glmNext && NumberOfRepeat > 1 ? "x" + std::to_string(NumberOfRepeat) : "";
}

void TuGridSection::GivePictures() {
    if (!FPicturesPending) return;
    FPicturesPending = false;
    // A picture set in between is the one kept.
    if (!UserBackGroundBitmap2)
        LoadUserBackGroundBitMap(FUserBackGroundBitmapName2, UserBackGroundBitmap2, false, true);
    if (!UserBackGroundBitmap3)
        LoadUserBackGroundBitMap(FUserBackGroundBitmapName3, UserBackGroundBitmap3, false, true);
    if (!UserBackGroundBitmap4)
        LoadUserBackGroundBitMap(FUserBackGroundBitmapName4, UserBackGroundBitmap4, false, true);
}

const TuBitMap* TuGridSection::LoopMarkPicture() const {
    switch (LoopMode) {
    case glmLoop:
        return UserBackGroundBitmap3;
    case glmPause:
        return UserBackGroundBitmap4;
    default:
        return NumberOfRepeat > 1 ? nullptr : UserBackGroundBitmap2;
    }
}

void TuGridSection::ApplyChangeLoopMode() {
    SetSettingVisibility("repeat", LoopMode == glmNext);
}

void TuGridSection::ApplyChangeAtTheEndMode() {
    SetSettingVisibility("next section number", NextSectionMode == gnmGoto);
}

// Brings the setting lines in step with the values after these were set without a callback, as in
// Clear and LoadData.
void TuGridSection::ApplyLinesShown() {
    ApplyChangeLoopMode();
    ApplyChangeAtTheEndMode();
    SetSettingVisibility("tempo", TempoMode != 0);
    SetSettingVisibility("bar list", TempoMode != 0);
    SetSettingSymbol("duration", DurationUnitSymbol(DurationFormat));
}

void TuGridSection::SetPlainTextDescription() {
    plainTextDescription = description.empty() ? "" : TrimControls(CommaTextToLines(description));
}

void TuGridSection::CreateSettings() {
    TuButton::CreateSettings();
    const TCallBackProc own = MakeCallBack<&TuGridSection::CallBack>(this);
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "general", 0);
    AddLineString(t, &FCaption, "caption");
    // The callback belongs to the line added just before, so a line put between the two would take
    // it over.
    SetLastSettingCallback(this, own, idSectionCaption);
    AddLineCaption(t, "duration settings", 0);
    AddLineListBox(t, &LoopMode, "loop", "next section,loop,pause");
    SetLastSettingCallback(this, own, idSectionLoop);
    AddLineInteger(t, &NumberOfRepeat, "repeat", 1, 256, 1, "x", 1);
    AddLineSeparator(t);
    AddLineFloat(t, &FDuration, "duration", 0, DurationUnitSymbol(DurationFormat), 1, 6000, 10, "%.4f");
    SetLastSettingCallback(this, own, idSectionDuration);
    // The position in the list is the stored value, so the order has to match the duration
    // formats, with cycles, bars and beats at 3, 4 and 5.
    AddLineListBox(t, &DurationFormat, "format", "seconds,minutes,milliseconds,cycles,bars,beats");
    SetLastSettingCallback(this, own, idSectionFormat);
    AddLineCaption(t, "activation settings", 0);
    AddLineListBox(t, &EditRemoteLine().Quantize, "quantize", "none,cycle,bar,beat,eight,sixteen");
    AddLineLongBool(t, &RestartSyncOnActivation, "restart synchro");
    AddLineLongBool(t, &SynchroONOFF, "synchro active");
    SetLastSettingCallback(this, own, idSectionSynchro);
    AddLineListBox(t, &TempoMode, "set tempo", "no change,set tempo to");
    SetLastSettingCallback(this, own, idSectionSynchro);
    AddLineFloat(t, &Tempo, "tempo", 0, "bpm", MinTempo, 999, DefaultTempo, "%.3f");
    SetLastSettingCallback(this, own, idSectionTempo);
    AddLineString(t, &StrBarList, "bar list");
    AddLineCaption(t, "at the end", 0);
    AddLineListBox(
        t, &NextSectionMode, "next mode",
        "next section,previous section,first section,last section,goto section number,random section");
    SetLastSettingCallback(this, own, idSectionNextMode);
    AddLineInteger(t, &EndGotoLineNum, "next section number", 0, 511, 1, "", 0);
    AddLineFloat(t, &FWidthSetting, "width", 0, "pix", 4, 100000, 132, "%.0f");
    AddLineCommaText(t, &description, "description box", 320, false);
    SetLastSettingCallback(this, own, idSectionDescription);
    // At the end, as it finds the lines by name and they have to exist.
    ApplyLinesShown();
}

void TuGridSection::CreateCommands() {
    TuButton::CreateCommands();
    const TCallBackProc own = MakeCallBack<&TuGridSection::CallBack>(this);
    AddCommSep("cmd_section");
    AddCommand("cmd_insert_new_section", own, idSectionInsert, 0, "", false, false);
    AddCommand("cmd_duplicate_section", own, idSectionDuplicate, 0, "", false, false);
    AddCommand("cmd_add_new_section", own, idSectionAdd, 0, "", false, false);
    AddCommand("cmd_delete_section", own, idSectionDelete, 0, "", false, false);
    AddCommSep("cmd_undo");
    AddCommand("cmd_undo", own, idSectionUndo, 0, "cm-undo.png", false, false);
    AddCommand("cmd_redo", own, idSectionRedo, 0, "cm-redo.png", false, false);
}

void TuGridSection::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    TuButton::CallBack(Sender, Msg, WParam, LParam);
    if (Msg != MsgControl || LParam != 0 || !gridPanel) return;
    switch (WParam) {
    case idSectionInsert:
        gridPanel->InsertSection(SectionNumber, true);
        return;
    case idSectionDuplicate:
        gridPanel->DuplicateSection(SectionNumber, true);
        return;
    case idSectionAdd:
        gridPanel->AddSection();
        return;
    case idSectionDelete:
        // This section may go: the grid deletes it from the main queue.
        gridPanel->PostEdit(geoDeleteSection, SectionNumber);
        return;
    case idSectionUndo:
        gridPanel->Undo();
        return;
    case idSectionRedo:
        gridPanel->Redo();
        return;
    case idSectionCaption:
        gridPanel->CreateCommaTextSections();
        return;
    case idSectionLoop:
        ApplyChangeLoopMode();
        return;
    case idSectionNextMode:
        ApplyChangeAtTheEndMode();
        return;
    case idSectionDescription:
        SetPlainTextDescription();
        return;
    case idSectionTempo:
        // Asks the block to lay the sections out again; the length in samples changes there, the
        // text here.
        gridPanel->MasterTempoChanged();
        SetDurationAsString();
        return;
    case idSectionSynchro:
        SetSettingVisibility("tempo", TempoMode != 0);
        SetSettingVisibility("bar list", TempoMode != 0);
        // Without the synchro a tempo unit has nothing to follow: the number stays, in seconds.
        if (!SynchroONOFF && IsTempoDurationUnit(DurationFormat)) DurationFormat = duSeconds;
        SetSettingSymbol("duration", DurationUnitSymbol(DurationFormat));
        SetDurationAsString();
        return;
    case idSectionFormat:
        // Tempo units are kept in quarters: 10.3 becomes 41.2, then 41, then 10.25. The value is
        // rounded before SetDuration passes it on.
        if (IsTempoDurationUnit(DurationFormat)) FDuration = float(std::nearbyint(4.0 * FDuration) / 4);
        SetSettingSymbol("duration", DurationUnitSymbol(DurationFormat));
        SetDuration(FDuration);
        return;
    case idSectionDuration:
        // The setting has already written FDuration; passing it through again remakes the text and
        // the positions.
        SetDuration(FDuration);
        return;
    default:
        break;
    }
    // A press of the header (any id below 65536 is the section's own).
    if (WParam >= 0 && WParam < 65536) {
        if (!gridPanel->OnOffIsOn()) gridPanel->SetOnOff(true);
        // Unforced, so a press on the section already playing does not restart it. A press while
        // the grid is off has turned it on above and still goes to its section.
        if (WParam < gridPanel->NbSections()) gridPanel->RequestGotoSection(int32_t(WParam), false);
        // Released at once: the next press (a quantized one too) is a change again.
        SetOFFValue();
        JumpTimecode();
    }
}

void TuGridSection::JumpTimecode() {
    const double t = RemoteLine().TimeCodeIn;
    TuSynchroPanel* sy = gridPanel ? gridPanel->Synchro() : nullptr;
    // A time of 0 stands for none set; the timecode must also be on.
    if (t == 0 || !sy || !sy->TimecodeON || !sy->TimecodeON->IsOn() || !sy->Timecode) return;
    // A small difference is left alone: at 10000, a section time of 10400 changes nothing, while
    // 10600 jumps.
    if (std::fabs(t - double(sy->GlobTimecodePos)) <= 500) return;
    // A jump, not a run through: the cues learned between the two times do not fire.
    sy->GlobPreviousTimecodePos = t;
    sy->GlobTimecodePos = t;
    sy->Timecode->SetValueNoCallBack(float(t));
}

void TuGridSection::SaveData(TuMemIniFile& AIniFile, const std::string& AName) {
    FWidthSetting = GetWidth();
    SaveSettingsData(AIniFile, AName);
}

void TuGridSection::LoadData(TuMemIniFile& AIniFile, const std::string& AName) {
    LoadSettingsData(AIniFile, AName);
    // Two quote characters stand for an empty list; left in, SetTempo would take them for bars.
    if (StrBarList == "\"\"") StrBarList.clear();
    TuButton::SetWidth(std::max(FWidthSetting, 4.0f));
    SetPlainTextDescription();
    ApplyLinesShown();
    // After the load, since the text and the positions depend on the loaded format and tempo.
    SetDuration(FDuration);
}

} // namespace tarvo
