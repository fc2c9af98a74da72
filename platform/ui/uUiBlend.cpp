#include "platform/ui/uUiBlend.h"

#include <QPaintEngine>
#include <QRegion>
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

namespace tarvo {
namespace {

// x a / 255 for x, a <= 255 in 16-bit lanes, rounded as the painter rounds it
// for the destination (checked against it for every pair): on premultiplied
// pixels (t + (t >> 8) + 128) >> 8 with t = x a, which is one below the
// rounded quotient for 24 pairs; on straight-alpha pixels the rounded quotient.
template <bool Exact> inline __m128i MulDiv255(__m128i x, __m128i a) {
    __m128i t = _mm_mullo_epi16(x, a);
    if constexpr (Exact) {
        t = _mm_add_epi16(t, _mm_set1_epi16(0x80));
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    } else {
        t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_set1_epi16(0x80)), 8);
    }
}

// Four premultiplied pixels s over four premultiplied pixels d: every byte
// s + d (255 - alpha of s) / 255.
template <bool Exact> inline __m128i Over4(__m128i s, __m128i d) {
    __m128i a = _mm_srli_epi32(s, 24);
    a = _mm_sub_epi16(_mm_set1_epi16(255), _mm_or_si128(a, _mm_slli_epi32(a, 16)));
    const __m128i low = MulDiv255<Exact>(_mm_and_si128(d, _mm_set1_epi32(0x00FF00FF)), a);
    const __m128i high = MulDiv255<Exact>(_mm_srli_epi16(d, 8), a);
    return _mm_add_epi8(s, _mm_or_si128(low, _mm_slli_epi16(high, 8)));
}

template <bool Exact> void OverRow(const uint32_t* s, uint32_t* d, int n) {
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        auto* dp = reinterpret_cast<__m128i*>(d + i);
        // Most of a picture is opaque inside and clear around: copied or skipped.
        const __m128i a = _mm_and_si128(sv, alpha);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alpha)) == 0xFFFF)
            _mm_storeu_si128(dp, sv);
        else if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) != 0xFFFF)
            _mm_storeu_si128(dp, Over4<Exact>(sv, _mm_loadu_si128(dp)));
    }
    for (; i < n; ++i)
        d[i] = uint32_t(
            _mm_cvtsi128_si32(Over4<Exact>(_mm_cvtsi32_si128(int(s[i])), _mm_cvtsi32_si128(int(d[i])))));
}

bool Opaque(const uint32_t* d, int n) {
    uint32_t all = 0xFF000000u;
    for (int i = 0; i < n; ++i)
        all &= d[i];
    return all == 0xFF000000u;
}

} // namespace

TPictureQueue::~TPictureQueue() {
    for (const TItem& it : FItems)
        it.Pic->QueuedIn = nullptr;
}

void TPicture::Take(const QImage& Image) {
    // Rows of 32-bit pixels are whole words, so they carry no padding.
    const bool ok = Image.format() == QImage::Format_ARGB32_Premultiplied &&
                    Image.bytesPerLine() == 4 * qsizetype(Image.width());
    Bits = ok ? reinterpret_cast<const uint32_t*>(Image.constBits()) : nullptr;
    Inked = ok ? InkedRect(Image) : QRect();
    Width = Image.width(), Height = Image.height();
}

