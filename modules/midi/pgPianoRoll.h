#pragma once
// TpgMIDI_Piano_Roll: a MIDI sequencer module holding 1 to 64 patterns, each
// a pattern panel of its editor window (TuPianoRollMainPanel). Once per block
// it plays the selected pattern against the synchro of its patch: it moves a
// playhead in beats, emits the events the playhead crosses, loops or stops at
// the end of the section, steps note by note, auditions notes for the editor
// and records incoming MIDI into the pattern, quantized, rewriting or
// overdubbing.
//
// Threads: Process and the direct callbacks run on the thread that processes
// the patch (or on the main thread under the patch lock when the user acts);
// the queued and async callbacks on their queues. The pattern to play changes
// only at the start of a block (ChangeMIDIPanelNum). Every edit of a pattern
// holds the patch lock, which the block holds, so the block never reads a
// store that is being changed.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/model/uEVT.h"
#include "engine/modules/uDroppedFile.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "modules/midi/uMidiFile.h"

namespace tarvo {

class TuButton;
class TuSwitch;
class TuListBox;
class TuFader;
class TuSynchroPanel;
class TuPianoRollMainPanel;
class TuPianoRollPanel;
class TuPianoRollDisplayPanel;
struct TModuleKind;

struct TQuantizeMemoTok {
    bool Used = false;
    double OriginalBeat = 0;
    double QuantizedBeat = 0;
};

// Callback ids of the module's controls.
enum TPianoRollCallBackId : intptr_t {
    idPRShow = 9966255,
    idPRGain = 4003,
    idPRPitch = 4004,
    idPRChannelOut = 4005,
    idPRPlay = 4007,
    idPRStop = 4008,
    idPRRec = 4009,
    idPRPlayLoop = 4010,
    idPRClear = 64016,
    idPRStartPos = 64020,
    idPREndPos = 64021,
    idPRPpqPos = 64022,
    idPRNumFile = 64023,
    idPRChanFilter = 64034,
    idPRUndo = 64036,
    idPRReverse = 64037,
    idPRAddFileName = 64038,
    idPREvents = 64039,
    idPRNextStep = 64040,
    idPRResetNextStep = 64041,
    idPRSaveDirect = 48902,
    idPRLoadDirect = 48903,
};

// Items of "loop mode".
enum TPianoRollLoopMode : int32_t {
    prFreeLoop = 0,
    prCycle,
    prBar,
    prLoopOnBar,
    prLoopOnBeat,
    prStepByStep,
    prPpqSlave
};

class TpgMIDI_Piano_Roll : public TuModuleWithCtrl, public TOpensDroppedFile {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    ~TpgMIDI_Piano_Roll() override;
    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SavePreset(TuMemIniFile&, const std::string&, int32_t) override {}
    void LoadPreset(TuMemIniFile&, const std::string&, float, int32_t, int32_t) override {}
    void doDblClick() override { ShowHidePanel(); }
    // A MIDI file dropped on the module's box opens in its editor.
    bool TakesDroppedFile(const std::string& AFileName) const override;
    bool OpenDroppedFile(const std::string& AFileName) override;
    void CreateSettings() override;

    void ShowHidePanel();
    // Audition of a note entered in the editor (main queue); -1 sounds notes off.
    void CallBackPlaynote(int32_t note);
    void clearMIDIfile();
    // "events" from the selected pattern (6 values per event), and the pattern from an array.
    void GetNotesArray();
    void SetNotesArray(const TEVT& A);
    void RetreiveInfoFromPanel();
    void CheckChangeMIDIPanelNum();
    void ResetPlayHead();
    void RecomputeLengthMax();
    // The pattern played (null without an editor).
    TuPianoRollPanel* Current() const { return CurMIDIPanel; }

    // ---- State (the block's unless said) ----
    int32_t nbMIDIfiles = 1;
    TuPianoRollMainPanel* Editor = nullptr; // a child of the module, freed with it
    TuPianoRollPanel* CurMIDIPanel = nullptr;
    TuPianoRollDisplayPanel* Display = nullptr; // panCtrl: the panel on the control panel
    std::atomic<int32_t> ChangeMIDIPanelNum{0}; // written by the editor, served by the block
    TuSynchroPanel* Sync = nullptr;
    // File names from the inlets may lie outside the user's folders (a setting; never in kiosk mode).
    TLongBool AllowAnyPath = 0;
    double TickPosition = 0;
    double OldBeat = 0, NewBeat = 0;
    double LengthMax = 8;
    bool IsPlaying = false;
    bool reverse = false;
    std::atomic<int32_t> NoteToPlay{-1};
    std::atomic<bool> nextStepAsked{false};
    int32_t midiChannelOut = 0, midiChannelFilter = 0;
    int32_t pitchOffset = 0;
    float CoeffGain = 1;
    bool askForStartRec = false, askForStopRec = false;
    bool SomeThingRecorded = false;
    std::array<TQuantizeMemoTok, 128> QMemoArray{};
    std::array<std::array<int32_t, 128>, 17> RecMemoNoteOnPos{};
    std::vector<TEVT> ToleranceArray;
    int32_t ToleranceCpt = 0, ToleranceCptMax = 1;
    TEVT MIDItmp1, MIDItmp2;

    // ---- Controls ----
    TuButton *ShowBtn = nullptr, *PlayBtn = nullptr, *StopBtn = nullptr, *ClearBtnPR = nullptr,
             *UndoBtn = nullptr, *NextStepBtn = nullptr, *ResetStepBtn = nullptr, *SaveBtn = nullptr,
             *LoadBtn = nullptr, *SaveDirectBtn = nullptr, *LoadDirectBtn = nullptr;
    TuFader *MidiIn = nullptr, *MidiOut = nullptr, *Gain = nullptr, *Pitch = nullptr, *StartPos = nullptr,
            *EndPos = nullptr, *PpqPos = nullptr, *NumFile = nullptr, *ShortFileName = nullptr,
            *AddFileName = nullptr, *Events = nullptr, *FileName = nullptr;
    TuSwitch *Reverse = nullptr, *PlayLoop = nullptr, *AutoRestart = nullptr, *Rec = nullptr,
             *MidiThru = nullptr, *IsPlayingLed = nullptr, *IsRecordingLed = nullptr, *Starting = nullptr;
    TuListBox *ChannelOut = nullptr, *ChanFilter = nullptr, *LoopMode = nullptr, *PlayButtonMode = nullptr,
              *OnActivation = nullptr, *AtTheEnd = nullptr, *RecMode = nullptr, *Quantiz = nullptr,
              *StRecQuantiz = nullptr;

  private:
    // The text of a file-name inlet as a path inside the allowed folders (empty, traced, otherwise).
    std::string InletFileName(const TuFader* F, bool AForWrite) const;
    bool Recording() const;
    bool RecordReplaces() const;
    void OnPlay();
    void StartRecord();
    void StopRecord();
    void CommitTake();
    void ProcessRecord(const TEVT& in, double x);
    double QuantizedPosition(const TMIDI& m, double x);
    void EmitWindow(double a, double b, TEVT& out);
    void AppendTransformed(const TEventTokenDS& e, uint8_t msg, TEVT& out);
    double NextStepPos(double x) const;
    double PrevStepPos(double x) const;
    void PlayAuditionedNote(TEVT& out);
    void SoundNotesOff() { NeedAllNotesOff = true; }
};

void PianoRollKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
