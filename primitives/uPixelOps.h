#pragma once
// Pixel and image operations on frames and single pixels. No routine keeps
// state; each runs on the calling thread on frames that the caller holds under
// a lease. Where a routine needs its destination to have the source's size it
// checks it and traces instead of writing outside the frame.
#include <cstdint>
#include <vector>

#include "primitives/TuFrame.h"

// Hot per-pixel loops are built twice, for AVX2 and for the baseline
// processor, and the loader picks the one the machine runs (with GCC; other
// compilers and sanitizer builds take the baseline only: the clones' resolver
// runs before the thread sanitizer is set up).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) &&     \
    !defined(__SANITIZE_THREAD__)
#define TARVO_PIXEL_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define TARVO_PIXEL_LOOPS
#endif

namespace tarvo {

class TEVT;

using TPixelProc1 = void (*)(TuPixel* pix1);
using TPixelProc2 = void (*)(const TuPixel* pix1, TuPixel* pixr);
using TPixelProc3 = void (*)(const TuPixel* pix1, const TuPixel* pix2, TuPixel* pixr);
using TFilterProc = void (*)(float Value);

enum TProcessPixels3 : int32_t {
    ppAddPixels3 = 0,
    ppAndPixels3 = 1,
    ppSubPixels3 = 2,
    ppOrPixels3 = 3,
    ppXorPixels3 = 4,
    ppReplaceIfBlack = 5,
    ppReplaceIfWhite = 6,
    ppReplaceIfRed = 7,
    ppReplaceIfGreen = 8,
    ppReplaceIfBlue = 9,
    ppReplaceIfTransparent = 10,
    ppMaxPixel = 11,
    ppApplyLuminance = 12,
    ppDistanceGray = 13,
    ppDistanceGrayContrasted = 14,
    ppAdd5050 = 15,
    ppDifference = 16,
    ppMinPixel = 17,
};

enum TChangePixelColor : int32_t { RGB = 0, BRG = 1, BGR = 2, GBR = 3, GRB = 4, RBG = 5, YUV = 6 };

// Saturation of a channel sum or difference (-255..510) to 0..255.
extern const uint8_t* const SaturationTable; // indexed -255..510
inline uint8_t Saturate(int32_t v) {
    return SaturationTable[v];
}

// A float level 0..1 as a byte level: Round(level * 255) in single precision,
// halves to even; not-a-number counts as 0. The clamped form holds it in 0..255.
int32_t LevelToByte(float ALevel);
int32_t LevelToByteClamped(float ALevel);

// Whole runs of pixels, as 4-byte elements (the block routines' shapes).
void FillPixels(TuPixel* ADst, uint32_t AValue, int64_t ACount);
void MovePixels(const TuPixel* ASrc, TuPixel* ADst, int64_t ACount);
void AddBytesSaturated(const uint8_t* ASrc, uint8_t* ADst, int64_t ACount);

// Conversions and single pixels.
inline uint32_t AlphaColorToPixel(TAlphaColor AColor) {
    return (AColor & 0xFF00FF00u) | ((AColor >> 16) & 0xFFu) | ((AColor & 0xFFu) << 16);
}
inline TAlphaColor PixelToAlphaColor(uint32_t APixel) {
    return AlphaColorToPixel(APixel);
}
inline uint8_t PixelLuminance(TuPixel APixel) {
    return static_cast<uint8_t>((77 * APixel.R + 151 * APixel.G + 28 * APixel.B) >> 8);
}
bool ColorsWithinTolerance(TuPixel A, TuPixel B, uint32_t ATolerance);
bool ColorAboveThreshold(TuPixel A, uint32_t AThreshold);
void SetPixelOpaqueBlack(TuPixel* pix1);
void SetPixelOpaqueWhite(TuPixel* pix1);
void AddPixelInto(const TuPixel* pix1, TuPixel* pixr);
void AddPixelsSaturated(const TuPixel* pix1, const TuPixel* pix2, TuPixel* pixr);

// Whole frames.
// AOpaque: where a mode leaves the output's alpha as it was, it is set to 255
// instead (a reused frame's stale alpha then never shows).
void ProcessPixels3(const TuFrame* A, const TuFrame* B, TuFrame* AOut, TProcessPixels3 AMode, float ALevel,
                    bool AOpaque = false);
void ChangePixelColor(const TuFrame* ASrc, TuFrame* ADest, TChangePixelColor AMode, bool AOpaque = false);
void FrameRGBAToBGRA(TuFrame* AFrame);
void FrameBGRAToRGBA(TuFrame* AFrame);
void CopyPixelsSwapRB(const void* ASrc, void* ADest, int32_t AW, int32_t AH);
void AddFrameTo(TuFrame* ASrc, TuFrame* ADest);
void DimPixels(TuPixel* AData, int32_t ALevel, int64_t ACount);
void DimFrame(TuFrame* AFrame, float ALevel);
void DimPixelsTo(const TuPixel* ASrc, TuPixel* ADest, int32_t ALevel, int64_t ACount);
void DimFrameTo(const TuFrame* ASrc, TuFrame* ADest, float ALevel);
// Every colour byte set to the pixel's luminance; the alpha kept.
void GrayScaleFrame(const TuFrame* ASrc, TuFrame* ADest);
void ThresholdFrame(const TuFrame* ASrc, TuFrame* ADest, float ALevel);
void ThresholdKeepFrame(const TuFrame* ASrc, TuFrame* ADest, bool AInvert, float ALevel);
void GrowWhiteFrame(const TuFrame* ASrc, TuFrame* ADest, int32_t APasses, bool AThreshold, float ALevel);
void GrowBlackFrame(const TuFrame* ASrc, TuFrame* ADest, int32_t APasses, bool AThreshold, float ALevel);
void OutlineFrame(const TuFrame* ASrc, TuFrame* ADest, TuFrame* ATemp, int32_t APasses, float ALevel);
// AKernel holds (2 * ARadius + 1)^2 weights, horizontal offset outer.
void ConvolveFrame(const TuFrame* ASrc, TuFrame* ADest, const std::vector<int32_t>& AKernel, int32_t ARadius,
                   int32_t ADivisor);
void PosterizeFrame(const TuFrame* ASrc, TuFrame* ADest, float ALevel);
void SmoothFrameCross(TuFrame* AFrame);
void FadeFrameEdges(const TuFrame* ASrc, TuFrame* ADest, int32_t ALeft, int32_t ARight, int32_t ATop,
                    int32_t ABottom);
void FlipFrameVertical(const TuFrame* ASrc, TuFrame* ADest);
// A frame of AW x AH from the main pool (default lease), erased, with a filled
// square of ASize for every point. APoints holds (x, y, z) cells with x and y
// normalised 0..1; AColors holds platform colours as raw cell bits, point i
// taking colour i modulo their count (0 when there is none): the cells of the
// points and colours events. None without a pool.
TuFrame* DrawPointsFrame(TObject* AOwner, int32_t AW, int32_t AH, const float* APoints, int32_t APointsLen,
                         const float* AColors, int32_t AColorsLen, int32_t ASize);
// The same on the points and colours events.
TuFrame* DrawPointsFrame(TObject* AOwner, int32_t AW, int32_t AH, const TEVT& APoints, const TEVT& AColors,
                         int32_t ASize);

} // namespace tarvo
