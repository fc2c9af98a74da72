// A first patch, as the README tells it: find the oscillators by name in the
// browser and in the patch's search field, place a sine oscillator, wire it
// to the patch's audio output and hear it; then play its level from a fader
// on the rack's control panel.
#include <cmath>
#include <csignal>
#include <thread>

#include "tests/journeys/JourneyFirstPatch.h"

namespace tarvo::journey {
namespace {

TEST_F(JourneyFirstPatch, FindASineOscillatorByNameWireItToTheOutputAndHearIt) {
    PlaceAndHearTheOscillator();
}

TEST_F(JourneyFirstPatch, AFaderOnTheControlPanelPlaysTheOscillatorsLevel) {
    PlayTheLevelFromAFader();
}

// A start after a crash: the first start wrote the default devices' files and
// the program was killed before any quit saved its state, so the next start
// makes its default audio devices just after its first idle moment. A new
// workspace's patch still plays through "Stereo Out", the first output, and is
// heard there (not through a switched-off surround output made beside it).
TEST_F(JourneyFirstPatch, AfterACrashTheNextStartStillPlaysANewPatchThroughStereoOut) {
    Step("start the program once, wait until it is ready, then kill it as a crash does");
    StartProgram();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    ASSERT_TRUE(fs::exists(Contents() / "Config" / "Default Devices" / "Stereo Out.device"))
        << "the first start wrote its default devices' files";
    // The sound server goes down with it (a dummy server can stay stuck on a
    // client killed in its cycle) and is started again, as after a crash of
    // the machine's session.
    KillJackServer();
    ASSERT_EQ(SignalProgram(SIGKILL), 128 + SIGKILL);
    ASSERT_FALSE(fs::exists(Contents() / "Config" / "Default-settings.ini")) << "no quit saved a state";
    StartJackServerAgain();
    PlaceAndHearTheOscillator();
}

// Where a module's values live: a right click on the oscillator's box opens
// its "module settings" column beside the editor; a double click on the
// frequency's value there, a new value typed and Return: the new pitch.
TEST_F(JourneyFirstPatch, SetTheOscillatorsFrequencyFromItsSettingsByMouseAndHearTheNewPitch) {
    PlaceAndHearTheOscillator();
    ASSERT_FALSE(HasFailure());
    // In the main window's coordinates: the column that opens between the
    // left menu and the editor, and the frequency's value, its first row.
    const TRect column{239, 40, 250, 400};
    const TPoint frequencyValue{422, 167};

    Step("right-click the oscillator's box: its values show in the \"module settings\" column");
    const TRect box = InWindow(Oscillator);
    TShot before = Grab();
    Click(box.X + box.W / 2, box.Y + box.H - 4, 3);
    WaitForChange(before, column, "the module settings column to open", 500);
    before = WaitForStill(column, "the module settings column to be drawn", 300ms);
    Shot("module-settings");
    EXPECT_GE(TextRows(before, OnScreen(column)).size(), size_t(5)) << "the column lists the oscillator's values";

    Step("double-click the frequency's value, type 300 and press Return");
    DoubleClick(frequencyValue.X, frequencyValue.Y);
    const TRect row{column.X, frequencyValue.Y - 12, column.W, 30};
    before = WaitForChange(before, row, "the value's edit field to open", 50, "frequency-edit-field");
    Type("300");
    Key("Return");
    WaitForChange(before, row, "the edit field to close on the new value", 50, "frequency-set");

    Step("listen: the oscillator sounds at 300 Hz, at the same level");
    const TSound heard = ListenUntil([](const TSound& s) { return std::fabs(s.Frequency - 300.0) < 2.0; },
                                     "the oscillator's new pitch");
    EXPECT_NEAR(heard.Frequency, 300.0, 2.0);
    EXPECT_NEAR(Db(heard.Rms / ExpectedRms), 0.0, 1.0) << "heard " << heard.Rms << " RMS";
}

// Words typed where no text field takes them: the spaces between them leave
// the engine running; a Space of its own stops it, and the rack's meter
// falls to silence instead of keeping the last level.
TEST_F(JourneyFirstPatch, StrayWordsLeaveTheEngineRunningAndAStopBringsTheRacksMeterDown) {
    PlaceAndHearTheOscillator();
    ASSERT_FALSE(HasFailure());
    // The meter of the rack's output strip, at the rack's foot.
    const TRect rackMeter{222, 555, 40, 130};

    Step("type \"hello there\" with no text field under the pointer: the engine keeps running");
    const TPoint corner = InEditor(Places::PatchEmptyCorner);
    MoveTo(corner.X, corner.Y);
    Type("hello there");
    const TSound still = ListenUntil([](const TSound& s) { return std::fabs(Db(s.Rms / ExpectedRms)) < 1.0; },
                                     "the oscillator to keep sounding");
    EXPECT_NEAR(Db(still.Rms / ExpectedRms), 0.0, 1.0) << "heard " << still.Rms << " RMS";
    EXPECT_EQ(Log().find("main switch off"), std::string::npos) << "the typed space did not stop the engine";
    const TShot sounding = Shot("typed-words");
    const int lit = ColouredPixels(sounding, OnScreen(rackMeter));
    EXPECT_GT(lit, 50) << "the rack's meter shows the sound";

    Step("a pause, then Space alone: the engine stops and the rack's meter falls");
    // A Space soon after letters belongs to the typed words.
    std::this_thread::sleep_for(1500ms);
    Key("space");
    ASSERT_TRUE(WaitForLog("main switch off")) << "the main switch went off";
    ASSERT_TRUE(WaitUntil([&] { return ColouredPixels(Grab(), OnScreen(rackMeter)) < lit / 4; },
                          "the rack's meter to fall"));
    Shot("stopped-meter-down");
}

// Two racks of two patches each, saved with Ctrl+S; the program quit and
// started again with the file: the same racks, patches, modules and wires on
// the screen, and the same sound at the fader's level.
TEST_F(JourneyFirstPatch, TwoRacksOfTwoPatchesComeBackAfterSaveQuitAndReopen) {
    PlayTheLevelFromAFader();
    ASSERT_FALSE(HasFailure());
    const double level = Level;
    const TRect window = Window();

    Step("close the patch editor with Tab and open the rack's menu");
    ClosePatchEditorWithTab();
    Step("add a second patch to the rack from its menu");
    const TShot menuOpen = OpenRackMenu(Places::RackMenuAddPatch);
    Click(Places::RackMenuAddPatch.X, Places::RackMenuAddPatch.Y);
    // The second patch's miniature, dark on the rack's grey, under the first
    // patch's control panel; the output strip (its meters moving) keeps the
    // rack's foot, over what of the new control panel has no room above it.
    const TRect patches = OnScreen(
        TRect{Places::FirstRack.X, Places::FirstRack.Y, Places::FirstRack.W, Places::FirstRack.H - 200});
    WaitUntil([&] { return DifferentPixels(menuOpen, Grab(), patches, 8) >= 2000; },
              "the rack to show its second patch");
    WaitForStill(Places::Design(window), "the rack with its second patch to be drawn");
    Shot("second-patch");
    Step("duplicate the rack from its menu: a second rack with both patches");
    // The pointer back on the header, where it was when the menu opened (no
    // entry lit under it).
    MoveTo(Places::FirstRackHeader.X, Places::FirstRackHeader.Y);
    TShot before = WaitForStill(Places::Design(window), "the menu's entries to be drawn unlit");
    // The menu stays open after its entry: a right click on the open menu
    // changes nothing there is to wait for, so it is opened again only when
    // its entries are gone.
    const TRect entries{Places::RackMenuDuplicate.X - 65, Places::RackMenuDuplicate.Y - 60, 130,
                        Places::RackMenuAddPatch.Y - Places::RackMenuDuplicate.Y + 80};
    if (DifferentPixels(menuOpen, before, OnScreen(entries)) > 300) before = OpenRackMenu(Places::RackMenuDuplicate);
    Click(Places::RackMenuDuplicate.X, Places::RackMenuDuplicate.Y);
    WaitForChange(before, Places::SecondRack, "the second rack to show", 200);
    WaitForStill(Places::Design(window), "both racks to be drawn");
    Shot("two-racks");

    Step("save with Ctrl+S under a name of our own");
    const fs::path file = Documents() / "first patch.wkp";
    // The dialog is a window of its own, waited for in its own bounds: the
    // meters moving in the main window are no sign of it.
    ASSERT_TRUE(SaveWorkspaceAs(file));
    const TShot saved = WaitForStill(Places::Design(window), "the saved workspace");
    Shot("saved");

    Step("quit: close the main window");
    ASSERT_TRUE(CloseProgram()) << "the program quits when its window is closed";

    Step("start again with the saved file");
    StartProgram({file.string()});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    // The two racks themselves, down to their output strips: a settings panel
    // the rack's menu left open beside them is not part of the workspace, and
    // the strips' meters moved with the sound before the save.
    const TRect racks = OnScreen({Places::FirstRack.X, Places::FirstRack.Y,
                                  Places::SecondRack.X + Places::SecondRack.W - Places::FirstRack.X, 460});
    // A loaded machine can hold the window's first paint back longer than a
    // still moment lasts: the racks are looked at once they have been drawn.
    TShot reopened;
    WaitUntil(
        [&] {
            reopened = WaitForStill(Places::Racks(window), "the reopened racks to be drawn");
            return DifferentPixels(saved, reopened, racks) < racks.W * racks.H / 50;
        },
        "the reopened racks to look as they were saved");
    Shot("reopened");
    EXPECT_LT(DifferentPixels(saved, reopened, racks), racks.W * racks.H / 50)
        << "the racks, their patches and their control panels look as they were saved";

    Step("press Space: the main switch runs the engine again");
    const auto switchedOn = [&] {
        const std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find("main switch on"); at != std::string::npos; at = log.find("main switch on", at + 1))
            ++n;
        return n;
    };
    const size_t onsBefore = switchedOn();
    Key("space");
    ASSERT_TRUE(WaitUntil([&] { return switchedOn() > onsBefore; }, "the main switch to go on")) << "the main switch went on";

    // Each rack plays the oscillator at the fader's level; started together,
    // the two oscillators run in step and sum to twice that level.
    Step("listen: both racks' oscillators sound again at the fader's level, in step");
    const double both = 2 * level;
    const TSound heard = ListenUntil(
        [&](const TSound& s) { return std::fabs(s.Frequency - OscillatorHz) < 2.0 && std::fabs(Db(s.Rms / both)) < 1.0; },
        "the reopened patches' sound");
    EXPECT_NEAR(heard.Frequency, OscillatorHz, 2.0);
    EXPECT_NEAR(Db(heard.Rms / both), 0.0, 1.0) << "heard " << heard.Rms << " RMS, one rack saved at " << level;
}

} // namespace
} // namespace tarvo::journey
