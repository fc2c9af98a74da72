#pragma once
// PosiStageNet datagrams: chunk headers, the tracker record, the decoder that
// keeps a tracker list up to date from info and data packets, and an encoder
// of the same chunks.
//
// Bounds: a chunk header or a chunk that runs past its parent (the datagram
// for the root), or a chunk shorter than the fields read from it, refuses the
// whole datagram (TPsnResult::Refused); the list given to Read may then be
// half-updated, so callers parse a copy and keep it only when Read accepts.
// Names are cut at 255 bytes and read as UTF-8.
//
// Threads: none of its own; a TPsnParser and its list belong to one thread at
// a time. No Qt, no module.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

inline constexpr uint16_t PsnDataPacketId = 0x6755, PsnInfoPacketId = 0x6756;
inline constexpr size_t PsnNameLimit = 255;

struct TFloat3 {
    float X = 0, Y = 0, Z = 0;
};

enum TuTrackerData : uint8_t { tdPos = 0, tdSpeed = 1, tdOri = 2, tdAccel = 3, tdstatus = 4, tdTrgtPos = 5 };
// Bit n for TuTrackerData n.
using TuTrackerDataSet = uint8_t;

struct TuTracker {
    uint16_t id = 0;
    std::string name;
    TuTrackerDataSet dataset = 0;
    TFloat3 pos, speed, ori, accel, trgtpos;
    float status = 0;
    uint64_t timestamp = 0;
    bool Has(TuTrackerData D) const { return (dataset >> D) & 1; }
    std::string toString() const;
};

struct TuPosistageNetChunkHeader {
    uint16_t id = 0, other = 0;
    uint16_t getDataLen() const { return other & 0x7FFF; }
    bool getHasSubChunk() const { return (other & 0x8000) != 0; }
};

struct TuPosistageNetPacketHeader {
    uint64_t timestamp_usec = 0;
    uint8_t version_high = 2, version_low = 0, frame_id = 0, frame_packet_count = 1;
    std::string toString() const;
};

enum class TPsnResult { Info, Data, Refused };
inline constexpr const char* PsnRefusalText = "Invald PosiStageNet Packet format";

// Position of the tracker with that id, -1 when absent (first match).
int32_t IndexOfTracker(const std::vector<TuTracker>& AList, uint16_t AId);

class TPsnParser {
  public:
    TuPosistageNetPacketHeader PacketHeader; // of the last packet read

    // One datagram into ATrackers; with ATrace the dumps go to ADumps.
    TPsnResult Read(const uint8_t* AData, size_t ASize, bool ATrace, std::vector<TuTracker>& ATrackers,
                    std::vector<std::string>& ADumps);

  private:
    struct TChunk;
    bool ParsePacket(bool AInfo, const uint8_t* p, const uint8_t* end, bool ATrace,
                     std::vector<TuTracker>& ATrackers, std::vector<std::string>& ADumps);
    bool ParseInfoTrackerList(const uint8_t* p, const uint8_t* end, std::vector<TuTracker>& ATrackers);
    bool ParseDataTrackerList(const uint8_t* p, const uint8_t* end, bool ATrace,
                              std::vector<TuTracker>& ATrackers, std::vector<std::string>& ADumps);
    bool ParseTrackerData(TuTracker& ATracker, const uint8_t* p, const uint8_t* end);
    // The frame whose info packets add up (-1: none); the frame's tracker list
    // is emptied only by its first packet.
    int32_t FInfoFrame = -1;
    bool FInfoHeaderSeen = false;
};

// The encoder: one info or data packet per call.
struct TPsnInfoTracker {
    uint16_t id = 0;
    std::string name;
};
std::vector<uint8_t> PsnInfoPacket(const TuPosistageNetPacketHeader& AHeader, const std::string& ASystemName,
                                   const std::vector<TPsnInfoTracker>& ATrackers);
// Each tracker's fields whose data-set bits are set, and its timestamp when not 0.
std::vector<uint8_t> PsnDataPacket(const TuPosistageNetPacketHeader& AHeader,
                                   const std::vector<TuTracker>& ATrackers);

// Chunk writing for packets of any shape: Begin returns the header's offset,
// End fills in the data length (and the sub-chunk bit).
size_t PsnBeginChunk(std::vector<uint8_t>& B, uint16_t AId);
void PsnEndChunk(std::vector<uint8_t>& B, size_t AAt, bool AHasSubChunks);

} // namespace tarvo
