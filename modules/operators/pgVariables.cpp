// Values held or differentiated over time: Var (sample and hold, saved with
// the patch), Multiple Variables (one outlet fed from one of up to sixteen
// inlets, each with its own trigger) and Delta (the difference between this
// block's input and the last one's).
#include <algorithm>

#include "core/base/uEvtBlockRoutines.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

namespace {

// "in" only stores what arrives; "out" takes it when "affect" is pressed, at
// the next block.
class TpgMath_Variable : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;
    // The base class makes In1 and Out1 first, since the lines after it change both. With the
    // callbacks of In1 removed and that of the button emptied, a press is noticed only when
    // Process looks at the button's value, so DontNeedProcess has to be false.
    void CreateControls() override {
        TpgOperator_1_1::CreateControls();
        Out1->SetEditEnabled(true);
        Out1->DontNeedSave = 0;
        RemoveCallBacks(In1);
        affect = TuButton::CreateButton<TuOpButton>(this, "affect", 0, 0, false);
        registerControl(affect, true, false, true);
        affect->CallBackProc = {};
        DontNeedProcess = false;
    }
    void Process() override {
        TEVT& a = *affect->EVT;
        // Written as a negated >= so that a NaN in the button counts as not pressed.
        if (a.Flen <= 0 || !(a.Pvalue[0] >= 1.0f)) return;
        // Clearing the button makes one press copy the input once; left at 1, the copy would
        // repeat at each Process call.
        a.Pvalue[0] = 0;
        In1->EVT->copyto(*Out1->EVT);
    }
    TuButton* affect = nullptr;
};

// Works from callbacks alone: a button's id carries its index, and CallBack copies the inlet of
// that index to the outlet.
class TpgMath_Multiple_Variables : public TpgOperator {
  public:
    using TpgOperator::TpgOperator;
    static constexpr int32_t MaxVariables = 16;
    // Button i gets the id idAffect + i, so 2561 to 2576 are taken when all sixteen exist.
    static constexpr intptr_t idAffect = 2560;
    void onQuery() override {
        QueryLabel1 = "Number of Variables";
        QueryMinValue1 = 1;
        QueryMaxValue1 = MaxVariables;
        QueryDefaultValue1 = 4;
    }
    void CreateControls() override {
        SetBackColor(Palette(clMathModuleColor));
        DontNeedProcess = true;
        // Only a damaged file stores more (or fewer) than the query offers.
        nbVariables = std::clamp(QueryIdx1, 1, MaxVariables);
        for (int32_t i = 1; i <= nbVariables; ++i) {
            TuFader* f = AddOperatorTerminal(*this, "in " + std::to_string(i), true, ALL_NUMBER, false);
            // The saved name has no space, unlike the caption; changing it would break the match
            // with values stored under the old name.
            f->SavedName = "in" + std::to_string(i);
            // An id of -1 falls outside the button range, so a message that carries it goes on to
            // TuModule::CallBack.
            f->CallBackID = -1;
            input[i] = f;
        }
        output = AddOperatorTerminal(*this, "out", false, ALL_NUMBER, false);
        output->SetEditEnabled(true);
        output->DontNeedSave = 0;
        output->CallBackID = -1;
        for (int32_t i = 1; i <= nbVariables; ++i) {
            TuButton* b =
                TuButton::CreateButton<TuOpButton>(this, "affect " + std::to_string(i), 0, 0, false);
            registerControl(b, true, false, true);
            b->CallBackProc = {};
            SetDirectCallBack(*this, b);
            b->CallBackID = static_cast<int32_t>(idAffect + i);
            affect[i] = b;
        }
    }
    // Turns the id back into an index: a WParam of 2563 gives k = 3, so inlet 3 is copied to the
    // outlet. The bound is nbVariables and not MaxVariables, because entries above it stay null.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        const intptr_t k = WParam - idAffect;
        if (k < 1 || k > nbVariables) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        TModuleEditGuard g(this);
        // The button is put back to 0 here, as no Process does it for this module.
        affect[k]->EVT->Pvalue[0] = 0;
        input[k]->EVT->copyto(*output->EVT);
    }
    int32_t nbVariables = 1;
    // Both arrays are indexed from 1 like the captions, so entry 0 stays null and the size is one
    // more than MaxVariables.
    TuButton* affect[MaxVariables + 1] = {};
    TuFader* input[MaxVariables + 1] = {};
    TuFader* output = nullptr;
};

