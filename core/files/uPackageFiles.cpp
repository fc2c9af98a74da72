/*
 * Keeps an index from lower-case file name to full path for the files under the Deploy and
 * Resources folders, so that a file can be found whatever folder its stored path names.
 * ReadAllPackageFilesList builds a new index without the lock and swaps it in; lookups share the
 * lock and copy what they need before releasing it.
 */
#include "core/files/uPackageFiles.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {
// Guards TarvoSettings.PackageFilesList: the pointer and the list it holds.
std::shared_mutex gGuard;

// Scanned from the end by hand: a search for either separator tests each
// character through a call, and the start names the whole bundle through it.
std::string NamePart(const std::string& path) {
    // Both separators count, so "C:\Banks\Kit.wav" and "/x/Kit.wav" both give "Kit.wav"; a path
    // that ends in a separator gives an empty name.
    size_t p = path.size();
    while (p > 0 && path[p - 1] != '/' && path[p - 1] != '\\')
        --p;
    return path.substr(p);
}

std::vector<std::string> DeployedWorkspaces() {
    TStringList found;
    uFileFindAllFilesInDir(DeployFolder(), "*.wkp", found, true, true);
    return found;
}
} // namespace

std::string DeployFolder() {
    return TarvoSettings.ApplicationPath + "/Contents/Deploy";
}
std::string ResourcesFolder() {
    return TarvoSettings.ApplicationPath + "/Contents/Resources";
}

void ReadAllPackageFilesList(const std::vector<std::string>* ABundleFiles) {
    auto list = std::make_unique<TPackageFilesList>();
    try {
        // The bundle's listing holds each folder's files in the order a search
        // of the folder gives them; it names them as DeployFolder() does unless
        // the root ends in a separator.
        const std::string& root = TarvoSettings.ApplicationPath;
        if (root.empty() || root.back() == '/') ABundleFiles = nullptr;
        if (ABundleFiles) list->reserve(ABundleFiles->size());
        // The order matters: try_emplace keeps the first entry, so a name found in both folders
        // resolves to the one in Deploy.
        for (const std::string& folder : {DeployFolder(), ResourcesFolder()}) {
            if (ABundleFiles) {
                const std::string prefix = folder + "/";
                for (const std::string& f : *ABundleFiles) {
                    if (f.compare(0, prefix.size(), prefix) != 0) continue;
                    std::string name = NamePart(f);
                    if (name.rfind("._", 0) != 0) list->try_emplace(LowerCaseASCII(std::move(name)), f);
                }
                continue;
            }
            TStringList files;
            uFileFindAllFilesInDir(folder, "*", files, true, true);
            for (const auto& f : files)
                list->try_emplace(LowerCaseASCII(NamePart(f)), f);
        }
    } catch (const std::exception& e) {
        // What was gathered before the failure is still installed below.
        TraceExceptionProc("ReadAllPackageFilesList", e);
    }
    std::unique_lock<std::shared_mutex> g(gGuard);
    // The old list is deleted under the exclusive lock, when no reader can still be using it.
    delete std::exchange(TarvoSettings.PackageFilesList, list.release());
}

void FreePackageFilesList() {
    std::unique_lock<std::shared_mutex> g(gGuard);
    delete std::exchange(TarvoSettings.PackageFilesList, nullptr);
}

// Returns -1 when no list is installed, which differs from 0 for an empty one.
int32_t PackageFilesCount() {
    std::shared_lock<std::shared_mutex> g(gGuard);
    const TPackageFilesList* list = TarvoSettings.PackageFilesList;
    return list ? static_cast<int32_t>(list->size()) : -1;
}

// Replaces FileName only when its bare name is in the list; otherwise it stays as it was.
bool FindFileInPackage(std::string& FileName, bool Relative) {
    try {
        std::string path;
        {
            std::shared_lock<std::shared_mutex> g(gGuard);
            const TPackageFilesList* list = TarvoSettings.PackageFilesList;
            if (!list) return false;
            auto it = list->find(LowerCaseASCII(NamePart(FileName)));
            if (it == list->end()) return false;
            // Copied because the list may be replaced as soon as the lock is released.
            path = it->second;
        }
        FileName = Relative ? uFileAbsoluteToRelative(path) : path;
        return true;
    } catch (...) {
        return false;
    }
}

// Searches the disk on each call instead of using the index, so it does not need
// ReadAllPackageFilesList first.
int32_t CountDeployedWorkspaces() {
    try {
        return static_cast<int32_t>(DeployedWorkspaces().size());
    } catch (...) {
        return 0;
    }
}

std::string GetFirstDeployedWorkspace() {
    try {
        auto found = DeployedWorkspaces();
        return found.empty() ? std::string() : found.front();
    } catch (...) {
        return {};
    }
}

} // namespace tarvo
