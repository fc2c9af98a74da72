// Modules with a panel control: the standard inlets of every module, the
// panel's enabled state against "on" and "bypass", mouse, wheel and gesture
// outlets, the panel's own section and preset geometry, the "bitmap in"
// reference and exported images.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ModuleTestSupport.h"
#include "controls/visual/uVisualServices.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uEVT.h"

namespace tarvo::testing {
namespace {

// Each test gets one module M and its panel P. P belongs to the module, so the fixture frees only
// M, and P must not be used after that.
class CtrlModuleTest : public ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        M = NewModule<TpgTestCtrlModule>(Patch, 0, 0, -1, -1, true);
        P = M->panCtrl;
    }
    void TearDown() override {
        // M is null when a test has already freed the module itself.
        if (M) M->Free();
        ModuleTest::TearDown();
    }
    TpgTestCtrlModule* M = nullptr;
    TuModulePanel* P = nullptr;
};

// The state runs in a circle: an inlet's report sets the panel's enabled state, and the panel then
// writes the other inlet, so "on" and "bypass" stay opposites. On 0 gives bypass 1, and bypass 1
// gives on 0.
TEST_F(CtrlModuleTest, PanelEnabledStateFollowsOnAndBypass) {
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->GetModuleParent(), M);
    M->OnOff->SetValue(0, true);
    Drain(qtMain);
    EXPECT_FALSE(P->GetEnabled());
    EXPECT_EQ(M->Bypass->EVT->GetValue(), 1.0f); // mirrored by the panel
    M->OnOff->SetValue(1, true);
    Drain(qtMain);
    EXPECT_TRUE(P->GetEnabled());
    EXPECT_EQ(M->Bypass->EVT->GetValue(), 0.0f);
    M->Bypass->SetValue(1, true);
    Drain(qtMain);
    EXPECT_FALSE(P->GetEnabled());
    EXPECT_EQ(M->OnOff->EVT->GetValue(), 0.0f);
    EXPECT_FALSE(M->IsOn());
}

// This is the other direction. The values are read before any drain, so the panel has to write
// both inlets at once; a report from those writes would come back to the panel that caused them.
TEST_F(CtrlModuleTest, EnablingThePanelWritesOnAndBypassWithoutReports) {
    ClearQueues();
    P->SetEnabled(false);
    EXPECT_EQ(M->OnOff->EVT->GetValue(), 0.0f);
    EXPECT_EQ(M->Bypass->EVT->GetValue(), 1.0f);
    P->SetEnabled(true);
    EXPECT_EQ(M->OnOff->EVT->GetValue(), 1.0f);
    EXPECT_EQ(M->Bypass->EVT->GetValue(), 0.0f);
    Drain(qtMain);
    // BasicIds collects the messages the module has received, so after the drain a report of
    // either inlet would be found here.
    for (intptr_t id : M->BasicIds)
        EXPECT_TRUE(id != idOnOffChanged && id != idBypassChanged) << std::hex << id;
}

