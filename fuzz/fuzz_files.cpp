// libFuzzer target over one reader of outside files or texts; TARVO_FUZZ_BODY
// names the body of fuzz/file_fuzz_bodies.h that this build runs.
#include "fuzz/file_fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo::fuzz::TARVO_FUZZ_BODY(data, size);
    return 0;
}
