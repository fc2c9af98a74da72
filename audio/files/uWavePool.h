#pragma once
// TuWavePool: the process-wide pool of audio files loaded into memory. Several
// sample objects that load the same file share one TuWaveFile, counted by its
// users; the last user to go frees it. Files streamed from disk never enter the
// pool.
//
// Entries are keyed by the file's resolved path, compared exactly: on this
// system two names that differ in letter case are two files.
//
// Threads: every operation may be called from any non-audio thread; the pool
// takes its own lock, so samples may be loaded and freed on several threads at
// once. Acquire, Share and Release are the sharing protocol of TuAudioFile and
// do their lookup and count change in one step. A wave is freed outside the
// lock.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/services/uComponent.h"

namespace tarvo {

class TuWaveFile;

struct TWavePoolRec {
    int32_t LockCount = 0;       // number of sample objects that use Wav
    std::string fileName;        // the key: the file's resolved path
    std::string orginalFileName; // the key as first loaded
    TuWaveFile* Wav = nullptr;   // in memory (location 1); belongs to the entry
};

class TuWavePool : public TuComponent {
  public:
    explicit TuWavePool(TuComponent* AOwner = nullptr);
    // Frees the list; the wave files of entries still present are not freed.
    ~TuWavePool() override;

    // The pool's key of a file name: its absolute path with "." and ".."
    // and symbolic links resolved as far as the path exists.
    static std::string KeyOf(const std::string& fn);

    // Index of the first entry whose fileName or orginalFileName is fn's key; -1 when none.
    int32_t getWavePoolIndex(const std::string& fn) const;
    // A copy of entry idx (an empty record outside 0..Count()-1).
    TWavePoolRec getWavePoolRec(int32_t idx) const;
    // The entry of fn takes AWav; the previous wave is neither freed nor counted.
    void replaceInWavePool(const std::string& fn, TuWaveFile* AWav);
    // Frees entry idx's wave and removes the entry; nothing outside 0..Count()-1.
    void Delete(int32_t idx);
    // Index of fn's entry when at most one object uses it; -1 when there is
    // none or it is shared.
    int32_t UsedOnce(const std::string& fn) const;
    int32_t Count() const;

    // ---- the sharing protocol ----
    // The wave of fn's entry with its count raised by one; null when none.
    TuWaveFile* Acquire(const std::string& fn);
    // Enters a freshly loaded AWav for fn with a count of 1. Unless AAlways,
    // an entry that appeared for fn meanwhile wins: its count is raised and
    // its wave returned, and the caller frees AWav. Returns the wave to use.
    TuWaveFile* Share(const std::string& fn, TuWaveFile* AWav, bool AAlways);
    // Lowers the count of the entry that holds AWav; at 0 the entry goes and
    // the wave is freed. False when no entry holds AWav.
    bool Release(TuWaveFile* AWav);
    // Takes AWav out of the pool when its entry has one user (the caller then
    // owns it) and returns true; false when others share it or it is not pooled.
    bool DetachIfSole(TuWaveFile* AWav);

  private:
    mutable std::mutex FLock;
    std::vector<TWavePoolRec> WaveList; // in insertion order
};

// The pool of the process, made on first use.
TuWavePool& WavePool();

} // namespace tarvo
