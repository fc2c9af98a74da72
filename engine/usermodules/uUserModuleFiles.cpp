#include "engine/usermodules/uUserModuleFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {

std::atomic<TLocateUserModuleHook> gLocateHook{nullptr};

// The canonical form of a path (links resolved); empty when it cannot be had.
std::filesystem::path Canonical(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    return ec ? std::filesystem::path() : p;
}

// The path without the extension of its file name (a dot in a folder is kept).
std::string WithoutExt(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot)
                                                                                   : path;
}

// True when a step of the path is "." or "..".
bool HasDotSteps(const std::string& path) {
    for (size_t from = 0; from <= path.size();) {
        const size_t to = std::min(path.find('/', from), path.size());
        const std::string_view step = std::string_view(path).substr(from, to - from);
        if (step == "." || step == "..") return true;
        from = to + 1;
    }
    return false;
}

bool IsInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty()) continue; // a trailing separator
        if (f == file.end() || *f != *d) return false;
    }
    return f != file.end();
}

} // namespace

const std::vector<std::string>& UserModuleExtensions() {
    static const std::vector<std::string> exts = {UserModuleExtensionLinux, "usr-osx64", "usr-macos64uni"};
    return exts;
}

std::vector<std::string> TrustedUserModuleFolders() {
    std::vector<std::string> folders;
    const std::string& root = TarvoSettings.ApplicationPath;
    if (!root.empty()) {
        folders.push_back(root + "/Contents/Resources/Modules");
        folders.push_back(root + "/Contents/Resources/Devices");
    }
    if (!TarvoSettings.UserModuleDir.empty()) folders.push_back(TarvoSettings.UserModuleDir);
    if (!root.empty()) folders.push_back(uFileGetConfigPath() + "/Addons");
    return folders;
}

TuTrustedModuleFolders::TuTrustedModuleFolders() {
    for (std::string& folder : TrustedUserModuleFolders()) {
        TFolder f;
        struct stat st {};
        f.Exists = ::stat(folder.c_str(), &st) == 0;
        f.Dev = st.st_dev;
        f.Ino = st.st_ino;
        f.Real = Canonical(folder);
        f.Named = std::move(folder);
        FFolders.push_back(std::move(f));
    }
}

bool TuTrustedModuleFolders::StillFound(const TFolder& f) {
    struct stat st {};
    return f.Exists && ::stat(f.Named.c_str(), &st) == 0 && st.st_dev == f.Dev && st.st_ino == f.Ino;
}

std::filesystem::path TuTrustedModuleFolders::Current(const TFolder& f) const {
    // The folder resolved before still stands for the same one: the same
    // folder is found under its name, or it is still missing and its name
    // holds no "." or ".." (nothing can then lie inside it).
    if (StillFound(f)) return f.Real;
    struct stat st {};
    if (!f.Exists && ::stat(f.Named.c_str(), &st) != 0 && errno == ENOENT && !HasDotSteps(f.Named)) return f.Real;
    return Canonical(f.Named);
}

std::filesystem::path TuTrustedModuleFolders::Resolve(const std::string& path) const {
    // A plain entry (no link) right inside a folder resolved above resolves to
    // that folder's real path and its name; anything else is resolved whole.
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string_view name = std::string_view(path).substr(slash + 1);
        const std::string_view folder = std::string_view(path).substr(0, slash);
        if (!name.empty() && name != "." && name != "..")
            for (const TFolder& f : FFolders) {
                if (f.Real.empty() || f.Named != folder) continue;
                // Still the folder that was resolved (it may be a link pointed
                // elsewhere since), and the entry no link of its own.
                if (!StillFound(f)) break;
                struct stat st {};
                if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) break;
                return f.Real / std::string(name);
            }
    }
    return Canonical(path);
}

bool TuTrustedModuleFolders::IsTrusted(const std::string& path) const {
    if (path.empty() || path[0] != '/') return false;
    std::filesystem::path file = Resolve(path);
    if (file.empty()) return false;
    for (const TFolder& f : FFolders)
        if (IsInside(file, Current(f))) return true;
    return false;
}

