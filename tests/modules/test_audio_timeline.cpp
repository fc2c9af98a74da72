// The audio timeline with real files: durations in every unit on a synchro,
// the loop and its restart, play once, stop, position requests into whole and
// trimmed clips, panning, clear with its question, persistence, and the
// panels offscreen: pastes end to end, drops, magnetic and grid placement,
// lines, the clip commands, left trims and the trash.
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uBasicUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgAudioTimeLine.h"
#include "modules/audio/uTimeLinePanel.h"
#include "platform/ui/uUiDialogs.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/FileListTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

constexpr int32_t B = 64;
constexpr double BlockMs = 1000.0 * B / 48000.0;

class TimeLine : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        SetEngineFormat(48000.0, B);
        ASSERT_TRUE(Dir.Made());
        SavedTemp = TarvoSettings.TempPath;
        TarvoSettings.TempPath = Dir.Root + "/";
        TarvoSettings.EngineTickCountMs = 1000;
        UiDialogs::SetResponder([this](const TDialogRequest& R) {
            Asked.push_back(R);
            TDialogAnswer a;
            if (!Answers.empty()) {
                a.Result = Answers.front();
                Answers.pop_front();
            }
            return a;
        });
    }
    void TearDown() override {
        ClosePatch();
        UiDialogs::SetResponder(nullptr);
        InstallMasterSynchro(nullptr);
        Master.reset();
        TarvoSettings.EngineTickCountMs = 0;
        TarvoSettings.TempPath = SavedTemp;
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    TpgAudio_TimeLine* Make(int32_t Channels = 2, float Seconds = 1) {
        auto* t = dynamic_cast<TpgAudio_TimeLine*>(MakeNum(370, Channels));
        EXPECT_NE(t, nullptr);
        if (!t) return t;
        t->DurationFader->SetValueNoCallBack(Seconds);
        t->CallBack(t, 0, idTimeLineDuration, 0); // what the inlet's message does
        return t;
    }
    // A mono file of a constant level, or a stereo one of two levels.
    std::string File(const std::string& Name, int32_t Frames, int16_t L0 = 8000, int16_t L1 = 0,
                     int16_t Channels = 1) {
        const std::string p = Dir.Docs + "/" + Name;
        WriteWavChannels(p, Frames, 48000, Channels, [=](int32_t, int32_t c) { return c == 0 ? L0 : L1; });
        return p;
    }
    static TpgSampler_TimeLine* Clip(TpgAudio_TimeLine* T, const std::string& F, float X) {
        TpgSampler_TimeLine* c = T->CreateAndAddSampler(F, TPointF{0, 0}, true);
        EXPECT_NE(c, nullptr);
        if (!c) return nullptr;
        c->ZeroCross = 0;
        c->XPos = X;
        c->Process(); // the file taken
        return c;
    }
    // One engine block: the clock moves, then the timeline runs.
    static void Block(TpgAudio_TimeLine* T) {
        TarvoSettings.EngineTickCountMs = TarvoSettings.EngineTickCountMs + BlockMs;
        T->Process();
    }
    static float Out(TpgAudio_TimeLine* T, int32_t c, int32_t i = B - 1) {
        return T->output[size_t(c)]->EVT->Pvalue[i];
    }
    static float V(const TuFader* F) { return F->EVT->GetValue(); }
    static void Serve() {
        for (int i = 0; i < 3; ++i)
            ProcessMessagesQueue(qtMain);
    }

    TTempDocuments Dir{"timeline"};
    std::string SavedTemp;
    std::unique_ptr<TuSynchroPanel> Master;
    std::deque<TModalResult> Answers;
    std::vector<TDialogRequest> Asked;
};

TEST_F(TimeLine, ZeroDurationTakesTheDefaultOfEachFormat) {
    Master = std::make_unique<TuSynchroPanel>(nullptr, 0, 0, 300, 65);
    InstallMasterSynchro(Master.get());
    Master->CycleDurationFader->EVT->SetArrayValue(0, 8000);
    Master->BarDurationFader->EVT->SetArrayValue(0, 2000);
    Master->BarLengthFader->EVT->SetArrayValue(0, 4);
    auto* t = Make();
    t->DurationFader->SetValueNoCallBack(0);
    const struct {
        int32_t format;
        float duration;
        double ms;
    } cases[] = {{0, 10, 10000}, {1, 1, 60000}, {2, 10000, 10000}, {3, 1, 8000}, {4, 2, 4000}, {5, 4, 2000}};
    for (const auto& c : cases) {
        t->DurationFormatListBox->ForceItemIndexNoCallBack(c.format);
        EXPECT_EQ(t->GetDuration(), c.duration) << c.format;
        EXPECT_DOUBLE_EQ(t->GetDurationMS(), c.ms) << c.format;
    }
}

