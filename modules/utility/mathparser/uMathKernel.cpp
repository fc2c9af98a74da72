#include "modules/utility/mathparser/uMathKernel.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace tarvo::mathkernel {

namespace {

constexpr int32_t Chunk = TMPBlockPlan::KernelChunk;

// Where a step's operands are: V a vector (a leaf or a spill slot), S a
// scalar, A the accumulator. The accumulator always receives the result.
enum TForm : uint8_t { fVV, fVS, fSV, fSS, fAV, fAS, fVA, fSA, fCount };
constexpr uint16_t Code(int Op, int Form) {
    return uint16_t(Op * int(fCount) + Form);
}
constexpr uint16_t kSpill = Code(koNone, 0); // slot L := the accumulator

// A fused step: the accumulator Op1 (L Op2 R), or (L Op2 R) Op1 the
// accumulator (side 1), where L and R are a leaf or a scalar each (form VV,
// VS or SV); Op2 is never a division. The inner value is rounded before
// Op1 uses it, as evaluating the two nodes one after the other does, and
// the pair needs no spill slot.
enum TFused : uint8_t { ffVV, ffVS, ffSV, ffCount };
constexpr uint16_t kFusedBase = kSpill + 1;
constexpr uint16_t FusedCode(int Op1, int Side, int Op2, int FF) {
    return uint16_t(kFusedBase + ((Op1 * 2 + Side) * int(koNone) + Op2) * int(ffCount) + FF);
}

constexpr bool LeftV(int F) {
    return F == fVV || F == fVS || F == fVA;
}
constexpr bool LeftS(int F) {
    return F == fSV || F == fSS || F == fSA;
}
constexpr bool RightV(int F) {
    return F == fVV || F == fSV || F == fAV;
}
constexpr bool RightS(int F) {
    return F == fVS || F == fSS || F == fAS;
}

// ---- running ----

#define MK_INLINE __attribute__((always_inline)) inline
// Everything between the two is built for the instruction set named.
#define MK_PRAGMA(X) _Pragma(#X)
#if defined(__clang__)
#define MK_TARGET(T) MK_PRAGMA(clang attribute push(__attribute__((target(T))), apply_to = function))
#define MK_END_TARGET MK_PRAGMA(clang attribute pop)
#else
#define MK_TARGET(T) MK_PRAGMA(GCC push_options) MK_PRAGMA(GCC target(T))
#define MK_END_TARGET MK_PRAGMA(GCC pop_options)
#endif

namespace w4 {
typedef float V __attribute__((vector_size(16)));
#include "modules/utility/mathparser/uMathKernelPass.inc"
} // namespace w4

MK_TARGET("avx2")
namespace w8 {
typedef float V __attribute__((vector_size(32)));
#include "modules/utility/mathparser/uMathKernelPass.inc"
} // namespace w8
MK_END_TARGET

MK_TARGET("avx512f")
namespace w16 {
typedef float V __attribute__((vector_size(64)));
#include "modules/utility/mathparser/uMathKernelPass.inc"
} // namespace w16
MK_END_TARGET

#undef MK_END_TARGET
#undef MK_TARGET
#undef MK_PRAGMA
#undef MK_INLINE

float Scalar(TKOp Op, float l, float r) {
    switch (Op) {
    case koAdd:
        return w4::Lane<koAdd>(l, r);
    case koSub:
        return w4::Lane<koSub>(l, r);
    case koMul:
        return w4::Lane<koMul>(l, r);
    case koDiv:
        return w4::Lane<koDiv>(l, r);
    case koMax:
        return w4::Lane<koMax>(l, r);
    default:
        return w4::Lane<koMin>(l, r);
    }
}

// ---- laying out ----

struct TInfo {
    enum TKind { Fail, Literal, Named, Leaf, Computed } Kind = Fail;
    float Value = 0;   // a literal's
    int32_t Index = 0; // a leaf's
    int32_t Need = 0;  // spill slots a computed node takes
    // Computed by one operator, not a division that stays one, over leaves
    // and scalars, one of them a leaf: a fused step's inner operand.
    bool Simple = false;
};

struct TOperand {
    enum TKind { V, S, A } Kind;
    int32_t Index;
};

// Folding happens on the thread that compiles, the kernel may run on one
// that flushes denormals: only values that flushing leaves alone are folded.
bool Foldable(float v) {
    return std::fpclassify(v) != FP_SUBNORMAL;
}

class TCompiler {
  public:
    explicit TCompiler(TMPBlockPlan& AP) : P(AP) {}

