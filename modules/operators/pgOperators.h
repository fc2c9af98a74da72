#pragma once
// The operator module bases: modules that compute one outlet from zero to six
// inlets and differ only in their operation. Each base creates its terminals
// (float value boxes, unclamped, "%g"), wires them to call the module's
// CallBack directly and takes the module out of the per-block list; a member
// supplies its operation (Compute, or the element function `op` of the logic
// and bitwise bases). CallBack recomputes for every WParam below
// OperatorOwnIdLimit (15) and hands the rest to TuModule::CallBack.
//
// Families are tables: a row names the type number, class name, caption,
// terminal names, initial outlet value and the operation, and one class per
// family reads its row. OperatorModuleKinds lists every kind for the module
// factory.
//
// Edits follow the module base's rule (engine/modules/uModule.h, "Edits"):
// the controls' setters and CallBack run under TModuleEditGuard.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleEditGuard.h"
#include "engine/modules/uModuleIdentity.h"

namespace tarvo {

class TModuleTypeTable;
class TPatchModel;

// WParam below this recomputes an operator.
inline constexpr intptr_t OperatorOwnIdLimit = 15;

// The operators' terminals: plain controls, whose setters the module base guards.
using TuOpFader = TuFader;
using TuOpSwitch = TuSwitch;
using TuOpButton = TuButton;

// One module kind for the module factory: the type's identity and its maker.
struct TModuleKind : TModuleIdentity {
    std::function<TuModule*(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2)> Create;
};

// A type's row as the kinds' lists write it, its texts literals.
struct TModuleRow {
    int32_t Num = 0;
    const char* ClassName = "";
    const char* Caption = "";
    const char* Family = "";
};

// What makes a kind's module (called with the kind's identity in scope).
using TModuleMaker = std::function<TuModule*(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2)>;

// The kind of Row whose modules Make makes; the module takes Row's identity as
// it is constructed.
TModuleKind KindOf(const TModuleRow& Row, TModuleMaker Make);
TModuleKind KindOf(TModuleIdentity Id, TModuleMaker Make);
// The same kind appended to Out.
void AddKindOf(std::vector<TModuleKind>& Out, const TModuleRow& Row, TModuleMaker Make);

// What makes M with args (a family's row, or nothing) as its last
// constructor arguments.
template <class M, class... A> auto MakerOf(A... args) {
    return [=](TuComponent* O, float L, float T, int32_t Q1, int32_t Q2) -> TuModule* {
        return NewModule<M>(O, L, T, Q1, Q2, false, args...);
    };
}
// The kind of type Row whose modules are M made with args.
template <class M, class... A> TModuleKind MakeKind(const TModuleRow& Row, A... args) {
    return KindOf(Row, MakerOf<M>(args...));
}
// The same for an identity held elsewhere.
template <class M, class... A> TModuleKind MakeKindOf(TModuleIdentity Id, A... args) {
    return KindOf(std::move(Id), MakerOf<M>(args...));
}
// MakeKind's kind appended to Out: a family's list of kinds is a list of
// these calls, each a few instructions.
template <class M, class... A> void AddKind(std::vector<TModuleKind>& Out, const TModuleRow& Row, A... args) {
    AddKindOf(Out, Row, MakerOf<M>(args...));
}

// The kind of an older number of Current's type, kept so that older patches
// load: out of the browser, it makes Current's module, which carries and is
// saved under the current number.
inline TModuleKind OlderNumberKind(const TModuleKind& Current, int32_t Older) {
    TModuleKind k = Current;
    k.Num = Older;
    k.Family.clear();
    return k;
}

// ---- Terminal helpers of the bases ----

// A float value box ("%g", unclamped) registered as an inlet or an outlet,
// shown by default, with the module's CallBack as its direct callback when
// Direct is set.
TuFader* AddOperatorTerminal(TuModule& M, const std::string& Capt, bool In, uint32_t Flow, bool Direct);
// The module's CallBack as a control's direct callback.
void SetDirectCallBack(TuModule& M, TuControlBase* C);
// A "hold time" inlet in ms, hidden by default, 0..10000 on the fourth-power
// curve, unclamped.
TuFader* AddHoldTimeInlet(TuModule& M);
// Asks for M's CallBack with OwnId on the main thread (through the main queue);
// any thread.
void PostToMain(TuModule& M, intptr_t OwnId);
// Removes both the direct and the queued callback of C.
void RemoveCallBacks(TuControlBase* C);

// ---- The bases ----

class TpgOperator : public TuModule {
  public:
    using TuModule::TuModule;
    // Recomputes for WParam below OperatorOwnIdLimit (under TModuleEditGuard).
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The member's operation: every outlet from the current inlet events.
    virtual void Compute() {}
    // With PureCompute set, a single wire into an inlet lends its source and
    // recomputes every block through the inlet's callback.
    TInletRoutine InletRoutine(int32_t Terminal) override;

  protected:
    // Compute reads the inlets (and the module's own switches) and writes the
    // outlets, nothing else: the same inlets give the same outlets, so a
    // recompute of an unchanged value changes nothing. Sets InletsReadOnly.
    void SetPureCompute() {
        FPureCompute = true;
        InletsReadOnly = true;
    }
    bool FPureCompute = false;
};

class TpgOperator_0_1 : public TpgOperator {
  public:
    using TpgOperator::TpgOperator;
    void CreateControls() override;
    TuFader* Out1 = nullptr;
};

class TpgOperator_1_1 : public TpgOperator {
  public:
    using TpgOperator::TpgOperator;
    void CreateControls() override;
    TuFader* Out1 = nullptr;
    TuFader* In1 = nullptr;
};

class TpgOperator_1_1_String : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;
    void CreateControls() override;
};

