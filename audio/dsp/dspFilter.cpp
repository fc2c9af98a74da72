/*
 * Designs one-pole and two-pole recursive filters, runs float blocks through them and computes
 * their magnitude response. The output is y = a0·x + a1·x1 + a2·x2 + b1·y1 + b2·y2, so the
 * feedback coefficients are added and carry the opposite sign to the usual denominator. Processing
 * reads the coefficient members directly, while MagnitudeCalc reads the tables, so a coefficient
 * change has to end with FillTabs. The history x1, x2, y1, y2 carries over from block to block.
 * TFilterCoeffSnapshot passes a whole coefficient set between threads without a lock.
 */
#include "audio/dsp/dspFilter.h"

#include <algorithm>
#include <cmath>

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
    // The -1 stands for y itself: moving y to the feedback side gives the denominator with its
    // sign flipped, and the squared magnitude drops the sign.
    const double A[3] = {C.a0, C.a1, C.a2}, B[3] = {-1, C.b1, C.b2};
    return MagnitudeOfTabs(A, B, F, Fs);
}

void TFilterCoeffSnapshot::Write(const TFilterCoeffs& C) {
    // An odd count marks a write under way; a second writer waits for it.
    uint32_t s;
    // The exchange claims the snapshot by turning an even count odd, such as 4 to 5. If another
    // writer got there first, it fails and the count is read again.
    do
        s = FSeq.load(std::memory_order_relaxed);
    while ((s & 1) || !FSeq.compare_exchange_weak(s, s + 1, std::memory_order_relaxed));
    // A reader that sees one of the new values must also see the odd count, so the fence orders
    // the claim before the stores below.
    std::atomic_thread_fence(std::memory_order_release);
    const float v[5] = {C.a0, C.a1, C.a2, C.b1, C.b2};
    for (int i = 0; i < 5; ++i)
        FC[i].store(v[i], std::memory_order_relaxed);
    // The count becomes even again, 6 in the example, and the release makes the five values
    // visible to a reader that acquires it.
    FSeq.store(s + 2, std::memory_order_release);
}

TFilterCoeffs TFilterCoeffSnapshot::Read() const {
    float v[5];
    // A set counts only if the same even count stands before and after the copy, so values of two
    // writes never mix. The reader spins while a write is under way.
    for (;;) {
        const uint32_t s = FSeq.load(std::memory_order_acquire);
        if (s & 1) continue;
        for (int i = 0; i < 5; ++i)
            v[i] = FC[i].load(std::memory_order_relaxed);
        // Keeps the five loads ahead of the second look at the count; otherwise a change during
        // the copy could go unnoticed.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (FSeq.load(std::memory_order_relaxed) == s) break;
    }
    return {v[0], v[1], v[2], v[3], v[4]};
}

// ---- TdspIIRFilter ----

TdspIIRFilter::TdspIIRFilter() {
    FillTabs();
}

