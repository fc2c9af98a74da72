#pragma once
// RTTrPM tracking packets: the wire records, the store of trackables that one
// accepted packet fills, the decoder and an encoder of the same records.
//
// Bounds: every read is checked against the datagram. A trackable or module
// that runs past its parent, a name past the end, or a trackable or module
// shorter than its own head refuses the whole packet (TRTTrPResult::BadSize),
// and the store given to Read is then left half-filled: callers parse into a
// scratch store and keep it only when Read accepts.
//
// Threads: none of its own; a TRTTrPParser and the store it fills belong to one
// thread at a time. No Qt, no module.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

inline constexpr int32_t RTTrPMaxTrackables = 255;
inline constexpr int32_t RTTrPMaxPoints = 32;
inline constexpr size_t RTTrPHeaderSize = 18;
inline constexpr uint16_t RTTrPIntSignature = 0x4154, RTTrPFltSignature = 0x4334;

// Sub-module types.
inline constexpr uint8_t RTTrPCentroid = 0x02, RTTrPQuaternion = 0x03, RTTrPEuler = 0x04, RTTrPPoint = 0x06,
                         RTTrPAccVel = 0x20, RTTrPTrackedAccVel = 0x21, RTTrPZone = 0x22;
// Trackable type with a timestamp ("Q").
inline constexpr uint8_t RTTrPTrackableWithTimestamp = 0x51;

struct TRTTrPHeader {
    uint16_t intHeader = 0, fltHeader = 0, version = 0;
    uint32_t pID = 0;
    uint8_t pForm = 0;
    uint16_t pktSize = 0;
    uint32_t context = 0;
    uint8_t numMods = 0;
    std::string toString() const;
};

struct TPacketModuleTrackable {
    uint8_t typ = 0;
    uint16_t size = 0;
    uint8_t nameLen = 0;
    std::string name; // as decoded (before upper-casing)
    uint32_t timeStamp = 0;
    uint8_t numMods = 0;
    std::string toString() const;
};

struct TPacketModuleCentroid {
    uint16_t latency = 0;
    double x = 0, y = 0, z = 0;
    std::string toString() const;
};

struct TPacketModuleQuaternion {
    uint16_t latency = 0;
    double Qx = 0, Qy = 0, Qz = 0, Qw = 0;
    std::string toString() const;
};

struct TPacketModuleEuler {
    uint16_t latency = 0, order = 0;
    double R1 = 0, R2 = 0, R3 = 0;
    std::string toString() const;
};

struct TPacketModulePointPosition {
    uint16_t latency = 0;
    double x = 0, y = 0, z = 0;
    uint8_t index = 0;
    std::string toString() const;
};

struct TPacketModuleAccVel {
    double x = 0, y = 0, z = 0;
    float accx = 0, accy = 0, accz = 0, velx = 0, vely = 0, velz = 0;
    std::string toString() const;
};

struct TPacketModuleTrackedAccVel {
    double x = 0, y = 0, z = 0;
    float accx = 0, accy = 0, accz = 0, velx = 0, vely = 0, velz = 0;
    uint8_t index = 0;
    std::string toString() const;
};

struct TPacketModuleZoneCollisionDetection {
    uint8_t numofZoneSubModules = 0;
    std::string toString() const;
};

// Declared with the records; zone sub-modules are skipped with their module.
struct TZoneSubModule {
    uint8_t size = 0, zoneNameLength = 0;
    std::string zoneName;
};

struct TDataPacket {
    std::string name;
    uint32_t timestamp = 0;
    int32_t numtrackedpositions = 0;
    std::array<double, RTTrPMaxPoints> positionx{}, positiony{}, positionz{};
    double centroidx = 0, centroidy = 0, centroidz = 0;
    double quaternionx = 0, quaterniony = 0, quaternionz = 0, quaternionw = 0;
    double eulerr1 = 0, eulerr2 = 0, eulerr3 = 0;
    uint16_t eulerorder = 0;
    double accvelx = 0, accvely = 0, accvelz = 0;
    float accvelaccx = 0, accvelaccy = 0, accvelaccz = 0;
    float accvelvelx = 0, accvelvely = 0, accvelvelz = 0;
    int32_t numtrackedaccvel = 0;
    std::array<double, RTTrPMaxPoints> trackedaccvelx{}, trackedaccvely{}, trackedaccvelz{};
    std::array<float, RTTrPMaxPoints> trackedaccvelaccx{}, trackedaccvelaccy{}, trackedaccvelaccz{};
    std::array<float, RTTrPMaxPoints> trackedaccvelvelx{}, trackedaccvelvely{}, trackedaccvelvelz{};
    std::string collision;
    // Point indices stored (bit n for index n): the counts are distinct slots.
    uint32_t positionSlots = 0, accvelSlots = 0;
};

