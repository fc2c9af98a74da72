// The window a person lives in. The help mode opens the right page of what
// is clicked, in the program's own page window on a machine without a web
// browser, and that window closes by Escape or its own button. Every way of
// quitting keeps the setup for the next start and asks nothing when the
// workspace did not change; a run killed outright is offered again at the
// next start. Two floating panels opened one after the other do not cover
// each other and each closes by its own control.
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

// The start page's left menu: its help switch and its power button.
inline constexpr TPoint StartPagePowerButton{52, 184};
// The workspace's help switch, right of the main menu's first command.
inline constexpr TPoint HelpModeSwitch{53, 51};
// The setup's language list when it shows beside the patch editor.
inline constexpr TPoint SetupLanguageList{330, 250};
// The top bar's "..." that shows the master section's buttons, and its Mixer.
inline constexpr TPoint MoreButton{405, 17}, MixerButton{523, 10};
// The start page's tile of the "Filtered Tone" tutorial, the first one.
inline constexpr int FilteredToneY = 145;
// Where the tutorial's modules show in the patch editor, from its top-left
// corner: the oscillator, the filter and the audio output, left to right.
inline constexpr TPoint EditorOscillator{70, 60}, EditorFilter{230, 60}, EditorAudioOut{430, 60};

std::string FileText(const fs::path& AFile) {
    std::ifstream in(AFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The value of key in an ini text, or empty.
std::string IniValue(const std::string& AText, const std::string& AKey) {
    std::istringstream in(AText);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(AKey + "=", 0) == 0) return line.substr(AKey.size() + 1);
    }
    return {};
}

// The text of the first element tag of a page, or empty.
std::string Element(const std::string& AHtml, const std::string& ATag) {
    std::smatch m;
    if (std::regex_search(AHtml, m, std::regex("<" + ATag + "[^>]*>([^<]*)</" + ATag + ">"))) return m[1];
    return {};
}

class JourneyWindowLife : public TPersonJourney {
  protected:
    // The pages the program said it showed in its page window, in order.
    std::vector<std::string> ShownPages() const {
        std::vector<std::string> pages;
        static const std::string mark = "help page shown : ";
        std::istringstream in(Log());
        for (std::string line; std::getline(in, line);)
            if (const size_t at = line.find(mark); at != std::string::npos) pages.push_back(line.substr(at + mark.size()));
        return pages;
    }

    // A click at AAt (window coordinates) with the help mode on: the page the
    // program's page window shows, checked as a reader would read it; the
    // window closed again by Escape or by its Close button. The page's file.
    std::string HelpPageOf(TPoint AAt, const std::string& AWhat, const std::string& AExpectedFile, bool AByEscape) {
        Step("with the help mode on, click " + AWhat + ": its page opens in the program's page window");
        const size_t before = ShownPages().size();
        Click(AAt.X, AAt.Y);
        if (!WaitUntil([&] { return ShownPages().size() > before; }, "the page of " + AWhat + " to be shown"))
            return {};
        const std::string file = ShownPages().back();
        if (!AExpectedFile.empty()) {
            EXPECT_EQ(fs::path(file).filename().string(), AExpectedFile) << AWhat << " opens its own page";
        }
        const std::string html = FileText(file);
        const std::string title = Element(html, "h1");
        EXPECT_FALSE(title.empty()) << file << " has a title";
        const std::string text = std::regex_replace(html, std::regex("<[^>]*>"), " ");
        EXPECT_EQ(text.find("toolbar-"), std::string::npos) << file << " shows no inner key";
        EXPECT_EQ(html.find("<h4></h4>"), std::string::npos) << file << " has no heading without a name";
        EXPECT_EQ(html.find("does one job in a patch"), std::string::npos) << file << " is not a placeholder";
        const TRect page = WaitForWindow(title + " - Help", "the page window titled \"" + title + " - Help\"");
        if (page.Empty()) return file;
        const TShot shown = WaitForStill(InWindow(page), "the page to be drawn", 300ms);
        Shot("help-page-" + fs::path(file).stem().string());
        // Dark text on the page's light ground: its title and its paragraphs.
        const int ink = CountPixels(shown, page, [](uint32_t c) {
            return ((c >> 16) & 0xFF) < 90 && ((c >> 8) & 0xFF) < 90 && (c & 0xFF) < 90;
        });
        EXPECT_GT(ink, 800) << "the page window shows the page's text";
        const TRect main = Window();
        EXPECT_TRUE(page.X >= main.X + main.W || page.X + page.W <= main.X || page.X > main.X)
            << "the page opens beside the window, not over its menu";
        if (AByEscape) {
            Step("press Escape: the page window closes");
            FocusWindow(title + " - Help");
            Key("Escape");
        } else {
            Step("click the page window's Close button: it closes");
            const TPoint close = InWindow(TPoint{page.X + page.W - 45, page.Y + page.H - 22});
            Click(close.X, close.Y);
        }
        EXPECT_TRUE(WaitForNoWindow(title + " - Help", "the page window to close"));
        return file;
    }

