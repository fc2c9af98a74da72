#pragma once
// The parts of TuWaveFile that only its own units see: a disk block and the
// writer's state.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "audio/files/uFileWaveIn.h"
#include "audio/files/uSndFile.h"

namespace tarvo {

struct TWaveBlock {
    TPCMDATA SamplesFloat; // Size values per channel
    int64_t CurPos = -1;   // byte position of the first frame held
    int64_t n0 = -1;       // first frame held
    int64_t nf = -1;       // last frame held, inclusive
    int64_t Size = 0;      // capacity in frames
};

// After a block pointer was swapped: returns once no audio-thread access
// that may have loaded the old pointer is running (the sequence is odd while
// one runs).
inline void WaitForAudioAccess(const std::atomic<uint64_t>& seq) {
    const uint64_t v = seq.load(std::memory_order_seq_cst);
    if ((v & 1) == 0) return;
    while (seq.load(std::memory_order_acquire) == v)
        std::this_thread::yield();
}

struct TuWaveFile::TWriter {
    SNDFILE* sf = nullptr;
    int64_t framesSinceHeader = 0;
    int64_t headerEvery = 0; // frames between header refreshes
    std::string path;
};

} // namespace tarvo
