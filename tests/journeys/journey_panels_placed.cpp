// The panels a person finds beside the others rather than behind a menu
// entry: the event recorder's switches in the top header, the bars that
// size the grid and the patch editor, the mapping curve of a control's
// remote settings, a step sequencer's steps on its rack (its question
// answered with the mouse), the add-on manager without a web service, the
// menu bar of a "Main Menu" module, a rack's preset strip and its list, the
// direct-to-disk recorder, the left menu's automation recording. Each is used with the mouse and judged by
// screenshot, log and file; the program runs in god mode, so that the log names every key it
// showed without its English text, and none may be named.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

// The event recorder in the top header, right of the master synchro: its
// record switch under its time code.
constexpr TPoint RecorderRec{524, 26};
// The left menu's settings entry.
constexpr TPoint MenuSettings{18, 223};
// The start page's tile of the "Volume Fader" tutorial, and its rack's
// volume fader, in the rack's output strip.
constexpr TPoint VolumeFaderTile{190, 262};
constexpr TPoint VolumeFader{240, 620};
// The docked settings panel right of the racks, and, scrolled to its end on
// the fader's remote tab, the panel of the mapping curve under "coeff".
constexpr TPoint SettingsPanelMiddle{1100, 400};
constexpr TRect MappingCurve{995, 259, 220, 100};

// In the browser's window: its "ADD-ONS" tab, and on it the button that
// opens the add-on manager.
constexpr TPoint BrowserAddonsTab{380, 13};
constexpr TPoint BrowserAddonsManager{71, 59};

// The rack's header, and its preset button that shows while the pointer is
// over the header; then the preset strip under the header: its "new" and
// "list" buttons.
constexpr TPoint RackHeaderMiddle{300, 48};
constexpr TPoint RackPresetButton{388, 49};
constexpr TRect PresetStrip{218, 58, 196, 36};
constexpr TPoint PresetNew{234, 85};
constexpr TPoint PresetList{297, 85};
// In the list's window, from its top-left corner: the first preset's button,
// under "new", "write" and "rewrite".
constexpr TPoint ListFirstPreset{30, 53};

// The master section's "more" switch and, once it shows the show switches,
// the direct-to-disk recorder's; in the recorder's window its REC switch.
constexpr TPoint MasterMore{404, 17};
constexpr TPoint MasterRecord{657, 11};
constexpr TPoint RecorderRecSwitch{10, 12};

// The left menu's automation recording switch.
constexpr TPoint MenuRecAutomation{18, 428};

// The bars draw a grey line 201 pixels long through their middle, a little
// lighter than the bar (smoothed over two pixels where the middle falls between).
bool BarLine(uint32_t c) {
    const int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
    return std::abs(r - g) <= 2 && std::abs(g - b) <= 2 && r >= 73 && r <= 92;
}

bool RedDot(uint32_t c) {
    return (c >> 16) > 200 && ((c >> 8) & 0xFF) < 80 && (c & 0xFF) < 80;
}

class JourneyPanelsPlaced : public TPersonJourney {
  protected:
    // Waits until r (window coordinates) shows a lit red switch (ALit) or none;
    // the first screen that does, kept as AStep. A first change of r may be
    // the pointer's highlight, drawn before the switch itself.
    TShot WaitForRedDot(const TRect& r, bool ALit, const std::string& what, const std::string& AStep = {}) {
        TShot s;
        EXPECT_TRUE(WaitUntil(
            [&] {
                s = Grab();
                const int red = CountPixels(s, OnScreen(r), RedDot);
                return ALit ? red > 40 : red < 10;
            },
            what));
        if (!AStep.empty()) Shot(AStep);
        return s;
    }
    void SetUp() override {
        TPersonJourney::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WriteGodModeSetup("disable show trace on error=1\n");
    }
    // The row (AVertical: the column) of r, window coordinates, that holds a
    // bar's middle line: one run of its colour about 201 pixels long. -1 when none.
    int BarAt(const TShot& s, const TRect& r, bool AVertical) {
        const TRect on = OnScreen(r);
        const int lines = AVertical ? on.W : on.H, along = AVertical ? on.H : on.W;
        for (int i = 0; i < lines; ++i) {
            int run = 0, longest = 0;
            for (int j = 0; j < along; ++j) {
                const uint32_t c = AVertical ? s.Pixel(on.X + i, on.Y + j) : s.Pixel(on.X + j, on.Y + i);
                run = BarLine(c) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            if (longest >= 190 && longest <= 215) return (AVertical ? r.X : r.Y) + i;
        }
        return -1;
    }
};

TEST_F(JourneyPanelsPlaced, TheRecorderAndTheBarsOfTheGridAndTheEditorAreUsedWithTheMouse) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    const TShot workspace = NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    const TRect window = Window();

