/*
 * Plays sampler clips along a timeline and mixes them into the module's outputs. Clip starts, clip
 * lengths and the cursor are all fractions of the timeline's duration, so a change of duration has
 * to rescale the starts. Each block, Process takes up a requested position and the buttons,
 * Advance derives the cursor from the elapsed time, and ProcessItems presses play or stop on the
 * clips by the cursor and sums their outputs. The clip list is shared with editing and loading,
 * which change it under the patch lock, and a clip joins it only once it is complete.
 */
#include "modules/audio/pgAudioTimeLine.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uCastCache.h"
#include "core/base/uPointTypes.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/synchro/uDurationUnits.h"
#include "modules/audio/uTimeLinePanel.h"
#include "modules/operators/pgOperators.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace {

// The length is set first, so that cell 0 exists and readers find exactly one value.
void Set1(TEVT& E, float V) {
    E.setLen(1);
    E.Pvalue[0] = V;
}

// Gives the default for a missing fader. Reads of EndPos pass 1, so a clip without that fader
// reaches to the end of its file.
float Value(const TuFader* F, float ADefault = 0) {
    return F ? F->EVT->GetValue() : ADefault;
}

// A clip is no type of the factory (only a timeline makes one): its number
// and caption are its own, and it keeps its class name.
const TModuleIdentity ClipIdentity{500, "", "Sampler Timeline", ""};

TpgSampler_TimeLine* NewClip(TpgAudio_TimeLine& ATimeLine, int32_t AChannels) {
    // The scope object must live until the clip is built, hence a named variable and not a
    // temporary. The timeline is passed twice below: as owner and as the clip's FTimeLine.
    TModuleIdentityScope made(ClipIdentity);
    return NewModule<TpgSampler_TimeLine>(&ATimeLine, 0, 0, AChannels, -1, true, &ATimeLine);
}

} // namespace

// ---- the clip ----

TpgSampler_TimeLine::TpgSampler_TimeLine(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                                         bool AIsAbstractModule, TpgAudio_TimeLine* ATimeLine)
    : TpgAudio_Sampler(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule), FTimeLine(ATimeLine) {
    // Owned by the timeline, it still follows the timeline's patch (lock, synchro, activation).
    if (ATimeLine) PatchParent = ATimeLine->PatchParent;
    // Not a module of the patch: no wire reaches its controls, and the
    // timeline notes what its block writes into the clip.
    FSteadyAllowed = true;
}

void TpgSampler_TimeLine::CreateControls() {
    TpgAudio_Sampler::CreateControls();
    if (ControlLocation) {
        TuListBox* l = ControlLocation;
        // The list box leaves the control list and the member is emptied before it is freed, so
        // neither keeps a dangling pointer.
        unregisterControl(l);
        ControlLocation = nullptr;
        l->Free();
    }
    // The timeline starts, positions and mixes its clips: no transport of their own.
    for (const char* c : {"play loop",
                          "loop mode",
                          "auto restart",
                          "play",
                          "play button mode",
                          "stop",
                          "on activation",
                          "at the end",
                          "re-start trigger",
                          "user curve 1",
                          "user curve 2",
                          "nb of markers",
                          "markers",
                          "insert marker",
                          "clear markers",
                          "goto markers",
                          "goto next marker",
                          "set selector on goto",
                          "current marker num",
                          "current marker caption"})
        if (TuFader* f = findFaderByCaption(c)) {
            SetTerm(f, false, false, false);
            // Hidden and not freed: ProcessItems still drives the clip through its PlayButton and
            // StopButton. A caption that is not found is passed over.
            SetLocation(f, IsInvisible);
        }
    // Panning counts from 1: at 1 the clip's first output goes to the timeline's first output, as
    // ProcessItems subtracts 1.
    Panning = 1;
    SingleChannel = 0;
    ClearSettings();
}

void TpgSampler_TimeLine::CreateSettings() {
    TpgAudio_Sampler::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "panning", 0);
    // The upper bound is the channel count at the moment the line is built, and at least 1, so the
    // range is valid even with no channels.
    AddLineInteger(t, &Panning, "panning position", 1, float(std::max(1, nbChannelsOut)), 0, "", 1);
    AddLineLongBool(t, &SingleChannel, "single channel");
    DeleteSettingLine("auto fade time");
}

void TpgSampler_TimeLine::CreatePanControl() {
    TuTimeLinePanel* owner = FTimeLine ? FTimeLine->Panel() : nullptr;
    // Inside a timeline the wave panel is owned by and placed in the timeline's panel, while
    // FModuleParent still points to the clip. Without a timeline panel the clip itself owns it.
    auto* panel = new TuTimeLineWavePanel(owner ? static_cast<TuComponent*>(owner) : this, 0, 0, 320, 160);
    panel->FModuleParent = this;
    if (owner) panel->SetParent(owner);
    panel->SetVisible(true);
    panCtrl = panel;
}

TuTimeLineWavePanel* TpgSampler_TimeLine::ItemPanel() const {
    return dynamic_cast<TuTimeLineWavePanel*>(LivePanel());
}

TuTimeLinePanel* TpgSampler_TimeLine::TimeLinePanel() const {
    return FTimeLine ? FTimeLine->Panel() : nullptr;
}

