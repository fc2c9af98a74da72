#pragma once
// Alive markers: set at creation, cleared when destruction begins. Code that may
// meet an object freed while work for it was queued tests the marker first.
#include <cstdint>

namespace tarvo {

// Components, events, frames, bitmaps and threads.
inline constexpr int32_t AliveCheckCode = 0xABC123;
// The generic lists.
inline constexpr int32_t ListCheckCode = 0xABC234;

} // namespace tarvo
