/*
 * Asks the processor about itself through CPUID and turns the answers into a vendor, a name,
 * feature flags and cache data. TProcessorInfo reads the vendor string from leaf 0 and builds the
 * matching feature class, whose constructor does the whole decoding through a shared TCPUIDReader.
 * That reader answers zeros for a leaf above the reported limits, so many reads need no test of
 * their own. Order matters inside the constructors: family, model, brand number and cache sizes
 * have to be stored before a name is chosen from them, and BaseDecoding wipes the name.
 */
#include "audio/dsp/uDspProcessorInfo.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cstring>

namespace tarvo::dsp {

// SubLeaf goes into ECX, which selects the entry for leaves that have several, such as leaf 4. On
// targets other than x86 no instruction runs and the registers come back as constructed.
TCPUIDRegisters QueryCPUID(uint32_t Leaf, uint32_t SubLeaf) {
    TCPUIDRegisters r;
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count(Leaf, SubLeaf, r.EAX, r.EBX, r.ECX, r.EDX);
#else
    (void)Leaf;
    (void)SubLeaf;
#endif
    return r;
}

namespace {
using F = TCacheFamily;
constexpr F ITLB = F::cfInstructionTLB, DTLB = F::cfDataTLB, L1I = F::cfL1InstructionCache,
            L1D = F::cfL1DataCache, L2 = F::cfL2Cache, STLB = F::cfL2TLB, L3 = F::cfL3Cache, TRC = F::cfTrace,
            OTH = F::cfOther;

// N has to lie in 0 to 31, since a wider shift of a 32-bit value is undefined.
constexpr bool Bit(uint32_t Value, int N) {
    return (Value >> N) & 1;
}
// N counts from the low end, 0 to 3: Byte(0x3027, 0) is 0x27 and Byte(0x3027, 1) is 0x30.
constexpr uint8_t Byte(uint32_t Value, int N) {
    return uint8_t(Value >> (8 * N));
}
} // namespace

// Descriptor, family, size (KB; page size for TLBs), ways, line, lines per sector, TLB entries.
const std::array<TIntelCacheDescriptor, 102> IntelCacheDescriptors = {{
    {0x00, OTH, 0, 0, 0, 0, 0},      {0x01, ITLB, 4, 4, 0, 0, 32},    {0x02, ITLB, 4096, 0, 0, 0, 2},
    {0x03, DTLB, 4, 4, 0, 0, 64},    {0x04, DTLB, 4096, 4, 0, 0, 8},  {0x05, DTLB, 4096, 4, 0, 0, 32},
    {0x06, L1I, 8, 4, 32, 0, 0},     {0x08, L1I, 16, 4, 32, 0, 0},    {0x09, L1I, 32, 4, 64, 0, 0},
    {0x0A, L1D, 8, 2, 32, 0, 0},     {0x0B, ITLB, 4096, 4, 0, 0, 4},  {0x0C, L1D, 16, 4, 32, 0, 0},
    {0x0D, L1D, 16, 4, 64, 0, 0},    {0x0E, L1D, 24, 6, 64, 0, 0},    {0x21, L2, 256, 8, 64, 0, 0},
    {0x22, L3, 512, 4, 64, 2, 0},    {0x23, L3, 1024, 8, 64, 2, 0},   {0x25, L3, 2048, 8, 64, 2, 0},
    {0x29, L3, 4096, 8, 64, 2, 0},   {0x2C, L1D, 32, 8, 64, 0, 0},    {0x30, L1I, 32, 8, 64, 0, 0},
    {0x39, L2, 128, 4, 64, 2, 0},    {0x3A, L2, 192, 6, 64, 2, 0},    {0x3B, L2, 128, 2, 64, 2, 0},
    {0x3C, L2, 256, 4, 64, 2, 0},    {0x3D, L2, 384, 6, 64, 2, 0},    {0x3E, L2, 512, 4, 64, 2, 0},
    {0x40, OTH, 0, 0, 0, 0, 0},      {0x41, L2, 128, 4, 32, 0, 0},    {0x42, L2, 256, 4, 32, 0, 0},
    {0x43, L2, 512, 4, 32, 0, 0},    {0x44, L2, 1024, 4, 32, 0, 0},   {0x45, L2, 2048, 4, 32, 0, 0},
    {0x46, L3, 4096, 4, 64, 0, 0},   {0x47, L3, 8192, 8, 64, 0, 0},   {0x48, L2, 3072, 12, 64, 0, 0},
    {0x49, L2, 4096, 16, 64, 0, 0},  {0x4A, L3, 6144, 12, 64, 0, 0},  {0x4B, L3, 8192, 16, 64, 0, 0},
    {0x4C, L3, 12288, 12, 64, 0, 0}, {0x4D, L3, 16384, 16, 64, 0, 0}, {0x4E, L3, 6144, 24, 64, 0, 0},
    {0x4F, ITLB, 4, 0, 0, 0, 32},    {0x50, ITLB, 4, 0, 0, 0, 64},    {0x51, ITLB, 4, 0, 0, 0, 128},
    {0x52, ITLB, 4, 0, 0, 0, 256},   {0x55, ITLB, 2048, 0, 0, 0, 7},  {0x56, DTLB, 4096, 4, 0, 0, 16},
    {0x57, DTLB, 4, 4, 0, 0, 16},    {0x59, DTLB, 4, 0, 0, 0, 16},    {0x5A, DTLB, 2048, 4, 0, 0, 32},
    {0x5B, DTLB, 4, 0, 0, 0, 64},    {0x5C, DTLB, 4, 0, 0, 0, 128},   {0x5D, DTLB, 4, 0, 0, 0, 256},
    {0x60, L1D, 16, 8, 64, 0, 0},    {0x66, L1D, 8, 4, 64, 0, 0},     {0x67, L1D, 16, 4, 64, 0, 0},
    {0x68, L1D, 32, 4, 64, 0, 0},    {0x70, TRC, 12, 8, 0, 0, 0},     {0x71, TRC, 16, 8, 0, 0, 0},
    {0x72, TRC, 32, 8, 0, 0, 0},     {0x73, TRC, 64, 8, 0, 0, 0},     {0x78, L2, 1024, 4, 64, 0, 0},
    {0x79, L2, 128, 8, 64, 2, 0},    {0x7A, L2, 256, 8, 64, 2, 0},    {0x7B, L2, 512, 8, 64, 2, 0},
    {0x7C, L2, 1024, 8, 64, 2, 0},   {0x7D, L2, 2048, 8, 64, 0, 0},   {0x7F, L2, 512, 2, 64, 0, 0},
    {0x80, L2, 512, 8, 64, 0, 0},    {0x82, L2, 256, 8, 32, 0, 0},    {0x83, L2, 512, 8, 32, 0, 0},
    {0x84, L2, 1024, 8, 32, 0, 0},   {0x85, L2, 2048, 8, 32, 0, 0},   {0x86, L2, 512, 4, 64, 0, 0},
    {0x87, L2, 1024, 8, 64, 0, 0},   {0xB0, ITLB, 4, 4, 0, 0, 128},   {0xB1, ITLB, 2048, 4, 0, 0, 8},
    {0xB2, ITLB, 4, 4, 0, 0, 64},    {0xB3, DTLB, 4, 4, 0, 0, 128},   {0xB4, DTLB, 4, 4, 0, 0, 256},
    {0xBA, DTLB, 4, 4, 0, 0, 64},    {0xC0, DTLB, 4, 4, 0, 0, 8},     {0xCA, STLB, 4, 4, 0, 0, 512},
    {0xD0, L3, 512, 4, 64, 0, 0},    {0xD1, L3, 1024, 4, 64, 0, 0},   {0xD2, L3, 2048, 4, 64, 0, 0},
    {0xD6, L3, 1024, 8, 64, 0, 0},   {0xD7, L3, 2048, 8, 64, 0, 0},   {0xD8, L3, 4096, 8, 64, 0, 0},
    {0xDC, L3, 1536, 12, 64, 0, 0},  {0xDD, L3, 3072, 12, 64, 0, 0},  {0xDE, L3, 6144, 12, 64, 0, 0},
    {0xE2, L3, 2048, 16, 64, 0, 0},  {0xE3, L3, 4096, 16, 64, 0, 0},  {0xE4, L3, 8192, 16, 64, 0, 0},
    {0xEA, L3, 12288, 24, 64, 0, 0}, {0xEB, L3, 18432, 24, 64, 0, 0}, {0xEC, L3, 24576, 24, 64, 0, 0},
    {0xF0, OTH, 0, 0, 0, 0, 0},      {0xF1, OTH, 0, 0, 0, 0, 0},      {0xFF, OTH, 0, 0, 0, 0, 0},
}};

// The reader.

TCPUIDReader::TCPUIDReader(TCPUIDQuery Query) : FQuery(Query) {
    // Both limits are fetched once here, and Has compares against them from then on.
    FHighestStandard = FQuery(0, 0).EAX;
    FHighestExtended = FQuery(0x80000000u, 0).EAX;
}

// Standard and extended leaves have separate limits. With a highest extended leaf of 0x80000004,
// leaf 0x80000005 is absent even if the standard limit is high. A limit below 0x80000000 means
// there are no extended leaves at all. The vendor ranges at 0x80860000 and 0xC0000000 would also
// be held against the extended limit, which is why their readers use Raw.
bool TCPUIDReader::Has(uint32_t Leaf) const {
    if (Leaf < 0x80000000u) return Leaf <= FHighestStandard;
    return FHighestExtended >= 0x80000000u && Leaf <= FHighestExtended;
}

// An absent leaf gives zeros instead of whatever the processor answers beyond its limit. The
// subleaf is fixed at 0.
TCPUIDRegisters TCPUIDReader::Read(uint32_t Leaf) const {
    return Has(Leaf) ? FQuery(Leaf, 0) : TCPUIDRegisters{};
}

namespace {
// True as soon as leaf 0x80000000 gives a valid limit, which does not yet promise that 0x80000001
// exists.
bool AnyExtended(const TCPUIDReader& R) {
    return R.HighestExtended() >= 0x80000000u;
}
// Strictly greater: at least leaf 0x80000001, with the extended feature bits, can be read.
bool MoreExtended(const TCPUIDReader& R) {
    return R.HighestExtended() > 0x80000000u;
}
// Splits a cache word in the layout of leaf 0x80000006. Info 0x02006140 with a shift of 16 gives
// size 512, associativity 6 and line size 64. The associativity is the raw four-bit code, not a
// count of ways as in the descriptor table.
void UnitFrom(TCacheUnitInformation& U, uint32_t Info, int SizeShift) {
    U.Associativity = uint8_t((Info >> 12) & 0xF);
    U.LineSize = Byte(Info, 0);
    U.Size = Info >> SizeShift;
}
} // namespace

// Cache information.

TIntelCacheInformation::TIntelCacheInformation(const TCPUIDReader& R) {
    const TCPUIDRegisters d = R.Read(2);
    const uint32_t regs[4] = {d.EAX, d.EBX, d.ECX, d.EDX};
    // Lays the four registers out as 16 descriptor bytes, low byte first: i = 5 takes bits 8 to 15
    // of EBX.
    for (int i = 0; i < 16; ++i)
        FCacheDescriptors[i] = Byte(regs[i / 4], i % 4);
    // A nonzero L2 word from the extended leaf takes precedence over the descriptors. The loop
    // below then skips L2 rows, which would otherwise be added on top of this size.
    FL2CacheInfo = R.Read(0x80000006u).ECX;
    if (FL2CacheInfo != 0) UnitFrom(FL2Cache, FL2CacheInfo, 16);
    for (uint8_t descriptor : FCacheDescriptors) {
        // Zero is the filler for unused bytes, so it is passed over before the search even though
        // the table has a row for it.
        if (descriptor == 0) continue;
        const auto row =
            std::find_if(IntelCacheDescriptors.begin(), IntelCacheDescriptors.end(),
                         [&](const TIntelCacheDescriptor& r) { return r.Descriptor == descriptor; });
        // Descriptors without a row are ignored and add nothing to the sizes.
        if (row == IntelCacheDescriptors.end()) continue;
        // Stays null for TLB, trace and other rows, and for L2 rows when the extended leaf has
        // answered, so that those leave the units alone.
        TCacheUnitInformation* unit = nullptr;
        switch (row->Family) {
        case F::cfL1InstructionCache:
            unit = &FL1CodeCache;
            break;
        case F::cfL1DataCache:
            unit = &FL1DataCache;
            break;
        case F::cfL2Cache:
            if (FL2CacheInfo == 0) unit = &FL2Cache;
            break;
        case F::cfL3Cache:
            unit = &FL3Cache;
            FL3LinesPerSector = row->LinesPerSector;
            break;
        default:
            break;
        }
        if (!unit) continue;
        // Sizes of several descriptors of one family add up, while ways and line size come from
        // the last one. 0x22 followed by 0x23 adds 512 + 1024 = 1536 KB to L3 and leaves 8 ways.
        unit->Size += row->Size;
        unit->Associativity = row->Associativity;
        unit->LineSize = row->LineSize;
    }
}

TAMDCacheInformation::TAMDCacheInformation(const TCPUIDReader& R) {
    const TCPUIDRegisters l1 = R.Read(0x80000005u);
    // Each TLB register holds the instruction side in its low half and the data side in its high
    // half; the casts to 16 bits cut off the rest. EAX covers the large pages, EBX the 4 KB pages.
    FL1MByteInstructionTLB = uint16_t(l1.EAX);
    FL1MByteDataTLB = uint16_t(l1.EAX >> 16);
    FL1KByteInstructionTLB = uint16_t(l1.EBX);
    FL1KByteDataTLB = uint16_t(l1.EBX >> 16);
    // For L1 only the line size is taken from the leaf; the other members of these units are not
    // set here.
    FL1DataCache.LineSize = Byte(l1.ECX, 0);
    FL1CodeCache.LineSize = Byte(l1.EDX, 0);
    const TCPUIDRegisters l2 = R.Read(0x80000006u);
    FL2MByteInstructionTLB = uint16_t(l2.EAX);
    FL2MByteDataTLB = uint16_t(l2.EAX >> 16);
    FL2KByteInstructionTLB = uint16_t(l2.EBX);
    FL2CacheInfo = l2.ECX;
    FL3CacheInfo = l2.EDX;
    UnitFrom(FL2Cache, FL2CacheInfo, 16);
    UnitFrom(FL3Cache, FL3CacheInfo, 19);
}

// Keeps the TLB and L1 words as read, without splitting them into units. An absent leaf leaves
// both zero.
TCyrixCacheInformation::TCyrixCacheInformation(const TCPUIDReader& R) {
    const TCPUIDRegisters l1 = R.Read(0x80000005u);
    FTLBInfo = l1.EBX;
    FL1CacheInfo = l1.ECX;
}

TViaCacheInformation::TViaCacheInformation(const TCPUIDReader& R, bool ZeroL1Units) {
    const TCPUIDRegisters l1 = R.Read(0x80000005u);
    FCodeTLB = uint16_t(l1.EBX);
    // ZeroL1Units leaves the L1 units as constructed; the TLB and L2 values are filled either way.
    if (!ZeroL1Units) {
        FL1DataCache.LineSize = Byte(l1.ECX, 0);
        FL1CodeCache.LineSize = Byte(l1.EDX, 0);
    }
    FL2Info = R.Read(0x80000006u).ECX;
    UnitFrom(FL2Cache, FL2Info, 16);
}

// Features.

std::string TCustomProcessorFeatures::CPUName() const {
    // The array has no terminator when a name fills it completely, so the length is bounded by the
    // array size.
    return std::string(FCPUName, strnlen(FCPUName, sizeof FCPUName));
}

// Clearing first keeps the tail of a longer earlier name from showing behind a shorter one. A name
// longer than the array is cut, and then no zero byte is left at the end.
void TCustomProcessorFeatures::SetName(const std::string& Name) {
    std::memset(FCPUName, 0, sizeof FCPUName);
    std::memcpy(FCPUName, Name.data(), std::min(Name.size(), sizeof FCPUName));
}

// Splits the signature word: 0x000306A9 gives family 6, model 10, stepping 9, extended model 3 and
// extended family 0. The extended parts are stored separately and not folded into FModel or
// FFamily, so the name tables compare against the short fields.
void TCustomProcessorFeatures::FamilyFrom(uint32_t EAX, bool WithType) {
    if (WithType) FProcessorType = uint8_t((EAX >> 12) & 3);
    FFamily = uint8_t((EAX >> 8) & 0xF);
    FModel = uint8_t((EAX >> 4) & 0xF);
    FStepping = uint8_t(EAX & 0xF);
    FExtendedModel = uint8_t((EAX >> 16) & 0xF);
    FExtendedFamily = uint8_t(EAX >> 20);
}

// FeatureID is the highest standard leaf; 0 means leaf 1 cannot be read, and the feature fields
// are cleared instead. The name is wiped in both cases, so a caller has to set or read it after
// this call.
void TCustomProcessorFeatures::BaseDecoding(const TCPUIDReader& R, uint32_t FeatureID) {
    std::memset(FCPUName, 0, sizeof FCPUName);
    if (FeatureID == 0) {
        FFeatures = FExFeatures = 0;
        FBrandID = FFlushLineSize = FAPICID = FLogicalCore = 0;
        return;
    }
    const TCPUIDRegisters r = R.Read(1);
    FamilyFrom(r.EAX, true);
    FFeatures = r.EDX;
    // Other vendors stop here with the signature and FFeatures. Fields an AMD constructor has
    // already taken from EBX therefore survive the call.
    if (FCPUType != TCPUType::ctIntel) return;
    FExFeatures = r.ECX;
    FBrandID = Byte(r.EBX, 0);
    FFlushLineSize = Byte(r.EBX, 1);
    FAPICID = Byte(r.EBX, 3);
    // A reported count of zero is stored as 1.
    if (HyperThreading()) FLogicalCore = Byte(r.EBX, 2) ? Byte(r.EBX, 2) : 1;
}

// Each of the three leaves supplies 16 characters in register order, so leaf 0x80000003 fills
// bytes 16 to 31 and FCPUName needs at least 48 bytes. A missing leaf leaves its part of the name
// as it was.
void TCustomProcessorFeatures::ReadBrandString(const TCPUIDReader& R) {
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t leaf = 0x80000002u + i;
        if (!R.Has(leaf)) continue;
        const TCPUIDRegisters r = R.Read(leaf);
        const uint32_t regs[4] = {r.EAX, r.EBX, r.ECX, r.EDX};
        std::memcpy(FCPUName + 16 * i, regs, 16);
    }
}

