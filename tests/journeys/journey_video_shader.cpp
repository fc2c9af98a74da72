// A shader written elsewhere, in the interchange format's header, opened
// from the "OpenGL Shader" module's editor: the module shows the header's
// input as an inlet, and its picture reaches the output window upright, at
// the input's default. The same file dropped from the browser on the patch
// makes that module.
#include <thread>

#include "tests/journeys/JourneyVideoOut.h"

namespace tarvo::journey {
namespace {

// A generator as a shader written elsewhere: the interchange format's header
// with keys this program does not use beside its one input, a float. Red is
// "gain"; blue rises from the bottom row to the top one, so an upside-down
// output shows.
const char* const ShaderText = R"(/*{
    "DESCRIPTION": "Red from gain; blue grows from bottom to top",
    "CREDIT": "written for this test",
    "ISFVSN": "2",
    "CATEGORIES": ["Generator"],
    "INPUTS": [
        { "NAME": "gain", "TYPE": "float", "DEFAULT": 0.5, "MIN": 0.0, "MAX": 1.0 }
    ]
}*/
void main() {
    gl_FragColor = vec4(gain, 0.0, isf_FragNormCoord.y, 1.0);
}
)";

// An image filter from elsewhere: red and green of its input scaled by
// "gain", blue rising from the bottom row as above.
const char* const FilterText = R"(/*{
    "DESCRIPTION": "Scales red and green by gain; blue grows from bottom to top",
    "ISFVSN": "2",
    "CATEGORIES": ["Color Adjustment"],
    "INPUTS": [
        { "NAME": "inputImage", "TYPE": "image" },
        { "NAME": "gain", "TYPE": "float", "DEFAULT": 0.5, "MIN": 0.0, "MAX": 1.0 }
    ]
}*/
void main() {
    vec4 c = IMG_THIS_PIXEL(inputImage);
    gl_FragColor = vec4(c.r * gain, c.g * gain, isf_FragNormCoord.y, 1.0);
}
)";

// The shader's frames: the module's render size as it is placed.
constexpr int RenderW = 1280, RenderH = 720;
// The "gain" the header gives.
constexpr double Gain = 0.5;
// In the editor window: "Open Shader" (centre of the button).
constexpr TPoint EditorOpenShader{688, 19};

class JourneyVideoShader : public JourneyVideoOut {
  protected:
    // The shader file written where a person keeps files from elsewhere.
    fs::path WriteTheShader(const std::string& AName, const char* AText) {
        const fs::path file = Documents() / AName;
        std::ofstream out(file);
        out << AText;
        return file;
    }

    // The module's editor opened with a double click, the file opened from
    // its "Open Shader" and the editor closed. The module compiles the file
    // at its next paint: the header's AInputs inputs take the last rows of
    // the box, where the template's two inputs were, the last one "gain", a
    // value inlet. The rows of the inlets' captions.
    std::vector<TRect> LoadTheShader(const TRect& ABox, const fs::path& AFile, size_t AInputs) {
        const TRect below = {ABox.X, ABox.Y, ABox.W, ABox.H + 80};
        const TShot before = WaitForStill(InWindow(below), "the template's inputs to be drawn", 500ms);
        const std::vector<TRect> template_ = InletCaptionsBelow(before, below, ABox.Y + 14);
        Step("double click the shader module: its editor opens");
        const TPoint at = InWindow(TPoint{ABox.X + ABox.W / 2, ABox.Y + 8});
        DoubleClick(at.X, at.Y);
        const TRect editor = WaitForWindow("[Shader] ", "the shader editor");
        if (editor.Empty()) return {};
        WaitForStill(InWindow(editor), "the editor to be drawn");
        Shot("editor");
        Step("click \"Open Shader\", type the file's path and Return");
        const TPoint open = InWindow(TPoint{editor.X + EditorOpenShader.X, editor.Y + EditorOpenShader.Y});
        const TShot beforeOpen = Grab();
        Click(open.X, open.Y);
        EXPECT_TRUE(AnswerFileDialog("Open", AFile, beforeOpen)) << "the dialog opens the file";
        const std::string title = "[Shader] " + AFile.filename().string();
        EXPECT_FALSE(WaitForWindow(title, "the editor to be titled with the file").Empty());
        Shot("shader-in-the-editor");
        Step("close the editor: the module compiles the file and shows its input");
        CloseWindowTitled(title);
        WaitForNoWindow(title, "the editor to close");
        std::vector<TRect> rows;
        const bool shown = WaitUntil(
            [&] {
                const TShot now = Grab();
                rows = InletCaptionsBelow(now, below, ABox.Y + 14);
                return rows.size() + 2 == template_.size() + AInputs &&
                       DifferentPixels(before, now, {below.X, rows.back().Y - 12, below.W, 24}) > 20;
            },
            "the file's inputs in place of the template's");
        const TShot now = WaitForStill(InWindow(below), "the box to be drawn");
        Shot("input-shown");
        rows = InletCaptionsBelow(now, below, ABox.Y + 14);
        if (!shown || rows.empty()) return {};
        EXPECT_TRUE(HasDot(now, below, rows.back())) << "\"gain\" shows a value inlet";
        return rows;
    }

