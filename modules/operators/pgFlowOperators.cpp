// Flow, change-detection and block operators: most work per block in Process
// and poll their inlets, whose change callbacks they remove.
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "engine/modules/uModuleIds.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

namespace {

// Milliseconds. Hold times are added to this value and compared with it, so they are in
// milliseconds too.
double Now() {
    return TarvoSettings.TickCountMs;
}

// A one-input operator that polls its inlet once per block.
class TpgPerBlock_1_1 : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;

  protected:
    // For use in CreateControls of the derived classes. The base call must come first, since it
    // makes the In1 whose callbacks are then removed. With those gone the work is left to Process,
    // so DontNeedProcess has to be false.
    void CreatePolled() {
        TpgOperator_1_1::CreateControls();
        In1->SetFlowType(ALL_NUMBER);
        RemoveCallBacks(In1);
        DontNeedProcess = false;
    }
};

// One value per block from a block: the first element (an empty inlet stays empty).
class TpgFlow_To_Data_Rate : public TpgPerBlock_1_1 {
  public:
    using TpgPerBlock_1_1::TpgPerBlock_1_1;
    void CreateControls() override { CreatePolled(); }
    void Process() override {
        const TEVT& in = *In1->EVT;
        TEVT& out = *Out1->EVT;
        // Lengths of 1 or more become 1, while 0 (empty) and -1 (NULL) are handed on as they are.
        out.setLen(in.Flen >= 1 ? 1 : in.Flen);
        out.SetRawCell(0, in.RawCell(0));
    }
};

// One block per block: a single value repeated, a block copied, other lengths resampled.
class TpgFlow_To_Audio_Rate : public TpgPerBlock_1_1 {
  public:
    using TpgPerBlock_1_1::TpgPerBlock_1_1;
    void CreateControls() override { CreatePolled(); }
    void Process() override {
        const TEVT& in = *In1->EVT;
        TEVT& out = *Out1->EVT;
        // The block size is read on each call, so a changed setting takes effect at the next
        // block.
        const int32_t n = in.Flen, b = TarvoSettings.BLOC;
        // A negative length, a NULL event, matches none of the branches and leaves the outlet as
        // it was.
        if (n == 0 || n == b) {
            in.copyto(out);
        } else if (n == 1) {
            out.setLen(b);
            out.FillValue(in.Pvalue[0]);
        } else if (n > 1) {
            // The last argument is the length ratio: 128 values into a block of 512 give 4.
            ResampleEVT(in, out, 0, float(b) / float(n));
            // Fixes the length at exactly one block, whatever the resampling made of a fractional
            // ratio such as 512 / 100.
            out.setLen(b);
        }
    }
};

