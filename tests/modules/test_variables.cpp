// Var, Multiple Variables and Delta: holding on a trigger, the sixteen slots
// and a damaged count, and the block-to-block difference over every length rule.
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class Variables : public ModulesTest {};

// Inlet 0 is the input, terminal 1 the output and terminal 2 the trigger. Setting the trigger only
// arms the copy; Process makes it and puts the trigger back to 0.
TEST_F(Variables, VarCopiesOnlyOnItsTrigger) {
    TuModule* m = MakeNum(25);
    EXPECT_FALSE(m->DontNeedProcess);
    Feed(m, 0, {4, 5});
    m->Process();
    EXPECT_TRUE(Equal(Out(m, 1), {0}));
    T(m, 2)->SetValue(1, false);
    EXPECT_TRUE(Equal(Out(m, 1), {0})); // at the next block, not at once
    m->Process();
    EXPECT_TRUE(Equal(Out(m, 1), {4, 5}));
    EXPECT_EQ(Out(m, 2).V[0], 0); // the trigger is spent
    // With the trigger at 0, even an emptied input leaves the held 4;5 alone.
    Feed(m, 0, E::Empty());
    m->Process();
    EXPECT_TRUE(Equal(Out(m, 1), {4, 5}));
    EXPECT_FALSE(T(m, 1)->DontNeedSave);
}

TEST_F(Variables, MultipleVariables) {
    TuModule* m = MakeNum(689, 3);
    const std::vector<std::string> captions = {"in 1",     "in 2",     "in 3",    "out",
                                               "affect 1", "affect 2", "affect 3"};
    ASSERT_GE(m->LengthTabFaders, int32_t(captions.size()));
    for (size_t i = 0; i < captions.size(); ++i)
        EXPECT_EQ(T(m, int32_t(i))->GetCaption(), captions[i]);
    EXPECT_EQ(T(m, 1)->SavedName, "in2");
    Feed(m, 0, {1});
    Feed(m, 1, {2, 3});
    EXPECT_TRUE(Equal(Out(m, 3), {0})); // inlets alone change nothing
    // Terminal 5 is "affect 2", which copies "in 2" to "out" inside SetValue: no Process is called
    // here, unlike Var.
    T(m, 5)->SetValue(1, false);
    EXPECT_TRUE(Equal(Out(m, 3), {2, 3}));
    EXPECT_EQ(Out(m, 5).V[0], 0);
    T(m, 4)->SetValue(1, false);
    EXPECT_TRUE(Equal(Out(m, 3), {1}));
    // A damaged count is brought back into 1..16.
    auto affects = [](TuModule* v) {
        int n = 0;
        // Empty terminal slots are skipped, and rfind from position 0 accepts the text only as a
        // prefix.
        for (int32_t i = 0; i < v->LengthTabFaders; ++i)
            n += T(v, i) && T(v, i)->GetCaption().rfind("affect ", 0) == 0;
        return n;
    };
    EXPECT_EQ(affects(MakeNum(689, 40)), 16);
    EXPECT_EQ(affects(MakeNum(689, 0)), 1);
}

TEST_F(Variables, DeltaOverTheLengthRules) {
    struct Step {
        E In, Want;
    };
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
    };
    // The steps of a case share one module, so each result is the input minus the last non-empty
    // one, starting from 0. A single value is spread over the longer side, while two arrays give
    // the shorter length: 10;10;10 after 2;4 gives 8;6. An empty input gives an empty output and
    // is not remembered: 10 after 6 and a gap gives 4.
    const std::vector<Case> cases = {
        {"singles", {{{1}, {1}}, {{3}, {2}}, {{6}, {3}}, {E::Empty(), E::Empty()}, {{10}, {4}}}},
        {"n x n", {{{1, 1, 1}, {1, 1, 1}}, {{1, 2, 3}, {0, 1, 2}}}},
        {"n x 1", {{{1}, {1}}, {{1, 2, 3}, {0, 1, 2}}}},
        {"1 x n", {{{1, 2, 3}, {1, 2, 3}}, {{5}, {4, 3, 2}}}},
        {"n x m", {{{1, 2, 3}, {1, 2, 3}}, {{2, 4}, {1, 2}}, {{10, 10, 10}, {8, 6}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TuModule* m = MakeNum(66);
        ASSERT_EQ(T(m, 0), m->OnOff);
        for (const Step& s : c.Steps) {
            Feed(m, 1, s.In);
            m->Process();
            EXPECT_TRUE(Equal(Out(m, 2), s.Want)) << Show(Out(m, 2)) << " want " << Show(s.Want);
        }
    }
}

TEST_F(Variables, DeltaSwitchedOffFreezesItsPreviousInput) {
    TuModule* m = MakeNum(66);
    Feed(m, 1, {5});
    m->Process();
    m->OnOff->SetValue(0, false);
    // The 9 is neither output nor remembered: the later 12 gives 12 - 5 = 7, where a stored 9
    // would give 3.
    Feed(m, 1, {9});
    m->Process();
    EXPECT_TRUE(Equal(Out(m, 2), {5}));
    m->OnOff->SetValue(1, false);
    Feed(m, 1, {12});
    m->Process();
    EXPECT_TRUE(Equal(Out(m, 2), {7}));
}

} // namespace
} // namespace tarvo::testing