// Serves vendors not recognised by TProcessorInfo. As it is not an extended features class, the
// queries there answer false or 0 for it.
TProcessorFeaturesStandard::TProcessorFeaturesStandard(const TCPUIDReader& R, uint32_t FeatureID)
    : TCustomProcessorFeatures(TCPUType::ctUnknown) {
    BaseDecoding(R, FeatureID);
}

TProcessorFeaturesIntel::TProcessorFeaturesIntel(const TCPUIDReader& R, uint32_t FeatureID)
    : TCustomProcessorExtendedFeatures(TCPUType::ctIntel) {
    BaseDecoding(R, FeatureID);
    // The top six bits of EAX hold the number of cores less one: 0x0C000121 >> 26 is 3, giving 4.
    if (R.Has(4)) FPhysicalCore = uint8_t((R.Read(4).EAX >> 26) + 1);
    if (MoreExtended(R)) {
        FHasExtendedInfo = true;
        const TCPUIDRegisters e = R.Read(0x80000001u);
        FEx64Features2 = e.ECX;
        FEx64Features = e.EDX;
    }
    ReadBrandString(R);
    // Without this leaf Read returns zeros and both widths become 0. An EAX of 0x3027 means 39
    // physical and 48 virtual bits.
    const TCPUIDRegisters a = R.Read(0x80000008u);
    FPhysicalAddressBits = Byte(a.EAX, 0);
    FVirtualAddressBits = Byte(a.EAX, 1);
    // Has to come before IntelName, which tells some models apart by the L2 size found here.
    if (R.HighestStandard() >= 2) FCacheInfo = std::make_unique<TIntelCacheInformation>(R);
    // Without leaves past 0x80000000 there is no brand string either, so the name is derived from
    // family and model.
    if (!FHasExtendedInfo) SetName(IntelName());
    AddSSE(Bit(FFeatures, 25), TSSESupport::ssSSE);
    AddSSE(Bit(FFeatures, 26), TSSESupport::ssSSE2);
    AddSSE(Bit(FExFeatures, 0), TSSESupport::ssSSE3);
    AddSSE(Bit(FExFeatures, 9), TSSESupport::ssSSE3x);
    AddSSE(Bit(FExFeatures, 19), TSSESupport::ssSSE4A);
    AddSSE(Bit(FExFeatures, 20), TSSESupport::ssSSE4B);
    AddSSE(Bit(FExFeatures, 28), TSSESupport::ssAVX);
    // The extended bits count only if the extended leaf was read: 29 is long mode, 20 the
    // no-execute page bit.
    FIs64Bits = FHasExtendedInfo && Bit(FEx64Features, 29);
    FDepCapable = FHasExtendedInfo && Bit(FEx64Features, 20);
}