    void HelpMode(const TShot& ABefore) {
        Click(HelpModeSwitch.X, HelpModeSwitch.Y);
        WaitForChange(ABefore, {HelpModeSwitch.X - 12, HelpModeSwitch.Y - 12, 24, 24}, "the help switch to change",
                      20, "help-switch");
    }

    TShot OpenFilteredTone(const TShot& AStartPage) {
        Step("click the start page's tile \"Filtered Tone\": its workspace opens");
        OpenFromTheStartPage(AStartPage, {Places::StartPageNewWorkspace.X, FilteredToneY});
        return Shot("tutorial-open");
    }
};

TEST_F(JourneyWindowLife, TheHelpModeOpensThePageOfEachModuleAndPanelInTheProgramsOwnWindow) {
    if (!FindOnPath("x-www-browser").empty()) GTEST_SKIP() << "this machine has a web browser";
    unsetenv("BROWSER");
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    const TShot open = OpenFilteredTone(start);
    const TRect editor = OpenPatchEditor(open, Places::FirstRackPatch);
    ASSERT_FALSE(HasFailure());
    const TPoint e = InWindow(TPoint{editor.X, editor.Y});
    const TShot shown = Shot("patch-editor");

    HelpMode(shown);
    std::vector<std::string> pages;
    pages.push_back(HelpPageOf({e.X + EditorOscillator.X, e.Y + EditorOscillator.Y}, "the oscillator",
                               "audio-oscillator-simple.html", true));
    pages.push_back(HelpPageOf({e.X + EditorFilter.X, e.Y + EditorFilter.Y}, "the filter", "", false));
    pages.push_back(HelpPageOf({e.X + EditorAudioOut.X, e.Y + EditorAudioOut.Y}, "the audio output",
                               "output-audio.html", true));
    // Each names its inlets with what they do; the oscillator and the filter their outlets.
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string html = FileText(pages[i]);
        EXPECT_NE(html.find("<h3>Inlets</h3>"), std::string::npos) << pages[i] << " names the module's inlets";
        if (i < 2)
            EXPECT_NE(html.find("<h3>Outlets</h3>"), std::string::npos) << pages[i] << " names its outlets";
    }
    EXPECT_NE(FileText(pages[0]).find("<h4>frequency</h4><p>"), std::string::npos)
        << "the oscillator's page says what its frequency does";
    EXPECT_NE(pages[0], pages[1]);
    EXPECT_NE(pages[1], pages[2]);
    HelpPageOf({Places::FirstRack.X + Places::FirstRack.W / 2, Places::FirstRack.Y + 520}, "the rack",
               "rack-container.html", false);

    Step("switch the help mode off and open the setup from the left menu");
    TShot now = Shot("help-mode-on");
    HelpMode(now);
    Click(Places::SetupButton.X, Places::SetupButton.Y);
    now = WaitForChange(now, Places::RightOfFirstRack(Window()), "the setup to show", 200, "setup-open");
    HelpMode(now);
    // The setup shows between the racks and the patch editor: its language list.
    HelpPageOf(SetupLanguageList, "the setup", "setup.html", true);
}

// Each way of quitting, after the window was given another size: the
// program ends without a question, writes the setup and the application
// state, and the next start comes back at that size and place.

