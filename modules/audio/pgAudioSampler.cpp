/*
 * Plays the files of a sample list as MIDI-started voices or as one endless loop, mixed block by
 * block into the audio outlets, and builds the controls, settings and saved state behind that.
 * Control callbacks leave requests (file number, cursor, selection bounds) that Process picks up
 * in a later block, while work on the list panel, the name readouts and the waveform travels the
 * other way through PostToMain and returns to CallBack as an id. Process turns synchro ticks,
 * buttons and MIDI into note messages, the notes into voices in TabEncours, and then applies the
 * reverse and position fades to the mixed outlets. The voices share one record, Play, so
 * DoAffectFileNum must have put the wave, its length and the selection frames there before a voice
 * renders.
 */
#include "modules/audio/pgAudioSampler.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/operators/pgAudioModule.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

namespace {

// Settings lines.
constexpr intptr_t idSamplerLocation = 64019, idSamplerDropMode = 64020, idSamplerMail = 16401839;

// Capacity of MIDItmp. Process stops copying the inlet's messages at 1022, which leaves one place
// for the play state's note and one for the all-notes-off message it may append.
constexpr int32_t MaxMidiPerBlock = 1024;

// The constant is ln(10)/20, so the exponential equals 10^(dB/20): -6 dB gives about 0.501 and +6
// dB about 1.995. 0 dB returns exactly 1, and -84 dB or less returns exactly 0, so the bottom of
// the range is true silence.
float GainOf(float dB) {
    if (dB == 0) return 1;
    return dB > -84 ? float(std::exp(0.115129254758358 * double(dB))) : 0.0f;
}

// A missing led counts as off, so callers need to test the synchro panel itself but not each of
// its leds.
bool LedOn(const TuSwitch* S) {
    return S && S->EVT->GetValue() == 1.0f;
}

// Writes straight into the event, past the control's own SetValue, which is how the block sets its
// trigger and activity leds.
void Set1(TEVT& E, float V) {
    E.setLen(1);
    E.Pvalue[0] = V;
}

// Adds over the shortest of the three lengths, so neither event is touched past the part in use.
// An Out of length zero receives nothing; the sum does not lengthen it.
void AddInto(TEVT& Out, const TEVT& In, int32_t B) {
    const int32_t n = std::min({B, Out.Flen, In.Flen});
    for (int32_t i = 0; i < n; ++i)
        Out.Pvalue[i] += In.Pvalue[i];
}

} // namespace

// The synchro the module follows in this block: the local one of its patch
// (or of a patch holding it), else the master synchro.
TuSynchroPanel* SamplerSynchro(const TuModule& M, std::shared_ptr<TuSynchroPanel>& Hold) {
    // The walk goes from the innermost patch outwards, so the nearest local synchro wins. A patch
    // that is its own parent, or a chain deeper than 256, ends the walk and falls back to the
    // master.
    TuModuleOwner* p = M.Patch();
    for (int32_t depth = 0; p && depth < 256; ++depth) {
        if (std::shared_ptr<TuSynchroPanel> s = p->SynchroPanel.Load()) {
            // Hold shares ownership of the local panel, so the raw pointer returned stays valid
            // for as long as the caller keeps Hold, even if the patch drops its panel during the
            // block.
            Hold = std::move(s);
            return Hold.get();
        }
        TuModuleOwner* parent = p->getParentPatch();
        if (parent == p) break;
        p = parent;
    }
    return MasterSynchro();
}

// ---- creation ----

