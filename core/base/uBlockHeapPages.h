#pragma once
// The first pages of the block heap (uBlockHeap.h), backed ahead of use. The
// program's start fills the first few megabytes of the objects' area with its
// own panels, and every 2 MB page it touches first waits for the system to
// clear it, longer still when memory must be compacted to find one in one
// piece.
//
// BlockHeapPlanFirstPages, called once before blocks are handed out, makes the
// first ObjectsBytes of the objects' area and ValuesBytes of the values'
// usable, the whole 2 MB pages among them as huge pages, and keeps the 2 MB
// after those in each area in small pages until the heap grows past it: what
// an area fills of that page alone (the last objects of the start, the few
// values of an empty workspace) then costs the 4 KB pages it touched, not
// 2 MB. Without a plan every 2 MB is advised as the heap enters it.
// BlockHeapBackFirstPages, called on a thread of its own as the program
// begins, has the system back the planned bytes (huge and small pages), so
// the start's objects find them there; blocks handed out and written
// meanwhile keep what they hold. Where the system cannot back them ahead, the
// pages come on first use as before. Any thread.
#include <cstddef>

namespace tarvo {

void BlockHeapPlanFirstPages(std::size_t ObjectsBytes, std::size_t ValuesBytes) noexcept;
void BlockHeapBackFirstPages() noexcept;

} // namespace tarvo
