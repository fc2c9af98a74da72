/*
 * Runs a query function through a reader that knows the highest leaves, and hands that reader to
 * constructors that decode registers into plain fields. TProcessorInfo owns one features object
 * for the vendor, which in turn may own one cache object, and its getters forward to the features.
 * Because the public getters are const, the objects can be shared for reading once construction
 * has ended. Data that exists for some vendors alone sits in the derived classes and takes a cast
 * to reach.
 */
#pragma once
// What the processor is: vendor, family, model, stepping, name, instruction-set
// features and cache layout, all read through the identification instruction
// (CPUID) once. The routine bindings take their feature set from here.
//
// A leaf is read only when the processor reports it (the highest standard or
// extended leaf is at least that leaf); fields of a leaf not read stay 0.
// Away from x86 every leaf reads as zeros: a standard processor of unknown
// vendor with no features.
//
// Threads: ProcessorInfo() is built on first use (thread-safe) and only read.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvo::dsp {

// The four result registers of one query.
struct TCPUIDRegisters {
    // The zero defaults make an empty result look like a leaf with no bits set, so decoding one
    // gives no features instead of random ones.
    uint32_t EAX = 0, EBX = 0, ECX = 0, EDX = 0;
};
// Runs the identification instruction with Leaf in EAX and SubLeaf in ECX.
using TCPUIDQuery = TCPUIDRegisters (*)(uint32_t Leaf, uint32_t SubLeaf);
TCPUIDRegisters QueryCPUID(uint32_t Leaf, uint32_t SubLeaf);

enum class TCPUType : uint8_t { ctUnknown = 0, ctIntel, ctCyrix, ctAMD, ctTransmeta, ctVIA };
// The values are bit positions in TSSESupports, so their order matters: ssSSE3 is 2 and takes bit
// value 4, ssAVX is 7 and takes 128, the top bit of a uint8_t. A ninth member would need a wider
// set type.
enum class TSSESupport : uint8_t { ssSSE = 0, ssSSE2, ssSSE3, ssSSE3x, ssSSE4A, ssSSE4B, ssSSE5, ssAVX };
// A set of TSSESupport, bit n for the member of value n.
using TSSESupports = uint8_t;
enum class TCacheFamily : uint8_t {
    cfInstructionTLB = 0,
    cfDataTLB,
    cfL1InstructionCache,
    cfL1DataCache,
    cfL2Cache,
    cfL2TLB,
    cfL3Cache,
    cfTrace,
    cfOther
};

// One row of the leaf-2 descriptor table.
struct TIntelCacheDescriptor {
    uint8_t Descriptor;
    TCacheFamily Family;
    uint32_t Size; // KB for caches, page size in KB for TLBs
    uint8_t Associativity;
    uint8_t LineSize;
    uint8_t LinesPerSector;
    uint16_t Entries; // TLB entries
};
// The length is part of the type, so the definition has to change together with this line when a
// row is added. Rows left out of the initialiser would be zero-filled, which reads as descriptor 0
// of family cfInstructionTLB.
extern const std::array<TIntelCacheDescriptor, 102> IntelCacheDescriptors;

// Size is wider than its neighbours because a cache soon passes 255 KB: 2 MB is stored as 2048.
struct TCacheUnitInformation {
    uint8_t Associativity = 0;
    uint8_t LineSize = 0;
    uint32_t Size = 0; // KB
};

// Reads the leaves a processor reports, zeros for the others.
class TCPUIDReader {
  public:
    // The pointer is kept and called again by Raw, so it must not be null and has to stay callable
    // as long as the reader is used.
    explicit TCPUIDReader(TCPUIDQuery Query);
    uint32_t HighestStandard() const { return FHighestStandard; }
    uint32_t HighestExtended() const { return FHighestExtended; }
    bool Has(uint32_t Leaf) const;
    TCPUIDRegisters Read(uint32_t Leaf) const;
    // Any leaf, unchecked (the vendor ranges 0x8086xxxx, 0xC000xxxx).
    TCPUIDRegisters Raw(uint32_t Leaf) const { return FQuery(Leaf, 0); }

  private:
    TCPUIDQuery FQuery;
    // Two limits, because CPUID numbers its extended leaves from 0x80000000. Measured against a
    // single maximum such as 0x80000008, any standard leaf would seem to be present.
    uint32_t FHighestStandard = 0, FHighestExtended = 0;
};

