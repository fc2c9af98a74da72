// The RTTrPM decoder reads field by field through a cursor that never passes
// the end it was given; the writer puts the same fields in the same order.
#include "modules/network/uRTTPrPMDefs.h"

#include <bit>

#include "core/base/uStringsUtils.h"
#include "modules/network/uWireBytes.h"

namespace tarvo {

namespace {

std::string StoredName(const std::string& ADecoded) {
    std::string s = UpperCaseASCII(ADecoded);
    size_t b = 0, e = s.size();
    while (b < e && uint8_t(s[b]) < 33)
        ++b;
    while (e > b && uint8_t(s[e - 1]) < 33)
        --e;
    return s.substr(b, e - b);
}

// Body bytes of the known sub-module types; -1 for an unknown type.
int BodySize(uint8_t AType) {
    switch (AType) {
    case RTTrPCentroid:
        return 26;
    case RTTrPQuaternion:
        return 34;
    case RTTrPEuler:
        return 28;
    case RTTrPPoint:
        return 27;
    case RTTrPAccVel:
        return 48;
    case RTTrPTrackedAccVel:
        return 49;
    case RTTrPZone:
        return 1;
    default:
        return -1;
    }
}

} // namespace

std::string TRTTrPHeader::toString() const {
    return DumpFormat("RTTrP Header: ID=%u, context=%x, num of modules=%d", pID, context, int(numMods));
}

std::string TPacketModuleTrackable::toString() const {
    return DumpFormat("  Trackable Module: name=%s, timestamp=%u, num of modules=%d", name.c_str(), timeStamp,
                      int(numMods));
}

std::string TPacketModuleCentroid::toString() const {
    return DumpFormat("    Centroid: x=%.2f, y=%.2f, z=%.2f, lantency=%d", x, y, z, int(latency));
}

std::string TPacketModulePointPosition::toString() const {
    return DumpFormat("    Point Position: index=%d, x=%.2f, y=%.2f, z=%.2f, lantency=%d", int(index), x, y,
                      z, int(latency));
}

std::string TPacketModuleQuaternion::toString() const {
    return DumpFormat("    Quaternion: qx=%.2f, qy=%.2f, qz=%.2f, qw=%.2f, lantency=%d", Qx, Qy, Qz, Qw,
                      int(latency));
}

std::string TPacketModuleEuler::toString() const {
    return DumpFormat("    Euler: order=%d, r1=%.2f, r2=%.2f, r3=%.2f, lantency=%d", int(order), R1, R2, R3,
                      int(latency));
}

std::string TPacketModuleAccVel::toString() const {
    return DumpFormat(
        "    Acc & Velo: x=%.2f, y=%.2f, z=%.2f/n                 accx=%.2f, accy=%.2f, accz=%.2f/n"
        "                 velx=%.2f, vely=%.2f, velz=%.2f",
        x, y, z, double(accx), double(accy), double(accz), double(velx), double(vely), double(velz));
}

std::string TPacketModuleTrackedAccVel::toString() const {
    return DumpFormat("    Point Acc & Velo: order=%d, x=%.2f, y=%.2f, z=%.2f/n"
                      "                       accx=%.2f, accy=%.2f, accz=%.2f/n"
                      "                       velx=%.2f, vely=%.2f, velz=%.2f",
                      int(index), x, y, z, double(accx), double(accy), double(accz), double(velx),
                      double(vely), double(velz));
}

std::string TPacketModuleZoneCollisionDetection::toString() const {
    return DumpFormat("    Zone Collision: num of zones=%d", int(numofZoneSubModules));
}

void TRTTrPStore::ClearDataPackets() {
    for (TDataPacket& d : DataPacket) {
        std::string name = std::move(d.name), collision = std::move(d.collision);
        name.clear();
        collision.clear();
        d = TDataPacket{};
        d.name = std::move(name); // keeps the storage: names are the only allocation
        d.collision = std::move(collision);
    }
    NumOfDataPacket = 0;
}

const char* RTTrPRefusalText(TRTTrPResult R) {
    switch (R) {
    case TRTTrPResult::NotLittleEndian:
        return "The packet is not Little-Endian";
    case TRTTrPResult::BadHeader:
        return "Invald RTTrPM header format";
    case TRTTrPResult::BadSize:
        return "Invald packet size";
    default:
        return "";
    }
}

TRTTrPResult TRTTrPParser::Read(const uint8_t* AData, size_t ASize, bool ATrace, TRTTrPStore& AStore,
                                TRTTrPLog& ALog) {
    if (AData == nullptr || ASize < RTTrPHeaderSize) return TRTTrPResult::Ignored;
    TWireCursor c{AData, AData + ASize};
    TRTTrPHeader& h = PacketHeader;
    h.intHeader = c.Get<uint16_t>();
    h.fltHeader = c.Get<uint16_t>();
    h.version = c.Get<uint16_t>();
    h.pID = c.Get<uint32_t>();
    h.pForm = c.Get<uint8_t>();
    h.pktSize = c.Get<uint16_t>();
    h.context = c.Get<uint32_t>();
    h.numMods = c.Get<uint8_t>();
    if (h.intHeader == 0x5441 || h.fltHeader == 0x3443) return TRTTrPResult::NotLittleEndian;
    if (h.intHeader != RTTrPIntSignature || h.fltHeader != RTTrPFltSignature) return TRTTrPResult::BadHeader;
    if (ASize != h.pktSize) return TRTTrPResult::BadSize;
    return ParsePacket(AData, ASize, ATrace, AStore, ALog) ? TRTTrPResult::Accepted : TRTTrPResult::BadSize;
}

bool TRTTrPParser::ParsePacket(const uint8_t* AData, size_t ASize, bool ATrace, TRTTrPStore& AStore,
                               TRTTrPLog& ALog) {
    AStore.ClearDataPackets();
    if (ATrace) ALog.Dumps.push_back(PacketHeader.toString());
    const uint8_t* p = AData + RTTrPHeaderSize;
    const uint8_t* end = AData + ASize;
    AStore.NumOfDataPacket = PacketHeader.numMods;
    for (int32_t k = 0; k < AStore.NumOfDataPacket; ++k) {
        const size_t n = ParseTrackable(AStore.DataPacket[size_t(k)], p, end, ATrace, ALog);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

size_t TRTTrPParser::ParseTrackable(TDataPacket& ASlot, const uint8_t* p, const uint8_t* end, bool ATrace,
                                    TRTTrPLog& ALog) {
    ASlot.collision.clear();
    TWireCursor c{p, end};
    TPacketModuleTrackable& t = PacketModuleTrackable;
    if (!c.Has(4)) return 0;
    t.typ = c.Get<uint8_t>();
    t.size = c.Get<uint16_t>();
    t.nameLen = c.Get<uint8_t>();
    // The trackable lies inside the packet, and its head inside the trackable.
    const bool stamped = t.typ == RTTrPTrackableWithTimestamp;
    const size_t head = 4 + size_t(t.nameLen) + (stamped ? 4 : 0) + 1;
    if (t.size < head || size_t(end - p) < t.size) return 0;
    c.End = p + t.size;
    // Malformed UTF-8 becomes U+FFFD.
    t.name = UTF16ToUTF8(UTF8ToUTF16(std::string_view(reinterpret_cast<const char*>(c.P), t.nameLen)));
    c.P += t.nameLen;
    ASlot.name = StoredName(t.name);
    t.timeStamp = stamped ? c.Get<uint32_t>() : 0;
    t.numMods = c.Get<uint8_t>();
    if (ATrace) ALog.Dumps.push_back(t.toString());
    ASlot.timestamp = t.timeStamp;
    ASlot.numtrackedpositions = 0;
    ASlot.numtrackedaccvel = 0;
    for (int i = 0; i < t.numMods; ++i) {
        const size_t n = ParseModule(ASlot, c.P, c.End, ATrace, ALog);
        if (n == 0) return 0;
        c.P += n;
    }
    return t.size;
}

size_t TRTTrPParser::ParseModule(TDataPacket& ASlot, const uint8_t* p, const uint8_t* end, bool ATrace,
                                 TRTTrPLog& ALog) {
    TWireCursor c{p, end};
    if (!c.Has(3)) return 0;
    const uint8_t type = c.Get<uint8_t>();
    const uint16_t size = c.Get<uint16_t>();
    const int body = BodySize(type);
    // Inside the trackable, and at least as long as its own head and body.
    if (size < 3 + (body < 0 ? 0 : body) || size_t(end - p) < size) return 0;
    auto dump = [&](const std::string& s) {
        if (ATrace) ALog.Dumps.push_back(s);
    };
    switch (type) {
    case RTTrPCentroid: {
        TPacketModuleCentroid& m = PacketModuleCentroid;
        m.latency = c.Get<uint16_t>();
        m.x = c.Get<double>();
        m.y = c.Get<double>();
        m.z = c.Get<double>();
        dump(m.toString());
        ASlot.centroidx = m.x;
        ASlot.centroidy = m.y;
        ASlot.centroidz = m.z;
        break;
    }
    case RTTrPQuaternion: {
        TPacketModuleQuaternion& m = PacketModuleQuaternion;
        m.latency = c.Get<uint16_t>();
        m.Qx = c.Get<double>();
        m.Qy = c.Get<double>();
        m.Qz = c.Get<double>();
        m.Qw = c.Get<double>();
        dump(m.toString());
        ASlot.quaternionx = m.Qx;
        ASlot.quaterniony = m.Qy;
        ASlot.quaternionz = m.Qz;
        ASlot.quaternionw = m.Qw;
        break;
    }
    case RTTrPEuler: {
        TPacketModuleEuler& m = PacketModuleEuler;
        m.latency = c.Get<uint16_t>();
        m.order = c.Get<uint16_t>();
        m.R1 = c.Get<double>();
        m.R2 = c.Get<double>();
        m.R3 = c.Get<double>();
        dump(m.toString());
        ASlot.eulerorder = m.order;
        ASlot.eulerr1 = m.R1;
        ASlot.eulerr2 = m.R2;
        ASlot.eulerr3 = m.R3;
        break;
    }
    case RTTrPPoint: {
        TPacketModulePointPosition& m = PacketModulePointPosition;
        m.latency = c.Get<uint16_t>();
        m.x = c.Get<double>();
        m.y = c.Get<double>();
        m.z = c.Get<double>();
        m.index = c.Get<uint8_t>();
        dump(m.toString());
        if (m.index < RTTrPMaxPoints) {
            ASlot.positionSlots |= uint32_t(1) << m.index;
            ASlot.numtrackedpositions = std::popcount(ASlot.positionSlots);
            ASlot.positionx[m.index] = m.x;
            ASlot.positiony[m.index] = m.y;
            ASlot.positionz[m.index] = m.z;
        }
        break;
    }
    case RTTrPAccVel: {
        TPacketModuleAccVel& m = PacketModuleAccVel;
        m.x = c.Get<double>();
        m.y = c.Get<double>();
        m.z = c.Get<double>();
        m.accx = c.Get<float>();
        m.accy = c.Get<float>();
        m.accz = c.Get<float>();
        m.velx = c.Get<float>();
        m.vely = c.Get<float>();
        m.velz = c.Get<float>();
        dump(m.toString());
        ASlot.accvelx = m.x;
        ASlot.accvely = m.y;
        ASlot.accvelz = m.z;
        ASlot.accvelaccx = m.accx;
        ASlot.accvelaccy = m.accy;
        ASlot.accvelaccz = m.accz;
        ASlot.accvelvelx = m.velx;
        ASlot.accvelvely = m.vely;
        ASlot.accvelvelz = m.velz;
        break;
    }
    case RTTrPTrackedAccVel: {
        TPacketModuleTrackedAccVel& m = PacketModuleTrackedAccVel;
        m.x = c.Get<double>();
        m.y = c.Get<double>();
        m.z = c.Get<double>();
        m.accx = c.Get<float>();
        m.accy = c.Get<float>();
        m.accz = c.Get<float>();
        m.velx = c.Get<float>();
        m.vely = c.Get<float>();
        m.velz = c.Get<float>();
        m.index = c.Get<uint8_t>();
        dump(m.toString());
        if (m.index < RTTrPMaxPoints) {
            const size_t i = m.index;
            ASlot.accvelSlots |= uint32_t(1) << i;
            ASlot.numtrackedaccvel = std::popcount(ASlot.accvelSlots);
            ASlot.trackedaccvelx[i] = m.x;
            ASlot.trackedaccvely[i] = m.y;
            ASlot.trackedaccvelz[i] = m.z;
            ASlot.trackedaccvelaccx[i] = m.accx;
            ASlot.trackedaccvelaccy[i] = m.accy;
            ASlot.trackedaccvelaccz[i] = m.accz;
            ASlot.trackedaccvelvelx[i] = m.velx;
            ASlot.trackedaccvelvely[i] = m.vely;
            ASlot.trackedaccvelvelz[i] = m.velz;
        }
        break;
    }
    case RTTrPZone: {
        PacketModuleZoneCollisionDetection.numofZoneSubModules = c.Get<uint8_t>();
        dump(PacketModuleZoneCollisionDetection.toString());
        break;
    }
    default:
        ALog.Messages.push_back("Invald module type");
        break;
    }
    return size;
}

TRTTrPWriter::TRTTrPWriter(uint32_t APacketID, uint32_t AContext, uint16_t AVersion)
    : FPacketID(APacketID), FContext(AContext), FVersion(AVersion) {}

void TRTTrPWriter::BeginTrackable(const std::string& AName, bool AWithTimestamp, uint32_t ATimestamp) {
    if (FBytes.empty()) FBytes.resize(RTTrPHeaderSize);
    if (FInTrackable) EndTrackable();
    FInTrackable = true;
    FTrackable = FBytes.size();
    FBytes[17] = uint8_t(FBytes[17] + 1);
    PutLE<uint8_t>(FBytes, AWithTimestamp ? RTTrPTrackableWithTimestamp : 0x01);
    PutLE<uint16_t>(FBytes, 0);
    const size_t n = std::min<size_t>(AName.size(), 255);
    PutLE<uint8_t>(FBytes, uint8_t(n));
    FBytes.insert(FBytes.end(), AName.begin(), AName.begin() + std::ptrdiff_t(n));
    if (AWithTimestamp) PutLE<uint32_t>(FBytes, ATimestamp);
    FTrackableMods = FBytes.size();
    PutLE<uint8_t>(FBytes, 0);
}

void TRTTrPWriter::EndTrackable() {
    PutU16At(FBytes, FTrackable + 1, uint16_t(FBytes.size() - FTrackable));
    FInTrackable = false;
}

void TRTTrPWriter::BeginModule(uint8_t AType) {
    FBytes[FTrackableMods] = uint8_t(FBytes[FTrackableMods] + 1);
    FModule = FBytes.size();
    PutLE<uint8_t>(FBytes, AType);
    PutLE<uint16_t>(FBytes, 0);
}

void TRTTrPWriter::EndModule() {
    PutU16At(FBytes, FModule + 1, uint16_t(FBytes.size() - FModule));
}

void TRTTrPWriter::Centroid(uint16_t ALatency, double x, double y, double z) {
    BeginModule(RTTrPCentroid);
    PutLE(FBytes, ALatency);
    PutLE(FBytes, x);
    PutLE(FBytes, y);
    PutLE(FBytes, z);
    EndModule();
}

void TRTTrPWriter::Quaternion(uint16_t ALatency, double qx, double qy, double qz, double qw) {
    BeginModule(RTTrPQuaternion);
    PutLE(FBytes, ALatency);
    for (double v : {qx, qy, qz, qw})
        PutLE(FBytes, v);
    EndModule();
}

void TRTTrPWriter::Euler(uint16_t ALatency, uint16_t AOrder, double r1, double r2, double r3) {
    BeginModule(RTTrPEuler);
    PutLE(FBytes, ALatency);
    PutLE(FBytes, AOrder);
    for (double v : {r1, r2, r3})
        PutLE(FBytes, v);
    EndModule();
}

void TRTTrPWriter::Point(uint16_t ALatency, double x, double y, double z, uint8_t AIndex) {
    BeginModule(RTTrPPoint);
    PutLE(FBytes, ALatency);
    for (double v : {x, y, z})
        PutLE(FBytes, v);
    PutLE(FBytes, AIndex);
    EndModule();
}

void TRTTrPWriter::AccVel(double x, double y, double z, float ax, float ay, float az, float vx, float vy,
                          float vz) {
    BeginModule(RTTrPAccVel);
    for (double v : {x, y, z})
        PutLE(FBytes, v);
    for (float v : {ax, ay, az, vx, vy, vz})
        PutLE(FBytes, v);
    EndModule();
}

void TRTTrPWriter::TrackedAccVel(double x, double y, double z, float ax, float ay, float az, float vx,
                                 float vy, float vz, uint8_t AIndex) {
    BeginModule(RTTrPTrackedAccVel);
    for (double v : {x, y, z})
        PutLE(FBytes, v);
    for (float v : {ax, ay, az, vx, vy, vz})
        PutLE(FBytes, v);
    PutLE(FBytes, AIndex);
    EndModule();
}

void TRTTrPWriter::Zone(uint8_t ANumZones) {
    BeginModule(RTTrPZone);
    PutLE(FBytes, ANumZones);
    EndModule();
}

void TRTTrPWriter::Module(uint8_t AType, const std::vector<uint8_t>& ABody) {
    BeginModule(AType);
    FBytes.insert(FBytes.end(), ABody.begin(), ABody.end());
    EndModule();
}

std::vector<uint8_t> TRTTrPWriter::Finish() {
    if (FBytes.empty()) FBytes.resize(RTTrPHeaderSize);
    if (FInTrackable) EndTrackable();
    std::vector<uint8_t> h;
    PutLE(h, RTTrPIntSignature);
    PutLE(h, RTTrPFltSignature);
    PutLE(h, FVersion);
    PutLE(h, FPacketID);
    PutLE<uint8_t>(h, 0);
    PutLE<uint16_t>(h, uint16_t(FBytes.size()));
    PutLE(h, FContext);
    std::copy(h.begin(), h.end(), FBytes.begin());
    std::vector<uint8_t> out = std::move(FBytes);
    FBytes.clear();
    return out;
}

} // namespace tarvo
