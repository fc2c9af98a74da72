// The shader module without a GL context: its inlets, the ISF inlets rebuilt
// with their wires, the texts saved and loaded, the "file name" inlet's
// rules, and the editor window's life.
#include <filesystem>
#include <fstream>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uButton.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/script/pgScriptFiles.h"
#include "modules/video/pgVideoGLShader.h"
#include "modules/video/uShaderEditor.h"
#include "platform/ui/uUiCodeEditor.h"
#include "platform/ui/uUiMemo.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

// The JSON in the leading comment declares the inputs. "level" has a default and "other" has none,
// so the tests can tell a declared default from the plain 0.
const char* const TwoInputs =
    "/*{\n\"INPUTS\": [{\"NAME\": \"level\", \"TYPE\": \"float\", \"DEFAULT\": 0.5},\n"
    "{\"NAME\": \"other\", \"TYPE\": \"float\"}]}*/\nvoid main() { gl_FragColor = vec4(level); }\n";

class ShaderModule : public VideoTest {
  protected:
    void SetUp() override {
        VideoTest::SetUp();
        // The application path is a global setting, so it is kept here and put back in TearDown.
        SavedApp = TarvoSettings.ApplicationPath;
        TarvoSettings.ApplicationPath = TARVO_TEST_BUNDLE;
        TModuleTypeTable::AddFamily(RegisterVideoModules);
    }
    void TearDown() override {
        // The modules are deleted while the path and the VideoTest set-up they were made under are
        // still in place.
        for (TuModule* m : Shaders)
            delete m;
        TarvoSettings.ApplicationPath = SavedApp;
        VideoTest::TearDown();
    }
    // Looks up kind 687 in the module table and makes it through its Create function. The new
    // module is noted in Shaders, which leaves its deletion to TearDown; the result is null when
    // the table has no such kind.
    TpgVideo_OpenGL_Shader* Shader() {
        for (const TModuleKind& k : VideoModuleKinds())
            if (k.Num == 687) {
                auto* m = dynamic_cast<TpgVideo_OpenGL_Shader*>(k.Create(Patch, 0, 0, -1, -1));
                Shaders.push_back(m);
                return m;
            }
        return nullptr;
    }
    // Gives a negative index when no terminal has that caption, which the tests use to show that
    // an inlet is gone.
    static int32_t Term(TuModule* M, const std::string& C) { return M->findFaderIndexByCaption(C); }
    std::vector<TuModule*> Shaders;
    std::string SavedApp;
};

TEST_F(ShaderModule, StartsFromTheTemplatesWithItsFixedInletsAndNeedsACompile) {
    TpgVideo_OpenGL_Shader* m = Shader();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "OpenGL Shader");
    EXPECT_EQ(m->Num, 687);
    EXPECT_TRUE(m->DontNeedProcess);
    EXPECT_TRUE(m->needCompile);
    EXPECT_FALSE(m->compiled);
    for (const char* c : {"process time", "video out", "speed", "restart", "render width", "render height",
                          "open shader editor", "file name"})
        EXPECT_GE(Term(m, c), 0) << c;
    EXPECT_NE(m->sources[stVertex].find("attribute vec3 position;"), std::string::npos);
    EXPECT_NE(m->sources[stVertex].find("attribute vec2 surfacePosAttrib;"), std::string::npos);
    EXPECT_NE(m->sources[stHeader].find("[[PLATFORM]]"), std::string::npos);
    EXPECT_NE(m->sources[stFragment].find("\"INPUTS\""), std::string::npos);
    // The qualified call runs the base version alone and adds "is visible", which proves there is
    // something to remove; the module's own CreateSettings then has to take it out.
    m->TuModuleWithCtrl::CreateSettings(); // what a module with a panel has
    EXPECT_GE(m->GetSettingIndex("is visible"), 0);
    m->CreateSettings();
    EXPECT_LT(m->GetSettingIndex("is visible"), 0);
    // A module enters the shared list once when it is made and leaves it when it is deleted, so
    // the list holds no dangling pointer.
    EXPECT_EQ(std::count(ShaderModules().begin(), ShaderModules().end(), m), 1);
    delete m;
    // The module was deleted by hand, so the list is emptied to keep TearDown from deleting it a
    // second time.
    Shaders.clear();
    EXPECT_EQ(std::count(ShaderModules().begin(), ShaderModules().end(), m), 0);
}