// Has no getters of its own, because the vendors share no common cache layout. Whoever holds the
// pointer from CacheInfo() must first find the derived type, for example with dynamic_cast.
class TCustomCacheInformation {
  public:
    // Needed because the features object deletes its cache object through a pointer to this base.
    virtual ~TCustomCacheInformation() = default;
};

class TCustomL1L2CacheInformation : public TCustomCacheInformation {
  public:
    const TCacheUnitInformation& L1DataCache() const { return FL1DataCache; }
    const TCacheUnitInformation& L1InstructionCache() const { return FL1CodeCache; }
    const TCacheUnitInformation& L2Cache() const { return FL2Cache; }

  protected:
    TCacheUnitInformation FL1DataCache, FL1CodeCache, FL2Cache;
};

// Base for the Intel and AMD layouts. The VIA and Transmeta ones stop at
// TCustomL1L2CacheInformation, so a cast to this type fails for them.
class TCustomL3CacheInformation : public TCustomL1L2CacheInformation {
  public:
    const TCacheUnitInformation& L3Cache() const { return FL3Cache; }

  protected:
    TCacheUnitInformation FL3Cache;
};

class TIntelCacheInformation : public TCustomL3CacheInformation {
  public:
    explicit TIntelCacheInformation(const TCPUIDReader& R);
    uint8_t L3LinesPerSector() const { return FL3LinesPerSector; }
    uint32_t L2CacheInfo() const { return FL2CacheInfo; }

  private:
    // Room for one whole leaf-2 answer: four registers of four descriptor bytes each.
    uint8_t FCacheDescriptors[16] = {};
    uint8_t FL3LinesPerSector = 0;
    uint32_t FL2CacheInfo = 0;
};

class TAMDCacheInformation : public TCustomL3CacheInformation {
  public:
    explicit TAMDCacheInformation(const TCPUIDReader& R);

  private:
    uint16_t FL1MByteInstructionTLB = 0, FL1MByteDataTLB = 0, FL1KByteInstructionTLB = 0, FL1KByteDataTLB = 0;
    uint16_t FL2MByteInstructionTLB = 0, FL2MByteDataTLB = 0, FL2KByteDataTLB = 0, FL2KByteInstructionTLB = 0;
    uint32_t FL2CacheInfo = 0, FL3CacheInfo = 0;
};

// Derives from the root class and keeps two 32-bit words instead of cache units, so a cast to
// TCustomL1L2CacheInformation gives null here.
class TCyrixCacheInformation : public TCustomCacheInformation {
  public:
    explicit TCyrixCacheInformation(const TCPUIDReader& R);
    uint32_t L1CacheInfo() const { return FL1CacheInfo; }
    uint32_t TLBInfo() const { return FTLBInfo; }

  private:
    uint32_t FL1CacheInfo = 0, FTLBInfo = 0;
};

// The VIA and Transmeta layout: L1 line sizes, a code TLB and the L2 unit.
class TViaCacheInformation : public TCustomL1L2CacheInformation {
  public:
    TViaCacheInformation(const TCPUIDReader& R, bool ZeroL1Units = false);

  protected:
    uint16_t FDataTLB = 0, FCodeTLB = 0;
    uint32_t FL2Info = 0;
};
// Differs from its base in the constructor flag alone, and a cast to TViaCacheInformation succeeds
// for it as well. Code that must tell the two apart has to test for this type first.
class TTransmetaCacheInformation : public TViaCacheInformation {
  public:
    explicit TTransmetaCacheInformation(const TCPUIDReader& R) : TViaCacheInformation(R, true) {}
};

class TCustomProcessorFeatures {
  public:
    virtual ~TCustomProcessorFeatures() = default;
    virtual const char* VendorName() const = 0;

    std::string CPUName() const;
    TCPUType CPUType() const { return FCPUType; }
    uint8_t Family() const { return FFamily; }
    uint8_t Model() const { return FModel; }
    uint8_t ExtendedFamily() const { return FExtendedFamily; }
    uint8_t ExtendedModel() const { return FExtendedModel; }
    uint8_t ProcessorType() const { return FProcessorType; }
    uint32_t Features() const { return FFeatures; }
    uint32_t ExFeatures() const { return FExFeatures; }
    uint8_t Stepping() const { return FStepping; }
    bool HasCacheInfo() const { return FCacheInfo != nullptr; }
    // The features object keeps ownership; the pointer is null when HasCacheInfo() is false and
    // dies with that object.
    const TCustomCacheInformation* CacheInfo() const { return FCacheInfo.get(); }
    // Bit 28 of the leaf 1 EDX word: 0x10000000 gives true. It tells that the package can hold
    // more than one logical processor, not that several are in use.
    bool HyperThreading() const { return (FFeatures >> 28) & 1; }
    uint8_t LogicalCore() const { return FLogicalCore; }
    uint8_t BrandID() const { return FBrandID; }
    uint8_t FlushLineSize() const { return FFlushLineSize; }
    uint8_t APICID() const { return FAPICID; }

