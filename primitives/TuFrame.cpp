/*
 * Stores a picture as one run of 32-bit pixels, row after row, and copies, mixes, draws and saves
 * it. SetSize lets the storage grow but not shrink, so a frame can be reused at smaller sizes
 * without a new allocation; TrimSize gives the surplus back. FRealSize follows the size of the
 * storage, and isValidFrame relies on that together with the check code. Drawing clips its
 * coordinates first and then writes through routines that test nothing. HasAlpha and Dimmer
 * describe work still to be done on the pixels, and the Apply methods do that work and reset them.
 * Failures in sizing and file access are traced, not thrown, so callers compare the size
 * afterwards.
 */
#include "primitives/TuFrame.h"

#include <emmintrin.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

#include "core/base/uBasicUtils.h"
#include "core/log/uTrace.h"
#include "primitives/uImageCodec.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

constexpr int64_t SizeClassLimits[6] = {64000, 589824, 1049088, 2073600, 4000000, 9000000};

// Atomic because one thread may set the clock while another asks for the time. Null selects
// GetElapsedMs.
std::atomic<TFrameClock> gFrameClock{nullptr};

// Pascal Round: halves to even, in the current (default) rounding mode.
inline int32_t RoundF(float v) {
    return static_cast<int32_t>(std::nearbyint(v));
}
inline int32_t RoundD(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}
// The sign is kept, so -0.25 stays -0.25. AntialisedLine passes coordinates already clipped to 0
// or more, where the result lies in [0, 1).
inline double FracD(double v) {
    return v - std::trunc(v);
}

inline TuPixel PixelOf(uint32_t v) {
    TuPixel p;
    p.I = v;
    return p;
}

} // namespace

int32_t FrameSizeClass(int64_t APixels) {
    // Each limit belongs to its own class: 64000 pixels are class 0 and 64001 are class 1. Above
    // the last limit the class is 6. The table must stay in rising order, as the first match wins.
    for (int32_t i = 0; i < 6; ++i)
        if (SizeClassLimits[i] >= APixels) return i;
    return 6;
}

void SetFrameClock(TFrameClock AClock) {
    gFrameClock.store(AClock);
}

double FrameNowMs() {
    TFrameClock c = gFrameClock.load(std::memory_order_relaxed);
    return c ? c() : GetElapsedMs();
}

// The check code is set before SetSize runs, and a SetSize that fails leaves an empty frame of 0 ×
// 0, not an exception.
TuFrame::TuFrame(TObject* AOwner, int32_t AW, int32_t AH) : checkcode(FrameCheckCode), Owner(AOwner) {
    SetSize(AW, AH);
}

TuFrame::~TuFrame() {
    // From here on isValidFrame answers false.
    checkcode = 0;
}

namespace {
constexpr size_t HugePage = size_t{2} << 20;
// Blocks from this size on are mapped on their own.
constexpr size_t MappedFrom = size_t{1} << 20;
constexpr size_t SmallPage = 4096;
// Rounds up to whole pages of 4096 bytes: 1048577 becomes 1052672. Allocation and release both go
// through this, so they agree on the length.
size_t MappedLength(size_t ABytes) {
    return (ABytes + SmallPage - 1) & ~(SmallPage - 1);
}
} // namespace

