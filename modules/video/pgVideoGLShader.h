#pragma once
// "OpenGL Shader": a fragment shader of the user's, with an ISF header whose
// inputs become inlets, drawn on the graphics card; each paint of the GL view
// on the module's panel compiles when asked, reads back the picture of the
// previous draw into a pooled frame for "video out", draws off screen at the
// render size and again into the view as a preview.
//
// Threads: everything here runs on the main thread (the view's paint, the
// panel's timer, the editor, the message handler); the engine thread only
// reads "video out", which Render writes under the patch lock, and walks the
// inlet list, which the ISF scan changes under the patch lock.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/modules/uDroppedFile.h"
#include "engine/modules/uModulePanel.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "modules/video/uISFHeader.h"
#include "platform/gl/uGLShader.h"

namespace tarvo {

class TGLContext;
class TGLView;
class TuButton;
class TuFrame;
class TShaderEditorForm;
class TUiTimer;

// Callback ids of the fixed inlets.
inline constexpr intptr_t ShaderRestartId = 41233;
inline constexpr intptr_t ShaderRenderSizeId = 41235;
inline constexpr intptr_t ShaderFileNameId = 41237;
inline constexpr intptr_t ShaderOpenEditorId = 41238;
// The panel update message's WParam.
inline constexpr intptr_t ShaderPanelUpdateId = 161657793;
// Shader files the "file name" inlet loads are at most this long.
inline constexpr int64_t ShaderFileMaxBytes = 1 << 20;

// Tabs: 0 vertex, 1 fragment, 2 header; entry 3 holds the ISF declarations.
enum TShaderTab : int32_t { stVertex = 0, stFragment = 1, stHeader = 2, stISF = 3 };

// The template texts of new modules, read from the bundle ("" when missing).
std::string ShaderTemplatePath(int32_t ATab);
std::string ReadShaderTemplate(int32_t ATab);
// A shader file named from outside (the "file name" inlet): an absolute ".fs"
// path inside the allowed folders, or empty with the refusal traced on M.
std::string ModuleShaderFilePath(const TuModule& M, const std::string& AText);

class TpgVideo_OpenGL_Shader : public TuModuleWithCtrl, public TOpensDroppedFile {
  public:
    TpgVideo_OpenGL_Shader(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                           bool AIsAbstractModule);
    ~TpgVideo_OpenGL_Shader() override;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void doDblClick() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;

    // The paint step, with the view's context current and its framebuffer
    // bound; APreviewW x APreviewH device pixels of the view.
    void Render(int32_t APreviewW, int32_t APreviewH);
    void CompileShaders();
    // Releases the GL objects of the last compilation (context current).
    void Clear();
    // "video out" empty, the shader clock reset.
    void ClearOut();
    void doResetStartTime();
    // The ISF scan of the fragment shader: inlets and declarations rebuilt.
    void TestContainsISF();
    // kind 0 error, 1 warning, 2 information.
    void ShowShaderMessage(int32_t ATab, int32_t ALine, const std::string& AText, int32_t AKind);

    // Files (the editor's buttons and the "file name" inlet).
    void LoadFile(int32_t ATabNum, const std::string& AFileName);
    // A fragment shader file dropped on the module's box becomes its fragment shader.
    bool TakesDroppedFile(const std::string& AFileName) const override;
    bool OpenDroppedFile(const std::string& AFileName) override;
    void SaveName(int32_t ATabNum, const std::string& AFileName);
    void Save(int32_t ATabNum);
    void SaveAs(int32_t ATabNum);
    void Open(int32_t ATabNum);

    // The editor window.
    void ShowHideShaderSource();
    void CreateAndShowForm();
    void SetFormShaderSource();
    void GetSourceFromEditor();
    TShaderEditorForm* Editor() const { return Form.get(); }

    // Posts the update message to the panel (main window resized).
    void UpdateGLPanel();
    // The panel is shown: Render draws.
    bool PanelShown() const;

    // Fields of the shader clock (main thread).
    double deltaTime = 0, lastProcessTime = 0, currentTime = 0, startTime = 0;
    int32_t CurrentFrameCount = 0;
    bool compiled = false;
    bool needCompile = false;
    std::array<std::string, 4> sources;
    std::string FShaderFileName;

    TuFader *processTime = nullptr, *outWFader = nullptr, *outHFader = nullptr, *videoOut = nullptr,
            *SpeedFader = nullptr, *FileName = nullptr;
    TuButton *openShaderEditor = nullptr, *resetStartTime = nullptr;
    std::vector<TuFader*> isfParams;
    // Messages of the last compilations, in order (what the trace shows too).
    std::vector<std::string> Messages;
    // The last caret request that went to the editor (tab, 0-based line).
    int32_t CaretTab = -1, CaretLine = -1;
    TuFrame* OutFrame = nullptr;
    TuFrame* OutFrameToFlip = nullptr;
    const TuFrame* inFrame = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    void MakeISFControls(const TISFParse& AParse);
    void SetISFUniforms();
    // The render size, bounded by the context's texture limit.
    void RenderSize(int32_t& W, int32_t& H) const;

    std::unique_ptr<TShaderEditorForm> Form;
    std::unique_ptr<TuFrame> FReadBack;
    // An image input turned bottom row first for its upload (GL's rows grow upwards).
    std::unique_ptr<TuFrame> FUploadRows;
    TGLProgram FProgram;
    TGLBuffer FVertexPosition, FVertexSurfacepos;
    TGLUniform FUniDate, FUniTime, FUniTimeDelta, FUniMouse, FUniMouseDown, FUniResolution, FUniFrame,
        FUniBackBuffer, FUniSurfaceSize;
    std::vector<TGLUniform> FUniISF;
    TGLFramebuffer FFramebuffer;
    TGLTexture FFrameTexture;
    std::vector<TGLTexture> FInAudioTexture, FInVideoTexture;
    int32_t FFrameW = 0, FFrameH = 0;
    float FMouseX = 0, FMouseY = 0, FMouseDown = 0;
};

// The panel and its GL view.
class TuOpenGLShaderPanel : public TuModulePanel {
  public:
    TuOpenGLShaderPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuOpenGLShaderPanel() override;
    void TestAndCreateCtrl() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    TpgVideo_OpenGL_Shader* Owner() const;
    TGLView* GLView() const;
    // The timer's tick (tests call it directly).
    void PaintTimerTick();
    int32_t TimerInterval() const;
};

// Every shader module's panel follows the main window's new size.
void UpdateAllShaderGLPanels();
// The shader modules alive, in creation order (main thread).
const std::vector<TpgVideo_OpenGL_Shader*>& ShaderModules();

} // namespace tarvo
