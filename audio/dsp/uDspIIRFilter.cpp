#include "audio/dsp/uDspIIRFilter.h"

#include <algorithm>
#include <cmath>

#include "audio/dsp/uDspSingleRounding.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"

namespace tarvo::dsp {

namespace {

constexpr float TwoPiF = float(2 * M_PI);

// |C(e^jw)|² of a length-3 polynomial: the cosine sum of its autocorrelation
// r0 + 2 (r1 cos w + r2 cos 2w), taken as |c0 + c1 e^-jw + c2 e^-2jw|², its
// value without the cancellation that the sum suffers near a sharp
// resonance, where the terms nearly cancel.
double SquaredMagnitude(const double* c, double w) {
    const double re = c[0] + c[1] * std::cos(w) + c[2] * std::cos(2 * w);
    const double im = c[1] * std::sin(w) + c[2] * std::sin(2 * w);
    return re * re + im * im;
}

float MagnitudeOfTabs(const double* A, const double* B, double f, double fs) {
    const double w = 2 * f * M_PI / fs;
    return float(std::sqrt(SquaredMagnitude(A, w) / SquaredMagnitude(B, w)));
}

} // namespace

float FilterMagnitude(const TFilterCoeffs& C, double F, double Fs) {
    const double A[3] = {C.a0, C.a1, C.a2}, B[3] = {-1, C.b1, C.b2};
    return MagnitudeOfTabs(A, B, F, Fs);
}

void TFilterCoeffSnapshot::Write(const TFilterCoeffs& C) {
    // An odd count marks a write under way; a second writer waits for it.
    uint32_t s;
    do
        s = FSeq.load(std::memory_order_relaxed);
    while ((s & 1) || !FSeq.compare_exchange_weak(s, s + 1, std::memory_order_relaxed));
    // Released one by one: a reader that sees one sees the odd count.
    const float v[5] = {C.a0, C.a1, C.a2, C.b1, C.b2};
    for (int i = 0; i < 5; ++i)
        FC[i].store(v[i], std::memory_order_release);
    FSeq.store(s + 2, std::memory_order_release);
}

TFilterCoeffs TFilterCoeffSnapshot::Read() const {
    float v[5];
    for (;;) {
        const uint32_t s = FSeq.load(std::memory_order_acquire);
        if (s & 1) continue;
        for (int i = 0; i < 5; ++i)
            v[i] = FC[i].load(std::memory_order_acquire);
        if (FSeq.load(std::memory_order_relaxed) == s) break;
    }
    return {v[0], v[1], v[2], v[3], v[4]};
}

// ---- TdspIIRFilter ----

TdspIIRFilter::TdspIIRFilter() {
    FillTabs();
}

void TdspIIRFilter::clear() {
    x1 = x2 = y1 = y2 = 0;
}

void TdspIIRFilter::FillTabs() {
    TabA[0] = a0;
    TabA[1] = a1;
    TabA[2] = a2;
    TabB[0] = -1;
    TabB[1] = b1;
    TabB[2] = b2;
}

void TdspIIRFilter::SetCoeffs(const TFilterCoeffs& C) {
    a0 = C.a0;
    a1 = C.a1;
    a2 = C.a2;
    b1 = C.b1;
    b2 = C.b2;
    FillTabs();
}

void TdspIIRFilter::Process(const float* pin, float* pout, float gainCoeff, int32_t size) {
    if (size <= 0) return;
    if (TwoPoles)
        Process2Pole(pin, pout, gainCoeff, size);
    else
        ProcessPascal1Pole(pin, pout, gainCoeff, size);
}

// The loops take the first sample apart (its copy carries the 1e-10) and add
// the feedback of the previous output last, so each sample waits on the one
// before for one product and one sum only; the first-order loop goes two
// samples at a time, the second output fed from the output two back
// (y[n+1] = u[n+1] + b1 u[n] + b1² y[n-1], u the feed-forward part), so a
// pair waits for one product and one sum.
namespace {

void OnePolePlain(const float* pin, float* pout, float gainCoeff, int32_t size, float c0, float c1, float d1,
                  float& X1, float& Y1) {
    const float d2 = d1 * d1;
    float px = pin[0] + SilenceValue;
    float py = (c0 * px + c1 * X1) + d1 * Y1;
    pout[0] = gainCoeff * py;
    int32_t n = 1;
    for (; n + 1 < size; n += 2) {
        const float xa = pin[n], xb = pin[n + 1];
        const float ua = c0 * xa + c1 * px, ub = c0 * xb + c1 * xa;
        const float ya = ua + d1 * py;
        const float yb = (ub + d1 * ua) + d2 * py;
        pout[n] = gainCoeff * ya;
        pout[n + 1] = gainCoeff * yb;
        px = xb;
        py = yb;
    }
    if (n < size) {
        const float x = pin[n];
        py = (c0 * x + c1 * px) + d1 * py;
        px = x;
        pout[n] = gainCoeff * py;
    }
    X1 = px;
    Y1 = py;
}

#if defined(TARVO_DSP_SINGLE_BITS)
// Where the processor has multiply-adds, four samples at a time: the
// feed-forward parts side by side, their sums u[n+k] + b1 u[n+k-1] + ... +
// b1^k u[n] in two shifted steps, and the previous output fed in last with
// b1^(k+1), so four outputs wait on the four before for one shuffle and one
// multiply-add (rounding changes in the last places).
[[gnu::target("fma")]] void OnePoleFused(const float* pin, float* pout, float gainCoeff, int32_t size,
                                         float c0, float c1, float d1, float& X1, float& Y1) {
    const float d2 = d1 * d1;
    float px = pin[0] + SilenceValue;
    float py = std::fma(d1, Y1, c0 * px + c1 * X1);
    pout[0] = gainCoeff * py;
    int32_t n = 1;
    if (size >= 5) {
        const __m128 C0 = _mm_set1_ps(c0), C1 = _mm_set1_ps(c1), D1 = _mm_set1_ps(d1), D2 = _mm_set1_ps(d2);
        const __m128 P = _mm_setr_ps(d1, d2, d2 * d1, d2 * d2), G = _mm_set1_ps(gainCoeff);
        __m128 y = _mm_set1_ps(py), last = _mm_set_ss(px);
        for (; n + 3 < size; n += 4) {
            // pin may be pout: the sample before comes from the register, never reloaded.
            const __m128 x = _mm_loadu_ps(pin + n);
            const __m128 xp = _mm_move_ss(_mm_loadu_ps(pin + n - 1), last);
            __m128 u = _mm_fmadd_ps(C0, x, _mm_mul_ps(C1, xp));
            u = _mm_fmadd_ps(D1, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(u), 4)), u);
            u = _mm_fmadd_ps(D2, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(u), 8)), u);
            y = _mm_fmadd_ps(P, _mm_shuffle_ps(y, y, 0xFF), u);
            _mm_storeu_ps(pout + n, _mm_mul_ps(G, y));
            last = _mm_shuffle_ps(x, x, 0xFF);
        }
        px = _mm_cvtss_f32(last);
        py = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 0xFF));
    }
    for (; n < size; ++n) {
        const float x = pin[n];
        py = std::fma(d1, py, std::fma(c0, x, c1 * px));
        px = x;
        pout[n] = gainCoeff * py;
    }
    X1 = px;
    Y1 = py;
}
#endif

} // namespace

