/*
 * Starts real programs such as sh, sleep and true, and compares the argument vector, exit status,
 * start of the error output and traced errors with what each case expects. The first test looks at
 * the argument vector alone; the others use the trace fixture, where a growing Errors() list shows
 * that a run was traced. OpenCommandAndWait hands its result back directly, while OpenCommand
 * delivers it to a callback, which the tests turn into a blocking wait with a promise.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "TraceCapture.h"
#include "core/services/uOpenCommand.h"

using namespace tarvo;

namespace {

using OpenCommandTest = tarvo::testing::TraceCapture;

// A program that prints each of its arguments in brackets on its error output,
// so a test sees exactly how the arguments arrived.
const std::string EchoArgs = "sh -c 'printf \"[%s]\" \"$@\" >&2' sh";

TEST(OpenCommandArgv, BuildsTheArgumentVectorOfEachCaller) {
    struct Case {
        std::string Command, First, Second;
        std::vector<std::string> Argv;
    } cases[] = {
        {"open", "http://127.0.0.1:8080", "", {"xdg-open", "http://127.0.0.1:8080"}},
        {"open -a", "audacity", "/snd/my take.wav", {"audacity", "/snd/my take.wav"}},
        {"",
         "/usr/bin/ffmpeg",
         "-i \"in file.mov\" -y out.mp4",
         {"/usr/bin/ffmpeg", "-i", "in file.mov", "-y", "out.mp4"}},
        {"", "prog", "", {"prog"}},
        {"", "prog", "  a  'b c'  d\\ e \"x\\\"y\" ", {"prog", "a", "b c", "d e", "x\"y"}},
        // Nothing of a shell: separators, variables and globs are plain text.
        {"", "prog", "; rm -rf x $HOME *", {"prog", ";", "rm", "-rf", "x", "$HOME", "*"}},
        {"", "my prog", "", {"my prog"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenCommandArgv(c.Command, c.First, c.Second), c.Argv) << c.Command << " | " << c.Second;
}

TEST_F(OpenCommandTest, ReportsTheStatusOfEachRun) {
    struct Case {
        std::string Command, First, Second;
        bool Started;
        int32_t Exit;
        // The final newline is cut: two echoes give "first\nsecond", and eight lines leave l1 to
        // l5.
        std::string ErrorHead;
        // A failed start or a non-zero exit is traced; error output alone is not, as the cases
        // with exit 0 show.
        bool Traced;
    } cases[] = {
        {"", "true", "", true, 0, "", false},
        {"", "false", "", true, 1, "", true},
        {"", "tarvo-no-such-program-here", "", false, -1, "", true},
        {"", "sh", "-c 'echo first >&2; echo second >&2; exit 4'", true, 4, "first\nsecond", true},
        // Only the first lines of a long error output are kept.
        {"", "sh", "-c 'for i in 1 2 3 4 5 6 7 8; do echo l$i >&2; done'", true, 0, "l1\nl2\nl3\nl4\nl5",
         false},
        // Quotes, spaces and shell separators in the first argument reach the program unchanged, as one.
        {EchoArgs, "; rm -rf x", "", true, 0, "[; rm -rf x]", false},
        {EchoArgs, "He said \"hi\" $HOME `id` 'q'", "two words", true, 0,
         "[He said \"hi\" $HOME `id` 'q'][two][words]", false},
    };
    for (const Case& c : cases) {
        // The list keeps growing over the cases, so only the difference from this count belongs to
        // the run.
        const size_t before = Errors().size();
        TOpenCommandResult r = OpenCommandAndWait(c.Command, c.First, c.Second);
        EXPECT_EQ(r.Started, c.Started) << c.First;
        EXPECT_EQ(r.ExitStatus, c.Exit) << c.First;
        EXPECT_EQ(r.ErrorHead, c.ErrorHead) << c.First;
        EXPECT_EQ(Errors().size() > before, c.Traced) << c.First;
    }
    // The shell sends TERM to itself, so it ends by a signal instead of an exit of its own, and
    // that must not count as success.
    EXPECT_FALSE(OpenCommandAndWait("", "sh", "-c 'kill -TERM $$'").Succeeded());
}

TEST_F(OpenCommandTest, CallbackTicksWhileTheProgramRunsAndWaitingCanBeLeftToAWorker) {
    std::atomic<int> ticks{0};
    TOpenCommandResult r = OpenCommandAndWait("", "sleep", "1", [&](TuRealTimeThread*) { ++ticks; });
    EXPECT_TRUE(r.Succeeded());
    EXPECT_GE(ticks.load(), 1);
    const int after = ticks.load();

    std::promise<TOpenCommandResult> done;
    OpenCommand("", "sh", "-c 'echo late >&2; exit 2'", {},
                [&](const TOpenCommandResult& R) { done.set_value(R); });
    TOpenCommandResult a = done.get_future().get();
    EXPECT_EQ(a.ExitStatus, 2);
    EXPECT_EQ(a.ErrorHead, "late");
    EXPECT_EQ(ticks.load(), after); // the callback thread ended with its run
}

TEST_F(OpenCommandTest, ACancelledProgramIsStoppedWithoutAnErrorEvenWhenItIgnoresTerm) {
    struct Case {
        std::string Second;
        int32_t Signal;
    } cases[] = {
        {"", SIGTERM},
        // TERM ignored across the exec: the runner follows up with KILL.
        {"trap \"\" TERM; ", SIGKILL},
    };
    // The script touches this file after setting its trap, so its presence tells the test that a
    // TERM sent from now on meets the intended handling.
    const std::string ready = ::testing::TempDir() + "tarvo-cancel-ready";
    for (Case& c : cases) {
        // A file left by the previous case would end the polling below before the new script has
        // set its trap.
        std::remove(ready.c_str());
        // The second case becomes -c 'trap "" TERM; touch <ready>; exec sleep 30'. With exec,
        // sleep takes over the shell's process, so the signal reaches the sleeping program itself.
        c.Second = "-c '" + c.Second + "touch " + ready + "; exec sleep 30'";
        const size_t before = Errors().size();
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        std::promise<TOpenCommandResult> done;
        OpenCommand(
            "", "sh", c.Second, {}, [&](const TOpenCommandResult& R) { done.set_value(R); }, cancel);
        // Polls for up to 12000 times 5 ms, which is 60 s of sleeping, and goes on as soon as the
        // file appears.
        for (int i = 0; i < 12000 && ::access(ready.c_str(), F_OK) != 0; ++i) // the program is in place
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel->store(true);
        const TOpenCommandResult r = done.get_future().get();
        EXPECT_TRUE(r.Cancelled) << c.Second;
        EXPECT_EQ(r.Signal, c.Signal) << c.Second;
        // Ending by a signal adds no trace here because the stop was asked for.
        EXPECT_EQ(Errors().size(), before) << c.Second;
    }
}

} // namespace
