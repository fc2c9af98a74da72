// What a patch knows of itself and of its place: one-block triggers when it
// is activated, deactivated or initialised and when MIDI or OSC input
// arrived, the polyphony of the sub-patch it runs in, its voice number and a
// value picked by it, and the numbers of its patch and rack. (On Execution and Loop
// Counter belong to the procedures.)
#include <algorithm>
#include <atomic>

#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/model/uOscPackets.h"
#include "engine/patch/uPatchModel.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uSubPatch.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

TPatchModel* PatchOf(const TuModule& M) {
    return dynamic_cast<TPatchModel*>(M.Patch());
}

TPatchModel* RootPatchOf(const TuModule& M) {
    TuModuleOwner* o = M.Patch();
    return o ? dynamic_cast<TPatchModel*>(o->getRootPatch()) : nullptr;
}

namespace {

// ---- Event sources ----

class TpgPatch_On_Activation;
using TEventCondition = bool (*)(TpgPatch_On_Activation& M);
struct TEventRow {
    const char* ClassName;
    int32_t Num;
    const char* Caption;
    const char* Family; // the module browser's folder
    TEventCondition Fires;
};

// The trigger led holds 1 exactly in the blocks where the condition holds,
// and flashes then.
class TpgPatch_On_Activation : public TuModule {
  public:
    TpgPatch_On_Activation(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                           TEventCondition AFires)
        : TuModule(AOwner, L, T, Q1, Q2, AAbstract), Fires(AFires) {}
    void CreateControls() override {
        SetBackColor(Palette(clEventModuleColor));
        LogicOut = TuSwitch::CreateTriggerLed(this, "trigger", 0, 0);
        LogicOut->DontNeedSave = LongBoolTrue;
        registerControl(LogicOut, false, true, true);
        LogicOut->CallBackProc = {};
    }
    void Process() override {
        TEVT& e = *LogicOut->EVT;
        e.setLen(1);
        if (Fires(*this)) {
            LogicOut->SetValue(1, false);
            e.Pvalue[0] = 1;
            LogicOut->Flash();
        } else {
            e.Pvalue[0] = 0;
        }
    }
    const TEventCondition Fires;
    TuSwitch* LogicOut = nullptr;
};

bool OnActivation(TpgPatch_On_Activation& M) {
    const TPatchModel* p = PatchOf(M);
    return p && p->JustActivatedNow();
}

// The device threads write the per-device records: their lengths are read
// as atomics, and the device count is limited to the records there are (a
// device that never sent has none).
bool OnMIDIReceive(TpgPatch_On_Activation&) {
    auto& devices = TarvoSettings.DirectMIDIinDevice;
    const int32_t n = std::clamp<int32_t>(TarvoSettings.MIDIinDriverCount, 0, int32_t(devices.size()));
    for (int32_t d = 0; d < n; ++d)
        if (TGlobalMIDIEvt* b = devices.Find(size_t(d));
            b && std::atomic_ref<int32_t>(b->len).load(std::memory_order_relaxed) > 0)
            return true;
    return false;
}

bool OnDeactivation(TpgPatch_On_Activation& M) {
    const TPatchModel* p = PatchOf(M);
    return PatchAboutToStop(M) == 2 || (p && p->AboutToStop.load() == 2);
}

const TEventRow EventRows[] = {
    {"TpgPatch_On_Activation", 103, "On Activ", "Patch", OnActivation},
    {"TpgTarvo_On_MIDI_Receive", 811, "On MIDI Receive", "System", OnMIDIReceive},
    {"TpgPatch_On_DeActivation", 608, "On Deactiv", "Patch", OnDeactivation},
};

// 1 in the first block after creation (a load creates it again), 0 after.
class TpgPatch_On_Initialization : public TpgPatch_On_Activation {
  public:
    TpgPatch_On_Initialization(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract)
        : TpgPatch_On_Activation(AOwner, L, T, Q1, Q2, AAbstract, nullptr) {}
    void Process() override {
        if (numTours < 2) ++numTours;
        TEVT& e = *LogicOut->EVT;
        e.setLen(1);
        e.Pvalue[0] = numTours < 2 ? 1.0f : 0.0f;
    }
    int32_t numTours = 0;
};

// Once in the first block after one or more OSC messages arrived (and in
// its first block when some came before it): the count of the ring that
// every received message enters, against the count it saw last.
class TpgTarvo_On_OSC_Receive : public TpgPatch_On_Activation {
  public:
    static bool Arrived(TpgPatch_On_Activation& M) {
        auto& self = static_cast<TpgTarvo_On_OSC_Receive&>(M);
        const int64_t now = OscInRing().Counter();
        const bool fired = now != self.PacketCounter;
        self.PacketCounter = now;
        return fired;
    }
    TpgTarvo_On_OSC_Receive(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract)
        : TpgPatch_On_Activation(AOwner, L, T, Q1, Q2, AAbstract, Arrived) {}
    int64_t PacketCounter = 0;
};

// ---- Polyphony ----

TuFader* CountOutlet(TuFader* F, float Max) {
    F->IsInteger = LongBoolTrue;
    F->SetMinMax(0, Max);
    F->FormatString = "%.0f";
    return F;
}

class TpgPoly_Sub_Patch_Polyphony : public TpgOperator_0_1 {
  public:
    using TpgOperator_0_1::TpgOperator_0_1;
    void CreateControls() override {
        TpgOperator_0_1::CreateControls();
        SetBackColor(Palette(clEventModuleColor));
        CountOutlet(Out1, 128);
        DontNeedProcess = false;
    }
    void Process() override {
        int32_t voices = 1;
        TuModuleOwner* o = Patch();
        // The sub-patch module that runs the patch holds its voices.
        if (auto* p = o && o->PatchType() == ptSubpatch ? dynamic_cast<TSubPatch*>(o) : nullptr)
            if (auto* sub = dynamic_cast<TpgSub_Patch*>(p->Holder())) voices = sub->nbPoly();
        Out1->EVT->Pvalue[0] = static_cast<float>(voices);
    }
};

// Element (voice number - 1) of "array in", or nothing when the voice has none.
class TpgPoly_Array_Value : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;
    void CreateControls() override {
        TpgOperator_1_1::CreateControls();
        SetBackColor(Palette(clArrayModuleColor));
        In1->SetCaption("array in");
        In1->SetFlowType(ARRAY | ALL_DATA);
    }
    void Compute() override {
        const TPatchModel* p = PatchOf(*this);
        const int32_t k = (p ? p->PolyOrder : 0) - 1;
        const TEVT& in = *In1->EVT;
        TEVT& out = *Out1->EVT;
        if (k < 0 || k >= in.Flen) {
            out.setLen(0);
            return;
        }
        out.setLen(1);
        out.SetRawCell(0, in.RawCell(k));
    }
};

