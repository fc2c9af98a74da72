/*
 * Shows the three source texts of one shader module in code panes and passes the user's actions on
 * to that module. The constructor builds the buttons, tabs and panes and ends with the fragment
 * tab in front. Texts enter through SetSource, SetHeader or SetTabText and leave through GetSource
 * or TabText; the module pulls them when the window closes, on Compile and on Save Wkp. FTab,
 * changed in SelectTab, decides which text the file buttons act on. Without a ModuleParent those
 * actions leave the module part out.
 */
#include "modules/video/uShaderEditor.h"

#include <algorithm>

#include "modules/script/pgScriptFiles.h"
#include "modules/utility/pgTextEditor.h"
#include "modules/utility/uHelpProcess.h"
#include "modules/video/pgVideoGLShader.h"
#include "platform/ui/uUiCodeEditor.h"
#include "platform/ui/uUiMemo.h"

namespace tarvo {

namespace {

constexpr TAlphaColor ToolBarColor = 0xFFF0F0F0, TabColor = 0xFFD8D8D8, SelectedTabColor = 0xFFFFFFFF;

} // namespace

TShaderEditorForm::TShaderEditorForm() {
    SetCaption("Shader Editor");
    // Above normal windows, centred on the main window, only the system menu.
    SetFormStyle(TFormStyle::StayOnTop);
    PositionKind = TFormPosition::MainFormCenter;
    SetBorderIcons(biSystemMenu);
    FillColor = ToolBarColor;

    TRectangle* bar = MakeWindowPanel(Root(), ToolBarColor);
    ToolBar = bar;
    // Each row ties a caption and a place on the bar to the member that receives the button and
    // the method its click runs, so a new button needs only a row here, a field and a method.
    const struct {
        const char* Caption;
        float X, W;
        TEditorButton** Field;
        void (TShaderEditorForm::*Click)();
    } buttons[] = {
        {"Compile", 8, 177, &CompileBtn, &TShaderEditorForm::CompileBtnClick},
        {"Save Wkp", 336, 89, &SaveWkpBtn, &TShaderEditorForm::SaveWkpBtnClick},
        {"Save Shader", 432, 89, &SaveShaderBtn, &TShaderEditorForm::SaveShaderBtnClick},
        {"Save Shader As", 528, 105, &SaveShaderAsBtn, &TShaderEditorForm::SaveShaderAsBtnClick},
        {"Open Shader", 640, 97, &OpenShaderBtn, &TShaderEditorForm::OpenShaderBtnClick},
        {"Help", 744, 49, &HelpBtn, &TShaderEditorForm::HelpBtnClick},
    };
    for (const auto& b : buttons) {
        auto* btn = new TEditorButton(b.Caption);
        btn->SetBounds(b.X, 8, b.W, 22);
        // The method pointer is copied into the closure because the table is a local of the
        // constructor and is gone by the time of a click.
        btn->OnClick = [this, click = b.Click] { (this->*click)(); };
        btn->SetParent(bar);
        *b.Field = btn;
    }
    SearchEdit = MakeValidatingEdit(this, [this] { SearchEditValidate(); });

    TRectangle* tabs = MakeWindowPanel(Root(), ToolBarColor);
    const char* const captions[] = {"Vertex", "Fragment", "Header"};
    for (int32_t i = 0; i < 3; ++i) {
        auto* t = new TEditorButton(captions[i]);
        // The tabs start at 4, 94 and 184 and are 86 wide, which leaves gaps of 4. They reach from
        // 42 down to 64, where LayoutPanes starts the code panes.
        t->SetBounds(4 + 90.0f * float(i), ToolBarHeight + 2, 86, TabHeight - 2);
        t->OnClick = [this, i] { SelectTab(i); };
        t->SetParent(tabs);
        Tabs[size_t(i)] = t;
        auto e = std::make_unique<TCodeEditor>(this);
        e->SetFontFamily("Courier New");
        e->SetLanguage("GLSL");
        e->SetWordWrap(false);
        Editor[size_t(i)] = std::move(e);
    }
    ShaderTrace = std::make_unique<TCodeEditor>(this);
    ShaderTrace->SetFontFamily("Courier New");
    ShaderTrace->SetReadOnly(true);
    ShaderTrace->SetLineNumbers(false);
    ShaderTrace->SetFolding(false);

    OnResize = [this](TForm*) { LayoutPanes(); };
    OnShow = [this](TForm*) { FormShow(); };
    OnClose = [this](TForm*, TCloseAction& Action) {
        FormClose();
        Action = TCloseAction::caHide;
    };
    SetClientSize(WindowWidth, WindowHeight);
    ShaderTrace->Show();
    // SelectTab uses the tabs and editors without a null check, so it can run only after the loop
    // above has filled both arrays.
    SelectTab(stFragment);
}

TShaderEditorForm::~TShaderEditorForm() = default;

// Returns null for a number outside 0 to 2, and the callers here rely on that instead of checking
// the range again. The form keeps ownership of the pane.
TCodeEditor* TShaderEditorForm::Pane(int32_t ATab) const {
    return ATab >= 0 && ATab < 3 ? Editor[size_t(ATab)].get() : nullptr;
}

// The three editors share one rectangle, since only the selected one is shown. At 908 by 641 it
// runs from 64 to 498 and the trace takes 498 to 641. In a window 150 high, 150 - 143 = 7 is
// raised to 64, so the trace cannot climb over the tabs.
void TShaderEditorForm::LayoutPanes() {
    const float w = float(ClientWidth()), h = float(ClientHeight());
    if (ToolBar) ToolBar->SetBounds(0, 0, w, ToolBarHeight);
    if (SearchEdit) SearchEdit->SetBounds({192, 8, 192 + 137, 8 + 22});
    const float top = ToolBarHeight + TabHeight;
    const float traceTop = std::max(top, h - TraceHeight);
    for (auto& e : Editor)
        if (e) e->SetBounds({0, top, w, traceTop});
    if (ShaderTrace) ShaderTrace->SetBounds({0, traceTop, w, h});
}

void TShaderEditorForm::FormShow() {
    LayoutPanes();
    BringToFront();
    SelectTab(stFragment);
}

void TShaderEditorForm::FormClose() {
    // The texts are kept, never compiled here.
    if (ModuleParent) ModuleParent->GetSourceFromEditor();
}

// Takes the texts before raising needCompile, so that whoever acts on the flag finds the edited
// source. Nothing is compiled inside this call.
void TShaderEditorForm::CompileBtnClick() {
    if (!ModuleParent) return;
    ModuleParent->GetSourceFromEditor();
    ModuleParent->needCompile = true;
}

void TShaderEditorForm::SearchEditValidate() {
    const std::string s = SearchEdit ? SearchEdit->Text() : std::string();
    // The hidden panes get the search text too, so the highlight is already there when another tab
    // is selected.
    for (auto& e : Editor)
        e->SetHighlightText(s);
}

void TShaderEditorForm::SaveShaderBtnClick() {
    if (ModuleParent) ModuleParent->Save(FTab);
}

void TShaderEditorForm::SaveShaderAsBtnClick() {
    if (ModuleParent) ModuleParent->SaveAs(FTab);
}

void TShaderEditorForm::OpenShaderBtnClick() {
    if (ModuleParent) ModuleParent->Open(FTab);
}

void TShaderEditorForm::HelpBtnClick() {
    ShowHelpTopic("shader-editor-panel", false);
}

void TShaderEditorForm::SaveWkpBtnClick() {
    // The module must hold the edited texts before the workspace is written, or the saved
    // workspace would miss the latest edits.
    if (ModuleParent) ModuleParent->GetSourceFromEditor();
    if (ScriptFileDialogs().SaveWorkspace) ScriptFileDialogs().SaveWorkspace();
}

void TShaderEditorForm::SetSource(const std::string& S0, const std::string& S1, const std::string& S2) {
    SetTabText(stVertex, S0);
    SetTabText(stFragment, S1);
    SetTabText(stHeader, S2);
}

void TShaderEditorForm::GetSource(std::string& S0, std::string& S1, std::string& S2) const {
    S0 = TabText(stVertex);
    S1 = TabText(stFragment);
    S2 = TabText(stHeader);
}

void TShaderEditorForm::SetHeader(const std::string& S3) {
    SetTabText(stHeader, S3);
}

std::string TShaderEditorForm::TabText(int32_t ATab) const {
    const TCodeEditor* e = Pane(ATab);
    return e ? e->Text() : std::string();
}

void TShaderEditorForm::SetTabText(int32_t ATab, const std::string& AText) {
    if (TCodeEditor* e = Pane(ATab)) e->SetText(AText);
}

// A number out of range changes nothing, which keeps FTab usable as an index and as the argument
// of Save, SaveAs and Open.
void TShaderEditorForm::SelectTab(int32_t ATab) {
    if (ATab < 0 || ATab > 2) return;
    FTab = ATab;
    for (int32_t i = 0; i < 3; ++i) {
        Tabs[size_t(i)]->Fill.Color = i == ATab ? SelectedTabColor : TabColor;
        i == ATab ? Editor[size_t(i)]->Show() : Editor[size_t(i)]->Hide();
    }
    LayoutPanes();
    Invalidate();
}

// A bad tab number leaves before the window is activated. The tab is selected before the focus is
// set, because the pane may be hidden until then. The line is clamped to the text: with 10 lines,
// 25 becomes 9 and -1 becomes 0, and a count of 0 also gives 0.
void TShaderEditorForm::SetCaretPosition(int32_t ATabNum, int32_t ALineNum) {
    TCodeEditor* e = Pane(ATabNum);
    if (!e) return;
    Activate();
    SelectTab(ATabNum);
    e->SetFocus();
    e->SetCaretPosition(std::clamp(ALineNum, 0, std::max(0, e->LineCount() - 1)), 0);
}

void TShaderEditorForm::AddTraceLine(const std::string& AText) {
    if (ShaderTrace) ShaderTrace->AppendLine(AText);
}

void TShaderEditorForm::ClearTrace() {
    if (ShaderTrace) ShaderTrace->SetText("");
}

std::string TShaderEditorForm::TraceText() const {
    return ShaderTrace ? ShaderTrace->Text() : std::string();
}

} // namespace tarvo
