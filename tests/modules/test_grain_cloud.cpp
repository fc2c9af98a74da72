// The grain cloud: pan coefficients on the ring of outputs, a grain's
// length, samples and envelope at its pitch, its mix into the outputs, the
// limits and the retiring sweep, two seeded runs giving the same output, the
// creator asleep with a full pool, and a file change that waits for the
// grain being rendered from it.
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/pgAudioGrainCloud.h"
#include "modules/audio/pgAudioOperators.h"
#include "tests/modules/FileListTestSupport.h"
#include "tests/modules/SamplePlayerTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

constexpr int32_t B = 128;
using TCloud = TpgAudio_Sampler_Grain_Cloud;

class GrainCloud : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        SetEngineFormat(44100.0, B);
        ASSERT_TRUE(Dir.Made());
    }
    void TearDown() override {
        ClosePatch();
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    std::string File(const std::string& Name, int32_t Frames) {
        const std::string p = Dir.Docs + "/" + Name;
        WriteWavShape(p, Frames, 44100, 1, Saw);
        return p;
    }
    // A cloud on the saw file, its grains without jitter or envelope, asked
    // for by "grain trigger".
    TCloud* Make(int32_t Outputs = 2, int32_t Frames = 44100) {
        auto* s = dynamic_cast<TCloud*>(MakeNum(439, Outputs));
        EXPECT_NE(s, nullptr);
        if (!s) return nullptr;
        s->ZeroCross = 0;
        s->GrainSynchro->setItemIndex(csTrigger);
        for (TuFader* f : {s->PositionJitter, s->PanJitter, s->Attack, s->Release})
            f->SetValue(0, false);
        s->AddFile(File("c.wav", Frames));
        Run(s, 1);
        return s;
    }
    // Blocks, each followed by the creator catching up, so that runs repeat.
    static void Run(TCloud* S, int32_t Blocks) {
        for (int32_t b = 0; b < Blocks; ++b) {
            S->Process();
            CatchUp(S);
        }
    }
    static void CatchUp(TCloud* S) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!S->CreatorCaughtUp() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        ASSERT_TRUE(S->CreatorCaughtUp());
    }
    static void Trigger(TCloud* S) {
        S->GrainTrigger->SetValueNoCallBack(1);
        Run(S, 1);
    }
    static int32_t Live(const TCloud* S) {
        int32_t n = 0;
        for (const TGrain& g : S->GrainArray)
            n += g.Valid.load() ? 1 : 0;
        return n;
    }
    static std::vector<float> Out(const TCloud* S, int32_t C) {
        const TEVT& e = *S->OutPut[size_t(C)]->EVT;
        return {e.Pvalue, e.Pvalue + e.Flen};
    }
    TTempDocuments Dir{"graincloud"};
};

TEST_F(GrainCloud, PanCoefficientsFollowTheRingOfOutputs) {
    const struct {
        float pan;
        std::vector<float> coeff;
    } cases[] = {
        {1.5f, {0.5f, 0.5f}},
        {1.0f, {1, 0}},
        {2.5f, {0.5f, 0.5f}}, // 2.5: between last and first
        {1.25f, {0.75f}},
        {0.5f, {0.5f, 0.5f}},
        {-1.0f, {0, 1}},
        {3.25f, {0, 0, 0.75f, 0.25f}},
        {4.75f, {0.75f, 0, 0, 0.25f}},
    };
    for (const auto& c : cases) {
        std::vector<float> got(c.coeff.size(), -1);
        GrainPanCoefficients(c.pan, int32_t(got.size()), got.data());
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_FLOAT_EQ(got[k], c.coeff[k]) << c.pan << " over " << got.size() << ", output " << k + 1;
    }
}

