// The piano-roll module: its controls, callbacks, saved data and editor, and
// its block: synchronised starts, loop modes, step mode, audition, the
// emission of the events the playhead crosses and the recording of "midi in".
#include "modules/midi/pgPianoRoll.h"

#include <algorithm>
#include <cmath>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uEngineFormat.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/commands/uFolderConsent.h"
#include "engine/modules/uModuleOutside.h"
#include "engine/modules/uModuleServices.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/midi/uPianoRollDisplayPanel.h"
#include "modules/midi/uPianoRollMainPanel.h"
#include "modules/midi/uPianoRollPanel.h"
#include "modules/operators/pgOperators.h"
#include "modules/operators/uModuleSynchro.h"

namespace tarvo {

namespace {

// Message types without a channel: in a TMIDI the channel has its own field, while a stored status
// byte is built as type plus channel minus 1.
constexpr uint8_t NoteOn = 0x90, NoteOff = 0x80;
// Number of slots in ToleranceArray, and so the upper limit of ToleranceCptMax.
constexpr int32_t HistorySize = 100;

// The 64-bit argument lets callers add an offset to a note before limiting it: -5 gives 0 and 130
// gives 127.
uint8_t Clamp7(int64_t v) {
    return uint8_t(std::clamp<int64_t>(v, 0, 127));
}

// 0 dB gives exactly 1, -84 dB and below 0.
float DecibelToFactor(float dB) {
    // The test for zero avoids rounding in pow, so velocities pass unchanged at the default. At -6
    // dB the factor is about 0.501, and a velocity of 100 leaves AppendTransformed as 50.
    if (dB == 0) return 1;
    if (dB > -84) return std::pow(10.0f, dB / 20.0f);
    return 0;
}

// First takes index 0, so the index of an item is the channel number itself. CallBack relies on
// this when it copies the index into midiChannelOut and midiChannelFilter, where 0 means no change
// or no filter.
std::string ChannelItems(const char* First) {
    std::string s = First;
    for (int32_t c = 1; c <= 16; ++c)
        s += ",chan " + std::to_string(c);
    return s;
}

} // namespace

TpgMIDI_Piano_Roll::~TpgMIDI_Piano_Roll() {
    CurMIDIPanel = nullptr;
}

// Describes the question about the number of patterns. CreateControls reads the answer from
// QueryIdx1 and limits it to the same 1 to 64, so the two ranges must be changed together.
void TpgMIDI_Piano_Roll::onQuery() {
    QueryListCaption = "Piano-Roll";
    QueryLabel1 = "Number of midifiles/paterns";
    QueryMinValue1 = 1;
    QueryMaxValue1 = 64;
    QueryDefaultValue1 = 1;
}

// Builds the controls through the small helpers below, then the editor with its patterns, then the
// display and the buffers of the block. The values derived from the current pattern come last,
// because they read both the faders and CurMIDIPanel.
void TpgMIDI_Piano_Roll::CreateControls() {
    // A negative index counts as one pattern, and the clamp turns 0 into 1 and 100 into 64.
    nbMIDIfiles = std::clamp(QueryIdx1 < 0 ? 1 : QueryIdx1, 1, 64);
    SetBackColor(Palette(clMIDIModuleColor));

    // How a change of a control reaches CallBack: through a direct registration, through the
    // handler set by registerControl, through that same handler moved to the asynchronous slot, or
    // not at all.
    enum TCb { Direct, Queued, Async, None };
    auto reg = [&](TuFader* F, bool In, bool Out, TCb Cb, intptr_t Id) {
        if (Cb == Direct) {
            registerControlDirectCallBack(F, In, Out, true);
            F->CallBackProc = {};
        } else if (Cb == Queued || Cb == Async) {
            registerControl(F, In, Out, true);
            if (Cb == Async) {
                // The handler must be copied before the ordinary slot is emptied; otherwise the
                // control would have no callback left.
                F->AsyncCallBackProc = F->CallBackProc;
                F->CallBackProc = {};
            }
        } else {
            registerControlNoCallBack(F, In, Out, true);
            F->CallBackProc = {};
        }
        // An id of 0 leaves CallBackID as the registration set it.
        if (Id) F->CallBackID = Id;
    };
    auto button = [&](const std::string& Capt, TCb Cb, intptr_t Id) {
        TuButton* b = TuButton::CreateButton(this, Capt, 0, 0, false);
        reg(b, true, false, Cb, Id);
        return b;
    };
    auto sw = [&](const std::string& Capt, bool On, TCb Cb, intptr_t Id) {
        TuSwitch* s = TuSwitch::CreateRightLed(this, Capt, 0, 0);
        reg(s, true, false, Cb, Id);
        s->SetValueNoCallBack(On ? 1 : 0);
        s->DefaultValue = On ? 1 : 0;
        return s;
    };
    auto combo = [&](const std::string& Capt, const std::string& Items, int32_t Index, TCb Cb, intptr_t Id) {
        TuListBox* l = TuListBox::CreateComboBox(this, Capt, 0, 0, Items);
        reg(l, true, false, Cb, Id);
        l->ForceItemIndexNoCallBack(Index);
        return l;
    };
    // Positions are inlets and outlets at once. They are not saved with the controls: start and
    // end belong to the pattern, and RetreiveInfoFromPanel writes them back after a load.
    auto position = [&](const std::string& Capt, float V, intptr_t Id) {
        TuFader* f = TuFader::CreateFloatValue(this, Capt, 0, 0, "", "%.4f");
        reg(f, true, true, Direct, Id);
        f->SetMinMax(0, 10000);
        f->SetValueNoCallBack(V);
        f->DontNeedSave = LongBoolTrue;
        return f;
    };
    auto text = [&](const std::string& Capt, bool In, bool Out, TCb Cb, intptr_t Id) {
        TuFader* f = TuFader::CreateTextField(this, Capt, "", 0, 0);
        reg(f, In, Out, Cb, Id);
        return f;
    };

    ShowBtn = button("show piano-roll", Async, idPRShow);
    MidiIn = TuFader::CreateMIDIFader(this, "midi in", 0, 0);
    MidiIn->SavedName = "in";
    reg(MidiIn, true, false, None, 0);
    MidiOut = TuFader::CreateMIDIFader(this, "midi out", 0, 0);
    MidiOut->SavedName = "out";
    reg(MidiOut, false, true, None, 0);
    Gain = TuFader::CreateGainSlider(this, "gain", 0, 0);
    reg(Gain, true, false, Direct, idPRGain);
    SetSeparator(Gain, true, "global settings");
    Pitch = TuFader::CreateIntSlider(this, "pitch", 0, 0, "");
    reg(Pitch, true, false, Direct, idPRPitch);
    Pitch->SetMinMax(-100, 100);
    Pitch->SetValueNoCallBack(0);
    Reverse = sw("reverse", false, Direct, idPRReverse);
    ChannelOut = combo("channel out", ChannelItems("no change"), 0, Direct, idPRChannelOut);
    ChanFilter = combo("chan filter", ChannelItems("no filter"), 0, Direct, idPRChanFilter);
    PlayLoop = sw("play loop", true, Async, idPRPlayLoop);
    SetSeparator(PlayLoop, true, "play mode control");
    LoopMode = combo("loop mode", "free loop,cycle,bar,loop on bar,loop on beat,step by step,ppQpos slave",
                     prCycle, None, 0);
    LoopMode->SavedName = "sync";
    AutoRestart = sw("auto restart", true, None, 0);
    PlayBtn = button("play", Direct, idPRPlay);
    StopBtn = button("stop", Direct, idPRStop);
    PlayButtonMode = combo("play button mode", "play-replay,play-stop", 0, None, 50);
    OnActivation = combo("on activation", "do nothing,play once", 0, None, 0);
    AtTheEnd = combo("at the end", "do nothing,next grid section", 0, None, 0);
    Rec = sw("rec", false, Direct, idPRRec);
    Rec->SetQuickColor(Palette(clRed));
    SetSeparator(Rec, true, "record");
    ClearBtnPR = button("clear", Queued, idPRClear);
    RecMode = combo("rec mode", "rewrite,overdub", 0, None, 0);
    RecMode->SavedName = "recmode";
    Quantiz = combo("quantiz", "no,beat,1/8,triplet,1/16,1/24,1/32,1/64,1/128", 0, None, 0);
    StRecQuantiz = combo("st rec quantiz", "no,cycle,bar,beat", 0, None, 0);
    StartPos = position("start pos", 0, idPRStartPos);
    SetSeparator(StartPos, true, "positions");
    EndPos = position("end pos", 8, idPREndPos);
    PpqPos = position("ppQpos", 0, idPRPpqPos);
    NumFile = TuFader::CreateIntValue(this, "num file", 0, 0, "");
    reg(NumFile, true, true, Direct, idPRNumFile);
    // Patterns are numbered from 1, like the entries of PianoRollPanel used by this module.
    NumFile->SetMinMax(1, float(nbMIDIfiles));
    NumFile->SetValueNoCallBack(1);
    NumFile->DontNeedSave = LongBoolTrue;
    SetSeparator(NumFile, true, "midifile selection");
    ShortFileName = text("short filename", false, true, None, 64035);
    ShortFileName->SetEditEnabled(false);
    AddFileName = text("add file name", true, false, Queued, idPRAddFileName);
    AddFileName->DontNeedSave = LongBoolTrue;
    MidiThru = sw("midi thru", true, None, 0);
    SetSeparator(MidiThru, true, "various");
    IsPlayingLed = TuSwitch::CreateActivityLed(this, "is playing", 0, 0);
    reg(IsPlayingLed, false, true, None, 0);
    IsPlayingLed->DontNeedSave = LongBoolTrue;
    IsPlayingLed->SetEnabled(false);
    IsRecordingLed = TuSwitch::CreateActivityLed(this, "is recording", 0, 0);
    reg(IsRecordingLed, false, true, None, 0);
    IsRecordingLed->DontNeedSave = LongBoolTrue;
    IsRecordingLed->SetEnabled(false);
    Starting = TuSwitch::CreateTriggerLed(this, "starting", 0, 0);
    reg(Starting, false, true, None, 0);
    Starting->DontNeedSave = LongBoolTrue;
    UndoBtn = button("undo", Queued, idPRUndo);
    Events = TuFader::CreateArrayValue(this, "events", 0, 0, "", "%g");
    reg(Events, true, true, Direct, idPREvents);
    Events->EVT->MinMaxNoLimit = LongBoolTrue;
    // The array mirrors the pattern, which the editor saves itself, and GetNotesArray fills it
    // again after loading.
    Events->DontNeedSave = LongBoolTrue;
    NextStepBtn = button("next step", Direct, idPRNextStep);
    ResetStepBtn = button("reset next step pos", Direct, idPRResetNextStep);
    // This id and the next one are plain literals that must match the cases in CallBack.
    SaveBtn = button("save to file", Queued, 44806);
    SetSeparator(SaveBtn, true, "prompt load & save");
    LoadBtn = button("load from file", Queued, 44807);
    SaveDirectBtn = button("save to file direct", Queued, idPRSaveDirect);
    SetSeparator(SaveDirectBtn, true, "direct load & save");
    LoadDirectBtn = button("load from file direct", Queued, idPRLoadDirect);
    FileName = text("file name", true, true, None, 0);
    CreateEndListControls(false, true);
    if (AllowDropSwitch) AllowDropSwitch->SetValueNoCallBack(1);

    // A failed editor leaves the module without patterns: it then passes its input through.
    try {
        Editor = new TuPianoRollMainPanel(this, 0, 0, 800, 400);
        Editor->CreatePianoRollPanels(this, nbMIDIfiles);
        // Entry 1 is the first pattern, hence the test for a size above 1.
        CurMIDIPanel = Editor->PianoRollPanel.size() > 1 ? Editor->PianoRollPanel[1] : nullptr;
        // Zero means that no change of pattern is waiting. A request raised while the panels were
        // being built is dropped, as the current panel has just been set.
        ChangeMIDIPanelNum.store(0);
    } catch (const std::exception& e) {
        TraceError("Piano-Roll: the editor could not be created: " + std::string(e.what()), true);
        Editor = nullptr;
        CurMIDIPanel = nullptr;
    }
    float L = 2, T = 0;
    if (TuModuleOwner* patch = Patch()) {
        L = patch->GetControlPanelBestXPos();
        T = patch->GetControlPanelBestYPos();
    }
    auto* display = new TuPianoRollDisplayPanel(this, L, T, 160, 77);
    display->SetVisible(true);
    panCtrl = display;
    Display = display;
    // A ring of recent input blocks, which StartRecord replays so that notes played slightly early
    // are kept. The slots start empty, so those not yet filled add nothing.
    ToleranceArray.resize(HistorySize);
    for (TEVT& e : ToleranceArray) {
        e.create(this, 16);
        e.setLen(0);
    }
    MIDItmp1.create(this, 16);
    MIDItmp2.create(this, 16);
    // Duration of one block, used to turn 200 ms into a number of blocks. With 480 samples at
    // 48000 Hz a block lasts 10 ms and ToleranceCptMax is 20; with 64 samples it would be 150 and
    // is limited to 100. The lower limit of 1 keeps the modulo in Process valid.
    const double blockMs = 1000.0 * TarvoSettings.BLOC / std::max(1.0, double(TarvoSettings.SampleRate));
    ToleranceCptMax = std::clamp(int32_t(std::trunc(200.0 / blockMs)), 1, HistorySize);
    CoeffGain = 1;
    IsPlaying = false;
    NewBeat = 0;
    // -1 means that no note-on is waiting for its end; 0 cannot serve, as it is a valid event
    // index.
    for (auto& ch : RecMemoNoteOnPos)
        ch.fill(-1);
    // The order matters: RecomputeLengthMax reads the start and end faders that this call has just
    // filled.
    RetreiveInfoFromPanel();
    RecomputeLengthMax();
    GetNotesArray();
}

// ---- Helpers of the state ----

bool TpgMIDI_Piano_Roll::Recording() const {
    // The value of the led is the recording state itself; StartRecord sets it and StopRecord
    // clears it.
    return IsRecordingLed->EVT->GetValue() != 0;
}

bool TpgMIDI_Piano_Roll::RecordReplaces() const {
    // Index 0 of "rec mode" is "rewrite". In this state Process neither plays the pattern nor
    // looks for the end of the section, since the section grows with the take.
    return Recording() && RecMode->getItemIndex() == 0;
}

// Computes the position at which Process considers the section finished. With start 0, end 32, a
// cycle length of 4 and a bar length of 4, cycle mode gives 16, while an end of 8 gives 8. Without
// a synchro the end position alone decides.
void TpgMIDI_Piano_Roll::RecomputeLengthMax() {
    const double s = StartPos->EVT->GetValue(), e = EndPos->EVT->GetValue();
    // Backwards, the playhead starts from the end position, so the section is not shortened to a
    // cycle or a bar.
    if (reverse) {
        LengthMax = e;
        return;
    }
    switch (LoopMode->getItemIndex()) {
    case prCycle: {
        TSynchroRef r = GetSynchro(*this);
        LengthMax = r ? std::min(e, s + double(SynchroValue(r->CycleLengthFader)) *
                                            double(SynchroValue(r->BarLengthFader)))
                      : e;
        break;
    }
    case prBar: {
        TSynchroRef r = GetSynchro(*this);
        LengthMax = r ? std::min(e, s + double(SynchroValue(r->BarLengthFader))) : e;
        break;
    }
    // The position comes from the "ppQpos" inlet here, and forward play does not stop at LengthMax
    // in this mode, so the old value is left alone.
    case prPpqSlave:
        break;
    default:
        LengthMax = e;
    }
}

// Copies the loop limits and the file name of the current pattern to the controls. The values are
// set without callback, as the callback would write them straight back into the pattern.
void TpgMIDI_Piano_Roll::RetreiveInfoFromPanel() {
    if (!CurMIDIPanel) return;
    StartPos->SetValueNoCallBack(CurMIDIPanel->StartPosLoop);
    EndPos->SetValueNoCallBack(CurMIDIPanel->EndPosLoop);
    ShortFileName->EVT->SetText(uFileExtractName(CurMIDIPanel->MIDIfile.Filename));
}

// Puts the playhead at the beginning of the section in the direction of play: the start position
// forwards, the end position backwards. In step mode it goes to the first note found from there,
// or to -1 if there is none.
void TpgMIDI_Piano_Roll::ResetPlayHead() {
    const double s = StartPos->EVT->GetValue(), e = EndPos->EVT->GetValue();
    double p;
    if (LoopMode->getItemIndex() == prStepByStep)
        p = reverse ? PrevStepPos(e) : NextStepPos(s);
    else
        p = reverse ? e : s;
    TickPosition = p;
    // A pulse: Process sets the value back to 0 at the top of a block.
    Starting->EVT->setLen(1);
    Starting->EVT->Pvalue[0] = 1;
    // OldBeat must move along with the playhead, otherwise the next window would run from the old
    // position to the new one. It is kept at 0 or above because TickPosition may be -1.
    OldBeat = std::max(0.0, p);
    SoundNotesOff();
    // With "rec" on, a new pass begins here, so the events still marked as pending are released
    // for playing.
    if (Rec->EVT->GetValue() != 0) CommitTake();
}

void TpgMIDI_Piano_Roll::CheckChangeMIDIPanelNum() {
    // The exchange takes the request exactly once, and a number outside the existing patterns is
    // dropped. Process calls this before it reads any position, so the whole block works on one
    // pattern.
    const int32_t n = ChangeMIDIPanelNum.exchange(0);
    if (n <= 0 || !Editor || n > Editor->NbMIDIFiles) return;
    CurMIDIPanel = Editor->PianoRollPanel[size_t(n)];
    NumFile->SetValueNoCallBack(float(n));
    RetreiveInfoFromPanel();
    // The notes now sounding have their ends in the pattern just left, so they must be released
    // here.
    SoundNotesOff();
    GetNotesArray();
    RecomputeLengthMax();
    if (panCtrl) panCtrl->uFullPaint();
}

void TpgMIDI_Piano_Roll::clearMIDIfile() {
    if (!CurMIDIPanel) return;
    // The state for undo has to be stored while the events still exist.
    CurMIDIPanel->StoreForUndo();
    {
        // The events and the selection that refers to them are emptied under one lock, so that the
        // block does not meet a half-cleared pattern.
        TPatchLock lock(*this);
        CurMIDIPanel->MIDIfile.clear();
        CurMIDIPanel->MIDIfile.DS2RT(false);
        CurMIDIPanel->SelectedEvents.clear();
    }
    CurMIDIPanel->uFullPaint();
    // The ends of the sounding notes went with the events, so nothing else in the pattern would
    // stop them.
    SoundNotesOff();
}

void TpgMIDI_Piano_Roll::ShowHidePanel() {
    if (!Editor) return;
    if (Editor->GetVisible()) {
        Editor->SetVisible(false);
        return;
    }
    Editor->SetCanShow(true);
    Editor->SetVisible(true);
    if (TuPianoRollPanel* p = Editor->Current()) p->SetVisible(true);
}

void TpgMIDI_Piano_Roll::CallBackPlaynote(int32_t note) {
    // The note is merely left for Process, where PlayAuditionedNote takes it; -1 stands for no
    // note and also releases the one that sounds.
    NoteToPlay.store(note);
    if (note == -1) SoundNotesOff();
}

// ---- The "events" array ----

void TpgMIDI_Piano_Roll::GetNotesArray() {
    TPatchLock lock(*this);
    TEVT& a = *Events->EVT;
    a.Own();
    const TuMIDIFile* f = CurMIDIPanel ? &CurMIDIPanel->MIDIfile : nullptr;
    // A missing or empty pattern is shown as the single value 1. Sent back to the inlet, this is
    // shorter than one event and is refused by SetNotesArray.
    if (!f || f->EventsDS.empty()) {
        a.setLen(1);
        a.Pvalue[0] = 1;
        return;
    }
    // Six values per event: beat, duration, channel, message, first and second data byte. A note
    // 60 at beat 1.5, lasting 0.5 on channel 1 with velocity 100, becomes 1.5, 0.5, 1, 144, 60,
    // 100.
    const int32_t n = int32_t(f->EventsDS.size());
    // The capacity is raised before the length, so that the length asked for fits.
    a.setMaxLen(6 * n);
    a.setLen(6 * n);
    for (int32_t i = 0; i < n; ++i) {
        const TEventTokenDS& e = f->EventsDS[size_t(i)];
        float* v = &a.Pvalue[6 * i];
        v[0] = e.beat;
        v[1] = e.duration;
        v[2] = e.midi.Channel;
        v[3] = e.midi.Msg;
        v[4] = e.midi.Data1;
        v[5] = e.midi.Data2;
    }
}

// Replaces the pattern with the events of an array in the layout of GetNotesArray. CallBack passes
// the event of the "events" control itself, so GetNotesArray, which overwrites it, must not run
// before the loop has read the values.
void TpgMIDI_Piano_Roll::SetNotesArray(const TEVT& A) {
    if (A.Flen < 6 || !CurMIDIPanel) {
        // Ignored; the outlet shows the pattern again rather than the refused array.
        GetNotesArray();
        return;
    }
    // This also stores the pattern for undo, so a replacement can be taken back.
    clearMIDIfile();
    {
        TPatchLock lock(*this);
        TuMIDIFile& f = CurMIDIPanel->MIDIfile;
        // NaN must be caught here: it would pass through the clamp, and converting it to an
        // integer is undefined.
        auto val = [&](int32_t i) {
            const float v = A.Pvalue[i];
            return std::isnan(v) ? 0.0f : v;
        };
        auto whole = [&](int32_t i, float lo, float hi) {
            return int32_t(std::trunc(std::clamp(val(i), lo, hi)));
        };
        // An incomplete group at the end is left out: 14 values give two events.
        for (int32_t g = 0; g + 6 <= A.Flen; g += 6) {
            const float beat = std::max(val(g), 0.0f), dur = std::max(val(g + 1), 0.0f);
            // Channel 3 with message 144 gives the status 146.
            const int32_t ch = whole(g + 2, 1, 16), msg = whole(g + 3, 0, 255);
            // The stored status byte carries the channel in its low nibble.
            const uint8_t status = uint8_t((msg & 0xF0) + ch - 1);
            f.addEventDS(beat, dur, status, uint8_t(whole(g + 4, 0, 127)), uint8_t(whole(g + 5, 0, 127)), 1,
                         false);
        }
        f.DS2RT(true);
    }
    CurMIDIPanel->uFullPaint();
    // Shows the values as they were stored, after limiting, instead of those received.
    GetNotesArray();
}

// ---- Callbacks ----

void TpgMIDI_Piano_Roll::OnPlay() {
    // The button is put back by hand, since pressPlay in Process also sets it to 1 before coming
    // here.
    PlayBtn->EVT->Pvalue[0] = 0;
    // In "play-stop" mode a second press stops, but not while "play loop" is on, where the press
    // is a restart.
    const bool playStop = PlayButtonMode->getItemIndex() == 1;
    if (playStop && IsPlaying && PlayLoop->EVT->GetValue() == 0) {
        IsPlaying = false;
        SoundNotesOff();
        return;
    }
    // Goes back to the beginning with "auto restart", in "play-replay" mode, or when the playhead
    // has left the section or nearly so: with a LengthMax of 8, a position of 7.6 restarts. In the
    // remaining case play resumes where it stopped.
    if (AutoRestart->EVT->GetValue() != 0 || (!reverse && TickPosition + 0.5 > LengthMax) ||
        (reverse && TickPosition < 0) || !playStop)
        ResetPlayHead();
    IsPlaying = true;
    // The cycle and bar lengths may have changed since the last computation.
    RecomputeLengthMax();
}

void TpgMIDI_Piano_Roll::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Messages of other kinds belong to the base class; from here on WParam is the CallBackID
    // given in CreateControls.
    if (Msg != MsgControl) return TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
    switch (WParam) {
    case idPRGain:
        CoeffGain = DecibelToFactor(Gain->EVT->GetValue());
        return;
    case idPRPitch:
        // The release comes before the new offset. The note-offs of the pattern are transposed
        // with the current offset, so after the change they would no longer match the notes that
        // sound.
        SoundNotesOff();
        pitchOffset = int32_t(std::trunc(Pitch->EVT->GetValue()));
        return;
    case idPRChannelOut:
        // A list without a selection gives -1, which is taken as "no change".
        midiChannelOut = std::max(ChannelOut->getItemIndex(), 0);
        return;
    case idPRChanFilter:
        midiChannelFilter = std::max(ChanFilter->getItemIndex(), 0);
        return;
    case idPRPlay:
        if (PlayBtn->EVT->GetValue() != 0) OnPlay();
        return;
    case idPRStop:
        StopBtn->EVT->Pvalue[0] = 0;
        IsPlaying = false;
        SoundNotesOff();
        return;
    case idPRRec:
        // Starting and stopping are just requested here; Process carries them out at the point
        // chosen by "st rec quantiz". Clearing both first means the latest state of "rec" wins,
        // and switching it off before the start has happened simply cancels the start.
        askForStartRec = askForStopRec = false;
        if (Recording() && Rec->EVT->GetValue() == 0) {
            askForStopRec = true;
        } else if (Rec->EVT->GetValue() != 0) {
            CommitTake();
            askForStartRec = true;
        }
        return;
    case idPRPlayLoop:
        // Switching the loop on needs nothing here, as Process starts play at the next
        // synchronisation point of the loop mode.
        if (PlayLoop->EVT->GetValue() == 0) {
            TPatchLock lock(*this);
            IsPlaying = false;
            SoundNotesOff();
            if (AutoRestart->EVT->GetValue() != 0) ResetPlayHead();
        }
        return;
    case idPRClear:
        clearMIDIfile();
        GetNotesArray();
        return;
    case idPRStartPos:
        if (CurMIDIPanel) CurMIDIPanel->setStartPosLoop(StartPos->EVT->GetValue(), false);
        return;
    case idPREndPos:
        if (CurMIDIPanel) CurMIDIPanel->setEndPosLoop(EndPos->EVT->GetValue(), false);
        return;
    case idPRPpqPos: {
        const double v = PpqPos->EVT->GetValue();
        if (Recording() && std::fabs(TickPosition - v) >= 1 && CurMIDIPanel)
            CurMIDIPanel->MIDIfile.DS2RT(true);
        // OldBeat is left alone, so the next window runs from the previous playhead to the
        // position received. This is how events are crossed when an outside position drives the
        // module.
        IsPlaying = true;
        TickPosition = v;
        return;
    }
    case idPRNumFile:
        if (Editor) Editor->SetSelectedFile(int32_t(std::trunc(NumFile->EVT->GetValue())));
        RecomputeLengthMax();
        GetNotesArray();
        return;
    case idPRUndo:
        if (CurMIDIPanel) CurMIDIPanel->Undo();
        return;
    case idPRReverse:
        // Recording runs forwards, so the switch is ignored during a take; StopRecord reads it
        // again afterwards.
        reverse = Reverse->EVT->GetValue() != 0 && !Recording();
        return;
    case idPRAddFileName:
        if (Editor)
            Editor->AddFile(int32_t(std::trunc(NumFile->EVT->GetValue())),
                            TrimControls(AddFileName->EVT->GetText()));
        return;
    case idPREvents:
        SetNotesArray(*Events->EVT);
        return;
    case idPRNextStep:
        nextStepAsked.store(true);
        return;
    case idPRResetNextStep:
        // -1 lies before the pattern, so the next search for a step finds nothing and Process
        // begins again from the start position, or from the end position when playing backwards.
        TickPosition = -1;
        SoundNotesOff();
        return;
    case idPRShow:
        ShowHidePanel();
        return;
    case 44806:
        if (Editor) Editor->SaveMIDIFileas();
        return;
    case 44807:
        if (Editor) Editor->LoadMidiFile();
        return;
    case idPRSaveDirect:
        if (Editor) {
            const std::string fn = InletFileName(FileName, true);
            // An empty inlet is passed on as an empty name. A name that was given but resolves to
            // nothing does nothing, so it is not confused with an empty inlet.
            if (!fn.empty() || TrimControls(FileName->EVT->GetText()).empty()) Editor->SaveMIDIFile(fn);
        }
        return;
    case idPRLoadDirect:
        if (Editor) {
            const std::string fn = InletFileName(FileName, false);
            // Same distinction as for saving.
            if (!fn.empty() || TrimControls(FileName->EVT->GetText()).empty()) Editor->LoadMidiFileDirect(fn);
        }
        return;
    case idPianoRollContentChanged:
        // The editor has changed the pattern: the outlet, the faders and the section length are
        // refreshed, the length last because it depends on the faders.
        GetNotesArray();
        RetreiveInfoFromPanel();
        RecomputeLengthMax();
        if (!KioskPolicy.ModeNoGrid.IsOn())
            if (const auto& realign = ModuleServices().RealignGrid) realign(this);
        return;
    default:
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
    }
}

