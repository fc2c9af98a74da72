// The internal commands run as scripts against a workspace built in code:
// modules, wires, values, texts, lists, settings, names, undo, patch files,
// the target patch, the workspace documents through their hooks, the folders
// commands may touch, and the answer of every command word to malformed lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/commands_test_support.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using testing::CommandTest;
using testing::TpgCommandProbe;
using testing::TypeCommandProbe;

// Feeds command lines to the interpreter through Run and compares both the workspace they leave
// and the answers they give. Variables and a sender's target patch live on from one Run to the
// next, while Answers holds the lines of the latest Run, so a check on answers has to follow its
// own script directly. Lookups report their own failure first and the command then adds its line,
// which is why many expected lists hold two entries. Files and hooks come into play in the later
// tests, where paths are judged before anything is read, written or called.
TEST_F(CommandTest, ScriptCreatesWiresSetsAndReads) {
    // The script sets no target itself, so modules landing here show that the sender starts out
    // aimed at the first patch of the first rack.
    TuPatch* p = PatchAt(0, 0);
    // A wire end may be named by caption or by control index counted from zero: OUT is 1 and IN is
    // 0, so both link lines describe the same pair.
    Run({"CREATE_MODULE SRC 9701 10 20", "CREATE_MODULE DST 9701 200 20", "CREATE_LINK SRC OUT DST IN",
         "CREATE_LINK SRC 1 DST 0"});
    ASSERT_EQ(p->TabModulesLength(), 2);
    EXPECT_EQ(p->Wires().size(), 1u); // the second link is the same wire
    EXPECT_EQ(Text("LAST_CREATED_MODULE_NAME"), "DST");
    TpgCommandProbe* src = Probe(p, 0);
    EXPECT_EQ(GetModuleVar("SRC"), src);
    EXPECT_EQ(src->GetLeft(), 10);
    EXPECT_EQ(src->GetTop(), 20);

    // A decimal comma is accepted, so 2,5 is stored as 2.5. Quotes keep a text with a space as one
    // argument and preserve its case. Controls are matched without case: COLOUR finds the control
    // whose caption reads back as "colour".
    Run({"SET_VALUE SRC IN 2,5", "GET_VALUE SRC IN VAL_IN", "SET_VALUE SRC MODE 2",
         "SET_STRING_VALUE SRC NAME \"Hello World\"", "GET_STRING_VALUE SRC NAME VAL_NAME",
         "GET_INDEX SRC MODE VAL_IDX", "GET_CAPTION SRC 3 VAL_CAP", "SET_VALUE SRC COLOUR 0"});
    EXPECT_EQ(src->In->EVT->GetValue(), 2.5f);
    EXPECT_DOUBLE_EQ(GetFloatVar("VAL_IN"), 2.5);
    EXPECT_EQ(src->Mode->getItemIndex(), 2);
    EXPECT_EQ(src->Name->EVT->GetText(), "Hello World");
    EXPECT_EQ(Text("VAL_NAME"), "Hello World");
    EXPECT_EQ(GetIntegerVar("VAL_IDX"), 2);
    EXPECT_EQ(Text("VAL_CAP"), "colour");
    EXPECT_TRUE(Answered("Set Value  SRC  COLOUR  0")); // a colour of 0 changes nothing, yet answers

    // An event variable carries its values to another control; the wire moves the outlet.
    Run({"SET_VALUE DST IN VAL_IN"});
    // The third argument was a variable name, not a number: VAL_IN still holds the 2.5 read in the
    // previous Run.
    EXPECT_EQ(Probe(p, 1)->In->EVT->GetValue(), 2.5f);
    // The patch is processed once before the outlet is read; with 2.5 on the inlet the expected
    // outlet value is 3.5.
    p->Process(false);
    Run({"GET_VALUE SRC OUT VAL_OUT"});
    EXPECT_DOUBLE_EQ(GetFloatVar("VAL_OUT"), 3.5);

    // Items are split at commas alone, so the space stays inside "y z" and the text read back
    // equals the one written.
    Run({"SET_COMMATEXT SRC MODE \"x,y z,w\"", "GET_COMMATEXT SRC MODE VAL_LIST",
         "SET_COMMATEXT SRC IN 1,2"});
    EXPECT_EQ(src->Mode->Items(), (std::vector<std::string>{"x", "y z", "w"}));
    EXPECT_EQ(Text("VAL_LIST"), "x,y z,w");
    EXPECT_TRUE(Answered("Set CommaText  SRC  MODE  x,y z,w"));
    for (const std::string& a : Answers) // a fader has no list: neither done nor failed
        EXPECT_EQ(a.find("  IN  "), std::string::npos) << a;

    Run({"SET_SETTING SRC WIDTH 120"});
    EXPECT_EQ(src->panCtrl->GetWidth(), 120);
    EXPECT_TRUE(Answered("Set Settings    SRC  WIDTH  120"));

    // The new name counts from the next line on: both DELETE_LINK lines already address the module
    // as FIRST.
    Run({"RENAME_MODULE SRC FIRST", "DELETE_LINK FIRST OUT DST IN", "DELETE_LINK FIRST OUT DST IN"});
    EXPECT_EQ(src->ModuleUserName(), "FIRST");
    EXPECT_TRUE(p->Wires().empty());
    for (const std::string& a : Answers) // deleting a wire that is gone is no failure
        EXPECT_EQ(a.rfind("Can't", 0), std::string::npos) << a;
    // Renaming without a new name clears the name instead of failing.
    Run({"RENAME_MODULE FIRST"});
    EXPECT_EQ(src->ModuleUserName(), "");
    Run({"DELETE_MODULE DST"});
    EXPECT_EQ(p->TabModulesLength(), 1);
}

