/*
 * Supplies the two colour tables for indexed laser points and converts indexes and signed
 * coordinates into the values that frames hold. The 64-entry table is a literal, while
 * MakePalette256 computes the other during static initialisation, so static initialisers in other
 * source files must not rely on it. ILDAPaletteColor picks the table and packs the entry through
 * Opaque.
 */
#include "modules/laser/uILDADefinitions.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvo {

namespace {

constexpr std::array<TILDARGBPalette, 64> Palette64 = {{
    {255, 0, 0},     {255, 16, 0},    {255, 32, 0},    {255, 48, 0},    {255, 64, 0},    {255, 80, 0},
    {255, 96, 0},    {255, 112, 0},   {255, 128, 0},   {255, 144, 0},   {255, 160, 0},   {255, 176, 0},
    {255, 192, 0},   {255, 208, 0},   {255, 224, 0},   {255, 240, 0},   {255, 255, 0},   {224, 255, 0},
    {192, 255, 0},   {160, 255, 0},   {128, 255, 0},   {96, 255, 0},    {64, 255, 0},    {32, 255, 0},
    {0, 255, 0},     {0, 255, 36},    {0, 255, 73},    {0, 255, 109},   {0, 255, 146},   {0, 255, 182},
    {0, 255, 219},   {0, 255, 255},   {0, 227, 255},   {0, 198, 255},   {0, 170, 255},   {0, 142, 255},
    {0, 113, 255},   {0, 85, 255},    {0, 56, 255},    {0, 28, 255},    {0, 0, 255},     {32, 0, 255},
    {64, 0, 255},    {96, 0, 255},    {128, 0, 255},   {160, 0, 255},   {192, 0, 255},   {224, 0, 255},
    {255, 0, 255},   {255, 32, 255},  {255, 64, 255},  {255, 96, 255},  {255, 128, 255}, {255, 160, 255},
    {255, 192, 255}, {255, 224, 255}, {255, 255, 255}, {255, 224, 224}, {255, 192, 192}, {255, 160, 160},
    {255, 128, 128}, {255, 96, 96},   {255, 64, 64},   {255, 32, 32},
}};

uint8_t RoundByte(double v) {
    return uint8_t(std::nearbyint(v));
}

// Eight plain colours, three hue rings of 66 (pale, saturated, dark), four
// shades of each of six hues, a pale red, white and 24 greys down to black.
std::array<TILDARGBPalette, 256> MakePalette256() {
    std::array<TILDARGBPalette, 256> p{};
    const TILDARGBPalette plain[8] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0}, {255, 255, 0},
                                      {0, 255, 0}, {0, 255, 255},   {0, 0, 255}, {255, 0, 255}};
    for (int i = 0; i < 8; ++i)
        p[size_t(i)] = plain[i];
    // Each row is first index, low and high channel value; the rings fill 8..73, 74..139 and
    // 140..205 without a gap.
    const int rings[3][3] = {{8, 128, 255}, {74, 0, 255}, {140, 0, 128}};
    for (const auto& ring : rings) {
        const int lo = ring[1], hi = ring[2];
        for (int k = 0; k < 66; ++k) {
            // s is the sixth of the hue circle, j the step within it; a step 11 would repeat the
            // next sixth's start. Ring 74 with k = 13 has s = 1, j = 2, down = round(9 * 255 / 11)
            // = 209, so entry 87 is {209, 255, 0}.
            const int s = k / 11, j = k % 11;
            const uint8_t L = uint8_t(lo), Hh = uint8_t(hi);
            const uint8_t up = uint8_t(lo + RoundByte(j * double(hi - lo) / 11));
            const uint8_t down = uint8_t(lo + RoundByte((11 - j) * double(hi - lo) / 11));
            const TILDARGBPalette sextant[6] = {{Hh, up, L},   {down, Hh, L}, {L, Hh, up},
                                                {L, down, Hh}, {up, L, Hh},   {Hh, L, down}};
            p[size_t(ring[0] + k)] = sextant[s];
        }
    }
    // Channels of red, yellow, green, cyan, blue, magenta.
    const bool hues[6][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
    // Value of a channel the hue has, then of one it lacks: yellow (h = 1) at s = 2 makes entry
    // 212 {192, 192, 0}.
    const uint8_t shades[4][2] = {{255, 192}, {255, 64}, {192, 0}, {64, 0}};
    for (int h = 0; h < 6; ++h)
        for (int s = 0; s < 4; ++s) {
            auto ch = [&](int c) { return hues[h][c] ? shades[s][0] : shades[s][1]; };
            p[size_t(206 + 4 * h + s)] = {ch(0), ch(1), ch(2)};
        }
    p[230] = {255, 96, 96};
    p[231] = {255, 255, 255};
    for (int i = 232; i < 256; ++i) {
        const uint8_t g = RoundByte((255 - i) * 256.0 / 24);
        p[size_t(i)] = {g, g, g};
    }
    return p;
}
const std::array<TILDARGBPalette, 256> Palette256 = MakePalette256();

TAlphaColor Opaque(const TILDARGBPalette& e) {
    return 0xFF000000u | (uint32_t(e.R) << 16) | (uint32_t(e.G) << 8) | e.B;
}

} // namespace

const TILDARGBPalette* ILDAPalette64Entries() {
    return Palette64.data();
}

const TILDARGBPalette* ILDAPalette256Entries() {
    return Palette256.data();
}

// The result stays below 1: 32767 gives 65535 / 65536.
float ILDACoordToFloat(int16_t v) {
    // Exact: a numerator below 2^16 over a power of two.
    return float(int32_t(v) + 32768) * (1.0f / 65536.0f);
}

// The range test comes first because a negative index would become a huge size_t. Any APalette
// other than ILDAPalette256 selects the 64 entries, whose index 0 is opaque red.
TAlphaColor ILDAPaletteColor(int32_t AIndex, int32_t APalette) {
    if (AIndex < 0 || AIndex > 255) return 0;
    if (APalette == ILDAPalette256) return AIndex == 0 ? 0 : Opaque(Palette256[size_t(AIndex)]);
    return Opaque(Palette64[size_t(std::min(AIndex, 63))]);
}

} // namespace tarvo
