// What a person sets on a patch's face and between its jacks stays with the
// patch wherever it goes: a workspace saved and opened, a patch file, a rack
// duplicated.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/ini/uSaveLoad.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/patch/panControlPanel.h"
#include "engine/structure/uBusModules.h"
#include "engine/structure/uBusRegistry.h"
#include "modules/modular/pgModularTlet.h"
#include "modules/modular/uModularWire.h"
#include "modules/panels/papgDrawOscilloscope.h"
#include "modules/presets/pgPreset.h"
#include "tests/app/DocumentTestSupport.h"
#include "tests/app/LightRigSupport.h"

namespace tarvo::test {
namespace {

class DocumentKeeps : public DocumentTest {
  protected:
    // Saved under AName in the test's folder, cleared and opened again, whole.
    void SaveAndReopen(const std::string& AName) {
        const std::string file = Dir + "/" + AName;
        ASSERT_TRUE(Main().SaveName(file, true, false));
        ASSERT_TRUE(Main().ClearAll(true, false));
        ASSERT_TRUE(Main().OpenName(file, false, false, true, -1));
        EXPECT_FALSE(Main().LastLoadPartial);
    }
    // The face of a patch as a person leaves it: a header colour, off, shown
    // in the interface builder too, its own size.
    static void Decorate(TuControlPanel& C) {
        C.CreateSettingsIfNeeded();
        C.SetHeaderColor(0xFF336699);
        C.AlsoVisibleInIB = 1;
        C.SetEnabled(false);
        if (PTSettingsType s = C.GetSetting("auto resize"); s && s->PValBoolean) *s->PValBoolean = 0;
        C.SetWidth(321);
    }
    static void ExpectDecorated(TuPatch& P) {
        TuControlPanel* c = P.ControlPanel();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetHeaderColor(), 0xFF336699u);
        EXPECT_EQ(c->AlsoVisibleInIB, 1);
        EXPECT_FALSE(c->GetEnabled());
        EXPECT_FALSE(P.GetEnabled()) << "the patch is off with its panel";
        EXPECT_FLOAT_EQ(c->GetWidth(), 321);
    }
};

TEST_F(DocumentKeeps, AControlPanelsOwnLinesAndEnableStateComeBackWithItsWorkspace) {
    TuPatch* p = Main().AddEmptyRack()->Patches[0];
    ASSERT_NE(p->AddModule(38, 10, 10), nullptr);
    Decorate(*p->ControlPanel());
    SaveAndReopen("face.wkp");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Main().Racks().size(), 1u);
    ExpectDecorated(*Main().Racks()[0]->Patches[0]);
}

TEST_F(DocumentKeeps, APatchFileAndADuplicatedPatchKeepTheFace) {
    TuRack* r = Main().AddEmptyRack();
    TuPatch* p = r->Patches[0];
    ASSERT_NE(p->AddModule(38, 10, 10), nullptr);
    Decorate(*p->ControlPanel());
    const std::string file = Dir + "/face.pat";
    ASSERT_TRUE(p->SavePatch(file));
    TuPatch* other = r->AddPatch();
    ASSERT_TRUE(other->openPatch(file));
    ExpectDecorated(*other);
    TuPatch* copy = r->DuplicatePatch(p);
    ASSERT_NE(copy, nullptr);
    ExpectDecorated(*copy);
}

