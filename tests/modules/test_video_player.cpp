// The video player on clips made by ffmpeg, its decoder thread filling the
// queue while the test runs engine blocks of 10 ms: frame timing at 25 fps and
// other speeds, size reduction, seeks, the end of a file per "mode" and
// "loop mode", bars of a synchro, sound on two outlets and the file list.
#include <chrono>
#include <fstream>
#include <thread>

#include "audio/files/uAudioFile.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uVuMeter.h"
#include "core/base/uPolicies.h"
#include "core/files/uFolders.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uSetEngineFormat.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleServices.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/filelists/uFileCollection.h"
#include "modules/video/pgVideoPlayer.h"
#include "modules/video/uFFmpegBinding.h"
#include "modules/video/uVideoPlayerPanel.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/modules/VideoClipSupport.h"
#include "tests/modules/VideoTestSupport.h"
#include "tests/support/keep_globals.h"

namespace tarvo::testing {
namespace {

class VideoPlayer : public VideoTest {
  protected:
    void SetUp() override {
        VideoTest::SetUp();
        if (!FFmpegCalls()) GTEST_SKIP() << "no decoding libraries of the headers' majors";
        KeepEngineFormat(Kept);
        SetEngineFormat(48000.0, 480); // 10 ms blocks
        // The setup's factory value: no motion-JPEG copies.
        Kept.Keep(VideoPolicy.VideoDisableConversion);
        VideoPolicy.VideoDisableConversion = LongBoolTrue;
    }
    void TearDown() override {
        for (TpgVideo_Player* p : Players)
            delete p;
        Players.clear();
        Kept.Restore();
        VideoTest::TearDown();
    }
    TpgVideo_Player* MakePlayer(const std::string& AClip, int32_t AOutlets = 2) {
        static const std::vector<TModuleKind> kinds = VideoModuleKinds();
        TpgVideo_Player* p = nullptr;
        for (const TModuleKind& k : kinds)
            if (k.Num == 871) p = dynamic_cast<TpgVideo_Player*>(k.Create(Patch, 0, 0, AOutlets, -1));
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        Players.push_back(p);
        if (!AClip.empty()) Load(p, TVideoClips::Get(AClip));
        return p;
    }
    static void Load(TpgVideo_Player* P, const std::string& AList) {
        P->LoadFileListFromCommaText(AList);
        WaitFilled(P);
    }
    // Until two decoder cycles began after the requests so far, the queue
    // holds APacks packs (or the whole file and its end), and the block side
    // took the file's details.
    static void WaitFilled(TpgVideo_Player* P, int32_t APacks = 30) {
        const int64_t cycles = P->DecoderCycles.load();
        P->WakeDecoder();
        for (int i = 0; i < 12000 && P->DecoderCycles.load() < cycles + 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int i = 0; i < 1000 && P->FrameQueue->Count() < APacks; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (P->InfoChanged.exchange(false)) P->InfoChanged = true, TakeDetails(P);
    }
    // What Process does first, without running a block.
    static void TakeDetails(TpgVideo_Player* P) {
        const float speed = VideoTest::Terminal(P, "speed")->EVT->GetValue();
        VideoTest::SetValue(P, "pause", 1);
        P->Process();
        VideoTest::SetValue(P, "pause", 0);
        VideoTest::SetValue(P, "speed", speed);
    }
    // Rounds of blocks, each after a decoded pack, until ADone: a loaded
    // machine decodes fewer frames per round, so the bound is a time only a
    // hang reaches, not a count of rounds.
    template <class Done> void PlayUntil(TpgVideo_Player* P, Done ADone) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ADone() && std::chrono::steady_clock::now() < end) {
            WaitFilled(P, 1);
            Run(P, 16);
        }
    }
    // The frame on "video out", none without a reference.
    TuFrame* Shown(TpgVideo_Player* P) {
        const TEVT& e = *P->BitMapFrameOut->EVT;
        if (e.Flen < 3) return nullptr;
        TuFrame* f = nullptr;
        Pool.getFrameFromPointer(nullptr, GetEVTPointerAt(e, 0), f);
        return f;
    }
    // The frame number a published frame shows, -1 for none.
    int32_t ShownFrame(TpgVideo_Player* P) {
        TuFrame* f = Shown(P);
        return f ? TVideoClips::FrameOfRed(f->GetPixelNoCheck(f->Width() / 2, f->Height() / 2).R) : -1;
    }
    // Blocks at which a new frame went out, over ABlocks blocks (1-based), with their frame numbers.
    std::vector<std::pair<int, int>> Run(TpgVideo_Player* P, int ABlocks) {
        // A frame sent again is no new frame.
        std::vector<std::pair<int, int>> got;
        for (int b = 1; b <= ABlocks; ++b) {
            const TuFrame* before = Shown(P);
            P->Process();
            if (Shown(P) && Shown(P) != before) got.push_back({b, ShownFrame(P)});
        }
        return got;
    }
    std::vector<TpgVideo_Player*> Players;
    TKeptGlobals Kept;
};

TEST_F(VideoPlayer, AClipOf25FramesASecondPlaysOneFrameEveryFourBlocksInOrder) {
    TpgVideo_Player* p = MakePlayer("h264.mp4");
    ASSERT_NE(p, nullptr);
    const auto got = Run(p, 13);
    EXPECT_EQ(Terminal(p, "fps")->EVT->GetValue(), 25);
    EXPECT_EQ(Terminal(p, "nb of frames")->EVT->GetValue(), 50);
    EXPECT_EQ(Terminal(p, "original duration")->EVT->GetValue(), 2000);
    EXPECT_EQ(Terminal(p, "duration")->EVT->GetValue(), 2000);
    EXPECT_EQ(Terminal(p, "codec")->EVT->GetText(), "h264");
    EXPECT_EQ(Terminal(p, "short filename")->EVT->GetText(), "h264.mp4");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::make_pair(5, 0));
    EXPECT_EQ(got[1], std::make_pair(9, 1));
    EXPECT_EQ(got[2], std::make_pair(13, 2));
    EXPECT_EQ(Shown(p)->Width(), 320);
    EXPECT_FLOAT_EQ(Terminal(p, "pos")->EVT->GetValue(), 2 / 50.0f);
    EXPECT_EQ(Terminal(p, "current frame num")->EVT->GetValue(), 2);
    EXPECT_EQ(Terminal(p, "is playing")->EVT->GetValue(), 1);
    // Speed 2: every second block; "duration" follows.
    SetValue(p, "speed", 2);
    p->CallBack(Terminal(p, "speed"), 0, 720386, 0);
    EXPECT_EQ(Terminal(p, "duration")->EVT->GetValue(), 1000);
    const auto fast = Run(p, 6);
    ASSERT_EQ(fast.size(), 3u);
    EXPECT_EQ(fast[1].first - fast[0].first, 2);
    EXPECT_EQ(fast[2].second, fast[0].second + 2);
    // Speed 0: the picture holds.
    SetValue(p, "speed", 0);
    EXPECT_TRUE(Run(p, 20).empty());
}

