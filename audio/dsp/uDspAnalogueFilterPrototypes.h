#pragma once
// Continuous-time (s-domain) filters: second-order sections for the equaliser
// shapes with gain, bandwidth and centre frequency, two shape sections that
// morph from low-pass through shelves and peak to high-pass, and the fixed A,
// B, C and D weighting curves. A prototype answers its complex response at a
// frequency in Hz; a second-order section also hands its numerator and
// denominator to the bilinear biquad (uDspFilterBilinear.h).
//
// A section's transfer function is (N0 + N1·s + N2·s²) / (D0 + D1·s + D2·s²)
// with s = i·f/Frequency. A new section answers 1 until a parameter changes.
// Nothing here runs on the audio thread.
#include "audio/dsp/uDspClasses.h"
#include "audio/dsp/uDspComplex.h"

#include <cstdint>
#include <memory>

namespace tarvo::dsp {

class TCustomAnalogueFilterPrototype : public TPersistent {
  public:
    virtual TComplex64 Complex64(double Frequency) = 0;
    TComplex32 Complex32(float Frequency);
    double Magnitude(double Frequency);
    // 10·log10(|H|²).
    double Magnitude_dB(double Frequency);
    virtual double Phase(double Frequency);

  protected:
    virtual void CalculateCoefficients() = 0;
};

// Declares an order query and setter without implementation; no class uses it.
class TCustomVariableOrderAnalogueFilterPrototype : public TCustomAnalogueFilterPrototype {
  public:
    virtual double GetOrder() = 0;
    virtual void SetOrder(double Value) = 0;
};

class TCustomIntegerOrderAnalogueFilterPrototype : public TCustomAnalogueFilterPrototype {
  public:
    virtual int32_t GetOrder() = 0;
    virtual void SetOrder(int32_t Value) = 0;
};

class TCustomAnalogueArbitraryIntegerOrderFilterPrototype
    : public TCustomIntegerOrderAnalogueFilterPrototype {
  public:
    int32_t GetOrder() override { return FOrder; }
    void SetOrder(int32_t Value) override;

  protected:
    virtual void OrderChanged() { CalculateCoefficients(); }
    int32_t FOrder = 0;
};

class TCustomBiquadAnalogueFilterPrototype;
// How a second-order section is created from its class.
struct TAnaloguePrototypeClassInfo {
    const char* ClassName;
    std::unique_ptr<TCustomBiquadAnalogueFilterPrototype> (*Create)();
};
using TBiquadAnalogueFilterPrototypeClass = const TAnaloguePrototypeClassInfo*;

class TCustomBiquadAnalogueFilterPrototype : public TCustomIntegerOrderAnalogueFilterPrototype {
  public:
    TComplex64 Complex64(double Frequency) override;
    int32_t GetOrder() override { return 2; }
    // Raises "The order of a biquad filter can not be changed".
    void SetOrder(int32_t Value) override;
    // The class this object was created from.
    virtual TBiquadAnalogueFilterPrototypeClass Class() const = 0;

    double Gain() const { return FGain; }
    void SetGain(double Value);
    double Bandwidth() const { return FBandwidth; }
    void SetBandwidth(double Value);
    double Frequency() const { return FFrequency; }
    // Values below 1e-10 Hz become 1e-10 (the response divides by it).
    void SetFrequency(double Value);
    double Alpha() const { return FAlpha; }
    double GainFactor() const { return FGainFactor; }

    // N[Index] and D[Index] for Index 0..2, else "Index out of bounds".
    double GetNominator(int32_t Index) const;
    double GetDenominator(int32_t Index) const;

  protected:
    // The bilinear biquad makes a new prototype compute its section at once.
    friend class TBilinearTransformedBiquadIIRFilter;
    void AssignTo(TPersistent& Dest) const override;
    void CalculateAlpha();
    virtual void BandwidthChanged();
    virtual void FrequencyChanged() { CalculateCoefficients(); }
    virtual void GainChanged();
    void SetSection(double N0, double N1, double N2, double D0, double D1, double D2);

