// Conversions between the BITWISE flow (32-bit patterns in the raw bits of a
// cell) and numbers, the bit constant, and the module that moves the master
// timecode.
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/synchro/uSynchroTime.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

namespace {

std::string HexCaption(uint32_t Bits) {
    char s[16];
    std::snprintf(s, sizeof s, "$%.8" PRIX32, Bits);
    return s;
}

class TpgBitwise_Constant : public TpgOperator_0_1 {
  public:
    using TpgOperator_0_1::TpgOperator_0_1;
    void CreateControls() override {
        TpgOperator_0_1::CreateControls();
        Out1->SetFlowType(BITWISE);
        Out1->IsInteger = LongBoolTrue;
        Out1->FormatString = "$%.8x";
        Out1->SetEditEnabled(true);
        Out1->SavedName = "out";
        Out1->DontNeedSave = 0;
        DontNeedProcess = true;
    }
    // The outlet shows its pattern as its caption.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam != 0) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        TModuleEditGuard g(this);
        ShowValueAsCaption(*this, *Out1, HexCaption(Out1->EVT->Flen > 0 ? Out1->EVT->RawCell(0) : 0));
    }
};

// The BITWISE inlet of the two readers of patterns.
void BitwiseInlet(TuFader* In) {
    In->SetFlowType(BITWISE);
    In->IsInteger = LongBoolTrue;
    In->FormatString.clear();
}

class TpgBitwise_To_Integer : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;
    void CreateControls() override {
        TpgOperator_1_1::CreateControls();
        BitwiseInlet(In1);
        SetPureCompute();
    }
    // The pattern as an unsigned integer, to single precision (0xFFFFFFFF
    // gives 4294967296).
    void Compute() override {
        const TEVT& in = *In1->EVT;
        TEVT& out = *Out1->EVT;
        out.setLen(in.Flen);
        for (int32_t i = 0; i < in.Flen; ++i)
            out.Pvalue[i] = static_cast<float>(in.RawCell(i));
    }
};

class TpgBitwise_To_Bit_Array : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;
    void CreateControls() override {
        TpgOperator_1_1::CreateControls();
        BitwiseInlet(In1);
        Out1->SetFlowType(ARRAY);
        Out1->EVT->setLen(32);
        SetPureCompute();
    }
    // The bits of the first element, the least significant first. An empty
    // inlet still holds the cell it last had.
    void Compute() override {
        const TEVT& in = *In1->EVT;
        const uint32_t bits = in.StorageLen() > 0 ? in.RawCell(0) : 0;
        TEVT& out = *Out1->EVT;
        out.setLen(32);
        for (int32_t k = 0; k < 32; ++k)
            out.Pvalue[k] = (bits >> k) & 1u ? 1.0f : 0.0f;
    }
};

class TpgBitwise_Integer_To_Bitwise : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;
    void CreateControls() override {
        TpgOperator_1_1::CreateControls();
        In1->SetFlowType(INTEGER);
        Out1->SetFlowType(BITWISE);
        Out1->SetMinMax(-2147483648.0f, 2147483648.0f);
        Out1->IsInteger = LongBoolTrue;
        Out1->FormatString.clear();
        SetPureCompute();
    }
    // The low 32 bits of the nearest integer (-1 gives 0xFFFFFFFF); an
    // element past the 64-bit range (or NaN) keeps its cell.
    void Compute() override {
        const TEVT& in = *In1->EVT;
        TEVT& out = *Out1->EVT;
        out.setLen(in.Flen);
        for (int32_t i = 0; i < in.Flen; ++i) {
            int64_t v = 0;
            if (RoundToInt64(in.Pvalue[i], v)) out.SetRawCell(i, static_cast<uint32_t>(v));
        }
    }
};

// Moves the master timecode through the master synchro's own timecode
// control, whose value setter any thread may call: the module never writes
// the clock's fields itself.
class TpgTimecode_Set : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;
    void CreateControls() override {
        TpgOperator_1_1::CreateControls();
        SetBackColor(Palette(clDataModuleColor));
        In1->SetCaption("as millisecond");
        In1->SetMinMax(0, 2147483648.0f);
        In1->SetFlowType(TIMECODE);
        In1->SetSymbol("");
        Out1->SetFlowType(TIMECODE);
        Out1->SetEditEnabled(false);
        Out1->SetSymbol("");
        SetTerm(Out1, false, false, false);
        SetLocation(Out1, IsInvisible);
        TimecodeTxt = TuFader::CreateTextField<TuOpFader>(this, "as string", "00:00:00:00", 0, 0);
        registerControl(TimecodeTxt, true, false, true);
        DontNeedProcess = true;
    }
    void CreateControlsGrid() override {
        SetTerm(In1, false, false, false);
        SetLocation(In1, IsInvisible);
    }
    void ActivateGrid() override { SetMaster(TimecodeTextToMs(TimecodeTxt->EVT->GetText())); }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == 0)
            SetMaster(In1->EVT->GetValue());
        else if (WParam == 2)
            SetMaster(TimecodeTextToMs(TimecodeTxt->EVT->GetText()));
        else
            TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
    static void SetMaster(double Ms) {
        TuSynchroPanel* s = MasterSynchro();
        if (s && s->Timecode && std::isfinite(Ms)) s->Timecode->SetValue(static_cast<float>(Ms), false);
    }
    TuFader* TimecodeTxt = nullptr;
};

} // namespace

void BitwiseConversionKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgBitwise_Constant>(Out, {832, "TpgBitwise_Constant", "Bit Const", "Operators"});
    AddKind<TpgBitwise_To_Integer>(Out, {461, "TpgBitwise_To_Integer", "Bit to Int", "Operators"});
    AddKind<TpgBitwise_To_Bit_Array>(Out, {866, "TpgBitwise_To_Bit_Array", "Bit to Bit Array", "Operators"});
    AddKind<TpgBitwise_Integer_To_Bitwise>(Out, {462, "TpgBitwise_Integer_To_Bitwise", "Int to Bit", "Operators"});
    AddKind<TpgTimecode_Set>(Out, {232, "TpgTimecode_Set", "Timecode Set", "Timecode"});
}

} // namespace tarvo
