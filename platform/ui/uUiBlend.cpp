#include "platform/ui/uUiBlend.h"

#include <QPaintEngine>
#include <QRegion>
#include <QRgb>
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

bool BlendPicture(QPainter& P, const QImage& Pic, const QRect& Part, int X, int Y) {
    if (Part.isEmpty()) return true; // nothing to lay over anything
    QPaintEngine* engine = P.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || P.hasClipping() ||
        P.compositionMode() != QPainter::CompositionMode_SourceOver || P.opacity() != 1.0 ||
        Pic.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    QImage& image = *static_cast<QImage*>(device);
    const QImage::Format f = image.format();
    if (!Pic.rect().contains(Part)) return false;
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_ARGB32)
        return false;
    // The device may sit at an offset in the image (a widget in its window's
    // store); anything but a whole-pixel shift is left to the painter.
    const QTransform w = P.worldTransform(), dt = P.deviceTransform();
    if (dt.m11() != w.m11() || dt.m12() != w.m12() || dt.m21() != w.m21() || dt.m22() != w.m22() ||
        dt.m13() != 0 || dt.m23() != 0)
        return false;
    const qreal ox = dt.dx() - w.dx(), oy = dt.dy() - w.dy();
    if (ox != qreal(int(ox)) || oy != qreal(int(oy))) return false;
    const QRect at(X + Part.x() + int(ox), Y + Part.y() + int(oy), Part.width(), Part.height());
    // Without a clip of the system's the painter covers the whole image.
    const QRegion system = engine->systemClip();
    const QRect whole = image.rect();
    // A straight-alpha image is taken only where it is opaque under the
    // picture: there premultiplying and dividing again change nothing.
    const bool straight = f == QImage::Format_ARGB32;
    const auto* src = reinterpret_cast<const uint32_t*>(Pic.constScanLine(Part.y())) + Part.x();
    // Written in place: the painter holds the same pixels, and bits() would
    // copy an image that is shared.
    auto* dst = reinterpret_cast<uint32_t*>(const_cast<uchar*>(image.constBits()));
    const qsizetype ss = Pic.bytesPerLine() / 4, ds = image.bytesPerLine() / 4;
    auto each = [&](auto row) {
        auto area = [&](const QRect& clip) {
            const QRect r = at & clip & whole;
            // The window's rows of a small picture lie far apart in memory and
            // are seldom cached: each row is fetched a few rows ahead rather
            // than one stalled row after the other.
            auto fetch = [&](int y) {
                if (y > r.bottom()) return;
                const char* d = reinterpret_cast<const char*>(dst + y * ds + r.left());
                const char* s =
                    reinterpret_cast<const char*>(src + (y - at.top()) * ss + (r.left() - at.left()));
                for (int b = 0; b < 4 * r.width() + 63; b += 64) {
                    _mm_prefetch(d + b, _MM_HINT_T0);
                    _mm_prefetch(s + b, _MM_HINT_T0);
                }
            };
            constexpr int Ahead = 8;
            for (int y = r.top(); y < r.top() + Ahead; ++y)
                fetch(y);
            for (int y = r.top(); y <= r.bottom(); ++y) {
                fetch(y + Ahead);
                if (!row(src + (y - at.top()) * ss + (r.left() - at.left()), dst + y * ds + r.left(),
                         r.width()))
                    return false;
            }
            return true;
        };
        if (system.isEmpty()) return area(whole);
        for (const QRect& r : system)
            if (!area(r)) return false;
        return true;
    };
    if (!straight)
        each([](const uint32_t* s, uint32_t* d, int n) { return OverRow<false>(s, d, n), true; });
    else if (each([](const uint32_t*, uint32_t* d, int n) { return Opaque(d, n); }))
        each([](const uint32_t* s, uint32_t* d, int n) { return OverRow<true>(s, d, n), true; });
    else
        return false;
    return true;
}

QRect InkedRect(const QImage& Pic) {
    if (Pic.format() != QImage::Format_ARGB32_Premultiplied) return Pic.rect();
    int top = Pic.height(), bottom = -1, left = Pic.width(), right = -1;
    for (int y = 0; y < Pic.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(Pic.constScanLine(y));
        int x = 0;
        while (x < Pic.width() && (row[x] >> 24) == 0)
            ++x;
        if (x == Pic.width()) continue;
        int last = Pic.width() - 1;
        while ((row[last] >> 24) == 0)
            --last;
        top = std::min(top, y), bottom = y;
        left = std::min(left, x), right = std::max(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace tarvo
