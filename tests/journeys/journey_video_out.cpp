// Video played to an output window: a generated clip dropped from the
// browser on the patch, wired with the mouse to "Video Device Out" (directly
// or through a filter), the main switch on, and the clip's test pattern found
// in the output window's screenshots, upright and moving; the same after the
// workspace is opened again, and through the stand-alone output program.
#include <thread>

#include "tests/journeys/JourneyVideoOut.h"

namespace tarvo::journey {
namespace {

uint32_t Unchanged(uint32_t c, TPoint) {
    return c;
}

// Each colour as its luminance (the usual weights of red, green and blue), grey.
uint32_t Grey(uint32_t c, TPoint) {
    const int l = int(0.299 * Channel(c, 16) + 0.587 * Channel(c, 8) + 0.114 * Channel(c, 0) + 0.5);
    return uint32_t(l) << 16 | uint32_t(l) << 8 | uint32_t(l);
}

TEST_F(JourneyVideoOut, AClipDroppedOnThePatchAndWiredToTheOutputPlaysInItsWindow) {
    PlayTheClipToTheOutput();
    ASSERT_FALSE(HasFatalFailure());
    SeeThePatternPlay(Unchanged, "the clip as it was made");
}

// The same through the library's "Gray Scale" filter: the window shows the
// pattern in the greys the test computes from the clip's colours.
TEST_F(JourneyVideoOut, AClipThroughTheGreyScaleFilterPlaysInGreysInTheOutputWindow) {
    PlayTheClipToTheOutput(true, "gray scale");
    ASSERT_FALSE(HasFatalFailure());
    SeeThePatternPlay(Grey, "the clip in greys");
}

// The output window's snapshot: Ctrl+F2 pressed in the playing output window
// writes the frame it is given into the record folder of the private home,
// a picture of the clip's own size; one press, one file.
TEST_F(JourneyVideoOut, CtrlF2InTheOutputWindowWritesItsFrameToAPicture) {
    PlayTheClipToTheOutput();
    ASSERT_FALSE(HasFatalFailure());
    SeeThePatternPlay(Unchanged, "the clip as it was made");
    ASSERT_FALSE(HasFailure());
    const auto pictures = [&] {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(Documents().parent_path(), ec))
            if (e.path().extension() == ".png" && e.path().parent_path().filename() == "Tarvo Record")
                found.push_back(e.path());
        return found;
    };
    ASSERT_TRUE(pictures().empty());

    Step("press Ctrl+F2 in the output window: its frame is written to a picture");
    FocusWindow(OutputCaption);
    Key("F2", {"Control_L"});
    ASSERT_TRUE(WaitUntil([&] { return !pictures().empty(); }, "a picture in the record folder"));
    const fs::path shot = pictures().front();
    // A PNG's size, from its header: the frame the output was given, at its own size.
    ASSERT_TRUE(WaitUntil([&] { return fs::file_size(shot) > 24; }, "the picture written whole"));
    std::ifstream in(shot, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head + 1), 3), "PNG");
    const auto be32 = [&](int at) {
        return int(head[at]) << 24 | int(head[at + 1]) << 16 | int(head[at + 2]) << 8 | int(head[at + 3]);
    };
    EXPECT_EQ(be32(16), ClipW);
    EXPECT_EQ(be32(20), ClipH);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(pictures().size(), 1u) << "one press, one picture";
}

// The workspace saved and opened again at the program's start: the output
// window shows at once, over the main window, and plays the clip.
TEST_F(JourneyVideoOut, AReopenedWorkspaceShowsItsOutputWindowOverTheMainWindowAndPlays) {
    PlayTheClipToTheOutput();
    ASSERT_FALSE(HasFatalFailure());
    SeeThePatternPlay(Unchanged, "the clip as it was made");
    ASSERT_FALSE(HasFailure());

    Step("save with Ctrl+S under a name of our own");
    const fs::path file = Documents() / "video out.wkp";
    ASSERT_TRUE(SaveWorkspaceAs(file));
    Step("quit: close the main window");
    ASSERT_TRUE(CloseProgram()) << "the program quits when its window is closed";

    Step("start again with the saved file: the output window shows over the main window");
    StartProgram({file.string()});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    WaitForStill(Places::Racks(Window()), "the reopened racks to be drawn");
    Shot("reopened");
    OutputWindow(); // before the engine runs
    SwitchOn();
    ASSERT_FALSE(HasFatalFailure());
    SeeThePatternPlay(Unchanged, "the reopened clip");
}

// The setup's "use stand alone OpenGL output" switched on and the program
// started again: the output is the stand-alone program's window, which the
// program starts for the first frame, and it shows the clip upright and moving.
TEST_F(JourneyVideoOut, TheStandAloneOutputSwitchedOnInTheSetupShowsTheClip) {
    MakeClip();
    ASSERT_FALSE(HasFatalFailure());
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    const TShot workspace = NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    Step("open the setup from the menu and its VIDEO tab");
    const TRect window = Window();
    TShot before = Grab();
    Click(MenuSetup.X, MenuSetup.Y);
    before = WaitForChange(before, Places::Design(window), "the setup to open", 500);
    WaitForStill(Places::Design(window), "the setup to be drawn");
    Click(SetupVideoTab.X, SetupVideoTab.Y);
    before = WaitForChange(before, Places::Design(window), "the VIDEO tab to show", 500);
    before = WaitForStill(Places::Design(window), "the VIDEO tab to be drawn");
    Shot("setup-video-tab");
    Step("switch on \"use stand alone OpenGL output\"");
    const TRect box = {SetupStandAloneSwitch.X - 6, SetupStandAloneSwitch.Y - 6, 13, 13};
    Click(SetupStandAloneSwitch.X, SetupStandAloneSwitch.Y);
    // The line's frame shows first; the switch fills a moment later.
    const int off = ColouredPixels(before, OnScreen(box));
    EXPECT_TRUE(WaitUntil([&] { return ColouredPixels(Grab(), OnScreen(box)) > off + 20; }, "the switch to light up"));
    Shot("stand-alone-on");
    Step("the program asks for a restart: OK with Return");
    const TRect middle = {window.W / 2 - 200, window.H / 2 - 100, 400, 200};
    const TShot asked = WaitForChange(before, middle, "the program to ask for a restart", 500);
    Key("Return");
    WaitForChange(asked, middle, "the question to close", 500);
    Step("quit: the empty workspace asks nothing (a setup change is no change of the workspace), and start "
         "again: the setting takes effect at the start");
    CloseWindowTitled(MainTitle());
    ASSERT_TRUE(WaitUntil([&] { return !ProgramRunning(); }, "the program to quit without a question"));

    OutputCaption = StandAloneCaption;
    PlayTheClipToTheOutput(false);
    ASSERT_FALSE(HasFatalFailure());
    SeeThePatternPlay(Unchanged, "the stand-alone program's window shows the clip");
    EXPECT_TRUE(WaitForNoWindow(PatchCaption, "no output window of the program's own"));
}

} // namespace
} // namespace tarvo::journey