bool TpgMIDI_Piano_Roll::TakesDroppedFile(const std::string& AFileName) const {
    return uFileIsMIDI(AFileName);
}

bool TpgMIDI_Piano_Roll::OpenDroppedFile(const std::string& AFileName) {
    // Without an editor, or if access to the folder of the file is not granted, the drop is
    // reported as not handled.
    if (!Editor || !ConsentToFileFolder(AFileName)) return false;
    Editor->LoadMidiFileDirect(AFileName);
    return true;
}

// Turns the text of an inlet into a path, with AllowAnyPath deciding whether folders outside the
// user's own are accepted. An empty text is returned as it is, before any path is built.
std::string TpgMIDI_Piano_Roll::InletFileName(const TuFader* F, bool AForWrite) const {
    const std::string text = TrimControls(F->EVT->GetText());
    if (text.empty()) return text;
    return ModuleFilePath(*this, text, AllowAnyPath != 0, AForWrite);
}

void TpgMIDI_Piano_Roll::CreateSettings() {
    TuModuleWithCtrl::CreateSettings();
    // File names from the inlets stay inside the user's folders unless this is on.
    if (!KioskPolicy.State.IsOn())
        AddLineLongBool(AddSettingsTab("tab_properties"), &AllowAnyPath, "allow any path");
}

