// Comparison and logic operators: truth travels as 1 and 0. The numeric
// members are rows over the logic base (their element test in `op`); the text
// comparison and the negation have their own rules.
#include <cmath>

#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "modules/operators/pgOneInput.h"

namespace tarvo {

namespace {

// NaN makes every comparison false ("<>" included); the gates test for exactly 1 and 0.
bool Sup(float a, float b) {
    return a > b;
}
bool Inf(float a, float b) {
    return a < b;
}
bool SupEqual(float a, float b) {
    return a >= b;
}
bool InfEqual(float a, float b) {
    return a <= b;
}
bool Diff(float a, float b) {
    return a < b || a > b;
}
bool Equal(float a, float b) {
    return a == b;
}
bool And(float a, float b) {
    return a == 1 && b == 1;
}
bool Or(float a, float b) {
    return a == 1 || b == 1;
}
bool Xor(float a, float b) {
    return (a == 1 && b == 0) || (a == 0 && b == 1);
}

struct TLogicRow {
    const char* ClassName;
    int32_t Num;
    const char* Caption;
    const char* Family; // the module browser's folder
    TLogicalOp Op;
    float InitialOut;
};

const TLogicRow Rows[] = {
    {"TpgLogical_Sup", 41, ">", "Operators", Sup, 0},
    {"TpgLogical_Inf", 42, "<", "Operators", Inf, 0},
    {"TpgLogical_Sup_Equal", 43, ">=", "Operators", SupEqual, 1},
    {"TpgLogical_Inf_Equal", 44, "<=", "Operators", InfEqual, 1},
    {"TpgLogical_Diff", 45, "<>", "Operators", Diff, 0},
    {"TpgLogical_Equal", 49, "=", "Operators", Equal, 1},
    {"TpgLogical_And", 50, "And", "Operators", And, 0},
    {"TpgLogical_Or", 51, "Or", "Operators", Or, 0},
    {"TpgLogical_Xor", 52, "Xor", "Operators", Xor, 0},
};

class TpgLogicalOperator : public TpgOperatorLogic_2_1 {
  public:
    TpgLogicalOperator(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                       const TLogicRow* ARow)
        : TpgOperatorLogic_2_1(AOwner, L, T, Q1, Q2, AAbstract), Row(ARow) {}
    void CreateControls() override {
        TpgOperatorLogic_2_1::CreateControls();
        op = Row->Op;
        LogicOut->EVT->Pvalue[0] = Row->InitialOut;
    }
    const TLogicRow* Row;
};

// Whole texts compared exactly (two empty texts are equal); "out" keeps its length.
class TpgString_Equal : public TpgOperatorLogic_2_1 {
  public:
    using TpgOperatorLogic_2_1::TpgOperatorLogic_2_1;
    void CreateControls() override {
        TpgOperatorLogic_2_1::CreateControls();
        DontNeedProcess = true;
        for (TuFader* f : {In1, In2}) {
            f->SetFlowType(TEXT);
            f->AllowZeroLenAsInput = LongBoolTrue;
        }
        SetTerm(Block, false, false, false);
        SetLocation(Block, IsInvisible);
        LogicOut->EVT->Pvalue[0] = 1;
        SetBackColor(Palette(clTextModuleColor));
    }
    void Compute() override { LogicOut->EVT->Pvalue[0] = In1->EVT->Compare(*In2->EVT) ? 1.0f : 0.0f; }
};

// 0 above 0.5, else 1 (0.5, negatives and NaN give 1).
float Not(float x) {
    return x > 0.5f ? 0.0f : 1.0f;
}
const TOneInputRow NotRow[] = {{"TpgLogical_Not", 53, "Not", "Operators", Not, MapOf<Not>, 1.0f}};

} // namespace

void LogicalKinds(std::vector<TModuleKind>& Out) {
    for (const TLogicRow& r : Rows)
        AddKind<TpgLogicalOperator>(Out, {r.Num, r.ClassName, r.Caption, r.Family}, &r);
    AddKind<TpgString_Equal>(Out, {396, "TpgString_Equal", "=", "Texts"});
    AppendOneInputKinds(NotRow, 1, Out);
}

} // namespace tarvo
