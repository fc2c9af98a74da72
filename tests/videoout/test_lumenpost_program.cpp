// The output program itself on a private X server (Xvfb -fbdir: the screen's
// pixels are read from its XWD file), the pointer and keys through the XTest
// extension, the slots under the real names in this test's private /dev/shm
// (tests/support/private_shm.h), fed by a producer in the test.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sharedframes/uSharedFramesDefs.h"
#include "primitives/uImageCodec.h"
#include "tests/support/child_process.h"
#include "tests/support/private_shm.h"
#include "tests/support/private_xvfb.h"
#include "tests/support/shared_frames_pattern.h"

// After every other header: Xlib's macros (None, Bool, Status) would meet theirs.
#include <X11/Xlib.h>
#include <X11/keysym.h>

extern char** environ;

namespace tarvo {
namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& APred, std::chrono::milliseconds ALimit = 60s) {
    const auto end = std::chrono::steady_clock::now() + ALimit;
    while (!APred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The XTest calls, from the library at run time (no development files needed).
struct TXTest {
    int (*Motion)(Display*, int, int, int, unsigned long) = nullptr;
    int (*Button)(Display*, unsigned int, Bool, unsigned long) = nullptr;
    int (*Key)(Display*, unsigned int, Bool, unsigned long) = nullptr;
    bool Load() {
        void* h = ::dlopen("libXtst.so.6", RTLD_NOW);
        if (!h) return false;
        Motion = reinterpret_cast<decltype(Motion)>(::dlsym(h, "XTestFakeMotionEvent"));
        Button = reinterpret_cast<decltype(Button)>(::dlsym(h, "XTestFakeButtonEvent"));
        Key = reinterpret_cast<decltype(Key)>(::dlsym(h, "XTestFakeKeyEvent"));
        return Motion && Button && Key;
    }
};

// The screen as Xvfb keeps it in its XWD file: B, G, R bytes of each pixel.
struct TScreen {
    int32_t W = 0, H = 0;
    std::vector<uint8_t> Data;
    size_t Offset = 0, Stride = 0;
    bool Read(const std::string& APath) {
        // In one read: a byte at a time took a sanitizer build longer than a
        // frame stays fresh.
        std::ifstream f(APath, std::ios::binary | std::ios::ate);
        const std::streamoff size = f.tellg();
        if (size < 100) return false;
        Data.resize(size_t(size));
        f.seekg(0);
        if (!f.read(reinterpret_cast<char*>(Data.data()), size)) return false;
        auto field = [&](int i, bool big) {
            const uint8_t* p = &Data[size_t(i) * 4];
            return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                       : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        };
        const bool big = field(1, true) == 7; // file_version
        if (!big && field(1, false) != 7) return false;
        if (field(11, big) != 32) return false; // bits_per_pixel
        W = int32_t(field(4, big));
        H = int32_t(field(5, big));
        Stride = field(12, big);
        Offset = field(0, big) + size_t(field(19, big)) * 12; // header, then the colours
        return Data.size() >= Offset + Stride * size_t(H);
    }
    // R, G, B of the pixel at (X, Y), top-left origin.
    void Pixel(int32_t X, int32_t Y, int& R, int& G, int& B) const {
        const uint8_t* p = &Data[Offset + size_t(Y) * Stride + size_t(X) * 4];
        B = p[0];
        G = p[1];
        R = p[2];
    }
};

// The program, or (AOrphan) the program started by a go-between that the
// test can kill, so that the program outlives its parent.
class TProgram {
  public:
    TProgram(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnv,
             bool AOrphan = false) {
        std::vector<std::string> args = {TARVO_LUMENPOST};
        args.insert(args.end(), AArgs.begin(), AArgs.end());
        std::vector<std::string> env = AEnv;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        if (!AOrphan) {
            FPid = test::SpawnTied(args, {}, &env);
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0) return;
        FParent = ::fork();
        if (FParent == 0) {
            // The go-between ends with the test; the program it starts is
            // left to notice its parent's end by itself.
            if (!test::TieToTestProcess()) ::_exit(127);
            ::close(fds[0]);
            const pid_t p = Spawn(args, env);
            (void)!::write(fds[1], &p, sizeof p);
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        if (::read(fds[0], &FPid, sizeof FPid) != sizeof FPid) FPid = -1;
        ::close(fds[0]);
    }
    ~TProgram() {
        if (FPid > 0 && Lives()) ::kill(FPid, SIGKILL);
        if (FParent > 0) {
            ::kill(FParent, SIGKILL);
            ::waitpid(FParent, nullptr, 0);
        } else if (FPid > 0) {
            ::waitpid(FPid, nullptr, 0);
        }
    }
    pid_t Pid() const { return FPid; }
    void KillParent() {
        ::kill(FParent, SIGKILL);
        ::waitpid(FParent, nullptr, 0);
        FParent = -1;
    }
    // Alive and not a zombie.
    bool Lives() const {
        if (FPid <= 0 || ::kill(FPid, 0) != 0) return false;
        std::ifstream f("/proc/" + std::to_string(FPid) + "/stat");
        std::string pid, name, state;
        f >> pid >> name >> state;
        return state != "Z";
    }
    // The exit status of a program started directly; -1 on a signal or after the limit.
    int Wait(std::chrono::milliseconds ALimit = 60s) {
        int status = 0;
        if (!WaitFor([&] { return ::waitpid(FPid, &status, WNOHANG) == FPid; }, ALimit)) return -1;
        FPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    static pid_t Spawn(std::vector<std::string>& AArgs, std::vector<std::string>& AEnv) {
        std::vector<char*> argv, envp;
        for (std::string& a : AArgs)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : AEnv)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
        return pid;
    }
    pid_t FPid = -1, FParent = -1;
};

class LumenpostProgram : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!test::PrivateSoundServerNamespace()) {
            Reason() = "no private /dev/shm: the real slot names are not the test's own";
            return;
        }
        std::string tmpl = "/tmp/lumenpost-test-XXXXXX";
        if (!::mkdtemp(tmpl.data())) return;
        Root() = tmpl;
        std::filesystem::create_directories(Root() + "/fb");
        XvfbPid() = test::StartPrivateXvfb("640x480x24", {"-fbdir", Root() + "/fb"}, DisplayName());
        if (XvfbPid() <= 0) {
            Reason() = "no private X server (Xvfb)";
            return;
        }
        Dpy() = XOpenDisplay(DisplayName().c_str());
        if (!Dpy() || !XTest().Load()) Reason() = "no XTest";
    }
    static void TearDownTestSuite() {
        if (Dpy()) XCloseDisplay(Dpy());
        Dpy() = nullptr;
        if (XvfbPid() > 0) {
            ::kill(XvfbPid(), SIGTERM);
            ::waitpid(XvfbPid(), nullptr, 0);
        }
        std::error_code ec;
        if (!Root().empty()) std::filesystem::remove_all(Root(), ec);
    }
    void SetUp() override {
        if (!Reason().empty()) GTEST_SKIP() << Reason();
        ASSERT_FALSE(Root().empty());
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        Movies = Root() + "/movies-" + name;
        // The movies folder comes from the user's folder list.
        Config = Root() + "/config-" + name;
        std::filesystem::create_directories(Config);
        std::ofstream(Config + "/user-dirs.dirs") << "XDG_VIDEOS_DIR=\"" << Movies << "\"\n";
    }
    std::vector<std::string> Env() const {
        return {"DISPLAY=" + DisplayName(), "QT_QPA_PLATFORM=xcb", "LIBGL_ALWAYS_SOFTWARE=1",
                "XDG_CONFIG_HOME=" + Config};
    }
    static std::unique_ptr<TSharedFrameSlot> Slot(int ASlot) {
        std::string error;
        auto s = TSharedFrameSlot::Open("", ASlot, &error);
        EXPECT_TRUE(s) << error;
        return s;
    }
    // Waits until the program beats on S with a drawing area of W x H.
    static bool Reports(TSharedFrameSlot& S, int32_t W, int32_t H) {
        return WaitFor([&] {
            int32_t w = 0, h = 0;
            S.ScreenSize(w, h);
            return S.IsAlive() && w == W && h == H;
        });
    }
    // Writes frame N and waits for its acknowledgement.
    static bool Send(TSharedFrameSlot& S, int32_t W, int32_t H, int32_t N) {
        const std::vector<uint8_t> p = test::SharedFramePattern(W, H, N);
        uint64_t count = 0;
        return S.WriteFrame(p.data(), W, H, size_t(W) * 4, count) && S.WaitForAcknowledge(count);
    }
    // Sends frame N again and again, as a live producer does, until the window
    // shows it: a frame unchanged for 400 ms turns black, which a loaded
    // machine's screen reads could miss.
    static bool ShownWhileSent(TSharedFrameSlot& S, int32_t N) {
        std::atomic<bool> stop{false};
        std::thread producer([&] {
            while (!stop)
                if (!Send(S, 200, 200, N)) std::this_thread::sleep_for(5ms);
        });
        const bool shown = WaitFor([N] { return Shows(N); });
        stop = true;
        producer.join();
        return shown;
    }
    // The screen shows frame N's pattern at the window's top-left corner.
    static bool Shows(int32_t N) {
        TScreen s;
        if (!s.Read(Root() + "/fb/Xvfb_screen0")) return false;
        for (auto [x, y] : {std::pair{10, 20}, {150, 190}, {199, 0}}) {
            int r, g, b;
            s.Pixel(x, y, r, g, b);
            if (r != ((x + N) & 255) || g != ((y * 3 + N) & 255) || b != N) return false;
        }
        return true;
    }
    static bool Black(int32_t X, int32_t Y) {
        TScreen s;
        if (!s.Read(Root() + "/fb/Xvfb_screen0")) return false;
        int r, g, b;
        s.Pixel(X, Y, r, g, b);
        return r == 0 && g == 0 && b == 0;
    }
    // The top-level window captioned ATitle, or 0 (the toolkit makes helper windows too).
    static Window WindowTitled(const std::string& ATitle) {
        Window root = 0, parent = 0, *kids = nullptr, found = 0;
        unsigned int n = 0;
        if (XQueryTree(Dpy(), DefaultRootWindow(Dpy()), &root, &parent, &kids, &n)) {
            for (unsigned int i = 0; i < n && !found; ++i) {
                char* name = nullptr;
                if (XFetchName(Dpy(), kids[i], &name) && name && ATitle == name) found = kids[i];
                if (name) XFree(name);
            }
            if (kids) XFree(kids);
        }
        return found;
    }
    static void Pointer(int X, int Y) {
        XTest().Motion(Dpy(), -1, X, Y, 0);
        XSync(Dpy(), False);
    }
    static void Button(bool ADown) {
        XTest().Button(Dpy(), 1, ADown, 0);
        XSync(Dpy(), False);
    }
    static void Type(KeySym AKey, bool AShift) {
        const unsigned int shift = XKeysymToKeycode(Dpy(), XK_Shift_L), k = XKeysymToKeycode(Dpy(), AKey);
        if (AShift) XTest().Key(Dpy(), shift, True, 0);
        XTest().Key(Dpy(), k, True, 0);
        XTest().Key(Dpy(), k, False, 0);
        if (AShift) XTest().Key(Dpy(), shift, False, 0);
        XSync(Dpy(), False);
    }

    static std::string& Reason() {
        static std::string s;
        return s;
    }
    static std::string& Root() {
        static std::string s;
        return s;
    }
    static std::string& DisplayName() {
        static std::string s;
        return s;
    }
    static pid_t& XvfbPid() {
        static pid_t p = -1;
        return p;
    }
    static Display*& Dpy() {
        static Display* d = nullptr;
        return d;
    }
    static TXTest& XTest() {
        static TXTest t;
        return t;
    }
    std::string Movies, Config;
};

