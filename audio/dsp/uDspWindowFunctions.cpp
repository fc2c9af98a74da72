/*
 * Shapes a block of samples in place with a window that may start anywhere and run across the
 * block's end, then stores the sum and a normalised root of its squared gains. The setters turn
 * length, Tukey percentage, slope and Bartlett mode into a slope length and a step per sample.
 * Each Process then checks the block with BeginBlock, finds the outer indices with Bounds,
 * multiplies the slopes, by a value function or by a running phasor, and ends by clearing what
 * lies outside. Processing writes to the window object itself, so one object must not process two
 * blocks at the same time.
 */
#include "audio/dsp/uDspWindowFunctions.h"

#include "audio/dsp/uDspMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tarvo::dsp {

namespace {

constexpr double Pi = std::numbers::pi;

// Round: to nearest, ties to even.
int32_t RoundInt(double x) {
    return static_cast<int32_t>(std::nearbyint(x));
}

// Works on a copy, so the caller can pass an expression such as i1 - R + 1, which may be negative.
int32_t Wrapped(int32_t i, int32_t N) {
    WrapIndex(i, N, 0);
    return i;
}

// The cosine sums 0.54 − 0.46·cos φ and 0.42 − 0.5·cos φ + 0.08·cos 2φ as
// polynomials in cos φ.
constexpr double HammingTerms[2] = {0.54, -0.46};
// With cos 2φ = 2y² − 1 for y = cos φ, the sum becomes 0.42 − 0.08 − 0.5y + 0.16y². It gives 0 at
// y = 1, the edge, and 1 at y = −1, the peak.
constexpr double BlackmanTerms[3] = {0.34, -0.5, 0.16};

// A forward run of Count samples from a, continuing at 0 past the block's end.
template <typename F, typename Routine>
void ForwardRun(F* Data, int32_t N, int32_t a, int32_t Count, Routine routine, TParameterRecord& R) {
    // Needs 0 <= a < N. With N = 8, a = 6 and Count = 5 the routine gets samples 6 and 7, then 0
    // to 2. The same record goes to both calls, so the curve continues over the cut instead of
    // starting again.
    while (Count > 0) {
        const int32_t n = std::min(Count, N - a);
        routine(Data + a, R, n);
        Count -= n;
        a = 0;
    }
}

// Count pairs: one run climbing from a, its mirror descending from b, both
// circular; cut where either crosses the block's edge.
template <typename F, typename Routine>
void SymmetricRun(F* Data, int32_t N, int32_t a, int32_t b, int32_t Count, Routine routine,
                  TParameterRecord& R) {
    while (Count > 0) {
        // The largest piece in which neither pointer leaves the block. With N = 8, a = 6, b = 1
        // and Count = 3 the first piece is the pairs 6/1 and 7/0; then a becomes 0 and b becomes 7
        // for the last pair.
        const int32_t n = std::min({Count, N - a, b + 1});
        routine(Data + a, R, n, Data + b);
        Count -= n;
        a += n;
        if (a >= N) a -= N;
        b -= n;
        if (b < 0) b += N;
    }
}

// The product is formed in double and narrowed once, so float samples keep the full precision of
// the gain.
template <typename F> inline void ScaleSample(F& Sample, double v) {
    Sample = static_cast<F>(Sample * v);
}

// Slope value k from ValueOf(k) on the circular slopes: from i0 upward, from
// i1 downward, or both as pairs; v per sample and 2v per pair in the sums.
template <typename F, typename ValueOf>
void SlopesByValue(F* Data, int32_t N, TWindowSlope Slope, int32_t i0, int32_t i1, int32_t R, ValueOf valueOf,
                   double& S1, double& S2) {
    // For every slope kind k = 0 is the outer edge: the right slope is walked backwards from i1,
    // unlike the forward runs of PhasorSlopes, which enter a right slope at its peak. Both starts
    // must already lie in the block.
    int32_t a = i0, b = i1;
    for (int32_t k = 0; k < R; ++k) {
        const double v = valueOf(k);
        switch (Slope) {
        case TWindowSlope::wsLeft:
            ScaleSample(Data[a], v);
            S1 += v;
            S2 += v * v;
            break;
        case TWindowSlope::wsRight:
            ScaleSample(Data[b], v);
            S1 += v;
            S2 += v * v;
            break;
        case TWindowSlope::wsSymmetric:
            ScaleSample(Data[a], v);
            ScaleSample(Data[b], v);
            S1 += 2 * v;
            S2 += 2 * v * v;
            break;
        }
        // Both indices step and wrap on every pass, also the one a one-sided slope does not use,
        // so either can cross the block's end at any k.
        if (++a >= N) a = 0;
        if (--b < 0) b = N - 1;
    }
}

// The recurrence routines of one precision, picked by the sample type.
template <typename F> struct Loops;
// The float and double versions have different signatures, so each precision names its own set and
// the templates below can ask for Loops<F>.
template <> struct Loops<float> {
    static constexpr auto TriangleForward = ApplyTriangleForward32;
    static constexpr auto TriangleSymmetric = ApplyTriangleSymmetric32;
    static constexpr auto HanningForward = ApplyHanningForward32;
    static constexpr auto HanningSymmetric = ApplyHanningSymmetric32;
};
template <> struct Loops<double> {
    static constexpr auto TriangleForward = ApplyTriangleForward64;
    static constexpr auto TriangleSymmetric = ApplyTriangleSymmetric64;
    static constexpr auto HanningForward = ApplyHanningForward64;
    static constexpr auto HanningSymmetric = ApplyHanningSymmetric64;
};

// A phasor run handed to the routines: from i0 for a left slope, from
// i1 − R + 1 for a right one, as pairs from i0 and i1 for a symmetric one.
template <typename F, typename Forward, typename Symmetric>
void PhasorSlopes(F* Data, int32_t N, TWindowSlope Slope, int32_t i0, int32_t i1, int32_t R, Forward forward,
                  Symmetric symmetric, TParameterRecord& Rec) {
    switch (Slope) {
    case TWindowSlope::wsLeft:
        ForwardRun(Data, N, i0, R, forward, Rec);
        break;
    case TWindowSlope::wsRight:
        // This run goes forward in time, from the sample nearest the peak to the edge at i1, so
        // its record must start at the peak and step downwards. The first index can fall before
        // the block: i1 = 1 and R = 4 give −2, which wraps to N − 2.
        ForwardRun(Data, N, Wrapped(i1 - R + 1, N), R, forward, Rec);
        break;
    case TWindowSlope::wsSymmetric:
        SymmetricRun(Data, N, i0, i1, R, symmetric, Rec);
        break;
    }
}

// The starting phasor of the cosine-term and raised-cosine windows for the
// step θ (cos θ, sin θ).
TComplex64 StartPhasor(TWindowSlope Slope, bool Bartlett, double c, double s) {
    // The imaginary part holds the cosine of the angle: (0, 1) stands at angle 0, the edge, and
    // (0, −1) at π, the peak where a right slope begins. Bartlett mode does not move that start.
    if (Slope == TWindowSlope::wsRight) return {0, -1};
    if (!Bartlett) return {0, 1};
    // One full step on from (0, 1), since (0, 1) times (c, s) is (−s, c).
    if (Slope == TWindowSlope::wsLeft) return {-s, c};
    // Half a step on, by the half-angle formulas: −sin(θ/2) and cos(θ/2). The two sides of a
    // symmetric window then begin half a step from the edge each.
    return {-std::sqrt((1 - c) / 2), std::sqrt((1 + c) / 2)};
}

// The cosine window's slopes: v := Im P of a phasor stepping by π/2·r, taken
// before it advances, so v = sin(x·π/2) along the slope.
template <bool Mirror, typename F> void SineLoop(F* Data, TParameterRecord& R, int32_t Count, F* EndAdr) {
    for (int32_t i = 0; i < Count; ++i) {
        const double v = R.ComplexPosition.Im;
        R.SpectrumCorrectionFactor += v;
        R.SpuaredCorrectionFactor += v * v;
        ScaleSample(Data[i], v);
        if constexpr (Mirror) ScaleSample(EndAdr[-i], v);
        // Each sample's gain depends on the product before it, so the samples must be taken in
        // order, and the record leaves the loop ready for the next piece of a split run.
        R.ComplexPosition = R.ComplexPosition * R.ComplexAngle;
    }
}
template <typename F> void SineForward(F* Data, TParameterRecord& R, int32_t Count) {
    SineLoop<false>(Data, R, Count, static_cast<F*>(nullptr));
}
template <typename F> void SineSymmetric(F* Data, TParameterRecord& R, int32_t Count, F* EndAdr) {
    SineLoop<true>(Data, R, Count, EndAdr);
}

// The record of the cosine-term and raised-cosine windows: the step θ = π·r
// and the starting phasor of the slope.
TParameterRecord PhasorRecord(double Reciprocal, TWindowSlope Slope, bool Bartlett) {
    double s, c;
    SineCosine64(Pi * Reciprocal, s, c);
    TParameterRecord rec;
    rec.ComplexAngle = {c, s};
    rec.ComplexPosition = StartPhasor(Slope, Bartlett, c, s);
    return rec;
}

// The branch is chosen at compile time, because only the routine of the matching precision accepts
// Data.
template <typename F> void ZeroFill(F* Data, int32_t i0, int32_t i1, int32_t N) {
    if constexpr (sizeof(F) == sizeof(float))
        ZeroOutsideWindow32(Data, i0, i1, N);
    else
        ZeroOutsideWindow64(Data, i0, i1, N);
}

template <typename C> std::unique_ptr<TCustomWindowFunction> Make() {
    return std::make_unique<C>();
}

} // namespace

