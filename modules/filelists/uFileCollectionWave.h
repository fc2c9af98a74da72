#pragma once
// TuWaveFileCollection: the file list of the sample players, with one loaded
// audio-file object per entry: waves[i] belongs to entry i after every
// operation. Loading (and renaming or copying a file) happens outside any
// lock; only the exchange of elements happens while no block of the owner
// runs (its patch's lock, else MainAudioLock), so a block waits for a
// pointer swap at most.
//
// The list also opens the selected file in the external audio editor and
// reloads every entry naming a file once the editor has finished saving it,
// and hands the selected file to its time-stretch panel.
//
// Threads: main thread, except the watchers (one periodic thread per edited
// file), which only look at the file and load it; what they loaded reaches
// the list on the main thread. The owner's block reads waves and filesCount
// under its patch's lock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/files/uAudioFile.h"
#include "modules/filelists/uFileCollection.h"

namespace tarvo {

class TuAudioStretchPanel;
class TuRealTimeThread;
class TuWaveFileCollection;

// What a list asks of the module that plays it (the sampler modules).
class TuWaveFileListOwner {
  public:
    virtual TWaveFormMode GetWaveFormMode() const = 0;
    // Makes element n the current sample (-1: none); no block of the owner runs meanwhile.
    virtual void AffectFileNum(int32_t n) = 0;
    virtual void SetWaveForm() = 0;  // rebuild the waveform display (posted)
    virtual void UpdateLength() = 0; // length and file-count outputs

  protected:
    ~TuWaveFileListOwner() = default;
};

inline constexpr intptr_t idWaveColEdit = 720647;     // 0xAFF07
inline constexpr intptr_t idWaveColStretch = 720648;  // 0xAFF08
inline constexpr intptr_t idWaveColReloaded = 720649; // a watcher's loads are ready

inline constexpr const char* WaveFilesFilter = "Audio files | *.wav; *.aif; *.aiff; *.mp3; *.bwf";
inline constexpr const char* WaveFilesExtensions = "wav,aiff,aif,mp3,flac,bwf";

// Watches one file opened in the external editor: a save is taken once the
// file's modification time and size have stayed the same for one period,
// so an editor that writes in several steps causes one reload.
class TuWaveWatcherRealTimeThread {
  public:
    TuWaveWatcherRealTimeThread(TuWaveFileCollection& AOwner, const std::string& AFileName,
                                uint32_t APeriodMs);
    ~TuWaveWatcherRealTimeThread(); // stops and joins the thread

    const std::string fileName;
    // Watcher thread only.
    std::chrono::system_clock::time_point OriginFileDateTime{};
    int64_t OriginSize = -1;

  private:
    friend class TuWaveFileCollection;
    void Step();
    TuWaveFileCollection& FOwner;
    std::chrono::system_clock::time_point FSeenTime{};
    int64_t FSeenSize = -1;
    bool FSeen = false;
    std::unique_ptr<TuRealTimeThread> FThread;
};

class TuWaveFileCollection : public TuFileCollection {
  public:
    // CreateWaveCollection.
    TuWaveFileCollection(TuComponent* AOwner, float l, float t, float w, float h);
    ~TuWaveFileCollection() override;

    // Loads fn (which the loader may change: a located file, an MP3's WAV)
    // outside the lock and appends the element under it.
    void addWave(std::string& fn, bool ShowProgress);
    void Clearwaves();
    // Reloads every element with the present location and normalisation.
    void ApplyLocationChanged();
    void Stretch();
    void ApplyStretch(const std::string& ANewFileName) override;
    void EditWaveFile();

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    std::string GetCaption() const override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& name) override;
    void ApplyChangesList() override;
    void ApplyChangesSelect() override;
    void add() override;
    void remove(int32_t Aidx) override;
    void clearNoPrompt() override;
    void ReloadAll() override;
    void sort() override;
    void doDown() override;
    void doUp() override;
    void loadList() override;
    void renameOrCopy(bool ARename) override;
    void doOnClear(TuComponent* Sender) override;
    void doOnAfterDrop(TuComponent* Sender) override;
    void ExportMedia(const std::string& Dir) override;

    // Read-outs of the selected file.
    TuFader *resolution = nullptr, *samplingRate = nullptr, *nbChannels = nullptr, *lengthms = nullptr;
    TuButton *EditWaveBtn = nullptr, *StretchWaveBtn = nullptr;
    // Written on the main thread while no block of the owner runs (ExchangeLocked); its block reads them.
    std::vector<TuAudioFile*> waves;
    int32_t filesCount = 0;
    int32_t location = 1; // 1: into memory; else streamed from disk
    TLongBool Normalize = 0;
    std::vector<std::unique_ptr<TuWaveWatcherRealTimeThread>> WaveWatcherThreadList;
    TuAudioStretchPanel* AudioStretchPanel = nullptr;
    uint32_t WatchPeriodMs = 2000;
    // Called before every load, rename and copy with the file's name: where the
    // slow steps happen (they never run under the exchange's lock).
    std::function<void(const std::string& AFileName)> OnSlowStep;

  private:
    friend class TuWaveWatcherRealTimeThread;
    TuWaveFileListOwner* ListOwner() const;
    // Runs AStep while no block of the owner module reads the elements: under
    // the owner's patch lock when it has a patch (modules are loaded under that
    // lock, and MainAudioLock taken inside it would invert the engine's order,
    // MainAudioLock then the patch), else under MainAudioLock.
    void ExchangeLocked(const std::function<void()>& AStep);
    // A new object loaded from fn, outside any lock.
    TuAudioFile* LoadNew(std::string& fn, bool ShowProgress, bool AIgnoreWavePool);
    // Replaces element i under the lock (and, with AName, entry i's name);
    // the old one is destroyed after the lock is released.
    void Exchange(int32_t i, TuAudioFile* ANew, const std::string* AName);
    // The module's calls after the current sample may have changed (inside ExchangeLocked).
    void OwnerSampleChanged(bool AUpdateLength);
    // Applies a new order of the entries to the elements too.
    void Reorder(const std::vector<int32_t>& AOrder);
    // Every element belongs to its entry (as far as the loaded ones tell).
    bool InStep() const;
    // Watchers whose file no entry names any more are stopped.
    void PruneWatchers();
    // Takes what the watchers loaded (main thread).
    void TakeReloads();

    std::mutex FReadyLock; // guards FReady
    std::vector<std::pair<std::string, TuAudioFile*>> FReady;
    bool FDestroying = false;
};

} // namespace tarvo
