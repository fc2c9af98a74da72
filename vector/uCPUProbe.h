#pragma once
// Decoding of the processor identification into the probe's 31 flags. Header
// only: the probe library decodes the real processor with it, and tests decode
// chosen register values (processors that lack a leaf, systems that do not save
// the wide registers).
#include <cstdint>

// The record itself is core's: its header has no dependencies, so the probe
// library shares the one definition with the program.
#include "core/files/uCPUinfo.h"

namespace tarvo::probe {

struct TCpuidRegs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Cpuid(leaf) gives the registers of that leaf with sub-leaf 0; XGetBV0() the
// low 32 bits of extended control register 0 (called only when the system
// announces it with the OSXSAVE bit).
template <class Cpuid, class XGetBV0> TuCPUInfo DecodeCPUInfo(Cpuid cpuid, XGetBV0 xgetbv0) {
    auto bit = [](uint32_t r, int b) -> uint8_t { return static_cast<uint8_t>((r >> b) & 1u); };
    TuCPUInfo f{};
    const int32_t n = static_cast<int32_t>(cpuid(0u).eax);
    const uint32_t m = cpuid(0x80000000u).eax;
    bool ymmSaved = false, zmmSaved = false;
    if (n > 0) {
        TCpuidRegs r = cpuid(1u);
        f.HW_MMX = bit(r.edx, 23);
        f.HW_SSE = bit(r.edx, 25);
        f.HW_SSE2 = bit(r.edx, 26);
        f.HW_SSE3 = bit(r.ecx, 0);
        f.HW_SSSE3 = bit(r.ecx, 9);
        f.HW_FMA3 = bit(r.ecx, 12);
        f.HW_SSE41 = bit(r.ecx, 19);
        f.HW_SSE42 = bit(r.ecx, 20);
        f.HW_AES = bit(r.ecx, 25);
        f.HW_AVX = bit(r.ecx, 28);
        f.HW_RDRAND = bit(r.ecx, 30);
        // The wide registers are usable only when the system saves their state
        // on a context switch: XMM and YMM (bits 1, 2), then opmask and ZMM (5-7).
        if (bit(r.ecx, 27)) {
            const uint32_t xcr0 = xgetbv0();
            ymmSaved = (xcr0 & 0x6u) == 0x6u;
            zmmSaved = ymmSaved && (xcr0 & 0xE0u) == 0xE0u;
        }
    }
    if (n >= 7) {
        TCpuidRegs r = cpuid(7u);
        f.HW_BMI1 = bit(r.ebx, 3);
        f.HW_AVX2 = bit(r.ebx, 5);
        f.HW_BMI2 = bit(r.ebx, 8);
        f.HW_AVX512F = bit(r.ebx, 16);
        f.HW_AVX512DQ = bit(r.ebx, 17);
        f.HW_ADX = bit(r.ebx, 19);
        f.HW_AVX512IFMA = bit(r.ebx, 21);
        f.HW_AVX512PF = bit(r.ebx, 26);
        f.HW_AVX512ER = bit(r.ebx, 27);
        f.HW_AVX512CD = bit(r.ebx, 28);
        f.HW_SHA = bit(r.ebx, 29);
        f.HW_AVX512BW = bit(r.ebx, 30);
        f.HW_AVX512VL = bit(r.ebx, 31);
        f.HW_PREFETCHWT1 = bit(r.ecx, 0);
        f.HW_AVX512VBMI = bit(r.ecx, 1);
    }
    if (m >= 0x80000001u) {
        TCpuidRegs r = cpuid(0x80000001u);
        f.HW_ABM = bit(r.ecx, 5);
        f.HW_SSE4a = bit(r.ecx, 6);
        f.HW_XOP = bit(r.ecx, 11);
        f.HW_FMA4 = bit(r.ecx, 16);
        f.HW_x64 = bit(r.edx, 29);
    }
    if (!ymmSaved) f.HW_AVX = f.HW_AVX2 = f.HW_FMA3 = f.HW_FMA4 = f.HW_XOP = 0;
    if (!zmmSaved)
        f.HW_AVX512F = f.HW_AVX512CD = f.HW_AVX512PF = f.HW_AVX512ER = f.HW_AVX512VL = f.HW_AVX512BW =
            f.HW_AVX512DQ = f.HW_AVX512IFMA = f.HW_AVX512VBMI = 0;
    return f;
}

} // namespace tarvo::probe
