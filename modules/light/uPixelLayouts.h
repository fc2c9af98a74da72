#pragma once
// The LED pixel layouts: how one pixel's colour becomes the few DMX bytes a
// pixel fixture takes (RGB, GRB, RGBW, white only ...). Layouts are numbered
// 0..26 in the order of PixelTypeNames; -1 (no selection) is layout 0. Every
// module that packs pixels into universes goes through these routines, so a
// fixture sees the same bytes whichever module sent them.
//
// Threads: plain functions without state, callable from any thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/uPointTypes.h"
#include "core/model/uLightPackets.h"

namespace tarvo {

inline constexpr int32_t PixelTypeCount = 27;

// The layout names, as the "pixel type" lists show them.
const std::vector<std::string>& PixelTypeNames();
// Bytes per pixel (3 for a number outside the table).
int32_t PixelTypeByteCount(int32_t ALayout);
// Whole pixels in a 512-byte universe (170 for a number outside the table).
int32_t PixelTypeMaxPixels(int32_t ALayout);
// Writes the layout's bytes for APixel (its A byte unused) at AIndex of the
// ASize bytes of ABytes and advances AIndex by the byte count. Nothing is
// written, and AIndex stays, for a layout outside -1..26 or when the bytes
// would pass the end of the buffer; false then.
bool PixelToDMXBytesAny(int32_t& AIndex, int32_t ALayout, TuPixel APixel, uint8_t* ABytes, int32_t ASize);
// Per layout, the colour byte (0 R, 1 G, 2 B) of each of its three bytes, or
// 255 for a layout that is not a plain colour order.
extern const std::array<std::array<uint8_t, 3>, PixelTypeCount> PixelTypePlainOrder;
// The plain colour orders (most LED strips) are written here, inline, as the
// output passes of many pixels call it per pixel.
inline bool PixelToDMXBytes(int32_t& AIndex, int32_t ALayout, TuPixel APixel, uint8_t* ABytes,
                            int32_t ASize) {
    if (uint32_t(ALayout) < uint32_t(PixelTypeCount) && PixelTypePlainOrder[size_t(ALayout)][0] != 255 &&
        ABytes && AIndex >= 0 && AIndex <= ASize - 3) {
        const uint8_t c[3] = {APixel.R, APixel.G, APixel.B};
        const std::array<uint8_t, 3>& o = PixelTypePlainOrder[size_t(ALayout)];
        uint8_t* out = ABytes + AIndex;
        out[0] = c[o[0]];
        out[1] = c[o[1]];
        out[2] = c[o[2]];
        AIndex += 3;
        return true;
    }
    return PixelToDMXBytesAny(AIndex, ALayout, APixel, ABytes, ASize);
}
inline bool PixelToDMXBytes(int32_t& AIndex, int32_t ALayout, TuPixel APixel, TDMXByteArray& AUniverse) {
    return PixelToDMXBytes(AIndex, ALayout, APixel, AUniverse.data(), int32_t(AUniverse.size()));
}

} // namespace tarvo
