/*
 * Plays audio files block by block, with a wave panel that holds the selection, markers and
 * curves. Process first tries a short steady block; otherwise it takes up requests, follows the
 * buttons or the synchro, reads frames, applies curves and fades, and decides whether the next
 * block may be steady. File and position changes wait in FileNumRequest and PosRequest, where -1
 * means none. Callbacks note an edit, which makes the next block a full one. MarkersLock guards
 * the marker list, and marker and selection updates for the panel go through the main queue.
 */
#include "modules/audio/pgAudioSamplePlayer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <immintrin.h>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uCastCache.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleServices.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

// The highest marker number. Numbers start at 0, so a full list holds 513 markers, the bound that
// inserting and SetMarkers both keep.
constexpr int32_t MaxMarkerNum = 512;

bool LedOn(const TuSwitch* S) {
    return S && S->EVT->GetValue() == 1.0f;
}

// A missing fader gives the default, so optional controls need no test at each use.
float FaderValue(const TuFader* F, float ADefault = 0) {
    return F ? F->EVT->GetValue() : ADefault;
}

void Set1(TEVT& E, float V) {
    E.setLen(1);
    E.Pvalue[0] = V;
}

} // namespace

// ---- creation ----

TpgAudio_Sampler::~TpgAudio_Sampler() {
    // Messages posted by PostSelf carry this object as their target; those still queued are
    // removed before it is gone.
    if (TuMessagesHandler* h = MessagesHandler(qtMain)) h->DeleteAllMessages(this);
}

void TpgAudio_Sampler::CreateControls() {
    CreatePlayerControls(false);
}

void TpgAudio_Sampler_Recorder::CreateControls() {
    CreatePlayerControls(true);
}

// Clamps the channel count and prepares the play state before the controls are made, because
// CreateBasicControls takes the display area's range from Play.PositionScale. The inputs follow
// the outputs unless AInputs is above 0.
void TpgAudio_Sampler::CreatePlayerControls(bool ARecorder, int32_t AInputs) {
    nbChannelsOut = std::clamp(QueryIdx1, 1, AudioModuleMaxChannels);
    nbChannelsIn = AInputs > 0 ? AInputs : nbChannelsOut;
    if (!ARecorder) nbChannelsToPlay = nbChannelsOut;
    Play.PositionScale = 1.0;
    Play.ZeroCrossMaxPos = 1.0;
    PitchIncrement = 1.0f;
    DisplayEndPos = 1.0f;
    CreateControlLocation();
    CanRecord = ARecorder;
    WaveFormMode = twmMultichannel;
    CreateBasicControls();
    // The list keeps its files where "file location" says from the start, not only after a load.
    SetCollectLocationAndNormalize();
}

// Lets the base class make the shared controls, then places, hides and renames them for this
// player and adds its own. The panel and the work buffers are also made here, so that blocks find
// them ready.
void TpgAudio_Sampler::CreateBasicControls() {
    TpgAudio_Sampler_MIDI_Legacy::CreateBasicControls();
    isForward = Play.OldIsForward = true;
    for (TuFader* f : {static_cast<TuFader*>(polyphony), static_cast<TuFader*>(MIDIIn),
                       static_cast<TuFader*>(Transpose), static_cast<TuFader*>(PauseSwitch)})
        SetLocation(f, IsInvisible);
    SetLocation(originalLengthms, InModulePanel);
    SetLocation(PlayLoopSwitch, InModulePanel);
    SetTerm(PlayLoopSwitch, true, true, true);
    SetLocation(AutoRestart, InModulePanel);
    SetTerm(AutoRestart, true, false, true);
    // The order of these entries is the index ProcessSynchro works with. "2 bars" is entry 6, and
    // the bar count is derived there as (6 - 5) * 2 = 2, so an entry added or moved here changes
    // the meaning of the modes.
    SynchroMode->SetCommaText("free loop,cycle,bar,beat,8th,16th,2 bars,4 bars,6 bars,8 bars,10 bars,12 bars,"
                              "14 bars,16 bars,loop on bar,loop on beat");
    SynchroMode->ForceItemIndexNoCallBack(0);
    SynchroMode->DefaultValue = 0;
    SynchroMode->SetCaption("loop mode");
    for (TuListBox* l : {PlayButtonMode, OnActivation, AtTheEnd}) {
        SetLocation(l, InModulePanel);
        SetTerm(l, true, false, false);
    }
    // Positions are fractions of the file here.
    for (TuFader* f : {StartPos, EndPos, CursorPos})
        f->SetMinMax(0, 1);
    // The default selection is the whole file, from 0 to 1.
    EndPos->SetValue(1, false);
    EndPos->DefaultValue = 1;

    // Both display area faders share one id, so a change of either sends start and end to the
    // panel together.
    auto area = [&](const std::string& Capt, float V) {
        TuFader* f = TuFader::CreateFloatSlider(this, Capt, 0, 0, "%", "%.4f");
        registerControl(f, true, false, true);
        f->CallBackID = idPlayerDisplayArea;
        f->SetMinMax(0, float(Play.PositionScale));
        f->SetValue(V, false);
        f->DefaultValue = V;
        return f;
    };
    DisplayStartPosFader = area("display area start", 0);
    SetSeparator(DisplayStartPosFader, true, "display area");
    DisplayEndPosFader = area("display area end", float(Play.PositionScale));
    CreateControlsMarker();
    // Outlets that ProcessUserCurves writes during a block; they have no callback.
    auto user = [&](const std::string& Capt) {
        TuFader* f = TuFader::CreateFloatValue(this, Capt, 0, 0, "", "%.4f");
        registerControlNoCallBack(f, false, true, true);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        return f;
    };
    UserCurve1 = user("user curve 1");
    SetSeparator(UserCurve1, true, "user curves");
    UserCurve2 = user("user curve 2");
    VisibleCurve = TuListBox::CreateComboBox(this, "visible curve", 0, 0, "");
    registerControl(VisibleCurve, true, false, false);
    VisibleCurve->CallBackID = idPlayerVisibleCurve;
    CreateEndListControls(false, false);
    // The panel has to exist before the list of curves is filled, as the curve names come from it.
    // Without a panel the list is hidden.
    CreatePanControl();
    if (TuWavePanel* p = Panel()) {
        // Entry 0 hides the curves, so curve i stands at entry i + 1; CallBack subtracts the 1
        // again.
        VisibleCurve->SetCommaText("all invisible," + p->getCurvesListCommaText());
        VisibleCurve->ForceItemIndexNoCallBack(0);
    } else {
        SetLocation(VisibleCurve, IsInvisible);
    }
    Markers.reserve(size_t(MaxMarkerNum) + 1); // the inlets never grow it on the block
    // Sizes the index and fraction tables for the longest block expected. RenderInMemory refuses a
    // longer one, and ProcessBlocs then reads it frame by frame.
    const int32_t cap = std::max<int32_t>({1, TarvoSettings.BLOC, MaxVoiceBlock});
    FIdx.assign(size_t(cap), 0);
    FFract.assign(size_t(cap), 0);
    FMem.assign(size_t(MaxWaveChannels), nullptr);
    FOutCells.assign(size_t(MaxWaveChannels), nullptr);
    // The gain events start as a single value of 1, which leaves the sound unchanged until a curve
    // or gain is applied.
    for (TEVT* e : {&CurrCoeffVelo, &CurrCoeffVeloL, &CurrCoeffVeloR}) {
        e->create(this, cap);
        Set1(*e, 1);
    }
}

void TpgAudio_Sampler::CreateControlsMarker() {
    // Inlets get a callback on the changing thread; outlets get none, as the player itself writes
    // them. A lower bound of -1 leaves room for "no marker".
    auto intValue = [&](const std::string& Capt, float Lo, float V, bool In, bool Out, bool Visible) {
        TuFader* f = TuFader::CreateIntValue(this, Capt, 0, 0, "");
        if (In)
            registerControlDirectCallBack(f, In, Out, Visible);
        else
            registerControlNoCallBack(f, In, Out, Visible);
        f->SetMinMax(Lo, float(MaxMarkerNum));
        f->SetValue(V, false);
        f->DefaultValue = V;
        f->LogScale = lsLog;
        return f;
    };
    // Buttons stay out of sight and act through CallBack, which resets them after the press.
    auto button = [&](const std::string& Capt, intptr_t Id) {
        TuButton* b = TuButton::CreateButton(this, Capt, 0, 0, false);
        registerControlDirectCallBack(b, true, false, false);
        b->CallBackID = Id;
        return b;
    };
    NbMarkers = intValue("nb of markers", 0, 0, false, true, false);
    NbMarkers->SetEditEnabled(false);
    SetSeparator(NbMarkers, true, "markers");
    MarkersArray = TuFader::CreateArrayValue(this, "markers", 0, 0, "", "");
    // Both inlet and outlet: RetrieveInfosFromPanel writes the panel's marker positions here, and
    // SetMarkers reads positions that come in.
    registerControlDirectCallBack(MarkersArray, true, true, false);
    MarkersArray->CallBackID = idPlayerMarkers;
    // Not saved here, because LoadData takes the markers from the panel's own list.
    MarkersArray->DontNeedSave = LongBoolTrue;
    MarkersArray->EVT->MinMaxNoLimit = LongBoolTrue;
    MarkersArray->EVT->setLen(0);
    InsertMarker = button("insert marker", idPlayerInsertMarker);
    ClearMarkers = button("clear markers", idPlayerClearMarkers);
    GotoMarker = intValue("goto markers", -1, -1, true, false, false);
    GotoMarker->CallBackID = idPlayerGotoMarker;
    GotoNextMarker = button("goto next marker", idPlayerNextMarker);
    GotoPrevMarker = button("goto prev marker", idPlayerPrevMarker);
    AutoSetSelectionOnGotoMarkers = TuSwitch::CreateRightLed(this, "set selector on goto", 0, 0);
    registerControlNoCallBack(AutoSetSelectionOnGotoMarkers, false, false, false);
    AutoSetSelectionOnGotoMarkers->SetValue(1, false);
    AutoSetSelectionOnGotoMarkers->DefaultValue = 1;
    CurrentMarkerNum = intValue("current marker num", -1, -1, false, true, true);
    CurrentMarkerCaption = TuFader::CreateTextField(this, "current marker caption", "", 0, 0);
    registerControlNoCallBack(CurrentMarkerCaption, false, true, true);
}

void TpgAudio_Sampler::CreatePanControl() {
    CreateWavePanel([this](float L, float T) { return new TuWavePanel(this, L, T, 320, 160); });
}

