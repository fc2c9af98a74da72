// Text editing on UTF-8 texts (positions in UTF-16 code units), and the find
// operator's plain and regular-expression searches with their limits.
#include <string>

#include "core/log/uTrace.h"
#include "modules/operators/pgRegex.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

// Module numbers for MakeNum. Case in the token test has a member called Token as well, but
// outside that struct the name still means 787.
enum { Upper = 783, Lower = 784, Trim = 785, Replace = 703, Token = 787, Extract = 780, Delete = 782,
       Length = 781, Insert = 786, Find = 769 };

// The length comes first so that there is a cell to write. No module is told, so the caller has to
// send the callback.
void SetNum(TEVT& E, float V) {
    E.setLen(1);
    E.Pvalue[0] = V;
}

// Lines stored in the trace ring since the ring index Before.
int32_t TracedSince(int32_t Before) {
    // Adding the size keeps the difference from going negative once the index has wrapped: from
    // the last slot, size - 1, to slot 1 gives 2. A full turn of the ring would read as 0.
    return (TraceRingIndex() - Before + TraceRingSize) % TraceRingSize;
}

class StringEdit : public ModulesTest {
  protected:
    std::string Text(TuModule* M, int32_t Terminal) { return T(M, Terminal)->EVT->GetText(); }
    // The operands first (without recomputing), then the text as a wire brings it.
    TuModule* Run(int32_t Num, const std::string& In, const std::vector<std::string>& TextOps = {},
                  const std::vector<float>& NumOps = {}) {
        TuModule* m = MakeNum(Num);
        // One counter runs through both lists, so numbers follow the texts: Insert has its text on
        // 2 and its position on 3, while Extract has start and count there.
        int32_t k = 2;
        for (const std::string& s : TextOps)
            T(m, k++)->EVT->SetText(s);
        for (float v : NumOps)
            SetNum(*T(m, k++)->EVT, v);
        T(m, 0)->EVT->SetText(In);
        m->CallBack(m, MsgControl, 0, 0);
        return m;
    }
};

TEST_F(StringEdit, TableOfEdits) {
    struct Case {
        int32_t Num;
        std::string In;
        std::vector<std::string> TextOps; // from terminal 2 on
        std::vector<float> NumOps;        // after the text operands
        std::string Want;
    };
    // Upper turns "é" into a plain E but "ç" into "Ç", and Lower leaves "É" alone. Replace finds
    // "Abc" as well as "abc", but not "ABC". Extract moves a negative start to 0 and keeps the
    // count, so {-5, 2} gives "ab"; Delete leaves the text unchanged for a negative start. Insert
    // clamps its position at both ends.
    const std::vector<Case> cases = {
        {Upper, "café", {}, {}, "CAFE"},
        {Upper, "garçon", {}, {}, "GARÇON"},
        {Lower, "ÉTÉ", {}, {}, "ÉtÉ"},
        {Trim, "\t a b \r\n", {}, {}, "a b"},
        {Trim, "  é  ", {}, {}, "é"},
        {Replace, "Abc abc", {"abc", "x"}, {}, "x x"},
        {Replace, "ABC", {"abc", "x"}, {}, "ABC"},
        {Replace, "abc", {"", "x"}, {}, "abc"},
        {Extract, "abcdef", {}, {2, 3}, "cde"},
        {Extract, "abcdef", {}, {-5, 2}, "ab"},
        {Extract, "abcdef", {}, {6, 1}, ""},
        {Extract, "abcdef", {}, {0, 0}, ""},
        {Extract, "abcdef", {}, {0, -1}, ""},
        {Extract, "héllo", {}, {1, 2}, "él"},
        {Extract, "a😀b", {}, {1, 2}, "😀"}, // a surrogate pair is two code units
        {Delete, "abcdef", {}, {2, 3}, "abf"},
        {Delete, "abcdef", {}, {2, 100}, "ab"},
        {Delete, "abcdef", {}, {-1, 2}, "abcdef"},
        {Delete, "abcdef", {}, {2, 0}, "abcdef"},
        {Delete, "ça va", {}, {0, 1}, "a va"},
        {Insert, "abc", {"X"}, {1}, "aXbc"},
        {Insert, "abc", {"X"}, {-3}, "Xabc"},
        {Insert, "abc", {"X"}, {99}, "abcX"},
        {Insert, "éé", {"ü"}, {1}, "éüé"},
        {Insert, "abc", {""}, {1}, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Num) + " " + c.In);
        TuModule* m = Run(c.Num, c.In, c.TextOps, c.NumOps);
        EXPECT_EQ(Text(m, 1), c.Want);
    }
}

