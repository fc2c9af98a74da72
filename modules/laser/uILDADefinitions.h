#pragma once
// What every module handling laser frames shares: the frame container, the
// records of ILDA files as they lie in the file (multi-byte values big-endian
// there; the reader swaps them), the two colour palettes of the indexed
// formats and the conversion of ILDA coordinates to unit floats.
//
// Threads: no state; any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/model/uColors.h"
#include "core/model/uEVT.h"

namespace tarvo {

// One frame: size points of frame are in use; frame may be longer.
struct TuILDAFrame {
    TuILDAFrameArray frame;
    int32_t size = 0;
};
using PTuILDAFrame = TuILDAFrame*;
using TuILDAFrames = std::vector<TuILDAFrame>;
using PTuILDAFrames = TuILDAFrames*;

#pragma pack(push, 1)
struct TILDAHeader {
    char ilda[4];
    uint8_t reserved1[3];
    uint8_t format;
    char name[8];
    char company[8];
    uint16_t numOfRecords;
    uint16_t number;
    uint16_t totalFrames;
    uint8_t Projector;
    uint8_t reserved2;
};
// 3-D, indexed colour.
struct TILDAFormat0 {
    int16_t X, Y, Z;
    uint8_t status;
    uint8_t ColorIndex;
};
// 2-D, indexed colour.
struct TILDAFormat1 {
    int16_t X, Y;
    uint8_t status;
    uint8_t ColorIndex;
};
// One palette entry.
struct TILDARGBPalette {
    uint8_t R, G, B;
};
using TILDAFormat2 = TILDARGBPalette;
using PTILDARGBPalette = TILDARGBPalette*;
// 3-D, true colour.
struct TILDAFormat4 {
    int16_t X, Y, Z;
    uint8_t status;
    uint8_t B, G, R;
};
// 2-D, true colour.
struct TILDAFormat5 {
    int16_t X, Y;
    uint8_t status;
    uint8_t B, G, R;
};
#pragma pack(pop)
static_assert(sizeof(TILDAHeader) == 32);
static_assert(sizeof(TILDAFormat0) == 8);
static_assert(sizeof(TILDAFormat1) == 6);
static_assert(sizeof(TILDAFormat2) == 3);
static_assert(sizeof(TILDAFormat4) == 10);
static_assert(sizeof(TILDAFormat5) == 8);
static_assert(offsetof(TILDAHeader, format) == 7 && offsetof(TILDAHeader, company) == 16 &&
              offsetof(TILDAHeader, numOfRecords) == 24 && offsetof(TILDAHeader, totalFrames) == 28 &&
              offsetof(TILDAHeader, Projector) == 30);
static_assert(offsetof(TILDAFormat0, status) == 6 && offsetof(TILDAFormat4, R) == 9 &&
              offsetof(TILDAFormat5, B) == 5);

// Palette choices of the player's "palette" list.
inline constexpr int32_t ILDAPalette64 = 0;
inline constexpr int32_t ILDAPalette256 = 1;

// The format's default palette (64 entries) and the 256-entry one.
const TILDARGBPalette* ILDAPalette64Entries();
const TILDARGBPalette* ILDAPalette256Entries();

// (v + 32768) / 65536: -32768 is 0, 0 is 0.5.
float ILDACoordToFloat(int16_t v);
// Opaque colour of a palette entry: the 256-entry palette blanks index 0, the
// 64-entry one takes min(index, 63). An index outside 0..255 gives a blanked
// point (0) whatever the palette.
TAlphaColor ILDAPaletteColor(int32_t AIndex, int32_t APalette);

} // namespace tarvo
