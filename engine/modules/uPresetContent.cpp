#include "engine/modules/uPresetContent.h"

#include <zlib.h>

#include "core/base/uStringsUtils.h"

namespace tarvo {

TPresetBytes ZipPresetText(const std::string& AText) {
    if (AText.empty()) return {};
    const std::u16string u = UTF8ToUTF16(AText);
    TPresetBytes raw(u.size() * 2);
    for (size_t i = 0; i < u.size(); ++i) {
        raw[2 * i] = uint8_t(u[i] & 0xFF);
        raw[2 * i + 1] = uint8_t(u[i] >> 8);
    }
    uLongf len = compressBound(uLong(raw.size()));
    TPresetBytes out(len);
    if (compress2(out.data(), &len, raw.data(), uLong(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK) return {};
    out.resize(len);
    return out;
}

namespace {

// Inflates the whole stream, handing each piece to ASink; the inflated size,
// or nothing for a damaged or truncated stream or one past ALimit bytes.
template <class Sink>
std::optional<size_t> InflatePreset(const TPresetBytes& AZipped, size_t ALimit, Sink&& ASink) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(AZipped.data());
    z.avail_in = uInt(AZipped.size());
    char buf[16384];
    size_t total = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        const size_t got = sizeof buf - z.avail_out;
        total += got;
        if (total > ALimit) {
            rc = Z_MEM_ERROR;
            break;
        }
        ASink(buf, got);
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            rc = Z_DATA_ERROR; // truncated stream
            break;
        }
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return total;
}

} // namespace

std::optional<std::string> UnzipPresetText(const TPresetBytes& AZipped, size_t ALimit) {
    if (AZipped.empty()) return std::string();
    // The last stream found damaged, and under which limit: a preset's content
    // is read at its load, each recall and each save, and a stream that
    // inflates to the limit takes a long while every time.
    thread_local TPresetBytes lastBad;
    thread_local size_t lastBadLimit = 0;
    if (ALimit == lastBadLimit && AZipped == lastBad) return std::nullopt;
    const auto bad = [&] {
        lastBad = AZipped;
        lastBadLimit = ALimit;
        return std::nullopt;
    };
    // Inflated twice: first only counted, so that a stream that runs past the
    // limit costs no memory, then into a buffer of its size.
    const std::optional<size_t> size = InflatePreset(AZipped, ALimit, [](const char*, size_t) {});
    if (!size || *size % 2 != 0) return bad();
    std::string raw;
    raw.reserve(*size);
    if (!InflatePreset(AZipped, ALimit, [&](const char* AData, size_t ALen) { raw.append(AData, ALen); }))
        return std::nullopt;
    std::u16string u(raw.size() / 2, u'\0');
    for (size_t i = 0; i < u.size(); ++i)
        u[i] = char16_t(uint8_t(raw[2 * i]) | (uint8_t(raw[2 * i + 1]) << 8));
    return UTF16ToUTF8(u);
}

std::string PresetBytesToHex(const uint8_t* AData, size_t ALen) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s(ALen * 2, '0');
    for (size_t i = 0; i < ALen; ++i) {
        s[2 * i] = digits[AData[i] >> 4];
        s[2 * i + 1] = digits[AData[i] & 15];
    }
    return s;
}

std::optional<TPresetBytes> PresetHexToBytes(const std::string& AHex) {
    if (AHex.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    TPresetBytes out(AHex.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const int h = nibble(AHex[2 * i]), l = nibble(AHex[2 * i + 1]);
        if (h < 0 || l < 0) return std::nullopt;
        out[i] = uint8_t(h << 4 | l);
    }
    return out;
}

} // namespace tarvo
