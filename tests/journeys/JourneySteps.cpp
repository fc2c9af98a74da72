#include "tests/journeys/JourneySteps.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>

#include "tests/journeys/JourneyPlaces.h"

namespace tarvo::journey {

namespace {

bool TitleSaysBrowser(std::string title) {
    std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) { return std::tolower(c); });
    return title.find("browser") != std::string::npos;
}

std::string Text(const TRect& r) {
    return std::to_string(r.X) + "," + std::to_string(r.Y) + " " + std::to_string(r.W) + "x" + std::to_string(r.H);
}

} // namespace

std::vector<TPoint> Terminals(const TShot& AShot, const TRect& ABox, bool AOutlets) {
    // The box's edges by its coloured header: what else changed around the
    // box (a hint, a selection frame) does not move them.
    const auto coloured = [&](int x, int y) { return ColouredPixels(AShot, {x, y, 1, 1}) > 0; };
    const int cx = ABox.X + ABox.W / 2;
    int header = -1;
    for (int y = ABox.Y; y < ABox.Y + std::min(ABox.H, 40) && header < 0; ++y)
        if (coloured(cx, y)) header = y + 3;
    int left = ABox.X, right = ABox.X + ABox.W - 1;
    if (header >= 0) {
        // Over the caption's light strokes (a pixel or two) as far as the colour goes.
        const auto goesOn = [&](int x, int step) {
            for (int k = 1; k <= 3; ++k)
                if (coloured(x + k * step, header)) return true;
            return false;
        };
        for (left = cx; left > ABox.X && goesOn(left, -1); --left) {
        }
        for (right = cx; right < ABox.X + ABox.W - 1 && goesOn(right, 1); ++right) {
        }
    }
    const int x = AOutlets ? right - 4 : left + 4; // through the squares' middles
    // The middles of the runs of pixels from y0 to y1 (excluded) at x that are
    // as tall as a terminal's square: the coloured header is taller.
    const auto squares = [&](int y0, int y1, const std::function<bool(int, int)>& on) {
        std::vector<TPoint> found;
        int start = -1;
        for (int y = y0; y <= y1; ++y) {
            const bool lit = y < y1 && on(x, y);
            if (lit && start < 0) start = y;
            if (!lit && start >= 0) {
                if (y - start >= 4 && y - start <= 14) found.push_back({x, (start + y - 1) / 2});
                start = -1;
            }
        }
        return found;
    };
    std::vector<TPoint> found = squares(std::max(ABox.Y, header + 10), ABox.Y + ABox.H, coloured);
    if (!found.empty() || header < 0) return found;
    // A control's box (a fader) is one coloured bar with its terminals inside
    // it, at its ends, in another colour.
    const uint32_t bar = AShot.Pixel(cx, header);
    found = squares(header - 3, header + 12, [&](int px, int py) {
        return coloured(px, py) && ColourDistance(AShot.Pixel(px, py), bar) > 60;
    });
    return found;
}

TShot TPersonJourney::StartOnTheStartPage() {
    Step("start the program without a workspace: the start page shows");
    StartProgram();
    if (HasFatalFailure()) return {};
    EXPECT_TRUE(WaitForReady());
    FLastShot = Shot("start-page");
    EXPECT_LT(ColouredPixels(FLastShot, OnScreen(Places::Header(Window()))), 20)
        << "the start page shows no header yet";
    return FLastShot;
}

TShot TPersonJourney::OpenFromTheStartPage(const TShot& AStartPage, TPoint AEntry) {
    Click(AEntry.X, AEntry.Y);
    WaitForChange(AStartPage, Places::Header(Window()), "the top header to show", 200);
    // The first rack itself, drawn where the start page was: the next click
    // is on it, and the header may show before it.
    WaitUntil([&] { return ColouredPixels(Grab(), OnScreen(Places::FirstRack)) > 200; }, "the first rack to show");
    return WaitForStill(Places::FirstRack, "the rack to be drawn");
}

TShot TPersonJourney::NewWorkspace(const TShot& AStartPage) {
    Step("click the start page's first entry: a new workspace with one rack");
    const TRect window = Window();
    OpenFromTheStartPage(AStartPage, Places::StartPageNewWorkspace);
    FLastShot = Shot("new-workspace");
    EXPECT_GT(ColouredPixels(FLastShot, OnScreen(Places::Header(window))), 200)
        << "the top header (master volume, tempo) shows";
    EXPECT_GT(ColouredPixels(FLastShot, OnScreen(Places::FirstRack)), 200)
        << "the rack shows with its output strip";
    return FLastShot;
}

