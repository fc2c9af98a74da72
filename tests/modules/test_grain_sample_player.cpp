// The granular player: grain lengths in blocks, grain starts every half grain
// and where they start at speeds 100 and 50, speed 100 at pitch 0 giving the
// file back with the gain applied once, the windows against reference values
// (tests/modules/reference/make_grain_windows.py), a window change waiting for
// the next grain start, and grain edits on another thread while blocks run.
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "controls/standard/uListbox.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/audio/pgAudioGrainSamplePlayer.h"
#include "modules/audio/pgAudioGrainSamplerLegacy.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/FileListTestSupport.h"
#include "tests/modules/SamplePlayerTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr int32_t B = 128;

class GrainPlayer : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        SetEngineFormat(44100.0, B);
        ASSERT_TRUE(Dir.Made());
    }
    void TearDown() override {
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    TpgAudio_Sampler_Grain* Make(int32_t Frames, int32_t Channels = 1) {
        auto* s = dynamic_cast<TpgAudio_Sampler_Grain*>(MakeNum(349, Channels));
        EXPECT_NE(s, nullptr);
        if (!s) return nullptr;
        s->ZeroCross = 0;
        const std::string p = Dir.Docs + "/g.wav";
        WriteWavShape(p, Frames, 44100, 1, Saw);
        s->AddFile(p);
        s->Process(); // the file taken
        return s;
    }
    static std::vector<float> Frames(TpgAudio_Sampler_Grain* S) { return WaveFrames(S->Play.pwav); }
    TTempDocuments Dir{"grainplayer"};
};

TEST_F(GrainPlayer, GrainsAreWholeEvenBlocksAndStartEveryHalfGrainAtTheSpeed) {
    const struct {
        float ms;
        int32_t blocks;
    } lengths[] = {{50, 18}, {0.5f, 2}, {8.7f, 4}, {2000, 690}};
    for (const auto& l : lengths)
        EXPECT_EQ(GrainBlocks(l.ms, 44100, 128), l.blocks) << l.ms;

    for (float speed : {100.0f, 50.0f}) {
        auto* s = Make(44100);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->G.NbBlocsGrain, 18);
        EXPECT_EQ(s->G.GrainWidth, 2304);
        s->Speed->SetValue(speed, false);
        s->PlayButton->SetValueNoCallBack(1);
        std::vector<double> starts;
        std::vector<int32_t> startBlocks;
        for (int b = 0; b < 60; ++b) {
            s->Process();
            if (s->G.CptBloc == 1) {
                // The voice that started this block has moved one block on.
                starts.push_back(s->TabEncours[size_t(s->G.CurrentStream)]->PosDansEchDepartFloat - B);
                startBlocks.push_back(b);
            }
        }
        ASSERT_GE(starts.size(), 5u);
        for (size_t i = 1; i < startBlocks.size(); ++i)
            EXPECT_EQ(startBlocks[i] - startBlocks[i - 1], 9) << speed;
        for (size_t i = 2; i < starts.size(); ++i)
            EXPECT_DOUBLE_EQ(starts[i] - starts[i - 1], 1152 * speed / 100) << speed << " grain " << i;
    }
}

TEST_F(GrainPlayer, SpeedOneHundredAtPitchZeroGivesTheFileWithTheGainOnce) {
    auto* s = Make(44100);
    ASSERT_NE(s, nullptr);
    const std::vector<float> f = Frames(s);
    s->PlayButton->SetValueNoCallBack(1);
    for (int b = 0; b < 30; ++b) {
        s->Process();
        const TEVT& o = *s->OutPut[0]->EVT;
        ASSERT_EQ(o.Flen, B);
        for (int32_t j = 0; j < B; ++j)
            ASSERT_NEAR(o.Pvalue[j], f[size_t(b * B + j)], 2e-6) << b << " " << j;
    }
    s->GainFader->SetValue(-6, false);
    for (int b = 30; b < 60; ++b)
        s->Process();
    const float g = float(std::exp(0.115129254758358 * -6.0));
    const TEVT& o = *s->OutPut[0]->EVT;
    for (int32_t j = 0; j < B; j += 17)
        EXPECT_NEAR(o.Pvalue[j], f[size_t(59 * B + j)] * g, 1e-4) << j;
}

