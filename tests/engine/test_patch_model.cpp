// A patch's modules and wires: wiring rules, processing through the patch,
// its states, patch files, undo, copy, duplicate and export.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/base/uEngineFormat.h"
#include "core/files/uFiles.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/uPatchModel.h"
#include "tests/core/TraceCapture.h"
#include "tests/engine/patch_test_support.h"

namespace tarvo {
namespace {

using testing::TTestFactory;
using testing::TTestNode;

// Builds small graphs of test modules and drives them through wiring, block processing, saving,
// undo and copying. Modules are asked of the model, which calls the factory; the factory lists its
// nodes in creation order, so a test can set a value or a callback on a node and read what a block
// did to it. Tests that load or paste into another model give it a factory of its own, so that
// list holds only the new nodes. Several tests change global engine settings and must set them
// back, since these outlive the fixture.
class PatchModel : public testing::PatchBundle {
  protected:
    TTestFactory factory;
    TPatchModel patch{[this](const TNodeRequest& r) { return factory(r); }};
    TTestNode* Add(int32_t num, float l = 0, float t = 0, bool placeholder = false) {
        TNodeRequest r;
        r.Num = num;
        r.CreateEmpty = placeholder;
        r.L = l;
        r.T = t;
        return static_cast<TTestNode*>(patch.AddModule(r));
    }
    bool Wire(int32_t a, int32_t b) { return patch.addConnexion(a, 1, TTout, b, 0, TTIn); }
    std::string File(const std::string& name) { return root + "/" + name; }
};

TEST_F(PatchModel, WiresFollowTheRules) {
    Add(10);
    Add(10);
    Add(11);
    Add(12);
    // The rows share one patch and depend on their order: the second is refused only because the
    // first made that wire. The third names the inlet first and is still stored as outlet to
    // inlet. In the fourth, terminal 0 is claimed as an outlet but is an inlet, so the claimed
    // kind does not decide.
    const struct {
        const char* name;
        int32_t sm, st;
        TTerminalType sk;
        int32_t dm, dt;
        TTerminalType dk;
        bool ok;
    } cases[] = {
        {"data to data", 0, 1, TTout, 1, 0, TTIn, true},
        {"the same again", 0, 1, TTout, 1, 0, TTIn, false},
        {"given from the inlet end", 2, 0, TTIn, 1, 1, TTout, true},
        {"from an inlet", 0, 0, TTout, 1, 0, TTIn, false},
        {"missing module", 0, 1, TTout, 9, 0, TTIn, false},
        {"missing terminal", 0, 5, TTout, 1, 0, TTIn, false},
        {"audio into text", 2, 1, TTout, 3, 0, TTIn, false},
        {"two outlets", 0, 1, TTout, 1, 1, TTout, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(patch.addConnexion(c.sm, c.st, c.sk, c.dm, c.dt, c.dk), c.ok) << c.name;
    auto* n0 = factory.Made[0];
    auto* n1 = factory.Made[1];
    EXPECT_TRUE(patch.IsConnectedOutput(0, 1));
    EXPECT_TRUE(patch.IsConnectedInput(2, 0));
    EXPECT_TRUE(n1->Connected[0]);
    EXPECT_TRUE(n1->Connected[1]);
    EXPECT_EQ(n1->Made, 2);
    // Deleting module 1 takes both of its wires; module 2 becomes 1.
    ASSERT_TRUE(patch.delModule(1));
    EXPECT_TRUE(patch.Wires().empty());
    EXPECT_FALSE(n0->Connected[1]);
    EXPECT_EQ(n0->Removed, 1);
    EXPECT_FALSE(Wire(0, 2)); // 2 is now the text module
    // Type 11 has moved from index 2 to index 1, and its outlet may feed the data inlet of module
    // 0. Removing the wire works once; the second attempt finds nothing and returns false.
    EXPECT_TRUE(patch.addConnexion(1, 1, TTout, 0, 0, TTIn));
    EXPECT_TRUE(patch.DelConnexion(1, 1, TTout, 0, 0, TTIn));
    EXPECT_FALSE(patch.DelConnexion(1, 1, TTout, 0, 0, TTIn));
}

TEST_F(PatchModel, ProcessesTheBlockThroughItsWires) {
    // 2 -> 0 -> 1: each adds 1 to what it receives.
    for (int i = 0; i < 3; ++i)
        Add(10);
    ASSERT_TRUE(Wire(2, 0));
    ASSERT_TRUE(Wire(0, 1));
    // Nothing is wired to this inlet, so the 5 stays there from block to block. Module 2 gives 6,
    // module 0 gives 7 and module 1 gives 8. Running in index order would fail, as module 0 would
    // read its inlet before module 2 had written.
    factory.Made[2]->Events[0].SetArrayValue(0, 5);
    patch.Process(false);
    EXPECT_EQ(factory.Made[1]->Events[1].GetValue(), 8);
    // A new wire is in the next block.
    Add(10);
    ASSERT_TRUE(Wire(1, 3));
    patch.Process(false);
    EXPECT_EQ(factory.Made[3]->Events[1].GetValue(), 9);
}

TEST_F(PatchModel, SeveralWiresIntoOneInlet) {
    const struct {
        int32_t type;
        std::vector<std::vector<float>> sources;
        std::vector<float> expected;
    } cases[] = {
        {11, {{1, 2}, {10, 20}, {100, 200}}, {111, 222}},
        {13, {{1}, {2, 3}}, {1, 2, 3}},
        {12, {{'a'}, {'b', 'c'}}, {'a', ',', 'b', 'c'}},
    };
    for (const auto& c : cases) {
        factory.Made.clear();
        patch.ClearPatch();
        for (size_t s = 0; s < c.sources.size(); ++s) {
            TTestNode* n = Add(c.type);
            n->NeedsProcess = false; // keeps the value set below
            TEVT& out = n->Events[1];
            out.setLen(static_cast<int32_t>(c.sources[s].size()));
            for (size_t i = 0; i < c.sources[s].size(); ++i)
                out.Pvalue[i] = c.sources[s][i];
        }
        TTestNode* dst = Add(c.type);
        // The sources have the indexes from 0 up and the destination was added last, so its index
        // equals the number of sources. Values are merged in the order in which the wires are made
        // here.
        for (size_t s = 0; s < c.sources.size(); ++s)
            ASSERT_TRUE(Wire(static_cast<int32_t>(s), static_cast<int32_t>(c.sources.size())));
        patch.Process(false);
        const TEVT& in = dst->Events[0];
        EXPECT_EQ(std::vector<float>(in.Pvalue, in.Pvalue + in.Flen), c.expected) << c.type;
    }
}

TEST_F(PatchModel, PortsNumberedByKindInModuleOrder) {
    for (int32_t n : {2, 1, 10, 2, 1, 5, 2})
        Add(n);
    EXPECT_EQ(patch.PortCount(pkAudioOutPort), 3);
    EXPECT_EQ(patch.PortCount(pkAudioInPort), 2);
    // Ports count from 1 within their kind. Type 2 stands at modules 0, 3 and 6, so the second
    // audio output is module 3, and both 0 and 4 are out of range.
    EXPECT_EQ(patch.Port(pkAudioOutPort, 2), patch.findModuleByIndex(3));
    EXPECT_EQ(patch.Port(pkAudioOutPort, 4), nullptr);
    EXPECT_EQ(patch.Port(pkAudioOutPort, 0), nullptr);
    EXPECT_EQ(factory.Made[6]->PortOrder, 3);
    ASSERT_TRUE(patch.delModule(0)); // the first audio output goes: the others move up
    // The factory's list does not close up when a module is deleted, so entry 6 is still the last
    // output, now second of its kind.
    EXPECT_EQ(factory.Made[6]->PortOrder, 2);
    factory.Made[1]->Events[0].SetArrayValue(0, 0.5f);
    factory.Made[5]->Events[0].SetArrayValue(0, 3);
    patch.ClearAudioIn();
    patch.ClearMIDIIn();
    EXPECT_TRUE(factory.Made[1]->Events[0].isSilence());
    EXPECT_EQ(factory.Made[5]->Events[0].Flen, 0);
}

TEST_F(PatchModel, StopCountdownSeenByAModule) {
    TTestNode* probe = Add(10);
    std::vector<int32_t> seen;
    // The countdown is noted from inside the block, as a module would see it, and a block that
    // does not run the module adds no entry.
    probe->OnProcess = [&](TTestNode&) { seen.push_back(patch.AboutToStop); };
    // Lets the test switch the panel off; the fixture's own model stays enabled throughout.
    struct TPanel : TPatchModel {
        using TPatchModel::TPatchModel;
        bool enabled = true;
        bool PanelEnabled() const override { return enabled; }
    };
    patch.Process(false);
    patch.SetAboutToStop();
    for (int i = 0; i < 4; ++i)
        patch.Process(false);
    // Whatever the panel says, the countdown runs: enabled patches keep going at 0.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 2, 1, 0, 0}));
    EXPECT_EQ(probe->NotesOff, 1);

    TTestFactory f2;
    TPanel off([&](const TNodeRequest& r) { return f2(r); });
    TNodeRequest r;
    r.Num = 10;
    auto* p2 = static_cast<TTestNode*>(off.AddModule(r));
    std::vector<int32_t> seen2;
    p2->OnProcess = [&](TTestNode&) { seen2.push_back(off.AboutToStop); };
    off.Process(false);
    off.enabled = false;
    off.SetAboutToStop();
    for (int i = 0; i < 4; ++i)
        off.Process(false);
    // Five blocks were asked for but only three ran the module: one before the stop, then those at
    // 2 and 1. With the panel off, the patch does not run once the countdown has reached 0.
    EXPECT_EQ(seen2, (std::vector<int32_t>{0, 2, 1})); // then stopped
}

TEST_F(PatchModel, JustActivatedAndRunning) {
    TTestNode* probe = Add(10);
    std::vector<bool> just;
    probe->OnProcess = [&](TTestNode&) { just.push_back(patch.JustActivated()); };
    // The engine count is moved by hand here. The patch counts as running while its last block is
    // recent against this number, so raising it from 100 to 103 without a block makes the answer
    // false.
    TarvoSettings.EngineCount = 100;
    EXPECT_FALSE(patch.IsRunning());
    patch.Process(false);
    EXPECT_TRUE(patch.IsRunning());
    patch.Process(false);
    patch.SetJustActivated();
    patch.Process(false);
    EXPECT_EQ(just, (std::vector<bool>{true, false, true}));
    TarvoSettings.EngineCount = 103; // three engine blocks without this patch
    EXPECT_FALSE(patch.IsRunning());
    TarvoSettings.EngineCount = 0;
}

// The block runs the patch on its thread while another asks whether it runs
// (a panel's paint, an object caption on the real-time queue).
TEST_F(PatchModel, WhetherThePatchRunsIsAskedWhileTheBlockRunsIt) {
    Add(10);
    TarvoSettings.EngineCount = 100;
    // One block runs before the thread starts, since a patch that has run no block says it is not
    // running and the first question could come too early.
    patch.Process(false);
    std::atomic<bool> stop{false};
    std::thread block([&] {
        while (!stop.load())
            patch.Process(false);
    });
    for (int32_t i = 0; i < 2000; ++i)
        EXPECT_TRUE(patch.IsRunning()) << i;
    stop = true;
    // The thread is joined before the count is reset, so no block runs while the setting changes.
    block.join();
    TarvoSettings.EngineCount = 0;
}

TEST_F(PatchModel, CpuLoadMeasuredWhenAsked) {
    TTestNode* slow = Add(10);
    slow->OnProcess = [](TTestNode&) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    patch.Process(false);
    EXPECT_EQ(patch.CpuConso.load(), 0);
    const double rate = TarvoSettings.SampleRate;
    const int32_t bloc = TarvoSettings.BLOC;
    // 64 samples at 48000 Hz last 1.33 ms and the module sleeps for at least 2 ms, so the load is
    // about 150 percent or more. The format in use before is kept above and set again at the end.
    SetEngineFormat(48000, 64); // blocks of 1.33 ms
    patch.CalculateCpu = true;
    patch.Process(false);
    EXPECT_GT(patch.CpuConso.load(), 100);
    SetEngineFormat(rate, bloc);
}

TEST_F(PatchModel, PatchThreadRunsABlockAndCallsBack) {
    TTestNode* probe = Add(10);
    // -1 means that the callback has not come yet. It stores the module's run count at that
    // moment, so a 1 shows that the block was finished before the call.
    std::atomic<int> runsWhenDone{-1};
    patch.ProcessThreadedFast([&] { runsWhenDone = probe->Runs; });
    ASSERT_TRUE(testing::WaitUntil([&] { return runsWhenDone.load() >= 0; }));
    EXPECT_EQ(runsWhenDone.load(), 1);
}

TEST_F(PatchModel, BreakPointHaltsTheBlockWithoutEverWaiting) {
    TTestNode* a = Add(10);
    TTestNode* b = Add(10);
    std::atomic<int> aRuns{0}, bRuns{0};
    a->OnProcess = [&](TTestNode&) { ++aRuns; };
    b->OnProcess = [&](TTestNode&) { ++bRuns; };
    patch.NeedCalcBreakPoints = true;
    patch.SetNeedRecompile(true);
    TarvoSettings.BreakPoint = true;
    // The thread that runs the block may be the audio device's: it gets the
    // block back at once, the rest of it dropped after the first module.
    std::atomic<bool> returned{false};
    // The block runs on a thread of its own because a block that did wait at the break point would
    // otherwise hold up the test itself.
    std::thread engine([&] {
        patch.Process(false);
        returned = true;
    });
    ASSERT_TRUE(testing::WaitUntil([&] { return returned.load(); }));
    engine.join();
    EXPECT_EQ(aRuns.load(), 1);
    EXPECT_EQ(bRuns.load(), 0);
    EXPECT_EQ(patch.LastBlockEnd(), beAbandoned);
    TarvoSettings.BreakPoint = false;
    // The next block starts from the first module rather than resuming where the last one ended: a
    // goes from 1 to 2 and b runs for the first time.
    patch.Process(false);
    EXPECT_EQ(aRuns.load(), 2);
    EXPECT_EQ(bRuns.load(), 1) << "continued: the next block runs whole";
    EXPECT_EQ(patch.LastBlockEnd(), beDone);
}

TEST_F(PatchModel, AThreadThatHoldsTheAudioLockPassesBreakPoints) {
    TTestNode* a = Add(10);
    TTestNode* b = Add(10);
    patch.NeedCalcBreakPoints = true;
    patch.SetNeedRecompile(true);
    TarvoSettings.BreakPoint = true;
    std::atomic<bool> done{false};
    // Should the block halt after all, this lets it go rather than hang the suite.
    std::thread rescue([&] {
        testing::WaitUntil([&] { return done.load(); });
        TarvoSettings.BreakPoint = false;
    });
    {
        TBreakPointsPassedScope passed;
        patch.Process(false);
    }
    // Read before done is set, because the rescue thread clears the flag once it sees done. A
    // false here can then only mean that the rescue gave up waiting while the block was still
    // held.
    const bool heldFlag = TarvoSettings.BreakPoint;
    done = true;
    rescue.join();
    EXPECT_TRUE(heldFlag) << "the block waited for the break point to be released";
    EXPECT_EQ(patch.LastBlockEnd(), beDone);
    EXPECT_EQ(a->Runs, 1);
    EXPECT_EQ(b->Runs, 1);
    EXPECT_FALSE(TBreakPointsPassedScope::Active()) << "the scope ends with its block";
}

TEST_F(PatchModel, ModuleRemovedFromInsideTheBlockStaysUntilTheListIsRebuilt) {
    TTestNode* a = Add(10);
    TTestNode* b = Add(10);
    bool removed = false;
    a->OnProcess = [&](TTestNode&) {
        // The guard limits the removal to the first block, so the second can run to its end with
        // the shorter list.
        if (!removed) removed = patch.delModule(1); // as a script would
    };
    patch.Process(false);
    EXPECT_TRUE(removed);
    EXPECT_EQ(patch.LastBlockEnd(), beCanceled);
    // This has to be read before the next Process call, after which b must not be touched.
    EXPECT_EQ(b->Runs, 0); // still alive, but not run after the change
    EXPECT_EQ(patch.TabModulesLength(), 1);
    patch.Process(false); // the rebuild frees it
    EXPECT_EQ(a->Runs, 2);
}

TEST_F(PatchModel, SaveLoadSaveKeepsTheFile) {
    Add(10, 12.4f, -30);
    // The refused module takes no index and no place in the factory's list, so the placeholder
    // added next is number 1 in both.
    EXPECT_EQ(Add(9999), nullptr); // unknown, and no placeholder asked
    Add(9999, 0, 0, true);         // as a patch from a newer version holds it
    Add(11, 100, 200);
    Add(95, 0, 0, true);  // a user module whose library is missing
    Add(10, 1e6f, -1e6f); // beyond what a file stores: kept at the edge
    ASSERT_TRUE(Wire(0, 0));
    ASSERT_TRUE(patch.addConnexion(2, 1, TTout, 2, 0, TTIn));
    factory.Made[0]->Add = 2.5f;
    factory.Made[2]->Q1 = 8;
    factory.Made[2]->Q2 = 3;
    auto* ph = static_cast<testing::TTestPlaceholder*>(factory.Made[1]);
    // A placeholder cannot interpret its settings, so it carries them as raw lines that must reach
    // the file again as they were.
    ph->Lines = {"FILENAME=new module", "ORIGINID=9999", "V0=$3F800000"};
    auto* usr = static_cast<testing::TTestPlaceholder*>(factory.Made[3]);
    usr->Usr = "./Contents/Resources/User Modules/x.usr-linux64";
    usr->Lines = {"CHUNK=0A0B"};
    patch.SetPatchCaption("p");
    patch.SetFileName(File("a.pat"));
    ASSERT_TRUE(patch.Sauver());
    const std::string first = test::ReadBytes(File("a.pat"));

    TTestFactory f2;
    TPatchModel back([&](const TNodeRequest& r) { return f2(r); });
    ASSERT_TRUE(back.openPatch(File("a.pat")));
    ASSERT_EQ(back.TabModulesLength(), 5);
    // Positions are stored as whole numbers within 16 bits: 1e6 becomes 32767, -1e6 becomes
    // -32768, and 12.4 comes back as 12.
    EXPECT_EQ(f2.Made[4]->L, 32767);
    EXPECT_EQ(f2.Made[4]->T, -32768);
    EXPECT_EQ(f2.Made[0]->Add, 2.5f);
    EXPECT_EQ(f2.Made[0]->L, 12);
    EXPECT_EQ(f2.Made[2]->Q1, 8);
    EXPECT_EQ(back.findModuleByIndex(1)->NodeNum(), 9999);
    EXPECT_EQ(back.Wires().size(), 2u);
    EXPECT_TRUE(f2.Made[2]->Connected[0]);
    EXPECT_EQ(f2.Made[0]->LoadDone, 1);
    EXPECT_FALSE(back.changed);
    ASSERT_TRUE(back.Sauver());
    // The second model saves to the path it opened, over the first file. Positions were already
    // rounded by the first save, so every byte has to match.
    EXPECT_EQ(test::ReadBytes(File("a.pat")), first);
}

TEST_F(PatchModel, DamagedFileLoadsWhatItCan) {
    // Module 1 lost its type: it and its wires go, the rest loads.
    test::WriteBytes(File("d.pat"), "[PA-]\nCNT=3\nID0=10\nID2=10\nWCNT=3\n"
                                    "W0=0000010001000000\nWN0=out|in\n"
                                    "W1=0000010002000000\nWN1=out|in\n"
                                    "W2=0000010007000000\nWN2=out|in\n"
                                    "[PA-INFO]\npatch version=124\n");
    ASSERT_TRUE(patch.openPatch(File("d.pat")));
    EXPECT_EQ(patch.TabModulesLength(), 2);
    ASSERT_EQ(patch.Wires().size(), 1u);
    // Modules 0 and 2 load and become 0 and 1, so the wire stored as leading to module 2 now leads
    // to 1. The wires to module 1, which has no type, and to module 7, which is past the count,
    // are dropped.
    EXPECT_EQ(patch.Wires()[0].DstModule, 1);
    EXPECT_TRUE(patch.Wires()[0].valid);
    patch.Process(false); // and it runs
}

TEST_F(PatchModel, SavedPlaceholdersBecomeWhatTheyStoodFor) {
    test::WriteBytes(File("h.pat"), "[PA-]\nCNT=2\nID0=89\nID1=89\n"
                                    "[PA-0]\nORIGINID=10\nFILENAME=\nADD=4\n"
                                    "[PA-1]\nORIGINID=9999\nFILENAME=lib/x\n");
    ASSERT_TRUE(patch.openPatch(File("h.pat")));
    ASSERT_EQ(patch.TabModulesLength(), 2);
    // Type 89 with ORIGINID 10 is made as type 10 and reads its own ADD key. The factory does not
    // know 9999, so that module stays a placeholder but answers with the number and library it
    // stands for.
    EXPECT_EQ(factory.Made[0]->Num, 10);
    EXPECT_EQ(factory.Made[0]->Add, 4);
    EXPECT_EQ(patch.findModuleByIndex(1)->NodeNum(), 9999);
    EXPECT_EQ(patch.findModuleByIndex(1)->NodeUsr(), "lib/x");
}

TEST_F(PatchModel, OldFilesRepairWiresByCaption) {
    // Saved when "out" was terminal 0 and "in" terminal 1 of these modules.
    test::WriteBytes(File("o.pat"), "[PA-]\nCNT=2\nID0=10\nID1=10\nWCNT=2\n"
                                    "W0=0000000001000100\nWN0=out|in\nW1=0000000001000100\nWN1=gone|in\n"
                                    "[PA-INFO]\npatch version=110\n");
    ASSERT_TRUE(patch.openPatch(File("o.pat")));
    ASSERT_EQ(patch.Wires().size(), 2u);
    const TPatchWire& w = patch.Wires()[0];
    // The same caption matching as for a newer file also applies at version 110: terminals 0 and 1
    // become 1 and 0.
    EXPECT_EQ(w.SrcTerm, 1);
    EXPECT_EQ(w.DstTerm, 0);
    EXPECT_TRUE(w.valid);
    EXPECT_FALSE(patch.Wires()[1].valid); // its outlet is gone
}

TEST_F(PatchModel, UndoAndRedoRestoreModulesAndWires) {
    Add(10);
    Add(10);
    ASSERT_TRUE(patch.StoreUndoStep());
    ASSERT_TRUE(Wire(0, 1));
    ASSERT_TRUE(patch.StoreUndoStep());
    Add(11);
    ASSERT_TRUE(patch.delModule(0));
    ASSERT_EQ(patch.TabModulesLength(), 2);
    ASSERT_TRUE(patch.UndoStep());
    EXPECT_EQ(patch.TabModulesLength(), 2);
    EXPECT_EQ(patch.Wires().size(), 1u);
    // The patch had two modules before this undo as well, so the count proves nothing. The type
    // tells the states apart: module 1 was 11 and is 10 again.
    EXPECT_EQ(patch.findModuleByIndex(1)->NodeNum(), 10);
    ASSERT_TRUE(patch.UndoStep());
    EXPECT_TRUE(patch.Wires().empty());
    EXPECT_FALSE(patch.UndoStep());
    ASSERT_TRUE(patch.RedoStep());
    EXPECT_EQ(patch.Wires().size(), 1u);
    // This state was never stored by hand: the first undo has to keep it before going back, or
    // there would be nothing to return to.
    ASSERT_TRUE(patch.RedoStep());
    EXPECT_EQ(patch.TabModulesLength(), 2);
    EXPECT_EQ(patch.findModuleByIndex(1)->NodeNum(), 11);
    EXPECT_TRUE(patch.Wires().empty());
}

TEST_F(PatchModel, CopyPasteDuplicateAndExport) {
    TTestFactory f2;
    TPatchModel other([&](const TNodeRequest& r) { return f2(r); });
    EXPECT_FALSE(other.PastePatch()); // nothing copied yet
    Add(10);
    Add(10);
    ASSERT_TRUE(Wire(0, 1));
    patch.SetPatchCaption("lead");
    patch.SetFileName(File("lead.pat"));
    ASSERT_TRUE(patch.CopyPatch());
    ASSERT_TRUE(other.PastePatch());
    EXPECT_EQ(other.TabModulesLength(), 2);
    EXPECT_EQ(other.Wires().size(), 1u);
    // A pasted module is told so once, whereas a plain load is told that loading is done.
    EXPECT_EQ(f2.Made.back()->Pasted, 1);

    TTestFactory f3;
    TPatchModel dup([&](const TNodeRequest& r) { return f3(r); });
    ASSERT_TRUE(dup.DuplicateFrom(patch));
    EXPECT_EQ(dup.TabModulesLength(), 2);
    EXPECT_EQ(dup.GetPatchCaption(), "lead");
    EXPECT_EQ(dup.GetFileName(), patch.GetFileName());

    const std::string out = patch.doExport(root + "/export", root + "/media", " (rack-1)", true);
    // The name is built from the folder, the patch's name, the given suffix and the extension.
    // Each module is handed the media folder, and the written file must open as a patch with its
    // wire intact.
    EXPECT_EQ(out, root + "/export/lead (rack-1).pat");
    EXPECT_TRUE(uFileExists(out));
    EXPECT_EQ(factory.Made[0]->ExportedTo, root + "/media");
    TTestFactory f4;
    TPatchModel again([&](const TNodeRequest& r) { return f4(r); });
    ASSERT_TRUE(again.openPatch(out));
    EXPECT_EQ(again.Wires().size(), 1u);
}

} // namespace
} // namespace tarvo
