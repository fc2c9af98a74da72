// A clip opened from the Video Player's own panel, as a person does it: the
// player placed by the patch's search, its picture on the rack clicked, its
// command "Open a video file" taken and the clip chosen in the file dialog.
// Through "Solarize" turned to 1.0 by a fader dragged to its top, the output
// window shows the clip's negative. A clip kept outside the allowed folders
// makes the program name the folders it reads from and offer to allow the
// clip's folder for this document: allowed, it plays. A clip dragged from
// outside the program onto the player's picture, or onto the player's box in
// the patch editor, plays the same in that player, and no other is made.
#include "tests/journeys/JourneyVideoOut.h"
#include "tests/journeys/JourneyXdnd.h"

namespace tarvo::journey {
namespace {

// The column beside the menu icons, where a click lists the commands.
inline constexpr TRect CommandColumn{70, 35, 140, 260};
// The rows the column shows: its top line, "Menu", the title "Video files", then the command.
inline constexpr size_t OpenCommandRow = 3;
// The list icon of the toolbar over the player's picture, from the
// picture's top-right corner.
inline constexpr TPoint ListIconFromTopRight{-87, 11};
// The list window's "Close" button, from the window's bottom-right corner.
inline constexpr TPoint ListCloseFromBottomRight{-22, -11};

// How the clip comes into the player.
enum class TClipIn { OpenCommand, OpenCommandOutside, DropOnPicture, DropOnBox };
// In the patch editor, from its top-left corner: the fader that turns the filter.
inline constexpr TPoint PatchFaderAt{600, 330};

// The inlets of a box drawn in one colour: the squares at its left edge
// that are neither that colour nor a caption's light letters, top to bottom.
std::vector<TPoint> InletsOnTheBody(const TShot& AShot, const TRect& ABox) {
    const int x = ABox.X + 3;
    const uint32_t body = AShot.Pixel(x, ABox.Y + 6);
    const auto unlike = [&](uint32_t c) {
        const bool light = Channel(c, 16) > 200 && Channel(c, 8) > 200 && Channel(c, 0) > 200;
        return !light && !Near(c, body, 60);
    };
    std::vector<TPoint> found;
    int start = -1;
    for (int y = ABox.Y + 4; y <= ABox.Y + ABox.H; ++y) {
        const bool on = y < ABox.Y + ABox.H && unlike(AShot.Pixel(x, y));
        if (on && start < 0) start = y;
        if (!on && start >= 0) {
            if (y - start >= 3 && y - start <= 14) found.push_back({x, (start + y - 1) / 2});
            start = -1;
        }
    }
    return found;
}

uint32_t Negative(uint32_t c, TPoint) {
    return ~c & 0xFFFFFF;
}

class JourneyVideoPlayer : public JourneyVideoOut {
  protected:
    // The player placed by the patch's search, its question (how many audio
    // outputs) answered with Return. Its box on the screen.
    TRect PlaceThePlayer() {
        const TShot prior = Grab();
        const std::vector<TRect> found = FindInPatchSearch(InEditor(PatchPlayerAt), "video player");
        EXPECT_FALSE(found.empty()) << "the patch's search finds the player";
        if (found.empty()) return {};
        Step("pick the player: it asks for its audio outputs");
        const TShot before = Grab();
        const TPoint at = InWindow(TPoint{found.front().X + found.front().W / 2, found.front().Y + found.front().H / 2});
        Click(at.X, at.Y);
        TakeDialog("Video Player");
        Key("Return");
        WaitForNoWindow("Video Player", "the question to close");
        Deselect();
        const TShot placed = WaitForStill(InWindow(Editor), "the player to be drawn");
        Shot("player-placed");
        const TRect box = ChangedBounds(prior, placed, Editor);
        EXPECT_FALSE(box.Empty()) << "the pick made a module";
        if (!box.Empty()) FPlaced.push_back(box);
        // Its picture, black until it plays, joins the rack's control panel after the fader.
        const TShot panels = WaitForStill(Places::ControlPanelArea, "the rack's panels to be drawn");
        Picture = InWindow(ColourBounds(panels, OnScreen(Places::ControlPanelArea), 0x000000, 60));
        EXPECT_GT(Picture.W, 100) << "the player's picture shows on the rack";
        (void)before;
        return box;
    }
    TPoint PictureMiddle() const { return {Picture.X + Picture.W / 2, Picture.Y + Picture.H / 2}; }
    TPoint ListIcon() const {
        return {Picture.X + Picture.W + ListIconFromTopRight.X, Picture.Y + ListIconFromTopRight.Y};
    }
    // The list icon drawn at its spot, plain or lit while its window shows:
    // strokes or a lit square over the picture's black, which shows beside
    // it (no window left over the picture).
    bool ListIconShows(const TShot& AShot) {
        const TRect spot = OnScreen(TRect{ListIcon().X - 8, ListIcon().Y - 7, 16, 14});
        const TRect beside = {spot.X - 24, spot.Y, 12, spot.H};
        const auto black = [](uint32_t c) { return (c & 0xC0C0C0) == 0; };
        const int drawn = spot.W * spot.H - CountPixels(AShot, spot, black);
        return drawn >= 8 && CountPixels(AShot, beside, black) >= beside.W * beside.H * 9 / 10;
    }