void TdspIIRFilter::clear() {
    // Only the history is cleared; the coefficients stay.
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

void TdspIIRFilter::ProcessPascal1Pole(const float* pin, float* pout, float gainCoeff, int32_t size) {
    if (size <= 0) return;
    float px = x1, py = y1;
    for (int32_t n = 0; n < size; ++n) {
        // The offset goes into a local copy, so the input block is not altered. The sample is read
        // before pout[n] is written, so both pointers may name the same block.
        const float x = n == 0 ? pin[0] + SilenceValue : pin[n];
        const float y = a0 * x + a1 * px + b1 * py;
        px = x;
        // The recursion keeps y without the gain, so a gain change between blocks does not disturb
        // the filter's state.
        py = y;
        pout[n] = gainCoeff * y;
    }
    x1 = px;
    y1 = py;
}

void TdspIIRFilter::Process2Pole(const float* pin, float* pout, float gainCoeff, int32_t size) {
    if (size <= 0) return;
    float px1 = x1, px2 = x2, py1 = y1, py2 = y2;
    for (int32_t n = 0; n < size; ++n) {
        const float x = n == 0 ? pin[0] + SilenceValue : pin[n];
        const float y = a0 * x + a1 * px1 + a2 * px2 + b1 * py1 + b2 * py2;
        // The older value has to move first, or px2 would receive the new sample.
        px2 = px1;
        px1 = x;
        py2 = py1;
        py1 = y;
        pout[n] = gainCoeff * y;
    }
    x1 = px1;
    x2 = px2;
    y1 = py1;
    y2 = py2;
}

void TdspIIRFilter::Process2PoleInPlace(float* pin, int32_t size) {
    if (size <= 0) return;
    pin[0] += SilenceValue; // pin is the caller's own block
    float px1 = x1, px2 = x2, py1 = y1, py2 = y2;
    for (int32_t n = 0; n < size; ++n) {
        const float x = pin[n];
        const float y = a0 * x + a1 * px1 + a2 * px2 + b1 * py1 + b2 * py2;
        px2 = px1;
        px1 = x;
        py2 = py1;
        py1 = y;
        pin[n] = y;
    }
    x1 = px1;
    x2 = px2;
    y1 = py1;
    y2 = py2;
}

float TdspIIRFilter::MagnitudeCalc(float f) const {
    return MagnitudeOfTabs(TabA, TabB, double(f), double(TarvoSettings.SampleRate));
}

// ---- TdspCookFilter ----

void TdspCookFilter::CalcFilterCoeffs(int32_t typ, float f, float q, float gaindb) {
    // An unknown type leaves the filter as it was.
    if (typ < cftLowPass || typ > cftPeaking) return;
    if ((typ == cftLowPass || typ == cftBandPass || typ == cftNotch) && f < 50) f = 50;
    if (f > 20000) f = 20000;
    const double fs = TarvoSettings.SampleRate;
    omega = float(double(TwoPiF * f) / fs);
    sn = float(std::sin(double(omega)));
    cs = float(std::cos(double(omega)));
    // q is a divisor here and must not be zero.
    alpha = sn / (2 * q);
    deno = 1 + alpha;
    // Dividing by 40 gives the square root of the linear gain, about 2 for 12 dB. The shelf and
    // peaking formulas apply it twice.
    AmpCoeff = gaindb != 0 ? float(std::pow(10.0, double(gaindb) / 40.0)) : 1.0f;
    const float A = AmpCoeff;
    const auto shelfBeta = [&] {
        // The cap keeps the root real at ordinary gains. With a = 2, S = 10 would give 0.5 - 1,
        // below zero, while 1.1 gives about 3.55.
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
        // The shelves replace deno and set b1 and b2 themselves.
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
        // At 0 dB A is 1, so a0 is 1 and a1 and a2 are the negatives of b1 and b2: numerator and
        // denominator cancel and the response is flat.
        deno = 1 + alpha / A;
        a0 = (1 + alpha * A) / deno;
        a1 = -2 * cs / deno;
        a2 = (1 - alpha * A) / deno;
        b1 = 2 * cs / deno;
        b2 = -(1 - alpha / A) / deno;
        break;
    }
    // This relies on the enum order: the types sharing the denominator 1 + alpha come no later
    // than cftNotch. A shelf or peaking type sorted before it would have its b1 and b2
    // overwritten.
    if (typ <= cftNotch) {
        b1 = 2 * cs / deno;
        b2 = -(1 - alpha) / deno;
    }
    FillTabs();
}

// ---- TdspOnePoleFilter ----

void TdspOnePoleFilter::CalcFilterCoeffs(int32_t typ, float f) {
    if (typ != opfLowPass && typ != opfHighPass) return;
    // c is the pole: 1000 Hz at 44100 Hz gives about 0.867. The low-pass then has a0 of about
    // 0.133 and gain 1 at zero frequency; the high-pass has a0 of about 0.934, gain 0 there and
    // gain 1 at half the sample rate.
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
