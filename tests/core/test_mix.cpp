/*
 * Checks the mixing helpers against closed formulas and hand-worked cells: level and pitch
 * conversion, fades and windows, arithmetic on events, resampling, smoothing, MIDI merging and
 * sorting. Approximated functions get a tolerance, while limits and special cases are mostly
 * compared exactly. The block size set by SetEngineFormat is process-wide and decides the length
 * of the curve tables and of the smoothers' output, so tests that change it set 128 again at the
 * end. Several cases pass the same event as input and output, or start from an output with old
 * cells in it, because both must work.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "core/model/uSetEngineFormat.h"
#include "evt_helpers.h"

using namespace tarvo;
using namespace evttest;

namespace {

using V = std::vector<float>;
const double Pi = 3.14159265358979323846;

TEST(MixLevels, DecibelsAgainstTheClosedForm) {
    for (float dB : {-83.9f, -60.0f, -6.0f, -0.5f, 0.5f, 6.0f, 12.0f, 24.0f}) {
        const double ref = std::pow(10.0, dB / 20.0);
        // The tolerance scales with the gain, which runs from about 0.00006 to 16 here; a fixed
        // one would be too loose at the quiet end.
        EXPECT_NEAR(DBToGain(dB), ref, ref * 1e-5) << dB;
        EXPECT_NEAR(GainToDB(static_cast<float>(ref)), dB, 1e-4) << dB;
    }
    EXPECT_EQ(DBToGain(0), 1.0f);
    // -84 dB is the floor: -83.9 above still converts, while -84 and below give exactly 0. The way
    // back returns -200 for a gain of 0 or less, so silence does not come back as -84.
    EXPECT_EQ(DBToGain(-84), 0.0f);
    EXPECT_EQ(DBToGain(-100), 0.0f);
    EXPECT_EQ(DBToGain(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(GainToDB(1), 0.0f);
    EXPECT_EQ(GainToDB(0), -200.0f);
    EXPECT_EQ(GainToDB(-1), -200.0f);
}

TEST(MixLevels, PitchAgainstTheClosedForm) {
    for (int n = 0; n <= 127; ++n) {
        const double ref = 440.0 * std::pow(2.0, (n - 69) / 12.0);
        EXPECT_NEAR(NoteToFreq(static_cast<float>(n)), ref, ref * 2e-6) << n;
        EXPECT_NEAR(FreqToNote(static_cast<float>(ref)), n, 1e-3) << n;
    }
    // Zero has no logarithm, so a fixed note stands in for it, and a negative frequency is read by
    // its magnitude.
    EXPECT_EQ(FreqToNote(0), -24.0f);
    EXPECT_EQ(FreqToNote(-440), FreqToNote(440));
    for (float s : {-24.0f, -7.0f, 0.0f, 1.0f, 12.0f, 19.5f})
        EXPECT_NEAR(SemitonesToRatio(s), std::pow(2.0, s / 12.0), std::pow(2.0, s / 12.0) * 1e-6) << s;
}

TEST(MixCurves, FadeShapesAgainstTheirDefinitions) {
    auto ref = [](int shape, double x) -> double {
        switch (shape) {
        case 0:
            return x;
        case 1:
            // 0.2 cubed is 0.008, so subtracting it makes this shape start at exactly 0 and end at
            // 0.992. Shape 2 also ends at 0.992, so neither of them reaches 1.
            return std::pow(0.2, 3 * (1 - x)) - 0.008;
        case 2:
            return 1 - std::pow(0.2, 3 * x);
        case 3:
            return std::sin(x * Pi / 2);
        case 4:
            return (1 - std::cos(x * Pi)) / 2;
        case 5:
            return std::sqrt(x);
        case 6:
            return x * x;
        default:
            return x;
        }
    };
    // Shape 7 has no closed form in the lambda and is checked by value below. The step 0.125 is
    // exact in binary, so x lands on 1 itself and the end point is covered.
    for (int shape = 0; shape <= 6; ++shape)
        for (double x = 0; x <= 1.0001; x += 0.125)
            EXPECT_NEAR(FadeShapeValue(shape, static_cast<float>(x)), ref(shape, x), 2e-6)
                << shape << " " << x;
    EXPECT_NEAR(FadeShapeValue(1, 1), 0.992f, 1e-6);
    EXPECT_NEAR(FadeShapeValue(2, 1), 0.992f, 1e-6);
    // Positions outside 0..1 are clamped before the shape is applied; unknown shape numbers fall
    // back to the straight line.
    EXPECT_EQ(FadeShapeValue(0, 1.5f), 1.0f);
    EXPECT_EQ(FadeShapeValue(0, -0.5f), 0.0f);
    EXPECT_FLOAT_EQ(FadeShapeValue(9, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(FadeShapeValue(-1, 0.3f), 0.3f);
    EXPECT_NEAR(FadeShapeValue(7, 0.25f), 0.40371f, 1e-5);
    EXPECT_NEAR(FadeShapeValue(7, 0.75f), 1 - 0.40371f, 1e-5); // the S-curve is symmetric
}

TEST(MixCurves, WindowsAndFaderCurves) {
    EXPECT_FLOAT_EQ(HannWindowValue(2, 8), 0.5f);
    // The Hann formula alone would give 0 here, so 1 is a special case for a length this short.
    EXPECT_EQ(HannWindowValue(3, 0.5f), 1.0f);
    float w[4] = {9, 9, 9, 9};
    FillHannWindow(w, 4);
    EXPECT_NEAR(w[0], 0.0f, 1e-7);
    // The window's period is n, not n - 1: with n = 4 the peak falls on cell 2 and no closing zero
    // is stored.
    EXPECT_NEAR(w[2], 1.0f, 1e-7);
    FillHannWindow(w, 1);
    EXPECT_NEAR(w[2], 1.0f, 1e-7); // n < 2 writes nothing
    EXPECT_FLOAT_EQ(TriangleWindowValue(2, 5), 1.0f);
    EXPECT_FLOAT_EQ(TriangleWindowValue(3, 5), 0.5f);
    EXPECT_FLOAT_EQ(CosineRamp(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(CurveSquare(-0.5f), 0.25f);
    EXPECT_FLOAT_EQ(CurveSquareRoot(-0.25f), 0.5f);
    EXPECT_FLOAT_EQ(CurveQuarterRoot(0.0625f), 0.5f);
    EXPECT_FLOAT_EQ(CurveFourthPower(-0.5f), 0.0625f);
}

TEST(MixCurves, InterpolatorsAndSegments) {
    // The fraction runs between the two middle points, 1 and 2, so 0.5 gives 1.5. The six-point
    // version likewise works between its third and fourth points.
    EXPECT_FLOAT_EQ(HermiteInterpolate(0.5f, 0, 1, 2, 3), 1.5f);
    for (float x : {0.0f, 0.25f, 0.5f, 1.0f})
        EXPECT_NEAR(Interpolate6Point5(x, 1, 1, 1, 1, 1, 1), 1.0f, 1e-4);
    EXPECT_NEAR(Interpolate6Point5(0.5f, -2, -1, 0, 1, 2, 3), 0.5f, 1e-3);
    // The point is 0.4 off the line and still hits with a last argument of 0, so some slack is
    // built in. The next case lies 1.5 past the end of the segment, which shows that the line is
    // not extended.
    EXPECT_TRUE(PointNearSegment(5, 0.4f, 0, 0, 10, 0, 0));
    EXPECT_FALSE(PointNearSegment(11.5f, 0, 0, 0, 10, 0, 1));
    EXPECT_TRUE(PointNearSegment(5, 5, 0, 0, 10, 10, 1));
}

// Runs the curve checks once per block size. SetEngineFormat alone makes the tables ready, so
// TearDown calls it before FinalizeMix; the other way round would build them again after the
// clean-up.
class MixBlock : public ::testing::TestWithParam<int32_t> {
  protected:
    void SetUp() override { SetEngineFormat(44100.0, GetParam()); }
    void TearDown() override {
        SetEngineFormat(44100.0, 128);
        FinalizeMix();
    }
};

TEST_P(MixBlock, CurvesOfTheBlockSize) {
    const int32_t N = GetParam();
    // These are assertions that stop the test, because the loops below index the tables by these
    // lengths.
    ASSERT_EQ(EVTFadeIn.Flen, N);
    ASSERT_EQ(EVTFadeOut.Flen, N);
    ASSERT_EQ(EVTFadeInLong.Flen, 32 * N);
    ASSERT_EQ(EVTFadeOutLong.Flen, 32 * N);
    ASSERT_EQ(static_cast<int32_t>(ZeroBloc.size()), N);
    EXPECT_EQ(RampLen, std::min(N, 64));
    EXPECT_EQ(EVTFadeIn.Pvalue[0], 0.0f);
    EXPECT_EQ(EVTFadeOut.Pvalue[0], 1.0f);
    // The last cell is forced to 0 so that the block ends in silence. For N = 8 the plain curve
    // would leave about 0.038 there, which is why the loop over the sums stops before N - 1.
    EXPECT_EQ(EVTFadeOut.Pvalue[N - 1], 0.0f);
    for (int32_t i = 1; i < N; ++i)
        EXPECT_NEAR(EVTFadeIn.Pvalue[i], 0.5 - 0.5 * std::cos(Pi * i / N), 2e-6) << i;
    for (int32_t i = 0; i < N - 1; ++i)
        EXPECT_NEAR(EVTFadeIn.Pvalue[i] + EVTFadeOut.Pvalue[i], 1.0f, 2e-6) << i;
    // A step of 7 thins out up to 8192 cells. For N = 16 it lands on the last cell, 511 = 7 * 73,
    // so the long pair must add up to 1 even there, without a forced zero.
    for (int32_t i = 0; i < 32 * N; i += 7) {
        EXPECT_NEAR(EVTFadeInLong.Pvalue[i], 0.5 - 0.5 * std::cos(Pi * i / (32.0 * N)), 3e-6) << i;
        EXPECT_NEAR(EVTFadeInLong.Pvalue[i] + EVTFadeOutLong.Pvalue[i], 1.0f, 2e-6) << i;
    }
    for (int32_t i = 0; i < RampLen; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(Pi * i / RampLen);
        EXPECT_NEAR(EVTRampIn.Pvalue[i], hann, 2e-6) << i;
        // The fade-out ramp fills the last RampLen cells of the block. Shifting the angle by half
        // a period turns the rising curve into a falling one, from 1 at i = 0 towards 0.
        EXPECT_NEAR(EVTRampOut.Pvalue[N - RampLen + i], 0.5 - 0.5 * std::cos(Pi * (i + RampLen) / RampLen),
                    2e-6);
    }
    for (int32_t i = RampLen; i < N; ++i)
        EXPECT_EQ(EVTRampIn.Pvalue[i], 1.0f);
    for (float z : ZeroBloc)
        EXPECT_EQ(z, 0.0f);
}

// At 8 and 16 the ramp covers the whole block; 256 goes past the cap of 64 and so tests the flat
// part as well.
INSTANTIATE_TEST_SUITE_P(BlockSizes, MixBlock, ::testing::Values(8, 16, 256));

TEST(MixEvents, MultiplyAndModuloBroadcast) {
    struct Case {
        const char* name;
        TEVT a, b;
        // The two remainders differ for negative input: -7 by 3 gives -1 when the sign is kept and
        // 2 when it is made positive. A divisor of 0 gives 0.
        V product, plain, positive;
    };
    // A single cell is repeated along the other operand, two arrays stop at the shorter one, and
    // an empty or NULL operand empties the result.
    Case cases[] = {
        {"scalar and empty", Ev({3}), Ev({}), {}, {}, {}},
        {"NULL and array", NullEv(), Ev({1, 2}), {}, {}, {}},
        {"scalars", Ev({-7}), Ev({3}), {-21}, {-1}, {2}},
        {"scalar and array", Ev({2}), Ev({1, 2, 3}), {2, 4, 6}, {0, 0, 2}, {0, 0, 2}},
        {"array and scalar 0", Ev({5, -5}), Ev({0}), {0, -0.0f}, {0, 0}, {0, 0}},
        {"arrays of lengths 4 and 2", Ev({5, 6, 7, 8}), Ev({4, 0}), {20, 0}, {1, 0}, {1, 0}},
    };
    for (auto& c : cases) {
        // The output starts with three cells, so a result that forgot to set its length would
        // show.
        TEVT out = Ev({9, 9, 9});
        MultiplyEVTs(c.a, c.b, out);
        EXPECT_EQ(Cells(out), c.product) << c.name;
        ModuloEVTs(c.a, c.b, out, false);
        EXPECT_EQ(Cells(out), c.plain) << c.name;
        ModuloEVTs(c.a, c.b, out, true);
        EXPECT_EQ(Cells(out), c.positive) << c.name;
    }
}

TEST(MixEvents, InterpolateByFlowType) {
    TEVT a = Ev({0, 10}), b = Ev({10, 20, 30}), out(nullptr, 0);
    // The second input's FlowType picks the method. Float data is blended cell by cell, and 30,
    // which has no partner in a, is taken over as it is.
    b.FlowType = DATA_FLOAT;
    InterpolateEVT(a, b, out, 0.25f);
    EXPECT_EQ(Cells(out), (V{2.5f, 12.5f, 30}));
    // The output has to grow from two cells to three while it is still being read as an input.
    InterpolateEVT(a, b, a, 0.5f); // into the first input
    EXPECT_EQ(Cells(a), (V{5, 15, 30}));
    // Text cannot be blended, so the second input is copied whole whatever the factor.
    b.FlowType = TEXT;
    InterpolateEVT(Ev({0}), b, out, 0.5f);
    EXPECT_EQ(Cells(out), (V{10, 20, 30}));

    TEVT c1(nullptr, 0), c2(nullptr, 0);
    c1.SetColorValue(0xFF000000);
    c2.SetColorValue(0xFFFF8000);
    c2.FlowType = COLOR;
    // The colour bytes are blended one by one; blending the packed number would carry from one
    // channel into the next.
    InterpolateEVT(c1, c2, out, 0.5f);
    EXPECT_EQ(out.GetColorValue(), 0xFF804000u); // 127.5 rounds to 128, 64 stays
}

TEST(MixEvents, ResampleWritesEveryCell) {
    struct Case {
        const char* name;
        TEVT src;
        int32_t mode;
        float ratio;
        V expected;
    };
    // The new length is the source length times the ratio, rounded. Linear mode maps first cell to
    // first and last to last, so shrinking 10 cells to 5 steps by 9 / 4 = 2.25. Mode 1 adds up the
    // cells that fall together, and mode 2 repeats them.
    Case cases[] = {
        {"linear stretch", Ev({0, 10}), 0, 2.5f, {0, 2.5f, 5, 7.5f, 10}},
        {"linear to one cell is the mean", Ev({1, 2, 3, 4}), 0, 0.25f, {2.5f}},
        {"accumulation", Ev({1, 2, 3, 4}), 1, 0.5f, {3, 7}},
        {"no interpolation", Ev({1, 2}), 2, 2.0f, {1, 1, 2, 2}},
        {"ratio 1 copies", Ev({1, 2}), 0, 1.0f, {1, 2}},
        {"ratio 0 empties", Ev({1, 2}), 0, 0.0f, {}},
        {"unknown mode gives zeros", Ev({1, 2}), 7, 2.0f, {0, 0, 0, 0}},
        {"negative ratio empties", Ev({1, 2}), 0, -2.0f, {}},
        {"linear shrink of a ramp", Ev({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 0, 0.5f, {0, 2.25f, 4.5f, 6.75f, 9}},
        {"odd length rounds half to even", Ev({0, 1, 2}), 0, 0.5f, {0, 2}},
    };
    for (auto& c : cases) {
        TEVT dst = Ev({77, 77, 77, 77, 77, 77});
        dst.setLen(0); // stale storage must not show through
        ResampleEVT(c.src, dst, c.mode, c.ratio);
        EXPECT_EQ(Cells(dst), c.expected) << c.name;
    }
}

TEST(MixEvents, MaxAppendAndPointer) {
    // With negative cells only, a search that started from 0 would wrongly return 0.
    EXPECT_EQ(GetEVTMax(Ev({-3, -1, -2})), -1.0f);
    EXPECT_EQ(GetEVTMax(Ev({-3})), -3.0f);
    EXPECT_EQ(GetEVTMax(NullEv()), 0.0f);
    EXPECT_TRUE(DataArrayNotZero({0, -0.1f}));
    EXPECT_FALSE(DataArrayNotZero({0, 0}));
    EXPECT_FALSE(DataArrayNotZero({}));
    TEVT a = Ev({1});
    AppendEVT(a, Ev({}));
    EXPECT_EQ(Cells(a), (V{1}));
    // The source grows with the destination here, so its original length has to be the one that
    // counts.
    AppendEVT(a, a);
    EXPECT_EQ(Cells(a), (V{1, 1}));
}

TEST(MixEvents, SmoothersEmitOneCellAtRest) {
    SetEngineFormat(44100.0, 4);
    float state = 0;
    TEVT ev(nullptr, 0);
    // The state is written before each step, so the block begins with the old value 0. Each step
    // halves the distance to 1, and the state is left at 0.9375, where the next block goes on.
    SmoothValueToEVT(state, ev, 1.0f, 0.5f);
    EXPECT_EQ(Cells(ev), (V{0, 0.5f, 0.75f, 0.875f}));
    EXPECT_FLOAT_EQ(state, 0.9375f);
    SmoothValueToEVT(state, ev, 1.0f, 0.0f); // factor 0: the target at once
    EXPECT_EQ(Cells(ev), (V{1}));
    EXPECT_EQ(state, 1.0f);
    state = 1.0005f;
    SmoothValueToEVT(state, ev, 1.0f, 0.5f); // within 0.1 %: snaps
    EXPECT_EQ(Cells(ev), (V{1}));
    EXPECT_EQ(state, 1.0f);

    TEVT out(nullptr, 0);
    state = 0.9995f;
    SmoothToTargetBlock(state, out, 1.0f, 0.5f);
    // Unlike SmoothValueToEVT, this one fills the whole block even when it is at rest.
    EXPECT_EQ(Cells(out), (V{1, 1, 1, 1}));
    state = 0;
    SmoothToTargetBlock(state, out, 2.0f, 0.5f);
    EXPECT_EQ(Cells(out), (V{0, 1, 1.5f, 1.75f}));

    TEVT rel = Ev({2});
    // The event is target and output in one, so its first cell must be read before the block
    // overwrites it. At rest a single cell remains.
    state = 2.00001f;
    SmoothValueToEVTRelative(state, rel, 0.5f);
    EXPECT_EQ(Cells(rel), (V{2}));
    EXPECT_EQ(state, 2.00001f); // left as it was
    state = 0;
    SmoothValueToEVTRelative(state, rel, 0.5f);
    EXPECT_EQ(Cells(rel), (V{0, 1, 1.5f, 1.75f}));
    TEVT stale = Ev({5, 5});
    stale.setLen(0);
    state = 0;
    SmoothValueToEVTRelative(state, stale, 0.5f); // an empty event's target is 0, not its stale cell
    EXPECT_EQ(Cells(stale), (V{0}));
    SetEngineFormat(44100.0, 128);
}

TEVT Midi(std::initializer_list<TMIDI> msgs) {
    TEVT e(nullptr, 0);
    for (const TMIDI& m : msgs)
        e.ConcatMIDI(m);
    return e;
}

// Reads the cells as bits, so that packed messages are compared exactly and not by the rules for
// floats, where 0 equals -0 and NaN differs from itself.
std::vector<uint32_t> Raw(const TEVT& e) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < e.Flen; ++i)
        out.push_back(e.RawCell(i));
    return out;
}

TEST(MixMIDI, MixAndVelocityScaling) {
    const TMIDI m1{1, 144, 60, 100}, m2{1, 128, 60, 0}, m3{2, 176, 7, 127};
    TEVT out(nullptr, 0);
    MixMIDIEvt3(NullEv(), Midi({m1, m2}), out);
    EXPECT_EQ(Raw(out), Raw(Midi({m1, m2})));
    MixMIDIEvt3(Midi({m1}), Midi({m2, m3}), out);
    EXPECT_EQ(Raw(out), Raw(Midi({m1, m2, m3})));
    MixMIDIEvt3(Midi({m1}), Ev({}), out);
    EXPECT_EQ(Raw(out), Raw(Midi({m1})));
    TEVT a = Midi({m1});
    MixMIDIEvt3(a, Midi({m3}), a); // into the first input
    EXPECT_EQ(Raw(a), Raw(Midi({m1, m3})));
    TEVT b = Midi({m2, m3});
    MixMIDIEvt3(Midi({m1}), b, b); // traced, and still a followed by b
    EXPECT_EQ(Raw(b), Raw(Midi({m1, m2, m3})));

    // Note on and note off are both scaled: 100 * 2 is capped at 127, and the note off's 64
    // becomes 32 at 0.5.
    TEVT src = Midi({{1, 144, 60, 100}, {1, 144, 61, 101}, {1, 176, 7, 100}, {1, 128, 60, 64}});
    TEVT dst = Ev({1, 2, 3, 4, 5});
    ScaleMIDIVelocity(src, dst, 2.0f);
    EXPECT_EQ(dst.GetMIDIArrayValue(0)->Data2, 127);
    EXPECT_EQ(dst.GetMIDIArrayValue(2)->Data2, 100); // not a note: passed on unchanged
    EXPECT_EQ(dst.RawCell(2), src.RawCell(2));
    ScaleMIDIVelocity(src, dst, 0.5f);
    EXPECT_EQ(dst.GetMIDIArrayValue(0)->Data2, 50);
    EXPECT_EQ(dst.GetMIDIArrayValue(1)->Data2, 50); // 50.5 rounds half to even
    EXPECT_EQ(dst.GetMIDIArrayValue(3)->Data2, 32);
    ScaleMIDIVelocity(src, dst, -1.0f);
    EXPECT_EQ(dst.GetMIDIArrayValue(0)->Data2, 0); // a data byte stays inside 0..127
    EXPECT_EQ(dst.Flen, 4);
}

TEST(MixSort, QuicksortWithCompanion) {
    float v[] = {5, 1, 4, 1, 3};
    // The tens digit of a companion names its value, and both 10 and 11 belong to 1, so the check
    // holds whichever order equal values end up in.
    float c[] = {50, 10, 40, 11, 30};
    SortSinglesWithCompanion(v, 0, 4, c);
    EXPECT_EQ(V(v, v + 5), (V{1, 1, 3, 4, 5}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::floor(c[i] / 10), v[i]); // companions followed their values
    // Comparisons with NaN are false, so no order is expected here; the call only has to return.
    TDataArray d = {3, std::numeric_limits<float>::quiet_NaN(), 1, 2};
    SortDataArray(d); // NaN must not run the scans off the array
    TDataArray e;
    SortDataArray(e);
    TDataArray big;
    // 7919 shares no factor with 1000, so this yields each number from 0 to 999 once, and after
    // sorting cell i must hold i.
    for (int i = 0; i < 1000; ++i)
        big.push_back(static_cast<float>((i * 7919) % 1000));
    SortDataArray(big);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(big[i], static_cast<float>(i));
}

} // namespace
