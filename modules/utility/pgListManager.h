#pragma once
// The "List Manager" module: a user-edited list of files that a patch steps
// through (next, previous, random, by number), with the selected file's path
// and name, the whole list as a comma text and its length on outlets. The
// list and the selection are saved with the patch; the selection number also
// goes into presets.
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

void ListManagerKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
