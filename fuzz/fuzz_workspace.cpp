// libFuzzer target: arbitrary bytes as a workspace file and as a rack file,
// loaded into a workspace, saved again and cleared.
#include "fuzz/workspace_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo::FuzzWorkspaceOnce(tarvo::FuzzWorkspace(), data, size);
    return 0;
}
