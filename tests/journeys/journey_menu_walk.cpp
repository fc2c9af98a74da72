// Every entry of the left menu and every show switch of the master section,
// pressed with the mouse, one after the other in a new workspace: what it
// opens shows where a person can use it (docked beside the racks, or in a
// window of its own), leaves the menu that closes it uncovered, and goes
// again on the second press. notes.txt says what each press showed.
#include <algorithm>
#include <fstream>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

// Where an entry's panel shows.
enum class TWhere {
    OwnWindow,  // a top-level window of its own, titled
    Docked,     // inside the main window, beside or over the racks
    Everything, // the whole window (the start page)
};

struct TEntry {
    const char* Name;
    TPoint At;          // window coordinates
    TWhere Where;
    const char* Title;  // the window's title, for OwnWindow
    // The second press is Escape: a modal dialog takes the pointer.
    bool ClosedByEscape = false;
    // Where the second press goes when another entry undoes this one (zoom).
    TPoint Again{};
};

// The left menu's icons, top to bottom, one every 34 pixels from y 52.
constexpr int MenuX = 18;
constexpr int MenuRow(int i) {
    return 52 + (i * 137) / 4; // 34.25 pixels apart
}

const TEntry LeftMenuEntries[] = {
    {"start page", {MenuX, MenuRow(0)}, TWhere::Everything, ""},
    {"browser", {MenuX, MenuRow(1)}, TWhere::OwnWindow, "Browser"},
    {"devices", {MenuX, MenuRow(2)}, TWhere::Docked, ""},
    {"grid", {MenuX, MenuRow(3)}, TWhere::Docked, ""},
    {"interface builder", {MenuX, MenuRow(4)}, TWhere::Docked, ""},
    {"settings", {MenuX, MenuRow(5)}, TWhere::Docked, ""},
    {"inspector", {MenuX, MenuRow(6)}, TWhere::OwnWindow, "Inspector"},
    {"save", {MenuX, MenuRow(7)}, TWhere::OwnWindow, "Save", true},
    {"open", {MenuX, MenuRow(8)}, TWhere::OwnWindow, "Open", true},
    {"learn", {MenuX, MenuRow(9)}, TWhere::Docked, ""},
    {"lock", {MenuX, MenuRow(10)}, TWhere::Docked, ""},
    {"record automation", {MenuX, MenuRow(11)}, TWhere::Docked, ""},
    // Zoomed in, zoom out goes back; zoomed out, reset does.
    {"zoom in", {MenuX, MenuRow(13)}, TWhere::Docked, "", false, {MenuX, MenuRow(14)}},
    {"zoom out", {MenuX, MenuRow(14)}, TWhere::Docked, "", false, {MenuX, MenuRow(15)}},
    {"setup", {MenuX, MenuRow(16)}, TWhere::Docked, ""},
    {"trash", {MenuX, 647}, TWhere::Docked, ""},
    {"help mode", {53, 52}, TWhere::Docked, ""},
};

// The master section's "more" switch in the header, and the show switches it
// then shows in two rows.
constexpr TPoint MasterMore{404, 17};
const TEntry MasterSwitches[] = {
    {"mixer", {525, 11}, TWhere::Docked, ""},
    {"tool box", {570, 11}, TWhere::OwnWindow, "Tool Box"},
    {"binds", {616, 11}, TWhere::OwnWindow, "Binds"},
    {"record", {657, 11}, TWhere::OwnWindow, "Record"},
    {"remote", {523, 26}, TWhere::OwnWindow, "Remote"},
    {"devices", {570, 26}, TWhere::Docked, ""},
    {"playlist", {616, 26}, TWhere::OwnWindow, "Playlist"},
};

std::string Text(const TRect& r) {
    return std::to_string(r.X) + "," + std::to_string(r.Y) + " " + std::to_string(r.W) + "x" + std::to_string(r.H);
}

bool Overlap(const TRect& a, const TRect& b) {
    return a.X < b.X + b.W && b.X < a.X + a.W && a.Y < b.Y + b.H && b.Y < a.Y + a.H;
}

class JourneyMenuWalk : public TPersonJourney {
  protected:
    // God mode logs the keys shown without a translation; the errors it
    // traces stay in the log, without the trace window over the panels.
    void SetUp() override {
        TPersonJourney::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WriteGodModeSetup("disable show trace on error=1\n");
    }
    // Everything below the header, whose read-outs (CPU, info line) move on their own.
    TRect Below() {
        const TRect w = Window();
        return {0, Places::Header(w).H + 2, w.W, w.H - Places::Header(w).H - 2};
    }
    // The pointer rests below the menu's last icon, where it shows no hint.
    void Rest() { MoveTo(MenuX, Window().H - 12); }

