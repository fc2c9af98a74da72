// libFuzzer target over opening and decoding video files from memory (fuzz/video_fuzz_body.h).
#include "fuzz/video_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo::fuzz::FuzzVideoDecodeOnce(data, size);
    return 0;
}
