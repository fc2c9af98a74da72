/*
 * Sets the calling thread's floating-point control register: MXCSR on x86, FPCR on 64-bit ARM for
 * the flush mode. Each change reads the register, alters its own bits and writes it back, so
 * settings such as the rounding mode survive. The scope class builds on the query and the flush
 * function.
 */
#include "core/base/uFloatingPoint.h"

#include <cfenv>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace tarvo {

namespace {
#if defined(__x86_64__) || defined(__i386__)
constexpr unsigned AllExceptionMasks = 0x1F80; // MXCSR bits 7..12: IM DM ZM OM UM PM
constexpr unsigned FlushBits = 0x8040;         // FTZ (bit 15) and DAZ (bit 6)
#endif
} // namespace

void MaskFloatingPointExceptions() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(_mm_getcsr() | AllExceptionMasks);
#endif
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
    // Masking leaves flags raised earlier set, so they are cleared separately.
    std::feclearexcept(FE_ALL_EXCEPT);
}

void FlushDenormalsOnThisThread() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(_mm_getcsr() | FlushBits);
#elif defined(__aarch64__)
    uint64_t fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    fpcr |= (uint64_t(1) << 24); // FZ
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

// FRestore is true only if this scope switches the mode on. A nested scope finds it on already and
// leaves it so, and the outer one ends it. Create and destroy a scope on the same thread, since
// the register belongs to the thread.
TDenormalsFlushedScope::TDenormalsFlushedScope() : FRestore(!DenormalsFlushedOnThisThread()) {
    if (FRestore) FlushDenormalsOnThisThread();
}

TDenormalsFlushedScope::~TDenormalsFlushedScope() {
    if (!FRestore) return;
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(_mm_getcsr() & ~FlushBits);
#elif defined(__aarch64__)
    uint64_t fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    fpcr &= ~(uint64_t(1) << 24);
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

bool DenormalsFlushedOnThisThread() {
#if defined(__x86_64__) || defined(__i386__)
    // Both bits must be set: FTZ covers results, DAZ operands.
    return (_mm_getcsr() & FlushBits) == FlushBits;
#elif defined(__aarch64__)
    uint64_t fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    return (fpcr & (uint64_t(1) << 24)) != 0;
#else
    return false;
#endif
}

} // namespace tarvo
