#pragma once
// TuDirectToDiskPanel: records the audio of chosen sources straight to disk
// while the engine runs. A source is a rack (its first output strip) or an
// audio input or output device patch; each has a row, whose enable switch
// decides whether it is recorded. The "REC" switch starts and stops.
//
// While recording, each engine block appends every channel of every recorded
// row to the current one of four memory buffers; about every two seconds of
// audio the buffer is handed to the writer thread ("DirectTodisk"), which
// interleaves it and appends it to the row's temporary 32-bit float WAV file
// (RF64 past 4 GiB; the header is refreshed as it goes, so a recording cut
// short stays readable). At stop the files are finished, the user names the
// recording and every file is copied to "<name>-<row caption>-<n>.wav".
//
// Threads: the list and start/stop on the main thread; Process on the engine
// thread under MainAudioLock (it never allocates nor touches the disk); the
// writer on its own thread, reading only buffers handed to it. When the disk
// falls so far behind that no buffer is free, the full buffer is dropped
// instead of overwriting one the writer reads; such overruns are counted and
// shown beside the recorded time.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"

namespace tarvo {

class TuDirectToDiskPanel;
class TuFader;
class TuMemIniFile;
class TuRealTimeThread;
class TuSwitch;
class TuWaveFile;

inline constexpr intptr_t idDirectToDiskRec = 0xDFF0;
inline constexpr intptr_t idDirectToDiskFormat = 0xDFF1;
inline constexpr intptr_t idDirectToDiskClear = 0xDFF6;
inline constexpr intptr_t idDirectToDiskTime = 0xDFF7; // posted by the block: show the time
inline constexpr int32_t DirectToDiskMaxChannels = 144;
inline constexpr int32_t DirectToDiskBuffers = 4;
inline constexpr const char* DirectToDiskFilter = "Audio files (*.wav)| *.wav";

class TuItemDirectToDisk : public TuPanel {
  public:
    TuItemDirectToDisk(TuDirectToDiskPanel* AOwner, TuControlBase* ATarget);
    // The source's caption; "invalid" once the source is gone.
    std::string GetCaption() const override;
    // The source's header colour; red once it is gone.
    TAlphaColor GetBackColor() const override;
    void ProcessSendToTrash(TuControlBase* ACtrl) override;
    // The source while it lives (forgotten once seen gone), else null.
    TuControlBase* Target() const;

  private:
    mutable TuControlBase* FTarget = nullptr;
    TuDirectToDiskPanel* FPanel = nullptr;
};

class TuDirectToDiskPanel : public TuPanel {
  public:
    TuDirectToDiskPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuDirectToDiskPanel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateSettings() override;
    void CreateCommands() override;
    bool CanShowCommentText() const override;
    void SetVisible(bool V) override;
    void Maximize() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName) override;

    // ---- the rows (main thread) ----
    // A row for ATarget unless one exists (then warned unless ANoPrompt).
    TuItemDirectToDisk* AddItem(TuControlBase* ATarget, bool ANoPrompt);
    // The audio input device, then the audio output device, then the rack of
    // that caption; rows added by caption never warn.
    void AddItemFromCaption(const std::string& ACaption, bool ANoPrompt);
    void Remove(TuControlBase* ATarget);
    // Every row goes (asks first unless ANoPrompt).
    void ClearItems(bool ANoPrompt);
    void UpdateHeight();
    const std::vector<TuItemDirectToDisk*>& Items() const { return FItems; }

    // ---- recording ----
    // The "REC" switch's change (main thread).
    void BtnRecordClick();
    bool Recording() const { return FRecording.load(std::memory_order_acquire); }
    // One engine block (engine thread, MainAudioLock held; real-time safe).
    void Process();
    // Frames captured since the recording started; buffers dropped because
    // the writer was behind; the temporary file of recorded row ARow.
    int64_t NumSamplesRec() const { return FNumSamplesRec.load(std::memory_order_relaxed); }
    int64_t Overruns() const { return FOverruns.load(std::memory_order_relaxed); }
    std::string TempFileOf(int32_t ARow) const;
    // The hand-over threshold in frames (two seconds of audio at creation).
    int64_t BufferSize() const { return FBufferSize; }
    void SetBufferSize(int64_t AFrames) { FBufferSize = AFrames; }
    // Waits until the writer has written every buffer handed to it.
    void WaitForWriter() const;

    // Where the save dialog opens; then the folder where it ended.
    std::string RecordDir;
    int32_t recordFormat = 0;
    int32_t RecBitPerSample = 32;
    int32_t FormatTagRec = 3;
    TuSwitch* Rec = nullptr;
    TuFader* CurrentTime = nullptr;
    // What a connected program provides: the source of a caption (devices
    // panel, then racks of the current workspace) and the current
    // workspace's file name. Each is optional.
    std::function<TuControlBase*(const std::string& ACaption)> FindSource;
    std::function<std::string()> WorkspaceFileName;

  private:
    friend class TuItemDirectToDisk;
    // What one recorded row keeps while the recording runs; it outlives the
    // row when the row is removed meanwhile.
    struct TTake {
        TuItemDirectToDisk* Row = nullptr; // null once the row is gone
        TuControlBase* Target = nullptr;
        std::string Caption;
        int32_t Channels = 0;
        // Channel c of buffer b starts at Ring[b] + c * capacity.
        std::array<std::vector<float>, DirectToDiskBuffers> Ring;
        std::unique_ptr<TuWaveFile> File;
        std::string TmpName;
        int64_t FramesWritten = 0;
        bool WriteFailed = false;
    };
    void Start();
    void Stop();
    bool PrepareTake(TTake& T, int32_t AOrder);
    void WriteBuffer(int32_t AIndex, int64_t AFrames);
    void WriterCycle();
    void HandOver();
    void UpdateCurrentTime();
    void FinishFiles();
    void NameAndCopy();
    void ForgetRow(TuItemDirectToDisk* ARow);
    // The channel count of a source and the audio of its channel j this block.
    static int32_t ChannelsOf(TuControlBase* ATarget);
    static const float* ChannelData(TuControlBase* ATarget, int32_t AChannel);

    std::vector<TuItemDirectToDisk*> FItems;
    std::vector<std::unique_ptr<TTake>> FTakes; // ItemsToRecord
    std::string FNomFichierTemp;
    std::unique_ptr<TuRealTimeThread> FThread;
    std::vector<float> FBuffRec;
    std::atomic<bool> FRecording{false};
    std::atomic<int64_t> FNumSamplesRec{0};
    std::atomic<int64_t> FOverruns{0};
    int64_t FBufferSize = 0;
    int64_t FCapacity = 0; // frames each buffer holds
    int64_t FCurSize = 0;  // frames in the buffer being filled
    int32_t FCurBuffer = 0;
    // Hand-overs: the block pushes (index, frames), the writer pops them.
    struct TSlot {
        int32_t Index = 0;
        int64_t Frames = 0;
    };
    std::array<TSlot, DirectToDiskBuffers> FQueue{};
    std::atomic<uint32_t> FQueueHead{0}, FQueueTail{0};
    std::atomic<bool> FTimePosted{false};
    bool FClearing = false;
};

// The program's recorder (the first one made), null before and after it.
TuDirectToDiskPanel* TheDirectToDiskPanel();

} // namespace tarvo
