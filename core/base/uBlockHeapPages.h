#pragma once
// The first pages of the block heap (uBlockHeap.h), backed ahead of use. The
// program's start fills the first few megabytes of each area with its own
// panels, and every 2 MB page it touches first waits for the system to clear
// it, longer still when memory must be compacted to find one in one piece.
// Called on a thread of its own as the program begins, this makes the first
// ObjectsBytes of the objects' area and ValuesBytes of the values' usable
// and backs them, so the start's objects find their pages there; blocks
// handed out and written meanwhile keep what they hold. Where the system
// cannot populate ahead, the pages come on first use as before. Any thread.
#include <cstddef>

namespace tarvo {

void BlockHeapBackFirstPages(std::size_t ObjectsBytes, std::size_t ValuesBytes) noexcept;

} // namespace tarvo
