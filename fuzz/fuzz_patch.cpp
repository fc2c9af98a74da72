// libFuzzer target: arbitrary bytes as a patch file, loaded, run one block and saved.
#include "fuzz/patch_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo::FuzzPatchOnce(data, size);
    return 0;
}
