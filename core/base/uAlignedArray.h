#pragma once
// Float arrays on 64-byte boundaries: the storage of events and of the data
// arrays of settings. The block routines run in lanes over these arrays, and a
// start on a cache-line boundary keeps their loads and stores from splitting
// lines.
#include <cstddef>
#include <new>
#include <vector>

#include "core/base/uBlockHeap.h"

namespace tarvo {

template <class T, std::size_t Align = 64> struct TAlignedAllocator {
    using value_type = T;
    template <class U> struct rebind { using other = TAlignedAllocator<U, Align>; };
    TAlignedAllocator() noexcept = default;
    template <class U> TAlignedAllocator(const TAlignedAllocator<U, Align>&) noexcept {}
    // Through the block heap (its blocks start on 64-byte boundaries); a cache
    // line or less (a value or a few) among the values a block reads, unless
    // the thread says otherwise (TSmallStorageScope).
    T* allocate(std::size_t n) {
        if constexpr (Align <= 64)
            return static_cast<T*>(
                BlockHeapAlloc(n * sizeof(T), n * sizeof(T) <= 64 ? SmallStorageArea() : bhObjects));
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(Align)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if constexpr (Align <= 64)
            BlockHeapFree(p, n * sizeof(T));
        else
            ::operator delete(p, std::align_val_t(Align));
    }
    template <class U> bool operator==(const TAlignedAllocator<U, Align>&) const noexcept { return true; }
};

// A block of floats: the data of an event, a settings data array.
using TDataArray = std::vector<float, TAlignedAllocator<float>>;

} // namespace tarvo
