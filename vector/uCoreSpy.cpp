// CPU probe library: reports the processor's instruction-set extensions that
// the program may use. No state; any thread may call it.
#include <cpuid.h>

#include <cstdint>

#include "vector/uCPUProbe.h"

// Executes CPUID with the leaf and sub-leaf 0 into regs[0..3] (EAX, EBX, ECX, EDX).
// Exported under its C++ name; the program does not call it.
__attribute__((visibility("default"))) void cpuid(int32_t regs[4], int32_t leaf) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(static_cast<unsigned>(leaf), 0u, a, b, c, d);
    regs[0] = static_cast<int32_t>(a);
    regs[1] = static_cast<int32_t>(b);
    regs[2] = static_cast<int32_t>(c);
    regs[3] = static_cast<int32_t>(d);
}

extern "C" __attribute__((visibility("default"))) tarvo::TuCPUInfo uGetCPUInfo() {
    using tarvo::probe::TCpuidRegs;
    return tarvo::probe::DecodeCPUInfo(
        [](uint32_t leaf) {
            int32_t r[4];
            cpuid(r, static_cast<int32_t>(leaf));
            return TCpuidRegs{static_cast<uint32_t>(r[0]), static_cast<uint32_t>(r[1]),
                              static_cast<uint32_t>(r[2]), static_cast<uint32_t>(r[3])};
        },
        []() -> uint32_t {
            uint32_t lo, hi;
            __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0u));
            return lo;
        });
}
