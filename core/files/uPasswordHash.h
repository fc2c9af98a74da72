#pragma once
// Passwords the program keeps (the kiosk password, a patch's lock) are stored
// as salted hashes, never as the typed text; every check of a typed password
// goes through PasswordMatches.
//
// Threads: any thread; hashing takes a noticeable time and memory on purpose,
// so it runs on the main thread, never on the audio path.
//
// libsodium is opened by soname on the first hash or check instead of being
// linked; without it no password can be set (HashPassword gives nothing) and
// none matches, and SodiumLibrary().Error() says why.
#include <sodium.h>

#include <string>
#include <string_view>

#include "core/files/uLazyLibrary.h"

namespace tarvo {

inline constexpr const char* SodiumSoname = "libsodium.so.23";

// The entries we call, named as in the library without their prefix.
struct TSodiumApi {
    decltype(&::sodium_init) init;
    decltype(&::crypto_pwhash_str) pwhash_str;
    decltype(&::crypto_pwhash_str_verify) pwhash_str_verify;
    decltype(&::crypto_hash_sha256) hash_sha256;
};
TLazyLibrary<TSodiumApi>& SodiumLibrary();

// The salted hash of APassword as text (empty for an empty password).
std::string HashPassword(const std::string& APassword);
// The SHA-256 of ABytes in hexadecimal; empty without the library.
std::string ContentDigest(std::string_view ABytes);
// True when AStored is a hash made by HashPassword.
bool IsPasswordHash(const std::string& AStored);
// True when ATyped is the password behind AStored (a hash). A stored value
// that is not a hash never matches: clear text is hashed when it is read.
bool PasswordMatches(const std::string& AStored, const std::string& ATyped);

} // namespace tarvo
