#pragma once
// Video played to an output window as a person does it: a generated clip
// dropped from the browser on the patch, wired with the mouse to "Video
// Device Out" (directly or through modules between), the main switch on, and
// the clip's test pattern looked for in the output window's screenshots.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {

// The clip: the generator's test pattern at this size, long enough to play
// through every step without reaching its end.
inline constexpr int ClipW = 320, ClipH = 240;
inline constexpr int ClipSeconds = 120;
// The output window's client area as the module makes it.
inline constexpr int OutputW = 200, OutputH = 200;
// The caption of a new workspace's first patch: the output window's title.
inline const std::string PatchCaption = "patch01";

// The menu's setup command, the setup's "VIDEO" tab and, on it, the switch of
// the line "use stand alone OpenGL output" (window coordinates).
inline constexpr TPoint MenuSetup{18, 596};
inline constexpr TPoint SetupVideoTab{1022, 95};
inline constexpr TPoint SetupStandAloneSwitch{1207, 535};
// The stand-alone output program's window, showing the first frame slot.
inline const std::string StandAloneCaption = "Tarvo Video Out - 1";

// In the browser's window: the "Video" tab.
inline constexpr TPoint BrowserVideoTab{85, 39};
// In the patch editor, from its top-left corner: where the clip is dropped
// (right of the browser's window) and where the output is looked for.
inline constexpr TPoint PatchPlayerAt{400, 110};
inline constexpr TPoint PatchOutputAt{60, 260};
// Where a filter between them is dropped (right of the player), and where the output is then looked for.
inline constexpr TPoint PatchFilterAt{600, 60};
inline constexpr TPoint PatchOutputBelowFilterAt{60, 330};