void* AllocateZeroedPixels(size_t ABytes) {
    if (ABytes < MappedFrom) {
        // calloc returns zeroed memory. A request for 0 bytes asks for 1, so a null pointer can
        // only mean failure.
        if (void* p = std::calloc(ABytes ? ABytes : 1, 1)) return p;
        throw std::bad_alloc();
    }
    // Mapped one huge page larger, then trimmed to start on a huge-page boundary.
    const size_t len = MappedLength(ABytes);
    void* raw = mmap(nullptr, len + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<uintptr_t>(raw);
    // Rounds the address up to the next multiple of 2 MiB; the extra huge page in the mapping
    // guarantees room for that. For a mapping that begins at 3 MiB, start is 4 MiB.
    const uintptr_t start = (at + HugePage - 1) & ~(uintptr_t{HugePage} - 1);
    // The test matters because munmap refuses a length of 0, which is what an already aligned
    // mapping would give.
    if (start > at) munmap(raw, start - at);
    // The tail is what remains of the extra huge page. In the example above, 1 MiB goes in front
    // and 1 MiB behind. It is never empty, as start lies less than one huge page past the
    // beginning.
    munmap(reinterpret_cast<void*>(start + len), at + HugePage - start);
    // Huge pages for the whole ones only, so that no memory past the pixels is
    // ever touched; a hint: refused, the pages stay small.
    if (len >= HugePage) madvise(reinterpret_cast<void*>(start), len & ~(HugePage - 1), MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

// ABytes must be the size given to AllocateZeroedPixels: it decides between free and munmap and
// gives the length to unmap.
void FreeZeroedPixels(void* APointer, size_t ABytes) {
    if (!APointer) return;
    if (ABytes < MappedFrom)
        std::free(APointer);
    else
        munmap(APointer, MappedLength(ABytes));
}

void TuFrame::SetSize(int32_t AW, int32_t AH) {
    if (AW < 0) AW = 0;
    if (AH < 0) AH = 0;
    try {
        // Multiplied in 64 bits: 50000 × 50000 is 2500000000, more than a 32-bit pixel count can
        // hold, and is refused.
        int64_t n = static_cast<int64_t>(AW) * AH;
        if (n > std::numeric_limits<int32_t>::max()) throw std::length_error("frame too large");
        // A smaller size only changes width and height. The pixels stay where they are in the
        // storage, so after a change of width the old picture no longer lines up; callers refill
        // or clear it.
        if (n > static_cast<int64_t>(FPixels.size())) {
            FPixels.resize(static_cast<size_t>(n)); // new pixels are zero-filled
            FRealSize = static_cast<int32_t>(n);
            resolutionIndex = FrameSizeClass(n);
        }
        // Set after the storage has grown. When the allocation throws, the old width and height
        // remain and still fit the old storage.
        FWidth = AW;
        FHeight = AH;
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "SetSize", e);
    }
}

void TuFrame::TrimSize() {
    try {
        size_t n = static_cast<size_t>(NbPixels());
        if (n < FPixels.size()) {
            // A new vector of the exact length is swapped in, because shrinking the old one would
            // keep its memory. FRealSize must follow, or isValidFrame would reject the frame.
            decltype(FPixels) trimmed(FPixels.begin(), FPixels.begin() + static_cast<ptrdiff_t>(n));
            FPixels.swap(trimmed);
            FRealSize = static_cast<int32_t>(n);
            resolutionIndex = FrameSizeClass(n);
        }
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "TrimSize", e);
    }
}

bool TuFrame::isValidFrame() const {
    return checkcode == FrameCheckCode && static_cast<int64_t>(FPixels.size()) == FRealSize;
}

bool isValidFrame(const TuFrame* AFrame) {
    return AFrame && AFrame->isValidFrame();
}

bool TuFrame::isOutDated() const {
    try {
        // TimeStamp is the last moment the frame still counts as current; an equal time is not yet
        // outdated.
        return TimeStamp < FrameNowMs();
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "isOutdated", e);
        return true;
    }
}

TuPixel* TuFrame::GetPixel(int32_t X, int32_t Y) {
    if (FPixels.empty()) return nullptr;
    // Only the final index is tested. X equal to the width therefore gives the first pixel of the
    // next row, and an index outside the picture gives the first pixel of the frame. Null comes
    // back only when there is no storage.
    int64_t i = X + static_cast<int64_t>(Y) * FWidth;
    if (i >= 0 && i < NbPixels()) return &FPixels[static_cast<size_t>(i)];
    return FPixels.data();
}

int32_t TuFrame::XYtoIndex(int32_t X, int32_t Y) const {
    // Wraps by one frame size at most. At a width of 100, -1 becomes 99, but 250 becomes 150 and
    // is still outside, so callers must stay within one width or height of the frame.
    if (X < 0)
        X += FWidth;
    else if (X >= FWidth)
        X -= FWidth;
    if (Y < 0)
        Y += FHeight;
    else if (Y >= FHeight)
        Y -= FHeight;
    return X + Y * FWidth;
}

