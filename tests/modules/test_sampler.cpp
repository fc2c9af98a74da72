// The sampler modules with real files: voices from MIDI (round robin, velocity
// 0, all notes off), pause, the bar-counting synchro mode, the recorder's
// take length, its self-stop, zero-crossing edges and overdub, a saved take
// read back by sox, names from inlets and from the prefix kept in their
// folders, and a patch with a sampler saving the same after a load.
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/model/uLockers.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgAudioSampler.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/FileListTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

constexpr int32_t SamplerBlock = 64;

class SamplerModule : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        SetEngineFormat(48000.0, SamplerBlock);
        ASSERT_TRUE(Dir.Made());
    }
    void TearDown() override {
        ClosePatch();
        InstallMasterSynchro(nullptr);
        Master.reset();
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    TpgAudio_Sampler_MIDI_Legacy* Make(int32_t Num, int32_t Channels = 2) {
        auto* s = dynamic_cast<TpgAudio_Sampler_MIDI_Legacy*>(MakeNum(Num, Channels));
        EXPECT_NE(s, nullptr);
        return s;
    }
    std::string Wav(const std::string& Name, int32_t Frames, int16_t Level = 1000) {
        const std::string p = Dir.Docs + "/" + Name;
        WriteWav(p, Frames, 48000, 1, Level);
        return p;
    }
    static void Midi(TpgAudio_Sampler_MIDI_Legacy* S, std::initializer_list<TMIDI> Ms) {
        TEVT& e = *S->MIDIIn->EVT;
        e.setLen(int32_t(Ms.size()));
        int32_t i = 0;
        for (const TMIDI& m : Ms)
            e.SetMIDIArrayValue(i++, m);
    }
    // One block; the inlet's MIDI is consumed like a wire's.
    static void Block(TpgAudio_Sampler_MIDI_Legacy* S) {
        S->Process();
        S->MIDIIn->EVT->setLen(0);
    }
    static int ActiveVoices(const TpgAudio_Sampler_MIDI_Legacy* S) {
        int n = 0;
        for (const auto& v : S->TabEncours)
            n += v && v->Active && !v->cestFini ? 1 : 0;
        return n;
    }
    static float Peak(const TEVT& E) {
        float m = 0;
        for (int32_t i = 0; i < E.Flen; ++i)
            m = std::max(m, std::fabs(E.Pvalue[i]));
        return m;
    }
    static void Feed(TpgAudio_Sampler_MIDI_Legacy* S, float (*F)(int64_t), int64_t& At) {
        for (TuVuMeter* in : S->Input) {
            in->EVT->setLen(SamplerBlock);
            for (int32_t i = 0; i < SamplerBlock; ++i)
                in->EVT->Pvalue[i] = F(At + i);
        }
        At += SamplerBlock;
    }
    static TuWaveFile& Take(TpgAudio_Sampler_MIDI_Legacy* S) { return *S->RecWave->theWave; }
    // A recorder without zero crossings whose take holds Blocks blocks of V.
    TpgAudio_Sampler_MIDI_Legacy* RecorderWith(float V, int Blocks, float MaxSec = 1) {
        auto* r = Make(258, 1);
        r->ZeroCross = 0;
        r->MaxRecTime->SetValue(MaxSec, false);
        r->ChangeMaxRecTime();
        static float Level;
        Level = V;
        int64_t at = 0;
        r->RecSwitch->SetValue(1, false);
        for (int i = 0; i < Blocks; ++i) {
            Feed(
                r, [](int64_t) { return Level; }, at);
            Block(r);
        }
        r->RecSwitch->SetValue(0, false);
        Feed(
            r, [](int64_t) { return Level; }, at);
        Block(r);
        return r;
    }

    TTempDocuments Dir{"sampler"};
    std::unique_ptr<TuSynchroPanel> Master;
};

