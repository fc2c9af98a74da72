#pragma once
// The package file list: every file shipped in the bundle's deployment and
// resources folders under its lower-cased file name, so that documents can
// name a packaged file by its name alone (language files, colour sets, setup
// overrides). Also counts the workspaces deployed with the bundle.
//
// Threads: the list is built on the main thread at start-up; look-ups may run
// on any thread.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvo {

// The list itself: lower-cased file name -> full path. Held by the settings
// record (PackageFilesList); the functions below guard it.
class TPackageFilesList : public std::unordered_map<std::string, std::string> {};

// root + "/Contents/Deploy" and root + "/Contents/Resources".
std::string DeployFolder();
std::string ResourcesFolder();

// Builds the list anew: file name (lower case) -> full path for every file
// below the deployment folder, then the resources folder (a name found in both
// keeps the deployed file). ABundleFiles, when given, is every file of the
// bundle as uFileFindFilesArray("*", the application root, true) lists them:
// the list is then taken from it instead of reading the folders again.
void ReadAllPackageFilesList(const std::vector<std::string>* ABundleFiles = nullptr);
// Forgets the list (shutdown).
void FreePackageFilesList();
// Number of names in the list; -1 when it has not been built.
int32_t PackageFilesCount();

// Looks the lower-cased name part of FileName (after the last "/" or "\") up
// in the list. When found, FileName becomes the file's full path (its form
// relative to the application root when Relative is true) and the result is
// true; otherwise FileName is left as it was. Failures return false.
bool FindFileInPackage(std::string& FileName, bool Relative);

// "*.wkp" files below the deployment folder: their number (0 when the folder
// is missing), and the first of them in name order (empty when none).
int32_t CountDeployedWorkspaces();
std::string GetFirstDeployedWorkspace();

} // namespace tarvo
