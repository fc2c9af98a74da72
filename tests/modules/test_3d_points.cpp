// The 3-D point modules: the transforms' per-block matrix, the conversions to
// and from matrices, single points and x, y, z arrays, the spherical
// coordinates and their round trip, and the 3-D editor's grid.
#include <cmath>

#include "core/ini/uMemIniFile.h"
#include "tests/modules/ArrayTestSupport.h"

namespace tarvo::testing {
namespace {

// Both are float literals, and HalfPi is half of Pi in float as well, so angles read from float
// outlets are compared with values of the same precision.
constexpr float Pi = 3.1415927f, HalfPi = 1.5707964f;

// ---- Transforms ----

class Transforms3D : public ArrayModulesTest {
  protected:
    // Gives null when Num does not make a transform. The first test asserts this for each row of
    // the module table, and the later tests use the result unchecked.
    Tpg3DTransform* Make(int32_t Num) { return dynamic_cast<Tpg3DTransform*>(MakeNum(Num)); }
    // The point array through M as a block does: the inlet, then Process.
    static E Block(Tpg3DTransform* M, const E& In) {
        Feed(M, 0, In);
        // Feeding the inlet only delivers the array. The transforms compute in Process, which is
        // why the first test expects DontNeedProcess to be false.
        M->Process();
        return Out(M, 1);
    }
};

// Walks the module table, so a row added there is tested here too. The order within a row matters:
// identity can only be checked before a parameter is fed.
TEST_F(Transforms3D, EveryModuleKeepsTheArrayFormatAndStartsAsIdentity) {
    // Dyadic values: the identity leaves them bit for bit.
    const E points({0.125f, 0.875f, 0.25f, 1.75f, -0.25f, 0.5f});
    for (const T3DTransformRow& r : Transform3DRows()) {
        SCOPED_TRACE(r.Caption);
        Tpg3DTransform* m = Make(r.Num);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetCaption(), r.Caption);
        EXPECT_FALSE(m->DontNeedProcess);
        EXPECT_EQ(T(m, 0)->GetCaption(), "3D array in");
        EXPECT_EQ(T(m, 1)->GetCaption(), "3D array out");
        for (size_t i = 0; i < r.Inlets.size(); ++i)
            EXPECT_EQ(T(m, int32_t(2 + i))->GetCaption(), r.Inlets[i]);
        EXPECT_TRUE(SameBits(Block(m, E::Empty()), E::Empty()));
        // Initial values reproduce the input exactly.
        EXPECT_TRUE(SameBits(Block(m, points), points)) << Show(Out(m, 1));
        // Seven elements: two points transformed, the seventh not written.
        TEVT& out = *T(m, 1)->EVT;
        // The outlet gets the length the next block needs and a marker in its last cell. Seven
        // elements hold two whole points and one spare, so the 42 survives only if the block
        // neither writes nor clears the spare cell.
        out.setLen(7);
        out.Pvalue[6] = 42;
        Feed(m, 2, {r.Num == 386 ? 2.0f : 0.1f});
        const E seven = Block(m, {0.5f, 0.5f, 0.5f, 1, 1, 1, 0.25f});
        EXPECT_EQ(seven.Len, 7);
        EXPECT_EQ(seven.V[6], 42);
        // The first point is the centre, which rotation and scaling leave in place, so the second
        // is checked. Its coordinates sum to 3 before the move; a translation by 0.1 gives 3.05
        // and a scale of 2 on x gives 3.5.
        EXPECT_NE(seven.V[3] + seven.V[4] + seven.V[5], 3.0f) << "the second point moves";
    }
}

TEST_F(Transforms3D, MatricesTurnMoveAndScaleAboutTheCentre) {
    struct Case {
        const char* What;
        int32_t Num;
        std::vector<float> Params;
        E In, Expected;
    } cases[] = {
        {"rotation z a quarter turn", 383, {0.25f}, {1, 0.5f, 0.5f}, {0.5f, 0, 0.5f}},
        {"rotation x a quarter turn", 384, {0.25f}, {0.5f, 1, 0.5f}, {0.5f, 0.5f, 0}},
        {"rotation y a quarter turn", 385, {0.25f}, {1, 0.5f, 0.5f}, {0.5f, 0.5f, 1}},
        {"translation x 2", 382, {2, 0, 0}, {0.5f, 0.5f, 0.5f, 0, 0, 1}, {1.5f, 0.5f, 0.5f, 1, 0, 1}},
        {"translation of all three", 382, {-1, 0.5f, 2}, {0.5f, 0.5f, 0.5f}, {0, 0.75f, 1.5f}},
        {"scale", 386, {2, 0.5f, 0}, {1, 1, 1}, {1.5f, 0.75f, 0.5f}},
        {"free rotation about z only", 624, {0, 0, 0.25f}, {1, 0.5f, 0.5f}, {0.5f, 0, 0.5f}},
        {"a rotation never translates", 624, {0.3f, -0.7f, 0.45f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        Tpg3DTransform* m = Make(c.Num);
        for (size_t i = 0; i < c.Params.size(); ++i)
            Feed(m, int32_t(2 + i), {c.Params[i]});
        const E got = Block(m, c.In);
        EXPECT_TRUE(Equal(got, c.Expected)) << c.What << ": " << Show(got);
    }
}

TEST_F(Transforms3D, FreeRotationAboutOneAxisIsThatAxisModuleExactly) {
    const E points({0.1f, 0.9f, 0.3f, 0.77f, 0.2f, 0.61f, 0.5f, 0.0f, 1.0f});
    for (int axis = 0; axis < 3; ++axis)
        for (float v : {0.1f, -0.37f, 0.25f}) {
            // Inlets 2, 3 and 4 of the free rotation turn about x, y and z, while the single-axis
            // modules are numbered 384, 385 and 383 in that order. Equality to the bit means the
            // two angles left at zero may not add even a rounding error.
            Tpg3DTransform* single = Make(axis == 0 ? 384 : axis == 1 ? 385 : 383);
            Tpg3DTransform* free = Make(624);
            Feed(single, 2, {v});
            Feed(free, 2 + axis, {v});
            EXPECT_TRUE(SameBits(Block(free, points), Block(single, points))) << "axis " << axis << " " << v;
        }
}

TEST_F(Transforms3D, ABlockComputesOnlyAfterAChange) {
    Tpg3DTransform* m = Make(382);
    Feed(m, 2, {1});
    const E first = Block(m, {0.5f, 0.5f, 0.5f});
    EXPECT_TRUE(Equal(first, {1, 0.5f, 0.5f}));
    // The inlet's cells change without a report: the outlet keeps its array.
    T(m, 0)->EVT->Pvalue[0] = 0;
    // Writing through Pvalue bypasses the report that marks the module as changed, so neither
    // block may pick up the new 0.
    m->Process();
    m->Process();
    EXPECT_TRUE(SameBits(Out(m, 1), first));
    // A typed value marks the module; the next block computes.
    T(m, 3)->SetValue(2, false);
    // Queued main-thread messages are handled before the block runs, so that the typed value is in
    // place when Process looks for a change.
    Drain(qtMain);
    m->Process();
    // This block also reads the cell written silently above: x is 0 plus 0.5 from the translation
    // of 1, and y is 0.5 plus 1 from the translation of 2.
    EXPECT_TRUE(Equal(Out(m, 1), {0.5f, 1.5f, 0.5f})) << Show(Out(m, 1));
}

// ---- Conversions ----

using Conversions3D = ArrayModulesTest;

// Each entry holds a name, a module number, the values to feed and the terminals to compare.
// Feeding order counts where an inlet appears twice: get point first selects row 1, then a NaN row
// must leave 4, 5, 6 standing. Row -1 differs between the two point modules: set point copies the
// array unchanged, get point gives zeros. Combine follows its longest inlet, and split drops an
// incomplete last point.
TEST_F(Conversions3D, Cases) {
    // Three values are spread at x = i / 3, not i / 2, so x never reaches 1. The value is clamped
    // to 0..1 and flipped: 0 gives y 1, while 1 and 2 both give y 0. z is 0.5.
    const float third = float(1.0 / 3), twoThirds = float(2.0 / 3);
    // Serves both as a coordinate and as a row number; neither can be turned into an index, so
    // each module needs a defined result for it.
    const float nan = std::nanf("");
    // A point lands in column x * (columns - 1) and row y * (rows - 1), rounded with halves to
    // even. In 4 x 4 cells, 0.5 gives 1.5 and so 2, which is cell 2 * 4 + 2 = 10. Points outside
    // 0..1 are skipped, and z is clamped, 1.5 being stored as 1. The way back emits only cells
    // above 0 and divides by the same counts less one, so a single column needs its own rule, x 0.
    Run({
        {"1-D to points spreads x and clamps y",
         380,
         {{0, {0, 1, 2}}},
         {{1, {0, 1, 0.5f, third, 0, 0.5f, twoThirds, 0, 0.5f}}}},
        {"1-D to points of nothing", 380, {{0, E::Empty()}}, {{1, E::Empty()}}},
        {"a new points-to-matrix module holds 4 x 4 zeros", 381, {}, {{1, E(std::vector<float>(16, 0))}}},
        {"points to matrix: last cell, first cell, one skipped, halves to even, NaN skipped",
         381,
         {{4, {0}}, {0, {1, 1, 0.7f, 0, 0, 1.5f, 1.2f, 0.5f, 0.9f, 0.5f, 0.5f, 0.2f, nan, 0.5f, 0.5f}}},
         {{1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, 0.7f}}}},
        {"points to matrix with z ignored",
         381,
         {{0, {0.3f, 0, 0.9f, 1, 0.5f, 0, 1}}},
         {{1, {0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0}}}},
        {"points to 2 x 1 cells", 381, {{2, {2}}, {3, {1}}, {0, {1, 0, 0.5f}}}, {{1, {0, 0.5f}}}},
        {"matrix to points: 3 x 2 cells",
         387,
         {{2, {3}}, {3, {2}}, {4, {0}}, {0, {0, 1, 0, 0, 0, 2}}},
         {{1, {0.5f, 0, 1, 1, 1, 2}}}},
        {"matrix to points with z ignored, a short input",
         387,
         {{2, {3}}, {3, {2}}, {0, {0, -1, 3}}},
         {{1, {1, 0, 0.5f}}}},
        {"matrix to points of one column gives x 0",
         387,
         {{2, {1}}, {3, {3}}, {4, {0}}, {0, {0, 5, 6, 7}}},
         {{1, {0, 0.5f, 5, 0, 1, 6}}}},
        {"set point 1",
         392,
         {{2, {7}}, {3, {8}}, {4, {9}}, {1, {1}}, {0, {1, 2, 3, 4, 5, 6, 7}}},
         {{5, {1, 2, 3, 7, 8, 9, 7}}}},
        {"set point beyond the array copies it",
         392,
         {{1, {5}}, {2, {7}}, {0, {1, 2, 3, 4, 5, 6, 7, 8, 9}}},
         {{5, {1, 2, 3, 4, 5, 6, 7, 8, 9}}}},
        {"set point -1 copies it", 392, {{1, {-1}}, {2, {7}}, {0, {1, 2, 3}}}, {{5, {1, 2, 3}}}},
        {"set point of a NaN row copies it", 392, {{1, {nan}}, {2, {7}}, {0, {1, 2, 3}}}, {{5, {1, 2, 3}}}},
        {"set point 2 of 7 elements sets only x",
         392,
         {{1, {2}}, {2, {7}}, {3, {8}}, {0, {1, 2, 3, 4, 5, 6, 0}}},
         {{5, {1, 2, 3, 4, 5, 6, 7}}}},
        {"get point 1", 393, {{0, {1, 2, 3, 4, 5, 6}}, {1, {1}}}, {{2, {4}}, {3, {5}}, {4, {6}}}},
        {"get point -1 reads zeros", 393, {{0, {1, 2, 3}}, {1, {-1}}}, {{2, {0}}, {3, {0}}, {4, {0}}}},
        {"get point of a NaN row keeps the outlets",
         393,
         {{0, {1, 2, 3, 4, 5, 6}}, {1, {1}}, {1, {nan}}},
         {{2, {4}}, {3, {5}}, {4, {6}}}},
        {"get point of a short last point",
         393,
         {{0, {1, 2, 3, 4}}, {1, {1}}},
         {{2, {4}}, {3, {0}}, {4, {0}}}},
        {"combine repeats one-element inlets",
         735,
         {{1, {0.1f, 0.2f, 0.3f}}, {2, {0.5f}}, {3, {0}}},
         {{0, {0.1f, 0.5f, 0, 0.2f, 0.5f, 0, 0.3f, 0.5f, 0}}}},
        {"combine reads an empty inlet as 0",
         735,
         {{1, E::Empty()}, {2, {1, 2}}, {3, {3}}},
         {{0, {0, 1, 3, 0, 2, 3}}}},
        {"split", 736, {{0, {1, 2, 3, 4, 5, 6, 7}}}, {{1, {1, 4}}, {2, {2, 5}}, {3, {3, 6}}}},
        {"split of 2 elements changes nothing",
         736,
         {{0, {1, 2, 3}}, {0, {8, 9}}},
         {{1, {1}}, {2, {2}}, {3, {3}}}},
    });
}

TEST_F(Conversions3D, GetPointHidesItsArrayOutletAndIgnoresItsOutlets) {
    TuModule* m = MakeNum(393);
    EXPECT_EQ(m->GetLocation(T(m, 5)), IsInvisible);
    EXPECT_FALSE(m->TabFader(5).TerminalOut);
    EXPECT_TRUE(m->TabFader(2).TerminalOut);
    Feed(m, 0, {1, 2, 3});
    Feed(m, 2, {9}); // an outlet written from outside recomputes nothing
    // The 9 must still be there: had the module reacted to its own outlet, a recomputation would
    // have overwritten it.
    EXPECT_TRUE(Equal(Out(m, 2), {9}));
    for (TuModule* c : {MakeNum(380), MakeNum(381), MakeNum(392), MakeNum(735)})
        EXPECT_TRUE(c->DontNeedProcess) << c->GetCaption();
}

// ---- Spherical coordinates ----

using Spheric3D = ArrayModulesTest;
// Terminal indices shared by both modules. SX, SY and SZ are inlets of 775 and outlets of 776,
// SAz, SEl and SR the reverse, and SUp is the switch inlet on both.
enum { SX, SY, SZ, SAz, SEl, SR, SUp };

// Offsets from 0.5 count double, so x 1 has radius 1 and a corner has the square root of 3. Inlets
// not fed stay at the centre. SAz starts at +x and grows toward y 0; with the switch on it starts
// at y 0 and grows toward x 0. The centre has no direction, so its angles are fixed at 0 and
// HalfPi. One-element y and z are repeated for each x.
TEST_F(Spheric3D, CartesianToSphericCases) {
    Run({
        {"the centre",
         775,
         {{SX, {0.5f}}, {SY, {0.5f}}, {SZ, {0.5f}}},
         {{SR, {0}}, {SEl, {HalfPi}}, {SAz, {0}}}},
        {"+x", 775, {{SX, {1}}}, {{SR, {1}}, {SEl, {0}}, {SAz, {0}}}},
        {"toward y 0", 775, {{SY, {0}}}, {{SR, {1}}, {SAz, {HalfPi}}}},
        {"toward z 1", 775, {{SZ, {1}}}, {{SEl, {HalfPi}}}},
        {"a corner", 775, {{SX, {1}}, {SY, {0}}, {SZ, {1}}}, {{SR, {std::sqrt(3.0f)}}}},
        {"zero on y: top", 775, {{SUp, {1}}, {SY, {0}}}, {{SAz, {0}}}},
        {"zero on y: x 0", 775, {{SUp, {1}}, {SX, {0}}}, {{SAz, {HalfPi}}}},
        {"zero on y: the bottom is pi, not beyond", 775, {{SUp, {1}}, {SY, {1}}}, {{SAz, {Pi}}}},
        {"x of 3 with y and z of 1",
         775,
         {{SX, {0, 0.5f, 1}}, {SY, {0.5f}}, {SZ, {0.5f}}},
         {{SR, {1, 0, 1}}, {SAz, {Pi, 0, 0}}}},
    });
}

// The reverse mapping halves the radius: radius 1 along +x gives 0.5 + 0.5 = 1. Unlike the forward
// module, it does not repeat short arrays: lengths 3, 2 and 3 give two points, and an empty radius
// empties all three outlets.
TEST_F(Spheric3D, SphericToCartesianCases) {
    Run({
        {"radius 1 at 0, 0",
         776,
         {{SR, {1}}, {SEl, {0}}, {SAz, {0}}},
         {{SX, {1}}, {SY, {0.5f}}, {SZ, {0.5f}}}},
        {"zero on y",
         776,
         {{SUp, {1}}, {SR, {1}}, {SEl, {0}}, {SAz, {0}}},
         {{SX, {0.5f}}, {SY, {0}}, {SZ, {0.5f}}}},
        {"the top", 776, {{SR, {1}}, {SEl, {HalfPi}}, {SAz, {0}}}, {{SX, {0.5f}}, {SY, {0.5f}}, {SZ, {1}}}},
        {"the shortest array counts",
         776,
         {{SR, {1, 1, 1}}, {SEl, {0, 0}}, {SAz, {0, HalfPi, 1}}},
         {{SX, {1, 0.5f}}, {SY, {0.5f, 0}}}},
        {"an empty radius", 776, {{SR, E::Empty()}}, {{SX, E::Empty()}, {SY, E::Empty()}, {SZ, E::Empty()}}},
    });
}

// The points include faces, a corner and the middle of an axis, where the angles are most
// delicate. Both modules must have the same switch position, or the angles would be read from a
// different zero direction.
TEST_F(Spheric3D, TheConversionsAreInverseInBothSwitchPositions) {
    const E xs({0.1f, 0.9f, 0.5f, 0.77f, 0.0f, 1.0f, 0.3f}), ys({0.2f, 0.45f, 0.0f, 0.6f, 1.0f, 0.5f, 0.99f}),
        zs({0.5f, 0.05f, 0.8f, 0.33f, 0.0f, 1.0f, 0.5f});
    for (float up : {0.0f, 1.0f}) {
        TuModule* to = MakeNum(775);
        TuModule* back = MakeNum(776);
        Feed(to, SUp, {up});
        Feed(back, SUp, {up});
        Feed(to, SX, xs);
        Feed(to, SY, ys);
        Feed(to, SZ, zs);
        Feed(back, SAz, Out(to, SAz));
        Feed(back, SEl, Out(to, SEl));
        Feed(back, SR, Out(to, SR));
        for (auto [t, want] : {std::pair{SX, xs}, {SY, ys}, {SZ, zs}}) {
            const E got = Out(back, t);
            // The length is asserted first, because the loop below indexes both arrays by the
            // length of the result.
            ASSERT_EQ(got.Len, want.Len);
            for (int32_t i = 0; i < got.Len; ++i)
                EXPECT_NEAR(got.V[size_t(i)], want.V[size_t(i)], 4e-7f)
                    << "switch " << up << ", " << t << "[" << i << "]";
        }
    }
}

// ---- The 3-D editor ----

class Editor3D : public ModulesTest {
  protected:
    enum { In = 1, Size = 2, Out3 = 3 };
    // Q1 is the maximum number of points; -1 leaves the module's default of 32.
    Tpg3D_Editor* Make(int32_t Q1 = -1) {
        auto* m = dynamic_cast<Tpg3D_Editor*>(MakeNum(379, Q1));
        EXPECT_NE(m, nullptr);
        return m;
    }
    // Opens the grid by the control message. Tests that expect input to reach the outlet call this
    // first, since without a grid the module ignores its input.
    static void ShowEditor(TuModule* M) { M->CallBack(M, MsgControl, 9966255, 0); }
    // Values rise by 0.001 per element, so a shifted, swapped or repeated element shows up in a
    // comparison.
    static E Points(int n) {
        std::vector<float> v;
        for (int i = 0; i < 3 * n; ++i)
            v.push_back(0.001f * float(i) + 0.25f);
        return E(v);
    }
};

TEST_F(Editor3D, ANewModuleOffersItsMaximumOfPoints) {
    Tpg3D_Editor* m = Make();
    EXPECT_EQ(m->QueryLabel1, "Number of 3D points max");
    EXPECT_EQ(m->QueryDefaultValue1, 32);
    EXPECT_EQ(m->GetCaption(), "3D Editor");
    EXPECT_TRUE(m->DontNeedProcess);
    // The limit is kept in elements, three per point: 32 points give 96, and 256 give 768.
    EXPECT_EQ(m->maxsize, 96);
    EXPECT_EQ(T(m, Size)->EVT->GetValue(), 32);
    EXPECT_EQ(T(m, Size)->GetCaption(), "num of points");
    EXPECT_EQ(T(m, In)->GetCaption(), "3D array in");
    EXPECT_EQ(Out(m, Out3).Len, 96);
    EXPECT_EQ(Make(256)->maxsize, 768);
    // Without a grid an input changes nothing.
    Feed(m, In, Points(2));
    Drain(qtMain);
    EXPECT_EQ(Out(m, Out3).Len, 96);
}

TEST_F(Editor3D, TheGridShowsTheInputAndTheOutputReadsTheGrid) {
    Tpg3D_Editor* m = Make();
    ShowEditor(m);
    Feed(m, In, {0.5f, 0.25f, 1, 7, 8}); // one point and two spare values
    // The grid is filled from the main-thread queue, so cells and outlet are checked only after
    // draining it.
    Drain(qtMain);
    ASSERT_EQ(m->Cells.size(), 3u);
    // Cells run x, y, z within each point: index 31 * 3 + 2 = 95 is the z of point 31, the last
    // one allowed.
    EXPECT_EQ(m->RowLabel(0) + m->RowLabel(1) + m->RowLabel(2) + m->RowLabel(31 * 3 + 2), "X0Y0Z0Z31");
    EXPECT_EQ(m->Cells[1], "0.25");
    EXPECT_TRUE(Equal(Out(m, Out3), {0.5f, 0.25f, 1}));
    // The input sets the number of points itself: five elements hold one whole point, and the two
    // spare values are dropped.
    EXPECT_EQ(T(m, Size)->EVT->GetValue(), 1);
    // 40 points with 32 at most: the first 32 pass.
    const E forty = Points(40);
    Feed(m, In, forty);
    Drain(qtMain);
    EXPECT_EQ(m->Cells.size(), 96u);
    ASSERT_EQ(Out(m, Out3).Len, 96);
    EXPECT_TRUE(Equal(Out(m, Out3), E(std::vector<float>(forty.V.begin(), forty.V.begin() + 96))));
    // Typed cells, with either decimal separator or none of a number.
    m->Cells[4] = "0,25";
    m->Cells[5] = "abc";
    m->Cells[6] = "1.5";
    // Cells changed directly reach the outlet only through this call. A decimal comma is accepted,
    // and text that is no number reads as 0.
    m->GetFromForm();
    EXPECT_EQ(Out(m, Out3).V[4], 0.25f);
    EXPECT_EQ(Out(m, Out3).V[5], 0.0f);
    EXPECT_EQ(Out(m, Out3).V[6], 1.5f);
    // Ten points: the output is cut to 30 elements.
    T(m, Size)->SetValue(10, false);
    Drain(qtMain);
    EXPECT_EQ(Out(m, Out3).Len, 30);
}

TEST_F(Editor3D, TheOutputIsSavedAndComesBackOnBothSides) {
    Tpg3D_Editor* m = Make(4);
    ShowEditor(m);
    Feed(m, In, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
    Drain(qtMain);
    m->Cells[0] = "0,75";
    m->GetFromForm();
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    // The saved length counts elements, not points: two points give 6, although the module could
    // hold 12.
    EXPECT_EQ(ini.ReadInteger("M", "LEN", -1), 6);
    Tpg3D_Editor* l = Make(4);
    // The grid is opened before loading so that the loaded array also fills the cells checked
    // below.
    ShowEditor(l);
    l->LoadData(ini, "M");
    const E want({0.75f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
    EXPECT_TRUE(Equal(Out(l, Out3), want)) << testing::Show(Out(l, Out3));
    EXPECT_TRUE(Equal(Out(l, In), want));
    ASSERT_EQ(l->Cells.size(), 6u);
    // The cell typed as "0,75" comes back with a point, since the grid is rebuilt from the saved
    // number and not from the typed text.
    EXPECT_EQ(l->Cells[0], "0.75");
}

} // namespace
} // namespace tarvo::testing
