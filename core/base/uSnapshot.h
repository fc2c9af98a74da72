#pragma once
// TSnapshot<T>: a record that one thread publishes whole and other threads
// read whole, never a mix of two publications. The writer bumps a sequence
// number to odd, stores the record's words and bumps it to even; a reader
// copies the words and retries while the sequence was odd or moved (the
// engine format's pattern, for a record of any size). Every word is an atomic,
// so no reader ever races with the writer; the words are stored with release
// and loaded with acquire (no fences), so that a reader that sees any word of
// a publication also sees its odd sequence number, in a form the race
// checker follows.
//
// Threads: Publish from one thread at a time; Read from any thread. Both are
// real-time safe (no lock, no allocation; Read may retry while a publication
// is being written).
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tarvo {

template <class T> class TSnapshot {
    static_assert(std::is_trivially_copyable_v<T>, "a snapshot is copied word by word");
    static constexpr size_t Words = (sizeof(T) + 7) / 8;

  public:
    TSnapshot() { Publish(T{}); }

    void Publish(const T& AValue) {
        std::array<uint64_t, Words> w{};
        std::memcpy(w.data(), &AValue, sizeof(T));
        const uint32_t seq = FSequence.load(std::memory_order_relaxed);
        FSequence.store(seq + 1, std::memory_order_relaxed);
        for (size_t i = 0; i < Words; ++i)
            FWords[i].store(w[i], std::memory_order_release);
        FSequence.store(seq + 2, std::memory_order_release);
    }

    T Read() const {
        std::array<uint64_t, Words> w{};
        for (;;) {
            const uint32_t before = FSequence.load(std::memory_order_acquire);
            if (before & 1u) continue;
            for (size_t i = 0; i < Words; ++i)
                w[i] = FWords[i].load(std::memory_order_acquire);
            if (FSequence.load(std::memory_order_relaxed) == before) break;
        }
        T out;
        std::memcpy(&out, w.data(), sizeof(T));
        return out;
    }

    // How many publications there have been (for readers that poll).
    uint32_t Publications() const { return FSequence.load(std::memory_order_acquire) / 2; }

  private:
    std::atomic<uint32_t> FSequence{0};
    std::array<std::atomic<uint64_t>, Words> FWords{};
};

} // namespace tarvo