class JourneyQuitting : public JourneyWindowLife, public ::testing::WithParamInterface<const char*> {
  protected:
    void QuitBy(const std::string& AWay) {
        Step("quit by " + AWay + ": the program ends and asks nothing");
        if (AWay == "the window's close") {
            ASSERT_TRUE(CloseProgram(30s)) << "the program ends when its window is closed";
        } else if (AWay == "the power button") {
            Click(StartPagePowerButton.X, StartPagePowerButton.Y);
            ASSERT_TRUE(WaitUntil([&] { return !ProgramRunning(); }, "the program to end", 30s));
        } else if (AWay == "Ctrl+Q") {
            Key("q", {"Control_L"});
            ASSERT_TRUE(WaitUntil([&] { return !ProgramRunning(); }, "the program to end", 30s));
        } else if (AWay == "typing QUIT") {
            MoveTo(Window().W / 2, Window().H / 2);
            Type("QUIT");
            ASSERT_TRUE(WaitUntil([&] { return !ProgramRunning(); }, "the program to end", 30s));
        } else {
            ASSERT_EQ(SignalProgram(SIGTERM, 30s), 0) << "a stop from outside ends cleanly";
        }
    }
};

TEST_P(JourneyQuitting, KeepsTheSetupAndAsksNothingWhenNothingChanged) {
    const std::string way = GetParam();
    StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    const TRect given{70, 60, 1180, 720};
    Step("give the window another size and place, as a window manager does");
    PlaceMainWindow(given);
    ASSERT_TRUE(WaitUntil([&] { return Window().W == given.W && Window().H == given.H; }, "the new size"));
    WaitForStill({0, 0, given.W, given.H}, "the window to be drawn", 300ms);
    QuitBy(way);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Log().find("Save the changes"), std::string::npos);
    const std::string setup = FileText(Contents() / "Config" / "Default-setup.ini");
    EXPECT_EQ(IniValue(setup, "window width at startup"), std::to_string(given.W)) << "the setup keeps the size";
    EXPECT_EQ(IniValue(setup, "window height at startup"), std::to_string(given.H));
    EXPECT_TRUE(fs::exists(Contents() / "Config" / "Default-settings.ini")) << "the application state is written";

    Step("start again: the window comes back at its size and place");
    StartProgram();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    const TRect back = Window();
    const TShot again = WaitForStill({0, 0, back.W, back.H}, "the start page to be drawn", 300ms);
    Shot("started-again");
    // The start page covers the window to its far corner: no black band.
    EXPECT_EQ(CountPixels(again, OnScreen(TRect{back.W - 40, back.H - 40, 38, 38}), [](uint32_t c) { return c == 0; }),
              0)
        << "the start page is drawn over the whole window";
    EXPECT_EQ(back.W, given.W);
    EXPECT_EQ(back.H, given.H);
    EXPECT_EQ(back.X, given.X);
    EXPECT_EQ(back.Y, given.Y);
    ASSERT_TRUE(CloseProgram(30s));
}

INSTANTIATE_TEST_SUITE_P(EveryWay, JourneyQuitting,
                         ::testing::Values("the window's close", "the power button", "Ctrl+Q", "typing QUIT",
                                           "SIGTERM"),
                         [](const ::testing::TestParamInfo<const char*>& I) {
                             std::string n;
                             for (const char* c = I.param; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
                             return n;
                         });

// An example opened and played is no change: closing the window asks nothing.
TEST_F(JourneyWindowLife, AnExampleOpenedAndPlayedQuitsWithoutAQuestion) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    OpenFilteredTone(start);
    Step("press Space: the engine runs the tutorial");
    Key("space");
    ASSERT_TRUE(WaitForLog("main switch on"));
    std::this_thread::sleep_for(3s);
    Shot("tutorial-playing");
    Step("close the window: it quits without asking to save");
    ASSERT_TRUE(CloseProgram(30s)) << "the program still runs: a question waits?";
    EXPECT_NE(Log().find("Tarvo stopped"), std::string::npos);
}

