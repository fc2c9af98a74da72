// The filter modules: the simple (326), one-pole (496) and biquad (425)
// filters against their kernels designed directly, the design deferred to
// the next block, the gain, the blow-up guard, the response curve, the
// selector mappings and the mouse, the saved patch; and the response panel
// drawn offscreen (selectors, captions, opacity, hit test).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/dsp/uDspIIRFilter.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uMix.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/pgAudioFilter.h"
#include "tests/engine/PanelTestSupport.h"
#include "tests/modules/AudioEffectsTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

using dsp::TdspCookFilter;
using dsp::TdspIIRFilter;
using dsp::TdspOnePoleFilter;

class AudioFilters : public AudioEffectsTest, public TPatchFixture {
  protected:
    void TearDown() override {
        ClosePatch();
        AudioEffectsTest::TearDown();
    }
    TpgFilterBase* MakeFilter(int32_t Num, int32_t Channels = 2) {
        auto* m = dynamic_cast<TpgFilterBase*>(Make(Num, Channels));
        EXPECT_NE(m, nullptr) << Num;
        return m;
    }
    std::vector<std::vector<float>> Run(TpgFilterBase* M, int32_t Samples, const TSignal& S) {
        return RunJacks(M, M->input, M->output, Samples, S);
    }
    static TdspIIRFilter& Kernel(TpgFilterBase* M, int32_t C) { return *M->ChannelDSP<TFilterChannel>(C)->K; }
    static float Value(TuModule* M, const std::string& Capt) { return ByCaption(M, Capt)->EVT->GetValue(); }
    // What Run gives for channel 0 when the same signal goes through K.
    std::vector<float> Through(TdspIIRFilter& K, int32_t Samples, const TSignal& S, float Gain) {
        std::vector<float> in(static_cast<size_t>(Block)), out;
        for (int32_t s = 0; s < Samples; s += Block) {
            for (int32_t i = 0; i < Block; ++i)
                in[size_t(i)] = S(s + i, 0);
            std::vector<float> o(static_cast<size_t>(Block));
            K.Process(in.data(), o.data(), Gain, Block);
            out.insert(out.end(), o.begin(), o.end());
        }
        return out;
    }
};

TEST_F(AudioFilters, SimpleFilterRunsItsCookbookDesignFromTheNextBlock) {
    TpgFilterBase* m = MakeFilter(326);
    ASSERT_NE(m, nullptr);
    Item(m, "type", dsp::cftPeaking);
    Set(m, "freq", 1200);
    Set(m, "Q", 3);
    Set(m, "shelf gain", 9);
    Set(m, "gain", -6);
    // The design waits for the block: the kernels are still the start's.
    EXPECT_TRUE(m->GetCoeffChanged());
    const dsp::TFilterCoeffs before = Kernel(m, 1).Coeffs();
    TdspCookFilter start;
    start.CalcFilterCoeffs(dsp::cftLowPass, 200, 0.6f, 0);
    EXPECT_EQ(before.a0, start.a0);

    TdspCookFilter ref;
    ref.CalcFilterCoeffs(dsp::cftPeaking, 1200, 3, 9);
    const auto out = Run(m, 640, Noise(0.5f));
    EXPECT_FALSE(m->GetCoeffChanged());
    const auto want = Through(ref, 640, Noise(0.5f), DBToGain(-6));
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(out[0][i], want[i]) << i;
    EXPECT_EQ(m->CurveCoeffs().b1, ref.b1);
    // Each channel keeps its own state.
    EXPECT_NE(out[1][100], out[0][100]);
}

// New kernels from a channel-count change take the current design at the
// next block, not their start design.
TEST_F(AudioFilters, KernelsOfNewChannelsTakeTheCurrentDesign) {
    TpgFilterBase* m = MakeFilter(326, 1);
    Item(m, "type", dsp::cftHighPass);
    Set(m, "freq", 3000);
    m->Process();
    m->nbChannels = 3;
    m->nbChannelsChanged();
    m->Process();
    TdspCookFilter ref;
    ref.CalcFilterCoeffs(dsp::cftHighPass, 3000, Value(m, "Q"), 0);
    ASSERT_NE(m->ChannelDSP<TFilterChannel>(2), nullptr);
    EXPECT_EQ(Kernel(m, 2).a1, ref.a1);
    EXPECT_EQ(Kernel(m, 2).b2, ref.b2);
}

