// The rack container in the main window, run headless: a workspace file given
// on the command line shows its racks side by side under the top header and
// beside the left menu (an offscreen screenshot); the container follows the
// workspace's rack list; look-ups and navigation between racks.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "AppTestSupport.h"
#include "DocumentTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uDesignPanel.h"
#include "app/mainform/uDesignViews.h"
#include "app/mainform/uInfoMessagePanel.h"
#include "app/mainform/uMainFramePanels.h"
#include "app/mainform/uPatchMiniature.h"
#include "app/panels/uMasterPanel.h"
#include "app/uStartupServices.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uFaderVisual.h"
#include "controls/visual/uHScrollerVisual.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "core/startup/uInitTarvo.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/modules/uPresetPanelVisual.h"
#include "engine/patch/panControlPanel.h"
#include "engine/structure/uRackInOut.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/synchro/uQuantize.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo::test {
namespace {

TEST_F(RackContainer, AWorkspaceFromTheCommandLineShowsItsRacksSideBySideUnderTheHeader) {
    WriteThreeRacks();
    form->OpenFileCommandLine(File); // shows the design view by itself
    Serve();
    TuDesignPanel* c = Container();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Racks().size(), 3u);
    ASSERT_TRUE(c->GetVisible());
    ASSERT_TRUE(form->TopHeader->GetVisible());
    ASSERT_TRUE(form->MenuLeft->GetVisible());
    // The look of a rack is its panel's own: coloured here so that each
    // rack can be told apart on the picture.
    for (int i = 0; i < 3; ++i) {
        c->Racks()[size_t(i)]->SetHeaderColor(RackColors[i]);
        c->Racks()[size_t(i)]->SetBackColor(RackColors[i]);
        c->Racks()[size_t(i)]->uFullPaint();
    }
    Serve();

    const TForm& F = form->Form();
    TUiBitmap shot(F.ClientWidth(), F.ClientHeight());
    form->Form().PaintTo(shot);
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(keep);

    const TRectF header = form->TopHeader->GetAbsoluteRect(), menu = form->MenuLeft->GetAbsoluteRect();
    EXPECT_LE(header.Top, 1);
    EXPECT_EQ(header.Height(), StandardHeaderHeight);
    EXPECT_GE(menu.Top, header.Bottom);
    float lastRight = menu.Right;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TuRack* r = c->Racks()[size_t(i)];
        EXPECT_EQ(r->Owner(), c);
        ASSERT_TRUE(r->GetVisible());
        const TRectF box = r->GetAbsoluteRect();
        // In file order, left to right, right of the menu and under the header.
        EXPECT_GE(box.Left, lastRight);
        EXPECT_GE(box.Top, header.Bottom);
        EXPECT_GT(box.Height(), F.ClientHeight() / 2);
        lastRight = box.Right;
        // Each rack drawn in its own colour, which no other rack shows.
        EXPECT_GT(Near(shot, box, RackColors[i]), int(box.Width() * box.Height() / 20));
        EXPECT_EQ(Near(shot, box, RackColors[(i + 1) % 3], 20), 0);
        // Its strips are inside it: the input at the top, the output below.
        auto* in = dynamic_cast<TuRackInOutPanel*>(r->FirstIn());
        auto* out = dynamic_cast<TuRackInOutPanel*>(r->FirstOut());
        ASSERT_TRUE(in && out);
        EXPECT_TRUE(in->GetVisible());
        EXPECT_TRUE(out->GetVisible());
        const TRectF ib = in->GetAbsoluteRect(), ob = out->GetAbsoluteRect();
        EXPECT_GE(ib.Left, box.Left);
        EXPECT_LE(ob.Right, box.Right);
        EXPECT_LT(ib.Bottom, ob.Top);
        EXPECT_LE(ob.Bottom, box.Bottom);
        // Its patch drawn small between the strips, its module in it.
        TuPatchMiniature* mini = nullptr;
        for (int32_t k = 0; k < r->ComponentCount(); ++k)
            if (auto* m = dynamic_cast<TuPatchMiniature*>(r->Components(k))) mini = m;
        ASSERT_NE(mini, nullptr);
        EXPECT_EQ(mini->Patch(), r->Patches[0]);
        ASSERT_TRUE(mini->GetVisible());
        TRectF mb = mini->GetAbsoluteRect();
        EXPECT_GE(mb.Top, ib.Bottom);
        EXPECT_LE(mb.Bottom, ob.Top);
        EXPECT_GE(mb.Left, box.Left);
        EXPECT_LE(mb.Right, box.Right);
        mb.Inflate(-3, -3); // its rounded corners let the rack through
        EXPECT_EQ(Near(shot, mb, RackColors[i], 20), 0) << "the miniature is drawn over the rack";
    }
    // Nothing of the racks' colours in the header or the menu (the master
    // section's red LEDs and the event recorder's red switches are their own).
    const TRectF master = TheMasterPanel() ? TheMasterPanel()->GetAbsoluteRect() : TRectF{};
    auto* recorderIntf = dynamic_cast<TuControlPanelIntf*>(form->PanelNamed("RecorderPanel"));
    ASSERT_TRUE(recorderIntf && recorderIntf->Control);
    const TRectF recorder = recorderIntf->Control->GetAbsoluteRect();
    for (TAlphaColor col : RackColors) {
        EXPECT_EQ(Near(shot, header, col, 20), Near(shot, master, col, 20) + Near(shot, recorder, col, 20));
        EXPECT_EQ(Near(shot, menu, col, 20), 0);
    }
    // A shown rack's file carries its picture: a PNG in hexadecimal text.
    const std::string rackFile = folder.Root + "/shown.rack";
    ASSERT_TRUE(c->Racks()[0]->doSaveName(rackFile, false));
    auto ini = InitLoadData(rackFile, false);
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->ReadString("RA-INFO", "thumbnail image", "").substr(0, 16), "89504E470D0A1A0A");
    FinalLoadData(ini, false);
}

