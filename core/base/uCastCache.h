#pragma once
// dynamic_cast<To*>(AFrom), remembered per dynamic type and per place of the
// From part within its object. A cast compares type names all along the
// class hierarchy; the walks up a control's owners, and the edits of the
// values of a module's controls, cast at every step, thousands of times when
// a workspace opens. The answer depends only on the dynamic type (as typeid
// reads it, which changes through construction and destruction just as the
// cast's answer does) and on which From part AFrom is.
//
// Threads: any; each thread keeps its own small table (16 entries a pair of
// types: every thread of the program holds every pair's table, so a larger
// one costs resident memory in each).
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace tarvo {

namespace detail {
template <class To, class From> To* CachedCastOf(From* AFrom) {
    struct TEntry {
        const std::type_info* Type = nullptr;
        ptrdiff_t Place = 0; // of the From part within the whole object
        ptrdiff_t Delta = 0; // from the From part to the To part
        bool Is = false;
    };
    constexpr size_t Size = 16;
    thread_local TEntry cache[Size];
    auto* const from = reinterpret_cast<char*>(AFrom);
    const std::type_info* type = &typeid(*AFrom);
    const ptrdiff_t place = from - static_cast<char*>(dynamic_cast<void*>(AFrom));
    TEntry& e = cache[((reinterpret_cast<uintptr_t>(type) >> 4) ^ uintptr_t(place)) % Size];
    if (e.Type != type || e.Place != place) {
        To* to = dynamic_cast<To*>(AFrom);
        e = {type, place, to ? reinterpret_cast<char*>(to) - from : 0, to != nullptr};
        return to;
    }
    return e.Is ? reinterpret_cast<To*>(from + e.Delta) : nullptr;
}
} // namespace detail

// A const From gives a const To (CachedCast<const TuPanel>(constComponent));
// both share one table.
template <class To, class From> To* CachedCast(From* AFrom) {
    static_assert(std::is_const_v<To> || !std::is_const_v<From>, "the cast would drop const");
    if (!AFrom) return nullptr;
    using T = std::remove_const_t<To>;
    using F = std::remove_const_t<From>;
    return detail::CachedCastOf<T, F>(const_cast<F*>(AFrom));
}

} // namespace tarvo