void TdspIIRFilter::ProcessPascal1Pole(const float* pin, float* pout, float gainCoeff, int32_t size) {
    if (size <= 0) return;
    // Locals: pout might alias the members, which would reload them every sample.
    float px = x1, py = y1;
#if defined(TARVO_DSP_SINGLE_BITS)
    if (CpuHasFusedMultiplyAdd)
        OnePoleFused(pin, pout, gainCoeff, size, a0, a1, b1, px, py);
    else
#endif
        OnePolePlain(pin, pout, gainCoeff, size, a0, a1, b1, px, py);
    x1 = px;
    y1 = py;
}

namespace {

// The second-order recursion over Size samples from the state; X(n) is
// input sample n (the first with its 1e-10), Put(n, y) takes the output.
template <class TIn, class TPut>
inline void Recursion2(const float* C, float* S, int32_t Size, TIn&& X, TPut&& Put) {
    const float a0 = C[0], a1 = C[1], a2 = C[2], b1 = C[3], b2 = C[4];
    // In pairs: the second output from the two before the first,
    // y[n+1] = (u[n+1] + b1 u[n] + b1 b2 y[n-2]) + (b1² + b2) y[n-1],
    // u the feed-forward part; a pair waits on the one before for one
    // product and one sum.
    const float e1 = b1 * b1 + b2, e2 = b1 * b2;
    float px1 = S[0], px2 = S[1], py1 = S[2], py2 = S[3];
    int32_t n = 0;
    for (; n + 1 < Size; n += 2) {
        const float xa = X(n), xb = X(n + 1);
        const float ua = a0 * xa + a1 * px1 + a2 * px2, ub = a0 * xb + a1 * xa + a2 * px1;
        const float ya = (ua + b2 * py2) + b1 * py1;
        const float yb = (ub + b1 * ua + e2 * py2) + e1 * py1;
        px2 = xa;
        px1 = xb;
        py2 = ya;
        py1 = yb;
        Put(n, ya);
        Put(n + 1, yb);
    }
    for (; n < Size; ++n) {
        const float x = X(n);
        const float y = (a0 * x + a1 * px1 + a2 * px2 + b2 * py2) + b1 * py1;
        px2 = px1;
        px1 = x;
        py2 = py1;
        py1 = y;
        Put(n, y);
    }
    S[0] = px1;
    S[1] = px2;
    S[2] = py1;
    S[3] = py2;
}

// The recursion from pin (its first sample with the 1e-10) into Put, on K's
// coefficients and state.
template <class TPut> void Recursion2From(TdspIIRFilter& K, const float* pin, int32_t size, TPut&& Put) {
    const float c[5] = {K.a0, K.a1, K.a2, K.b1, K.b2};
    float st[4] = {K.x1, K.x2, K.y1, K.y2};
    const float first = pin[0] + SilenceValue;
    Recursion2(
        c, st, size, [&](int32_t n) { return n == 0 ? first : pin[n]; }, Put);
    K.x1 = st[0];
    K.x2 = st[1];
    K.y1 = st[2];
    K.y2 = st[3];
}

} // namespace

