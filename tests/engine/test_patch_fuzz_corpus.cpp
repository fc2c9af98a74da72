// The kept inputs of the patch-file fuzz target, replayed.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/patch_fuzz_body.h"
#include "tests/core/temp_tree.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

TEST(PatchFuzzCorpus, EveryKeptInputLoadsRunsAndSaves) {
    const fs::path dir = fs::path(TARVO_TEST_SOURCE_DIR) / "fuzz/corpus/fuzz_patch";
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string bytes = test::ReadBytes(entry.path());
        FuzzPatchOnce(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

} // namespace
} // namespace tarvo
