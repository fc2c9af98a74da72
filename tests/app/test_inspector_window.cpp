// The inspector window: console and error lines traced from several threads,
// their limits, and the finder listing and revealing objects.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AppTestSupport.h"
#include "app/mainform/fInspector.h"
#include "app/panels/pgComment.h"
#include "core/log/uTrace.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "tests/engine/ModuleTestSupport.h"

namespace tarvo::testing {
namespace {

class InspectorWindow : public ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        test::EnsureHeadlessApplication();
        Saved = GetTraceHooks();
        InstallInspectorForm();
        ToggleInspector();
        ASSERT_NE(InspectorForm(), nullptr);
    }
    void TearDown() override {
        // Lines still queued from other threads find no window and are dropped.
        delete InspectorForm();
        test::PumpUntil([] { return true; });
        SetTraceHooks(Saved);
        ModuleTest::TearDown();
    }
    TTraceHooks Saved;
};

TEST_F(InspectorWindow, ConsoleLinesFromSeveralThreadsArriveOnTheMainThreadEachThreadInOrder) {
    TInspectorForm& f = *InspectorForm();
    EXPECT_TRUE(f.Form().Visible());
    EXPECT_TRUE(IsConsoleTraceOn());
    constexpr int Threads = 4, Lines = 50;
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([t] {
            for (int n = 0; n < Lines; ++n)
                ConsoleTrace("t" + std::to_string(t) + " " + std::to_string(n));
        });
    ConsoleTrace("main");
    EXPECT_EQ(f.ConsoleLines().size(), 1u) << "the main thread's line is appended at once";
    for (std::thread& w : workers)
        w.join();
    ASSERT_TRUE(test::PumpUntil([&] { return f.ConsoleLines().size() == Threads * Lines + 1; }));
    std::vector<int> next(Threads, 0);
    for (const std::string& line : f.ConsoleLines()) {
        if (line == "main") continue;
        const int t = line[1] - '0';
        EXPECT_EQ(line, "t" + std::to_string(t) + " " + std::to_string(next[size_t(t)]++));
    }
    EXPECT_NE(f.ViewText().find("t3 49"), std::string::npos);
}

TEST_F(InspectorWindow, ConsoleAndErrorListsFilterDropRepeatsAndStartAgainPastTwoThousandLines) {
    TInspectorForm& f = *InspectorForm();
    f.ConsoleFilter = "midi";
    f.AddToConsole("MIDI in 1");
    f.AddToConsole("audio");
    ASSERT_EQ(f.ConsoleLines().size(), 1u);
    f.ConsoleFilter.clear();
    for (int i = 1; i < 2000; ++i)
        f.AddToConsole("x");
    EXPECT_EQ(f.ConsoleLines().size(), 2000u);
    f.AddToConsole("2001st");
    EXPECT_EQ(f.ConsoleLines().size(), 2001u);
    f.AddToConsole("after");
    ASSERT_EQ(f.ConsoleLines().size(), 1u);
    EXPECT_EQ(f.ConsoleLines()[0], "after");

    TraceError("disk full", false); // through the trace's error hook
    f.AddToErrors("same");
    f.AddToErrors("same");
    f.AddToErrors("other");
    f.AddToErrors("same");
    ASSERT_EQ(f.ErrorLines().size(), 4u);
    EXPECT_NE(f.ErrorLines()[0].find("disk full"), std::string::npos);
    EXPECT_EQ(f.ErrorLines()[3], "same");
    f.SelectTab(itErrors);
    EXPECT_NE(f.ViewText().find("other"), std::string::npos);
}

TEST_F(InspectorWindow, TheFinderListsModulesByNameAndAnObjectByItsIdAndRevealsThem) {
    TModuleTypeTable::AddFamily(RegisterCommentModule);
    auto* patch = new TuPatch(nullptr);
    TuModule* a = patch->AddModule(CommentModuleNum, 10, 10, "", "", false, -1);
    TuModule* b = patch->AddModule(CommentModuleNum, 50, 10, "", "", false, -1);
    ASSERT_TRUE(a && b);
    a->SetCaption("lead note");
    TInspectorForm& f = *InspectorForm();
    const std::vector<std::string> all = f.Find("", ifModules, false);
    EXPECT_GE(all.size(), 2u);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    const std::vector<std::string> lead = f.Find("lead", ifModules, false);
    ASSERT_EQ(lead.size(), 1u);
    EXPECT_TRUE(lead[0].starts_with("PATCH_COMMENT")) << lead[0];
    EXPECT_TRUE(f.Reveal(lead[0]));
    EXPECT_FALSE(f.Reveal("PATCH_COMMENT [order=x]"));

    const std::vector<std::string> byId = f.Find(std::to_string(b->UID()), ifObjectByID, false);
    ASSERT_EQ(byId.size(), 1u);
    EXPECT_TRUE(byId[0].ends_with("[order=0]"));
    EXPECT_TRUE(f.Find("not a number", ifObjectByID, false).empty());
    // Another window's use of the registry leaves the finder's lines valid.
    f.Find("", ifModules, false);
    const std::vector<std::string> again = f.Find("lead", ifModules, false);
    delete patch;
    EXPECT_FALSE(f.Reveal(again[0])) << "a module gone since the search is not revealed";
}

TEST_F(InspectorWindow, TogglingShowsAndHidesTheOneWindowOnTheAskedTab) {
    TInspectorForm* f = InspectorForm();
    ToggleInspector();
    EXPECT_FALSE(f->Form().Visible());
    ToggleInspectorLog();
    EXPECT_EQ(InspectorForm(), f);
    EXPECT_TRUE(IsInspectorLogOn());
    ToggleInspectorConsole();
    EXPECT_FALSE(f->Form().Visible());
    EXPECT_FALSE(IsInspectorLogOn());
}

} // namespace
} // namespace tarvo::testing
