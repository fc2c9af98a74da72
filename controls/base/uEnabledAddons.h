#pragma once
// The add-ons the user enabled, by their path below the add-ons folder
// ("category/name"). Snapshots (and whatever else an add-on brings) are taken only from
// these. The add-on manager installs the answer; without one no add-on is
// enabled. Main thread.
#include <functional>
#include <string>
#include <vector>

namespace tarvo {

void SetEnabledAddonsService(std::function<std::vector<std::string>()> AService);
// Relative paths of plain parts only: a name that would leave the add-ons folder is dropped.
std::vector<std::string> EnabledAddons();

} // namespace tarvo
