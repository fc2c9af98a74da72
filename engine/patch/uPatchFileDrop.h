#pragma once
// Files dropped on a patch away from its editor (on its control panel), taken
// as the patch editor takes them; filled by the editor, empty until then.
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvo {

class TuPatch;

struct TPatchFileDrop {
    // Whether the patch takes a file of this name.
    std::function<bool(const std::string& AFile)> Takes;
    // The files as modules (a patch file as a group) at (X, Y); how many were taken.
    std::function<int32_t(TuPatch& APatch, const std::vector<std::string>& AFiles, float X, float Y)> Drop;
};
TPatchFileDrop& PatchFileDrop();

} // namespace tarvo
