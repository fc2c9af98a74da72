// Scripts reaching outside their module: objects of the patch and of the
// workspace by dotted address (compare before write, errors, unknown
// addresses traced once and not at all while loading), named data buses,
// internal messages and their variables, and the small services (trace
// lines, logarithm, file names, dates).
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/ini/uRegistryStore.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uTarvoObject.h"
#include "engine/structure/uBusRegistry.h"
#include "tests/core/temp_tree.h"
#include "tests/modules/ScriptTestSupport.h"

namespace tarvo::testing {
namespace {

// Number of a module type that exists only during these tests: SetUp registers it and TearDown
// removes it from the global table.
constexpr int32_t TargetType = 910501;

// A module with two registered inlets whose callbacks it records.
void RegisterTarget(TModuleTypeTable& t) {
    t.Register({TargetType, "TpgScriptTarget", [](const TModuleCreateArgs& a) -> TuModule* {
                    return NewModule<TpgTestModule>(
                        a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false, [](TpgTestModule& m) {
                            // The order fixes the terminals: "level" is 0 and "arr" is 1. Level(),
                            // Arr() and the ids given to CallBacks rely on it.
                            for (const char* c : {"level", "arr"}) {
                                TuFader* f = TuFader::CreateFloatSlider(&m, c, 0, 0, "", "%g");
                                // The wide range keeps the values the scripts write from being
                                // limited.
                                f->SetMinMax(-1e6f, 1e6f);
                                m.registerControl(f, true, false, true); // callback id: the terminal index
                            }
                        });
                }});
}

class ScriptObjectsTest : public ScriptTest {
  protected:
    // The order matters: the type must be registered before AddModule can create it, and the user
    // name set before Rebuild, because addresses such as patch.target.level are built from that
    // name.
    void SetUp() override {
        ScriptTest::SetUp();
        SavedKinds = TarvoObjectKinds();
        TModuleTypeTable::AddFamily(RegisterTarget);
        Target = dynamic_cast<TpgTestModule*>(patch->AddModule(TargetType, 0, 0));
        ASSERT_TRUE(Target);
        Target->SetModuleUserName("Target");
        Rebuild();
        // The hook asks Workspace() at each call, so it hands out the current object even after
        // Rebuild has made a new one.
        TarvoObjectKinds().WorkspaceDictionary = [](TuControlBase*) { return Workspace(); };
    }
    void TearDown() override {
        TarvoSettings.LoadingOrSaving = false;
        // The hook and the workspace object go before the base teardown. The object is held by a
        // static and was built on the patch, so without the reset it would live on into the next
        // test.
        TarvoObjectKinds() = SavedKinds;
        Workspace().reset();
        ScriptTest::TearDown();
        TModuleTypeTable::Global().Unregister(TargetType);
    }
    static std::shared_ptr<TuTarvoObject>& Workspace() {
        static std::shared_ptr<TuTarvoObject> d;
        return d;
    }
    void Rebuild() {
        patch->BuildTarvoObject();
        Workspace() = std::make_shared<TuTarvoObject>(patch, "tarvo", false);
        Workspace()->GetTreeCommaText(); // the listing and digest, as its owner makes them
    }
    // A script whose Init fills the output array "r" (index 0) from ABody.
    TpgScript* Run(const std::string& ABody, const std::string& AVars = "") {
        // Each call adds one more script module to the patch, and Init runs during the
        // compilation, so the results are in "r" on return. Null means that there are no results
        // to read, and callers assert on that.
        TpgScript* m = Script("var r: TParameter; mi: TMIDI; s: string;" + AVars +
                              "\nprocedure Init;\nbegin\n  r := CreateParam('r', ptArray, pioOutput);\n"
                              "  r.Length(20);\n" +
                              ABody + "\nend;\n");
        EXPECT_TRUE(m && m->Compiled()) << (m ? m->LastCompileMessage() : "");
        return m && m->Compiled() ? m : nullptr;
    }
    static float R(TpgScript* M, int32_t I) { return M->Param(0)->EVT->Pvalue[I]; }
    TEVT& Level() { return *T(Target, 0)->EVT; }
    TEVT& Arr() { return *T(Target, 1)->EVT; }
    // The target's callbacks of one control, once the queues have delivered them.
    int CallBacks(intptr_t AId) {
        // The count is a running total, since the target's record is not cleared here. Both queues
        // are emptied first, or a callback still on its way would be missed.
        ProcessMessagesQueue(qtMain);
        ProcessMessagesQueue(qtAsync);
        int n = 0;
        for (const auto& c : Target->Own)
            n += c.WParam == AId;
        return n;
    }
    TTarvoObjectKinds SavedKinds;
    TpgTestModule* Target = nullptr;
};

// The same script on the patch's own addresses and on the workspace's.
TEST_F(ScriptObjectsTest, EachRoutineReadsAndWritesPatchAndWorkspaceAddresses) {
    for (const std::string prefix : {"patch.target.", "tarvo.target."}) {
        SCOPED_TRACE(prefix);
        // The second pass works on the same target as the first, so level and array go back to
        // their starting state; otherwise values left by the patch addresses could pass for writes
        // through the workspace ones.
        Level().setLen(1);
        Level().Pvalue[0] = 0;
        Arr().setLen(0);
        const std::string L = "'" + prefix + "level'", A = "'" + prefix + "arr'";
        TpgScript* m = Run(R"(
  SetObjectFloat()" + L + R"(, 2.5);
  r.asArray(0, GetObjectFloat()" +
                           L + R"());
  SetObjectInteger()" + L + R"(, 3);
  r.asArray(1, GetObjectInteger()" +
                           L + R"());
  SetObject()" + L + R"(, 4.25);
  r.asArray(2, GetObject()" +
                           L + R"());
  r.asArray(3, Length(GetObjectString()" +
                           L + R"()));
  SetObjectString()" + L + R"(, '6');
  r.asArray(4, GetObjectFloat()" +
                           L + R"());
  SetObjectArray()" + A + R"(, 3, 9);
  SetObjectArray()" + A + R"(, 2, 5);
  SetObjectArray()" + A + R"(, -1, 99);
  r.asArray(5, GetObjectLength()" +
                           A + R"());
  r.asArray(6, GetObjectArray()" +
                           A + R"(, 6));
  r.asArray(7, GetObjectArray()" +
                           A + R"(, -2));
  SetObjectLength()" + A + R"(, 2);
  r.asArray(8, GetObjectLength()" +
                           A + R"());
  mi.Channel := $1FF; mi.Msg := 144; mi.Data1 := 300; mi.Data2 := -4;
  SetObjectMIDI()" + A + R"(, 5, mi);
  mi := GetObjectMIDI()" + A +
                           R"(, 5);
  r.asArray(9, mi.Channel); r.asArray(10, mi.Msg); r.asArray(11, mi.Data1); r.asArray(12, mi.Data2);
  r.asArray(13, GetObjectLength()" +
                           A + R"());
  SetObjectArrayColor()" + A +
                           R"(, 1, $3F800000);
  r.asArray(14, GetObjectArray()" +
                           A + R"(, 1));
  if GetObjectArrayColor()" +
                           A + R"(, 1) = $3F800000 then r.asArray(15, 1);
  if ObjectExists()" + L + R"() and not ObjectExists('patch.nothing') then r.asArray(16, 1);
  r.asArray(17, GetObjectLength('patch.nothing'));
  if Pos('tarvo.target.level', FindObject('TARGET.LEV')) > 0 then r.asArray(18, 1);
  if GetObjectsListHash <> '' then r.asArray(19, 1);
)");
        ASSERT_TRUE(m);
        // Cell 3 is the length of "4.25". Cell 6 reads index 6 of 4 elements, which wraps to
        // element 2 and gives 5, while cell 7 shows that a negative index reads 0. MIDI fields are
        // fitted to their ranges: $1FF becomes $FF, 300 becomes 127, -4 becomes 0. Writing it at
        // index 5 makes the length 6. $3F800000 is the bit pattern of 1.0, hence cell 14. An
        // unknown address has length -1.
        const float want[20] = {2.5f, 3, 4.25f, 4, 6, 4, 5, 0, 2, 0xFF, 144, 127, 0, 6, 1, 1, 1, -1, 1, 1};
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(R(m, i), want[i]) << "cell " << i;
        // The last write to level was the string '6', so text is converted to a number.
        EXPECT_EQ(Level().Pvalue[0], 6.0f);
    }
}

TEST_F(ScriptObjectsTest, SettersCompareBeforeWritingSoTheTargetHearsEachChangeOnce) {
    // Each run's callbacks are delivered before the next run: the queue keeps one per control.
    const struct {
        // The numbers are the callbacks each run adds. The rows build on each other: level stays
        // at 1.5 through the second and third, so the fourth, writing 3, is the next real change.
        // Reordering rows changes what is expected.
        const char* Body;
        int Level, Arr;
    } runs[] = {
        {"SetObjectFloat('patch.target.level', 1.5);", 1, 0},
        {"SetObjectInteger('patch.target.level', 2);", 0, 0}, // 1.5 rounds to 2
        {"SetObjectFloat('patch.target.level', 1.5); SetObject('patch.target.level', 1.5);", 0, 0},
        {"SetObjectInteger('patch.target.level', 3);", 1, 0},
        {"SetObjectInteger('patch.target.level', 3); SetObjectString('patch.target.level', '3');", 0, 0},
        {"SetObjectArray('patch.target.arr', 0, 4);", 0, 1},
        {"SetObjectArray('patch.target.arr', 0, 4); SetObjectArray('patch.target.arr', -3, 4);", 0, 0},
        {"SetObjectColor('patch.target.arr', $40800000);", 0, 0}, // the bits of 4.0
        {"SetObjectLength('patch.target.arr', 1);", 0, 1},        // lengths are not compared
    };
    int level = 0, arr = 0;
    for (const auto& r : runs) {
        ASSERT_TRUE(Run(r.Body));
        // Added up before comparing, because CallBacks returns the total since the start of the
        // test.
        level += r.Level;
        arr += r.Arr;
        EXPECT_EQ(CallBacks(0), level) << r.Body;
        EXPECT_EQ(CallBacks(1), arr) << r.Body;
    }
    EXPECT_EQ(Level().Pvalue[0], 3.0f);
    // Element 0 holds 4 from the runs above, so the 1 read below can only come from the trigger.
    ASSERT_TRUE(Run("SetObjectTrigger('patch.target.arr');"));
    EXPECT_EQ(Arr().Pvalue[0], 1.0f); // the trigger writes 1 without comparing
}

TEST_F(ScriptObjectsTest, AddressesChooseTheirDictionaryAndUnknownOnesAreTracedOnce) {
    TracedLines().clear();
    // The unknown address is used three times, by two reads and one write, yet may be traced once.
    // 'Patch' with a capital is looked up in the workspace, where no such address exists.
    TpgScript* m = Run(R"(
  x := GetObjectFloat('tarvo.nothing');
  x := GetObjectFloat('tarvo.nothing');
  r.asArray(0, x);
  SetObjectFloat('tarvo.nothing', 1);
  if not ObjectExists('Patch.target.level') then r.asArray(1, 1);
  if not ObjectExists('tarvo.target.LEVEL') then r.asArray(2, 1);
  if ObjectExists('patch.target.level') then r.asArray(3, 1);
)",
                       "x: single;");
    ASSERT_TRUE(m);
    EXPECT_EQ(R(m, 0), 0) << "a reader of an unknown address leaves the result at its default";
    EXPECT_EQ(R(m, 1), 1) << "a capital P is a workspace address";
    EXPECT_EQ(R(m, 2), 1) << "addresses are compared as given";
    EXPECT_EQ(R(m, 3), 1);
    int traced = 0;
    for (const std::string& l : TracedLines())
        traced +=
            l.find("object not found") != std::string::npos && l.find("tarvo.nothing") != std::string::npos;
    EXPECT_EQ(traced, 1);

    TracedLines().clear();
    TarvoSettings.LoadingOrSaving = true;
    // The recompilation runs Init again with the same unknown address. The flag is what silences
    // it, as the identical call with the flag off shows.
    m->doCompile(true); // a compilation traces each address again, but not while a document loads
    TarvoSettings.LoadingOrSaving = false;
    EXPECT_FALSE(Traced("object not found"));
    m->doCompile(true);
    EXPECT_TRUE(Traced("object not found"));
}

TEST_F(ScriptObjectsTest, AnEntryWithoutAnEventIsAnErrorAndHugeIndexesAreRefused) {
    TracedLines().clear();
    // 'patch.target' is the module itself: the address exists but carries no value. That gives
    // errors other than "object not found", with 0 for the element and -1 for the length.
    TpgScript* m = Run(R"(
  x := GetObjectArray('patch.target', 0);
  r.asArray(0, x);
  r.asArray(1, GetObjectLength('patch.target'));
  SetObjectArray('patch.target.arr', 200000000, 1);
  SetObjectLength('patch.target.arr', 2000000000);
  r.asArray(2, GetObjectLength('patch.target.arr'));
)",
                       "x: single;");
    ASSERT_TRUE(m);
    EXPECT_EQ(R(m, 0), 0);
    EXPECT_EQ(R(m, 1), -1);
    // Still the single element it started with: both oversized requests were refused before the
    // array grew.
    EXPECT_EQ(R(m, 2), 1);
    EXPECT_TRUE(Traced("no array value found"));
    EXPECT_TRUE(Traced("no length value found"));
    EXPECT_TRUE(Traced("past the elements an object may hold"));
}

TEST_F(ScriptObjectsTest, BusesAreMadeOnFirstUseReadInAnyCaseAndFoundAgainAfterADeletion) {
    // The first write creates the bus. The blanks around the name are dropped, so the following
    // lines reach the same bus.
    TpgScript* m = Run(R"(
  SetBusFloat(' scriptbus ', 0.75);
  SetBusArray('scriptbus', 1, 2);
  SetBusArray('scriptbus', -1, 9);
)");
    ASSERT_TRUE(m);
    // Without this step the script below would not yet see the values, since bus writes become
    // readable only when a block is prepared.
    PrepareBusesForBlock(); // what was written becomes readable
    m = Run(R"(
  r.asArray(0, GetBusFloat('ScriptBus'));
  r.asArray(1, GetBusArray('scriptbus', 5));
  r.asArray(2, GetBusArray('SCRIPTBUS', -1));
)");
    ASSERT_TRUE(m);
    const int32_t bus = FindBusIndex("SCRIPTBUS");
    ASSERT_GE(bus, 0);
    EXPECT_EQ(BusAt(bus)->typ, gvData);
    EXPECT_EQ(BusAt(bus)->nbChannels, 1);
    EXPECT_EQ(R(m, 0), 0.75f);
    EXPECT_EQ(R(m, 1), 2.0f) << "index 5 of two elements is element 1";
    EXPECT_EQ(R(m, 2), 0.0f);
    TEVT e;
    ASSERT_TRUE(GetBusEVT(bus, 0, e));
    // Element 0 is the 0.75 from SetBusFloat and element 1 the 2 from SetBusArray.
    EXPECT_EQ(e.Flen, 2) << "a negative index changes nothing";

    // Deleted elsewhere: the next read gives 0, the one after finds a bus of that name again.
    DeleteBus(bus);
    // The cell is set to 5 first, so the 0 found afterwards must have come from the bus read and
    // not from an untouched array.
    TpgScript* again = Run(R"(
  r.asArray(0, 5);
  r.asArray(0, GetBusFloat('scriptbus'));
)");
    ASSERT_TRUE(again);
    EXPECT_EQ(R(again, 0), 0.0f);
    const int32_t made = FindBusIndex("SCRIPTBUS");
    EXPECT_GE(made, 0);
    // The bus made again has another index, so an index kept from before a deletion must not be
    // used for the new one.
    EXPECT_NE(made, bus);
}

TEST_F(ScriptObjectsTest, ServicesTraceLinesComputeAndTakeFileNamesApart) {
    TracedLines().clear();
    // Log is to base 10, and Log(0) gives a hugely negative number instead of stopping the script.
    // DateTimeInRange includes both ends. The '/n' is ordinary text, traced as written.
    TpgScript* m = Run(R"(
  writeln('a', 'b');
  write('/nkept');
  r.asArray(0, Log(100));
  if Log(0) < -1e30 then r.asArray(1, 1);
  if DateTimeInRange(2.5, 2.5, 3) and DateTimeInRange(3, 2.5, 3) and not DateTimeInRange(3.0001, 2.5, 3) then
    r.asArray(2, 1);
  if PathDelim = '/' then r.asArray(3, 1);
  r.asArray(4, ReadRegistryInteger('k', 'n'));
  if TimeMS > 0 then r.asArray(5, 1);
)");
    ASSERT_TRUE(m);
    EXPECT_EQ(R(m, 0), 2.0f);
    EXPECT_EQ(R(m, 1), 1);
    EXPECT_EQ(R(m, 2), 1);
    EXPECT_EQ(R(m, 3), 1);
    EXPECT_EQ(R(m, 4), 0) << "a registry read leaves the result at its default";
    EXPECT_EQ(R(m, 5), 1);
    bool ab = false;
    // The whole line is compared: writeln joins its arguments without a blank between them.
    for (const std::string& l : TracedLines())
        ab = ab || l == "ab";
    EXPECT_TRUE(ab);
    EXPECT_TRUE(Traced("/nkept"));

    // The backslash separates folders too. ExtractFileExt returns lower case without the dot, and
    // for a name without a dot the whole name. SubFileExt removes only the last extension and does
    // not take a leading dot for one.
    const struct {
        const char *Routine, *In, *Out;
    } names[] = {
        {"ExtractFileName", "/a/b/c.wav", "c.wav"}, {"ExtractFileName", "a\\b.wav", "b.wav"},
        {"ExtractFileName", "plain", "plain"},      {"ExtractFileDir", "/a/b/c.wav", "/a/b"},
        {"ExtractFileDir", "/c.wav", "/"},          {"ExtractFileDir", "c.wav", ""},
        {"ExtractFileExt", "/a/SONG.WAV", "wav"},   {"ExtractFileExt", "Readme", "readme"},
        {"SubFileExt", ".hidden", ".hidden"},       {"SubFileExt", "a.b.c", "a.b"},
        {"SubFileExt", "plain", "plain"},
    };
    for (const auto& n : names) {
        TracedLines().clear();
        // The angle brackets mark both ends of the result, so an empty one is seen as "<>" and a
        // longer one does not match by accident.
        TpgScript* f = Run(std::string("  writeln('<' + ") + n.Routine + "('" + n.In + "') + '>');");
        ASSERT_TRUE(f);
        EXPECT_TRUE(Traced(std::string("<") + n.Out + ">")) << n.Routine << " " << n.In;
    }
}

TEST_F(ScriptObjectsTest, RegistryRoutinesKeepValuesInTheProgramsStore) {
    const std::string root = tarvo::test::MakeTempFolder("tarvo-script-registry");
    const std::string saved = TarvoSettings.ApplicationPath;
    // The registry file is found through ApplicationPath, so the path must point to the temporary
    // folder before the script runs.
    TarvoSettings.ApplicationPath = root;
    TpgScript* m = Run(R"(
  WriteRegistryInteger('Software\Show', 'count', 42);
  WriteRegistryString('Software\Show', 'title', 'first night');
  r.asArray(0, ReadRegistryInteger('Software\Show', 'count'));
  if ReadRegistryString('Software\Show', 'title') = 'first night' then r.asArray(1, 1);
  r.asArray(2, ReadRegistryInteger('Software\Show', 'missing'));
)");
    ASSERT_TRUE(m);
    EXPECT_EQ(R(m, 0), 42.0f);
    EXPECT_EQ(R(m, 1), 1.0f);
    EXPECT_EQ(R(m, 2), 0.0f);
    // Another store on the same file: the values were written through.
    TRegistryStore again(root + "/Contents/Config/registry.ini");
    // The script gives no root key, and its values are stored under HKEY_CURRENT_USER.
    EXPECT_EQ(again.ReadInteger("HKEY_CURRENT_USER", "Software\\Show", "count"), 42);
    TarvoSettings.ApplicationPath = saved;
    std::filesystem::remove_all(root);
}

TEST_F(ScriptObjectsTest, MessagesRunInTextAndParsedFormsAndTheirVariablesAreRead) {
    TracedLines().clear();
    // The names show the difference: the text form stores scriptv1 as SCRIPTV1, while the forms
    // with separate arguments keep the case, so scriptv4 is read back in lower case.
    TpgScript* m = Run(R"(
  SendInternalMsg('SET_VAR scriptv1 5'); // the text form upper-cases its words
  SendTarvoMsg('SET_VAR scriptv2 6');
  SendInternalMsg1('SET_VAR scriptv3 7');
  SendTarvoMsg('SET_VAR', 'scriptv4', '2.5');
  SendInternalMsg3('SET_VAR', 'scriptv5', 'a b');
  r.asArray(0, GetVariableInteger('SCRIPTV1'));
  r.asArray(1, GetVariableInteger('SCRIPTV2'));
  r.asArray(2, GetVariableInteger('scriptv3'));
  r.asArray(3, GetVariableFloat('scriptv4'));
  if GetVariableString('scriptv5') = 'a b' then r.asArray(4, 1);
  SendInternalMsg('NO_SUCH_COMMAND');
  r.asArray(5, 1);
)");
    ASSERT_TRUE(m);
    EXPECT_EQ(R(m, 0), 5);
    EXPECT_EQ(R(m, 1), 6) << "both names run the same routine";
    // -1 is what an integer read gives for a variable that was not set; the whole text was taken
    // as the command name.
    EXPECT_EQ(R(m, 2), -1) << "SendInternalMsg1 does not split its text";
    EXPECT_TRUE(Traced("Invalid Internal Message : SET_VAR scriptv3 7"));
    EXPECT_EQ(R(m, 3), 2.5f);
    EXPECT_EQ(R(m, 4), 1) << "a parsed argument keeps its blanks";
    EXPECT_EQ(R(m, 5), 1) << "a rejected message does not stop the script";
}

TEST_F(ScriptObjectsTest, TheModulesUserNamesAreListedLastFirstInUpperCase) {
    patch->AddModule(TargetType, 0, 0); // no user name: left out
    patch->AddModule(TargetType, 0, 0)->SetModuleUserName("second");
    TracedLines().clear();
    ASSERT_TRUE(Run("  writeln('names=' + GetModulesUserNamesList);"));
    // "second" was added after Target and comes first. The script module that Run creates has no
    // user name, so it is left out as well.
    EXPECT_TRUE(Traced("names=SECOND,TARGET"));
}

} // namespace
} // namespace tarvo::testing