void TdspIIRFilter::Process2Pole(const float* pin, float* pout, float gainCoeff, int32_t size) {
    if (size <= 0) return;
    Recursion2From(*this, pin, size, [&](int32_t n, float y) { pout[n] = gainCoeff * y; });
}

void TdspIIRFilter::Process2PoleAdd(const float* pin, float* pout, float gainCoeff, int32_t size) {
    if (size <= 0) return;
    Recursion2From(*this, pin, size, [&](int32_t n, float y) { pout[n] += gainCoeff * y; });
}

void TdspIIRFilter::Process2PoleInPlace(float* pin, int32_t size) {
    if (size <= 0) return;
    // Each pair of samples is read before it is written.
    Recursion2From(*this, pin, size, [&](int32_t n, float y) { pin[n] = y; });
}

float TdspIIRFilter::MagnitudeCalc(float f) const {
    return MagnitudeOfTabs(TabA, TabB, double(f), double(TarvoSettings.SampleRate));
}

// ---- TdspCookFilter ----

void TdspCookFilter::CalcFilterCoeffs(int32_t typ, float f, float q, float gaindb) {
    if (typ < cftLowPass || typ > cftPeaking) return;
    if ((typ == cftLowPass || typ == cftBandPass || typ == cftNotch) && f < 50) f = 50;
    if (f > 20000) f = 20000;
    const double fs = TarvoSettings.SampleRate;
    omega = float(double(TwoPiF * f) / fs);
    sn = float(std::sin(double(omega)));
    cs = float(std::cos(double(omega)));
    alpha = sn / (2 * q);
    deno = 1 + alpha;
    AmpCoeff = gaindb != 0 ? float(std::pow(10.0, double(gaindb) / 40.0)) : 1.0f;
    const float A = AmpCoeff;
    const auto shelfBeta = [&] {
        const double S = std::min(double(q), 1.1), a = A;
        return float(std::sqrt((a * a + 1) / S - (a - 1) * (a - 1)));
    };
    switch (typ) {
    case cftLowPass:
        a0 = ((1 - cs) / 2) / deno;
        a1 = (1 - cs) / deno;
        a2 = a0;
        break;
    case cftHighPass:
        a0 = ((1 + cs) / 2) / deno;
        a1 = -(1 + cs) / deno;
        a2 = a0;
        break;
    case cftBandPass:
        a0 = alpha / deno;
        a1 = 0;
        a2 = -a0;
        break;
    case cftNotch:
        a0 = 1 / deno;
        a1 = -2 * cs / deno;
        a2 = a0;
        break;
    case cftLowShelf:
        beta = shelfBeta();
        deno = (A + 1) + (A - 1) * cs + beta * sn;
        a0 = A * ((A + 1) - (A - 1) * cs + beta * sn) / deno;
        a1 = 2 * A * ((A - 1) - (A + 1) * cs) / deno;
        a2 = A * ((A + 1) - (A - 1) * cs - beta * sn) / deno;
        b1 = 2 * ((A - 1) + (A + 1) * cs) / deno;
        b2 = -((A + 1) + (A - 1) * cs - beta * sn) / deno;
        break;
    case cftHighShelf:
        beta = shelfBeta();
        deno = (A + 1) - (A - 1) * cs + beta * sn;
        a0 = A * ((A + 1) + (A - 1) * cs + beta * sn) / deno;
        a1 = -2 * A * ((A - 1) + (A + 1) * cs) / deno;
        a2 = A * ((A + 1) + (A - 1) * cs - beta * sn) / deno;
        b1 = -2 * ((A - 1) - (A + 1) * cs) / deno;
        b2 = -((A + 1) - (A - 1) * cs - beta * sn) / deno;
        break;
    case cftPeaking:
        alpha = sn / (2 * q);
        deno = 1 + alpha / A;
        a0 = (1 + alpha * A) / deno;
        a1 = -2 * cs / deno;
        a2 = (1 - alpha * A) / deno;
        b1 = 2 * cs / deno;
        b2 = -(1 - alpha / A) / deno;
        break;
    }
    if (typ <= cftNotch) {
        b1 = 2 * cs / deno;
        b2 = -(1 - alpha) / deno;
    }
    FillTabs();
}

// ---- TdspOnePoleFilter ----

void TdspOnePoleFilter::CalcFilterCoeffs(int32_t typ, float f) {
    if (typ != opfLowPass && typ != opfHighPass) return;
    const float c = float(std::exp(-double(TwoPiF * f) / double(TarvoSettings.SampleRate)));
    if (typ == opfLowPass) {
        a0 = 1 - c;
        a1 = 0;
    } else {
        a0 = (1 + c) / 2;
        a1 = -a0;
    }
    b1 = c;
    FillTabs();
}

} // namespace tarvo::dsp
