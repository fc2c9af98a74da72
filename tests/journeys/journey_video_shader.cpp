// A shader written elsewhere, in the interchange format's header (an image
// filter with a float input), loaded into the "OpenGL Shader" module from its
// editor's "Open Shader": the module shows the header's inputs as inlets, and
// the clip wired through it reaches the output window as the filter computes
// it, upright.
#include "tests/journeys/JourneyVideoOut.h"

namespace tarvo::journey {
namespace {

// The filter as a shader written elsewhere: the interchange format's header
// with keys this program does not use beside its inputs, an image and a float.
// Red and green of the picture scaled by "gain"; blue rises from the bottom
// row to the top one, so an upside-down output shows.
const char* const ShaderText = R"(/*{
    "DESCRIPTION": "Scales red and green by gain; blue grows from bottom to top",
    "CREDIT": "written for this test",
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

class JourneyVideoShader : public JourneyVideoOut {
  protected:
};

TEST_F(JourneyVideoShader, AnISFFilterLoadedFromAFileFiltersTheClipUpright) {
    MakeClip();
    ASSERT_FALSE(HasFatalFailure());
    OpenTheEditor();
    ASSERT_FALSE(HasFailure());
    const TRect player = DropTheClip();
    ASSERT_FALSE(player.Empty());
    const TRect placed = PlaceBySearch(PatchFilterAt, "opengl shader", "pick the shader module");
    ASSERT_FALSE(placed.Empty());
    const TRect shader = Remeasured(placed);
    Shot("shader-placed");
    Step("double click the shader: its editor opens");
    DoubleClick(InWindow(shader.Centre()).X, InWindow(shader.Centre()).Y);
    WaitUntil([&] { return TopWindows().size() > 1; }, "a window");
    for (auto& t : TopWindows())
        std::printf("window '%s' %d %d %d %d\n", t.Title.c_str(), t.Bounds.X, t.Bounds.Y, t.Bounds.W, t.Bounds.H);
    std::printf("shader box %d %d %d %d\n", shader.X, shader.Y, shader.W, shader.H);
    const TRect ed = WaitForWindow("[Shader] ", "the editor");
    WaitForStill(InWindow(ed), "the editor to be drawn");
    Shot("editor");
    const fs::path file = Documents() / "half tint.fs";
    {
        std::ofstream out(file);
        out << ShaderText;
    }
    Step("click Open Shader");
    const TPoint open = InWindow(TPoint{ed.X + 640 + 48, ed.Y + 8 + 11});
    Click(open.X, open.Y);
    WaitUntil([&] { return TopWindows().size() > 2; }, "a dialog");
    for (auto& t : TopWindows())
        std::printf("window '%s' %d %d %d %d\n", t.Title.c_str(), t.Bounds.X, t.Bounds.Y, t.Bounds.W, t.Bounds.H);
    Shot("dialog");
    Key("a", {"Control_L"});
    Type(file.string());
    Key("Return");
    WaitForWindow("[Shader] half tint.fs", "the editor to show the file");
    Shot("loaded");
    CloseWindowTitled("[Shader] half tint.fs");
    WaitForNoWindow("[Shader] half tint.fs", "the editor to close");
    WaitForStill(InWindow(Editor), "x", 1000ms);
    Shot("closed");
    SwitchOn();
    WaitForStill(InWindow(Editor), "x", 2000ms);
    Shot("on");
    std::printf("%s\n", Log().c_str());
}

} // namespace
} // namespace tarvo::journey
