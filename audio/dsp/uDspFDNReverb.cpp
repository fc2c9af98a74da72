/*
 * Runs a mono or stereo signal through four recirculating delay lines and mixes the result with
 * the dry input. Parameter setters check a value and store it; where something derives from it, a
 * handler then recomputes line lengths, decay gain, filter frequencies or the input and output
 * vectors. Processing uses these derived values and reads the mix gains and switches directly.
 * Filter states and line contents carry over from one block to the next, so assignment copies them
 * along with the parameters.
 */
#include "audio/dsp/uDspFDNReverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace tarvo::dsp {

// TDampingFilter

void TDampingFilter::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    FilterBlock32<TDampingFilter>(*this, Data, SampleCount);
    // The state enters the next output, so a NaN or infinity left here would spread into later
    // blocks. It is checked once per block; samples already written to Data stay as they are.
    if (!std::isfinite(FState)) FState = 0;
}

void TDampingFilter::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    FilterBlock64<TDampingFilter>(*this, Data, SampleCount);
    if (!std::isfinite(FState)) FState = 0;
}

void TDampingFilter::CalculateCoefficients() {
    // With t as this tangent, b0 is t / (1 + t) and a1 is (1 - t) / (1 + t), so 2 * b0 equals 1 -
    // a1 and the gain at DC is 1. For FW0 = pi / 2, t is 1, b0 is 0.5 and a1 is 0, which averages
    // the current and the previous input.
    const double t = std::tan(0.5 * FW0);
    const double k = 1 / (t + 1);
    FCoeffs[0] = k * t;
    FCoeffs[1] = (1 - t) * k;
}

double TDampingFilter::MagnitudeSquared(double Frequency) {
    const double w = std::cos(static_cast<float>(2 * std::numbers::pi * Frequency * FSRR));
    const double b0 = FCoeffs[0], a1 = FCoeffs[1];
    // At w = -1 the numerator is 0; the added 1e-32 keeps the logarithm in MagnitudeLog10 finite.
    return std::fabs(b0 * b0 * (2 * w + 2) / (a1 * a1 + 1 - 2 * w * a1) + 1e-32);
}

double TDampingFilter::MagnitudeLog10(double Frequency) {
    return 20 * std::log10(MagnitudeSquared(Frequency));
}

double TDampingFilter::Real(double Frequency) {
    double re = 0, im = 0;
    Complex(Frequency, re, im);
    return re;
}

double TDampingFilter::Imaginary(double Frequency) {
    double re = 0, im = 0;
    Complex(Frequency, re, im);
    return im;
}

double TDampingFilter::Phase(double Frequency) {
    double re = 0, im = 0;
    Complex(Frequency, re, im);
    return std::atan2(im, re);
}

void TDampingFilter::Complex(double Frequency, float& Real, float& Imaginary) {
    // The doubles start from the caller's values because the double overload writes nothing, so
    // the casts back return the same floats.
    double re = Real, im = Imaginary;
    Complex(Frequency, re, im);
    Real = static_cast<float>(re);
    Imaginary = static_cast<float>(im);
}

void TDampingFilter::PushStates() {
    throw EDspError("Not supported");
}
void TDampingFilter::PopStates() {
    throw EDspError("Not supported");
}

void TDampingFilter::SetFilterValues(float AFrequency, float AGain) {
    FFrequency = AFrequency;
    FGain_dB = AGain;
    // This is 10^(AGain / 40), and its square is 10^(AGain / 20): 20 dB gives about 3.162 and 10.
    FGainFactor = std::exp(AGain * std::numbers::ln10 / 40);
    FGainFactorSquared = FGainFactor * FGainFactor;
    CalculateW0();
}

void TDampingFilter::AssignTo(TPersistent& Dest) const {
    TCustomGainFrequencyFilter::AssignTo(Dest);
    if (auto* d = dynamic_cast<TDampingFilter*>(&Dest)) {
        // SetFilterValues can leave the coefficients behind the stored frequency, so they are
        // copied as they stand. With the state copied too, Dest continues the signal where this
        // filter is.
        d->FCoeffs[0] = FCoeffs[0];
        d->FCoeffs[1] = FCoeffs[1];
        d->FState = FState;
    }
}

// TCustomDspFDNReverb

namespace {
// Stores a different, non-NaN value and runs the handler.
template <typename T, typename H> void Store(T& Field, T Value, H Handler) {
    // Value == Value fails only for NaN, so setters that call this without an isfinite test refuse
    // NaN but accept infinity. The field is written before the handler runs because the handlers
    // read it.
    if (Field != Value && Value == Value) {
        Field = Value;
        Handler();
    }
}
} // namespace

