#pragma once
// Identifiers that must not be guessed (the remote page's pairing ID) come
// from the system's generator, never from the program's pseudo-random one.
#include <cstdint>
#include <string>

namespace tarvo {

// AChars letters and digits of the base-32 alphabet (A-Z, 2-7): five random
// bits each, so 26 give 130 bits. Empty when the system gives no randomness.
std::string SystemRandomIdentifier(int32_t AChars);
// The length of an identifier of at least 128 random bits.
inline constexpr int32_t SecureIdentifierChars = 26;

} // namespace tarvo
