#pragma once
// Creation answers of old patch files (save version 119 and older stored the
// position picked in the creation question's list, not the value), and the
// rule that picks a module's two answers from its patch-file keys.
#include <cstdint>

namespace tarvo {

// The answer pair of today for an old stored answer of a module type.
void ConvertOldQueryAnswer(int32_t OldAnswer, int32_t ModuleType, int32_t& Answer1, int32_t& Answer2);

// The stored keys of one module, each absent or holding a value.
struct TStoredQueryAnswers {
    bool HasQIdx1New = false;
    int32_t QIdx1New = -1;
    int32_t QIdx2New = -1; // -1 when missing
    int32_t QIdxNew = -1;  // legacy, -1 when missing
    int32_t QIdx = -1;     // oldest form, -1 when missing
};
void PickQueryAnswers(const TStoredQueryAnswers& Stored, int32_t SaveVersion, int32_t ModuleType,
                      int32_t& Answer1, int32_t& Answer2);

} // namespace tarvo
