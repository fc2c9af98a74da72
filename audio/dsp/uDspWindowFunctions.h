#pragma once
// Window functions applied in place to a block, typically an analysis frame
// before an FFT. A window has a length L, a start S in the block (taken
// modulo the block), a one-sided or symmetric slope, a flat Tukey share, the
// Bartlett end-point convention and an inverted placement that centres it on
// the block seam. Every block routine follows one frame: a window longer than
// the block is shortened to it for good, the slopes are applied circularly,
// the samples outside the window are cleared, and the two correction values
// (sum of the values, and Sqrt(E / sum of their squares)) are kept.
//
// Windows are created through their class (TWindowFunctionClass). The slope
// values follow the library's own recurrences, odd places included (the
// Hanning slopes start one step inside the edge, so their last two values
// repeat); these are the expected values, not those of textbook formulas.
//
// Threads: no lock. One owner uses a window from one thread at a time; since
// a block routine may lower Length and always writes the correction values,
// the owner serialises parameter changes with processing. Block routines are
// real-time safe.
#include "audio/dsp/uDspClasses.h"
#include "audio/dsp/uDspWindowing.h"

#include <memory>
#include <string>

namespace tarvo::dsp {

enum class TWindowSlope : uint8_t { wsLeft = 0, wsSymmetric = 1, wsRight = 2 };

class TCustomWindowFunction;
// A class reference: its name and its constructor.
struct TWindowFunctionClassInfo {
    const char* ClassName;
    std::unique_ptr<TCustomWindowFunction> (*Create)();
    std::string (*GetWindowFunctionName)();
};
using TWindowFunctionClass = const TWindowFunctionClassInfo*;

class TCustomWindowFunction : public TDspPersistent {
  public:
    ~TCustomWindowFunction() override = default;

    int32_t Start() const { return FStart; }
    void SetStart(int32_t Value);
    int32_t Length() const { return FLength; }
    // A negative length becomes 0.
    void SetLength(int32_t Value);
    bool ZeroDC() const { return FZeroDC; }
    void SetZeroDC(bool Value) { FZeroDC = Value; }
    float Tukey() const { return FTukey; }
    // Clamped to 0 … 100 percent.
    void SetTukey(float Value);
    bool Bartlett() const { return FBartlett; }
    void SetBartlett(bool Value);
    TWindowSlope Slope() const { return FWinSlope; }
    void SetSlope(TWindowSlope Value);
    bool Invert() const { return FInvert; }
    void SetInvert(bool Value) { FInvert = Value; }

    // The sum of the last block's window values (1 for each untouched sample);
    // before any block, computed once from the slope values alone.
    double SpectrumCorrectionFaktor() { return GetSpectrumCorrectionFaktor(); }
    double CoherentGain() { return GetCoherentGain(); }
    float SideLobe() const { return static_cast<float>(FSidelobe); }
    float Bandwidth() const { return static_cast<float>(FBandwidth); }
    float FirstMinimum() const { return static_cast<float>(FFirstMinimum); }

    // The derived slope geometry: E, r and R.
    double EffectiveLength() const { return FEffLength; }
    double EffectiveLengthReciprocal() const { return FEffLengthReci; }
    int32_t EffectiveLengthRounded() const { return FEffLengthRnd; }

    // Window value at position x (0 at the edge, 1 at the peak).
    virtual double GetWindowValue(double X) const;
    // In place over SampleCount samples. Real-time safe.
    virtual void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount);
    virtual void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount);
    // Sets the correction values for the current settings (allocates).
    void CalculateWindowInfo();
    virtual std::string WindowFunctionName() const;

  protected:
    TCustomWindowFunction();
    void AssignTo(TPersistent& Dest) const override;
    double GetSpectrumCorrectionFaktor();
    double GetCoherentGain() { return FSpkCorFakSq; }
    virtual void CalculateEffectiveLength();

    // The block frame, steps shared by every window.
    // Steps 1 and 2: false when there is nothing to do.
    bool BeginBlock(int32_t N);
    // Step 3: the bounds i0 and i1, wrapped into the block. InvertShift moves
    // the inverted first index one further down (the raised-cosine windows).
    void Bounds(int32_t N, int32_t InvertShift, bool Invert, int32_t& i0, int32_t& i1) const;
    // Steps 6, 7, 9 from the slope sums, and the zero fill of step 8.
    template <typename F> void FinishBlock(F* Data, int32_t N, int32_t i0, int32_t i1, double S1, double S2);

    double FBandwidth = 0;
    bool FBartlett = true;
    double FEffLength = 0;
    double FEffLengthReci = 0;
    int32_t FEffLengthRnd = 0;
    double FFirstMinimum = 0;
    bool FInvert = false;
    int32_t FLength = 0;
    double FSidelobe = 0;
    double FSpkCorFak = -1.0;
    double FSpkCorFakSq = 0;
    int32_t FStart = 0;
    float FTukey = 0;
    TWindowSlope FWinSlope = TWindowSlope::wsSymmetric;
    bool FZeroDC = false;
};

