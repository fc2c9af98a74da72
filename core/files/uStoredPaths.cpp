#include "core/files/uStoredPaths.h"

#include <filesystem>

#include "core/files/uFolders.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

// The document's folder, normalised, without a final "/"; empty when the
// document has no absolute name or lies at the top of the file system.
std::string FolderOfDocument(const std::string& ADocument) {
    if (ADocument.empty() || ADocument[0] != '/') return {};
    std::string folder = fs::path(ADocument).lexically_normal().parent_path().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder == "/" ? std::string() : folder;
}

// The part of APath below AFolder, empty when APath is not below it.
std::string Below(const std::string& APath, const std::string& AFolder) {
    if (AFolder.empty() || APath.size() <= AFolder.size() + 1 || APath.compare(0, AFolder.size(), AFolder) != 0 ||
        APath[AFolder.size()] != '/')
        return {};
    return APath.substr(AFolder.size() + 1);
}

bool IsAddress(const std::string& AName) {
    return AName.find("://") != std::string::npos;
}

} // namespace

std::string uFileStoredForm(const std::string& APath, const std::string& ADocument) {
    if (APath.empty() || APath[0] != '/') return APath;
    const std::string path = fs::path(APath).lexically_normal().string();
    if (std::string below = Below(path, FolderOfDocument(ADocument)); !below.empty()) return below;
    std::string root = TarvoSettings.ApplicationPath;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (!root.empty() && !Below(path, root + "/Contents").empty()) return "." + path.substr(root.size());
    return APath;
}

std::string uFileFromStoredForm(const std::string& AStored, const std::string& ADocument) {
    if (AStored.empty() || AStored == "-" || AStored[0] == '/' || IsAddress(AStored)) return AStored;
    if (AStored.rfind("./", 0) == 0 || AStored.rfind(".\\", 0) == 0) return uFileRelativeToAbsolute(AStored);
    // A drive-letter path written on another system is left to the file search.
    if (AStored.size() > 1 && AStored[1] == ':') return AStored;
    const std::string folder = FolderOfDocument(ADocument);
    if (folder.empty()) return AStored;
    return fs::path(folder + "/" + AStored).lexically_normal().string();
}

} // namespace tarvo