TEST_F(ShaderModule, TheISFScanRebuildsTheInletsAndKeepsWiresByName) {
    // Wires belong to a patch, so both modules are made by this local one and are not entered in
    // Shaders.
    TuPatch patch(nullptr);
    auto* a = dynamic_cast<TpgVideo_OpenGL_Shader*>(patch.AddModule(687, 0, 0));
    auto* b = dynamic_cast<TpgVideo_OpenGL_Shader*>(patch.AddModule(687, 0, 0));
    ASSERT_TRUE(a && b);
    b->sources[stFragment] = TwoInputs;
    // Reads the header in the fragment text, builds one inlet per input into isfParams and writes
    // the matching uniform declarations to sources[stISF].
    b->TestContainsISF();
    ASSERT_EQ(b->isfParams.size(), 2u);
    EXPECT_EQ(b->isfParams[0]->GetCaption(), "level");
    EXPECT_FLOAT_EQ(b->isfParams[0]->EVT->GetValue(), 0.5f);
    EXPECT_EQ(b->sources[stISF], "uniform float level;\nuniform float other;\n");
    // Wires name their modules by index in the patch, not by pointer.
    const int32_t ia = patch.findModuleIndexByModule(a), ib = patch.findModuleIndexByModule(b);
    ASSERT_TRUE(patch.addConnexion(ia, Term(a, "render width"), TTout, ib, Term(b, "level"), TTIn));

    // Recompiled as it is, then with "other" renamed: the wire to "level" stays.
    for (const std::string& text : {std::string(TwoInputs), ReplaceAllText(TwoInputs, "other", "third")}) {
        b->sources[stFragment] = text;
        b->TestContainsISF();
        // The terminal is looked up again after each scan because the inlets were rebuilt and its
        // index may have moved.
        ASSERT_GE(Term(b, "level"), 0);
        EXPECT_TRUE(patch.ConnexionExists(ia, Term(a, "render width"), ib, Term(b, "level"))) << text;
    }
    EXPECT_LT(Term(b, "other"), 0);
    EXPECT_GE(Term(b, "third"), 0);

    // A header without inputs leaves none, and no declarations.
    b->sources[stFragment] = "void main() {}\n";
    b->TestContainsISF();
    EXPECT_TRUE(b->isfParams.empty());
    EXPECT_TRUE(b->sources[stISF].empty());
    EXPECT_LT(Term(b, "level"), 0);
}

// What the person set on an input survives a recompile while the input keeps
// its name and kind; a renamed input or one of another kind starts from its default.
TEST_F(ShaderModule, ARecompileKeepsTheValuesOfTheInputsThatStay) {
    TpgVideo_OpenGL_Shader* m = Shader();
    ASSERT_NE(m, nullptr);
    m->sources[stFragment] = TwoInputs;
    m->TestContainsISF();
    ASSERT_EQ(m->isfParams.size(), 2u);
    // Both values differ from the defaults 0.5 and 0, so a kept value cannot be mistaken for a
    // reset one.
    m->isfParams[0]->SetValue(0.25f, true);
    m->isfParams[1]->SetValue(0.75f, true);
    // Two edits at once: the shader body changes, which must not matter, and "other" goes from
    // float to bool, which must cost it its 0.75.
    const std::string edited = ReplaceAllText(ReplaceAllText(TwoInputs, "vec4(level)", "vec4(level * 0.5)"),
                                              "\"other\", \"TYPE\": \"float\"",
                                              "\"other\", \"TYPE\": \"bool\"");
    m->sources[stFragment] = edited;
    m->TestContainsISF();
    ASSERT_EQ(m->isfParams.size(), 2u);
    EXPECT_FLOAT_EQ(m->isfParams[0]->EVT->GetValue(), 0.25f) << "the same input keeps its value";
    EXPECT_FLOAT_EQ(m->isfParams[1]->EVT->GetValue(), 0.0f) << "an input of another kind starts afresh";
    // The replacement renames the input in the header and in the body alike. "gain" keeps the
    // place and type of "level" but not its 0.25, because values are matched by name.
    m->sources[stFragment] = ReplaceAllText(edited, "level", "gain");
    m->TestContainsISF();
    EXPECT_FLOAT_EQ(m->isfParams[0]->EVT->GetValue(), 0.5f) << "a renamed input takes its default";
}

