// The script module's editor window on the offscreen platform: opened on the
// module, typed into and closed without compiling, numbered compile messages
// with the caret on the error, the completion file, the filtered object lists,
// the window's shortcuts from the code pane and its file menu through answered
// dialogs, and what the tool bar, tabs and trace pane look like.
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/files/uPackageFiles.h"
#include "core/ini/uTranslate.h"
#include "core/model/uGlobals.h"
#include "modules/script/pgScriptEditor.h"
#include "modules/script/pgScriptFiles.h"
#include "modules/utility/pgTextEditor.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiCodeEditor.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiMemo.h"
#include "platform/ui/uUiMenuBar.h"
#include "platform/ui/uUiSynth.h"
#include "tests/modules/ScriptTestSupport.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

const char* const kInit = "procedure Init;\nbegin\nend;\n";

class ScriptEditor : public ScriptTest {
  protected:
    void SetUp() override {
        ScriptTest::SetUp();
        uitest::EnsureApp();
        UiDialogs::SetResponder([this](const TDialogRequest& R) {
            Asked.push_back(R);
            TDialogAnswer a;
            a.Result = AnswerFile.empty() ? mrCancel : mrOk;
            if (!AnswerFile.empty()) a.Files = {AnswerFile};
            return a;
        });
        // The application's file dialogs, as it installs them.
        ScriptFileDialogs().Open = [](std::string& AName, std::string& AFolder, const std::string& AFilter) {
            std::vector<std::string> files;
            if (!UiDialogs::OpenPanel("", AFolder, AName, AFilter, false, files) || files.empty())
                return false;
            AName = files.front();
            return true;
        };
        ScriptFileDialogs().Save = [](std::string& AName, std::string& AFolder, const std::string& AFilter,
                                      const std::string& AExt) {
            return UiDialogs::SavePanel("", AFolder, AFilter, AExt, AName) && !AName.empty();
        };
    }
    void TearDown() override {
        UiDialogs::SetResponder({});
        ScriptFileDialogs() = {};
        ScriptTest::TearDown();
    }
    TScriptEditorForm& Open(TpgScript* M) {
        M->doDblClick();
        ProcessMessages();
        return *M->ScriptEditor();
    }
    // Typed key by key into the focused code pane.
    static void Type(TScriptEditorForm& F, const std::string& AText) {
        for (char c : AText) {
            const uint16_t key = c == '\n' ? 13 : std::isalnum(uint8_t(c)) ? uint16_t(std::toupper(c)) : 0;
            UiSynth::CodeEditorKey(*F.MemoScript, key, c == '\n' ? 0 : char32_t(c));
        }
    }
    static void Click(TForm& F, TControl* C) {
        const TRectF r = C->AbsoluteRect();
        const TPointF at{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        UiSynth::MouseDown(F, TMouseButton::mbLeft, at);
        UiSynth::MouseUp(F, TMouseButton::mbLeft, at);
        ProcessMessages();
    }
    static std::string ReadBytes(const std::string& Path) {
        std::ifstream f(Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    std::vector<TDialogRequest> Asked;
    std::string AnswerFile;
};

TEST_F(ScriptEditor, OpensEmptyUnderTheCaptionAndClosingKeepsTheTypedTextUncompiled) {
    TpgScript* m = Script("");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ScriptEditor(), nullptr); // made on first use
    // A wire's press on another thread only asks the main thread for the window.
    std::thread([m] { m->CallBack(m, 0, TpgScript::idShowEditor, 0); }).join();
    EXPECT_EQ(m->ScriptEditor(), nullptr);
    Drain(qtMain);
    ASSERT_NE(m->ScriptEditor(), nullptr);
    TScriptEditorForm& f = *m->ScriptEditor();
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(f.Caption(), m->GetCaption());
    EXPECT_TRUE(f.MemoScript->Lines().empty());
    EXPECT_EQ(f.ClientWidth(), 784);
    EXPECT_EQ(f.ClientHeight(), 616);
    EXPECT_EQ(f.FormStyle(), TFormStyle::StayOnTop);
    EXPECT_EQ(f.SelectedTab(), TScriptEditorForm::tabScript);
    EXPECT_FALSE(f.FilterEdit->Visible());
    EXPECT_TRUE(f.ScriptTrace->ReadOnly());
    EXPECT_FALSE(f.MemoScript->ReadOnly());
    EXPECT_EQ(f.MemoScript->Language(), "Pascal");

    Type(f, "procedure Init;\nbegin\nend;");
    EXPECT_EQ(f.MemoScript->Lines(), (std::vector<std::string>{"procedure Init;", "begin", "end;"}));
    f.Close();
    EXPECT_FALSE(f.Visible());
    EXPECT_EQ(m->ScriptSource, "procedure Init;,begin,end;");
    EXPECT_FALSE(m->Compiled()); // closing never compiles

    // The module's own "compile" takes the pane's text (the window still exists).
    f.MemoScript->SetText("procedure Init;\nbegin\n  writeln('x');\nend;\n");
    m->CallBack(m, 0, TpgScript::idCompile, 0);
    EXPECT_TRUE(m->Compiled());
    EXPECT_EQ(m->ScriptSource, "procedure Init;,begin,  writeln('x');,end;");

    // Reopened as it was left, the same window.
    Open(m);
    EXPECT_EQ(m->ScriptEditor(), &f);
    EXPECT_TRUE(f.Visible());
}

TEST_F(ScriptEditor, ACompileErrorGivesTwoNumberedLinesAndTheCaretOnIt) {
    TpgScript* m = Script(kInit);
    ASSERT_TRUE(m->Compiled());
    TScriptEditorForm& f = Open(m);
    f.MemoScript->SetText("procedure Init;\nbegin\n    undeclared := 1;\nend;\n");
    Click(f, f.CompileBtn);
    ASSERT_EQ(m->LastErrorLine(), 3);
    ASSERT_EQ(m->LastErrorColumn(), 5);
    const std::vector<std::string> trace = f.ScriptTrace->Lines();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].rfind("[0] ", 0), 0u);
    EXPECT_NE(trace[0].find("line 3"), std::string::npos);
    EXPECT_EQ(trace[1], "[1] " + Translate("trace_compile_no"));
    int32_t line = -1, col = -1;
    f.MemoScript->CaretPosition(line, col);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(col, 4);
    EXPECT_FALSE(m->Compiled());