void TpgSampler_TimeLine::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // This is the message UpdateLength posts when it runs off the main thread. It only places the
    // panel, so the sampler's own handling is skipped.
    if (LParam == 0 && WParam == idTimeLineItemPlace) {
        UpdateSizeAndPos();
        return;
    }
    TpgAudio_Sampler::CallBack(Sender, Msg, WParam, LParam);
    if (LParam != 0) return;
    // The clip's panel shows exactly its selection.
    if (StartPos && WParam == StartPos->CallBackID) {
        if (TuWavePanel* p = Panel()) p->setDisplayStartPos(Value(StartPos));
    } else if (EndPos && WParam == EndPos->CallBackID) {
        if (TuWavePanel* p = Panel()) p->setDisplayEndPos(Value(EndPos, 1));
    }
}

void TpgSampler_TimeLine::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgAudio_Sampler::SaveData(AIniFile, nam);
    AIniFile.WriteFloat(nam, "YPos", YPos);
    AIniFile.WriteFloat(nam, "XPOS", XPos);
}

void TpgSampler_TimeLine::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgAudio_Sampler::LoadData(AIniFile, nam);
    // The current value is the default, so a section without the key leaves the position as it is.
    // The key spellings must match those in SaveData, or saved positions are lost.
    YPos = float(AIniFile.ReadFloat(nam, "YPos", YPos));
    XPos = float(AIniFile.ReadFloat(nam, "XPOS", XPos));
}

void TpgSampler_TimeLine::UpdateLength() {
    TpgAudio_Sampler::UpdateLength();
    // The block may change the file: the panel follows on the main thread.
    if (IsMainThread())
        UpdateSizeAndPos();
    else if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idTimeLineItemPlace, 0, 0);
}

void TpgSampler_TimeLine::ReinitStartPos() {
    // CursorChanged leaves a start here for a stopped clip. It is used for one start and then
    // reset to -1, which means no request; after that the sampler's own rule applies again.
    if (requestStartpos >= 0) {
        doReinitStartPos(requestStartpos, Value(EndPos, 1));
        requestStartpos = -1;
    } else {
        TpgAudio_Sampler::ReinitStartPos();
    }
}

float TpgSampler_TimeLine::FilePosAt(float f) const {
    const float s = Value(StartPos), e = Value(EndPos, 1);
    // Maps a fraction of the clip to a place in the file inside the selection: with a start of 0.2
    // and an end of 0.6, f = 0.5 gives 0.4. Fractions outside 0 to 1 stop at the selection's ends.
    return s + std::clamp(f, 0.0f, 1.0f) * (e - s);
}

float TpgSampler_TimeLine::GetDurationPc() {
    // Looks the timeline's duration up afresh at each call. The block instead passes the duration
    // it read once, through the variants that take it as an argument.
    return DurationPcOf(FTimeLine ? FTimeLine->GetDurationMS() : 0);
}

namespace {

float LengthPcOf(float ALengthMs, double ATimeLineMs) {
    // 2000 ms on a timeline of 8000 ms give 0.25. A duration of zero gives 0 in place of a
    // division, and a clip of length 0 never counts as under the cursor in ProcessItems.
    return ATimeLineMs > 0 ? float(double(ALengthMs) / ATimeLineMs) : 0.0f;
}

} // namespace

float TpgSampler_TimeLine::DurationPcOf(double ATimeLineMs) const {
    return LengthPcOf(Value(lengthms), ATimeLineMs);
}

float TpgSampler_TimeLine::BlockDurationPcRead(double ATimeLineMs, uint32_t steady) {
    const float len = Value(lengthms);
    // The fraction is worked out again only when the clip's length or the timeline's duration
    // differs from the remembered one; the steady number is stamped in either case.
    if (len != FBlockPc.Length || ATimeLineMs != FBlockPc.TimeLineMs)
        FBlockPc = {len, ATimeLineMs, LengthPcOf(len, ATimeLineMs), 0};
    FBlockPc.Steady = steady;
    return FBlockPc.Pc;
}

float TpgSampler_TimeLine::GetTotalFileDurationPC() {
    const double T = FTimeLine ? FTimeLine->GetDurationMS() : 0;
    // The file's own length, whatever the pitch and the selection.
    return T > 0 ? float(double(Value(originalLengthms)) / T) : 0.0f;
}

float TpgSampler_TimeLine::GetTotalWidth() {
    TuTimeLinePanel* T = TimeLinePanel();
    return T ? T->GetWorkingWidth() * GetTotalFileDurationPC() : 0.0f;
}

void TpgSampler_TimeLine::UpdateSizeAndPos() {
    TuTimeLinePanel* T = TimeLinePanel();
    TuControlBase* p = LivePanel();
    if (!T || !p) return;
    // The part of the timeline in view, held at 0.01 or more so that the divisions below stay
    // finite however far the display is zoomed in.
    const float r = std::max(T->DisplayEndPos - T->DisplayStartPos, 0.01f);
    p->SetHeight(T->GetWorkingHeight() / float(std::max(1, T->FnbVGridDivisions)));
    // With 0.25 to 0.75 in view and a working width of 600, a clip at XPos 0.5 lands 600 × 0.25 /
    // 0.5 = 300 pixels right of the border; a length of 0.1 is 120 pixels wide.
    p->SetLeft(T->GetBorderWidth() + T->GetWorkingWidth() * (XPos - T->DisplayStartPos) / r);
    p->SetWidth(T->GetWorkingWidth() * GetDurationPc() / r);
    p->SetTop(T->GetRealCaptionHeight() + T->GetWorkingHeight() * YPos);
}

