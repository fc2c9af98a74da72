// The interface builder of a workspace: the controls set "also visible in
// IB" move in when it shows and go home when it hides, each place keeping
// its own geometry; "if patch ON" controls follow their patch; a reduced
// control panel joins enlarged; the builder is always saved hidden.
#include <gtest/gtest.h>

#include "app/panels/panIB.h"
#include "core/ini/uMemIniFile.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uPatch.h"
#include "tests/controls/VisualTestSupport.h"

namespace tarvo::testing {
namespace {

class InterfaceBuilder : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        Workspace = new TuPanel(Panel, 0, 0, 400, 300);
        Workspace->SetVisible(true);
        Home = new TuPanel(Workspace, 10, 10, 200, 150);
        Home->SetVisible(true);
        IB = new TuIBPanel(Panel, Workspace);
        Ctl = Join(Home, 5, 30, 60, 40, 1);
        Serve(5);
    }
    void TearDown() override {
        TarvoSettings.EngineCount = 0;
        VisualTest::TearDown();
    }
    TuPanel* Join(TuControlBase* AHome, float L, float T, float W, float H, int32_t AMode) {
        auto* c = new TuPanel(AHome, L, T, W, H);
        c->SetParent(AHome);
        c->SetVisible(true);
        c->FParentWorkspace = Workspace;
        c->CanBeAlsoVisibleInIB = LongBoolTrue;
        c->AlsoVisibleInIB = AMode;
        c->EditExtras().MemoIBLeft = c->EditExtras().MemoIBTop = TuIBPanel::NeverPlaced;
        IB->AddOrRemove(c, true);
        return c;
    }
    // As the main form shows it: allowed, then shown.
    void Show() {
        IB->SetCanShow(true);
        IB->SetVisible(true);
    }
    static bool Listed(TuIBPanel* AIB, TuControlBase* C) {
        const auto& l = AIB->IBControls();
        return std::find(l.begin(), l.end(), C) != l.end();
    }
    TuPanel* Workspace = nullptr;
    TuPanel* Home = nullptr;
    TuIBPanel* IB = nullptr;
    TuPanel* Ctl = nullptr;
};

TEST_F(InterfaceBuilder, EachPlaceKeepsItsOwnGeometry) {
    EXPECT_FALSE(IB->IsEmpty());
    // Not allowed yet: a request to show it does nothing.
    IB->SetVisible(true);
    EXPECT_FALSE(IB->FVisible.IsOn());
    EXPECT_EQ(Ctl->Owner(), Home);
    // Shown, the builder scrolls to its leftmost control: one stays at the left edge.
    TuPanel* anchor = Join(Home, 100, 100, 20, 20, 1);
    Show();
    // Never placed there: at (0, 0) with its home size.
    ASSERT_EQ(Ctl->Owner(), IB);
    EXPECT_EQ(Ctl->Parent(), IB);
    EXPECT_EQ(Ctl->GetLeft(), 0);
    EXPECT_EQ(Ctl->GetTop(), 0);
    EXPECT_EQ(Ctl->GetWidth(), 60);
    EXPECT_EQ(Ctl->GetHeight(), 40);
    Ctl->SetLeft(50);
    Ctl->SetTop(60);
    Ctl->SetWidth(120);

    IB->SetVisible(false);
    ASSERT_EQ(Ctl->Owner(), Home);
    EXPECT_EQ(Ctl->Parent(), Home);
    EXPECT_EQ(Ctl->GetLeft(), 5);
    EXPECT_EQ(Ctl->GetTop(), 30);
    EXPECT_EQ(Ctl->GetWidth(), 60);
    EXPECT_TRUE(Ctl->FVisible.IsOn());

    Show();
    EXPECT_EQ(anchor->GetLeft(), 0);
    EXPECT_EQ(Ctl->GetLeft(), 50);
    EXPECT_EQ(Ctl->GetTop(), 60);
    EXPECT_EQ(Ctl->GetWidth(), 120);
    // Showing again what already shows moves nothing.
    Ctl->SetLeft(70);
    Show();
    EXPECT_EQ(Ctl->GetLeft(), 70);
}

