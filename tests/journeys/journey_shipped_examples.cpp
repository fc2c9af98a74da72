// A new user opens the examples the program ships, from the start page and
// presses Space: a tutorial plays at the program's JACK outputs; the demos
// send their light as Art-Net, their clip to the output window and play
// their grid. On the way, no caption shows a key in place of its English
// text: the setup asks the program to log every key it looks up without a
// translation.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"
#include "tests/support/own_network.h"

namespace tarvo::journey {
namespace {

// The start page's tiles below its two fixed entries: the tutorials in
// the order of their names, a tile apart.
inline constexpr int StartPageFirstTutorialY = 145;
inline constexpr int StartPageTileStep = 39;
// The demos' tiles follow the tutorials after a separator, in the order of
// their names; the templates follow the demos after another.
inline constexpr int StartPageTutorials = 5;
inline constexpr int StartPageSeparator = 19;
inline constexpr int StartPageFirstDemoY =
    StartPageFirstTutorialY + StartPageTutorials * StartPageTileStep + StartPageSeparator;
inline constexpr int GridDemoY = StartPageFirstDemoY;
inline constexpr int LightDemoY = StartPageFirstDemoY + StartPageTileStep;
inline constexpr int VideoDemoY = StartPageFirstDemoY + 2 * StartPageTileStep;
inline constexpr int FirstTemplateY = VideoDemoY + StartPageTileStep + StartPageSeparator;
// The "Volume Fader" tutorial's fader on its rack: its width and the flat
// grey of its fill.
inline constexpr int VolumeFaderWidth = 160;
inline constexpr uint32_t VolumeFaderFill = 0x5E5E5E;
// The video output window's client area as the module makes it.
inline constexpr int VideoOutputW = 200, VideoOutputH = 200;
// The help mode's switch, right of the main menu's first command.
inline constexpr TPoint HelpModeSwitch{53, 51};
// The left menu's grid entry.
inline constexpr TPoint GridMenuEntry{18, 153};

class JourneyShippedExamples : public TPersonJourney {
  protected:
    void SetUp() override {
        TPersonJourney::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WriteGodModeSetup();
    }
};


struct TTutorial {
    const char* Name;
    int Row;      // among the tutorials
    double Hz;    // what is heard, 0 when no single tone
    double MinDb; // at least this loud (dB full scale)
};

class JourneyTutorials : public JourneyShippedExamples {
  protected:
    // What was heard once the tutorial played.
    TSound OpenFromTheStartPageAndPlay(const TTutorial& t);
    // The start page, the program started with a stand-in for the desktop's
    // opener that notes in Opened what it is asked to open.
    TShot StartWithAStandInOpener() {
        const fs::path stub = Folder() / "opener";
        fs::create_directories(stub);
        std::ofstream(stub / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << Opened().string() << "'\n";
        fs::permissions(stub / "xdg-open", fs::perms::owner_all);
        const std::string path = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (stub.string() + ":" + path).c_str(), 1);
        // A desktop with a browser: the opener is what the program asks.
        setenv("BROWSER", (stub / "xdg-open").c_str(), 1);
        const TShot start = StartOnTheStartPage();
        setenv("PATH", path.c_str(), 1);
        unsetenv("BROWSER");
        return start;
    }
    fs::path Opened() const { return Folder() / "opened.txt"; }
    // Clicks the tile at AY (window coordinates): its workspace, once drawn.
    TShot OpenTile(const TShot& AStartPage, const std::string& AName, int AY) {
        Step("click the start page's tile \"" + AName + "\": its workspace opens");
        OpenFromTheStartPage(AStartPage, {Places::StartPageNewWorkspace.X, AY});
        return Shot("tutorial-open");
    }
    TShot OpenTutorial(const TShot& AStartPage, const std::string& AName, int ARow) {
        return OpenTile(AStartPage, AName, StartPageFirstTutorialY + ARow * StartPageTileStep);
    }
    // The main menu's help switch clicked, once it shows it is on.
    void HelpModeOn(const TShot& ABefore) {
        Click(HelpModeSwitch.X, HelpModeSwitch.Y);
        WaitForChange(ABefore, {HelpModeSwitch.X - 12, HelpModeSwitch.Y - 12, 24, 24}, "the help switch to light",
                      20, "help-mode-on");
    }
    // The first thing the opener was asked to open, once it was.
    std::string FirstOpened() {
        std::string page;
        if (!WaitUntil([&] { return fs::exists(Opened()) && fs::file_size(Opened()) > 0; },
                       "the opener to be asked for a page"))
            return page;
        std::ifstream in(Opened());
        std::getline(in, page);
        return page;
    }
};

TSound JourneyTutorials::OpenFromTheStartPageAndPlay(const TTutorial& t) {
    const TShot start = StartOnTheStartPage();
    if (HasFatalFailure()) return {};

    const TShot open = OpenTutorial(start, t.Name, t.Row);
    EXPECT_GT(ColouredPixels(open, OnScreen(Places::FirstRack)), 200) << "the tutorial's rack shows";
    if (!WaitForLog(t.Name)) {
        ADD_FAILURE() << "the log names the workspace opened";
        return {};
    }

    Step("press Space: the main switch runs the engine");
    Key("space");
    if (!WaitForLog("main switch on")) {
        ADD_FAILURE() << "the main switch went on";
        return {};
    }

    Step("listen: the tutorial plays at the program's first output");
    const TSound heard = ListenUntil(
        [&](const TSound& s) { return Db(s.Rms) > t.MinDb && (t.Hz == 0 || std::fabs(s.Frequency - t.Hz) < 3.0); },
        "the tutorial to be heard");
    EXPECT_GT(Db(heard.Rms), t.MinDb) << "heard " << heard.Rms << " RMS";
    EXPECT_LT(heard.Peak, 1.0) << "without clipping";
    if (t.Hz > 0) {
        EXPECT_NEAR(heard.Frequency, t.Hz, 3.0);
    }
    Shot("tutorial-playing");
    ExpectNoUntranslatedKey();
    return heard;
}

TEST_F(JourneyTutorials, FilteredTonePlaysFromTheStartPage) {
    OpenFromTheStartPageAndPlay({"Filtered Tone", 0, 0, -50});
}

TEST_F(JourneyTutorials, FirstSoundPlaysFromTheStartPage) {
    OpenFromTheStartPageAndPlay({"First Sound", 1, 200, -20});
}

TEST_F(JourneyTutorials, SamplerLoopPlaysTheShippedBellFromTheStartPage) {
    OpenFromTheStartPageAndPlay({"Sampler Loop", 2, 0, -40});
}

// The sequencer's steps are heard one after the other: a second tone, not the first.
TEST_F(JourneyTutorials, StepSequencerPlaysItsTuneFromTheStartPage) {
    const TSound first = OpenFromTheStartPageAndPlay({"Step Sequencer", 3, 0, -40});
    if (HasFailure()) return;
    Step("listen on: the next steps of the tune are other tones");
    const auto tuneTone = [](double hz) { return hz > 200 && hz < 420; };
    const TSound next = ListenUntil(
        [&](const TSound& s) { return tuneTone(s.Frequency) && std::fabs(s.Frequency - first.Frequency) > 20; },
        "another step of the tune", 0.15);
    EXPECT_TRUE(tuneTone(first.Frequency)) << first.Frequency << " Hz";
    EXPECT_GT(std::fabs(next.Frequency - first.Frequency), 20) << first.Frequency << " then " << next.Frequency;
}

// The tutorial's fader shows on its rack's control panel, its fill up to its
// level; dragged down with the mouse, the tone is heard quieter.
TEST_F(JourneyTutorials, VolumeFaderPlaysFromTheStartPageAndItsFaderSetsTheLevel) {
    const TSound first = OpenFromTheStartPageAndPlay({"Volume Fader", 4, 330, -30});
    if (HasFailure()) return;
    Step("the fader shows on the rack's control panel, filled up to its level");
    MoveTo(Window().W - 20, Window().H - 20);
    const TShot shown = WaitForStill(Places::FirstRack, "the rack to be drawn", 300ms);
    const TRect fill = InWindow(ColourBounds(shown, OnScreen(Places::ControlPanelArea), VolumeFaderFill, 20));
    ASSERT_FALSE(fill.Empty()) << "the fader's fill shows on the control panel";
    EXPECT_GT(fill.H, 20) << "a fader's height";
    EXPECT_NEAR(fill.W, 0.4 * VolumeFaderWidth, 12) << "filled up to its level";
    const TRect fader{fill.X, fill.Y, VolumeFaderWidth, fill.H};
    EXPECT_GT(TextPixels(shown, OnScreen(fader)), 100) << "its caption and value";

    Step("drag the fader from its level down to near its foot: the tone is quieter");
    const int y = fill.Y + fill.H / 2;
    Drag({fill.X + fill.W - 2, y}, {fill.X + VolumeFaderWidth / 10, y});
    MoveTo(Window().W - 20, Window().H - 20);
    WaitForChange(shown, fader, "the fader to move", 20);
    const TShot moved = WaitForStill(Places::FirstRack, "the moved fader to be drawn", 300ms);
    Shot("fader-moved-down");
    const TRect lower = InWindow(ColourBounds(moved, OnScreen(fader), VolumeFaderFill, 20));
    EXPECT_LT(lower.W, fill.W / 2) << "the fill follows the mouse";
    const TSound quieter = ListenUntil([&](const TSound& s) { return s.Rms > 0 && s.Rms < first.Rms / 2; },
                                       "the tone to follow the fader down");
    EXPECT_LT(Db(quieter.Rms), Db(first.Rms) - 6) << "from " << first.Rms << " RMS to " << quieter.Rms;
    EXPECT_NEAR(quieter.Frequency, 330, 3.0) << "the fader sets the level, not the pitch";
}

// A run that ended in an example starts on the start page next time, not in
// the example: what the README says the window opens on.
TEST_F(JourneyTutorials, AfterAnExampleTheNextStartIsOnTheStartPage) {
    OpenFromTheStartPageAndPlay({"First Sound", 1, 200, -20});
    if (HasFailure()) return;
    Step("close the window: the program quits");
    ASSERT_TRUE(CloseProgram(30s)) << "the program still runs: a question waits?";
    const TShot again = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_LT(ColouredPixels(again, OnScreen(Places::FirstRack)), 200) << "no rack of the example shows";
}

// With the help mode on, a click on the rack opens its local help page in the
// desktop's opener (here a stand-in that notes what it was asked to open).
TEST_F(JourneyTutorials, TheHelpModeOpensTheLocalPageOfWhatIsClicked) {
    const TShot start = StartWithAStandInOpener();
    if (HasFatalFailure()) return;
    const TShot open = OpenTutorial(start, "First Sound", 1);

    Step("switch the help mode on and click the rack");
    HelpModeOn(open);
    Click(Places::FirstRack.X + Places::FirstRack.W / 2, Places::FirstRack.Y + 300);
    const std::string page = FirstOpened();
    EXPECT_NE(page.find("/Contents/Resources/Help/en/"), std::string::npos) << page;
    EXPECT_TRUE(fs::is_regular_file(page)) << page;
    Shot("help-page-opened");
}

// With the help mode on, a click on a module in the patch editor opens that
// module's page.
TEST_F(JourneyTutorials, TheHelpModeOnAModuleOpensItsPage) {
    const TShot start = StartWithAStandInOpener();
    if (HasFatalFailure()) return;
    const TShot open = OpenTutorial(start, "First Sound", 1);
    Step("open its patch in the patch editor");
    const TRect editor = OpenPatchEditor(open, Places::FirstRackPatch);
    if (HasFailure()) return;
    const TShot shown = Shot("patch-editor");

    Step("switch the help mode on and click the oscillator's box");
    HelpModeOn(shown);
    const TPoint box = InWindow(TPoint{editor.X + 70, editor.Y + 60});
    Click(box.X, box.Y);
    const std::string page = FirstOpened();
    EXPECT_NE(page.find("/Contents/Resources/Help/en/audio-oscillator-simple.html"), std::string::npos) << page;
    EXPECT_TRUE(fs::is_regular_file(page)) << page;
    Shot("module-page-opened");
}

// The light demo from the start page: once the engine runs, its look arrives
// as Art-Net DMX frames on this computer's Art-Net port.
TEST_F(JourneyTutorials, TheLightDemoSendsItsLookAsArtNet) {
    // The Art-Net port is one for the whole computer: with two listeners on
    // it, a frame reaches only one of them. The journey and the program it
    // starts have a network of their own, whatever else holds the port here.
    testing::TUdpPortHolder desk(6454, {"127.0.0.1", "127.0.0.2"});
    testing::TOwnNetwork net;
    ASSERT_TRUE(net.Entered()) << net.Error();
    const int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    const int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(6454);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(sock, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        ::close(sock);
        GTEST_SKIP() << "the Art-Net port 6454 of this computer is taken";
    }
    const timeval wait{0, 200000};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // Art-Net switched on in the setup, as a person does before a show; the
    // program listens for Art-Net on another port than the one this test hears.
    WriteGodModeSetup("ArtNet active=1\nArtNet port in=6455\nArtNet port out=6454\n");
    const TShot start = StartOnTheStartPage();
    if (HasFatalFailure()) {
        ::close(sock);
        return;
    }
    OpenTile(start, "Light Rig", LightDemoY);
    Step("press Space: the engine runs and the plot sends its frames");
    Key("space");
    if (!WaitForLog("main switch on")) {
        ::close(sock);
        return ADD_FAILURE() << "the main switch went on";
    }
    Step("listen on the Art-Net port: a DMX frame carries the rig's look");
    std::vector<uint8_t> dmx;
    const bool heard = WaitUntil(
        [&] {
            uint8_t b[600];
            const ssize_t n = ::recv(sock, b, sizeof b, 0);
            // "Art-Net", the DMX opcode 0x5000 (low byte first), the data from byte 18.
            if (n < 18 + 11 || std::memcmp(b, "Art-Net", 8) != 0 || b[8] != 0x00 || b[9] != 0x50) return false;
            dmx.assign(b + 18, b + n);
            return dmx[0] == 255;
        },
        "an Art-Net DMX frame with the rig's look");
    ::close(sock);
    ASSERT_TRUE(heard);
    const int expected[] = {255, 128, 26, 51, 102, 255, 204, 255, 76, 0, 153};
    for (size_t c = 0; c < std::size(expected); ++c)
        EXPECT_EQ(int(dmx[c]), expected[c]) << "channel " << c + 1;
    Shot("light-demo-sending");
}

// The video demo from the start page: once the engine runs, its output
// window shows the clip's colours, moving.
TEST_F(JourneyTutorials, TheVideoDemoPlaysItsClipInTheOutputWindow) {
    const TShot start = StartOnTheStartPage();
    if (HasFatalFailure()) return;
    const std::vector<TTopWindow> before = TopWindows();
    OpenTile(start, "Video Effects", VideoDemoY);
    Step("press Space: the engine runs and the output window shows the clip");
    Key("space");
    ASSERT_TRUE(WaitForLog("main switch on")) << "the main switch went on";
    TRect output;
    WaitUntil(
        [&] {
            for (const TTopWindow& t : TopWindows())
                if (t.Bounds.W == VideoOutputW && t.Bounds.H == VideoOutputH) output = t.Bounds;
            return !output.Empty();
        },
        "the output window to be mapped");
    ASSERT_FALSE(output.Empty()) << "an output window of " << VideoOutputW << " x " << VideoOutputH;
    // The middle of the picture, which the vignette leaves lit.
    const TRect picture{output.X + output.W / 2 - 40, output.Y + output.H / 2 - 20, 80, 40};
    TShot first;
    WaitUntil(
        [&] {
            first = Grab();
            return ColouredPixels(first, picture) > picture.W * picture.H * 3 / 4;
        },
        "the clip's colours in the output window");
    Shot("video-demo-playing");
    EXPECT_GT(ColouredPixels(first, picture), picture.W * picture.H * 3 / 4) << "the picture is in colour";
    const TShot later = WaitForChange(first, InWindow(picture), "the rings to move", 400);
    Shot("video-demo-moving");
    EXPECT_GT(DifferentPixels(first, later, picture), 400) << "the clip plays";
    ExpectNoUntranslatedKey();
}

// The grid demo from the start page: Space alone runs the show, which
// fades the tone in on its first section and recalls the higher pitch's
// preset on its third; the left menu's grid entry then shows it playing.
TEST_F(JourneyTutorials, TheGridDemoPlaysOnSpaceFadingInAndRecallingItsPresets) {
    const TShot start = StartOnTheStartPage();
    if (HasFatalFailure()) return;
    const TShot open = OpenTile(start, "Grid Show", GridDemoY);
    ASSERT_TRUE(WaitForLog("Grid Show")) << "the log names the workspace opened";
    Step("press Space: the main switch runs the engine and the grid's show with it");
    Key("space");
    ASSERT_TRUE(WaitForLog("main switch on")) << "the main switch went on";
    const TSound low = ListenUntil([](const TSound& s) { return Db(s.Rms) > -30 && std::fabs(s.Frequency - 220) < 3; },
                                   "the first preset's tone, faded in");
    EXPECT_NEAR(low.Frequency, 220, 3);
    Shot("grid-demo-low");
    Step("listen on: the third section recalls the higher preset");
    const TSound high = ListenUntil([](const TSound& s) { return Db(s.Rms) > -30 && std::fabs(s.Frequency - 330) < 3; },
                                    "the second preset's tone");
    EXPECT_NEAR(high.Frequency, 330, 3);
    EXPECT_LT(high.Peak, 1.0);
    const TRect window = Window();
    Step("press the left menu's grid entry: the show's grid shows above the rack");
    const TShot before = Grab();
    Click(GridMenuEntry.X, GridMenuEntry.Y);
    MoveTo(18, window.H - 12);
    WaitForChange(before, Places::Design(window), "the grid to show", 200);
    Shot("grid-demo-shown");
    EXPECT_GT(DifferentPixels(open, Grab(), OnScreen(Places::Design(window))), 2000) << "the grid shows above the rack";
    ExpectNoUntranslatedKey();
}

// The video mapping template opens from the start page as its rack, no key shown.
// The workspace templates, after the demos and a separator, in the order of
// their names: each opens from its tile with its rack drawn.
class JourneyTemplates : public JourneyTutorials {
  protected:
    void OpensFromTheStartPage(const std::string& AName, int ARow) {
        const TShot start = StartOnTheStartPage();
        if (HasFatalFailure()) return;
        const TShot open = OpenTile(start, AName, FirstTemplateY + ARow * StartPageTileStep);
        // A template's rack may be empty: its output strip's read-out and lights still colour it.
        EXPECT_GT(ColouredPixels(open, OnScreen(Places::FirstRack)), 100) << "the template's rack shows";
        ASSERT_TRUE(WaitForLog(AName)) << "the log names the workspace opened";
        ExpectNoUntranslatedKey();
    }
};

TEST_F(JourneyTemplates, EmptyPerformanceOpensFromTheStartPage) {
    OpensFromTheStartPage("Empty Performance", 0);
}

TEST_F(JourneyTemplates, LightDeskOpensFromTheStartPage) {
    OpensFromTheStartPage("Light Desk", 1);
}

TEST_F(JourneyTemplates, VideoMappingOpensFromTheStartPage) {
    OpensFromTheStartPage("Video Mapping", 2);
}

} // namespace
} // namespace tarvo::journey
