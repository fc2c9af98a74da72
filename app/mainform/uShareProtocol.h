#pragma once
// The wire format of the instance network (computers running the program
// that share buses, MIDI, synchro, grid, playlist, objects and global
// arrays over UDP): command names, the text form with its "$" fields, the
// binary packets (packed, little-endian), the checksum, the hexadecimal
// values and the compressed wrapper. Every reader bounds what it reads and
// allocates nothing beyond the limits it is given. Core and zlib only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/uEVT.h"

namespace tarvo {

inline constexpr uint8_t ShareProtocolVersion = 2;
inline constexpr size_t ShareNameSize = 17;        // length byte, 16 characters
inline constexpr size_t ShareSimpleSize = 18;      // name, version
inline constexpr size_t ShareMidiSize = 30;        // name, version, checksum, TMIDI
inline constexpr size_t ShareArrayHeaderSize = 84; // then the values
inline constexpr size_t ShareArrayNameLength = 40;
inline constexpr size_t ShareCompressHeaderSize = 16;
// Values of one array packet (the small-MTU form: ShareSmallPacketValues).
inline constexpr uint32_t SharePacketValues = 3584;
inline constexpr uint32_t ShareSmallPacketValues = 320;
// The factory limit of a decompressed datagram, and how much larger than its
// compressed form it may grow (at least ShareMinExpansion bytes always may).
inline constexpr size_t ShareDefaultMaxDecompressed = 16u << 20;
inline constexpr size_t ShareMaxCompressionRatio = 1024;
inline constexpr size_t ShareMinExpansion = 64u << 10;

// The checksum of the CRC fields and text digests (FNV-1a, top four bits clear).
uint64_t ShareChecksum(const void* AData, size_t ACount);

// The command name of a datagram: binary (17 bytes or more and "U" second),
// text (at most 16 of "A"-"Z", "-", "_" from a leading "U"), else "".
std::string ReadNetworkCommandName(const uint8_t* AData, size_t ASize);

// The fields of a text command: its bytes split at every "$" after the name
// (empty fields kept). Field(i) past the last one is "".
class TShareFields {
  public:
    TShareFields(const uint8_t* AData, size_t ASize);
    const std::string& Field(size_t AIndex) const;
    size_t Count() const { return FFields.size(); }

  private:
    std::vector<std::string> FFields;
};

// Values as hexadecimal text: the bytes of each float in memory order, two
// upper-case digits a byte. Reading refuses (false, AOut empty) a text that
// holds a non-hexadecimal character or more than AMaxValues values; a length
// not a multiple of 8 keeps its whole values.
std::string FloatsToHex(const float* AValues, size_t ACount);
bool HexToEVT(const std::string& AText, uint32_t AMaxValues, TEVT& AOut);

// A text command: the name, then "$" and each field.
std::vector<uint8_t> ShareTextCommand(const std::string& AName, const std::vector<std::string>& AFields);

// The binary array packet ("UBUS", "UBUSCOLOR", "UBUSTEXT", "UBUSDMX", "UARRAY").
struct TShareArrayHeader {
    std::string Command;
    std::string Name;
    uint64_t Hash = 0;
    uint64_t CRC = 0;
    uint32_t TotalSize = 0;
    uint32_t DataIndex = 0;
    bool LastPacket = false;
};
std::vector<uint8_t> ShareArrayPacket(const TShareArrayHeader& AHeader, const float* AValues, size_t ACount);
enum TShareRead { srOk, srTooShort, srBadChecksum, srTooLarge };
// Reads the header and checks the values: the checksum, and TotalSize and
// DataIndex against AMaxValues before anything is kept. The values start at
// ShareArrayHeaderSize; AValueCount of them.
TShareRead ReadShareArrayPacket(const uint8_t* AData, size_t ASize, uint32_t AMaxValues,
                                TShareArrayHeader& AHeader, size_t& AValueCount);
// The packet's values into AOut (after a successful read).
void ShareArrayValues(const uint8_t* AData, size_t AValueCount, TEVT& AOut);

std::vector<uint8_t> ShareMidiPacket(const TMIDI& AMidi);
TShareRead ReadShareMidiPacket(const uint8_t* AData, size_t ASize, TMIDI& AMidi);
std::vector<uint8_t> ShareSimplePacket(const std::string& AName);

// The compressed wrapper of a datagram (zlib, level 1).
std::vector<uint8_t> ShareCompress(const uint8_t* AData, size_t ASize);
// The datagram inside a wrapper; false (AOut empty) when the stream is
// damaged, unfinished, or would pass AMaxOut bytes or the ratio limit.
bool ShareDecompress(const uint8_t* AData, size_t ASize, size_t AMaxOut, std::vector<uint8_t>& AOut);

} // namespace tarvo