// Defines a class's static record: its identifier as text, a factory and a display name. A class
// missing from these lines has no ClassInfo for the list below to point to.
#define TARVO_WINDOW_CLASS(C, Name)                                                                          \
    const TWindowFunctionClassInfo C::ClassInfo{#C, &Make<C>, [] { return std::string(Name); }};
TARVO_WINDOW_CLASS(TWindowFunctionLanczos, "Lanczos")
TARVO_WINDOW_CLASS(TWindowFunctionRectangle, "Rectangle")
TARVO_WINDOW_CLASS(TWindowFunctionTriangle, "Triangle")
TARVO_WINDOW_CLASS(TWindowFunctionCosine, "Cosine")
TARVO_WINDOW_CLASS(TWindowFunctionHanning, "Hanning")
TARVO_WINDOW_CLASS(TWindowFunctionHamming, "Hamming")
TARVO_WINDOW_CLASS(TWindowFunctionBlackman, "Blackman")
TARVO_WINDOW_CLASS(TWindowFunctionWelch, "Welch")
#undef TARVO_WINDOW_CLASS

const std::vector<TWindowFunctionClass>& WindowFunctionClasses() {
    // Only addresses are stored, so the list is valid even if it is first asked for before the
    // ClassInfo objects are initialised. The order here is the one callers see.
    static const std::vector<TWindowFunctionClass> classes{
        &TWindowFunctionRectangle::ClassInfo, &TWindowFunctionTriangle::ClassInfo,
        &TWindowFunctionCosine::ClassInfo,    &TWindowFunctionHanning::ClassInfo,
        &TWindowFunctionHamming::ClassInfo,   &TWindowFunctionBlackman::ClassInfo,
        &TWindowFunctionWelch::ClassInfo,     &TWindowFunctionLanczos::ClassInfo};
    return classes;
}

// The base.

TCustomWindowFunction::TCustomWindowFunction() = default;

// Any value is accepted, negative or beyond the block. The slope lengths do not depend on it, and
// Bounds reduces it anew for each block.
void TCustomWindowFunction::SetStart(int32_t Value) {
    FStart = Value;
}

void TCustomWindowFunction::SetLength(int32_t Value) {
    // A negative length becomes 0 before the comparison, so it counts as no change when the window
    // is already empty.
    Value = std::max(Value, 0);
    if (Value == FLength) return;
    FLength = Value;
    CalculateEffectiveLength();
}

// The percentage of the window left flat. A symmetric window of 100 samples at 50 gets slopes of
// 25 samples on each side and 50 untouched samples between them.
void TCustomWindowFunction::SetTukey(float Value) {
    const float v = std::clamp(Value, 0.0f, 100.0f);
    if (!(v < FTukey || v > FTukey)) return; // equal, or a NaN
    FTukey = v;
    CalculateEffectiveLength();
}

void TCustomWindowFunction::SetBartlett(bool Value) {
    if (Value == FBartlett) return;
    FBartlett = Value;
    CalculateEffectiveLength();
}

void TCustomWindowFunction::SetSlope(TWindowSlope Value) {
    if (Value == FWinSlope) return;
    FWinSlope = Value;
    CalculateEffectiveLength();
}

// Derives the exact slope length, its whole number of samples and the step per sample. Whatever
// changes FLength, FTukey, FBartlett or FWinSlope must call this before the next block, or the
// slopes no longer fit the window.
void TCustomWindowFunction::CalculateEffectiveLength() {
    const double L = FLength, T = FTukey;
    double divisor;
    if (FWinSlope == TWindowSlope::wsSymmetric) {
        FEffLength = (0.5 - 0.005 * T) * L;
        // In effect a floor that survives ties to even: length 2 gives 1 − 0.49999999999, which
        // rounds to 1, where an exact 0.5 would go to 0. Length 5 gives 2.5 and so 2 pairs,
        // leaving the middle sample alone. The two slopes therefore never overlap.
        FEffLengthRnd = RoundInt(FEffLength - 0.49999999999);
        // Without Bartlett the first sample is 0 and the middle of the window is 1: length 5 gives
        // a divisor of 2, so x is 0 and 0.5, and the untouched middle sample stands for x = 1.
        divisor = FEffLength > 0.5 ? (FBartlett ? FEffLength : FEffLength - 0.5) : 0;
    } else {
        FEffLength = (1 - 0.01 * T) * L;
        FEffLengthRnd = RoundInt(FEffLength);
        // One sample fewer without Bartlett, so that the last of E samples reaches x = 1: with E =
        // 5 the step is 1/4 and x runs 0, 0.25, 0.5, 0.75, 1.
        divisor = FEffLength > 0 ? (FBartlett ? FEffLength : FEffLength - 1) : 0;
    }
    // A one-sided slope of a single sample has divisor 0. The step is then 1, which keeps
    // infinities out of the position calculations.
    FEffLengthReci = divisor != 0 ? 1 / divisor : 1;
}

// Needed by GetSpectrumCorrectionFaktor and by the generic Process, both of which pass a position
// that is 0 at the window's edge and grows towards the peak.
double TCustomWindowFunction::GetWindowValue(double) const {
    throw EAbstractError();
}
void TCustomWindowFunction::ProcessBlock32(PDAVSingleFixedArray, int32_t) {
    throw EAbstractError();
}
void TCustomWindowFunction::ProcessBlock64(PDAVDoubleFixedArray, int32_t) {
    throw EAbstractError();
}
std::string TCustomWindowFunction::WindowFunctionName() const {
    throw EAbstractError();
}

// Runs the window over a block of ones just for the sums that processing stores in the object; the
// shaped samples are dropped. With length 0 the block is empty and the windows here leave the
// stored factors as they were.
void TCustomWindowFunction::CalculateWindowInfo() {
    std::vector<double> ones(static_cast<size_t>(FLength), 1.0);
    ProcessBlock64(ones.data(), FLength);
}

double TCustomWindowFunction::GetSpectrumCorrectionFaktor() {
    // Zero or more counts as already known, from a processed block or an earlier call. A negative
    // value makes the slope get evaluated through GetWindowValue.
    if (FSpkCorFak >= 0) return FSpkCorFak;
    double S1 = 0, S2 = 0, v = 0;
    for (int32_t k = 0; k < FEffLengthRnd; ++k) {
        v = GetWindowValue(FEffLengthReci * k);
        S1 += v;
        S2 += v * v;
    }
    if (FWinSlope == TWindowSlope::wsSymmetric) {
        S1 *= 2;
        S2 *= 2;
        // An odd count of slope samples shares its middle value.
        if (RoundInt(2 * FEffLength - 0.5) % 2 != 0) {
            S1 -= v;
            S2 -= v * v;
        }
    }
    FSpkCorFak = S1;
    // A sum of 0 means there was nothing to weigh, and the factor becomes 0 instead of infinite.
    FSpkCorFakSq = S2 != 0 ? std::sqrt(FEffLength / S2) : 0;
    return S1;
}

void TCustomWindowFunction::AssignTo(TPersistent& Dest) const {
    auto* d = dynamic_cast<TCustomWindowFunction*>(&Dest);
    // A destination that is no window is left to the base class.
    if (!d) return TDspPersistent::AssignTo(Dest);
    d->FBandwidth = FBandwidth;
    d->FBartlett = FBartlett;
    // The derived lengths travel with the settings they were computed from, since direct
    // assignment bypasses the setters and their recalculation.
    d->FEffLength = FEffLength;
    d->FEffLengthReci = FEffLengthReci;
    d->FEffLengthRnd = FEffLengthRnd;
    d->FFirstMinimum = FFirstMinimum;
    d->FInvert = FInvert;
    d->FLength = FLength;
    d->FSidelobe = FSidelobe;
    d->FSpkCorFak = FSpkCorFak;
    d->FSpkCorFakSq = FSpkCorFakSq;
    d->FStart = FStart;
    d->FTukey = FTukey;
    d->FWinSlope = FWinSlope;
    d->FZeroDC = FZeroDC;
}

// Returns false for an empty block, and the callers then leave data and factors alone. After true,
// FLength <= N holds, so the slopes fit in the block and the circular indices stay within reach of
// a wrap.
bool TCustomWindowFunction::BeginBlock(int32_t N) {
    if (N < 1) return false;
    // A longer window is shortened to the block for good.
    if (FLength > N) {
        FLength = N;
        CalculateEffectiveLength();
    }
    return true;
}

void TCustomWindowFunction::Bounds(int32_t N, int32_t InvertShift, bool Invert, int32_t& i0,
                                   int32_t& i1) const {
    // The start reduced first: a far start neither overflows nor makes the
    // wrap loop count through it.
    const int32_t s = (FStart % N + N) % N;
    // Inversion puts the edges in the middle and the peaks at the ends. For a symmetric window of
    // 8 in a block of 8 from 0, i0 = 0 and i1 = 7 become 4 and 3: the slopes rise from the middle
    // to samples 7 and 0. InvertShift lowers i0 by one more when inverted.
    i0 = Invert ? s + FLength - FEffLengthRnd - InvertShift : s;
    i1 = Invert ? s + FEffLengthRnd - 1 : s + FLength - 1;
    WrapIndex(i0, N, 0);
    WrapIndex(i1, N, 0);
}

template <typename F>
void TCustomWindowFunction::FinishBlock(F* Data, int32_t N, int32_t i0, int32_t i1, double S1, double S2) {
    // Untouched samples inside the window count with gain 1.
    const int32_t flat = FLength - (FWinSlope == TWindowSlope::wsSymmetric ? 2 : 1) * FEffLengthRnd;
    // Added before the root is taken, as the squared sum must cover the whole window; a gain of 1
    // adds 1 to both sums.
    S1 += flat;
    S2 += flat;
    // Slope length over the sum of squares. The test leaves an empty window at 0.
    if (S2 != 0) S2 = std::sqrt(FEffLength / S2);
    ZeroFill(Data, i0, i1, N);
    FSpkCorFak = S1;
    FSpkCorFakSq = S2;
}

// Generic windows.

template <typename F> void TWindowFunctionCustomFactor::Process(F* Data, int32_t N) {
    if (!BeginBlock(N)) return;
    int32_t i0, i1;
    Bounds(N, 0, FInvert, i0, i1);
    double S1 = 0, S2 = 0;
    const double r = FEffLengthReci;
    // Serves any window that supplies just GetWindowValue. Bartlett mode acts through the step
    // alone here: the first position is 0 in both modes.
    SlopesByValue(
        Data, N, FWinSlope, i0, i1, FEffLengthRnd, [this, r](int32_t k) { return GetWindowValue(r * k); }, S1,
        S2);
    FinishBlock(Data, N, i0, i1, S1, S2);
}
void TWindowFunctionCustomFactor::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    Process(Data, SampleCount);
}
void TWindowFunctionCustomFactor::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    Process(Data, SampleCount);
}

