// The samplers' audio list beyond the commands: time-stretching through the
// rubberband program, the external editor and its watcher, and the main
// audio lock, which the slow steps never hold.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "controls/base/uControlServices.h"
#include "core/base/uPolicies.h"
#include "core/files/uStretchedFileName.h"
#include "core/model/uLockers.h"
#include "modules/filelists/uAudioStretchPanel.h"
#include "tests/modules/FileListTestSupport.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether the calling thread leaves the lock free: another thread can take it.
// The engine of a test holds it now and then for a moment, so a few tries
// over 20 ms tell its short holds from a step that holds it throughout.
bool LockIsFree() {
    return std::async(std::launch::async,
                      [] {
                          for (int i = 0; i < 100; ++i) {
                              if (TryLock(Lockers.MainAudioLock, nullptr)) {
                                  UnLock(Lockers.MainAudioLock);
                                  return true;
                              }
                              std::this_thread::sleep_for(std::chrono::microseconds(200));
                          }
                          return false;
                      })
        .get();
}

TEST(StretchedNames, NameArgumentsAndParseBack) {
    const TStretchParams p{2, 0, 4, 8, 120, 5};
    const std::string n = StretchedFileName("/a/b.wav", p);
    EXPECT_EQ(n, "/a/b.wav.tarvostretch@2.000000@0.0000@4@8@120.00@5.000.wav");
    EXPECT_EQ(StretchedFileName("/s/loop.wav", {1.25f, -2, 4, 8, 120, 3.2f}),
              "/s/loop.wav.tarvostretch@1.250000@-2.0000@4@8@120.00@3.200.wav");
    EXPECT_EQ(RubberBandArguments("/a/b.wav", n, 1.0f / 2, 0, 4),
              (std::vector<std::string>{"-t", "0.5", "-p", "0", "-c", "5", "/a/b.wav", n}));
    struct {
        float v;
        const char* text;
    } numbers[] = {{1.0f / 1.25f, "0.800000011920929"}, {2, "2"}, {-2, "-2"}, {0.1f, "0.100000001490116"}};
    for (const auto& c : numbers)
        EXPECT_EQ(FormatSingleG15(c.v), c.text);
    TStretchParams q;
    ASSERT_TRUE(ParseStretchedFileName(n, q));
    EXPECT_EQ(q.Speed, 2);
    EXPECT_EQ(q.Mode, 4);
    EXPECT_EQ(q.Beats, 8);
    EXPECT_EQ(q.Tempo, 120);
    EXPECT_EQ(q.Duration, 5);
    // A comma as separator is read too; an unreadable number gives 0.
    ASSERT_TRUE(ParseStretchedFileName("/a/b.wav.tarvostretch@1,5@x@2@4@90,5@1.wav", q));
    EXPECT_EQ(q.Speed, 1.5f);
    EXPECT_EQ(q.Pitch, 0);
    EXPECT_EQ(q.Tempo, 90.5f);
    EXPECT_FALSE(ParseStretchedFileName("/a/b.wav", q));
    EXPECT_EQ(StretchedFileSourceName(n), "/a/b.wav");
    EXPECT_EQ(StretchedFileDisplayName(n), "/a/b.wav [stretch]");
    EXPECT_EQ(StretchedFileDisplayName("/a/b.wav"), "/a/b.wav");
}

class WaveFileList : public FileListTest {
  protected:
    // Serves the main queue until Done or about 20 s.
    template <class F> static bool ServeUntil(F Done) {
        for (int i = 0; i < 2000 && !Done(); ++i) {
            Serve();
            std::this_thread::sleep_for(10ms);
        }
        return Done();
    }
};