TpgAudio_Sampler_MIDI_Legacy::TpgAudio_Sampler_MIDI_Legacy(TuComponent* AOwner, float L, float T,
                                                           int32_t QIdx1, int32_t QIdx2,
                                                           bool AIsAbstractModule)
    : TuModuleWithCtrl(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {}

TpgAudio_Sampler_MIDI_Legacy::~TpgAudio_Sampler_MIDI_Legacy() {
    // Messages posted by PostToMain name this module as their target; one delivered after the
    // destructor would call into a dead object.
    if (TuMessagesHandler* h = MessagesHandler(qtMain)) h->DeleteAllMessages(this);
    // The list asks its module on the way out: it goes while the module is whole.
    delete FilesList;
    FilesList = nullptr;
}

// Sets the one question asked at creation. CreateControls clamps the channel count again, so an
// index that did not come through this question is still brought into range.
void TpgAudio_Sampler_MIDI_Legacy::onQuery() {
    SetCaption("Sampler");
    QueryLabel1 = "caption_number_of_channels";
    QueryMinValue1 = 1;
    QueryMaxValue1 = AudioModuleMaxChannels;
    QueryDefaultValue1 = 2;
}

void TpgAudio_Sampler_MIDI_Legacy::CreateControls() {
    // nbChannelsOut, WaveFormMode and CanRecord have to be set before CreateBasicControls, which
    // reads them to decide how many outlets and buffers to make and whether the record controls
    // exist. The clamp turns an index of 0 into one channel.
    nbChannelsOut = std::clamp(QueryIdx1, 1, AudioModuleMaxChannels);
    Play.numTotSamp = 0;
    WaveFormMode = twmMono;
    CanRecord = false;
    CreateBasicControls();
}

// Same contract as the player's version, with as many inlets as outlets. CanRecord is what makes
// the shared builder add the inlets, the record controls and RecWave.
void TpgAudio_Sampler_Recorder_MIDI_Legacy::CreateControls() {
    nbChannelsOut = std::clamp(QueryIdx1, 1, AudioModuleMaxChannels);
    nbChannelsIn = nbChannelsOut;
    WaveFormMode = twmMono;
    CanRecord = true;
    CreateBasicControls();
}

void TpgAudio_Sampler_MIDI_Legacy::CreateBasicControls() {
    SetBackColor(Palette(clAudioModuleColor));
    AddToSampleList = SaveRandLongFileName = ZeroCross = LongBoolTrue;
    Location = 1;
    // -1 is no list entry, so the first block that finds a file selected sees a difference and
    // loads it.
    OldFileNumber = -1;
    // Direct: the change calls CallBack at once on the changing thread;
    // queued: on the main queue; none: polled in Process.
    enum TCb { Direct, Queued, None };
    auto reg = [&](TuFader* F, bool In, bool Out, bool Visible, TCb Cb) {
        if (Cb == Direct) {
            registerControlDirectCallBack(F, In, Out, Visible);
            F->CallBackProc = {};
        } else if (Cb == Queued) {
            registerControl(F, In, Out, Visible);
        } else {
            registerControlNoCallBack(F, In, Out, Visible);
        }
    };
    auto button = [&](const std::string& Capt, TCb Cb) {
        TuButton* b = TuButton::CreateButton(this, Capt, 0, 0, false);
        reg(b, true, false, true, Cb);
        return b;
    };
    auto led = [&](const std::string& Capt, bool In, bool Out, TCb Cb) {
        TuSwitch* s = TuSwitch::CreateRightLed(this, Capt, 0, 0);
        reg(s, In, Out, true, Cb);
        return s;
    };
    // Without In the combo box has no inlet and is registered as not visible; its value is then
    // set from the module's settings or a saved state rather than by a wire.
    auto combo = [&](const std::string& Capt, const std::string& Items, bool In, TCb Cb) {
        TuListBox* l = TuListBox::CreateComboBox(this, Capt, 0, 0, Items);
        if (In)
            reg(l, true, false, true, Cb);
        else
            reg(l, false, false, false, Cb);
        l->setItemIndex(0);
        return l;
    };
    auto slider = [&](const std::string& Capt, float Lo, float Hi, float V, bool In, bool Out, TCb Cb) {
        TuFader* f = TuFader::CreateFloatSlider(this, Capt, 0, 0, "%", "%.4f");
        reg(f, In, Out, true, Cb);
        f->SetMinMax(Lo, Hi);
        f->SetValue(V, false);
        f->DefaultValue = V;
        return f;
    };
    // Counts and durations have no natural maximum, so the range limit is lifted. The user cannot
    // edit them because the module writes the values.
    auto readout = [&](const std::string& Capt, const std::string& Symb, bool Float) {
        TuFader* f = Float ? TuFader::CreateFloatValue(this, Capt, 0, 0, Symb, "%.2f")
                           : TuFader::CreateIntValue(this, Capt, 0, 0, Symb);
        reg(f, false, true, true, None);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->SetEditEnabled(false);
        return f;
    };
    auto text = [&](const std::string& Capt, bool In, bool Out, TCb Cb) {
        TuFader* f = TuFader::CreateTextField(this, Capt, "", 0, 0);
        reg(f, In, Out, true, Cb);
        return f;
    };

    ShowListBtutton = button("show list", Queued);
    if (CanRecord) CreateAudioInlets(*this, Input, nbChannelsIn);
    CreateAudioOutlets(*this, OutPut, nbChannelsOut);
    MIDIIn = TuFader::CreateMIDIFader(this, "midi in", 0, 0);
    reg(MIDIIn, true, false, true, None);
    GainFader = TuFader::CreateGainSlider(this, "gain", 0, 0);
    reg(GainFader, true, false, true, Direct);
    SetSeparator(GainFader, true, "global settings");
    polyphony = TuFader::CreateIntSlider(this, "polyphony", 0, 0, "");
    reg(polyphony, true, false, true, None);
    polyphony->SavedName = "poly";
    polyphony->SetMinMax(1, SamplerMaxVoices);
    polyphony->SetValue(4, false);
    polyphony->DefaultValue = 4;
    ReverseSwitch = led("reverse", true, false, Direct);
    Transpose = led("transpose", true, false, None);
    Transpose->SetValue(1, false);
    Transpose->DefaultValue = 1;
    pitch = TuFader::CreateIntSlider(this, "pitch", 0, 0, "");
    reg(pitch, true, false, true, None);
    pitch->SetMinMax(-100, 100);
    pitch->SetValue(0, false);
    PlayLoopSwitch = TuSwitch::CreateSwitch(this, "play loop", 0, 0);
    reg(PlayLoopSwitch, false, false, false, Direct);
    SetLocation(PlayLoopSwitch, IsInvisible);
    // Process reads this list by index, so the order of the items is part of the logic: 0 play
    // button, 1 loop, 2 MIDI in only, 3 to 7 cycle down to 16th, 8 to 15 the counts from 2 to 16
    // bars, 16 and 17 loop on bar and on beat. An item inserted in the middle would shift every
    // later mode.
    SynchroMode =
        combo("synchro",
              "play button,loop,MIDI in only,cycle,bar,beat,8th,16th,2 bars,4 bars,6 bars,8 bars,10 "
              "bars,12 bars,14 bars,16 bars,loop on bar,loop on beat",
              true, None);
    SynchroMode->SavedName = "sync";
    SynchroMode->setItemIndex(2);
    SynchroMode->DefaultValue = 2;
    SetSeparator(SynchroMode, true, "play mode control");
    AutoRestart = led("auto restart", false, false, None);
    AutoRestart->SetValue(1, false);
    AutoRestart->DefaultValue = 1;
    PlayButton = button("play", None);
    PlayButtonMode = combo("play button mode", "play-replay,play-stop", false, None);
    SetLocation(PlayButtonMode, IsInvisible);
    StopButton = button("stop", None);
    PauseSwitch = TuSwitch::CreateSwitch(this, "pause", 0, 0);
    reg(PauseSwitch, true, false, true, None);
    OnActivation = combo("on activation", "do nothing,play once", false, None);
    SetLocation(OnActivation, IsInvisible);
    AtTheEnd = combo("at the end", "do nothing,next grid section", false, None);
    SetLocation(AtTheEnd, IsInvisible);
    IsPlayingSwitch = TuSwitch::CreateActivityLed(this, "is playing", 0, 0);
    reg(IsPlayingSwitch, false, true, true, None);
    IsPlayingSwitch->SetEditEnabled(false);
    RestartingTrigger = TuSwitch::CreateTriggerLed(this, "re-start trigger", 0, 0);
    reg(RestartingTrigger, false, true, true, None);
    RestartingTrigger->SetEditEnabled(false);
    RestartingTrigger->DontNeedSave = LongBoolTrue;
    if (CanRecord) {
        RecSwitch = led("rec", true, true, None);
        SetSeparator(RecSwitch, true, "record settings");
        ClearRecButton = button("clear rec", Queued);
        MaxRecTime = TuFader::CreateFloatSlider(this, "max rec time", 0, 0, " sec", "%.4f");
        reg(MaxRecTime, true, false, false, Queued);
        MaxRecTime->SetMinMax(0.01f, 1200);
        MaxRecTime->LogScale = lsLog;
        MaxRecTime->SetValue(15, false);
        MaxRecTime->DefaultValue = 15;
        // The order matters here too: Process compares the index with rmAppend to decide whether a
        // take silences playback, and with rmOverdub to decide whether reads wrap around, as they
        // do for the two circular modes at the end.
        recmode =
            combo("rec mode", "rewrite,append,overdub,circular buffer vari size,circular buffer fixed size",
                  true, Queued);
        recmode->SavedName = "recmode";
        OverdubFeedback = TuFader::CreateGainSlider(this, "overdub feedback", 0, 0);
        reg(OverdubFeedback, true, false, true, None);
        OverdubFeedback->SetMinMax(OverdubFeedback->EVT->GetValue() - 1e9f, 0);
        SaveRnd = button("save rand", Queued);
        SaveName = button("save name", Queued);
        RecPos = slider("record pos", 0, 100, 0, true, true, None);
        RecPos->DontNeedSave = LongBoolTrue;
    }
    // The index is handed to NextFileIndex as its mode. procedNextButtons passes 1, 2 and 3 for
    // next, previous and random, so these items must stay in step with it.
    playMode = combo("mode", "single file,next file,previous file,random file", true, None);
    SetSeparator(playMode, true, "file selection");
    FilesListComboBox = combo("file number", "", true, Direct);
    SetTerm(FilesListComboBox, true, true, true);
    FilesListComboBox->SavedName = "num";
    numOfFiles = readout("number of files", "", false);
    lengthms = readout("duration", "ms", true);
    lengthms->SavedName = "len";
    originalLengthms = readout("original duration", "ms", true);
    originalLengthms->SavedName = "original len";
    SetLocation(originalLengthms, IsInvisible);
    nbChannels = readout("nb of channels", "", false);
    StartPos = slider("start pos", 0, 100, 0, true, true, Direct);
    StartPos->SavedName = "start";
    SetSeparator(StartPos, true, "read positions");
    EndPos = slider("end pos", 0, 100, 100, true, true, Direct);
    EndPos->SavedName = "end";
    CursorPos = slider("pos", 0, 100, 0, true, true, Direct);
    CursorPos->DontNeedSave = LongBoolTrue;
    NextFileButton = button("next", Direct);
    SetSeparator(NextFileButton, true, "samples list");
    PreviousFileButton = button("previous", Direct);
    NextRandFileButton = button("next rand", Direct);
    Waveform = TuFader::CreateArrayValue(this, "waveform", 0, 0, "", "");
    reg(Waveform, false, true, true, None);
    Waveform->DontNeedSave = LongBoolTrue;
    // Read-outs of the selected file, shown again from the list when it loads: the
    // list keeps the files, as its document names them.
    ShortFileName = text("short filename", false, true, None);
    ShortFileName->SetEditEnabled(false);
    ShortFileName->DontNeedSave = LongBoolTrue;
    LongFileName = text("long filename", false, true, None);
    LongFileName->SetEditEnabled(false);
    LongFileName->DontNeedSave = LongBoolTrue;
    AddFileName = text("add file name", true, false, Queued);
    AddFileName->DontNeedSave = LongBoolTrue;
    FileListCommaText = text("list comma text", true, true, Queued);
    FileListCommaText->DontNeedSave = LongBoolTrue;
    ClearSamplesListButton = button("clear list", Queued);
    ClearLastSampleButton = button("clear last", Queued);

    CreateSampleList();
    PosTabEnCours = 0;
    CoeffGain = 1;
    isForward = true;
    if (CanRecord) RecWave.reset(TuAudioFile::CreateForWrite(nullptr, WaveFormMode));
    // -1 means no request in these fields and in FileNumRequest. Real positions run from 0 to the
    // position scale, so they cannot be mistaken for it.
    PosRequest = -1;
    ZeroCrossMinPosRequest = -1;
    ZeroCrossMaxPosRequest = -1;
    // The buffers are sized for the larger of the current block and MaxVoiceBlock, so a later
    // block size up to MaxVoiceBlock still fits without a new allocation.
    const int32_t cap = std::max<int32_t>({1, TarvoSettings.BLOC, MaxVoiceBlock});
    for (int32_t c = 0; c < nbChannelsOut; ++c) {
        TEvtTmp[size_t(c)].create(this, cap);
        // FRender keeps pointers to the scratch events in the form the voices take them, so
        // TEvtTmp must not move while the module lives.
        FRender[size_t(c)] = &TEvtTmp[size_t(c)];
    }
    for (int32_t c = 0; c < nbChannelsIn; ++c)
        Overdub[size_t(c)].create(this, cap);
    RecAndPlay = Normalized = LongBoolFalse;
    waveformSelection.create(this, 1);
    waveformSelection.setLen(0);
    MIDItmp.create(this, MaxMidiPerBlock);
    Audiotmp.create(this, cap);
    FileNumRequest = -1;
    // Lets a voice move to another file by itself, following the mode it is given. False means
    // there is no such file. True can still come with a null Next, when the entry has no loaded
    // wave, so both results need checking.
    Play.SelectNextFile = [this](int32_t Mode, TuWaveFile*& Next) {
        const int32_t i = NextFileIndex(FilesList ? FilesList->filesCount : 0, SelectedFile(), Mode, -1);
        if (i < 0) return false;
        SelectFile(i);
        TuAudioFile* f = FileAt(i);
        Next = f ? f->theWave : nullptr;
        // Records the change as already known; otherwise the next Process would take it for a
        // selection made from outside and ask for the selection bounds again.
        OldFileNumber = i;
        return true;
    };
    if (CanRecord) ChangeMaxRecTime();
}

// Clears the module's pointers to a control that is going away. A new control field has to be
// added to this list as well, or it would be left pointing at the deleted control.
void TpgAudio_Sampler_MIDI_Legacy::ForgetControl(const TuFader* AControl) {
    TuModuleWithCtrl::ForgetControl(AControl);
    for (auto* list : {&Input, &OutPut})
        for (TuVuMeter*& m : *list)
            ForgetFields(AControl, m);
    ForgetFields(AControl, ShowListBtutton, MIDIIn, GainFader, polyphony, pitch, MaxRecTime, nbChannels,
                 originalLengthms, lengthms, AddFileName, ShortFileName, LongFileName, Waveform, RecPos,
                 OverdubFeedback, StartPos, EndPos, CursorPos, numOfFiles, FileListCommaText, PauseSwitch,
                 IsPlayingSwitch, RestartingTrigger, Transpose, PlayLoopSwitch, AutoRestart, ReverseSwitch,
                 RecSwitch, ClearSamplesListButton, ClearLastSampleButton, PlayButton, StopButton,
                 ClearRecButton, SaveRnd, SaveName, NextFileButton, PreviousFileButton, NextRandFileButton,
                 AtTheEnd, OnActivation, PlayButtonMode, SynchroMode, recmode, playMode, FilesListComboBox);
}

void TpgAudio_Sampler_MIDI_Legacy::CreateSampleList() {
    // Made once: a rebuild of the controls keeps the samples (the list has a
    // loader of its own, which must not outlive the module).
    if (FilesList) return;
    FilesList = new TuWaveFileCollection(nullptr, 100, 100, 400, 300);
    FilesList->SetCaption(GetCaption());
    FilesList->DontNeedSave = LongBoolTrue;
    FilesList->FModuleParent = this;
    FilesList->PatchParent = PatchParent;
}

void TpgAudio_Sampler_MIDI_Legacy::CreateSettings() {
    TuModuleWithCtrl::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    if (CanRecord) {
        AddLineCaption(t, "save random options", 0);
        AddLineString(t, &SaveRandPrefix, "prefix");
        AddLineFileDir(t, &SaveDefaultDirectory, "directory", uFileGetMusicFolder());
        AddLineLongBool(t, &AddToSampleList, "add to sample list");
        AddLineLongBool(t, &SaveRandLongFileName, "use long filename");
        AddLineCaption(t, "record options", 0);
        AddLineLongBool(t, &BackgroundRec, "background rec");
        AddLineLongBool(t, &RecAndPlay, "rec & play");
        AddLineLongBool(t, &NormalizeRec, "normalize record file");
        AddLineButton(t, "send by email",
                      MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)), idSamplerMail);
        AddLineString(t, &MailAddress, "email");
    }
    AddLineCaption(t, "various settings", 0);
    AddLineLongBool(t, &SaveListInPreset, "save list in preset");
    AddLineLongBool(t, &ZeroCross, "zero crossing");
    // Index 0 is disk and 1 is memory, the value SetCollectLocationAndNormalize tests for. This
    // line and the normalize line share one callback id, because a change of either may require
    // the files to be loaded again.
    AddLineComboBox(t, &Location, "file location", "disk,memory");
    SetLastSettingCallback(this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                           idSamplerLocation);
    AddLineLongBool(t, &Normalized, "normalize file");
    SetLastSettingCallback(this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                           idSamplerLocation);
    AddLineComboBox(t, &dropfilemode, "drop file mode", "add file to list,replace file");
    SetLastSettingCallback(this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                           idSamplerDropMode);
    AddLineLongBool(t, &HiQuality, "high quality");
}