void TWindowFunctionWithParameter::SetAlpha(float Value) {
    // False for an equal value and for a NaN, so AlphaChanged runs only on a real change. The
    // range is not limited here.
    if (!(Value < FAlpha || Value > FAlpha)) return;
    FAlpha = Value;
    AlphaChanged();
}

TWindowFunctionLanczos::TWindowFunctionLanczos() {
    FBandwidth = 1.828;
    FFirstMinimum = 6.346;
    FSidelobe = 54.72;
    FAlpha = 1.0f;
}

double TWindowFunctionLanczos::GetWindowValue(double X) const {
    // The peak, where the quotient below would be 0/0; its limit is 1.
    if (1 - X == 0) return 1;
    // Since sin(πX) = sin(π(1 − X)), this is the sinc of the distance from the peak, raised to
    // alpha. At X = 0.5 and alpha 1 it is 1/(0.5π), about 0.637.
    return std::pow(std::sin(Pi * X) / ((1 - X) * Pi), double(FAlpha));
}

void TWindowFunctionLanczos::AssignTo(TPersistent& Dest) const {
    TWindowFunctionWithParameter::AssignTo(Dest);
    if (auto* d = dynamic_cast<TWindowFunctionLanczos*>(&Dest)) d->FAlpha = FAlpha;
}