TEST_F(SamplerModule, VoicesFollowNotesRoundRobinVelocityZeroAndAllNotesOff) {
    auto* s = Make(346);
    s->AddFile(Wav("a.wav", 48000));
    ASSERT_EQ(s->FilesList->filesCount, 1);
    ASSERT_EQ(s->FilesListComboBox->getItemIndex(), 0);
    ASSERT_EQ(s->polyphony->EVT->GetValue(), 4);
    // Five note-ons with four voices: the fifth takes the first note's voice.
    Midi(
        s,
        {{0, 0x90, 60, 127}, {0, 0x90, 62, 127}, {0, 0x90, 64, 127}, {0, 0x90, 65, 127}, {0, 0x90, 67, 127}});
    Block(s);
    EXPECT_EQ(ActiveVoices(s), 4);
    EXPECT_FLOAT_EQ(s->TabEncours[1]->NoteDepart, 67 / 120.0f);
    for (int j : {2, 3, 0})
        EXPECT_FLOAT_EQ(s->TabEncours[size_t(j)]->NoteDepart, (j == 2 ? 62 : j == 3 ? 64 : 65) / 120.0f);
    EXPECT_EQ(s->IsPlayingSwitch->EVT->GetValue(), 1);
    EXPECT_GT(Peak(*s->OutPut[0]->EVT), 0.05f);
    // A note-on of velocity 0 is a note-off.
    Midi(s, {{0, 0x90, 64, 0}});
    Block(s);
    EXPECT_EQ(ActiveVoices(s), 3);
    EXPECT_FALSE(s->TabEncours[3]->Active);
    // With "pause" on the outputs are silent and nothing plays.
    s->PauseSwitch->SetValue(1, false);
    Block(s);
    EXPECT_LT(Peak(*s->OutPut[0]->EVT), 1e-6f);
    EXPECT_EQ(s->IsPlayingSwitch->EVT->GetValue(), 0);
    s->PauseSwitch->SetValue(0, false);
    // Controller 123 releases every voice; the block after it is silent.
    Midi(s, {{0, 0xB0, 123, 0}});
    Block(s);
    EXPECT_EQ(ActiveVoices(s), 0);
    Block(s);
    EXPECT_LT(Peak(*s->OutPut[0]->EVT), 1e-6f);
    EXPECT_EQ(s->IsPlayingSwitch->EVT->GetValue(), 0);
}

TEST_F(SamplerModule, NextFileModeAndTwoBarsSynchro) {
    Master = std::make_unique<TuSynchroPanel>(nullptr, 0, 0, 300, 65);
    InstallMasterSynchro(Master.get());
    auto* s = Make(346);
    s->AddFile(Wav("a.wav", 4800));
    s->AddFile(Wav("b.wav", 4800));
    s->AddFile(Wav("c.wav", 4800));
    s->playMode->setItemIndex(1);    // next file
    s->SynchroMode->setItemIndex(8); // 2 bars
    std::vector<int32_t> files;
    for (int bar = 0; bar < 6; ++bar) {
        Master->CycleLed->SetValueNoCallBack(1);
        Block(s);
        Master->CycleLed->SetValueNoCallBack(0);
        for (int i = 0; i < 3; ++i)
            Block(s);
        files.push_back(s->FilesListComboBox->getItemIndex());
        // Whatever the polyphony, one voice in a next-file mode.
        EXPECT_LE(ActiveVoices(s), 1);
    }
    // A trigger on every second bar, each taking the next file.
    EXPECT_EQ(files, (std::vector<int32_t>{0, 0, 1, 1, 2, 2}));
}

TEST_F(SamplerModule, NamesFromInletsStayInsideTheAllowedFolders) {
    auto* s = Make(346);
    const std::string outside = Dir.Outside + "/o.wav";
    WriteWav(outside, 480);
    s->AddFile(outside);
    s->AddFile(Dir.Docs + "/../elsewhere/o.wav");
    std::filesystem::create_directories(Dir.Docs + "/d.wav");
    s->AddFile(Dir.Docs + "/d.wav"); // a folder, not a file
    EXPECT_EQ(s->FilesList->Count(), 0);
    const std::string in = Wav("in.wav", 480);
    s->AddFileList(in); // one name without a comma
    EXPECT_EQ(s->FilesList->Count(), 1);
    s->AddFileList(in); // the same list again: nothing happens
    EXPECT_EQ(s->FilesList->Count(), 1);
}