// One frame of the clip as the generator draws it, decoded by the same tool
// that made it: the picture the output window is judged against.
struct TFrame {
    int W = 0, H = 0;
    std::vector<uint8_t> Rgb;
    uint32_t Pixel(int x, int y) const {
        const uint8_t* p = &Rgb[(size_t(y) * W + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

inline bool Shell(const std::string& ACommand) {
    return std::system((ACommand + " < /dev/null").c_str()) == 0;
}

inline std::string Quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

inline TFrame DecodeFirstFrame(const fs::path& AClip, const fs::path& AFolder) {
    TFrame f;
    const fs::path raw = AFolder / "first-frame.rgb";
    if (!Shell("ffmpeg -loglevel error -y -i " + Quoted(AClip) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 " +
             Quoted(raw)))
        return f;
    std::ifstream in(raw, std::ios::binary);
    f.Rgb.assign(std::istreambuf_iterator<char>(in), {});
    if (f.Rgb.size() != size_t(ClipW) * ClipH * 3) return {};
    f.W = ClipW;
    f.H = ClipH;
    return f;
}

inline int Channel(uint32_t c, int shift) {
    return int(c >> shift & 0xFF);
}
inline bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int s : {16, 8, 0})
        if (std::abs(Channel(a, s) - Channel(b, s)) > tolerance) return false;
    return true;
}
inline std::string Hex(uint32_t c) {
    char s[8];
    std::snprintf(s, sizeof s, "%06X", c & 0xFFFFFF);
    return s;
}

// Points of the pattern's still part (the bars above the moving strip and
// the counter, away from the circle's edge and the bars' borders), in the
// clip's pixels.
inline std::vector<TPoint> StillPoints() {
    return {{60, 12}, {100, 12}, {140, 12}, {180, 12}, {220, 12}, {260, 12},
            {100, 120}, {140, 120}, {180, 120}, {220, 120}, {140, 225}, {220, 225},
            // where the strip would be in a picture upside down
            {60, 45}, {140, 45}, {220, 45}};
}
// The strip of colours that scrolls across the pattern, in the clip's pixels.
inline constexpr TRect MovingStrip{0, 182, ClipW, 26};

// The terminals along a box's edge, top to bottom: the coloured dots at its
// right edge (outlets) or left edge (inlets). The video modules' boxes have
// no coloured header to find their edges by, so the box is taken as measured.
inline std::vector<TPoint> EdgeTerminals(const TShot& AShot, const TRect& ABox, bool AOutlets) {
    const int x = AOutlets ? ABox.X + ABox.W - 5 : ABox.X + 4;
    std::vector<TPoint> found;
    int start = -1;
    for (int y = ABox.Y; y <= ABox.Y + ABox.H; ++y) {
        const bool on = y < ABox.Y + ABox.H && ColouredPixels(AShot, {x, y, 1, 1}) > 0;
        if (on && start < 0) start = y;
        if (!on && start >= 0) {
            if (y - start >= 4 && y - start <= 14) found.push_back({x, (start + y - 1) / 2});
            start = -1;
        }
    }
    return found;
}

// The video modules' boxes are drawn in the colour of their video terminals,
// so those do not show: a person aims at the edge beside the terminal's
// caption ("video in 1" on the left, "video out 1" on the right), the first
// row of light text that reaches that edge.
inline std::vector<TPoint> CaptionTerminals(const TShot& AShot, const TRect& ABox, bool AOutlets) {
    const auto light = [](uint32_t c) { return Channel(c, 16) > 200 && Channel(c, 8) > 180 && Channel(c, 0) > 170; };
    // Inlets' captions start near the left edge, outlets' end near the right one.
    const TRect band = AOutlets ? TRect{ABox.X + ABox.W - 20, 0, 14, 1} : TRect{ABox.X + 6, 0, 8, 1};
    int start = -1;
    for (int y = ABox.Y + 14; y <= ABox.Y + ABox.H; ++y) {
        const bool on = y < ABox.Y + ABox.H && CountPixels(AShot, {band.X, y, band.W, 1}, light) > 0;
        if (on && start < 0) start = y;
        if (!on && start >= 0) return {{AOutlets ? ABox.X + ABox.W - 5 : ABox.X + 4, (start + y - 1) / 2}};
    }
    return {};
}

// A box's video terminals: by their captions on a box drawn in their colour, else its dots.
inline std::vector<TPoint> VideoTerminals(const TShot& AShot, const TRect& ABox, bool AOutlets) {
    const bool body = ColouredPixels(AShot, {ABox.X + 2, ABox.Y + ABox.H / 2, 4, 4}) == 16;
    return body ? CaptionTerminals(AShot, ABox, AOutlets) : EdgeTerminals(AShot, ABox, AOutlets);
}

class JourneyVideoOut : public TPersonJourney {
  protected:
    fs::path Home() const { return Documents().parent_path(); }

    // The clip, made by the generator into the private home's videos folder
    // (the browser's "Recorded video files"); its first frame decoded.
    void MakeClip() { MakeClipIn(Home() / "Videos"); }
    // The same clip, made into AFolder.
    void MakeClipIn(const fs::path& AFolder) {
        Step("make a clip of the test pattern in " + AFolder.string());
        fs::create_directories(AFolder);
        Clip = AFolder / "clip.mp4";
        ASSERT_TRUE(Shell("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=" + std::to_string(ClipW) + "x" +
                        std::to_string(ClipH) + ":rate=25 -t " + std::to_string(ClipSeconds) +
                        " -pix_fmt yuv444p " + Quoted(Clip)))
            << "ffmpeg (Debian ffmpeg, in tools/debian-packages.txt) makes the clip";
        Reference = DecodeFirstFrame(Clip, Folder());
        ASSERT_GT(Reference.W, 0) << "the clip's first frame decodes";
    }

    // Up to the patch editor of a new workspace.
    void OpenTheEditor() {
        Editor = OpenANewPatch();
        EmptyPatch = FLastShot;
    }

    // The browser's "Video" tab opened and its last row dragged onto the
    // patch at AAt (screen): the recorded video files come last, the file
    // the test put there in them.
    bool DropTheLastVideoFile(TPoint AAt, const std::string& AStep) {
        const TRect browser = OpenBrowser();
        if (HasFailure()) return false;
        Step("open the browser's Video tab: the file is listed under the recorded video files");
        const TPoint tab = InWindow(TPoint{browser.X + BrowserVideoTab.X, browser.Y + BrowserVideoTab.Y});
        TShot before = Grab();
        const TRect list = Places::BrowserList.Moved(browser.X, browser.Y);
        Click(tab.X, tab.Y);
        WaitForChange(before, InWindow(list), "the Video tab to list its folders", 50);
        before = WaitForStill(InWindow(list), "the Video tab to be drawn", 500ms);
        Shot("video-tab");
        const std::vector<TRect> rows = TextRows(before, list);
        EXPECT_GE(rows.size(), size_t(2)) << "the tab lists its folders and the file";
        if (rows.empty()) return false;
        const TRect fileRow = rows.back();
        DropOnPatch({fileRow.X + 30, fileRow.Y + fileRow.H / 2}, AAt, Editor, AStep);
        return true;
    }

    // The browser's "Video" tab, the clip dragged from it onto the patch and
    // the player's question (how many audio outputs) answered with Return:
    // a "Video Player" on the patch. Its box on the screen.
    TRect DropTheClip() {
        if (!DropTheLastVideoFile(InEditor(PatchPlayerAt),
                                  "drag the clip onto the patch: the player asks for its audio outputs"))
            return {};
        // What the drop changed is the question over the editor, not the player: measured again below.
        FPlaced.clear();
        Step("answer the player's question with Return");
        TakeDialog("Video Player");
        Key("Return");
        WaitForNoWindow("Video Player", "the question to close");
        CloseBrowser();
        Deselect(); // measured without its selection frame
        const TShot placed = WaitForStill(InWindow(Editor), "the player to be drawn");
        Shot("player-placed");
        const TRect box = ChangedBounds(EmptyPatch, placed, AboveTheEditorsFoot(Editor));
        EXPECT_FALSE(box.Empty()) << "the drop made a module";
        EXPECT_GT(TextPixels(placed, box), 500) << "the player shows its inlets and outlets";
        if (!box.Empty()) FPlaced.push_back(box);
        return box;
    }

    // A module found by the patch's search at AAt (editor coordinates) and placed there.
    TRect PlaceBySearch(TPoint AAt, const std::string& AText, const std::string& AStep) {
        const std::vector<TRect> found = FindInPatchSearch(InEditor(AAt), AText);
        EXPECT_FALSE(found.empty()) << "the patch's search finds " << AText;
        if (found.empty()) return {};
        const TRect box = PickFromPatchSearch(found.front(), Editor, AStep);
        EXPECT_FALSE(box.Empty());
        return box;
    }

    // A wire drawn with the mouse from the first outlet of a box to the first inlet of the next one.
    void Wire(const TRect& AFrom, const TRect& ATo) {
        Step("drag a wire from the video outlet to the video inlet");
        Deselect();
        const TShot unwired = Grab();
        const std::vector<TPoint> outlets = VideoTerminals(unwired, AFrom, true);
        const std::vector<TPoint> inlets = VideoTerminals(unwired, ATo, false);
        ASSERT_FALSE(outlets.empty()) << "the source shows its video outlet";
        ASSERT_FALSE(inlets.empty()) << "the target shows its video inlet";
        DrawWire(outlets.front(), inlets.front());
        WaitForChange(unwired, InWindow(Editor), "the wire to be drawn", 30);
        Shot("wired");
    }

    // Space: the main switch on.
    void SwitchOn() {
        Step("press Space: the main switch runs the engine");
        Deselect();
        Key("space");
        ASSERT_TRUE(WaitForLog("main switch on")) << "the main switch went on";
    }

    // The output window, titled with the patch's caption, as it shows on the screen.
    TRect OutputWindow() {
        const TRect w = WaitForWindow(OutputCaption, "the output window to be mapped");
        EXPECT_EQ(w.W, OutputW);
        EXPECT_EQ(w.H, OutputH);
        return w;
    }

    // Where a point of the clip shows in the output window: the frame that
    // reaches it (the clip, or a picture of FrameW x FrameH the clip fills)
    // fitted into the window, keeping its aspect ratio, centred with black bars.
    TPoint InOutput(const TRect& AOutput, TPoint AClip) const {
        const double scale = std::min(double(AOutput.W) / FrameW, double(AOutput.H) / FrameH);
        const int w = int(FrameW * scale + 0.5), h = int(FrameH * scale + 0.5);
        const int x0 = AOutput.X + (AOutput.W - w) / 2, y0 = AOutput.Y + (AOutput.H - h) / 2;
        return {x0 + int(AClip.X * FrameW * scale / ClipW), y0 + int(AClip.Y * FrameH * scale / ClipH)};
    }
    TRect InOutput(const TRect& AOutput, const TRect& AClip) const {
        const TPoint a = InOutput(AOutput, TPoint{AClip.X, AClip.Y});
        const TPoint b = InOutput(AOutput, TPoint{AClip.X + AClip.W, AClip.Y + AClip.H});
        return {a.X, a.Y, b.X - a.X, b.Y - a.Y};
    }

    // What the output window shows from the clip: its colour at a point of
    // the clip turned into the colour expected there.
    using TExpect = std::function<uint32_t(uint32_t AColour, TPoint AClip)>;

    // The still points of the pattern whose colour in the output window
    // differs from expect(the clip's colour there) by more than tolerance.
    std::vector<std::string> Mismatches(const TShot& AShot, const TRect& AOutput, const TExpect& AExpect,
                                        int tolerance = 48) {
        std::vector<std::string> bad;
        for (TPoint p : StillPoints()) {
            const TPoint s = InOutput(AOutput, p);
            const uint32_t want = AExpect(Reference.Pixel(p.X, p.Y), p), got = AShot.Pixel(s.X, s.Y);
            if (!Near(want, got, tolerance))
                bad.push_back("(" + std::to_string(p.X) + "," + std::to_string(p.Y) + ") " + Hex(got) +
                              " for " + Hex(want));
        }
        return bad;
    }

    // The output window shows the pattern, as AExpect turns its colours, at
    // its still points; its moving strip moves between two screenshots; the
    // bars above and below the fitted clip stay black.
    void SeeThePatternPlay(const TExpect& AExpect, const std::string& AWhat) {
        Step("look at the output window: " + AWhat);
        const TRect output = OutputWindow();
        if (output.Empty()) return;
        TShot first;
        std::vector<std::string> bad;
        WaitUntil(
            [&] {
                first = Grab();
                bad = Mismatches(first, output, AExpect);
                return bad.empty();
            },
            "the output window to show the pattern (" + AWhat + ")");
        Shot("output-shows-the-pattern");
        std::string all;
        for (const std::string& b : bad)
            all += " " + b;
        EXPECT_TRUE(bad.empty()) << "the pattern's colours at its still points:" << all;
        const TRect strip = InOutput(output, MovingStrip);
        const TShot later = WaitForChange(first, InWindow(strip), "the strip of the pattern to move", 200);
        Shot("output-moves");
        EXPECT_TRUE(Mismatches(later, output, AExpect).empty()) << "the still part stays as it was";
        const TRect topBar = {output.X, output.Y, output.W, InOutput(output, TPoint{0, 0}).Y - output.Y - 1};
        EXPECT_EQ(CountPixels(later, topBar, [](uint32_t c) { return c > 0x202020 && (c & 0xE0E0E0) != 0; }), 0)
            << "black above the clip, where the window is taller than the picture";
    }

    // The main window's title.
    std::string MainTitle() {
        const TRect w = Window();
        for (const TTopWindow& t : TopWindows())
            if (t.Bounds.X == w.X && t.Bounds.Y == w.Y && t.Bounds.W == w.W && t.Bounds.H == w.H) return t.Title;
        return {};
    }
    // A point of the patch editor given from its top-left corner, in window coordinates.
    TPoint InEditor(TPoint p) {
        const TRect e = InWindow(Editor);
        return {e.X + p.X, e.Y + p.Y};
    }
    // A click on the editor's empty corner: nothing stays selected.
    void Deselect() {
        const TPoint p = InEditor(Places::PatchEmptyCorner);
        Click(p.X, p.Y);
        WaitForStill(InWindow(Editor), "the selection to be cleared");
    }

    // The clip dropped on a new patch and wired to the output, through the
    // filter the search finds by AFilter when one is named; the main switch on.
    void PlayTheClipToTheOutput(bool AMakeClip = true, const std::string& AFilter = {}) {
        if (AMakeClip) MakeClip();
        ASSERT_FALSE(HasFatalFailure());
        OpenTheEditor();
        ASSERT_FALSE(HasFailure());
        const TRect player = DropTheClip();
        ASSERT_FALSE(player.Empty());
        TRect filter;
        if (!AFilter.empty()) filter = DropAFilter(AFilter);
        ASSERT_FALSE(HasFailure());
        const TRect placed = PlaceBySearch(AFilter.empty() ? PatchOutputAt : PatchOutputBelowFilterAt,
                                           "video device out", "pick the video output: it is placed where the search opened");
        ASSERT_FALSE(placed.Empty());
        const TRect output = Remeasured(placed);
        if (!filter.Empty()) {
            Wire(player, filter);
            ASSERT_FALSE(HasFatalFailure());
        }
        Wire(filter.Empty() ? player : filter, output);
        ASSERT_FALSE(HasFatalFailure());
        SwitchOn();
    }

    // The filter found in the browser's "Modules" tab by its name and dragged
    // onto the patch, right of the player. Its box on the screen.
    TRect DropAFilter(const std::string& AName) {
        // The patch as it stands before, every box in it unselected and drawn:
        // what differs after the drop near where it lands is the filter alone.
        Deselect();
        const TShot before = WaitForStill(InWindow(Editor), "the patch to be drawn before the drop");
        const std::vector<TRect> earlier = Placed();
        const TRect browser = OpenBrowser();
        if (HasFailure()) return {};
        const std::vector<TRect> rows = FindInBrowser(browser, AName);
        EXPECT_FALSE(rows.empty()) << "the browser finds " << AName;
        if (rows.empty()) return {};
        const TRect row = rows.back(); // the module itself, after the folders that hold it
        DropOnPatch({row.X + 30, row.Y + row.H / 2}, InEditor(PatchFilterAt), Editor,
                    "drag the filter from the browser onto the patch, right of the player");
        CloseBrowser();
        Deselect();
        const TShot now = WaitForStill(InWindow(Editor), "the filter to be drawn");
        Shot("filter-placed");
        // From a little above and left of the drop point, over the rest of the
        // editor's width and above its foot; the boxes placed before (the
        // player, whose look a click on it changes) left out.
        const TRect e = AboveTheEditorsFoot(Editor);
        const int top = std::max(0, PatchFilterAt.Y - 20);
        const TRect near = {e.X + PatchFilterAt.X - 20, e.Y + top, e.W - PatchFilterAt.X + 20,
                            std::min(300, e.H - top)};
        const TRect box = ChangedBounds(before, now, near, 24, earlier);
        EXPECT_FALSE(box.Empty()) << "the drop placed the filter";
        FPlaced.clear();
        return box;
    }

    // A box placed by the search measured again once it is no longer
    // selected: without the frame of the selection, its terminals sit on its edges.
    TRect Remeasured(const TRect& ABox) {
        Deselect();
        const TShot now = Grab();
        const TRect box = ChangedBounds(EmptyPatch, now, {ABox.X - 2, ABox.Y - 2, ABox.W + 4, ABox.H + 4});
        if (!FPlaced.empty()) FPlaced.back() = box;
        return box;
    }

    fs::path Clip;
    // The output window's title: the patch's name, or the stand-alone program's.
    std::string OutputCaption = PatchCaption;
    TFrame Reference;
    // The size of the frames that reach the output window.
    int FrameW = ClipW, FrameH = ClipH;
    TRect Editor;
    TShot EmptyPatch;
};

} // namespace tarvo::journey
