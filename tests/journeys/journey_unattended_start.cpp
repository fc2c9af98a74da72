// An unattended machine: nobody is there to click a message away. A stop
// from a service manager (SIGTERM) while the start shows a message ends the
// program at once with the message's safe answer; a setup of values out of
// their choices and a recent list naming a device start to the start page,
// each bad value said once in the log. The logs such a machine leaves
// (what people send when they ask for help) hold no secret. A workspace
// larger than a workspace may hold opens with what it left out said in the
// window, is not saved over without a yes, and a stop ends its load at once;
// once loaded, a stop frees its racks within 3 s with the setup kept.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

// The private bundle as it comes, with the setup each journey writes itself
// (not the god mode of the other journeys: these are the setups in question).
class JourneyUnattendedStart : public TJourney {
  protected:
    size_t Occurrences(const std::string& AText) {
        const std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(AText); at != std::string::npos; at = log.find(AText, at + 1))
            ++n;
        return n;
    }
    // A question of the program: a window of its title, smaller than the main one.
    bool WaitForQuestion(const std::string& what) {
        return WaitUntil(
            [&] {
                const TRect main = Window();
                for (const TTopWindow& w : TopWindows())
                    if (w.Title == "Tarvo" && w.Bounds.W < main.W && w.Bounds.H < main.H) return true;
                return false;
            },
            what);
    }
    // A service manager's stop: SIGTERM, the end waited for as long as a quit
    // may take (3 s; the sanitizers' builds run ten times slower and are given
    // the harness's longer bound, as every quit is) and its time said; the
    // exit status, -1 when the program still runs.
    int StopWithinTheQuitBound() {
        const auto asked = std::chrono::steady_clock::now();
        const int status = SignalProgram(SIGTERM, QuitBound);
        std::cout << "[journey] the program ended "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count()
                  << " s after SIGTERM" << std::endl;
        return status;
    }
    // A workspace that counts ten thousand racks and holds them all, each a
    // patch of one fader: more than the 4096 racks a workspace holds.
    fs::path TenThousandRacks() {
        const fs::path file = Documents() / "ten thousand racks.wkp";
        fs::create_directories(file.parent_path());
        std::ofstream out(file);
        out << "[VERSION]\nsave version=124\ntarvo version=VA6\ndate tarvo=240701\n\n[WK]\nCNT=10000\n\n";
        for (int i = 1; i <= 10000; ++i)
            out << "[WKRA" << i << "]\nCNT=1\n\n[WKRA" << i << "E1-]\nPATCHTYPE=0\nCNT=1\nID0=38\nPOS0=0A000A00\n\n";
        return file;
    }
};

TEST_F(JourneyUnattendedStart, AStopFromOutsideEndsTheStartUpMessageWithItsSafeAnswer) {
    Step("a setup file that is no setup: the start says it was not read");
    std::ofstream(Contents() / "Config" / "Default-setup.ini") << "\x01\x02 this is not a setup \xff\xfe\n";
    StartProgram();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForLog("not compatible with this version")) << "the start tells what it did not read";
    const TRect box = WaitForWindow("Tarvo", "the message about the setup file");
    ASSERT_FALSE(box.Empty());
    Shot("the-start-up-message");

    Step("a service manager stops the program while the message waits for a click");
    const int status = SignalProgram(SIGTERM, std::chrono::seconds(3));
    ASSERT_NE(status, -1) << "the message held the stop up for more than 3 s";
    EXPECT_EQ(status, 0) << "a stop from outside is a clean end";
    EXPECT_NE(Log().find("Quit requested by SIGTERM"), std::string::npos);
    EXPECT_NE(Log().find("Tarvo stopped"), std::string::npos) << "the stop went to its end";
}

TEST_F(JourneyUnattendedStart, ValuesOutOfTheirChoicesAndADeviceInTheRecentListStartAllTheSame) {
    Step("a setup of values no line may take, and a recent list naming /dev/zero");
    std::ofstream(Contents() / "Config" / "Default-setup.ini")
        << "[VERSION]\nsave version=124\ntarvo version=VA6\ndate tarvo=240701\n\n[SETUP]\n"
           "draw in background thread=2147483647\nrefresh speed=-7\nblock size=99\n";
    std::filesystem::create_directories(Contents() / "Config" / "Recent");
    std::ofstream(Contents() / "Config" / "Recent" / "Recent.txt") << "/dev/zero\n";
    StartProgram();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady()) << "the start reaches its end";
    Shot("started");
    EXPECT_EQ(Occurrences("\"draw in background thread=2147483647\""), 1u)
        << "the bad value is said once, and its default taken";
    EXPECT_NE(Log().find("/dev/zero is not a regular file"), std::string::npos)
        << "the device in the recent list is left out";

    Step("close the window: the program quits");
    ASSERT_TRUE(CloseProgram());
    EXPECT_NE(Log().find("Tarvo stopped"), std::string::npos);
}

TEST_F(JourneyUnattendedStart, AStartWithTheRemoteOnLeavesNoSecretInTheLog) {
    Step("a setup with the remote on, its pairing ID and a web service token");
    const std::string id = "QJ4MZ7T2XW9KD3PLR8VN6BHC5Y", token = "tok-5e3b9f1a77c24d0e";
    std::ofstream(Contents() / "Config" / "Default-setup.ini")
        << "[VERSION]\nsave version=124\ntarvo version=VA6\ndate tarvo=240701\n\n[SETUP]\n"
           "enable remote control=1\nremote port=0\nremote ID="
        << id << "\nweb service token=" << token << "\n";
    StartProgram();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    ASSERT_TRUE(CloseProgram());
    const std::string log = Log();
    EXPECT_NE(log.find("remote ID=(set, not shown)"), std::string::npos) << "the setup is logged, the ID is not";
    EXPECT_EQ(log.find(id), std::string::npos) << "the pairing ID is in the log";
    EXPECT_EQ(log.find(token), std::string::npos) << "the token is in the log";
}

