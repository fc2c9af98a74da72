// The module type table: families register numbers, older numbers resolve to
// their new ones, and some numbers carry fixed creation answers; families
// added on a worker are waited for by every use of the table.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/patch/uModuleTypeTable.h"

namespace tarvo {
namespace {

TEST(ModuleTypeTable, ResolvesAliasesVariantsAndFixedAnswers) {
    TModuleTypeTable t;
    for (int32_t n : {304, 179, 332, 418, 355, 558, 316, 20})
        t.Register({n, "C" + std::to_string(n), nullptr});
    t.Register({700, "TShared", nullptr, 3}); // one class serving a number as variant 3
    const struct {
        int32_t num, q1, q2;
        int32_t savedAs, r1, r2;
    } cases[] = {
        {20, 5, 6, 20, 5, 6},     {200, -1, -1, 304, -1, -1}, {63, 1, 1, 179, 1, 1},
        {201, 4, -1, 332, 4, -1}, {112, 2, -1, 418, 2, -1},   {123, -1, -1, 355, -1, -1},
        {273, 0, 0, 355, 0, 0},   {558, 9, 9, 558, 1, 9},     {316, 2, 9, 316, 2, 6},
        {700, 1, 1, 700, 3, 1},
    };
    for (const auto& c : cases) {
        const auto r = t.Resolve(c.num, c.q1, c.q2);
        ASSERT_TRUE(r.has_value()) << c.num;
        EXPECT_EQ(r->Num, c.savedAs) << c.num;
        EXPECT_EQ(r->QIdx1, c.r1) << c.num;
        EXPECT_EQ(r->QIdx2, c.r2) << c.num;
        EXPECT_EQ(r->Entry.ClassName, c.savedAs == 700 ? "TShared" : "C" + std::to_string(c.savedAs))
            << c.num;
    }
    for (int32_t unknown : {9999, 427, 912, -1})
        EXPECT_FALSE(t.Resolve(unknown, -1, -1).has_value()) << unknown;
    t.Unregister(20);
    EXPECT_FALSE(t.Known(20));
    EXPECT_TRUE(t.Known(200)); // through its alias
}

// What a family on the worker sets besides its numbers (as the families' hooks).
int gHookOfTheFamily = 0;

TEST(ModuleTypeTable, FamiliesAddedMeanwhileAreThereForEveryUseOfTheTable) {
    constexpr int32_t num = 99990;
    gHookOfTheFamily = 0;
    TModuleTypeTable::AddFamiliesMeanwhile([] {
        // Slower than the asking thread: without the wait it would find nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gHookOfTheFamily = 7;
        // The worker itself reaches the process's table without waiting for itself.
        TModuleTypeTable::AddFamily([](TModuleTypeTable& t) { t.Register({num, "TLate", nullptr}); });
    });
    EXPECT_TRUE(TModuleTypeTable::Global().Known(num));
    TModuleTypeTable::WaitForFamilies();
    EXPECT_EQ(gHookOfTheFamily, 7);
    TModuleTypeTable::WaitForFamilies(); // nothing pending: returns at once
    TModuleTypeTable::Global().Unregister(num);
}

} // namespace
} // namespace tarvo
