// The binds panel over real Set Bus modules in a patch: which buses it lists
// and how its items are kept, named, ordered and typed; items and bound
// controls following their buses every block (scaled, inverted, not while
// the panel is off); a bus renamed from its item; the enabled state saved.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/form/uForm.h"
#include "app/remote/panBinds.h"
#include "app/remote/panRemote.h"
#include "controls/standard/uFader.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uFaderVisual.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uBusModules.h"
#include "engine/structure/uBusRegistry.h"
#include "tests/engine/ModuleTestSupport.h"
#include "tests/engine/bus_test_support.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

class BindsPanelTest : public ModuleTest, public TPatchFixture {
  protected:
    void SetUp() override {
        test::EnsureHeadlessApplication();
        ModuleTest::SetUp();
        InstallControlVisuals();
        RegisterBusFamilies();
        InstallBusServices();
        ClearAllBuses();
        TarvoSettings.EngineCount = 1;
        Main = new TuForm();
        Remote = new TuRemotePanel(Main->backPanel, 0, 0, 450, 500);
        SetTheRemotePanel(Remote);
        InstallRemoteServices(Remote);
        Binds = new TuBindsPanel(Main->backPanel, 0, 0, 260, 400);
        BusServices().BindsPanel = [this] { return static_cast<TuComponent*>(Binds); };
        Binds->SetCanShow(true);
        Binds->SetVisible(true);
        OpenPatch();
    }
    void TearDown() override {
        ClosePatch();
        BusServices().BindsPanel = nullptr;
        delete Main;
        SetTheRemotePanel(nullptr);
        ClearAllBuses();
        TarvoSettings.EngineCount = 0;
        UnregisterBusFamilies();
        RemoveControlVisuals();
        ModuleTest::TearDown();
    }
    TpgBus_Set_Data_or_Array* Set(const std::string& AName, bool AListed = true, int32_t ATarget = btGlobal,
                                  int32_t ANum = ModuleTypeSetBus) {
        auto* m = AddBusModule<TpgBus_Set_Data_or_Array>(patch, ANum, AName, ATarget);
        m->AddToBindsList = ToLongBool(AListed);
        return m;
    }
    // The bus-list notification as the main queue delivers it.
    void Rebuild() {
        Drain(qtMain, 3);
        Binds->UpdateBusesNames();
    }
    std::vector<std::string> Captions() {
        std::vector<std::string> v;
        for (int32_t i = 0; i < Binds->ComponentCount(); ++i)
            if (auto* it = dynamic_cast<TuItemBinding*>(Binds->Components(i))) v.push_back(it->GetCaption());
        return v;
    }
    TuItemBinding* Item(const std::string& ACaption) {
        for (TuItemBinding* it : Binds->Items())
            if (it->GetCaption() == ACaption) return it;
        return nullptr;
    }
    void Block() {
        TarvoSettings.EngineCount = TarvoSettings.EngineCount + 1;
        PrepareBusesForBlock();
        patch->Process(false);
        Binds->Process(Remote);
    }
    TuFader* BoundFader(const std::string& ABus, float AMin, float AMax) {
        auto* f = TuFader::CreateFloatSlider(Main->backPanel, "level", 0, 0, "", "%.2f");
        f->SetMinMax(AMin, AMax);
        f->SetValue(AMin, false);
        f->EditRemoteLine().BindBusString = ABus;
        f->AfterRemoteLoad();
        return f;
    }

    TuForm* Main = nullptr;
    TuRemotePanel* Remote = nullptr;
    TuBindsPanel* Binds = nullptr;
    TpgBus_Set_Data_or_Array* Zeta = nullptr;
};

TEST_F(BindsPanelTest, ListsOfferedAndSharedBusesInCaptionOrderWithTheirKindOfItem) {
    Zeta = Set("zeta");
    Set("Alpha");
    Set("hidden", false);
    Set("inrack", true, btRack);
    Set("mid", true, btGlobal, ModuleTypeSetColorBus);
    AddSharedBus("remote text", gvText);
    Rebuild();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"ALPHA", "MID", "REMOTE TEXT", "ZETA"}));
    EXPECT_EQ(Item("ZETA")->GetFlowType() & ALL_DATA, Item("ZETA")->GetFlowType());
    EXPECT_EQ(Item("MID")->GetFlowType(), uint32_t(COLOR));
    EXPECT_EQ(Item("REMOTE TEXT")->GetFlowType(), uint32_t(TEXT));
    EXPECT_FALSE(Item("ZETA")->GetEnabled()); // shown, not moved by hand
    EXPECT_EQ(Item("ZETA")->VarIndex, FindBusIndex("ZETA"));

    // An item captioned in other letters stays its bus's item; a bus that
    // goes takes its item with it at the next rebuild.
    TuItemBinding* alpha = Item("ALPHA");
    alpha->SetCaption("alpha");
    patch->delModule(static_cast<TuModule*>(Zeta));
    patch->flushToDelete();
    Rebuild();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"alpha", "MID", "REMOTE TEXT"}));
    EXPECT_EQ(Item("alpha"), alpha);
}

