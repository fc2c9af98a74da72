// The families in a running patch: created by type number through the module
// factory, values moved by wires each block, flow control gating and routing
// a flow, and a patch of these modules saved and loaded with identical results.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/base/uEngineFormat.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/ini/uMemIniFile.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

// Same bits, cell for cell (NaN payloads and signed zeros included).
bool SameBits(const E& a, const E& b) {
    return a.Len == b.Len && (a.V.empty() || std::memcmp(a.V.data(), b.V.data(), a.V.size() * 4) == 0);
}

// Block routines that count their calls, for the entry they stand in for.
int GBlockCalls = 0;
void CountedMPY3(const float* a, const float* b, float* o, int32_t n) {
    ++GBlockCalls;
    uVectorMPY3Native(a, b, o, n);
}
void CountedADD3(const float* a, const float* b, float* o, int32_t n) {
    ++GBlockCalls;
    uVectorADD3Native(a, b, o, n);
}

class RunningPatch : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        OpenPatch({RegisterOperatorModules, RegisterFlowControlModules}, {.ClockMs = 1000.0});
    }
    void TearDown() override {
        ClosePatch();
        ModulesTest::TearDown();
    }
    bool Wire(int32_t From, int32_t Out, int32_t To, int32_t In) {
        return patch->addConnexion(From, Out, TTout, To, In, TTIn);
    }
    void Block() {
        EngineClockMs = EngineClockMs + 1.0;
        patch->Process(false);
    }
    // An audio chain: a "*" whose outlet carries audio (module 0, its "in"
    // fed by the test), then one module per stage, each wired from the
    // outlet of the one before; B goes into terminal 1 (none for Abs), C into
    // terminal 2 of A*in+B.
    struct TStage {
        int32_t Num;
        float B;
        float C = 0;
    };
    static int32_t Outlet(int32_t Num) { return Num == 18 ? 1 : Num == 73 ? 3 : 2; }
    std::vector<TuModule*> AudioChain(const std::vector<TStage>& Stages) {
        TuModule* src = Add(38);
        T(src, 2)->SetFlowType(AUDIO);
        Feed(src, 1, {1});
        std::vector<TuModule*> m;
        for (size_t k = 0; k < Stages.size(); ++k) {
            m.push_back(Add(Stages[k].Num));
            const int32_t from = k ? Outlet(Stages[k - 1].Num) : 2;
            EXPECT_TRUE(Wire(static_cast<int32_t>(k), from, static_cast<int32_t>(k + 1), 0));
            if (Stages[k].Num != 18) Feed(m.back(), 1, {Stages[k].B});
            if (Stages[k].Num == 73) Feed(m.back(), 2, {Stages[k].C});
        }
        return m;
    }
};

TEST_F(RunningPatch, EveryKindIsMadeByItsNumber) {
    std::vector<TModuleKind> kinds = OperatorModuleKinds();
    FlowControlKinds(kinds);
    for (const TModuleKind& k : kinds) {
        TuModule* m = Add(k.Num);
        ASSERT_NE(m, nullptr) << k.Num;
        EXPECT_EQ(m->Num, k.Num);
        EXPECT_EQ(m->ClassName(), k.ClassName);
    }
}

// "*" then "+", the flow gated by Pass and delayed by Wait.
TEST_F(RunningPatch, ArithmeticThroughGateAndDelay) {
    TuModule* mult = Add(38);     // 0
    TuModule* add = Add(35);      // 1
    TuModule* pass = Add(433, 1); // 2: in 0, out 1, pass 2
    TuModule* wait = Add(436, 1); // 3: in 0, out 1, num of blocs 2
    ASSERT_TRUE(Wire(0, 2, 1, 0));
    ASSERT_TRUE(Wire(1, 2, 2, 0));
    ASSERT_TRUE(Wire(2, 1, 3, 0));
    Feed(mult, 1, {0.5f});
    Feed(add, 1, {1});
    Feed(wait, 2, {2});
    Feed(mult, 0, {4, 6});
    Block();
    EXPECT_EQ(Out(pass, 1).Len, -1); // closed
    Feed(pass, 2, {1});
    std::vector<int32_t> lens;
    for (int b = 0; b < 4; ++b) {
        Block();
        lens.push_back(Out(wait, 1).Len);
    }
    EXPECT_TRUE(Equal(Out(pass, 1), {3, 4}));
    EXPECT_TRUE(Equal(Out(wait, 1), {3, 4}));
    EXPECT_EQ(lens.front(), -1); // two blocks late
    Feed(pass, 2, {0});
    Block();
    EXPECT_EQ(Out(pass, 1).Len, -1);
}

