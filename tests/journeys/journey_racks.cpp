// A workspace's racks from the mouse: a new empty rack from a rack's menu,
// two racks reordered by dragging one onto the other, a rack minimised and
// restored from its header's button; a rack duplicated from its menu, its
// copy's output strip as whole as the source's; a module with a large panel
// placed in a rack's patch, and the rack's output strip still whole at its
// foot.
#include <fstream>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

// In the rack's menu (the command column right of the left menu): the new
// empty rack, the last entry.
constexpr TPoint RackMenuNewRack{140, 376 + Places::GodModeMenuShift};
// The minimise button at the left of a rack's header.
constexpr TPoint FirstRackMinimise{220, 48};

class JourneyRacks : public TPersonJourney {};

TEST_F(JourneyRacks, ARacksMenuAddsAnEmptyRackADragReordersThemAndTheHeaderMinimisesOne) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    const TShot workspace = NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    const TRect window = Window();
    Step("right click the rack's header: its menu shows");
    TShot before = Grab();
    Click(Places::FirstRackHeader.X, Places::FirstRackHeader.Y, 3);
    before = WaitForChange(before, Places::Design(window), "the rack's menu", 100);
    const TShot menu = WaitForStill(Places::Design(window), "the menu to be drawn", 300ms);
    Shot("rack-menu");

    Step("click \"Add a new empty rack\" once: one new rack shows right of the first");
    Click(RackMenuNewRack.X, RackMenuNewRack.Y);
    WaitForChange(menu, Places::SecondRack, "the new rack to show", 200);
    const TShot two = WaitForStill(Places::Racks(window), "the racks to be drawn", 300ms);
    Shot("new-rack");
    const TRect second = OnScreen(Places::SecondRack);
    EXPECT_GT(DifferentPixels(workspace, two, second), second.W * second.H / 4) << "a second rack shows";
    const TRect third = OnScreen(Places::SecondRack.Moved(Places::SecondRack.X - Places::FirstRack.X, 0));
    EXPECT_LT(DifferentPixels(workspace, two, third), third.W * third.H / 50) << "one click makes one rack";

    Step("add a second patch to the first rack from its menu: the two racks differ");
    before = Grab();
    Click(Places::FirstRackHeader.X, Places::FirstRackHeader.Y, 3);
    WaitForStill(Places::Design(window), "the first rack's menu", 300ms);
    Click(Places::RackMenuAddPatch.X, Places::RackMenuAddPatch.Y);
    WaitForChange(before, Places::FirstRack, "the first rack to show its second patch", 100);
    Key("Escape");
    const TShot differ = WaitForStill(Places::Racks(window), "the racks to be drawn", 300ms);
    Shot("two-patches-in-the-first");

    Step("drag the second rack by its header onto the first: they change places");
    const TPoint from{Places::SecondRack.X + 60, Places::FirstRackHeader.Y};
    const TPoint to{Places::FirstRack.X + 60, Places::FirstRackHeader.Y};
    const TShot over = DragOver(
        from, to, [&](const TShot& now) { return DifferentPixels(differ, now, OnScreen(Places::FirstRack)) >= 100; },
        "the first rack to show it takes the drop");
    Release();
    MoveTo(18, window.H - 12);
    WaitForChange(over, Places::Racks(window), "the racks to change places", 200);
    const TShot swapped = WaitForStill(Places::Racks(window), "the racks to be drawn", 300ms);
    Shot("racks-swapped");
    // The rack with two patches is now second, the other first (their numbers follow their places).
    const TRect body{0, 60, Places::FirstRack.W, 420};
    const TShot oldFirst = differ.Crop(OnScreen(Places::FirstRack)), oldSecond = differ.Crop(OnScreen(Places::SecondRack));
    const TShot newFirst = swapped.Crop(OnScreen(Places::FirstRack)), newSecond = swapped.Crop(OnScreen(Places::SecondRack));
    EXPECT_GT(DifferentPixels(oldFirst, oldSecond, body), 500) << "the racks differed before";
    EXPECT_LT(DifferentPixels(newFirst, oldSecond, body), DifferentPixels(newFirst, oldFirst, body))
        << "the first place shows the rack that was second";
    EXPECT_LT(DifferentPixels(newSecond, oldFirst, body), DifferentPixels(newSecond, oldSecond, body))
        << "the second place shows the rack that was first";

    Step("press the first rack's minimise button: it folds to its header");
    Key("Escape");
    const TShot unfolded = WaitForStill(Places::Racks(window), "the menu to close", 300ms);
    Click(FirstRackMinimise.X, FirstRackMinimise.Y);
    WaitForChange(unfolded, Places::Racks(window), "the rack to fold", 200);
    const TShot folded = WaitForStill(Places::Racks(window), "the folded rack to be drawn", 300ms);
    Shot("minimised");
    const TRect narrow = OnScreen(TRect{Places::FirstRack.X + 40, 300, Places::FirstRack.W - 40, 300});
    const TRect strip = OnScreen(TRect{Places::FirstRack.X + 2, 300, 26, 300});
    EXPECT_LT(TextPixels(folded, strip), TextPixels(unfolded, strip)) << "the folded rack shows no body";
    EXPECT_GT(DifferentPixels(unfolded, folded, narrow), narrow.W * narrow.H / 20)
        << "the second rack closes up to the folded one";

    Step("press it again: the rack shows whole again");
    Click(FirstRackMinimise.X, FirstRackMinimise.Y);
    WaitForChange(folded, Places::Racks(window), "the rack to unfold", 200);
    const TShot restored = WaitForStill(Places::Racks(window), "the restored rack to be drawn", 300ms);
    Shot("restored");
    const TRect first = OnScreen(Places::FirstRack);
    EXPECT_LT(DifferentPixels(unfolded, restored, first), first.W * first.H / 50) << "the rack is as it was";
}

