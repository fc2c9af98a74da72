/*
 * Runs command lines against a small workspace and keeps what they answer. CommandTest::SetUp
 * registers the probe type, points the application and temp paths at a temporary folder, builds
 * the racks and hooks itself into the shared command host. A test then calls Run, which feeds
 * lines to ProcessInternalMessageText; the host's OnAnswer callback sorts the replies into Answers
 * and Errors. The settings, the type table and the host outlive a test, so TearDown has to put
 * each of them back.
 */
#pragma once
// Test support of the internal commands: a workspace built in code (two racks
// of patches in the main workspace), a module type with a value inlet, an
// outlet, a list, a colour, a text and a panel, the sub-patch type, a bundle
// folder of its own, and every answer of the commands collected.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "core/model/uGlobals.h"
#include "engine/commands/uInternalCommandHost.h"
#include "engine/commands/uInternalMessages.h"
#include "engine/commands/uInternalVars.h"
#include "engine/modules/uModulePanel.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uSubPatch.h"
#include "engine/structure/uWorkspace.h"
#include "engine/structure/uWorkspaceList.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/ModuleTestSupport.h"

namespace tarvo::testing {

inline constexpr int32_t TypeCommandProbe = 9701;

// Terminals: 0 "in" (float inlet), 1 "out" (outlet, in + 1 in its block),
// 2 "mode" (list a,b,c), 3 "colour", 4 "name" (text).
class TpgCommandProbe : public TpgTestModule {
  public:
    using TpgTestModule::TpgTestModule;
    // Gives a result a test can foresee: an "in" of 4 makes "out" 5. The length is set before the
    // value is written, so that the element exists.
    void Process() override {
        Out->EVT->setLen(1);
        Out->EVT->Pvalue[0] = In->EVT->GetValue() + 1;
    }
    // Filled by MakeCommandProbe. Process needs In and Out, so a probe is made through that
    // function and not by its constructor alone.
    TuFader *In = nullptr, *Out = nullptr, *Colour = nullptr, *Name = nullptr;
    TuListBox* Mode = nullptr;
};

inline TuModule* MakeCommandProbe(const TModuleCreateArgs& a) {
    return NewModule<TpgCommandProbe>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false, [](TpgTestModule& m) {
        // The cast holds because NewModule is told to make a TpgCommandProbe.
        auto& p = static_cast<TpgCommandProbe&>(m);
        p.panCtrl = new TuModulePanel(&m, 0, 0, 100, 50);
        p.In = TuFader::CreateFloatValue(&m, "in", 0, 0, "", "%g");
        p.In->EVT->MinMaxNoLimit = LongBoolTrue;
        p.Out = TuFader::CreateFloatValue(&m, "out", 0, 0, "", "%g");
        p.Out->EVT->MinMaxNoLimit = LongBoolTrue;
        p.Mode = TuListBox::CreateComboBox(&m, "mode", 0, 0, "a,b,c");
        p.Colour = TuFader::CreateColorFader(&m, "colour", 0, 0);
        p.Name = TuFader::CreateTextField(&m, "name", "", 0, 0);
        // The order of these calls matches the terminal numbers listed at the class, so a new
        // control goes at the end. "out" is the one control registered with the two middle flags
        // swapped, as an outlet.
        m.registerControl(p.In, true, false, true);
        m.registerControl(p.Out, false, true, true);
        m.registerControl(p.Mode, true, false, true);
        m.registerControl(p.Colour, true, false, true);
        m.registerControl(p.Name, true, false, true);
    });
}

inline void CommandTestFamily(TModuleTypeTable& t) {
    t.Register({TypeCommandProbe, "TpgCommandProbe", MakeCommandProbe});
}

class CommandTest : public ModuleTest {
  protected:
    // The sender that SetUp gives a target patch. Run uses it by default; a test that passes
    // another Uid gets no target patch from this fixture.
    static constexpr int64_t Sender = 424242;

    void SetUp() override {
        ModuleTest::SetUp();
        TModuleTypeTable::AddFamily(CommandTestFamily);
        TModuleTypeTable::AddFamily(RegisterSubPatchModules);
        root = test::MakeTempFolder("tarvo-commands");
        ASSERT_FALSE(root.empty());
        oldRoot = TarvoSettings.ApplicationPath;
        oldTemp = TarvoSettings.TempPath;
        TarvoSettings.ApplicationPath = root;
        TarvoSettings.TempPath = root + "/Contents/Config/Temp/";
        std::filesystem::create_directories(TarvoSettings.TempPath);
        outside = test::MakeTempFolder("tarvo-outside");
        List.CreateWorkspaces();
        for (int r = 0; r < 2; ++r) {
            TuRack* rack = List.mainWorkspace->AddRack();
            // Fills up to two patches, whatever number AddRack has already made.
            while (rack->Patches.size() < 2)
                rack->AddPatch();
            // The captions tell rack and patch: the second patch of the first rack is "r0p1".
            for (size_t p = 0; p < rack->Patches.size(); ++p)
                rack->Patches[p]->SetCaption("r" + std::to_string(r) + "p" + std::to_string(p));
        }
        TInternalCommandHost& h = InternalCommandHost();
        // Drops hooks left by earlier users of the shared host before this test sets its own.
        h = {};
        h.CurrentWorkspace = [this] { return List.mainWorkspace; };
        h.OnAnswer = [this](const std::string& l, bool e) { (e ? Errors : Answers).push_back(l); };
        TemplateCancelled = false;
        // Comes last because it needs a patch, which exists once the racks are filled.
        SetTargetPatchVar(Sender, PatchAt(0, 0), false);
    }
    void TearDown() override {
        // The hooks hold this fixture's address, so they go before the workspaces and the fixture
        // do.
        InternalCommandHost() = {};
        List.DestroyWorkspaces();
        TModuleTypeTable::Global().Unregister(TypeCommandProbe);
        TModuleTypeTable::Global().Unregister(6);
        TarvoSettings.ApplicationPath = oldRoot;
        TarvoSettings.TempPath = oldTemp;
        // With an error code remove_all reports a failed removal there instead of throwing, so the
        // rest of the teardown still runs.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        std::filesystem::remove_all(outside, ec);
        ModuleTest::TearDown();
    }
    TuPatch* PatchAt(size_t Rack, size_t Patch) { return List.mainWorkspace->Racks()[Rack]->Patches[Patch]; }
    // Runs the lines as one sender, the answers of this run only.
    std::vector<std::string> Run(const std::vector<std::string>& Lines, int64_t Uid = Sender) {
        // Both lists are emptied first. The returned copy keeps its lines through a later Run,
        // while errors are read from the Errors member.
        Answers.clear();
        Errors.clear();
        for (const std::string& l : Lines)
            ProcessInternalMessageText(l, Uid);
        return Answers;
    }
    // Compares whole lines, not parts of them, and looks in Answers only; an error text is not
    // found here.
    bool Answered(const std::string& Text) const {
        for (const std::string& a : Answers)
            if (a == Text) return true;
        return false;
    }
    // Null when the module at Index is of another type.
    TpgCommandProbe* Probe(TuPatch* P, int32_t Index) {
        return dynamic_cast<TpgCommandProbe*>(P->findModuleByIndex(Index));
    }
    std::string Text(const std::string& Var) { return GetVariableText(Var); }

    TuWorkspaceList List;
    std::string root, outside, oldRoot, oldTemp;
    std::vector<std::string> Answers, Errors;
};

} // namespace tarvo::testing
