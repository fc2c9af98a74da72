/*
 * Builds seven event-routing modules on a shared base that pairs inlet i with outlet i and
 * supplies CopyAll and NullAll. Each derived CreateControls runs the base version first, because
 * that fills nbFlows, DataIn and DataOut. The modules then work in one of two ways: Thru and
 * Freeze switch Process off and act entirely in CallBack, while the gates, Wait and Resample move
 * events in Process. Pass_If_Changed uses both, with callbacks marking flows and Process carrying
 * the marks out. FlowControlKinds lists the classes and RegisterFlowControlModules hands that list
 * to the module table.
 */
#include "modules/flow/pgFlowControl.h"

#include <algorithm>
#include <cstdio>

#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {

double Now() {
    return TarvoSettings.TickCountMs;
}

} // namespace

// Sets up the question asked at creation; CreateControls finds the answer in QueryIdx1.
void TpgEventModule::onQuery() {
    SetCaption("Event module");
    QueryLabel1 = "Number of flows";
    QueryMinValue1 = 1;
    QueryMaxValue1 = MaxFlows;
    QueryDefaultValue1 = 2;
}

void TpgEventModule::CreateControls() {
    SetBackColor(Palette(clEventModuleColor));
    // Only a damaged file stores more than the query offers.
    nbFlows = std::clamp(QueryIdx1, 1, MaxFlows);
    // A single flow gives plain "in" and "out"; three flows give "in 1", "in 2", "in 3".
    auto caption = [this](const char* s, int32_t i) {
        return nbFlows == 1 ? std::string(s) : std::string(s) + " " + std::to_string(i);
    };
    for (int32_t i = 1; i <= nbFlows; ++i) {
        TuFader* f = TuFader::CreateFloatValue<TuOpFader>(this, caption("in", i), 0, 0, "", "%g");
        registerControl(f, true, false, true);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        // Empty and NULL events must get in here so that they can travel to the outlets like any
        // other event. Thru turns both settings off again after this has run.
        f->AllowZeroLenAsInput = LongBoolTrue;
        f->AllowNullEvtAsInput = LongBoolTrue;
        // Inlets start without a callback. Modules that react to a change call SetDirectCallBack
        // on them after the base part, so the order of the two must stay.
        f->CallBackProc = {};
        f->SetFlowType(GENERIC);
        DataIn[size_t(i)] = f;
    }
    for (int32_t i = 1; i <= nbFlows; ++i) {
        TuFader* f = TuFader::CreateFloatValue<TuOpFader>(this, caption("out", i), 0, 0, "", "%g");
        registerControl(f, false, true, true);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->SetFlowType(GENERIC);
        DataOut[size_t(i)] = f;
    }
}

// Copies each flow whether or not its inlet changed. Entry 0 of both arrays is null, so the loops
// start at 1.
void TpgEventModule::CopyAll() {
    for (int32_t i = 1; i <= nbFlows; ++i)
        DataIn[size_t(i)]->EVT->copyto(*DataOut[size_t(i)]->EVT);
}

void TpgEventModule::NullAll() {
    for (int32_t i = 1; i <= nbFlows; ++i)
        DataOut[size_t(i)]->EVT->SetNULL();
}