TEST_F(VideoPlayer, SizeReductionScalesThePublishedFrame) {
    TpgVideo_Player* p = MakePlayer("");
    ASSERT_NE(p, nullptr);
    struct {
        int32_t item, w, h;
    } cases[] = {{2, 213, 160}, {4, 107, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        SetValue(p, "size reduction factor", float(c.item));
        p->CallBack(Terminal(p, "size reduction factor"), 0, 720390, 0);
        p->ClearRequest = true;
        Load(p, TVideoClips::Get("mjpeg.avi"));
        for (int b = 0; b < 5; ++b)
            p->Process();
        ASSERT_NE(Shown(p), nullptr);
        EXPECT_EQ(Shown(p)->Width(), c.w);
        EXPECT_EQ(Shown(p)->Height(), c.h);
        EXPECT_EQ(Terminal(p, "width")->EVT->GetValue(), c.w);
        EXPECT_EQ(ShownFrame(p), 0);
    }
    EXPECT_EQ(ReducedSize(1920, 2), 1280);
    EXPECT_EQ(ReducedSize(1000, 4), 333);
}

TEST_F(VideoPlayer, PosFiveFramesAwaySeeksAndFourDoesNot) {
    TpgVideo_Player* p = MakePlayer("mjpeg.avi");
    ASSERT_NE(p, nullptr);
    Run(p, 13); // frame 2 shown
    TuFader* pos = Terminal(p, "pos");
    pos->SetValueNoCallBack(6 / 50.0f);
    p->CallBack(pos, 0, 720388, 0);
    EXPECT_EQ(p->PosRequest.load(), -1);
    pos->SetValueNoCallBack(7 / 50.0f);
    p->CallBack(pos, 0, 720388, 0);
    WaitFilled(p);
    const auto got = Run(p, 4);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second, 7);
    // Back to the first frame.
    p->Restart(true);
    WaitFilled(p);
    const auto first = Run(p, 8);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].second, 0);
}

