// Two chained "OpenGL Shader" modules at 1920 x 1080 (a generator, then a
// 5-tap filter reading it as its image input), each paint through Render,
// beside a plain OpenGL program doing the same steps in the same context:
// each stage drawn off screen and into a small preview, read back and turned
// upside down, the next stage's input uploaded with mipmaps. A third way
// keeps the chain on the graphics card (the filter samples the generator's
// texture), what the read-back and upload cost. Rounds take turns; reported:
// medians and minimums of the per-round ratios. Mesa's software renderer on
// a private X server, so the figures are CPU time however the machine is
// shared.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>

// The reference calls OpenGL itself, in the context our layer made current.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/reference/bench_stats.h"
#include "controls/base/uControlVisualIntf.h"
#include "core/base/uStringsUtils.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/video/pgVideo.h"
#include "modules/video/pgVideoGLShader.h"
#include "platform/gl/uGLContext.h"
#include "platform/ui/uUiApplication.h"
#include "primitives/uFramePool.h"
#include "tests/support/private_xvfb.h"

using namespace tarvo;

namespace {

// Seven is odd, so the sorted rounds have a single middle one. Each round paints the chain 6 times
// in each of the three ways, 18 chain paints, or 126 over the run.
constexpr int32_t W = 1920, H = 1080, Preview = 40, PaintsPerRound = 6, Rounds = 7;

// Blue stays within 0 to 1, because 0.5 + 0.5 * sin cannot leave that range, so the 8-bit target
// clips nothing. TIME shifts the wave between paints.
const char* const Generator =
    "void main() {\n"
    "    vec2 uv = isf_FragNormCoord;\n"
    "    gl_FragColor = vec4(uv.x, uv.y, 0.5 + 0.5 * sin(20.0 * uv.x + TIME), 1.0);\n"
    "}\n";
// The INPUTS block sits inside a GLSL comment, so a plain compiler ignores it and src has to be
// declared elsewhere. Five samples weighted 0.2 sum to 1, which leaves an area of constant colour
// unchanged.
const char* const Filter =
    "/*{\n\"INPUTS\": [{\"NAME\": \"src\", \"TYPE\": \"image\"}]}*/\n"
    "void main() {\n"
    "    vec2 uv = isf_FragNormCoord, d = 1.0 / RENDERSIZE;\n"
    "    gl_FragColor = 0.2 * (texture2D(src, uv) + texture2D(src, uv + vec2(d.x, 0.0)) +\n"
    "        texture2D(src, uv - vec2(d.x, 0.0)) + texture2D(src, uv + vec2(0.0, d.y)) +\n"
    "        texture2D(src, uv - vec2(0.0, d.y)));\n"
    "}\n";

// CPU time of this process summed over its threads, in microseconds: 2 s and 500,000 ns give
// 2,000,500. Renderer threads inside the process count, while waiting and the X server's own work
// do not.
double CpuUs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
}

// Controls show nothing; the shader panel makes its own visual (and GL view).
class TNoVisuals : public TuVisualFactory {
  public:
    TuControlVisualIntf* CreateVisual(TuControlBase&) override { return nullptr; }
};

// The same two stages in plain OpenGL calls.
class TPlainChain {
  public:
    // Needs a current context, and Paint must later run in that same one, because framebuffer
    // objects are not shared between contexts. Returns false when a shader of either program fails
    // to compile, before any buffer or texture is made.
    bool Make(const std::string& AHeader, const std::string& AVertex) {
        const std::string header = ReplaceAllText(AHeader, "[[PLATFORM]]", "PLATFORM_MACOSX");
        // The generator and the filter as the module compiles them (the filter's declaration added).
        Gen = Program(AVertex, header + Generator);
        Filt = Program(AVertex, header + "uniform sampler2D src;\n" + Filter);
        if (!Gen || !Filt) return false;
        // Corners in strip order: bottom left, top left, bottom right, top right. The two
        // triangles cover the whole clip space, so every pixel of the viewport is shaded.
        static const float pos[] = {-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0};
        glGenBuffers(1, &Vbo);
        glBindBuffer(GL_ARRAY_BUFFER, Vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof pos, pos, GL_STATIC_DRAW);
        for (GLuint* t : {&GenTex, &FiltTex, &InTex}) {
            glGenTextures(1, t);
            glBindTexture(GL_TEXTURE_2D, *t);
            // A null pointer reserves storage without uploading anything; the framebuffers below
            // need that storage to draw into.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            // The default minifying filter expects mipmaps. GenTex has only level 0, so without
            // this line it would be incomplete and the resident filter would not see the
            // generator's image.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        glBindTexture(GL_TEXTURE_2D, InTex);
        // This filter does read mipmaps, so InTex is complete only once Paint has generated them
        // after an upload.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        // The pairs copy the texture names, so this must follow the loop that creates them.
        for (auto [fbo, tex] : {std::pair{&GenFbo, GenTex}, std::pair{&FiltFbo, FiltTex}}) {
            glGenFramebuffers(1, fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        }
        // 1920 * 1080 * 4 = 8,294,400 bytes per image; casting W first makes the whole product
        // size_t.
        Back.resize(size_t(W) * H * 4);
        Flipped.resize(Back.size());
        Flipped2.resize(Back.size());
        return true;
    }
    // One paint of both stages; AResident: the filter samples the generator's texture directly.
    void Paint(bool AResident, float ATime) {
        GLint preview = 0;
        // The caller's framebuffer is where the previews go. It must be asked for before the first
        // Stage, which binds others.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &preview);
        // Input 0 means the generator samples no texture.
        Stage(Gen, GenFbo, preview, ATime, 0, !AResident, Flipped);
        if (!AResident) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, InTex);
            // Respecifying level 0 leaves the smaller levels out of date, so the mipmaps are
            // rebuilt after each upload.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, Flipped.data());
            glGenerateMipmap(GL_TEXTURE_2D);
        }
        // The filter draws into FiltTex while sampling GenTex or InTex, so no texture is read and
        // written at once. Flipped2 is filled for its cost alone; no later stage takes it.
        Stage(Filt, FiltFbo, preview, ATime, AResident ? GenTex : InTex, !AResident, Flipped2);
    }

