// Script files: every encoding and line end gives the same source, saving
// names the module and writes UTF-8, reloading recompiles with Init and keeps
// the wires, library scripts saved under old names load from their new files,
// a fixed location is read again only in God mode, and an add-on's script is
// compiled only once its add-on is enabled.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "controls/base/uEnabledAddons.h"
#include "core/base/uPolicies.h"
#include "core/files/uFolders.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/model/uGlobals.h"
#include "modules/script/pgScriptFiles.h"
#include "tests/modules/ScriptTestSupport.h"

namespace tarvo::testing {
namespace {

// A script that compiles and makes one parameter. Its fourth line holds a comma and double quotes,
// the characters that comma text has to quote, so a slip in joining or splitting shows up in the
// caption as well as in the source.
const std::vector<std::string> kLines = {"var p: TParameter;",
                                         "procedure Init;",
                                         "begin",
                                         "  p := CreateParam('gain, \"dB\"', ptDataField);",
                                         "  p.asFloat(0.25);",
                                         "end;"};

// Puts the byte order mark first, then two bytes for each character with a zero high byte, which
// is right only for ASCII. 'v' (0x76) becomes 76 00 when ALittle is set and 00 76 otherwise.
std::string Utf16(const std::string& AText, bool ALittle) {
    std::string out = ALittle ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : AText) { // the sources here are ASCII
        out += ALittle ? c : '\0';
        out += ALittle ? '\0' : c;
    }
    return out;
}

TEST_F(ScriptTest, MarksAndLineEndsGiveTheSameSource) {
    std::string lf, crlf;
    for (const std::string& l : kLines) {
        lf += l + "\n";
        crlf += l + "\r\n";
    }
    // Joined from the bare lines, so a file's last line end must not add an empty line to the
    // source.
    const std::string expected = JoinScriptLines(kLines);
    const struct {
        const char* Name;
        // A std::string because the UTF-16 bytes contain zeros, at which a plain C string would
        // end.
        std::string Bytes;
    } files[] = {{"lf", lf},
                 {"crlf", crlf},
                 {"utf8 mark", "\xEF\xBB\xBF" + crlf},
                 {"utf16le", Utf16(crlf, true)},
                 {"utf16be", Utf16(lf, false)},
                 {"no last line end", lf.substr(0, lf.size() - 1)}};
    for (const auto& f : files) {
        TpgScript* m = Script(f.Bytes, std::string(f.Name) + ".fastscript");
        ASSERT_NE(m, nullptr) << f.Name;
        EXPECT_EQ(m->ScriptSource, expected) << f.Name;
        EXPECT_TRUE(m->Compiled()) << f.Name;
        // The source could match and still be split wrongly for the compiler; the caption shows
        // that the comma and both quotes reached CreateParam intact.
        EXPECT_EQ(m->Param(0)->GetCaption(), "gain, \"dB\"") << f.Name;
    }
}

// Joining and splitting must be exact inverses, since the module holds its source as one comma
// text. The cases are the ones easily lost: empty lines at either end, a comma or quotes inside a
// line, outer spaces and a leading tab.
TEST_F(ScriptTest, TheSourceSurvivesItsCommaText) {
    const std::vector<std::string> cases[] = {
        {""}, {"", ""}, {"a,b", "\"q\"", "  spaced  "}, {"x", ""}, {"\ttab", "end;"}};
    for (const auto& lines : cases)
        EXPECT_EQ(SplitScriptLines(JoinScriptLines(lines)), lines) << JoinScriptLines(lines);
    // One empty line is written as a quoted empty item, so it stays distinct from a list with no
    // lines at all.
    EXPECT_EQ(JoinScriptLines({""}), "\"\"");
}

TEST_F(ScriptTest, SavingNamesTheModuleAndWritesUtf8Lines) {
    TpgScript* m = Script("procedure Init; begin end;");
    ASSERT_NE(m, nullptr);
    const std::string target = Dir + "/Delay Line.fastscript";
    m->SaveName(target, kLines);
    // The caption takes the file name without its folder and extension.
    EXPECT_EQ(m->GetCaption(), "Script [Delay Line]");
    EXPECT_EQ(m->GetFileName(), target);
    std::vector<std::string> back;
    ASSERT_TRUE(ReadScriptFile(target, back));
    EXPECT_EQ(back, kLines);
    EXPECT_EQ(m->ScriptSource, JoinScriptLines(kLines));
    // A file that cannot be written is traced; the module keeps the source.
    TracedLines().clear();
    // The folder does not exist, so the write fails, yet the new line still replaces kLines as the
    // module's source.
    m->SaveName(Dir + "/missing folder/x.fastscript", {"var a: integer;"});
    EXPECT_TRUE(Traced("script file"));
    EXPECT_EQ(m->ScriptSource, JoinScriptLines({"var a: integer;"}));
}

TEST_F(ScriptTest, ReloadRecompilesWithInitAndKeepsTheWires) {
    const std::string path =
        File("reload.fastscript", "var p, q: TParameter;\n"
                                  "procedure Init; begin p := CreateParam('in', ptDataField);\n"
                                  "q := CreateParam('out', ptDataField); end;\n"
                                  "procedure Process; begin q.asFloat(p.asFloat + 1); end;\n");
    auto* m = dynamic_cast<TpgScript*>(patch->AddModule(ScriptModuleNum, 0, 0, path));
    // Both modules run the same file, but only the first is reloaded. The sink keeps the old
    // script, where "in" is parameter 0 and "out" is 1.
    auto* sink = dynamic_cast<TpgScript*>(patch->AddModule(ScriptModuleNum, 0, 0, path));
    ASSERT_TRUE(m && sink);
    ASSERT_TRUE(patch->addConnexion(0, 1, TTout, 1, 0, TTIn));
    // The new text puts "first" ahead of the others, so "in" moves from 0 to 1 and "out" from 1 to
    // 2. A wire kept by number would then leave from "in".
    File("reload.fastscript", "var p, q, r: TParameter;\n"
                              "procedure Init; begin r := CreateParam('first', ptDataField);\n"
                              "p := CreateParam('in', ptDataField); q := CreateParam('out', ptDataField);\n"
                              "p.asFloat(10); end;\n"
                              "procedure Process; begin q.asFloat(p.asFloat * 3); end;\n");
    m->Reload();
    ASSERT_TRUE(m->Compiled());
    ASSERT_EQ(m->ParamCount(), 3);
    Block();
    Block();
    // Init sets "in" to 10 and the new Process multiplies by 3, giving 30. The old Process would
    // have added 1 instead.
    EXPECT_EQ(Get(m, 2), 30);    // Init's value, the new Process
    EXPECT_EQ(Get(sink, 0), 30); // the wire follows "out" to its new number
    // With the file gone, Reload has nothing to read and must name the file in the trace.
    std::filesystem::remove(path);
    TracedLines().clear();
    m->Reload();
    EXPECT_TRUE(Traced("reload.fastscript"));
}

TEST_F(ScriptTest, LibraryScriptsSavedUnderOldNamesLoadFromTheirNewFiles) {
    const std::string saved = TarvoSettings.ApplicationPath;
    // The library folder is looked up under the application path, so this points it at the test's
    // own folder until the end of the test.
    TarvoSettings.ApplicationPath = Dir;
    const std::string lib = Dir + "/Contents/Resources/Modules/Strings";
    std::filesystem::create_directories(lib);
    std::ofstream(lib + "/Get Comma Text Element.script")
        << "var p: TParameter;\nprocedure Init; begin p := CreateParam('element', ptDataField); end;\n";
    // Saved is the path stored in a patch, New the library file expected for it, empty when there
    // is no renaming. Folders with either slash are ignored and so is letter case, but the
    // extension counts: the .fastscript name is not mapped. The two Multi files are not created
    // here, so the mapping goes by name alone.
    const struct {
        const char* Saved;
        const char* New;
    } names[] = {{"/old/Get Comma Text Elt.script", "Get Comma Text Element.script"},
                 {"C:\\old/GET COMMA TEXT ELT.SCRIPT", "Get Comma Text Element.script"},
                 {"get comma text multi.script", "Get Comma Text Multi.script"},
                 {"/x/Get Comma Text Multi Float.script", "Get Comma Text Multi Float.script"},
                 {"/x/Get Comma Text Elt.fastscript", ""}};
    for (const auto& n : names)
        EXPECT_EQ(TpgScript::RenamedLibraryScript(n.Saved), *n.New ? lib + "/" + n.New : std::string())
            << n.Saved;

    TpgScript* m =
        Script("var p: TParameter;\nprocedure Init; begin p := CreateParam('old', ptDataField); end;\n");
    ASSERT_NE(m, nullptr);
    // Changes the stored name but not the source, so the patch is saved with an old library name
    // next to a script whose parameter is "old".
    m->SetFileName("/somewhere/get comma text ELT.script");
    const std::string pat = Dir + "/old.pat";
    ASSERT_TRUE(patch->SavePatch(pat));
    TuPatch loaded(nullptr);
    ASSERT_TRUE(loaded.openPatch(pat));
    auto* l = dynamic_cast<TpgScript*>(loaded.findModuleByIndex(0));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetFileName(), lib + "/Get Comma Text Element.script");
    ASSERT_EQ(l->ParamCount(), 1);
    // "element" comes from the library file; "old" would mean that the source stored in the patch
    // had been used.
    EXPECT_EQ(l->Param(0)->GetCaption(), "element");
    TarvoSettings.ApplicationPath = saved;
}

