// The processing order and the steps compiled from a patch's wires, and what
// one block of them delivers.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/uFlowTypes.h"
#include "engine/patch/uPatchCompiler.h"
#include "engine/patch/uPatchProcessor.h"
#include "tests/engine/patch_test_support.h"

namespace tarvo {
namespace {

// Module m of every graph: terminal 0 an inlet, terminal 1 an outlet, both of Flow.
std::vector<TGraphModule> Modules(const std::vector<int32_t>& Nums, uint32_t Flow = DATA_FLOAT) {
    // Both terminals share one Flow, so a test can choose how wires combine through a single
    // argument. Nums are module types; wires and orders refer to modules by their position in this
    // list.
    std::vector<TGraphModule> out;
    for (int32_t n : Nums)
        out.push_back({n, true, {{true, false, Flow, false}, {false, true, Flow, false}}, {}});
    return out;
}

// From and To are positions in the module list. The wire leaves the outlet, terminal 1, and enters
// the inlet, terminal 0.
TPatchWire W(int32_t From, int32_t To) {
    TPatchWire w;
    w.SrcModule = From;
    w.SrcTerm = 1;
    w.DstModule = To;
    w.DstTerm = 0;
    return w;
}

// The expected order lists module positions, not module types.
struct TOrderCase {
    const char* name;
    std::vector<int32_t> nums;
    std::vector<TPatchWire> wires;
    std::vector<int32_t> order;
};

// Modules that are free to run keep their list order, so a fan-out from 2 gives 2, 0, 1. A loop
// has no true start and is entered at its lowest position: 1 and 2 feeding each other run as 1, 2,
// and their target 0 follows. Types 412 and 169 go ahead of the rest, so positions 1 and 3 lead in
// that case.
TEST(PatchCompiler, OrdersSourcesBeforeTargets) {
    const std::vector<TOrderCase> cases = {
        {"chain against module order", {0, 0, 0}, {W(2, 1), W(1, 0)}, {2, 1, 0}},
        {"fan-out", {0, 0, 0}, {W(2, 0), W(2, 1)}, {2, 0, 1}},
        {"fan-in", {0, 0, 0}, {W(1, 0), W(2, 0)}, {1, 2, 0}},
        {"diamond", {0, 0, 0, 0}, {W(3, 1), W(3, 2), W(1, 0), W(2, 0)}, {3, 1, 2, 0}},
        {"unwired keep module order", {0, 0, 0}, {}, {0, 1, 2}},
        {"feedback loop then its target", {0, 0, 0}, {W(0, 1), W(1, 0), W(1, 2)}, {0, 1, 2}},
        {"loop feeding a lower index", {0, 0, 0}, {W(1, 2), W(2, 1), W(2, 0)}, {1, 2, 0}},
        {"self loop", {0, 0}, {W(0, 0), W(0, 1)}, {0, 1}},
        {"on/off and bypass first", {0, 412, 0, 169}, {W(0, 2)}, {1, 3, 0, 2}},
        {"wire to a missing module ignored", {0, 0}, {W(1, 0), W(0, 7)}, {1, 0}},
    };
    for (const auto& c : cases) {
        const TCompiledPatch p = CompilePatch(Modules(c.nums), c.wires, {});
        EXPECT_EQ(p.Order, c.order) << c.name;
    }
}

TEST(PatchCompiler, RunAfterOrdersWithoutAWire) {
    // Module 0 reads what module 2 writes though no wire joins them; module 1 reads module 0.
    std::vector<TGraphModule> m = Modules({0, 0, 0});
    m[0].RunAfter = {2, 0, 9}; // itself and a missing module are ignored
    // Without RunAfter the order would be 0, 1, 2. The demand that 0 follows 2 puts 2 first, and
    // the wire keeps 1 behind 0.
    EXPECT_EQ(CompilePatch(m, {W(0, 1)}, {}).Order, (std::vector<int32_t>{2, 0, 1}));
    // No wire step comes of it.
    for (const TProcLine& l : CompilePatch(m, {}, {}).Lines)
        EXPECT_EQ(l.Kind, pkRunModule);
}

// A wire that starts at an inlet or is marked invalid is left out without an error, so the
// compiled list holds run steps only.
TEST(PatchCompiler, RefusesWiresBetweenWrongTerminalKinds) {
    TPatchWire fromInlet = W(0, 1);
    fromInlet.SrcTerm = 0; // an inlet as source
    TPatchWire invalid = W(0, 1);
    invalid.valid = false;
    const TCompiledPatch p = CompilePatch(Modules({0, 0}), {fromInlet, invalid}, {});
    for (const TProcLine& l : p.Lines)
        EXPECT_EQ(l.Kind, pkRunModule);
}

// The first wire is copied to a scratch event, the second is combined into it, and the result is
// delivered before the module runs. The flow type picks the mode: signals and numbers are summed,
// lists are appended, texts are joined, and ALL falls under the sum.
TEST(PatchCompiler, SeveralWiresIntoOneInletCombineByFlow) {
    const struct {
        uint32_t flow;
        TCombineMode mode;
    } cases[] = {{AUDIO, cmSum},    {DATA_FLOAT, cmSum}, {MIDI, cmConcat},        {ARRAY, cmConcat},
                 {SYSEX, cmConcat}, {TEXT, cmCommaText}, {FILENAME, cmCommaText}, {ALL, cmSum}};
    for (const auto& c : cases) {
        const TCompiledPatch p = CompilePatch(Modules({0, 0, 0}, c.flow), {W(0, 2), W(1, 2)}, {});
        std::vector<TProcKind> kinds;
        for (const TProcLine& l : p.Lines)
            if (l.Module == 2) kinds.push_back(l.Kind);
        EXPECT_EQ(kinds,
                  (std::vector<TProcKind>{pkCopyToScratch, pkCombineWire, pkDeliverInlet, pkRunModule}))
            << c.flow;
        // One inlet with several wires needs one scratch event, however many wires it has.
        EXPECT_EQ(p.ScratchCount, 1);
        for (const TProcLine& l : p.Lines)
            if (l.Kind == pkCombineWire) {
                EXPECT_EQ(l.Combine, c.mode) << c.flow;
            }
    }
}

TEST(PatchCompiler, TestsFollowTheirModulesAndBreakPointsFollowEveryModule) {
    // The true asks for break points. Type 169 runs, then its break point comes, and only then its
    // on/off test; type 0 has no test.
    const TCompiledPatch p = CompilePatch(Modules({169, 0}), {}, {ptNormal, true});
    std::vector<TProcKind> kinds;
    for (const TProcLine& l : p.Lines)
        kinds.push_back(l.Kind);
    EXPECT_EQ(kinds,
              (std::vector<TProcKind>{pkRunModule, pkBreakPoint, pkOnOffTest, pkRunModule, pkBreakPoint}));
}

TEST(PatchCompiler, PortsClearedBeforeTheBlock) {
    // The audio inputs of an inner patch are refilled by its holder before the block.
    const auto kindsOf = [](TPatchType t) {
        // Keeps the steps other than module runs. Of the three types only 22, a MIDI output,
        // causes a clear step; type 1, an audio input, causes none in either kind of patch.
        std::vector<TProcKind> k;
        for (const TProcLine& l : CompilePatch(Modules({1, 22, 0}), {}, {t, false}).Lines)
            if (l.Kind != pkRunModule) k.push_back(l.Kind);
        return k;
    };
    EXPECT_EQ(kindsOf(ptNormal), (std::vector<TProcKind>{pkClearMidiOut}));
    EXPECT_EQ(kindsOf(ptSubpatch), (std::vector<TProcKind>{pkClearMidiOut}));
}

// A node whose outlet is its inlet plus Add.
class TAddNode : public testing::TTestNode {
  public:
    explicit TAddNode(float A)
        : TTestNode(0,
                    {{"in", {true, false, DATA_FLOAT, false}}, {"out", {false, true, DATA_FLOAT, false}}}) {
        // Add belongs to the base class, so it cannot be set in the initialiser list.
        Add = A;
    }
    // Both references point into Events, which the base constructor has filled by the time they
    // are bound. They hold only as long as its elements stay in place.
    TEVT& In = Events[0];
    TEVT& Out = Events[1];
};

TEST(PatchProcessor, FeedbackWireDeliversThePreviousBlock) {
    // 0 -> 1 -> 0: module 0 runs first and sees what module 1 left last block.
    TAddNode a(1), b(10);
    // The outlets need a known start, since module 0 reads b.Out in the first block before b has
    // run.
    a.Out.SetArrayValue(0, 0);
    b.Out.SetArrayValue(0, 0);
    const auto mods = Modules({0, 0});
    const TCompiledPatch p = CompilePatch(mods, {W(0, 1), W(1, 0)}, {});
    TPatchProcessor proc;
    // The nodes and types are matched to the compiled modules by position, so both lists must
    // follow the order of mods.
    proc.Bind(p, {&a, &b}, {0, 0});
    TPatchRunState st;
    std::vector<float> seen;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(proc.Run(st, false), beDone);
        seen.push_back(b.Out.GetValue());
    }
    // In block one, a turns 0 into 1 and b makes it 11. Then a reads 11 and gives 12, so b gives
    // 22; after that 23 leads to 33.
    EXPECT_EQ(seen, (std::vector<float>{11, 22, 33}));
}

TEST(PatchProcessor, SeveralWiresIntoOneInletCombine) {
    struct TCase {
        const char* name;
        uint32_t flow;
        std::vector<float> a, b, expected; // text cases give UTF-16 units
    };
    // One character goes into each cell, so "ab" becomes 97, 98. This equals the UTF-16 units for
    // plain ASCII only.
    const auto text = [](const std::string& s) { return std::vector<float>(s.begin(), s.end()); };
    const std::vector<TCase> cases = {
        {"audio summed", AUDIO, {1, 2, 3}, {10, 20, 30}, {11, 22, 33}},
        {"arrays concatenated", ARRAY, {1, 2}, {3}, {1, 2, 3}},
        {"midi concatenated", MIDI, {7}, {8, 9}, {7, 8, 9}},
        {"texts joined with a comma", TEXT, text("ab"), text("c"), text("ab,c")},
    };
    for (const auto& c : cases) {
        TAddNode s1(0), s2(0), dst(0);
        // The length must be set first, because writing through Pvalue does not extend the event.
        s1.Out.setLen(static_cast<int32_t>(c.a.size()));
        for (size_t i = 0; i < c.a.size(); ++i)
            s1.Out.Pvalue[i] = c.a[i];
        s2.Out.setLen(static_cast<int32_t>(c.b.size()));
        for (size_t i = 0; i < c.b.size(); ++i)
            s2.Out.Pvalue[i] = c.b[i];
        auto mods = Modules({0, 0, 0}, c.flow);
        // A node that ran would overwrite its outlet with its inlet plus 0 and destroy the values
        // set above.
        mods[0].NeedsProcess = mods[1].NeedsProcess = false; // keep the sources as set
        TPatchProcessor proc;
        proc.Bind(CompilePatch(mods, {W(0, 2), W(1, 2)}, {}), {&s1, &s2, &dst}, {0, 0, 0});
        TPatchRunState st;
        // If the scratch event kept its content, the second block would append to it and the
        // arrays would give 1, 2, 3, 1, 2, 3.
        for (int block = 0; block < 2; ++block) { // the scratch event starts afresh each block
            proc.Run(st, false);
            EXPECT_EQ(std::vector<float>(dst.In.Pvalue, dst.In.Pvalue + dst.In.Flen), c.expected) << c.name;
        }
    }
}

// A module whose block the list runs as its routine.
class TRoutineNode : public TAddNode {
  public:
    using TAddNode::TAddNode;
    TBlockRoutine NodeBlockRoutine() override {
        // The lambda captures nothing and gets its object through R.Module. The cast back holds
        // because the routine is always made with this, a TRoutineNode.
        return {[](const TBlockRoutine& R) { static_cast<TRoutineNode*>(R.Module)->NodeProcess(); }, this, {}};
    }
};

TEST(PatchProcessor, BlocksInARowRunInOrderThroughAThrowAndStopAtACancel) {
    // The same expectations are checked for nodes run by NodeProcess and for nodes run through a
    // routine, so both ways must treat throws and cancels alike.
    for (const bool routines : {false, true}) {
        std::vector<std::unique_ptr<TAddNode>> owned;
        std::vector<TPatchNode*> nodes;
        for (int k = 0; k < 4; ++k) {
            owned.push_back(routines ? std::make_unique<TRoutineNode>(0) : std::make_unique<TAddNode>(0));
            // The processor gets bare pointers; owned keeps the nodes alive until the runs are
            // over.
            nodes.push_back(owned.back().get());
        }
        TPatchRunState st;
        std::vector<int> order;
        int block = 0;
        // k is captured by value, since each handler must remember its own number. The rest is by
        // reference, so changing block later alters what the handlers do.
        for (int k = 0; k < 4; ++k)
            owned[size_t(k)]->OnProcess = [&, k](testing::TTestNode&) {
                order.push_back(k);
                // Module 1 throws in each block, but the cancel comes from module 2 in the second
                // block only.
                if (k == 1) throw std::runtime_error("boom");
                if (k == 2 && block == 1) st.processLoopCanceled = true;
            };
        TPatchProcessor proc;
        std::vector<std::string> thrown;
        proc.OnException = [&](int32_t line, int32_t module, const std::string& m) {
            thrown.push_back(std::to_string(line) + " " + std::to_string(module) + " " + m);
        };
        proc.Bind(CompilePatch(Modules({0, 0, 0, 0}), {}, {}), nodes, {0, 0, 0, 0});
        ASSERT_EQ(proc.LineCount(), 4);
        EXPECT_EQ(proc.Run(st, false), beDone) << routines;
        // The exception is reported through OnException and does not end the block: 2 and 3 still
        // run.
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3})) << routines;
        EXPECT_EQ(thrown, (std::vector<std::string>{"1 1 boom"})) << routines;
        block = 1;
        order.clear();
        EXPECT_EQ(proc.Run(st, false), beCanceled) << routines;
        // Module 2 finishes and 3 is skipped, because the cancel takes effect after the module
        // that set it.
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2})) << routines;
        // Run clears the flag itself, so a cancel ends one block and not the ones after it.
        EXPECT_FALSE(st.processLoopCanceled) << routines;
        order.clear();
        EXPECT_EQ(proc.Run(st, true), beDone) << routines; // the data pass runs no block
        EXPECT_TRUE(order.empty()) << routines;
    }
}