TEST_F(CommandTest, AModuleDeletedMeanwhileIsNotFound) {
    // Removal happens in two stages: delModule takes the module out of the patch, and the next
    // Process frees it. The name GONE was registered by the script and must lead nowhere in both
    // stages, or a command would work on a module that is no longer in the patch.
    TuPatch* p = PatchAt(0, 0);
    Run({"CREATE_MODULE GONE 9701 0 0", "SET_VAR KEEP 1"});
    ASSERT_NE(GetModuleVar("GONE"), nullptr);
    ASSERT_TRUE(p->delModule(p->findModuleByIndex(0)));
    EXPECT_EQ(GetModuleVar("GONE"), nullptr); // taken out, not yet freed: gone already
    Run({"SET_VALUE GONE IN 3", "DELETE_MODULE GONE", "RENAME_MODULE GONE X", "CREATE_LINK GONE 0 GONE 0"});
    // The order and number of lines matter here. SET_VALUE reports the failed lookup and then
    // itself, delete and rename give a single line each, and the link line names the unknown
    // module once although both its ends use it.
    EXPECT_EQ(Answers,
              (std::vector<std::string>{"Module GONE not found in Set_Value", "Can't Set Value  GONE  IN  3",
                                        "Can't Delete module (not found)  : GONE",
                                        "Can't Rename module (not found)  : GONE", "Var not found  GONE",
                                        "Can't create/delete link  GONE  0  GONE  0"}));
    p->Process(false); // frees it for good
    Run({"SET_VALUE GONE IN 3"});
    EXPECT_EQ(Answers.front(), "Module GONE not found in Set_Value");
}