TEST_F(TimeLine, LoopRestartsAfterItsDurationStoppingTheClipsBehindTheCursor) {
    auto* t = Make(1, 0); // 10 s
    auto* head = Clip(t, File("a.wav", 24000), 0);
    auto* tail = Clip(t, File("b.wav", 24000), 0.95f); // ends exactly at the end
    t->PlayLoopSwitch->SetValue(1, false);
    int blocks = 0, flashes = 0;
    bool tailPlayed = false;
    while (V(t->CursorPosFader) <= 1 && blocks < 8000) {
        Block(t);
        ++blocks;
        tailPlayed |= tail->PlayState() == stPlay;
        flashes += V(t->RestartingTrigger) == 1 && blocks > 1 ? 1 : 0;
    }
    // 10 s of 64-sample blocks at 48 kHz: 7500 blocks.
    EXPECT_NEAR(blocks, 7500, 2);
    EXPECT_TRUE(tailPlayed);
    EXPECT_EQ(V(t->RestartingTrigger), 1);
    EXPECT_EQ(flashes, 1);
    EXPECT_NE(tail->PlayState(), stPlay); // asked to stop in the wrapping block
    EXPECT_EQ(V(t->PlayingSwitch), 1);
    Block(t);
    EXPECT_LT(V(t->CursorPosFader), 0.001f);
    EXPECT_EQ(V(t->RestartingTrigger), 0);
    EXPECT_EQ(head->PlayState(), stPlay);
    Block(t);
    EXPECT_NEAR(Out(t, 0), 8000 / 32768.0f, 1e-3);
}

TEST_F(TimeLine, PlayOnceEndsSilentAndStopFreezesTheCursor) {
    auto* t = Make(1, 1);
    auto* c = Clip(t, File("a.wav", 48000), 0); // the whole second
    t->PlayBth->SetValueNoCallBack(1);
    for (int b = 0; b < 10; ++b)
        Block(t);
    EXPECT_EQ(V(t->PlayingSwitch), 1);
    EXPECT_NEAR(Out(t, 0), 8000 / 32768.0f, 1e-3);
    t->StopBtn->SetValueNoCallBack(1);
    Block(t);
    const float frozen = V(t->CursorPosFader);
    for (int b = 0; b < 20; ++b)
        Block(t);
    EXPECT_EQ(V(t->CursorPosFader), frozen);
    EXPECT_EQ(V(t->PlayingSwitch), 0);
    EXPECT_LT(std::fabs(Out(t, 0)), 1e-6f);

    t->PlayBth->SetValueNoCallBack(1);
    Block(t);
    int blocks = 1;
    while (t->tagSynchro == stPlay && blocks < 2000) {
        Block(t);
        ++blocks;
    }
    EXPECT_NEAR(blocks, 750, 2);
    EXPECT_EQ(V(t->PlayingSwitch), 0);
    // Past the end no clip is processed: its state stays as the end left it.
    const TPlayState s = c->PlayState();
    for (int b = 0; b < 10; ++b) {
        Block(t);
        EXPECT_LT(std::fabs(Out(t, 0)), 1e-6f);
    }
    EXPECT_EQ(c->PlayState(), s);
}

TEST_F(TimeLine, APositionRequestContinuesWholeAndTrimmedClipsAtTheCursor) {
    auto* t = Make(1, 1);
    auto* whole = Clip(t, File("w.wav", 48000), 0);
    auto* trimmed = Clip(t, File("t.wav", 96000), 0.1f);
    // 0.2 .. 0.6 of a 2 s file: 0.8 s, spanning 0.1 .. 0.9.
    trimmed->EndPos->SetValue(0.6f, false);
    trimmed->StartPos->SetValue(0.2f, false);
    Serve();
    EXPECT_NEAR(trimmed->GetDurationPc(), 0.8f, 1e-4);
    auto* ahead = Clip(t, File("h.wav", 24000), 0.45f); // not reached yet
    t->PlayBth->SetValueNoCallBack(1);
    for (int b = 0; b < 200; ++b)
        Block(t);
    ASSERT_EQ(whole->PlayState(), stPlay);
    ASSERT_EQ(trimmed->PlayState(), stPlay);
    ASSERT_NE(ahead->PlayState(), stPlay);
    t->CursorPosFader->SetValue(0.5f, false); // the inlet: a direct callback
    Block(t);
    EXPECT_EQ(V(t->CursorPosFader), 0.5f);
    EXPECT_EQ(V(t->posChangedTrigger), 1);
    const double advance = double(B) / 48000;
    EXPECT_NEAR(double(whole->PosDansEchDepart) / 48000, 0.5 + advance, 2e-3);
    // f = (0.5 - 0.1) / 0.8 of the selection: 0.2 + 0.5 x 0.4 of the file.
    EXPECT_NEAR(double(trimmed->PosDansEchDepart) / 96000, 0.4 + advance / 2, 2e-3);
    // The clip the cursor jumped into starts there, not at its beginning.
    EXPECT_EQ(ahead->PlayState(), stPlay);
    EXPECT_NEAR(double(ahead->PosDansEchDepart) / 24000, 0.1 + 2 * advance, 2e-3);
    Block(t);
    EXPECT_EQ(V(t->posChangedTrigger), 0);
    EXPECT_GT(V(t->CursorPosFader), 0.5f);
    // A click on the timeline panel asks the same way.
    t->Panel()->AskForCursorPosChange(0.75f);
    Block(t);
    EXPECT_NEAR(V(t->CursorPosFader), 0.75f, 1e-5);
    EXPECT_EQ(V(t->posChangedTrigger), 1);
}

