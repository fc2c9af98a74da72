#pragma once
// A frame pattern that names its own number, for the two-process slot tests.
// Pixel (x, y) of frame k, top row first: R = x + k, G = y * 3 + k, B = k, A = 255.
// The slot holds rows bottom first, so the consumer reads row h - 1 - y.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo::test {

inline std::vector<uint8_t> SharedFramePattern(int32_t W, int32_t H, int AIndex) {
    std::vector<uint8_t> p(static_cast<size_t>(W) * H * 4);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            uint8_t* px = &p[(static_cast<size_t>(y) * W + x) * 4];
            px[0] = static_cast<uint8_t>(x + AIndex);
            px[1] = static_cast<uint8_t>(y * 3 + AIndex);
            px[2] = static_cast<uint8_t>(AIndex);
            px[3] = 255;
        }
    return p;
}

// The pattern as the slot stores it (bottom row first).
inline bool SharedFramePatternMatches(const std::vector<uint8_t>& AStored, int32_t W, int32_t H, int AIndex) {
    const std::vector<uint8_t> top = SharedFramePattern(W, H, AIndex);
    if (AStored.size() != top.size()) return false;
    const size_t row = static_cast<size_t>(W) * 4;
    for (int32_t y = 0; y < H; ++y)
        for (size_t i = 0; i < row; ++i)
            if (AStored[static_cast<size_t>(H - 1 - y) * row + i] != top[static_cast<size_t>(y) * row + i])
                return false;
    return true;
}

// The frame's number: the blue byte of any pixel.
inline int SharedFramePatternIndex(const std::vector<uint8_t>& AStored, int32_t W, int32_t H) {
    return W > 0 && H > 0 && AStored.size() >= 4 ? AStored[2] : -1;
}

} // namespace tarvo::test