TEST_F(CommandTest, UndoRedoSaveAndLoadThePatch) {
    TuPatch* p = PatchAt(0, 0);
    const std::string file = root + "/Patches/one.pat";
    fs::create_directories(root + "/Patches");
    // The undo state is stored while A stands alone. B comes after it, so undo goes back to one
    // module and redo returns to two.
    Run({"CREATE_MODULE A 9701 0 0", "STORE_FOR_UNDO", "CREATE_MODULE B 9701 0 0"});
    ASSERT_EQ(p->TabModulesLength(), 2);
    Run({"UNDO_PATCH"});
    EXPECT_EQ(p->TabModulesLength(), 1);
    Run({"REDO_PATCH"});
    EXPECT_EQ(p->TabModulesLength(), 2);
    // The 7 is set before saving so that the value found after loading can only have come from the
    // file, the patch having been cleared in between.
    Run({"SET_VALUE B IN 7", "SAVE_PATCH \"" + file + "\"", "CLEAR_PATCH"});
    ASSERT_TRUE(fs::exists(file));
    EXPECT_TRUE(p->TPatchModel::IsEmpty());
    // Found by its name below the application root when its path is wrong.
    Run({"LOAD_PATCH \"/nowhere/one.pat\""});
    ASSERT_EQ(p->TabModulesLength(), 2);
    EXPECT_EQ(Probe(p, 1)->In->EVT->GetValue(), 7);
    EXPECT_TRUE(Answers.empty());
    // RENAME_PATCH gives the patch its file, and CLEAR_PATCH keeps that file name, so RELOAD_PATCH
    // still knows what to read.
    Run({"RENAME_PATCH \"" + file + "\"", "CLEAR_PATCH", "RELOAD_PATCH"});
    EXPECT_EQ(p->TabModulesLength(), 2);
    // An unquoted argument is turned to upper case, as the answer shows. The failed load leaves
    // the two modules in place, which the group below relies on: 2 + 2 = 4.
    Run({"LOAD_PATCH missing.pat"});
    EXPECT_EQ(Answers, (std::vector<std::string>{"The file MISSING.PAT doesn't exist"}));
    // A group adds the file's modules to what is there.
    Run({"ADD_GROUP \"" + file + "\" 300 40"});
    EXPECT_EQ(p->TabModulesLength(), 4);
}

TEST_F(CommandTest, TargetPatchPositionsCountFromZeroAndReachTheFirstPatch) {
    // The rows run in order and each starts from the target the row before it left. The rows
    // marked unchanged therefore expect the patch set by the third row, and moving a row changes
    // what the later ones must expect.
    const std::vector<std::pair<std::string, TuPatch*>> cases = {
        {"SET_TARGET_PATCH 1 1", PatchAt(1, 1)},
        {"SET_TARGET_PATCH 0 0", PatchAt(0, 0)},
        {"SET_TARGET_PATCH 1 0", PatchAt(1, 0)},
        {"SET_TARGET_PATCH 2 0", PatchAt(1, 0)}, // no third rack: unchanged
        {"SET_TARGET_PATCH 0 2", PatchAt(1, 0)}, // no third patch: unchanged
        {"SET_TARGET_PATCH 0", PatchAt(1, 0)},   // one position names a module
        {"SET_TARGET_PATCH SENDER_PATCH", PatchAt(1, 0)},
        {"SET_TARGET_PATCH PARENT_PATCH", PatchAt(1, 0)}, // a top patch has no holder
    };
    for (const auto& [line, want] : cases) {
        Run({line});
        EXPECT_EQ(GetTargetPatch(Sender), want) << line;
    }
    // Run once more by itself because Answers covers the latest Run; with a single argument, 0 is
    // looked up as a module name.
    Run({"SET_TARGET_PATCH 0"});
    EXPECT_TRUE(Answered("Can't find the module : 0"));

    // Into a sub-patch by its name, a module inside it, and back out.
    Run({"SET_TARGET_PATCH 0 0", "CREATE_MODULE INNER 6 0 0"});
    // Module type 6 is a sub-patch: it sits in the outer patch as a module and owns a patch that
    // can itself become the target.
    auto* sub = dynamic_cast<TpgSub_Patch*>(PatchAt(0, 0)->findModuleByIndex(0));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->ModuleUserName(), "INNER");
    Run({"SET_TARGET_PATCH INNER", "CREATE_MODULE DEEP 9701 0 0"});
    EXPECT_EQ(GetTargetPatch(Sender), sub->patch());
    EXPECT_EQ(sub->patch()->TabModulesLength(), 1);
    // The outer patch finds the inner module by its name.
    Run({"SET_TARGET_PATCH PARENT_PATCH", "SET_VALUE DEEP IN 4"});
    EXPECT_EQ(GetTargetPatch(Sender), PatchAt(0, 0));
    EXPECT_EQ(Probe(sub->patch(), 0)->In->EVT->GetValue(), 4);
    // Each sender keeps its own target.
    EXPECT_EQ(GetTargetPatch(Sender + 1), nullptr);
    // A target patch removed from its rack is no target any more.
    Run({"SET_TARGET_PATCH 1 1"});
    // The sender's variable still refers to the patch when it leaves the rack. The lookup has to
    // notice this before CLEAR_PATCH acts, so the answer names the sender's number first and the
    // command's failure second.
    List.mainWorkspace->Racks()[1]->RemovePatch(PatchAt(1, 1));
    Run({"CLEAR_PATCH"});
    EXPECT_EQ(Answers, (std::vector<std::string>{"Var patch not found  " + std::to_string(Sender),
                                                 "Can't Clear Patch : the TARGET_PATCH not defined"}));
}

