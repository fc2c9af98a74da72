// VU meters: the level step (peak, decibels, bar position), the clip flag and
// the held peak on the display clock, summing blocks, and the painted bar
// with its overload colours.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "VisualTestSupport.h"
#include "controls/standard/uVuMeter.h"
#include "controls/visual/uVuMeterVisual.h"
#include "core/model/uMix.h"

namespace tarvo::testing {
namespace {

using uitest::Near;

class VuMeter : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        SavedClock = TarvoSettings.TickCountMs;
        TarvoSettings.TickCountMs = 10000;
        M = TuVuMeter::CreateHorPCM(Panel, "vu", 50, 40);
    }
    void TearDown() override {
        TarvoSettings.TickCountMs = SavedClock;
        VisualTest::TearDown();
    }
    // A block whose samples are AValues.
    void Feed(std::vector<float> AValues) {
        TEVT e;
        e.setMaxLen(int32_t(AValues.size()));
        e.setLen(int32_t(AValues.size()));
        for (size_t i = 0; i < AValues.size(); ++i)
            e.Pvalue[i] = AValues[i];
        M->SetEVTValue(&e);
        M->CalcAudioPeak();
    }
    void Tick(double Ms) { TarvoSettings.TickCountMs = TarvoSettings.TickCountMs + Ms; }
    TuVuMeter* M = nullptr;
    double SavedClock = 0;
};

TEST_F(VuMeter, MeasuringACallersBlockGivesWhatTheCopiedBlockGives) {
    // Awkward lengths around the one-pass loop's steps; the extremes at the
    // start, in the middle and at the tail; a negative peak with no clip.
    TuVuMeter* twin = TuVuMeter::CreateHorPCM(Panel, "twin", 50, 60);
    for (int32_t n : {1, 2, 7, 8, 9, 15, 16, 17, 128, 131}) {
        for (int32_t at : {0, n / 2, n - 1}) {
            for (float extreme : {1.4f, -1.6f, 0.3f}) {
                SCOPED_TRACE(std::to_string(n) + " " + std::to_string(at) + " " + std::to_string(extreme));
                std::vector<float> block(static_cast<size_t>(n));
                for (int32_t i = 0; i < n; ++i)
                    block[size_t(i)] = 0.1f * float((i * 7) % 5) - 0.2f;
                block[size_t(at)] = extreme;
                Tick(3000);
                Feed(block);
                twin->MeasureBlock(block.data(), n);
                EXPECT_FLOAT_EQ(twin->peak, M->peak);
                EXPECT_EQ(twin->Clipping, M->Clipping);
                EXPECT_FLOAT_EQ(twin->lastPeak, M->lastPeak);
                EXPECT_FLOAT_EQ(twin->FFaderPosition, M->FFaderPosition);
            }
        }
    }
}

TEST_F(VuMeter, LevelStepGivesDecibelsAndBarPosition) {
    struct Case {
        std::vector<float> Block;
        float DB, Pos;
        bool Clip;
    };
    for (const Case& k :
         {Case{{0, 0.5f, -1}, 0, 0.765625f, false},   // full scale, negative: no clip
          Case{{1, 0.2f}, 0, 0.765625f, false},       // exactly 1 does not clip
          Case{{0.2f, -1.5f}, 3.52f, 0.8312f, false}, // the clip reads the largest signed value
          Case{{0, 2}, 6.02f, 0.8793f, true}}) {
        M->lastPeak = 0;
        M->Clipping = false;
        M->LastTimeClipHold = 0;
        M->EVT->SetToZero(); // the event's own decaying peak starts over
        Feed(k.Block);
        EXPECT_NEAR(M->DisplayValue, k.DB, 0.02f);
        EXPECT_NEAR(M->GetFaderPosition(), k.Pos, 0.001f);
        EXPECT_EQ(M->Clipping, k.Clip);
    }
    EXPECT_FLOAT_EQ(VuPositionOfDB(-84), 0);
    EXPECT_FLOAT_EQ(VuPositionOfDB(12), 1);
    EXPECT_GT(VuPositionOfDB(15), 1);
}

