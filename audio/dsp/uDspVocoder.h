#pragma once
// Channel vocoders: the input (the voice) is split into 22 bands, each band's
// level followed by an envelope with its own attack and release, and the
// carrier, through one band-pass per band scaled by that band's envelope,
// rebuilds the output. Sample by sample in 32-bit floats.
//
// TVocoder analyses with Chebyshev pairs (the low-passes form one chain from
// the top band down; each band's high-pass takes the chain after its own
// low-pass) and synthesises with biquad band-passes. A band whose analysis
// lies at or above half the sample rate (rates below about 17.4 kHz) is
// bypassed and silent. A non-finite result clears every state, so one bad
// sample does not silence the channel for good.
//
// TBarkScaleVocoder measures and rebuilds the critical bands of the Bark
// scale themselves (below).
//
// ProcessSample is real-time safe (see uDspTypes.h); setters recompute at
// once and are for the control side.
#include "audio/dsp/uDspClasses.h"
#include "audio/dsp/uDspFilterBasics.h"
#include "audio/dsp/uDspFilterChebyshevType1.h"

#include <array>
#include <cstdint>

namespace tarvo::dsp {

inline constexpr int32_t VocoderBands = 22;
// The critical-band edges of the Bark scale, ascending (Hz).
inline constexpr float VocoderBandFrequencies[VocoderBands] = {100,  200,  300,  400,  510,  630,  770,  920,
                                                               1080, 1270, 1480, 1720, 2000, 2320, 2700, 3150,
                                                               3700, 4400, 5300, 6400, 7700, 9500};
// 2^(1/8): the analysis pair's edges lie this far either side of a band.
inline constexpr float VocoderBandEdgeRatio = 1.0905077457427979f;

class TCustomVocoder : public TDspSampleRatePersistent {
  public:
    TCustomVocoder();

    // Mix levels (TVocoder does not use them).
    float InputLevel() const { return FVolFactors[0]; }
    void SetInputLevel(float Value) { FVolFactors[0] = Value; }
    float SynthLevel() const { return FVolFactors[1]; }
    void SetSynthLevel(float Value) { FVolFactors[1] = Value; }
    float VocoderLevel() const { return FVolFactors[2]; }
    void SetVocoderLevel(float Value) { FVolFactors[2] = Value; }

    // Milliseconds; 0 is instant.
    float Attack() const { return FAttack; }
    void SetAttack(float Value);
    float Release() const { return FRelease; }
    void SetRelease(float Value);
    float AttackFactor() const { return FAttackFactor; }
    float ReleaseFactor() const { return FReleaseFactor; }

    // One input and one carrier sample in, one sample out. Real-time safe.
    virtual float ProcessSample(float Input, float Carrier) = 0;

  protected:
    void SampleRateChanged() override;
    void AttackChanged();
    void ReleaseChanged();
    void CalculateAttackFactor();
    void CalculateReleaseFactor();
    // The envelope step towards |y|.
    float Follow(float Peak, float y) const {
        const float a = y < 0 ? -y : y;
        return a > Peak ? float(Peak + (a - Peak) * FAttackFactor) : float(a + (Peak - a) * FReleaseFactor);
    }

    float FVolFactors[3] = {0, 0, 0};
    float FAttack = 0.5f;
    float FAttackFactor = 0;
    float FRelease = 2.0f;
    float FReleaseFactor = 0;
};

struct TVocoderBand {
    TChebyshev1LowpassFilter AnalysisLowpass{6};
    TChebyshev1HighpassFilter AnalysisHighpass{6};
    float Peak = 0; // the band's envelope
    int32_t DownsampleFactor = 0;
    bool Active = true; // false: at or above half the sample rate, bypassed
};

class TVocoder : public TCustomVocoder {
  public:
    TVocoder();

    // Octaves; kept across sample-rate changes once set (0.707 until then).
    float SynthesisBandwidth() const { return FSynthesisBW; }
    void SetSynthesisBandwidth(float Value);
    // The order of each band's band-pass pair: even, at least 2.
    int32_t AnalysisOrder() const { return FAnalysisOrder; }
    void SetAnalysisOrder(int32_t Value);

    float ProcessSample(float Input, float Carrier) override;