    // The counter goes on across compilations and openings; "Compile and Init" too.
    f.Close();
    m->CallBack(m, 0, TpgScript::idCompile, 0); // hidden: nothing written to the pane
    EXPECT_EQ(f.ScriptTrace->Lines().size(), 2u);
    Open(m);
    f.MemoScript->SetText(kInit);
    Click(f, f.CompileInit);
    EXPECT_TRUE(m->Compiled());
    EXPECT_EQ(f.ScriptTrace->Lines().back(), "[2] " + Translate("trace_compile_ok"));
}

TEST_F(ScriptEditor, CompletionComesFromTheBundlesFileOnEveryRequest) {
    const std::string savedPath = TarvoSettings.ApplicationPath;
    TarvoSettings.ApplicationPath = Dir + "/bundle";
    const std::string folder = Dir + "/bundle/Contents/Resources/Templates/Scripts";
    fs::create_directories(folder);
    ReadAllPackageFilesList();
    TpgScript* m = Script(kInit);
    TScriptEditorForm& f = Open(m);

    std::vector<std::string> items{"kept"};
    f.MemoScriptGetCodeCompletion(items);
    EXPECT_EQ(items, std::vector<std::string>{"kept"}); // no file: the list as it came
    EXPECT_TRUE(f.MemoScript->RequestCompletion().empty());
    EXPECT_FALSE(f.MemoScript->CompletionShown());

    std::ofstream(folder + "/CodeCompletion.txt", std::ios::binary) << "CreateParam\r\nGetValue\nwriteln\n";
    ReadAllPackageFilesList();
    f.MemoScript->SetFocus();
    EXPECT_EQ(f.MemoScript->RequestCompletion(),
              (std::vector<std::string>{"CreateParam", "GetValue", "writeln"}));
    EXPECT_TRUE(f.MemoScript->CompletionShown());
    // Read afresh: a changed file shows at the next request.
    std::ofstream(folder + "/CodeCompletion.txt", std::ios::binary) << "SetValue\n";
    EXPECT_EQ(f.MemoScript->RequestCompletion(), std::vector<std::string>{"SetValue"});

    FreePackageFilesList();
    TarvoSettings.ApplicationPath = savedPath;
}

