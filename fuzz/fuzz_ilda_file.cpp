// libFuzzer target: arbitrary bytes as an ILDA laser file, read into frames
// and as raw sections written back.
#include "fuzz/ilda_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo::FuzzILDAFileOnce(data, size);
    return 0;
}
