#include "primitives/uPixelOps.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "core/base/uAlignedArray.h"
#include "core/base/uBlockLoops.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "primitives/uBlockRoutines.h"
#include "primitives/uFramePool.h"

namespace tarvo {

namespace {

constexpr std::array<uint8_t, 766> MakeSaturation() {
    std::array<uint8_t, 766> t{};
    for (int32_t i = 0; i < 766; ++i) {
        int32_t v = i - 255;
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    return t;
}
constexpr std::array<uint8_t, 766> SaturationStore = MakeSaturation();

inline int32_t AbsI(int32_t v) {
    return v < 0 ? -v : v;
}
inline int32_t Lum(const uint8_t* p) {
    return (77 * p[0] + 151 * p[1] + 28 * p[2]) >> 8;
}

// Routines that do not resize their destination refuse a destination of
// another size rather than write past its end.
bool SameSizeOrTrace(const TuFrame* ASrc, const TuFrame* ADest, const char* AProc) {
    if (!ASrc || !ADest) return false;
    if (ASrc->Width() == ADest->Width() && ASrc->Height() == ADest->Height()) return true;
    TraceError(std::string(AProc) + "/ncan't process (sizes are different)", true);
    return false;
}

inline uint8_t* Bytes(TuFrame* F) {
    return reinterpret_cast<uint8_t*>(F->GetData());
}
inline const uint8_t* Bytes(const TuFrame* F) {
    return reinterpret_cast<const uint8_t*>(F->GetData());
}

// Pixels as 32-bit values (red lowest): channel extraction and packing that
// the compiler turns into vector lanes.
inline uint32_t ChR(uint32_t p) {
    return p & 0xFF;
}
inline uint32_t ChG(uint32_t p) {
    return (p >> 8) & 0xFF;
}
inline uint32_t ChB(uint32_t p) {
    return (p >> 16) & 0xFF;
}
inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t alphaBits) {
    return r | (g << 8) | (b << 16) | alphaBits;
}
// (77 R + 151 G + 28 B) >> 8 in two multiplications: R and B with 28 and
// 77 as one product puts 77 R + 28 B in the upper half (28 R stays below it),
// G with 151 x 256 puts 151 G there, and the sum stays below 2^32.
inline uint32_t Lum32(uint32_t p) {
    return ((p & 0x00FF00FFu) * 0x004D001Cu + (p & 0x0000FF00u) * (151u << 8)) >> 24;
}

// o[i] := f(a[i], b[i], o[i]). The output may be either input, but only as
// the whole frame, so element i never depends on another element.
template <typename F> inline void Map3(const uint32_t* a, const uint32_t* b, uint32_t* o, int64_t n, F f) {
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
    for (int64_t i = 0; i < n; ++i)
        o[i] = f(a[i], b[i], o[i]);
}

// o[i] := f(s[i]); o may be s.
template <typename F> inline void Map1(const uint32_t* s, uint32_t* o, int64_t n, F f) {
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
    for (int64_t i = 0; i < n; ++i)
        o[i] = f(s[i]);
}

// Sixteen bytes (four pixels) as one value of the compiler's vectors, so that
// byte rules become single saturating, min, max or logic instructions.
using TBytes16 = uint8_t __attribute__((vector_size(16)));
constexpr TBytes16 AlphaBytes = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

// o[i] := f(a[i], b[i]) four pixels at a time with AVec, the last n % 4 with
// APixel (the same rule on one pixel). The output may be either input, but
// only as the whole frame.
template <typename FV, typename FP>
inline void Map2Bytes(const uint32_t* a, const uint32_t* b, uint32_t* o, int64_t n, FV AVec, FP APixel) {
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        TBytes16 x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        const TBytes16 r = AVec(x, y);
        std::memcpy(o + i, &r, sizeof r);
    }
    for (; i < n; ++i)
        o[i] = APixel(a[i], b[i]);
}

#if defined(__x86_64__)
// The opaque byte rules of Combine (ADD, MAX, MIN, XOR) on 32 bytes a step,
// one instruction each, where the processor has AVX2; returns the pixels
// done (a multiple of 8), the rest being left to the caller.
template <TProcessPixels3 M>
__attribute__((target("avx2"))) int64_t OpaqueBytesAvx2(const uint32_t* a, const uint32_t* b, uint32_t* o,
                                                        int64_t n) {
    const __m256i alpha = _mm256_set1_epi32(int32_t(0xFF000000u));
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        __m256i r;
        if constexpr (M == ppAddPixels3)
            r = _mm256_adds_epu8(x, y);
        else if constexpr (M == ppMaxPixel)
            r = _mm256_max_epu8(x, y);
        else if constexpr (M == ppMinPixel)
            r = _mm256_min_epu8(x, y);
        else
            r = _mm256_xor_si256(x, y);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i), _mm256_or_si256(r, alpha));
    }
    return i;
}

int64_t OpaqueBytesWide(const uint32_t* a, const uint32_t* b, uint32_t* o, int64_t n, TProcessPixels3 AMode) {
    if (!blockloops::HasAvx2()) return 0;
    switch (AMode) {
    case ppAddPixels3:
        return OpaqueBytesAvx2<ppAddPixels3>(a, b, o, n);
    case ppMaxPixel:
        return OpaqueBytesAvx2<ppMaxPixel>(a, b, o, n);
    case ppMinPixel:
        return OpaqueBytesAvx2<ppMinPixel>(a, b, o, n);
    case ppXorPixels3:
        return OpaqueBytesAvx2<ppXorPixels3>(a, b, o, n);
    default:
        return 0;
    }
}
#else
int64_t OpaqueBytesWide(const uint32_t*, const uint32_t*, uint32_t*, int64_t, TProcessPixels3) {
    return 0;
}
#endif

// Black below ALevel, else white, by luminance.
TARVO_PIXEL_LOOPS
void ThresholdPixels(const uint32_t* s, uint32_t* o, int64_t n, int32_t ALevel) {
    const uint32_t l = static_cast<uint32_t>(ALevel); // 0..255
    Map1(s, o, n, [l](uint32_t x) { return Lum32(x) < l ? PixelOpaqueBlack : PixelOpaqueWhite; });
}

// b where a's key channel is not 0 and both other channels divided by it are
// at most ALevel (a float ratio), else a. Channels are given as bit shifts
// within a pixel. For a key k the float quotient c / k grows with c, so the
// channels that pass form a run 0 .. limit[k]; the limits are found once per
// call with the same float division, and the pixels compare against them.
template <int K, int S1, int S2>
void ReplaceIfDominant(const uint32_t* a, const uint32_t* b, uint32_t* o, int64_t n, float ALevel) {
    int32_t limit[256];
    limit[0] = -1; // a zero key never takes b
    for (int32_t k = 1; k < 256; ++k) {
        int32_t lo = -1, hi = 255; // the last c that passes lies in lo .. hi
        while (lo < hi) {
            const int32_t mid = (lo + hi + 1) / 2;
            if (static_cast<float>(mid) / static_cast<float>(k) <= ALevel)
                lo = mid;
            else
                hi = mid - 1;
        }
        limit[k] = lo;
    }
    Map3(a, b, o, n, [&limit](uint32_t x, uint32_t y, uint32_t) {
        const int32_t l = limit[(x >> K) & 0xFF];
        const bool take =
            (static_cast<int32_t>((x >> S1) & 0xFF) <= l) & (static_cast<int32_t>((x >> S2) & 0xFF) <= l);
        return take ? y : x;
    });
}

