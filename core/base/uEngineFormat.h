#pragma once
// The engine format: sample rate, block size and the values derived from them.
// SetEngineFormat (core/model/uSetEngineFormat.h) is the one writer; it
// publishes all values of a change together, so a reader of GetEngineFormat
// never sees old and new values mixed. The settings record names the single
// values (`TarvoSettings.BLOC`, `.SampleRate`, ...); they are these fields, for
// readers that need only one of them.
#include <atomic>
#include <cstdint>

#include "core/base/uShared.h"

namespace tarvo {

struct TEngineFormat {
    double SampleRate = 44100.0;
    int32_t BLOC = 128;              // block size in samples
    float BLOCF = 128.0f;            // the block size as a float
    double TickCountIncrement = 0.0; // block duration in ms: BLOCF * 1000 / SampleRate
    double TickCountIncrementx2 = 0.0;
};

// The published values. Written only by PublishEngineFormat.
struct TEngineFormatValues {
    TShared<double> SampleRate{44100.0};
    TShared<int32_t> BLOC{128};
    TShared<float> BLOCF{128.0f};
    TShared<double> TickCountIncrement;
    TShared<double> TickCountIncrementx2;
    std::atomic<uint32_t> Sequence{0}; // odd while a change is being written
};
extern TEngineFormatValues EngineFormatValues;

// The engine's block clock in ms, advanced by the engine each block; the
// settings record names it `TarvoSettings.TickCountMs`.
extern TShared<double> EngineClockMs;

// The format of SampleRate and BlockSize with its derived values.
TEngineFormat MakeEngineFormat(double SampleRate, int32_t BlockSize);

// The current format, every field from the same change. Real-time safe: it
// neither locks nor allocates (it retries while a change is being written).
TEngineFormat GetEngineFormat();

// Writes F as the current format. Only SetEngineFormat calls it; changes are
// expected from one thread at a time (start-up, the engine driver).
void PublishEngineFormat(const TEngineFormat& F);

} // namespace tarvo