TEST_F(TimeLine, APositionRepeatedOnTheInletAsksOnce) {
    auto* t = Make(1, 1);
    t->PlayBth->SetValueNoCallBack(1);
    Block(t);
    FeedTo(t->CursorPosFader, E{{0.5f}});
    Block(t);
    EXPECT_EQ(V(t->posChangedTrigger), 1);
    for (int b = 0; b < 10; ++b)
        Block(t);
    const float moved = V(t->CursorPosFader);
    FeedTo(t->CursorPosFader, E{{0.5f}}); // the same value again: no request
    Block(t);
    EXPECT_EQ(V(t->posChangedTrigger), 0);
    EXPECT_GT(V(t->CursorPosFader), moved);
    FeedTo(t->CursorPosFader, E{{0.25f}});
    Block(t);
    EXPECT_EQ(V(t->posChangedTrigger), 1);
    EXPECT_FLOAT_EQ(V(t->CursorPosFader), 0.25f);
}

TEST_F(TimeLine, PanningRoutesChannelsAroundTheOutletsAndSingleChannelKeepsTheFirst) {
    for (bool single : {false, true}) {
        auto* t = Make(2, 1);
        auto* c = Clip(t, File("s.wav", 48000, 8000, 16000, 2), 0);
        c->Panning = 2;
        c->SingleChannel = single ? LongBoolTrue : 0;
        t->PlayBth->SetValueNoCallBack(1);
        for (int b = 0; b < 20; ++b)
            Block(t);
        EXPECT_NEAR(Out(t, 1), 8000 / 32768.0f, 1e-3) << single;
        // The clip's settings hold its routing and no automatic fade.
        c->CreateSettings();
        EXPECT_GE(c->GetSettingIndex("panning position"), 0);
        EXPECT_LT(c->GetSettingIndex("auto fade time"), 0);
        if (single)
            EXPECT_LT(std::fabs(Out(t, 0)), 1e-6f);
        else
            EXPECT_NEAR(Out(t, 0), 16000 / 32768.0f, 1e-3);
    }
}

TEST_F(TimeLine, ClearAsksOnlyWhenThereAreClipsAndNoKeepsThem) {
    auto* t = Make();
    t->Clear(false);
    EXPECT_TRUE(Asked.empty());
    Clip(t, File("a.wav", 4800), 0);
    Answers = {mrNo};
    t->Clear(false);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Text, Translate("Clear the Timeline") + " ?");
    EXPECT_EQ(Asked[0].DefaultButton, int32_t(TMsgDlgBtn::mbNo));
    EXPECT_EQ(t->Items().size(), 1u);
    Answers = {mrYes};
    t->Clear(false);
    EXPECT_TRUE(t->Items().empty());
    Block(t); // nothing left to play
}

TEST_F(TimeLine, SectionsPerClipAndAPatchSavesTheSameAfterALoad) {
    OpenPatch({RegisterAudioOperatorModules});
    auto* t = dynamic_cast<TpgAudio_TimeLine*>(patch->AddModule(370, 0, 0, "", "", false, 2));
    ASSERT_NE(t, nullptr);
    Clip(t, File("a.wav", 4800), 0.25f)->Panning = 2;
    Clip(t, File("b.wav", 9600), 0.5f);
    t->Items()[1]->StartPos->SetValue(0.5f, false);
    Serve();
    TuMemIniFile first(""), second(""), sections("");
    t->SaveData(sections, "M12");
    EXPECT_EQ(sections.ReadInteger("M12", "CNT", -1), 2);
    EXPECT_TRUE(sections.SectionExists("M12-ELT-0"));
    EXPECT_TRUE(sections.SectionExists("M12-ELT-1"));
    EXPECT_FLOAT_EQ(float(sections.ReadFloat("M12-ELT-1", "XPOS", -1)), 0.5f);

    patch->SavePatchData(first, "PATCH");
    ASSERT_TRUE(patch->LoadPatchData(first, "PATCH"));
    auto* loaded = dynamic_cast<TpgAudio_TimeLine*>(patch->findModuleByIndex(0));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->Items().size(), 2u);
    EXPECT_FLOAT_EQ(loaded->Items()[0]->XPos, 0.25f);
    EXPECT_EQ(loaded->Items()[0]->Panning, 2);
    EXPECT_FLOAT_EQ(loaded->Items()[1]->StartPos->EVT->GetValue(), 0.5f);
    patch->SavePatchData(second, "PATCH");
    ExpectSameSaves(first, second);

    // Without "CNT" nothing is made; a clip section without its place keeps the clip where it was.
    sections.DeleteKey("M12", "CNT");
    loaded->LoadData(sections, "M12");
    EXPECT_TRUE(loaded->Items().empty());
    ClosePatch();
}

