// A patch of array modules, saved and loaded: the loaded patch gives the same
// outlets block for block, the per-block modules included.
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "tests/modules/ArrayTestSupport.h"

namespace tarvo::testing {
namespace {

using SavedArrays = PatchModulesTest<RegisterArrayModules>;

TEST_F(SavedArrays, SavedAndLoadedPatchGivesTheSameResults) {
    // module index: number (query answer)
    const std::vector<std::pair<int32_t, int32_t>> modules = {
        {240, -1}, // 0 Fill Ramp, its start fed each block
        {207, -1}, // 1 Shift of 0 by a stored 1
        {137, -1}, // 2 Sort of 1
        {447, -1}, // 3 Duplicate of 0, count 2
        {653, -1}, // 4 Remove Duplicate of 3
        {483, 3},  // 5 Concat of 2, 4 and a stored array
        {714, -1}, // 6 Combine Arr of 5 and a stored array
        {476, -1}, // 7 Delay of 6 by a stored 4 ms
        {368, -1}, // 8 Difference of 7
        {588, -1}, // 9 Chaser, size 5 at 3 Hz
        {706, 2},  // 10 Split of 5, size 3
        {681, 3},  // 11 Multi Compare of 0
        {230, -1}, // 12 Expand of 0, linear, 1.5
        {860, -1}, // 13 Crop of 5, 3 x 3 from (1, 1)
        {700, -1}, // 14 One by One of 5
        {825, -1}, // 15 Diff Array Out of 2
        {369, -1}, // 16 Delete Value of 5, listed values stored
    };
    for (const auto& [num, q] : modules)
        ASSERT_NE(patch->AddModule(num, 0, 0, "", "", false, q), nullptr) << num;
    auto wire = [&](int32_t f, int32_t o, int32_t t, int32_t i) {
        ASSERT_TRUE(patch->addConnexion(f, o, TTout, t, i, TTIn)) << f << "->" << t;
    };
    wire(0, 0, 1, 1);
    wire(1, 2, 2, 1);
    wire(0, 0, 3, 1);
    wire(3, 2, 4, 1);
    wire(2, 2, 5, 0);
    wire(4, 2, 5, 1);
    wire(5, 3, 6, 1);
    wire(6, 0, 7, 1);
    wire(7, 2, 8, 0);
    wire(5, 3, 10, 0);
    wire(0, 0, 11, 0);
    wire(0, 0, 12, 1);
    wire(5, 3, 13, 1);
    wire(5, 3, 14, 1);
    wire(2, 2, 15, 0);
    wire(5, 3, 16, 1);
    Feed(M(0), 1, {6});
    Feed(M(1), 3, {1});
    Feed(M(3), 3, {2});
    Feed(M(5), 2, {-7, -8});
    Feed(M(6), 2, {100, 200});
    Feed(M(7), 3, {4});
    Feed(M(9), 1, {5});
    Feed(M(9), 4, {3});
    Feed(M(10), 1, {3});
    Feed(M(11), 1, {-1});
    Feed(M(11), 2, {0});
    Feed(M(11), 3, {2});
    Feed(M(12), 4, {0});
    Feed(M(12), 3, {1.5f});
    for (int32_t t : {3, 4, 5, 6, 7, 8})
        Feed(M(13), t, {float(t == 3 || t == 4 ? 3 : t < 7 ? 1 : 2)});
    Feed(M(14), 4, {5});
    Feed(M(16), 2, {-7, 0, 1});

    // module, terminal
    const std::vector<std::pair<int32_t, int32_t>> watched = {
        {0, 0},  {1, 2},  {2, 2},  {2, 3},  {3, 2},  {4, 2},  {5, 3},  {6, 0},  {7, 2},
        {8, 1},  {8, 2},  {8, 3},  {8, 4},  {9, 10}, {10, 3}, {10, 4}, {11, 5}, {11, 8},
        {11, 9}, {12, 2}, {13, 2}, {14, 2}, {15, 1}, {15, 2}, {15, 4}, {16, 4}};
    auto run = [&](std::vector<E>& outs) {
        for (float start : {-2.0f, 0.0f, 0.0f, 1.5f, -3.0f, 2.0f, 2.0f, 2.0f}) {
            Feed(M(0), 2, {start});
            patch->Process(false);
            for (const auto& [m, t] : watched)
                outs.push_back(Out(M(m), t));
        }
    };
    ProcessMessagesQueue(qtMain); // One by One's speed arrives on the main thread
    TuMemIniFile ini("");
    patch->SavePatchData(ini, "PATCH");
    std::vector<E> before, after;
    run(before);
    EXPECT_TRUE(Equal(Out(M(0), 0), {2, 3, 4, 5, 6, 7})); // the ramp ran
    EXPECT_EQ(Out(M(5), 3).Len, 6 + 6 + 2);               // sorted, deduplicated, stored
    EXPECT_EQ(Out(M(9), 10).Len, 5);
    // A new patch, just activated like the first one was.
    NewPatch();
    ASSERT_TRUE(patch->LoadPatchData(ini, "PATCH"));
    ProcessMessagesQueue(qtMain);
    ASSERT_EQ(patch->TabModulesLength(), int32_t(modules.size()));
    EXPECT_TRUE(Equal(Out(M(5), 2), {-7, -8}));
    EXPECT_TRUE(Equal(Out(M(7), 3), {4}));
    run(after);
    ExpectSameBlocks(before, after, watched);
}

} // namespace
} // namespace tarvo::testing
