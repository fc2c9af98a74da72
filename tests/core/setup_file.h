#pragma once
// Gives the program a setup file of the test's own for a scope.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/base/uPolicies.h"
#include "tests/core/temp_tree.h"

namespace tarvo::test {

// Points the setup at a file in folder that holds the "SETUP" keys given to
// Set (none at first); the setup file in use before returns at the end.
class TTestSetup {
  public:
    explicit TTestSetup(const std::filesystem::path& folder)
        : file((folder / "test-setup.ini").string()), saved(SetupPolicy.SetupFileName) {
        SetupPolicy.SetupFileName = file;
        Set({});
    }
    ~TTestSetup() { SetupPolicy.SetupFileName = saved; }
    TTestSetup(const TTestSetup&) = delete;
    TTestSetup& operator=(const TTestSetup&) = delete;

    void Set(const std::vector<std::pair<std::string, std::string>>& keys) {
        std::string text = "[SETUP]\n";
        for (const auto& [k, v] : keys)
            text += k + "=" + v + "\n";
        WriteBytes(file, text);
    }

  private:
    std::string file, saved;
};

} // namespace tarvo::test
