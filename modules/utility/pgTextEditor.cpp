/*
 * Edits a text in a window of its own, while the patch carries that text as a single comma-text
 * value. Showing the window is posted to the main thread, where doShow copies the value and the
 * file name into the form. Nothing flows back until Apply: it calls FOnApply, and doOnApply then
 * stores the form's lines and file name in the module. The File menu works on the form alone, so
 * opening or saving a file does not change the module by itself. FOldCommaText holds the text last
 * loaded from the value or applied, and the question on closing depends on it.
 */
#include "modules/utility/pgTextEditor.h"

#include <cstdint>

#include "controls/standard/uListbox.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/services/uMessages.h"
#include "engine/commands/uCommandFiles.h"
#include "modules/utility/pgTextFiles.h"
#include "modules/utility/pgUtility.h"
#include "platform/ui/uUiCodeEditor.h"
#include "platform/ui/uUiControl.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiMemo.h"
#include "platform/ui/uUiMenuBar.h"

namespace tarvo {

namespace {

const char* const AllFilesFilter = "All files (*.*)| *.*";
// Fills the combo box and is split again in ApplyLanguage, so an item index means the same name in
// both: index 10 is "Cpp". The pieces are joined into one string, so each but the last must end
// with a comma or two names would merge.
const char* const LanguageItems =
    "Abap,Aes,Apex,Azcli,Bat,Bicep,C,Cameligo,Clojure,CoffeeScript,Cpp,Csharp,Csp,CSS,Cypher,Dart,DockerFile,"
    "Ecl,"
    "Elixir,Flow9,FreeMarker2,Fsharp,Go,Graphql,Handlebars,Hcl,Html,Ini,Java,Javascript,JSON,Julia,Kotlin,"
    "Less,"
    "Lexon,Liquid,Lua,M3,Markdown,Mips,Msdax,MySQL,ObjectiveC,Pascal,PascalLigo,Perl,Pgsql,Php,Pla,PlainText,"
    "Postiats,Powerquery,Powershell,Proto,Pug,Python,Qsharp,R,Razor,Redis,Redshift,RestructuredText,Ruby,"
    "Rust,Sb,"
    "Scala,Scheme,Scss,Shell,Sol,Sparql,SQL,St,Swift,SystemVerilog,Tcl,Twig,TypeScript,Vb,Verilog,Xml,Yaml";
constexpr int32_t InitialLanguage = 50;
// Fits the Apply button, which is 22 high and placed 3 from the top: 3 + 22 + 3 = 28.
constexpr float StatusBarHeight = 28;

// The folder both file dialogs of every editor window start in (main thread).
std::string& DialogFolder() {
    // Empty until a file has been opened or saved in some editor window, then shared by all of
    // them.
    static std::string folder;
    return folder;
}

// Called after the read or write has succeeded, so a failed attempt does not move the dialogs to
// another folder.
void RememberFolderOf(const std::string& Path) {
    DialogFolder() = uFileExtractDir(Path);
}

// The window is no object of the registry: its class name is written out.
void TraceFormException(const std::string& Proc, const std::exception& E) {
    TraceError("OBJECT:TTextEditorForm/nPROC:" + Proc + "/nERROR:" + E.what(), true);
}

} // namespace

TRectangle* MakeWindowPanel(TControl* AParent, TAlphaColor AColor) {
    auto* r = new TRectangle();
    r->Fill.Color = AColor;
    r->Stroke.Kind = TBrushKind::None;
    r->SetParent(AParent);
    return r;
}

// AValidate runs on Return and again when the edit loses the focus, so it must bear being called
// twice for the same text. Both handlers keep a copy of it; whatever it captures has to live as
// long as the returned edit, which the caller owns.
std::unique_ptr<TMemo> MakeValidatingEdit(TForm* AForm, std::function<void()> AValidate) {
    auto edit = std::make_unique<TMemo>(AForm);
    edit->SetWordWrap(false);
    edit->OnKeyDown = [AValidate](TMemo*, uint16_t& Key, char32_t& KeyChar, TShiftState) {
        if (Key != vkReturn) return;
        // Key and character are both cleared so that Return only confirms and puts no line break
        // into the edit.
        Key = 0;
        KeyChar = 0;
        AValidate();
    };
    edit->OnExit = [AValidate](TMemo*) { AValidate(); };
    return edit;
}

void TEditorButton::Paint(TCanvas& Canvas) {
    TRectangle::Paint(Canvas);
    std::string shown;
    // Drops the "&" that marks a shortcut letter and turns a doubled one into a single sign:
    // "&Apply" is drawn as "Apply", "A && B" as "A & B". The ++i inside the condition steps onto
    // the second "&", which is then the one copied; a lone "&" at the end disappears.
    for (size_t i = 0; i < Caption.size(); ++i)
        if (Caption[i] != '&' || (i + 1 < Caption.size() && Caption[i + 1] == '&' && ++i))
            shown += Caption[i];
    Canvas.Fill.Color = claBlack;
    Canvas.FillText(LocalRect(), shown, false, 1, 0, TTextAlign::Center);
}

void TEditorButton::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TRectangle::MouseUp(Button, Shift, X, Y);
    // The button must be released over the control: pressing it, dragging away and letting go
    // cancels the click.
    if (Button == TMouseButton::mbLeft && PointInObjectLocal(X, Y) && OnClick) OnClick();
}

