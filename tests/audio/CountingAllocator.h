#pragma once
#include <cstdint>

namespace tarvo::test {
// Allocations through operator new made by the calling thread so far.
int64_t ThreadAllocations();
} // namespace tarvo::test