// The trackables of one packet: fixed slots, reused from packet to packet.
struct TRTTrPStore {
    std::array<TDataPacket, RTTrPMaxTrackables> DataPacket{};
    int32_t NumOfDataPacket = 0;
    // Every slot empty (names emptied, every other field zero).
    void ClearDataPackets();
};

enum class TRTTrPResult { Ignored, NotLittleEndian, BadHeader, BadSize, Accepted };
// The refusal message ("" for Ignored and Accepted).
const char* RTTrPRefusalText(TRTTrPResult R);

// What one Read would trace: the record dumps (trace flag on) and the
// messages about the packet's content ("Invald module type").
struct TRTTrPLog {
    std::vector<std::string> Dumps, Messages;
    void Clear() {
        Dumps.clear();
        Messages.clear();
    }
};

// The decoder. Its records are the scratch of the last packet read.
class TRTTrPParser {
  public:
    TRTTrPHeader PacketHeader;
    TPacketModuleTrackable PacketModuleTrackable;
    TPacketModuleCentroid PacketModuleCentroid;
    TPacketModuleQuaternion PacketModuleQuaternion;
    TPacketModuleEuler PacketModuleEuler;
    TPacketModulePointPosition PacketModulePointPosition;
    TPacketModuleAccVel PacketModuleAccVel;
    TPacketModuleTrackedAccVel PacketModuleTrackedAccVel;
    TPacketModuleZoneCollisionDetection PacketModuleZoneCollisionDetection;

    // The acceptance test; only the header is read for a refusal other than
    // BadSize. Accepted: AStore describes exactly this packet.
    TRTTrPResult Read(const uint8_t* AData, size_t ASize, bool ATrace, TRTTrPStore& AStore, TRTTrPLog& ALog);

  private:
    bool ParsePacket(const uint8_t* AData, size_t ASize, bool ATrace, TRTTrPStore& AStore, TRTTrPLog& ALog);
    // One trackable or sub-module within [p, end); the declared size, 0 when
    // it does not fit.
    size_t ParseTrackable(TDataPacket& ASlot, const uint8_t* p, const uint8_t* end, bool ATrace,
                          TRTTrPLog& ALog);
    size_t ParseModule(TDataPacket& ASlot, const uint8_t* p, const uint8_t* end, bool ATrace,
                       TRTTrPLog& ALog);
};

// The encoder: a packet built trackable by trackable; sizes and counts are
// filled in as the records are added.
class TRTTrPWriter {
  public:
    TRTTrPWriter(uint32_t APacketID = 0, uint32_t AContext = 0, uint16_t AVersion = 2);
    // A trackable with (type 0x51) or without (type 0x01) a timestamp.
    void BeginTrackable(const std::string& AName, bool AWithTimestamp, uint32_t ATimestamp = 0);
    void Centroid(uint16_t ALatency, double x, double y, double z);
    void Quaternion(uint16_t ALatency, double qx, double qy, double qz, double qw);
    void Euler(uint16_t ALatency, uint16_t AOrder, double r1, double r2, double r3);
    void Point(uint16_t ALatency, double x, double y, double z, uint8_t AIndex);
    void AccVel(double x, double y, double z, float ax, float ay, float az, float vx, float vy, float vz);
    void TrackedAccVel(double x, double y, double z, float ax, float ay, float az, float vx, float vy,
                       float vz, uint8_t AIndex);
    void Zone(uint8_t ANumZones);
    // Any sub-module: type, then the body as given.
    void Module(uint8_t AType, const std::vector<uint8_t>& ABody);
    // The packet; the writer can be used again after it.
    std::vector<uint8_t> Finish();

  private:
    void BeginModule(uint8_t AType);
    void EndModule();
    void EndTrackable();
    std::vector<uint8_t> FBytes;
    size_t FTrackable = 0, FTrackableMods = 0, FModule = 0;
    bool FInTrackable = false;
    uint32_t FPacketID, FContext;
    uint16_t FVersion;
};

} // namespace tarvo