    const TTopWindow* Titled(const std::vector<TTopWindow>& all, const std::string& title) {
        for (const TTopWindow& w : all)
            if (w.Title == title) return &w;
        return nullptr;
    }

    // Presses AEntry, looks at what it showed, presses it again (or Escape) and
    // looks that it went.
    void PressTwice(const TEntry& AEntry, const std::string& AGroup, std::ofstream& ANotes) {
        const std::string name = AGroup + " " + AEntry.Name;
        Step("press " + name + ": its panel shows");
        const TRect window = Window();
        Rest();
        const TShot before = WaitForStill(Below(), "the window to be still before " + name);
        Click(AEntry.At.X, AEntry.At.Y);
        Rest();
        TShot shown;
        if (AEntry.Where == TWhere::OwnWindow) {
            WaitForWindow(AEntry.Title, "the window \"" + std::string(AEntry.Title) + "\"");
        } else {
            WaitForChange(before, Below(), name + " to show something", 200);
        }
        shown = WaitForStill(Below(), name + " to be drawn", 300ms);
        Shot(AGroup + "-" + AEntry.Name + "-shown");
        const std::vector<TTopWindow> tops = TopWindows();
        const TRect menu = OnScreen(Places::LeftMenu(window));
        ANotes << name << ":";
        if (AEntry.Where == TWhere::OwnWindow) {
            const TTopWindow* w = Titled(tops, AEntry.Title);
            EXPECT_TRUE(w) << name << " opens the window \"" << AEntry.Title << "\"";
            if (w) {
                ANotes << " window \"" << w->Title << "\" at " << Text(w->Bounds);
                EXPECT_FALSE(Overlap(w->Bounds, menu)) << name << "'s window leaves the left menu uncovered";
                EXPECT_GT(TextPixels(shown, w->Bounds), 50) << name << "'s window shows its captions";
            }
        } else {
            const TRect changed = ChangedBounds(before, shown, OnScreen(Below()), 24);
            ANotes << " changed " << Text(InWindow(changed));
            EXPECT_FALSE(changed.Empty()) << name << " shows something";
        }
        ANotes << "\n";

        Step("press " + name + " again: its panel goes");
        if (AEntry.ClosedByEscape)
            Key("Escape");
        else if (AEntry.Again.X != 0)
            Click(AEntry.Again.X, AEntry.Again.Y);
        else
            Click(AEntry.At.X, AEntry.At.Y);
        Rest();
        if (AEntry.Where == TWhere::OwnWindow)
            WaitForNoWindow(AEntry.Title, "the window \"" + std::string(AEntry.Title) + "\" to close");
        else
            WaitForChange(shown, Below(), name + " to go", 200);
        const TShot gone = WaitForStill(Below(), name + " to go", 300ms);
        Shot(AGroup + "-" + AEntry.Name + "-gone");
        const TRect racks = OnScreen(Places::Racks(window));
        const int left = DifferentPixels(before, gone, racks);
        ANotes << "  again: " << left << " pixels of the racks differ from before\n";
        EXPECT_LT(left, racks.W * racks.H / 200) << "the second press of " << name << " leaves the racks as they were";
        for (const TTopWindow& w : TopWindows())
            EXPECT_FALSE(AEntry.Where == TWhere::OwnWindow && w.Title == AEntry.Title) << name << " closed";
    }
};

TEST_F(JourneyMenuWalk, EveryLeftMenuEntryOpensItsPanelAndClosesItOnTheSecondPress) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    std::ofstream notes(Folder() / "notes.txt");
    for (const TEntry& e : LeftMenuEntries) {
        PressTwice(e, "menu", notes);
        ASSERT_FALSE(HasFatalFailure());
    }
    ExpectNoUntranslatedKey();
}

TEST_F(JourneyMenuWalk, EveryShowSwitchOfTheMasterSectionOpensItsPanelAndClosesIt) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    const TShot workspace = NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    Step("press the master section's \"more\" switch: its show switches show");
    Click(MasterMore.X, MasterMore.Y);
    // Where they show, not the whole header: a start-up message leaving its info line is no sign of them.
    WaitForChange(workspace, {440, 0, 300, 34}, "the show switches", 200);
    // They slide in.
    WaitForStill({440, 0, 300, 34}, "the show switches to be drawn", 300ms);
    const TShot more = Shot("master-more");
    const TRect switches = OnScreen(TRect{500, 2, 200, 32});
    EXPECT_GT(DifferentPixels(workspace, more, switches), 1000) << "the show switches show their captions";
    std::ofstream notes(Folder() / "notes.txt");
    for (const TEntry& e : MasterSwitches) {
        PressTwice(e, "master", notes);
        ASSERT_FALSE(HasFatalFailure());
    }
    ExpectNoUntranslatedKey();
}

} // namespace
} // namespace tarvo::journey