TEST_F(AudioFilters, GainIsExactAtZeroAndStopsAboveTheMutingLevel) {
    TpgFilterBase* m = MakeFilter(496, 1);
    EXPECT_EQ(m->GetCoeffAmplitude(), 1.0f);
    Set(m, "gain", -80);
    EXPECT_NEAR(m->GetCoeffAmplitude(), 1e-4f, 1e-9f);
    Set(m, "gain", -90); // below the fader's range
    EXPECT_EQ(Value(m, "gain"), -80);
    EXPECT_GT(m->GetCoeffAmplitude(), 0);
}

TEST_F(AudioFilters, LentInletStaysAndEmptyInletLeavesTheState) {
    TpgFilterBase* m = MakeFilter(326, 1);
    m->Process();
    TEVT& in = *m->input[0]->EVT;
    FillBlock(in, 0, Block, Sine(0.8f, 300), 0);
    std::vector<float> kept(in.Pvalue, in.Pvalue + Block);
    m->Process();
    EXPECT_EQ(std::vector<float>(in.Pvalue, in.Pvalue + Block), kept);
    const float y1 = Kernel(m, 0).y1;
    in.setLen(0);
    m->Process();
    EXPECT_EQ(m->output[0]->EVT->Flen, 0);
    EXPECT_EQ(Kernel(m, 0).y1, y1);
}

// The guard's own reading, over lengths that fill its eight lanes or not:
// one sample out of bounds anywhere fails the block, the bound itself passes.
TEST(FilterBlockSound, AnySampleOutOfBoundsAnywhereFailsTheBlock) {
    const float bad[] = {NAN, -NAN, INFINITY, -INFINITY, 50.000004f, -51, 1e30f};
    const float good[] = {50, -50, 0, -0.0f, 1e-40f};
    std::vector<float> block(70, 0.25f);
    for (int32_t n = 0; n <= 70; ++n) {
        EXPECT_TRUE(FilterBlockSound(block.data(), n)) << n;
        for (int32_t at = 0; at < n; ++at) {
            for (float v : bad) {
                block[size_t(at)] = v;
                EXPECT_FALSE(FilterBlockSound(block.data(), n)) << n << " " << at << " " << v;
            }
            for (float v : good) {
                block[size_t(at)] = v;
                EXPECT_TRUE(FilterBlockSound(block.data(), n)) << n << " " << at << " " << v;
            }
            block[size_t(at)] = 0.25f;
        }
    }
}

// The guard looks at every sample of the block and at both signs.
TEST_F(AudioFilters, BlowUpGuardSilencesTheChannelAndClearsItsKernel) {
    struct TCase {
        const char* What;
        float B1, B2;
        int32_t At;
        float First;
    } cases[] = {
        {"first sample above 50", 0, 0, 0, 80},
        {"large negative first sample", 0, 0, 0, -80},
        {"not a number", 0, 0, 0, NAN},
        {"negative runaway", 1.2f, 0, 0, -1}, // y = x - 1.2 y1 alternates and grows
        // y = x - 1.69 y2 from an even sample: the odd samples, the block's
        // last among them, stay 0 while the even ones grow past 50.
        {"runaway inside the block", 0, 1.69f, 10, 1},
    };
    for (const TCase& c : cases) {
        TpgFilterBase* m = MakeFilter(425, 2);
        Set(m, "B1", c.B1);
        Set(m, "B2", c.B2);
        const auto run = Run(m, Block, [&](int32_t n, size_t ch) {
            return ch == 0 ? (n == c.At ? c.First : c.At ? 0.0f : 0.1f) : 0.1f;
        });
        for (float v : run[0])
            ASSERT_EQ(v, SilenceValue) << c.What;
        EXPECT_EQ(Kernel(m, 0).y1, 0) << c.What;
        EXPECT_EQ(Kernel(m, 0).x1, 0) << c.What;
        if (c.B1 == 0 && c.B2 == 0) {
            EXPECT_NEAR(run[1][5], 0.1f, 1e-6) << c.What; // the other channel goes on
        }
    }
}