// Finds a place for the panel and lets AMake build it, so that other panel types can share the
// set-up that follows. Without a patch the panel goes to 2, 0.
void TpgAudio_Sampler::CreateWavePanel(const std::function<TuWavePanel*(float L, float T)>& AMake) {
    float L = 2, T = 0;
    if (TuModuleOwner* patch = Patch()) {
        L = patch->GetControlPanelBestXPos();
        T = patch->GetControlPanelBestYPos();
    }
    TuWavePanel* panel = AMake(L, T);
    panel->FModuleParent = this;
    panel->SetVisible(true);
    panel->SetQuickColor(Palette(clAudioFlow));
    panCtrl = panel;
}

TuWavePanel* TpgAudio_Sampler::Panel() const {
    // Asked every block: the cast's answer is kept per panel type.
    return CachedCast<TuWavePanel>(LivePanel());
}

void TpgAudio_Sampler::CreateSettings() {
    TpgAudio_Sampler_MIDI_Legacy::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    // A fade time other than 0 makes the gain depend on the position, so SteadyBlockIn refuses to
    // run while it is set.
    AddLineFloat(t, &autoFadeTime, "auto fade time", 1, "ms", 0, 10000, 0, "%.1f");
}

// ---- callbacks ----

void TpgAudio_Sampler::PostSelf(intptr_t AId) {
    // Sends AId back to this object's CallBack through the main queue, where it arrives as WParam.
    // Used when panel work should not run on the thread that made the change.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, AId, 0, 0);
}

// Dispatches on the id in WParam. Ids of the panel and of this player skip the base class; other
// ids go to the base first and may then be handled here as well. A nonzero LParam is left to the
// base alone.
void TpgAudio_Sampler::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Whatever the callback changes, the next block sees it has changed.
    struct TNoteAtEnd {
        TuModule& M;
        // Runs on each way out, after the change has been made. Noted at the start instead, a full
        // block in between could arm itself on the new count while the change was still half done.
        ~TNoteAtEnd() { M.NoteEdit(); }
    } note{*this};
    // The panel's and the player's own ids are not the base's.
    const bool own = LParam == 0 && (WParam == idCursorPanelChanged || WParam == idPlayerMarkersToPanel ||
                                     WParam == idPlayerSelectionToPanel || WParam == idPlayerDisplayArea ||
                                     WParam == idPlayerVisibleCurve || WParam == idWaveEditFile ||
                                     WParam == idWaveStretchFile ||
                                     (WParam >= idPlayerNbMarkers && WParam <= idPlayerClearMarkers) ||
                                     WParam == idPlayerNextMarker || WParam == idPlayerPrevMarker);
    if (!own) TpgAudio_Sampler_MIDI_Legacy::CallBack(Sender, Msg, WParam, LParam);
    if (LParam != 0) return;
    auto is = [&](const TuFader* F) { return F && WParam == F->CallBackID; };
    // A button acts on its press, once.
    auto pressed = [&](TuButton* Bt) {
        // Only the value 1 counts as a press. The button goes back to 0 without a callback, so the
        // reset does not come round as a second change.
        if (!Bt || Bt->EVT->GetValue() != 1.0f) return false;
        Bt->SetValueNoCallBack(0);
        return true;
    };
    if (is(FilesListComboBox)) {
        // Only the position is handled here. The new file itself is picked up by TakeListSelection
        // in the next full block.
        if (AutoRestart->IsOn()) ReinitStartPos();
    } else if (is(StartPos) || is(EndPos)) {
        // The panel follows through the main queue, while the length outlet is brought up to date
        // at once.
        PostSelf(idPlayerSelectionToPanel);
        UpdateLength();
    } else if (is(CursorPos)) {
        if (TuWavePanel* p = Panel()) p->setCursorPos(Pos());
    } else if (is(Waveform)) {
        RefreshPanelWaveForm();
    } else if (is(PlayLoopSwitch)) {
        if (PlayLoopSwitch->IsOn()) {
            RequestNextFile();
            if (AutoRestart->IsOn()) ReinitStartPos();
        } else {
            // Turning the loop off does not cut the sound here: ProcessFade sees stStop after the
            // next block has been read, fades that block and then goes to stNone.
            SetPlayState(stStop);
        }
    } else if (WParam == idPlayerMarkers) {
        SetMarkers();
    } else if (WParam == idPlayerInsertMarker) {
        if (!pressed(InsertMarker)) return;
        {
            // The lock ends with this scope, before the message is posted. At 513 markers the
            // press is still used up but adds nothing.
            std::lock_guard<std::mutex> g(MarkersLock);
            if (int32_t(Markers.size()) <= MaxMarkerNum) Markers.push_back({Pos(), ""});
        }
        PostSelf(idPlayerMarkersToPanel);
    } else if (WParam == idPlayerGotoMarker) {
        DoGotoMarker();
    } else if (WParam == idPlayerClearMarkers) {
        if (!pressed(ClearMarkers)) return;
        {
            std::lock_guard<std::mutex> g(MarkersLock);
            // Clearing keeps the vector's capacity, so later inserts still find the room reserved
            // at creation.
            Markers.clear();
        }
        MarkersArray->EVT->setLen(0);
        NbMarkers->SetValueNoCallBack(0);
        PostSelf(idPlayerMarkersToPanel);
    } else if (WParam == idPlayerNextMarker) {
        if (pressed(GotoNextMarker)) DoGotoNextMarker(+1);
    } else if (WParam == idPlayerPrevMarker) {
        if (pressed(GotoPrevMarker)) DoGotoNextMarker(-1);
    } else if (WParam == idPlayerDisplayArea) {
        if (TuWavePanel* p = Panel()) {
            p->setDisplayStartPos(FaderValue(DisplayStartPosFader));
            p->setDisplayEndPos(FaderValue(DisplayEndPosFader, 1));
        }
    } else if (WParam == idPlayerVisibleCurve) {
        if (TuWavePanel* p = Panel()) {
            // Entry 0 means no curve; entry 3 shows curve 2.
            const int32_t i = VisibleCurve->getItemIndex();
            if (i < 1)
                p->HideAllCurves();
            else
                p->ShowCurve(i - 1);
            p->uFullPaint();
        }
    } else if (WParam == idCursorPanelChanged) {
        RetrieveInfosFromPanel();
        PostToMain(idSamplerWaveForm);
    } else if (WParam == idPlayerMarkersToPanel) {
        // The list is copied under the lock and handed to the panel outside it. The lock is held
        // briefly because ProcessCurrentMarkerPos skips its work whenever it finds it taken.
        if (TuWavePanel* p = Panel()) {
            std::vector<TuMarkerRec> m;
            {
                std::lock_guard<std::mutex> g(MarkersLock);
                m = Markers;
            }
            p->MarkersList = std::move(m);
            p->UpdateMarkers();
        }
    } else if (WParam == idPlayerSelectionToPanel) {
        if (TuWavePanel* p = Panel()) {
            // The end first when the selection moves right, so neither refuses.
            const float s = FaderValue(StartPos), e = FaderValue(EndPos, 1);
            // With the panel at 0.1 .. 0.3 and a new selection of 0.5 .. 0.8, s lies past the old
            // end 0.3, so the end goes to 0.8 first and the start to 0.5 after it.
            if (s >= p->EndPos) {
                p->setEndPos(e, false);
                p->setStartPos(s, false);
            } else {
                p->setStartPos(s, false);
                p->setEndPos(e, false);
            }
        }
    } else if (WParam == idWaveEditFile) {
        EditWaveFile();
    } else if (WParam == idWaveStretchFile) {
        StretchWaveFile();
    }
}

// APos is a fraction of the file; values outside 0 .. 1 are pulled to the nearer edge.
void TpgAudio_Sampler::RequestPlayPosition(float APos) {
    CursorPos->SetValue(std::clamp(APos, 0.0f, 1.0f), false);
}

void TpgAudio_Sampler::EditWaveFile() {
    if (FilesList) FilesList->EditWaveFile();
}

void TpgAudio_Sampler::StretchWaveFile() {
    if (FilesList && !KioskPolicy.ModeNoAudio.IsOn()) FilesList->Stretch();
}

TuControlBase* TpgAudio_Sampler::FilesListDisplay() {
    return FilesList ? FilesList->ListDisplay : nullptr;
}

// ---- persistence ----

void TpgAudio_Sampler::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgAudio_Sampler_MIDI_Legacy::LoadData(AIniFile, nam);
    PlayedFile = SelectedFile();
    // Set to the loaded entry as well, so that TakeListSelection does not mistake the loaded
    // selection for a new choice and request the file again.
    OldFileNumber = PlayedFile;
    DoAffectFileNum(PlayedFile);
    if (TuWavePanel* p = Panel()) {
        std::lock_guard<std::mutex> g(MarkersLock);
        // The panel has loaded the saved markers by now; the player takes its own copy for use
        // during blocks.
        Markers = p->MarkersList;
    }
    UpdateLength();
    ReinitStartPos();
    NoteEdit();
}

// The section name is the context followed by the panel's preset id. Either the whole list is
// written or only the chosen entry; LoadPreset has to be run with the same SaveListInPreset
// setting to read back what was written.
void TpgAudio_Sampler::SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t /*AScope*/) {
    TuWavePanel* p = Panel();
    const std::string n = context + (p ? p->PresetUIDStr : std::string());
    if (p) p->SaveBasicData(AIniFile, n);
    if (SaveListInPreset && FilesList)
        FilesList->SaveData(AIniFile, n);
    else
        FilesListComboBox->SaveDataPreset(AIniFile, n);
}

void TpgAudio_Sampler::LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float /*AFadeTime*/,
                                  int32_t /*AScope*/, int32_t /*AShape*/) {
    TuWavePanel* p = Panel();
    const std::string uid = p ? p->PresetUIDStr : std::string();
    // A section named by the panel's id alone is preferred when there is one; otherwise the name
    // is put together as SavePreset does it.
    const std::string n = !uid.empty() && AIniFile.SectionExists(uid) ? uid : context + uid;
    if (p) p->LoadBasicData(AIniFile, n);
    if (SaveListInPreset && FilesList) {
        FilesList->LoadData(AIniFile, n);
        ListHasChanged();
    } else {
        FilesListComboBox->LoadDataPreset(AIniFile, n);
    }
    // The faders and the marker list still hold the old values here and are refilled from the
    // panel just loaded.
    RetrieveInfosFromPanel();
    NoteEdit();
}

// ---- positions ----

float TpgAudio_Sampler::Pos() const {
    return FaderValue(CursorPos);
}

void TpgAudio_Sampler::SetPos(float P) {
    CursorPos->EVT->SetArrayValue(0, P);
}

