#pragma once
// Installing a downloaded add-on package: the package's checksum first, then
// a ZIP unpacked (every entry inside the target, sizes bounded) or a single
// file copied into the staging folder. Enabling moves an installed add-on
// into the add-ons folder, whose code and files the system then uses;
// disabling moves it back. Names from the server become file names only
// through SafeAddonFileName. Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "app/browser/uAddonZip.h"

namespace tarvo {

struct TAddonElement;

// The last part of the name, without control characters; empty for a name
// that cannot be a file of its folder ("", ".", "..", or over 255 bytes).
std::string SafeAddonFileName(const std::string& AName);

// The name the add-on has in its category folder: the original file name
// without extension for a ZIP, the file name itself otherwise; empty when the
// name is unsafe.
std::string InstalledAddonName(const TAddonElement& AAddon);
// Folder below the staging or add-ons folder: category name "/" installed name.
std::string InstalledAddonEntry(const TAddonElement& AAddon);

// The package (downloaded under its server name) checked against the
// add-on's SHA-256 and installed into the staging folder, or over the enabled
// copy when the add-on is enabled. A package that fails the check is deleted.
bool InstallAddonPackage(const TAddonElement& AAddon, std::string& AError);
bool IsAddonEnabled(const TAddonElement& AAddon);
bool IsAddonInstalled(const TAddonElement& AAddon);
bool EnableAddon(const TAddonElement& AAddon, std::string& AError);
bool DisableAddon(const TAddonElement& AAddon, std::string& AError);
// Deletes the package and the installed add-on, enabled or not, and category
// folders left empty.
void RemoveInstalledAddon(const TAddonElement& AAddon);

// "category/name" of every enabled add-on, for the enabled-add-ons service.
std::vector<std::string> EnabledAddonEntries();

} // namespace tarvo
