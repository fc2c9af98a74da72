/*
 * Instantiates the cosine-term loops for each supported term count into a compile-time table, so
 * choosing a set is one array lookup.
 */
#include "audio/dsp/uDspWindowing.h"

#include <array>
#include <utility>

namespace tarvo::dsp {

namespace {
template <int T> constexpr TCosineTermRoutines RoutinesOf() {
    return {&ApplyCosineTermForward<T, float>, &ApplyCosineTermForward<T, double>,
            &ApplyCosineTermSymmetric<T, float>, &ApplyCosineTermSymmetric<T, double>};
}
template <int... I> constexpr auto MakeTable(std::integer_sequence<int, I...>) {
    return std::array<TCosineTermRoutines, sizeof...(I)>{RoutinesOf<I + 2>()...};
}
constexpr auto Table = MakeTable(std::make_integer_sequence<int, 10>{});
} // namespace

const TCosineTermRoutines& CosineTermRoutines(int32_t Terms) {
    // The index is not checked here; 11 terms select entry 9, the last.
    return Table[Terms - 2];
}

} // namespace tarvo::dsp
