// In the main window: a cord between the jacks of two racks is drawn over
// the rack container, from socket to socket, and follows the racks when the
// container scrolls them; while the interface builder shows, over it.
#include <gtest/gtest.h>

#include <cmath>

#include "RackContainerTestSupport.h"
#include "app/panels/panIB.h"
#include "core/model/uGlobals.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchTypes.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "modules/modular/pgModularTlet.h"
#include "modules/modular/uModularWire.h"
#include "platform/ui/uUiControl.h"

namespace tarvo::test {
namespace {

// Drives a cord between two racks in a real main window and judges it in two ways: by the wire
// record's end point and by pixels in a painted shot. JoinTwoRacks has to run first in each test,
// because it fills the pointers that Socket and CordAtMiddle read.
class ModularCordsWindow : public RackContainer {
  protected:
    // Given to the out jack and then searched for in the shot, so it has to differ from what the
    // racks and panels paint themselves, or background would count as cord.
    static constexpr TAlphaColor CordColor = 0xFF20E040;
    // Two racks, a jack in each, joined by a cord in CordColor.
    void JoinTwoRacks() {
        form->ShowDesignPanel();
        Serve();
        // CordAtMiddle looks halfway along the straight line between the sockets. A hanging cord
        // would miss that spot, and a translucent one would blend away from CordColor.
        TarvoSettings.modularWireGravity = 0;
        TarvoSettings.modularWireOpacity = 1;
        ws = form->mainWorkspace();
        left = ws->AddEmptyRack();
        right = ws->AddEmptyRack();
        o = dynamic_cast<TpgModular_Out*>(left->Patches[0]->AddModule(ModuleTypeModularOut, 10, 10));
        i = dynamic_cast<TpgModular_In*>(right->Patches[0]->AddModule(ModuleTypeModularIn, 10, 10));
        ASSERT_TRUE(o && i);
        Serve();
        o->inoutlet->FaderColor = CordColor;
        m = ModularManagerOf(ws);
        ASSERT_NE(m, nullptr);
        // The out jack goes first and the in jack second; the tests rely on this when they compare
        // the record's EndPoint with the socket of i.
        ASSERT_NE(m->AddWire(o->inoutlet, i->inoutlet), nullptr);
    }
    void TearDown() override {
        // TarvoSettings is global and outlives the fixture, so the values changed in JoinTwoRacks
        // are put back for the tests that run after this one.
        TarvoSettings.modularWireGravity = 0.4f;
        TarvoSettings.modularWireOpacity = 0.8f;
        RackContainer::TearDown();
    }
    // Centre of a jack in absolute coordinates. A jack without a visual control gives (-1, -1), so
    // two such jacks fail the distance checks instead of passing by chance.
    static TPointF Socket(TuModularInOutlet* J) {
        auto* n = dynamic_cast<TControl*>(J->ControlVisual());
        return n ? n->LocalToAbsolute(J->center()) : TPointF{-1, -1};
    }
    // Pixels of the cord's colour around the middle between the sockets.
    int CordAtMiddle() {
        Serve();
        TUiBitmap shot(form->Form().ClientWidth(), form->Form().ClientHeight());
        form->Form().PaintTo(shot);
        const TPointF a = Socket(o->inoutlet), b = Socket(i->inoutlet);
        // Sockets at (100, 50) and (500, 90) give the middle (300, 70), and the square searched
        // runs from 297 to 303 across and 67 to 73 down.
        const TPointF mid{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
        return Near(shot, {mid.X - 3, mid.Y - 3, mid.X + 3, mid.Y + 3}, CordColor, 30);
    }
    // Borrowed pointers: the fixture deletes none of them, and the tests use none after
    // form.reset().
    TuWorkspace_panel* ws = nullptr;
    TuRack *left = nullptr, *right = nullptr;
    TpgModular_Out* o = nullptr;
    TpgModular_In* i = nullptr;
    TuModularWireManager* m = nullptr;
};

TEST_F(ModularCordsWindow, ACordBetweenTwoRacksIsDrawnOverTheContainerAndScrollsWithThem) {
    JoinTwoRacks();
    EXPECT_EQ(m->RackContainer, Container());
    Serve();
    // Both modules sit at (10, 10) in their own patches, so the distance can only come from the
    // places of the racks.
    EXPECT_GT(Socket(i->inoutlet).X, Socket(o->inoutlet).X + 100) << "the jacks sit in their racks";
    Container()->uFullPaint();
    EXPECT_GT(CordAtMiddle(), 6);

    // Racks wider than the window scroll; the cord's ends stay on the sockets.
    right->SetWidth(2000);
    Container()->doReorganize(true);
    Container()->SetScrollPositionX(-60);
    Serve();
    // Had the container refused or shortened the scroll, the end point checks below would prove
    // nothing about following it.
    ASSERT_EQ(Container()->GetScrollPositionX(), -60);
    ASSERT_EQ(m->List().size(), 1u);
    const TuModularWireRec& w = m->List()[0];
    ASSERT_NE(m->Overlay(), nullptr);
    // EndPoint is in the overlay's own coordinates and is converted before it is compared with a
    // socket.
    const TPointF end = m->Overlay()->LocalToAbsolute(w.EndPoint);
    EXPECT_NEAR(end.X, Socket(i->inoutlet).X, 1);
    EXPECT_NEAR(end.Y, Socket(i->inoutlet).Y, 1);
    Container()->uFullPaint();
    EXPECT_GT(CordAtMiddle(), 6);
    form.reset();
}

TEST_F(ModularCordsWindow, TheCordsGoOverTheInterfaceBuilderWhileItShows) {
    JoinTwoRacks();
    // Both patches' panels join the interface builder, each at a place of its own there.
    float place = 20;
    for (TuRack* r : {left, right}) {
        TuControlPanel* cp = r->Patches[0]->ControlPanel();
        JoinInterfaceBuilder(cp, ws);
        // The panels land at 20 and 420, which leaves a stretch of cord between them to look at.
        cp->EditExtras().MemoIBLeft = place;
        cp->EditExtras().MemoIBTop = 60;
        place += 400;
    }
    TuIBPanel* ib = TuIBPanel::Of(ws);
    ASSERT_NE(ib, nullptr);
    ASSERT_EQ(ib->IBControls().size(), 2u);
    Serve();

    form->ShowIBPanel();
    Serve();
    ASSERT_TRUE(ib->GetVisible());
    EXPECT_EQ(m->WireParent(), ib);
    ASSERT_NE(m->Overlay(), nullptr);
    EXPECT_EQ(m->Overlay()->Parent(), dynamic_cast<TControl*>(ib->ControlVisual()));
    const TRectF box = ib->GetAbsoluteRect();
    for (TuModularInOutlet* j : {o->inoutlet, i->inoutlet}) {
        const TPointF p = Socket(j);
        EXPECT_TRUE(p.X > box.Left && p.X < box.Right && p.Y > box.Top && p.Y < box.Bottom) << "in its panel";
    }
    // With sockets 40 apart the middle is 20 from each, so the small square around it stays clear
    // of both centres.
    EXPECT_GT(std::hypot(Socket(i->inoutlet).X - Socket(o->inoutlet).X,
                         Socket(i->inoutlet).Y - Socket(o->inoutlet).Y),
              40);
    ib->uFullPaint();
    EXPECT_GT(CordAtMiddle(), 6);
    const TPointF end = m->Overlay()->LocalToAbsolute(m->List()[0].EndPoint);
    EXPECT_NEAR(end.X, Socket(i->inoutlet).X, 1);
    EXPECT_NEAR(end.Y, Socket(i->inoutlet).Y, 1);

    form->HideIBPanel();
    Serve();
    EXPECT_EQ(m->WireParent(), Container());
    // The overlay has to change parent along with the manager, or the cord would stay behind in
    // the hidden panel.
    EXPECT_EQ(m->Overlay()->Parent(), dynamic_cast<TControl*>(Container()->ControlVisual()));
    Container()->uFullPaint();
    EXPECT_GT(CordAtMiddle(), 6) << "back over the racks";
    form.reset();
}

} // namespace
} // namespace tarvo::test
