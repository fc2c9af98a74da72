#include "audio/dsp/uDspWaveTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>

#include "core/base/uBlockLoops.h"

namespace tarvo::dsp {

namespace {

// The guarded read eight samples at a time: the four-wide loop's arithmetic
// lane for lane (the target has no fused multiply-add to contract it into).
// A lane's six points lie in a row of the guarded copy, so each lane's first
// four come in one load and its last two in another, and the rows are turned
// into six vectors of eight, which costs less than gathering each point of
// the eight lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 Rows(__m128 Low, __m128 High) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(Low), High, 1);
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 Evens(__m256 A, __m256 B) {
    return _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(A), _mm256_castps_pd(B)));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 Odds(__m256 A, __m256 B) {
    return _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(A), _mm256_castps_pd(B)));
}
// The six points of eight lanes at positions X (all within the guarded copy
// G) interpolated into Out.
[[gnu::target("avx2"), gnu::always_inline]] inline void ReadGuarded8(const float* G, __m256 X, float* Out) {
    using V8 = float __attribute__((vector_size(32)));
    using I8 = int32_t __attribute__((vector_size(32)));
    const V8 x = V8(X);
    const I8 p = __builtin_convertvector(x, I8);
    const V8 z = (x - __builtin_convertvector(p, V8)) - 0.5f;
    const float* a[8];
    for (int32_t l = 0; l < 8; ++l)
        a[l] = G + p[l];
    const auto four = [&](int32_t l) { return _mm_loadu_ps(a[l]); };
    const auto two = [&](int32_t l) {
        // Two floats in one 64-bit load from any address (a double load
        // would ask for 8-byte alignment).
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(a[l] + 4)));
    };
    // Row l + 4 beside row l; then the transposition of each half.
    const __m256 r0 = Rows(four(0), four(4)), r1 = Rows(four(1), four(5)), r2 = Rows(four(2), four(6)),
                 r3 = Rows(four(3), four(7));
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 q0 = Rows(two(0), two(4)), q1 = Rows(two(1), two(5)), q2 = Rows(two(2), two(6)),
                 q3 = Rows(two(3), two(7));
    const __m256 u0 = _mm256_unpacklo_ps(q0, q1), u1 = _mm256_unpacklo_ps(q2, q3);
    const V8 y0 = V8(Evens(t0, t2)), y1 = V8(Odds(t0, t2)), y2 = V8(Evens(t1, t3)), y3 = V8(Odds(t1, t3)),
             y4 = V8(Evens(u0, u1)), y5 = V8(Odds(u0, u1));
    V8 y;
    detail::Interpolate6ZTo(y, z, y0, y1, y2, y3, y4, y5);
    std::memcpy(Out, &y, sizeof y);
}

// Whole groups of eight samples of a guarded table from Phase, each group's
// positions stepped in turn and then read: the reads of one group do not wait
// for the positions of the next, which are a running sum, so the two overlap.
// A group with a position outside the table (0 to len) is read sample by
// sample, as ReadWaveTable reads it. The samples done come back.
[[gnu::target("avx2"), gnu::flatten]] int32_t ReadGuardedGroups8(const TWaveTable& T, float& Phase, float Inc,
                                                                float* Out, int32_t N) {
    const float* g = T.guarded.data();
    const float len = float(T.len);
    const __m256 lo = _mm256_setzero_ps(), hi = _mm256_set1_ps(len);
    float ph = Phase;
    int32_t j = 0;
    for (; j + 8 <= N; j += 8) {
        float x[8];
        for (int32_t l = 0; l < 8; ++l) {
            x[l] = ph * len;
            ph += Inc;
            if (ph >= 1) ph -= 1;
        }
        // Lane by lane: one load of the eight stores would wait for them to
        // reach the cache, and so for the running sum.
        const __m256 v = _mm256_setr_ps(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
        const __m256 in = _mm256_and_ps(_mm256_cmp_ps(v, lo, _CMP_GE_OQ), _mm256_cmp_ps(v, hi, _CMP_LE_OQ));
        if (_mm256_movemask_ps(in) == 0xFF) {
            ReadGuarded8(g, v, Out + j);
        } else {
            for (int32_t l = 0; l < 8; ++l)
                Out[j + l] = ReadWaveTable(T, x[l], false);
        }
    }
    Phase = ph;
    return j;
}

} // namespace

float WaveTableNote(float f) {
    return f > 0 ? std::log(f * 0.12231220585f) * 17.3123405046f : -24.0f;
}

float WaveTableNoteFrequency(int32_t s) {
    return std::exp((s + 15) * 0.057762265f) * 8.175798915f;
}

