// The formula module: arrays computed element by element from its inlets,
// formulas typed on several lines, parse and evaluation errors in the trace
// with the last good formula kept in force, a patch saved and loaded, and a
// formula edited on the main thread while another thread runs the patch.
#include <atomic>
#include <cmath>
#include <thread>

#include "core/ini/uMemIniFile.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/utility/pgMathFormula.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

class MathFormula : public ModulesTest {
  protected:
    TpgMath_Formula* Make(int32_t Inputs) { return dynamic_cast<TpgMath_Formula*>(MakeNum(863, Inputs)); }
    // What the settings line does when the user types.
    static void Type(TpgMath_Formula* M, const std::string& AFormula) {
        M->Formula = AFormula;
        M->CallBack(M, 0, TpgMath_Formula::idFormulaEdited, 0);
    }
    // An inlet change, then the next block.
    static void Block(TpgMath_Formula* M) { M->Process(); }
};

TEST_F(MathFormula, CreatedWithTheDefaultFormula) {
    TpgMath_Formula* m = Make(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Num, 863);
    EXPECT_EQ(m->Formula, "A*A");
    EXPECT_EQ(m->GetCaption(), "A*A");
    EXPECT_EQ(m->InValues[1], nullptr);
    Feed(m, 0, {3});
    Block(m);
    EXPECT_TRUE(Equal(Out(m, 1), {9})) << Show(Out(m, 1));
}

TEST_F(MathFormula, ArraysElementByElement) {
    TpgMath_Formula* m = Make(3);
    const struct {
        const char* Formula;
        E A, B, C, Out;
    } cases[] = {
        {"A*B", E{1, 2, 3}, E{10}, E::Empty(), E{10, 20, 30}},
        {"A+B", E{1, 2}, E{10, 20, 30}, E::Empty(), E{11, 22, 31}},
        {"a*b", E{2}, E{4}, E::Empty(), E{8}},
        {"A*B", E{2}, E{4}, E::Empty(), E{8}},
        {"A*A", E::Empty(), E::Empty(), E::Empty(), E::Empty()},
        {"", E{1, 2}, E::Empty(), E::Empty(), E{0, 0}},
        {"(A max C) + B", E{1, 5}, E::Empty(), E{3}, E{3, 5}},
    };
    for (const auto& c : cases) {
        Type(m, c.Formula);
        Feed(m, 0, c.A);
        Feed(m, 1, c.B);
        Feed(m, 2, c.C);
        Block(m);
        EXPECT_TRUE(Equal(Out(m, 3), c.Out)) << c.Formula << ": " << Show(Out(m, 3));
    }
    // A variable whose inlet the module lacks reads 0.
    TpgMath_Formula* one = Make(1);
    Type(one, "A+f+1");
    Feed(one, 0, {2});
    Block(one);
    EXPECT_TRUE(Equal(Out(one, 1), {3}));
}

TEST_F(MathFormula, LinesJoinedAndCaptionCut) {
    TpgMath_Formula* m = Make(2);
    Type(m, "A +,B"); // two lines, «A +» then «B»
    EXPECT_EQ(m->formulaText, "A +B");
    Feed(m, 0, {1});
    Feed(m, 1, {2});
    Block(m);
    EXPECT_TRUE(Equal(Out(m, 2), {3}));
    Type(m, "\"max(A,B)\"");
    EXPECT_EQ(m->formulaText, "max(A,B)");
    Type(m, "A+B+A+B+A+B+A+B+A+B+A+B+A+B+A+"); // 30 characters
    EXPECT_EQ(m->GetCaption(), "A+B+A+B+A+B+A+B+A+B+");
}

TEST_F(MathFormula, ParseErrorKeepsTheLastFormula) {
    TpgMath_Formula* m = Make(1);
    Feed(m, 0, {3});
    Block(m);
    Type(m, "A+x");
    EXPECT_TRUE(Traced("Parse Formula"));
    EXPECT_TRUE(Traced("unknown identifier\\noperator=A+x"));
    EXPECT_EQ(m->GetCaption(), "A+x");
    Feed(m, 0, {4});
    Block(m);
    EXPECT_TRUE(Equal(Out(m, 1), {16})); // still «A*A»
}

TEST_F(MathFormula, EvaluationErrorTracedThenRaisedByTheBlock) {
    TpgMath_Formula* m = Make(1);
    Feed(m, 0, {1, 2});
    Block(m);
    TracedLines().clear();
    Type(m, "A*");
    EXPECT_TRUE(Traced("left or right is argument missing in *"));
    Feed(m, 0, {5});
    try {
        m->Process();
        ADD_FAILURE() << "no error";
    } catch (const EMathParserException& e) {
        EXPECT_EQ(e.ErrorDescription, "left or right is argument missing in *");
    }
    // Raised once per input change.
    EXPECT_NO_THROW(m->Process());
}

