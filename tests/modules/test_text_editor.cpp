// The text editor module with its window on the offscreen platform: showing
// the "comma text", "&Apply" writing it back, the question before an edit is
// thrown away, the file menu through answered dialogs, the syntax colouring
// chosen by "type", and the file name kept in the patch.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "controls/standard/uListbox.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "modules/utility/pgTextEditor.h"
#include "platform/ui/uUiCodeEditor.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiMenuBar.h"
#include "platform/ui/uUiSynth.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

class TextEditor : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        uitest::EnsureApp();
        char tmpl[] = "/tmp/tarvo-editor-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        Root = tmpl;
        if (const char* d = std::getenv("XDG_DOCUMENTS_DIR")) SavedDocs = d, HadDocs = true;
        setenv("XDG_DOCUMENTS_DIR", (Root + "/Documents").c_str(), 1);
        fs::create_directories(Root + "/Documents");
        UiDialogs::SetResponder([this](const TDialogRequest& R) {
            Asked.push_back(R);
            TDialogAnswer a;
            a.Result = Answer;
            if (!AnswerFile.empty()) a.Files = {AnswerFile};
            return a;
        });
        M = dynamic_cast<TpgText_Editor*>(MakeNum(894));
        ASSERT_NE(M, nullptr);
    }
    void TearDown() override {
        UiDialogs::SetResponder({});
        if (HadDocs)
            setenv("XDG_DOCUMENTS_DIR", SavedDocs.c_str(), 1);
        else
            unsetenv("XDG_DOCUMENTS_DIR");
        std::error_code ec;
        fs::remove_all(Root, ec);
        ModulesTest::TearDown();
    }
    // "show editor" pressed by a wire: the window opens on the main thread.
    void Show() {
        M->showForm->SetValue(1, false);
        M->showForm->SetValue(0, false);
        Drain(qtMain);
    }
    void ClickApply() {
        TTextEditorForm& f = M->Editor();
        const TPointF at = f.ApplyBtn->LocalToAbsolute({40, 11});
        UiSynth::MouseDown(f, TMouseButton::mbLeft, at);
        UiSynth::MouseUp(f, TMouseButton::mbLeft, at);
        ProcessMessages();
    }
    static std::string ReadBytes(const std::string& Path) {
        std::ifstream f(Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    TpgText_Editor* M = nullptr;
    std::vector<TDialogRequest> Asked;
    TModalResult Answer = mrOk;
    std::string AnswerFile, Root, SavedDocs;
    bool HadDocs = false;
};

TEST_F(TextEditor, ShowsTheCommaTextAndApplyWritesTheEditBack) {
    EXPECT_FALSE(M->HasEditor()); // no window until it is asked for
    M->commatext->SetTextValue("a,\"b c\"");
    Show();
    ASSERT_TRUE(M->HasEditor());
    TTextEditorForm& f = M->Editor();
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(f.Caption(), "Text Editor");
    EXPECT_EQ(f.ClientWidth(), 640);
    EXPECT_EQ(f.ClientHeight(), 480);
    EXPECT_EQ(f.EditorLines(), (std::vector<std::string>{"a", "b c"}));
    EXPECT_FALSE(f.Modified());
    // The editor lies between the menu bar and the status bar.
    const TRectF r = f.CodeEditor->Bounds();
    EXPECT_GT(r.Top, 0);
    EXPECT_FLOAT_EQ(r.Bottom, f.StatusBar1->Position().Y);
    EXPECT_TRUE(f.CodeEditor->Visible());

    // A new input waits until the editor is shown again.
    M->commatext->SetTextValue("x");
    EXPECT_EQ(f.EditorLines(), (std::vector<std::string>{"a", "b c"}));
    Show();
    EXPECT_EQ(f.EditorLines(), std::vector<std::string>{"x"});

    f.CodeEditor->SetText("one\ntwo, three\n\"q\"\n");
    EXPECT_TRUE(f.Modified());
    ClickApply();
    EXPECT_EQ(M->commatext->EVT->GetText(), "one,\"two, three\",\"\"\"q\"\"\"");
    EXPECT_FALSE(f.Modified());
}

TEST_F(TextEditor, ClosingAfterAnEditAsksAndNoKeepsTheWindow) {
    Show();
    TTextEditorForm& f = M->Editor();
    f.Close(); // nothing edited: no question
    EXPECT_TRUE(Asked.empty());
    EXPECT_FALSE(f.Visible());

    Show();
    f.CodeEditor->SetText("edited\n");
    Answer = mrNo;
    f.Close();
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Kind, TDialogKind::Message);
    EXPECT_EQ(Asked[0].Buttons, mbYesNo);
    EXPECT_EQ(Asked[0].DefaultButton, int32_t(TMsgDlgBtn::mbNo));
    EXPECT_NE(Asked[0].Text.find(" ?"), std::string::npos);
    EXPECT_TRUE(f.Visible());
    Answer = mrYes;
    f.Close();
    EXPECT_FALSE(f.Visible());
    EXPECT_EQ(M->commatext->EVT->GetText(), ""); // the edit is lost

    // After "&Apply" it closes without asking.
    Show();
    f.CodeEditor->SetText("kept\n");
    ClickApply();
    Asked.clear();
    f.Close();
    EXPECT_TRUE(Asked.empty());
    EXPECT_FALSE(f.Visible());
    EXPECT_EQ(M->commatext->EVT->GetText(), "kept");
}