std::string TProcessorFeaturesIntel::IntelName() const {
    // The cast gives null when no cache information was built, that is, when leaf 2 is absent; l2
    // is then 0.
    const auto* cache = dynamic_cast<const TIntelCacheInformation*>(FCacheInfo.get());
    const uint32_t l2 = cache ? cache->L2Cache().Size : 0;
    switch (FFamily) {
    case 4: {
        static const char* const names[9] = {
            "Intel 486 Processor",   "Intel 486DX Processor",
            "Intel 486SX Processor", "Intel DX2 Processor",
            "Intel 486 Processor",   "Intel SX2 Processor",
            "Intel 486 Processor",   "Write-Back Enhanced Intel DX2 Processor",
            "Intel DX4 Processor"};
        // The bound keeps models 9 to 15 from reading past the table.
        return FModel < 9 ? names[FModel] : "Intel 486 Processor";
    }
    case 5:
        return "Pentium";
    case 6:
        switch (FModel) {
        case 1:
            return "Pentium Pro";
        case 3:
            return "Pentium II";
        case 5:
            // Model 5 is shared by several products and told apart by L2 size: none is a Celeron,
            // 1024 or 2048 KB a Xeon, and anything else, such as the 512 KB of descriptor 0x43, a
            // Pentium II.
            if (!cache || l2 == 0) return "Celeron";
            return l2 == 1024 || l2 == 2048 ? "Pentium II Xeon" : "Pentium II";
        case 6:
            if (!cache) return "Celeron";
            // Here 128 KB, as from descriptor 0x41, also means Celeron.
            return l2 == 0 || l2 == 128 ? "Celeron" : "Pentium II";
        case 7:
            return cache && (l2 == 1024 || l2 == 2048) ? "Pentium III Xeon" : "Pentium III";
        case 8:
            // The L2 size is not consulted for this model; the brand number from leaf 1 decides.
            return FBrandID == 1 ? "Celeron" : FBrandID == 3 ? "Pentium III Xeon" : "Pentium III";
        case 10:
            return "Pentium III Xeon";
        case 11:
            return "Pentium III";
        default:
            return "P6 (Model " + std::to_string(FModel) + ")";
        }
    case 15:
        return FBrandID == 1 ? "Celeron" : FBrandID == 14 ? "Xeon" : "Pentium 4";
    default:
        // An unlisted family still gets a name: 7 becomes P7.
        return "P" + std::to_string(FFamily);
    }
}

