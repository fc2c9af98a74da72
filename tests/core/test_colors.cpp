/*
 * Checks how the palette is filled from ini files and how single colours are computed. The fixture
 * points the global SetupPolicy at files in a temporary folder; a test writes its ini text there,
 * calls a loader and reads the result back from the global PaletteColors. The plain tests after it
 * need no folder: they check the name table, the colour arithmetic and the colorset.ini in the
 * source tree. Colours are written as alpha, red, green, blue, one byte each.
 */
#include <gtest/gtest.h>

#include "tests/core/setup_file.h"
#include "tests/core/temp_tree.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/ini/uColorSets.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uSetupFiles.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

// The two paths name files that don't exist until a test calls Write, so each test decides which
// of them the loader finds.
class ColorSets : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(tarvo::test::MakeTempFolder("tarvo-col"));
        fs::create_directories(dir);
        SetupPolicy.ColorsFileName = (dir / "colorset.ini").string();
        SetupPolicy.OverrideColorsFileName = (dir / "override-colorset.ini").string();
        setup = std::make_unique<tarvo::test::TTestSetup>(dir);
    }
    // The paths and the palette are global and outlive the fixture, so both are cleared here;
    // otherwise colours loaded by one test would still be there for the next.
    void TearDown() override {
        setup.reset();
        SetupPolicy.ColorsFileName.clear();
        SetupPolicy.OverrideColorsFileName.clear();
        for (auto& c : PaletteColors)
            c = 0;
        fs::remove_all(dir);
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // loader opens the file.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    fs::path dir;
    std::unique_ptr<tarvo::test::TTestSetup> setup;
};

TEST_F(ColorSets, AnUndefinedEntryKeepsTheBaseGreyAndDerivedEntriesFollow) {
    // clSelected refers to clRed, which is defined only on the line after it, so references must
    // resolve whatever the order. clNothing names no entry, and clCursor falls back to the base
    // grey.
    Write("colorset.ini", "[ColorSet1]\nclMainBack=$FF102030\nclSelected=clRed\nclRed=$FFEE0000\n"
                          "clCursor=clNothing\nclAudioFlow=0x00FF00\nclInvalidLink=$FF123456\n");
    LoadColors();
    EXPECT_EQ(Palette(clMainBack), 0xFF102030u);
    EXPECT_EQ(Palette(clg5), 0xFF383838u);
    EXPECT_EQ(Palette(clSelected), 0xFFEE0000u);
    EXPECT_EQ(Palette(clCursor), 0xFF383838u);
    EXPECT_EQ(Palette(clInvalidLink), 0xFFFF0000u); // derived entries override the set
    // 0x00FF00 has no alpha digits and none are added: the alpha stays 0, unlike the $FF values
    // above.
    EXPECT_EQ(Palette(clAudioModuleColor), 0x0000FF00u);
    EXPECT_EQ(Palette(clLiterAUDIOflow), LighterColor(0x0000FF00u));
    EXPECT_EQ(Palette(clLiterMIDIflow), 0xFF494949u); // LighterColor of the base grey
    EXPECT_EQ(Palette(cl3DModules), 0xFFC780E8u);
    // The file sets neither of these two, so 5 and 0.3 are the defaults.
    EXPECT_EQ(clRecursiveBackgroundIncrement.load(), 5);
    EXPECT_FLOAT_EQ(clGlobalColorBackGroundFactor.load(), 0.3f);
}

TEST_F(ColorSets, StyleChoosesTheSectionAndTheOverrideFileWins) {
    // Style 2 reads [ColorSet3]: styles count from 0, sections from 1. The factor 0,5 is written
    // with a decimal comma and must load as 0.5.
    Write("colorset.ini", "[Global]\nNumberofset=2\nSetName1=Dark\nSetName2=Light\n"
                          "[ColorSet3]\nclMainBack=$FF333333\nclRecursiveBackgroundIncrement=7\n"
                          "clGlobalColorBackGroundFactor=0,5\n");
    setup->Set({{"color style", "2"}});
    LoadColors();
    EXPECT_EQ(Palette(clMainBack), 0xFF333333u);
    EXPECT_EQ(clRecursiveBackgroundIncrement.load(), 7);
    EXPECT_FLOAT_EQ(clGlobalColorBackGroundFactor.load(), 0.5f);
    EXPECT_EQ(GetColorSetNames(), "\"Dark\",\"Light\"");
    // The override file replaces the other one rather than adding to it: it has no [Global]
    // section, so the list of names becomes empty.
    Write("override-colorset.ini", "[ColorSet3]\nclMainBack=$FF444444\n");
    LoadColorSet(2);
    EXPECT_EQ(Palette(clMainBack), 0xFF444444u);
    EXPECT_EQ(GetColorSetNames(), "");
}

