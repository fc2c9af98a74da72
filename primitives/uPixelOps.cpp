#include "primitives/uPixelOps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/uTrace.h"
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

inline int32_t AbsI(int32_t v) { return v < 0 ? -v : v; }
inline int32_t Lum(const uint8_t* p) { return (77 * p[0] + 151 * p[1] + 28 * p[2]) >> 8; }

// Routines that do not resize their destination refuse a destination of
// another size rather than write past its end.
bool SameSizeOrTrace(const TuFrame* ASrc, const TuFrame* ADest, const char* AProc) {
    if (!ASrc || !ADest) return false;
    if (ASrc->Width() == ADest->Width() && ASrc->Height() == ADest->Height()) return true;
    TraceError(std::string(AProc) + "/ncan't process (sizes are different)", true);
    return false;
}

inline uint8_t* Bytes(TuFrame* F) { return reinterpret_cast<uint8_t*>(F->GetData()); }
inline const uint8_t* Bytes(const TuFrame* F) { return reinterpret_cast<const uint8_t*>(F->GetData()); }

// Pixels as 32-bit values (red lowest): channel extraction and packing that
// the compiler turns into vector lanes.
inline uint32_t ChR(uint32_t p) { return p & 0xFF; }
inline uint32_t ChG(uint32_t p) { return (p >> 8) & 0xFF; }
inline uint32_t ChB(uint32_t p) { return (p >> 16) & 0xFF; }
inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t alphaBits) {
    return r | (g << 8) | (b << 16) | alphaBits;
}
inline uint32_t Lum32(uint32_t p) { return (77 * ChR(p) + 151 * ChG(p) + 28 * ChB(p)) >> 8; }

// o[i] := f(a[i], b[i], o[i]). The output may be either input, but only as
// the whole frame, so element i never depends on another element.
template <typename F> inline void Map3(const uint32_t* a, const uint32_t* b, uint32_t* o, int64_t n, F f) {
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
    for (int64_t i = 0; i < n; ++i) o[i] = f(a[i], b[i], o[i]);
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
        const bool take = (static_cast<int32_t>((x >> S1) & 0xFF) <= l) & (static_cast<int32_t>((x >> S2) & 0xFF) <= l);
        return take ? y : x;
    });
}

void GrowFrame(const TuFrame* ASrc, TuFrame* ADest, int32_t APasses, bool AThreshold, float ALevel, uint32_t AGrow,
               uint32_t AInto) {
    if (!ASrc || !ADest) return;
    if (AThreshold)
        ThresholdFrame(ASrc, ADest, ALevel);
    else
        ASrc->CopyTo(ADest);
    const int32_t w = ADest->Width(), h = ADest->Height();
    TuPixel* d = ADest->GetData();
    if (!d) return;
    constexpr uint32_t Mark = 0x20000;
    for (int32_t pass = 0; pass < APasses; ++pass) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                if (d[x + y * w].I != AGrow) continue;
                if (x > 0 && d[x - 1 + y * w].I == AInto) d[x - 1 + y * w].I = Mark;
                if (x < w - 1 && d[x + 1 + y * w].I == AInto) d[x + 1 + y * w].I = Mark;
                if (y > 0 && d[x + (y - 1) * w].I == AInto) d[x + (y - 1) * w].I = Mark;
                if (y < h - 1 && d[x + (y + 1) * w].I == AInto) d[x + (y + 1) * w].I = Mark;
            }
        const int64_t n = static_cast<int64_t>(w) * h;
        for (int64_t i = 0; i < n; ++i)
            if (d[i].I == Mark) d[i].I = AGrow;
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

int32_t LevelToByteClamped(float ALevel) { return std::clamp(LevelToByte(ALevel), 0, 255); }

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