// Every command word against lines it cannot carry out.
TEST_F(CommandTest, MalformedLinesAnswerTheirFailure) {
    // M has to survive the whole table: rows such as CREATE_PLUGIN M and SET_VALUE M 99 1 depend
    // on it. CLEAR_PATCH and the undo rows leave it alone because they run without a target.
    Run({"CREATE_MODULE M 9701 0 0"});
    struct Case {
        std::string Line;
        bool WithTarget;
        std::vector<std::string> Want; // the answers, in order
    };
    // Arguments left out still keep their separators, hence the trailing spaces in some answers.
    // An unknown control name is reported by the lookup, while an unknown index such as 99 gives
    // just the command's failure. SET_VALUE M IN ABC is a special case: the unknown variable is
    // reported, yet the command answers as carried out.
    const std::vector<Case> cases = {
        {"SET_VALUE", true, {"Module  not found in Set_Value", "Can't Set Value      "}},
        {"SET_VALUE M NOPE 1", true, {"Var not found  NOPE", "Can't Set Value  M  NOPE  1"}},
        {"SET_VALUE M 99 1", true, {"Can't Set Value  M  99  1"}},
        {"SET_VALUE M IN 1", false, {"Var patch not found  1", "Can't Set Value  M  IN  1"}},
        {"GET_VALUE X IN V", true, {"Module X not found in Get_Value", "Can't get value  X  IN  V"}},
        {"GET_STRING_VALUE X IN V",
         true,
         {"SET_VAR String  V=", "Module X not found in Get_Value_String",
          "Can't Get String Value  X  IN  V"}},
        {"SET_STRING_VALUE X IN T",
         true,
         {"Module X not found in Set_String_Value", "Can't Set String Value  X  IN  T"}},
        {"SET_COMMATEXT X IN T",
         true,
         {"Module X not found in Set_CommaText", "Can't Set CommaText value  X  IN  T"}},
        {"GET_COMMATEXT M IN V", true, {"Parameter IN is not a list box", "Can't get CommaText  M  IN  V"}},
        {"GET_COMMATEXT X IN V",
         true,
         {"Module X not found in Get_CommaTxt", "Can't get CommaText  X  IN  V"}},
        {"GET_INDEX X IN V", true, {"Module X not found in Get_Index", "Can't get index  X  IN  V"}},
        {"GET_INDEX M NOPE V", true, {"Can't get index  M  NOPE  V"}},
        {"GET_CAPTION M IN V", true, {"Var not found  IN", "Can't get caption  M  IN  V"}},
        {"SET_VALUE M IN ABC", true, {"Var not found  ABC", "Set Value  M  IN  ABC"}},
        {"GET_CAPTION M 99 V", true, {"Can't get caption  M  99  V"}},
        {"GET_CAPTION X 0 V", true, {"Module X not found in Get_Caption", "Can't get caption  X  0  V"}},
        {"SET_SETTING M WIDTH 1", false, {"Var patch not found  1", "Can't Set Settings  M  WIDTH  1"}},
        {"SET_LAYOUT M WIDTH 1", false, {"Var patch not found  1", "Can't Set Settings  M  WIDTH  1"}},
        {"CREATE_MODULE N 9701 0 0",
         false,
         {"Var patch not found  1", "Can't Create module : the TARGET_PATCH not defined"}},
        {"CREATE_MODULE N 9701 0 0 nofile.usr",
         true,
         {"Var not found  NOFILE.USR", "The file NOFILE.USR doesn't exist"}},
        {"RECREATE_MODULE X", true, {"Can't Recreate module (not found)  : X"}},
        {"CREATE_PLUGIN M 0 0 x.plug", true, {"Can't Create plugin module (already exists)  : M"}},
        {"CREATE_PLUGIN P 0 0 x.plug", true, {"Create plugin  : X.PLUG", "The file X.PLUG doesn't exist"}},
        {"RENAME_MODULE X Y", true, {"Can't Rename module (not found)  : X"}},
        {"DELETE_MODULE X", true, {"Can't Delete module (not found)  : X"}},
        {"DELETE_MODULE X",
         false,
         {"Var patch not found  1", "Can't Delete module : the TARGET_PATCH not defined"}},
        {"SELECT_MODULE X", true, {"Can't Select Module (not found) : X"}},
        {"CREATE_LINK M OUT X IN", true, {"Can't create/delete link  M  OUT  X  IN"}},
        {"DELETE_LINK M", true, {"Can't create/delete link  M      "}},
        {"CLEAR_PATCH",
         false,
         {"Var patch not found  1", "Can't Clear Patch : the TARGET_PATCH not defined"}},
        {"STORE_FOR_UNDO",
         false,
         {"Var patch not found  1", "Can't Store for Undo Patch : the TARGET_PATCH not defined"}},
        {"UNDO_PATCH", false, {"Var patch not found  1", "Can't Undo Patch : the TARGET_PATCH not defined"}},
        {"REDO_PATCH", false, {"Var patch not found  1", "Can't Redo Patch : the TARGET_PATCH not defined"}},
        {"LOAD_PATCH A",
         false,
         {"Var patch not found  1", "Can't Load Patch : the TARGET_PATCH not defined"}},
        {"RENAME_PATCH A",
         false,
         {"Var patch not found  1", "Can't Rename Patch : the TARGET_PATCH not defined"}},
        {"ADD_GROUP A 0 0",
         false,
         {"Var patch not found  1", "Can't Add Group : the TARGET_PATCH not defined"}},
        {"ADD_GROUP nothing.pat 0 0", true, {"The file NOTHING.PAT doesn't exist"}},
        {"SAVE_PATCH A",
         false,
         {"Var patch not found  1", "Can't Save Patch : the TARGET_PATCH not defined"}},
        {"RELOAD_PATCH",
         false,
         {"Var patch not found  1", "Can't Reload Patch : the TARGET_PATCH not defined"}},
        {"PROMPT_FOR_SAVE", false, {"Var patch not found  1"}},
        {"LOAD_WORKSPACE a.wkp", true, {"Can't Load Workspace : not available"}},
        {"LOAD_RACK a.rck", true, {"Can't Load Rack : not available"}},
        {"SAVE_WORKSPACE", true, {"Can't Save Workspace : not available"}},
        {"INPUT_QUERY_VALUE P V 1", true, {"Can't Input Query : not available"}},
        {"INPUT_QUERY_STRING P V 1", true, {"Can't Input Query : not available"}},
        {"INPUT_QUERY_LIST C L A,B V", true, {"Can't Input Query List : not available"}},
        {"PAUSE", true, {}},
        {"END_TEMPLATE", true, {}},
        {"SET_VAR", true, {"SET_VAR String  ="}},
        {"SET_TARGET_PATCH NOPE", true, {"Var not found  NOPE", "Can't find the module : NOPE"}},
        {"CREATE_UID", true, {}},
    };
    for (const Case& c : cases) {
        // The target is set anew for each row, so a row cannot inherit a target that an earlier
        // one changed or dropped. Sender 1 is the number that appears in the "Var patch not found"
        // answers.
        SetTargetPatchVar(1, c.WithTarget ? PatchAt(0, 0) : nullptr, false);
        std::vector<std::string> got = Run({c.Line}, 1);
        // The identifier's text cannot be written into the table, so the row's Want stays empty
        // and just the beginning of the second answer is compared.
        if (c.Line == "CREATE_UID") {
            ASSERT_EQ(got.size(), 2u);
            EXPECT_EQ(got[1].rfind("Create UID  =M", 0), 0u);
            continue;
        }
        EXPECT_EQ(got, c.Want) << c.Line;
        // A line that cannot be carried out is reported through the answers; nothing may reach the
        // error list.
        EXPECT_TRUE(Errors.empty()) << c.Line;
    }
    // The table names every command word.
    for (const char* w : {"SET_VAR",           "SET_TARGET_PATCH", "SET_VALUE",          "GET_VALUE",
                          "GET_STRING_VALUE",  "SET_STRING_VALUE", "SET_COMMATEXT",      "GET_COMMATEXT",
                          "GET_INDEX",         "SET_LAYOUT",       "SET_SETTING",        "CREATE_MODULE",
                          "RECREATE_MODULE",   "CREATE_PLUGIN",    "RENAME_MODULE",      "DELETE_MODULE",
                          "GET_CAPTION",       "CREATE_LINK",      "DELETE_LINK",        "CLEAR_PATCH",
                          "STORE_FOR_UNDO",    "UNDO_PATCH",       "REDO_PATCH",         "LOAD_PATCH",
                          "RENAME_PATCH",      "ADD_GROUP",        "SAVE_PATCH",         "RELOAD_PATCH",
                          "PROMPT_FOR_SAVE",   "LOAD_WORKSPACE",   "LOAD_RACK",          "SAVE_WORKSPACE",
                          "INPUT_QUERY_VALUE", "INPUT_QUERY_LIST", "INPUT_QUERY_STRING", "PAUSE",
                          "CREATE_UID",        "SELECT_MODULE",    "END_TEMPLATE"}) {
        EXPECT_TRUE(InternalCommandExists(w)) << w;
        // Checks the test table itself: a word listed above without a row beginning with it fails
        // here, so a new command needs both a word in the list and a case.
        bool inTable = false;
        for (const Case& c : cases)
            inTable = inTable || c.Line.rfind(std::string(w), 0) == 0;
        EXPECT_TRUE(inTable) << w;
    }
}

