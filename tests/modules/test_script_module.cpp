// The script module in a running patch: parameters of every type made by
// Init, Process computing an outlet from an inlet, fast and slow callbacks,
// compilation keeping or resetting values, failures, old type numbers,
// captions, and a patch saved, loaded and saved again.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uFlowTypes.h"
#include "modules/script/pgScriptFiles.h"
#include "tests/core/temp_tree.h"
#include "tests/modules/ScriptTestSupport.h"

namespace tarvo::testing {
namespace {

// Binary mode matters because saved patches are compared byte for byte with this. A missing file
// reads as an empty string.
std::string ReadAll(const std::string& APath) {
    std::ifstream f(APath, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The loop makes parameters 0 to 21, each with its index as type number. Then come 22 and 23 with
// numbers that are no type, and 24 to 26 with the same type but different directions.
const char* const kEveryType = R"(
procedure Init;
var i: integer;
begin
  for i := 0 to 21 do
    CreateParam('p' + IntToStr(i), i);
  CreateParam('unknown', 99);
  CreateParam('negative', -1);
  CreateParam('none', ptDataFader, pioNone);
  CreateParam('in only', ptDataFader, pioInput);
  CreateParam('out only', ptDataFader, pioOutput);
end;
)";

TEST_F(ScriptTest, InitMakesAParameterOfEveryTypeAsTerminalsInOrder) {
    TpgScript* m = Script(kEveryType);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Compiled());
    // 22 from the loop, 2 with invalid type numbers, 3 for the directions.
    ASSERT_EQ(m->ParamCount(), 27);
    struct {
        int32_t Param;
        uint32_t Flow;
    } flows[] = {{0, TEXT},       {1, COLOR},      {2, MIDI},       {3, GAIN},      {4, AUDIO},
                 {5, DATA_FLOAT}, {6, DATA_FLOAT}, {7, TRIGGER},    {8, LISTBOX},   {9, SWITCH},
                 {10, ARRAY},     {11, TEXT},      {12, TIMECODE},  {13, MIDINOTE}, {14, BITMAP},
                 {15, POINTER},   {16, SWITCH},    {17, DIRECTORY}, {18, SWITCH},   {19, TRIGGER},
                 {20, FILENAME},  {21, BITWISE},   {22, GAIN},      {23, GAIN}};
    // An invalid type number does not fail: parameters 22 and 23 come out with the GAIN flow, the
    // same as type 3. Several types share a flow, which is why the control classes are checked
    // separately below.
    for (const auto& f : flows)
        EXPECT_TRUE(TFlowType(m->Param(f.Param)->GetFlowType()).isType(f.Flow)) << "parameter " << f.Param;
    EXPECT_NE(dynamic_cast<TuVuMeter*>(m->Param(4)), nullptr);
    EXPECT_NE(dynamic_cast<TuButton*>(m->Param(7)), nullptr);
    EXPECT_NE(dynamic_cast<TuListBox*>(m->Param(8)), nullptr);
    for (int32_t p : {9, 16, 18, 19})
        EXPECT_NE(dynamic_cast<TuSwitch*>(m->Param(p)), nullptr) << p;
    EXPECT_TRUE(m->Param(5)->EVT->MinMaxNoLimit);
    EXPECT_TRUE(m->Param(10)->EVT->MinMaxNoLimit);
    // Parameter i is terminal i; the first carries the separator.
    for (int32_t i = 0; i < m->ParamCount(); ++i) {
        // The index, the terminal and the callback number have to agree, because wires address a
        // parameter by terminal while the script's CallBack receives the number.
        EXPECT_EQ(m->TabFader(i).Control, m->Param(i));
        EXPECT_EQ(m->Param(i)->CallBackID, i);
    }
    EXPECT_TRUE(m->TabFader(0).addSeparator);
    EXPECT_EQ(m->TabFader(0).SeparatorCaption, tarvo::Translate("caption_parameters"));
    EXPECT_FALSE(m->TabFader(1).addSeparator);
    const struct {
        int32_t Param;
        bool In, Out;
    } io[] = {{0, true, true}, {24, false, false}, {25, true, false}, {26, false, true}};
    // Parameter 0 was created without a direction argument and gets both an inlet and an outlet.
    for (const auto& t : io) {
        EXPECT_EQ(m->TabFader(t.Param).TerminalIn, t.In) << t.Param;
        EXPECT_EQ(m->TabFader(t.Param).TerminalOut, t.Out) << t.Param;
    }
}

// Parameters by number: 0 in, 1 out, 2 slow, 3 calls, 4 last. Process writes only "out" and
// CallBack only "calls" and "last", so a test can tell from the values which procedure ran. A
// parameter is fast unless FastCallBack(false) is called, as for "slow".
const char* const kRunning = R"(
var pIn, pOut, pSlow, pCalls, pLast: TParameter;
    calls: integer;

procedure Init;
begin
  pIn := CreateParam('in', ptDataField, pioInput);
  pOut := CreateParam('out', ptDataField, pioOutput);
  pSlow := CreateParam('slow', ptDataField, pioInput);
  pSlow.FastCallBack(false);
  pCalls := CreateParam('calls', ptDataField, pioOutput);
  pLast := CreateParam('last', ptDataField, pioOutput);
end;

procedure Process;
begin
  pOut.asFloat(pIn.asFloat * 2);
end;

procedure CallBack(N: integer);
begin
  calls := calls + 1;
  pCalls.asFloat(calls);
  pLast.asFloat(N);
end;
)";

TEST_F(ScriptTest, ProcessComputesAnOutletAndCallBacksComeFastOrAtTheNextBlock) {
    TpgScript* m = Script(kRunning);
    ASSERT_TRUE(m && m->Compiled());
    // A wire into "in" (fast): the callback runs at once with its number.
    Set(m, 0, 3);
    // No block has run yet, so this count comes from the callback alone. The 0 in "last" is the
    // number of the changed parameter, not its value 3.
    EXPECT_EQ(Get(m, 3), 1);
    EXPECT_EQ(Get(m, 4), 0);
    Block();
    EXPECT_EQ(Get(m, 1), 6);
    // Three changes of the slow parameter between two blocks: one call, at the block.
    Set(m, 2, 1);
    Set(m, 2, 2);
    Set(m, 2, 3);
    // Delivering the main queue must not trigger the slow callback; only the next block does.
    Drain(qtMain);
    EXPECT_EQ(Get(m, 3), 1);
    Block();
    EXPECT_EQ(Get(m, 3), 2);
    // "last" holds 2, the number of the slow parameter; the value it was set to is 3.
    EXPECT_EQ(Get(m, 4), 2);
    // A second block without a new change must not repeat the call.
    Block();
    EXPECT_EQ(Get(m, 3), 2);
    // The outlet reaches another module's inlet through a wire.
    TuModule* sink = patch->AddModule(ScriptModuleNum, 0, 0, File("sink.fastscript", kRunning));
    // Module 0, terminal 1 ("out") feeds module 1, terminal 0 ("in"). With 5 at the start, the
    // first module gives 10 and the second 20, and two blocks are run for the value to get through
    // both.
    ASSERT_TRUE(patch->addConnexion(0, 1, TTout, 1, 0, TTIn));
    Set(m, 0, 5);
    Block();
    Block();
    EXPECT_EQ(Get(sink, 1), 20);
}

TEST_F(ScriptTest, AScriptWithoutCallBackIgnoresChanges) {
    // The parameter is slow, so its change waits for the block, where there is no CallBack to run.
    // The value must be stored all the same.
    TpgScript* m = Script("var p: TParameter; procedure Init; begin p := CreateParam('x', ptDataField); "
                          "p.FastCallBack(false); end;");
    ASSERT_TRUE(m && m->Compiled());
    Set(m, 0, 2);
    Drain(qtMain);
    Block();
    EXPECT_EQ(Get(m, 0), 2);
}

// Init itself sets 0.25, so a value that survives a compilation can be told from one that Init
// wrote.
const char* const kGain = R"(
var p: TParameter;
procedure Init;
begin
  p := CreateParam('gain', ptDataField);
  p.asFloat(0.25);
end;
)";