TEST_F(RackContainer, TheContainerFollowsTheWorkspacesRackList) {
    form->ShowDesignPanel();
    Serve();
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuDesignPanel* c = Container();
    ASSERT_NE(c, nullptr);
    TuRack* added = ws->AddEmptyRack();
    added->SetCaption("added");
    Serve();
    EXPECT_EQ(added->Owner(), c);
    EXPECT_TRUE(added->GetVisible());
    const size_t n = ws->Racks().size();
    ws->RemoveRack(added); // the workspace destroys it; the container lets it go
    Serve();
    EXPECT_EQ(c->Racks().size(), n - 1);
    for (TuRack* r : c->Racks())
        EXPECT_EQ(r->Owner(), c);
    // Opening a file replaces every rack on screen.
    WriteThreeRacks();
    form->OpenFileCommandLine(File);
    Serve();
    ASSERT_EQ(c->Racks().size(), 3u);
    for (TuRack* r : c->Racks()) {
        EXPECT_EQ(r->Owner(), c);
        EXPECT_TRUE(r->GetVisible());
    }
    // The workspace goes before the window at quit: the racks are not the
    // container's to free.
    form.reset();
}

// The patches a rack's own commands add, remove or load show as miniatures at
// the container's next look, in whichever rack of many it happens.
TEST_F(RackContainer, APatchListChangedInsideARackShowsInItsMiniaturesAtTheNextLook) {
    WriteThreeRacks();
    form->OpenFileCommandLine(File);
    Serve();
    TuDesignPanel* c = Container();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Racks().size(), 3u);
    const auto minis = [](TuRack* r) {
        std::vector<TuPatch*> v;
        for (int32_t i = 0; i < r->ComponentCount(); ++i)
            if (auto* m = dynamic_cast<TuPatchMiniature*>(r->Components(i))) v.push_back(m->Patch());
        std::sort(v.begin(), v.end());
        return v;
    };
    const auto patches = [](TuRack* r) {
        std::vector<TuPatch*> v(r->Patches.begin(), r->Patches.end());
        std::sort(v.begin(), v.end());
        return v;
    };
    TuRack* second = c->Racks()[1];
    const std::string rackFile = folder.Root + "/one patch.rack";
    ASSERT_TRUE(second->doSaveName(rackFile, false));
    const struct {
        const char* what;
        std::function<void(TuRack*)> change;
    } cases[] = {
        {"two patches added", [](TuRack* r) { r->AddPatch(), r->AddPatch(); }},
        {"the first removed", [](TuRack* r) { r->RemovePatch(r->Patches[0]); }},
        {"the order turned", [](TuRack* r) { r->MoveBefore(r->Patches[0], r->Patches[1]); }},
        {"one patch read over them", [&](TuRack* r) {
             auto ini = InitLoadData(rackFile, false);
             ASSERT_TRUE(ini);
             r->LoadData(*ini, "RA");
             FinalLoadData(ini, false);
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        k.change(second);
        c->FollowPatches();
        Serve();
        for (TuRack* r : c->Racks())
            EXPECT_EQ(minis(r), patches(r)) << "one miniature for each patch of the rack, none left over";
    }
    EXPECT_EQ(second->Patches.size(), 1u);
}

TEST_F(RackContainer, RacksAddedInARowWaitForOneSyncAndALostSyncIsPostedAgain) {
    form->ShowDesignPanel();
    Serve();
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuDesignPanel* c = Container();
    ASSERT_NE(c, nullptr);
    TuMessagesHandler* h = MessagesHandler(qtMain);
    ASSERT_NE(h, nullptr);
    // A load adds its racks one after the other: each change must not search
    // the whole queue for the sync already waiting (thousands of racks made
    // that quadratic).
    constexpr int Added = 400;
    const int64_t searchedBefore = h->SearchedMessages.load();
    std::vector<TuRack*> added;
    for (int i = 0; i < Added; ++i)
        added.push_back(ws->AddEmptyRack());
    EXPECT_LT(h->SearchedMessages.load() - searchedBefore, int64_t(Added) * 4);
    Serve();
    for (TuRack* r : added)
        EXPECT_EQ(r->Owner(), c);
    // The queue drops what waits (a full ring, a clear): the next change posts again.
    TuRack* first = ws->AddEmptyRack();
    h->ClearPostedMsg();
    TuRack* second = ws->AddEmptyRack();
    Serve();
    EXPECT_EQ(first->Owner(), c);
    EXPECT_EQ(second->Owner(), c);
    form.reset();
}

TEST_F(RackContainer, ShownRacksSettleAndLeaveTheMainQueueEmpty) {
    // A layout that asks for another one would keep the main thread busy at
    // every pump of an idle program.
    WriteThreeRacks();
    form->OpenFileCommandLine(File);
    Serve();
    ASSERT_EQ(Container()->Racks().size(), 3u);
    TuMessagesHandler* h = MessagesHandler(qtMain);
    ASSERT_NE(h, nullptr);
    // Relayouts wait 100 ms in the queue: pumped for up to five seconds, the
    // queue empties once and then stays empty.
    auto pumpFor = [&](int AMs) {
        for (int t = 0; t < AMs && h->Queue.length() > 0; t += 20) {
            Serve();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    pumpFor(5000);
    EXPECT_EQ(h->Queue.length(), 0);
    for (int t = 0; t < 300; t += 20) {
        Serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(h->Queue.length(), 0);
}

TEST_F(RackContainer, MoreRacksThanFitScrollWithTheThumbAndTheWheel) {
    form->ShowDesignPanel();
    Serve();
    TuDesignPanel* c = Container();
    ASSERT_NE(c, nullptr);
    TuHScrollerPanel* sc = c->HScrollerPanel;
    ASSERT_NE(sc, nullptr);
    EXPECT_FALSE(sc->GetVisible()); // one rack fits
    TuWorkspace_panel* ws = form->mainWorkspace();
    while (c->CalcContentWidth() < 2.5f * c->FWidth) {
        ws->AddEmptyRack();
        Serve();
    }
    ASSERT_TRUE(sc->GetVisible());
    auto* v = dynamic_cast<TuHScrollerPanelVisual*>(VisualOf(sc));
    ASSERT_NE(v, nullptr);
    const float range = c->ContentWidth - c->FWidth;
    // The thumb shows the visible share; pressed inside, it keeps the grab point.
    v->MouseDown(TMouseButton::mbLeft, ssLeft, 5, 5);
    EXPECT_NEAR(v->ScrollerWidth, c->FWidth / c->ContentWidth * sc->FWidth, 0.5f);
    EXPECT_FLOAT_EQ(v->Xinit, 5);
    v->MouseMove(ssLeft, 5 + (sc->FWidth - v->ScrollerWidth) / 2, 5);
    EXPECT_NEAR(c->GetScrollPositionX(), -range / 2, 1.0f);
    // The racks moved with it.
    EXPECT_LT(c->Racks()[0]->GetLeft(), 0);
    // Past either end it stops there.
    v->MouseMove(ssLeft, sc->FWidth * 3, 5);
    EXPECT_FLOAT_EQ(c->GetScrollPositionX(), -std::nearbyint(range));
    // Without the button nothing moves.
    v->MouseMove(0, 10, 5);
    EXPECT_FLOAT_EQ(c->GetScrollPositionX(), -std::nearbyint(range));
    bool handled = false;
    v->MouseWheel(0, 120, handled);
    EXPECT_FLOAT_EQ(c->GetScrollPositionX(), -std::nearbyint(range) + 120);
    v->MouseWheel(0, 100000, handled);
    EXPECT_FLOAT_EQ(c->GetScrollPositionX(), 0);
    // Pressed left of the thumb, its left edge jumps to the mouse.
    v->MouseDown(TMouseButton::mbLeft, ssLeft, sc->FWidth - 2, 5);
    EXPECT_FLOAT_EQ(v->Xinit, 0);
    form.reset();
}

// Opening the settings column beside racks that then no longer fit shows
// the scroller; no button of a rack moves for it, in the header or in the
// strips, and none moves when the column closes again.
TEST_F(RackContainer, ARacksButtonsKeepTheirPlacesWhenASidePanelOpensAndCloses) {
    form->ShowDesignPanel();
    Serve();
    TuDesignPanel* c = Container();
    ASSERT_NE(c, nullptr);
    TuWorkspace_panel* ws = form->mainWorkspace();
    ws->ClearAll(true, false);
    Serve();
    // As many racks as fit, the last one close to the right edge.
    while (c->CalcContentWidth() + TuDesignPanel::DefaultRackWidth + 10 < c->FWidth) {
        ws->AddEmptyRack();
        Serve();
    }
    ASSERT_GE(c->Racks().size(), 2u);
    ASSERT_FALSE(c->HScrollerPanel && c->HScrollerPanel->GetVisible()) << "they all fit";
    // Every button of the first rack, by the window's coordinates.
    auto places = [&] {
        std::vector<TRectF> out;
        std::function<void(TuComponent*)> walk = [&](TuComponent* AThis) {
            for (int32_t i = 0; i < AThis->ComponentCount(); ++i) {
                auto* k = dynamic_cast<TuControlBase*>(AThis->Components(i));
                if (!k || k->IsDestroyed()) continue;
                if (k->GetVisible() && (dynamic_cast<TuButton*>(k) || dynamic_cast<TuSwitch*>(k)))
                    out.push_back(k->GetAbsoluteRect());
                walk(k);
            }
        };
        walk(c->Racks().front());
        return out;
    };
    const std::vector<TRectF> before = places();
    ASSERT_GE(before.size(), 4u) << "the header's and the strips' buttons";

    form->MainSettingsPanel->SetCanShow(true);
    form->MainSettingsPanel->SetVisible(true);
    Serve();
    ASSERT_LT(c->FWidth, c->CalcContentWidth()) << "the column took the room of the last rack";
    ASSERT_TRUE(c->HScrollerPanel && c->HScrollerPanel->GetVisible());
    EXPECT_EQ(places(), before) << "opening the column";

    form->MainSettingsPanel->SetCanShow(false);
    Serve();
    EXPECT_FALSE(c->HScrollerPanel->GetVisible());
    EXPECT_EQ(places(), before) << "closing it";
}

TEST_F(RackContainer, LookUpsAndNavigationStayInsideTheRackList) {
    WriteThreeRacks();
    form->OpenFileCommandLine(File);
    form->ShowDesignPanel();
    Serve();
    TuDesignPanel* c = Container();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Racks().size(), 3u);
    TuRack* const* r = c->Racks().data();

    struct Case {
        std::string Capt;
        int Expect; // index, -1 none
    } cases[] = {{"2 bass", 1}, {"voices", 2}, {"anything-drums", 0}, {"", -1}, {"-", -1}, {"nothing", -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Capt);
        EXPECT_EQ(c->GetRackByCaption(k.Capt), k.Expect < 0 ? nullptr : r[k.Expect]);
    }
    EXPECT_EQ(c->GetRackByID(r[2]->UID()), r[2]);
    EXPECT_EQ(c->GetRackOrder(r[1]), 1);

    // Racks wider than the view: scrolling brings the next one to the left
    // border, and back.
    for (int i = 0; i < 3; ++i)
        r[i]->SetWidth(400);
    c->doFullReorganize();
    ASSERT_GT(r[1]->GetLeft(), 300);
    c->ScrollNextRack();
    EXPECT_EQ(c->CurrentShowOnly, 1);
    EXPECT_NEAR(r[1]->GetLeft(), 0, 1);
    EXPECT_LT(r[0]->GetLeft() + r[0]->GetWidth(), 1);
    c->ScrollPreviousRack();
    EXPECT_EQ(c->CurrentShowOnly, 0);
    EXPECT_NEAR(r[0]->GetLeft(), 0, 1);
    c->ScrollPreviousRack(); // at the start: back to no scrolling
    EXPECT_EQ(c->GetScrollPositionX(), 0);

    // Showing the next rack alone minimises the others.
    c->ShowOnlyNextRack();
    Serve();
    EXPECT_EQ(c->CurrentShowOnly, 1);
    EXPECT_TRUE(r[0]->GetMinimizedProp());
    EXPECT_FALSE(r[1]->GetMinimizedProp());
    EXPECT_TRUE(r[2]->GetMinimizedProp());
    c->ShowOnlyPreviousRack();
    c->ShowOnlyPreviousRack(); // wraps to the last
    Serve();
    EXPECT_EQ(c->CurrentShowOnly, 2);
    EXPECT_FALSE(r[2]->GetMinimizedProp());
    EXPECT_TRUE(r[1]->GetMinimizedProp());

    // After racks were removed the index lies past the list: scrolling
    // brings it back first.
    c->CurrentShowOnly = 7;
    c->ScrollNextRack();
    EXPECT_LT(c->CurrentShowOnly, 3);
    c->CurrentShowOnly = 7;
    c->ScrollPreviousRack();
    EXPECT_LT(c->CurrentShowOnly, 3);
    form->mainWorkspace()->ClearAll(true, false);
    Serve();
    c->ScrollNextRack();
    c->ShowOnlyNextRack();
    c->SelectNextRack();
    EXPECT_TRUE(c->Racks().empty());
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// Full screen keeps the window's frame: the header stays in sight, and a
// second Ctrl+F gives the window back its earlier size and place rather
// than maximising it.
TEST_F(RackContainer, FullScreenKeepsTheHeaderAndASecondCtrlFRestoresTheWindow) {
    form->ShowDesignPanel();
    Serve();
    TForm& F = form->Form();
    F.SetClientSize(700, 500);
    F.SetPosition(30, 40);
    Serve();
    const int32_t left = F.Left(), top = F.Top();
    F.DispatchKey(true, 'F', U'f', ssCtrl);
    Serve();
    ASSERT_TRUE(form->FFullScreen);
    EXPECT_TRUE(form->TopHeader->GetVisible());
    EXPECT_GE(form->TopHeader->GetHeight(), StandardHeaderHeight);
    EXPECT_EQ(form->TopHeader->GetBorderWidth(), 6);
    F.DispatchKey(true, 'F', U'f', ssCtrl);
    Serve();
    EXPECT_FALSE(form->FFullScreen);
    EXPECT_FALSE(F.FullScreen());
    EXPECT_TRUE(form->TopHeader->GetVisible());
    EXPECT_GE(form->TopHeader->GetHeight(), StandardHeaderHeight);
    EXPECT_EQ(F.ClientWidth(), 700);
    EXPECT_EQ(F.ClientHeight(), 500);
    EXPECT_EQ(F.Left(), left);
    EXPECT_EQ(F.Top(), top);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// The window's size and place go with the setup at quit and come back at
// the next start.
TEST_F(RackContainer, TheWindowKeepsItsSizeAndPlaceBetweenRuns) {
    TForm& F = form->Form();
    F.SetClientSize(640, 420);
    F.SetPosition(50, 60);
    Serve();
    const int32_t left = F.Left(), top = F.Top();
    form->SaveSetup();
    F.SetClientSize(900, 700);
    F.SetPosition(0, 0);
    form->setDefaultSize();
    EXPECT_EQ(F.ClientWidth(), 640);
    EXPECT_EQ(F.ClientHeight(), 420);
    EXPECT_EQ(F.Left(), left);
    EXPECT_EQ(F.Top(), top);

    // Full screen at quit keeps what was saved before.
    F.DispatchKey(true, 'F', U'f', ssCtrl);
    Serve();
    form->SaveSetup();
    F.DispatchKey(true, 'F', U'f', ssCtrl);
    Serve();
    form->setDefaultSize();
    EXPECT_EQ(F.ClientWidth(), 640);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

TuInfoMessagePanel* InfoLine(TMainForm& F) {
    for (int32_t i = 0; F.TopHeader && i < F.TopHeader->ComponentCount(); ++i)
        if (auto* l = dynamic_cast<TuInfoMessagePanel*>(F.TopHeader->Components(i))) return l;
    return nullptr;
}

// A fader dragged while the main switch and the synchro run waits for its
// quantize point; the info line shows that it waits and hides once the
// synchro's point applies it.
TEST_F(RackContainer, AQuantizedDragWaitsAndTheInfoLineShowsIt) {
    form->ShowDesignPanel();
    Serve();
    TuInfoMessagePanel* line = InfoLine(*form);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(form->MasterSynchro, nullptr);
    TuFader f(nullptr, 0, 0, 160, 14, "q");
    f.EditRemoteLine().Quantize = 2;
    // The change waits for a synchro of its own, which the running engine
    // never steps: the test alone decides when its points come.
    TuSynchroPanel own(nullptr, 0, 0, 300, 65);
    QuantizeServices().SynchroOf = [&](TuControlBase*) { return &own; };
    ApplyFaderPosition(f, 0.5f); // stopped: applied at once
    EXPECT_FLOAT_EQ(f.FFaderPosition, 0.5f);
    {
        // The running engine reads the synchro's switch in its block.
        TLockedScope lock(Lockers.MainAudioLock);
        form->OnOff.Value = 1;
        form->MasterSynchro->onOff->SetValue(1, false);
    }
    ApplyFaderPosition(f, 0.25f);
    EXPECT_FLOAT_EQ(f.FFaderPosition, 0.5f);
    EXPECT_TRUE(IsWaitingForQuantize(&f));
    Serve();
    EXPECT_TRUE(line->GetVisible());
    EXPECT_EQ(line->GetCaption(), Translate("caption_quantize"));
    SynchroServices().ProcessQuantizeQueue(2, form->MasterSynchro); // not its synchro
    SynchroServices().ProcessQuantizeQueue(3, &own);                // a beat: not yet
    EXPECT_TRUE(IsWaitingForQuantize(&f));
    SynchroServices().ProcessQuantizeQueue(2, &own); // the bar
    EXPECT_FLOAT_EQ(f.FFaderPosition, 0.25f);
    Serve();
    EXPECT_FALSE(line->GetVisible());
    {
        TLockedScope lock(Lockers.MainAudioLock);
        form->MasterSynchro->onOff->SetValue(0, false);
        form->OnOff.Value = 0;
    }
    QuantizeServices().SynchroOf = nullptr;
}

// The info line sits at the top right of the header; each message replaces
// the last; a timed hide is cancelled by a newer message; a click hides it.
TEST_F(RackContainer, TheInfoLineShowsTheNewestMessageAtTheTopRight) {
    form->ShowDesignPanel();
    Serve();
    TuInfoMessagePanel* line = InfoLine(*form);
    ASSERT_NE(line, nullptr);
    auto post = [&](intptr_t id) { line->CallBack(line, MsgControl, id, 0); };

    form->QuantizePanel->ShowMessage("saving", true, 50, 0);
    EXPECT_TRUE(line->GetVisible());
    EXPECT_EQ(line->GetCaption(), "saving");
    EXPECT_EQ(line->GetWidth(), 300);
    EXPECT_NEAR(line->GetLeft() + line->GetWidth(), form->Form().ClientWidth() - 4, 1);
    EXPECT_TRUE(line->FaderProgress->GetVisible());
    // A quantized change replaces it: its own text and width, no bar.
    post(idInfoQuantize);
    EXPECT_EQ(line->GetWidth(), 100);
    EXPECT_FALSE(line->FaderProgress->GetVisible());
    // A message without auto-hide outlives the earlier one's delay.
    form->QuantizePanel->ShowMessage("kept", false, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    Serve();
    EXPECT_TRUE(line->GetVisible());
    EXPECT_EQ(line->GetCaption(), "kept");
    // Progress to 100 hides it a second later; 99.6 shows 100 and stays.
    form->QuantizePanel->setProgress(99.6f);
    EXPECT_FLOAT_EQ(line->FaderProgress->EVT->Pvalue[0], 100);
    EXPECT_EQ(line->GetCaption(), "kept");
    // A press on the line hides it; a release does nothing more.
    line->CallBack(line, MsgControl, idInfoClick, 4);
    Serve();
    EXPECT_TRUE(line->GetVisible());
    line->CallBack(line, MsgControl, idInfoClick, 1);
    Serve();
    EXPECT_FALSE(line->GetVisible());
}

// Reduce folds a rack to a narrow column: its caption upright over its output
// strip, reduced; the input strip, the patch and its controls and the preset
// strip hidden, only the enable switch left on the header. Enlarge gives all of
// it back as it was. Neither acts on a minimised rack, and reducing twice keeps
// the first size.
TEST_F(RackContainer, AReducedRackShowsItsOutputStripAloneAndEnlargesBackAsItWas) {
    // A rack as the menu's "new rack" makes it, with its two strips.
    TuRack* r = ShowEmptyRack();
    ASSERT_NE(r, nullptr);
    TuDesignPanel* c = Container();
    auto* in = dynamic_cast<TuRackInOutPanel*>(r->FirstIn());
    auto* out = dynamic_cast<TuRackInOutPanel*>(r->FirstOut());
    ASSERT_TRUE(in) << "in";
    ASSERT_TRUE(out) << "out";
    ASSERT_TRUE(r->Presets()) << "presets";
    TuControlPanel* cp = r->Patches.front()->ControlPanel();
    ASSERT_NE(cp, nullptr);
    // The preset strip shown from the rack's settings comes back with the rack.
    r->CreateSettingsIfNeeded();
    ASSERT_TRUE(r->SettingNameVisible("show presets panel"));
    r->Presets()->SetCanShow(true);
    r->EditSettingsCallBackProc();
    Serve();
    ASSERT_TRUE(r->Presets()->GetVisible());
    const float width = r->GetWidth(), height = r->GetHeight();
    const TAlphaColor back = r->GetBackColor();
    ASSERT_GT(width, TuRack::ReducedWidth);
    const TToolBarSet whole = r->GetToolBarSet();
    EXPECT_TRUE(whole.Contains(tbsReduce) && whole.Contains(tbsMinimize));

    r->Reduce();
    Serve();
    EXPECT_TRUE(r->GetReduced());
    EXPECT_EQ(r->GetWidth(), TuRack::ReducedWidth);
    EXPECT_EQ(r->GetToolBarSet(), TToolBarSet{tbsEnable}) << "the header keeps only the enable switch";
    EXPECT_FALSE(in->GetVisible());
    EXPECT_FALSE(cp->GetVisible());
    EXPECT_FALSE(r->Presets()->GetVisible());
    EXPECT_TRUE(out->GetVisible());
    EXPECT_TRUE(out->GetReduced());
    EXPECT_FALSE(out->GetShowCaption());
    EXPECT_LE(out->GetLeft() + out->GetWidth(), r->GetWidth()) << "the strip stays inside the column";
    for (TuComponent* m : [&] {
             std::vector<TuComponent*> v;
             for (int32_t i = 0; i < r->ComponentCount(); ++i)
                 if (dynamic_cast<TuPatchMiniature*>(r->Components(i))) v.push_back(r->Components(i));
             return v;
         }())
        EXPECT_FALSE(static_cast<TuControlBase*>(m)->GetVisible()) << "the patch's miniature is hidden";
    r->Reduce();
    EXPECT_EQ(r->widthBeforeReduce, width) << "a second reduce keeps the first size";

    r->Enlarge();
    Serve();
    EXPECT_FALSE(r->GetReduced());
    EXPECT_EQ(r->GetWidth(), width);
    EXPECT_EQ(r->GetHeight(), height);
    EXPECT_EQ(r->GetBackColor(), back);
    EXPECT_EQ(r->GetToolBarSet(), whole);
    EXPECT_EQ(r->widthBeforeReduce, 0);
    EXPECT_TRUE(in->GetVisible());
    EXPECT_TRUE(cp->GetVisible());
    EXPECT_TRUE(r->Presets()->GetVisible()) << "the preset strip shown before comes back";
    EXPECT_FALSE(out->GetReduced());
    EXPECT_TRUE(out->GetShowCaption());
    r->Enlarge();
    EXPECT_EQ(r->GetWidth(), width) << "enlarging a whole rack changes nothing";

    // A minimised rack is neither reduced nor enlarged.
    r->Minimize();
    Serve();
    ASSERT_TRUE(r->GetMinimizedProp());
    r->Reduce();
    EXPECT_FALSE(r->GetReduced());
    r->Maximize();
    Serve();
    EXPECT_FALSE(r->GetMinimizedProp());
    EXPECT_TRUE(cp->GetVisible());

    // Hidden from the settings ("rack input"), the input strip stays hidden through a layout.
    ASSERT_TRUE(r->SettingNameVisible("rack input"));
    in->SetCanShow(false);
    r->EditSettingsCallBackProc();
    c->doReorganize(true);
    Serve();
    EXPECT_FALSE(in->GetVisible());
}

// The rack header's minimise switch draws its glyph before it is ever
// pressed, like the header's other buttons: a triangle pointing down, and
// pointing right once the rack is folded to its header.
TEST_F(RackContainer, TheMinimiseSwitchShowsItsGlyphUnpressedAndAnotherFolded) {
    TuRack* r = ShowEmptyRack();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->TBMinimize && r->TBMinimize->GetVisible());
    ASSERT_FALSE(r->TBMinimize->IsOn());
    const TForm& F = form->Form();
    auto shoot = [&] {
        auto shot = std::make_unique<TUiBitmap>(F.ClientWidth(), F.ClientHeight());
        form->Form().PaintTo(*shot);
        return shot;
    };
    // The glyph's own pixels: those far from the header's colour, read
    // between the caption and the buttons at the right.
    auto glyph = [&](const TUiBitmap& AShot) {
        const TRectF rack = r->GetAbsoluteRect();
        const TAlphaColor header = AShot.Pixel(int(rack.Left + r->GetWidth() * 0.6f), int(rack.Top + 4));
        const TRectF box = r->TBMinimize->GetAbsoluteRect();
        std::vector<bool> lit;
        for (int y = int(box.Top); y < int(box.Bottom); ++y)
            for (int x = int(box.Left); x < int(box.Right); ++x)
                lit.push_back(
                    Near(AShot, TRectF(float(x), float(y), float(x + 1), float(y + 1)), header, 40) == 0);
        return lit;
    };
    const auto open = shoot();
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) open->SaveToFile(keep);
    const std::vector<bool> unfolded = glyph(*open);
    EXPECT_GT(std::count(unfolded.begin(), unfolded.end(), true), 15)
        << "the switch draws something unpressed";

    r->TBMinimize->SetValue(1, false);
    Serve();
    ASSERT_TRUE(r->GetMinimizedProp());
    const std::vector<bool> folded = glyph(*shoot());
    EXPECT_GT(std::count(folded.begin(), folded.end(), true), 15) << "folded, it still shows a glyph";
    size_t differ = 0;
    for (size_t i = 0; i < std::min(folded.size(), unfolded.size()); ++i)
        differ += folded[i] != unfolded[i];
    EXPECT_GT(differ, 10u) << "folded and unfolded read apart";
}

// The rack's preset strip and its pop-up list draw through their own
// visuals: a preset button dragged onto another takes its place in the
// list and in the order the presets recall.
TEST_F(RackContainer, ThePresetStripsButtonsReorderThePresetsWhenDraggedOntoEachOther) {
    form->ShowDesignPanel();
    Serve();
    TuRack* r = Container()->Racks().front();
    TuPresetPanel* p = r->Presets();
    ASSERT_NE(p, nullptr);
    p->SetCanShow(true);
    r->EditSettingsCallBackProc();
    Serve();
    ASSERT_TRUE(p->GetVisible());
    EXPECT_NE(dynamic_cast<TuPresetPanelVisual*>(p->ControlVisual()), nullptr);
    for (int i = 0; i < 3; ++i)
        p->AddNewPreset();
    ASSERT_EQ(p->GetNbPresets(), 3);
    TuPresetButton* first = p->PresetAt(0);
    TuPresetButton* third = p->PresetAt(2);
    p->ShowHidePopupList();
    Serve();
    ASSERT_TRUE(p->PresetListPanel && p->PresetListPanel->GetVisible());
    auto* v = dynamic_cast<TuPresetBtnVisual*>(third->ControlVisual());
    ASSERT_NE(v, nullptr) << "a shown preset button draws through its own visual";
    // The third dropped on the first: the third comes first.
    v->SwapComponentIndex(first, third);
    EXPECT_EQ(p->PresetAt(0), third);
    EXPECT_EQ(p->PresetAt(1), first);
    v->SwapComponentIndex(first, first);
    EXPECT_EQ(p->PresetAt(1), first) << "a button dropped on itself moves nothing";
    p->ShowHidePopupList();
    Serve();
    EXPECT_FALSE(p->PresetListPanel->GetVisible()) << "the second press closes the list";
}

} // namespace
} // namespace tarvo::test
