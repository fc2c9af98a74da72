#pragma once
// Our own walk of the chunks of RIFF/WAVE (also RF64 and BW64) and AIFF/AIFF-C
// files: where the samples start, how many bytes of them the file holds, and
// the format as the file states it. It does not decode; libsndfile does.
//
// The WAV walk skips each chunk by its stated size, takes four bytes "\0dat"
// for a "data" header met one byte early after an odd chunk's pad byte, and,
// when it reaches the end after a "fmt " chunk without meeting "data", scans
// the file from its start for the first "data" header (rescue mode). The AIFF
// walk finds "COMM", then "SSND" by the chunk sizes or, failing that, by a byte
// scan from the end of "COMM".
//
// Threads: pure functions over the given reader.
#include <cstdint>
#include <functional>

#include "audio/files/uFileWaveIn.h"

namespace tarvo {

// Reads up to n bytes at pos into dst; the count read (0 at the end).
using TReadAt = std::function<int64_t(int64_t pos, void* dst, int64_t n)>;

struct TWaveLayout {
    bool fmtFound = false;
    bool dataFound = false;
    bool rescued = false; // the samples were found by the rescue scan
    bool rf64 = false;
    RiffChunkHeader riff;
    RiffChunkHeader data;     // the "data" (WAV) or "SSND" (AIFF) header as read
    int64_t dataHeaderPos = 0; // where that header starts
    WaveFormat_ChunkData fmt;
    uint16_t subFormatTag = 0; // the first two bytes of an extensible format's subformat
    int64_t dataPos = 0;       // first sample byte
    int64_t dataBytes = 0;     // sample bytes the file holds (stated size bounded by the file)
    // AIFF
    bool aifc = false;
    uint32_t compression = 0; // AIFF-C compression type as its bytes stand
    uint32_t sampleFrames = 0;
    double rate = 0;
};

// file size: the bytes the reader can give.
bool WalkWave(const TReadAt& readAt, int64_t fileSize, TWaveLayout& out);
bool WalkAIFF(const TReadAt& readAt, int64_t fileSize, TWaveLayout& out);

} // namespace tarvo