TEST_F(TextEditor, FileMenuOpensAndSavesThroughTheDialogs) {
    Show();
    TTextEditorForm& f = M->Editor();
    EXPECT_EQ(f.MenuBar->ShortCutOf("File", "Open File"), "Ctrl+O");
    EXPECT_EQ(f.MenuBar->ShortCutOf("File", "Save File"), "Ctrl+Alt+S");
    EXPECT_EQ(f.MenuBar->ShortCutOf("File", "Save File As"), "Ctrl+Alt+A");

    // Open: a UTF-16 file with CR LF endings.
    const std::string in = Root + "/Documents/in.txt";
    std::ofstream(in, std::ios::binary) << std::string("\xFF\xFE"
                                                       "x\0\r\0\n\0y\0",
                                                       10);
    AnswerFile = in;
    ASSERT_TRUE(f.MenuBar->Click("File", "Open File"));
    EXPECT_EQ(Asked.back().Kind, TDialogKind::OpenFile);
    EXPECT_EQ(Asked.back().Filter, "All files (*.*)| *.*");
    EXPECT_EQ(f.EditorLines(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(f.Caption(), "in.txt");

    // Save As: a name without extension gets ".txt"; a break after the last line.
    AnswerFile = Root + "/Documents/notes";
    ASSERT_TRUE(f.MenuBar->Click("File", "Save File As"));
    EXPECT_EQ(Asked.back().Kind, TDialogKind::SaveFile);
    EXPECT_EQ(Asked.back().Folder, Root + "/Documents"); // the folder the open dialog left
    EXPECT_EQ(ReadBytes(Root + "/Documents/notes.txt"), "\xEF\xBB\xBFx\ny\n");
    EXPECT_EQ(f.Caption(), "notes.txt");
    // Save: to the same file, no dialog.
    const size_t asked = Asked.size();
    f.CodeEditor->SetText("z\n");
    ASSERT_TRUE(f.MenuBar->Click("File", "Save File"));
    EXPECT_EQ(Asked.size(), asked);
    EXPECT_EQ(ReadBytes(Root + "/Documents/notes.txt"), "\xEF\xBB\xBFz\n");

    // The chosen name reaches the module with "&Apply" and is kept in the patch.
    ClickApply();
    EXPECT_EQ(M->FFileName, Root + "/Documents/notes.txt");
    TuMemIniFile ini("");
    M->SaveData(ini, "M");
    EXPECT_EQ(ini.ReadString("M", "FILENAME", ""), Root + "/Documents/notes.txt");
    auto* loaded = dynamic_cast<TpgText_Editor*>(MakeNum(894));
    loaded->LoadData(ini, "M");
    EXPECT_EQ(loaded->FFileName, Root + "/Documents/notes.txt");
}

TEST_F(TextEditor, AFileNameFromAPatchOutsideTheUsersFoldersIsNotWrittenUnasked) {
    const std::string outside = Root + "/elsewhere.txt";
    std::ofstream(outside) << "theirs";
    TuMemIniFile ini("");
    ini.WriteString("M", "FILENAME", outside);
    M->LoadData(ini, "M");
    Show();
    TTextEditorForm& f = M->Editor();
    EXPECT_EQ(f.Caption(), "elsewhere.txt");
    f.CodeEditor->SetText("mine\n");
    Answer = mrCancel;
    ASSERT_TRUE(f.MenuBar->Click("File", "Save File"));
    ASSERT_FALSE(Asked.empty());
    EXPECT_EQ(Asked.back().Kind, TDialogKind::SaveFile);
    EXPECT_EQ(ReadBytes(outside), "theirs");
}

TEST_F(TextEditor, TypeChoosesTheSyntaxColouring) {
    EXPECT_EQ(M->langage->getItemIndex(), 50);
    EXPECT_FALSE(M->TabFader(M->findFaderIndexByCaption("type")).VisibleByDefault);
    Show();
    TTextEditorForm& f = M->Editor();
    EXPECT_EQ(f.CodeEditor->Language(), "Postiats");
    M->langage->setItemIndex(55); // Python
    Drain(qtMain);
    EXPECT_EQ(f.CodeEditor->Language(), "Python");
    EXPECT_TRUE(TCodeEditor::ColoursLanguage("python"));
    EXPECT_FALSE(TCodeEditor::ColoursLanguage("Postiats"));
}

// The control alone: the string list's line rule, both ways.
TEST(CodeEditorControl, LinesComeBackAsTheyWereGiven) {
    uitest::EnsureApp();
    TForm form;
    TCodeEditor e(&form);
    for (const std::vector<std::string>& lines : std::vector<std::vector<std::string>>{
             {}, {""}, {"a"}, {"a", ""}, {"", "", "b"}, {"\xC3\xA9t\xC3\xA9", "tab\there"}}) {
        e.SetLines(lines);
        EXPECT_EQ(e.Lines(), lines);
    }
    int changes = 0;
    e.OnChange = [&](TCodeEditor*) { ++changes; };
    e.SetText("x");
    EXPECT_GT(changes, 0);
}

} // namespace
} // namespace tarvo::testing
