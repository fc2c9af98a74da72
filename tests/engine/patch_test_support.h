#pragma once
// Test helpers of the patch core: a temporary bundle, so that undo steps,
// clipboard files and saved patches land in a folder of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/model/uGlobals.h"
#include "tests/core/temp_tree.h"

namespace tarvo::testing {

class PatchBundle : public ::testing::Test {
  protected:
    void SetUp() override {
        root = test::MakeTempFolder("tarvo-patch");
        ASSERT_FALSE(root.empty());
        oldRoot = TarvoSettings.ApplicationPath;
        oldTemp = TarvoSettings.TempPath;
        TarvoSettings.ApplicationPath = root;
        TarvoSettings.TempPath = root + "/Contents/Config/Temp/";
        std::filesystem::create_directories(TarvoSettings.TempPath);
    }
    void TearDown() override {
        TarvoSettings.ApplicationPath = oldRoot;
        TarvoSettings.TempPath = oldTemp;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root, oldRoot, oldTemp;
};

} // namespace tarvo::testing
