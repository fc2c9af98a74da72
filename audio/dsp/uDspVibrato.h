#pragma once
// Vibrato: the input runs through a ring whose read delay a sine LFO sweeps;
// only the delayed signal comes out. The chorus shares its ring geometry.
//
// Ring geometry: positions 4 .. RealBufSize - 1 hold the ring proper and
// positions 0 .. 3 mirror its last four samples, so the 4-point read never
// wraps. A read swept by s in [-1, 1] delays by 3 + BufferSize * (1 + s) / 2.
//
// Setters that resize the ring (Speed, Depth, SampleRate) are not real-time
// safe; the ring's capacity only grows. Processing is real-time safe.
#include "audio/dsp/uDspHalfFloat.h"
#include "audio/dsp/uDspMath.h"
#include "audio/dsp/uDspSimpleOscillator.h"
#include "audio/dsp/uDspStepProcessors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvo::dsp {

// The ring of a swept delay: its sizes and the read and write of one sample.
// T is float, double or THalfFloat (halves are read as singles).
template <typename T> struct TSweptRing {
    static constexpr bool Half = std::is_same_v<T, THalfFloat>;
    int32_t RealBufSize = 0;
    int32_t BufferSize = 0;
    std::vector<T> Samples;

    // A stored sample as a number, and a number as it is stored. Halves are
    // stored truncated through the tables, right for every magnitude (silence
    // included).
    auto Value(int32_t Pos) const {
        if constexpr (Half)
            return HalfToSingle(Samples[Pos]);
        else
            return Samples[Pos];
    }
    template <typename TNumber> static T Stored(TNumber Input) {
        if constexpr (Half)
            return SingleToHalf(static_cast<float>(Input));
        else
            return static_cast<T>(Input);
    }

    // The sweep range for a depth at a rate, or -1 when it does not fit.
    static int32_t SizeFor(double Depth, double SampleRate) {
        const double n = std::nearbyint(Depth * Depth * 0.25 * SampleRate);
        return n >= 0 && n <= 2147483639.0 ? static_cast<int32_t>(n) : -1;
    }
    // Keeps the common part, zeroes what the ring gains. Moves *Pos to 4
    // when it lies beyond the new ring. Not real-time safe.
    void Resize(int32_t ABufferSize, int32_t& Pos) {
        Samples.resize(static_cast<size_t>(ABufferSize) + 8, T(0));
        BufferSize = ABufferSize;
        RealBufSize = ABufferSize + 8;
        if (Pos >= RealBufSize) Pos = 4;
    }
    // A half ring reads as Single.
    std::conditional_t<Half, float, T> Read(int32_t InPos, double Sweep) const {
        // A phasor that drifted past 1 must not read outside the ring.
        const double s = std::clamp(Sweep, -1.0, 1.0);
        const double d = BufferSize * 0.5 * (1 - s) + 4;
        // Round half to even without a library call (|d| stays below 2^31).
        const double whole = (d - 0.5 + 6755399441055744.0) - 6755399441055744.0;
        const double f = d - whole;
        int32_t p = static_cast<int32_t>(whole) + InPos;
        if (p >= RealBufSize)
            p -= RealBufSize - 4;
        else if (p < 4)
            p += RealBufSize - 4;
        if constexpr (Half) {
            const float q[4] = {HalfToSingle(Samples[p - 4]), HalfToSingle(Samples[p - 3]),
                                HalfToSingle(Samples[p - 2]), HalfToSingle(Samples[p - 1])};
            return Hermite4Point32(static_cast<float>(f), q);
        } else if constexpr (sizeof(T) == sizeof(float)) {
            return Hermite4Point32(static_cast<float>(f), &Samples[p - 4]);
        } else {
            return Hermite4Point64(f, &Samples[p - 4]);
        }
    }
    // Read for two sweeps at once, lane for lane the same arithmetic, so the
    // same values bit for bit (the chorus reads its voices in pairs).
    void ReadTwo(int32_t InPos, double SweepA, double SweepB, std::conditional_t<Half, float, T>* Out) const {
#if defined(__SSE2__)
        if constexpr (std::is_same_v<T, float>) {
            // NaN passes the clamp as std::clamp lets it through.
            const __m128d s =
                _mm_min_pd(_mm_set1_pd(1.0), _mm_max_pd(_mm_set1_pd(-1.0), _mm_set_pd(SweepB, SweepA)));
            const __m128d d = _mm_add_pd(
                _mm_mul_pd(_mm_set1_pd(BufferSize * 0.5), _mm_sub_pd(_mm_set1_pd(1.0), s)), _mm_set1_pd(4.0));
            const __m128d magic = _mm_set1_pd(6755399441055744.0);
            const __m128d whole = _mm_sub_pd(_mm_add_pd(_mm_sub_pd(d, _mm_set1_pd(0.5)), magic), magic);
            // The fraction goes through single, as Read hands it to the 4-point read.
            const __m128d t = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sub_pd(d, whole)));
            const __m128i w = _mm_cvttpd_epi32(whole);
            int32_t p[2] = {_mm_cvtsi128_si32(w) + InPos, _mm_cvtsi128_si32(_mm_srli_si128(w, 4)) + InPos};
            for (int32_t& q : p) {
                if (q >= RealBufSize)
                    q -= RealBufSize - 4;
                else if (q < 4)
                    q += RealBufSize - 4;
            }
            const __m128 a4 = _mm_loadu_ps(&Samples[p[0] - 4]), b4 = _mm_loadu_ps(&Samples[p[1] - 4]);
            const __m128 lo = _mm_unpacklo_ps(a4, b4), hi = _mm_unpackhi_ps(a4, b4);
            const __m128d p0 = _mm_cvtps_pd(lo), p1 = _mm_cvtps_pd(_mm_movehl_ps(lo, lo));
            const __m128d p2 = _mm_cvtps_pd(hi), p3 = _mm_cvtps_pd(_mm_movehl_ps(hi, hi));
            const __m128 out = Hermite4PointPairAt(Hermite4PointPair(p0, p1, p2, p3), t);
            Out[0] = _mm_cvtss_f32(out);
            Out[1] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
            return;
        }
