// The kept inputs of the patch-file fuzz target, replayed through the same
// module factory: each loads within the bounds of a patch tree or is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "fuzz/patch_fuzz_body.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/structure_test_support.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

class PatchFuzzCorpus : public testing::StructureTest {
  protected:
    void SetUp() override {
        StructureTest::SetUp();
        const std::vector<int32_t> known = TModuleTypeTable::Global().Numbers();
        before.insert(known.begin(), known.end());
        RegisterFuzzPatchFamilies();
    }
    void TearDown() override {
        // Other tests of this process expect the numbers they register alone.
        for (int32_t n : TModuleTypeTable::Global().Numbers())
            if (!before.count(n)) TModuleTypeTable::Global().Unregister(n);
        StructureTest::TearDown();
    }
    std::set<int32_t> before;
};

TEST_F(PatchFuzzCorpus, EveryKeptInputLoadsRunsAndSavesWithinTheBounds) {
    const fs::path dir = fs::path(TARVO_TEST_SOURCE_DIR) / "fuzz/corpus/fuzz_patch";
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = test::ReadBytes(entry.path());
        FuzzPatchOnce(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

} // namespace
} // namespace tarvo
