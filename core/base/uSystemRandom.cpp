/*
 * Reads bytes from the kernel with getrandom and maps them to characters.
 */
#include "core/base/uSystemRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

namespace tarvo {

std::string SystemRandomIdentifier(int32_t AChars) {
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    if (AChars <= 0) return {};
    std::vector<unsigned char> bytes(static_cast<size_t>(AChars));
    // A call may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues at got until the buffer is full.
    for (size_t got = 0; got < bytes.size();) {
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        got += size_t(n);
    }
    std::string id;
    // The alphabet has 32 characters, so the low five bits pick evenly: byte 69 gives index 5,
    // "F".
    for (unsigned char b : bytes)
        id += Alphabet[b & 31];
    return id;
}

} // namespace tarvo
