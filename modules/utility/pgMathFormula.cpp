/*
 * Evaluates a typed formula once for each element of the outlet, with missing elements of shorter
 * inlets filled by repetition. A formula edit goes through ParseFormula, which swaps in a new term
 * tree with its block plan and computes at once; an inlet change only raises needCalc, so several
 * changes before the next Process cost one computation. Both paths end in CalcFormula, which lends
 * the inlets' values to the evaluation state, where the variable callbacks pick them up by
 * position.
 */
#include "modules/utility/pgMathFormula.h"

#include <algorithm>

#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "modules/utility/pgUtility.h"

namespace tarvo {

namespace {

// Input K's values: those the module resolved for this evaluation, else
// looked up through the module; null when it lacks that inlet.
template <int K> const TEVT* InputOf(const TMPEvalState& S) {
    // Context is the array CalcFormula fills, indexed like InValues; its entries from nbInputs up
    // stay null.
    if (S.Context) return static_cast<const TEVT* const*>(S.Context)[K];
    const TpgMath_Formula* m = static_cast<const TuMathParser*>(S.Parser)->ModuleParent;
    const TuFader* f = m ? m->InValues[K] : nullptr;
    return f ? f->EVT : nullptr;
}

template <int K>
float InputVariable(float, float, TMPArguments, TMPError&, std::string&, TMPArguments&, TMPEvalState& S) {
    const TEVT* e = InputOf<K>(S);
    // A variable whose inlet the module lacks reads 0.
    if (!e) return 0;
    // A short inlet repeats: with 3 cells, element 7 reads cell 7 % 3 = 1. The length test also
    // keeps an empty inlet from causing a division by zero.
    return e->Flen > 0 ? e->GetArrayValue(S.EventIndex % e->Flen) : 0.0f;
}

// The same over a run of elements: the inlet's own cells when the run lies
// inside them, one value for all when the inlet holds one.
template <int K> int32_t InputVariableBlock(TMPBlock& B) {
    const TEVT* e = InputOf<K>(*B.State);
    if (!e || e->Flen <= 0) {
        B.Out[0] = 0;
        B.ResultStride = 0;
    } else if (e->Flen == 1) {
        B.Result = e->Pvalue;
        B.ResultStride = 0;
    } else if (B.Base + B.N <= e->Flen) {
        // No copy: the result points into the inlet's cells. Base 4 with N 4 still fits a length
        // of 8.
        B.Result = e->Pvalue + B.Base;
    } else {
        // The run passes the inlet's end, so it is gathered cell by cell: length 3, Base 2 and N 4
        // give cells 2, 0, 1, 2.
        for (int32_t i = 0; i < B.N; ++i)
            B.Out[i] = e->Pvalue[(B.Base + i) % e->Flen];
    }
    return B.N;
}

} // namespace

// All six names are registered whatever nbInputs is, so a formula may name "f" in a module with
// one inlet. Each template index must match the inlet's position in InValues.
void TuMathParser::RegisterParams() {
    AddOperatorEx("a", &InputVariable<0>, 0, 6, &InputVariableBlock<0>);
    AddOperatorEx("b", &InputVariable<1>, 0, 6, &InputVariableBlock<1>);
    AddOperatorEx("c", &InputVariable<2>, 0, 6, &InputVariableBlock<2>);
    AddOperatorEx("d", &InputVariable<3>, 0, 6, &InputVariableBlock<3>);
    AddOperatorEx("e", &InputVariable<4>, 0, 6, &InputVariableBlock<4>);
    AddOperatorEx("f", &InputVariable<5>, 0, 6, &InputVariableBlock<5>);
}

TpgMath_Formula::~TpgMath_Formula() {
    // The tree is a raw pointer, so no member destructor frees it.
    TMathParser::DeleteTermTree(TermTree);
}

void TpgMath_Formula::onQuery() {
    SetCaption("Math Formula");
    QueryLabel1 = "Number of inputs";
    QueryDefaultValue1 = 1;
    QueryMinValue1 = 1;
    QueryMaxValue1 = MaxInputs;
}

void TpgMath_Formula::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    // Only a damaged file stores an answer outside the query's range.
    nbInputs = std::clamp(QueryIdx1, 1, MaxInputs);
    static const char* const names[MaxInputs] = {"A", "B", "C", "D", "E", "F"};
    for (int32_t k = 0; k < nbInputs; ++k) {
        InValues[k] = AddOperatorTerminal(*this, names[k], true, ALL_NUMBER, true);
        InValues[k]->CallBackID = idInletChange;
    }
    OutValue = AddOperatorTerminal(*this, "out", false, ALL_NUMBER, false);
    RemoveCallBacks(OutValue);
    // Parser, vocabulary and both states must exist before ParseFormula below, which uses them at
    // once.
    Parser = std::make_unique<TuMathParser>(this);
    Parser->RegisterParams();
    Parser->RegisterExtendedOperators();
    Parser->RegisterConversionOperators();
    FEditState = std::make_unique<TMPEvalState>(Parser.get());
    FBlockState = std::make_unique<TMPEvalState>(Parser.get());
    Formula = "A*A";
    ParseFormula();
}

