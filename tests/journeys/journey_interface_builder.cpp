// A rack's control panel laid out in the interface builder with the mouse:
// set "also visible in IB" on its settings, shown in the builder with Ctrl+I,
// made resizable there and sized by its edges; saved with Ctrl+S, the
// program quit and started again with the file: Ctrl+I shows the panel in
// the builder at the size it was given, and the file holds that layout.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

// The left menu's settings entry: the settings panel docks right of the racks.
constexpr TPoint MenuSettings{19, 221};
// The hint text of the new rack's empty control panel: a right click there
// shows the panel's settings.
constexpr TPoint ControlPanelHint{272, 250};
// The docked settings panel; its design and size tabs; on the design tab the
// "also visible in IB" list and, opened, its row "always"; on the size tab
// the boxes "resizable right" and "resizable bottom".
constexpr TRect SettingsPanel{990, 36, 254, 660};
constexpr TPoint DesignTab{1028, 69};
constexpr TPoint AlsoVisibleInIB{1193, 116};
constexpr TPoint AlsoVisibleAlways{1002, 144};
constexpr TPoint SizeTab{1075, 69};
constexpr TPoint ResizableRight{1208, 524};
constexpr TPoint ResizableBottom{1208, 560};
// The interface builder, right of the command column; the control panel
// comes in at its top-left corner at the size it has in the rack.
constexpr TRect Builder{212, 36, 1030, 660};
constexpr TRect PanelAtHome{212, 36, 114, 100};
// How far its right and bottom edges are dragged.
constexpr int Wider = 300, Taller = 240;

// Light text on the panels' dark grey.
bool TextPixel(uint32_t c) {
    return (c >> 16) > 180 && ((c >> 8) & 0xFF) > 180 && (c & 0xFF) > 180;
}

