// libFuzzer target: arbitrary bytes as a MIDI sampler's bank (file, module
// data and preset), played, saved and exported.
#include <stdlib.h>

#include <filesystem>

#include "fuzz/private_folder.h"
#include "fuzz/sampler_bank_fuzz_body.h"

namespace {

// The user's documents folder, one of the folders a bank named on a wire may
// be opened from, is a folder of the process's own: each input writes its bank
// there and exports beside it.
std::string BankFolder() {
    const std::string docs = tarvo::fuzz::PrivateFolder() + "/Documents";
    std::error_code ec;
    std::filesystem::create_directories(docs, ec);
    tarvo::fuzz::Check(!ec);
    ::setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
    return docs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = BankFolder();
    tarvo::FuzzSamplerBankOnce(tarvo::SamplerBankFuzzRig(root), data, size);
    return 0;
}