TEST_F(VideoPlayer, TheEndOfAFileLoopsStopsOrFreezesAndMovesThroughTheList) {
    TpgVideo_Player* p = MakePlayer("");
    ASSERT_NE(p, nullptr);
    const std::string a = TVideoClips::Get("mjpeg.avi"), b = TVideoClips::Get("hap.mov");
    SetValue(p, "mode", 1); // next file
    Load(p, a + "," + b);
    EXPECT_EQ(Terminal(p, "number of files")->EVT->GetValue(), 2);
    // The list's last entry is selected after loading; "next file" wraps to the first at its end.
    auto playToEnd = [&] {
        PlayUntil(p, [&] { return p->FileNumRequest.load() >= 0 || ShownFrame(p) == 49; });
        Run(p, 8);
    };
    EXPECT_EQ(Terminal(p, "short filename")->EVT->GetText(), "mjpeg.avi");
    playToEnd();
    // The next file's details come once the decoder has opened it.
    PlayUntil(p, [&] { return Terminal(p, "short filename")->EVT->GetText() == "hap.mov"; });
    EXPECT_EQ(Terminal(p, "short filename")->EVT->GetText(), "hap.mov");
    EXPECT_EQ(Terminal(p, "file number")->EVT->GetValue(), 1);
    // Freeze: no end pack, the last frame stays and nothing is requested. The
    // restart drops what was decoded before, end pack included.
    SetValue(p, "freez frame on stop", 1);
    p->Restart(true);
    PlayUntil(p, [&] { return ShownFrame(p) == 49; });
    for (int i = 0; i < 30; ++i)
        Run(p, 4);
    EXPECT_EQ(ShownFrame(p), 49);
    EXPECT_EQ(p->FileNumRequest.load(), -1);
    // Without freeze and without "play loop", the end stops the player.
    SetValue(p, "freez frame on stop", 0);
    SetValue(p, "play loop", 0);
    SetValue(p, "mode", 0);
    p->FileNumRequest = 0;
    p->Restart(true);
    WaitFilled(p);
    PlayUntil(p, [&] { return Terminal(p, "is playing")->EVT->GetValue() != 1; });
    EXPECT_EQ(Shown(p), nullptr);
    EXPECT_EQ(Terminal(p, "is playing")->EVT->GetValue(), 0);
}

