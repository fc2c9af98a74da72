#pragma once
// One-input operators as a table: each row is one module kind on
// TpgOperator_1_1, computing out[i] := Op(in[i]) over the inlet's length (an
// empty inlet gives an empty outlet, an array an array).
#include <cmath>
#include <limits>
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

// Op over a whole block, Op called inline (one routine call a block, not one a
// sample); In and Out may be the same array.
template <float (*Op)(float)> void MapOf(const float* In, float* Out, int32_t N) {
    for (int32_t i = 0; i < N; ++i)
        Out[i] = Op(In[i]);
}

class TpgOneInputOperator;

struct TOneInputRow {
    const char* ClassName;
    int32_t Num;
    const char* Caption;
    const char* Family; // the module browser's folder
    float (*Op)(float x);
    void (*Map)(const float* In, float* Out, int32_t N); // MapOf<Op>
    // Written into the outlet's first element at creation; NaN: none.
    float InitialOut = std::numeric_limits<float>::quiet_NaN();
    // Element conditions: when Stops(x) holds, the computation ends there
    // (the outlet keeps its new length and what was written).
    bool (*Stops)(float x) = nullptr;
    // The outlet's display range (its events stay unclamped); Lo == Hi: none.
    float OutLo = 0, OutHi = 0;
    // The module's bypass switch (direct callback) passes "in" through.
    bool HasBypass = false;
    // The outlet takes the inlet's length before its initial value.
    bool InitialLengthOfIn = false;
    // What the row's recompute is as a step the list computes together (TScalarStep).
    TScalarStep Step = TScalarStep::None;
    // Element conditions: when Skips(x) holds, that outlet cell keeps what it
    // held (the computation goes on with the next element).
    bool (*Skips)(float x) = nullptr;
    // The row's own control set-up, after the base's and before the initial value.
    void (*Setup)(TpgOneInputOperator& M) = nullptr;
    // The bypass switch is the module's first control (before "in").
    bool BypassFirst = false;
};

class TpgOneInputOperator : public TpgOperator_1_1 {
  public:
    TpgOneInputOperator(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                        const TOneInputRow* ARow)
        : TpgOperator_1_1(AOwner, L, T, Q1, Q2, AAbstract), Row(ARow) {}
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Compute() override;
    // Rows without a bypass or a stop condition recompute straight from the
    // step (TInletRoutine::Out): each outlet cell is the row's operation of
    // the inlet's cell.
    TInletRoutine InletRoutine(int32_t Terminal) override;
    TScalarStep InletScalarStep(int32_t Terminal) override;
    const TOneInputRow* Row;
};

// Appends one kind per row.
void AppendOneInputKinds(const TOneInputRow* Rows, size_t Count, std::vector<TModuleKind>& Out);

// The two trigonometric and rounding rows' family (kept apart from the maths rows).
void TrigonometricKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