// ---- Saving ----

void TpgMIDI_Piano_Roll::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::SaveData(AIniFile, nam);
    if (Editor) Editor->SaveData(AIniFile, nam + "EDITOR");
}

void TpgMIDI_Piano_Roll::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    // Without a patch the data is treated as being of the newest version.
    const int32_t version = Patch() ? Patch()->LoadedSaveVersion() : INT32_MAX;
    if (version <= 118 && AllowDropSwitch) AllowDropSwitch->SetValueNoCallBack(1);
    // The editor's section ends in "CTRL" up to version 76 and in "EDITOR" from 77 on, the name
    // that SaveData writes.
    if (Editor) Editor->LoadData(AIniFile, nam + (version > 76 ? "EDITOR" : "CTRL"));
    // The faders must follow the loaded pattern before the length and the playhead are derived
    // from them.
    RetreiveInfoFromPanel();
    RecomputeLengthMax();
    GetNotesArray();
    TPatchLock lock(*this);
    ResetPlayHead();
}

// ---- The block ----

void TpgMIDI_Piano_Roll::StartRecord() {
    if (!CurMIDIPanel) return;
    CurMIDIPanel->StoreForUndo();
    // Rewriting begins with an empty pattern at position 0. ResetPlayHead goes to the old start
    // position, so the playhead is set to 0 after it.
    if (RecMode->getItemIndex() == 0) {
        clearMIDIfile();
        ResetPlayHead();
        StartPos->SetValueNoCallBack(0);
        TickPosition = 0;
        CurMIDIPanel->StartPosLoop = 0;
    }
    IsRecordingLed->EVT->Pvalue[0] = 1;
    askForStartRec = askForStopRec = false;
    // Input from up to 200 ms before the start is recorded at position 0, so a note played
    // slightly ahead of the beat is not lost.
    for (int32_t i = 0; i < ToleranceCptMax; ++i)
        ProcessRecord(ToleranceArray[size_t(i)], 0);
    reverse = false;
    for (auto& ch : RecMemoNoteOnPos)
        ch.fill(-1);
    QMemoArray.fill(TQuantizeMemoTok{});
}

