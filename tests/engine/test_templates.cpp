// Templates read from their folders, fitted to what the patch editor asks
// for, run as internal commands against a workspace built in code, refused
// whole when malformed, and learned templates written and swapped in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "controls/base/uEnabledAddons.h"
#include "core/files/uFolders.h"
#include "core/model/uFlowTypes.h"
#include "engine/commands/uTemplates.h"
#include "fuzz/template_fuzz_body.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/commands_test_support.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using testing::CommandTest;

// Builds template texts in code, parses them into TTemplateRec records, and checks which records
// fit a click and what they do to a patch when run. The fitting and running code takes the click
// from script variables, so a test sets those through Situation before it calls Names,
// FittingTemplates or RunTemplate. FittingTemplates yields indices into the list it was given, and
// RunTemplate then takes the chosen record. Learned templates gather in one list shared by the
// whole process, which SaveAllTemplates writes out as a folder of files. The fixture empties that
// list and removes the add-on service after each test.
void WriteFile(const std::string& Path, const std::string& Text) {
    fs::create_directories(fs::path(Path).parent_path());
    std::ofstream(Path, std::ios::binary) << Text;
}

std::string Tpl(const std::string& Header, const std::vector<std::string>& Commands = {}) {
    std::string t = "[TEMPLATE]\n" + Header + "\n[COMMANDS]\n";
    for (const std::string& c : Commands)
        t += c + "\n";
    return t;
}

// The result of ReadTemplateText is dropped here, so a refused text still gives a record. A caller
// that needs a good one must look at Error.
TTemplateRec Parsed(const std::string& Text) {
    TTemplateRec r;
    ReadTemplateText(Text, r);
    return r;
}

class TemplateTest : public CommandTest {
  protected:
    // The add-on service and the learned list are reached through free functions, not through the
    // fixture, so what one test puts there would still be there for the next.
    void TearDown() override {
        SetEnabledAddonsService(nullptr);
        LearnedTemplates().clear();
        CommandTest::TearDown();
    }
    // What the patch editor sets for a click on an outlet, a wire or an empty zone.
    void Situation(int64_t OnWire, int64_t Empty, int64_t InOut, uint32_t Flow, const std::string& Term = "",
                   const std::string& DropExt = "") {
        SetIntegerVar("ON_WIRE", OnWire);
        SetIntegerVar("EMPTY_ZONE", Empty);
        // 1 stands for an inlet and 2 for an outlet, the same numbers that IO=in and IO=out are
        // parsed to. 0 is used when no terminal was clicked.
        SetIntegerVar("SRC_TERM_IN_OUT", InOut);
        SetIntegerVar("SRC_TERM_FLOW_TYPE", Flow);
        SetIntegerVar("SRC_MODULE_ID", 9701);
        SetStringVar("SRC_TERM_NAME", Term);
        SetStringVar("SRC_SAVED_NAME", Term);
        SetStringVar("DROP_FILEEXT", DropExt);
        // The expected positions further down rest on these two: a module created at MOUSE_X
        // MOUSE_Y must land at left 40, top 10.
        SetIntegerVar("MOUSE_X", 40);
        SetIntegerVar("MOUSE_Y", 10);
        // With 0 the command lines run once. A template that wants repeats raises the count
        // itself.
        SetIntegerVar("LOOP_COUNT", 0);
    }
    // The variables are read at the moment of the call, so the same list gives other names after
    // another Situation. The user string is not a variable and has to be passed in.
    std::vector<std::string> Names(const std::vector<TTemplateRec>& T, const std::string& User = "") {
        std::vector<std::string> n;
        for (int32_t i : FittingTemplates(T, CurrentTemplateSituation(User)))
            n.push_back(T[size_t(i)].name);
        return n;
    }
};

