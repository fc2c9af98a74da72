/*
 * Turns a mono signal into a plate reverb by running a feedback network, the tank, at the fixed
 * PlateInternalRate whatever the host rate is. Each host sample is low-passed and put into the
 * pre-delay ring; TankStep then runs as often as the rate ratio asks, taking its input from that
 * ring by interpolation and leaving tap sums in a short history, from which the output is
 * interpolated back to the host rate. The setters of TPlateReverb check a value, store it and pass
 * it to the diffusors, filters or buffers it governs. Resizing a ring clears it, so those changes
 * drop the sound still inside.
 */
#include "audio/dsp/ZEZ_DspPlateReverb.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tarvo::dsp {

namespace {
constexpr const char* NegativeBufferSize = "Buffersize must be larger or equal than zero!";

float ClampAmount(float Value) {
    return std::clamp(Value, -1.0f, 1.0f);
}

[[noreturn]] void IndexOutOfBounds(int32_t Index) {
    throw EDspError("Index out of bounds (" + std::to_string(Index) + ")");
}

// The size of a buffer of Size + Extra + 1 samples, or -1 when it does not fit.
int32_t InternalSize(int64_t Size, int64_t Extra) {
    // The sum is taken in 64 bits because INT32_MAX + 0 + 1 would already overflow int32_t; here
    // it reaches 2147483648 and gives -1.
    const int64_t n = Size + Extra + 1;
    return n <= INT32_MAX ? static_cast<int32_t>(n) : -1;
}
} // namespace

// TDiffusor

TDiffusor::TDiffusor(int32_t ABufferSize, float AAmount) : FAmount(ClampAmount(AAmount)) {
    if (ABufferSize < 0) throw EDspError(NegativeBufferSize);
    // A size that does not fit becomes 0, which still leaves a ring of one entry. SetBufferSize
    // differs: it ignores such a size and keeps the old one.
    FBufferSize = InternalSize(ABufferSize, 0) < 0 ? 0 : ABufferSize;
    BufferSizeChanged();
}

void TDiffusor::SetAmount(float Value) {
    // A NaN would slip past the clamp, whose comparisons are both false for it, so it is turned
    // away here and the old amount stays.
    if (!std::isnan(Value)) FAmount = ClampAmount(Value);
}

void TDiffusor::SetBufferSize(int32_t Value) {
    if (Value < 0) throw EDspError(NegativeBufferSize);
    // Setting the current size again does nothing, so the ring keeps its contents.
    if (Value != FBufferSize && InternalSize(Value, 0) > 0) {
        FBufferSize = Value;
        BufferSizeChanged();
    }
}

void TDiffusor::BufferSizeChanged() {
    FInternalBufferSize = FBufferSize + 1;
    // The ring has one entry more than the delay, so size 0 still has somewhere to write. The
    // position restarts because the old one could lie beyond a shorter ring.
    FBuffer.assign(static_cast<size_t>(FInternalBufferSize), 0.0f);
    FBufferPos = 0;
}

void TDiffusor::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    // The qualified name fixes the call at compile time, so an override in a derived class is not
    // used here.
    for (int32_t i = 0; i < SampleCount; ++i)
        Data[i] = TDiffusor::ProcessSample32(Data[i]);
}

void TDiffusor::Mute() {
    // Only the contents are cleared; size, position and amount stay.
    std::fill(FBuffer.begin(), FBuffer.end(), 0.0f);
}

float TDiffusor::GetSample(int32_t Index) const {
    if (Index < 0 || Index >= FInternalBufferSize) IndexOutOfBounds(Index);
    // Index 0 is the entry at the current position and larger ones go backwards round the ring.
    // With 5 entries, position 1 and Index 3, k is -2 and wraps to 3; as Index is below the ring
    // size, one addition is enough.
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
    // Excursion 16 gives 0.4375. The initializer has already raised the excursion to at least 1,
    // so the division is defined.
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
    // The new excursion has to fit together with the present buffer size, since both share one
    // ring.
    if (Value != FExcursion && InternalSize(FBufferSize, Value) > 0) {
        FExcursion = Value;
        FLFO.SetAmplitude(0.5 - 1.0L / FExcursion);
        BufferSizeChanged();
    }
}

