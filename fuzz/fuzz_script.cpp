// Script texts from patches and script files: compiled with the host
// interface and run on small budgets.
#include "fuzz/script_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo::fuzz::FuzzScriptOnce(data, size);
    return 0;
}
