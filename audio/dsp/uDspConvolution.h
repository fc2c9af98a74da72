#pragma once
// FFT convolution of a mono stream of Single samples with a stored impulse
// response (IR): the low-latency partitioned convolution that the convolution
// module runs per channel, and the plain uniform block convolution.
//
// TLowLatencyConvolution32 cuts the IR into stages of partitions: a stage of
// order k holds partitions of 2^k samples, transformed with 2^(k+1) points,
// and computes once every 2^k / Latency blocks. Each stage keeps the spectra
// of its past inputs and sums their products with the partition spectra in
// the frequency domain, so a computed block costs one forward and one inverse
// transform per stage. The output is the input convolved with the IR, delayed
// by exactly Latency samples, for any block sizes the caller uses.
//
// Threads. Loading an IR, Clear and the order setters run on a control thread
// and may overlap processing on the audio thread: a load or an order change
// builds the new spectra and buffers on the calling thread and hands them
// over; processing takes them at its next block boundary (carrying on the
// signal when the new layout equals the old one) and the replaced set is freed
// on the control thread at its next call or with the object. Clear is done by
// processing at its next call. With Threaded set and more than one stage,
// each full block runs the stages whose turn it is side by side: the first on
// the caller's thread, the others each on its own worker ("LowLatencyConvolution
// Stage32", real-time, denormals flushed); each stage keeps its product apart
// and the products are added in stage order after the join, so the output is
// the same sample for sample with and without workers. One stage (the
// module's layout) always runs on the caller's thread.
//
// Before an IR is loaded (or after an empty one) every processing form passes
// its input through. Processing allocates nothing and takes no lock (the
// worker wake-up and join aside). Workers exist only while Threaded is set,
// the layout has several stages and the process may run on more than one
// processor (on one, the workers would only take turns with the caller).
#include "audio/dsp/uDspClasses.h"
#include "audio/dsp/uDspComplex.h"
#include "audio/dsp/uDspFftReal2Complex.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tarvo::dsp {

class TCustomLowLatencyConvolution : public TDspPersistent {};

class TLowLatencyConvolution32 : public TCustomLowLatencyConvolution {
  public:
    // Block orders are kept within 3..16.
    static constexpr uint8_t MinimumBlockOrder = 3;
    static constexpr uint8_t MaximumBlockOrder = 16;

    // One block of 2^AMiniBlockSize samples of latency; both block orders start there.
    explicit TLowLatencyConvolution32(uint8_t AMiniBlockSize);
    ~TLowLatencyConvolution32() override;
    TLowLatencyConvolution32(const TLowLatencyConvolution32&) = delete;
    TLowLatencyConvolution32& operator=(const TLowLatencyConvolution32&) = delete;

    uint8_t MinimumIRBlockOrder() const { return FMinimumIRBlockOrder; }
    // A minimum above the maximum raises the maximum with it.
    void SetMinimumIRBlockOrder(uint8_t Value);
    uint8_t MaximumIRBlockOrder() const { return FMaximumIRBlockOrder; }
    // Below the minimum: "Maximum IR block order must be larger or equal the
    // minimum IR block order!", nothing changes.
    void SetMaximumIRBlockOrder(uint8_t Value);
    int32_t Latency() const { return FLatency; }
    int32_t IRSize() const { return FIRSize; }
    int32_t IRSizePadded() const { return FIRSizePadded; }
    int32_t InputBufferSize() const { return FInputBufferSize; }
    bool Threaded() const { return FThreaded.load(std::memory_order_relaxed); }
    // Control thread: switching on gives a layout of several stages its workers.
    void SetThreaded(bool Value);

    struct TStageLayout {
        int32_t Order;     // partitions of 2^Order samples
        int32_t Count;     // partitions
        int32_t OutputPos; // first IR sample of the stage
        bool operator==(const TStageLayout&) const = default;
    };
    const std::vector<TStageLayout>& Stages() const { return FStages; }

    // Zeroes the input history and the output accumulator and takes a loaded
    // response now, as a new convolver would start (done by processing at its
    // next call, wherever in its block it stands).
    void Clear();
    // Keeps Trunc(ADecay x SampleFrames) samples (ADecay clamped to 0..1);
    // below 1 they fade linearly from full level to 1/N at the last one.
    void LoadImpulseResponse(const float* Data, int32_t SampleFrames, float ADecay);
    void LoadImpulseResponse(const std::vector<float>& Data, float ADecay);

