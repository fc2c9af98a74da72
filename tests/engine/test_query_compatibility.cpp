// Old creation answers of patch files turned into today's answer pairs.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/patch/uQueryCompatibility.h"

namespace tarvo {
namespace {

// Each row gives a module type, its old answer and the expected pair, where -1 stands for no
// second answer. Out-of-range values are held at a limit: type 265 turns 5 into 64, and 9 gives 64
// too.
TEST(QueryCompatibility, ConvertsOldAnswersByModuleType) {
    const struct {
        int32_t type, v, a1, a2;
    } cases[] = {
        {328, 1, 2, -1},   {328, 7, 6, -1},   {328, 12, 2, -1},       {241, 0, 0, -1},  {241, 1, 1, -1},
        {265, 0, 2, -1},   {265, 5, 64, -1},  {265, 9, 64, -1},       {441, -3, 2, -1}, {333, 0, 16, -1},
        {333, 3, 128, -1}, {333, 9, 128, -1}, {269, 0, 0, -1},        {269, 5, 0, -1},  {269, 2, 32, -1},
        {277, 11, 2, -1},  {277, -1, 2, -1},  {277, 8, 5, -1},        {305, 23, 8, 8},  {305, 45, 32, 16},
        {343, 7, 16, 4},   {343, 20, 3, 8},   {403, 13, 4, 4},        {620, 5, 5, -1},  {260, 1, 16, -1},
        {483, 3, 5, -1},   {286, 9, 32, -1},  {275, 40, 1 << 30, -1},
        // The largest stored answers saturate instead of overflowing.
        {125, INT32_MAX, 1 << 30, -1}, {265, INT32_MAX, 64, -1}, {441, INT32_MAX, 128, -1},
        {260, INT32_MAX, 1 << 30, -1}, {333, INT32_MAX, 128, -1}, {484, INT32_MAX, INT32_MAX, -1},
        {403, INT32_MAX, 1 << 30, 4},
    };
    for (const auto& c : cases) {
        // Both start at 0, not -1, so a converter that left the second answer unwritten would
        // fail.
        int32_t a1 = 0, a2 = 0;
        ConvertOldQueryAnswer(c.v, c.type, a1, a2);
        EXPECT_EQ(a1, c.a1) << c.type << " " << c.v;
        EXPECT_EQ(a2, c.a2) << c.type << " " << c.v;
    }
}

// The rows follow the order of preference. New keys win even at version 100, where 13 and 2 are
// also stored. Without them, version 120 ignores the older keys, while 119 still reads them: 13
// for type 403 is converted to 4 and 4, but 8 for type 265 stays 8. The oldest key is used last,
// its 5 becoming 64 for type 265.
TEST(QueryCompatibility, PicksAnswersFromTheStoredKeys) {
    const struct {
        const char* name;
        TStoredQueryAnswers stored;
        int32_t version, type, a1, a2;
    } cases[] = {
        {"new keys win", {true, 4, 7, 13, 2}, 100, 403, 4, 7},
        {"second new answer above 2048 dropped", {true, 4, 5000, -1, -1}, 124, 403, 4, -1},
        {"recent file without new keys", {false, -1, -1, 13, 2}, 120, 403, -1, -1},
        {"legacy new key converts two-answer types", {false, -1, -1, 13, -1}, 119, 403, 4, 4},
        {"legacy new key kept for one-answer types", {false, -1, -1, 8, -1}, 119, 265, 8, -1},
        {"oldest key converted", {false, -1, -1, -1, 5}, 110, 265, 64, -1},
        {"nothing stored", {}, 110, 265, -1, -1},
    };
    for (const auto& c : cases) {
        int32_t a1 = 0, a2 = 0;
        PickQueryAnswers(c.stored, c.version, c.type, a1, a2);
        EXPECT_EQ(a1, c.a1) << c.name;
        EXPECT_EQ(a2, c.a2) << c.name;
    }
}

} // namespace
} // namespace tarvo
