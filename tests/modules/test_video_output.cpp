// "Video Device Out": the window's paint rules on the frozen frame clock, the
// letter-boxed picture it shows, snapshots, the factory's choice, and the
// stand-alone output against a consumer thread on private slots.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSetupFiles.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "app/panels/fVideoOutNative.h"
#include "engine/patch/uPatch.h"
#include "modules/video/pgVideoDeviceOut.h"
#include "platform/sharedframes/uSharedFramesDefs.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiForm.h"
#include "tests/modules/VideoTestSupport.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr TAlphaColor Black = 0xFF000000u;

// A 1920 x 1080 input: a green band over the top tenth, red left half and blue right half below.
TuPixel Pattern(int32_t x, int32_t y, int32_t W, int32_t H) {
    if (y < H / 10) return Px(0, 255, 0);
    return x < W / 2 ? Px(255, 0, 0) : Px(0, 0, 255);
}

class NativeVideoOut : public VideoTest {
  protected:
    void SetUp() override {
        VideoTest::SetUp();
        uitest::EnsureApp();
        InstallVideoOutWindow(); // as the program's start-up does
    }
    void TearDown() override {
        VideoOutWindowFactory() = nullptr;
        VideoTest::TearDown();
    }
    TpgDevice_Output_Video_Native* Native() {
        auto* m = dynamic_cast<TpgDevice_Output_Video_Native*>(Make(VideoDeviceOutNum));
        EXPECT_TRUE(m) << "the factory gives the native output by default";
        return m;
    }
    // The window shown at 200 x 200 with no hold-off, as the first visibility check leaves it.
    TVideoOutNativeForm* Shown(TpgDevice_Output_Video_Native* M) {
        auto* w = dynamic_cast<TVideoOutNativeForm*>(M->Window());
        w->Form().SetClientSize(200, 200);
        w->Form().Show();
        w->SetHoldOff(0);
        w->PublishState();
        return w;
    }
    TuFrame* Solid(TObject* AOwner, TuPixel P, double ALease = FrameDefaultLeaseMs) {
        TuFrame* f = Pool.getNewFrame(AOwner, 200, 200, ALease);
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 200; ++x)
                f->SetPixelNoCheck(x, y, P);
        return f;
    }
    static TAlphaColor Shot(TVideoOutNativeForm* W, int32_t X, int32_t Y) {
        TUiBitmap shot;
        W->Form().PaintTo(shot);
        return shot.Pixel(X, Y);
    }
    static TAlphaColor Color(TuPixel P) {
        return 0xFF000000u | uint32_t(P.R) << 16 | uint32_t(P.G) << 8 | P.B;
    }
};

TEST_F(NativeVideoOut, APaintShowsTheOldestQueuedFrameAndDropsTheRest) {
    auto* m = Native();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetCaption(), "Video Device Out");
    TVideoOutNativeForm* w = Shown(m);
    const TuPixel red = Px(255, 0, 0), green = Px(0, 255, 0), blue = Px(0, 0, 255);
    for (TuPixel p : {red, green, blue})
        w->pushFrame(Solid(m, p));
    EXPECT_EQ(Shot(w, 100, 100), Color(red));
    EXPECT_EQ(w->QueuedFrames(), 0);
    EXPECT_EQ(w->PaintTimerInterval(), std::max<int32_t>(VideoPolicy.VideoSpeedMS, 1));

    // A backlog of 201 is dropped whole; the next frame shows again.
    for (int i = 0; i < VideoOutOverflow; ++i)
        w->pushFrame(Solid(m, green));
    Shot(w, 0, 0);
    EXPECT_EQ(w->QueuedFrames(), 0);
    w->pushFrame(Solid(m, blue));
    EXPECT_EQ(Shot(w, 100, 100), Color(blue));

    // Nothing new for more than 500 ms: the timer goes back to 200 ms, the picture stays.
    FrozenFrameClock::Now += VideoOutIdleAfterMs + 1;
    EXPECT_EQ(Shot(w, 100, 100), Color(blue));
    EXPECT_EQ(w->PaintTimerInterval(), VideoOutIdleTimerMs);

    // A frame whose lease ran out may already be another module's: never drawn.
    TuFrame* late = Solid(m, red, 10);
    FrozenFrameClock::Now += 11;
    w->pushFrame(late);
    EXPECT_EQ(Shot(w, 100, 100), Color(blue));
    TuFrame* other = Solid(nullptr, red);
    w->pushFrame(other);
    EXPECT_EQ(Shot(w, 100, 100), Color(blue)) << "a frame the module does not hold";
}

