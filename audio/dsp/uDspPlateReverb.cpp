#include "audio/dsp/uDspPlateReverb.h"

#include <algorithm>
#include <cmath>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvo::dsp {

namespace {
// The input samples of a block taken at a time, and the most tank steps
// they may collect before the batch runs.
constexpr int32_t BlockChunk = 64;
constexpr int32_t TankBatch = 256;

constexpr const char* NegativeBufferSize = "Buffersize must be larger or equal than zero!";

float ClampAmount(float Value) {
    return std::clamp(Value, -1.0f, 1.0f);
}

[[noreturn]] void IndexOutOfBounds(int32_t Index) {
    throw EDspError("Index out of bounds (" + std::to_string(Index) + ")");
}

// Both sides' outputs between their last four tank outputs, P[s][k] the
// k-th newest of side s: Hermite4Point32 for each, written out in two lanes
// with the same arithmetic in the same order. The compiler (GCC 12, -O2 and
// up), left to vectorise the two calls itself, regrouped their sums, so that
// the results depended on the code around them. Returns their mean,
// double(Out[1]) + Out[0] halved.
float InterpolateOutputs(float Fraction, const float (&P)[2][4], float* Out) {
#if defined(__SSE2__)
    auto point = [&](int k) { return _mm_set_pd(P[1][k], P[0][k]); };
    const __m128 o =
        Hermite4PointPairAt(Hermite4PointPair(point(0), point(1), point(2), point(3)), _mm_set1_pd(Fraction));
    _mm_storel_pi(reinterpret_cast<__m64*>(Out), o);
    const __m128d w = _mm_cvtps_pd(o);
    return static_cast<float>(0.5 * _mm_cvtsd_f64(_mm_add_sd(_mm_unpackhi_pd(w, w), w)));
#else
    Out[0] = Hermite4Point32(Fraction, P[0]);
    Out[1] = Hermite4Point32(Fraction, P[1]);
    return static_cast<float>(0.5 * (double(Out[1]) + Out[0]));
#endif
}

// InterpolateOutputs for Count samples into Data, sample i between the four
// outputs Left and Right[Ends[i] .. Ends[i] + 3] (oldest first) at
// Fractions[i]; Ends never falls. The last sample's sides go to Sides.
void InterpolateSamples(const float* Left, const float* Right, const int32_t* Ends, const float* Fractions,
                        int32_t Count, float* Data, float* Sides) {
#if defined(__SSE2__)
    // The coefficients once a window, from the oldest window on, the points
    // moving through the registers.
    const int32_t e0 = Ends[0], windows = Ends[Count - 1] - e0 + 1;
    THermite4PointPair h[TankBatch + 1];
    auto point = [&](int32_t k) { return _mm_set_pd(Right[e0 + k], Left[e0 + k]); };
    __m128d p3 = point(0), p2 = point(1), p1 = point(2);
    for (int32_t e = 0; e < windows; ++e) {
        const __m128d p0 = point(e + 3);
        h[e] = Hermite4PointPair(p0, p1, p2, p3);
        p3 = p2, p2 = p1, p1 = p0;
    }
    // Two samples' means in the two lanes.
    const __m128d half = _mm_set1_pd(0.5);
    __m128 o = _mm_setzero_ps();
    int32_t i = 0;
    for (; i + 1 < Count; i += 2) {
        o = Hermite4PointPairAt(h[Ends[i] - e0], _mm_set1_pd(Fractions[i]));
        const __m128 o1 = Hermite4PointPairAt(h[Ends[i + 1] - e0], _mm_set1_pd(Fractions[i + 1]));
        const __m128d w = _mm_cvtps_pd(o), w1 = _mm_cvtps_pd(o1);
        const __m128d mean = _mm_mul_pd(half, _mm_add_pd(_mm_unpackhi_pd(w, w1), _mm_unpacklo_pd(w, w1)));
        _mm_storel_pi(reinterpret_cast<__m64*>(Data + i), _mm_cvtpd_ps(mean));
        o = o1;
    }
    if (i < Count) {
        o = Hermite4PointPairAt(h[Ends[i] - e0], _mm_set1_pd(Fractions[i]));
        const __m128d w = _mm_cvtps_pd(o);
        Data[i] = static_cast<float>(0.5 * _mm_cvtsd_f64(_mm_add_sd(_mm_unpackhi_pd(w, w), w)));
    }
    _mm_storel_pi(reinterpret_cast<__m64*>(Sides), o);
#else
    for (int32_t i = 0; i < Count; ++i) {
        float p[2][4];
        for (int k = 0; k < 4; ++k)
            p[0][k] = Left[Ends[i] + 3 - k], p[1][k] = Right[Ends[i] + 3 - k];
        Data[i] = InterpolateOutputs(Fractions[i], p, Sides);
    }
#endif
}

// The size of a buffer of Size + Extra + 1 samples, or -1 when it does not fit.
int32_t InternalSize(int64_t Size, int64_t Extra) {
    const int64_t n = Size + Extra + 1;
    return n <= INT32_MAX ? static_cast<int32_t>(n) : -1;
}
} // namespace