// Changes the file at once under the patch's lock, unlike FileNumRequest, which waits until a
// block takes it up.
void TpgAudio_Sampler::AffectFileNum(int32_t n) {
    TPatchLock lock(*this);
    NoteEdit();
    PlayedFile = n;
    DoAffectFileNum(n);
}

// Takes up a waiting file request. Unforced, it leaves the request waiting while the player runs,
// that is, while neither the present nor the former state is stNone. ProcessFade forces it when a
// running player restarts.
void TpgAudio_Sampler::processSampleDemande(bool AForce) {
    if (FileNumRequest == -1) return;
    if (FPlayState != stNone && FOldTagSynchro != stNone && !AForce) return;
    PlayedFile = FileNumRequest;
    TpgAudio_Sampler_MIDI_Legacy::processSampleDemande(AForce);
    // The start position is worked out after the file change, since its frame number depends on
    // the new file's length.
    ReinitStartPos();
    // A forced change keeps the block in the outputs, because ProcessFade has yet to deal with it.
    if (!AForce) ClearAudioOut();
}

void TpgAudio_Sampler::RequestNextFile() {
    // "single file" names no file: a pending request stays.
    const int32_t k =
        NextFileIndex(FilesList ? FilesList->filesCount : 0, SelectedFile(), playMode->getItemIndex(), -1);
    // The file is only asked for; processSampleDemande makes the change.
    if (k != -1) FileNumRequest = k;
}

void TpgAudio_Sampler::ReinitStartPos() {
    doReinitStartPos(FaderValue(StartPos), FaderValue(EndPos, 1));
}

// Goes to the start of the selection, or to its end when playing backwards. The request is set and
// both steps run at once, so the new position counts before this returns. justReinitStartPos lets
// ProcessGainCurve prepare the gain for that position.
void TpgAudio_Sampler::doReinitStartPos(float AStart, float AEnd) {
    const float target = Play.OldIsForward ? AStart : AEnd;
    PosRequest = target;
    justReinitStartPos = target;
    ProcessPosChangesPart1();
    ProcessPosChangesPart2();
    // The bounds of the selection in frames: with 48000 frames and a lower bound of 0.25, playing
    // starts no earlier than frame 12000.
    Play.minPosSamp = static_cast<int64_t>(double(Play.numTotSamp) * Play.ZeroCrossMinPos);
    Play.maxPosSamp = static_cast<int64_t>(double(Play.numTotSamp) * Play.ZeroCrossMaxPos);
}

// Turns a waiting position into a frame near a zero crossing. Returns false when nothing waits,
// and clears the request so that it is served once.
bool TpgAudio_Sampler::ProcessPosChangesPart1() {
    if (PosRequest == -1) return false;
    const double p = PosRequest;
    SetPos(PosRequest);
    PosRequest = -1;
    const double up = findZeroCrossing(p, FaderValue(EndPos, 1), tfzUp);
    const double down = findZeroCrossing(p, FaderValue(StartPos), tfzDwn);
    // The nearer crossing wins: for p = 0.5 with crossings at 0.52 and 0.49 it is 0.49. An exact
    // tie goes to the lower one, as the comparison is strict.
    ZeroCrossPosChangeDemande = std::fabs(up - p) < std::fabs(down - p) ? up : down;
    PosDansEchDepart =
        static_cast<int64_t>(double(Play.numTotSamp) * ZeroCrossPosChangeDemande / Play.PositionScale);
    // The whole and the fractional position must agree after a jump, because ProcessBlocs derives
    // one from the other.
    PosDansEchDepartFloat = double(PosDansEchDepart);
    fadeState = fsOut;
    return true;
}

// The playing time of the selection at the present pitch: 4000 ms, 12 semitones up and half the
// file selected give 4000 / 2 * 0.5 = 1000 ms.
void TpgAudio_Sampler::UpdateLength() {
    TpgAudio_Sampler_MIDI_Legacy::UpdateLength();
    const float sel = FaderValue(EndPos, 1) - FaderValue(StartPos);
    const float pitchNow = FaderValue(pitch) + PitchOffset;
    lengthms->SetValueNoCallBack(
        float(double(FaderValue(originalLengthms)) / std::exp2(pitchNow / 12.0) * sel));
}

// The time of the whole file, without regard to the selection. With AAdaptWithPitch the pitch
// curve counts through its barycentre, on top of the pitch fader and the offset. Without a files
// list the answer is 0.
float TpgAudio_Sampler::GetTotalFileDuration(bool AAdaptWithPitch) {
    float L = FilesList && FilesList->lengthms ? FilesList->lengthms->EVT->GetValue() : 0;
    TuWavePanel* p = Panel();
    if (AAdaptWithPitch && p && p->CurveCount() >= 2)
        L = float(
            L / std::exp2((FaderValue(pitch) + PitchOffset + p->Curve(pcPitch).GetBarycentre(0, 1)) / 12.0));
    return L;
}

// The smoothing factor that ProcessGainCurve passes on: 0 on the first block after activation or a
// start, 0.99 afterwards.
float TpgAudio_Sampler::GetSmoothVolumeCurve() const {
    return FJustActivated || JustStarted() ? 0.0f : 0.99f;
}

// The increment depends on the wave as well as the pitch, so it has to be worked out again after a
// file change; OldPitch is kept for that.
void TpgAudio_Sampler::calcPitchIncrement(float P) {
    PitchIncrement = CalculeIncr(Play.pwav, true, P, 0.5f);
    // At an increment of 1 whole frames are read, and a fraction left from a pitched stretch would
    // be stale.
    if (PitchIncrement == 1) fraction = 0;
    OldPitch = P;
}

void TpgAudio_Sampler::ClearAudioOut() {
    for (TuVuMeter* o : OutPut)
        o->EVT->ClearAudio();
}

// ---- curves (read through their own locks) ----

bool TpgAudio_Sampler::CurveModified(int32_t AIdx) const {
    // FBlockPanel is the panel looked up at the start of the full block. No panel, or a panel with
    // too few curves, counts as unmodified.
    TuWavePanel* p = FBlockPanel;
    return p && p->CurveCount() > AIdx && p->Curve(AIdx).HasBeenModified();
}

// Does not test the panel or the index: call it only after CurveModified has answered true for the
// same curve.
float TpgAudio_Sampler::CurveValue(int32_t AIdx, float APos) const {
    return FBlockPanel->Curve(AIdx).GetValue(APos);
}

// Turns the volume curve's decibels into a factor: -20 gives exp(-2.3026) = 0.1, 0 gives 1, and
// -84 or less gives silence.
float TpgAudio_Sampler::VolumeCurveFactor(float APos) const {
    TuWavePanel* p = FBlockPanel;
    if (!p || p->CurveCount() < 1) return 1;
    const float d = p->Curve(pcVolume).GetValue(APos);
    if (d == 0) return 1;
    return d > -84 ? float(std::exp(0.115129254758358 * double(d))) : 0.0f;
}

// Has to run before the frames are read, as it sets the increment they are read with. The curve's
// value at the present position is added to the pitch fader and the offset.
void TpgAudio_Sampler::ProcessPitchCurve() {
    const float base = FaderValue(pitch) + PitchOffset;
    if (CurveModified(pcPitch)) {
        PitchCurveValue = CurveValue(pcPitch, Pos());
        calcPitchIncrement(PitchCurveValue + base);
    } else {
        PitchCurveValue = 0;
        calcPitchIncrement(base);
    }
}

// Multiplies the outputs by the gain, the volume curve and the automatic fade at the two ends of
// the selection. It runs after ProcessBlocs, so the position is the one the block ended on.
void TpgAudio_Sampler::ProcessGainCurve() {
    const int32_t n = std::min(nbChannelsToPlay, int32_t(OutPut.size()));
    const float pos = Pos(), start = FaderValue(StartPos), end = FaderValue(EndPos, 1);
    float a = 1;
    const float D = FaderValue(lengthms);
    if (autoFadeTime != 0 && D > 0) {
        // A fade takes at most half the selection, so the one at the start and the one at the end
        // never overlap.
        const float f = D / 2 > autoFadeTime ? autoFadeTime : D / 2;
        // The fade time as a fraction of the file. With 1000 ms for the whole file and a 100 ms
        // fade, L is 0.1; at position 0.05 the ratio is 0.5 and its square makes the factor 0.25.
        const float L = (end - start) * f / D;
        const float x = pos - start, y = end - pos;
        if (L > 0 && x >= 0 && x <= L)
            a = (x / L) * (x / L);
        else if (L > 0 && y >= 0 && y <= L)
            a = (y / L) * (y / L);
    }
    const float v = CurveModified(pcVolume) ? VolumeCurveFactor(pos) : 1.0f;
    SmoothValueToEVT(OldCoeffVelo, CurrCoeffVelo, a * CoeffGain * v, GetSmoothVolumeCurve());
    for (int32_t c = 0; c < n; ++c)
        OutPut[size_t(c)]->EVT->MultEVTAudio(CurrCoeffVelo);
    // The player has stopped and been set back. This block has had its gain already, so the gain
    // is now preset to what the start position needs, and the next start does not begin from the
    // gain at the old end.
    if (FPlayState == stNone && justReinitStartPos != -1) {
        OldCoeffVelo = CoeffGain * VolumeCurveFactor(justReinitStartPos);
        Set1(CurrCoeffVelo, OldCoeffVelo);
        justReinitStartPos = -1;
    }
}

// An outlet whose curve is unmodified is not written and keeps its last value.
void TpgAudio_Sampler::ProcessUserCurves() {
    if (CurveModified(pcUser1)) UserCurve1->EVT->SetArrayValue(0, CurveValue(pcUser1, Pos()));
    if (CurveModified(pcUser2)) UserCurve2->EVT->SetArrayValue(0, CurveValue(pcUser2, Pos()));
}

// Works on a stereo pair only. A negative value lowers the first output and a positive one the
// second, while the other side stays at 1.
void TpgAudio_Sampler::ProcessPanCurve() {
    if (nbChannelsToPlay != 2 || OutPut.size() < 2 || !CurveModified(pcPan)) return;
    CoeffPan = CurveValue(pcPan, Pos());
    float L = 1, R = 1;
    if (CoeffPan <= 0)
        L = 1 + CoeffPan;
    else
        R = 1 - CoeffPan;
    // Squared for a smoother course: a pan of -0.5 gives 1 - 0.5 = 0.5 and a factor of 0.25 on the
    // first output.
    CoeffPanL = L * L;
    CoeffPanR = R * R;
    const float k = FJustActivated ? 0.0f : 0.9995f;
    SmoothValueToEVT(OldCoeffVeloL, CurrCoeffVeloL, CoeffPanL, k);
    SmoothValueToEVT(OldCoeffVeloR, CurrCoeffVeloR, CoeffPanR, k);
    OutPut[0]->EVT->MultEVTAudio(CurrCoeffVeloL);
    OutPut[1]->EVT->MultEVTAudio(CurrCoeffVeloR);
}

