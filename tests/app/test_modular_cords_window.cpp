// In the main window: a cord between the jacks of two racks is drawn over
// the rack container, from socket to socket, and follows the racks when the
// container scrolls them.
#include <gtest/gtest.h>

#include "RackContainerTestSupport.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchTypes.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "modules/modular/pgModularTlet.h"
#include "modules/modular/uModularWire.h"
#include "platform/ui/uUiControl.h"

namespace tarvo::test {
namespace {

using ModularCordsWindow = RackContainer;

TEST_F(ModularCordsWindow, ACordBetweenTwoRacksIsDrawnOverTheContainerAndScrollsWithThem) {
    form->ShowDesignPanel();
    Serve();
    TarvoSettings.modularWireGravity = 0;
    TarvoSettings.modularWireOpacity = 1;
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuRack* left = ws->AddEmptyRack();
    TuRack* right = ws->AddEmptyRack();
    auto* o = dynamic_cast<TpgModular_Out*>(left->Patches[0]->AddModule(ModuleTypeModularOut, 10, 10));
    auto* i = dynamic_cast<TpgModular_In*>(right->Patches[0]->AddModule(ModuleTypeModularIn, 10, 10));
    ASSERT_TRUE(o && i);
    Serve();
    constexpr TAlphaColor CordColor = 0xFF20E040;
    o->inoutlet->FaderColor = CordColor;
    TuModularWireManager* m = ModularManagerOf(ws);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->RackContainer, Container());
    ASSERT_NE(m->AddWire(o->inoutlet, i->inoutlet), nullptr);
    Serve();

    const auto socket = [](TuModularInOutlet* J) {
        auto* n = dynamic_cast<TControl*>(J->ControlVisual());
        return n ? n->LocalToAbsolute(J->center()) : TPointF{-1, -1};
    };
    const auto cordAtMiddle = [&] {
        Container()->uFullPaint();
        Serve();
        TUiBitmap shot(form->Form().ClientWidth(), form->Form().ClientHeight());
        form->Form().PaintTo(shot);
        const TPointF a = socket(o->inoutlet), b = socket(i->inoutlet);
        const TPointF mid{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
        return Near(shot, {mid.X - 3, mid.Y - 3, mid.X + 3, mid.Y + 3}, CordColor, 30);
    };
    EXPECT_GT(socket(i->inoutlet).X, socket(o->inoutlet).X + 100) << "the jacks sit in their racks";
    EXPECT_GT(cordAtMiddle(), 6);

    // Racks wider than the window scroll; the cord's ends stay on the sockets.
    right->SetWidth(2000);
    Container()->doReorganize(true);
    Container()->SetScrollPositionX(-60);
    Serve();
    ASSERT_EQ(Container()->GetScrollPositionX(), -60);
    ASSERT_EQ(m->List().size(), 1u);
    const TuModularWireRec& w = m->List()[0];
    ASSERT_NE(m->Overlay(), nullptr);
    const TPointF end = m->Overlay()->LocalToAbsolute(w.EndPoint);
    EXPECT_NEAR(end.X, socket(i->inoutlet).X, 1);
    EXPECT_NEAR(end.Y, socket(i->inoutlet).Y, 1);
    EXPECT_GT(cordAtMiddle(), 6);

    TarvoSettings.modularWireGravity = 0.4f;
    TarvoSettings.modularWireOpacity = 0.8f;
    form.reset();
}

} // namespace
} // namespace tarvo::test
