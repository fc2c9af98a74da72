// Two-input bitwise operators on 32-bit patterns (AND, OR, XOR, the logical
// shifts), the complement and a CRC-32 over all the bytes of an array. AND, OR
// and XOR only name their element function; the shifts read "B" as a rounded
// count, NOT and CRC32 use "A" alone.
#include "core/base/uBasicUtils.h"
#include "core/model/uFlowTypes.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

namespace {

uint32_t BitAnd(uint32_t a, uint32_t b) {
    return a & b;
}
uint32_t BitOr(uint32_t a, uint32_t b) {
    return a | b;
}
uint32_t BitXor(uint32_t a, uint32_t b) {
    return a ^ b;
}
// Only the low five bits of the count: 32 leaves the pattern, -1 shifts by 31.
uint32_t BitShl(uint32_t a, uint32_t b) {
    return a << (b & 31u);
}
uint32_t BitShr(uint32_t a, uint32_t b) {
    return a >> (b & 31u);
}
uint32_t BitNot(uint32_t a, uint32_t) {
    return ~a;
}

struct TBitRow {
    int32_t Num;
    const char* ClassName;
    const char* Caption;
    const char* Family; // the module browser's folder
    TBitwiseOp Op;
};

const TBitRow CombineRows[] = {
    {460, "TpgBitwise_And", "Bit AND", "Operators", BitAnd},
    {463, "TpgBitwise_Or", "Bit OR", "Operators", BitOr},
    {464, "TpgBitwise_Xor", "Bit XOR", "Operators", BitXor},
};
const TBitRow ShiftRows[] = {
    {465, "TpgBitwise_SHL", "Bit SHL", "Operators", BitShl},
    {466, "TpgBitwise_SHR", "Bit SHR", "Operators", BitShr},
};

// AND, OR, XOR: the base's element rule.
class TpgBitwise_Combine : public TpgOperatorBitwise_2_1 {
  public:
    TpgBitwise_Combine(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                       const TBitRow* ARow)
        : TpgOperatorBitwise_2_1(AOwner, L, T, Q1, Q2, AAbstract), Row(ARow) {}
    void CreateControls() override {
        TpgOperatorBitwise_2_1::CreateControls();
        op = Row->Op;
    }

  private:
    const TBitRow* Row;
};

// SHL, SHR: "B" is a number, each element rounded (halves to even).
class TpgBitwise_SHL : public TpgBitwise_Combine {
  public:
    using TpgBitwise_Combine::TpgBitwise_Combine;
    void CreateControls() override {
        TpgBitwise_Combine::CreateControls();
        In2->SetFlowType(INTEGER);
        In2->FormatString = GetFloatFormat(0);
    }
    void Compute() override {
        const TEVT& a = *In1->EVT;
        const TEVT& b = *In2->EVT;
        TEVT& out = *Out1->EVT;
        const int32_t n = PairedLength(a, b);
        if (n < 0) {
            out.setLen(0);
            return;
        }
        out.setLen(n);
        const int32_t ia = a.Flen == 1 ? 0 : 1, ib = b.Flen == 1 ? 0 : 1;
        for (int32_t i = 0; i < n; ++i)
            out.SetRawCell(i, op(a.RawCell(i * ia), static_cast<uint32_t>(b.GetIntegerArrayValue(i * ib))));
    }
};

// NOT: "B" stays in its place but is off the module.
class TpgBitwise_NOT : public TpgOperatorBitwise_2_1 {
  public:
    using TpgOperatorBitwise_2_1::TpgOperatorBitwise_2_1;
    void CreateControls() override {
        TpgOperatorBitwise_2_1::CreateControls();
        SetTerm(In2, false, false, false);
        SetLocation(In2, IsInvisible);
        In1->SetCaption("in");
        op = BitNot;
    }
    // The outlet takes the inlet's length: NULL gives NULL, empty gives empty.
    void Compute() override {
        const TEVT& a = *In1->EVT;
        TEVT& out = *Out1->EVT;
        out.setLen(a.Flen);
        for (int32_t i = 0; i < a.Flen; ++i)
            out.SetRawCell(i, ~a.RawCell(i));
    }
};

// The CRC of the 4n bytes of the n cells in memory order (register from 0, no
// final inversion); 0 for an empty or NULL inlet.
class TpgBitwise_CRC32 : public TpgBitwise_NOT {
  public:
    using TpgBitwise_NOT::TpgBitwise_NOT;
    void CreateControls() override {
        TpgBitwise_NOT::CreateControls();
        op = nullptr;
    }
    void Compute() override {
        const TEVT& a = *In1->EVT;
        const uint32_t crc = a.Flen > 0 ? static_cast<uint32_t>(CRC32Buffer(a.Pvalue, 4 * a.Flen)) : 0;
        TEVT& out = *Out1->EVT;
        out.setLen(1);
        out.SetRawCell(0, crc);
    }
};

} // namespace

void BitwiseKinds(std::vector<TModuleKind>& Out) {
    for (const TBitRow& r : CombineRows)
        AddKind<TpgBitwise_Combine>(Out, {r.Num, r.ClassName, r.Caption, r.Family}, &r);
    for (const TBitRow& r : ShiftRows)
        AddKind<TpgBitwise_SHL>(Out, {r.Num, r.ClassName, r.Caption, r.Family}, &r);
    AddKind<TpgBitwise_NOT>(Out, {467, "TpgBitwise_NOT", "Bit NOT", "Operators"});
    AddKind<TpgBitwise_CRC32>(Out, {833, "TpgBitwise_CRC32", "Bit CRC32", "Operators"});
}

} // namespace tarvo
