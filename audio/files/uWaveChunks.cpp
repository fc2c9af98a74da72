/*
 * Locates the sample bytes and the stated format of WAV and AIFF files through a caller's read
 * function, without holding a file handle or any state between calls. WalkWave and WalkAIFF both
 * reset the layout, check the outer form, then step from chunk header to chunk header with
 * ReadHeader. When the steps do not lead to the samples, ScanFor searches for the header byte by
 * byte. Both end in BoundData, so the byte count stays within the file. A false return may leave
 * the layout partly filled.
 */
#include "audio/files/uWaveChunks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/uEndians.h"

namespace tarvo {

namespace {

// The id keeps its file byte order, to compare with FourCC, and only the size depends on the
// format's endianness. Fewer than 8 bytes left counts as the end.
bool ReadHeader(const TReadAt& readAt, int64_t pos, RiffChunkHeader& h, bool bigEndian) {
    uint8_t b[8];
    if (readAt(pos, b, 8) < 8) return false;
    std::memcpy(&h.ckID, b, 4);
    h.ckSize = bigEndian ? ReadBE32(b + 4) : ReadLE32(b + 4);
    return true;
}

// The first position at or after from where the four bytes id stand; -1 when none.
int64_t ScanFor(const TReadAt& readAt, int64_t from, int64_t fileSize, uint32_t id) {
    constexpr int64_t Window = 65536;
    // Three bytes more than the step let an id that straddles two windows be found: one starting
    // at 65534 ends at 65537, still inside the first buffer.
    std::vector<uint8_t> buf(Window + 3);
    char key[4];
    std::memcpy(key, &id, 4);
    for (int64_t pos = from; pos + 8 <= fileSize; pos += Window) {
        const int64_t got = readAt(pos, buf.data(), Window + 3);
        if (got < 4) return -1;
        for (int64_t i = 0; i + 4 <= got && i < Window; ++i)
            if (std::memcmp(buf.data() + i, key, 4) == 0) return pos + i;
    }
    return -1;
}

// A size of 1000 stated at dataPos 44 in a 544-byte file gives 500. The inner minimum keeps a huge
// unsigned size from turning negative in the cast, and the outer maximum gives 0 when dataPos lies
// past the end.
void BoundData(TWaveLayout& out, uint64_t statedBytes, int64_t fileSize) {
    out.dataBytes = std::max<int64_t>(0, std::min<int64_t>(int64_t(std::min<uint64_t>(statedBytes, INT64_MAX)),
                                                          fileSize - out.dataPos));
}

} // namespace

bool WalkWave(const TReadAt& readAt, int64_t fileSize, TWaveLayout& out) {
    out = TWaveLayout{};
    if (!ReadHeader(readAt, 0, out.riff, false)) return false;
    out.rf64 = out.riff.ckID == FourCC("RF64") || out.riff.ckID == FourCC("BW64");
    if (out.riff.ckID != FourCC("RIFF") && !out.rf64) return false; // RIFX is not read
    uint8_t wave[4];
    if (readAt(8, wave, 4) < 4 || std::memcmp(wave, "WAVE", 4) != 0) return false;
    uint64_t ds64Data = 0;
    int64_t pos = 12;
    RiffChunkHeader h;
    while (true) {
        // Running out of headers is the normal way into the rescue, which is worth trying only
        // once the format is known.
        if (!ReadHeader(readAt, pos, h, false)) {
            if (!out.fmtFound) return false;
            // Rescue: the first "data" anywhere in the file.
            out.rescued = true;
            const int64_t at = ScanFor(readAt, 0, fileSize, FourCC("data"));
            if (at < 0 || !ReadHeader(readAt, at, h, false)) return false;
            pos = at;
            break;
        }
        if (h.ckID == FourCC("data")) break;
        // The step below does not count pad bytes: a 5-byte chunk at 12 leads to 25, its pad byte,
        // and the "data" header stands at 26.
        if (std::memcmp(&h.ckID, "\0dat", 4) == 0) {
            pos += 1; // a "data" header one byte further, after an odd chunk's pad byte
            continue;
        }
        if (h.ckID == FourCC("fmt ")) {
            uint8_t f[26] = {};
            // 16 bytes hold the plain format; 26 reach just past the subformat's first two bytes
            // at offset 24. A shorter chunk leaves the rest of f zero.
            const int64_t want = std::min<int64_t>(h.ckSize, 26);
            if (h.ckSize < 16 || readAt(pos + 8, f, want) < 16) return false;
            out.fmt.wFormatTag = ReadLE16(f);
            out.fmt.nChannels = ReadLE16(f + 2);
            out.fmt.nSamplesPerSec = ReadLE32(f + 4);
            out.fmt.nAvgBytesPerSec = ReadLE32(f + 8);
            out.fmt.nBlockAlign = ReadLE16(f + 12);
            out.fmt.nBitsPerSample = ReadLE16(f + 14);
            if (out.fmt.nChannels == 0 || out.fmt.nChannels > MaxWaveChannels) return false;
            if (out.fmt.wFormatTag == 0xFFFE && want >= 26) out.subFormatTag = ReadLE16(f + 24);
            out.fmtFound = true;
        } else if (h.ckID == FourCC("ds64")) {
            uint8_t d[16];
            if (readAt(pos + 8, d, 16) == 16) ds64Data = ReadLE64(d + 8);
        }
        // The 64-bit sum can't wrap on sizes near 4 GiB, and each step moves at least 8 bytes on,
        // so the walk ends.
        pos += 8 + int64_t(h.ckSize);
    }
    if (!out.fmtFound) return false;
    out.dataFound = true;
    out.data = h;
    out.dataHeaderPos = pos;
    out.dataPos = pos + 8;
    // The 64-bit size counts only when the 32-bit field holds its all-ones marker and "ds64" gave
    // a nonzero value.
    const uint64_t stated = out.rf64 && h.ckSize == 0xFFFFFFFFu && ds64Data ? ds64Data : h.ckSize;
    BoundData(out, stated, fileSize);
    return true;
}

bool WalkAIFF(const TReadAt& readAt, int64_t fileSize, TWaveLayout& out) {
    out = TWaveLayout{};
    if (!ReadHeader(readAt, 0, out.riff, true) || out.riff.ckID != FourCC("FORM")) return false;
    uint8_t form[4];
    // Three letters are compared so that both AIFF and AIFC pass; the fourth tells them apart.
    if (readAt(8, form, 4) < 4 || std::memcmp(form, "AIF", 3) != 0) return false;
    out.aifc = form[3] == 'C';
    // AIFF chunks are padded to an even size.
    auto next = [](int64_t pos, const RiffChunkHeader& h) { return pos + 8 + int64_t(h.ckSize) + (h.ckSize & 1); };
    int64_t pos = 12;
    RiffChunkHeader h;
    while (true) {
        if (pos >= fileSize || !ReadHeader(readAt, pos, h, true)) return false;
        if (h.ckID == FourCC("COMM")) break;
        pos = next(pos, h);
    }
    uint8_t c[22] = {};
    // The first 18 bytes are channels, frames, bits and the 10-byte rate; AIFF-C adds the 4-byte
    // compression type.
    const int64_t got = readAt(pos + 8, c, std::min<int64_t>(h.ckSize, 22));
    if (h.ckSize < 18 || got < 18) return false;
    out.fmt.nChannels = uint16_t(ReadBE16(c));
    out.sampleFrames = ReadBE32(c + 2);
    out.fmt.nBitsPerSample = ReadBE16(c + 6);
    out.rate = ExtendedBEToDouble(c + 8);
    if (out.aifc && got >= 22) std::memcpy(&out.compression, c + 18, 4);
    // Read as signed, a count above 32767 turns negative and is refused with zero.
    const int16_t channels = int16_t(ReadBE16(c));
    if (channels <= 0 || channels > MaxWaveChannels) return false;
    out.fmtFound = true;
    const int64_t afterComm = next(pos, h);
    pos = afterComm;
    bool found = false;
    while (pos < fileSize && ReadHeader(readAt, pos, h, true)) {
        if (h.ckID == FourCC("SSND")) {
            found = true;
            break;
        }
        pos = next(pos, h);
    }
    if (!found) {
        out.rescued = true;
        pos = ScanFor(readAt, afterComm, fileSize, FourCC("SSND"));
        if (pos < 0 || !ReadHeader(readAt, pos, h, true)) return false;
    }
    uint8_t s[8];
    if (readAt(pos + 8, s, 8) < 8) return false;
    out.dataFound = true;
    out.data = h;
    out.dataHeaderPos = pos;
    // Two 4-byte fields, offset and block size, precede the samples: a header at 54 with offset 0
    // puts the first sample at 70.
    out.dataPos = pos + 16 + int64_t(ReadBE32(s));
    // COMM's frame count decides (a recording cut short may leave the SSND
    // size unwritten); the opener bounds it by the bytes the file holds.
    BoundData(out, UINT64_MAX, fileSize);
    return true;
}

} // namespace tarvo