void TpgSampler_TimeLine::SetXYInfos() {
    TuTimeLinePanel* T = TimeLinePanel();
    TuControlBase* p = LivePanel();
    if (!T || !p) return;
    // The inverse of UpdateSizeAndPos, so the visible range must be computed the same way in both
    // or a clip would shift on each round trip. A working width or height of zero leaves that
    // coordinate unchanged.
    const float r = std::max(T->DisplayEndPos - T->DisplayStartPos, 0.01f);
    const float w = T->GetWorkingWidth(), h = T->GetWorkingHeight();
    if (w > 0) XPos = T->DisplayStartPos + r * (p->GetLeft() - T->GetBorderWidth()) / w;
    if (h > 0) YPos = (p->GetTop() - T->GetRealCaptionHeight()) / h;
}

// ---- the timeline: creation ----

TpgAudio_TimeLine::~TpgAudio_TimeLine() {
    BeforeDestruction();
    // The clips are freed while the timeline is still whole, since they reach back to it through
    // FTimeLine. Messages still queued for it are dropped after that, or they would arrive at a
    // destroyed object.
    Clear(true);
    if (TuMessagesHandler* h = MessagesHandler(qtMain)) h->DeleteAllMessages(this);
}

void TpgAudio_TimeLine::onQuery() {
    SetCaption("Timeline");
    QueryLabel1 = "caption_number_of_channels";
    QueryMinValue1 = 1;
    QueryMaxValue1 = AudioModuleMaxChannels;
    QueryDefaultValue1 = 2;
}

void TpgAudio_TimeLine::CreateControls() {
    SetBackColor(Palette(clAudioModuleColor));
    // A negative QueryIdx1 gives two channels, 0 gives one, and larger numbers stop at
    // AudioModuleMaxChannels.
    nbChannels = std::clamp(QueryIdx1 < 0 ? 2 : QueryIdx1, 1, AudioModuleMaxChannels);
    CreateOnOff();
    CreateAudioOut(nbChannels);
    CreateControlLocation();
    CreatePanCtrlCaption("");

    DurationFader = TuFader::CreateFloatSlider(this, "duration", 0, 0, "", "%.4f");
    registerControl(DurationFader, true, true, true);
    // The range starts at 1 because a logarithmic scale has no place for 0.
    DurationFader->SetMinMax(1, 10000);
    DurationFader->LogScale = lsLog;
    DurationFader->SetValue(4, false);
    DurationFader->DefaultValue = 4;
    DurationFader->CallBackID = idTimeLineDuration;
    DurationFader->EVT->MinMaxNoLimit = LongBoolTrue;
    // The order of the items is the format number: DurationFormat returns it and GetDuration
    // indexes its defaults with it, so items may not be reordered or inserted without changing
    // those.
    DurationFormatListBox =
        TuListBox::CreateComboBox(this, "format", 0, 0, "seconds,minutes,milliseconds,cycles,bars,beats");
    registerControl(DurationFormatListBox, true, false, true);
    DurationFormatListBox->ForceItemIndexNoCallBack(0);
    // The same number as the duration fader: changing the unit alters the length just as changing
    // the value does, and both must rescale the clips.
    DurationFormatListBox->CallBackID = idTimeLineDuration;

    PlayLoopSwitch = TuSwitch::CreateSwitch(this, "play loop", 0, 0);
    registerControlDirectCallBack(PlayLoopSwitch, true, false, true);
    PlayLoopSwitch->CallBackID = idTimeLineLoop;
    SetSeparator(PlayLoopSwitch, true, "play mode control");
    PlayBth = TuButton::CreateButton(this, "play", 0, 0, false);
    // Play and stop have no call-back: Process reads them once a block and resets them, which
    // keeps starting and stopping on the processing side.
    registerControlNoCallBack(PlayBth, true, false, true);
    StopBtn = TuButton::CreateButton(this, "stop", 0, 0, false);
    registerControlNoCallBack(StopBtn, true, false, true);
    PlayingSwitch = TuSwitch::CreateActivityLed(this, "is playing", 0, 0);
    registerControlNoCallBack(PlayingSwitch, false, true, true);
    PlayingSwitch->SetEnabled(false);
    RestartingTrigger = TuSwitch::CreateTriggerLed(this, "re-start trigger", 0, 0);
    registerControlNoCallBack(RestartingTrigger, false, true, true);
    RestartingTrigger->SetEnabled(false);
    RestartingTrigger->DontNeedSave = LongBoolTrue;
    CursorPosFader = TuFader::CreateFloatSlider(this, "pos", 0, 0, "%", "%.4f");
    registerControlDirectCallBack(CursorPosFader, true, true, true);
    CursorPosFader->SetMinMax(0, 1);
    CursorPosFader->CallBackID = idTimeLinePos;
    CursorPosFader->DontNeedSave = LongBoolTrue;
    // A wire repeating the same position asks for it once.
    CursorPosFader->SetValueOnlyIfChanged = LongBoolTrue;
    posChangedTrigger = TuSwitch::CreateTriggerLed(this, "position changed", 0, 0);
    registerControlNoCallBack(posChangedTrigger, false, true, true);
    posChangedTrigger->SetEnabled(false);
    posChangedTrigger->DontNeedSave = LongBoolTrue;
    ClearAllBtn = TuButton::CreateButton(this, "clear all", 0, 0, false);
    registerControl(ClearAllBtn, true, false, true);
    ClearAllBtn->CallBackID = idTimeLineClearAll;
    CreateEndListControls(false, true);

    float L = 2, T = 0;
    if (TuModuleOwner* patch = Patch()) {
        L = patch->GetControlPanelBestXPos();
        T = patch->GetControlPanelBestYPos();
    }
    auto* panel = new TuTimeLinePanel(this, L, T, 600, 300);
    panel->FModuleParent = this;
    panel->PatchParent = PatchParent;
    panCtrl = panel;

    AutoShowVolumeCurve = LongBoolTrue;
    // The first reference for DurationChanged, which needs the previous duration and unit to work
    // out how far the clips' starts move.
    OldDuration = GetDuration();
    OldFormat = 0;
}