// Paused with "freez frame on stop", the last frame goes out again each
// block: the same frame, held from the pool so that no producer (its own
// decoder among them) is given it however long the pause lasts, and a new
// frame once the dimmer moves, the published one left as it was.
TEST_F(VideoPlayer, TheFrozenFrameGoesOutAgainUnwrittenAndHeld) {
    TpgVideo_Player* p = MakePlayer("h264.mp4");
    ASSERT_NE(p, nullptr);
    PlayUntil(p, [&] { return ShownFrame(p) >= 1; });
    SetValue(p, "freez frame on stop", 1);
    SetValue(p, "pause", 1);
    p->Process();
    TuFrame* last = Shown(p);
    ASSERT_NE(last, nullptr);
    EXPECT_GT(last->Holds, 0) << "the last displayed frame is held";
    const float before = last->Dimmer;
    const TAlphaColor pixel = last->GetColorNoCheck(last->Width() / 2, last->Height() / 2);
    p->Process();
    EXPECT_EQ(Shown(p), last);
    SetValue(p, "dimmer", 0.5f);
    p->Process();
    TuFrame* dimmed = Shown(p);
    ASSERT_NE(dimmed, nullptr);
    EXPECT_NE(dimmed, last);
    EXPECT_FLOAT_EQ(dimmed->Dimmer, 0.5f * before);
    EXPECT_EQ(dimmed->GetColorNoCheck(dimmed->Width() / 2, dimmed->Height() / 2), pixel);
    EXPECT_FLOAT_EQ(last->Dimmer, before);
    EXPECT_EQ(last->Holds, 0) << "let go once another frame is the last displayed";
    EXPECT_GT(dimmed->Holds, 0);
    p->Process();
    EXPECT_EQ(Shown(p), dimmed);
}

TEST_F(VideoPlayer, FourBarsRestartsOnTheFirstBarAfterTheSynchroRestartedThenEveryFourth) {
    TuSynchroPanel synchro(nullptr, 0, 0, 300, 65);
    InstallMasterSynchro(&synchro);
    TpgVideo_Player* p = MakePlayer("mjpeg.avi");
    ASSERT_NE(p, nullptr);
    SetValue(p, "loop mode", 7); // "4 bars"
    synchro.JustRestarted = true;
    std::vector<int> restarts;
    for (int bar = 0; bar < 17; ++bar) {
        synchro.CycleLed->SetValueNoCallBack(1);
        p->Process();
        synchro.JustRestarted = false;
        if (Terminal(p, "re-start trigger")->EVT->GetValue() == 1) restarts.push_back(bar);
        synchro.CycleLed->SetValueNoCallBack(0);
        p->Process();
    }
    InstallMasterSynchro(nullptr);
    EXPECT_EQ(restarts, (std::vector<int>{0, 4, 8, 12, 16}));
}

// "sync to grid section" hands the followed section the place inside the
// play range each block and, once, the range's length; "at the end" "next
// grid section" moves the grid on at the end of the file.
TEST_F(VideoPlayer, AGridSectionFollowsThePlayRangeAndTheEndMovesTheGridOn) {
    struct TRestore {
        TModuleServices Services = ModuleServices();
        ~TRestore() { ModuleServices() = Services; }
    } restore;
    std::vector<std::pair<double, bool>> synced;
    std::vector<double> lengths;
    int nexts = 0;
    ModuleServices().GridSectionVideoSync = [&](TuModule*, double APos, bool AClaim) {
        synced.emplace_back(APos, AClaim);
        return lengths.empty() ? 10.0 : lengths.back();
    };
    ModuleServices().GridSectionSetDuration = [&](TuModule*, double ASeconds) {
        lengths.push_back(ASeconds);
    };
    ModuleServices().GridNextSection = [&](TuModule*) { ++nexts; };
    // The test patch is fading out (state 2); this one's state can change.
    struct TFadePatch : TTestPatch {
        int32_t State = 2;
        int32_t GetGridFadeState() override { return State; }
    };
    auto* patch = new TFadePatch();
    delete std::exchange(Patch, patch);
    TpgVideo_Player* p = MakePlayer("mjpeg.avi");
    ASSERT_NE(p, nullptr);
    Run(p, 8);
    EXPECT_TRUE(synced.empty()) << "followed while the switch is off";
    SetValue(p, "sync to grid section", 1);
    SetValue(p, "start pos", 0.5f);
    p->CallBack(Terminal(p, "start pos"), 0, 26, 0);
    p->Restart(true);
    WaitFilled(p);
    const auto got = Run(p, 20);
    ASSERT_FALSE(got.empty());
    ASSERT_EQ(synced.size(), 20u);
    // Frame 25 + k of 50 is (k / 25) of the range from 0.5 to 1.
    const int32_t last = got.back().second;
    EXPECT_NEAR(synced.back().first, (last - 25) / 25.0, 1e-4);
    // Fading out, the player gives its claim up and sets no length.
    EXPECT_FALSE(synced.back().second);
    ProcessMessagesQueue(qtMain);
    EXPECT_TRUE(lengths.empty());
    patch->State = 1;
    Run(p, 4);
    EXPECT_TRUE(synced.back().second);
    ProcessMessagesQueue(qtMain);
    EXPECT_EQ(lengths, std::vector<double>{1.0}); // asked once, though many blocks saw 10 s
    // At the end of the file the grid goes to its next section once.
    SetValue(p, "at the end", 1);
    PlayUntil(p, [&] { return nexts != 0; });
    EXPECT_EQ(nexts, 1);
}

