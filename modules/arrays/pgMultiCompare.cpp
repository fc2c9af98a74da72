// Multi Compare places every input value among 1..64 compare values (between
// which two, equal to which); Random Color fills a colour array on a trigger.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/base/uMaths.h"
#include "core/model/uColors.h"
#include "modules/arrays/pgArrayConventions.h"

namespace tarvo {

namespace {

inline constexpr int32_t MaxCompareValues = 64;

// Compares each input element with a row of values and writes one cell per element to every
// outlet. Slots count from 1 but captions from 0, so Value[1] is "val 0". Between[0] means below
// the first value, Between[nb] at or above the last, and Between[j] from Value[j] up to but not
// including Value[j + 1].
class TpgLogical_Multi_Compare : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void onQuery() override {
        SetCaption("Multi-Compare");
        QueryLabel1 = "Number of compare values";
        QueryMinValue1 = 1;
        QueryMaxValue1 = MaxCompareValues;
        QueryDefaultValue1 = 8;
    }
    void CreateControls() override {
        Begin();
        SetBackColor(Palette(clMathModuleColor));
        nbvalues = std::clamp(QueryIdx1 < 0 ? 8 : QueryIdx1, 1, MaxCompareValues);
        const int32_t nb = nbvalues;
        Input = TArrTerm(*this, FloatField(*this, "in"), true, false).Unbounded().Direct();
        for (int32_t i = 1; i <= nb; ++i) {
            TArrTerm t(*this, FloatField(*this, "value " + std::to_string(i - 1)), true, false);
            t.Unbounded().Direct();
            if (i == 1) t.Sep("comparer");
            Value[size_t(i)] = t;
        }
        Between[0] = Led(" < val 0", "between");
        for (int32_t i = 1; i <= nb - 1; ++i)
            Between[size_t(i)] =
                Led(">= val " + std::to_string(i - 1) + " & < val " + std::to_string(i), nullptr);
        Between[size_t(nb)] = Led(" >= val " + std::to_string(nb - 1), nullptr);
        betweenIndex = TArrTerm(*this, IntField(*this, "between index"), false, true).Range(-1, float(nb));
        for (int32_t i = 1; i <= nb; ++i)
            Equal[size_t(i)] = Led("= val " + std::to_string(i - 1), i == 1 ? "equal" : nullptr);
        // Both index outlets use -1 for no match. The equal index stops at nb - 1 because there
        // are nb values but nb + 1 intervals.
        equalIndex = TArrTerm(*this, IntField(*this, "equal index"), false, true).Range(-1, float(nb - 1));
    }
    void Compute(intptr_t) override {
        const int32_t nb = nbvalues;
        const TEVT& in = *Input->EVT;
        const int32_t a = std::max(in.Flen, 0);
        // The compare values are read once per call, not once per element. Slot 0 is unused.
        std::array<float, MaxCompareValues + 1> V{};
        for (int32_t j = 1; j <= nb; ++j)
            V[size_t(j)] = Value[size_t(j)]->EVT->GetValue();
        // Every outlet takes the input's length before the loop, because put writes to cell e
        // without checking it. An empty input leaves them all empty.
        for (int32_t j = 0; j <= nb; ++j)
            Between[size_t(j)]->EVT->setLen(a);
        for (int32_t j = 1; j <= nb; ++j)
            Equal[size_t(j)]->EVT->setLen(a);
        TEVT &bi = *betweenIndex->EVT, &ei = *equalIndex->EVT;
        bi.setLen(a);
        ei.setLen(a);
        for (int32_t e = 0; e < a; ++e) {
            const float x = in.Pvalue[e];
            // A NaN input lies in no interval.
            int32_t between = -1, equal = -1;
            auto put = [e](TuSwitch* S, bool On) { S->EVT->Pvalue[e] = On ? 1.0f : 0.0f; };
            // With values 10, 20, 30 an input of 20 lights ">= val 1 & < val 2", giving between
            // index 2 and equal index 1. The values need not be sorted, but then several intervals
            // can hold at once and the highest one sets the index: with 5, 2 an input of 3 is both
            // below the first and above the last, and the index is 2.
            bool on = x < V[1];
            put(Between[0], on);
            if (on) between = 0;
            for (int32_t j = 1; j <= nb - 1; ++j) {
                on = V[size_t(j)] <= x && x < V[size_t(j + 1)];
                put(Between[size_t(j)], on);
                if (on) between = j;
            }
            on = x >= V[size_t(nb)];
            put(Between[size_t(nb)], on);
            if (on) between = nb;
            for (int32_t j = 1; j <= nb; ++j) {
                on = x == V[size_t(j)];
                put(Equal[size_t(j)], on);
                // When two compare values are the same, both lamps light and the index names the
                // later one.
                if (on) equal = j - 1;
            }
            bi.Pvalue[e] = float(between);
            ei.Pvalue[e] = float(equal);
        }
    }
    int32_t nbvalues = 0;
    TuFader *Input = nullptr, *betweenIndex = nullptr, *equalIndex = nullptr;
    std::array<TuFader*, MaxCompareValues + 1> Value{};
    std::array<TuSwitch*, MaxCompareValues + 1> Between{};
    std::array<TuSwitch*, MaxCompareValues + 1> Equal{};

