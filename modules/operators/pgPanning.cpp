// Distances between point sets and the per-speaker volume coefficients of
// three panning laws (quadratic distance, distance-based amplitude, and the
// angle law between the two neighbouring speakers) for sources and speakers
// in the unit square or cube. Control data only: a patch multiplies the
// coefficients into audio elsewhere.
//
// Differences stay single; squares, their sums and the square roots are
// formed in double and rounded to single at the end, so distances past 1e19
// stay finite.
#include <algorithm>
#include <cmath>

#include "core/model/uFlowTypes.h"
#include "core/model/uMix.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

namespace {

// Products of two lengths past this give an empty outlet instead of an
// allocation no patch could use.
constexpr int64_t MaxCells = int64_t(1) << 24;

float Dist(const float* a, const float* b, int32_t Dim) {
    double sum = 0;
    for (int32_t k = 0; k < Dim; ++k) {
        const float d = a[k] - b[k];
        sum += static_cast<double>(d) * d;
    }
    return static_cast<float>(std::sqrt(sum));
}

// ---- Distances ----

struct TDistanceRow {
    const char* ClassName;
    int32_t Num;
    const char* Caption;
    const char* Family; // the module browser's folder
    int32_t Dim;
};
const TDistanceRow DistanceRows[] = {
    {"TpgMath_Quadratic_Distance_2D", 612, "Quadratic Distance 2D", "Operators", 2},
    {"TpgMath_Quadratic_Distance_3D", 717, "Quadratic Distance 3D", "Operators", 3},
};

// Inlets X1, Y1 (Z1), X2, Y2 (Z2), read cyclically (GetArrayValue).
class TpgMath_Quadratic_Distance : public TpgOperator_N_1 {
  public:
    TpgMath_Quadratic_Distance(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                               const TDistanceRow* ARow)
        : TpgOperator_N_1(AOwner, L, T, Q1, Q2, AAbstract, 2 * ARow->Dim), Row(ARow) {}
    void CreateControls() override {
        TpgOperator_N_1::CreateControls();
        static const char* const Axes = "XYZ";
        for (int32_t s = 0; s < 2; ++s)
            for (int32_t k = 0; k < Row->Dim; ++k)
                In[size_t(s * Row->Dim + k)]->SetCaption(std::string(1, Axes[k]) + std::to_string(s + 1));
        Out1->SetCaption("distance");
        multiplexed = TuSwitch::CreateRightLed<TuOpSwitch>(this, "multiplexed", 0, 0);
        registerControl(multiplexed, true, false, false);
        SetPureCompute();
    }
    void Compute() override {
        const int32_t dim = Row->Dim;
        TEVT& out = *Out1->EVT;
        for (TuFader* f : In)
            if (f->EVT->Flen <= 0) {
                out.setLen(0);
                return;
            }
        auto len = [&](int32_t set) {
            int32_t n = 0;
            for (int32_t k = 0; k < dim; ++k)
                n = std::max(n, In[size_t(set * dim + k)]->EVT->Flen);
            return n;
        };
        auto point = [&](int32_t set, int32_t i, float* p) {
            for (int32_t k = 0; k < dim; ++k)
                p[k] = In[size_t(set * dim + k)]->EVT->GetArrayValue(i);
        };
        float a[3], b[3];
        if (multiplexed->EVT->GetValue() < 0.5f) {
            const int32_t n = std::max(len(0), len(1));
            out.setLen(n);
            for (int32_t i = 0; i < n; ++i) {
                point(0, i, a);
                point(1, i, b);
                out.Pvalue[i] = Dist(a, b, dim);
            }
            return;
        }
        const int32_t m = len(0), n = len(1);
        if (int64_t(m) * n > MaxCells) {
            out.setLen(0);
            return;
        }
        out.setLen(m * n);
        for (int32_t i = 0; i < n; ++i) {
            point(1, i, b);
            for (int32_t j = 0; j < m; ++j) {
                point(0, j, a);
                out.Pvalue[i * m + j] = Dist(a, b, dim);
            }
        }
    }
    const TDistanceRow* Row;
    TuSwitch* multiplexed = nullptr;
};

// ---- Panning laws ----

enum class TPanLaw { Quadratic, DBAP, VBAP };

struct TPanRow {
    const char* ClassName;
    int32_t Num;
    const char* Caption;
    const char* Family; // the module browser's folder
    int32_t Dim;
    TPanLaw Law;
    float AreaMax;
};
const TPanRow PanRows[] = {
    {"TpgAudio_Pan_Quadratic_Distance_2D", 253, "Quadratic Distance 2D", "Audio Mixing", 2,
     TPanLaw::Quadratic, 2},
    {"TpgAudio_Pan_Quadratic_Distance_3D", 394, "Quadratic Distance 3D", "Audio Mixing", 3,
     TPanLaw::Quadratic, 2},
    {"TpgAudio_Pan_DBAP_Distance_Amplitude_2D", 300, "DBAP Amplitude 2D", "Audio Mixing", 2, TPanLaw::DBAP,
     10},
    {"TpgAudio_Pan_DBAP_Distance_Amplitude_3D", 395, "DBAP Amplitude 3D", "Audio Mixing", 3, TPanLaw::DBAP,
     10},
    {"TpgAudio_Pan_VBAP_Vector_Amplitude_2D", 895, "VBAP Amplitude 2D", "Audio Mixing", 2, TPanLaw::VBAP, 2},
};

float QuadraticGain(float d2, float area) {
    const float q = std::sqrt(d2 / area);
    return std::sqrt(std::max(0.0f, 1 - q));
}
float DbapGain(float d, float area) {
    return std::min(1.0f, 0.1f / std::max(0.01f, 2 * area * d));
}

// The speakers' inlets first, then the sources', the outlet and the area.
// 2D: speaker X, Y (0, 1), source X, Y (2, 3), speaker area (4), volume
// coeff (5). 3D: speaker X, Y, Z (0-2), source X, Y, Z (3-5), volume coeff
// (6), speaker area (7).
class TpgAudio_Pan : public TpgOperator {
  public:
    static constexpr intptr_t idSpeakers = 0xFC230;
    TpgAudio_Pan(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                 const TPanRow* ARow)
        : TpgOperator(AOwner, L, T, Q1, Q2, AAbstract), Row(ARow) {}
    void CreateControls() override {
        SetBackColor(Palette(clMathModuleColor));
        static const char* const Axes = "XYZ";
        const bool vbap = Row->Law == TPanLaw::VBAP;
        for (int32_t k = 0; k < Row->Dim; ++k) {
            TuFader* f =
                TuFader::CreateArrayValue<TuOpFader>(this, std::string("speaker ") + Axes[k], 0, 0, "", "%g");
            registerControl(f, true, false, true);
            f->SetMinMax(0, 1);
            f->EVT->MinMaxNoLimit = vbap ? LongBoolTrue : 0;
            // An empty array is a layout without speakers.
            f->AllowZeroLenAsInput = LongBoolTrue;
            SetDirectCallBack(*this, f);
            if (vbap) f->CallBackID = static_cast<int32_t>(idSpeakers);
            Speaker[k] = f;
        }
        for (int32_t k = 0; k < Row->Dim; ++k) {
            Source[k] = AddOperatorTerminal(*this, std::string("source ") + Axes[k], true, ALL_NUMBER, true);
            Source[k]->SetMinMax(0, 1);
            Source[k]->EVT->MinMaxNoLimit = vbap ? LongBoolTrue : 0;
        }
        if (Row->Dim == 2) area = AreaInlet();
        Out1 = AddOperatorTerminal(*this, "volume coeff", false, ARRAY, true);
        if (Row->Dim == 3) {
            area = AreaInlet();
            area->EVT->Pvalue[0] = 0.4f;
        }
        area->EVT->Pvalue[0] = std::max(area->EVT->Pvalue[0], 0.001f);
        if (vbap) {
            SetTerm(area, false, false, false);
            area->SetCanShow(false);
            SortSpeakers();
        }
        DontNeedProcess = true;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (Row->Law == TPanLaw::VBAP && WParam == idSpeakers) {
            TModuleEditGuard g(this);
            SortSpeakers();
            Compute();
            return;
        }
        TpgOperator::CallBack(Sender, Msg, WParam, LParam);
    }
    void Compute() override {
        if (Row->Law == TPanLaw::VBAP) {
            ComputeGains();
            return;
        }
        TEVT& out = *Out1->EVT;
        const int32_t dim = Row->Dim;
        int32_t s = INT32_MAX, k = INT32_MAX;
        for (int32_t a = 0; a < dim; ++a) {
            s = std::min(s, Source[a]->EVT->Flen);
            k = std::min(k, Speaker[a]->EVT->Flen);
        }
        // No speaker: nothing to pan onto (an empty outlet rather than a read
        // of a speaker that is not there).
        if (s <= 0 || k <= 0) {
            out.setLen(0);
            return;
        }
        const float ar = area->EVT->GetValue();
        auto gain = [&](int32_t sp, int32_t so) {
            double sum = 0;
            for (int32_t a = 0; a < dim; ++a) {
                const float d = Speaker[a]->EVT->Pvalue[sp] - Source[a]->EVT->Pvalue[so];
                sum += static_cast<double>(d) * d;
            }
            const float d2 = static_cast<float>(sum);
            return Row->Law == TPanLaw::DBAP ? DbapGain(std::sqrt(d2), ar) : QuadraticGain(d2, ar);
        };
        if (s == 1) {
            out.setLen(k);
            for (int32_t i = 0; i < k; ++i)
                out.Pvalue[i] = gain(i, 0);
        } else {
            out.setLen(s);
            for (int32_t i = 0; i < s; ++i)
                out.Pvalue[i] = gain(0, i);
        }
    }
    const TPanRow* Row;
    TuFader* Speaker[3] = {};
    TuFader* Source[3] = {};
    TuFader* Out1 = nullptr;
    TuFader* area = nullptr;

