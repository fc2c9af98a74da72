/*
 * Runs one-input operators from table rows: a row supplies the function, the optional bypass and
 * the initial outlet state. Compute and the lent-inlet path both end in Apply, so a row gives the
 * same values either way. Rows whose result depends on more than the inlet keep the base's inlet
 * routine.
 */
#include "modules/operators/pgOneInput.h"

#include "engine/modules/uInletLend.h"
#include "engine/modules/uModuleIds.h"

namespace tarvo {

void TpgOneInputOperator::CreateControls() {
    if (Row->HasBypass && Row->BypassFirst) CreateBypass(true);
    TpgOperator_1_1::CreateControls();
    if (Row->HasBypass && !Row->BypassFirst) CreateBypass(true);
    SetPureCompute();
    if (Row->OutLo != Row->OutHi) Out1->SetMinMax(Row->OutLo, Row->OutHi);
    if (Row->Setup) Row->Setup(*this);
    if (Row->InitialLengthOfIn) Out1->EVT->setLen(In1->EVT->Flen);
    // Comes after setLen and writes cell 0 only; NaN marks a row without an initial value.
    if (!std::isnan(Row->InitialOut)) Out1->EVT->Pvalue[0] = Row->InitialOut;
}

void TpgOneInputOperator::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // The bypass switch recomputes instead of reaching the module base.
    if (Row->HasBypass && WParam == idBypassChanged) WParam = 0;
    TpgOperator_1_1::CallBack(Sender, Msg, WParam, LParam);
}

namespace {

void Apply(const TOneInputRow& Row, const TEVT& in, TEVT& out) {
    out.setLen(in.Flen);
    // Map handles the whole block, so a row without Stops and Skips must supply it; other rows
    // need Op.
    if (!Row.Stops && !Row.Skips) {
        Row.Map(in.Pvalue, out.Pvalue, in.Flen);
        return;
    }
    for (int32_t i = 0; i < in.Flen; ++i) {
        const float x = in.Pvalue[i];
        // With input 4, -1, 9 and a test true for negatives, Stops writes cell 0 only, while Skips
        // writes cells 0 and 2; unwritten cells are not cleared here.
        if (Row.Stops && Row.Stops(x)) return;
        if (Row.Skips && Row.Skips(x)) continue;
        out.Pvalue[i] = Row.Op(x);
    }
}

void Recompute(const TInletRoutine& R) {
    Apply(*static_cast<const TOneInputRow*>(R.Ctx), *R.Inlet, *R.Out);
}

} // namespace

void TpgOneInputOperator::Compute() {
    const TEVT& in = *In1->EVT;
    TEVT& out = *Out1->EVT;
    if (Row->HasBypass && Bypass && Bypass->IsOn()) {
        in.copyto(out);
        return;
    }
    Apply(*Row, in, out);
}

TInletRoutine TpgOneInputOperator::InletRoutine(int32_t Terminal) {
    const TInletRoutine r = TpgOperator_1_1::InletRoutine(Terminal);
    // Recompute sees only the row, not the bypass switch, and Stops or Skips can leave outlet
    // cells unwritten, which a substituted Out buffer would not hold.
    if (Row->HasBypass || Row->Stops || Row->Skips) return r;
    return WithRecompute(r, LendAndRecompute<Recompute>, Row, nullptr, Out1->EVT);
}

TScalarStep TpgOneInputOperator::InletScalarStep(int32_t Terminal) {
    return InletRoutine(Terminal).Out ? Row->Step : TScalarStep::None;
}

void AppendOneInputKinds(const TOneInputRow* Rows, size_t Count, std::vector<TModuleKind>& Out) {
    // Passes the row's address, not a copy, so the table must outlive the modules using it.
    for (size_t i = 0; i < Count; ++i)
        AddKind<TpgOneInputOperator>(Out, {Rows[i].Num, Rows[i].ClassName, Rows[i].Caption, Rows[i].Family}, &Rows[i]);
}

} // namespace tarvo