    Step("the event recorder's switches show in the top header: press record, it lights red");
    const TRect recDot{RecorderRec.X - 7, RecorderRec.Y - 7, 14, 14};
    EXPECT_LT(CountPixels(workspace, OnScreen(recDot), RedDot), 10) << "the record switch is off";
    Click(RecorderRec.X, RecorderRec.Y);
    TShot rec = WaitForRedDot(recDot, true, "the record switch to light red", "recorder-recording");
    Step("press record again: the take ends, the switch goes dark");
    Click(RecorderRec.X, RecorderRec.Y);
    rec = WaitForRedDot(recDot, false, "the record switch to go dark", "recorder-stopped");

    Step("Ctrl+G: the grid shows above the racks with a bar under it");
    MoveTo(window.W - 20, window.H - 20);
    const TShot before = WaitForStill(Places::Design(window), "the workspace to be still");
    Key("g", {"Control_L"});
    WaitForChange(before, Places::Design(window), "the grid to show", 2000);
    TShot grid = WaitForStill(Places::Design(window), "the grid to be drawn", 300ms);
    Shot("grid-shown");
    const TRect column{420, 40, window.W - 420, window.H - 80};
    const int bar = BarAt(grid, column, false);
    ASSERT_GT(bar, 100) << "a bar under the grid draws its middle line";

    Step("drag the bar down: the grid grows, the bar follows the mouse");
    Drag({window.W / 2 + 150, bar}, {window.W / 2 + 150, bar + 120});
    WaitForChange(grid, {0, bar - 10, window.W, 140}, "the bar to move", 2000);
    grid = WaitForStill(Places::Design(window), "the taller grid to be drawn", 300ms);
    Shot("grid-taller");
    EXPECT_NEAR(BarAt(grid, column, false), bar + 120, 3) << "the bar stands where it was dropped";

    Step("Ctrl+G again: the grid goes, and its bar with it");
    Key("g", {"Control_L"});
    WaitForChange(grid, Places::Design(window), "the grid to go", 2000);
    grid = WaitForStill(Places::Design(window), "the racks to be drawn", 300ms);
    Shot("grid-gone");
    EXPECT_EQ(BarAt(grid, column, false), -1) << "no bar is left over the racks";

    Step("open the rack's patch: a bar stands at the editor's left edge; drag it left, the editor widens");
    const TRect editor = InWindow(OpenPatchEditor(grid, Places::FirstRackPatch));
    ASSERT_FALSE(HasFatalFailure());
    const TShot opened = FLastShot;
    const int edge = BarAt(opened, {editor.X - 12, editor.Y, 24, editor.H}, true);
    ASSERT_GT(edge, 0) << "a bar draws its middle line at the editor's left edge";
    const int middle = editor.Y + editor.H / 2;
    Drag({edge, middle}, {edge - 150, middle});
    WaitForChange(opened, {edge - 170, editor.Y, 200, editor.H}, "the editor to widen", 2000);
    const TShot wider = WaitForStill(Places::Design(window), "the wider editor to be drawn", 300ms);
    Shot("editor-wider");
    EXPECT_NEAR(BarAt(wider, {edge - 170, editor.Y, 40, editor.H}, true), edge - 150, 3)
        << "the bar stands where it was dropped";

    ExpectNoUntranslatedKey();
}