TRect TPersonJourney::OpenPatchEditor(const TShot& AWorkspace, TPoint APatch) {
    Step("double click the rack's patch: the patch editor opens beside the racks");
    const TRect window = Window();
    // The header and the menu are judged against the screen just before the
    // double click: on a loaded machine the sound device may open after the
    // workspace showed, and its meters re-lay the header by themselves.
    const TShot before = Grab();
    DoubleClick(APatch.X, APatch.Y);
    // Watched where the editor opens: the left column shows the patch's
    // commands first, which is no sign of it.
    WaitForChange(AWorkspace, Places::RightOfFirstRack(window), "the patch editor to open", 2000);
    const TShot still = WaitForStill(Places::Design(window), "the patch editor to be drawn");
    FLastShot = Shot("patch-editor");
    const TRect header = OnScreen(Places::Header(window)), menu = OnScreen(Places::LeftMenu(window));
    // A start-up message on the info line may go meanwhile: that is not the editor's doing.
    const TRect info = OnScreen(Places::HeaderInfoLine(window));
    EXPECT_LT(DifferentPixels(before, still, header) - DifferentPixels(before, still, info),
              header.W * header.H / 10)
        << "the patch editor leaves the top header uncovered";
    EXPECT_LT(DifferentPixels(before, still, menu), menu.W * menu.H / 10)
        << "the patch editor leaves the left menu uncovered";
    // The editor opens right of the racks; the left menu shows the patch's commands meanwhile.
    const TRect panel = ChangedBounds(AWorkspace, still, OnScreen(Places::RightOfFirstRack(window)));
    EXPECT_FALSE(panel.Empty()) << "the patch editor shows";
    EXPECT_GT(TextPixels(still, {panel.X, panel.Y, panel.W, 28}), 30)
        << "the patch editor shows its title and tool bar along its top";
    return panel;
}

TShot TPersonJourney::ClosePatchEditorWithTab(std::chrono::milliseconds AQuiet) {
    const TRect window = Window();
    const TShot before = Grab();
    Key("Tab");
    // Still racks are no sign: a loaded program takes the key a while later.
    WaitForChange(before, Places::RightOfFirstRack(window), "the patch editor to close", 2000);
    return WaitForStill(Places::Design(window), "the racks to show", AQuiet);
}

TShot TPersonJourney::OpenRackMenu(TPoint AEntry) {
    const TRect window = Window();
    const TShot before = Grab();
    // Watched at the entry to be clicked: the header's buttons show under
    // the pointer meanwhile, which is no sign of the menu. A menu still open
    // from its last entry changes nothing there.
    const TRect entry = OnScreen(TRect{AEntry.X - 60, AEntry.Y - 8, 120, 16});
    const bool open = TextPixels(before, entry) > 20;
    Click(Places::FirstRackHeader.X, Places::FirstRackHeader.Y, 3);
    if (!open)
        WaitUntil(
            [&] {
                const TShot now = Grab();
                return TextPixels(now, entry) > 20 && DifferentPixels(before, now, entry) >= 20;
            },
            "the rack's menu to show its entry");
    return WaitForStill(Places::Design(window), "the rack's menu to be drawn", 300ms);
}

TShot TPersonJourney::OpenSetup(TPoint AButton) {
    const TRect window = Window();
    // Watched below the header: at its right end the info line shows a
    // device loading or a hint by itself, which is no sign of the setup.
    const TRect setup = {window.W - 260, 36, 260, window.H - 36};
    const TShot before = Grab();
    Click(AButton.X, AButton.Y);
    WaitForChange(before, setup, "the setup to open", 200);
    return WaitForStill(setup, "the setup to be drawn");
}

TShot TPersonJourney::OpenSetupTab(TPoint AButton, TPoint ATab, const std::string& AName) {
    const TShot setup = OpenSetup(AButton);
    const TRect window = Window(), below = {window.W - 260, 36, 260, window.H - 36};
    Click(ATab.X, ATab.Y);
    WaitForChange(setup, below, "the " + AName + " tab to show", 100);
    return WaitForStill(below, "the " + AName + " tab to be drawn");
}