TEST_F(AudioFilters, BiquadCoefficientsUseTheDenominatorSign) {
    TpgFilterBase* m = MakeFilter(425, 1);
    // Defaults pass the input; only "gain" scales it.
    Set(m, "gain", -6);
    auto out = Run(m, Block, Sine(0.5f, 440));
    for (int32_t i = 1; i < Block; ++i)
        ASSERT_FLOAT_EQ(out[0][size_t(i)], DBToGain(-6) * Sine(0.5f, 440)(i, 0)) << i;
    Set(m, "gain", 0);
    Set(m, "A0", 0);
    Set(m, "A1", 1);
    out = Run(m, 2 * Block, Sine(0.5f, 440));
    for (int32_t i = 1; i < 2 * Block; ++i)
        ASSERT_NEAR(out[0][size_t(i)], Sine(0.5f, 440)(i - 1, 0), 1e-6) << i;
    m = MakeFilter(425, 1);
    Set(m, "B1", -0.5f);
    out = Run(m, Block, [](int32_t n, size_t) { return n == 0 ? 1.0f : 0.0f; });
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(out[0][size_t(i)], std::pow(0.5f, float(i))) << i;
    // A non-finite coefficient is refused once traced; the last one stays.
    ByCaption(m, "B1")->EVT->Pvalue[0] = NAN;
    m->CallBack(m, MsgControl, idFilterCoeffs, 0);
    Run(m, Block, Constant(0));
    EXPECT_EQ(Kernel(m, 0).b1, 0.5f);
    EXPECT_TRUE(Traced("B1"));
}

TEST_F(AudioFilters, ResponseCurveFollowsBinsSizeAndRange) {
    TpgFilterBase* m = MakeFilter(425, 1);
    TuFilterPanel* p = m->Panel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->SelectorCount(), 0);
    EXPECT_EQ(p->Size(), 256);
    Set(m, "bins size", 32);
    m->Process();
    m->TraceFunction();
    EXPECT_EQ(p->Size(), 32);
    EXPECT_EQ(m->PlotBins->EVT->Flen, 32);
    for (int32_t i = 0; i < 32; ++i) {
        EXPECT_FLOAT_EQ(p->TabY[i], 0.5f) << i; // the identity: 0 dB
        EXPECT_EQ(m->PlotBins->EVT->Pvalue[i], p->TabY[i]);
    }
    // A 1-pole low pass: the curve falls from 0 dB to the cut-off and beyond.
    TpgFilterBase* lp = MakeFilter(496, 1);
    Set(lp, "freq", 1000);
    lp->Process();
    lp->TraceFunction();
    TuFilterPanel* q = lp->Panel();
    EXPECT_NEAR(q->TabY[0], 0.5f, 1e-3);
    for (int32_t i = 1; i < q->Size(); ++i)
        ASSERT_LE(q->TabY[i], q->TabY[i - 1]) << i;
    EXPECT_LT(q->TabY[q->Size() - 1], 0.5f - 0.1f * std::log(10.0f)); // below -20 dB near Nyquist
}

TEST_F(AudioFilters, SimpleFilterSelectorMappings) {
    TpgFilterBase* m = MakeFilter(326, 1);
    // The start: the middle of the axis at Q 0.6.
    EXPECT_NEAR(Value(m, "freq"), 488.5f, 0.5f);
    EXPECT_FLOAT_EQ(Value(m, "Q"), 0.6f);
    EXPECT_EQ(ByCaption(m, "freq")->DefaultValue, 200);
    // Left edge: the drag stops at 50 Hz for the four Q types; a typed 20 Hz
    // stays, and only low pass, band pass and notch design at 50 Hz.
    m->SetCoeffs(0, 1);
    EXPECT_FLOAT_EQ(Value(m, "freq"), 50);
    EXPECT_FLOAT_EQ(Value(m, "Q"), 400);
    Item(m, "type", dsp::cftHighPass);
    m->SetCoeffs(0, 0.5f);
    EXPECT_FLOAT_EQ(Value(m, "freq"), 50);
    EXPECT_NEAR(Value(m, "Q"), 0.3f + 399.7f / 64, 1e-3); // Y^6
    Set(m, "freq", 20);
    m->Process();
    EXPECT_FLOAT_EQ(Value(m, "freq"), 20);
    TdspCookFilter hp20;
    hp20.CalcFilterCoeffs(dsp::cftHighPass, 20, Value(m, "Q"), 0);
    EXPECT_EQ(Kernel(m, 0).a1, hp20.a1);
    // Shelves and peaking: vertical is the gain, or Q with Shift.
    Item(m, "type", dsp::cftPeaking);
    const float q = Value(m, "Q");
    for (auto [y, g] : {std::pair{1.0f, 48.0f}, {0.5f, 0.0f}, {0.0f, -48.0f}}) {
        m->SetCoeffs(0.3f, y);
        EXPECT_FLOAT_EQ(Value(m, "shelf gain"), g) << y;
        EXPECT_EQ(Value(m, "Q"), q);
    }
    TarvoSettings.ShiftPressed = true;
    m->SetCoeffs(0.3f, 0.8f);
    TarvoSettings.ShiftPressed = false;
    EXPECT_NE(Value(m, "Q"), q);
    // The selector after the design: top for +48 dB; mid-height for equal Q ranges.
    m->SetCoeffs(0.5f, 1);
    m->Process();
    EXPECT_NEAR(m->Panel()->Selectors[0].X, 0.5f, 1e-5);
    EXPECT_NEAR(m->Panel()->Selectors[0].Y, 0, 1e-6);
    Item(m, "type", dsp::cftLowPass);
    Set(m, "range Q min", 2);
    Set(m, "range Q max", 2);
    m->Process();
    EXPECT_FLOAT_EQ(m->Panel()->Selectors[0].Y, 0.5f);

    // The one-pole module moves along the middle line, its vertical ignored.
    TpgFilterBase* o = MakeFilter(496, 1);
    EXPECT_NEAR(Value(o, "freq"), 488.5f, 0.5f);
    o->SetCoeffs(0, 1);
    EXPECT_FLOAT_EQ(Value(o, "freq"), 20);
    o->Process();
    EXPECT_FLOAT_EQ(o->Panel()->Selectors[0].Y, 0.5f);
    EXPECT_NEAR(o->Panel()->Selectors[0].X, 0, 1e-6);
}

