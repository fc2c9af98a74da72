// Scripts editing their own patch: modules added by type number and deleted by
// user name, wires added and removed by terminal captions, all queued and
// applied on the main thread after the run, in call order; bad types, names
// and terminals warned and nothing changed; a script deleting its own module.
#include "core/services/uMessages.h"
#include "engine/structure/uSubPatch.h"
#include "tests/modules/ScriptTestSupport.h"

namespace tarvo::testing {
namespace {

// Each test runs a script whose edit calls only queue work, then calls Apply to run the main queue
// and looks at the modules, wires and traced warnings. Checks placed before Apply therefore
// describe the patch as it was, those after it the edited one. The scripts create the test module
// by the literal 910502, so this constant and their text must change together.
constexpr int32_t PartType = 910502;

// A module with one inlet "in" and one outlet "out".
void RegisterPart(TModuleTypeTable& t) {
    t.Register({PartType, "TpgScriptPatchPart", [](const TModuleCreateArgs& a) -> TuModule* {
                    return NewModule<TpgTestModule>(
                        a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false, [](TpgTestModule& m) {
                            // Registration order fixes the terminal indexes: "in" is 0 and "out"
                            // is 1, which Wired and the direct addConnexion call rely on.
                            m.registerControl(TuFader::CreateFloatSlider(&m, "in", 0, 0, "", "%g"), true,
                                              false, true);
                            m.registerControl(TuFader::CreateFloatSlider(&m, "out", 0, 0, "", "%g"), false,
                                              true, true);
                        });
                }});
}

class ScriptPatchTest : public ScriptTest {
  protected:
    // The types must be registered before a script asks for them by number. Clearing the trace
    // keeps earlier lines from satisfying a Traced check.
    void SetUp() override {
        ScriptTest::SetUp();
        TModuleTypeTable::AddFamily(RegisterPart);
        TModuleTypeTable::AddFamily(RegisterSubPatchModules);
        TracedLines().clear();
    }
    void TearDown() override {
        ScriptTest::TearDown();
        TModuleTypeTable::Global().Unregister(PartType);
    }
    TuModule* Part(TuPatch& P, const std::string& AName) {
        TuModule* m = P.AddModule(PartType, 0, 0);
        // EXPECT and a null test, because a gtest ASSERT cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(m);
        if (m) m->SetModuleUserName(AName);
        return m;
    }
    // A script whose Init runs ABody (and whose Process runs AProcess once).
    TpgScript* Run(const std::string& ABody, const std::string& AProcess = "", TuPatch* P = nullptr) {
        // n counts the calls of Process, so AProcess runs in the first block only and later blocks
        // queue nothing more.
        const std::string src = "var n: integer;\nprocedure Init;\nbegin\n" + ABody +
                                "\nend;\nprocedure Process;\nbegin\n  n := n + 1;\n  if n = 1 then begin\n" +
                                AProcess + "\n  end;\nend;\n";
        auto* m = dynamic_cast<TpgScript*>(
            (P ? P : patch)->AddModule(ScriptModuleNum, 0, 0, File("edit.fastscript", src)));
        EXPECT_TRUE(m && m->Compiled()) << (m ? m->LastCompileMessage() : "");
        return m;
    }
    static void Apply() { ProcessMessagesQueue(qtMain); }
    // Looks for a wire from A's outlet to B's inlet, in that direction only. Indexes are looked up
    // on each call, since adding or deleting modules can move them.
    static bool Wired(TuPatch& P, TuModule* A, TuModule* B) {
        return P.ConnexionExists(P.findModuleIndexByModule(A), 1, P.findModuleIndexByModule(B), 0);
    }
    // Searches P alone: a module inside a sub-patch is not found from the patch around it, which
    // the replacement test uses to tell where a module landed.
    static TuModule* Named(TuPatch& P, const std::string& AName) {
        const int32_t i = P.findModuleIndexByUserName(AName);
        return i >= 0 ? P.findModuleByIndex(i) : nullptr;
    }
};

TEST_F(ScriptPatchTest, EditsFromInitAndProcessApplyAfterTheRunInCallOrder) {
    // The connection names 'A' and 'OUT' for a module added as 'a' with outlet "out": names and
    // captions match without regard to case.
    TpgScript* s = Run(R"(
  AddModule(910502, 10, 20, -1, -1, 'a');
  AddModule(910502, 30, 20, -1, -1, 'b');
  AddConnection('A', 'OUT', 'b', 'in');
  writeln('during init: ' + GetModulesUserNamesList);)",
                       R"(
    DelConnection('a', 'out', 'b', 'in');
    AddModule(910502, 0, 0, -1, -1, 'c');
    AddConnection('b', 'out', 'c', 'in');
    DelModule('A');)");
    ASSERT_TRUE(s);
    EXPECT_TRUE(Traced("during init: ")) << "the patch does not change while the procedure runs";
    EXPECT_FALSE(Traced("during init: A"));
    // Only the script module itself is there; both additions are still queued.
    EXPECT_EQ(patch->TabModulesLength(), 1);

