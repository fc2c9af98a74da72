// The output program's own unit: its arguments, where its window goes, the
// slot work of a tick against a producer in this process (object names of
// the test's own), the 400 ms of freshness, the saved image and the end
// after the main program is gone.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "primitives/uImageCodec.h"
#include "tests/support/shared_frames_pattern.h"
#include "videoout/uLumenpostCore.h"

namespace tarvo {
namespace {

TEST(LumenpostArgs, EachArgumentByItselfWithoutCase) {
    struct {
        std::vector<std::string> Args;
        int32_t Slot;
        bool FullScreen;
        int32_t Screen;
        bool Valid;
    } cases[] = {
        {{"-device2", "", ""}, 2, false, 0, true},
        {{"-DEVICE3"}, 3, false, 0, true},
        {{"-device7", "-fullscreen", "-screen2"}, 7, true, 2, true},
        {{"-FullScreen", "-Screen9"}, 0, true, 9, true},
        {{"-fullscreen2", "-devicex", "-device"}, 0, false, 0, true},
        {{"-device-device4"}, 4, false, 0, true},
        {{"-device9"}, 0, false, 0, false},
        {{"-device-1"}, 0, false, 0, false},
        {{"-device99999999999"}, 0, false, 0, false},
        {{"device3", "3", "-screen"}, 0, false, 0, true},
        {{}, 0, false, 0, true},
    };
    for (const auto& k : cases) {
        std::string shown;
        for (const std::string& a : k.Args)
            shown += "[" + a + "]";
        const TLumenpostArgs a = ParseLumenpostArgs(k.Args);
        EXPECT_EQ(a.Slot, k.Slot) << shown;
        EXPECT_EQ(a.FullScreen, k.FullScreen) << shown;
        EXPECT_EQ(a.Screen, k.Screen) << shown;
        EXPECT_EQ(a.SlotValid, k.Valid) << shown;
    }
    EXPECT_EQ(LumenpostCaption(2), "Tarvo Video Out - 3");
}

TEST(LumenpostArgs, TheWindowCentresOnItsDisplayOrTakesItsBounds) {
    const std::vector<TLumenpostRect> displays = {{0, 0, 1920, 1080}, {1920, 0, 1280, 720}};
    struct {
        int32_t Screen, W, H;
        bool Placed;
        TLumenpostRect Want;
    } cases[] = {
        {1, 200, 200, true, {860, 440, 200, 200}},
        {2, 200, 200, true, {2460, 260, 200, 200}},
        {2, 1300, 200, true, {1920, 0, 1280, 720}},
        {2, 1280, 720, true, {1920, 0, 1280, 720}},
        {9, 200, 200, false, {}},
        {0, 200, 200, false, {}},
        {-1, 200, 200, false, {}},
    };
    for (const auto& k : cases) {
        TLumenpostRect r;
        ASSERT_EQ(LumenpostPlace(k.Screen, displays, k.W, k.H, r), k.Placed) << k.Screen;
        if (!k.Placed) continue;
        EXPECT_EQ(r.X, k.Want.X) << k.Screen;
        EXPECT_EQ(r.Y, k.Want.Y) << k.Screen;
        EXPECT_EQ(r.W, k.Want.W) << k.Screen;
        EXPECT_EQ(r.H, k.Want.H) << k.Screen;
    }
}

// A slot under names of the test's own, with a clock the test moves.
class LumenpostCore : public ::testing::Test {
  protected:
    void SetUp() override {
        Prefix = "lumenpost-test-" + std::to_string(::getpid()) + "-";
        std::string error;
        Producer = TSharedFrameSlot::Open(Prefix, 5, &error, [this] { return Clock.load(); });
        Consumer = TSharedFrameSlot::Open(Prefix, 5, &error, [this] { return Clock.load(); });
        ASSERT_TRUE(Producer && Consumer) << error;
        ASSERT_TRUE(Producer->Claim());
    }
    void TearDown() override {
        Producer.reset();
        Consumer.reset();
        ::shm_unlink(("/" + SharedFrameSlotName(Prefix, 5)).c_str());
    }
    std::string Prefix;
    std::atomic<uint64_t> Clock{1000};
    std::unique_ptr<TSharedFrameSlot> Producer, Consumer;
};

// Frames from a producer thread are each taken once, as stored (bottom row
// first), while the window's size goes back to the producer.
TEST_F(LumenpostCore, EachFrameIsTakenOnceAndAcknowledged) {
    TLumenpostCore core(*Consumer, [this] { return Clock.load(); });
    constexpr int32_t Frames = 20;
    std::atomic<int32_t> acknowledged{0};
    std::thread producer([&] {
        for (int32_t n = 0; n < Frames; ++n) {
            const std::vector<uint8_t> p = test::SharedFramePattern(200, 200, n);
            uint64_t count = 0;
            if (!Producer->WriteFrame(p.data(), 200, 200, 200 * 4, count)) return;
            while (!Producer->WaitForAcknowledge(count)) {
            }
            ++acknowledged;
        }
    });
    int32_t seen = 0;
    for (int i = 0; i < 200000 && acknowledged < Frames; ++i) {
        const int64_t before = core.FramesTaken();
        core.Tick(320, 240);
        if (core.FramesTaken() == before) continue;
        ASSERT_EQ(core.Width(), 200);
        ASSERT_EQ(core.Height(), 200);
        // Held as stored: bottom row first.
        const std::vector<uint8_t> held(core.Pixels().begin(), core.Pixels().begin() + 200 * 200 * 4);
        EXPECT_TRUE(test::SharedFramePatternMatches(held, 200, 200, seen)) << seen;
        ++seen;
    }
    producer.join();
    EXPECT_EQ(acknowledged, Frames);
    EXPECT_EQ(seen, Frames);
    int32_t w = 0, h = 0;
    Producer->ScreenSize(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_TRUE(Producer->IsAlive());
}

// A frame shows for 400 ms after it came, then black though the slot still
// holds it; a size outside the slot's shows black at once.
TEST_F(LumenpostCore, AFrameShowsFor400MsAndABadSizeShowsBlack) {
    TLumenpostCore core(*Consumer, [this] { return Clock.load(); });
    core.Tick(200, 200);
    EXPECT_FALSE(core.Showing());
    const std::vector<uint8_t> p = test::SharedFramePattern(200, 200, 1);
    uint64_t count = 0;
    ASSERT_TRUE(Producer->WriteFrame(p.data(), 200, 200, 800, count));
    core.Tick(200, 200);
    EXPECT_TRUE(core.Showing());
    Clock += 399;
    core.Tick(200, 200);
    EXPECT_TRUE(core.Showing());
    Clock += 1;
    core.Tick(200, 200);
    EXPECT_FALSE(core.Showing());
    EXPECT_EQ(Producer->Frame()->frameW, 200);

    for (int32_t bad : {0, 5000}) {
        ASSERT_TRUE(Producer->WriteFrame(p.data(), 200, 200, 800, count));
        core.Tick(200, 200);
        EXPECT_TRUE(core.Showing());
        Producer->Frame()->frameW = bad;
        __atomic_add_fetch(&Producer->Frame()->frameCount, 1, __ATOMIC_RELEASE);
        core.Tick(200, 200);
        EXPECT_FALSE(core.Showing()) << bad;
    }
}

// "S" saves the held frame upright with its colours; nothing held, nothing saved.
TEST_F(LumenpostCore, TheSavedImageIsUpright) {
    TLumenpostCore core(*Consumer, [this] { return Clock.load(); });
    const std::string folder = ::testing::TempDir() + "lumenpost-movies-" + std::to_string(::getpid());
    std::string name, error;
    EXPECT_FALSE(core.SaveFrame(folder, name, error));
    const std::vector<uint8_t> p = test::SharedFramePattern(3, 2, 9);
    uint64_t count = 0;
    ASSERT_TRUE(Producer->WriteFrame(p.data(), 3, 2, 12, count));
    core.Tick(200, 200);
    ASSERT_TRUE(core.SaveFrame(folder, name, error)) << error;
    EXPECT_EQ(name, folder + "/" + std::to_string(Clock.load()) + ".png");
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(LoadImageFile(name, w, h, px, error)) << error;
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            const uint8_t* want = &p[(size_t(y) * 3 + x) * 4];
            const uint32_t v = px[size_t(y) * 3 + x]; // B, G, R, A in memory
            EXPECT_EQ((v >> 16) & 0xFF, want[0]) << x << "," << y;
            EXPECT_EQ((v >> 8) & 0xFF, want[1]) << x << "," << y;
            EXPECT_EQ(v & 0xFF, want[2]) << x << "," << y;
        }
    std::filesystem::remove_all(folder);
}

// Once the parent is gone the program waits 10 s for a live owner of its
// slot; an owner that comes meanwhile starts the wait again when it goes.
TEST(LumenpostWatch, EndsTenSecondsAfterTheLastOwnerWhenTheParentIsGone) {
    TLumenpostWatch w(0);
    struct {
        uint64_t Now;
        bool Parent, Owner, End;
    } steps[] = {
        {5000, true, false, false},   {20000, true, false, false}, {21000, false, false, false},
        {29999, false, false, false}, {30000, false, false, true}, {30001, false, true, false},
        {39000, false, false, false}, {40001, false, false, true},
    };
    for (const auto& s : steps)
        EXPECT_EQ(w.ShouldEnd(s.Now, s.Parent, s.Owner), s.End) << s.Now;
    EXPECT_TRUE(LumenpostProcessLives(::getpid()));
    EXPECT_FALSE(LumenpostProcessLives(0));
}

} // namespace
} // namespace tarvo