// A file missing when the decoder opens it is looked for on the main thread;
// a player destroyed while the search waits neither hangs nor is searched for.
TEST_F(VideoPlayer, AMissingFileIsLookedForOnTheMainThreadAndAStopNeverWaitsForIt) {
    struct TRestore {
        TAudioFileServices Services = AudioFileServices();
        ~TRestore() { AudioFileServices() = Services; }
    } restore;
    const std::string found = TVideoClips::Get("mjpeg.avi");
    std::atomic<int> searches{0};
    std::atomic<bool> onMain{true};
    const std::thread::id main = std::this_thread::get_id();
    AudioFileServices().LocateFile = [&](std::string& AName, TuComponent*) {
        ++searches;
        onMain = onMain && std::this_thread::get_id() == main;
        if (AName == "/moved/away/mjpeg.avi") AName = found;
    };
    TpgVideo_Player* p = MakePlayer("");
    ASSERT_NE(p, nullptr);
    p->LoadFileListFromCommaText("/moved/away/mjpeg.avi");
    for (int i = 0; i < 12000 && !p->videoloaded.load(); ++i) {
        ProcessMessagesQueue(qtMain);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(p->videoloaded.load());
    WaitFilled(p);
    EXPECT_EQ(Terminal(p, "long filename")->EVT->GetText(), found);
    EXPECT_EQ(searches.load(), 1);
    EXPECT_TRUE(onMain.load());
    // Nothing serves the main thread now: the decoder waits, and the player goes.
    TpgVideo_Player* q = MakePlayer("");
    ASSERT_NE(q, nullptr);
    q->LoadFileListFromCommaText("/moved/away/other.avi");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto before = std::chrono::steady_clock::now();
    Players.pop_back();
    delete q;
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    ProcessMessagesQueue(qtMain);
    EXPECT_EQ(searches.load(), 1);
}

// With copies allowed, a file plays from its motion-JPEG copy, made once in
// the conversion folder and taken again later; without the video tool the
// source plays and the failure is traced.
TEST_F(VideoPlayer, TheMotionJpegCopyIsMadeOncePlayedInsteadAndItsToolMissingIsTraced) {
    TTempDocuments docs("video-copy");
    ASSERT_TRUE(docs.Made());
    struct TRestore {
        std::string Root = TarvoSettings.ApplicationPath;
        std::string Path = std::getenv("PATH") ? std::getenv("PATH") : "";
        int32_t Disabled = VideoPolicy.VideoDisableConversion;
        ~TRestore() {
            TarvoSettings.ApplicationPath = Root;
            ::setenv("PATH", Path.c_str(), 1);
            VideoPolicy.VideoDisableConversion = Disabled;
        }
    } restore;
    TarvoSettings.ApplicationPath = docs.Root;
    VideoPolicy.VideoDisableConversion = 0;
    // The clips are made by ffmpeg, which the PATH loses below.
    const std::string clip = TVideoClips::Get("h264.mp4");
    ASSERT_FALSE(TVideoClips::Get("vp9.webm").empty() || TVideoClips::Get("hap.mov").empty());
    TpgVideo_Player* p = MakePlayer("h264.mp4");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Terminal(p, "codec")->EVT->GetText(), "mjpeg");
    EXPECT_EQ(Terminal(p, "short filename")->EVT->GetText(), "h264.mp4");
    EXPECT_EQ(ShownFrame(p), -1);
    const auto got = Run(p, 5);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second, 0);
    const std::string copy = uFileGetVideoConversionFileName(clip);
    ASSERT_TRUE(std::filesystem::exists(copy));
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(copy).parent_path()))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "a temporary file was left";
    // No tool on the PATH: the copy already made still plays, a new one cannot be made.
    ::setenv("PATH", "/nonexistent", 1);
    TpgVideo_Player* again = MakePlayer("h264.mp4");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Terminal(again, "codec")->EVT->GetText(), "mjpeg");
    TpgVideo_Player* other = MakePlayer("vp9.webm");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Terminal(other, "codec")->EVT->GetText(), "vp9");
    EXPECT_TRUE(Traced("doConvertVideoToMotionJpeg command tool not found"));
    // The setup's default makes no copy.
    VideoPolicy.VideoDisableConversion = LongBoolTrue;
    TpgVideo_Player* plain = MakePlayer("hap.mov");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Terminal(plain, "codec")->EVT->GetText(), "hap");
}