// TDiffusor

TDiffusor::TDiffusor(int32_t ABufferSize, float AAmount) : FAmount(ClampAmount(AAmount)) {
    if (ABufferSize < 0) throw EDspError(NegativeBufferSize);
    FBufferSize = InternalSize(ABufferSize, 0) < 0 ? 0 : ABufferSize;
    BufferSizeChanged();
}

void TDiffusor::SetAmount(float Value) {
    if (!std::isnan(Value)) FAmount = ClampAmount(Value);
}

void TDiffusor::SetBufferSize(int32_t Value) {
    if (Value < 0) throw EDspError(NegativeBufferSize);
    if (Value != FBufferSize && InternalSize(Value, 0) > 0) {
        FBufferSize = Value;
        BufferSizeChanged();
    }
}

void TDiffusor::BufferSizeChanged() {
    FInternalBufferSize = FBufferSize + 1;
    FBuffer.assign(static_cast<size_t>(FInternalBufferSize), 0.0f);
    FBufferPos = 0;
}

void TDiffusor::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    TDiffusor* d[1] = {this};
    ProcessSeries32(d, Data, SampleCount);
}

template <int N>
void TDiffusor::ProcessSeries32(TDiffusor* const (&Diffusors)[N], float* Data, int32_t SampleCount) {
    TRun r[N];
    for (int k = 0; k < N; ++k)
        r[k] = Diffusors[k]->TakeRun();
    for (int32_t i = 0; i < SampleCount; ++i) {
#if defined(__SSE2__)
        // Two samples at once, lane for lane the same arithmetic, where no
        // ring wraps within the pair: the second reads past what the first
        // writes, and writes what the first read only after it read it.
        bool pair = i + 1 < SampleCount;
        for (int k = 0; k < N; ++k)
            pair = pair && r[k].Pos + 2 < r[k].Size;
        if (pair) {
            auto load = [](const float* At) {
                return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(At))));
            };
            __m128d x = load(Data + i);
            for (int k = 0; k < N; ++k) {
                const __m128d a = _mm_set1_pd(r[k].Amount);
                const __m128d d = load(r[k].Buffer + r[k].Pos + 1);
                const __m128 v = _mm_cvtpd_ps(_mm_sub_pd(x, _mm_mul_pd(a, d)));
                _mm_storel_pi(reinterpret_cast<__m64*>(r[k].Buffer + r[k].Pos), v);
                x = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(a, _mm_cvtps_pd(v)), d)));
                r[k].Pos += 2;
            }
            _mm_storel_pi(reinterpret_cast<__m64*>(Data + i), _mm_cvtpd_ps(x));
            ++i;
            continue;
        }
#endif
        float x = Data[i];
        for (int k = 0; k < N; ++k)
            x = r[k].Step(x);
        Data[i] = x;
    }
    for (int k = 0; k < N; ++k)
        Diffusors[k]->KeepRun(r[k]);
}
template void TDiffusor::ProcessSeries32<1>(TDiffusor* const (&)[1], float*, int32_t);
template void TDiffusor::ProcessSeries32<4>(TDiffusor* const (&)[4], float*, int32_t);

void TDiffusor::Mute() {
    std::fill(FBuffer.begin(), FBuffer.end(), 0.0f);
}

float TDiffusor::GetSample(int32_t Index) const {
    if (Index < 0 || Index >= FInternalBufferSize) IndexOutOfBounds(Index);
    int32_t k = FBufferPos - Index;
    if (k < 0) k += FInternalBufferSize;
    return FBuffer[k];
}

// TModulatedDiffusor

TModulatedDiffusor::TModulatedDiffusor(int32_t ABufferSize, float AAmount, int32_t AExcursion)
    : FAmount(ClampAmount(AAmount)), FExcursion(std::max(AExcursion, 1)) {
    if (ABufferSize < 0) throw EDspError(NegativeBufferSize);
    FLFO.SetSampleRate(PlateInternalRate);
    FLFO.SetFrequency(0.1f);
    FLFO.SetAmplitude(0.5 - 1.0L / FExcursion);
    FBufferSize = InternalSize(ABufferSize, FExcursion) < 0 ? 0 : ABufferSize;
    BufferSizeChanged();
}

void TModulatedDiffusor::SetAmount(float Value) {
    if (!std::isnan(Value)) FAmount = ClampAmount(Value);
}

void TModulatedDiffusor::SetBufferSize(int32_t Value) {
    if (Value < 0) throw EDspError(NegativeBufferSize);
    if (Value != FBufferSize && InternalSize(Value, FExcursion) > 0) {
        FBufferSize = Value;
        BufferSizeChanged();
    }
}

