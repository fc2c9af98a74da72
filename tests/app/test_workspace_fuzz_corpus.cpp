// The kept inputs of the workspace-file fuzz target, replayed through the
// program's own module families.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/workspace_fuzz_body.h"
#include "tests/app/DocumentTestSupport.h"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;

class WorkspaceFuzzCorpus : public DocumentTest {};

TEST_F(WorkspaceFuzzCorpus, EveryKeptInputLoadsSavesAndClears) {
    const fs::path dir = fs::path(TARVO_TEST_SOURCE_DIR) / "fuzz/corpus/fuzz_workspace";
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = FileBytes(entry.path().string());
        FuzzWorkspaceOnce(Main(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_TRUE(Main().Racks().empty());
        EXPECT_FALSE(Main().IsLoading);
        ++inputs;
    }
    EXPECT_GE(inputs, 3);
}

} // namespace
} // namespace tarvo::test