TProcessorFeaturesAMD::TProcessorFeaturesAMD(const TCPUIDReader& R, uint32_t FeatureID)
    : TCustomProcessorExtendedFeatures(TCPUType::ctAMD) {
    // Leaf 1 is read here in full because BaseDecoding takes only the signature and EDX for this
    // vendor.
    if (FeatureID >= 1) {
        const TCPUIDRegisters r = R.Read(1);
        FFeatures2 = r.ECX;
        FFeatures = r.EDX;
        FBrandID = Byte(r.EBX, 0);
        FFlushLineSize = Byte(r.EBX, 1);
        FAPICID = Byte(r.EBX, 3);
        if (HyperThreading()) FLogicalCore = Byte(r.EBX, 2) ? Byte(r.EBX, 2) : 1;
    }
    if (AnyExtended(R)) {
        FHasExtendedInfo = true;
        const TCPUIDRegisters e = R.Read(0x80000001u);
        // The signature comes from the extended leaf on this path; the processor type is not
        // requested.
        FamilyFrom(e.EAX);
        FExBrandID = uint16_t(e.EBX);
        FExFeatures2 = e.ECX;
        FExFeatures = e.EDX;
        ReadBrandString(R);
        if (R.Has(0x80000005u)) FCacheInfo = std::make_unique<TAMDCacheInformation>(R);
        FAdvancedPowerManagement = R.Read(0x80000007u).EDX;
        const TCPUIDRegisters a = R.Read(0x80000008u);
        FPhysicalAddressSize = Byte(a.EAX, 0);
        FVirtualAddressSize = Byte(a.EAX, 1);
        // The Has test matters because of the + 1: zeros from an absent leaf would otherwise be
        // stored as one core. A byte of 7 gives 8.
        if (R.Has(0x80000008u)) FPhysicalCore = uint8_t(Byte(a.ECX, 0) + 1);
    } else {
        // BaseDecoding fills the family and model that AMDName reads, and clears the name, so
        // SetName has to follow it.
        BaseDecoding(R, FeatureID);
        SetName(AMDName());
    }
    // Flags from the extended leaf are reported only if extended leaves exist; the SSE to SSE3
    // bits come from leaf 1 and do not depend on it.
    const bool ext = FHasExtendedInfo;
    FHasExMMX = ext && Bit(FExFeatures, 22);
    FHas3DNow = ext && Bit(FExFeatures, 31);
    FHasEx3DNow = ext && Bit(FExFeatures, 30);
    AddSSE(Bit(FFeatures, 25), TSSESupport::ssSSE);
    AddSSE(Bit(FFeatures, 26), TSSESupport::ssSSE2);
    AddSSE(Bit(FFeatures2, 0), TSSESupport::ssSSE3);
    AddSSE(ext && Bit(FExFeatures2, 6), TSSESupport::ssSSE4A);
    AddSSE(ext && Bit(FExFeatures2, 11), TSSESupport::ssSSE5);
    FIs64Bits = ext && Bit(FExFeatures, 29);
    FDepCapable = ext && Bit(FExFeatures, 20);
}

