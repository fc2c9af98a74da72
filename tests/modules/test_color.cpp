// Colour operators: conversions of single colours and channels against the
// worked values, lengths of mixed inputs, and round trips through RGB, CMYK
// and HSL that come back within one unit per channel.
#include <cmath>
#include <cstring>
#include <limits>

#include "controls/standard/uListbox.h"
#include "controls/base/uControlServices.h"
#include "core/model/uColors.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

// This NaN stands for bad input in the case tables. Results are not compared with it as floats,
// since NaN is unequal to itself.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A colour travels through an event as the raw bits of a float. The bytes are copied because a
// numeric conversion would round large values and change the colour.
float C(uint32_t argb) {
    float f;
    std::memcpy(&f, &argb, 4);
    return f;
}
// Colours are compared as integers, not as floats. Opaque red 0xFFFF0000, for example, is a NaN
// pattern when read as a float, so an equality test on it would fail even for identical bits.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
E Colors(const std::vector<uint32_t>& c) {
    std::vector<float> v;
    for (uint32_t x : c)
        v.push_back(C(x));
    return E(v);
}

class ColorOps : public ModulesTest {
  protected:
    // Selects a list item, then delivers the control message by hand with the given Id, which need
    // not equal the terminal number. The assertion leaves just this helper on failure, and the
    // calling test goes on.
    void SetMode(TuModule* m, int32_t Terminal, int32_t Item, intptr_t Id) {
        auto* b = dynamic_cast<TuListBox*>(T(m, Terminal));
        ASSERT_NE(b, nullptr);
        b->setItemIndex(Item);
        m->CallBack(m, MsgControl, Id, 0);
    }
    // The length is asserted first, so the loop cannot read past the received values.
    static void ExpectColors(const E& got, const std::vector<uint32_t>& want) {
        ASSERT_EQ(got.Len, int32_t(want.size()));
        size_t i = 0;
        for (uint32_t w : want) {
            EXPECT_EQ(Bits(got.V[i]), w) << std::hex << "element " << i << " got " << Bits(got.V[i]);
            ++i;
        }
    }
};