TEST_F(CommandTest, FilesOutsideTheAllowedFoldersAreRefused) {
    Run({"CREATE_MODULE M 9701 0 0"});
    const std::string out = outside + "/evil.pat";
    // This path begins with the root folder but climbs out of it again through "..", so comparing
    // the text of the path with the root would not be enough to refuse it.
    const std::string escape = root + "/../" + fs::path(outside).filename().string() + "/escape.pat";
    for (const std::string& target : {out, escape}) {
        Run({"SAVE_PATCH \"" + target + "\""});
        // The answer repeats the path as the script gave it, not in a resolved form.
        EXPECT_EQ(Answers, (std::vector<std::string>{"Can't Save Patch : " + target +
                                                     " is outside the allowed folders"}));
        EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_TRUE(fs::is_empty(outside));
    // A link inside the bundle that points out is judged by where it leads.
    fs::create_symlink(outside, root + "/link");
    Run({"SAVE_PATCH \"" + root + "/link/through.pat\""});
    // Looks in the folder the link leads to, since a file written through the link would appear
    // there.
    EXPECT_FALSE(fs::exists(outside + "/through.pat"));
    // Reading is refused the same way, and a patch renamed outside cannot be saved there.
    PatchAt(0, 0)->SavePatch(out);
    ASSERT_TRUE(fs::exists(out));
    // RENAME_PATCH accepts the outside path without an answer. The path is judged when
    // RELOAD_PATCH tries to use it, so three lines give two answers.
    Run({"LOAD_PATCH \"" + out + "\"", "RENAME_PATCH \"" + out + "\"", "RELOAD_PATCH"});
    EXPECT_EQ(Answers,
              (std::vector<std::string>{"Can't Load Patch : " + out + " is outside the allowed folders",
                                        "Can't Reload Patch : " + out + " is outside the allowed folders"}));
    // Plug-ins come only from the plug-ins folder, even from inside the bundle.
    fs::create_directories(root + "/Other");
    // The plug-in file is really there, which rules out the "doesn't exist" answer and leaves its
    // folder as the reason for the refusal.
    std::ofstream(root + "/Other/fx.plug") << "x\n";
    Run({"CREATE_PLUGIN FX 0 0 \"" + root + "/Other/fx.plug\""});
    EXPECT_EQ(Answers.back(),
              "Can't Create plugin module : " + root + "/Other/fx.plug is outside the allowed folders");
}

TEST_F(CommandTest, WorkspaceDocumentsGoThroughTheirHooks) {
    // The hooks below hold this list by reference, so they can be called only while this test is
    // running.
    std::vector<std::string> calls;
    TInternalCommandHost& h = InternalCommandHost();
    h.LoadWorkspace = [&](const std::string& f) {
        calls.push_back("wkp " + f);
        return true;
    };
    // Returning false makes the hook itself fail: the call is still logged, and the command adds
    // its own "Can't Load Rack" answer.
    h.LoadRack = [&](const std::string& f) {
        calls.push_back("rack " + f);
        return false;
    };
    h.SaveWorkspace = [&](const std::string& f) {
        calls.push_back("save " + f);
        return true;
    };
    fs::create_directories(root + "/Contents/Workspaces");
    // The files have to exist, since a name that is not found, like gone.wkp, is answered before
    // its hook is called.
    std::ofstream(root + "/Contents/Workspaces/show.wkp") << "[x]\n";
    std::ofstream(root + "/Contents/Workspaces/a.rck") << "[x]\n";
    std::ofstream(outside + "/b.rck") << "[x]\n";
    // A bare name is found in the Workspaces folder and a relative path is taken from the root.
    // SAVE_WORKSPACE without a path hands the hook an empty name.
    Run({"LOAD_WORKSPACE show.wkp", "LOAD_RACK \"./Contents/Workspaces/a.rck\"", "SAVE_WORKSPACE",
         "SAVE_WORKSPACE \"Contents/Workspaces/new.wkp\"", "LOAD_WORKSPACE gone.wkp",
         "LOAD_RACK \"" + outside + "/b.rck\"", "SAVE_WORKSPACE \"" + outside + "/c.wkp\""});
    const std::string ws = root + "/Contents/Workspaces/";
    // Read from the program's folder, never written there.
    EXPECT_EQ(calls, (std::vector<std::string>{"wkp " + ws + "show.wkp", "rack " + ws + "a.rck", "save "}));
    // Seven lines give three calls and five answers. Loading show.wkp and the save without a path
    // succeed silently, a.rck is both called and answered, and the other four stop before their
    // hooks.
    EXPECT_EQ(Answers, (std::vector<std::string>{
                           "Can't Load Rack  " + ws + "a.rck",
                           "Can't Save Workspace : " + ws + "new.wkp is inside the program's own folders",
                           "The file GONE.WKP doesn't exist",
                           "Can't Load Rack : " + outside + "/b.rck is outside the allowed folders",
                           "Can't Save Workspace : " + outside + "/c.wkp is outside the allowed folders"}));
}

TEST_F(CommandTest, QueriesAndThePromptForSave) {
    TInternalCommandHost& h = InternalCommandHost();
    std::vector<std::string> asked;
    h.InputQuery = [&](const std::string&, const std::string& P, std::string& V) {
        asked.push_back(P + "=" + V);
        // The value query starts at "0" when the line gives no default, which tells it apart from
        // the string query here. Its reply uses a decimal comma and must arrive as 1.25.
        V = V == "0" ? "1,25" : "typed text";
        return true;
    };
    h.InputQueryList = [&](const std::string& C, const std::string& L, const std::vector<std::string>& Items,
                           int32_t& I) {
        asked.push_back(C + "/" + L + "/" + std::to_string(Items.size()));
        I = 0; // the preselected item, then closed without confirming
        return false;
    };
    // The Confirm hook reads this variable by reference, so assigning it later changes what the
    // next prompt is told.
    TConfirmAnswer answer = caCancel;
    h.Confirm = [&](const std::string&, bool) { return answer; };
    Run({"INPUT_QUERY_VALUE \"How Much\" Q_VAL", "INPUT_QUERY_STRING Name Q_STR abc",
         "INPUT_QUERY_LIST Pick One \"red,green\" Q_ITEM Q_IDX"});
    // The prompts of the value and string queries reach their hook in lower case, while the
    // unquoted default abc arrives as ABC. The list query passes its caption and label on in upper
    // case with two items.
    EXPECT_EQ(asked, (std::vector<std::string>{"how much=0", "name=ABC", "PICK/ONE/2"}));
    EXPECT_DOUBLE_EQ(GetFloatVar("Q_VAL"), 1.25);
    EXPECT_EQ(Text("Q_STR"), "typed text");
    // Closing the list without confirming still stores the preselected item and its index, yet it
    // cancels the template. The two queries before it were confirmed, so the cancellation comes
    // from the list.
    EXPECT_EQ(Text("Q_ITEM"), "red");
    EXPECT_EQ(GetIntegerVar("Q_IDX"), 0);
    EXPECT_TRUE(TemplateCancelled);

    // An empty unchanged patch asks nothing; a changed one asks, and Cancel stops the template.
    TemplateCancelled = false;
    // The hook would answer Cancel if asked, so a template that is not cancelled shows that no
    // question was put.
    Run({"PROMPT_FOR_SAVE"});
    EXPECT_FALSE(TemplateCancelled);
    Run({"CREATE_MODULE M 9701 0 0"});
    PatchAt(0, 0)->changed = true;
    Run({"PROMPT_FOR_SAVE"});
    EXPECT_TRUE(TemplateCancelled);
    // Yes saves into the patch's own file, when that lies in an allowed folder.
    TemplateCancelled = false;
    answer = caYes;
    PatchAt(0, 0)->SetFileName(root + "/saved.pat");
    Run({"PROMPT_FOR_SAVE"});
    EXPECT_TRUE(fs::exists(root + "/saved.pat"));
    EXPECT_FALSE(TemplateCancelled);
    PatchAt(0, 0)->SetFileName(outside + "/saved.pat");
    // Marked as changed again so that the prompt has something to ask about after the save above.
    PatchAt(0, 0)->changed = true;
    Run({"PROMPT_FOR_SAVE"});
    // Yes cannot be carried out for a file outside the allowed folders. The template stops as it
    // does on Cancel, so the script does not go on while the changes are unsaved.
    EXPECT_TRUE(TemplateCancelled);
    EXPECT_FALSE(fs::exists(outside + "/saved.pat"));
}

} // namespace
} // namespace tarvo