// Picks the name from family and model alone, and most results end with the model number, so
// family 5, model 2 gives "AMD-K5 (Model 2)".
std::string TProcessorFeaturesAMD::AMDName() const {
    const std::string m = " (Model " + std::to_string(FModel) + ")";
    const std::string k6 = "AMD-K6\xEF\xBF\xBD", athlon = "AMD Athlon\xEF\xBF\xBD",
                      duron = "AMD Duron\xEF\xBF\xBD";
    switch (FFamily) {
    case 4:
        return "Am486(R) or Am5x86";
    case 5:
        if (FModel <= 3) return "AMD-K5" + m;
        if (FModel == 6 || FModel == 7) return k6 + m;
        if (FModel == 8) return k6 + "-2" + m;
        if (FModel == 9) return k6 + "-III" + m;
        return "Unknown AMD" + m;
    case 6:
        switch (FModel) {
        case 1:
        case 2:
        case 4:
            return athlon + m;
        case 3:
        case 7:
            return duron + m;
        case 6:
        case 8:
        case 10:
            return athlon + " XP" + m;
        default:
            return "Unknown AMD" + m;
        }
    case 8:
        return "";
    default:
        return "Unknown AMD Chip";
    }
}

TProcessorFeaturesCyrix::TProcessorFeaturesCyrix(const TCPUIDReader& R, uint32_t FeatureID)
    : TCustomProcessorExtendedFeatures(TCPUType::ctCyrix) {
    if (AnyExtended(R)) {
        FHasExtendedInfo = true;
        const TCPUIDRegisters e = R.Read(0x80000001u);
        FFamily = uint8_t((e.EAX >> 8) & 0xF);
        FModel = uint8_t((e.EAX >> 4) & 0xF);
        FFeatures = e.EDX;
        ReadBrandString(R);
        if (R.Has(0x80000005u)) FCacheInfo = std::make_unique<TCyrixCacheInformation>(R);
        // Returning here keeps the brand string, which BaseDecoding would wipe.
        return;
    }
    BaseDecoding(R, FeatureID);
    switch (FFamily) {
    case 4:
        SetName("Cyrix MediaGX");
        break;
    case 5:
        SetName(FModel == 2 ? "Cyrix 6x86" : FModel == 4 ? "Cyrix GXm" : "");
        break;
    case 6:
        SetName("6x86MX");
        break;
    default:
        // Builds a name from the number, so family 7 becomes 7x86.
        SetName(std::to_string(FFamily) + "x86");
    }
}

