// libFuzzer target: arbitrary bytes as a template file.
#include "fuzz/template_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo::FuzzTemplateOnce(data, size);
    return 0;
}