  private:
    // Makes one lamp outlet, left out of saving. Only the first lamp of a group passes a separator
    // caption; the others pass nullptr.
    TuSwitch* Led(const std::string& Capt, const char* SepCaption) {
        TuSwitch* s = RightLed(*this, Capt);
        TArrTerm t(*this, s, false, true);
        t.NoSave();
        if (SepCaption) t.Sep(SepCaption);
        return s;
    }
};

// Fills an array with random colours, each channel scaled by its slider. Size and sliders are set
// to NoCallBack and only id 0 counts as a trigger, so their changes show at the next trigger.
class TpgColor_Array_Random : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin();
        SetBackColor(Palette(clColorModuleColor));
        trigger = static_cast<TuButton*>(
            TArrTerm(*this, Button(*this, "trigger in"), true, false).Direct().Id(0).Get());
        Size = TArrTerm(*this, IntField(*this, "size"), true, true)
                   .SavedAs("num")
                   .Range(0, 16384)
                   .Value(16)
                   .Quartic()
                   .Unbounded()
                   .NoCallBack();
        for (int i = 0; i < 4; ++i)
            Channel[i] = TArrTerm(*this, FloatSlider(*this, std::string(1, "ARGB"[i])), true, false)
                             .ValueDefault(1)
                             .NoCallBack();
        colorArray =
            TArrTerm(*this, TuFader::CreateColorFader(this, "color array", 0, 0), false, true).Unbounded();
        // Gives the module colours from the start. It comes last because Generate reads every
        // control created above.
        Generate();
    }
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override { return WParam == 0 && LParam == 0; }
    void Compute(intptr_t) override { Generate(); }
    TuButton* trigger = nullptr;
    TuFader *Size = nullptr, *colorArray = nullptr;
    TuFader* Channel[4] = {}; // A, R, G, B

  private:
    // Clamped while still a signed 64-bit number: a negative value would wrap in the unsigned
    // cast, and one above 255 would spill into the neighbouring channel. A slider at 2 with a draw
    // of 200 gives 255, not 400.
    static uint32_t Byte(double v) { return uint32_t(std::clamp<int64_t>(RoundClamped(v), 0, 255)); }
    void Generate() {
        TEVT& t = *trigger->EVT;
        t.Own();
        // Puts the button back to 0 once its trigger has been taken.
        if (t.Flen > 0) t.Pvalue[0] = 0;
        TEVT& out = *colorArray->EVT;
        out.setLen(BoundLen(Size->EVT->GetIntegerValue()));
        const float A = Channel[0]->EVT->GetValue(), R = Channel[1]->EVT->GetValue(),
                    G = Channel[2]->EVT->GetValue(), B = Channel[3]->EVT->GetValue();
        // Alpha is not random: all cells share the value of the A slider, where 1 gives 255 and
        // 0.2 gives 51.
        const uint32_t alpha = Byte(A * 255.0);
        for (int32_t i = 0; i < out.Flen; ++i) {
            // Each cell takes three draws in the order r, g, b, even when a slider is at 0.
            const int32_t r = Random(255), g = Random(255), b = Random(255);
            // Packs the bytes as ARGB with alpha on top: alpha 255 with 16, 32 and 48 gives
            // 0xFF102030.
            out.SetRawCell(i, alpha << 24 | Byte(r * R) << 16 | Byte(g * G) << 8 | Byte(b * B));
        }
    }
};

} // namespace

void MultiCompareKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgLogical_Multi_Compare>(Out, {681, "TpgLogical_Multi_Compare", "Multi Compare", "Arrays"});
    AddKind<TpgColor_Array_Random>(Out, {589, "TpgColor_Array_Random", "Random Color", "Colors"});
}

} // namespace tarvo
