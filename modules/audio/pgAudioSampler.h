#pragma once
// The sampler module and its recorder variant: play the audio files of a
// sample list (TuWaveFileCollection), polyphonically from MIDI notes or as a
// loop, triggered by the synchro, the play and stop buttons or MIDI; the
// recorder also records its audio inlets into an in-memory take that plays
// like a list entry ("file number" -1) and saves as a WAV file.
//
// Threads: Process (with the recording and the voices) runs on the patch's
// processing thread and neither allocates nor waits. List edits load their
// files off every lock and swap the elements under MainAudioLock (the list's
// rule), where AffectFileNum makes the new element current, so a block never
// reads a freed sample. The take is re-sized off the audio thread and
// swapped under LockChangeMaxRecTime and the patch lock; the processing
// thread only tries LockChangeMaxRecTime and records nothing for a block
// while it is held. Saving copies the stopped take under that lock and
// writes the copy without any lock.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/files/uAudioFile.h"
#include "controls/standard/uVuMeter.h"
#include "engine/commands/uFolderConsent.h"
#include "engine/modules/uAudioChannels.h"
#include "engine/modules/uDroppedFile.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "modules/audio/uSamplerVoice.h"
#include "modules/filelists/uFileCollectionWave.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

class TuButton;
class TuFader;
class TuListBox;
class TuSwitch;
class TuSynchroPanel;

enum TFadeState : int32_t { fsNormal = 0, fsOut = 1, fsIn = 2, fsZero = 3 };
enum TRecMode : int32_t {
    rmRewrite = 0,
    rmAppend = 1,
    rmOverdub = 2,
    rmCircularVari = 3,
    rmCircularFixed = 4
};

struct TRecZeroCross {
    float val1 = 0;
    bool ZeroInFound = false;
};

// Posted by a sampler to itself on the main queue (WParam, LParam 0).
inline constexpr intptr_t idSamplerSyncList = 0xF0A5301;
inline constexpr intptr_t idSamplerRefreshName = 0xF0A5302;
inline constexpr intptr_t idSamplerWaveForm = 0xF0A5303;

// The number of voices a sampler keeps at most.
inline constexpr int32_t SamplerMaxVoices = 64;

// A take's frames for "max rec time" Seconds at Rate with blocks of Block:
// a whole number of blocks, at least one.
int64_t MaxRecFrames(double Seconds, double Rate, int32_t Block);
// Text made safe as a part of a file name: no folder separators, control
// characters or leading dots; "rec" when nothing is left.
std::string SafeFileNamePart(const std::string& S);
// The synchro a sampler follows in this block: the local one of its patch
// (or of a patch holding it), else the master synchro; Hold keeps it alive.
TuSynchroPanel* SamplerSynchro(const TuModule& M, std::shared_ptr<TuSynchroPanel>& Hold);

