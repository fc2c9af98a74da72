/*
 * Scales, crops and letterboxes frames and works out the rectangles this needs. The
 * nearest-neighbour functions clip their rectangle and then share one mapping loop, while the
 * bilinear scaler works in fixed point, row by row. Functions that return a frame lease it from
 * the main pool, give none when there is no pool or the lease fails, and leave a non-permanent
 * result to run out with the standard lease. The only state shared between calls is the binding of
 * the scaling library, changed under a mutex and read through an atomic pointer. The resampler's
 * library context depends on that binding; its picture does not.
 */
#include "primitives/uFrameScale.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
#include <libswscale/version.h>
}

#include "core/files/uDynamicLibraries.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "primitives/uFramePool.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

// Read anew on each call, so a change of the policy applies from the next Rescale or newly made
// library context. TuFrameResampler::process does not ask it and is bilinear either way.
bool HiQualityResampling() {
    return VideoPolicy.VideoHiQualityResampling.IsOn();
}

// Pascal Round of a float into an int32, held inside the int32 range (not a
// number gives 0), so that odd ratios can never make an out-of-range size.
int32_t RoundToInt(double v) {
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    v = std::nearbyint(v);
    if (!(v == v)) return 0;
    // The limits are tested before the cast because converting a double outside the int32 range is
    // undefined behaviour.
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Cuts toward zero, so 2.7 gives 2 and -2.7 gives -2. The bound 2147483520 is the largest float
// below 2^31; anything from there on is pinned to the end of the int32 range, and not a number
// gives 0.
int32_t TruncToInt(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483520.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Takes 64-bit sizes so that the difference of two extreme int32 edges cannot overflow before it
// is judged. MapNearest divides by the rectangle's width and height, so its callers return when
// this says false.
bool RectUsable(int64_t AWidth, int64_t AHeight, const char* AProc) {
    if (AWidth > 0 && AHeight > 0) return true;
    TraceError(std::string(AProc) + "/nempty target rectangle refused", true);
    return false;
}

// The default argument of LeasingFramePool resolves to PoolOrTrace here, so AProc is what tells
// the public functions apart in the trace.
TuFramePoolNew* PoolOrTrace(const char* AProc) {
    TuFramePoolNew* pool = LeasingFramePool();
    if (!pool) TraceError(std::string(AProc) + "/nno frame pool", true);
    return pool;
}

// A timed frame gets FrameDefaultLeaseMs. Either kind may be a reused one that still shows old
// pixels, so the caller must overwrite it whole or erase it first.
TuFrame* LeaseFrom(TuFramePoolNew* APool, TObject* AOwner, int32_t W, int32_t H, bool APermanent) {
    return APermanent ? APool->getNewFramePermanent(AOwner, W, H) : APool->getNewFrame(AOwner, W, H);
}

// Nearest-neighbour mapping of the whole source onto (L, T) - (R, B), drawn
// over destination rows [y0, y1) and columns [x0, x1).
template <typename Read, typename Write>
void MapNearest(int32_t srcW, int32_t srcH, int64_t L, int64_t T, int64_t R, int64_t B, int64_t x0,
                int64_t x1, int64_t y0, int64_t y1, Read read, Write write) {
    // The caller guarantees R > L and B > T, as well as x0 >= L and x1 <= R (rows likewise). That
    // keeps every computed source index between 0 and srcW - 1 or srcH - 1, which the unchecked
    // pixel reads depend on.
    const int64_t rw = R - L, rh = B - T;
    std::vector<int32_t> cols;
    cols.reserve(static_cast<size_t>(std::max<int64_t>(x1 - x0, 0)));
    // Source columns are the same for every row, so the division is done once per column. With 4
    // source columns on a rectangle 8 wide, x - L = 5 reads column 5 * 4 / 8 = 2.
    for (int64_t x = x0; x < x1; ++x)
        cols.push_back(static_cast<int32_t>((x - L) * srcW / rw));
    for (int64_t y = y0; y < y1; ++y) {
        const int32_t sy = static_cast<int32_t>((y - T) * srcH / rh);
        for (int64_t x = x0; x < x1; ++x)
            write(static_cast<int32_t>(x), static_cast<int32_t>(y),
                  read(cols[static_cast<size_t>(x - x0)], sy));
    }
}

// The scaling library, bound by its soname through the program's loader.
struct TScalerBinding {
    std::string soname;
    void* handle = nullptr;
    decltype(&sws_getContext) getContext = nullptr;
    decltype(&sws_scale) scale = nullptr;
    decltype(&sws_freeContext) freeContext = nullptr;
};

std::mutex gBindingGuard; // guards gBindings and gBindingTried
bool gBindingTried = false;
// Bindings are kept for the life of the process, one per soname: a resampler
// may still free a context that an earlier binding made.
std::vector<std::unique_ptr<TScalerBinding>> gBindings;
std::atomic<const TScalerBinding*> gBinding{nullptr};

// Under gBindingGuard.
const TScalerBinding* BindScaler(const std::string& ASoname) {
    if (ASoname.empty()) return nullptr;
    // A soname bound before is reused, so switching back and forth between libraries neither loads
    // one again nor lets the list grow.
    for (const auto& known : gBindings)
        if (known->soname == ASoname) return known.get();
    TLibHandle h = LoadDynamicLibrary(ASoname);
    if (!h) return nullptr;
    auto b = std::make_unique<TScalerBinding>();
    b->soname = ASoname;
    b->handle = h;
    b->getContext = reinterpret_cast<decltype(&sws_getContext)>(GetLibraryFunction("sws_getContext", h));
    b->scale = reinterpret_cast<decltype(&sws_scale)>(GetLibraryFunction("sws_scale", h));
    b->freeContext = reinterpret_cast<decltype(&sws_freeContext)>(GetLibraryFunction("sws_freeContext", h));
    if (!b->getContext || !b->scale || !b->freeContext) return nullptr; // the handle stays open
    gBindings.push_back(std::move(b));
    // The pointer stays good when the vector grows: reallocation moves the unique_ptrs, not the
    // bindings they own.
    return gBindings.back().get();
}

const TScalerBinding* Scaler() {
    // The acquire pairs with the release store, so a thread that sees the pointer also sees the
    // function pointers behind it. Once a library is bound, the mutex is no longer taken here.
    const TScalerBinding* b = gBinding.load(std::memory_order_acquire);
    if (b) return b;
    std::lock_guard<std::mutex> guard(gBindingGuard);
    // The default library is tried once. After a failure later calls still take the mutex, but
    // return none without another load.
    if (!gBindingTried) {
        gBindingTried = true;
        gBinding.store(BindScaler(ResamplerDefaultSoname()), std::memory_order_release);
    }
    return gBinding.load(std::memory_order_acquire);
}

} // namespace

// A number outside the table gives ADefault. CropToAspectType and LetterboxFrameToAspectType pass
// the picture's own ratio there, which turns an unknown type into a plain copy.
float AspectRatioOfType(int32_t ANumber, float ADefault) {
    switch (ANumber) {
    case 1:
        return 16.0f / 9.0f;
    case 2:
        return 4.0f / 3.0f;
    case 3:
        return 3.0f / 2.0f;
    case 4:
        return 21.0f / 9.0f;
    case 5:
        return 2.0f;
    case 6:
        return 5.0f / 4.0f;
    case 7:
        return 16.0f / 10.0f;
    case 8:
        return 1.0f;
    case 9:
        return 25.0f / 16.0f;
    case 10:
        return 1.9f;
    case 11:
        return 5.0f / 3.0f;
    case 12:
        return 1.85f;
    case 13:
        return 2.35f;
    case 14:
        return 2.39f;
    case 15:
        return 2.55f;
    default:
        return ADefault;
    }
}

TRectF FitRectF(float ASrcW, float ASrcH, float ADstW, float ADstH) {
    // Written as a negated comparison so that not a number is refused along with zero and negative
    // heights. The answer is then a fixed 100 x 100 rectangle, not an empty one.
    if (!(ASrcH > 0) || !(ADstH > 0)) return TRectF{0, 0, 100, 100};
    const float r = ASrcW / ASrcH;
    TRectF out;
    if (r > ADstW / ADstH) {
        const float h = ADstW / r;
        out = TRectF{0, (ADstH - h) / 2, ADstW, (ADstH - h) / 2 + h};
    } else {
        const float w = ADstH * r;
        out = TRectF{(ADstW - w) / 2, 0, (ADstW - w) / 2 + w, ADstH};
    }
    // Each edge is rounded by itself, after centring, so the rounded height or width can differ by
    // one from the exact one.
    out.Left = std::nearbyint(out.Left);
    out.Top = std::nearbyint(out.Top);
    out.Right = std::nearbyint(out.Right);
    out.Bottom = std::nearbyint(out.Bottom);
    return out;
}

TRect FitRect(int32_t ASrcW, int32_t ASrcH, int32_t ADstW, int32_t ADstH) {
    if (ASrcH <= 0 || ADstH <= 0) return TRect{0, 0, 100, 100};
    const float r = static_cast<float>(ASrcW) / static_cast<float>(ASrcH);
    // A source wider in proportion than the target fills the width and is centred vertically. 1920
    // x 1080 into 800 x 600 has r = 1.778 against 1.333: e = 800 / 1.778 = 450, top = (600 - 450)
    // / 2 = 75, giving rows 75 to 525.
    if (r > static_cast<float>(ADstW) / static_cast<float>(ADstH)) {
        const int32_t e = RoundToInt(static_cast<float>(ADstW) / r);
        const int32_t top = (ADstH - e) / 2;
        return TRect{0, top, ADstW, top + e};
    }
    const int32_t e = RoundToInt(static_cast<float>(ADstH) * r);
    const int32_t left = (ADstW - e) / 2;
    // The right edge is left + e rather than ADstW - left, which keeps the width exactly e when
    // the spare space is odd.
    return TRect{left, 0, left + e, ADstH};
}

void CopyFrameRect(TuFrame* ASrc, TuFrame* ADest, const TRect& ARect, bool AAdd) {
    if (!ASrc || !ADest) return;
    // Equal sizes with the full rectangle need no mapping, so whole-frame routines do the work.
    if (ASrc->Width() == ADest->Width() && ASrc->Height() == ADest->Height() &&
        ARect == TRect{0, 0, ADest->Width(), ADest->Height()}) {
        if (AAdd)
            AddFrameTo(ASrc, ADest);
        else
            ASrc->CopyTo(ADest);
        return;
    }
    if (!RectUsable(int64_t{ARect.Right} - ARect.Left, int64_t{ARect.Bottom} - ARect.Top, "CopyFrameRect"))
        return;
    if (ASrc->Width() <= 0 || ASrc->Height() <= 0) return;
    // Only the drawn range is clipped; the mapping keeps the full rectangle, so what sticks out is
    // cut off and the scale stays the same. A source 100 wide on columns -50 to 150 of a
    // destination 100 wide reads column (0 + 50) * 100 / 200 = 25 at x = 0 and 74 at x = 99.
    const int64_t x0 = std::max(ARect.Left, 0), x1 = std::min(ARect.Right, ADest->Width());
    const int64_t y0 = std::max(ARect.Top, 0), y1 = std::min(ARect.Bottom, ADest->Height());
    auto read = [&](int32_t x, int32_t y) { return ASrc->GetPixelNoCheck(x, y); };
    if (AAdd)
        MapNearest(ASrc->Width(), ASrc->Height(), ARect.Left, ARect.Top, ARect.Right, ARect.Bottom, x0, x1,
                   y0, y1, read, [&](int32_t x, int32_t y, TuPixel p) { ADest->AddPixelNoCheck(x, y, p); });
    else
        MapNearest(ASrc->Width(), ASrc->Height(), ARect.Left, ARect.Top, ARect.Right, ARect.Bottom, x0, x1,
                   y0, y1, read, [&](int32_t x, int32_t y, TuPixel p) { ADest->SetPixelNoCheck(x, y, p); });
}

void ScaleFrameIntoRect(TuFrame* ASrc, TuFrame* ADest, const TRectF& ARect) {
    if (!ASrc || !ADest) return;
    // Done before the equal-size shortcut, so both ways out work on treated pixels. The call is
    // made on the source itself, not on a copy of it.
    ASrc->ApplyTransparencyIfHasAlpha();
    ADest->ApplyTransparencyIfHasAlpha();
    const float W = static_cast<float>(ADest->Width()), H = static_cast<float>(ADest->Height());
    if (ASrc->Width() == ADest->Width() && ASrc->Height() == ADest->Height() && ARect == TRectF{0, 0, W, H}) {
        ASrc->CopyTo(ADest);
        return;
    }
    const int64_t L = TruncToInt(ARect.Left), T = TruncToInt(ARect.Top);
    // The right and bottom edges are clipped before the mapping and so take part in the scale: a
    // source 100 wide on columns 0 to 200 of a destination 100 wide is fitted whole into columns 0
    // to 99. A negative left or top edge is not clipped here, so it cuts the picture instead.
    const int64_t R = std::min(TruncToInt(ARect.Right), ADest->Width());
    const int64_t B = std::min(TruncToInt(ARect.Bottom), ADest->Height());
    if (!RectUsable(R - L, B - T, "ScaleFrameIntoRect")) return;
    if (ASrc->Width() <= 0 || ASrc->Height() <= 0) return;
    MapNearest(
        ASrc->Width(), ASrc->Height(), L, T, R, B, std::max<int64_t>(L, 0), R, std::max<int64_t>(T, 0), B,
        [&](int32_t x, int32_t y) { return ASrc->GetPixelNoCheck(x, y); },
        [&](int32_t x, int32_t y, TuPixel p) { ADest->SetPixelNoCheck(x, y, p); });
}

void ScaleFrameIntoFrame(TuFrame* ASrc, TuFrame* ADest) {
    if (!ASrc || !ADest) return;
    ScaleFrameIntoRect(ASrc, ADest,
                       TRectF{0, 0, static_cast<float>(ADest->Width()), static_cast<float>(ADest->Height())});
}

// Does without the transparency step that ScaleFrameIntoRect runs on both frames, and takes its
// source as const.
void ScaleFrameIntoRectBounded(const TuFrame* ASrc, TuFrame* ADest, const TRectF& ARect) {
    if (!ASrc || !ADest) return;
    const float W = static_cast<float>(ADest->Width()), H = static_cast<float>(ADest->Height());
    if (ASrc->Width() == ADest->Width() && ASrc->Height() == ADest->Height() && ARect == TRectF{0, 0, W, H}) {
        ASrc->CopyTo(ADest);
        return;
    }
    const int64_t L = TruncToInt(ARect.Left), T = TruncToInt(ARect.Top);
    const int64_t R = TruncToInt(ARect.Right), B = TruncToInt(ARect.Bottom);
    if (!RectUsable(R - L, B - T, "ScaleFrameIntoRectBounded")) return;
    if (ASrc->Width() <= 0 || ASrc->Height() <= 0) return;
    const int64_t x1 = std::min<int64_t>({R, ASrc->Width(), ADest->Width()});
    const int64_t y1 = std::min<int64_t>({B, ASrc->Height(), ADest->Height()});
    MapNearest(
        ASrc->Width(), ASrc->Height(), L, T, R, B, std::max<int64_t>(L, 0), x1, std::max<int64_t>(T, 0), y1,
        [&](int32_t x, int32_t y) { return ASrc->GetPixelBounded(x, y); },
        [&](int32_t x, int32_t y, TuPixel p) { ADest->SetPixelNoCheck(x, y, p); });
}

namespace {

// One destination row of the bilinear scaler from the four corner pixels of
// each column, gathered beforehand, the columns' horizontal fractions fxs and
// the row's vertical one fy. The weighted sums are integers below 2^24 (255 x
// 32768 at most), so single-precision lanes compute them exactly, and the
// division by 32768 is exact too: the result is the fixed-point formula bit
// for bit, at vector speed. The weights are made here rather than kept in
// arrays: the row's data then stays in the first-level cache.
TARVO_PIXEL_LOOPS
void BilinearRow(const uint32_t* tl, const uint32_t* tr, const uint32_t* bl, const uint32_t* br,
                 const int32_t* fxs, int32_t fy, uint32_t* out, int32_t n) {
    constexpr float Scale = 1.0f / 32768.0f;
    for (int32_t j = 0; j < n; ++j) {
        // The four weights add up to exactly 0x8000 because the other two are made by subtraction,
        // so an even area keeps its colour. With fx = fy = 0x4000, u and w are both 8192 and so
        // are the two remaining weights. The product stays below 2^30, inside int32.
        const int32_t u = (fxs[j] * (0x8000 - fy)) >> 15; // top right
        const int32_t w = (fy * fxs[j]) >> 15;            // bottom right
        const float wu = static_cast<float>(u), wv = static_cast<float>(0x8000 - fy - u),
                    ww = static_cast<float>(w), wb = static_cast<float>(fy - w);
        auto mix = [&](int shift) {
            auto ch = [shift](uint32_t p) {
                return static_cast<float>(static_cast<int32_t>((p >> shift) & 0xFF));
            };
            const float sum = ch(tl[j]) * wv + ch(tr[j]) * wu + ch(bl[j]) * wb + ch(br[j]) * ww;
            // The cast cuts the fraction off, so a channel sum worth 10.5 becomes 10.
            return static_cast<uint32_t>(static_cast<int32_t>(sum * Scale)) << shift;
        };
        // Alpha is not blended: the result takes that of the top left pixel.
        out[j] = mix(0) | mix(8) | mix(16) | (tl[j] & 0xFF000000u);
    }
}

} // namespace

void BilinearScaleFrame(TuFrame* ASrc, TuFrame* ADest) {
    if (!ASrc || !ADest) return;
    const int32_t sw = ASrc->Width(), sh = ASrc->Height(), dw = ADest->Width(), dh = ADest->Height();
    if (!RectUsable(dw, dh, "BilinearScaleFrame")) return;
    if (sw <= 0 || sh <= 0) return;
    ASrc->ApplyTransparencyIfHasAlpha();
    // Steps are 15-bit fixed point over sw - 1, not sw, so the last column stays below sw - 1 and
    // its right neighbour is still inside the row. From 4 to 8 columns xstep = 3 * 32768 / 8 =
    // 12288; column 3 lies at 36864, which is source column 1 with fx = 4096, an eighth of the way
    // to column 2.
    const int64_t xstep = (static_cast<int64_t>(sw - 1) << 15) / dw;
    const int64_t ystep = (static_cast<int64_t>(sh - 1) << 15) / dh;
    const size_t n = static_cast<size_t>(dw);
    // Per column: left source column, the step to the right one, and fx.
    std::vector<int32_t> left(n), fxs(n);
    // A source one pixel wide has no right neighbour, so the column is paired with itself.
    const int32_t next = sw > 1 ? 1 : 0;
    for (int32_t j = 0; j < dw; ++j) {
        const int64_t l = j * xstep;
        left[j] = static_cast<int32_t>(l >> 15);
        fxs[j] = static_cast<int32_t>(l & 0x7FFF);
    }
    // The pixels left and right of every column, gathered from a source row
    // into one of two slots; scaling runs down the source, so the lower row of
    // one destination row is mostly the upper row of a later one and is
    // gathered once for both.
    std::vector<uint32_t> gathered(4 * n);
    // Four runs of n pixels: left and right of slot 0, then left and right of slot 1.
    uint32_t* slotL[2] = {gathered.data(), gathered.data() + 2 * n};
    uint32_t* slotR[2] = {gathered.data() + n, gathered.data() + 3 * n};
    // No source row is numbered -1, so both slots start out as empty.
    int32_t slotRow[2] = {-1, -1};
    const uint32_t* src = &ASrc->GetData()->I;
    std::vector<uint32_t> copy;
    if (ASrc == ADest) { // destination rows would overwrite source rows still to be read
        copy.assign(src, src + static_cast<size_t>(sw) * sh);
        src = copy.data();
    }
    // The slot holding source row r, gathered into the slot not holding
    // `keep` when it is in neither.
    auto slotOf = [&](int32_t r, int32_t keep) {
        for (int k = 0; k < 2; ++k)
            if (slotRow[k] == r) return k;
        // The row named by keep is the other one the current destination row needs. Without this
        // test, gathering the lower row could overwrite the upper one just found.
        const int k = slotRow[0] == keep ? 1 : 0;
        const uint32_t* row = src + static_cast<size_t>(r) * sw;
        uint32_t *l = slotL[k], *rr = slotR[k];
        for (int32_t j = 0; j < dw; ++j) {
            const int32_t c = left[j];
            l[j] = row[c];
            rr[j] = row[c + next];
        }
        slotRow[k] = r;
        return k;
    };
    uint32_t* dst = &ADest->GetData()->I;
    for (int32_t i = 0; i < dh; ++i) {
        const int64_t e = i * ystep;
        const int32_t upper = static_cast<int32_t>(e >> 15);
        // ystep is made like xstep, so upper + 1 is at most sh - 1. With a single source row both
        // calls below find the same slot.
        const int32_t lower = sh > 1 ? upper + 1 : upper;
        const int32_t fy = static_cast<int32_t>(e & 0x7FFF);
        // The two calls run in this order, and each protects the other's row. When the source
        // position moves down by one row, the old lower slot is found again as upper and only one
        // row is gathered.
        const int t = slotOf(upper, lower), b = slotOf(lower, upper);
        BilinearRow(slotL[t], slotR[t], slotL[b], slotR[b], fxs.data(), fy, dst + static_cast<size_t>(i) * dw,
                    dw);
    }
}

TuFrame* TuFrame::Rescale(TObject* AOwner, int32_t ANewW, int32_t ANewH, bool APermanent,
                          bool AForceLowQuality) {
    // A size that is not positive gives back this frame itself and not a new lease, so a caller
    // must not assume that the result is separate from the source.
    if (ANewW <= 0 || ANewH <= 0) return this;
    TuFramePoolNew* pool = PoolOrTrace("Rescale");
    if (!pool) return nullptr;
    TuFrame* out = LeaseFrom(pool, AOwner, ANewW, ANewH, APermanent);
    if (!out) return nullptr;
    // ScaleFrameIntoFrame and BilinearScaleFrame each write the whole of out, so the old pixels of
    // a reused frame need no erasing.
    if (!HiQualityResampling() || AForceLowQuality)
        ScaleFrameIntoFrame(this, out);
    else
        BilinearScaleFrame(this, out);
    return out;
}

void ResizeBitMap(TObject* AOwner, TuFrame* ASrc, TuFrame* ADest, int32_t AW, int32_t AH, bool AKeepAspect) {
    if (!ASrc || !ADest) return;
    if (AW <= 0 || AH <= 0 || ASrc->Width() <= 0 || ASrc->Height() <= 0) {
        if (ExpertPolicy.GodMode.IsOn()) TraceToPanel("bad size in ResizeBitMap", true, tmTraceOnly);
        return;
    }
    if (ADest->Width() != AW || ADest->Height() != AH) {
        ADest->SetSize(AW, AH);
        // The size is read back because the code does not rely on SetSize having succeeded; a
        // destination that kept another size is left alone.
        if (ADest->Width() != AW || ADest->Height() != AH) return;
    }
    if (ASrc->Width() == AW && ASrc->Height() == AH) {
        ASrc->CopyTo(ADest);
        return;
    }
    ASrc->ApplyTransparencyIfHasAlpha();
    // The bars beside a picture that keeps its aspect are whatever Erase leaves, since only r is
    // drawn afterwards.
    ADest->Erase();
    const TRect r = AKeepAspect ? FitRect(ASrc->Width(), ASrc->Height(), AW, AH) : TRect{0, 0, AW, AH};
    // A very flat source can round to no height: 10000 x 1 into 100 x 100 gives e = 0. Rescale
    // then returns ASrc itself, CopyFrameRect refuses the empty rectangle, and the destination
    // stays erased.
    TuFrame* scaled = ASrc->Rescale(AOwner, r.Width(), r.Height(), false, false);
    // The scaled frame has exactly the size of r, so this copies pixel for pixel. It is a timed
    // lease that is not handed back, so it must be used up here at once.
    if (scaled) CopyFrameRect(scaled, ADest, r, false);
}

void CopyFrameRegion(const TuFrame* ASrc, TuFrame* ADest, const TRectF& ARect) {
    if (!ASrc || !ADest) return;
    const int32_t L = RoundToInt(ARect.Left), T = RoundToInt(ARect.Top);
    const int32_t R = RoundToInt(ARect.Right), B = RoundToInt(ARect.Bottom);
    // The range is clipped to the source, while positions are still counted from the unclipped L
    // and T. With L = -10, source column 0 therefore lands in destination column 10.
    const int32_t y0 = std::max(T, 0), y1 = std::min(B, ASrc->Height());
    const int32_t x0 = std::max(L, 0), x1 = std::min(R, ASrc->Width());
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            ADest->SetPixelBounded(x - L, y - T, ASrc->GetPixelNoCheck(x, y));
}

void CopyFrameRectRows(const TuFrame* ASrc, TuFrame* ADest, const TRectF& ARect) {
    if (!ASrc || !ADest) return;
    // One width serves as the row length of both frames below, so unequal widths would shear the
    // picture. Heights may differ; the smaller one limits the rows.
    if (ASrc->Width() != ADest->Width()) {
        TraceError("CopyFrameRectRows/ncan't process (widths are different)", true);
        return;
    }
    // Rows keep their position, and everything outside the rectangle stays erased. The two frames
    // must be different ones, or the source would be gone before it is read.
    ADest->Erase();
    const int32_t w = ADest->Width();
    const int32_t y0 = std::max(RoundToInt(ARect.Top), 0);
    const int32_t y1 = std::min({RoundToInt(ARect.Bottom), ADest->Height(), ASrc->Height()});
    const int32_t x0 = std::max(RoundToInt(ARect.Left), 0), x1 = std::min(RoundToInt(ARect.Right), w);
    // Keeps a zero or negative count from reaching MovePixels.
    if (x1 <= x0) return;
    for (int32_t y = y0; y < y1; ++y)
        MovePixels(ASrc->GetData() + static_cast<int64_t>(y) * w + x0,
                   ADest->GetData() + static_cast<int64_t>(y) * w + x0, x1 - x0);
}

void CropToAspectRatio(const TuFrame* ASrc, TuFrame* ADest, float ACurrent, float AWanted) {
    if (!ASrc || !ADest) return;
    // Ratios closer than 0.0001 count as equal, so float noise does not cut a row or column off.
    if (std::fabs(ACurrent - AWanted) < 0.0001f) {
        ASrc->CopyTo(ADest);
        return;
    }
    const float W = static_cast<float>(ASrc->Width()), H = static_cast<float>(ASrc->Height());
    TRectF r;
    // A wider target cuts rows, a narrower one columns, the same number on both sides. 1440 x 1080
    // to 16:9 keeps 1440 / 1.778 = 810 rows, so top = 135 and rows 135 to 945 remain.
    if (AWanted > ACurrent) {
        const float top =
            static_cast<float>(RoundToInt((H - static_cast<float>(RoundToInt(W / AWanted))) / 2.0f));
        r = TRectF{0, top, W, H - top};
    } else {
        const float left =
            static_cast<float>(RoundToInt((W - static_cast<float>(RoundToInt(H * AWanted))) / 2.0f));
        r = TRectF{left, 0, W - left, H};
    }
    // The destination takes the size of the cut first, because CopyFrameRegion fills the size it
    // finds and does not change it.
    ADest->SetSize(RoundToInt(r.Width()), RoundToInt(r.Height()));
    CopyFrameRegion(ASrc, ADest, r);
}

void CropToAspectType(const TuFrame* ASrc, TuFrame* ADest, int32_t ANumber) {
    if (!ASrc || ASrc->Height() == 0) return;
    const float current = static_cast<float>(ASrc->Width()) / static_cast<float>(ASrc->Height());
    CropToAspectRatio(ASrc, ADest, current, AspectRatioOfType(ANumber, current));
}

TuFrame* LetterboxFrame(TObject* AOwner, const TuFrame* ASrc, bool APermanent, float ARatio) {
    if (!ASrc) return nullptr;
    TuFramePoolNew* pool = PoolOrTrace("LetterboxFrame");
    if (!pool) return nullptr;
    const int32_t W = ASrc->Width(), H = ASrc->Height();
    if (H <= 0) {
        TuFrame* f = LeaseFrom(pool, AOwner, W, H, APermanent);
        if (f) f->Erase();
        return f;
    }
    const float c = static_cast<float>(W) / static_cast<float>(H);
    // A ratio that is not a positive number is taken as the picture's own.
    if (ARatio == c || c == 0.0f || !(ARatio > 0.0f)) {
        TuFrame* f = LeaseFrom(pool, AOwner, W, H, APermanent);
        if (f) ASrc->CopyTo(f);
        return f;
    }
    // A ratio below the picture's own adds height. 1920 x 1080 to 4:3 gives d = 1440 and top =
    // 180, so the picture takes rows 180 to 1259.
    if (ARatio < c) {
        const int32_t d = RoundToInt(static_cast<float>(W) / ARatio);
        TuFrame* f = LeaseFrom(pool, AOwner, W, d, APermanent);
        if (!f) return nullptr;
        f->Erase();
        const int32_t top = (d - H) >> 1;
        for (int32_t y = 0; y < H; ++y)
            if (top + y >= 0 && top + y < f->Height())
                MovePixels(ASrc->GetData() + static_cast<int64_t>(y) * W,
                           f->GetData() + static_cast<int64_t>(top + y) * W, W);
        return f;
    }
    // A ratio above the picture's own adds width. 1440 x 1080 to 16:9 gives d = 1920 and left =
    // 240.
    const int32_t d = RoundToInt(static_cast<float>(H) * ARatio);
    TuFrame* f = LeaseFrom(pool, AOwner, d, H, APermanent);
    if (!f) return nullptr;
    f->Erase();
    const int32_t left = (d - W) / 2;
    // The run is limited by the width the frame really has, so a row cannot spill into the next
    // one.
    const int32_t n = std::min(W, f->Width() - left);
    if (left >= 0 && n > 0)
        for (int32_t y = 0; y < H; ++y)
            MovePixels(ASrc->GetData() + static_cast<int64_t>(y) * W,
                       f->GetData() + static_cast<int64_t>(y) * f->Width() + left, n);
    return f;
}

TuFrame* LetterboxFrameToAspectType(TObject* AOwner, const TuFrame* ASrc, int32_t ANumber, bool APermanent) {
    if (!ASrc) return nullptr;
    const float own =
        ASrc->Height() > 0 ? static_cast<float>(ASrc->Width()) / static_cast<float>(ASrc->Height()) : 0;
    return LetterboxFrame(AOwner, ASrc, APermanent, AspectRatioOfType(ANumber, own));
}

// Resampler -----------------------------------------------------------------

std::string ResamplerDefaultSoname() {
    // The major version comes from the headers whose declarations type the bound function
    // pointers, so the default library matches those signatures.
    return "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR);
}

bool ResamplerLibraryLoaded() {
    // Asking may itself load the default library, as the first call of Scaler does.
    return Scaler() != nullptr;
}

bool ResamplerUseLibrary(const std::string& ASoname) {
    std::lock_guard<std::mutex> guard(gBindingGuard);
    const TScalerBinding* b = BindScaler(ASoname);
    // Set on failure too: a name that cannot be bound leaves no library in use, and Scaler does
    // not fall back to the default. Contexts made earlier keep their own binding.
    gBindingTried = true;
    gBinding.store(b, std::memory_order_release);
    return b != nullptr;
}

namespace {
// The binding that made a resampler's context frees it.
struct TResamplerContext {
    const TScalerBinding* binding;
    SwsContext* ctx;
};
} // namespace

// The frame is only pointed to and not freed by the destructor, so process checks it afresh on
// each call.
TuFrameResampler::TuFrameResampler(TuFrame* AFrame) : CheckCode(FrameCheckCode), Frame(AFrame) {}

TuFrameResampler::~TuFrameResampler() {
    CheckCode = 0;
    if (auto* rc = static_cast<TResamplerContext*>(sws_ctx)) {
        rc->binding->freeContext(rc->ctx);
        delete rc;
    }
}

void TuFrameResampler::SetRegions(int32_t AWi, int32_t AHi, int32_t AWo, int32_t AHo) {
    const TScalerBinding* b = Scaler();
    if (!b) return;
    // The context is kept while all four sizes stay the same, since making one is costly.
    if (sws_ctx && AWi == widthIn && AHi == heightIn && AWo == widthOut && AHo == heightOut) return;
    try {
        if (auto* rc = static_cast<TResamplerContext*>(sws_ctx)) {
            rc->binding->freeContext(rc->ctx);
            delete rc;
            // Cleared before the new context is asked for. If that fails, sws_ctx stays null, so
            // the next call tries again even with unchanged sizes.
            sws_ctx = nullptr;
        }
        const int flags = HiQualityResampling() ? SWS_BILINEAR : SWS_FAST_BILINEAR;
        SwsContext* ctx = b->getContext(AWi, AHi, AV_PIX_FMT_RGBA, AWo, AHo, AV_PIX_FMT_RGBA, flags, nullptr,
                                        nullptr, nullptr);
        if (!ctx) return;
        sws_ctx = new TResamplerContext{b, ctx};
        // Counts only contexts really made; a reused one or a failed attempt leaves it as it is.
        ++ContextsMade;
        widthIn = AWi;
        heightIn = AHi;
        widthOut = AWo;
        heightOut = AHo;
    } catch (...) {
    }
}

// The picture is scaled by the built-in bilinear scaler. The scaling library's
// RGBA path (with either of its bilinear flags) converts every pixel through
// its own internal format and runs several times slower than the built-in
// fixed-point scaler, which gives the bilinear result directly; SetRegions
// still makes the library's context for callers that ask for it.
TuFrame* TuFrameResampler::process(TObject* AOwner, int32_t ANewW, int32_t ANewH, bool APermanent) {
    TuFramePoolNew* pool = PoolOrTrace("process");
    if (!pool) return nullptr;
    // Leased before the source is judged, so a bad source gives an erased frame rather than none.
    // None means that the pool or the lease failed.
    TuFrame* result = LeaseFrom(pool, AOwner, ANewW, ANewH, APermanent);
    if (!result) return nullptr;
    if (!isValidFrame(Frame) || Frame->Width() <= 0 || Frame->Height() <= 0 || ANewW <= 0 || ANewH <= 0) {
        result->Erase();
        return result;
    }
    if (Frame->Width() == ANewW && Frame->Height() == ANewH) {
        Frame->CopyTo(result);
        return result;
    }
    BilinearScaleFrame(Frame, result);
    return result;
}

} // namespace tarvo
