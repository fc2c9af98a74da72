// The joystick module with the system's SDL2 and no device asked for, and
// with the library missing: it says so, keeps every outlet and stays idle.
#include "modules/utility/pgJoystick.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class JoystickModule : public ModulesTest {
  protected:
    void TearDown() override {
        SetJoystickLibraryName(DefaultName);
        ModulesTest::TearDown();
    }
    // 6 axes at rest, 32 buttons, 2 trackballs, 2 hats.
    static void ExpectIdleOutlets(TuModule* M) {
        for (const char* c : {"button 32", "trackball dx 2", "trackball dy 2", "hat 2"})
            EXPECT_TRUE(ByCaption(M, c)) << c;
        for (int32_t i = 1; i <= 6; ++i)
            EXPECT_FLOAT_EQ(ByCaption(M, "axis " + std::to_string(i))->EVT->GetValue(), 0.5f) << i;
        M->Process(); // the posted update reads nothing
        Drain(qtMain);
        EXPECT_FLOAT_EQ(ByCaption(M, "axis 1")->EVT->GetValue(), 0.5f);
    }
    const std::string DefaultName = "libSDL2-2.0.so.0";
};

TEST_F(JoystickModule, WithSDLAndNoSuchDeviceItSaysNoJoystick) {
    SetJoystickLibraryName(DefaultName);
    TuModule* m = MakeNum(414);
    ASSERT_TRUE(JoystickLibraryLoaded());
    TracedLines().clear();
    ByCaption(m, "num joystick")->SetValueNoCallBack(8); // more devices than any test machine has
    m->CallBack(m, MsgControl, 0xFAB2, 0);
    EXPECT_TRUE(Traced("No Joystick connected"));
    ExpectIdleOutlets(m);
}

TEST_F(JoystickModule, WithoutSDLItSaysSoAndStaysIdle) {
    SetJoystickLibraryName("libSDL2-tarvo-missing.so.0");
    TuModule* m = MakeNum(414);
    EXPECT_FALSE(JoystickLibraryLoaded());
    EXPECT_TRUE(Traced("SDL library not loaded"));
    m->CallBack(m, MsgControl, 0xFAB2, 0);
    ExpectIdleOutlets(m);
}

} // namespace
} // namespace tarvo::testing
