// In the main window: each patch's control panel shows in its rack under the
// patch's miniature, and the interface-builder view lifts a control panel set
// "also visible in IB" out of its rack and gives it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "RackContainerTestSupport.h"
#include "app/panels/panIB.h"
#include "app/panels/uPlotPanel.h"
#include "app/remote/panBinds.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uFader.h"
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uHintManager.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/services/uMessages.h"
#include "core/model/uGlobals.h"
#include "engine/editor/uPatchVisual.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/panControlPanelVisual.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchTypes.h"
#include "engine/structure/uBusModules.h"
#include "engine/structure/uBusRegistry.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uWorkspace.h"
#include "modules/light/pgLightFixture.h"
#include "modules/light/uFixture.h"
#include "platform/ui/uUiSynth.h"

namespace tarvo::test {
namespace {

using PatchPanelsWindow = RackContainer;

TEST_F(PatchPanelsWindow, ControlPanelsShowInTheirRackAndJoinTheInterfaceBuilder) {
    form->ShowDesignPanel();
    Serve();
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuRack* rack = ws->AddEmptyRack();
    rack->SetCaption("stage");
    TuPatch* patch = rack->Patches[0];
    patch->SetCaption("drums");
    rack->AddPatch()->SetCaption("bass");
    Serve();
    TuControlPanel* cp = patch->ControlPanel();
    ASSERT_EQ(cp->Owner(), rack);
    EXPECT_TRUE(cp->GetVisible());
    EXPECT_EQ(cp->GetCaption(), "drums");
    // The second patch's panel sits below the first one's.
    TuControlPanel* cp2 = rack->Patches[1]->ControlPanel();
    EXPECT_GT(cp2->GetTop(), cp->GetTop() + cp->GetHeight());
    // Drawn inside its rack, in its own colour.
    constexpr TAlphaColor PanelColor = 0xFFC03030;
    cp->SetBackColor(PanelColor);
    cp->uFullPaint();
    Serve();
    const auto shoot = [&] {
        auto shot = std::make_unique<TUiBitmap>(form->Form().ClientWidth(), form->Form().ClientHeight());
        form->Form().PaintTo(*shot);
        return shot;
    };
    std::unique_ptr<TUiBitmap> shot = shoot();
    const TRectF box = cp->GetAbsoluteRect(), rackBox = rack->GetAbsoluteRect();
    EXPECT_GE(box.Left, rackBox.Left);
    EXPECT_LE(box.Right, rackBox.Right);
    EXPECT_GT(Near(*shot, box, PanelColor), int(box.Width() * box.Height() / 2));

    // The setting's change reaches the workspace's interface builder.
    const float homeLeft = cp->GetLeft(), homeTop = cp->GetTop();
    JoinInterfaceBuilder(cp, ws);
    TuIBPanel* ib = TuIBPanel::Of(ws);
    ASSERT_NE(ib, nullptr);
    ASSERT_EQ(ib->IBControls().size(), 1u);
    EXPECT_FALSE(form->currentViews()->IBIsEmpty());

    form->ShowIBPanel();
    Serve();
    EXPECT_TRUE(ib->GetVisible());
    EXPECT_EQ(cp->Owner(), ib);
    EXPECT_TRUE(cp->GetVisible());
    shot = shoot();
    EXPECT_GT(Near(*shot, cp->GetAbsoluteRect(), PanelColor), int(box.Width() * box.Height() / 2));
    EXPECT_FALSE(rack->GetVisible()) << "the racks give way to the interface builder";
    form->HideIBPanel();
    Serve();
    EXPECT_EQ(cp->Owner(), rack);
    EXPECT_EQ(cp->GetLeft(), homeLeft);
    EXPECT_EQ(cp->GetTop(), homeTop);
    form.reset();
}

// The control modules of a patch show their controls on the patch's control
// panel in its rack, one below the other, and are played there with the mouse:
// a fader dragged upwards takes a higher value, which its outlet carries.
TEST_F(PatchPanelsWindow, ControlModulesShowOnTheControlPanelAndArePlayedWithTheMouse) {
    form->ShowDesignPanel();
    Serve();
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    TuPatch* patch = rack->Patches[0];
    Serve();
    TuModule* fader = patch->AddModule(716, 20, 20);
    TuModule* knob = patch->AddModule(175, 20, 120);
    TuModule* button = patch->AddModule(8, 20, 220);
    ASSERT_TRUE(fader && knob && button);
    Serve();
    TuControlPanel* cp = patch->ControlPanel();
    std::vector<TuFader*> controls;
    for (TuModule* m : {fader, knob, button}) {
        TuFader* c = m->TabFader(1).Control; // the control in the panel
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Parent(), cp) << m->GetCaption();
        EXPECT_TRUE(c->GetVisible()) << m->GetCaption();
        controls.push_back(c);
    }
    for (size_t i = 1; i < controls.size(); ++i)
        EXPECT_GE(controls[i]->GetTop(), controls[i - 1]->GetTop() + controls[i - 1]->GetHeight())
            << "each below the last";
    EXPECT_LE(controls.back()->GetTop() + controls.back()->GetHeight(), cp->GetHeight());

