// Replays every input ever kept for the ini fuzz target.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/ini_fuzz_body.h"
#include "tests/core/temp_tree.h"

namespace fs = std::filesystem;

TEST(IniFuzzCorpus, EveryKeptInputLoadsAndReads) {
    const fs::path dir = fs::path(TARVO_TEST_SOURCE_DIR) / "fuzz/corpus/fuzz_ini";
    ASSERT_TRUE(fs::is_directory(dir));
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string bytes = tarvo::test::ReadBytes(e.path());
        SCOPED_TRACE(e.path().filename().string());
        tarvo::FuzzIniOnce(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++n;
    }
    EXPECT_GT(n, 0);
}