TEST_F(ShaderModule, EventPressesBetweenPaintsMarkOnePulse) {
    TpgVideo_OpenGL_Shader* m = Shader();
    m->sources[stFragment] = "/*{\n\"INPUTS\": [{\"NAME\": \"a\", \"TYPE\": \"float\"},"
                             "{\"NAME\": \"hit\", \"TYPE\": \"event\"}]}*/\nvoid main() {}\n";
    m->TestContainsISF();
    ASSERT_EQ(m->isfParams.size(), 2u);
    TuFader* hit = m->isfParams[1];
    // An event input gets a callback number made from the first event number and its position in
    // isfParams, here 1. A float input has -1.
    EXPECT_EQ(hit->CallBackID, ISFEventIdFirst + 1);
    EXPECT_EQ(m->isfParams[0]->CallBackID, -1);
    for (int i = 0; i < 3; ++i) {
        hit->SetValue(1, false);
        hit->SetValue(0, false);
    }
    // Runs what the presses queued for the main thread. Three presses leave Tag2 at 1 and not 3:
    // it marks that a pulse is due and does not count presses.
    Drain(qtMain);
    EXPECT_EQ(hit->Tag2, 1);
}

TEST_F(ShaderModule, TheFourKeysAreSavedLoadedAndSavedAlike) {
    TpgVideo_OpenGL_Shader* m = Shader();
    // None of these texts is a template text, so a module that merely kept its starting texts
    // would fail the comparison.
    m->sources[stVertex] = "vertex\ntext\n";
    m->sources[stFragment] = TwoInputs;
    m->sources[stHeader] = "#version 330 compatibility\n// header\n";
    m->FShaderFileName = "/somewhere/bands.fs";
    TuMemIniFile one("");
    m->SaveData(one, "S");
    TpgVideo_OpenGL_Shader* back = Shader();
    // A new module already needs a compile, so the flag is cleared first to show that LoadData
    // sets it.
    back->needCompile = false;
    back->LoadData(one, "S");
    EXPECT_TRUE(back->needCompile);
    TuMemIniFile two("");
    back->SaveData(two, "S");
    for (const char* key : {"VERTEX", "FRAGMENT", "HEADER", "FNAME"}) {
        // The two fallbacks differ on purpose: a key missing from both files would read as "?" and
        // "!" and fail instead of comparing equal.
        EXPECT_EQ(two.ReadString("S", key, "?"), one.ReadString("S", key, "!")) << key;
        EXPECT_FALSE(one.ReadString("S", key, "").empty()) << key;
    }
    EXPECT_EQ(back->sources[stFragment], TwoInputs);
    EXPECT_FALSE(one.ValueExists("S", "file name")) << "the file name inlet is not saved";

    // With the editor open, the texts typed there are saved, compiled or not.
    m->ShowHideShaderSource();
    // Only the pane is changed here, not the module's sources, so the save has to fetch the text
    // from the open editor.
    m->Editor()->SetTabText(stVertex, "typed, not compiled\n");
    TuMemIniFile three("");
    m->SaveData(three, "S");
    EXPECT_EQ(three.ReadString("S", "VERTEX", ""), "typed, not compiled\n");

    // An empty header loads the template header.
    one.WriteString("S", "HEADER", "");
    back->LoadData(one, "S");
    EXPECT_EQ(back->sources[stHeader], ReadShaderTemplate(stHeader));
    EXPECT_FALSE(back->sources[stHeader].empty());
}

