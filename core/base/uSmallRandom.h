#pragma once
// A random bit generator with 8 bytes of state (splitmix64), for the
// thread-local generators of code whose draws follow no fixed sequence. Every
// thread of the program carries every thread-local variable, cleared when the
// thread starts: a Mersenne twister there costs each of the program's thirty
// or so threads 2.5 to 5 kB, this one 8 bytes. Its draws pass the usual
// statistical batteries; not for secrets.
#include <cstdint>
#include <limits>
#include <random>

namespace tarvo {

class TSmallRandom {
  public:
    using result_type = uint64_t;
    explicit TSmallRandom(uint64_t ASeed) : FState(ASeed) {}
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    result_type operator()() {
        uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

  private:
    uint64_t FState;
};

// 64 bits from the system's random source.
inline uint64_t SmallRandomSeed() {
    std::random_device d;
    return uint64_t(d()) << 32 ^ d();
}

} // namespace tarvo