TEST_F(GrainCloud, AGrainIsTheSampleAtItsPitchInItsLengthAndMixesFromTheNextBlock) {
    const struct {
        float pitch;
        bool fixed, reverse;
        int32_t length;
    } cases[] = {{12, false, false, 1102}, // half of 50 ms, rounded to even
                 {12, true, false, 2205},
                 {0, false, true, 2205},
                 {-12, false, false, 4410}};
    for (const auto& c : cases) {
        TCloud* s = Make();
        ASSERT_NE(s, nullptr);
        s->Pitch->SetValue(c.pitch, false);
        s->FixedDuration->SetValue(c.fixed ? 1 : 0, false);
        s->Reverse->SetValue(c.reverse ? 1 : 0, false);
        const std::vector<float> f = WaveFrames(s->Play.pwav);
        Trigger(s);
        ASSERT_EQ(Live(s), 1) << c.pitch;
        const TGrainCloudVoice& v = s->Voices[0];
        ASSERT_EQ(v.FNumOfSamples, c.length) << c.pitch;
        EXPECT_EQ(s->GrainArray[0].FReadPosition.load(), c.reverse ? c.length - 1 : 0);
        const double step = std::exp2(c.pitch / 12);
        for (int32_t j = 0; j < c.length; j += 97) {
            const double at = j * step, fr = at - std::floor(at);
            const size_t i = size_t(at);
            const double want = f[i] + fr * (f[i + 1] - f[i]); // linear between the frames
            ASSERT_NEAR(v.PValue[j], want, 1e-6) << c.pitch << " sample " << j;
        }
        // Pan 1.5 over two outputs: half on each, from the block after the request.
        EXPECT_NEAR(Out(s, 0)[5], 0, 1e-9);
        Run(s, 1);
        for (int32_t C : {0, 1})
            for (int32_t j = 0; j < B; j += 13) {
                const int32_t at = c.reverse ? c.length - 1 - j : j;
                ASSERT_NEAR(Out(s, C)[size_t(j)], 0.5f * v.PValue[at], 1e-6) << c.pitch << " " << j;
            }
    }
}

TEST_F(GrainCloud, AttackAndReleaseShapeTheGrainAndTheGainApplies) {
    TCloud* s = Make(1);
    ASSERT_NE(s, nullptr);
    const std::vector<float> f = WaveFrames(s->Play.pwav);
    s->Attack->SetValue(0.2f, false);
    s->Release->SetValue(0.4f, false);
    s->GainFader->SetValue(-6, false);
    Trigger(s);
    ASSERT_EQ(Live(s), 1);
    const TGrainCloudVoice& v = s->Voices[0];
    ASSERT_EQ(v.FNumOfSamples, 2205);
    const float g = float(std::exp(0.115129254758358 * -6.0));
    const int32_t attack = 441, release = 882; // 0.2 and 0.4 of 2205
    for (int32_t j : {0, 1, 100, 440, 441, 1000, 2205 - release - 2, 2205 - release - 1, 2000, 2204}) {
        float e = 1;
        if (j < attack) e = float(j) / attack;
        if (j >= 2205 - release - 1) e = float(2204 - j) / release;
        EXPECT_NEAR(v.PValue[j], f[size_t(j)] * g * e, 1e-5) << j;
    }
    // One output: the single coefficient of pan 1.5 is 2 - 1.5.
    EXPECT_FLOAT_EQ(v.FPanCoeff[0], 0.5f);
}

TEST_F(GrainCloud, GrainsEndLoopAndStayWithinTheMaximum) {
    TCloud* s = Make();
    ASSERT_NE(s, nullptr);
    s->GrainSynchro->setItemIndex(csInterval);
    s->Interval->SetValue(1, false); // 44 samples
    s->Size->SetValue(10, false);    // 441 samples
    s->MaxGrains->SetValue(3, false);
    for (int32_t b = 0; b < 20; ++b) {
        Run(s, 1);
        ASSERT_LE(Live(s), 3) << b;
    }
    EXPECT_EQ(Live(s), 3);
    // Recreated grains end at their end: without requests the pool empties.
    s->GrainSynchro->setItemIndex(csTrigger);
    Run(s, 6);
    EXPECT_EQ(Live(s), 0);

    s->CreateMode->setItemIndex(1); // loop
    Run(s, 1);                      // the sweep for this change passes over an empty pool
    for (int32_t i = 0; i < 3; ++i)
        Trigger(s);
    Run(s, 10);
    EXPECT_EQ(Live(s), 3); // looping
    // A lower maximum ends the grains above it at their ends.
    s->MaxGrains->SetValue(1, false);
    Run(s, 6);
    EXPECT_EQ(Live(s), 1);
    EXPECT_TRUE(s->GrainArray[0].Valid.load());
}

