/*
 * Hashes and checks passwords, and digests byte strings, through libsodium held in one shared lazy
 * library object. Hashing, digesting and checking each ask that object for the bound entries first
 * and give an empty or false result when it has none. The text HashPassword returns is what
 * PasswordMatches later takes as the stored value.
 */
#include "core/files/uPasswordHash.h"

#include <sodium.h>

namespace tarvo {

namespace {

bool Bind(TSodiumApi& a, TLibHandle h) {
    // sodium_init runs only when all four entries were bound. It returns 1 when the library is
    // already initialised, hence the test for >= 0.
    const bool ok = BindLibraryEntry(a.init, "sodium_init", h) &&
                    BindLibraryEntry(a.pwhash_str, "crypto_pwhash_str", h) &&
                    BindLibraryEntry(a.pwhash_str_verify, "crypto_pwhash_str_verify", h) &&
                    BindLibraryEntry(a.hash_sha256, "crypto_hash_sha256", h);
    // Once per process, before the first hash; a library that can not start
    // counts as missing.
    return ok && a.init() >= 0;
}

} // namespace

TLazyLibrary<TSodiumApi>& SodiumLibrary() {
    // Never destroyed, as the other lazily opened libraries.
    static auto* lib = new TLazyLibrary<TSodiumApi>(SodiumSoname, "passwords can not be set or checked", &Bind);
    return *lib;
}

std::string HashPassword(const std::string& APassword) {
    if (APassword.empty()) return {};
    const TSodiumApi* s = SodiumLibrary().Get();
    if (!s) return {};
    char out[crypto_pwhash_STRBYTES];
    if (s->pwhash_str(out, APassword.data(), APassword.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                      crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    // The hash ends with a zero byte, so the array converts to text.
    return out;
}

std::string ContentDigest(std::string_view ABytes) {
    const TSodiumApi* s = SodiumLibrary().Get();
    if (!s) return {};
    unsigned char out[crypto_hash_sha256_BYTES];
    if (s->hash_sha256(out, reinterpret_cast<const unsigned char*>(ABytes.data()), ABytes.size()) != 0)
        return {};
    static const char* const Hex = "0123456789abcdef";
    std::string text;
    for (unsigned char c : out) {
        // High half first: 0xA7 gives "a7".
        text += Hex[c >> 4];
        text += Hex[c & 15];
    }
    return text;
}

bool IsPasswordHash(const std::string& AStored) {
    // rfind from position 0 looks only at the start of the text.
    return AStored.rfind(crypto_pwhash_STRPREFIX, 0) == 0 || AStored.rfind("$argon2i$", 0) == 0;
}

bool PasswordMatches(const std::string& AStored, const std::string& ATyped) {
    // Tested first, so clear text is refused without asking for the library.
    if (!IsPasswordHash(AStored)) return false;
    const TSodiumApi* s = SodiumLibrary().Get();
    return s && s->pwhash_str_verify(AStored.c_str(), ATyped.data(), ATyped.size()) == 0;
}

} // namespace tarvo