void TuFrame::IndexToXY(int32_t I, int32_t& X, int32_t& Y) const {
    // The width must not be 0, as both lines divide by it.
    Y = I / FWidth;
    X = I % FWidth;
}

void TuFrame::SetPixelBounded(int32_t AX, int32_t AY, TuPixel APixel) {
    if (AX >= 0 && AY >= 0 && AX < FWidth && AY < FHeight) SetPixelNoCheck(AX, AY, APixel);
}

TuPixel TuFrame::GetPixelBounded(int32_t AX, int32_t AY) const {
    // The inner max keeps the upper limit at 0 for an empty frame, since std::clamp needs its
    // limits in order. The empty case is answered before a pixel is read.
    AX = std::clamp(AX, 0, std::max(FWidth - 1, 0));
    AY = std::clamp(AY, 0, std::max(FHeight - 1, 0));
    if (FPixels.empty()) return PixelOf(PixelOpaqueBlack);
    return GetPixelNoCheck(AX, AY);
}

TuPixel TuFrame::GetPixelNotBounded(int32_t AX, int32_t AY) const {
    if (AX >= 0 && AY >= 0 && AX < FWidth && AY < FHeight) return GetPixelNoCheck(AX, AY);
    return PixelOf(PixelOpaqueBlack);
}

// The caller must have checked the coordinates, as AddPixelBounded does.
void TuFrame::AddPixelNoCheck(int32_t AX, int32_t AY, TuPixel APixel) {
    AddPixelInto(&APixel, &FPixels[AX + AY * FWidth]);
}

void TuFrame::AddPixelBounded(int32_t AX, int32_t AY, TuPixel APixel) {
    if (AX >= 0 && AY >= 0 && AX < FWidth && AY < FHeight) AddPixelNoCheck(AX, AY, APixel);
}

void TuFrame::SetPixelARGB(int32_t AX, int32_t AY, int32_t A, int32_t R, int32_t G, int32_t B) {
    TuPixel& p = FPixels[AX + AY * FWidth];
    // Colours are clamped while alpha is cut to its low byte: 300 gives a colour of 255 but an
    // alpha of 44.
    p.R = static_cast<uint8_t>(std::clamp(R, 0, 255));
    p.G = static_cast<uint8_t>(std::clamp(G, 0, 255));
    p.B = static_cast<uint8_t>(std::clamp(B, 0, 255));
    p.A = static_cast<uint8_t>(A & 0xFF);
}

TAlphaColor TuFrame::GetColorNoCheck(int32_t AX, int32_t AY) const {
    return PixelToAlphaColor(GetPixelNoCheck(AX, AY).I);
}

void TuFrame::BilinearInterpolationAt(float x, float y, TuPixel& result) const {
    // x and y must lie inside the frame and not be negative, as the top left neighbour is read
    // without a check. On the last column or row the neighbour beyond the edge is replaced by the
    // edge pixel itself.
    int32_t x0 = static_cast<int32_t>(x);
    int32_t y0 = static_cast<int32_t>(y);
    int32_t x1 = std::min(x0 + 1, FWidth - 1);
    int32_t y1 = std::min(y0 + 1, FHeight - 1);
    TuPixel p00 = GetPixelNoCheck(x0, y0), p10 = GetPixelNoCheck(x1, y0);
    TuPixel p01 = GetPixelNoCheck(x0, y1), p11 = GetPixelNoCheck(x1, y1);
    int32_t fx = RoundF((x - x0) * 255.0f);
    int32_t fy = RoundF((y - y0) * 255.0f);
    // The four weights add up to 255 * 255 = 65025, and the shift divides by 65536. An even area
    // of 255 therefore comes out as 253. Halfway between two pixels, 127.5 rounds to 128, so the
    // weights are 127 and 128.
    int32_t w00 = (255 - fx) * (255 - fy), w10 = fx * (255 - fy), w01 = (255 - fx) * fy, w11 = fx * fy;
    result.R = static_cast<uint8_t>((w00 * p00.R + w10 * p10.R + w01 * p01.R + w11 * p11.R) >> 16);
    result.G = static_cast<uint8_t>((w00 * p00.G + w10 * p10.G + w01 * p01.G + w11 * p11.G) >> 16);
    result.B = static_cast<uint8_t>((w00 * p00.B + w10 * p10.B + w01 * p01.B + w11 * p11.B) >> 16);
    // Alpha is not interpolated; it comes from the top left pixel.
    result.A = p00.A;
}

