#pragma once
// The processor's instruction-set flags as the CPU probe library reports them.
// LoadCPUInfo runs on the thread that asks for the vector library (never at
// start-up); it is the only writer of CPUInfo.
#include <cstdint>

namespace tarvo {

// 31 one-byte Booleans (1 present, 0 absent) with no padding: the record that
// the probe's entry point `uGetCPUInfo` returns by value across the library
// boundary, so its layout is fixed.
struct TuCPUInfo {
    uint8_t HW_MMX, HW_x64, HW_ABM, HW_RDRAND, HW_BMI1, HW_BMI2, HW_ADX, HW_PREFETCHWT1;
    uint8_t HW_SSE, HW_SSE2, HW_SSE3, HW_SSSE3, HW_SSE41, HW_SSE42, HW_SSE4a, HW_AES;
    uint8_t HW_SHA, HW_AVX, HW_XOP, HW_FMA3, HW_FMA4, HW_AVX2, HW_AVX512F, HW_AVX512CD;
    uint8_t HW_AVX512PF, HW_AVX512ER, HW_AVX512VL, HW_AVX512BW, HW_AVX512DQ, HW_AVX512IFMA, HW_AVX512VBMI;
};
static_assert(sizeof(TuCPUInfo) == 31, "the probe record is 31 bytes");

using TuGetCpuInfo = TuCPUInfo (*)();

// The probe library's file name in the bundle's Frameworks folder.
extern const char* const CPUProbeLibraryName; // "libcorespy.so"

// All false until LoadCPUInfo fills it.
extern TuCPUInfo CPUInfo;

// Opens the probe library (again), reads the flags into CPUInfo and logs
// HW_AVX512F, HW_AVX and HW_SSE42. Without the library every flag stays false.
void LoadCPUInfo();

} // namespace tarvo
