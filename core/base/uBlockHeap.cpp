#include "core/base/uBlockHeap.h"
#include "core/base/uBlockHeapPages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "core/base/uPrefetch.h"

namespace tarvo {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool PassThrough = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool PassThrough = true;
#else
constexpr bool PassThrough = false;
#endif
#else
constexpr bool PassThrough = false;
#endif

constexpr std::size_t Granule = 64;
constexpr std::size_t ClassCount = BlockHeapMaxSize / Granule;
constexpr std::size_t HugePage = std::size_t(2) << 20;
// Address space only: pages are made usable 2 MB at a time as the heap grows.
constexpr std::size_t ReserveSize = std::size_t(1) << 30;
constexpr std::size_t ValuesReserveSize = std::size_t(1) << 28;
#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; refused before, the pages come on first use
#endif

// Has the system back [From, To) (whole huge pages) as first writes there
// would. Populating the range in one call holds the process's memory map
// locked for reading while the pages are cleared, which takes milliseconds
// once the thread is preempted on a busy machine, and every brk, mmap or
// mprotect of the other threads waits for it meanwhile (the start's allocations
// among them). A write fault locks only the area it falls in, one page at a
// time. Each small page is written by an atomic or of zero, so a block handed
// out and being written by another thread keeps what it holds.
void BackPages(char* From, char* To) noexcept {
#if defined(__x86_64__)
    constexpr std::size_t Step = 4096;
    for (char* p = From; p < To; p += Step)
        asm volatile("lock orq $0, %0" : "+m"(*reinterpret_cast<std::uint64_t*>(p)) : : "memory");
#else
    // One huge page per call, so the map's lock is let go between them.
    for (char* p = From; p < To; p += HugePage)
        ::madvise(p, std::min(HugePage, static_cast<std::size_t>(To - p)), MADV_POPULATE_WRITE);
#endif
}

class THeap {
  public:
    explicit THeap(std::size_t Reserve) {
        if (PassThrough) return;
        void* p = ::mmap(nullptr, Reserve + HugePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                         -1, 0);
        if (p == MAP_FAILED) return;
        const auto a = (reinterpret_cast<std::uintptr_t>(p) + HugePage - 1) & ~(HugePage - 1);
        FBase = FNext = FUsable = FAdvised = reinterpret_cast<char*>(a);
        FEnd = FBase + Reserve;
    }

    void* Alloc(std::size_t Size) {
        const std::size_t c = ClassOf(Size);
        char* b = nullptr;
        const char* next = nullptr;
        {
            std::lock_guard<std::mutex> g(FLock);
            b = FFree[c].TakeLowest();
            if (b) {
                next = FFree[c].NextLowest();
            } else if (const std::size_t bytes = (c + 1) * Granule; FBase && Grow(bytes)) {
                b = FNext;
                FNext += bytes;
            }
        }
        if (!b) return ::operator new(Size, std::align_val_t(Granule));
        // Objects of one class are made by the thousand in a row (a workspace
        // opening) into blocks freed long ago and gone from the caches: the
        // next one's lines are asked for now, while this one is being filled.
        // Only a hint: that block may still go to another request.
        PrefetchForWrite(next, (c + 1) * Granule);
        return b;
    }

    void Free(void* P, std::size_t Size) noexcept {
        if (!Owns(P)) {
            ::operator delete(P, std::align_val_t(Granule));
            return;
        }
        const std::size_t c = ClassOf(Size);
        std::lock_guard<std::mutex> g(FLock);
        FFree[c].Put(static_cast<char*>(P));
    }

    bool Owns(const void* P) const noexcept {
        const char* p = static_cast<const char*>(P);
        return FBase && p >= FBase && p < FEnd;
    }

    // Makes the first Bytes usable, the whole huge pages among them advised
    // as huge pages, and keeps the huge page after those in small pages
    // instead, until the heap grows past it: the rest of Bytes lies there.
    // Before the first blocks are handed out; once that page has been advised
    // it changes nothing.
    void PlanFirstPages(std::size_t Bytes) {
        std::lock_guard<std::mutex> g(FLock);
        if (!FBase) return;
        const std::size_t whole = Bytes / HugePage * HugePage;
        if (whole + HugePage > static_cast<std::size_t>(FEnd - FBase) || FAdvised > FBase + whole) return;
        FSmall = FBase + whole;
        FPlanned = FBase + std::min(Bytes, whole + HugePage);
        if (!MakeUsable(FPlanned)) return;
        Advise();
    }

    // Has the system back the pages planned ahead now. The blocks there may
    // be handed out and written meanwhile: backing keeps what they hold.
    void BackFirstPages() {
        char* to = nullptr;
        {
            std::lock_guard<std::mutex> g(FLock);
            if (!FBase || FPlanned <= FBase || FUsable < FPlanned) return;
            to = FPlanned;
        }
        BackPages(FBase, to);
    }

  private:
    static std::size_t ClassOf(std::size_t Size) { return Size == 0 ? 0 : (Size - 1) / Granule; }

    // Makes room for Bytes more at FNext (lock held).
    bool Grow(std::size_t Bytes) {
        if (static_cast<std::size_t>(FEnd - FNext) < Bytes) return false;
        return MakeUsable(FNext + Bytes);
    }