  protected:
    TCustomProcessorFeatures(TCPUType Type) : FCPUType(Type) {}
    // Leaf 1, as every vendor without extended leaves reads it.
    void BaseDecoding(const TCPUIDReader& R, uint32_t FeatureID);
    // The signature word packs stepping in bits 0 to 3, model in 4 to 7, family in 8 to 11, type
    // in 12 to 13, extended model in 16 to 19 and extended family in 20 to 27. So 0x000306A9 holds
    // stepping 9, model 10, family 6, type 0, extended model 3 and extended family 0.
    void FamilyFrom(uint32_t EAX, bool WithType = false);
    void ReadBrandString(const TCPUIDReader& R);
    void SetName(const std::string& Name);

    // Sized for the brand string: three extended leaves of 16 bytes each. A text filling all 48
    // bytes leaves no terminating zero, so a reader has to stop at the end of the array.
    char FCPUName[48] = {};
    TCPUType FCPUType;
    // Stays null unless a derived constructor assigns it. Being a unique_ptr, it also makes
    // features objects non-copyable.
    std::unique_ptr<TCustomCacheInformation> FCacheInfo;
    uint32_t FExFeatures = 0;
    uint8_t FExtendedFamily = 0, FExtendedModel = 0, FFamily = 0;
    uint32_t FFeatures = 0;
    uint8_t FLogicalCore = 0, FModel = 0, FProcessorType = 0, FStepping = 0, FBrandID = 0, FFlushLineSize = 0,
            FAPICID = 0;
};

// Derives from the plain base, so it carries no MMX, 3DNow or SSE getters.
class TProcessorFeaturesStandard : public TCustomProcessorFeatures {
  public:
    TProcessorFeaturesStandard(const TCPUIDReader& R, uint32_t FeatureID);
    const char* VendorName() const override { return "Unknown"; }
};

// MMX, FPU and CMOV are worked out from FFeatures at each call, while the other answers are stored
// flags that default to false. With FFeatures at 0x00808001, bits 23, 15 and 0 are set and the
// first three all answer true.
class TCustomProcessorExtendedFeatures : public TCustomProcessorFeatures {
  public:
    bool HasMMX() const { return (FFeatures >> 23) & 1; }
    bool HasFPU() const { return FFeatures & 1; }
    bool HasCMOV() const { return (FFeatures >> 15) & 1; }
    bool HasExtendedInfo() const { return FHasExtendedInfo; }
    bool Has3DNow() const { return FHas3DNow; }
    bool HasEx3DNow() const { return FHasEx3DNow; }
    bool HasExMMX() const { return FHasExMMX; }
    TSSESupports SupportsSSE() const { return FSupportsSSE; }

  protected:
    using TCustomProcessorFeatures::TCustomProcessorFeatures;
    // Adds a member and cannot remove one, so the order of calls does not matter and a repeated
    // call changes nothing. With SSE, SSE2 and SSE3 present the set is 7; adding ssSSE4A, value 4,
    // ors in 16 and gives 23.
    void AddSSE(bool Has, TSSESupport S) {
        if (Has) FSupportsSSE = TSSESupports(FSupportsSSE | (1u << int(S)));
    }
    bool FHasExtendedInfo = false, FHas3DNow = false, FHasEx3DNow = false, FHasExMMX = false;
    TSSESupports FSupportsSSE = 0;
};

class TProcessorFeaturesIntel : public TCustomProcessorExtendedFeatures {
  public:
    TProcessorFeaturesIntel(const TCPUIDReader& R, uint32_t FeatureID);
    const char* VendorName() const override { return "Intel"; }
    bool Is64Bits() const { return FIs64Bits; }
    bool DepCapable() const { return FDepCapable; }
    // Declared for Intel and AMD separately and not in a shared base, so TProcessorInfo cannot
    // forward it; callers need the concrete type behind Features().
    uint8_t PhysicalCore() const { return FPhysicalCore; }

  private:
    std::string IntelName() const;
    uint32_t FEx64Features = 0, FEx64Features2 = 0;
    uint8_t FPhysicalAddressBits = 0, FVirtualAddressBits = 0;
    bool FIs64Bits = false, FDepCapable = false;
    uint8_t FPhysicalCore = 0;
};