// Rectangle: nothing is multiplied, only the outside cleared.

TWindowFunctionRectangle::TWindowFunctionRectangle() {
    FBandwidth = 0.8859;
    FFirstMinimum = 2;
    FSidelobe = -13.26;
}

template <typename F> void TWindowFunctionRectangle::Process(F* Data, int32_t N) {
    if (!BeginBlock(N)) return;
    int32_t i0, i1;
    Bounds(N, 0, FInvert, i0, i1);
    ZeroFill(Data, i0, i1, N);
    FSpkCorFak = FLength;
    // A symmetric window without a Tukey part has FEffLength = FLength/2 and gets √0.5, about
    // 0.707; a one-sided one gets 1.
    FSpkCorFakSq = FLength != 0 ? std::sqrt(FEffLength / FLength) : 0;
}
void TWindowFunctionRectangle::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    Process(Data, SampleCount);
}
void TWindowFunctionRectangle::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    Process(Data, SampleCount);
}

// Triangle: a linear ramp with its own step.

TWindowFunctionTriangle::TWindowFunctionTriangle() {
    FBandwidth = 1.276;
    FFirstMinimum = 4;
    FSidelobe = -26.53;
}

void TWindowFunctionTriangle::CalculateEffectiveLength() {
    // Must come first: it sets FEffLength, read below, and the sample count, which stays as it is.
    // Only the step is replaced.
    TCustomWindowFunction::CalculateEffectiveLength();
    const double E = FEffLength;
    double divisor;
    // The ramp's step differs from the other windows': the Bartlett divisor
    // of a one-sided slope is E − 0.5, not E.
    if (FWinSlope == TWindowSlope::wsSymmetric)
        divisor = FBartlett ? E : (E > 0.5 ? E - 0.5 : 1);
    else
        divisor = FBartlett ? E - 0.5 : (E > 0 ? E - 1 : 1);
    // With E = 4 a one-sided Bartlett ramp steps by 1/3.5. Starting from half a step it runs
    // 0.143, 0.429, 0.714 and 1, so it ends exactly on the peak.
    FEffLengthReci = divisor != 0 ? 1 / divisor : 1;
}

