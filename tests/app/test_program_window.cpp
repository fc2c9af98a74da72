// The program as `make run` starts it, on a virtual display of its own: a
// workspace file named on the command line opens in the window, and the
// window's picture (header, left menu, racks with their strips and patch
// miniatures, info line) matches the reference picture within a tolerance.
//
// Each run starts its own X server on a display number the server picks
// (-displayfd), reachable only with a cookie of this run, so parallel runs
// never meet. Without Xvfb or xauth the test says so and skips.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "RackContainerTestSupport.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "platform/ui/uUiBitmap.h"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// The virtual screen; the window takes its default size in its middle.
constexpr int ScreenW = 1280, ScreenH = 800;

std::string Which(const std::string& AProgram) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (fs::exists(fs::path(dir) / AProgram)) return (fs::path(dir) / AProgram).string();
    return {};
}

std::string RandomHex(size_t ABytes) {
    std::ifstream in("/dev/urandom", std::ios::binary);
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < ABytes; ++i) {
        const int c = in.get();
        s += digits[(c >> 4) & 15];
        s += digits[c & 15];
    }
    return s;
}

// Runs a program to its end with AArgs; true when it exited with 0.
bool RunToEnd(const std::vector<std::string>& AArgs) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The screen as the server keeps it in its frame-buffer file (the X window
// dump format: a big-endian header, a colour map, then the rows).
bool ReadFrameBuffer(const std::string& AFile, TUiBitmap& AShot) {
    std::ifstream in(AFile, std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), {});
    if (d.size() < 100) return false;
    auto field = [&](size_t i) {
        const unsigned char* p = d.data() + 4 * i;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    const uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                   bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const size_t start = size_t(headerSize) + size_t(colours) * 12;
    if (bitsPerPixel != 32 || byteOrder != 0 || d.size() < start + size_t(bytesPerLine) * height) return false;
    AShot.SetSize(int32_t(width), int32_t(height));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = d.data() + start + size_t(y) * bytesPerLine + 4 * x;
            AShot.SetPixel(int32_t(x), int32_t(y), 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    return true;
}

// The share of pixels where any channel differs by more than ATol.
double DifferingShare(const TUiBitmap& A, const TUiBitmap& B, int ATol) {
    if (A.Width() != B.Width() || A.Height() != B.Height()) return 1.0;
    size_t differ = 0;
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x) {
            const TAlphaColor a = A.Pixel(x, y), b = B.Pixel(x, y);
            for (int shift : {0, 8, 16})
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > ATol) {
                    ++differ;
                    break;
                }
        }
    return double(differ) / double(size_t(A.Width()) * size_t(A.Height()));
}