    // A vertical fader placed by the search, first on the rack's control panel.
    void PlaceTheFader() {
        const std::vector<TRect> found = FindInPatchSearch(InEditor(PatchFaderAt), "fader vert");
        ASSERT_GT(found.size(), size_t(Places::SearchVerticalFaderRow)) << "the patch's search finds the faders";
        Fader = PickFromPatchSearch(found[size_t(Places::SearchVerticalFaderRow)], Editor,
                                    "pick-the-vertical-fader: it is placed where the search opened");
        ASSERT_FALSE(Fader.Empty());
    }

    // A click on the player's picture on the rack lists its commands; its
    // "Open a video file" opens the file dialog, which takes AFile.
    void OpenFromThePanel(const fs::path& AFile) {
        Step("click the player's picture on the rack: its commands show beside the menu");
        const TRect column = OnScreen(CommandColumn);
        TShot before = Grab();
        Click(PictureMiddle().X, PictureMiddle().Y);
        before = WaitForChange(before, CommandColumn, "the player's commands to show", 200);
        before = WaitForStill(CommandColumn, "the commands to be drawn");
        Shot("player-commands");
        const std::vector<TRect> rows = TextRows(before, column);
        ASSERT_GT(rows.size(), OpenCommandRow) << "the player's commands are listed";
        Step("take \"Open a video file\": the file dialog opens");
        const TRect open = rows[OpenCommandRow];
        const TPoint at = InWindow(TPoint{open.X + open.W / 2, open.Y + open.H / 2});
        Click(at.X, at.Y);
        ASSERT_TRUE(AnswerFileDialog("Open a video file", AFile, before)) << "the dialog takes the clip";
    }

    // The clip dragged from outside the program onto the player's picture.
    void DropOnThePicture(const fs::path& AFile) {
        Step("drag the clip from outside the program onto the player's picture on the rack");
        std::string why;
        const TRect screen = Screen();
        EXPECT_TRUE(DropFileFromOutside(DisplayName(), AFile, {screen.X + 40, screen.Y + screen.H - 60},
                                        OnScreen(PictureMiddle().X, PictureMiddle().Y), why))
            << why;
    }

    // The clip dragged from outside the program onto the player's box in the
    // patch editor (ABox, on the screen): the box takes it, and the editor
    // shows no other module.
    void DropOnTheBox(const fs::path& AFile, const TRect& ABox) {
        Step("drag the clip from outside the program onto the player's box in the patch editor");
        const TShot before = WaitForStill(InWindow(Editor), "the patch editor to be drawn");
        std::string why;
        const TRect screen = Screen();
        EXPECT_TRUE(DropFileFromOutside(DisplayName(), AFile, {screen.X + 40, screen.Y + screen.H - 60},
                                        {ABox.X + ABox.W / 2, ABox.Y + ABox.H / 2}, why))
            << why;
        // The editor shows it took the drop: its highlight while the clip was over it goes.
        const TPoint inCorner = InEditor(Places::PatchEmptyCorner);
        const TPoint corner = OnScreen(inCorner.X, inCorner.Y);
        const uint32_t plain = before.Pixel(corner.X, corner.Y);
        EXPECT_TRUE(WaitUntil([&] { return Near(Grab().Pixel(corner.X, corner.Y), plain, 8); },
                              "the patch editor to take the drop"));
        // The player shows the clip once the program runs (below); here only the editor is looked at.
        Deselect();
        const TShot after = WaitForStill(InWindow(Editor), "the patch editor to be drawn");
        Shot("clip-dropped-on-the-box");
        const TRect changed = ChangedBounds(before, after, Editor);
        const TRect near{ABox.X - 8, ABox.Y - 8, ABox.W + 16, ABox.H + 16};
        EXPECT_TRUE(changed.Empty() ||
                    (changed.X >= near.X && changed.Y >= near.Y && changed.X + changed.W <= near.X + near.W &&
                     changed.Y + changed.H <= near.Y + near.H))
            << "the drop made another module: the editor changed at " << changed.X << "," << changed.Y << " "
            << changed.W << "x" << changed.H << ", the player is at " << ABox.X << "," << ABox.Y << " "
            << ABox.W << "x" << ABox.H;
    }