TEST_F(ScriptEditor, TheObjectTabsShowTheAddressesThatHoldTheFilter) {
    TpgScript* m = Script("procedure Init;\nbegin\n  CreateParam('volume', ptDataField);\n"
                          "  CreateParam('pan', ptDataField);\nend;\n");
    ASSERT_EQ(m->ParamCount(), 2);
    m->SetModuleUserName("synth"); // a module is listed under its user name
    TScriptEditorForm& f = Open(m);
    Click(f, f.Tab2);
    EXPECT_EQ(f.SelectedTab(), TScriptEditorForm::tabLocalObjects);
    EXPECT_TRUE(f.FilterEdit->Visible());
    EXPECT_TRUE(f.MemoLocalObjects->Visible());
    EXPECT_FALSE(f.MemoScript->Visible());
    EXPECT_TRUE(f.MemoLocalObjects->ReadOnly());
    // Opening listed the patch's addresses, one a line.
    const std::vector<std::string> all = f.MemoLocalObjects->Lines();
    auto holding = [&](const std::string& AText) {
        std::vector<std::string> out;
        for (const std::string& l : all)
            if (l.find(AText) != std::string::npos) out.push_back(l);
        return out;
    };
    ASSERT_FALSE(holding("volume").empty());
    ASSERT_FALSE(holding("pan").empty());

    const struct {
        const char* Filter;
        std::vector<std::string> Lines;
    } cases[] = {
        {"volume", holding("volume")},
        {"VOLUME", holding("volume")}, // the filter is lower-cased
        {"nothing here", {"no line match the filter"}},
        {"", all},
    };
    for (const auto& c : cases) {
        f.FilterEdit->SetText(c.Filter);
        f.FilterEdit->SetFocus();
        UiSynth::MemoKey(*f.FilterEdit, vkReturn, 0); // validated
        EXPECT_EQ(f.MemoLocalObjects->Lines(), c.Lines) << c.Filter;
        EXPECT_EQ(f.FilterEdit->Text(), c.Filter); // the return key stays out of the edit
    }

    // Global Objects: the module is in no workspace, so nothing matches.
    f.FilterEdit->SetText("volume");
    Click(f, f.Tab3);
    EXPECT_TRUE(f.MemoGlobalObjects->Visible());
    EXPECT_EQ(f.MemoGlobalObjects->Lines(), std::vector<std::string>{"no line match the filter"});
    Click(f, f.Tab1);
    EXPECT_FALSE(f.FilterEdit->Visible());
    EXPECT_TRUE(f.MemoScript->Visible());
}

TEST_F(ScriptEditor, ShortcutsFromTheCodePaneAndTheFileMenuGoThroughTheDialogs) {
    TpgScript* m = Script(kInit, "gone.fastscript");
    fs::remove(m->GetFileName()); // no file to save into: Save asks for one
    TScriptEditorForm& f = Open(m);
    EXPECT_EQ(f.MenuBar->ShortCutOf("File", "Save Script"), "Ctrl+Alt+S");
    EXPECT_EQ(f.MenuBar->ShortCutOf("Compile", "Compile Script"), "Ctrl+F9");
    EXPECT_EQ(f.MenuBar->ShortCutOf("Help", "Editor Help"), "Ctrl+F1");

    f.MemoScript->SetText("procedure Init;\nbegin\n  writeln('a, b');\nend;\n");
    AnswerFile = Dir + "/saved.fastscript";
    UiSynth::CodeEditorKey(*f.MemoScript, 'S', 0, ssCtrl | ssAlt);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Kind, TDialogKind::SaveFile);
    EXPECT_EQ(ReadBytes(Dir + "/saved.fastscript"), "procedure Init;\nbegin\n  writeln('a, b');\nend;\n");
    EXPECT_EQ(m->GetFileName(), Dir + "/saved.fastscript");
    EXPECT_EQ(f.MemoScript->Lines().size(), 4u); // the key went to the menu, not into the text

    // Compile from the pane's shortcut.
    UiSynth::CodeEditorKey(*f.MemoScript, 120, 0, ssCtrl);
    EXPECT_TRUE(m->Compiled());
    EXPECT_EQ(f.ScriptTrace->Lines().back(), "[0] " + Translate("trace_compile_ok"));

    // The "Compile" menu's own click compiles what the pane holds.
    f.MemoScript->SetText("procedure Init;\nbegin\n  writeln('m');\nend;\n");
    ASSERT_TRUE(f.MenuBar->Click("Compile", ""));
    EXPECT_TRUE(m->Compiled());
    EXPECT_NE(m->ScriptSource.find("writeln('m')"), std::string::npos);

    // Open: the chosen file becomes the pane's text.
    const std::string other = File("other.fastscript", "procedure Init;\nbegin\n  writeln('o');\nend;\n");
    AnswerFile = other;
    ASSERT_TRUE(f.MenuBar->Click("File", "Open Script"));
    EXPECT_EQ(Asked.back().Kind, TDialogKind::OpenFile);
    EXPECT_EQ(f.MemoScript->Lines()[2], "  writeln('o');");
    EXPECT_EQ(m->GetFileName(), other);

    // Reload: the file as it is on disk now.
    std::ofstream(other, std::ios::binary) << "procedure Init;\nbegin\n  writeln('r');\nend;\n";
    ASSERT_TRUE(f.MenuBar->Click("File", "Reload Script"));
    EXPECT_EQ(f.MemoScript->Lines()[2], "  writeln('r');");

    // Save As: always asks.
    const size_t asked = Asked.size();
    AnswerFile = Dir + "/copy.fastscript";
    ASSERT_TRUE(f.MenuBar->Click("File", "Save Script As"));
    EXPECT_EQ(Asked.size(), asked + 1);
    EXPECT_EQ(ReadBytes(Dir + "/copy.fastscript"), ReadBytes(other));
}

