#pragma once
// The memory of what a patch touches every block: modules, value controls,
// patch nodes and event storage. A patch of a thousand modules touches a few
// pages per module per block; spread over the general heap in 4 KB pages that
// is beyond the address-translation cache and every stage pays a page walk.
// Here blocks come from one reserved range backed by 2 MB pages where the
// system allows them, handed out in creation order (a patch's modules, their
// controls and their storage lie side by side), and freed blocks are reused
// by size, lowest address first.
//
// Blocks are 64-byte aligned. Sizes above BlockHeapMaxSize, and every block
// under a sanitizer (so that it keeps seeing each object), come from the
// general heap. Any thread; allocation takes a short lock.
#include <cstddef>
#include <new>

namespace tarvo {

inline constexpr std::size_t BlockHeapMaxSize = 32 * 1024;

// Two areas, each handed out in creation order: the objects (modules,
// controls, nodes, event storage), and the values a block reads on every step
// (the value events of controls and storage of a cache line or less), kept
// apart so that a patch's values lie densely side by side instead of one
// value every few kilobytes between the objects that hold them.
enum TBlockHeapArea { bhObjects, bhValues };

void* BlockHeapAlloc(std::size_t Size, TBlockHeapArea Area = bhObjects);
// Where storage of a cache line or less comes from on this thread: the values
// area, unless a TSmallStorageScope sends it to the objects (a copy kept for
// comparison only, which no block reads, stays out of the values' way).
TBlockHeapArea SmallStorageArea() noexcept;
class TSmallStorageScope {
  public:
    explicit TSmallStorageScope(TBlockHeapArea Area) noexcept;
    ~TSmallStorageScope();
    TSmallStorageScope(const TSmallStorageScope&) = delete;
    TSmallStorageScope& operator=(const TSmallStorageScope&) = delete;

  private:
    TBlockHeapArea FSaved;
};
// Size as given to BlockHeapAlloc (either area).
void BlockHeapFree(void* P, std::size_t Size) noexcept;
// True when P lies in one of the heap's own ranges.
bool BlockHeapOwns(const void* P) noexcept;

// A container's storage from the heap (objects area), for storage a block
// reads every step beside the objects that hold it (a delay's ring).
template <class T> struct TBlockHeapAllocator {
    using value_type = T;
    TBlockHeapAllocator() = default;
    template <class U> TBlockHeapAllocator(const TBlockHeapAllocator<U>&) noexcept {}
    T* allocate(std::size_t N) {
        static_assert(alignof(T) <= 64);
        return static_cast<T*>(BlockHeapAlloc(N * sizeof(T)));
    }
    void deallocate(T* P, std::size_t N) noexcept { BlockHeapFree(P, N * sizeof(T)); }
    template <class U> bool operator==(const TBlockHeapAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const TBlockHeapAllocator<U>&) const noexcept { return false; }
};

// Class-level allocation through the heap, for the classes named above:
// TARVO_BLOCK_HEAP_OPERATORS inside the class body.
#define TARVO_BLOCK_HEAP_OPERATORS                                                                           \
    static void* operator new(std::size_t Size) {                                                            \
        return ::tarvo::BlockHeapAlloc(Size);                                                                \
    }                                                                                                        \
    static void* operator new(std::size_t Size, std::align_val_t) {                                          \
        return ::tarvo::BlockHeapAlloc(Size);                                                                \
    }                                                                                                        \
    static void operator delete(void* P, std::size_t Size) noexcept {                                        \
        ::tarvo::BlockHeapFree(P, Size);                                                                     \
    }                                                                                                        \
    static void operator delete(void* P, std::size_t Size, std::align_val_t) noexcept {                      \
        ::tarvo::BlockHeapFree(P, Size);                                                                     \
    }

} // namespace tarvo
