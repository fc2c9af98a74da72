// The kept inputs of the grid-file fuzz target, replayed through the
// program's own module families.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/grid_fuzz_body.h"
#include "tests/app/DocumentTestSupport.h"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;

// Runs every corpus file through one shared grid panel, so each input meets whatever state the
// last one left; the panel must end each round empty with five sections.
class GridFuzzCorpus : public DocumentTest {};

TEST_F(GridFuzzCorpus, EveryKeptInputLoadsPlaysSavesAndClears) {
    TuGridPanel grid(nullptr, &Main(), false, 0, 0, 1100, 200);
    FuzzGridReady(grid);
    const fs::path dir = fs::path(TARVO_TEST_SOURCE_DIR) / "fuzz/corpus/fuzz_grid";
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = FileBytes(entry.path().string());
        FuzzGridOnce(grid, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_TRUE(grid.IsEmpty());
        EXPECT_EQ(grid.NbSections(), 5);
        ++inputs;
    }
    // With an empty folder the loop would check nothing and still pass; this floor makes that
    // fail.
    EXPECT_GE(inputs, 3);
}

} // namespace
} // namespace tarvo::test