TEST_F(JourneyPanelsPlaced, AFadersRemoteSettingsDrawItsMappingCurve) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    Step("open the tutorial \"Volume Fader\" from the start page");
    const TShot open = OpenFromTheStartPage(start, VolumeFaderTile);
    const TRect window = Window();

    Step("the settings entry of the left menu, then Shift and a right click on the volume fader: its settings");
    Click(MenuSettings.X, MenuSettings.Y);
    const TShot settings = WaitForChange(open, Places::RightOfFirstRack(window), "the settings to show", 2000);
    ClickWith(VolumeFader.X, VolumeFader.Y, 3, {"Shift_L"});
    WaitForChange(settings, Places::RightOfFirstRack(window), "the fader's settings to show", 200);
    Step("scroll the fader's remote settings to their end: the mapping lines and the curve under them");
    MoveTo(SettingsPanelMiddle.X, SettingsPanelMiddle.Y);
    for (int i = 0; i < 25; ++i)
        Click(SettingsPanelMiddle.X, SettingsPanelMiddle.Y, 5);
    const TShot curve = WaitForStill(Places::RightOfFirstRack(window), "the settings to be scrolled", 300ms);
    Shot("mapping-curve");
    // Linear: a rising line, the blue fill under it, nothing above it.
    const TRect on = OnScreen(MappingCurve);
    int below = 0, above = 0;
    for (int y = 4; y < on.H - 4; ++y)
        for (int x = 4; x < on.W - 4; ++x) {
            const uint32_t c = curve.Pixel(on.X + x, on.Y + y);
            const bool blue = int(c & 0xFF) - int(c >> 16) > 20;
            const bool under = float(on.H - y) / on.H < float(x) / on.W;
            (under ? below : above) += blue;
        }
    EXPECT_GT(below, on.W * on.H / 4) << "the curve fills the half under its rising line";
    EXPECT_LT(above, on.W * on.H / 20) << "and leaves the half above it empty";

    ExpectNoUntranslatedKey();
}

TEST_F(JourneyPanelsPlaced, AStepSequencersStepsAreDrawnWithTheMouseOnItsRack) {
    const TRect editor = InWindow(OpenANewPatch());
    ASSERT_FALSE(HasFatalFailure());
    const TShot empty = FLastShot;
    const std::vector<TRect> found = FindInPatchSearch({editor.X + 150, editor.Y + 250}, "Seq Step");
    ASSERT_FALSE(found.empty()) << "the patch's search finds the step sequencer";

    Step("pick \"Seq Step\": it asks for its separate outputs; a click on its \"ok\" takes none");
    const TShot placed =
        PickAndTakeTheQuestion(found.front(), "Step/Lines/Seq Switches", empty, "step-panel-on-the-rack");
    const TRect panel = InWindow(ChangedBounds(empty, placed, OnScreen(Places::ControlPanelArea)));
    ASSERT_GT(panel.W, 100) << "the step panel spans the rack's control panel";
    ASSERT_GT(panel.H, 40);

    Step("draw a level stroke across the steps: every step takes its height");
    const int y = panel.Y + panel.H / 2;
    const auto coloured = [&](const TShot& s, int row) {
        return ColouredPixels(s, OnScreen(TRect{panel.X + 2, row, panel.W - 4, 1}));
    };
    const int belowBefore = coloured(placed, y + 4), aboveBefore = coloured(placed, y - 4);
    Drag({panel.X + 3, y}, {panel.X + panel.W - 3, y});
    MoveTo(Window().W - 20, Window().H - 20);
    WaitForChange(placed, panel, "the steps to change", 100);
    const TShot drawn = WaitForStill(Places::FirstRack, "the drawn steps to be painted", 300ms);
    Shot("steps-drawn");
    EXPECT_GT(coloured(drawn, y + 4), (panel.W - 4) * 7 / 10)
        << "under the stroke every step is filled (before: " << belowBefore << ")";
    EXPECT_LT(coloured(drawn, y - 4), (panel.W - 4) / 10)
        << "above it none is (before: " << aboveBefore << ")";

    ExpectNoUntranslatedKey();
}

// Without a web service (the journeys have none), the add-on manager opens
// from the browser all the same, says the service cannot be reached and
// lists what is downloaded; it asks for no file on the way.
TEST_F(JourneyPanelsPlaced, TheAddonManagerOpensFromTheBrowserWithoutAWebService) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    const TRect browser = OpenBrowser();
    const auto in = [&](TPoint p) { return InWindow(TPoint{browser.X + p.X, browser.Y + p.Y}); };

    Step("click the browser's ADD-ONS tab: the button of the add-on manager shows");
    const TPoint tab = in(BrowserAddonsTab);
    Click(tab.X, tab.Y);
    WaitForChange(FLastShot, InWindow(browser), "the add-ons tab to show", 200);
    WaitForStill(InWindow(browser), "the add-ons tab to be drawn", 300ms);
    Shot("browser-addons");

    Step("click \"Add-on manager\": its window opens and says the service cannot be reached");
    const TPoint button = in(BrowserAddonsManager);
    Click(button.X, button.Y);
    const TRect manager = WaitForWindow("Add-ons Manager", "the add-on manager's window");
    const TShot shown = WaitForStill(InWindow(manager), "the manager to be drawn", 300ms);
    Shot("addon-manager");
    EXPECT_GT(TextPixels(shown, manager), 500) << "the manager shows its captions and buttons";
    for (const TTopWindow& w : TopWindows())
        EXPECT_NE(w.Title, "Locate file") << "the manager asks for no file it lacks";
    EXPECT_TRUE(WaitForLog("AddonsForm Show")) << "the log says the manager showed";

    Step("close the manager's window");
    CloseWindowTitled("Add-ons Manager");
    WaitForNoWindow("Add-ons Manager", "the manager to close");

    ExpectNoUntranslatedKey();
}