void TpgMIDI_Piano_Roll::StopRecord() {
    if (!CurMIDIPanel) return;
    if (RecMode->getItemIndex() == 0) {
        // With a quantised start and stop the end is rounded to a whole beat: 7.9 becomes 8.
        if (StRecQuantiz->getItemIndex() != 0)
            EndPos->SetValueNoCallBack(std::nearbyint(EndPos->EVT->GetValue()));
        // The section keeps a length of at least 0.0625, even if recording stops at once.
        CurMIDIPanel->EndPosLoop = std::max(EndPos->EVT->GetValue(), CurMIDIPanel->StartPosLoop + 0.0625f);
        EndPos->SetValueNoCallBack(CurMIDIPanel->EndPosLoop);
        CurMIDIPanel->NotifyChanged();
    }
    CommitTake();
    CurMIDIPanel->uFullPaint();
    IsRecordingLed->EVT->Pvalue[0] = 0;
    askForStartRec = askForStopRec = false;
    // The direction is restored before RecomputeLengthMax, which depends on it.
    reverse = Reverse->EVT->GetValue() != 0;
    CurMIDIPanel->MIDIfile.DS2RT(true);
    RecomputeLengthMax();
}

void TpgMIDI_Piano_Roll::CommitTake() {
    if (!CurMIDIPanel) return;
    // In overdub mode the undo state is stored here, and just when something was recorded, so that
    // empty passes leave no undo steps.
    if (RecMode->getItemIndex() == 1 && SomeThingRecorded) CurMIDIPanel->StoreForUndo();
    // Status 255 marks events that playback and the step search leave out; from here on they are
    // heard.
    for (TEventTokenDS& e : CurMIDIPanel->MIDIfile.EventsDS)
        if (e.status == 255) e.status = 1;
    SomeThingRecorded = false;
}