// One pass of growth: every AInto pixel with an AGrow pixel left, right,
// above or below becomes AGrow. This is what marking the neighbours of every
// AGrow pixel during a scan and then turning the marks into AGrow does (marks
// are neither colour, so they never spread within the pass); reading the
// previous state of each row instead makes the pass branch-free.
TARVO_PIXEL_LOOPS
void GrowRow(const uint32_t* up, const uint32_t* cur, const uint32_t* down, uint32_t* out, int32_t w,
             uint32_t AGrow, uint32_t AInto) {
    auto grown = [&](uint32_t self, bool touches) { return (self == AInto && touches) ? AGrow : self; };
    if (w == 1) {
        out[0] = grown(cur[0], (up && up[0] == AGrow) || (down && down[0] == AGrow));
        return;
    }
    auto vertical = [&](int32_t x) { return (up && up[x] == AGrow) | (down && down[x] == AGrow); };
    out[0] = grown(cur[0], vertical(0) | (cur[1] == AGrow));
    if (up && down) {
        for (int32_t x = 1; x < w - 1; ++x)
            out[x] = grown(cur[x], (up[x] == AGrow) | (down[x] == AGrow) | (cur[x - 1] == AGrow) |
                                       (cur[x + 1] == AGrow));
    } else {
        for (int32_t x = 1; x < w - 1; ++x)
            out[x] = grown(cur[x], vertical(x) | (cur[x - 1] == AGrow) | (cur[x + 1] == AGrow));
    }
    out[w - 1] = grown(cur[w - 1], vertical(w - 1) | (cur[w - 2] == AGrow));
}

// 1 where the thresholded pixel is the growing colour (white when AWhite,
// else black), else 0.
TARVO_PIXEL_LOOPS
void MarkRow(const uint32_t* __restrict s, uint8_t* __restrict m, int32_t w, uint32_t ALevel, bool AWhite) {
    const uint8_t below = AWhite ? 0 : 1, above = 1 - below;
    for (int32_t x = 0; x < w; ++x)
        m[x] = Lum32(s[x]) < ALevel ? below : above;
}

// A row of a pass of growth on a picture of AGrow and AInto pixels only,
// given as marks of AGrow (cur[-1] and cur[w] read as unmarked).
TARVO_PIXEL_LOOPS
void GrowMarkedRow(const uint8_t* __restrict up, const uint8_t* __restrict cur,
                   const uint8_t* __restrict down, uint32_t* __restrict out, int32_t w, uint32_t AGrow,
                   uint32_t AInto) {
    const uint32_t flip = AGrow ^ AInto;
    for (int32_t x = 0; x < w; ++x) {
        const uint32_t any = up[x] | down[x] | cur[x - 1] | cur[x] | cur[x + 1];
        out[x] = AInto ^ (flip & (0u - any));
    }
}

void GrowFrame(const TuFrame* ASrc, TuFrame* ADest, int32_t APasses, bool AThreshold, float ALevel,
               uint32_t AGrow, uint32_t AInto) {
    if (!ASrc || !ADest) return;
    int32_t pass = 0;
    const int32_t w = ADest->Width(), h = ADest->Height();
    const bool blackAndWhite = (AGrow == PixelOpaqueWhite && AInto == PixelOpaqueBlack) ||
                               (AGrow == PixelOpaqueBlack && AInto == PixelOpaqueWhite);
    const bool fused = AThreshold && blackAndWhite && APasses > 0 && ASrc != ADest && ASrc->Width() == w &&
                       ASrc->Height() == h && w > 0 && h > 0 && ASrc->GetData() && ADest->GetData();
    if (fused) {
        // The first pass reads the rows around each row from a ring of three
        // rows of AGrow marks, taken from the source by luminance, instead
        // of the thresholded frame. Every row has an unmarked byte at each
        // end, and a missing row is an unmarked one.
        const uint32_t* s = &ASrc->GetData()->I;
        uint32_t* d = &ADest->GetData()->I;
        const uint32_t L = static_cast<uint32_t>(LevelToByteClamped(ALevel));
        const size_t stride = static_cast<size_t>(w) + 2;
        std::vector<uint8_t> marks(4 * stride, 0);
        const uint8_t* none = marks.data() + 3 * stride + 1;
        auto slot = [&](int32_t y) { return marks.data() + static_cast<size_t>(y % 3) * stride + 1; };
        const bool growWhite = AGrow == PixelOpaqueWhite;
        MarkRow(s, slot(0), w, L, growWhite);
        for (int32_t y = 0; y < h; ++y) {
            if (y + 1 < h) MarkRow(s + static_cast<int64_t>(y + 1) * w, slot(y + 1), w, L, growWhite);
            GrowMarkedRow(y > 0 ? slot(y - 1) : none, slot(y), y + 1 < h ? slot(y + 1) : none,
                          d + static_cast<int64_t>(y) * w, w, AGrow, AInto);
        }
        pass = 1;
    } else if (AThreshold) {
        ThresholdFrame(ASrc, ADest, ALevel);
    } else {
        ASrc->CopyTo(ADest);
    }
    if (!ADest->GetData() || w <= 0 || h <= 0) return;
    uint32_t* d = &ADest->GetData()->I;
    // The previous state of the row above and of the current row.
    std::vector<uint32_t> rows(2 * static_cast<size_t>(w));
    uint32_t *above = rows.data(), *current = above + w;
    for (; pass < APasses; ++pass)
        for (int32_t y = 0; y < h; ++y) {
            uint32_t* row = d + static_cast<int64_t>(y) * w;
            std::copy(row, row + w, current);
            const uint32_t* below = y + 1 < h ? row + w : nullptr;
            GrowRow(y > 0 ? above : nullptr, current, below, row, w, AGrow, AInto);
            std::swap(above, current);
        }
}

// Convolution of one run of a row, in blocks short enough for their sums to
// stay in the first-level cache while every tap adds into them. Sums are
// 32-bit integers when the kernel keeps them inside that range whatever the
// pixels, else doubles, which hold any sum of such products exactly; the
// correctly rounded quotient of two integers below 2^53 truncates to the
// integer quotient, as the rounding error stays below the quotient's distance
// to the next integer.
// Taps added into the sums of a block, up to three at a time so that the sums
// are loaded and stored once for all three; kept apart so that the compiler
// vectorises them rather than fusing taps into a scalar loop.
template <typename Sum, int Taps>
__attribute__((noinline)) TARVO_PIXEL_LOOPS void ConvolveTaps(const uint32_t* const* src, const Sum* k,
                                                              Sum* __restrict r, Sum* __restrict g,
                                                              Sum* __restrict b, int32_t m) {
    // The sums are the block's own arrays: nothing else reads or writes them.
    const uint32_t* __restrict s0 = src[0];
    const uint32_t* __restrict s1 = src[Taps > 1 ? 1 : 0];
    const uint32_t* __restrict s2 = src[Taps > 2 ? 2 : 0];
    const Sum k0 = k[0], k1 = Taps > 1 ? k[1] : Sum{}, k2 = Taps > 2 ? k[2] : Sum{};
    auto ch = [](uint32_t p, int shift) {
        return static_cast<Sum>(static_cast<int32_t>((p >> shift) & 0xFF));
    };
    for (int32_t x = 0; x < m; ++x) {
        const uint32_t p0 = s0[x];
        Sum sr = r[x] + k0 * ch(p0, 0), sg = g[x] + k0 * ch(p0, 8), sb = b[x] + k0 * ch(p0, 16);
        if constexpr (Taps > 1) {
            const uint32_t p1 = s1[x];
            sr += k1 * ch(p1, 0), sg += k1 * ch(p1, 8), sb += k1 * ch(p1, 16);
        }
        if constexpr (Taps > 2) {
            const uint32_t p2 = s2[x];
            sr += k2 * ch(p2, 0), sg += k2 * ch(p2, 8), sb += k2 * ch(p2, 16);
        }
        r[x] = sr, g[x] = sg, b[x] = sb;
    }
}