TEST_F(RunningPatch, SavedAndLoadedPatchGivesTheSameResults) {
    auto build = [&] {
        Add(38);
        Add(35);
        Add(41);
        Add(435, 1);
        Wire(0, 2, 1, 0);
        Wire(1, 2, 2, 0);
        Wire(1, 2, 3, 0);
        Feed(patch->findModuleByIndex(0), 1, {3});
        Feed(patch->findModuleByIndex(1), 1, {0.25f});
        Feed(patch->findModuleByIndex(2), 1, {5});
    };
    auto run = [&](std::vector<E>& outs) {
        for (float x : {1.0f, 2.0f, 7.0f}) {
            Feed(patch->findModuleByIndex(0), 0, {x, x + 1});
            Block();
            outs.push_back(Out(patch->findModuleByIndex(2), 2));
            outs.push_back(Out(patch->findModuleByIndex(3), 1));
        }
    };
    build();
    std::vector<E> before, after;
    TuMemIniFile ini("");
    patch->SavePatchData(ini, "PATCH");
    run(before);
    ASSERT_TRUE(patch->LoadPatchData(ini, "PATCH"));
    ASSERT_EQ(patch->TabModulesLength(), 4);
    EXPECT_EQ(Out(patch->findModuleByIndex(0), 1).V.at(0), 3); // loaded inlet values
    run(after);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(Equal(before[i], after[i])) << i << ": " << Show(before[i]) << " vs " << Show(after[i]);
}

