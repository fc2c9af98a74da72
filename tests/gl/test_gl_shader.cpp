// The shader module drawing through a real GL context: the template at
// 40 x 40, the outlet one paint behind the draw, the clock and its speed,
// event pulses, image inputs that leave the upstream frame alone, exact
// render sizes, and compile errors placed on the user's own line.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "controls/base/uControlMessages.h"
#include "engine/patch/uModuleTypeTable.h"
#include "modules/video/pgVideoGLShader.h"
#include "modules/video/uShaderEditor.h"
#include "platform/ui/uUiCodeEditor.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

// frame in red, time (to 1 s) in green, the event in blue.
const char* const Probe =
    "/*{\n\"INPUTS\": [{\"NAME\": \"hit\", \"TYPE\": \"event\"}]}*/\n"
    "void main() {\n"
    "    gl_FragColor = vec4(float(frame) / 255.0, min(time, 1.0), hit ? 1.0 : 0.0, 1.0);\n"
    "}\n";

// Fixture for the tests that follow. Shader() makes a module and the fixture keeps it in Shaders
// until TearDown. Paint() runs one render pass and hands back what that pass put on the outlet, so
// a test paints once to draw something and once more to look at it.
class GLShader : public VideoTest {
  protected:
    void SetUp() override {
        VideoTest::SetUp();
        // The application path is global state, so it is kept here for TearDown to put back for
        // later tests.
        SavedApp = TarvoSettings.ApplicationPath;
        TarvoSettings.ApplicationPath = TARVO_TEST_BUNDLE;
        // The panel's visual with its GL view: the module draws while its panel shows.
        UseVisuals();
    }
    // The modules go first, while the patch and pool of the base fixture still exist. A test that
    // deletes a module itself must also take it out of Shaders, or it would be deleted twice here.
    void TearDown() override {
        for (TuModule* m : Shaders)
            delete m;
        TarvoSettings.ApplicationPath = SavedApp;
        VideoTest::TearDown();
    }
    // Finds kind 687 in the video module table and creates it under AOwner, or under the fixture's
    // patch when none is given. Without AFragment the module keeps its template text. The module
    // is not compiled yet: inputs declared in the source appear in isfParams only after the first
    // Paint.
    TpgVideo_OpenGL_Shader* Shader(int32_t W = 40, int32_t H = 40, const char* AFragment = nullptr,
                                   TuComponent* AOwner = nullptr) {
        for (const TModuleKind& k : VideoModuleKinds())
            if (k.Num == 687) {
                auto* m =
                    dynamic_cast<TpgVideo_OpenGL_Shader*>(k.Create(AOwner ? AOwner : Patch, 0, 0, -1, -1));
                Shaders.push_back(m);
                // Set without a callback, so the sizes and the source are simply in place when the
                // first paint compiles.
                m->outWFader->SetValueNoCallBack(float(W));
                m->outHFader->SetValueNoCallBack(float(H));
                if (AFragment) m->sources[stFragment] = AFragment;
                return m;
            }
        return nullptr;
    }
    // One paint of the module's view (40 x 40 pixels); the frame on "video out" after it.
    TuFrame* Paint(TGLContext& C, TpgVideo_OpenGL_Shader* M) {
        std::vector<uint8_t> preview;
        // The preview pixels are dropped. The tests judge the frame on the outlet, whose size
        // comes from the module's faders and not from this 40 x 40 view.
        EXPECT_TRUE(C.RenderOffscreen(
            40, 40, [&] { M->Render(40, 40); }, preview));
        // Stays null when the outlet holds fewer than two values, which is how an uncompiled
        // module's empty outlet shows up in the tests.
        TuFrame* f = nullptr;
        const TEVT& e = *M->videoOut->EVT;
        if (e.Flen >= 2) Pool.getFrameFromPointer(nullptr, GetEVTPointerAt(e, 0), f);
        return f;
    }
    static TuPixel At(TuFrame* F, int32_t X, int32_t Y) { return F->GetPixelNoCheck(X, Y); }
    std::vector<TuModule*> Shaders;
    std::string SavedApp;
};