// Stores the bytes of trunc(sum / divisor), held in 0..255, of m pixels.
// With m = sum x sign and a = |divisor| a byte is 0 for m <= 0, else
// floor(m / a). For integer sums the quotient comes from a multiplication:
// (m + 0.5) / a lies at least 0.5 / a away from every integer and is computed
// far closer than that (in single precision while a < 2^14, where every m
// below 256 a is exact), so its floor is exact; wider sums are divided.
template <typename Sum>
TARVO_PIXEL_LOOPS void StoreQuotients(const Sum* r, const Sum* g, const Sum* b, int32_t ADivisor,
                                      uint32_t* out, int32_t m) {
    const int32_t sign = ADivisor < 0 ? -1 : 1;
    const double a = std::fabs(static_cast<double>(ADivisor));
    const bool single = std::is_integral_v<Sum> && a < 16384.0;
    const float invF = static_cast<float>(1.0 / a);
    const double inv = 1.0 / a;
    auto byteOf = [](auto q) {
        q = q < 0 ? 0 : q; // below 1 for m <= 0
        q = q > 255 ? 255 : q;
        return static_cast<uint32_t>(static_cast<int32_t>(q));
    };
    auto channel = [&](Sum sum) {
        if constexpr (std::is_integral_v<Sum>)
            return byteOf((static_cast<double>(sum) * sign + 0.5) * inv);
        else
            return byteOf(sum * sign / a);
    };
    // (sum x sign + 0.5) / a as (sum + 0.5 x sign) x (sign / a), exactly the same values.
    const float halfF = 0.5f * static_cast<float>(sign), invSignedF = invF * static_cast<float>(sign);
    auto channelF = [=](Sum sum) {
        const float q = (static_cast<float>(sum) + halfF) * invSignedF;
        if constexpr (std::is_same_v<Sum, int16_t>) {
            // |q| < 2^15 here: truncating first and clamping the integer gives
            // the same byte, in integer lanes.
            return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(q), 0, 255));
        } else {
            return byteOf(q);
        }
    };
    if (single)
        for (int32_t x = 0; x < m; ++x)
            out[x] = Pack(channelF(r[x]), channelF(g[x]), channelF(b[x]), 0xFF000000u);
    else
        for (int32_t x = 0; x < m; ++x)
            out[x] = Pack(channel(r[x]), channel(g[x]), channel(b[x]), 0xFF000000u);
}

template <typename Sum>
TARVO_PIXEL_LOOPS void ConvolveBlock(const uint32_t* const* ARows, const int32_t* AOffsets,
                                     const int32_t* AWeights, int32_t ATaps, int32_t ADivisor, uint32_t* out,
                                     int32_t n) {
    constexpr int32_t Block = 256;
    Sum r[Block], g[Block], b[Block];
    for (int32_t x0 = 0; x0 < n; x0 += Block) {
        const int32_t m = std::min(Block, n - x0);
        std::fill(r, r + m, Sum{});
        std::fill(g, g + m, Sum{});
        std::fill(b, b + m, Sum{});
        for (int32_t t = 0; t < ATaps;) {
            const uint32_t* src[3];
            Sum k[3];
            const int32_t group = std::min(3, ATaps - t);
            for (int32_t i = 0; i < group; ++i, ++t) {
                src[i] = ARows[t] + AOffsets[t] + x0;
                k[i] = static_cast<Sum>(AWeights[t]);
            }
            if (group == 3)
                ConvolveTaps<Sum, 3>(src, k, r, g, b, m);
            else if (group == 2)
                ConvolveTaps<Sum, 2>(src, k, r, g, b, m);
            else
                ConvolveTaps<Sum, 1>(src, k, r, g, b, m);
        }
        StoreQuotients(r, g, b, ADivisor, out + x0, m);
    }
}

// Kernels whose sums stay within 16 bits whatever the pixels: every source
// row is split once into channel planes that all the taps read, rather than
// each tap taking its pixels apart again, and the planes and sums fill twice
// the lanes of 32-bit ones.
TARVO_PIXEL_LOOPS void SplitRow(const uint32_t* __restrict s, int16_t* __restrict r, int16_t* __restrict g,
                                int16_t* __restrict b, int32_t w) {
    for (int32_t x = 0; x < w; ++x) {
        const uint32_t p = s[x];
        r[x] = static_cast<int16_t>(p & 0xFF), g[x] = static_cast<int16_t>((p >> 8) & 0xFF),
        b[x] = static_cast<int16_t>((p >> 16) & 0xFF);
    }
}

// Up to three taps added into one channel's sums; First sets them instead.
template <int Taps, bool First>
__attribute__((noinline)) TARVO_PIXEL_LOOPS void AddPlaneTaps(const int16_t* const* p, const int16_t* k,
                                                              int16_t* __restrict s, int32_t m) {
    const int16_t* __restrict p0 = p[0];
    const int16_t* __restrict p1 = p[Taps > 1 ? 1 : 0];
    const int16_t* __restrict p2 = p[Taps > 2 ? 2 : 0];
    const int16_t k0 = k[0], k1 = Taps > 1 ? k[1] : 0, k2 = Taps > 2 ? k[2] : 0;
    for (int32_t x = 0; x < m; ++x) {
        int32_t v = k0 * p0[x];
        if constexpr (!First) v += s[x];
        if constexpr (Taps > 1) v += k1 * p1[x];
        if constexpr (Taps > 2) v += k2 * p2[x];
        s[x] = static_cast<int16_t>(v); // every partial sum is bounded as the whole
    }
}

void ConvolveShortSums(const uint32_t* src, uint32_t* dst, int32_t w, int32_t h, int32_t ARadius,
                       const std::vector<int32_t>& AOffsets, const std::vector<int32_t>& ARowOffsets,
                       const std::vector<int32_t>& AWeights, int32_t ADivisor) {
    const int32_t span = 2 * ARadius + 1, n = w - 2 * ARadius, taps = static_cast<int32_t>(AWeights.size());
    // The planes of the span rows around the current one, in a ring by row.
    std::vector<int16_t> planes(static_cast<size_t>(span) * 3 * static_cast<size_t>(w));
    auto plane = [&](int32_t row, int32_t c) {
        return planes.data() +
               (static_cast<size_t>(row % span) * 3 + static_cast<size_t>(c)) * static_cast<size_t>(w);
    };
    auto split = [&](int32_t row) {
        SplitRow(src + static_cast<int64_t>(row) * w, plane(row, 0), plane(row, 1), plane(row, 2), w);
    };
    std::vector<int16_t> sums(3 * static_cast<size_t>(n));
    int16_t* sum[3] = {sums.data(), sums.data() + n, sums.data() + 2 * static_cast<size_t>(n)};
    for (int32_t row = 0; row < span - 1; ++row)
        split(row);
    for (int32_t y = ARadius; y < h - ARadius; ++y) {
        split(y + ARadius);
        for (int32_t c = 0; c < 3; ++c) {
            if (taps == 0) std::fill(sum[c], sum[c] + n, int16_t{0});
            for (int32_t t = 0; t < taps;) {
                const int16_t* p[3];
                int16_t k[3];
                const bool first = t == 0;
                const int32_t group = std::min(3, taps - t);
                for (int32_t i = 0; i < group; ++i, ++t) {
                    p[i] = plane(y + ARowOffsets[t], c) + AOffsets[t];
                    k[i] = static_cast<int16_t>(AWeights[t]);
                }
                if (group == 3)
                    first ? AddPlaneTaps<3, true>(p, k, sum[c], n) : AddPlaneTaps<3, false>(p, k, sum[c], n);
                else if (group == 2)
                    first ? AddPlaneTaps<2, true>(p, k, sum[c], n) : AddPlaneTaps<2, false>(p, k, sum[c], n);
                else
                    first ? AddPlaneTaps<1, true>(p, k, sum[c], n) : AddPlaneTaps<1, false>(p, k, sum[c], n);
            }
        }
        StoreQuotients(sum[0], sum[1], sum[2], ADivisor, dst + static_cast<int64_t>(y) * w + ARadius, n);
    }
}

} // namespace