TEST(VuMeterDecibels, TheTableGivesWhatTheLogarithmGives) {
    // A sweep over the meters' whole range and past it, every octave's edges
    // and the table's own steps included.
    // Within 1e-5 dB, or a float step where the decibels are large.
    for (float g = 1e-7f; g < 2000; g *= 1.0013f)
        ASSERT_NEAR(VuDBOfGain(g), GainToDB(g), 1e-5f + 1.2e-7f * std::fabs(GainToDB(g))) << g;
    for (float g : {0.5f, 1.0f, 2.0f, 0.25f, 1.0f + 1.0f / 2048, 2.0f - 1.0f / 4096})
        EXPECT_NEAR(VuDBOfGain(g), GainToDB(g), 1e-5f) << g;
    EXPECT_EQ(VuDBOfGain(1), 0) << "full scale is exactly 0 dB";
    // Gains the table does not hold: as the logarithm has them.
    for (float g : {0.0f, -0.5f, 1e-40f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
        const float a = VuDBOfGain(g), b = GainToDB(g);
        EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << g;
    }
}

TEST_F(VuMeter, AnUnchangedLevelKeepsItsReadingsButNeverAStaleTextOrBar) {
    // The text is made by painting, from the level the meter holds then.
    auto painted = [&] {
        M->NeedFullRepaint = LongBoolTrue;
        Serve(5);
        Shot();
        return M->TxtToDisp;
    };
    M->SetVisible(true);
    Feed({0.5f, -0.5f});
    EXPECT_EQ(painted(), "-6.0");
    // The bar set by another path comes back at the same level.
    const float bar = M->FFaderPosition;
    M->FFaderPosition = 0;
    Feed({0.5f, -0.5f});
    EXPECT_FLOAT_EQ(M->FFaderPosition, bar);
    // A new format applies at the next paint, the level unchanged.
    M->FormatString = "%.2f";
    EXPECT_EQ(painted(), "-6.02");
    // Measured in place, as the hidden master section does: no text until painted.
    const float quarter[2] = {0.25f, -0.1f};
    M->MeasureBlock(quarter, 2);
    EXPECT_EQ(M->TxtToDisp, "-6.02");
    EXPECT_EQ(painted(), "-12.04");
}

TEST_F(VuMeter, ClipAndPeakAreHeldForTwoSecondsOfDisplayTime) {
    Feed({1.5f});
    EXPECT_TRUE(M->Clipping);
    Feed({0.5f});
    Tick(1999);
    Feed({0.5f});
    EXPECT_TRUE(M->Clipping);
    Tick(2);
    Feed({0.5f});
    EXPECT_FALSE(M->Clipping);

    M = TuVuMeter::CreateHorPCM(Panel, "fresh", 50, 40); // no decaying peak left over
    Feed({0.5f});
    const float held = M->lastPeak;
    EXPECT_NEAR(held, 0.5f, 0.01f);
    Feed({0});
    Tick(1000);
    Feed({0});
    EXPECT_FLOAT_EQ(M->lastPeak, held);
    Tick(1001);
    Feed({0});
    EXPECT_FLOAT_EQ(M->lastPeak, held * 0.92f);
    Feed({0});
    EXPECT_FLOAT_EQ(M->lastPeak, held * 0.92f * 0.92f);
}

TEST_F(VuMeter, SummingAddsBlocksAndMultChangesTheCallersBlock) {
    M->SetAddInsteadCopy(true);
    M->EVT->setLen(2);
    M->EVT->Erase();
    TEVT e;
    e.setMaxLen(2);
    e.setLen(2);
    e.Pvalue[0] = 0.25f;
    e.Pvalue[1] = 0.5f;
    M->SetEVTValue(&e);
    M->SetEVTValueAndMult(&e, 0.5f);
    EXPECT_FLOAT_EQ(e.Pvalue[1], 0.25f);
    EXPECT_FLOAT_EQ(M->EVT->Pvalue[1], 0.75f);
    M->SetAddInsteadCopy(false);
    M->SetEVTValue(&e);
    EXPECT_FLOAT_EQ(M->EVT->Pvalue[1], 0.25f);
}

// An audio thread sums blocks while the main thread switches summing on and
// off: the lock it may be holding must stay (the sanitizer builds see it).
TEST_F(VuMeter, SwitchingSummingOffWhileABlockIsSummedKeepsTheLock) {
    M->EVT->setLen(4);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        TEVT e;
        e.setMaxLen(4);
        e.setLen(4);
        while (!stop) {
            M->SetEVTValue(&e);
            ++blocks;
        }
    });
    for (int i = 0; i < 2000 || blocks < 100; ++i)
        M->SetAddInsteadCopy(i % 2 == 0);
    M->SetAddInsteadCopy(false);
    stop = true;
    audio.join();
    EXPECT_FALSE(M->AddInsteadCopy());
    EXPECT_GE(blocks, 100);
}

