#include <gtest/gtest.h>

#include <pthread.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/files/uFolders.h"
#include "core/ini/uSetupFiles.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/startup/uEntry.h"
#include "setup_file.h"
#include "temp_tree.h"
#include "text_shape.h"
#include "tests/support/child_process.h"

#if defined(__SANITIZE_ADDRESS__)
// Let the program's own fatal-signal handler run under the address sanitizer.
extern "C" const char* __asan_default_options() {
    return "allow_user_segv_handler=1";
}
#endif

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

class EntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = test::MakeTempFolder("tarvo-entry");
        ASSERT_FALSE(root.empty());
        TarvoSettings.ApplicationPath = root;
        ASSERT_TRUE(StartNewLogFile(uFileGetLogFolder()));
    }
    void TearDown() override {
        ResetQuitRequest();
        CloseLogFile();
        fs::remove_all(root);
    }
    std::string root;
};

// Raises the signal in a child process with the handlers installed, or makes a
// real invalid access for SIGSEGV when fault is set; returns the wait status.
int DieInChild(int sig, bool fault) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!test::TieToTestProcess()) ::_exit(127);
        InstallSignalHandlers();
        volatile uintptr_t invalid = 16; // an address no process maps
        if (fault) *reinterpret_cast<volatile int*>(invalid) = 1;
        ::raise(sig);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}


TEST_F(EntryTest, AFatalSignalLeavesItsNameInTheLogAndEndsTheProcessByThatSignal) {
    struct Case {
        int sig;
        bool fault;
        const char* name;
    };
    const Case cases[] = {{SIGABRT, false, "SIGABRT"},
                          {SIGILL, false, "SIGILL"},
                          {SIGSEGV, false, "SIGSEGV"},
                          {SIGBUS, false, "SIGBUS"},
                          {SIGSEGV, true, "SIGSEGV"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.fault ? " (fault)" : ""));
        TraceLog("marker", false);
        int status = DieInChild(c.sig, c.fault);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.sig);
        std::string log = test::ReadBytes(CurrentLogFileName());
        EXPECT_TRUE(test::HasShape(log, "*] marker\n[##:##:##] Error : " + std::string(c.name) + "\n"))
            << log;
        TraceLog("next", false);
    }
}

// A peer that went away (a device server that died mid-call) makes the write
// fail; it never ends the program.
TEST_F(EntryTest, AWriteToAPeerThatWentAwayFailsInsteadOfEndingTheProgram) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!test::TieToTestProcess()) ::_exit(127);
        ::signal(SIGPIPE, SIG_DFL); // as a launcher hands it over, whatever this process did
        InstallSignalHandlers();
        int fds[2];
        if (::pipe(fds) != 0) ::_exit(2);
        ::close(fds[0]);
        const char c = 1;
        const bool failed = ::write(fds[1], &c, 1) < 0 && errno == EPIPE;
        ::_exit(failed ? 0 : 3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}


std::vector<std::string> gCalls;
std::vector<std::string> gShown;
int gLoopRuns = 0;

TEntrySteps RecordingSteps() {
    gCalls.clear();
    gShown.clear();
    gLoopRuns = 0;
    TEntrySteps s;
    s.PreInitialisation = [](int argc, char**) {
        gCalls.push_back("pre " + std::to_string(argc));
        return true;
    };
    s.CreateApplication = [] { gCalls.push_back("create"); };
    s.RunEventLoop = [] {
        gCalls.push_back("loop");
        if (gLoopRuns++ == 0) throw std::runtime_error("menu command failed");
        return 7;
    };
    s.DestroyApplication = [] { gCalls.push_back("destroy"); };
    s.ShowException = [](const std::string& m) { gShown.push_back(m); };
    return s;
}


TEST_F(EntryTest, TheSequenceRunsInOrderAndAnUncaughtExceptionIsShownWithoutEndingTheLoop) {
    char arg0[] = "tarvo";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(RunEntryBlock(1, argv, RecordingSteps()), 7);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"pre 1", "create", "loop", "loop", "destroy"}));
    EXPECT_EQ(gShown, (std::vector<std::string>{"menu command failed"}));

    TEntrySteps failing = RecordingSteps();
    failing.PreInitialisation = [](int, char**) { return false; };
    EXPECT_EQ(RunEntryBlock(1, argv, failing), 1);
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(EntryTest, HardwareAccelerationOneChoosesTheAcceleratedCanvas) {
    char arg0[] = "tarvo";
    char* argv[] = {arg0, nullptr};
    test::TTestSetup setup(root);
    for (auto [v, skia] : std::vector<std::pair<int32_t, bool>>{{1, true}, {0, false}, {2, false}}) {
        setup.Set({{"hardware acceleration", std::to_string(v)}});
        RunEntryBlock(1, argv, RecordingSteps());
        EXPECT_EQ(GlobalUseSkia.load(), skia) << v;
        EXPECT_FALSE(GlobalUseMetal.load());
        EXPECT_TRUE(GlobalDisableFocusEffect.load());
    }
    setup.Set({}); // no key: the default 0
    RunEntryBlock(1, argv, RecordingSteps());
    EXPECT_FALSE(GlobalUseSkia.load());
}