    double FNominator[3] = {1, 0, 0};
    double FDenominator[3] = {1, 0, 0};
    double FGain = 0;
    double FBandwidth = 1;
    double FFrequency = 1000;
    double FAlpha = 0.70710678118654752; // 2·sinh(ln 2 / 2)
    double FGainFactor = 1;              // 10^(Gain/40)
};

// One concrete section per law of the table in the source file.
template <int Law> class TAnalogueSectionPrototype : public TCustomBiquadAnalogueFilterPrototype {
  public:
    static const TAnaloguePrototypeClassInfo ClassInfo;
    TBiquadAnalogueFilterPrototypeClass Class() const override { return &ClassInfo; }

  protected:
    void CalculateCoefficients() override;
};

extern template class TAnalogueSectionPrototype<0>;
extern template class TAnalogueSectionPrototype<1>;
extern template class TAnalogueSectionPrototype<2>;
extern template class TAnalogueSectionPrototype<3>;
extern template class TAnalogueSectionPrototype<4>;
extern template class TAnalogueSectionPrototype<5>;
extern template class TAnalogueSectionPrototype<6>;
extern template class TAnalogueSectionPrototype<7>;
extern template class TAnalogueSectionPrototype<8>;
extern template class TAnalogueSectionPrototype<9>;
extern template class TAnalogueSectionPrototype<10>;
extern template class TAnalogueSectionPrototype<11>;

using TAnalogueLowpassFilterPrototype = TAnalogueSectionPrototype<0>;
using TAnalogueHighpassFilterPrototype = TAnalogueSectionPrototype<1>;
using TAnalogueBandpassFilterPrototype = TAnalogueSectionPrototype<2>;
using TAnalogueAllpassFilterPrototype = TAnalogueSectionPrototype<3>;
// Ignores the gain.
using TAnalogueNotchFilterPrototype = TAnalogueSectionPrototype<4>;
using TAnaloguePeakFilterPrototype = TAnalogueSectionPrototype<5>;
using TAnalogueLowshelfFilterPrototype = TAnalogueSectionPrototype<6>;
using TAnalogueHighshelfFilterPrototype = TAnalogueSectionPrototype<7>;
using TAnalogueLowshelfAFilterPrototype = TAnalogueSectionPrototype<8>;
using TAnalogueHighshelfAFilterPrototype = TAnalogueSectionPrototype<9>;
using TAnalogueLowshelfBFilterPrototype = TAnalogueSectionPrototype<10>;
using TAnalogueHighshelfBFilterPrototype = TAnalogueSectionPrototype<11>;

class TCustomAnalogueShapeFilterPrototype : public TCustomBiquadAnalogueFilterPrototype {
  public:
    double Shape() const { return FShape; }
    void SetShape(double Value);

  protected:
    virtual void ShapeChanged() { CalculateCoefficients(); }
    double FShape = 0;
};

// Powers of the gain factor by |Shape|; uses the bandwidth itself, not alpha.
class TAnalogueSimpleShapeFilterPrototype : public TCustomAnalogueShapeFilterPrototype {
  public:
    static const TAnaloguePrototypeClassInfo ClassInfo;
    TBiquadAnalogueFilterPrototypeClass Class() const override { return &ClassInfo; }

  protected:
    void CalculateCoefficients() override;
};

// Low-pass (-4), low shelf B, low shelf, low shelf A, peak (0), high shelf A,
// high shelf, high shelf B, high-pass (4), continuous in between.
class TAnalogueShapeFilterPrototype : public TCustomAnalogueShapeFilterPrototype {
  public:
    static const TAnaloguePrototypeClassInfo ClassInfo;
    TBiquadAnalogueFilterPrototypeClass Class() const override { return &ClassInfo; }

  protected:
    void CalculateCoefficients() override;
};

// The fixed curves; their argument is the frequency in Hz.
class TCustomAnalogueWeightingFilterPrototype : public TCustomIntegerOrderAnalogueFilterPrototype {
  public:
    // Raises "The order of a biquad filter can not be changed".
    void SetOrder(int32_t Value) override;

  protected:
    void CalculateCoefficients() override {}
};

class TAnalogueAWeightingFilterPrototype : public TCustomAnalogueWeightingFilterPrototype {
  public:
    TComplex64 Complex64(double Frequency) override;
    int32_t GetOrder() override { return 6; }
};
class TAnalogueBWeightingFilterPrototype : public TCustomAnalogueWeightingFilterPrototype {
  public:
    TComplex64 Complex64(double Frequency) override;
    int32_t GetOrder() override { return 5; }
};
class TAnalogueCWeightingFilterPrototype : public TCustomAnalogueWeightingFilterPrototype {
  public:
    TComplex64 Complex64(double Frequency) override;
    int32_t GetOrder() override { return 4; }
};
class TAnalogueDWeightingFilterPrototype : public TCustomAnalogueWeightingFilterPrototype {
  public:
    TComplex64 Complex64(double Frequency) override;
    int32_t GetOrder() override { return 4; }
};

} // namespace tarvo::dsp
