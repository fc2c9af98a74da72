#pragma once
// The one check of the fuzz targets: a broken promise ends the run, so that
// the fuzzer keeps the input.
#include <cstdlib>

namespace tarvo::fuzz {

inline void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace tarvo::fuzz