// The longest take is a whole number of blocks (see MaxRecFrames), so a new block size changes its
// length in frames.
void TpgAudio_Sampler_MIDI_Legacy::SetBlocSize(int32_t Size) {
    TuModuleWithCtrl::SetBlocSize(Size);
    if (CanRecord) ChangeMaxRecTime();
}

// ---- callbacks ----

void TpgAudio_Sampler_MIDI_Legacy::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                            intptr_t LParam) {
    // The module's controls and its own posted ids arrive with LParam 0, and WParam then holds
    // either a control's CallBackID or a posted id. Anything with another LParam belongs to the
    // base class.
    if (LParam != 0) {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    // A control that was not made matches nothing, so the record branches are passed over in a
    // module without record controls.
    auto is = [&](const TuFader* F) { return F && WParam == F->CallBackID; };
    if (is(GainFader)) {
        CoeffGain = GainOf(GainFader->EVT->GetValue());
    } else if (is(ReverseSwitch)) {
        isForward = !ReverseSwitch->IsOn();
        if (!isForward && Location != 1) TraceWarning(tarvo::Translate("warning_reverse_mode_not_allowed"));
    } else if (is(ClearRecButton)) {
        ClearRec();
    } else if (is(SaveRnd)) {
        SaveFileRandom();
    } else if (is(SaveName)) {
        SaveFileName();
    } else if (is(FilesListComboBox)) {
        // This control calls back on whichever thread changed it, possibly the processing one, so
        // the panel selection, the name texts and the waveform are posted to the main queue. The
        // block itself notices the new index by comparing it with OldFileNumber.
        PostToMain(idSamplerSyncList);
        RecalcZeroCross();
        SetWaveForm();
        PostToMain(idSamplerRefreshName);
    } else if (is(NextFileButton) || is(PreviousFileButton) || is(NextRandFileButton)) {
        procedNextButtons();
    } else if (is(StartPos)) {
        // A start moved past the end pushes the end along: start 60 with end 40 gives 60 and 60.
        // The other fader is set without its callback, since the two branches would otherwise call
        // each other.
        if (EndPos->EVT->GetValue() < StartPos->EVT->GetValue())
            EndPos->SetValueNoCallBack(StartPos->EVT->GetValue());
        // The search runs from the new bound towards the opposite one, which also limits it, so
        // snapping moves inwards and does not widen the selection.
        ZeroCrossMinPosRequest = findZeroCrossing(StartPos->EVT->GetValue(), EndPos->EVT->GetValue(), tfzUp);
    } else if (is(EndPos)) {
        if (StartPos->EVT->GetValue() > EndPos->EVT->GetValue())
            StartPos->SetValueNoCallBack(EndPos->EVT->GetValue());
        ZeroCrossMaxPosRequest = findZeroCrossing(EndPos->EVT->GetValue(), StartPos->EVT->GetValue(), tfzDwn);
    } else if (is(CursorPos)) {
        PosRequest = CursorPos->EVT->GetValue();
    } else if (is(MaxRecTime)) {
        ChangeMaxRecTime();
    } else if (is(AddFileName)) {
        AddFile(TrimControls(AddFileName->EVT->GetText()));
    } else if (is(ClearLastSampleButton)) {
        ClearList(true);
    } else if (is(ClearSamplesListButton)) {
        ClearList(false);
    } else if (is(ShowListBtutton)) {
        if (FilesList) FilesList->SetVisible(!FilesList->GetVisible());
    } else if (is(FileListCommaText)) {
        // AddFileList rewrites the list in several steps; a text change arriving meanwhile is
        // ignored so that it cannot start a second rebuild inside the first.
        if (!isLoadingList) AddFileList(FileListCommaText->EVT->GetText());
    } else if (WParam == idSamplerLocation) {
        SetCollectLocationAndNormalize();
    } else if (WParam == idSamplerDropMode) {
        if (FilesList && FilesList->ListDisplay) FilesList->ListDisplay->dropfilemode = dropfilemode;
    } else if (WParam == idSamplerMail) {
        SendFileByEMail();
    } else if (WParam == idFileListSelected) {
        if (FilesList && FilesListComboBox) {
            // The selection came from the list panel, so the combo box follows without its
            // callback, which would post the selection back to the panel. The waveform and
            // readouts are therefore refreshed here.
            FilesListComboBox->SetValueNoCallBack(float(FilesList->SelectedIndex()));
            RecalcZeroCross();
            SetWaveForm();
            UpdateLength();
            CallBackRefreshFileName();
        }
    } else if (WParam == idFileListChanged) {
        ListHasChanged();
        UpdateLength();
    } else if (WParam == idSamplerSyncList) {
        SyncListSelection();
    } else if (WParam == idSamplerRefreshName) {
        CallBackRefreshFileName();
    } else if (WParam == idSamplerWaveForm) {
        doCallBackCreateWaveForm();
    } else {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
    }
}

// The id comes back on the main thread as WParam of CallBack, with LParam 0. Without a main queue
// the request is dropped silently, so nothing the block depends on may rest on it.
void TpgAudio_Sampler_MIDI_Legacy::PostToMain(intptr_t AId) {
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, AId, 0, 0);
}