// Rounds a recorded position to the grid. With "1/16", 4 steps per beat, a note-on at 1.30 goes to
// 1.25. Its note-off is not rounded but measured from the note-on: at 1.80 it gives 1.75, which
// keeps the played length.
double TpgMIDI_Piano_Roll::QuantizedPosition(const TMIDI& m, double x) {
    // Steps per beat, in the order of the items of "quantiz"; the two lists must stay in step.
    static constexpr double Steps[] = {0, 1, 2, 3, 4, 6, 8, 16, 32};
    const int32_t q = Quantiz->getItemIndex();
    if (q <= 0 || q >= int32_t(std::size(Steps))) return x;
    double r = std::nearbyint(x * Steps[q]) / Steps[q];
    TQuantizeMemoTok& t = QMemoArray[size_t(m.Data1 & 127)];
    const bool off = m.Msg == NoteOff || (m.Msg == NoteOn && m.Data2 == 0);
    if (off && t.Used) {
        t.Used = false;
        r = t.QuantizedBeat + (x - t.OriginalBeat);
    } else if (m.Msg == NoteOn && m.Data2 > 0) {
        // Remembers both positions under the note number, for the note-off that follows.
        t = {true, x, r};
    }
    return r;
}

// Writes the input of one block into the pattern at position x. A note-on is stored at once with a
// provisional length, and its note-off corrects that length later through RecMemoNoteOnPos.
void TpgMIDI_Piano_Roll::ProcessRecord(const TEVT& in, double x) {
    if (!CurMIDIPanel) return;
    TuMIDIFile& f = CurMIDIPanel->MIDIfile;
    StartPos->SetValueNoCallBack(0);
    // While rewriting, the end of the section follows the playhead; Process has written it to
    // PpqPos just before.
    if (RecMode->getItemIndex() == 0) EndPos->SetValueNoCallBack(PpqPos->EVT->GetValue());
    const int32_t n = std::max(in.Flen, 0);
    SomeThingRecorded = SomeThingRecorded || n > 0;
    for (int32_t i = 0; i < n; ++i) {
        const TMIDI* pm = in.GetMIDIArrayValue(i);
        if (!pm) continue;
        const TMIDI m = *pm;
        const double q = QuantizedPosition(m, x);
        // Keeps the channel valid both as a row of RecMemoNoteOnPos and as the low part of the
        // status byte.
        const int32_t ch = std::clamp<int32_t>(m.Channel, 1, 16);
        const bool off = m.Msg == NoteOff || (m.Msg == NoteOn && m.Data2 == 0);
        if (m.Msg == NoteOn && m.Data2 > 0) {
            f.addEventDS(float(q), 0.125f, uint8_t(m.Msg + ch - 1), m.Data1 & 127, m.Data2 & 127, 1, false);
            // The event was appended just now, so it is the last one.
            RecMemoNoteOnPos[size_t(ch)][size_t(m.Data1 & 127)] = int32_t(f.EventsDS.size()) - 1;
        } else if (off) {
            int32_t& idx = RecMemoNoteOnPos[size_t(ch)][size_t(m.Data1 & 127)];
            // The index is checked against the size because the pattern may have been cleared
            // while the key was held.
            if (idx >= 0 && size_t(idx) < f.EventsDS.size()) {
                TEventTokenDS& e = f.EventsDS[size_t(idx)];
                // A note stored at 2 and released at 3.5 lasts 1.5; released at 2.05 it still gets
                // 0.125.
                e.duration = float(std::max(0.125, x - double(e.beat)));
            }
            idx = -1;
        } else {
            // A message without a channel keeps its status byte as it came.
            const uint8_t status = m.Channel == 0 ? m.Msg : uint8_t(m.Msg + ch - 1);
            f.addEventDS(float(q), 0, status, m.Data1 & 127, m.Data2 & 127, 255, false);
        }
    }
    if (n > 0) GetNotesArray();
    // Committing, DS2RT and painting are too heavy for every block and run at the slower pace of
    // this counter.
    if (needSlowCptRefresh()) {
        CommitTake();
        f.DS2RT(false);
        CurMIDIPanel->uFullPaint();
    }
}

