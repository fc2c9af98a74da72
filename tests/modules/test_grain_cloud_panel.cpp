// The grain-cloud panel: where each grain of the player's table is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/modules/uGrainTable.h"
#include "modules/audio/papgDrawWave.h"
#include "tests/engine/PanelTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;

// A grain table as a grain-cloud player keeps it.
class GrainTable : public TuGrainCloudSource {
  public:
    explicit GrainTable(int32_t ASlots) : Slots(size_t(ASlots)) {}
    void Set(int32_t i, int64_t start, int32_t read, int64_t length) {
        TGrain& g = Slots[size_t(i)];
        g.FStartPosition = start;
        g.FReadPosition = read;
        g.FOriginalNumSamples = length;
        g.Valid = true;
    }
    int32_t GrainSlotCount() const override { return MaxGrains; }
    const TGrain* GrainSlots() const override { return Slots.data(); }
    std::vector<TGrain> Slots;
    int32_t MaxGrains = 0;
};

TEST(GrainPositions, GrainsAreReadWhereTheyPlayAndWrapAtTheEnd) {
    struct {
        int64_t start;
        int32_t read;
        int64_t length;
        float expected;
    } cases[] = {
        {900, 200, 1000, 0.1f}, // past the end: wrapped to the start
        {250, 0, 1000, 0.25f},
        {5, 5, 0, 0},          // a sound without samples: the left edge
        {-100, 0, 1000, 0.9f}, // a start before the sound still lands inside it
    };
    GrainTable t(1);
    for (const auto& c : cases) {
        t.Set(0, c.start, c.read, c.length);
        EXPECT_FLOAT_EQ(GrainPosition(t.Slots[0]), c.expected) << c.start << "+" << c.read << "/" << c.length;
    }
}

TEST(GrainPositions, OnlyValidGrainsOfTheFirst64SlotsAreRead) {
    GrainTable t(100);
    for (int32_t i = 0; i < 100; ++i)
        t.Set(i, i, 0, 100);
    t.Slots[3].Valid = false;
    t.MaxGrains = 100;
    float pos[MaxShownGrains];
    ASSERT_EQ(ReadGrainPositions(t, pos), 63);
    EXPECT_FLOAT_EQ(pos[2], 0.02f);
    EXPECT_FLOAT_EQ(pos[3], 0.04f); // slot 3 skipped
    EXPECT_FLOAT_EQ(pos[62], 0.63f);
    t.MaxGrains = 2;
    EXPECT_EQ(ReadGrainPositions(t, pos), 2);
}

// A grain-cloud player: a module with a grain table.
class TpgTestGrainCloud : public TpgTestModule, public GrainTable {
  public:
    TpgTestGrainCloud(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract)
        : TpgTestModule(AOwner, L, T, Q1, Q2, AAbstract), GrainTable(8) {}
};

class GrainCloudPanel : public PanelTest {};

TEST_F(GrainCloudPanel, PaintsOneFaintLinePerPlayingGrainOverTheWaveform) {
    auto* cloud = NewModule<TpgTestGrainCloud>(Patch, 10, 60, -1, -1, false);
    cloud->MaxGrains = 8;
    cloud->Set(0, 100, 0, 1000);   // at 0.1
    cloud->Set(1, 400, 100, 1000); // two grains at 0.5 add up
    cloud->Set(2, 500, 0, 1000);
    cloud->Set(3, 800, 0, 1000);
    cloud->Slots[3].Valid = false; // a finished grain
    auto* p = new TuWaveCloudPanel(Host, 20, 20, 204, 104);
    p->FModuleParent = cloud;
    p->SetBackColor(claWhite);
    p->SetVisible(true);
    p->CursorColor = claBlack;
    p->WaveColor = 0xFF00A000;
    std::vector<float> silence(500, 0);
    const float* ch[] = {silence.data()};
    FillWavePeaks(p->WaveFormPoints, ch, 1, 500, 100);
    EXPECT_FALSE(p->ShowTopBar);
    EXPECT_FALSE(p->CanHaveCurves);

    auto shot = Shot();
    if (const char* dir = std::getenv("TARVO_TEST_SHOTS"))
        shot->SaveToFile(std::string(dir) + "/grain_cloud.png");
    auto& v = *dynamic_cast<TuWaveCloudPanelVisual*>(p->ControlVisual());
    const int y = 20 + int(v.TopBarRect.Top + v.BottomBarRect.Top) / 4; // above the waveform's middle line
    auto grey = [&](float pos) { return At(*shot, 20 + int(std::nearbyint(2 + 200 * pos)), y).R; };
    const int one = grey(0.1f), two = grey(0.5f);
    EXPECT_LT(one, 230); // a quarter of black over white
    EXPECT_GT(one, 150);
    EXPECT_LT(two, one - 20);   // two grains darker than one
    EXPECT_GT(grey(0.8f), 250); // the finished grain is not drawn
    EXPECT_GT(grey(0.3f), 250);
    // The lines span the waveform area; the silent waveform is still drawn.
    EXPECT_LT(At(*shot, 20 + 22, 20 + int(v.BottomBarRect.Top) - 2).R, 230);
    const float mid = v.PosPCToYWaveForm(1, 1, 0);
    EXPECT_TRUE(At(*shot, 20 + 60, 20 + int(mid)).G > At(*shot, 20 + 60, 20 + int(mid)).R + 40 ||
                At(*shot, 20 + 60, 20 + int(mid) - 1).G > At(*shot, 20 + 60, 20 + int(mid) - 1).R + 40);

    // Without the cursor: the waveform alone.
    p->ShowCursor = 0;
    p->uFullPaint();
    shot = Shot();
    EXPECT_GT(At(*shot, 20 + int(std::nearbyint(2 + 200 * 0.5f)), y).R, 250);
}

TEST_F(GrainCloudPanel, SettingsKeepTheCursorLinesAndDropTheBandsItHasNot) {
    auto* p = new TuWaveCloudPanel(Host, 20, 20, 204, 104);
    p->CanEditDesign = LongBoolTrue;
    p->CreateSettings();
    for (const char* gone : {"show top bar", "selector opacity", "show markers", "marker width"})
        EXPECT_FALSE(p->SettingNameExists(gone)) << gone;
    for (const char* kept : {"show cursor", "cursor opacity", "wave color"})
        EXPECT_TRUE(p->SettingNameExists(kept)) << kept;
    EXPECT_EQ(p->CurveCount(), 5); // built but never offered: no curve settings or commands
    EXPECT_FALSE(p->SettingNameExists(p->Curve(0).caption + " min"));
}

} // namespace
} // namespace tarvo::testing