namespace {

// A switch inlet drawn as a led at the right, after a separator.
TuSwitch* AddGateSwitch(TuModule& M, const std::string& Capt) {
    TuSwitch* s = TuSwitch::CreateRightLed<TuOpSwitch>(&M, Capt, 0, 0);
    M.registerControl(s, true, false, true);
    M.SetSeparator(s, true, "");
    return s;
}

// Passes a changed inlet to its outlet once, then makes the outlet NULL; at
// most one step per hold time.
class TpgFlow_Pass_If_Changed : public TpgEventModule {
  public:
    using TpgEventModule::TpgEventModule;
    // Inlet i gets the id idFirstIn + i, so inlet 3 is 0xBA03. idForce lies above 0xBBFF, the
    // upper end that CallBack tests for inlets, and so cannot be mistaken for one.
    static constexpr intptr_t idForce = 0xCA00, idFirstIn = 0xBA00;
    void CreateControls() override {
        TpgEventModule::CreateControls();
        Force = TuButton::CreateButton<TuOpButton>(this, "force", 0, 0, false);
        registerControl(Force, true, false, false);
        HoldTime = AddHoldTimeInlet(*this);
        SetDirectCallBack(*this, Force);
        Force->CallBackID = idForce;
        for (int32_t i = 1; i <= nbFlows; ++i) {
            SetDirectCallBack(*this, DataIn[size_t(i)]);
            DataIn[size_t(i)]->CallBackID = idFirstIn + i;
            DataOut[size_t(i)]->EVT->SetNULL();
            DataOut[size_t(i)]->DontNeedSave = LongBoolTrue;
        }
    }
    // Only marks work for Process. A flow's counter is 2 while a copy is due, 1 while the outlet
    // is still to be made NULL and 0 at rest; needProcessCnt = 2 allows the two steps this takes.
    // A new change between the steps sets both back to 2, so the next step copies the new event
    // instead of clearing the outlet.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam > idFirstIn && WParam <= 0xBBFF) {
            const int32_t i = int32_t(WParam - idFirstIn);
            // The accepted ids reach 511 above idFirstIn while changedCnt has 33 entries, so this
            // test keeps the write inside the array.
            if (i <= nbFlows) changedCnt[size_t(i)] = 2;
            needProcessCnt = 2;
        } else if (WParam == idForce) {
            for (int32_t i = 1; i <= nbFlows; ++i)
                changedCnt[size_t(i)] = 2;
            needProcessCnt = 2;
        } else
            TpgEventModule::CallBack(Sender, Msg, WParam, LParam);
    }
    void Process() override {
        const double now = Now();
        // The time must be strictly later than NextTime, so even a hold time of 0 needs the clock
        // to advance between the copy and the NULL.
        if (needProcessCnt <= 0 || !(now > NextTime)) return;
        for (int32_t i = 1; i <= nbFlows; ++i) {
            int32_t& c = changedCnt[size_t(i)];
            if (c == 2) {
                DataIn[size_t(i)]->EVT->copyto(*DataOut[size_t(i)]->EVT);
                c = 1;
            } else if (c == 1) {
                DataOut[size_t(i)]->EVT->SetNULL();
                c = 0;
            }
        }
        --needProcessCnt;
        // Releases the force button after each step.
        Force->EVT->Pvalue[0] = 0;
        // Counted from the step just made: with a hold time of 100, a copy at 1000 is cleared by
        // the first run after 1100.
        NextTime = now + HoldTime->EVT->GetValue();
    }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TpgEventModule::LoadData(AIniFile, nam);
        // Clears whatever loading left in the outlets, so they stay NULL until a step copies an
        // event.
        NullAll();
    }
    TuButton* Force = nullptr;
    double NextTime = 0;
    TuFader* HoldTime = nullptr;
    std::array<int32_t, MaxFlows + 1> changedCnt{};
    int32_t needProcessCnt = 0;
};

// Any change of a data inlet copies every inlet; empty and NULL events are refused.
class TpgFlow_Thru : public TpgEventModule {
  public:
    using TpgEventModule::TpgEventModule;
    void CreateControls() override {
        TpgEventModule::CreateControls();
        for (int32_t i = 1; i <= nbFlows; ++i) {
            TuFader* f = DataIn[size_t(i)];
            SetDirectCallBack(*this, f);
            f->AllowZeroLenAsInput = 0;
            f->AllowNullEvtAsInput = 0;
        }
        DontNeedProcess = true;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam >= ModuleOwnIdLimit) {
            TpgEventModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        // Taken before the first event is read and held to the end, so all flows are copied under
        // one guard.
        TModuleEditGuard g(this);
        CopyAll();
    }
};