// The count a file gives makes only the clips whose sections it holds: a
// count of 100000 with no clip costs nothing, one with two clips makes two.
TEST_F(TimeLine, ACountBeyondTheClipsInTheFileMakesOnlyThoseClips) {
    OpenPatch({RegisterAudioOperatorModules});
    auto* t = dynamic_cast<TpgAudio_TimeLine*>(patch->AddModule(370, 0, 0, "", "", false, 2));
    ASSERT_NE(t, nullptr);
    auto file = TuMemIniFile::CreateForRead(std::string(TARVO_TEST_SOURCE_DIR) +
                                            "/tests/modules/reference/attack/timeline-count.ini");
    file->LoadValues();
    ASSERT_EQ(file->ReadInteger("M12", "CNT", 0), 100000);
    const double before = GetUsedMemoryGB();
    t->LoadData(*file, "M12");
    EXPECT_TRUE(t->Items().empty());
    EXPECT_LT(GetUsedMemoryGB() - before, 0.25) << "a count alone takes no memory";

    Clip(t, File("a.wav", 4800), 0.25f);
    Clip(t, File("b.wav", 9600), 0.5f);
    Serve();
    TuMemIniFile sections("");
    t->SaveData(sections, "M12");
    sections.WriteInteger("M12", "CNT", 100000);
    t->LoadData(sections, "M12");
    EXPECT_EQ(t->Items().size(), 2u);
    ClosePatch();
}

TEST_F(TimeLine, ALongerDurationKeepsTheClipsAtTheirTimes) {
    auto* t = Make(1, 10);
    auto* c = Clip(t, File("a.wav", 4800), 0.5f); // at 5 s
    t->DurationFader->SetValue(20, false);
    Serve();
    EXPECT_FLOAT_EQ(c->XPos, 0.25f);
    t->DurationFader->SetValue(4, false); // past the end: kept, not played
    Serve();
    EXPECT_FLOAT_EQ(c->XPos, 1.25f);
    t->PlayBth->SetValueNoCallBack(1);
    for (int b = 0; b < 3000 && t->tagSynchro == stPlay; ++b) {
        Block(t);
        ASSERT_NE(c->PlayState(), stPlay);
    }
}

TEST_F(TimeLine, TheBlockSeesEachChangeOfAClipsLengthAndOfTheDuration) {
    auto* t = Make(1, 10);
    auto* c = Clip(t, File("a.wav", 4800), 0);
    for (const auto& [len, ms] : {std::pair{100.0f, 10000.0},
                                  {100.0f, 10000.0},
                                  {2500.0f, 10000.0},
                                  {2500.0f, 5000.0},
                                  {0.0f, 5000.0},
                                  {300.0f, 0.0},
                                  {300.0f, 3000.0}}) {
        c->lengthms->EVT->SetArrayValue(0, len);
        EXPECT_EQ(c->BlockDurationPc(ms), c->DurationPcOf(ms)) << len << " " << ms;
    }
}

// A clip left playing on takes a short way through its block; every kind of
// change made meanwhile must still reach it. Three timelines play the same
// clip: A as it goes, B and U made to run every block in full (an edit noted
// on the clip before each). The change is made to A and B: A gives B's
// output bit for bit, and B differs from U (the change shows, where it
// changes what is heard).
TEST_F(TimeLine, EachKindOfChangeMidPlayReachesAClipPlayingOn) {
    const std::string f = Dir.Docs + "/wave.wav";
    WriteWavChannels(f, 96000, 48000, 2, [](int32_t i, int32_t c) {
        return int16_t(9000 * std::sin(0.013 * i * (c + 1)) + 1000 * ((i / 37) % 5));
    });
    struct TSide {
        TpgAudio_TimeLine* T = nullptr;
        TpgSampler_TimeLine* C = nullptr;
        TuMemIniFile Saved{""}; // the clip as saved with a gain of -10 dB
    };
    const struct {
        const char* what;
        std::function<void(TSide&)> change;
        bool heard = true;
    } cases[] = {
        {"gain", [](TSide& s) { s.C->GainFader->SetValue(-6, false); }},
        {"pitch", [](TSide& s) { s.C->pitch->SetValue(3, false); }},
        {"end moved behind the cursor", [](TSide& s) { s.C->EndPos->SetValue(0.05f, false); }},
        {"start moved past the cursor", [](TSide& s) { s.C->StartPos->SetValue(0.5f, false); }},
        {"reverse", [](TSide& s) { s.C->ReverseSwitch->SetValue(1, false); }},
        {"volume curve drawn", [](TSide& s) { s.C->Panel()->Curve(pcVolume).AddPoint(0.5f, -12); }},
        {"auto fade time set", [](TSide& s) { s.C->autoFadeTime = 2000; }},
        {"position asked on the timeline", [](TSide& s) { s.T->CursorPosFader->SetValue(0.4f, false); }},
        {"clip moved off the cursor", [](TSide& s) { s.C->XPos = 0.5f; }},
        {"clip loaded", [](TSide& s) { s.C->LoadData(s.Saved, "clip"); }},
        // Written as the settings write them, with no edit counted.
        {"panning moved", [](TSide& s) { s.C->Panning = 2; }},
        {"single channel set", [](TSide& s) { s.C->SingleChannel = 1; }},
        {"an output's cells moved", [](TSide& s) { s.T->output[0]->EVT->changeDataSize(64 * B); }, false},
    };
    auto same = [](const TEVT& a, const TEVT& b) {
        return a.Flen == b.Flen && (a.Flen <= 0 || std::memcmp(a.Pvalue, b.Pvalue, size_t(a.Flen) * 4) == 0);
    };
    for (const auto& k : cases) {
        TSide sides[3]; // A, B, U
        for (TSide& s : sides) {
            s.T = Make(2, 2);
            s.C = Clip(s.T, f, 0);
            ASSERT_NE(s.C, nullptr);
            s.C->GainFader->SetValue(-10, false);
            s.C->SaveData(s.Saved, "clip");
            s.C->GainFader->SetValue(0, false);
            s.T->PlayBth->SetValueNoCallBack(1);
        }
        TSide &a = sides[0], &b = sides[1], &u = sides[2];
        bool shows = false;
        int differsAt = -1;
        for (int n = 0; n < 300; ++n) {
            if (n == 100) {
                ASSERT_TRUE(a.C->LastBlockSteady()) << k.what;
                k.change(a);
                k.change(b);
            }
            TarvoSettings.EngineTickCountMs = TarvoSettings.EngineTickCountMs + BlockMs;
            b.C->NoteEdit();
            u.C->NoteEdit();
            for (TSide& s : sides)
                s.T->Process();
            ASSERT_FALSE(b.C->LastBlockSteady());
            for (size_t c = 0; c < 2; ++c) {
                if (differsAt < 0 && !same(*a.T->output[c]->EVT, *b.T->output[c]->EVT)) differsAt = n;
                shows |= !same(*b.T->output[c]->EVT, *u.T->output[c]->EVT);
            }
        }
        EXPECT_EQ(differsAt, -1) << k.what;
        EXPECT_EQ(shows, k.heard) << k.what;
    }
}

