// Trace modules: the lines Trace Data, String and Midi write (and the budget
// that keeps a fast flow from flooding the trace), and Get Trace keeping the
// last matching lines and handing them to its outlets in its block.
#include "controls/visual/uTracePanel.h"
#include "core/log/uTrace.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class TraceModules : public ModulesTest {
  protected:
    // The lines stored in the trace ring since Before.
    static std::vector<std::string> Since(int32_t Before) {
        std::vector<std::string> v;
        for (int32_t i = Before; i != TraceRingIndex();) {
            i = (i + 1) % TraceRingSize;
            std::string s;
            bool lb = false;
            if (ReadTraceSlot(i, s, lb)) v.push_back(s);
        }
        return v;
    }
};

TEST_F(TraceModules, WritersTraceCaptionLengthAndValues) {
    TuModule* data = MakeNum(10);
    int32_t before = TraceRingIndex();
    Feed(data, 0, {1, 2, 3});
    Feed(data, 0, {1, 2, 3}); // equal: reported once
    Feed(data, 0, E::Empty());
    EXPECT_EQ(Since(before), (std::vector<std::string>{"data[3]  1;2;3", "data[0]  "}));

    TuModule* text = MakeNum(799);
    before = TraceRingIndex();
    T(text, 0)->EVT->SetText("héllo");
    text->CallBack(text, MsgControl, 0, 0);
    EXPECT_EQ(Since(before), (std::vector<std::string>{"text[5]  héllo"}));

    TuModule* midi = MakeNum(580);
    before = TraceRingIndex();
    TEVT& e = *T(midi, 0)->EVT;
    e.setLen(2);
    e.SetMIDIArrayValue(0, TMIDI{1, 144, 60, 100});
    e.SetMIDIArrayValue(1, TMIDI{1, 128, 60, 0});
    midi->CallBack(midi, MsgControl, 0, 0);
    EXPECT_EQ(Since(before).size(), 2u);
}

TEST_F(TraceModules, AFastFlowIsHeldToTheBudget) {
    TuModule* data = MakeNum(10);
    const int32_t before = TraceRingIndex();
    for (int i = 0; i < 1000; ++i)
        Feed(data, 0, {float(i)});
    // At most two seconds' budgets, whatever the machine's speed.
    EXPECT_LE(Since(before).size(), 202u);
    EXPECT_GE(Since(before).size(), 100u);
}

TEST_F(TraceModules, GetTraceKeepsTheLastMatchingLines) {
    TuTracePanel panel(nullptr, 0, 0, 200, 200);
    TuModule* a = MakeNum(573);
    TuModule* b = MakeNum(573);
    T(a, 1)->SetValue(3, false);
    T(b, 0)->EVT->SetText("err");
    for (const char* s : {"one", "two", "Error", "stderr", "five, with a comma"})
        panel.doTrace(s, false);
    a->Process();
    b->Process();
    EXPECT_EQ(T(a, 2)->EVT->GetText(), "Error,stderr,\"five, with a comma\"");
    EXPECT_EQ(T(a, 3)->EVT->GetText(), "five, with a comma");
    EXPECT_EQ(T(b, 2)->EVT->GetText(), "stderr"); // the filter is case-sensitive
    EXPECT_EQ(T(b, 3)->EVT->GetText(), "stderr");
    // Lowering the maximum: two lines after the next one; 0 keeps the newest only.
    T(a, 1)->SetValue(2, false);
    panel.doTrace("six", false);
    a->Process();
    EXPECT_EQ(T(a, 2)->EVT->GetText(), "\"five, with a comma\",six");
    T(a, 1)->SetValue(0, false);
    panel.doTrace("seven", false);
    a->Process();
    EXPECT_EQ(T(a, 2)->EVT->GetText(), "seven");
    // A module that is gone receives nothing more.
    delete b;
    panel.doTrace("eight", false);
}

// Trace Settings shows the panel's lines (pointing at the panel) without its size.
TEST_F(TraceModules, TraceSettingsShowsThePanelsOwnLines) {
    TuTracePanel panel(nullptr, 0, 0, 200, 200);
    InstallTracePanel(&panel);
    TuModule* m = MakeNum(839);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Trace Settings");
    EXPECT_TRUE(m->DontNeedProcess);
    EXPECT_TRUE(m->DontNeedSave);
    EXPECT_EQ(m->ExpandState, 2);
    m->CreateSettingsIfNeeded();
    for (const char* gone : {"size", "width", "height"})
        EXPECT_LT(m->GetSettingIndex(gone), 0) << gone;
    const int32_t clear = m->GetSettingIndex("clear trace");
    ASSERT_GE(clear, 0);
    // The button reaches the panel, not the module.
    panel.doTrace("a line", false);
    ASSERT_GT(panel.CptTrace, 0);
    const TSettingsType& line = m->Settings[size_t(clear)];
    ASSERT_TRUE(line.CallbackProc);
    line.CallbackProc(&panel, MsgControl, line.CallbackID, 0);
    EXPECT_EQ(panel.CptTrace, 0);
    // Without a trace panel the module still opens, with its own lines only.
    InstallTracePanel(nullptr);
    TuModule* alone = MakeNum(839);
    alone->CreateSettingsIfNeeded();
    EXPECT_LT(alone->GetSettingIndex("clear trace"), 0);
}

} // namespace
} // namespace tarvo::testing
