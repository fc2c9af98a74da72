/*
 * Holds the resizing, copying, lookup and scanning behind ring-buffer delay lines, while the
 * per-sample stepping stays inline in the header. A size change runs through SetBufferSize, which
 * stores the new size and then calls the virtual BufferSizeChanged, where the concrete line refits
 * its own storage and position. Everything else relies on what that leaves behind: a ring of at
 * least one sample and a position inside it. Copying between lines builds on the same path, first
 * matching size and position and then converting the samples one by one.
 */
#include "audio/dsp/uDspDelayLines.h"

#include <algorithm>
#include <string>

namespace tarvo::dsp {

void TCustomDelayLine::SetBufferSize(int32_t Value) {
    if (Value < 1) Value = 1;
    // An unchanged size leaves the ring untouched and sends no change notice.
    if (Value == FBufferSize) return;
    // Stored before the virtual call because the overrides size their rings from FBufferSize.
    FBufferSize = Value;
    BufferSizeChanged();
}

void TCustomDelayLine::Reset() {
    FBufferPos = 0;
    ClearBuffer();
}

void TCustomDelayLine::AssignTo(TPersistent& Dest) const {
    if (auto* d = dynamic_cast<TCustomDelayLine*>(&Dest)) {
        // Copied before the resize, since BufferSizeChanged checks the position against the new
        // size and would otherwise test the destination's old one.
        d->FBufferPos = FBufferPos;
        d->SetBufferSize(FBufferSize);
        // SetBufferSize moves the position only when it no longer fits.
        if (d->FBufferPos >= d->FBufferSize) d->FBufferPos = 0;
    } else {
        TDspPersistent::AssignTo(Dest);
    }
}

template <typename T> T TCustomDelayLineSamplesT<T>::GetSample(int32_t Index) const {
    if (Index < 0 || Index >= FBufferSize)
        throw EDspError((sizeof(T) == sizeof(float) ? "Index out of bounds (" : "Index out of bounds(") +
                        std::to_string(Index) + ")");
    // Counts back from the next write position and wraps once, which is enough because Index is
    // below the size. With size 4 and position 1, Index 3 gives -2, wrapped to slot 2: the input
    // of three calls ago.
    int32_t k = FBufferPos - Index;
    if (k < 0) k += FBufferSize;
    return FBuffer[k];
}

template <typename T> T TCustomDelayLineSamplesT<T>::GetAbsMax() const {
    // Slot 0 can seed the scan because a line is never shorter than one sample.
    T r = std::fabs(FBuffer[0]);
    for (int32_t i = 1; i < FBufferSize; ++i)
        if (std::fabs(FBuffer[i]) > r) r = std::fabs(FBuffer[i]);
    return r;
}

template <typename T> T TCustomDelayLineSamplesT<T>::GetMaximum() const {
    T r = FBuffer[0];
    for (int32_t i = 1; i < FBufferSize; ++i)
        if (FBuffer[i] > r) r = FBuffer[i];
    return r;
}

template <typename T> T TCustomDelayLineSamplesT<T>::GetMinimum() const {
    T r = FBuffer[0];
    for (int32_t i = 1; i < FBufferSize; ++i)
        if (FBuffer[i] < r) r = FBuffer[i];
    return r;
}

template <typename T> void TCustomDelayLineSamplesT<T>::BufferSizeChanged() {
    FBuffer.resize(static_cast<size_t>(FBufferSize), T(0));
    if (FBufferPos >= FBufferSize) FBufferPos = 0;
    Changed();
}

template <typename T> void TCustomDelayLineSamplesT<T>::AssignTo(TPersistent& Dest) const {
    // The base call comes first: it gives the destination the same size, which keeps the copy loop
    // below within its ring.
    TCustomDelayLine::AssignTo(Dest);
    // The element type is taken from the destination ring, so one body serves float to double as
    // well as double to float.
    auto copy = [&](auto& Buffer) {
        for (int32_t i = 0; i < FBufferSize; ++i)
            Buffer[i] = static_cast<std::remove_reference_t<decltype(Buffer[0])>>(FBuffer[i]);
    };
    if (auto* d32 = dynamic_cast<TCustomDelayLineSamplesT<float>*>(&Dest))
        copy(d32->FBuffer);
    else if (auto* d64 = dynamic_cast<TCustomDelayLineSamplesT<double>*>(&Dest))
        copy(d64->FBuffer);
}

TDelayLineSamples::TDelayLineSamples(int32_t ABufferSize) : TCustomDelayLine(ABufferSize) {
    // The base constructor only stores the size; the rings are members of this class and can be
    // sized only once they exist.
    BufferSizeChanged();
}

void TDelayLineSamples::SetBufferFloatType(TBufferFloatType Value) {
    // The underlying type is unsigned, so one upper comparison catches every value cast from
    // outside the enumeration.
    if (static_cast<uint8_t>(Value) > static_cast<uint8_t>(TBufferFloatType::ft64))
        throw EDspError("Floating point format unknown");
    if (Value == FBufferFloatType) return;
    FBufferFloatType = Value;
    BufferFloatTypeChanged();
}

void TDelayLineSamples::BufferFloatTypeChanged() {
    // The other widths give their memory back.
    F16 = {};
    F32 = {};
    F64 = {};
    // Sizes the ring of the new width from empty, so it starts as zeros; the size is unchanged and
    // the position therefore still fits.
    BufferSizeChanged();
    ClearBuffer();
}

void TDelayLineSamples::BufferSizeChanged() {
    const auto n = static_cast<size_t>(FBufferSize);
    switch (FBufferFloatType) {
    case TBufferFloatType::ft16:
        FBytesPerSample = 2;
        F16.resize(n, THalfFloat(0));
        break;
    case TBufferFloatType::ft32:
        FBytesPerSample = 4;
        F32.resize(n, 0.0f);
        break;
    default:
        FBytesPerSample = 8;
        F64.resize(n, 0.0);
    }
    if (FBufferPos >= FBufferSize) FBufferPos = 0;
    Changed();
}

void TDelayLineSamples::ClearBuffer() {
    std::fill(F16.begin(), F16.end(), THalfFloat(0));
    std::fill(F32.begin(), F32.end(), 0.0f);
    std::fill(F64.begin(), F64.end(), 0.0);
}

void TDelayLineSamples::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    for (int32_t i = 0; i < SampleCount; ++i)
        Data[i] = static_cast<float>(Step(Data[i]));
}