void TpgAudio_TimeLine::CreateSettings() {
    TpgAudioModuleWithCtrl::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "show curves", 0);
    AddLineLongBool(t, &AutoShowVolumeCurve, "auto show volume curve");
}

void TpgAudio_TimeLine::RequestPlayPosition(float APos) {
    // Only stores the wish; the next block takes it up. When several arrive before that block the
    // last one wins, and the clamp keeps a real request from being -1, the mark for none.
    PosDemande = std::clamp(APos, 0.0f, 1.0f);
}

TuTimeLinePanel* TpgAudio_TimeLine::Panel() const {
    return CachedCast<TuTimeLinePanel>(LivePanel());
}

// ---- duration ----

int32_t TpgAudio_TimeLine::DurationFormat() const {
    // With no item selected the index is negative and becomes 0, seconds. The clamp also keeps the
    // lookup in GetDuration inside its table.
    return DurationFormatListBox ? std::clamp(DurationFormatListBox->getItemIndex(), 0, 5) : 0;
}

float TpgAudio_TimeLine::GetDuration() const {
    const float v = Value(DurationFader);
    if (v != 0) return v;
    // One fallback per format for a fader at 0, in that format's own unit: 10 seconds, 1 minute,
    // 10000 milliseconds, 1 cycle, 2 bars, 4 beats.
    static constexpr float Defaults[] = {10, 1, 10000, 1, 2, 4};
    return Defaults[DurationFormat()];
}

void TpgAudio_TimeLine::SetDuration(float v) {
    if (DurationFader) DurationFader->EVT->SetArrayValue(0, v);
}

// The caller supplies Hold and must keep it in scope for as long as it uses the returned raw
// pointer.
TuSynchroPanel* TpgAudio_TimeLine::Synchro(std::shared_ptr<TuSynchroPanel>& Hold) const {
    return SamplerSynchro(*this, Hold);
}

double TpgAudio_TimeLine::GetDurationMS() const {
    std::shared_ptr<TuSynchroPanel> hold;
    return DurationToMs(Synchro(hold), DurationFormat(), GetDuration());
}

void TpgAudio_TimeLine::DurationChanged() {
    // The clips keep their times: their starts scale by the old duration over the new one.
    std::shared_ptr<TuSynchroPanel> hold;
    TuSynchroPanel* s = Synchro(hold);
    const double now = GetDurationMS();
    // -1 means that there is no earlier duration to compare with, as after Clear; the starts are
    // then left alone.
    if (OldDuration != -1 && now > 0) {
        // From 4 to 8 seconds the ratio is 0.5: a clip at 0.5, two seconds in, moves to 0.25,
        // which is still two seconds in.
        const double ratio = DurationToMs(s, OldFormat, OldDuration) / now;
        if (ratio > 0 && ratio != 1) {
            // The block reads XPos while it plays, so all starts change under one lock and no
            // block sees some clips moved and others not.
            TPatchLock lock(*this);
            for (TpgSampler_TimeLine* it : ElementsList)
                it->XPos = float(double(it->XPos) * ratio);
        }
    }
    // Runs even when no start was scaled, because a clip's width on the panel depends on the
    // duration as well.
    for (TpgSampler_TimeLine* it : ElementsList)
        it->UpdateSizeAndPos();
    OldDuration = GetDuration();
    OldFormat = DurationFormat();
}

// ---- callbacks ----

void TpgAudio_TimeLine::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam != 0) return TpgAudioModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
    switch (WParam) {
    case idTimeLineDuration: {
        std::shared_ptr<TuSynchroPanel> hold;
        // ppQDuration is what Advance divides the elapsed time by, so it has to follow the fader
        // before the clips are rescaled.
        DurationToPpq(Synchro(hold), DurationFormat(), ppQDuration, GetDuration());
        DurationChanged();
        break;
    }
    case idTimeLinePos:
        PosDemande = std::clamp(Value(CursorPosFader), 0.0f, 1.0f);
        break;
    case idTimeLineLoop:
        // Switching the loop on restarts from the beginning. Switching it off does nothing here:
        // tagSynchro then decides in Process whether playing goes on.
        if (PlayLoopSwitch->IsOn()) StartActivation();
        break;
    case idTimeLineClearAll:
        Clear(true);
        break;
    default:
        TpgAudioModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        break;
    }
}

