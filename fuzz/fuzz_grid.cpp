// libFuzzer target: arbitrary bytes as a grid file, loaded into a
// workspace's grid, played a few blocks, saved, read back and cleared.
#include "fuzz/grid_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo::FuzzGridOnce(tarvo::FuzzGrid(tarvo::FuzzWorkspace()), data, size);
    return 0;
}