const uint8_t* const SaturationTable = SaturationStore.data() + 255;

int32_t LevelToByte(float ALevel) {
    float v = std::nearbyint(ALevel * 255.0f);
    if (!(v == v)) return 0;
    if (v > 1e9f) return 1000000000;
    if (v < -1e9f) return -1000000000;
    return static_cast<int32_t>(v);
}

int32_t LevelToByteClamped(float ALevel) {
    return std::clamp(LevelToByte(ALevel), 0, 255);
}

// Runs through the block-routine table in pieces of at most the routines'
// 32-bit count; before the table is first bound the built-in routine serves.
template <typename Entry, typename Native, typename Call>
void InBlocks(const Entry& AEntry, Native ANative, int64_t ACount, Call ACall) {
    auto proc = AEntry.get();
    if (!proc) proc = ANative;
    constexpr int64_t Block = int64_t{1} << 30;
    for (int64_t done = 0; done < ACount; done += Block)
        ACall(proc, done, static_cast<int32_t>(std::min(Block, ACount - done)));
}

void FillPixels(TuPixel* ADst, uint32_t AValue, int64_t ACount) {
    if (!ADst || ACount <= 0) return;
    int32_t* d = reinterpret_cast<int32_t*>(ADst);
    InBlocks(uVectorSETInt32, uVectorSETInt32Native, ACount,
             [&](auto proc, int64_t at, int32_t n) { proc(static_cast<int32_t>(AValue), d + at, n); });
}

void MovePixels(const TuPixel* ASrc, TuPixel* ADst, int64_t ACount) {
    if (!ASrc || !ADst || ACount <= 0) return;
    const float* s = reinterpret_cast<const float*>(ASrc);
    float* d = reinterpret_cast<float*>(ADst);
    InBlocks(uVectorMOVEFloat, uVectorMOVEFloatNative, ACount,
             [&](auto proc, int64_t at, int32_t n) { proc(s + at, d + at, n); });
}

void AddBytesSaturated(const uint8_t* ASrc, uint8_t* ADst, int64_t ACount) {
    if (!ASrc || !ADst || ACount <= 0) return;
    InBlocks(uVectorADD2Byte, uVectorADD2ByteNative, ACount,
             [&](auto proc, int64_t at, int32_t n) { proc(ASrc + at, ADst + at, n); });
}

bool ColorsWithinTolerance(TuPixel A, TuPixel B, uint32_t ATolerance) {
    int32_t t = static_cast<int32_t>(ATolerance & 0xFF);
    return AbsI(A.R - B.R) <= t && AbsI(A.G - B.G) <= t && AbsI(A.B - B.B) <= t;
}

bool ColorAboveThreshold(TuPixel A, uint32_t AThreshold) {
    int32_t t = static_cast<int32_t>(AThreshold & 0xFF);
    return A.R > t || A.G > t || A.B > t;
}

void SetPixelOpaqueBlack(TuPixel* pix1) {
    pix1->I = PixelOpaqueBlack;
}
void SetPixelOpaqueWhite(TuPixel* pix1) {
    pix1->I = PixelOpaqueWhite;
}

void AddPixelInto(const TuPixel* pix1, TuPixel* pixr) {
    pixr->R = Saturate(pixr->R + pix1->R);
    pixr->G = Saturate(pixr->G + pix1->G);
    pixr->B = Saturate(pixr->B + pix1->B);
}

void AddPixelsSaturated(const TuPixel* pix1, const TuPixel* pix2, TuPixel* pixr) {
    uint8_t r = Saturate(pix1->R + pix2->R), g = Saturate(pix1->G + pix2->G), b = Saturate(pix1->B + pix2->B);
    pixr->R = r;
    pixr->G = g;
    pixr->B = b;
    pixr->A = 255;
}