TEST_F(BindsPanelTest, ItemsAndBoundControlsFollowTheirBusEveryBlockWhileEnabled) {
    TpgBus_Set_Data_or_Array* level = Set("level");
    Rebuild();
    TuFader* plain = BoundFader("LEVEL", 0, 10);
    TuFader* inverted = BoundFader("LEVEL", 0, 10);
    inverted->EditRemoteLine().inverse = -1;
    TuFader* quartic = BoundFader("LEVEL", 0, 1);
    quartic->LogScale = lsLog;
    TuFader* later = BoundFader("LATER", 0, 1); // no such bus yet

    level->Variable->SetValue(0.5f, true);
    Block();
    Block(); // written in one block, read in the next
    EXPECT_NEAR(Item("LEVEL")->EVT->GetValue(), 0.5f, 1e-6f);
    EXPECT_NEAR(plain->EVT->GetValue(), 5, 1e-5f);
    EXPECT_NEAR(inverted->EVT->GetValue(), 5, 1e-5f);
    EXPECT_NEAR(quartic->EVT->GetValue(), 0.0625f, 1e-6f);
    level->Variable->SetValue(0.25f, true);
    Block();
    Block();
    EXPECT_NEAR(plain->EVT->GetValue(), 2.5f, 1e-5f);
    EXPECT_NEAR(inverted->EVT->GetValue(), 7.5f, 1e-5f);

    // A bus made after the bind is found when the list is rebuilt.
    EXPECT_EQ(later->RemoteLine().BindBusIndex, -1);
    TpgBus_Set_Data_or_Array* made = Set("later");
    Rebuild();
    EXPECT_EQ(later->RemoteLine().BindBusIndex, FindBusIndex("LATER"));
    made->Variable->SetValue(0.75f, true);
    Block();
    Block();
    EXPECT_NEAR(later->EVT->GetValue(), 0.75f, 1e-6f);

    // Switched off, the panel moves neither its items nor bound controls.
    Binds->SetEnabled(false);
    level->Variable->SetValue(1, true);
    Block();
    Block();
    EXPECT_NEAR(plain->EVT->GetValue(), 2.5f, 1e-5f);
    EXPECT_NEAR(Item("LEVEL")->EVT->GetValue(), 0.25f, 1e-6f);
}

TEST_F(BindsPanelTest, EditingAnItemRenamesItsBus) {
    TpgBus_Set_Data_or_Array* m = Set("level");
    Rebuild();
    Item("LEVEL")->doSetTextProc("  level 2 ");
    Rebuild();
    EXPECT_EQ(m->NameInlet->EVT->GetText(), "LEVEL 2");
    EXPECT_EQ(FindBusIndex("LEVEL"), -1);
    EXPECT_GE(FindBusIndex("LEVEL 2"), 0);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"LEVEL 2"}));
}

// A bus of the same name in a patch's own scope is not the listed one: the
// item shows the global bus and its colour goes to that bus's module.
TEST_F(BindsPanelTest, AnItemIsTheListedBusNotAnotherOfItsName) {
    TpgBus_Set_Data_or_Array* global = Set("level");
    TpgBus_Set_Data_or_Array* local = Set("level", true, btPatch);
    Rebuild();
    TuItemBinding* item = Item("LEVEL");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(BusAt(item->VarIndex), global->Bus());
    item->SetQuickColor(0xFF20A040);
    EXPECT_EQ(global->bindColor, 0xFF20A040u);
    EXPECT_EQ(global->Bus()->bindColor, 0xFF20A040u);
    EXPECT_EQ(local->bindColor, 0u);
    EXPECT_EQ(local->Bus()->bindColor, 0u);
}

// Every block of these tests is every object's slow tick, when lost buses
// used to be looked up again by name.
class BindsEveryTick : public BindsPanelTest {
  protected:
    void SetUp() override {
        BindsPanelTest::SetUp();
        SavedSlow = TarvoSettings.SlowCptMax;
        TarvoSettings.SlowCptMax = 1;
        TarvoSettings.SlowCpt = 0;
    }
    void TearDown() override {
        TarvoSettings.SlowCptMax = SavedSlow;
        BindsPanelTest::TearDown();
    }
    int32_t SavedSlow = 0;
};

// An item whose bus goes keeps that bus until the rebuild its going asks
// for: the blocks in between never show another bus of its name.
TEST_F(BindsEveryTick, AnItemWhoseBusWentShowsNoOtherBusOfItsName) {
    TpgBus_Set_Data_or_Array* global = Set("level");
    TpgBus_Set_Data_or_Array* local = Set("level", true, btPatch);
    Rebuild();
    TuItemBinding* item = Item("LEVEL");
    ASSERT_NE(item, nullptr);
    const int32_t bus = item->VarIndex;
    global->Variable->SetValue(0.25f, true);
    local->Variable->SetValue(0.75f, true);
    Block();
    Block();
    EXPECT_NEAR(item->EVT->GetValue(), 0.25f, 1e-6f);
    patch->delModule(static_cast<TuModule*>(global));
    patch->flushToDelete();
    for (int k = 0; k < 3; ++k)
        Block();
    EXPECT_EQ(item->VarIndex, bus);
    EXPECT_NEAR(item->EVT->GetValue(), 0.25f, 1e-6f);
    Rebuild();
    EXPECT_TRUE(Captions().empty()) << "a patch's own bus is not listed";
}

