// The kept inputs of the preset fuzz target, replayed through the same body:
// each loads, recalls and saves without leaving the bounds of a preset list.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/preset_fuzz_body.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/preset_test_support.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

using PresetFuzzCorpus = testing::PresetTest;

TEST_F(PresetFuzzCorpus, EveryKeptInputLoadsRecallsAndSaves) {
    const fs::path dir = fs::path(TARVO_TEST_SOURCE_DIR) / "fuzz/corpus/fuzz_preset";
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = test::ReadBytes(entry.path());
        FuzzPresetOnce(*patch, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), Dir + "/input.patchpreset");
        EXPECT_EQ(Panel->GetNbPresets(), 0);
        ++inputs;
    }
    EXPECT_GE(inputs, 5);
    // The damaged count reads only what is there; the bomb stays empty.
    TuMemIniFile ini("");
    ini.Items().SetText(test::ReadBytes(dir / "inflate-bomb"));
    Panel->LoadData(ini, "PRESETS");
    ASSERT_EQ(Panel->GetNbPresets(), 1);
    EXPECT_TRUE(Panel->PresetAt(0)->InifileTmp->Items().Count() == 0);
}

} // namespace
} // namespace tarvo
