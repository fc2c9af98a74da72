#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"

using namespace tarvo;

namespace {

struct MemDoc {
    explicit MemDoc(const std::string& text = "") : ini("") { ini.Items().SetText(text); }
    std::string Value(const std::string& ident) { return ini.ReadString("s", ident, "<none>"); }
    TuMemIniFile ini;
};

TEST(MemIni, FloatTextsAreExactAndLocaleFree) {
    MemDoc d;
    const struct {
        float value;
        const char* text;
    } table[] = {{0.1f, "0.100000001490116"},
                 {1e-10f, "1.00000001335143E-10"},
                 {2.5f, "2.5"},
                 {-3.0f, "-3"},
                 {1e20f, "1.00000002004088E20"},
                 {0.00001f, "9.99999974737875E-6"},
                 {123456.0f, "123456"},
                 {0.0f, "0"}};
    for (const auto& row : table) {
        d.ini.WriteData("s", "v", row.value);
        EXPECT_EQ(d.Value("v"), row.text);
        EXPECT_EQ(d.ini.ReadData("s", "v", -1), row.value) << row.text;
    }
    MemDoc r("[s]\ncomma=1,5\nbad=abc\nspaced= 2.25\n");
    EXPECT_EQ(r.ini.ReadFloat("s", "comma", 9), 1.5);
    EXPECT_EQ(r.ini.ReadFloat("s", "bad", 9), 0);
    EXPECT_EQ(r.ini.ReadFloat("s", "spaced", 9), 2.25);
    EXPECT_EQ(r.ini.ReadFloat("s", "absent", 9), 9);
}

TEST(MemIni, IntegersAreSixtyFourBit) {
    MemDoc d("[s]\nbig=-9000000000\nhex=0xFF\ndollar=$FFFFFFFFFFFFFFFF\nbad=1.5\n");
    EXPECT_EQ(d.ini.ReadInteger("s", "big", 0), -9000000000);
    EXPECT_EQ(d.ini.ReadInteger("s", "hex", 0), 255);
    EXPECT_EQ(d.ini.ReadInteger("s", "dollar", 0), -1);
    EXPECT_EQ(d.ini.ReadInteger("s", "bad", 7), 7);
    d.ini.WriteInteger("s", "w", int64_t{1} << 40);
    EXPECT_EQ(d.Value("w"), "1099511627776");
}

TEST(MemIni, ColoursByVersion) {
    PaletteColors[cl5] = 0xFF123456;
    MemDoc d("[s]\nname=cl0\nsmall=12\nhex=$FF102030\n");
    d.ini.WriteColor("s", "red", 0xFFFF0000);
    EXPECT_EQ(d.Value("red"), "$FFFF0000");
    d.ini.WriteColor("s", "clear", 0x00000A0B);
    EXPECT_EQ(d.Value("clear"), "$00000A0B");
    d.ini.SaveVersion = 99;
    EXPECT_EQ(d.ini.ReadColor("s", "name", 1), 0xFF123456u);
    EXPECT_EQ(d.ini.ReadColor("s", "small", 1), 1u);
    EXPECT_EQ(d.ini.ReadColor("s", "hex", 1), 0xFF102030u);
    d.ini.SaveVersion = CurrentSaveVersion;
    EXPECT_EQ(d.ini.ReadColor("s", "small", 1), 12u);
    EXPECT_EQ(d.ini.ReadColor("s", "red", 1), 0xFFFF0000u);
    EXPECT_EQ(d.ini.ReadColor("s", "name", 1), 1u);
    PaletteColors[cl5] = 0;
}

TEST(MemIni, DataArrays) {
    MemDoc d;
    d.ini.WriteDataArray("s", "A", TDataArray{1.0f, -2.0f});
    EXPECT_EQ(d.Value("AV"), "0000803F000000C0");
    EXPECT_EQ(d.Value("AL"), "2");
    d.ini.WriteDataArray("s", "E", TDataArray{});
    EXPECT_EQ(d.Value("EL"), "<none>");
    d.ini.WriteDataArray("s", "P", TDataArray{1, 2, 3}, 1);
    EXPECT_EQ(d.Value("PV"), "0000803F");

    TDataArray back{9, 9, 9};
    d.ini.ReadDataArray("s", "A", back);
    EXPECT_EQ(back, (TDataArray{1.0f, -2.0f}));
    TDataArray untouched{5};
    d.ini.ReadDataArray("s", "missing", untouched);
    EXPECT_EQ(untouched, TDataArray{5});

    // A short value fills what it holds; a count beyond the bound is refused
    // before anything is allocated.
    MemDoc m("[s]\nSL=3\nSV=0000803F\nHL=2000000000\nHV=00\n");
    TDataArray shortArr{7, 7, 7, 7};
    m.ini.ReadDataArray("s", "S", shortArr);
    EXPECT_EQ(shortArr, (TDataArray{1, 7, 7}));
    TDataArray huge{4};
    m.ini.ReadDataArray("s", "H", huge);
    EXPECT_EQ(huge, TDataArray{4});
}

struct FakeEVT {
    TDataArray DATA{0};
    void setLen(int32_t n) { DATA.resize(static_cast<size_t>(n)); }
};

TEST(MemIni, EventArraysUseTheEventLength) {
    MemDoc d("[s]\nXL=2\nXV=0000803F000000C0\n");
    FakeEVT e;
    d.ini.ReadEVTArray("s", "X", e);
    EXPECT_EQ(e.DATA, (TDataArray{1.0f, -2.0f}));
}

TEST(MemIni, PackedSmallIntegers) {
    MemDoc d("[s]\nshort=0100FE\nbadpair=01ZZFEFF\nlower=0100feff\n");
    d.ini.Write2Int("s", "p", 1, -2);
    EXPECT_EQ(d.Value("p"), "0100FEFF");
    int32_t a = 9, b = 9, c, e, f, g;
    d.ini.Read2Int("s", "p", a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, -2);
    d.ini.Read2Int("s", "short", a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    d.ini.Read2Int("s", "badpair", a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    d.ini.Read2Int("s", "lower", a, b);
    EXPECT_EQ(b, -2);
    d.ini.Write2Int("s", "wrap", 40000, 0);
    EXPECT_EQ(d.Value("wrap"), "409C0000");
    d.ini.Read2Int("s", "wrap", a, b);
    EXPECT_EQ(a, -25536);
    d.ini.Write6Int("s", "six", 1, 2, 3, 4, 5, -1);
    EXPECT_EQ(d.Value("six"), "01000200030004000500FFFF");
    d.ini.Read6Int("s", "six", a, b, c, e, f, g);
    EXPECT_EQ((std::vector<int32_t>{a, b, c, e, f, g}), (std::vector<int32_t>{1, 2, 3, 4, 5, -1}));
    d.ini.Write3Int("s", "three", 7, 8, 9);
    d.ini.Read3Int("s", "three", a, b, c);
    EXPECT_EQ(c, 9);
    d.ini.Write4Int("s", "four", 7, 8, 9, 10);
    d.ini.Read4Int("s", "four", a, b, c, e);
    EXPECT_EQ(e, 10);
}

TEST(MemIni, HashOfLines) {
    MemDoc empty;
    EXPECT_EQ(empty.ini.GetHash(), 0u);
    MemDoc d("[s]\nk=v\n");
    EXPECT_EQ(d.ini.GetHash(), 444043963u);
    d.ini.WriteString("s", "k", "w");
    EXPECT_NE(d.ini.GetHash(), 444043963u);
}

} // namespace