TRect TPersonJourney::OpenANewPatch() {
    const TShot start = StartOnTheStartPage();
    if (HasFatalFailure()) return {};
    const TShot workspace = NewWorkspace(start);
    if (HasFailure()) return {};
    return OpenPatchEditor(workspace, Places::FirstRackPatch);
}

TRect TPersonJourney::OpenBrowser() {
    Step("press Ctrl+B: the browser opens");
    Key("b", {"Control_L"});
    TRect browser;
    WaitUntil(
        [&] {
            for (const TTopWindow& w : TopWindows())
                if (TitleSaysBrowser(w.Title)) {
                    browser = w.Bounds;
                    return true;
                }
            return false;
        },
        "the browser's window");
    WaitForStill(InWindow(browser), "the browser to be drawn");
    FLastShot = Shot("browser");
    return browser;
}

void TPersonJourney::CloseBrowser() {
    Step("press Ctrl+B again: the browser closes");
    Key("b", {"Control_L"});
    WaitUntil(
        [&] {
            for (const TTopWindow& w : TopWindows())
                if (TitleSaysBrowser(w.Title)) return false;
            return true;
        },
        "the browser's window to close");
    WaitForStill({0, 0, Window().W, Window().H}, "the window to be drawn without the browser");
}

std::vector<TRect> TPersonJourney::FindInBrowser(const TRect& ABrowser, const std::string& AText) {
    Step("open the browser's Modules tab and type \"" + AText + "\" into its search field");
    const auto inWindow = [&](TPoint p) { return InWindow(TPoint{ABrowser.X + p.X, ABrowser.Y + p.Y}); };
    const TRect list = Places::BrowserList.Moved(ABrowser.X, ABrowser.Y);
    const TPoint tab = inWindow(Places::BrowserModulesTab);
    TShot before = Grab();
    Click(tab.X, tab.Y);
    before = WaitForChange(before, InWindow(list), "the Modules tab to list the library", 50);
    before = WaitForStill(InWindow(list), "the Modules tab to be drawn");
    const size_t families = TextRows(before, list).size();
    const TPoint field = inWindow(Places::BrowserSearchField);
    Click(field.X, field.Y);
    Type(AText);
    Key("Return");
    WaitForChange(before, InWindow(list), "the list to follow the search", 50);
    // The library is searched on workers: the list shows its folders first,
    // and the modules found under them (further right) when the workers get
    // to it, on a loaded machine well after the folders; it may be filled
    // again when the last of them is done.
    WaitUntil(
        [&] {
            const std::vector<TRect> now = TextRows(Grab(), list);
            return now.size() >= 2 && now.back().X > now.front().X;
        },
        "the search to list a module under its folders");
    FLastShot = WaitForStill(InWindow(list), "the filtered list to be drawn", 1500ms);
    Shot("browser-finds-" + AText);
    const std::vector<TRect> rows = TextRows(FLastShot, list);
    {
        std::ofstream steps(Folder() / "steps.txt", std::ios::app);
        for (const TRect& r : rows)
            steps << "  row " << Text(r) << "\n";
    }
    EXPECT_LT(rows.size(), families) << "the search narrows the library's list";
    return rows;
}

TShot TPersonJourney::AltRightClickForSearch(TPoint AAt, const TRect& AAround, const TShot& ABefore,
                                             const std::string& AWhat) {
    const TRect was = ColourBounds(ABefore, AAround, Places::SearchPanelBack, 100);
    ClickWith(AAt.X, AAt.Y, 3, {"Alt_L"});
    WaitUntil(
        [&] {
            const TRect now = ColourBounds(Grab(), AAround, Places::SearchPanelBack, 100);
            return !now.Empty() && (now.X != was.X || now.Y != was.Y || now.W != was.W || now.H != was.H);
        },
        AWhat);
    return WaitForStill(InWindow(AAround), AWhat + " (drawn)");
}