TEST_F(WaveFileList, StretchPanelFillsFromSourcesAndStretchedNames) {
    const std::string src = File("b.wav", 88200); // 2 s
    auto* l = ListOf({src});
    auto& panel = *new TuAudioStretchPanel(l, 0, 0, 0, 0); // the list owns it
    panel.FillStretchSettings(src, 100, 0, 0.5);
    EXPECT_EQ(panel.Speed, 1);
    EXPECT_EQ(panel.StretchMode, 4);
    EXPECT_EQ(panel.Tempo, 100);
    EXPECT_FLOAT_EQ(panel.Duration, 1); // the selected half of 2 s
    const std::string stretched = StretchedFileName(src, {2, 3, 1, 16, 90, 0});
    panel.FillStretchSettings(stretched, 100, 0, 1);
    EXPECT_EQ(panel.originfilename, src);
    EXPECT_EQ(panel.Speed, 2);
    EXPECT_EQ(panel.Pitch, 3);
    EXPECT_EQ(panel.nbBeats, 16);
    EXPECT_FLOAT_EQ(panel.Duration, 2); // 0 in the name: the file's length
    // 8 beats at 120 bpm last 4 s: a 2 s file gets speed 0.5.
    panel.nbBeats = 8;
    panel.Tempo = 120;
    panel.CalculatePCTempo();
    EXPECT_FLOAT_EQ(panel.Speed, 0.5f);
    panel.Duration = 0;
    panel.CalculatePCDuration();
    EXPECT_FLOAT_EQ(panel.Speed, 0.5f);
    // Back to the original hands over the source even without a stretch.
    l->ListDisplay->setItemIndex(0);
    panel.RevertToOrigin();
    EXPECT_EQ(l->Items()[0], src);
    // While the settings window shows the stretch panel, it follows the selection.
    std::string other = File("c.wav", 44100);
    l->addItem(other);
    l->addWave(other, false);
    l->AudioStretchPanel = &panel;
    const TControlServices saved = ControlServices();
    ControlServices().SettingsPanelVisible = [] { return true; };
    ControlServices().SettingsPanelShows = [&](const TuControlBase* C) { return C == &panel; };
    l->ListDisplay->setItemIndex(1);
    l->ApplyChangesSelect();
    EXPECT_EQ(panel.filename, other);
    ControlServices() = saved;
    delete l;
}

TEST_F(WaveFileList, WithoutAudioThereIsNoStretching) {
    KioskPolicy.ModeNoAudio = true;
    auto* l = ListOf({File("a.wav")});
    EXPECT_EQ(l->StretchWaveBtn, nullptr);
    l->CallBack(nullptr, 0, idWaveColStretch, 0);
    l->Stretch();
    EXPECT_EQ(l->AudioStretchPanel, nullptr);
    KioskPolicy.ModeNoAudio = false;
    l->CallBack(nullptr, 0, idWaveColStretch, 0);
    EXPECT_NE(l->AudioStretchPanel, nullptr);
    delete l;
}

TEST_F(WaveFileList, AStretchedNamePastTheFileNameLimitIsRefused) {
    const std::string src = File(std::string(230, 'n') + ".wav");
    auto* l = ListOf({src});
    l->Stretch();
    ASSERT_NE(l->AudioStretchPanel, nullptr);
    l->AudioStretchPanel->Speed = 2;
    l->AudioStretchPanel->Stretch();
    EXPECT_TRUE(Traced("ProcessFile name too long"));
    EXPECT_FALSE(l->AudioStretchPanel->Busy());
    EXPECT_EQ(l->Items()[0], src);
    delete l;
}

TEST_F(WaveFileList, RubberbandHalvesAFileAndAFailureGivesBackTheSource) {
    if (RubberBandProgramPath().empty()) GTEST_SKIP() << "rubberband is not installed";
    const std::string src = File("loop.wav", 88200);
    auto* l = ListOf({src});
    l->Stretch();
    ASSERT_NE(l->AudioStretchPanel, nullptr);
    TuAudioStretchPanel& p = *l->AudioStretchPanel;
    p.Speed = 2;
    p.Stretch();
    ASSERT_TRUE(ServeUntil([&] { return l->Items()[0] != src; }));
    const std::string out = l->Items()[0];
    EXPECT_EQ(StretchedFileSourceName(out), src);
    EXPECT_NEAR(l->waves[0]->RealDurationMs(), 1000, 30);
    ExpectInStep(*l);
    // Stretching the stretched entry again reads the source.
    p.FillStretchSettings(out, 120, 0, 1);
    EXPECT_EQ(p.originfilename, src);
    // A program that fails: the source comes back, traced.
    const std::string saved = TarvoSettings.ApplicationPath;
    const char* path = std::getenv("PATH");
    const std::string savedPath = path ? path : "";
    fs::create_directories(Dir.Root + "/Contents/Helpers");
    const std::string fake = Dir.Root + "/Contents/Helpers/rubberband";
    std::ofstream(fake) << "#!/bin/sh\nexit 3\n";
    fs::permissions(fake, fs::perms::owner_all);
    TarvoSettings.ApplicationPath = Dir.Root;
    p.Speed = 1.5f;
    p.Stretch();
    ASSERT_TRUE(ServeUntil([&] { return l->Items()[0] == src; }));
    EXPECT_TRUE(Traced("exit status 3"));
    // No program at all: traced, the source at once.
    fs::remove(fake);
    ::setenv("PATH", "/nonexistent", 1);
    l->Items();
    p.Speed = 3;
    p.Stretch();
    EXPECT_TRUE(Traced("ProcessFile command tool not found"));
    EXPECT_EQ(l->Items()[0], src);
    ::setenv("PATH", savedPath.c_str(), 1);
    TarvoSettings.ApplicationPath = saved;
    delete l;
}