void TModulatedDiffusor::SetExcursion(int32_t Value) {
    // The LFO's amplitude divides by the excursion.
    Value = std::max(Value, 1);
    if (Value != FExcursion && InternalSize(FBufferSize, Value) > 0) {
        FExcursion = Value;
        FLFO.SetAmplitude(0.5 - 1.0L / FExcursion);
        BufferSizeChanged();
    }
}

void TModulatedDiffusor::Reserve(int32_t MaxBufferSize, int32_t MaxExcursion) {
    const int32_t n = InternalSize(std::max(MaxBufferSize, 0), std::max(MaxExcursion, 1));
    if (n > 0) FBuffer.reserve(static_cast<size_t>(n));
}

void TModulatedDiffusor::SetModulation(float Value) {
    if (Value != FModulation && !std::isnan(Value)) {
        FModulation = Value;
        FLFO.SetFrequency(Value != 0 ? static_cast<float>(std::pow(10.0L, 2.0L * Value - 1)) : 0.0f);
    }
}

void TModulatedDiffusor::BufferSizeChanged() {
    FInternalBufferSize = FBufferSize + FExcursion + 1;
    FBuffer.assign(static_cast<size_t>(FInternalBufferSize), 0.0f);
    FBufferOutPos = FExcursion / 2;
    FBufferInPos = 0;
}

void TModulatedDiffusor::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    ProcessSamples32(Data, SampleCount);
    if (!std::isfinite(FAllpass.State())) FAllpass.ResetStates();
}

void TModulatedDiffusor::ProcessSamples32(float* Data, int32_t SampleCount) {
    TRun r = TakeRun();
    for (int32_t i = 0; i < SampleCount; ++i)
        Data[i] = r.Step(Data[i]);
    KeepRun(r);
}

void TModulatedDiffusor::Mute() {
    std::fill(FBuffer.begin(), FBuffer.end(), 0.0f);
}

float TModulatedDiffusor::GetSample(int32_t Index) const {
    if (Index < 0 || Index >= FInternalBufferSize) IndexOutOfBounds(Index);
    int32_t k = FBufferInPos - Index;
    if (k < 0) k += FInternalBufferSize;
    return FBuffer[k];
}

// TCustomPlateReverb

void TCustomPlateReverb::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    for (int32_t i = 0; i < SampleCount; ++i)
        Data[i] = ProcessSample32(Data[i]);
}

// TPlateReverb

TPlateReverb::TPlateReverb() {
    SampleRateChanged();
    for (int i = 0; i < 2; ++i) {
        FLowpass[i].SetFrequency(13.4);
        FHighpass[i].SetFrequency(13.4);
    }
    // The parts follow the initial parameters, so that setting a parameter
    // to its current value never leaves them elsewhere.
    DecayChanged();
    DecayDiffusionChanged();
    InputDiffusionChanged();
    DampingFrequencyChanged();
    // The modulated diffusors keep their own 0.1 Hz until Modulation is set.
}

void TPlateReverb::SetDecay(float Value) {
    if (Value < 0) throw EDspError("Decay parameter must be equal or larger than zero!");
    if (Value != FDecay && !std::isnan(Value)) {
        FDecay = Value;
        DecayChanged();
    }
}

void TPlateReverb::SetDecayDiffusion(float Value) {
    if (Value < 0) throw EDspError("Decay diffusion parameter must be equal or larger than zero!");
    if (Value != FDecayDiffusion && !std::isnan(Value)) {
        FDecayDiffusion = Value;
        DecayDiffusionChanged();
    }
}

void TPlateReverb::SetInputDiffusion(float Value) {
    if (Value < 0) throw EDspError("Input diffusion parameter must be equal or larger than zero!");
    if (Value != FInputDiffusion && !std::isnan(Value)) {
        FInputDiffusion = Value;
        InputDiffusionChanged();
    }
}

void TPlateReverb::SetDampingFrequency(float Value) {
    if (Value < 0) throw EDspError("Damping parameter must be equal or larger than zero!");
    if (Value != FDampingFrequency && !std::isnan(Value)) {
        FDampingFrequency = Value;
        DampingFrequencyChanged();
    }
}

void TPlateReverb::SetPreDelay(float Value) {
    if (Value < 0) throw EDspError("Pre delay must be larger or equal zero!");
    if (Value != FPreDelay && !std::isnan(Value) && PreDelaySizeFor(SampleRate(), Value) > 0) {
        FPreDelay = Value;
        PreDelayChanged();
    }
}

void TPlateReverb::SetModulation(float Value) {
    if (Value != FModulation && !std::isnan(Value)) {
        FModulation = Value;
        ModulationChanged();
    }
}

int32_t TPlateReverb::PreDelaySizeFor(double Rate, float PreDelay) {
    const double n = std::nearbyint(Rate * double(PreDelay)) + 32;
    return n + 3 <= INT32_MAX ? static_cast<int32_t>(n) : -1;
}

void TPlateReverb::DecayChanged() {
    const float g = std::clamp(FDecay + 0.15f, 0.25f, 0.5f);
    for (auto& m : FModulatedDiffusors)
        m.SetAmount(g);
    // Above 1 the tanks would grow without bound.
    FTankGain = std::min(FDecay, 1.0f);
    Changed();
}

