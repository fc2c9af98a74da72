// What a patch keeps when its files go wrong or are edited: damaged files
// refused with the patch kept, the unsaved-changes flag, terminals moved since
// the save, and selected modules copied, pasted and duplicated with their wires.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/uTrace.h"
#include "engine/patch/uPatchModel.h"
#include "tests/engine/patch_test_support.h"

namespace tarvo {
namespace {

using testing::TTestFactory;
using testing::TTestNode;

// Saves small patches, then cuts, alters or hand-writes their files and checks what the model
// keeps and what it warns about. For each test the fixture swaps in trace hooks that push panel
// texts into one shared list and afterwards puts the former hooks back. That list is a
// function-local static because the hook lambdas capture nothing and so cannot reach the fixture.
// It is emptied in SetUp, so a test finds only its own warnings. Modules come from a factory that
// records each node it makes, which lets tests look at nodes behind the model's back.
std::vector<std::string>& Warned() {
    static std::vector<std::string> v;
    return v;
}

class PatchIntegrity : public testing::PatchBundle {
  protected:
    void SetUp() override {
        PatchBundle::SetUp();
        saved = GetTraceHooks();
        // The new set starts as a copy, so hooks that are not replaced here go on working as
        // before.
        TTraceHooks h = saved;
        h.TracePanelExists = [] { return true; };
        h.PostToPanel = [](int32_t slot) {
            std::string text;
            bool lb = false;
            if (ReadTraceSlot(slot, text, lb)) Warned().push_back(text);
        };
        SetTraceHooks(h);
        Warned().clear();
    }
    void TearDown() override {
        // The hooks go back before the base fixture is taken down, the reverse of the order in
        // SetUp.
        SetTraceHooks(saved);
        PatchBundle::TearDown();
    }
    static bool WasTraced(const std::string& what) {
        for (const std::string& l : Warned())
            if (l.find(what) != std::string::npos) return true;
        return false;
    }
    TTestNode* Add(int32_t num, float l = 0, float t = 0) {
        TNodeRequest r;
        r.Num = num;
        r.L = l;
        r.T = t;
        return static_cast<TTestNode*>(patch.AddModule(r));
    }
    std::string File(const std::string& name) { return root + "/" + name; }
    // Three modules, two wires, saved as a.pat.
    std::string SavedPatch() {
        // The 3 marks this node: a refused load must leave it in place with its value.
        Add(10, 10, 10)->Add = 3;
        Add(10, 200, 10);
        Add(12, 10, 100);
        EXPECT_TRUE(patch.addConnexion(0, 1, TTout, 1, 0, TTIn));
        // This wire leads from module 1 back into its own inlet, which the model accepts. The
        // saved patch therefore has two wires, and module 2 has none.
        EXPECT_TRUE(patch.addConnexion(1, 1, TTout, 1, 0, TTIn));
        patch.SetFileName(File("a.pat"));
        EXPECT_TRUE(patch.Sauver());
        return test::ReadBytes(File("a.pat"));
    }
    TTraceHooks saved;
    // Declared before the patch, whose callback uses it, so it is built first and destroyed last.
    TTestFactory factory;
    TPatchModel patch{[this](const TNodeRequest& r) { return factory(r); }};
};

TEST_F(PatchIntegrity, DamagedFilesAreRefusedAndThePatchKept) {
    const std::string whole = SavedPatch();
    const auto cut = [&](double f) { return whole.substr(0, size_t(double(whole.size()) * f)); };
    // Changes the first match only. A text that is not found fails the expectation and leaves the
    // file whole, so a change in the saved format cannot quietly turn a row into a test of
    // nothing.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = whole;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    // The reason tells two kinds of refusal apart. Without a readable [PA-] header, or without a
    // file, it is no patch file; with the header there but counts or the end section not agreeing,
    // it is a damaged one.
    const struct {
        std::string name, text, reason;
    } cases[] = {
        {"cut at 10 %", cut(0.10), "not a patch file"},
        {"cut at 25 %", cut(0.25), "damaged patch file"},
        {"cut at 50 %", cut(0.50), "damaged patch file"},
        {"cut at 75 %", cut(0.75), "damaged patch file"},
        {"cut at 95 %", cut(0.95), "damaged patch file"},
        {"broken section header", replaced("[PA-]", "[PA-"), "not a patch file"},
        {"empty patch section", "[VERSION]\nsave version=1\n[PA-]\n", "damaged patch file"},
        {"module count changed", replaced("CNT=3", "CNT=2"), "damaged patch file"},
        {"wire count changed", replaced("WCNT=2", "WCNT=1"), "damaged patch file"},
        {"end section gone", replaced("[PA-END]", "[PA-XEND]"), "damaged patch file"},
        {"missing file", "", "not a patch file"},
    };
    // Set by hand so that a refused load which cleared the flag would show.
    patch.changed = true; // an edit not saved yet
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = File("broken.pat");
        if (c.name == "missing file")
            std::filesystem::remove(f);
        else
            test::WriteBytes(f, c.text);
        EXPECT_FALSE(patch.openPatch(f));
        // A match at position 0 means that the message starts with the reason; the file name may
        // stand anywhere after it.
        EXPECT_EQ(patch.LoadError().rfind(c.reason, 0), 0u) << patch.LoadError();
        EXPECT_NE(patch.LoadError().find("broken.pat"), std::string::npos) << patch.LoadError();
        EXPECT_EQ(patch.TabModulesLength(), 3);
        EXPECT_EQ(patch.Wires().size(), 2u);
        EXPECT_EQ(factory.Made[0]->Add, 3);
        EXPECT_EQ(patch.GetFileName(), File("a.pat"));
        EXPECT_TRUE(patch.changed);
        EXPECT_FALSE(patch.InsertPatchFile(f, 0, 0));
        EXPECT_EQ(patch.TabModulesLength(), 3);
    }
    // The whole file still opens; one written before the end marker too.
    test::WriteBytes(File("old.pat"), "[PA-]\nCNT=1\nID0=10\nWCNT=0\n[PA-0]\nADD=2\n");
    ASSERT_TRUE(patch.openPatch(File("old.pat")));
    // The factory's list grows with each load, so the newest node is at its back.
    EXPECT_EQ(factory.Made.back()->Add, 2);
    ASSERT_TRUE(patch.openPatch(File("a.pat")));
    EXPECT_EQ(patch.TabModulesLength(), 3);
    EXPECT_TRUE(patch.LoadError().empty());
}

TEST_F(PatchIntegrity, OnlyOpeningAndSavingClearTheUnsavedFlag) {
    SavedPatch();
    ASSERT_TRUE(patch.openPatch(File("a.pat")));
    EXPECT_FALSE(patch.changed);
    ASSERT_TRUE(patch.StoreUndoStep());
    Add(10);
    ASSERT_TRUE(patch.UndoStep());
    EXPECT_TRUE(patch.changed) << "undo";
    // Saving between the steps clears the flag again, so each later expectation can only be met by
    // the step just before it.
    ASSERT_TRUE(patch.Sauver());
    EXPECT_FALSE(patch.changed);
    ASSERT_TRUE(patch.RedoStep());
    EXPECT_TRUE(patch.changed) << "redo";
    ASSERT_TRUE(patch.Sauver());
    ASSERT_TRUE(patch.CopyPatch());
    ASSERT_TRUE(patch.PastePatch());
    EXPECT_TRUE(patch.changed) << "paste";
    ASSERT_TRUE(patch.Sauver());
    ASSERT_TRUE(patch.CopyModules({0}));
    EXPECT_FALSE(patch.PasteModules(0, 0).empty());
    EXPECT_TRUE(patch.changed) << "paste modules";
    TTestFactory f2;
    TPatchModel dup([&](const TNodeRequest& r) { return f2(r); });
    // Opening a file first leaves this model unchanged, so the flag checked below comes from the
    // duplication.
    ASSERT_TRUE(dup.openPatch(File("a.pat")));
    ASSERT_TRUE(dup.DuplicateFrom(patch));
    EXPECT_TRUE(dup.changed) << "duplicate";
}

TEST_F(PatchIntegrity, MovedTerminalsAreFoundByCaptionWithAWarning) {
    // Saved when "out" was terminal 0 and "in" terminal 1 of type 10; a third
    // wire names a terminal that is gone, a fourth still matches.
    test::WriteBytes(File("m.pat"), "[PA-]\nCNT=2\nID0=10\nID1=10\nWCNT=4\n"
                                    "W0=0000000001000100\nWN0=out|in\n"
                                    "W1=0000000001000100\nWN1=gone|in\n"
                                    "W2=0000010001000000\nWN2=out|in\n"
                                    "W3=0000010001000000\n"
                                    "[PA-INFO]\npatch version=124\n");
    ASSERT_TRUE(patch.openPatch(File("m.pat")));
    // A wire is four 16-bit numbers, low byte first: W0 reads as module 0, terminal 0 to module 1,
    // terminal 1. Type 10 now has its inlet at 0 and its outlet at 1, so the captions turn the
    // ends into terminals 1 and 0. The wire whose caption is not found stays in the list, marked
    // invalid, which is why there are still four.
    const std::vector<TPatchWire>& w = patch.Wires();
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0].SrcTerm, 1);
    EXPECT_EQ(w[0].DstTerm, 0);
    EXPECT_TRUE(w[0].valid);
    EXPECT_FALSE(w[1].valid); // carries nothing rather than take terminal 0
    EXPECT_TRUE(w[2].valid);
    EXPECT_TRUE(w[3].valid); // no captions stored: taken as it is
    EXPECT_TRUE(WasTraced("out|in moved"));
    EXPECT_TRUE(WasTraced("gone|in are gone"));
    patch.Process(false);
}

