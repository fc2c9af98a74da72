// The mixer of a workspace in the real main window, headless: rack items
// mirroring the rack strips both ways, VCA groups set by text with their
// faders in decibels and linear, items deleted and cleared, the mixer saved
// and loaded with the workspace (positions from the file checked), and an
// offscreen picture of it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uDesignViews.h"
#include "app/panels/uMasterPanel.h"
#include "app/panels/uMixerPanel.h"
#include "app/panels/uPanelsDragDrop.h"
#include "app/panels/uVCAList.h"
#include "app/uStartupServices.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uControlBaseVisual.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/model/uMix.h"
#include "core/startup/uInitTarvo.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackGainFader.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uWorkspace.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {
namespace {

class MixerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::BeginMainFormTest(folder);
        if (HasFatalFailure()) return;
        test::AnswerMessagesWith(Answer);
        form = test::BuildTestProgram();
        test::ServeMainWindow();
        ws = form->mainWorkspace();
        ws->ClearAll(true, false);
        const char* names[4] = {"drums", "bass", "keys", "voices"};
        for (const char* n : names) {
            TuRack* r = ws->AddEmptyRack();
            r->SetCaption(n);
        }
        test::ServeMainWindow();
        mixer = dynamic_cast<TuMixerPanel*>(ws->MixerPanel);
        ASSERT_NE(mixer, nullptr);
        File = folder.Root + "/show.wkp";
    }

    void TearDown() override {
        form.reset();
        test::EndMainFormTest(folder);
    }

    TuRack* Rack(int i) const { return ws->Racks()[size_t(i)]; }
    static TuRackInOutPanel* Out(TuRack* R) { return dynamic_cast<TuRackInOutPanel*>(R->FirstOut()); }
    static TuRackInOutPanel* In(TuRack* R) { return dynamic_cast<TuRackInOutPanel*>(R->FirstIn()); }
    // A control joins the groups of a VCA text, as its settings line does.
    static void SetVCA(TuControlBase* C, const std::string& AText, TVCAType AType = tvcatDecibel) {
        C->EditRemoteLine().VCAType = AType;
        C->EditRemoteLine().VCAString = AText;
        C->updateVCA();
    }
    TuItemMixerPanel* VCAItem(const std::string& AName) const {
        for (TuItemMixerPanel* it : mixer->Items)
            if (it->IsVCA() && it->VCA == AName) return it;
        return nullptr;
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> c;
        for (TuItemMixerPanel* it : mixer->Items)
            c.push_back(it->IsVCA() ? it->VCA : it->LiveRack()->GetCaption());
        return c;
    }

    test::TAppFolder folder;
    std::unique_ptr<TMainForm> form;
    TuWorkspace_panel* ws = nullptr;
    TuMixerPanel* mixer = nullptr;
    std::string File;
    bool Answer = true;
};

TEST_F(MixerTest, ItOpensFromItsSwitchInTheMasterSection) {
    TuMasterPanel* m = TheMasterPanel();
    ASSERT_NE(m, nullptr);
    TuShowSwitch* sw = mixer->ShowSwitch;
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->Owner(), m);
    EXPECT_FALSE(sw->GetCanShow());
    m->ShowMore(true);
    EXPECT_TRUE(sw->GetCanShow()) << "the master section's more shows it";
    EXPECT_TRUE(mixer->CanShowCommentText()) << "empty: the tip shows";
    ASSERT_TRUE(mixer->AddItem(Rack(0)->UID()));
    EXPECT_FALSE(mixer->CanShowCommentText());
}

TEST_F(MixerTest, RackItemsMirrorTheirStripsBothWays) {
    ASSERT_TRUE(mixer->AddItem(Rack(1)->UID()));
    EXPECT_FALSE(mixer->AddItem(Rack(1)->UID())) << "one item per rack";
    EXPECT_FALSE(mixer->AddItem(123456789)) << "no such rack";
    ASSERT_EQ(mixer->Items.size(), 1u);
    TuItemMixerPanel* it = mixer->Items[0];
    EXPECT_EQ(mixer->IndexOf(Rack(1)->UID()), 0);
    EXPECT_EQ(mixer->IndexOf(it->UID()), 0);

    it->MainGainOut->SetValue(-12, false);
    EXPECT_FLOAT_EQ(Out(Rack(1))->Gain->EVT->GetValue(), -12);
    Out(Rack(1))->Gain->SetValue(-3, false);
    EXPECT_FLOAT_EQ(it->MainGainOut->EVT->GetValue(), -3);
    it->MainGainIn->SetValue(-9, false);
    EXPECT_FLOAT_EQ(In(Rack(1))->Gain->EVT->GetValue(), -9);
    it->Mute->SetValue(1, false);
    EXPECT_TRUE(Out(Rack(1))->Mute->IsOn());
    it->Onoff->SetValue(0, false);
    test::ServeMainWindow();
    EXPECT_FALSE(Rack(1)->GetEnabled());
    EXPECT_FALSE(it->GetEnabled());

    // Deleting the item leaves the rack; a rack that goes takes its item along.
    it->ProcessSendToTrash(it);
    EXPECT_TRUE(mixer->Items.empty());
    EXPECT_EQ(ws->Racks().size(), 4u);
    ASSERT_TRUE(mixer->AddItem(Rack(2)->UID()));
    ws->RemoveRack(Rack(2));
    mixer->ReorderChilds();
    EXPECT_TRUE(mixer->Items.empty());
}