TEST_F(ScriptTest, CompileKeepsTheValuesAndCompileAndInitTakesInits) {
    TpgScript* m = Script(kGain);
    ASSERT_TRUE(m && m->Compiled());
    EXPECT_EQ(Get(m, 0), 0.25f);
    Set(m, 0, 0.7f);
    // Sent as the module's own control message. Init runs again and writes 0.25, so 0.7 can only
    // remain if the old values are put back after Init. With idCompileInit they are not put back.
    m->CallBack(nullptr, MsgControl, TpgScript::idCompile, 0);
    EXPECT_FLOAT_EQ(Get(m, 0), 0.7f);
    m->CallBack(nullptr, MsgControl, TpgScript::idCompileInit, 0);
    EXPECT_EQ(Get(m, 0), 0.25f);
}

TEST_F(ScriptTest, AFailedCompilationKeepsTheParametersAndRunsNothing) {
    // The log goes to a temporary folder and is started before the first compilation, so both
    // compilations are recorded in it.
    const std::string logs = tarvo::test::MakeTempFolder("tarvo-scriptlog");
    ASSERT_TRUE(StartNewLogFile(logs));
    TpgScript* m = Script(kRunning);
    ASSERT_TRUE(m && m->Compiled());
    Set(m, 0, 1);
    Block();
    ASSERT_EQ(Get(m, 1), 2);
    TracedLines().clear();
    m->ScriptSource = JoinScriptLines({"procedure Process;", "begin", "    x := 1;", "end;"});
    m->doCompile(false);
    EXPECT_FALSE(m->Compiled());
    EXPECT_EQ(m->LastErrorLine(), 3);
    EXPECT_EQ(m->LastErrorColumn(), 5);
    EXPECT_TRUE(Traced("during script compilation"));
    EXPECT_FALSE(Traced(tarvo::Translate("trace_compile_no"))); // no editor: no second line
    // The failed source creates no parameter, so these five are the ones from kRunning, left with
    // their values.
    EXPECT_EQ(m->ParamCount(), 5);
    // The value still arrives, but "out" stays at 2 where Process would have made it 8, and
    // "calls" stays at the 1 from the first Set.
    Set(m, 0, 4);
    Block();
    EXPECT_EQ(Get(m, 1), 2); // Process did not run
    EXPECT_EQ(Get(m, 3), 1); // nor CallBack
    // The log says "ok" for the compilation that worked only; the module's
    // own picture missing from a test bundle is no error.
    const std::string log = CurrentLogFileName();
    // The log is closed before it is read, so that nothing is still waiting in a buffer.
    CloseLogFile();
    const std::string text = ReadAll(log);
    size_t oks = 0;
    for (size_t at = text.find("Compile Script ok"); at != std::string::npos;
         at = text.find("Compile Script ok", at + 1))
        ++oks;
    EXPECT_EQ(oks, 1u) << text;
    EXPECT_EQ(text.find("Error : " + tarvo::Translate("error_file_not_found")), std::string::npos) << text;
    EXPECT_FALSE(Traced("script ico.png"));
    std::filesystem::remove_all(logs);
}

