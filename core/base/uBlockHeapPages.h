#pragma once
// The pages under the block heap (uBlockHeap.h) during the program's start.
// The start fills the first pages of each area with the program's own panels
// and then waits for a user; a huge page made on that path may cost
// milliseconds (the system compacts memory or backs 2 MB afresh in one piece
// before the fault returns). While held, the first 8 MB of each area are made
// in small pages; released, all of it asks for huge pages again and the
// system merges the small ones in the background. Any thread.
namespace tarvo {

void BlockHeapHoldHugePages() noexcept;
void BlockHeapReleaseHugePages() noexcept;

} // namespace tarvo
