#pragma once
// The script module's editor window: the script in a code pane (Pascal
// colouring, completion from the bundle's "CodeCompletion.txt"), the object
// addresses of the module's patch and of its workspace behind a filter, the
// numbered compile messages in a trace pane, and the module's compile, file
// and help actions. Made the first time the module opens it, hidden (never
// freed) when closed, freed with the module. Closing takes the pane's text
// into the module without compiling it.
//
// Threads: main thread only; the module posts what a wire asks of it here.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uUiForm.h"

namespace tarvo {

class TCodeEditor;
class TMemo;
class TMenuBar;
class TEditorButton;
class TpgScript;

class TScriptEditorForm : public TForm {
  public:
    // Tabs of the tab control, in order.
    enum TTab { tabScript, tabLocalObjects, tabGlobalObjects };
    static constexpr int32_t WindowWidth = 784, WindowHeight = 616;
    static constexpr float ToolBarHeight = 26, TabHeight = 24, TraceHeight = 79;

    TScriptEditorForm();
    ~TScriptEditorForm() override;

    void FormShow();
    void FormClose();
    void CompileBtnClick();
    void CompileInitClick();
    void ReloadBtnClick();
    void SelectTab(TTab ATab); // the tabs' clicks
    TTab SelectedTab() const { return FTab; }
    void FilterEditValidate();
    // The items of the completion list (added after what the list already holds).
    void MemoScriptGetCodeCompletion(std::vector<std::string>& AItems);
    void MemoScriptKeyDown(uint16_t& Key, TShiftState Shift);
    // The pane's lines as the module keeps them (strict comma text).
    std::string ScriptCommaText() const;
    void SetScriptCommaText(const std::string& ACommaText);
    void AddTraceLine(const std::string& AText);
    // The error position (line and column from 1) on the code pane, centred.
    void ShowErrorPosition(int32_t ALine, int32_t AColumn);

    std::unique_ptr<TMenuBar> MenuBar;
    TControl* ToolBar = nullptr;
    TEditorButton* CompileBtn = nullptr;
    TEditorButton* CompileInit = nullptr;
    TControl* TabControl = nullptr;
    TEditorButton* Tab1 = nullptr;
    TEditorButton* Tab2 = nullptr;
    TEditorButton* Tab3 = nullptr;
    TControl* BackPanel = nullptr;
    std::unique_ptr<TMemo> FilterEdit;
    TControl* LabelFilter = nullptr;
    std::unique_ptr<TCodeEditor> MemoScript;
    std::unique_ptr<TCodeEditor> MemoGlobalObjects;
    std::unique_ptr<TCodeEditor> MemoLocalObjects;
    std::unique_ptr<TCodeEditor> ScriptTrace;
    TpgScript* ModuleParent = nullptr;

  private:
    void LayoutPanes();
    void Refilter();
    void SetFilterVisible(bool AVisible);
    TTab FTab = tabScript;
};

} // namespace tarvo