TEST_F(StringEdit, TokenCutsAtAnySeparatorCharacter) {
    struct Case {
        std::string In, Seps, Token, Rest;
    };
    // Each character of Seps is a separator by itself, and one cut consumes just one of them:
    // "a,,b" leaves ",b". The first three rows feed the rest back in until it is empty. Without
    // separators the whole text, trimmed, is the token.
    const std::vector<Case> cases = {
        {"a,b;c", ",;", "a", "b;c"}, {"b;c", ",;", "b", "c"}, {"c", ",;", "c", ""},
        {"a,,b", ",", "a", ",b"},    {",a", ",", "", "a"},     {" a b ", "", "a b", ""},
        {"é·ü", "·", "é", "ü"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.In);
        TuModule* m = MakeNum(Token);
        // Run does not fit here: it fills operands from terminal 2, which is the outlet for the
        // rest.
        T(m, 3)->EVT->SetText(c.Seps);
        T(m, 0)->EVT->SetText(c.In);
        m->CallBack(m, MsgControl, 0, 0);
        EXPECT_EQ(Text(m, 1), c.Token);
        EXPECT_EQ(Text(m, 2), c.Rest);
    }
}

TEST_F(StringEdit, LengthCountsCodeUnits) {
    // "héllo" takes 6 bytes in UTF-8 but 5 code units; the emoji takes 4 bytes and 2 units.
    for (const auto& [in, n] : std::vector<std::pair<std::string, float>>{{"héllo", 5}, {"", 0}, {"😀", 2}}) {
        TuModule* m = Run(Length, in);
        EXPECT_TRUE(Equal(Out(m, 1), {n})) << in;
    }
}

TEST_F(StringEdit, FindPlainAndRegular) {
    struct Case {
        std::string In, Pattern;
        bool Regex;
        E Want;
    };
    // The plain search moves on by one unit after a hit, so "aa" is found at 0 and 1 in "aaa"; the
    // regular expression resumes after the match and finds only 0. An empty plain pattern finds
    // nothing, while "x*" also matches at the end of the text.
    const std::vector<Case> cases = {
        {"banana", "ana", false, {1, 3}},
        {"aaa", "aa", false, {0, 1}},
        {"aaa", "aa", true, {0}},
        {"banana", "x", false, {-1}},
        {"banana", "", false, {-1}},
        {"", "a", false, {-1}},
        {"été été", "t", false, {1, 5}},
        {"été été", "é.é", true, {0, 4}},
        {"a1b22c333", "[0-9]+", true, {1, 3, 6}},
        {"ab", "x*", true, {0, 1, 2}}, // empty matches advance one character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.In + " / " + c.Pattern);
        TuModule* m = MakeNum(Find);
        // -1 is already on the outlet before any text arrives.
        EXPECT_TRUE(Equal(Out(m, 1), {-1}));
        SetNum(*T(m, 3)->EVT, c.Regex ? 1.0f : 0.0f);
        T(m, 2)->EVT->SetText(c.Pattern);
        T(m, 0)->EVT->SetText(c.In);
        m->CallBack(m, MsgControl, 0, 0);
        EXPECT_TRUE(Equal(Out(m, 1), c.Want)) << Show(Out(m, 1));
    }
}

TEST_F(StringEdit, FailingExpressionsGiveMinusOneAndTraceOnce) {
    TuModule* m = MakeNum(Find);
    SetNum(*T(m, 3)->EVT, 1);
    T(m, 2)->EVT->SetText("(");
    T(m, 0)->EVT->SetText("banana");
    // Taken once and never refreshed, so the later counts are cumulative: 1 after the bad pattern,
    // 2 after the runaway one.
    const int32_t before = TraceRingIndex();
    // The same failing expression runs three times but must leave a single line, or a patch that
    // keeps recomputing would flood the trace.
    for (int i = 0; i < 3; ++i)
        m->CallBack(m, MsgControl, 0, 0);
    EXPECT_TRUE(Equal(Out(m, 1), {-1}));
    EXPECT_EQ(TracedSince(before), 1);
    std::string line;
    bool lb = false;
    // The current ring index is the slot of the latest line, so this reads the message just
    // counted.
    ASSERT_TRUE(ReadTraceSlot(TraceRingIndex(), line, lb));
    EXPECT_NE(line.find("OBJECT:TpgString_Find_Position"), std::string::npos) << line;

    // Catastrophic backtracking stops at the match limit instead of stalling.
    T(m, 2)->EVT->SetText("(a+)+$");
    // The closing 'b' keeps "$" from matching after the run of 'a', which forces the search to try
    // the ways of splitting it.
    T(m, 0)->EVT->SetText(std::string(5000, 'a') + "b");
    m->CallBack(m, MsgControl, 0, 0);
    EXPECT_TRUE(Equal(Out(m, 1), {-1}));
    EXPECT_EQ(TracedSince(before), 2);
}

TEST(Regex, LimitsHoldAgainstNestedQuantifiers) {
    std::vector<int32_t> starts;
    std::string error;
    // Thirty letters are enough: they split into ones and twos in 1,346,269 ways from the first
    // position alone, and the 'b' makes each of them fail.
    std::u16string text(30, u'a');
    text += u'b';
    EXPECT_FALSE(RegexMatchStarts(u"(a|aa)+$", text, starts, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(starts.empty());
    // A lone surrogate in the text is no error.
    EXPECT_TRUE(RegexMatchStarts(u"b", std::u16string(u"a") + char16_t(0xD800) + u"b", starts, error));
    // The surrogate counts as one unit: 'a' is at 0, the surrogate at 1 and 'b' at 2.
    EXPECT_EQ(starts, std::vector<int32_t>{2});
}

} // namespace
} // namespace tarvo::testing
