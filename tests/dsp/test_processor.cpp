// Processor identification decoded from made-up CPUID answers, the routine
// bindings that choose implementations by feature, and the block arithmetic
// behind them.
#include "audio/dsp/uDspBindings.h"
#include "audio/dsp/uDspBlockArithmetic.h"
#include "audio/dsp/uDspProcessorInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

using namespace tarvo::dsp;

namespace {

// The made-up processor: leaf to registers; leaves not listed answer zeros.
std::map<uint32_t, TCPUIDRegisters> gFake;
// Answers a CPUID query from gFake. The subleaf is ignored, so a leaf gives the same registers
// whichever subleaf is asked for, and a leaf missing from the map gives a value-initialised
// struct.
TCPUIDRegisters FakeCPUID(uint32_t Leaf, uint32_t) {
    const auto it = gFake.find(Leaf);
    return it == gFake.end() ? TCPUIDRegisters{} : it->second;
}

// Packs four characters into a register value in memory order, as CPUID returns text. Exactly four
// bytes are read, so the pointer needs at least four readable ones.
uint32_t Word(const char* Four) {
    uint32_t w;
    std::memcpy(&w, Four, 4);
    return w;
}

// Leaf 0 with the vendor and the highest standard leaf; leaf 1 as given.
void Fake(const char* Vendor, uint32_t Highest, TCPUIDRegisters Leaf1 = {}) {
    // Clearing first keeps extended or cache leaves set by an earlier case from leaking into the
    // next one.
    gFake.clear();
    // The vendor text runs EBX, EDX, ECX, while the struct is filled in the order EAX, EBX, ECX,
    // EDX. That is why characters 8 to 11 come before 4 to 7: "GenuineIntel" gives "Genu", "ntel",
    // "ineI". Vendor must hold twelve characters.
    gFake[0] = {Highest, Word(Vendor), Word(Vendor + 8), Word(Vendor + 4)};
    gFake[1] = Leaf1;
}

// Builds the leaf 1 signature with the model in bits 4 to 7 and the family from bit 8, so
// FamilyModel(6, 9) is 0x690. A model above 15 would run into the family bits.
uint32_t FamilyModel(uint32_t Family, uint32_t Model) {
    return (Family << 8) | (Model << 4);
}

// Builds the set with one bit per member, at the position of the enumerator's value. An empty list
// gives 0. The cast is repeated on each step because the OR works on a wider unsigned type.
constexpr TSSESupports Sse(std::initializer_list<TSSESupport> Members) {
    TSSESupports s = 0;
    for (TSSESupport m : Members)
        s = TSSESupports(s | (1u << int(m)));
    return s;
}

TEST(DspProcessorInfo, AnUnknownVendorGetsTheStandardClassWithNoFeatures) {
    // All bits of ECX and EDX are set, so a feature wrongly read for an unknown vendor would show.
    // The family is still decoded from the signature.
    Fake("AnotherCPU!!", 1, {FamilyModel(6, 2), 0, 0xFFFFFFFF, 0xFFFFFFFF});
    const TProcessorInfo info(&FakeCPUID);
    EXPECT_EQ(info.VendorString(), "AnotherCPU!!");
    EXPECT_STREQ(info.Features().VendorName(), "Unknown");
    EXPECT_EQ(info.CPUType(), TCPUType::ctUnknown);
    EXPECT_FALSE(info.HasMMX());
    EXPECT_FALSE(info.Has3DNow());
    EXPECT_FALSE(info.HasConditionalMove());
    EXPECT_EQ(info.SupportsSSE(), 0);
    EXPECT_EQ(info.Family(), 6);
    EXPECT_EQ(ProcessorFeaturesOf(info), 0);
}

TEST(DspProcessorInfo, IntelFeaturesNamesAndCaches) {
    // The bits of leaf 1 that the assertions below rely on: ECX carries SSE3, SSSE3, SSE4.1,
    // SSE4.2 and AVX; EDX carries SSE, SSE2, MMX, CMOV and the multi-threading flag.
    const uint32_t ecx = 1u << 0 | 1u << 9 | 1u << 19 | 1u << 20 | 1u << 28;
    const uint32_t edx = 1u << 25 | 1u << 26 | 1u << 23 | 1u << 15 | 1u << 28;
    // EBX packs three fields: the brand index 7 in the low byte, the flush line size 8 in the
    // next, and the logical processor count 2 from bit 16. The flush size is expected back as the
    // raw 8, not converted to bytes.
    Fake("GenuineIntel", 2, {FamilyModel(6, 9), 0x00020000u | 0x0800u | 7u, ecx, edx});
    // Leaf 2: an L1 data descriptor and two L2 ones; no extended leaves.
    gFake[2] = {0x432C4101u, 0, 0, 0};
    {
        const TProcessorInfo info(&FakeCPUID);
        EXPECT_EQ(info.CPUType(), TCPUType::ctIntel);
        EXPECT_EQ(info.SupportsSSE(),
                  Sse({TSSESupport::ssSSE, TSSESupport::ssSSE2, TSSESupport::ssSSE3, TSSESupport::ssSSE3x,
                       TSSESupport::ssSSE4A, TSSESupport::ssSSE4B, TSSESupport::ssAVX}));
        EXPECT_TRUE(info.HasMMX());
        EXPECT_TRUE(info.HasConditionalMove());
        EXPECT_EQ(info.CPUName(), "P6 (Model 9)");
        EXPECT_EQ(info.BrandID(), 7);
        EXPECT_EQ(info.FlushLineSize(), 8);
        EXPECT_EQ(info.LogicalCore(), 2);
        // The cache information comes back as a base pointer, so the vendor's own type is reached
        // by a cast. The assertion after it leaves the test on null, before the reads that follow.
        const auto* cache = dynamic_cast<const TIntelCacheInformation*>(info.Features().CacheInfo());
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->L1DataCache().Size, 32u);
        EXPECT_EQ(cache->L1DataCache().Associativity, 8);
        EXPECT_EQ(cache->L1DataCache().LineSize, 64);
        // The L2 sizes of several descriptors add up: 128 and 512 give 640.
        EXPECT_EQ(cache->L2Cache().Size, 128u + 512u);
        const TProcessorFeatures f = ProcessorFeaturesOf(info);
        // The feature mask is compared as a whole, so an extra bit fails the test just as a
        // missing one does.
        EXPECT_EQ(f, FeatureSet({pfMMX, pfCMOV, pfSSE, pfSSE2, pfSSE3, pfSSE3x, pfSSE4A, pfSSE4B, pfAVX}));
    }
    // With extended leaves: the brand string names it, and leaf 0x80000006
    // gives the L2 unit instead of the descriptors.
    gFake[0x80000000u] = {0x80000006u, 0, 0, 0};
    // Bit 29 of EDX in this leaf is the 64-bit flag that Is64Bits reports below.
    gFake[0x80000001u] = {0, 0, 0, 1u << 29};
    // Brand text fills the registers in plain order, EAX to EDX, unlike the vendor text. The zero
    // byte after "r 9" ends the name, and leaf 0x80000004, which is not listed, adds only zeros.
    gFake[0x80000002u] = {Word("Made"), Word("-up "), Word("Proc"), Word("esso")};
    gFake[0x80000003u] = {Word("r 9\0\0"), 0, 0, 0};
    // ECX holds the size from bit 16, the associativity in bits 12 to 15 and the line size in the
    // low byte. The 1024 here replaces the 640 summed from the descriptors, which are still
    // present in leaf 2.
    gFake[0x80000006u] = {0, 0, (1024u << 16) | (8u << 12) | 64u, 0};
    const TProcessorInfo info(&FakeCPUID);
    EXPECT_EQ(info.CPUName(), "Made-up Processor 9");
    // A cast to a reference throws std::bad_cast on the wrong type, so no null check is needed
    // here.
    const auto& intel = dynamic_cast<const TProcessorFeaturesIntel&>(info.Features());
    EXPECT_TRUE(intel.Is64Bits());
    const auto* cache = dynamic_cast<const TIntelCacheInformation*>(info.Features().CacheInfo());
    EXPECT_EQ(cache->L2Cache().Size, 1024u);
    EXPECT_EQ(cache->L2Cache().Associativity, 8);
}

