/*
 * Builds the script module's editor window and holds the module's own methods that open it,
 * refresh it and compile through it. The pane's text and the module's ScriptSource are two copies
 * of the script: compiling or closing copies the pane into the module, and UpdateEditorFromSource
 * copies the other way. Compilation reads only ScriptSource, so that copy has to come first.
 * ModuleParent links the window back to its module and stays null until OpenScriptEditor sets it,
 * which is why the handlers test it.
 */
#include "modules/script/pgScriptEditor.h"

#include <fstream>

#include "core/files/uPackageFiles.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uTarvoObject.h"
#include "engine/structure/uWorkspace.h"
#include "modules/script/pgScript.h"
#include "modules/script/pgScriptFiles.h"
#include "modules/utility/pgTextEditor.h"
#include "modules/utility/uHelpProcess.h"
#include "platform/ui/uUiCodeEditor.h"
#include "platform/ui/uUiMemo.h"
#include "platform/ui/uUiMenuBar.h"

namespace tarvo {

namespace {

constexpr TAlphaColor ToolBarColor = 0xFFF0F0F0, TabColor = 0xFFD8D8D8, SelectedTabColor = 0xFFFFFFFF;

// A caption on the tool bar.
class TToolLabel : public TControl {
  public:
    explicit TToolLabel(std::string ACaption) : Caption(std::move(ACaption)) {}
    void Paint(TCanvas& Canvas) override {
        Canvas.Fill.Color = 0xFF000000;
        Canvas.FillText(LocalRect(), Caption, false, 1, 0, TTextAlign::Trailing);
    }
    std::string Caption;
};

// The window is no object of the registry: its class name is written out.
void TraceFormException(const std::string& Proc, const std::exception& E) {
    TraceError("OBJECT:TScriptEditorForm/nPROC:" + Proc + "/nERROR:" + E.what(), true);
}

} // namespace

TScriptEditorForm::TScriptEditorForm() {
    SetCaption("Script Editor");
    // Kept above the main window, centred on it, only the system menu.
    SetFormStyle(TFormStyle::StayOnTop);
    PositionKind = TFormPosition::MainFormCenter;
    SetBorderIcons(biSystemMenu);
    FillColor = ToolBarColor;

    MenuBar = std::make_unique<TMenuBar>(this);
    const int32_t file = MenuBar->AddMenu("&File");
    MenuBar->AddItem(file, "&Open Script", "Ctrl+O", [this] {
        if (ModuleParent) ModuleParent->Open();
    });
    MenuBar->AddItem(file, "S&ave Script", "Ctrl+Alt+S", [this] {
        // The pane's lines are passed, not ScriptSource, so edits made since the last compilation
        // are saved too; SaveName then brings ScriptSource up to date with them.
        if (ModuleParent) ModuleParent->Save(MemoScript->Lines());
    });
    MenuBar->AddItem(file, "Save Script &As", "Ctrl+Alt+A", [this] {
        if (ModuleParent) ModuleParent->SaveAs(MemoScript->Lines());
    });
    MenuBar->AddItem(file, "&Reload Script", "", [this] { ReloadBtnClick(); });
    MenuBar->AddItem(file, "Save &Workspace", "Ctrl+S", [] {
        if (ScriptFileDialogs().SaveWorkspace) ScriptFileDialogs().SaveWorkspace();
    });
    // The menu's own click compiles too.
    const int32_t compile = MenuBar->AddMenu("&Compile", [this] { CompileBtnClick(); });
    MenuBar->AddItem(compile, "&Compile Script", "Ctrl+F9", [this] { CompileBtnClick(); });
    MenuBar->AddItem(compile, "Compile and &Init Script", "Ctrl+Shift+F9", [this] { CompileInitClick(); });
    const int32_t help = MenuBar->AddMenu("&Help");
    MenuBar->AddItem(help, "Editor Help", "Ctrl+F1", [] { ShowHelpTopic("script-editor-panel", false); });
    MenuBar->AddItem(help, "Script References Help", "", [] { ShowHelpTopic("scripting", false); });
    MenuBar->AddItem(help, "Tarvo Objects Help", "", [] { ShowHelpTopic("tarvo-objects", false); });

    TRectangle* bar = MakeWindowPanel(Root(), ToolBarColor);
    ToolBar = bar;
    CompileBtn = new TEditorButton("Compile");
    CompileBtn->SetBounds(8, 4, 65, 18);
    CompileBtn->OnClick = [this] { CompileBtnClick(); };
    CompileBtn->SetParent(bar);
    CompileInit = new TEditorButton("Compile and Init");
    CompileInit->SetBounds(80, 4, 105, 18);
    CompileInit->OnClick = [this] { CompileInitClick(); };
    CompileInit->SetParent(bar);
    LabelFilter = new TToolLabel("filter");
    LabelFilter->SetBounds(420, 4, 49, 18);
    LabelFilter->SetParent(bar);
    FilterEdit = MakeValidatingEdit(this, [this] { FilterEditValidate(); });

    TRectangle* back = MakeWindowPanel(Root(), ToolBarColor);
    BackPanel = back;
    TRectangle* tabs = MakeWindowPanel(back, ToolBarColor);
    TabControl = tabs;
    const char* const captions[] = {"Script", "Local Objects", "Global Objects"};
    // Addresses of the three member pointers, so that the loop can fill Tab1 to Tab3. The captions
    // follow the order of TTab, because index i is cast to TTab in the click and SelectTab pairs
    // the same index with a pane.
    TEditorButton** fields[] = {&Tab1, &Tab2, &Tab3};
    for (int i = 0; i < 3; ++i) {
        auto* t = new TEditorButton(captions[i]);
        // A step of 110 with a width of 106 puts the tabs at x = 4, 114 and 224, with a gap of 4
        // between them.
        t->SetBounds(4 + 110.0f * float(i), 2, 106, TabHeight - 2);
        t->OnClick = [this, i] { SelectTab(TTab(i)); };
        t->SetParent(tabs);
        *fields[i] = t;
    }

    // One recipe for all four panes. They share the key handler, so the menu's shortcuts also work
    // from the read-only panes.
    auto pane = [this](bool AReadOnly, const char* ALanguage) {
        auto e = std::make_unique<TCodeEditor>(this);
        e->SetFontFamily("Consolas");
        e->SetDarkTheme(true);
        e->SetLanguage(ALanguage);
        e->SetWordWrap(false);
        e->SetReadOnly(AReadOnly);
        e->OnKeyDown = [this](TCodeEditor*, uint16_t& Key, char32_t, TShiftState Shift) {
            MemoScriptKeyDown(Key, Shift);
        };
        return e;
    };
    MemoScript = pane(false, "Pascal");
    MemoScript->OnGetCompletion = [this](TCodeEditor*, std::vector<std::string>& Items) {
        MemoScriptGetCodeCompletion(Items);
    };
    MemoLocalObjects = pane(true, "Markdown");
    MemoGlobalObjects = pane(true, "Markdown");
    ScriptTrace = pane(true, "PlainText");
    ScriptTrace->SetHighContrastTheme(true);
    ScriptTrace->SetLineNumbers(false);
    ScriptTrace->SetFolding(false);

    OnResize = [this](TForm*) { LayoutPanes(); };
    OnShow = [this](TForm*) { FormShow(); };
    OnClose = [this](TForm*, TCloseAction& Action) {
        FormClose();
        Action = TCloseAction::caHide;
    };
    SetClientSize(WindowWidth, WindowHeight);
    ScriptTrace->Show();
    // Has to come after everything above: SelectTab uses the tab buttons, the three panes, the
    // filter label and the filter edit without testing them for null. Its Refilter returns at once
    // here, as the script tab has nothing to filter.
    SelectTab(tabScript);
}

// Defined here and not in the header, which only forward-declares TMenuBar, TMemo and TCodeEditor:
// their unique_ptr members need the complete types to delete them.
TScriptEditorForm::~TScriptEditorForm() = default;

// Places everything from the client size and the menu's height. The panes and the filter edit use
// the window's coordinates, while the tab strip uses those of BackPanel, hence its 0, 0. With a
// client height of 616 and a menu of height m, the panes run from m + 50 to 537 and the trace
// fills the last 79.
void TScriptEditorForm::LayoutPanes() {
    const float w = float(ClientWidth()), h = float(ClientHeight());
    if (MenuBar) MenuBar->Layout();
    const float top = MenuBar ? MenuBar->Height() : 0;
    if (ToolBar) ToolBar->SetBounds(0, top, w, ToolBarHeight);
    // Lines up with the filter label, which ends at x = 469 on the tool bar; top is added because
    // this edit is not placed relative to the bar.
    if (FilterEdit) FilterEdit->SetBounds({477, top + 4, 477 + 300, top + 4 + 18});
    const float backTop = top + ToolBarHeight;
    // Keeps the trace below the tabs in a very low window. With no menu and h = 100, h - 79 gives
    // 21, above the tabs' lower edge at 50, so 50 is used: the panes get no height, but never a
    // negative one.
    const float traceTop = std::max(backTop + TabHeight, h - TraceHeight);
    if (BackPanel) BackPanel->SetBounds(0, backTop, w, std::max(0.0f, h - backTop));
    if (TabControl) TabControl->SetBounds(0, 0, w, TabHeight);
    const TRectF paneRect{0, backTop + TabHeight, w, traceTop};
    for (TCodeEditor* e : {MemoScript.get(), MemoLocalObjects.get(), MemoGlobalObjects.get()})
        if (e) e->SetBounds(paneRect);
    if (ScriptTrace) ScriptTrace->SetBounds({0, traceTop, w, h});
}

std::string TScriptEditorForm::ScriptCommaText() const {
    return JoinScriptLines(MemoScript->Lines());
}

void TScriptEditorForm::SetScriptCommaText(const std::string& ACommaText) {
    MemoScript->SetLines(SplitScriptLines(ACommaText));
}

void TScriptEditorForm::FormShow() {
    LayoutPanes();
    BringToFront();
}

void TScriptEditorForm::FormClose() {
    // The text is kept, never compiled here.
    if (ModuleParent) ModuleParent->ScriptSource = ScriptCommaText();
}

void TScriptEditorForm::CompileBtnClick() {
    if (!ModuleParent) return;
    // doCompile reads ScriptSource and knows nothing of the pane, so the text is copied first.
    // With false, the parameters' values are saved before the compilation and loaded again after
    // Init has run.
    ModuleParent->ScriptSource = ScriptCommaText();
    ModuleParent->doCompile(false);
}

void TScriptEditorForm::CompileInitClick() {
    if (!ModuleParent) return;
    ModuleParent->ScriptSource = ScriptCommaText();
    // With true no values are carried over: the parameters keep what the script's Init gave them.
    ModuleParent->doCompile(true);
}

void TScriptEditorForm::ReloadBtnClick() {
    // Reads the file again, so pane edits that were not saved are replaced by the file's text,
    // which is then compiled as by Compile and Init.
    if (ModuleParent) ModuleParent->Reload();
}

void TScriptEditorForm::SetFilterVisible(bool AVisible) {
    LabelFilter->SetVisible(AVisible);
    AVisible ? FilterEdit->Show() : FilterEdit->Hide();
}

// The three panes share one rectangle, so one is shown and the others hidden. FTab is set first
// because Refilter reads it to choose the source and the pane.
void TScriptEditorForm::SelectTab(TTab ATab) {
    FTab = ATab;
    TEditorButton* tabs[] = {Tab1, Tab2, Tab3};
    TCodeEditor* panes[] = {MemoScript.get(), MemoLocalObjects.get(), MemoGlobalObjects.get()};
    for (int i = 0; i < 3; ++i) {
        tabs[i]->Fill.Color = i == int(ATab) ? SelectedTabColor : TabColor;
        i == int(ATab) ? panes[i]->Show() : panes[i]->Hide();
    }
    SetFilterVisible(ATab != tabScript);
    LayoutPanes();
    Refilter();
    Invalidate();
}

void TScriptEditorForm::FilterEditValidate() {
    Refilter();
}

// Rebuilds the visible object list from its full source each time, so a shorter filter brings
// lines back. The local list is the text UpdateLocalObjects stored last; the global one is asked
// of the workspace now, and its source stays empty if the parent is no TuWorkspace_panel.
void TScriptEditorForm::Refilter() {
    if (FTab == tabScript || !ModuleParent) return;
    try {
        std::string source;
        if (FTab == tabLocalObjects) {
            source = ModuleParent->LocalTarvoObjectCommaText;
        } else if (auto* w = dynamic_cast<TuWorkspace_panel*>(ModuleParent->GetParentWorkspace())) {
            source = w->TarvoObjectsText();
        }
        std::vector<std::string> lines;
        FilterLinesContaining(lines, source, FilterEdit->Text());
        (FTab == tabLocalObjects ? MemoLocalObjects : MemoGlobalObjects)->SetLines(lines);
    } catch (const std::exception& e) {
        TraceFormException("FilterEditChange", e);
    }
}

void TScriptEditorForm::MemoScriptGetCodeCompletion(std::vector<std::string>& AItems) {
    // Read afresh on every request: the list always names what the file holds now.
    std::string name =
        TarvoSettings.ApplicationPath + "/Contents/Resources/Templates//Scripts/CodeCompletion.txt";
    // Without the file the completion list is left as it came.
    if (!FindFileInPackage(name, false)) return;
    std::ifstream in(name, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The stream is binary, so a line ending in CR LF still carries its CR after getline. An
        // empty line is kept and becomes an empty item.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        AItems.push_back(line);
    }
}

// Only keys pressed with Ctrl, Alt or Command are offered to the menu, so plain typing goes
// straight to the pane. Key is a reference: setting it to 0 tells the pane that the menu has used
// the key, as with Ctrl+F9.
void TScriptEditorForm::MemoScriptKeyDown(uint16_t& Key, TShiftState Shift) {
    // The window's shortcuts work while a pane has the focus.
    if (MenuBar && (Shift & (ssCtrl | ssAlt | ssCommand)) != 0 && MenuBar->DialogKey(Key, Shift)) Key = 0;
}

void TScriptEditorForm::AddTraceLine(const std::string& AText) {
    ScriptTrace->AppendLine(AText);
}

void TScriptEditorForm::ShowErrorPosition(int32_t ALine, int32_t AColumn) {
    MemoScript->SetCaretPosition(std::max(0, ALine - 1), std::max(0, AColumn - 1));
}

// ---- The module's side ----

bool TpgScript::EditorVisible() const {
    return FForm && FForm->Visible();
}

void TpgScript::ShowScriptEditor() {
    if (FForm && FForm->Visible()) {
        FForm->BringToFront();
        return;
    }
    // Reopened as it was left: the pane keeps its text.
    if (FForm) {
        FForm->Show();
        FForm->MemoScript->SetFocus();
        return;
    }
    OpenScriptEditor();
}

void TpgScript::OpenScriptEditor() {
    try {
        // Later calls use the same window again. The module is linked and the text filled in
        // before Show, so the window never appears without its script, and the focus is set once
        // it is shown.
        if (!FForm) FForm = std::make_unique<TScriptEditorForm>();
        UpdateLocalObjects();
        FForm->ModuleParent = this;
        UpdateEditorFromSource();
        FForm->Show();
        FForm->MemoScript->SetFocus();
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "OpenScriptEditor", e);
    }
}

void TpgScript::UpdateEditorFromSource() {
    // May be called from any thread, as LoadFile does: without a window, or away from the main
    // thread, it does nothing.
    if (!FForm || !IsMainThread()) return;
    FForm->SetCaption(GetCaption());
    // Compared as comma text, the form both sides share; equal text leaves the pane untouched.
    if (FForm->ScriptCommaText() != ScriptSource) FForm->SetScriptCommaText(ScriptSource);
}

// Once the window exists, even hidden, its pane's text is what gets compiled and it overwrites
// ScriptSource. Only before that is the module's own source compiled as it stands.
void TpgScript::CompileFromEditor(bool AReinit) {
    if (!FForm) {
        doCompile(AReinit);
        return;
    }
    AReinit ? FForm->CompileInitClick() : FForm->CompileBtnClick();
}

} // namespace tarvo