// A clip playing on keeps its file's sample pointers between blocks; when
// the wave's buffers change under it (resampled longer, which moves them;
// shorter, with the cursor reaching the new end; shorter than the cursor;
// read again from another file), the next block must read what the change
// left. A plays on, B runs every block in full: both give the same output,
// and the block after the change differs from the old samples there.
TEST_F(TimeLine, AClipPlayingOnReadsTheWavesNewBuffersTheNextBlock) {
    const std::string g = File("level.wav", 96000, 3000, -2000, 2);
    const struct {
        const char* what;
        std::function<void(TuWaveFile&)> change;
    } cases[] = {
        {"resampled longer", [](TuWaveFile& w) { w.ResampleInline(2); }},
        {"resampled shorter, the cursor reaching the end", [](TuWaveFile& w) { w.ResampleInline(0.1f); }},
        {"resampled shorter than the cursor", [](TuWaveFile& w) { w.ResampleInline(0.05f); }},
        {"read again from another file",
         [&](TuWaveFile& w) {
             bool ok = false;
             w.OpenForRead(g, ok);
             ASSERT_TRUE(ok);
             int64_t got = 0;
             ASSERT_TRUE(w.ReadSampleData(w.numSamples(), got));
             w.CloseFileR();
         }},
    };
    int index = 0;
    for (const auto& k : cases) {
        // A file of its own: the loaded waves are shared by name.
        const std::string f = Dir.Docs + "/wave" + std::to_string(index++) + ".wav";
        WriteWavChannels(f, 96000, 48000, 2, [](int32_t i, int32_t c) {
            return int16_t(9000 * std::sin(0.013 * i * (c + 1)) + 1000 * ((i / 37) % 5));
        });
        TpgAudio_TimeLine* t[2]; // A and B
        TpgSampler_TimeLine* c[2];
        for (int s = 0; s < 2; ++s) {
            t[s] = Make(2, 2);
            c[s] = Clip(t[s], f, 0);
            ASSERT_NE(c[s], nullptr);
            t[s]->PlayBth->SetValueNoCallBack(1);
        }
        std::vector<float> old;
        bool shows = false;
        for (int n = 0; n < 200; ++n) {
            if (n == 100) {
                ASSERT_TRUE(c[0]->LastBlockSteady()) << k.what;
                TuWaveFile* w = c[0]->Play.pwav;
                ASSERT_NE(w, nullptr);
                const int64_t at = c[0]->PosDansEchDepart;
                old.assign(w->PCM[0].begin() + at, w->PCM[0].begin() + at + B);
                k.change(*w);
                if (c[1]->Play.pwav != w) k.change(*c[1]->Play.pwav);
            }
            TarvoSettings.EngineTickCountMs = TarvoSettings.EngineTickCountMs + BlockMs;
            c[1]->NoteEdit();
            t[0]->Process();
            t[1]->Process();
            for (size_t o = 0; o < 2; ++o) {
                const TEVT &a = *t[0]->output[o]->EVT, &b = *t[1]->output[o]->EVT;
                ASSERT_EQ(a.Flen, b.Flen) << k.what;
                ASSERT_EQ(std::memcmp(a.Pvalue, b.Pvalue, size_t(a.Flen) * 4), 0) << k.what << " block " << n;
            }
            if (n == 100) shows = std::memcmp(c[1]->OutEVT(0)->Pvalue, old.data(), B * 4) != 0;
        }
        EXPECT_TRUE(shows) << k.what;
    }
}