    TuFader* f = controls[0];
    const float before = f->EVT->GetValue();
    const TRectF r = f->GetAbsoluteRect();
    const TPointF from{(r.Left + r.Right) / 2, r.Bottom - 4}, to{from.X, r.Top + r.Height() / 3};
    TForm& w = form->Form();
    UiSynth::MouseDown(w, TMouseButton::mbLeft, from);
    UiSynth::MouseMove(w, {from.X, (from.Y + to.Y) / 2}, ssLeft);
    UiSynth::MouseMove(w, to, ssLeft);
    UiSynth::MouseUp(w, TMouseButton::mbLeft, to);
    Serve();
    EXPECT_GT(f->EVT->GetValue(), before + 0.2f);
    form.reset();
}

// Dropping one patch's control panel onto another's in the rack moves the
// dropped patch to that place, and the panels are laid out in the new order.
TEST_F(PatchPanelsWindow, AControlPanelDroppedOnAnotherMovesItsPatchThere) {
    form->ShowDesignPanel();
    Serve();
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    TuPatch* drums = rack->Patches[0];
    TuPatch* bass = rack->AddPatch();
    TuPatch* keys = rack->AddPatch();
    Serve();
    TuControlPanel* target = drums->ControlPanel();
    auto* v = dynamic_cast<TuControlPanelVisual*>(target->ControlVisual());
    ASSERT_NE(v, nullptr);
    v->SwapComponentIndex(target, keys->ControlPanel());
    EXPECT_EQ(rack->Patches, (std::vector<TuPatch*>{keys, drums, bass}));
    rack->doReorganize(true);
    Serve();
    EXPECT_LT(keys->ControlPanel()->GetTop(), target->GetTop());
    EXPECT_LT(target->GetTop(), bass->ControlPanel()->GetTop());
    form.reset();
}

// A patch's panel dropped on an empty patch of another rack moves the patch
// there; with Ctrl held it copies it; a patch that is not empty takes neither.
TEST_F(PatchPanelsWindow, APatchDroppedOnAnEmptyPatchOfAnotherRackMovesOrCopiesIt) {
    form->ShowDesignPanel();
    Serve();
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuRack* from = ws->AddEmptyRack();
    TuRack* to = ws->AddEmptyRack();
    TuPatch* drums = from->Patches[0];
    drums->SetCaption("drums");
    ASSERT_NE(drums->AddModule(ModuleTypeModularOut, 10, 10), nullptr);
    from->AddPatch(); // a rack keeps at least one patch
    TuPatch* full = to->Patches[0];
    ASSERT_NE(full->AddModule(ModuleTypeModularIn, 10, 10), nullptr);
    TuPatch* empty = to->AddPatch();
    TuPatch* spare = to->AddPatch();
    Serve();
    const auto visual = [](TuPatch* P) {
        return dynamic_cast<TuControlPanelVisual*>(P->ControlPanel()->ControlVisual());
    };
    const auto drop = [&](TuPatch* Onto, bool Ctrl) {
        TarvoSettings.CtrlPressed = Ctrl;
        TDragObject d;
        d.Source = visual(drums);
        TuControlPanelVisual* v = visual(Onto);
        const bool accepted = v->doAcceptDragOver(v, d, {5, 5});
        v->doOnDragDrop(v, d, {5, 5});
        TarvoSettings.CtrlPressed = false;
        Serve();
        return accepted;
    };
    ASSERT_TRUE(visual(drums) && visual(full) && visual(empty));
    EXPECT_FALSE(drop(full, false)) << "not empty";
    EXPECT_EQ(full->TabModulesLength(), 1);
    EXPECT_EQ(full->findModuleByIndex(0)->Num, ModuleTypeModularIn);

    EXPECT_TRUE(drop(empty, true));
    ASSERT_EQ(empty->TabModulesLength(), 1);
    EXPECT_EQ(empty->findModuleByIndex(0)->Num, ModuleTypeModularOut);
    EXPECT_EQ(empty->GetCaption(), "drums");
    EXPECT_EQ(from->Patches.front(), drums) << "a copy keeps its source";

    EXPECT_TRUE(drop(spare, false));
    ASSERT_EQ(spare->TabModulesLength(), 1);
    EXPECT_EQ(std::find(from->Patches.begin(), from->Patches.end(), drums), from->Patches.end())
        << "a move takes the source out of its rack";
    form.reset();
}

// The interface builder keeps the places its panels were given there: the
// window's layout leaves them and hiding sends them home; the workspace file
// carries the builder's own lines, stored hidden.
TEST_F(PatchPanelsWindow, TheInterfaceBuilderKeepsItsPlacesInTheWindowAndTheWorkspaceFile) {
    form->ShowDesignPanel();
    Serve();
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuIBPanel* ib = TuIBPanel::Of(ws);
    ASSERT_NE(ib, nullptr);
    EXPECT_EQ(ws->IBPanel, ib);
    TuRack* rack = ws->AddEmptyRack();
    rack->Patches[0]->SetCaption("drums");
    rack->AddPatch()->SetCaption("bass");
    // Saved with its rack only when it holds something.
    ASSERT_NE(rack->Patches[1]->AddModule(ModuleTypeModularIn, 10, 10), nullptr);
    Serve();
    const auto panel = [&](size_t i) { return ws->Racks().back()->Patches[i]->ControlPanel(); };
    const auto at = [&](size_t i) { return std::pair(panel(i)->GetLeft(), panel(i)->GetTop()); };
    const std::pair<float, float> places[] = {{340, 60}, {0, 60}};
    for (size_t i = 0; i < 2; ++i) {
        JoinInterfaceBuilder(panel(i), ws);
        panel(i)->EditExtras().MemoIBLeft = places[i].first;
        panel(i)->EditExtras().MemoIBTop = places[i].second;
    }
    const auto home = at(0);
    form->ShowIBPanel();
    Serve();
    ASSERT_EQ(panel(0)->Owner(), ib);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(at(i), places[i]) << i;
    panel(0)->SetLeft(120);
    panel(0)->SetTop(200);
    form->FormResize();
    Serve();
    EXPECT_EQ(at(0), std::pair(120.f, 200.f)) << "moved inside the builder";

    // Saved while it shows: stored hidden, its own lines with it.
    ib->CanZoom = 0;
    ASSERT_TRUE(ws->SaveName(File, false, false));
    ib->CanZoom = LongBoolTrue;
    {
        auto ini = InitLoadData(File, false);
        ASSERT_TRUE(ini);
        EXPECT_FALSE(ini->ReadBool("IB", "VISIBLE", true));
        EXPECT_EQ(ini->ReadInteger("IB", "UID", 0), ib->UID());
        EXPECT_TRUE(ini->ValueExists("IBSE", "can zoom"));
        FinalLoadData(ini, false);
    }
    form->HideIBPanel();
    Serve();
    EXPECT_EQ(at(0), home);

    ASSERT_TRUE(ws->OpenName(File, false, false, true, -1));
    Serve();
    EXPECT_FALSE(ib->CanZoom) << "the builder's lines are read back";
    EXPECT_FALSE(ib->GetVisible());
    ASSERT_EQ(ws->Racks().back()->Patches.size(), 2u);
    form->ShowIBPanel();
    Serve();
    ASSERT_EQ(panel(0)->Owner(), ib);
    EXPECT_EQ(at(0), std::pair(120.f, 200.f)) << "the place it was saved at in the builder";
    EXPECT_EQ(at(1), places[1]);
    form.reset();
}

// A panel laid out in the shown builder (sized by its edges, as the mouse
// does) and saved while the builder shows comes back at that size there, and
// at its own size at home.
TEST_F(PatchPanelsWindow, APanelSizedInTheShownBuilderComesBackAtThatSize) {
    form->ShowDesignPanel();
    Serve();
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuIBPanel* ib = TuIBPanel::Of(ws);
    ASSERT_NE(ib, nullptr);
    ws->AddEmptyRack();
    Serve();
    const auto panel = [&] { return ws->Racks().back()->Patches[0]->ControlPanel(); };
    const auto box = [&] {
        TuControlPanel* p = panel();
        return std::tuple(p->GetLeft(), p->GetTop(), p->GetWidth(), p->GetHeight());
    };
    JoinInterfaceBuilder(panel(), ws);
    const auto home = box();
    form->ShowIBPanel();
    Serve();
    ASSERT_EQ(panel()->Owner(), ib);
    panel()->CanResizeRight = panel()->CanResizeBottom = LongBoolTrue;
    panel()->SetLeft(60);
    panel()->SetTop(40);
    panel()->SetWidth(414);
    panel()->SetHeight(340);
    Serve();
    const auto laidOut = box();
    ASSERT_EQ(laidOut, std::tuple(60.f, 40.f, 414.f, 340.f));
    ASSERT_TRUE(ws->SaveName(File, false, false));
    EXPECT_EQ(box(), laidOut) << "a save lays nothing out";
    form->HideIBPanel();
    Serve();
    EXPECT_EQ(box(), home);

    ASSERT_TRUE(ws->OpenName(File, false, false, true, -1));
    Serve();
    EXPECT_EQ(panel()->Owner(), ws->Racks().back());
    EXPECT_EQ(std::get<2>(box()), std::get<2>(home));
    EXPECT_EQ(std::get<3>(box()), std::get<3>(home));
    form->ShowIBPanel();
    Serve();
    ASSERT_EQ(panel()->Owner(), ib);
    EXPECT_EQ(box(), laidOut) << "laid out in the builder as it was saved";
    form.reset();
}

// A file dropped on a patch's control panel goes to the patch as its editor
// takes files, with a hint saying so while it is dragged over: a patch file
// (its extension in any case) joins as a group, into an empty patch as into a
// full one; a file of no known kind is refused.
TEST_F(PatchPanelsWindow, APatchFileDroppedOnAControlPanelJoinsItsPatch) {
    form->ShowDesignPanel();
    Serve();
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuRack* rack = ws->AddEmptyRack();
    TuPatch* full = rack->Patches[0];
    ASSERT_NE(full->AddModule(ModuleTypeModularIn, 10, 10), nullptr);
    TuPatch* empty = rack->AddPatch();
    Serve();
    {
        TuPatch group(nullptr);
        ASSERT_NE(group.AddModule(ModuleTypeModularOut, 0, 0), nullptr);
        ASSERT_NE(group.AddModule(ModuleTypeModularIn, 0, 40), nullptr);
        ASSERT_TRUE(group.SavePatch(folder.Root + "/GROUP.PAT"));
    }
    uFileWriteAllText(folder.Root + "/notes.txt", "not a patch");
    const auto drop = [&](TuPatch* P, const std::string& AFile) {
        auto* v = dynamic_cast<TuControlPanelVisual*>(P->ControlPanel()->ControlVisual());
        EXPECT_NE(v, nullptr);
        TDragObject data;
        data.Files = {folder.Root + "/" + AFile};
        SetDragHintText(nullptr, "", false);
        if (!v || !v->doAcceptDragOver(nullptr, data, {20, 30})) return false;
        EXPECT_EQ(DragHintText(), tarvo::Translate("draghint_add_to_patch")) << AFile;
        v->doOnDragDrop(nullptr, data, {20, 30});
        return true;
    };
    const struct {
        TuPatch* Patch;
        const char* File;
        bool Taken;
        int32_t Modules;
    } cases[] = {{empty, "GROUP.PAT", true, 2}, {full, "GROUP.PAT", true, 3}, {full, "notes.txt", false, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(drop(c.Patch, c.File), c.Taken) << c.File;
        EXPECT_EQ(c.Patch->TabModulesLength(), c.Modules) << c.File;
    }
    form.reset();
}

// A fixture of the light rig, or a bus item of the binds panel, dropped on a
// patch's control panel becomes its module in the patch at the drop point: the
// fixture's module bound to it, a Get Bus module reading the bus (of the
// bus's kind). A control of neither kind is refused.
TEST_F(PatchPanelsWindow, AFixtureOrABusItemDroppedOnAControlPanelOrTheEditorBecomesItsModule) {
    const int32_t savedDMX = LightPolicy.LightDMXActive.load(); // a new fixture may switch it on
    form->ShowDesignPanel();
    Serve();
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuRack* rack = ws->AddEmptyRack();
    TuPatch* target = rack->Patches[0];
    ASSERT_NE(target->AddModule(ModuleTypeModularIn, 10, 10), nullptr); // not the empty patch's drops
    TuPatch* writers = rack->AddPatch();
    const auto setBus = [&](int32_t ANum, const std::string& AName, int32_t AChannels) {
        auto* m =
            dynamic_cast<TpgBus_Set_Data_or_Array*>(writers->AddModule(ANum, 0, 0, "", "", false, AChannels));
        ASSERT_NE(m, nullptr);
        m->target->setItemIndex(btGlobal);
        m->AddToBindsList = LongBoolTrue;
        m->NameInlet->SetTextValue(AName);
    };
    setBus(ModuleTypeSetBus, "level", -1);
    setBus(ModuleTypeSetAudioBus, "stereo", 4);
    Serve();
    ProcessMessagesQueue(qtMain);
    auto* binds =
        dynamic_cast<TuBindsPanel*>(BusServices().BindsPanel ? BusServices().BindsPanel() : nullptr);
    ASSERT_NE(binds, nullptr);
    binds->UpdateBusesNames();
    const auto item = [&](const std::string& ACaption) -> TControl* {
        for (TuItemBinding* it : binds->Items())
            if (it->GetCaption() == ACaption) {
                it->TestAndCreateCtrl();
                return VisualOf(it);
            }
        ADD_FAILURE() << "no item " << ACaption;
        return nullptr;
    };

    auto* views = form->WorkspaceViews[0].get();
    auto* light = views ? dynamic_cast<TuControlPanelIntf*>(views->DMXPanel.get()) : nullptr;
    auto* bar = light ? dynamic_cast<TuMasterLightBar*>(light->Control) : nullptr;
    ASSERT_NE(bar, nullptr);
    TuPlotPanel& plot = *bar->PlotPanel(0);
    TuFixture* fixture = plot.Plot.CreateFixtureFromCommaText(JoinCommaText({"Dim", "d,0,255"}, true), 1);
    ASSERT_NE(fixture, nullptr);
    plot.SyncFixtures();
    TuFixturePanel* fixturePanel = plot.PanelOf(fixture);
    ASSERT_NE(fixturePanel, nullptr);
    fixturePanel->TestAndCreateCtrl();
    TuFader* plain = TuFader::CreateFloatSlider(ws, "plain", 0, 0, "", "%.2f");
    plain->TestAndCreateCtrl();

    auto* v = dynamic_cast<TuControlPanelVisual*>(target->ControlPanel()->ControlVisual());
    ASSERT_NE(v, nullptr);
    // The patch's editor takes the same items.
    form->PatchMainPanel->ShowItem(target);
    Serve();
    auto* editor = dynamic_cast<TuPatchVisual*>(VisualOf(target));
    ASSERT_NE(editor, nullptr);
    const struct {
        const char* Name;
        TControl* Source;
        int32_t Made; // the module's type, 0 when refused
    } cases[] = {{"fixture", VisualOf(fixturePanel), FixtureModuleType},
                 {"data bus", item("LEVEL"), ModuleTypeGetBus},
                 {"audio bus", item("STEREO"), ModuleTypeGetAudioBus},
                 {"plain control", VisualOf(plain), 0}};
    for (TuPanelVisual* onto : {static_cast<TuPanelVisual*>(v), static_cast<TuPanelVisual*>(editor)})
        for (const auto& c : cases) {
            const bool panel = onto == v;
            ASSERT_NE(c.Source, nullptr) << c.Name;
            const int32_t before = target->TabModulesLength();
            TDragObject data;
            data.Source = c.Source;
            SetDragHintText(nullptr, "", false);
            EXPECT_EQ(onto->doAcceptDragOver(onto, data, {30, 40}), c.Made != 0) << c.Name << panel;
            if (panel) {
                EXPECT_EQ(DragHintText(), c.Made ? tarvo::Translate("draghint_add_to_patch") : "") << c.Name;
            }
            onto->doOnDragDrop(onto, data, {30, 40});
            ASSERT_EQ(target->TabModulesLength(), before + (c.Made ? 1 : 0)) << c.Name << panel;
            if (!c.Made) continue;
            TuModule* m = target->findModuleByIndex(before);
            EXPECT_EQ(m->Num, c.Made) << c.Name << panel;
            EXPECT_EQ(std::pair(m->GetLeft(), m->GetTop()), std::pair(30.f, 40.f)) << c.Name << panel;
        }
    auto* fixtureModule = dynamic_cast<TpgLight_Fixture*>(target->findModuleByIndex(1));
    ASSERT_NE(fixtureModule, nullptr);
    EXPECT_EQ(fixtureModule->Target(), fixture);
    auto* level = dynamic_cast<TpgBus_Get_Data_or_Array*>(target->findModuleByIndex(2));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->NameInlet->EVT->GetText(), "LEVEL");
    EXPECT_EQ(level->Bus(), BusAt(FindBusIndex("LEVEL")));
    auto* stereo = dynamic_cast<TpgBus_Get_Audio*>(target->findModuleByIndex(3));
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(stereo->Outputs.size(), 4u) << "as many outlets as the bus has channels";
    EXPECT_EQ(stereo->Bus(), BusAt(FindBusIndex("STEREO")));
    form.reset();
    LightPolicy.LightDMXActive = savedDMX;
}

// With the patch shown in the editor and its view scrolled, what is dropped
// on the patch's control panel lands where the view has the drop point.
TEST_F(PatchPanelsWindow, ADropOnAControlPanelLandsWhereThePatchEditorShowsThePoint) {
    form->ShowDesignPanel();
    Serve();
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    TuPatch* patch = rack->Patches[0];
    ASSERT_NE(patch->AddModule(ModuleTypeModularIn, 3000, 2000), nullptr); // room to scroll
    {
        TuPatch group(nullptr);
        ASSERT_NE(group.AddModule(ModuleTypeModularOut, 0, 0), nullptr);
        ASSERT_TRUE(group.SavePatch(folder.Root + "/group.pat"));
    }
    form->PatchMainPanel->ShowItem(patch);
    Serve();
    auto* view = dynamic_cast<TuPatchVisual*>(VisualOf(patch));
    ASSERT_NE(view, nullptr);
    view->ScrollBy(300, 200);
    const TPointF scroll = view->Scroll();
    ASSERT_GT(scroll.X, 0);
    ASSERT_GT(scroll.Y, 0);
    auto* v = dynamic_cast<TuControlPanelVisual*>(patch->ControlPanel()->ControlVisual());
    ASSERT_NE(v, nullptr);
    TDragObject data;
    data.Files = {folder.Root + "/group.pat"};
    ASSERT_TRUE(v->doAcceptDragOver(v, data, {20, 30}));
    v->doOnDragDrop(v, data, {20, 30});
    ASSERT_EQ(patch->TabModulesLength(), 2);
    TuModule* m = patch->findModuleByIndex(1);
    EXPECT_EQ(std::pair(m->GetLeft(), m->GetTop()), std::pair(20 + scroll.X, 30 + scroll.Y));
    form.reset();
}

// Clearing the workspace switches the interface builder's own layout off, so
// the panels placed in it after the clear stay where they are put.
TEST_F(PatchPanelsWindow, ClearingTheWorkspaceSwitchesTheBuildersAutomaticLayoutOff) {
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuIBPanel* ib = TuIBPanel::Of(ws);
    ASSERT_NE(ib, nullptr);
    ib->SetAutoReorganization(true);
    ASSERT_TRUE(ws->ClearAll(true, true));
    EXPECT_FALSE(ib->GetAutoReorganization());
    form.reset();
}

// A module panel wider than its rack widens the patch's control panel, and
// the rack with it: nothing hangs out of the rack, when the panel comes with
// its module and when it is made wider later.
TEST_F(PatchPanelsWindow, ARackWidensWithAWidePanelOfItsControlPanel) {
    form->ShowDesignPanel();
    Serve();
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    TuPatch* patch = rack->Patches[0];
    Serve();
    const float narrow = rack->GetWidth();
    TuModule* sampler = patch->AddModule(347, 20, 20, "", "", false, 0);
    ASSERT_NE(sampler, nullptr);
    TuControlBase* panel = sampler->GetPanCtrl();
    ASSERT_NE(panel, nullptr);
    const auto expectInside = [&](const char* AWhen) {
        SCOPED_TRACE(AWhen);
        Serve();
        const TRectF at = panel->GetAbsoluteRect(), cp = patch->ControlPanel()->GetAbsoluteRect(),
                     box = rack->GetAbsoluteRect();
        EXPECT_LE(at.Right, cp.Right + 0.5f);
        EXPECT_LE(cp.Right, box.Right + 0.5f) << cp.Right << " in a rack to " << box.Right;
    };
    expectInside("the module added");
    panel->SetWidth(narrow + 200);
    expectInside("the panel made wider");
    EXPECT_GT(rack->GetWidth(), narrow + 150);
    form.reset();
}

// A module's panel its "is visible" line hid stays hidden once its patch or
// its workspace is saved and opened again, on a rack shown in the window;
// shown again, it comes back so.
TEST_F(PatchPanelsWindow, APanelHiddenByItsVisibleLineStaysHiddenWhenItsDocumentOpensAgain) {
    form->ShowDesignPanel();
    Serve();
    TuWorkspace_panel* ws = form->mainWorkspace();
    ws->ClearAll(true, false);
    TuPatch* patch = ws->AddEmptyRack()->Patches[0];
    Serve();
    const auto filter = [&]() -> TuModule* {
        for (int32_t i = 0; i < patch->TabModulesLength(); ++i)
            if (TuModule* m = patch->findModuleByIndex(i); m && m->Num == 326) return m;
        return nullptr;
    };
    ASSERT_NE(patch->AddModule(326, 20, 20, "", "", false, 2), nullptr);
    Serve();
    for (const auto& [shown, workspace] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(std::string(shown ? "shown again" : "hidden") + (workspace ? " in a workspace" : " in a patch"));
        TuModule* m = filter();
        ASSERT_NE(m, nullptr);
        TuControlBase* panel = m->GetPanCtrl();
        ASSERT_NE(panel, nullptr);
        m->CreateSettingsIfNeeded();
        ASSERT_GE(m->GetSettingIndex("is visible"), 0);
        TEVT v(nullptr, 1);
        v.Pvalue[0] = shown ? 1 : 0;
        m->SetSettingValueByName("is visible", &v);
        Serve();
        ASSERT_EQ(panel->GetVisible(), shown);
        if (workspace) {
            ASSERT_TRUE(ws->SaveName(File, false, false));
            ASSERT_TRUE(ws->OpenName(File, false, false, true, -1));
            ASSERT_FALSE(ws->Racks().empty());
            patch = ws->Racks().front()->Patches[0];
        } else {
            const std::string file = folder.Root + "/hidden.pat";
            ASSERT_TRUE(patch->SavePatch(file));
            patch->ClearPatch();
            Serve();
            ASSERT_TRUE(patch->openPatch(file));
        }
        Serve();
        ASSERT_NE(m = filter(), nullptr);
        panel = m->GetPanCtrl();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetVisible(), shown);
        EXPECT_EQ(patch->ControlPanel()->GetVisible(), true);
    }
    form.reset();
}

