// A step sequencer that follows the synchro: placed on a new patch it plays
// its row over the synchro's cycle (its setting as it comes), and after Space
// its cursor walks along the steps on the rack, as it does over "duration".
#include <thread>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

class JourneyStepSynchro : public TPersonJourney {};

TEST_F(JourneyStepSynchro, AStepSequencerOnTheCycleWalksItsStepsOnceSpaceStartsTheEngine) {
    const TRect editor = InWindow(OpenANewPatch());
    ASSERT_FALSE(HasFatalFailure());
    const TShot empty = FLastShot;
    const std::vector<TRect> found = FindInPatchSearch({editor.X + 150, editor.Y + 250}, "Seq Step");
    ASSERT_FALSE(found.empty()) << "the patch's search finds the step sequencer";

    Step("pick \"Seq Step\" and take no separate outputs: its 16 steps show on the rack, played over the cycle");
    const TShot placed =
        PickAndTakeTheQuestion(found.front(), "Step/Lines/Seq Switches", empty, "step-panel-on-the-rack");
    const TRect panel = ChangedBounds(empty, placed, OnScreen(Places::ControlPanelArea));
    ASSERT_GT(panel.W, 100) << "the step panel spans the rack's control panel";
    ASSERT_GT(panel.H, 40);

    Step("press Space: the engine runs, and with it the synchro");
    MoveTo(editor.X + Places::PatchEmptyCorner.X, editor.Y + Places::PatchEmptyCorner.Y);
    Key("space");
    ASSERT_TRUE(WaitForLog("main switch on")) << "the main switch went on";

    Step("the cursor walks the steps: 16 steps over two 4/4 bars at 120 bpm, a step every 250 ms");
    // Only the cursor moves on the panel: five looks 700 ms apart each find it
    // somewhere else (a look falls on the same step only after the whole cycle).
    std::vector<TShot> looks;
    for (int k = 0; k < 5; ++k) {
        std::this_thread::sleep_for(700ms);
        looks.push_back(Grab());
        looks.back().Crop(panel).SavePng(Folder() / ("steps-look-" + std::to_string(k + 1) + ".png"));
    }
    int moved = 0;
    for (size_t k = 1; k < looks.size(); ++k)
        if (DifferentPixels(looks[k - 1], looks[k], panel) > 10) ++moved;
    EXPECT_GE(moved, 3) << "the cursor moved between the looks at the step panel";
    EXPECT_GT(DifferentPixels(placed, looks.back(), panel), 10) << "the cursor left its first step";
}

} // namespace
} // namespace tarvo::journey