TEST_F(GrainPlayer, WindowsMatchTheirReferences) {
    constexpr int32_t N = 2304;
    std::vector<float> w(N);
    const struct {
        int32_t type;
        std::vector<std::pair<int32_t, double>> ref;
    } tables[] = {
        {gwHann,
         {{0, 0},
          {1, 1.85923603e-06},
          {100, 0.0184774316},
          {575, 0.498636463},
          {576, 0.5},
          {1151, 0.999998141},
          {1152, 1},
          {1700, 0.538141987},
          {2303, 1.85923603e-06}}},
        {gwBlackmanHarris,
         {{0, 6e-05},
          {1, 6.01052889e-05},
          {100, 0.00130352566},
          {575, 0.216543745},
          {576, 0.217779278},
          {1151, 0.999998922},
          {1152, 0.999998922},
          {1700, 0.252713925},
          {2303, 6e-05}}},
        {gwNuttall,
         {{0, 0},
          {1, 8.89654652e-08},
          {100, 0.00107439691},
          {575, 0.210617271},
          {576, 0.21184278},
          {1151, 0.999998904},
          {1152, 0.999998904},
          {1700, 0.246541714},
          {2303, 0}}},
    };
    for (const auto& t : tables) {
        FillGrainWindow(t.type, N, w.data());
        for (const auto& [i, v] : t.ref)
            EXPECT_NEAR(w[size_t(i)], v, 2e-7) << t.type << " at " << i;
    }
    // The Gaussian peaks at the middle and falls to exp(-4) at the start.
    FillGrainWindow(gwGaussian, 8, w.data());
    EXPECT_FLOAT_EQ(w[4], 1);
    EXPECT_FLOAT_EQ(w[0], float(std::exp(-4.0)));
    EXPECT_FLOAT_EQ(w[2], float(std::exp(-1.0)));
    // Bartlett rises and falls in straight lines to 0 at both ends.
    FillGrainWindow(gwBartlett, 5, w.data());
    const float bartlett[] = {0, 0.5f, 1, 0.5f, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(w[size_t(i)], bartlett[i]) << i;
}

TEST_F(GrainPlayer, AWindowChosenWhilePlayingWaitsForTheNextGrainStart) {
    auto* s = Make(44100);
    ASSERT_NE(s, nullptr);
    s->PlayButton->SetValueNoCallBack(1);
    for (int b = 0; b < 3; ++b)
        s->Process();
    s->WinTyp->SetValue(gwNuttall, false);
    ASSERT_EQ(s->WinTyp->getItemIndex(), gwNuttall);
    int b = 3;
    for (; s->G.CptBloc != 0; ++b) {
        EXPECT_FLOAT_EQ(s->G.TabWindow[576], 0.5f) << b; // still the Hann window
        s->Process();
    }
    EXPECT_EQ(b, 9);
    s->Process(); // the grain start
    EXPECT_EQ(s->G.WindowType, gwNuttall);
    EXPECT_NEAR(s->G.TabWindow[576], 0.21184278, 2e-7);
    // Stopped, a change takes effect at the next block.
    s->StopButton->SetValueNoCallBack(1);
    s->Process();
    s->Process();
    ASSERT_EQ(s->PlayState(), stNone);
    s->GrainSize->SetValue(100, false);
    s->Process();
    EXPECT_EQ(s->G.NbBlocsGrain, 34);
    EXPECT_EQ(s->G.GrainWidth, 34 * B);
}

TEST_F(GrainPlayer, BarSpeedModeFollowsTheSynchroAndAWrapStops) {
    TuSynchroPanel master(nullptr, 0, 0, 300, 65);
    InstallMasterSynchro(&master);
    master.BarDurationFader->SetValueNoCallBack(500);
    auto* s = Make(44100); // 1000 ms
    ASSERT_NE(s, nullptr);
    s->UpdateLength();
    s->SpeedMode->SetValue(2, false); // bar: the selection lasts a bar
    s->Process();
    EXPECT_FLOAT_EQ(s->G.SpeedPc, 200);
    EXPECT_FLOAT_EQ(s->Speed->EVT->GetValue(), 200);
    // Playing, a tempo change takes effect at the next grain start.
    s->SynchroMode->setItemIndex(lmBar);
    s->PlayButton->SetValueNoCallBack(1);
    s->Process();
    master.BarDurationFader->SetValueNoCallBack(250);
    master.TempoFader->SetValueNoCallBack(master.TempoFader->EVT->GetValue() * 2);
    while (s->G.CptBloc != 0)
        s->Process();
    EXPECT_FLOAT_EQ(s->Speed->EVT->GetValue(), 200);
    s->Process();
    EXPECT_FLOAT_EQ(s->Speed->EVT->GetValue(), 400);
    // At four times the file's speed the grain position wraps within the
    // second, and outside "free loop" the player stops.
    int blocks = 0;
    while (s->PlayState() != stNone && blocks < 400) {
        s->Process();
        ++blocks;
    }
    EXPECT_LT(blocks, 400);
    InstallMasterSynchro(nullptr);
}

// Grain edits from another thread while blocks run: the table is never
// re-sized under the block, and the last edit wins.
TEST_F(GrainPlayer, GrainEditsRacePlayback) {
    auto* s = Make(44100 * 2, 2);
    ASSERT_NE(s, nullptr);
    s->PlayLoopSwitch->SetValue(1, false); // free loop
    std::atomic<bool> stop{false};
    std::thread engine([&] {
        while (!stop.load())
            s->Process();
    });
    const float sizes[] = {1, 2000, 37, 400, 5};
    for (int i = 0; i < 200; ++i) {
        s->GrainSize->SetValue(sizes[i % 5], false);
        s->WinTyp->SetValue(float(i % 5), false);
    }
    s->GrainSize->SetValue(20, false);
    stop = true;
    engine.join();
    for (int b = 0; b < 700; ++b)
        s->Process();
    EXPECT_EQ(s->G.NbBlocsGrain, GrainBlocks(20, 44100, B));
    EXPECT_LE(size_t(s->G.GrainWidth), s->G.TabWindow.size());
}

// The legacy grain sampler: started by "play", one pass through the file at
// the speed, whatever the pitch; "pause" silences it where it stands.
TEST_F(GrainPlayer, LegacySamplerPlaysOnePassInTheTimeTheSpeedGives) {
    const struct {
        float speed, pitch;
        int32_t blocks; // one second of file at 128-frame blocks, stretched
    } cases[] = {{100, 0, 345}, {50, 0, 689}, {100, 12, 345}};
    for (const auto& c : cases) {
        auto* s = dynamic_cast<TpgAudio_Sampler_Grain_Legacy*>(MakeNum(348, 1));
        ASSERT_NE(s, nullptr);
        s->ZeroCross = 0;
        const std::string p = Dir.Docs + "/l.wav";
        WriteWavShape(p, 44100, 44100, 1, Saw);
        s->AddFile(p);
        EXPECT_EQ(s->G.NbBlocsGrain, 18);
        s->Speed->SetValue(c.speed, false);
        s->pitch->SetValue(c.pitch, false);
        s->Process();
        const std::vector<float> f = WaveFrames(s->Play.pwav);
        s->PlayButton->SetValueNoCallBack(1);
        int32_t blocks = 0;
        for (; blocks < 2000; ++blocks) {
            s->Process();
            // At speed 100 and pitch 0 the grains give the file back (the first block fades in).
            if (c.speed == 100 && c.pitch == 0 && blocks > 0 && blocks < 300) {
                for (int32_t j = 0; j < B; j += 7)
                    ASSERT_NEAR(s->OutPut[0]->EVT->Pvalue[j], f[size_t(blocks * B + j)], 2e-6) << blocks;
            }
            if (s->PlayState() == stNone) break;
        }
        EXPECT_NEAR(blocks, c.blocks, 20) << c.speed << " " << c.pitch;
        EXPECT_EQ(s->IsPlayingSwitch->EVT->GetValue(), 0);
    }
    auto* s = dynamic_cast<TpgAudio_Sampler_Grain_Legacy*>(MakeNum(348, 1));
    ASSERT_NE(s, nullptr);
    const std::string p = Dir.Docs + "/l.wav";
    s->AddFile(p);
    s->Process();
    s->PlayButton->SetValueNoCallBack(1);
    for (int b = 0; b < 30; ++b)
        s->Process();
    const float pos = s->CursorPos->EVT->GetValue();
    EXPECT_GT(pos, 1.0f); // percent
    s->PauseSwitch->SetValue(1, false);
    for (int b = 0; b < 5; ++b)
        s->Process();
    EXPECT_EQ(s->CursorPos->EVT->GetValue(), pos);
    for (int32_t j = 0; j < B; ++j)
        ASSERT_LT(std::fabs(s->OutPut[0]->EVT->Pvalue[j]), 1e-9f);
}

} // namespace
} // namespace tarvo::testing