// A trigger of one block when the inlet changed, then quiet for the hold time.
class TpgFlow_Has_Changed : public TpgOperator {
  public:
    using TpgOperator::TpgOperator;
    void CreateControls() override {
        SetBackColor(Palette(clEventModuleColor));
        In1 = TuFader::CreateFloatValue<TuOpFader>(this, "in", 0, 0, "", "%g");
        registerControl(In1, true, false, true);
        In1->EVT->MinMaxNoLimit = LongBoolTrue;
        In1->SetFlowType(GENERIC);
        // Lets an emptied inlet arrive as an event, so that Process can see it.
        In1->AllowZeroLenAsInput = LongBoolTrue;
        RemoveCallBacks(In1);
        LogicOut = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "trigger", 0, 0);
        LogicOut->DontNeedSave = LongBoolTrue;
        registerControl(LogicOut, false, true, true);
        LogicOut->CallBackProc = {};
        HoldTime = AddHoldTimeInlet(*this);
        ArrayMode = TuSwitch::CreateRightLed<TuOpSwitch>(this, "array mode", 0, 0);
        registerControl(ArrayMode, true, false, false);
        ArrayMode->CallBackProc = {};
        // Made here with one element, so that the first Process has something to compare with.
        OldEvt.create(this, 1);
    }
    // Changes are polled in Process.
    void Compute() override {}
    void Process() override {
        const TEVT& in = *In1->EVT;
        TEVT& trig = *LogicOut->EVT;
        const double now = Now();
        // Read in each block but used only when a trigger sets NextTime, so a new hold time does
        // not alter a wait already running.
        const double hold = HoldTime->EVT->GetValue();
        if (ArrayMode->EVT->Pvalue[0] != 0) {
            const int32_t n = std::max(in.Flen, 0);
            trig.setLen(in.Flen);
            OldEvt.setLen(in.Flen);
            // Decided once before the loop, because the loop itself moves NextTime. Tested per
            // element, the first change would block the others; this way all elements that change
            // in one block trigger together, and one hold time then covers the whole array.
            const bool due = now >= NextTime;
            for (int32_t i = 0; i < n; ++i) {
                // An ordered comparison: NaN counts as equal.
                if (due && (in.Pvalue[i] < OldEvt.Pvalue[i] || in.Pvalue[i] > OldEvt.Pvalue[i])) {
                    trig.Pvalue[i] = 1.0f;
                    // The old value moves only with a trigger, so a change within the hold time is
                    // delayed, not lost. With a trigger at 1000 ms and a hold of 100, a change at
                    // 1050 is reported at 1100, unless the value has gone back by then.
                    OldEvt.Pvalue[i] = in.Pvalue[i];
                    NextTime = now + hold;
                } else
                    trig.Pvalue[i] = 0.0f;
            }
            return;
        }
        trig.setLen(1);
        // Compares the whole event and gives one trigger however many elements differ. As in array
        // mode, OldEvt is refreshed only on a trigger, so a change made while waiting is still
        // found afterwards.
        if (now >= NextTime && !in.Compare(OldEvt)) {
            trig.Pvalue[0] = 1.0f;
            LogicOut->Flash();
            in.copyto(OldEvt);
            NextTime = now + hold;
        } else
            trig.Pvalue[0] = 0.0f;
    }
    // A restored value is no change.
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        // The base must load first: the next line copies what it put into the inlet.
        TpgOperator::LoadData(AIniFile, nam);
        In1->EVT->copyto(OldEvt);
    }
    TuFader* In1 = nullptr;
    TuSwitch* LogicOut = nullptr;
    // The tick from which a trigger is allowed again. The 0 lets the first block trigger at once.
    double NextTime = 0;
    TuFader* HoldTime = nullptr;
    TuSwitch* ArrayMode = nullptr;
    // The value last reported or loaded, which during a hold time can differ from the value last
    // seen.
    TEVT OldEvt;
};

// Edges: a trigger when the previous value was exactly From and the new one exactly To.
template <int From, int To> class TpgFlow_Edge : public TpgFlow_Has_Changed {
  public:
    using TpgFlow_Has_Changed::TpgFlow_Has_Changed;
    void CreateControls() override {
        TpgFlow_Has_Changed::CreateControls();
        In1->SetFlowType(ALL_NUMBER);
        // The previous value is kept apart from OldEvt, which the inherited LoadData fills, so
        // loading does not touch it.
        Edge.create(this, 1);
        Edge.Pvalue[0] = 0;
        SetBackColor(Palette(clEventModuleColor));
    }
    void Process() override {
        const TEVT& in = *In1->EVT;
        TEVT& trig = *LogicOut->EVT;
        const double now = Now();
        const double hold = HoldTime->EVT->GetValue();
        // Both ends are tested exactly. A ramp 0, 0.5, 1 gives no trigger, because 0.5 is the
        // previous value by the time 1 arrives.
        const float from = float(From), to = float(To);
        if (ArrayMode->EVT->Pvalue[0] != 0) {
            const int32_t n = std::max(in.Flen, 0);
            trig.setLen(in.Flen);
            Edge.setLen(in.Flen);
            // Returns without updating Edge, so the values from before the hold time stay the
            // reference. An element that goes from From to To during the wait and stays there
            // triggers at its end; the single mode below drops such an edge.
            if (!(now >= NextTime)) {
                for (int32_t i = 0; i < n; ++i)
                    trig.Pvalue[i] = 0;
                return;
            }
            for (int32_t i = 0; i < n; ++i) {
                // NextTime is not tested again here, so several elements can trigger in the same
                // block.
                if (Edge.Pvalue[i] == from && in.Pvalue[i] == to) {
                    trig.Pvalue[i] = 1.0f;
                    Edge.Pvalue[i] = to;
                    NextTime = now + hold;
                } else {
                    trig.Pvalue[i] = 0;
                    Edge.Pvalue[i] = in.Pvalue[i];
                }
            }
            return;
        }
        trig.setLen(1);
        // An empty inlet counts as 0, so emptying it after a 1 is a falling edge for the 1 to 0
        // operator.
        const float x = in.Flen > 0 ? in.Pvalue[0] : 0.0f;
        if (x == to && Edge.Pvalue[0] == from && now >= NextTime) {
            trig.Pvalue[0] = 1.0f;
            LogicOut->Flash();
            NextTime = now + hold;
            Edge.Pvalue[0] = to;
        } else {
            trig.Pvalue[0] = 0;
            Edge.Pvalue[0] = x; // an edge within the hold time is absorbed
        }
    }
    TEVT Edge; // starts at 0: a loaded 1 gives one rising edge
};

