// The shared-memory frame slots, between this process and peers it starts
// (tests/support/shared_frames_peer.cpp), each test on object names of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/sharedframes/uSharedFramesDefs.h"
#include "tests/support/shared_frames_pattern.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the peer gets
// the same environment as the test.
extern char** environ;

namespace tarvo {
namespace {

// A peer process with its standard output on a pipe.
class TPeer {
  public:
    // Starts the peer with AArgs after the program path. If the pipe or the spawn fails, FPid
    // stays or becomes -1, which Wait and Kill take as nothing to do, so a test checks Pid() or
    // the first Line().
    explicit TPeer(std::vector<std::string> AArgs) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These actions run in the child, in the order they are added: its standard output becomes
        // the write end of the pipe, then it drops the read end.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // Done before any pointer is taken, as inserting moves the strings. argv points into
        // AArgs, which lives until the constructor ends and so through the spawn.
        AArgs.insert(AArgs.begin(), TARVO_SHARED_FRAMES_PEER);
        std::vector<char*> argv;
        for (auto& a : AArgs)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&FPid, TARVO_SHARED_FRAMES_PEER, &actions, nullptr, argv.data(), environ) != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The parent has closed its copy of the write end by now. While that stayed open, fgets
        // would never see the end of the output, even after the peer had exited.
        FOut = ::fdopen(fds[0], "r");
    }
    // Ends a peer that is still running, so a test that stops early leaves no process behind.
    ~TPeer() {
        Kill();
        if (FOut) std::fclose(FOut);
    }
    pid_t Pid() const { return FPid; }
    // The next line, without its end; empty at the end of the output.
    std::string Line() {
        // A line longer than 255 characters would come back in pieces over several calls.
        char buf[256];
        if (!FOut || !std::fgets(buf, sizeof buf, FOut)) return {};
        std::string s(buf);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // Gives the exit code, or -1 when there is no process or a signal ended it. FPid is reset
    // because the system may reuse the id once it is reaped, and a later Kill must not hit a
    // stranger.
    int Wait() {
        if (FPid <= 0) return -1;
        int status = 0;
        ::waitpid(FPid, &status, 0);
        FPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // SIGKILL cannot be caught, so the peer gets no chance to give up what it holds. Waiting
    // afterwards matters too: an unreaped process still counts as existing for kill(pid, 0).
    void Kill() {
        if (FPid <= 0) return;
        ::kill(FPid, SIGKILL);
        Wait();
    }

  private:
    pid_t FPid = -1;
    FILE* FOut = nullptr;
};

class SharedFramesTest : public ::testing::Test {
  protected:
    // The process id and the test name keep runs side by side, and tests within one run, off each
    // other's objects.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        FPrefix = "tarvo-test-" + std::to_string(::getpid()) + "-" + info->name() + "-";
    }
    // Shared memory objects outlive the process, so the names are removed here. Names that a test
    // never made simply fail to unlink, and that result is ignored.
    void TearDown() override {
        for (int n = 0; n < SharedFrameSlotCount; ++n)
            ::shm_unlink(("/" + SharedFrameSlotName(FPrefix, n)).c_str());
        ::shm_unlink(("/" + SharedMouseName(FPrefix)).c_str());
    }
    // Returns null after a failed open, with the reason already reported. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<TSharedFrameSlot> Open(int ASlot, TSharedFramesClock AClock = {}) {
        std::string error;
        auto slot = TSharedFrameSlot::Open(FPrefix, ASlot, &error, std::move(AClock));
        EXPECT_TRUE(slot) << error;
        return slot;
    }
    // An object made by hand, as an older program or another user might leave it.
    int MakeObject(int ASlot, size_t ASize, mode_t AMode = 0600) {
        const std::string name = "/" + SharedFrameSlotName(FPrefix, ASlot);
        // O_EXCL makes a leftover object show up as a failure and not be reused. The mode is set
        // again with fchmod because the umask would cut 0666 down.
        const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, AMode);
        EXPECT_GE(fd, 0) << std::strerror(errno);
        ::fchmod(fd, AMode);
        // Growing the new object fills it with zeros, so each field that is not poked afterwards
        // reads as 0.
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(ASize)), 0);
        return fd;
    }
    static void Poke(int AFd, size_t AOffset, const void* AData, size_t ASize) {
        ASSERT_EQ(::pwrite(AFd, AData, ASize, static_cast<off_t>(AOffset)), static_cast<ssize_t>(ASize));
    }
    std::string FPrefix;
};