// A "Main Menu" module gives the window a menu bar: placed in a patch and
// given its entries in the saved workspace, it shows them once the workspace
// opens, above the top header; a check entry keeps its mark once clicked.
TEST_F(JourneyPanelsPlaced, AMainMenuModuleGivesTheWindowItsMenuBar) {
    const TRect editor = InWindow(OpenANewPatch());
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<TRect> found = FindInPatchSearch({editor.X + 150, editor.Y + 250}, "Main Menu");
    ASSERT_FALSE(found.empty()) << "the patch's search finds the main menu module";
    const TRect placed = PickFromPatchSearch(found.front(), OnScreen(editor), "pick-main-menu: it is placed");
    ASSERT_FALSE(placed.Empty());

    Step("save the workspace with Ctrl+S under Documents");
    const fs::path file = Documents() / "menu.wkp";
    const TShot beforeSave = Grab();
    Key("s", {"Control_L"});
    AnswerFileDialog("Save", file, beforeSave);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(file) && fs::file_size(file) > 0; }, "the workspace file"));
    WaitForNoWindow("Save", "the save dialog to close");
    ASSERT_TRUE(CloseProgram());

    Step("write the module's entries into the file: a menu File holding a check entry Loop, and Stop");
    {
        // The module's own section follows the line of its type (875) in its patch's section.
        std::ifstream in(file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t type = text.find("\nID0=875\n");
        ASSERT_NE(type, std::string::npos) << "the saved patch holds the module";
        const size_t open = text.rfind("\n[", type), close = text.find("]", open);
        const std::string section = text.substr(open + 1, close - open - 1) + "0]";
        const size_t at = text.find("\n" + section + "\n");
        ASSERT_NE(at, std::string::npos) << section;
        text.insert(at + section.size() + 2, "menu text=File,\" Loop,CHECKBOX\",Stop\n");
        std::ofstream(file) << text;
    }

    Step("start again with the file: the menu bar shows over the top header");
    StartProgram({file.string()});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    const TRect window = Window();
    const TShot open = WaitForStill(Places::Design(window), "the workspace to be drawn", 300ms);
    Shot("menu-bar");
    const TRect bar{0, 0, 300, 18};
    EXPECT_GE(TextRows(open, OnScreen(bar)).size(), 1u) << "the bar's captions show at the top of the window";

    Step("open File and click Loop; open File again: Loop is checked");
    constexpr TPoint File{80, 8}, Loop{90, 33};
    const TRect popup{60, 18, 160, 40};
    Click(File.X, File.Y);
    const TShot menu = WaitForChange(open, popup, "the File menu to open", 100, "file-menu");
    Click(Loop.X, Loop.Y);
    WaitForChange(menu, popup, "the menu to close", 100);
    MoveTo(window.W - 20, window.H - 20);
    const TShot closed = WaitForStill(Places::Design(window), "the window after the click", 300ms);
    Click(File.X, File.Y);
    const TShot again = WaitForChange(closed, popup, "the File menu to open again", 100, "file-menu-checked");
    EXPECT_GT(DifferentPixels(menu, again, OnScreen({popup.X, popup.Y, 30, 30})), 10)
        << "the check mark shows beside Loop";
    Key("Escape");

    ExpectNoUntranslatedKey();
}