TEST_F(SamplerModule, TakeLengthIsWholeBlocksAndRewriteStopsItself) {
    EXPECT_EQ(MaxRecFrames(15, 48000, 512), 719872);
    EXPECT_EQ(MaxRecFrames(0.0001, 48000, 64), 64); // never below one block
    auto* r = Make(258, 1);
    r->ZeroCross = 0;
    r->MaxRecTime->SetValue(0.01f, false); // 480 frames: 8 blocks of 64
    r->CallBack(r, MsgControl, r->MaxRecTime->CallBackID, 0);
    ASSERT_EQ(r->maxRecSample, 512);
    r->RecSwitch->SetValue(1, false);
    int64_t at = 0;
    for (int i = 0; i < 12; ++i) {
        Feed(
            r, [](int64_t) { return 0.5f; }, at);
        Block(r);
        // "rewrite" without "rec & play": the sampler is silent while recording.
        EXPECT_LT(Peak(*r->OutPut[0]->EVT), 1e-6f) << i;
    }
    EXPECT_EQ(Take(r).numSamples(), 512);
    EXPECT_FALSE(r->RecSwitch->IsOn());
    EXPECT_EQ(r->RecState, rsNone);
    // The end of the full take fades out; the rest is the input.
    EXPECT_FLOAT_EQ(Take(r).PCM[0][300], 0.5f);
    EXPECT_LT(std::fabs(Take(r).PCM[0][511]), 0.01f);
}

TEST_F(SamplerModule, ZeroCrossingTakeStartsAndEndsAtSignChanges) {
    auto* r = Make(258, 1);
    r->MaxRecTime->SetValue(1, false);
    r->ChangeMaxRecTime();
    r->RecSwitch->SetValue(1, false);
    // A sine of period 100 starting at a quarter period: its first sign change is at 25.
    auto sine = [](int64_t i) { return float(std::sin(2 * M_PI * (double(i) + 25.0) / 100.0)); };
    static decltype(sine)* f = &sine;
    int64_t at = 0;
    for (int i = 0; i < 10; ++i) {
        Feed(
            r, [](int64_t i) { return (*f)(i); }, at);
        Block(r);
        // The silenced start is the recorder's copy: the inlet keeps what it was fed.
        if (i == 0) {
            EXPECT_FLOAT_EQ(r->Input[0]->EVT->Pvalue[0], sine(0));
        }
    }
    r->RecSwitch->SetValue(0, false);
    Feed(
        r, [](int64_t i) { return (*f)(i); }, at);
    Block(r);
    const TuWaveFile& w = Take(r);
    ASSERT_EQ(w.numSamples(), 640);
    for (int64_t i = 0; i < 25; ++i)
        EXPECT_EQ(w.PCM[0][size_t(i)], 0.0f) << i;
    EXPECT_FLOAT_EQ(w.PCM[0][26], sine(26));
    // The last sign change of 640 samples is at 625: nothing sounds after it.
    for (int64_t i = 627; i < 640; ++i)
        EXPECT_EQ(w.PCM[0][size_t(i)], 0.0f) << i;
    EXPECT_FLOAT_EQ(w.PCM[0][620], sine(620));
}

TEST_F(SamplerModule, OverdubKeepsOrReplacesByFeedback) {
    const struct { float FeedbackDb, Want; } cases[] = {{0, 0.75f}, {-84, 0.5f}, {-6.0206f, 0.625f}};
    for (const auto& c : cases) {
        auto* r = RecorderWith(0.25f, 8);
        ASSERT_EQ(Take(r).numSamples(), 512);
        r->recmode->setItemIndex(rmOverdub);
        r->OverdubFeedback->SetValue(c.FeedbackDb, false);
        r->RecSwitch->SetValue(1, false);
        int64_t at = 0;
        for (int i = 0; i < 6; ++i) {
            Feed(
                r, [](int64_t) { return 0.5f; }, at);
            Block(r);
        }
        // Blocks 1..5 of the take were written over (block 0 has the start curve).
        EXPECT_NEAR(Take(r).PCM[0][200], c.Want, 1e-5f) << c.FeedbackDb;
        EXPECT_EQ(Take(r).numSamples(), 512) << "an overdub keeps the length";
    }
}

