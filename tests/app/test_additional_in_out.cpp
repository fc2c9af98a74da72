// Add In and Add Out: the strip each adds to its rack and takes away again,
// the channels and MIDI moved between strip and patch through the gain ramp,
// a strip with fewer channels than the module, and a patch outside a rack.
#include <cmath>

#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/model/uMix.h"
#include "tests/app/DocumentTestSupport.h"

namespace tarvo::test {
namespace {

class AdditionalInOut : public OneRackTest {
  protected:
    TuModule* Make(int32_t ANum, int32_t AChannels) {
        return P->AddModule(ANum, 10, 10, "", "", false, AChannels);
    }
    static TuRackInOutPanel* Strip(const std::unique_ptr<TuRackStripIntf>& S) {
        return dynamic_cast<TuRackInOutPanel*>(S.get());
    }
    static TEVT& Ev(TuModule* M, int32_t T) { return *M->TabFader(T).Control->EVT; }
    static void Fill(TEVT& E, float V) {
        E.setLen(EVTBlockSize());
        for (int32_t i = 0; i < E.Flen; ++i)
            E.Pvalue[i] = V;
    }
};

TEST_F(AdditionalInOut, AddInBringsItsStripsChannelsAndMidiWithSilenceBeyondThem) {
    TuModule* m = Make(313, 4);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Add In");
    ASSERT_GE(m->LengthTabFaders, 6); // 4 channels, "midi", "gain", then settings lines
    EXPECT_EQ(m->TabFader(0).Control->GetCaption(), "audio 1");
    EXPECT_TRUE(m->TabFader(3).TerminalOut);
    EXPECT_EQ(m->TabFader(4).Control->GetCaption(), "midi");
    EXPECT_EQ(m->TabFader(5).Control->GetCaption(), "gain");
    EXPECT_TRUE(m->TabFader(5).TerminalIn);

    ASSERT_EQ(Rack->InDevices.size(), 2u);
    TuRackInOutPanel* s = Strip(Rack->InDevices[1]);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->IsAdditional);
    EXPECT_EQ(s->GetCaption(), "add in");
    EXPECT_EQ(s->FModuleParent, m);