TEST(PatchProcessor, DataOnlyPassMovesValuesWithoutRunningModules) {
    TAddNode a(1), b(10);
    a.Out.SetArrayValue(0, 5);
    TPatchProcessor proc;
    proc.Bind(CompilePatch(Modules({0, 0}), {W(0, 1)}, {}), {&a, &b}, {0, 0});
    TPatchRunState st;
    proc.Run(st, true);
    // The 5 was moved as it stood. Had module 0 run, its outlet would hold 0 + 1 = 1 and that
    // would have arrived.
    EXPECT_EQ(b.In.GetValue(), 5);
    EXPECT_EQ(b.Out.GetValue(), 0); // not run
}

} // namespace
} // namespace tarvo

namespace tarvo {
namespace {

TEST(PatchRunState, StopCountdownRunsTwoMoreBlocksThenStops) {
    TPatchRunState st;
    // Ending a block takes the state out of its just-activated phase, so the countdown starts from
    // a running patch.
    st.EndBlock(1); // has run before
    st.SetAboutToStop();
    struct TSeen {
        bool runs;
        int32_t aboutToStop;
        bool notesOff;
        // The defaulted comparison lets the two vectors be compared as a whole.
        bool operator==(const TSeen&) const = default;
    };
    std::vector<TSeen> seen;
    for (uint64_t block = 2; block <= 5; ++block) {
        bool notesOff = false;
        const bool runs = st.BeginBlock(0, false, notesOff);
        seen.push_back({runs, st.AboutToStop, notesOff});
        // Only a block that was allowed to run is ended, so blocks 4 and 5 leave the state as it
        // is.
        if (runs) st.EndBlock(block);
    }
    // Block 2 runs with the counter at 2. Block 3 runs with 1 and asks for notes off, the last
    // chance to send them. From block 4 the counter is 0 and nothing runs.
    EXPECT_EQ(seen,
              (std::vector<TSeen>{{true, 2, false}, {true, 1, true}, {false, 0, false}, {false, 0, false}}));
    // The panel enabled again: the patch runs, as just activated.
    st.SetJustActivated();
    bool notesOff = false;
    EXPECT_TRUE(st.BeginBlock(0, true, notesOff));
    // BeginBlock does not clear the just-activated mark; EndBlock does, so the whole first block
    // can see it.
    EXPECT_TRUE(st.JustActivated());
}

TEST(PatchRunState, JustActivatedRunningAndLoading) {
    TPatchRunState st;
    EXPECT_TRUE(st.JustActivated());
    EXPECT_FALSE(st.IsRunningAt(10));
    st.EndBlock(10);
    EXPECT_FALSE(st.JustActivated());
    // The last block ended at 10. The patch counts as running up to 12, two blocks later, and no
    // longer at 13. A deactivated patch is not running even at 11.
    const struct {
        uint64_t engineCount;
        bool desactivated;
        bool running;
    } cases[] = {{10, false, true}, {12, false, true}, {13, false, false}, {11, true, false}};
    for (const auto& c : cases) {
        st.Desactivated = c.desactivated;
        EXPECT_EQ(st.IsRunningAt(c.engineCount), c.running) << c.engineCount << " " << c.desactivated;
    }
    st.EndLoadingTime = 100;
    bool notesOff = false;
    // Loading ends at 100: a block at 99 is refused, and one at exactly 100 runs.
    EXPECT_FALSE(st.BeginBlock(99, true, notesOff));
    EXPECT_TRUE(st.BeginBlock(100, true, notesOff));
}

} // namespace
} // namespace tarvo