TEST_F(ColorSets, MissingFileGivesTheBaseGreyAndDefaults) {
    LoadColorSet(0);
    EXPECT_EQ(Palette(clg0), 0xFF383838u);
    EXPECT_EQ(Palette(clPluginModuleColor), 0xFFBCBCCCu);
}

TEST_F(ColorSets, PaletteAccessAndCycledColours) {
    // Each entry holds its own index in the low byte, so a returned colour tells which entry it
    // was read from.
    for (int32_t i = 0; i < ColorSetCount; ++i)
        PaletteColors[i] = 0xFF000000u | static_cast<uint32_t>(i);
    EXPECT_EQ(GetPaletteColor(clHintsBack), 0xFF000000u | clHintsBack);
    // Indexes outside the palette, above or below, give clg3 instead of reading past the array.
    EXPECT_EQ(GetPaletteColor(107), Palette(clg3));
    EXPECT_EQ(GetPaletteColor(-1), Palette(clg3));
    EXPECT_EQ(GetTarvoColor(clMainBack), Palette(clMainBack));
    // Even positions step through the colours and odd ones lie eight further on, modulo 16:
    // position 3 is cl9 (1 + 8), position 17 is cl0 (8 + 8 = 16, wrapped).
    const TColorSet order[] = {cl0, cl8,  cl1, cl9,  cl2, cl10, cl3, cl11, cl4,  cl12, cl5,  cl13,
                               cl6, cl14, cl7, cl15, cl8, cl0,  cl9, cl1,  cl10, cl2,  cl11, cl3};
    for (int32_t i = 0; i < 24; ++i)
        EXPECT_EQ(GetCycledColor(i), Palette(order[i])) << i;
    for (int k = 0; k < 50; ++k) {
        const TAlphaColor c = GetRandomCycledColor();
        EXPECT_TRUE((c & 0xFF) >= cl0 && (c & 0xFF) <= cl15);
    }
}

TEST(ColorNames, TableAndLegacyPositions) {
    EXPECT_EQ(ColorSetName(0), "clg0");
    EXPECT_EQ(ColorSetName(cl3DModules), "cl3DModules");
    EXPECT_EQ(ColorSetName(107), "");
    // Names are matched with their case: the same name in lower case gives -1.
    EXPECT_EQ(ColorSetIndexOfName("clHintsBack"), 104);
    EXPECT_EQ(ColorSetIndexOfName("clhintsback"), -1);
    EXPECT_EQ(ConvertOldColorIndex(cl0), cl5);
    EXPECT_EQ(ConvertOldColorIndex(cl13), cl0);
    EXPECT_EQ(ConvertOldColorIndex(cl15), cl2);
    EXPECT_EQ(ConvertOldColorIndex(clMainBack), clMainBack);
}

