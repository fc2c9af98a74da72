#include "tests/journeys/JourneySteps.h"

#include <algorithm>
#include <cctype>

#include "tests/journeys/JourneyPlaces.h"

namespace tarvo::journey {

namespace {

bool TitleSaysBrowser(std::string title) {
    std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) { return std::tolower(c); });
    return title.find("browser") != std::string::npos;
}

} // namespace

std::vector<TPoint> Terminals(const TShot& AShot, const TRect& ABox, bool AOutlets) {
    std::vector<TPoint> found;
    const int x = AOutlets ? ABox.X + ABox.W - 3 : ABox.X + 2;
    int start = -1;
    for (int y = ABox.Y; y <= ABox.Y + ABox.H; ++y) {
        const bool coloured = y < ABox.Y + ABox.H && ColouredPixels(AShot, {x, y, 1, 1}) > 0;
        if (coloured && start < 0) start = y;
        if (!coloured && start >= 0) {
            if (y - start >= 4) found.push_back({x, (start + y - 1) / 2});
            start = -1;
        }
    }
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

TShot TPersonJourney::NewWorkspace(const TShot& AStartPage) {
    Step("click the start page's first entry: a new workspace with one rack");
    const TRect window = Window();
    Click(Places::StartPageNewWorkspace.X, Places::StartPageNewWorkspace.Y);
    WaitForChange(AStartPage, Places::Header(window), "the top header to show", 200);
    WaitForStill(Places::FirstRack, "the rack to be drawn");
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
    DoubleClick(APatch.X, APatch.Y);
    WaitForChange(AWorkspace, Places::Design(window), "the patch editor to open", 2000);
    const TShot still = WaitForStill(Places::Design(window), "the patch editor to be drawn");
    FLastShot = Shot("patch-editor");
    const TRect header = OnScreen(Places::Header(window)), menu = OnScreen(Places::LeftMenu(window));
    EXPECT_LT(DifferentPixels(AWorkspace, still, header), header.W * header.H / 10)
        << "the patch editor leaves the top header uncovered";
    EXPECT_LT(DifferentPixels(AWorkspace, still, menu), menu.W * menu.H / 10)
        << "the patch editor leaves the left menu uncovered";
    const TRect panel = ChangedBounds(AWorkspace, still, OnScreen(Places::Design(window)));
    EXPECT_FALSE(panel.Empty()) << "the patch editor shows";
    EXPECT_GT(TextPixels(still, {panel.X, panel.Y, panel.W, 28}), 30)
        << "the patch editor shows its title and tool bar along its top";
    return panel;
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
    FLastShot = WaitForStill(InWindow(list), "the filtered list to be drawn");
    Shot("browser-finds-" + AText);
    const std::vector<TRect> rows = TextRows(FLastShot, list);
    EXPECT_LT(rows.size(), families) << "the search narrows the library's list";
    return rows;
}

std::vector<TRect> TPersonJourney::FindInPatchSearch(TPoint AAt, const std::string& AText) {
    Step("Alt + right click in the patch editor and type \"" + AText + "\" into its search field");
    const TRect window = Window();
    TShot before = Grab();
    ClickWith(AAt.X, AAt.Y, 3, {"Alt_L"});
    before = WaitForChange(before, {0, 0, window.W, window.H}, "the patch's search field to open", 50);
    before = WaitForStill({0, 0, window.W, window.H}, "the search field to be drawn");
    const TRect field = ChangedBounds(FLastShot, before, OnScreen({0, 0, window.W, window.H}));
    Type(AText);
    const TShot found = WaitForChange(before, {0, 0, window.W, window.H}, "the search to list modules", 50);
    FLastShot = WaitForStill({0, 0, window.W, window.H}, "the found modules to be drawn");
    Shot("patch-search-finds-" + AText);
    const TRect listed = ChangedBounds(before, FLastShot, OnScreen({0, 0, window.W, window.H}));
    (void)field;
    (void)found;
    return TextRows(FLastShot, listed);
}

TRect TPersonJourney::DropOnPatch(TPoint AFrom, TPoint ATo, const TRect& AEditor, const std::string& AStep) {
    Step(AStep);
    const TShot before = Grab();
    Drag(InWindow(AFrom), ATo);
    const TRect editor = InWindow(AEditor);
    WaitForChange(before, editor, "the patch editor to show what was dropped", 200);
    FLastShot = WaitForStill(editor, "the dropped module to be drawn");
    Shot(AStep.substr(0, AStep.find(':')));
    return ChangedBounds(before, FLastShot, AEditor);
}

} // namespace tarvo::journey
