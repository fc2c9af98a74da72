#include "audio/dsp/uDspConvolution.h"

#include "audio/dsp/uDspBlockArithmetic.h"
#include "audio/dsp/uDspMath.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/log/uTrace.h"
#include "core/services/uRealTimeThread.h"

#include <sched.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tarvo::dsp {

namespace {

// Sum += A x B over a packed spectrum of Count elements (element 0 holds two
// real values: DC and Nyquist).
void MultiplyAccumulate(const TComplex32* __restrict A, const TComplex32* __restrict B,
                        TComplex32* __restrict Sum, int32_t Count) {
    Sum[0].Re += A[0].Re * B[0].Re;
    Sum[0].Im += A[0].Im * B[0].Im;
    const float* a = &A[1].Re;
    const float* b = &B[1].Re;
    float* s = &Sum[1].Re;
    for (int32_t k = 0; k < 2 * (Count - 1); k += 2) {
        s[k] += a[k] * b[k] - a[k + 1] * b[k + 1];
        s[k + 1] += a[k + 1] * b[k] + a[k] * b[k + 1];
    }
}

// More than one processor may run this process's threads: workers can then
// compute stages side by side; on one they would only take turns with the
// block's own thread.
bool SeveralProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return true;
    return CPU_COUNT(&set) > 1;
}

uint8_t ClampOrder(uint8_t Value) {
    return std::clamp(Value, TLowLatencyConvolution32::MinimumBlockOrder,
                      TLowLatencyConvolution32::MaximumBlockOrder);
}

} // namespace

// One stage: partitions of H = 2^Order samples, transforms of 2H points.
struct TLowLatencyConvolution32::TStage {
    TStageLayout Layout;
    int32_t H = 0;
    int32_t Latency = 0;
    int32_t Mod = 0, ModAnd = 0;
    std::unique_ptr<TFftReal2ComplexNativeFloat32> Fft;
    std::vector<TComplex32> IRSpectra; // Count x (H + 1), partition 0 first
    std::vector<TComplex32> History;   // the spectra of the last Count inputs, Count x (H + 1)
    int32_t Newest = 0;                // slot of the newest input spectrum
    std::vector<TComplex32> Sum;       // H + 1
    std::vector<float> Time;           // 2H: the inverse of Sum
    bool Computed = false;             // Time holds this block's product
    const float* SignalIn = nullptr;   // handed to the worker
    std::unique_ptr<TuRealTimeThread> Worker;

    TStage(const TStageLayout& L, int32_t ALatency, const std::vector<float>& IR)
        : Layout(L), Latency(ALatency) {
        H = 1 << L.Order;
        ModAnd = H / Latency - 1;
        Fft = std::make_unique<TFftReal2ComplexNativeFloat32>(L.Order + 1);
        Fft->SetDataOrder(TFftDataOrder::doPackedComplex);
        Fft->SetAutoScaleType(TFftAutoScaleType::asInverseByN);
        const size_t bins = size_t(H) + 1;
        IRSpectra.assign(bins * size_t(L.Count), {});
        History.assign(bins * size_t(L.Count), {});
        Sum.assign(bins, {});
        Time.assign(size_t(2 * H), 0.f);
        // Each partition sits in the second half of its frame, so the first
        // half of every product is free of wrap-around.
        std::vector<float> frame(size_t(2 * H), 0.f);
        for (int32_t i = 0; i < L.Count; ++i) {
            const int32_t start = L.OutputPos + i * H;
            const int32_t avail = std::clamp<int32_t>(int32_t(IR.size()) - start, 0, H);
            std::fill(frame.begin() + H, frame.end(), 0.f);
            std::copy_n(IR.begin() + start, avail, frame.begin() + H);
            Fft->PerformFFTPackedComplex(&IRSpectra[bins * size_t(i)], frame.data());
        }
    }

