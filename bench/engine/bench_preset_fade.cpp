// A preset of 10,000 values recalled with a 2 s fade: the cost of one step of
// the preset fades (what the fade thread runs every 25 ms until the fade
// ends) against a plain linear interpolation of the same 10,000 values from
// their start to their end arrays. Both run the 80 steps of the fade in
// interleaved rounds in the same program; the counters give the median and
// the minimum of the per-round ratios, and the recall itself (the fades
// started) beside them. A third reference, the floor of any fade that tells
// each control its value, writes the interpolated value straight into each
// of the same faders' first value cell and does nothing else (no rounding,
// no limits, no report, no repaint); it is not ours, only the bound that
// reaching every control's value through its own memory sets.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "controls/standard/uFader.h"
#include "controls/values/uPresetFades.h"
#include "core/model/uGlobals.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/modules/uPresetPanel.h"

using namespace tarvo;

namespace {

constexpr int32_t Values = 10000, Rounds = 7, Steps = 80;
constexpr float FadeMs = 2000, StepMs = 25;

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double Now = 0;

// A panel of 10,000 faders that take part in presets, each fading.
class TBenchTarget : public TuPanel {
  public:
    TBenchTarget() : TuPanel(nullptr, 0, 0, 100, 100) {
        for (int32_t i = 0; i < Values; ++i) {
            TuFader* f = TuFader::CreateFloatSlider(this, "v" + std::to_string(i), 0, 0, "", "%g");
            f->SetMinMax(0, 1);
            Faders.push_back(f);
        }
    }
    void GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& context, int32_t) override {
        for (TuFader* f : Faders)
            f->SaveDataPreset(AIniFile, context + f->PresetUIDStr);
    }
    void SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t,
                              int32_t AShape) override {
        for (TuFader* f : Faders)
            f->LoadDataFade(AIniFile, context + f->PresetUIDStr, AFadeTime, AShape, LongBoolTrue);
    }
    std::vector<TuFader*> Faders;
};

struct TSetup {
    TBenchTarget* Target = nullptr;
    TuPresetPanel* Panel = nullptr;
};

TSetup& Setup() {
    static TSetup s = [] {
        static TuIDList ids;
        if (!GetGlobalIDList()) SetGlobalIDList(&ids);
        CreateMessagesHandlers();
        TarvoSettings.PresetFadeList = new TuList<PTFadeItem>;
        SetPresetFadeClock([] { return Now; });
        TSetup r;
        r.Target = new TBenchTarget;
        r.Panel = new TuPresetPanel(nullptr, 0, 0, 300, 33);
        r.Panel->Target = r.Target;
        for (TuFader* f : r.Target->Faders)
            f->SetValue(1, false);
        r.Panel->AddNewPreset();
        return r;
    }();
    return s;
}

void ClearQueues() {
    for (int32_t q = 0; q < MessagesQueueCount; ++q)
        if (TuMessagesHandler* h = MessagesHandler(TMessagesQueueType(q))) h->ClearPostedMsg();
}

// Ours: the recall (ms into ARecallMs), then the fade's steps; ms per step.
double OursPerStep(double& ARecallMs) {
    TSetup& s = Setup();
    for (TuFader* f : s.Target->Faders)
        f->SetValue(0, false);
    ClearQueues();
    Now = 1000;
    const auto a = Clock::now();
    s.Panel->RecallPreset(0, FadeMs, 0);
    const auto b = Clock::now();
    for (int32_t k = 1; k <= Steps; ++k) {
        Now = 1000 + k * StepMs;
        ProcessPresetFades();
    }
    const auto c = Clock::now();
    ARecallMs = Ms(a, b);
    ClearQueues();
    return Ms(b, c) / Steps;
}

// The start and end arrays of the references.
std::vector<float> From(Values, 0.0f), To(Values, 1.0f);

// The reference: the same values moved from start to end by plain linear interpolation.
double PlainPerStep() {
    static std::vector<float> out(Values);
    const auto a = Clock::now();
    for (int32_t k = 1; k <= Steps; ++k) {
        const float t = std::min(1.0f, k * StepMs / FadeMs);
        for (int32_t i = 0; i < Values; ++i)
            out[size_t(i)] = From[size_t(i)] + t * (To[size_t(i)] - From[size_t(i)]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    return Ms(a, Clock::now()) / Steps;
}

// The floor: the plain interpolation written into each real fader's first
// value cell through the fader's own pointers.
double FloorPerStep() {
    TSetup& s = Setup();
    const auto a = Clock::now();
    for (int32_t k = 1; k <= Steps; ++k) {
        const float t = std::min(1.0f, k * StepMs / FadeMs);
        for (size_t i = 0; i < s.Target->Faders.size(); ++i)
            s.Target->Faders[i]->EVT->Pvalue[0] = From[i] + t * (To[i] - From[i]);
        benchmark::ClobberMemory();
    }
    return Ms(a, Clock::now()) / Steps;
}

void BM_PresetFadeStep(benchmark::State& state) {
    Setup();
    double recall = 0;
    OursPerStep(recall); // warm
    std::vector<double> ratios, ours, plain, recalls, floors, floorRatios;
    for (auto _ : state)
        for (int r = 0; r < Rounds; ++r) {
            const double o = OursPerStep(recall);
            const double p = PlainPerStep();
            const double f = FloorPerStep();
            ours.push_back(o);
            plain.push_back(p);
            floors.push_back(f);
            recalls.push_back(recall);
            ratios.push_back(o / p);
            floorRatios.push_back(f / p);
        }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["ours_step_ms_median"] = median(ours);
    state.counters["plain_step_ms_median"] = median(plain);
    state.counters["recall_ms_median"] = median(recalls);
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["floor_step_ms_median"] = median(floors);
    state.counters["floor_ratio_median"] = median(floorRatios);
    state.counters["floor_ratio_min"] = *std::min_element(floorRatios.begin(), floorRatios.end());
}
BENCHMARK(BM_PresetFadeStep)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