void TModulatedDiffusor::Reserve(int32_t MaxBufferSize, int32_t MaxExcursion) {
    const int32_t n = InternalSize(std::max(MaxBufferSize, 0), std::max(MaxExcursion, 1));
    // Later size or excursion changes within both limits then refill the ring without allocating.
    // Contents and positions are untouched, and a sum that does not fit reserves nothing.
    if (n > 0) FBuffer.reserve(static_cast<size_t>(n));
}

void TModulatedDiffusor::SetModulation(float Value) {
    if (Value != FModulation && !std::isnan(Value)) {
        FModulation = Value;
        // The scale is exponential: 0.5 gives 1 Hz and 1 gives 10 Hz. Zero is a case of its own,
        // because the formula would give 0.1 Hz there instead of stopping the LFO.
        FLFO.SetFrequency(Value != 0 ? static_cast<float>(std::pow(10.0L, 2.0L * Value - 1)) : 0.0f);
    }
}

void TModulatedDiffusor::BufferSizeChanged() {
    FInternalBufferSize = FBufferSize + FExcursion + 1;
    FBuffer.assign(static_cast<size_t>(FInternalBufferSize), 0.0f);
    // The out position starts half an excursion ahead of the in position, leaving room to swing
    // both ways. Size 100 and excursion 16 make 117 entries with the out position at 8, which is
    // 109 entries behind the in position round the ring.
    FBufferOutPos = FExcursion / 2;
    FBufferInPos = 0;
}

void TModulatedDiffusor::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    for (int32_t i = 0; i < SampleCount; ++i)
        Data[i] = TModulatedDiffusor::ProcessSample32(Data[i]);
    // A NaN or infinity in a recursive state would feed itself forever. Testing once a block keeps
    // the check out of the sample loop.
    if (!std::isfinite(FAllpass.State())) FAllpass.ResetStates();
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
    // This has to come before any audio, as it gives the pre-delay ring its entries and sets the
    // resampling ratio.
    SampleRateChanged();
    for (int i = 0; i < 2; ++i) {
        // The low-pass value holds only until DampingFrequencyChanged below. The high-passes stay
        // at 13.4 Hz and keep a constant offset from building up in the feedback.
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
    // A NaN compares false here, so it does not throw; the next test ignores it.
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
    // The size is checked before the value is stored, so a delay that does not fit leaves both the
    // parameter and the ring as they were.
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
    // The delay is in seconds: 0.01 at 44100 Hz gives 441 + 32 = 473 entries. The 32 keep the ring
    // well above the four samples an interpolation reads, even without any delay.
    const double n = std::nearbyint(Rate * double(PreDelay)) + 32;
    // The comparison is made in double, because casting a value outside the int32_t range is
    // undefined. Infinity fails it too.
    return n + 3 <= INT32_MAX ? static_cast<int32_t>(n) : -1;
}

void TPlateReverb::DecayChanged() {
    // Decay 0.2 gives 0.35; below 0.1 the amount stays at 0.25 and above 0.35 at 0.5.
    const float g = std::clamp(FDecay + 0.15f, 0.25f, 0.5f);
    for (auto& m : FModulatedDiffusors)
        m.SetAmount(g);
    // Above 1 the tanks would grow without bound.
    FTankGain = std::min(FDecay, 1.0f);
    Changed();
}

void TPlateReverb::DecayDiffusionChanged() {
    // SetAmount limits the tanks' diffusors to 1, while FDecayDiffusion keeps a larger value as it
    // was given.
    FDiffusors[4].SetAmount(FDecayDiffusion);
    FDiffusors[5].SetAmount(FDecayDiffusion);
    Changed();
}

