#pragma once
// The small recursive filters of the audio modules: TdspIIRFilter, a first-
// or second-order recursion with 32-bit float coefficients and state, where
// every coefficient is added:
//   y[n] = a0 x[n] + a1 x[n-1] + a2 x[n-2] + b1 y[n-1] + b2 y[n-2]
// (first order: a0 x[n] + a1 x[n-1] + b1 y[n-1]); TdspCookFilter designs it
// for seven types from frequency, Q and gain; TdspOnePoleFilter designs a
// one-pole low or high pass. Not uDspFilterBasics.h's biquads, which they
// sit beside: their numbers are the modules' own (float coefficients,
// a 50 Hz floor for low pass, band pass and notch, a 20 kHz ceiling, the
// shelf slope min(q, 1.1)).
//
// Designs read the engine rate (TarvoSettings.SampleRate) at each call.
//
// Threads: a kernel is not locked; its owner designs and filters on one
// thread. A reader on another thread takes a TFilterCoeffs copy through
// the owner's own publication (TFilterCoeffSnapshot), never these fields.
#include <atomic>
#include <cstdint>

namespace tarvo::dsp {

// The five coefficients of the recursion, in the kernel's sign convention.
struct TFilterCoeffs {
    float a0 = 1, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
};

// The linear magnitude of C's response at F Hz at rate Fs, in double
// precision from the float coefficients, rounded to float.
float FilterMagnitude(const TFilterCoeffs& C, double F, double Fs);

// Coefficients published and read whole by any thread (a sequence count
// around relaxed atomic cells: a reader retries while a write is under way,
// a writer waits for another's five stores). Real-time safe.
class TFilterCoeffSnapshot {
  public:
    void Write(const TFilterCoeffs& C);
    TFilterCoeffs Read() const;

  private:
    std::atomic<uint32_t> FSeq{0};
    std::atomic<float> FC[5] = {1, 0, 0, 0, 0};
};

// The cookbook filter types.
enum TCookFilterType : int32_t {
    cftLowPass = 0,
    cftHighPass,
    cftBandPass,
    cftNotch,
    cftLowShelf,
    cftHighShelf,
    cftPeaking
};
enum TOnePoleFilterType : int32_t { opfLowPass = 0, opfHighPass = 1 };

class TdspIIRFilter {
  public:
    // The unity filter: a0 = 1, the rest 0, a clear state, second order.
    TdspIIRFilter();
    virtual ~TdspIIRFilter() = default;

    // The state only; the coefficients stay.
    void clear();
    // TabA := [a0, a1, a2], TabB := [-1, b1, b2] in double; every design ends with it.
    void FillTabs();
    TFilterCoeffs Coeffs() const { return {a0, a1, a2, b1, b2}; }
    void SetCoeffs(const TFilterCoeffs& C);

    // Filters Size samples of pin into pout (nothing for Size <= 0) with
    // gainCoeff applied to the output; 1e-10 is added to a working copy of
    // the first sample, never to pin, which may be lent. pin and pout may
    // be the same block. Real-time safe.
    void Process(const float* pin, float* pout, float gainCoeff, int32_t size);
    void ProcessPascal1Pole(const float* pin, float* pout, float gainCoeff, int32_t size);
    void Process2Pole(const float* pin, float* pout, float gainCoeff, int32_t size);
    // The second-order recursion over pin itself, without gain. Real-time safe.
    void Process2PoleInPlace(float* pin, int32_t size);
    // Process2Pole with the scaled output added to pout instead of stored,
    // for filters whose outputs are summed. Real-time safe.
    void Process2PoleAdd(const float* pin, float* pout, float gainCoeff, int32_t size);

    // The linear magnitude at f Hz at the engine rate, from TabA and TabB.
    float MagnitudeCalc(float f) const;

    static constexpr int32_t TabLength = 3;
    double TabB[TabLength] = {-1, 0, 0}; // denominator for the magnitude
    double TabA[TabLength] = {1, 0, 0};  // numerator for the magnitude
    float a0 = 1, a1 = 0, a2 = 0;
    float b0 = 0; // never used: the leading denominator term is TabB's fixed -1
    float b1 = 0, b2 = 0;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    bool TwoPoles = true;
};

class TdspCookFilter : public TdspIIRFilter {
  public:
    // Designs the type Typ (TCookFilterType) at f Hz with quality q and gain
    // gaindb (shelves and peaking only); the state stays. Another type
    // number leaves the coefficients as they were.
    void CalcFilterCoeffs(int32_t typ, float f, float q, float gaindb);

    float deno = 0, alpha = 0, beta = 0, AmpCoeff = 1, sn = 0, cs = 0, omega = 0;
};

class TdspOnePoleFilter : public TdspIIRFilter {
  public:
    TdspOnePoleFilter() { TwoPoles = false; }
    // Designs a low pass (0) or high pass (1) at f Hz; another type number
    // leaves the coefficients as they were.
    void CalcFilterCoeffs(int32_t typ, float f);
};

} // namespace tarvo::dsp