TEST_F(VideoPlayer, SixChannelsOnTwoOutletsGiveTheFirstTwoDeinterleaved) {
    TpgVideo_Player* p = MakePlayer("h264_51.mp4");
    ASSERT_NE(p, nullptr);
    double level[2] = {0, 0};
    int blocks = 0;
    for (int b = 0; b < 60; ++b) {
        p->Process();
        if (p->output[0]->EVT->Flen != 480) continue;
        ++blocks;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                level[c] = std::max(level[c], double(std::fabs(p->output[size_t(c)]->EVT->Pvalue[i])));
    }
    EXPECT_GT(blocks, 10);
    EXPECT_NEAR(level[0], 0.5, 0.05);
    EXPECT_LT(level[1], 0.02);
}

TEST_F(VideoPlayer, SoundStretchedBeyondItsRingIsDroppedAndCounted) {
    TpgVideo_Player* p = MakePlayer("");
    ASSERT_NE(p, nullptr);
    // At speed 0.01 each AAC frame of 1024 samples becomes 102400: two overflow a ring.
    SetValue(p, "speed", 0.01f);
    Load(p, TVideoClips::Get("h264_aac.mp4"));
    EXPECT_EQ(p->AudioQueue[0].Waiting(), 130952);
    EXPECT_GT(p->AudioQueue[0].Dropped.load(), 0);
    EXPECT_EQ(p->AudioQueue[1].Waiting(), 130952);
}

