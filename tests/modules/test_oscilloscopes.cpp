// The oscilloscope modules: the data scope's window length, auto scaling,
// range correction and colours; the audio scope's scrolling window and its
// zero-crossing capture (four periods, the bound, a signal that never
// completes); the XY scope's pixel mapping, pairing, afterglow and point cap.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uSetEngineFormat.h"
#include "modules/audio/pgDrawOscilloscope.h"
#include "tests/engine/PanelTestSupport.h"
#include "tests/support/keep_globals.h"

namespace tarvo::testing {
namespace {

class Oscilloscopes : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        KeepEngineFormat(Kept);
        SetEngineFormat(48000.0, 128);
    }
    TKeptGlobals Kept;
    template <class M> M* Make(int32_t Num, int32_t Q1 = -1) {
        std::vector<TModuleKind> k;
        OscilloscopeKinds(k);
        for (const TModuleKind& kind : k)
            if (kind.Num == Num) return dynamic_cast<M*>(kind.Create(Patch, 0, 0, Q1, -1));
        ADD_FAILURE() << Num;
        return nullptr;
    }
    static void Set(TuFader* F, std::initializer_list<float> V) {
        F->EVT->setLen(int32_t(V.size()));
        int32_t i = 0;
        for (float v : V)
            F->EVT->Pvalue[i++] = v;
    }
    static void Call(TuModule* M, intptr_t Id) { M->CallBack(nullptr, MsgControl, Id, 0); }
    // The entries of ring 1 from the oldest shown to the newest.
    static std::vector<float> Shown(TuOscilloscopePanel* p) {
        std::vector<float> v;
        TScopeBuffer* b = p->Buffer(1);
        for (int32_t i = p->GetQueueCount(1); i >= 1; --i)
            v.push_back(b->GetDataAtPos(b->WritePos() - i));
        return v;
    }
};

TEST_F(Oscilloscopes, DataScopeWindowInputsAndColours) {
    auto* m = Make<TpgPanel_Oscilloscope_Data>(672, 3);
    ASSERT_NE(m, nullptr);
    TuOscilloscopePanel* p = m->Panel();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->GetVisible());
    EXPECT_EQ(m->GetQueueSize(), 375); // one second of 128-sample blocks at 48 kHz
    m->Process();
    EXPECT_EQ(p->Buffer(1)->Size(), 375);
    EXPECT_EQ(p->NbBuffers, 3);
    for (const char* c : {"value 1", "value 2", "value 3"})
        EXPECT_NE(m->findFaderByCaption(c), nullptr) << c;
    EXPECT_EQ(m->findFaderByCaption("value 4"), nullptr);
    EXPECT_EQ(m->Couleur->EVT->Flen, 3);

    // "color" recolours the traces, except while a document loads.
    m->Couleur->EVT->SetColorArrayValue(1, 0xFF00FF00);
    TarvoSettings.LoadingOrSaving = true;
    Call(m, TpgPanel_Oscilloscope_Data::idColor);
    EXPECT_NE(p->PixelColor[1], 0xFF00FF00u);
    TarvoSettings.LoadingOrSaving = false;
    Call(m, TpgPanel_Oscilloscope_Data::idColor);
    EXPECT_EQ(p->PixelColor[1], 0xFF00FF00u);
    // Colours edited on the panel go back to the inlet.
    p->PixelColor[0] = 0xFF123456;
    m->EditSettingsCallBackProcModule();
    EXPECT_EQ(m->Couleur->EVT->GetColorArrayValue(0), 0xFF123456u);

    // A "min" above "max" comes down to it, and the other way round.
    m->MinVal->SetValueNoCallBack(2);
    Call(m, TpgPanel_Oscilloscope_Data::idMin);
    EXPECT_EQ(m->MinVal->EVT->GetValue(), 1);
    m->MinVal->SetValueNoCallBack(-1);
    m->MaxVal->SetValueNoCallBack(-4);
    Call(m, TpgPanel_Oscilloscope_Data::idMax);
    EXPECT_EQ(m->MaxVal->EVT->GetValue(), -1);

    // A longer duration: the next block takes the bigger ring.
    m->Duration->SetValueNoCallBack(2000);
    Call(m, TpgPanel_Oscilloscope_Data::idDuration);
    EXPECT_EQ(m->GetQueueSize(), 750);
    m->Process();
    EXPECT_EQ(p->Buffer(1)->Size(), 750);
}

