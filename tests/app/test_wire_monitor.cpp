// Wire monitors in the real main window, headless: the lines of data, audio
// and MIDI wires, the list limit, a held mouse, a destroyed event, and a
// break point that halts a patch after the changing module while the engine
// step keeps returning at once (silent blocks) until continue.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/mainform/fMain.h"
#include "app/panels/uWireMonitor.h"
#include "core/ini/uTranslate.h"
#include "engine/modules/uModuleServices.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/model/uGlobals.h"
#include "engine/devices/uNoAudioClock.h"
#include "engine/patch/uPatch.h"
#include "tests/support/patch_fixture.h"

namespace tarvo {
namespace {

// Runs the real main form headless with its no-audio thread switched off, so a test decides when a
// block happens: through patch->Process, or by calling the monitor group directly. The blocks fill
// Lines(), while list boxes, messages and freed panels follow once ServeMainWindow has run the
// main thread's work. Break point and god mode are global settings, so they are put back after
// each test.
class WireMonitorTest : public ::testing::Test, public testing::TPatchFixture {
  protected:
    void SetUp() override {
        test::BeginMainFormTest(folder);
        // A fatal assertion inside BeginMainFormTest only leaves that function, so without this
        // check the program would be built on a failed setup.
        if (HasFatalFailure()) return;
        form = test::BuildTestProgram();
        test::ServeMainWindow();
        // The blocks run here, one at a time.
        form->ModeNoAudioThreader.reset();
        // Must be on before a monitor is added: a panel added without it has no break point or
        // continue button.
        ExpertPolicy.GodMode = true;
        OpenPatch();
        patch->SetCaption("watched");
    }

    void TearDown() override {
        // The patch goes while the form still exists. The halt flag is cleared here too, since a
        // test that stops early while halted would otherwise hand it to the next one.
        ClosePatch();
        TarvoSettings.BreakPoint = false;
        ExpertPolicy.GodMode = false;
        form.reset();
        test::EndMainFormTest(folder);
    }

    // Opens a monitor without a drawn wire: only the caption and the event are filled in, and the
    // event stays owned by the test.
    TuWireMonitorPanel* Watch(TEVT* AEvent) {
        TWireItem item;
        item.Caption = "source-out";
        item.EVT = AEvent;
        return AddWireMonitor(patch, item);
    }
    // Use it after Watch, as each test here does; the cast result is dereferenced without a check.
    TuWireMonitorGroup& Group() { return *dynamic_cast<TuWireMonitorGroup*>(patch->WireMonitors); }

