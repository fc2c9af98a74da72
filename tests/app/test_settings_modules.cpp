// The settings modules: "Rack Settings" reads and drives the rack it names
// (and nothing when it names none), "Patch Settings" exposes its own patch.
#include <cmath>
#include <vector>

#include "core/model/uMix.h"
#include "tests/app/DocumentTestSupport.h"

namespace tarvo::test {
namespace {

class SettingsModules : public OneRackTest {
  protected:
    static TuFader* T(TuModule* M, const std::string& ACaption) { return M->findFaderByCaption(ACaption); }
    static void SetT(TuModule* M, const std::string& ACaption, float V) {
        const int32_t i = M->findFaderIndexByCaption(ACaption);
        ASSERT_GE(i, 0) << ACaption;
        Set(M, i, V);
    }
    static bool HasLine(TuModule* M, const std::string& AName) { return M->GetSettingIndex(AName) >= 0; }
};

TEST_F(SettingsModules, RackSettingsMirrorsAndDrivesTheRackItNames) {
    TuRack* other = Main().AddEmptyRack();
    other->SetCaption("drums");
    Out(other)->Gain->SetValue(-6, false);
    TuModule* m = P->AddModule(352, 10, 10);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Rack Settings");
    const auto n = float(Main().Racks().size()); // the last rack: "drums"
    SetT(m, "num rack", n);
    EXPECT_EQ(T(m, "caption")->EVT->GetText(), "drums");
    EXPECT_FLOAT_EQ(T(m, "gain out")->EVT->GetValue(), -6);
    EXPECT_TRUE(HasLine(m, "select rack panel"));

    SetT(m, "gain out", -3);
    EXPECT_FLOAT_EQ(Out(other)->Gain->EVT->GetValue(), -3);
    SetT(m, "gain in", -12);
    EXPECT_FLOAT_EQ(In(other)->Gain->EVT->GetValue(), -12);
    SetT(m, "mute", 1);
    EXPECT_TRUE(Out(other)->Mute->IsOn());
    T(m, "caption")->EVT->SetText("bass");
    m->CallBack(m, MsgControl, 2726, 0);
    EXPECT_EQ(other->GetCaption(), "bass");

    // Switched off and counting down: "on" reads off, whatever the switch shows.
    other->AboutToStop = 2;
    P->SetJustActivated();
    m->Process();
    EXPECT_EQ(T(m, "on")->EVT->GetValue(), 0);
    other->AboutToStop = 0;
    P->SetJustActivated();
    m->Process();
    EXPECT_EQ(T(m, "on")->EVT->GetValue(), Out(other)->Onoff->IsOn() ? 1 : 0);
}

TEST_F(SettingsModules, RackSettingsNamingNoRackChangesNothing) {
    TuModule* m = P->AddModule(352, 10, 10);
    std::vector<float> gains;
    for (TuRack* r : Main().Racks())
        gains.push_back(Out(r)->Gain->EVT->GetValue());
    SetT(m, "num rack", float(Main().Racks().size() + 2));
    SetT(m, "gain out", -20);
    for (size_t i = 0; i < gains.size(); ++i)
        EXPECT_FLOAT_EQ(Out(Main().Racks()[i])->Gain->EVT->GetValue(), gains[i]) << i;
    // Only the rack panel's caption and its four buttons, which do nothing.
    EXPECT_TRUE(HasLine(m, "minimize rack"));
    EXPECT_FALSE(HasLine(m, "current preset num"));
    EXPECT_EQ(m->nbOfSettings, 5);
    const bool minimized = Rack->GetMinimized();
    m->CallBack(m, MsgControl, 65444, 0);
    EXPECT_EQ(Rack->GetMinimized(), minimized);

    // The number is saved under "SELECT" and the module follows it on load.
    TuMemIniFile ini("");
    SetT(m, "num rack", 1);
    m->SaveData(ini, "M");
    EXPECT_EQ(ini.ReadInteger("M", "SELECT", 0), 1);
    TuModule* again = P->AddModule(352, 10, 100);
    again->LoadData(ini, "M");
    EXPECT_EQ(T(again, "caption")->EVT->GetText(), Rack->GetCaption());
}

TEST_F(SettingsModules, PatchSettingsExposesItsOwnPatch) {
    TuModule* m = P->AddModule(250, 10, 10);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Patch Settings");
    m->CreateSettingsIfNeeded();
    for (const char* line : {"CPU", "fade gain out", "randomize patch", "reset patch", "edit patch",
                             "minimize", "select control panel"})
        EXPECT_TRUE(HasLine(m, line)) << line;
    EXPECT_EQ(HasLine(m, "current preset num"), P->Presets() != nullptr);
    m->Process();
    TEVT v(nullptr, 1);
    m->GetSettingValueByName("fade gain out", &v);
    EXPECT_NEAR(v.GetValue(), 0, 1e-3); // no grid fade: 0 dB
    // The patch measures its load while the module exists.
    EXPECT_TRUE(P->CalculateCpu.load());
}

TEST_F(SettingsModules, WorkspaceSettingsShowsTheListedRacksAndReadsTheShownOnes) {
    while (Main().Racks().size() < 3)
        Main().AddEmptyRack();
    ASSERT_EQ(Main().Racks().size(), 3u);
    TuModule* m = P->AddModule(359, 10, 10);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Workspace Settings");
    const std::vector<TuRack*> racks = Main().Racks();
    auto setList = [&](std::vector<float> AValues) {
        TEVT& e = *T(m, "visible racks")->EVT;
        e.setLen(int32_t(AValues.size()));
        for (size_t i = 0; i < AValues.size(); ++i)
            e.Pvalue[i] = AValues[i];
        m->CallBack(m, MsgControl, 1026817, 0);
    };
    setList({2, 2.5f, 7}); // 2.5 rounds to 2; 7 names no rack
    EXPECT_TRUE(racks[0]->GetMinimized());
    EXPECT_FALSE(racks[1]->GetMinimized());
    EXPECT_TRUE(racks[2]->GetMinimized());
    setList({}); // nothing changes
    EXPECT_FALSE(racks[1]->GetMinimized());
    EXPECT_TRUE(racks[2]->GetMinimized());

    // The refresh lists only racks that show: with the workspace off screen, none.
    setList({1, 2, 3});
    m->CallBack(m, 0xFAB679, 1026818, 0);
    EXPECT_EQ(T(m, "visible racks")->EVT->Flen, 0);
}

} // namespace
} // namespace tarvo::test
