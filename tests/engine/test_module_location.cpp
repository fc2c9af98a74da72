// Where a module's panel control goes: the "where" list, its refusals, and
// the numbered additional containers that modules offer each other.
#include <gtest/gtest.h>

#include "ModuleTestSupport.h"
#include "controls/standard/uListbox.h"
#include "controls/visual/uVisualServices.h"
#include "core/startup/uInitTarvo.h"
#include "engine/modules/uControlLocation.h"

namespace tarvo::testing {
namespace {

// The test owns the two target panels, and the patch only points at them. Modules remembers what
// New() made, and both the container hook and TearDown walk that list.
class LocationTest : public ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // Only the two container registries are created here, and TearDown frees the same two
        // through the same name check, so the two loops have to stay in step.
        for (const TOwnedSharedList& l : OwnedSharedLists())
            if (IsRegistryList(l.Name)) l.Create();
        InstallModuleBaseServices();
        // Created once the test's registry is in place.
        WorkspacePanel = new TuTestPanel(nullptr, 0, 0, 800, 600, "workspace");
        ControlPanelPanel = new TuTestPanel(nullptr, 0, 0, 400, 300, "control panel");
        Patch->FParentWorkspace = &Workspace();
        Patch->ControlPanel = &ControlPanel();
        // The patch re-places the modules waiting for a numbered container.
        Patch->OnContainerChanged = [this] {
            // Choices up to 13 are fixed places (13 is the left menu), so only modules with a
            // higher choice are placed again. IsLive is asked first because a test may have freed
            // a module that Modules still lists.
            for (TuModuleWithCtrl* m : Modules)
                if (IsLive(m) && m->LocationChoice() > 13) m->SetCtrlLocation();
        };
    }
    // The order matters. Modules are freed while the patch still has its control panel, because a
    // host that goes sends its guests there. Then the patch drops its pointers, then the panels
    // are deleted, and the registries go only when no module is left to use them.
    void TearDown() override {
        for (TuModuleWithCtrl* m : Modules)
            if (IsLive(m)) m->Free();
        Modules.clear();
        Patch->ControlPanel = nullptr;
        Patch->FParentWorkspace = nullptr;
        delete ControlPanelPanel;
        delete WorkspacePanel;
        SetContainerCaptionProc(nullptr);
        VisualServices() = TVisualServices{};
        for (const TOwnedSharedList& l : OwnedSharedLists())
            if (IsRegistryList(l.Name)) l.Free();
        ModuleTest::TearDown();
    }
    static bool IsRegistryList(const std::string& N) {
        return N == "AdditionalContainersList" || N == "IsInAdditionalContainerList";
    }
    TpgTestCtrlModule* New() {
        auto* m = NewModule<TpgTestCtrlModule>(Patch, 0, 0, -1, -1, true);
        Modules.push_back(m);
        return m;
    }
    // Chooses a "where" entry as the user does; the report places the panel.
    void Where(TuModuleWithCtrl* m, int32_t AChoice) {
        // Setting the index alone does not move the panel; it moves when the queued report is
        // delivered, so a test that skips the drain would still see the old place.
        m->ControlLocation->setItemIndex(AChoice);
        Drain(qtMain, 3);
    }
    // The item index is the container number itself: 3 offers container 3, and 0 is the "no" entry
    // that withdraws the offer.
    void Offer(TuModuleWithCtrl* m, int32_t ANum) {
        m->AdditionalContainer->setItemIndex(ANum);
        Drain(qtMain, 3);
    }

    TuTestPanel& Workspace() { return *WorkspacePanel; }
    TuTestPanel& ControlPanel() { return *ControlPanelPanel; }
    TuTestPanel* WorkspacePanel = nullptr;
    TuTestPanel* ControlPanelPanel = nullptr;
    std::vector<TuModuleWithCtrl*> Modules;
};

TEST_F(LocationTest, NewPanelsGoToTheControlPanelOfTheirPatch) {
    TpgTestCtrlModule* m = New();
    EXPECT_EQ(m->LocationChoice(), 1);
    EXPECT_EQ(m->panCtrl->Parent(), &ControlPanel());
    EXPECT_EQ(m->panCtrl->Owner(), &ControlPanel());
    EXPECT_EQ(m->FParentWorkspace, &Workspace());
    EXPECT_EQ(m->ControlLocation->SavedName, "visible");
}