// Works by pressing the "next rand" button: procedNextButtons sees the value 1, picks a file in
// random mode and puts the button back to 0.
void TpgAudio_Sampler_MIDI_Legacy::Randomize() {
    if (NextRandFileButton) NextRandFileButton->SetValue(1, false);
}

void TpgAudio_Sampler_MIDI_Legacy::doReset() {
    if (FilesListComboBox) FilesListComboBox->setItemIndex(0);
    PostToMain(idSamplerSyncList);
}

void TpgAudio_Sampler_MIDI_Legacy::doDblClick() {
    if (FilesList && !FilesList->GetVisible()) FilesList->SetVisible(true);
}

// ---- persistence ----

void TpgAudio_Sampler_MIDI_Legacy::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::SaveData(AIniFile, nam);
    if (FilesList) FilesList->SaveData(AIniFile, nam);
}

void TpgAudio_Sampler_MIDI_Legacy::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    try {
        TuModuleWithCtrl::LoadData(AIniFile, nam);
        // The location and normalize choices are applied before the list loads, so that the files
        // come in the right way at once instead of being loaded and then converted.
        SetCollectLocationAndNormalize();
        if (FilesList) {
            // The combo box takes the list's items and its selection.
            FilesList->LoadData(AIniFile, nam);
            ListHasChanged();
            SelectFile(FilesList->SelectedIndex());
        }
        initZeroCrossing();
        SetWaveForm();
        // Marks the loaded direction as already in force. Without it, a document saved in reverse
        // would look like a change of direction and fade out the first block.
        Play.OldIsForward = isForward;
    } catch (const std::exception& E) {
        // What was loaded before the failure stays.
        TraceExceptionObjProc(this, "LoadData", E);
    }
}

void TpgAudio_Sampler_MIDI_Legacy::SavePreset(TuMemIniFile& AIniFile, const std::string& context,
                                              int32_t AScope) {
    TuModuleWithCtrl::SavePreset(AIniFile, context, AScope);
    // LoadPreset reads the list under the same context plus this suffix; the two must change
    // together.
    if (SaveListInPreset && FilesList) FilesList->SaveData(AIniFile, context + "SAMPLELIST");
}

void TpgAudio_Sampler_MIDI_Legacy::LoadPreset(TuMemIniFile& AIniFile, const std::string& context,
                                              float AFadeTime, int32_t AScope, int32_t AShape) {
    TuModuleWithCtrl::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
    if (SaveListInPreset && FilesList) {
        FilesList->LoadData(AIniFile, context + "SAMPLELIST");
        ListHasChanged();
    }
}

void TpgAudio_Sampler_MIDI_Legacy::ExportMedia(const std::string& Dir) {
    TuModuleWithCtrl::ExportMedia(Dir);
    if (FilesList) FilesList->ExportMedia(Dir);
}

// ---- the current sample ----

int32_t TpgAudio_Sampler_MIDI_Legacy::SelectedFile() const {
    return FilesListComboBox ? FilesListComboBox->getItemIndex() : -1;
}

// Accepts any index, including the -1 that SelectedFile gives for no selection, and answers null.
// Both the count and the vector's size are tested, because the index has to be valid for each.
TuAudioFile* TpgAudio_Sampler_MIDI_Legacy::FileAt(int32_t i) const {
    if (!FilesList || i < 0 || i >= FilesList->filesCount || i >= int32_t(FilesList->waves.size()))
        return nullptr;
    return FilesList->waves[size_t(i)];
}

// May run inside the block, so it changes the combo box without a callback and leaves the panel to
// a posted message. It does not load the file: the caller does that, or the next Process does when
// it finds the index different from OldFileNumber.
void TpgAudio_Sampler_MIDI_Legacy::SelectFile(int32_t i) {
    if (!FilesListComboBox || FilesListComboBox->getItemIndex() == i) return;
    FilesListComboBox->ForceItemIndexNoCallBack(i);
    PostToMain(idSamplerSyncList);
}

// An index the list does not have, such as -1 or one past the end after a removal, leaves the
// panel alone, and an equal one is not set again.
void TpgAudio_Sampler_MIDI_Legacy::SyncListSelection() {
    if (!FilesList || !FilesList->ListDisplay || !FilesListComboBox) return;
    const int32_t i = FilesListComboBox->getItemIndex();
    if (i >= 0 && i < FilesList->Count() && FilesList->SelectedIndex() != i)
        FilesList->ListDisplay->setItemIndex(i);
}

// For callers outside the block: it takes the patch lock so that Play does not change under a
// running voice. Code already inside the block calls DoAffectFileNum directly.
void TpgAudio_Sampler_MIDI_Legacy::AffectFileNum(int32_t n) {
    TPatchLock lock(*this);
    NoteEdit();
    DoAffectFileNum(n);
}