    s->SetNbVuMeter(2, 0); // the strip's devices give two channels
    ASSERT_EQ(s->BusCount(), 2);
    Fill(*s->AudioBus(0), 0.5f);
    Fill(*s->AudioBus(1), -0.25f);
    s->GlobalMIDI.Open().len = 2;
    s->GlobalMIDI.Open().payload[0].midi = {0, 0x90, 60, 100};
    s->GlobalMIDI.Open().payload[1].midi = {0, 0x80, 60, 0};
    m->Process();
    EXPECT_FLOAT_EQ(Ev(m, 0).Pvalue[0], 0.5f);
    EXPECT_FLOAT_EQ(Ev(m, 1).Pvalue[EVTBlockSize() - 1], -0.25f);
    for (int32_t c : {2, 3}) {
        ASSERT_EQ(Ev(m, c).Flen, EVTBlockSize());
        EXPECT_NEAR(Ev(m, c).Pvalue[0], 0, 1e-6) << c;
    }
    TEVT& midi = Ev(m, 4);
    ASSERT_EQ(midi.Flen, 2);
    EXPECT_EQ(midi.GetMIDIArrayValue(0)->Msg, 0x90);
    EXPECT_EQ(midi.GetMIDIArrayValue(1)->Data1, 60);
    s->GlobalMIDI.Open().len = 0;
    m->Process();
    EXPECT_EQ(Ev(m, 4).Flen, 0);
}

TEST_F(AdditionalInOut, TheGainRampsSampleBySampleExceptRightAfterActivation) {
    TuModule* m = Make(313, 1);
    TuRackInOutPanel* s = Strip(Rack->InDevices[1]);
    s->SetNbVuMeter(1, 0);
    Fill(*s->AudioBus(0), 1.0f);
    Block();        // no longer just activated
    Set(m, 2, -84); // "gain": 0 dB to silence, at once in this thread
    m->Process();
    const TEVT& a = Ev(m, 0);
    const int32_t n = EVTBlockSize();
    ASSERT_EQ(a.Flen, n);
    EXPECT_GT(a.Pvalue[0], 0.999f); // from where the gain was, not at once
    EXPECT_NEAR(a.Pvalue[n - 1], std::pow(0.9995f, float(n)), 1e-3);
    for (int32_t i = 1; i < n; ++i)
        ASSERT_LT(a.Pvalue[i], a.Pvalue[i - 1]) << i;

    // Just activated: the new gain stands at once.
    Set(m, 2, 0);
    P->SetJustActivated();
    m->Process();
    EXPECT_FLOAT_EQ(Ev(m, 0).Pvalue[0], 1.0f);
    EXPECT_FLOAT_EQ(Ev(m, 0).Pvalue[n - 1], 1.0f);
}

TEST_F(AdditionalInOut, AddOutFillsItsStripAndDropsChannelsBeyondIt) {
    TuModule* m = Make(115, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Add Out");
    EXPECT_TRUE(m->TabFader(0).TerminalIn);
    ASSERT_EQ(Rack->OutDevices.size(), 2u);
    TuRackInOutPanel* s = Strip(Rack->OutDevices[1]);
    EXPECT_EQ(s->GetCaption(), "add out");
    s->SetNbVuMeter(1, 0);
    Fill(Ev(m, 0), 0.75f);
    Fill(Ev(m, 1), 0.5f); // no such channel on the strip
    TEVT& midi = Ev(m, 2);
    midi.setLen(1);
    midi.SetMIDIArrayValue(0, {1, 0xB0, 7, 64});
    s->GlobalMIDI.Open().len = 1; // already there from the rack's own patches
    m->Process();
    ASSERT_EQ(s->BusCount(), 1);
    EXPECT_FLOAT_EQ(s->AudioBus(0)->Pvalue[0], 0.75f);
    ASSERT_EQ(s->GlobalMIDI.Open().len, 2);
    EXPECT_EQ(s->GlobalMIDI.Open().payload[1].midi.Msg, 0xB0);
    EXPECT_EQ(s->GlobalMIDI.Open().payload[1].midi.Data2, 64);
}

TEST_F(AdditionalInOut, WithoutChannelsOnlyMidiAndTheStripLeavesWithTheModule) {
    TuModule* none = Make(313, 0);
    EXPECT_EQ(none->TabFader(0).Control->GetCaption(), "midi");
    EXPECT_EQ(none->findFaderByCaption("gain"), nullptr);
    TuModule* second = Make(313, 2);
    ASSERT_EQ(Rack->InDevices.size(), 3u);
    TuRackStripIntf* kept = Rack->InDevices[2].get();
    TuRackStripIntf* main = Rack->InDevices[0].get();
    ASSERT_TRUE(P->delModule(none));
    ASSERT_EQ(Rack->InDevices.size(), 2u);
    EXPECT_EQ(Rack->InDevices[0].get(), main);
    EXPECT_EQ(Rack->InDevices[1].get(), kept);
    ASSERT_TRUE(P->delModule(second));
    EXPECT_EQ(Rack->InDevices.size(), 1u);
}

TEST_F(AdditionalInOut, TheStripIsSavedWithTheModuleAndAPatchOutsideARackHasNone) {
    TuModule* m = Make(313, 2);
    Strip(Rack->InDevices[1])->SetCaption("drums");
    TuMemIniFile ini("");
    m->SaveData(ini, "M1");
    EXPECT_TRUE(ini.SectionExists("M1-DEVICES"));
    // Through a rack file: the opened rack gets the module and its strip back.
    ASSERT_TRUE(Rack->doSaveName(Dir + "/add.rack", false));
    TuRack* copy = Main().AddEmptyRack();
    ASSERT_TRUE(copy->OpenName(Dir + "/add.rack", true));
    ASSERT_EQ(copy->InDevices.size(), 2u);
    EXPECT_EQ(Strip(copy->InDevices[1])->GetCaption(), "drums");
    EXPECT_EQ(Rack->InDevices.size(), 2u);

    TuPatch loose(nullptr);
    TuModule* lone = loose.AddModule(313, 0, 0, "", "", false, 2);
    ASSERT_NE(lone, nullptr);
    EXPECT_TRUE(Traced(tarvo::Translate("error_additional_not_allowed")));
    lone->Process(); // nothing to move, nothing to fail
    EXPECT_EQ(Rack->InDevices.size(), 2u);
}

} // namespace
} // namespace tarvo::test