// ---- the block ----

void TpgAudio_Sampler::ProcessSynchro() {
    const bool justActivated = FJustActivated;
    // With the loop switch off the buttons decide the play state and the function returns early;
    // with it on, the synchro or the free loop decides.
    if (!PlayLoopSwitch->IsOn()) {
        loopmode = false;
        // On activation the state comes from the "on activation" choice or a play button already
        // down. The position is set back either way, and the other buttons are looked at from the
        // next block on.
        if (justActivated) {
            SetPlayState(OnActivation->getItemIndex() == 1 || PlayButton->EVT->GetValue() == 1.0f ? stPlay
                                                                                                  : stNone);
            ReinitStartPos();
            return;
        }
        // Stop is looked at before play, and its press is used up even when nothing is playing.
        if (StopButton->EVT->GetValue() == 1.0f) {
            if (FPlayState != stNone && FPlayState != stStop && FPlayState != stStopAndplay)
                SetPlayState(stStop);
            StopButton->SetValueNoCallBack(0);
            return;
        }
        if (PlayButton->EVT->GetValue() == 1.0f) {
            // Entry 0 restarts on each press. A running player goes through stStopAndplay, so
            // ProcessFade ends the old sound before the new start; an idle one starts right here.
            // Other entries switch between playing and stopping.
            if (PlayButtonMode->getItemIndex() == 0) {
                if (FPlayState == stPlay || FPlayState == stStop) {
                    SetPlayState(stStopAndplay);
                } else {
                    SetPlayState(stPlay);
                    ReinitStartPos();
                }
            } else {
                SetPlayState(FPlayState == stPlay ? stStop : stPlay);
            }
            RequestNextFile();
            PlayButton->SetValueNoCallBack(0);
            // A player that has just started takes the requested file now, before the block is
            // read. One that restarts gets it from ProcessFade.
            if (FPlayState == stPlay) processSampleDemande(false);
        }
        return;
    }
    if (justActivated && AutoRestart->IsOn()) ReinitStartPos();
    const int32_t mode = SynchroMode->getItemIndex();
    // The free loop follows no synchro.
    std::shared_ptr<TuSynchroPanel> hold;
    // hold lives until the end of the function, so a synchro panel shared through it stays alive
    // while its leds are read.
    TuSynchroPanel* sync = mode == lmFreeLoop ? nullptr : SamplerSynchro(*this, hold);
    auto restart = [&] {
        RequestNextFile();
        // An idle player can start at once; a running one has to end its present sound first.
        SetPlayState(FPlayState == stNone ? stPlay : stStopAndplay);
        loopmode = false;
    };
    // Mind the names: the cycle led marks a bar here and the bar led a beat. Both are false
    // without a synchro, so code that runs on either may use sync without a test.
    const bool bar = sync && LedOn(sync->CycleLed), beat = sync && LedOn(sync->BarLed);
    switch (mode) {
    case lmFreeLoop:
        // With loopmode set, ProcessBlocs goes on from the other end of the selection, or with the
        // next file, instead of stopping.
        loopmode = true;
        SetPlayState(stPlay);
        if (PlayButton->EVT->GetValue() == 1.0f) {
            ReinitStartPos();
            PlayButton->SetValueNoCallBack(0);
        }
        break;
    case lmCycle:
        if (bar && sync->CyclePositionFader && sync->CyclePositionFader->EVT->GetValue() == 1.0f) restart();
        break;
    case lmBar:
        if (bar) restart();
        break;
    case lmBeat:
        if (beat) restart();
        break;
    case lm8th:
        if (sync && LedOn(sync->EightLed)) restart();
        break;
    case lm16th:
        if (sync && LedOn(sync->SixteenLed)) restart();
        break;
    case lmLoopOnBar:
    case lmLoopOnBeat: {
        loopmode = false;
        // isplaying still tells of the previous block here, as Process clears it only after this
        // function.
        if (!(mode == lmLoopOnBar ? bar : beat)) break;
        // A file still playing restarts only within half a beat of its end.
        const float left = (FaderValue(EndPos, 1) - Pos()) * FaderValue(lengthms);
        const float beats = std::max(1.0f, FaderValue(sync->nbBeatPerCycleFader, 1));
        // A cycle of 2000 ms with 4 beats makes half a beat 250 ms. With 400 ms left the file
        // plays on; with 200 ms left it restarts. A beat count below 1 is raised to 1, so nothing
        // divides by zero.
        const float halfBeat = FaderValue(sync->CycleDurationFader) / beats / 2;
        if (!isplaying || left < halfBeat) restart();
        break;
    }
    default:
        if (mode >= lm2Bars && mode <= lm16Bars) {
            loopmode = false;
            // A restart of the synchro starts the count afresh, so the next bar is the first of
            // the group.
            if (sync && sync->JustRestarted.load()) barSyncCpt = 0;
            if (bar) {
                if (barSyncCpt == 0) restart();
                // Entry 7, "4 bars", counts (7 - 5) * 2 = 4: the counter runs 0, 1, 2, 3 and the
                // file restarts on each 0.
                barSyncCpt = (barSyncCpt + 1) % ((mode - 5) * 2);
            }
        }
        break;
    }
}

// Makes one block. The order matters: requests and states are settled first, then frames are read,
// then gain and curves applied, then fades and stops carried out on the finished block, and last
// the next block is judged.
void TpgAudio_Sampler::Process() {
    // Playing on under the same parent: the patch the arming block found.
    TuModuleOwner* patch =
        FSteady.Armed && PatchParent == FSteady.Parent && !tarvo::IsDestroyed(PatchParent) ? FSteady.Patch : Patch();
    FJustActivated = patch && patch->PatchJustActivated();
    // Tells whether the block has already been added into the owner's sum. Only a steady block can
    // do that, so it is cleared first.
    FSteady.Summed = false;
    FSteady.Taken = SteadyBlock();
    if (FSteady.Taken) return;
    // Stays off until ArmSteadyBlock runs, so after an exception the next block is a full one.
    FSteady.Armed = false;
    // Looked up once a block: the curves are read several times.
    FBlockPanel = Panel();
    try {
        // A new choice in the list becomes a request first; the buttons or the synchro may then
        // replace it, and whatever request is left is taken before reading.
        TakeListSelection();
        // Makes the trigger a pulse: the end of the selection sets it to 1, and the next full
        // block clears it. ArmSteadyBlock refuses while it is set, so that full block does come.
        Set1(*RestartingTrigger->EVT, 0);
        ProcessSynchro();
        processSampleDemande(false);
        // "is playing" of the previous block decides "loop on bar" above.
        isplaying = false;
        procedNextButtons();
        // ProcessRecord stands before the playing tests, so a recorder's take goes on whatever
        // they answer.
        if (CanRecord && ProcessRecord() && !RecAndPlay && recmode->getItemIndex() < rmOverdub &&
            !BackgroundRec) {
            ClearAudioOut();
        } else {
            // The last frame of the selection, which the reading functions compare with. It
            // follows maxPosSamp, so it is refreshed before they run.
            Play.numSelectSampm1 = Play.maxPosSamp - 1;
            ProcessPitchCurve();
            // Only a recorder's take changes its buffers under this lock: a plain player never waits on it.
            std::unique_lock<std::mutex> lock(LockChangeMaxRecTime, std::defer_lock);
            if (!CanRecord || lock.try_lock()) {
                if (FPlayState == stPlay || FPlayState == stStop || FPlayState == stStopAndplay) {
                    // Reading moves the position, and the three calls after it look up their
                    // curves at the new one.
                    ProcessBlocs(PosDansEchDepart, PosDansEchDepartFloat);
                    ProcessGainCurve();
                    ProcessUserCurves();
                    ProcessPanCurve();
                } else {
                    ClearAudioOut();
                }
                if (CanRecord) {
                    FinalizeOverDub();
                    // Only a recorder has taken the lock. For a plain player lock owns nothing,
                    // and unlocking it would throw.
                    lock.unlock();
                }
            } else {
                // The take changes its buffers: a silent block, never the last one again.
                ClearAudioOut();
            }
            // Runs on the block just read, so that a stop or restart can still fade those frames
            // out.
            ProcessFade();
            ProcessReverse();
            ProcessCurrentMarkerPos();
            Set1(*IsPlayingSwitch->EVT, isplaying ? 1.0f : 0.0f);
            UpdateCursorPos();
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "Process", E);
        DoAffectFileNum(PlayedFile);
        return;
    }
    DoAffectFileNum(PlayedFile);
    // Last of all, so that it judges the states and outputs exactly as this block leaves them.
    ArmSteadyBlock();
}

// Any curve a block reads (volume, pitch, pan, the user curves) has points of its own.
bool TpgAudio_Sampler::AnyCurveModified() const {
    if (TuWavePanel* p = FBlockPanel)
        for (int32_t i = 0, c = std::min(p->CurveCount(), int32_t(pcUser2) + 1); i < c; ++i)
            if (p->Curve(i).HasBeenModified()) return true;
    return false;
}