TEST_F(CtrlModuleTest, MouseReachesItsOutletsWithoutReports) {
    InstallModuleBaseServices();
    // This is a reference to the installed service, not a copy, so it follows the reset of
    // VisualServices at the end and must not be called after that.
    auto& report = VisualServices().RetreiveMouseInfo;
    // The outlets carry the panel's own converted coordinates, not pixels, so the expected values
    // come from the same conversion.
    const TPointF mid = P->PointPixToPC({50, 25});
    ClearQueues();
    report(M, P, msDown, 50, 25);
    EXPECT_EQ(M->MousePressed->EVT->GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(M->MouseXPos->EVT->GetValue(), mid.X);
    EXPECT_FLOAT_EQ(M->MouseYPos->EVT->GetValue(), mid.Y);
    EXPECT_EQ(M->MousePressure->EVT->GetValue(), 0.0f);
    // A move changes the position but leaves "mouse dwn" at 1, since only mouse-up or hiding the
    // panel clears it.
    report(M, P, msMove, 0, 0);
    EXPECT_EQ(M->MousePressed->EVT->GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(M->MouseXPos->EVT->GetValue(), P->PointPixToPC({0, 0}).X);
    // A double click sets "dbl click" and leaves the position alone.
    report(M, P, msDblClick, 90, 40);
    EXPECT_EQ(M->MouseDBlClick->EVT->GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(M->MouseXPos->EVT->GetValue(), P->PointPixToPC({0, 0}).X);
    EXPECT_EQ(Pending(qtMain), 0); // no reports
    // The mouse-up posts the reset of "dbl click": it reads 1 until delivered.
    report(M, P, msUp, 50, 25);
    EXPECT_EQ(M->MousePressed->EVT->GetValue(), 0.0f);
    EXPECT_EQ(M->MouseDBlClick->EVT->GetValue(), 1.0f);
    Drain(qtMain);
    EXPECT_EQ(M->MouseDBlClick->EVT->GetValue(), 0.0f);
    // Hiding the panel puts "mouse dwn" back to 0.
    report(M, P, msDown, 1, 1);
    P->SetVisible(false);
    EXPECT_EQ(M->MousePressed->EVT->GetValue(), 0.0f);
    // The services are global, so they are emptied again for the tests that follow.
    VisualServices() = TVisualServices{};
}

// One wheel notch is 120, and the outlet gets delta / 120 rounded with halves going to the even
// number: 60 is 0.5 and gives 0, while 180 is 1.5 and gives 2.
TEST_F(CtrlModuleTest, WheelStepsRoundHalvesToEvenAndReturnToZero) {
    InstallModuleBaseServices();
    const uint32_t savedRefresh = TarvoSettings.RefreshSpeedMsInt;
    TarvoSettings.RefreshSpeedMsInt = 50;
    const std::pair<int32_t, float> cases[] = {{120, 1}, {-240, -2}, {60, 0}, {-60, 0}, {180, 2}};
    for (auto [delta, value] : cases) {
        VisualServices().RetreiveWheelInfo(M, P, wWheel, delta);
        EXPECT_EQ(M->MouseWheel->EVT->GetValue(), value) << delta;
    }
    VisualServices().RetreiveWheelInfo(M, P, wUp, 240); // not a wheel move
    // The 2 is left from the last case (180). Taking the 240 as a wheel move would also have
    // written 2, so what this line shows is that the value stands until the reset is delivered.
    EXPECT_EQ(M->MouseWheel->EVT->GetValue(), 2.0f);
    // The posted reset waits one refresh period.
    Drain(qtRealTime, 20);
    EXPECT_EQ(M->MouseWheel->EVT->GetValue(), 0.0f);
    TarvoSettings.RefreshSpeedMsInt = savedRefresh;
    VisualServices() = TVisualServices{};
}

TEST_F(CtrlModuleTest, PanelReportsToItsModuleOnTheChosenQueue) {
    ClearQueues();
    P->doCallBackParent(idModulePanelChanged, 0, qtMain);
    // The message is only queued by the call; the module sees it when the main queue is drained.
    EXPECT_TRUE(M->BasicIds.empty());
    Drain(qtMain);
    ASSERT_EQ(M->BasicIds.size(), 1u);
    EXPECT_EQ(M->BasicIds[0], idModulePanelChanged);
    // A panel whose module is gone posts nothing.
    TuModulePanel orphan(nullptr, 0, 0, 10, 10);
    // The orphan keeps the module's address after the module is freed, so doCallBackParent has to
    // find out that it is no longer live before it posts.
    orphan.FModuleParent = M;
    M->Free();
    // Without this TearDown would free the module a second time.
    M = nullptr;
    orphan.doCallBackParent(idModulePanelChanged, 0, qtMain);
    EXPECT_EQ(Pending(qtMain), 0);
}

TEST_F(CtrlModuleTest, APastedPanelWhoseIdIsTakenGetsANewOne) {
    const int64_t own = P->UID();
    P->ReduildAllID(); // its own id: kept
    EXPECT_EQ(P->UID(), own);
    // Another object holds the id now (as after pasting a copy).
    TuTestPanel other(nullptr);
    // These three lines stage the clash: the panel leaves its registry entry but still carries the
    // id, and the other object gives up its own entry and is registered under that id instead.
    registry.remove(P, own);
    registry.remove(&other, other.UID());
    registry.add(&other, 0, own);
    TracedLines().clear();
    P->ReduildAllID();
    EXPECT_NE(P->UID(), own);
    EXPECT_TRUE(TracedLines().empty()); // said only in god mode
    // The other panel is a local registered under a borrowed id, so this entry is taken out by
    // hand before the object goes.
    registry.remove(&other, own);
}

TEST_F(CtrlModuleTest, GestureFillsSixValues) {
    M->doFillGestureInfo(3, 0.5f, 1, 2, 3, 4);
    const TEVT& e = *M->GestureOut->EVT;
    ASSERT_EQ(e.Flen, 6);
    const std::vector<float> got(e.Pvalue, e.Pvalue + 6);
    EXPECT_EQ(got, (std::vector<float>{3, 0.5f, 1, 2, 3, 4}));
}

TEST_F(CtrlModuleTest, CaptionInletAndAllowDropReachThePanel) {
    M->PanCtrlCaption->SetTextValue("stage left");
    M->AllowDropSwitch->SetValue(1, true);
    Drain(qtMain);
    EXPECT_EQ(P->GetCaption(), "stage left");
    EXPECT_TRUE(P->CanDrop);
}

TEST_F(CtrlModuleTest, BitmapInKeepsOnlyReferencesThatResolve) {
    TuTestPanel source(nullptr, 0, 0, 10, 10, "source");
    M->BitMapPointerIn->EVT->SetPointer(&source);
    // The callback is called directly, so the result can be read without draining a queue.
    M->CallBack(M, MsgControl, idBitmapInChanged, 0);
    EXPECT_EQ(P->InputCanvasControl.load(), &source);
    // A number that is no live object is not kept as an address.
    int notAnObject = 0;
    // The address is valid memory but belongs to no registered object, so a null check alone would
    // let it through. The earlier reference is also cleared, not kept.
    M->BitMapPointerIn->EVT->SetPointer(&notAnObject);
    M->CallBack(M, MsgControl, idBitmapInChanged, 0);
    EXPECT_EQ(P->InputCanvasControl.load(), nullptr);
    M->BitMapPointerIn->EVT->setLen(1);
    M->CallBack(M, MsgControl, idBitmapInChanged, 0);
    EXPECT_EQ(P->InputCanvasControl.load(), nullptr);
}

// The panel's section is the module's section name plus "CTRL". Either side can suppress it: the
// panel with DontNeedSave, or the module with SavesPanel when it stores the panel itself.
TEST_F(CtrlModuleTest, PanelSavesIntoItsOwnSectionUnlessItSavesItself) {
    TuMemIniFile ini("");
    P->SetCaption("panel caption");
    M->SaveData(ini, "PA-1");
    EXPECT_TRUE(ini.SectionExists("PA-1CTRL"));
    P->DontNeedSave = LongBoolTrue;
    M->SaveData(ini, "PA-2");
    EXPECT_FALSE(ini.SectionExists("PA-2CTRL"));
    P->DontNeedSave = 0;
    M->SavesPanel = true;
    M->SaveData(ini, "PA-3");
    EXPECT_FALSE(ini.SectionExists("PA-3CTRL"));
    M->SavesPanel = false;
    // A user address found on the panel moves to the module.
    ini.WriteString("PA-1CTRL", "user addr", "/stage/x");
    P->UserAddress = "/stage/x";
    M->LoadData(ini, "PA-1");
    EXPECT_EQ(M->UserAddress, "/stage/x");
    EXPECT_EQ(P->UserAddress, "");
}

// The section name is the preset prefix followed by the panel's id. A panel that does not float
// writes no section at all.
TEST_F(CtrlModuleTest, PresetsKeepTheGeometryOfFloatingPanelsOnly) {
    TuMemIniFile ini("");
    M->SavePreset(ini, "P1-", 0);
    EXPECT_FALSE(ini.SectionExists("P1-" + P->UIDStr()));
    P->FloatingPanelX = P->FloatingPanelY = LongBoolTrue;
    TuTestPanel parent(nullptr, 0, 0, 400, 200, "parent");
    P->SetParent(&parent);
    P->SetWidthpc(0.5f);
    P->SetLeftpc(0.25f);
    M->SavePreset(ini, "P1-", 0);
    const std::string sec = "P1-" + P->UIDStr();
    EXPECT_FLOAT_EQ(float(ini.ReadFloat(sec, "W", -1)), 0.5f);
    EXPECT_FLOAT_EQ(float(ini.ReadFloat(sec, "X", -1)), 0.25f);
    // The width is moved away from the saved 0.5 so that the load has something to restore.
    P->SetWidthpc(0.75f);
    M->LoadPreset(ini, "P1-", 0, 0, 0);
    EXPECT_FLOAT_EQ(P->GetWidthpc(), 0.5f);
    // A section without "W" keeps the current width.
    ini.DeleteKey(sec, "W");
    // The load above put the width back to 0.5, so it is set to 0.75 again; staying there shows
    // that a missing key is not read as a default width.
    P->SetWidthpc(0.75f);
    M->LoadPreset(ini, "P1-", 0, 0, 0);
    EXPECT_FLOAT_EQ(P->GetWidthpc(), 0.75f);
    // The parent is a local that dies before TearDown frees the module, so the panel is detached
    // first.
    P->SetParent(nullptr);
}

TEST_F(CtrlModuleTest, ExportCopiesExistingBackgroundsAndRenamesOnlyThose) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // folders.
    const fs::path dir = fs::temp_directory_path() / ("tarvo_export_" + std::to_string(::getpid()));
    fs::create_directories(dir / "src");
    const fs::path img = dir / "src" / "back.png";
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the export looks for it.
    std::ofstream(img) << "png";
    P->SetUserBackGroundBitmapName1(img.string());
    P->FUserBackGroundBitmapName2 = (dir / "src" / "missing.png").string();
    M->ExportMedia((dir / "out").string());
    const fs::path copied = dir / "out" / "Medias" / "Images" / "back.png";
    EXPECT_TRUE(fs::exists(copied));
    EXPECT_EQ(P->GetUserBackGroundBitmapName1(), copied.string());
    // A path whose file was not found stays as it was, because renaming it would point at a copy
    // that does not exist.
    EXPECT_EQ(P->FUserBackGroundBitmapName2, (dir / "src" / "missing.png").string());
    fs::remove_all(dir);
}

} // namespace
} // namespace tarvo::testing
