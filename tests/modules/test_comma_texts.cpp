// Comma texts through the modules: the strict reader and writer round-trip a
// table of texts with quotes, doubled quotes and empty items; the conversion,
// size and editor modules; the element modules (search, extract, delete,
// insert, get string, combine) on tables of cases.
#include <string>

#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/services/uMessages.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

enum { StrToComma = 441, CommaToStr = 559, CommaToFloats = 561, Size = 560, SetSize = 859, Editor = 598,
       Search = 562, Extract = 600, Delete = 840, Insert = 841, GetStr = 563, CombineInv = 887, Combine = 888 };

class CommaTexts : public ModulesTest {
  protected:
    static void FeedText(TuModule* M, int32_t Terminal, const std::string& S) {
        TEVT ev(nullptr, 1);
        ev.SetText(S);
        T(M, Terminal)->SetEVTValue(&ev);
    }
    static std::string Text(TuModule* M, int32_t Terminal) { return T(M, Terminal)->EVT->GetText(); }
    static void FeedNum(TuModule* M, int32_t Terminal, float V) { Feed(M, Terminal, {V}); }
};

TEST_F(CommaTexts, StrictListsRoundTripThroughTheModules) {
    using V = std::vector<std::string>;
    // Each list written by "Str to CommaTxt" gives Want, and "CommaTxt to Str" reads it back.
    struct Case {
        V Items;
        std::string Want;
    };
    const std::vector<Case> cases = {
        {{"a", "b c"}, "a,b c"},
        {{"a,b"}, "\"a,b\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"a", "", "b"}, "a,,b"},
        {{"a", ""}, "a,"},
        {{"", "a"}, ",a"},
        {{"x\"", ",", "\"\""}, "\"x\"\"\",\",\",\"\"\"\"\"\""},
        {{"é,ü", "日本"}, "\"é,ü\",日本"},
    };
    for (const Case& c : cases) {
        TuModule* w = MakeNum(StrToComma, 8);
        for (size_t i = 0; i < c.Items.size(); ++i)
            // An empty item needs a filled inlet (a quote pair trims to itself, not to nothing).
            FeedText(w, int32_t(i), c.Items[i]);
        if (c.Items.back().empty()) {
            // Trailing empty inputs give no item: the writer is checked directly for these.
            EXPECT_EQ(JoinCommaText(c.Items, true), c.Want);
        } else {
            EXPECT_EQ(Text(w, 8), c.Want);
        }
        TuModule* r = MakeNum(CommaToStr, 8);
        FeedText(r, 0, c.Want);
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(Text(r, int32_t(i + 1)), i < c.Items.size() ? c.Items[i] : "") << c.Want << " item " << i;
    }
    // The special forms of the writer and the reader.
    EXPECT_EQ(JoinCommaText({""}, true), "\"\"");
    EXPECT_EQ(JoinCommaText({"", ""}, true), ",");
    EXPECT_EQ(JoinCommaText({}, true), "");
    EXPECT_EQ(JoinCommaText({"a b"}, false), "\"a b\"");
    EXPECT_EQ(SplitCommaText("\"\"", true), V{""});
    EXPECT_EQ(SplitCommaText(",", true), (V{"", ""}));
    EXPECT_EQ(SplitCommaText("\"ab\"cd", true), (V{"ab", "cd"}));
    EXPECT_EQ(SplitCommaText("\"open, text", true), V{"open, text"});
    EXPECT_EQ(SplitCommaText("a, b", true), (V{"a", " b"}));
    EXPECT_EQ(SplitCommaText("a\"b", true), V{"a\"b"});
    EXPECT_EQ(SplitCommaText(" a , b ", false), (V{"a", "b"}));
    EXPECT_EQ(SplitCommaText("a b", false), (V{"a", "b"}));
}

TEST_F(CommaTexts, ConversionModules) {
    TuModule* w = MakeNum(StrToComma, 4);
    FeedText(w, 0, "x");
    FeedText(w, 2, " y ");
    EXPECT_EQ(Text(w, 4), "x,,y");

    TuModule* s = MakeNum(CommaToStr, 2);
    FeedText(s, 0, "a,b,c");
    EXPECT_EQ(Text(s, 1), "a");
    EXPECT_EQ(Text(s, 2), "b");
    FeedText(s, 0, "a");
    EXPECT_EQ(Text(s, 2), "");

    TuModule* f = MakeNum(CommaToFloats, 3);
    FeedText(f, 0, "1.5,abc");
    EXPECT_TRUE(Equal(Out(f, 1), {1.5f}));
    EXPECT_TRUE(Equal(Out(f, 2), {0}));
    EXPECT_TRUE(Equal(Out(f, 3), {0}));
    FeedText(f, 0, "1,2,3,4,5,6,7,8,9,10");
    EXPECT_TRUE(Equal(Out(f, 3), {3}));

    TuModule* z = MakeNum(Size);
    FeedText(z, 0, ",");
    EXPECT_TRUE(Equal(Out(z, 1), {2}));
    FeedText(z, 0, "");
    EXPECT_TRUE(Equal(Out(z, 1), {0}));

    TuModule* n = MakeNum(SetSize);
    FeedText(n, 0, "a,b,c");
    struct Step {
        float Size;
        std::string Want;
    };
    for (const Step& st : {Step{1, "a"}, Step{5, "a,b,c,,"}, Step{5000, "a,b,c,,"}, Step{-1, "a,b,c,,"}}) {
        FeedNum(n, 2, st.Size);
        EXPECT_EQ(Text(n, 1), st.Want) << st.Size;
    }
}

TEST_F(CommaTexts, EditorFollowsItsSettingAndItsOutlet) {
    auto* m = MakeNum(Editor);
    EXPECT_EQ(Text(m, 0), "A,B,C,D");
    EXPECT_TRUE(Equal(Out(m, 1), {4}));
    m->CreateSettingsIfNeeded();
    // The edition cleared: nothing changes.
    std::string* edition = nullptr;
    for (int32_t i = 0; i < m->nbOfSettings; ++i)
        if (m->Settings[size_t(i)].SavedName == "edition") edition = m->Settings[size_t(i)].PValString;
    ASSERT_NE(edition, nullptr);
    *edition = "";
    m->CallBack(m, MsgControl, 34666, 0);
    EXPECT_EQ(Text(m, 0), "A,B,C,D");
    EXPECT_TRUE(Equal(Out(m, 1), {4}));
    *edition = "x,\"y,z\"";
    m->CallBack(m, MsgControl, 34666, 0);
    EXPECT_EQ(Text(m, 0), "x,\"y,z\"");
    EXPECT_TRUE(Equal(Out(m, 1), {2}));
    // Typed in the outlet: the edition and the size follow.
    T(m, 0)->EVT->SetText("p,q,r");
    m->CallBack(m, MsgControl, T(m, 0)->CallBackID, 0);
    EXPECT_EQ(*edition, "p,q,r");
    EXPECT_TRUE(Equal(Out(m, 1), {3}));
    // Loaded: the stored edition comes back through the settings line's posted callback.
    TuMemIniFile ini("");
    m->SaveData(ini, "M1");
    TuModule* l = MakeNum(Editor);
    l->LoadData(ini, "M1");
    ProcessMessagesQueue(qtMain);
    EXPECT_EQ(Text(l, 0), "p,q,r");
    EXPECT_TRUE(Equal(Out(l, 1), {3}));
}

TEST_F(CommaTexts, SearchPlainExactAndRegular) {
    struct Case {
        std::string In, Find;
        bool Regex, Exact;
        E Want;
    };
    const std::vector<Case> cases = {
        {"apple,banana,cherry", "an", false, false, {1}},
        {"apple,banana,cherry", "a", false, false, {0, 1}},
        {"apple,banana,cherry", "banana", false, true, {1}},
        {"apple,banana,cherry", "ban", false, true, {-1}},
        {"apple,banana,cherry", "x", false, false, {-1}},
        {"apple,banana,cherry", " ", false, false, {-1}},
        {"apple, banana ,cherry", "banana", false, true, {1}},
        {"apple,banana,cherry", "^b", true, false, {1}},
        {"apple,banana,cherry", "^b", true, true, {1}},
        {"apple,banana,cherry", "x*", true, false, {-1}},
        {"apple,banana,cherry", "A", true, false, {-1}},
    };
    for (const Case& c : cases) {
        TuModule* m = MakeNum(Search);
        FeedNum(m, 3, c.Regex);
        FeedNum(m, 4, c.Exact);
        FeedText(m, 1, c.Find);
        FeedText(m, 0, c.In);
        EXPECT_TRUE(Equal(Out(m, 2), c.Want)) << c.Find << ": " << Show(Out(m, 2));
    }
    // An invalid expression is traced once and finds nothing.
    TuModule* m = MakeNum(Search);
    FeedText(m, 0, "a,(b");
    FeedNum(m, 3, 1);
    TracedLines().clear();
    FeedText(m, 1, "(");
    EXPECT_TRUE(Equal(Out(m, 2), {-1}));
    EXPECT_EQ(TracedLines().size(), 1u);
    EXPECT_TRUE(Traced("TpgComma_Text_Get_String_Index"));
    // A runaway expression stops at the match limit instead of stalling the thread.
    std::string runaway(40, 'a');
    runaway += '!';
    FeedText(m, 0, runaway);
    FeedText(m, 1, "(a+)+$");
    EXPECT_TRUE(Equal(Out(m, 2), {-1}));
}

TEST_F(CommaTexts, ExtractDeleteInsertGet) {
    struct Case {
        int32_t Num;
        std::string In;
        std::vector<float> Ops; // numeric inlets in registration order after the text
        std::string Want;
        std::string Text2 = ""; // the insert module's item
    };
    const std::vector<Case> cases = {
        {Extract, "a,b,c,d", {1, 2}, "b,c"},
        {Extract, "a,b,c,d", {1, 99}, "b,c,d"},
        {Extract, "a,b,c,d", {3, 1}, ""},
        {Extract, "", {0, 3}, ""},
        {Delete, "a,b,c,d", {1, 2}, "a,d"},
        {Delete, "a,b,c,d", {2, 99}, "a,b"},
        {Delete, " a, \"b\" ,c", {4, 1}, " a, \"b\" ,c"},
        {Delete, " a, \"b\" ,c", {0, 0}, " a, \"b\" ,c"},
        {Insert, "a,b", {1}, "a,x,b", "x"},
        {Insert, "a,b", {4}, "a,b,,,x", "x"},
        {Insert, "a,b", {0}, "\"x,y\",a,b", "x,y"},
        {Insert, "a,b", {2}, "a,b,", ""},
        {GetStr, "a,b,c", {2, 0}, "c,a"},
        {GetStr, "a,b,c", {5, 1}, ",b"},
        {GetStr, "a,b,c", {1.5f}, "c"},
        {GetStr, "a,b,c", {0.5f}, "a"},
        {GetStr, "", {0}, ""},
    };
    for (const Case& c : cases) {
        TuModule* m = MakeNum(c.Num);
        int32_t out = 1;
        if (c.Num == Insert) {
            FeedText(m, 2, c.Text2);
            FeedNum(m, 3, c.Ops[0]);
        } else if (c.Num == GetStr) {
            Feed(m, 1, E(c.Ops));
            out = 2;
        } else {
            FeedNum(m, 2, c.Ops[0]);
            FeedNum(m, 3, c.Ops[1]);
        }
        FeedText(m, 0, c.In);
        EXPECT_EQ(Text(m, out), c.Want) << c.Num << " " << c.In;
    }
    // The delete count is 1 until set.
    TuModule* d = MakeNum(Delete);
    FeedNum(d, 2, 1);
    FeedText(d, 0, "a,b,c");
    EXPECT_EQ(Text(d, 1), "a,c");
    // A negative position by wire: traced, the outlet keeps its text.
    for (int32_t num : {Extract, Insert}) {
        TuModule* m = MakeNum(num);
        FeedText(m, 0, "a,b");
        const std::string before = Text(m, 1);
        TracedLines().clear();
        FeedNum(m, num == Extract ? 2 : 3, -1);
        EXPECT_EQ(Text(m, 1), before);
        EXPECT_FALSE(TracedLines().empty());
    }
    // An insert index far past the items (by wire) pads nothing: the outlet keeps its text.
    TuModule* ins = MakeNum(Insert);
    FeedText(ins, 2, "x");
    FeedNum(ins, 3, 1);
    FeedText(ins, 0, "a,b");
    EXPECT_EQ(Text(ins, 1), "a,x,b");
    FeedNum(ins, 3, 5e6f);
    EXPECT_EQ(Text(ins, 1), "a,x,b");
}

TEST_F(CommaTexts, CombineAndItsInverse) {
    TuModule* inv = MakeNum(CombineInv, 4);
    FeedNum(inv, 5, 3);
    FeedText(inv, 0, "a,b,c,d,e,f,g");
    EXPECT_EQ(Text(inv, 1), "a,d");
    EXPECT_EQ(Text(inv, 2), "b,e");
    EXPECT_EQ(Text(inv, 3), "c,f");
    EXPECT_EQ(Text(inv, 4), "");
    FeedText(inv, 0, "a,b");
    EXPECT_EQ(Text(inv, 1), "a");
    EXPECT_EQ(Text(inv, 2), "b");
    EXPECT_EQ(Text(inv, 3), "");
    // Loose outputs quote what holds a space.
    FeedText(inv, 0, "a b,c,d");
    EXPECT_EQ(Text(inv, 1), "\"a b\"");

    TuModule* comb = MakeNum(Combine, 4);
    FeedNum(comb, 5, 2);
    FeedText(comb, 1, "x");
    FeedText(comb, 0, "a,b");
    EXPECT_EQ(Text(comb, 4), "a,x,b,");
    // Loose inputs: an unquoted space splits an item.
    FeedText(comb, 0, "p q");
    EXPECT_EQ(Text(comb, 4), "p,x,q,");
}

TEST_F(CommaTexts, StoredCountsAreClampedToTheTerminals) {
    TuModule* m = MakeNum(StrToComma, 100000);
    EXPECT_EQ(T(m, 127)->GetCaption(), "in 128");
    EXPECT_EQ(T(m, 128)->GetCaption(), "comma text out");
    EXPECT_EQ(T(MakeNum(CommaToStr, 1), 2)->GetCaption(), "out 2");
    EXPECT_EQ(T(MakeNum(Combine, 0), 1)->GetCaption(), "comma text out");
}

} // namespace
} // namespace tarvo::testing
