#pragma once
// Short-time spectrum analysis for a scrolling spectrogram: the input is cut
// into overlapping frames of 2^FFTOrder samples (a new frame every
// 2^FFTOrder div OverlapFactor samples), each frame is windowed and
// transformed, and every bin's magnitude becomes one value of a column:
// the linear amplitude, or the level in dB mapped onto 0 … 1 between
// MinimumLevel and MaximumLevel (not clamped). Each column counts a slice and
// raises OnBlockProcessed.
//
// The bin range a panel paints, LowerBin … LowerBin + BinRange, always lies
// inside 0 … N/2: frequencies past half the sample rate (the default 20 kHz
// upper frequency below 40 kHz) are clamped to the last bin.
//
// Threads: one thread feeds (ProcessSample/ProcessBlock, real-time safe: no
// allocation, no lock, no wait). A finished column is published through two
// buffers and an atomic column count, so another thread may take the latest
// column with ReadColumn at any time: it never sees a half-written column and
// the feeder never waits for it. Setters, Reset and Magnitude() are
// serialised with feeding by the owner; FFTOrder reallocates the columns and
// must not run while a reader is inside ReadColumn.
#include "audio/dsp/uDspBuildingBlocks.h"
#include "audio/dsp/uDspFftReal2Complex.h"
#include "audio/dsp/uDspWindowFunctions.h"

#include <atomic>
#include <functional>
#include <memory>

namespace tarvo::dsp {

enum class TSonogramDirection : uint8_t { sdUpDown = 0, sdDownUp = 1 };

class TCustomSonogram;
using TSonogramEvent = std::function<void(TCustomSonogram* Sender)>;

class TCustomSonogram : public TDspSampleRatePersistent {
  public:
    ~TCustomSonogram() override;

    int32_t CurrentSlice() const { return FCurrentSlice; }
    int32_t FFTOrder() const { return FFftOrder; }
    // Orders outside 0 … 17 raise "FFT order out of range (%d)" and change nothing.
    void SetFFTOrder(int32_t Value);
    bool Logarithmic() const { return FLogarithmic; }
    void SetLogarithmic(bool Value) { FLogarithmic = Value; }
    float LowerFrequency() const { return FLowerFrequency; }
    void SetLowerFrequency(float Value);
    float UpperFrequency() const { return FUpperFrequency; }
    void SetUpperFrequency(float Value);
    float MaximumLevel() const { return FMaximumLevel; }
    // Ignored unless above MinimumLevel.
    void SetMaximumLevel(float Value);
    float MinimumLevel() const { return FMinimumLevel; }
    // Ignored unless below MaximumLevel.
    void SetMinimumLevel(float Value);
    int32_t OverlapFactor() const { return FOverlapFactor; }
    // Below 1 raises "Invalid overlap factor!" and changes nothing.
    void SetOverlapFactor(int32_t Value);
    bool Moving() const { return FMoving; }
    void SetMoving(bool Value) { FMoving = Value; }
    TWindowFunctionClass WindowClass() const { return FWindowClass; }
    void SetWindowClass(TWindowFunctionClass Value);
    TCustomWindowFunction* WindowFunction() const { return FWindowFunction.get(); }
    const TSonogramEvent& OnBlockProcessed() const { return FOnBlockProcessed; }
    void SetOnBlockProcessed(TSonogramEvent Handler) { FOnBlockProcessed = std::move(Handler); }

    int32_t LowerBin() const { return FLowerBin; }
    int32_t UpperBin() const { return FUpperBin; }
    int32_t BinRange() const { return FBinRange; }
    // 2^FFTOrder / 2 + 1 values a column.
    int32_t BinCount() const { return (1 << FFftOrder) / 2 + 1; }
    float MaximumAmp() const { return FMaximumAmp; }
    float MinimumAmp() const { return FMinimumAmp; }
    TCustomBuildingBlocks* BlockBuilder() const { return FBlockBuilder.get(); }
    TFftReal2Complex* Fft() const { return FFft.get(); }

    // The column value of a squared magnitude (float or double). Real-time safe.
    template <typename T> T MagnitudeToLevel(T SquaredMagnitude) const;