// The window paints the frames' own pixels: the one shown and the oldest
// queued stay out of the pool's hands, whatever their lease, until the window
// lets them go; the newer ones it drops go back at once.
TEST_F(NativeVideoOut, TheWindowHoldsTheFramesItShowsUntilANewerOneTakesTheirPlace) {
    auto* m = Native();
    ASSERT_TRUE(m);
    TVideoOutNativeForm* w = Shown(m);
    const TuPixel red = Px(255, 0, 0), green = Px(0, 255, 0), blue = Px(0, 0, 255);
    TuFrame* shown = Solid(m, red, 10);
    w->pushFrame(shown);
    TuFrame* dropped = Solid(m, green, 10);
    w->pushFrame(dropped);
    EXPECT_EQ(Shot(w, 100, 100), Color(red));
    // Long past both leases: the dropped frame is the pool's again, the shown one is not.
    FrozenFrameClock::Now += 2 * FrameDefaultLeaseMs;
    TuFrame* next = Pool.getNewFrame(m, 200, 200);
    EXPECT_EQ(next, dropped);
    EXPECT_NE(Pool.getNewFrame(m, 200, 200), shown);
    EXPECT_EQ(Shot(w, 100, 100), Color(red)) << "a repaint still shows the held frame";
    // A newer frame takes its place: the old one goes back after the standard lease.
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x)
            next->SetPixelNoCheck(x, y, blue);
    w->pushFrame(next);
    EXPECT_EQ(Shot(w, 100, 100), Color(blue));
    FrozenFrameClock::Now += 2 * FrameDefaultLeaseMs;
    bool back = false;
    for (int i = 0; i < 4 && !back; ++i)
        back = Pool.getNewFrame(m, 200, 200) == shown;
    EXPECT_TRUE(back);
}

// An input of the window's size is shown as it is, in its own colours, and
// held by the window rather than copied.
TEST_F(NativeVideoOut, AnInputOfTheWindowsSizeIsShownWithoutACopy) {
    auto* m = Native();
    ASSERT_TRUE(m);
    TVideoOutNativeForm* w = Shown(m);
    TuFrame* input = Frame(200, 200, [](int32_t x, int32_t y) { return Pattern(x, y, 200, 200); });
    const int32_t before = Pool.Count();
    Run(m, {input});
    EXPECT_EQ(w->QueuedFrames(), 1);
    TUiBitmap shot;
    w->Form().PaintTo(shot);
    EXPECT_EQ(shot.Pixel(100, 5), 0xFF00FF00u);
    EXPECT_EQ(shot.Pixel(50, 150), 0xFFFF0000u) << "red stays red";
    EXPECT_EQ(shot.Pixel(150, 150), 0xFF0000FFu) << "blue stays blue";
    EXPECT_EQ(Pool.Count(), before + 1) << "the job's own frame, and no frame for the window";
    // The frame shown is the one on the outlet, held past its lease.
    TuFrame* out = Out(m);
    ASSERT_TRUE(out);
    FrozenFrameClock::Now += 2 * FrameDefaultLeaseMs;
    EXPECT_NE(Pool.getNewFrame(m, 200, 200), out);
    w->Form().PaintTo(shot);
    EXPECT_EQ(shot.Pixel(50, 150), 0xFFFF0000u);
}

