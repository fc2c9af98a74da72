// The sample player with real files: a selection played once (exact frames at
// pitch 0, zeros after the end, the restart trigger, the rewind and the grid's
// next section), pitched reads against the interpolation formulas with the
// missing neighbours at the ends read as 0, reverse, the free loop inside a
// block on one file and on to the next, "loop on bar", a selection moved while
// playing, the auto fade and the volume and pan curves, markers from the
// inlets, presets, a dropped file and a patch that saves the same after a load.
#include <cmath>
#include <vector>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/editor/uPatchDropTable.h"
#include "engine/modules/uModuleServices.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgAudioSamplePlayer.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/FileListTestSupport.h"
#include "tests/modules/SamplePlayerTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

constexpr int32_t B = 64;

class SamplePlayer : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        SetEngineFormat(48000.0, B);
        ASSERT_TRUE(Dir.Made());
    }
    void TearDown() override {
        ClosePatch();
        ModuleServices().GridNextSection = nullptr;
        InstallMasterSynchro(nullptr);
        Master.reset();
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    TpgAudio_Sampler* Make(int32_t Channels = 2) {
        auto* s = dynamic_cast<TpgAudio_Sampler*>(MakeNum(347, Channels));
        EXPECT_NE(s, nullptr);
        if (s) s->ZeroCross = 0;
        return s;
    }
    std::string File(const std::string& Name, int32_t Frames, int16_t (*F)(int32_t) = Saw) {
        const std::string p = Dir.Docs + "/" + Name;
        WriteWavShape(p, Frames, 48000, 1, F);
        return p;
    }
    static std::vector<float> Frames(TpgAudio_Sampler* S) { return WaveFrames(S->Play.pwav); }
    static void Press(TuButton* Bt) { Bt->SetValueNoCallBack(1); }
    static std::vector<float> Block(TpgAudio_Sampler* S, int32_t Chan = 0) {
        S->Process();
        const TEVT& e = *S->OutPut[size_t(Chan)]->EVT;
        return std::vector<float>(e.Pvalue, e.Pvalue + e.Flen);
    }
    static void Serve() {
        for (int i = 0; i < 3; ++i)
            ProcessMessagesQueue(qtMain);
    }

    TTempDocuments Dir{"sampleplayer"};
    std::unique_ptr<TuSynchroPanel> Master;
};

TEST_F(SamplePlayer, PlaysTheSelectionOnceExactlyThenZerosRewindsAndMovesTheGrid) {
    auto* s = Make();
    s->AddFile(File("a.wav", 300));
    s->AtTheEnd->setItemIndex(1); // next grid section
    int gridMoves = 0;
    ModuleServices().GridNextSection = [&](TuModule* M) { gridMoves += M == s ? 1 : 0; };
    Press(s->PlayButton);
    std::vector<float> played;
    int flashes = 0;
    for (int b = 0; b < 6; ++b) {
        const std::vector<float> o = Block(s);
        played.insert(played.end(), o.begin(), o.end());
        flashes += s->RestartingTrigger->EVT->GetValue() == 1 ? 1 : 0;
    }
    const std::vector<float> f = Frames(s);
    ASSERT_EQ(f.size(), 300u);
    // Frames 0..298 one by one, bit for bit (the end block fades out), then zeros.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(played[size_t(i)], f[size_t(i)]) << i;
    for (int i = 299; i < 320; ++i)
        ASSERT_EQ(played[size_t(i)], 0.0f) << i;
    EXPECT_EQ(flashes, 1);
    EXPECT_EQ(s->PlayState(), stNone);
    EXPECT_EQ(s->CursorPos->EVT->GetValue(), 0.0f);
    EXPECT_EQ(s->PosDansEchDepart, 0);
    EXPECT_EQ(gridMoves, 1);
    EXPECT_EQ(s->IsPlayingSwitch->EVT->GetValue(), 0);
}