TARVO_PIXEL_LOOPS
void ProcessPixels3(const TuFrame* A, const TuFrame* B, TuFrame* AOut, TProcessPixels3 AMode, float ALevel,
                    bool AOpaque) {
    if (!A || !B || !AOut) return;
    if (A->Width() != B->Width() || A->Height() != B->Height()) {
        TraceError("ProcessPixels3/ncan't processPixels (sizes are different)", true);
        return;
    }
    if (AOut->Width() != A->Width() || AOut->Height() != A->Height()) {
        AOut->SetSize(A->Width(), A->Height());
        if (AOut->Width() != A->Width() || AOut->Height() != A->Height()) return;
    }
    const int64_t n = A->NbPixels();
    if (n <= 0) return;
    const uint32_t* a = &A->GetData()->I;
    const uint32_t* b = &B->GetData()->I;
    uint32_t* o = &AOut->GetData()->I;
    const int32_t L = LevelToByte(ALevel);
    constexpr uint32_t AlphaMask = 0xFF000000u;
    // Where a rule leaves the alpha to the output: kept, or made opaque.
    const uint32_t keep = AOpaque ? 0u : AlphaMask, set = AOpaque ? AlphaMask : 0u;

    // Rules of the colour bytes alone (ARgb leaves the alpha 0): made opaque,
    // they work on whole bytes and set the alpha byte after; else the
    // output's alpha is kept.
    auto opaqueBytes = [&](auto AVec, auto ARgb) {
        // The output may be an input only as the whole frame, so a split at i reads nothing written.
        const int64_t i = OpaqueBytesWide(a, b, o, n, AMode);
        Map2Bytes(
            a + i, b + i, o + i, n - i, [AVec](TBytes16 x, TBytes16 y) { return AVec(x, y) | AlphaBytes; },
            [ARgb](uint32_t x, uint32_t y) { return ARgb(x, y) | AlphaMask; });
    };
    auto colourBytes = [&](auto AVec, auto ARgb) {
        if (AOpaque)
            opaqueBytes(AVec, ARgb);
        else
            Map3(a, b, o, n,
                 [ARgb](uint32_t x, uint32_t y, uint32_t z) { return ARgb(x, y) | (z & AlphaMask); });
    };

    switch (AMode) {
    case ppAddPixels3:
        colourBytes(
            [](TBytes16 x, TBytes16 y) {
                // One saturating add; the compiler does not find it in the carry test.
                return reinterpret_cast<TBytes16>(
                    _mm_adds_epu8(reinterpret_cast<__m128i>(x), reinterpret_cast<__m128i>(y)));
            },
            [](uint32_t x, uint32_t y) {
                return Pack(std::min(ChR(x) + ChR(y), 255u), std::min(ChG(x) + ChG(y), 255u),
                            std::min(ChB(x) + ChB(y), 255u), 0);
            });
        break;
    case ppAndPixels3:
        Map3(a, b, o, n, [](uint32_t x, uint32_t y, uint32_t) { return x & y; });
        break;
    case ppSubPixels3:
        Map3(a, b, o, n, [](uint32_t x, uint32_t y, uint32_t) {
            auto sub = [](uint32_t p, uint32_t q) { return p > q ? p - q : 0u; };
            return Pack(sub(ChR(x), ChR(y)), sub(ChG(x), ChG(y)), sub(ChB(x), ChB(y)), AlphaMask);
        });
        break;
    case ppOrPixels3:
        Map3(a, b, o, n, [](uint32_t x, uint32_t y, uint32_t) { return x | y; });
        break;
    case ppXorPixels3:
        opaqueBytes([](TBytes16 x, TBytes16 y) { return x ^ y; },
                    [](uint32_t x, uint32_t y) { return x ^ y; });
        break;
    case ppReplaceIfBlack: {
        // a unless all its colour channels are at most L.
        if (L < 0) {
            Map3(a, b, o, n, [](uint32_t x, uint32_t, uint32_t) { return x; });
        } else if (L >= 255) {
            Map3(a, b, o, n, [](uint32_t, uint32_t y, uint32_t) { return y; });
        } else {
            const uint32_t l = static_cast<uint32_t>(L);
            Map3(a, b, o, n, [l](uint32_t x, uint32_t y, uint32_t) {
                const bool dark = ChR(x) <= l && ChG(x) <= l && ChB(x) <= l;
                return dark ? y : x;
            });
        }
        break;
    }
    case ppReplaceIfWhite: {
        const int32_t t = 255 - L;
        Map3(a, b, o, n, [t](uint32_t x, uint32_t y, uint32_t) {
            const bool light = static_cast<int32_t>(ChR(x)) >= t && static_cast<int32_t>(ChG(x)) >= t &&
                               static_cast<int32_t>(ChB(x)) >= t;
            return light ? y : x;
        });
        break;
    }
    case ppReplaceIfRed:
        ReplaceIfDominant<0, 8, 16>(a, b, o, n, ALevel);
        break;
    case ppReplaceIfGreen:
        ReplaceIfDominant<8, 0, 16>(a, b, o, n, ALevel);
        break;
    case ppReplaceIfBlue:
        ReplaceIfDominant<16, 0, 8>(a, b, o, n, ALevel);
        break;
    case ppReplaceIfTransparent:
        Map3(a, b, o, n, [](uint32_t x, uint32_t y, uint32_t) {
            const uint32_t f = 255 - (x >> 24);
            return Pack((ChR(y) * f) >> 8, (ChG(y) * f) >> 8, (ChB(y) * f) >> 8, AlphaMask);
        });
        break;
    case ppMaxPixel:
        colourBytes([](TBytes16 x, TBytes16 y) { return x > y ? x : y; },
                    [](uint32_t x, uint32_t y) {
                        return Pack(std::max(ChR(x), ChR(y)), std::max(ChG(x), ChG(y)),
                                    std::max(ChB(x), ChB(y)), 0);
                    });
        break;
    case ppApplyLuminance:
        Map3(a, b, o, n, [keep, set](uint32_t x, uint32_t y, uint32_t z) {
            const uint32_t l = Lum32(y);
            return Pack((ChR(x) * l) >> 8, (ChG(x) * l) >> 8, (ChB(x) * l) >> 8, (z & keep) | set);
        });
        break;
    case ppDistanceGray:
        Map3(a, b, o, n, [keep, set](uint32_t x, uint32_t y, uint32_t z) {
            const int32_t d = static_cast<int32_t>(Lum32(y)) - static_cast<int32_t>(Lum32(x));
            const uint32_t v = static_cast<uint32_t>(d < 0 ? -d : d);
            return Pack(v, v, v, (z & keep) | set);
        });
        break;
    case ppDistanceGrayContrasted:
        Map3(a, b, o, n, [L](uint32_t x, uint32_t y, uint32_t) {
            const int32_t d = static_cast<int32_t>(Lum32(y)) - static_cast<int32_t>(Lum32(x));
            return (d < 0 ? -d : d) > L ? PixelOpaqueWhite : PixelOpaqueBlack;
        });
        break;
    case ppAdd5050:
        // Per-byte floor average without carries between bytes.
        Map3(a, b, o, n, [keep, set](uint32_t x, uint32_t y, uint32_t z) {
            const uint32_t avg = (x & y) + (((x ^ y) & 0xFEFEFEFEu) >> 1);
            return (avg & 0x00FFFFFFu) | ((z & keep) | set);
        });
        break;
    case ppDifference:
        Map3(a, b, o, n, [L](uint32_t x, uint32_t y, uint32_t) {
            auto dist = [](uint32_t p, uint32_t q) { return static_cast<int32_t>(p > q ? p - q : q - p); };
            const bool same =
                dist(ChR(x), ChR(y)) < L && dist(ChG(x), ChG(y)) < L && dist(ChB(x), ChB(y)) < L;
            return same ? PixelOpaqueBlack : PixelOpaqueWhite;
        });
        break;
    case ppMinPixel:
        colourBytes([](TBytes16 x, TBytes16 y) { return x < y ? x : y; },
                    [](uint32_t x, uint32_t y) {
                        return Pack(std::min(ChR(x), ChR(y)), std::min(ChG(x), ChG(y)),
                                    std::min(ChB(x), ChB(y)), 0);
                    });
        break;
    }
}

TARVO_PIXEL_LOOPS
void ChangePixelColor(const TuFrame* ASrc, TuFrame* ADest, TChangePixelColor AMode, bool AOpaque) {
    if (!SameSizeOrTrace(ASrc, ADest, "ChangePixelColor")) return;
    const int64_t n = ASrc->NbPixels();
    if (n <= 0) return;
    if (AMode == RGB) {
        MovePixels(ASrc->GetData(), ADest->GetData(), n);
        return;
    }
    uint32_t* o = &ADest->GetData()->I;
    const uint32_t* in = &ASrc->GetData()->I;
    if (AMode == YUV) {
        Map1(in, o, n, [](uint32_t x) {
            const int32_t y = static_cast<int32_t>(Lum32(x));
            const int32_t u = (static_cast<int32_t>(ChB(x)) - y) * 125,
                          v = (static_cast<int32_t>(ChR(x)) - y) * 224;
            return Pack(static_cast<uint32_t>(y), static_cast<uint32_t>(u < 0 ? 0 : u >> 8),
                        static_cast<uint32_t>(v < 0 ? 0 : v >> 8), x & 0xFF000000u);
        });
        return;
    }
    // Source channels (as bit shifts) for the first three bytes; the
    // destination keeps its alpha.
    using R0 = std::integral_constant<int, 0>;
    using R8 = std::integral_constant<int, 8>;
    using R16 = std::integral_constant<int, 16>;
    const uint32_t keep = AOpaque ? 0u : 0xFF000000u, set = AOpaque ? 0xFF000000u : 0u;
    auto reorder = [&](auto c0, auto c1, auto c2) {
        Map3(in, in, o, n, [keep, set](uint32_t x, uint32_t, uint32_t z) {
            return Pack((x >> decltype(c0)::value) & 0xFF, (x >> decltype(c1)::value) & 0xFF,
                        (x >> decltype(c2)::value) & 0xFF, (z & keep) | set);
        });
    };
    switch (AMode) {
    case BRG:
        reorder(R16{}, R0{}, R8{});
        break;
    case BGR:
        reorder(R16{}, R8{}, R0{});
        break;
    case GBR:
        reorder(R8{}, R16{}, R0{});
        break;
    case GRB:
        reorder(R8{}, R0{}, R16{});
        break;
    case RBG:
        reorder(R0{}, R16{}, R8{});
        break;
    default:
        break;
    }
}

TARVO_PIXEL_LOOPS
void CopyPixelsSwapRB(const void* ASrc, void* ADest, int32_t AW, int32_t AH) {
    if (!ASrc || !ADest || AW <= 0 || AH <= 0) return;
    const uint32_t* s = static_cast<const uint32_t*>(ASrc);
    uint32_t* d = static_cast<uint32_t*>(ADest);
    const int64_t n = static_cast<int64_t>(AW) * AH;
    for (int64_t i = 0; i < n; ++i)
        d[i] = AlphaColorToPixel(s[i]);
}

