#pragma once
// The shader editor window of one shader module: the vertex shader, the
// fragment shader and the header on three tabs of code panes, the
// compilation messages below, and the module's compile, file and help
// actions. The module makes a fresh window at every open request; closing
// hides it and takes the texts into the module without compiling.
//
// Threads: main thread only.
#include <array>
#include <memory>
#include <string>

#include "platform/ui/uUiForm.h"

namespace tarvo {

class TCodeEditor;
class TMemo;
class TEditorButton;
class TpgVideo_OpenGL_Shader;

class TShaderEditorForm : public TForm {
  public:
    static constexpr int32_t WindowWidth = 908, WindowHeight = 641;
    static constexpr float ToolBarHeight = 40, TabHeight = 24, TraceHeight = 143;

    TShaderEditorForm();
    ~TShaderEditorForm() override;

    void FormShow();
    void FormClose();
    void CompileBtnClick();
    void SearchEditValidate();
    void SaveShaderBtnClick();
    void SaveShaderAsBtnClick();
    void OpenShaderBtnClick();
    void HelpBtnClick();
    void SaveWkpBtnClick();

    void SetSource(const std::string& S0, const std::string& S1, const std::string& S2);
    void GetSource(std::string& S0, std::string& S1, std::string& S2) const;
    void SetHeader(const std::string& S3);
    std::string TabText(int32_t ATab) const;
    void SetTabText(int32_t ATab, const std::string& AText);
    // Focus on pane ATab, its tab selected, the caret at the start of line ALine (from 0).
    void SetCaretPosition(int32_t ATabNum, int32_t ALineNum);
    void SelectTab(int32_t ATab);
    int32_t SelectedTab() const { return FTab; }
    void AddTraceLine(const std::string& AText);
    void ClearTrace();
    std::string TraceText() const;
    TCodeEditor* Pane(int32_t ATab) const;

    TControl* ToolBar = nullptr;
    std::unique_ptr<TMemo> SearchEdit;
    TEditorButton *CompileBtn = nullptr, *SaveShaderAsBtn = nullptr, *OpenShaderBtn = nullptr,
                  *SaveShaderBtn = nullptr, *HelpBtn = nullptr, *SaveWkpBtn = nullptr;
    std::unique_ptr<TCodeEditor> ShaderTrace;
    std::array<TEditorButton*, 3> Tabs{};
    std::array<std::unique_ptr<TCodeEditor>, 3> Editor;
    TpgVideo_OpenGL_Shader* ModuleParent = nullptr;

  private:
    void LayoutPanes();
    int32_t FTab = 1;
};

} // namespace tarvo
