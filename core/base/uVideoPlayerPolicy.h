#pragma once
// The video player's own settings. Written by start-up and the setup panel
// (main thread); read by the players' decoder threads and at their creation.
#include <cstdint>

#include "core/base/uShared.h"

namespace tarvo {

struct TVideoPlayerPolicy {
    // Decoding through VA-API where a render device offers it (else in software).
    TShared<int32_t> HardwareDecoding{0};
    // Decoded frames one player keeps ready, at most, in MiB (read when a player is made).
    TShared<int32_t> MemoryMB{1024};
};

extern TVideoPlayerPolicy VideoPlayerPolicy;

} // namespace tarvo
