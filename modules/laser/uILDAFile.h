#pragma once
// ILDA laser files (".ild", ".ilda") read into frames of laser points, and the
// two colour palettes of their indexed formats. Files come from outside: the
// reader needs the "ILDA" signature, never allots more points than the file
// holds records for, stops at a cap on the points of one file and blanks the
// points of a section cut short by the end of the file.
//
// Layout: sections of a 32-byte header (big-endian 16-bit fields) and
// numOfRecords records of the header's format: 0 (3-D, indexed colour, 8
// bytes), 1 (2-D, indexed, 6), 2 (palette, 3), 4 (3-D, true colour, 10) and 5
// (2-D, true colour, 8). Palette sections before the first frame only set up
// colours; the frame count comes from the first header after them, and every
// section from there on takes one frame slot.
//
// Threads: none of its own; the functions keep no state and may run on any
// thread (the player loads off the engine thread).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/laser/uILDADefinitions.h"

namespace tarvo {

// The bound on the points of one file unless a setting says otherwise.
inline constexpr int64_t ILDADefaultMaxPoints = 10000000;
inline constexpr size_t ILDAHeaderSize = 32;

// A whole file in memory.
struct TILDAShow {
    TuILDAFrames Frames;
    int32_t TotalFrameCount = 0;
    int64_t Points = 0;
    bool Truncated = false; // a section ran past the end of the file (its points are blanked)
    std::string Warning;    // what else was left out (a section of an unknown format), empty for none
};

// The header fields the reader uses.
struct TILDAHeaderFields {
    bool Signature = false; // bytes 0..3 are "ILDA"
    uint8_t Format = 0;
    uint16_t NumOfRecords = 0;
    uint16_t Number = 0;
    uint16_t TotalFrames = 0;
};
TILDAHeaderFields ILDAHeaderAt(const uint8_t* AHeader);
// Bytes of one record of a format; 0 for a format the reader does not know.
size_t ILDARecordSize(uint8_t AFormat);

// Reads a file's bytes. False, with AError set and AShow untouched, when the
// bytes are not an ILDA file or hold more than AMaxPoints points.
bool ReadILDABytes(const uint8_t* AData, size_t ASize, int32_t APalette, int64_t AMaxPoints, TILDAShow& AShow,
                   std::string& AError);
// The same from a file (bounded by what AMaxPoints points can take).
bool ReadILDAFile(const std::string& AFileName, int32_t APalette, int64_t AMaxPoints, TILDAShow& AShow,
                  std::string& AError);

} // namespace tarvo