void TuFrame::Clear(TAlphaColor AColor) {
    if (checkcode == FrameCheckCode && static_cast<int64_t>(FPixels.size()) >= NbPixels())
        FillPixels(GetData(), AlphaColorToPixel(AColor), NbPixels());
    // Follows the colour's own alpha: an opaque colour clears the flag, any other sets it.
    HasAlpha = (AColor >> 24) < 255;
}

void TuFrame::Erase() {
    if (checkcode == FrameCheckCode && static_cast<int64_t>(FPixels.size()) >= NbPixels())
        FillPixels(GetData(), PixelOpaqueBlack, NbPixels());
    HasAlpha = false;
}

void TuFrame::CopyFrom(const TuFrame* ASrc) {
    if (!ASrc) return;
    if (ASrc == this) return;
    if (ASrc->FWidth == FWidth && ASrc->FHeight == FHeight) {
        MovePixels(ASrc->GetData(), GetData(), NbPixels());
    } else {
        // With different sizes only the shared top left part is copied. The frame keeps its own
        // size, and the pixels outside that part stay as they were. Rows are addressed with each
        // frame's own width.
        int32_t w = std::min(FWidth, ASrc->FWidth), h = std::min(FHeight, ASrc->FHeight);
        for (int32_t j = 0; j < h; ++j)
            MovePixels(ASrc->GetData() + static_cast<int64_t>(j) * ASrc->FWidth,
                       GetData() + static_cast<int64_t>(j) * FWidth, w);
    }
    HasAlpha = ASrc->HasAlpha;
    Dimmer = ASrc->Dimmer;
}

void TuFrame::CopyTo(TuFrame* ADest) const {
    if (checkcode != FrameCheckCode || !ADest) return;
    ADest->CopyFrom(this);
}

TARVO_PIXEL_LOOPS void TuFrame::Add(const TuFrame* AToAdd) {
    if (!AToAdd) return;
    TuPixel* d = GetData();
    if (AToAdd->FWidth == FWidth && AToAdd->FHeight == FHeight) {
        if (!d) return;
        const uint32_t* s = &AToAdd->GetData()->I;
        uint32_t* o = &d->I;
        const int32_t n = NbPixels();
        // Lane-wise form of AddPixelsSaturated, which the compiler vectorises.
        for (int32_t i = 0; i < n; ++i) {
            // Each colour is taken out, added and limited on its own, so a sum cannot carry into
            // the next colour: 200 + 100 gives 255. The result is made opaque whatever the two
            // alphas were.
            const uint32_t x = o[i], y = s[i];
            const uint32_t r = std::min((x & 0xFF) + (y & 0xFF), 255u);
            const uint32_t g = std::min(((x >> 8) & 0xFF) + ((y >> 8) & 0xFF), 255u);
            const uint32_t b = std::min(((x >> 16) & 0xFF) + ((y >> 16) & 0xFF), 255u);
            o[i] = r | (g << 8) | (b << 16) | 0xFF000000u;
        }
        return;
    }
    for (int32_t j = 0; j < FHeight; ++j)
        for (int32_t i = 0; i < FWidth; ++i) {
            // Outside the smaller frame this reads opaque black, which adds nothing to the
            // colours.
            TuPixel o = AToAdd->GetPixelNotBounded(i, j);
            TuPixel* p = &d[i + j * FWidth];
            AddPixelsSaturated(p, &o, p);
        }
}

void TuFrame::Concat(int32_t APosX, const TuFrame* AToConcat) {
    if (!AToConcat) return;
    // The frame does not grow: columns and rows that fall outside it are dropped by
    // SetPixelBounded.
    for (int32_t j = 0; j < AToConcat->FHeight; ++j)
        for (int32_t i = 0; i < AToConcat->FWidth; ++i)
            SetPixelBounded(APosX + i, j, AToConcat->GetPixelNoCheck(i, j));
}

