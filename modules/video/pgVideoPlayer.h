#pragma once
// "Video Player" (871): plays the files of its list to "video out" at the
// file's frame rate times "speed", measured on the engine clock, with the
// sound on up to eight audio outlets; loops freely or on the synchro's bars
// and beats, and moves through its list at the end of a file.
//
// Threads: the decoder runs on the module's own "VideoPlayerThread" and is
// the only thread that touches the open file. The engine thread (Process)
// only pops packs and reads the audio rings; it never waits for decoding.
// What the block side asks of the decoder (open a file, seek, clear, a new
// size) travels as atomics that the decoder consumes. The file names are a
// snapshot under FNamesLock, written on the main thread.
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/files/uProcesses.h"
#include "modules/video/pgImagePlayerBase.h"
#include "modules/video/uVideoFileDecoder.h"

namespace tarvo {

class TuButton;
class TuFileCollection;
class TuRealTimeThread;
class TuVideoPlayerPanel;
class TuVuMeter;

// One writer, one reader, atomic positions: the decoder writes as far as the
// ring has room and counts what it drops; the engine reads whole blocks only.
class TAudioRing {
  public:
    explicit TAudioRing(int32_t ASize = 130952) : FData(size_t(ASize)) {}
    void Write(const float* AData, int32_t ACount); // writer
    bool ReadBlock(float* AOut, int32_t ACount);    // reader: false (nothing read) below ACount
    int32_t Waiting() const;                        // either side
    // Either side: what was written so far is forgotten at the reader's next Settle.
    void Drain() { FDrainTo.store(FWrite.load()); }
    void Settle(); // reader
    std::atomic<int64_t> Dropped{0};

  private:
    std::atomic<int64_t> FDrainTo{-1};
    std::vector<float> FData;
    std::atomic<int64_t> FWrite{0}, FRead{0};
};

// Messages the player's panel posts to it on the main queue: the open
// command's file dialog, and the list window shown or hidden.
inline constexpr intptr_t idVideoPlayerOpenFiles = 194515461, idVideoPlayerShowList = 9966255;

class TpgVideo_Player : public TpgImage_Player_Base {
  public:
    using TpgImage_Player_Base::TpgImage_Player_Base;
    ~TpgVideo_Player() override;

    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void ExportMedia(const std::string& Dir) override;
    TuFileCollection* FileCollection() const override { return FilesList; }
    void FilesDropped() override { SelectLastAddedFile(); }

    // Packs the decoder keeps ready: two seconds of video, at least 30, at
    // most what the ring holds.
    int32_t getVideoBufferCount() const;
    // One decoder step, as "VideoPlayerThread" runs it; returns the last
    // step's result. Exposed so that tests can drive it without the thread.
    void DecoderCycle();

    // ---- File list (main thread) ----
    void SyncFileNumberList();
    void AddFileToList(const std::string& AName);
    void SelectLastAddedFile();
    void AddFileFromText();
    void LoadFileListFromCommaText(const std::string& AText);
    void ToggleFileList();
    // Its panel's open command: a file dialog with the list's filter. The
    // files chosen join the list (each one outside the allowed folders only
    // when the person allows its folder), and the last one plays.
    void OpenVideoFiles();
    void doDblClick() override;
    std::vector<std::string> FileNames() const;

    void Restart(bool AClear);
    void UpdateDurationDisplays();
    std::string GetpositionString() const;
    TuVideoPlayerPanel* Panel() const;

    // ---- Controls ----
    int32_t nbAudioOutputs = 0;
    std::vector<TuVuMeter*> output;
    TuSwitch *EnableAudio = nullptr, *MasterTimecodeSwitch = nullptr, *GridSectionSyncSwitch = nullptr;
    TuFader *currentAudioBuffer = nullptr, *SpeedFader = nullptr, *Position = nullptr, *StartPos = nullptr,
            *EndPos = nullptr, *DurationFader = nullptr, *OriginalDurationFader = nullptr,
            *numOfFiles = nullptr, *FpsFader = nullptr, *nbFramesFader = nullptr,
            *CurrentFrameFader = nullptr, *CurrentVideoBuffer = nullptr, *AddFileName = nullptr,
            *FileListCommaText = nullptr;
    TuSwitch *PlayLoopSwitch = nullptr, *AutoRestart = nullptr, *FreezOnStop = nullptr,
             *PauseSwitch = nullptr, *playing = nullptr, *RestartingTrigger = nullptr,
             *ForceJumpToKeyFrames = nullptr;
    TuListBox *SynchroMode = nullptr, *PlayButtonMode = nullptr, *OnActivation = nullptr, *AtTheEnd = nullptr,
              *playMode = nullptr, *FilesListComboBox = nullptr;
    TuButton *PlayButton = nullptr, *StopButton = nullptr, *ShowListBtutton = nullptr,
             *NextFileButton = nullptr, *PreviousFileButton = nullptr, *NextRandFileButton = nullptr,
             *ClearSamplesListButton = nullptr;
    TuFileCollection* FilesList = nullptr;