    // This full block is the stage's turn to transform and multiply.
    bool HasTurn() const { return Mod == 0 && Layout.Count > 0; }
    // Transforms the 2H samples before SignalEnd when this block is the
    // stage's turn, and leaves the summed product's inverse in Time.
    void Compute(const float* SignalEnd) {
        Computed = false;
        if (Mod == 0 && Layout.Count > 0) {
            const size_t bins = size_t(H) + 1;
            Newest = Newest + 1 == Layout.Count ? 0 : Newest + 1;
            Fft->PerformFFTPackedComplex(&History[bins * size_t(Newest)], SignalEnd - 2 * H);
            std::fill(Sum.begin(), Sum.end(), TComplex32{});
            int32_t slot = Newest;
            for (int32_t i = 0; i < Layout.Count; ++i) {
                MultiplyAccumulate(&History[bins * size_t(slot)], &IRSpectra[bins * size_t(i)], Sum.data(),
                                   H);
                slot = slot == 0 ? Layout.Count - 1 : slot - 1;
            }
            Fft->PerformIFFTPackedComplex(Sum.data(), Time.data());
            Computed = true;
        }
        Mod = (Mod + 1) & ModAnd;
    }

    void AddInto(float* Output) const {
        if (Computed) uVectorADD2(Time.data(), Output + Layout.OutputPos + Latency - H, H);
    }
};

// Everything processing touches, built on the control thread.
struct TLowLatencyConvolution32::TSet {
    int32_t Latency = 0;
    int32_t InputBufferSize = 0, InputHistorySize = 0;
    int32_t IRSizePadded = 0, OutputHistorySize = 0;
    int32_t BlockPosition = 0;
    std::vector<float> Input;  // InputBufferSize: the newest block is the last Latency samples
    std::vector<float> Output; // IRSizePadded: 0 .. Latency - 1 play out next
    std::vector<std::unique_ptr<TStage>> Stages;
    std::vector<TStageLayout> Layouts;
    std::atomic<int32_t> ThreadCounter{0};
    TuEvent ThreadEventEnd;
    TSet* NextRetired = nullptr;

    // The workers end first: the last one may still be inside its signal of
    // ThreadEventEnd when the block step has already gone on.
    ~TSet() { Stages.clear(); }

    bool Empty() const { return IRSizePadded == 0; }
    bool SameLayout(const TSet& o) const {
        return Latency == o.Latency && InputBufferSize == o.InputBufferSize &&
               IRSizePadded == o.IRSizePadded && Layouts == o.Layouts;
    }
    // Takes the signal state of a set of the same layout (by swapping
    // storage: nothing is allocated or copied).
    void CarryOn(TSet& Old) {
        Input.swap(Old.Input);
        Output.swap(Old.Output);
        for (size_t s = 0; s < Stages.size(); ++s) {
            Stages[s]->History.swap(Old.Stages[s]->History);
            Stages[s]->Newest = Old.Stages[s]->Newest;
            Stages[s]->Mod = Old.Stages[s]->Mod;
        }
    }
    // Back to the state of a new set: no signal, at the start of a block.
    void Zero() {
        BlockPosition = 0;
        std::fill(Input.begin(), Input.end(), 0.f);
        std::fill(Output.begin(), Output.end(), 0.f);
        for (auto& st : Stages) {
            std::fill(st->History.begin(), st->History.end(), TComplex32{});
            st->Newest = 0;
            st->Mod = 0;
            st->Computed = false;
        }
    }
    void DecThreadCounter() {
        if (ThreadCounter.fetch_sub(1, std::memory_order_acq_rel) == 1) ThreadEventEnd.SetEvent();
    }
};

TLowLatencyConvolution32::TLowLatencyConvolution32(uint8_t AMiniBlockSize) {
    FMinimumIRBlockOrder = FMaximumIRBlockOrder = ClampOrder(AMiniBlockSize);
    FLatency = 1 << FMinimumIRBlockOrder;
    FInputBufferSize = 2 * FLatency;
}