TProcessorFeaturesVIA::TProcessorFeaturesVIA(const TCPUIDReader& R, uint32_t FeatureID)
    : TCustomProcessorExtendedFeatures(TCPUType::ctVIA) {
    if (AnyExtended(R)) {
        // The limit may be exactly 0x80000000. Then no brand string can be read, FHasExtendedInfo
        // stays unset and the name falls back to C3 below.
        if (MoreExtended(R)) {
            FHasExtendedInfo = true;
            const TCPUIDRegisters e = R.Read(0x80000001u);
            FamilyFrom(e.EAX, true);
            FExFeatures = e.EDX;
        }
        ReadBrandString(R);
        if (R.Has(0x80000005u)) FCacheInfo = std::make_unique<TViaCacheInformation>(R);
        // The Centaur range reports its own limit in EAX; only a value above 0xC0000000 shows that
        // the feature leaf 0xC0000001 exists. Its EDX then replaces the word taken from
        // 0x80000001.
        if (R.Raw(0xC0000000u).EAX > 0xC0000000u) FExFeatures = R.Raw(0xC0000001u).EDX;
    } else {
        BaseDecoding(R, FeatureID);
    }
    if (!FHasExtendedInfo) SetName("C3");
    AddSSE(Bit(FFeatures, 25), TSSESupport::ssSSE);
    FHas3DNow = Bit(FFeatures, 31);
}

