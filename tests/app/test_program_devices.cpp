// The program itself with the bundle's device libraries, run from a bundle of
// its own: a termination signal at any moment of its start ends it cleanly and
// quickly, and a sound server whose shared registry is locked (as a killed
// server leaves it) neither hangs the start nor the quit: the null device
// takes over.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "tests/support/child_process.h"
#include "tests/support/private_shm.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// How long the program may take to quit after SIGTERM: 3 s is what it must
// keep to, checked by `make check-timing` (TARVO_TIMING_CHECKS=1) on a quiet
// machine; elsewhere a bound that only a hang reaches, since a loaded machine
// may starve the program of its time.
std::chrono::milliseconds QuitLimit() {
    const bool timing = std::getenv("TARVO_TIMING_CHECKS") != nullptr;
    return (timing ? std::chrono::seconds(3) : std::chrono::seconds(60)) * test::SanitizerSlowdown;
}
// How long a start may take before it counts as hung.
const std::chrono::milliseconds StartLimit = std::chrono::seconds(60) * test::SanitizerSlowdown;

class ProgramWithDevices : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path built = fs::path(TARVO_TEST_BUNDLE) / "Contents" / "bin" / "tarvo";
        if (!fs::exists(built)) GTEST_SKIP() << "the program is not built";
        ASSERT_TRUE(folder.Make());
        bundle = folder.Root;
        fs::create_directories(bundle / "Contents" / "bin");
        fs::copy_file(built, bundle / "Contents" / "bin" / "tarvo");
        fs::copy(fs::path(TARVO_TEST_BUNDLE) / "Contents" / "Resources" / "Devices",
                 bundle / "Contents" / "Resources" / "Devices");
    }
    void TearDown() override {
        if (pid > 0) test::StopTied(pid, SIGKILL);
        folder.Remove();
    }
    std::string Log() const {
        std::string all;
        std::error_code ec;
        for (auto& e : fs::directory_iterator(bundle / "Contents" / "Log", ec)) {
            std::ifstream in(e.path());
            all.append(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }
    // Starts the program headless. The quit signals are held back until the
    // program handles them, so that one sent at once is not lost in the
    // moment between the fork and the program's first step.
    void Start() {
        fs::remove_all(bundle / "Contents" / "Log");
        sigset_t quit, saved;
        sigemptyset(&quit);
        sigaddset(&quit, SIGTERM);
        sigaddset(&quit, SIGINT);
        ::sigprocmask(SIG_BLOCK, &quit, &saved);
        pid = ::fork();
        if (pid == 0) {
            if (!test::TieToTestProcess()) ::_exit(127);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            const std::string prog = (bundle / "Contents" / "bin" / "tarvo").string();
            ::execl(prog.c_str(), prog.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::sigprocmask(SIG_SETMASK, &saved, nullptr);
        if (pid > 0) ::setpgid(pid, pid);
        started = clock_type::now();
    }
    bool WaitForLog(const std::string& text, std::chrono::milliseconds limit) const {
        const auto end = clock_type::now() + limit;
        while (Log().find(text) == std::string::npos) {
            if (clock_type::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // SIGTERM; the exit code, or -1 when the program was still running after
    // the limit (it is then killed).
    int Terminate(std::chrono::milliseconds limit, double& tookMs) {
        const auto sent = clock_type::now();
        ::kill(pid, SIGTERM);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (clock_type::now() - sent > limit) {
                test::StopTied(pid, SIGKILL);
                pid = -1;
                tookMs = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::kill(-pid, SIGKILL); // anything the program left of its own
        pid = -1;
        tookMs = std::chrono::duration<double, std::milli>(clock_type::now() - sent).count();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    test::TAppFolder folder;
    fs::path bundle;
    pid_t pid = -1;
    clock_type::time_point started;
};

// The moments are points in the start, not checks of its speed: a loaded
// machine only moves them earlier in the start.
TEST_F(ProgramWithDevices, SIGTERMAtAnyMomentOfTheStartEndsItCleanly) {
    for (int delayMs : {0, 100, 500, 2000}) {
        SCOPED_TRACE(delayMs);
        Start();
        std::this_thread::sleep_until(started + std::chrono::milliseconds(delayMs));
        double took = 0;
        EXPECT_EQ(Terminate(QuitLimit(), took), 0) << Log();
        EXPECT_GE(took, 0.0) << "still running " << QuitLimit().count() << " ms after SIGTERM\n" << Log();
    }
}

// Libraries that only some features need open on first use: the loader maps
// neither the audio file nor the MQTT library with the program, and nothing
// opens the MQTT library by the time the window shows and the devices are up
// (the audio device library brings the audio file library with it, on its
// own thread).
TEST_F(ProgramWithDevices, TheStartOpensNoneOfTheLibrariesOpenedOnFirstUse) {
    const std::string prog = (bundle / "Contents" / "bin" / "tarvo").string();
    FILE* trace = ::popen(("LD_TRACE_LOADED_OBJECTS=1 '" + prog + "'").c_str(), "r");
    ASSERT_NE(trace, nullptr);
    std::string linked;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, trace)) > 0;)
        linked.append(buf, n);
    ::pclose(trace);
    ASSERT_NE(linked.find("libQt6Core"), std::string::npos) << linked;
    for (const char* lib :
         {"libsndfile", "libmosquitto", "libsodium", "libfftw3", "libmodbus", "libltc", "libudev", "libcurl",
          "libcrypto", "libQt6WebEngine", "libv4l2", "libv4lconvert", "libqscintilla"})
        EXPECT_EQ(linked.find(lib), std::string::npos) << lib << " is linked\n" << linked;

    Start();
    ASSERT_TRUE(WaitForLog("main window shown", StartLimit)) << Log();
    ASSERT_TRUE(WaitForLog("audio device: null", StartLimit)) << Log();
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    const std::string maps(std::istreambuf_iterator<char>(in), {});
    ASSERT_NE(maps.find("libQt6Core"), std::string::npos) << maps;
    for (const char* lib :
         {"libmosquitto", "libcurl", "libQt6WebEngine", "libv4l2", "libv4lconvert", "libqscintilla"})
        EXPECT_EQ(maps.find(lib), std::string::npos) << lib << " mapped at start";
    // Every picture the first window asks for is drawn or shipped.
    EXPECT_EQ(Log().find("/nFile : "), std::string::npos) << Log(); // the missing-file trace
}

// The System V semaphore that guards the JACK server registry, taken and never
// given back, as a server killed while holding it leaves it: every client
// that opens blocks on it. This process's IPC namespace is its own.
class TLockedJackRegistry {
  public:
    TLockedJackRegistry() {
        FId = ::semget(0x282929, 1, IPC_CREAT | 0666);
        if (FId < 0) return;
        // A fresh semaphore is 0: taken. One the server made is 1: take it.
        if (::semctl(FId, 0, GETVAL) > 0) {
            sembuf take{0, -1, 0};
            Locked = ::semop(FId, &take, 1) == 0;
        } else
            Locked = true;
    }
    ~TLockedJackRegistry() {
        if (FId >= 0) ::semctl(FId, 0, IPC_RMID);
    }
    bool Locked = false;

  private:
    int FId = -1;
};

TEST_F(ProgramWithDevices, ALockedJackRegistryFallsBackToTheNullDeviceAndQuitsInTime) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "the thread sanitizer slows the start past the times this test holds it to";
#endif
    if (!test::PrivateSoundServerNamespace())
        GTEST_SKIP()
            << "no private IPC namespace here: the lock would reach every JACK client of the machine";
    // A server that runs: clients get as far as the registry before they block.
    const std::string name = "tarvo-locked-" + std::to_string(::getpid());
    ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    const pid_t server = test::SpawnTied({"jackd", "-n", name, "-d", "dummy"});
    const bool up = server > 0 && fs::exists("/dev/shm") && [&] {
        for (int i = 0; i < 6000 && ::waitpid(server, nullptr, WNOHANG) == 0; ++i) {
            for (auto& e : fs::directory_iterator("/dev/shm"))
                if (e.path().filename().string().find("jack_" + name) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }();
    {
        TLockedJackRegistry lock;
        if (up && lock.Locked) {
            Start();
            EXPECT_TRUE(WaitForLog("main window shown", StartLimit))
                << Log();
            // The window does not wait for the probes: the null device comes
            // once the audio library's JACK probe has given up.
            EXPECT_TRUE(WaitForLog("audio device: null", StartLimit))
                << Log();
            const std::string log = Log();
            EXPECT_NE(log.find("JACK: no answer within"), std::string::npos) << log;
            double took = 0;
            EXPECT_EQ(Terminate(QuitLimit(), took), 0) << Log();
            EXPECT_GE(took, 0.0) << "still running " << QuitLimit().count() << " ms after SIGTERM\n" << Log();
        }
    }
    test::StopTied(server, SIGTERM);
    ::unsetenv("JACK_DEFAULT_SERVER");
    if (!up) GTEST_SKIP() << "jackd (Debian jackd2) could not start a dummy server here";
}

} // namespace
} // namespace tarvo