TEST_F(SharedFramesTest, AForkedProducerAndConsumerPassEveryPatternOnceInOrder) {
    constexpr int count = 40;
    constexpr int32_t w = 64, h = 48;
    auto slot = Open(3);
    ASSERT_TRUE(slot);
    ASSERT_TRUE(slot->Claim());
    TPeer consumer({"consume", FPrefix, "3", std::to_string(count), std::to_string(w), std::to_string(h)});
    ASSERT_GT(consumer.Pid(), 0);
    // The consumer is there once it painted: its drawing area arrives with it.
    int32_t sw = 0, sh = 0;
    // Polls about once a millisecond, for a minute at least, and needs both signs: a live
    // heartbeat and a drawing area that has arrived.
    for (int i = 0; i < 60000 && !(slot->IsAlive() && sw > 0); ++i) {
        slot->ScreenSize(sw, sh);
        ::usleep(1000);
    }
    ASSERT_TRUE(slot->IsAlive());
    EXPECT_EQ(sw, 320);
    EXPECT_EQ(sh, 240);
    // Producer and consumer go in lockstep. The next pattern is written only after the count that
    // WriteFrame put in c is acknowledged, so no frame is overwritten unread.
    for (int k = 0; k < count; ++k) {
        const auto frame = test::SharedFramePattern(w, h, k);
        uint64_t c = 0;
        ASSERT_TRUE(slot->WriteFrame(frame.data(), w, h, w * 4, c));
        ASSERT_TRUE(slot->WaitForAcknowledge(c)) << "frame " << k;
    }
    // The peer's lines can wait until now: 40 of them, such as "39 ok", come to 230 bytes, which
    // fit in the pipe without blocking the peer.
    for (int k = 0; k < count; ++k)
        EXPECT_EQ(consumer.Line(), std::to_string(k) + " ok");
    EXPECT_EQ(consumer.Wait(), 0);
}

TEST_F(SharedFramesTest, AConsumerPaintingWithoutPauseLosesNoFrame) {
    // Idle paints acknowledge all the time; one landing on a frame just
    // published must not swallow it (a plain increment would).
    constexpr int count = 3000;
    // Two separate openings of the same slot within one process, one for each role.
    auto producer = Open(0);
    auto consumer = Open(0);
    std::vector<int> got;
    std::atomic<bool> done{false};
    std::thread painter([&] {
        std::vector<uint8_t> pixels;
        int32_t w = 0, h = 0;
        while (!done.load())
            if (consumer->Paint(8, 8, pixels, w, h) && w > 0) got.push_back(pixels[0] | pixels[1] << 8);
    });
    // Nobody may be painting yet when the thread has just been started, so the first frame waits
    // for the first sign of the consumer.
    while (!producer->IsAlive())
        std::this_thread::yield();
    for (int k = 0; k < count; ++k) {
        // The frame number travels in the first two bytes of a single pixel, low byte first, as
        // 3000 frames do not fit in one byte. Frame 2999 is stored as 183 and 11, and the painter
        // reads back 183 + 11 * 256.
        const uint8_t px[4] = {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8), 0, 255};
        uint64_t c = 0;
        ASSERT_TRUE(producer->WriteFrame(px, 1, 1, 4, c));
        ASSERT_TRUE(producer->WaitForAcknowledge(c));
    }
    done = true;
    // The painter stores a frame after Paint returns, so the last acknowledge can arrive before
    // the last push_back. Joining waits for it and makes got readable from this thread.
    painter.join();
    ASSERT_EQ(got.size(), static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        ASSERT_EQ(got[static_cast<size_t>(k)], k);
}

