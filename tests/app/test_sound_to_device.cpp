// The program as it is assembled, headless: a sine oscillator wired to the
// audio output of a new rack's patch reaches the device's first output
// channel, through the rack's output strip and the stereo output device, at
// the master volume; the second channel stays silent.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/panels/uMasterPanel.h"
#include "controls/standard/uVuMeter.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/devices/uEngineBlockStep.h"
#include "engine/devices/uNoAudioClock.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uAudioDeviceChannels.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "engine/structure/uWorkspaceList.h"
#include "tests/core/setup_file.h"

namespace tarvo {
namespace {

constexpr int32_t SineOscillator = 338;

int32_t FirstTerminal(const TuModule& M, bool AOutlet) {
    for (int32_t i = 0; i < M.LengthTabFaders; ++i)
        if (AOutlet ? M.TabFaders[size_t(i)].TerminalOut : M.TabFaders[size_t(i)].TerminalIn) return i;
    return -1;
}

double Rms(const TEVT& E) {
    double s = 0;
    for (int32_t i = 0; i < E.Flen; ++i)
        s += double(E.Pvalue[i]) * E.Pvalue[i];
    return E.Flen > 0 ? std::sqrt(s / E.Flen) : 0.0;
}

TEST(SoundToDevice, AnOscillatorWiredToARacksOutputPlaysOnTheDevicesFirstChannel) {
    test::TAppFolder folder;
    test::BeginMainFormTest(folder);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    auto setup = std::make_unique<test::TTestSetup>(folder.Root);
    auto form = test::BuildTestProgram();
    test::ServeMainWindow();
    // The blocks run here, one at a time, on a stereo device.
    form->ModeNoAudioThreader.reset();
    KioskPolicy.ModeNoAudio = 0;
    TarvoSettings.AudioNumOfInputs = 2;
    TarvoSettings.AudioNumOfOutputs = 2;
    TheMasterPanel()->ChangeDisplayAudioFromAudioDevice();

    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    ASSERT_NE(rack, nullptr);
    TuPatch* p = rack->Patches.front();
    TuModule* osc = p->AddModule(SineOscillator, 0, 0, "", "", true);
    TuModule* out = p->AddModule(ModuleTypeAudioOut, 100, 0, "", "", true);
    ASSERT_TRUE(osc && out);
    ASSERT_TRUE(p->addConnexion(p->findModuleIndexByModule(osc), FirstTerminal(*osc, true), TTout,
                                p->findModuleIndexByModule(out), FirstTerminal(*out, false), TTIn));

    // The main switch, as it goes on once the device runs.
    form->OnOff.Value = 1;
    form->WorkspaceList->MainSwitchOn = true;
    form->WorkspaceList->needCalcProcessOrder = true;
    form->WorkspaceList->SetJustActivated();
    double left = 0, right = 0;
    for (int b = 0; b < 40; ++b) {
        {
            TLockedScope lock(Lockers.MainAudioLock);
            TuEngineBlockStep* step = EngineBlockStep();
            ASSERT_NE(step, nullptr);
            step->ClearAudioOut();
            form->Process();
            step->ProcessAudioOut();
        }
        left = Rms(*AudioDeviceChannels()->outputsAudio[0]->EVT);
        right = Rms(*AudioDeviceChannels()->outputsAudio[1]->EVT);
        test::ServeMainWindow();
    }
    // The sine's RMS at the master volume of a new workspace (-6 dB), within a block's rounding.
    EXPECT_NEAR(left, std::sqrt(0.5) * 0.5, 0.05);
    EXPECT_LT(right, 1e-6) << "a mono output plays on the first channel only";

    form.reset();
    setup.reset();
    test::EndMainFormTest(folder);
}

} // namespace
} // namespace tarvo