TEST(DspProcessorInfo, IntelNamesWithoutExtendedLeaves) {
    struct TCase {
        uint32_t Family, Model, Brand;
        const char* Name;
    };
    for (const TCase c : {TCase{4, 8, 0, "Intel DX4 Processor"}, TCase{4, 12, 0, "Intel 486 Processor"},
                          TCase{5, 2, 0, "Pentium"}, TCase{6, 8, 3, "Pentium III Xeon"},
                          TCase{6, 5, 0, "Celeron"}, TCase{15, 0, 14, "Xeon"}, TCase{7, 0, 0, "P7"}}) {
        // The highest leaf is 1 and no extended leaf is listed, so the name can come only from
        // family, model and brand index. The index matters too: family 6, model 8 with brand 3 is
        // expected as "Pentium III Xeon".
        Fake("GenuineIntel", 1, {FamilyModel(c.Family, c.Model), c.Brand, 0, 0});
        EXPECT_EQ(TProcessorInfo(&FakeCPUID).CPUName(), c.Name) << c.Family << "/" << c.Model;
    }
}

TEST(DspProcessorInfo, AmdExtendedFlagsNeedExtendedLeaves) {
    // These bit positions mean extended MMX, 64-bit mode and the two 3DNow! levels only in leaf
    // 0x80000001. The first half sets them in leaf 1 alone, where they must not count.
    const uint32_t wide = 1u << 22 | 1u << 29 | 1u << 30 | 1u << 31;
    Fake("AuthenticAMD", 1, {FamilyModel(6, 4), 0, 1u, 1u << 25 | 1u << 26 | wide});
    {
        const TProcessorInfo info(&FakeCPUID);
        EXPECT_EQ(info.CPUType(), TCPUType::ctAMD);
        EXPECT_FALSE(info.Has3DNow());
        EXPECT_FALSE(info.HasExMMX());
        EXPECT_EQ(info.SupportsSSE(), Sse({TSSESupport::ssSSE, TSSESupport::ssSSE2, TSSESupport::ssSSE3}));
        EXPECT_EQ(info.CPUName(), "AMD Athlon\xEF\xBF\xBD (Model 4)");
    }
    gFake[0x80000000u] = {0x80000006u, 0, 0, 0};
    // This leaf brings its own signature, so the family changes from 6 to 15. Bits 6 and 11 of ECX
    // add SSE4A and SSE5 to the three SSE levels already given by leaf 1.
    gFake[0x80000001u] = {FamilyModel(15, 1), 0, 1u << 6 | 1u << 11, wide};
    gFake[0x80000005u] = {0, 0, 64, 64};
    // The L3 size is written from bit 19 and read back as 8, with associativity 4 from bit 12. For
    // L2 the mask leaves the associativity field at 0, and only the size 512 is checked.
    gFake[0x80000006u] = {0, 0, (512u << 16) | (16u << 12 & 0xF000u) | 64u, (8u << 19) | (4u << 12) | 64u};
    const TProcessorInfo info(&FakeCPUID);
    EXPECT_TRUE(info.Has3DNow());
    EXPECT_TRUE(info.HasEx3DNow());
    EXPECT_TRUE(info.HasExMMX());
    EXPECT_EQ(info.Family(), 15);
    EXPECT_EQ(info.SupportsSSE(), Sse({TSSESupport::ssSSE, TSSESupport::ssSSE2, TSSESupport::ssSSE3,
                                       TSSESupport::ssSSE4A, TSSESupport::ssSSE5}));
    const auto* cache = dynamic_cast<const TAMDCacheInformation*>(info.Features().CacheInfo());
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->L1DataCache().LineSize, 64);
    EXPECT_EQ(cache->L2Cache().Size, 512u);
    EXPECT_EQ(cache->L3Cache().Size, 8u);
    EXPECT_EQ(cache->L3Cache().Associativity, 4);
}

