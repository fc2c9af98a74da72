// A new user's first minutes: the start page, a new workspace with its one
// rack, and the rack's patch opened in the patch editor by a double click.
#include "tests/journeys/JourneyHarness.h"
#include "tests/journeys/JourneyPlaces.h"

namespace tarvo::journey {
namespace {

class FirstWorkspace : public TJourney {};

TEST_F(FirstWorkspace, StartPageToANewWorkspaceToThePatchEditor) {
    Step("start the program without a workspace: the start page shows");
    StartProgram();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    const TRect window = Window();
    const TShot startPage = Shot("start-page");
    EXPECT_LT(ColouredPixels(startPage, OnScreen(Places::Header(window))), 20)
        << "the start page shows no header yet";

    Step("click the start page's first entry: a new workspace with one rack");
    Click(Places::StartPageNewWorkspace.X, Places::StartPageNewWorkspace.Y);
    const TShot workspace = WaitForChange(startPage, Places::Header(window), "the top header to show", 200);
    const TShot rack = WaitForStill(Places::Design(window), "the workspace to be drawn");
    Shot("new-workspace");
    EXPECT_GT(ColouredPixels(rack, OnScreen(Places::Header(window))), 200)
        << "the top header (master volume, tempo) shows";
    EXPECT_GT(ColouredPixels(rack, OnScreen(Places::FirstRack)), 200)
        << "the rack shows with its output strip";

    Step("double click the rack's patch: the patch editor opens beside the racks");
    DoubleClick(Places::FirstRackPatch.X, Places::FirstRackPatch.Y);
    const TShot editor = WaitForChange(rack, Places::Design(window), "the patch editor to open", 2000);
    const TShot still = WaitForStill(Places::Design(window), "the patch editor to be drawn");
    Shot("patch-editor");
    const TRect header = OnScreen(Places::Header(window)), menu = OnScreen(Places::LeftMenu(window));
    EXPECT_LT(DifferentPixels(rack, still, header), header.W * header.H / 10)
        << "the patch editor leaves the top header uncovered";
    EXPECT_LT(DifferentPixels(rack, still, menu), menu.W * menu.H / 10)
        << "the patch editor leaves the left menu uncovered";
    const TRect panel = ChangedBounds(rack, still, OnScreen(Places::Design(window)));
    ASSERT_FALSE(panel.Empty());
    EXPECT_GT(TextPixels(still, {panel.X, panel.Y, panel.W, 28}), 30)
        << "the patch editor shows its title and tool bar along its top";
}

} // namespace
} // namespace tarvo::journey