// A reference of the read head: linear, or the four-point formula when HQ and
// the fraction is not 0; frames outside the file read 0; the end is seen on
// the frame read before.
std::vector<float> Reference(const std::vector<float>& f, float incr, bool hq) {
    const int64_t N = int64_t(f.size());
    auto s = [&](int64_t k) { return k < 0 || k >= N ? 0.0f : f[size_t(k)]; };
    std::vector<float> out;
    double pf = 0;
    int64_t last = 0;
    while (last < N - 1) {
        const int64_t n = int64_t(pf);
        const float t = float(pf - double(n));
        float v;
        if (hq && t != 0) {
            const float a = s(n - 1), b = s(n), c = s(n + 1), d = s(n + 2);
            v = b + t / 2 * (c - a + t * (2 * a - 5 * b + 4 * c - d + t * (3 * (b - c) + d - a)));
        } else {
            v = s(n) + t * (s(n + 1) - s(n));
        }
        out.push_back(v);
        last = n;
        pf += incr;
    }
    return out;
}

TEST_F(SamplePlayer, PitchedReadsFollowTheInterpolationAndReadZeroPastTheEnds) {
    const struct {
        float pitch;
        bool hq;
    } cases[] = {{12, false}, {5, false}, {5, true}, {-7, true}, {1, true}};
    for (const auto& c : cases) {
        auto* s = Make(1);
        s->AddFile(File("p.wav", 1000));
        s->HiQuality = c.hq ? LongBoolTrue : 0;
        s->pitch->SetValue(c.pitch, false);
        s->Process(); // the file taken
        const std::vector<float> ref = Reference(Frames(s), float(std::exp2(double(c.pitch) / 12.0)), c.hq);
        Press(s->PlayButton);
        std::vector<float> played;
        while (played.size() < ref.size() + B) {
            const std::vector<float> o = Block(s);
            played.insert(played.end(), o.begin(), o.end());
        }
        // Everything but the faded last block, then zeros.
        const size_t whole = ref.size() / B * B;
        for (size_t i = 0; i < whole; ++i)
            ASSERT_NEAR(played[i], ref[i], 2e-6) << c.pitch << (c.hq ? " hq " : " ") << i;
        for (size_t i = ref.size(); i < ref.size() + 8 && i < played.size() && i % B != 0; ++i)
            EXPECT_EQ(played[i], 0.0f) << c.pitch << " " << i;
        EXPECT_EQ(s->PlayState(), stNone) << c.pitch;
        EXPECT_FLOAT_EQ(s->PitchIncrement, float(std::exp2(double(c.pitch) / 12.0)));
    }
}

TEST_F(SamplePlayer, ReversePlaysTheSelectionBackwards) {
    auto* s = Make(1);
    s->AddFile(File("r.wav", 200));
    s->ReverseSwitch->SetValue(1, false);
    s->Process(); // the direction changes with a fade
    s->Process();
    const std::vector<float> f = Frames(s);
    Press(s->PlayButton);
    std::vector<float> played;
    for (int b = 0; b < 4; ++b) {
        const std::vector<float> o = Block(s);
        played.insert(played.end(), o.begin(), o.end());
    }
    // From the last frame down, frame 0 being the end.
    for (int i = 0; i < 192; ++i)
        ASSERT_EQ(played[size_t(i)], f[size_t(199 - i)]) << i;
    for (int i = 199; i < 192 + 64; ++i)
        ASSERT_EQ(played[size_t(i)], 0.0f) << i;
    EXPECT_EQ(s->PlayState(), stNone);
}

