#pragma once
// Byte-order routines: big-endian data (AIFF files, OSC packets, laser files)
// is converted in place. Eleven routine pointers, bound before main runs (they
// are constant-initialised), so any reader may call them from the first line
// of the program. Two pointers of one width share one routine; they differ
// only in the type of value their callers pass.
//
// Threads: any; each routine touches only the bytes it is given.
#include <cstdint>

namespace tarvo {

using TSwapProc = void (*)(void* p);
using TSwapArrayProc = void (*)(void* p, int32_t n); // nothing for n <= 0

extern TSwapProc const SwapWord;     // 16 bits: bytes 0 and 1 exchanged
extern TSwapProc const SwapSmallInt; // the same for a signed value
extern TSwapProc const SwapLongWord; // 32 bits: all four bytes reversed
extern TSwapProc const SwapLongInt;
extern TSwapProc const SwapSingle;
extern TSwapProc const SwapInt64; // 64 bits: all eight bytes reversed
extern TSwapProc const SwapDouble;
extern TSwapProc const SwapExtended;      // 80-bit extended float: ten bytes reversed
extern TSwapArrayProc const SwapArray16;  // n elements of 2 bytes
extern TSwapArrayProc const SwapArray24;  // n elements of 3 bytes: bytes 0 and 2 exchanged
extern TSwapArrayProc const SwapArray32;  // n elements of 4 bytes

// Readers of fixed-layout big- and little-endian fields from a byte buffer.
inline uint16_t ReadBE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t ReadBE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint16_t ReadLE16(const uint8_t* p) { return uint16_t(p[1] << 8 | p[0]); }
inline uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
inline uint64_t ReadLE64(const uint8_t* p) { return uint64_t(ReadLE32(p + 4)) << 32 | ReadLE32(p); }

// The 80-bit extended float of AIFF headers (big-endian as stored), as a double.
// Infinities and NaNs give 0.
double ExtendedBEToDouble(const uint8_t* p);

} // namespace tarvo