// A run killed outright (a crash, kill -9) loses nothing older than the last
// kept copy: the next start offers it first on its start page.
TEST_F(JourneyWindowLife, AfterAKillTheNextStartOffersTheKeptWorkspace) {
    const TRect editor = OpenANewPatch();
    ASSERT_FALSE(HasFailure());
    const TRect e = InWindow(editor);
    const std::vector<TRect> found =
        FindInPatchSearch({e.X + Places::PatchFaderAt.X, e.Y + Places::PatchFaderAt.Y}, "fader vert");
    ASSERT_GT(found.size(), size_t(Places::SearchVerticalFaderRow));
    PickFromPatchSearch(found[size_t(Places::SearchVerticalFaderRow)], editor, "pick-the-vertical-fader");
    ASSERT_FALSE(HasFailure());
    Step("wait while the program keeps a copy of the unsaved workspace");
    ASSERT_TRUE(WaitForLog("unsaved changes kept in ")) << "a copy is kept while the program runs";
    Step("kill the program outright (kill -9)");
    EXPECT_EQ(SignalProgram(SIGKILL, 30s), 128 + SIGKILL);
    const fs::path kept = Contents() / "Config" / "Recovery" / "untitled (recovered).wkp";
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_NE(FileText(kept).find("fader 1"), std::string::npos) << "the copy holds the fader";

    Step("start again: the start page offers the kept workspace first; a click opens it");
    StartProgram();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    const TShot offered = Shot("the-kept-workspace-offered");
    const std::string recent = FileText(Contents() / "Config" / "Recent" / "Recent.txt");
    EXPECT_EQ(fs::path(recent.substr(0, recent.find('\n'))).filename(), kept.filename())
        << "first of the recent workspaces";
    Click(Places::StartPageNewWorkspace.X, Places::StartPageNewWorkspace.Y);
    WaitForChange(offered, Places::Header(Window()), "the workspace to show", 200, "the-kept-workspace-reopened");
    // Reopened, the copy is a change not yet saved: a stop from outside keeps it again.
    EXPECT_EQ(SignalProgram(SIGTERM, 30s), 0);
}

// Two floating panels opened one after the other: the second does not open
// over the first, and each closes by Escape, which needs no window manager.
TEST_F(JourneyWindowLife, TwoFloatingPanelsOpenApartAndEachClosesByEscape) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    const TRect main = Window();
    // A window not there before: its title and bounds.
    const auto newWindow = [&](const std::vector<TTopWindow>& ABefore, const std::string& AWhat) {
        TTopWindow found;
        WaitUntil(
            [&] {
                for (const TTopWindow& t : TopWindows()) {
                    const bool old = std::any_of(ABefore.begin(), ABefore.end(),
                                                 [&](const TTopWindow& b) { return b.Title == t.Title; });
                    if (!old && !t.Bounds.Empty() && t.Title != "") found = t;
                }
                return !found.Bounds.Empty();
            },
            AWhat);
        return found;
    };
    Step("open the top bar's \"...\" and its Mixer: a floating window");
    std::vector<TTopWindow> before = TopWindows();
    TShot now = Grab();
    Click(MoreButton.X, MoreButton.Y);
    // Watched where the Mixer button comes: elsewhere in the header the
    // devices still loading show their progress, which is no sign of it.
    const TRect mixerButton{MixerButton.X - 20, MixerButton.Y - 8, 40, 16};
    WaitForChange(now, mixerButton, "the master section's Mixer button to show", 40);
    WaitForStill(Places::Header(main), "the header to be drawn");
    Click(MixerButton.X, MixerButton.Y);
    const TTopWindow mixer = newWindow(before, "the mixer's window");
    ASSERT_FALSE(mixer.Bounds.Empty());
    WaitForStill(InWindow(mixer.Bounds), "the mixer to be drawn");
    Shot("mixer");

    // The keys go to the main window under the pointer.
    MoveTo(Places::FirstRack.X + 20, main.H - 60);
    before = TopWindows();
    const TRect browser = OpenBrowser();
    ASSERT_FALSE(browser.Empty());
    const TTopWindow second = newWindow(before, "the browser's window");
    Shot("two-floating-panels");
    const TRect a = mixer.Bounds, b = browser;
    const bool apart = b.X >= a.X + a.W || b.X + b.W <= a.X || b.Y >= a.Y + a.H || b.Y + b.H <= a.Y;
    EXPECT_TRUE(apart) << "the browser (" << b.X << "," << b.Y << " " << b.W << "x" << b.H
                       << ") does not cover the mixer (" << a.X << "," << a.Y << " " << a.W << "x" << a.H << ")";
    for (const std::string& title : {second.Title, mixer.Title}) {
        if (title.empty()) continue;
        Step("press Escape in \"" + title + "\": it closes");
        FocusWindow(title);
        Key("Escape");
        EXPECT_TRUE(WaitForNoWindow(title, "the window to close"));
    }
    Shot("both-closed");
}

} // namespace
} // namespace tarvo::journey
