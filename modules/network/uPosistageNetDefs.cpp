// The PosiStageNet decoder walks chunks by their declared data lengths, each
// kept inside its parent; the writer nests the same chunks.
#include "modules/network/uPosistageNetDefs.h"

#include <string_view>

#include "core/base/uStringsUtils.h"
#include "modules/network/uWireBytes.h"

namespace tarvo {

namespace {

// The chunk at c.P: its header and data, or false when either runs past c.End.
bool NextChunk(TWireCursor& c, TuPosistageNetChunkHeader& h, TWireCursor& data) {
    if (!c.Has(4)) return false;
    h.id = c.Get<uint16_t>();
    h.other = c.Get<uint16_t>();
    if (!c.Has(h.getDataLen())) return false;
    data = {c.P, c.P + h.getDataLen()};
    c.P += h.getDataLen();
    return true;
}

bool ReadFloat3(TWireCursor& c, TFloat3& v) {
    if (!c.Has(12)) return false;
    v.X = c.Get<float>();
    v.Y = c.Get<float>();
    v.Z = c.Get<float>();
    return true;
}

std::string ReadName(const TWireCursor& c) {
    const size_t n = std::min(size_t(c.End - c.P), PsnNameLimit);
    return UTF16ToUTF8(UTF8ToUTF16(std::string_view(reinterpret_cast<const char*>(c.P), n)));
}

void AddTracker(std::vector<TuTracker>& L, uint16_t AId) {
    L.emplace_back();
    L.back().id = AId;
}

} // namespace

std::string TuPosistageNetPacketHeader::toString() const {
    return DumpFormat("    Packet Header : timestamp=%llu, version=%d%d, frameid=%d, packetcount=%d",
                      static_cast<unsigned long long>(timestamp_usec), int(version_high), int(version_low),
                      int(frame_id), int(frame_packet_count));
}

std::string TuTracker::toString() const {
    std::string s = DumpFormat("tracker: name=%s, id=%d", name.c_str(), int(id));
    auto xyz = [&](TuTrackerData d, const char* label, const TFloat3& v) {
        if (Has(d))
            s += DumpFormat("/n  %s: x=%.2f, y=%.2f, z=%.2f", label, double(v.X), double(v.Y), double(v.Z));
    };
    xyz(tdPos, "pos", pos);
    xyz(tdSpeed, "speed", speed);
    xyz(tdOri, "ori", ori);
    xyz(tdAccel, "accel", accel);
    xyz(tdTrgtPos, "tdtrgtpos", trgtpos);
    if (Has(tdstatus)) s += DumpFormat("/n  status=%.2f", double(status));
    return s;
}

int32_t IndexOfTracker(const std::vector<TuTracker>& AList, uint16_t AId) {
    for (size_t i = 0; i < AList.size(); ++i)
        if (AList[i].id == AId) return int32_t(i);
    return -1;
}

TPsnResult TPsnParser::Read(const uint8_t* AData, size_t ASize, bool ATrace,
                            std::vector<TuTracker>& ATrackers, std::vector<std::string>& ADumps) {
    if (AData == nullptr) return TPsnResult::Refused;
    TWireCursor c{AData, AData + ASize};
    TuPosistageNetChunkHeader root;
    TWireCursor data{};
    if (!NextChunk(c, root, data)) return TPsnResult::Refused;
    if (root.id != PsnInfoPacketId && root.id != PsnDataPacketId) return TPsnResult::Refused;
    const bool info = root.id == PsnInfoPacketId;
    if (!ParsePacket(info, data.P, data.End, ATrace, ATrackers, ADumps)) return TPsnResult::Refused;
    return info ? TPsnResult::Info : TPsnResult::Data;
}

bool TPsnParser::ParsePacket(bool AInfo, const uint8_t* p, const uint8_t* end, bool ATrace,
                             std::vector<TuTracker>& ATrackers, std::vector<std::string>& ADumps) {
    TWireCursor c{p, end};
    FInfoHeaderSeen = false;
    while (c.P < c.End) {
        TuPosistageNetChunkHeader h;
        TWireCursor d{};
        if (!NextChunk(c, h, d)) return false;
        if (h.id == 0) {
            if (!d.Has(12)) return false;
            PacketHeader.timestamp_usec = d.Get<uint64_t>();
            PacketHeader.version_high = d.Get<uint8_t>();
            PacketHeader.version_low = d.Get<uint8_t>();
            PacketHeader.frame_id = d.Get<uint8_t>();
            PacketHeader.frame_packet_count = d.Get<uint8_t>();
            FInfoHeaderSeen = AInfo;
            if (ATrace) ADumps.push_back(PacketHeader.toString());
        } else if (AInfo && h.id == 2) {
            if (!ParseInfoTrackerList(d.P, d.End, ATrackers)) return false;
        } else if (!AInfo && h.id == 1) {
            if (!ParseDataTrackerList(d.P, d.End, ATrace, ATrackers, ADumps)) return false;
        }
        // Any other chunk (the system name among them) is skipped by its length.
    }
    return true;
}

bool TPsnParser::ParseInfoTrackerList(const uint8_t* p, const uint8_t* end,
                                      std::vector<TuTracker>& ATrackers) {
    // The packets of one split frame add up; any other info packet replaces the list.
    const bool split = FInfoHeaderSeen && PacketHeader.frame_packet_count > 1;
    const bool sameFrame = split && FInfoFrame == PacketHeader.frame_id;
    if (!sameFrame) ATrackers.clear();
    FInfoFrame = split ? PacketHeader.frame_id : -1;
    TWireCursor c{p, end};
    while (c.P < c.End) {
        TuPosistageNetChunkHeader h;
        TWireCursor d{};
        if (!NextChunk(c, h, d)) return false;
        int32_t i = sameFrame ? IndexOfTracker(ATrackers, h.id) : -1;
        if (i < 0) {
            AddTracker(ATrackers, h.id);
            i = int32_t(ATrackers.size()) - 1;
        }
        while (d.P < d.End) {
            TuPosistageNetChunkHeader s;
            TWireCursor n{};
            if (!NextChunk(d, s, n)) return false;
            if (s.id == 0) ATrackers[size_t(i)].name = ReadName(n);
        }
    }
    return true;
}

bool TPsnParser::ParseDataTrackerList(const uint8_t* p, const uint8_t* end, bool ATrace,
                                      std::vector<TuTracker>& ATrackers, std::vector<std::string>& ADumps) {
    TWireCursor c{p, end};
    while (c.P < c.End) {
        TuPosistageNetChunkHeader h;
        TWireCursor d{};
        if (!NextChunk(c, h, d)) return false;
        int32_t i = IndexOfTracker(ATrackers, h.id);
        if (i < 0) {
            AddTracker(ATrackers, h.id);
            i = int32_t(ATrackers.size()) - 1;
        }
        TuTracker& t = ATrackers[size_t(i)];
        if (!ParseTrackerData(t, d.P, d.End)) return false;
        if (ATrace) ADumps.push_back(t.toString());
    }
    return true;
}

bool TPsnParser::ParseTrackerData(TuTracker& T, const uint8_t* p, const uint8_t* end) {
    TWireCursor c{p, end};
    while (c.P < c.End) {
        TuPosistageNetChunkHeader h;
        TWireCursor d{};
        if (!NextChunk(c, h, d)) return false;
        TFloat3* target = nullptr;
        TuTrackerData bit = tdPos;
        switch (h.id) {
        case 0:
            target = &T.pos, bit = tdPos;
            break;
        case 1:
            target = &T.speed, bit = tdSpeed;
            break;
        case 2:
            target = &T.ori, bit = tdOri;
            break;
        case 4:
            target = &T.accel, bit = tdAccel;
            break;
        case 5:
            target = &T.trgtpos, bit = tdTrgtPos;
            break;
        case 3:
            if (!d.Has(4)) return false;
            T.status = d.Get<float>();
            T.dataset |= uint8_t(1u << tdstatus);
            continue;
        case 6:
            if (!d.Has(8)) return false;
            T.timestamp = d.Get<uint64_t>();
            continue;
        default:
            continue;
        }
        if (!ReadFloat3(d, *target)) return false;
        T.dataset |= uint8_t(1u << bit);
    }
    return true;
}

size_t PsnBeginChunk(std::vector<uint8_t>& B, uint16_t AId) {
    const size_t at = B.size();
    PutLE<uint16_t>(B, AId);
    PutLE<uint16_t>(B, 0);
    return at;
}

void PsnEndChunk(std::vector<uint8_t>& B, size_t AAt, bool AHasSubChunks) {
    const size_t len = std::min<size_t>(B.size() - AAt - 4, 0x7FFF);
    PutU16At(B, AAt + 2, uint16_t(len | (AHasSubChunks ? 0x8000 : 0)));
}

namespace {

void PutHeaderChunk(std::vector<uint8_t>& B, const TuPosistageNetPacketHeader& H) {
    const size_t at = PsnBeginChunk(B, 0);
    PutLE(B, H.timestamp_usec);
    for (uint8_t v : {H.version_high, H.version_low, H.frame_id, H.frame_packet_count})
        PutLE(B, v);
    PsnEndChunk(B, at, false);
}

void PutBytesChunk(std::vector<uint8_t>& B, uint16_t AId, const std::string& AText) {
    const size_t at = PsnBeginChunk(B, AId);
    B.insert(B.end(), AText.begin(), AText.end());
    PsnEndChunk(B, at, false);
}

} // namespace

std::vector<uint8_t> PsnInfoPacket(const TuPosistageNetPacketHeader& AHeader, const std::string& ASystemName,
                                   const std::vector<TPsnInfoTracker>& ATrackers) {
    std::vector<uint8_t> b;
    const size_t root = PsnBeginChunk(b, PsnInfoPacketId);
    PutHeaderChunk(b, AHeader);
    PutBytesChunk(b, 1, ASystemName);
    const size_t list = PsnBeginChunk(b, 2);
    for (const TPsnInfoTracker& t : ATrackers) {
        const size_t at = PsnBeginChunk(b, t.id);
        PutBytesChunk(b, 0, t.name);
        PsnEndChunk(b, at, true);
    }
    PsnEndChunk(b, list, true);
    PsnEndChunk(b, root, true);
    return b;
}

std::vector<uint8_t> PsnDataPacket(const TuPosistageNetPacketHeader& AHeader,
                                   const std::vector<TuTracker>& ATrackers) {
    std::vector<uint8_t> b;
    const size_t root = PsnBeginChunk(b, PsnDataPacketId);
    PutHeaderChunk(b, AHeader);
    const size_t list = PsnBeginChunk(b, 1);
    for (const TuTracker& t : ATrackers) {
        const size_t at = PsnBeginChunk(b, t.id);
        auto xyz = [&](TuTrackerData d, uint16_t id, const TFloat3& v) {
            if (!t.Has(d)) return;
            const size_t c = PsnBeginChunk(b, id);
            for (float f : {v.X, v.Y, v.Z})
                PutLE(b, f);
            PsnEndChunk(b, c, false);
        };
        xyz(tdPos, 0, t.pos);
        xyz(tdSpeed, 1, t.speed);
        xyz(tdOri, 2, t.ori);
        if (t.Has(tdstatus)) {
            const size_t c = PsnBeginChunk(b, 3);
            PutLE(b, t.status);
            PsnEndChunk(b, c, false);
        }
        xyz(tdAccel, 4, t.accel);
        xyz(tdTrgtPos, 5, t.trgtpos);
        if (t.timestamp != 0) {
            const size_t c = PsnBeginChunk(b, 6);
            PutLE(b, t.timestamp);
            PsnEndChunk(b, c, false);
        }
        PsnEndChunk(b, at, true);
    }
    PsnEndChunk(b, list, true);
    PsnEndChunk(b, root, true);
    return b;
}

} // namespace tarvo