template <typename F> void TWindowFunctionTriangle::Process(F* Data, int32_t N) {
    if (!BeginBlock(N)) return;
    int32_t i0, i1;
    Bounds(N, 0, FInvert, i0, i1);
    const double r = FEffLengthReci;
    TParameterRecord rec;
    if (FWinSlope == TWindowSlope::wsRight) {
        // For the triangle the real parts alone describe the ramp: the position is the current
        // gain and the angle is what is added per sample. A right slope starts at the peak and
        // falls.
        rec.ComplexPosition.Re = 1;
        rec.ComplexAngle.Re = -r;
    } else {
        rec.ComplexPosition.Re = FBartlett ? r / 2 : 0;
        rec.ComplexAngle.Re = r;
    }
    if (FWinSlope == TWindowSlope::wsSymmetric && FInvert) {
        if (FLength % 2 == 0) {
            // With an even length the middle lies between two samples, so both start half a step
            // up instead of both being 0.
            rec.ComplexPosition.Re = r / 2;
        } else {
            // With an odd length neither slope covers the middle sample, so both runs are moved to
            // begin on it: length 7 from 0 gives i0 = 4 and i1 = 2, and both become 3.
            i0 = Wrapped(i0 - 1, N);
            i1 = Wrapped(i1 + 1, N);
        }
    }
    PhasorSlopes(Data, N, FWinSlope, i0, i1, FEffLengthRnd, Loops<F>::TriangleForward,
                 Loops<F>::TriangleSymmetric, rec);
    FinishBlock(Data, N, i0, i1, rec.SpectrumCorrectionFactor, rec.SpuaredCorrectionFactor);
}
void TWindowFunctionTriangle::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    Process(Data, SampleCount);
}
void TWindowFunctionTriangle::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    Process(Data, SampleCount);
}