TEST_F(GrainCloud, ABlockLargerThanAtCreationIsMixedWhole) {
    TCloud* s = Make(1);
    ASSERT_NE(s, nullptr);
    s->Size->SetValue(100, false);
    SetEngineFormat(44100.0, 2048);
    s->SetBlocSize(2048);
    Trigger(s);
    ASSERT_EQ(Live(s), 1);
    Run(s, 1);
    const std::vector<float> o = Out(s, 0);
    ASSERT_EQ(o.size(), 2048u);
    for (int32_t j : {0, 1000, 2047})
        EXPECT_NEAR(o[size_t(j)], 0.5f * s->Voices[0].PValue[j], 1e-6) << j;
}

TEST_F(GrainCloud, AChangedSettingRetiresTheGrainsOneSlotABlock) {
    TCloud* s = Make();
    ASSERT_NE(s, nullptr);
    s->CreateMode->setItemIndex(1);
    s->Size->SetValue(1000, false);
    Run(s, 1); // the sweep for these changes passes over an empty pool
    for (int32_t i = 0; i < 4; ++i)
        Trigger(s);
    ASSERT_EQ(Live(s), 4);
    Run(s, 3); // the sweep of the settings above has passed
    for (int32_t k = 0; k < 4; ++k)
        ASSERT_FALSE(s->Voices[size_t(k)].FFinishGrain.load()) << k;
    s->Pitch->SetValue(3, false);
    Run(s, 1); // the sweep starts
    for (int32_t k = 0; k < 4; ++k) {
        Run(s, 1);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(s->Voices[size_t(i)].FFinishGrain.load(), i <= k) << "block " << k << " slot " << i;
    }
}

