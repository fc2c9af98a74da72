#pragma once
// Block framers with overlap: a stream fed one sample at a time or in
// buffers of any length is cut into blocks of BlockSize samples whose first
// OverlapSize samples repeat the end of the previous block; each completed
// block goes to OnProcess, synchronously, inside the feeding call. Feeding in
// chunks gives exactly the blocks of feeding sample by sample.
//
//   TBuildingBlocks32/64          a linear buffer; after each block the
//                                 overlap moves to the front, so the first
//                                 block after Reset starts with OverlapSize
//                                 zeros;
//   TBuildingBlocksCircular32/64  a ring; every SampleAdvance (BlockSize −
//                                 OverlapSize) samples the last BlockSize
//                                 samples are copied, oldest first, into a
//                                 block of their own, which the handler may
//                                 change without disturbing later blocks.
//
// BlockSize is at least 1 (a smaller size raises "Invalid block size!") and
// OverlapSize lies in 0 … BlockSize − 1. Changing BlockSize keeps the
// buffered samples; call Reset for a clean start.
//
// Threads: one feeding thread; the handler runs on it. Setters allocate;
// ProcessSample and ProcessBlock are real-time safe.
#include "audio/dsp/uDspClasses.h"

#include <functional>
#include <vector>

namespace tarvo::dsp {

class TCustomBuildingBlocks;
using TProcessBlock32 = std::function<void(TCustomBuildingBlocks* Sender, PDAVSingleFixedArray Input)>;
using TProcessBlock64 = std::function<void(TCustomBuildingBlocks* Sender, PDAVDoubleFixedArray Input)>;

class TCustomBuildingBlocks : public TDspPersistent {
  public:
    int32_t BlockSize() const { return FBlockSize; }
    void SetBlockSize(int32_t Value);
    int32_t OverlapSize() const { return FOverlapSize; }
    void SetOverlapSize(int32_t Value);
    virtual void Reset() { FBlockPosition = 0; }

  protected:
    TCustomBuildingBlocks() = default;
    virtual void AllocateBuffer() = 0;
    virtual void BlockSizeChanged();
    virtual void OverlapSizeChanged() { Changed(); }

    int32_t FBlockSize = 256;
    int32_t FOverlapSize = 128;
    int32_t FBlockPosition = 0;
};

// The buffer and the handler of one precision.
template <typename T> class TCustomBuildingBlocksT : public TCustomBuildingBlocks {
  public:
    using THandler = std::function<void(TCustomBuildingBlocks* Sender, T* Input)>;
    const THandler& OnProcess() const { return FOnProcess; }
    void SetOnProcess(THandler Handler) { FOnProcess = std::move(Handler); }
    void Reset() override;
    virtual void ClearBuffer();

  protected:
    void AllocateBuffer() override;
    void Init(); // the constructor's AllocateBuffer and Reset

    std::vector<T> FBuffer;
    THandler FOnProcess;
};

template <typename T> class TBuildingBlocksLinear : public TCustomBuildingBlocksT<T> {
  public:
    TBuildingBlocksLinear() { this->Init(); }
    // Real-time safe.
    void ProcessSample(T Input);
    void ProcessBlock(const T* Input, int32_t SampleFrames);

  private:
    void BlockComplete();
};

template <typename T> class TBuildingBlocksRing : public TCustomBuildingBlocksT<T> {
  public:
    TBuildingBlocksRing();
    int32_t SampleAdvance() const { return FSampleAdvance; }
    void ClearBuffer() override;
    // Real-time safe.
    void ProcessSample(T Input);
    void ProcessBlock(const T* Input, int32_t SampleFrames);

  protected:
    void AllocateBuffer() override;
    void BlockSizeChanged() override;
    void OverlapSizeChanged() override;

  private:
    void Write(const T* Input, int32_t Count);
    void DoProcess();

    std::vector<T> FBlock;
    int32_t FSamplesInBlock = 0;
    int32_t FSampleAdvance = 0;
};

extern template class TCustomBuildingBlocksT<float>;
extern template class TCustomBuildingBlocksT<double>;
extern template class TBuildingBlocksLinear<float>;
extern template class TBuildingBlocksLinear<double>;
extern template class TBuildingBlocksRing<float>;
extern template class TBuildingBlocksRing<double>;

using TCustomBuildingBlocks32 = TCustomBuildingBlocksT<float>;
using TCustomBuildingBlocks64 = TCustomBuildingBlocksT<double>;

class TBuildingBlocks32 final : public TBuildingBlocksLinear<float>, public IDspSink32 {
  public:
    void ProcessSample32(float Input) override { ProcessSample(Input); }
    void ProcessBlock32(const float* Input, int32_t SampleFrames) { ProcessBlock(Input, SampleFrames); }
};
class TBuildingBlocks64 final : public TBuildingBlocksLinear<double>, public IDspSink64 {
  public:
    void ProcessSample64(double Input) override { ProcessSample(Input); }
    void ProcessBlock64(const double* Input, int32_t SampleFrames) { ProcessBlock(Input, SampleFrames); }
};
class TBuildingBlocksCircular32 final : public TBuildingBlocksRing<float>, public IDspSink32 {
  public:
    void ProcessSample32(float Input) override { ProcessSample(Input); }
    void ProcessBlock32(const float* Input, int32_t SampleFrames) { ProcessBlock(Input, SampleFrames); }
};
class TBuildingBlocksCircular64 final : public TBuildingBlocksRing<double>, public IDspSink64 {
  public:
    void ProcessSample64(double Input) override { ProcessSample(Input); }
    void ProcessBlock64(const double* Input, int32_t SampleFrames) { ProcessBlock(Input, SampleFrames); }
};

} // namespace tarvo::dsp