TEST_F(GLShader, TheTemplateDrawsAt40x40AndTheOutletRunsOnePaintBehind) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Compatibility);
    TpgVideo_OpenGL_Shader* m = Shader();
    TuFrame* first = Paint(*gl, m);
    ASSERT_TRUE(m->compiled) << (m->Messages.empty() ? "" : m->Messages.back());
    EXPECT_GE(m->findFaderIndexByCaption("rate"), 0);
    EXPECT_GE(m->findFaderIndexByCaption("tint"), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->Width(), 40);
    ASSERT_EQ(first->Height(), 40);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(At(first, x, y).I, 0u) << "the new frame buffer's zeros, " << x << ", " << y;

    TuFrame* second = Paint(*gl, m);
    ASSERT_NE(second, nullptr);
    // Red grows to the right, green (0.6 of the tint) to the top: the first row is the top.
    EXPECT_LT(At(second, 0, 20).R, 8);
    EXPECT_GT(At(second, 39, 20).R, 247);
    // Pixel centres explain the bounds: the top row lies at 39.5 / 40 = 0.9875 of the height, and
    // 0.9875 * 0.6 * 255 is about 151. In the same way the rightmost column gives a red of about
    // 252 and the leftmost about 3.
    EXPECT_NEAR(At(second, 20, 0).G, 151, 2);
    EXPECT_LT(At(second, 20, 39).G, 5);
    EXPECT_EQ(At(second, 7, 7).A, 255);
}

TEST_F(GLShader, FrameCountsFromOneAndSpeedZeroFreezesTime) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Compatibility);
    TpgVideo_OpenGL_Shader* m = Shader(40, 40, Probe);
    m->SpeedFader->SetValueNoCallBack(0);
    // This paint compiles and makes draw number 1; the first pass of the loop below receives it,
    // which is why n starts at 1.
    Paint(*gl, m);
    ASSERT_TRUE(m->compiled) << (m->Messages.empty() ? "" : m->Messages.back());
    for (int n = 1; n <= 3; ++n) {
        // Lets real time pass, so that a running clock would show: 15 ms at normal speed is
        // already a green of about 4.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        TuFrame* f = Paint(*gl, m);
        ASSERT_NE(f, nullptr);
        // The probe writes frame / 255.0, so the red byte is the frame number itself.
        EXPECT_EQ(At(f, 5, 5).R, n) << "the draw of paint " << n;
        EXPECT_EQ(At(f, 5, 5).G, 0) << "speed 0: time stays 0";
    }
    EXPECT_EQ(m->currentTime, 0);

    // Speed 10: ten times the clock.
    m->SpeedFader->SetValueNoCallBack(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Paint(*gl, m);
    // 30 ms at ten times the speed is 0.3 s. The sleep can only run longer, hence a lower bound,
    // with a little room for rounding.
    EXPECT_GE(m->currentTime, 0.3 - 1e-6);
    Paint(*gl, m);              // draws with time 0.3 or more
    TuFrame* f = Paint(*gl, m); // and sends it
    // 0.3 s gives 0.3 * 255, about 76, in green; the probe caps time at 1 s, so a slow machine
    // only brings the value nearer to 255.
    EXPECT_GE(At(f, 5, 5).G, 70);

    // "restart": the clock and the frame count from the start again.
    m->resetStartTime->SetValue(1, false);
    // The press takes effect through the main queue, so the clock is looked at only after draining
    // it.
    Drain(qtMain);
    EXPECT_EQ(m->currentTime, 0);
    Paint(*gl, m);
    // The paint before this one made draw 1 after the restart; this one sends it.
    EXPECT_EQ(At(Paint(*gl, m), 5, 5).R, 1);
}

TEST_F(GLShader, ThreePressesOfAnEventGiveOnePulseOfOnePaint) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Compatibility);
    TpgVideo_OpenGL_Shader* m = Shader(40, 40, Probe);
    Paint(*gl, m);
    ASSERT_EQ(m->isfParams.size(), 1u);
    TuFader* hit = m->isfParams[0];
    // Each press is released again before any paint, so the fader already reads 0 when the shader
    // draws. The module has to remember the press until then, and three of them must still count
    // as one.
    for (int i = 0; i < 3; ++i) {
        hit->SetValue(1, false);
        hit->SetValue(0, false);
    }
    Drain(qtMain);
    // The elements of a braced list are evaluated from left to right, so these are three paints in
    // this order.
    const uint8_t seen[] = {At(Paint(*gl, m), 3, 3).B, At(Paint(*gl, m), 3, 3).B, At(Paint(*gl, m), 3, 3).B};
    // The pressed paint's draw shows in the next paint's output.
    EXPECT_EQ(seen[0], 0);
    // Blue is full in the single draw made after the presses. The 0 that follows shows that this
    // draw used the event up.
    EXPECT_EQ(seen[1], 255);
    EXPECT_EQ(seen[2], 0);
}