// A producer writing its first frame while a consumer paints for the first
// time: the half-written frame is not taken, and the published one is taken once.
TEST_F(SharedFramesTest, TheFirstPaintTakesOnlyAPublishedFrame) {
    auto consumer = Open(2);
    TSharedFrame* f = consumer->Frame();
    f->frameW = 1; // the pixels and size are in, the count is not yet
    f->frameH = 1;
    std::vector<uint8_t> got;
    int32_t w = 0, h = 0;
    EXPECT_FALSE(consumer->Paint(8, 8, got, w, h));
    // Raising the count is what publishes a frame; here it is done by hand in place of WriteFrame,
    // to hold the moment between filling and publishing.
    std::atomic_ref<uint64_t>(f->frameCount).fetch_add(1); // published
    EXPECT_TRUE(consumer->Paint(8, 8, got, w, h));
    EXPECT_EQ(w, 1);
    // Nothing new was published since the last paint, so the same frame is not handed out twice.
    EXPECT_FALSE(consumer->Paint(8, 8, got, w, h));
}

TEST_F(SharedFramesTest, TheConsumerDrawsBlackForSizesOutsideTheSlotAndStillAcknowledges) {
    auto consumer = Open(1);
    // Zero, negative and too large sizes, each side on its own. For the last pair the product is 2
    // to the power 60, which would wrap to 0 in 32 bits, so a check on the product alone could
    // miss it.
    struct Case {
        int32_t w, h;
    } cases[] = {{0, 0}, {0, 10}, {-1, 10}, {4097, 10}, {10, 2161}, {1 << 30, 1 << 30}};
    std::vector<uint8_t> got;
    int32_t w = 0, h = 0;
    for (const Case& c : cases) {
        TSharedFrame* f = consumer->Frame();
        f->frameW = c.w;
        f->frameH = c.h;
        std::atomic_ref<uint64_t>(f->frameCount).fetch_add(1);
        // Read after publishing, so the one step expected below is the acknowledge that Paint
        // adds.
        const uint64_t before = std::atomic_ref<uint64_t>(f->frameCount).load();
        // Filled beforehand, so that an empty vector proves Paint cleared it.
        got.assign(3, 1);
        EXPECT_TRUE(consumer->Paint(8, 8, got, w, h)) << c.w << " x " << c.h;
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_TRUE(got.empty());
        EXPECT_EQ(std::atomic_ref<uint64_t>(f->frameCount).load(), before + 1);
    }
    // The producer refuses what would not fit.
    std::vector<uint8_t> big(static_cast<size_t>(4097) * 4, 0);
    // The buffer holds 16388 bytes, enough for one row of 4097 pixels and for 2161 rows of 4
    // bytes, so even a call that was accepted would read within it.
    uint64_t c = 0;
    EXPECT_FALSE(consumer->WriteFrame(big.data(), 4097, 1, 4097 * 4, c));
    EXPECT_FALSE(consumer->WriteFrame(big.data(), 1, 2161, 4, c));
    EXPECT_FALSE(consumer->WriteFrame(big.data(), 0, 1, 4, c));
}

TEST_F(SharedFramesTest, ASilentConsumerCountsAsGoneSixSecondsAfterItsLastPaint) {
    uint64_t now = 1000;
    // Both slots read the same variable, so the test moves time for them by assigning to now,
    // without sleeping.
    TSharedFramesClock clock = [&now] { return now; };
    auto consumer = Open(2, clock);
    auto producer = Open(2, clock);
    EXPECT_FALSE(producer->IsAlive()) << "no consumer yet";
    std::vector<uint8_t> got;
    int32_t w = 0, h = 0;
    consumer->Paint(10, 10, got, w, h);
    // The only paint was at 1000. At 6999 it is 5999 ms old and still counts; at 7000 it is 6000
    // ms old and the consumer is gone.
    for (uint64_t at : {1000u, 4000u, 6999u}) {
        now = at;
        EXPECT_TRUE(producer->IsAlive()) << at;
    }
    now = 7000;
    EXPECT_FALSE(producer->IsAlive());
    // A producer waiting on it gives up once the heartbeat is that old.
    now = 1000;
    const auto frame = test::SharedFramePattern(2, 2, 1);
    uint64_t c = 0;
    ASSERT_TRUE(producer->WriteFrame(frame.data(), 2, 2, 8, c));
    int waits = 0;
    // Each reading moves time on by 500 ms: the comma expression counts the call and then yields
    // 500. The wait therefore ends without real time passing.
    TSharedFramesClock stepping = [&now, &waits] { return now += (++waits, 500); };
    // The clock is given when a slot is opened, so the stepping one needs another opening of the
    // same slot.
    auto waiting = Open(2, stepping);
    EXPECT_FALSE(waiting->WaitForAcknowledge(c));
    EXPECT_GE(now - 1000, SharedFrameAliveMs);
    // Two clock steps of slack, as the wait may read the clock more than once before it gives up.
    EXPECT_LT(now - 1000, SharedFrameAliveMs + 1000);
}

