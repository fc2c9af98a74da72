// The modular jacks and cords between the racks of a workspace built in
// code: each kind of jack carrying its values through the per-block step,
// the rules for joining, the mouse's clicks, pick-ups and drops on the jacks,
// and the cords saved and loaded with the workspace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "controls/base/uControlMessages.h"
#include "controls/panels/uPanel.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uVisualForm.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uPatchTypes.h"
#include "modules/modular/pgModularTlet.h"
#include "modules/modular/uModularWire.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiSynth.h"
#include "tests/engine/commands_test_support.h"
#include "tests/support/keep_globals.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo {
namespace {

using testing::CommandTest;

enum { OutAudio, OutCV, OutGate, OutMidi, OutVideo };
enum { InAudio, InCV, InFreq, InGate, InMidi, InVideo };

class ModularTest : public CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        TModuleTypeTable::AddFamily(RegisterModularModules);
        InstallModularWireServices();
        Kept.Keep(TarvoSettings.modularRangeKnob, TarvoSettings.modularWireGravity,
                  TarvoSettings.modularWireOpacity, TarvoSettings.modularWireWidth);
        TarvoSettings.modularRangeKnob = LongBoolTrue;
        Manager = ModularManagerOf(List.mainWorkspace);
        ASSERT_NE(Manager, nullptr);
    }
    void TearDown() override {
        List.mainWorkspace->ClearRacks();
        RemoveModularWireServices();
        TModuleTypeTable::Global().Unregister(ModuleTypeModularIn);
        TModuleTypeTable::Global().Unregister(ModuleTypeModularOut);
        Kept.Restore();
        CommandTest::TearDown();
    }
    template <class M> M* Make(TuPatch* P, int32_t Num, int32_t Type) {
        auto* m = dynamic_cast<M*>(P->AddModule(Num, 10, 10));
        EXPECT_NE(m, nullptr);
        m->tletType->setItemIndex(Type);
        m->SetType();
        return m;
    }
    TpgModular_Out* Out(TuPatch* P, int32_t Type) {
        return Make<TpgModular_Out>(P, ModuleTypeModularOut, Type);
    }
    TpgModular_In* In(TuPatch* P, int32_t Type) { return Make<TpgModular_In>(P, ModuleTypeModularIn, Type); }
    static void Send(TpgModular_Out* O, std::vector<float> V) {
        TEVT& e = *O->value->EVT;
        e.setLen(int32_t(V.size()));
        for (size_t i = 0; i < V.size(); ++i)
            e.Pvalue[i] = V[i];
    }
    static std::vector<float> Values(const TEVT& E) {
        return std::vector<float>(E.Pvalue, E.Pvalue + std::max(E.Flen, 0));
    }
    // One engine block of the cords.
    void Block() { List.ProcessModularWireManager(); }
    TuModularWireManager* Manager = nullptr;
    testing::TKeptGlobals Kept;
};