TEST_F(AudioFilters, MouseMovesAndRecordedGesturesMoveTheParameters) {
    TpgFilterBase* m = MakeFilter(326, 1);
    TuFilterPanel* p = m->Panel();
    p->SetEditEnabled(true);
    m->MouseXPos->SetValue(0.5f, false);
    m->MouseYPos->SetValue(0, false); // the top: Q at its maximum
    const float f = Value(m, "freq");
    m->MousePressed->SetValue(0, false);
    m->CallBack(p, MsgControl, p->CallBackID, ncMouseMove);
    EXPECT_FLOAT_EQ(Value(m, "Q"), 0.6f); // button up: nothing
    m->MousePressed->SetValue(1, false);
    m->CallBack(p, MsgControl, p->CallBackID, ncMouseMove);
    EXPECT_FLOAT_EQ(Value(m, "Q"), 400);
    EXPECT_NEAR(Value(m, "freq"), f, 1e-3);
    // Playback: X and Y from the bottom.
    p->SetRecordedValue(0, 0, 0);
    EXPECT_FLOAT_EQ(Value(m, "freq"), 50);
    EXPECT_FLOAT_EQ(Value(m, "Q"), 0.3f);
    TpgFilterBase* o = MakeFilter(496, 1);
    o->Panel()->SetRecordedValue(1, 0.2f, 0);
    EXPECT_NEAR(Value(o, "freq"), 22490, 1); // the axis's right edge
}

// Presets keep the panel's parameters under the panel's preset id.
TEST_F(AudioFilters, PresetsRestoreFrequencyAndQ) {
    TpgFilterBase* m = MakeFilter(326, 1);
    Set(m, "freq", 900);
    Set(m, "Q", 5);
    TuMemIniFile ini("");
    m->SavePreset(ini, "P", 0);
    EXPECT_FLOAT_EQ(float(ini.ReadFloat("P" + m->Panel()->PresetUIDStr, "F", 0)), 900);
    Set(m, "freq", 100);
    Set(m, "Q", 1);
    m->LoadPreset(ini, "P", 0, 0, 0);
    EXPECT_FLOAT_EQ(Value(m, "freq"), 900);
    EXPECT_FLOAT_EQ(Value(m, "Q"), 5);
}