// Started as the main program starts it: the caption names slot + 1, the
// window is 200 x 200 at (0, 0), each frame is acknowledged and shown
// upright, and 400 ms after the last one the window is black though the
// slot still holds it. SIGTERM ends it with status 0.
TEST_F(LumenpostProgram, ShowsItsSlotUprightAndTurnsBlackWithoutNewFrames) {
    auto slot = Slot(2);
    ASSERT_TRUE(slot && slot->Claim());
    TProgram p({"-device2", "", ""}, Env());
    ASSERT_TRUE(Reports(*slot, 200, 200));
    EXPECT_TRUE(WaitFor([] { return WindowTitled("Tarvo Video Out - 3") != 0; }));
    for (int32_t n = 1; n <= 10; ++n)
        ASSERT_TRUE(Send(*slot, 200, 200, n)) << n;
    EXPECT_TRUE(ShownWhileSent(*slot, 10));
    EXPECT_TRUE(WaitFor([] { return Black(10, 20) && Black(150, 190); }));
    EXPECT_EQ(slot->Frame()->frameW, 200);
    ::kill(p.Pid(), SIGTERM);
    EXPECT_EQ(p.Wait(), 0);
    slot->Release();
}

// The mouse goes to the shared mouse object as fractions of the window, a
// held button as 1 until released; "S" saves the shown frame upright in the
// movies folder, "s" nothing.
TEST_F(LumenpostProgram, ReportsTheMouseAndSavesTheFrameOnCapitalS) {
    auto slot = Slot(6);
    ASSERT_TRUE(slot && slot->Claim());
    std::string error;
    auto mouse = TSharedMouse::Open("", &error);
    ASSERT_TRUE(mouse) << error;
    TProgram p({"-device6"}, Env());
    ASSERT_TRUE(Reports(*slot, 200, 200));
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        while (!stop)
            if (!Send(*slot, 200, 200, 7)) std::this_thread::sleep_for(5ms);
    });
    ASSERT_TRUE(WaitFor([] { return Shows(7); }));
    auto at = [&](float X, float Y, bool D) {
        return WaitFor([&] {
            float x = 0, y = 0;
            bool d = false;
            mouse->Read(x, y, d);
            return std::fabs(x - X) < 0.01f && std::fabs(y - Y) < 0.01f && d == D;
        });
    };
    Pointer(50, 150);
    EXPECT_TRUE(at(0.25f, 0.75f, false));
    Button(true);
    EXPECT_TRUE(at(0.25f, 0.75f, true));
    Pointer(100, 50);
    EXPECT_TRUE(at(0.5f, 0.25f, true));
    Button(false);
    EXPECT_TRUE(at(0.5f, 0.25f, false));

    // The focus a window manager gives the window clicked.
    const Window win = WindowTitled("Tarvo Video Out - 7");
    ASSERT_NE(win, 0u);
    XSetInputFocus(Dpy(), win, RevertToPointerRoot, CurrentTime);
    Type(XK_s, false);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(std::filesystem::exists(Movies));
    Type(XK_s, true);
    // The file is there before the program has written all of it: taken once it reads whole.
    std::string saved;
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    EXPECT_TRUE(WaitFor([&] {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(Movies, ec))
            if (e.path().extension() == ".png") saved = e.path().string();
        return !saved.empty() && LoadImageFile(saved, w, h, px, error);
    })) << saved
        << ": " << error;
    stop = true;
    producer.join();
    ASSERT_FALSE(px.empty());
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 200);
    for (auto [x, y] : {std::pair{10, 20}, {150, 190}}) {
        const uint32_t v = px[size_t(y) * 200 + x]; // B, G, R, A in memory
        EXPECT_EQ(int((v >> 16) & 0xFF), (x + 7) & 255);
        EXPECT_EQ(int((v >> 8) & 0xFF), (y * 3 + 7) & 255);
        EXPECT_EQ(int(v & 0xFF), 7);
    }
    slot->Release();
}