class TpgAudio_Sampler_MIDI_Legacy : public TuModuleWithCtrl,
                                     public TuWaveFileListOwner,
                                     public TOpensDroppedFile {
  public:
    TpgAudio_Sampler_MIDI_Legacy(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                                 bool AIsAbstractModule);
    ~TpgAudio_Sampler_MIDI_Legacy() override;

    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Randomize() override;
    void doReset() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    void CreateSettings() override;
    void SetBlocSize(int32_t Size) override;
    void Process() override;
    void ExportMedia(const std::string& Dir) override;
    void doDblClick() override;

    // ---- what the list asks ----
    TWaveFormMode GetWaveFormMode() const override { return WaveFormMode; }
    // From the list (MainAudioLock held): entry n becomes current under the patch lock.
    void AffectFileNum(int32_t n) override;
    void SetWaveForm() override;
    void UpdateLength() override;

    // ---- virtual operations of the family ----
    virtual void processSampleDemande(bool AForce);
    virtual void CreateBasicControls();
    virtual void CreateSampleList();
    virtual bool ProcessRecord();
    void FinalizeOverDub();
    virtual int32_t GetWaveFormSize() { return 512; }
    int32_t GetWaveFormSelectionSize() { return GetWaveFormSize(); }
    virtual void doCallBackCreateWaveForm();
    virtual bool ProcessPosChangesPart1();
    virtual void CallBackRefreshFileName();

    // ---- the sample list (main thread unless noted) ----
    // A name from a wire, or a file the person chose (AFrom): false when refused.
    bool AddFile(const std::string& s, TFileFrom AFrom = TFileFrom::Patch);
    bool TakesDroppedFile(const std::string& AFileName) const override;
    bool OpenDroppedFile(const std::string& AFileName) override {
        return AddFile(AFileName, TFileFrom::Person);
    }
    void AddFileList(const std::string& commalist);
    void ListHasChanged();
    void SetCollectLocationAndNormalize();
    double findZeroCrossing(double pc, double minMaxValue, TFindZeroCrossDir direction);
    void initZeroCrossing();

    // ---- recording (recorder only) ----
    // Re-sizes the take for "max rec time" and the block size; false (traced,
    // the old take kept) when the memory cannot be had.
    bool ChangeMaxRecTime();
    void ClearRec();
    void FadeOutRec();
    // The path written, empty when nothing was.
    std::string SaveFileRandom();
    bool SaveFileName();
    bool SendFileByEMail();
    // Writes the take (copied under LockChangeMaxRecTime) to APath through a
    // sibling renamed over it; false (traced) when it could not.
    bool SaveTake(const std::string& APath);

    void SetPlayState(TPlayState ATag) {
        FOldTagSynchro = FPlayState.load();
        FPlayState = ATag;
    }
    bool JustStarted() const { return FOldTagSynchro == stNone && FPlayState == stPlay; }
    TPlayState PlayState() const { return FPlayState; }

    // ---- controls ----
    TuButton* ShowListBtutton = nullptr;
    std::vector<TuVuMeter*> Input, OutPut;
    TuFader *MIDIIn = nullptr, *GainFader = nullptr, *polyphony = nullptr, *pitch = nullptr;
    TuFader *MaxRecTime = nullptr, *nbChannels = nullptr, *originalLengthms = nullptr, *lengthms = nullptr;
    TuFader *AddFileName = nullptr, *ShortFileName = nullptr, *LongFileName = nullptr, *Waveform = nullptr;
    TuFader *RecPos = nullptr, *OverdubFeedback = nullptr, *StartPos = nullptr, *EndPos = nullptr;
    TuFader *CursorPos = nullptr, *numOfFiles = nullptr, *FileListCommaText = nullptr;
    TuSwitch *PauseSwitch = nullptr, *IsPlayingSwitch = nullptr, *RestartingTrigger = nullptr;
    TuSwitch *Transpose = nullptr, *PlayLoopSwitch = nullptr, *AutoRestart = nullptr,
             *ReverseSwitch = nullptr;
    TuSwitch* RecSwitch = nullptr;
    TuButton *ClearSamplesListButton = nullptr, *ClearLastSampleButton = nullptr, *PlayButton = nullptr;
    TuButton *StopButton = nullptr, *ClearRecButton = nullptr, *SaveRnd = nullptr, *SaveName = nullptr;
    TuButton *NextFileButton = nullptr, *PreviousFileButton = nullptr, *NextRandFileButton = nullptr;
    TuListBox *AtTheEnd = nullptr, *OnActivation = nullptr, *PlayButtonMode = nullptr, *SynchroMode = nullptr;
    TuListBox *recmode = nullptr, *playMode = nullptr, *FilesListComboBox = nullptr;

    // ---- state ----
    TuWaveFileCollection* FilesList = nullptr;
    bool CanRecord = false;
    bool isForward = true;
    int32_t nbChannelsIn = 0, nbChannelsOut = 0, nbChannelsToPlay = 0;
    float CoeffGain = 1;
    int32_t OldFileNumber = -1;
    int32_t PosTabEnCours = 0;
    int32_t barSyncCpt = 0;
    int32_t FileNumRequest = -1;
    float PosRequest = -1;
    // Snapped selection ends asked for by the main thread (or a recording's
    // end) and taken by the next block; -1 when none waits.
    std::atomic<double> ZeroCrossMinPosRequest{-1}, ZeroCrossMaxPosRequest{-1};
    double ZeroCrossPosChangeDemande = -1;
    TFadeState fadeState = fsNormal;
    int32_t ReverseState = 0;
    bool OldLoop = false;
    TWaveFormMode WaveFormMode = twmMono;
    // The voices' view of the current sample and selection (processing thread).
    TSamplerPlayback Play;
    std::array<std::unique_ptr<TuCurrentSample>, SamplerMaxVoices> TabEncours;

    // ---- recording ----
    std::unique_ptr<TuAudioFile> RecWave;
    std::mutex LockChangeMaxRecTime;
    TRecState RecState = rsNone;
    float OldRec = 0;
    int64_t maxRecSample = 0;
    int64_t OverdubPos = 0;
    bool firstOverdub = false, needOverdubFinalize = false;
    int32_t RecBlocks = 0; // blocks written in the current take
    std::array<TRecZeroCross, AudioModuleMaxChannels> TabRecZeroCross{};

    // ---- settings ----
    TLongBool SaveListInPreset = 0, SaveRandLongFileName = 1, AddToSampleList = 1, BackgroundRec = 0;
    TLongBool RecAndPlay = 0, ZeroCross = 1, Normalized = 0, HiQuality = 0, NormalizeRec = 0;
    std::string SaveRandPrefix, SaveDefaultDirectory, MailAddress;
    int32_t Location = 1, dropfilemode = 0;

  protected:
    // A rebuild frees the controls before CreateControls runs again: the
    // jacks are made anew only where their lists hold none.
    void ForgetControl(const TuFader* AControl) override;
    // The take's buffers are about to be exchanged (main thread, patch lock held).
    virtual void TakeWillChange() {}
    // The block's render buffers and recording blocks.
    std::array<TEVT, AudioModuleMaxChannels> TEvtTmp, Overdub;
    std::array<TEVT*, AudioModuleMaxChannels> FRender{};
    std::array<TEVT*, AudioModuleMaxChannels> FMix{}; // the outputs the voices are added into
    TEVT MIDItmp, Audiotmp, waveformSelection;
    // Set by the controls on the main thread, read by the block's thread.
    std::atomic<TPlayState> FPlayState{stNone}, FOldTagSynchro{stNone};
    bool isplaying = false;
    bool isLoadingList = false;

    void DoAffectFileNum(int32_t n); // the patch lock held, or the block running
    // Play's selection in frames from its length and its zero-crossing positions.
    void SelectionToFrames();
    // The selection's frames last worked out, and what from (NaN: none yet).
    struct TSelectionFrames {
        int64_t Frames = -1;
        double MinPos = NAN, MaxPos = NAN, Scale = NAN;
        int64_t First = 0, Last = 0;
    } FSelectionFrames;
    void nbChannelsToPlayFor(const TuWaveFile* w);
    void ProcessZeroCrossChanges();
    void RecalcZeroCross();
    void ProcessPosChangesPart2();
    void ProcessReverse();
    void procedNextButtons();
    void RenderVoice(TuCurrentSample& V, float Note, float Velo, int32_t B, bool Loop, bool FadeOut);
    void ReleaseVoices(float Note, bool All, int32_t n, int32_t B);
    int32_t SelectedFile() const;
    TuAudioFile* FileAt(int32_t i) const;
    void SelectFile(int32_t i); // "file number" follows, the list on the main thread
    void PostToMain(intptr_t AId);
    void SyncListSelection();
    void ClearList(bool LastOnly);
};

class TpgAudio_Sampler_Recorder_MIDI_Legacy : public TpgAudio_Sampler_MIDI_Legacy {
  public:
    using TpgAudio_Sampler_MIDI_Legacy::TpgAudio_Sampler_MIDI_Legacy;
    void CreateControls() override;
};

void SamplerKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