#endif
        Out[0] = Read(InPos, SweepA);
        Out[1] = Read(InPos, SweepB);
    }
    void Write(int32_t& Pos, T Input) {
        Samples[Pos] = Input;
        if (++Pos >= RealBufSize) {
            std::copy_n(Samples.begin() + (RealBufSize - 4), 4, Samples.begin());
            Pos = 4;
        }
    }
    void Clear() { std::fill(Samples.begin(), Samples.end(), T(0)); }
};

template <typename T> class TCustomDspVibratoT : public TDspSampleRatePersistent {
  public:
    TCustomDspVibratoT() {
        FLFO.SetFrequency(static_cast<float>(FSpeed));
        CalculateBufferSize();
    }
    double Speed() const { return FSpeed; }
    // A non-finite value changes nothing.
    void SetSpeed(double Value) {
        if (Value != FSpeed && std::isfinite(Value)) {
            FSpeed = Value;
            SpeedChanged();
        }
    }
    double Depth() const { return FDepth; }
    // NaN and a depth whose ring would not fit a 32-bit size change nothing.
    void SetDepth(double Value) {
        if (Value != FDepth && TSweptRing<T>::SizeFor(Value, SampleRate()) >= 0) {
            FDepth = Value;
            CalculateBufferSize();
            Changed();
        }
    }
    // Silences the ring; position and LFO go on.
    void Reset() { FRing.Clear(); }
    int32_t BufferSize() const { return FRing.BufferSize; }
    int32_t RealBufSize() const { return FRing.RealBufSize; }
    int32_t BufferPos() const { return FBufferPos; }
    const TSimpleOscillator64& LFO() const { return FLFO; }

  protected:
    T Step(T Input) {
        FLFO.CalculateNextSample();
        const T y = FRing.Read(FBufferPos, FLFO.Sine());
        FRing.Write(FBufferPos, Input);
        return y;
    }
    void SpeedChanged() {
        FLFO.SetFrequency(static_cast<float>(FSpeed));
        CalculateBufferSize();
        Changed();
    }
    void SampleRateChanged() override {
        FLFO.SetSampleRate(SampleRate());
        CalculateBufferSize();
        Changed();
    }
    void CalculateBufferSize() {
        // A rate that would not fit keeps the ring as it is.
        const int32_t n = TSweptRing<T>::SizeFor(FDepth, SampleRate());
        if (n >= 0) FRing.Resize(n, FBufferPos);
    }
    void AssignTo(TPersistent& Dest) const override {
        TDspSampleRatePersistent::AssignTo(Dest);
        if (auto* d = dynamic_cast<TCustomDspVibratoT*>(&Dest)) {
            d->FSpeed = FSpeed;
            d->FDepth = FDepth;
            d->FRing = FRing;
            d->FBufferPos = FBufferPos;
            d->FLFO.Assign(FLFO);
        }
    }

    double FSpeed = 2.0;
    double FDepth = 0.5;
    int32_t FBufferPos = 0;
    TSimpleOscillator64 FLFO;
    TSweptRing<T> FRing;
};

class TDspVibrato32 final : public TStepProcessor32<TCustomDspVibratoT<float>> {};

class TDspVibrato64 final : public TStepProcessor64<TCustomDspVibratoT<double>> {};

} // namespace tarvo::dsp