TEST_F(ModularTest, EachKindOfJackCarriesItsValuesBetweenTwoRacks) {
    struct Case {
        const char* Name;
        int32_t OutType, InType;
        std::vector<float> Sent, Got;
        float Range = 1;
    } cases[] = {
        {"audio", OutAudio, InAudio, {0.5f, -0.25f, 1}, {0.5f, -0.25f, 1}},
        {"audio scaled by the range", OutAudio, InAudio, {0.5f, -0.25f}, {0.25f, -0.125f}, 0.5f},
        {"CV to min + calc(d, x) * (max - min)", OutCV, InCV, {0.25f}, {7.5f}},
        {"gate above half", OutGate, InGate, {0.6f}, {1}},
        {"gate at most half", OutGate, InGate, {0.4f}, {0}},
        {"audio into a gate", OutAudio, InGate, {0.2f, 0.9f}, {1}},
        {"CV as twelve semitones above 440", OutCV, InFreq, {0.1f}, {880}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TpgModular_Out* o = Out(PatchAt(0, 0), c.OutType);
        TpgModular_In* i = In(PatchAt(1, 0), c.InType);
        if (c.InType == InCV) {
            i->maxvalout->SetValue(10, false);
            i->control->SetValue(5, false);
            for (intptr_t id : {idModularMaxOut, idModularFromControl})
                i->CallBack(nullptr, MsgControl, id, 0);
        }
        if (c.InType == InFreq) {
            i->control->SetValue(440, false);
            i->CallBack(nullptr, MsgControl, idModularFromControl, 0);
        }
        i->inoutlet->SetRangeValue(c.Range);
        ASSERT_NE(Manager->AddWire(o->inoutlet, i->inoutlet), nullptr);
        Send(o, c.Sent);
        Block();
        const std::vector<float> got = Values(*i->value->EVT);
        ASSERT_EQ(got.size(), c.Got.size());
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], c.Got[k], 0.01f * std::max(1.0f, std::fabs(c.Got[k])));
        EXPECT_EQ(i->connected->EVT->GetValue(), 1);
        EXPECT_EQ(o->connected->EVT->GetValue(), 1);
        EXPECT_TRUE(PatchAt(1, 0)->ModularTletConnected);
        PatchAt(0, 0)->delModule(o);
        PatchAt(1, 0)->delModule(i);
        EXPECT_TRUE(Manager->List().empty()); // a module going takes its cords along
    }

    // MIDI arrives as it was sent.
    TpgModular_Out* o = Out(PatchAt(0, 1), OutMidi);
    TpgModular_In* i = In(PatchAt(1, 1), InMidi);
    Manager->AddWire(i->inoutlet, o->inoutlet); // either order joins outlet to inlet
    o->value->EVT->setLen(2);
    o->value->EVT->SetMIDIArrayValue(0, TMIDI{1, 0x90, 60, 100});
    o->value->EVT->SetMIDIArrayValue(1, TMIDI{1, 0x80, 60, 0});
    Block();
    ASSERT_EQ(i->value->EVT->Flen, 2);
    EXPECT_EQ(i->value->EVT->GetMIDIArrayValue(0)->Data1, 60);
    EXPECT_EQ(i->value->EVT->GetMIDIArrayValue(1)->Msg, 0x80);
    // An outlet its patch stops writing sends nothing from the next block on.
    Block();
    EXPECT_EQ(i->value->EVT->Flen, 0);
}

TEST_F(ModularTest, CordsSumIntoOneInletAndUnpluggingRestoresItsValue) {
    TpgModular_Out* a = Out(PatchAt(0, 0), OutCV);
    TpgModular_Out* b = Out(PatchAt(0, 1), OutCV);
    TpgModular_In* i = In(PatchAt(1, 0), InCV);
    Manager->AddWire(a->inoutlet, i->inoutlet);
    Manager->AddWire(b->inoutlet, i->inoutlet);
    Send(a, {0.3f});
    Send(b, {0.4f});
    Block();
    EXPECT_NEAR(i->inoutlet->EVT->GetValue(), 0.7f, 1e-6f);
    // Joining a pair again takes it apart; the inlet falls back to its control.
    EXPECT_EQ(Manager->AddWire(a->inoutlet, i->inoutlet), nullptr);
    EXPECT_EQ(Manager->AddWire(b->inoutlet, i->inoutlet), nullptr);
    EXPECT_TRUE(Manager->List().empty());
    EXPECT_EQ(Values(*i->value->EVT), std::vector<float>{1});
    // A gate without cords triggers nothing.
    TpgModular_In* g = In(PatchAt(1, 1), InGate);
    Block();
    g->Process();
    EXPECT_EQ(g->value->EVT->Flen, -1);
}