// The recording is the fallback only when n is not an entry of the list. An entry that exists but
// has no wave plays nothing rather than the recording. numTotSamp must be set before
// SelectionToFrames, which scales by it.
void TpgAudio_Sampler_MIDI_Legacy::DoAffectFileNum(int32_t n) {
    TuWaveFile* w = nullptr;
    if (TuAudioFile* f = FileAt(n))
        w = f->theWave;
    else if (RecWave && (!FilesList || n < 0 || n >= FilesList->filesCount))
        w = RecWave->theWave;
    Play.pwav = w;
    Play.numTotSamp = w ? std::max<int64_t>(0, w->numSamples()) : 0;
    nbChannelsToPlayFor(w);
    SelectionToFrames();
}

// Turns the selection into frames, truncating: 48000 frames with bounds 25 and 75 on a scale of
// 100 give 12000 and 36000. The upper bound is exclusive, so numSelectSampm1, 35999, is the last
// frame to play.
void TpgAudio_Sampler_MIDI_Legacy::SelectionToFrames() {
    // Done every block: the two divisions only when the length or the selection changed.
    TSelectionFrames& k = FSelectionFrames;
    if (k.Frames != Play.numTotSamp || k.MinPos != Play.ZeroCrossMinPos || k.MaxPos != Play.ZeroCrossMaxPos ||
        k.Scale != Play.PositionScale) {
        k = {Play.numTotSamp,
             Play.ZeroCrossMinPos,
             Play.ZeroCrossMaxPos,
             Play.PositionScale,
             static_cast<int64_t>(double(Play.numTotSamp) * Play.ZeroCrossMinPos / Play.PositionScale),
             static_cast<int64_t>(double(Play.numTotSamp) * Play.ZeroCrossMaxPos / Play.PositionScale)};
    }
    Play.minPosSamp = k.First;
    Play.maxPosSamp = k.Last;
    Play.numSelectSampm1 = Play.maxPosSamp - 1;
}

// A mono file still counts as two channels, so it reaches both outlets of a stereo module.
// Otherwise the smaller of file and module decides: six channels into four outlets give 4. No wave
// gives 0, which makes the per-channel loops do nothing.
void TpgAudio_Sampler_MIDI_Legacy::nbChannelsToPlayFor(const TuWaveFile* w) {
    nbChannelsToPlay = w ? std::min(nbChannelsOut, std::max(2, int32_t(w->waveFormat.data.nChannels))) : 0;
}

// A chosen file waits here until a voice is about to start. It runs inside the block, hence the
// unlocked DoAffectFileNum, and OldFileNumber is updated so that the next block does not load the
// same file again.
void TpgAudio_Sampler_MIDI_Legacy::processSampleDemande(bool /*AForce*/) {
    if (FileNumRequest == -1) return;
    SelectFile(FileNumRequest);
    DoAffectFileNum(FileNumRequest);
    RecalcZeroCross();
    OldFileNumber = FileNumRequest;
    FileNumRequest = -1;
}

void TpgAudio_Sampler_MIDI_Legacy::procedNextButtons() {
    // The position in this array plus one is the file mode, so the order must match the items of
    // the "mode" combo box.
    TuButton* const buttons[3] = {NextFileButton, PreviousFileButton, NextRandFileButton};
    for (int32_t k = 0; k < 3; ++k) {
        TuButton* b = buttons[k];
        if (!b || b->EVT->GetValue() != 1.0f) continue;
        // A pending play state is turned into a stop, or into a stop and restart in loop mode;
        // with none pending it is left alone.
        if (FPlayState != stNone) SetPlayState(SynchroMode->getItemIndex() == 1 ? stStopAndplay : stStop);
        // Reset without the callback, which would lead straight back into this method. Both the
        // callback and Process come here, and whichever sees the 1 first uses it up.
        b->SetValueNoCallBack(0);
        FileNumRequest = NextFileIndex(FilesList ? FilesList->filesCount : 0, SelectedFile(), k + 1, -1);
        if (FileNumRequest >= 0) SelectFile(FileNumRequest);
    }
}

// ---- positions and zero crossings ----

double TpgAudio_Sampler_MIDI_Legacy::findZeroCrossing(double pc, double minMaxValue,
                                                      TFindZeroCrossDir direction) {
    TuWaveFile* w = nullptr;
    if (TuAudioFile* f = FileAt(SelectedFile()))
        w = f->theWave;
    else if (RecWave)
        w = RecWave->theWave;
    return FindZeroCrossing(w, w ? w->numSamples() : 0, pc, minMaxValue, direction, ZeroCross != 0,
                            Play.PositionScale);
}

// Used on loading: it writes the bounds into Play directly instead of leaving requests, so the
// first block has no change of selection to fade for.
void TpgAudio_Sampler_MIDI_Legacy::initZeroCrossing() {
    const double s = StartPos->EVT->GetValue(), e = EndPos->EVT->GetValue();
    Play.ZeroCrossMinPos = findZeroCrossing(s, e, tfzUp);
    Play.ZeroCrossMaxPos = findZeroCrossing(e, s, tfzDwn);
    NoteEdit();
}

// Bounds at the very ends, 0 and the position scale, are taken as they are and not snapped, so a
// full selection keeps the whole file.
void TpgAudio_Sampler_MIDI_Legacy::RecalcZeroCross() {
    const double s = StartPos->EVT->GetValue(), e = EndPos->EVT->GetValue();
    // A new sample starts from the plain selection; the snap follows.
    ZeroCrossMinPosRequest = s != 0 ? findZeroCrossing(s, e, tfzUp) : 0;
    ZeroCrossMaxPosRequest = e != Play.PositionScale ? findZeroCrossing(e, s, tfzDwn) : Play.PositionScale;
}

void TpgAudio_Sampler_MIDI_Legacy::ProcessZeroCrossChanges() {
    const double cursor = CursorPos->EVT->GetValue();
    // Each request is taken whole, once: a new one asked for meanwhile waits for the next block.
    // Read first: the exchange, a locked instruction, only when there is a request.
    auto take = [](std::atomic<double>& q) {
        return q.load(std::memory_order_relaxed) == -1 ? -1.0 : q.exchange(-1);
    };
    if (const double r = take(ZeroCrossMinPosRequest); r != -1) {
        if (r != Play.ZeroCrossMinPos) {
            Play.ZeroCrossMinPos = r;
            // With the cursor at 20, moving the start to 30 leaves the read position outside the
            // selection, so this block is faded out to cover the jump. A fade already under way is
            // not started again. The end bound is treated the same way below.
            if (Play.ZeroCrossMinPos > cursor && fadeState == fsNormal) fadeState = fsOut;
            if (Play.pwav) Play.pwav->PreLoad(Play.minPosSamp);
        }
    }
    if (const double r = take(ZeroCrossMaxPosRequest); r != -1) {
        if (r != Play.ZeroCrossMaxPos) {
            Play.ZeroCrossMaxPos = r;
            if (Play.ZeroCrossMaxPos < cursor && fadeState == fsNormal) fadeState = fsOut;
        }
    }
    // Runs after both requests, so the voices of the next block get a matching pair of bounds in
    // frames.
    SelectionToFrames();
}

bool TpgAudio_Sampler_MIDI_Legacy::ProcessPosChangesPart1() {
    // The callback copied the value just set on CursorPos, so the two are equal unless a playing
    // block has since written its own position. Drag to 40 while 12.5 is playing: Process writes
    // 12.5, the request of 40 differs, and the jump is made. When stopped the values match and the
    // request is dropped.
    if (PosRequest == -1 || PosRequest == CursorPos->EVT->GetValue()) {
        PosRequest = -1;
        return false;
    }
    const double cursor = PosRequest;
    CursorPos->SetValueNoCallBack(PosRequest);
    PosRequest = -1;
    for (int32_t j = 0; j < 2; ++j) {
        TuCurrentSample* v = TabEncours[size_t(j)].get();
        if (!v) continue;
        // Looks for a crossing on each side of the wanted position and takes the nearer: for 50
        // with crossings at 50.2 and 49.9, the distances are 0.2 and 0.1, so 49.9 wins. A tie goes
        // to the lower search.
        const double b = findZeroCrossing(cursor, EndPos->EVT->GetValue(), tfzUp);
        const double d = findZeroCrossing(cursor, StartPos->EVT->GetValue(), tfzDwn);
        ZeroCrossPosChangeDemande = std::fabs(b - cursor) < std::fabs(d - cursor) ? b : d;
        // A voice keeps its position both as a whole frame and as a fraction; the two are set
        // together so that they agree when it reads on.
        v->PosDansEchDepart =
            static_cast<int64_t>(double(Play.numTotSamp) * ZeroCrossPosChangeDemande / Play.PositionScale);
        v->PosDansEchDepartFloat = double(v->PosDansEchDepart);
    }
    // The voices have already rendered this block from the old position, so the jump is heard from
    // the next one and this block fades out.
    fadeState = fsOut;
    return true;
}