TEST_F(InterfaceBuilder, LeavingWhileShownGoesHomeAtOnceAndADeletedControlLeavesTheList) {
    TuPanel* other = Join(Home, 100, 30, 50, 30, 1);
    Show();
    ASSERT_EQ(other->Owner(), IB);
    other->AlsoVisibleInIB = 0;
    IB->AddOrRemove(other, false);
    EXPECT_EQ(other->Owner(), Home);
    EXPECT_EQ(other->GetLeft(), 100);
    EXPECT_FALSE(Listed(IB, other));
    // Deleted inside the builder: out of the list through the control services.
    ASSERT_EQ(Ctl->Owner(), IB);
    Ctl->Free();
    Ctl = nullptr;
    EXPECT_TRUE(IB->IBControls().empty());
    IB->SetVisible(false);
}

TEST_F(InterfaceBuilder, IfPatchOnControlsFollowTheirPatch) {
    TuPatch patch(nullptr);
    TuPanel* c = Join(Home, 100, 30, 50, 30, 2);
    c->PatchParent = &patch;
    TarvoSettings.EngineCount = 100;
    Show();
    EXPECT_EQ(c->Owner(), Home) << "the patch has not run";
    EXPECT_EQ(Ctl->Owner(), IB);
    const struct {
        uint64_t Engine, Last, Counter;
        bool Inside;
    } steps[] = {{100, 99, 5, true}, {101, 99, 5, true}, {102, 99, 5, false}, {104, 104, 6, true}};
    for (const auto& s : steps) {
        TarvoSettings.EngineCount = s.Engine;
        patch.lastEngineCount = s.Last;
        patch.FProcessCounter = s.Counter;
        IB->CallBack(IB, MsgControl, TuIBPanel::idVerifyIBVisibility, 0);
        EXPECT_EQ(c->Owner() == IB, s.Inside) << s.Engine;
    }
    IB->SetVisible(false);
    EXPECT_EQ(c->Owner(), Home);
    c->PatchParent = nullptr;
}

TEST_F(InterfaceBuilder, AReducedControlPanelJoinsEnlargedAndGoesHomeReduced) {
    TuPatch patch(nullptr);
    TuControlPanel* cp = patch.ControlPanel();
    cp->SetParent(Home);
    cp->ChangeOwner(Home);
    cp->FAutoSize = 0;
    cp->SetWidth(180);
    cp->SetHeight(90);
    cp->SetVisible(true);
    cp->FParentWorkspace = Workspace;
    cp->AlsoVisibleInIB = 1;
    cp->EditExtras().MemoIBLeft = cp->EditExtras().MemoIBTop = TuIBPanel::NeverPlaced;
    Serve(5);
    cp->Reduce();
    ASSERT_TRUE(cp->GetReduced());
    IB->AddOrRemove(cp, true);
    Show();
    ASSERT_EQ(cp->Owner(), IB);
    EXPECT_FALSE(cp->GetReduced());
    EXPECT_EQ(cp->GetWidth(), 180);
    IB->SetVisible(false);
    EXPECT_EQ(cp->Owner(), Home);
    EXPECT_TRUE(cp->GetReduced());
    EXPECT_EQ(cp->GetWidth(), 110);
    IB->AddOrRemove(cp, false);
    cp->ChangeOwner(nullptr);
}

TEST_F(InterfaceBuilder, ItsSizeLinesOnlyReportAndItHasNoOnTopLine) {
    IB->CreateSettings();
    for (const char* line : {"width", "height"}) {
        PTSettingsType s = IB->GetSetting(line);
        ASSERT_NE(s, nullptr) << line;
        EXPECT_EQ(s->inOutletMode, siomOut) << line;
        EXPECT_EQ(IB->GetSettingsTabName(s->TabNum), "tab_size") << line;
    }
    EXPECT_FALSE(IB->SettingNameExists("on top"));
}

TEST_F(InterfaceBuilder, IsAlwaysSavedHiddenAndFoundByItsWorkspace) {
    EXPECT_EQ(TuIBPanel::Of(Workspace), IB);
    Show();
    TuMemIniFile ini("");
    IB->SaveData(ini, "IB");
    EXPECT_FALSE(ini.ReadBool("IB", "VISIBLE", true));
    IB->SetVisible(false);
}

} // namespace
} // namespace tarvo::testing