// ---- the block ----

void TpgAudio_TimeLine::ClearAudio() {
    for (int32_t c = 0; c < nbChannels && c < int32_t(output.size()); ++c)
        output[size_t(c)]->EVT->ClearAudio();
}

void TpgAudio_TimeLine::StartDurationCount() {
    std::shared_ptr<TuSynchroPanel> hold;
    // The namespace is needed: without it the name would find this method and not the free
    // function.
    tarvo::StartDurationCount(Synchro(hold), DurationFormat(), ActivationTime, ppQDuration, GetDuration());
}

void TpgAudio_TimeLine::StartActivation() {
    StartDurationCount();
    // The clock is restarted before the clips are told, so that clips and cursor both count from
    // 0.
    CursorChanged(0);
    Set1(*RestartingTrigger->EVT, 1);
    RestartingTrigger->Flash();
}

void TpgAudio_TimeLine::Advance() {
    std::shared_ptr<TuSynchroPanel> hold;
    delta = ElapsedInDurationUnit(Synchro(hold), DurationFormat(), ActivationTime);
    // Three elapsed units of a duration of 4 give 0.75. The value may pass 1, which is how Process
    // notices the end; a duration of zero keeps the cursor at 0.
    CursorPosFader->EVT->SetArrayValue(0, ppQDuration > 0 ? float(delta / ppQDuration) : 0.0f);
}

void TpgAudio_TimeLine::Process() {
    // Comes before the early return, so a module that is off or being cleared gives silence and
    // not its previous block. The clips are added to the outputs later, which needs them empty
    // too.
    ClearAudio();
    if (ProcessOnOff() || Clearing) return;
    // The playing led and both triggers fall back to 0 at each block, so a trigger set further
    // down lasts one block.
    Set1(*PlayingSwitch->EVT, 0);
    Set1(*RestartingTrigger->EVT, 0);
    Set1(*posChangedTrigger->EVT, 0);
    // Looked up once a block: every clip's length is a fraction of it.
    BlockDurationMs = GetDurationMS();
    // Read and reset in one atomic step: a request stored by another thread meanwhile is either
    // taken now or kept for the next block, never overwritten.
    const float req = PosDemande.exchange(-1);
    if (req != -1) {
        delta = double(req) * ppQDuration;
        CursorPosFader->EVT->SetArrayValue(0, req);
        StartDurationCount();
        // The count starts at this moment and is then moved back by the requested offset, so
        // Advance finds that time already elapsed. A request for 0.25 of 4 units moves it back by
        // 1. The order matters, as StartDurationCount would undo an earlier shift.
        ActivationTime -= delta;
        CursorChanged(req);
        Set1(*posChangedTrigger->EVT, 1);
    }
    if (PlayBth->EVT->GetValue() == 1.0f) {
        tagSynchro = stPlay;
        StartActivation();
        // Resetting the button makes one press start the timeline once; the call-back is left out
        // because the press has been dealt with here.
        PlayBth->SetValueNoCallBack(0);
    }
    TuCursorPanel* panel = Panel();
    auto refreshCursor = [&] {
        if (panel && needCptRefresh()) panel->setCursorPos(Value(CursorPosFader));
    };
    // Loop mode plays whatever tagSynchro says, and returns before the stop button is read.
    if (PlayLoopSwitch->IsOn()) {
        TuModuleOwner* patch = Patch();
        if (patch && patch->PatchJustActivated()) StartActivation();
        Advance();
        // The cursor wraps; this block keeps its value above 1.
        if (Value(CursorPosFader) > 1) StartActivation();
        refreshCursor();
        ProcessItems();
        Set1(*PlayingSwitch->EVT, 1);
        return;
    }
    if (StopBtn->EVT->GetValue() == 1.0f) {
        tagSynchro = stStop;
        StopBtn->SetValueNoCallBack(0);
    }
    if (tagSynchro != stPlay) return;
    Advance();
    refreshCursor();
    // Without the loop, passing the end stops the timeline before any clip runs: this block keeps
    // its cleared outputs and the playing led stays 0.
    if (Value(CursorPosFader) > 1) {
        tagSynchro = stStop;
        return;
    }
    ProcessItems();
    Set1(*PlayingSwitch->EVT, 1);
}