namespace tarvo {
namespace {

// A port module: one event that is its inlet and outlet.
class TPortNode : public testing::TTestNode {
  public:
    // The single terminal is both inlet and outlet, so what is delivered to the port is also what
    // it gives out.
    TPortNode() : TTestNode(0, {{"port", {true, true, DATA_FLOAT, false}}}) { IsPort = true; }
    TEVT& Port = Events[0];
};

// The patch on/off or bypass module: sets its flag when run.
class TFlagNode : public TPortNode {
  public:
    // The state is held by reference and must be the one passed to Run, or the processor would not
    // see the flag.
    TFlagNode(TPatchRunState& S, bool Bypass) : St(S), IsBypass(Bypass) {}
    void NodeProcess() override {
        // On is written at each run, so false clears the flag as well as true sets it.
        if (IsBypass)
            St.Bypassed = On;
        else
            St.Desactivated = On;
    }
    TPatchRunState& St;
    bool IsBypass;
    bool On = false;
};

TEST(PatchProcessor, OnOffAndBypassEndTheBlock) {
    TPatchRunState st;
    TFlagNode onOff(st, false), bypass(st, true);
    TPortNode audioIn, audioOut1, audioOut2, midiIn, midiOut, dataOut, other;
    // Modules in patch order with their types.
    std::vector<TPatchNode*> nodes = {&audioIn, &audioOut1, &audioOut2, &midiIn, &midiOut,
                                      &dataOut, &other,     &onOff,     &bypass};
    // One type per node, in the same order: 1 audio in, 2 audio out, 5 MIDI in, 22 MIDI out, 21
    // data out, 0 an ordinary module, 169 on/off and 412 bypass.
    const std::vector<int32_t> nums = {1, 2, 2, 5, 22, 21, 0, 169, 412};
    std::vector<TGraphModule> mods;
    for (int32_t n : nums)
        mods.push_back({n, true, {{true, true, DATA_FLOAT, false}}, {}});
    TPatchProcessor proc;
    proc.Bind(CompilePatch(mods, {}, {}), nodes, nums);
    // Ports gives module positions in patch order. Under bypass that order decides which input
    // goes to which output.
    ASSERT_EQ(proc.Ports(pkAudioOutPort), (std::vector<int32_t>{1, 2}));

    // Puts a stale 9 into the outputs, so a port that was not cleared shows up, and resets the run
    // counter. Called before each of the three cases.
    const auto fill = [&] {
        audioIn.Port.setLen(2);
        audioIn.Port.Pvalue[0] = 0.5f;
        audioIn.Port.Pvalue[1] = 0.25f;
        midiIn.Port.setLen(1);
        midiIn.Port.Pvalue[0] = 3;
        for (TPortNode* o : {&audioOut1, &audioOut2, &midiOut, &dataOut}) {
            o->Port.setLen(1);
            o->Port.Pvalue[0] = 9;
        }
        other.Runs = 0;
    };
    const auto values = [](const TEVT& e) {
        // A cleared event has length -1, which would put the end of the range before its start;
        // max makes it an empty list.
        return std::vector<float>(e.Pvalue, e.Pvalue + std::max(e.Flen, 0));
    };
    // A cleared audio port holds a full block of silence, although fill gave it a length of 1.
    const std::vector<float> silence(static_cast<size_t>(EVTBlockSize()), SilenceValue);

    // Off: every output port cleared, the rest of the block skipped.
    fill();
    onOff.On = true;
    EXPECT_EQ(proc.Run(st, false), beDeactivated);
    EXPECT_EQ(values(audioOut1.Port), silence);
    EXPECT_EQ(values(audioOut2.Port), silence);
    EXPECT_EQ(midiOut.Port.Flen, -1);
    EXPECT_EQ(dataOut.Port.Flen, -1);
    // The on/off module comes last in the patch but runs first, so the block ends before this
    // module has its turn.
    EXPECT_EQ(other.Runs, 0);

    // Bypassed: inputs to the outputs of the same number, silence or empty for the rest.
    fill();
    onOff.On = false;
    // Run leaves this flag set when it stops a block, so the test resets it before the next case.
    st.Desactivated = false;
    bypass.On = true;
    EXPECT_EQ(proc.Run(st, false), beBypassed);
    EXPECT_EQ(values(audioOut1.Port), (std::vector<float>{0.5f, 0.25f}));
    // There is one audio input, so the second audio output has no partner and gets silence.
    EXPECT_EQ(values(audioOut2.Port), silence);
    EXPECT_EQ(values(midiOut.Port), (std::vector<float>{3}));
    EXPECT_EQ(dataOut.Port.Flen, -1);
    EXPECT_EQ(other.Runs, 0);

    // Neither: the block runs to its end.
    fill();
    bypass.On = false;
    st.Bypassed = false;
    EXPECT_EQ(proc.Run(st, false), beDone);
    EXPECT_EQ(other.Runs, 1);
    // Length 0 means present but empty, in contrast to the -1 left when the patch is off. The 9
    // from fill is gone in both cases.
    EXPECT_EQ(midiOut.Port.Flen, 0); // MIDI outputs start every block empty
}

} // namespace
} // namespace tarvo