TEST_F(ModularTest, OnlyAnOutletAndAnInletJoinAndTheOwnerIsTheCommonPart) {
    TpgModular_Out* o1 = Out(PatchAt(0, 0), OutCV);
    TpgModular_Out* o2 = Out(PatchAt(0, 0), OutCV);
    TpgModular_In* samePatch = In(PatchAt(0, 0), InCV);
    TpgModular_In* sameRack = In(PatchAt(0, 1), InCV);
    TpgModular_In* otherRack = In(PatchAt(1, 0), InCV);
    EXPECT_EQ(Manager->AddWire(o1->inoutlet, o2->inoutlet), nullptr);
    EXPECT_EQ(Manager->AddWire(samePatch->inoutlet, otherRack->inoutlet), nullptr);
    EXPECT_EQ(Manager->AddWire(o1->inoutlet, samePatch->inoutlet)->ControlOwner, PatchAt(0, 0));
    EXPECT_EQ(Manager->AddWire(o1->inoutlet, sameRack->inoutlet)->ControlOwner,
              List.mainWorkspace->Racks()[0]);
    EXPECT_EQ(Manager->AddWire(o1->inoutlet, otherRack->inoutlet)->ControlOwner, List.mainWorkspace);
    EXPECT_EQ(Manager->GetConnexionCount(o1->inoutlet), 3);
    // The rack unplugs its patches' cords; the others stay.
    List.mainWorkspace->Racks()[1]->clearAllWires();
    EXPECT_EQ(Manager->GetConnexionCount(o1->inoutlet), 2);
    Manager->ClearAllWires();
    EXPECT_TRUE(Manager->List().empty());
}

// The rack's menu offers "clear all wires" only while one of its patches holds
// a jack, and the command unplugs that rack's cords alone.
TEST_F(ModularTest, TheRackCommandClearsItsCordsAndShowsOnlyWithAJack) {
    TuRack* first = List.mainWorkspace->Racks()[0];
    TuRack* second = List.mainWorkspace->Racks()[1];
    auto offered = [](TuRack* R) {
        R->ClearCommands();
        R->CreateCommands();
        for (const TCommandType& c : R->Commands)
            if (c.Caption == "cmd_clear_all_wires_rack") return c.CallbackID == idRackClearAllWires;
        return false;
    };
    EXPECT_FALSE(offered(first));
    TpgModular_Out* o = Out(PatchAt(0, 0), OutCV);
    TpgModular_In* near = In(PatchAt(0, 1), InCV);
    TpgModular_In* far = In(PatchAt(1, 0), InCV);
    ASSERT_NE(Manager->AddWire(o->inoutlet, near->inoutlet), nullptr);
    ASSERT_NE(Manager->AddWire(o->inoutlet, far->inoutlet), nullptr);
    EXPECT_TRUE(offered(first));
    EXPECT_TRUE(offered(second));
    second->CallBack(second, MsgControl, idRackClearAllWires, 0);
    EXPECT_EQ(Manager->GetConnexionCount(o->inoutlet), 1);
    EXPECT_EQ(Manager->GetConnexionCount(far->inoutlet), 0);
    KioskPolicy.ModeNoModular = -1;
    EXPECT_FALSE(offered(first));
    first->CallBack(first, MsgControl, idRackClearAllWires, 0);
    EXPECT_EQ(Manager->GetConnexionCount(o->inoutlet), 1);
    KioskPolicy.ModeNoModular = 0;
}