// The plate's all-pass gains stop short of 1: at 1 a diffusor's own ring
// never decays, and the output taps read that ring.
constexpr float PlateMaxDiffusion = 0.9f;

void TPlateReverb::DecayDiffusionChanged() {
    FDiffusors[4].SetAmount(std::min(FDecayDiffusion, PlateMaxDiffusion));
    FDiffusors[5].SetAmount(std::min(FDecayDiffusion, PlateMaxDiffusion));
    Changed();
}

void TPlateReverb::InputDiffusionChanged() {
    const float g = std::min(FInputDiffusion, PlateMaxDiffusion);
    FDiffusors[0].SetAmount(g);
    FDiffusors[1].SetAmount(g);
    FDiffusors[2].SetAmount(float(g / 1.2));
    FDiffusors[3].SetAmount(float(g / 1.2));
    Changed();
}

void TPlateReverb::DampingFrequencyChanged() {
    FLowpass[0].SetFrequency(FDampingFrequency);
    FLowpass[1].SetFrequency(FDampingFrequency);
    Changed();
}

void TPlateReverb::ModulationChanged() {
    FModulatedDiffusors[0].SetModulation(FModulation);
    FModulatedDiffusors[1].SetModulation(FModulation);
    Changed();
}

void TPlateReverb::PreDelayChanged() {
    PreDelayBufferSizeChanged();
    Changed();
}

void TPlateReverb::PreDelayBufferSizeChanged() {
    const int32_t n = PreDelaySizeFor(SampleRate(), FPreDelay);
    if (n < 0) return; // a rate at which the delay does not fit keeps the buffer
    FPreDelayBufferSize = n;
    // At the end itself the position would never wrap again.
    if (FPreDelayBufferPos >= n) FPreDelayBufferPos = 0;
    FInternalPDBufSize = n + 3;
    FPreDelayBuffer.assign(static_cast<size_t>(FInternalPDBufSize), 0.0f);
}

void TPlateReverb::SampleRateChanged() {
    TCustomPlateReverb::SampleRateChanged();
    PreDelayBufferSizeChanged();
    // Below about 29 Hz a sample would need more than 1024 tank steps.
    FResampleFactor = static_cast<float>(std::min(PlateInternalRate / SampleRate(), 1024.0));
    FResampleFilter.SetSampleRate(SampleRate());
    FResampleFilter.SetFrequency(0.5 * 0.9 * PlateInternalRate);
}