void SetPixelOpaqueBlack(TuPixel* pix1) { pix1->I = PixelOpaqueBlack; }
void SetPixelOpaqueWhite(TuPixel* pix1) { pix1->I = PixelOpaqueWhite; }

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
void ProcessPixels3(const TuFrame* A, const TuFrame* B, TuFrame* AOut, TProcessPixels3 AMode, float ALevel) {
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

    switch (AMode) {
    case ppAddPixels3:
        Map3(a, b, o, n, [](uint32_t x, uint32_t y, uint32_t z) {
            return Pack(std::min(ChR(x) + ChR(y), 255u), std::min(ChG(x) + ChG(y), 255u), std::min(ChB(x) + ChB(y), 255u),
                        z & AlphaMask);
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
        Map3(a, b, o, n, [](uint32_t x, uint32_t y, uint32_t) { return (x ^ y) | AlphaMask; });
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
        Map3(a, b, o, n, [](uint32_t x, uint32_t y, uint32_t z) {
            return Pack(std::max(ChR(x), ChR(y)), std::max(ChG(x), ChG(y)), std::max(ChB(x), ChB(y)), z & AlphaMask);
        });
        break;
    case ppApplyLuminance:
        Map3(a, b, o, n, [](uint32_t x, uint32_t y, uint32_t z) {
            const uint32_t l = Lum32(y);
            return Pack((ChR(x) * l) >> 8, (ChG(x) * l) >> 8, (ChB(x) * l) >> 8, z & AlphaMask);
        });
        break;
    case ppDistanceGray:
        Map3(a, b, o, n, [](uint32_t x, uint32_t y, uint32_t z) {
            const int32_t d = static_cast<int32_t>(Lum32(y)) - static_cast<int32_t>(Lum32(x));
            const uint32_t v = static_cast<uint32_t>(d < 0 ? -d : d);
            return Pack(v, v, v, z & AlphaMask);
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
        Map3(a, b, o, n, [](uint32_t x, uint32_t y, uint32_t z) {
            const uint32_t avg = (x & y) + (((x ^ y) & 0xFEFEFEFEu) >> 1);
            return (avg & 0x00FFFFFFu) | (z & AlphaMask);
        });
        break;
    case ppDifference:
        Map3(a, b, o, n, [L](uint32_t x, uint32_t y, uint32_t) {
            auto dist = [](uint32_t p, uint32_t q) { return static_cast<int32_t>(p > q ? p - q : q - p); };
            const bool same = dist(ChR(x), ChR(y)) < L && dist(ChG(x), ChG(y)) < L && dist(ChB(x), ChB(y)) < L;
            return same ? PixelOpaqueBlack : PixelOpaqueWhite;
        });
        break;
    case ppMinPixel:
        Map3(a, b, o, n, [](uint32_t x, uint32_t y, uint32_t z) {
            return Pack(std::min(ChR(x), ChR(y)), std::min(ChG(x), ChG(y)), std::min(ChB(x), ChB(y)), z & AlphaMask);
        });
        break;
    }
}

void ChangePixelColor(const TuFrame* ASrc, TuFrame* ADest, TChangePixelColor AMode) {
    if (!SameSizeOrTrace(ASrc, ADest, "ChangePixelColor")) return;
    const int64_t n = ASrc->NbPixels();
    const uint8_t* s = Bytes(ASrc);
    uint8_t* d = Bytes(ADest);
    if (n <= 0) return;
    if (AMode == RGB) {
        MovePixels(ASrc->GetData(), ADest->GetData(), n);
        return;
    }
    if (AMode == YUV) {
        for (int64_t i = 0; i < n; ++i, s += 4, d += 4) {
            int32_t y = Lum(s);
            int32_t u = (s[2] - y) * 125, v = (s[0] - y) * 224;
            uint8_t alpha = s[3];
            d[0] = static_cast<uint8_t>(y);
            d[1] = static_cast<uint8_t>(u < 0 ? 0 : u >> 8);
            d[2] = static_cast<uint8_t>(v < 0 ? 0 : v >> 8);
            d[3] = alpha;
        }
        return;
    }
    // Source channel written to each of the destination's first three bytes.
    static constexpr int32_t Orders[6][3] = {{0, 1, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {1, 0, 2}, {0, 2, 1}};
    if (AMode < 0 || AMode > RBG) return;
    const int32_t c0 = Orders[AMode][0], c1 = Orders[AMode][1], c2 = Orders[AMode][2];
    for (int64_t i = 0; i < n; ++i, s += 4, d += 4) {
        uint8_t r = s[c0], g = s[c1], b = s[c2];
        d[0] = r, d[1] = g, d[2] = b;
    }
}

void CopyPixelsSwapRB(const void* ASrc, void* ADest, int32_t AW, int32_t AH) {
    if (!ASrc || !ADest || AW <= 0 || AH <= 0) return;
    const uint32_t* s = static_cast<const uint32_t*>(ASrc);
    uint32_t* d = static_cast<uint32_t*>(ADest);
    const int64_t n = static_cast<int64_t>(AW) * AH;
    for (int64_t i = 0; i < n; ++i) d[i] = AlphaColorToPixel(s[i]);
}

void FrameRGBAToBGRA(TuFrame* AFrame) {
    if (AFrame) CopyPixelsSwapRB(AFrame->GetData(), AFrame->GetData(), AFrame->Width(), AFrame->Height());
}

void FrameBGRAToRGBA(TuFrame* AFrame) { FrameRGBAToBGRA(AFrame); }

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

void DimPixels(TuPixel* AData, int32_t ALevel, int64_t ACount) {
    if (!AData) return;
    uint8_t* p = reinterpret_cast<uint8_t*>(AData);
    for (int64_t i = 0; i < ACount; ++i, p += 4) {
        p[0] = static_cast<uint8_t>((p[0] * ALevel) >> 8);
        p[1] = static_cast<uint8_t>((p[1] * ALevel) >> 8);
        p[2] = static_cast<uint8_t>((p[2] * ALevel) >> 8);
    }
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

void DimPixelsTo(const TuPixel* ASrc, TuPixel* ADest, int32_t ALevel, int64_t ACount) {
    if (!ASrc || !ADest) return;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(ASrc);
    uint8_t* d = reinterpret_cast<uint8_t*>(ADest);
    for (int64_t i = 0; i < ACount; ++i, s += 4, d += 4) {
        uint8_t r = static_cast<uint8_t>((s[0] * ALevel) >> 8), g = static_cast<uint8_t>((s[1] * ALevel) >> 8),
                b = static_cast<uint8_t>((s[2] * ALevel) >> 8);
        d[0] = r, d[1] = g, d[2] = b, d[3] = 255;
    }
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

void ThresholdFrame(const TuFrame* ASrc, TuFrame* ADest, float ALevel) {
    if (!SameSizeOrTrace(ASrc, ADest, "ThresholdFrame")) return;
    const int32_t L = LevelToByteClamped(ALevel);
    const uint8_t* s = Bytes(ASrc);
    uint32_t* d = &ADest->GetData()->I;
    const int64_t n = ASrc->NbPixels();
    for (int64_t i = 0; i < n; ++i) d[i] = Lum(s + 4 * i) < L ? PixelOpaqueBlack : PixelOpaqueWhite;
}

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
    ADest->Erase();
    const int32_t w = ASrc->Width(), h = ASrc->Height();
    const uint8_t* s = Bytes(ASrc);
    uint8_t* d = Bytes(ADest);
    for (int32_t y = ARadius; y < h - ARadius; ++y)
        for (int32_t x = ARadius; x < w - ARadius; ++x) {
            int32_t sr = 0, sg = 0, sb = 0;
            const int32_t* k = AKernel.data();
            for (int32_t i = -ARadius; i <= ARadius; ++i)
                for (int32_t j = -ARadius; j <= ARadius; ++j, ++k) {
                    const uint8_t* p = s + 4 * (static_cast<int64_t>(x + i) + static_cast<int64_t>(y + j) * w);
                    sr += *k * p[0];
                    sg += *k * p[1];
                    sb += *k * p[2];
                }
            uint8_t* q = d + 4 * (static_cast<int64_t>(x) + static_cast<int64_t>(y) * w);
            q[0] = static_cast<uint8_t>(std::clamp(sr / ADivisor, 0, 255));
            q[1] = static_cast<uint8_t>(std::clamp(sg / ADivisor, 0, 255));
            q[2] = static_cast<uint8_t>(std::clamp(sb / ADivisor, 0, 255));
        }
}

void PosterizeFrame(const TuFrame* ASrc, TuFrame* ADest, float ALevel) {
    if (!SameSizeOrTrace(ASrc, ADest, "PosterizeFrame")) return;
    const float raw = std::nearbyint(ALevel * 127.0f); // not a number fails the test below
    const int32_t step = raw > 0.0f ? static_cast<int32_t>(std::min(raw, 1048576.0f)) : 1;
    const int32_t f = 1048576 / step;
    const uint8_t* s = Bytes(ASrc);
    uint8_t* d = Bytes(ADest);
    const int64_t n = ASrc->NbPixels();
    for (int64_t i = 0; i < n; ++i, s += 4, d += 4) {
        uint8_t r = static_cast<uint8_t>(step * ((s[0] * f) >> 20)),
                g = static_cast<uint8_t>(step * ((s[1] * f) >> 20)),
                b = static_cast<uint8_t>(step * ((s[2] * f) >> 20));
        d[0] = r, d[1] = g, d[2] = b, d[3] = s[3];
    }
}

void SmoothFrameCross(TuFrame* AFrame) {
    if (!AFrame || !AFrame->GetData()) return;
    const int32_t w = AFrame->Width(), h = AFrame->Height();
    uint8_t* d = Bytes(AFrame);
    auto at = [&](int32_t x, int32_t y) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return d + 4 * (static_cast<int64_t>(x) + static_cast<int64_t>(y) * w);
    };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* c = at(x, y);
            const uint8_t *up = at(x, y - 1), *dn = at(x, y + 1), *lf = at(x - 1, y), *rt = at(x + 1, y);
            for (int32_t k = 0; k < 3; ++k)
                c[k] = static_cast<uint8_t>(((2 * c[k] + up[k] + dn[k] + lf[k] + rt[k]) * 170) >> 10);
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
    if (ALeft > 0)
        for (int32_t i = 0; i < std::min(ALeft, w); ++i)
            for (int32_t y = 0; y < h; ++y) scale(alphaAt(i, y), ramp(ALeft, i));
    if (ARight > 0)
        for (int32_t i = 0; i < ARight; ++i) {
            int32_t x = w - ARight + i;
            if (x < 0 || x >= w) continue;
            for (int32_t y = 0; y < h; ++y) scale(alphaAt(x, y), 255 - ramp(ARight, i));
        }
    if (ATop > 0)
        for (int32_t i = 0; i < std::min(ATop, h); ++i)
            for (int32_t x = 0; x < w; ++x) scale(alphaAt(x, i), ramp(ATop, i));
    if (ABottom > 0)
        for (int32_t i = 0; i < ABottom; ++i) {
            int32_t y = h - ABottom + i;
            if (y < 0 || y >= h) continue;
            for (int32_t x = 0; x < w; ++x) scale(alphaAt(x, y), 255 - ramp(ABottom, i));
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
    TuFramePoolNew* pool = MainFramePool();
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

} // namespace tarvo
