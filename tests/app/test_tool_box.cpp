// The tool box in the real main window, headless, and the modules that drive
// panels from a patch: "ToolBox Settings" (show, hide, full screen, the tool
// box's own settings), "Browser" (a browser of its own whose tabs its fields
// make) and "Trash Settings" (a trash can among the controls).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RackContainerTestSupport.h"
#include "app/browser/uBrowserPanel.h"
#include "app/browser/uFileTreeView.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uMainFormPanels.h"
#include "app/panels/uMasterPanel.h"
#include "app/toolbox/panToolBox.h"
#include "app/toolbox/pgToolBoxModules.h"
#include "app/uModuleFamilies.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uControlBaseVisual.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "core/services/uIDList.h"
#include "engine/modules/uModuleServices.h"
#include "engine/modules/uShapePanel.h"
#include "engine/patch/uPatch.h"
#include "tests/support/patch_fixture.h"

namespace tarvo {
namespace {

class ToolBoxTest : public ::testing::Test, public testing::TPatchFixture {
  protected:
    void SetUp() override {
        test::BeginMainFormTest(folder);
        if (HasFatalFailure()) return;
        form = test::BuildTestProgram();
        test::ServeMainWindow();
        RegisterModuleFamilies();
        Box = TheToolBoxPanel();
        ASSERT_NE(Box, nullptr);
        OpenPatch();
    }
    void TearDown() override {
        if (patch) patch->flushToDelete();
        ClosePatch();
        form.reset();
        test::EndMainFormTest(folder);
    }
    template <class M> M* Add(int32_t ANum) {
        auto* m = dynamic_cast<M*>(patch->AddModule(ANum, 0, 0));
        EXPECT_NE(m, nullptr);
        return m;
    }