TEST(ColorArithmetic, KnownValues) {
    // Rounding and limits differ between functions. FadeColorAlpha turns 127.5 into 0x7F, while
    // InterpolateColor turns 63.75 into 0x40. AddToColor clamps (0x10 - 20 gives 0), but
    // MakeColorARGB keeps the low byte (0x110 gives 0x10, -1 gives 0xFF). HueShiftTwoThirds makes
    // the colour opaque, while ShiftColorHue keeps alpha 0x80.
    const struct {
        const char* what;
        TAlphaColor got, want;
    } table[] = {
        {"HSL grey", HSLToColor(0, 0, 0.5f), 0xFF808080},
        {"invert", InvertColor(0x80102030), 0x80EFDFCF},
        {"opacity", ColorWithOpacity(0x7FFFFFFF, 0.5f), 0x00FFFFFF},
        {"alpha40", ColorAlpha40(0xFFFFFFFF), 0x66FFFFFF},
        {"flatten", FlattenAlpha(0x80FF0000), 0xFF7F0000},
        {"flatten opaque", FlattenAlpha(0xFF123456), 0xFF123456},
        {"lighter grey", LighterColor(0xFF383838), 0xFF494949},
        {"lighter keeps alpha", LighterColor(0x40383838), 0x40494949},
        {"dark red", DarkColor(0xFFFF0000), 0xFF602020},
        {"hue third", HueShiftThird(0xFFFF0000), 0xFF00FF00},
        {"hue two thirds", HueShiftTwoThirds(0x80FF0000), 0xFF0000FF},
        {"shift hue", ShiftColorHue(0x80FF0000, 2.0f / 3), 0x800000FF},
        {"very light", VeryLightColor(0xFF000000), 0xFF808080},
        {"contrast", AdjustColorContrast(0xFF10F080, 2), 0xFF00FF80},
        {"interpolate", InterpolateColor(0xFF000000, 0xFFFFFFFF, 0.5f), 0xFF808080},
        {"interpolate alpha", InterpolateColor(0x00000000, 0xFF000000, 0.25f), 0x40000000},
        {"add", AddToColor(0xFF102030, 250), 0xFFFFFFFF},
        {"subtract", AddToColor(0xFF102030, -20), 0xFF000C1C},
        {"fade", FadeColorAlpha(0xFF123456, 0.5f), 0x7F123456},
        {"fade full", FadeColorAlpha(0x80123456, 1.5f), 0x80123456},
        {"make", MakeColorARGB(0x80, 0x110, -1, 3), 0x8010FF03},
        {"saturation off", AdjustColorSat(0xFFFF0000, 0), 0xFF808080},
    };
    for (const auto& row : table)
        EXPECT_EQ(row.got, row.want) << row.what;

    float h, s, l;
    ColorToHSL(0xFFFF0000, h, s, l);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(l, 0.5f);
    ColorToHSL(0xFF0000FF, h, s, l);
    EXPECT_FLOAT_EQ(h, 2.0f / 3);
    EXPECT_EQ(ColorLuminance(0xFFFFFFFF), 1.0f);
    EXPECT_FLOAT_EQ(ColorLuminance(0xFF808080), 128.0f / 255);
    // Two levels of 5 add 10 to each colour channel: 0x10 becomes 0x1A, and alpha is unchanged.
    clRecursiveBackgroundIncrement = 5;
    EXPECT_EQ(AddRecursiveColorIncrement(0xFF101010, 2), 0xFF1A1A1Au);
    PaletteColors[clFontLight] = 0xFFEEEEEE;
    PaletteColors[clg3] = 0xFF111111;
    EXPECT_EQ(ContrastFontColor(0xFF000000), 0xFFEEEEEEu);
    EXPECT_EQ(ContrastFontColor(0xFFFFFFFF), 0xFF111111u);
    // This test has no fixture to clear the palette, so it resets the two entries itself.
    PaletteColors[clFontLight] = 0;
    PaletteColors[clg3] = 0;
}

TEST(ShippedColorSet, EveryStoredEntryIsDefinedInEverySet) {
    std::unique_ptr<TuMemIniFile> ini =
        InitLoadData(std::string(TARVO_TEST_SOURCE_DIR) + "/resources/colorset.ini", false);
    ASSERT_TRUE(ini);
    const int64_t n = ini->ReadInteger("Global", "Numberofset", 0);
    // Without this check a missing count would read as 0 and the loop would pass having tested
    // nothing.
    ASSERT_GE(n, 1);
    for (int64_t s = 1; s <= n; ++s) {
        const std::string section = "ColorSet" + std::to_string(s);
        // Stops before clInvalidLink, since that entry is derived after loading and overrides
        // whatever the file says.
        for (int32_t i = 0; i < clInvalidLink; ++i)
            EXPECT_TRUE(ini->ValueExist(section, ColorSetName(i))) << section << " " << ColorSetName(i);
    }
}

} // namespace
