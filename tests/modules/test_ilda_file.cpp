// ILDA laser files: the five formats as an independent script writes them
// (tests/modules/reference/make_ilda_files.py), hostile files refused or
// bounded, the default palette's anchors, the writer giving files back byte
// for byte, and the fuzz target's kept inputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/ilda_fuzz_body.h"
#include "modules/laser/uILDAFile.h"
#include "modules/laser/uILDAWriter.h"

namespace tarvo {
namespace {

const std::string Reference = std::string(TARVO_TEST_SOURCE_DIR) + "/tests/modules/reference/ilda/";

std::vector<uint8_t> Bytes(const std::string& APath) {
    std::ifstream f(APath, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

constexpr TAlphaColor Pal64(int i) {
    return i == 0    ? 0xFFFF0000u
           : i == 16 ? 0xFFFFFF00u
           : i == 24 ? 0xFF00FF00u
           : i == 31 ? 0xFF00FFFFu
           : i == 40 ? 0xFF0000FFu
           : i == 48 ? 0xFFFF00FFu
           : i == 56 ? 0xFFFFFFFFu
                     : 0xFFFF2020u;
}

struct TPoint {
    float X, Y, Z;
    TAlphaColor Color;
};
struct TFileCase {
    const char* File;
    int32_t Palette;
    int32_t Frames;
    int32_t Frame; // the frame checked
    std::vector<TPoint> Points;
};

const float Top = 65535.0f / 65536.0f;

TEST(ILDAFile, TheFiveFormatsReadToTheirPoints) {
    const std::vector<TFileCase> cases = {
        {"format0.ild",
         0,
         2,
         0,
         {{0, 1, 0, Pal64(0)},
          {0.5f, 0.5f, 0.5f, Pal64(16)},
          {Top, 1 - Top, Top, 0},                                      // blanking bit
          {32868 / 65536.0f, 1 - 32668 / 65536.0f, 0.5f, Pal64(63)}}}, // index 200 is 63
        {"format0.ild", 0, 2, 1, {{0.5f, 0.5f, 0.5f, Pal64(56)}}},
        {"format1.ild", 0, 1, 0, {{0, 1, 0, Pal64(31)}, {0.5f, 0.5f, 0, 0}, {0.75f, 0.75f, 0, Pal64(48)}}},
        // The leading palette takes no frame; the count is that of the frames.
        // Its three colours serve indexes 0 to 2, the chosen palette the rest.
        {"format2.ild", 0, 3, 2, {{32771 / 65536.0f, 1 - 32771 / 65536.0f, 0, Pal64(63)}}},
        {"format2.ild", 1, 3, 0, {{0.5f, 0.5f, 0, 0xFF00FF00u}}},
        {"format2.ild", 0, 3, 1, {{32769 / 65536.0f, 1 - 32769 / 65536.0f, 0, 0xFF0000FFu},
                                  {32770 / 65536.0f, 1 - 32770 / 65536.0f, 0, ILDAPaletteColor(3, 0)}}},
        {"format4.ild",
         0,
         1,
         0,
         {{0, 1 - Top, 0.5f, 0xFFFF0000u}, {0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 0.75f, 0xFF010203u}}},
        {"format5.ild", 0, 1, 0, {{0.5f, 0.5f, 0, 0xFF000000u}, {0, 0.5f, 0, 0}, {Top, 1, 0, 0xFF0A141Eu}}},
    };
    for (const TFileCase& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " frame " + std::to_string(c.Frame));
        TILDAShow show;
        std::string error;
        ASSERT_TRUE(ReadILDAFile(Reference + c.File, c.Palette, ILDADefaultMaxPoints, show, error)) << error;
        EXPECT_FALSE(show.Truncated);
        ASSERT_EQ(show.TotalFrameCount, c.Frames);
        ASSERT_EQ(show.Frames.size(), size_t(c.Frames));
        const TuILDAFrame& f = show.Frames[size_t(c.Frame)];
        ASSERT_EQ(f.size, int32_t(c.Points.size()));
        ASSERT_EQ(f.frame.size(), c.Points.size());
        for (size_t i = 0; i < c.Points.size(); ++i) {
            EXPECT_FLOAT_EQ(f.frame[i].X, c.Points[i].X) << i;
            EXPECT_FLOAT_EQ(f.frame[i].Y, c.Points[i].Y) << i;
            EXPECT_FLOAT_EQ(f.frame[i].Z, c.Points[i].Z) << i;
            EXPECT_EQ(f.frame[i].Color, c.Points[i].Color) << i;
        }
    }
}

TEST(ILDAFile, PalettesOnTheirAnchors) {
    for (int i : {0, 16, 24, 31, 40, 48, 56, 63})
        EXPECT_EQ(ILDAPaletteColor(i, ILDAPalette64), Pal64(i)) << i;
    EXPECT_EQ(ILDAPaletteColor(200, ILDAPalette64), Pal64(63));
    // The 256-colour table blanks 0 and is opaque elsewhere, black to white first, grey down to black last.
    EXPECT_EQ(ILDAPaletteColor(0, ILDAPalette256), 0u);
    EXPECT_EQ(ILDAPaletteColor(1, ILDAPalette256), 0xFFFFFFFFu);
    EXPECT_EQ(ILDAPaletteColor(2, ILDAPalette256), 0xFFFF0000u);
    EXPECT_EQ(ILDAPaletteColor(255, ILDAPalette256), 0xFF000000u);
    for (int i = 1; i < 256; ++i)
        EXPECT_EQ(ILDAPaletteColor(i, ILDAPalette256) >> 24, 0xFFu) << i;
    EXPECT_EQ(ILDACoordToFloat(-32768), 0.0f);
    EXPECT_EQ(ILDACoordToFloat(0), 0.5f);
}

std::vector<TILDASection> OneFrame(uint8_t AFormat, size_t APoints, uint16_t ATotal = 1) {
    TILDASection s;
    s.Format = AFormat;
    s.TotalFrames = ATotal;
    for (size_t i = 0; i < APoints; ++i)
        s.Records.push_back({int16_t(i * 100), int16_t(-int(i) * 50), 7, 0, 3, 10, 20, 30});
    return {s};
}

TEST(ILDAFile, HostileFilesAreRefusedOrBounded) {
    TILDAShow show;
    std::string error;
    // The show in place stays when a file is refused.
    ASSERT_TRUE(ReadILDAFile(Reference + "format1.ild", 0, ILDADefaultMaxPoints, show, error));
    std::vector<uint8_t> bad = Bytes(Reference + "format1.ild");
    bad[0] = 'X';
    EXPECT_FALSE(ReadILDABytes(bad.data(), bad.size(), 0, ILDADefaultMaxPoints, show, error));
    EXPECT_NE(error.find("signature"), std::string::npos);
    EXPECT_FALSE(ReadILDABytes(bad.data(), 20, 0, ILDADefaultMaxPoints, show, error));
    EXPECT_FALSE(ReadILDAFile(Reference + "missing.ild", 0, ILDADefaultMaxPoints, show, error));
    EXPECT_EQ(show.TotalFrameCount, 1);
    EXPECT_EQ(show.Frames[0].size, 3);

    // 65535 points claimed in 40 bytes: one point, and that one blanked.
    std::vector<uint8_t> claim = WriteILDA(OneFrame(0, 1));
    claim[24] = claim[25] = 0xFF;
    ASSERT_EQ(claim.size(), 40u);
    ASSERT_TRUE(ReadILDABytes(claim.data(), claim.size(), 0, ILDADefaultMaxPoints, show, error));
    EXPECT_TRUE(show.Truncated);
    ASSERT_EQ(show.Frames.size(), 1u);
    EXPECT_EQ(show.Frames[0].size, 1);
    EXPECT_EQ(show.Frames[0].frame.size(), 1u);
    EXPECT_EQ(show.Frames[0].frame[0].Color, 0u);

    // Cut in the middle of a record: the whole records of the section, blanked.
    std::vector<uint8_t> cut = WriteILDA(OneFrame(5, 10));
    cut.resize(32 + 4 * 8 + 3);
    ASSERT_TRUE(ReadILDABytes(cut.data(), cut.size(), 0, ILDADefaultMaxPoints, show, error));
    EXPECT_EQ(show.Frames[0].size, 4);
    for (const TuILDAFrameLine& p : show.Frames[0].frame)
        EXPECT_EQ(p.Color, 0u);

    // The cap on a file's points refuses the file.
    const std::vector<uint8_t> big = WriteILDA(OneFrame(4, 1000));
    EXPECT_FALSE(ReadILDABytes(big.data(), big.size(), 0, 999, show, error));
    EXPECT_NE(error.find("999"), std::string::npos);
    EXPECT_EQ(show.Frames[0].size, 4);
    EXPECT_TRUE(ReadILDABytes(big.data(), big.size(), 0, 1000, show, error));
}

TEST(ILDAFile, FrameCountComesFromTheFirstFrameHeader) {
    TILDAShow show;
    std::string error;
    // totalFrames 0: nothing, whatever follows.
    std::vector<uint8_t> none = WriteILDA(OneFrame(1, 3, 0));
    ASSERT_TRUE(ReadILDABytes(none.data(), none.size(), 0, ILDADefaultMaxPoints, show, error));
    EXPECT_EQ(show.TotalFrameCount, 0);
    EXPECT_TRUE(show.Frames.empty());
    // More sections than claimed: the extra ones are left out; fewer: empty frames at the end.
    std::vector<TILDASection> s = OneFrame(1, 2, 2);
    for (int k = 0; k < 3; ++k)
        s.push_back(OneFrame(1, 1, 2)[0]);
    std::vector<uint8_t> extra = WriteILDA(s);
    ASSERT_TRUE(ReadILDABytes(extra.data(), extra.size(), 0, ILDADefaultMaxPoints, show, error));
    EXPECT_EQ(show.TotalFrameCount, 2);
    EXPECT_EQ(show.Points, 3);
    std::vector<uint8_t> fewer = WriteILDA(OneFrame(1, 2, 5));
    ASSERT_TRUE(ReadILDABytes(fewer.data(), fewer.size(), 0, ILDADefaultMaxPoints, show, error));
    ASSERT_EQ(show.TotalFrameCount, 5);
    EXPECT_EQ(show.Frames[0].size, 2);
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(show.Frames[i].size, 0);
    // A section of an unknown format takes its slot with no points; the next header follows it.
    s = OneFrame(1, 2, 2);
    s[0].Format = 3;
    s[0].Records.clear();
    s.push_back(OneFrame(1, 2, 2)[0]);
    std::vector<uint8_t> odd = WriteILDA(s);
    odd[24 + 1] = 200; // claims 200 records but has none
    ASSERT_TRUE(ReadILDABytes(odd.data(), odd.size(), 0, ILDADefaultMaxPoints, show, error));
    EXPECT_EQ(show.Frames[0].size, 0);
    EXPECT_EQ(show.Frames[1].size, 2);
    EXPECT_NE(show.Warning.find("unknown format 3"), std::string::npos) << show.Warning;
    // A palette between frames takes no slot and colours the frames after it.
    s = OneFrame(1, 1, 2);
    TILDASection pal;
    pal.Format = 2;
    pal.Records.resize(4);
    pal.Records[3].R = 9, pal.Records[3].G = 8, pal.Records[3].B = 7; // index 3, the frames' own
    s.push_back(pal);
    s.push_back(OneFrame(1, 1, 2)[0]);
    std::vector<uint8_t> mid = WriteILDA(s);
    ASSERT_TRUE(ReadILDABytes(mid.data(), mid.size(), 0, ILDADefaultMaxPoints, show, error));
    ASSERT_EQ(show.TotalFrameCount, 2);
    EXPECT_TRUE(show.Warning.empty());
    ASSERT_EQ(show.Frames[1].size, 1);
    EXPECT_EQ(show.Frames[0].frame[0].Color, ILDAPaletteColor(3, 0));
    EXPECT_EQ(show.Frames[1].frame[0].Color, 0xFF090807u);
}

TEST(ILDAFile, WriterGivesTheFilesBackByteForByte) {
    for (const char* name : {"format0.ild", "format1.ild", "format2.ild", "format4.ild", "format5.ild"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = Bytes(Reference + name);
        ASSERT_FALSE(bytes.empty());
        std::vector<TILDASection> sections;
        ASSERT_TRUE(ReadILDASections(bytes.data(), bytes.size(), sections));
        EXPECT_EQ(WriteILDA(sections), bytes);
    }
    // And sections written read back as they were.
    std::vector<TILDASection> s = OneFrame(0, 3, 4);
    for (uint8_t f : {1, 2, 4, 5})
        s.push_back(OneFrame(f, 2, 4)[0]);
    s[1].Name = "a\0b";
    s[2].Company = "12345678";
    s[2].Projector = 9;
    for (size_t k = 0; k < s.size(); ++k)
        for (TILDARecord& r : s[k].Records) {
            // Only the fields of each format travel.
            if (s[k].Format == 2) r.X = r.Y = r.Z = 0, r.Status = r.ColorIndex = 0;
            if (s[k].Format == 1 || s[k].Format == 5) r.Z = 0;
            if (s[k].Format == 0 || s[k].Format == 1) r.R = r.G = r.B = 0;
            if (s[k].Format == 4 || s[k].Format == 5) r.ColorIndex = 0;
        }
    const std::vector<uint8_t> bytes = WriteILDA(s);
    std::vector<TILDASection> back;
    ASSERT_TRUE(ReadILDASections(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back, s);
}

TEST(ILDAFile, KeptFuzzInputsStayHarmless) {
    const std::filesystem::path dir =
        std::filesystem::path(TARVO_TEST_SOURCE_DIR) / "fuzz/corpus/fuzz_ilda_file";
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::vector<uint8_t> b = Bytes(e.path().string());
        FuzzILDAFileOnce(b.data(), b.size());
        ++n;
    }
    EXPECT_GT(n, 0u);
}

} // namespace
} // namespace tarvo
