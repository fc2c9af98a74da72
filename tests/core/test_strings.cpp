/*
 * Pins down the exact results of the string helpers, mostly as literal input and output pairs.
 * Routines that map one text to one text share a table and a single loop, with small adapters
 * fixing extra arguments or copying the input for those that edit in place. Separate tests cover
 * flags, remainders, measuring callbacks and per-thread storage. Non-ASCII text is spelled as
 * UTF-8 bytes, while lengths and cuts are expected in UTF-16 units.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/base/uStringsUtils.h"

using namespace tarvo;

namespace {

// Two-argument text routines over a table of cases.
struct TextCase {
    const char* what;
    // A plain function pointer, so a routine with another signature needs one of the adapters
    // below.
    std::string (*fn)(const std::string&);
    // A std::string rather than a char pointer, so that a row can carry a NUL inside its text.
    std::string in;
    std::string out;
};

// The dot goes together with the tail, but a dot in first or last place leaves the whole name
// alone.
std::string AfterLastDot(const std::string& s) {
    return RemoveAfterLastChar(s, '.');
}
// The limit does not split words: twelve letters run past 10 and the marker lands before the next
// blank, which stays.
std::string Wrap10(const std::string& s) {
    return WrapTextWithMarkers(s, 10);
}
// Edits in place, hence the copy. A bare marker indents by three blanks, while one followed by a
// blank gives two in total.
std::string Indented(const std::string& s) {
    std::string t = s;
    MarkersToIndentedLines(t);
    return t;
}
// Replaces one for one without merging neighbours: the twelve characters after the "d" in the
// table give twelve underscores.
std::string Valid(const std::string& s) {
    return ValidFileName(s, '_');
}
// The dots come on top of the limit, so a cut text is 18 characters long.
std::string Ellipsis15(const std::string& s) {
    return TruncateWithEllipsis(s, 15);
}
// With "ab" taken, the next character needs two UTF-16 units and would end at 4, so it is dropped
// whole.
std::string Ellipsis3(const std::string& s) {
    return TruncateWithEllipsis(s, 3);
}
// Text joined by a deletion is matched again: "aabb" becomes "ab", then nothing.
std::string DeleteAb(const std::string& s) {
    return DeleteAllOccurrences("ab", s);
}
std::string Lines(const std::string& s) {
    return CommaTextToLines(s);
}
// A final line feed ends the last line and adds no empty item; a quote inside an item is doubled.
std::string Commas(const std::string& s) {
    return LinesToCommaText(s);
}
// Blanks separate items here too, and case is ignored: byte order would put "C" before "a".
std::string Sorted(const std::string& s) {
    std::string t = s;
    SortCommaText(t);
    return t;
}

TEST(StringsUtils, TextRoutinesOnTables) {
    const std::string a12(12, 'a');
    const TextCase cases[] = {
        {"markers with blank", LineBreakMarkersToLF, "one/n two", "one\ntwo"},
        {"bare marker", LineBreakMarkersToLF, "one/ntwo", "one\ntwo"},
        {"outside marker", LineBreakMarkersToLF, "one\\n two\\nthree", "one\ntwo\nthree"},
        {"both markers", LineBreakMarkersToLF, "a\\nb/n c", "a\nb\nc"},
        {"indented bare", Indented, "one/ntwo", "one\n   two"},
        {"indented with blank", Indented, "one/n two", "one\n  two"},
        {"wrap at blank", Wrap10, a12 + " bbb", a12 + "/n bbb"},
        {"wrap keeps marked text", Wrap10, a12 + "/n" + " bbb", a12 + "/n bbb"},
        {"wrap turns LF into marker", Wrap10, "ab\ncd", "ab/ncd"},
        // Characters are counted in UTF-16 units: eleven e-acute are eleven characters.
        {"wrap counts characters", Wrap10,
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 x",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9/n "
         "x"},
        {"after last char", AfterLastDot, "a.b.c", "a.b"},
        {"dot first", AfterLastDot, ".profile", ".profile"},
        {"dot last", AfterLastDot, "name.", "name."},
        {"no dot", AfterLastDot, "name", "name"},
        {"file-name set", Valid, "a/b:c?\"d\"*<>|\\%'=`{}", "a_b_c__d" + std::string(12, '_')},
        {"file-name set above ASCII", Valid, "x\xC2\x91y\xC2\x93z\xC3\xA9", "x_y_z\xC3\xA9"},
        {"ellipsis", Ellipsis15, "abcdefghijklmnopqrst", "abcdefghijklmno..."},
        {"ellipsis short", Ellipsis15, "short", "short"},
        {"ellipsis non-ASCII", Ellipsis3, "\xC3\xA9t\xC3\xA9 long", "\xC3\xA9t\xC3\xA9..."},
        {"ellipsis keeps surrogate pairs whole", Ellipsis3, "ab\xF0\x9F\x8E\xB5xyz", "ab..."},
        {"delete again from start", DeleteAb, "aabb", ""},
        {"delete keeps rest", DeleteAb, "xabyab", "xy"},
        {"remove first char", RemoveFirstChar, "\xC3\xA9t\xC3\xA9", "t\xC3\xA9"},
        {"remove last char", RemoveLastChar, "\xC3\xA9t\xC3\xA9", "\xC3\xA9t"},
        {"identifier", NameToIdentifier, "  my name_\xC3\xA9 2 ", "MY-NAME---2"},
        {"identifier ends at NUL", NameToIdentifier, std::string("ab\0cd", 5), "AB"},
        {"strip letters", StripLetters, " ab12cd3 ", "12  3"},
        {"trailing index", RemoveTrailingIndex, "Bus 12", "Bus"},
        {"trailing mixed index", RemoveTrailingIndex, "A-1_2", "A"},
        {"trailing all digits", RemoveTrailingIndex, "123", ""},
        {"leading index", RemoveLeadingIndex, "12 - Kick", "Kick"},
        {"upper no accents", UpperNoAccents, "\xC3\xA9\xC3\xA7\xC3\x9F", "E\xC3\x87\xC3\x9F"},
        {"upper no accents table", UpperNoAccents, "\xC3\xA0\xC3\xB1\xC3\xBF\xC5\x93\xC5\xA1\xC3\xBE",
         "ANY\xC5\x92SP"},
        {"fold decomposed", FoldDecomposedAccents, "Ee\xCC\x81te\xCC\x81 C\xCC\xA7",
         "E\xC3\xA9t\xC3\xA9 \xC3\xA7"},
        {"comma text to lines", Lines, "a b,\"c,d\",e", "a b\nc,d\ne"},
        {"lines to comma text", Commas, "a b\nc,d\ne\"f\n", "a b,\"c,d\",\"e\"\"f\""},
        {"sort comma text", Sorted, "b,C a", "a,b,C"},
        {"sort comma text quotes blanks", Sorted, "\"z y\",x", "x,\"z y\""},
        {"line breaks removed", RemoveLineBreaks, "a\r\nb\nc", "abc"},
        {"line breaks to spaces", LineBreaksToSpaces, "a\r\nb\nc", "a b c"},
    };
    // EXPECT keeps the loop going after a failing row, and the label tells which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(c.fn(c.in), c.out) << c.what;
}

TEST(StringsUtils, ReplaceTextIfFoundNeedsOneExactOccurrence) {
    EXPECT_EQ(ReplaceTextIfFound("AbcABC", "abc", "x"), "AbcABC");
    // The exact-case match only decides whether to replace; once it is found, other casings are
    // replaced as well.
    EXPECT_EQ(ReplaceTextIfFound("AbcABC", "Abc", "x"), "xx");
    EXPECT_EQ(ReplaceAllText("AbcABCabc", "abc", "-"), "---");
    EXPECT_EQ(ReplaceAllText("abc", "", "-"), "abc");
    // The first closing mark after the opening one ends the text, so the later "]" plays no part.
    EXPECT_EQ(TextBetween("x[ab]y]", "[", "]"), "ab");
    EXPECT_EQ(TextBetween("x[ab", "[", "]"), "");
}

TEST(StringsUtils, NumbersAndSmallConversions) {
    EXPECT_EQ(GetTrailingNumber("Bus 12"), 12);
    EXPECT_EQ(GetTrailingNumber("Bus"), 0);
    // The hyphen is a separator, not a sign.
    EXPECT_EQ(GetTrailingNumber("n-7"), 7);
    EXPECT_EQ(GetTrailingNumber("x99999999999"), 0); // does not fit 32 bits
    EXPECT_EQ(IntRangeToCommaText(3, 6), "3,4,5,6");
    EXPECT_EQ(IntRangeToCommaText(2, 1), "");
    const uint8_t bytes[] = {255, 10, 0};
    // Bytes are not padded to two digits, and a blank follows each one, the last included.
    EXPECT_EQ(BytesToHexDump(bytes, 3), "FF A 0 ");
    EXPECT_EQ(StringOfCharN(U'\u00e9', 3), "\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(StringOfSpaces(-2), "");
    EXPECT_EQ(CountLeadingSpaces("   a "), 3);
    EXPECT_TRUE(IsValidNameText("Bus 1/a_b.c:d;e\\f-"));
    EXPECT_FALSE(IsValidNameText(""));
    EXPECT_FALSE(IsValidNameText("caf\xC3\xA9"));
    // One unit each for the first two characters and a surrogate pair for the third: 1 + 1 + 2.
    EXPECT_EQ(UTF16Length("a\xC3\xA9\xF0\x9F\x8E\xB5"), 4);
    EXPECT_EQ(UTF16ToUTF8(UTF8ToUTF16("a\xC3\xA9\xF0\x9F\x8E\xB5z")), "a\xC3\xA9\xF0\x9F\x8E\xB5z");
    // The literal is split because "b" is a hex digit and would extend the escape. The invalid
    // byte comes back as U+FFFD.
    EXPECT_EQ(UTF16ToUTF8(UTF8ToUTF16("a\xFF"
                                      "b")),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(StringsUtils, RandomStringUsesTheAlphabetWithoutLowerS) {
    // At 4000 draws each character is expected about 65 times, so chance alone will hardly make
    // the count below fail.
    std::string s = RandomString(4000);
    ASSERT_EQ(s.size(), 4000u);
    std::set<char> seen(s.begin(), s.end());
    EXPECT_EQ(seen.count('s'), 0u);
    for (char c : seen)
        EXPECT_NE(RandomStringAlphabet.find(c), std::string_view::npos);
    EXPECT_GT(seen.size(), 55u); // uniform draws over 61 characters reach nearly all of them
}

TEST(StringsUtils, CommaTextSplitAndJoinFollowTheStringListRules) {
    using V = std::vector<std::string>;
    // With false, blanks separate items as commas do, and blanks around a comma add no empty
    // items.
    EXPECT_EQ(SplitCommaText("a b,\"c,d\" , e", false), (V{"a", "b", "c,d", "e"}));
    // With true, only commas separate, so the blank between the closing quote and the comma
    // becomes an item of its own.
    EXPECT_EQ(SplitCommaText("a b,\"c,d\" , e", true), (V{"a b", "c,d", " ", " e"}));
    EXPECT_EQ(SplitCommaText("\"x\"\"y\",", false), (V{"x\"y", ""}));
    EXPECT_EQ(SplitCommaText("a,,b", false), (V{"a", "", "b"}));
    EXPECT_EQ(SplitCommaText("\"unclosed, item", false), (V{"unclosed, item"}));
    EXPECT_TRUE(SplitCommaText("", false).empty());
    // A lone empty item must be quoted, since an empty text splits into no items at all.
    EXPECT_EQ(JoinCommaText({""}, false), "\"\"");
    EXPECT_EQ(JoinCommaText({"a b", "c", ""}, false), "\"a b\",c,");
    EXPECT_EQ(JoinCommaText({"a b", "x\"y"}, true), "a b,\"x\"\"y\"");
    V round{"one", "two words", "quote\"d", "comma,d", ""};
    EXPECT_EQ(SplitCommaText(JoinCommaText(round, false), false), round);
}

TEST(StringsUtils, TokenizerKeepsTheCommandLanguageQuirks) {
    struct Case {
        std::string text;
        // join merges number, dot and number only if a digit follows the dot; "12 . x" stays
        // apart. upper spares a properly closed quoted token, but not an unclosed one.
        bool join, upper;
        std::string token, rest;
    } cases[] = {
        {"set value 3", true, true, "SET", " value 3"},
        {"   tab\tlead", false, false, "tab\tlead", ""},
        {"\"Hello World\" next", true, true, "Hello World", " next"},
        {"'single q' x", true, false, "single q", " x"},
        {"ab\"c d\"", false, false, "b", "c d\""},
        {"\"unclosed quote", false, true, "UNCLOSED QUOTE", ""},
        {"12 . 5", true, false, "12.5", ""},
        {"12 . 5 rest", true, false, "12.5", " rest"},
        {"12 . x", true, false, "12", " . x"},
        {"12 . 5", false, false, "12", " . 5"},
        {"12.5", true, false, "12.5", ""},
        {"word . 5", true, false, "word", " . 5"},
        {"   ", true, true, "", ""},
        {"", true, true, "", ""},
    };
    for (const auto& c : cases) {
        // Starts as junk so that a call which leaves the remainder unset fails, even for empty
        // text.
        std::string rest = "junk";
        EXPECT_EQ(GetNextToken(c.text, rest, c.join, c.upper), c.token) << c.text;
        EXPECT_EQ(rest, c.rest) << c.text;
    }
}

TEST(StringsUtils, TokenLoopOverTheSameVariableEnds) {
    std::string text = "create \"My Module\" 12 . 25 'x";
    std::vector<std::string> tokens;
    // The bound turns a remainder that never shrinks into a failed comparison instead of a hang.
    for (int guard = 0; guard < 20; ++guard) {
        // The same variable is input and remainder, so the routine must not lose its input while
        // writing the rest.
        std::string t = GetNextToken(text, text, true, true);
        if (t.empty()) break;
        tokens.push_back(t);
    }
    EXPECT_EQ(tokens, (std::vector<std::string>{"CREATE", "My Module", "12.25", "X"}));
}

TEST(StringsUtils, WidthCutsMeasureWithTheGivenFont) {
    // Each UTF-16 unit is one wide, so the limits below can be read as character counts.
    auto oneEach = [](const std::string& s) { return static_cast<double>(UTF16Length(s)); };
    std::vector<std::string> measured;
    auto recording = [&](const std::string& s) {
        measured.push_back(s);
        return oneEach(s);
    };
    // Nothing fits into 0, which forces every shortening step; the bare name is the last resort
    // and is returned unmeasured.
    EXPECT_EQ(ShortenPathToWidth("/a/b/c/name", recording, 0), "name");
    EXPECT_EQ(measured, (std::vector<std::string>{"/a/b/c/name", "/.../b/c/name", "/.../c/name", "/.../name",
                                                  ".../name"}));
    // "/.../c/name" is 11 wide and "/.../name" is 9, so 10 admits only the latter.
    EXPECT_EQ(ShortenPathToWidth("/a/b/c/name", oneEach, 10), "/.../name");
    EXPECT_EQ(ShortenPathToWidth("/a/b/c/name", oneEach, 11), "/a/b/c/name");
    EXPECT_EQ(ShortenPathToWidth("C:/x/y/name", oneEach, 4), "name");
    EXPECT_EQ(TruncateTextToWidth("abcdef", oneEach, 3), "abc");
    EXPECT_EQ(TruncateTextToWidth("a\nbcdef", oneEach, 3), "abc");
    EXPECT_EQ(TruncateTextToWidth("\xC3\xA9t\xC3\xA9s", oneEach, 2), "\xC3\xA9t");
    // A width of 0 leaves the text uncut.
    EXPECT_EQ(TruncateTextToWidth("x", oneEach, 0), "x");
    // An exception from the measuring callback must not reach the caller; the text comes back
    // whole.
    auto broken = [](const std::string&) -> double { throw std::runtime_error("no font"); };
    EXPECT_EQ(TruncateTextToWidth("abcdef", broken, 3), "abcdef");
}

TEST(StringsUtils, EightBitAndShortStrings) {
    const char* mine = StringToPAnsiChar("main thread text");
    // Joined at once, so the other thread's call is complete before the first pointer is read
    // again.
    std::thread([] { StringToPAnsiChar("another thread's text that is longer than the first"); }).join();
    EXPECT_STREQ(mine, "main thread text"); // another thread never overwrites this thread's copy
    EXPECT_EQ(PAnsiCharToString(nullptr), "");
    // Room for three characters and the closing NUL.
    char buf[4];
    StrToBuffer("abcdef", buf, 3);
    EXPECT_STREQ(buf, "abc");

    // Only one slash is removed per call, so one of the two remains.
    S255 s("/a/b//");
    ShortRemoveTrailingSlash(s);
    EXPECT_EQ(s.Str(), "/a/b/");
    EXPECT_TRUE(ShortStartsWith(S255("/a"), s));
    EXPECT_TRUE(ShortEndsWith(S255("b/"), s));
    EXPECT_FALSE(ShortEndsWith(S255("longer than s itself"), s));
    EXPECT_TRUE(ShortEquals(S255("/a/b/"), s));
    // The explicit length keeps the NUL, which a plain literal would end at.
    S255 z(std::string_view("a\0b", 3));
    EXPECT_EQ(ShortToStringNoZeros(z), "a b");
    EXPECT_EQ(S255(std::string(300, 'x')).Len, 255);
}

} // namespace