// ---- TTextEditorForm ----

TTextEditorForm::TTextEditorForm() {
    SetCaption("Text Editor");
    // Floats above the normal windows.
    SetFormStyle(TFormStyle::StayOnTop);
    FillColor = 0xFFF0F0F0;
    MenuBar = std::make_unique<TMenuBar>(this);
    const int32_t file = MenuBar->AddMenu("&File");
    MenuBar->AddItem(file, "&Open File", "Ctrl+O", [this] { MenuItemOpenFileClick(); });
    MenuBar->AddItem(file, "S&ave File", "Ctrl+Alt+S", [this] { MenuItemSaveFileClick(); });
    MenuBar->AddItem(file, "Save File &As", "Ctrl+Alt+A", [this] { MenuItemSaveFileAsClick(); });
    CodeEditor = std::make_unique<TCodeEditor>(this);
    CodeEditor->SetFontFamily("Consolas");
    CodeEditor->SetDarkTheme(true);
    CodeEditor->SetLanguage("PlainText");
    CodeEditor->SetWordWrap(false);
    auto* bar = new TRectangle();
    bar->Fill.Color = 0xFFF0F0F0;
    bar->Stroke.Kind = TBrushKind::None;
    bar->SetParent(Root());
    StatusBar1 = bar;
    ApplyBtn = new TEditorButton("&Apply");
    ApplyBtn->SetBounds(8, 3, 80, 22);
    ApplyBtn->OnClick = [this] { ApplyBtnClick(); };
    ApplyBtn->SetParent(bar);
    OnResize = [this](TForm*) { LayoutEditor(); };
    OnShow = [this](TForm*) { FormShow(); };
    OnCloseQuery = [this](TForm*, bool& CanClose) { FormCloseQuery(CanClose); };
    SetClientSize(640, 480);
    // Called directly as well, so the first layout does not depend on SetClientSize raising
    // OnResize.
    LayoutEditor();
    CodeEditor->Show();
}

TTextEditorForm::~TTextEditorForm() = default;

void TTextEditorForm::LayoutEditor() {
    const float w = float(ClientWidth()), h = float(ClientHeight());
    if (MenuBar) MenuBar->Layout();
    const float top = MenuBar ? MenuBar->Height() : 0;
    // The editor takes a rectangle, whose last number is the bottom edge, while the bar below
    // takes a height. In a window 480 high with a menu 20 high, the editor runs from 20 to 452 and
    // the bar fills the rest. In a very low window std::max keeps the bottom from rising above the
    // top: the editor shrinks to nothing and the bar sits right under the menu.
    if (CodeEditor) CodeEditor->SetBounds({0, top, w, std::max(top, h - StatusBarHeight)});
    if (StatusBar1) StatusBar1->SetBounds(0, std::max(top, h - StatusBarHeight), w, StatusBarHeight);
}

std::vector<std::string> TTextEditorForm::EditorLines() const {
    return CodeEditor->Lines();
}

void TTextEditorForm::SetEditorLines(const std::vector<std::string>& Lines) {
    CodeEditor->SetLines(Lines);
}