// "-fullscreen" covers the display and reports its size, and a double click
// switches a window to full screen and back; a slot outside 0..7 is refused
// with status 2 before any window.
TEST_F(LumenpostProgram, FullScreenCoversTheDisplayAndABadSlotExitsWith2) {
    auto slot = Slot(1);
    ASSERT_TRUE(slot && slot->Claim());
    {
        TProgram p({"-device1", "-fullscreen", "-screen9"}, Env());
        EXPECT_TRUE(Reports(*slot, 640, 480));
    }
    TProgram p({"-device1"}, Env());
    ASSERT_TRUE(Reports(*slot, 200, 200));
    auto doubleClick = [] {
        Pointer(20, 20);
        for (int i = 0; i < 2; ++i) {
            Button(true);
            Button(false);
        }
    };
    doubleClick();
    EXPECT_TRUE(Reports(*slot, 640, 480));
    doubleClick();
    EXPECT_TRUE(Reports(*slot, 200, 200));
    slot->Release();
    TProgram bad({"-device9", "", ""}, Env());
    EXPECT_EQ(bad.Wait(), 2);
}

// A producer killed in the middle of a frame leaves the slot to the next
// one, whose frames reach the same window.
TEST_F(LumenpostProgram, ANewProducerTakesTheSlotOfOneKilledMidFrame) {
    auto slot = Slot(5);
    ASSERT_TRUE(slot);
    TProgram p({"-device5"}, Env());
    ASSERT_TRUE(Reports(*slot, 200, 200));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string peer = TARVO_SHARED_FRAMES_PEER, mode = "claim", prefix, number = "5";
    char* argv[] = {peer.data(), mode.data(), prefix.data(), number.data(), nullptr};
    pid_t writer = -1;
    ASSERT_EQ(::posix_spawn(&writer, peer.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char line[16] = {};
    EXPECT_GT(::read(fds[0], line, sizeof line - 1), 0);
    ::close(fds[0]);
    EXPECT_FALSE(slot->Claim());                                          // a live writer owns it
    std::memset(slot->Frame()->frameBuffer, 0x55, size_t(200) * 100 * 4); // half a frame, never published
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    ASSERT_TRUE(slot->Claim());
    for (int32_t n = 1; n <= 3; ++n)
        ASSERT_TRUE(Send(*slot, 200, 200, n)) << n;
    EXPECT_TRUE(ShownWhileSent(*slot, 3));
    EXPECT_TRUE(p.Lives());
    EXPECT_NE(WindowTitled("Tarvo Video Out - 6"), 0u);
    slot->Release();
}

// With its parent gone the program ends 10 s after the slot's last live
// owner; a producer that claims the slot within that keeps it.
TEST_F(LumenpostProgram, OutlivesItsParentOnlyWhileTheSlotHasALiveOwner) {
    TProgram alone({"-device3"}, Env(), true), kept({"-device4"}, Env(), true);
    auto slot3 = Slot(3), slot4 = Slot(4);
    ASSERT_TRUE(slot3 && slot4);
    ASSERT_TRUE(Reports(*slot3, 200, 200));
    ASSERT_TRUE(Reports(*slot4, 200, 200));
    const auto start = std::chrono::steady_clock::now();
    alone.KillParent();
    kept.KillParent();
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(slot4->Claim());
    EXPECT_TRUE(alone.Lives());
    EXPECT_TRUE(WaitFor([&] { return !alone.Lives(); }));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GT(took, 9s);
    // How soon after the 10 s it goes depends on the machine's load: asked
    // only by `make check-timing`.
    if (std::getenv("TARVO_TIMING_CHECKS")) {
        EXPECT_LT(took, 14s);
    }
    EXPECT_TRUE(kept.Lives());
    EXPECT_TRUE(Send(*slot4, 200, 200, 3)); // still its window
    slot4->Release();
}

} // namespace
} // namespace tarvo