// A block gives what Step gives sample by sample, bit for bit, in another
// order: the tank steps of up to BlockChunk input samples are collected
// first and run as one batch, each stage with its state held in registers,
// and the outputs are interpolated last. The output taps of a batch are read
// at its end, which they survive: the one closest to being overwritten (1228
// on the 1801-sample diffusor) is 574 steps away from it.
namespace {
struct TRing {
    const float* Buffer;
    int32_t Size, Pos;
};

// Each side's seven taps in the order they are summed (Sign 0 the first):
// tank delays 0 to 3 or (Diffusor) the tank diffusors 4 and 5.
struct TTap {
    int Sign;
    bool Diffusor;
    int Line;
    int32_t Index;
};
constexpr TTap OutputTaps[2][7] = {{{0, false, 2, 266},
                                    {1, false, 2, 2974},
                                    {-1, true, 5, 1913},
                                    {1, false, 3, 1996},
                                    {-1, false, 0, 1990},
                                    {-1, true, 4, 187},
                                    {-1, false, 1, 1066}},
                                   {{0, false, 0, 333},
                                    {1, false, 0, 3627},
                                    {-1, true, 4, 1228},
                                    {1, false, 1, 2673},
                                    {-1, false, 2, 2111},
                                    {-1, true, 5, 335},
                                    {-1, false, 3, 121}}};

// Acc[j] set to (Op 0), plus (1) or minus (-1) what Tap(Index + Steps - 1 -
// j) reads; Index + Steps - 1 lies within the ring.
template <int Op> void AddTap(double* Acc, TRing Ring, int32_t Index, int32_t Steps) {
    int32_t k = Ring.Pos - Index - (Steps - 1);
    if (k < 0) k += Ring.Size;
    for (int32_t j = 0; j < Steps; k = 0) {
        const int32_t n = std::min(Steps - j, Ring.Size - k);
        const float* b = Ring.Buffer + k;
        double* a = Acc + j;
        for (int32_t i = 0; i < n; ++i) {
            if constexpr (Op == 0)
                a[i] = double(b[i]);
            else if constexpr (Op > 0)
                a[i] = a[i] + double(b[i]);
            else
                a[i] = a[i] - double(b[i]);
        }
        j += n;
    }
}

// The parts of both tanks, tank k's in element k, and the decay gain.
struct TTankRuns {
    TModulatedDiffusor::TRun Sweep[2];
    TDelayLineSamples32::TRun Delay[4]; // 2k before the low-pass, 2k + 1 after
    TCustomButterworthLowPassFilter::TFirstOrder Low[2];
    TDiffusor::TRun Diffusor[2];
    TCustomButterworthHighPassFilter::TFirstOrder High[2];
    float Last[2];
    float Gain;
};

// TDelayLineSamples32::ProcessSample32 on a run.
[[maybe_unused]] float DelayStep(TDelayLineSamples32::TRun& Line, float Input) {
    const float y = Line.Buffer[Line.Pos];
    Line.Buffer[Line.Pos] = Input;
    if (++Line.Pos >= Line.Size) Line.Pos = 0;
    return y;
}

#if defined(__SSE2__)

__m128d Lanes(double Lane0, double Lane1) {
    return _mm_set_pd(Lane1, Lane0);
}
__m128d LoadLanes(const float* Lane0, const float* Lane1) {
    return _mm_set_pd(double(*Lane1), double(*Lane0));
}
void StoreLanes(__m128 Value, float* Lane0, float* Lane1) {
    _mm_store_ss(Lane0, Value);
    _mm_store_ss(Lane1, _mm_shuffle_ps(Value, Value, 1));
}
// To single and back: the value a float variable holds.
__m128d Single(__m128d Value) {
    return _mm_cvtps_pd(_mm_cvtpd_ps(Value));
}

// Steps both tanks Steps times from the inputs D, tank k in lane k of each
// register, each lane with the operations of the scalar steps in their
// order (TModulatedDiffusor::TRun::Step, the delay lines, the filters'
// TFirstOrder::Step, TDiffusor::TRun::Step), so the same values bit for
// bit. The rings are walked in stretches in which none of them wraps.
void StepTanksInLanes(TTankRuns& T, const float* D, int32_t Steps) {
    TModulatedDiffusor::TRun(&sw)[2] = T.Sweep;
    const __m128d half = _mm_set1_pd(0.5), minusHalf = _mm_set1_pd(-0.5);
    const __m128d offset = _mm_set1_pd(double(DenormalOffset32));
    const __m128d sweepAmount = Lanes(sw[0].Amount, sw[1].Amount);
    const __m128d excursion = Lanes(sw[0].Excursion, sw[1].Excursion);
    const __m128d angleRe = Lanes(sw[0].Angle.Re, sw[1].Angle.Re);
    const __m128d angleIm = Lanes(sw[0].Angle.Im, sw[1].Angle.Im);
    const __m128d lowGain = Lanes(T.Low[0].Gain, T.Low[1].Gain);
    const __m128d lowCoefficient = Lanes(T.Low[0].Coefficient, T.Low[1].Coefficient);
    const __m128d highGain = Lanes(T.High[0].Gain, T.High[1].Gain);
    const __m128d highCoefficient = Lanes(T.High[0].Coefficient, T.High[1].Coefficient);
    const __m128d diffusorAmount = Lanes(T.Diffusor[0].Amount, T.Diffusor[1].Amount);
    const __m128 gain = _mm_set1_ps(T.Gain);
    const __m128i size = _mm_set_epi32(0, 0, sw[1].Size, sw[0].Size);
    const __m128i sizeLess1 = _mm_sub_epi32(size, _mm_set1_epi32(1));
    __m128d zRe = Lanes(sw[0].Z.Re, sw[1].Z.Re), zIm = Lanes(sw[0].Z.Im, sw[1].Z.Im);
    // The all-pass's delay is never NaN here (the sweep clamps it), and its
    // coefficient is always half of it: set unconditionally, it is the same.
    __m128d allpassCoefficient = Lanes(sw[0].Allpass.Coefficient, sw[1].Allpass.Coefficient);
    __m128d allpassState = Lanes(sw[0].Allpass.State, sw[1].Allpass.State);
    __m128d lowState = Lanes(T.Low[0].State, T.Low[1].State);
    __m128d highState = Lanes(T.High[0].State, T.High[1].State);
    __m128d last = Lanes(T.Last[0], T.Last[1]);
    for (int32_t j0 = 0; j0 < Steps;) {
        // This stretch's first indices: In and the diffusors' reads are
        // advanced before use.
        int32_t in[2], read[2], n = Steps - j0;
        for (int k = 0; k < 2; ++k) {
            in[k] = sw[k].In + 1 >= sw[k].Size ? sw[k].In + 1 - sw[k].Size : sw[k].In + 1;
            const TDiffusor::TRun& f = T.Diffusor[k];
            read[k] = f.Pos + 1 < f.Size ? f.Pos + 1 : 0;
            n = std::min({n, sw[k].Size - sw[k].Out, sw[k].Size - in[k], f.Size - f.Pos, f.Size - read[k]});
        }
        for (const TDelayLineSamples32::TRun& l : T.Delay)
            n = std::min(n, l.Size - l.Pos);
        const float *r0 = sw[0].Buffer + sw[0].Out, *r1 = sw[1].Buffer + sw[1].Out;
        float *a0 = T.Delay[0].Buffer + T.Delay[0].Pos, *a1 = T.Delay[2].Buffer + T.Delay[2].Pos;
        float *b0 = T.Delay[1].Buffer + T.Delay[1].Pos, *b1 = T.Delay[3].Buffer + T.Delay[3].Pos;
        float *p0 = T.Diffusor[0].Buffer + T.Diffusor[0].Pos, *p1 = T.Diffusor[1].Buffer + T.Diffusor[1].Pos;
        const float *q0 = T.Diffusor[0].Buffer + read[0], *q1 = T.Diffusor[1].Buffer + read[1];
        float *s0 = sw[0].Buffer, *s1 = sw[1].Buffer;
        __m128i inPos = _mm_set_epi32(0, 0, in[1], in[0]);
        const float* d = D + j0;
        for (int32_t i = 0; i < n; ++i) {
            // The input with the tank's own last output.
            const __m128d x = _mm_set1_pd(double(d[i]));
            __m128d u = Single(_mm_add_pd(_mm_add_pd(x, last), offset));
            // The modulated diffusor.
            const __m128d r = LoadLanes(r0 + i, r1 + i);
            const __m128d sine = _mm_min_pd(_mm_max_pd(zRe, minusHalf), half);
            const __m128 m = _mm_cvtpd_ps(_mm_mul_pd(sine, excursion));
            const __m128i whole = _mm_cvtps_epi32(m);
            allpassCoefficient = _mm_mul_pd(_mm_sub_pd(_mm_cvtepi32_pd(whole), _mm_cvtps_pd(m)), half);
            __m128i w = _mm_add_epi32(inPos, whole);
            w = _mm_sub_epi32(w, _mm_and_si128(_mm_cmpgt_epi32(w, sizeLess1), size));
            w = _mm_add_epi32(w, _mm_and_si128(_mm_cmplt_epi32(w, _mm_setzero_si128()), size));
            inPos = _mm_add_epi32(inPos, _mm_set1_epi32(1));
            const __m128d re = _mm_sub_pd(_mm_mul_pd(angleRe, zRe), _mm_mul_pd(angleIm, zIm));
            zIm = _mm_add_pd(_mm_mul_pd(angleRe, zIm), _mm_mul_pd(angleIm, zRe));
            zRe = re;
            const __m128 v = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(sweepAmount, r), u));
            StoreLanes(v, s0 + _mm_cvtsi128_si32(w), s1 + _mm_cvtsi128_si32(_mm_shuffle_epi32(w, 1)));
            const __m128d vd = _mm_sub_pd(r, _mm_mul_pd(sweepAmount, _mm_cvtps_pd(v)));
            const __m128d f = _mm_add_pd(_mm_mul_pd(allpassCoefficient, vd), allpassState);
            allpassState = _mm_sub_pd(vd, _mm_mul_pd(allpassCoefficient, f));
            __m128 uf = _mm_cvtpd_ps(f);
            // The first delay and the low-pass.
            u = LoadLanes(a0 + i, a1 + i);
            StoreLanes(uf, a0 + i, a1 + i);
            __m128 xf = _mm_cvtpd_ps(_mm_mul_pd(lowGain, u));
            __m128d xd = _mm_cvtps_pd(xf);
            uf = _mm_cvtpd_ps(_mm_add_pd(xd, lowState));
            u = _mm_cvtps_pd(uf);
            lowState = _mm_add_pd(_mm_mul_pd(lowCoefficient, u), xd);
            // The decay and the diffusor.
            u = _mm_cvtps_pd(_mm_mul_ps(uf, gain));
            const __m128d e = LoadLanes(q0 + i, q1 + i);
            const __m128 g = _mm_cvtpd_ps(_mm_sub_pd(u, _mm_mul_pd(diffusorAmount, e)));
            StoreLanes(g, p0 + i, p1 + i);
            uf = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(diffusorAmount, _mm_cvtps_pd(g)), e));
            // The second delay and the high-pass.
            u = LoadLanes(b0 + i, b1 + i);
            StoreLanes(uf, b0 + i, b1 + i);
            xf = _mm_cvtpd_ps(_mm_mul_pd(highGain, u));
            xd = _mm_cvtps_pd(xf);
            last = Single(_mm_add_pd(xd, highState));
            highState = _mm_sub_pd(_mm_mul_pd(highCoefficient, last), xd);
        }
        for (int k = 0; k < 2; ++k) {
            if ((sw[k].Out += n) >= sw[k].Size) sw[k].Out = 0;
            sw[k].In = in[k] + n - 1;
            TDiffusor::TRun& f = T.Diffusor[k];
            if ((f.Pos += n) >= f.Size) f.Pos = 0;
        }
        for (TDelayLineSamples32::TRun& l : T.Delay)
            if ((l.Pos += n) >= l.Size) l.Pos = 0;
        j0 += n;
    }
    double v[2];
    auto lanes = [&](__m128d Value) { _mm_storeu_pd(v, Value); };
    lanes(zRe);
    sw[0].Z.Re = v[0], sw[1].Z.Re = v[1];
    lanes(zIm);
    sw[0].Z.Im = v[0], sw[1].Z.Im = v[1];
    lanes(allpassCoefficient);
    for (int k = 0; k < 2; ++k)
        sw[k].Allpass.Coefficient = v[k], sw[k].Allpass.FractionalDelay = 2 * v[k];
    lanes(allpassState);
    sw[0].Allpass.State = v[0], sw[1].Allpass.State = v[1];
    lanes(lowState);
    T.Low[0].State = v[0], T.Low[1].State = v[1];
    lanes(highState);
    T.High[0].State = v[0], T.High[1].State = v[1];
    lanes(last);
    T.Last[0] = float(v[0]), T.Last[1] = float(v[1]);
}
#endif
} // namespace

