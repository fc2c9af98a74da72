/*
 * Runs a list of filters in series and, separately, a finite impulse response filter with a kernel
 * of variable length. The cascade sends signals, sample rate and state calls through its stages in
 * the order they were added, and multiplies their responses. FOwnFilters decides whether removing
 * a stage also deletes it. The FIR filter adds each input's future contributions into an
 * accumulator buffer, so its buffers and write position belong together and are resized and copied
 * as a set.
 */
#include "audio/dsp/uDspFilterCascade.h"

#include <algorithm>
#include <numbers>

namespace tarvo::dsp {

// TCustomFilterCascade

TCustomFilterCascade::~TCustomFilterCascade() {
    Clear();
}

// Stores the pointer only: the stage receives the cascade's sample rate at the next
// ApplySampleRate. Filter must not be null, since the loops below call through the entries without
// a check.
void TCustomFilterCascade::AddFilter(TCustomFilter* Filter) {
    FFilterArray.push_back(Filter);
}

void TCustomFilterCascade::Clear() {
    if (FOwnFilters)
        for (TCustomFilter*& f : FFilterArray) {
            TCustomFilter* stage = f;
            // The slot is emptied before the deletion, so a stage whose destructor calls Delete
            // with its own pointer finds no match and is not freed a second time.
            f = nullptr;
            delete stage;
        }
    FFilterArray.clear();
}

void TCustomFilterCascade::Delete(TCustomFilter* Filter) {
    // std::remove keeps the order of the remaining stages and drops repeated entries of Filter
    // too, yet the filter is deleted once. The result must be compared before erase invalidates
    // the iterator.
    const auto end = std::remove(FFilterArray.begin(), FFilterArray.end(), Filter);
    const bool held = end != FFilterArray.end();
    FFilterArray.erase(end, FFilterArray.end());
    // A filter the cascade never held is not the cascade's to free.
    if (held && FOwnFilters) delete Filter;
}

void TCustomFilterCascade::Delete(int32_t Index) {
    // Unlike GetFilter, which answers a bad index with nullptr, this raises.
    if (Index < 0 || Index >= Count()) throw EDspError("Index out of bounds (" + std::to_string(Index) + ")");
    TCustomFilter* stage = FFilterArray[size_t(Index)];
    FFilterArray.erase(FFilterArray.begin() + Index);
    if (FOwnFilters) delete stage;
}

TCustomFilter* TCustomFilterCascade::GetFilter(int32_t Index) const {
    return Index >= 0 && Index < Count() ? FFilterArray[size_t(Index)] : nullptr;
}

void TCustomFilterCascade::AssignTo(TPersistent& Dest) const {
    TCustomFilter::AssignTo(Dest);
    if (auto* d = dynamic_cast<TCustomFilterCascade*>(&Dest)) {
        // Assigning to itself must stop here, or Clear would empty the list that is about to be
        // copied.
        if (d == this) return;
        // Clear has to run while the destination still has its own ownership flag; with the flag
        // already false, stages it owned would leak. Afterwards the source's stages must outlive
        // their use by the destination.
        d->Clear();
        d->FFilterArray = FFilterArray;
        // The stages stay the source's: freeing them twice is never right.
        d->FOwnFilters = false;
    }
}

void TCustomFilterCascade::ApplySampleRate() {
    CalculateSampleRateReciprocal();
    for (TCustomFilter* f : FFilterArray)
        f->SetSampleRate(FSampleRate);
}

// Each stage's output is the next one's input; an empty cascade returns the input unchanged.
float TCustomFilterCascade::ProcessSample32(float Input) {
    for (TCustomFilter* f : FFilterArray)
        Input = f->ProcessSample32(Input);
    return Input;
}

double TCustomFilterCascade::ProcessSample64(double Input) {
    for (TCustomFilter* f : FFilterArray)
        Input = f->ProcessSample64(Input);
    return Input;
}

int64_t TCustomFilterCascade::ProcessSample64(int64_t Input) {
    for (TCustomFilter* f : FFilterArray)
        Input = f->ProcessSample64(Input);
    return Input;
}

// Stage by stage over the block gives what sample by sample through the chain
// gives, with one virtual call per stage and block.
void TCustomFilterCascade::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    if (SampleCount <= 0) return;
    for (TCustomFilter* f : FFilterArray)
        f->ProcessBlock32(Data, SampleCount);
}

void TCustomFilterCascade::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    if (SampleCount <= 0) return;
    for (TCustomFilter* f : FFilterArray)
        f->ProcessBlock64(Data, SampleCount);
}

double TCustomFilterCascade::MagnitudeSquared(double Frequency) {
    // Gains in series multiply, starting from 1 for an empty cascade: two stages of 0.5 each give
    // 0.25, or -6.02 dB in MagnitudeLog10.
    double m = 1;
    for (TCustomFilter* f : FFilterArray)
        m *= f->MagnitudeSquared(Frequency);
    return m;
}

double TCustomFilterCascade::MagnitudeLog10(double Frequency) {
    return 10 * std::log10(MagnitudeSquared(Frequency));
}

void TCustomFilterCascade::Complex(double Frequency, double& Real, double& Imaginary) {
    // Multiplying complex responses adds the phases of the stages as well; 1 + 0i is the neutral
    // start.
    TComplex64 h{1, 0};
    for (TCustomFilter* f : FFilterArray) {
        TComplex64 s;
        f->Complex(Frequency, s.Re, s.Im);
        h = h * s;
    }
    Real = h.Re;
    Imaginary = h.Im;
}

