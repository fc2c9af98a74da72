// The breakpoint curve: look-ups in its three modes, mean and area, point
// edits with their clamping and protected ends, the hexadecimal text form and
// damaged texts, and a player reading while the user edits.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/modules/uWaveCurve.h"
#include "tests/controls/TraceCatcher.h"

namespace tarvo::testing {
namespace {

void Fill(TuWaveCurve& C, std::initializer_list<TPointF> Pts, int32_t Mode = dmCurve) {
    C.Clear();
    for (const TPointF& p : Pts)
        C.AddPoint(p.X, p.Y);
    C.DisplayMode = Mode;
}

std::vector<TPointF> PointsOf(TuWaveCurve& C) {
    std::vector<TPointF> r;
    for (int32_t i = 0; i < C.Count(); ++i)
        r.push_back(C.Points(i).Point);
    return r;
}

TEST(WaveCurve, CurveAndStepLookUps) {
    TuWaveCurve c;
    for (int32_t m : {dmCurve, dmstep, dmTrigger}) {
        c.DisplayMode = m;
        EXPECT_EQ(c.GetValue(0.3f), 0.0f) << m; // no point
    }
    struct Case {
        std::initializer_list<TPointF> Pts;
        int32_t Mode;
        float Pos, Expected;
    } cases[] = {
        {{{0, 0}, {1, 1}}, dmCurve, 0.25f, 0.25f},
        {{{0, 0}, {1, 1}}, dmstep, 0.25f, 0},
        {{{0, 0}, {1, 1}}, dmCurve, 1.5f, 1}, // after the last point: its value
        {{{0, 0}, {1, 1}}, dmstep, 1.5f, 1},
        {{{0.2f, 3}, {1, 1}}, dmCurve, 0.1f, 1},        // before the first point: the last one's value too
        {{{0.5f, 7}}, dmCurve, 0.5f, 7},                // a single point
        {{{0, 0}, {0.5f, 1}, {1, 0}}, dmstep, 0.5f, 1}, // the later of two segments wins
        {{{0, 0}, {0.5f, 1}, {1, 0}}, dmCurve, 0.75f, 0.5f},
        {{{0, 0}, {1, 2}, {1, 5}}, dmCurve, 1, 5}, // two points at one place: no division by zero
    };
    for (const Case& k : cases) {
        Fill(c, k.Pts, k.Mode);
        EXPECT_FLOAT_EQ(c.GetValue(k.Pos), k.Expected) << "mode " << k.Mode << " pos " << k.Pos;
    }
    // The segment remembered from the last look-up does not hide an earlier one.
    Fill(c, {{0, 0}, {0.5f, 1}, {1, 0}});
    EXPECT_FLOAT_EQ(c.GetValue(0.9f), 0.2f);
    EXPECT_FLOAT_EQ(c.GetValue(0.1f), 0.2f);

    c.Default = 4;
    c.ResetCurve();
    for (float p : {0.0f, 0.4f, 1.0f, 2.0f})
        EXPECT_EQ(c.GetValue(p), 4.0f);
}

TEST(WaveCurve, TriggersFireOncePerSweep) {
    TuWaveCurve c;
    Fill(c, {{0.2f, 5}, {0.6f, 9}}, dmTrigger);
    const float pos[] = {0.1f, 0.3f, 0.5f, 0.7f, 0.1f, 0.3f};
    const float expected[] = {0, 5, 0, 9, 0, 5}; // back to 0.1: the sweep restarts
    for (size_t i = 0; i < std::size(pos); ++i)
        EXPECT_EQ(c.GetValue(pos[i]), expected[i]) << i;
    // A point at 0 fires on the first step forward after a restart.
    Fill(c, {{0, 3}}, dmTrigger);
    c.LastPos = 0.5f;
    EXPECT_EQ(c.GetValue(0.0f), 0.0f);
    EXPECT_EQ(c.GetValue(0.01f), 3.0f);
    EXPECT_EQ(c.GetValue(0.02f), 0.0f);
}

TEST(WaveCurve, MeanAndArea) {
    TuWaveCurve c;
    Fill(c, {{0, 0}, {0.5f, 1}, {1, 1}});
    EXPECT_FLOAT_EQ(c.GetBarycentre(0, 1), 0.75f);
    EXPECT_EQ(c.GetBarycentre(0.5f, 0.5f), 0.0f);
    EXPECT_EQ(c.GetBarycentre(0.8f, 0.2f), 0.0f);
    EXPECT_FLOAT_EQ(c.GetBarycentre(0.25f, 0.75f), 0.875f);
    EXPECT_FLOAT_EQ(c.CalcSurface(0, 1), 0.75f);
    EXPECT_FLOAT_EQ(c.CalcSurface(0.25f, 0.75f), 0.4375f);
    EXPECT_EQ(c.CalcSurface(0.75f, 0.25f), 0.0f);
    Fill(c, {{0, 1}});
    EXPECT_EQ(c.GetBarycentre(0, 1), 0.0f);
    EXPECT_EQ(c.CalcSurface(0, 1), 0.0f);
    // A trigger curve's mean leaves the player's sweep where it was.
    Fill(c, {{0, 0}, {0.5f, 1}, {1, 1}}, dmTrigger);
    EXPECT_EQ(c.GetValue(0.4f), 0.0f);
    c.GetBarycentre(0.1f, 0.9f);
    c.CalcSurface(0.1f, 0.9f);
    EXPECT_EQ(c.GetValue(0.6f), 1.0f);
}

TEST(WaveCurve, EditsClampSortAndKeepTheEnds) {
    TuWaveCurve c;
    c.MinValue = 0;
    c.MaxValue = 1;
    Fill(c, {{0, 0}, {0.5f, 0.5f}, {1, 0}});
    c.MovePoint(0, 0.4f, 99); // an end keeps its place
    EXPECT_EQ(c.Points(0).Point, TPointF(0, 1));
    c.MovePoint(1, 1.5f, -3); // past the last point: clamped, then sorted after it
    EXPECT_EQ(PointsOf(c), (std::vector<TPointF>{{0, 1}, {1, 0}, {1, 0}}));
    c.MovePoint(7, 0.5f, 0.5f); // outside the list: nothing
    c.DeletePoint(0);
    c.DeletePoint(2);
    EXPECT_EQ(c.Count(), 3);
    c.DeletePoint(1);
    EXPECT_EQ(c.Count(), 2);

    c.DisplayMode = dmTrigger; // any point moves and goes
    c.MovePoint(0, 0.3f, 0.5f);
    EXPECT_EQ(PointsOf(c), (std::vector<TPointF>{{0.3f, 0.5f}, {1, 0}}));
    c.DeletePoint(0);
    EXPECT_EQ(PointsOf(c), (std::vector<TPointF>{{1, 0}}));

    c.IsInteger = LongBoolTrue;
    c.AddPoint(0.2f, 2.5f); // rounded to even
    c.AddPoint(0.1f, 3.5f);
    EXPECT_EQ(PointsOf(c), (std::vector<TPointF>{{0.1f, 4}, {0.2f, 2}, {1, 0}}));
    c.Default = 6;
    c.ResetPoint(1);
    EXPECT_EQ(c.Points(1).Point, TPointF(0.2f, 6));

    c.formatString = "%.2f";
    c.Symbol = "dB";
    EXPECT_EQ(c.FormatValue(0), "4.00 dB");
    c.Symbol.clear();
    EXPECT_EQ(c.FormatValue(0), "4.00 ");
    c.formatString = "%s%n"; // from a damaged file: never handed to printf
    EXPECT_EQ(c.FormatValue(0), "4 ");
}

TEST(WaveCurve, ModifiedIsTheResetShapeOnly) {
    TuWaveCurve c;
    c.Default = 0.5f;
    c.MinValue = 0;
    c.MaxValue = 1;
    c.ResetCurve();
    EXPECT_FALSE(c.HasBeenModified());
    c.AddPoint(0.5f, 0.5f);
    EXPECT_TRUE(c.HasBeenModified());
    c.DeletePoint(1);
    EXPECT_FALSE(c.HasBeenModified());
    c.MovePoint(1, 0, 0.7f);
    EXPECT_TRUE(c.HasBeenModified());
    // A new Default set straight on the field, no edit since, is still seen.
    c.MovePoint(1, 0, 0.5f);
    EXPECT_FALSE(c.HasBeenModified());
    c.Default = 0.25f;
    EXPECT_TRUE(c.HasBeenModified());
    // Points edited under the (re-entrant) lock are seen once it is released.
    c.LockCurve();
    c.LockCurve();
    c.List.back()->Point.Y = 0.25f;
    c.List.front()->Point.Y = 0.25f;
    c.UnLockCurve();
    c.UnLockCurve();
    EXPECT_FALSE(c.HasBeenModified());
}

TEST(WaveCurve, HexadecimalTextRoundTrip) {
    TuWaveCurve c;
    c.Default = 0.5f;
    c.ResetCurve();
    EXPECT_EQ(c.GetAsString(), "000000000000003F0000803F0000003F");
    Fill(c, {{0, -84}, {0.123f, 1e-7f}, {0.5f, 12.25f}, {1, -0.0f}});
    const std::string s = c.GetAsString();
    EXPECT_EQ(s.size(), 64u);
    TuWaveCurve d;
    ASSERT_TRUE(d.FromString(s));
    EXPECT_EQ(PointsOf(d), PointsOf(c));
    EXPECT_TRUE(std::signbit(d.Points(3).Point.Y));
    // Lower-case digits read; points arrive sorted and rounded like added ones.
    d.IsInteger = LongBoolTrue;
    ASSERT_TRUE(d.FromString("0000803f0000c03f000000000000003f"));
    EXPECT_EQ(PointsOf(d), (std::vector<TPointF>{{0, 0}, {1, 2}}));
    // 20 characters: one point, the incomplete rest ignored; empty text: no point.
    ASSERT_TRUE(d.FromString("0000803F0000803F1234"));
    EXPECT_EQ(PointsOf(d), (std::vector<TPointF>{{1, 1}}));
    ASSERT_TRUE(d.FromString(""));
    EXPECT_EQ(d.Count(), 0);
    EXPECT_EQ(d.GetAsString(), "");
}

TEST(WaveCurve, DamagedTextIsRefusedAndTheCurveKept) {
    TTraceCatcher trace;
    TuWaveCurve c;
    c.caption = "volume";
    Fill(c, {{0, 1}, {1, 2}});
    const std::string before = c.GetAsString();
    for (const char* bad : {"zz", "000000000000003F0000803G0000003F", "00 00", "0000C07F0000003F"}) {
        EXPECT_FALSE(c.FromString(bad)) << bad; // the last one is a NaN position
        EXPECT_EQ(c.GetAsString(), before) << bad;
    }
    EXPECT_TRUE(trace.Has("curve \"volume\""));
}

TEST(WaveCurve, PlayerReadsWhileTheUserEdits) {
    TuWaveCurve c;
    c.MinValue = 0;
    c.MaxValue = 1;
    c.Default = 0.5f;
    c.ResetCurve();
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread player([&] {
        for (float p = 0; !stop; p = p >= 1 ? 0 : p + 0.01f) {
            const float v = c.GetValue(p);
            if (!(v >= 0 && v <= 1)) ++bad;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        c.AddPoint(float(i % 97) / 97, float(i % 5) / 4);
        if (c.Count() > 20) c.DeletePoint(1);
        c.MovePoint(1, float(i % 13) / 13, 1);
        if (i % 100 == 0) c.FromString(c.GetAsString());
    }
    stop = true;
    player.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
} // namespace tarvo::testing
