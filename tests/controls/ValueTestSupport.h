#pragma once
// Test support of the value layer: a value control whose hooks do what the
// value controls do (write the event) and record every call, and a fixture
// that owns a fade list for the test.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "ControlTestSupport.h"
#include "controls/panels/uPanel.h"
#include "controls/values/uParameter.h"
#include "controls/values/uPresetFades.h"
#include "core/model/uGlobals.h"

namespace tarvo::testing {

struct TSetCall {
    float Value;
    bool Record;
};
struct TColorCall {
    TAlphaColor Color;
    int32_t Index;
};

class TuTestParam : public TuParameter {
  public:
    TuTestParam(TuComponent* AOwner, const std::string& Capt = "param")
        : TuParameter(AOwner, 0, 0, 100, 14, Capt) {}
    void SetValue(float Avalue, bool doRecord) override {
        std::lock_guard<std::mutex> g(Guard);
        EVT->setLen(1);
        EVT->Pvalue[0] = Avalue;
        Sets.push_back({Avalue, doRecord});
    }
    void SetColorValue(TAlphaColor Avalue, int32_t AIndex) override {
        std::lock_guard<std::mutex> g(Guard);
        if (AIndex < 0) {
            EVT->setLen(1);
            EVT->PCardinalvalue[0] = Avalue;
        }
        Colors.push_back({Avalue, AIndex});
    }
    std::mutex Guard;
    std::vector<TSetCall> Sets;
    std::vector<TColorCall> Colors;
};

// A fresh fade list per test; whatever is left in it is freed after.
class FadeTest : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        TarvoSettings.PresetFadeList = new TuList<PTFadeItem>;
        CancelRequested = false;
        // The fades' clock stands still unless a test moves it.
        FadeNow = 1e6;
        SetPresetFadeClock([] { return FadeNow.load(); });
    }
    void TearDown() override {
        SetPresetFadeClock(nullptr);
        for (PTFadeItem it : *TarvoSettings.PresetFadeList)
            delete it;
        delete std::exchange(TarvoSettings.PresetFadeList, nullptr);
        CancelRequested = false;
        ControlTest::TearDown();
    }
    static TuList<PTFadeItem>& Fades() { return *TarvoSettings.PresetFadeList; }
    static inline std::atomic<double> FadeNow{0};
    static int ValidFades() {
        int n = 0;
        for (PTFadeItem it : Fades())
            n += it->Valid ? 1 : 0;
        return n;
    }
};

// A panel that records what reaches its CallBack, then handles it.
class TuRecPanel : public TuPanel {
  public:
    TuRecPanel(TuComponent* AOwner, float L = 0, float T = 0, float W = 200, float H = 100)
        : TuPanel(AOwner, L, T, W, H) {}
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        Got.push_back(WParam);
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
    }
    void Reduce() override {
        ++Reduces;
        TuPanel::Reduce();
    }
    void Enlarge() override {
        ++Enlarges;
        TuPanel::Enlarge();
    }
    int Count(intptr_t AWParam) const {
        return static_cast<int>(std::count(Got.begin(), Got.end(), AWParam));
    }
    std::vector<intptr_t> Got;
    int Reduces = 0, Enlarges = 0;
};

// Panels with visuals (a panel is visible only with one); the graphic queue
// is where a panel's deferred work waits.
class PanelTest : public FadeTest {
  protected:
    void SetUp() override {
        FadeTest::SetUp();
        UseVisuals();
    }
    // Serves the graphic queue until nothing waits (delayed messages wait out their delay).
    static void Settle() {
        for (int i = 0; i < 50 && Pending(qtGraphic) > 0; ++i)
            Drain(qtGraphic);
    }
};

// A plain child control of a given size.
inline TuRecControl* Child(TuComponent* AOwner, float W, float H) {
    return new TuRecControl(AOwner, 0, 0, W, H, "child");
}

} // namespace tarvo::testing