  private:
    TuFader* AreaInlet() {
        TuFader* f = AddOperatorTerminal(*this, "speaker area", true, DATA_FLOAT, Row->Dim == 2);
        f->SetMinMax(0.001f, Row->AreaMax);
        f->EVT->MinMaxNoLimit = 0;
        return f;
    }
    int32_t SpeakerCount() const { return std::min(Speaker[0]->EVT->Flen, Speaker[1]->EVT->Flen); }
    // The speakers' angles around the centre in ascending order, with one
    // wrap-around entry at each end (the last minus a turn, the first plus one).
    void SortSpeakers() {
        const int32_t k = std::max(0, SpeakerCount());
        const float TwoPi = 6.2831855f;
        SpSorted.assign(size_t(k) + 2, 0.0f);
        SpSortedIdx.assign(size_t(k) + 2, 0.0f);
        for (int32_t j = 0; j < k; ++j) {
            SpSortedIdx[size_t(j) + 1] = static_cast<float>(j);
            SpSorted[size_t(j) + 1] =
                std::atan2(Speaker[1]->EVT->Pvalue[j] - 0.5f, Speaker[0]->EVT->Pvalue[j] - 0.5f);
        }
        if (k == 0) return;
        SortSinglesWithCompanion(SpSorted.data() + 1, 0, k - 1, SpSortedIdx.data() + 1);
        SpSorted[size_t(k) + 1] = SpSorted[1] + TwoPi;
        SpSortedIdx[size_t(k) + 1] = SpSortedIdx[1];
        SpSorted[0] = SpSorted[size_t(k)] - TwoPi;
        SpSortedIdx[0] = SpSortedIdx[size_t(k)];
    }
    // At most two non-zero coefficients per source: the neighbouring speakers
    // in angle order around it.
    void ComputeGains() {
        TEVT& out = *Out1->EVT;
        const int32_t k = std::max(0, SpeakerCount());
        const int32_t s = std::max(0, std::min(Source[0]->EVT->Flen, Source[1]->EVT->Flen));
        // The sorted angles are those of the last speaker change; a speaker
        // list that has since grown past them is read no further.
        const int32_t sorted = static_cast<int32_t>(SpSorted.size()) - 2;
        if (int64_t(s) * k > MaxCells || k != sorted) {
            out.setLen(0);
            return;
        }
        out.setLen(s * k);
        out.Erase();
        if (k == 0) return;
        if (k == 1) {
            out.FillValue(1.0f);
            return;
        }
        for (int32_t i = 0; i < s; ++i) {
            const float e = std::atan2(Source[1]->EVT->Pvalue[i] - 0.5f, Source[0]->EVT->Pvalue[i] - 0.5f);
            for (int32_t j = 0; j <= k; ++j) {
                if (!(SpSorted[size_t(j)] <= e && e < SpSorted[size_t(j) + 1])) continue;
                const int32_t a = static_cast<int32_t>(std::nearbyint(SpSortedIdx[size_t(j)]));
                const int32_t b = static_cast<int32_t>(std::nearbyint(SpSortedIdx[size_t(j) + 1]));
                const float g = SpSorted[size_t(j)], h = SpSorted[size_t(j) + 1] - g;
                if (h != 0) {
                    const float t = (h - (e - g)) / h;
                    out.Pvalue[i * k + a] = CosineRamp(t);
                    out.Pvalue[i * k + b] = 1 - t;
                } else {
                    out.Pvalue[i * k + a] = 1.0f;
                    out.Pvalue[i * k + b] = 0;
                }
                break;
            }
        }
    }
    std::vector<float> SpSorted, SpSortedIdx;
};

} // namespace

void PanningKinds(std::vector<TModuleKind>& Out) {
    for (const TDistanceRow& r : DistanceRows)
        AddKind<TpgMath_Quadratic_Distance>(Out, {r.Num, r.ClassName, r.Caption, r.Family}, &r);
    for (const TPanRow& r : PanRows)
        AddKind<TpgAudio_Pan>(Out, {r.Num, r.ClassName, r.Caption, r.Family}, &r);
}

} // namespace tarvo
