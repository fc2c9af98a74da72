// libFuzzer target: arbitrary bytes as an add-on package, unpacked under
// small limits into a private folder that is checked and emptied after each
// input: nothing may land outside it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/browser/uAddonZip.h"
#include "fuzz/private_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    const std::string& root = tarvo::fuzz::PrivateFolder();
    const std::string zip = root + "/in.zip", target = root + "/a/b/out";
    if (FILE* f = std::fopen(zip.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    tarvo::TZipLimits limits;
    limits.MaxEntries = 64;
    limits.MaxEntryBytes = 1 << 20;
    limits.MaxTotalBytes = 4 << 20;
    std::string error;
    const bool ok = tarvo::UnzipInside(zip, target, limits, error);
    std::error_code ec;
    // Only the archive and the target's folders may exist beside it.
    for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
        const std::string p = e.path().string();
        if (p != zip && p.rfind(root + "/a", 0) != 0) std::abort();
        if (!ok && p.rfind(target, 0) == 0) std::abort();
    }
    fs::remove_all(root + "/a", ec);
    return 0;
}
