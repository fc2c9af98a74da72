// The shared laser definitions: both palettes entry by entry where their
// construction turns (ring starts, sextant steps, shades, greys), the
// coordinate conversion, and the routines that split and dim laser frames.
#include <gtest/gtest.h>

#include <cstring>

#include "modules/laser/pgLaserPlayer.h"
#include "modules/laser/uILDADefinitions.h"
#include "modules/laser/uLaserPoints.h"
#include "primitives/TuFrame.h"

namespace tarvo::testing {
namespace {

constexpr TAlphaColor Rgb(uint32_t rgb) {
    return 0xFF000000u | rgb;
}

TEST(ILDADefinitions, Palette256Entries) {
    const struct {
        int32_t Index;
        TAlphaColor Color;
    } cases[] = {
        {0, 0}, // blanked, not black
        {1, Rgb(0xFFFFFF)},
        {2, Rgb(0xFF0000)},
        {3, Rgb(0xFFFF00)},
        {4, Rgb(0x00FF00)},
        {5, Rgb(0x00FFFF)},
        {6, Rgb(0x0000FF)},
        {7, Rgb(0xFF00FF)},
        {8, Rgb(0xFF8080)},  // pale ring starts at red
        {9, Rgb(0xFF8C80)},  // (255, 140, 128)
        {18, Rgb(0xFFF380)}, // last step of the first sextant
        {19, Rgb(0xFFFF80)}, // second sextant: down from hi
        {20, Rgb(0xF3FF80)},
        {73, Rgb(0xFF808C)}, // back towards red
        {74, Rgb(0xFF0000)},
        {77, Rgb(0xFF4600)}, // (255, 70, 0)
        {140, Rgb(0x800000)},
        {141, Rgb(0x800C00)}, // (128, 12, 0)
        {205, Rgb(0x80000C)},
        {206, Rgb(0xFFC0C0)},
        {207, Rgb(0xFF4040)},
        {208, Rgb(0xC00000)},
        {209, Rgb(0x400000)},
        {210, Rgb(0xFFFFC0)},
        {229, Rgb(0x400040)},
        {230, Rgb(0xFF6060)},
        {231, Rgb(0xFFFFFF)},
        {232, Rgb(0xF5F5F5)},
        {243, Rgb(0x808080)},
        {255, Rgb(0x000000)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ILDAPaletteColor(c.Index, ILDAPalette256), c.Color) << c.Index;
}

TEST(ILDADefinitions, Palette64AndIndexesOutsideTheRange) {
    EXPECT_EQ(ILDAPaletteColor(0, ILDAPalette64), Rgb(0xFF0000));
    EXPECT_EQ(ILDAPaletteColor(9, ILDAPalette64), Rgb(0xFF9000));
    EXPECT_EQ(ILDAPaletteColor(63, ILDAPalette64), Rgb(0xFF2020));
    EXPECT_EQ(ILDAPaletteColor(200, ILDAPalette64), ILDAPaletteColor(63, ILDAPalette64));
    // Any palette value but 1 is the 64-entry one.
    EXPECT_EQ(ILDAPaletteColor(31, 7), Rgb(0x00FFFF));
    for (int32_t pal : {ILDAPalette64, ILDAPalette256})
        for (int32_t i : {-1, 256, 1000, INT32_MIN})
            EXPECT_EQ(ILDAPaletteColor(i, pal), 0u) << pal << " " << i;
}

TEST(ILDADefinitions, CoordinatesToUnitFloats) {
    EXPECT_EQ(ILDACoordToFloat(-32768), 0.0f);
    EXPECT_EQ(ILDACoordToFloat(0), 0.5f);
    EXPECT_EQ(ILDACoordToFloat(32767), 65535.0f / 65536.0f);
}

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST(ILDADefinitions, SplitIntoTheThreeArrays) {
    TuILDAFrame f;
    f.frame = {
        {0.1f, 0.2f, 0.3f, 0}, {0.4f, 0.5f, 0.6f, 0xFFFF0000u}, {0.7f, 0.8f, 0.9f, 0}, {1, 1, 1, Rgb(1)}};
    f.size = 3; // the last entry is not in use
    TEVT xyz(nullptr, 1), colors(nullptr, 1), status(nullptr, 1);
    SplitLaserPoints(f, xyz, colors, status);
    ASSERT_EQ(xyz.Flen, 9);
    ASSERT_EQ(colors.Flen, 3);
    ASSERT_EQ(status.Flen, 3);
    const float st[3] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(status.Pvalue[i], st[i]) << i;
        EXPECT_EQ(Bits(colors.Pvalue[i]), f.frame[size_t(i)].Color) << i;
        EXPECT_EQ(xyz.Pvalue[3 * i + 2], f.frame[size_t(i)].Z) << i;
    }
    // A lit colour with a low alpha is still lit; alpha 0 with colour bits is blanked.
    f.frame = {{0, 0, 0, 0x01000000u}, {0, 0, 0, 0x00FFFFFFu}};
    f.size = 2;
    SplitLaserPoints(f, xyz, colors, status);
    EXPECT_EQ(status.Pvalue[0], 1.0f);
    EXPECT_EQ(status.Pvalue[1], 0.0f);
    // An empty frame empties the arrays.
    f.size = 0;
    SplitLaserPoints(f, xyz, colors, status);
    EXPECT_EQ(xyz.Flen, 0);
    EXPECT_EQ(colors.Flen, 0);
    EXPECT_EQ(status.Flen, 0);
}

TEST(ILDADefinitions, DimmingScalesEveryLitPointAfterTheFirst) {
    TuILDAFrame f;
    f.frame = {{0, 0, 0, Rgb(0xFFFFFF)}, {0, 0, 0, Rgb(0xFFFFFF)}, {0, 0, 0, 0}, {0, 0, 0, 0x80FF8001u}};
    f.size = 4;
    DimLaserColors(f, 0.5f); // round(127.5) = 128
    EXPECT_EQ(f.frame[1].Color, Rgb(0x808080));
    // The first point carries the frame's blanking colour: kept as it is.
    EXPECT_EQ(f.frame[0].Color, Rgb(0xFFFFFF));
    EXPECT_EQ(f.frame[2].Color, 0u);
    EXPECT_EQ(f.frame[3].Color, 0x80804000u); // alpha kept, 255*128/255, 128*128/255, 1*128/255
    DimLaserColors(f, 0.0f);
    EXPECT_EQ(f.frame[0].Color, Rgb(0xFFFFFF));
    EXPECT_EQ(f.frame[1].Color, 0xFF000000u);
}

TEST(ILDADefinitions, AnEmptyFrameDrawsOpaqueBlack) {
    TuILDAFrame f;
    std::vector<TuPixel> px(16 * 8);
    for (TuPixel& p : px)
        p.I = 0x12345678u;
    DrawLaserFrame(f, px.data(), 16, 8);
    for (const TuPixel& p : px)
        ASSERT_EQ(p.I, PixelOpaqueBlack);
}

} // namespace
} // namespace tarvo::testing