TEST_F(Oscilloscopes, DataScopeQueuesOneValuePerBlockAndAutoScaleOnlyWidens) {
    auto* m = Make<TpgPanel_Oscilloscope_Data>(672, 1);
    TuOscilloscopePanel* p = m->Panel();
    m->AutoScale->SetValue(1, false);
    struct {
        float in, min, max;
    } steps[] = {{0.2f, -1, 1}, {5, -1, 5}, {-3, -3, 5}, {1, -3, 5}};
    for (const auto& s : steps) {
        Set(m->Input[0], {s.in, 99}); // only the first element of an array is shown
        m->Process();
        EXPECT_EQ(m->MinVal->EVT->GetValue(), s.min) << s.in;
        EXPECT_EQ(m->MaxVal->EVT->GetValue(), s.max) << s.in;
    }
    EXPECT_EQ(p->GetQueueCount(1), 3);
    const std::vector<float> v = Shown(p);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_FLOAT_EQ(v[0], 0); // 5 at the top of -1..5
    EXPECT_FLOAT_EQ(v[1], 1); // -3 at the bottom of -3..5
    EXPECT_FLOAT_EQ(v[2], 0.5f);

    // The count stays at the window; a hidden panel stands still; an empty input gives nothing.
    for (int i = 0; i < 400; ++i)
        m->Process();
    EXPECT_EQ(p->GetQueueCount(1), 375);
    m->Input[0]->EVT->setLen(0);
    p->SetQueueCount(1, 10);
    m->Process();
    EXPECT_EQ(p->GetQueueCount(1), 10);
    Set(m->Input[0], {1});
    p->SetVisible(false);
    m->Process();
    EXPECT_EQ(p->GetQueueCount(1), 10);
}

class AudioScope : public Oscilloscopes {
  protected:
    void SetUp() override {
        Oscilloscopes::SetUp();
        SetEngineFormat(48000.0, 64);
        M = Make<TpgPanel_Oscilloscope_Audio>(615);
        ASSERT_NE(M, nullptr);
        P = M->Panel();
    }
    // Blocks of f(n) for the running sample number n.
    template <class F> void Run(int32_t Blocks, F f) {
        for (int32_t b = 0; b < Blocks; ++b, N += 64) {
            TEVT& e = *M->Input[0]->EVT;
            e.setLen(64);
            for (int32_t j = 0; j < 64; ++j)
                e.Pvalue[j] = f(N + j);
            M->Process();
        }
    }
    static float Sine(int64_t n, float A = 1) {
        return A * float(std::sin(2 * std::numbers::pi * 440.0 * double(n) / 48000.0));
    }
    TpgPanel_Oscilloscope_Audio* M = nullptr;
    TuOscilloscopePanel* P = nullptr;
    int64_t N = 7; // the sine starts mid-way in its first block
};

TEST_F(AudioScope, FixedDurationShowsEverySampleScaled) {
    EXPECT_EQ(M->findFaderByCaption("in")->EVT->FlowType, AUDIO);
    EXPECT_EQ(M->GetQueueSize(), 750);
    M->ScaleY->SetValueNoCallBack(2);
    Run(20, [](int64_t n) { return Sine(n, 0.6f); });
    EXPECT_EQ(P->GetQueueCount(1), 750);
    const std::vector<float> v = Shown(P);
    // 1.2 × the sine passes both edges of -1..1.
    EXPECT_LT(*std::min_element(v.begin(), v.end()), -0.05f);
    EXPECT_GT(*std::max_element(v.begin(), v.end()), 1.05f);
    EXPECT_FLOAT_EQ(v.back(), 1 - (2 * Sine(N - 1, 0.6f) + 1) / 2);
}

TEST_F(AudioScope, FixedWaveFormCapturesFourPeriodsFromARisingCrossing) {
    M->DisplayMode->ForceItemIndexNoCallBack(1);
    Run(12, [](int64_t n) { return Sine(n); });
    // Four periods of 109 samples, less the first sample of each block passed.
    const int32_t k = P->GetQueueCount(1);
    EXPECT_GE(k, 425);
    EXPECT_LE(k, 437);
    EXPECT_EQ(P->Buffer(1)->Size(), k);
    const std::vector<float> v = Shown(P);
    EXPECT_GT(v.front(), 0.45f); // just after a rising crossing: a small positive sample
    EXPECT_LT(v.front(), 0.5f);
    EXPECT_LT(*std::min_element(v.begin(), v.end()), 0.01f);
    EXPECT_GT(*std::max_element(v.begin(), v.end()), 0.99f);
    int32_t crossings = 0;
    for (size_t i = 1; i < v.size(); ++i)
        crossings += (v[i - 1] - 0.5f) * (v[i] - 0.5f) <= 0;
    EXPECT_GE(crossings, 7);
    EXPECT_LE(crossings, 8);
    // Back to the scrolling window: the count grows to the window while the
    // ring keeps the capture's length (the older part reads its first entry).
    M->DisplayMode->ForceItemIndexNoCallBack(0);
    Run(20, [](int64_t n) { return Sine(n); });
    EXPECT_EQ(P->GetQueueCount(1), 750);
    EXPECT_EQ(P->Buffer(1)->Size(), k);
    M->UpdateQueueSize();
    Run(20, [](int64_t n) { return Sine(n); });
    EXPECT_EQ(P->GetQueueCount(1), 750);
    EXPECT_EQ(P->Buffer(1)->Size(), 750);
}

