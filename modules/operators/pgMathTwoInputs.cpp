// Two-input arithmetic operators and the flow swap. Each row names its event
// rule: how single values broadcast over arrays, which length two arrays give
// and what an absent input (empty or NULL) or a zero divisor gives.
#include <algorithm>
#include <cmath>

#include "core/base/uEvtBlockRoutines.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uMix.h"
#include "engine/modules/uInletLend.h"
#include "engine/modules/uModuleIds.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

namespace {

using TEventRule = void (*)(const TEVT& A, const TEVT& B, TEVT& Out);

void One(TEVT& Out, float v) {
    Out.setLen(1);
    Out.Pvalue[0] = v;
}
void Copy(const TEVT& Src, TEVT& Out) {
    Out.setLen(Src.Flen);
    uVectorMOVEFloat(Src.Pvalue, Out.Pvalue, Src.Flen);
}

void Add(const TEVT& A, const TEVT& B, TEVT& Out) {
    const int32_t na = A.Flen, nb = B.Flen;
    if (na <= 0 && nb <= 0)
        Out.setLen(0);
    else if (na <= 0)
        Copy(B, Out);
    else if (nb <= 0)
        Copy(A, Out);
    else if (na == 1 && nb == 1)
        One(Out, A.Pvalue[0] + B.Pvalue[0]);
    else if (na == 1) {
        Out.setLen(nb);
        uVectorADD1nip(A.Pvalue[0], B.Pvalue, Out.Pvalue, nb);
    } else if (nb == 1) {
        Out.setLen(na);
        uVectorADD1nip(B.Pvalue[0], A.Pvalue, Out.Pvalue, na);
    } else {
        const int32_t n = std::min(na, nb);
        Out.setLen(n);
        uVectorADD3(A.Pvalue, B.Pvalue, Out.Pvalue, n);
    }
}

void Sub(const TEVT& A, const TEVT& B, TEVT& Out) {
    const int32_t na = A.Flen, nb = B.Flen;
    if (na <= 0 && nb <= 0)
        Out.setLen(0);
    else if (na <= 0) {
        Out.setLen(nb);
        uVectorMPY1nip(-1.0f, B.Pvalue, Out.Pvalue, nb);
    } else if (nb <= 0)
        Copy(A, Out);
    else if (na == 1 && nb == 1)
        One(Out, A.Pvalue[0] - B.Pvalue[0]);
    else if (na == 1) {
        Out.setLen(nb);
        uVectorMPY1nip(-1.0f, B.Pvalue, Out.Pvalue, nb);
        uVectorADD1(A.Pvalue[0], Out.Pvalue, nb);
    } else if (nb == 1) {
        Copy(A, Out);
        uVectorSUB1(B.Pvalue[0], Out.Pvalue, na);
    } else {
        const int32_t n = std::min(na, nb);
        Out.setLen(n);
        uVectorSUB3(B.Pvalue, A.Pvalue, Out.Pvalue, n); // second minus first
    }
}

void Mult(const TEVT& A, const TEVT& B, TEVT& Out) {
    const int32_t na = A.Flen, nb = B.Flen;
    if (na <= 0 || nb <= 0)
        Out.setLen(0);
    else if (na == 1 && nb == 1)
        One(Out, A.Pvalue[0] * B.Pvalue[0]);
    else if (na == 1) {
        Out.setLen(nb);
        uVectorMPY1nip(A.Pvalue[0], B.Pvalue, Out.Pvalue, nb);
    } else if (nb == 1) {
        Out.setLen(na);
        uVectorMPY1nip(B.Pvalue[0], A.Pvalue, Out.Pvalue, na);
    } else {
        const int32_t n = std::min(na, nb);
        Out.setLen(n);
        uVectorMPY3(A.Pvalue, B.Pvalue, Out.Pvalue, n);
    }
}

// A zero divisor leaves single results as they were, gives 0 between two
// arrays and a copy of an array dividend.
void Div(const TEVT& A, const TEVT& B, TEVT& Out) {
    const int32_t na = A.Flen, nb = B.Flen;
    if (na <= 0 || nb <= 0) {
        Out.setLen(0);
        return;
    }
    const float a0 = A.Pvalue[0], b0 = B.Pvalue[0];
    if (na == 1) {
        Out.setLen(nb);
        for (int32_t i = 0; i < nb; ++i)
            if (B.Pvalue[i] != 0) Out.Pvalue[i] = a0 / B.Pvalue[i];
    } else if (nb == 1) {
        if (b0 == 0) {
            Copy(A, Out);
        } else {
            Out.setLen(na);
            uVectorMPY1nip(1.0f / b0, A.Pvalue, Out.Pvalue, na);
        }
    } else {
        const int32_t n = std::min(na, nb);
        Out.setLen(n);
        for (int32_t i = 0; i < n; ++i)
            Out.Pvalue[i] = B.Pvalue[i] != 0 ? A.Pvalue[i] / B.Pvalue[i] : 0.0f;
    }
}

void IntDiv(const TEVT& A, const TEVT& B, TEVT& Out) {
    Div(A, B, Out);
    for (int32_t i = 0; i < Out.Flen; ++i)
        Out.Pvalue[i] = static_cast<float>(TruncToInt64Sat(Out.Pvalue[i]));
}

// Remainder of the truncated operands, sign of the dividend; 0 for a zero divisor.
float IntMod(float a, float b) {
    const int64_t x = TruncToInt64Sat(a), y = TruncToInt64Sat(b);
    if (y == 0 || y == -1) return 0.0f; // -1: INT64_MIN % -1 overflows
    return static_cast<float>(x % y);
}

void Mod(const TEVT& A, const TEVT& B, TEVT& Out) {
    const int32_t n = PairedLength(A, B);
    if (n < 0) {
        Out.setLen(0);
        return;
    }
    Out.setLen(n);
    if (A.Flen > 1 && B.Flen == 1 && TruncToInt64Sat(B.Pvalue[0]) == 0) {
        uVectorZEROFloat(Out.Pvalue, n);
        return;
    }
    const int32_t ia = A.Flen == 1 ? 0 : 1, ib = B.Flen == 1 ? 0 : 1;
    for (int32_t i = 0; i < n; ++i)
        Out.Pvalue[i] = IntMod(A.Pvalue[i * ia], B.Pvalue[i * ib]);
}

void FMod(const TEVT& A, const TEVT& B, TEVT& Out) {
    ModuloEVTs(A, B, Out, false);
}
void FModCircular(const TEVT& A, const TEVT& B, TEVT& Out) {
    ModuloEVTs(A, B, Out, true);
}

// max(nA, nB) values, each side read cyclically, 0 for an absent side.
template <float (*F)(float, float)> void Cyclic0(const TEVT& A, const TEVT& B, TEVT& Out) {
    const int32_t n = std::max(A.Flen, B.Flen);
    Out.setLen(n);
    for (int32_t i = 0; i < n; ++i)
        Out.SetArrayValue(i, F(A.GetArrayValue(i), B.GetArrayValue(i)));
}
float Hypot(float a, float b) {
    // Squared in double: no float overflows (3e20) or underflows (3e-30) there.
    const double x = a, y = b;
    return static_cast<float>(std::sqrt(x * x + y * y));
}
float ATan2(float x, float y) {
    return std::atan2(x, y);
}

// max(nA, nB) values, each side read cyclically; an absent side gives a copy
// of the other. Power writes nothing when A[0] is negative (or NaN).
template <float (*F)(float, float), bool NeedsNonNegativeA>
void CyclicCopy(const TEVT& A, const TEVT& B, TEVT& Out) {
    const int32_t na = A.Flen, nb = B.Flen;
    const int32_t n = std::max(na, nb);
    Out.setLen(n);
    if (na <= 0) {
        uVectorMOVEFloat(B.Pvalue, Out.Pvalue, nb);
        return;
    }
    if (nb <= 0) {
        uVectorMOVEFloat(A.Pvalue, Out.Pvalue, na);
        return;
    }
    if (NeedsNonNegativeA && !(A.Pvalue[0] >= 0)) return;
    for (int32_t i = 0; i < n; ++i)
        Out.Pvalue[i] = F(A.Pvalue[i % na], B.Pvalue[i % nb]);
}
float Min(float a, float b) {
    return a < b ? a : b;
}
float Max(float a, float b) {
    return a > b ? a : b;
}
float Power(float a, float b) {
    return std::pow(a, b);
}

struct TTwoInputRow {
    const char* ClassName;
    int32_t Num;
    const char* Caption;
    const char* Family; // the module browser's folder
    TEventRule Rule;
    const char* CaptionA = "A";
    const char* CaptionB = "B";
    float InitialB = 0;
    bool IntegerB = false;
    // Patches saved by versions up to 123 expect the outlet computed on loading.
    bool ComputeOnOldLoad = false;
    // The rule leaves some cells of the outlet as they were (a zero divisor,
    // a negative base): its result depends on the outlet's earlier value.
    bool KeepsOldCells = false;
};

const TTwoInputRow Rows[] = {
    {"TpgMath_Add", 35, "+", "Operators", Add},
    {"TpgMath_Sub", 36, "-", "Operators", Sub},
    {"TpgMath_Div", 37, "/", "Operators", Div, "A", "B", 0, false, false, true},
    {"TpgMath_Mult", 38, "*", "Operators", Mult, "A", "B", 0, false, true},
    {"TpgMath_Int_Div", 39, "Div", "Operators", IntDiv, "A", "B", 0, false, false, true},
    {"TpgMath_Mod", 40, "Mod", "Operators", Mod},
    {"TpgMath_Min", 46, "Min", "Operators", CyclicCopy<Min, false>},
    {"TpgMath_Max", 47, "Max", "Operators", CyclicCopy<Max, false>},
    {"TpgMath_Power", 48, "Power", "Operators", CyclicCopy<Power, true>, "A", "B", 0, false, false, true},
    {"TpgMath_fMod", 398, "fMod", "Operators", FMod, "A", "B", 1},
    {"TpgMath_Int_Power", 400, "Int Power", "Operators", CyclicCopy<Power, false>, "A", "B", 0, true},
    {"TpgMath_Hypot", 456, "Hypot", "Operators", Cyclic0<Hypot>},
    {"TpgTrigonometric_ArcTan2", 502, "ATan2", "Operators", Cyclic0<ATan2>, "X", "Y"},
    {"TpgMath_fMod_Circular", 846, "fMod Circular", "Operators", FModCircular, "A", "B", 1},
};

class TpgTwoInputOperator : public TpgOperator_2_1 {
  public:
    TpgTwoInputOperator(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                        const TTwoInputRow* ARow)
        : TpgOperator_2_1(AOwner, L, T, Q1, Q2, AAbstract), Row(ARow) {}
    void CreateControls() override {
        TpgOperator_2_1::CreateControls();
        In1->SetCaption(Row->CaptionA);
        In2->SetCaption(Row->CaptionB);
        if (Row->InitialB != 0) In2->EVT->Pvalue[0] = Row->InitialB;
        if (Row->IntegerB) In2->IsInteger = LongBoolTrue;
        SetPureCompute(); // the rules take their operands as const
    }
    void Compute() override { Row->Rule(*In1->EVT, *In2->EVT, *Out1->EVT); }
    // Where the operator base lends A or B, the row's rule runs straight from
    // the step instead of through the inlet's callback. A rule that reads the
    // outlet's earlier cells computes into the outlet itself (the step names
    // no Out, which would let the list point it at a buffer of its own, see
    // TInletRoutine::Out).
    TInletRoutine InletRoutine(int32_t Terminal) override {
        const TInletRoutine r = TpgOperator_2_1::InletRoutine(Terminal);
        if (Terminal > 1) return r;
        if (Row->Rule == Div && Terminal == 0)
            return WithRecompute(r, LendAndRecompute<DivFromA>, this, In2->EVT, Out1->EVT);
        if (Row->KeepsOldCells)
            return WithRecompute(r, Terminal == 0 ? LendAndRecompute<IntoOutletFromA> : LendAndRecompute<IntoOutletFromB>,
                                 this, Terminal == 0 ? In2->EVT : In1->EVT, nullptr);
        return WithRecompute(r, Terminal == 0 ? LendAndRecompute<RecomputeFromA> : LendAndRecompute<RecomputeFromB>,
                             Row, Terminal == 0 ? In2->EVT : In1->EVT, Out1->EVT);
    }
    // "*" and "+" with a single-cell other operand, "-" lent its A.
    TScalarStep InletScalarStep(int32_t Terminal) override {
        if (!InletRoutine(Terminal).Out) return TScalarStep::None;
        if (Row->Rule == Mult) return TScalarStep::Mul;
        if (Row->Rule == Add) return TScalarStep::Add;
        if (Row->Rule == Div) return TScalarStep::Div;
        return Row->Rule == Sub && Terminal == 0 ? TScalarStep::Sub : TScalarStep::None;
    }
    static void RecomputeFromA(const TInletRoutine& R) {
        static_cast<const TTwoInputRow*>(R.Ctx)->Rule(*R.Inlet, *R.Other, *R.Out);
    }
    static void RecomputeFromB(const TInletRoutine& R) {
        static_cast<const TTwoInputRow*>(R.Ctx)->Rule(*R.Other, *R.Inlet, *R.Out);
    }
    // "/" lent its dividend: a block or an empty operand sets every cell, so
    // the list may point Out at a buffer of its own; a single dividend keeps
    // the cells of zero divisors as they were, which the module's own outlet
    // holds: computed there, then handed on.
    static void DivFromA(const TInletRoutine& R) {
        const auto* m = static_cast<const TpgTwoInputOperator*>(R.Ctx);
        TEVT& own = *m->Out1->EVT;
        if (R.Inlet->Flen != 1 || R.Other->Flen < 1 || R.Out == &own) {
            Div(*R.Inlet, *R.Other, *R.Out);
            return;
        }
        Div(*R.Inlet, *R.Other, own);
        Copy(own, *R.Out);
    }
    static void IntoOutletFromA(const TInletRoutine& R) {
        const auto* m = static_cast<const TpgTwoInputOperator*>(R.Ctx);
        m->Row->Rule(*R.Inlet, *R.Other, *m->Out1->EVT);
    }
    static void IntoOutletFromB(const TInletRoutine& R) {
        const auto* m = static_cast<const TpgTwoInputOperator*>(R.Ctx);
        m->Row->Rule(*R.Other, *R.Inlet, *m->Out1->EVT);
    }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TpgOperator_2_1::LoadData(AIniFile, nam);
        if (Row->ComputeOnOldLoad && ModulePatchSaveVersion(*this) <= 123) {
            TModuleEditGuard g(this);
            Compute();
        }
    }
    const TTwoInputRow* Row;
};

