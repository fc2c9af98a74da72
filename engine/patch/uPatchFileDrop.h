#pragma once
// What a patch takes when something is dropped on it away from its editor
// (on its control panel): files, taken as the patch editor takes them, and
// the items of other panels (a fixture of the light rig, a bus of the binds
// panel), each made into its module. The editor and those panels fill these
// in; empty until then. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvo {

class TControl;
class TuModule;
class TuPatch;

struct TPatchFileDrop {
    // Whether the patch takes a file of this name.
    std::function<bool(const std::string& AFile)> Takes;
    // The files as modules (a patch file as a group) at (X, Y); how many were taken.
    std::function<int32_t(TuPatch& APatch, const std::vector<std::string>& AFiles, float X, float Y)> Drop;
    // A point of the patch's view in the patch's own coordinates: the view's
    // scroll offsets are taken off (the point is kept while it has no view).
    std::function<void(const TuPatch& APatch, float& X, float& Y)> ToContent;
};
TPatchFileDrop& PatchFileDrop();

// The dragged items of one panel.
struct TPatchItemDrop {
    // Whether ASource (the dragged visual) is one of the panel's items.
    std::function<bool(TControl* ASource)> Takes;
    // The item's module in APatch at (X, Y); null when none was made.
    std::function<TuModule*(TControl* ASource, TuPatch& APatch, float X, float Y)> Drop;
};
std::vector<TPatchItemDrop>& PatchItemDrops();
// The rule of the first panel that takes ASource; null when none does.
const TPatchItemDrop* FindPatchItemDrop(TControl* ASource);
// The dragged item made into its module at (X, Y) of the patch, as one undo
// step; null when no panel takes it or nothing was made.
TuModule* DropItemOnPatch(TuPatch& APatch, TControl* ASource, float X, float Y);

} // namespace tarvo