// Each press switches "out" between the ON and OFF values (at most once per hold time).
class TpgFlow_Toggle : public TpgOperator_0_1 {
  public:
    using TpgOperator_0_1::TpgOperator_0_1;
    void CreateControls() override {
        TpgOperator_0_1::CreateControls();
        Out1->SetFlowType(SWITCH);
        Toggle = TuButton::CreateButton<TuOpButton>(this, "toggle", 0, 0, false);
        registerControl(Toggle, true, false, true);
        SetDirectCallBack(*this, Toggle);
        // Builds one of the two value inlets. V is both the starting value and the default, and
        // the range is left open so that "out" can switch between any two numbers.
        auto value = [this](const char* Capt, float V) {
            TuFader* f = TuFader::CreateFloatValue<TuOpFader>(this, Capt, 0, 0, "", "%g");
            registerControl(f, true, false, false);
            f->EVT->MinMaxNoLimit = LongBoolTrue;
            f->SetValue(V, false);
            f->DefaultValue = V;
            return f;
        };
        OffValue = value("OFF value", 0);
        OnValue = value("ON value", 1);
        HoldTime = AddHoldTimeInlet(*this);
        SetBackColor(Palette(clEventModuleColor));
        // Nothing runs per block; the switching is done in CallBack.
        DontNeedProcess = true;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // Other messages go straight to TuModule, past any handling in TpgOperator_0_1.
        if (WParam < 1 || WParam > 3) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        // Held to the end of the function, so the reads of the controls and the writes to "out"
        // fall under one guard.
        TModuleEditGuard g(this);
        const double now = Now();
        // A message alone does not switch: the button must stand at exactly 1 and the hold time
        // must be over.
        if (Toggle->EVT->Pvalue[0] != 1.0f || !(now >= NextTime)) return;
        TEVT& out = *Out1->EVT;
        const float on = OnValue->EVT->GetValue(), off = OffValue->EVT->GetValue();
        // The state is read from the outlet, with no flag beside it. An outlet equal to the ON
        // value goes to OFF; anything else, an empty outlet included, goes to ON. If ON is changed
        // from 1 to 5 while "out" is 1, the next press gives 5.
        const float next = (out.Flen > 0 && out.Pvalue[0] == on) ? off : on;
        out.setLen(1);
        out.Pvalue[0] = next;
        // Puts the button back, so that a later message from another control does not count the
        // same press again.
        Toggle->EVT->Pvalue[0] = 0;
        NextTime = now + HoldTime->EVT->GetValue();
    }
    TuButton* Toggle = nullptr;
    TuFader *OffValue = nullptr, *OnValue = nullptr;
    double NextTime = 0;
    TuFader* HoldTime = nullptr;
};

// "zero" for an empty event, "null" for a NULL one.
class TpgFlow_Is_NULL : public TpgOperator {
  public:
    using TpgOperator::TpgOperator;
    void CreateControls() override {
        DontNeedProcess = true;
        input = TuFader::CreateFloatValue<TuOpFader>(this, "in", 0, 0, "", "%g");
        registerControl(input, true, false, true);
        input->EVT->MinMaxNoLimit = LongBoolTrue;
        // This and the next setting let empty and NULL events into the inlet; they are the two
        // cases this operator tells apart.
        input->AllowZeroLenAsInput = LongBoolTrue;
        input->AllowNullEvtAsInput = LongBoolTrue;
        input->SetFlowType(GENERIC);
        SetDirectCallBack(*this, input);
        zero = TuSwitch::CreateRightLed<TuOpSwitch>(this, "zero", 0, 0);
        registerControl(zero, false, true, true);
        null = TuSwitch::CreateRightLed<TuOpSwitch>(this, "null", 0, 0);
        registerControl(null, false, true, true);
        SetBackColor(Palette(clEventModuleColor));
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // Only the low 32 bits are compared, so anything in the upper half of a 64-bit WParam is
        // ignored.
        if ((WParam & 0xFFFFFFFF) != 0) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        TModuleEditGuard g(this);
        // Length 0 is empty and -1 is NULL, so at most one of the two outlets is 1; an event with
        // elements clears both.
        zero->EVT->Pvalue[0] = input->EVT->Flen == 0 ? 1.0f : 0.0f;
        null->EVT->Pvalue[0] = input->EVT->Flen == -1 ? 1.0f : 0.0f;
    }
    TuFader* input = nullptr;
    TuSwitch *zero = nullptr, *null = nullptr;
};