// Compares the outputs with the record of their events, cells, lengths and borrowed state. Any
// difference gives a new Serial, and the clips' stored routes, which carry the old one, are then
// worked out again. This is what allows raw cell pointers to be kept from block to block.
void TpgAudio_TimeLine::CheckOutputs(int32_t B) {
    const size_t n = output.size();
    bool same = n <= OutputsCap && int32_t(n) == FOutputs.Size && nbChannels == FOutputs.Channels &&
                B == FOutputs.Block;
    for (size_t o = 0; same && o < n; ++o) {
        const TEVT* e = output[o]->EVT;
        same = e == FOutputs.Evt[o] && e->Pvalue == FOutputs.Cells[o] && e->Flen == FOutputs.Len[o] &&
               e->Borrowed() == FOutputs.Lent[o];
    }
    if (same) return;
    // On overflow the number goes back to 1 and not to 0.
    FOutputs.Serial = FOutputs.Serial == UINT32_MAX ? 1 : FOutputs.Serial + 1;
    // More outputs than recorded: never the same, every block works the routes out.
    FOutputs.Size = n <= OutputsCap ? int32_t(n) : -1;
    FOutputs.Channels = nbChannels;
    FOutputs.Block = B;
    // Only as many outputs as the record has room for are written down; the loop bound protects
    // its arrays.
    for (size_t o = 0; o < n && o < OutputsCap; ++o) {
        const TEVT* e = output[o]->EVT;
        FOutputs.Evt[o] = e;
        FOutputs.Cells[o] = e->Pvalue;
        FOutputs.Len[o] = e->Flen;
        FOutputs.Lent[o] = e->Borrowed();
    }
}

// Handles each clip in four steps: press play or stop by the cursor, renew its route if something
// changed, let it play on or run its whole block, then add the channels it did not write into the
// outputs itself.
void TpgAudio_TimeLine::ProcessItems() {
    const float p = Value(CursorPosFader);
    const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
    // Read once for all the clips that only play on; in the patch's first
    // block every clip runs its whole block.
    const TpgAudio_Sampler::TSteadyContext steady = TpgAudio_Sampler::SteadyContextNow();
    TuModuleOwner* patch = Patch();
    const bool mayPlayOn = !(patch && patch->PatchJustActivated());
    CheckOutputs(B);
    for (TpgSampler_TimeLine* it : ElementsList) {
        // A clip covers its start but not its end: at 0.25 with length 0.5 it plays from 0.25 up
        // to just below 0.75, so a clip beginning at 0.75 takes over without an overlap.
        const float x = it->XPos;
        // The clips' buttons are read by their own block, right below.
        if (x <= p && x + it->BlockDurationPc(BlockDurationMs) - p > 0) {
            if (it->PlayState() != stPlay) {
                it->PlayButton->EVT->SetArrayValue(0, 1);
                // Tells the clip that its controls were written from outside. The press is made
                // straight on the event, and a clip merely playing on could otherwise miss it.
                it->NoteEdit();
            }
        } else if (it->PlayState() == stPlay) {
            // Only a playing clip acts on "stop": the others are not pressed.
            it->StopButton->EVT->SetArrayValue(0, 1);
            it->NoteEdit();
        }
        // Clip output j goes into output of(j); a clip playing on adds itself
        // there as it writes its block (where that output is one block long and
        // its own), the others are added here after their block.
        auto of = [&](int32_t j) -> TEVT* {
            // Mostly inside the outputs already: the remainder only when not.
            const int32_t a = j + it->Panning - 1, o = a >= 0 && a < nbChannels ? a : a % nbChannels;
            // With two channels and Panning 2, clip output 0 goes to output 1, and clip output 1
            // wraps round to output 0. A negative remainder or an output that does not exist gives
            // null, and that channel is not added.
            return o >= 0 && o < int32_t(output.size()) ? output[size_t(o)]->EVT : nullptr;
        };
        auto& r = it->FRoute;
        const uint32_t serial = it->SteadySerial();
        // A route stays valid while the clip's serial, the outputs' serial, Panning and
        // SingleChannel are all unchanged. A clip serial of 0 never counts as a match, so such a
        // clip has its route worked out in every block.
        if (serial == 0 || serial != r.Steady || r.Outputs != FOutputs.Serial || r.Panning != it->Panning ||
            r.Single != it->SingleChannel) {
            const int32_t played = std::min(it->nbChannelsToPlay, int32_t(it->OutPut.size()));
            const int32_t k = it->SingleChannel ? std::min(1, played) : played;
            r.K = std::min(played, TpgAudio_Sampler::SteadyCells);
            // Cells counts the unbroken run of channels, from the first, that have a direct
            // target. With targets for 0, 1 and 3 but none for 2 it is 2.
            r.Cells = 0;
            for (int32_t j = 0; j < TpgAudio_Sampler::SteadyCells; ++j) {
                TEVT* e = j < k && j < r.K ? of(j) : nullptr;
                r.Sum[size_t(j)] = e && e->Flen == B && !e->Borrowed() ? e->Pvalue : nullptr;
                r.Cells += r.Cells == j && r.Sum[size_t(j)];
            }
            r.M = std::min(it->SingleChannel ? 1 : it->nbChannelsToPlay, int32_t(it->OutPut.size()));
            r.Steady = serial;
            r.Outputs = FOutputs.Serial;
            r.Panning = it->Panning;
            r.Single = it->SingleChannel;
        }
        // When PlayOnSteady returns true the clip's block is done. Otherwise, and always in the
        // patch's first block, the clip runs Process with the direct targets lent to it for that
        // call alone.
        if (!(mayPlayOn && it->PlayOnSteady(steady, PatchParent, r.Sum.data()))) {
            it->SteadySum = r.Sum;
            it->Process();
            // Only this block's: a block run from elsewhere adds into nothing.
            it->SteadySum = {};
        }
        // Each channel must be added exactly once. The clip reports how many it took care of; of
        // those, only channels with a direct target are already in the output, so the loop skips
        // them and adds the rest.
        const int32_t summed = std::min(r.K, it->SummedChannels());
        // The channels the block added already are passed over at once.
        for (int32_t j = std::min(summed, r.Cells); j < r.M; ++j)
            if (!(j < summed && r.Sum[size_t(j)]))
                if (TEVT* e = of(j)) {
                    const float* cells = e->Pvalue;
                    const int32_t len = e->Flen;
                    e->AddEVT(*it->OutEVT(j));
                    // Moved or resized: the routes worked out from it no longer hold.
                    if (e->Pvalue != cells || e->Flen != len) CheckOutputs(B);
                }
    }
}