// The full block leaves nothing to do but play on: no press, request, fade,
// reversal or file change waits, the gain has settled on "gain", and the
// file is the list entry's own, and no curve has points of its own. What
// no edit count tells (the settings, the zero-crossing requests, the
// patch's activation, the engine format, the curves' state count) is read
// again by each steady block.
void TpgAudio_Sampler::ArmSteadyBlock() {
    // A control that is missing counts as off but never as on, and an event with other than one
    // value is neither.
    auto off = [](const TuFader* F) { return !F || (F->EVT->Flen == 1 && F->EVT->Pvalue[0] == 0.0f); };
    auto on = [](const TuFader* F) { return F && F->EVT->Flen == 1 && F->EVT->Pvalue[0] == 1.0f; };
    const TuAudioFile* f = FileAt(PlayedFile);
    // Taken first: a curve changed after it makes the next block a full one.
    const uint32_t CurveStates = TuWaveCurve::StateChanges();
    // At an increment of 1 the fractional position must equal the whole one, because steady plain
    // reads go by the whole position alone.
    FSteady.Armed = FSteadyAllowed && !CanRecord && FPlayState == stPlay && isplaying && !FJustActivated &&
                    off(PlayLoopSwitch) && off(PlayButton) && off(StopButton) && off(NextFileButton) &&
                    off(PreviousFileButton) && off(NextRandFileButton) && off(RestartingTrigger) &&
                    on(IsPlayingSwitch) && FileNumRequest == -1 && PosRequest == -1 &&
                    SelectedFile() == OldFileNumber && fadeState == fsNormal && ReverseState == 0 &&
                    isForward == Play.OldIsForward && !(recmode && recmode->getItemIndex() > rmOverdub) &&
                    f && Play.pwav == f->theWave && Play.maxPosSamp > 1 && OldCoeffVelo == CoeffGain &&
                    CurrCoeffVelo.Flen == 1 && CurrCoeffVelo.Pvalue[0] == CoeffGain &&
                    (PitchIncrement != 1 || PosDansEchDepartFloat == double(PosDansEchDepart)) &&
                    !AnyCurveModified();
    // Compared in each steady block; a callback or file change in between raises the count and so
    // ends the run.
    FSteady.Edits = EditCount();
    FSteady.Parent = PatchParent;
    FSteady.Patch = Patch();
    // Wraps to 1, so a serial given here is never 0.
    FSteady.Serial = FSteady.Serial == UINT32_MAX ? 1 : FSteady.Serial + 1;
    FSteady.CurveStates = CurveStates;
    FSteady.Block = std::max<int32_t>(1, TarvoSettings.BLOC);
    FSteady.Rate = TarvoSettings.SampleRate;
    FSteady.AdaptPitch = ExpertPolicy.AdaptAudioFilePitch.IsOn();
    if (!FSteady.Armed) return;
    FSteady.Forward = Play.OldIsForward;
    FSteady.Wave = Play.pwav;
    FSteady.First = Play.minPosSamp;
    FSteady.Last = Play.numSelectSampm1;
    FSteady.End = Play.maxPosSamp;
    FSteady.Frames = Play.numTotSamp;
    // A unit gain leaves a block of frames as it is.
    FSteady.Gain = CoeffGain != 1.0f || FSteady.Block == 1;
    // The cells the full block filled and the cursor it wrote, each the event's own.
    const int32_t n = std::min(nbChannelsToPlay, int32_t(OutPut.size()));
    FSteady.Channels = n;
    // The arrays of outputs hold SteadyCells entries; more channels than that keep to the full
    // block.
    if (n <= 0 || n > SteadyCells || !CursorPos) {
        FSteady.Armed = false;
        return;
    }
    for (int32_t c = 0; c < n; ++c) {
        TEVT* e = OutPut[size_t(c)]->EVT;
        // The events and their cell pointers are kept for direct writing, so they must belong to
        // the event and hold exactly one block. SteadyBlockIn checks the same again before it
        // writes.
        if (e->Flen != FSteady.Block || e->Borrowed()) FSteady.Armed = false;
        FSteady.Out[size_t(c)] = e;
        FSteady.OutCells[size_t(c)] = e->Pvalue;
    }
    TEVT* cur = CursorPos->EVT;
    if (cur->Flen < 1 || cur->Borrowed()) FSteady.Armed = false;
    FSteady.Cursor = cur->Pvalue;
    if (FSteady.Wave)
        TakeSteadyMemory(*FSteady.Wave);
    else
        FSteady.Armed = false;
}