TEST_F(ScriptTest, RunTimeErrorsAreTracedOnceWithACountAndTheProcedureRunsAgain) {
    TpgScript* m = Script(R"(
var p, q: TParameter; n: integer;
procedure Init; begin p := CreateParam('n', ptDataField); q := CreateParam('cb', ptDataField); end;
procedure Process; var z: integer; begin n := n + 1; p.asFloat(n); z := 0; z := n div z; end;
procedure CallBack(N: integer); begin q.asFloat(q.asFloat + 1); end;
)");
    ASSERT_TRUE(m && m->Compiled());
    TracedLines().clear();
    // Each block adds 1 to n, shows it and then divides by zero. The value 20 therefore proves
    // that an ordinary run-time error does not suspend Process.
    for (int i = 0; i < 20; ++i)
        Block();
    EXPECT_EQ(Get(m, 0), 20); // ran every block
    int traces = 0;
    for (const std::string& l : TracedLines())
        if (l.find("Process Procedure") != std::string::npos) ++traces;
    // Twenty errors give two lines, so an error in each block does not flood the trace.
    EXPECT_EQ(traces, 2); // the first, then "(16 times)"
    EXPECT_TRUE(Traced("(16 times)"));
    Set(m, 1, 5); // the other procedures still run
    // 5 from the Set plus 1 from CallBack. It is not 7 or more, so writing the parameter inside
    // its own callback does not call it again.
    EXPECT_EQ(Get(m, 1), 6);
}