// "append" shapes the first block of the appended take, not the start of the
// earlier one.
TEST_F(SamplerModule, AppendFadesInTheAppendedTake) {
    auto* r = RecorderWith(0.25f, 4);
    ASSERT_EQ(Take(r).numSamples(), 256);
    const float before = Take(r).PCM[0][10];
    r->recmode->setItemIndex(rmAppend);
    r->RecSwitch->SetValue(1, false);
    int64_t at = 0;
    for (int i = 0; i < 4; ++i) {
        Feed(
            r, [](int64_t) { return 0.5f; }, at);
        Block(r);
    }
    EXPECT_EQ(Take(r).numSamples(), 512);
    EXPECT_FLOAT_EQ(Take(r).PCM[0][10], before);
    EXPECT_FLOAT_EQ(Take(r).PCM[0][100], 0.25f);
    EXPECT_LT(Take(r).PCM[0][256], 0.05f);
    EXPECT_FLOAT_EQ(Take(r).PCM[0][400], 0.5f);
}

TEST_F(SamplerModule, SavedTakeReadsBackAndThePrefixStaysInItsFolder) {
    auto* r = RecorderWith(0.25f, 8);
    const std::string folder = Dir.Docs + "/takes";
    r->SaveDefaultDirectory = folder;
    r->SaveRandPrefix = "../x";
    r->SaveRandLongFileName = 0;
    const std::string path = r->SaveFileRandom();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(folder));
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_FALSE(std::filesystem::exists(Dir.Docs + "/x.wav"));
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "no temporary file is left";
    // sox reads what was written: one channel, 512 frames at 48 kHz, the level.
    auto run = [](const std::string& Cmd) {
        std::string out;
        FILE* p = ::popen(Cmd.c_str(), "r");
        if (!p) return out;
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
        return out;
    };
    EXPECT_EQ(run("soxi -c '" + path + "'"), "1\n");
    EXPECT_EQ(run("soxi -s '" + path + "'"), "512\n");
    EXPECT_EQ(run("soxi -r '" + path + "'"), "48000\n");
    const std::string stat = run("sox '" + path + "' -n trim 200s 100s stat 2>&1");
    EXPECT_NE(stat.find("Maximum amplitude:     0.250000"), std::string::npos) << stat;
    // Added to the list and selected.
    EXPECT_EQ(r->FilesList->Count(), 1);
    EXPECT_EQ(r->FilesListComboBox->getItemIndex(), 0);
}

TEST_F(SamplerModule, SaveNameWithAListFileSelectedWritesNothing) {
    auto* r = RecorderWith(0.25f, 2);
    r->AddFile(Wav("a.wav", 480));
    ASSERT_EQ(r->FilesListComboBox->getItemIndex(), 0);
    EXPECT_FALSE(r->SaveFileName());
    EXPECT_EQ(r->FilesList->Count(), 1);
}

// "send by email" with the take as the current sample saves it first; with no
// address or no mail service it says so and asks for no file, saves nothing.
TEST_F(SamplerModule, SendByEmailWithoutAnAddressOrAMailServiceSavesNothing) {
    const TAudioFileServices saved = AudioFileServices();
    int saveAsked = 0;
    UiDialogs::SetResponder([&](const TDialogRequest& q) {
        saveAsked += q.Kind == TDialogKind::SaveFile;
        TDialogAnswer a;
        a.Result = mrCancel;
        return a;
    });
    const struct {
        const char* Address;
        bool ServiceSet;
    } cases[] = {{"a@b.c", false}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address);
        auto* r = RecorderWith(0.25f, 2);
        ASSERT_EQ(r->FilesList->Count(), 0) << "the take is the only sample, the current one";
        r->MailAddress = c.Address;
        int refusals = 0;
        AudioFileServices().CloudRefused = [&, set = c.ServiceSet]() -> std::string {
            ++refusals;
            return set ? "" : "no mail service is set";
        };
        saveAsked = 0;
        EXPECT_FALSE(r->SendFileByEMail());
        EXPECT_EQ(saveAsked, 0) << "no file is asked for, nothing saved";
        if (!c.ServiceSet) {
            EXPECT_EQ(refusals, 1) << "the person is told once";
        }
    }
    UiDialogs::SetResponder(nullptr);
    AudioFileServices() = saved;
}