// The voice number (Current Voice), the patch number or the rack number, with
// its text and the number minus one beside it. Not saved: each is read from
// where the module lives.
struct TPlaceRow {
    const char* ClassName;
    int32_t Num;
    const char* Caption;
    const char* Family; // the module browser's folder
    float Max;
    int32_t (*Read)(const TuModule& M);
    bool Refreshes; // on slow refresh ticks too (not only at creation)
};

int32_t VoiceNumber(const TuModule& M) {
    const TPatchModel* p = PatchOf(M);
    return p ? p->PolyOrder : 0;
}
int32_t PatchNumber(const TuModule& M) {
    const TPatchModel* p = RootPatchOf(M);
    return p ? p->PatchOrder + 1 : 0;
}
int32_t RackNumber(const TuModule& M) {
    TuModuleOwner* o = M.Patch();
    TuModuleOwner* root = o ? o->getRootPatch() : nullptr;
    const auto* rack = root ? dynamic_cast<const TuRack*>(root->ParentRack()) : nullptr;
    return rack ? rack->RackOrder : 0;
}

const TPlaceRow PlaceRows[] = {
    {"TpgPoly_Current_Voice_Number", 293, "Current Voice", "Patch", 128, VoiceNumber, false},
    {"TpgPatch_Current_Patch_Number", 747, "Patch Num", "Patch", 1024, PatchNumber, true},
    {"TpgPatch_Current_Rack_Number", 88, "Rack Num", "Patch", 1024, RackNumber, true},
};

class TpgPoly_Current_Voice_Number : public TpgOperator_0_1 {
  public:
    TpgPoly_Current_Voice_Number(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2,
                                 bool AAbstract, const TPlaceRow* ARow)
        : TpgOperator_0_1(AOwner, L, T, Q1, Q2, AAbstract), Row(ARow) {}
    void CreateControls() override {
        TpgOperator_0_1::CreateControls();
        SetBackColor(Palette(Row->Refreshes ? clInterfaceCtrlModuleColor : clEventModuleColor));
        DontNeedSave = LongBoolTrue;
        CountOutlet(Out1, Row->Max);
        asString = TuFader::CreateTextField<TuOpFader>(this, "as string", "", 0, 0);
        registerControl(asString, false, true, true);
        asString->FaderEnabled = 0;
        valueMoins1 = TuFader::CreateIntValue<TuOpFader>(this, "value-1", 0, 0, "");
        registerControl(valueMoins1, false, true, true);
        valueMoins1->EVT->MinMaxNoLimit = LongBoolTrue;
        valueMoins1->SetEditEnabled(false);
        DontNeedProcess = !Row->Refreshes;
        Write();
    }
    void Process() override {
        if (Row->Refreshes && needSlowCptRefresh()) Write();
    }
    void Write() {
        Out1->EVT->Pvalue[0] = static_cast<float>(Row->Read(*this));
        FillOtherValues();
    }
    void FillOtherValues() {
        asString->EVT->SetText(std::to_string(Out1->EVT->GetIntegerValue()));
        valueMoins1->EVT->Pvalue[0] = Out1->EVT->GetValue() - 1;
    }
    const TPlaceRow* Row;
    TuFader *asString = nullptr, *valueMoins1 = nullptr;
};

} // namespace

void PatchSourceKinds(std::vector<TModuleKind>& Out) {
    for (const TEventRow& r : EventRows)
        AddKind<TpgPatch_On_Activation>(Out, {r.Num, r.ClassName, r.Caption, r.Family}, r.Fires);
    AddKind<TpgPatch_On_Initialization>(Out, {90, "TpgPatch_On_Initialization", "On Init", "Patch"});
    AddKind<TpgTarvo_On_OSC_Receive>(Out, {812, "TpgTarvo_On_OSC_Receive", "On OSC Receive", "System"});
    AddKind<TpgPoly_Sub_Patch_Polyphony>(Out, {294, "TpgPoly_Sub_Patch_Polyphony", "Polyphony", "Patch"});
    AddKind<TpgPoly_Array_Value>(Out, {440, "TpgPoly_Array_Value", "Poly Value", "Patch"});
    for (const TPlaceRow& r : PlaceRows)
        AddKind<TpgPoly_Current_Voice_Number>(Out, {r.Num, r.ClassName, r.Caption, r.Family}, &r);
}

} // namespace tarvo
