#pragma once
// A shared pointer that threads load and replace at once: what
// std::atomic<std::shared_ptr> does, with the guard in plain atomics (an
// acquire exchange to take it, a release store to let go) so that the race
// checker sees every load and store ordered by it. The standard one's lock bit
// is let go with a relaxed store, which the checker cannot pair. The guard is
// held only to copy or swap the pointer, never while an old value is freed;
// a real-time thread may load.
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace tarvo {

template <typename T> class TAtomicShared {
  public:
    TAtomicShared() = default;
    explicit TAtomicShared(std::shared_ptr<T> AValue) : FValue(std::move(AValue)) {}
    TAtomicShared(const TAtomicShared&) = delete;
    TAtomicShared& operator=(const TAtomicShared&) = delete;

    // The orders are those of the standard type's calls: every call here is
    // sequentially consistent with every other on the same pointer.
    std::shared_ptr<T> load(std::memory_order = std::memory_order_seq_cst) const {
        TGuard g(FBusy);
        return FValue;
    }
    void store(std::shared_ptr<T> AValue, std::memory_order = std::memory_order_seq_cst) {
        {
            TGuard g(FBusy);
            FValue.swap(AValue);
        }
        // The old value goes here, outside the guard.
    }
    bool compare_exchange_strong(std::shared_ptr<T>& AExpected, std::shared_ptr<T> ADesired,
                                 std::memory_order = std::memory_order_seq_cst) {
        std::shared_ptr<T> old;
        TGuard g(FBusy);
        if (FValue == AExpected) {
            old = std::move(FValue);
            FValue = std::move(ADesired);
            return true;
        }
        AExpected = FValue;
        return false;
    }

  private:
    class TGuard {
      public:
        explicit TGuard(std::atomic<bool>& ABusy) : FBusy(ABusy) {
            while (FBusy.exchange(true, std::memory_order_acquire))
                while (FBusy.load(std::memory_order_relaxed))
                    std::this_thread::yield();
        }
        ~TGuard() { FBusy.store(false, std::memory_order_release); }
        TGuard(const TGuard&) = delete;
        TGuard& operator=(const TGuard&) = delete;

      private:
        std::atomic<bool>& FBusy;
    };
    mutable std::atomic<bool> FBusy{false};
    std::shared_ptr<T> FValue;
};

} // namespace tarvo