// A file written before the panel's section existed opens with the panel as
// a new patch has it, and the patch itself loads whole.
TEST_F(DocumentKeeps, AnOlderFileWithoutThePanelSectionStillOpens) {
    TuPatch* p = Main().AddEmptyRack()->Patches[0];
    ASSERT_NE(p->AddModule(38, 10, 10), nullptr);
    const std::string file = Dir + "/old.wkp";
    ASSERT_TRUE(Main().SaveName(file, true, false));
    // Every section of the panel goes, as in a file of the build before.
    std::istringstream in(FileBytes(file));
    std::string kept, line;
    bool panel = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') panel = line.rfind("[WKRA1E1-CONTROLPANEL", 0) == 0;
        if (!panel) kept += line + "\n";
    }
    ASSERT_EQ(kept.find("CONTROLPANEL"), std::string::npos);
    uFileWriteAllText(file, kept);
    ASSERT_TRUE(Main().ClearAll(true, false));
    ASSERT_TRUE(Main().OpenName(file, false, false, true, -1));
    EXPECT_FALSE(Main().LastLoadPartial);
    ASSERT_EQ(Main().Racks().size(), 1u);
    TuPatch* back = Main().Racks()[0]->Patches[0];
    EXPECT_EQ(back->TabModulesLength(), 1);
    EXPECT_TRUE(back->ControlPanel()->GetEnabled());
}