// Sends one message of an event after direction, transposition, gain, controller lane and output
// channel have been applied.
void TpgMIDI_Piano_Roll::AppendTransformed(const TEventTokenDS& e, uint8_t msg, TEVT& out) {
    TMIDI m{e.midi.Channel, msg, e.midi.Data1, e.midi.Data2};
    if (msg == NoteOn || msg == NoteOff) {
        // Played backwards, a note is met at its end first, so its end must sound as the note-on
        // and its beginning as the note-off.
        if (reverse) m.Msg = msg == NoteOn ? NoteOff : NoteOn;
        m.Data1 = Clamp7(int64_t(m.Data1) + pitchOffset);
        if (m.Msg == NoteOff)
            m.Data2 = 0;
        else
            m.Data2 = Clamp7(int64_t(std::trunc(CoeffGain * float(e.midi.Data2))));
    }
    // Status 2 to 9 selects entries 1 to 8 of CCNumIndex. The entry is the controller number plus
    // one, which leaves 0 free for "none": 8 sends controller 7.
    if (e.status >= 2) {
        // A controller lane's point goes out on the lane's controller; lanes without one are silent.
        const int32_t c = e.status <= 9 && CurMIDIPanel ? CurMIDIPanel->CCNumIndex[size_t(e.status - 1)] : 0;
        if (c == 0) return;
        m.Data1 = uint8_t(c - 1);
    }
    if (midiChannelOut > 0) m.Channel = uint8_t(midiChannelOut);
    out.ConcatMIDI(m);
}

// Sends what lies between two playhead positions. The window includes its lower limit and excludes
// its upper one, so neighbouring windows neither repeat nor miss an event. The scan stops at the
// first event beyond the window, which requires the events to be sorted by beat.
void TpgMIDI_Piano_Roll::EmitWindow(double a, double b, TEVT& out) {
    if (!CurMIDIPanel) return;
    const TuMIDIFile& f = CurMIDIPanel->MIDIfile;
    double lo = a, hi = b;
    if (reverse) std::swap(lo, hi);
    hi = std::min(hi, double(f.nbBeatTot));
    // A playhead that has not moved, or stands outside the pattern, sends nothing.
    if (lo >= f.nbBeatTot || a == b || lo < 0) return;
    // RTindex has one entry per whole beat, giving the place in the event list from which to
    // search.
    const size_t slot = size_t(std::trunc(lo));
    if (slot >= f.RTindex.size()) return;
    // The smaller count keeps the scan inside the vector and leaves out entries beyond
    // EventsDSLen.
    const int32_t len = std::min<int32_t>(f.EventsDSLen, int32_t(f.EventsDS.size()));
    // Notes that start and end inside the window: both messages, after the scan.
    int32_t shortNotes[64];
    int32_t nShort = 0;
    for (int32_t i = std::max(f.RTindex[slot] - 3, 0); i < len && double(f.EventsDS[size_t(i)].beat) <= hi;
         ++i) {
        const TEventTokenDS& e = f.EventsDS[size_t(i)];
        if (e.status == 0 || e.status == 255) continue;
        if (midiChannelFilter != 0 && e.midi.Channel != midiChannelFilter) continue;
        const double beat = e.beat, end = double(e.beat) + double(e.duration);
        if (e.midi.Msg == NoteOn) {
            // For a window from 1.0 to 1.1, a note from 1.05 to 2 sends its note-on, one from 0.5
            // to 1.05 its note-off, and one from 1.02 to 1.07 is kept for the loop below. An end
            // at exactly 1.1 belongs to the next window.
            const bool starts = (lo <= beat && beat < hi) || lo == hi;
            const bool ends = lo <= end && end < hi;
            if (starts && ends && nShort < int32_t(std::size(shortNotes))) {
                shortNotes[nShort++] = i;
            } else if (starts) {
                AppendTransformed(e, NoteOn, out); // swapped when playing backwards
            } else if (ends) {
                AppendTransformed(e, NoteOff, out);
            }
        } else if ((lo <= beat && beat < hi) || lo == hi) {
            // Half-open like the notes, so an event on a block boundary goes out once.
            AppendTransformed(e, e.midi.Msg, out);
        }
    }
    // AppendTransformed swaps the two messages backwards, so the note-off is passed first there
    // and leaves as the note-on.
    for (int32_t k = 0; k < nShort; ++k) {
        const TEventTokenDS& e = f.EventsDS[size_t(shortNotes[k])];
        // In the direction of play: first the note's sounding start, then its end.
        AppendTransformed(e, reverse ? NoteOff : NoteOn, out);
        AppendTransformed(e, reverse ? NoteOn : NoteOff, out);
    }
}