    test::TAppFolder folder;
    std::unique_ptr<TMainForm> form;
    TuToolBoxPanel* Box = nullptr;
};

// The main form's "ToolBoxPanel" is the tool box: a floating window that
// waits hidden until its show switch in the master panel's menu opens it, the
// place of controls shown "in the tool box"; it goes with the window and
// takes its hooks with it.
TEST_F(ToolBoxTest, TheMainFormHoldsTheToolBoxInAFloatingWindowWithAMenuSwitch) {
    auto* p = dynamic_cast<TuControlPanelIntf*>(form->PanelNamed("ToolBoxPanel"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Control, Box);
    EXPECT_EQ(Box->Owner(), form->backPanel) << "the back panel owns it; the window only shows it";
    EXPECT_FALSE(Box->GetVisible()) << "an empty tool box does not open over the start page";
    EXPECT_TRUE(Box->GetFloatingWindow());
    Box->SetVisible(true); // as its switch does
    EXPECT_TRUE(Box->GetVisible());
    EXPECT_NE(Box->LiveFloatingForm(), nullptr);
    EXPECT_EQ(Box->MinWidth, 160);
    EXPECT_EQ(Box->MinHeight, 100);
    ASSERT_NE(Box->ShowSwitch, nullptr);
    TuMasterPanel* m = TheMasterPanel();
    ASSERT_NE(m, nullptr);
    EXPECT_NE(std::find(m->MenuShowSwitches.begin(), m->MenuShowSwitches.end(), Box->ShowSwitch),
              m->MenuShowSwitches.end());
    ASSERT_TRUE(ModuleServices().ToolBoxPanel);
    EXPECT_EQ(ModuleServices().ToolBoxPanel(), Box);

    const int64_t switchStamp = Box->ShowSwitch->OriginalUID.load();
    ClosePatch();
    form.reset();
    EXPECT_EQ(TheToolBoxPanel(), nullptr);
    EXPECT_EQ(GetGlobalIDList()->FindByOriginalUID(switchStamp), nullptr);
    EXPECT_FALSE(ModuleServices().ToolBoxPanel) << "no hook may point at a freed tool box";
}

// Full screen acts on the tool box's window, toggled by CallBack's LParam 2;
// a docked tool box has no window and nothing happens.
TEST_F(ToolBoxTest, FullScreenIsTheWindowsAndNothingWithoutOne) {
    Box->SetVisible(true);
    EXPECT_FALSE(Box->FullScreen());
    Box->SetFullScreenON();
    EXPECT_TRUE(Box->FullScreen());
    Box->CallBack(Box, 0, 0, ToolBoxToggleFullScreen);
    EXPECT_FALSE(Box->FullScreen());
    Box->ToggleFullScreen();
    EXPECT_TRUE(Box->FullScreen());
    Box->SetFullScreenOFF();
    EXPECT_FALSE(Box->FullScreen());
    Box->SetFloatingWindow(false);
    Box->SetFullScreenON();
    Box->ToggleFullScreen();
    EXPECT_FALSE(Box->FullScreen());
}

// Laying the tool box out puts its minimised panels first, each group in its
// previous order.
TEST_F(ToolBoxTest, MinimisedPanelsComeFirstInTheirOrder) {
    auto panel = [&](bool AMinimised) {
        auto* p = new TuPanel(Box, 0, 0, 50, 50);
        p->FMinimized = ToLongBool(AMinimised);
        return p;
    };
    const int32_t before = Box->ComponentCount();
    TuPanel *a = panel(false), *b = panel(true), *c = panel(false), *d = panel(true);
    Box->ReorderChilds();
    std::vector<TuComponent*> order;
    for (int32_t i = 0; i < Box->ComponentCount(); ++i)
        if (TuComponent* x = Box->Components(i); x == a || x == b || x == c || x == d) order.push_back(x);
    EXPECT_EQ(order, (std::vector<TuComponent*>{b, d, a, c}));
    EXPECT_EQ(Box->ComponentCount(), before + 4);
    EXPECT_EQ(Box->Components(0), b);
    for (TuPanel* p : {a, b, c, d})
        EXPECT_EQ(p->Owner(), Box);
}

// Each button of "ToolBox Settings" on the tool box, from a shown or hidden
// one: full screen only while it shows, "hide" takes its may-show away.
TEST_F(ToolBoxTest, ToolBoxSettingsButtonsShowHideAndFullScreen) {
    auto* m = Add<TpgTarvo_ToolBox_Settings>(ModuleTypeToolBoxSettings);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "ToolBox Settings");
    EXPECT_TRUE(m->DontNeedProcess);
    EXPECT_EQ(m->ExpandState, 2);
    struct TCase {
        bool Shown;
        intptr_t Button;
        bool Visible, CanShow, FullScreen;
    };
    const TCase cases[] = {
        {false, idToolBoxFullScreenOn, false, false, false},
        {false, idToolBoxFullScreenToggle, false, false, false},
        {true, idToolBoxFullScreenOn, true, true, true},
        {true, idToolBoxFullScreenToggle, true, true, true},
        {true, idToolBoxFullScreenOff, true, true, false},
        {true, idToolBoxShowHide, false, false, false},
        {false, idToolBoxShowHide, true, true, false},
        {true, idToolBoxHide, false, false, false},
        {false, idToolBoxHide, false, false, false},
        {false, idToolBoxShow, true, true, false},
    };
    for (const TCase& c : cases) {
        Box->SetFullScreenOFF();
        Box->SetCanShow(c.Shown);
        Box->SetVisible(c.Shown);
        if (c.Button == idToolBoxFullScreenToggle && c.Shown) Box->SetFullScreenOFF();
        m->CallBack(m, 0, c.Button, 0);
        SCOPED_TRACE(::testing::Message() << std::hex << c.Button << (c.Shown ? " shown" : " hidden"));
        EXPECT_EQ(Box->GetVisible(), c.Visible);
        EXPECT_EQ(Box->GetCanShow(), c.CanShow);
        EXPECT_EQ(Box->FullScreen(), c.FullScreen);
    }
    // Another sender's call (LParam not 0) is the module's own.
    Box->SetCanShow(false);
    Box->SetVisible(false);
    m->CallBack(m, 0, idToolBoxShow, 1);
    EXPECT_FALSE(Box->GetVisible());
}

// The module's settings are its buttons and the tool box's own lines, less
// its place and size.
TEST_F(ToolBoxTest, ToolBoxSettingsCarryThePanelsSettingsWithoutPlaceOrSize) {
    auto* m = Add<TpgTarvo_ToolBox_Settings>(ModuleTypeToolBoxSettings);
    ASSERT_NE(m, nullptr);
    m->CreateSettingsIfNeeded();
    for (const char* name :
         {"set fullscreen on", "set fullscreen off", "toggle fullscreen", "show", "hide", "show hide"})
        EXPECT_TRUE(m->SettingNameExists(name)) << name;
    for (const char* name :
         {"percent", "position x", "position y", "widthpc", "heightpc", "resize grip", "resize grip enabled"})
        EXPECT_FALSE(m->SettingNameExists(name)) << name;
    Box->CreateSettingsIfNeeded();
    int32_t shared = 0;
    for (const TSettingsType& line : Box->Settings)
        if (!line.SavedName.empty() && m->SettingNameExists(line.SavedName)) ++shared;
    EXPECT_GT(shared, 5) << "the tool box's lines are merged in";
}

// A new browser module shows one tab, "MYTAB" on wav files in the bundle's
// media folder; a field changed rebuilds every tab; a double click toggles
// its window; its fields come back from the patch file; it goes with the module.
TEST_F(ToolBoxTest, BrowserTabsComeFromTheFieldsAndTheWindowToggles) {
    auto* m = Add<TpgPanel_Browser>(ModuleTypeBrowser);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Browser");
    TuBrowserPanelBase* b = m->Browser();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Owner(), form->backPanel);
    EXPECT_FALSE(b->GetVisible());
    ASSERT_TRUE(b->Tabs[0].present());
    EXPECT_EQ(b->Tabs[0].Name, "MYTAB");
    EXPECT_EQ(b->Tabs[0].treeView->SearchFilter, (std::vector<std::string>{"wav"}));
    EXPECT_EQ(b->Tabs[0].treeView->GetRoot(1), TarvoSettings.ApplicationPath + "/Contents/Resources/Medias");
    for (size_t i = 1; i < b->Tabs.size(); ++i)
        EXPECT_FALSE(b->Tabs[i].present()) << "tab " << i + 1;