// A workspace preset carries the cords of each owner (patch, rack and
// workspace) when its scope includes cords; recalling one replaces them, and a
// preset stored without cords leaves them alone.
TEST_F(ModularTest, PresetsStoreAndReplaceTheCordsOfEachOwner) {
    TpgModular_Out* o = Out(PatchAt(0, 0), OutCV);
    TpgModular_In* inPatch = In(PatchAt(0, 0), InCV);
    TpgModular_In* inRack = In(PatchAt(0, 1), InCV);
    TpgModular_In* inOther = In(PatchAt(1, 0), InCV);
    TpgModular_In* spare = In(PatchAt(1, 1), InCV);
    for (TpgModular_In* i : {inPatch, inRack, inOther})
        ASSERT_NE(Manager->AddWire(o->inoutlet, i->inoutlet), nullptr);
    for (TuRack* r : List.mainWorkspace->Racks()) {
        r->SavedInPreset = LongBoolTrue;
        for (TuPatch* p : r->Patches)
            p->SavedInPreset = LongBoolTrue;
    }
    auto owners = [&] {
        std::vector<TuControlBase*> v;
        for (const TuModularWireRec& w : Manager->List())
            v.push_back(w.ControlOwner);
        std::sort(v.begin(), v.end());
        return v;
    };
    const std::vector<TuControlBase*> stored = owners();
    ASSERT_EQ(stored.size(), 3u);
    TuMemIniFile withCords(""), withoutCords("");
    List.mainWorkspace->GetPresetStrRecursif(withCords, "P", 0);
    List.mainWorkspace->GetPresetStrRecursif(withoutCords, "P", 1);

    Manager->ClearAllWires();
    ASSERT_NE(Manager->AddWire(o->inoutlet, spare->inoutlet), nullptr);
    List.mainWorkspace->SetPresetStrRecursif(withCords, "P", 0, 1, 0); // controls only
    List.mainWorkspace->SetPresetStrRecursif(withoutCords, "P", 0, 0, 0);
    ASSERT_EQ(Manager->List().size(), 1u);
    EXPECT_EQ(Manager->GetConnexionCount(spare->inoutlet), 1);

    List.mainWorkspace->SetPresetStrRecursif(withCords, "P", 0, 0, 0);
    EXPECT_EQ(owners(), stored);
    EXPECT_EQ(Manager->GetConnexionCount(spare->inoutlet), 0);
    for (TpgModular_In* i : {inPatch, inRack, inOther})
        EXPECT_EQ(Manager->GetConnexionCount(i->inoutlet), 1);
}

TEST_F(ModularTest, ClicksCycleTheCordsAndDragsPickUpMoveOrUnplugThem) {
    TpgModular_Out* o = Out(PatchAt(0, 0), OutAudio);
    TpgModular_In* a = In(PatchAt(1, 0), InAudio);
    TpgModular_In* b = In(PatchAt(1, 1), InAudio);
    TpgModular_In* c = In(PatchAt(0, 1), InGate);
    TpgModular_In* d = In(PatchAt(0, 1), InCV);
    for (TpgModular_In* i : {a, b, c})
        Manager->AddWire(o->inoutlet, i->inoutlet);
    TuModularInOutlet* j = o->inoutlet;
    const auto selected = [&] {
        for (const TuModularWireRec& w : Manager->List())
            if (w.selected) return w.targ;
        return static_cast<TuModularInOutlet*>(nullptr);
    };
    // From the newest cord back, one click after the other.
    Manager->JackClicked(j, false);
    EXPECT_EQ(selected(), b->inoutlet);
    Manager->JackClicked(j, false);
    EXPECT_EQ(selected(), a->inoutlet);
    Manager->JackClicked(j, false);
    EXPECT_EQ(selected(), c->inoutlet);
    Manager->JackClicked(j, false);
    EXPECT_EQ(selected(), b->inoutlet);
    Manager->JackClicked(j, false); // the second click of a second round
    // A drag now picks up that cord: its far end moves, and dropped on d it is d's.
    Manager->BeginDrag(j, false);
    EXPECT_EQ(Manager->DraggedModularControl(), a->inoutlet);
    EXPECT_TRUE(Manager->DragWireVisible);
    ASSERT_TRUE(Manager->AcceptsDrop(o->inoutlet));
    Manager->Drop(o->inoutlet);
    EXPECT_EQ(Manager->GetConnexionCount(a->inoutlet), 1); // dropped back where it was: the same cord
    Manager->BeginDrag(a->inoutlet, false);
    EXPECT_EQ(Manager->DraggedModularControl(), o->inoutlet);
    Manager->EndDrag(); // released anywhere but on a jack: unplugged
    EXPECT_EQ(Manager->GetConnexionCount(a->inoutlet), 0);
    EXPECT_FALSE(Manager->DragWireVisible);

    // Shift starts a new cord from a jack that has cords.
    Manager->BeginDrag(j, true);
    EXPECT_EQ(Manager->DraggedModularControl(), j);
    EXPECT_FALSE(Manager->AcceptsDrop(o->inoutlet)); // outlet on outlet
    EXPECT_TRUE(Manager->AcceptsDrop(c->inoutlet));  // audio on a gate
    Manager->Drop(d->inoutlet);
    EXPECT_EQ(Manager->GetConnexionCount(d->inoutlet), 1);
    EXPECT_EQ(Manager->GetConnexionCount(j), 3);

    TpgModular_Out* midi = Out(PatchAt(0, 0), OutMidi);
    Manager->BeginDrag(midi->inoutlet, false);
    EXPECT_FALSE(Manager->AcceptsDrop(d->inoutlet)); // MIDI into a CV inlet
    Manager->EndDrag();
}