void TPlateReverb::InputDiffusionChanged() {
    FDiffusors[0].SetAmount(FInputDiffusion);
    FDiffusors[1].SetAmount(FInputDiffusion);
    // The second pair gets less: 0.75 gives 0.625. TankStep runs the input diffusors from 3 down
    // to 0, so the signal meets this pair first.
    FDiffusors[2].SetAmount(float(FInputDiffusion / 1.2));
    FDiffusors[3].SetAmount(float(FInputDiffusion / 1.2));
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
    // Three entries past the end repeat the first three, so a four-point read that starts at the
    // last position needs no wrap.
    FInternalPDBufSize = n + 3;
    FPreDelayBuffer.assign(static_cast<size_t>(FInternalPDBufSize), 0.0f);
}

void TPlateReverb::SampleRateChanged() {
    TCustomPlateReverb::SampleRateChanged();
    PreDelayBufferSizeChanged();
    // Below about 29 Hz a sample would need more than 1024 tank steps.
    FResampleFactor = static_cast<float>(std::min(PlateInternalRate / SampleRate(), 1024.0));
    FResampleFilter.SetSampleRate(SampleRate());
    // This is 45% of the internal rate, a little under half, to limit aliasing when the tank
    // samples the input.
    FResampleFilter.SetFrequency(0.5 * 0.9 * PlateInternalRate);
}

void TPlateReverb::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    for (int32_t i = 0; i < SampleCount; ++i)
        Data[i] = Step(Data[i]);
}

float TPlateReverb::Step(float Input) {
    const float s = FResampleFilter.TButterworthLowPassFilter::ProcessSample32(Input + DenormalOffset32);
    FPreDelayBuffer[FPreDelayBufferPos] = s;
    // The copy waits until entries 0 to 2 of this lap are written. Reads reach the repeated
    // entries only near the end of the lap, so they find current samples there.
    if (++FPreDelayBufferPos == 3)
        std::copy_n(FPreDelayBuffer.begin(), 3, FPreDelayBuffer.begin() + FPreDelayBufferSize);
    if (FPreDelayBufferPos >= FPreDelayBufferSize) FPreDelayBufferPos = 0;
    // At 2.5 tank steps a sample, starting from 0, the next sample runs two steps and leaves 0.5,
    // and the one after it runs three. The remainder carries over, so the rate holds on average.
    while (FResamplePos >= 1)
        TankStep();
    // The position is now below 1. FBuffer holds its newest value first, so the fraction is
    // counted from the other end.
    const float t = 1 - FResamplePos;
    FCurrentOutput[0] = Hermite4Point32(t, FBuffer[0]);
    FCurrentOutput[1] = Hermite4Point32(t, FBuffer[1]);
    FResamplePos += FResampleFactor;
    return static_cast<float>(0.5 * (double(FCurrentOutput[1]) + FCurrentOutput[0]));
}

void TPlateReverb::TankStep() {
    FResamplePos -= 1;
    // The position after the wrap is the oldest entry, which makes the ring length the delay. The
    // step is taken off first because the fraction uses what remains: 1.25 leaves 0.25 and gives
    // 0.75.
    FCurrentInput = Hermite4Point32(1 - FResamplePos, &FPreDelayBuffer[FPreDelayBufferPos]);
    // Element 0 is freed for the sums at the end of this step, so the history always spans the
    // last four tank steps.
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
        // The decay acts once per trip round the loop, between the tank's two delay lines.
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
    // The taps are read after both tanks have run. This sum adds delay taps of the second tank and
    // subtracts those of the first; the other sum swaps the roles with other lengths, so the two
    // differ.
    FBuffer[0][0] = static_cast<float>(
        0.6 * (D(2, 266) + D(2, 2974) - A(5, 1913) + D(3, 1996) - D(0, 1990) - A(4, 187) - D(1, 1066)));
    FBuffer[1][0] = static_cast<float>(
        0.6 * (D(0, 333) + D(0, 3627) - A(4, 1228) + D(1, 2673) - D(2, 2111) - A(5, 335) - D(3, 121)));
}

} // namespace tarvo::dsp