    // A field changed: all tabs again, the old ones kept.
    m->tabNames[2]->SetTextValue("Loops");
    m->tabFilters[2]->SetTextValue("aif,wav");
    m->tabRoots[2]->SetTextValue(folder.Root);
    test::ServeMainWindow();
    ASSERT_TRUE(b->Tabs[2].present());
    EXPECT_EQ(b->Tabs[2].Name, "Loops");
    EXPECT_EQ(b->Tabs[2].treeView->GetRoot(1), folder.Root);
    EXPECT_TRUE(b->Tabs[0].present());
    EXPECT_GE(b->GetSettingsTabNum("Loops"), 0);
    EXPECT_GE(b->GetSettingsTabNum("MYTAB"), 0);

    m->doDblClick();
    EXPECT_TRUE(b->GetVisible());
    // Emptying a name removes that tab from the shown browser.
    m->tabNames[0]->SetTextValue("");
    test::ServeMainWindow();
    EXPECT_TRUE(b->GetVisible());
    EXPECT_FALSE(b->Tabs[0].present());
    EXPECT_LT(b->GetSettingsTabNum("MYTAB"), 0);
    EXPECT_GE(b->GetSettingsTabNum("Loops"), 0);
    m->doDblClick();
    EXPECT_FALSE(b->GetVisible());
    m->CallBack(m, 0, idBrowserShow, 0);
    EXPECT_TRUE(b->GetVisible());
    m->CallBack(m, 0, idBrowserHide, 0);
    EXPECT_FALSE(b->GetVisible());
    for (bool on : {true, false}) {
        m->floating->SetValue(on ? 1 : 0, false);
        test::ServeMainWindow();
        EXPECT_EQ(b->GetFloatingWindow(), on);
    }

