// The program's module factory makes the comma-text, dispatch, selector and
// mixer, queue and array display modules by their type numbers.
#include <gtest/gtest.h>

#include "app/uModuleFamilies.h"
#include "engine/patch/uModuleTypeTable.h"

namespace tarvo::testing {
namespace {

TEST(ModuleFactory, KnowsTheTextRoutingQueueAndDisplayModules) {
    RegisterModuleFamilies();
    for (int32_t num : {441, 559, 561, 560, 859, 598, 562, 600, 840, 841, 563, 887, 888, // comma texts
                        266, 637, 405, 613, 403, 674,                                    // dispatch
                        265, 312, 614, 342, 268, 267, 409, 607,                          // selectors, mixers
                        136, 473, 474, 861, 664, 260})                                   // queues, display
        EXPECT_TRUE(TModuleTypeTable::Global().Known(num)) << num;
}

TEST(ModuleFactory, KnowsTheDynamicsDistortionAndSmallMixModules) {
    RegisterModuleFamilies();
    for (int32_t num : {337, 336, 418, 112, 565, 324, 213, 323, 214, 305, 325, 215, 445, 670, 443, 444})
        EXPECT_TRUE(TModuleTypeTable::Global().Known(num)) << num;
}

TEST(ModuleFactory, KnowsTheTrajectoryAndLinePanelModules) {
    RegisterModuleFamilies();
    for (int32_t num : {662, 708, 737, 819, 830})
        EXPECT_TRUE(TModuleTypeTable::Global().Known(num)) << num;
}

} // namespace
} // namespace tarvo::testing