// A workspace cleared (a new one) takes its racks' items out of the mixer:
// a rack made afterwards, often where a gone one lay in memory, joins it
// as a new item and is never taken for the item of the one before.
TEST_F(MixerTest, RacksMadeAfterAClearJoinTheMixerAsNewItems) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(mixer->AddItem(Rack(i)->UID()));
        ws->ClearAll(true, false);
        EXPECT_TRUE(mixer->Items.empty()) << "the cleared racks' items go with them";
        for (const char* n : {"drums", "bass", "keys", "voices"})
            ws->AddEmptyRack()->SetCaption(n);
        test::ServeMainWindow();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(mixer->IndexOf(Rack(i)->UID()), -1) << "no item claims a new rack";
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(mixer->AddItem(Rack(i)->UID()));
        EXPECT_EQ(Captions(), (std::vector<std::string>{"drums", "bass", "keys", "voices"}));
        mixer->ClearAll(true);
    }
}

TEST_F(MixerTest, VCAGroupsSetByTextMoveTheirMembers) {
    TuFader* drumsGain = Out(Rack(0))->Gain;
    TuFader* keysGain = Out(Rack(2))->Gain;
    TuFader* bassGain = Out(Rack(1))->Gain;
    SetVCA(drumsGain, "drums, FX");
    SetVCA(keysGain, " fx ");
    SetVCA(bassGain, "bass", tvcatLinear);
    EXPECT_EQ(drumsGain->RemoteLine().VCAString, "DRUMS, FX");
    ASSERT_NE(VCAItem("DRUMS"), nullptr);
    ASSERT_NE(VCAItem("FX"), nullptr);
    ASSERT_NE(VCAItem("BASS"), nullptr);
    EXPECT_EQ(mixer->Items.size(), 3u) << "one item per group";

    const struct {
        const char* Group;
        float Value;
        TuFader* Member;
        float Coeff;
    } moves[] = {
        {"FX", 0, keysGain, 1.0f},
        {"FX", -6, keysGain, DBToGain(-6)},
        {"FX", -90, keysGain, 0.0f},
        {"BASS", 1.5f, bassGain, 1.5f}, // linear: the value itself
        {"DRUMS", -6, drumsGain, DBToGain(-6)},
        {"FX", 0, drumsGain, 1.0f}, // a member of two groups: the last one moved
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(std::string(m.Group) + " " + std::to_string(m.Value));
        TuItemMixerPanel* it = VCAItem(m.Group);
        it->VCAFader->SetValue(m.Value, false);
        test::ServeMainWindow();
        EXPECT_NEAR(m.Member->RemoteLine().VCACoeff, m.Coeff, 1e-6);
    }
    // A control joining a group takes the group's current value at once.
    TuFader* voicesGain = Out(Rack(3))->Gain;
    VCAItem("DRUMS")->VCAFader->SetValue(-6, false);
    test::ServeMainWindow();
    SetVCA(voicesGain, "DRUMS");
    EXPECT_NEAR(voicesGain->RemoteLine().VCACoeff, DBToGain(-6), 1e-6);

    // Deleting a VCA item takes the name out of every control, whole items only.
    SetVCA(keysGain, "FX,FXB");
    VCAItem("FX")->ProcessSendToTrash(VCAItem("FX"));
    test::ServeMainWindow();
    EXPECT_EQ(VCAItem("FX"), nullptr);
    EXPECT_NE(VCAItem("FXB"), nullptr);
    EXPECT_EQ(drumsGain->RemoteLine().VCAString, "DRUMS");
    EXPECT_EQ(keysGain->RemoteLine().VCAString, "FXB");
    EXPECT_FALSE(VCAList().VCAExists("FX"));
    EXPECT_NEAR(keysGain->RemoteLine().VCACoeff, 1.0f, 1e-6) << "out of its group, back to 1";

    // Clearing removes exactly the rack items.
    ASSERT_TRUE(mixer->AddItem(Rack(1)->UID()));
    Answer = false;
    mixer->ClearAll(false);
    EXPECT_EQ(mixer->Items.size(), 4u) << "declined";
    Answer = true;
    mixer->ClearAll(false);
    EXPECT_EQ(mixer->Items.size(), 3u);
    EXPECT_TRUE(std::all_of(mixer->Items.begin(), mixer->Items.end(),
                            [](TuItemMixerPanel* it) { return it->IsVCA(); }));
    for (TuFader* f : {drumsGain, keysGain, bassGain, voicesGain})
        SetVCA(f, "");
}