// Cosine: sin(x·π/2) by a phasor stepping π/2·r, started like the
// cosine-term windows (the edge value on the outer sample without Bartlett);
// bounds, sums and zero fill are the Hanning window's.

TWindowFunctionCosine::TWindowFunctionCosine() {
    FBandwidth = 1.189;
    FFirstMinimum = 3;
    FSidelobe = -23;
}

double TWindowFunctionCosine::GetWindowValue(double X) const {
    // The angle is narrowed to float, so this takes the single-precision sine; the phasor in
    // Process runs in double, and the two can differ in the last digits.
    return std::sin(static_cast<float>(X * (Pi / 2)));
}

template <typename F> void TWindowFunctionCosine::Process(F* Data, int32_t N) {
    if (!BeginBlock(N)) return;
    int32_t i0, i1;
    Bounds(N, 1, FInvert, i0, i1);
    const double step = Pi / 2 * FEffLengthReci;
    double s, c;
    SineCosine64(step, s, c);
    TParameterRecord rec;
    double start = 0; // angle of the first slope sample
    if (FWinSlope == TWindowSlope::wsRight) {
        start = Pi / 2;
        // Negating the sine reverses the rotation, so the values fall from sin(π/2) = 1.
        s = -s;
    } else if (FBartlett) {
        // Keeps the first sample off 0: a full step in for a left slope, half a step for each side
        // of a symmetric one.
        start = FWinSlope == TWindowSlope::wsLeft ? step : step / 2;
    }
    // Sine goes into the imaginary part, which is where SineLoop reads the gain. A left slope of 5
    // without Bartlett steps by π/8 and gives 0, 0.383, 0.707, 0.924 and 1.
    SineCosine64(start, rec.ComplexPosition.Im, rec.ComplexPosition.Re);
    rec.ComplexAngle = {c, s};
    PhasorSlopes(Data, N, FWinSlope, i0, i1, FEffLengthRnd, &SineForward<F>, &SineSymmetric<F>, rec);
    FinishBlock(Data, N, i0, i1, rec.SpectrumCorrectionFactor, rec.SpuaredCorrectionFactor);
}
void TWindowFunctionCosine::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    Process(Data, SampleCount);
}
void TWindowFunctionCosine::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    Process(Data, SampleCount);
}