TEST_F(ShaderModule, TheFileNameInletLoadsOnlyFragmentFilesInsideTheAllowedFolders) {
    TTempDocuments docs("shader");
    ASSERT_TRUE(docs.Made());
    auto write = [](const std::string& P, const std::string& S) { std::ofstream(P) << S; };
    write(docs.Docs + "/ok.fs", "void main() { gl_FragColor = vec4(1.0); }\n");
    write(docs.Docs + "/notes.txt", "void main() {}\n");
    write(docs.Outside + "/far.fs", "void main() {}\n");
    // Right extension and right folder, but 10 bytes over the limit, so size is the one reason
    // left to refuse it.
    write(docs.Docs + "/big.fs", std::string(ShaderFileMaxBytes + 10, ' '));
    TpgVideo_OpenGL_Shader* m = Shader();
    const std::string before = m->sources[stFragment];
    for (const std::string& refused :
         {docs.Docs + "/notes.txt", docs.Outside + "/far.fs", docs.Docs + "/big.fs",
          docs.Docs + "/missing.fs", docs.Docs + "/../elsewhere/far.fs"}) {
        // Reset before each name, because a new module starts with the flag set and a refused file
        // must leave it clear.
        m->needCompile = false;
        m->FileName->EVT->SetText(refused);
        // Setting the text alone does not stand for an edit: the callback with the inlet's own
        // number is what starts the load.
        m->CallBack(m->FileName, MsgControl, ShaderFileNameId, 0);
        EXPECT_EQ(m->sources[stFragment], before) << refused;
        EXPECT_FALSE(m->needCompile) << refused;
    }
    m->FileName->EVT->SetText(docs.Docs + "/ok.fs");
    m->CallBack(m->FileName, MsgControl, ShaderFileNameId, 0);
    EXPECT_EQ(m->sources[stFragment], "void main() { gl_FragColor = vec4(1.0); }\n");
    EXPECT_TRUE(m->needCompile);
    EXPECT_EQ(m->FShaderFileName, docs.Docs + "/ok.fs");
}

TEST_F(ShaderModule, ShaderFilesAreSavedFromTheEditorsTabAndLoadedIntoATab) {
    TTempDocuments docs("shaderfiles");
    ASSERT_TRUE(docs.Made());
    // The dialogs are shared by all scripts and shaders, so the current set is copied here and put
    // back at the end.
    TScriptFileDialogs saved = ScriptFileDialogs();
    std::vector<std::string> proposed;
    // Replaces the save dialog: it records the name it was offered, checks the filter and
    // extension, and answers with a path in the temporary folder. Returning true means the person
    // accepted.
    ScriptFileDialogs().Save = [&](std::string& AName, std::string&, const std::string& AFilter,
                                   const std::string& AExt) {
        proposed.push_back(AName);
        EXPECT_EQ(AFilter, "Fragment Shader files (*.fs)| *.fs");
        EXPECT_EQ(AExt, "fs");
        AName = docs.Docs + "/mine.fs";
        return true;
    };
    TpgVideo_OpenGL_Shader* m = Shader();
    m->ShowHideShaderSource();
    m->Editor()->SetTabText(stHeader, "// my header\n");
    m->needCompile = false;
    // Saving takes the text from the header tab into the module's sources, writes it to the chosen
    // file and remembers the path, which also becomes the window's caption without its folder.
    m->Save(stHeader); // never saved: the dialog, proposing no name
    ASSERT_EQ(proposed, std::vector<std::string>{""});
    std::ifstream in(docs.Docs + "/mine.fs");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "// my header\n");
    EXPECT_EQ(m->sources[stHeader], "// my header\n");
    EXPECT_EQ(m->FShaderFileName, docs.Docs + "/mine.fs");
    EXPECT_EQ(m->Editor()->Caption(), "[Shader] mine.fs");
    EXPECT_FALSE(m->needCompile) << "saving does not compile";
    m->Editor()->SetTabText(stHeader, "// changed\n");
    m->Save(stHeader); // the known file, no dialog
    EXPECT_EQ(proposed.size(), 1u);
    // SaveAs asks even though the file is known, unlike the Save just before it, which left the
    // number of dialogs at 1.
    m->SaveAs(stHeader);
    EXPECT_EQ(proposed.back(), "mine") << "the name without folder and extension";

    // Loaded into the vertex tab: the text, the pane and a compilation.
    m->LoadFile(stVertex, docs.Docs + "/mine.fs");
    // The file was last written from the header tab, yet it goes into the vertex tab: the tab
    // passed to LoadFile decides, not where the text came from.
    EXPECT_EQ(m->sources[stVertex], "// changed\n");
    EXPECT_EQ(m->Editor()->TabText(stVertex), "// changed\n");
    EXPECT_TRUE(m->needCompile);
    // The replaced Save refers to the local proposed and docs, so it must not outlive this test.
    ScriptFileDialogs() = saved;
}

