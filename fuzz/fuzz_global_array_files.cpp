// libFuzzer target: arbitrary bytes as a global-array list file (expanded,
// including itself) and as a value file read into data, colour and string
// arrays and saved again.
#include "fuzz/global_array_fuzz_body.h"
#include "fuzz/private_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo::FuzzGlobalArrayFilesOnce(tarvo::GlobalArrayFuzzRig(tarvo::fuzz::PrivateFolder()), data, size);
    return 0;
}