TEST_F(MixerTest, TheMixerIsSavedAndLoadedWithTheWorkspace) {
    SetVCA(Out(Rack(0))->Gain, "drums");
    ASSERT_TRUE(mixer->AddItem(Rack(3)->UID()));
    ASSERT_TRUE(mixer->AddItem(Rack(1)->UID()));
    VCAItem("DRUMS")->VCAFader->SetValue(-12, false);
    test::ServeMainWindow();
    const std::vector<std::string> saved = Captions();
    ASSERT_EQ(saved, (std::vector<std::string>{"DRUMS", "voices", "bass"}));
    ASSERT_TRUE(ws->SaveName(File, true, false));
    {
        auto ini = TuMemIniFile::LoadForRead(File, "test");
        ASSERT_TRUE(ini);
        EXPECT_EQ(ini->ReadInteger("MIXER", "COUNT", 0), 3);
        EXPECT_EQ(ini->ReadInteger("MIXER", "RACKUID-1", 0), Rack(3)->UID());
    }
    mixer->MoveBefore(mixer->Items[0], mixer->Items[2]);
    VCAItem("DRUMS")->VCAFader->SetValue(0, false);
    test::ServeMainWindow();
    ASSERT_TRUE(ws->OpenName(File, false, false, true, -1));
    test::ServeMainWindow();
    mixer = dynamic_cast<TuMixerPanel*>(ws->MixerPanel);
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(Captions(), saved);
    EXPECT_FLOAT_EQ(VCAItem("DRUMS")->VCAFader->EVT->GetValue(), -12);
    EXPECT_NEAR(Out(ws->Racks()[0])->Gain->RemoteLine().VCACoeff, DBToGain(-12), 1e-6);
    SetVCA(Out(ws->Racks()[0])->Gain, "");
}