// The text mixes a byte order mark, CRLF line ends, spaces around keys and values, and blank
// lines, none of which may reach the parsed fields.
TEST_F(TemplateTest, ReadsTheHeaderAndCommands) {
    const TTemplateRec r =
        Parsed("\xEF\xBB\xBF[TEMPLATE]\r\n VERSION = 3 \r\nNAME=Add fader\r\nIO=in\r\n"
               "FLOWTYPE=DATA_FLOAT TRIGGER NOPE\r\nTERMINAL-NAME= gain \r\nON-WIRE=TRUE\r\n"
               "EMPTY-ZONE=yes\r\nUSER-STRING=GridFader\r\nSOURCE-MODULE-ID=12 0 -4 x 7\r\n"
               "FILENAME-EXTENSION=WAV AIFF\r\n[COMMANDS]\r\n\r\n  CREATE_MODULE F 9701 0 0  \r\n"
               "// a comment\r\nCREATE_LINK F OUT SRC_MODULE IN\r\n");
    EXPECT_TRUE(r.Error.empty()) << r.Error;
    EXPECT_EQ(r.version, 3);
    EXPECT_EQ(r.name, "Add fader");
    EXPECT_EQ(r.termIO, 1);
    // An unknown flow type does not refuse the template, as an unknown header key does: NOPE keeps
    // its place in the list as 0.
    EXPECT_EQ(r.flowType, (std::vector<int64_t>{DATA_FLOAT, TRIGGER, 0}));
    // Names are brought to one case so that later comparisons ignore it: the terminal name to
    // upper case, the user string to lower case.
    EXPECT_EQ(r.termName, "GAIN");
    EXPECT_EQ(r.onWire, 1);
    EXPECT_EQ(r.emptyZone, 0); // only "true" is true
    EXPECT_EQ(r.userString, "gridfader");
    // From "12 0 -4 x 7", 12 is kept, 0 and -4 are dropped, x ends the reading, and 7 is never
    // reached.
    EXPECT_EQ(r.numIDSrc, (std::vector<int64_t>{12})); // stops at the first non-integer, keeps values above 0
    // The header names no bitmap, so this is the default.
    EXPECT_EQ(r.bitmapName, "module ico.png");
    // Blank lines are dropped and the outer spaces trimmed, but a comment line stays in the list
    // as a command line.
    EXPECT_EQ(r.commands, (std::vector<std::string>{"CREATE_MODULE F 9701 0 0", "// a comment",
                                                    "CREATE_LINK F OUT SRC_MODULE IN"}));
    TTemplateRec none;
    // A false result alone does not mean a malformed template. Only a filled Error tells a refused
    // text from one that holds no template.
    EXPECT_FALSE(ReadTemplateText("[OTHER]\nNAME=x\n", none));
    EXPECT_TRUE(none.Error.empty()); // no template, no error
}

TEST_F(TemplateTest, AMalformedTemplateIsRefusedWithItsError) {
    struct Case {
        std::string Text, Error;
    } cases[] = {
        {Tpl("NAME=x", {"CREATE_MODULE A 9701 0 0", "RM_RF_EVERYTHING now"}),
         "line 5: unknown command \"RM_RF_EVERYTHING\""},
        {Tpl("NAME=x\nCOLOUR=red"), "unknown header key \"COLOUR\""},
        {Tpl("NAME=x\nVERSION=two"), "VERSION is not a whole number: two"},
        {Tpl("NAME=x\njust words"), "header line without \"=\": just words"},
        {Tpl("NAME=caf\xE9"), "the file is not UTF-8 text"},
    };
    for (const Case& c : cases) {
        TTemplateRec r;
        EXPECT_FALSE(ReadTemplateText(c.Text, r));
        EXPECT_EQ(r.Error, c.Error);
    }
    // Refused whole: not one of its lines runs, though END_TEMPLATE still closes the request.
    TTemplateRec bad = Parsed(cases[0].Text);
    ASSERT_FALSE(bad.Error.empty());
    // The command put in is valid while Error stays set, so it is Error, and not a bad line, that
    // keeps RunTemplate from creating the module.
    bad.commands = {"CREATE_MODULE A 9701 0 0"};
    EXPECT_FALSE(RunTemplate(bad, Sender));
    EXPECT_EQ(PatchAt(0, 0)->TabModulesLength(), 0);
}