TEST_F(ModularTest, TheRangeFollowsTheWheelAndTheSetting) {
    TpgModular_In* i = In(PatchAt(0, 0), InCV);
    TuModularInOutlet* j = i->inoutlet;
    j->SetRangeValue(1);
    j->WheelRange(-120, false);
    EXPECT_NEAR(j->GetRangeValue(), 0.95f, 1e-6f);
    j->WheelRange(-120, true);
    EXPECT_NEAR(j->GetRangeValue(), 0.94f, 1e-6f);
    j->SetRangeValue(0.05f);
    j->WheelRange(-120 * 10, false);
    EXPECT_EQ(j->GetRangeValue(), 0);
    EXPECT_EQ(j->RangeSweep(), 10);
    j->WheelRange(120 * 300, false);
    EXPECT_EQ(j->GetRangeValue(), 1);
    j->SetRangeValue(0.3f);
    TarvoSettings.modularRangeKnob = 0;
    EXPECT_EQ(j->GetRangeValue(), 1);
    TarvoSettings.modularRangeKnob = LongBoolTrue;
    EXPECT_FALSE(In(PatchAt(0, 0), InGate)->inoutlet->GetCanHaveRange());
}

TEST_F(ModularTest, AJackStaysOutOfContainersAndPopUps) {
    TpgModular_In* i = In(PatchAt(0, 0), InCV);
    ASSERT_NE(i->ControlLocation, nullptr);
    ASSERT_GT(i->ControlLocation->Count(), 10);
    for (int32_t item : {7, 8, 9, 10}) {
        i->ControlLocation->ForceItemIndexNoCallBack(item);
        i->SetCtrlLocation();
        EXPECT_EQ(i->ControlLocation->getItemIndex(), 1) << item;
    }
}

TEST_F(ModularTest, CordsAreSavedAndLoadedWithTheWorkspace) {
    TpgModular_Out* o = Out(PatchAt(0, 0), OutCV);
    Manager->AddWire(o->inoutlet, In(PatchAt(0, 0), InCV)->inoutlet);
    Manager->AddWire(o->inoutlet, In(PatchAt(0, 1), InAudio)->inoutlet);
    TpgModular_In* far = In(PatchAt(1, 1), InCV);
    far->inoutlet->SetRangeValue(0.25f);
    Manager->AddWire(o->inoutlet, far->inoutlet);

    TuMemIniFile ini("");
    List.mainWorkspace->SaveData(ini, "WK");
    EXPECT_EQ(ini.ReadInteger("MODULARWIRES", "CNT", -1), 1);
    EXPECT_EQ(ini.ReadInteger("MODULARWIRES", "TARG-RACKORDER-0", -1), 1);
    EXPECT_EQ(ini.ReadInteger("MODULARWIRES", "TARG-PATCHORDER-0", -1), 1);
    EXPECT_NEAR(ini.ReadFloat("MODULARWIRES", "TARG-RANGE0", -1), 0.25, 1e-6);

    List.mainWorkspace->ClearRacks();
    EXPECT_TRUE(Manager->List().empty());
    List.mainWorkspace->LoadData(ini, "WK");
    ASSERT_EQ(List.mainWorkspace->Racks().size(), 2u);
    ASSERT_EQ(Manager->List().size(), 3u);
    std::vector<TuControlBase*> owners;
    for (const TuModularWireRec& w : Manager->List())
        owners.push_back(w.ControlOwner);
    EXPECT_EQ(std::count(owners.begin(), owners.end(), PatchAt(0, 0)), 1);
    EXPECT_EQ(std::count(owners.begin(), owners.end(), List.mainWorkspace->Racks()[0]), 1);
    EXPECT_EQ(std::count(owners.begin(), owners.end(), List.mainWorkspace), 1);
    auto* loadedFar = dynamic_cast<TpgModular_In*>(PatchAt(1, 1)->findModuleByIndex(0));
    ASSERT_NE(loadedFar, nullptr);
    EXPECT_NEAR(loadedFar->inoutlet->GetRangeValue(), 0.25f, 1e-6f);
    auto* loadedOut = dynamic_cast<TpgModular_Out*>(PatchAt(0, 0)->findModuleByIndex(0));
    ASSERT_NE(loadedOut, nullptr);
    Send(loadedOut, {0.5f});
    Block();
    EXPECT_NEAR(loadedFar->inoutlet->EVT->GetValue(), 0.5f, 1e-6f);
}