// A single wire lends its source's cells to an operator's inlet instead of
// copying them; the results are those of copies, and the inlet keeps the last
// value it read whenever the wire, the source or a typed value ends the lend.
TEST_F(RunningPatch, LentInletsComputeAsCopiesAndKeepTheirLastValue) {
    TuModule* mult = Add(38); // 0
    TuModule* add = Add(35);  // 1: A lent from mult's outlet
    ASSERT_TRUE(Wire(0, 2, 1, 0));
    Feed(mult, 0, {1, 2, 3, 4});
    Feed(mult, 1, {2});
    Feed(add, 1, {1});
    Block();
    EXPECT_TRUE(T(add, 0)->EVT->Borrowed());
    EXPECT_TRUE(Equal(Out(add, 2), {3, 5, 7, 9}));
    Feed(mult, 0, {2, 2, 2, 2});
    Block();
    EXPECT_TRUE(Equal(Out(add, 0), {4, 4, 4, 4}));
    EXPECT_TRUE(Equal(Out(add, 2), {5, 5, 5, 5}));
    Feed(add, 1, {10}); // B typed: recomputes from the lent A
    EXPECT_TRUE(Equal(Out(add, 2), {14, 14, 14, 14}));

    // A value typed into the lent inlet is its own; the source keeps its outlet.
    Feed(add, 0, {7, 7});
    EXPECT_FALSE(T(add, 0)->EVT->Borrowed());
    EXPECT_TRUE(Equal(Out(mult, 2), {4, 4, 4, 4}));
    EXPECT_TRUE(Equal(Out(add, 2), {17, 17}));
    Block(); // the wire delivers again
    EXPECT_TRUE(Equal(Out(add, 2), {14, 14, 14, 14}));

    // Either end rebuilds its terminals (their events freed and made anew)
    // while the lend stands: the next block rebuilds the list and lends again.
    for (TuModule* m : {add, mult}) {
        m->ReCreateControls();
        Feed(mult, 0, {3, 3, 3, 3});
        Feed(mult, 1, {2});
        Feed(add, 1, {10});
        Block();
        EXPECT_TRUE(T(add, 0)->EVT->Borrowed()) << m->ClassName();
        EXPECT_TRUE(Equal(Out(add, 2), {16, 16, 16, 16})) << Show(Out(add, 2));
    }

    // A shown inlet takes copies (compared first: an unchanged value asks no
    // repaint); hidden again, it is lent again.
    T(add, 0)->EVT->FShown = 1;
    Block();
    EXPECT_FALSE(T(add, 0)->EVT->Borrowed());
    EXPECT_TRUE(Equal(Out(add, 0), {6, 6, 6, 6}));
    T(add, 0)->NeedUpdate = 0;
    Block();
    EXPECT_FALSE(T(add, 0)->NeedUpdate.IsOn());
    T(add, 0)->EVT->FShown = 0;
    Block();
    EXPECT_TRUE(T(add, 0)->EVT->Borrowed());

    // The wire goes: the inlet keeps the last value and no longer follows.
    ASSERT_TRUE(patch->DelConnexion(0, 2, TTout, 1, 0, TTIn));
    Block();
    Feed(mult, 0, {9, 9, 9, 9});
    Block();
    EXPECT_FALSE(T(add, 0)->EVT->Borrowed());
    EXPECT_TRUE(Equal(Out(add, 0), {6, 6, 6, 6}));

    // The source module goes: the inlet keeps its value (read after the free).
    ASSERT_TRUE(Wire(0, 2, 1, 0));
    Block();
    EXPECT_TRUE(Equal(Out(add, 0), {18, 18, 18, 18}));
    ASSERT_TRUE(patch->delModule(0));
    Block();
    EXPECT_TRUE(Equal(Out(add, 0), {18, 18, 18, 18}));
    EXPECT_TRUE(Equal(Out(add, 2), {28, 28, 28, 28}));
}

// The other families whose outlets depend on their inlets alone take lent
// values too and give what copies give.
TEST_F(RunningPatch, PureFamiliesComputeFromLentValues) {
    TuModule* mult = Add(38); // 0
    TuModule* sqrt = Add(17); // 1: in 0, out 1
    TuModule* sup = Add(41);  // 2: A 0, B 1, out 2
    TuModule* axb = Add(73);  // 3: in 0, A 1, B 2, out 3
    ASSERT_TRUE(Wire(0, 2, 1, 0));
    ASSERT_TRUE(Wire(1, 1, 2, 0));
    ASSERT_TRUE(Wire(1, 1, 3, 0));
    Feed(mult, 0, {1, 4, 9, 16});
    Feed(mult, 1, {4});
    Feed(sup, 1, {5});
    Feed(axb, 1, {10});
    Feed(axb, 2, {1});
    Block();
    for (TuModule* m : {sqrt, sup, axb})
        EXPECT_TRUE(T(m, 0)->EVT->Borrowed()) << m->ClassName();
    EXPECT_TRUE(Equal(Out(sqrt, 1), {2, 4, 6, 8}));
    EXPECT_TRUE(Equal(Out(sup, 2), {0, 0, 1, 1}));
    EXPECT_TRUE(Equal(Out(axb, 3), {21, 41, 61, 81}));
    Feed(mult, 0, {0, 0, 0, 0});
    Block();
    EXPECT_TRUE(Equal(Out(axb, 3), {1, 1, 1, 1}));

    // A lent B keeps the operands in their places: the same as copies.
    TuModule* lent = Add(36);   // 4: "-", B from mult
    TuModule* copied = Add(36); // 5: "-", B fed the same values
    ASSERT_TRUE(Wire(0, 2, 4, 1));
    Feed(mult, 0, {1, 2, 3, 4});
    for (TuModule* m : {lent, copied})
        Feed(m, 0, {10, 20, 30, 40});
    Block();
    EXPECT_TRUE(T(lent, 1)->EVT->Borrowed());
    Feed(copied, 1, Out(mult, 2));
    EXPECT_TRUE(Equal(Out(lent, 2), Out(copied, 2))) << Show(Out(lent, 2)) << " vs " << Show(Out(copied, 2));
}

