// Undo steps kept as files, and the patch thread with its completion callback.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

#include "core/files/uFiles.h"
#include "engine/patch/uPatchThread.h"
#include "engine/patch/uPatchTypes.h"
#include "engine/patch/uPatchUndo.h"
#include "tests/core/TraceCapture.h"
#include "tests/engine/patch_test_support.h"

namespace tarvo {
namespace {

// A "patch" that is one text; saving writes it, loading reads it.
struct TTextDoc {
    std::string state;
    TPatchUndo undo{[this](const std::string& f) {
                        std::ofstream(f) << state;
                        return true;
                    },
                    [this](const std::string& f) {
                        std::ifstream in(f);
                        std::stringstream ss;
                        ss << in.rdbuf();
                        state = ss.str();
                        return true;
                    }};
    void Change(const std::string& s) {
        undo.Store("doc");
        state = s;
    }
};

class PatchUndo : public testing::PatchBundle {};

TEST_F(PatchUndo, UndoAndRedoWalkTheSteps) {
    TTextDoc d;
    d.state = "a";
    d.Change("b");
    d.Change("c"); // stored within the same second as the first: both kept
    ASSERT_EQ(d.undo.UndoFiles().size(), 2u);
    EXPECT_NE(d.undo.UndoFiles()[0], d.undo.UndoFiles()[1]);
    EXPECT_TRUE(d.undo.Undo("doc"));
    EXPECT_EQ(d.state, "b");
    EXPECT_TRUE(d.undo.Undo("doc"));
    EXPECT_EQ(d.state, "a");
    EXPECT_FALSE(d.undo.Undo("doc"));
    EXPECT_TRUE(d.undo.Redo("doc"));
    EXPECT_EQ(d.state, "b");
    d.Change("x"); // a new step drops what could be redone
    EXPECT_FALSE(d.undo.CanRedo());
    EXPECT_TRUE(d.undo.Undo("doc"));
    EXPECT_EQ(d.state, "b");
}

TEST_F(PatchUndo, KeepsTheNewestStepsOnly) {
    TTextDoc d;
    for (int i = 0; i < MaxUndoSteps + 5; ++i)
        d.Change(std::to_string(i));
    ASSERT_EQ(static_cast<int32_t>(d.undo.UndoFiles().size()), MaxUndoSteps);
    const std::string oldest = d.undo.UndoFiles().front();
    int steps = 0;
    while (d.undo.Undo("doc"))
        ++steps;
    EXPECT_EQ(steps, MaxUndoSteps);
    EXPECT_EQ(d.state, "4"); // the state before the 6th change
    d.undo.Clear();
    EXPECT_FALSE(uFileExists(oldest));
}

TEST(PatchThread, RunsABlockThenCallsItsCompletion) {
    std::atomic<int> blocks{0};
    std::atomic<int> doneAfter{-1};
    TuPatchThread t([&] { ++blocks; }, nullptr);
    t.WakeWithCompletion([&] { doneAfter = blocks.load(); });
    ASSERT_TRUE(testing::WaitUntil([&] { return doneAfter.load() >= 0; }));
    EXPECT_EQ(doneAfter.load(), 1);
    t.Wake();
    ASSERT_TRUE(testing::WaitUntil([&] { return blocks.load() == 2; }));
    EXPECT_EQ(doneAfter.load(), 1); // a plain wake calls no completion
}

} // namespace
} // namespace tarvo
