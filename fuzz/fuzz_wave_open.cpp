// libFuzzer target over opening audio files (fuzz/wave_fuzz_body.h).
#include "fuzz/wave_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo::fuzz::FuzzWaveOpenOnce(data, size);
    return 0;
}