// Hanning: the raised-cosine routine advances before it takes a value, so
// every slope starts one step inside the edge and a symmetric slope's last
// two values repeat the peak's neighbour; under inversion its first index
// lies one sample lower than the other windows'.

TWindowFunctionHanning::TWindowFunctionHanning() {
    FBandwidth = 1.441;
    FFirstMinimum = 4;
    FSidelobe = -31.48;
}

double TWindowFunctionHanning::GetWindowValue(double X) const {
    // The raised cosine as a function of position: 0 at the edge, 0.5 halfway, 1 at the peak.
    // Process does not call it.
    return 0.5 * (1 - std::cos(Pi * X));
}

template <typename F> void TWindowFunctionHanning::Process(F* Data, int32_t N) {
    if (!BeginBlock(N)) return;
    int32_t i0, i1;
    Bounds(N, 1, FInvert, i0, i1);
    TParameterRecord rec = PhasorRecord(FEffLengthReci, FWinSlope, FBartlett);
    PhasorSlopes(Data, N, FWinSlope, i0, i1, FEffLengthRnd, Loops<F>::HanningForward,
                 Loops<F>::HanningSymmetric, rec);
    FinishBlock(Data, N, i0, i1, rec.SpectrumCorrectionFactor, rec.SpuaredCorrectionFactor);
}
void TWindowFunctionHanning::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    Process(Data, SampleCount);
}
void TWindowFunctionHanning::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    Process(Data, SampleCount);
}

// Cosine-term windows.

void TWindowFunctionCosineTerm::SetCosineTerms(int32_t Value) {
    // FCoefPointer must hold at least this many values; nothing checks it, so a constructor has to
    // keep the two in step.
    Value = std::clamp(Value, 2, 11);
    if (Value == FCosineTerms) return;
    FCosineTerms = Value;
    // The four routines are replaced together, so both precisions and both run kinds evaluate the
    // same number of terms.
    const TCosineTermRoutines& r = CosineTermRoutines(Value);
    FCosFwdLoop32 = r.Forward32;
    FCosFwdLoop64 = r.Forward64;
    FCosSymLoop32 = r.Symmetric32;
    FCosSymLoop64 = r.Symmetric64;
}

