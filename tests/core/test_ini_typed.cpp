#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ini/uFastIniFile.h"

using namespace tarvo;

namespace {

struct Doc {
    explicit Doc(const std::string& text) : buffer(text), ini(&buffer) { ini.LoadValues(); }
    std::string Saved() { return ini.Items().Text(); }
    std::string buffer;
    TFastIniStream ini;
};

TEST(IniTyped, HexIntegerForms) {
    Doc d("");
    d.ini.WriteIntHex2("s", "a", 256);
    d.ini.WriteIntHex2("s", "b", 65536);
    d.ini.WriteIntHex4("s", "c", 10);
    d.ini.WriteIntHex3("s", "d", 0x12);
    d.ini.WriteIntHex8("s", "e", -1);
    EXPECT_EQ(d.Saved(), "[s]\na=$100\nb=$00\nc=$000A\nd=$012\ne=$FFFFFFFF\n");
    EXPECT_EQ(d.ini.ReadInteger("s", "c", 0), 10);
    EXPECT_EQ(d.ini.ReadInteger("s", "e", 0), -1);
}

TEST(IniTyped, IntegerAndBooleanTexts) {
    Doc d("[s]\nhex=0x1F\ndollar=$ff\nneg=-12\nbad=12a\nbig=99999999999\nt=5\nf=0\n");
    EXPECT_EQ(d.ini.ReadInteger("s", "hex", 0), 31);
    EXPECT_EQ(d.ini.ReadInteger("s", "dollar", 0), 255);
    EXPECT_EQ(d.ini.ReadInteger("s", "neg", 0), -12);
    EXPECT_EQ(d.ini.ReadInteger("s", "bad", 7), 7);
    EXPECT_EQ(d.ini.ReadInteger("s", "big", 7), 7);
    EXPECT_EQ(d.ini.ReadInt64("s", "big", 7), 99999999999);
    EXPECT_TRUE(d.ini.ReadBoolean("s", "t", false));
    EXPECT_FALSE(d.ini.ReadBoolean("s", "f", true));
    EXPECT_TRUE(d.ini.ReadBoolean("s", "missing", true));
    d.ini.WriteBoolean("s", "w", true);
    EXPECT_EQ(d.ini.ReadString("s", "w", ""), "1");
}

TEST(IniTyped, RealsPointsAndRects) {
    Doc d("[s]\nq=?\np=7\nr=1,2,3\nbadp=x,4\n");
    d.ini.WriteRealF("s", "two", 2, 3);
    d.ini.WriteReal("s", "third", 1.0 / 3);
    EXPECT_EQ(d.ini.ReadString("s", "two", ""), "2.000");
    EXPECT_EQ(d.ini.ReadString("s", "third", ""), "0.333333333");
    EXPECT_EQ(d.ini.ReadReal("s", "missing", 1.5), 1.5);
    EXPECT_EQ(d.ini.ReadReal("s", "q", 1.5), 1.5);
    EXPECT_EQ(d.ini.ReadReal("s", "two", 0), 2.0);
    EXPECT_EQ(d.ini.ReadPoint("s", "p", {1, 9}), (TIniPoint{7, 9}));
    EXPECT_EQ(d.ini.ReadPoint("s", "badp", {1, 9}), (TIniPoint{1, 4}));
    EXPECT_EQ(d.ini.ReadRect("s", "r", {10, 20, 30, 40}), (TIniRect{1, 2, 30, 40}));
    d.ini.WriteRect("s", "full", {1, -2, 3, 4});
    EXPECT_EQ(d.ini.ReadString("s", "full", ""), "1,-2,3,4");
    EXPECT_EQ(d.ini.ReadRect("s", "full", {}), (TIniRect{1, -2, 3, 4}));
    d.ini.WritePoint("s", "pt", {-5, 6});
    EXPECT_EQ(d.ini.ReadPoint("s", "pt", {}), (TIniPoint{-5, 6}));
}

TEST(IniTyped, StringListsShrinkAndRemoveOldLines) {
    Doc d("");
    d.ini.WriteStrings("s", "L", {"a", "b", "c", "d"});
    d.ini.WriteStrings("s", "L", {"x", "y"});
    std::vector<std::string> back;
    d.ini.ReadStrings("s", "L", back);
    EXPECT_EQ(back, (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(d.ini.ValueExist("s", "L2"));
    EXPECT_FALSE(d.ini.ValueExist("s", "L3"));
    // A count that no file could hold is bounded before anything is read.
    Doc huge("[s]\nLCount=2000000000\nL0=a\n");
    huge.ini.ReadStrings("s", "L", back);
    EXPECT_LE(back.size(), 3u);
    EXPECT_EQ(back[0], "a");
}

TEST(IniTyped, FixedDatesAndTimes) {
    Doc d("[s]\nnoblank=01-02-2024\nbadtime=01-02-2024 xx:yy:zz\nbaddate=31-02-2024 10:00:00\n");
    const TDateTime when = EncodeIniDate(2024, 2, 29) + EncodeIniTime(13, 5, 9);
    d.ini.WriteFixedDateTime("s", "dt", when);
    d.ini.WriteFixedDate("s", "d", when);
    d.ini.WriteFixedTime("s", "t", when);
    EXPECT_EQ(d.ini.ReadString("s", "dt", ""), "29-02-2024 13:05:09");
    EXPECT_EQ(d.ini.ReadString("s", "d", ""), "29-02-2024");
    EXPECT_EQ(d.ini.ReadString("s", "t", ""), "13:05:09");
    EXPECT_NEAR(d.ini.ReadFixedDateTime("s", "dt", 0), when, 1e-9);
    EXPECT_EQ(d.ini.ReadFixedDate("s", "d", 0), EncodeIniDate(2024, 2, 29));
    EXPECT_NEAR(d.ini.ReadFixedTime("s", "t", 0), EncodeIniTime(13, 5, 9), 1e-12);
    EXPECT_EQ(d.ini.ReadFixedDateTime("s", "noblank", -1), -1);
    EXPECT_EQ(d.ini.ReadFixedDateTime("s", "badtime", -1), EncodeIniDate(2024, 2, 1));
    EXPECT_EQ(d.ini.ReadFixedDateTime("s", "baddate", -1), -1);
    EXPECT_EQ(EncodeIniDate(1899, 12, 30), 0);
}

TEST(IniTyped, BaseDateAndTimeAccessorsUseTheFixedFormsOnAnyLocale) {
    // The process's locale must not change what is written or read.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // where installed; "C" otherwise
    Doc d("[s]\nd=05-11-1999\nt=23:59:58\ndt=05-11-1999 23:59:58\nus=11/05/1999\nempty=\n");
    struct {
        const char* ident;
        TDateTime date, time, dateTime; // what ReadDate, ReadTime and ReadDateTime give (-1: Default)
    } cases[] = {
        {"d", EncodeIniDate(1999, 11, 5), -1, -1},
        {"t", -1, EncodeIniTime(23, 59, 58), -1},
        {"dt", -1, -1, EncodeIniDate(1999, 11, 5) + EncodeIniTime(23, 59, 58)},
        {"us", -1, -1, -1},
        {"empty", -1, -1, -1},
        {"missing", -1, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d.ini.ReadDate("s", c.ident, -1), c.date) << c.ident;
        EXPECT_NEAR(d.ini.ReadTime("s", c.ident, -1), c.time, 1e-9) << c.ident;
        EXPECT_NEAR(d.ini.ReadDateTime("s", c.ident, -1), c.dateTime, 1e-9) << c.ident;
    }
    const TDateTime when = EncodeIniDate(2031, 1, 2) + EncodeIniTime(3, 4, 5);
    d.ini.WriteDate("w", "d", when);
    d.ini.WriteTime("w", "t", when);
    d.ini.WriteDateTime("w", "dt", when);
    EXPECT_EQ(d.ini.ReadString("w", "d", ""), "02-01-2031");
    EXPECT_EQ(d.ini.ReadString("w", "t", ""), "03:04:05");
    EXPECT_EQ(d.ini.ReadString("w", "dt", ""), "02-01-2031 03:04:05");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(IniTyped, SectionsBelowASection) {
    Doc d("[a]\n[a\\x]\n[b\\y]\n[a\\x\\deep]\n[a\\z]\n[ab\\w]\n[a\\x]\n[a\\]\n");
    struct {
        const char* section;
        bool recurse;
        std::vector<std::string> subs;
    } cases[] = {
        {"a", false, {"x", "z"}},
        {"a", true, {"x", "x\\deep", "z"}},
        {"b", false, {"y"}},
        {"c", false, {}},
    };
    std::vector<std::string> got{"stale"};
    for (const auto& c : cases) {
        d.ini.ReadSubSections(c.section, got, c.recurse);
        EXPECT_EQ(got, c.subs) << c.section << (c.recurse ? " recursive" : "");
    }
    d.ini.ReadSections("a", got);
    EXPECT_EQ(got, (std::vector<std::string>{"a\\x", "a\\x\\deep", "a\\z", "a\\x"}));
}

TEST(IniTyped, CommentsBlankLinesAndInlineComments) {
    Doc d("[a]\nk=1\n[b]\nj=2\n");
    EXPECT_TRUE(d.ini.InsertBlankLine("a", "k", ipAfterIdent));
    EXPECT_TRUE(d.ini.InsertComment("b", "", "", ipAfterSection, 0));
    EXPECT_TRUE(d.ini.InsertComment("b", "j", "note", ipBeforeIdent, 0));
    EXPECT_TRUE(d.ini.InsertComment("b", "j", "replaced", ipBeforeIdent, imOverwriteExisting));
    EXPECT_FALSE(d.ini.InsertComment("zz", "", "x", ipBeforeSection, 0));
    EXPECT_EQ(d.Saved(), "[a]\nk=1\n\n[b]\n;\n;replaced\nj=2\n");
    EXPECT_EQ(d.ini.ReadString("b", "j", ""), "2");

    EXPECT_TRUE(d.ini.InlineComment("a", "k", "c1", 10, 0));
    EXPECT_EQ(d.ini.Items().Get(1), "k=1      ;c1");
    EXPECT_FALSE(d.ini.InlineComment("a", "k", "c2", 10, 0));
    EXPECT_EQ(d.ini.ReadInlineComment("a", "k", "none"), "c1");
    EXPECT_EQ(d.ini.ReadInlineComment("b", "j", "none"), "none");
    EXPECT_TRUE(d.ini.InlineComment("a", "k", "c2", 0, imOverwriteExisting));
    EXPECT_EQ(d.ini.Items().Get(1), "k=1 ;c2");
    d.ini.SetInlineCommentsEnabled(true);
    EXPECT_EQ(d.ini.ReadString("a", "k", ""), "1");
    d.ini.WriteString("a", "k", "22");
    EXPECT_EQ(d.ini.Items().Get(1), "k=22 ;c2");
}

// Typed reads parse the stored text in place: they must see exactly what
// ReadString gives, with inline comments and quotes taken off.
TEST(IniTyped, TypedReadsSeeTheTextReadStringGives) {
    Doc d("[s]\nn=12 ;twelve\nq=\"7\"\nf=2.5 ; half\ne=\nlong=1234567890123456789 ;id\n");
    d.ini.SetInlineCommentsEnabled(true);
    d.ini.SetStripQuotes(true);
    struct {
        const char* Key;
        std::optional<std::string_view> Text;
    } cases[] = {{"n", "12"}, {"q", "7"}, {"f", "2.5"}, {"e", ""}, {"long", "1234567890123456789"},
                 {"none", {}}};
    for (const auto& c : cases) {
        EXPECT_EQ(d.ini.FindValue("s", c.Key), c.Text) << c.Key;
        EXPECT_EQ(d.ini.ReadString("s", c.Key, "-"), c.Text ? std::string(*c.Text) : "-") << c.Key;
    }
    EXPECT_EQ(d.ini.ReadInteger("s", "n", 0), 12);
    EXPECT_EQ(d.ini.ReadInteger("s", "q", 0), 7);
    EXPECT_EQ(d.ini.ReadInteger("s", "e", 3), 3);
    EXPECT_EQ(d.ini.ReadInt64("s", "long", 0), 1234567890123456789);
    EXPECT_DOUBLE_EQ(d.ini.ReadFloat("s", "f", 0), 2.5);
    EXPECT_TRUE(d.ini.ReadBool("s", "q", false));
}

TEST(IniTyped, InsertSectionKeepsCommentsWithTheirHeader) {
    Doc d("[a]\nk=1\n; about b\n[b]\nj=2\n[c]\nm=3\n");
    EXPECT_TRUE(d.ini.InsertSection("b", "new", ipBeforeSection));
    EXPECT_TRUE(d.ini.InsertSection("b", "after", ipAfterSection));
    EXPECT_TRUE(d.ini.InsertSection("c", "last", ipAfterSection));
    EXPECT_EQ(d.Saved(), "[a]\nk=1\n[new]\n\n; about b\n[b]\nj=2\n[after]\n\n[c]\nm=3\n\n[last]\n");
    EXPECT_EQ(d.ini.ReadString("a", "k", ""), "1");
    EXPECT_EQ(d.ini.ReadString("b", "j", ""), "2");
    EXPECT_EQ(d.ini.ReadString("c", "m", ""), "3");
    d.ini.WriteString("new", "x", "y");
    EXPECT_EQ(d.ini.ReadString("new", "x", ""), "y");
    EXPECT_EQ(d.ini.ReadString("b", "j", ""), "2");
}

TEST(IniTyped, SimplePasswordRoundTrip) {
    Doc d("[s]\none=A\n");
    d.ini.WriteSimplePassword("s", "pw", "secret é");
    const std::string stored = d.ini.ReadString("s", "pw", "");
    EXPECT_EQ(stored.size(), 2 * 8u);
    for (char c : stored)
        EXPECT_TRUE(c >= 64 && c <= 79);
    EXPECT_EQ(d.ini.ReadSimplePassword("s", "pw", ""), "secret é");
    EXPECT_EQ(d.ini.ReadSimplePassword("s", "one", "x"), "");
}

} // namespace
