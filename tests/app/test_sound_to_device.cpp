// The program as it is assembled, headless: a sine oscillator wired to the
// audio output of a new rack's patch reaches the device's first output
// channel, through the rack's output strip and the stereo output device, at
// the master volume; the second channel stays silent.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "AppTestSupport.h"
#include "SoundTestSupport.h"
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

TEST(SoundToDevice, AnOscillatorWiredToARacksOutputPlaysOnTheDevicesFirstChannel) {
    test::TAppFolder folder;
    test::BeginMainFormTest(folder);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    auto setup = std::make_unique<test::TTestSetup>(folder.Root);
    auto form = test::BuildTestProgram();
    test::ServeMainWindow();
    test::RunBlocksHere(*form);

    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    ASSERT_NE(rack, nullptr);
    TuPatch* p = rack->Patches.front();
    TuModule* osc = p->AddModule(SineOscillator, 0, 0, "", "", true);
    TuModule* out = p->AddModule(ModuleTypeAudioOut, 100, 0, "", "", true);
    ASSERT_TRUE(osc && out);
    ASSERT_TRUE(p->addConnexion(p->findModuleIndexByModule(osc), test::FirstTerminal(*osc, true), TTout,
                                p->findModuleIndexByModule(out), test::FirstTerminal(*out, false), TTIn));

    const auto [left, right] = test::PlayBlocks(*form, 40);
    // The sine's RMS at the master volume of a new workspace (-6 dB), within a block's rounding.
    EXPECT_NEAR(left, std::sqrt(0.5) * 0.5, 0.05);
    EXPECT_LT(right, 1e-6) << "a mono output plays on the first channel only";

    form.reset();
    setup.reset();
    test::EndMainFormTest(folder);
}

} // namespace
} // namespace tarvo
