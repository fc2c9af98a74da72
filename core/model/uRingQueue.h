#pragma once
// TGFlQueue<T>: the bounded first-in-first-out ring that carries fixed-size
// records between threads. 2^n slots indexed by two free-running 32-bit counters
// (slot = counter AND mask, so wrapping past 2^32 keeps order and length right).
// Counters advance before the slot is touched: the first element lives in slot 1.
//
// Threads: any number of producers and consumers. Every operation that moves an
// element takes the queue's own lock, held only for the copy of one record, so
// pushing and popping are real-time safe (they never allocate or wait for I/O);
// `length` is an unlocked snapshot.
// A push into a full ring is refused and reported (false / empty slot), never
// overwrites a pending element.
//
// Memory: the slots are reserved at creation but committed only as they are
// first used, so a ring sized for a burst costs the pages its largest backlog
// reached, not its full size (see TRingSlots): a pop that copies the last
// pending element out under the lock (pop, getpopNoLock) sets both counters
// back to 0, so the next push lands in slot 1 again instead of walking on
// through pages nobody needs. A ring told to (GiveBackAfterBacklogs) also
// gives back what a backlog wrote past its first 64 KiB, at the next pop
// that finds it empty: one system call under the lock, only after such a
// backlog, and the pages come again on first use; a ring that real-time
// threads fill keeps them instead.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "core/base/uObject.h"
#include "core/model/uLockers.h"