TEST_F(JourneyUnattendedStart, TenThousandRacksOpenInPartSayWhatWasLeftOutAndAreNotSavedOverUnasked) {
    const fs::path file = TenThousandRacks();
    const auto size = fs::file_size(file);
    Step("open a workspace of ten thousand racks from the command line");
    StartProgram({file.string()});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForLog("racks 4097 to 10000 are left out")) << "the log names the racks left out";
    ASSERT_TRUE(WaitForLog("Workspace loaded in part")) << "the load ends";
    ASSERT_TRUE(WaitForReady());
    Shot("opened-in-part");

    Step("save it: the program asks before it writes over the file; no keeps the file");
    Key("s", {"Control_L"});
    ASSERT_TRUE(WaitForQuestion("the question whether to save over the file opened in part"));
    WaitForStill(Places::Design(Window()), "the question to be drawn");
    Shot("save-over-question");
    FocusWindow("Tarvo");
    Key("Escape");
    ASSERT_TRUE(WaitForLog("Not saved over")) << "refused, the save says so";
    EXPECT_EQ(fs::file_size(file), size) << "the file of ten thousand racks is left whole";

    Step("a service manager stops the program: it ends without a question");
    EXPECT_EQ(SignalProgram(SIGTERM), 0);
    EXPECT_EQ(fs::file_size(file), size);
}

TEST_F(JourneyUnattendedStart, AStopEndsTheLoadOfTenThousandRacksAtOnce) {
    const fs::path file = TenThousandRacks();
    fs::create_directories(Contents() / "Config" / "Recent");
    std::ofstream(Contents() / "Config" / "Recent" / "Recent.txt") << file.string() << "\n";
    Step("open the workspace of ten thousand racks from the start page; stop the program while its racks load");
    StartProgram();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    // The first tile of the start page's column of recent workspaces.
    Click(Places::StartPageNewWorkspace.X, Places::StartPageNewWorkspace.Y);
    ASSERT_TRUE(WaitForLog("racks 4097 to 10000 are left out")) << "the racks begin to load";
    const int status = StopWithinTheQuitBound();
    ASSERT_NE(status, -1) << "the load held the stop up for more than 3 s";
    EXPECT_EQ(status, 0);
    EXPECT_NE(Log().find("the load stopped at rack"), std::string::npos) << "the load ended where it was";
}

TEST_F(JourneyUnattendedStart, AStopAfterTenThousandRacksHaveLoadedEndsWithinThreeSecondsAndKeepsTheSetup) {
    const fs::path file = TenThousandRacks();
    const auto size = fs::file_size(file);
    Step("open the workspace of ten thousand racks and wait until it has loaded");
    StartProgram({file.string()});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForLog("Workspace loaded in part")) << "the load ends";
    ASSERT_TRUE(WaitForReady());
    EXPECT_GT(TextPixels(Grab(), OnScreen(Places::HeaderInfoLine(Window()))), 100)
        << "the window's message line says what was left out";
    Shot("loaded-in-part");

    Step("a service manager stops the program: it ends by itself within 3 s, the setup written");
    const fs::path setup = Contents() / "Config" / "Default-setup.ini";
    const int status = StopWithinTheQuitBound();
    ASSERT_NE(status, -1) << "freeing the racks held the stop up for more than 3 s";
    EXPECT_EQ(status, 0) << "a stop from outside is a clean end";
    ASSERT_TRUE(fs::exists(setup)) << "the stop writes the setup as a quit does";
    std::ifstream in(setup);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(written.find("[SETUP]"), std::string::npos) << "the setup file holds the setup";
    EXPECT_NE(Log().find("Tarvo stopped"), std::string::npos) << "the program's own end ran";
    EXPECT_EQ(fs::file_size(file), size) << "the file opened in part is left whole";
}

TEST_F(JourneyUnattendedStart, AWorkspaceThatPressesItsOwnShellCommandRunsNothingWhenRefused) {
    Step("a workspace whose own internal command presses a shell module, opened with autoplay");
    const fs::path outside = Folder() / "outside";
    fs::create_directories(outside);
    std::ifstream in(fs::path(TARVO_TEST_SOURCE_DIR) / "tests/modules/reference/attack/run-a-program.wkp");
    std::string text{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(text.empty());
    for (size_t at; (at = text.find("@OUT@")) != std::string::npos;)
        text.replace(at, 5, outside.string());
    const fs::path file = Documents() / "run a program.wkp";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
    fs::create_directories(Contents() / "Config" / "Recent");
    std::ofstream(Contents() / "Config" / "Recent" / "Recent.txt") << file.string() << "\n";
    StartProgram({"-autoplay"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    Click(Places::StartPageNewWorkspace.X, Places::StartPageNewWorkspace.Y);

    Step("the open asks about the commands; the person says no");
    ASSERT_TRUE(WaitForQuestion("the question about the workspace's commands"));
    WaitForStill(Places::Design(Window()), "the question to be drawn");
    Shot("asked-about-the-commands");
    FocusWindow("Tarvo");
    Key("Escape");
    ASSERT_TRUE(WaitForLog("Not allowed for this document")) << "the playing fader sends the line, refused";
    Shot("refused-and-playing");
    EXPECT_FALSE(fs::exists(outside / "ran")) << "the program ran";
    EXPECT_EQ(SignalProgram(SIGTERM), 0);
    EXPECT_FALSE(fs::exists(outside / "ran"));
}

} // namespace
} // namespace tarvo::journey