    // The toolbar over the player's picture and its list icon.
    TRect ListToolbar() const {
        const TPoint icon = ListIcon();
        return {icon.X - 10, icon.Y - 8, 90, 16};
    }
    // The list icon over the player's picture shows its list of files in a
    // window titled with the module's caption: its bounds on the screen.
    TRect ShowTheListWindow() {
        Step("point at the player's picture: its toolbar shows; click its list icon: the list of files shows in a "
             "window of its own");
        const TPoint icon = ListIcon();
        const TRect toolbar = ListToolbar();
        // Looked for at the icon's own spot: the toolbar can still show from
        // the click that listed the commands, and the file dialog just closed
        // can still cover it, so neither a change there nor its absence is a sign.
        MoveTo(PictureMiddle().X, PictureMiddle().Y);
        WaitUntil([&] { return ListIconShows(Grab()); }, "the toolbar over the picture to show its list icon");
        WaitForStill(toolbar, "the toolbar to be drawn");
        Click(icon.X, icon.Y);
        const TRect list = WaitForWindow("Video Player", "the window of the player's list");
        EXPECT_FALSE(list.Empty());
        if (list.Empty()) return list;
        EXPECT_GE(list.W, 300) << "the list's window has the list's size";
        EXPECT_TRUE(WaitUntil([&] { return TextPixels(Grab(), list) > 400; },
                              "the window to show the list's buttons"));
        WaitForStill(InWindow(list), "the list's window to be drawn");
        Shot("player-list-window");
        return list;
    }
    // The list's window shows the clip; the list icon again hides the window.
    void SeeTheListWindow() {
        const TRect list = ShowTheListWindow();
        ASSERT_FALSE(list.Empty());
        const TPoint icon = ListIcon();
        const TRect toolbar = ListToolbar();
        Step("click the list icon again: the window goes");
        MoveTo(PictureMiddle().X, PictureMiddle().Y);
        WaitUntil([&] { return ListIconShows(Grab()); }, "the toolbar to show its list icon again");
        WaitForStill(toolbar, "the toolbar to be drawn");
        Click(icon.X, icon.Y);
        EXPECT_TRUE(WaitForNoWindow("Video Player", "the list's window to close"));
    }

    // "Solarize" placed by the search right of the player and turned to 1.0
    // by a fader wired into its "solarize" inlet and dragged past its top on
    // the rack's control panel. The filter's box on the screen.
    TRect PlaceSolarizeAtOne() {
        const TRect filter = PlaceBySearch(PatchFilterAt, "solarize", "pick Solarize: it is placed where the search opened");
        if (filter.Empty()) return {};
        const TRect box = Remeasured(filter);
        const TRect fader = Fader;
        Step("wire the fader's outlet to the filter's \"solarize\" inlet, its last");
        Deselect();
        const TShot unwired = Grab();
        const std::vector<TPoint> outlets = Terminals(unwired, fader, true);
        const std::vector<TPoint> inlets = InletsOnTheBody(unwired, box);
        EXPECT_FALSE(outlets.empty()) << "the fader shows its outlet";
        EXPECT_FALSE(inlets.empty()) << "the filter shows its inlets";
        if (outlets.empty() || inlets.empty()) return box;
        DrawWire(outlets.front(), inlets.back());
        WaitForChange(unwired, InWindow(Editor), "the wire to be drawn", 30);
        Shot("fader-wired");
        return box;
    }

    // The fader on the rack's control panel dragged from its middle past its top: 1.0.
    void TurnTheFaderToItsTop() {
        Step("drag the fader on the rack's control panel from its middle past its top: 1.0");
        const TPoint away = InEditor(Places::PatchEmptyCorner);
        MoveTo(away.X, away.Y);
        const TShot before = WaitForStill(Places::ControlPanelArea, "the control panel to be drawn");
        // The fader's groove, the one flat grey block of the control panel.
        const TRect groove = ColourBounds(before, OnScreen(Places::ControlPanelArea), Places::ControlFaderGroove, 30);
        ASSERT_FALSE(groove.Empty()) << "the rack's control panel shows the fader";
        EXPECT_LT(groove.W, 100) << "one fader's groove";
        const TRect panelFader = InWindow(groove);
        Drag({panelFader.X + panelFader.W / 2, panelFader.Y + panelFader.H - 3},
             {panelFader.X + panelFader.W / 2, panelFader.Y - 60});
        WaitForChange(before, panelFader, "the fader to move", 20);
        Shot("fader-at-top");
    }

