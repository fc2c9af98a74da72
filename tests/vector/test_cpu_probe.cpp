// The probe library against the compiler's own feature test (which also asks
// whether the system saves the wide registers), and the decoding of chosen
// identification values.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "tests/vector/vexa_builds.h"
#include "vector/uCPUProbe.h"

using tarvo::TuCPUInfo;
using tarvo::probe::DecodeCPUInfo;
using tarvo::probe::TCpuidRegs;

namespace {

// The flags found by the probe on the running processor are compared one by one with the
// compiler's answers for the same machine.
TEST(CpuProbe, FlagsAgreeWithTheCompilersFeatureTest) {
    __builtin_cpu_init();
    const TuCPUInfo f = vexatest::ProbeFromBundle();
    // Reading the record as bytes relies on TuCPUInfo being made of one-byte flags alone; a wider
    // field or padding would break this loop. Each flag must be exactly 0 or 1, as the comparisons
    // below expect.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&f);
    for (size_t i = 0; i < sizeof f; ++i)
        EXPECT_LE(bytes[i], 1) << "byte " << i;
    EXPECT_EQ(f.HW_SSE2, 1) << "every x86-64 processor has SSE2; was the probe found?";
    struct Case {
        uint8_t flag;
        bool expected;
        const char* name;
    };
    // The builtin accepts only a literal name, so every call is written out instead of looping
    // over names. It may return any nonzero value for yes, which !! reduces to true.
    const Case cases[] = {
        {f.HW_MMX, !!__builtin_cpu_supports("mmx"), "mmx"},
        {f.HW_SSE, !!__builtin_cpu_supports("sse"), "sse"},
        {f.HW_SSE2, !!__builtin_cpu_supports("sse2"), "sse2"},
        {f.HW_SSE3, !!__builtin_cpu_supports("sse3"), "sse3"},
        {f.HW_SSSE3, !!__builtin_cpu_supports("ssse3"), "ssse3"},
        {f.HW_SSE41, !!__builtin_cpu_supports("sse4.1"), "sse4.1"},
        {f.HW_SSE42, !!__builtin_cpu_supports("sse4.2"), "sse4.2"},
        {f.HW_SSE4a, !!__builtin_cpu_supports("sse4a"), "sse4a"},
        {f.HW_AES, !!__builtin_cpu_supports("aes"), "aes"},
        {f.HW_AVX, !!__builtin_cpu_supports("avx"), "avx"},
        {f.HW_AVX2, !!__builtin_cpu_supports("avx2"), "avx2"},
        {f.HW_FMA3, !!__builtin_cpu_supports("fma"), "fma"},
        {f.HW_FMA4, !!__builtin_cpu_supports("fma4"), "fma4"},
        {f.HW_XOP, !!__builtin_cpu_supports("xop"), "xop"},
        {f.HW_BMI1, !!__builtin_cpu_supports("bmi"), "bmi"},
        {f.HW_BMI2, !!__builtin_cpu_supports("bmi2"), "bmi2"},
        {f.HW_AVX512F, !!__builtin_cpu_supports("avx512f"), "avx512f"},
        {f.HW_AVX512CD, !!__builtin_cpu_supports("avx512cd"), "avx512cd"},
        {f.HW_AVX512PF, !!__builtin_cpu_supports("avx512pf"), "avx512pf"},
        {f.HW_AVX512ER, !!__builtin_cpu_supports("avx512er"), "avx512er"},
        {f.HW_AVX512VL, !!__builtin_cpu_supports("avx512vl"), "avx512vl"},
        {f.HW_AVX512BW, !!__builtin_cpu_supports("avx512bw"), "avx512bw"},
        {f.HW_AVX512DQ, !!__builtin_cpu_supports("avx512dq"), "avx512dq"},
        {f.HW_AVX512IFMA, !!__builtin_cpu_supports("avx512ifma"), "avx512ifma"},
        {f.HW_AVX512VBMI, !!__builtin_cpu_supports("avx512vbmi"), "avx512vbmi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.flag, c.expected ? 1 : 0) << c.name;
}

// A processor described by its leaves (sub-leaf 0) and its XCR0.
struct FakeCpu {
    std::map<uint32_t, TCpuidRegs> leaves;
    uint32_t xcr0 = 0xE7; // x87, SSE, AVX, opmask, ZMM saved
    int xgetbvCalls = 0;
    // Hands the decoder two callbacks in place of the processor's instructions, so a test controls
    // all that it sees.
    TuCPUInfo Decode() {
        return DecodeCPUInfo(
            [this](uint32_t leaf) {
                // A leaf that is not in the map reads as four zero registers. Using find() keeps
                // the lookup from adding an entry.
                auto it = leaves.find(leaf);
                return it == leaves.end() ? TCpuidRegs{} : it->second;
            },
            [this]() {
                // Counted so that a test can tell whether the decoder asked for the register at
                // all.
                ++xgetbvCalls;
                return xcr0;
            });
    }
};

constexpr uint32_t kLeaf1Ecx = (1u << 0) | (1u << 9) | (1u << 12) | (1u << 19) | (1u << 20) | (1u << 25) |
                               (1u << 27) | (1u << 28) | (1u << 30); // ..., OSXSAVE, AVX, RDRAND
constexpr uint32_t kLeaf1Edx = (1u << 23) | (1u << 25) | (1u << 26);
// With all bits set, every flag taken from this register must come out as 1.
constexpr uint32_t kLeaf7Ebx = 0xFFFFFFFFu;

// A processor with every flag present, from which the tests take one thing away at a time.
// Registers are listed as EAX, EBX, ECX, EDX. EAX of leaf 0 and of leaf 0x80000000 names the
// highest leaf in its range, so both must reach the leaves filled in here.
FakeCpu FullCpu() {
    FakeCpu c;
    c.leaves[0] = {7, 0, 0, 0};
    c.leaves[1] = {0, 0, kLeaf1Ecx, kLeaf1Edx};
    c.leaves[7] = {0, kLeaf7Ebx, 0x3, 0};
    c.leaves[0x80000000u] = {0x80000001u, 0, 0, 0};
    c.leaves[0x80000001u] = {0, 0, (1u << 5) | (1u << 6) | (1u << 11) | (1u << 16), 1u << 29};
    return c;
}

TEST(CpuProbe, DecodesEveryFlagFromItsLeafAndBit) {
    FakeCpu c = FullCpu();
    const TuCPUInfo f = c.Decode();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&f);
    // A flag that the decoder leaves at zero fails here, so a flag added to TuCPUInfo also needs
    // its bit in FullCpu().
    for (size_t i = 0; i < sizeof f; ++i)
        EXPECT_EQ(bytes[i], 1) << "byte " << i;
}

TEST(CpuProbe, MissingLeavesReportTheirFlagsAbsent) {
    FakeCpu c = FullCpu();
    // Leaf 7 stays in the map with all its bits set; only the stated maximum drops to 6. The flags
    // vanish only if the decoder checks that maximum before using the leaf.
    c.leaves[0].eax = 6; // no leaf 7
    TuCPUInfo f = c.Decode();
    for (uint8_t v : {f.HW_AVX2, f.HW_AVX512F, f.HW_AVX512CD, f.HW_AVX512PF, f.HW_AVX512ER, f.HW_AVX512VL,
                      f.HW_AVX512BW, f.HW_AVX512DQ, f.HW_AVX512IFMA, f.HW_AVX512VBMI, f.HW_BMI1, f.HW_BMI2,
                      f.HW_ADX, f.HW_SHA, f.HW_PREFETCHWT1})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(f.HW_AVX, 1);

    c = FullCpu();
    c.leaves[0x80000000u].eax = 0x80000000u; // no extended leaf 0x80000001
    f = c.Decode();
    for (uint8_t v : {f.HW_x64, f.HW_ABM, f.HW_SSE4a, f.HW_XOP, f.HW_FMA4})
        EXPECT_EQ(v, 0);

    c = FullCpu();
    c.leaves[0].eax = 0; // not even leaf 1
    f = c.Decode();
    EXPECT_EQ(f.HW_SSE42, 0);
    EXPECT_EQ(f.HW_MMX, 0);
    // The extended leaves have a maximum of their own, so this flag survives although the basic
    // range is empty.
    EXPECT_EQ(f.HW_x64, 1);
}

// The wide-register flags need the system to save that state; without the
// OSXSAVE bit the register is not even read.
TEST(CpuProbe, WideRegisterFlagsNeedTheSystemToSaveTheirState) {
    struct Case {
        bool osxsave;
        uint32_t xcr0;
        uint8_t avx, avx512;
    };
    // 0x07 includes bit 2 for AVX but lacks 0xE0 for the AVX-512 state, so only AVX remains. 0xE3
    // has 0xE0 but lacks bit 2, and both go: AVX-512 needs the AVX state too. In the last row XCR0
    // is complete, but OSXSAVE is off.
    const Case cases[] = {
        {true, 0xE7, 1, 1}, {true, 0x07, 1, 0}, {true, 0x03, 0, 0}, {true, 0xE3, 0, 0}, {false, 0xE7, 0, 0}};
    for (const auto& k : cases) {
        FakeCpu c = FullCpu();
        if (!k.osxsave) c.leaves[1].ecx &= ~(1u << 27);
        c.xcr0 = k.xcr0;
        const TuCPUInfo f = c.Decode();
        EXPECT_EQ(f.HW_AVX, k.avx) << k.xcr0;
        EXPECT_EQ(f.HW_AVX2, k.avx);
        EXPECT_EQ(f.HW_FMA3, k.avx);
        EXPECT_EQ(f.HW_AVX512F, k.avx512) << k.xcr0;
        EXPECT_EQ(f.HW_AVX512VBMI, k.avx512);
        // Serves as the control: flags that do not depend on the wide registers must stay set in
        // every row.
        EXPECT_EQ(f.HW_SSE42, 1);
        // Exactly one read is allowed when OSXSAVE is set, so reading the register again for each
        // flag would fail.
        EXPECT_EQ(c.xgetbvCalls, k.osxsave ? 1 : 0);
    }
}

} // namespace