TEST_F(GrainCloud, TwoRunsWithOneSeedGiveTheSameOutput) {
    auto run = [&](uint32_t Seed) {
        TCloud* s = Make();
        s->GrainSynchro->setItemIndex(csInterval);
        s->MaxGrains->SetValue(64, false);
        s->PositionJitter->SetValue(1, false);
        s->PanJitter->SetValue(1, false);
        s->SizeJitter->SetValue(30, false);
        s->IntervalJitter->SetValue(20, false);
        s->PitchJitter->SetValue(7, false);
        s->Attack->SetValue(0.25f, false);
        s->Release->SetValue(0.25f, false);
        s->Interval->SetValue(5, false);
        s->SeedRandom(Seed);
        std::vector<float> all;
        for (int32_t b = 0; b < 80; ++b) {
            Run(s, 1);
            for (int32_t c : {0, 1}) {
                const std::vector<float> o = Out(s, c);
                all.insert(all.end(), o.begin(), o.end());
            }
        }
        return all;
    };
    const std::vector<float> a = run(7), b = run(7), c = run(8);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(GrainCloud, AFullPoolTakesTheNextGrainAsASlotFreesAndTheCreatorSleeps) {
    TCloud* s = Make();
    ASSERT_NE(s, nullptr);
    s->MaxGrains->SetValue(2, false);
    s->Size->SetValue(10, false); // 441 samples
    s->GrainSynchro->setItemIndex(csInterval);
    s->Interval->SetValue(0, false); // asked at every sample
    Run(s, 2);
    for (int32_t b = 0; b < 20; ++b) {
        Run(s, 1);
        ASSERT_EQ(Live(s), 2) << b;
    }
    const int64_t cycles = s->CreatorCycles();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(s->CreatorCycles(), cycles);
    // A clear takes the grains and the requests waiting for a slot; the next
    // requests fill the pool again.
    s->ClearGrains->SetValueNoCallBack(1);
    Run(s, 1);
    EXPECT_EQ(Live(s), 0);
    EXPECT_EQ(s->PendingGrains(), 0);
    Run(s, 1);
    EXPECT_EQ(Live(s), 2);
}

// A new sample published with a wait returns only once no render that
// started before it still reads the old one; a render started after reads the
// new one.
TEST(GrainSoundRef, APublishThatWaitsReturnsOnlyWhenTheLastReaderOfTheOldSampleIsDone) {
    TGrainSoundRef ref;
    TuWaveFile oldWave, newWave;
    ref.Publish(&oldWave, false);
    auto reader = std::make_unique<TGrainSoundRef::TReader>(ref);
    EXPECT_EQ(reader->Wave(), &oldWave);
    EXPECT_EQ(ref.Readers(), 1);
    std::atomic<bool> published{false};
    std::thread change([&] {
        ref.Publish(&newWave, true);
        published = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(published) << "returned while the old sample was still read";
    reader.reset();
    change.join();
    EXPECT_TRUE(published);
    EXPECT_EQ(ref.Readers(), 0);
    EXPECT_EQ(TGrainSoundRef::TReader(ref).Wave(), &newWave);
}

// The module's file change goes through that wait while a long grain is
// rendered, and without a sample every request is spent without a grain.
TEST_F(GrainCloud, AFileChangeWaitsForTheGrainBeingRenderedAndNoSampleMakesNoGrain) {
    TCloud* s = Make();
    ASSERT_NE(s, nullptr);
    s->Size->SetValue(20000, false);
    s->Pitch->SetValue(-12, false); // 1,764,000 interpolated samples
    s->GrainTrigger->SetValueNoCallBack(1);
    s->Process();
    s->FilesList->Clearwaves(); // waits while the grain is rendered from the old sample
    CatchUp(s);
    EXPECT_EQ(s->SoundReaders(), 0);
    s->ClearGrains->SetValueNoCallBack(1);
    Run(s, 1);
    ASSERT_EQ(Live(s), 0);
    Trigger(s);
    EXPECT_EQ(s->PendingGrains(), 0);
    EXPECT_EQ(Live(s), 0);
}

TEST_F(GrainCloud, AFileReloadedElsewhereNeverLeavesThePlayerOnTheOldOne) {
    TCloud* s = Make();
    ASSERT_NE(s, nullptr);
    s->AddFile(File("d.wav", 1000));
    s->FilesList->ListDisplay->setItemIndex(0);
    Run(s, 1);
    ASSERT_EQ(s->FilesList->SelectedIndex(), 0);
    int32_t checked = 0;
    s->FilesList->OnSlowStep = [&](const std::string&) {
        // Loading the second file: the first was exchanged and its old object freed.
        if (++checked == 2) {
            EXPECT_EQ(s->Play.pwav, s->FilesList->waves[0]->theWave);
        }
    };
    s->FilesList->ApplyLocationChanged();
    s->FilesList->OnSlowStep = nullptr;
    EXPECT_EQ(checked, 2);
}

TEST_F(GrainCloud, APatchSavesTheSameAfterALoad) {
    OpenPatch({RegisterAudioOperatorModules});
    auto* s = dynamic_cast<TCloud*>(patch->AddModule(439, 0, 0, "", "", false, 2));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->OutPut.size(), 2u);
    EXPECT_EQ(s->Input.size(), 1u);
    s->AddFile(File("e.wav", 4410));
    s->Size->SetValue(120, false);
    s->MaxGrains->SetValue(30, false);
    s->GrainSynchro->setItemIndex(csBeat);
    TuMemIniFile first(""), second("");
    patch->SavePatchData(first, "PATCH");
    ASSERT_TRUE(patch->LoadPatchData(first, "PATCH"));
    auto* loaded = dynamic_cast<TCloud*>(patch->findModuleByIndex(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GrainSlotCount(), 30);
    EXPECT_EQ(loaded->GrainSynchro->getItemIndex(), csBeat);
    EXPECT_EQ(loaded->FilesList->Count(), 1);
    patch->SavePatchData(second, "PATCH");
    ExpectSameSaves(first, second);
    ClosePatch();
}

} // namespace
} // namespace tarvo::testing