void FrameRGBAToBGRA(TuFrame* AFrame) {
    if (AFrame) CopyPixelsSwapRB(AFrame->GetData(), AFrame->GetData(), AFrame->Width(), AFrame->Height());
}

void FrameBGRAToRGBA(TuFrame* AFrame) {
    FrameRGBAToBGRA(AFrame);
}

void AddFrameTo(TuFrame* ASrc, TuFrame* ADest) {
    if (!ASrc || !ADest) return;
    ASrc->ApplyTransparencyIfHasAlpha();
    ADest->ApplyTransparencyIfHasAlpha();
    if (ADest->Width() != ASrc->Width() || ADest->Height() != ASrc->Height()) {
        ADest->SetSize(ASrc->Width(), ASrc->Height());
        if (ADest->Width() != ASrc->Width() || ADest->Height() != ASrc->Height()) return;
    }
    AddBytesSaturated(Bytes(static_cast<const TuFrame*>(ASrc)), Bytes(ADest), ASrc->NbPixels() * int64_t{4});
}

TARVO_PIXEL_LOOPS
void DimPixels(TuPixel* AData, int32_t ALevel, int64_t ACount) {
    if (!AData) return;
    uint32_t* p = &AData->I;
    const uint32_t l = static_cast<uint32_t>(ALevel) & 0x1FF;
    Map1(p, p, ACount, [l](uint32_t x) {
        return Pack((ChR(x) * l) >> 8 & 0xFF, (ChG(x) * l) >> 8 & 0xFF, (ChB(x) * l) >> 8 & 0xFF,
                    x & 0xFF000000u);
    });
}

void DimFrame(TuFrame* AFrame, float ALevel) {
    if (!AFrame) return;
    if (ALevel == 0.0f) {
        AFrame->Erase();
        return;
    }
    if (ALevel == 1.0f) return;
    DimPixels(AFrame->GetData(), LevelToByteClamped(ALevel), AFrame->NbPixels());
}

TARVO_PIXEL_LOOPS
void DimPixelsTo(const TuPixel* ASrc, TuPixel* ADest, int32_t ALevel, int64_t ACount) {
    if (!ASrc || !ADest) return;
    const uint32_t l = static_cast<uint32_t>(ALevel) & 0x1FF;
    Map1(&ASrc->I, &ADest->I, ACount, [l](uint32_t x) {
        return Pack((ChR(x) * l) >> 8 & 0xFF, (ChG(x) * l) >> 8 & 0xFF, (ChB(x) * l) >> 8 & 0xFF,
                    0xFF000000u);
    });
}

void DimFrameTo(const TuFrame* ASrc, TuFrame* ADest, float ALevel) {
    if (!ASrc || !ADest) return;
    if (ALevel == 0.0f) {
        ADest->Erase();
        return;
    }
    if (ALevel == 1.0f) {
        ASrc->CopyTo(ADest);
        return;
    }
    if (!SameSizeOrTrace(ASrc, ADest, "DimFrameTo")) return;
    DimPixelsTo(ASrc->GetData(), ADest->GetData(), LevelToByteClamped(ALevel), ASrc->NbPixels());
}

TARVO_PIXEL_LOOPS
void GrayScaleFrame(const TuFrame* ASrc, TuFrame* ADest) {
    if (!SameSizeOrTrace(ASrc, ADest, "GrayScaleFrame")) return;
    const int64_t n = ASrc->NbPixels();
    if (n <= 0 || !ASrc->GetData() || !ADest->GetData()) return;
    Map1(&ASrc->GetData()->I, &ADest->GetData()->I, n, [](uint32_t x) {
        const uint32_t l = Lum32(x);
        return l | (l << 8) | (l << 16) | (x & 0xFF000000u);
    });
}

void ThresholdFrame(const TuFrame* ASrc, TuFrame* ADest, float ALevel) {
    if (!SameSizeOrTrace(ASrc, ADest, "ThresholdFrame")) return;
    if (ASrc->NbPixels() <= 0 || !ASrc->GetData() || !ADest->GetData()) return;
    ThresholdPixels(&ASrc->GetData()->I, &ADest->GetData()->I, ASrc->NbPixels(), LevelToByteClamped(ALevel));
}

TARVO_PIXEL_LOOPS
void ThresholdKeepFrame(const TuFrame* ASrc, TuFrame* ADest, bool AInvert, float ALevel) {
    if (!SameSizeOrTrace(ASrc, ADest, "ThresholdKeepFrame")) return;
    const int32_t L = LevelToByte(AInvert ? 1.0f - ALevel : ALevel);
    const uint8_t* s = Bytes(ASrc);
    const uint32_t* s32 = &ASrc->GetData()->I;
    uint32_t* d = &ADest->GetData()->I;
    const int64_t n = ASrc->NbPixels();
    for (int64_t i = 0; i < n; ++i) {
        bool above = Lum(s + 4 * i) > L;
        d[i] = (above != AInvert) ? s32[i] : PixelOpaqueBlack;
    }
}

void GrowWhiteFrame(const TuFrame* ASrc, TuFrame* ADest, int32_t APasses, bool AThreshold, float ALevel) {
    GrowFrame(ASrc, ADest, APasses, AThreshold, ALevel, PixelOpaqueWhite, PixelOpaqueBlack);
}

void GrowBlackFrame(const TuFrame* ASrc, TuFrame* ADest, int32_t APasses, bool AThreshold, float ALevel) {
    GrowFrame(ASrc, ADest, APasses, AThreshold, ALevel, PixelOpaqueBlack, PixelOpaqueWhite);
}

void OutlineFrame(const TuFrame* ASrc, TuFrame* ADest, TuFrame* ATemp, int32_t APasses, float ALevel) {
    if (!ASrc || !ADest || !ATemp) return;
    GrowBlackFrame(ASrc, ADest, APasses, true, ALevel);
    ThresholdFrame(ASrc, ATemp, ALevel);
    ProcessPixels3(ADest, ATemp, ADest, ppXorPixels3, 0.0f);
}