// A running engine holds the main audio lock for each block and waits there for
// the patch's lock; the sampler's list takes the main audio lock as it loads.
// Loading must not hold the patch's lock against a block already waiting.
TEST_F(SamplerModule, LoadingASamplerPatchWhileBlocksRunNeverDeadlocks) {
    OpenPatch({RegisterAudioOperatorModules});
    auto* s = dynamic_cast<TpgAudio_Sampler_MIDI_Legacy*>(patch->AddModule(258, 0, 0, "", "", false, 2));
    ASSERT_NE(s, nullptr);
    s->AddFile(Wav("a.wav", 480));
    TuMemIniFile saved("");
    patch->SavePatchData(saved, "PATCH");
    std::atomic<bool> stop{false}, done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 400 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) {
            std::fprintf(stderr, "a patch load and a block wait for each other\n");
            std::abort();
        }
    });
    std::thread engine([&] {
        while (!stop) {
            Lock(Lockers.MainAudioLock, nullptr);
            TarvoSettings.EngineCount = TarvoSettings.EngineCount + 1;
            patch->Process(false);
            UnLock(Lockers.MainAudioLock);
        }
    });
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(patch->LoadPatchData(saved, "PATCH"));
    stop = true;
    engine.join();
    done = true;
    watchdog.join();
    EXPECT_FALSE(patch->loading()); // the mark ends with the load
    ClosePatch();
}