    // Real-time safe. Input and Output may be the same block.
    void ProcessBlock(const float* Input, float* Output, int32_t SampleFrames);
    void ProcessBlock(float* Inplace, int32_t SampleFrames);
    // Real-time safe; never uses the workers.
    float ProcessSample32(float Input);

  protected:
    void AssignTo(TPersistent& Dest) const override;

  private:
    struct TStage;
    struct TSet;

    // Control side.
    void UpdateLayout();
    void Rebuild();
    void Publish(TSet* ASet);
    void FreeRetired();
    // Audio side.
    void TakeNewSet(bool AllowCarryOn);
    void StartCall();
    void Run(const float* Input, float* Output, int32_t SampleFrames, bool MayUseWorkers);
    void CompleteBlock(TSet& S, bool MayUseWorkers);

    // The settings, owned by the control thread.
    std::vector<float> FImpulseResponse; // FIRSizePadded samples, zeros past FIRSize
    std::vector<TStageLayout> FStages;
    int32_t FInputBufferSize = 0;
    int32_t FIRSize = 0;
    int32_t FIRSizePadded = 0;
    int32_t FLatency = 0;
    uint8_t FMinimumIRBlockOrder = 0;
    uint8_t FMaximumIRBlockOrder = 0;
    std::atomic<bool> FThreaded{false};

    // The processing state: FCurrent belongs to the audio thread; FPending
    // carries a new set to it, FRetired the replaced ones back.
    TSet* FCurrent = nullptr;
    std::atomic<TSet*> FPending{nullptr};
    std::atomic<TSet*> FRetired{nullptr};
    std::atomic<bool> FClearRequested{false};
};

// The uniform block convolution: the IR in blocks of half the FFT size, one
// block of latency. A stand-alone processor; its owner serialises setting
// and processing.
class TCustomConvolution : public TDspPersistent {
  public:
    ~TCustomConvolution() override;
    uint8_t FFTOrder() const;
    // Orders are kept within 4..17.
    void SetFFTOrder(uint8_t Value);
    int32_t FFTSize() const { return FFFTSize; }

  protected:
    TCustomConvolution();
    void AssignTo(TPersistent& Dest) const override;
    void FFTSizeChanged();
    virtual void ImpulseResponseChanged() = 0;
    virtual void FFTOrderChanged();

    std::unique_ptr<TFftReal2ComplexNativeFloat32> FFFT;
    int32_t FFFTSize = 0;
    int32_t FFFTSizeHalf = 0;
};

class TConvolution32 : public TCustomConvolution, public IDspProcessor32 {
  public:
    TConvolution32();
    int32_t IRSize() const { return FIRSize; }
    // Grows with zeros or cuts the stored IR, then rebuilds the spectra.
    void SetIRSize(int32_t Value);
    int32_t IRSizePadded() const { return FIRSizePadded; }
    int32_t BlockCount() const { return FFreqRespBlockCount; }

    void LoadImpulseResponse(const float* Data, int32_t SampleFrames);
    void LoadImpulseResponse(const std::vector<float>& Data);

    // Real-time safe; before a load they pass the input through.
    void ProcessBlock(const float* Input, float* Output, int32_t SampleFrames);
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    float ProcessSample32(float Input) override;

  protected:
    void AssignTo(TPersistent& Dest) const override;
    void ImpulseResponseChanged() override;
    void FFTOrderChanged() override;

  private:
    void PerformConvolution();
    void CompleteBlock();

    std::vector<float> FImpulseResponse;
    std::vector<TComplex32> FFilterFreqs; // FFreqRespBlockCount x (H + 1)
    std::vector<TComplex32> FSignalFreq, FConvolved;
    std::vector<float> FConvolvedTime, FInputBuffer, FOutputBuffer;
    int32_t FIRSize = 0;
    int32_t FBlockPosition = 0;
    int32_t FFreqRespBlockCount = 0;
    int32_t FIRSizePadded = 0;
};

// The whole linear convolution of A (M samples) and B (N samples) into R:
// M + N values, the last one 0 (one more than the M + N - 1 products fill).
// Offline work for a worker thread: the shorter input is the response of a
// uniform block convolution through which the longer one runs. Progress (may
// be empty) is told the percent done after each block and stops the work by
// returning false: R is then empty and the result false. An input of no
// samples gives M + N zeros.
bool ConvolveArrays(const float* A, int32_t M, const float* B, int32_t N, std::vector<float>& R,
                    const std::function<bool(int32_t Percent)>& Progress = {});

} // namespace tarvo::dsp