void TCustomDspFDNReverb::SetGeometry(TReverbGeometry Value) {
    // The value later selects a row of GeometryRatios, so 17 and above must not be stored.
    if (static_cast<int>(Value) >= ReverbGeometryCount) return;
    Store(FGeometry, Value, [this] { GeometryChanged(); });
}

void TCustomDspFDNReverb::SetBaseDelay(double Value) {
    // The fit is tested before storing, so a refused delay leaves the field, the lines and the
    // decay gain in step.
    if (!std::isfinite(Value) || Value < 0 || !BaseDelayFits(Value)) return;
    Store(FBaseDelay, Value, [this] { BaseDelayChanged(); });
}

void TCustomDspFDNReverb::SetHalfLife(double Value) {
    if (!std::isfinite(Value) || Value < 0) return;
    Store(FHalfLife, Value, [this] { HalfLifeChanged(); });
}

void TCustomDspFDNReverb::SetDamping(double Value) {
    if (std::isfinite(Value)) Store(FDamping, Value, [this] { DampingChanged(); });
}
void TCustomDspFDNReverb::SetModulationActive(bool Value) {
    FModulationActive = Value;
}
void TCustomDspFDNReverb::SetModulationDepth(double Value) {
    Store(FModulationDepth, Value, [] {});
}
void TCustomDspFDNReverb::SetModulationSpread(double Value) {
    Store(FModulationSpread, Value, [] {});
}
void TCustomDspFDNReverb::SetNonLinearActive(bool Value) {
    FNonLinearActive = Value;
}

void TCustomDspFDNReverb::SetNonLinearGain(double Value) {
    if (std::isfinite(Value)) FNonLinearGain = Value;
}

void TCustomDspFDNReverb::SetInputAngle(double Value) {
    // Setting the initial 0.5 again counts as no change, so the handler does not run and the input
    // vector keeps its starting values.
    if (std::isfinite(Value)) Store(FInputAngle, Value, [this] { InputAngleChanged(); });
}

void TCustomDspFDNReverb::SetOutputAngle(double Value) {
    if (std::isfinite(Value)) Store(FOutputAngle, Value, [this] { OutputAngleChanged(); });
}

void TCustomDspFDNReverb::SetFeedbackInversion(double Value) {
    Store(FFeedbackInversion, Value, [] {});
}

void TCustomDspFDNReverb::SetDryMix(double Value) {
    if (std::isfinite(Value)) FDryMix = Value;
}

void TCustomDspFDNReverb::SetWetMix(double Value) {
    if (std::isfinite(Value)) FWetMix = Value;
}

void TCustomDspFDNReverb::SetHold(bool Value) {
    FHold = Value;
}

double TCustomDspFDNReverb::FeedbackRotation(int32_t Index) const {
    if (Index < 0 || Index > 1) throw EDspError("Index out of bounds (" + std::to_string(Index) + ")");
    return FFeedbackRotation[Index];
}

void TCustomDspFDNReverb::SetFeedbackRotation(int32_t Index, double Value) {
    if (Index < 0 || Index > 1) throw EDspError("Index out of bounds (" + std::to_string(Index) + ")");
    Store(FFeedbackRotation[Index], Value, [] {});
}

// Fields are written directly, so no change handler runs on Dest. A descendant has to copy
// whatever it derives from them, as TDspFDNReverb32 does.
void TCustomDspFDNReverb::AssignTo(TPersistent& Dest) const {
    TDspSampleRatePersistent::AssignTo(Dest);
    if (auto* d = dynamic_cast<TCustomDspFDNReverb*>(&Dest)) {
        d->FDamping = FDamping;
        d->FDryMix = FDryMix;
        d->FFeedbackRotation[0] = FFeedbackRotation[0];
        d->FFeedbackRotation[1] = FFeedbackRotation[1];
        d->FFeedbackInversion = FFeedbackInversion;
        d->FHalfLife = FHalfLife;
        d->FInputAngle = FInputAngle;
        d->FModulationDepth = FModulationDepth;
        d->FModulationSpread = FModulationSpread;
        d->FNonLinearGain = FNonLinearGain;
        d->FOutputAngle = FOutputAngle;
        d->FWetMix = FWetMix;
        d->FHold = FHold;
        d->FModulationActive = FModulationActive;
        d->FNonLinearActive = FNonLinearActive;
        d->FGeometry = FGeometry;
        d->FBaseDelay = FBaseDelay;
    }
}

// TDspFDNReverb32

