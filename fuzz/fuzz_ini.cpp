// libFuzzer target: arbitrary bytes as an ini document, read with every typed reader.
#include "fuzz/ini_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo::FuzzIniOnce(data, size);
    return 0;
}