TWaveTableArray BuildWaveTableSet(TWaveTableType Type, double SR) {
    constexpr double Pi = 3.14159265358979323846;
    TWaveTableArray set(static_cast<size_t>(WaveTableCount));
    std::vector<double> acc;
    for (int32_t s = 0; s < WaveTableCount; ++s) {
        TWaveTable& t = set[size_t(s)];
        const float note = WaveTableNoteFrequency(s);
        const int32_t n = std::max<int32_t>(0, int32_t(std::nearbyint(SR / note)));
        t.wave.assign(size_t(n), 0.0f);
        t.len = n;
        // In tune: n samples a period at SR.
        t.freq = n > 0 ? float(SR / n) : note;
        if (note > WaveTableMaxFrequency || n == 0) continue;
        acc.assign(size_t(n), 0.0);
        const double step = 2 * Pi / n;
        // Harmonic h with weight g: a rotating phasor per harmonic.
        auto add = [&](int32_t h, double g) {
            const double c = std::cos(h * step), sn = std::sin(h * step);
            double re = 1, im = 0;
            for (int32_t w = 0; w < n; ++w) {
                acc[size_t(w)] += g * im;
                const double r = re * c - im * sn;
                im = im * c + re * sn;
                re = r;
            }
        };
        auto fits = [&](int32_t h) { return h == 1 || double(note) * h <= WaveTableMaxHarmonic; };
        switch (Type) {
        case wtSquare:
            for (int32_t h = 1; fits(h); h += 2)
                add(h, 1.0 / h);
            break;
        case wtSaw:
            for (int32_t k = 1; fits(k); ++k)
                add(k, (k % 2 ? -1.0 : 1.0) * (2 / Pi) / k);
            break;
        case wtTri:
            for (int32_t j = 0; fits(2 * j + 1); ++j) {
                const double h = 2 * j + 1;
                add(2 * j + 1, (j % 2 ? -1.0 : 1.0) * (8 / (Pi * Pi)) / (h * h));
            }
            break;
        default:
            add(1, 1.0);
            break;
        }
        for (int32_t w = 0; w < n; ++w)
            t.wave[size_t(w)] = float(acc[size_t(w)]);
    }
    for (TWaveTable& t : set)
        GuardWaveTable(t);
    return set;
}

void GuardWaveTable(TWaveTable& T) {
    T.guarded.clear();
    const int32_t len = T.len;
    if (len <= 0 || T.wave.size() < size_t(len)) return;
    T.guarded.resize(size_t(len) + 6);
    for (int32_t k = 0; k < len + 6; ++k)
        T.guarded[size_t(k)] = T.wave[size_t(((k - 2) % len + len) % len)];
}

void ReadWaveTableBlock(const TWaveTable& T, float& Phase, float Inc, bool AtOwnFrequency, float* Out,
                        int32_t N) {
    const int32_t G = T.len;
    const bool guarded = !AtOwnFrequency && T.guarded.size() == size_t(G) + 6;
    if (guarded && blockloops::HasAvx2()) {
        const int32_t done = ReadGuardedGroups8(T, Phase, Inc, Out, N);
        Out += done;
        N -= done;
    }
    float ph = Phase;
    // The positions first (the phase is a running sum), then the reads, which vectorise.
    for (int32_t j = 0; j < N; ++j) {
        Out[j] = ph * float(G);
        ph += Inc;
        if (ph >= 1) ph -= 1;
    }
    Phase = ph;
    bool inside = guarded;
    for (int32_t j = 0; j < N && inside; ++j)
        inside = Out[j] >= 0.0f && Out[j] <= float(G);
    if (!inside) {
        for (int32_t j = 0; j < N; ++j)
            Out[j] = ReadWaveTable(T, Out[j], AtOwnFrequency);
        return;
    }
    // p0 - 2 of the period is guarded[p0]; p0 reaches G at most.
    const float* g = T.guarded.data();
    // Four samples at a time; the six points of each lane are gathered by hand.
    using V4 = float __attribute__((vector_size(16)));
    using I4 = int32_t __attribute__((vector_size(16)));
    int32_t j = 0;
    for (; j + 4 <= N; j += 4) {
        V4 x;
        std::memcpy(&x, Out + j, sizeof x);
        const I4 p = __builtin_convertvector(x, I4);
        const V4 z = (x - __builtin_convertvector(p, V4)) - 0.5f;
        const float *a = g + p[0], *b = g + p[1], *c = g + p[2], *d = g + p[3];
        const auto at = [&](int k) { return V4{a[k], b[k], c[k], d[k]}; };
        const V4 y = detail::Interpolate6Z(z, at(0), at(1), at(2), at(3), at(4), at(5));
        std::memcpy(Out + j, &y, sizeof y);
    }
    for (; j < N; ++j) {
        const float x = Out[j];
        const int32_t p0 = int32_t(x);
        Out[j] = detail::Interpolate6(x - float(p0), g + p0);
    }
}

int32_t WaveTableIndex(float f, int32_t Count) {
    const float i = std::nearbyint(WaveTableNote(f) - 15);
    return int32_t(std::clamp(i, 0.0f, float(std::max(0, Count - 1))));
}

} // namespace tarvo::dsp