// A rack duplicated from its commands has the same strips as the rack: the
// output's gain line and its value are there, in the window and in the file.
TEST_F(DocumentKeeps, ADuplicatedRackKeepsItsOutputGain) {
    TuRack* r = Main().AddEmptyRack();
    ASSERT_NE(Out(r)->Gain, nullptr);
    Out(r)->Gain->SetValue(-3.0f, false);
    TuRack* copy = r->Duplicate();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(Out(copy), nullptr);
    ASSERT_NE(Out(copy)->Gain, nullptr);
    EXPECT_TRUE(Out(copy)->Gain->GetCanShow());
    EXPECT_FLOAT_EQ(Out(copy)->Gain->EVT->GetValue(), -3.0f);
    const std::string file = Dir + "/two.wkp";
    ASSERT_TRUE(Main().SaveName(file, true, false));
    const std::string text = FileBytes(file);
    EXPECT_NE(text.find("[WKRAD2OUTGAIN]\nVgain=-3"), std::string::npos);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// What the quit question lists: nothing right after a save or an open, then
// the racks that changed as the window names them and "workspace" for the rest.
TEST_F(DocumentKeeps, TheUnsavedListNamesWhatChangedSinceTheLastSave) {
    BuildShow(Main());
    EXPECT_EQ(Main().UnsavedItems(),
              (std::vector<std::string>{"rack 1 series", "rack 2 parallels", "rack 3 threads"}))
        << "never saved: every rack that holds something";
    const std::string file = Dir + "/show.wkp";
    ASSERT_TRUE(Main().SaveName(file, true, false));
    EXPECT_TRUE(Main().UnsavedItems().empty());
    ASSERT_TRUE(Main().OpenName(file, false, false, true, -1));
    EXPECT_TRUE(Main().UnsavedItems().empty());
    Out(Main().Racks()[1])->Gain->SetValue(-12.0f, false);
    ASSERT_NE(Main().Racks()[2]->Patches[0]->AddModule(38, 40, 40), nullptr);
    EXPECT_EQ(Main().UnsavedItems(), (std::vector<std::string>{"rack 2 parallels", "rack 3 threads"}));
    Main().Thumbnail = "a picture of the show";
    Main().Racks().back()->SetCaption("threads");
    EXPECT_EQ(Main().UnsavedItems().back(), "workspace");
    ASSERT_TRUE(Main().SaveName(Dir + "/copy.wkp", false, false));
    EXPECT_FALSE(Main().UnsavedItems().empty()) << "a copy elsewhere leaves the workspace's own file behind";
    ASSERT_TRUE(Main().SaveName(file, true, false));
    EXPECT_TRUE(Main().UnsavedItems().empty());
}

// The saved state of an open: a large workspace of a file of this build is
// taken as the file was read, and no save of it is made (a save would make
// the racks' waiting preset strips); a smaller one, or an older file, is read
// into what a save writes now, so that the list names only the rack changed.
TEST_F(DocumentKeeps, AnOpenOfALargeWorkspaceOfThisBuildTakesTheFileAsItsSavedState) {
    const std::string file = Dir + "/bare.wkp";
    const int large = int(TuWorkspace_panel::RacksSavedAgainAtOpen) + 1;
    const struct {
        int version, racks;
        bool saved;
    } cases[] = {{CurrentSaveVersion, large, false}, {CurrentSaveVersion - 1, large, true}, {CurrentSaveVersion, 3, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE("save version " + std::to_string(k.version) + ", " + std::to_string(k.racks) + " racks");
        {
            std::ofstream out(file);
            out << "[VERSION]\nsave version=" << k.version << "\ntarvo version=VA6\ndate tarvo=" << SaveBuildDate
                << "\n\n[WK]\nCNT=" << k.racks << "\n\n";
            for (int i = 1; i <= k.racks; ++i)
                out << "[WKRA" << i << "]\nCNT=1\n\n[WKRA" << i << "E1-]\nPATCHTYPE=0\nCNT=1\nID0=38\nPOS0=0A000A00\n\n";
        }
        ASSERT_TRUE(Main().OpenName(file, false, false, true, -1));
        ASSERT_EQ(Main().Racks().size(), size_t(k.racks));
        int made = 0;
        for (TuRack* r : Main().Racks())
            made += r->Presets() && r->Presets()->StripBuilt();
        EXPECT_EQ(made, k.saved ? k.racks : 0) << "a save makes the strips";
        if (k.saved) {
            EXPECT_TRUE(Main().UnsavedItems().empty());
            Out(Main().Racks()[1])->Gain->SetValue(-12.0f, false);
            EXPECT_EQ(Main().UnsavedItems(),
                      (std::vector<std::string>{"rack " + Main().Racks()[1]->DisplayedCaption()}));
        }
    }
    // The large one written by this build, opened again: nothing to save, then the one rack changed.
    ASSERT_TRUE(Main().OpenName(file, false, false, true, -1));
    ASSERT_TRUE(Main().SaveName(file, true, false));
    ASSERT_TRUE(Main().OpenName(file, false, false, true, -1));
    EXPECT_TRUE(Main().UnsavedItems().empty());
    Out(Main().Racks()[2])->Gain->SetValue(-6.0f, false);
    EXPECT_EQ(Main().UnsavedItems(), (std::vector<std::string>{"rack " + Main().Racks()[2]->DisplayedCaption()}));
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// A "Preset" module and its preset list each keep their identity through a
// save and an open: neither takes the other's.
TEST_F(DocumentKeeps, APresetModuleAndItsListKeepTheirOwnIdentities) {
    TuPatch* p = Main().AddEmptyRack()->Patches[0];
    TuModule* m = p->AddModule(PresetModuleNum, 0, 0, "", "", false, 8);
    ASSERT_NE(m, nullptr);
    const int64_t id = m->UID();
    SaveAndReopen("presets.wkp");
    ASSERT_FALSE(HasFatalFailure());
    auto* back = dynamic_cast<TuModule*>(Main().Racks()[0]->Patches[0]->findModuleByIndex(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->UID(), id);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// A patch opened from its file keeps the file's name inside the workspace:
// saved again from its commands it goes back there, and a file its modules
// miss is also looked for beside it.
TEST_F(DocumentKeeps, APatchKeepsItsOwnFileNameInsideTheWorkspace) {
    TuPatch* p = Main().AddEmptyRack()->Patches[0];
    ASSERT_NE(p->AddModule(38, 10, 10), nullptr);
    const std::string own = Dir + "/tone.pat";
    ASSERT_TRUE(p->SavePatch(own));
    ASSERT_TRUE(p->openPatch(own));
    SaveAndReopen("show.wkp");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Main().Racks()[0]->Patches[0]->GetFileName(), own);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// A colour given to a bus on the binds panel is kept by the module that
// writes the bus, and the bus has it again once the workspace is opened.
TEST_F(DocumentKeeps, ABusKeepsTheColourGivenOnTheBindsPanel) {
    TuPatch* p = Main().AddEmptyRack()->Patches[0];
    auto* m = dynamic_cast<TpgBus_Set_Data_or_Array*>(p->AddModule(113, 0, 0));
    ASSERT_NE(m, nullptr);
    m->bindColor = 0xFF20A040;
    SaveAndReopen("bus.wkp");
    ASSERT_FALSE(HasFatalFailure());
    auto* back = dynamic_cast<TpgBus_Set_Data_or_Array*>(Main().Racks()[0]->Patches[0]->findModuleByIndex(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->bindColor, 0xFF20A040u);
    if (TBusRec* b = back->Bus()) {
        EXPECT_EQ(b->bindColor, 0xFF20A040u);
    }
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// The cords between two jacks of one patch go with the patch's own file,
// and a copy opened beside the patch joins its own jacks.
TEST_F(DocumentKeeps, APatchFileKeepsTheCordsBetweenItsJacks) {
    TuRack* r = Main().AddEmptyRack();
    TuPatch* p = r->Patches[0];
    auto* o = dynamic_cast<TpgModular_Out*>(p->AddModule(ModuleTypeModularOut, 10, 10));
    auto* i = dynamic_cast<TpgModular_In*>(p->AddModule(ModuleTypeModularIn, 60, 10));
    ASSERT_TRUE(o && i);
    TuModularWireManager* m = ModularManagerOf(&Main());
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->AddWire(o->inoutlet, i->inoutlet), nullptr);
    const std::string file = Dir + "/jacks.pat";
    ASSERT_TRUE(p->SavePatch(file));
    TuPatch* other = r->AddPatch();
    ASSERT_TRUE(other->openPatch(file));
    auto* o2 = dynamic_cast<TpgModular_Out*>(other->findModuleByIndex(0));
    auto* i2 = dynamic_cast<TpgModular_In*>(other->findModuleByIndex(1));
    ASSERT_TRUE(o2 && i2);
    bool joined = false;
    for (const TuModularWireRec& w : m->List())
        joined = joined || (w.src == o2->inoutlet && w.targ == i2->inoutlet);
    EXPECT_TRUE(joined);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// Without the sections [ANames...] of file AFile (as a file saved before they were written).
void DropSections(const std::string& AFile, const std::vector<std::string>& ANames) {
    std::istringstream in(FileBytes(AFile));
    std::ostringstream out;
    bool dropped = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[')
            dropped =
                std::find(ANames.begin(), ANames.end(), line.substr(1, line.find(']') - 1)) != ANames.end();
        if (!dropped) out << line << '\n';
    }
    std::ofstream(AFile, std::ios::trunc) << out.str();
}

// A preset's fade and remote lines, and those of the list's "list" button,
// come back with the workspace; a file saved before a preset's lines were
// kept opens with its presets and those lines at their defaults.
TEST_F(DocumentKeeps, PresetButtonsKeepTheirFadeAndRemoteLines) {
    Main().AddEmptyRack();
    TuPresetPanel* ps = Main().Presets();
    ASSERT_NE(ps, nullptr);
    ps->AddNewPreset();
    ASSERT_EQ(ps->GetNbPresets(), 1);
    TuPresetButton* b = ps->PresetAt(0);
    b->CreateSettingsIfNeeded();
    b->FadeDuration = 2.5f;
    b->FadeShape = 3;
    b->EditRemoteLine().BindBusString = "bus one";
    ps->ShowPresetListBtn->EditRemoteLine().BindBusString = "bus two";
    const std::string file = Dir + "/preset-lines.wkp";
    ASSERT_TRUE(Main().SaveName(file, true, false));
    ASSERT_TRUE(Main().ClearAll(true, false));
    ASSERT_TRUE(Main().OpenName(file, false, false, true, -1));
    ps = Main().Presets();
    ASSERT_EQ(ps->GetNbPresets(), 1);
    EXPECT_FLOAT_EQ(ps->PresetAt(0)->FadeDuration, 2.5f);
    EXPECT_EQ(ps->PresetAt(0)->FadeShape, 3);
    EXPECT_EQ(ps->PresetAt(0)->RemoteLine().BindBusString, "bus one");
    EXPECT_EQ(ps->ShowPresetListBtn->RemoteLine().BindBusString, "bus two");

    DropSections(file, {"WKPRESETS0SE"});
    ASSERT_TRUE(Main().ClearAll(true, false));
    ASSERT_TRUE(Main().OpenName(file, false, false, true, -1));
    EXPECT_FALSE(Main().LastLoadPartial);
    ps = Main().Presets();
    ASSERT_EQ(ps->GetNbPresets(), 1);
    EXPECT_FLOAT_EQ(ps->PresetAt(0)->FadeDuration, 0);
    EXPECT_EQ(ps->PresetAt(0)->RemoteLine().BindBusString, "");
}

// The face of an empty patch folded to its thumbnail keeps its folded width
// and the size it unfolds to, however many times the workspace is opened.
TEST_F(DocumentKeeps, AFoldedPanelOfAnEmptyPatchKeepsBothItsSizes) {
    TuControlPanel* c = Main().AddEmptyRack()->Patches[0]->ControlPanel();
    ASSERT_NE(c, nullptr);
    c->CreateSettingsIfNeeded();
    if (PTSettingsType s = c->GetSetting("auto resize"); s && s->PValBoolean) *s->PValBoolean = 0;
    c->SetWidth(234);
    c->SetHeight(317);
    c->Minimize();
    const float folded = c->GetWidth();
    EXPECT_FLOAT_EQ(folded, TuControlPanel::ThumbnailWidth);
    for (const char* file : {"folded.wkp", "folded-again.wkp"}) {
        SCOPED_TRACE(file);
        SaveAndReopen(file);
        ASSERT_FALSE(HasFatalFailure());
        ServeMainWindow();
        c = Main().Racks()[0]->Patches[0]->ControlPanel();
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->GetMinimizedProp());
        EXPECT_FLOAT_EQ(c->GetWidth(), folded);
        EXPECT_FLOAT_EQ(c->WidthBeforeMinimize, 234);
        EXPECT_FLOAT_EQ(c->HeightBeforeMinimize, 317);
    }
}

// A trace colour given on an oscilloscope's own panel is the one its
// module's "color" value holds: the workspace opens with that colour.
TEST_F(DocumentKeeps, AnOscilloscopeKeepsTheTraceColourGivenOnItsPanel) {
    auto scope = [this]() -> TuOscilloscopePanel* {
        TuControlPanel* c = Main().Racks()[0]->Patches[0]->ControlPanel();
        for (int32_t i = 0; c && i < c->ComponentCount(); ++i)
            if (auto* p = dynamic_cast<TuOscilloscopePanel*>(c->Components(i))) return p;
        return nullptr;
    };
    ASSERT_NE(Main().AddEmptyRack()->Patches[0]->AddModule(672, 0, 0), nullptr);
    TuOscilloscopePanel* p = scope();
    ASSERT_NE(p, nullptr);
    p->CreateSettingsIfNeeded();
    p->PixelColor[0] = 0xFF350F94;
    p->EditSettingsCallBackProc();
    SaveAndReopen("scope.wkp");
    ASSERT_FALSE(HasFatalFailure());
    ServeMainWindow();
    ASSERT_NE(p = scope(), nullptr);
    EXPECT_EQ(p->PixelColor[0], 0xFF350F94u);
}

// A fixture set to show all its parameters still shows them all once the
// workspace is opened; one that shows the short list keeps it.
TEST_F(DocumentKeeps, AFixtureKeepsSeeAllParameters) {
    TGridLightRig rig(Main());
    TuFixture* all = rig.Add({"Dimmer", "Pan"});
    TuFixture* some = rig.Add({"Dimmer"});
    ASSERT_TRUE(all && some);
    all->VerboseMode = true;
    SaveAndReopen("fixtures.wkp");
    ASSERT_FALSE(HasFatalFailure());
    const auto& list = rig.Master->Plot(0).FixturesList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0]->VerboseMode);
    EXPECT_FALSE(list[1]->VerboseMode);
}

// A workspace opened again and again while the engine runs takes the rows
// its buses had the time before: the table stays the size of one workspace's
// buses, and buses from other computers still find room.
TEST_F(DocumentKeeps, AWorkspaceOpenedAgainAndAgainLeavesRoomForMoreBuses) {
    ClearAllBuses();
    const uint64_t savedCount = TarvoSettings.EngineCount;
    TarvoSettings.EngineCount = 1;
    TuRack* rack = Main().AddEmptyRack();
    constexpr int32_t Buses = 8;
    for (int32_t k = 0; k < Buses; ++k) {
        auto* m = dynamic_cast<TpgBus_Set_Data_or_Array*>(
            rack->Patches[0]->AddModule(k % 2 ? ModuleTypeSetBus : ModuleTypeSetColorBus, 0, float(20 * k)));
        ASSERT_NE(m, nullptr);
        m->NameInlet->SetTextValue("BUS " + std::to_string(k));
    }
    ServeMainWindow();
    ASSERT_EQ(BusCount(), Buses);
    const std::string file = Dir + "/buses.wkp";
    ASSERT_TRUE(Main().SaveName(file, true, false));
    const int32_t opens = MaxSharedBuses / Buses + 20;
    for (int32_t k = 0; k < opens; ++k) {
        ASSERT_TRUE(Main().ClearAll(true, false));
        TarvoSettings.EngineCount = TarvoSettings.EngineCount + BusRowReuseBlocks;
        ASSERT_TRUE(Main().OpenName(file, false, false, true, -1));
        ServeMainWindow();
    }
    EXPECT_EQ(BusCount(), Buses);
    EXPECT_LE(BusRowCount(), 2 * Buses);
    EXPECT_GE(AddSharedBus("from afar", gvData), 0);
    ASSERT_TRUE(Main().ClearAll(true, false));
    TarvoSettings.EngineCount = savedCount;
}

// A colour bus and a data bus may share a name: a "Get Bus" reads the data
// one whichever was made last, before a save and after the open.
TEST_F(DocumentKeeps, AGetBusReadsTheBusOfItsTypeAmongThoseOfItsName) {
    TuRack* rack = Main().AddEmptyRack();
    auto name = [](TuModule* M, const std::string& AName) {
        TuFader* f = M ? M->findFaderByCaption("name") : nullptr;
        ASSERT_NE(f, nullptr);
        f->SetTextValue(AName);
    };
    auto* data = dynamic_cast<TpgBus_Set_Data_or_Array*>(rack->Patches[0]->AddModule(ModuleTypeSetBus, 0, 0));
    name(data, "LEVEL");
    name(rack->AddPatch()->AddModule(ModuleTypeSetColorBus, 0, 0), "LEVEL");
    auto* get = dynamic_cast<TpgBus_Get_Data_or_Array*>(rack->AddPatch()->AddModule(ModuleTypeGetBus, 0, 0));
    ASSERT_TRUE(data && get);
    name(get, "LEVEL");
    ServeMainWindow();
    get->ApplyChanges();
    ASSERT_NE(get->Bus(), nullptr);
    EXPECT_EQ(get->Bus(), data->Bus());
    EXPECT_EQ(get->Bus()->typ, gvData);
    SaveAndReopen("buses.wkp");
    ASSERT_FALSE(HasFatalFailure());
    ServeMainWindow();
    get = dynamic_cast<TpgBus_Get_Data_or_Array*>(Main().Racks()[0]->Patches[2]->findModuleByIndex(0));
    ASSERT_NE(get, nullptr);
    get->ApplyChanges();
    ASSERT_NE(get->Bus(), nullptr);
    EXPECT_EQ(get->Bus()->typ, gvData);
}

} // namespace
} // namespace tarvo::test
