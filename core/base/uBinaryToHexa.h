#pragma once
// Bytes as upper-case hexadecimal text (two characters a byte), the form in
// which raw byte values are stored in text files, and a one-byte scrambler
// for short texts. Touches only its arguments: safe from any thread.
#include <cstdint>
#include <string>

namespace tarvo {

// Writes exactly 2n characters, no terminator; nothing for n <= 0.
void BinaryToHexa(const uint8_t* src, char* dst, int32_t n);
void BinaryToHexaWide(const uint8_t* src, char16_t* dst, int32_t n);
std::string BytesToHexaString(const std::string& s);
// length(s) div 2 bytes from pairs of digits in either case; the conversion
// stops at the first pair that is not two digits and the rest stays zero.
std::string HexaStringToBytes(const std::string& s);
// Every byte combined with the low byte of key; applying it twice restores s.
// The result is raw bytes, kept whole even when they are not valid UTF-8.
std::string XorString(const std::string& s, int32_t key);

} // namespace tarvo