// Beat of the first audible note at or after x, or -1 if there is none. It uses the same status
// and channel tests as EmitWindow, so a step does not stop on a note that would stay silent.
double TpgMIDI_Piano_Roll::NextStepPos(double x) const {
    if (!CurMIDIPanel) return -1;
    const TuMIDIFile& f = CurMIDIPanel->MIDIfile;
    const double t = std::trunc(x);
    if (t < 0 || t >= double(f.RTindex.size())) return -1;
    const int32_t len = std::min<int32_t>(f.EventsDSLen, int32_t(f.EventsDS.size()));
    for (int32_t i = std::max(f.RTindex[size_t(t)], 0); i < len && f.EventsDS[size_t(i)].beat <= f.nbBeatTot;
         ++i) {
        const TEventTokenDS& e = f.EventsDS[size_t(i)];
        if (e.midi.Msg != NoteOn || e.status == 0 || e.status == 255) continue;
        if (midiChannelFilter != 0 && e.midi.Channel != midiChannelFilter) continue;
        if (x <= e.beat && e.beat < f.nbBeatTot) return e.beat;
    }
    return -1;
}

// Counterpart for playing backwards: it looks for the end of a note before x, since that is where
// the note begins to sound. A note at 1 lasting 0.5 gives 1.5 for an x of 2.
double TpgMIDI_Piano_Roll::PrevStepPos(double x) const {
    if (!CurMIDIPanel) return -1;
    const TuMIDIFile& f = CurMIDIPanel->MIDIfile;
    // Rounds up to the beat that follows x, 2.3 to 3, so the downward search does not begin too
    // early in the list; the last beat is the limit.
    const double k = std::min(double(f.nbBeatTot - 1), std::trunc(x + 0.99999));
    if (k < 0 || k >= double(f.RTindex.size()) || f.RTindex[size_t(k)] < 0) return -1;
    const double start = StartPos->EVT->GetValue();
    const int32_t len = std::min<int32_t>(f.EventsDSLen, int32_t(f.EventsDS.size()));
    for (int32_t i = std::min(f.RTindex[size_t(k)], len - 1); i >= 0 && f.EventsDS[size_t(i)].beat >= start;
         --i) {
        const TEventTokenDS& e = f.EventsDS[size_t(i)];
        if (e.midi.Msg != NoteOn || e.status == 0 || e.status == 255) continue;
        if (midiChannelFilter != 0 && e.midi.Channel != midiChannelFilter) continue;
        const double end = double(e.beat) + double(e.duration);
        // The strict comparison moves the search past an end equal to x.
        if (x > end && end > start) return end;
    }
    return -1;
}

void TpgMIDI_Piano_Roll::PlayAuditionedNote(TEVT& out) {
    // Taking the note and writing -1 in one operation makes one request sound once.
    const int32_t note = NoteToPlay.exchange(-1);
    if (note < 0) return;
    const bool notes = !Editor || Editor->EditMode() == 0;
    // When the editor is not editing notes, the number is sent as a controller with the value 100
    // instead.
    const TMIDI m{uint8_t(midiChannelOut), notes ? NoteOn : uint8_t(0xB0),
                  Clamp7(int64_t(note) + int64_t(std::trunc(Pitch->EVT->GetValue()))), 100};
    MIDItmp2.setLen(0);
    MIDItmp2.ConcatMIDI(m);
    // Memorised so that StopMemorizedNOTEON can release it later, as no event of the pattern ends
    // it.
    MemorizeNOTEON(&MIDItmp2);
    // The auditioned note goes out ahead of what the block has collected so far.
    MIDItmp2.ConcatEVT(out);
    MIDItmp2.copyto(out);
}