// The files are written in an order unlike the expected one, so the result cannot come out right
// merely by following the order of creation.
TEST_F(TemplateTest, ScansTheFourFoldersInOrderAndOnlyEnabledAddons) {
    const std::string cfg = uFileGetConfigPath(),
                      res = TarvoSettings.ApplicationPath + "/Contents/Resources/Templates";
    WriteFile(res + "/AI/a.tarvo-template", Tpl("NAME=learned"));
    WriteFile(cfg + "/Addons/Off/t.tarvo-template", Tpl("NAME=disabled add-on"));
    WriteFile(cfg + "/Addons/On/t.tarvo-template", Tpl("NAME=add-on"));
    WriteFile(cfg + "/Addons/Templates/one.tarvo-template", Tpl("NAME=one-file add-on"));
    WriteFile(res + "/IML/b.tarvo-template", Tpl("NAME=delivered b"));
    WriteFile(res + "/IML/sub/a.tarvo-template", Tpl("NAME=delivered sub"));
    WriteFile(res + "/IML/a.tarvo-template", Tpl("NAME=delivered a"));
    // The content is a valid template, so only the file's extension can keep it out of the list.
    WriteFile(res + "/IML/notes.txt", Tpl("NAME=not a template file"));
    WriteFile(cfg + "/Templates/z.tarvo-template", Tpl("NAME=user", {"NOT_A_COMMAND"}));
    // A file without a [TEMPLATE] section adds no record at all, while the malformed z file stays
    // in the list with its error. That is why t[0] is z although y sorts before it.
    WriteFile(cfg + "/Templates/y.tarvo-template", "[NOTHING]\n");
    // An enabled add-on is named either by its folder or, for a one-file add-on, by its path below
    // Addons. The ".." entry must add nothing: followed, it would lead from Addons back to the
    // configuration folder and its own templates.
    SetEnabledAddonsService([] {
        return std::vector<std::string>{"On", "..", "Templates/one.tarvo-template"};
    });

    const std::vector<TTemplateRec> t = ScanTemplateFolders(TemplateFolders());
    std::vector<std::string> names;
    for (const TTemplateRec& r : t)
        names.push_back(r.name + (r.Error.empty() ? "" : " (refused)"));
    // The order is the user's templates, the delivered ones, the add-ons, then the learned ones.
    // Within the delivered folder a and b come before the file in sub, and add-ons keep the order
    // the service gave them.
    EXPECT_EQ(names, (std::vector<std::string>{"user (refused)", "delivered a", "delivered b",
                                               "delivered sub", "add-on", "one-file add-on", "learned"}));
    EXPECT_EQ(t[0].Error, "line 4: unknown command \"NOT_A_COMMAND\"");
    EXPECT_EQ(t[0].FileName, cfg + "/Templates/z.tarvo-template");
}

TEST_F(TemplateTest, FitsTheSituation) {
    std::vector<TTemplateRec> t = {
        Parsed(Tpl("NAME=-")), // a separator is never first
        Parsed(Tpl("NAME=any terminal")),
        Parsed(Tpl("NAME=inlets only\nIO=in")),
        Parsed(Tpl("NAME=audio outlets\nIO=out\nFLOWTYPE=AUDIO")),
        Parsed(Tpl("NAME=named gain\nTERMINAL-NAME=gain")),
        Parsed(Tpl("NAME=on wire\nON-WIRE=true")),
        Parsed(Tpl("NAME=empty zone\nEMPTY-ZONE=true")),
        Parsed(Tpl("NAME=sound file\nFILENAME-EXTENSION=WAV AIFF\nEMPTY-ZONE=true")),
        Parsed(Tpl("NAME=grid\nUSER-STRING=GRIDFADER")),
        Parsed(Tpl("NAME=other module\nSOURCE-MODULE-ID=5")),
        Parsed(Tpl("NAME=-\nIO=out\nFLOWTYPE=ALL")),
        Parsed(Tpl("NAME=generic only\nFLOWTYPE=GENERIC")),
        Parsed(Tpl("NAME=numbers\nFLOWTYPE=ALL_DATA")),
        Parsed(Tpl("NAME=any number\nFLOWTYPE=ALL_NUMBER")),
    };
    // An outlet named "Gain 2 -" fits TERMINAL-NAME=gain, so case and the trailing number and dash
    // do not count. The separator at the head of the list is dropped, while the later one fits as
    // an outlet entry and has names before it.
    Situation(0, 0, 2, AUDIO, "Gain 2 -");
    EXPECT_EQ(Names(t), (std::vector<std::string>{"any terminal", "audio outlets", "named gain", "-"}));
    // A DATA_FLOAT inlet is taken by ALL_DATA but not by ALL_NUMBER, so the two are not
    // interchangeable in a template.
    Situation(0, 0, 1, DATA_FLOAT, "level");
    EXPECT_EQ(Names(t), (std::vector<std::string>{"any terminal", "inlets only", "numbers"}));
    // On a wire, templates without ON-WIRE=true fall away, even "any terminal". The outlet
    // separator is the exception and stays.
    Situation(1, 0, 2, DATA_FLOAT, "out");
    EXPECT_EQ(Names(t), (std::vector<std::string>{"on wire", "-"}));
    // The dropped file's extension is matched without regard to case, "wav" against "WAV AIFF". A
    // template that names no extension still fits the same empty zone.
    Situation(0, 1, 0, 0, "", "wav");
    EXPECT_EQ(Names(t), (std::vector<std::string>{"empty zone", "sound file"}));
    // A GENERIC terminal does not open the list to every flow type: the audio and number entries
    // stay out.
    Situation(0, 0, 1, GENERIC);
    EXPECT_EQ(Names(t), (std::vector<std::string>{"any terminal", "inlets only", "generic only"}));
    Situation(0, 0, 1, ALL_NUMBER);
    EXPECT_EQ(Names(t), (std::vector<std::string>{"any terminal", "inlets only", "any number"}));
    // With no terminal, wire or empty zone, only the template carrying the user string is left,
    // matched without regard to case.
    Situation(0, 0, 0, 0);
    EXPECT_EQ(Names(t, "GridFader"), (std::vector<std::string>{"grid"}));

    // Equal records are not merged, so forty of them are enough to reach the limit on the number
    // of entries.
    std::vector<TTemplateRec> many(40, Parsed(Tpl("NAME=same")));
    EXPECT_EQ(FittingTemplates(many, CurrentTemplateSituation("")).size(), size_t(MaxTemplateEntries));
}