class TpgMath_Delta : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;
    // OldVal has to exist before LoadData or Process runs, since both dereference it without a
    // test.
    void CreateControls() override {
        CreateOnOff();
        TpgOperator_1_1::CreateControls();
        RemoveCallBacks(In1);
        OldVal = std::make_unique<TEVT>(nullptr, 1);
        DontNeedProcess = false;
    }
    // Takes the loaded input as the previous one, so an input that has not changed since gives a
    // difference of 0 in the first block and not its full value.
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TpgOperator_1_1::LoadData(AIniFile, nam);
        In1->EVT->copyto(*OldVal);
    }
    // Subtracts OldVal from the input according to the two lengths, then stores the input as the
    // next OldVal. A single value is spread over the longer side; two longer vectors are cut to
    // the shorter one.
    void Process() override {
        const TEVT& in = *In1->EVT;
        TEVT& out = *Out1->EVT;
        TEVT& old = *OldVal;
        // An empty input empties the output, even when the module is off. OldVal is kept, so the
        // next input with values is compared with the last one that had any.
        if (in.Flen <= 0) {
            out.Pvalue[0] = 0;
            out.setLen(0);
            return;
        }
        // Off leaves both the output and OldVal as they are. The first block after switching on
        // again therefore gives the change over the whole time off.
        if (OnOff && OnOff->IsOff()) return;
        const int32_t n = in.Flen, m = old.Flen;
        if (n == 1) {
            // With no earlier value to subtract, the input passes through unchanged; the longer
            // inputs below do the same.
            if (m <= 0) {
                out.setLen(1);
                out.Pvalue[0] = in.Pvalue[0];
            } else if (m == 1) {
                out.setLen(1);
                out.Pvalue[0] = in.Pvalue[0] - old.Pvalue[0];
            } else {
                // Input minus each old value, built as -old plus the input: an input of 5 after
                // {1, 2} gives {4, 3}.
                out.setLen(m);
                uVectorMPY1nip(-1.0f, old.Pvalue, out.Pvalue, m);
                uVectorADD1(in.Pvalue[0], out.Pvalue, m);
            }
        } else if (m <= 0) {
            out.setLen(n);
            uVectorMOVEFloat(in.Pvalue, out.Pvalue, n);
        } else if (m == 1) {
            out.setLen(n);
            uVectorMOVEFloat(in.Pvalue, out.Pvalue, n);
            uVectorSUB1(old.Pvalue[0], out.Pvalue, n);
        } else {
            // Lengths 3 and 5 give 3 differences; the values past the shorter length have no
            // partner.
            const int32_t k = std::min(n, m);
            out.setLen(k);
            uVectorSUB3(old.Pvalue, in.Pvalue, out.Pvalue, k); // in minus old
        }
        // Has to come last, because the branches above still read the previous input from old.
        in.copyto(old);
    }
    std::unique_ptr<TEVT> OldVal;
};

} // namespace

void VariableKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgMath_Variable>(Out, {25, "TpgMath_Variable", "Var", "Operators"});
    AddKind<TpgMath_Multiple_Variables>(Out, {689, "TpgMath_Multiple_Variables", "Multiple Variables", "Operators"});
    AddKind<TpgMath_Delta>(Out, {66, "TpgMath_Delta", "Delta", "Operators"});
}

} // namespace tarvo
