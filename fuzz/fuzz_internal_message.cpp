// libFuzzer target: arbitrary bytes as an internal command line.
#include "fuzz/internal_message_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo::FuzzInternalMessageOnce(data, size);
    return 0;
}
