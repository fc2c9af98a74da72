/*
 * Three vocoders that impose the spectral envelope of Input on Carrier. Each splits Input into
 * bands, follows every usable band's level in a peak value, scales Carrier by that peak, filters
 * the product to the band and sums the bands. They differ in the split: TVocoder passes one signal
 * down a chain of low-passes, while the other two filter Input separately for each band. The
 * filters and peaks carry state from sample to sample, so a sum that is not finite clears them and
 * yields one zero sample.
 */
#include "audio/dsp/uDspVocoder.h"

#include "audio/dsp/uDspMath.h"

#include <algorithm>
#include <cmath>

namespace tarvo::dsp {

namespace {
constexpr double SynthesisBandwidthDefault = 0.707;

// 2^(−1 / (Ms · 0.001 · Rate)) with the fast 2^x.
float DecayPerSample(float Ms, double Rate) {
    // Ms · 0.001 · Rate is the time in samples, over which the repeated factor halves a value: 10
    // ms at 48 kHz is 480 samples, so 2^(-1/480), about 0.99856. A time of 0 would divide by zero;
    // the callers handle it first.
    return FastPower2(float(-1 / (Ms * 0.001 * Rate)));
}

// The filters' own sample routines, without a virtual call each.
inline float Lowpass(TChebyshev1LowpassFilter& F, float x) {
    return float(F.TCustomChebyshev1LowpassFilter::ProcessSample64(double(x)));
}
inline float Highpass(TChebyshev1HighpassFilter& F, float x) {
    return float(F.TCustomChebyshev1HighpassFilter::ProcessSample64(double(x)));
}
inline float Bandpass(TBasicBandpassFilter& F, float x) {
    return F.TCustomBiquadIIRFilter::ProcessSample32(x);
}

// An analysis order as the vocoders keep it: even, at least 2.
int32_t EvenOrder(int32_t Value) {
    // Clearing the lowest bit rounds down, so 7 becomes 6; 1, 0 and negative values become 2.
    return Value < 2 ? 2 : Value & ~1;
}

// Each band's analysis pair takes half the order.
template <class TBands> void SetAnalysisOrders(TBands& ABands, int32_t AOrder) {
    for (auto& b : ABands) {
        // Order 6 gives each filter 3, and the least order 2 gives each 1, so neither is ever left
        // with order 0.
        b.AnalysisLowpass.SetOrder(uint32_t(AOrder / 2));
        b.AnalysisHighpass.SetOrder(uint32_t(AOrder / 2));
    }
}

} // namespace

// TCustomVocoder

TCustomVocoder::TCustomVocoder() {
    CalculateAttackFactor();
    CalculateReleaseFactor();
}

void TCustomVocoder::SetAttack(float Value) {
    // NaN differs from every number, itself included, so the first test alone would let it into
    // the factor.
    if (FAttack != Value && !std::isnan(Value)) {
        FAttack = Value;
        AttackChanged();
    }
}

void TCustomVocoder::SetRelease(float Value) {
    if (FRelease != Value && !std::isnan(Value)) {
        FRelease = Value;
        ReleaseChanged();
    }
}

void TCustomVocoder::AttackChanged() {
    CalculateAttackFactor();
    Changed();
}

void TCustomVocoder::ReleaseChanged() {
    CalculateReleaseFactor();
    Changed();
}

// An attack of 0 is instant: the factor the formula tends to.
void TCustomVocoder::CalculateAttackFactor() {
    // The complement of the decay: 10 ms at 48 kHz gives about 0.00144, where the same release
    // time gives 0.99856.
    FAttackFactor = FAttack == 0 ? 1.0f : 1 - DecayPerSample(FAttack, FSampleRate);
}

void TCustomVocoder::CalculateReleaseFactor() {
    FReleaseFactor = FRelease == 0 ? 0.0f : DecayPerSample(FRelease, FSampleRate);
}

// The times are in milliseconds but the factors count per sample, so a new rate changes both.
void TCustomVocoder::SampleRateChanged() {
    CalculateAttackFactor();
    CalculateReleaseFactor();
    Changed();
}

// TVocoder

TVocoder::TVocoder() {
    // Must come first: UpdateFilters returns at once while this is false.
    initialized = true;
    UpdateFilters();
}

void TVocoder::UpdateFilters() {
    if (!initialized) return;
    const double rate = FSampleRate, nyquist = rate / 2;
    // Until a bandwidth has been set, the default stands in for the field, whatever the field
    // holds.
    const double bw = FSynthesisBWSet ? double(FSynthesisBW) : SynthesisBandwidthDefault;
    for (int32_t i = 0; i < VocoderBands; ++i) {
        TVocoderBand& b = FVocoderBands[size_t(i)];
        const float f = BandFrequency(i);
        b.AnalysisLowpass.SetSampleRate(rate);
        float fL = f * VocoderBandEdgeRatio;
        // A band that straddles half the rate keeps its lower part: only its upper edge is pulled
        // down.
        if (fL > nyquist) fL = float(nyquist);
        b.AnalysisLowpass.SetFilterValues(fL, 0, 0.1f);
        b.AnalysisHighpass.SetSampleRate(rate);
        const float fH = f / VocoderBandEdgeRatio;
        b.AnalysisHighpass.SetFilterValues(fH, 0, 0.1f);
        b.DownsampleFactor = 0;
        // A band whose lower edge reaches half the rate has nothing left to pass, and
        // ProcessSample skips it; at 32 kHz that is an edge of 16 kHz or more.
        b.Active = fH < nyquist;
        // A skipped band's peak is no longer updated, so an old level would sound again if a later
        // rate brought the band back.
        if (!b.Active) b.Peak = 0;
        TBasicBandpassFilter& s = FSynthesisFilters[size_t(i)];
        s.SetSampleRate(rate);
        s.SetGain(0);
        s.SetBandwidth(bw);
        s.SetFrequency(double(f));
    }
    FDownSampleMax = 0;
}

void TVocoder::SampleRateChanged() {
    TCustomVocoder::SampleRateChanged();
    UpdateFilters();
}

void TVocoder::SetAnalysisOrder(int32_t Value) {
    // Compared after rounding, so asking for 7 while the order is 6 changes nothing.
    const int32_t v = EvenOrder(Value);
    if (v != FAnalysisOrder) {
        FAnalysisOrder = v;
        AnalysisOrderChanged();
    }
}

void TVocoder::AnalysisOrderChanged() {
    SetAnalysisOrders(FVocoderBands, FAnalysisOrder);
    Changed();
}

void TVocoder::SetSynthesisBandwidth(float Value) {
    if (FSynthesisBW != Value && !std::isnan(Value)) {
        FSynthesisBW = Value;
        // Makes later calls of UpdateFilters, as after a rate change, keep this bandwidth instead
        // of returning to the default.
        FSynthesisBWSet = true;
        SynthesisBandwidthChanged();
    }
}

void TVocoder::SynthesisBandwidthChanged() {
    for (TBasicBandpassFilter& s : FSynthesisFilters)
        s.SetBandwidth(double(FSynthesisBW));
    Changed();
}

void TVocoder::ClearStates() {
    for (TVocoderBand& b : FVocoderBands) {
        b.AnalysisLowpass.ResetStates();
        b.AnalysisHighpass.ResetStates();
        b.Peak = 0;
    }
    for (TBasicBandpassFilter& s : FSynthesisFilters)
        s.ResetStates();
}

float TVocoder::ProcessSample(float Input, float Carrier) {
    float x = Input;
    for (TVocoderBand& b : FVocoderBands) {
        if (!b.Active) continue;
        // x runs on from band to band: each low-pass gets what the active one before it let
        // through, so the order of the bands matters. The high-pass output goes to the follower
        // alone and leaves x as it is.
        x = Lowpass(b.AnalysisLowpass, x);
        b.Peak = Follow(b.Peak, Highpass(b.AnalysisHighpass, x));
    }
    float s = 0;
    for (int32_t i = 0; i < VocoderBands; ++i) {
        const TVocoderBand& b = FVocoderBands[size_t(i)];
        // The peak scales the carrier ahead of the filter, so the sidebands that a moving peak
        // creates are confined to the band as well.
        if (b.Active) s += Bandpass(FSynthesisFilters[size_t(i)], Carrier * b.Peak);
    }
    // One test on the sum covers every band, since a NaN or infinity in any term survives the
    // addition. Left in the recursive filters it would spoil the following samples too.
    if (!std::isfinite(s)) {
        ClearStates();
        return 0;
    }
    return 5.0f * s;
}

// TSimpleThirdOctaveVocoder

TSimpleThirdOctaveVocoder::TSimpleThirdOctaveVocoder() {
    // Analysis and synthesis filters start with the same design, so a band is measured where it is
    // played back. A later bandwidth change reaches the synthesis side only.
    for (int32_t i = 0; i < VocoderBands; ++i)
        for (TBasicBandpassFilter* f : {&FAnalysisFilters[size_t(i)], &FSynthesisFilters[size_t(i)]}) {
            f->SetSampleRate(FSampleRate);
            f->SetGain(0);
            f->SetBandwidth(SynthesisBandwidthDefault);
            f->SetFrequency(double(TVocoder::BandFrequency(i)));
        }
}

void TSimpleThirdOctaveVocoder::SampleRateChanged() {
    TCustomVocoder::SampleRateChanged();
    for (int32_t i = 0; i < VocoderBands; ++i) {
        FAnalysisFilters[size_t(i)].SetSampleRate(FSampleRate);
        FSynthesisFilters[size_t(i)].SetSampleRate(FSampleRate);
    }
}

void TSimpleThirdOctaveVocoder::SetSynthesisBandwidth(float Value) {
    if (FSynthesisBW != Value && !std::isnan(Value)) {
        FSynthesisBW = Value;
        SynthesisBandwidthChanged();
    }
}

void TSimpleThirdOctaveVocoder::SynthesisBandwidthChanged() {
    for (TBasicBandpassFilter& s : FSynthesisFilters)
        s.SetBandwidth(double(FSynthesisBW));
    Changed();
}

float TSimpleThirdOctaveVocoder::ProcessSample(float Input, float Carrier) {
    // The tiny offset keeps exact zeros out of the filters during silence. It lies above the
    // smallest normal single, about 1.2e-38, and is lost in rounding beside a sample of ordinary
    // size.
    for (int32_t i = 0; i < VocoderBands; ++i)
        FAnalysisPeak[size_t(i)] =
            Follow(FAnalysisPeak[size_t(i)], Bandpass(FAnalysisFilters[size_t(i)], Input + 1e-32f));
    float s = 0;
    for (int32_t i = 0; i < VocoderBands; ++i)
        s += Bandpass(FSynthesisFilters[size_t(i)], FAnalysisPeak[size_t(i)] * Carrier);
    if (!std::isfinite(s)) {
        for (int32_t i = 0; i < VocoderBands; ++i) {
            FAnalysisFilters[size_t(i)].ResetStates();
            FSynthesisFilters[size_t(i)].ResetStates();
            FAnalysisPeak[size_t(i)] = 0;
        }
        return 0;
    }
    // The carrier and the input are mixed in unfiltered, the input without the offset. After a
    // failed sum the whole mix is dropped for that sample.
    return VocoderLevel() * s + SynthLevel() * Carrier + InputLevel() * Input;
}

// TBarkScaleVocoder

TBarkScaleVocoder::TBarkScaleVocoder() {
    UpdateFilters();
}

float TBarkScaleVocoder::UpperEdge(int32_t Band) const {
    const float nyquist = float(FSampleRate / 2);
    // A band ends where the next begins; the last has no successor and ends at 15500.
    const float up = Band + 1 < VocoderBands ? VocoderBandFrequencies[size_t(Band + 1)] : 15500.0f;
    // Just below half the rate, where a low-pass can still be designed.
    return std::min(up, 0.95f * nyquist);
}

void TBarkScaleVocoder::UpdateFilters() {
    const double rate = FSampleRate;
    for (int32_t i = 0; i < VocoderBands; ++i) {
        TBarkScaleBand& b = FBands[size_t(i)];
        const float lo = VocoderBandFrequencies[size_t(i)], hi = UpperEdge(i);
        // At 22.05 kHz the cap is 0.95 · 11025 = 10473.75: a band starting at 9000 would end there
        // at the latest, and one starting at 12000 would be switched off.
        b.Active = lo < hi;
        b.DownsampleFactor = 1;
        if (!b.Active) b.Peak = 0;
        // Analysis and synthesis share their edges, so the carrier is cut to the range in which
        // the input was measured.
        for (TChebyshev1HighpassFilter* h : {&b.AnalysisHighpass, &b.SynthesisHighpass}) {
            h->SetSampleRate(rate);
            h->SetFilterValues(lo, 0, 0.1f);
        }
        for (TChebyshev1LowpassFilter* l : {&b.AnalysisLowpass, &b.SynthesisLowpass}) {
            l->SetSampleRate(rate);
            l->SetFilterValues(b.Active ? hi : lo, 0, 0.1f);
        }
    }
    FDownSampleMax = 1;
}

void TBarkScaleVocoder::SampleRateChanged() {
    TCustomVocoder::SampleRateChanged();
    UpdateFilters();
}

void TBarkScaleVocoder::SetAnalysisOrder(int32_t Value) {
    const int32_t v = EvenOrder(Value);
    if (v != FAnalysisOrder) {
        FAnalysisOrder = v;
        AnalysisOrderChanged();
    }
}

void TBarkScaleVocoder::AnalysisOrderChanged() {
    SetAnalysisOrders(FBands, FAnalysisOrder);
    Changed();
}

void TBarkScaleVocoder::SetSynthesisBandwidth(float Value) {
    if (FSynthesisBW != Value && !std::isnan(Value)) {
        FSynthesisBW = Value;
        SynthesisBandwidthChanged();
    }
}

void TBarkScaleVocoder::SynthesisBandwidthChanged() {
    Changed();
}

void TBarkScaleVocoder::ClearStates() {
    for (TBarkScaleBand& b : FBands) {
        b.AnalysisLowpass.ResetStates();
        b.AnalysisHighpass.ResetStates();
        b.SynthesisLowpass.ResetStates();
        b.SynthesisHighpass.ResetStates();
        b.Peak = 0;
    }
}

float TBarkScaleVocoder::ProcessSample(float Input, float Carrier) {
    float s = 0;
    for (TBarkScaleBand& b : FBands) {
        if (!b.Active) continue;
        // Every band starts again from Input, so unlike the chain in TVocoder a skipped band has
        // no effect on the others.
        const float y = Lowpass(b.AnalysisLowpass, Highpass(b.AnalysisHighpass, Input + 1e-32f));
        b.Peak = Follow(b.Peak, y);
        // The peak just updated is used at once, so the envelope reaches the carrier within the
        // same sample.
        s += Lowpass(b.SynthesisLowpass, Highpass(b.SynthesisHighpass, Carrier * b.Peak));
    }
    if (!std::isfinite(s)) {
        ClearStates();
        return 0;
    }
    return VocoderLevel() * s + SynthLevel() * Carrier + InputLevel() * Input;
}

} // namespace tarvo::dsp