TEST_F(ShaderModule, TheEditorReopensWithTheTypedTextsAndClosingCompilesNothing) {
    TpgVideo_OpenGL_Shader* m = Shader();
    // A double click opens the editor at once, on the fragment tab.
    m->doDblClick();
    TShaderEditorForm* f = m->Editor();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->SelectedTab(), stFragment);
    EXPECT_EQ(f->ClientWidth(), 908);
    EXPECT_EQ(f->Caption(), "[Shader] ");
    EXPECT_EQ(f->TabText(stVertex), m->sources[stVertex]);
    f->SetTabText(stFragment, "void main() { typed(); }\n");

    // A second request: a fresh window with what was typed in the first.
    m->openShaderEditor->SetValue(1, false);
    // The button leaves its work to the main thread's queue, so the new window exists only after
    // this drain.
    Drain(qtMain);
    ASSERT_NE(m->Editor(), nullptr);
    // The pointer is fetched again because the first window has been replaced and the old pointer
    // must not be used.
    f = m->Editor();
    EXPECT_EQ(f->TabText(stFragment), "void main() { typed(); }\n");
    EXPECT_EQ(m->sources[stFragment], "void main() { typed(); }\n");

    f->SetTabText(stHeader, "// new header\n");
    m->needCompile = false;
    // Closing hands the typed texts to the module and hides the window. The form itself stays, so
    // the compile button can still be pressed through f below.
    f->Close();
    EXPECT_FALSE(f->Visible());
    EXPECT_EQ(m->sources[stHeader], "// new header\n");
    EXPECT_FALSE(m->needCompile) << "closing never compiles";
    f->CompileBtnClick();
    EXPECT_TRUE(m->needCompile);

    // A hidden window: the error goes to the trace; a shown one: the caret goes to it.
    TracedLines().clear();
    m->ShowShaderMessage(stVertex, 4, "[4] error: hidden", 0);
    // -1 means that no caret move is waiting in any tab.
    EXPECT_EQ(m->CaretTab, -1);
    bool traced = false;
    for (const std::string& l : TracedLines())
        traced = traced || l.find("[4] error: hidden") != std::string::npos;
    EXPECT_TRUE(traced);
    f->Show();
    f->SetTabText(stVertex, "a\nb\nc\nd\ne\n");
    m->ShowShaderMessage(stVertex, 4, "[4] error: shown", 0);
    EXPECT_EQ(f->SelectedTab(), stVertex);
    int32_t line = -1, col = -1;
    f->Pane(stVertex)->CaretPosition(line, col);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(col, 0);
    EXPECT_NE(f->TraceText().find("[4] error: shown"), std::string::npos);

    // The search marks the text in the three panes.
    f->SearchEdit->SetText("main");
    f->SearchEditValidate();
    // The fragment pane still holds "void main() { typed(); }", where the word occurs once.
    EXPECT_EQ(f->Pane(stFragment)->HighlightCount(), 1);
}

} // namespace
} // namespace tarvo::testing
