#pragma once
// The block-routine table: every add, multiply, clip, fill, move, conversion,
// reduction and mix of the program goes through these routine entries, so that
// the implementation behind each can be chosen at run time: a built-in loop, or
// the export of the same name in one build of the vector library. The entries
// are generated from the export list (uVexaExports.h), so the table, the
// library and its test harness cannot drift apart.
//
// Core owns the table; the block-routine binding of the primitives area fills
// it (InitVector). The 22 entries that the event record and the mix primitives
// call start bound to their built-in loops, which live here, so that core works
// before anything is bound; the others are empty until the first InitVector.
//
// Threads: any thread may call through the table at any time (real-time safe:
// one relaxed atomic load and the call). The binding rebinds under the main
// audio lock; a call that races a rebinding reaches the old or the new routine,
// and both compute the same function.
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "core/base/uVexaExports.h"

namespace tarvo {

// Routine types, named after the exports (TuVectorADD1 ... TuVectorSoftClipping).
#define TARVO_VEXA_TYPE(name, ret, params) using TuVector##name = ret(*) params;
VEXA_BOUND(TARVO_VEXA_TYPE)
VEXA_UNBOUND(TARVO_VEXA_TYPE)
#undef TARVO_VEXA_TYPE
using TuVectorAdd1 = TuVectorADD1;

// One entry of the table: called like the routine it holds.
template <class F> class TuBlockRoutine;
template <class R, class... A> class TuBlockRoutine<R (*)(A...)> {
  public:
    using Proc = R (*)(A...);
    constexpr TuBlockRoutine(Proc p = nullptr) noexcept : FProc(p) {}
    R operator()(A... a) const { return FProc.load(std::memory_order_relaxed)(a...); }
    Proc get() const { return FProc.load(std::memory_order_relaxed); }
    void set(Proc p) { FProc.store(p, std::memory_order_relaxed); }

  private:
    std::atomic<Proc> FProc;
};

// The 49 entries.
#define TARVO_VEXA_ENTRY(name, ret, params) extern TuBlockRoutine<TuVector##name> uVector##name;
VEXA_BOUND(TARVO_VEXA_ENTRY)
#undef TARVO_VEXA_ENTRY

} // namespace tarvo

namespace tarvo {

// The entries core calls, bound from the start to their built-in loops (entry
// name followed by Native, defined in core); the binding falls back to these
// same functions.
// clang-format off
#define TARVO_CORE_NATIVES(X) \
    X(ADD1) \
    X(MPY1) \
    X(SUB1) \
    X(ADD1nip) \
    X(MPY1nip) \
    X(ADD2) \
    X(MPY2) \
    X(SUB2) \
    X(ADD3) \
    X(MPY3) \
    X(SUB3) \
    X(CLIP1) \
    X(CLIP1nip) \
    X(SQRT1) \
    X(EXP1) \
    X(ZEROFloat) \
    X(MAXABS) \
    X(MAX) \
    X(MIN) \
    X(SETFloat) \
    X(MOVEFloat) \
    X(Smooth)
// clang-format on

#define TARVO_CORE_NATIVE_DECLARE(name) extern std::remove_pointer_t<TuVector##name> uVector##name##Native;
TARVO_CORE_NATIVES(TARVO_CORE_NATIVE_DECLARE)
#undef TARVO_CORE_NATIVE_DECLARE

} // namespace tarvo