// Premultiplies every pixel that is not opaque and makes it opaque; four
// pixels a step in 16-bit lanes, opaque pixels kept as they are.
void TuFrame::ApplyTransparency() {
    TuPixel* d = GetData();
    const int32_t n = NbPixels();
    const __m128i zero = _mm_setzero_si128(), alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    auto premultiply = [zero](__m128i half) { // two pixels as words: each colour times its alpha >> 8
        // The pattern 0xFF copies word 3, the alpha, over all four words of each pixel. The
        // largest product, 255 * 255 = 65025, still fits an unsigned 16-bit lane, so the logical
        // shift gives the right result.
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(half, 0xFF), 0xFF);
        return _mm_srli_epi16(_mm_mullo_epi16(half, a), 8);
    };
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        auto* p = reinterpret_cast<__m128i*>(d + i);
        const __m128i v = _mm_loadu_si128(p);
        const __m128i opaque = _mm_cmpeq_epi32(_mm_and_si128(v, alpha), alpha);
        // Four opaque pixels need no change, so they are not written back.
        if (_mm_movemask_epi8(opaque) == 0xFFFF) continue;
        // Both halves are packed to bytes again, and the alpha bytes, which were multiplied along
        // with the colours, are overwritten with 255.
        const __m128i m = _mm_or_si128(_mm_packus_epi16(premultiply(_mm_unpacklo_epi8(v, zero)),
                                                        premultiply(_mm_unpackhi_epi8(v, zero))),
                                       alpha);
        // Takes the old value where the pixel was opaque and the computed one elsewhere. Without
        // this an opaque 255 would drop to 254.
        _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(opaque, v), _mm_andnot_si128(opaque, m)));
    }
    // The last 0 to 3 pixels use the same arithmetic, so the result does not depend on where a
    // pixel falls. A colour of 200 with alpha 128 becomes 100.
    for (; i < n; ++i) {
        TuPixel& p = d[i];
        if (p.A != 255) {
            p.R = static_cast<uint8_t>((p.R * p.A) >> 8);
            p.G = static_cast<uint8_t>((p.G * p.A) >> 8);
            p.B = static_cast<uint8_t>((p.B * p.A) >> 8);
            p.A = 255;
        }
    }
}

void TuFrame::ApplyTransparencyIfHasAlpha() {
    // Relies on the flag, not on the pixels. Call TestHasAlpha first when the alpha bytes were
    // written without updating it.
    if (!HasAlpha) return;
    HasAlpha = false;
    ApplyTransparency();
}

void TuFrame::TestHasAlpha() {
    const TuPixel* d = GetData();
    int32_t n = NbPixels();
    bool any = false;
    // Stops at the first pixel that is not opaque, so a fully opaque frame costs the longest
    // search.
    for (int32_t i = 0; i < n && !any; ++i)
        any = d[i].A != 255;
    HasAlpha = any;
}

void TuFrame::ApplyDimmer() {
    if (Dimmer < 1.0f) DimFrame(this, Dimmer);
    // Reset in any case, so a second call changes nothing and a value above 1 is also brought back
    // to 1.
    Dimmer = 1.0f;
}

// Drawing ---------------------------------------------------------------

void TuFrame::PlotNoCheck(int32_t X, int32_t Y, TuPixel APixel, bool AAdditionMode) {
    // Nothing is checked here; the drawing methods clip before they call it.
    TuPixel* p = &FPixels[X + Y * FWidth];
    if (AAdditionMode)
        AddPixelInto(&APixel, p);
    else
        *p = APixel;
}