// The main thread drags "freq" while the processing thread runs blocks:
// every design comes from whole published values (checked by TSan), and the
// last drag is what the kernels hold.
TEST_F(AudioFilters, DragRacingProcessingEndsOnTheLastValue) {
    TpgFilterBase* m = MakeFilter(326, 2);
    FillBlock(*m->input[0]->EVT, 0, Block, Sine(0.3f, 500), 0);
    FillBlock(*m->input[1]->EVT, 0, Block, Sine(0.3f, 700), 1);
    std::atomic<bool> stop{false};
    std::thread engine([&] {
        while (!stop.load())
            m->Process();
    });
    for (int i = 0; i <= 2000; ++i) {
        m->SetCoeffs(float(i % 100) / 100, 0.3f);
        if (i % 50 == 0) Drain(qtMain);
    }
    stop = true;
    engine.join();
    m->Process();
    TdspCookFilter ref;
    ref.CalcFilterCoeffs(dsp::cftLowPass, Value(m, "freq"), Value(m, "Q"), 0);
    EXPECT_EQ(Kernel(m, 1).a0, ref.a0);
    EXPECT_EQ(Kernel(m, 1).b1, ref.b1);
    EXPECT_EQ(m->CurveCoeffs().b1, ref.b1);
}

TEST_F(AudioFilters, PatchOfFiltersSavesTheSameAfterALoad) {
    OpenPatch({RegisterAudioOperatorModules});
    TuModule* s = patch->AddModule(326, 0, 0, "", "", false, 2);
    TuModule* o = patch->AddModule(496, 0, 0, "", "", false, 1);
    TuModule* b = patch->AddModule(425, 0, 0, "", "", false, 3);
    ASSERT_TRUE(s && o && b);
    Item(s, "type", dsp::cftHighShelf);
    Set(s, "freq", 3000);
    Set(s, "shelf gain", -12);
    Item(o, "type", dsp::opfHighPass);
    Set(o, "freq", 90);
    Set(b, "A2", 0.25f);
    Set(b, "B2", 0.1f);
    TuMemIniFile first(""), second("");
    patch->SavePatchData(first, "PATCH");
    ASSERT_TRUE(patch->LoadPatchData(first, "PATCH"));
    ASSERT_EQ(patch->TabModulesLength(), 3);
    auto* ls = dynamic_cast<TpgFilterBase*>(patch->findModuleByIndex(0));
    auto* lb = dynamic_cast<TpgFilterBase*>(patch->findModuleByIndex(2));
    ASSERT_TRUE(ls && lb);
    EXPECT_EQ(ls->nbChannels, 2);
    EXPECT_EQ(lb->nbChannels, 3);
    // The loaded values are what the next block designs and what the curve shows.
    TdspCookFilter ref;
    ref.CalcFilterCoeffs(dsp::cftHighShelf, 3000, 0.6f, -12);
    EXPECT_EQ(ls->CurveCoeffs().a0, ref.a0);
    ls->Process();
    EXPECT_EQ(Kernel(ls, 1).a0, ref.a0);
    lb->Process();
    EXPECT_EQ(Kernel(lb, 2).b2, -0.1f);
    patch->SavePatchData(second, "PATCH");
    EXPECT_EQ(first.GetHash(), second.GetHash());
    ClosePatch();
}

// ---- the panel on screen ----

class FilterPanel : public PanelTest {
  protected:
    // A panel of the player at (20, 20), 204 x 104, a 2-pixel border and no
    // caption: its working area is 200 x 100 from (22, 22).
    TuFilterPanel* NewPanel(int32_t N) {
        auto* p = new TuFilterPanel(Host, 20, 20, 204, 104, N);
        p->FModuleParent = Player;
        p->SetBorderWidth(2);
        p->SetShowCaption(false);
        p->SetBackColor(claWhite);
        p->SetVisible(true);
        for (int32_t i = 0; i < p->Size(); ++i)
            p->TabY.Set(i, 0); // the curve at the bottom, away from the selectors
        return p;
    }
    static TPointF Centre(float X, float Y) { return {22 + 200 * X, 22 + 100 * Y}; }
};

