#pragma once
// The arithmetic kernel of the block evaluation: a tree of + - * / max min
// over values, constants and variables becomes a program for one
// accumulator of KernelChunk elements that stays in vector registers between
// its steps, so a chain of operators runs without storing what it passes on;
// an operator over variables and scalars beside a computed value is folded
// into that value's step instead of being held in a slot.
// Each lane rounds as the scalar operation does (nothing is fused into one
// rounding), so the kernel gives the bits element-by-element evaluation gives.
#include "modules/utility/mathparser/uMathParser.h"

namespace tarvo::mathkernel {

enum TKOp : uint8_t { koAdd, koSub, koMul, koDiv, koMax, koMin, koNone };

// The operator a block function computes (koNone for any other), and whether
// the operands a node was given fail that operator's test of them.
TKOp KernelOpOf(TMPBlockFunction F);
bool KernelOperandsMissing(TKOp Op, TMPArguments Assigned);

// A power-of-two divisor whose reciprocal Inv is exact: multiplying by it
// rounds the same quotient. Both normal, so flushing denormals changes neither.
bool ExactReciprocal(float R, float& Inv);

// The operands written for an operator node (bit 0 left, bit 1 right).
inline TMPArguments AssignedOf(PTTermTreeNode N) {
    return TMPArguments((N->LeftNode && N->LeftNode->ValueAssigned ? mpaSetLeft : 0) |
                        (N->RightNode && N->RightNode->ValueAssigned ? mpaSetRight : 0));
}
// No operand in that place: absent, or the empty text a bare name leaves.
inline bool Bare(PTTermTreeNode N) {
    return !N || (N->NodeType == ttntValue && !N->ValueAssigned);
}

// Fills the plan's kernel when the whole tree is such arithmetic over the
// plan's leaves; leaves it empty otherwise.
void CompileKernel(PTTermTreeNode Tree, TMPBlockPlan& P);

// The kernel runs in the widest vectors the processor has, at most Lanes
// floats wide (4, 8 or 16; tests reach the narrower builds through it).
void LimitKernelWidth(int32_t Lanes);

// Runs the kernel over one pass. Vec: the leaves' KernelChunk cells, then
// the spill slots, which lie in order at Slots (KernelChunk cells each). The
// result goes to Out's first Want cells, written only up to the first
// element whose division fails (through Spare, KernelChunk cells, when not
// all KernelChunk are wanted). Returns that element, KernelChunk when none.
int32_t RunKernel(const TMPBlockPlan& P, const float* const* Vec, float* Slots, float* Out, float* Spare,
                  int32_t Want);

} // namespace tarvo::mathkernel