class ProgramWindow : public RackContainer {
  protected:
    void SetUp() override {
        RackContainer::SetUp();
        xvfb = Which("Xvfb");
        xauth = Which("xauth");
        if (xvfb.empty() || xauth.empty())
            GTEST_SKIP() << "Xvfb and xauth are needed for the program's window on a virtual display "
                            "(Debian packages xvfb and xauth)";
        const fs::path built = fs::path(TARVO_TEST_BUNDLE) / "Contents" / "bin" / "tarvo";
        if (!fs::exists(built)) GTEST_SKIP() << "the program is not built";
        // A bundle of this run's own, laid out as the build lays out its own.
        run = folder.Root + "/run";
        const fs::path bundle = fs::path(run) / "Tarvo" / "Contents";
        fs::create_directories(bundle / "bin");
        fs::copy_file(built, bundle / "bin" / "tarvo");
        fs::copy(fs::path(TARVO_TEST_BUNDLE) / "Contents" / "Resources", bundle / "Resources",
                 fs::copy_options::recursive);
    }
    void TearDown() override {
        for (pid_t* p : {&program, &server})
            if (*p > 0) {
                StopTied(*p, SIGKILL);
                *p = -1;
            }
        RackContainer::TearDown();
    }
    // The server on a free display; its number, or -1.
    int StartServer() {
        fbdir = folder.Root + "/fb";
        fs::create_directories(fbdir);
        // The server takes every cookie of its file; the program gets the
        // same cookie for the display the server picked.
        const std::string cookie = RandomHex(16);
        serverAuth = folder.Root + "/server.auth";
        clientAuth = folder.Root + "/client.auth";
        if (!RunToEnd({xauth, "-q", "-f", serverAuth, "add", ":0", "MIT-MAGIC-COOKIE-1", cookie})) return -1;
        int fds[2];
        if (::pipe(fds) != 0) return -1;
        server = ::fork();
        if (server == 0) {
            if (!TieToTestProcess()) ::_exit(127);
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const std::string screen = std::to_string(ScreenW) + "x" + std::to_string(ScreenH) + "x24";
            ::execl(xvfb.c_str(), xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-fbdir",
                    fbdir.c_str(), "-auth", serverAuth.c_str(), "-nolisten", "tcp", "-noreset",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return -1;
        const int display = std::stoi(number);
        if (!RunToEnd({xauth, "-q", "-f", clientAuth, "add", ":" + number, "MIT-MAGIC-COOKIE-1", cookie}))
            return -1;
        return display;
    }
    // `make run`'s own script with the workspace and the program's options.
    void StartProgram(int ADisplay, const std::string& AWorkspace) {
        const std::string script = std::string(TARVO_TEST_SOURCE_DIR) + "/tools/run-tarvo";
        program = ::fork();
        if (program == 0) {
            if (!TieToTestProcess()) ::_exit(127);
            ::unsetenv("QT_QPA_PLATFORM");
            ::unsetenv("WAYLAND_DISPLAY");
            ::setenv("DISPLAY", (":" + std::to_string(ADisplay)).c_str(), 1);
            ::setenv("XAUTHORITY", clientAuth.c_str(), 1);
            ::execl("/bin/sh", "sh", script.c_str(), run.c_str(), AWorkspace.c_str(), "-noaudio", "-dontsavesetup",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    std::string Log() const {
        std::string all;
        std::error_code ec;
        for (auto& e : fs::directory_iterator(fs::path(run) / "Tarvo" / "Contents" / "Log", ec)) {
            std::ifstream in(e.path());
            all.append(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }

    std::string xvfb, xauth, run, fbdir, serverAuth, clientAuth;
    pid_t server = -1, program = -1;
};

TEST_F(ProgramWindow, MakeRunOpensTheWorkspaceOfTheCommandLineAsTheReferencePictureShowsIt) {
    // Three racks, each with a patch of two wired modules.
    TuWorkspace_panel* ws = form->mainWorkspace();
    ws->ClearAll(true, false);
    const char* names[3] = {"drums", "bass", "voices"};
    for (int i = 0; i < 3; ++i) {
        TuRack* r = ws->AddEmptyRack();
        r->SetCaption(names[i]);
        TuPatch* p = r->Patches[0];
        p->AddModule(38, 20, 20);
        p->AddModule(38, 220, 120);
        p->SetCaption(std::string("patch ") + names[i]);
    }
    const std::string file = folder.Root + "/stage.wkp";
    ASSERT_TRUE(ws->SaveName(file, false, false));

    const int display = StartServer();
    ASSERT_GE(display, 0) << "the virtual display did not start";
    StartProgram(display, file);

    // The picture once the program has drawn its window with the racks and
    // left it unchanged for a moment.
    const std::string fb = fbdir + "/Xvfb_screen0";
    // A bound that only a hang reaches: a loaded machine may take long to start it.
    const auto end = clock_type::now() + std::chrono::seconds(120) * SanitizerSlowdown;
    TUiBitmap shot, last;
    bool loaded = false, stable = false;
    while (clock_type::now() < end && !stable) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        ASSERT_EQ(::waitpid(program, nullptr, WNOHANG), 0) << "the program ended\n" << Log();
        // The start-up splash closes by itself once the workspace is loaded.
        loaded = loaded || (Log().find("main window shown") != std::string::npos &&
                            Log().find("progress window hidden") != std::string::npos);
        if (!loaded || !ReadFrameBuffer(fb, shot)) continue;
        stable = last.Width() == shot.Width() && DifferingShare(shot, last, 0) == 0.0;
        last.Assign(shot);
    }
    ASSERT_TRUE(loaded) << Log();
    ASSERT_TRUE(stable) << "the window kept changing";
    EXPECT_NE(Log().find("stage.wkp"), std::string::npos) << "the workspace of the command line was opened";

    const std::string reference = std::string(TARVO_TEST_SOURCE_DIR) + "/tests/app/reference/main-window.png";
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(keep);
    TUiBitmap expected;
    ASSERT_TRUE(expected.LoadFromFile(reference)) << "no reference picture: " << reference
                                                  << " (TARVO_KEEP_SHOT=<file.png> writes this run's picture)";
    // Text drawing may differ by a few pixels across machines; the info line
    // changes with time. Everything else must be where the reference has it.
    EXPECT_LT(DifferingShare(shot, expected, 48), 0.02);

    StopTied(program, SIGTERM);
    program = -1;
}

} // namespace
} // namespace tarvo::test