TEST_F(VideoPlayer, CommaTextListsAndDamagedFiles) {
    TTempDocuments docs("video-list");
    ASSERT_TRUE(docs.Made());
    const std::string spaced = docs.Docs + "/a clip with spaces.avi";
    std::filesystem::copy_file(TVideoClips::Get("mjpeg.avi"), spaced);
    TpgVideo_Player* p = MakePlayer("");
    ASSERT_NE(p, nullptr);
    p->LoadFileListFromCommaText(spaced);
    EXPECT_EQ(p->FileNames(), std::vector<std::string>{spaced});
    EXPECT_EQ(Terminal(p, "file number")->EVT->GetValue(), 0);
    WaitFilled(p);
    EXPECT_EQ(Terminal(p, "short filename")->EVT->GetText(), "a clip with spaces.avi");
    // The same list again only asks for file 0, which is already open.
    ASSERT_FALSE(p->InfoChanged.load());
    p->LoadFileListFromCommaText(spaced);
    const int64_t cycles = p->DecoderCycles.load();
    for (int i = 0; i < 12000 && p->DecoderCycles.load() < cycles + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(p->FileNumRequest.load(), -1);
    EXPECT_FALSE(p->InfoChanged.load()) << "the open file was closed or opened again";
    EXPECT_EQ(p->FileNames().size(), 1u);
    // A damaged file leaves the player empty.
    const std::string garbage = docs.Docs + "/garbage.mp4";
    std::ofstream(garbage) << std::string(5000, 'x');
    p->LoadFileListFromCommaText(garbage);
    for (int i = 0; i < 6000 && (p->videoloaded.load() || p->FileNumRequest.load() >= 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    p->Process();
    EXPECT_FALSE(p->videoloaded.load());
    EXPECT_EQ(Terminal(p, "nb of frames")->EVT->GetValue(), 0);
    EXPECT_EQ(Shown(p), nullptr);
    // Emptying the list clears the player.
    p->CallBack(Terminal(p, "clear list"), 0, 194515457, 0);
    EXPECT_EQ(Terminal(p, "number of files")->EVT->GetValue(), 0);
}

TEST_F(VideoPlayer, ThePanelsDragBelowTheTopBarSeeksAndItsSelectionIsThePlayRange) {
    TpgVideo_Player* p = MakePlayer("mjpeg.avi");
    ASSERT_NE(p, nullptr);
    Run(p, 5);
    TuVideoPlayerPanel* panel = p->Panel();
    ASSERT_NE(panel, nullptr);
    const float below = panel->GetRealCaptionHeight() + panel->TopBarHeight + 3;
    const float inBar = panel->GetRealCaptionHeight() + panel->TopBarHeight;
    // In the top bar: the selection's business, not the position's.
    panel->ProcessMouseMove(panel->GetWidth() / 2, inBar);
    ProcessMessagesQueue(qtMain);
    EXPECT_EQ(Terminal(p, "pos")->EVT->GetValue(), 0);
    panel->ProcessMouseMove(panel->GetWidth() / 2, below);
    ProcessMessagesQueue(qtMain);
    EXPECT_FLOAT_EQ(Terminal(p, "pos")->EVT->GetValue(), 0.5f);
    WaitFilled(p);
    const auto got = Run(p, 4);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second, 25);
    // The panel's selection becomes "start pos" and "end pos", and back.
    panel->setStartPos(0.25f, false);
    panel->setEndPos(0.75f, false);
    ProcessMessagesQueue(qtMain);
    EXPECT_FLOAT_EQ(Terminal(p, "start pos")->EVT->GetValue(), 0.25f);
    EXPECT_FLOAT_EQ(Terminal(p, "end pos")->EVT->GetValue(), 0.75f);
    EXPECT_FLOAT_EQ(Terminal(p, "duration")->EVT->GetValue(), 1000);
    Terminal(p, "start pos")->SetValue(0.5f, true);
    ProcessMessagesQueue(qtMain);
    EXPECT_FLOAT_EQ(panel->StartPos, 0.5f);
    // The player's frame is the panel's thumbnail, its time the position's.
    EXPECT_EQ(p->ThumbNail.load(), Shown(p));
    EXPECT_EQ(p->GetpositionString(), MsToSignedTimeString(1000));
}

TEST_F(VideoPlayer, ItsListAndSelectionAreSavedAndLoadedAndTheLoadedPlayerPlaysThem) {
    TpgVideo_Player* first = MakePlayer("");
    ASSERT_NE(first, nullptr);
    const std::string a = TVideoClips::Get("mjpeg.avi"), b = TVideoClips::Get("hap.mov");
    first->LoadFileListFromCommaText(a + "," + b);
    SetValue(first, "start pos", 0.5f);
    TuMemIniFile ini("");
    first->SaveData(ini, "M1");
    TpgVideo_Player* second = MakePlayer("");
    ASSERT_NE(second, nullptr);
    second->LoadData(ini, "M1");
    EXPECT_EQ(second->FileNames(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(Terminal(second, "number of files")->EVT->GetValue(), 2);
    EXPECT_FLOAT_EQ(Terminal(second, "start pos")->EVT->GetValue(), 0.5f);
    WaitFilled(second);
    const auto got = Run(second, 5);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Terminal(second, "short filename")->EVT->GetText(), "hap.mov");
    EXPECT_EQ(got[0].second, 25); // from "start pos"
}

} // namespace
} // namespace tarvo::testing
