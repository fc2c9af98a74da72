/*
 * Builds the operator modules' terminals, recomputes their outlets when an inlet changes, and
 * hands the finished list of kinds to the module factory. A control's direct callback enters
 * TpgOperator::CallBack, which runs the member's Compute under an edit guard; Compute reads the
 * inlets' events and writes the outlet's. The logic and bitwise bases share one length rule,
 * PairedLength, and do nothing until their `op` is set. CreateControls must run before Compute,
 * because the terminal pointers are null until then.
 */
#include "modules/operators/pgOperators.h"

#include <algorithm>
#include <cmath>

#include "controls/values/uPresetFades.h"
#include "core/log/uMainThread.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/services/uMessages.h"
#include "engine/modules/uInletLend.h"
#include "engine/patch/uPatch.h"

namespace tarvo {

// ---- Terminal helpers ----

TModuleKind KindOf(TModuleIdentity Id, TModuleMaker Make) {
    // Id is moved into k here, so the next statement copies the identity back out of k rather than
    // from Id. The maker thus owns its own copy: OlderNumberKind can change Num and clear Family
    // on a copied kind, and its modules still get the current identity.
    TModuleKind k{std::move(Id), nullptr};
    k.Create = [Make = std::move(Make), Id = TModuleIdentity(k)](TuComponent* O, float L, float T, int32_t Q1,
                                                                 int32_t Q2) -> TuModule* {
        // The scope has to be open while Make runs, since the module takes its identity during
        // construction.
        TModuleIdentityScope scope(Id);
        return Make(O, L, T, Q1, Q2);
    };
    return k;
}

TModuleKind KindOf(const TModuleRow& Row, TModuleMaker Make) {
    return KindOf(TModuleIdentity{Row.Num, Row.ClassName, Row.Caption, Row.Family}, std::move(Make));
}

void AddKindOf(std::vector<TModuleKind>& Out, const TModuleRow& Row, TModuleMaker Make) {
    Out.push_back(KindOf(Row, std::move(Make)));
}

// Binding through TuComponent keeps the call virtual, so a module that overrides CallBack, as
// TpgAudio_Pan does, gets the call first.
void SetDirectCallBack(TuModule& M, TuControlBase* C) {
    C->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&M));
}

// With no handler for the main queue the request is dropped silently.
void PostToMain(TuModule& M, intptr_t OwnId) {
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(&M, &M, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&M)),
                        MsgControl, OwnId, 0, 0);
}

void RemoveCallBacks(TuControlBase* C) {
    C->DirectCallBackProc = {};
    C->CallBackProc = {};
}

TuFader* AddOperatorTerminal(TuModule& M, const std::string& Capt, bool In, uint32_t Flow, bool Direct) {
    TuFader* f = TuFader::CreateFloatValue<TuOpFader>(&M, Capt, 0, 0, "", "%g");
    M.registerControl(f, In, !In, true);
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    f->SetFlowType(Flow);
    // Inlets accept an empty event, which lets Compute see length 0 and empty its outlet; outlets
    // are closed to editing instead, as Compute writes them.
    if (In)
        f->AllowZeroLenAsInput = LongBoolTrue;
    else
        f->SetEditEnabled(false);
    if (Direct) SetDirectCallBack(M, f);
    return f;
}

// Sets no direct callback, unlike AddOperatorTerminal with Direct; a module that must react at
// once has to add one.
TuFader* AddHoldTimeInlet(TuModule& M) {
    TuFader* f = TuFader::CreateFloatValue<TuOpFader>(&M, "hold time", 0, 0, "ms", "%.0f");
    M.registerControl(f, true, false, false);
    f->SetMinMax(0, 10000);
    f->LogScale = lsLog;
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    return f;
}

// ---- TpgOperator ----

void TpgOperator::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Id 14 recomputes and 15 goes to the module base. A derived class with a larger id of its own
    // must catch it before calling this method.
    if (WParam >= OperatorOwnIdLimit) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    TModuleEditGuard g(this);
    Compute();
}

// Lends the wired source only if Compute is pure, the terminal is an inlet that can lend, and its
// control calls back to this module alone with an id below the limit. A larger id would reach
// TuModule::CallBack and never recompute. Every other case falls back to the base's routine.
TInletRoutine TpgOperator::InletRoutine(int32_t Terminal) {
    if (!FPureCompute || Terminal < 0 || Terminal >= LengthTabFaders) return TuModule::InletRoutine(Terminal);
    const TTabFaderElmt& e = TabFaders[static_cast<size_t>(Terminal)];
    TuFader* f = e.Control;
    if (!f || !e.TerminalIn || !CanLendTo(*f) || !CallsBackOnlyTo(*f, *this, OperatorOwnIdLimit))
        return TuModule::InletRoutine(Terminal);
    return {LendAndCallBack, f->EVT, f, nullptr, nullptr, nullptr};
}