    Apply();
    TuModule* a = Named(*patch, "A");
    TuModule* b = Named(*patch, "B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetLeft(), 10);
    EXPECT_TRUE(Wired(*patch, a, b));
    // The list runs from newest to oldest, in upper case, and leaves out the script module, which
    // has no user name.
    EXPECT_EQ(patch->getModulesUserNamesList(), "B,A");

    Block();
    EXPECT_TRUE(Named(*patch, "A")) << "Process's edits wait for the main thread";
    Apply();
    TuModule* c = Named(*patch, "C");
    ASSERT_TRUE(c);
    EXPECT_FALSE(Named(*patch, "A"));
    EXPECT_TRUE(Wired(*patch, b, c));
    // Wire a-b is gone and only b-c remains. That wire needs 'c' to exist already, so the
    // additions must be applied before it.
    EXPECT_EQ(patch->Wires().size(), 1u);
    EXPECT_EQ(patch->getModulesUserNamesList(), "C,B");
    EXPECT_FALSE(Traced("Warning"));
}

TEST_F(ScriptPatchTest, BadTypesNamesAndTerminalsWarnAndChangeNothing) {
    TuModule* a = Part(*patch, "A");
    TuModule* b = Part(*patch, "B");
    // Left without a name as bait for DelModule('').
    TuModule* unnamed = patch->AddModule(PartType, 0, 0);
    // The warnings are matched literally, spelling included, and quote names in upper case. Rows
    // with nullptr are judged only by the wires left at the end.
    const struct {
        const char *Call, *Warning; // no warning: refused by the patch itself
    } cases[] = {
        {"AddModule(987654, 0, 0, -1, -1, 'x')", "the module n°987654 do not exists, AddModule failled"},
        {"DelModule('nobody')", "the module NOBODY do not exists, can not delete"},
        {"DelModule('')", "the module  do not exists, can not delete"},
        {"AddConnection('ghost', 'out', 'b', 'in')", "module not found : GHOST"},
        {"AddConnection('a', 'out', 'phantom', 'in')", "module not found : PHANTOM"},
        {"DelConnection('a', 'out', 'spook', 'in')", "module not found : SPOOK"},
        {"AddConnection('a', 'nothere', 'b', 'in')", "in/outlet not found : NOTHERE"},
        {"AddConnection('a', 'out', 'b', 'nope')", "in/outlet not found : NOPE"},
        {"AddConnection('a', 'in', 'b', 'out')", nullptr}, // inlet as source
        {"AddConnection('a', 'in', 'b', 'in')", nullptr},  // two inlets
        {"DelConnection('b', 'out', 'a', 'in')", nullptr}, // no such wire
        {"AddConnection('a', 'out', 'b', 'in')", nullptr}, // the one good wire
        {"AddConnection('A', 'Out', 'B', 'IN')", nullptr}, // again: a duplicate
    };
    std::string body;
    for (const auto& c : cases)
        body += std::string("  ") + c.Call + ";\n";
    ASSERT_TRUE(Run(body));
    Apply();
    for (const auto& c : cases) {
        if (c.Warning) {
            EXPECT_TRUE(Traced(c.Warning)) << c.Call;
        }
    }
    // The three parts and the script module.
    EXPECT_EQ(patch->TabModulesLength(), 4) << "no module added or deleted";
    EXPECT_GE(patch->findModuleIndexByModule(unnamed), 0) << "an empty name deletes no unnamed module";
    // The refused rows and the duplicate add nothing, so one wire remains from the single valid
    // call.
    ASSERT_EQ(patch->Wires().size(), 1u);
    EXPECT_TRUE(Wired(*patch, a, b));
}

TEST_F(ScriptPatchTest, AddModuleReplacesANameFoundInTheSubPatchWhereItWasFound) {
    TuModule* keep = Part(*patch, "Keep");
    TuModule* other = Part(*patch, "other");
    // This wire exists to show that it disappears when Keep is replaced.
    ASSERT_TRUE(patch->addConnexion(patch->findModuleIndexByModule(keep), 1, TTout,
                                    patch->findModuleIndexByModule(other), 0, TTIn));
    auto* sp = dynamic_cast<TpgSub_Patch*>(patch->AddModule(ModuleTypeSubPatch, 0, 0, "", "", false, 1));
    ASSERT_TRUE(sp);
    TuPatch& inner = *sp->patch();
    Part(inner, "Inner");
    Part(inner, "Mate");
    // 'KEEP' is found in the outer patch and 'inner' in the sub-patch, and each is replaced there.
    // The wires come after the replacements, so 'INNER' means the new module; 'mate' lives in the
    // sub-patch, so 'other' is searched for there and missed.
    ASSERT_TRUE(Run(R"(
  AddModule(910502, 5, 5, -1, -1, 'KEEP');
  AddModule(910502, 5, 5, -1, -1, 'inner');
  AddConnection('mate', 'out', 'INNER', 'in');
  AddConnection('mate', 'out', 'other', 'in');)"));
    Apply();
    EXPECT_TRUE(Traced("the module KEEP already exists, will be deleted"));
    EXPECT_TRUE(Traced("the module INNER already exists, will be deleted"));
    // The old pointer is only compared, never dereferenced, because its module has been deleted.
    EXPECT_EQ(patch->findModuleIndexByModule(keep), -1);
    TuModule* newKeep = Named(*patch, "KEEP");
    ASSERT_TRUE(newKeep);
    EXPECT_EQ(newKeep->ModuleUserName(), "KEEP");
    EXPECT_TRUE(patch->Wires().empty()) << "the replaced module's wires go with it";
    EXPECT_EQ(Named(*patch, "INNER"), nullptr);
    TuModule* newInner = Named(inner, "INNER");
    ASSERT_TRUE(newInner);
    EXPECT_TRUE(Wired(inner, Named(inner, "MATE"), newInner)) << "wires between modules of one sub-patch";
    EXPECT_TRUE(Traced("module not found : OTHER")) << "the target only in the source's patch";
    EXPECT_EQ(inner.Wires().size(), 1u);
}

// The edits after the deletion still apply; in a sub-patch the module is freed at once.
TEST_F(ScriptPatchTest, AScriptDeletesItsOwnModule) {
    // Both passes share one fixture, so the first pass's AFTER stays in the outer patch; the
    // second looks only in its own sub-patch.
    for (bool inSub : {false, true}) {
        SCOPED_TRACE(inSub ? "in a sub-patch" : "in a patch");
        TuPatch* where = patch;
        if (inSub) {
            auto* sp =
                dynamic_cast<TpgSub_Patch*>(patch->AddModule(ModuleTypeSubPatch, 0, 0, "", "", false, 1));
            ASSERT_TRUE(sp);
            where = sp->patch();
        }
        // Otherwise the GHOST warning of the first pass would satisfy the second.
        TracedLines().clear();
        TpgScript* s = Run("", R"(
    DelModule('me');
    DelModule('ghost');
    AddModule(910502, 0, 0, -1, -1, 'after');)",
                           where);
        ASSERT_TRUE(s);
        // The name must be set before Apply, when DelModule('me') looks it up. After Apply, s must
        // not be used: its module is gone.
        s->SetModuleUserName("me");
        Block();
        Apply();
        EXPECT_EQ(Named(*where, "ME"), nullptr);
        EXPECT_TRUE(Named(*where, "AFTER"));
        EXPECT_TRUE(Traced("the module GHOST do not exists, can not delete"));
    }
}

} // namespace
} // namespace tarvo::testing