namespace tarvo {

// The slots of a ring: address space for all of them is reserved at once, the
// first 16 KiB are committed, and the system commits each further page when it
// is first written. Slots of plain records
// read as all bytes zero until written (fresh pages are zero); slots of records
// that hold texts or byte arrays are constructed in steps just ahead of the
// highest slot reached. The counters reach the slots in ascending order, so a
// ring that carries a few elements at a time stays within its first pages.
// Accessed only under the ring's lock.
template <class T> class TRingSlots {
    static constexpr bool Plain = std::is_trivially_copyable_v<T>;

  public:
    explicit TRingSlots(size_t count) : FCount(count), FBytes(count * sizeof(T)) {
        void* p =
            mmap(nullptr, FBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        FSlots = static_cast<T*>(p);
        // The first slots are committed now, so that the usual traffic of a
        // ring (a few elements at a time) never waits for the system on a
        // real-time thread; only a burst beyond them does, once per page.
        const size_t warm = std::min(FBytes, WarmBytes);
        if constexpr (Plain)
            std::memset(static_cast<void*>(FSlots), 0, warm);
        else if (warm >= sizeof(T))
            BuildThrough(warm / sizeof(T) - 1);
    }
    static constexpr size_t WarmBytes = 16 * 1024;
    ~TRingSlots() {
        if constexpr (!Plain)
            for (size_t i = 0; i < FBuilt; ++i)
                FSlots[i].~T();
        munmap(FSlots, FBytes);
    }
    TRingSlots(const TRingSlots&) = delete;
    TRingSlots& operator=(const TRingSlots&) = delete;

    T& operator[](size_t i) {
        if constexpr (!Plain)
            if (i >= FBuilt) BuildThrough(i);
        return FSlots[i];
    }
    T* data() const { return FSlots; }

    // Slot i is about to be written.
    void Reach(size_t i) {
        if (i >= FReached) FReached = i + 1;
    }
    // The ring is empty and its counters start again at slot 1: the pages a
    // backlog wrote beyond the first KeepBytes go back to the system (plain
    // records only, which read as zero bytes again). One call for a backlog
    // that went past them, not one per pass.
    static constexpr size_t KeepBytes = 64 * 1024;
    void GiveBackPastKeep() {
        if constexpr (Plain) {
            constexpr size_t page = 4096;
            const size_t keep = (std::max(KeepBytes, WarmBytes) + page - 1) / page * page;
            const size_t reached = std::min(FBytes, (FReached * sizeof(T) + page - 1) / page * page);
            if (reached <= keep) return;
            ::madvise(reinterpret_cast<char*>(FSlots) + keep, reached - keep, MADV_DONTNEED);
            FReached = keep / sizeof(T);
        }
    }

  private:
    void BuildThrough(size_t i) {
        constexpr size_t Step = 4096 / sizeof(T) > 16 ? 4096 / sizeof(T) : 16;
        const size_t end = std::min(FCount, (i / Step + 1) * Step);
        for (; FBuilt < end; ++FBuilt)
            new (&FSlots[FBuilt]) T{};
    }

    T* FSlots = nullptr;
    size_t FCount = 0, FBytes = 0;
    size_t FBuilt = 0; // slots 0 .. FBuilt - 1 are constructed (records that hold texts)
    size_t FReached = 0; // slots 0 .. FReached - 1 may have been written since the last give-back
};

template <class T> class TGFlQueue : public TObject {
  public:
    // A slot reserved by getpush. The ring stays locked while the caller fills
    // the slot; the element is published (becomes pending) when the slot object
    // goes out of scope or Commit is called, so no consumer ever sees it half
    // written. An empty slot (ring full) converts to false.
    class TPushSlot {
      public:
        TPushSlot() = default;
        TPushSlot(const TPushSlot&) = delete;
        TPushSlot& operator=(const TPushSlot&) = delete;
        TPushSlot(TPushSlot&& o) noexcept : FQueue(std::exchange(o.FQueue, nullptr)), FSlot(o.FSlot) {}
        TPushSlot& operator=(TPushSlot&& o) noexcept {
            if (this != &o) {
                Commit();
                FQueue = std::exchange(o.FQueue, nullptr);
                FSlot = o.FSlot;
            }
            return *this;
        }
        ~TPushSlot() { Commit(); }

        explicit operator bool() const { return FQueue != nullptr; }
        T* get() const { return FSlot; }
        T* operator->() const { return FSlot; }
        T& operator*() const { return *FSlot; }
        // Publishes the element and releases the ring.
        void Commit() {
            if (!FQueue) return;
            FQueue->tail.store(FQueue->tail.load(std::memory_order_relaxed) + 1, std::memory_order_release);
            UnLock(FQueue->locker);
            FQueue = nullptr;
        }
        // Gives the slot back without publishing anything.
        void Cancel() {
            if (!FQueue) return;
            UnLock(FQueue->locker);
            FQueue = nullptr;
        }

      private:
        friend class TGFlQueue;
        TPushSlot(TGFlQueue* q, T* slot) : FQueue(q), FSlot(slot) {}
        TGFlQueue* FQueue = nullptr;
        T* FSlot = nullptr;
    };

    // aPower: number of index bits, taken modulo 32.
    explicit TGFlQueue(int32_t aPower)
        : power(aPower & 31), fMask((uint64_t{1} << power) - 1), SizeMax(int64_t{1} << power),
          tab(static_cast<size_t>(SizeMax)) {
        CreateLocker(locker, this, "Locker");
    }
    ~TGFlQueue() override { FreeLocker(locker); }
    TGFlQueue(const TGFlQueue&) = delete;
    TGFlQueue& operator=(const TGFlQueue&) = delete;

    const int32_t power;
    const uint64_t fMask;
    const int64_t SizeMax;
    // The queue's lock; a bulk drain holds it around getpopNoLock calls.
    TuLocker* locker = nullptr;

    // Pending elements: tail - head (an unlocked snapshot).
    int32_t length() const {
        return static_cast<int32_t>(tail.load(std::memory_order_acquire) -
                                    head.load(std::memory_order_acquire));
    }

    // Copies tm into the next slot; false (and nothing stored) when the ring is full.
    bool push(const T& tm) {
        Lock(locker, this);
        if (FullLocked()) {
            UnLock(locker);
            return false;
        }
        uint32_t t = tail.load(std::memory_order_relaxed) + 1;
        tab.Reach(Slot(t));
        tab[Slot(t)] = tm;
        tail.store(t, std::memory_order_release);
        UnLock(locker);
        return true;
    }

    // Takes the oldest element; false and a zeroed element when empty.
    bool pop(T& tm) {
        Lock(locker, this);
        T* p = getpopNoLock();
        if (p)
            tm = *p;
        else
            Zero(tm);
        UnLock(locker);
        return p != nullptr;
    }
    T pop() {
        T tm;
        pop(tm);
        return tm;
    }

    // Takes the oldest element and returns its slot (readable until a later
    // push reuses it), or nil when empty. The counters run on here, so the
    // slot stays put after the lock is let go.
    T* getpop() {
        Lock(locker, this);
        T* p = Take();
        UnLock(locker);
        return p;
    }
    // getpop for a caller that already holds `locker` and reads the slot
    // before letting it go: taking the last pending element rewinds the
    // counters, and the next push, once the lock is free, writes slot 1.
    T* getpopNoLock() {
        T* p = Take();
        if (!p) {
            // Empty, and the slots handed out before were read: what a
            // backlog wrote past the kept pages can go.
            if (FGiveBackDue) {
                FGiveBackDue = false;
                tab.GiveBackPastKeep();
            }
            return nullptr;
        }
        if (head.load(std::memory_order_relaxed) == tail.load(std::memory_order_relaxed) &&
            Slot(head.load(std::memory_order_relaxed)) >= RewindFrom) {
            Rewind();
            FGiveBackDue = FGiveBack;
        }
        return p;
    }
    // Before the ring is used: a drained backlog's pages past the first
    // 64 KiB go back to the system (see the header), at the next pop that
    // finds the ring empty, when no slot handed out is still being read.
    void GiveBackAfterBacklogs() { FGiveBack = true; }

    // Reserves the next slot, zero-filled, for the caller to fill in place (see
    // TPushSlot). Empty when the ring is full.
    TPushSlot getpush() {
        Lock(locker, this);
        if (FullLocked()) {
            UnLock(locker);
            return TPushSlot();
        }
        const size_t at = Slot(tail.load(std::memory_order_relaxed) + 1);
        tab.Reach(at);
        T* slot = &tab[at];
        Zero(*slot);
        return TPushSlot(this, slot);
    }

    // Pending element n (0 = the oldest) in place, without removing it;
    // n must lie in 0 .. length - 1.
    T* getElement(int32_t n) {
        Lock(locker, this);
        T* p = getElementNoLock(n);
        UnLock(locker);
        return p;
    }
    // getElement for a caller that already holds `locker` (a search of the ring).
    T* getElementNoLock(int32_t n) {
        return &tab[Slot(head.load(std::memory_order_relaxed) + 1 + static_cast<uint32_t>(n))];
    }

    // Forgets every pending element: both counters back to 0, slots kept.
    void clear() {
        Lock(locker, this);
        Rewind();
        temp = 0;
        UnLock(locker);
    }

  protected:
    // A drained ring rewinds once its counters have left the slots committed
    // at creation; within them it runs on, as the first pages are there anyway.
    static constexpr size_t RewindFrom = std::max<size_t>(1, TRingSlots<T>::WarmBytes / sizeof(T));
    size_t Slot(uint32_t counter) const { return static_cast<size_t>(counter & fMask); }
    T* Take() {
        uint32_t h = head.load(std::memory_order_relaxed);
        if (h == tail.load(std::memory_order_acquire)) return nullptr;
        ++h;
        head.store(h, std::memory_order_release);
        return &tab[Slot(h)];
    }
    // Both counters back to 0 under the lock, the ring empty: slot 1 is next.
    void Rewind() {
        tail.store(0, std::memory_order_release);
        head.store(0, std::memory_order_release);
    }
    bool FullLocked() const {
        return static_cast<int64_t>(tail.load(std::memory_order_relaxed) -
                                    head.load(std::memory_order_relaxed)) >= SizeMax;
    }
    static void Zero(T& e) {
        if constexpr (std::is_trivially_copyable_v<T>)
            std::memset(static_cast<void*>(&e), 0, sizeof(T));
        else
            e = T{};
    }
    // Starts both counters at `start` (empty ring); lets a test reach the wrap.
    void SetCounters(uint32_t start) {
        Lock(locker, this);
        tail.store(start);
        head.store(start);
        UnLock(locker);
    }

    std::atomic<uint32_t> tail{0};
    std::atomic<uint32_t> head{0};
    int32_t temp = 0;
    bool FGiveBack = false, FGiveBackDue = false;
    TRingSlots<T> tab; // after SizeMax, which sizes it
};

} // namespace tarvo