TEST_F(SharedFramesTest, AKilledOwnersSlotIsClaimedAgain) {
    TPeer owner({"claim", FPrefix, "0"});
    // Reading this line also waits until the peer holds the slot; without it the checks below
    // could run too early.
    ASSERT_EQ(owner.Line(), "claimed");
    TSharedFrames frames(FPrefix);
    auto slot = Open(0);
    // Compared before the kill, because Pid() gives -1 once the peer is reaped.
    EXPECT_EQ(slot->Owner(), owner.Pid());
    EXPECT_FALSE(slot->Claim());
    // Slot 0 is held by a living process, so the search passes over it.
    EXPECT_EQ(frames.GetFreeSharedFrameSlot(), 1);
    owner.Kill();
    EXPECT_TRUE(slot->Claim());
    EXPECT_EQ(slot->Owner(), ::getpid());
    EXPECT_EQ(slot->Frame()->used, 1);
    slot->Release();
    EXPECT_EQ(slot->Owner(), 0);
    EXPECT_EQ(slot->Frame()->used, 0);
}

TEST_F(SharedFramesTest, EightOwnersLeaveNoSlotForANinthProducer) {
    TSharedFrames frames(FPrefix);
    // Asking for a free slot also takes it: each call returns the next number, although the same
    // process owns all the earlier ones.
    for (int n = 0; n < SharedFrameSlotCount; ++n)
        EXPECT_EQ(frames.GetFreeSharedFrameSlot(), n);
    EXPECT_EQ(frames.GetFreeSharedFrameSlot(), -1);
    // Holding again keeps the own slot; giving it up frees it for the next one.
    frames.SetSharedFrameInUse(5, true);
    EXPECT_EQ(frames.GetFreeSharedFrameSlot(), -1);
    frames.SetSharedFrameInUse(5, false);
    EXPECT_EQ(frames.GetFreeSharedFrameSlot(), 5);
}