    // The output window shows the generator shader's picture: red at the
    // input's default, blue from the bottom row up to the top one.
    void LookAtTheShadersPicture() {
        Step("look at the output window: red at the input's default, blue from the bottom row up to the top "
             "one");
        const TRect window = OutputWindow();
        ASSERT_FALSE(window.Empty());
        // The render fitted into the window, keeping its aspect ratio.
        const double scale = std::min(double(window.W) / RenderW, double(window.H) / RenderH);
        const int h = int(RenderH * scale + 0.5), y0 = window.Y + (window.H - h) / 2;
        std::string bad;
        const bool drawn = WaitUntil(
            [&] {
                const TShot shot = Grab();
                bad.clear();
                for (double f : {0.05, 0.25, 0.5, 0.75, 0.95}) {
                    const int y = y0 + int(f * h);
                    const uint32_t want = uint32_t(Gain * 255 + 0.5) << 16 | uint32_t((1.0 - f) * 255 + 0.5);
                    const uint32_t got = shot.Pixel(window.X + window.W / 2, y);
                    if (!Near(want, got, 24))
                        bad += " " + std::to_string(f) + ": " + Hex(got) + " for " + Hex(want);
                }
                return bad.empty();
            },
            "the output window to show the shader's picture");
        Shot("output-shows-the-shader");
        EXPECT_TRUE(drawn) << "down the window's middle, top to bottom:" << bad;
    }

    // A terminal's dot at the box's left edge on the row: a colour of its
    // own there, neither the box's (as at the row's right end) nor the text's.
    static bool HasDot(const TShot& AShot, const TRect& ABox, const TRect& ARow) {
        const uint32_t body = AShot.Pixel(ABox.X + ABox.W - 4, ARow.Y + ARow.H / 2);
        return CountPixels(AShot, {ABox.X, ARow.Y, 8, ARow.H}, [&](uint32_t c) {
                   return ColourDistance(c, body) > 80 && !(Channel(c, 16) > 200 && Channel(c, 8) > 180);
               }) >= 4;
    }

    // The rows of light text at the box's left edge from y down: the
    // captions of inlets there, top to bottom.
    static std::vector<TRect> InletCaptionsBelow(const TShot& AShot, const TRect& ABox, int y) {
        std::vector<TRect> rows;
        const TRect band = {ABox.X + 6, y, 40, ABox.Y + ABox.H - y};
        const auto light = [](uint32_t c) { return Channel(c, 16) > 200 && Channel(c, 8) > 180 && Channel(c, 0) > 170; };
        int start = -1;
        for (int r = band.Y; r <= band.Y + band.H; ++r) {
            const bool on = r < band.Y + band.H && CountPixels(AShot, {band.X, r, band.W, 1}, light) > 0;
            if (on && start < 0) start = r;
            if (!on && start >= 0) {
                // A lone line (a letter's tip) is no caption.
                if (r - start >= 4) rows.push_back({band.X, start, band.W, r - start});
                start = -1;
            }
        }
        return rows;
    }
};