void TpgAudio_Sampler_MIDI_Legacy::ProcessPosChangesPart2() {
    // Must come before the switch, because a moved bound may set fsOut and the fade belongs to
    // this same block.
    ProcessZeroCrossChanges();
    for (int32_t c = 0; c < nbChannelsToPlay && c < int32_t(OutPut.size()); ++c) {
        TEVT& o = *OutPut[size_t(c)]->EVT;
        switch (fadeState) {
        case fsOut:
            o.FadeOutAudio();
            break;
        case fsZero:
            o.ClearAudio();
            break;
        case fsIn:
            o.FadeInAudio();
            break;
        default:
            break;
        }
    }
    // A fade lasts one block: out and in both return to normal, and a silent block is followed by
    // a fade-in.
    fadeState = fadeState == fsZero ? fsIn : fsNormal;
}

void TpgAudio_Sampler_MIDI_Legacy::ProcessReverse() {
    const int32_t n = std::min(nbChannelsToPlay, int32_t(OutPut.size()));
    // A change of direction spans two blocks: the one where it is noticed fades out, and the next
    // fades in. ReverseState 1 means that the fade-in is still owed.
    if (isForward != Play.OldIsForward) {
        if (ReverseState != 1) {
            for (int32_t c = 0; c < n; ++c)
                OutPut[size_t(c)]->EVT->FadeOutAudio();
            ReverseState = 1;
        }
        Play.OldIsForward = isForward;
    } else if (ReverseState == 1) {
        for (int32_t c = 0; c < n; ++c)
            OutPut[size_t(c)]->EVT->FadeInAudio();
        ReverseState = 0;
    }
}

// ---- the block ----

void TpgAudio_Sampler_MIDI_Legacy::RenderVoice(TuCurrentSample& V, float Note, float Velo, int32_t B,
                                               bool Loop, bool FadeOut) {
    const int32_t n = std::min(nbChannelsToPlay, int32_t(OutPut.size()));
    // A voice that goes on mixes straight into the outlets. A voice that ends must render into
    // scratch buffers first, because fading the outlets themselves would also fade the other
    // voices already summed there.
    if (!FadeOut) {
        for (int32_t c = 0; c < n; ++c)
            FMix[size_t(c)] = OutPut[size_t(c)]->EVT;
        return V.MixBlocSuivant(n, FRender.data(), FMix.data(), pitch->EVT->GetValue(), Note, Velo, B, Loop);
    }
    V.donneBlocSuivant(n, FRender.data(), pitch->EVT->GetValue(), Note, Velo, B, Loop);
    for (int32_t c = 0; c < n; ++c) {
        FRender[size_t(c)]->FadeOutAudio();
        AddInto(*OutPut[size_t(c)]->EVT, *FRender[size_t(c)], B);
    }
}

void TpgAudio_Sampler_MIDI_Legacy::ReleaseVoices(float Note, bool All, int32_t n, int32_t B) {
    for (int32_t j = 0; j < n; ++j) {
        TuCurrentSample* v = TabEncours[size_t(j)].get();
        if (!v || !v->Active || v->cestFini) continue;
        // The comparison of floats is exact, which works because both sides come from the same
        // division of a MIDI note by 120; note 60 gives 0.5. A voice whose NoteDepart is 0 answers
        // to any note.
        if (!All && v->NoteDepart != Note && v->NoteDepart != 0) continue;
        // The voice gets one last block, faded out. With Active cleared, the render loop later in
        // Process passes over it, so it is not added twice.
        RenderVoice(*v, v->NoteDepart, v->VeloDepart * CoeffGain, B, false, true);
        v->Active = false;
    }
}