TEST_F(PatchIntegrity, SelectedModulesCopiedPastedAndDuplicatedWithTheirWires) {
    Add(10, 100, 50)->Add = 5;
    Add(10, 300, 80);
    Add(10, 500, 80);
    ASSERT_TRUE(patch.addConnexion(0, 1, TTout, 1, 0, TTIn)); // inside the group
    ASSERT_TRUE(patch.addConnexion(1, 1, TTout, 2, 0, TTIn)); // leaves it
    EXPECT_TRUE(patch.PasteModules(0, 0).empty());            // nothing copied yet
    // The indexes are given in reverse, yet the pasted modules come out in patch order: module 0,
    // which holds the 5, is first again.
    ASSERT_TRUE(patch.CopyModules({1, 0}));

    TTestFactory f2;
    TPatchModel other([&](const TNodeRequest& r) { return f2(r); });
    Add(12, 0, 0); // the copy is taken now: later modules are not in it
    const std::vector<int32_t> made = other.PasteModules(20, 30);
    ASSERT_EQ(made, (std::vector<int32_t>{0, 1}));
    ASSERT_EQ(other.Wires().size(), 1u);
    EXPECT_EQ(other.Wires()[0].SrcModule, 0);
    EXPECT_EQ(other.Wires()[0].DstModule, 1);
    EXPECT_TRUE(other.Wires()[0].valid);
    EXPECT_EQ(f2.Made[0]->Add, 5);
    EXPECT_EQ(f2.Made[0]->L, 20); // the group's top-left at the paste point
    EXPECT_EQ(f2.Made[0]->T, 30);
    // The group's corner is 100, 50, taken from module 0. The second module was at 300, 80, so it
    // lands at 300 - 100 + 20 = 220 and 80 - 50 + 30 = 60.
    EXPECT_EQ(f2.Made[1]->L, 220);
    EXPECT_EQ(f2.Made[1]->T, 60);
    EXPECT_EQ(f2.Made[1]->Pasted, 1); // new ids

    // Duplicated beside the originals; the clipboard keeps the copy.
    const std::vector<int32_t> dup = patch.DuplicateModules({1, 2}, 20, 20);
    // The patch already held four modules, so the copies are 4 and 5. They are offset from where
    // their sources stand, 300 + 20 and 80 + 20, not moved to a given point. Only the wire from 1
    // to 2 lies inside this selection.
    ASSERT_EQ(dup, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(factory.Made[4]->L, 320);
    EXPECT_EQ(factory.Made[5]->T, 100);
    ASSERT_EQ(patch.Wires().size(), 3u);
    EXPECT_EQ(patch.Wires()[2].SrcModule, 4);
    EXPECT_EQ(patch.Wires()[2].DstModule, 5);
    EXPECT_EQ(other.PasteModules(0, 0).size(), 2u);
    EXPECT_TRUE(patch.DuplicateModules({}, 20, 20).empty());
}

} // namespace
} // namespace tarvo
