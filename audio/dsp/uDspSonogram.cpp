/*
 * Cuts a sample stream into overlapping frames and turns each into one column of spectral values
 * that another thread can read. Samples collect in the frame builder, which calls AnalyseBlock
 * with a full frame; that windows and transforms it, maps the squared magnitudes through
 * MagnitudeToLevel and publishes the column. The frame length ties the window, the transform, the
 * builder and the column buffers together, so a new order goes through FFTOrderChanged, which
 * resizes them in step.
 */
#include "audio/dsp/uDspSonogram.h"

#include "audio/dsp/uDspMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace tarvo::dsp {

namespace {
int32_t RoundInt(double x) {
    return static_cast<int32_t>(std::nearbyint(x));
}

// exp(level · ln 10 / 20), 0 for the levels treated as silence.
float LevelToAmp(float Level) {
    // A level of -20 gives exp(-2.3026) = 0.1 and 0 gives 1. NaN fails the comparison and also
    // ends as 0.
    return Level > -400 ? static_cast<float>(std::exp(Level * 0.11512925464970228)) : 0;
}
} // namespace

// The derived values start from the field defaults; each range comes after the two ends it
// subtracts.
TCustomSonogram::TCustomSonogram() {
    CreateWindow();
    CalculateLowerBin();
    CalculateUpperBin();
    CalculateBinRange();
    CalculateMaximumAmp();
    CalculateMinimumAmp();
    CalculateLevelRange();
}

TCustomSonogram::~TCustomSonogram() = default;

// The new window is set up in full before it replaces the old one, which is destroyed: a pointer
// taken from WindowFunction() earlier is dead afterwards.
void TCustomSonogram::CreateWindow() {
    auto w = FWindowClass->Create();
    w->SetLength(1 << FFftOrder);
    w->SetStart(0);
    w->SetTukey(0);
    w->SetSlope(TWindowSlope::wsSymmetric);
    FWindowFunction = std::move(w);
}

void TCustomSonogram::SetFFTOrder(int32_t Value) {
    if (Value < FftMinimumOrder || Value > FftMaximumOrder)
        throw EDspError("FFT order out of range (" + std::to_string(Value) + ")");
    // An unchanged order stops here, so the virtual call below does not reallocate and blank the
    // columns for nothing.
    if (Value == FFftOrder) return;
    FFftOrder = Value;
    FFTOrderChanged();
}

void TCustomSonogram::FFTOrderChanged() {
    CalculateUpperBin();
    CalculateLowerBin();
    CalculateBinRange();
    Changed();
}

void TCustomSonogram::SampleRateChanged() {
    CalculateLowerBin();
    CalculateUpperBin();
    CalculateBinRange();
    Changed();
}

void TCustomSonogram::SetLowerFrequency(float Value) {
    // Written as a negation so that NaN, for which both comparisons are false, is turned away
    // along with an equal value.
    if (!(Value < FLowerFrequency || Value > FLowerFrequency)) return;
    FLowerFrequency = Value;
    CalculateLowerBin();
    CalculateBinRange();
    Changed();
}

void TCustomSonogram::SetUpperFrequency(float Value) {
    if (!(Value < FUpperFrequency || Value > FUpperFrequency)) return;
    FUpperFrequency = Value;
    CalculateUpperBin();
    CalculateBinRange();
    Changed();
}

void TCustomSonogram::SetMaximumLevel(float Value) {
    // NaN fails the first comparison too. Keeping the maximum strictly above the minimum keeps the
    // range that CalculateLevelRange divides by positive.
    if (!(Value > FMinimumLevel) || Value == FMaximumLevel) return;
    FMaximumLevel = Value;
    CalculateMaximumAmp();
    CalculateLevelRange();
    Changed();
}

void TCustomSonogram::SetMinimumLevel(float Value) {
    if (!(Value < FMaximumLevel) || Value == FMinimumLevel) return;
    FMinimumLevel = Value;
    CalculateMinimumAmp();
    CalculateLevelRange();
    Changed();
}

void TCustomSonogram::SetOverlapFactor(int32_t Value) {
    // 0 would divide by zero when the advance is worked out.
    if (Value < 1) throw EDspError("Invalid overlap factor!");
    if (Value == FOverlapFactor) return;
    FOverlapFactor = Value;
    CalculateOverlap();
}