// The preset strip under a rack's header, shown from the header's preset
// button: "new" stores the rack's state twice, "list" opens a window of the
// presets at the mouse, a click on one recalls it, "list" again closes it.
TEST_F(JourneyPanelsPlaced, ARacksPresetStripStoresAndItsListRecalls) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    const TShot workspace = NewWorkspace(start);
    ASSERT_FALSE(HasFailure());

    Step("the pointer over the rack's header: its buttons show; press the preset button");
    MoveTo(RackHeaderMiddle.X, RackHeaderMiddle.Y);
    // Watched where the preset button comes, not anywhere in the header.
    const TRect button{RackPresetButton.X - 8, RackPresetButton.Y - 7, 16, 14};
    WaitForChange(workspace, button, "the header's preset button to show", 10);
    const TShot hover = WaitForStill(button, "the preset button to be drawn");
    Click(RackPresetButton.X, RackPresetButton.Y);
    WaitForChange(hover, PresetStrip, "the preset strip to show under the header", 200);
    const TShot strip = WaitForStill(Places::FirstRack, "the strip to be drawn", 300ms);
    Shot("preset-strip");
    EXPECT_GT(TextPixels(strip, OnScreen(PresetStrip)), 100) << "the strip shows \"new\", \"write\" and \"list\"";

    Step("press \"new\" twice: two presets are stored, the strip names the second");
    Click(PresetNew.X, PresetNew.Y);
    ASSERT_TRUE(WaitForLog("Preset stored: 0-no name (rack)"));
    Click(PresetNew.X, PresetNew.Y);
    ASSERT_TRUE(WaitForLog("Preset stored: 1-no name (rack)"));
    WaitForStill(Places::FirstRack, "the strip to name the preset", 300ms);
    Shot("two-presets");

    Step("press \"list\": the presets show in a window of their own at the mouse");
    Click(PresetList.X, PresetList.Y);
    const TRect list = WaitForWindow("rack", "the preset list's window");
    const TShot listed = WaitForStill(InWindow(list), "the list to be drawn", 300ms);
    Shot("preset-list");
    const TPoint at = OnScreen(PresetList.X, PresetList.Y);
    EXPECT_NEAR(list.X, at.X, 20) << "the list opens at the mouse";
    EXPECT_NEAR(list.Y, at.Y, 20);
    EXPECT_GE(TextRows(listed, list).size(), 4u) << "\"new\", \"write\", \"rewrite\" and the presets";
    // A preset's button is light grey, a row 104 pixels wide and 14 high.
    const auto light = [](uint32_t c) { return (c >> 16) > 0xC8 && ((c >> 8) & 0xFF) > 0xC8 && (c & 0xFF) > 0xC8; };
    EXPECT_GT(CountPixels(listed, list, light), 2 * 90 * 10) << "the two presets' buttons show";

    Step("click the first preset in the list: it is recalled");
    const TPoint first = InWindow(TPoint{list.X + ListFirstPreset.X, list.Y + ListFirstPreset.Y});
    Click(first.X, first.Y);
    EXPECT_TRUE(WaitForLog("Preset recalled: 0-no name (rack)"));

    Step("press \"list\" again: its window closes");
    Click(PresetList.X, PresetList.Y);
    WaitForNoWindow("rack", "the preset list's window to close");
    Shot("preset-list-closed");

    ExpectNoUntranslatedKey();
}

