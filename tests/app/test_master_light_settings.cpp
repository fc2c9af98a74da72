// "Master Light Settings" in the real main window: its 21 inlets are the light
// master's own show buttons and panic (whatever the plot count, and left alive
// when the module goes), its lines edit the plots' own fields as the plots'
// lines do, and the master's row going takes the inlets and lines along.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uDesignViews.h"
#include "app/mainform/uMainFormPanels.h"
#include "app/panels/pgMasterLightSettings.h"
#include "app/panels/uPlotPanel.h"
#include "controls/standard/uButton.h"
#include "core/base/uPolicies.h"
#include "core/services/uIDList.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "modules/light/uLightMaster.h"

namespace tarvo {
namespace {

class MasterLightSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        savedPlots = LightPolicy.LightnbPlots.load();
        LightPolicy.LightnbPlots = 4;
        test::BeginMainFormTest(folder);
        if (HasFatalFailure()) return;
        test::AnswerMessagesWith(Answer);
        form = test::BuildTestProgram();
        test::ServeMainWindow();
        auto* views = form->WorkspaceViews[0].get();
        ASSERT_NE(views, nullptr);
        auto* intf = dynamic_cast<TuControlPanelIntf*>(views->DMXPanel.get());
        ASSERT_NE(intf, nullptr);
        bar = dynamic_cast<TuMasterLightBar*>(intf->Control);
        ASSERT_NE(bar, nullptr);
        patch = form->mainWorkspace()->AddEmptyRack()->Patches[0];
        module = patch->AddModule(MasterLightSettingsModuleNum, 10, 10);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override {
        form.reset();
        test::EndMainFormTest(folder);
        LightPolicy.LightnbPlots = savedPlots;
    }
    // A settings line written as the inspector writes it, its callback run.
    void Edit(const std::string& ALine, float AValue) {
        module->CreateSettingsIfNeeded();
        const int32_t i = module->GetSettingIndex(ALine);
        ASSERT_GE(i, 0) << ALine;
        TEVT v(module, 1);
        v.setLen(1);
        v.Pvalue[0] = AValue;
        module->doCallBackSetSettingValue(i, reinterpret_cast<intptr_t>(&v), true, module);
    }
    float Read(const std::string& ALine) {
        TEVT v(nullptr, 1);
        module->GetSettingValueByName(ALine, &v);
        return v.GetValue();
    }

    test::TAppFolder folder;
    std::unique_ptr<TMainForm> form;
    TuMasterLightBar* bar = nullptr;
    TuPatch* patch = nullptr;
    TuModule* module = nullptr;
    bool Answer = true;
    int32_t savedPlots = 1;
};

TEST_F(MasterLightSettings, ItsInletsAreTheMastersShowButtonsAndPanicAndOutliveIt) {
    EXPECT_EQ(module->GetCaption(), "Master Light Settings");
    // Twenty plots whatever the count in use, then panic; the settings lines follow.
    ASSERT_GE(module->LengthTabFaders, 21);
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(module->TabFader(i).Control, bar->ShowPlot[size_t(i)]) << i;
    EXPECT_EQ(module->TabFader(20).Control, bar->Panic);
    // A value on inlet 3 is a press of the master's own button: plot 3 shows.
    ASSERT_FALSE(bar->PlotPanel(2)->GetVisible());
    module->TabFader(2).Control->SetValue(1, true);
    test::ServeMainWindow();
    EXPECT_TRUE(bar->PlotPanel(2)->GetVisible());
    ASSERT_TRUE(patch->delModule(module));
    patch->flushToDelete();
    module = nullptr;
    test::ServeMainWindow();
    EXPECT_TRUE(IsLive(bar->ShowPlot[0]));
    EXPECT_TRUE(IsLive(bar->Panic));
}

TEST_F(MasterLightSettings, ItsLinesEditThePlotsOwnFields) {
    Edit("universe num 3", 7);
    TuPlot& p3 = bar->PlotPanel(2)->Plot;
    EXPECT_EQ(p3.UniverseNum, 7);
    EXPECT_EQ(p3.ArtNetPacket.GetUniverseNum(), 7);
    Edit("master dimmer 2", 0.25f);
    EXPECT_FLOAT_EQ(bar->PlotPanel(1)->Plot.MasterDimmer, 0.25f);
    // One flag behind both "always send" lines.
    ASSERT_FALSE(bar->PlotPanel(1)->Plot.NetworkSettings()->AlwaysSend);
    Edit("sACN always send 2", 1);
    EXPECT_TRUE(bar->PlotPanel(1)->Plot.NetworkSettings()->AlwaysSend);
    EXPECT_EQ(Read("ArtNet always send 2"), 1);
    EXPECT_FALSE(bar->PlotPanel(0)->Plot.NetworkSettings()->AlwaysSend) << "plot 1 untouched";
}

TEST_F(MasterLightSettings, TheMastersRowGoingTakesTheInletsAndLinesAlong) {
    module->CreateSettingsIfNeeded();
    ASSERT_GE(module->GetSettingIndex("universe num 1"), 0);
    // The views' handle owns the row: replacing it frees the row.
    const int64_t barStamp = bar->OriginalUID.load();
    form->WorkspaceViews[0]->DMXPanel = std::make_unique<TuPanelIntf>();
    // Asked by stamp: the freed row's address may hold a newer control.
    ASSERT_EQ(GetGlobalIDList()->FindByOriginalUID(barStamp), nullptr);
    test::ServeMainWindow();
    EXPECT_EQ(module->LengthTabFaders, 0);
    EXPECT_LT(module->GetSettingIndex("universe num 1"), 0);
}

} // namespace
} // namespace tarvo
