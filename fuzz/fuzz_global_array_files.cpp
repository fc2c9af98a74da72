// libFuzzer target: arbitrary bytes as a global-array list file (expanded,
// including itself) and as a value file read into data, colour and string
// arrays and saved again.
#include <unistd.h>

#include <filesystem>

#include "fuzz/global_array_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = [] {
        const std::string r = "/tmp/tarvo-fuzz-ga-" + std::to_string(getpid());
        std::filesystem::create_directories(r);
        return r;
    }();
    tarvo::FuzzGlobalArrayFilesOnce(tarvo::GlobalArrayFuzzRig(root), data, size);
    return 0;
}