TEST_F(SharedFramesTest, OpeningClearsNothingAndMakesObjectsPrivate) {
    const int fd = MakeObject(4, sizeof(TSharedFrame), 0666);
    // The current version is poked in, so that the object passes for a valid one and its contents
    // have to survive the opening.
    const uint8_t version = SharedFrameLayoutVersion;
    const uint64_t count = 41;
    const int32_t width = 77;
    Poke(fd, offsetof(TSharedFrame, layoutVersion), &version, 1);
    Poke(fd, offsetof(TSharedFrame, frameCount), &count, 8);
    Poke(fd, offsetof(TSharedFrame, frameW), &width, 4);
    ::close(fd);
    auto slot = Open(4);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->Frame()->frameCount, 41u);
    EXPECT_EQ(slot->Frame()->frameW, 77);
    struct stat st {};
    // On Linux the objects of shm_open appear as files under /dev/shm, so stat can show their mode
    // and size.
    ASSERT_EQ(::stat(("/dev/shm/" + SharedFrameSlotName(FPrefix, 4)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string error;
    auto mouse = TSharedMouse::Open(FPrefix, &error);
    ASSERT_TRUE(mouse) << error;
    // Both numbers are exact in binary, so they can be compared for equality after the round trip.
    mouse->Write(0.25f, 0.75f, true);
    ASSERT_EQ(::stat(("/dev/shm/" + SharedMouseName(FPrefix)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Two floats of 4 bytes each and 4 bytes for the button state.
    EXPECT_EQ(st.st_size, 12);
    auto again = TSharedMouse::Open(FPrefix, &error);
    float x = 0, y = 0;
    bool down = false;
    again->Read(x, y, down);
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(y, 0.75f);
    EXPECT_TRUE(down);
}

// Objects left by others: made again when nobody living owns them, refused
// when somebody does.
TEST_F(SharedFramesTest, ForeignWrongSizeAndWrongVersionObjects) {
    // The parent of the test: certainly another process, and one expected to run for as long as
    // the test does.
    const int32_t living = ::getppid();
    const int32_t dead = 0x7ffffff0; // above any process id the kernel hands out
    const uint8_t oldVersion = 0;
    struct Case {
        const char* what;
        size_t size;
        uint8_t version;
        int32_t owner;
        bool opens;
    } cases[] = {
        {"too small, no owner field", 1000, 0, 0, true},
        {"larger, owner gone", sizeof(TSharedFrame) + 4096, SharedFrameLayoutVersion, dead, true},
        {"larger, owner living", sizeof(TSharedFrame) + 4096, SharedFrameLayoutVersion, living, false},
        {"old layout, no owner", sizeof(TSharedFrame), oldVersion, 0, true},
        {"old layout, owner gone", sizeof(TSharedFrame), oldVersion, dead, true},
        {"old layout, owner living", sizeof(TSharedFrame), oldVersion, living, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int slotNo = n++ % SharedFrameSlotCount;
        ::shm_unlink(("/" + SharedFrameSlotName(FPrefix, slotNo)).c_str());
        const int fd = MakeObject(slotNo, c.size);
        const uint64_t count = 9;
        // The 1000-byte object is left as zeros, since a write at a field past its end would make
        // it grow and spoil the case.
        if (c.size >= sizeof(TSharedFrame)) {
            Poke(fd, offsetof(TSharedFrame, layoutVersion), &c.version, 1);
            Poke(fd, offsetof(TSharedFrame, ownerPid), &c.owner, 4);
            Poke(fd, offsetof(TSharedFrame, frameCount), &count, 8);
        }
        std::string error;
        auto slot = TSharedFrameSlot::Open(FPrefix, slotNo, &error);
        EXPECT_EQ(bool(slot), c.opens) << error;
        // fd still refers to the object made above. Seeing the right size through it means the
        // opening resized that very object; a replacement under the same name would leave the old
        // size here.
        struct stat st {};
        ::fstat(fd, &st);
        if (c.opens) {
            EXPECT_EQ(static_cast<size_t>(st.st_size), sizeof(TSharedFrame));
            EXPECT_EQ(slot->Frame()->layoutVersion, SharedFrameLayoutVersion);
            // The count was poked as 9 in the full-size cases, so 0 shows that the old contents
            // were dropped.
            EXPECT_EQ(slot->Frame()->frameCount, 0u) << "made again";
            EXPECT_TRUE(slot->Claim());
        } else {
            EXPECT_EQ(static_cast<size_t>(st.st_size), c.size) << "left as it was";
            // The message has to name the process that holds the slot.
            EXPECT_NE(error.find(std::to_string(living)), std::string::npos) << error;
        }
        ::close(fd);
    }
}

TEST_F(SharedFramesTest, AnObjectOfAnotherUserIsRefused) {
    const int fd = MakeObject(6, sizeof(TSharedFrame));
    // Giving a file away takes privilege, which an ordinary user lacks, so the test skips itself
    // there and does not fail.
    if (::fchown(fd, 65534, 65534) != 0) {
        ::close(fd);
        GTEST_SKIP() << "this user cannot give an object to another user: " << std::strerror(errno);
    }
    ::close(fd);
    std::string error;
    EXPECT_FALSE(TSharedFrameSlot::Open(FPrefix, 6, &error));
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
    ::shm_unlink(("/" + SharedMouseName(FPrefix)).c_str());
    const int mfd = ::shm_open(("/" + SharedMouseName(FPrefix)).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    // No skip is needed here: the same change of owner has just worked on the slot object.
    ASSERT_EQ(::fchown(mfd, 65534, 65534), 0);
    ::close(mfd);
    EXPECT_FALSE(TSharedMouse::Open(FPrefix, &error));
}

} // namespace
} // namespace tarvo
