// A workspace opened from the start page's recent list, at the next start,
// shows as it did when it was opened with Ctrl+O: the same racks, headers,
// strips and left menu at the same places, judged on the window's picture.
#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

class JourneyRecentList : public TPersonJourney {
  protected:
    // The window below its header once the pointer rests where no panel
    // reacts to it, drawn and still.
    TShot Settled(const std::string& AWhat) {
        const TRect window = Window();
        MoveTo(window.W - 6, window.H - 6);
        return WaitForStill(Places::Design(window), AWhat, 300ms);
    }
};

TEST_F(JourneyRecentList, AWorkspaceOpenedFromTheRecentListLooksAsItDidWithCtrlO) {
    Step("a workspace of the person's own: a tutorial copied into the documents folder");
    const fs::path tutorial = Contents() / "Resources" / "Library" / "Tutorial" / "Volume Fader.wkp";
    ASSERT_TRUE(fs::exists(tutorial));
    fs::create_directories(Documents());
    const fs::path mine = Documents() / "my set.wkp";
    fs::copy_file(tutorial, mine, fs::copy_options::overwrite_existing);

    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());

    Step("Ctrl+O on the start page, the workspace chosen in the file dialog");
    Key("o", {"Control_L"});
    ASSERT_TRUE(AnswerFileDialog("Open", mine, start));
    TRect window = Window();
    WaitForChange(start, Places::Header(window), "the top header to show with the workspace", 200);
    const TShot byDialog = Settled("the workspace opened with Ctrl+O to be drawn");
    Shot("opened-with-ctrl-o");
    EXPECT_GT(ColouredPixels(byDialog, OnScreen(Places::FirstRack)), 200) << "the first rack shows";
    ASSERT_TRUE(CloseProgram()) << "an unchanged workspace quits without a question";

    Step("start again: the start page's recent list offers the workspace; a click opens it");
    StartProgram();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    window = Window();
    const TShot recent = WaitForStill(Places::Design(window), "the start page with its recent list");
    Shot("recent-list");
    // The recent column comes first: its first tile stands where the new
    // workspace's entry stands without it.
    Click(Places::StartPageNewWorkspace.X, Places::StartPageNewWorkspace.Y);
    WaitForChange(recent, Places::Header(window), "the top header to show with the workspace", 200);
    const TShot byRecent = Settled("the workspace opened from the recent list to be drawn");
    Shot("opened-from-the-recent-list");

    Step("both openings show the same window");
    EXPECT_EQ(Window().W, window.W);
    EXPECT_EQ(Window().H, window.H);
    for (const auto& [name, area] : std::vector<std::pair<std::string, TRect>>{
             {"the racks", Places::Racks(window)}, {"the left menu", Places::LeftMenu(window)}}) {
        const int differ = DifferentPixels(byDialog, byRecent, OnScreen(area));
        EXPECT_LT(differ, 60) << name << " drawn as after Ctrl+O";
        if (differ >= 60) {
            byDialog.Crop(OnScreen(area)).SavePng(Folder() / ("ctrl-o-" + std::to_string(differ) + ".png"));
            byRecent.Crop(OnScreen(area)).SavePng(Folder() / ("recent-" + std::to_string(differ) + ".png"));
        }
    }
}

} // namespace
} // namespace tarvo::journey
