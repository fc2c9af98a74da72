#pragma once
// Numeric routines shared by the signal-processing code, the shared random
// generator, and the ring of texts handed to user-module libraries.
#include <cstdint>
#include <string>

namespace tarvo {

void SinCosDouble(double angle, double& sine, double& cosine);

// Round to the nearest integer with halves to the even neighbour. Values with
// no 64-bit integer form clamp (NaN gives 0) instead of raising: these run on
// the audio path. Real-time safe.
int64_t RoundClamped(double x);
int64_t TruncClamped(double x);
// Remainder of a by b moved into [0, b) for b > 0; a NaN remainder stays NaN.
float FModPositive(float a, float b);

// The shared generator: a 32-bit linear congruential sequence (x * 134775813 + 1)
// seeded at start. Safe from any thread, lock-free (the audio thread draws too):
// concurrent callers get successive draws, never the same one. Real-time safe.
uint32_t RandomDraw32();
// Restarts the shared sequence from Seed: the draws that follow repeat.
void SetRandomSeed(uint32_t Seed);
// 0 <= result < range, from the next draw (0 for range <= 0).
int32_t Random(int32_t range);
// From 0 to 1, both ends possible: 1.0 comes out for the draws from 4294967168 up.
float RandomFloat();
// The conversion RandomFloat applies to a draw: to single, then times 2^-32.
float RandomDrawToFloat(uint32_t draw);

// Ring of 1024 texts: stores s in the next slot and returns its zero-terminated
// characters, valid for the next 1023 calls from any thread. The caller frees
// nothing. An empty text gives a pointer to a zero byte.
const char* GetSharedPAnsiChar(const std::string& s);

} // namespace tarvo