    // The clip opened from the player's panel, played through Solarize at
    // 1.0 to "Video Device Out", the main switch on.
    void PlayTheOpenedClipThroughSolarize(const fs::path& AClipFolder, TClipIn AHow) {
        MakeClipIn(AClipFolder);
        ASSERT_FALSE(HasFatalFailure());
        OpenTheEditor();
        ASSERT_FALSE(HasFailure());
        PlaceTheFader();
        ASSERT_FALSE(HasFatalFailure());
        const TRect player = PlaceThePlayer();
        ASSERT_FALSE(player.Empty());
        if (AHow == TClipIn::DropOnPicture)
            DropOnThePicture(Clip);
        else if (AHow == TClipIn::DropOnBox)
            DropOnTheBox(Clip, player);
        else
            OpenFromThePanel(Clip);
        ASSERT_FALSE(HasFatalFailure());
        if (AHow == TClipIn::OpenCommandOutside) {
            Step("the program names the allowed folders and offers the clip's: click \"Yes\"");
            const TRect asked = TakeDialog("Tarvo");
            ASSERT_FALSE(asked.Empty());
            Shot("outside-the-allowed-folders");
            // "Yes", the first of the two buttons at the question's bottom right.
            const TPoint yes = InWindow(TPoint{asked.X + asked.W - 138, asked.Y + asked.H - 24});
            Click(yes.X, yes.Y);
            WaitForNoWindow("Tarvo", "the question to close");
            EXPECT_TRUE(WaitForLog("folder allowed for")) << "the answer is kept for the document";
        }
        if (AHow == TClipIn::OpenCommand) SeeTheListWindow();
        const TRect filter = PlaceSolarizeAtOne();
        ASSERT_FALSE(filter.Empty());
        ASSERT_FALSE(HasFailure());
        const TRect placed = PlaceBySearch(PatchOutputBelowFilterAt, "video device out",
                                           "pick the video output: it is placed where the search opened");
        ASSERT_FALSE(placed.Empty());
        const TRect output = Remeasured(placed);
        Wire(player, filter);
        ASSERT_FALSE(HasFatalFailure());
        Wire(filter, output);
        ASSERT_FALSE(HasFatalFailure());
        SwitchOn();
        TurnTheFaderToItsTop();
    }

    TRect Picture; // the player's picture on the rack's control panel (window coordinates)
    TRect Fader;   // the fader's box in the patch editor
};

TEST_F(JourneyVideoPlayer, AClipOpenedFromThePlayersPanelPlaysThroughSolarizeAtOneAsItsNegative) {
    PlayTheOpenedClipThroughSolarize(Documents() / "Clips", TClipIn::OpenCommand);
    ASSERT_FALSE(HasFatalFailure());
    SeeThePatternPlay(Negative, "the clip's negative");
}

TEST_F(JourneyVideoPlayer, AClipOutsideTheAllowedFoldersPlaysOnceItsFolderIsAllowed) {
    PlayTheOpenedClipThroughSolarize(Home() / "Footage", TClipIn::OpenCommandOutside);
    ASSERT_FALSE(HasFatalFailure());
    SeeThePatternPlay(Negative, "the clip's negative, from the allowed folder");
}

TEST_F(JourneyVideoPlayer, AClipDroppedOnThePlayersPictureOnTheRackPlays) {
    PlayTheOpenedClipThroughSolarize(Documents() / "Clips", TClipIn::DropOnPicture);
    ASSERT_FALSE(HasFatalFailure());
    SeeThePatternPlay(Negative, "the clip's negative, dropped on the player");
}

// Without a window manager the list's window has no title bar to close it
// by: its own "Close" button, at its bottom right, closes it.
TEST_F(JourneyVideoPlayer, ThePlayersListWindowClosesByItsOwnCloseButton) {
    OpenTheEditor();
    ASSERT_FALSE(HasFailure());
    PlaceTheFader();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(PlaceThePlayer().Empty());
    const TRect list = ShowTheListWindow();
    ASSERT_FALSE(list.Empty());
    Step("click the list window's \"Close\" button: the window goes");
    const TPoint close = InWindow(
        TPoint{list.X + list.W + ListCloseFromBottomRight.X, list.Y + list.H + ListCloseFromBottomRight.Y});
    Click(close.X, close.Y);
    EXPECT_TRUE(WaitForNoWindow("Video Player", "the list's window to close"));
    Shot("list-window-closed");
}

TEST_F(JourneyVideoPlayer, AClipDroppedOnThePlayersBoxInThePatchEditorPlaysInThatPlayer) {
    PlayTheOpenedClipThroughSolarize(Documents() / "Clips", TClipIn::DropOnBox);
    ASSERT_FALSE(HasFatalFailure());
    SeeThePatternPlay(Negative, "the clip's negative, dropped on the player's box");
}

} // namespace
} // namespace tarvo::journey