void ConvolveFrame(const TuFrame* ASrc, TuFrame* ADest, const std::vector<int32_t>& AKernel, int32_t ARadius,
                   int32_t ADivisor) {
    if (!ASrc || !ADest || ADivisor == 0) return;
    const int64_t side = 2 * static_cast<int64_t>(ARadius) + 1;
    if (ARadius < 0 || static_cast<int64_t>(AKernel.size()) != side * side) {
        TraceError("ConvolveFrame/nkernel size does not match the radius", true);
        return;
    }
    if (ADest->Width() != ASrc->Width() || ADest->Height() != ASrc->Height()) {
        ADest->SetSize(ASrc->Width(), ASrc->Height());
        if (ADest->Width() != ASrc->Width() || ADest->Height() != ASrc->Height()) return;
    }
    const int32_t w = ASrc->Width(), h = ASrc->Height();
    if (w <= 2 * ARadius || h <= 2 * ARadius) {
        ADest->Erase();
        return;
    }
    const uint32_t* src = &ASrc->GetData()->I;
    uint32_t* dst = &ADest->GetData()->I;
    // Erased where no sum reaches: the rows above and below and the columns
    // beside; every other pixel is written below.
    ADest->HasAlpha = false;
    FillPixels(ADest->GetData(), PixelOpaqueBlack, int64_t{ARadius} * w);
    FillPixels(ADest->GetData() + int64_t{h - ARadius} * w, PixelOpaqueBlack, int64_t{ARadius} * w);
    for (int32_t y = ARadius; y < h - ARadius; ++y) {
        std::fill_n(dst + int64_t{y} * w, ARadius, PixelOpaqueBlack);
        std::fill_n(dst + int64_t{y} * w + (w - ARadius), ARadius, PixelOpaqueBlack);
    }
    const int32_t x0 = ARadius, n = w - 2 * ARadius;
    // The taps with a weight, in the kernel's order (horizontal offset outer).
    std::vector<int32_t> offsets, weights, rowOffsets;
    int64_t absSum = 0;
    const int32_t* k = AKernel.data();
    for (int32_t i = -ARadius; i <= ARadius; ++i)
        for (int32_t j = -ARadius; j <= ARadius; ++j, ++k)
            if (*k != 0) {
                offsets.push_back(x0 + i);
                rowOffsets.push_back(j);
                weights.push_back(*k);
                absSum += *k < 0 ? -static_cast<int64_t>(*k) : *k;
            }
    // Sums kept as narrow as their bound allows: 16-bit sums fill twice the
    // lanes of 32-bit ones and need no 32-bit multiplications.
    const bool shortSums = absSum * 255 <= std::numeric_limits<int16_t>::max();
    const bool intSums = absSum * 255 <= std::numeric_limits<int32_t>::max();
    const int32_t taps = static_cast<int32_t>(weights.size());
    if (shortSums) {
        ConvolveShortSums(src, dst, w, h, ARadius, offsets, rowOffsets, weights, ADivisor);
        return;
    }
    std::vector<const uint32_t*> rows(weights.size());
    for (int32_t y = ARadius; y < h - ARadius; ++y) {
        for (int32_t t = 0; t < taps; ++t)
            rows[t] = src + static_cast<int64_t>(y + rowOffsets[t]) * w;
        uint32_t* out = dst + static_cast<int64_t>(y) * w + x0;
        if (intSums)
            ConvolveBlock<int32_t>(rows.data(), offsets.data(), weights.data(), taps, ADivisor, out, n);
        else
            ConvolveBlock<double>(rows.data(), offsets.data(), weights.data(), taps, ADivisor, out, n);
    }
}

void PosterizeFrame(const TuFrame* ASrc, TuFrame* ADest, float ALevel) {
    if (!SameSizeOrTrace(ASrc, ADest, "PosterizeFrame")) return;
    const float raw = std::nearbyint(ALevel * 127.0f); // not a number fails the test below
    const int32_t step = raw > 0.0f ? static_cast<int32_t>(std::min(raw, 1048576.0f)) : 1;
    const uint32_t f = static_cast<uint32_t>(1048576 / step), d = static_cast<uint32_t>(step);
    Map1(&ASrc->GetData()->I, &ADest->GetData()->I, ASrc->NbPixels(), [f, d](uint32_t x) {
        return Pack(d * ((ChR(x) * f) >> 20) & 0xFF, d * ((ChG(x) * f) >> 20) & 0xFF,
                    d * ((ChB(x) * f) >> 20) & 0xFF, x & 0xFF000000u);
    });
}

namespace {
// Row y's sums of everything but the left neighbour, per channel in 16-bit
// lanes (alpha lanes too, unused): 2 x centre + up + down + right, all read
// before the row is written; the right neighbour of the last pixel is itself.
TARVO_PIXEL_LOOPS
void SmoothRowSums(const uint32_t* c, const uint32_t* up, const uint32_t* down, uint16_t* sums, int32_t w) {
    const auto* cb = reinterpret_cast<const uint8_t*>(c);
    const auto* ub = reinterpret_cast<const uint8_t*>(up);
    const auto* db = reinterpret_cast<const uint8_t*>(down);
    const int32_t inner = 4 * (w - 1);
    for (int32_t i = 0; i < inner; ++i)
        sums[i] = static_cast<uint16_t>(2 * cb[i] + ub[i] + db[i] + cb[i + 4]);
    for (int32_t i = inner; i < 4 * w; ++i)
        sums[i] = static_cast<uint16_t>(3 * cb[i] + ub[i] + db[i]);
}
} // namespace

namespace {
// The smoothing's working memory: the rows' sums and the chain's steps.
struct TSmoothScratch {
    static constexpr int MaxRows = 8;
    explicit TSmoothScratch(int32_t w)
        : n(static_cast<size_t>(w) + MaxRows + 1), none(n), chainStore(8 * n * MaxRows / 2) {
        for (auto& v : sums)
            v.resize(4 * n); // zero before each row's first entry: see SmoothRows
    }
    size_t n;
    std::vector<uint32_t> none;
    std::vector<uint16_t> sums[MaxRows];
    std::vector<uint16_t, TAlignedAllocator<uint16_t, 16>> chainStore;
    __m128i* Chain(int p) {
        return reinterpret_cast<__m128i*>(chainStore.data()) + static_cast<size_t>(p) * n;
    }
};

inline __m128i Widen(uint32_t p) {
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(p)), _mm_setzero_si128());
}
inline uint32_t OpaqueRgb(uint32_t rgb, uint32_t orig) {
    return (rgb & 0x00FFFFFFu) | (orig & 0xFF000000u);
}

// Writes a pair of rows from its chain, whose step t holds the upper row's
// pixel t and the lower row's pixel t - 1 (steps 0 to w); each pixel keeps its
// alpha, read just before it is replaced.
void WriteSmoothPair(const __m128i* ch, uint32_t* a, uint32_t* b, int32_t w) {
    const uint32_t *ra = a, *rb = b;
    const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF),
                  alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    auto merge = [&](__m128i rgb, const uint32_t* orig) {
        return _mm_or_si128(
            _mm_and_si128(rgb, rgbMask),
            _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(orig)), alphaMask));
    };
    int32_t t = 0;
    for (; t + 2 <= w; t += 2) {
        const __m128i px = _mm_shuffle_epi32(_mm_packus_epi16(ch[t], ch[t + 1]), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(a + t), merge(px, ra + t));
        if (t > 0)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(b + t - 1), merge(_mm_srli_si128(px, 8), rb + t - 1));
        else
            b[0] = OpaqueRgb(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(px, 12))), rb[0]);
    }
    for (; t <= w; ++t) {
        const __m128i px = _mm_packus_epi16(ch[t], ch[t]);
        if (t < w) a[t] = OpaqueRgb(static_cast<uint32_t>(_mm_cvtsi128_si32(px)), ra[t]);
        if (t > 0)
            b[t - 1] = OpaqueRgb(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(px, 4))), rb[t - 1]);
    }
}

// Smooths the 2P rows from row y in one chain of P registers, each holding a
// pair of rows. Row r runs r pixels behind row 0: its upper neighbour is the
// value row r - 1 made one step before (the other half of its register, or
// the lower half of the register before), and its sums, which leave that
// neighbour out, lag r entries. The registers' steps overlap, so the chain
// takes about as long for 2P rows as for two.
template <int P> void SmoothRows(uint32_t* d, int32_t w, int32_t h, int32_t y, TSmoothScratch& s) {
    constexpr int R = 2 * P;
    // Every sum and first pixel is read before any pixel of the group is
    // written, so the rows are read in place.
    uint32_t* row[R];
    for (int r = 0; r < R; ++r)
        row[r] = d + static_cast<int64_t>(y + r) * w;
    for (int r = 0; r < R; ++r) {
        const uint32_t* up = r > 0 ? s.none.data() : y > 0 ? row[0] - w : row[0];
        const uint32_t* down = r + 1 < R ? row[r + 1] : y + R < h ? row[R - 1] + w : row[r];
        SmoothRowSums(row[r], up, down, s.sums[r].data() + 4 * r, w);
    }
    const __m128i k = _mm_set1_epi16(170 * 64), zero = _mm_setzero_si128();
    auto sumsAt = [&](int r, int32_t t) {
        return _mm_loadl_epi64(
            reinterpret_cast<const __m128i*>(s.sums[r].data() + 4 * static_cast<size_t>(t)));
    };
    __m128i v[P], *chain[P];
    for (int p = 0; p < P; ++p)
        v[p] = zero, chain[p] = s.Chain(p);
    v[0] = Widen(row[0][0]);
    for (int32_t t = 0; t <= w + R - 2; ++t) {
        __m128i up[P];
        up[0] = _mm_unpacklo_epi64(zero, v[0]);
        for (int p = 1; p < P; ++p)
            up[p] = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(v[p - 1]), _mm_castsi128_pd(v[p]), 1));
        for (int p = 0; p < P; ++p) {
            const __m128i sum = _mm_unpacklo_epi64(sumsAt(2 * p, t), sumsAt(2 * p + 1, t));
            v[p] = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(sum, v[p]), up[p]), k);
        }
        // Row r starts at step r - 1 from its own first pixel as the left one.
        if (t < R - 1) {
            const int r = t + 1, p = r / 2;
            const __m128i first = Widen(row[r][0]);
            v[p] = r % 2 ? _mm_unpacklo_epi64(v[p], first)
                         : _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(v[p]), _mm_castsi128_pd(first)));
        }
        for (int p = 0; p < P; ++p)
            _mm_store_si128(&chain[p][t], v[p]);
    }
    for (int p = 0; p < P; ++p) // the pair p runs 2p steps behind the first
        WriteSmoothPair(chain[p] + 2 * p, row[2 * p], row[2 * p + 1], w);
}
} // namespace

