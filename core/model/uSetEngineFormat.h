#pragma once
// The one way the engine format changes (start-up, the engine driver's block
// size change, tests): SetEngineFormat publishes the new values as one snapshot
// (core/base/uEngineFormat.h), rebuilds the mix curves of the block size and
// then tells the listeners, in the order they were added.
//
// Threads: called from one thread at a time, never from the audio thread (it
// allocates and takes the main audio lock). Listeners run on that thread.
#include <cstdint>
#include <functional>

#include "core/base/uEngineFormat.h"

namespace tarvo {

void SetEngineFormat(double SampleRate, int32_t BlockSize);

using TEngineFormatListener = std::function<void(const TEngineFormat&)>;
// Returns a handle for RemoveEngineFormatListener.
int32_t AddEngineFormatListener(TEngineFormatListener Listener);
void RemoveEngineFormatListener(int32_t Handle);

} // namespace tarvo