// A refused choice does not stay selected: the list itself goes back to 1 and the panel follows
// it. Entries 4 and 7 both need the patch's Container, so they share one warning; 12 has its own.
TEST_F(LocationTest, MissingTargetsAreRefusedBackToTheControlPanel) {
    TpgTestCtrlModule* m = New();
    TuTestPanel box(nullptr, 0, 0, 50, 50, "container");
    struct Case {
        int32_t choice;
        const char* warning;
    };
    for (Case c : {Case{4, "warning_no_container_popup"},
                   {7, "warning_no_container_popup"},
                   {12, "warning_control_not_in_rack"}}) {
        // Entries 4 and 7 trace the same text, so without this the line left by 4 would also
        // satisfy the check for 7.
        TracedLines().clear();
        Where(m, c.choice);
        EXPECT_TRUE(Traced(c.warning)) << c.choice;
        EXPECT_EQ(m->LocationChoice(), 1) << c.choice;
        EXPECT_EQ(m->panCtrl->Parent(), &ControlPanel()) << c.choice;
    }
    Patch->Container = &box;
    Where(m, 4);
    EXPECT_EQ(m->panCtrl->Parent(), &box);
    // The module's own panel is no container for itself.
    Patch->Container = m->panCtrl;
    // The choice is still 4 from the accepted step above; going to 1 first makes the next 4 a
    // change again.
    Where(m, 1);
    Where(m, 4);
    EXPECT_EQ(m->LocationChoice(), 1);
    EXPECT_EQ(m->panCtrl->Parent(), &ControlPanel());
    // Container still points at the module's own panel, which TearDown frees along with the
    // module, so the pointer is dropped first.
    Patch->Container = nullptr;
}

TEST_F(LocationTest, PanelsOfTheMainFormAndTheWorkspace) {
    TuTestPanel invisible(nullptr), toolbox(nullptr), design(nullptr), ib(nullptr), menu(nullptr),
        header(nullptr);
    // It is in the menu before the module arrives, so the check on the order below shows that the
    // module's panel is put ahead of existing entries and not just added.
    TuTestPanel* menuItem = new TuTestPanel(&menu);
    ModuleServices().PanelForInvisibleModules = [&] { return &invisible; };
    ModuleServices().ToolBoxPanel = [&] { return &toolbox; };
    ModuleServices().TopHeader = [&] { return &header; };
    ModuleServices().MenuLeft = [&] { return &menu; };
    // This and the next service answer only for the patch's workspace, so a module asking with
    // another control would get null and its case would fail.
    ModuleServices().DesignPanel = [&](TuControlBase* w) { return w == &Workspace() ? &design : nullptr; };
    ModuleServices().IBPanel = [&](TuControlBase* w) { return w == &Workspace() ? &ib : nullptr; };
    TpgTestCtrlModule* m = New();
    // Entry 1 comes last so that the loop also covers the way back from a main form panel to the
    // control panel.
    const std::pair<int32_t, TuControlBase*> cases[] = {{0, &invisible},     {9, &toolbox}, {11, &design},
                                                        {10, &ib},           {8, &header},  {13, &menu},
                                                        {1, &ControlPanel()}};
    for (auto [choice, target] : cases) {
        Where(m, choice);
        EXPECT_EQ(m->panCtrl->Parent(), target) << choice;
        EXPECT_EQ(m->panCtrl->Owner(), target) << choice;
    }
    // The main menu lists it first.
    Where(m, 13);
    ASSERT_EQ(menu.ComponentCount(), 2);
    EXPECT_EQ(menu.Components(0), m->panCtrl);
    EXPECT_EQ(menu.Components(1), menuItem);
    // Place 0 is for invisible modules: the panel still gets a parent there, but it is locked and
    // may not show.
    Where(m, 0);
    EXPECT_TRUE(m->panCtrl->GetLocked());
    EXPECT_FALSE(m->panCtrl->GetCanShow());
    Where(m, 1); // home before the test's panels go
}

// The first module to offer a number keeps it. The later one is refused and its own choice falls
// back to 0, while the registry still names the first module as the host.
TEST_F(LocationTest, AContainerNumberIsTakenOncePerWorkspace) {
    TpgTestCtrlModule* a = New();
    TpgTestCtrlModule* b = New();
    Offer(a, 3);
    EXPECT_TRUE(a->AdditionalContainerExists(3));
    TracedLines().clear();
    Offer(b, 3);
    EXPECT_TRUE(Traced("the additional container 3 already exists"));
    EXPECT_EQ(b->AdditionalContainerChoice(), 0);
    EXPECT_EQ(a->GetAdditionalContainer(3)->module, a);
    // Another number is free.
    Offer(b, 4);
    EXPECT_TRUE(b->AdditionalContainerExists(4));
    // "no" withdraws the offer.
    Offer(a, 0);
    EXPECT_FALSE(a->AdditionalContainerExists(3));
}