TEST_F(NativeVideoOut, ResizeAndFullScreenHoldDrawingOffForOneSecond) {
    auto* m = Native();
    ASSERT_TRUE(m);
    TVideoOutNativeForm* w = Shown(m);
    const TuPixel red = Px(255, 0, 0), green = Px(0, 255, 0);
    w->pushFrame(Solid(m, red));
    EXPECT_EQ(Shot(w, 100, 100), Color(red));
    TuFrame* input = Frame(320, 180, green);
    for (auto change : {std::function<void()>([&] { w->Form().SetClientSize(220, 200); }),
                        std::function<void()>([&] { w->ToggleFullScreen(); })}) {
        w->Form().SetClientSize(200, 200);
        FrozenFrameClock::Now += VideoOutHoldOffMs + 1;
        change();
        EXPECT_TRUE(w->HoldingOff());
        // The worker drops frames meanwhile, and a paint draws nothing.
        Run(m, {input});
        EXPECT_EQ(w->QueuedFrames(), 0);
        w->pushFrame(Solid(m, green));
        Shot(w, 0, 0);
        EXPECT_EQ(w->QueuedFrames(), 1);
        FrozenFrameClock::Now += VideoOutHoldOffMs;
        EXPECT_FALSE(w->HoldingOff());
        Shot(w, 0, 0);
        EXPECT_EQ(w->QueuedFrames(), 0);
    }
    EXPECT_TRUE(w->Form().FullScreen());
    // The double-click takes the same path: full screen off again.
    w->FOnDblClick(w);
    EXPECT_FALSE(w->Form().FullScreen());
    EXPECT_TRUE(w->HoldingOff());
}

TEST_F(NativeVideoOut, TheCursorHidesOneSecondAfterTheLastMove) {
    auto* m = Native();
    ASSERT_TRUE(m);
    TVideoOutNativeForm* w = Shown(m);
    TControl* surface = w->Surface();
    const int perSecond = 1000 / RefreshPeriodMs.load();
    w->FormMouseMove();
    Drain(qtMain, perSecond + 2);
    EXPECT_EQ(surface->Cursor(), TCursor::crNone);
    w->FormMouseMove();
    Drain(qtMain, 1);
    EXPECT_EQ(surface->Cursor(), TCursor::crDefault);
    Drain(qtMain, perSecond / 2);
    w->FormMouseMove(); // postpones the hiding
    Drain(qtMain, perSecond / 2 + 4);
    EXPECT_EQ(surface->Cursor(), TCursor::crDefault);
    Drain(qtMain, perSecond / 2 + 2);
    EXPECT_EQ(surface->Cursor(), TCursor::crNone);
}

TEST_F(NativeVideoOut, A1080pInputIsLetterboxedIntoTheWindowAndPassedOnUnchanged) {
    auto* m = Native();
    ASSERT_TRUE(m);
    TVideoOutNativeForm* w = Shown(m);
    TuFrame* input = Frame(1920, 1080, [](int32_t x, int32_t y) { return Pattern(x, y, 1920, 1080); });
    for (bool hiQuality : {false, true}) {
        VideoPolicy.VideoHiQualityResampling = hiQuality ? LongBoolTrue : LongBoolFalse;
        Run(m, {input});
        ASSERT_TRUE(Out(m));
        EXPECT_EQ(Out(m)->Width(), 1920) << "the input passes on, not the scaled frame";
        EXPECT_EQ(m->FittedRect.Left, 0);
        EXPECT_EQ(m->FittedRect.Width(), 200);
        EXPECT_EQ(m->FittedRect.Height(), 112);
        EXPECT_EQ(m->FittedRect.Top, 44);
        TUiBitmap shot;
        w->Form().PaintTo(shot);
        struct Probe {
            int32_t x, y;
            TAlphaColor want;
        } probes[] = {{100, 1, Black},        {100, 42, Black},       {100, 157, Black},
                      {100, 198, Black},      {100, 47, 0xFF00FF00u}, {50, 152, 0xFFFF0000u},
                      {150, 152, 0xFF0000FFu}};
        for (const Probe& p : probes)
            EXPECT_EQ(shot.Pixel(p.x, p.y), p.want) << p.x << ", " << p.y << " hi quality " << hiQuality;
    }
    VideoPolicy.VideoHiQualityResampling = LongBoolFalse;

    // Hidden or minimised: nothing reaches the window.
    w->Form().Hide();
    Run(m, {input});
    EXPECT_EQ(w->QueuedFrames(), 0);
}