TEST_F(SamplePlayer, FreeLoopWrapsInsideTheBlockAndGoesOnWithTheNextFile) {
    auto* s = Make(1);
    s->AddFile(File("a.wav", 100));
    s->PlayLoopSwitch->SetValue(1, false); // free loop, single file
    std::vector<float> played;
    for (int b = 0; b < 4; ++b) {
        const std::vector<float> o = Block(s);
        played.insert(played.end(), o.begin(), o.end());
    }
    const std::vector<float> f = Frames(s);
    // Frames 0..98 again and again, without a gap.
    for (int i = 0; i < 4 * B; ++i)
        ASSERT_EQ(played[size_t(i)], f[size_t(i % 99)]) << i;
    EXPECT_EQ(s->PlayState(), stPlay);

    // With "next file" the wrap starts the next file in the same block.
    auto* n = Make(1);
    n->AddFile(File("a.wav", 100));
    n->AddFile(File("b.wav", 300, [](int32_t i) { return int16_t(i * 50); }));
    n->FilesListComboBox->ForceItemIndexNoCallBack(0);
    n->playMode->setItemIndex(1);
    n->PlayLoopSwitch->SetValue(1, false);
    std::vector<float> first = Block(n);
    std::vector<float> second = Block(n);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(n->FilesListComboBox->getItemIndex(), 1);
    EXPECT_EQ(n->RestartingTrigger->EVT->GetValue(), 1);
    const std::vector<float> fb = Frames(n);
    ASSERT_EQ(fb.size(), 300u);
    for (int i = 99; i < 2 * B; ++i)
        ASSERT_EQ(first[size_t(i)], fb[size_t(i - 99)]) << i;

    // A next file without audio: the rest of the block is silent, not the last block again.
    auto* e = Make(1);
    e->AddFile(File("a.wav", 100));
    e->AddFile(File("empty.wav", 0));
    e->FilesListComboBox->ForceItemIndexNoCallBack(0);
    e->playMode->setItemIndex(1);
    e->PlayLoopSwitch->SetValue(1, false);
    Block(e);
    const std::vector<float> o = Block(e);
    for (int i = 99 - B; i < B; ++i)
        ASSERT_EQ(o[size_t(i)], 0.0f) << i;
}

TEST_F(SamplePlayer, LoopOnBarRestartsOnlyNearTheEnd) {
    Master = std::make_unique<TuSynchroPanel>(nullptr, 0, 0, 300, 65);
    InstallMasterSynchro(Master.get());
    Master->CycleDurationFader->SetValueNoCallBack(2000);
    Master->nbBeatPerCycleFader->SetValueNoCallBack(4); // half a beat: 250 ms
    auto* s = Make(1);
    s->AddFile(File("long.wav", 48000)); // 1000 ms
    s->Process();
    s->UpdateLength();
    ASSERT_NEAR(s->lengthms->EVT->GetValue(), 1000, 1e-3);
    s->SynchroMode->setItemIndex(lmLoopOnBar);
    s->PlayLoopSwitch->SetValue(1, false);
    auto bar = [&] {
        Master->CycleLed->SetValueNoCallBack(1);
        s->Process();
        Master->CycleLed->SetValueNoCallBack(0);
    };
    bar(); // not playing: starts
    for (int i = 0; i < 10; ++i)
        s->Process();
    EXPECT_EQ(s->IsPlayingSwitch->EVT->GetValue(), 1);
    const float before = s->CursorPos->EVT->GetValue();
    EXPECT_GT(before, 0.01f);
    bar(); // 980 ms left: no restart
    EXPECT_GT(s->CursorPos->EVT->GetValue(), before);
    s->CursorPos->SetValue(0.9f, false); // 100 ms left
    s->Process();
    bar();
    s->Process();
    EXPECT_LT(s->CursorPos->EVT->GetValue(), 0.01f);
    EXPECT_EQ(s->PlayState(), stPlay);
}

TEST_F(SamplePlayer, FourBarsRestartsOnEveryFourthBar) {
    Master = std::make_unique<TuSynchroPanel>(nullptr, 0, 0, 300, 65);
    InstallMasterSynchro(Master.get());
    auto* s = Make(1);
    s->AddFile(File("long.wav", 48000));
    s->SynchroMode->setItemIndex(7); // 4 bars
    s->PlayLoopSwitch->SetValue(1, false);
    std::vector<int> restarts;
    for (int bar = 0; bar < 10; ++bar) {
        Master->CycleLed->SetValueNoCallBack(1);
        s->Process();
        Master->CycleLed->SetValueNoCallBack(0);
        // A restart leaves the head at most one block into the file.
        if (s->CursorPos->EVT->GetValue() <= float(B) / 48000 + 1e-6f) restarts.push_back(bar);
        for (int i = 0; i < 3; ++i)
            s->Process();
    }
    EXPECT_EQ(restarts, (std::vector<int>{0, 4, 8}));
}

