/*
 * Scrambles buffers, files and short texts by XOR with a byte stream made from a text key, and
 * converts to and from Base64. Buffers, files and texts all pass through ApplyStream, and since
 * XOR undoes itself the same call serves both directions. The text form adds two encodings around
 * it, which decoding removes in reverse order. The only shared state is the current key behind its
 * mutex; the scrambling functions take their key as an argument and never read that setting.
 */
#include "core/files/uScrambler.h"

#include <mutex>
#include <stdexcept>

#include "core/files/uFiles.h"
#include "core/log/uTrace.h"

namespace tarvo {

const char* const DefaultScramblerKey = "Vx7Lq2Tz9Rk4Mw8";

namespace {

std::mutex KeyLock;
std::string CurrentKey = DefaultScramblerKey;

// The key must not be empty, as its length is the divisor; callers check this. Each key byte is
// picked by the position plus the previous key byte, never by the data, so a second run restores
// the input. With key "abc" (97, 98, 99) the picks start (1+0)%3=1, (2+98)%3=1, (3+98)%3=2, giving
// b, b, c.
void ApplyStream(uint8_t* p, int32_t count, const std::string& key) {
    const uint32_t m = static_cast<uint32_t>(key.size());
    uint32_t prev = 0;
    for (int32_t i = 1; i <= count; ++i) {
        // The cast keeps key bytes above 127 positive when they feed the next index as prev.
        const uint8_t k = static_cast<uint8_t>(key[(static_cast<uint32_t>(i) + prev) % m]);
        p[i - 1] ^= k;
        prev = k;
    }
}

bool ScrambleFile(const std::string& source, const std::string& dest, const std::string& key) {
    if (key.empty()) {
        TraceError("PROC:EncryptFile/nIDENT:" + source + "/nERROR:empty key", true);
        return false;
    }
    std::string data;
    try {
        // The source is complete in memory before anything is written, which is what lets source
        // and dest be the same file.
        data = uFileReadAllText(source);
    } catch (const std::exception&) {
        TraceError("PROC:EncryptFile/nIDENT:" + source + "/nERROR:cannot read the file", true);
        return false;
    }
    if (data.size() > static_cast<size_t>(INT32_MAX)) {
        TraceError("PROC:EncryptFile/nIDENT:" + source + "/nERROR:file too large", true);
        return false;
    }
    ApplyStream(reinterpret_cast<uint8_t*>(data.data()), static_cast<int32_t>(data.size()), key);
    try {
        // Replaced whole: a kill while writing leaves the previous file.
        uFileReplaceAtomically(dest, data);
    } catch (const std::exception& e) {
        TraceError("PROC:EncryptFile/nIDENT:" + dest + "/nERROR:cannot write the file (" + e.what() + ")",
                   true);
        return false;
    }
    return true;
}

constexpr char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each byte as one character U+0000..U+00FF, in UTF-8.
std::string BytesAsLatin1Utf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Two bytes cover everything up to U+00FF: 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Reverse of BytesAsLatin1Utf8: characters above U+00FF keep their low 8 bits,
// undecodable bytes stand for themselves.
std::string Latin1Utf8AsBytes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the sequence length; 0 marks a byte that can not start
        // one.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= text.size();
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; ok && k < len; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Only the first byte of a broken sequence is taken as it is; the next turn tries again
        // from the byte after it.
        if (!ok) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        out += static_cast<char>(cp & 0xFF);
        i += len;
    }
    return out;
}

} // namespace

std::string ScramblerKey() {
    std::lock_guard<std::mutex> g(KeyLock);
    return CurrentKey;
}

void SetScramblerKey(const std::string& Key) {
    std::lock_guard<std::mutex> g(KeyLock);
    // Affects later ScramblerKey calls only. An empty key is accepted here, but the file functions
    // then fail and the string functions return their text unchanged.
    CurrentKey = Key;
}

bool EncryptBuffer(void* Buffer, int32_t Count, const std::string& Key) {
    // Tested before the key and the pointer, so an empty buffer succeeds even with a null pointer.
    if (Count <= 0) return true;
    if (Key.empty() || !Buffer) return false;
    ApplyStream(static_cast<uint8_t*>(Buffer), Count, Key);
    return true;
}

bool EncryptFile(const std::string& Source, const std::string& Dest, const std::string& Key) {
    return ScrambleFile(Source, Dest, Key);
}

bool DecryptFile(const std::string& Source, const std::string& Dest, const std::string& Key) {
    return ScrambleFile(Source, Dest, Key);
}

std::string Base64Encode(const std::string& Bytes) {
    std::string out;
    out.reserve((Bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(Bytes.data());
    for (; i + 2 < Bytes.size(); i += 3) {
        const uint32_t v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
        out += B64[v >> 18];
        out += B64[(v >> 12) & 63];
        out += B64[(v >> 6) & 63];
        out += B64[v & 63];
    }
    // One or two bytes are left over; missing ones count as zero bits and are shown by "=". The
    // single byte "A" (0x41) gives "QQ==".
    if (i < Bytes.size()) {
        uint32_t v = b[i] << 16;
        if (i + 1 < Bytes.size()) v |= b[i + 1] << 8;
        out += B64[v >> 18];
        out += B64[(v >> 12) & 63];
        out += i + 1 < Bytes.size() ? B64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(const std::string& Text) {
    std::string out;
    out.reserve(Text.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : Text) {
        int v;
        if (ch >= 'A' && ch <= 'Z')
            v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            v = ch - '0' + 52;
        else if (ch == '+')
            v = 62;
        else if (ch == '/')
            v = 63;
        else if (ch == '=')
            break;
        else
            continue;
        // Older bits may shift out at the top; only the lowest bits not yet written matter. "QQ"
        // collects 12 bits, writes 0x41 and drops the remaining 4.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

std::string EncryptString(const std::string& Text, const std::string& Key) {
    if (Key.empty()) return Text;
    std::string bytes = Text;
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return Text;
    ApplyStream(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), Key);
    // With key "abc", "A" (0x41) is XORed with 0x62 to 0x23, which encodes as "Iw==" and is
    // returned as "Iw".
    std::string enc = Base64Encode(BytesAsLatin1Utf8(bytes));
    while (!enc.empty() && enc.back() == '=')
        enc.pop_back();
    return enc;
}

std::string DecryptString(const std::string& Text, const std::string& Key) {
    if (Key.empty()) return Text;
    // Undoes the encodings from the outside in. Text that EncryptString did not make, or another
    // key, is not reported: the result is simply other bytes.
    std::string bytes = Latin1Utf8AsBytes(Base64Decode(Text));
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return Text;
    ApplyStream(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), Key);
    return bytes;
}

} // namespace tarvo