void TpgAudio_TimeLine::CursorChanged(float APos) {
    for (TpgSampler_TimeLine* it : ElementsList) {
        const float d = it->DurationPcOf(BlockDurationMs);
        // Only clips with the cursor strictly inside are moved; one that begins exactly at APos is
        // left as it is. Testing for a length of 0 first also guards the division below.
        if (d <= 0 || !(it->XPos < APos && APos < it->XPos + d)) continue;
        // A clip at 0.25 with length 0.5 and the cursor at 0.5 is half way through, so it
        // continues from the middle of its selection.
        const float target = it->FilePosAt((APos - it->XPos) / d);
        // A playing clip moves at once; a stopped one starts there when the cursor presses its play.
        if (it->PlayState() == stPlay)
            it->PosRequest = target;
        else
            it->requestStartpos = target;
        it->NoteEdit();
    }
}

// ---- clips ----

void TpgAudio_TimeLine::AddToList(TpgSampler_TimeLine* AItem) {
    // The block walks this list, and push_back may move its storage, so the two must not overlap.
    TPatchLock lock(*this);
    ElementsList.push_back(AItem);
}

// Returns the new clip, or null after a failure, in which case the half-built clip has been freed.
// It joins the list as the last step, so the block never meets a clip without its file and
// position.
TpgSampler_TimeLine* TpgAudio_TimeLine::CreateAndAddSampler(const std::string& AFileName,
                                                            const TPointF& APoint, bool ASetVisible) {
    TpgSampler_TimeLine* it = nullptr;
    try {
        it = NewClip(*this, nbChannels);
        it->FModuleParent = this;
        if (TuControlBase* p = it->PanelCtrl()) {
            p->SetCanShow(false);
            p->SetCanShow(ASetVisible);
            p->SetVisible(ASetVisible);
            p->SetLeft(APoint.X);
            p->SetTop(APoint.Y);
            // Turns the pixel position just set into XPos and YPos. It must come before
            // UpdateSizeAndPos, which places the panel from those two values and would otherwise
            // discard the requested point.
            it->SetXYInfos();
            const int32_t k = int32_t(ElementsList.size());
            if (auto* wp = dynamic_cast<TuTimeLineWavePanel*>(p)) wp->SetQuickColor(GetCycledColor(k));
        }
        if (!AFileName.empty()) it->AddFile(AFileName);
        it->initZeroCrossing();
        // Placed again once the file is loaded, because the panel's width comes from the clip's
        // length.
        it->UpdateSizeAndPos();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "CreateAndAddSampler", E);
        if (it) it->Free();
        return nullptr;
    }
    // The first clip after Clear makes the present duration the reference for later rescaling.
    if (OldDuration == -1) {
        OldDuration = GetDuration();
        OldFormat = DurationFormat();
    }
    AddToList(it);
    return it;
}

void TpgAudio_TimeLine::DeleteItem(TpgSampler_TimeLine* AToDelete) {
    auto i = std::find(ElementsList.begin(), ElementsList.end(), AToDelete);
    // A clip that is not in the list is neither removed nor freed.
    if (i == ElementsList.end()) return;
    {
        TPatchLock lock(*this);
        ElementsList.erase(i);
    }
    // Out of the played list: freed outside the lock.
    AToDelete->Free();
    if (TuTimeLinePanel* p = Panel()) {
        p->uFullPaint();
        p->TryEditSettings("", false, false, false, false, false);
        p->TryEditCommands();
    }
}

void TpgAudio_TimeLine::Clear(bool noPrompt) {
    if (!ElementsList.empty() && !noPrompt) {
        const TModalResult r =
            UiDialogs::MessageDlg(tarvo::Translate("Clear the Timeline") + " ?", TMsgDlgType::mtConfirmation,
                                  mbYesNo, int32_t(TMsgDlgBtn::mbNo));
        if (r != mrYes) return;
    }
    // The list is emptied by a swap, so the lock is held only briefly and the clips are freed
    // outside it. Clearing keeps Process silent from here until the flag is lowered under a second
    // lock.
    std::vector<TpgSampler_TimeLine*> gone;
    {
        TPatchLock lock(*this);
        Clearing = true;
        gone.swap(ElementsList);
    }
    for (TpgSampler_TimeLine* it : gone)
        it->Free();
    if (TuTimeLinePanel* p = Panel()) p->uFullPaint();
    // With no clips there is nothing to rescale; the next added clip or finished load sets the
    // reference again.
    OldDuration = -1;
    TPatchLock lock(*this);
    Clearing = false;
}