namespace {
// Lines 1 to 3 against line 0, per geometry; each ratio as its nearest Single.
constexpr float GeometryRatios[ReverbGeometryCount][3] = {
    {1.0f, 1.0f, 1.0f},        {1.04f, 1.11f, 1.16f},  {1.05f, 1.14f, 1.3f},  {1.22f, 1.34f, 1.72f},
    {1.78f, 2.44f, 2.62f},     {1.15f, 1.63f, 2.41f},  {1.41f, 2.22f, 3.13f}, {1.67f, 2.52f, 3.11f},
    {1.44f, 2.59f, 3.35f},     {2.24f, 3.78f, 4.67f},  {2.61f, 3.78f, 5.1f},  {4.0f / 3, 5.0f / 6, 2.0f},
    {4.0f / 3, 1.6f, 2.0f},    {4.0f / 3, 2.0f, 4.0f}, {2.0f, 4.0f, 8.0f},    {1.5f, 2.0f, 3.0f},
    {1.0001f, 1.003f, 1.0031f}};

} // namespace

bool TDspFDNReverb32::DelaysFor(double SampleRate, double BaseDelay, TReverbGeometry Geometry,
                                int32_t (&Lengths)[4]) {
    const long double sr = SampleRate, bd = BaseDelay;
    const long double d0 = std::nearbyint(sr * bd);
    if (!(d0 >= 1)) return false;
    const int g = static_cast<int>(Geometry);
    long double l[4] = {d0, d0, d0, d0};
    if (Geometry != TReverbGeometry::rgSphere)
        for (int k = 1; k < 4; ++k)
            l[k] = std::nearbyint(static_cast<long double>(GeometryRatios[g][k - 1]) * bd * sr);
    for (int k = 0; k < 4; ++k) {
        // The test must precede the cast, which is undefined for a value outside int32_t. Earlier
        // entries of Lengths may already be written when this returns false, so callers use the
        // array only on true.
        if (!(l[k] <= 2147483647.0L)) return false;
        Lengths[k] = static_cast<int32_t>(l[k]);
    }
    return true;
}

TDspFDNReverb32::TDspFDNReverb32() {
    // ProcessStereo reaches the path through this event, while the mono methods pass their own
    // lambda and bypass it. The handler captures this, which ties it to one object.
    FFeedbackDelayNetwork.SetOnProcessFeedbackPath([this](TDAV4SingleArray& f) { CalculateFeedbackPath(f); });
    // The state follows the initial parameters; the vectors keep (1, 0, 0, 0).
    CalculateDelays();
    // The initial base delay of 0 makes the decay gain 0, so nothing recirculates until base
    // delay, half-life and rate are all positive.
    HalfLifeChanged();
    DampingChanged();
}

void TDspFDNReverb32::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    // The network works in chunks; the mix needs the dry input, kept a chunk
    // at a time.
    float dry[TFeedbackZDelayNetworkCore::PathChunk];
    for (int32_t done = 0; done < SampleCount; done += TFeedbackZDelayNetworkCore::PathChunk) {
        // 150 samples run as 64, 64 and 22. ProcessBlockWith splits these further when a line is
        // shorter than the chunk.
        const int32_t n = std::min(SampleCount - done, TFeedbackZDelayNetworkCore::PathChunk);
        float* x = Data + done;
        // ProcessBlockWith overwrites x with the wet signal, so the dry samples have to be saved
        // first.
        std::copy_n(x, n, dry);
        FFeedbackDelayNetwork.ProcessBlockWith(x, n,
                                               [this](float(&f)[4][TFeedbackZDelayNetworkCore::PathChunk],
                                                      int32_t k) { CalculateFeedbackPath(f, k); });
        for (int32_t k = 0; k < n; ++k)
            x[k] = static_cast<float>(FDryMix * dry[k] + FWetMix * x[k]);
    }
}

void TDspFDNReverb32::ProcessStereo(float InLeft, float InRight, float& OutLeft, float& OutRight) {
    float l, r;
    FFeedbackDelayNetwork.ProcessStereo(InLeft, InRight, l, r);
    OutLeft = static_cast<float>(FDryMix * InLeft + FWetMix * l);
    OutRight = static_cast<float>(FDryMix * InRight + FWetMix * r);
}

void TDspFDNReverb32::SampleRateChanged() {
    for (int i = 0; i < 4; ++i) {
        FDampingFilter[i].SetSampleRate(SampleRate());
        FVibrato[i].SetSampleRate(SampleRate());
    }
    // Lengths and decay are in samples: they follow the rate.
    CalculateDelays();
    HalfLifeChanged();
}