TEST_F(JourneyVideoShader, AnISFShaderOpenedFromAFileShowsItsInputAndDrawsUprightInTheOutputWindow) {
    const fs::path file = WriteTheShader("red and rising blue.fs", ShaderText);
    OpenTheEditor();
    ASSERT_FALSE(HasFailure());
    const TRect placed =
        PlaceBySearch(PatchFilterAt, "opengl shader", "pick the shader module: it is placed where the search opened");
    ASSERT_FALSE(placed.Empty());
    const TRect shader = Remeasured(placed);
    const TRect output = Remeasured(PlaceBySearch(PatchOutputBelowFilterAt, "video device out",
                                                  "pick the video output: it is placed where the search opened"));
    ASSERT_FALSE(output.Empty());
    // The module compiles and draws while its patch runs.
    SwitchOn();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(LoadTheShader(shader, file, 1).empty());
    Wire(shader, output);
    ASSERT_FALSE(HasFatalFailure());
    LookAtTheShadersPicture();
}

// A shader file dragged from the browser's "Video" tab onto the patch makes
// the shader module that runs it: its picture reaches the output window.
TEST_F(JourneyVideoShader, AShaderFileDroppedOnThePatchMakesTheShaderModuleThatDrawsIt) {
    const fs::path videos = Home() / "Videos";
    fs::create_directories(videos);
    std::ofstream(videos / "red and rising blue.fs") << ShaderText;
    OpenTheEditor();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(DropTheLastVideoFile(InEditor(PatchFilterAt), "drag the shader file onto the patch"));
    CloseBrowser();
    Deselect();
    const TShot placed = WaitForStill(InWindow(Editor), "the shader module to be drawn");
    Shot("shader-dropped");
    const TRect shader = ChangedBounds(EmptyPatch, placed, AboveTheEditorsFoot(Editor));
    ASSERT_FALSE(shader.Empty()) << "the drop made a module";
    const TRect output =
        Remeasured(PlaceBySearch(PatchOutputBelowFilterAt, "video device out",
                                 "pick the video output: it is placed where the search opened"));
    ASSERT_FALSE(output.Empty());
    SwitchOn();
    ASSERT_FALSE(HasFatalFailure());
    Wire(shader, output);
    ASSERT_FALSE(HasFatalFailure());
    LookAtTheShadersPicture();
}

} // namespace
} // namespace tarvo::journey

namespace tarvo::journey {
namespace {

// The clip's red and green scaled by the header's gain; blue from the
// picture's height, 0 at its bottom row and full at its top one.
uint32_t HalfTint(uint32_t c, TPoint AClip) {
    const auto scaled = [](int v) { return uint32_t(v * Gain + 0.5); };
    const double up = 1.0 - (AClip.Y + 0.5) / ClipH;
    return scaled(Channel(c, 16)) << 16 | scaled(Channel(c, 8)) << 8 | uint32_t(up * 255 + 0.5);
}

// The clip wired with the mouse through an image filter opened from a file:
// the output window shows the pattern as the test computes the filter, upright.
TEST_F(JourneyVideoShader, AClipThroughAnISFFilterOpenedFromAFilePlaysFilteredAndUpright) {
    MakeClip();
    ASSERT_FALSE(HasFatalFailure());
    const fs::path file = WriteTheShader("half tint.fs", FilterText);
    OpenTheEditor();
    ASSERT_FALSE(HasFailure());
    const TRect player = DropTheClip();
    ASSERT_FALSE(player.Empty());
    const TRect shader = Remeasured(
        PlaceBySearch(PatchFilterAt, "opengl shader", "pick the shader module: it is placed where the search opened"));
    ASSERT_FALSE(shader.Empty());
    const TRect output = Remeasured(PlaceBySearch(PatchOutputBelowFilterAt, "video device out",
                                                  "pick the video output: it is placed where the search opened"));
    ASSERT_FALSE(output.Empty());
    SwitchOn();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<TRect> rows = LoadTheShader(shader, file, 2);
    ASSERT_GE(rows.size(), size_t(2));
    const TRect image = rows[rows.size() - 2];
    Step("drag a wire from the player's video outlet to the shader's \"inputImage\"");
    Deselect();
    const TShot unwired = Grab();
    const std::vector<TPoint> outlets = VideoTerminals(unwired, player, true);
    ASSERT_FALSE(outlets.empty());
    DrawWire(outlets.front(), {shader.X + 4, image.Y + image.H / 2});
    WaitForChange(unwired, InWindow(Editor), "the wire to be drawn", 30);
    Shot("wired-to-the-shader");
    Wire(shader, output);
    ASSERT_FALSE(HasFatalFailure());
    FrameW = RenderW;
    FrameH = RenderH;
    SeeThePatternPlay(HalfTint, "the clip as the shader file filters it");
}

} // namespace
} // namespace tarvo::journey