TEST_F(VuMeter, AMeterMeasuredOnTheEngineThreadIsPaintedFromWhatItPublished) {
    // The engine's thread measures and asks for paints while the main thread
    // paints: painting reads only the published reading, never the step's state.
    M->SetWidth(200);
    M->SetHeight(20);
    M->SetVisible(true);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    auto measure = [&](float AGain) {
        const float block[4] = {AGain, -AGain / 2, 0, AGain / 4};
        M->MeasureBlock(block, 4);
        M->PostPaintIfMoved();
    };
    std::thread engine([&] {
        for (int i = 0; !stop; ++i) {
            measure(i % 2 ? 0.5f : 0.05f);
            ++blocks;
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 200 || blocks < 200; ++i) {
        Serve(1);
        M->RefreshText(); // what painting does first, here outside the toolkit's paint
        if (i % 20 == 0) Shot();
    }
    stop = true;
    engine.join();
    // The last reading on the thread, a full-scale block: painted as such.
    std::thread last([&] {
        for (int i = 0; i < 100; ++i) // past the decay of the step's own peak
            measure(1);
    });
    last.join();
    M->NeedFullRepaint = LongBoolTrue;
    Serve(5);
    Shot();
    EXPECT_EQ(M->TxtToDisp, "0.0");
    EXPECT_NEAR(M->Shown().Position, 0.765625f, 1e-4f);
    EXPECT_FLOAT_EQ(M->Shown().Peak, 1);
}

TEST_F(VuMeter, BarLengthAndOverloadColours) {
    M->SetWidth(200);
    M->SetHeight(20);
    M->SetShowCaption(false);
    M->ShowValue = 0;
    M->SetBackColor(claBlack);
    M->FaderColor = claBlue;
    PaletteColors[clRed] = claRed;
    M->SetVisible(true);
    struct Case {
        float Sample;
        std::vector<std::pair<int, TAlphaColor>> At; // x inside the meter → colour
    };
    // Half scale (-6 dB): 0.6836 of the bar; +15 dB: the whole bar, red at its tip.
    for (const Case& k : {Case{0.5f, {{10, claBlue}, {130, claBlue}, {145, claBlack}}},
                          Case{5.62f, {{10, claBlue}, {140, claBlue}, {199, Palette(clRed)}}}}) {
        M->EVT->SetToZero();
        M->lastPeak = 0;
        Feed({k.Sample});
        M->NeedFullRepaint = LongBoolTrue;
        Serve(5);
        auto b = Shot();
        for (auto [x, c] : k.At)
            EXPECT_TRUE(Near(b->Pixel(50 + x, 50), Of(c), 40)) << k.Sample << " x=" << x;
    }
}

} // namespace
} // namespace tarvo::testing