  private:
    GLuint Program(const std::string& V, const std::string& Fr) {
        GLuint p = glCreateProgram();
        for (auto [kind, text] :
             {std::pair{GLenum(GL_VERTEX_SHADER), V}, std::pair{GLenum(GL_FRAGMENT_SHADER), Fr}}) {
            GLuint s = glCreateShader(kind);
            // The pointer is valid only while this iteration's text lives, which is enough because
            // glShaderSource copies the string.
            const char* src = text.c_str();
            glShaderSource(s, 1, &src, nullptr);
            glCompileShader(s);
            GLint ok = 0;
            glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
            if (!ok) return 0;
            glAttachShader(p, s);
            // Deleting an attached shader only marks it; it lives on until the program lets go of
            // it.
            glDeleteShader(s);
        }
        glLinkProgram(p);
        return p;
    }
    void Stage(GLuint AProgram, GLuint AFbo, GLint APreview, float ATime, GLuint AInput, bool AReadBack,
               std::vector<uint8_t>& AOut) {
        // The uniform calls below act on the program in use, so this comes first.
        glUseProgram(AProgram);
        glBindBuffer(GL_ARRAY_BUFFER, Vbo);
        const GLint at = glGetAttribLocation(AProgram, "position");
        // With a buffer bound, the null pointer is offset 0 into Vbo, hence the bind before it.
        // Stride 0 means tightly packed triples of floats.
        glVertexAttribPointer(GLuint(at), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(GLuint(at));
        glUniform1f(glGetUniformLocation(AProgram, "time"), ATime);
        if (AInput) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, AInput);
            // A sampler takes the number of the texture unit, 1 for GL_TEXTURE1, not the texture's
            // name.
            glUniform1i(glGetUniformLocation(AProgram, "src"), 1);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, AFbo);
        if (AReadBack) {
            glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, Back.data());
            // A row is 1920 * 4 = 7,680 bytes, a multiple of the default pack alignment of 4, so
            // the rows have no padding. OpenGL delivers the bottom row first: output row 0 is
            // copied from row 1079.
            const size_t row = size_t(W) * 4;
            for (int32_t y = 0; y < H; ++y)
                std::memcpy(AOut.data() + size_t(y) * row, Back.data() + size_t(H - 1 - y) * row, row);
        }
        const GLint res = glGetUniformLocation(AProgram, "resolution");
        glUniform2f(res, float(W), float(H));
        glViewport(0, 0, W, H);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The same program draws twice, so both the resolution uniform and the viewport must
        // change from 1920 x 1080 to 40 x 40 for the preview.
        glUniform2f(res, float(Preview), float(Preview));
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(APreview));
        glViewport(0, 0, Preview, Preview);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    GLuint Gen = 0, Filt = 0, Vbo = 0, GenTex = 0, FiltTex = 0, InTex = 0, GenFbo = 0, FiltFbo = 0;
    std::vector<uint8_t> Back, Flipped, Flipped2;
};

