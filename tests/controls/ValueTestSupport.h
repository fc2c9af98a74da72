#pragma once
// Test support of the value layer: a value control whose hooks do what the
// value controls do (write the event) and record every call, and a fixture
// that owns a fade list for the test.
#include <mutex>
#include <vector>

#include "ControlTestSupport.h"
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
    }
    void TearDown() override {
        for (PTFadeItem it : *TarvoSettings.PresetFadeList)
            delete it;
        delete std::exchange(TarvoSettings.PresetFadeList, nullptr);
        CancelRequested = false;
        ControlTest::TearDown();
    }
    static TuList<PTFadeItem>& Fades() { return *TarvoSettings.PresetFadeList; }
    static int ValidFades() {
        int n = 0;
        for (PTFadeItem it : Fades())
            n += it->Valid ? 1 : 0;
        return n;
    }
};

} // namespace tarvo::testing