TEST(DspProcessorInfo, OtherVendorsAndAnEmptyProcessor) {
    struct TCase {
        const char* Vendor;
        uint32_t Family, Model;
        TCPUType Type;
        const char* Name;
    };
    // Two vendor strings lead to the same VIA type. The trailing blank in the second one brings it
    // to the twelve characters that Fake reads.
    for (const TCase c : {TCase{"CyrixInstead", 5, 4, TCPUType::ctCyrix, "Cyrix GXm"},
                          TCase{"CentaurHauls", 6, 7, TCPUType::ctVIA, "C3"},
                          TCase{"VIA VIA VIA ", 6, 7, TCPUType::ctVIA, "C3"},
                          TCase{"GenuineTMx86", 5, 4, TCPUType::ctTransmeta, "Crusoe"}}) {
        Fake(c.Vendor, 1, {FamilyModel(c.Family, c.Model), 0, 0, 1u << 25});
        const TProcessorInfo info(&FakeCPUID);
        EXPECT_EQ(info.CPUType(), c.Type) << c.Vendor;
        EXPECT_EQ(info.CPUName(), c.Name) << c.Vendor;
        // The same SSE bit is set for each vendor in the table, but only the VIA type is expected
        // to report it.
        EXPECT_EQ(info.SupportsSSE(), c.Type == TCPUType::ctVIA ? Sse({TSSESupport::ssSSE}) : 0) << c.Vendor;
    }
    // Highest leaf 0: nothing beyond the vendor is read.
    Fake("GenuineIntel", 0, {FamilyModel(6, 8), 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    // Leaf 1 does hold a family of 6 and all feature bits here, so the zeros below show that the
    // highest leaf is respected.
    const TProcessorInfo info(&FakeCPUID);
    EXPECT_EQ(info.Family(), 0);
    EXPECT_FALSE(info.HasMMX());
    EXPECT_FALSE(info.HasCacheInfo());
}

TEST(DspProcessorInfo, TheDescriptorTableHasOneRowPerDescriptor) {
    // One counter for each value a descriptor byte can take. A count of 0 is accepted, since not
    // every byte needs a row; a second row would make a lookup ambiguous.
    std::vector<int> seen(256, 0);
    for (const TIntelCacheDescriptor& d : IntelCacheDescriptors)
        ++seen[d.Descriptor];
    for (int i = 0; i < 256; ++i)
        EXPECT_LE(seen[size_t(i)], 1) << std::hex << i;
    const auto l3 = std::find_if(IntelCacheDescriptors.begin(), IntelCacheDescriptors.end(),
                                 [](const TIntelCacheDescriptor& d) { return d.Descriptor == 0x22; });
    EXPECT_EQ(l3->Family, TCacheFamily::cfL3Cache);
    EXPECT_EQ(l3->Size, 512u);
    EXPECT_EQ(l3->LinesPerSector, 2);
}

TEST(DspProcessorInfo, ThisProcessorAnswersItsOwnVendor) {
    // Runs on the real processor, so the expected vendor is rebuilt from the raw registers in EBX,
    // EDX, ECX order. The thirteenth byte stays zero and ends the string.
    const TCPUIDRegisters r = QueryCPUID(0, 0);
    char vendor[13] = {};
    std::memcpy(vendor, &r.EBX, 4);
    std::memcpy(vendor + 4, &r.EDX, 4);
    std::memcpy(vendor + 8, &r.ECX, 4);
    EXPECT_EQ(ProcessorInfo().VendorString(), std::string(vendor));
    EXPECT_EQ(ProcessorFeatures(), ProcessorFeaturesOf(ProcessorInfo()));
}

// Bindings.

int Plain(int X) {
    // The three routines return different results, so their bodies differ and a linker that merges
    // identical functions cannot give two of them one address. The pointer comparisons below
    // depend on that.
    return X;
}
int WithSSE(int X) {
    return X + 1;
}
int WithAVX(int X) {
    return X + 2;
}
// The routine variable that the binding rewrites through its address. It is null until a binding
// is constructed on it.
int (*Probe)(int) = nullptr;

TEST(DspRoutineBinding, TheLastAllowedEntryWinsAndNoneKeepsTheRoutine) {
    // The list is declared outside the block so that it outlives the binding and can show that the
    // binding has left it.
    TFunctionBindingList list;
    {
        TFunctionBinding binding(&Probe, &Plain);
        EXPECT_EQ(Probe, &Plain);
        // An entry added without features is allowed on any processor, which makes it the fallback
        // of the bindings below.
        binding.Add(&Plain);
        binding.Add(&WithSSE, FeatureSet({pfSSE}));
        binding.Add(&WithAVX, FeatureSet({pfAVX, pfSSE}));
        list.AddBinding(&binding);
        // With SSE alone, the first two entries are allowed and the third still lacks AVX, so the
        // later of the two, WithSSE, is taken.
        binding.Rebind(FeatureSet({pfSSE}));
        EXPECT_EQ(Probe, &WithSSE);
        binding.Rebind(FeatureSet({pfSSE, pfAVX, pfMMX}));
        EXPECT_EQ(Probe, &WithAVX);
        list.Rebind(0);
        EXPECT_EQ(Probe, &Plain);

        // A binding is found by the address of its variable as well as by the address of a routine
        // it offers; an unrelated address gives null.
        EXPECT_EQ(list.GetBindingByPointer(&Probe), &binding);
        EXPECT_EQ(list.GetBindingByPointer(reinterpret_cast<const void*>(&WithAVX)), &binding);
        EXPECT_EQ(list.GetBindingByPointer(&list), nullptr);

        // Entries that all need features leave the routine alone.
        binding.Clear();
        binding.Add(&WithSSE, FeatureSet({pfSSE}));
        // The variable is set by hand to a routine that Rebind could not pick, so finding it
        // unchanged proves that nothing was written.
        Probe = &WithAVX;
        binding.Rebind(0);
        EXPECT_EQ(Probe, &WithAVX);
        EXPECT_TRUE(list.HasBinding(&binding));
    }
    // Freed, the binding leaves every list; the variable keeps its routine.
    EXPECT_EQ(list.BindingCount(), 0);
    EXPECT_EQ(Probe, &WithAVX);
}

TEST(DspBlockArithmetic, TheTwentyRoutines) {
    EXPECT_EQ(BlockArithmeticBindings().BindingCount(), 20);
    // Run is a plain function pointer, so the lambdas cannot capture. They can still use n because
    // it is a const int with a constant initialiser.
    struct TCase {
        const char* Name;
        void (*Run)(std::vector<float>& Dst, const std::vector<float>& Src);
        std::vector<float> Expected;
    };
    const std::vector<float> src{10, 20, 30};
    const int n = 3;
    // Each expectation starts from 1, 2, 3. The reverse forms swap the operands, so
    // ReverseSubtract gives 10 - 1 = 9. MultiplyAdd with a count of 2 gives 1 + 10 * 10 = 101 and
    // 2 + 20 * 10 = 202 and leaves the third value alone. Counts of 0 or below change nothing.
    const TCase cases[] = {
        {"Add", [](auto& d, auto& s) { BlockAdd32(d.data(), s.data(), n); }, {11, 22, 33}},
        {"Subtract", [](auto& d, auto& s) { BlockSubtract32(d.data(), s.data(), n); }, {-9, -18, -27}},
        {"ReverseSubtract",
         [](auto& d, auto& s) { BlockReverseSubtract32(d.data(), s.data(), n); },
         {9, 18, 27}},
        {"Offset", [](auto& d, auto&) { BlockOffset32(d.data(), 0.5f, n); }, {1.5f, 2.5f, 3.5f}},
        {"Multiply", [](auto& d, auto& s) { BlockMultiply32(d.data(), s.data(), n); }, {10, 40, 90}},
        {"Divide", [](auto& d, auto& s) { BlockDivide32(d.data(), s.data(), n); }, {0.1f, 0.1f, 0.1f}},
        {"ReverseDivide",
         [](auto& d, auto& s) { BlockReverseDivide32(d.data(), s.data(), n); },
         {10, 10, 10}},
        {"Scale", [](auto& d, auto&) { BlockScale32(d.data(), 3.f, n); }, {3, 6, 9}},
        {"ScaledCopy", [](auto& d, auto& s) { BlockScaledCopy32(d.data(), s.data(), 0.5f, n); }, {5, 10, 15}},
        {"MultiplyAdd",
         [](auto& d, auto& s) { BlockMultiplyAdd32(d.data(), s.data(), 10.f, 2); },
         {101, 202, 3}},
        {"no count", [](auto& d, auto& s) { BlockAdd32(d.data(), s.data(), 0); }, {1, 2, 3}},
        {"negative count", [](auto& d, auto&) { BlockScale32(d.data(), 3.f, -2); }, {1, 2, 3}},
    };
    for (const TCase& c : cases) {
        // The routines write into their first argument, so each case needs fresh data.
        std::vector<float> dst{1, 2, 3};
        c.Run(dst, src);
        EXPECT_EQ(dst, c.Expected) << c.Name;
    }
    std::vector<double> d{1, 1}, s{2, 3};
    BlockMultiplyAdd64(d.data(), s.data(), 10, 2);
    EXPECT_EQ(d, (std::vector<double>{21, 31}));
    // Works on the result of the call before it: the values are now 21 and 31, and the reverse
    // division gives 2/21 and 3/31.
    BlockReverseDivide64(d.data(), s.data(), 2);
    EXPECT_EQ(d, (std::vector<double>{2.0 / 21, 3.0 / 31}));
}

} // namespace
