#pragma once
// Bytes as a video file, opened from memory and decoded for up to three
// pictures, each scaled to RGBA; shared by the fuzz target and the tests.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/video/uVideoFileDecoder.h"

namespace tarvo::fuzz {

// The pictures decoded (0 to 3).
inline int32_t FuzzVideoDecodeOnce(const uint8_t* AData, size_t ASize) {
    TuVideoFileDecoder d;
    std::string error;
    if (!d.OpenMemory(AData, ASize, true, error)) return 0;
    d.SetOutputSize(64, 48);
    std::vector<uint8_t> rgba(size_t(64) * 48 * 4);
    std::vector<float> samples;
    int32_t pictures = 0;
    for (int32_t steps = 0; steps < 2000 && pictures < 3; ++steps) {
        const TuVideoFileDecoder::TStep r = d.Step();
        if (r == TuVideoFileDecoder::stEof || r == TuVideoFileDecoder::stExit) break;
        if (r == TuVideoFileDecoder::stAudio)
            for (int32_t c = 0; c < d.AudioFrameChannels(); ++c)
                d.AudioChannel(c, samples);
        if (r == TuVideoFileDecoder::stPicture && d.ScalePicture(rgba.data(), 64 * 4)) ++pictures;
    }
    return pictures;
}

} // namespace tarvo::fuzz