// The window's snapshot key: Ctrl (or the command key) + F2 asks for a
// snapshot; F2 alone, other modifiers or other keys do not.
TEST_F(NativeVideoOut, TheSnapshotKeyAsksForASnapshot) {
    auto* m = Native();
    ASSERT_TRUE(m);
    TVideoOutNativeForm* w = Shown(m);
    EXPECT_EQ(w->cmd_print_video_screen->RemoteLine().ShortCut, VideoSnapshotShortCut);
    constexpr uint16_t F2 = 113, F3 = 114;
    const struct {
        uint16_t Key;
        TShiftState Shift;
        bool Asks;
    } keys[] = {
        {F2, ssCtrl, true}, {F2, ssCommand, true}, {F2, 0, false},
        {F2, ssCtrl | ssShift, false}, {F3, ssCtrl, false}, {F2, ssAlt, false},
    };
    for (const auto& k : keys) {
        w->SnapshotRequested.store(false);
        uint16_t key = k.Key;
        char32_t ch = 0;
        ASSERT_TRUE(w->Form().OnKeyDown);
        w->Form().OnKeyDown(&w->Form(), key, ch, k.Shift);
        EXPECT_EQ(w->SnapshotRequested.load(), k.Asks) << k.Key << " shift " << int(k.Shift);
        // Let go, as a hand does: the keys held stay the program's state for
        // whatever is pressed or dragged next.
        key = k.Key;
        ch = 0;
        ASSERT_TRUE(w->Form().OnKeyUp);
        w->Form().OnKeyUp(&w->Form(), key, ch, 0);
        EXPECT_FALSE(TarvoSettings.AltPressed.IsOn()) << "a modifier let go is no longer held";
    }
}

