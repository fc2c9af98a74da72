#pragma once
// The add-ons the user enabled, by their folder's name below the add-ons
// folder. Snapshots (and whatever else an add-on brings) are taken only from
// these. The add-on manager installs the answer; without one no add-on is
// enabled. Main thread.
#include <functional>
#include <string>
#include <vector>

namespace tarvo {

void SetEnabledAddonsService(std::function<std::vector<std::string>()> AService);
// Bare folder names only: a name that would leave the add-ons folder is dropped.
std::vector<std::string> EnabledAddons();

} // namespace tarvo