void TCustomSonogram::SetWindowClass(TWindowFunctionClass Value) {
    if (!Value || Value == FWindowClass) return;
    FWindowClass = Value;
    CreateWindow();
}

// Bins outside 0 … N/2 would send a reader of the column past its end.
void TCustomSonogram::CalculateLowerBin() {
    FLowerBin =
        std::clamp(RoundInt(FLowerFrequency * double(1 << FFftOrder) / FSampleRate), 0, (1 << FFftOrder) / 2);
}
void TCustomSonogram::CalculateUpperBin() {
    // At 44.1 kHz and order 10, 20000 · 1024 / 44100 = 464.4 gives bin 464; at 32 kHz the quotient
    // 640 is cut to 512, the last bin.
    FUpperBin =
        std::clamp(RoundInt(FUpperFrequency * double(1 << FFftOrder) / FSampleRate), 0, (1 << FFftOrder) / 2);
}

void TCustomSonogram::CalculateMaximumAmp() {
    FMaximumAmp = LevelToAmp(FMaximumLevel);
}
void TCustomSonogram::CalculateMinimumAmp() {
    FMinimumAmp = LevelToAmp(FMinimumLevel);
}

void TCustomSonogram::CalculateLevelRange() {
    FLevelRange = FMaximumLevel - FMinimumLevel;
    // Kept as a reciprocal so that the mapping of each bin multiplies instead of dividing.
    FLevelRangeInv = 1 / FLevelRange;
}

void TCustomSonogram::CalculateOverlap() {
    if (FBlockBuilder) {
        const int32_t size = FBlockBuilder->BlockSize();
        // The advance is a whole division: size 1024 and factor 8 overlap by 896 and advance by
        // 128; factor 3 overlaps by 683 and advances by 341.
        FBlockBuilder->SetOverlapSize(size - size / FOverlapFactor);
    }
    Changed();
}

void TCustomSonogram::Reset() {
    if (FBlockBuilder) FBlockBuilder->Reset();
}

template <typename T> T TCustomSonogram::MagnitudeToLevel(T SquaredMagnitude) const {
    // The constant below is 20 · log10(2); the half makes up for the square. With the default
    // levels a squared magnitude of 0.0001 is about -40 dB and maps to (-40 + 80) / 80 = 0.5.
    if (!FLogarithmic) return std::sqrt(SquaredMagnitude);
    // The logarithm is taken in single for both precisions, so a double level is no finer than
    // that.
    const float log2 = FastLog2Terms3(static_cast<float>(SquaredMagnitude));
    if constexpr (sizeof(T) == sizeof(float)) {
        const float dB = 6.020599842071533f * log2;
        return (0.5f * dB - FMinimumLevel) * FLevelRangeInv;
    } else {
        const double dB = 6.020599913279624 * log2;
        return (0.5 * dB - FMinimumLevel) * FLevelRangeInv;
    }
}

template float TCustomSonogram::MagnitudeToLevel<float>(float) const;
template double TCustomSonogram::MagnitudeToLevel<double>(double) const;

// The analyser.

template <typename T> TCustomBitmapSonogramT<T>::TCustomBitmapSonogramT() {
    // The base owns the framer and the transform; FFramer and FFftT are typed views of the same
    // objects and must not outlive them. The callback runs inside the feeding call.
    auto framer = std::make_unique<TFramer>();
    framer->SetOnProcess([this](TCustomBuildingBlocks*, T* Input) { AnalyseBlock(Input); });
    FFramer = framer.get();
    FBlockBuilder = std::move(framer);
    auto fft = std::make_unique<TFft>(10);
    fft->SetDataOrder(TFftDataOrder::doPackedComplex);
    fft->SetAutoScaleType(TFftAutoScaleType::asBothBySqrtN);
    FFftT = fft.get();
    FFft = std::move(fft);
    FFftOrder = 10;
    // Both objects must exist by now, since the override dereferences them. During construction
    // this call reaches this class's version.
    FFTOrderChanged();
}