TEST_F(TemplateTest, RunsOnAnEmptyPatchAndOnAWireWithLoops) {
    TuPatch* p = PatchAt(0, 0);
    Situation(0, 1, 0, 0);
    TTemplateRec empty = Parsed(
        Tpl("NAME=pair\nEMPTY-ZONE=true", {"CREATE_MODULE A 9701 MOUSE_X MOUSE_Y",
                                           "CREATE_MODULE B 9701 200 MOUSE_Y", "CREATE_LINK A OUT B IN"}));
    ASSERT_TRUE(empty.Error.empty()) << empty.Error;
    EXPECT_TRUE(RunTemplate(empty, Sender));
    ASSERT_EQ(p->TabModulesLength(), 2);
    EXPECT_EQ(p->Wires().size(), 1u);
    EXPECT_EQ(p->findModuleByIndex(0)->GetLeft(), 40);
    EXPECT_EQ(p->findModuleByIndex(0)->GetTop(), 10);

    // On the wire from A: a module inserted after A's outlet.
    Situation(1, 0, 2, DATA_FLOAT, "out");
    // The commands name the clicked module as SRC_MODULE, so the variable must point to A before
    // the template runs.
    SetModuleVar("SRC_MODULE", p->findModuleByIndex(0));
    TTemplateRec wire = Parsed(Tpl("NAME=insert\nON-WIRE=true", {"CREATE_MODULE MID 9701 MOUSE_X 300",
                                                                 "CREATE_LINK SRC_MODULE OUT MID IN"}));
    std::vector<TTemplateRec> all{empty, wire};
    const std::vector<int32_t> fit = FittingTemplates(all, CurrentTemplateSituation(""));
    // The empty-zone template does not fit a wire, so the only index left is 1, the position in
    // the full list and not in a filtered one.
    ASSERT_EQ(fit, std::vector<int32_t>{1});
    EXPECT_TRUE(RunTemplate(all[size_t(fit[0])], Sender));
    ASSERT_EQ(p->TabModulesLength(), 3);
    // The first wire stays: A's outlet now feeds both B and MID, which makes two wires.
    EXPECT_EQ(p->Wires().size(), 2u);

    // LOOP_COUNT 2 runs the lines three times, each repeat 35 pixels lower.
    p = PatchAt(0, 1);
    // Commands act on the patch this variable names, so changing p alone would leave them working
    // on the earlier patch.
    SetTargetPatchVar(Sender, p, false);
    Situation(0, 1, 0, 0);
    // The first run uses SRC_TERM_NAME itself, and repeats 1 and 2 take the values with the
    // suffixes _LOOP1 and _LOOP2.
    SetStringVar("SRC_TERM_NAME_LOOP1", "one");
    SetStringVar("SRC_TERM_NAME_LOOP2", "two");
    TTemplateRec loop =
        Parsed(Tpl("NAME=loop", {"SET_VAR LOOP_COUNT 2", "CREATE_MODULE SRC_TERM_NAME 9701 0 MOUSE_Y"}));
    // Set after Situation, which had put an empty name here.
    SetStringVar("SRC_TERM_NAME", "zero");
    EXPECT_TRUE(RunTemplate(loop, Sender));
    ASSERT_EQ(p->TabModulesLength(), 3);
    const char* names[] = {"zero", "one", "two"};
    for (int i = 0; i < 3; ++i) {
        // The tops are 10, 45 and 80, counted from MOUSE_Y.
        EXPECT_EQ(p->findModuleByIndex(i)->GetTop(), 10 + 35 * i);
        EXPECT_EQ(p->findModuleByIndex(i)->ModuleUserName(), names[i]);
    }

    // A line that cancels stops the rest.
    p = PatchAt(1, 0);
    SetTargetPatchVar(Sender, p, false);
    // Situation is not called for this patch, and the template before raised the count to 2.
    SetIntegerVar("LOOP_COUNT", 0);
    TTemplateRec cancelled = Parsed(
        Tpl("NAME=ask", {"INPUT_QUERY_LIST caption label \"a,b\" CHOSEN", "CREATE_MODULE A 9701 0 0"}));
    // A cancel is not a failure: RunTemplate still returns true, and only the missing module shows
    // that the rest was skipped.
    EXPECT_TRUE(RunTemplate(cancelled, Sender)); // no dialog host: the query cancels
    EXPECT_EQ(p->TabModulesLength(), 0);
}