TEST_F(WaveFileList, TheEditorsSaveReloadsTheEntryNamingTheFileOnce) {
    const std::string a = File("a.wav"), b = File("b.wav"), c = File("c.wav");
    auto* l = ListOf({a, b, c});
    l->WatchPeriodMs = 300;
    const std::string saved = TarvoSettings.ExternalWavEditor;
    // No editor set: a warning, no watcher.
    TarvoSettings.ExternalWavEditor.clear();
    l->EditWaveFile();
    EXPECT_TRUE(Traced(Translate("warning_no_ext_wave_editor")));
    EXPECT_TRUE(l->WaveWatcherThreadList.empty());
    // An editor that saves in two writes, 50 ms apart, a moment after it starts.
    const std::string editor = Dir.Root + "/my editor.sh";
    WriteWav(Dir.Root + "/edited", 5000);
    std::ofstream(editor) << "#!/bin/sh\nsleep 0.5\nhead -c 3000 '" << Dir.Root
                          << "/edited' > \"$1\"\nsleep 0.05\n"
                          << "tail -c +3001 '" << Dir.Root << "/edited' >> \"$1\"\n";
    fs::permissions(editor, fs::perms::owner_all);
    TarvoSettings.ExternalWavEditor = editor;
    std::atomic<int> loads{0};
    l->OnSlowStep = [&](const std::string& f) {
        if (f == a) ++loads;
    };
    TuAudioFile* before0 = l->waves[0];
    TuAudioFile* before2 = l->waves[2];
    l->EditWaveFile();
    l->EditWaveFile(); // the same file: one watcher
    EXPECT_EQ(l->WaveWatcherThreadList.size(), 1u);
    l->ListDisplay->setItemIndex(2); // the user moved on
    ASSERT_TRUE(ServeUntil([&] { return l->waves[0] != before0; }));
    std::this_thread::sleep_for(1s);
    Serve();
    EXPECT_EQ(loads.load(), 1);
    EXPECT_EQ(l->waves[2], before2);
    EXPECT_EQ(l->Items()[0], a);
    EXPECT_EQ(l->waves[0]->NumSamples(), 5000);
    ExpectInStep(*l);
    // Once no entry names the file, its watcher stops.
    l->remove(0);
    EXPECT_TRUE(l->WaveWatcherThreadList.empty());
    TarvoSettings.ExternalWavEditor = saved;
    delete l;
}

TEST_F(WaveFileList, SlowStepsNeverHoldTheMainAudioLock) {
    std::vector<std::string> files;
    for (int i = 0; i < 20; ++i)
        files.push_back(File("s" + std::to_string(i) + ".wav", 44100));
    auto* l = NewList();
    for (std::string f : files) {
        l->addItem(f);
        l->addWave(f, false);
    }
    // An engine reading the list under the locks as a block does: the main
    // audio lock, then the module's patch.
    std::atomic<bool> stop{false}, broken{false};
    std::thread engine([&] {
        while (!stop) {
            Lock(Lockers.MainAudioLock, nullptr);
            {
                TPatchLock patch(*Sampler);
                if (static_cast<size_t>(l->filesCount) != l->waves.size()) broken = true;
                for (TuAudioFile* w : l->waves)
                    if (!w) broken = true;
            }
            UnLock(Lockers.MainAudioLock);
            std::this_thread::sleep_for(100us);
        }
    });
    int steps = 0, held = 0;
    l->OnSlowStep = [&](const std::string&) {
        ++steps;
        if (!LockIsFree()) ++held;
    };
    l->ReloadAll();
    l->ApplyLocationChanged();
    l->ListDisplay->setItemIndex(3);
    Answer(mrOk, {Dir.Root + "/moved.wav"});
    l->rename();
    stop = true;
    engine.join();
    EXPECT_GE(steps, 41);
    EXPECT_EQ(held, 0);
    EXPECT_FALSE(broken);
    EXPECT_EQ(uFileExtractName(l->Items()[3]), "moved.wav");
    ExpectInStep(*l);
    delete l;
}

} // namespace
} // namespace tarvo::testing