// What the inlet's own delivery treats apart still goes through it: a NULL it
// refuses keeps the last value, a single value is compared and copied.
TEST_F(RunningPatch, ALentInletRefusesWhatItsDeliveryRefuses) {
    TuModule* mult = Add(38);     // 0
    TuModule* pass = Add(433, 1); // 1: in 0, out 1, pass 2
    TuModule* add = Add(35);      // 2
    ASSERT_TRUE(Wire(0, 2, 1, 0));
    ASSERT_TRUE(Wire(1, 1, 2, 0));
    Feed(mult, 0, {1, 2});
    Feed(mult, 1, {3});
    Feed(add, 1, {1});
    Feed(pass, 2, {1});
    Block();
    EXPECT_TRUE(Equal(Out(add, 2), {4, 7}));
    Feed(pass, 2, {0}); // closed: NULL, which an operator inlet refuses
    Block();
    EXPECT_EQ(Out(pass, 1).Len, -1);
    EXPECT_FALSE(T(add, 0)->EVT->Borrowed());
    EXPECT_TRUE(Equal(Out(add, 0), {3, 6}));
    Feed(mult, 0, {5, 5});
    Block();
    EXPECT_TRUE(Equal(Out(add, 0), {3, 6}));
    Feed(pass, 2, {1});
    Feed(mult, 0, {2});
    Block();
    EXPECT_FALSE(T(add, 0)->EVT->Borrowed()); // one value: copied
    EXPECT_TRUE(Equal(Out(add, 2), {7}));
}