TEST_F(TemplateTest, LearnedTemplatesAreCountedAndTheFrequentOnesSwappedIn) {
    TTemplateRec r = Parsed(
        Tpl("NAME=Fader\nIO=in\nFLOWTYPE=DATA_FLOAT\nTERMINAL-NAME=GAIN", {"CREATE_MODULE F 9701 0 0"}));
    TTemplateRec rare = r;
    // The name differs, so this record is counted on its own. Its count of 4 stays just below what
    // is written, while Fader's 5 is enough.
    rare.name = "Knob/odd";
    for (int i = 0; i < 5; ++i)
        LearnTemplate(r);
    for (int i = 0; i < 4; ++i)
        LearnTemplate(rare);
    ASSERT_EQ(LearnedTemplates().size(), 2u);
    EXPECT_EQ(LearnedTemplates()[0].count, 5);

    const std::string folder = root + "/learned";
    // Saving replaces the folder as a whole, so a file that belongs to no learned template must be
    // gone afterwards.
    WriteFile(folder + "/stale.tarvo-template", Tpl("NAME=stale"));
    ASSERT_TRUE(SaveAllTemplates(folder));
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    // The two separator files are written along with the learned ones, though nothing in the list
    // asks for them.
    EXPECT_EQ(files, (std::vector<std::string>{"00000 - in separator.tarvo-template",
                                               "00000 - out separator.tarvo-template",
                                               "00000-0-Fader.tarvo-template"}));
    // The ".new" folder may be left behind neither after a success nor after a failed save.
    EXPECT_FALSE(fs::exists(folder + ".new"));
    TTemplateRec back;
    ASSERT_TRUE(ReadTemplateFile(folder + "/00000-0-Fader.tarvo-template", back));
    EXPECT_EQ(back.name, "Fader");
    EXPECT_EQ(back.termIO, 1);
    EXPECT_EQ(back.flowType, std::vector<int64_t>{DATA_FLOAT});
    EXPECT_EQ(back.termName, "GAIN");
    EXPECT_EQ(back.commands, r.commands);

    // A set that cannot be written whole (a name too long for a file) leaves the old set whole.
    rare.name = std::string(300, 'x');
    // Five times, so that the record is frequent enough to be written. With fewer it would be
    // skipped and the save would not fail.
    for (int i = 0; i < 5; ++i)
        LearnTemplate(rare);
    EXPECT_FALSE(SaveAllTemplates(folder));
    EXPECT_TRUE(fs::exists(folder + "/00000-0-Fader.tarvo-template"));
    EXPECT_FALSE(fs::exists(folder + ".new"));

    // Progress at l × 100 / list size for each record l that is written.
    LearnedTemplates().pop_back(); // the one that cannot be written
    TTemplateRec more = r;
    for (const char* n : {"A", "B", "C"}) {
        more.name = n;
        for (int i = 0; i < (std::string(n) == "A" ? 1 : 6); ++i)
            LearnTemplate(more);
    }
    ASSERT_EQ(LearnedTemplates().size(), 5u); // Fader 5, Knob/odd 4, A 1, B 6, C 6
    std::vector<float> percents;
    ASSERT_TRUE(SaveAllTemplates(root + "/learned2", [&](float P) { percents.push_back(P); }));
    // Of five records, those at 0, 3 and 4 are written: 0, 3 × 100 / 5 = 60 and 4 × 100 / 5 = 80.
    // Knob/odd at 1 and A at 2 are too rare and report nothing, and 100 is never reported.
    EXPECT_EQ(percents, (std::vector<float>{0, 60, 80}));
    EXPECT_FALSE(WriteTemplateFile(root + "/bad|name.tarvo-template", r));
}

