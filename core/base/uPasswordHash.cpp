/*
 * Hashes and checks passwords with libsodium, which Ready initialises once before the first use.
 * Failures come back as an empty text or false, without a reason.
 */
#include "core/base/uPasswordHash.h"

#include <sodium.h>

namespace tarvo {

namespace {
bool Ready() {
    static const bool ok = ::sodium_init() >= 0;
    return ok;
}
} // namespace

std::string HashPassword(const std::string& APassword) {
    if (APassword.empty() || !Ready()) return {};
    char out[crypto_pwhash_STRBYTES];
    if (::crypto_pwhash_str(out, APassword.data(), APassword.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    // The text holds its own salt and cost limits, so PasswordMatches needs nothing else stored.
    return out;
}

bool IsPasswordHash(const std::string& AStored) {
    return AStored.rfind(crypto_pwhash_STRPREFIX, 0) == 0 || AStored.rfind("$argon2i$", 0) == 0;
}

bool PasswordMatches(const std::string& AStored, const std::string& ATyped) {
    if (!Ready() || !IsPasswordHash(AStored)) return false;
    return ::crypto_pwhash_str_verify(AStored.c_str(), ATyped.data(), ATyped.size()) == 0;
}

} // namespace tarvo