// Clips playing on add themselves into the timeline's outputs as they write
// their block; each layout of channels must give what adding their outputs
// after full blocks gives, bit for bit: two clips on the same outputs, a
// stereo clip on one output (its channels in order), panning that wraps, a
// single channel, a mono clip on the third output.
TEST_F(TimeLine, ClipsPlayingOnSumIntoTheOutputsAsFullBlocksDo) {
    const std::string f = Dir.Docs + "/wave.wav", g = Dir.Docs + "/mono.wav";
    WriteWavChannels(f, 96000, 48000, 2, [](int32_t i, int32_t c) {
        return int16_t(9000 * std::sin(0.013 * i * (c + 1)) + 1000 * ((i / 37) % 5));
    });
    WriteWavChannels(g, 96000, 48000, 1, [](int32_t i, int32_t) { return int16_t(7000 * std::sin(0.021 * i)); });
    const struct {
        const char* what;
        int32_t outputs;
        std::string file;
        int32_t panning;
        bool single;
    } layouts[] = {
        {"stereo on two", 2, f, 1, false}, {"stereo on one", 1, f, 1, false}, {"panned, wrapping", 2, f, 2, false},
        {"single channel", 2, f, 1, true}, {"mono on the third", 3, g, 3, false},
    };
    // 37: blocks that end past the last whole group of values the adds take at once.
    for (const int32_t block : {B, 37}) {
        for (const auto& l : layouts) {
            SetEngineFormat(48000.0, block);
            TpgAudio_TimeLine* t[2];     // free, and every clip's block a full one
            TpgSampler_TimeLine* c[2][2]; // two clips on each
            for (int s = 0; s < 2; ++s) {
                t[s] = Make(l.outputs, 2);
                for (int k = 0; k < 2; ++k) {
                    c[s][k] = Clip(t[s], k == 0 ? l.file : f, 0);
                    ASSERT_NE(c[s][k], nullptr);
                    c[s][k]->Panning = l.panning;
                    c[s][k]->SingleChannel = l.single ? 1 : 0;
                }
                t[s]->PlayBth->SetValueNoCallBack(1);
            }
            bool steady = false;
            for (int n = 0; n < 200; ++n) {
                TarvoSettings.EngineTickCountMs = TarvoSettings.EngineTickCountMs + BlockMs;
                for (TpgSampler_TimeLine* k : c[1])
                    k->NoteEdit();
                t[0]->Process();
                t[1]->Process();
                steady |= c[0][0]->LastBlockSteady() && c[0][1]->LastBlockSteady();
                for (int32_t o = 0; o < l.outputs; ++o) {
                    const TEVT &a = *t[0]->output[size_t(o)]->EVT, &b = *t[1]->output[size_t(o)]->EVT;
                    ASSERT_EQ(a.Flen, block) << l.what;
                    ASSERT_EQ(b.Flen, block) << l.what;
                    ASSERT_EQ(std::memcmp(a.Pvalue, b.Pvalue, size_t(a.Flen) * 4), 0)
                        << l.what << " block " << n << " of " << block;
                }
            }
            EXPECT_TRUE(steady) << l.what << " of " << block;
        }
    }
}

// A clip playing on moves its panel's cursor on its own block of the
// refresh cycle and on no other, through changes of the cycle and of its id.
TEST_F(TimeLine, AClipPlayingOnShowsItsCursorOnItsBlockOfTheRefreshCycle) {
    TpgAudio_TimeLine* t = Make(2, 2);
    TpgSampler_TimeLine* c = Clip(t, File("long.wav", 96000), 0);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->Panel(), nullptr);
    t->PlayBth->SetValueNoCallBack(1);
    const int32_t savedMax = TarvoSettings.CptRefreshMax, savedAt = TarvoSettings.CptRefresh;
    const struct {
        int32_t cycle;
        bool newId;
    } steps[] = {{4, false}, {3, false}, {3, true}, {7, false}, {1, false}};
    int n = 0;
    for (const auto& s : steps) {
        TarvoSettings.CptRefreshMax = s.cycle;
        if (s.newId) c->recreateAllID();
        int steady = 0, shown = 0;
        for (int i = 0; i < 6 * s.cycle; ++i, ++n) {
            TarvoSettings.CptRefresh = n % s.cycle;
            const bool due = c->needCptRefresh();
            const float before = c->Panel()->CursorPos();
            Block(t);
            if (!c->LastBlockSteady()) continue;
            ++steady;
            shown += due;
            EXPECT_EQ(c->Panel()->CursorPos() != before, due) << "cycle " << s.cycle << " block " << n;
        }
        EXPECT_GE(steady, 4 * s.cycle) << "cycle " << s.cycle;
        EXPECT_GT(shown, 0) << "cycle " << s.cycle;
    }
    TarvoSettings.CptRefreshMax = savedMax;
    TarvoSettings.CptRefresh = savedAt;
}

// ---- the panels ----

class TimeLinePanels : public TimeLine {
  protected:
    void SetUp() override {
        TimeLine::SetUp();
        T = Make(2, 10);
        ASSERT_NE(T, nullptr);
        P = T->Panel();
        ASSERT_NE(P, nullptr);
        // A working width of 600 pixels.
        P->SetWidth(600 + 2 * P->GetBorderWidth());
        P->SetHeight(240);
        // One second of audio is a tenth of the timeline: 60 pixels.
        F = File("clip.wav", 48000);
    }
    TuTimeLineWavePanel* PanelOf(TpgSampler_TimeLine* C) { return C->ItemPanel(); }
    TpgSampler_TimeLine* At(float X, float Y = 0) {
        TpgSampler_TimeLine* c = T->CreateAndAddSampler(F, TPointF{X, Y}, true);
        EXPECT_NE(c, nullptr);
        return c;
    }
    float X0() const { return P->PosPCtoX(0); }
    TpgAudio_TimeLine* T = nullptr;
    TuTimeLinePanel* P = nullptr;
    std::string F;
};

