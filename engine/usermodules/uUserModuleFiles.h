#pragma once
// Where user-module libraries come from: their file extensions, the folders
// from which native code may be loaded, and how a library named in a patch is
// found. Runs on the caller's thread and keeps no state beyond the locate hook.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvo {

// Extensions of a user-module library, without dot, in the order they are
// tried: this platform's first, then the macOS ones, accepted as aliases.
const std::vector<std::string>& UserModuleExtensions();

// The folders whose libraries may be loaded: the bundle's module and device
// folders, the user-module folder of the settings and the installed add-ons.
std::vector<std::string> TrustedUserModuleFolders();
// True when the file, with every link resolved, lies inside a trusted folder.
bool IsTrustedUserModulePath(const std::string& path);
// Why a library in a trusted folder must still not be opened, empty when it
// may: the file, or a folder from it up to its trusted folder, belongs to
// another user (root excepted) or is writable by others (a folder with the
// sticky bit excepted); or it is not a regular file.
std::string UserModuleLibraryRisk(const std::string& path);

// The trusted folders with every link and ".." resolved, taken once for a
// series of checks (the two above, for each library of a folder), which
// would otherwise resolve every folder again for each library. A library
// named right inside one of them, and not itself a link, is resolved through
// that folder's resolved path; any other path is resolved whole.
class TuTrustedModuleFolders {
  public:
    TuTrustedModuleFolders();
    bool IsTrusted(const std::string& path) const;
    std::string LibraryRisk(const std::string& path) const;

  private:
    struct TFolder {
        std::string Named;
        std::filesystem::path Real;
        bool Exists = false;
        uint64_t Dev = 0, Ino = 0;
    };
    // The same folder is found under its name as when it was resolved.
    static bool StillFound(const TFolder& f);
    std::filesystem::path Current(const TFolder& f) const;
    std::filesystem::path Resolve(const std::string& path) const;
    std::vector<TFolder> FFolders;
};

// The missing-file search of the application shell: a path for the wanted file
// (a substitute allowed), or empty. Installed by the shell; none until then.
using TLocateUserModuleHook = std::string (*)(const std::string& fileName);
void SetLocateUserModuleHook(TLocateUserModuleHook hook);

// The name a patch saves for a library: "./Contents/..." inside the bundle,
// the path inside the user-module folder (no leading "/") there, any other
// path as it is. So a patch still finds its libraries when the program or the
// user-module folder moved, or the patch was shared.
std::string UserModuleSavedName(const std::string& Path);

// Resolves the library a patch names ("./" against the bundle, a relative
// name against the user-module folder): the same name with each extension in
// turn, first found wins; then the same file name in the trusted folders
// (and their sub-folders); then the missing-file search, whose answer is
// taken only when it exists and has the wanted name (never another library).
// Unchanged when nothing is found.
std::string FindUserModuleLibrary(const std::string& FName);

// The file name without folder and extension (the browser's caption).
std::string getUserModuleStringInfo(const std::string& FName);

// Module kinds of TSDKModuleInfo.ModuleType: 0 plain, 1 video, 2 panel; from 3
// up the kinds of device libraries.
inline bool IsDeviceModuleType(int32_t AModuleType) {
    return AModuleType >= 3;
}

} // namespace tarvo