TEST_F(EntryTest, TheStandInLoopEndsOnATerminationSignal) {
    static std::atomic<bool> created{false};
    created = false;
    TEntrySteps s;
    s.CreateApplication = [] { created = true; };
    // Sent to the thread that waits in the loop: a signal the sanitizer runtime
    // defers on a thread that is about to end can be lost with it.
    const pthread_t loop = ::pthread_self();
    std::thread sender([loop] {
        while (!created)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::pthread_kill(loop, SIGTERM);
    });
    char arg0[] = "tarvo";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(RunEntryBlock(1, argv, s), 0);
    sender.join();
    EXPECT_EQ(QuitSignal(), SIGTERM);
}

// The program itself, run from a copy of its bundle: it starts, logs, and on
// SIGINT or SIGTERM shuts down cleanly with exit code 0.
TEST_F(EntryTest, TheProgramStopsCleanlyOnInterruptAndTermination) {
    const fs::path built = fs::path(TARVO_TEST_BUNDLE) / "Contents" / "bin" / "tarvo";
    if (!fs::exists(built)) GTEST_SKIP() << "the program is not built";
    const fs::path bin = fs::path(root) / "Tarvo" / "Contents" / "bin";
    fs::create_directories(bin);
    fs::copy_file(built, bin / "tarvo");
    const fs::path logs = fs::path(root) / "Tarvo" / "Contents" / "Log";
    for (int sig : {SIGINT, SIGTERM}) {
        fs::remove_all(logs);
        pid_t pid = ::fork();
        if (pid == 0) {
            if (!test::TieToTestProcess()) ::_exit(127);
            const std::string prog = (bin / "tarvo").string();
            ::execl(prog.c_str(), prog.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::string log;
        for (int i = 0; i < 3000 && log.find("Tarvo started") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (fs::exists(logs))
                for (auto& e : fs::directory_iterator(logs))
                    log = test::ReadBytes(e.path());
        }
        ASSERT_NE(log.find("Tarvo started in " + (fs::path(root) / "Tarvo").string()), std::string::npos)
            << log;
        ::kill(pid, sig);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << sig;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        for (auto& e : fs::directory_iterator(logs))
            log = test::ReadBytes(e.path());
        EXPECT_NE(log.find(std::string("Quit requested by ") + SignalName(sig)), std::string::npos) << log;
        EXPECT_NE(log.find("] Tarvo stopped\n"), std::string::npos) << log;
    }
}


// The program run from a bundle of its own, with a setup file the test makes.
class ProgramStartTest : public EntryTest {
  protected:
    void SetUp() override {
        EntryTest::SetUp();
        const fs::path built = fs::path(TARVO_TEST_BUNDLE) / "Contents" / "bin" / "tarvo";
        if (!fs::exists(built)) GTEST_SKIP() << "the program is not built";
        bundle = fs::path(root) / "Tarvo";
        fs::create_directories(bundle / "Contents" / "bin");
        fs::create_directories(bundle / "Contents" / "Config");
        fs::copy_file(built, bundle / "Contents" / "bin" / "tarvo");
    }
    fs::path SetupFile() const { return bundle / "Contents" / "Config" / "Default-setup.ini"; }
    std::string Log() const {
        std::string all;
        std::error_code ec;
        for (auto& e : fs::directory_iterator(bundle / "Contents" / "Log", ec))
            all += test::ReadBytes(e.path());
        return all;
    }
    void Start() {
        fs::remove_all(bundle / "Contents" / "Log");
        pid = ::fork();
        if (pid == 0) {
            if (!test::TieToTestProcess()) ::_exit(127);
            const std::string prog = (bundle / "Contents" / "bin" / "tarvo").string();
            ::execl(prog.c_str(), prog.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // Waits for the text in the log; false after the limit.
    bool WaitForLog(const std::string& text, std::chrono::seconds limit) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Log().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Stops the program with SIGTERM and expects a clean exit within the limit.
    void StopCleanly() {
        ::kill(pid, SIGTERM);
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                FAIL() << "the program did not stop on SIGTERM\n" << Log();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(WIFEXITED(status)) << Log();
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_NE(Log().find("] Tarvo stopped\n"), std::string::npos) << Log();
    }
    fs::path bundle;
    pid_t pid = -1;
};

// A mebibyte of invalid bytes in the setup file: every setup value read
// during start-up meets it, and the start still ends in bounded time.
std::string CorruptSetup() {
    std::string text = "[SETUP]\n";
    for (int i = 0; text.size() < 1024 * 1024; ++i)
        text += "key" + std::to_string(i) + "=" + std::string(100, '\xFE') + "\n";
    return text + "god mode=1\n";
}


TEST_F(ProgramStartTest, ACorruptMebibyteSetupFileStartsInBoundedTime) {
    test::WriteBytes(SetupFile(), CorruptSetup());
    Start();
    EXPECT_TRUE(WaitForLog("InitialisationTarvo done", std::chrono::seconds(120))) << Log();
    EXPECT_NE(Log().find("Invalid UTF-8 replaced in " + SetupFile().string()), std::string::npos);
    StopCleanly();
}

TEST_F(ProgramStartTest, AFifoAsSetupFileIsSkippedNotWaitedFor) {
    ASSERT_EQ(::mkfifo(SetupFile().c_str(), 0600), 0);
    Start();
    EXPECT_TRUE(WaitForLog("InitialisationTarvo done", std::chrono::seconds(120))) << Log();
    EXPECT_NE(Log().find("Not a regular file, not read : " + SetupFile().string()), std::string::npos)
        << Log();
    StopCleanly();
}

// SIGTERM as soon as the start-up has begun. The signal may still come after
// the last step on a fast machine, so the start is tried again until one run
// was stopped on its way; every run must end cleanly.
TEST_F(ProgramStartTest, SIGTERMDuringStartUpStopsItCleanly) {
    test::WriteBytes(SetupFile(), CorruptSetup()); // a start long enough to be interrupted
    bool interrupted = false;
    for (int attempt = 0; attempt < 10 && !interrupted; ++attempt) {
        Start();
        ASSERT_TRUE(WaitForLog("PreInitialisationTarvo", std::chrono::seconds(60))) << Log();
        StopCleanly();
        const std::string log = Log();
        interrupted = log.find("start-up stopped before") != std::string::npos;
        if (interrupted) {
            // Wherever the signal found it (a loaded machine may be past the
            // core's steps already), the steps after that one never ran.
            EXPECT_EQ(log.find("] ready\n"), std::string::npos) << log;
            EXPECT_NE(log.find("Quit requested by SIGTERM"), std::string::npos) << log;
        }
    }
    EXPECT_TRUE(interrupted) << "no run was stopped during its start-up";
}


// What may stand in place of a start-up file: none of it may hold up the
// start or the quit, and none of it is written over.
enum class THostile { Fifo, LinkToZero, Folder, RandomBytes };

void MakeHostile(const fs::path& p, THostile kind) {
    fs::create_directories(p.parent_path());
    switch (kind) {
    case THostile::Fifo:
        ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        break;
    case THostile::LinkToZero:
        fs::create_symlink("/dev/zero", p);
        break;
    case THostile::Folder:
        fs::create_directories(p);
        break;
    case THostile::RandomBytes: {
        std::string bytes(1 << 20, '\0');
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (char& c : bytes) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            c = static_cast<char>(x);
        }
        test::WriteBytes(p, bytes);
        break;
    }
    }
}

bool StillHostile(const fs::path& p, THostile kind) {
    std::error_code ec;
    switch (kind) {
    case THostile::Fifo:
        return fs::symlink_status(p, ec).type() == fs::file_type::fifo;
    case THostile::LinkToZero:
        return fs::is_symlink(p, ec) && fs::read_symlink(p, ec) == "/dev/zero";
    case THostile::Folder:
        return fs::is_directory(fs::symlink_status(p, ec));
    case THostile::RandomBytes:
        return true; // a regular file: the program may write a sound one in its place
    }
    return false;
}


// Every start-up file at once replaced by a FIFO, a link to /dev/zero, a
// folder or a mebibyte of random bytes: the program reaches its main window,
// quits cleanly on SIGTERM and leaves each of them as it was. The limits only
// catch a hang; the times are printed.
TEST_F(ProgramStartTest, HostileStartUpFilesNeitherHoldUpTheStartNorTheQuit) {
    const fs::path config = bundle / "Contents" / "Config";
    const std::vector<fs::path> files = {config / "Default-setup.ini", config / "Default-settings.ini",
                                         config / "Audio-setup.ini", config / "Recent" / "Recent.txt"};
    const std::pair<THostile, const char*> kinds[] = {{THostile::Fifo, "FIFO"},
                                                      {THostile::LinkToZero, "link to /dev/zero"},
                                                      {THostile::Folder, "folder"},
                                                      {THostile::RandomBytes, "random bytes"}};
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(name);
        for (const fs::path& f : files) {
            fs::create_directories(f.parent_path());
            for (const auto& e : fs::directory_iterator(f.parent_path()))
                if (e.path().filename().string().rfind(f.filename().string(), 0) == 0)
                    fs::remove_all(e.path());
            MakeHostile(f, kind);
        }
        const auto t0 = std::chrono::steady_clock::now();
        Start();
        ASSERT_TRUE(WaitForLog("] ready\n", std::chrono::seconds(60))) << Log();
        const auto t1 = std::chrono::steady_clock::now();
        StopCleanly();
        const auto t2 = std::chrono::steady_clock::now();
        const auto ms = [](auto d) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
        };
        std::cout << "[ hostile  ] " << name << ": main window after " << ms(t1 - t0) << " ms, quit in "
                  << ms(t2 - t1) << " ms\n";
        for (const fs::path& f : files)
            EXPECT_TRUE(StillHostile(f, kind)) << f;
    }
}

} // namespace
