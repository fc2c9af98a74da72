// A small shared library that the core tests open at run time: one plain entry
// point, and a probe entry point with a known flag pattern.
#include "core/files/uCPUinfo.h"

extern "C" __attribute__((visibility("default"))) int tarvo_test_add(int a, int b) {
    return a + b + 1000;
}

extern "C" __attribute__((visibility("default"))) tarvo::TuCPUInfo uGetCPUInfo() {
    tarvo::TuCPUInfo f{};
    f.HW_MMX = 1;
    f.HW_SSE42 = 1;
    f.HW_AVX = 1;
    f.HW_AVX512VBMI = 1;
    return f;
}
