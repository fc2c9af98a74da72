// A grid made from scratch in a new workspace, as a person makes it: shown
// from the left menu, a section and a line added from its menu, the rack
// dropped on a cell, played from its tool bar, its cursor and read-outs
// moving, the cursor leaving no mark behind.
#include <thread>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

// The left menu's grid entry.
constexpr TPoint MenuGrid{18, 153};
// The grid, docked above the racks: its tool bar's play switch and
// read-outs (elapsed and remaining time), its sections' row of numbers and
// its five first lines.
constexpr TPoint GridPlay{222, 45};
constexpr TRect GridReadOuts{600, 36, 120, 16};
constexpr TRect GridSectionNumbers{212, 60, 1030, 30};
constexpr TRect GridLines{250, 90, 660, 145};
constexpr int GridSectionWidth = 132, GridLineHeight = 29;
// A point inside the cell of a section and a line, both counted from 0.
constexpr TPoint GridCell(int section, int line) {
    return {GridLines.X + section * GridSectionWidth + GridSectionWidth / 2,
            GridLines.Y + line * GridLineHeight + GridLineHeight / 2};
}
// The grid's menu (the command column right of the left menu).
constexpr TPoint GridMenuAddLine{140, 67 + Places::GodModeMenuShift};
constexpr TPoint GridMenuAddSection{140, 89 + Places::GodModeMenuShift};
// The rack's header once the grid shows above it.
constexpr TPoint RackHeaderBelowGrid{300, 249};

class JourneyGrid : public TPersonJourney {
  protected:
    void Rest() { MoveTo(18, Window().H - 12); }
    // Right click on the grid's empty part, then the menu's entry.
    TShot FromGridMenu(TPoint AEntry, const std::string& AWhat) {
        const TRect window = Window();
        WaitForStill(Places::Design(window), "the grid to be still");
        Click(GridCell(3, 4).X, GridCell(3, 4).Y, 3);
        // The menu may show the grid's commands already.
        const TRect entry = OnScreen(TRect{AEntry.X - 60, AEntry.Y - 8, 120, 16});
        WaitUntil([&] { return TextPixels(Grab(), entry) > 20; }, "the grid's menu");
        const TShot menu = WaitForStill(Places::Design(window), "the grid's menu to be drawn", 300ms);
        Click(AEntry.X, AEntry.Y);
        Rest();
        // Watched on the grid, right of the menu: the menu stays open, and its
        // entry goes unlit as the pointer leaves it, which is no sign of the entry's work.
        WaitForChange(menu, {214, 36, window.W - 214, window.H - 36}, AWhat, 50);
        return WaitForStill(Places::Design(window), AWhat, 300ms);
    }
};

TEST_F(JourneyGrid, AGridFromScratchPlaysAndItsReadOutsMove) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    const TShot workspace = NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    const TRect window = Window();

    Step("press the left menu's grid entry: the grid shows above the racks");
    Click(MenuGrid.X, MenuGrid.Y);
    Rest();
    WaitForChange(workspace, Places::Design(window), "the grid to show", 200);
    const TShot grid = WaitForStill(Places::Design(window), "the grid to be drawn", 300ms);
    Shot("grid");
    const TRect numbers = OnScreen(GridSectionNumbers);
    EXPECT_GT(TextPixels(grid, numbers), 100) << "the grid shows its sections' numbers and durations";
    const TRect menu = OnScreen(Places::LeftMenu(window));
    EXPECT_LT(DifferentPixels(workspace, grid, menu), menu.W * menu.H / 20) << "the left menu stays uncovered";

    Step("add a section from the grid's menu: a sixth section shows at the right");
    const TShot sections = FromGridMenu(GridMenuAddSection, "the new section");
    Shot("section-added");
    const TRect right = OnScreen(TRect{GridLines.X + 5 * GridSectionWidth, GridSectionNumbers.Y, 120, 30});
    EXPECT_GT(TextPixels(sections, right), TextPixels(grid, right) + 20) << "the sixth section shows its number";

    Step("add a line from the grid's menu: a sixth line shows");
    const TShot lines = FromGridMenu(GridMenuAddLine, "the new line");
    Shot("line-added");
    const TRect grown = ChangedBounds(sections, lines, OnScreen(Places::Design(window)));
    EXPECT_FALSE(grown.Empty()) << "the grid grows by a line";

    Step("drag the rack by its header onto the cell of section 1, line 2: an element shows there");
    const TPoint header = RackHeaderBelowGrid;
    TShot before = WaitForStill(Places::Design(window), "the grid to be still");
    const TPoint cell = GridCell(1, 1);
    const TRect cellRect = OnScreen(TRect{cell.X - GridSectionWidth / 2, cell.Y - GridLineHeight / 2,
                                          GridSectionWidth, GridLineHeight});
    const TShot over = DragOver(
        header, cell, [&](const TShot& now) { return DifferentPixels(before, now, cellRect) >= 200; },
        "the cell to show it takes the drop");
    Release();
    Rest();
    WaitForChange(over, Places::Design(window), "the element to be placed", 50);
    const TShot placed = WaitForStill(Places::Design(window), "the element to be drawn", 300ms);
    Shot("rack-on-a-cell");
    EXPECT_GT(DifferentPixels(before, placed, cellRect), cellRect.W * cellRect.H / 4)
        << "an element fills the cell";

    Step("press the grid's play switch: the cursor and the read-outs move");
    const TRect readOuts = OnScreen(GridReadOuts);
    Click(GridPlay.X, GridPlay.Y);
    Rest();
    const TShot playing = WaitForChange(placed, GridReadOuts, "the elapsed and remaining times to move", 20);
    Shot("playing");
    std::this_thread::sleep_for(1500ms); // the cursor goes on: a second and a half of section 0
    const TShot later = Shot("playing-later");
    EXPECT_GT(DifferentPixels(playing, later, readOuts), 20) << "the read-outs go on counting";
    // Section 0's first line: the cursor was at its start, now further on.
    const TRect firstCell = OnScreen(TRect{GridLines.X + 1, GridLines.Y + 2, GridSectionWidth - 4, GridLineHeight - 4});
    const TRect cursorAtStart = OnScreen(TRect{GridLines.X, GridLines.Y + 2, 4, GridLineHeight - 4});
    EXPECT_LT(TextPixels(later, cursorAtStart), TextPixels(placed, cursorAtStart))
        << "the cursor left the section's start and left no mark there";
    EXPECT_GT(DifferentPixels(placed, later, firstCell), 10) << "the cursor shows further on";

    Step("press the play switch again: the grid stops");
    Click(GridPlay.X, GridPlay.Y);
    Rest();
    const TShot stopped = WaitForStill(Places::Design(window), "the grid to stop", 1500ms);
    Shot("stopped");
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(DifferentPixels(stopped, Grab(), readOuts), 0) << "the read-outs stop";
}

} // namespace
} // namespace tarvo::journey