TEST_F(GLShader, AnImageInputShowsBlackFirstAndLeavesTheUpstreamFrameAsItWas) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Compatibility);
    TpgVideo_OpenGL_Shader* m = Shader(40, 40,
                                       "/*{\n\"INPUTS\": [{\"NAME\": \"tex\", \"TYPE\": \"image\"}]}*/\n"
                                       "void main() { gl_FragColor = texture2D(tex, isf_FragNormCoord); }\n");
    Paint(*gl, m); // compiles: the inlet exists from here on
    ASSERT_EQ(m->isfParams.size(), 1u);
    TuFrame* upstream = Frame(40, 40, Px(10, 200, 30));
    SetReferences(*m->isfParams[0]->EVT, {upstream});
    // Restarted with the frame already on the inlet, so the black below comes from the restart and
    // not from a missing input.
    m->resetStartTime->SetValue(1, false);
    Drain(qtMain);
    Paint(*gl, m); // the first paint after the restart
    // Rows 0, 13, 26 and 39, so both the first and the last row are looked at. Blackening the
    // input for the first draw must not write into the frame that belongs to the sender.
    for (int32_t y = 0; y < 40; y += 13)
        EXPECT_TRUE(SamePixel(upstream->GetPixelNoCheck(7, y), Px(10, 200, 30))) << "upstream frame erased";
    // Sends the draw made right after the restart, which is black. The paint after it sends the
    // first draw that used the picture.
    TuFrame* black = Paint(*gl, m);
    EXPECT_EQ(Show(At(black, 20, 20)), Show(Px(0, 0, 0)));
    TuFrame* shown = Paint(*gl, m);
    EXPECT_EQ(Show(At(shown, 20, 20)), Show(Px(10, 200, 30)));
}

// An image filter as shaders from elsewhere are written: the header over many
// lines with keys the module has no use for, or on one line; the input
// sampled at the fragment's own place.
const char* const FilterBody = "void main() {\n"
                               "    vec4 c = IMG_THIS_PIXEL(inputImage);\n"
                               "    gl_FragColor = vec4(1.0 - c.r, c.g * amount, c.b, 1.0);\n"
                               "}\n";
// Both headers declare the same two inputs and differ only in layout and extra keys, so one
// expected picture serves both. Nothing sets "amount", so its default of 0.5 has to reach the
// shader.
const char* const FilterHeaders[] = {
    "/*{\n"
    "    \"DESCRIPTION\": \"inverts red, scales green\",\n"
    "    \"CREDIT\": \"test\",\n"
    "    \"ISFVSN\": \"2\",\n"
    "    \"CATEGORIES\": [\"Color Adjustment\"],\n"
    "    \"INPUTS\": [\n"
    "        {\"NAME\": \"inputImage\", \"TYPE\": \"image\"},\n"
    "        {\"NAME\": \"amount\", \"TYPE\": \"float\", \"DEFAULT\": 0.5}\n"
    "    ]\n"
    "}*/\n",
    "/*{ \"INPUTS\": [ {\"NAME\": \"inputImage\", \"TYPE\": \"image\"}, {\"NAME\": \"amount\", \"TYPE\": "
    "\"float\", \"DEFAULT\": 0.5} ] }*/\n",
};

