#pragma once
// Test support of the sample players: a saw file shape whose every frame
// differs from its neighbours, and the frames of a player's current file as
// the player reads them.
#include <cstdint>
#include <vector>

#include "audio/files/uFileWaveIn.h"

namespace tarvo::testing {

inline int16_t Saw(int32_t i) {
    return int16_t((i * 37) % 2000 * 10 - 10000);
}

inline std::vector<float> WaveFrames(TuWaveFile* w) {
    std::vector<float> f;
    for (int64_t i = 0; w && i < w->numSamples(); ++i)
        f.push_back(w->GetPCM(1, i, 0, false));
    return f;
}

} // namespace tarvo::testing