TLowLatencyConvolution32::~TLowLatencyConvolution32() {
    delete FCurrent;
    delete FPending.exchange(nullptr);
    FreeRetired();
}

void TLowLatencyConvolution32::SetMinimumIRBlockOrder(uint8_t Value) {
    Value = ClampOrder(Value);
    if (Value == FMinimumIRBlockOrder) return;
    FMinimumIRBlockOrder = Value;
    if (FMaximumIRBlockOrder < Value) FMaximumIRBlockOrder = Value;
    FLatency = 1 << Value;
    Rebuild();
}

void TLowLatencyConvolution32::SetMaximumIRBlockOrder(uint8_t Value) {
    if (Value < FMinimumIRBlockOrder)
        throw EDspError("Maximum IR block order must be larger or equal the minimum IR block order!");
    Value = ClampOrder(Value);
    if (Value == FMaximumIRBlockOrder) return;
    FMaximumIRBlockOrder = Value;
    Rebuild();
}

void TLowLatencyConvolution32::LoadImpulseResponse(const std::vector<float>& Data, float ADecay) {
    LoadImpulseResponse(Data.data(), int32_t(Data.size()), ADecay);
}

void TLowLatencyConvolution32::LoadImpulseResponse(const float* Data, int32_t SampleFrames, float ADecay) {
    // A NaN keeps nothing; the share never reads past the data.
    const long double decay = std::isnan(ADecay) ? 0.0L : std::clamp<long double>(ADecay, 0, 1);
    const int32_t n = Data && SampleFrames > 0 ? int32_t(decay * SampleFrames) : 0;
    FIRSize = n;
    FImpulseResponse.assign(Data, Data + n);
    if (n != 0 && decay < 1)
        for (int32_t i = 0; i < n; ++i)
            FImpulseResponse[size_t(i)] = float(FImpulseResponse[size_t(i)] * ((long double)(n - i) / n));
    Rebuild();
}

void TLowLatencyConvolution32::SetThreaded(bool Value) {
    const bool was = FThreaded.exchange(Value, std::memory_order_relaxed);
    // The workers come with a new set of the same layout, which carries on
    // the signal.
    if (Value && !was && FStages.size() > 1) Rebuild();
}

void TLowLatencyConvolution32::Clear() {
    FClearRequested.store(true, std::memory_order_release);
}

// Partition layout: one block of each order from the minimum up, a second
// where the padded size needs it, and the rest in blocks of the largest order.
void TLowLatencyConvolution32::UpdateLayout() {
    const int32_t L = FLatency;
    FIRSizePadded = L * ((FIRSize + L - 1) / L);
    FImpulseResponse.resize(size_t(FIRSizePadded), 0.f);
    FStages.clear();
    const int32_t P = FIRSizePadded;
    const int32_t Min = FMinimumIRBlockOrder;
    if (P == 0) {
        FInputBufferSize = 2 * L;
        return;
    }
    auto BitMask = [](int32_t x) { return int32_t((uint32_t(2) << x) - 1); };
    int32_t M = RoundLog2(P + L) - 1;
    int32_t R = P - (BitMask(M) - BitMask(Min - 1));
    if (((uint32_t(R) >> M) & 1) == 0 && M > Min) --M;
    M = std::min<int32_t>(M, FMaximumIRBlockOrder);
    R = P - (BitMask(M) - BitMask(Min - 1));
    int32_t start = 0;
    for (int32_t k = Min; k < M; ++k) {
        const int32_t count = 1 + int32_t((uint32_t(R) >> k) & 1);
        FStages.push_back({k, count, start});
        start += count << k;
        R -= (count - 1) << k;
    }
    FStages.push_back({M, std::max(0, R / (1 << M) + 1), start});
    FInputBufferSize = 2 << M;
}

