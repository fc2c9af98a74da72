// A patch of conversion, colour, panning, bitwise and variable operators,
// saved and loaded: the loaded patch gives the same outlets block for block.
#include <cstring>

#include "controls/standard/uListbox.h"
#include "core/ini/uMemIniFile.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

bool SameBits(const E& a, const E& b) {
    return a.Len == b.Len && (a.V.empty() || std::memcmp(a.V.data(), b.V.data(), a.V.size() * 4) == 0);
}

class SavedOperators : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        OpenPatch({RegisterOperatorModules});
    }
    void TearDown() override {
        ClosePatch();
        ModulesTest::TearDown();
    }
};

TEST_F(SavedOperators, SavedAndLoadedPatchGivesTheSameResults) {
    // module index: number (query answer)
    const std::vector<std::pair<int32_t, int32_t>> modules = {
        {98, -1},  // 0 dB to Coeff, "in" wired from the source below
        {97, -1},  // 1 Coeff to dB of 0's outlet
        {376, -1}, // 2 RGB Color, R wired from 0
        {375, -1}, // 3 Color to RGB Legacy of 2's colour, in RGBW mode
        {253, -1}, // 4 Quadratic pan, source X wired from 0
        {895, -1}, // 5 VBAP, speakers stored
        {462, -1}, // 6 Int to Bit of 1's outlet
        {461, -1}, // 7 Bit to Int of 6
        {25, -1},  // 8 Var, its outlet held and saved
        {66, -1},  // 9 Delta of 1's outlet
        {689, 3},  // 10 Multiple Variables, the outlet saved
        {87, -1},  // 11 Freq to Note in "major" on D
        {480, -1}, // 12 CMYK of 2's colour
        {29, -1},  // 13 Number Const
        {805, -1}, // 14 String Const
        {832, -1}, // 15 Bit Const
    };
    for (const auto& [num, q] : modules)
        ASSERT_NE(patch->AddModule(num, 0, 0, "", "", false, q), nullptr) << num;
    auto wire = [&](int32_t f, int32_t o, int32_t t, int32_t i) {
        ASSERT_TRUE(patch->addConnexion(f, o, TTout, t, i, TTIn)) << f << "->" << t;
    };
    wire(0, 1, 1, 0);
    wire(0, 1, 2, 0);
    wire(2, 4, 3, 0);
    wire(0, 1, 4, 2);
    wire(1, 1, 6, 0);
    wire(6, 1, 7, 0);
    wire(1, 1, 9, 1);
    wire(2, 4, 12, 4);
    Feed(M(2), 1, {0.25f});
    Feed(M(4), 0, {0.1f, 0.5f, 0.9f});
    Feed(M(4), 1, {0.5f, 0.5f, 0.5f});
    Feed(M(4), 4, {0.6f});
    Feed(M(5), 0, {1, 0.5f, 0});
    Feed(M(5), 1, {0.5f, 1, 0.5f});
    Feed(M(5), 2, {0.8f});
    Feed(M(5), 3, {0.7f});
    dynamic_cast<TuListBox*>(T(M(3), 6))->setItemIndex(1);
    dynamic_cast<TuListBox*>(T(M(11), 3))->setItemIndex(1);
    dynamic_cast<TuListBox*>(T(M(11), 4))->setItemIndex(2);
    Feed(M(8), 0, {42, 43});
    M(8)->Process();
    T(M(8), 2)->SetValue(1, false);
    M(8)->Process();
    Feed(M(10), 1, {7});
    T(M(10), 5)->SetValue(1, false);
    Feed(M(13), 0, {1.5f, -2});
    T(M(14), 0)->SetTextValue("stage left");
    T(M(15), 0)->SetTextValue("$0000FF00");

    // module, terminal
    const std::vector<std::pair<int32_t, int32_t>> watched = {
        {1, 1}, {2, 4},  {3, 1},  {3, 4},  {4, 5},  {5, 5},  {6, 1},  {7, 1},  {8, 1},
        {9, 2}, {10, 3}, {11, 1}, {11, 2}, {12, 0}, {12, 3}, {13, 0}, {14, 0}, {15, 0}};
    auto run = [&](std::vector<E>& outs) {
        for (float db : {-6.0f, 0.0f, 3.0f, -20.0f}) {
            Feed(M(0), 0, {db});
            Feed(M(11), 0, {440 + 40 * db});
            patch->Process(false);
            for (const auto& [m, t] : watched)
                outs.push_back(Out(M(m), t));
        }
    };
    TuMemIniFile ini("");
    patch->SavePatchData(ini, "PATCH");
    std::vector<E> before, after;
    run(before);
    ASSERT_EQ(before[0].Len, 1);
    EXPECT_NEAR(before[0].V[0], -6, 1e-4); // the chain ran: dB to Coeff to dB
    EXPECT_EQ(before[5].Len, 3);           // the angle law's coefficients
    EXPECT_EQ(before[4].Len, 3);
    ASSERT_TRUE(patch->LoadPatchData(ini, "PATCH"));
    ASSERT_EQ(patch->TabModulesLength(), int32_t(modules.size()));
    EXPECT_TRUE(Equal(Out(M(8), 1), {42, 43}));
    EXPECT_TRUE(Equal(Out(M(10), 3), {7}));
    EXPECT_EQ(T(M(14), 0)->EVT->GetText(), "stage left");
    EXPECT_EQ(T(M(15), 0)->EVT->RawCell(0), 0x0000FF00u);
    run(after);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(SameBits(before[i], after[i]))
            << i << ": " << Show(before[i]) << " vs " << Show(after[i]);
}

} // namespace
} // namespace tarvo::testing