void TpgOperator_0_1::CreateControls() {
    SetBackColor(Palette(clMathModuleColor));
    Out1 = AddOperatorTerminal(*this, "out", false, DATA_FLOAT, true);
}

void TpgOperator_1_1::CreateControls() {
    SetBackColor(Palette(clMathModuleColor));
    In1 = AddOperatorTerminal(*this, "in", true, ALL_NUMBER, true);
    Out1 = AddOperatorTerminal(*this, "out", false, ALL_NUMBER, true);
    DontNeedProcess = true;
}

void TpgOperator_1_1_String::CreateControls() {
    // The base call comes first because it creates In1 and Out1, which are then retyped from
    // numbers to text.
    TpgOperator_1_1::CreateControls();
    In1->SetFlowType(TEXT);
    In1->AllowZeroLenAsInput = LongBoolTrue;
    Out1->SetFlowType(TEXT);
}

void TpgOperator_2_1::CreateControls() {
    SetBackColor(Palette(clMathModuleColor));
    In1 = AddOperatorTerminal(*this, "A", true, ALL_NUMBER, true);
    In2 = AddOperatorTerminal(*this, "B", true, ALL_NUMBER, true);
    Out1 = AddOperatorTerminal(*this, "out", false, ALL_NUMBER, true);
    DontNeedProcess = true;
}

void TpgOperator_3_1::CreateControls() {
    SetBackColor(Palette(clMathModuleColor));
    In1 = AddOperatorTerminal(*this, "in", true, ALL_NUMBER, true);
    In2 = AddOperatorTerminal(*this, "A", true, ALL_NUMBER, true);
    In3 = AddOperatorTerminal(*this, "B", true, ALL_NUMBER, true);
    Out1 = AddOperatorTerminal(*this, "out", false, ALL_NUMBER, true);
    DontNeedProcess = true;
}

void TpgOperator_N_1::CreateControls() {
    SetBackColor(Palette(clMathModuleColor));
    // Clearing first keeps In[0] as "in1" if the controls are created again.
    In.clear();
    for (int32_t i = 1; i <= FN; ++i)
        In.push_back(AddOperatorTerminal(*this, "in" + std::to_string(i), true, ALL_NUMBER, true));
    Out1 = AddOperatorTerminal(*this, "out", false, ALL_NUMBER, true);
    DontNeedProcess = true;
}

int32_t PairedLength(const TEVT& A, const TEVT& B) {
    const int32_t na = A.Flen, nb = B.Flen;
    // Tested before the single-element cases, so lengths 1 and 0 give -1. Otherwise 1 and 5 give
    // 5, and 3 and 5 give 3.
    if (na <= 0 || nb <= 0) return -1;
    if (na == 1) return nb;
    if (nb == 1) return na;
    return std::min(na, nb);
}

void TpgOperatorLogic_2_1::CreateControls() {
    SetBackColor(Palette(clMathModuleColor));
    // Holds only while `op` depends on nothing but its two arguments.
    SetPureCompute();
    In1 = AddOperatorTerminal(*this, "A", true, ALL_NUMBER, true);
    In2 = AddOperatorTerminal(*this, "B", true, ALL_NUMBER, true);
    LogicOut = TuSwitch::CreateActivityLed<TuOpSwitch>(this, "out", 0, 0);
    registerControl(LogicOut, false, true, true);
    SetDirectCallBack(*this, LogicOut);
    Block = TuSwitch::CreateRightLed<TuOpSwitch>(this, "null flow if false", 0, 0);
    Block->SavedName = "block";
    Block->SetValue(0, false);
    registerControl(Block, false, false, true);
    SetSeparator(Block, true, "");
    SetDirectCallBack(*this, Block);
    DontNeedProcess = true;
}

void TpgOperatorLogic_2_1::Compute() {
    const TEVT& a = *In1->EVT;
    const TEVT& b = *In2->EVT;
    TEVT& out = *LogicOut->EVT;
    if (!op) return;
    // Only this single-pair case looks at Block. In arrays a false element stays in place as 0, so
    // positions keep matching the inputs.
    if (a.Flen == 1 && b.Flen == 1) {
        if (op(a.Pvalue[0], b.Pvalue[0])) {
            out.setLen(1);
            out.Pvalue[0] = 1.0f;
        } else {
            out.Pvalue[0] = 0.0f;
            out.setLen(Block->EVT->Pvalue[0] == 1.0f ? 0 : 1);
        }
        return;
    }
    const int32_t n = PairedLength(a, b);
    if (n < 0) {
        out.setLen(0);
        return;
    }
    out.setLen(n);
    // A step of 0 repeats a single value: with lengths 1 and 4, A's cell 0 is paired with B's
    // cells 0 to 3.
    const int32_t ia = a.Flen == 1 ? 0 : 1, ib = b.Flen == 1 ? 0 : 1;
    for (int32_t i = 0; i < n; ++i)
        out.Pvalue[i] = op(a.Pvalue[i * ia], b.Pvalue[i * ib]) ? 1.0f : 0.0f;
}

