// libFuzzer target: arbitrary bytes as a saved preset list and as a preset
// file, loaded into a patch's preset list, recalled and saved again.
#include "fuzz/preset_fuzz_body.h"
#include "fuzz/private_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = tarvo::fuzz::PrivateFolder() + "/input.patchpreset";
    tarvo::FuzzPresetOnce(tarvo::FuzzPresetPatch(), data, size, file);
    return 0;
}