void TPlateReverb::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    for (int32_t i = 0; i < SampleCount; i += BlockChunk)
        ProcessChunk(Data + i, std::min(BlockChunk, SampleCount - i));
}

void TPlateReverb::ProcessChunk(float* Data, int32_t SampleCount) {
    // out[s][0 .. 3] hold the last four outputs before the batch, oldest
    // first; step j of the batch writes out[s][4 + j].
    float out[2][4 + TankBatch];
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 4; ++k)
            out[s][k] = FBuffer[s][3 - k];
    float in[TankBatch];
    int32_t ends[BlockChunk]; // steps of the batch done at the end of each sample
    float fractions[BlockChunk];
    int32_t steps = 0, first = 0;
    // Runs the batch and interpolates the samples [first, Last) it ends.
    auto flush = [&](int32_t Last) {
        if (steps > 0) {
            RunTanks(in, steps, out[0] + 4, out[1] + 4);
            FCurrentInput = in[steps - 1];
        }
        if (first < Last)
            InterpolateSamples(out[0], out[1], ends + first, fractions + first, Last - first, Data + first,
                               FCurrentOutput);
        if (steps > 0)
            for (int s = 0; s < 2; ++s)
                std::copy_n(out[s] + steps, 4, out[s]);
        steps = 0;
        first = Last;
    };
    // The band limit in the same loop: its recursion overlaps the reads.
    TButterworthLowPassFilter::TSecondOrder band = FResampleFilter.TakeSecondOrder();
    float pos = FResamplePos;
    for (int32_t i = 0; i < SampleCount; ++i) {
        FPreDelayBuffer[FPreDelayBufferPos] = band.Step(Data[i] + DenormalOffset32);
        if (++FPreDelayBufferPos == 3)
            std::copy_n(FPreDelayBuffer.begin(), 3, FPreDelayBuffer.begin() + FPreDelayBufferSize);
        if (FPreDelayBufferPos >= FPreDelayBufferSize) FPreDelayBufferPos = 0;
        const float* p = &FPreDelayBuffer[FPreDelayBufferPos];
        while (pos >= 1) {
            if (steps == TankBatch) flush(i);
            pos -= 1;
            in[steps++] = Hermite4Point32(1 - pos, p);
        }
        ends[i] = steps;
        fractions[i] = 1 - pos;
        pos += FResampleFactor;
    }
    FResamplePos = pos;
    FResampleFilter.KeepSecondOrder(band);
    flush(SampleCount);
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 4; ++k)
            FBuffer[s][k] = out[s][3 - k];
}