bool TPictureQueue::Add(QPainter& P, TPicture& Pic, int X, int Y) {
    if (!Pic.Bits) return false;
    if (Pic.Inked.isEmpty()) return true; // nothing to lay over anything
    QPaintEngine* engine = P.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || P.hasClipping() ||
        P.compositionMode() != QPainter::CompositionMode_SourceOver || P.opacity() != 1.0)
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    auto* image = static_cast<QImage*>(device);
    // The device may sit at an offset in the image (a widget in its window's
    // store); anything but a whole-pixel shift is left to the painter.
    const QTransform w = P.worldTransform(), dt = P.deviceTransform();
    if (dt.m11() != w.m11() || dt.m12() != w.m12() || dt.m21() != w.m21() || dt.m22() != w.m22() ||
        dt.m13() != 0 || dt.m23() != 0)
        return false;
    const qreal ox = dt.dx() - w.dx(), oy = dt.dy() - w.dy();
    if (ox != qreal(int(ox)) || oy != qreal(int(oy))) return false;
    if (image != FTarget) {
        const QImage::Format f = image->format();
        if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied &&
            f != QImage::Format_ARGB32)
            return false;
        Flush();
        FTarget = image;
        FStraight = f == QImage::Format_ARGB32;
        // Without a clip of the system's the painter covers the whole image.
        const QRegion system = engine->systemClip();
        FClip.assign(system.begin(), system.end());
        if (system.isEmpty()) FClip.assign(1, image->rect());
    }
    const QRect& part = Pic.Inked;
    const QRect at(X + part.x() + int(ox), Y + part.y() + int(oy), part.width(), part.height());
    const QRect r = at & image->rect();
    if (r.isEmpty()) return true;
    // A straight-alpha image is taken only where it is opaque under the
    // picture: there premultiplying and dividing again change nothing. The
    // pictures queued before keep opaque pixels opaque.
    if (FStraight) {
        const auto* d = reinterpret_cast<const uint32_t*>(image->constBits());
        const qsizetype ds = image->bytesPerLine() / 4;
        for (const QRect& c : FClip) {
            const QRect o = r & c;
            for (int y = o.top(); y <= o.bottom(); ++y)
                if (!Opaque(d + y * ds + o.left(), o.width())) return false;
        }
    }
    // A picture waits in one queue at a time: the one it waits in lays it now.
    if (Pic.QueuedIn && Pic.QueuedIn != this) Pic.QueuedIn->Flush();
    Pic.QueuedIn = this;
    const auto* src = Pic.Bits + (part.y() + r.y() - at.y()) * Pic.Width + part.x() + r.x() - at.x();
    FItems.push_back({src, Pic.Width, r, &Pic});
    return true;
}

void TPictureQueue::Lay() {
    // Written in place: the painter holds the same pixels, and bits() would
    // copy an image that is shared.
    auto* dst = reinterpret_cast<uint32_t*>(const_cast<uchar*>(FTarget->constBits()));
    const qsizetype ds = FTarget->bytesPerLine() / 4;
    // The window's rows under a small picture lie far apart in memory and are
    // seldom cached, nor is the next picture: rows are fetched a few rows
    // ahead, across the pictures, rather than one stalled row after the other.
    size_t fi = 0;
    int fy = FItems[0].At.top();
    auto fetch = [&] {
        if (fi == FItems.size()) return;
        const TItem& it = FItems[fi];
        const char* d = reinterpret_cast<const char*>(dst + fy * ds + it.At.left());
        const char* s = reinterpret_cast<const char*>(it.Src + (fy - it.At.top()) * it.Stride);
        for (int b = 0; b < 4 * it.At.width() + 63; b += 64) {
            _mm_prefetch(d + b, _MM_HINT_T0);
            _mm_prefetch(s + b, _MM_HINT_T0);
        }
        if (++fy > it.At.bottom() && ++fi < FItems.size()) fy = FItems[fi].At.top();
    };
    constexpr int Ahead = 8;
    for (int k = 0; k < Ahead; ++k)
        fetch();
    auto each = [&](auto row) {
        for (const TItem& it : FItems)
            for (const QRect& c : FClip) {
                const QRect r = it.At & c;
                const uint32_t* s = it.Src + (r.top() - it.At.top()) * it.Stride + (r.left() - it.At.left());
                for (int y = r.top(); y <= r.bottom(); ++y, s += it.Stride) {
                    fetch();
                    row(s, dst + y * ds + r.left(), r.width());
                }
            }
    };
    if (FStraight)
        each([](const uint32_t* s, uint32_t* d, int n) { OverRow<true>(s, d, n); });
    else
        each([](const uint32_t* s, uint32_t* d, int n) { OverRow<false>(s, d, n); });
    for (const TItem& it : FItems)
        it.Pic->QueuedIn = nullptr;
    FItems.clear();
}

QRect InkedRect(const QImage& Pic) {
    if (Pic.format() != QImage::Format_ARGB32_Premultiplied) return Pic.rect();
    const int w = Pic.width(), h = Pic.height();
    const auto* bits = reinterpret_cast<const uint32_t*>(Pic.constBits());
    const qsizetype stride = Pic.bytesPerLine() / 4;
    int top = h, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = bits + y * stride;
        int x = 0;
        while (x < w && (row[x] >> 24) == 0)
            ++x;
        if (x == w) continue;
        int last = w - 1;
        while ((row[last] >> 24) == 0)
            --last;
        top = std::min(top, y), bottom = y;
        left = std::min(left, x), right = std::max(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace tarvo
