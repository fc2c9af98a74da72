/*
 * Fills a folder from one pass over a bundle's top level and later strips it by a similar pass,
 * both choosing what to do by entry name alone.
 */
#include "tests/support/private_bundle.h"

#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace tarvo::test {

void CopyBundleContents(const fs::path& AFrom, const fs::path& ATo) {
    fs::create_directories(ATo / "Config");
    fs::create_directories(ATo / "Log");
    for (const auto& e : fs::directory_iterator(AFrom)) {
        const std::string name = e.path().filename().string();
        if (name == "Config" || name == "Log") continue;
        if (name == "bin") {
            fs::create_directories(ATo / "bin");
            for (const auto& f : fs::directory_iterator(e.path())) {
                std::error_code ec;
                // A hard link cannot cross file systems, so an error here leads to a real copy
                // instead of an exception.
                fs::create_hard_link(f.path(), ATo / "bin" / f.path().filename(), ec);
                if (ec) fs::copy_file(f.path(), ATo / "bin" / f.path().filename());
            }
            continue;
        }
        fs::copy(e.path(), ATo / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
}

void RemoveBundleCopy(const fs::path& ATo) {
    std::error_code ec;
    // With ec given, a folder that does not exist yields an empty loop.
    for (const auto& e : fs::directory_iterator(ATo, ec)) {
        const std::string name = e.path().filename().string();
        // Unlinking a hard-linked executable leaves the source bundle's own name for it intact.
        if (name != "Config" && name != "Log") fs::remove_all(e.path(), ec);
    }
}

} // namespace tarvo::test
