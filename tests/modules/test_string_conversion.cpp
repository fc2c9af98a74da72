// Numbers to text through formats from outside (hostile ones included), texts
// to numbers and bit patterns, the hash, the translator, random texts and the
// voice-tagged name.
#include <cstring>
#include <memory>

#include "controls/standard/uListbox.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uFormatNumber.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

// Copies the four bytes rather than converting the value, so a cell holding raw bits can be
// compared exactly. 0xFFFFFFFF read as a float is a NaN, which never equals itself.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
// The inverse of Bits: P(5) is the tiny float whose bit pattern is 5, not 5.0f.
float P(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

TEST(FormatNumber, TableOfFormats) {
    struct Case {
        const char* Fmt;
        bool Int;
        double V;
        const char* Want; // nullptr: the format is refused
    };
    // V carries integers too. -1 reaches the formatter as a 64-bit value, hence sixteen F digits
    // for "%x" and 2^64 - 1 for "%u". Both 2.5 and -3.25 are exact in binary, so they are true
    // ties and go to the even digit: "2" and "-3.2".
    const Case cases[] = {
        {"%d", true, 7, "7"},
        {"%.3d", true, 7, "007"},
        {"%.3d", true, -7, "-007"},
        {"%x", true, 255, "FF"},
        {"%.4x", true, 255, "00FF"},
        {"%x", true, -1, "FFFFFFFFFFFFFFFF"},
        {"%u", true, -1, "18446744073709551615"},
        {"%5d|", true, 42, "   42|"},
        {"%-5d|", true, 42, "42   |"},
        {"level %d%%", true, 3, "level 3%"},
        {"no directive", true, 3, "no directive"},
        {"%.2f", false, 3.14159, "3.14"},
        {"%f", false, 2.5, "2.50"},
        {"%.0f", false, 2.5, "2"},
        {"%g", false, double(0.1f), "0.100000001490116"},
        {"%g", false, 1e20, "1E+20"},
        {"%.3e", false, 1234.5, "1.23E+003"},
        {"%n", false, 1234567.891, "1,234,567.89"},
        {"%.0n", false, -1234567, "-1,234,567"},
        {"%m", false, 1000, "1,000.00"},
        {"%.1f dB", false, -3.25, "-3.2 dB"},
        {"%f", false, std::nan(""), "NAN"},
        // Refused: another kind than the argument, strings, pointers, the
        // write-back directive, two directives, huge widths, unfinished ones.
        {"%f", true, 1, nullptr},
        {"%d", false, 1, nullptr},
        {"%s", true, 1, nullptr},
        {"%s", false, 1, nullptr},
        {"%s%s%n", false, 1, nullptr},
        {"%n", true, 1, nullptr},
        {"%p", true, 1, nullptr},
        {"%c", true, 65, nullptr},
        {"%d %d", true, 1, nullptr},
        {"%99999d", true, 1, nullptr},
        {"%.99999f", false, 1, nullptr},
        {"%256d", true, 1, nullptr},
        {"%*d", true, 1, nullptr},
        {"%", true, 1, nullptr},
        {"%-", true, 1, nullptr},
        {"%l", true, 1, nullptr},
        {"%1$d", true, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fmt);
        // The marker text shows that a refused format leaves the output untouched instead of
        // clearing it.
        std::string out = "previous";
        const bool ok = c.Int ? FormatNumberInt(c.Fmt, static_cast<int64_t>(c.V), out)
                              : FormatNumberFloat(c.Fmt, c.V, out);
        if (!c.Want) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(out, "previous");
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(out, c.Want);
        }
    }
    std::string out;
    // 255 is still accepted while "%256d" is refused in the table, so the two pin the width limit:
    // 254 spaces and one digit.
    EXPECT_TRUE(FormatNumberInt("%255d", 1, out));
    EXPECT_EQ(out.size(), 255u);
}

TEST(FormatNumber, FollowsTheDecimalSeparator) {
    // The separator is global and outlives the test, so it is put back at the end. The checks
    // between are EXPECT, not ASSERT, so a failing one still reaches that line.
    const char old = FormatDecimalSeparator();
    SetFormatDecimalSeparator(',');
    std::string out;
    EXPECT_TRUE(FormatNumberFloat("%n", 1234.5, out));
    // Choosing ',' for decimals also turns the grouping mark into '.'; otherwise the two could not
    // be told apart.
    EXPECT_EQ(out, "1.234,50");
    EXPECT_TRUE(FormatNumberFloat("%g", 0.5, out));
    EXPECT_EQ(out, "0,5");
    SetFormatDecimalSeparator(old);
}