TEST_F(ModularTest, TheMouseMakesCyclesPicksUpAndRemovesCords) {
    uitest::EnsureApp();
    InstallControlVisuals();
    InstallModularVisuals();
    auto* window = new TuVisualForm();
    window->Form().SetClientSize(400, 120);
    window->Form().Show();
    auto* panel = new TuPanel(window, 0, 0, 400, 120);
    panel->SetVisible(true);
    TpgModular_Out* o = Out(PatchAt(0, 0), OutAudio);
    TpgModular_In* a = In(PatchAt(1, 0), InAudio);
    TpgModular_In* b = In(PatchAt(1, 1), InGate);
    float x = 10;
    for (TuModularInOutlet* j : {o->inoutlet, a->inoutlet, b->inoutlet}) {
        j->SetParent(panel);
        j->SetLeftTop(x, 20);
        j->SetCanShow(true);
        j->SetVisible(true);
        x += 120;
    }
    ProcessMessages();
    TForm& f = window->Form();
    // The socket's centre: the jack's caption sits above it.
    const auto at = [](TuModularInOutlet* J) {
        return TPointF{J->GetLeft() + J->GetWidth() / 2,
                       J->GetTop() + J->GetHeight() - ModularSocketSize / 2};
    };
    const auto drag = [&](TPointF From, TPointF To, TShiftState Shift = 0) {
        UiSynth::MouseMove(f, From, Shift);
        UiSynth::MouseDown(f, TMouseButton::mbLeft, From, Shift);
        UiSynth::MouseMove(f, {From.X + 20, From.Y}, Shift);
        UiSynth::MouseMove(f, To, Shift);
        UiSynth::MouseUp(f, TMouseButton::mbLeft, To, Shift);
        ProcessMessages();
    };
    const auto click = [&](TPointF P) {
        UiSynth::MouseMove(f, P);
        UiSynth::MouseDown(f, TMouseButton::mbLeft, P);
        UiSynth::MouseUp(f, TMouseButton::mbLeft, P);
        ProcessMessages();
    };
    drag(at(o->inoutlet), at(a->inoutlet));
    ASSERT_EQ(Manager->List().size(), 1u);
    EXPECT_EQ(Manager->List()[0].targ, a->inoutlet);
    drag(at(b->inoutlet), at(o->inoutlet)); // from the inlet end works too
    ASSERT_EQ(Manager->List().size(), 2u);

    // Clicks on the outlet walk through its cords, newest first after the first.
    click(at(o->inoutlet));
    const auto selected = [&] {
        for (const TuModularWireRec& w : Manager->List())
            if (w.selected) return w.targ;
        return static_cast<TuModularInOutlet*>(nullptr);
    };
    EXPECT_EQ(selected(), a->inoutlet);
    click(at(o->inoutlet));
    EXPECT_EQ(selected(), b->inoutlet);

    // A drag from the outlet now picks up b's cord; released on empty panel it is unplugged.
    drag(at(o->inoutlet), {300, 5});
    ASSERT_EQ(Manager->List().size(), 1u);
    EXPECT_EQ(Manager->List()[0].targ, a->inoutlet);
    // Dropping a pair that is joined takes it apart.
    drag(at(a->inoutlet), at(o->inoutlet), ssShift);
    EXPECT_TRUE(Manager->List().empty());

    List.mainWorkspace->ClearRacks(); // the jacks go with their modules, before their panel
    delete window;
    RemoveControlVisuals();
}

