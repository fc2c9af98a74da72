#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/uGlobals.h"
#include "core/uTrace.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

std::vector<std::string> ReadLines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("tarvo-trace-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        TarvoSettings.ApplicationPath = root.string();
        ASSERT_TRUE(StartNewLogFile());
    }
    void TearDown() override {
        CloseLogFile();
        fs::remove_all(root);
    }
    fs::path root;
};

TEST_F(TraceLogTest, LinesCarryTimeOfDayAndRepeatsAreWrittenOnce) {
    TraceLog("a", false);
    TraceLog("a", false);
    TraceLog("b", false);
    TraceLog("a", false);
    TraceError("boom", true);
    auto lines = ReadLines(CurrentLogFileName());
    ASSERT_EQ(lines.size(), 4u);
    std::regex form(R"(\[\d\d:\d\d:\d\d\] (.*))");
    std::vector<std::string> texts;
    for (auto& l : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, form)) << l;
        texts.push_back(m[1]);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "a", "Error : boom"}));
    EXPECT_TRUE(std::regex_match(fs::path(CurrentLogFileName()).filename().string(),
                                 std::regex(R"(Log-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d(-\d+)?\.log)")));
}

} // namespace
