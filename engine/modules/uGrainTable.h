#pragma once
// The grain table that a grain-cloud player shares with its panel: one slot
// per grain, written by the player's audio and grain-creation threads and
// read, without a lock, by the panel on the main thread once per paint. Each
// field is an atomic of its own: a reading taken while a grain changes may mix
// two states of that grain and misplace one line for one frame, nothing worse.
#include <atomic>
#include <cstdint>

namespace tarvo {

struct TGrain {
    std::atomic<bool> Valid{false};              // the slot holds a playing grain
    std::atomic<int32_t> FReadPosition{0};       // samples read so far
    std::atomic<int64_t> FStartPosition{0};      // where the grain started in the sound
    std::atomic<int64_t> FOriginalNumSamples{0}; // length of the sound in samples
};

// The most grains a panel shows.
inline constexpr int32_t MaxShownGrains = 64;

// What the panel reads of its module. Implemented by the grain-cloud player.
class TuGrainCloudSource {
  public:
    // Number of slots in use (FMaxNumberOfGrains) and the slots, in order.
    virtual int32_t GrainSlotCount() const = 0;
    virtual const TGrain* GrainSlots() const = 0;

  protected:
    ~TuGrainCloudSource() = default;
};

// Where a grain is reading, 0..1 of the sound: (start + read) modulo the
// length over the length, so that a grain running past the end wraps to the
// start; 0 for a sound without samples. The length is read once, so that a
// grain re-initialised meanwhile cannot divide by zero.
float GrainPosition(const TGrain& AGrain);

// The positions of the valid grains among the first MaxShownGrains slots,
// read once; returns how many were written into APositions.
int32_t ReadGrainPositions(const TuGrainCloudSource& ASource, float (&APositions)[MaxShownGrains]);

} // namespace tarvo
