#pragma once
// MIDI messages compared and printed in expectations.
#include <ostream>

#include "core/model/uEVT.h"

namespace tarvo {
// Found by argument-dependent lookup from the expectations.
[[maybe_unused]] inline bool operator==(const TMIDI& a, const TMIDI& b) {
    return a.Channel == b.Channel && a.Msg == b.Msg && a.Data1 == b.Data1 && a.Data2 == b.Data2;
}
[[maybe_unused]] inline std::ostream& operator<<(std::ostream& o, const TMIDI& m) {
    return o << "{" << int(m.Channel) << "," << int(m.Msg) << "," << int(m.Data1) << "," << int(m.Data2)
             << "}";
}
} // namespace tarvo