// A module saved with "fixed location" reads its file again only in God mode,
// which also leaves a copy of what it loaded in the temp folder; otherwise a
// warning and the source kept in the patch.
TEST_F(ScriptTest, AFixedLocationReadsTheFileOnlyInGodMode) {
    const std::string path =
        File("fixed.fastscript", "var p: TParameter;\n"
                                 "procedure Init; begin p := CreateParam('kept', ptDataField); end;\n");
    auto* m = dynamic_cast<TpgScript*>(patch->AddModule(ScriptModuleNum, 0, 0, path));
    ASSERT_NE(m, nullptr);
    TuMemIniFile ini("");
    // Saved while the module still holds the "kept" script. The flag is then set directly in the
    // saved data, and the file is rewritten afterwards, so the caption tells which of the two
    // sources was loaded.
    m->SaveData(ini, "S");
    ini.WriteBool("S", "fixed location", true);
    File("fixed.fastscript", "var p: TParameter;\n"
                             "procedure Init; begin p := CreateParam('from file', ptDataField); end;\n");
    const std::string savedTemp = TarvoSettings.TempPath;
    // A folder of its own, so that the listing below finds nothing but the copies made by this
    // test.
    TarvoSettings.TempPath = Dir + "/private";
    std::filesystem::create_directories(TarvoSettings.TempPath);
    struct Case {
        bool god;
        const char* caption;
    };
    for (const Case& c : {Case{false, "kept"}, Case{true, "from file"}}) {
        SCOPED_TRACE(c.god);
        ExpertPolicy.GodMode = c.god ? LongBoolTrue : 0;
        TracedLines().clear();
        // The file already says "from file" when this module is made from it. Without God mode
        // LoadData therefore has to put the saved "kept" source back in its place.
        auto* l = dynamic_cast<TpgScript*>(patch->AddModule(ScriptModuleNum, 0, 0, path));
        ASSERT_NE(l, nullptr);
        l->LoadData(ini, "S");
        ASSERT_TRUE(l->Compiled());
        ASSERT_EQ(l->ParamCount(), 1);
        EXPECT_EQ(l->Param(0)->GetCaption(), c.caption);
        EXPECT_EQ(Traced(tarvo::Translate("warning_activate_debug_mode")), !c.god);
        // Without God mode the flag is dropped on loading, although the saved data has it set.
        EXPECT_EQ(bool(l->FixedLocation), c.god);
    }
    ExpertPolicy.GodMode = 0;
    // The God-mode copy: "<n>-fixed.fastscript", the source it compiled.
    std::vector<std::string> copies;
    for (const auto& e : std::filesystem::directory_iterator(TarvoSettings.TempPath))
        copies.push_back(e.path().filename().string());
    TarvoSettings.TempPath = savedTemp;
    // Two loads but one copy: the pass without God mode writes none.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies[0].ends_with("-fixed.fastscript")) << copies[0];
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadScriptFile(Dir + "/private/" + copies[0], lines));
    EXPECT_NE(JoinScriptLines(lines).find("from file"), std::string::npos);
}

