// Automation: polyline reduction, a curve recorded at block rate, reduced and
// replayed, the recorder's section, the older format, refused recordings,
// and randomize/reset forwarding. Samples arriving while the curve is
// cleared must never reach a freed recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "ControlTestSupport.h"
#include "TraceCatcher.h"
#include "controls/base/uCurveRecord.h"
#include "controls/base/uDouglasPeuckers.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

// ---- polyline reduction ----

struct TSimplifyCase {
    const char* Name;
    std::vector<TPointF> In;
    float Tol;
    std::vector<TPointF> Kept;
};

class SimplifyTest : public ::testing::TestWithParam<TSimplifyCase> {};

TEST_P(SimplifyTest, KeepsThePointsBeyondTheTolerance) {
    const TSimplifyCase& c = GetParam();
    std::vector<TPointF> out(c.In.size() + 1, TPointF(-9, -9));
    const int32_t k = SimplifyPolyline(c.In.data(), static_cast<int32_t>(c.In.size()), out.data(), c.Tol);
    ASSERT_EQ(k, static_cast<int32_t>(c.Kept.size()));
    for (int32_t i = 0; i < k; ++i)
        EXPECT_EQ(out[size_t(i)], c.Kept[size_t(i)]) << i;
    EXPECT_EQ(out[size_t(k)], TPointF(-9, -9)) << "wrote beyond the kept points";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimplifyTest,
    ::testing::Values(
        TSimplifyCase{"empty", {}, 0.1f, {}}, TSimplifyCase{"single", {{0, 0}}, 0.1f, {}},
        TSimplifyCase{"two", {{0, 0}, {1, 1}}, 0.1f, {{0, 0}, {1, 1}}},
        TSimplifyCase{"collinear", {{0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {1, 1}}, 0.01f, {{0, 0}, {1, 1}}},
        // Exactly at the tolerance is dropped; just beyond it stays.
        TSimplifyCase{"atTolerance", {{0, 0}, {0.5f, 0.5f}, {1, 0}}, 0.5f, {{0, 0}, {1, 0}}},
        TSimplifyCase{"beyond", {{0, 0}, {0.5f, 0.51f}, {1, 0}}, 0.5f, {{0, 0}, {0.5f, 0.51f}, {1, 0}}},
        // Two points equally far: the first one splits the span.
        TSimplifyCase{"tieTakesFirst",
                      {{0, 0}, {0.25f, 1}, {0.5f, 0}, {0.75f, 1}, {1, 0}},
                      0.1f,
                      {{0, 0}, {0.25f, 1}, {0.5f, 0}, {0.75f, 1}, {1, 0}}},
        // Past the segment's end a point is measured from that end.
        TSimplifyCase{"pastTheEnd", {{0, 0}, {2, 0.01f}, {1, 0}}, 0.5f, {{0, 0}, {2, 0.01f}, {1, 0}}},
        // Coinciding ends: points are measured from that point, not from a line.
        TSimplifyCase{"closedLoop", {{0, 0}, {0.05f, 0}, {0, 1}, {0, 0}}, 0.1f, {{0, 0}, {0, 1}, {0, 0}}},
        // Output in input order whatever the recursion marks first.
        TSimplifyCase{"order",
                      {{0, 0}, {0.1f, 0.9f}, {0.2f, 0}, {0.3f, 0.05f}, {1, 0}},
                      0.1f,
                      {{0, 0}, {0.1f, 0.9f}, {0.2f, 0}, {1, 0}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- the recorder on a control ----

double gClockMs = 0;
double TestClock() {
    return gClockMs;
}

// A fader-like control: plays back into Value; counts forwarded randomize/reset.
class TuRecordable : public TuRecControl {
  public:
    using TuRecControl::TuRecControl;
    void SetRecordedValue(float X, float Y, float Z) override {
        Value = X;
        Played.push_back({X, Y, Z});
    }
    void Randomize() override {
        ++Randomized;
        TuRecControl::Randomize();
    }
    void doReset() override {
        ++Resets;
        TuRecControl::doReset();
    }
    float Value = 0;
    std::vector<TPoint3DF> Played;
    int Randomized = 0, Resets = 0;
};

class RecordTest : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        gClockMs = 1000;
        SetCurveRecordClock(TestClock);
        TarvoSettings.EngineTickCountMs = 0;
        ControlServices().RemoteAdd = [this](TuControlBase* c, int32_t k) { Remote.push_back({c, k}); };
        ControlServices().RemoteRemove = [this](TuControlBase* c, int32_t k) {
            std::erase(Remote, std::pair<TuControlBase*, int32_t>{c, k});
        };
    }
    void TearDown() override {
        SetCurveRecordClock(nullptr);
        KioskPolicy.ModeNoRecAutomation = 0;
        ControlTest::TearDown();
    }
    // One block of 10 ms with a new value of the control.
    void Block(TuRecordable& C, float V) {
        C.ProcessRecord(V, 0, 0);
        gClockMs += 10;
    }
    std::vector<std::pair<TuControlBase*, int32_t>> Remote;
};

// Distance in the plane (normalised time, value) from a point to a polyline.
float DistanceToPolyline(const std::vector<TPointF>& P, const TPointF& Q) {
    float best = 1e9f;
    for (size_t i = 1; i < P.size(); ++i) {
        const float ux = P[i].X - P[i - 1].X, uy = P[i].Y - P[i - 1].Y;
        const float len2 = ux * ux + uy * uy;
        float t = len2 > 0 ? ((Q.X - P[i - 1].X) * ux + (Q.Y - P[i - 1].Y) * uy) / len2 : 0;
        t = std::clamp(t, 0.0f, 1.0f);
        best = std::min(best, std::hypot(Q.X - (P[i - 1].X + t * ux), Q.Y - (P[i - 1].Y + t * uy)));
    }
    return best;
}

TEST_F(RecordTest, CurveRecordedAtBlockRateIsReducedAndReplayed) {
    UseVisuals();
    TuRecordable f(nullptr);
    f.SetVisible(true);
    f.CanRecord = LongBoolTrue;
    f.StartRecord();
    ASSERT_TRUE(f.IsRecording);
    EXPECT_EQ(Remote, (std::vector<std::pair<TuControlBase*, int32_t>>{{&f, trtRecord}}));
    // A ramp up over 1 s, a hold, and a sine over 1 s: 300 samples at 100 blocks per second.
    std::vector<TPointF> truth;
    for (int i = 0; i < 300; ++i) {
        float v = i < 100 ? i / 100.0f : (i < 200 ? 1.0f : 0.5f + 0.5f * std::cos((i - 200) * 0.0628f));
        truth.emplace_back(static_cast<float>(i * 10), v);
        Block(f, v);
    }
    gClockMs += 500; // released later: the curve holds the last value until the release
    f.StopRecord();
    EXPECT_FALSE(f.IsRecording);
    ASSERT_TRUE(f.IsRecorded());
    ASSERT_EQ(f.RecordCurve->CurveCount(), 1);
    const auto& pts = f.RecordCurve->Curves[0].Points;
    EXPECT_EQ(pts.front(), TPointF(0, 0));
    EXPECT_FLOAT_EQ(pts.back().X, 1.0f);
    EXPECT_LT(pts.size(), 60u) << "the reduction keeps the shape, not every block";
    EXPECT_FLOAT_EQ(f.RecordCurve->Duration, 3.5f);
    truth.emplace_back(3500.0f, truth.back().Y);
    for (TPointF& p : truth)
        p.X /= 3500;
    EXPECT_FLOAT_EQ(pts.back().Y, truth.back().Y);
    for (const TPointF& p : truth)
        EXPECT_LE(DistanceToPolyline(pts, p), 0.0201f) << p.X;

    // Replay: one block of 10 ms of engine time per step, looping.
    std::vector<float> played;
    for (int b = 0; b < 350; ++b) {
        f.ProcesRecordCurve();
        played.push_back(f.Value);
        TarvoSettings.EngineTickCountMs = TarvoSettings.EngineTickCountMs + 10;
    }
    // Block b plays the curve at b x 10 ms of the 3.5 s pass.
    for (int b = 0; b < 349; ++b)
        EXPECT_NEAR(played[size_t(b)], f.RecordCurve->Curves[0].GetValue(b * 10 / 3500.0f), 1e-4f) << b;
    EXPECT_NEAR(played[320], truth.back().Y, 0.021f) << "held between the last change and the release";
    EXPECT_GT(f.Played.size(), 100u);
    EXPECT_TRUE(f.Hilited.IsOn()) << "playback shows itself";
    // The next pass starts from the beginning again.
    for (int b = 0; b < 2; ++b) {
        f.ProcesRecordCurve();
        TarvoSettings.EngineTickCountMs = TarvoSettings.EngineTickCountMs + 10;
    }
    EXPECT_LT(f.Value, 0.05f);
}

TEST_F(RecordTest, RefusedAndEmptyRecordingsLeaveNoCurve) {
    TuRecordable f(nullptr);
    {
        TTraceCatcher traces;
        f.StartRecord();
        EXPECT_FALSE(f.IsRecorded());
        EXPECT_FALSE(f.RecordCurve);
        EXPECT_TRUE(traces.Has("warning_cant_be_recorded"));
    }
    {
        TTraceCatcher traces;
        f.DisableCanRecordWarning = LongBoolTrue;
        f.StartRecord();
        EXPECT_EQ(traces.Count(), 0u);
    }

    f.CanRecord = LongBoolTrue;
    f.StartRecord();
    gClockMs += 100;
    f.StopRecord(); // nothing captured
    EXPECT_FALSE(f.IsRecorded());
    EXPECT_TRUE(Remote.empty());
    // An axis that never left 0 gives no curve either.
    f.StartRecord();
    for (int i = 0; i < 5; ++i)
        Block(f, 0);
    f.StopRecord();
    EXPECT_FALSE(f.IsRecorded());
}

TEST_F(RecordTest, CurveSavedInRecSectionAndLoadedBack) {
    TuMemIniFile ini("");
    {
        TuRecordable f(nullptr);
        f.CanRecord = LongBoolTrue;
        f.SaveRecord(ini, "FADER1");
        EXPECT_FALSE(ini.SectionExists("FADER1REC")) << "no curve, no section";
        f.StartRecord();
        for (int i = 0; i < 50; ++i)
            Block(f, i < 25 ? 0.2f : 0.9f);
        f.StopRecord();
        f.SaveRecord(ini, "FADER1");
    }
    ASSERT_TRUE(ini.SectionExists("FADER1REC"));
    EXPECT_EQ(ini.ReadInteger("FADER1REC", "NBRECCURVES", 0), 1);

    TuRecordable g(nullptr);
    g.CanRecord = LongBoolTrue;
    g.LoadRecord(ini, "FADER1");
    ASSERT_TRUE(g.IsRecorded());
    EXPECT_NEAR(g.RecordCurve->Curves[0].GetValue(0.1f), 0.2f, 1e-5f);
    EXPECT_NEAR(g.RecordCurve->Curves[0].GetValue(0.99f), 0.9f, 1e-5f);
    EXPECT_EQ(Remote, (std::vector<std::pair<TuControlBase*, int32_t>>{{&g, trtRecord}}));

    // With automation recording switched off by the kiosk, curves are neither loaded nor saved.
    KioskPolicy.ModeNoRecAutomation = LongBoolTrue;
    TuRecordable h(nullptr);
    h.CanRecord = LongBoolTrue;
    h.LoadRecord(ini, "FADER1");
    EXPECT_FALSE(h.IsRecorded());
    TuMemIniFile out("");
    g.SaveRecord(out, "G");
    EXPECT_FALSE(out.SectionExists("GREC"));
}

TEST_F(RecordTest, OlderFormatLoadsAndWinsOverRecSection) {
    TuMemIniFile ini("");
    ini.WriteData("KNOB", "RECORDDURATION", 2);
    ini.WriteDataArray("KNOB", "RECORDX", {0.1f, 0.5f, 0.9f});
    ini.WriteDataArray("KNOB", "RECORDTIME", {0, 500, 1000});
    // A newer section in the same file is ignored.
    ini.WriteInteger("KNOBREC", "NBRECCURVES", 3);
    TuRecordable k(nullptr);
    k.CanRecord = LongBoolTrue;
    k.LoadRecord(ini, "KNOB");
    ASSERT_TRUE(k.IsRecorded());
    ASSERT_EQ(k.RecordCurve->CurveCount(), 1) << "no RECORDZ: zeros, no curve";
    EXPECT_NEAR(k.RecordCurve->Curves[0].GetValue(0.5f), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(k.RecordCurve->Duration, 1.0f);

    TuMemIniFile none("");
    TuRecordable n(nullptr);
    n.CanRecord = LongBoolTrue;
    n.LoadRecord(none, "KNOB");
    EXPECT_FALSE(n.IsRecorded());
}

TEST_F(RecordTest, FloatingControlFollowsThePlayedPosition) {
    TuRecControl parent(nullptr, 0, 0, 400, 300);
    TuRecControl c(&parent, 0, 0, 100, 100);
    c.Forget();
    const float left = c.GetLeft();
    c.SetRecordedValue(0.5f, 0.5f, 0.25f);
    EXPECT_EQ(c.GetLeft(), left) << "not floating: nothing";
    c.FloatingPanelY = LongBoolTrue;
    c.SetRecordedValue(0.5f, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(c.GetLeftpc(), 0.5f);
    EXPECT_FLOAT_EQ(c.GetToppc(), 0.5f);
    EXPECT_FLOAT_EQ(c.GetRotationAngle(), 0.25f);
}

TEST_F(RecordTest, ClearingWhileSamplesArriveNeverTouchesAFreedRecorder) {
    TuRecordable f(nullptr);
    f.CanRecord = LongBoolTrue;
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        float v = 0;
        while (!stop.load())
            f.ProcessRecord(v += 0.001f, 0, 0);
    });
    for (int i = 0; i < 300; ++i) {
        f.StartRecord();
        std::this_thread::yield();
        f.ClearRecord();
    }
    stop = true;
    feeder.join();
    EXPECT_FALSE(f.IsRecorded());
}

TEST_F(RecordTest, RandomizeAndResetGoToTheModule) {
    TuRecordable module(nullptr);
    TuRecordable c(&module);
    c.Randomize();
    c.doReset();
    EXPECT_EQ(module.Randomized + module.Resets, 0) << "no module set";
    c.FModuleParent = &module;
    c.Randomize();
    EXPECT_EQ(module.Randomized, 0) << "the module cannot be randomized";
    module.CanRandomize = LongBoolTrue;
    c.Randomize();
    c.doReset();
    EXPECT_EQ(module.Randomized, 1);
    EXPECT_EQ(module.Resets, 1);
    // The commands reach them through the control's CallBack.
    c.CallBack(&c, MsgControl, idRandomize, 0);
    c.CallBack(&c, MsgControl, idReset, 0);
    EXPECT_EQ(module.Randomized, 2);
    EXPECT_EQ(module.Resets, 2);
}

} // namespace
