#pragma once
// The light-network packets: ArtPoll, ArtPollReply, ArtDmx and ArtSync of
// Art-Net, and the sACN data packet. The Art-Net records are byte-for-byte
// the wire layout (every field a byte, so no alignment and no byte order
// question); the sACN packet is built into a byte record and read into a
// decoded record of its own, so a received packet is never rewritten.
//
// Every reader takes the received byte count and reads nothing beyond it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo {

inline constexpr uint16_t ArtOpPoll = 0x2000;
inline constexpr uint16_t ArtOpPollReply = 0x2100;
inline constexpr uint16_t ArtOpDmx = 0x5000;
inline constexpr uint16_t ArtOpSync = 0x5200;
inline constexpr size_t ArtDmxHeaderSize = 18;
inline constexpr size_t DMXSlots = 512;
// The largest universe Art-Net carries: its port address has 15 bits.
inline constexpr int32_t ArtNetUniverseMax = 32767;

struct TArtNetGenericPacket {
    uint8_t ID[8];
    uint8_t OptCodeLo, OptCodeHi;
};

struct TuArtNetSendPollPacket {
    uint8_t ID[8];
    uint8_t OptCodeLo, OptCodeHi;
    uint8_t ProtVerHi, ProtVerLo, TalkToMe, Pad;
    void Create();
};

struct TArtNetSyncPacket {
    uint8_t ID[8];
    uint8_t OptCodeLo, OptCodeHi;
    uint8_t ProtVerHi, ProtVerLo, aux1, aux2;
    void Create();
};

using TDMXByteArray = std::array<uint8_t, DMXSlots>;

// The DMX frame of the whole light subsystem.
struct TuArtNetDMXPacket {
    uint8_t ID[8];
    uint8_t OptCodeLo, OptCodeHi;
    uint8_t ProtVerHi, ProtVerLo;
    uint8_t Sequence, Physical;
    uint8_t SubUni, Net;
    uint8_t LengthHi, LengthLo;
    TDMXByteArray Payload;

    // Zeroes the record and writes the header of a 512-slot frame.
    void Create();
    void SetUniverseNum(int32_t APort);
    int32_t GetUniverseNum() const { return Net * 256 + SubUni; }
    int32_t GetSize() const { return LengthHi * 256 + LengthLo; }
};

struct TMArtPollReplyPacket {
    uint8_t ID[8];
    uint8_t OpCodeLo, OpCodeHi;
    uint8_t IPAddress[4];
    uint8_t PortL, PortH;
    uint8_t VersInfoH, VersInfoL, SubSwitchH, SubSwitchL, OemH, OemL;
    uint8_t UbeaVersion, Status;
    uint8_t EstaMan[2];
    uint8_t ShortName[18];
    uint8_t LongName[64];
    uint8_t NodeReport[64];
    uint8_t NumPortsH, NumPortsL;
    uint8_t PortTypes[4], GoodInput[4], GoodOutput[4], Swin[4], Swout[4];
    uint8_t SwVideo, SwMacro, SwRemote;
    uint8_t Reserved27, Reserved28, Reserved29;
    uint8_t Style;
    uint8_t MACAddress[6];
    uint8_t Filler[33];

    // ShortName and LongName up to their first zero byte.
    std::string GetShortName() const;
    std::string GetLongName() const;
};

static_assert(sizeof(TuArtNetSendPollPacket) == 14);
static_assert(sizeof(TArtNetSyncPacket) == 14);
static_assert(sizeof(TuArtNetDMXPacket) == 530);
static_assert(sizeof(TMArtPollReplyPacket) == 240);

// The reply this computer sends to an ArtPoll. AIPAddress: four bytes, first
// number in the lowest byte (IPAddressToBytes).
void BuildArtPollReply(TMArtPollReplyPacket& AReply, uint32_t AIPAddress, uint16_t APortOut,
                       const std::string& AShortName, const std::string& AHostName);

// The opcode of an Art-Net datagram (0x2000, 0x2100, 0x5000, 0x5200), or 0
// when it is none of them or not Art-Net.
uint16_t ArtNetOpCode(const uint8_t* AData, size_t ASize);
// A received ArtDmx as a frame: at least its 18-byte header; its length is
// the smaller of the declared and the received slot counts, slots past it 0.
bool ReadArtDmx(const uint8_t* AData, size_t ASize, TuArtNetDMXPacket& AFrame);
// A received ArtPollReply: at least up to its address; missing bytes read 0.
bool ReadArtPollReply(const uint8_t* AData, size_t ASize, TMArtPollReplyPacket& AReply);

// ---- sACN ----
inline constexpr size_t SACNPacketSize = 638;
inline constexpr size_t SACNHeaderSize = 126; // up to and with the start code
inline constexpr int32_t SACNUniverseMax = 63999;

struct TSACNPacket {
    std::array<uint8_t, SACNPacketSize> Bytes{};
};

enum Te131_error : int32_t {
    E131_ERR_NONE = 0,
    E131_ERR_NULLPTR = 1,
    E131_ERR_PREAMBLE_SIZE = 2,
    E131_ERR_POSTAMBLE_SIZE = 3,
    E131_ERR_ACN_PID = 4,
    E131_ERR_VECTOR_ROOT = 5,
    E131_ERR_VECTOR_FRAME = 6,
    E131_ERR_VECTOR_DMP = 7,
    E131_ERR_TYPE_DMP = 8,
    E131_ERR_FIRST_ADDR_DMP = 9,
    E131_ERR_ADDR_INC_DMP = 10,
    // Shorter than the header up to the start code.
    E131_ERR_LENGTH = 11,
};

// A checked sACN data packet.
struct TSACNData {
    uint16_t Universe = 0;
    uint8_t Priority = 0, Sequence = 0, Options = 0, StartCode = 0;
    uint16_t SlotCount = 0; // slots received, at most 512
    TDMXByteArray Slots{};
};

using TSACNCid = std::array<uint8_t, 16>;

// 0 after filling APacket; -1, APacket untouched, for a universe outside
// 1..63999, a slot count outside 1..512 or no data.
int32_t BuildSACNPacket(TSACNPacket& APacket, const TSACNCid& ACid, uint16_t AUniverse, const uint8_t* AData,
                        uint8_t ASeqNumber, uint8_t APriority, uint16_t ANumSlots);
// The first failed test in the order of the error values; on success AOut
// holds the packet's fields.
Te131_error CheckSACNPacket(const uint8_t* AData, size_t ASize, TSACNData& AOut);
// A checked packet as a frame: sACN universe s becomes universe s - 1.
void SACNPacketToArtNetPacket(const TSACNData& AData, TuArtNetDMXPacket& AFrame);

// "239.255.h.l" of sACN universe AUniverse + 1.
std::string FormatSACNMultiCastIP(uint16_t AUniverse);

// Dotted text to four bytes, first number in the lowest byte; a part that is
// not a number from 0 to 255, and a missing part, gives 0.
uint32_t IPAddressToBytes(const std::string& AText);
std::string BytesToIPAddress(uint32_t AValue);

} // namespace tarvo