bool TDspFDNReverb32::BaseDelayFits(double Value) const {
    int32_t l[4];
    // DelaysFor returns false both for a delay that is too short and for one that is too long. The
    // second test accepts the short case, so 0 seconds can be stored; only lengths that are too
    // long are refused.
    return DelaysFor(SampleRate(), Value, FGeometry, l) || !(std::nearbyint(SampleRate() * Value) >= 1);
}

void TDspFDNReverb32::CalculateDelays() {
    int32_t l[4];
    // On failure the lines keep their former lengths. This happens when the base delay rounds to
    // less than one sample, or when a new geometry or rate makes a line too long.
    if (!DelaysFor(SampleRate(), FBaseDelay, FGeometry, l)) return;
    for (int k = 0; k < 4; ++k)
        FFeedbackDelayNetwork.SetDelaySamples(k, l[k]);
}

void TDspFDNReverb32::ReserveBaseDelay(double MaxBaseDelay) {
    for (int g = 0; g < ReverbGeometryCount; ++g) {
        int32_t l[4];
        if (!DelaysFor(SampleRate(), MaxBaseDelay, static_cast<TReverbGeometry>(g), l)) continue;
        for (int k = 0; k < 4; ++k)
            FFeedbackDelayNetwork.ReserveDelayLength(k, l[k]);
    }
}

void TDspFDNReverb32::BaseDelayChanged() {
    CalculateDelays();
    // The decay gain depends on the base delay, so it must follow it. This call also reports the
    // change.
    HalfLifeChanged();
}

void TDspFDNReverb32::GeometryChanged() {
    // The decay gain uses the base delay and not the individual line lengths, so a new geometry
    // leaves it valid.
    CalculateDelays();
    Changed();
}

void TDspFDNReverb32::HalfLifeChanged() {
    // The gain is 0.5^(1 / t), so t passes through the feedback path halve a value. At 48000, 0.01
    // s and a half-life of 1, t is 480 and the gain about 0.99856.
    const long double t = static_cast<long double>(SampleRate()) * FBaseDelay * FHalfLife;
    // A half-life of no samples at all leaves nothing to feed back.
    const double g = t > 0 ? static_cast<double>(std::exp(-std::numbers::ln2_v<long double> / t)) : 0.0;
    for (float& v : FHalflifeVector)
        v = static_cast<float>(g);
    Changed();
}

void TDspFDNReverb32::DampingChanged() {
    for (int i = 0; i < 4; ++i)
        FDampingFilter[i].SetFrequency((FDamping * 0.99 + 0.01) * 5000 * (4 - i));
    Changed();
}

namespace {
// (c, s, -c, -s) for an angle in degrees; whole turns are taken off first so
// that a large angle still has a sine.
void SetAngleVector(double Degrees, const std::function<void(int, double)>& Set) {
    const float a = static_cast<float>(std::fmod(static_cast<long double>(Degrees), 360.0L) *
                                       std::numbers::pi_v<long double> / 180);
    float s, c;
    SineCosine32(a, s, c);
    // 30 degrees gives about 0.866, 0.5, -0.866 and -0.5; entries two apart cancel, so the vector
    // sums to zero.
    Set(0, c);
    Set(1, s);
    Set(2, -c);
    Set(3, -s);
}
} // namespace

void TDspFDNReverb32::InputAngleChanged() {
    SetAngleVector(FInputAngle, [this](int i, double v) { FFeedbackDelayNetwork.SetInputVector(i, v); });
    Changed();
}

void TDspFDNReverb32::OutputAngleChanged() {
    SetAngleVector(FOutputAngle, [this](int i, double v) { FFeedbackDelayNetwork.SetOutputVector(i, v); });
    Changed();
}

void TDspFDNReverb32::AssignTo(TPersistent& Dest) const {
    TCustomDspFDNReverb::AssignTo(Dest);
    if (auto* d = dynamic_cast<TDspFDNReverb32*>(&Dest)) {
        // The event in Dest stays bound to Dest, so its feedback path keeps using its own filters
        // and gains.
        FFeedbackDelayNetwork.AssignStateTo(d->FFeedbackDelayNetwork);
        for (int i = 0; i < 4; ++i) {
            // The base AssignTo ran no handlers, so without this copy Dest would pair the new
            // half-life with its old decay gain.
            d->FHalflifeVector[i] = FHalflifeVector[i];
            d->FDampingFilter[i].Assign(FDampingFilter[i]);
            d->FVibrato[i].Assign(FVibrato[i]);
        }
    }
}

} // namespace tarvo::dsp