TEST_F(AudioScope, ACaptureThatNeverCompletesIsBoundedAndStartsAgain) {
    SetEngineFormat(8000.0, 64);
    M->UpdateQueueSize();
    ASSERT_EQ(M->CaptureRoom(), 80000);
    M->DisplayMode->ForceItemIndexNoCallBack(1);
    // One rising crossing, then a constant level: nothing is ever shown.
    Run(1, [](int64_t n) { return n < 20 ? -0.5f : 0.5f; });
    Run(100, [](int64_t) { return 0.5f; });
    EXPECT_EQ(P->GetQueueCount(1), -1);
    EXPECT_GT(M->CaptureLength(), 6000);
    // At the room of the longest window the capture is dropped ...
    Run(1200, [](int64_t) { return 0.5f; });
    EXPECT_EQ(M->CaptureLength(), 0);
    EXPECT_EQ(P->GetQueueCount(1), -1);
    // ... and a periodic signal is captured again.
    Run(10, [](int64_t n) { return float(std::sin(2 * std::numbers::pi * 400.0 * double(n) / 8000.0)); });
    EXPECT_GT(P->GetQueueCount(1), 70);
    EXPECT_LE(P->GetQueueCount(1), 80);
}

TEST_F(Oscilloscopes, XYScopeMapsPairsIntoPixels) {
    auto* m = Make<TpgPanel_Oscilloscope_XY>(446);
    ASSERT_NE(m, nullptr);
    TuOscilloscopeXYPanel* p = m->Panel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PPixels, &m->Pixels);
    EXPECT_EQ(p->AlphaMask.load(), 26); // afterglow 90
    p->SetShowHeader(false);
    p->SetHeight(60);
    ASSERT_EQ(p->GetWorkingWidth(), 160);
    ASSERT_EQ(p->GetWorkingHeight(), 60);
    Set(m->Input1, {0, -1});
    Set(m->Input2, {1, -1});
    m->Process();
    ASSERT_EQ(m->Pixels.size(), 2u);
    EXPECT_EQ(m->Pixels[0].X, 80);
    EXPECT_EQ(m->Pixels[0].Y, 60); // larger Y is drawn lower
    EXPECT_EQ(m->Pixels[1].X, 0);
    EXPECT_EQ(m->Pixels[1].Y, 0);
    // Four X values against two Y values: four points, Y repeating.
    m->Pixels.clear();
    Set(m->Input1, {-1, -0.5f, 0, 1});
    m->Process();
    ASSERT_EQ(m->Pixels.size(), 4u);
    EXPECT_EQ(m->Pixels[2].Y, 60);
    EXPECT_EQ(m->Pixels[3].Y, 0);
    EXPECT_EQ(m->Pixels[3].X, 160);
    // Equal bounds stop the plotting.
    m->Pixels.clear();
    m->MaxVal->SetValueNoCallBack(-1);
    Call(m, TpgPanel_Oscilloscope_XY::idMinMax);
    m->Process();
    EXPECT_TRUE(m->Pixels.empty());
    m->MaxVal->SetValueNoCallBack(1);
    Call(m, TpgPanel_Oscilloscope_XY::idMinMax);
    // The pending points stop at exactly 8192, with no new storage.
    const TOsciloXYToken* storage = m->Pixels.data();
    TEVT& x = *m->Input1->EVT;
    x.setLen(5000);
    for (int i = 0; i < 3; ++i)
        m->Process();
    EXPECT_EQ(int32_t(m->Pixels.size()), OscilloscopeXYMaxPoints);
    EXPECT_EQ(m->Pixels.data(), storage);
    // The afterglow percentage as the mask of each painting.
    struct {
        float glow;
        int alpha;
    } glows[] = {{90, 26}, {100, 1}, {1, 252}, {50, 128}};
    for (const auto& g : glows) {
        m->afterglow->SetValueNoCallBack(g.glow);
        Call(m, TpgPanel_Oscilloscope_XY::idAfterglow);
        EXPECT_EQ(p->AlphaMask.load(), g.alpha) << g.glow;
    }
}

} // namespace
} // namespace tarvo::testing