// One block: pattern change, record requests, synchronised starts, steps, end of section,
// audition, emission and output. Once skipToOutput is set, the playhead stays where it is and the
// block goes straight to the output stage.
void TpgMIDI_Piano_Roll::Process() {
    TSynchroRef ref = GetSynchro(*this);
    Sync = ref.Sync;
    Starting->EVT->Pvalue[0] = 0;
    CheckChangeMIDIPanelNum();
    TEVT& in = *MidiIn->EVT;
    TEVT& out = *MidiOut->EVT;
    out.Own();
    out.setLen(0);
    // Without a synchro the increment is 0 and the playhead stands still.
    const double inc = Sync ? double(Sync->IncrementVstTime) : 0.0;
    const bool cycleLed = Sync && SynchroLedOn(Sync->CycleLed);
    const bool barLed = Sync && SynchroLedOn(Sync->BarLed);
    const bool sixteenLed = Sync && SynchroLedOn(Sync->SixteenLed);
    const bool firstBar = Sync && SynchroValue(Sync->CyclePositionFader) == 1;
    TuModuleOwner* patch = Patch();
    const bool justActivated = patch && patch->PatchJustActivated();
    const int32_t mode = LoopMode->getItemIndex();
    const double startPos = StartPos->EVT->GetValue();
    // Starts from the synchro go through OnPlay like a press of the button, so "auto restart" and
    // the rewind rules apply to them too.
    auto pressPlay = [&] {
        PlayBtn->EVT->Pvalue[0] = 1;
        OnPlay();
    };
    // Tells whether a record request may be carried out now. The index is that of "st rec
    // quantiz": as used here, cycleLed marks a bar, together with firstBar a whole cycle, and
    // barLed a beat. Index 0 lets the request pass at once.
    auto syncPoint = [&](int32_t q) {
        switch (q) {
        case 1:
            return cycleLed && firstBar;
        case 2:
            return cycleLed;
        case 3:
            return barLed;
        default:
            return true;
        }
    };
    bool skipToOutput = false;

    // 2. Record requests and input history.
    if (askForStopRec && syncPoint(StRecQuantiz->getItemIndex())) StopRecord();
    if (askForStartRec && syncPoint(StRecQuantiz->getItemIndex())) StartRecord();
    if (!Recording()) {
        // The ring uses the same ToleranceCptMax slots that StartRecord replays. It rests while
        // recording, when ProcessRecord receives the input itself.
        ToleranceCpt = (ToleranceCpt + 1) % ToleranceCptMax;
        in.copyto(ToleranceArray[size_t(ToleranceCpt)]);
        if (ToleranceArray[size_t(ToleranceCpt)].Flen < 0) ToleranceArray[size_t(ToleranceCpt)].setLen(0);
    }

    // 3. Synchronised starts.
    if (PlayLoop->EVT->GetValue() != 0) {
        switch (mode) {
        case prFreeLoop:
            if (justActivated) pressPlay();
            // Pulls the free-running playhead back to the nearest quarter of a beat, 2.27 to 2.25,
            // so small errors do not add up.
            if (sixteenLed) TickPosition = std::nearbyint(TickPosition * 4) / 4;
            IsPlaying = true;
            break;
        case prCycle:
            if (cycleLed && firstBar) pressPlay();
            break;
        case prBar:
            if (cycleLed) pressPlay();
            break;
        case prLoopOnBar:
        case prLoopOnBeat:
            // A section longer than the bar or beat plays on over these points; it restarts at one
            // of them just when it is about to end, stands at its start or is not playing.
            if ((mode == prLoopOnBar ? cycleLed : barLed) &&
                (TickPosition + inc >= LengthMax || TickPosition <= startPos || !IsPlaying))
                pressPlay();
            break;
        default:
            break;
        }
    } else if (justActivated && OnActivation->getItemIndex() == 1) {
        pressPlay();
    }

    // 4. Step mode.
    if (mode == prStepByStep) {
        if (nextStepAsked.exchange(false)) {
            if (!reverse) {
                double p = NextStepPos(TickPosition);
                // After the last note the search wraps round to the start position. OldBeat moves
                // too, so the window does not span the jump, and the notes still held are
                // released.
                if (p < 0) {
                    p = NextStepPos(startPos);
                    OldBeat = startPos;
                    StopMemorizedNOTEON(&out);
                }
                // NextStepPos also accepts a note exactly at its argument, so the playhead goes
                // one increment past the note. The window then contains the note, and the next
                // search does not find it again.
                TickPosition = p + inc;
            } else {
                const double endPos = EndPos->EVT->GetValue();
                double p = PrevStepPos(TickPosition);
                if (p < 0) {
                    p = PrevStepPos(endPos);
                    OldBeat = endPos;
                    StopMemorizedNOTEON(&out);
                }
                TickPosition = p - inc;
            }
        } else {
            if (NoteToPlay.load() > 0) {
                StopMemorizedNOTEON(&out);
                PlayAuditionedNote(out);
            }
            // No step was asked for, so the playhead must not advance in this block.
            skipToOutput = true;
        }
    }

    if (!skipToOutput) {
        // 5. End of the section.
        if (!RecordReplaces()) {
            if (reverse) {
                if (TickPosition < startPos) {
                    if (mode == prFreeLoop && PlayLoop->EVT->GetValue() != 0) {
                        pressPlay();
                    } else if (mode == prStepByStep) {
                        ResetPlayHead();
                    } else {
                        // Leaving the section stops play. If StopMemorizedNOTEON returns true,
                        // emission is skipped for this block.
                        IsPlaying = false;
                        if (StopMemorizedNOTEON(&out)) skipToOutput = true;
                    }
                }
                if (!skipToOutput && TickPosition > LengthMax) ResetPlayHead();
            } else {
                if (TickPosition > LengthMax) {
                    if (mode == prFreeLoop && PlayLoop->EVT->GetValue() != 0) {
                        if (Recording() && CurMIDIPanel) CurMIDIPanel->MIDIfile.DS2RT(true);
                        pressPlay();
                        // OnPlay has set the playhead and OldBeat to the same place, which would
                        // give an empty window; one increment ahead, the new pass sounds without
                        // losing a block.
                        TickPosition = OldBeat + inc;
                    } else if (mode == prStepByStep) {
                        ResetPlayHead();
                    } else if (mode != prPpqSlave) {
                        // IsPlaying is still true the first time the end is passed and is cleared
                        // just below, so the next section is requested once per run.
                        if (IsPlaying && AtTheEnd->getItemIndex() == 1 && !KioskPolicy.ModeNoGrid.IsOn())
                            if (const auto& next = ModuleServices().GridNextSection) next(this);
                        IsPlaying = false;
                        if (StopMemorizedNOTEON(&out)) skipToOutput = true;
                    }
                }
                if (!skipToOutput && TickPosition < startPos) ResetPlayHead();
            }
        }
    }
    if (!skipToOutput) {
        // 6. Audition.
        if (NoteToPlay.load() > 0) {
            // If StopMemorizedNOTEON returns true, NoteToPlay is not taken and the new note waits
            // for a later block.
            if (StopMemorizedNOTEON(&out))
                skipToOutput = true;
            else
                PlayAuditionedNote(out);
        }
    }
    if (!skipToOutput) {
        // 7. Notes off on request.
        if (NeedAllNotesOff) {
            NeedAllNotesOff = false;
            StopMemorizedNOTEON(&out);
        }
        // 8. Emission.
        IsPlayingLed->EVT->Pvalue[0] = IsPlaying ? 1 : 0;
        const bool clockOn = Sync && SynchroValue(Sync->onOff) == 1;
        // A module without a patch counts as running.
        const bool running = patch ? (patch->PatchIsRunning() || justActivated) : true;
        if (((clockOn && IsPlaying) || Recording() || mode == prStepByStep || mode == prPpqSlave) &&
            running) {
            NewBeat = std::max(0.0, TickPosition);
            // Written directly into the value, without the callback, which would take it as a
            // position from outside and move the playhead.
            PpqPos->EVT->Pvalue[0] = float(TickPosition);
            if (!RecordReplaces()) EmitWindow(OldBeat, NewBeat, out);
            if (CurMIDIPanel) {
                CurMIDIPanel->setCursorPos(float(TickPosition));
                const double s = StartPos->EVT->GetValue(), e = EndPos->EVT->GetValue();
                // Position within the section as a fraction: 2 in a section from 0 to 8 gives
                // 0.25. The lower limit avoids a division by zero when start and end coincide.
                if (Display) Display->setCursorPos(float((TickPosition - s) / std::max(e - s, 0.0001)));
            }
            OldBeat = NewBeat;
            if (Recording()) ProcessRecord(in, NewBeat);
            // The playhead moves after the emission, so a window covers the advance made at the
            // end of the previous block.
            TickPosition += reverse ? -inc : inc;
        }
    }

    // 9. Output stage.
    MemorizeNOTEON(&out);
    if (MidiThru->EVT->GetValue() != 0 && in.Flen > 0) {
        MIDItmp2.setLen(0);
        for (int32_t i = 0; i < in.Flen; ++i) {
            TMIDI m = *in.GetMIDIArrayValue(i);
            // Thru events follow the output channel, but are neither transposed nor changed in
            // velocity.
            if (midiChannelOut > 0) m.Channel = uint8_t(midiChannelOut);
            MIDItmp2.ConcatMIDI(m);
        }
        MIDItmp2.ConcatEVT(out);
        MIDItmp2.copyto(out);
    }
    // The input is emptied once used, so it is not recorded or passed on again in the next block.
    if (in.Flen > 0) in.setLen(0);
    if (TarvoSettings.NeedAllNotesOff.load()) {
        // The general note-off goes ahead of the events of this block, so it does not cut off
        // notes that start now.
        MIDItmp2.setLen(0);
        MIDItmp2.ConcatEVT(TarvoSettings.MIDIAllNoteOffEvent);
        MIDItmp2.ConcatEVT(out);
        MIDItmp2.copyto(out);
        NeedAllNotesOff = false;
    }
    // Sync is valid for the block alone, while the local reference that supplied it exists.
    Sync = nullptr;
}

void PianoRollKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgMIDI_Piano_Roll>(Out, {275, "TpgMIDI_Piano_Roll", "Piano-Roll", "MIDI"});
}

} // namespace tarvo