void TPlateReverb::RunTanks(const float* Input, int32_t Steps, float* Left, float* Right) {
    float d[TankBatch];
    std::copy_n(Input, Steps, d);
    TDiffusor* const input[4] = {&FDiffusors[3], &FDiffusors[2], &FDiffusors[1], &FDiffusors[0]};
    TDiffusor::ProcessSeries32(input, d, Steps);
    // Tank k: modulated diffusor, delay 2k, low-pass, gain, diffusor 4 + k,
    // delay 2k + 1, high-pass, and back to its own input.
    TTankRuns t{{FModulatedDiffusors[0].TakeRun(), FModulatedDiffusors[1].TakeRun()},
                {FDelays[0].TakeRun(), FDelays[1].TakeRun(), FDelays[2].TakeRun(), FDelays[3].TakeRun()},
                {FLowpass[0].TakeFirstOrder(), FLowpass[1].TakeFirstOrder()},
                {FDiffusors[4].TakeRun(), FDiffusors[5].TakeRun()},
                {FHighpass[0].TakeFirstOrder(), FHighpass[1].TakeFirstOrder()},
                {FLastOutput[1], FLastOutput[0]},
                FTankGain};
#if defined(__SSE2__)
    StepTanksInLanes(t, d, Steps);
#else
    for (int32_t j = 0; j < Steps; ++j)
        for (int k = 0; k < 2; ++k) {
            float u = static_cast<float>(double(d[j]) + t.Last[k] + DenormalOffset32);
            u = t.Sweep[k].Step(u);
            u = DelayStep(t.Delay[2 * k], u);
            u = t.Low[k].Step(u);
            u = static_cast<float>(u * t.Gain);
            u = t.Diffusor[k].Step(u);
            u = DelayStep(t.Delay[2 * k + 1], u);
            t.Last[k] = t.High[k].Step(u);
        }
#endif
    FLastOutput[1] = t.Last[0], FLastOutput[0] = t.Last[1];
    for (int k = 0; k < 2; ++k) {
        FModulatedDiffusors[k].KeepRun(t.Sweep[k]);
        FDiffusors[4 + k].KeepRun(t.Diffusor[k]);
        FLowpass[k].KeepFirstOrder(t.Low[k]);
        FHighpass[k].KeepFirstOrder(t.High[k]);
    }
    for (int k = 0; k < 4; ++k)
        FDelays[k].KeepRun(t.Delay[k]);
    // Step j's taps, counted back from the end of the batch, a tap at a time
    // through each ring so that the reads run forward; the sums keep their
    // order.
    double left[TankBatch], right[TankBatch];
    for (int s = 0; s < 2; ++s)
        for (const TTap& t : OutputTaps[s]) {
            TRing r;
            if (t.Diffusor) {
                const TDiffusor::TRun d = FDiffusors[t.Line].TakeRun();
                r = {d.Buffer, d.Size, d.Pos};
            } else
                r = {FDelays[t.Line].Data(), FDelays[t.Line].BufferSize(), FDelays[t.Line].BufferPos()};
            double* acc = s == 0 ? left : right;
            if (t.Sign == 0)
                AddTap<0>(acc, r, t.Index, Steps);
            else if (t.Sign > 0)
                AddTap<1>(acc, r, t.Index, Steps);
            else
                AddTap<-1>(acc, r, t.Index, Steps);
        }
    for (int32_t j = 0; j < Steps; ++j) {
        Left[j] = static_cast<float>(0.6 * left[j]);
        Right[j] = static_cast<float>(0.6 * right[j]);
    }
}