void SmoothFrameCross(TuFrame* AFrame) {
    if (!AFrame || !AFrame->GetData()) return;
    const int32_t w = AFrame->Width(), h = AFrame->Height();
    if (w <= 0 || h <= 0) return;
    uint32_t* d = &AFrame->GetData()->I;
    // From the top, the row above already holds its smoothed values and the
    // rows below their own, so everything but the left neighbour (and, for a
    // row under another one of its group, the upper one) is summed for whole
    // rows in lanes first. What remains is the chain along the rows, v(x) =
    // (sum(x) + v(x - 1)) x 170 >> 10 per channel, taken as the high half of
    // (sum + left) x (170 x 64) in 16-bit lanes (a sum stays below 1,536):
    // eight rows at a time, then four, then a pair, then an odd row.
    // Neighbours outside the frame read as the pixel itself, still unsmoothed.
    TSmoothScratch s(w);
    int32_t y = 0;
    for (; y + 7 < h; y += 8)
        SmoothRows<4>(d, w, h, y, s);
    for (; y + 3 < h; y += 4)
        SmoothRows<2>(d, w, h, y, s);
    for (; y + 1 < h; y += 2)
        SmoothRows<1>(d, w, h, y, s);
    if (y < h) { // an odd last row alone
        uint32_t* a = d + static_cast<int64_t>(y) * w;
        SmoothRowSums(a, y > 0 ? a - w : a, a, s.sums[0].data(), w);
        const __m128i k = _mm_set1_epi16(170 * 64);
        __m128i v = Widen(a[0]);
        for (int32_t x = 0; x < w; ++x) {
            v = _mm_mulhi_epu16(
                _mm_add_epi16(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.sums[0].data() + 4 * size_t(x))), v),
                k);
            a[x] = OpaqueRgb(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))), a[x]);
        }
    }
}

void FadeFrameEdges(const TuFrame* ASrc, TuFrame* ADest, int32_t ALeft, int32_t ARight, int32_t ATop,
                    int32_t ABottom) {
    if (!SameSizeOrTrace(ASrc, ADest, "FadeFrameEdges")) return;
    ASrc->CopyTo(ADest);
    const int32_t w = ADest->Width(), h = ADest->Height();
    uint8_t* d = Bytes(ADest);
    auto alphaAt = [&](int32_t x, int32_t y) -> uint8_t& {
        return d[4 * (static_cast<int64_t>(x) + static_cast<int64_t>(y) * w) + 3];
    };
    auto scale = [](uint8_t& a, int32_t f) { a = static_cast<uint8_t>((a * f) >> 8); };
    // Edges wider than the frame are held to it, so no column or row lies outside.
    auto ramp = [](int32_t n, int32_t i) { return ((1048576 / n) * i) >> 12; };
    // The side edges row by row (each pixel still takes the left factor before
    // the right one), so that the pass runs along memory.
    if (ALeft > 0 || ARight > 0)
        for (int32_t y = 0; y < h; ++y) {
            if (ALeft > 0)
                for (int32_t i = 0; i < std::min(ALeft, w); ++i)
                    scale(alphaAt(i, y), ramp(ALeft, i));
            if (ARight > 0)
                for (int32_t i = std::max(0, ARight - w); i < ARight; ++i)
                    scale(alphaAt(w - ARight + i, y), 255 - ramp(ARight, i));
        }
    if (ATop > 0)
        for (int32_t i = 0; i < std::min(ATop, h); ++i)
            for (int32_t x = 0; x < w; ++x)
                scale(alphaAt(x, i), ramp(ATop, i));
    if (ABottom > 0)
        for (int32_t i = 0; i < ABottom; ++i) {
            int32_t y = h - ABottom + i;
            if (y < 0 || y >= h) continue;
            for (int32_t x = 0; x < w; ++x)
                scale(alphaAt(x, y), 255 - ramp(ABottom, i));
        }
    ADest->ApplyTransparency();
}

void FlipFrameVertical(const TuFrame* ASrc, TuFrame* ADest) {
    if (!SameSizeOrTrace(ASrc, ADest, "FlipFrameVertical")) return;
    if (ASrc == ADest) {
        TraceError("FlipFrameVertical/nsource and destination are the same frame", true);
        return;
    }
    const int32_t w = ASrc->Width(), h = ASrc->Height();
    for (int32_t i = 0; i < h; ++i)
        MovePixels(ASrc->GetData() + static_cast<int64_t>(i) * w,
                   ADest->GetData() + static_cast<int64_t>(h - 1 - i) * w, w);
}

TuFrame* DrawPointsFrame(TObject* AOwner, int32_t AW, int32_t AH, const float* APoints, int32_t APointsLen,
                         const float* AColors, int32_t AColorsLen, int32_t ASize) {
    TuFramePoolNew* pool = LeasingFramePool();
    if (!pool) {
        TraceError("DrawPointsFrame/nno frame pool", true);
        return nullptr;
    }
    TuFrame* f = pool->getNewFrame(AOwner, AW, AH);
    if (!f) return nullptr;
    f->Erase();
    if (!APoints) return f;
    const float spanX = static_cast<float>(std::max(AW - ASize, 1));
    const float spanY = static_cast<float>(std::max(AH - ASize, 1));
    // Positions far outside the frame are held where FillRect still rejects them.
    auto trunc = [](float v) { return v == v ? static_cast<int32_t>(std::clamp(v, -1e9f, 1e9f)) : 0; };
    for (int32_t i = 0; i < APointsLen / 3; ++i) {
        const int32_t x = trunc(APoints[3 * i] * spanX), y = trunc(APoints[3 * i + 1] * spanY);
        uint32_t colour = 0;
        if (AColors && AColorsLen > 0) std::memcpy(&colour, AColors + i % AColorsLen, 4);
        f->FillRect(x, y, x + ASize, y + ASize, colour);
    }
    return f;
}

TuFrame* DrawPointsFrame(TObject* AOwner, int32_t AW, int32_t AH, const TEVT& APoints, const TEVT& AColors,
                         int32_t ASize) {
    return DrawPointsFrame(AOwner, AW, AH, APoints.Flen > 0 ? APoints.Pvalue : nullptr,
                           std::max(APoints.Flen, 0), AColors.Flen > 0 ? AColors.Pvalue : nullptr,
                           std::max(AColors.Flen, 0), ASize);
}

} // namespace tarvo
