// libFuzzer target: arbitrary bytes as a MIDI sampler's bank (file, module
// data and preset), played, saved and exported.
#include <unistd.h>

#include <filesystem>

#include "fuzz/sampler_bank_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = [] {
        const std::string r = "/tmp/tarvo-fuzz-bank-" + std::to_string(getpid());
        std::filesystem::create_directories(r);
        return r;
    }();
    tarvo::FuzzSamplerBankOnce(tarvo::SamplerBankFuzzRig(root), data, size);
    return 0;
}