TEST_F(FilterPanel, SelectorsCaptionsAndColours) {
    TuFilterPanel* one = NewPanel(1);
    EXPECT_EQ(one->Selectors[0].caption, "");
    EXPECT_TRUE(one->Selectors[0].enabled);
    EXPECT_EQ(one->GetSelectorColor(0), one->SelectorsColor);
    one->CreateSettings();
    EXPECT_FALSE(one->SettingNameExists("selector low cut color"));
    EXPECT_TRUE(one->SettingNameExists("show selectors"));
    EXPECT_FALSE(one->SettingNameExists("cursor color"));
    TuFilterPanel* eight = NewPanel(8);
    std::vector<std::string> caps;
    for (const TFilterSelector& s : eight->Selectors)
        caps.push_back(s.caption);
    EXPECT_EQ(caps, (std::vector<std::string>{"L", "H", "1", "2", "3", "4", "5", "6"}));
    EXPECT_FALSE(eight->Selectors[1].enabled);
    EXPECT_EQ(eight->GetSelectorColor(0), eight->SelectorsLowCutColor);
    EXPECT_EQ(eight->GetSelectorColor(1), eight->SelectorsHiSelfColor);
    EXPECT_EQ(eight->GetSelectorColor(5), eight->SelectorsColor);
    eight->CreateSettings();
    EXPECT_TRUE(eight->SettingNameExists("selector hi self color"));
    // Playback on a panel of a module that is no filter moves nothing.
    const float before = one->TabY[1];
    one->SetRecordedValue(1, 0.7f, 0);
    EXPECT_EQ(one->TabY[1], before);
}

TEST_F(FilterPanel, HitTestWithinTenPixelsAndTiesToTheLowerIndex) {
    TuFilterPanel* p = NewPanel(3);
    p->SetSelector(0, 0.5f, 0.5f);
    p->SetSelector(1, 0.5f, 0.5f);
    p->SetSelector(2, 0.2f, 0.2f);
    const float w = p->FWidth, h = p->GetHeight();
    EXPECT_EQ(p->GetSelectedEQ(0.5f, 0.5f), 0); // a tie
    EXPECT_EQ(p->GetSelectedEQ(0.5f + 9.9f / w, 0.5f), 0);
    EXPECT_EQ(p->GetSelectedEQ(0.5f, 0.5f + 10.1f / h), -1);
    EXPECT_EQ(p->GetSelectedEQ(0.21f, 0.2f), 2);
    p->SelectorsEnabled = 0; // hidden selectors still answer
    EXPECT_EQ(p->GetSelectedEQ(0.21f, 0.2f), 2);
    EXPECT_EQ(NewPanel(0)->GetSelectedEQ(0.5f, 0.5f), -1);
}

TEST_F(FilterPanel, PaintsSelectorsOverTheCurveAtTheirOpacity) {
    TuFilterPanel* p = NewPanel(2);
    p->SelectorsLowCutColor = 0xFFFF0000;
    p->SelectorsHiSelfColor = 0xFF0000FF;
    p->SetSelector(0, 0.25f, 0.3f);
    p->SetSelector(1, 0.75f, 0.3f); // disabled: 40 % of the panel's opacity
    auto shot = Shot();
    const TPointF a = Centre(0.25f, 0.3f), b = Centre(0.75f, 0.3f);
    EXPECT_TRUE(Near(0xFFFF0000, uitest::At(*shot, int(a.X), int(a.Y)), 8));
    // 40 % blue over white.
    EXPECT_TRUE(Near(0xFF9999FF, uitest::At(*shot, int(b.X), int(b.Y)), 12));
    // Just outside the shrunk circle (14 - 4 = 10 pixels across) is background.
    EXPECT_TRUE(Near(claWhite, uitest::At(*shot, int(a.X) + 7, int(a.Y)), 8));
    // "show selectors" off: only the curve.
    p->SelectorsEnabled = 0;
    p->uFullPaint();
    shot = Shot();
    EXPECT_TRUE(Near(claWhite, uitest::At(*shot, int(a.X), int(a.Y)), 8));
}

TEST_F(FilterPanel, CaptionsDrawInTheFontColour) {
    TuFilterPanel* p = NewPanel(8);
    p->SelectorsSize = 40;
    p->SelectorsFontSize = 0.8f;
    p->ShowSelectorCaption = LongBoolTrue;
    p->SelectorsLowCutColor = 0xFF000000;
    p->SelectorsFontColor = 0xFFFFFFFF;
    p->SetSelector(0, 0.5f, 0.5f);
    auto shot = Shot();
    const TPointF c = Centre(0.5f, 0.5f);
    int white = 0, black = 0;
    for (int y = int(c.Y) - 10; y <= int(c.Y) + 10; ++y)
        for (int x = int(c.X) - 10; x <= int(c.X) + 10; ++x) {
            const uitest::Rgba px = uitest::At(*shot, x, y);
            white += px.R > 200 && px.G > 200 && px.B > 200;
            black += px.R < 50 && px.G < 50 && px.B < 50;
        }
    EXPECT_GT(white, 10); // the "L"
    EXPECT_GT(black, 100);
}

} // namespace
} // namespace tarvo::testing
