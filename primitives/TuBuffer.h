#pragma once
// Fixed-size ring of float samples with one read and one write position. Serves
// FIFO queues between block sizes, delay lines (transfers without moving the
// positions) and sliding analysis windows (putBlocIncrement keeps the latest
// bigBlocSize samples contiguous at readPos).
//
// No lock: one thread at a time, or the owner guards it. Bulk transfers go
// through the block-routine table, so InitVector must have run.
//
// A buffer never touches memory outside its storage: a size below 1 is refused
// (every transfer on an empty buffer does nothing), and a block longer than the
// window is clamped with a trace.
#include <cstdint>
#include <vector>

#include "core/base/uObject.h"

namespace tarvo {

class TuBuffer : public TObject {
  public:
    TuBuffer(int32_t ASize, int32_t ABlocSize);
    ~TuBuffer() override = default;

    int32_t FSize = 0;          // samples in the ring
    std::vector<float> FBuffer; // the storage, FSize samples
    int32_t bigBlocSize = 0;    // length of the sliding window kept by putBlocIncrement
    int32_t readPos = 0;        // next sample to read
    int32_t writePos = 0;       // next sample to write

    // Samples waiting between the two positions (a full ring reads as empty).
    int32_t count() const { return GetCount(); }
    int32_t GetCount() const;

    // Resizes (samples up to the smaller size stay, new ones are 0), sets the
    // window length and clears the positions. A size below 1 is refused.
    void SetSize(int32_t ASize, int32_t ABlocSize);
    void Clear();          // positions to 0, samples untouched
    void Erase();          // all samples to 0, positions untouched
    void Fill(float data); // all samples to data, positions untouched

    void putData(float data);
    float getData();
    // The sample at an absolute index: negative ones count from the end once and
    // are clamped at 0, larger ones wrap.
    float GetDataAtPos(int32_t pos) const;

    void putArrayNoIncrement(const float* Pdata, int32_t ACount);
    void putArrayIncrement(const float* PData, int32_t ACount);
    void addArrayNoIncrement(const float* PData, int32_t ACount);
    void GetArrayNoIncrement(float* PData, int32_t ACount) const;
    void getArrayIncrement(float* PData, int32_t ACount);

    // Appends the first ABLOC samples of PCM to the sliding window.
    void putBlocIncrement(const std::vector<float>& PCM, int32_t ABLOC);

  private:
    int32_t Wrap(int32_t p) const; // p brought into [0, FSize)
};

} // namespace tarvo
