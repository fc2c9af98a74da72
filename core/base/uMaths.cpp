/*
 * Converts doubles to integers within range, wraps remainders, draws random numbers and keeps
 * recent texts alive for callers that need a C string. Random and RandomFloat scale a draw from
 * RandomDraw32, which steps one atomic state, so they never wait. The ring of texts has its own
 * index behind gSharedLock, so its callers may wait for each other.
 */
#include "core/base/uMaths.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>

namespace tarvo {

namespace {

uint32_t InitialSeed() {
    std::random_device rd;
    uint32_t seed = rd();
    seed ^= static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return seed;
}

std::atomic<uint32_t> gRandomState{InitialSeed()};

constexpr int32_t SharedSlotsUsed = 1024;
std::array<std::string, SharedSlotsUsed + 1> gSharedSlots; // the last slot is never used
int32_t gSharedIndex = 0;
std::mutex gSharedLock;

} // namespace

int64_t RoundClamped(double x) {
    if (std::isnan(x)) return 0;
    // As a double this literal is 2^63, the first value too large, so whatever passes both tests
    // can be cast without undefined behaviour.
    if (x >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    double r = std::nearbyint(x); // default rounding mode: halves to even
    if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(r);
}

int64_t TruncClamped(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

void SinCosDouble(double angle, double& sine, double& cosine) {
    sine = std::sin(angle);
    cosine = std::cos(angle);
}

float FModPositive(float a, float b) {
    float r = std::fmod(a, b);
    if (r < 0) {
        r += b;
        // A tiny negative remainder plus b rounds to b itself; callers index
        // tables with the result, so keep it inside [0, b).
        if (b > 0 && r >= b) r = 0;
    }
    return r;
}

uint32_t RandomDraw32() {
    uint32_t old = gRandomState.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        // A failed exchange loads the current state into old, so the step is worked out again from
        // what another thread left.
        next = old * 134775813u + 1u;
    } while (!gRandomState.compare_exchange_weak(old, next, std::memory_order_relaxed));
    return next;
}

void SetRandomSeed(uint32_t Seed) {
    gRandomState.store(Seed, std::memory_order_relaxed);
}

int32_t Random(int32_t range) {
    // No draw is taken here, so the shared sequence does not advance.
    if (range <= 0) return 0;
    // The high half of the product scales the draw to the range: 0x80000000 with range 10 gives 5,
    // the largest draw gives 9.
    return static_cast<int32_t>((static_cast<uint64_t>(RandomDraw32()) * static_cast<uint64_t>(range)) >> 32);
}

float RandomDrawToFloat(uint32_t draw) {
    float f = static_cast<float>(draw);
    return f * 0x1p-32f;
}

float RandomFloat() {
    return RandomDrawToFloat(RandomDraw32());
}

const char* GetSharedPAnsiChar(const std::string& s) {
    const char* result = "";
    std::lock_guard<std::mutex> g(gSharedLock);
    // Copying s can run out of memory; the caller then gets an empty text instead of an exception.
    try {
        gSharedIndex = (gSharedIndex + 1) % SharedSlotsUsed;
        gSharedSlots[gSharedIndex] = s;
        if (!s.empty()) result = gSharedSlots[gSharedIndex].c_str();
    } catch (...) {
        result = "";
    }
    return result;
}

} // namespace tarvo