class TpgOperator_2_1 : public TpgOperator {
  public:
    using TpgOperator::TpgOperator;
    void CreateControls() override;
    TuFader *In1 = nullptr, *In2 = nullptr, *Out1 = nullptr;
};

class TpgOperator_3_1 : public TpgOperator {
  public:
    using TpgOperator::TpgOperator;
    void CreateControls() override;
    TuFader *In1 = nullptr, *In2 = nullptr, *In3 = nullptr, *Out1 = nullptr;
};

// Inputs "in1" ... "inN".
class TpgOperator_N_1 : public TpgOperator {
  public:
    TpgOperator_N_1(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract, int32_t N)
        : TpgOperator(AOwner, L, T, Q1, Q2, AAbstract), FN(N) {}
    void CreateControls() override;
    std::vector<TuFader*> In; // In[0] is "in1"
    TuFader* Out1 = nullptr;

  private:
    int32_t FN;
};

class TpgOperator_4_1 : public TpgOperator_N_1 {
  public:
    TpgOperator_4_1(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract)
        : TpgOperator_N_1(AOwner, L, T, Q1, Q2, AAbstract, 4) {}
};

class TpgOperator_6_1 : public TpgOperator_N_1 {
  public:
    TpgOperator_6_1(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract)
        : TpgOperator_N_1(AOwner, L, T, Q1, Q2, AAbstract, 6) {}
};

using TLogicalOp = bool (*)(float a, float b);
using TBitwiseOp = uint32_t (*)(uint32_t a, uint32_t b);

class TpgOperatorLogic_2_1 : public TpgOperator {
  public:
    using TpgOperator::TpgOperator;
    void CreateControls() override;
    // Element by element; an empty outlet for a false single result with
    // "null flow if false" on.
    void Compute() override;
    TuFader *In2 = nullptr, *In1 = nullptr;
    TuSwitch* LogicOut = nullptr;
    TuSwitch* Block = nullptr;
    TLogicalOp op = nullptr;
};

class TpgOperatorBitwise_2_1 : public TpgOperator {
  public:
    using TpgOperator::TpgOperator;
    void CreateControls() override;
    void Compute() override;
    TuFader *Out1 = nullptr, *In2 = nullptr, *In1 = nullptr;
    TBitwiseOp op = nullptr;
};

// The element rule of the logic and bitwise bases: 1x1, 1xn, nx1, min(n, m);
// -1 when an input is absent (the outlet becomes empty).
int32_t PairedLength(const TEVT& A, const TEVT& B);

// ---- Families and their kinds ----

// Appends the kinds of each family (the module factory registers them all).
void OneInputMathKinds(std::vector<TModuleKind>& Out);
void TwoInputMathKinds(std::vector<TModuleKind>& Out);
void LogicalKinds(std::vector<TModuleKind>& Out);
void FlowOperatorKinds(std::vector<TModuleKind>& Out);
void ConversionKinds(std::vector<TModuleKind>& Out);
void ColorKinds(std::vector<TModuleKind>& Out);
void PanningKinds(std::vector<TModuleKind>& Out);
void BitwiseConversionKinds(std::vector<TModuleKind>& Out);
void VariableKinds(std::vector<TModuleKind>& Out);
void SourceKinds(std::vector<TModuleKind>& Out);
void PatchSourceKinds(std::vector<TModuleKind>& Out);
void SystemSourceKinds(std::vector<TModuleKind>& Out);
void ArrayStatisticsKinds(std::vector<TModuleKind>& Out);
void BitwiseKinds(std::vector<TModuleKind>& Out);
void StringConversionKinds(std::vector<TModuleKind>& Out);
void StringEditKinds(std::vector<TModuleKind>& Out);
void FilenameColorArrayKinds(std::vector<TModuleKind>& Out);
void AudioVolumeKinds(std::vector<TModuleKind>& Out);
void RandomGeneratorKinds(std::vector<TModuleKind>& Out);
void TraceKinds(std::vector<TModuleKind>& Out);
void MouseKinds(std::vector<TModuleKind>& Out);
// Setup keys that hold secrets (passwords, tokens, the remote identifier):
// no patch reads them.
bool IsSecretSetupKey(const std::string& Key);
// Every kind of this folder.
std::vector<TModuleKind> OperatorModuleKinds();
// Teaches the module factory every operator (TModuleTypeTable::AddFamily).
void RegisterOperatorModules(TModuleTypeTable& Table);
void RegisterModuleKinds(TModuleTypeTable& Table, std::vector<TModuleKind> Kinds);

// F's caption becomes Text and the module and its patch are repainted (the
// constants show their value this way).
void ShowValueAsCaption(TuModule& M, TuFader& F, const std::string& Text);

// The patch that holds the module, and the top patch above it (nullptr outside a patch).
TPatchModel* PatchOf(const TuModule& M);
TPatchModel* RootPatchOf(const TuModule& M);

// The save version of the patch file the module's patch was loaded from (the
// current version when it has no patch).
int32_t ModulePatchSaveVersion(const TuModule& M);
// The stop countdown of the top patch that holds the module (0 when it runs or has no patch).
int32_t PatchAboutToStop(const TuModule& M);

// Integer helpers that saturate instead of overflowing: NaN gives 0.
int64_t TruncToInt64Sat(double x);
// Nearest integer, halves to even; false (v untouched) for NaN and values
// outside the 64-bit range.
bool RoundToInt64(double x, int64_t& v);

} // namespace tarvo