void TpgAudio_Sampler_MIDI_Legacy::Process() {
    const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
    std::shared_ptr<TuSynchroPanel> hold;
    TuSynchroPanel* sync = SamplerSynchro(*this, hold);
    TuModuleOwner* patch = Patch();
    const int32_t smode = SynchroMode->getItemIndex();
    const int32_t fmode = playMode->getItemIndex();
    // Catches selections made outside the block's own requests, such as the combo box, the list
    // panel or a loaded document.
    if (SelectedFile() != OldFileNumber) {
        OldFileNumber = SelectedFile();
        DoAffectFileNum(OldFileNumber);
        RecalcZeroCross();
    }
    Set1(*RestartingTrigger->EVT, 0);

    // Triggers of the synchro mode.
    auto trigger = [&] {
        // The next file is chosen now but taken only when a voice starts. The play state then
        // sends a note off in this block and, having become stPlay, a note on in the next, so the
        // old voice fades before the new one begins.
        FileNumRequest = NextFileIndex(FilesList ? FilesList->filesCount : 0, SelectedFile(), fmode, -1);
        SetPlayState(stStopAndplay);
    };
    // CycleLed serves as the bar tick and BarLed as the beat tick. Without a synchro panel both
    // stay false and the clocked modes do not trigger.
    const bool bar = sync && LedOn(sync->CycleLed), beat = sync && LedOn(sync->BarLed);
    switch (smode) {
    case 0:
        if (PlayButton->EVT->GetValue() == 1.0f) {
            trigger();
            PlayButton->SetValueNoCallBack(0);
        }
        if (StopButton->EVT->GetValue() == 1.0f) {
            SetPlayState(stStop);
            StopButton->SetValueNoCallBack(0);
        }
        break;
    case 3:
        if (bar && sync->CyclePositionFader && sync->CyclePositionFader->EVT->GetValue() == 1.0f) trigger();
        break;
    case 4:
        if (bar) trigger();
        break;
    case 5:
        if (beat) trigger();
        break;
    case 6:
        if (sync && LedOn(sync->EightLed)) trigger();
        break;
    case 7:
        if (sync && LedOn(sync->SixteenLed)) trigger();
        break;
    case 16:
        // isplaying still holds the previous block's result here, since it is reset only after the
        // switch. That is how this mode and the next wait for the sample to end before restarting
        // it on a tick.
        if (bar && !isplaying) trigger();
        break;
    case 17:
        if (beat && !isplaying) trigger();
        break;
    default:
        // Modes 8 to 15 trigger every 2 * (smode - 7) bars: mode 8 gives 2, mode 9 gives 4 and
        // mode 15 gives 16. In mode 9 the count runs 0, 1, 2, 3 and fires at 0, so resetting it on
        // a synchro restart makes the first bar fire.
        if (smode >= 8 && smode <= 15) {
            if (sync && sync->JustRestarted.load()) barSyncCpt = 0;
            if (bar) {
                if (barSyncCpt == 0) trigger();
                barSyncCpt = (barSyncCpt + 1) % (2 * (smode - 7));
            }
        }
        break;
    }

    isplaying = false;
    // The voices add to the outlets rather than overwrite them, so the block has to start from
    // silence; a paused block simply leaves it there.
    for (TuVuMeter* o : OutPut)
        o->EVT->ClearAudio();
    const bool paused = PauseSwitch->IsOn();
    // A rewrite take without "rec & play" ends the block: nothing plays, nothing fades.
    bool render = true;
    // While paused, the voices keep their positions and the play state stays pending, so a trigger
    // received meanwhile takes effect on resuming.
    if (!paused) {
        procedNextButtons();
        // The voices share the single wave held in Play, so the modes that change file play one
        // voice at a time; the polyphony setting counts in single file mode alone.
        const int32_t n = fmode == 0 ? std::max(1, int32_t(std::lround(polyphony->EVT->GetValue()))) : 1;
        if (CanRecord) {
            // ProcessRecord stands first in the condition because it does the recording; placed
            // after one of the switches it could be skipped.
            if (ProcessRecord() && !RecAndPlay && !BackgroundRec && recmode->getItemIndex() <= rmAppend)
                render = false;
            else
                FinalizeOverDub();
        }
        if (render) {
            // The block's MIDI: the inlet's in "MIDI in only" mode, then the play state's notes.
            MIDItmp.setLen(0);
            const TEVT& midi = *MIDIIn->EVT;
            if (smode == 2 && midi.Flen > 0) {
                // Asked once for the whole block, not once per message. A request not yet taken
                // leaves SelectedFile unchanged, so asking again in next or previous mode gives
                // the same neighbour instead of skipping a file.
                FileNumRequest =
                    NextFileIndex(FilesList ? FilesList->filesCount : 0, SelectedFile(), fmode, -1);
                for (int32_t i = 0; i < midi.Flen && MIDItmp.Flen < MaxMidiPerBlock - 2; ++i)
                    if (const TMIDI* m = midi.GetMIDIArrayValue(i)) MIDItmp.ConcatMIDI(*m);
            }
            // When the inlet has filled the block with messages, the play state is kept and sends
            // its note in a later block.
            if (MIDItmp.Flen < B) {
                if (FPlayState == stPlay) {
                    // Note 60 at velocity 127 becomes 0.5 and 1 in Init, the same values the loop
                    // branch uses, so a sample started by a button or a tick sounds as it does
                    // when looped.
                    MIDItmp.ConcatMIDI(TMIDI{0, 0x90, 60, 127});
                    SetPlayState(stNone);
                } else if (FPlayState == stStop || FPlayState == stStopAndplay) {
                    MIDItmp.ConcatMIDI(TMIDI{0, 0x80, 60, 127});
                    SetPlayState(FPlayState == stStopAndplay ? stPlay : stNone);
                }
            }
            if (smode == 2 && (NeedAllNotesOff || TarvoSettings.NeedAllNotesOff.load())) {
                // Controller 123 with value 0 is MIDI's all notes off. Although appended last, it
                // does not cut the notes that start in this block, because releases are handled in
                // a pass of their own before the starts.
                MIDItmp.ConcatMIDI(TMIDI{0, 0xB0, 123, 0});
                NeedAllNotesOff = false;
            }
            DoAffectFileNum(SelectedFile());

            const bool loopMode = smode == 1 || OldLoop;
            Play.HiQuality = HiQuality != 0;
            Play.Transpose = Transpose->IsOn();
            Play.WrapReads = recmode && recmode->getItemIndex() > rmOverdub;
            Play.FileMode = fmode;
            Play.LoopSynchro = loopMode;
            Play.JustActivated = patch && patch->PatchJustActivated();
            Play.StartPos = StartPos->EVT->GetValue();
            Play.EndPos = EndPos->EVT->GetValue();
            Play.ZeroCross = ZeroCross != 0;
            // Both flags are cleared here, set while the voices run, and read back after
            // rendering; clearing them later would lose what the voices reported.
            Play.isplaying = false;
            Play.RestartTrigger = false;
            if (!loopMode) {
                for (int32_t i = 0; i < MIDItmp.Flen; ++i) {
                    const TMIDI& m = *MIDItmp.GetMIDIArrayValue(i);
                    const uint8_t st = m.Msg & 0xF0;
                    const bool allOff = st == 0xB0 && m.Data1 == 123 && m.Data2 == 0;
                    // A release comes as a note off, as a note on with velocity 0, or as all notes
                    // off. Note 0 is left out here and among the starts, because a NoteDepart of 0
                    // stands for any note in ReleaseVoices.
                    if ((st == 0x80 && m.Data1 > 0) || allOff || (st == 0x90 && m.Data1 > 0 && m.Data2 == 0))
                        ReleaseVoices(float(m.Data1) / 120.0f, allOff, n, B);
                }
                for (int32_t i = 0; i < MIDItmp.Flen; ++i) {
                    const TMIDI& m = *MIDItmp.GetMIDIArrayValue(i);
                    if ((m.Msg & 0xF0) != 0x90 || m.Data1 == 0 || m.Data2 == 0) continue;
                    // Slots are used in turn: with four voices, slot 3 is followed by slot 0, so
                    // the voice replaced is the one started longest ago.
                    PosTabEnCours = (PosTabEnCours + 1) % n;
                    auto& slot = TabEncours[size_t(PosTabEnCours)];
                    if (!slot) slot = std::make_unique<TuCurrentSample>(Play);
                    // A voice still sounding in the slot gets its faded last block before the slot
                    // is reused. This has to precede processSampleDemande, which may point Play at
                    // another file, and the fade would then read the wrong sample.
                    if (slot->Active && !slot->cestFini)
                        RenderVoice(*slot, slot->NoteDepart, slot->VeloDepart * CoeffGain, B, false, true);
                    processSampleDemande(true);
                    const float velo = float(m.Data2) / 127.0f;
                    // The velocity is squared for a softer low end: 64 of 127 is 0.504 and gives
                    // 0.254.
                    slot->Init(float(m.Data1) / 120.0f, velo * velo, CoeffGain);
                    slot->Active = true;
                }
                for (int32_t j = 0; j < n; ++j) {
                    TuCurrentSample* v = TabEncours[size_t(j)].get();
                    // CoeffGain is multiplied in again for each block, so a move of the gain
                    // slider is heard on notes already sounding.
                    if (v && v->Active && !v->cestFini)
                        RenderVoice(*v, v->NoteDepart, v->VeloDepart * CoeffGain, B, false, false);
                }
            } else {
                // The loop uses slot 0 alone and starts it when it is not active; the block's MIDI
                // messages are not read in this mode.
                auto& slot = TabEncours[0];
                if (!slot || !slot->Active) {
                    if (!slot) slot = std::make_unique<TuCurrentSample>(Play);
                    processSampleDemande(true);
                    slot->Init(0.5f, 1, CoeffGain);
                    slot->Active = true;
                    Play.RestartTrigger = true;
                }
                RenderVoice(*slot, 0.5f, CoeffGain, B, true, false);
                // The finished mark is cleared after each block so that the loop carries on. The
                // note is held at 0.5, so that once loop mode is left, the note off for 60 sent by
                // a stop finds this voice.
                slot->cestFini = false;
                slot->NoteDepart = 0.5f;
            }
            isplaying = Play.isplaying;
            if (Play.RestartTrigger) Set1(*RestartingTrigger->EVT, 1);
            if (Play.numTotSamp > 0 && isplaying) {
                const float cursor = Play.Cursor();
                // Written into the event, past the fader's SetValue: the direct callback of
                // CursorPos would turn the playing position into a seek request.
                if (CursorPos->EVT->GetValue() != cursor) CursorPos->EVT->SetArrayValue(0, cursor);
            }
        }
    }
    if (render) {
        // These work on the finished sum, so they must follow the voices. When a take silences the
        // block they are skipped, and pending position requests wait for a later block.
        ProcessReverse();
        ProcessPosChangesPart1();
        ProcessPosChangesPart2();
    }
    Set1(*IsPlayingSwitch->EVT, isplaying ? 1.0f : 0.0f);
}

// ---- the list ----

bool TpgAudio_Sampler_MIDI_Legacy::TakesDroppedFile(const std::string& AFileName) const {
    return FilesList && !AFileName.empty() && FilesList->Accepts(AFileName);
}