// Exchanges two wires, NULL and empty events included; the bypass passes them straight.
class TpgFlow_Swap : public TpgOperator_2_1 {
  public:
    using TpgOperator_2_1::TpgOperator_2_1;
    void CreateControls() override {
        CreateBypass(true);
        TpgOperator_2_1::CreateControls();
        Out1->SetCaption("out A");
        out2 = AddOperatorTerminal(*this, "out B", false, ALL_NUMBER, false);
        SetBackColor(Palette(clEventModuleColor));
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        TpgOperator_2_1::CallBack(Sender, Msg, WParam == idBypassChanged ? 0 : WParam, LParam);
    }
    void Compute() override {
        const bool straight = Bypass && Bypass->IsOn();
        In1->EVT->copyto(straight ? *Out1->EVT : *out2->EVT);
        In2->EVT->copyto(straight ? *out2->EVT : *Out1->EVT);
    }
    TuFader* out2 = nullptr;
};

} // namespace

void TwoInputMathKinds(std::vector<TModuleKind>& Out) {
    for (const TTwoInputRow& r : Rows)
        AddKind<TpgTwoInputOperator>(Out, {r.Num, r.ClassName, r.Caption, r.Family}, &r);
    AddKind<TpgFlow_Swap>(Out, {906, "TpgFlow_Swap", "Swap", "Flow"});
}

} // namespace tarvo