void TuFrame::FillRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TAlphaColor Value) {
    if (X1 > X2) std::swap(X1, X2);
    if (Y1 > Y2) std::swap(Y1, Y2);
    if (X2 < 0 || X1 >= FWidth || Y2 < 0 || Y1 >= FHeight) return;
    // The right and bottom edges are not filled, so the clamp goes up to the full width and
    // height. X1 = 2 and X2 = 5 fill columns 2, 3 and 4; equal edges fill nothing. The lines below
    // include both ends instead.
    X1 = std::clamp(X1, 0, FWidth);
    X2 = std::clamp(X2, 0, FWidth);
    Y1 = std::clamp(Y1, 0, FHeight);
    Y2 = std::clamp(Y2, 0, FHeight);
    uint32_t v = AlphaColorToPixel(Value);
    for (int32_t y = Y1; y < Y2; ++y)
        FillPixels(getScanLine(y) + X1, v, X2 - X1);
}

void TuFrame::HorzLine(int32_t X1, int32_t Y, int32_t X2, TAlphaColor Value, bool AAdditionMode) {
    if (Y < 0 || Y >= FHeight) return;
    // Has to come before the clamp, which would pull a line lying wholly beside the frame onto its
    // edge column and draw one pixel there.
    if ((X1 < 0 && X2 < 0) || (X1 >= FWidth && X2 >= FWidth)) return;
    X1 = std::clamp(X1, 0, FWidth - 1);
    X2 = std::clamp(X2, 0, FWidth - 1);
    if (X1 > X2) std::swap(X1, X2);
    TuPixel v = PixelOf(AlphaColorToPixel(Value));
    if (!AAdditionMode) {
        // Both ends belong to the line, hence the + 1.
        FillPixels(getScanLine(Y) + X1, v.I, X2 - X1 + 1);
        return;
    }
    for (int32_t x = X1; x <= X2; ++x)
        PlotNoCheck(x, Y, v, true);
}

void TuFrame::VertLine(int32_t X, int32_t Y1, int32_t Y2, TAlphaColor Value, bool AAdditionMode) {
    if (X < 0 || X >= FWidth) return;
    // Same order as in HorzLine: reject first, then clamp.
    if ((Y1 < 0 && Y2 < 0) || (Y1 >= FHeight && Y2 >= FHeight)) return;
    Y1 = std::clamp(Y1, 0, FHeight - 1);
    Y2 = std::clamp(Y2, 0, FHeight - 1);
    if (Y1 > Y2) std::swap(Y1, Y2);
    TuPixel v = PixelOf(AlphaColorToPixel(Value));
    for (int32_t y = Y1; y <= Y2; ++y)
        PlotNoCheck(X, y, v, AAdditionMode);
}

void TuFrame::DrawRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TAlphaColor Value,
                       bool AAdditionMode) {
    // X2 and Y2 are drawn, unlike in FillRect. Each side is clipped by itself, so a side outside
    // the frame is left out and not moved to the border.
    HorzLine(X1, Y1, X2, Value, AAdditionMode);
    HorzLine(X1, Y2, X2, Value, AAdditionMode);
    VertLine(X1, Y1, Y2, Value, AAdditionMode);
    VertLine(X2, Y1, Y2, Value, AAdditionMode);
}

