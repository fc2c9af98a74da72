#pragma once
// Settings import: a settings package (a folder holding "Default-settings.ini")
// becomes the configuration folder. The package is copied into a new folder
// beside the configuration; only when the whole copy succeeded does the new
// folder take the configuration's place, and the previous configuration
// (trash, snapshots, add-ons, templates, recent list) is kept aside beside it,
// never deleted. A failed copy leaves the configuration as it was.
//
// Threads: main thread.
#include <string>

namespace tarvo {

// Copies ASource's content into a new folder and swaps it in for AConfig.
// True on success, with AKeptAs the folder the previous configuration now
// lies in (empty when there was none); false, with the reason traced, when
// anything failed (AConfig is then untouched).
bool SwapInSettingsPackage(const std::string& ASource, const std::string& AConfig, std::string& AKeptAs);

} // namespace tarvo
