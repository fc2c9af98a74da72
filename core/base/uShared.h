#pragma once
// One machine word shared between threads without a lock. Reads and writes are
// real-time safe.
#include <atomic>
#include <type_traits>

namespace tarvo {

// A std::atomic whose plain reads and writes are acquire loads and release
// stores (plain moves on x86), so that a flag set on one thread and read on the
// audio thread needs no lock and no special syntax.
template <class T> struct TShared : std::atomic<T> {
    constexpr TShared() noexcept : std::atomic<T>(T{}) {}
    constexpr TShared(T v) noexcept : std::atomic<T>(v) {}
    TShared(const TShared&) = delete;
    TShared& operator=(const TShared&) = delete;
    operator T() const noexcept { return this->load(std::memory_order_acquire); }
    // A shared object reference reads through like the pointer it holds.
    T operator->() const noexcept requires std::is_pointer_v<T> {
        return this->load(std::memory_order_acquire);
    }
    TShared& operator=(T v) noexcept {
        this->store(v, std::memory_order_release);
        return *this;
    }
    // A 32-bit Boolean reads as true for any non-zero value.
    bool IsOn() const noexcept { return this->load(std::memory_order_acquire) != T{}; }
};

// The same, copied by value: a record copied whole (a remote line) copies the
// value it holds at that moment.
template <class T> struct TSharedValue : TShared<T> {
    using TShared<T>::TShared;
    using TShared<T>::operator=;
    TSharedValue(const TSharedValue& o) noexcept : TShared<T>(T(o)) {}
    TSharedValue& operator=(const TSharedValue& o) noexcept {
        TShared<T>::operator=(T(o));
        return *this;
    }
};

using TSharedBool32 = TShared<int32_t>; // 32-bit Boolean: 0 false, all bits set (-1) true
using TSharedBool8 = TShared<bool>;     // 8-bit Boolean

} // namespace tarvo
