#pragma once
// The text editor module and its window: "show editor" opens a code editor on
// the lines of the "comma text" value; "&Apply" in the window makes the
// edited lines the module's "comma text". The window keeps its own copy of the
// lines between showings, opens and saves text files through the file
// dialogs, and asks before an edit is thrown away. The "type" list chooses
// the editor's syntax colouring.
//
// Threads: the window lives on the main thread. "show editor" may be pressed
// by a wire on the patch's thread: the press only posts the showing to the
// main queue.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/operators/pgOperators.h"
#include "platform/ui/uUiControl.h"
#include "platform/ui/uUiForm.h"

namespace tarvo {

class TCodeEditor;
class TMemo;
class TMenuBar;
class TuListBox;

// A push button of the window's node tree: a caption ("&" marks the access
// key) on a rounded face; a click runs OnClick.
class TEditorButton : public TRectangle {
  public:
    explicit TEditorButton(std::string ACaption) : Caption(std::move(ACaption)) {
        Fill.Color = 0xFFE1E1E1;
        Stroke.Color = 0xFFADADAD;
        XRadius = YRadius = 3;
        SetCursor(TCursor::crHandPoint);
    }
    void Paint(TCanvas& Canvas) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    std::string Caption;
    std::function<void()> OnClick;
};

// A plain panel of a window's node tree (tool bars, tab rows) under AParent.
TRectangle* MakeWindowPanel(TControl* AParent, TAlphaColor AColor);
// A one-line edit of a tool bar that runs AValidate on Enter and when it loses the focus.
std::unique_ptr<TMemo> MakeValidatingEdit(TForm* AForm, std::function<void()> AValidate);

class TTextEditorForm : public TForm {
  public:
    TTextEditorForm();
    ~TTextEditorForm() override;

    // The editor's lines as a comma text (not strict, as the editor's list is).
    std::string EditorCommaText() const;
    void SetEditorLines(const std::vector<std::string>& Lines);
    std::vector<std::string> EditorLines() const;

    void ApplyBtnClick();
    void FormCloseQuery(bool& CanClose);
    void MenuItemOpenFileClick();
    void MenuItemSaveFileClick();
    void MenuItemSaveFileAsClick();
    void FormShow();
    // The lines differ from the text last shown or applied.
    bool Modified() const;

    std::unique_ptr<TMenuBar> MenuBar;
    std::unique_ptr<TCodeEditor> CodeEditor;
    TControl* StatusBar1 = nullptr;
    TEditorButton* ApplyBtn = nullptr;
    std::string FFileName;
    std::function<void()> FOnApply;
    std::string FOldCommaText;

  private:
    void LayoutEditor();
    void SaveTo(const std::string& Path);
    // FFileName was chosen in a dialog of this window (not taken from a patch).
    bool FChosenHere = false;
};

class TpgText_Editor : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idShow = 1001, idDoShow = 1002;
    ~TpgText_Editor() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void doDblClick() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;

    // Main thread: the window on the current "comma text".
    void doShow();
    void doOnApply();
    // The window, made on first use (main thread).
    TTextEditorForm& Editor();
    bool HasEditor() const { return editor != nullptr; }

    TuButton* showForm = nullptr;
    TuFader* commatext = nullptr;
    TuListBox* langage = nullptr;
    std::string FFileName;

  private:
    void ApplyLanguage();
    std::unique_ptr<TTextEditorForm> editor;
    intptr_t FLanguageId = -1;
};

void TextEditorKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
