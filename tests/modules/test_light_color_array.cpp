// The LED pixel layouts (their byte table over every layout) and "Color Arr to
// ArtNet": colours packed into universes, carried whole into the next universe
// at a universe's end, the ArtSync after them, sent by a headless workspace's
// light master to an Art-Net listener on loopback and read back by tshark.
#include <gtest/gtest.h>

#include <filesystem>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "modules/light/pgLight.h"
#include "modules/light/pgLightColorArray.h"
#include "modules/light/uPixelLayouts.h"
#include "tests/modules/LightRigTestSupport.h"
#include "tests/modules/OscTestSupport.h"

namespace tarvo {
namespace {

using Bytes = std::vector<uint8_t>;

TuPixel Pix(uint8_t r, uint8_t g, uint8_t b) {
    TuPixel p;
    p.R = r, p.G = g, p.B = b, p.A = 0x11;
    return p;
}

Bytes Times(const Bytes& b, int n) {
    Bytes r;
    for (int i = 0; i < n; ++i)
        r.insert(r.end(), b.begin(), b.end());
    return r;
}

TEST(PixelLayouts, EveryLayoutWritesItsBytesAndAdvancesByItsCount) {
    // R 0x50, G 0x30, B 0x70: white share m 0x30, luminance L 0x40.
    const uint8_t L = 0x40;
    const Bytes table[PixelTypeCount] = {
        {0x50, 0x30, 0x70},
        {0x70, 0x30, 0x50},
        {0x50, 0x30, 0x70, 0},
        {0, 0x50, 0x30, 0x70},
        {0x20, 0x00, 0x40, 0x30},
        {0x30, 0x20, 0x00, 0x40},
        {L},
        {L, 0, 0},
        {0x70, 0x50, 0x30},
        {0x50, 0x70, 0x30},
        {0x30, 0x70, 0x50},
        {0x30, 0x50, 0x70},
        {0, 0, 0, L},
        {L, 0, 0, 0},
        {L, L, L, L},
        {L, L, L},
        {L, L},
        {0x00, 0x20, 0x40, 0x30},
        {0x30, 0x00, 0x20, 0x40},
        {0x20, 0x00, 0x40, 0x30, 0x30},
        {0x30, 0x30, 0x20, 0x00, 0x40},
        Times({0x20, 0x00, 0x40, 0x30}, 2),
        Times({0x20, 0x00, 0x40, 0x30}, 4),
        Times({0x50, 0x30, 0x70, 0}, 4),
        Times({0x50, 0x30, 0x70, 0x30}, 4),
        {0x50, 0x30, 0x70, 0x30},
        {0x30, 0x50, 0x30, 0x70},
    };
    ASSERT_EQ(PixelTypeNames().size(), size_t(PixelTypeCount));
    for (int32_t t = 0; t < PixelTypeCount; ++t) {
        SCOPED_TRACE(PixelTypeNames()[size_t(t)]);
        TDMXByteArray u;
        u.fill(0xEE);
        int32_t index = 5;
        ASSERT_TRUE(PixelToDMXBytes(index, t, Pix(0x50, 0x30, 0x70), u));
        const int32_t n = int32_t(table[t].size());
        EXPECT_EQ(index, 5 + n);
        EXPECT_EQ(Bytes(u.begin() + 5, u.begin() + index), table[t]);
        EXPECT_EQ(u[4], 0xEE);
        EXPECT_EQ(u[size_t(index)], 0xEE);
        EXPECT_EQ(PixelTypeByteCount(t), n);
        EXPECT_EQ(PixelTypeMaxPixels(t), 512 / n);
        // The name says the count.
        EXPECT_NE(PixelTypeNames()[size_t(t)].find(std::to_string(n) + " byte"), std::string::npos);
    }
    EXPECT_EQ(PixelTypeNames()[11], "GRB 3 bytes");
    // White: the plain RGBW layout moves it all into W, MaxLum keeps the colour too.
    for (const auto& [t, want] :
         {std::pair{4, Bytes{0, 0, 0, 255}}, std::pair{25, Bytes{255, 255, 255, 255}}}) {
        TDMXByteArray u{};
        int32_t index = 0;
        PixelToDMXBytes(index, t, Pix(255, 255, 255), u);
        EXPECT_EQ(Bytes(u.begin(), u.begin() + 4), want) << t;
    }
}

TEST(PixelLayouts, OutsideTheTableAndPastTheBufferNothingIsWritten) {
    int32_t index = 0;
    TDMXByteArray u{};
    EXPECT_TRUE(PixelToDMXBytes(index, -1, Pix(1, 2, 3), u)); // as layout 0
    EXPECT_EQ(Bytes(u.begin(), u.begin() + 3), (Bytes{1, 2, 3}));
    for (int32_t t : {-2, 27, 1000}) {
        index = 0;
        EXPECT_FALSE(PixelToDMXBytes(index, t, Pix(1, 2, 3), u));
        EXPECT_EQ(index, 0);
        EXPECT_EQ(PixelTypeByteCount(t), 3);
        EXPECT_EQ(PixelTypeMaxPixels(t), 170);
    }
    // 16 bytes at 500 would pass byte 512.
    u.fill(0xEE);
    index = 500;
    EXPECT_FALSE(PixelToDMXBytes(index, 22, Pix(9, 9, 9), u));
    EXPECT_EQ(index, 500);
    EXPECT_EQ(std::count(u.begin(), u.end(), 0xEE), 512);
    index = 496;
    EXPECT_TRUE(PixelToDMXBytes(index, 22, Pix(9, 9, 9), u));
    EXPECT_EQ(index, 512);
}

// ---- the module --------------------------------------------------------------------------

class ColorArrayToArtNet : public testing::LightRigTest {
  protected:
    TpgLight_Color_Array_To_ArtNet* Mod = nullptr;

