// Audio device modules: chosen device channels in and out with gain and
// phase per channel, summing writers, and the all-channel modules.
#include <gtest/gtest.h>

#include <tuple>

#include "controls/standard/uSwitch.h"
#include "engine/structure/uDeviceChannelsStep.h"
#include "tests/engine/strip_test_support.h"

namespace tarvo {
namespace {

using testing::FillBlock;
using testing::StripBlock;

constexpr float Minus6dB = 0.50118723f;

class AudioDeviceModules : public testing::StripTest {
  protected:
    void SetUp() override {
        StripTest::SetUp();
        patch = NewDevicePatch(ptNormal, "p");
        for (int32_t n = 1; n <= 3; ++n)
            SetDeviceInput(n, float(n));
        Channels->ClearAudioOut();
    }
    // Sets an inlet to an array and lets the module hear it as after a change.
    static void SetArray(TuFader* f, std::initializer_list<float> v) {
        TEVT e;
        e.create(nullptr, 1);
        e.setLen(int32_t(v.size()));
        int32_t i = 0;
        for (float x : v)
            e.Pvalue[i++] = x;
        e.copyto(*f->EVT);
    }
    TuPatch* patch = nullptr;
};

TEST_F(AudioDeviceModules, InputSelectionGainsAndPhases) {
    struct TCase {
        std::initializer_list<float> numbers, gains, invert;
        float expected;
    };
    const TCase cases[] = {
        {{3}, {-6}, {}, 3 * Minus6dB}, {{1, 2}, {0, -6}, {}, 1 + 2 * Minus6dB},
        {{2}, {0}, {1}, -2},           {{0}, {0}, {}, SilenceValue},
        {{}, {0}, {}, SilenceValue},   {{1}, {}, {}, 0}, // an empty gain silences
    };
    for (const TCase& c : cases) {
        auto* m = static_cast<TpgDevice_Input_Audio_Selection*>(patch->AddModule(715, 0, 0));
        SetArray(m->inputNumber, c.numbers);
        SetArray(m->gain, c.gains);
        SetArray(m->invertPhase, c.invert);
        m->UpdateCoeffs();
        patch->FProcessCounter = 5; // running: no fade
        m->Process();
        EXPECT_NEAR(m->AudioOut->EVT->Pvalue[StripBlock - 1], c.expected, 1e-6) << c.expected;
    }
}

TEST_F(AudioDeviceModules, OutputSelectionWritesAndSums) {
    auto* a = static_cast<TpgDevice_Output_Audio_Selection*>(patch->AddModule(757, 0, 0));
    auto* b = static_cast<TpgDevice_Output_Audio_Selection*>(patch->AddModule(757, 0, 0));
    patch->FProcessCounter = 5;
    SetArray(a->outputNumber, {1, 2});
    SetArray(a->gain, {0, -84});
    a->UpdateCoeffs();
    FillBlock(*a->AudioIn->EVT, 0.5f);
    FillBlock(*b->AudioIn->EVT, 0.25f);
    a->Process();
    b->Process(); // output 1 as well
    EXPECT_FLOAT_EQ(DeviceOutput(1).Pvalue[0], 0.75f);
    EXPECT_FLOAT_EQ(DeviceOutput(2).Pvalue[0], 0.0f);
    // A stopping root patch fades the block out.
    Channels->ClearAudioOut();
    patch->AboutToStop = 1;
    FillBlock(*b->AudioIn->EVT, 0.25f);
    b->Process();
    EXPECT_FLOAT_EQ(DeviceOutput(1).Pvalue[0], 0.25f);
    EXPECT_NEAR(DeviceOutput(1).Pvalue[StripBlock - 1], 0.0f, 1e-6);
}

TEST_F(AudioDeviceModules, MultiOutputNumbersAndLimits) {
    auto* m =
        static_cast<TpgDevice_Output_Audio_Selection_Multi*>(patch->AddModule(813, 0, 0, "", "", false, 4));
    ASSERT_EQ(m->nbOut, 4);
    EXPECT_EQ(m->outputNumber->EVT->Flen, 4);
    EXPECT_EQ(m->outputNumberInteger[3], 4);
    m->outputNumber->EVT->Pvalue[2] = 200;
    m->CallBack(m->outputNumber, MsgControl, idDeviceOutputNumbers, 0);
    EXPECT_EQ(m->outputNumberInteger[2], 0);
    patch->FProcessCounter = 5;
    for (int32_t i = 0; i < 4; ++i)
        FillBlock(*m->AudioIn[size_t(i)]->EVT, float(i + 1));
    m->Process();
    EXPECT_FLOAT_EQ(DeviceOutput(1).Pvalue[0], 1);
    EXPECT_FLOAT_EQ(DeviceOutput(3).Pvalue[0], 0); // inlet 3 writes nowhere
    EXPECT_FLOAT_EQ(DeviceOutput(4).Pvalue[0], 4);
}

TEST_F(AudioDeviceModules, TheEngineStepSilencesOnlyTheOutputsTheDevicePlays) {
    const int32_t saved = TarvoSettings.AudioNumOfOutputs;
    TarvoSettings.AudioNumOfOutputs = 2;
    for (int32_t n = 1; n <= 3; ++n)
        FillBlock(DeviceOutput(n), 0.5f);
    struct : TuDeviceChannelsStep {
        void Process() override {}
    } step;
    EXPECT_EQ(step.ActiveOutputsCount(), 2);
    step.ClearAudioOut();
    EXPECT_FLOAT_EQ(DeviceOutput(1).Pvalue[StripBlock - 1], 0);
    EXPECT_FLOAT_EQ(DeviceOutput(2).Pvalue[0], 0);
    EXPECT_EQ(DeviceOutput(2).Flen, StripBlock);
    EXPECT_FLOAT_EQ(DeviceOutput(3).Pvalue[0], 0.5f) << "never played, never cleared";
    TarvoSettings.AudioNumOfOutputs = saved;
}

TEST_F(AudioDeviceModules, AllChannelModulesExposeTheChannelMeters) {
    TuModule* in = patch->AddModule(330, 0, 0);
    TuModule* out = patch->AddModule(331, 0, 0);
    ASSERT_GE(in->LengthTabFaders, DeviceAudioChannels);
    EXPECT_EQ(in->TabFader(2).Control, Channels->inputsAudio[2]);
    EXPECT_TRUE(in->TabFader(2).TerminalOut);
    EXPECT_TRUE(out->TabFader(0).TerminalIn);
    EXPECT_TRUE(Channels->outputsAudio[0]->AddInsteadCopy());
    // A block given to an output channel adds into it.
    Channels->ClearAudioOut();
    SetDeviceInput(2, 2);
    SetDeviceInput(3, 3);
    static_cast<TuFader*>(out->TabFader(4).Control)->SetEVTValue(Channels->inputsAudio[1]->EVT);
    static_cast<TuFader*>(out->TabFader(4).Control)->SetEVTValue(Channels->inputsAudio[2]->EVT);
    EXPECT_FLOAT_EQ(DeviceOutput(5).Pvalue[0], 5);
    // Every further module of a kind lists all the meters as the first one
    // does, readied once: each a terminal of its channel with no module as
    // parent, and a module that comes later leaves their blocks alone.
    TuModule* in2 = patch->AddModule(330, 0, 0);
    TuModule* out2 = patch->AddModule(331, 0, 0);
    for (auto [m, meters, isOut] : {std::tuple{in, &Channels->inputsAudio, false},
                                    {out, &Channels->outputsAudio, true},
                                    {in2, &Channels->inputsAudio, false},
                                    {out2, &Channels->outputsAudio, true}}) {
        ASSERT_GE(m->LengthTabFaders, DeviceAudioChannels);
        for (int32_t n : {0, 1, 127, DeviceAudioChannels - 1}) {
            const TTabFaderElmt& e = m->TabFader(n);
            TuVuMeter* meter = (*meters)[size_t(n)];
            EXPECT_EQ(e.Control, meter) << n;
            EXPECT_EQ(e.TerminalIn, isOut) << n;
            EXPECT_EQ(e.TerminalOut, !isOut) << n;
            EXPECT_TRUE(e.VisibleByDefault && e.NotDestroyed) << n;
            EXPECT_EQ(e.Location, OriginalLocation) << n;
            EXPECT_EQ(meter->ParamOrder, n);
            EXPECT_EQ(meter->FModuleParent, nullptr);
            EXPECT_TRUE(meter->EVT->FlowType.isType(AUDIO)) << n;
            EXPECT_EQ(meter->AddInsteadCopy(), isOut) << n;
        }
    }
    EXPECT_FLOAT_EQ(DeviceOutput(5).Pvalue[0], 5);
    EXPECT_FLOAT_EQ(Channels->inputsAudio[1]->EVT->Pvalue[0], 2);
    // The meters stay with the device channels when the modules go.
    patch->ClearPatch();
    patch->flushToDelete();
    EXPECT_FLOAT_EQ(Channels->inputsAudio[1]->EVT->Pvalue[0], 2);
}

// Channels promised (by the main window, until its first idle moment) are
// made for the first device module that lists them, which gets its terminals
// as with channels made beforehand; without a promise, or once the channels
// are freed, a module finds none and makes none.
TEST_F(AudioDeviceModules, PromisedChannelsAreMadeForTheFirstModuleThatListsThem) {
    FreeAudioDeviceChannels();
    Channels = nullptr;
    TuModule* none = patch->AddModule(330, 0, 0);
    EXPECT_LT(none->LengthTabFaders, DeviceAudioChannels);
    EXPECT_EQ(AudioDeviceChannels(), nullptr) << "nobody promised them";
    patch->ClearPatch();
    patch->flushToDelete();

    PromiseAudioDeviceChannels(true);
    TuModule* in = patch->AddModule(330, 0, 0);
    TuAudioDeviceChannels* ch = AudioDeviceChannels();
    ASSERT_NE(ch, nullptr);
    ASSERT_GE(in->LengthTabFaders, DeviceAudioChannels);
    EXPECT_EQ(in->TabFader(2).Control, ch->inputsAudio[2]);
    EXPECT_TRUE(in->TabFader(2).TerminalOut);
    patch->AddModule(757, 0, 0);
    EXPECT_TRUE(ch->outputsAudio[0]->AddInsteadCopy()) << "an output selection sums into the channels";
    EXPECT_EQ(AudioDeviceChannels(), ch) << "made once";
    patch->ClearPatch();
    patch->flushToDelete();

    FreeAudioDeviceChannels();
    EXPECT_LT(patch->AddModule(330, 0, 0)->LengthTabFaders, DeviceAudioChannels);
    EXPECT_EQ(AudioDeviceChannels(), nullptr) << "freeing takes the promise back";
}

} // namespace
} // namespace tarvo