// The transform takes the new order first, because the sizes below are read from it, and the
// overlap is worked out after the block size it depends on. The column count is not reset: until
// the next frame a reader gets zeros under the old number.
template <typename T> void TCustomBitmapSonogramT<T>::FFTOrderChanged() {
    TCustomSonogram::FFTOrderChanged();
    // Plans are kept per order for the rest of the run: a change back and
    // forth makes none anew.
    FFftT->SetOrder(FFftOrder);
    FBuffer.assign(size_t(FFftT->BinCount()), TComplex<T>{});
    FBlockBuilder->SetBlockSize(FFftT->FFTSize());
    FWindowFunction->SetLength(FFftT->FFTSize());
    CalculateOverlap();
    for (auto& column : FColumns) {
        column = std::make_unique<std::atomic<T>[]>(size_t(BinCount()));
        for (int32_t k = 0; k < BinCount(); ++k)
            column[k].store(0, std::memory_order_relaxed);
    }
}

template <typename T> void TCustomBitmapSonogramT<T>::ProcessSample(T Input) {
    FFramer->ProcessSample(Input);
}

template <typename T> void TCustomBitmapSonogramT<T>::ProcessBlock(const T* Input, int32_t SampleFrames) {
    FFramer->ProcessBlock(Input, SampleFrames);
}

template <typename T> void TCustomBitmapSonogramT<T>::AnalyseBlock(T* Input) {
    const int32_t N = FFftT->FFTSize();
    if constexpr (sizeof(T) == sizeof(float))
        FWindowFunction->ProcessBlock32(Input, N);
    else
        FWindowFunction->ProcessBlock64(Input, N);
    FFftT->PerformFFTPackedComplex(FBuffer.data(), Input);

    // Written into the buffer that no reader holds: the one before the last
    // published column. Announced first, so a reader that saw any of these
    // stores also sees that its copy may be torn.
    const int32_t column = FPublished.load(std::memory_order_relaxed) + 1;
    // Each level is released: a reader that loads one sees the announcement.
    FWriting.store(column, std::memory_order_relaxed);
    // Column 5 goes to buffer 1 while column 4 stays readable in buffer 0.
    std::atomic<T>* out = FColumns[column & 1].get();
    const TComplex<T>* b = FBuffer.data();
    // The packed format keeps two purely real bins in one slot: bin 0 in b[0].Re and bin N/2 in
    // b[0].Im.
    out[0].store(MagnitudeToLevel<T>(b[0].Re * b[0].Re), std::memory_order_release);
    for (int32_t k = 1; k < N / 2; ++k) {
        const T m = b[k].Re * b[k].Re + b[k].Im * b[k].Im;
        out[k].store(MagnitudeToLevel<T>(m), std::memory_order_release);
    }
    // At order 0 the column has one value and N / 2 is 0, so without the test this would overwrite
    // bin 0.
    if (N > 1) out[N / 2].store(MagnitudeToLevel<T>(b[0].Im * b[0].Im), std::memory_order_release);
    // Pairs with the acquire in ReadColumn: whoever sees this number also sees the levels stored
    // before it.
    FPublished.store(column, std::memory_order_release);

    CalculateMaximumAmp();
    CalculateMinimumAmp();
    ++FCurrentSlice;
    // Raised after publication and in the feeding thread, so the handler can already read the new
    // column, and its run time adds to the feeding call.
    if (FOnBlockProcessed) FOnBlockProcessed(this);
}

template <typename T> T TCustomBitmapSonogramT<T>::Magnitude(int32_t Bin) const {
    return FColumns[FPublished.load(std::memory_order_relaxed) & 1][Bin].load(std::memory_order_relaxed);
}

template <typename T> int32_t TCustomBitmapSonogramT<T>::ReadColumn(T* Dest, int32_t Count) const {
    // A negative count copies nothing; one beyond the column is cut to its length.
    Count = std::clamp(Count, 0, BinCount());
    for (;;) {
        // With column 5 in hand, the feeder may write 6 into the other buffer unnoticed; once 7 is
        // announced the copy is dropped and taken again from the newest column.
        const int32_t column = FPublished.load(std::memory_order_acquire);
        const std::atomic<T>* in = FColumns[column & 1].get();
        for (int32_t k = 0; k < Count; ++k)
            Dest[k] = in[k].load(std::memory_order_acquire);
        // The copy holds if the feeder has not begun the column after next,
        // the one that reuses this buffer.
        if (FWriting.load(std::memory_order_relaxed) < column + 2) return column;
    }
}

template class TCustomBitmapSonogramT<float>;
template class TCustomBitmapSonogramT<double>;

} // namespace tarvo::dsp