void TpgAudio_TimeLine::HideAllCurves() {
    for (TpgSampler_TimeLine* it : ElementsList)
        if (TuWavePanel* p = it->Panel()) p->HideAllCurves();
}

void TpgAudio_TimeLine::ExportMedia(const std::string& Dir) {
    TpgAudioModuleWithCtrl::ExportMedia(Dir);
    // The clips are not modules of the patch, so the timeline passes the export on to them.
    for (TpgSampler_TimeLine* it : ElementsList)
        it->ExportMedia(Dir);
}

// ---- persistence ----

void TpgAudio_TimeLine::SaveItems(TuMemIniFile& AIniFile, const std::string& nam) {
    // For a name T with two clips this gives CNT = 2 and the sections T-ELT-0 and T-ELT-1.
    // LoadItems builds the same names, so both must change together.
    AIniFile.WriteInteger(nam, "CNT", int64_t(ElementsList.size()));
    for (size_t i = 0; i < ElementsList.size(); ++i)
        ElementsList[i]->SaveData(AIniFile, nam + "-ELT-" + std::to_string(i));
}

// A clip loaded from a section before it joins the played list.
TpgSampler_TimeLine* TpgAudio_TimeLine::LoadItem(TuMemIniFile& AIniFile, const std::string& ASection,
                                                 bool AShow,
                                                 const std::function<void(TpgSampler_TimeLine&)>& BeforeAdd) {
    TpgSampler_TimeLine* it = nullptr;
    try {
        it = NewClip(*this, nbChannels);
        it->FModuleParent = this;
        if (TuControlBase* p = it->PanelCtrl()) {
            // Kept hidden until its data is loaded and its place worked out, so that it does not
            // appear at a wrong position first.
            p->SetCanShow(false);
            p->SetQuickColor(GetCycledColor(int32_t(ElementsList.size())));
        }
        it->LoadData(AIniFile, ASection);
        // The caller may adjust the loaded values here, after they are read but before the panel
        // is placed and the block can see the clip.
        if (BeforeAdd) BeforeAdd(*it);
        it->UpdateSizeAndPos();
        if (TuControlBase* p = it->PanelCtrl()) {
            p->SetCanShow(AShow);
            p->SetVisible(AShow);
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "LoadItem", E);
        if (it) it->Free();
        return nullptr;
    }
    AddToList(it);
    return it;
}

// The clips of the count the file gives, each only when its section is
// there: a count alone makes nothing (nor costs the memory of a clip).
void TpgAudio_TimeLine::LoadItems(TuMemIniFile& AIniFile, const std::string& ASection, bool AStopAtFailure) {
    // The count comes from the file, so it is held between 0 and 100000: a damaged value can
    // neither go negative nor loop without end.
    const int64_t n = std::clamp<int64_t>(AIniFile.ReadInteger(ASection, "CNT", 0), 0, 100000);
    int64_t missing = 0;
    for (int64_t i = 0; i < n; ++i) {
        const std::string section = ASection + "-ELT-" + std::to_string(i);
        if (!AIniFile.SectionExists(section)) {
            ++missing;
            continue;
        }
        // Only a clip that fails to load counts as a failure, not a missing section. LoadData goes
        // on with the remaining clips, while LoadPreset stops at the first one that fails.
        if (!LoadItem(AIniFile, section, true) && AStopAtFailure) break;
    }
    if (missing > 0)
        TraceWarning("TimeLine: " + std::to_string(missing) + " of the " + std::to_string(n) +
                     " clips the file counts are not in it");
}

void TpgAudio_TimeLine::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgAudioModuleWithCtrl::SaveData(AIniFile, nam);
    SaveItems(AIniFile, nam);
}

void TpgAudio_TimeLine::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    // The old clips go first, so that a duration loaded by the base class finds no clip to
    // rescale.
    Clear(true);
    TpgAudioModuleWithCtrl::LoadData(AIniFile, nam);
    CalcSizes();
    // Loaded after the base class has read the duration, on which each clip's width depends.
    LoadItems(AIniFile, nam, false);
    // Clear left the reference at -1. Without setting it here the next change of duration would
    // not move the loaded clips.
    OldDuration = GetDuration();
    OldFormat = DurationFormat();
}

void TpgAudio_TimeLine::SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t /*AScope*/) {
    // A preset holds the clips alone, not the duration. As their starts are fractions, loading it
    // spreads them over whatever duration is set at that time.
    SaveItems(AIniFile, context);
}

void TpgAudio_TimeLine::LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float /*AFadeTime*/,
                                   int32_t /*AScope*/, int32_t /*AShape*/) {
    Clear(true);
    LoadItems(AIniFile, context, true);
    OldDuration = GetDuration();
    OldFormat = DurationFormat();
}

void TimeLineKinds(std::vector<TModuleKind>& Out) {
    // Only the timeline is registered as a kind; its clips are made through NewClip with their own
    // identity.
    AddKind<TpgAudio_TimeLine>(Out, {370, "TpgAudio_TimeLine", "TimeLine", "Audio Sources"});
}

} // namespace tarvo