// The bounds of the light text inside r (window coordinates), on the screen.
TRect TextBounds(const TShot& s, const TRect& r) {
    int x0 = r.X + r.W, y0 = r.Y + r.H, x1 = -1, y1 = -1;
    for (int y = r.Y; y < r.Y + r.H; ++y)
        for (int x = r.X; x < r.X + r.W; ++x)
            if (x >= 0 && y >= 0 && x < s.Width && y < s.Height && TextPixel(s.Pixel(x, y))) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    return x1 < 0 ? TRect{} : TRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

class JourneyInterfaceBuilder : public TPersonJourney {};

TEST_F(JourneyInterfaceBuilder, APanelLaidOutInTheBuilderComesBackThereAfterSaveQuitAndReopen) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    TShot before = NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    const TRect window = Window();

    Step("open the settings panel from the left menu");
    Click(MenuSettings.X, MenuSettings.Y);
    before = WaitForChange(before, SettingsPanel, "the settings panel to dock right of the racks", 500);
    Step("right click the rack's control panel: its settings show");
    Click(ControlPanelHint.X, ControlPanelHint.Y, 3);
    before = WaitForChange(before, SettingsPanel, "the control panel's settings", 100);
    Click(DesignTab.X, DesignTab.Y);
    before = WaitForChange(before, SettingsPanel, "the design tab", 100);
    Step("set \"also visible in IB\" to \"always\"");
    Click(AlsoVisibleInIB.X, AlsoVisibleInIB.Y);
    before = WaitForChange(before, SettingsPanel, "the list of \"also visible in IB\" to open", 50);
    Shot("also-visible-in-ib");
    Click(AlsoVisibleAlways.X, AlsoVisibleAlways.Y);
    before = WaitForChange(before, SettingsPanel, "\"always\" to be chosen", 20);

    Step("Ctrl+I: the interface builder shows the control panel");
    Key("i", {"Control_L"});
    before = WaitForChange(before, Builder, "the interface builder", 500);
    WaitForStill(Places::Design(window), "the interface builder to be drawn");
    Click(SizeTab.X, SizeTab.Y);
    before = WaitForChange(before, SettingsPanel, "the size tab", 100);
    Step("make the panel resizable right and at the bottom");
    Click(ResizableRight.X, ResizableRight.Y);
    before = WaitForChange(before, SettingsPanel, "\"resizable right\" ticked", 10);
    Click(ResizableBottom.X, ResizableBottom.Y);
    before = WaitForChange(before, SettingsPanel, "\"resizable bottom\" ticked", 10);
    const TRect home = OnScreen(PanelAtHome);
    const TRect homeText = TextBounds(before, home);
    ASSERT_FALSE(homeText.Empty()) << "the panel shows its hint in the builder";

    Step("drag the panel's right edge, then its bottom edge");
    const TPoint right{PanelAtHome.X + PanelAtHome.W - 2, PanelAtHome.Y + 54};
    MoveTo(right.X - 1, right.Y);
    Drag(right, {right.X + Wider, right.Y});
    before = WaitForChange(before, Builder, "the panel to grow wider", 200);
    const TPoint bottom{PanelAtHome.X + 210, PanelAtHome.Y + PanelAtHome.H - 2};
    MoveTo(bottom.X, bottom.Y - 1);
    Drag(bottom, {bottom.X, bottom.Y + Taller});
    before = WaitForChange(before, Builder, "the panel to grow taller", 200);
    // A click on the builder's empty part leaves nothing selected.
    const TPoint empty{Builder.X + 700, Builder.Y + 560};
    Click(empty.X, empty.Y);
    const TRect laidOutBox = OnScreen({PanelAtHome.X, PanelAtHome.Y, PanelAtHome.W + Wider, PanelAtHome.H + Taller});
    const TShot laidOut = WaitForStill(Places::Design(window), "the laid-out builder");
    Shot("laid-out");
    const TRect laidOutText = TextBounds(laidOut, laidOutBox);
    EXPECT_GT(laidOutText.W, homeText.W + 100) << "the hint runs along the wider panel";
    EXPECT_LT(laidOutText.H, homeText.H) << "in fewer lines";

    Step("save with Ctrl+S under a name of our own");
    const fs::path file = Documents() / "laid out.wkp";
    const TShot beforeSave = Grab();
    Key("s", {"Control_L"});
    AnswerFileDialog("Save", file, beforeSave);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(file); }, "the workspace file " + file.string()));
    // The file can be there before the dialog has gone and the window has
    // drawn again what the dialog covered (late on a loaded machine).
    WaitForNoWindow("Save", "the save dialog to close");
    TShot saved;
    WaitUntil(
        [&] {
            saved = Grab();
            return DifferentPixels(laidOut, saved, laidOutBox) < laidOutBox.W * laidOutBox.H / 50;
        },
        "the layout to show again after the save");
    EXPECT_LT(DifferentPixels(laidOut, saved, laidOutBox), laidOutBox.W * laidOutBox.H / 50)
        << "a save changes nothing of the layout";

    Step("quit, and start again with the saved file");
    ASSERT_TRUE(CloseProgram()) << "the program quits when its window is closed";
    StartProgram({file.string()});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    const TShot reopened = WaitForStill(Places::Racks(window), "the reopened racks to be drawn");
    Step("Ctrl+I: the builder shows the panel as it was laid out");
    Key("i", {"Control_L"});
    WaitForChange(reopened, Builder, "the interface builder", 500);
    const TShot builder = WaitForStill(Places::Design(window), "the reopened builder to be drawn");
    Shot("reopened-builder");
    EXPECT_LT(DifferentPixels(laidOut, builder, laidOutBox), laidOutBox.W * laidOutBox.H / 50)
        << "the panel has the size it was given in the builder";
    const TRect text = TextBounds(builder, laidOutBox);
    EXPECT_NEAR(text.W, laidOutText.W, 4);
    EXPECT_NEAR(text.H, laidOutText.H, 4);

    // The file says so too: the panel's place in the builder, and its own at home.
    std::ifstream in(file);
    const std::string saved_text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto number = [&](const std::string& AKey) {
        const size_t at = saved_text.find("\n" + AKey + "=", saved_text.find("also visible in IB=1"));
        return at == std::string::npos ? -1 : std::atoi(saved_text.c_str() + at + AKey.size() + 2);
    };
    EXPECT_NEAR(number("IB width"), PanelAtHome.W + Wider, 6);
    EXPECT_NEAR(number("IB height"), PanelAtHome.H + Taller, 6);
    EXPECT_EQ(number("location width"), PanelAtHome.W) << "and at home its own size";
}

} // namespace
} // namespace tarvo::journey
