/*
 * Builds and parses Art-Net and sACN lighting packets as plain bytes, independent of the machine's
 * byte order where fields are wider than a byte. Builders clear the whole packet before filling
 * fields, so whatever they do not set goes out as zero. Readers check size and identification
 * before they copy, limit the slot count to the bytes that arrived and zero the remaining slots.
 * Received sACN data goes through CheckSACNPacket into a TSACNData, which SACNPacketToArtNetPacket
 * turns into an Art-Net frame.
 */
#include "core/model/uLightPackets.h"

#include <algorithm>
#include <cstring>

namespace tarvo {

namespace {

constexpr uint8_t ArtNetId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
constexpr uint8_t AcnPid[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
constexpr char SourceName[] = "pendrakovist-tarvo";

// Must run before any other field is set, since it clears the packet. The op code goes low byte
// first, unlike the sACN fields: 0x1234 is stored as 0x34, 0x12.
template <class P> void Header(P& APacket, uint16_t AOpCode) {
    std::memset(&APacket, 0, sizeof APacket);
    std::memcpy(APacket.ID, ArtNetId, 8);
    reinterpret_cast<uint8_t*>(&APacket)[8] = uint8_t(AOpCode & 0xFF);
    reinterpret_cast<uint8_t*>(&APacket)[9] = uint8_t(AOpCode >> 8);
}

// Copies at most AWidth bytes and a zero after them; the zero of a text as
// wide as the field lands on the next field, which is written afterwards.
void CopyText(uint8_t* ADest, size_t AWidth, const std::string& AText) {
    // A longer text is cut to the field. One that fills it has no terminator, which FieldText
    // allows for by stopping at the width.
    const size_t n = std::min(AWidth, AText.size());
    std::memcpy(ADest, AText.data(), n);
    if (n < AWidth) ADest[n] = 0;
}

std::string FieldText(const uint8_t* AField, size_t AWidth) {
    const auto* end = std::find(AField, AField + AWidth, uint8_t(0));
    return std::string(reinterpret_cast<const char*>(AField), size_t(end - AField));
}

// High byte first, the order of every 16-bit sACN field here: 0x726E is stored as 0x72, 0x6E.
void Put16(uint8_t* AAt, uint16_t AValue) {
    AAt[0] = uint8_t(AValue >> 8);
    AAt[1] = uint8_t(AValue & 0xFF);
}

uint16_t Get16(const uint8_t* AAt) {
    return uint16_t(AAt[0] << 8 | AAt[1]);
}

void Put32(uint8_t* AAt, uint32_t AValue) {
    Put16(AAt, uint16_t(AValue >> 16));
    Put16(AAt + 2, uint16_t(AValue & 0xFFFF));
}

uint32_t Get32(const uint8_t* AAt) {
    // The cast comes before the shift so that the high half moves in unsigned 32-bit arithmetic; a
    // promoted int could overflow into its sign bit.
    return uint32_t(Get16(AAt)) << 16 | Get16(AAt + 2);
}

// Offsets of the sACN data packet.
enum : size_t {
    sPreamble = 0,
    sPostamble = 2,
    sPid = 4,
    sRootLength = 16,
    sRootVector = 18,
    sCid = 22,
    sFrameLength = 38,
    sFrameVector = 40,
    sSourceName = 44,
    sPriority = 108,
    sSequence = 111,
    sOptions = 112,
    sUniverse = 113,
    sDmpLength = 115,
    sDmpVector = 117,
    sType = 118,
    sFirstAddr = 119,
    sAddrInc = 121,
    sCount = 123,
    sStartCode = 125,
    sSlots = 126,
};

} // namespace

void TuArtNetSendPollPacket::Create() {
    Header(*this, ArtOpPoll);
    ProtVerLo = 14;
    TalkToMe = 7;
}

void TArtNetSyncPacket::Create() {
    Header(*this, ArtOpSync);
    ProtVerLo = 14;
}

void TuArtNetDMXPacket::Create() {
    Header(*this, ArtOpDmx);
    ProtVerLo = 14;
    // With LengthLo left at 0 this declares 2 * 256 = 512 slots.
    LengthHi = 2;
}

void TuArtNetDMXPacket::SetUniverseNum(int32_t APort) {
    // The low byte goes to SubUni and the next one to Net: 0x0123 gives 0x23 and 0x01. Higher bits
    // are dropped.
    SubUni = uint8_t(APort & 0xFF);
    Net = uint8_t((APort >> 8) & 0xFF);
}

std::string TMArtPollReplyPacket::GetShortName() const {
    return FieldText(ShortName, sizeof ShortName);
}

std::string TMArtPollReplyPacket::GetLongName() const {
    return FieldText(LongName, sizeof LongName);
}

void BuildArtPollReply(TMArtPollReplyPacket& AReply, uint32_t AIPAddress, uint16_t APortOut,
                       const std::string& AShortName, const std::string& AHostName) {
    Header(AReply, ArtOpPollReply);
    // The first part of the address is the lowest byte of AIPAddress, the layout IPAddressToBytes
    // produces.
    for (int i = 0; i < 4; ++i)
        AReply.IPAddress[i] = uint8_t(AIPAddress >> (8 * i));
    AReply.PortL = uint8_t(APortOut & 0xFF);
    AReply.PortH = uint8_t(APortOut >> 8);
    AReply.UbeaVersion = 7;
    CopyText(AReply.ShortName, sizeof AReply.ShortName, AShortName);
    CopyText(AReply.LongName, sizeof AReply.LongName, AShortName + " " + AHostName);
    CopyText(AReply.NodeReport, sizeof AReply.NodeReport, "Tarvo is ready");
    AReply.NumPortsH = 0;
    AReply.NumPortsL = 1;
    AReply.PortTypes[0] = 0x80;
}

uint16_t ArtNetOpCode(const uint8_t* AData, size_t ASize) {
    // The size is tested before the identifier is compared, so a short datagram is never read past
    // its end. Zero stands for null, short, foreign and unhandled packets alike.
    if (!AData || ASize < sizeof(TArtNetGenericPacket) || std::memcmp(AData, ArtNetId, 8) != 0) return 0;
    const uint16_t op = uint16_t(AData[8] | AData[9] << 8);
    switch (op) {
    case ArtOpPoll:
    case ArtOpPollReply:
    case ArtOpDmx:
    case ArtOpSync:
        return op;
    default:
        return 0;
    }
}

bool ReadArtDmx(const uint8_t* AData, size_t ASize, TuArtNetDMXPacket& AFrame) {
    if (ASize < ArtDmxHeaderSize || ArtNetOpCode(AData, ASize) != ArtOpDmx) return false;
    std::memcpy(&AFrame, AData, ArtDmxHeaderSize);
    const size_t declared = size_t(AFrame.LengthHi) << 8 | AFrame.LengthLo;
    // The sender's length is only an upper bound. If it declares 512 but 100 bytes follow the
    // header, n is 100, and the length fields are rewritten below to match.
    const size_t n = std::min({declared, ASize - ArtDmxHeaderSize, DMXSlots});
    std::memcpy(AFrame.Payload.data(), AData + ArtDmxHeaderSize, n);
    // AFrame may be reused, so slots beyond n must not keep values from an earlier frame.
    std::fill(AFrame.Payload.begin() + ptrdiff_t(n), AFrame.Payload.end(), uint8_t(0));
    AFrame.LengthHi = uint8_t(n >> 8);
    AFrame.LengthLo = uint8_t(n & 0xFF);
    return true;
}

bool ReadArtPollReply(const uint8_t* AData, size_t ASize, TMArtPollReplyPacket& AReply) {
    // A reply that ends before PortL is rejected. A longer one may still be shorter than the
    // record, and its absent fields then read as zero.
    if (ASize < offsetof(TMArtPollReplyPacket, PortL) || ArtNetOpCode(AData, ASize) != ArtOpPollReply)
        return false;
    std::memset(&AReply, 0, sizeof AReply);
    std::memcpy(&AReply, AData, std::min(ASize, sizeof AReply));
    return true;
}

int32_t BuildSACNPacket(TSACNPacket& APacket, const TSACNCid& ACid, uint16_t AUniverse, const uint8_t* AData,
                        uint8_t ASeqNumber, uint8_t APriority, uint16_t ANumSlots) {
    // Rejected arguments leave APacket untouched. ANumSlots counts the slots alone, without the
    // start code.
    if (!AData || AUniverse < 1 || AUniverse > SACNUniverseMax || ANumSlots < 1 || ANumSlots > DMXSlots)
        return -1;
    uint8_t* p = APacket.Bytes.data();
    APacket.Bytes.fill(0);
    std::memcpy(p + sCid, ACid.data(), ACid.size());
    Put16(p + sPreamble, 0x0010);
    Put16(p + sPostamble, 0);
    std::memcpy(p + sPid, AcnPid, sizeof AcnPid);
    // Each length covers the bytes from its own field to the packet's end, with 0x7 in the top
    // four bits. The packet is 126 + ANumSlots bytes long, so this field at offset 16 counts 110 +
    // ANumSlots: 512 slots give 622, stored as 0x726E. The frame length at 38 and the DMP length
    // at 115 follow the same rule with 88 and 11. Moving an offset means changing these constants
    // too.
    Put16(p + sRootLength, uint16_t(0x7000 + 110 + ANumSlots));
    Put32(p + sRootVector, 4);
    Put16(p + sFrameLength, uint16_t(0x7000 + 88 + ANumSlots));
    Put32(p + sFrameVector, 2);
    p[sPriority] = APriority;
    Put16(p + sUniverse, AUniverse);
    p[sSequence] = ASeqNumber;
    // The terminator is not copied; the cleared packet already has zeros after the name.
    std::memcpy(p + sSourceName, SourceName, sizeof SourceName - 1);
    Put16(p + sDmpLength, uint16_t(0x7000 + 11 + ANumSlots));
    p[sDmpVector] = 2;
    p[sType] = 0xA1;
    Put16(p + sFirstAddr, 0);
    Put16(p + sAddrInc, 1);
    Put16(p + sCount, uint16_t(ANumSlots + 1));
    p[sStartCode] = 0;
    std::memcpy(p + sSlots, AData, ANumSlots);
    return 0;
}

Te131_error CheckSACNPacket(const uint8_t* AData, size_t ASize, TSACNData& AOut) {
    if (!AData) return E131_ERR_NULLPTR;
    // Every fixed offset read below depends on this test. The first check that fails decides the
    // error, and AOut is not written until all have passed.
    if (ASize < SACNHeaderSize) return E131_ERR_LENGTH;
    const uint8_t* p = AData;
    if (Get16(p + sPreamble) != 0x0010) return E131_ERR_PREAMBLE_SIZE;
    if (Get16(p + sPostamble) != 0) return E131_ERR_POSTAMBLE_SIZE;
    if (std::memcmp(p + sPid, AcnPid, sizeof AcnPid) != 0) return E131_ERR_ACN_PID;
    if (Get32(p + sRootVector) != 4) return E131_ERR_VECTOR_ROOT;
    if (Get32(p + sFrameVector) != 2) return E131_ERR_VECTOR_FRAME;
    if (p[sDmpVector] != 2) return E131_ERR_VECTOR_DMP;
    if (p[sType] != 0xA1) return E131_ERR_TYPE_DMP;
    if (Get16(p + sFirstAddr) != 0) return E131_ERR_FIRST_ADDR_DMP;
    if (Get16(p + sAddrInc) != 1) return E131_ERR_ADDR_INC_DMP;
    AOut.Universe = Get16(p + sUniverse);
    AOut.Priority = p[sPriority];
    AOut.Sequence = p[sSequence];
    AOut.Options = p[sOptions];
    AOut.StartCode = p[sStartCode];
    // The count includes the start code; the slots are those that arrived.
    const size_t count = Get16(p + sCount);
    // A count of 0 is handled apart because subtracting 1 would wrap to a huge value. A count of
    // 513 with 100 bytes after the header gives 100 slots.
    const size_t n = std::min({count > 0 ? count - 1 : size_t(0), ASize - SACNHeaderSize, DMXSlots});
    AOut.SlotCount = uint16_t(n);
    std::memcpy(AOut.Slots.data(), p + sSlots, n);
    std::fill(AOut.Slots.begin() + ptrdiff_t(n), AOut.Slots.end(), uint8_t(0));
    return E131_ERR_NONE;
}

void SACNPacketToArtNetPacket(const TSACNData& AData, TuArtNetDMXPacket& AFrame) {
    // sACN universes count from 1 and Art-Net ports from 0, so universe 1 becomes port 0.
    AFrame.SetUniverseNum(int32_t(AData.Universe) - 1);
    AFrame.LengthHi = 2;
    AFrame.LengthLo = 0;
    AFrame.Payload = AData.Slots; // slots past SlotCount are 0
}

std::string FormatSACNMultiCastIP(uint16_t AUniverse) {
    // The argument counts from 0, as Art-Net ports do: 255 becomes universe 256, whose high and
    // low bytes end the address with 1 and 0.
    const uint16_t u = uint16_t(AUniverse + 1);
    return "239.255." + std::to_string(u >> 8) + "." + std::to_string(u & 0xFF);
}

uint32_t IPAddressToBytes(const std::string& AText) {
    // The added dot closes the last part, so the search below finds a dot for every part.
    const std::string t = AText + ".";
    uint32_t result = 0;
    size_t at = 0;
    for (int part = 0; part < 4 && at < t.size(); ++part) {
        const size_t dot = t.find('.', at);
        const std::string s = t.substr(at, dot - at);
        at = dot + 1;
        // A part that is empty or not a number leaves its byte 0, and the parts after it keep
        // their positions.
        if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) continue;
        uint32_t v = 0;
        // Capping at 256 keeps a long run of digits from overflowing while still marking the part
        // as out of range. Parts 1, 2, 3 and 4 give 0x04030201.
        for (char c : s)
            v = std::min<uint32_t>(v * 10 + uint32_t(c - '0'), 256);
        if (v <= 255) result |= v << (8 * part);
    }
    return result;
}

std::string BytesToIPAddress(uint32_t AValue) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        if (i) s += '.';
        // Lowest byte first, the inverse of IPAddressToBytes.
        s += std::to_string((AValue >> (8 * i)) & 0xFF);
    }
    return s;
}

} // namespace tarvo
