// libFuzzer target: arbitrary bytes as a MIDI sampler's bank (file, module
// data and preset), played, saved and exported.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "fuzz/sampler_bank_fuzz_body.h"

namespace {

// A folder of the process's own, made once and removed at exit. Each input
// writes its bank there and exports beside it: in memory where the system
// has a memory file system, so that no input waits on a disk.
std::string BankFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string tmpl = (base / "tarvo-fuzz-bank-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    static std::string made = tmpl;
    std::atexit([] {
        std::error_code e;
        std::filesystem::remove_all(made, e);
    });
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = BankFolder();
    tarvo::FuzzSamplerBankOnce(tarvo::SamplerBankFuzzRig(root), data, size);
    return 0;
}