class TProcessorFeaturesAMD : public TCustomProcessorExtendedFeatures {
  public:
    TProcessorFeaturesAMD(const TCPUIDReader& R, uint32_t FeatureID);
    const char* VendorName() const override { return "AMD"; }
    bool Is64Bits() const { return FIs64Bits; }
    uint8_t PhysicalCore() const { return FPhysicalCore; }

  private:
    std::string AMDName() const;
    uint32_t FFeatures2 = 0, FExFeatures2 = 0;
    uint16_t FExBrandID = 0;
    uint32_t FAdvancedPowerManagement = 0;
    uint8_t FPhysicalAddressSize = 0, FVirtualAddressSize = 0;
    bool FIs64Bits = false, FDepCapable = false;
    uint8_t FPhysicalCore = 0;
};

class TProcessorFeaturesCyrix : public TCustomProcessorExtendedFeatures {
  public:
    TProcessorFeaturesCyrix(const TCPUIDReader& R, uint32_t FeatureID);
    const char* VendorName() const override { return "Cyrix"; }
};

class TProcessorFeaturesVIA : public TCustomProcessorExtendedFeatures {
  public:
    TProcessorFeaturesVIA(const TCPUIDReader& R, uint32_t FeatureID);
    const char* VendorName() const override { return "VIA"; }
};

class TProcessorFeaturesTransmeta : public TCustomProcessorExtendedFeatures {
  public:
    TProcessorFeaturesTransmeta(const TCPUIDReader& R, uint32_t FeatureID);
    const char* VendorName() const override { return "Transmeta"; }

  private:
    uint32_t FRevisionABCD = 0, FRevisionXXXX = 0, FFrequency = 0, FCodeMorphingABCD = 0,
             FCodeMorphingXXXX = 0, FTransmetaFeatures = 0;
    // Holds the registers of four queries, four words each.
    uint32_t FTransmetaInformations[16] = {};
    uint32_t FCurrentVoltage = 0, FCurrentFrequency = 0, FCurrentPerformance = 0;
};

class TProcessorInfo {
  public:
    // Asks this processor.
    TProcessorInfo() : TProcessorInfo(&QueryCPUID) {}
    // Asks Query instead (tests give a made-up processor).
    explicit TProcessorInfo(TCPUIDQuery Query);

    const std::string& VendorString() const { return FVendorString; }
    // Dereferences without a test, as do the forwarding getters below, so the constructor has to
    // create a features object whatever the vendor, an unknown one included.
    const TCustomProcessorFeatures& Features() const { return *FFeatures; }
    std::string CPUName() const { return FFeatures->CPUName(); }
    TCPUType CPUType() const { return FFeatures->CPUType(); }
    uint8_t Family() const { return FFeatures->Family(); }
    uint8_t Model() const { return FFeatures->Model(); }
    uint8_t ExtendedFamily() const { return FFeatures->ExtendedFamily(); }
    uint8_t ExtendedModel() const { return FFeatures->ExtendedModel(); }
    uint8_t ProcessorType() const { return FFeatures->ProcessorType(); }
    uint8_t Stepping() const { return FFeatures->Stepping(); }
    uint8_t LogicalCore() const { return FFeatures->LogicalCore(); }
    uint8_t BrandID() const { return FFeatures->BrandID(); }
    uint8_t FlushLineSize() const { return FFeatures->FlushLineSize(); }
    uint8_t APICID() const { return FFeatures->APICID(); }
    uint32_t ExFeatures() const { return FFeatures->ExFeatures(); }
    bool HasCacheInfo() const { return FFeatures->HasCacheInfo(); }
    bool HyperThreading() const { return FFeatures->HyperThreading(); }
    bool HasMMX() const;
    bool HasConditionalMove() const;
    bool Has3DNow() const;
    bool HasEx3DNow() const;
    bool HasExMMX() const;
    TSSESupports SupportsSSE() const;

  private:
    // Returns a pointer, not a reference, because TProcessorFeaturesStandard is no
    // TCustomProcessorExtendedFeatures and there is then nothing to refer to.
    const TCustomProcessorExtendedFeatures* Extended() const;
    std::string FVendorString;
    std::unique_ptr<TCustomProcessorFeatures> FFeatures;
};

// The processor this program runs on.
const TProcessorInfo& ProcessorInfo();

} // namespace tarvo::dsp