// Cohen-Sutherland against (0, 0) - (width - 1, height - 1); the rectangle is
// local to the call so that threads drawing into different frames never meet.
bool TuFrame::ClipLine(int32_t& X1, int32_t& Y1, int32_t& X2, int32_t& Y2) const {
    if (FWidth <= 0 || FHeight <= 0) return false;
    const int32_t xmax = FWidth - 1, ymax = FHeight - 1;
    // One bit for each side a point lies beyond: 1 left, 2 right, 4 above, 8 below. Zero means
    // inside.
    auto code = [&](int32_t x, int32_t y) {
        int32_t c = 0;
        if (x < 0)
            c |= 1;
        else if (x > xmax)
            c |= 2;
        if (y < 0)
            c |= 4;
        else if (y > ymax)
            c |= 8;
        return c;
    };
    int32_t c1 = code(X1, Y1), c2 = code(X2, Y2);
    // Each step moves one end onto a limit; a handful of steps always ends it.
    for (int32_t guard = 0; (c1 | c2) != 0; ++guard) {
        // A shared bit means both ends lie beyond the same side, so no part of the line can be
        // visible.
        if ((c1 & c2) != 0 || guard > 8) return false;
        bool first = c1 != 0;
        int32_t c = first ? c1 : c2;
        float x1 = static_cast<float>(X1), y1 = static_cast<float>(Y1);
        float x2 = static_cast<float>(X2), y2 = static_cast<float>(Y2);
        int32_t nx, ny;
        // The division is never by zero: the end being moved lies beyond a limit that the other
        // end does not, so their coordinates on that axis differ.
        if (c & (8 | 4)) {
            float limit = (c & 8) ? static_cast<float>(ymax) : 0.0f;
            nx = RoundF(x1 + (x2 - x1) * (limit - y1) / (y2 - y1));
            ny = static_cast<int32_t>(limit);
        } else {
            float limit = (c & 2) ? static_cast<float>(xmax) : 0.0f;
            // For a line from (-10, 0) to (10, 20) the left limit is 0 and ny is 0 + 20 * 10 / 20
            // = 10, so the first end moves to (0, 10).
            ny = RoundF(y1 + (y2 - y1) * (limit - x1) / (x2 - x1));
            nx = static_cast<int32_t>(limit);
        }
        if (first) {
            X1 = nx;
            Y1 = ny;
            // The moved end is coded again because it may still lie beyond another side, which the
            // next step handles.
            c1 = code(X1, Y1);
        } else {
            X2 = nx;
            Y2 = ny;
            c2 = code(X2, Y2);
        }
    }
    return true;
}

void TuFrame::Line(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TAlphaColor Value, bool L,
                   bool AAdditionMode) {
    // After this both ends are inside the frame, which the unchecked plotting below depends on.
    // The ends are changed in place, and the slope is taken from the clipped line.
    if (!ClipLine(X1, Y1, X2, Y2)) return;
    TuPixel v = PixelOf(AlphaColorToPixel(Value));
    int32_t dx = X2 - X1;
    if (dx == 0) {
        // Upright and level lines include both ends whatever L says.
        VertLine(X1, Y1, Y2, Value, AAdditionMode);
        return;
    }
    int32_t sx = 1;
    if (dx < 0) {
        sx = -1;
        dx = -dx;
    }
    int32_t dy = Y2 - Y1;
    if (dy == 0) {
        HorzLine(X1, Y1, X2, Value, AAdditionMode);
        return;
    }
    int32_t sy = 1;
    if (dy < 0) {
        sy = -1;
        dy = -dy;
    }
    int32_t x = X1, y = Y1;
    if (dy < dx) {
        // Starting at half the length centres the steps. From (0, 0) to (4, 2) err starts at 2 and
        // the loop plots (0, 0), (1, 1), (2, 1) and (3, 2).
        int32_t err = dx / 2;
        for (int32_t i = 0; i < dx; ++i) {
            PlotNoCheck(x, y, v, AAdditionMode);
            err += dy;
            if (err >= dx) {
                err -= dx;
                y += sy;
            }
            x += sx;
        }
    } else {
        // The same walk with the axes exchanged, so that a steep or diagonal line gets one pixel
        // per row and no gaps.
        int32_t err = dy / 2;
        for (int32_t i = 0; i < dy; ++i) {
            PlotNoCheck(x, y, v, AAdditionMode);
            err += dx;
            if (err >= dy) {
                err -= dy;
                x += sx;
            }
            y += sy;
        }
    }
    // The loops stop one pixel before the end. With L false the end is left out, so a following
    // segment that starts there does not add the same pixel twice in addition mode.
    if (L) PlotNoCheck(x, y, v, AAdditionMode);
}