double TCustomFilterCascade::Real(double Frequency) {
    double re, im;
    Complex(Frequency, re, im);
    return re;
}

double TCustomFilterCascade::Imaginary(double Frequency) {
    double re, im;
    Complex(Frequency, re, im);
    return im;
}

// The cascade holds no saved states itself; each stage keeps its own, so the list of stages should
// stay the same between a push and its pop.
void TCustomFilterCascade::PushStates() {
    for (TCustomFilter* f : FFilterArray)
        f->PushStates();
}
void TCustomFilterCascade::PopStates() {
    for (TCustomFilter* f : FFilterArray)
        f->PopStates();
}
void TCustomFilterCascade::ResetStates() {
    for (TCustomFilter* f : FFilterArray)
        f->ResetStates();
}
void TCustomFilterCascade::ResetStatesInt64() {
    for (TCustomFilter* f : FFilterArray)
        f->ResetStatesInt64();
}
void TCustomFilterCascade::Reset() {
    for (TCustomFilter* f : FFilterArray)
        f->Reset();
}

// TCustomFIRFilter

void TCustomFIRFilter::SetKernelSize(int32_t Value) {
    // A negative size counts as 0, and an unchanged size keeps the running state. On a real change
    // the leading coefficients survive and added ones are 0, while the signal buffers are cleared.
    // A kernel of 4 gets 4 history values, 8 accumulators and 12 places for one saved copy of
    // both.
    const int32_t k = std::max(Value, 0);
    if (k == FKernelSize) return;
    FKernelSize = k;
    FIR.resize(size_t(k), 0.0);
    FHistory.assign(size_t(k), 0.0);
    FCircular.assign(size_t(2 * k), 0.0);
    FStateStack.assign(size_t(3 * k), 0.0);
    FBufferPos = 0;
}

double TCustomFIRFilter::ProcessSample64(double Input) {
    const int32_t K = FKernelSize;
    // An empty kernel gives silence, whereas an empty cascade passes the signal.
    if (K == 0) return 0;
    const int32_t p = FBufferPos;
    FHistory[size_t(p)] = Input;
    double* acc = FCircular.data() + p;
    // acc[0] already holds what earlier inputs owe to this output. It must be read before the
    // loop, which adds Input·FIR[0] to the same place and would count it twice. With the kernel
    // 0.5, 0.25 the inputs 1, 0, 0 give 0.5, 0.25, 0.
    const double y = Input * FIR[0] + acc[0];
    for (int32_t k = 0; k < K; ++k)
        acc[k] += FIR[size_t(k)] * Input;
    // The position stays below K, so the loop's writes end at index 2·K - 2 at the latest. On the
    // wrap the upper half holds the contributions still due; it moves down and is cleared for the
    // next round.
    if (++FBufferPos >= K) {
        FBufferPos = 0;
        std::copy(FCircular.begin() + K, FCircular.end(), FCircular.begin());
        std::fill(FCircular.begin() + K, FCircular.end(), 0.0);
    }
    return y;
}

float TCustomFIRFilter::ProcessSample32(float Input) {
    // The qualified call bypasses virtual dispatch, so an override of ProcessSample64 in a derived
    // class is not used here.
    return float(TCustomFIRFilter::ProcessSample64(double(Input)));
}

void TCustomFIRFilter::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    FilterBlock32<TCustomFIRFilter>(*this, Data, SampleCount);
}
void TCustomFIRFilter::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    FilterBlock64<TCustomFIRFilter>(*this, Data, SampleCount);
}

double TCustomFIRFilter::MagnitudeSquared(double Frequency) {
    const double w = 2 * std::numbers::pi * Frequency * FSRR;
    double re = 0, im = 0;
    for (int32_t k = 0; k < FKernelSize; ++k) {
        // Sums FIR[k]·e^(-iwk). The kernel 0.5, 0.5 gives 1 at 0 Hz and about 0 at half the sample
        // rate, where the two terms cancel.
        re += FIR[size_t(k)] * std::cos(w * k);
        im -= FIR[size_t(k)] * std::sin(w * k);
    }
    return re * re + im * im;
}

double TCustomFIRFilter::MagnitudeLog10(double Frequency) {
    return 10 * std::log10(MagnitudeSquared(Frequency));
}

void TCustomFIRFilter::PushStates() {
    std::copy(FHistory.begin(), FHistory.end(), FStateStack.begin());
    std::copy(FCircular.begin(), FCircular.end(), FStateStack.begin() + FKernelSize);
}

void TCustomFIRFilter::PopStates() {
    std::copy(FStateStack.begin(), FStateStack.begin() + FKernelSize, FHistory.begin());
    std::copy(FStateStack.begin() + FKernelSize, FStateStack.end(), FCircular.begin());
}

void TCustomFIRFilter::AssignTo(TPersistent& Dest) const {
    TCustomGainFrequencyFilter::AssignTo(Dest);
    if (auto* d = dynamic_cast<TCustomFIRFilter*>(&Dest)) {
        // Copies, so that each filter owns its buffers.
        d->FKernelSize = FKernelSize;
        // The position indexes the copied accumulators, so it must come from the same filter as
        // they do.
        d->FBufferPos = FBufferPos;
        d->FIR = FIR;
        d->FHistory = FHistory;
        d->FCircular = FCircular;
        d->FStateStack = FStateStack;
    }
}

} // namespace tarvo::dsp