TEST_F(SamplePlayer, PitchCurveAndPanelPositionRequests) {
    auto* s = Make(1);
    s->AddFile(File("c.wav", 48000));
    TuWaveCurve& c = s->Panel()->Curve(pcPitch);
    c.Clear();
    c.AddPoint(0, 12);
    c.AddPoint(1, 12);
    Press(s->PlayButton);
    s->Process();
    EXPECT_FLOAT_EQ(s->PitchCurveValue, 12);
    EXPECT_FLOAT_EQ(s->PitchIncrement, 2);
    EXPECT_EQ(s->PosDansEchDepartFloat, 2 * B); // the next read; the last one was frame 126
    // A click on the panel's axis moves the head at the next block.
    static_cast<TuPlayPositionOwner*>(s)->RequestPlayPosition(0.5f);
    s->Process();
    EXPECT_FLOAT_EQ(s->CursorPos->EVT->GetValue(), 0.5f);
    EXPECT_EQ(s->PosDansEchDepart, 24000);
    EXPECT_GE(s->GetWaveFormSize(), 256);
}

int16_t Level(int32_t) {
    return 16384; // 0.5
}

TEST_F(SamplePlayer, AutoFadeVolumeAndPanCurvesShapeTheGain) {
    // A fade time longer than half the duration fades over half of it each way.
    auto* s = Make(1);
    s->AddFile(File("f.wav", 4800, Level)); // 100 ms
    s->autoFadeTime = 1000;
    s->Process();
    s->UpdateLength();
    Press(s->PlayButton);
    std::vector<float> peaks;
    for (int b = 0; b < 74; ++b) {
        const std::vector<float> o = Block(s);
        peaks.push_back(o.back());
    }
    // The first block starts without a ramp at (pos / 0.5)^2.
    const float pos = float(B) / 4800;
    EXPECT_FLOAT_EQ(peaks[0], 0.5f * (pos / 0.5f) * (pos / 0.5f));
    EXPECT_NEAR(peaks[37], 0.5f, 0.03f); // the middle
    EXPECT_LT(peaks[72], 0.05f);         // near the end

    auto* v = Make(2);
    v->AddFile(File("v.wav", 48000, Level));
    TuWavePanel* p = v->Panel();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->CurveCount(), 5);
    TuWaveCurve& vol = p->Curve(pcVolume);
    vol.Clear();
    vol.AddPoint(0, -6);
    vol.AddPoint(1, -6);
    TuWaveCurve& pan = p->Curve(pcPan);
    pan.Clear();
    pan.AddPoint(0, 0.5f);
    pan.AddPoint(1, 0.5f);
    v->Process();
    Press(v->PlayButton);
    v->Process();
    const float g = float(std::exp(0.115129254758358 * -6.0));
    EXPECT_FLOAT_EQ(v->OutPut[0]->EVT->Pvalue[0], 0.5f * g);
    for (int b = 0; b < 300; ++b)
        v->Process();
    // Right is (1 - 0.5)^2 of left once the slow pan glide has settled.
    EXPECT_NEAR(v->OutPut[0]->EVT->Pvalue[B - 1], 0.5f * g, 1e-4);
    EXPECT_NEAR(v->OutPut[1]->EVT->Pvalue[B - 1] / v->OutPut[0]->EVT->Pvalue[B - 1], 0.25f, 1e-3);
}

TEST_F(SamplePlayer, ASelectionEndMovedPastTheCursorFadesTheBlockAndOneBehindItDoesNot) {
    struct TCase {
        float Start, End;
        bool Fades;
    } const cases[] = {{0.5f, 1, true}, {0.001f, 1, false}, {0, 0.002f, true}, {0, 0.9f, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Start << " " << c.End);
        auto* s = Make(1);
        s->AddFile(File("sel.wav", 48000, Level));
        Press(s->PlayButton);
        for (int b = 0; b < 3; ++b)
            s->Process(); // the cursor near 0.004
        ASSERT_FLOAT_EQ(Block(s).back(), 0.5f);
        s->EndPos->SetValue(c.End, true);
        s->StartPos->SetValue(c.Start, true);
        const std::vector<float> o = Block(s);
        if (c.Fades)
            EXPECT_LT(std::fabs(o.back()), 0.05f);
        else
            EXPECT_FLOAT_EQ(o.back(), 0.5f);
    }
}

