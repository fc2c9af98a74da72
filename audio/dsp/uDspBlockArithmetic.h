#pragma once
// Element-wise block arithmetic in 32-bit and 64-bit precision, called
// through routine variables that the bindings below control. Each variable
// has one plain implementation (no feature requirement), bound from the start.
// For i = 0 .. Count - 1 (a Count of 0 or less does nothing):
//   Add            Dst[i] += Src[i]       Subtract        Dst[i] -= Src[i]
//   ReverseSubtract Dst[i] = Src[i] - Dst[i]
//   Offset         Dst[i] += Value        Multiply        Dst[i] *= Src[i]
//   Divide         Dst[i] /= Src[i]       ReverseDivide   Dst[i] = Src[i] / Dst[i]
//   Scale          Dst[i] *= Value        ScaledCopy      Dst[i] = Src[i] * Value
//   MultiplyAdd    Dst[i] += Src[i] * Value
// Real-time safe.
#include "audio/dsp/uDspBindings.h"

#include <cstdint>

namespace tarvo::dsp {

using TBlockOp32 = void (*)(float* Dst, const float* Src, int32_t Count);
using TBlockOp64 = void (*)(double* Dst, const double* Src, int32_t Count);
using TBlockValueOp32 = void (*)(float* Dst, float Value, int32_t Count);
using TBlockValueOp64 = void (*)(double* Dst, double Value, int32_t Count);
using TBlockSrcValueOp32 = void (*)(float* Dst, const float* Src, float Value, int32_t Count);
using TBlockSrcValueOp64 = void (*)(double* Dst, const double* Src, double Value, int32_t Count);

extern TBlockOp32 BlockAdd32;
extern TBlockOp64 BlockAdd64;
extern TBlockOp32 BlockSubtract32;
extern TBlockOp64 BlockSubtract64;
extern TBlockOp32 BlockReverseSubtract32;
extern TBlockOp64 BlockReverseSubtract64;
extern TBlockValueOp32 BlockOffset32;
extern TBlockValueOp64 BlockOffset64;
extern TBlockOp32 BlockMultiply32;
extern TBlockOp64 BlockMultiply64;
extern TBlockOp32 BlockDivide32;
extern TBlockOp64 BlockDivide64;
extern TBlockOp32 BlockReverseDivide32;
extern TBlockOp64 BlockReverseDivide64;
extern TBlockValueOp32 BlockScale32;
extern TBlockValueOp64 BlockScale64;
extern TBlockSrcValueOp32 BlockScaledCopy32;
extern TBlockSrcValueOp64 BlockScaledCopy64;
extern TBlockSrcValueOp32 BlockMultiplyAdd32;
extern TBlockSrcValueOp64 BlockMultiplyAdd64;

// The twenty bindings, made on first use in the order above.
TFunctionBindingList& BlockArithmeticBindings();

} // namespace tarvo::dsp
