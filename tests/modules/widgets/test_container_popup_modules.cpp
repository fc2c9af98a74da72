// The container and popup modules in a patch: the container taking the
// controls sent to it, the patch's container and popup roles (first one
// wins), the popup shown and hidden and its tool-bar button, the loading
// hold of a container's teardown, and a patch of them saved and loaded.
#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uSubPatch.h"
#include "modules/panels/papgDrawMultiTouchPanel.h"
#include "modules/widgets/pgPanelContainer.h"
#include "tests/controls/VisualTestSupport.h"
#include "tests/modules/widgets/WidgetModuleSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

class ContainerPopupModules : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        // Panels answer visible only with a visual.
        uitest::EnsureApp();
        InstallControlVisuals();
        // The main window's back panel, where popups live.
        Back = new TuPanel(nullptr, 0, 0, 800, 600);
        Back->SetVisible(true);
        ModuleServices().BackPanel = [this]() -> TuControlBase* { return Back; };
        OpenPatch({RegisterWidgetModules}, {.ClockMs = 1000.0});
    }
    void TearDown() override {
        ClosePatch();
        delete Back;
        ModuleServices().BackPanel = nullptr;
        RemoveControlVisuals();
        VisualServices() = TVisualServices{};
        ModulesTest::TearDown();
    }
    template <class M = TuModule> M* At(int32_t I) { return static_cast<M*>(patch->findModuleByIndex(I)); }
    bool HasPopupButton() const { return patch->ControlPanel()->GetToolBarSet().Contains(tbsPopup); }
    static void Press(TpgPanel_Popup* P, intptr_t AId, intptr_t LParam = 0) {
        P->CallBack(P, MsgControl, AId, LParam);
    }
    TuPanel* Back = nullptr;
};

TEST_F(ContainerPopupModules, TheFirstContainerTakesTheControlsSentToIt) {
    auto* box = Add<TpgPanel_Container>(208);
    auto* second = Add<TpgPanel_Container>(208);
    auto* sep = Add<TuModuleWithCtrl>(705);
    ASSERT_NE(box->Panel(), nullptr);
    EXPECT_EQ(box->panCtrl->Owner(), patch->ControlPanel());
    EXPECT_TRUE(box->panCtrl->GetVisible());
    EXPECT_TRUE(box->isContainer);
    EXPECT_TRUE(box->DontNeedProcess);
    EXPECT_EQ(patch->ContainerModule, box);
    EXPECT_EQ(patch->GetContainer(), box->panCtrl);
    sep->ControlLocation->setItemIndex(4); // "container"
    Drain(qtMain, 3);
    EXPECT_EQ(sep->LocationChoice(), 4);
    EXPECT_EQ(sep->panCtrl->Parent(), box->panCtrl);

    // Deleting the container: the patch loses it and is not left loading.
    ASSERT_TRUE(patch->delModule(box));
    EXPECT_EQ(patch->ContainerModule, nullptr);
    EXPECT_EQ(patch->GetContainer(), nullptr);
    EXPECT_FALSE(patch->loading());
    EXPECT_TRUE(IsLive(sep->panCtrl));
    // The remaining one keeps its panel but takes the role only when made again.
    EXPECT_TRUE(IsLive(second->panCtrl));
    EXPECT_EQ(patch->ContainerModule, nullptr);
}

// "parent container" is the container of the patch holding the module's
// patch (a top patch's own), "top parent container" that of the root patch.
TEST_F(ContainerPopupModules, ParentAndTopParentContainersAreThoseOfTheHolderAndTheRoot) {
    TModuleTypeTable::AddFamily(RegisterSubPatchModules);
    auto* top = Add<TuModuleWithCtrl>(705);
    auto* sp = static_cast<TpgSub_Patch*>(patch->AddModule(ModuleTypeSubPatch, 0, 0, "", "", false, 1));
    ASSERT_NE(sp, nullptr);
    auto* inner = static_cast<TuModuleWithCtrl*>(sp->patch()->AddModule(705, 0, 0, "", "", false, -1));
    ASSERT_NE(inner, nullptr);
    // Without a container every choice is refused and goes back to the control panel.
    for (auto* m : {top, inner}) {
        m->ControlLocation->setItemIndex(6);
        Drain(qtMain, 3);
        EXPECT_EQ(m->LocationChoice(), 1);
    }
    auto* box = Add<TpgPanel_Container>(208);
    for (auto* m : {top, inner})
        for (int32_t choice : {5, 6, 4}) {
            m->ControlLocation->setItemIndex(1);
            Drain(qtMain, 3);
            m->ControlLocation->setItemIndex(choice);
            Drain(qtMain, 3);
            EXPECT_EQ(m->LocationChoice(), choice) << (m == top ? "top " : "inner ") << choice;
            EXPECT_EQ(m->panCtrl->Parent(), box->panCtrl) << (m == top ? "top " : "inner ") << choice;
        }
    EXPECT_EQ(sp->patch()->GetTopParentContainer(), box->panCtrl);
    ASSERT_TRUE(patch->delModule(sp));
    TModuleTypeTable::Global().Unregister(ModuleTypeSubPatch);
}