TEST_F(SamplePlayer, MarkersFromTheInletsJumpWrapAndReachThePanel) {
    auto* s = Make(1);
    s->AddFile(File("m.wav", 48000));
    s->Process();
    FeedTo(s->MarkersArray, E{{0.1f, 0.5f, 0.8f}});
    EXPECT_EQ(s->NbMarkers->EVT->GetValue(), 3);
    Serve();
    ASSERT_EQ(s->Panel()->MarkerCount(), 3);
    auto go = [&](float k) {
        s->GotoMarker->SetValue(k, false);
        s->Process();
    };
    go(1);
    EXPECT_NEAR(s->CursorPos->EVT->GetValue(), 0.5f, 0.002f);
    EXPECT_EQ(s->StartPos->EVT->GetValue(), 0.5f);
    EXPECT_EQ(s->EndPos->EVT->GetValue(), 0.8f);
    for (int i = 0; i < 20; ++i)
        s->Process();
    const float moved = s->CursorPos->EVT->GetValue();
    go(1); // the same number: no jump
    EXPECT_GT(s->CursorPos->EVT->GetValue(), moved);
    go(-1); // nothing, but the next 1 jumps again
    go(1);
    EXPECT_NEAR(s->CursorPos->EVT->GetValue(), 0.5f, 0.002f);
    go(7); // beyond the last
    EXPECT_EQ(s->EndPos->EVT->GetValue(), 0.8f);
    go(2); // the last: selected to the end of the file
    EXPECT_EQ(s->StartPos->EVT->GetValue(), 0.8f);
    EXPECT_EQ(s->EndPos->EVT->GetValue(), 1.0f);

    // Next and previous wrap around the list, stopped.
    auto* w = Make(1);
    w->AddFile(File("w.wav", 4800));
    FeedTo(w->MarkersArray, E{{0.2f, 0.4f, 0.6f}});
    w->AutoSetSelectionOnGotoMarkers->SetValue(0, false);
    const struct {
        TuButton* button;
        float marker;
    } steps[] = {{w->GotoNextMarker, 0}, {w->GotoPrevMarker, 2}, {w->GotoNextMarker, 0},
                 {w->GotoNextMarker, 1}, {w->GotoPrevMarker, 0}, {w->GotoPrevMarker, 2}};
    for (const auto& st : steps) {
        st.button->SetValue(1, false);
        EXPECT_EQ(w->CurrentMarkerNum->EVT->GetValue(), st.marker);
        EXPECT_FLOAT_EQ(w->CursorPos->EVT->GetValue(), 0.2f * (st.marker + 1));
    }

    // Shorter and longer arrays: captions stay with the markers that stay.
    s->Markers[0].caption = "intro";
    FeedTo(s->MarkersArray, E{{0.15f, 0.6f}});
    ASSERT_EQ(s->Markers.size(), 2u);
    EXPECT_EQ(s->Markers[0].caption, "intro");
    FeedTo(s->MarkersArray, E{{0.15f, 0.6f, 0.7f, 0.9f}});
    ASSERT_EQ(s->Markers.size(), 4u);
    EXPECT_EQ(s->Markers[0].caption, "intro");
    EXPECT_EQ(s->Markers[3].caption, "");
    Serve();
    ASSERT_EQ(s->Panel()->MarkerCount(), 4);
    EXPECT_EQ(s->Panel()->MarkersList[0].caption, "intro");
    EXPECT_FLOAT_EQ(s->Panel()->MarkersList[3].pos, 0.9f);
    // The marker of the play position, its number for a caption when it has none.
    s->Panel()->ShowMarkers = LongBoolTrue;
    s->Panel()->NotifyModule();
    Serve();
    s->CursorPos->SetValue(0.65f, false);
    s->Process();
    EXPECT_EQ(s->CurrentMarkerNum->EVT->GetValue(), 1);
    EXPECT_EQ(s->CurrentMarkerCaption->EVT->GetText(), "1");
}

