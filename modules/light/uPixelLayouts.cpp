/*
 * Packs one pixel colour into the DMX bytes of a numbered layout. A constant table describes the
 * layouts as patterns of byte sources; names, byte counts and the plain colour orders are derived
 * from it, so a new layout is added there. PixelToDMXBytesAny computes the possible sources for a
 * pixel and copies them in pattern order.
 */
#include "modules/light/uPixelLayouts.h"

#include <algorithm>

#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

// What a layout writes: a pattern of byte sources, repeated.
enum TSrc : uint8_t { sR, sG, sB, sZ, sL, sM, sRm, sGm, sBm };

struct TLayout {
    const char* name;
    // Slots past count are zero, which equals sR, so readers must stop at count.
    TSrc bytes[5];
    uint8_t count; // of bytes in the pattern
    uint8_t repeat;
};

// A constant table: the per-pixel path reads it without a start-up guard.
constexpr TLayout LayoutTable[PixelTypeCount] = {
    {"RGB 3 bytes", {sR, sG, sB}, 3, 1},
    {"BGR 3 bytes", {sB, sG, sR}, 3, 1},
    {"RGB- 4 bytes", {sR, sG, sB, sZ}, 4, 1},
    {"-RGB 4 bytes", {sZ, sR, sG, sB}, 4, 1},
    {"RGBW 4 bytes", {sRm, sGm, sBm, sM}, 4, 1},
    {"WRGB 4 bytes", {sM, sRm, sGm, sBm}, 4, 1},
    {"W 1 byte", {sL}, 1, 1},
    {"W-- 3 bytes", {sL, sZ, sZ}, 3, 1},
    {"BRG 3 bytes", {sB, sR, sG}, 3, 1},
    {"RBG 3 bytes", {sR, sB, sG}, 3, 1},
    {"GBR 3 bytes", {sG, sB, sR}, 3, 1},
    {"GRB 3 bytes", {sG, sR, sB}, 3, 1},
    {"---W 4 bytes", {sZ, sZ, sZ, sL}, 4, 1},
    {"W--- 4 bytes", {sL, sZ, sZ, sZ}, 4, 1},
    {"WWWW 4 bytes", {sL, sL, sL, sL}, 4, 1},
    {"WWW 3 bytes", {sL, sL, sL}, 3, 1},
    {"WW 2 bytes", {sL, sL}, 2, 1},
    {"GRBW 4 bytes", {sGm, sRm, sBm, sM}, 4, 1},
    {"WGRB 4 bytes", {sM, sGm, sRm, sBm}, 4, 1},
    {"RGBWW 5 bytes", {sRm, sGm, sBm, sM, sM}, 5, 1},
    {"WWRGB 5 bytes", {sM, sM, sRm, sGm, sBm}, 5, 1},
    {"RGBW 2x 8 bytes", {sRm, sGm, sBm, sM}, 4, 2},
    {"RGBW 4x 16 bytes", {sRm, sGm, sBm, sM}, 4, 4},
    {"RGB- 4x 16 bytes", {sR, sG, sB, sZ}, 4, 4},
    {"RGBW MaxLum 4x 16 bytes", {sR, sG, sB, sM}, 4, 4},
    {"RGBW MaxLum 4 bytes", {sR, sG, sB, sM}, 4, 1},
    {"WRGB MaxLum 4 bytes", {sM, sR, sG, sB}, 4, 1},
};

// Maps -1 to layout 0 and gives null for other numbers outside the table, which callers must test.
const TLayout* LayoutOf(int32_t ALayout) {
    if (ALayout == -1) ALayout = 0;
    if (ALayout < 0 || ALayout >= PixelTypeCount) return nullptr;
    return &LayoutTable[ALayout];
}

} // namespace

// Computed at compile time, so it is ready before other static objects are built. GRB yields {1,
// 0, 2}.
constinit const std::array<std::array<uint8_t, 3>, PixelTypeCount> PixelTypePlainOrder = [] {
    std::array<std::array<uint8_t, 3>, PixelTypeCount> r{};
    for (int32_t t = 0; t < PixelTypeCount; ++t) {
        const TLayout& l = LayoutTable[t];
        const bool plain =
            l.repeat == 1 && l.count == 3 && l.bytes[0] <= sB && l.bytes[1] <= sB && l.bytes[2] <= sB;
        // A layout that is not plain gets 255 in its three slots, so the inline writer need test
        // just the first.
        for (int32_t b = 0; b < 3; ++b)
            r[size_t(t)][size_t(b)] = plain ? uint8_t(l.bytes[b]) : 255;
    }
    return r;
}();

const std::vector<std::string>& PixelTypeNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> r;
        for (const TLayout& l : LayoutTable)
            r.emplace_back(l.name);
        return r;
    }();
    return names;
}

int32_t PixelTypeByteCount(int32_t ALayout) {
    const TLayout* l = LayoutOf(ALayout);
    return l ? int32_t(l->count) * l->repeat : 3;
}

// Rounds down: a 16-byte layout gives 512 / 16 = 32, a 3-byte one 170.
int32_t PixelTypeMaxPixels(int32_t ALayout) {
    return int32_t(DMXSlots) / PixelTypeByteCount(ALayout);
}

bool PixelToDMXBytesAny(int32_t& AIndex, int32_t ALayout, TuPixel APixel, uint8_t* ABytes, int32_t ASize) {
    const TLayout* l = LayoutOf(ALayout);
    if (!l || !ABytes || AIndex < 0) return false;
    const int32_t n = int32_t(l->count) * l->repeat;
    // Added in 64 bits, so an index near the int32 limit cannot overflow and pass the test.
    if (int64_t(AIndex) + n > ASize) return false;
    uint8_t* out = ABytes + AIndex;
    // The part shared by R, G and B, sent as white. For 200, 120, 50 it is 50: RGBW sends 150, 70,
    // 0, 50, while RGBW MaxLum keeps the colours and sends 200, 120, 50, 50.
    const uint8_t m = std::min({APixel.R, APixel.G, APixel.B});
    const uint8_t lum = PixelLuminance(APixel);
    // Indexed by TSrc, so the order here must match that enum.
    const uint8_t v[] = {APixel.R,
                         APixel.G,
                         APixel.B,
                         0,
                         lum,
                         m,
                         uint8_t(APixel.R - m),
                         uint8_t(APixel.G - m),
                         uint8_t(APixel.B - m)};
    for (int32_t k = 0; k < l->repeat; ++k)
        for (int32_t b = 0; b < l->count; ++b)
            *out++ = v[l->bytes[b]];
    AIndex += n;
    return true;
}

} // namespace tarvo
