// Start and stop as an unattended machine runs the program: a clean start
// writes nothing alarming; a service manager's stop (SIGTERM) with an unsaved
// change asks nobody, ends the program with status 0 and keeps the change,
// which the next start offers first; a workspace started with "-autoplay"
// on a machine without a sound server runs on the null device.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

// Where the start page shows the first recent workspace: the column of
// recent workspaces comes first, so its first tile takes the place of the
// new workspace's entry.
inline constexpr TPoint StartPageFirstRecent = Places::StartPageNewWorkspace;

// The lines of text holding one of the words (case-insensitive when asked).
std::vector<std::string> LinesWith(const std::string& AText, const std::vector<std::string>& AWords,
                                   bool AIgnoreCase) {
    const auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    std::vector<std::string> found;
    std::istringstream in(AText);
    for (std::string line; std::getline(in, line);) {
        const std::string seen = AIgnoreCase ? lower(line) : line;
        for (const std::string& w : AWords)
            if (seen.find(AIgnoreCase ? lower(w) : w) != std::string::npos) {
                found.push_back(line);
                break;
            }
    }
    return found;
}

std::string Joined(const std::vector<std::string>& ALines) {
    std::string all;
    for (const std::string& l : ALines)
        all += "\n  " + l;
    return all;
}

std::string FileText(const fs::path& AFile) {
    std::ifstream in(AFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class JourneyStartAndStop : public TPersonJourney {
  protected:
    // What the program wrote to stdout and stderr.
    std::string ProgramOutput() const { return FileText(Folder() / "program-output.txt"); }

    // Nothing in the log reads as a failure, nothing on stderr as an alarm:
    // what is merely absent (a saved state, a sound server, an optional
    // library) is told as information.
    void ExpectNothingAlarming(const std::string& AWhen) {
        // A text looked up without its English one is the check every journey ends with.
        std::vector<std::string> errors = LinesWith(Log(), {"Error", "bad CRC", "Can not load library"}, false);
        std::erase_if(errors, [](const std::string& l) { return l.find("missing Translator ID") != std::string::npos; });
        EXPECT_EQ(Joined(errors), "")
            << "the log " << AWhen << " has no error line";
        EXPECT_EQ(Joined(LinesWith(ProgramOutput(), {"error", "cannot", "can not", "could not", "fail", "warning"},
                                   true)),
                  "")
            << "stderr " << AWhen << " says nothing alarming";
    }

    // The empty part of the control panel's fader groove, above its value
    // (screen coordinates): its height tells the fader's value.
    TRect FaderGroove(const TShot& AShot) {
        return ColourBounds(AShot, OnScreen(Places::ControlPanelArea), Places::ControlFaderGroove, 30);
    }
};

TEST_F(JourneyStartAndStop, ACleanStartSaysNothingAlarmingAndAStopFromOutsideKeepsTheChangeForTheNextStart) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    ExpectNothingAlarming("of a first start");
    const TShot workspace = NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    const TRect editor = OpenPatchEditor(workspace, Places::FirstRackPatch);
    ASSERT_FALSE(HasFailure());

    const TRect e = InWindow(editor);
    const TRect fader = PlaceAVerticalFader(editor);
    ASSERT_FALSE(fader.Empty());

    Step("drag the fader on the rack's control panel from its foot up to half its travel");
    TShot before = WaitForStill(Places::ControlPanelArea, "the control panel to show the fader");
    const TRect full = InWindow(FaderGroove(before));
    ASSERT_FALSE(full.Empty()) << "the rack's control panel shows the fader";
    Drag({full.X + full.W / 2, full.Y + full.H - 3}, {full.X + full.W / 2, full.Y + full.H / 2});
    WaitForChange(before, full, "the fader to move", 20);
    // A click on the editor's empty corner: the fader drawn without its selection and hover.
    Click(e.X + Places::PatchEmptyCorner.X, e.Y + Places::PatchEmptyCorner.Y);
    const TShot moved = WaitForStill(Places::ControlPanelArea, "the fader to be drawn");
    Shot("fader-at-half");
    const TRect half = FaderGroove(moved);
    ASSERT_FALSE(half.Empty());
    EXPECT_LT(half.H, full.H * 3 / 4) << "the fader's value rose";

    Step("stop the program as a service manager does (SIGTERM): it asks nothing and ends with status 0");
    const auto asked = std::chrono::steady_clock::now();
    const int status = SignalProgram(SIGTERM);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    std::cout << "[journey] the program ended " << took << " s after SIGTERM" << std::endl;
    ASSERT_NE(status, -1) << "the program still runs after SIGTERM (a question waits for a person?)";
    EXPECT_EQ(status, 0) << "a stop asked from outside is a clean end";
    const fs::path recovery = Contents() / "Config" / "Recovery" / "untitled (recovered).wkp";
    ASSERT_TRUE(fs::exists(recovery)) << "the unsaved workspace is kept beside the setup";
    EXPECT_NE(FileText(recovery).find("fader 1"), std::string::npos) << "with the fader placed in it";
    EXPECT_NE(Log().find("unsaved changes kept in "), std::string::npos) << "the log says where the change went";

    Step("start again: the start page offers the kept workspace first; a click opens it with the fader where it was");
    StartProgram();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    Shot("the-kept-workspace-offered");
    Click(StartPageFirstRecent.X, StartPageFirstRecent.Y);
    // The fader itself, not the header: a slow load shows the entry's tool tip over the header first.
    WaitUntil([&] { return !FaderGroove(Grab()).Empty(); }, "the reopened rack's control panel to show the fader");
    WaitForStill(Places::ControlPanelArea, "the control panel to be drawn");
    const TShot reopened = Shot("the-kept-workspace-reopened");
    const TRect again = FaderGroove(reopened);
    ASSERT_FALSE(again.Empty()) << "the reopened rack's control panel shows the fader";
    EXPECT_NEAR(again.H, half.H, 3) << "at the value it was dragged to";
    EXPECT_NEAR(again.Y, half.Y, 3);
}

// The number of folders the last start of the log read from the disk ("bundle
// listed: <files> files, <folders> folders read"), -1 without such a line.
int FoldersReadAtTheLastStart(const std::string& ALog) {
    const std::string mark = "bundle listed: ";
    const size_t at = ALog.rfind(mark);
    if (at == std::string::npos) return -1;
    const size_t files = ALog.find(" files, ", at);
    return files == std::string::npos ? -1 : std::atoi(ALog.c_str() + files + 8);
}

// A show's deployment folder in the bundle gets a colour set of its own
// between two starts: the second start, which reads from the disk only the
// folders changed since the first, finds it and shows its colour.
TEST_F(JourneyStartAndStop, AColourSetDeployedInTheBundleBetweenTwoStartsColoursTheNextStart) {
    // The bundle some time after its deployment folder was made: folders
    // changed within two seconds of a start are read from the disk every time.
    const fs::path deploy = Contents() / "Deploy";
    fs::create_directories(deploy);
    struct stat made {};
    ASSERT_EQ(::stat(deploy.c_str(), &made), 0);
    std::this_thread::sleep_until(std::chrono::system_clock::from_time_t(made.st_ctim.tv_sec) +
                                  std::chrono::seconds(3));

    const TShot first = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    const TRect w = Window();
    const TPoint back = OnScreen(w.W - 60, w.H - 60); // the start page's empty right-hand part
    const uint32_t usual = first.Pixel(back.X, back.Y);
    Step("quit: the start's listing of the bundle is kept for the next one");
    ASSERT_TRUE(CloseProgram());
    const int readFirst = FoldersReadAtTheLastStart(Log());
    EXPECT_TRUE(fs::exists(Contents() / "Config" / "Cache" / "bundle-listing.txt"));

    Step("put a colour set in the deployment folder, the shipped one with another background, and start again");
    constexpr uint32_t Magenta = 0xFFC83CB4;
    std::string colours = FileText(Contents() / "Resources" / "colorset.ini");
    const size_t dark = colours.find("clMainBack="); // the first set's, the one a first start shows
    ASSERT_NE(dark, std::string::npos);
    colours.replace(dark, colours.find('\n', dark) - dark, "clMainBack=$FFC83CB4");
    std::ofstream(deploy / "override-colorset.ini", std::ios::binary) << colours;
    ASSERT_GT(ColourDistance(usual, Magenta), 100) << "the usual background is not already that colour";
    StartProgram();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    const TShot second = Shot("deployed-colour-set");
    EXPECT_LT(ColourDistance(second.Pixel(back.X, back.Y), Magenta), 10)
        << "the start page's background has the deployed colour set's colour";
    const int readSecond = FoldersReadAtTheLastStart(Log());
    EXPECT_GT(readFirst, 0);
    EXPECT_GT(readSecond, 0);
    EXPECT_LT(readSecond, readFirst) << "the second start read only the folders changed since the first";
}

TEST_F(JourneyStartAndStop, AWorkspaceStartedWithAutoplayRunsWithoutASoundServerAndQuitsCleanly) {
    Step("stop the journey's JACK server: the machine has no sound server");
    StopJackServer();
    ASSERT_FALSE(HasFailure());
    Step("start the program with a tutorial's workspace and -autoplay");
    const fs::path tutorial = Contents() / "Resources" / "Library" / "Tutorial" / "First Sound.wkp";
    ASSERT_TRUE(fs::exists(tutorial));
    StartProgram({tutorial.string(), "-autoplay"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    ASSERT_TRUE(WaitForLog("audio device: null")) << "the engine runs on the null back end";
    ASSERT_TRUE(WaitForLog("main switch on")) << "-autoplay switched the engine on";

    Step("look at the master section: its meters move with the tutorial's sound");
    const TRect meters = OnScreen(Places::MasterMeters);
    EXPECT_TRUE(WaitUntil([&] { return ColouredPixels(Grab(), meters) > 20; }, "the master meters to light up"));
    Shot("running-without-a-sound-server");
    ExpectNothingAlarming("of a start without a sound server");

    Step("close the window: the unchanged workspace quits without a question");
    ASSERT_TRUE(CloseProgram()) << "the program quits when its window is closed";
    ExpectNothingAlarming("through a start and a quit");
    EXPECT_NE(Log().find("Tarvo stopped"), std::string::npos) << "the quit went to its end";
}

} // namespace
} // namespace tarvo::journey