    void SetUp() override {
        LightRigTest::SetUp();
        for (const TModuleKind& k : LightModuleKinds())
            if (k.Num == 583)
                Mod = dynamic_cast<TpgLight_Color_Array_To_ArtNet*>(k.Create(Patch, 0, 0, -1, -1));
        ASSERT_NE(Mod, nullptr);
        // Off the plot's own universe, whose frame the light master sends on its own schedule.
        Mod->UniverseBase->SetValue(10, false);
        Flush();
    }
    std::vector<Bytes> Flush() { return LightRigTest::Flush(64); }
    // N colours, colour i = 0xFF000000 + i (R 0, G i >> 8, B i & 0xFF).
    void Colors(int32_t N) {
        TEVT ev(nullptr, std::max(1, N));
        ev.setLen(N);
        for (int32_t i = 0; i < N; ++i)
            ev.SetRawCell(i, 0xFF000000u + uint32_t(i));
        Mod->ColorArray->SetEVTValue(&ev);
    }
    static int OpCode(const Bytes& d) { return d[8] | d[9] << 8; }
    // The DMX packets of what arrived; ASyncs counts the ArtSyncs (they come last).
    static std::vector<Bytes> Universes(const std::vector<Bytes>& AGot, int* ASyncs) {
        std::vector<Bytes> r;
        *ASyncs = 0;
        for (const Bytes& d : AGot) {
            if (OpCode(d) == 0x5200) {
                ++*ASyncs;
                continue;
            }
            EXPECT_EQ(*ASyncs, 0) << "a universe after the ArtSync";
            if (OpCode(d) == 0x5000) r.push_back(d);
        }
        return r;
    }
    // Where pixel colour i lies: its B byte (RGB order, G 0 below 256).
    static int PixelAt(const Bytes& d, int AChannel) { return Slot(d, AChannel + 2); }
};

TEST_F(ColorArrayToArtNet, ColoursFillUniversesFromTheBaseThenOneArtSync) {
    EXPECT_EQ(Mod->GetCaption(), "Color Arr to ArtNet");
    struct TCase {
        int32_t colors, start;
        std::vector<int> pixelsPerUniverse;
    } cases[] = {
        {340, 1, {170, 170}},
        {341, 1, {170, 170, 1}},
        {340, 4, {169, 170, 1}},
        {0, 1, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.colors) + " colours from channel " + std::to_string(c.start));
        Mod->startChannel->SetValueNoCallBack(float(c.start));
        Colors(c.colors);
        int syncs = 0;
        const std::vector<Bytes> u = Universes(Flush(), &syncs);
        EXPECT_EQ(syncs, 1);
        ASSERT_EQ(u.size(), c.pixelsPerUniverse.size());
        int first = 0;
        for (size_t k = 0; k < u.size(); ++k) {
            EXPECT_EQ(Universe(u[k]), 10 + int(k));
            const int at = k == 0 ? c.start : 1;
            const int n = c.pixelsPerUniverse[k];
            EXPECT_EQ(PixelAt(u[k], at), first & 0xFF);
            EXPECT_EQ(Slot(u[k], at + 1), first >> 8);
            EXPECT_EQ(PixelAt(u[k], at + 3 * (n - 1)), (first + n - 1) & 0xFF);
            // Nothing after the last pixel of the universe.
            for (int ch = at + 3 * n; ch <= 512; ++ch)
                ASSERT_EQ(Slot(u[k], ch), 0) << ch;
            first += n;
        }
    }
}

TEST_F(ColorArrayToArtNet, APixelThatWouldPassByte512StartsTheNextUniverse) {
    struct TCase {
        const char* name;
        int32_t start, perUniverse, colors;
        std::vector<int> pixels;
    } cases[] = {
        {"start channel 511", 511, 170, 2, {0, 2}},
        {"512 per universe in RGB", 1, 512, 171, {170, 1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Mod->startChannel->SetValueNoCallBack(float(c.start));
        Mod->nbpixels->SetValueNoCallBack(float(c.perUniverse));
        Colors(c.colors);
        int syncs = 0;
        const std::vector<Bytes> u = Universes(Flush(), &syncs);
        ASSERT_EQ(u.size(), c.pixels.size());
        int first = 0;
        for (size_t k = 0; k < u.size(); ++k) {
            ASSERT_EQ(u[k].size(), 18u + 512u);
            const int n = c.pixels[k];
            const int lastByte = (k == 0 ? c.start - 1 : 0) + 3 * n;
            if (n > 0) {
                EXPECT_EQ(PixelAt(u[k], lastByte - 2), (first + n - 1) & 0xFF);
            }
            // Pixel bytes end at the pixel's end: no partial pixel at 511 and 512.
            for (int ch = lastByte + 1; ch <= 512; ++ch)
                ASSERT_EQ(Slot(u[k], ch), 0) << ch;
            first += n;
        }
        // The first pixel of the next universe is at channel 1.
        if (c.pixels[0] == 0) {
            EXPECT_EQ(PixelAt(u[1], 1), 0);
        }
    }
}

TEST_F(ColorArrayToArtNet, APixelTypeLowersTheUniverseSizeAndWritesItsLayout) {
    Mod->nbpixels->SetValueNoCallBack(170);
    Mod->pixelType->setItemIndex(22); // "RGBW 4x 16 bytes"
    Mod->CallBack(Mod->pixelType, 0, idPixelTypeChanged, 0);
    EXPECT_EQ(Mod->nbpixels->EVT->GetIntegerValue(), 32);
    // A layout with fewer bytes raises the maximum and keeps the value.
    Mod->pixelType->setItemIndex(11); // "GRB 3 bytes"
    Mod->CallBack(Mod->pixelType, 0, idPixelTypeChanged, 0);
    EXPECT_EQ(Mod->nbpixels->EVT->GetIntegerValue(), 32);
    EXPECT_EQ(Mod->nbpixels->EVT->FMax, 170);
    Flush();
    TEVT ev(nullptr, 1);
    ev.SetRawCell(0, 0xFF503070u);
    Mod->ColorArray->SetEVTValue(&ev);
    int syncs = 0;
    const std::vector<Bytes> u = Universes(Flush(), &syncs);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(Slot(u[0], 1), 0x30);
    EXPECT_EQ(Slot(u[0], 2), 0x50);
    EXPECT_EQ(Slot(u[0], 3), 0x70);
}

TEST_F(ColorArrayToArtNet, NothingGoesOutWhenOffOrWithoutLightEvenNoArtSync) {
    Colors(3);
    EXPECT_FALSE(Flush().empty());
    Mod->OnOff->SetValueNoCallBack(0);
    Colors(3);
    EXPECT_TRUE(Flush().empty());
    Mod->OnOff->SetValueNoCallBack(1);
    KioskPolicy.ModeNoLight = -1;
    Colors(3);
    EXPECT_TRUE(Flush().empty());
    KioskPolicy.ModeNoLight = 0;
    // Outside a workspace with a light master it stays silent too.
    List.mainWorkspace->DMXPanel = nullptr;
    Colors(3);
    EXPECT_TRUE(Flush().empty());
    List.mainWorkspace->DMXPanel = M.get();
}

TEST_F(ColorArrayToArtNet, TsharkReadsTheUniversesAndTheSync) {
    if (!testing::OnPath("tshark")) GTEST_SKIP() << "tshark missing";
    Mod->UniverseBase->SetValue(300, false);
    Flush();
    Colors(171);
    const std::vector<Bytes> got = Flush();
    ASSERT_EQ(got.size(), 3u);
    const std::string dir = ::testing::TempDir() + "color_array_pcap";
    std::filesystem::create_directories(dir);
    const std::string pcap = dir + "/out.pcap";
    std::vector<std::pair<uint16_t, Bytes>> packets;
    for (const Bytes& d : got)
        packets.push_back({6454, d});
    testing::WritePcap(pcap, packets);
    {
        testing::TTool t({"tshark", "-r", pcap, "-o", "dmx_chan.dmx_disp_chan_val_type:Hexadecimal", "-o",
                          "dmx_chan.dmx_disp_chan_nr_type:Decimal", "-V"},
                         dir + "/out.txt");
        t.Wait();
    }
    const std::string out = test::ReadBytes(dir + "/out.txt");
    // Pixels 0, 1 and 165..169 in the first universe (nothing in 511 and 512), pixel 170 in the second.
    for (const char* want :
         {"ArtDMX (0x5000)", "Universe: 300", "Universe: 301", "ArtSync (0x5200)", "Length: 512",
          "      1:  0x00 0x00 0x00 0x00 0x00 0x01 0x00",
          "    497:  0x00 0xa5 0x00 0x00 0xa6 0x00 0x00 0xa7  0x00 0x00 0xa8 0x00 0x00 0xa9 0x00 0x00 \n",
          "      1:  0x00 0x00 0xaa 0x00"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out.substr(0, 4000);
    EXPECT_EQ(out.find("Malformed"), std::string::npos);
}

} // namespace
} // namespace tarvo