TProcessorFeaturesTransmeta::TProcessorFeaturesTransmeta(const TCPUIDReader& R, uint32_t FeatureID)
    : TCustomProcessorExtendedFeatures(TCPUType::ctTransmeta) {
    if (FeatureID >= 1) {
        const TCPUIDRegisters r = R.Read(1);
        FamilyFrom(r.EAX, true);
        FFeatures = r.EDX;
    }
    const TCPUIDRegisters x = R.Raw(0x80000000u);
    // The vendor text is spread over EBX, EDX and ECX in that order, as in leaf 0. It is a
    // provisional name: the brand string overwrites it where its leaves exist, and SetName does so
    // when there are no extended leaves.
    const uint32_t vendor[3] = {x.EBX, x.EDX, x.ECX};
    std::memcpy(FCPUName, vendor, 12);
    if (AnyExtended(R)) {
        FHasExtendedInfo = true;
        FExFeatures = R.Read(0x80000001u).EDX;
        ReadBrandString(R);
        if (R.Has(0x80000005u)) FCacheInfo = std::make_unique<TTransmetaCacheInformation>(R);
    } else {
        SetName("Crusoe");
    }
    const uint32_t highest = R.Raw(0x80860000u).EAX;
    // The upper bound rejects an answer from outside this range: a highest value of 0xFFFFFFFF
    // would otherwise make every leaf seem present.
    auto has = [&](uint32_t leaf) { return highest >= leaf && highest < 0x80870000u; };
    if (has(0x80860001u)) {
        const TCPUIDRegisters r = R.Raw(0x80860001u);
        FRevisionABCD = r.EBX;
        FRevisionXXXX = r.ECX;
        FTransmetaFeatures = r.EDX;
    }
    if (has(0x80860002u)) {
        const TCPUIDRegisters r = R.Raw(0x80860002u);
        FCodeMorphingABCD = r.EBX;
        FCodeMorphingXXXX = r.ECX;
    }
    // Four leaves of four registers fill 16 words; i = 2 reads 0x80860005 into words 8 to 11.
    for (uint32_t i = 0; i < 4; ++i)
        if (has(0x80860003u + i)) {
            const TCPUIDRegisters r = R.Raw(0x80860003u + i);
            FTransmetaInformations[4 * i] = r.EAX;
            FTransmetaInformations[4 * i + 1] = r.EBX;
            FTransmetaInformations[4 * i + 2] = r.ECX;
            FTransmetaInformations[4 * i + 3] = r.EDX;
        }
    // Depends on FTransmetaFeatures having been read above. The three values are a snapshot from
    // construction and are not updated later.
    if (has(0x80860007u) && Bit(FTransmetaFeatures, 1)) {
        const TCPUIDRegisters r = R.Raw(0x80860007u);
        FCurrentFrequency = r.EAX;
        FCurrentVoltage = r.EBX;
        FCurrentPerformance = r.ECX;
    }
}

