#pragma once
// The MD5 digest (RFC 1321). It names derived cache files, never protects
// anything.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

std::array<uint8_t, 16> MD5Digest(const void* data, size_t len);
// The digest of the bytes of s as 32 lower-case hexadecimal digits.
std::string MD5Hex(std::string_view s);

} // namespace tarvo
