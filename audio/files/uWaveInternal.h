#pragma once
// The parts of TuWaveFile that only its own units see: a disk block and the
// writer's state.
#include <string>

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

struct TuWaveFile::TWriter {
    SNDFILE* sf = nullptr;
    int64_t framesSinceHeader = 0;
    int64_t headerEvery = 0; // frames between header refreshes
    std::string path;
};

} // namespace tarvo