TEST_F(ScriptTest, AProcessThatNeverEndsIsStoppedAndSuspendedUntilTheNextCompilation) {
    TpgScript* m = Script(R"(
var p: TParameter; n: integer;
procedure Init; begin p := CreateParam('n', ptDataField); end;
procedure Process; begin n := n + 1; p.asFloat(n); while true do n := n + 0; end;
)");
    ASSERT_TRUE(m && m->Compiled());
    TracedLines().clear();
    Block();
    Block();
    Block();
    // n is shown before the endless loop starts, so 1 means that Process was entered in the first
    // block and in neither of the next two.
    EXPECT_EQ(Get(m, 0), 1);
    int traces = 0;
    for (const std::string& l : TracedLines())
        if (l.find("runs no more") != std::string::npos) ++traces;
    EXPECT_EQ(traces, 1);
    m->doCompile(false);
    Block();
    EXPECT_EQ(Get(m, 0), 1); // a fresh program: n counts from 0 again
}

TEST_F(ScriptTest, OldTypeNumbersLoadAsTheScriptModuleAndSaveAs355) {
    const std::string f = File("old.fastscript", kGain);
    // Both numbers must create the same class, and Num is rewritten at creation, so saving needs
    // no special case for them.
    for (int32_t num : {123, 273}) {
        TuModule* m = patch->AddModule(num, 0, 0, f);
        ASSERT_NE(dynamic_cast<TpgScript*>(m), nullptr) << num;
        EXPECT_EQ(m->Num, ScriptModuleNum);
    }
    const std::string saved = Dir + "/old.pat";
    ASSERT_TRUE(patch->SavePatch(saved));
    const std::string text = ReadAll(saved);
    EXPECT_NE(text.find("ID0=355"), std::string::npos);
    EXPECT_NE(text.find("ID1=355"), std::string::npos);
}

TEST_F(ScriptTest, WithCompilationDisabledALoadedPatchHasNoParameters) {
    ASSERT_NE(Script(kGain), nullptr);
    const std::string saved = Dir + "/disabled.pat";
    ASSERT_TRUE(patch->SavePatch(saved));
    ExpertPolicy.DebugDisableScriptCompilation = LongBoolTrue;
    TuPatch loaded(nullptr);
    const bool opened = loaded.openPatch(saved);
    // The setting is global, so it is restored before the result is asserted; a failed assertion
    // first would leave compilation off for the tests that follow.
    ExpertPolicy.DebugDisableScriptCompilation = 0;
    ASSERT_TRUE(opened);
    auto* m = dynamic_cast<TpgScript*>(loaded.findModuleByIndex(0));
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->Compiled());
    EXPECT_EQ(m->ParamCount(), 0);
    EXPECT_FALSE(m->ScriptSource.empty()); // kept, and saved again
}

