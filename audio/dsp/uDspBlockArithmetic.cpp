/*
 * Runs simple arithmetic over whole sample blocks, with one template per operation serving both
 * float and double. Callers reach the templates through global routine variables, which hold the
 * plain routines from their definition on and so work before any binding exists. The first call of
 * BlockArithmeticBindings creates a binding for each variable and gathers them in one list,
 * through which all of them can be rebound together.
 */
#include "audio/dsp/uDspBlockArithmetic.h"

namespace tarvo::dsp {

namespace {

template <typename T> void Add(T* d, const T* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        d[i] += s[i];
}
template <typename T> void Subtract(T* d, const T* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        d[i] -= s[i];
}
// The old d[i] is read before it is overwritten, so d = 3 and s = 10 give 7. Passing the same
// pointer for both blocks is also well defined and gives zeros for finite input.
template <typename T> void ReverseSubtract(T* d, const T* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        d[i] = s[i] - d[i];
}
template <typename T> void Offset(T* d, T v, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        d[i] += v;
}
template <typename T> void Multiply(T* d, const T* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        d[i] *= s[i];
}
// Divisors are not checked: with IEEE arithmetic a zero in s yields an infinity or a NaN in d,
// which then travels on with the signal.
template <typename T> void Divide(T* d, const T* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        d[i] /= s[i];
}
template <typename T> void ReverseDivide(T* d, const T* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        d[i] = s[i] / d[i];
}
template <typename T> void Scale(T* d, T v, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        d[i] *= v;
}
template <typename T> void ScaledCopy(T* d, const T* s, T v, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        d[i] = s[i] * v;
}
template <typename T> void MultiplyAdd(T* d, const T* s, T v, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        d[i] += s[i] * v;
}

} // namespace

// The X-macro keeps the variables, their plain routines and the binding order
// in one list.
#define TARVO_BLOCK_ROUTINES(X)                                                                              \
    X(Add)                                                                                                   \
    X(Subtract)                                                                                              \
    X(ReverseSubtract)                                                                                       \
    X(Offset)                                                                                                \
    X(Multiply)                                                                                              \
    X(Divide)                                                                                                \
    X(ReverseDivide)                                                                                         \
    X(Scale)                                                                                                 \
    X(ScaledCopy)                                                                                            \
    X(MultiplyAdd)

// decltype takes each type from the extern declaration in the header, so definition and
// declaration cannot drift apart, and it also selects the matching template instance.
#define TARVO_BLOCK_VARIABLES(name)                                                                          \
    decltype(Block##name##32) Block##name##32 = &name<float>;                                                \
    decltype(Block##name##64) Block##name##64 = &name<double>;
TARVO_BLOCK_ROUTINES(TARVO_BLOCK_VARIABLES)
#undef TARVO_BLOCK_VARIABLES

namespace {
// The twenty bindings, each with its plain routine as default and only entry.
struct TBlockBindings {
    // Declared before Owned and therefore destroyed after it: each binding can still remove itself
    // from a living list.
    TFunctionBindingList List;
    std::vector<std::unique_ptr<TFunctionBinding>> Owned;
    template <typename F> void Make(F* Variable, F Plain) {
        Owned.push_back(std::make_unique<TFunctionBinding>(Variable, Plain));
        // The default routine is not an entry by itself. Adding it with no required features lets
        // every Rebind select it and lets GetBindingByPointer find the binding by its routine.
        Owned.back()->Add(Plain);
        List.AddBinding(Owned.back().get());
    }
    TBlockBindings() {
#define TARVO_BLOCK_BIND(name)                                                                               \
    Make(&Block##name##32, &name<float>);                                                                    \
    Make(&Block##name##64, &name<double>);
        // Each name adds its 32-bit binding and then its 64-bit one, so BlockAdd32 is at index 0,
        // BlockAdd64 at 1 and BlockSubtract32 at 2.
        TARVO_BLOCK_ROUTINES(TARVO_BLOCK_BIND)
#undef TARVO_BLOCK_BIND
    }
};
} // namespace

TFunctionBindingList& BlockArithmeticBindings() {
    // The registries are first used inside this constructor, if not earlier, so they are complete
    // before this object is and outlive it at exit, when the binding destructors need them.
    static TBlockBindings bindings;
    return bindings.List;
}

#undef TARVO_BLOCK_ROUTINES

} // namespace tarvo::dsp