namespace {
// S += A, value by value, the sum's value first (as adding one event to
// another does); distinct buffers.
void AddInto(float* __restrict S, const float* __restrict A, int32_t B) {
    for (int32_t j = 0; j < B; ++j)
        S[j] = S[j] + A[j];
}
// O = A and S += A from value j to B, one by one: the ends of the loops
// below, apart so that those need no stack frame.
[[gnu::noinline]] void CopyAndAddTail(const float* __restrict A, float* __restrict O, float* __restrict S,
                                      int32_t j, int32_t B) {
    // Takes over where a vector loop stopped: for a block of 20 the wide loop does 16 values and
    // this one does j = 16 .. 19.
    for (; j < B; ++j) {
        O[j] = A[j];
        S[j] = S[j] + A[j];
    }
}
// O = A and S += A in one pass, eight values at a time (each added as AddInto does).
// Out of line, as ReadBackwards: the block loop around them stays short.
[[gnu::noinline]] void CopyAndAddSse(const float* __restrict A, float* __restrict O, float* __restrict S,
                                     int32_t B) {
    // The values are read before either buffer is written, and unaligned loads are used, so the
    // buffers may start anywhere.
    int32_t j = 0;
    for (; j + 8 <= B; j += 8) {
        const __m128 a0 = _mm_loadu_ps(A + j), a1 = _mm_loadu_ps(A + j + 4);
        const __m128 s0 = _mm_add_ps(_mm_loadu_ps(S + j), a0), s1 = _mm_add_ps(_mm_loadu_ps(S + j + 4), a1);
        _mm_storeu_ps(O + j, a0);
        _mm_storeu_ps(O + j + 4, a1);
        _mm_storeu_ps(S + j, s0);
        _mm_storeu_ps(S + j + 4, s1);
    }
    if (j < B) CopyAndAddTail(A, O, S, j, B);
}

// The same sixteen values at a time, where the processor has the wider registers.
[[gnu::target("avx"), gnu::noinline]] void CopyAndAddAvx(const float* __restrict A, float* __restrict O,
                                                         float* __restrict S, int32_t B) {
    int32_t j = 0;
    for (; j + 16 <= B; j += 16) {
        const __m256 a0 = _mm256_loadu_ps(A + j), a1 = _mm256_loadu_ps(A + j + 8);
        const __m256 s0 = _mm256_add_ps(_mm256_loadu_ps(S + j), a0),
                     s1 = _mm256_add_ps(_mm256_loadu_ps(S + j + 8), a1);
        _mm256_storeu_ps(O + j, a0);
        _mm256_storeu_ps(O + j + 8, a1);
        _mm256_storeu_ps(S + j, s0);
        _mm256_storeu_ps(S + j + 8, s1);
    }
    if (j < B) CopyAndAddTail(A, O, S, j, B);
}

// CopyAndAddAvx for two channels in one pass. S0 and S1 may be the same
// cells (two channels into one output): each group is added into S0 and
// stored before S1 is read, as two passes one after the other would.
[[gnu::target("avx"), gnu::noinline]] void CopyAndAdd2Avx(const float* A0, float* O0, float* S0, const float* A1,
                                                          float* O1, float* S1, int32_t B) {
    // These pointers carry no __restrict on purpose: it would promise that S0 and S1 differ, and
    // the compiler could then read S1 before S0 has been stored.
    int32_t j = 0;
    for (; j + 16 <= B; j += 16) {
        const __m256 a0 = _mm256_loadu_ps(A0 + j), a1 = _mm256_loadu_ps(A0 + j + 8);
        _mm256_storeu_ps(O0 + j, a0);
        _mm256_storeu_ps(O0 + j + 8, a1);
        _mm256_storeu_ps(S0 + j, _mm256_add_ps(_mm256_loadu_ps(S0 + j), a0));
        _mm256_storeu_ps(S0 + j + 8, _mm256_add_ps(_mm256_loadu_ps(S0 + j + 8), a1));
        const __m256 b0 = _mm256_loadu_ps(A1 + j), b1 = _mm256_loadu_ps(A1 + j + 8);
        _mm256_storeu_ps(O1 + j, b0);
        _mm256_storeu_ps(O1 + j + 8, b1);
        _mm256_storeu_ps(S1 + j, _mm256_add_ps(_mm256_loadu_ps(S1 + j), b0));
        _mm256_storeu_ps(S1 + j + 8, _mm256_add_ps(_mm256_loadu_ps(S1 + j + 8), b1));
    }
    if (j < B) {
        // The tails keep the order of the loop, the first channel stored before the second is
        // read, for the case of one shared sum.
        CopyAndAddTail(A0, O0, S0, j, B);
        CopyAndAddTail(A1, O1, S1, j, B);
    }
}

bool DetectAvx() {
    // HasAvx is filled during static initialisation, when the processor data behind
    // __builtin_cpu_supports may not be set up yet, so this call comes first.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}
const bool HasAvx = DetectAvx();

void CopyAndAdd(const float* __restrict A, float* __restrict O, float* __restrict S, int32_t B) {
    // The wide version is built for AVX whatever the rest is built for; calling it without this
    // test would end in an illegal instruction on an older processor.
    if (HasAvx)
        CopyAndAddAvx(A, O, S, B);
    else
        CopyAndAddSse(A, O, S, B);
}

// O[j] = A[-j] for the B values of a block read backwards.
[[gnu::noinline]] void ReadBackwards(const float* A, float* O, int32_t B) {
    // A points at the first frame to play and needs B - 1 frames before it in memory. Its callers
    // check that.
    for (int32_t j = 0; j < B; ++j)
        O[j] = A[-j];
}
// ReadFrames backwards, apart: the forward loop stays short.
[[gnu::noinline]] void ReadFramesBackwards(const float* const* mem, int64_t Pos, int32_t n, int32_t B,
                                           float* const* AOut, float* const* ASum) {
    for (int32_t c = 0; c < n; ++c) {
        float* o = AOut[c];
        ReadBackwards(mem[c] + Pos, o, B);
        if (float* s = ASum ? ASum[c] : nullptr) AddInto(s, o, B);
    }
}
// Frames Pos on of the n channels mem (backwards when not fwd) into AOut,
// each also added into ASum[c] where ASum and it are set. In its callers'
// bodies: a call of its own cost a steady block about 30 instructions.
[[gnu::always_inline]] inline void ReadFrames(const float* const* mem, int64_t Pos, bool fwd, int32_t n, int32_t B,
                                             float* const* AOut, float* const* ASum) {
    // Nothing is checked against the wave's length here. Callers make sure that the whole block,
    // in either direction, lies within the frames in memory.
    if (!fwd) return ReadFramesBackwards(mem, Pos, n, B, AOut, ASum);
    // A stereo block added whole: one pass for both channels.
    if (n == 2 && HasAvx && ASum && ASum[0] && ASum[1])
        return CopyAndAdd2Avx(mem[0] + Pos, AOut[0], ASum[0], mem[1] + Pos, AOut[1], ASum[1], B);
    for (int32_t c = 0; c < n; ++c) {
        const float* a = mem[c] + Pos;
        float* o = AOut[c];
        // Without a sum for this channel the frames are only copied.
        if (float* s = ASum ? ASum[c] : nullptr)
            CopyAndAdd(a, o, s, B);
        else
            std::copy(a, a + B, o);
    }
}

// IsDestroyed's test, read in place on the block path.
inline bool AliveInline(const TuComponent& C) {
    return C.CheckCode.load(std::memory_order_acquire) == AliveCheckCode &&
           (C.ComponentState() & csDestroying) == 0;
}
} // namespace

// Gathers the engine's values that a steady block is compared with. The block length is raised to
// at least 1, as ArmSteadyBlock does it.
TpgAudio_Sampler::TSteadyContext TpgAudio_Sampler::SteadyContextNow() {
    return {std::max<int32_t>(1, TarvoSettings.BLOC), TarvoSettings.SampleRate,
            ExpertPolicy.AdaptAudioFilePitch.IsOn(), TuWaveCurve::StateChanges()};
}

// Answers true when the whole block has been made. On false the position and outputs are as
// before, and Process carries on with the full block.
bool TpgAudio_Sampler::SteadyBlock() {
    if (!FSteady.Armed || FJustActivated) return false;
    return SteadyBlockIn(SteadyContextNow(), SteadySum.data());
}

inline bool TpgAudio_Sampler::SteadyRefreshDue() {
    const int32_t n = TarvoSettings.CptRefreshMax;
    if (n <= 0) return false;
    const int64_t id = UID();
    // The slot depends only on the id and the refresh count, so it is worked out again only when
    // one of them changes.
    if (n != FSteady.RefreshMax || id != FSteady.RefreshId) {
        // The slot needCptRefresh answers true on.
        FSteady.RefreshSlot = RefreshSlot(id, n);
        FSteady.RefreshMax = n;
        FSteady.RefreshId = id;
    }
    return TarvoSettings.CptRefresh == FSteady.RefreshSlot;
}

void TpgAudio_Sampler::TakeSteadyMemory(const TuWaveFile& w) {
    // The stamp first: a change made meanwhile shows as a new stamp.
    FSteady.MemStamp = w.BufferStamp();
    // Stays 0 until a pointer has been found for each channel. With 0 frames each plain read fails
    // its bounds check, so a wave that is not in memory goes to the full block.
    FSteady.MemFrames = 0;
    int64_t frames = INT64_MAX;
    for (int32_t c = 0; c < FSteady.Channels; ++c) {
        int64_t N = 0;
        FSteady.Mem[size_t(c)] = w.MemoryPCM(c + 1, N);
        if (!FSteady.Mem[size_t(c)]) return; // not in memory: no plain reads here
        // The shortest channel bounds the reads, as all channels are read at the same frames.
        frames = std::min(frames, N);
    }
    FSteady.MemFrames = frames;
}

// Makes a block by reading straight from memory, if nothing has changed since the arming block.
// Each test comes before the first write, so a refusal costs nothing and the full block starts
// from the same position.
bool TpgAudio_Sampler::SteadyBlockIn(const TSteadyContext& C, float* const* ASum) {
    if (FSteady.Edits != EditCount()) return false;
    const int32_t B = C.Block;
    // These settings and requests can change without an edit being noted, so they are compared in
    // each block.
    if (B != FSteady.Block || FSteady.Rate != C.Rate || FSteady.AdaptPitch != C.AdaptPitch || autoFadeTime != 0 ||
        PanelShowsMarkers.load(std::memory_order_relaxed) ||
        ZeroCrossMinPosRequest.load(std::memory_order_relaxed) != -1 ||
        ZeroCrossMaxPosRequest.load(std::memory_order_relaxed) != -1)
        return false;
    // A new panel comes with new curves, which count as changes.
    if (C.CurveStates != FSteady.CurveStates) return false;
    const bool fwd = FSteady.Forward;
    int64_t& Pos = PosDansEchDepart;
    // A block of plain reads that ends on the end of the selection stops the player: not steady.
    if (PitchIncrement == 1 && (fwd ? Pos + B >= FSteady.Last : Pos - B <= FSteady.First)) return false;
    // A position outside the selection is moved inside by ProcessBlocs, so it is left to the full
    // block.
    if (fwd ? Pos < FSteady.First : Pos >= FSteady.End) return false;
    // The outputs as armed: their cells, one block long, their own.
    const int32_t n = FSteady.Channels;
    for (int32_t c = 0; c < n; ++c) {
        const TEVT* e = FSteady.Out[size_t(c)];
        if (e->Pvalue != FSteady.OutCells[size_t(c)] || e->Flen != B || e->Borrowed()) return false;
    }
    // Refused (an edge, a file not in memory): nothing moved, the full block runs.
    // At unit gain the block is added where the owner sums it as it is written.
    float* const* sum = FSteady.Gain ? nullptr : ASum;
    // The wave as the arming block read it: a buffer, length or location
    // changed since makes this a full block, which reads what the change left.
    const TuWaveFile* w = FSteady.Wave;
    // The pointers in FSteady.Mem hold only while the stamp stands; the wave is tested before it
    // is asked for the stamp.
    if (!AliveInline(*w) || w->BufferStamp() != FSteady.MemStamp) return false;
    if (PitchIncrement == 1) {
        // Plain reads: the block stays inside the selection (checked above),
        // so only the file's own frames bound it.
        const int64_t lo = fwd ? Pos : Pos - (B - 1), hi = fwd ? Pos + (B - 1) : Pos;
        // From frame 100 with B = 64, forward reads span 100 .. 163 and backward reads 37 .. 100;
        // both ends must lie within the file.
        if (lo < 0 || hi >= FSteady.MemFrames) return false;
        ReadFrames(FSteady.Mem.data(), Pos, fwd, n, B, FSteady.OutCells.data(), sum);
        Pos += fwd ? B : -B;
        PosDansEchDepartFloat = double(Pos);
    } else if (!RenderInMemory({FSteady.Wave, FSteady.First, FSteady.Last, fwd}, Pos, PosDansEchDepartFloat, n, B,
                               false, FSteady.OutCells.data(), sum)) {
        return false;
    }
    // With a gain still to apply, the frames were not added during reading, and the sum is left
    // for the owner to make.
    FSteady.Summed = !FSteady.Gain;
    // What the full block's end check does away from the end (the block above stays short of it).
    *FSteady.Cursor = FSteady.Frames < 1 ? 1.0f : float(double(Pos) / double(FSteady.Frames));
    // The gain has settled on "gain" (armed so).
    if (FSteady.Gain)
        for (int32_t c = 0; c < n; ++c)
            FSteady.Out[size_t(c)]->MultEVTAudio(CurrCoeffVelo);
    // The panel (which may have gone) only when the cursor is shown.
    if (SteadyRefreshDue()) {
        FBlockPanel = Panel();
        UpdateCursorPos();
    }
    return true;
}

// Notices a new choice in the files list by comparing it with the last one seen. A listed file
// becomes a request, which processSampleDemande may hold back while the player runs.
void TpgAudio_Sampler::TakeListSelection() {
    const int32_t i = SelectedFile();
    if (i == OldFileNumber) return;
    // -1 is the recorder's take, which its recording selects at once.
    if (i < 0)
        PlayedFile = i;
    else
        FileNumRequest = i;
    OldFileNumber = i;
}

// Fills the outputs with one block and moves the position. RenderInMemory makes the block in one
// go when it lies well inside the selection; otherwise the loop below goes frame by frame and
// deals with the end, the loop and the change of file.
void TpgAudio_Sampler::ProcessBlocs(int64_t& Pos, double& PosF) {
    TSamplerPlayback& P = Play;
    const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
    const int32_t n = std::min(nbChannelsToPlay, int32_t(OutPut.size()));
    // A selection of one frame or less has nothing to play.
    if (P.maxPosSamp <= 1) return ClearAudioOut();
    isplaying = true;
    const bool fwd = P.OldIsForward;
    // A position left outside by a changed selection is brought to the edge where playing begins:
    // the first frame forwards, the last one backwards.
    if (fwd && Pos < P.minPosSamp) {
        Pos = P.minPosSamp;
        PosF = double(Pos);
    } else if (!fwd && Pos >= P.maxPosSamp) {
        Pos = P.numSelectSampm1;
        PosF = double(Pos);
    }
    // Drops a fraction left from a pitched stretch, since whole frames are read from here on.
    if (PitchIncrement == 1) Pos = static_cast<int64_t>(PosF);
    const bool wrap = recmode && recmode->getItemIndex() > rmOverdub;
    for (int32_t c = 0; c < n; ++c)
        OutPut[size_t(c)]->EVT->setLen(B);
    // Silences the outputs from value i to the end of the block, keeping the frames already
    // written before it.
    auto zeroFrom = [&](int32_t i) {
        for (int32_t c = 0; c < n; ++c)
            std::fill(OutPut[size_t(c)]->EVT->Pvalue + i, OutPut[size_t(c)]->EVT->Pvalue + B, 0.0f);
    };
    // A very short loop may pass its end several times in one block; the trigger flashes only the
    // first time.
    auto flash = [&] {
        if (RestartingTrigger->EVT->GetValue() != 1.0f) {
            Set1(*RestartingTrigger->EVT, 1);
            RestartingTrigger->Flash();
        }
    };
    // FOutCells has a fixed size. Should there be more channels, RenderInMemory refuses them and
    // the loop below writes the outputs itself.
    for (int32_t c = 0; c < n && c < int32_t(FOutCells.size()); ++c)
        FOutCells[size_t(c)] = OutPut[size_t(c)]->EVT->Pvalue;
    if (RenderInMemory({P.pwav, P.minPosSamp, P.numSelectSampm1, fwd}, Pos, PosF, n, B, wrap, FOutCells.data()))
        return CheckEnd(Pos);
    for (int32_t i = 0; i < B; ++i) {
        // Tested before each frame is read, as the end may fall anywhere in the block.
        if (fwd ? Pos >= P.numSelectSampm1 : Pos <= P.minPosSamp) {
            if (!loopmode) {
                zeroFrom(i);
                // Pos stays at the edge, so CheckEnd after the loop still recognises the end.
                PosF = double(P.numTotSamp);
                Set1(*RestartingTrigger->EVT, 1);
                break;
            }
            const int32_t fmode = playMode->getItemIndex();
            // Without a mode that goes on to other files, or without files, the same selection
            // starts over.
            if (fmode < 1 || !FilesList || FilesList->filesCount == 0) {
                if (fwd) {
                    Pos = P.minPosSamp;
                    PosF = double(Pos);
                } else {
                    Pos = P.maxPosSamp;
                    PosF = double(P.maxPosSamp) + fraction;
                }
            } else {
                const int32_t k = NextFileIndex(FilesList->filesCount, SelectedFile(), fmode, -1);
                if (k != -1) SelectFile(k);
                TuAudioFile* f = FileAt(k);
                if (!f || !f->theWave || f->theWave->numSamples() <= 0) {
                    // Nothing to play on: the rest of the block is silent, not stale.
                    zeroFrom(i);
                    flash();
                    return;
                }
                // Both numbers are set along with the list's choice; otherwise TakeListSelection
                // would take SelectFile's change for a new one and request the file once more.
                OldFileNumber = PlayedFile = k;
                DoAffectFileNum(k);
                // The new file's bounds are settled before the position is set back, as the
                // position is reckoned from them.
                RecalcZeroCross();
                ProcessZeroCrossChanges();
                fadeState = fsNormal;
                ReinitStartPos();
                // Process set these two for the old file at the start of the block; the rest of
                // this block needs them for the new one.
                P.numSelectSampm1 = P.maxPosSamp - 1;
                calcPitchIncrement(OldPitch);
            }
            flash();
        }
        // Looked up for each frame, because the change of file above may have replaced the wave in
        // mid-block.
        TuWaveFile* w = P.pwav;
        if (!w || w->IsDestroyed()) {
            for (int32_t c = 0; c < n; ++c)
                std::fill(OutPut[size_t(c)]->EVT->Pvalue, OutPut[size_t(c)]->EVT->Pvalue + B, 0.0f);
            return;
        }
        if (PitchIncrement != 1) {
            // Position 10.25 reads frames 10 and 11 with t = 0.25: values 0.4 and 0.8 give 0.4 +
            // 0.25 * 0.4 = 0.5. A position below 0 is read as 0.
            const int64_t k = std::max<int64_t>(0, static_cast<int64_t>(PosF));
            Pos = k;
            fraction = static_cast<float>(std::max(0.0, PosF) - double(k));
            const float t = fraction;
            for (int32_t c = 0; c < n; ++c) {
                const int32_t ch = c + 1;
                const float y0 = w->GetPCM(ch, k, P.minPosSamp, wrap),
                            y1 = w->GetPCM(ch, k + 1, P.minPosSamp, wrap);
                float s;
                // The Hermite form needs one more frame on each side, so four reads. At t = 0 the
                // result is the frame itself and the two extra reads are spared.
                if (HiQuality && t != 0)
                    s = HermiteInterpolate(t, w->GetPCM(ch, k - 1, P.minPosSamp, wrap), y0, y1,
                                           w->GetPCM(ch, k + 2, P.minPosSamp, wrap));
                else
                    s = y0 + t * (y1 - y0);
                OutPut[size_t(c)]->EVT->Pvalue[i] = s;
            }
            // PosF moves on to the next read while Pos stays on the frame just used, so the end
            // test above judges the last frame read.
            PosF += fwd ? PitchIncrement : -PitchIncrement;
        } else {
            for (int32_t c = 0; c < n; ++c)
                OutPut[size_t(c)]->EVT->Pvalue[i] = w->GetPCM(c + 1, Pos, P.minPosSamp, wrap);
            Pos += fwd ? 1 : -1;
            PosF = double(Pos);
        }
    }
    CheckEnd(Pos);
}

// Makes the whole block from memory or refuses it whole: outputs, sums and positions are untouched
// when it answers false. It requires B of at least 1, which both callers ensure.
bool TpgAudio_Sampler::RenderInMemory(const TReadSpan& S, int64_t& Pos, double& PosF, int32_t n, int32_t B,
                                      bool wrap, float* const* AOut, float* const* ASum) {
    TuWaveFile* w = S.Wave;
    const bool fwd = S.Forward;
    // Wrapping reads need the wave's own GetPCM, and the tables bound the channels and the block
    // length.
    if (wrap || !w || w->IsDestroyed() || n <= 0 || n > int32_t(FMem.size()) || B > int32_t(FIdx.size()))
        return false;
    // A few channels' pointers on the stack, beside the block's other reads.
    std::array<const float*, SteadyCells> few;
    const float** mem = n <= SteadyCells ? few.data() : FMem.data();
    int64_t N = INT64_MAX;
    for (int32_t c = 0; c < n; ++c) {
        int64_t nc = 0;
        mem[c] = w->MemoryPCM(c + 1, nc);
        if (!mem[c]) return false;
        N = std::min(N, nc);
    }
    // No frame of the block may meet the end of the selection or an edge of the file.
    auto atEnd = [&](int64_t p) { return fwd ? p >= S.Last : p <= S.First; };
    if (atEnd(Pos)) return false;
    if (PitchIncrement == 1) {
        // last is the final frame read, not the one after it: from 100 with B = 64 it is 163
        // forwards, and Pos then becomes 164.
        const int64_t step = fwd ? 1 : -1, last = Pos + (B - 1) * step;
        if (std::min(Pos, last) < 0 || std::max(Pos, last) >= N || atEnd(last)) return false;
        ReadFrames(mem, Pos, fwd, n, B, AOut, ASum);
        Pos += B * step;
        PosF = double(Pos);
        return true;
    }
    const bool hq = HiQuality != 0;
    // The frames needed around position k: k and k + 1 for the straight line, k - 1 to k + 2 for
    // the Hermite form.
    const int64_t below = hq ? 1 : 0, above = hq ? 2 : 1;
    const double inc = fwd ? PitchIncrement : -PitchIncrement;
    double f = PosF, last = PosF;
    // The increment is added step by step, as the loop in ProcessBlocs does; multiplying by j
    // would round differently, and the two ways would drift apart.
    for (int32_t j = 0; j < B; ++j) {
        // Checked below: a position before the file gives no index here.
        const int64_t k = f < 0 ? -1 : static_cast<int64_t>(f);
        FIdx[size_t(j)] = k;
        FFract[size_t(j)] = static_cast<float>(f - double(k));
        last = f;
        f += inc;
    }
    // The reads move one way, so the block's first and last frames bound them all.
    const int64_t lo = std::min(FIdx[0], FIdx[size_t(B - 1)]), hi = std::max(FIdx[0], FIdx[size_t(B - 1)]);
    // From 10.0 with an increment of 1.5 and B = 4 the positions are 10, 11.5, 13 and 14.5, so lo
    // is 10 and hi is 14. The Hermite form then touches frames 9 to 16, and all must exist.
    if (std::min(PosF, last) < 0 || lo - below < 0 || hi + above >= N || atEnd(fwd ? hi : lo)) return false;
    for (int32_t c = 0; c < n; ++c) {
        const float* a = mem[c];
        float* o = AOut[c];
        // At a fraction of 0 both reads give the frame itself.
        if (hq)
            for (int32_t j = 0; j < B; ++j) {
                const int64_t k = FIdx[size_t(j)];
                o[j] = HermiteInterpolate(FFract[size_t(j)], a[k - 1], a[k], a[k + 1], a[k + 2]);
            }
        else
            for (int32_t j = 0; j < B; ++j) {
                const int64_t k = FIdx[size_t(j)];
                const float t = FFract[size_t(j)];
                o[j] = a[k] + t * (a[k + 1] - a[k]);
            }
        if (float* s = ASum ? ASum[c] : nullptr) AddInto(s, o, B);
    }
    // Pos is the last frame read and PosF the next position to read, the same state the loop in
    // ProcessBlocs leaves.
    Pos = FIdx[size_t(B - 1)];
    fraction = FFract[size_t(B - 1)];
    PosF = f;
    return true;
}

// Closes a block: at the end of the selection it stops the player and sets it back, otherwise it
// writes the cursor.
void TpgAudio_Sampler::CheckEnd(int64_t APos) {
    const TSamplerPlayback& P = Play;
    const bool fwd = P.OldIsForward;
    if (fwd ? APos >= P.numSelectSampm1 : APos <= P.minPosSamp) {
        const bool freeLoop = PlayLoopSwitch->IsOn() && SynchroMode->getItemIndex() == lmFreeLoop;
        // In the free loop the next block carries on from the other edge, and a restart is already
        // on its way in ProcessFade; neither may be stopped here.
        if (!freeLoop && FPlayState != stStopAndplay) {
            isplaying = false;
            Set1(*RestartingTrigger->EVT, 1);
            RestartingTrigger->Flash();
            SetPlayState(stNone);
            ReinitStartPos();
            if (!KioskPolicy.ModeNoGrid.IsOn() && AtTheEnd->getItemIndex() == 1 && FaderValue(lengthms) != 0)
                if (const auto& next = ModuleServices().GridNextSection) next(this);
            // ReinitStartPos has already put the cursor at the start position, and writing APos
            // now would undo that.
            return;
        }
    }
    // The cursor is a fraction of the whole file, not of the selection; a file without frames puts
    // it at 1.
    SetPos(P.numTotSamp < 1 ? 1.0f : float(double(APos) / double(P.numTotSamp)));
}

// Carries out the state changes asked for before the block was read. stStop and stStopAndplay last
// one block: they end here in stNone and stPlay.
void TpgAudio_Sampler::ProcessFade() {
    const int32_t n = std::min(nbChannelsToPlay, int32_t(OutPut.size()));
    auto fadeOut = [&] {
        // When a position change has already set fsOut, the fade belongs to that change and is not
        // applied twice.
        if (fadeState == fsOut) return;
        for (int32_t c = 0; c < n; ++c)
            OutPut[size_t(c)]->EVT->FadeOutAudio();
    };
    switch (FPlayState) {
    case stNone:
        break;
    case stStop:
        if (AutoRestart->IsOn()) ReinitStartPos();
        fadeOut();
        SetPlayState(stNone);
        break;
    case stStopAndplay:
        // The file first, then the position, which has to be worked out for the new file.
        processSampleDemande(true);
        ReinitStartPos();
        fadeOut();
        SetPlayState(stPlay);
        break;
    default:
        // While playing, a jump asked for through PosRequest is taken up here, after the present
        // block has been read.
        ProcessPosChangesPart1();
        ProcessPosChangesPart2();
        break;
    }
}

void TpgAudio_Sampler::UpdateCursorPos() {
    // The panel is told only on the refresh turns and only when the cursor has moved, which keeps
    // drawing work off the other blocks.
    if (!needCptRefresh()) return;
    if (TuWavePanel* p = FBlockPanel; p && p->CursorPos() != Pos()) p->setCursorPos(Pos());
}

// ---- markers ----

int32_t TpgAudio_Sampler::CurrentMarkerOf(float APos) const {
    // Finds the last marker at or before APos: with markers at 0.1, 0.4 and 0.7, position 0.5
    // gives 1 and position 0.05 gives -1. The search stops at the first later marker, so it relies
    // on ascending positions. The caller holds MarkersLock.
    int32_t k = -1;
    for (int32_t i = 0; i < int32_t(Markers.size()); ++i) {
        if (Markers[size_t(i)].pos > APos) break;
        k = i;
    }
    return k;
}

void TpgAudio_Sampler::SelectionFromMarker(float s, float e) {
    // With the switch off a jump leaves the selection as it is.
    if (!AutoSetSelectionOnGotoMarkers->IsOn()) return;
    // The end first when the selection moves right, so the start never passes it.
    if (s >= FaderValue(EndPos, 1)) {
        EndPos->SetValue(e, false);
        StartPos->SetValue(s, false);
    } else {
        StartPos->SetValue(s, false);
        EndPos->SetValue(e, false);
    }
}

// The span of marker k runs to the next marker, or to the end of the file for the last one. Both
// ends are copied under the lock; for a number without a marker s and e stay as they were.
bool TpgAudio_Sampler::MarkerSpan(int32_t k, float& s, float& e) {
    std::lock_guard<std::mutex> g(MarkersLock);
    if (k < 0 || k >= int32_t(Markers.size())) return false;
    s = Markers[size_t(k)].pos;
    e = k + 1 < int32_t(Markers.size()) ? Markers[size_t(k) + 1].pos : 1.0f;
    return true;
}

void TpgAudio_Sampler::DoGotoMarker() {
    const int32_t k = static_cast<int32_t>(FaderValue(GotoMarker, -1));
    // Only a changed number jumps.
    if (k == OldGotoMarker) return;
    // Remembered before the marker is looked up, so a number without a marker counts as seen too,
    // and the same number jumps again only after a different one.
    OldGotoMarker = k;
    float s = 0, e = 1;
    if (!MarkerSpan(k, s, e)) return;
    PosRequest = s;
    SetPlayState(stStopAndplay);
    SelectionFromMarker(s, e);
}

void TpgAudio_Sampler::DoGotoNextMarker(int32_t AIncrement) {
    int32_t count = 0;
    {
        std::lock_guard<std::mutex> g(MarkersLock);
        count = int32_t(Markers.size());
    }
    // Also keeps the remainder below from dividing by zero.
    if (count == 0) return;
    // Goes round at both ends. With 3 markers, 2 + 1 gives 0; from 0 back gives -1, which C++
    // leaves negative in a remainder, and the next line turns it into 2. From "no marker", -1, a
    // step forward gives 0.
    int32_t k = (static_cast<int32_t>(FaderValue(CurrentMarkerNum, -1)) + AIncrement) % count;
    if (k < 0) k = count - 1;
    float p = 0, e = 1;
    // The list may have shrunk since the count was read, as the lock was released; MarkerSpan
    // checks the number again.
    if (!MarkerSpan(k, p, e)) return;
    // A playing file jumps through the request, by way of a zero crossing, and the marker number
    // follows from the block. An idle one runs no such step, so the cursor and the number are set
    // here.
    if (IsPlayingSwitch->EVT->GetValue() == 1.0f) {
        PosRequest = p;
    } else {
        SetPos(p);
        CurrentMarkerNum->SetValueNoCallBack(float(k));
    }
    if (AutoSetSelectionOnGotoMarkers->IsOn()) {
        SelectionFromMarker(p, e);
        SetPos(p);
    }
}

void TpgAudio_Sampler::SetMarkers() {
    const TEVT& a = *MarkersArray->EVT;
    // Positions past the 513th are ignored.
    const int32_t len = std::clamp(a.Flen, 0, MaxMarkerNum + 1);
    {
        std::lock_guard<std::mutex> g(MarkersLock);
        // Existing markers keep their captions; new ones have none.
        Markers.resize(size_t(len));
        for (int32_t i = 0; i < len; ++i)
            Markers[size_t(i)].pos = a.GetArrayValue(i);
    }
    // Controls are set outside the marker lock: setting one may take the patch's lock.
    NbMarkers->SetValueNoCallBack(float(len));
    PostSelf(idPlayerMarkersToPanel);
}

// Copies the panel's selection, display area and markers into the controls and the player's own
// list. It is called after the panel has been changed by hand or loaded from a preset; without a
// panel nothing happens.
void TpgAudio_Sampler::RetrieveInfosFromPanel() {
    TuWavePanel* p = Panel();
    if (!p) return;
    // The waveform is made again only when the displayed part has changed.
    if (DisplayStartPos != p->DisplayStartPos || DisplayEndPos != p->DisplayEndPos) {
        DisplayStartPos = p->DisplayStartPos;
        DisplayEndPos = p->DisplayEndPos;
        PostToMain(idSamplerWaveForm);
    }
    StartPos->SetValue(p->StartPos, true);
    EndPos->SetValue(p->EndPos, true);
    DisplayStartPosFader->EVT->SetArrayValue(0, p->DisplayStartPos);
    DisplayEndPosFader->EVT->SetArrayValue(0, p->DisplayEndPos);
    const int32_t count = p->MarkerCount();
    NbMarkers->SetValueNoCallBack(float(count));
    TEVT& a = *MarkersArray->EVT;
    a.setLen(count);
    for (int32_t i = 0; i < count; ++i)
        a.SetArrayValue(i, p->MarkersList[size_t(i)].pos);
    {
        std::lock_guard<std::mutex> g(MarkersLock);
        Markers = p->MarkersList;
    }
    // The block reads this flag instead of the panel itself.
    PanelShowsMarkers = p->ShowMarkers != 0;
    UpdateLength();
    // The start is searched upwards and the end downwards, each bounded by the other. While either
    // request waits, SteadyBlockIn refuses, so a full block follows.
    ZeroCrossMinPosRequest = findZeroCrossing(FaderValue(StartPos), FaderValue(EndPos, 1), tfzUp);
    ZeroCrossMaxPosRequest = findZeroCrossing(FaderValue(EndPos, 1), FaderValue(StartPos), tfzDwn);
    RecalcZeroCross();
}

void TpgAudio_Sampler::ProcessCurrentMarkerPos() {
    if (!PanelShowsMarkers.load(std::memory_order_relaxed)) return;
    // Tried, not waited for: when another thread holds the list, this block leaves the marker
    // outlets alone and a later full block catches up.
    std::unique_lock<std::mutex> g(MarkersLock, std::try_to_lock);
    if (!g.owns_lock() || Markers.empty()) return;
    const int32_t k = CurrentMarkerOf(Pos());
    // Most of the work below, the text above all, is needed only when the marker changes.
    if (k == static_cast<int32_t>(std::nearbyint(FaderValue(CurrentMarkerNum, -1)))) return;
    const std::string capt = k < 0                                 ? std::string()
                             : !Markers[size_t(k)].caption.empty() ? Markers[size_t(k)].caption
                                                                   : std::to_string(k);
    // The caption is a copy, so the lock can go before the controls are set; setting one may take
    // the patch's lock.
    g.unlock();
    CurrentMarkerNum->SetValueNoCallBack(float(k));
    CurrentMarkerCaption->EVT->SetText(capt);
}

// ---- the waveform ----

int32_t TpgAudio_Sampler::GetWaveFormSize() {
    // One point for each unit of width inside the borders: a width of 320 with borders of 2 gives
    // 316. At least 256 are made for a narrow panel.
    if (TuWavePanel* p = Panel())
        return std::max<int32_t>(256, int32_t(std::nearbyint(p->GetWidth() - 2 * p->GetBorderWidth())));
    return TpgAudio_Sampler_MIDI_Legacy::GetWaveFormSize();
}

void TpgAudio_Sampler::doCallBackCreateWaveForm() {
    TpgAudio_Sampler_MIDI_Legacy::doCallBackCreateWaveForm();
    if (TuWavePanel* p = Panel()) {
        const TuAudioFile* f = FileAt(SelectedFile());
        // Shows no more channels than the player puts out, and at least one even without a file.
        p->nbChannels = f ? std::max(1, std::min(f->NBChannels(), nbChannelsOut)) : 1;
    }
    RefreshPanelWaveForm();
}

void TpgAudio_Sampler::RefreshPanelWaveForm() {
    try {
        TuWavePanel* p = Panel();
        if (!p) return;
        // The old points go first, since the loop below only appends.
        p->ClearWavePoints();
        const TEVT& w = *Waveform->EVT;
        for (int32_t i = 0; i < w.Flen; ++i)
            p->AddWavePoint(-1, w.GetArrayValue(i));
        p->uFullPaint();
    } catch (...) {
        // The panel keeps its last picture.
    }
}

// The panel's caption is taken from ShortFileName, so the base class has to refresh that name
// first.
void TpgAudio_Sampler::CallBackRefreshFileName() {
    TpgAudio_Sampler_MIDI_Legacy::CallBackRefreshFileName();
    if (TuWavePanel* p = Panel()) {
        p->SetCaption(ShortFileName->EVT->GetText());
        p->uFullPaint();
    }
}

// ---- registration ----

void SamplePlayerKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(MakeKindOf<TpgAudio_Sampler>(SamplerIdentity));
    AddKind<TpgAudio_Sampler_Recorder>(Out, {344, "TpgAudio_Sampler_Recorder", "Sampler Rec", "Audio Sources"});
}