// The overlay over a container of two panels: a cord drawn between the two
// sockets follows a panel that moves, the drag cord follows the pointer and a
// pointer near the container's side scrolls it.
class ModularOverlayTest : public ModularTest {
  protected:
    void SetUp() override {
        ModularTest::SetUp();
        uitest::EnsureApp();
        InstallControlVisuals();
        InstallModularVisuals();
        TarvoSettings.modularWireGravity = 0; // straight cords: their pixels are easy to find
        TarvoSettings.modularWireOpacity = 1;
        TarvoSettings.modularWireWidth = 4;
        Window = new TuVisualForm();
        Window->Form().SetClientSize(400, 200);
        Window->Form().Show();
        Container = new TuPanel(Window, 0, 0, 400, 200);
        Container->SetBackColor(claBlack);
        Container->ContentWidth = 800; // room to scroll either way
        Container->SetVisible(true);
        for (float x : {10.0f, 240.0f}) {
            auto* p = new TuPanel(Container, x, 10, 150, 180);
            p->SetParent(Container);
            p->SetVisible(true);
            Sides.push_back(p);
        }
        Manager->RackContainer = Container;
        O = Out(PatchAt(0, 0), OutAudio);
        I = In(PatchAt(1, 0), InAudio);
        for (auto [j, p] : {std::pair{O->inoutlet, Sides[0]}, {I->inoutlet, Sides[1]}}) {
            j->SetParent(p);
            j->SetLeftTop(50, 50);
            j->SetCanShow(true);
            j->SetVisible(true);
        }
        ProcessMessages();
    }
    void TearDown() override {
        List.mainWorkspace->ClearRacks(); // the jacks go with their modules, before their panels
        delete Window;
        RemoveControlVisuals();
        TarvoSettings.modularWireGravity = 0.4f;
        TarvoSettings.modularWireOpacity = 0.8f;
        ModularTest::TearDown();
    }
    TUiBitmap& Shot() {
        ProcessMessages();
        Window->Form().PaintTo(Picture);
        return Picture;
    }
    bool Is(int X, int Y, TAlphaColor C) { return uitest::Near(C, uitest::At(Picture, X, Y), 8); }
    TuVisualForm* Window = nullptr;
    TuPanel* Container = nullptr;
    std::vector<TuPanel*> Sides;
    TpgModular_Out* O = nullptr;
    TpgModular_In* I = nullptr;
    TUiBitmap Picture;
};

TEST_F(ModularOverlayTest, ACordIsDrawnBetweenTheSocketsAndFollowsAPanelThatMoves) {
    const TAlphaColor cord = claRed;
    O->inoutlet->FaderColor = cord; // a cord takes its outlet's colour
    ASSERT_NE(Manager->AddWire(O->inoutlet, I->inoutlet), nullptr);
    // The sockets' centres: (85, 95) and (315, 95); the gap between the panels is the container's.
    Shot();
    ASSERT_NE(Manager->Overlay(), nullptr);
    EXPECT_TRUE(Is(200, 95, cord));
    EXPECT_TRUE(Is(200, 120, claBlack));
    EXPECT_TRUE(Is(85, 95, claBlack)); // the end circle, in the container's colour, sits on the socket
    EXPECT_TRUE(Is(85, 104, cord));    // inside the socket, out of the circle
    EXPECT_FALSE(Manager->Overlay()->HitTest()); // the mouse reaches the jacks below

    Sides[1]->SetTop(70); // the inlet's socket goes to (315, 155)
    Shot();
    EXPECT_TRUE(Is(200, 125, cord));
    EXPECT_TRUE(Is(200, 95, claBlack));

    // A hidden jack's cord ends on the middle of its first shown parent.
    Sides[1]->SetVisible(false);
    ProcessMessages();
    Manager->UpdateWirePositions();
    ASSERT_TRUE(Manager->List()[0].visible);
    EXPECT_FALSE(Manager->List()[0].targCircleVisible);
    EXPECT_NEAR(Manager->List()[0].EndPoint.X, 200, 0.5f);
    EXPECT_NEAR(Manager->List()[0].EndPoint.Y, 100, 0.5f);
}