TEST_F(ScriptTest, CaptionNamesTheFileAndTheUserName) {
    TpgScript* m = Script(kGain, "My Script.fastscript");
    ASSERT_NE(m, nullptr);
    // The extension is dropped from the file name, and a user name is added in round brackets
    // after it.
    EXPECT_EQ(m->GetCaption(), "Script [My Script]");
    m->SetModuleUserName("Filter");
    EXPECT_EQ(m->GetCaption(), "Script [My Script] (Filter)");
}

TEST_F(ScriptTest, SavedLoadedAndSavedAgainIdenticallyWithValuesRestoredAfterInit) {
    TpgScript* m = Script(kRunning);
    ASSERT_TRUE(m && m->Compiled());
    TuModule* g = Script(kGain, "gain.fastscript");
    ASSERT_TRUE(patch->addConnexion(0, 1, TTout, 1, 0, TTIn));
    // No block runs between here and the save, so Process sends nothing through the wire and the
    // 0.7 set on the gain module is what gets written.
    Set(m, 0, 3);
    Set(g, 0, 0.7f);
    const std::string first = Dir + "/first.pat", second = Dir + "/second.pat";
    ASSERT_TRUE(patch->SavePatch(first));
    // Copied now because m dies with the patch two lines below. The exchange also clears the
    // fixture's pointer, so it no longer refers to the deleted patch.
    const std::string source = m->ScriptSource;
    delete std::exchange(patch, nullptr); // the loaded modules keep the saved ids

    TuPatch loaded(nullptr);
    ASSERT_TRUE(loaded.openPatch(first));
    ASSERT_EQ(loaded.TabModulesLength(), 2);
    auto* lm = dynamic_cast<TpgScript*>(loaded.findModuleByIndex(0));
    auto* lg = dynamic_cast<TpgScript*>(loaded.findModuleByIndex(1));
    ASSERT_TRUE(lm && lg && lm->Compiled() && lg->Compiled());
    EXPECT_FLOAT_EQ(Get(lg, 0), 0.7f); // the saved value, not Init's 0.25
    EXPECT_EQ(Get(lm, 0), 3);
    EXPECT_EQ(loaded.Wires().size(), 1u);
    EXPECT_EQ(lm->ScriptSource, source);
    ASSERT_TRUE(loaded.SavePatch(second));
    // The loaded patch knows its file; everything else is the same.
    std::string a = ReadAll(first), b = ReadAll(second);
    const std::string named = "filename=" + first + "\n";
    // Must hold before the replacement: with no match, find returns npos and replace would throw.
    // The first file was saved by a patch without a file name, so b is brought to the same empty
    // entry.
    ASSERT_NE(b.find(named), std::string::npos);
    b.replace(b.find(named), named.size(), "filename=\n");
    EXPECT_EQ(a, b);
}

TEST_F(ScriptTest, TheShippedEmptyScriptCompilesWithoutParameters) {
    const std::string path =
        std::string(TARVO_TEST_SOURCE_DIR) + "/resources/Templates/Scripts/Empty Script.fastscript";
    auto* m = dynamic_cast<TpgScript*>(patch->AddModule(ScriptModuleNum, 0, 0, path));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->Compiled()) << m->LastCompileMessage();
    EXPECT_EQ(m->ParamCount(), 0);
    EXPECT_EQ(m->GetCaption(), "Script [Empty Script]");
}

TEST_F(ScriptTest, DestroyRunsWhenTheModuleGoes) {
    // The division by zero is there to leave a trace: with the module gone, no parameter remains
    // in which to see that Destroy ran.
    TpgScript* m = Script("procedure Destroy; var z: integer; begin z := 0; z := 1 div z; end;");
    ASSERT_TRUE(m && m->Compiled());
    TracedLines().clear();
    ASSERT_TRUE(patch->delModule(m));
    // The deletion queue is flushed and one block run before the trace is searched, so a deletion
    // that is put off has also been carried out.
    patch->flushToDelete();
    Block();
    EXPECT_TRUE(Traced("Destroy Procedure"));
}

} // namespace
} // namespace tarvo::testing