void BM_ShaderChain1080p(benchmark::State& State) {
    std::string display;
    const pid_t xvfb = test::StartPrivateXvfb("640x480x24", {}, display);
    if (xvfb <= 0) {
        State.SkipWithError("no private X server (Xvfb)");
        return;
    }
    // The environment has to be set before Initialize, since the platform plugin and display are
    // chosen when the application starts.
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    UiApplication::Initialize();
    {
        // This inner scope destroys the context before Finalize and before the X server is
        // stopped.
        std::string reason;
        std::unique_ptr<TGLContext> gl = TGLContext::Create(TGLProfile::Compatibility, &reason);
        if (!gl) {
            // Unlike the return above, this path goes on to Finalize and the server's shutdown, as
            // both are already running.
            State.SkipWithError(("no OpenGL context: " + reason).c_str());
        } else {
            TarvoSettings.ApplicationPath = TARVO_BENCH_BUNDLE;
            TNoVisuals visuals;
            SetVisualFactory(&visuals);
            TuFramePoolNew pool;
            SetMainFramePool(&pool);
            // The module types must be registered before AddModule can create one.
            TModuleTypeTable::AddFamily(RegisterVideoModules);
            {
                // The patch has its own scope so that its modules are gone before the frame pool
                // and visual factory are withdrawn.
                TuPatch patch(nullptr);
                auto* gen = dynamic_cast<TpgVideo_OpenGL_Shader*>(patch.AddModule(687, 0, 0));
                auto* filt = dynamic_cast<TpgVideo_OpenGL_Shader*>(patch.AddModule(687, 0, 0));
                for (TpgVideo_OpenGL_Shader* m : {gen, filt}) {
                    m->outWFader->SetValueNoCallBack(W);
                    m->outHFader->SetValueNoCallBack(H);
                }
                gen->sources[stFragment] = Generator;
                filt->sources[stFragment] = Filter;
                std::vector<uint8_t> shown;
                auto paint = [&](TpgVideo_OpenGL_Shader* M) {
                    gl->RenderOffscreen(
                        Preview, Preview, [&] { M->Render(Preview, Preview); }, shown);
                };
                // Mean CPU microseconds for one paint of both modules. The generator paints first,
                // so the frame handed over is the one its outlet holds after that paint.
                auto ours = [&] {
                    const double t0 = CpuUs();
                    for (int i = 0; i < PaintsPerRound; ++i) {
                        paint(gen);
                        // What the wire hands on: the generator's outlet on the filter's image inlet.
                        if (!filt->isfParams.empty())
                            filt->isfParams[0]->EVT->SetBitmapPointer(gen->OutFrame);
                        paint(filt);
                    }
                    return (CpuUs() - t0) / PaintsPerRound;
                };
                TPlainChain plain;
                bool made = false;
                gl->RenderOffscreen(
                    Preview, Preview,
                    [&] { made = plain.Make(gen->sources[stHeader], gen->sources[stVertex]); }, shown);
                // Same unit as ours, but both stages run inside one offscreen pass, where ours
                // opens one for each module. The loop index serves as the time, 0 to 5.
                auto ref = [&](bool AResident) {
                    const double t0 = CpuUs();
                    for (int i = 0; i < PaintsPerRound; ++i)
                        gl->RenderOffscreen(
                            Preview, Preview, [&] { plain.Paint(AResident, float(i)); }, shown);
                    return (CpuUs() - t0) / PaintsPerRound;
                };
                // Unmeasured paints, run before the compiled flags are read and before any timing
                // starts.
                paint(gen);
                paint(filt);
                if (!gen->compiled || !filt->compiled || !made) {
                    State.SkipWithError("a shader does not compile");
                } else {
                    std::vector<double> oursUs, plainUs, residentUs, ratios, residentRatios;
                    for (auto _ : State)
                        for (int r = 0; r < Rounds; ++r) {
                            // The three ways run left to right within a round, so a slow spell of
                            // the machine tends to weigh on both sides of a ratio.
                            const double o = ours(), p = ref(false), g = ref(true);
                            oursUs.push_back(o);
                            plainUs.push_back(p);
                            residentUs.push_back(g);
                            ratios.push_back(o / p);
                            // Turned the other way from the ratio above: plain over resident, so
                            // 12,000 against 3,000 gives 4, and larger means the read-back and
                            // upload cost more.
                            residentRatios.push_back(p / g);
                        }
                    State.counters["ours_us"] = bench::Median(oursUs);
                    State.counters["plain_us"] = bench::Median(plainUs);
                    State.counters["resident_us"] = bench::Median(residentUs);
                    State.counters["ratio_median"] = bench::Median(ratios);
                    State.counters["ratio_min"] = bench::Minimum(ratios);
                    // How much faster the chain is when it stays on the graphics card.
                    State.counters["resident_speedup_median"] = bench::Median(residentRatios);
                    State.counters["resident_speedup_min"] = bench::Minimum(residentRatios);
                }
            }
            // Both globals point at locals of this block and must be cleared before those are
            // destroyed.
            SetMainFramePool(nullptr);
            SetVisualFactory(nullptr);
        }
    }
    // The application closes its display connection while the server is still alive.
    UiApplication::Finalize();
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
}
// One iteration is enough because the body repeats its own rounds; the results to read are the
// counters, not the time of the whole loop.
BENCHMARK(BM_ShaderChain1080p)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
