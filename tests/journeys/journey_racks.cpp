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
// The minimise button at the left of a rack's header, and the reduce button
// (its "-") right of it; both show while the mouse is over the header.
constexpr TPoint FirstRackMinimise{220, 48};
constexpr TPoint FirstRackReduce{235, 48};
// The left menu's settings entry (the settings panel docks right of the racks)
// and, in it, the rack's line "show presets panel" with its switch.
constexpr TPoint MenuSettings{19, 221};
constexpr TRect SettingsPanel{990, 36, 254, 660};
constexpr TPoint ShowPresetsSwitch{1208, 432};

class JourneyRacks : public TPersonJourney {};

TEST_F(JourneyRacks, ARacksMenuAddsAnEmptyRackADragReordersThemAndTheHeaderMinimisesOne) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    const TShot workspace = NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    const TRect window = Window();
    Step("right click the rack's header: its menu shows");
    const TShot menu = OpenRackMenu(RackMenuNewRack);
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
    const TShot before = Grab();
    OpenRackMenu(Places::RackMenuAddPatch);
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
    const TShot menu = OpenRackMenu(Places::RackMenuDuplicate);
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
    const TShot placed = ClosePatchEditorWithTab(300ms);
    Shot("large-panel-in-rack");
    const TRect wider =
        OnScreen(TRect{Places::FirstRack.X + Places::FirstRack.W + 10, Places::FirstRack.Y + 100, 200, 200});
    EXPECT_GT(DifferentPixels(workspace, placed, wider), wider.W * wider.H / 2)
        << "the rack widened for the panel";
    EXPECT_LT(DifferentPixels(workspace, placed, foot), foot.W * foot.H / 20)
        << "the output strip at the rack's foot is drawn as before the panel came";
}

// The header's "-" reduces the rack to a column that shows its caption
// upright above its reduced output strip; a click on the column gives the
// rack back whole, as it was.
TEST_F(JourneyRacks, TheHeadersReduceButtonFoldsTheRackToAColumnAndAClickOpensItAgain) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    const TRect window = Window();
    MoveTo(18, window.H - 12);
    const TShot whole = WaitForStill(Places::Racks(window), "the rack to be drawn", 300ms);
    const TRect body = OnScreen(TRect{Places::FirstRack.X + 40, 100, Places::FirstRack.W - 50, 300});
    ASSERT_GT(TextPixels(whole, body), 50) << "the whole rack shows its patch's hint";
    // The rack's own grey, where its body is empty; the racks' area, from the left menu on.
    const TPoint bodyAt = OnScreen(Places::FirstRack.X + Places::FirstRack.W / 2, 500);
    const uint32_t rackGrey = whole.Pixel(bodyAt.X, bodyAt.Y);
    const TRect designArea = Places::Design(window), design = OnScreen(designArea);
    const TRect wholeRack = ColourBounds(whole, design, rackGrey, 150);
    ASSERT_GT(wholeRack.W, 150) << "the whole rack stands in its grey";

    Step("move over the rack's header: its buttons show; press the \"-\"");
    MoveTo(Places::FirstRackHeader.X, Places::FirstRackHeader.Y);
    // Watched where the "-" comes, not anywhere in the header.
    const TRect reduce = {FirstRackReduce.X - 8, FirstRackReduce.Y - 7, 16, 14};
    WaitForChange(whole, reduce, "the header's \"-\" to show", 4);
    WaitForStill(reduce, "the \"-\" to be drawn");
    Click(FirstRackReduce.X, FirstRackReduce.Y);
    MoveTo(18, window.H - 12);
    WaitForChange(whole, designArea, "the rack to reduce", 200);
    const TShot reduced = WaitForStill(designArea, "the reduced rack to be drawn", 300ms);
    Shot("reduced");
    EXPECT_LT(TextPixels(reduced, body), TextPixels(whole, body) / 10) << "the rack's body is gone";
    // The column: as narrow as the rack's reduced width, as high as the rack.
    const TRect column = ColourBounds(reduced, design, rackGrey, 20);
    ASSERT_FALSE(column.Empty()) << "a reduced rack shows";
    EXPECT_LE(column.W, 40) << "the rack is a narrow column";
    EXPECT_GE(column.H, wholeRack.H - 20) << "as high as the whole rack";
    const TRect caption{column.X, column.Y + 40, column.W, column.H / 2};
    EXPECT_GT(TextPixels(reduced, caption), 20) << "the column shows the rack's caption upright";
    const TRect foot{column.X, column.Y + column.H - 140, column.W, 136};
    EXPECT_GT(ColouredPixels(reduced, foot) + TextPixels(reduced, foot), 20) << "the reduced output strip at its foot";

    Step("click the column: the rack shows whole again");
    const TPoint in = InWindow(TPoint{column.X + column.W / 2, column.Y + column.H / 2});
    Click(in.X, in.Y);
    MoveTo(18, window.H - 12);
    WaitForChange(reduced, designArea, "the rack to open again", 200);
    const TShot again = WaitForStill(designArea, "the whole rack to be drawn", 300ms);
    Shot("enlarged");
    const TRect back = ColourBounds(again, design, rackGrey, 150);
    EXPECT_NEAR(back.W, wholeRack.W, 4) << "the rack has its width back";
    EXPECT_NEAR(back.H, wholeRack.H, 4) << "and its height";
    const TRect hint{back.X + 2, wholeRack.Y + (body.Y - wholeRack.Y), back.W - 4, body.H};
    EXPECT_GT(TextPixels(again, hint), TextPixels(whole, body) / 2) << "its patch's hint shows again";
}

// "show presets panel", a line of the rack's settings, shows the rack's
// preset strip ("new", "write", "list") under its header.
TEST_F(JourneyRacks, TheRacksSettingsShowItsPresetsPanel) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    TShot before = NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    const TRect window = Window();
    Step("open the settings panel from the left menu");
    Click(MenuSettings.X, MenuSettings.Y);
    before = WaitForChange(before, SettingsPanel, "the settings panel to dock right of the racks", 500);
    Step("click the rack's header: its settings show");
    Click(Places::FirstRackHeader.X, Places::FirstRackHeader.Y);
    before = WaitForChange(before, SettingsPanel, "the rack's settings", 100);
    const TShot settings = WaitForStill(SettingsPanel, "the rack's settings to be drawn", 300ms);
    Shot("rack-settings");
    const TRect stripArea{Places::FirstRack.X, 56, Places::FirstRack.W, 30}, strip = OnScreen(stripArea);

    Step("tick \"show presets panel\": the preset strip shows under the rack's header");
    Click(ShowPresetsSwitch.X, ShowPresetsSwitch.Y);
    WaitForChange(settings, stripArea, "the preset strip to show", 200);
    const TShot shown = WaitForStill(Places::Racks(window), "the rack with its presets", 300ms);
    Shot("presets-panel-shown");
    EXPECT_GT(TextPixels(shown, strip), TextPixels(settings, strip) + 20) << "the strip's buttons show their names";
}

} // namespace
} // namespace tarvo::journey