    // Saved after a tab went: the module's lines no longer reach its panel.
    TuMemIniFile ini("");
    m->SaveData(ini, "M1");
    auto* again = Add<TpgPanel_Browser>(ModuleTypeBrowser);
    ASSERT_NE(again, nullptr);
    again->LoadData(ini, "M1");
    TuBrowserPanelBase* b2 = again->Browser();
    ASSERT_NE(b2, nullptr);
    EXPECT_FALSE(b2->Tabs[0].present());
    ASSERT_TRUE(b2->Tabs[2].present());
    EXPECT_EQ(b2->Tabs[2].Name, "Loops");
    EXPECT_EQ(b2->Tabs[2].treeView->SearchFilter, (std::vector<std::string>{"aif", "wav"}));

    const int64_t browserStamp = b->OriginalUID.load();
    patch->delModule(m);
    patch->flushToDelete();
    EXPECT_EQ(GetGlobalIDList()->FindByOriginalUID(browserStamp), nullptr)
        << "the browser goes with its module";
    EXPECT_TRUE(IsLive(b2));
}

// A control that may go to the trash and one that may not, over the trash can.
class TuTrashableProbe : public TuPanel {
  public:
    using TuPanel::TuPanel;
    void ProcessSendToTrash(TuControlBase* ACtrl) override {
        ++Sent;
        EXPECT_EQ(ACtrl, this);
    }
    int Sent = 0;
};

TEST_F(ToolBoxTest, TheTrashCanTakesOnlyControlsThatMayGoToTheTrash) {
    auto* m = Add<TpgTarvo_Trash_Settings>(ModuleTypeTrashSettings);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Trash Settings");
    auto* shape = dynamic_cast<TuShapePanel*>(m->GetPanCtrl());
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(shape->worksLikeATrash);
    shape->TestAndCreateCtrl();
    auto* sv = dynamic_cast<TuShapePanelVisual*>(shape->ControlVisual());
    ASSERT_NE(sv, nullptr);

    auto* yes = new TuTrashableProbe(form->backPanel, 0, 0, 10, 10);
    auto* no = new TuTrashableProbe(form->backPanel, 0, 0, 10, 10);
    yes->CanSendToTrash = LongBoolTrue;
    const auto drag = [](TuControlBase* C) {
        C->TestAndCreateCtrl();
        TDragObject d;
        d.Source = dynamic_cast<TuControlBaseVisual*>(C->ControlVisual());
        EXPECT_NE(d.Source, nullptr);
        return d;
    };
    const TDragObject dy = drag(yes), dn = drag(no);
    EXPECT_TRUE(sv->doAcceptDragOver(sv, dy, {5, 5}));
    EXPECT_FALSE(sv->doAcceptDragOver(sv, dn, {5, 5}));
    TDragObject file;
    file.Files = {folder.Root + "/x.wav"};
    EXPECT_FALSE(sv->doAcceptDragOver(sv, file, {5, 5}));
    sv->doOnDragDrop(sv, dy, {5, 5});
    sv->doOnDragDrop(sv, dn, {5, 5});
    EXPECT_EQ(yes->Sent, 0) << "never during the control's own drag";
    test::ServeMainWindow();
    EXPECT_EQ(yes->Sent, 1);
    EXPECT_EQ(no->Sent, 0);

    // Its "where" list puts the can into the tool box.
    ASSERT_NE(m->ControlLocation, nullptr);
    m->ControlLocation->setItemIndex(9);
    test::ServeMainWindow();
    EXPECT_EQ(shape->Owner(), Box);
}

} // namespace
} // namespace tarvo