// A control bound to a listed bus follows that bus: not a bus of its name in
// a patch's own scope, nor one of another type made after the bind, however
// often the list is rebuilt; once its bus goes, it takes the listed bus of
// the name that is left.
TEST_F(BindsEveryTick, ABoundControlFollowsTheBusItWasBoundTo) {
    TpgBus_Set_Data_or_Array* global = Set("level");
    TpgBus_Set_Data_or_Array* local = Set("level", true, btPatch);
    Rebuild();
    TuFader* f = BoundFader("LEVEL", 0, 10);
    EXPECT_EQ(f->RemoteLine().BindBusIndex, global->FIndex.load());
    TpgBus_Set_Data_or_Array* colour = Set("level", true, btGlobal, ModuleTypeSetColorBus);
    Rebuild();
    EXPECT_EQ(f->RemoteLine().BindBusIndex, global->FIndex.load());
    global->Variable->SetValue(0.25f, true);
    local->Variable->SetValue(0.75f, true);
    for (int k = 0; k < 3; ++k)
        Block();
    EXPECT_NEAR(f->EVT->GetValue(), 2.5f, 1e-5f);
    patch->delModule(static_cast<TuModule*>(global));
    patch->flushToDelete();
    Block();
    EXPECT_NEAR(f->EVT->GetValue(), 2.5f, 1e-5f) << "no bus is looked up in the block";
    Rebuild();
    EXPECT_EQ(f->RemoteLine().BindBusIndex, colour->FIndex.load());
}

// Two listed buses of one name and other types share one item: a rebuild
// gives the item the colour of the bus it shows and leaves the other
// bus's colour alone.
TEST_F(BindsPanelTest, ARebuildKeepsTheColoursOfBusesSharingAName) {
    TpgBus_Set_Data_or_Array* data = Set("level");
    TpgBus_Set_Data_or_Array* colour = Set("level", true, btGlobal, ModuleTypeSetColorBus);
    data->bindColor = 0xFF20A040;
    Rebuild();
    ASSERT_EQ(Captions(), (std::vector<std::string>{"LEVEL"}));
    Rebuild();
    EXPECT_EQ(data->bindColor, 0xFF20A040u);
    EXPECT_EQ(colour->bindColor, 0u);
}

// Dragged onto a value control, an item binds it to the bus its caption
// names (trimmed and upper-cased); a control that cannot bind refuses it.
TEST_F(BindsPanelTest, AnItemDroppedOnAControlBindsItToItsBus) {
    Set("level");
    Rebuild();
    TuItemBinding* item = Item("LEVEL");
    item->SetCaption(" level ");
    item->TestAndCreateCtrl();
    auto* iv = dynamic_cast<TuItemBindingVisual*>(item->ControlVisual());
    ASSERT_NE(iv, nullptr);
    auto make = [&](bool ACanBind) {
        TuFader* f = TuFader::CreateFloatSlider(Main->backPanel, "level", 0, 0, "", "%.2f");
        f->CanBind = ToLongBool(ACanBind);
        f->CanRemote = LongBoolTrue;
        f->TestAndCreateCtrl();
        return f;
    };
    TDragObject d;
    d.Source = iv;
    TuFader* f = make(true);
    auto* fv = dynamic_cast<TuFaderVisual*>(f->ControlVisual());
    ASSERT_NE(fv, nullptr);
    EXPECT_TRUE(fv->doAcceptDragOver(fv, d, {1, 1}));
    fv->doOnDragDrop(fv, d, {1, 1});
    EXPECT_EQ(f->RemoteLine().BindBusString, "LEVEL");
    EXPECT_EQ(f->RemoteLine().BindBusIndex, FindBusIndex("LEVEL"));
    EXPECT_GE(Remote->indexOf(f, trtBindBus), 0);
    TuFader* fixed = make(false);
    auto* xv = dynamic_cast<TuFaderVisual*>(fixed->ControlVisual());
    EXPECT_FALSE(xv->doAcceptDragOver(xv, d, {1, 1}));
}

TEST_F(BindsPanelTest, TheEnabledStateIsSavedAndOnWithoutTheKey) {
    TuMemIniFile ini("");
    Binds->SetEnabled(false);
    Binds->SaveData(ini, "BINDS");
    EXPECT_FALSE(ini.ReadBool("BINDS", "BINDSENABLED", true));
    Binds->SetEnabled(true);
    Binds->LoadData(ini, "BINDS");
    EXPECT_FALSE(Binds->GetEnabled());
    TuMemIniFile empty("");
    Binds->LoadData(empty, "BINDS");
    EXPECT_TRUE(Binds->GetEnabled());
}

} // namespace
} // namespace tarvo::testing