// Windows evaluated sample by sample through GetWindowValue.
class TWindowFunctionCustomFactor : public TCustomWindowFunction {
  public:
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;

  private:
    template <typename F> void Process(F* Data, int32_t N);
};

class TWindowFunctionWithParameter : public TWindowFunctionCustomFactor {
  public:
    float Alpha() const { return FAlpha; }
    void SetAlpha(float Value);

  protected:
    void AlphaChanged() {}
    float FAlpha = 0;
};

class TWindowFunctionLanczos final : public TWindowFunctionWithParameter {
  public:
    static const TWindowFunctionClassInfo ClassInfo;
    TWindowFunctionLanczos();
    double GetWindowValue(double X) const override;
    std::string WindowFunctionName() const override { return "Lanczos"; }

  protected:
    void AssignTo(TPersistent& Dest) const override;
};

class TWindowFunctionRectangle final : public TCustomWindowFunction {
  public:
    static const TWindowFunctionClassInfo ClassInfo;
    TWindowFunctionRectangle();
    double GetWindowValue(double) const override { return 1; }
    std::string WindowFunctionName() const override { return "Rectangle"; }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;

  private:
    template <typename F> void Process(F* Data, int32_t N);
};

class TWindowFunctionTriangle final : public TCustomWindowFunction {
  public:
    static const TWindowFunctionClassInfo ClassInfo;
    TWindowFunctionTriangle();
    double GetWindowValue(double X) const override { return X; }
    std::string WindowFunctionName() const override { return "Triangle"; }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;

  protected:
    void CalculateEffectiveLength() override;

  private:
    template <typename F> void Process(F* Data, int32_t N);
};

class TWindowFunctionCosine final : public TCustomWindowFunction {
  public:
    static const TWindowFunctionClassInfo ClassInfo;
    TWindowFunctionCosine();
    double GetWindowValue(double X) const override;
    std::string WindowFunctionName() const override { return "Cosine"; }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;

  private:
    template <typename F> void Process(F* Data, int32_t N);
};

class TWindowFunctionHanning final : public TCustomWindowFunction {
  public:
    static const TWindowFunctionClassInfo ClassInfo;
    TWindowFunctionHanning();
    double GetWindowValue(double X) const override;
    std::string WindowFunctionName() const override { return "Hanning"; }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;

  private:
    template <typename F> void Process(F* Data, int32_t N);
};

// Windows whose value is a polynomial in cos(π·x) of 2 … 11 terms.
class TWindowFunctionCosineTerm : public TCustomWindowFunction {
  public:
    int32_t CosineTerms() const { return FCosineTerms; }
    // Clamped to 2 … 11; selects the routines of that term count.
    void SetCosineTerms(int32_t Value);
    double GetWindowValue(double X) const override;
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;

  protected:
    // Only the subclasses with a coefficient table are created.
    TWindowFunctionCosineTerm() = default;
    void AssignTo(TPersistent& Dest) const override;

    int32_t FCosineTerms = 0;
    TCosForwardLoop32 FCosFwdLoop32 = nullptr;
    TCosForwardLoop64 FCosFwdLoop64 = nullptr;
    TCosSymmetricLoop32 FCosSymLoop32 = nullptr;
    TCosSymmetricLoop64 FCosSymLoop64 = nullptr;
    const double* FCoefPointer = nullptr; // constant table of the class, not owned

  private:
    template <typename F> void Process(F* Data, int32_t N);
};

class TWindowFunctionHamming final : public TWindowFunctionCosineTerm {
  public:
    static const TWindowFunctionClassInfo ClassInfo;
    TWindowFunctionHamming();
    std::string WindowFunctionName() const override { return "Hamming"; }
};

class TWindowFunctionBlackman final : public TWindowFunctionCosineTerm {
  public:
    static const TWindowFunctionClassInfo ClassInfo;
    TWindowFunctionBlackman();
    std::string WindowFunctionName() const override { return "Blackman"; }
};

class TWindowFunctionWelch final : public TCustomWindowFunction {
  public:
    static const TWindowFunctionClassInfo ClassInfo;
    TWindowFunctionWelch();
    double GetWindowValue(double X) const override { return 2 * X - X * X; }
    std::string WindowFunctionName() const override { return "Welch"; }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;

  private:
    template <typename F> void Process(F* Data, int32_t N);
};

// The window classes, for choosers.
const std::vector<TWindowFunctionClass>& WindowFunctionClasses();

} // namespace tarvo::dsp