TEST_F(GLShader, AnImageFilterFromElsewhereGivesItsInputFilteredAndUpright) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Compatibility);
    // Every row and column differs, so a picture turned over or mirrored cannot pass.
    auto input = [](int32_t x, int32_t y) {
        // For 40 x 40 the values stay within a byte: red up to 234, green up to 244, blue up to
        // 195.
        return Px(uint8_t(x * 6), uint8_t(10 + y * 6), uint8_t((x * 3 + y * 2) % 256));
    };
    TuFrame* upstream = Frame(40, 40, input);
    for (const char* header : FilterHeaders) {
        const std::string fragment = std::string(header) + FilterBody;
        TpgVideo_OpenGL_Shader* m = Shader(40, 40, fragment.c_str());
        Paint(*gl, m);
        ASSERT_TRUE(m->compiled) << header << (m->Messages.empty() ? "" : m->Messages.back());
        ASSERT_EQ(m->isfParams.size(), 2u) << header;
        SetReferences(*m->isfParams[0]->EVT, {upstream});
        Paint(*gl, m);                // uploads and draws
        TuFrame* out = Paint(*gl, m); // and sends that draw
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->Width(), 40);
        int32_t wrong = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const TuPixel in = input(x, y), got = At(out, x, y);
                // The filter worked out on the CPU. At 10, 5 the input is 60, 40, 40, so the
                // output should be 195, 20, 40.
                const int32_t r = 255 - in.R, g = (in.G + 1) / 2, b = in.B;
                // One step of difference per channel is allowed for rounding between floats and
                // bytes; alpha has to be exact.
                if (std::abs(got.R - r) > 1 || std::abs(got.G - g) > 1 || std::abs(got.B - b) > 1 ||
                    got.A != 255) {
                    // Every wrong pixel is counted but only the first three are described, or a
                    // flipped picture would print many hundreds of lines.
                    if (++wrong <= 3)
                        ADD_FAILURE() << header << "at " << x << ", " << y << ": " << Show(got) << " for "
                                      << Show(Px(uint8_t(r), uint8_t(g), uint8_t(b)));
                }
            }
        EXPECT_EQ(wrong, 0) << header;
    }
    for (int32_t y = 0; y < 40; y += 13)
        EXPECT_TRUE(SamePixel(upstream->GetPixelNoCheck(5, y), input(5, y))) << "the upstream frame stays";
}

TEST_F(GLShader, EachInputKindReachesItsUniform) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Compatibility);
    TpgVideo_OpenGL_Shader* m = Shader(
        40, 40,
        "/*{\n"
        "\"INPUTS\": [{\"NAME\": \"f\", \"TYPE\": \"float\"}, {\"NAME\": \"b\", \"TYPE\": \"bool\"},\n"
        "{\"NAME\": \"c\", \"TYPE\": \"color\"}, {\"NAME\": \"l\", \"TYPE\": \"long\", \"VALUES\": [5, 6, "
        "7],\n"
        "\"LABELS\": [\"a\", \"b\", \"c\"], \"DEFAULT\": 2}, {\"NAME\": \"p\", \"TYPE\": \"point2d\"},\n"
        "{\"NAME\": \"snd\", \"TYPE\": \"audio\"}]}*/\n"
        "void main() {\n"
        "    vec2 uv = isf_FragNormCoord;\n"
        "    if (uv.y > 0.5) gl_FragColor = uv.x < 0.5 ? vec4(f, b ? 1.0 : 0.0, c.g, 1.0)\n"
        "                                           : vec4(p.x, p.y, float(l) / 10.0, 1.0);\n"
        "    else gl_FragColor = vec4(texture2D(snd, vec2(0.25, 0.5)).a, texture2D(snd, vec2(0.75, 0.5)).a / "
        "4.0,\n"
        "                             0.0, 1.0);\n"
        "}\n");
    Paint(*gl, m);
    ASSERT_TRUE(m->compiled) << (m->Messages.empty() ? "" : m->Messages.back());
    // Six inputs give seven parameters because the point is split into "p-X" and "p-Y". The colour
    // is therefore at index 2 and the audio input at index 6.
    ASSERT_EQ(m->isfParams.size(), 7u);
    SetValue(m, "f", 0.2f);
    SetValue(m, "b", 1);
    m->isfParams[2]->EVT->SetColorValue(0xFF336699);
    SetValue(m, "p-X", 0.4f);
    SetValue(m, "p-Y", 0.6f);
    TEVT& snd = *m->isfParams[6]->EVT;
    // Two samples make two texels with centres at 0.25 and 0.75, the places where the shader reads
    // them.
    snd.setLen(2);
    snd.Pvalue[0] = 0.5f;
    // The shader divides this sample by 4 to bring it into range: 3.0 / 4 * 255 is about 191. A
    // texture clamped to 1 would give 64.
    snd.Pvalue[1] = 3.0f; // beyond 1: the texture keeps floats
    Paint(*gl, m);
    TuFrame* f = Paint(*gl, m);
    ASSERT_NE(f, nullptr);
    // Row 0 is the top, so row 5 falls in the shader's uv.y > 0.5 half and row 35 in the audio
    // half. Columns 5 and 35 lie on either side of uv.x = 0.5.
    const TuPixel left = At(f, 5, 5), right = At(f, 35, 5), audio = At(f, 20, 35);
    EXPECT_NEAR(left.R, 51, 1);
    EXPECT_EQ(left.G, 255);
    EXPECT_EQ(left.B, 0x66);
    EXPECT_NEAR(right.R, 102, 1);
    EXPECT_NEAR(right.G, 153, 1);
    // "l" is never set, so this is its default of 2: 2 / 10 * 255 = 51. The value at that index,
    // 7, would give about 179.
    EXPECT_NEAR(right.B, 51, 1) << "the item index, not its value";
    EXPECT_NEAR(audio.R, 128, 1);
    EXPECT_NEAR(audio.G, 191, 1);
}