bool TpgAudio_Sampler_MIDI_Legacy::AddFile(const std::string& s, TFileFrom AFrom) {
    if (s.empty() || !FilesList) return false;
    // Only a regular audio file, inside the allowed folders or in one the person allows.
    const std::string path = CommandAbsolutePath(s);
    std::error_code ec;
    // The error_code form makes an unreadable path count as not a regular file instead of
    // throwing.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) || !FilesList->Accepts(path)) {
        TraceErrorModule(tarvo::Translate("error_file_outside_allowed_folders"), s);
        return false;
    }
    if (!ConsentToFileFolder(path, AFrom)) return false;
    std::string fn = path;
    // The path and its wave are added as a pair, because the module uses one index for both lists.
    FilesList->addItem(fn);
    FilesList->addWave(fn, true);
    // The combo box must receive the new item before SelectFile is given its index.
    ListHasChanged();
    SelectFile(FilesList->Count() - 1);
    SyncListSelection();
    UpdateLength();
    CallBackRefreshFileName();
    SetWaveForm();
    return true;
}

void TpgAudio_Sampler_MIDI_Legacy::AddFileList(const std::string& commalist) {
    if (!FilesList) return;
    std::string text = commalist;
    // A single path without quotes is wrapped in them, so that it is split as one item whatever
    // spaces it contains.
    if (text.find(',') == std::string::npos && (text.empty() || text[0] != '"')) text = "\"" + text + "\"";
    const std::vector<std::string> items = SplitCommaText(text, true);
    // ListHasChanged writes this same text into the control, so a text equal to the current list
    // ends the exchange; without the test, the list would be cleared and loaded again for nothing.
    if (JoinCommaText(items, true) == FilesList->ListDisplay->GetCommaText()) return;
    isLoadingList = true;
    int32_t remembered = -1;
    {
        TPatchLock lock(*this);
        remembered = SelectedFile();
        // The selection and the wave pointer are dropped under the lock before the files are
        // freed, so a block running during the rebuild does not read a wave that is going away.
        FilesListComboBox->ForceItemIndexNoCallBack(-1);
        Play.pwav = nullptr;
        Play.numTotSamp = 0;
    }
    FilesList->clearNoPrompt();
    for (const std::string& it : items)
        AddFile(TrimControls(it));
    const int32_t last = FilesList->Count() - 1;
    // Each AddFile selected its own entry, so the earlier choice is put back here, cut to what was
    // accepted: entry 5 with three files left becomes 2. With no earlier selection the last file
    // is taken.
    SelectFile(remembered == -1 ? last : std::min(remembered, last));
    SyncListSelection();
    isLoadingList = false;
}

void TpgAudio_Sampler_MIDI_Legacy::ClearList(bool LastOnly) {
    if (!FilesList) return;
    // A running block finishes first.
    LockPatch();
    unLockPatch();
    if (LastOnly) {
        if (FilesList->Count() > 0) FilesList->remove(FilesList->Count() - 1);
    } else {
        FilesList->clearNoPrompt();
    }
    ListHasChanged();
    UpdateLength();
    CallBackRefreshFileName();
}

void TpgAudio_Sampler_MIDI_Legacy::ListHasChanged() {
    if (!FilesList || !FilesListComboBox) return;
    std::vector<std::string> names;
    // Only the name without folder and extension is shown, in the order of the list, so an index
    // in the combo box is also the index of the file and of its wave.
    for (const std::string& p : FilesList->Items())
        names.push_back(std::filesystem::path(p).stem().string());
    const std::string ct = JoinCommaText(names, true);
    TPatchLock lock(*this); // the block reads the combo box
    if (FilesListComboBox->GetCommaText() != ct) {
        const int32_t i = FilesListComboBox->getItemIndex();
        FilesListComboBox->SetCommaText(ct);
        // Keeps the selected index unless the list became too short: index 4 with three files left
        // becomes 2, and an empty list gives -1. No callback runs; the next block finds the new
        // index by itself.
        FilesListComboBox->ForceItemIndexNoCallBack(std::min(i, int32_t(names.size()) - 1));
    }
    FileListCommaText->EVT->SetText(FilesList->ListDisplay->GetCommaText());
    NoteEdit();
}

void TpgAudio_Sampler_MIDI_Legacy::SetCollectLocationAndNormalize() {
    if (!FilesList) return;
    const int32_t loc = Location == 1 && !ExpertPolicy.DebugForceSamplersOnDisk.IsOn() ? 1 : 0;
    // The normalize values are compared as true or false, so two different non-zero values do not
    // count as a change and cause a needless reload.
    const bool changed = FilesList->location != loc || (FilesList->Normalize != 0) != (Normalized != 0);
    FilesList->location = loc;
    FilesList->Normalize = Normalized;
    if (changed && FilesList->Count() > 0) FilesList->ApplyLocationChanged();
}

void TpgAudio_Sampler_MIDI_Legacy::UpdateLength() {
    const double rate = TarvoSettings.SampleRate;
    double ms = 0;
    if (TuAudioFile* f = FileAt(SelectedFile()))
        ms = f->RealDurationMs();
    else if (RecWave && RecWave->theWave && rate > 0)
        ms = 1000.0 / rate * double(RecWave->theWave->numSamples());
    originalLengthms->SetValueNoCallBack(float(ms));
    lengthms->SetValueNoCallBack(float(ms));
    numOfFiles->SetValueNoCallBack(float(FilesList ? FilesList->Count() : 0));
}

void TpgAudio_Sampler_MIDI_Legacy::CallBackRefreshFileName() {
    try {
        const int32_t i = SelectedFile();
        if (FilesList && i >= 0 && i < FilesList->Count()) {
            const std::string& p = FilesList->Items()[size_t(i)];
            ShortFileName->EVT->SetText(std::filesystem::path(p).stem().string());
            LongFileName->EVT->SetText(p);
        } else if (ShortFileName->EVT->GetText() != "-") {
            ShortFileName->EVT->SetText("-");
            LongFileName->EVT->SetText("-");
        }
    } catch (...) {
        // The readouts keep their text.
    }
}

void TpgAudio_Sampler_MIDI_Legacy::SetWaveForm() {
    // Posted because callers may be on the processing thread, while the waveform is drawn from the
    // whole sample, which is too slow for a block.
    PostToMain(idSamplerWaveForm);
}

void TpgAudio_Sampler_MIDI_Legacy::doCallBackCreateWaveForm() {
    if (!FilesListComboBox || WaveFormMode == twmNone) return;
    TuAudioFile* f = FileAt(SelectedFile());
    if (f && f->theWave && f->NumSamples() > 0) {
        f->CreateWaveForm(f->theWave, *Waveform->EVT, 0, 1, GetWaveFormSize(),
                          std::min(f->NBChannels(), nbChannelsOut));
        nbChannels->SetValueNoCallBack(float(f->NBChannels()));
    } else if (RecWave && RecWave->theWave && RecWave->theWave->numSamples() > 0) {
        // The lock is held while the recording is read, so that its buffer is not replaced by a
        // change of the maximum time halfway through.
        std::lock_guard<std::mutex> g(LockChangeMaxRecTime);
        RecWave->CreateWaveForm(RecWave->theWave, *Waveform->EVT, 0, 1, 1024,
                                std::min(nbChannelsIn, RecWave->NBChannels()));
    } else {
        Waveform->EVT->setLen(0);
        waveformSelection.setLen(0);
    }
}

// Rounds to the nearest whole number of blocks, and to at least one: 15 s at 44100 are 661500
// frames, or 1291.99 blocks of 512, so 1292 blocks and 661504 frames. 0.01 s with blocks of 1024
// would round to none and gives 1024. The result can be up to half a block shorter than asked.
int64_t MaxRecFrames(double Seconds, double Rate, int32_t Block) {
    const int64_t b = std::max<int32_t>(1, Block);
    const double frames = std::nearbyint(Seconds * Rate);
    const int64_t blocks = static_cast<int64_t>(std::nearbyint(frames / double(b)));
    return std::max<int64_t>(1, blocks) * b;
}

void SamplerKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Sampler_MIDI_Legacy>(Out, {346, "TpgAudio_Sampler_MIDI_Legacy", "MIDI Sampler Legacy", "Audio Sources"});
    AddKind<TpgAudio_Sampler_Recorder_MIDI_Legacy>(Out, {258, "TpgAudio_Sampler_Recorder_MIDI_Legacy", "MIDI Sampler Rec Legacy", "Audio Sources"});
}

} // namespace tarvo