TEST_F(MathFormula, InletChangeRecalculatesAtTheNextBlock) {
    TpgMath_Formula* m = Make(2);
    Type(m, "A*B");
    Feed(m, 0, {2});
    Block(m);
    Feed(m, 1, {5});
    EXPECT_TRUE(m->needCalc);
    EXPECT_TRUE(Equal(Out(m, 2), {0})); // B was 0 at the last block
    Block(m);
    EXPECT_FALSE(m->needCalc);
    EXPECT_TRUE(Equal(Out(m, 2), {10}));
    Type(m, "A+B"); // an edit computes at once
    EXPECT_TRUE(Equal(Out(m, 2), {7}));
}

class FormulaInPatch : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        OpenPatch({RegisterUtilityModules}, {.BlockMs = 2.9f});
    }
    void TearDown() override {
        ClosePatch();
        ModulesTest::TearDown();
    }
    TpgMath_Formula* F(int32_t Index) {
        return dynamic_cast<TpgMath_Formula*>(patch->findModuleByIndex(Index));
    }
};

TEST_F(FormulaInPatch, SavedAndLoaded) {
    ASSERT_NE(patch->AddModule(863, 0, 0, "", "", false, 3), nullptr);
    ASSERT_NE(patch->AddModule(863, 0, 0, "", "", false, 1), nullptr);
    ASSERT_TRUE(patch->addConnexion(0, 3, TTout, 1, 0, TTIn));
    F(0)->Formula = "\"A max B +\",C*2";
    F(0)->CallBack(F(0), 0, TpgMath_Formula::idFormulaEdited, 0);
    F(1)->Formula = "A - 1";
    F(1)->CallBack(F(1), 0, TpgMath_Formula::idFormulaEdited, 0);
    Feed(F(0), 0, {1, 7});
    Feed(F(0), 1, {4});
    Feed(F(0), 2, {10});
    for (int i = 0; i < 3; ++i)
        patch->Process(false);
    EXPECT_TRUE(Equal(Out(F(0), 3), {24, 27})) << Show(Out(F(0), 3));
    EXPECT_TRUE(Equal(Out(F(1), 1), {23, 26})) << Show(Out(F(1), 1));

    TuMemIniFile ini("");
    patch->SavePatchData(ini, "PATCH");
    NewPatch();
    ASSERT_TRUE(patch->LoadPatchData(ini, "PATCH"));
    Drain(qtMain, 2);
    ASSERT_EQ(patch->TabModulesLength(), 2);
    ASSERT_NE(F(0), nullptr);
    EXPECT_EQ(F(0)->nbInputs, 3);
    EXPECT_EQ(F(0)->Formula, "\"A max B +\",C*2");
    EXPECT_EQ(F(0)->formulaText, "A max B +C*2");
    EXPECT_EQ(F(1)->Formula, "A - 1");
    Feed(F(0), 2, {20});
    for (int i = 0; i < 3; ++i)
        patch->Process(false);
    EXPECT_TRUE(Equal(Out(F(0), 3), {44, 47})) << Show(Out(F(0), 3));
    EXPECT_TRUE(Equal(Out(F(1), 1), {43, 46})) << Show(Out(F(1), 1));
}

// The main thread types a new formula 1,000 times while another thread runs
// the patch's blocks; every block sees one whole formula.
TEST_F(FormulaInPatch, EditedWhileThePatchRuns) {
    ASSERT_NE(patch->AddModule(863, 0, 0, "", "", false, 2), nullptr);
    TpgMath_Formula* m = F(0);
    Feed(m, 0, {1, 2, 3, 4});
    Feed(m, 1, {100});
    // The thread checks outputs of the form B*k+A: the default "A*A" must be
    // gone before it starts.
    m->Formula = "B*0+A";
    m->CallBack(m, 0, TpgMath_Formula::idFormulaEdited, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0}, torn{0};
    std::thread patchThread([&] {
        for (int j = 0; !stop; ++j) {
            Feed(m, 1, {float(100 + j % 3)});
            patch->Process(false);
            patch->LockPatch();
            // Output element i is B*k+A[i] for one k of one formula, and one
            // of the B values fed (an edit on the main thread computes at once,
            // with whichever B it finds).
            const E o = Out(m, 2);
            bool whole = false;
            for (float b : {100.f, 101.f, 102.f}) {
                const float k = (o.V.empty() ? -1 : o.V[0] - 1) / b;
                whole = whole || (k == std::floor(k) && k >= 0 && k <= 6);
            }
            if (o.Len != 4 || !whole) ++torn;
            for (int i = 1; i < o.Len; ++i)
                if (o.V[size_t(i)] != o.V[0] + float(i)) ++torn;
            patch->unLockPatch();
            ++blocks;
        }
    });
    for (int i = 0; i < 1000; ++i) {
        m->Formula = "B*" + std::to_string(i % 7) + "+A";
        m->CallBack(m, 0, TpgMath_Formula::idFormulaEdited, 0);
    }
    while (blocks < 10)
        std::this_thread::yield();
    stop = true;
    patchThread.join();
    EXPECT_EQ(torn, 0);
    m->Process();
    const float b = m->InValues[1]->EVT->Pvalue[0];
    EXPECT_TRUE(Equal(Out(m, 2), {b * 5 + 1, b * 5 + 2, b * 5 + 3, b * 5 + 4})) << Show(Out(m, 2));
}

} // namespace
} // namespace tarvo::testing