// What a user wired to a terminal comes back, written and read, as a template
// that fits that terminal and rebuilds the same wiring on another module.
TEST_F(TemplateTest, ALearnedAttachmentFitsItsTerminalAndRebuildsTheWiring) {
    TuPatch* p = PatchAt(0, 0);
    Situation(0, 1, 0, 0);
    ASSERT_TRUE(RunTemplate(Parsed(Tpl("NAME=src", {"CREATE_MODULE A 9701 0 0"})), Sender));
    TuModule* a = p->findModuleByIndex(0);
    // Terminal indices are looked up by caption, and a negative one means not found, which the
    // next line rules out before they are used in the table.
    const int32_t in = a->findFaderIndexByCaption("in"), out = a->findFaderIndexByCaption("out");
    ASSERT_TRUE(in >= 0 && out >= 0);
    struct Case {
        int32_t io, term, other;
        const char* termName;
        int32_t srcModule, srcTerm, dstTerm; // the wire expected: new module is -1
    } cases[] = {
        {1, in, out, "in 2", -1, out, in}, // an inlet is fed by the new module
        {2, out, in, "out", 0, out, in},   // an outlet feeds it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.io);
        const TTemplateRec learned =
            AttachmentTemplate(9701, "Data box", c.io, DATA_FLOAT, c.termName, c.other);
        TTemplateRec back;
        ASSERT_TRUE(ReadTemplateText(TemplateFileText(learned), back)) << back.Error;
        // The written name is the key of the terminal's name, not the name itself. This lets what
        // was learned on "in 2" fit the terminal "in" just below.
        EXPECT_EQ(back.termName, TemplateTermKey(c.termName));
        Situation(0, 0, c.io, DATA_FLOAT, c.io == 1 ? "in" : "out");
        EXPECT_EQ(Names({back}), std::vector<std::string>{"Data box"});
        // 3 - io turns 1 into 2 and 2 into 1. The name and flow type stay the same, so only the
        // direction can refuse the template.
        Situation(0, 0, 3 - c.io, DATA_FLOAT, c.io == 1 ? "in" : "out");
        EXPECT_TRUE(Names({back}).empty()) << "not for the other direction";

        Situation(0, 0, c.io, DATA_FLOAT, c.termName);
        SetModuleVar("SRC_MODULE", a);
        // The commands find the clicked terminal by this number, so it must be set together with
        // SRC_MODULE before the run.
        SetIntegerVar("SRC_TERM_NUM", c.term);
        const size_t wires = p->Wires().size();
        ASSERT_TRUE(RunTemplate(back, Sender));
        // The new module is the last in the patch. The second case finds the first case's module
        // still there, so both the index and the wire count are taken relative to the state before
        // the run.
        const int32_t made = p->TabModulesLength() - 1;
        ASSERT_GE(made, 1);
        EXPECT_EQ(p->findModuleByIndex(made)->Num, 9701);
        EXPECT_EQ(p->Wires().size(), wires + 1);
        // For the inlet case the wire goes from the new module to module 0, for the outlet case
        // from module 0 to the new one.
        const int32_t src = c.srcModule < 0 ? made : c.srcModule, dst = c.srcModule < 0 ? 0 : made;
        EXPECT_TRUE(p->ConnexionExists(src, c.srcTerm, dst, c.dstTerm));
    }
}

TEST_F(TemplateTest, EveryKeptFuzzInputIsRefusedOrReadsBackTheSame) {
    int inputs = 0;
    for (const auto& e :
         fs::directory_iterator(fs::path(TARVO_TEST_SOURCE_DIR) / "fuzz/corpus/fuzz_template")) {
        SCOPED_TRACE(e.path().filename().string());
        const std::string bytes = test::ReadBytes(e.path());
        FuzzTemplateOnce(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    // An empty corpus folder would otherwise let the test pass without trying a single input.
    EXPECT_GT(inputs, 0);
}

} // namespace
} // namespace tarvo