TEST_F(ContainerPopupModules, PopupIsShownAndHiddenByItsInletsAndTheToolBar) {
    auto* pop = Add<TpgPanel_Popup>(264);
    TuPopupPanel* p = pop->Panel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Owner(), Back);
    EXPECT_FALSE(p->GetVisible());
    EXPECT_EQ(patch->GetPopup(), p);
    EXPECT_TRUE(HasPopupButton());
    struct Step {
        intptr_t id;
        bool visible;
    } steps[] = {
        {TpgPanel_Popup::idShowHidePopup, true}, {TpgPanel_Popup::idShowHidePopup, false},
        {TpgPanel_Popup::idShowPopup, true},     {TpgPanel_Popup::idShowPopup, true},
        {TpgPanel_Popup::idHidePopup, false},    {TpgPanel_Popup::idHidePopup, false},
    };
    for (const Step& s : steps) {
        Press(pop, s.id);
        EXPECT_EQ(p->GetVisible(), s.visible) << s.id;
    }
    // A notification (non-zero LParam) is not a press.
    Press(pop, TpgPanel_Popup::idShowPopup, 1);
    EXPECT_FALSE(p->GetVisible());
    // The double click and the control panel's tool-bar button toggle it.
    pop->doDblClick();
    EXPECT_TRUE(p->GetVisible());
    patch->ControlPanel()->CallBack(patch->ControlPanel(), MsgControl, idToolBarPopup, 0);
    EXPECT_FALSE(p->GetVisible());
    // Presses of the buttons come through the asynchronous queue.
    pop->showForm->DoPressButton(1, 1);
    Drain(qtAsync, 3);
    Drain(qtMain, 3);
    EXPECT_TRUE(p->GetVisible());
}

TEST_F(ContainerPopupModules, OnlyThePatchPopupOwnsTheToolBarButton) {
    auto* first = Add<TpgPanel_Popup>(264);
    auto* second = Add<TpgPanel_Popup>(264);
    EXPECT_EQ(patch->PopupModule, first);
    EXPECT_EQ(patch->GetPopup(), first->panCtrl);
    // The second one's switch does nothing to the button.
    second->addIconToolbar->SetValue(0, false);
    Press(second, TpgPanel_Popup::idCreateToolbarIcon);
    EXPECT_TRUE(HasPopupButton());
    ASSERT_TRUE(patch->delModule(second));
    EXPECT_TRUE(HasPopupButton());
    EXPECT_EQ(patch->PopupModule, first);
    // The patch popup's switch removes and restores it.
    first->addIconToolbar->SetValue(0, false);
    Press(first, TpgPanel_Popup::idCreateToolbarIcon);
    EXPECT_FALSE(HasPopupButton());
    first->addIconToolbar->SetValue(1, false);
    Press(first, TpgPanel_Popup::idCreateToolbarIcon);
    EXPECT_TRUE(HasPopupButton());
    ASSERT_TRUE(patch->delModule(first));
    EXPECT_FALSE(HasPopupButton());
    EXPECT_EQ(patch->PopupModule, nullptr);
    EXPECT_EQ(patch->GetPopup(), nullptr);
}

TEST_F(ContainerPopupModules, RandomizingThePopupRandomizesThePatchButNotItself) {
    auto* pop = Add<TpgPanel_Popup>(264);
    pop->CanRandomize = LongBoolTrue;
    // Would recurse without end if the popup were randomized again.
    pop->Randomize();
    EXPECT_EQ(patch->PopupModule, pop);
}

TEST_F(ContainerPopupModules, SavedAndLoadedPatchKeepsTheRolesAndTheSwitches) {
    auto* box = Add<TpgPanel_Container>(208);
    auto* pop = Add<TpgPanel_Popup>(264);
    WireText(box, "caption", "strip");
    pop->floating->SetValue(1, false);
    pop->addIconToolbar->SetValue(0, false);
    Press(pop, TpgPanel_Popup::idShowPopup);
    ASSERT_TRUE(pop->Panel()->GetVisible());
    Drain(qtMain);

    TuMemIniFile ini("");
    patch->SavePatchData(ini, "PATCH");
    EXPECT_FALSE(pop->Panel()->GetVisible()); // saving switches the popup off
    ASSERT_TRUE(patch->LoadPatchData(ini, "PATCH"));
    ASSERT_EQ(patch->TabModulesLength(), 2);
    Drain(qtMain);
    auto* b = At<TpgPanel_Container>(0);
    auto* q = At<TpgPanel_Popup>(1);
    EXPECT_EQ(patch->ContainerModule, b);
    EXPECT_EQ(patch->PopupModule, q);
    EXPECT_EQ(b->panCtrl->GetCaption(), "strip");
    EXPECT_TRUE(q->floating->IsOn());
    EXPECT_FALSE(q->addIconToolbar->IsOn());
    EXPECT_FALSE(HasPopupButton());
    EXPECT_FALSE(q->Panel()->GetVisible());
}

} // namespace
} // namespace tarvo::testing