// A module panel taller than the room above the rack's output strip: the
// strip keeps the rack's foot with its gain fader and switches drawn and
// taking the clicks, and the control panel runs under it, never out of the
// rack. Large panels of two modules: the sampler's and the XY pad's.
TEST_F(PatchPanelsWindow, AnOutputStripStaysWholeUnderAControlPanelTallerThanTheRoom) {
    form->ShowDesignPanel();
    Serve();
    constexpr TAlphaColor PanelColor = 0xFFC03030;
    for (const int32_t kind : {347, 262}) {
        SCOPED_TRACE(kind);
        TuRack* rack = form->mainWorkspace()->AddEmptyRack();
        TuPatch* patch = rack->Patches[0];
        Serve();
        TuModule* m = patch->AddModule(kind, 20, 20, "", "", false, 0);
        ASSERT_NE(m, nullptr);
        TuControlBase* panel = m->GetPanCtrl();
        ASSERT_NE(panel, nullptr);
        panel->SetHeight(rack->GetHeight());
        Serve();
        TuControlPanel* cp = patch->ControlPanel();
        auto* out = dynamic_cast<TuRackInOutPanel*>(rack->FirstOut());
        ASSERT_TRUE(cp && out);
        ASSERT_GT(cp->GetTop() + cp->GetHeight(), out->GetTop()) << "the panel reaches under the strip";
        cp->SetBackColor(PanelColor);
        panel->SetBackColor(PanelColor);
        cp->uFullPaint();
        Serve();
        auto shot = std::make_unique<TUiBitmap>(form->Form().ClientWidth(), form->Form().ClientHeight());
        form->Form().PaintTo(*shot);
        const TRectF box = rack->GetAbsoluteRect(), strip = out->GetAbsoluteRect();
        EXPECT_GE(strip.Top, box.Top);
        EXPECT_LE(strip.Bottom, box.Bottom + 0.5f);
        EXPECT_LT(Near(*shot, strip, PanelColor), int(strip.Width())) << "the strip is drawn over the panel";
        for (TuControlBase* c :
             {static_cast<TuControlBase*>(out->Gain), static_cast<TuControlBase*>(out->Mute),
              static_cast<TuControlBase*>(out->Solo)}) {
            ASSERT_NE(c, nullptr);
            EXPECT_TRUE(c->GetVisible()) << c->GetCaption();
            const TRectF at = c->GetAbsoluteRect();
            EXPECT_GE(at.Top, box.Top) << c->GetCaption();
            EXPECT_LE(at.Bottom, box.Bottom + 0.5f) << c->GetCaption();
            // The click at its centre reaches the strip's control, not the panel.
            TControl* hit =
                form->Form().Root()->ObjectAtPoint({(at.Left + at.Right) / 2, (at.Top + at.Bottom) / 2});
            const auto* visual = dynamic_cast<TControl*>(c->ControlVisual());
            bool reached = false;
            for (TControl* h = hit; h && !reached; h = h->Parent())
                reached = h == visual;
            EXPECT_TRUE(reached) << c->GetCaption();
        }
        // Nothing of the panel shows under the rack's foot.
        const TRectF below{box.Left, box.Bottom + 1, box.Right,
                           std::min(box.Bottom + 40, float(shot->Height()))};
        if (below.Bottom > below.Top) {
            EXPECT_EQ(Near(*shot, below, PanelColor), 0);
        }
        Container()->Remove(rack, true);
        Serve();
    }
    form.reset();
}

} // namespace
} // namespace tarvo::test