void TLowLatencyConvolution32::Rebuild() {
    UpdateLayout();
    auto set = std::make_unique<TSet>();
    set->Latency = FLatency;
    set->InputBufferSize = FInputBufferSize;
    set->InputHistorySize = FInputBufferSize - FLatency;
    set->IRSizePadded = FIRSizePadded;
    set->OutputHistorySize = std::max(0, FIRSizePadded - FLatency);
    set->Input.assign(size_t(FInputBufferSize), 0.f);
    set->Output.assign(size_t(FIRSizePadded), 0.f);
    set->Layouts = FStages;
    for (const TStageLayout& l : FStages)
        set->Stages.push_back(std::make_unique<TStage>(l, FLatency, FImpulseResponse));
    // Workers only where they can serve: several stages, Threaded set, and
    // more than one processor to run them on.
    if (set->Stages.size() > 1 && Threaded() && SeveralProcessors()) {
        TSet* owner = set.get();
        for (auto& st : set->Stages) {
            TStage* stage = st.get();
            // A failed stage still counts down, so the block never waits for good.
            st->Worker = std::make_unique<TuRealTimeThread>(
                "LowLatencyConvolutionStage32",
                [owner, stage](TuRealTimeThread*) {
                    try {
                        stage->Compute(stage->SignalIn);
                    } catch (const std::exception& e) {
                        TraceExceptionProc("LowLatencyConvolutionStage32", e);
                    }
                    owner->DecThreadCounter();
                },
                stage, 4294967295u, tpRealTime);
        }
    }
    Publish(set.release());
}

void TLowLatencyConvolution32::Publish(TSet* ASet) {
    FreeRetired();
    // A set that processing has not taken yet is replaced, never seen.
    delete FPending.exchange(ASet, std::memory_order_acq_rel);
}

void TLowLatencyConvolution32::FreeRetired() {
    TSet* s = FRetired.exchange(nullptr, std::memory_order_acquire);
    while (s) {
        TSet* next = s->NextRetired;
        delete s;
        s = next;
    }
}

// Audio side.

void TLowLatencyConvolution32::TakeNewSet(bool AllowCarryOn) {
    TSet* next = FPending.exchange(nullptr, std::memory_order_acq_rel);
    if (!next) return;
    TSet* old = FCurrent;
    FCurrent = next;
    if (!old) return;
    if (AllowCarryOn && old->SameLayout(*next)) next->CarryOn(*old);
    old->NextRetired = FRetired.load(std::memory_order_relaxed);
    while (!FRetired.compare_exchange_weak(old->NextRetired, old, std::memory_order_release,
                                           std::memory_order_relaxed)) {
    }
}

void TLowLatencyConvolution32::StartCall() {
    // A clear starts afresh as a new convolver would, even in the middle of
    // a block: the newest response, from the first sample of a block. (Kept
    // mid-block, the old position delayed the output by the rest of the block.)
    if (FClearRequested.exchange(false, std::memory_order_acq_rel)) {
        if (FCurrent) FCurrent->Zero();
        TakeNewSet(false);
        return;
    }
    if (!FCurrent || FCurrent->BlockPosition == 0) TakeNewSet(true);
}

void TLowLatencyConvolution32::ProcessBlock(float* Inplace, int32_t SampleFrames) {
    ProcessBlock(Inplace, Inplace, SampleFrames);
}

void TLowLatencyConvolution32::ProcessBlock(const float* Input, float* Output, int32_t SampleFrames) {
    StartCall();
    Run(Input, Output, SampleFrames, FThreaded.load(std::memory_order_relaxed));
}

float TLowLatencyConvolution32::ProcessSample32(float Input) {
    StartCall();
    float out;
    Run(&Input, &out, 1, false);
    return out;
}

