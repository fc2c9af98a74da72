// Array statistics: one number from the array on "array in" (largest and
// smallest value, largest magnitude, their positions, sum, mean, middle of the
// range, sample standard deviation). The long reductions go through the
// block-routine table; positions and single values are plain loops. The
// outlet always holds exactly one value after a computation, written straight
// into its event (no clamping).
#include <cmath>

#include "core/base/uEvtBlockRoutines.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

namespace {

using TStatFn = float (*)(const float* x, int32_t n);

float StatMax(const float* x, int32_t n) {
    return n <= 0 ? 0.0f : n == 1 ? x[0] : uVectorMAX(x, n);
}
float StatMin(const float* x, int32_t n) {
    return n <= 0 ? 0.0f : n == 1 ? x[0] : uVectorMIN(x, n);
}
float StatMaxAbs(const float* x, int32_t n) {
    return n <= 0 ? 0.0f : n == 1 ? std::fabs(x[0]) : uVectorMAXABS(x, n);
}
// The first of equal extremes; a NaN is never taken after the first element.
template <bool Greater> float StatPos(const float* x, int32_t n) {
    if (n <= 1) return 0.0f;
    int32_t best = 0;
    float v = x[0];
    for (int32_t i = 1; i < n; ++i)
        if (Greater ? x[i] > v : x[i] < v) {
            v = x[i];
            best = i;
        }
    return static_cast<float>(best);
}
float StatSum(const float* x, int32_t n) {
    return n <= 0 ? 0.0f : uVectorSUM(x, n);
}
float StatMean(const float* x, int32_t n) {
    return n <= 0 ? 0.0f : uVectorMEAN(x, n);
}
float StatMid(const float* x, int32_t n) {
    return n <= 0 ? 0.0f : (StatMax(x, n) + StatMin(x, n)) * 0.5f;
}
float StatStdDev(const float* x, int32_t n) {
    return n < 2 ? 0.0f : uVectorSTDDEV(x, n);
}

struct TStatRow {
    int32_t Num;
    const char* ClassName;
    const char* Caption;
    const char* Family; // the module browser's folder
    TStatFn Fn;
    bool Position; // the outlet is an index
};

const TStatRow StatRows[] = {
    {132, "TpgArray_Max_Value", "Max", "Arrays", StatMax, false},
    {133, "TpgArray_Min_Value", "Min", "Arrays", StatMin, false},
    {817, "TpgArray_Max_Abs_Value", "Max Abs", "Arrays", StatMaxAbs, false},
    {210, "TpgArray_Max_Position", "Max Pos", "Arrays", StatPos<true>, true},
    {224, "TpgArray_Min_Position", "Min Pos", "Arrays", StatPos<false>, true},
    {141, "TpgArray_Sum", "Sum", "Arrays", StatSum, false},
    {142, "TpgArray_Average", "Average", "Arrays", StatMean, false},
    {884, "TpgArray_Mid_Value", "Mid Value", "Arrays", StatMid, false},
    {143, "TpgArray_Standard_Deviation", "StdDev", "Arrays", StatStdDev, false},
};

class TpgArrayStatistic : public TpgOperator_1_1 {
  public:
    TpgArrayStatistic(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                      const TStatRow* ARow)
        : TpgOperator_1_1(AOwner, L, T, Q1, Q2, AAbstract), Row(ARow) {}
    void CreateControls() override {
        TpgOperator_1_1::CreateControls();
        SetBackColor(Palette(clArrayModuleColor));
        SetTerm(In1, true, false, true);
        In1->SetFlowType(ARRAY);
        In1->AllowZeroLenAsInput = LongBoolTrue;
        In1->SetCaption("array in");
        if (Row->Position) {
            Out1->SavedName = "out";
            Out1->SetCaption("index");
            Out1->SetMinMax(0, 16384);
            Out1->EVT->MinMaxNoLimit = LongBoolTrue;
        }
        SetPureCompute();
    }
    void Compute() override {
        const TEVT& in = *In1->EVT;
        TEVT& out = *Out1->EVT;
        out.setLen(1);
        out.Pvalue[0] = Row->Fn(in.Pvalue, in.Flen);
    }

  private:
    const TStatRow* Row;
};

} // namespace

void ArrayStatisticsKinds(std::vector<TModuleKind>& Out) {
    for (const TStatRow& r : StatRows)
        AddKind<TpgArrayStatistic>(Out, {r.Num, r.ClassName, r.Caption, r.Family}, &r);
}

} // namespace tarvo