TEST_F(NativeVideoOut, ASnapshotSavesTheInputAtItsOwnSize) {
    TTempDocuments docs("videoout");
    ASSERT_TRUE(docs.Made());
    const std::string saved = TarvoSettings.VideoDir[0];
    TarvoSettings.VideoDir[0] = docs.Root;
    auto* m = Native();
    ASSERT_TRUE(m);
    TVideoOutNativeForm* w = Shown(m);
    TuFrame* input =
        Frame(64, 36, [](int32_t x, int32_t y) { return Px(uint8_t(x * 4), uint8_t(y * 7), 99); });
    w->CallBack(w->cmd_print_video_screen, MsgControl, IdPrintVideoScreen, 0);
    Run(m, {input});
    EXPECT_FALSE(w->SnapshotRequested.load());
    ASSERT_FALSE(m->LastSnapshot.empty());
    EXPECT_EQ(std::filesystem::path(m->LastSnapshot).parent_path(), docs.Root + "/Tarvo Record");
    EXPECT_EQ(std::filesystem::path(m->LastSnapshot).extension(), ".png");
    TuFrame back(nullptr, 1, 1);
    back.LoadFromFile(m->LastSnapshot);
    ASSERT_EQ(back.Width(), 64);
    ASSERT_EQ(back.Height(), 36);
    for (int32_t y = 0; y < 36; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_TRUE(SamePixel(*back.GetPixel(x, y), *input->GetPixel(x, y))) << x << ", " << y;
    // One request, one file.
    const std::string first = m->LastSnapshot;
    Run(m, {input});
    EXPECT_EQ(m->LastSnapshot, first);
    TarvoSettings.VideoDir[0] = saved;
}

TEST_F(NativeVideoOut, ALoadedOutputShowsItsWindowAtOnceOnItsDisplayAndFullScreenWhenAsked) {
    auto* m = Native();
    ASSERT_TRUE(m);
    for (auto [item, screen] : {std::pair{0, -1}, std::pair{1, 0}, std::pair{3, 2}}) {
        SetValue(m, "screen", float(item));
        m->CallBack(m->ScreenList, MsgControl, IdVideoOutScreen, 0);
        EXPECT_EQ(m->LastScreen, screen) << item;
    }
    // Display 1 and "full screen at startup": a loaded patch shows its window there, full
    // screen, with no frame arriving at all.
    SetValue(m, "screen", 1);
    m->FullScreenAtStartup->SetValueNoCallBack(1);
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    EXPECT_TRUE(ini.SectionExists("M-FORM"));
    ClearQueues();
    m->LoadData(ini, "M");
    EXPECT_TRUE(m->FullScreenPending);
    EXPECT_FALSE(m->Window()->Form().Visible()) << "shown from the message queue, once loading is over";
    Drain(qtMain);
    TForm& F = m->Window()->Form();
    EXPECT_TRUE(F.Visible());
    EXPECT_TRUE(F.FullScreen());
    EXPECT_FALSE(m->FullScreenPending);
    EXPECT_EQ(m->LastScreen, 0);
    // Titled as the patch shows itself: a patch never named by its address name, never empty.
    if (auto* patch = dynamic_cast<TuPatch*>(m->Patch())) {
        EXPECT_EQ(F.Caption(), patch->ShownCaption());
    }
    EXPECT_FALSE(F.Caption().empty());
    EXPECT_TRUE(m->Window()->IsShown.load()) << "the job sees the window shown";
    // LParam 2 leaves full screen; the display stays the chosen one.
    m->CallBack(m, MsgControl, 0, 2);
    EXPECT_FALSE(F.FullScreen());
    const std::vector<TRectF> displays = GetUiScreens();
    ASSERT_FALSE(displays.empty());
    const float cx = F.Left() + F.ClientWidth() / 2.0f, cy = F.Top() + F.ClientHeight() / 2.0f;
    EXPECT_TRUE(cx >= displays[0].Left && cx < displays[0].Right && cy >= displays[0].Top &&
                cy < displays[0].Bottom)
        << "centred on display 1";

    // Without "full screen at startup" the loaded window shows windowed; the watchdog paints it black.
    auto* plain = Native();
    TuMemIniFile ini2("");
    plain->SaveData(ini2, "P");
    plain->LoadData(ini2, "P");
    Drain(qtMain);
    ASSERT_TRUE(plain->Window()->Form().Visible());
    EXPECT_FALSE(plain->Window()->Form().FullScreen());
    auto* w = dynamic_cast<TVideoOutNativeForm*>(plain->Window());
    FrozenFrameClock::Now += VideoOutWatchdogMs + 1;
    plain->CallBack(plain, MsgControl, IdVideoOutWatchdog, 0);
    EXPECT_EQ(Shot(w, 100, 100), Black);
}

TEST_F(NativeVideoOut, TheWatchdogTurnsAStoppedWindowBlack) {
    auto* m = Native();
    ASSERT_TRUE(m);
    TVideoOutNativeForm* w = Shown(m);
    w->pushFrame(Solid(m, Px(255, 0, 0)));
    EXPECT_EQ(Shot(w, 100, 100), 0xFFFF0000u);
    FrozenFrameClock::Now += VideoOutWatchdogMs + 1;
    m->CallBack(m, MsgControl, IdVideoOutWatchdog, 0);
    EXPECT_EQ(Shot(w, 100, 100), Black);
    ASSERT_TRUE(Out(m));
    EXPECT_EQ(Out(m)->Width(), 200);
}

// ---------------------------------------------------------------------------
// The factory and the stand-alone output.

// Private slots on a clock the test moves, and a launcher that records its arguments.
class StandAloneVideoOut : public VideoTest {
  protected:
    void SetUp() override {
        VideoTest::SetUp();
        Prefix = "/tarvo-test-" + std::to_string(::getpid()) + "-";
        Frames = std::make_unique<TSharedFrames>(Prefix, [this] { return Clock.load(); });
        TStandAloneOutputHooks& h = StandAloneOutputHooks();
        h.Frames = Frames.get();
        h.Clock = [this] { return Clock.load(); };
        h.ProgramPath = "/bin/true";
        h.Launch = [this](const std::string& P, const std::string& A1, const std::string& A2,
                          const std::string& A3) {
            std::lock_guard g(LaunchLock);
            Launched.push_back({P, A1, A2, A3});
            // The program took the whole start wait.
            Clock += SharedFrameAliveMs;
            return true;
        };
    }
    void TearDown() override {
        VideoTest::TearDown();
        StandAloneOutputHooks() = TStandAloneOutputHooks{};
        Frames.reset();
        for (int i = 0; i < SharedFrameSlotCount; ++i)
            ::shm_unlink(SharedFrameSlotName(Prefix, i).c_str());
        ::shm_unlink(SharedMouseName(Prefix).c_str());
    }
    TpgDevice_Output_Video_StandAlone* StandAlone() {
        WriteSetupOverride("1");
        auto* m = dynamic_cast<TpgDevice_Output_Video_StandAlone*>(Make(VideoDeviceOutNum));
        FreeSetupOverride();
        EXPECT_TRUE(m) << "key 1 gives the stand-alone output";
        return m;
    }
    void WriteSetupOverride(const std::string& AValue) {
        // One file a test process: the tests of this suite run side by side.
        const std::string file =
            ::testing::TempDir() + "tarvo-videoout-setup-" + std::to_string(::getpid()) + ".ini";
        std::ofstream(file) << "[SETUP]\nuse OpenGL output device=" << AValue << "\n";
        const bool loaded = LoadSetupOverride(file);
        std::remove(file.c_str()); // read whole by the load
        ASSERT_TRUE(loaded);
    }
    size_t LaunchCount() {
        std::lock_guard g(LaunchLock);
        return Launched.size();
    }
    std::string Prefix;
    std::atomic<uint64_t> Clock{1000000};
    std::unique_ptr<TSharedFrames> Frames;
    std::mutex LaunchLock;
    std::vector<std::vector<std::string>> Launched;
};

// A consumer painting the slot every millisecond at W x H until stopped.
struct FakeConsumer {
    FakeConsumer(const std::string& APrefix, int ASlot, std::atomic<uint64_t>& AClock, int32_t W, int32_t H,
                 int AMaxPaints = 1 << 30) {
        std::string error;
        Slot = TSharedFrameSlot::Open(APrefix, ASlot, &error, [&AClock] { return AClock.load(); });
        EXPECT_TRUE(Slot) << error;
        if (!Slot) return;
        // One paint before returning: the size is known from now on.
        std::vector<uint8_t> px;
        int32_t w = 0, h = 0;
        Slot->Paint(W, H, px, w, h);
        Thread = std::thread([this, W, H, AMaxPaints] {
            std::vector<uint8_t> px;
            for (int n = 1; !Stop && n < AMaxPaints; ++n) {
                int32_t fw = 0, fh = 0;
                if (Slot->Paint(W, H, px, fw, fh) && fw > 0) {
                    std::lock_guard g(Lock);
                    Last = px, LastW = fw, LastH = fh, ++Received;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    // The slot acknowledges a frame inside the paint, before this thread
    // has counted it: waits (at most 5 s) until n frames are counted.
    void WaitReceived(int n) {
        for (int i = 0; i < 5000; ++i) {
            {
                std::lock_guard g(Lock);
                if (Received >= n) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~FakeConsumer() {
        Stop = true;
        if (Thread.joinable()) Thread.join();
    }
    std::unique_ptr<TSharedFrameSlot> Slot;
    std::thread Thread;
    std::atomic<bool> Stop{false};
    std::mutex Lock;
    std::vector<uint8_t> Last;
    int32_t LastW = 0, LastH = 0;
    int Received = 0;
};

TEST_F(StandAloneVideoOut, TheFactoryFollowsTheSetupKey) {
    WriteSetupOverride("0");
    EXPECT_TRUE(dynamic_cast<TpgDevice_Output_Video_Native*>(Make(VideoDeviceOutNum)));
    FreeSetupOverride();
    auto* m = StandAlone();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Num, VideoDeviceOutNum);
    EXPECT_EQ(m->GetCaption(), "Video Device Out");
    EXPECT_EQ(m->Slot(), 0);
}

TEST_F(StandAloneVideoOut, TheOutputProgramStartsWithItsThreeArgumentsWhenNoConsumerLives) {
    // Slots 0 to 2 held by others, so the next module gets slot 3.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Frames->GetFreeSharedFrameSlot(), i);
    auto* three = StandAlone();
    ASSERT_TRUE(three);
    ASSERT_EQ(three->Slot(), 3);
    for (int i = 0; i < 3; ++i)
        Frames->SetSharedFrameInUse(i, false);
    auto* zero = StandAlone();
    ASSERT_TRUE(zero);
    ASSERT_EQ(zero->Slot(), 0);
    SetValue(zero, "screen", 2);
    zero->FullScreenAtStartup->SetValueNoCallBack(1);
    TuFrame* input = Frame(64, 36, Px(9, 9, 9));

    // No consumer ever painted on these slots: each module starts one.
    Run(three, {input});
    Run(zero, {input});
    ASSERT_EQ(Launched.size(), 2u);
    EXPECT_EQ(Launched[0], (std::vector<std::string>{"/bin/true", "-device3", "", ""}));
    EXPECT_EQ(Launched[1], (std::vector<std::string>{"/bin/true", "-device0", "-fullscreen", "-screen2"}));
    // No consumer reported a size: nothing went out.
    EXPECT_EQ(Frames->Slot(3)->Frame()->frameCount, 0u);

    // An empty input starts nothing.
    Clock += SharedFrameAliveMs + 1;
    Run(zero, {nullptr});
    EXPECT_EQ(Launched.size(), 2u);
}

// Without a program named by the test, the module starts the output
// program the bundle holds beside the main program.
TEST_F(StandAloneVideoOut, TheBundlesOutputProgramIsStarted) {
    const std::string program = std::string(TARVO_TEST_BUNDLE) + "/Contents/bin/" + StandAloneOutputProgram;
    ASSERT_EQ(::access(program.c_str(), X_OK), 0) << program;
    const std::string savedRoot = TarvoSettings.ApplicationPath;
    TarvoSettings.ApplicationPath = TARVO_TEST_BUNDLE;
    StandAloneOutputHooks().ProgramPath.clear();
    auto* m = StandAlone();
    ASSERT_TRUE(m);
    Run(m, {Frame(64, 36, Px(9, 9, 9))});
    TarvoSettings.ApplicationPath = savedRoot;
    ASSERT_EQ(Launched.size(), 1u);
    EXPECT_EQ(Launched[0][0], program);
}

TEST_F(StandAloneVideoOut, FramesArriveUpsideDownLetterboxedAndPacedByTheConsumer) {
    auto* m = StandAlone();
    ASSERT_TRUE(m);
    FakeConsumer consumer(Prefix, m->Slot(), Clock, 200, 200);
    ASSERT_TRUE(consumer.Slot);
    TuFrame* input = Frame(1920, 1080, [](int32_t x, int32_t y) { return Pattern(x, y, 1920, 1080); });
    for (int i = 0; i < 3; ++i)
        Run(m, {input});
    EXPECT_TRUE(Launched.empty()) << "a live consumer is not started again";
    // Each send returned only once the consumer took its frame.
    consumer.WaitReceived(3);
    std::lock_guard g(consumer.Lock);
    EXPECT_EQ(consumer.Received, 3);
    ASSERT_EQ(consumer.LastW, 200);
    ASSERT_EQ(consumer.LastH, 200);
    EXPECT_EQ(m->FittedRect.Height(), 112);
    // Row r of the slot is picture row 199 - r; the picture sits at rows 44..155.
    auto at = [&](int32_t x, int32_t pictureY) {
        const uint8_t* p = &consumer.Last[(size_t(199 - pictureY) * 200 + size_t(x)) * 4];
        return Px(p[0], p[1], p[2], p[3]);
    };
    struct Probe {
        int32_t x, y;
        TuPixel want;
    } probes[] = {{100, 2, Px(0, 0, 0)},
                  {100, 197, Px(0, 0, 0)},
                  {100, 47, Px(0, 255, 0)},
                  {50, 152, Px(255, 0, 0)},
                  {150, 152, Px(0, 0, 255)}};
    for (const Probe& p : probes)
        EXPECT_TRUE(SamePixel(at(p.x, p.y), p.want)) << p.x << ", " << p.y << " " << Show(at(p.x, p.y));
    // The outlet carries the same upside-down frame.
    TuFrame* out = Out(m);
    ASSERT_TRUE(out);
    EXPECT_TRUE(SamePixel(*out->GetPixel(100, 199 - 47), Px(0, 255, 0)));
}

TEST_F(StandAloneVideoOut, WithEverySlotHeldTheModuleSendsNothing) {
    for (int i = 0; i < SharedFrameSlotCount; ++i)
        ASSERT_EQ(Frames->GetFreeSharedFrameSlot(), i);
    auto* m = StandAlone();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Slot(), -1);
    EXPECT_TRUE(Traced("every shared frame slot is in use"));
    FakeConsumer consumer(Prefix, 0, Clock, 64, 36);
    Run(m, {Frame(64, 36, Px(1, 2, 3))});
    EXPECT_TRUE(Launched.empty());
    std::lock_guard g(consumer.Lock);
    EXPECT_EQ(consumer.Received, 0) << "another producer's slot is not shared";
}

TEST_F(StandAloneVideoOut, ALargerOutputThanTheSlotHoldsGetsFramesFittedInsideIt) {
    auto* m = StandAlone();
    ASSERT_TRUE(m);
    FakeConsumer consumer(Prefix, m->Slot(), Clock, 8192, 4320);
    ASSERT_TRUE(consumer.Slot);
    Run(m, {Frame(320, 180, Px(5, 6, 7))});
    consumer.WaitReceived(1);
    std::lock_guard g(consumer.Lock);
    EXPECT_EQ(consumer.Received, 1);
    EXPECT_EQ(consumer.LastW, SharedFrameMaxW);
    EXPECT_EQ(consumer.LastH, SharedFrameMaxH);
}

TEST_F(StandAloneVideoOut, AConsumerThatStopsPaintingIsLeftAfterSixSeconds) {
    auto* m = StandAlone();
    ASSERT_TRUE(m);
    FakeConsumer consumer(Prefix, m->Slot(), Clock, 64, 36, 1);
    TuFrame* input = Frame(64, 36, Px(1, 2, 3));
    auto sent = std::async(std::launch::async, [&] { Run(m, {input}); });
    EXPECT_EQ(sent.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "waits for the paint";
    Clock += SharedFrameAliveMs + 1;
    EXPECT_EQ(sent.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST_F(StandAloneVideoOut, DeletingTheModuleEndsTheStartWait) {
    auto* m = StandAlone();
    ASSERT_TRUE(m);
    // No consumer and a frozen clock: after the start the worker would wait for ever.
    StandAloneOutputHooks().Launch = [this](const std::string&, const std::string&, const std::string&,
                                            const std::string&) {
        std::lock_guard g(LaunchLock);
        Launched.push_back({});
        return true;
    };
    Clock += SharedFrameAliveMs + 1;
    SetReferences(*m->VideoIn[1]->EVT, {Frame(64, 36, Px(1, 2, 3))});
    m->CallBack(m, MsgControl, VideoInletId, 0);
    for (int i = 0; i < 20000 && LaunchCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(LaunchCount(), 1u);
    const int slot = m->Slot();
    Made.erase(std::find(Made.begin(), Made.end(), m));
    delete m; // returns: the wait ends when the module stops
    // The slot is free for the next module.
    EXPECT_EQ(Frames->GetFreeSharedFrameSlot(), slot);
}

} // namespace
} // namespace tarvo::testing