// The direct-to-disk recorder from its switch in the master section: with
// the engine on, REC records its row (the audio output device the program
// adds) for a few seconds; REC again asks for the name and writes the file
// into the recorded-audio folder.
TEST_F(JourneyPanelsPlaced, TheDirectToDiskRecorderWritesItsTakeToAFile) {
    // A person's home has the music folder the recorder writes into.
    const fs::path music = Documents().parent_path() / "Music";
    fs::create_directories(music);
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    const TShot workspace = NewWorkspace(start);
    ASSERT_FALSE(HasFailure());

    Step("press Space: the engine runs");
    MoveTo(Window().W / 2, Window().H / 2);
    Key("space");
    ASSERT_TRUE(WaitForLog("main switch on"));

    Step("the master section's \"more\", then its record switch: the recorder's window opens");
    Click(MasterMore.X, MasterMore.Y);
    // Where they show, not the whole header: a start-up message leaving its info line is no sign of them.
    WaitForChange(workspace, {440, 0, 300, 34}, "the show switches", 200);
    WaitForStill({440, 0, 300, 34}, "the show switches to be drawn", 300ms);
    Click(MasterRecord.X, MasterRecord.Y);
    const TRect recorder = WaitForWindow("Record", "the recorder's window");
    const TShot idle = WaitForStill(InWindow(recorder), "the recorder to be drawn", 300ms);
    Shot("recorder");
    EXPECT_GE(TextRows(idle, recorder).size(), 2u) << "its time and its row show";

    Step("press REC: it lights and the time runs");
    const TPoint rec = InWindow(TPoint{recorder.X + RecorderRecSwitch.X, recorder.Y + RecorderRecSwitch.Y});
    Click(rec.X, rec.Y);
    const TRect dot = InWindow(TRect{recorder.X, recorder.Y, 24, 24});
    TShot recording = WaitForRedDot(dot, true, "the REC switch to light red");
    MoveTo(Window().W - 20, Window().H - 20);
    const TRect time = InWindow(TRect{recorder.X, recorder.Y + 22, recorder.W, 22});
    recording = WaitForChange(recording, time, "the recorded time to move", 10, "recording");
    std::this_thread::sleep_for(2500ms); // a take of a few seconds
    WaitForChange(recording, time, "the recorded time to move on", 10, "recording-later");

    Step("press REC again: the save dialog asks for the name; Return keeps the proposed one");
    const TShot beforeSave = Grab();
    Click(rec.X, rec.Y);
    AnswerFileDialog("Save", {}, beforeSave);
    fs::path take;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const auto& e : fs::directory_iterator(music))
                if (e.path().filename().string().find("-Stereo Out-0.wav") != std::string::npos) take = e.path();
            return !take.empty();
        },
        "the take's file in the music folder"));
    // Two channels of 32-bit floats at 48 kHz: more than two seconds.
    EXPECT_GT(fs::file_size(take), 2u * 4u * 48000u * 2u) << take;
    // The take is written before its temporary file goes: on a loaded
    // machine the two are seen together for a moment.
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const auto& e : fs::directory_iterator(music))
                if (e.path().filename().string().rfind("tmp-", 0) == 0) return false;
            return true;
        },
        "no temporary file to be left"));
    Shot("recorder-stopped");

    ExpectNoUntranslatedKey();
}

// The left menu's automation switch armed, a fader moved with the mouse
// records its moves; disarmed, the fader plays them back by itself, over
// and over.
TEST_F(JourneyPanelsPlaced, AFaderMovedWhileAutomationRecordsPlaysItsMovesBack) {
    const TRect editor = InWindow(OpenANewPatch());
    ASSERT_FALSE(HasFatalFailure());
    const TShot empty = FLastShot;
    const std::vector<TRect> found = FindInPatchSearch({editor.X + 150, editor.Y + 250}, "fader vert");
    ASSERT_GT(found.size(), size_t(Places::SearchVerticalFaderRow)) << "the patch's search finds the fader";
    PickFromPatchSearch(found[Places::SearchVerticalFaderRow], OnScreen(editor), "pick-fader: it is placed");
    ASSERT_FALSE(HasFailure());
    MoveTo(editor.X + Places::PatchEmptyCorner.X, editor.Y + Places::PatchEmptyCorner.Y);
    const TShot placed = WaitForStill(Places::FirstRack, "the fader to show on the rack", 300ms);
    const TRect fader = InWindow(ChangedBounds(empty, placed, OnScreen(Places::ControlPanelArea)));
    ASSERT_GT(fader.H, 60) << "the fader shows on the rack's control panel";

    Step("press Space, then the left menu's automation switch: it lights");
    Key("space");
    ASSERT_TRUE(WaitForLog("main switch on"));
    const TRect icon{MenuRecAutomation.X - 12, MenuRecAutomation.Y - 12, 24, 24};
    const TShot before = Grab();
    Click(MenuRecAutomation.X, MenuRecAutomation.Y);
    MoveTo(18, Window().H - 12);
    WaitForChange(before, icon, "the switch to light", 20, "automation-armed");

    Step("move the fader up and down with the mouse: its moves are recorded");
    const int x = fader.X + fader.W / 2;
    Drag({x, fader.Y + fader.H - 25}, {x, fader.Y + 30});
    Drag({x, fader.Y + 30}, {x, fader.Y + fader.H / 2});

    Step("press the automation switch again: the fader plays its moves back by itself");
    Click(MenuRecAutomation.X, MenuRecAutomation.Y);
    MoveTo(18, Window().H - 12);
    const TShot played = Shot("automation-disarmed");
    const TShot moving = WaitForChange(played, fader, "the fader to move by itself", 20, "automation-playing");
    WaitForChange(moving, fader, "the fader to go on moving", 20, "automation-playing-on");

    ExpectNoUntranslatedKey();
}

} // namespace
} // namespace tarvo::journey
