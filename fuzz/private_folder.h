#pragma once
// The folder of a fuzz process for the files its inputs are written to: made
// at its first use and removed, with all it holds, when the process exits. In
// memory where the system has a memory file system, so that no input waits on
// a disk. An input that crashes the process leaves it behind, with the
// input's files in it.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/fuzz_check.h"

namespace tarvo::fuzz {

inline const std::string& PrivateFolder() {
    struct TFolder {
        std::string path;
        TFolder() {
            namespace fs = std::filesystem;
            std::error_code ec;
            const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                                      ? fs::path("/dev/shm")
                                      : fs::temp_directory_path();
            std::string tmpl = (base / "tarvo-fuzz-XXXXXX").string();
            if (::mkdtemp(tmpl.data())) path = tmpl;
        }
        ~TFolder() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    };
    static const TFolder f;
    Check(!f.path.empty());
    return f.path;
}

} // namespace tarvo::fuzz
