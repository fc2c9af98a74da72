#pragma once
// The catalogue of module files: every module description (".plg"), user-module
// library, script, procedure and sub-patch found in the bundle's module folder,
// the user's module folder and the installed add-ons, each with the caption the
// browser shows. A line of the catalogue is caption + "£" + full path; the
// lines are sorted, so by caption first and then by path.
//
// A module description is an ini file whose section "MODULE" holds "caption",
// "ID" (the module type the patch creates for it) and "in grid".
//
// Threads: the catalogue is built (on its first look) and replaced (setup,
// add-on installation) on the main thread, which is also where it is read.
#include <cstdint>
#include <string>

#include "core/files/uFiles.h"

namespace tarvo {

// Separates the caption from the path in a catalogue line (U+00A3, UTF-8).
inline constexpr const char* ModulesListSeparator = "\xC2\xA3";

// A new sorted catalogue. A file that cannot be read is traced and left out.
TStringList* CreateModulesList();
// Replaces TarvoSettings.ModulesList with a new catalogue and frees the old one.
void RefreshModulesList();
// The catalogue, built on the first look (the start does not wait for it).
const TStringList* ModulesCatalogue();

// Keys of the section "MODULE" of a module description; the default when the
// file or key is missing.
std::string GetModuleFileCaption(const std::string& FileName);
int32_t GetModuleFileID(const std::string& FileName);
// False unless the file exists and is a ".plg"; then its "in grid" key.
bool ModuleFileIsInGrid(const std::string& FileName);

// The caption and path of a catalogue line (split at the first separator; a
// line without one is all path).
std::string ModulesListCaption(const std::string& Line);
std::string ModulesListPath(const std::string& Line);

} // namespace tarvo