std::vector<TRect> TPersonJourney::FindInPatchSearch(TPoint AAt, const std::string& AText) {
    Step("Alt + right click in the patch editor, click its search field and type \"" + AText + "\"");
    TShot before = Grab();
    FBeforeSearch = before;
    // The search opens at the click, its top-left corner there, or moved
    // left and up as far as it takes to stay inside the window. Waited for
    // itself there: elsewhere the CPU figure, the meters or a device loading
    // change the window by themselves.
    const TRect around = OnScreen(TRect{AAt.X - 400, AAt.Y - 300, 820, 720});
    TShot open = AltRightClickForSearch(AAt, around, before, "the patch's search field to open");
    FSearchPanel = ColourBounds(open, around, Places::SearchPanelBack, 100);
    EXPECT_FALSE(FSearchPanel.Empty()) << "the search shows near " << AAt.X << "," << AAt.Y << " (window); placed: "
                                       << (FPlaced.empty() ? std::string("none") : Text(FPlaced.back()));
    if (FSearchPanel.Empty()) return {};
    // The templates that fit an empty spot are listed above the field, a row
    // each: the panel is as many rows taller, and the field and the list below
    // them that much lower.
    const int shift = std::max(0, (FSearchPanel.H + Places::SearchRow / 2) / Places::SearchRow - 4) * Places::SearchRow;
    const TPoint field =
        InWindow(TPoint{FSearchPanel.X + FSearchPanel.W / 2, FSearchPanel.Y + shift + Places::SearchFieldRow});
    Click(field.X, field.Y);
    // The field turns into an editor on the click: typed before, a key is lost.
    const TShot editing = WaitForChange(open, InWindow(FSearchPanel), "the search field to take the typing", 50);
    // The panel's list, below its field, and its entries. An entry is a line
    // of text: the field's border line, a pixel or two tall, is none.
    const auto listOf = [&](const TShot& AShot) {
        FSearchPanel = ColourBounds(AShot, around, Places::SearchPanelBack, 100);
        return TRect{FSearchPanel.X, FSearchPanel.Y + shift + Places::SearchListTop, FSearchPanel.W,
                     FSearchPanel.H - shift - Places::SearchListTop};
    };
    const auto rowsOf = [&](const TShot& AShot) {
        std::vector<TRect> rows;
        for (const TRect& r : TextRows(AShot, listOf(AShot)))
            if (r.H >= 6) rows.push_back(r);
        return rows;
    };
    Type(AText);
    Key("Return");
    // The typed text shows in the field at once; the list is filled when a
    // loaded program gets to it: waited for itself.
    WaitUntil(
        [&] {
            const TShot now = Grab();
            const TRect list = listOf(now);
            return !list.Empty() && DifferentPixels(editing, now, list) >= 50 && !rowsOf(now).empty();
        },
        "the search to list modules");
    // The entries' captions are painted a moment after their icons: still for
    // a while, not between two paints.
    FLastShot = WaitForStill(InWindow(around), "the found modules to be drawn", 500ms);
    Shot("patch-search-finds-" + AText);
    const std::vector<TRect> rows = rowsOf(FLastShot);
    std::ofstream steps(Folder() / "steps.txt", std::ios::app);
    for (const TRect& r : rows)
        steps << "  entry " << Text(r) << "\n";
    return rows;
}

TRect TPersonJourney::PlaceAVerticalFader(const TRect& AEditor) {
    const TRect e = InWindow(AEditor);
    const std::vector<TRect> found =
        FindInPatchSearch({e.X + Places::PatchFaderAt.X, e.Y + Places::PatchFaderAt.Y}, "fader vert");
    if (found.size() <= size_t(Places::SearchVerticalFaderRow)) {
        ADD_FAILURE() << "the patch's search finds the faders";
        return {};
    }
    const TRect fader = PickFromPatchSearch(found[size_t(Places::SearchVerticalFaderRow)], AEditor,
                                            "pick-the-vertical-fader: it shows on the rack's control panel");
    if (fader.Empty()) ADD_FAILURE() << "the vertical fader is placed";
    return fader;
}

TRect TPersonJourney::PickFromPatchSearch(const TRect& ARow, const TRect& AEditor, const std::string& AStep) {
    Step(AStep);
    const TShot before = Grab();
    const TPoint at = InWindow(TPoint{ARow.X + ARow.W / 2, ARow.Y + ARow.H / 2});
    Click(at.X, at.Y);
    const TRect editor = InWindow(AEditor);
    // The pick closes the search; the module shows where it was opened.
    const TRect panel = FSearchPanel;
    WaitUntil([&] { return ColourBounds(Grab(), panel, Places::SearchPanelBack, 100).Empty(); },
              "the search to close on the pick");
    WaitForChange(before, editor, "the module to be placed", 200);
    FLastShot = WaitForStill(editor, "the placed module to be drawn");
    Shot(AStep.substr(0, AStep.find(':')));
    // Against the patch before the search opened: what stays changed is the
    // module, placed at the search's corner and narrower than the search (a
    // hint shown elsewhere meanwhile is not part of it).
    const TRect where = {panel.X - 4, panel.Y - 4, panel.W + 8, 300};
    const TRect box = ChangedBounds(FBeforeSearch, FLastShot, where, 24, Placed());
    if (!box.Empty()) FPlaced.push_back(box);
    return box;
}