TEST_F(TimeLinePanels, PastesLineUpEndToEndUntilTheirStartReaches0Point9) {
    EXPECT_EQ(P->Paste(), nullptr); // no clipboard yet
    EXPECT_TRUE(T->Items().empty());
    auto* c = At(X0() + 120);
    PanelOf(c)->CopyToClipboard();
    ASSERT_TRUE(std::filesystem::exists(P->GetClipboardFilename("")));
    std::vector<float> starts;
    for (int i = 0; i < 12; ++i) {
        TpgSampler_TimeLine* p = P->Paste();
        ASSERT_NE(p, nullptr) << i;
        starts.push_back(p->XPos);
        EXPECT_FLOAT_EQ(p->GetDurationPc(), 0.1f);
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(starts[size_t(i)], 0.1f * float(i), 1e-5) << i;
    EXPECT_FLOAT_EQ(starts[10], 0.9f);
    EXPECT_FLOAT_EQ(starts[11], 0.9f);
    // A clipboard without the clip's section or place makes nothing.
    {
        TuMemIniFile bad(P->GetClipboardFilename(""));
        bad.WriteInteger("OTHER", "CNT", 1);
        bad.UpdateFile();
    }
    const size_t n = T->Items().size();
    EXPECT_EQ(P->Paste(), nullptr);
    EXPECT_EQ(T->Items().size(), n);
}

TEST_F(TimeLinePanels, OnlyAudioFilesDropAndTheyBecomeClipsWhereDropped) {
    const std::string txt = Dir.Docs + "/notes.txt", flac = Dir.Docs + "/clip.flac";
    std::filesystem::copy_file(F, flac);
    std::FILE* f = std::fopen(txt.c_str(), "w");
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_FALSE(P->AcceptsDrop(txt));
    EXPECT_EQ(P->DropFile(txt, 100, 30), nullptr);
    EXPECT_TRUE(T->Items().empty());
    EXPECT_TRUE(P->AcceptsDrop(flac));
    P->Magnetic = 0;
    TpgSampler_TimeLine* c =
        P->DropFile(flac, X0() + 300, P->GetRealCaptionHeight() + 1.1f * P->GetLineHeight());
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->XPos, 0.5f, 1e-5);
    EXPECT_EQ(PanelOf(c)->numLine, 1);
    EXPECT_FALSE(P->CanShowCommentText());
}

TEST_F(TimeLinePanels, MagneticEdgesPullWithinTheThreshold) {
    auto* a = At(X0() + 200);
    const float right = PanelOf(a)->GetLeft() + PanelOf(a)->GetWidth();
    auto* b = At(right + 6);
    PanelOf(b)->ApplyMagnetic();
    EXPECT_FLOAT_EQ(PanelOf(b)->GetLeft(), right);
    auto* c = At(right + 75); // beyond the threshold of every edge
    PanelOf(c)->ApplyMagnetic();
    EXPECT_FLOAT_EQ(PanelOf(c)->GetLeft(), right + 75);
    auto* d = At(P->GetBorderWidth() + 4);
    PanelOf(d)->ApplyMagnetic();
    EXPECT_FLOAT_EQ(PanelOf(d)->GetLeft(), P->GetBorderWidth());
    PanelOf(d)->SetLeft(right + 83); // 8 px from c's start: starts align
    PanelOf(d)->ApplyMagnetic();
    EXPECT_FLOAT_EQ(PanelOf(d)->GetLeft(), right + 75);
}

TEST_F(TimeLinePanels, GridSnapsToDivisionsAndLinesHoldDragsBeyondThem) {
    P->SnaptoGrid = LongBoolTrue;
    P->Magnetic = 0;
    const float step = 600.0f / 64; // 9.375
    auto* c = At(X0() + 5 * step + 3, P->GetRealCaptionHeight() + 500);
    TuTimeLineWavePanel* w = PanelOf(c);
    w->SnapToGrid();
    EXPECT_FLOAT_EQ(w->GetLeft(), X0() + 5 * step);
    EXPECT_EQ(w->numLine, 3); // below the last line
    w->SetTop(-80);
    w->SnapToGrid();
    EXPECT_EQ(w->numLine, 0);
    w->SetLeft(X0() + 7 * step - 4);
    w->SnapToGrid();
    c->SetXYInfos();
    EXPECT_FLOAT_EQ(w->GetLeft(), X0() + 7 * step);
    EXPECT_NEAR(c->XPos, 7.0f / 64, 1e-5);

    // 4 to 8 lines: half the height, the same line index.
    w->SetLine(2);
    P->FnbVGridDivisions = 8;
    P->CallBack(P, 0, idTimeLineNbLines, 0);
    EXPECT_EQ(w->numLine, 2);
    const float h = P->GetWorkingHeight() / 8;
    EXPECT_FLOAT_EQ(w->GetHeight(), h);
    EXPECT_FLOAT_EQ(w->GetTop(), P->GetRealCaptionHeight() + 2 * h);
    EXPECT_NEAR(c->YPos, 0.25f, 1e-5);
}