// Kinds is taken by value because its entries are emptied: the identity and the create function
// are moved into the table. Each registered function keeps its own copy of ATake.
void RegisterKindsTakingFiles(TModuleTypeTable& Table, std::vector<TModuleKind> Kinds,
                              const std::function<void(TuModule*, const std::string&)>& ATake) {
    for (TModuleKind& kind : Kinds)
        Table.Register({std::move(static_cast<TModuleIdentity&>(kind)),
                        [create = std::move(kind.Create), ATake](const TModuleCreateArgs& a) {
                            // A drop asks nothing: the channel question's default (2) stands.
                            const bool dropped = !a.FileName.empty();
                            // A dropped file with no answer to the channel question makes a
                            // 2-channel module; an answer that was given is kept, and so is "no
                            // answer" when nothing was dropped.
                            const int32_t q1 = dropped && a.QIdx1 == NoQueryAnswer ? 2 : a.QIdx1;
                            TuModule* m = create(a.Owner, a.L, a.T, q1, a.QIdx2);
                            // The file is handed over only once the module exists.
                            if (m && dropped) ATake(m, a.FileName);
                            return m;
                        }});
}

void RegisterSamplePlayerModules(TModuleTypeTable& Table) {
    std::vector<TModuleKind> k;
    SamplePlayerKinds(k);
    // A dropped file: the new player's list takes it.
    RegisterKindsTakingFiles(Table, std::move(k), [](TuModule* m, const std::string& f) {
        // A module that is not a sampler is passed over; the recorder kind takes files as well
        // when it derives from this class.
        if (auto* s = dynamic_cast<TpgAudio_Sampler*>(m)) s->AddFile(f, TFileFrom::Person);
    });
}

} // namespace tarvo