class StringConversion : public ModulesTest, public TPatchFixture {
  protected:
    // Runs after every test here, though only ConcatVoiceNumber opens a patch, so ClosePatch has
    // to accept that none is open. The patch goes first, while what ModulesTest set up still
    // stands.
    void TearDown() override {
        ClosePatch();
        ModulesTest::TearDown();
    }
    std::string Text(TuModule* M, int32_t Terminal) { return T(M, Terminal)->EVT->GetText(); }
    // Writing the text alone does not recompute; the callback names the terminal that changed and
    // makes the module read it.
    void SetText(TuModule* M, int32_t Terminal, const std::string& S) {
        T(M, Terminal)->EVT->SetText(S);
        M->CallBack(M, MsgControl, Terminal, 0);
    }
};

TEST_F(StringConversion, IntToStr) {
    struct Case {
        const char* Fmt;
        E In;
        const char* Want;
    };
    // Ties round to even: 2.5 gives 2, 3.5 gives 4, -1.5 gives -2. With several values the format
    // is applied to each one and the results are joined by commas. An item that contains quotes is
    // itself quoted with its quotes doubled, so "1" becomes """1""".
    const std::vector<Case> cases = {
        {"", {2.5f}, "2"},
        {"", {3.5f}, "4"},
        {"", {-1.5f}, "-2"},
        {"", {1, 2, 3}, "1,2,3"},
        {"%.3d", {7}, "007"},
        {"%x", {255}, "FF"},
        {"%d;", {1, 2}, "1;,2;"},
        {"\"%d\"", {1, 2}, "\"\"\"1\"\"\",\"\"\"2\"\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fmt);
        TuModule* m = MakeNum(234);
        EXPECT_EQ(Text(m, 1), "0");
        // The format goes in before the value, so the text read below was made with it.
        SetText(m, 2, c.Fmt);
        Feed(m, 0, c.In);
        EXPECT_EQ(Text(m, 1), c.Want);
    }
}

TEST_F(StringConversion, HostileFormatsKeepThePreviousText) {
    // 12 is printed first so there is a text to keep; feeding 13 then tells a kept text from a new
    // one.
    for (const char* fmt : {"%s%s%n", "%99999d", "%f", "%s", "%d%d", "%n"}) {
        SCOPED_TRACE(fmt);
        TuModule* m = MakeNum(234);
        Feed(m, 0, {12});
        ASSERT_EQ(Text(m, 1), "12");
        SetText(m, 2, fmt);
        Feed(m, 0, {13});
        EXPECT_EQ(Text(m, 1), "12");
    }
    // The format sits on terminal 3 here, since terminal 2 is the precision list. "%.1f dB" passes
    // in FormatNumberFloat but is refused by this module, which takes the "d" as a sign of an
    // integer format.
    for (const char* fmt : {"%s%s%n", "%99999f", "%.99999g", "%s", "%f%f", "%p", "%.1f dB"}) {
        SCOPED_TRACE(fmt);
        TuModule* f = MakeNum(279);
        Feed(f, 0, {1.5f});
        ASSERT_EQ(Text(f, 1), "1.50");
        SetText(f, 3, fmt);
        Feed(f, 0, {2.5f});
        EXPECT_EQ(Text(f, 1), "1.50");
    }
}

TEST_F(StringConversion, FloatToStr) {
    TuModule* m = MakeNum(279);
    auto* prec = static_cast<TuListBox*>(T(m, 2));
    EXPECT_EQ(prec->SavedKeyName(), "prec");
    Feed(m, 0, {3.14159f});
    EXPECT_EQ(Text(m, 1), "3.14");
    prec->setItemIndex(6); // "optimal"
    m->CallBack(m, MsgControl, 2, 0);
    Feed(m, 0, {0.1f});
    // 0.1f widened to double is not 0.1, and fifteen significant digits make the difference
    // visible.
    EXPECT_EQ(Text(m, 1), "0.100000001490116");
    Feed(m, 0, {0.5f, 2});
    EXPECT_EQ(Text(m, 1), "0.5,2");
    // A format on terminal 3 takes precedence over the list, which is still on "optimal": 2.5 is
    // now rounded to an integer.
    SetText(m, 3, "%d");
    Feed(m, 0, {2.5f});
    EXPECT_EQ(Text(m, 1), "2");
    // A "d" anywhere makes it an integer format: "%.1f dB" fails and keeps the text.
    SetText(m, 3, "%.1f dB");
    Feed(m, 0, {7.25f});
    EXPECT_EQ(Text(m, 1), "2");
}

TEST_F(StringConversion, TextsToNumbersAndBits) {
    struct Case {
        int32_t Num;
        const char* In;
        float Want;
    };
    // 471 rounds and takes a comma as decimal sign, so "12,4" gives 12. 834 puts the integer's
    // bits in the cell: "-1" sets all 32. It does not trim, so "12 " gives 0, whereas 471 accepts
    // the blanks around 12.6.
    const std::vector<Case> cases = {
        {471, " 12.6 ", 13}, {471, "12,4", 12}, {471, "abc", 0},   {472, "3,5", 3.5f},
        {472, "3.5", 3.5f},  {834, "$FF", P(0xFF)}, {834, "0xff", P(0xFF)}, {834, "255", P(0xFF)},
        {834, "-1", P(0xFFFFFFFF)}, {834, "12 ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.In);
        TuModule* m = MakeNum(c.Num);
        SetText(m, 0, c.In);
        const E got = Out(m, 1);
        ASSERT_EQ(got.Len, 1);
        // EXPECT_FLOAT_EQ tolerates a few units in the last place, which would let neighbouring
        // integers pass as bit patterns, and it would reject the NaN made by "-1".
        if (c.Num == 834)
            EXPECT_EQ(Bits(got.V[0]), Bits(c.Want));
        else
            EXPECT_FLOAT_EQ(got.V[0], c.Want);
    }
    TuModule* m = MakeNum(471);
    // An empty text must bring the result back to 0 rather than leave the earlier 5.
    SetText(m, 0, "5");
    SetText(m, 0, "");
    EXPECT_TRUE(Equal(Out(m, 1), {0}));
}

TEST_F(StringConversion, BitToString) {
    struct Case {
        uint32_t Bits;
        const char* Binary;
        const char* Hexa;
    };
    // The binary text grows by whole bytes, one for 5 and two for 256, while the hexadecimal one
    // has eight digits in each case.
    const Case cases[] = {
        {5, "00000101", "$00000005"},
        {256, "00000001 00000000", "$00000100"},
        {0xFFFFFFFF, "11111111 11111111 11111111 11111111", "$FFFFFFFF"},
    };
    for (const Case& c : cases) {
        TuModule* m = MakeNum(728);
        Feed(m, 0, {P(c.Bits)});
        EXPECT_EQ(Text(m, 1), c.Binary);
        EXPECT_EQ(Text(m, 2), c.Hexa);
    }
    TuModule* m = MakeNum(728);
    Feed(m, 0, {P(5)});
    // With an empty input the two outlets differ: the binary text stays and the hexadecimal one is
    // cleared.
    T(m, 0)->EVT->setLen(0);
    m->CallBack(m, MsgControl, 0, 0);
    EXPECT_EQ(Text(m, 1), "00000101"); // the cell it last had
    EXPECT_EQ(Text(m, 2), "");
}

TEST_F(StringConversion, HashTranslatorAndRandom) {
    TuModule* h = MakeNum(835);
    SetText(h, 0, "abc");
    // The hash fills the cell as 32 raw bits, so it is read through Bits and not as a number.
    EXPECT_EQ(Bits(Out(h, 1).V[0]), 0x0349515Au);
    SetText(h, 0, "");
    EXPECT_EQ(Bits(Out(h, 1).V[0]), 0u);

    TuModule* t = MakeNum(814);
    SetText(t, 0, "no_such_key_anywhere");
    // A key without a translation comes back with '#' in front.
    EXPECT_EQ(Text(t, 1), "#no_such_key_anywhere");

    TuModule* r = MakeNum(872);
    // A text is there as soon as the module exists, before any callback.
    EXPECT_EQ(Text(r, 0).size(), 16u);
    const std::string first = Text(r, 0);
    r->CallBack(r, MsgControl, 1026592, 0);
    EXPECT_NE(Text(r, 0), first);
    // With terminal 1 at 0, the next callback yields an empty text instead of a new random one.
    T(r, 1)->SetValue(0, false);
    r->CallBack(r, MsgControl, 1026592, 0);
    EXPECT_EQ(Text(r, 0), "");
}

TEST_F(StringConversion, ConcatVoiceNumber) {
    OpenPatch({RegisterOperatorModules});
    // Set before the module is added, so voice 3 is known when the name is built. The name is
    // trimmed before "-3" is appended, and an empty name gives the number without the dash.
    patch->PolyOrder = 3;
    TuModule* m = patch->AddModule(738, 0, 0, "", "", false, -1);
    ASSERT_NE(m, nullptr);
    SetText(m, 0, "  lead ");
    EXPECT_EQ(Text(m, 1), "lead-3");
    SetText(m, 0, "");
    EXPECT_EQ(Text(m, 1), "3");
}

} // namespace
} // namespace tarvo::testing