void TLowLatencyConvolution32::Run(const float* Input, float* Output, int32_t SampleFrames,
                                   bool MayUseWorkers) {
    int32_t p = 0;
    while (p < SampleFrames) {
        TSet* S = FCurrent;
        if (!S || S->Empty()) {
            if (Input != Output) uVectorMOVEFloat(Input + p, Output + p, SampleFrames - p);
            return;
        }
        const int32_t r = SampleFrames - p;
        const int32_t L = S->Latency;
        const int32_t c = std::min(r, L - S->BlockPosition);
        // The input first: Input and Output may be the same block.
        uVectorMOVEFloat(Input + p, S->Input.data() + S->InputHistorySize + S->BlockPosition, c);
        uVectorMOVEFloat(S->Output.data() + S->BlockPosition, Output + p, c);
        S->BlockPosition += c;
        p += c;
        if (S->BlockPosition < L) return;
        CompleteBlock(*S, MayUseWorkers);
        S->BlockPosition = 0;
        TakeNewSet(true);
    }
}

void TLowLatencyConvolution32::CompleteBlock(TSet& S, bool MayUseWorkers) {
    const int32_t L = S.Latency;
    float* out = S.Output.data();
    uVectorMOVEFloat(out + L, out, S.OutputHistorySize);
    uVectorZEROFloat(out + S.OutputHistorySize, L);
    const float* signalEnd = S.Input.data() + S.InputBufferSize;
    if (MayUseWorkers && S.Stages.size() > 1 && S.Stages[0]->Worker) {
        // The first stage whose turn it is runs here, the others with a turn
        // on their workers; the rest only count the block. The turns are
        // read before any worker starts (a worker moves its stage's count).
        static_assert(MaximumBlockOrder - MinimumBlockOrder + 1 <= 32, "a turn bit a stage");
        const auto count = int32_t(S.Stages.size());
        uint32_t turns = 0;
        for (int32_t k = 0; k < count; ++k)
            if (S.Stages[size_t(k)]->HasTurn()) turns |= 1u << k;
        const uint32_t woken = turns & (turns - 1); // all but the lowest
        if (woken != 0) {
            S.ThreadEventEnd.ResetEvent();
            S.ThreadCounter.store(std::popcount(woken), std::memory_order_release);
            for (int32_t k = 0; k < count; ++k)
                if (woken >> k & 1u) {
                    S.Stages[size_t(k)]->SignalIn = signalEnd;
                    S.Stages[size_t(k)]->Worker->Restart();
                }
        }
        for (int32_t k = 0; k < count; ++k)
            if (!(woken >> k & 1u)) S.Stages[size_t(k)]->Compute(signalEnd);
        if (woken != 0)
            while (!S.ThreadEventEnd.WaitFor(4294967295u)) {
            }
        for (auto& st : S.Stages)
            st->AddInto(out);
    } else {
        for (auto& st : S.Stages) {
            st->Compute(signalEnd);
            st->AddInto(out);
        }
    }
    uVectorMOVEFloat(S.Input.data() + L, S.Input.data(), S.InputHistorySize);
}

void TLowLatencyConvolution32::AssignTo(TPersistent& Dest) const {
    TCustomLowLatencyConvolution::AssignTo(Dest);
    if (auto* d = dynamic_cast<TLowLatencyConvolution32*>(&Dest)) {
        // The settings only; Dest keeps its own IR and state.
        d->FMinimumIRBlockOrder = FMinimumIRBlockOrder;
        d->FMaximumIRBlockOrder = FMaximumIRBlockOrder;
        d->FLatency = FLatency;
        d->FThreaded.store(Threaded());
        d->Rebuild();
    }
}

// The uniform block convolution.

TCustomConvolution::TCustomConvolution() = default;
TCustomConvolution::~TCustomConvolution() = default;

uint8_t TCustomConvolution::FFTOrder() const {
    return uint8_t(FFFT->Order());
}

void TCustomConvolution::SetFFTOrder(uint8_t Value) {
    Value = std::clamp<uint8_t>(Value, 4, uint8_t(FftMaximumOrder));
    if (Value == FFFT->Order()) return;
    FFFT->SetOrder(Value);
    FFTOrderChanged();
}