float TPlateReverb::Step(float Input) {
    const float s = FResampleFilter.TButterworthLowPassFilter::ProcessSample32(Input + DenormalOffset32);
    FPreDelayBuffer[FPreDelayBufferPos] = s;
    if (++FPreDelayBufferPos == 3)
        std::copy_n(FPreDelayBuffer.begin(), 3, FPreDelayBuffer.begin() + FPreDelayBufferSize);
    if (FPreDelayBufferPos >= FPreDelayBufferSize) FPreDelayBufferPos = 0;
    while (FResamplePos >= 1)
        TankStep();
    const float t = 1 - FResamplePos;
    const float y = InterpolateOutputs(t, FBuffer, FCurrentOutput);
    FResamplePos += FResampleFactor;
    return y;
}

void TPlateReverb::TankStep() {
    FResamplePos -= 1;
    FCurrentInput = Hermite4Point32(1 - FResamplePos, &FPreDelayBuffer[FPreDelayBufferPos]);
    for (auto& h : FBuffer) {
        h[3] = h[2];
        h[2] = h[1];
        h[1] = h[0];
    }
    float d = FCurrentInput;
    for (int i = 3; i >= 0; --i)
        d = FDiffusors[i].TDiffusor::ProcessSample32(d);
    // Each tank feeds its own input: the first writes element 1, the second 0.
    auto tank = [&](int k, float Last) {
        float u = static_cast<float>(double(d) + Last + DenormalOffset32);
        u = FModulatedDiffusors[k].TModulatedDiffusor::ProcessSample32(u);
        u = FDelays[2 * k].TDelayLineSamples32::ProcessSample32(u);
        u = FLowpass[k].TButterworthLowPassFilter::ProcessSample32(u);
        u = static_cast<float>(u * FTankGain);
        u = FDiffusors[4 + k].TDiffusor::ProcessSample32(u);
        u = FDelays[2 * k + 1].TDelayLineSamples32::ProcessSample32(u);
        return FHighpass[k].TButterworthHighPassFilter::ProcessSample32(u);
    };
    FLastOutput[1] = tank(0, FLastOutput[1]);
    FLastOutput[0] = tank(1, FLastOutput[0]);
    // The taps lie within the fixed sizes of the lines they read.
    auto D = [&](int i, int n) { return double(FDelays[i].Tap(n)); };
    auto A = [&](int i, int n) { return double(FDiffusors[i].Tap(n)); };
    FBuffer[0][0] = static_cast<float>(
        0.6 * (D(2, 266) + D(2, 2974) - A(5, 1913) + D(3, 1996) - D(0, 1990) - A(4, 187) - D(1, 1066)));
    FBuffer[1][0] = static_cast<float>(
        0.6 * (D(0, 333) + D(0, 3627) - A(4, 1228) + D(1, 2673) - D(2, 2111) - A(5, 335) - D(3, 121)));
}

} // namespace tarvo::dsp