TEST_F(GLShader, RenderSizesGiveFramesOfExactlyThatSize) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Compatibility);
    TpgVideo_OpenGL_Shader* m = Shader(40, 40, Probe);
    Paint(*gl, m);
    ASSERT_TRUE(m->compiled);
    m->outWFader->SetValueNoCallBack(4096);
    m->outHFader->SetValueNoCallBack(2160);
    // Both faders were set silently, so this one message makes the module take width and height
    // together.
    m->CallBack(m->outWFader, MsgControl, ShaderRenderSizeId, 0);
    EXPECT_TRUE(m->needCompile);
    Paint(*gl, m);
    TuFrame* f = Paint(*gl, m);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Width(), 4096);
    EXPECT_EQ(f->Height(), 2160);
    // The last pixel of the last row shows that the draw covers the whole frame. Red is 1 and not
    // 2 because the frame count starts again with the new compilation.
    EXPECT_EQ(At(f, 4095, 2159).R, 1);
    EXPECT_EQ(At(f, 4095, 2159).A, 255);
}

TEST_F(GLShader, AFragmentErrorIsShownOnItsOwnLineWithTheCaretThere) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Compatibility);
    const std::string plain = "void main() {\n    vec4 c = vec4(1.0);\n    gl_FragColor = c * nowhere;\n}\n";
    const std::string withISF =
        "/*{\n"
        "\"INPUTS\": [{\"NAME\": \"v\", \"TYPE\": \"float\"}, {\"NAME\": \"w\", \"TYPE\": \"color\"}]}*/\n"
        "void main() { gl_FragColor = w * v * nowhere; }\n";
    // Both texts use the unknown name on their third line. In the second one the module also has
    // to supply v and w to the shader, and that must not shift the reported line.
    for (const std::string& text : {plain, withISF}) {
        TpgVideo_OpenGL_Shader* m = Shader();
        m->ShowHideShaderSource();
        TShaderEditorForm* f = m->Editor();
        ASSERT_NE(f, nullptr);
        f->SetTabText(stFragment, text);
        // Moves away from the fragment tab, so that finding it selected later proves the error
        // brought it back.
        f->SelectTab(stVertex);
        f->CompileBtnClick();
        // The outcome is checked only after a paint, since compiling needs the GL context.
        Paint(*gl, m);
        EXPECT_FALSE(m->compiled);
        ASSERT_FALSE(m->Messages.empty());
        EXPECT_NE(m->Messages.back().find("[3]"), std::string::npos) << m->Messages.back();
        EXPECT_EQ(m->CaretTab, stFragment);
        // Caret lines count from 0 while the messages count from 1, so "[3]" goes with 2 here.
        EXPECT_EQ(m->CaretLine, 2);
        EXPECT_EQ(f->SelectedTab(), stFragment);
        // Starts at -1, which is no valid line, so a caret that was never reported cannot pass.
        int32_t line = -1, col = -1;
        f->Pane(stFragment)->CaretPosition(line, col);
        EXPECT_EQ(line, 2);
        EXPECT_NE(f->TraceText().find("[3]"), std::string::npos);
        // Uncompiled: nothing goes out.
        EXPECT_EQ(Paint(*gl, m), nullptr);
    }
    // A vertex error keeps the vertex text's own numbering.
    TpgVideo_OpenGL_Shader* m = Shader();
    m->ShowHideShaderSource();
    std::string vertex = m->sources[stVertex];
    vertex.insert(vertex.find('\n') + 1, "float broken = ;\n");
    m->Editor()->SetTabText(stVertex, vertex);
    m->Editor()->CompileBtnClick();
    Paint(*gl, m);
    EXPECT_FALSE(m->compiled);
    ASSERT_FALSE(m->Messages.empty());
    EXPECT_NE(m->Messages.back().find("[2]"), std::string::npos) << m->Messages.back();
    EXPECT_EQ(m->CaretTab, stVertex);
    EXPECT_EQ(m->CaretLine, 1);
}