void TuFrame::AntialisedLine(int32_t AX1, int32_t AY1, int32_t AX2, int32_t AY2, TAlphaColor LineColor,
                             bool AAdditionMode) {
    if (!ClipLine(AX1, AY1, AX2, AY2)) return;
    const double R = (LineColor >> 16) & 0xFF, G = (LineColor >> 8) & 0xFF, B = LineColor & 0xFF;
    double x1 = AX1, y1 = AY1, x2 = AX2, y2 = AY2;
    // A steep line is walked with x and y exchanged, and plot exchanges them back, so the rest
    // deals only with slopes between -1 and 1.
    const bool steep = std::fabs(x2 - x1) < std::fabs(y2 - y1);
    if (steep) {
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    // The walk goes from left to right, so the ends are put in that order.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // A single point has no slope; draw it as a flat step.
    const double gradient = (x2 == x1) ? 0.0 : (y2 - y1) / (x2 - x1);

    auto plot = [&](int32_t x, int32_t y, double c) {
        int32_t px = steep ? y : x, py = steep ? x : y;
        // Needed even after the clipping, because the second pixel of each pair, at y + 1, can
        // fall just outside the frame.
        if (px < 0 || py < 0 || px >= FWidth || py >= FHeight) return;
        TuPixel p;
        // c is the share of the pixel the line covers, and it scales the line's colour. The pixel
        // beneath is mixed in only in addition mode; otherwise the scaled colour replaces it.
        p.R = static_cast<uint8_t>(std::clamp(RoundD(c * R), 0, 255));
        p.G = static_cast<uint8_t>(std::clamp(RoundD(c * G), 0, 255));
        p.B = static_cast<uint8_t>(std::clamp(RoundD(c * B), 0, 255));
        p.A = 1;
        PlotNoCheck(px, py, p, AAdditionMode);
    };
    auto plotEnd = [&](double x, double y, double xgapFor) {
        int32_t xend = RoundD(x);
        double yend = y + gradient * (xend - x);
        double xgap = xgapFor;
        int32_t yf = static_cast<int32_t>(std::floor(yend));
        plot(xend, yf, (1.0 - FracD(yend)) * xgap);
        plot(xend, yf + 1, FracD(yend) * xgap);
        return std::pair<int32_t, double>(xend, yend);
    };
    // The ends are whole numbers after ClipLine, so x1 + 0.5 has a fraction of 0.5 and each end is
    // drawn at half strength.
    auto [xs, ys] = plotEnd(x1, y1, 1.0 - FracD(x1 + 0.5));
    double intery = ys + gradient;
    auto [xe, ye] = plotEnd(x2, y2, FracD(x2 + 0.5));
    (void)ye;
    // The ends are already drawn, so only the columns between them remain. From (0, 0) to (4, 2)
    // the gradient is 0.5: at x = 1 intery is 0.5 and rows 0 and 1 get half each, and at x = 2 it
    // is 1.0 and row 1 gets the full colour.
    for (int32_t x = xs + 1; x < xe; ++x) {
        int32_t yf = static_cast<int32_t>(std::floor(intery));
        plot(x, yf, 1.0 - FracD(intery));
        plot(x, yf + 1, FracD(intery));
        intery += gradient;
    }
}

// Image files -------------------------------------------------------------

void TuFrame::SaveToFile(const std::string& AFname) {
    try {
        // The codec takes the platform bitmap's layout (blue first), so that
        // the file shows the frame's true colours.
        std::vector<uint32_t> bitmap(static_cast<size_t>(NbPixels()));
        if (!bitmap.empty()) CopyPixelsSwapRB(GetData(), bitmap.data(), FWidth, FHeight);
        std::string error;
        // The failure becomes an exception only to reach the trace below; the caller gets no
        // answer that the file was not written.
        if (!SaveImageFile(AFname, FWidth, FHeight, bitmap.data(), error)) throw std::runtime_error(error);
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(this, "SaveToFile", AFname, e);
    }
}

void TuFrame::LoadFromFile(const std::string& AFname) {
    try {
        int32_t w = 0, h = 0;
        std::vector<uint32_t> bitmap;
        std::string error;
        if (!LoadImageFile(AFname, w, h, bitmap, error)) throw std::runtime_error(error);
        SetSize(w, h);
        // SetSize reports a failure only in the trace, so the size is compared here. Copying into
        // a frame that did not grow would run past its storage.
        if (FWidth != w || FHeight != h) throw std::runtime_error("the frame cannot hold the picture");
        // Only size and pixels come from the file. HasAlpha and Dimmer keep the values they had,
        // so the caller sets them if the new picture needs others.
        if (!bitmap.empty()) CopyPixelsSwapRB(bitmap.data(), GetData(), w, h);
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(this, "LoadFromFile", AFname, e);
    }
}

} // namespace tarvo
