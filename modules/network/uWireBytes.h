#pragma once
// Little-endian fields of the tracking protocols, read through a cursor that
// never passes the end it was given and written in the same order.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tarvo {

template <class T> T FromLittleEndian(T v) {
    if constexpr (std::endian::native == std::endian::big) {
        uint8_t b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        for (size_t i = 0; i < sizeof v / 2; ++i)
            std::swap(b[i], b[sizeof v - 1 - i]);
        std::memcpy(&v, b, sizeof v);
    }
    return v;
}

// Callers test Has before each Get.
struct TWireCursor {
    const uint8_t* P;
    const uint8_t* End;
    bool Has(size_t n) const { return size_t(End - P) >= n; }
    template <class T> T Get() {
        T v;
        std::memcpy(&v, P, sizeof v);
        P += sizeof v;
        return FromLittleEndian(v);
    }
};

template <class T> void PutLE(std::vector<uint8_t>& B, T v) {
    v = FromLittleEndian(v);
    uint8_t b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    B.insert(B.end(), b, b + sizeof v);
}

inline void PutU16At(std::vector<uint8_t>& B, size_t At, uint16_t v) {
    B[At] = uint8_t(v & 0xFF);
    B[At + 1] = uint8_t(v >> 8);
}

// printf into a string for the trace dumps; their "%f" keeps the two
// decimals of the system's own number format, so formats say "%.2f".
template <class... A> std::string DumpFormat(const char* AFormat, A... args) {
    char buf[1024];
    const int n = std::snprintf(buf, sizeof buf, AFormat, args...);
    return std::string(buf, n < 0 ? 0 : std::min<size_t>(size_t(n), sizeof buf - 1));
}

} // namespace tarvo