// A patch that runs (the test patch never does).
class TRunningPatch : public TTestPatch {
  public:
    // Read through Running, so a test can stop the patch in the middle.
    bool PatchIsRunning() override { return Running; }
    bool Running = true;
};

TEST_F(GLShader, ThePanelTimerPaintsOnlyWhileActiveAndANewViewRecompiles) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Compatibility);
    TRunningPatch patch;
    TpgVideo_OpenGL_Shader* m = Shader(40, 40, Probe, &patch);
    auto* panel = dynamic_cast<TuOpenGLShaderPanel*>(m->panCtrl);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GLView(), nullptr);
    // The idle interval, before any tick has found the module active.
    EXPECT_EQ(panel->TimerInterval(), 200);
    Paint(*gl, m);
    ASSERT_NE(Paint(*gl, m), nullptr);

    // VideoPolicy is shared by the whole program, so its speed is put back after the two ticks.
    const int32_t speed = VideoPolicy.VideoSpeedMS;
    VideoPolicy.VideoSpeedMS = 5;
    panel->PaintTimerTick();
    EXPECT_EQ(panel->TimerInterval(), 10) << "at least 10 ms while active";
    EXPECT_NE(m->videoOut->EVT->Flen, 0);
    VideoPolicy.VideoSpeedMS = 25;
    panel->PaintTimerTick();
    EXPECT_EQ(panel->TimerInterval(), 25);
    VideoPolicy.VideoSpeedMS = speed;

    // Stopped: every tick clears the outlet and restarts the clock.
    patch.Running = false;
    // Any value other than 0 would do; it makes the clock's reset by the tick visible.
    m->currentTime = 5;
    panel->PaintTimerTick();
    EXPECT_EQ(panel->TimerInterval(), 200);
    EXPECT_EQ(m->currentTime, 0);
    const TEVT& out = *m->videoOut->EVT;
    // Either a short outlet or a null frame counts as cleared. The length is tested first, so the
    // pointer is read only when there are enough values for it.
    EXPECT_TRUE(out.Flen < 2 || GetEVTPointerAt(out, 0) == nullptr);

    // Hidden and shown again: a new view, so a new compilation.
    m->needCompile = false;
    panel->SetVisible(false);
    panel->SetVisible(true);
    EXPECT_NE(panel->GLView(), nullptr);
    EXPECT_TRUE(m->needCompile);

    // A double click on the panel opens the editor, again a fresh one with the texts kept.
    panel->CallBack(panel, MsgControl, 0, ncDblClick);
    ASSERT_NE(m->Editor(), nullptr);
    m->Editor()->SetTabText(stFragment, "// kept\n");
    panel->CallBack(panel, MsgControl, 0, ncDblClick);
    // The editor is asked for again and not kept in a variable, because the second double click
    // replaced the form.
    EXPECT_EQ(m->Editor()->TabText(stFragment), "// kept\n");

    // The main window's resize reaches the panel through the main queue.
    UpdateAllShaderGLPanels();
    EXPECT_GE(Pending(qtMain), 1);
    // Run while the module is alive, so the queued panel work is done before its panel goes.
    Drain(qtMain);
    // The patch that owns this module is a local and ends with the test body, before TearDown
    // runs. The module has to go first, and clearing the list keeps TearDown from deleting it
    // again.
    delete m;
    Shaders.clear();
}

} // namespace
} // namespace tarvo::testing