    // Makes everything below Until usable, whole huge pages at a time (lock held).
    bool MakeUsable(char* Until) {
        if (Until <= FUsable) return true;
        char* to = FUsable + ((Until - FUsable + HugePage - 1) / HugePage) * HugePage;
        if (::mprotect(FUsable, static_cast<std::size_t>(to - FUsable), PROT_READ | PROT_WRITE) != 0)
            return false;
        FUsable = to;
        Advise();
        return true;
    }

    // Asks for huge pages over what is usable, except the huge page at FSmall
    // (when planned) while the heap has not grown past it: an area that stays
    // within it (the values of an empty or small workspace, the last objects
    // of the start) holds only the 4 KB pages it touched instead of 2 MB.
    // Once the heap is past it, that page is advised too and the system may
    // join it later (lock held).
    void Advise() {
        char* to = !FSmall || FUsable > FSmall + HugePage ? FUsable : std::min(FUsable, FSmall);
        if (to <= FAdvised) return;
        ::madvise(FAdvised, static_cast<std::size_t>(to - FAdvised), MADV_HUGEPAGE);
        FAdvised = to;
    }

    std::mutex FLock;
    char* FBase = nullptr;
    char* FNext = nullptr;
    char* FUsable = nullptr;
    char* FEnd = nullptr;
    char* FAdvised = nullptr; // huge pages asked for below this
    // The huge page kept in small pages until the heap grows past it (none
    // unless planned).
    char* FSmall = nullptr;
    char* FPlanned = nullptr; // the end of the pages backed ahead
    // Freed blocks of one size class, given back lowest address first: a
    // patch made again after one was freed still lies in the order of its
    // making. Blocks are freed and made by the thousand in a row (a workspace
    // cleared, then opened), so the order is kept lazily: the latest frees
    // wait unsorted and join the sorted run in one pass once there are many.
    class TFreeList {
      public:
        void Put(char* P) noexcept {
            try {
                FRecent.push_back(P);
            } catch (...) {
                // out of memory for the list: the block stays unused
            }
        }
        char* TakeLowest() noexcept {
            if (FRecent.size() > MaxRecent) Merge();
            // The lowest of the few unsorted ones, beside the lowest sorted one.
            auto low = std::min_element(FRecent.begin(), FRecent.end(), std::less<>());
            if (low != FRecent.end() && (FSorted.empty() || std::less<>()(*low, FSorted.back()))) {
                char* b = *low;
                *low = FRecent.back();
                FRecent.pop_back();
                return b;
            }
            if (FSorted.empty()) return nullptr;
            char* b = FSorted.back();
            FSorted.pop_back();
            return b;
        }
        // The block the next request of this class will most likely get.
        char* NextLowest() const noexcept { return FSorted.empty() ? nullptr : FSorted.back(); }

      private:
        static constexpr std::size_t MaxRecent = 32;
        void Merge() noexcept {
            try {
                FSorted.reserve(FSorted.size() + FRecent.size());
            } catch (...) {
                return; // no room to merge: the unsorted ones are searched as they are
            }
            std::sort(FRecent.begin(), FRecent.end(), std::greater<>());
            // The first of the ones put at the end.
            const auto mid = FSorted.insert(FSorted.end(), FRecent.begin(), FRecent.end());
            std::inplace_merge(FSorted.begin(), mid, FSorted.end(), std::greater<>());
            FRecent.clear();
        }
        std::vector<char*> FSorted; // highest address first: the lowest is at the back
        std::vector<char*> FRecent; // freed since the last merge, in no order
    };
    TFreeList FFree[ClassCount];
};

// Never destroyed: objects may be freed by static destructors at exit.
THeap& Heap() {
    static THeap* h = new THeap(ReserveSize);
    return *h;
}
THeap& ValuesHeap() {
    static THeap* h = new THeap(ValuesReserveSize);
    return *h;
}

thread_local TBlockHeapArea SmallArea = bhValues;

} // namespace

TBlockHeapArea SmallStorageArea() noexcept {
    return SmallArea;
}

TSmallStorageScope::TSmallStorageScope(TBlockHeapArea Area) noexcept : FSaved(SmallArea) {
    SmallArea = Area;
}

TSmallStorageScope::~TSmallStorageScope() {
    SmallArea = FSaved;
}

void* BlockHeapAlloc(std::size_t Size, TBlockHeapArea Area) {
    if (PassThrough || Size > BlockHeapMaxSize) return ::operator new(Size, std::align_val_t(Granule));
    return (Area == bhValues ? ValuesHeap() : Heap()).Alloc(Size);
}

void BlockHeapFree(void* P, std::size_t Size) noexcept {
    if (!P) return;
    if (PassThrough || Size > BlockHeapMaxSize) {
        ::operator delete(P, std::align_val_t(Granule));
        return;
    }
    (ValuesHeap().Owns(P) ? ValuesHeap() : Heap()).Free(P, Size);
}

void BlockHeapPlanFirstPages(std::size_t ObjectsBytes, std::size_t ValuesBytes) noexcept {
    if (PassThrough) return;
    Heap().PlanFirstPages(ObjectsBytes);
    ValuesHeap().PlanFirstPages(ValuesBytes);
}

void BlockHeapBackFirstPages() noexcept {
    if (PassThrough) return;
    Heap().BackFirstPages();
    ValuesHeap().BackFirstPages();
}

bool BlockHeapOwns(const void* P) noexcept {
    return !PassThrough && (Heap().Owns(P) || ValuesHeap().Owns(P));
}

} // namespace tarvo