    test::TAppFolder folder;
    std::unique_ptr<TMainForm> form;
};

TEST_F(WireMonitorTest, DataAudioAndMIDIWiresShowTheirNewValues) {
    TEVT data(nullptr, 1), audio(nullptr, 1), midi(nullptr, 1);
    TuWireMonitorPanel* d = Watch(&data);
    TuWireMonitorPanel* a = Watch(&audio);
    TuWireMonitorPanel* m = Watch(&midi);
    data.Pvalue[0] = 0;
    audio.Pvalue[0] = 0;
    midi.Pvalue[0] = 0;
    Group().ProcessWireMonitorGroup();
    EXPECT_TRUE(d->Lines().empty()) << "the single value 0 from the start shows nothing";

    data.setLen(3);
    data.Pvalue[0] = 1, data.Pvalue[1] = 2, data.Pvalue[2] = 3;
    audio.FlowType = AUDIO;
    audio.setLen(512);
    // One sample of 0.5 in silence tells a peak from an average: 20*log10(0.5) is about -6.0 dB,
    // while the RMS of this block would be about -33 dB.
    for (int i = 0; i < 512; ++i)
        audio.Pvalue[i] = i == 7 ? 0.5f : 0.0f;
    midi.FlowType = MIDI;
    midi.setLen(2);
    // For MIDI the same storage holds TMIDI records and the length counts messages: here a note-on
    // and a note-off for key 60.
    auto* msgs = reinterpret_cast<TMIDI*>(midi.Pvalue);
    msgs[0] = {1, 0x90, 60, 100};
    msgs[1] = {1, 0x80, 60, 0};
    Group().ProcessWireMonitorGroup();
    ASSERT_EQ(d->Lines().size(), 1u);
    // rfind with position 0 can match only at the start, so this checks the prefix, which is the
    // event's length.
    EXPECT_EQ(d->Lines()[0].rfind("[3] ", 0), 0u) << d->Lines()[0];
    EXPECT_NE(d->Lines()[0].find('2'), std::string::npos);
    ASSERT_EQ(a->Lines().size(), 1u);
    EXPECT_EQ(a->Lines()[0].rfind("[512] ", 0), 0u) << a->Lines()[0];
    EXPECT_NE(a->Lines()[0].find("-6.0"), std::string::npos) << "the block's peak in dB: " << a->Lines()[0];
    // MIDI gets one line per message, with the length and then the message's index.
    ASSERT_EQ(m->Lines().size(), 2u);
    EXPECT_EQ(m->Lines()[0].rfind("[2](0)", 0), 0u) << m->Lines()[0];
    EXPECT_EQ(m->Lines()[1].rfind("[2](1)", 0), 0u);

    // The same values add nothing, but for MIDI when the messages come again.
    Group().ProcessWireMonitorGroup();
    EXPECT_EQ(d->Lines().size(), 1u);
    EXPECT_EQ(a->Lines().size(), 1u);
    // The empty pass adds no line but makes the same two messages count as new: 2 + 0 + 2 = 4.
    midi.setLen(0);
    Group().ProcessWireMonitorGroup();
    midi.setLen(2);
    msgs = reinterpret_cast<TMIDI*>(midi.Pvalue);
    msgs[0] = {1, 0x90, 60, 100};
    msgs[1] = {1, 0x80, 60, 0};
    Group().ProcessWireMonitorGroup();
    EXPECT_EQ(m->Lines().size(), 4u);
    // Refreshed on the main thread: the list box shows the lines.
    test::ServeMainWindow();
    EXPECT_EQ(d->LB->Count(), 1);
}

TEST_F(WireMonitorTest, TheListIsCappedAHeldMouseDropsLinesAndADestroyedEventStopsIt) {
    auto ev = std::make_unique<TEVT>(nullptr, 1);
    TuWireMonitorPanel* w = Watch(ev.get());
    // Starting at 1 makes each pass a change, the first one included, so 501 passes give 501
    // lines.
    for (int i = 1; i <= 501; ++i) {
        ev->Pvalue[0] = float(i);
        Group().ProcessWireMonitorGroup();
    }
    EXPECT_EQ(w->Lines().size(), 501u);
    ev->Pvalue[0] = 502;
    Group().ProcessWireMonitorGroup();
    EXPECT_EQ(w->Lines().size(), 1u) << "the 502nd line empties the list first";
    w->MouseHeld = true;
    ev->Pvalue[0] = 503;
    Group().ProcessWireMonitorGroup();
    EXPECT_EQ(w->Lines().size(), 1u) << "dropped, not queued";
    w->MouseHeld = false;
    // The mouse is released first, so the unchanged count below is due to the destroyed event,
    // although 503 was never listed.
    ev->destroy();
    Group().ProcessWireMonitorGroup();
    EXPECT_TRUE(w->invalid);
    EXPECT_EQ(w->Lines().size(), 1u);
}

TEST_F(WireMonitorTest, ABreakPointHaltsThePatchWithoutBlockingTheEngineStep) {
    // A port module whose value the test changes, as a device would, then a second module.
    TuModule* src = patch->AddModule(ModuleTypeAudioIn, 100, 100);
    patch->AddModule(ModuleTypeAudioOut, 300, 100);
    ASSERT_NE(src, nullptr);
    patch->Process(false);
    TEVT* out = patch->Port(pkAudioInPort, 1)->NodePortEVT();
    ASSERT_NE(out, nullptr);
    TuWireMonitorPanel* w = Watch(out);
    ASSERT_NE(w->BreakPoint, nullptr) << "god mode";
    // Fills the whole block with one value, writing straight into the port's event.
    auto change = [&](float v) {
        out->setLen(TarvoSettings.BLOC);
        for (int32_t i = 0; i < out->Flen; ++i)
            out->Pvalue[i] = v;
    };
    // This value is seen before the break point is set, so the next block, which repeats it, is no
    // change.
    change(0.1f);
    patch->Process(false);
    const size_t before = w->Lines().size();
    w->BreakPoint->SetValue(1, false);
    test::ServeMainWindow();
    // Two separate states: the panel's stopped flag is already set here, while the global
    // BreakPoint turns true only when a value changes.
    EXPECT_TRUE(w->stopped) << "shown stopped at once";
    EXPECT_TRUE(patch->NeedCalcBreakPoints);
    EXPECT_FALSE(TarvoSettings.BreakPoint) << "nothing halts while the value stays";
    patch->Process(false);
    EXPECT_FALSE(TarvoSettings.BreakPoint);

    std::vector<std::string> told;
    // The replacement captures a local vector, so the old callback must be back before the test
    // can leave early.
    const auto keptInfo = ModuleServices().InfoLine;
    ModuleServices().InfoLine = [&](const std::string& AText, int32_t, int32_t) { told.push_back(AText); };
    change(0.2f);
    patch->Process(false);
    EXPECT_TRUE(TarvoSettings.BreakPoint) << "the change halts";
    // Served twice so that a repeated message would show up in the list.
    test::ServeMainWindow();
    test::ServeMainWindow();
    ModuleServices().InfoLine = keptInfo;
    EXPECT_EQ(told, std::vector<std::string>{tarvo::Translate("cmd_break_point")}) << "told once in the information line";
    EXPECT_EQ(patch->LastBlockEnd(), beAbandoned) << "right after the module that changed";
    EXPECT_EQ(w->Lines().size(), before + 1);
    // The engine step returns at once while halted: the device callback never waits.
    auto step = std::async(std::launch::async, [&] { return form->Process(); });
    // Run on another thread, a blocking step shows as a timeout instead of stopping the test here.
    ASSERT_EQ(step.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(step.get()) << "the block is held";

    w->ContinueFromBreakPoint();
    EXPECT_FALSE(TarvoSettings.BreakPoint);
    // The value is still 0.2, so this block runs to its end; the break point stays set, and 0.3
    // halts again.
    patch->Process(false);
    EXPECT_EQ(patch->LastBlockEnd(), beDone);
    change(0.3f);
    patch->Process(false);
    EXPECT_TRUE(TarvoSettings.BreakPoint) << "the next change halts again";
    // Closing the window of a halted monitor resumes at once.
    w->doOnMonitorClose();
    // The halt ends before the main queue is served, but the panel is freed by the next call: w
    // must not be used after it.
    EXPECT_FALSE(TarvoSettings.BreakPoint);
    test::ServeMainWindow();
    EXPECT_TRUE(Group().WireMonitorPanelsList.empty()) << "freed through the main queue";
    EXPECT_FALSE(patch->NeedCalcBreakPoints);
}

TEST_F(WireMonitorTest, WithoutGodModeThereIsNoBreakPoint) {
    ExpertPolicy.GodMode = false;
    TEVT ev(nullptr, 1);
    TuWireMonitorPanel* w = Watch(&ev);
    EXPECT_EQ(w->BreakPoint, nullptr);
    EXPECT_EQ(w->ContinueBtn, nullptr);
    ev.Pvalue[0] = 4;
    // The new value is still listed, but with no break point the pass answers false.
    EXPECT_FALSE(Group().ProcessWireMonitorGroup());
    EXPECT_EQ(w->Lines().size(), 1u);
}

} // namespace
} // namespace tarvo
