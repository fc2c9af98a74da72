/*
 * Turns bytes into hexadecimal text and back through one shared digit table and one digit reader,
 * and XORs texts with a single byte, keeping no state between calls.
 */
#include "core/base/uBinaryToHexa.h"

namespace tarvo {

namespace {
constexpr char Digits[] = "0123456789ABCDEF";

// Returns -1 for a non-digit, since 0 is a valid digit value.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

void BinaryToHexa(const uint8_t* src, char* dst, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        // High nibble first: 0x3F becomes '3', then 'F'.
        dst[2 * i] = Digits[src[i] >> 4];
        dst[2 * i + 1] = Digits[src[i] & 15];
    }
}

void BinaryToHexaWide(const uint8_t* src, char16_t* dst, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        dst[2 * i] = static_cast<char16_t>(Digits[src[i] >> 4]);
        dst[2 * i + 1] = static_cast<char16_t>(Digits[src[i] & 15]);
    }
}

std::string BytesToHexaString(const std::string& s) {
    std::string out(s.size() * 2, '\0');
    BinaryToHexa(reinterpret_cast<const uint8_t*>(s.data()), out.data(), static_cast<int32_t>(s.size()));
    return out;
}

std::string HexaStringToBytes(const std::string& s) {
    // Halving drops an odd last character: "4A7" yields the single byte 0x4A.
    std::string out(s.size() / 2, '\0');
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = DigitValue(s[2 * i]), lo = DigitValue(s[2 * i + 1]);
        // The length stays as allocated: "41G042" yields 41 00 00.
        if (hi < 0 || lo < 0) break;
        out[i] = static_cast<char>(hi << 4 | lo);
    }
    return out;
}

std::string XorString(const std::string& s, int32_t key) {
    std::string out = s;
    // Higher bits are ignored: 0x141 acts as 0x41.
    const auto k = static_cast<char>(key & 0xFF);
    for (auto& c : out)
        c ^= k;
    return out;
}

} // namespace tarvo