TEST_F(ScriptEditor, ToolBarTabsAndTracePaneLookAsLaidOut) {
    TpgScript* m = Script(kInit);
    TScriptEditorForm& f = Open(m);
    TUiBitmap shot;
    f.PaintTo(shot);
    auto at = [&](TControl* C, float Dx, float Dy) {
        const TRectF r = C->AbsoluteRect();
        return shot.Pixel(int(r.Left + Dx), int(r.Top + Dy));
    };
    // The tool bar's buttons in their places, the bar's colour between them.
    EXPECT_FLOAT_EQ(f.CompileBtn->AbsoluteRect().Left, 8);
    EXPECT_FLOAT_EQ(f.CompileInit->AbsoluteRect().Left, 80);
    EXPECT_FLOAT_EQ(f.ToolBar->AbsoluteRect().Top, f.MenuBar->Height());
    EXPECT_TRUE(uitest::Near(at(f.CompileBtn, 3, 9), {0xE1, 0xE1, 0xE1, 0xFF}));
    EXPECT_TRUE(uitest::Near(at(f.ToolBar, 76, 13), {0xF0, 0xF0, 0xF0, 0xFF}));
    // The selected tab is lighter than the others, and follows the clicks.
    EXPECT_TRUE(uitest::Near(at(f.Tab1, 3, 11), {0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(uitest::Near(at(f.Tab2, 3, 11), {0xD8, 0xD8, 0xD8, 0xFF}));
    Click(f, f.Tab2);
    f.PaintTo(shot);
    EXPECT_TRUE(uitest::Near(at(f.Tab1, 3, 11), {0xD8, 0xD8, 0xD8, 0xFF}));
    EXPECT_TRUE(uitest::Near(at(f.Tab2, 3, 11), {0xFF, 0xFF, 0xFF, 0xFF}));

    // The trace pane: docked at the bottom, 79 high, black with light text.
    const TRectF tr = f.ScriptTrace->Bounds();
    EXPECT_FLOAT_EQ(tr.Bottom, 616);
    EXPECT_FLOAT_EQ(tr.Bottom - tr.Top, 79);
    f.ScriptTrace->AppendLine("[7] MMMMMMMMMMMMMMMMMMMM");
    TUiBitmap trace;
    f.ScriptTrace->PaintTo(trace);
    ASSERT_EQ(trace.Height(), 79);
    EXPECT_TRUE(uitest::Near(trace.Pixel(trace.Width() / 2, 8), {0, 0, 0, 0xFF}));
    int light = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 120; ++x)
            if (RedOf(trace.Pixel(x, y)) > 160) ++light;
    EXPECT_GT(light, 20);
}

} // namespace
} // namespace tarvo::testing