TEST_F(ScriptTest, AnAddOnScriptIsCompiledOnlyOnceItsAddOnIsEnabled) {
    const std::string saved = TarvoSettings.ApplicationPath;
    TarvoSettings.ApplicationPath = Dir;
    const std::string addons = uFileGetConfigPath() + "/Addons/test";
    std::filesystem::create_directories(addons);
    const std::string path = addons + "/addon.fastscript";
    std::ofstream(path)
        << "var p: TParameter;\nprocedure Init; begin p := CreateParam('x', ptDataField); end;\n";
    auto* m = dynamic_cast<TpgScript*>(patch->AddModule(ScriptModuleNum, 0, 0, path));
    ASSERT_NE(m, nullptr);
    // The script is held back rather than rejected: its source is read and kept, but Init has not
    // run, so there are no parameters.
    EXPECT_FALSE(m->Compiled());
    EXPECT_EQ(m->ParamCount(), 0);
    EXPECT_FALSE(m->ScriptSource.empty());
    // Another add-on enabled, then this one.
    for (const char* enabled : {"tes", "test"}) {
        SetEnabledAddonsService([enabled] { return std::vector<std::string>{enabled}; });
        // A new module for each setting, because the enabled add-ons are consulted when the script
        // is loaded into it.
        auto* e = dynamic_cast<TpgScript*>(patch->AddModule(ScriptModuleNum, 0, 0, path));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Compiled(), std::string(enabled) == "test") << enabled;
    }
    // The service is shared by the whole program, so it is removed before later tests run.
    SetEnabledAddonsService(nullptr);
    TarvoSettings.ApplicationPath = saved;
}

} // namespace
} // namespace tarvo::testing