TEST_F(ModularOverlayTest, TheDragCordFollowsThePointerAndScrollsAtTheSide) {
    TForm& f = Window->Form();
    const TPointF from{85, 95};
    UiSynth::MouseMove(f, from);
    UiSynth::MouseDown(f, TMouseButton::mbLeft, from);
    UiSynth::MouseMove(f, {from.X + 20, from.Y});
    UiSynth::MouseMove(f, {200, 40});
    Shot();
    ASSERT_TRUE(Manager->DragWire().visible);
    EXPECT_TRUE(Is(142, 67, claWhite)); // halfway between the pointer and the jack
    EXPECT_EQ(Container->GetScrollPositionX(), 0);

    UiSynth::MouseMove(f, {390, 40}); // 20 pixels into the right margin
    ProcessMessages();
    EXPECT_EQ(Container->GetScrollPositionX(), -20);
    UiSynth::MouseMove(f, {10, 40}); // 20 pixels into the left margin
    ProcessMessages();
    EXPECT_EQ(Container->GetScrollPositionX(), 0);

    UiSynth::MouseUp(f, TMouseButton::mbLeft, {10, 40});
    Shot();
    EXPECT_FALSE(Manager->DragWire().visible);
    EXPECT_TRUE(Manager->List().empty());
    EXPECT_TRUE(Is(142, 67, claBlack));
}

TEST_F(ModularTest, TheSocketSitsOppositeTheCaptionAndTheSettingsFollowTheKind) {
    TpgModular_In* in = In(PatchAt(0, 0), InCV);
    TpgModular_Out* out = Out(PatchAt(0, 0), OutCV);
    TuModularInOutlet* j = in->inoutlet;
    j->SetWidth(50);
    j->SetHeight(50);
    const struct {
        int32_t Position;
        TPointF Centre;
    } cases[] = {{0, {25, 35}}, {1, {25, 15}}, {2, {35, 25}}, {3, {15, 25}}};
    for (const auto& c : cases) {
        j->CaptionPosition = c.Position;
        EXPECT_FLOAT_EQ(j->center().X, c.Centre.X) << c.Position;
        EXPECT_FLOAT_EQ(j->center().Y, c.Centre.Y) << c.Position;
    }

    j->CreateSettings();
    for (const char* line : {"range value", "caption position", "range knob color"})
        EXPECT_TRUE(j->SettingNameExists(line)) << line;
    for (const char* line : {"caption align", "caption V align"})
        EXPECT_FALSE(j->SettingNameExists(line)) << line;
    out->inoutlet->CreateSettings();
    EXPECT_FALSE(out->inoutlet->SettingNameExists("range value"));
    EXPECT_FALSE(out->inoutlet->SettingNameExists("range knob color"));

    j->SetQuickColor(claRed);
    EXPECT_EQ(j->RangeColor, claRed);
    EXPECT_EQ(j->FaderColor, TFlowType(j->EVT->FlowType).getFlowColor());

    // A range no longer shown goes back to 1.
    j->SetRangeValue(0.3f);
    j->ShowRange = false;
    j->EditSettingsCallBackProc();
    EXPECT_FLOAT_EQ(j->FRangeValue, 1);
}

} // namespace
} // namespace tarvo