void TDelayLineSamples::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    for (int32_t i = 0; i < SampleCount; ++i)
        Data[i] = Step(Data[i]);
}

double TDelayLineSamples::GetSample(int32_t Index) const {
    if (Index < 0 || Index >= FBufferSize)
        throw EDspError("Index out of bounds(" + std::to_string(Index) + ")");
    int32_t k = FBufferPos - Index;
    if (k < 0) k += FBufferSize;
    return At(k);
}

double TDelayLineSamples::GetAbsMax() const {
    double r = std::fabs(At(0));
    for (int32_t i = 1; i < FBufferSize; ++i)
        r = std::fabs(At(i)) > r ? std::fabs(At(i)) : r;
    return r;
}

double TDelayLineSamples::GetMaximum() const {
    double r = At(0);
    for (int32_t i = 1; i < FBufferSize; ++i)
        if (At(i) > r) r = At(i);
    return r;
}

double TDelayLineSamples::GetMinimum() const {
    double r = At(0);
    for (int32_t i = 1; i < FBufferSize; ++i)
        if (At(i) < r) r = At(i);
    return r;
}

void TDelayLineSamples::AssignTo(TPersistent& Dest) const {
    TCustomDelayLine::AssignTo(Dest);
    // The base call has already matched the sizes, and At widens each stored sample to double
    // before it is written at the destination's width.
    if (auto* d32 = dynamic_cast<TCustomDelayLineSamplesT<float>*>(&Dest)) {
        for (int32_t i = 0; i < FBufferSize; ++i)
            d32->FBuffer[i] = static_cast<float>(At(i));
    } else if (auto* d64 = dynamic_cast<TCustomDelayLineSamplesT<double>*>(&Dest)) {
        for (int32_t i = 0; i < FBufferSize; ++i)
            d64->FBuffer[i] = At(i);
    }
}

template <typename T>
TDelayLineFractionalT<T>::TDelayLineFractionalT(double AFractionalBufferSize)
    : TCustomDelayLine(std::isfinite(AFractionalBufferSize) && AFractionalBufferSize < 2147483647.0
                           ? static_cast<int32_t>(std::trunc(AFractionalBufferSize))
                           : 1) {
    BufferSizeChanged();
}

template <typename T> void TDelayLineFractionalT<T>::SetFractionalBufferSize(double Value) {
    if (std::isnan(Value) || Value == FractionalBufferSize()) return;
    const double whole = std::trunc(Value);
    // Tested before anything is stored, so a throw leaves the line as it was. Infinities fail here
    // too, and the cast below is only reached with a value that fits.
    if (!(whole < 2147483648.0 && whole > -2147483649.0))
        throw EConvertError(std::to_string(Value) + " is not a valid integer value");
    // When only the fraction moves, this returns early and the ring keeps its signal.
    SetBufferSize(static_cast<int32_t>(whole));
    // A size below 1 was raised to 1; the fraction then stays within [0, 1).
    FFractional = Value - FBufferSize;
    // A request of 10.25 gives size 10 and fraction 0.25. A request of 0.5 gives size 1, and the
    // difference of -0.5 becomes 0.
    if (FFractional < 0 || FFractional >= 1) FFractional = 0;
    // Needed for a change of fraction alone, where SetBufferSize sends no notice.
    Changed();
}

template <typename T> void TDelayLineFractionalT<T>::Reset() {
    TCustomDelayLine::Reset();
    // The interpolation taps live outside the ring; left alone, they would let old samples sound
    // in the first outputs after a reset.
    std::fill(std::begin(FIntBuffer), std::end(FIntBuffer), T(0));
}

template <typename T> void TDelayLineFractionalT<T>::BufferSizeChanged() {
    if constexpr (sizeof(T) == sizeof(float)) {
        // The 32-bit line starts afresh at every size.
        const int32_t n = std::max(FBufferSize, 4);
        if (FBufferPos >= n) FBufferPos = 0;
        FBuffer.assign(static_cast<size_t>(n), 0.0f);
    } else {
        // Unlike the 32-bit branch, this keeps the samples that still fit and adds zeros behind
        // them.
        FBuffer.resize(static_cast<size_t>(FBufferSize), 0.0);
    }
    // The ring proper is FBufferSize - 1 samples long (one at least).
    if (FBufferPos >= std::max(FBufferSize - 1, 1)) FBufferPos = 0;
    Changed();
}

// The member templates are defined in this source and declared extern in the header, so another
// sample type needs its own instantiation here to link.
template class TCustomDelayLineSamplesT<float>;
template class TCustomDelayLineSamplesT<double>;
template class TDelayLineFractionalT<float>;
template class TDelayLineFractionalT<double>;

} // namespace tarvo::dsp