void TpgOperatorBitwise_2_1::CreateControls() {
    SetBackColor(Palette(clMathModuleColor));
    SetPureCompute();
    auto make = [this](const std::string& Capt, bool In) {
        TuFader* f = TuFader::CreateBitwiseValue<TuOpFader>(this, Capt, 0, 0, "");
        registerControl(f, In, !In, true);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        if (In) f->AllowZeroLenAsInput = LongBoolTrue;
        SetDirectCallBack(*this, f);
        return f;
    };
    In1 = make("A", true);
    In2 = make("B", true);
    Out1 = make("out", false);
    DontNeedProcess = true;
}

void TpgOperatorBitwise_2_1::Compute() {
    const TEVT& a = *In1->EVT;
    const TEVT& b = *In2->EVT;
    TEVT& out = *Out1->EVT;
    if (!op) return;
    const int32_t n = PairedLength(a, b);
    if (n < 0) {
        out.setLen(0);
        return;
    }
    out.setLen(n);
    const int32_t ia = a.Flen == 1 ? 0 : 1, ib = b.Flen == 1 ? 0 : 1;
    // Goes through the raw cells because `op` works on 32-bit words, and a float holds each
    // integer exactly only up to 2^24.
    for (int32_t i = 0; i < n; ++i)
        out.SetRawCell(i, op(a.RawCell(i * ia), b.RawCell(i * ib)));
}

// ---- Integer helpers ----

int64_t TruncToInt64Sat(double x) {
    // NaN fails both comparisons below and would reach the cast, whose result is then undefined.
    if (std::isnan(x)) return 0;
    // The literal rounds up to 2^63 as a double, the first value the cast cannot hold, hence >=
    // rather than >.
    if (x >= 9223372036854775807.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(x);
}

bool RoundToInt64(double x, int64_t& v) {
    // Written as a negated range so that NaN is refused too.
    if (!(x > -9223372036854775808.0 && x < 9223372036854775807.0)) return false;
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    v = static_cast<int64_t>(std::nearbyint(x));
    return true;
}

void ShowValueAsCaption(TuModule& M, TuFader& F, const std::string& Text) {
    F.SetCaption(Text);
    M.NeedFullRepaint = LongBoolTrue;
    if (TuModuleOwner* p = M.Patch())
        if (TuControlBase* c = p->PatchControl()) c->uFullPaint();
}

int32_t ModulePatchSaveVersion(const TuModule& M) {
    // The cast yields null both without an owner and for an owner that is not a TPatchModel;
    // either way the current version is returned.
    const auto* p = dynamic_cast<const TPatchModel*>(M.Patch());
    return p ? p->SaveVersion : PatchSaveVersion;
}

int32_t PatchAboutToStop(const TuModule& M) {
    TuModuleOwner* o = M.Patch();
    // The owner is checked first because getRootPatch is called on it.
    const auto* root = o ? dynamic_cast<const TPatchModel*>(o->getRootPatch()) : nullptr;
    return root ? root->AboutToStop.load() : 0;
}

void RegisterModuleKinds(TModuleTypeTable& Table, std::vector<TModuleKind> Kinds) {
    // Moved, not copied: a copy of each kind's maker would run that kind's own
    // code, on pages nothing else reads at start.
    for (TModuleKind& k : Kinds)
        Table.Register({std::move(static_cast<TModuleIdentity&>(k)),
                        [create = std::move(k.Create)](const TModuleCreateArgs& a) {
                            return create(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2);
                        }});
}

void RegisterOperatorModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, OperatorModuleKinds());
}

// A family whose function is not called here is not registered by RegisterOperatorModules.
std::vector<TModuleKind> OperatorModuleKinds() {
    std::vector<TModuleKind> k;
    OneInputMathKinds(k);
    TwoInputMathKinds(k);
    LogicalKinds(k);
    FlowOperatorKinds(k);
    ConversionKinds(k);
    ColorKinds(k);
    PanningKinds(k);
    BitwiseConversionKinds(k);
    VariableKinds(k);
    SourceKinds(k);
    PatchSourceKinds(k);
    SystemSourceKinds(k);
    ArrayStatisticsKinds(k);
    BitwiseKinds(k);
    StringConversionKinds(k);
    StringEditKinds(k);
    FilenameColorArrayKinds(k);
    AudioVolumeKinds(k);
    RandomGeneratorKinds(k);
    TraceKinds(k);
    MouseKinds(k);
    return k;
}

} // namespace tarvo
