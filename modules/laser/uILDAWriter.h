#pragma once
// ILDA files written from sections of raw records, and the raw sections read
// back from a file's bytes: what the tests and the fuzz corpus are made with
// (the program itself only reads laser files, uILDAFile.h). Writing the
// sections of a file gives the file back byte for byte.
//
// Threads: no state; any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

// One record of any format; the fields a format has not are left out.
struct TILDARecord {
    int16_t X = 0, Y = 0, Z = 0;
    uint8_t Status = 0, ColorIndex = 0;
    uint8_t R = 0, G = 0, B = 0;
    bool operator==(const TILDARecord&) const = default;
};

struct TILDASection {
    uint8_t Format = 0;        // 0, 1, 2, 4 or 5
    std::string Name, Company; // 8 bytes each, padded with zeros
    uint16_t Number = 0, TotalFrames = 0;
    uint8_t Projector = 0;
    std::vector<TILDARecord> Records;
    bool operator==(const TILDASection&) const = default;
};

std::vector<uint8_t> WriteILDA(const std::vector<TILDASection>& ASections);
// The sections of a file as they are; false at the first section that is
// not whole (no signature, a format the writer does not know, records cut off).
bool ReadILDASections(const uint8_t* AData, size_t ASize, std::vector<TILDASection>& ASections);

} // namespace tarvo