std::string TTextEditorForm::EditorCommaText() const {
    return JoinCommaText(EditorLines(), false);
}

// Compares texts instead of keeping a flag, so typing a letter and deleting it again counts as no
// change. A file opened from the menu counts as a change if its text differs, and saving to disk
// does not reset this; only Apply or a new doShow does.
bool TTextEditorForm::Modified() const {
    return FOldCommaText != EditorCommaText();
}

void TTextEditorForm::ApplyBtnClick() {
    if (FOnApply) FOnApply();
    // Follows the handler, so if that throws, the text still counts as not applied.
    FOldCommaText = EditorCommaText();
}

void TTextEditorForm::FormCloseQuery(bool& CanClose) {
    CanClose = true;
    if (!Modified()) return;
    const TModalResult r =
        UiDialogs::MessageDlg(Translate("dlg_discard_changes") + " ?", TMsgDlgType::mtConfirmation, mbYesNo,
                              int32_t(TMsgDlgBtn::mbNo));
    // Only an explicit Yes discards the edits; any other way out of the question keeps the window
    // open.
    CanClose = r == mrYes;
}

void TTextEditorForm::MenuItemOpenFileClick() {
    try {
        std::vector<std::string> files;
        if (!UiDialogs::OpenPanel("", DialogFolder(), "", AllFilesFilter, false, files) || files.empty())
            return;
        const std::string path = files.front();
        // The limit is given in MiB, and shifting by 20 makes it bytes: 1 becomes 1048576. The
        // cast comes first so that 2048 or more would not overflow 32 bits. A failed read throws
        // before the text, the name or the caption has been touched.
        SetEditorLines(ReadTextFileLines(path, int64_t(DefaultTextReadLimitMiB) << 20));
        RememberFolderOf(path);
        FFileName = path;
        // From here on "Save File" writes back to this path without the folder test.
        FChosenHere = true;
        SetCaption(uFileExtractName(path));
    } catch (const std::exception& e) {
        TraceFormException("MenuItemOpenFileClick", e);
    }
}

void TTextEditorForm::SaveTo(const std::string& Path) {
    WriteTextFileLines(Path, EditorLines(), true);
}

void TTextEditorForm::MenuItemSaveFileAsClick() {
    try {
        std::string name = FFileName;
        if (!UiDialogs::SavePanel("", FFileName.empty() ? DialogFolder() : uFileExtractDir(FFileName),
                                  AllFilesFilter, "txt", name) ||
            name.empty())
            return;
        // The panel adds the extension to a typed name; a responder's name may still lack one.
        if (uFileExtractName(name).find('.') == std::string::npos) name += ".txt";
        // A typed "notes" has become "notes.txt" by now, while "notes.md" stays as it is. Writing
        // comes before the assignments below, so a failed save leaves the form with its former
        // name.
        SaveTo(name);
        RememberFolderOf(name);
        FFileName = name;
        FChosenHere = true;
        SetCaption(uFileExtractName(name));
    } catch (const std::exception& e) {
        TraceFormException("MenuItemSaveFileAsClick", e);
    }
}

void TTextEditorForm::MenuItemSaveFileClick() {
    // A name that came with a patch is written without asking only inside the
    // folders a patch may write; elsewhere the user confirms it in the dialog.
    const bool mayWrite = FChosenHere || PathInsideFolders(FFileName, CommandAllowedFolders());
    // A file that no longer exists also leads to the dialog, so it is not recreated without
    // asking.
    if (!FFileName.empty() && uFileExists(FFileName) && mayWrite)
        SaveTo(FFileName);
    else
        MenuItemSaveFileAsClick();
}

void TTextEditorForm::FormShow() {
    BringToFront();
    if (CodeEditor) CodeEditor->SetFocus();
}

// ---- TpgText_Editor ----

TpgText_Editor::~TpgText_Editor() = default;

