#pragma once
// One fuzz input as an ILDA laser file: read into frames under a small point
// cap (every frame holds exactly its points, none past the cap, colours
// either blanked or opaque), and read as raw sections, which written again
// give the same bytes. Shared by the libFuzzer target and the regression
// replay of the tests.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "modules/laser/uILDAFile.h"
#include "modules/laser/uILDAWriter.h"

namespace tarvo {

inline void FuzzILDAFileOnce(const uint8_t* data, size_t size) {
    constexpr int64_t cap = 100000;
    for (int32_t palette : {ILDAPalette64, ILDAPalette256}) {
        TILDAShow show;
        std::string error;
        if (!ReadILDABytes(data, size, palette, cap, show, error)) {
            fuzz::Check(!error.empty() && show.Frames.empty());
            continue;
        }
        fuzz::Check(show.TotalFrameCount >= 0 && size_t(show.TotalFrameCount) == show.Frames.size());
        int64_t points = 0;
        for (const TuILDAFrame& f : show.Frames) {
            fuzz::Check(f.size >= 0 && size_t(f.size) == f.frame.size());
            points += f.size;
            for (const TuILDAFrameLine& p : f.frame) {
                // Palette sections between frames give blank points at 0, 0, 0.
                fuzz::Check(p.X >= 0 && p.X < 1 && p.Y >= 0 && p.Y <= 1 && p.Z >= 0 && p.Z < 1);
                fuzz::Check(p.Color == 0 || (p.Color >> 24) == 0xFF);
            }
        }
        fuzz::Check(points == show.Points && points <= cap && uint64_t(points) <= size);
    }
    std::vector<TILDASection> sections;
    if (ReadILDASections(data, size, sections)) {
        const std::vector<uint8_t> again = WriteILDA(sections);
        fuzz::Check(again == std::vector<uint8_t>(data, data + size));
    }
}

} // namespace tarvo
