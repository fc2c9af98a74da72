/*
 * Builds and parses datagrams byte by byte with explicit shifts, so the layout does not depend on
 * the host's byte order. Names are padded to a fixed width, which puts each later binary field at
 * a constant offset that the readers address directly. Writers and readers therefore come in
 * pairs, and a layout change has to be made in both. The packet readers test the length before
 * touching a field and report the outcome through their return value.
 */
#include "app/mainform/uShareProtocol.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/base/uBasicUtils.h"

namespace tarvo {

namespace {

constexpr const char* CompressName = "UCOMPRESS";

// Writes exactly AMax + 1 bytes: the length, the characters, then zeros. "UMIDI" with AMax 16
// becomes the byte 5, five letters and 11 zeros. A longer name is cut, and AMax must fit the
// length byte.
void PutName(std::vector<uint8_t>& AOut, const std::string& AName, size_t AMax) {
    const size_t n = std::min(AName.size(), AMax);
    AOut.push_back(uint8_t(n));
    AOut.insert(AOut.end(), AName.begin(), AName.begin() + std::ptrdiff_t(n));
    AOut.insert(AOut.end(), AMax - n, 0);
}

std::string GetName(const uint8_t* AData, size_t AMax) {
    // The length byte comes from the network, so it is capped: 200 with AMax 16 still reads 16
    // characters. The caller must have AMax + 1 readable bytes.
    const size_t n = std::min<size_t>(AData[0], AMax);
    return std::string(reinterpret_cast<const char*>(AData + 1), n);
}

template <class T> void PutLE(std::vector<uint8_t>& AOut, T V) {
    for (size_t i = 0; i < sizeof(T); ++i)
        AOut.push_back(uint8_t(uint64_t(V) >> (8 * i)));
}

template <class T> T GetLE(const uint8_t* AData) {
    uint64_t v = 0;
    // Widened before the shift, because a byte promoted to int could not be shifted by 32 or more.
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= uint64_t(AData[i]) << (8 * i);
    return T(v);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool NameChar(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

} // namespace

uint64_t ShareChecksum(const void* AData, size_t ACount) {
    // HashBuffer counts in Integer; a datagram never comes near that.
    return uint64_t(HashBuffer(AData, int32_t(std::min<size_t>(ACount, INT32_MAX))));
}

std::string ReadNetworkCommandName(const uint8_t* AData, size_t ASize) {
    if (!AData || ASize == 0) return "";
    // A binary name starts with its length, which moves the "U" to the second byte; a text command
    // has it first. A compressed wrapper is recognised here too: its name record lacks the 17th
    // byte, but its length of 9 never reaches that far.
    if (ASize >= ShareNameSize && AData[1] == 'U') return GetName(AData, ShareNameSize - 1);
    if (AData[0] != 'U') return "";
    size_t n = 0;
    while (n < ASize && n < ShareNameSize - 1 && NameChar(AData[n]))
        ++n;
    return std::string(reinterpret_cast<const char*>(AData), n);
}

TShareFields::TShareFields(const uint8_t* AData, size_t ASize) {
    const char* p = reinterpret_cast<const char*>(AData);
    const char* end = p + ASize;
    // What stands before the first "$" is the command name and is skipped. "NAME$5$$7" gives "5",
    // "" and "7"; a closing "$" adds one more empty field, and a text without "$" has none.
    const char* at = std::find(p, end, '$');
    while (at != end) {
        const char* next = std::find(at + 1, end, '$');
        FFields.emplace_back(at + 1, next);
        at = next;
    }
}

const std::string& TShareFields::Field(size_t AIndex) const {
    // The result is a reference, so the missing field needs a string that outlives the call.
    static const std::string none;
    return AIndex < FFields.size() ? FFields[AIndex] : none;
}

std::string FloatsToHex(const float* AValues, size_t ACount) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(ACount * 8);
    for (size_t i = 0; i < ACount; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &AValues[i], 4);
        for (int b = 0; b < 4; ++b) {
            // Lowest byte first: 1.0 has the bits 3F800000 and is written "0000803F".
            const uint8_t byte = uint8_t(bits >> (8 * b));
            s += digits[byte >> 4];
            s += digits[byte & 15];
        }
    }
    return s;
}

bool HexToEVT(const std::string& AText, uint32_t AMaxValues, TEVT& AOut) {
    const size_t n = AText.size() / 8;
    // All characters are checked before the first value is stored, so HexDigit cannot return -1 in
    // the loop below. A text of 20 digits gives two values; its last four digits are checked but
    // dropped.
    if (n > AMaxValues || std::any_of(AText.begin(), AText.end(), [](char c) { return HexDigit(c) < 0; })) {
        AOut.setLen(0);
        return false;
    }
    AOut.setLen(int32_t(n));
    for (size_t i = 0; i < n; ++i) {
        uint32_t bits = 0;
        for (size_t b = 0; b < 4; ++b) {
            const size_t at = i * 8 + b * 2;
            bits |= uint32_t(HexDigit(AText[at]) << 4 | HexDigit(AText[at + 1])) << (8 * b);
        }
        AOut.SetRawCell(int32_t(i), bits);
    }
    return true;
}

std::vector<uint8_t> ShareTextCommand(const std::string& AName, const std::vector<std::string>& AFields) {
    std::vector<uint8_t> out(AName.begin(), AName.end());
    for (const std::string& f : AFields) {
        out.push_back('$');
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// The header is 17 bytes of command, 1 of version, 41 of name, 8 of hash, 8 of checksum, 4 of
// total, 4 of index and 1 flag, 84 in all. AHeader.CRC is ignored, as the checksum is computed
// here.
std::vector<uint8_t> ShareArrayPacket(const TShareArrayHeader& AHeader, const float* AValues, size_t ACount) {
    std::vector<uint8_t> out;
    out.reserve(ShareArrayHeaderSize + 4 * ACount);
    PutName(out, AHeader.Command, ShareNameSize - 1);
    out.push_back(ShareProtocolVersion);
    PutName(out, AHeader.Name, ShareArrayNameLength);
    PutLE<uint64_t>(out, AHeader.Hash);
    // The checksum sits in front of the values it covers, so zeros hold its place until the values
    // are written. The header itself is not covered.
    const size_t crcAt = out.size();
    PutLE<uint64_t>(out, 0);
    PutLE<uint32_t>(out, AHeader.TotalSize);
    PutLE<uint32_t>(out, AHeader.DataIndex);
    out.push_back(AHeader.LastPacket ? 1 : 0);
    for (size_t i = 0; i < ACount; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &AValues[i], 4);
        PutLE<uint32_t>(out, bits);
    }
    const uint64_t crc = ShareChecksum(out.data() + ShareArrayHeaderSize, out.size() - ShareArrayHeaderSize);
    for (size_t i = 0; i < 8; ++i)
        out[crcAt + i] = uint8_t(crc >> (8 * i));
    return out;
}

TShareRead ReadShareArrayPacket(const uint8_t* AData, size_t ASize, uint32_t AMaxValues,
                                TShareArrayHeader& AHeader, size_t& AValueCount) {
    AValueCount = 0;
    if (!AData || ASize < ShareArrayHeaderSize) return srTooShort;
    // The header is filled in before the checks below. After srTooLarge or srBadChecksum it holds
    // only what the datagram claimed, while AValueCount stays 0.
    AHeader.Command = GetName(AData, ShareNameSize - 1);
    AHeader.Name = GetName(AData + 18, ShareArrayNameLength);
    AHeader.Hash = GetLE<uint64_t>(AData + 59);
    AHeader.CRC = GetLE<uint64_t>(AData + 67);
    AHeader.TotalSize = GetLE<uint32_t>(AData + 75);
    AHeader.DataIndex = GetLE<uint32_t>(AData + 79);
    AHeader.LastPacket = AData[83] != 0;
    // Whole values only; one to three spare bytes are not counted, though the checksum includes
    // them. In the test below DataIndex is compared with TotalSize first, so the subtraction
    // cannot wrap: a total of 1000 with index 960 leaves room for 40 values.
    const size_t n = (ASize - ShareArrayHeaderSize) / 4;
    // The series must fit the limit and hold this packet, before anything is kept.
    if (AHeader.TotalSize > AMaxValues || AHeader.DataIndex > AHeader.TotalSize ||
        n > AHeader.TotalSize - AHeader.DataIndex)
        return srTooLarge;
    if (ShareChecksum(AData + ShareArrayHeaderSize, ASize - ShareArrayHeaderSize) != AHeader.CRC)
        return srBadChecksum;
    AValueCount = n;
    return srOk;
}

// Checks nothing itself: AValueCount must come from a read that returned srOk. The values go to
// cells 0 onwards, so placing them at DataIndex is up to the caller.
void ShareArrayValues(const uint8_t* AData, size_t AValueCount, TEVT& AOut) {
    AOut.setLen(int32_t(AValueCount));
    for (size_t i = 0; i < AValueCount; ++i)
        AOut.SetRawCell(int32_t(i), GetLE<uint32_t>(AData + ShareArrayHeaderSize + 4 * i));
}

std::vector<uint8_t> ShareMidiPacket(const TMIDI& AMidi) {
    std::vector<uint8_t> out;
    PutName(out, "UMIDI", ShareNameSize - 1);
    out.push_back(ShareProtocolVersion);
    const uint8_t bytes[4] = {AMidi.Channel, AMidi.Msg, AMidi.Data1, AMidi.Data2};
    PutLE<uint64_t>(out, ShareChecksum(bytes, 4));
    out.insert(out.end(), bytes, bytes + 4);
    return out;
}

TShareRead ReadShareMidiPacket(const uint8_t* AData, size_t ASize, TMIDI& AMidi) {
    if (!AData || ASize < ShareMidiSize) return srTooShort;
    // The checksum is at 18, after name and version, and the four MIDI bytes at 26. AMidi is
    // written only once they match; bytes beyond the 30th are ignored.
    if (ShareChecksum(AData + 26, 4) != GetLE<uint64_t>(AData + 18)) return srBadChecksum;
    AMidi = TMIDI{AData[26], AData[27], AData[28], AData[29]};
    return srOk;
}

std::vector<uint8_t> ShareSimplePacket(const std::string& AName) {
    std::vector<uint8_t> out;
    PutName(out, AName, ShareNameSize - 1);
    out.push_back(ShareProtocolVersion);
    return out;
}

std::vector<uint8_t> ShareCompress(const uint8_t* AData, size_t ASize) {
    std::vector<uint8_t> out;
    PutName(out, CompressName, ShareNameSize - 1);
    // PutName wrote 17 bytes. The name takes 10 of them with its length, so the cut loses only
    // padding.
    out.resize(ShareCompressHeaderSize); // the first 16 bytes of the name record
    // n goes in as the room available, here the worst case, and comes back as the size used, to
    // which the buffer is then trimmed. A failure gives an empty vector.
    uLongf n = compressBound(uLong(ASize));
    out.resize(ShareCompressHeaderSize + n);
    if (compress2(out.data() + ShareCompressHeaderSize, &n, AData, uLong(ASize), 1) != Z_OK) return {};
    out.resize(ShareCompressHeaderSize + n);
    return out;
}

bool ShareDecompress(const uint8_t* AData, size_t ASize, size_t AMaxOut, std::vector<uint8_t>& AOut) {
    AOut.clear();
    if (!AData || ASize <= ShareCompressHeaderSize) return false;
    const size_t in = ASize - ShareCompressHeaderSize;
    // 10 compressed bytes may grow to 64 KiB, since 10 × 1024 is below the minimum; 1000 bytes may
    // grow to 1,024,000. AMaxOut caps both.
    const size_t limit = std::min(AMaxOut, std::max(ShareMinExpansion, in * ShareMaxCompressionRatio));
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(AData + ShareCompressHeaderSize);
    z.avail_in = uInt(in);
    // Grown a step at a time, never past the limit.
    AOut.resize(std::min(limit, std::max<size_t>(in * 4, 16u << 10)));
    z.next_out = AOut.data();
    z.avail_out = uInt(AOut.size());
    int rc = Z_OK;
    for (;;) {
        rc = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR only means that no progress was possible, which a larger output buffer may
        // cure, so it does not end the loop here.
        if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR)) break;
        if (z.avail_out == 0) {
            if (AOut.size() >= limit) break; // would pass the limit
            const size_t used = z.total_out;
            AOut.resize(std::min(limit, AOut.size() * 2));
            // The resize may have moved the buffer, so the write position is rebuilt from the
            // number of bytes already produced.
            z.next_out = AOut.data() + used;
            z.avail_out = uInt(AOut.size() - used);
            continue;
        }
        // The whole input was handed over at once. With output room left, running dry means that
        // the stream was cut short.
        if (z.avail_in == 0 || rc == Z_BUF_ERROR) break; // ended unfinished
    }
    const bool ok = rc == Z_STREAM_END;
    const size_t total = z.total_out;
    inflateEnd(&z);
    if (!ok) {
        AOut.clear();
        AOut.shrink_to_fit();
        return false;
    }
    AOut.resize(total);
    return true;
}

} // namespace tarvo
