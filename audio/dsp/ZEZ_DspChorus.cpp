/*
 * Keeps a chorus's derived state in step with its settings and runs blocks through it in place,
 * one sample at a time. A setter stores a value only when it differs, then recalculates what
 * depends on it: ring size and read position, LFO rates and phases, or voice gain. Changing the
 * stage count re-spreads all the LFOs. TDspChorus adds a double-precision ring that follows the
 * size of the single one.
 */
#include "audio/dsp/ZEZ_DspChorus.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tarvo::dsp {

TCustomDspChorus::TCustomDspChorus() {
    // FStages starts at 0, so this counts as a change and creates the first two LFOs.
    SetStages(2);
    FBufferInPos = 0;
    CalculateBufferSize();
}

void TCustomDspChorus::SetSpeed(double Value) {
    if (Value != FSpeed && std::isfinite(Value)) {
        FSpeed = Value;
        SpeedChanged();
    }
}

void TCustomDspChorus::SetDrift(double Value) {
    if (Value != FDrift && std::isfinite(Value)) {
        FDrift = Value;
        SpeedChanged();
    }
}

void TCustomDspChorus::SetDepth(double Value) {
    if (Value != FDepth && TSweptRing<float>::SizeFor(Value, SampleRate()) >= 0) {
        FDepth = Value;
        CalculateBufferSize();
        Changed();
    }
}

void TCustomDspChorus::SetMix(double Value) {
    // NaN has to go first: clamp would pass it through, and it would then differ from FMix every
    // time.
    if (std::isnan(Value)) return;
    Value = std::clamp(Value, 0.0, 1.0);
    if (Value != FMix) {
        FMix = Value;
        CalculateStageMix();
        Changed();
    }
}

void TCustomDspChorus::SetStages(uint8_t Value) {
    if (Value != FStages) {
        FStages = Value;
        StagesChanged();
    }
}

TSimpleOscillator64& TCustomDspChorus::GetLFO(int32_t Index) {
    if (Index < 0 || Index >= static_cast<int32_t>(FLFOs.size()))
        throw EDspError("Index out of bounds (" + std::to_string(Index) + ")");
    return *FLFOs[Index];
}

// Does the allocating ahead of time: with 2 active LFOs, no spares and MaxStages 8, six spares are
// made for StagesChanged to take. The ring's room is worked out at the current sample rate, and a
// size that does not fit is skipped.
void TCustomDspChorus::Reserve(double MaxDepth, uint8_t MaxStages) {
    const int32_t n = TSweptRing<float>::SizeFor(MaxDepth, SampleRate());
    if (n >= 0) FRing.Samples.reserve(static_cast<size_t>(n) + 8);
    FLFOs.reserve(MaxStages);
    FSpareLFOs.reserve(MaxStages);
    while (FLFOs.size() + FSpareLFOs.size() < MaxStages)
        FSpareLFOs.push_back(std::make_unique<TSimpleOscillator64>());
}

void TCustomDspChorus::CalculateStageMix() {
    double power = 1;
    for (int i = 0; i < FStages; ++i)
        power *= FMix;
    // The voice gain is the mean of Mix and Mix to the power of Stages: Mix 0.5 with 2 stages
    // gives (0.5 + 0.25) / 2 = 0.375.
    FStageMix = (FMix + power) * 0.5;
}

void TCustomDspChorus::CalculateBufferSize() {
    const int32_t n = TSweptRing<float>::SizeFor(FDepth, SampleRate());
    // A rate that would not fit keeps the ring as it is.
    if (n < 0) return;
    FRing.Resize(n, FBufferInPos);
    // The dry copy is read half a ring away from the write position, so it has to be placed again
    // after every resize.
    FBufferOutPos = FBufferInPos + n / 2;
    if (FBufferOutPos >= FRing.RealBufSize) FBufferOutPos -= n;
}

void TCustomDspChorus::SpeedChanged() {
    // Without LFOs the step would divide by zero and there would be no first phase to read.
    if (FLFOs.empty()) return;
    const double step = 2 * M_PI / static_cast<double>(FLFOs.size());
    // Read before the loop, which sets the first LFO's phase as well.
    const double base = FLFOs[0]->Phase();
    for (size_t i = 0; i < FLFOs.size(); ++i) {
        const double r = NextRandom();
        // r lies in [0, 1), so Drift only slows a voice down: Speed 2 and Drift 0.5 give rates
        // above 1 and up to 2.
        FLFOs[i]->SetFrequency(static_cast<float>((1 - r * FDrift) * FSpeed));
        const double r2 = NextRandom();
        // With two LFOs the step is pi, so at Drift 0.5 the second one lands between pi and 1.5 pi
        // after the base.
        FLFOs[i]->SetPhase(base + (r2 * FDrift + static_cast<double>(i)) * step);
    }
    CalculateBufferSize();
    Changed();
}