void TpgText_Editor::CreateControls() {
    SetBackColor(Palette(clTextModuleColor));
    DontNeedProcess = true;
    SavedInPreset = LongBoolFalse;
    HasSaveInPresetOptions = LongBoolFalse;
    showForm = TuButton::CreateButton<TuOpButton>(this, "show editor", 0, 0, false);
    showForm->SetFlowType(TRIGGER);
    showForm->DontNeedSave = LongBoolTrue;
    registerControlDirectCallBack(showForm, true, false, true);
    showForm->CallBackID = idShow;
    // A new value waits until the editor is shown again.
    commatext = TuFader::CreateTextField<TuOpFader>(this, "comma text", "", 0, 0);
    commatext->AllowZeroLenAsInput = LongBoolTrue;
    commatext->EVT->MinMaxNoLimit = LongBoolTrue; // every UTF-16 code unit passes
    registerControlNoCallBack(commatext, true, true, true);
    langage = TuListBox::CreateComboBox(this, "type", 0, 0, LanguageItems);
    registerControl(langage, true, false, false);
    // Must directly follow the registration of langage: the index of the control just added serves
    // as its callback id, and CallBack compares WParam with it. Registering another control in
    // between would tie the language change to that one.
    FLanguageId = LengthTabFaders - 1;
    langage->ForceItemIndexNoCallBack(InitialLanguage);
}

// Opening takes two passes through here: idShow posts idDoShow, and that message returns to this
// method on the main thread, where doShow may touch the window. Without a main message handler the
// press has no effect.
void TpgText_Editor::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && WParam == idShow) {
        // The window is the main thread's: the press only asks for it there.
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                            MsgControl, idDoShow, 0, 0);
    } else if (LParam == 0 && WParam == idDoShow) {
        doShow();
    } else if (LParam == 0 && WParam == FLanguageId) {
        ApplyLanguage();
    } else {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TpgText_Editor::doDblClick() {
    doShow();
}

// Creates the window on first use and returns the same one afterwards, so a module whose editor is
// never opened has none.
TTextEditorForm& TpgText_Editor::Editor() {
    if (!editor) {
        editor = std::make_unique<TTextEditorForm>();
        editor->FOnApply = [this] { doOnApply(); };
        // Works only once editor is set, since ApplyLanguage returns at once without a window. It
        // brings in a language chosen before the window existed.
        ApplyLanguage();
    }
    return *editor;
}

void TpgText_Editor::ApplyLanguage() {
    if (!editor || !langage) return;
    const std::vector<std::string> items = SplitCommaText(LanguageItems, true);
    const int32_t i = langage->getItemIndex();
    // No selection (-1) or an index past the list falls back to "PlainText".
    editor->CodeEditor->SetLanguage(i >= 0 && size_t(i) < items.size() ? items[size_t(i)] : "PlainText");
}

// Loads the value anew on each call; this is how a text that arrived by wire in the meantime gets
// into the window.
void TpgText_Editor::doShow() {
    try {
        TTextEditorForm& f = Editor();
        std::string text;
        {
            // The inner block holds the guard just long enough to copy the text; the window work
            // below runs without it.
            TModuleEditGuard g(this);
            text = commatext->EVT->GetText();
        }
        const std::string name = uFileExtractName(FFileName);
        f.SetCaption(name.empty() ? "Text Editor" : name);
        f.FFileName = FFileName;
        f.SetEditorLines(SplitCommaText(text, false));
        // The baseline is the value as loaded, so closing right after showing is compared with
        // what the patch holds.
        f.FOldCommaText = text;
        f.Show();
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "doShow", e);
    }
}

void TpgText_Editor::doOnApply() {
    if (!editor) return;
    // The module learns of a newly opened or saved name here and nowhere else in the window's
    // work; closing without Apply keeps the old one.
    FFileName = editor->FFileName;
    SetWholeText(commatext, editor->EditorCommaText());
}

void TpgText_Editor::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    AIniFile.WriteString(nam, "FILENAME", FFileName);
    TuModule::SaveData(AIniFile, nam);
}

void TpgText_Editor::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::LoadData(AIniFile, nam);
    // The current name is the default, so data without a FILENAME entry leaves it as it is. An
    // open window is not updated; it takes the name at the next doShow.
    FFileName = AIniFile.ReadString(nam, "FILENAME", FFileName);
}

void TextEditorKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgText_Editor>(Out, {894, "TpgText_Editor", "Text Editor", "Texts"});
}

} // namespace tarvo