// Stop copies while its switch is exactly 0; Pass while it is non-zero (NaN blocks both).
template <bool PassWhenZero> class TpgFlow_Gate : public TpgEventModule {
  public:
    using TpgEventModule::TpgEventModule;
    void CreateControls() override {
        TpgEventModule::CreateControls();
        Gate = AddGateSwitch(*this, PassWhenZero ? "stop" : "pass");
        // Process reads the switch on each run, so a change needs no call.
        Gate->CallBackProc = {};
    }
    void Process() override {
        const float v = Gate->EVT->Pvalue[0];
        // Any non-zero value counts as on: 0.5 opens Pass and closes Stop. v == v is false only
        // for NaN. A closed gate makes its outlets NULL rather than holding the last event.
        const bool open = PassWhenZero ? v == 0 : (v != 0 && v == v);
        if (open)
            this->CopyAll();
        else
            this->NullAll();
    }
    TuSwitch* Gate = nullptr;
};

// Switch off: outlets follow inlets; on: they hold what the inlets carried when it went on.
class TpgFlow_Freeze : public TpgEventModule {
  public:
    using TpgEventModule::TpgEventModule;
    void CreateControls() override {
        TpgEventModule::CreateControls();
        Freeze = AddGateSwitch(*this, "Freeze");
        SetDirectCallBack(*this, Freeze);
        for (int32_t i = 1; i <= nbFlows; ++i) {
            SetDirectCallBack(*this, DataIn[size_t(i)]);
            FreezeEvt[size_t(i)].create(this, 1);
        }
        DontNeedProcess = true;
    }
    // Runs for a change of the switch or of any inlet, and goes through all flows each time. With
    // the switch on, an inlet change just writes the stored event to the outlet again.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam >= ModuleOwnIdLimit) {
            TpgEventModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        TModuleEditGuard g(this);
        const float sw = Freeze->EVT->Pvalue[0];
        for (int32_t i = 1; i <= nbFlows; ++i) {
            TEVT& out = *DataOut[size_t(i)]->EVT;
            if (sw == 0) {
                DataIn[size_t(i)]->EVT->copyto(out);
                continue;
            }
            // OldFreezeState is still 0 only in the call that finds the switch newly on, so the
            // inlets are stored once. Going from 0 to 1 stores them; later calls see 1 and leave
            // the store alone.
            if (OldFreezeState == 0) DataIn[size_t(i)]->EVT->copyto(FreezeEvt[size_t(i)]);
            FreezeEvt[size_t(i)].copyto(out);
        }
        // Must follow the loop: set inside it, flow 1 would be stored and the flows after it would
        // not.
        OldFreezeState = sw;
    }
    TuSwitch* Freeze = nullptr;
    float OldFreezeState = 0;
    std::array<TEVT, MaxFlows + 1> FreezeEvt;
};