    // The frame builder back to its start (cleared ring); CurrentSlice stays.
    virtual void Reset();

  protected:
    TCustomSonogram();
    void SampleRateChanged() override;
    virtual void FFTOrderChanged();
    void CalculateLowerBin();
    void CalculateUpperBin();
    void CalculateBinRange() { FBinRange = FUpperBin - FLowerBin; }
    void CalculateMaximumAmp();
    void CalculateMinimumAmp();
    void CalculateLevelRange();
    void CalculateOverlap();
    void CreateWindow();

    std::unique_ptr<TCustomBuildingBlocks> FBlockBuilder;
    int32_t FCurrentSlice = 0;
    int32_t FFftOrder = 10;
    bool FLogarithmic = true;
    TWindowFunctionClass FWindowClass = &TWindowFunctionHamming::ClassInfo;
    float FMaximumLevel = 0;
    float FMinimumLevel = -80;
    float FLevelRange = 0;
    float FLevelRangeInv = 0;
    float FMaximumAmp = 0;
    float FMinimumAmp = 0;
    int32_t FOverlapFactor = 8;
    float FUpperFrequency = 20000;
    float FLowerFrequency = 20;
    int32_t FLowerBin = 0;
    int32_t FUpperBin = 0;
    int32_t FBinRange = 0;
    bool FMoving = false;
    std::unique_ptr<TCustomWindowFunction> FWindowFunction;
    TSonogramEvent FOnBlockProcessed;
    std::unique_ptr<TFftReal2Complex> FFft;
};

class TCustomBitmapSonogram : public TCustomSonogram {
  public:
    TSonogramDirection Direction() const { return FDirection; }
    void SetDirection(TSonogramDirection Value) { FDirection = Value; }

  protected:
    TSonogramDirection FDirection = TSonogramDirection::sdUpDown;
};

// The analyser of one precision; T is float or double.
template <typename T> class TCustomBitmapSonogramT : public TCustomBitmapSonogram {
  public:
    TCustomBitmapSonogramT();
    // Real-time safe.
    void ProcessSample(T Input);
    void ProcessBlock(const T* Input, int32_t SampleFrames);

    // A bin of the latest column, for an owner that serialises its reads
    // with feeding; Bin lies in 0 … BinCount − 1.
    T Magnitude(int32_t Bin) const;
    // Copies up to Count values of the latest finished column into Dest, from
    // any thread, and returns its slice number (0: no column yet). Never
    // blocks the feeder.
    int32_t ReadColumn(T* Dest, int32_t Count) const;

  protected:
    void FFTOrderChanged() override;

  private:
    void AnalyseBlock(T* Input);
    using TFft = std::conditional_t<sizeof(T) == sizeof(float), TFftReal2ComplexNativeFloat32,
                                    TFftReal2ComplexNativeFloat64>;
    using TFramer =
        std::conditional_t<sizeof(T) == sizeof(float), TBuildingBlocksCircular32, TBuildingBlocksCircular64>;

    TFft* FFftT = nullptr;
    TFramer* FFramer = nullptr;
    std::vector<TComplex<T>> FBuffer;
    // Column c lives in FColumns[c & 1]; FPublished is the last finished
    // column, FWriting the one being written (written by the feeder only).
    std::unique_ptr<std::atomic<T>[]> FColumns[2];
    std::atomic<int32_t> FPublished{0};
    std::atomic<int32_t> FWriting{0};
};

extern template class TCustomBitmapSonogramT<float>;
extern template class TCustomBitmapSonogramT<double>;

class TBitmapSonogram32 final : public TCustomBitmapSonogramT<float>, public IDspSink32 {
  public:
    void ProcessSample32(float Input) override { ProcessSample(Input); }
    void ProcessBlock32(const float* Input, int32_t SampleFrames) { ProcessBlock(Input, SampleFrames); }
};
class TBitmapSonogram64 final : public TCustomBitmapSonogramT<double>, public IDspSink64 {
  public:
    void ProcessSample64(double Input) override { ProcessSample(Input); }
    void ProcessBlock64(const double* Input, int32_t SampleFrames) { ProcessBlock(Input, SampleFrames); }
};

} // namespace tarvo::dsp