// The whole answer.

TProcessorInfo::TProcessorInfo(TCPUIDQuery Query) {
    const TCPUIDReader reader(Query);
    const TCPUIDRegisters r = Query(0, 0);
    // Twelve characters and a terminator; the zero fill provides the last byte.
    char vendor[13] = {};
    // The registers are copied in the order EBX, EDX, ECX: "Genu", "ineI", "ntel".
    std::memcpy(vendor, &r.EBX, 4);
    std::memcpy(vendor + 4, &r.EDX, 4);
    std::memcpy(vendor + 8, &r.ECX, 4);
    FVendorString = vendor; // cut at the first zero byte
    const uint32_t id = reader.HighestStandard();
    const std::string& v = FVendorString;
    // The comparisons are exact, including the trailing space in the second VIA string; any other
    // vendor gets the standard class. The reader is local, as the constructors finish all decoding
    // before it goes away.
    if (v == "GenuineIntel")
        FFeatures = std::make_unique<TProcessorFeaturesIntel>(reader, id);
    else if (v == "AuthenticAMD")
        FFeatures = std::make_unique<TProcessorFeaturesAMD>(reader, id);
    else if (v == "CyrixInstead")
        FFeatures = std::make_unique<TProcessorFeaturesCyrix>(reader, id);
    else if (v == "CentaurHauls" || v == "VIA VIA VIA ")
        FFeatures = std::make_unique<TProcessorFeaturesVIA>(reader, id);
    else if (v == "TransmetaCPU" || v == "GenuineTMx86")
        FFeatures = std::make_unique<TProcessorFeaturesTransmeta>(reader, id);
    else
        FFeatures = std::make_unique<TProcessorFeaturesStandard>(reader, id);
}

// Null when the vendor was not recognised, so each query below tests it before use.
const TCustomProcessorExtendedFeatures* TProcessorInfo::Extended() const {
    return dynamic_cast<const TCustomProcessorExtendedFeatures*>(FFeatures.get());
}
bool TProcessorInfo::HasMMX() const {
    return Extended() && Extended()->HasMMX();
}
bool TProcessorInfo::HasConditionalMove() const {
    return Extended() && Extended()->HasCMOV();
}
bool TProcessorInfo::Has3DNow() const {
    return Extended() && Extended()->Has3DNow();
}
bool TProcessorInfo::HasEx3DNow() const {
    return Extended() && Extended()->HasEx3DNow();
}
bool TProcessorInfo::HasExMMX() const {
    return Extended() && Extended()->HasExMMX();
}
// Returns 0, the empty set, for an unrecognised vendor.
TSSESupports TProcessorInfo::SupportsSSE() const {
    return Extended() ? Extended()->SupportsSSE() : 0;
}

// The first call runs all the CPUID queries; later calls return the same object. Initialisation of
// a local static is thread-safe, and the reference stays valid until static objects are destroyed
// at exit.
const TProcessorInfo& ProcessorInfo() {
    static const TProcessorInfo info;
    return info;
}

} // namespace tarvo::dsp