void TCustomConvolution::FFTSizeChanged() {
    FFFTSize = FFFT->FFTSize();
    FFFTSizeHalf = FFFTSize / 2;
}

void TCustomConvolution::FFTOrderChanged() {
    FFTSizeChanged();
    FFFT->SetAutoScaleType(TFftAutoScaleType::asInverseByN);
}

void TCustomConvolution::AssignTo(TPersistent& Dest) const {
    auto* d = dynamic_cast<TCustomConvolution*>(&Dest);
    if (!d) {
        TDspPersistent::AssignTo(Dest);
        return;
    }
    d->FFFT->Assign(*FFFT);
    d->FFFTSize = FFFTSize;
    d->FFFTSizeHalf = FFFTSizeHalf;
}

TConvolution32::TConvolution32() {
    FFFT = std::make_unique<TFftReal2ComplexNativeFloat32>(6);
    FFFT->SetDataOrder(TFftDataOrder::doPackedComplex);
    FFTOrderChanged();
}

void TConvolution32::FFTOrderChanged() {
    TCustomConvolution::FFTOrderChanged();
    FInputBuffer.assign(size_t(FFFTSize), 0.f);
    FConvolvedTime.assign(size_t(FFFTSize), 0.f);
    FSignalFreq.assign(size_t(FFFTSizeHalf) + 1, {});
    FConvolved.assign(size_t(FFFTSizeHalf) + 1, {});
    // A partly filled block that no longer fits the new block size starts over.
    if (FBlockPosition >= FFFTSizeHalf) FBlockPosition = 0;
    ImpulseResponseChanged();
}

void TConvolution32::ImpulseResponseChanged() {
    const int32_t H = FFFTSizeHalf;
    FFreqRespBlockCount = (FIRSize + H - 1) / H;
    const int32_t padded = FFreqRespBlockCount * H;
    if (padded != FIRSizePadded) {
        FIRSizePadded = padded;
        FOutputBuffer.assign(size_t(padded), 0.f);
    }
    const size_t bins = size_t(H) + 1;
    FFilterFreqs.assign(bins * size_t(FFreqRespBlockCount), {});
    std::vector<float> frame(size_t(FFFTSize), 0.f);
    for (int32_t i = 0; i < FFreqRespBlockCount; ++i) {
        const int32_t m = std::min(H, FIRSize - i * H);
        std::fill(frame.begin() + H, frame.end(), 0.f);
        std::copy_n(FImpulseResponse.begin() + i * H, m, frame.begin() + H);
        FFFT->PerformFFTPackedComplex(&FFilterFreqs[bins * size_t(i)], frame.data());
    }
}

void TConvolution32::LoadImpulseResponse(const std::vector<float>& Data) {
    LoadImpulseResponse(Data.data(), int32_t(Data.size()));
}

void TConvolution32::LoadImpulseResponse(const float* Data, int32_t SampleFrames) {
    const int32_t n = Data ? std::max(0, SampleFrames) : 0;
    FImpulseResponse.assign(Data, Data + n);
    FIRSize = n;
    ImpulseResponseChanged();
}

void TConvolution32::SetIRSize(int32_t Value) {
    Value = std::max(0, Value);
    if (Value == FIRSize) return;
    FImpulseResponse.resize(size_t(Value), 0.f);
    FIRSize = Value;
    ImpulseResponseChanged();
}

void TConvolution32::PerformConvolution() {
    const int32_t H = FFFTSizeHalf;
    const size_t bins = size_t(H) + 1;
    FFFT->PerformFFTPackedComplex(FSignalFreq.data(), FInputBuffer.data());
    for (int32_t i = 0; i < FFreqRespBlockCount; ++i) {
        ComplexBlockMultiply32(FSignalFreq.data(), &FFilterFreqs[bins * size_t(i)], H, FConvolved.data());
        FFFT->PerformIFFTPackedComplex(FConvolved.data(), FConvolvedTime.data());
        BlockAdd32(FOutputBuffer.data() + i * H, FConvolvedTime.data(), H);
    }
}