// Counts blocks in single precision; "reset" restarts at 0.
class TpgTime_Count_Blocs : public TpgOperator_0_1 {
  public:
    using TpgOperator_0_1::TpgOperator_0_1;
    void CreateControls() override {
        TpgOperator_0_1::CreateControls();
        Out1->SetMinMax(0, 2147483648.0f);
        Out1->IsInteger = LongBoolTrue;
        Out1->FormatString = "%.0f";
        CreateResetInlet();
        // Reset is polled in Process, so the button needs no callback of its own.
        ResetBtn->CallBackProc = {};
        SetBackColor(Palette(clEventModuleColor));
    }
    void Process() override {
        TEVT& out = *Out1->EVT;
        out.setLen(1);
        // The block that sees the reset gives 0 and the next one gives 1. Clearing the button
        // makes one press count once.
        if (ResetBtn->EVT->Pvalue[0] == 1.0f) {
            out.Pvalue[0] = 0;
            ResetBtn->EVT->Pvalue[0] = 0;
        } else
            out.Pvalue[0] = out.Pvalue[0] + 1.0f;
    }
};

// The grid fade of the module's patch and its fade state.
class TpgTarvo_Main_Grid_Fade_value : public TpgOperator_0_1 {
  public:
    using TpgOperator_0_1::TpgOperator_0_1;
    void CreateControls() override {
        TpgOperator_0_1::CreateControls();
        // The value shown until the first Process writes the real one.
        Out1->EVT->Pvalue[0] = 1.0f;
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        // The order matters: Process writes positions in this list, 0 for "none" up to 3 for
        // "stop".
        fadeState = TuListBox::CreateComboBox(this, "fade state", 0, 0, "none, fade in, fade out, stop");
        registerControl(fadeState, false, true, true);
        fadeState->EVT->Pvalue[0] = 0;
        fadeState->DontNeedSave = LongBoolTrue;
        fadeState->SetEditEnabled(false);
    }
    void Process() override {
        Out1->EVT->setLen(1);
        Out1->EVT->Pvalue[0] = GetGridFadeCoeff(gfmAll);
        fadeState->EVT->setLen(1);
        // A patch about to stop shows 3, "stop", whatever the grid is doing. Otherwise the fade
        // state is used directly as a list position, so its numbering must follow the list's.
        fadeState->EVT->Pvalue[0] = PatchAboutToStop(*this) == 1 ? 3.0f : float(GetGridFadeState());
    }
    TuListBox* fadeState = nullptr;
};

} // namespace

void FlowOperatorKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgFlow_To_Data_Rate>(Out, {617, "TpgFlow_To_Data_Rate", "To Data Rate", "Flow"});
    AddKind<TpgFlow_To_Audio_Rate>(Out, {618, "TpgFlow_To_Audio_Rate", "To Audio Rate", "Flow"});
    AddKind<TpgFlow_Has_Changed>(Out, {106, "TpgFlow_Has_Changed", "Has Changed", "Flow"});
    // Both edges come from one template, so the registered names and numbers are what tell them
    // apart.
    AddKind<TpgFlow_Edge<0, 1>>(Out, {219, "TpgFlow_From_0_To_1", "0 to 1", "Flow"});
    AddKind<TpgFlow_Edge<1, 0>>(Out, {220, "TpgFlow_From_1_To_0", "1 to 0", "Flow"});
    AddKind<TpgFlow_Toggle>(Out, {221, "TpgFlow_Toggle", "Toggle", "Flow"});
    AddKind<TpgFlow_Is_NULL>(Out, {581, "TpgFlow_Is_NULL", "is null", "Flow"});
    AddKind<TpgTime_Count_Blocs>(Out, {468, "TpgTime_Count_Blocs", "Count Blocs", "System"});
    AddKind<TpgTarvo_Main_Grid_Fade_value>(Out, {633, "TpgTarvo_Main_Grid_Fade_value", "Main Grid Fade", "System"});
}

} // namespace tarvo