// Every outlet gives its inlet's event of n blocks earlier (n in 0..20).
class TpgFlow_Wait : public TpgEventModule {
  public:
    using TpgEventModule::TpgEventModule;
    // The longest wait of 20 blocks plus the slot being written.
    static constexpr int32_t RingSize = 21;
    void CreateControls() override {
        TpgEventModule::CreateControls();
        WaitValue = TuFader::CreateIntSlider<TuOpFader>(this, "num of blocs", 0, 0, "");
        registerControl(WaitValue, true, false, false);
        WaitValue->SetMinMax(0, 20);
        WaitValue->SetValue(1, false);
        WaitValue->DefaultValue = 1;
        Buffer.resize(size_t(nbFlows) + 1);
        for (int32_t i = 1; i <= nbFlows; ++i)
            for (TEVT& e : Buffer[size_t(i)]) {
                // Slots start as NULL, so with a wait of 3 the first three blocks give NULL and
                // the fourth gives the first event.
                e.create(this, 1);
                e.SetNULL();
            }
    }
    void Process() override {
        WriteBuffPos = (WriteBuffPos + 1) % RingSize;
        // Bounds the wait whatever the inlet carries; 25 is used as 20. The read position is then
        // at least -20, and adding RingSize once is enough: write position 2 with a wait of 5
        // gives -3, then 18.
        const int32_t n = std::clamp(WaitValue->EVT->GetIntegerValue(), 0, RingSize - 1);
        ReadBuffPos = WriteBuffPos - n;
        if (ReadBuffPos < 0) ReadBuffPos += RingSize;
        for (int32_t i = 1; i <= nbFlows; ++i) {
            auto& ring = Buffer[size_t(i)];
            // Written before the read, so a wait of 0 passes the present event. The other way
            // round it would give the slot's old content, 21 blocks back.
            DataIn[size_t(i)]->EVT->copyto(ring[size_t(WriteBuffPos)]);
            ring[size_t(ReadBuffPos)].copyto(*DataOut[size_t(i)]->EVT);
        }
    }
    // The symbol shows the wait in ms (main thread, queued).
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam >= ModuleOwnIdLimit) {
            TpgEventModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        char buf[64];
        // A wait of 4 with blocks of 2.5 ms shows "(10.0 ms)".
        std::snprintf(buf, sizeof buf, "(%.1f ms)",
                      double(WaitValue->EVT->GetValue()) * double(TarvoSettings.BlocDurationMs));
        WaitValue->SetSymbol(buf);
    }
    // Shared by all flows, which therefore move through their rings together.
    int32_t WriteBuffPos = 0, ReadBuffPos = 0;
    TuFader* WaitValue = nullptr;
    std::vector<std::array<TEVT, RingSize>> Buffer;
};

// Copies every inlet once per period (strictly after the due time); outlets hold in between.
class TpgFlow_Resample : public TpgEventModule {
  public:
    using TpgEventModule::TpgEventModule;
    void CreateControls() override {
        TpgEventModule::CreateControls();
        Period = TuFader::CreateFloatSlider<TuOpFader>(this, "period", 0, 0, "ms", "%.2f");
        registerControl(Period, true, false, true);
        Period->SetMinMax(0, 100000);
        Period->LogScale = lsLog;
        Period->SetValue(500, false);
        Period->CallBackID = -1;
    }
    void Process() override {
        const double now = Now();
        if (!(now > nexttime)) return;
        CopyAll();
        // Counted from the actual copy, not from the due time: with a period of 500, a copy at
        // 1003 makes the next one due after 1503. A changed period counts from the next copy on.
        nexttime = now + Period->EVT->GetValue();
    }
    TuFader* Period = nullptr;
    double nexttime = 0;
};

} // namespace

// One template serves two entries: TpgFlow_Gate<true> is Stop and TpgFlow_Gate<false> is Pass.
void FlowControlKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgFlow_Pass_If_Changed>(Out, {566, "TpgFlow_Pass_If_Changed", "Pass Chng", "Flow"});
    AddKind<TpgFlow_Thru>(Out, {437, "TpgFlow_Thru", "Thru", "Flow"});
    AddKind<TpgFlow_Gate<true>>(Out, {435, "TpgFlow_Stop", "Stop", "Flow"});
    AddKind<TpgFlow_Freeze>(Out, {434, "TpgFlow_Freeze", "Freeze", "Flow"});
    AddKind<TpgFlow_Gate<false>>(Out, {433, "TpgFlow_Pass", "Pass", "Flow"});
    AddKind<TpgFlow_Wait>(Out, {436, "TpgFlow_Wait", "Wait", "Flow"});
    AddKind<TpgFlow_Resample>(Out, {494, "TpgFlow_Resample", "Resample", "Flow"});
}

void RegisterFlowControlModules(TModuleTypeTable& Table) {
    std::vector<TModuleKind> k;
    FlowControlKinds(k);
    RegisterModuleKinds(Table, std::move(k));
}

} // namespace tarvo
