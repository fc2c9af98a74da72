/*
 * Cuts a sample stream into overlapping blocks and hands each full block to the handler. The
 * shared base keeps block size, overlap and write position consistent, and its setters call
 * virtual hooks that resize the buffers. The linear framer fills a buffer and moves the overlap to
 * the front after each block, while the ring framer overwrites its oldest samples and unrolls the
 * ring into a second buffer for the handler. Both process whole chunks by copying up to the next
 * block boundary.
 */
#include "audio/dsp/uDspBuildingBlocks.h"

#include <algorithm>
#include <cstring>

namespace tarvo::dsp {

void TCustomBuildingBlocks::SetBlockSize(int32_t Value) {
    if (Value < 1) throw EDspError("Invalid block size!");
    if (Value == FBlockSize) return;
    FBlockSize = Value;
    BlockSizeChanged();
}

void TCustomBuildingBlocks::SetOverlapSize(int32_t Value) {
    // A negative overlap would write before the buffer.
    const int32_t v = std::clamp(Value, 0, FBlockSize - 1);
    // Compared after clamping, so with a block size of 256 a second request for 300 finds 255
    // already set and changes nothing.
    if (v == FOverlapSize) return;
    FOverlapSize = v;
    OverlapSizeChanged();
}

void TCustomBuildingBlocks::BlockSizeChanged() {
    // Keeps the overlap below the block size, without which a block would take in no new samples:
    // going from 256/128 to a block size of 64 gives an overlap of 32.
    if (FOverlapSize >= FBlockSize) FOverlapSize = FBlockSize / 2;
    if (FBlockPosition >= FBlockSize) FBlockPosition = 0;
    AllocateBuffer();
    Changed();
}

// Called from the constructors of the linear and ring classes, because virtual calls made in a
// base constructor would not reach the ring's overrides and FBlock would stay empty.
template <typename T> void TCustomBuildingBlocksT<T>::Init() {
    AllocateBuffer();
    Reset();
}

template <typename T> void TCustomBuildingBlocksT<T>::AllocateBuffer() {
    FBuffer.resize(size_t(this->FBlockSize));
}

template <typename T> void TCustomBuildingBlocksT<T>::Reset() {
    // Starting behind the overlap makes the zeros cleared below serve as the previous block's end;
    // with 256/128 the first linear block is complete after 128 samples.
    this->FBlockPosition = this->FOverlapSize;
    ClearBuffer();
}

template <typename T> void TCustomBuildingBlocksT<T>::ClearBuffer() {
    std::fill(FBuffer.begin(), FBuffer.end(), T(0));
}

// Linear.

template <typename T> void TBuildingBlocksLinear<T>::BlockComplete() {
    // The handler gets the working buffer itself, so whatever it changes in the last OverlapSize
    // samples reappears at the start of the next block.
    if (this->FOnProcess) this->FOnProcess(this, this->FBuffer.data());
    const int32_t overlap = this->FOverlapSize;
    // memmove is needed because the ranges can intersect: with 256/192, samples 64 to 255 move to
    // 0 to 191.
    std::memmove(this->FBuffer.data(), this->FBuffer.data() + this->FBlockSize - overlap,
                 sizeof(T) * size_t(overlap));
    this->FBlockPosition = overlap;
}

template <typename T> void TBuildingBlocksLinear<T>::ProcessSample(T Input) {
    this->FBuffer[size_t(this->FBlockPosition++)] = Input;
    if (this->FBlockPosition >= this->FBlockSize) BlockComplete();
}

template <typename T> void TBuildingBlocksLinear<T>::ProcessBlock(const T* Input, int32_t SampleFrames) {
    while (SampleFrames > 0) {
        const int32_t n = std::min(SampleFrames, this->FBlockSize - this->FBlockPosition);
        std::memcpy(this->FBuffer.data() + this->FBlockPosition, Input, sizeof(T) * size_t(n));
        this->FBlockPosition += n;
        Input += n;
        SampleFrames -= n;
        if (this->FBlockPosition >= this->FBlockSize) BlockComplete();
    }
}

// Ring.

template <typename T> TBuildingBlocksRing<T>::TBuildingBlocksRing() {
    this->Init();
    FSampleAdvance = this->FBlockSize - this->FOverlapSize;
}

template <typename T> void TBuildingBlocksRing<T>::AllocateBuffer() {
    TCustomBuildingBlocksT<T>::AllocateBuffer();
    FBlock.resize(size_t(this->FBlockSize));
}

template <typename T> void TBuildingBlocksRing<T>::ClearBuffer() {
    TCustomBuildingBlocksT<T>::ClearBuffer();
    std::fill(FBlock.begin(), FBlock.end(), T(0));
}

template <typename T> void TBuildingBlocksRing<T>::BlockSizeChanged() {
    // The base call may reduce the overlap, so the advance must be computed after it.
    TCustomBuildingBlocks::BlockSizeChanged();
    FSampleAdvance = this->FBlockSize - this->FOverlapSize;
}

template <typename T> void TBuildingBlocksRing<T>::OverlapSizeChanged() {
    TCustomBuildingBlocks::OverlapSizeChanged();
    FSampleAdvance = this->FBlockSize - this->FOverlapSize;
}

// Count must not exceed BlockSize, since the copy wraps only once. With a block size of 8,
// position 6 and Count 5, two samples go to the end, three to the front, and the position becomes
// 3.
template <typename T> void TBuildingBlocksRing<T>::Write(const T* Input, int32_t Count) {
    T* ring = this->FBuffer.data();
    const int32_t first = std::min(Count, this->FBlockSize - this->FBlockPosition);
    std::memcpy(ring + this->FBlockPosition, Input, sizeof(T) * size_t(first));
    std::memcpy(ring, Input + first, sizeof(T) * size_t(Count - first));
    this->FBlockPosition += Count;
    if (this->FBlockPosition >= this->FBlockSize) this->FBlockPosition -= this->FBlockSize;
    FSamplesInBlock += Count;
}

template <typename T> void TBuildingBlocksRing<T>::DoProcess() {
    const T* ring = this->FBuffer.data();
    // The write position is also where the oldest sample lies, so copying from there to the end
    // and then from the front restores time order.
    const int32_t tail = this->FBlockSize - this->FBlockPosition;
    std::memcpy(FBlock.data(), ring + this->FBlockPosition, sizeof(T) * size_t(tail));
    std::memcpy(FBlock.data() + tail, ring, sizeof(T) * size_t(this->FBlockPosition));
    if (this->FOnProcess) this->FOnProcess(this, FBlock.data());
    FSamplesInBlock = 0;
}

template <typename T> void TBuildingBlocksRing<T>::ProcessSample(T Input) {
    ProcessBlock(&Input, 1);
}

template <typename T> void TBuildingBlocksRing<T>::ProcessBlock(const T* Input, int32_t SampleFrames) {
    // At least: a smaller advance set since the last block would otherwise
    // never be met again.
    while (SampleFrames > 0 && FSamplesInBlock + SampleFrames >= FSampleAdvance) {
        // If the advance drops from 128 to 64 with 100 samples already counted, the difference is
        // -36; taking one sample instead completes the block and keeps the loop moving.
        const int32_t n = std::max(FSampleAdvance - FSamplesInBlock, 1);
        Write(Input, n);
        Input += n;
        SampleFrames -= n;
        DoProcess();
    }
    if (SampleFrames > 0) Write(Input, SampleFrames);
}

template class TCustomBuildingBlocksT<float>;
template class TCustomBuildingBlocksT<double>;
template class TBuildingBlocksLinear<float>;
template class TBuildingBlocksLinear<double>;
template class TBuildingBlocksRing<float>;
template class TBuildingBlocksRing<double>;

} // namespace tarvo::dsp
