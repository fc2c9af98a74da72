// Choosing a module by what it does: a person types what they look for into
// the browser's Modules tab, tells apart two finds of one caption by the
// family each names, clicks the sine oscillator and reads its description
// under it before dragging it into the patch.
#include <algorithm>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

class JourneyBrowserDescription : public TPersonJourney {
  protected:
    // The finds of a search: the rows below the roots' rows, which hold no
    // find of their own (a root row is followed by its finds, indented).
    static std::vector<TRect> Finds(const std::vector<TRect>& ARows, size_t ACount) {
        if (ARows.size() < ACount) return {};
        return {ARows.end() - long(ACount), ARows.end()};
    }
};

TEST_F(JourneyBrowserDescription, ReadAModulesDescriptionInTheBrowserBeforePlacingIt) {
    const TRect editor = OpenANewPatch();
    ASSERT_FALSE(HasFailure());
    const TRect browser = OpenBrowser();
    ASSERT_FALSE(HasFailure());
    const TRect list = Places::BrowserList.Moved(browser.X, browser.Y);

    // "constant" is in the file names of the number and the text constants,
    // both captioned "Const": each find names its family.
    const std::vector<TRect> constants = FindInBrowser(browser, "constant");
    ASSERT_GE(constants.size(), size_t(2)) << "the search finds the constants by their file names";
    const std::vector<TRect> two = Finds(constants, 2);
    const TShot found = FLastShot;
    const TRect a{list.X, two[0].Y, list.W, two[0].H}, b{list.X, two[1].Y, list.W, two[1].H};
    // Two captions alike would draw the same pixels: the family names differ.
    TShot rowA = found.Crop(a), rowB = found.Crop(b);
    EXPECT_GT(DifferentPixels(rowA, rowB, {0, 0, std::min(rowA.Width, rowB.Width), std::min(rowA.Height, rowB.Height)}),
              20)
        << "the two \"Const\" finds read differently";

    Step("search \"oscil simple\" and click the sine oscillator: its description opens under it");
    // The search field keeps its text: it is cleared before the new words.
    const TPoint field = InWindow(TPoint{browser.X + Places::BrowserSearchField.X, browser.Y + Places::BrowserSearchField.Y});
    TShot before = Grab();
    Click(field.X, field.Y);
    Key("a", {"Control_L"});
    Key("BackSpace");
    Type("oscil simple");
    Key("Return");
    WaitForChange(before, InWindow(list), "the list to follow the search", 50);
    before = WaitForStill(InWindow(list), "the filtered list to be drawn", 1500ms);
    Shot("browser-finds-oscil-simple");
    const std::vector<TRect> rows = TextRows(before, list);
    ASSERT_FALSE(rows.empty()) << "the search lists the sine oscillator";
    const TRect sine = rows.back();
    const TRect row = InWindow(sine);
    Click(row.X + 40, row.Y + row.H / 2);
    // The description: a box under the row with a picture, the module's
    // place and its short description, a few lines of text.
    const TRect under{list.X, sine.Y + sine.H + 1, list.W, 90};
    const TShot described = WaitForChange(before, InWindow(under), "the description to open under the row", 300);
    const TShot still = WaitForStill(InWindow(under), "the description to be drawn", 300ms);
    Shot("oscil-simple-described");
    const std::vector<TRect> lines = TextRows(still, under);
    EXPECT_GE(lines.size(), size_t(3)) << "the description box shows its place line and a description of lines";
    EXPECT_GT(TextPixels(still, under), TextPixels(before, under) + 300) << "text is written under the row";
    (void)described;

    Step("drag the oscillator from the browser into the patch: it is placed there");
    // The browser's window covers the editor's left part: the module goes
    // into the part it leaves free.
    const TPoint to = InWindow(TPoint{std::max(browser.X + browser.W + 60, editor.X + 100), editor.Y + 250});
    const TRect placed =
        DropOnPatch(sine.Centre(), to, editor, "drop-the-sine-oscillator: it is placed where it was dropped");
    EXPECT_FALSE(placed.Empty()) << "the module shows in the patch";
}

} // namespace
} // namespace tarvo::journey