// "Duplicate the rack" from the rack's menu: the copy shows right of the
// source, and its output strip's "Stereo Out" item shows its gain line and
// its M, PRE and S switches as the source's does, not folded to its name.
TEST_F(JourneyRacks, ADuplicatedRackShowsItsOutputItemWholeAsTheSourceDoes) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    const TShot workspace = NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    const TRect window = Window();
    Step("right click the rack's header and click \"Duplicate the rack\": the copy shows right of it");
    TShot before = Grab();
    Click(Places::FirstRackHeader.X, Places::FirstRackHeader.Y, 3);
    before = WaitForChange(before, Places::Design(window), "the rack's menu", 100);
    const TShot menu = WaitForStill(Places::Design(window), "the menu to be drawn", 300ms);
    Click(Places::RackMenuDuplicate.X, Places::RackMenuDuplicate.Y);
    WaitForChange(menu, Places::SecondRack, "the copy to show", 200);
    const TShot copied = WaitForStill(Places::Racks(window), "the racks to be drawn", 300ms);
    Shot("duplicated-rack");
    const TRect second = OnScreen(Places::SecondRack);
    ASSERT_GT(DifferentPixels(workspace, copied, second), second.W * second.H / 4) << "the copy shows";
    // The item's gain line and switches, a little above the rack's foot
    // (rack's caption, name and number differ between the two, not these rows).
    const TRect rows{2, Places::FirstRack.H - 172, 120, 36};
    const TShot source = copied.Crop(OnScreen(rows.Moved(Places::FirstRack.X, Places::FirstRack.Y)));
    const TShot copy = copied.Crop(OnScreen(rows.Moved(Places::SecondRack.X, Places::SecondRack.Y)));
    const TRect whole{0, 0, rows.W, rows.H};
    EXPECT_GT(TextPixels(source, whole), 50) << "the source's item shows its gain line and switches";
    EXPECT_LT(DifferentPixels(source, copy, whole), rows.W * rows.H / 50)
        << "the copy's item shows its gain line and switches as the source's does";
}

// A "Web Page" module (its panel 600 x 400) placed from the patch's search:
// its control panel is taller than the room above the rack's output strip,
// and the strip's name, item, gain and switches stay drawn at the rack's foot.
TEST_F(JourneyRacks, AModuleWithALargePanelLeavesTheRacksOutputStripWhole) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    const TShot workspace = NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    const TRect window = Window();
    // The strip's left column at the rack's foot: its name, the "Stereo Out"
    // item with its gain and switches, the master fader and the rack's number.
    const TRect foot =
        OnScreen(TRect{Places::FirstRack.X, Places::FirstRack.Y + Places::FirstRack.H - 200, 120, 196});
    const TRect editor = OpenPatchEditor(workspace, Places::FirstRackPatch);
    ASSERT_FALSE(HasFailure());
    const TRect e = InWindow(editor);
    const std::vector<TRect> found =
        FindInPatchSearch({e.X + Places::PatchOscillatorAt.X, e.Y + Places::PatchOscillatorAt.Y}, "web page");
    ASSERT_FALSE(found.empty()) << "the patch's search finds the web page module";
    ASSERT_FALSE(PickFromPatchSearch(found.front(), editor, "pick-the-web-page").Empty());

    Step("close the patch editor with Tab: the rack shows the large panel above its whole output strip");
    Key("Tab");
    const TShot placed = WaitForStill(Places::Design(window), "the widened rack to be drawn", 300ms);
    Shot("large-panel-in-rack");
    const TRect wider =
        OnScreen(TRect{Places::FirstRack.X + Places::FirstRack.W + 10, Places::FirstRack.Y + 100, 200, 200});
    EXPECT_GT(DifferentPixels(workspace, placed, wider), wider.W * wider.H / 2)
        << "the rack widened for the panel";
    EXPECT_LT(DifferentPixels(workspace, placed, foot), foot.W * foot.H / 20)
        << "the output strip at the rack's foot is drawn as before the panel came";
}

} // namespace
} // namespace tarvo::journey
