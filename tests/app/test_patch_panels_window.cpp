// In the main window: each patch's control panel shows in its rack under the
// patch's miniature, and the interface-builder view lifts a control panel set
// "also visible in IB" out of its rack and gives it back.
#include <gtest/gtest.h>

#include <algorithm>

#include "RackContainerTestSupport.h"
#include "app/panels/panIB.h"
#include "controls/base/uControlMessages.h"
#include "core/model/uGlobals.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/panControlPanelVisual.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchTypes.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"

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

} // namespace
} // namespace tarvo::test