void TpgMath_Formula::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "formula editor", 0);
    AddLineCommaText(t, &Formula, "formula", 160, false);
    SetLastSettingCallback(this, MakeCallBack<&TpgMath_Formula::CallBack>(this), idFormulaEdited);
}

void TpgMath_Formula::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == idFormulaEdited)
        ParseFormula();
    else if (WParam == idInletChange)
        needCalc.store(true);
    else
        TuModule::CallBack(Sender, Msg, WParam, LParam);
}

std::string TpgMath_Formula::GetCaption() const {
    // Before CreateControls has made the parser there is no formula to show.
    return Parser ? formulaShortText : TuModule::GetCaption();
}

void TpgMath_Formula::ParseFormula() {
    // When ParseTerm raises, the swap is not reached and the previous tree and plan stay in force.
    try {
        std::string text;
        for (const std::string& line : SplitCommaText(Formula, true))
            text += line;
        std::string shortText;
        for (char c : Formula)
            if (c != '\r' && c != '\n') shortText += c;
        if (shortText.size() > 20) shortText.resize(20);
        TModuleEditGuard g(this);
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
                   text.end());
        formulaText = text;
        formulaShortText = shortText;
        // The parser is the main thread's alone; the block only reads the tree
        // in force, which changes here, between blocks.
        PTTermTreeNode tree = Parser->ParseTerm(formulaText);
        // After the swap, tree holds the old one. It is deleted only once Plan has been rebuilt
        // from the new tree.
        std::swap(TermTree, tree);
        Plan = TMathParser::CompileBlockPlan(TermTree);
        TMathParser::DeleteTermTree(tree);
        CalcFormula(*FEditState);
        NeedFullRepaint = LongBoolTrue;
        if (TuModuleOwner* p = Patch())
            if (TuControlBase* c = p->PatchControl()) c->uFullPaint();
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "Parse Formula", e);
    }
}

void TpgMath_Formula::Process() {
    // The flag is cleared before computing, so an inlet change that arrives meanwhile triggers
    // another pass.
    if (needCalc.exchange(false)) CalcFormula(*FBlockState);
}

void TpgMath_Formula::CalcFormula(TMPEvalState& S) {
    int32_t n = 0;
    const TEVT* in[MaxInputs] = {};
    for (int32_t k = 0; k < nbInputs; ++k) {
        in[k] = InValues[k]->EVT;
        // The longest inlet sets the outlet's length: lengths 2 and 5 give 5 elements.
        n = std::max(n, in[k]->Flen);
    }
    TEVT& out = *OutValue->EVT;
    out.setLen(n);
    // Context points to the local array in, so it must be cleared on every way out, including an
    // evaluation error.
    struct TContextScope {
        TMPEvalState& S;
        ~TContextScope() { S.Context = nullptr; }
    } scope{S};
    S.Context = in;
    Parser->CalcBlockPlan(Plan, S, out.Pvalue, n);
}

void FormulaKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgMath_Formula>(Out, {863, "TpgMath_Formula", "Formula", "Operators"});
}

} // namespace tarvo