    bool Compile(PTTermTreeNode Root) {
        if (Classify(Root).Kind != TInfo::Computed) return false;
        Gen(Root);
        if (P.KernelScalars.size() > size_t(INT16_MAX) ||
            size_t(P.KernelSlots) + P.Leaves.size() > size_t(INT16_MAX))
            return false;
        // The literals are in place now: point at them.
        for (size_t i = 0; i < P.KernelScalars.size(); ++i)
            if (LiteralOf[i] >= 0) P.KernelScalars[i] = &P.KernelLiterals[size_t(LiteralOf[i])];
        return true;
    }

  private:
    TMPBlockPlan& P;
    std::unordered_map<PTTermTreeNode, TInfo> Infos;
    std::vector<int32_t> LiteralOf; // per scalar: its literal, -1 for a pointer
    int32_t SlotsInUse = 0;

    const TInfo& Classify(PTTermTreeNode N) {
        const auto at = Infos.find(N);
        if (at != Infos.end()) return at->second;
        TInfo i = Examine(N);
        return Infos[N] = i;
    }

    TInfo Examine(PTTermTreeNode N) {
        TInfo i;
        if (!N) return {TInfo::Literal, 0, 0, 0};
        if (N->NodeType == ttntValue)
            return {N->ValueConstant ? TInfo::Named : TInfo::Literal, N->Value, 0, 0};
        const TMPOperator* op = N->Operator;
        if (op->OpStateful || !op->OpBlock) return i;
        if (Bare(N->LeftNode) && Bare(N->RightNode)) {
            const auto at = std::find(P.Leaves.begin(), P.Leaves.end(), op);
            if (at != P.Leaves.end()) return {TInfo::Leaf, 0, int32_t(at - P.Leaves.begin()), 0};
        }
        const TKOp k = KernelOpOf(op->OpBlock);
        if (k == koNone || KernelOperandsMissing(k, AssignedOf(N))) return i;
        const TInfo l = Classify(N->LeftNode), r = Classify(N->RightNode);
        if (l.Kind == TInfo::Fail || r.Kind == TInfo::Fail) return i;
        // A literal zero divisor fails at once: left to the element path.
        if (k == koDiv && r.Kind == TInfo::Literal && r.Value == 0) return i;
        if (l.Kind == TInfo::Literal && r.Kind == TInfo::Literal) {
            const float v = Scalar(k, l.Value, r.Value);
            if (Foldable(l.Value) && Foldable(r.Value) && Foldable(v)) return {TInfo::Literal, v, 0, 0};
        }
        i.Kind = TInfo::Computed;
        const bool lc = l.Kind == TInfo::Computed, rc = r.Kind == TInfo::Computed;
        float inv = 0;
        i.Simple = !lc && !rc && (l.Kind == TInfo::Leaf || r.Kind == TInfo::Leaf) &&
                   (k != koDiv || (r.Kind == TInfo::Literal && ExactReciprocal(r.Value, inv)));
        if (lc && rc && (l.Simple || r.Simple))
            i.Need = l.Simple ? r.Need : l.Need; // the simple side is folded into the step
        else if (lc && rc)
            i.Need = std::max(std::max(l.Need, r.Need), std::min(l.Need, r.Need) + 1);
        else
            i.Need = lc ? l.Need : rc ? r.Need : 0;
        return i;
    }

    int32_t AddScalar(const float* P0, int32_t Literal) {
        P.KernelScalars.push_back(P0);
        LiteralOf.push_back(Literal);
        return int32_t(P.KernelScalars.size()) - 1;
    }
    int32_t AddLiteral(float v) {
        P.KernelLiterals.push_back(v);
        return AddScalar(nullptr, int32_t(P.KernelLiterals.size()) - 1);
    }

    // An operand that is not computed: where it is read.
    TOperand Place(PTTermTreeNode N) {
        const TInfo& i = Classify(N);
        switch (i.Kind) {
        case TInfo::Leaf:
            return {TOperand::V, i.Index};
        case TInfo::Named:
            return {TOperand::S, AddScalar(&N->ValueConstant->CValue, -1)};
        default:
            return {TOperand::S, AddLiteral(i.Value)};
        }
    }

    void Emit(TKOp Op, uint8_t Form, int32_t L, int32_t R) {
        P.Kernel.push_back({Code(Op, Form), int16_t(L), int16_t(R)});
    }