TEST_F(ColorOps, ChannelsToColours) {
    struct Case {
        const char* Name;
        int32_t Num;
        std::vector<std::pair<int32_t, E>> Feeds; // terminal, event
        int32_t Out;
        std::vector<uint32_t> Want;
    };
    // Worked values: 0.5 * 255 = 127.5 rounds to 0x80. In the longest-channel case red {1, 0}
    // starts again at its third element, giving 1 there, while green supplies 0.5. Legacy RGB
    // keeps the low byte instead of limiting: 1.2 * 255 = 306 = 0x132 gives 0x32, and -0.004 * 255
    // truncates to -1, giving 0xFF. In HSL an L of 1 is the pure colour and 2 is white.
    const std::vector<Case> cases = {
        {"RGB", 376, {{0, {1}}, {1, {0.5f}}, {2, {0}}, {3, {1}}}, 4, {0xFFFF8000}},
        {"RGB limits", 376, {{0, {1.5f}}, {1, {-1}}, {2, {NaN}}}, 4, {0xFFFF0000}},
        {"RGB longest channel",
         376,
         {{0, {1, 0}}, {1, {0, 1, 0.5f}}},
         4,
         {0xFFFF0000, 0xFF00FF00, 0xFFFF8000}},
        {"RGB Legacy wraps", 704, {{0, {1.2f}}, {1, {-0.004f}}, {2, {0}}}, 4, {0xFF32FF00}},
        {"RGB Legacy huge", 704, {{0, {1e30f}}, {1, {-1e30f}}, {2, {NaN}}}, 4, {0xFFFF0000}},
        {"RGB Legacy A does not count", 704, {{3, {1, 1, 1}}, {0, {1}}}, 4, {0xFFFF0000}},
        {"CMYK zero is white", 480, {{3, {1}}, {3, {0}}}, 4, {0xFFFFFFFF}},
        {"CMYK", 480, {{0, {1}}, {1, {0.5f}}, {2, {0}}, {3, {0.5f}}}, 4, {0xFF004080}},
        {"HSL red", 477, {{0, {0}}, {1, {1}}, {2, {1}}, {3, {1}}}, 4, {0xFFFF0000}},
        {"HSL green", 477, {{0, {1.0f / 3}}, {1, {1}}, {2, {1}}}, 4, {0xFF00FF00}},
        {"HSL white", 477, {{0, {0}}, {1, {1}}, {2, {2}}}, 4, {0xFFFFFFFF}},
        {"HSL negative turn", 477, {{0, {-2.0f / 3}}, {1, {1}}, {2, {1}}}, 4, {0xFF00FF00}},
        {"HSL Legacy H 1 is red", 478, {{0, {1}}, {1, {1}}, {2, {1}}}, 4, {0xFFFF0000}},
        {"HSL NaN hue", 477, {{0, {NaN}}, {1, {1}}, {2, {1}}}, 4, {0xFFFF0000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TuModule* m = MakeNum(c.Num);
        // Feeds arrive one at a time in list order and the outlet is read after the last, so a
        // terminal listed twice ends with its second value.
        for (const auto& [t, e] : c.Feeds)
            Feed(m, t, e);
        ExpectColors(Out(m, c.Out), c.Want);
    }
}

TEST_F(ColorOps, ColoursToChannels) {
    struct Case {
        const char* Name;
        int32_t Num;
        std::vector<uint32_t> In;
        int32_t InT, Mode;
        std::vector<std::pair<int32_t, E>> Want; // terminal, event
    };
    const float k128 = 128.0f / 255;
    // RGBW moves the part common to red, green and blue into W, so grey 0x80 leaves those three at
    // 0. For CMYK 0x004080 the largest byte is 128, so K = 1 - 128/255 and M = 1 - 64/128 = 0.5.
    // Black has no such largest byte to divide by and must give C, M and Y of 0.
    const std::vector<Case> cases = {
        {"RGB", 376, {0x80FF4000}, 4, -1, {{3, {k128}}, {0, {1}}, {1, {64.0f / 255}}, {2, {0}}}},
        {"Legacy RGB", 375, {0xFFFFFF00}, 0, 0, {{1, {1}}, {2, {1}}, {3, {0}}, {4, {0}}, {5, {1}}}},
        {"Legacy RGBW",
         375,
         {0x40808080},
         0,
         1,
         {{1, {0}}, {2, {0}}, {3, {0}}, {4, {k128}}, {5, {64.0f / 255}}}},
        {"CMYK black", 480, {0xFF000000}, 4, -1, {{0, {0}}, {1, {0}}, {2, {0}}, {3, {1}}}},
        {"CMYK", 480, {0xFF004080}, 4, -1, {{0, {1}}, {1, {0.5f}}, {2, {0}}, {3, {1 - k128}}}},
        {"HSL red", 477, {0xFFFF0000}, 4, -1, {{0, {0}}, {1, {1}}, {2, {1}}, {3, {1}}}},
        {"HSL Legacy red", 478, {0xFFFF0000}, 4, -1, {{0, {0}}, {1, {1}}, {2, {1}}}},
        {"HSL empty", 477, {}, 4, -1, {{0, E::Empty()}, {3, E::Empty()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TuModule* m = MakeNum(c.Num);
        // A Mode of -1 leaves the module as created. Otherwise the mode is chosen before the
        // colour arrives, so the conversion already uses it.
        if (c.Mode >= 0) SetMode(m, 6, c.Mode, 0);
        Feed(m, c.InT, Colors(c.In));
        for (const auto& [t, e] : c.Want)
            EXPECT_TRUE(Equal(Out(m, t), e)) << t << ": " << Show(Out(m, t)) << " want " << Show(e);
    }
}

TEST_F(ColorOps, FormatsDimmerComplementaryAndPalette) {
    TuModule* fmt = MakeNum(862);
    // Item 2 swaps red and blue: 0x10 and 0x30 change places while green 0x20 and alpha 0x80 stay.
    SetMode(fmt, 2, 2, 2);
    Feed(fmt, 0, Colors({0x80102030}));
    ExpectColors(Out(fmt, 1), {0x80302010});
    // Item 6 puts Y, U and V in the red, green and blue bytes, so white becomes 255, 0, 0.
    SetMode(fmt, 2, 6, 2);
    Feed(fmt, 0, Colors({0xFFFFFFFF, 0xFF0000FF}));
    ExpectColors(Out(fmt, 1), {0xFFFF0000, 0xFF1B6F00}); // Y 27, U 111, V 0
    EXPECT_TRUE(T(fmt, 1)->DontNeedSave);

    TuModule* dim = MakeNum(592);
    // Half of 0x80, 0x40 and 0x20 is 0x40, 0x20 and 0x10, with alpha untouched. Outlet 3 gives the
    // dimmed red as a fraction, 64/255.
    Feed(dim, 1, {0.5f});
    Feed(dim, 0, Colors({0xFF804020}));
    ExpectColors(Out(dim, 2), {0xFF402010});
    EXPECT_TRUE(Equal(Out(dim, 3), {64.0f / 255}));
    // Two dimmer values over a single colour give two colours, so the colour is reused for the
    // second value. There 10 * -1 = -10, whose low byte is 0xF6.
    Feed(dim, 1, {0.3f, -1});
    Feed(dim, 0, Colors({0xFF0A0A0A}));
    ExpectColors(Out(dim, 2), {0xFF030303, 0xFFF6F6F6}); // truncated; -10 keeps its low byte
    // An empty dimmer empties all the outlets even though the colour inlet still holds a colour.
    Feed(dim, 1, E::Empty());
    for (int32_t t = 2; t <= 6; ++t)
        EXPECT_EQ(Out(dim, t).Len, 0) << t;

    // Each colour byte becomes 255 minus itself, so 0x12 gives 0xED, and alpha is kept.
    TuModule* comp = MakeNum(479);
    Feed(comp, 0, Colors({0x80FF0000, 0x00123456}));
    comp->CallBack(comp, MsgControl, 0, 0); // its inlet reports through the main queue
    ExpectColors(Out(comp, 1), {0x8000FFFF, 0x00EDCBA9});

    TuModule* pal = MakeNum(399);
    EXPECT_EQ(T(pal, 0)->SavedName, "color num");
    // Numbers wrap in a cycle of 32, so -1 and 31 give the same colour. 2.5 counts as 2 and NaN as
    // 0. 1e30 is limited to the largest 64-bit integer, whose remainder by 32 is 31.
    Feed(pal, 0, {0, 1, 2, 3, -1, 31, 2.5f, NaN, 1e30f});
    const E got = Out(pal, 1);
    ASSERT_EQ(got.Len, 9);
    const uint32_t want[] = {Palette(cl0), Palette(cl8),  Palette(cl1),
                             Palette(cl9), Palette(cl15), Palette(cl15),
                             Palette(cl1), Palette(cl0),  GetCycledColor(int32_t(INT64_MAX % 32))};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Bits(got.V[size_t(i)]), want[i]) << i;
}

// Every 4th byte value of each channel through the colour-to-channels and
// channels-to-colour directions comes back within one unit.
TEST_F(ColorOps, RoundTripsWithinOneUnit) {
    // The steps 17, 51 and 15 all divide 255, so each channel reaches both 0 and 255. That makes
    // 16 * 6 * 18 = 1728 colours, with alpha running opposite to red.
    std::vector<float> cols;
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 15)
                cols.push_back(C(MakeColorARGB(uint8_t(255 - r), r, g, b)));
    struct Trip {
        int32_t Num, ColorT, FirstChannel, Channels;
        bool KeepsAlpha;
    };
    // The fourth CMYK channel is K, so alpha has no channel to travel through and is left out of
    // that comparison.
    for (const Trip& t : {Trip{376, 4, 0, 4, true}, Trip{480, 4, 0, 4, false}, Trip{477, 4, 0, 4, true}}) {
        SCOPED_TRACE(t.Num);
        // Separate modules split and join, so the colour read back must have been rebuilt from the
        // channels and cannot be the input still held by the first module.
        TuModule* split = MakeNum(t.Num);
        TuModule* join = MakeNum(t.Num);
        Feed(split, t.ColorT, E(cols));
        // The channels go into the other module one by one, as wires deliver them.
        for (int32_t k = 0; k < t.Channels; ++k)
            Feed(join, t.FirstChannel + k, Out(split, t.FirstChannel + k));
        const E back = Out(join, t.ColorT);
        ASSERT_EQ(back.Len, int32_t(cols.size()));
        int worst = 0;
        for (size_t i = 0; i < cols.size(); ++i) {
            const uint32_t a = Bits(cols[i]), b = Bits(back.V[i]);
            // Shifts 0, 8, 16 and 24 pick blue, green, red and alpha. Comparing byte by byte keeps
            // a one-unit difference from looking large when it crosses into the next byte.
            for (int s = 0; s < 32; s += 8) {
                if (s == 24 && !t.KeepsAlpha) continue;
                worst = std::max(worst, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
            }
        }
        EXPECT_LE(worst, 1);
    }
}

TEST_F(ColorOps, NewModulesShowTheirStartingColours) {
    EXPECT_EQ(Bits(Out(MakeNum(477), 4).V[0]), 0xFFFF0000u);
    // Legacy at H 0: a turn of -1/12 from red.
    const uint32_t legacy = Bits(Out(MakeNum(478), 4).V[0]);
    EXPECT_EQ(legacy & 0xFFFFFF00u, 0xFFFF0000u);
    // A twelfth of a turn is half of the sixth between red and magenta, so blue is 127.5. The
    // tolerance accepts 127 or 128.
    EXPECT_NEAR(int(legacy & 0xFF), 127.5, 0.5);
    EXPECT_EQ(Bits(Out(MakeNum(704), 4).V[0]), 0xFF000000u);
    EXPECT_EQ(Bits(Out(MakeNum(223), 0).V[0]), Palette(clDataFlow));
    EXPECT_EQ(T(MakeNum(223), 1)->SavedName, "open selector");
}

TEST_F(ColorOps, OpenPaletteHandsTheOutletToTheColourChooser) {
    TuModule* m = MakeNum(223);
    TuControlBase* target = nullptr;
    // The hook holds a reference to a local variable, so it is cleared right after the call and
    // cannot outlive it.
    ControlServices().SetColorChooserTarget = [&](TuControlBase* C) { target = C; };
    m->CallBack(m, MsgControl, 1, 0);
    ControlServices().SetColorChooserTarget = nullptr;
    EXPECT_EQ(target, T(m, 0));
    // The swatch shows the colour the outlet holds.
    T(m, 0)->EVT->SetRawCell(0, 0xFF336699);
    // The message for terminal 0 is sent by hand after the cell is written, and it brings the
    // swatch colour up to date.
    m->CallBack(m, MsgControl, 0, 0);
    EXPECT_EQ(T(m, 0)->FaderColor, 0xFF336699u);
}

} // namespace
} // namespace tarvo::testing
