// A shader written elsewhere, in the interchange format's header, opened
// from the "OpenGL Shader" module's editor: the module shows the header's
// input as an inlet, and its picture reaches the output window upright, at
// the input's default.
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

// The shader's frames: the module's render size as it is placed.
constexpr int RenderW = 1280, RenderH = 720;
// The "gain" the header gives.
constexpr double Gain = 0.5;
// In the editor window: "Open Shader" (centre of the button).
constexpr TPoint EditorOpenShader{688, 19};

class JourneyVideoShader : public JourneyVideoOut {
  protected:
    // The shader file written where a person keeps files from elsewhere.
    fs::path WriteTheShader() {
        const fs::path file = Documents() / "half tint.fs";
        std::ofstream out(file);
        out << ShaderText;
        return file;
    }

    // The module's editor opened with a double click, the file opened from
    // its "Open Shader" and the editor closed. The module compiles the file
    // at its next paint: the header's input takes the last rows of the box,
    // where the template's two inputs were. The rows of the inlets' captions.
    std::vector<TRect> LoadTheShader(const TRect& ABox, const fs::path& AFile) {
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
        Click(open.X, open.Y);
        WaitForWindow("Open", "the open dialog");
        Key("a", {"Control_L"});
        Type(AFile.string());
        // The dialog may offer the file's name to complete what was typed:
        // the first Return then takes that offer and a second one opens.
        const auto dialogOpen = [&] {
            for (const TTopWindow& t : TopWindows())
                if (t.Title == "Open") return true;
            return false;
        };
        Key("Return");
        EXPECT_TRUE(WaitUntil(
            [&] {
                if (!dialogOpen()) return true;
                std::this_thread::sleep_for(500ms);
                if (dialogOpen()) Key("Return");
                return false;
            },
            "the dialog to open the file"));
        const std::string title = "[Shader] " + AFile.filename().string();
        EXPECT_FALSE(WaitForWindow(title, "the editor to be titled with the file").Empty());
        Shot("shader-in-the-editor");
        Step("close the editor: the module compiles the file and shows its input");
        CloseWindowTitled(title);
        WaitForNoWindow(title, "the editor to close");
        std::vector<TRect> rows;
        const bool shown = WaitUntil(
            [&] {
                rows = InletCaptionsBelow(Grab(), below, ABox.Y + 14);
                return rows.size() + 1 == template_.size();
            },
            "one input in place of the template's two");
        const TShot now = WaitForStill(InWindow(below), "the box to be drawn");
        Shot("input-shown");
        rows = InletCaptionsBelow(now, below, ABox.Y + 14);
        if (!shown || rows.empty()) return {};
        EXPECT_TRUE(HasDot(now, below, rows.back())) << "\"gain\" shows a value inlet";
        return rows;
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
                // A letter's parts a line apart are one row; a lone line is no caption.
                if (!rows.empty() && start - (rows.back().Y + rows.back().H) <= 1)
                    rows.back().H = r - rows.back().Y;
                else
                    rows.push_back({band.X, start, band.W, r - start});
                start = -1;
            }
        }
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](const TRect& t) { return t.H < 4; }), rows.end());
        return rows;
    }
};

TEST_F(JourneyVideoShader, AnISFShaderOpenedFromAFileShowsItsInputAndDrawsUprightInTheOutputWindow) {
    const fs::path file = WriteTheShader();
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
    ASSERT_FALSE(LoadTheShader(shader, file).empty());
    Wire(shader, output);
    ASSERT_FALSE(HasFatalFailure());

    Step("look at the output window: red at the input's default, blue from the bottom row up to the top one");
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
                if (!Near(want, got, 24)) bad += " " + std::to_string(f) + ": " + Hex(got) + " for " + Hex(want);
            }
            return bad.empty();
        },
        "the output window to show the shader's picture");
    Shot("output-shows-the-shader");
    EXPECT_TRUE(drawn) << "down the window's middle, top to bottom:" << bad;
}

} // namespace
} // namespace tarvo::journey