std::string TuTrustedModuleFolders::LibraryRisk(const std::string& path) const {
    std::filesystem::path file = Resolve(path);
    if (file.empty()) return "it cannot be found";
    const uid_t me = ::geteuid();
    // Whoever may change the file, or swap it through a folder on its way, runs code as this user.
    std::filesystem::path trusted;
    for (const TFolder& f : FFolders)
        if (std::filesystem::path real = Current(f); IsInside(file, real)) trusted = std::move(real);
    for (std::filesystem::path p = file;; p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) return "it cannot be examined";
        const bool isFile = p == file;
        const std::string what = isFile ? "the library" : "its folder " + p.string();
        if (isFile && !S_ISREG(st.st_mode)) return "it is not a regular file";
        if (st.st_uid != me && st.st_uid != 0) return what + " belongs to another user";
        // A shared folder with the sticky bit (like /tmp) lets nobody replace another's file.
        if ((st.st_mode & S_IWOTH) && (isFile || !(st.st_mode & S_ISVTX)))
            return what + " is writable by others";
        if (p == trusted || p == p.parent_path() || trusted.empty()) break;
    }
    return {};
}

bool IsTrustedUserModulePath(const std::string& path) {
    return TuTrustedModuleFolders().IsTrusted(path);
}

std::string UserModuleLibraryRisk(const std::string& path) {
    return TuTrustedModuleFolders().LibraryRisk(path);
}

void SetLocateUserModuleHook(TLocateUserModuleHook hook) {
    gLocateHook = hook;
}

std::string UserModuleSavedName(const std::string& Path) {
    if (Path.empty() || Path[0] != '/') return Path;
    const std::filesystem::path file = Canonical(Path);
    const std::string& root = TarvoSettings.ApplicationPath;
    const std::string& own = TarvoSettings.UserModuleDir;
    // The user-module folder may lie inside the bundle: it is asked first.
    if (!own.empty() && IsInside(file, Canonical(own)))
        return file.lexically_relative(Canonical(own)).generic_string();
    if (!root.empty() && IsInside(file, Canonical(root)))
        return "./" + file.lexically_relative(Canonical(root)).generic_string();
    return Path;
}

std::string FindUserModuleLibrary(const std::string& FName) {
    std::string path = FName;
    if (path.rfind("./", 0) == 0)
        path = uFileRelativeToAbsolute(path);
    else if (!path.empty() && path[0] != '/' && !TarvoSettings.UserModuleDir.empty())
        path = TarvoSettings.UserModuleDir + "/" + path;
    const std::string base = WithoutExt(path);
    for (const std::string& ext : UserModuleExtensions()) {
        std::string candidate = base + "." + ext;
        if (uFileExists(candidate)) return candidate;
    }
    // Moved with its folder: the same file name in a trusted folder.
    const std::string wanted = uFileExtractName(base);
    for (const std::string& folder : TrustedUserModuleFolders()) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 folder, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it.depth() > 4) it.disable_recursion_pending(); // an add-on's own tree, not the disk
            if (!it->is_regular_file(ec)) continue;
            const std::string name = it->path().filename().string();
            for (const std::string& ext : UserModuleExtensions())
                if (name == wanted + "." + ext) return it->path().string();
        }
    }
    // The search may offer any file it likes; only the same library name is
    // taken, so a patch never loads code it did not name.
    // It is asked once (it may ask the user), under the stored name when that
    // has one of the extensions, else under this platform's.
    if (TLocateUserModuleHook locate = gLocateHook.load()) {
        const auto& exts = UserModuleExtensions();
        const bool ownExt = std::find(exts.begin(), exts.end(), uFileGetExt(path)) != exts.end();
        const std::string found = locate(ownExt ? path : base + "." + exts.front());
        if (!found.empty() && uFileExists(found) && uFileIsUserModule(found) &&
            WithoutExt(uFileExtractName(found)) == wanted)
            return found;
    }
    return FName;
}

std::string getUserModuleStringInfo(const std::string& FName) {
    return WithoutExt(uFileExtractName(FName));
}

} // namespace tarvo
