// One-input maths operators and A*in+B.
#include <cmath>
#include <cstring>

#include "engine/modules/uInletLend.h"
#include "modules/operators/pgOneInput.h"

namespace tarvo {

namespace {

// The copy through memcpy reads the float's bits without breaking the aliasing rules, as a pointer
// cast would. Abs, Minus and Sign work on these bits.
uint32_t Bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, 4);
    return b;
}
float FromBits(uint32_t b) {
    float x;
    std::memcpy(&x, &b, 4);
    return x;
}

// Zero tests are exact; NaN fails every comparison and takes the 0 branch.
float Ln(float x) {
    return x > 0 ? std::log(x) : 0.0f;
}
float Log10(float x) {
    return x > 0 ? std::log10(x) : 0.0f;
}
float Exp(float x) {
    // Not limited: inputs above about 88.7 overflow single precision and give infinity.
    return std::exp(x);
}
float Inverse(float x) {
    // The NaN test is needed because NaN != 0 is true. Both zeros give 0 in place of an infinity.
    return (x != 0 && !std::isnan(x)) ? 1.0f / x : 0.0f;
}
float Sqrt(float x) {
    return x > 0 ? std::sqrt(x) : 0.0f;
}
float Sqr(float x) {
    return x * x;
}
float Abs(float x) {
    // Clears the sign bit and nothing else, so -0 becomes 0 and NaN stays NaN.
    return FromBits(Bits(x) & 0x7FFFFFFFu);
}
float Minus(float x) {
    // Flips the sign bit, so 0 becomes -0, where 0 - x would give +0.
    return FromBits(Bits(x) ^ 0x80000000u);
}
float OneMinus(float x) {
    return 1.0f - x;
}
float PlusOne(float x) {
    return x + 1.0f;
}
float MinusOne(float x) {
    return x - 1.0f;
}
float Sign(float x) {
    // Masking the sign makes both zeros give 0. NaN is not zero here and gives 1 or -1 by its sign
    // bit.
    if ((Bits(x) & 0x7FFFFFFFu) == 0) return 0.0f;
    return (Bits(x) & 0x80000000u) ? -1.0f : 1.0f;
}
float Odd(float x) {
    int64_t v = 0;
    // Beyond the 64-bit range every float is even.
    if (!RoundToInt64(x, v)) return 0.0f;
    // The value is rounded first, so 2.7 counts as 3 and is odd. The remainder of a negative odd
    // number is -1, hence the test against 0 and not against 1.
    return (v % 2 != 0) ? 1.0f : 0.0f;
}

// Fields are filled by position, so the nullptr, 0 and false entries are there to reach a later
// field. A field added in the middle of TOneInputRow would shift them.
const TOneInputRow Rows[] = {
    {"TpgMath_LN", 13, "Ln", "Operators", Ln, MapOf<Ln>},
    {"TpgMath_Log10", 14, "Log", "Operators", Log10, MapOf<Log10>},
    {"TpgMath_Exp", 15, "Exp", "Operators", Exp, MapOf<Exp>, 1.0f, nullptr, 0, 0, false, true},
    {"TpgMath_Inverse", 16, "1/X", "Operators", Inverse, MapOf<Inverse>},
    {"TpgMath_Sqrt", 17, "Sqrt", "Operators", Sqrt, MapOf<Sqrt>},
    {"TpgMath_Sqr", 401, "Sqr", "Operators", Sqr, MapOf<Sqr>},
    {"TpgMath_Abs", 18, "Abs", "Operators", Abs, MapOf<Abs>, NAN, nullptr, 0, 0, false, false,
     TScalarStep::Abs},
    {"TpgMath_Minus", 19, "-X", "Operators", Minus, MapOf<Minus>},
    {"TpgMath_1_Minus", 290, "1-X", "Operators", OneMinus, MapOf<OneMinus>, 1.0f, nullptr, 0, 0, true},
    {"TpgMath_Plus_1", 291, "X+1", "Operators", PlusOne, MapOf<PlusOne>, 1.0f},
    {"TpgMath_Minus_1", 298, "X-1", "Operators", MinusOne, MapOf<MinusOne>, -1.0f},
    {"TpgMath_Sign", 310, "Sign", "Operators", Sign, MapOf<Sign>, 1.0f},
    {"TpgMath_Odd", 364, "Odd", "Operators", Odd, MapOf<Odd>, 1.0f},
};

// out[i] := in[i] * A[0] + B[0], the product rounded to single precision first.
class TpgMath_Ax_Plus_B : public TpgOperator_3_1 {
  public:
    using TpgOperator_3_1::TpgOperator_3_1;
    void CreateControls() override {
        TpgOperator_3_1::CreateControls();
        SetPureCompute();
    }
    // Shared by Compute and Recompute so that both give the same values. With A = 2 and B = 0.5,
    // inputs 1, 2, 3 give 2.5, 4.5, 6.5.
    static void Apply(const TEVT& in, const TEVT& a, const TEVT& b, TEVT& out) {
        // Without a first element in A or B there is nothing to scale by, so the outlet is
        // emptied.
        if (a.Flen <= 0 || b.Flen <= 0) {
            out.setLen(0);
            return;
        }
        const float a0 = a.Pvalue[0], b0 = b.Pvalue[0];
        out.setLen(in.Flen);
        for (int32_t i = 0; i < in.Flen; ++i) {
            const float p = in.Pvalue[i] * a0;
            out.Pvalue[i] = p + b0;
        }
    }
    void Compute() override { Apply(*In1->EVT, *In2->EVT, *In3->EVT, *Out1->EVT); }
    // A lent "in" recomputes straight from the step, A and B read from the module.
    TInletRoutine InletRoutine(int32_t Terminal) override {
        const TInletRoutine r = TpgOperator_3_1::InletRoutine(Terminal);
        // Only terminal 0, "in", gets the recompute step; A and B keep the base routine. The
        // "this" passed here is what Recompute gets back as Ctx.
        return Terminal == 0 ? WithRecompute(r, LendAndRecompute<Recompute>, this, nullptr, Out1->EVT) : r;
    }
    static void Recompute(const TInletRoutine& R) {
        // An unchecked cast: Ctx must be the module that InletRoutine passed. A and B are read at
        // each call, so their current values are used.
        const auto* m = static_cast<const TpgMath_Ax_Plus_B*>(R.Ctx);
        Apply(*R.Inlet, *m->In2->EVT, *m->In3->EVT, *R.Out);
    }
};

} // namespace

void OneInputMathKinds(std::vector<TModuleKind>& Out) {
    AppendOneInputKinds(Rows, std::size(Rows), Out);
    AddKind<TpgMath_Ax_Plus_B>(Out, {73, "TpgMath_Ax_Plus_B", "A*in+B", "Operators"});
    // The trigonometric kinds are added from here, so a caller that also adds them itself would
    // list them twice.
    TrigonometricKinds(Out);
}

} // namespace tarvo