TShot TPersonJourney::PickAndTakeTheQuestion(const TRect& ARow, const std::string& ATitle, const TShot& AEmpty,
                                             const std::string& AStep) {
    const TPoint pick = InWindow(ARow.Centre());
    Click(pick.X, pick.Y);
    const TRect question = WaitForWindow(ATitle, "the question of \"" + ATitle + "\"");
    WaitForStill(InWindow(question), "the question to be drawn", 300ms);
    Shot("question-before-" + AStep);
    // "ok" is the first of the two buttons at the question's foot.
    const TPoint ok = InWindow(TPoint{question.X + 62, question.Y + question.H - 16});
    Click(ok.X, ok.Y);
    WaitForNoWindow(ATitle, "the question to close on the click");
    WaitForChange(AEmpty, Places::ControlPanelArea, "the module to show on the rack", 200);
    const TShot placed = WaitForStill(Places::FirstRack, "the module to be drawn on the rack", 300ms);
    Shot(AStep);
    return placed;
}

TRect TPersonJourney::DropOnPatch(TPoint AFrom, TPoint ATo, const TRect& AEditor, const std::string& AStep) {
    Step(AStep);
    const TRect editor = InWindow(AEditor);
    const TShot before = Grab();
    const TPoint from = InWindow(AFrom);
    Press(from.X, from.Y);
    // Off the entry downwards first, then across to the target.
    const TPoint off = {from.X + 10, from.Y + 26};
    MoveSmoothly(from, off);
    MoveSmoothly(off, {ATo.X, off.Y});
    MoveSmoothly({ATo.X, off.Y}, ATo);
    // A person's hand keeps moving a little over the target and lets go once
    // the editor shows it takes the drop: the drag may start only after the
    // first moves were seen.
    TShot over;
    int wiggle = 0;
    WaitUntil(
        [&] {
            ++wiggle;
            MoveSmoothly(ATo, {ATo.X + 3 * (wiggle % 2 ? 1 : -1), ATo.Y + 2});
            MoveSmoothly({ATo.X + 3 * (wiggle % 2 ? 1 : -1), ATo.Y + 2}, ATo);
            over = Grab();
            return DifferentPixels(before, over, AEditor) >= 2000;
        },
        "the patch editor to show it takes the drop");
    Release();
    WaitForChange(over, editor, "the patch editor to take the drop", 2000);
    FLastShot = WaitForStill(editor, "the dropped module to be drawn");
    Shot(AStep.substr(0, AStep.find(':')));
    const TRect box = ChangedBounds(before, FLastShot, AboveTheEditorsFoot(AEditor), 24, Placed());
    if (!box.Empty()) FPlaced.push_back(box);
    return box;
}

TShot TPersonJourney::DragOver(TPoint AFrom, TPoint ATo, const std::function<bool(const TShot&)>& ATakes,
                               const std::string& AWhat) {
    Press(AFrom.X, AFrom.Y);
    const TPoint off = {AFrom.X + 10, AFrom.Y + 10};
    MoveSmoothly(AFrom, off);
    MoveSmoothly(off, ATo);
    TShot over;
    int wiggle = 0;
    WaitUntil(
        [&] {
            ++wiggle;
            const TPoint aside = {ATo.X + 3 * (wiggle % 2 ? 1 : -1), ATo.Y + 1};
            MoveSmoothly(ATo, aside);
            MoveSmoothly(aside, ATo);
            over = Grab();
            return ATakes(over);
        },
        AWhat);
    return over;
}

void TPersonJourney::DrawWire(TPoint AFrom, TPoint ATo) {
    // Pressed on the terminal, drawn across, and held over the other one
    // until the wire is seen to reach it.
    const TPoint from = InWindow(AFrom), to = InWindow(ATo);
    Press(from.X, from.Y);
    MoveSmoothly(from, {from.X + 6, from.Y});
    MoveSmoothly({from.X + 6, from.Y}, to);
    const TShot drawn = Grab();
    MoveSmoothly(to, {to.X + 1, to.Y});
    MoveSmoothly({to.X + 1, to.Y}, to);
    WaitForStill({to.X - 40, to.Y - 40, 80, 80}, "the wire to follow the pointer");
    (void)drawn;
    Release();
}