double TWindowFunctionCosineTerm::GetWindowValue(double X) const {
    if (FCosineTerms == 0 || !FCoefPointer) throw EAbstractError();
    const double y = std::cos(Pi * X);
    // Evaluates the polynomial from its highest term down. For Blackman at the peak, y = −1: 0.16,
    // then −0.16 − 0.5 = −0.66, then 0.66 + 0.34 = 1.
    double b = FCoefPointer[FCosineTerms - 1];
    for (int32_t i = FCosineTerms - 2; i >= 0; --i)
        b = y * b + FCoefPointer[i];
    return b;
}

void TWindowFunctionCosineTerm::AssignTo(TPersistent& Dest) const {
    TCustomWindowFunction::AssignTo(Dest);
    if (auto* d = dynamic_cast<TWindowFunctionCosineTerm*>(&Dest)) {
        // The pointer is copied, not the table, so the coefficients must outlive both windows.
        // SetCosineTerms then selects the destination's routines.
        d->FCoefPointer = FCoefPointer;
        d->SetCosineTerms(FCosineTerms);
    }
}

template <typename F> void TWindowFunctionCosineTerm::Process(F* Data, int32_t N) {
    if (!BeginBlock(N)) return;
    int32_t i0, i1;
    Bounds(N, 0, FInvert, i0, i1);
    TParameterRecord rec = PhasorRecord(FEffLengthReci, FWinSlope, FBartlett);
    // Set before the run starts, because the record is the routines' only access to the
    // coefficients.
    rec.CoefficientPointer = FCoefPointer;
    if constexpr (sizeof(F) == sizeof(float))
        PhasorSlopes(Data, N, FWinSlope, i0, i1, FEffLengthRnd, FCosFwdLoop32, FCosSymLoop32, rec);
    else
        PhasorSlopes(Data, N, FWinSlope, i0, i1, FEffLengthRnd, FCosFwdLoop64, FCosSymLoop64, rec);
    FinishBlock(Data, N, i0, i1, rec.SpectrumCorrectionFactor, rec.SpuaredCorrectionFactor);
}
void TWindowFunctionCosineTerm::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    Process(Data, SampleCount);
}
void TWindowFunctionCosineTerm::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    Process(Data, SampleCount);
}

TWindowFunctionHamming::TWindowFunctionHamming() {
    FBandwidth = 1.303;
    FFirstMinimum = 4;
    FSidelobe = -42.68;
    FCoefPointer = HammingTerms;
    SetCosineTerms(2);
}

TWindowFunctionBlackman::TWindowFunctionBlackman() {
    FBandwidth = 1.644;
    FFirstMinimum = 6;
    FSidelobe = -58.11;
    FCoefPointer = BlackmanTerms;
    SetCosineTerms(3);
}

// Welch: a parabola over a position counter that runs across the seam.

TWindowFunctionWelch::TWindowFunctionWelch() {
    FBandwidth = 1.154;
    FFirstMinimum = 2.859;
    FSidelobe = -21.28;
}

template <typename F> void TWindowFunctionWelch::Process(F* Data, int32_t N) {
    if (!BeginBlock(N)) return;
    // Inversion does not apply to this window.
    int32_t i0, i1;
    Bounds(N, 0, false, i0, i1);
    double S1 = 0, S2 = 0;
    const double r = FEffLengthReci;
    // Bartlett mode counts positions from 1, so the outer sample is not 0. A left slope of 4 then
    // has x = 0.25, 0.5, 0.75 and 1.
    const int32_t first = FBartlett ? 1 : 0;
    SlopesByValue(
        Data, N, FWinSlope, i0, i1, FEffLengthRnd,
        [r, first](int32_t k) {
            const double x = r * (k + first);
            // The parabola 1 − (1 − x)², which is 0 at the edge and 1 with zero slope at the peak;
            // x = 0.25 gives 0.4375 and x = 0.5 gives 0.75.
            return x * (2 - x);
        },
        S1, S2);
    FinishBlock(Data, N, i0, i1, S1, S2);
}
void TWindowFunctionWelch::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    Process(Data, SampleCount);
}
void TWindowFunctionWelch::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    Process(Data, SampleCount);
}

} // namespace tarvo::dsp