void TConvolution32::CompleteBlock() {
    const int32_t H = FFFTSizeHalf;
    uVectorMOVEFloat(FOutputBuffer.data() + H, FOutputBuffer.data(), FIRSizePadded - H);
    uVectorZEROFloat(FOutputBuffer.data() + FIRSizePadded - H, H);
    PerformConvolution();
    uVectorMOVEFloat(FInputBuffer.data() + H, FInputBuffer.data(), H);
    FBlockPosition = 0;
}

void TConvolution32::ProcessBlock(const float* Input, float* Output, int32_t SampleFrames) {
    if (FIRSizePadded == 0) {
        if (Input != Output) uVectorMOVEFloat(Input, Output, SampleFrames);
        return;
    }
    const int32_t H = FFFTSizeHalf;
    int32_t p = 0;
    while (p < SampleFrames) {
        const int32_t c = std::min(SampleFrames - p, H - FBlockPosition);
        uVectorMOVEFloat(Input + p, FInputBuffer.data() + H + FBlockPosition, c);
        uVectorMOVEFloat(FOutputBuffer.data() + FBlockPosition, Output + p, c);
        FBlockPosition += c;
        p += c;
        if (FBlockPosition == H) CompleteBlock();
    }
}

void TConvolution32::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    ProcessBlock(Data, Data, SampleCount);
}

float TConvolution32::ProcessSample32(float Input) {
    float out;
    ProcessBlock(&Input, &out, 1);
    return out;
}

void TConvolution32::AssignTo(TPersistent& Dest) const {
    TCustomConvolution::AssignTo(Dest);
    if (auto* d = dynamic_cast<TConvolution32*>(&Dest)) {
        // The IR and its spectra come along, so the copy processes alike.
        d->FImpulseResponse = FImpulseResponse;
        d->FIRSize = FIRSize;
        d->FFTOrderChanged();
        d->FBlockPosition = FBlockPosition;
    }
}

bool ConvolveArrays(const float* A, int32_t M, const float* B, int32_t N, std::vector<float>& R,
                    const std::function<bool(int32_t Percent)>& Progress) {
    M = std::max(0, M);
    N = std::max(0, N);
    R.assign(size_t(M) + size_t(N), 0.f);
    if (M == 0 || N == 0) return true;
    if (N < M) {
        std::swap(A, B);
        std::swap(M, N);
    }
    // Blocks about as long as the response (within the transform's orders).
    const int32_t order = std::clamp(RoundLog2(M) + 1, 6, int32_t(FftMaximumOrder));
    TConvolution32 conv;
    conv.SetFFTOrder(uint8_t(order));
    conv.LoadImpulseResponse(A, M);
    const int64_t H = conv.FFTSize() / 2;
    // The output lags the input by H: run H + M + N - 1 samples of B and zeros.
    const int64_t total = H + int64_t(M) + int64_t(N) - 1;
    std::vector<float> block(static_cast<size_t>(H));
    for (int64_t p = 0; p < total; p += H) {
        const int64_t n = std::min(H, total - p);
        for (int64_t i = 0; i < n; ++i)
            block[size_t(i)] = p + i < N ? B[p + i] : 0.f;
        conv.ProcessBlock32(block.data(), int32_t(n));
        for (int64_t i = 0; i < n; ++i) {
            const int64_t at = p + i - H;
            if (at >= 0 && at < int64_t(M) + N - 1) R[size_t(at)] = block[size_t(i)];
        }
        if (Progress && !Progress(int32_t((p + n) * 100 / total))) {
            R.clear();
            return false;
        }
    }
    return true;
}

} // namespace tarvo::dsp
