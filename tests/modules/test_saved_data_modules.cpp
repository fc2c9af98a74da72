// A chain of data modules in a patch, saved and loaded: the counter's mode,
// the value mapper's table and row count, the drawn curve and the stored
// glide come back, and the loaded patch gives the same outlets block for block.
#include <cstring>

#include "controls/standard/uListbox.h"
#include "core/ini/uMemIniFile.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/data/pgCounter.h"
#include "modules/data/pgDataMapper.h"
#include "tests/modules/DataTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

bool SameBits(const E& a, const E& b) {
    return a.Len == b.Len && (a.V.empty() || std::memcmp(a.V.data(), b.V.data(), a.V.size() * 4) == 0);
}

class SavedDataModules : public DataModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        DataModulesTest::SetUp();
        OpenPatch({RegisterDataModules}, {.BlockMs = 2.9f});
    }
    void TearDown() override {
        ClosePatch();
        DataModulesTest::TearDown();
    }
};

TEST_F(SavedDataModules, SavedAndLoadedPatchGivesTheSameResults) {
    const std::vector<std::pair<int32_t, int32_t>> modules = {
        {363, -1}, // 0 Counter, wrap mode, 0 to 5
        {295, 4},  // 1 Mapper Values of 0, four rows
        {362, -1}, // 2 Chng Scale of 1, [0, 40] to [0, 1], clipped
        {150, -1}, // 3 Mapper Curve of 2, drawn through "values"
        {374, -1}, // 4 Smooth AR of 3
        {823, -1}, // 5 Hysteresis of 4
        {70, -1},  // 6 Smooth of 5
        {354, -1}, // 7 Kalman of 6
    };
    for (const auto& [num, q] : modules)
        ASSERT_NE(patch->AddModule(num, 0, 0, "", "", false, q), nullptr) << num;
    auto wire = [&](int32_t f, int32_t o, int32_t t, int32_t i) {
        ASSERT_TRUE(patch->addConnexion(f, o, TTout, t, i, TTIn)) << f << "->" << t;
    };
    wire(0, 0, 1, 2);
    wire(1, 3, 2, 1);
    wire(2, 2, 3, 2);
    wire(3, 3, 4, 1);
    wire(4, 2, 5, 1);
    wire(5, 2, 6, 1);
    wire(6, 2, 7, 1);
    dynamic_cast<TpgData_Counter*>(M(0))->countMode = cmWrap;
    Feed(M(0), 6, {5});
    Feed(M(1), 4, {1, 2, 3, 4});
    Feed(M(1), 5, {10, 20, 30, 40});
    Feed(M(2), 4, {40});
    T(M(2), 7)->SetValue(1, false);
    dynamic_cast<TuListBox*>(T(M(3), 8))->setItemIndex(0);
    Feed(M(3), 11, {0, 1, 0.25f, 0.5f});
    Feed(M(4), 3, {20});
    Feed(M(5), 3, {0.05f});
    Drain(qtMain, 2);

    const std::vector<std::pair<int32_t, int32_t>> watched = {{0, 0}, {1, 3}, {2, 2}, {3, 3},
                                                              {4, 2}, {5, 2}, {6, 2}, {7, 2}};
    auto run = [&](std::vector<E>& outs) {
        for (int b = 0; b < 16; ++b) {
            if (b % 3 == 0) {
                Feed(M(0), 1, {1});
                Feed(M(0), 1, {0});
            }
            patch->Process(false);
            for (const auto& [m, t] : watched)
                outs.push_back(Out(M(m), t));
        }
    };
    TuMemIniFile ini("");
    patch->SavePatchData(ini, "PATCH");
    std::vector<E> before, after;
    run(before);
    EXPECT_TRUE(Equal(Out(M(0), 0), {0})); // six steps of wrap from 0 to 5
    NewPatch();
    ASSERT_TRUE(patch->LoadPatchData(ini, "PATCH"));
    Drain(qtMain, 2);
    ASSERT_EQ(patch->TabModulesLength(), int32_t(modules.size()));
    EXPECT_EQ(dynamic_cast<TpgData_Counter*>(M(0))->countMode, cmWrap);
    EXPECT_EQ(dynamic_cast<TpgData_Scaling_Mapper_Values*>(M(1))->mappingsize, 4);
    EXPECT_TRUE(Equal(Out(M(1), 5), {10, 20, 30, 40}));
    run(after);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(SameBits(before[i], after[i]))
            << "block " << i / watched.size() << ", module " << watched[i % watched.size()].first << ": "
            << Show(before[i]) << " vs " << Show(after[i]);
}

} // namespace
} // namespace tarvo::testing
