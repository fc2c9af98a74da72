// Replays every input ever kept for the fuzz targets of the files and texts
// that start-up reads from outside.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/uPolicies.h"
#include "fuzz/file_fuzz_bodies.h"
#include "tests/core/temp_tree.h"

namespace fs = std::filesystem;

namespace {

// The target names both the corpus folder and the test, and has to start with a prefix of five
// characters, which the test name drops.
struct FuzzCorpus {
    const char* target;
    void (*body)(const uint8_t*, size_t);
};

class FileFuzzCorpus : public ::testing::TestWithParam<FuzzCorpus> {
  protected:
    // The bodies point the setup and colour file names at their own files.
    void SetUp() override {
        const auto& p = tarvo::SetupPolicy;
        // TearDown puts these back by index, so both lists must keep the same order.
        saved = {p.SetupFileName, p.additionalSetupFileName, p.ColorsFileName, p.OverrideColorsFileName};
    }
    void TearDown() override {
        tarvo::FreeSetupOverride();
        auto& p = tarvo::SetupPolicy;
        p.SetupFileName = saved[0];
        p.additionalSetupFileName = saved[1];
        p.ColorsFileName = saved[2];
        p.OverrideColorsFileName = saved[3];
    }
    std::vector<std::string> saved;
};

// There is no expectation on what a body makes of its input: a kept input passes when the call
// returns without a crash or an escaping exception.
TEST_P(FileFuzzCorpus, EveryKeptInputIsReadWithoutFault) {
    const fs::path dir = fs::path(TARVO_TEST_SOURCE_DIR) / "fuzz/corpus" / GetParam().target;
    // Fatal, because the directory iterator below would throw on a missing folder.
    ASSERT_TRUE(fs::is_directory(dir));
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string bytes = tarvo::test::ReadBytes(e.path());
        SCOPED_TRACE(e.path().filename().string());
        // An empty input file still gives a valid pointer, with length 0.
        GetParam().body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++n;
    }
    // Without this an empty folder would pass with nothing replayed.
    EXPECT_GT(n, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FileFuzzCorpus,
                         ::testing::Values(FuzzCorpus{"fuzz_setup", tarvo::fuzz::FuzzSetupOnce},
                                           FuzzCorpus{"fuzz_colorset", tarvo::fuzz::FuzzColorSetOnce},
                                           FuzzCorpus{"fuzz_language", tarvo::fuzz::FuzzLanguageOnce},
                                           FuzzCorpus{"fuzz_cmdline", tarvo::fuzz::FuzzCommandLineOnce},
                                           FuzzCorpus{"fuzz_scrambler", tarvo::fuzz::FuzzScramblerTextsOnce}),
                         [](const auto& info) { return std::string(info.param.target).substr(5); });

} // namespace