    // The accumulator Op the simple node N (Side 0), or N Op the accumulator (Side 1).
    void EmitFused(TKOp Op, int Side, PTTermTreeNode N) {
        TKOp k = KernelOpOf(N->Operator->OpBlock);
        TOperand r{TOperand::S, 0};
        float inv = 0;
        if (k == koDiv) {
            ExactReciprocal(Classify(N->RightNode).Value, inv); // Simple made sure it is exact
            k = koMul;
            r = {TOperand::S, AddLiteral(inv)};
        } else {
            r = Place(N->RightNode);
        }
        const TOperand l = Place(N->LeftNode);
        const int ff = l.Kind == TOperand::V ? (r.Kind == TOperand::V ? ffVV : ffVS) : ffSV;
        P.Kernel.push_back({FusedCode(Op, Side, k, ff), int16_t(l.Index), int16_t(r.Index)});
    }

    // Leaves the node's value in the accumulator.
    void Gen(PTTermTreeNode N) {
        TKOp k = KernelOpOf(N->Operator->OpBlock);
        const TInfo &li = Classify(N->LeftNode), &ri = Classify(N->RightNode);
        const bool lc = li.Kind == TInfo::Computed, rc = ri.Kind == TInfo::Computed;
        // The right operand when it is not computed.
        TOperand r{TOperand::A, 0};
        float inv = 0;
        if (!rc) {
            if (k == koDiv && ri.Kind == TInfo::Literal && ExactReciprocal(ri.Value, inv)) {
                k = koMul;
                r = {TOperand::S, AddLiteral(inv)};
            } else {
                r = Place(N->RightNode);
            }
        }
        if (lc && rc && ri.Simple) {
            Gen(N->LeftNode);
            EmitFused(k, 0, N->RightNode);
        } else if (lc && rc && li.Simple) {
            Gen(N->RightNode);
            EmitFused(k, 1, N->LeftNode);
        } else if (lc && rc) {
            // The side that needs more slots first, held in a slot meanwhile.
            const bool leftFirst = li.Need >= ri.Need;
            Gen(leftFirst ? N->LeftNode : N->RightNode);
            const int32_t slot = int32_t(P.Leaves.size()) + SlotsInUse++;
            P.KernelSlots = std::max(P.KernelSlots, SlotsInUse);
            P.Kernel.push_back({kSpill, int16_t(slot), 0});
            Gen(leftFirst ? N->RightNode : N->LeftNode);
            --SlotsInUse;
            if (leftFirst)
                Emit(k, fVA, slot, 0);
            else
                Emit(k, fAV, 0, slot);
        } else if (lc) {
            Gen(N->LeftNode);
            Emit(k, r.Kind == TOperand::V ? fAV : fAS, 0, r.Index);
        } else {
            const TOperand l = Place(N->LeftNode);
            if (rc) {
                Gen(N->RightNode);
                Emit(k, l.Kind == TOperand::V ? fVA : fSA, l.Index, 0);
            } else {
                const uint8_t f = l.Kind == TOperand::V ? (r.Kind == TOperand::V ? fVV : fVS)
                                                        : (r.Kind == TOperand::V ? fSV : fSS);
                Emit(k, f, l.Index, r.Index);
            }
        }
    }
};

using TRun = int32_t (*)(const TMPBlockPlan&, const float* const*, float*, float*, float*, int32_t);

TRun Widest(int32_t Lanes) {
    // Also from a static initializer, perhaps before the run-time library's.
    __builtin_cpu_init();
    if (Lanes >= 16 && __builtin_cpu_supports("avx512f")) return &w16::Run;
    if (Lanes >= 8 && __builtin_cpu_supports("avx2")) return &w8::Run;
    return &w4::Run;
}

std::atomic<TRun> gRun{Widest(16)};

} // namespace

bool ExactReciprocal(float R, float& Inv) {
    Inv = 1.0f / R;
    const auto mantissa = [](float v) { return std::bit_cast<uint32_t>(v) & 0x7FFFFFu; };
    return std::isnormal(R) && std::isnormal(Inv) && mantissa(R) == 0 && mantissa(Inv) == 0;
}

void CompileKernel(PTTermTreeNode Tree, TMPBlockPlan& P) {
    if (!Tree || P.Stateful) return;
    TCompiler c(P);
    if (!c.Compile(Tree)) {
        P.Kernel.clear();
        P.KernelScalars.clear();
        P.KernelLiterals.clear();
        P.KernelSlots = 0;
    }
}

void LimitKernelWidth(int32_t Lanes) {
    gRun.store(Widest(Lanes), std::memory_order_relaxed);
}

int32_t RunKernel(const TMPBlockPlan& P, const float* const* Vec, float* Slots, float* Out, float* Spare,
                  int32_t Want) {
    return gRun.load(std::memory_order_relaxed)(P, Vec, Slots, Out, Spare, Want);
}

} // namespace tarvo::mathkernel
