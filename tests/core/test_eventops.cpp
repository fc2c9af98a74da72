/*
 * Checks the arithmetic, editing and broadcasting of TEVT, a resizable array of float cells, and
 * the free functions that user modules call. Inputs are built with Ev and NullEv, an operation
 * runs, and the length and cells are compared, often from a table of cases. An event can be NULL
 * with length -1, empty with length 0, a scalar with one cell or a longer array, and the result
 * depends on which kinds meet. Audio operations also depend on the global block size, which the
 * fixture sets to 8.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "core/model/uSDKEvt.h"
#include "core/model/uSetEngineFormat.h"
#include "evt_helpers.h"

using namespace tarvo;
using namespace evttest;

namespace {

using V = std::vector<float>;

class EventOps : public ::testing::Test {
  protected:
    void SetUp() override { SetEngineFormat(44100.0, 8); }
    void TearDown() override {
        SetEngineFormat(44100.0, 128);
        FinalizeMix();
    }
};

TEST_F(EventOps, AudioBlockPreparation) {
    TEVT e = NullEv();
    e.ClearAudio();
    EXPECT_EQ(e.Flen, 8);
    EXPECT_TRUE(e.isSilence());
    // Silence is a tiny non-zero value, compared bit by bit so that a plain 0 does not pass.
    EXPECT_EQ(Bits(e.Pvalue[3]), Bits(1e-10f));

    TEVT d = Ev({0, 1});
    d.FullDenormalize();
    EXPECT_EQ(d.Flen, 8);
    EXPECT_EQ(d.Pvalue[1], 1.0f + SilenceValue);

    TEVT f(nullptr, 8);
    f.FillValue(2.0f);
    f.FadeOutAudio();
    EXPECT_EQ(f.Pvalue[0], 2.0f);
    EXPECT_EQ(f.Pvalue[7], 0.0f);
    f.FillValue(2.0f);
    f.FadeInAudio();
    EXPECT_EQ(f.Pvalue[0], 0.0f);
}

TEST_F(EventOps, LongFadesWalkTheCurveAndClamp) {
    TEVT e(nullptr, 8);
    e.FillValue(1.0f);
    // The argument counts down through a curve of 32 slices of 8 cells, so the slice is 32 minus
    // the count: 32 starts at cell 0 and 1 starts at cell 31 * 8 = 248.
    e.FadeInAudioLong(32);
    EXPECT_EQ(e.Pvalue[0], 0.0f); // the very start of the long curve
    EXPECT_EQ(e.Pvalue[5], EVTFadeInLong.Pvalue[5]);
    e.FillValue(1.0f);
    e.FadeInAudioLong(1); // last slice
    EXPECT_EQ(e.Pvalue[7], EVTFadeInLong.Pvalue[31 * 8 + 7]);
    e.FillValue(1.0f);
    e.FadeInAudioLong(500); // clamps to the first slice, never reads before the curve
    EXPECT_EQ(e.Pvalue[3], EVTFadeInLong.Pvalue[3]);
    e.FillValue(1.0f);
    // With no slices left the fade is over: fading in at -4 leaves the block as it was, and fading
    // out at 0 gives silence.
    e.FadeInAudioLong(-4);
    EXPECT_TRUE(e.isArrayOfOnes());
    e.FadeOutAudioLong(0);
    EXPECT_TRUE(e.isSilence());
    e.FillValue(1.0f);
    e.FadeOutAudioLong(40);
    EXPECT_EQ(e.Pvalue[0], 1.0f);
}

TEST_F(EventOps, ScalarArithmetic) {
    TEVT a = Ev({1, 2, 3});
    // A NaN factor is ignored, so one bad control value does not wipe out the cells.
    a.Mult(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Cells(a), (V{1, 2, 3}));
    a.Mult(0);
    EXPECT_EQ(Cells(a), (V{0, 0, 0}));
    TEVT b = Ev({2.5f, 3.5f, -0.5f});
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. The float -0.0 compares
    // equal to 0, so the sign of the last cell is not tested.
    b.Round();
    EXPECT_EQ(Cells(b), (V{2, 4, -0.0f}));
    TEVT inf = Ev({std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()});
    inf.Round(); // clamps, never raises
    EXPECT_EQ(inf.Pvalue[1], 0.0f);
    TEVT r = Ev({1, 2, 3});
    r.Reverse();
    EXPECT_EQ(Cells(r), (V{3, 2, 1}));
    TEVT c = Ev({-5, 0.5f, 5});
    c.Clip(0, 1);
    EXPECT_EQ(Cells(c), (V{0, 0.5f, 1}));
    TEVT one = Ev({5});
    one.Clip(3, 1); // min above max: one value ends at min
    EXPECT_EQ(one.Pvalue[0], 3.0f);
    TEVT dst(nullptr, 0);
    Ev({-5, 7}).ClipEVTTo(dst, 0, 1);
    EXPECT_EQ(Cells(dst), (V{0, 1}));
    TEVT n = Ev({69});
    n.MIDInoteToFreq();
    EXPECT_NEAR(n.Pvalue[0], 440.0f, 0.01f);
    TEVT rnd(nullptr, 64);
    rnd.Randomize();
    for (float v : Cells(rnd))
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f);

    TEVT blk(nullptr, 8);
    blk.FillValue(1.0f);
    // On a full block a gain this small leaves the silence value instead of the products; a single
    // cell gets the plain product, 2 * 1e-11.
    blk.MultAudio(1e-11f);
    EXPECT_TRUE(blk.isSilence());
    TEVT single = Ev({2});
    single.MultAudio(1e-11f);
    EXPECT_FLOAT_EQ(single.Pvalue[0], 2e-11f);
}

TEST_F(EventOps, PeakAndSmoothing) {
    TEVT e = Ev({1});
    EXPECT_FLOAT_EQ(e.CalcAudioPeak(), 1.0f);
    e.ClearAudio();
    // On a quieter block the peak falls by a factor of 0.92 per call: 1, then 0.92, then 0.92 *
    // 0.92 = 0.8464. The event keeps the last peak between calls.
    EXPECT_FLOAT_EQ(e.CalcAudioPeak(), 0.92f);
    EXPECT_FLOAT_EQ(e.CalcAudioPeak(), 0.8464f);
    TEVT big = Ev({0, -2000000});
    EXPECT_EQ(big.CalcAudioPeak(), 1000000.0f);

    TEVT s = Ev({1});
    s.SmoothEVTDataRate(0.5f);
    // Smoothing starts from 0 and goes half way to the target: 0.5, then 0.5 + 0.25 = 0.75. The
    // cell is overwritten with the smoothed value, so the target has to be set again before the
    // next call.
    EXPECT_FLOAT_EQ(s.Pvalue[0], 0.5f);
    s.Pvalue[0] = 1;
    s.SmoothEVTDataRate(0.5f);
    EXPECT_FLOAT_EQ(s.Pvalue[0], 0.75f);
    // A remaining distance of 0.00005 is close enough to snap to the target, so the value does not
    // creep towards it without arriving.
    s.FLastSmoothValue = 0.99995f;
    s.Pvalue[0] = 1;
    s.SmoothEVTDataRate(0.5f);
    EXPECT_EQ(s.Pvalue[0], 1.0f);
    EXPECT_EQ(s.FLastSmoothValue, 1.0f);

    TEVT ramp = Ev({1});
    // At audio rate a scalar grows into a block of steps, 0.5, 0.75, 0.875 and so on, and its last
    // cell is remembered as the smoothing state.
    ramp.SmoothEVTAudioRate(0.5f);
    ASSERT_EQ(ramp.Flen, 8);
    EXPECT_FLOAT_EQ(ramp.Pvalue[0], 0.5f);
    EXPECT_FLOAT_EQ(ramp.Pvalue[2], 0.875f);
    EXPECT_FLOAT_EQ(ramp.FLastSmoothValue, ramp.Pvalue[7]);
}

// Broadcast of TEVT.AddEVT: this += other.
TEST_F(EventOps, AddEVTBroadcast) {
    struct Case {
        const char* name;
        TEVT self, other;
        V expected;
        int32_t len;
    };
    // This event keeps its length when the other is shorter, so its third and fourth cells stay
    // 10. A scalar on either side is spread over the array: 5 plus 1, 2, 3 gives 6, 7, 8.
    Case cases[] = {
        {"absent other", Ev({1, 2}), Ev({}), {1, 2}, 2},
        {"scalar into empty", Ev({}), Ev({5}), {5}, 1},
        {"scalar into NULL", NullEv(), Ev({5}), {5}, 1},
        {"scalar into scalar", Ev({1}), Ev({5}), {6}, 1},
        {"scalar into array", Ev({1, 2}), Ev({5}), {6, 7}, 2},
        {"array into NULL", NullEv(), Ev({1, 2}), {1, 2}, 2},
        {"array into scalar", Ev({5}), Ev({1, 2, 3}), {6, 7, 8}, 3},
        {"shorter array", Ev({10, 10, 10, 10}), Ev({1, 2}), {11, 12, 10, 10}, 4},
    };
    for (auto& c : cases) {
        c.self.AddEVT(c.other);
        EXPECT_EQ(c.self.Flen, c.len) << c.name;
        EXPECT_EQ(Cells(c.self), c.expected) << c.name;
    }
    // A longer array grows this event; its tail is other's cells plus what the storage held.
    TEVT s = Ev({1, 2, 30, 40});
    // Shrinking keeps the old cells in storage, so growing back to 4 adds 10 to the leftover 30
    // and 40.
    s.setLen(2);
    s.AddEVT(Ev({10, 10, 10, 10}));
    EXPECT_EQ(Cells(s), (V{11, 12, 40, 50}));
    TEVT self = Ev({1, 2});
    self.AddEVT(self);
    EXPECT_EQ(Cells(self), (V{2, 4}));
}

TEST_F(EventOps, MultEVTAudioBroadcast) {
    struct Case {
        const char* name;
        TEVT self, gain;
        V expected;
    };
    // An absent gain counts as 0 and leaves a single 0 cell. Unlike in AddEVT, two arrays shrink
    // to the shorter length: 1, 2, 3, 4 by 2, 3 gives 2, 6.
    Case cases[] = {
        {"absent gain gives 0", Ev({1, 2}), Ev({}), {0}},
        {"NULL gain gives 0", Ev({1, 2}), NullEv(), {0}},
        {"scalar on scalar", Ev({3}), Ev({2}), {6}},
        {"scalar on array", Ev({1, 2}), Ev({2}), {2, 4}},
        {"gain 1 keeps", Ev({1, 2}), Ev({1}), {1, 2}},
        {"scalar on absent", Ev({}), Ev({2}), {}},
        {"array on scalar", Ev({2}), Ev({1, 2, 3}), {2, 4, 6}},
        {"arrays: shorter length", Ev({1, 2, 3, 4}), Ev({2, 3}), {2, 6}},
        {"array on absent", NullEv(), Ev({1, 2}), {}},
    };
    for (auto& c : cases) {
        c.self.MultEVTAudio(c.gain);
        EXPECT_EQ(Cells(c.self), c.expected) << c.name;
    }
    TEVT block = Ev({1, 2, 3});
    // A negative scalar gain mutes: the result is a full block of 8 silent cells, although the
    // event had 3.
    block.MultEVTAudio(Ev({-1}));
    EXPECT_EQ(block.Flen, 8);
    EXPECT_TRUE(block.isSilence());
}

TEST_F(EventOps, SequenceEditing) {
    struct Case {
        const char* name;
        TEVT e;
        std::function<void(TEVT&)> op;
        V expected;
        // A length of -1 means the event ended up NULL, which the empty cell list alone can not
        // show.
        int32_t len;
    };
    // Positions are clamped: inserting at 10 appends, inserting at -3 goes to the front, and
    // deleting at 5 removes the last cell.
    Case cases[] = {
        {"insert past the end", Ev({1, 2}), [](TEVT& e) { e.InsertValue(10, 7); }, {1, 2, 7}, 3},
        {"insert at front", Ev({1, 2}), [](TEVT& e) { e.InsertValue(0, 7); }, {7, 1, 2}, 3},
        {"insert into NULL", NullEv(), [](TEVT& e) { e.InsertValue(0, 7); }, {7}, 1},
        {"insert at a negative position", Ev({1}), [](TEVT& e) { e.InsertValue(-3, 7); }, {7, 1}, 2},
        {"delete past the end", Ev({1, 2, 3}), [](TEVT& e) { e.DeleteValue(5); }, {1, 2}, 2},
        {"delete first", Ev({1, 2, 3}), [](TEVT& e) { e.DeleteValue(0); }, {2, 3}, 2},
        {"delete from NULL", NullEv(), [](TEVT& e) { e.DeleteValue(0); }, {}, 0},
        {"append to NULL", NullEv(), [](TEVT& e) { e.AppendValue(4); }, {4}, 1},
        {"enqueue reversed in front",
         Ev({1, 2}),
         [](TEVT& e) {
             // The result is as if 7, 8 and 9 were pushed to the front one after another, which
             // reverses them.
             e.Enqueue(Ev({7, 8, 9}));
         },
         {9, 8, 7, 1, 2},
         5},
        {"enqueue into NULL",
         NullEv(),
         [](TEVT& e) {
             e.Enqueue(Ev({7, 8, 9}));
         },
         {9, 8, 7},
         3},
        {"enqueue itself is ignored", Ev({1, 2}), [](TEVT& e) { e.Enqueue(e); }, {1, 2}, 2},
        {"concat",
         Ev({1}),
         [](TEVT& e) {
             e.ConcatEVT(Ev({2, 3}));
         },
         {1, 2, 3},
         3},
        {"concat onto NULL copies", NullEv(), [](TEVT& e) { e.ConcatEVT(Ev({2})); }, {2}, 1},
        {"concat NULL onto empty", Ev({}), [](TEVT& e) { e.ConcatEVT(NullEv()); }, {}, -1},
        {"concat itself doubles", Ev({1, 2}), [](TEVT& e) { e.ConcatEVT(e); }, {1, 2, 1, 2}, 4},
        {"reverse one cell", Ev({5}), [](TEVT& e) { e.Reverse(); }, {5}, 1},
    };
    for (auto& c : cases) {
        c.op(c.e);
        EXPECT_EQ(c.e.Flen, c.len) << c.name;
        EXPECT_EQ(Cells(c.e), c.expected) << c.name;
    }
    TEVT a(nullptr, 0), b(nullptr, 0), empty(nullptr, 0);
    a.SetText("a");
    b.SetText("b");
    // The comma depends on this event having text already, not on the other one: an empty event
    // takes "b" without a comma, while adding an empty event to "b" still gives "b,".
    a.ConcatEVTWithComma(b);
    EXPECT_EQ(a.GetText(), "a,b");
    empty.ConcatEVTWithComma(b);
    EXPECT_EQ(empty.GetText(), "b");
    b.ConcatEVTWithComma(Ev({}));
    EXPECT_EQ(b.GetText(), "b,");
    TEVT m(nullptr, 0);
    m.ConcatMIDI(TMIDI{1, 144, 60, 100});
    EXPECT_TRUE(m.Contains(m.RawCell(0)));
    EXPECT_FALSE(m.Contains(0));
}

// ---- the two-operand entries of the user-module table ----

struct BinaryCase {
    const char* name;
    TEVT in1, in2;
    V expected;
    int32_t len;
};

void RunBinaryTable(const char* op, void (*fn)(const TEVT*, const TEVT*, TEVT*),
                    std::vector<BinaryCase>& cases) {
    for (auto& c : cases) {
        // The four cells of 99 make leftovers visible: a cell the operation skips still shows 99,
        // and a shorter result proves that the length was set.
        TEVT out = Ev({99, 99, 99, 99});
        fn(&c.in1, &c.in2, &out);
        EXPECT_EQ(out.Flen, c.len) << op << ": " << c.name;
        EXPECT_EQ(Cells(out), c.expected) << op << ": " << c.name;
    }
}

TEST_F(EventOps, AddEVT3Broadcast) {
    std::vector<BinaryCase> cases;
    cases.push_back({"absent+absent", NullEv(), Ev({}), {}, 0});
    cases.push_back({"absent+scalar", Ev({}), Ev({2}), {2}, 1});
    cases.push_back({"absent+array", Ev({}), Ev({1, 2}), {1, 2}, 2});
    cases.push_back({"scalar+absent", Ev({3}), NullEv(), {3}, 1});
    cases.push_back({"scalar+scalar", Ev({3}), Ev({2}), {5}, 1});
    cases.push_back({"scalar+array", Ev({3}), Ev({1, 2}), {4, 5}, 2});
    cases.push_back({"array+absent", Ev({1, 2}), Ev({}), {1, 2}, 2});
    cases.push_back({"array+scalar", Ev({1, 2}), Ev({3}), {4, 5}, 2});
    // Two arrays give the shorter length and the third cell is dropped, where AddEVT would keep
    // this event's own length.
    cases.push_back({"array+array", Ev({1, 2, 3}), Ev({10, 20}), {11, 22}, 2});
    RunBinaryTable("AddEVT3", AddEVT3, cases);
}

TEST_F(EventOps, SubEVT3Broadcast) {
    std::vector<BinaryCase> cases;
    cases.push_back({"absent-absent", Ev({}), Ev({}), {}, 0});
    cases.push_back({"absent-scalar", Ev({}), Ev({2}), {-2}, 1});
    cases.push_back({"absent-array", Ev({}), Ev({1, 2}), {-1, -2}, 2});
    cases.push_back({"scalar-absent", Ev({3}), Ev({}), {3}, 1});
    cases.push_back({"scalar-scalar", Ev({3}), Ev({2}), {1}, 1});
    cases.push_back({"scalar-array", Ev({10}), Ev({1, 2}), {9, 8}, 2});
    cases.push_back({"array-absent", Ev({1, 2}), NullEv(), {1, 2}, 2});
    cases.push_back({"array-scalar", Ev({5, 6}), Ev({1}), {4, 5}, 2});
    cases.push_back({"array-array", Ev({10, 20, 30}), Ev({1, 2}), {9, 18}, 2});
    RunBinaryTable("SubEVT3", SubEVT3, cases);
}

TEST_F(EventOps, MultAndDivBroadcast) {
    std::vector<BinaryCase> mult;
    mult.push_back({"absent*array", Ev({}), Ev({1, 2}), {}, 0});
    mult.push_back({"scalar*absent", Ev({3}), NullEv(), {}, 0});
    mult.push_back({"scalar*scalar", Ev({3}), Ev({2}), {6}, 1});
    mult.push_back({"scalar*array", Ev({2}), Ev({1, 2, 3}), {2, 4, 6}, 3});
    mult.push_back({"array*scalar", Ev({1, 2, 3}), Ev({2}), {2, 4, 6}, 3});
    mult.push_back({"array*array", Ev({1, 2, 3, 4}), Ev({2, 3}), {2, 6}, 2});
    RunBinaryTable("MultEVT3", MultEVT3, mult);

    std::vector<BinaryCase> div;
    div.push_back({"absent/scalar", Ev({}), Ev({2}), {}, 0});
    div.push_back({"scalar/absent", Ev({2}), Ev({}), {}, 0});
    div.push_back({"scalar/scalar", Ev({3}), Ev({2}), {1.5f}, 1});
    // Division by 0 depends on the shapes. With a scalar dividend the output cell is left
    // untouched, here 99, also for a 0 inside an array divisor. An array over a scalar 0 is copied
    // unchanged, and an array over an array gets 0 in that cell.
    div.push_back({"scalar/0 keeps the cell", Ev({3}), Ev({0}), {99}, 1});
    div.push_back({"scalar/array skips zeros", Ev({1}), Ev({2, 0, 4}), {0.5f, 99, 0.25f}, 3});
    div.push_back({"array/scalar", Ev({1, 2}), Ev({4}), {0.25f, 0.5f}, 2});
    div.push_back({"array/0 stays a copy", Ev({1, 2}), Ev({0}), {1, 2}, 2});
    div.push_back({"array/array gives 0 for zeros", Ev({1, 2}), Ev({0, 4}), {0, 0.5f}, 2});
    RunBinaryTable("DivEVT3", DivEVT3, div);
}

TEST_F(EventOps, ModEVT3Broadcast) {
    std::vector<BinaryCase> cases;
    cases.push_back({"absent", NullEv(), Ev({3}), {}, 0});
    // Both operands are cut to integers first: 7.9 and 2.5 become 7 and 2, with remainder 1. A
    // divisor that becomes 0, such as 0.4, gives 0 instead of a division error.
    cases.push_back({"truncates both", Ev({7.9f}), Ev({2.5f}), {1}, 1});
    cases.push_back({"sign of the dividend", Ev({-7}), Ev({3}), {-1}, 1});
    cases.push_back({"divisor truncating to 0", Ev({5}), Ev({0.4f}), {0}, 1});
    // The dividend lies near the low end of the 64-bit integer range and far outside the 32-bit
    // one.
    cases.push_back({"by -1", Ev({-9.2e18f}), Ev({-1}), {0}, 1});
    cases.push_back({"scalar by array", Ev({7}), Ev({2, 0, 4}), {1, 0, 3}, 3});
    cases.push_back({"array by 0", Ev({7, 8}), Ev({0}), {0, 0}, 2});
    cases.push_back({"array by array", Ev({7, 8, 9}), Ev({4, 5}), {3, 3}, 2});
    RunBinaryTable("ModEVT3", ModEVT3, cases);
}

TEST_F(EventOps, CyclicPowerMaxMin) {
    std::vector<BinaryCase> power;
    power.push_back({"scalar base, array exponent", Ev({2}), Ev({1, 2, 3}), {2, 4, 8}, 3});
    // A negative base is not computed and the output cell keeps its old 99, while the next cell
    // becomes 3 squared.
    power.push_back({"negative base leaves the cell", Ev({-2, 3}), Ev({2}), {99, 9}, 2});
    power.push_back({"absent in1 copies in2", Ev({}), Ev({1, 2}), {1, 2}, 2});
    power.push_back({"both NULL stay NULL", NullEv(), NullEv(), {}, -1});
    RunBinaryTable("PowerEVT3", PowerEVT3, power);

    std::vector<BinaryCase> mx;
    mx.push_back({"array and scalar", Ev({1, 5}), Ev({3}), {3, 5}, 2});
    // The result takes the longer length and the shorter operand wraps around: max(4, 1), max(0,
    // 2) and max(4, 3) give 4, 2, 4.
    mx.push_back({"longer second repeats first", Ev({4, 0}), Ev({1, 2, 3}), {4, 2, 4}, 3});
    mx.push_back({"absent in2 copies in1", Ev({1, 2}), Ev({}), {1, 2}, 2});
    RunBinaryTable("MaxEVT3", MaxEVT3, mx);

    std::vector<BinaryCase> mn;
    mn.push_back({"array and scalar", Ev({1, 5}), Ev({3}), {1, 3}, 2});
    mn.push_back({"ties give the second", Ev({2}), Ev({2}), {2}, 1});
    RunBinaryTable("MinEVT3", MinEVT3, mn);
}

TEST_F(EventOps, InPlaceSubAndMult) {
    struct Case {
        const char* name;
        void (*fn)(const TEVT*, TEVT*);
        TEVT in1, in2;
        V expected;
        int32_t len;
    };
    // The second event is both operand and result, and its shape sets the direction of a
    // subtraction. A scalar in2 is subtracted from in1: 10 - 3 = 7 and 20 - 3 = 17. An array in2
    // has in1 subtracted from it: 3 - 10 = -7 and 5 - 1 = 4. The old scalar has to be read before
    // in2 grows over it.
    Case cases[] = {
        {"sub: absent in1 leaves in2", SubEVT2, Ev({}), Ev({3}), {3}, 1},
        {"sub: scalar into absent", SubEVT2, Ev({10}), Ev({}), {10}, 1},
        {"sub: scalar-scalar", SubEVT2, Ev({10}), Ev({3}), {7}, 1},
        {"sub: array in2 minus scalar", SubEVT2, Ev({10}), Ev({3, 4}), {-7, -6}, 2},
        {"sub: array into absent", SubEVT2, Ev({1, 2}), NullEv(), {1, 2}, 2},
        {"sub: array minus old scalar", SubEVT2, Ev({10, 20}), Ev({3}), {7, 17}, 2},
        {"sub: arrays keep in2's length", SubEVT2, Ev({1, 1}), Ev({5, 5, 5}), {4, 4, 5}, 3},
        {"mult: absent in1 empties", MultEVT2, Ev({}), Ev({3, 4}), {}, 0},
        {"mult: scalar into absent", MultEVT2, Ev({2}), NullEv(), {}, -1},
        {"mult: scalar*scalar", MultEVT2, Ev({2}), Ev({3}), {6}, 1},
        {"mult: scalar*array", MultEVT2, Ev({2}), Ev({3, 4}), {6, 8}, 2},
        {"mult: array*old scalar", MultEVT2, Ev({1, 2}), Ev({3}), {3, 6}, 2},
        {"mult: arrays keep in2's length", MultEVT2, Ev({2, 2}), Ev({5, 5, 5}), {10, 10, 5}, 3},
    };
    for (auto& c : cases) {
        c.fn(&c.in1, &c.in2);
        EXPECT_EQ(c.in2.Flen, c.len) << c.name;
        EXPECT_EQ(Cells(c.in2), c.expected) << c.name;
    }
}

TEST_F(EventOps, UserModuleStructureEntries) {
    struct ShiftCase {
        int32_t n;
        V expected;
    } shifts[] = {
        {1, {0, 1, 2, 3}}, {-1, {2, 3, 4, 0}}, {5, {0, 0, 0, 0}}, {-5, {0, 0, 0, 0}}, {0, {1, 2, 3, 4}}};
    for (auto& s : shifts) {
        TEVT src = Ev({1, 2, 3, 4}), dst(nullptr, 0);
        // A positive shift moves cells to the right and a negative one to the left, with 0 filling
        // the gap; a distance beyond the length clears the event.
        ShiftEvent(&src, &dst, s.n);
        EXPECT_EQ(Cells(dst), s.expected) << s.n;
        ShiftEvent(&src, &src, s.n); // in place gives the same
        EXPECT_EQ(Cells(src), s.expected) << s.n;
    }
    TEVT a = Ev({1}), b = Ev({2, 3});
    // The output may be the first input or, as below, the second, so its old cells must be read
    // before they are overwritten.
    ConcatEvents(&a, &b, &a);
    EXPECT_EQ(Cells(a), (V{1, 2, 3}));
    TEVT c = Ev({1}), d = Ev({2, 3});
    ConcatEvents(&c, &d, &d);
    EXPECT_EQ(Cells(d), (V{1, 2, 3}));

    TEVT* ev = nullptr;
    CreateEVT(&ev, 1);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(GetEVTSize(ev), 1);
    SetEVTArrayData(ev, 10, 5.0f);
    EXPECT_EQ(GetEVTSize(ev), 11);
    SetEVTSize(ev, 1);
    SetEVTArrayData(ev, 10, 6.0f); // storage holds 11 cells: written, length unchanged
    EXPECT_EQ(GetEVTSize(ev), 1);
    EXPECT_EQ(ev->Pvalue[10], 6.0f);
    // A read is checked against the length but the write above against the storage, so the 6 is in
    // memory and still reads as 0.
    EXPECT_EQ(GetEVTArrayData(ev, 10), 0.0f); // outside the length
    SetEVTSize(ev, 0);
    EXPECT_EQ(GetEVTData(ev), 0.0f);
    SetEVTNbLines(ev, 4);
    EXPECT_EQ(GetEVTNbLines(ev), 0);
    int target = 0;
    void* p = &target;
    SetEVTPointer(ev, &p);
    EXPECT_EQ(GetEVTPointer(ev), &target);
    SetEVTArrayMIDI(ev, 1, TMIDI{2, 144, 60, 90});
    // Index 3 wraps round to entry 1, written above; a negative index is not wrapped and gives an
    // empty message.
    EXPECT_EQ(GetEVTArrayMIDI(ev, 3).Data2, 90); // modulo the length
    EXPECT_EQ(GetEVTArrayMIDI(ev, -1).Msg, 0);
    DestroyEVT(&ev);

    // Nil events are ignored.
    SetEVTData(nullptr, 1.0f);
    EXPECT_EQ(GetEVTData(nullptr), 0.0f);
    EXPECT_EQ(GetEVTDataAddr(nullptr), nullptr);
}

TEST_F(EventOps, AnsiTextRing) {
    TEVT e(nullptr, 0);
    SetEVTPAnsiChar(&e, "caf\xE9"); // é in the single-byte code page
    EXPECT_EQ(e.GetText(), "café");
    const char* first = GetEVTPAnsiChar(&e);
    EXPECT_STREQ(first, "caf\xE9");
    // The first call and these 1023 together take 1024 slots, so the slot handed out first has not
    // been reused yet.
    for (int i = 0; i < 1023; ++i)
        GetEVTPAnsiChar(&e);
    EXPECT_STREQ(first, "caf\xE9"); // still valid for 1023 further calls
    e.SetText("x€");
    const char* last = GetEVTPAnsiChar(&e); // the 1025th call reuses the first slot
    // From here on the first pointer shows the new text as well, so a caller that needs its text
    // for longer has to copy it.
    EXPECT_EQ(last, first);
    EXPECT_STREQ(last, "x?");
    TEVT empty(nullptr, 0);
    EXPECT_STREQ(GetEVTPAnsiChar(&empty), "");
}

TEST_F(EventOps, InterpolationEntries) {
    EXPECT_FLOAT_EQ(LinearInterpolation(0.25f, 0, 4), 1.0f);
    // The fraction comes first and runs from the second point to the third: 0 gives 2 and 1 gives
    // 3.
    EXPECT_FLOAT_EQ(CubicInterpolation(0, 1, 2, 3, 4), 2.0f);
    EXPECT_FLOAT_EQ(CubicInterpolation(1, 1, 2, 3, 4), 3.0f);
    // On a straight line the spline reproduces it.
    for (float fr : {0.0f, 0.3f, 0.5f, 1.0f})
        EXPECT_NEAR(SplineInterpolation(fr, 1, 2, 3, 4), 2 + fr, 1e-6);
    TEVT t = Ev({4, -1, 9});
    EXPECT_EQ(MaxEVT1(&t), 9.0f);
    EXPECT_EQ(MinEVT1(&t), -1.0f);
    ThreshEVT1(&t, 0, 5);
    EXPECT_EQ(Cells(t), (V{4, 0, 5}));
    TEVT neg = Ev({-4});
    // The root of a negative cell is not taken and the cell stays as it is, so no NaN appears.
    SqrtEVT1(&neg);
    EXPECT_EQ(neg.Pvalue[0], -4.0f);
    TEVT sq = Ev({4, 9});
    SqrtEVT1(&sq);
    EXPECT_EQ(Cells(sq), (V{2, 3}));
    TEVT ex = Ev({0, 1});
    ExpEVT1(&ex);
    EXPECT_FLOAT_EQ(ex.Pvalue[1], std::exp(1.0f));
}

} // namespace