TEST_F(TimeLinePanels, ClipCommandsCopyPasteDuplicateCutAndTrash) {
    auto* a = At(X0() + 60);
    a->XPos = 0.1f;
    PanelOf(a)->CallBack(PanelOf(a), 0, idItemCopy, 0);
    PanelOf(a)->CallBack(PanelOf(a), 0, idItemPaste, 0);
    ASSERT_EQ(T->Items().size(), 2u);
    EXPECT_NEAR(T->Items()[1]->XPos, 0.2f, 1e-5); // where the copied clip ends
    EXPECT_EQ(T->Items()[1]->FilesList->Count(), 1);
    auto* b = T->Items()[1];
    PanelOf(b)->CallBack(PanelOf(b), 0, idItemDuplicate, 0);
    ASSERT_EQ(T->Items().size(), 3u);
    EXPECT_NEAR(T->Items()[2]->XPos, 0.3f, 1e-5);
    PanelOf(a)->CallBack(PanelOf(a), 0, idItemCut, 0);
    ASSERT_EQ(T->Items().size(), 2u);
    EXPECT_EQ(T->Items()[0], b);
    auto* pasted = P->Paste(); // the cut clip
    ASSERT_NE(pasted, nullptr);
    ASSERT_EQ(T->Items().size(), 3u);
    PanelOf(pasted)->ProcessSendToTrash(nullptr);
    EXPECT_EQ(T->Items().size(), 2u);
    PanelOf(b)->CallBack(PanelOf(b), 0, idItemDelete, 0);
    ASSERT_EQ(T->Items().size(), 1u);
    T->PlayBth->SetValueNoCallBack(1);
    Block(T); // the played list holds only what is left
}

TEST_F(TimeLinePanels, LeftTrimKeepsTheAudioInPlaceAndStopsAtTheFileEnds) {
    auto* c = At(X0() + 120);
    TuTimeLineWavePanel* w = PanelOf(c);
    ASSERT_FLOAT_EQ(c->GetTotalWidth(), 60);
    float left = w->GetLeft(), start = w->StartPos;
    EXPECT_TRUE(w->DragLeftEdge(left, start, 15)); // a quarter of the file
    EXPECT_FLOAT_EQ(w->GetLeft(), X0() + 135);
    EXPECT_FLOAT_EQ(w->StartPos, 0.25f);
    EXPECT_NEAR(c->XPos, 0.225f, 1e-5);
    EXPECT_FALSE(w->DragLeftEdge(left, start, -30)); // before the file's start
    EXPECT_FLOAT_EQ(w->StartPos, 0.25f);
    EXPECT_FALSE(w->DragLeftEdge(left, start, 45)); // at the file's end
    EXPECT_FLOAT_EQ(w->GetLeft(), X0() + 135);
    EXPECT_TRUE(w->DragRightEdge(30)); // from the selection's start
    EXPECT_FLOAT_EQ(w->EndPos, 0.75f);
    EXPECT_FALSE(w->DragRightEdge(60));
    Serve();
    EXPECT_NEAR(c->GetDurationPc(), 0.05f, 1e-4);
}

TEST_F(TimeLinePanels, ClipsFollowTheZoomDownToOnePercentAndTheLines) {
    auto* c = At(X0());
    c->XPos = 0.5f; // 1 s at 5 s of 10
    P->DisplayStartPos = 0.5f;
    P->DisplayEndPos = 0.5001f;
    P->ZoomChanged();
    TuTimeLineWavePanel* w = PanelOf(c);
    EXPECT_FLOAT_EQ(w->GetLeft(), P->GetBorderWidth());
    EXPECT_NEAR(w->GetWidth(), 600 * 0.1f / 0.01f, 1e-2);
    P->DisplayStartPos = 0.25f;
    P->DisplayEndPos = 0.75f;
    P->FnbVGridDivisions = 0;
    c->YPos = 0;
    c->UpdateSizeAndPos();
    EXPECT_FLOAT_EQ(w->GetLeft(), P->GetBorderWidth() + 300);
    EXPECT_FLOAT_EQ(w->GetWidth(), 120);
    EXPECT_FLOAT_EQ(w->GetHeight(), P->GetWorkingHeight());
}

TEST_F(TimeLinePanels, AutoShowVolumeCurveOffLeavesTheCurvesAlone) {
    auto* a = At(X0());
    auto* b = At(X0() + 100);
    PanelOf(a)->ShowVolumeCurveIfAuto();
    EXPECT_TRUE(PanelOf(a)->Curve(0).visible);
    EXPECT_EQ(PanelOf(a)->CurveCount(), 1);
    T->AutoShowVolumeCurve = 0;
    PanelOf(b)->ShowVolumeCurveIfAuto();
    EXPECT_FALSE(PanelOf(b)->Curve(0).visible);
    EXPECT_TRUE(PanelOf(a)->Curve(0).visible);
}

} // namespace
} // namespace tarvo::testing