// Every text the program shows has its English text: the journey's copy of
// the bundle loses one that the start looks up, so that the log shows the
// program does trace a missing one.
static constexpr const char* CanaryText = "panic";

void TPersonJourney::WriteGodModeSetup(const std::string& AMore) {
    std::ofstream(Contents() / "Config" / "Default-setup.ini")
        << "[VERSION]\nsave version=124\ntarvo version=VA6\ndate tarvo=240701\n\n[SETUP]\ngod mode=1\n" << AMore;
    const fs::path file = Contents() / "Resources" / "Languages" / "language.en.txt";
    std::ifstream in(file);
    std::string text, line;
    while (std::getline(in, line))
        if (line.rfind(std::string(CanaryText) + "=", 0) != 0) text += line + "\n";
    in.close();
    std::ofstream(file, std::ios::trunc) << text;
}

void TPersonJourney::SetUp() {
    TJourney::SetUp();
    if (!IsSkipped() && !HasFatalFailure()) WriteGodModeSetup("disable show trace on error=1\n");
}

void TPersonJourney::AtJourneyEnd() {
    // A journey that failed before the program started has no log to look at.
    if (!Log().empty()) ExpectNoUntranslatedKey();
}

std::set<std::string> TPersonJourney::UntranslatedKeys() const {
    static const std::regex line("missing Translator ID \\([a-z]*\\): ([^\\r\\n]*)");
    static const std::regex key("[a-z][a-z0-9]*(_[a-z0-9]+)+");
    std::set<std::string> keys;
    const std::string log = Log();
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        if (std::regex_match((*it)[1].str(), key)) keys.insert((*it)[1].str());
    return keys;
}

void TPersonJourney::ExpectNoUntranslatedKey() {
    Step("look back at what was shown: no caption was a key without its English text");
    ASSERT_NE(Log().find("missing Translator ID (en): " + std::string(CanaryText)), std::string::npos)
        << "the program logs what it looks up without a translation (the setup's god mode)";
    std::string listed;
    for (const std::string& k : UntranslatedKeys())
        listed += " " + k;
    EXPECT_TRUE(listed.empty()) << "shown as keys:" << listed;
}

std::vector<TRect> TPersonJourney::Placed() const {
    // A selected box grows by its frame.
    std::vector<TRect> grown;
    for (const TRect& r : FPlaced)
        grown.push_back({r.X - 4, r.Y - 4, r.W + 8, r.H + 8});
    return grown;
}

bool TPersonJourney::SaveWorkspaceAs(const fs::path& AFile) {
    const TShot before = Grab();
    Key("s", {"Control_L"});
    AnswerFileDialog("Save", AFile, before);
    return WaitUntil([&] { return fs::exists(AFile); }, "the workspace file " + AFile.string());
}

TRect TPersonJourney::TakeDialog(const std::string& ATitle, const TShot* ABefore) {
    const TRect dialog = WaitForWindow(ATitle, "the \"" + ATitle + "\" dialog");
    if (dialog.Empty()) return dialog;
    // Mapped, the dialog shows what was under it until the program draws it;
    // keys typed before a loaded program has taken it as active are lost.
    if (ABefore) WaitForChange(*ABefore, InWindow(dialog), "the dialog to be drawn", 500);
    WaitForStill(InWindow(dialog), "the dialog to be drawn");
    FocusWindow(ATitle);
    return dialog;
}

bool TPersonJourney::AnswerFileDialog(const std::string& ATitle, const fs::path& APath, const TShot& ABefore) {
    const TRect dialog = TakeDialog(ATitle, &ABefore);
    if (dialog.Empty()) return false;
    if (!APath.empty()) {
        Key("a", {"Control_L"});
        Type(APath.string());
    }
    // Typed, and a completion offered if the dialog offers one: still.
    WaitForStill(InWindow(dialog), "the dialog to show the typed path", 300ms);
    const auto open = [&] {
        for (const TTopWindow& w : TopWindows())
            if (w.Title == ATitle) return true;
        return false;
    };
    Key("Return");
    return WaitUntil(
        [&] {
            if (!open()) return true;
            // Still there on a quiet screen: the Return took the completion.
            WaitForStill(InWindow(dialog), "the dialog to take the Return", 500ms);
            if (open()) Key("Return");
            return false;
        },
        "the dialog to take the path");
}

} // namespace tarvo::journey