TEST_F(MixerTest, PositionsFromAFileAreCheckedAndEveryItemStaysOnce) {
    ASSERT_TRUE(mixer->AddItem(Rack(0)->UID()));
    ASSERT_TRUE(mixer->AddItem(Rack(1)->UID()));
    ASSERT_TRUE(mixer->AddItem(Rack(2)->UID()));
    const std::string id[3] = {std::to_string(Rack(0)->UID()), std::to_string(Rack(1)->UID()),
                               std::to_string(Rack(2)->UID())};
    const struct {
        const char* Name;
        int Count;
        int Pos[3];
        std::vector<std::string> Order;
    } cases[] = {
        {"saved order", 3, {2, 0, 1}, {"bass", "keys", "drums"}},
        {"duplicate", 3, {1, 1, 0}, {"keys", "drums", "bass"}},
        {"out of range", 3, {7, -2, 0}, {"keys", "drums", "bass"}},
        {"count differs: build order", 4, {2, 1, 0}, {"drums", "bass", "keys"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TuMemIniFile ini(folder.Root + "/mixer.ini");
        for (int i = 0; i < 3; ++i) {
            ini.WriteInteger("MIXER", "RACKUID-" + std::to_string(i), std::stoll(id[i]));
            ini.WriteInteger("MIXER", "RACKORDER-" + id[i], c.Pos[i]);
        }
        ini.WriteInteger("MIXER", "COUNT", c.Count);
        mixer->LoadData(ini, "MIXER");
        EXPECT_EQ(Captions(), c.Order);
    }
}

TEST_F(MixerTest, RacksFadersAndItemsAreDraggedIntoWithinAndOutOfTheMixer) {
    form->ShowDesignPanel();
    mixer->SetFloatingWindow(false);
    mixer->SetCanShow(true);
    mixer->SetVisible(true);
    test::ServeMainWindow();
    auto* mv = dynamic_cast<TuMixerPanelVisual*>(mixer->ControlVisual());
    ASSERT_NE(mv, nullptr);
    // A drag of AControl over (then dropped on) the visual of AOnto.
    auto drag = [&](TuControlBase* AOnto, TuControlBase* AControl) {
        TuControlBaseVisual* onto = VisualOf(AOnto);
        TDragObject d;
        d.Source = VisualOf(AControl);
        EXPECT_NE(onto, nullptr);
        EXPECT_NE(d.Source, nullptr);
        if (!onto || !d.Source) return false;
        const bool accepted = onto->doAcceptDragOver(onto, d, {5, 5});
        if (accepted) onto->doOnDragDrop(onto, d, {5, 5});
        test::ServeMainWindow();
        return accepted;
    };
    // A rack over the mixer lights it in the drag-over colour (picture).
    {
        mixer->SetDragOverColor(0xFF20C040);
        TDragObject d;
        d.Source = VisualOf(Rack(0));
        ASSERT_TRUE(mv->doOnDragOver(mv, d, {5, 5}));
        test::ServeMainWindow();
        const TForm& F = form->Form();
        TUiBitmap shot(F.ClientWidth(), F.ClientHeight());
        form->Form().PaintTo(shot);
        if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(keep);
        const TRectF r = mixer->GetAbsoluteRect();
        int lit = 0;
        for (int y = int(r.Top) + 30; y < int(r.Bottom) - 5; y += 3)
            for (int x = int(r.Left) + 5; x < int(r.Right) - 5; x += 3)
                lit += shot.Pixel(x, y) == 0xFF20C040 ? 1 : 0;
        EXPECT_GT(lit, 100);
        mv->doOnDragLeave(mv);
    }
    // Racks into the mixer: one item each, a rack dropped again adds nothing.
    EXPECT_TRUE(drag(mixer, Rack(0)));
    EXPECT_TRUE(drag(mixer, Rack(2)));
    EXPECT_TRUE(drag(mixer, Rack(0)));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"drums", "keys"}));
    // A fader that may join a VCA group becomes a group of its caption, even
    // dropped on an item; the items' own faders may not.
    TuFader* bassGain = Out(Rack(1))->Gain;
    bassGain->TestAndCreateCtrl(); // as once shown
    ASSERT_EQ(bassGain->GetCaption(), "bass");
    EXPECT_TRUE(drag(mixer->Items[0], bassGain));
    EXPECT_EQ(bassGain->RemoteLine().VCAString, "BASS");
    ASSERT_NE(VCAItem("BASS"), nullptr);
    EXPECT_FALSE(drag(mixer, mixer->Items[0]->MainGainOut));
    EXPECT_EQ(mixer->Items.size(), 3u);
    // Within: a dragged item takes the place of the item (or the item's
    // control) it is dropped on.
    EXPECT_TRUE(drag(mixer->Items[0], mixer->Items[1]));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"keys", "drums", "BASS"}));
    EXPECT_TRUE(drag(mixer->Items[0]->Mute, VCAItem("BASS")));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"BASS", "keys", "drums"}));
    for (int i = 0; i < mixer->ComponentCount() - 1; ++i)
        if (mixer->Components(i) == mixer->Items[0]) {
            EXPECT_EQ(mixer->Components(i + 1), mixer->Items[1]) << "the component order follows";
        }
    // Out: an item dragged into the trash goes, its rack stays.
    auto* trash = static_cast<TuControlPanelIntf*>(form->PanelNamed("TrashPanel"))->Control;
    ASSERT_NE(trash, nullptr);
    trash->TestAndCreateCtrl();
    EXPECT_TRUE(drag(trash, mixer->Items[1]));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"BASS", "drums"}));
    EXPECT_EQ(ws->Racks().size(), 4u);
    // A double click on a rack item shows its rack alone.
    for (TuRack* r : ws->Racks())
        r->SetMinimized(false);
    VisualOf(mixer->Items[1])->DblClick();
    test::ServeMainWindow();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Rack(i)->GetMinimizedProp(), i != 0) << Rack(i)->GetCaption();
    SetVCA(bassGain, "");
}

TEST_F(MixerTest, AnOffscreenScreenshotShowsRackAndVCAStrips) {
    SetVCA(Out(Rack(0))->Gain, "drums");
    ASSERT_TRUE(mixer->AddItem(Rack(1)->UID()));
    mixer->SetFloatingWindow(false);
    mixer->SetCanShow(true);
    mixer->SetVisible(true);
    mixer->doReorganize(true);
    test::ServeMainWindow();
    const TForm& F = form->Form();
    TUiBitmap shot(F.ClientWidth(), F.ClientHeight());
    form->Form().PaintTo(shot);
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(keep);
    ASSERT_EQ(mixer->Items.size(), 2u);
    const TRectF a = mixer->Items[0]->GetAbsoluteRect(), b = mixer->Items[1]->GetAbsoluteRect();
    EXPECT_GT(a.Height(), 200);
    EXPECT_LE(a.Right, b.Left) << "side by side";
    // The VCA strip's header is the audio colour; the picture shows strips, not a blank panel.
    int lit = 0;
    for (int y = int(b.Top); y < int(b.Bottom); ++y)
        for (int x = int(b.Left); x < int(b.Right); ++x) {
            const TAlphaColor c = shot.Pixel(x, y);
            if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) > 3 * 0x50) ++lit;
        }
    EXPECT_GT(lit, 50);
    SetVCA(Out(Rack(0))->Gain, "");
}

} // namespace
} // namespace tarvo