TEST_F(LocationTest, APanelWaitsForItsContainerAndGoesHomeWhenItGoes) {
    TpgTestCtrlModule* guest = New();
    // While a patch loads, a guest can come before its host, so a missing container is not warned
    // about; the guest keeps its choice, stays hidden and is listed as waiting.
    Patch->Loading = true;
    TracedLines().clear();
    // Container n is entry FirstContainerLocation + n - 1, so adding 4 gives container 5.
    Where(guest, FirstContainerLocation + 4); // container 5
    EXPECT_FALSE(Traced("doesn't exist"));
    EXPECT_FALSE(guest->panCtrl->GetCanShow());
    EXPECT_TRUE(IsInAdditionalContainer(guest));
    Patch->Loading = false;

    TpgTestCtrlModule* host = New();
    // The offer reaches the guest through the patch's OnContainerChanged, which calls
    // SetCtrlLocation on it because its choice is above 13.
    Offer(host, 5);
    EXPECT_EQ(guest->panCtrl->Parent(), host->panCtrl);
    EXPECT_EQ(guest->panCtrl->Owner(), host->panCtrl);

    // The container goes: its guest returns to the control panel.
    host->Free();
    EXPECT_EQ(guest->LocationChoice(), 1);
    EXPECT_EQ(guest->panCtrl->Parent(), &ControlPanel());
    EXPECT_FALSE(FindAdditionalContainerByNum(5));
    guest->Free();
    EXPECT_FALSE(IsInAdditionalContainer(guest));
}

TEST_F(LocationTest, NumberedContainerWarnings) {
    TpgTestCtrlModule* m = New();
    TracedLines().clear();
    Where(m, FirstContainerLocation + 6); // container 7, nobody offers it
    EXPECT_TRUE(Traced("the additional container 7 doesn't exist"));
    Offer(m, 2);
    TracedLines().clear();
    // Adding 1 gives container 2, the number this same module has just offered; its panel would
    // otherwise become its own parent.
    Where(m, FirstContainerLocation + 1); // its own number
    EXPECT_TRUE(Traced("the additional container can't be set to itself"));
}

TEST_F(LocationTest, ContainerCaptionsReachEveryWhereList) {
    TuTestPanel mainForm(nullptr);
    ModuleServices().MainFormTarget = [&] { return &mainForm; };
    TpgTestCtrlModule* plain = New();
    TpgTestCtrlModule* host = New();
    // The request for the rebuild is delayed, so the period is set to a known value for the drains
    // below and put back at the end.
    const int32_t savedPeriod = RefreshPeriodMs.exchange(100);
    // Offering a number always asks for the rebuild.
    Offer(host, 2);
    Drain(qtMain, 8);
    ASSERT_EQ(mainForm.Got().size(), 1u);
    // The request caused by the offer is dropped here, so the empty check below speaks only of the
    // caption change.
    mainForm.Forget();
    // Not a container: a caption change asks nothing of the main form.
    plain->PanCtrlCaption->SetTextValue("x");
    Drain(qtMain, 8);
    EXPECT_TRUE(mainForm.Got().empty());
    host->PanCtrlCaption->SetTextValue("stage");
    Drain(qtMain, 8); // the report, then the delayed request
    ASSERT_FALSE(mainForm.Got().empty());
    EXPECT_EQ(mainForm.Got().back().WParam, idUpdateAllControlLocationLists);
    // The main form is a test panel that merely records the message, so the rebuild it would start
    // is called by hand. Container 2 then shows its host's caption, and 3, which nobody offers,
    // shows "n/a".
    UpdateAllControlLocationLists();
    EXPECT_NE(TarvoSettings.ControlLocationCommaText.find("\"container 2: stage\""), std::string::npos);
    EXPECT_NE(TarvoSettings.ControlLocationCommaText.find("\"container 3: n/a\""), std::string::npos);
    RefreshPeriodMs = savedPeriod;
}

} // namespace
} // namespace tarvo::testing