TEST_F(SamplerModule, PatchWithASamplerSavesTheSameAfterALoad) {
    OpenPatch({RegisterAudioOperatorModules});
    TuModule* m = patch->AddModule(258, 0, 0, "", "", false, 2);
    ASSERT_NE(m, nullptr);
    auto* s = dynamic_cast<TpgAudio_Sampler_MIDI_Legacy*>(m);
    ASSERT_NE(s, nullptr);
    s->AddFile(Wav("a.wav", 480));
    s->AddFile(Wav("b.wav", 480));
    s->StartPos->SetValue(10, false);
    s->SynchroMode->setItemIndex(1);
    TuMemIniFile first(""), second("");
    patch->SavePatchData(first, "PATCH");
    ASSERT_TRUE(patch->LoadPatchData(first, "PATCH"));
    auto* loaded = dynamic_cast<TpgAudio_Sampler_MIDI_Legacy*>(patch->findModuleByIndex(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->FilesList->Count(), 2);
    EXPECT_EQ(loaded->SynchroMode->getItemIndex(), 1);
    EXPECT_EQ(int32_t(loaded->Input.size()), 2);
    patch->SavePatchData(second, "PATCH");
    EXPECT_EQ(first.GetHash(), second.GetHash());
    TStringList a, b;
    first.GetStrings(a);
    second.GetStrings(b);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            ADD_FAILURE() << (i < a.size() ? a[i] : "") << " | " << (i < b.size() ? b[i] : "");
    ClosePatch();
}

// A patch names its sounds as its document does: a sound under the
// document's folder by its path from there, a sound of the bundle in the
// bundle's "./Contents" form, any other by its full path. Moved with its
// folder, the patch finds its own sound again, not a namesake; a document of
// an older build, whose full paths still hold, opens as it did.
TEST_F(SamplerModule, SavedSoundsFollowTheirDocumentAndTheBundle) {
    const std::string savedApp = TarvoSettings.ApplicationPath;
    TarvoSettings.ApplicationPath = Dir.Root + "/Bundle";
    const std::string show = Dir.Docs + "/show", moved = Dir.Docs + "/moved";
    for (const std::string& d : {show + "/Sounds/A", show + "/Sounds/B", Dir.Root + "/Bundle/Contents/Resources"})
        std::filesystem::create_directories(d);
    // Two sounds of one name: only the stored path tells them apart.
    WriteWav(show + "/Sounds/A/Bell.wav", 480, 48000, 1, 1000);
    WriteWav(show + "/Sounds/B/Bell.wav", 960, 48000, 1, 1000);
    const std::string bundled = Dir.Root + "/Bundle/Contents/Resources/Tone.wav";
    const std::string outside = Wav("outside.wav", 480);
    WriteWav(bundled, 480, 48000, 1, 1000);

    OpenPatch({RegisterAudioOperatorModules});
    auto* s = dynamic_cast<TpgAudio_Sampler_MIDI_Legacy*>(patch->AddModule(258, 0, 0, "", "", false, 2));
    ASSERT_NE(s, nullptr);
    for (const std::string& f : {show + "/Sounds/B/Bell.wav", bundled, outside})
        s->AddFile(f);
    const std::string document = show + "/show.pat";
    std::unique_ptr<TuMemIniFile> out = InitSaveDataRewrite(document, false);
    ASSERT_NE(out, nullptr);
    patch->SavePatchData(*out, "PATCH");
    ASSERT_TRUE(FinalSaveData(std::move(out), document, false));
    EXPECT_EQ(s->FilesList->Items()[0], show + "/Sounds/B/Bell.wav") << "the list keeps its full paths";

    std::string text;
    {
        std::ifstream in(document);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(text.find("DISPLAY_0=Sounds/B/Bell.wav"), std::string::npos) << text;
    EXPECT_NE(text.find("DISPLAY_1=./Contents/Resources/Tone.wav"), std::string::npos);
    EXPECT_NE(text.find("DISPLAY_2=" + outside), std::string::npos);

    // The folder moves; the same document from an older build names every item by its full path.
    std::filesystem::rename(show, moved);
    {
        std::ofstream old(moved + "/old.pat");
        size_t at;
        std::string oldText = text;
        while ((at = oldText.find("=Sounds/B/")) != std::string::npos)
            oldText.replace(at, 1, "=" + moved + "/");
        old << oldText;
    }
    const struct {
        const char* File;
        std::string Want;
    } cases[] = {{"show.pat", moved + "/Sounds/B/Bell.wav"}, {"old.pat", moved + "/Sounds/B/Bell.wav"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        std::unique_ptr<TuMemIniFile> in = InitLoadData(moved + "/" + c.File, false);
        ASSERT_NE(in, nullptr);
        ASSERT_TRUE(patch->LoadPatchData(*in, "PATCH"));
        FinalLoadData(in, false);
        auto* loaded = dynamic_cast<TpgAudio_Sampler_MIDI_Legacy*>(patch->findModuleByIndex(0));
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->FilesList->Count(), 3);
        EXPECT_EQ(loaded->FilesList->Items()[0], c.Want);
        EXPECT_EQ(loaded->FilesList->Items()[1], bundled);
        EXPECT_EQ(loaded->FilesList->Items()[2], outside);
        ASSERT_FALSE(loaded->FilesList->waves.empty());
        EXPECT_NEAR(loaded->FilesList->waves[0]->RealDurationMs(), 20.0, 0.5) << "its own sound, not the namesake";
    }
    ClosePatch();
    TarvoSettings.ApplicationPath = savedApp;
}

// List edits on the main thread while blocks run, as the engine runs them
// (under MainAudioLock): a block never reads a sample the list has freed.
TEST_F(SamplerModule, ListEditsRaceARunningSampler) {
    auto* s = Make(346);
    const std::string a = Wav("a.wav", 4800), b = Wav("b.wav", 2400);
    s->SynchroMode->setItemIndex(1); // loop
    s->playMode->setItemIndex(1);    // next file
    std::atomic<bool> stop{false};
    std::thread engine([&] {
        while (!stop.load()) {
            TLockedScope lock(Lockers.MainAudioLock);
            TPatchLock patch(*s);
            s->Process();
        }
    });
    for (int i = 0; i < 100; ++i) {
        s->AddFile(a);
        s->AddFile(b);
        s->FilesListComboBox->setItemIndex(i % 2);
        s->CallBack(s, MsgControl, s->ClearLastSampleButton->CallBackID, 0);
        if (i % 5 == 4) s->CallBack(s, MsgControl, s->ClearSamplesListButton->CallBackID, 0);
    }
    stop = true;
    engine.join();
    EXPECT_EQ(s->FilesList->filesCount, s->FilesList->Count());
}

} // namespace
} // namespace tarvo::testing
