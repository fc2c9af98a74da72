#include "core/base/uEngineFormat.h"

namespace tarvo {

TEngineFormatValues EngineFormatValues;
TShared<double> EngineClockMs;

TEngineFormat MakeEngineFormat(double SampleRate, int32_t BlockSize) {
    TEngineFormat f;
    f.SampleRate = SampleRate;
    f.BLOC = BlockSize;
    f.BLOCF = static_cast<float>(BlockSize);
    f.TickCountIncrement = SampleRate > 0 ? f.BLOCF * 1000.0 / SampleRate : 0.0;
    f.TickCountIncrementx2 = f.TickCountIncrement * 2.0;
    return f;
}

TEngineFormat GetEngineFormat() {
    TEngineFormatValues& v = EngineFormatValues;
    TEngineFormat f;
    for (;;) {
        const uint32_t before = v.Sequence.load(std::memory_order_acquire);
        if (before & 1u) continue;
        f.SampleRate = v.SampleRate;
        f.BLOC = v.BLOC;
        f.BLOCF = v.BLOCF;
        f.TickCountIncrement = v.TickCountIncrement;
        f.TickCountIncrementx2 = v.TickCountIncrementx2;
        // Each value was loaded with acquire (TShared): one of a change
        // under way brings the odd sequence number along.
        if (v.Sequence.load(std::memory_order_relaxed) == before) return f;
    }
}

void PublishEngineFormat(const TEngineFormat& F) {
    TEngineFormatValues& v = EngineFormatValues;
    const uint32_t seq = v.Sequence.load(std::memory_order_relaxed);
    v.Sequence.store(seq + 1, std::memory_order_relaxed);
    // Each value is stored with release (TShared), after the odd number.
    v.SampleRate = F.SampleRate;
    v.BLOC = F.BLOC;
    v.BLOCF = F.BLOCF;
    v.TickCountIncrement = F.TickCountIncrement;
    v.TickCountIncrementx2 = F.TickCountIncrementx2;
    v.Sequence.store(seq + 2, std::memory_order_release);
}

} // namespace tarvo