void TCustomDspChorus::StagesChanged() {
    while (FLFOs.size() > FStages) {
        // Kept rather than freed, so that raising the stage count later can take it back without
        // an allocation.
        FSpareLFOs.push_back(std::move(FLFOs.back()));
        FLFOs.pop_back();
    }
    while (FLFOs.size() < FStages) {
        std::unique_ptr<TSimpleOscillator64> lfo;
        if (FSpareLFOs.empty()) {
            lfo = std::make_unique<TSimpleOscillator64>();
        } else {
            lfo = std::move(FSpareLFOs.back());
            FSpareLFOs.pop_back();
            // A stage taken back starts as a new one would.
            lfo->SetAmplitude(1);
            lfo->SetPhase(0);
        }
        // Spares need this too, because SampleRateChanged reaches only the active LFOs.
        lfo->SetSampleRate(SampleRate());
        FLFOs.push_back(std::move(lfo));
    }
    // The phase step depends on the LFO count, so the remaining voices are re-spread as well. With
    // no stages this returns early, and the calls below still update the gain and notify.
    SpeedChanged();
    CalculateStageMix();
    Changed();
}

void TCustomDspChorus::SampleRateChanged() {
    for (auto& lfo : FLFOs)
        lfo->SetSampleRate(SampleRate());
    CalculateBufferSize();
    Changed();
}

void TCustomDspChorus::AssignTo(TPersistent& Dest) const {
    TDspSampleRatePersistent::AssignTo(Dest);
    auto* d = dynamic_cast<TCustomDspChorus*>(&Dest);
    if (!d) return;
    // The rate was copied without its handler: bring the LFOs and ring along.
    d->SampleRateChanged();
    d->SetSpeed(FSpeed);
    d->SetDepth(FDepth);
    d->SetMix(FMix);
    d->SetStages(FStages);
    d->SetDrift(FDrift);
    // Comes after the setters: SetStages has given the destination as many LFOs, and this copy
    // replaces the random spread that SetSpeed and SetDrift may have drawn.
    for (size_t i = 0; i < FLFOs.size(); ++i)
        d->FLFOs[i]->Assign(*FLFOs[i]);
    // The shorter length limits the copy, as the two rings may differ in size.
    std::copy_n(FRing.Samples.begin(), std::min(FRing.Samples.size(), d->FRing.Samples.size()),
                d->FRing.Samples.begin());
}

void TDspChorus::SetBufferPrecision(TPrecisionFloat Value) {
    if (Value != TPrecisionFloat::pcSingle && Value != TPrecisionFloat::pcDouble)
        throw EDspError("yet to implement!");
    if (Value == FBufferPrecision) return;
    FBufferPrecision = Value;
    CalculateBufferSize();
    Reset();
    Changed();
}

void TDspChorus::CalculateBufferSize() {
    TCustomDspChorus::CalculateBufferSize();
    if (FBufferPrecision != TPrecisionFloat::pcDouble) {
        FRing64 = {};
        return;
    }
    // Same size as the single ring, so the position it settled stays.
    int32_t pos = FBufferInPos;
    FRing64.Resize(FRing.BufferSize, pos);
}

void TDspChorus::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    for (int32_t i = 0; i < SampleCount; ++i)
        Data[i] = TDspChorus::ProcessSample32(Data[i]);
}

void TDspChorus::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    for (int32_t i = 0; i < SampleCount; ++i)
        Data[i] = TDspChorus::ProcessSample64(Data[i]);
}

void TDspChorus::AssignTo(TPersistent& Dest) const {
    // Set before the base assignment, so that the destination already has the right kind of ring
    // when the other settings resize it. The samples are copied last, once the size is final.
    if (auto* d = dynamic_cast<TDspChorus*>(&Dest)) d->SetBufferPrecision(FBufferPrecision);
    TCustomDspChorus::AssignTo(Dest);
    if (auto* d = dynamic_cast<TDspChorus*>(&Dest))
        std::copy_n(FRing64.Samples.begin(), std::min(FRing64.Samples.size(), d->FRing64.Samples.size()),
                    d->FRing64.Samples.begin());
}

} // namespace tarvo::dsp