    // Band i lies at VocoderBandFrequencies[21 - i]: band 0 is the top one.
    static float BandFrequency(int32_t Band) { return VocoderBandFrequencies[VocoderBands - 1 - Band]; }
    // The bands' filters, for their response queries (which are not const);
    // their settings are the vocoder's.
    TVocoderBand& Band(int32_t Index) { return FVocoderBands[size_t(Index)]; }
    TBasicBandpassFilter& SynthesisFilter(int32_t Index) { return FSynthesisFilters[size_t(Index)]; }

  protected:
    void SampleRateChanged() override;
    virtual void AnalysisOrderChanged();
    virtual void SynthesisBandwidthChanged();
    virtual void UpdateFilters();
    void ClearStates();

    bool initialized = false;
    bool FSynthesisBWSet = false;
    float FSynthesisBW = 0;
    int32_t FAnalysisOrder = 0;
    std::array<TVocoderBand, VocoderBands> FVocoderBands;
    std::array<TBasicBandpassFilter, VocoderBands> FSynthesisFilters;
    int32_t FDownSampler = 0;
    int32_t FDownSampleMax = 0;
};

// Biquad band-passes of 0.707 octaves for analysis and synthesis, mixed with
// the carrier and the input by the three levels.
class TSimpleThirdOctaveVocoder : public TCustomVocoder {
  public:
    TSimpleThirdOctaveVocoder();

    float SynthesisBandwidth() const { return FSynthesisBW; }
    void SetSynthesisBandwidth(float Value);

    float ProcessSample(float Input, float Carrier) override;

  protected:
    void SampleRateChanged() override;
    virtual void SynthesisBandwidthChanged();

    float FSynthesisBW = 0;
    std::array<float, VocoderBands> FAnalysisPeak{};
    std::array<TBasicBandpassFilter, VocoderBands> FAnalysisFilters;
    std::array<TBasicBandpassFilter, VocoderBands> FSynthesisFilters;
};

struct TBarkScaleBand {
    TChebyshev1LowpassFilter AnalysisLowpass{4};
    TChebyshev1HighpassFilter AnalysisHighpass{4};
    float Peak = 0; // the band's envelope
    int32_t DownsampleFactor = 1;
    TChebyshev1LowpassFilter SynthesisLowpass{4};
    TChebyshev1HighpassFilter SynthesisHighpass{4};
    bool Active = true; // false: its lower edge at or above half the sample rate
};

// The critical bands of the Bark scale: band i spans VocoderBandFrequencies[i]
// up to the next edge (the last one up to half the sample rate, or 15.5 kHz
// when that is higher), analysed and synthesised alike by a high-pass at its
// lower edge followed by a low-pass at its upper edge (Chebyshev filters of
// order 4, 0.1 dB ripple), so the carrier is shaped by the very bands the
// input was measured in. Every band runs at the full rate: a band filtered at
// a decimated rate would need the carrier resampled to match, and the bands
// are cheap enough without it (DownsampleFactor is 1). The result mixes the
// vocoded bands, the carrier and the input by the three levels. A non-finite
// result clears every state.
class TBarkScaleVocoder : public TCustomVocoder {
  public:
    TBarkScaleVocoder();

    // Kept and reported only: the bands' own edges set their widths.
    float SynthesisBandwidth() const { return FSynthesisBW; }
    void SetSynthesisBandwidth(float Value);
    // Twice the order of each band's analysis filters: even, at least 2 (8 after creation).
    int32_t AnalysisOrder() const { return FAnalysisOrder; }
    void SetAnalysisOrder(int32_t Value);
    float TransitionBandwidth() const { return FTransitionBandwidth; }

    float ProcessSample(float Input, float Carrier) override;

    TBarkScaleBand& Band(int32_t Index) { return FBands[size_t(Index)]; }
    // The band's upper edge at the current rate.
    float UpperEdge(int32_t Band) const;

  protected:
    void SampleRateChanged() override;
    virtual void AnalysisOrderChanged();
    virtual void SynthesisBandwidthChanged();
    virtual void UpdateFilters();
    void ClearStates();

    float FSynthesisBW = 0;
    int32_t FAnalysisOrder = 8;
    std::array<TBarkScaleBand, VocoderBands> FBands;
    int32_t FDownSampler = 0;
    int32_t FDownSampleMax = 1;
    float FTransitionBandwidth = 0.1f;
};

} // namespace tarvo::dsp