// A chain of hidden operators on audio hands its blocks on through the list's
// two run buffers instead of its outlets, and gives what the outlets give. A
// second wire ends a run; a shown outlet stays in it and follows at display
// rate.
TEST_F(RunningPatch, AudioChainsRunThroughSharedBuffersWithTheSameResults) {
    std::vector<TStage> stages = {{38, 0.5f}, {35, 1}, {36, 2}, {46, 3}, // * + - Min
                                  {37, 4},                              // /
                                  {38, 3},    {35, -1}, {47, 0},        // * + Max
                                  {18, 0},    {73, 2, 0.5f}};           // Abs, A*in+B
    const std::vector<TuModule*> m = AudioChain(stages);
    TuModule* src = patch->findModuleByIndex(0);
    const auto apply = [&](float x, size_t upTo) {
        for (size_t k = 0; k < upTo; ++k) {
            const float b = stages[k].B;
            switch (stages[k].Num) {
            case 38: x = x * b; break;
            case 35: x = x + b; break;
            case 36: x = x - b; break;
            case 46: x = x < b ? x : b; break;
            case 37: x = x * (1.0f / b); break;
            case 47: x = x > b ? x : b; break;
            case 18: x = std::fabs(x); break;
            case 73: x = x * b + stages[k].C; break;
            }
        }
        return x;
    };
    TuModule* tap = nullptr;
    const auto check = [&](float base, const char* what) {
        const std::vector<float> in = {base, base + 1.5f, base - 7, base * 3};
        Feed(src, 0, E(in));
        Block();
        std::vector<float> want, tapped;
        for (float x : in) {
            want.push_back(apply(x, stages.size()));
            tapped.push_back(apply(x, 3) + 100);
        }
        EXPECT_TRUE(Equal(Out(m.back(), 3), E(want))) << what << ": " << Show(Out(m.back(), 3));
        if (tap) {
            EXPECT_TRUE(Equal(Out(tap, 2), E(tapped))) << what << ": " << Show(Out(tap, 2));
        }
    };
    for (float base : {1.0f, 2.0f, -3.0f})
        check(base, "runs");
    EXPECT_EQ(patch->Processor().RunLineCount(), 10);
    Feed(m[5], 1, {-2}); // an operand typed while it runs
    stages[5].B = -2;
    check(5, "operand typed");

    // A second wire from the third stage: the run stops there (lines 1-3,
    // then 4-10).
    tap = Add(35);
    Feed(tap, 1, {100});
    ASSERT_TRUE(Wire(3, 2, static_cast<int32_t>(stages.size()) + 1, 0));
    check(4, "second wire");
    EXPECT_EQ(patch->Processor().RunLineCount(), 10);

    // An outlet inside a run is shown: it stays in the run and takes the
    // block's value at the next block, then at display rate.
    TEVT& shown = *T(m[8], 1)->EVT; // Abs
    ASSERT_EQ(shown.FInRun, 1);
    shown.FShown = 1;
    TEVT::NoteRunEventShown(); // what the fader does when shown (tested with the fader)
    check(-3, "outlet shown");
    EXPECT_EQ(patch->Processor().RunLineCount(), 10);
    EXPECT_EQ(shown.FInRun, 1);
    // (Bases below 2 keep every cell above the Max with 0.)
    const auto holds = [&](float base) {
        const std::vector<float> in = {base, base + 1.5f, base - 7, base * 3};
        for (size_t i = 0; i < in.size(); ++i)
            if (shown.Pvalue[i] != apply(in[i], 9)) return false;
        return shown.Flen == 4;
    };
    EXPECT_TRUE(holds(-3));
    check(-5, "between refreshes");
    EXPECT_TRUE(holds(-3));
    const int32_t perRefresh = int32_t(std::ceil(TPatchProcessor::ShownRefreshMs * TarvoSettings.SampleRate /
                                                 (1000.0 * TarvoSettings.BLOC)));
    int32_t blocks = 1;
    for (; blocks <= perRefresh + 1 && !holds(-5); ++blocks)
        check(-5, "until the refresh");
    EXPECT_TRUE(holds(-5));
    EXPECT_GE(blocks, perRefresh - 1);

    // The inlet the shown outlet feeds is shown as well: it takes the same
    // block, and its control is asked to show it.
    TuFader* inlet = T(m[9], 0); // A*in+B
    ASSERT_EQ(inlet->EVT->FInRun, 1);
    inlet->EVT->FShown = 1;
    inlet->NeedUpdate = 0;
    TEVT::NoteRunEventShown();
    check(-2, "inlet shown");
    EXPECT_TRUE(inlet->NeedUpdate.IsOn());
    EXPECT_TRUE(holds(-2));
    ASSERT_EQ(inlet->EVT->Flen, 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(inlet->EVT->Pvalue[i], shown.Pvalue[i]) << i;
    EXPECT_EQ(patch->Processor().RunLineCount(), 10);

    // The run's first inlet shown: still lent every block, its control asked
    // to show it at the refreshes.
    TuFader* head = T(m[0], 0);
    ASSERT_EQ(head->EVT->FInRun, 1);
    head->EVT->FShown = 1;
    head->NeedUpdate = 0;
    TEVT::NoteRunEventShown();
    check(-4, "first inlet shown");
    EXPECT_TRUE(head->EVT->Borrowed());
    EXPECT_TRUE(head->NeedUpdate.IsOn());
    EXPECT_TRUE(Equal(Out(m[0], 0), Out(src, 2)));
}

// Inside a run, "*", "+" and "-" with a single-cell operand are computed
// together, each tile of samples through every step at once: the results are
// those of the steps one by one, for blocks of any length (whole tiles, groups
// of four, single samples); an operand made an array, or an empty block, runs
// the steps one by one for that block.
TEST_F(RunningPatch, ScalarStepsOfARunGiveWhatTheStepsGiveOneByOne) {
    std::vector<TStage> stages;
    for (int k = 0; k < 24; ++k)
        stages.push_back({k % 3 == 0 ? 38 : k % 3 == 1 ? 35 : 36, 0.75f + 0.125f * float(k % 5)});
    const std::vector<TuModule*> m = AudioChain(stages);
    TuModule* src = patch->findModuleByIndex(0);
    // The steps one by one, as the rules give them.
    const auto oneByOne = [&](const std::vector<float>& in) {
        std::vector<float> x = in;
        for (const TStage& st : stages)
            for (float& v : x)
                v = st.Num == 38 ? v * st.B : st.Num == 35 ? v + st.B : v - st.B;
        return x;
    };
    for (int32_t n : {64, 37, 5, 1}) {
        std::vector<float> in;
        for (int32_t i = 0; i < n; ++i)
            in.push_back(std::sin(0.37f * float(i)) * 3.0f - 0.5f);
        Feed(src, 0, E(in));
        Block();
        EXPECT_TRUE(Equal(Out(m.back(), 2), E(oneByOne(in)))) << n << ": " << Show(Out(m.back(), 2));
    }
    // The first stage lends its inlet; the other 23 are computed together.
    EXPECT_EQ(patch->Processor().FusedLineCount(), 23);

    // An operand made an array: that block runs the steps one by one (the
    // array shortens the block to its length, as "*" of two arrays does).
    Feed(m[4], 1, {2, 3});
    Feed(src, 0, {1, 2, 3, 4});
    Block();
    std::vector<float> x = {1, 2, 3, 4};
    for (size_t k = 0; k < stages.size(); ++k) {
        if (k == 4) {
            x = {x[0] + 2, x[1] + 3}; // stage 4 is "+"
            continue;
        }
        for (float& v : x)
            v = stages[k].Num == 38 ? v * stages[k].B : stages[k].Num == 35 ? v + stages[k].B : v - stages[k].B;
    }
    EXPECT_TRUE(Equal(Out(m.back(), 2), E(x))) << Show(Out(m.back(), 2));
    Feed(m[4], 1, {stages[4].B});
    Feed(src, 0, {1, 2, 3, 4});
    Block();
    EXPECT_TRUE(Equal(Out(m.back(), 2), E(oneByOne({1, 2, 3, 4})))) << Show(Out(m.back(), 2));
}

// A NULL would reach a run only where a stage's operands were both made NULL
// behind their deliveries' backs (which refuse it): that block hands it on,
// and the list is built without runs before the next one.
TEST_F(RunningPatch, ANullInARunEndsTheRuns) {
    const std::vector<TuModule*> m = AudioChain({{46, 0}, {35, 1}}); // Min, "+"
    TuModule* src = patch->findModuleByIndex(0);
    TuModule* min = m[0];
    TuModule* add = m[1];
    Feed(src, 0, {1, 2});
    Block();
    EXPECT_EQ(patch->Processor().RunLineCount(), 2);
    EXPECT_TRUE(Equal(Out(add, 2), {1, 1}));
    T(src, 2)->EVT->SetNULL();
    T(min, 0)->EVT->SetNULL();
    T(min, 1)->EVT->SetNULL();
    Block();
    EXPECT_EQ(patch->Processor().RunLineCount(), 2);
    Block();
    EXPECT_EQ(patch->Processor().RunLineCount(), 0);
}

// "/" in a run: a single dividend leaves the cells of zero divisors as they
// were, a zero single divisor copies the block, and the results are those of
// the same operators fed one by one. While blocks pass, the run leaves the
// outlet aside, so a single dividend after them keeps the cells the outlet
// last held.
TEST_F(RunningPatch, DivisionInARunKeepsTheCellsOfZeroDivisors) {
    const std::vector<TStage> stages = {{35, 0.5f}, {37, 2}, {35, 1}}; // + / +
    const std::vector<TuModule*> m = AudioChain(stages);
    std::vector<TuModule*> ref;
    for (const TStage& st : stages) {
        ref.push_back(MakeNum(st.Num));
        Feed(ref.back(), 1, {st.B});
    }
    TuModule* src = patch->findModuleByIndex(0);
    struct TCase {
        E Divisor, In;
    };
    const TCase cases[] = {
        {E{2, 3, 4}, E{8}},    // a single dividend over an array
        {E{2, 0, 4}, E{-3}},   // the middle cell stays 8.5 / 3
        {E{0, 0, 0}, E{5}},    // every cell stays
        {E{0}, E{1, 2, 3, 4}}, // a block over zero: copied
        {E{4}, E{1, 2, 3, 4}}, // a block over a single divisor
        {E{2, 0, 4}, E{6}},    // single again
    };
    E last{0};
    for (const TCase& c : cases) {
        Feed(m[1], 1, c.Divisor);
        Feed(ref[1], 1, c.Divisor);
        Feed(src, 0, c.In);
        Block();
        E x = c.In;
        for (TuModule* r : ref) {
            Feed(r, 0, x);
            x = Out(r, 2);
        }
        last = Out(m.back(), 2);
        if (&c == &cases[5]) {
            // Cells 0 and 2 as one by one; the middle one from the outlet.
            ASSERT_EQ(last.Len, 3);
            EXPECT_EQ(last.V[0], x.V[0]);
            EXPECT_EQ(last.V[2], x.V[2]);
            EXPECT_EQ(last.V[1], 8.5f / 3.0f + 1.0f);
        } else {
            EXPECT_TRUE(SameBits(last, x))
                << Show(c.Divisor) << " / " << Show(c.In) << ": " << Show(last) << " vs " << Show(x);
        }
    }
    EXPECT_EQ(patch->Processor().RunLineCount(), 3);
}

// An operator whose A and B are both lent audio blocks (from two sources, or
// one source wired to both) computes its outlet once a block, at the last of
// its lends, and gives the rule over both blocks bit for bit.
TEST_F(RunningPatch, BothOperandsWiredToAudioComputeOncePerBlock) {
    struct TCase {
        int32_t Num;
        TuBlockRoutine<TuVectorMPY3>& Entry; // the rule's routine for two arrays
        TuVectorMPY3 Counted;
        float (*Op)(float, float);
        bool OneSource;
    };
    const auto mul = [](float a, float b) { return a * b; };
    const auto add = [](float a, float b) { return a + b; };
    const TCase cases[] = {{38, uVectorMPY3, CountedMPY3, mul, false},
                           {35, uVectorADD3, CountedADD3, add, false},
                           {38, uVectorMPY3, CountedMPY3, mul, true}};
    for (const TCase& c : cases) {
        NewPatch();
        TuModule* a = Add(38);
        TuModule* b = c.OneSource ? a : Add(38);
        TuModule* op = Add(c.Num);
        const int32_t ia = 0, ib = c.OneSource ? 0 : 1, io = ib + 1;
        for (TuModule* s : {a, b}) {
            T(s, 2)->SetFlowType(AUDIO);
            Feed(s, 1, {1});
        }
        ASSERT_TRUE(Wire(ia, 2, io, 0));
        ASSERT_TRUE(Wire(ib, 2, io, 1));
        Feed(a, 0, {1, 2, 3, 4, 5, 6, 7, 8});
        Feed(b, 0, {1, 2, 3, 4, 5, 6, 7, 8});
        Block(); // binds the list
        const TuVectorMPY3 saved = c.Entry.get();
        c.Entry.set(c.Counted);
        GBlockCalls = 0;
        for (int k = 1; k <= 3; ++k) {
            std::vector<float> va, vb, want;
            for (int i = 0; i < 8; ++i) {
                va.push_back(std::sin(0.3f * float(i + k)) * 1.7f);
                vb.push_back(c.OneSource ? va.back() : 0.001f * float(i) - 0.37f * float(k));
                want.push_back(c.Op(va.back(), vb.back()));
            }
            Feed(a, 0, E(va));
            if (!c.OneSource) Feed(b, 0, E(vb));
            const int before = GBlockCalls; // feeding the sources computes no two-array rule
            Block();
            EXPECT_EQ(GBlockCalls - before, 1) << c.Num << (c.OneSource ? " from one source" : "") << " block " << k;
            EXPECT_TRUE(SameBits(Out(op, 2), E(want))) << c.Num << ": " << Show(Out(op, 2));
        }
        c.Entry.set(saved);
        EXPECT_TRUE(T(op, 0)->EVT->Borrowed() && T(op, 1)->EVT->Borrowed()) << c.Num;
    }
}

// The benchmarks' chains, run by the list (runs, steps computed together,
// one-input rows over whole blocks, a module computing once for two lent
// operands), give bit for bit what the same operators give one by one through
// their inlets' own deliveries (copies and callbacks), block after block,
// hidden and shown.
TEST_F(RunningPatch, ChainsGiveBitForBitWhatTheStepsGiveThroughTheirDeliveries) {
    struct TChain {
        const char* Name;
        std::function<TStage(int)> Stage;
        bool BFromAudio;
        int32_t Fused; // lines computed together
    };
    const auto alternating = [](int k) { return k % 2 ? TStage{38, 0.999f} : TStage{35, 0.001f}; };
    const TChain chains[] = {
        {"* +", alternating, false, 11},
        {"Abs *",
         [](int k) {
             return k % 2 ? TStage{18, 0} : TStage{38, 0.999f};
         },
         false, 11},
        {"/ +",
         [](int k) {
             return k % 2 ? TStage{37, 1.001f} : TStage{35, 0.001f};
         },
         false, 11},
        {"* + from audio", alternating, true, 11},
    };
    constexpr int Stages = 12, N = 64;
    for (const TChain& c : chains) {
        NewPatch();
        std::vector<TStage> stages;
        for (int k = 1; k <= Stages; ++k)
            stages.push_back(c.Stage(k));
        std::vector<TuModule*> m;
        if (c.BFromAudio) {
            // The source, then one constant audio block per B beside the chain.
            TuModule* src = Add(38);
            T(src, 2)->SetFlowType(AUDIO);
            Feed(src, 1, {1});
            int32_t prev = 0;
            for (const TStage& st : stages) {
                TuModule* k = Add(38);
                T(k, 2)->SetFlowType(AUDIO);
                Feed(k, 0, E(std::vector<float>(N, st.B)));
                Feed(k, 1, {1});
                m.push_back(Add(st.Num));
                const int32_t here = prev + 2;
                ASSERT_TRUE(Wire(prev, 2, here, 0));
                ASSERT_TRUE(Wire(here - 1, 2, here, 1));
                prev = here;
            }
        } else {
            m = AudioChain(stages);
        }
        // The same operators outside any patch, fed one after the other.
        std::vector<TuModule*> ref;
        for (const TStage& st : stages) {
            ref.push_back(MakeNum(st.Num));
            if (st.Num != 18) Feed(ref.back(), 1, c.BFromAudio ? E(std::vector<float>(N, st.B)) : E({st.B}));
        }
        TuModule* src = patch->findModuleByIndex(0);
        for (int block = 0; block < 4; ++block) {
            if (block == 2) {
                // Every terminal shown, as an open editor shows them: the
                // runs pass their stages one by one at the next block.
                for (TuModule* mod : m)
                    for (int32_t t = 0; t < mod->LengthTabFaders; ++t)
                        if (TuFader* f = mod->TabFader(t).Control) f->EVT->FShown = 1;
                TEVT::NoteRunEventShown();
            }
            std::vector<float> in;
            for (int i = 0; i < N; ++i)
                in.push_back(std::sin(0.1f * float(i + N * block)) * (block == 3 ? -1e-3f : 1.3f));
            Feed(src, 0, E(in));
            Block();
            E x(in);
            for (size_t k = 0; k < ref.size(); ++k) {
                Feed(ref[k], 0, x);
                x = Out(ref[k], Outlet(stages[k].Num));
            }
            EXPECT_TRUE(SameBits(Out(m.back(), Outlet(stages.back().Num)), x))
                << c.Name << " block " << block << Show(Out(m.back(), Outlet(stages.back().Num))) << " vs "
                << Show(x);
        }
        EXPECT_EQ(patch->Processor().FusedLineCount(), c.Fused) << c.Name;
    }
}

} // namespace
} // namespace tarvo::testing
