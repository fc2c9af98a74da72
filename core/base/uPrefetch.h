#pragma once
// Asking for an object's memory ahead of its use. Objects made or freed by
// the thousand in a row (a workspace opened or cleared) lie in memory long
// gone from the caches; asking for the next one's lines while the current one
// is being worked on hides most of the wait. A hint only: nothing is read, and
// an address past the object or no longer in use does no harm.
#include <algorithm>
#include <cstddef>

namespace tarvo {

inline constexpr std::size_t PrefetchLineSize = 64;
// About one control's object.
inline constexpr std::size_t PrefetchObjectBytes = 40 * PrefetchLineSize;

// The cache lines of [P, P + Bytes), at most 64 of them, asked for writing.
inline void PrefetchForWrite(const void* P, std::size_t Bytes) noexcept {
    if (!P) return;
    const char* p = static_cast<const char*>(P);
    const std::size_t lines = std::min<std::size_t>((Bytes + PrefetchLineSize - 1) / PrefetchLineSize, 64);
    for (std::size_t k = 0; k < lines; ++k)
        __builtin_prefetch(p + k * PrefetchLineSize, 1);
}

} // namespace tarvo