    // ---- Shared with the decoder ----
    std::atomic<float> PosRequest{-1};
    std::atomic<int64_t> FrameRequest{-1};
    std::atomic<int32_t> FileNumRequest{-1};
    std::atomic<bool> ClearRequest{false};
    std::atomic<bool> StopDecoder{false};
    std::atomic<int32_t> FrameCount{0};
    std::atomic<double> fps{25}, fps_time{40}, Original_duration{0}, Original_nbFrames{0};
    std::atomic<bool> InfoChanged{false};
    std::atomic<int64_t> DecoderCycles{0}; // decoder cycles ended
    // Starts a decoder cycle now (any thread).
    void WakeDecoder();
    std::array<TAudioRing, 8> AudioQueue;
    std::atomic<bool> AudioValid{false};
    std::atomic<int32_t> AudioRate{0};
    std::unique_ptr<TFramePackRing> FrameQueue;
    int64_t PackMemoryBudget = int64_t(1) << 30;

    // ---- Engine side ----
    std::atomic<int32_t> PlayState{stNone};
    int32_t barSyncCpt = 0;
    double current_synchro_time = 0, last_current_synchro_time = 0;
    TuFrame* lastDisplayedFrame = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    int32_t DecodeNextFrame();
    bool LoadVideoFile(const std::string& AName);
    void CloseFile();
    void PushDecodedFrame(int64_t AFrameNum, bool AEof, double APts, float APosition);
    void PushDecodedAudio();
    void ClearBuffer(); // either thread: the ring and the audio are emptied
    void ClearAudioOutlets();
    void ProcessPlayControl();
    void Go();
    bool TakePack(); // true for the end-of-file pack
    void SendLastFrameAgain();
    // Makes AFrame (or none) the last displayed frame, held; the one before is let go.
    void HoldLastDisplayed(TuFramePoolNew* APool, TuFrame* AFrame);
    void SyncGridSection(); // the followed grid section's cursor, claim and duration
    // Decoder thread: the name the main thread's resolver found for a missing
    // file (AName when none, or when the player stops meanwhile).
    std::string LocateMissingFile(const std::string& AName);
    // Decoder thread: the motion-JPEG copy of AName, made by the video tool
    // when missing; AName when the setup disables copies or none can be made.
    std::string CheckVideoConversion(const std::string& AName);
    void UpdateInfoControls();
    int32_t NextIndex(int32_t AMode, int32_t ADefault) const;
    bool IsPlaying() const;
    float Value(const TuFader* F, float ADefault = 0) const;

    TuVideoFileDecoder FDecoder; // decoder thread only
    std::string src_filename;    // decoder thread only
    std::mutex FInfoLock;        // guards FShort, FLong, FCodec, FWidth, FHeight
    std::string FShort, FLong, FCodec;
    int32_t FWidth = 0, FHeight = 0;
    std::atomic<int32_t> FOpenedIndex{-1}; // the list entry the decoder opened, for "file number"
    mutable std::mutex FNamesLock;
    std::vector<std::string> FNames;
    std::vector<float> FTmp1, FTmp2; // decoder thread: one channel decoded and resampled
    bool isLoadingList = false;
    std::atomic<float> FGridDurationPosted{
        -1}; // the section length last asked for, until the main thread took it
    TuRealTimeThread* VideoThreader = nullptr;
    // A missing file handed to the main thread; the decoder may abandon it.
    struct TLocateJob {
        std::string Name;
        std::atomic<bool> Done{false};
    };
    std::mutex FLocateLock; // guards FLocateJob
    std::shared_ptr<TLocateJob> FLocateJob;
    TCancelFlag FConvertCancel = std::make_shared<std::atomic<bool>>(false);
};

} // namespace tarvo