TEST_F(SamplePlayer, PresetsKeepSelectionMarkersAndFile) {
    auto* s = Make(1);
    s->AddFile(File("a.wav", 4800));
    s->AddFile(File("b.wav", 4800));
    s->FilesListComboBox->setItemIndex(1);
    s->StartPos->SetValue(0.2f, false);
    s->EndPos->SetValue(0.6f, false);
    FeedTo(s->MarkersArray, E{{0.3f, 0.4f}});
    Serve();
    TuMemIniFile ini("");
    s->SavePreset(ini, "P", 0);
    s->FilesListComboBox->setItemIndex(0);
    s->StartPos->SetValue(0.0f, false);
    s->EndPos->SetValue(1.0f, false);
    FeedTo(s->MarkersArray, E{{0.9f}});
    Serve();
    s->LoadPreset(ini, "P", 0, 0, 0);
    EXPECT_EQ(s->FilesListComboBox->getItemIndex(), 1);
    EXPECT_FLOAT_EQ(s->StartPos->EVT->GetValue(), 0.2f);
    EXPECT_FLOAT_EQ(s->EndPos->EVT->GetValue(), 0.6f);
    ASSERT_EQ(s->Markers.size(), 2u);
    EXPECT_FLOAT_EQ(s->Markers[1].pos, 0.4f);
    EXPECT_EQ(s->NbMarkers->EVT->GetValue(), 2);
}

TEST_F(SamplePlayer, TheRecorderPlaysItsTake) {
    auto* r = dynamic_cast<TpgAudio_Sampler*>(MakeNum(344, 1));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Num, 344);
    ASSERT_EQ(r->Input.size(), 1u);
    r->ZeroCross = 0;
    r->MaxRecTime->SetValue(0.1f, false);
    r->ChangeMaxRecTime();
    r->Process();
    auto feed = [&] {
        TEVT& in = *r->Input[0]->EVT;
        in.setLen(B);
        for (int32_t j = 0; j < B; ++j)
            in.Pvalue[j] = 0.25f;
    };
    r->RecSwitch->SetValue(1, false);
    for (int b = 0; b < 20; ++b) {
        feed();
        r->Process();
    }
    r->RecSwitch->SetValue(0, false);
    feed();
    r->Process();
    ASSERT_EQ(r->FilesListComboBox->getItemIndex(), -1); // the take
    Press(r->PlayButton);
    r->Process();
    const std::vector<float> o = Block(r);
    for (int32_t j = 0; j < B; ++j)
        ASSERT_NEAR(o[size_t(j)], 0.25f, 1e-6) << j;
}

TEST_F(SamplePlayer, ADroppedFilePlaysAndAPatchSavesTheSameAfterALoad) {
    const std::string file = File("drop.wav", 4800);
    const TPatchDropRule* rule = FindPatchDropRule(file);
    ASSERT_NE(rule, nullptr);
    OpenPatch({RegisterAudioOperatorModules});
    // A drop asks no question: the player takes two channels.
    int asked = 0;
    ModuleServices().RunCreationQuery = [&](const TModuleQuery&, int32_t&, int32_t&) {
        return ++asked, false;
    };
    ASSERT_EQ(DropFilesOnPatch(*patch, {file}, 10, 10), 1);
    ModuleServices().RunCreationQuery = nullptr;
    EXPECT_EQ(asked, 0);
    auto* s = dynamic_cast<TpgAudio_Sampler*>(patch->findModuleByIndex(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Num, 347);
    EXPECT_EQ(s->OutPut.size(), 2u);
    ASSERT_EQ(s->FilesList->Count(), 1);
    s->ZeroCross = 0;
    Press(s->PlayButton);
    s->Process();
    EXPECT_EQ(s->IsPlayingSwitch->EVT->GetValue(), 1);
    EXPECT_EQ(s->OutPut[0]->EVT->Pvalue[5], Frames(s)[5]);

    s->StartPos->SetValue(0.25f, false);
    s->SynchroMode->setItemIndex(lmBar);
    FeedTo(s->MarkersArray, E{{0.5f}});
    Serve();
    TuMemIniFile first(""), second("");
    patch->SavePatchData(first, "PATCH");
    ASSERT_TRUE(patch->LoadPatchData(first, "PATCH"));
    auto* loaded = dynamic_cast<TpgAudio_Sampler*>(patch->findModuleByIndex(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->FilesList->Count(), 1);
    EXPECT_EQ(loaded->SynchroMode->getItemIndex(), lmBar);
    EXPECT_FLOAT_EQ(loaded->StartPos->EVT->GetValue(), 0.25f);
    EXPECT_EQ(loaded->Markers.size(), 1u);
    patch->SavePatchData(second, "PATCH");
    ExpectSameSaves(first, second);
    ClosePatch();
}

} // namespace
} // namespace tarvo::testing
