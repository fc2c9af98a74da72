/*
 * Turns the file names given in commands into absolute paths and decides whether they may be read
 * or written. Every folder test ends in one comparison of canonical paths, fed with folder lists
 * that are rebuilt on each call from the settings, the environment, the command host and the
 * document gate. Write checks first rule out the program's own folders, then look at the allowed
 * ones. The Check functions and the file resolver also send the refusal as the command's answer,
 * so their callers need only stop on false.
 */
#include "engine/commands/uCommandFiles.h"

#include <cstdlib>
#include <filesystem>

#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uDocumentGate.h"
#include "core/model/uGlobals.h"
#include "engine/commands/uInternalCommandHost.h"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

// Resolves links in the part of the path that exists and tidies the rest by text, so files not yet
// created can be compared too. Trailing slashes are dropped because PathInsideFolders expects the
// separator right after the root's text.
std::string Canonical(const std::string& P) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(fs::path(P), ec);
    // If the file system reports an error, only the text is normalised: "/a/b/../c" becomes
    // "/a/c".
    if (ec) c = fs::path(P).lexically_normal();
    std::string s = c.string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace

std::string DocumentsFolder() {
    // A variable that is set but empty counts as unset. With neither variable usable the result is
    // empty, which CommandAllowedFolders leaves out.
    if (const char* d = std::getenv("XDG_DOCUMENTS_DIR"); d && *d) return d;
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/Documents";
    return {};
}

std::vector<std::string> CommandAllowedFolders() {
    std::vector<std::string> out;
    auto add = [&](const std::string& f) {
        if (!f.empty()) out.push_back(f);
    };
    add(TarvoSettings.ApplicationPath);
    add(uFileGetWritableRoot());
    add(DocumentsFolder());
    for (const std::string& f : InternalCommandHost().LibraryFolders)
        add(f);
    // The folders the person allowed for the open document.
    for (const std::string& f : FoldersAllowedForDocument(OutsideDocumentFile()))
        add(f);
    return out;
}

std::vector<std::string> ProgramOwnFolders() {
    std::vector<std::string> out;
    // Without this test an empty application path would yield "/Contents" at the file system root.
    if (!TarvoSettings.ApplicationPath.empty()) out.push_back(TarvoSettings.ApplicationPath + "/Contents");
    out.push_back(uFileGetConfigPath());
    return out;
}

bool DocumentMayWrite(const std::string& Path, bool AnyPath, std::string& Why) {
    if (Path.empty()) {
        Why = "no file named";
        return false;
    }
    const std::string answers = OutsideMemoryFile();
    // Comes before the AnyPath test, so AnyPath cannot lift it. The answers file is compared for
    // equality because PathInsideFolders matches only what lies below a folder.
    if (PathInsideFolders(Path, ProgramOwnFolders()) || (!answers.empty() && Canonical(Path) == Canonical(answers))) {
        Why = Path + " is inside the program's own folders";
        return false;
    }
    if (!AnyPath && !PathInsideFolders(Path, CommandAllowedFolders())) {
        Why = Path + " is outside the allowed folders";
        return false;
    }
    return true;
}

bool CheckCommandWritePath(const std::string& What, const std::string& Path) {
    std::string why;
    if (DocumentMayWrite(Path, false, why)) return true;
    CommandAnswer("Can't " + What + " : " + why);
    return false;
}

std::string CommandPluginFolder() {
    return uFileGetConfigPath() + "/Plug-Ins";
}

// Backslashes become slashes first. With the application path "/opt/app", "./a\b.txt" gives
// "/opt/app/a/b.txt". Empty text stays empty, and ".." is kept here for Canonical to resolve.
std::string CommandAbsolutePath(const std::string& Text) {
    std::string t = Text;
    for (char& c : t)
        if (c == '\\') c = '/';
    if (t.empty() || t[0] == '/') return t;
    if (t.rfind("./", 0) == 0) t = t.substr(2);
    return TarvoSettings.ApplicationPath + "/" + t;
}

bool PathInsideFolders(const std::string& Path, const std::vector<std::string>& Folders) {
    if (Path.empty()) return false;
    const std::string p = Canonical(Path);
    for (const std::string& f : Folders) {
        if (f.empty()) continue;
        const std::string root = Canonical(f);
        if (root == "/") continue; // never the whole file system
        // The separator test stops a sibling with a longer name from matching: for root "/a/b",
        // "/a/b/x" is inside and "/a/bc/x" is not. The folder itself does not count as inside.
        if (p.size() > root.size() && p.compare(0, root.size(), root) == 0 && p[root.size()] == '/')
            return true;
    }
    return false;
}

bool CheckCommandPath(const std::string& What, const std::string& Path,
                      const std::vector<std::string>& Folders) {
    if (PathInsideFolders(Path, Folders)) return true;
    CommandAnswer("Can't " + What + " : " + Path + " is outside the allowed folders");
    return false;
}

bool ResolveCommandFile(const std::string& What, const std::string& Text,
                        const std::vector<std::string>& SearchFolders,
                        const std::vector<std::string>& Allowed, std::string& Out) {
    const std::string path = CommandAbsolutePath(Text);
    if (!Text.empty() && uFileExists(path)) {
        // A file that exists but lies outside Allowed is refused at once, with no search for a
        // namesake elsewhere.
        if (!CheckCommandPath(What, path, Allowed)) return false;
        Out = path;
        return true;
    }
    std::string name = Text;
    // Only the last path component is searched for, and names with wildcards are not searched at
    // all.
    if (size_t k = name.find_last_of("/\\"); k != std::string::npos) name = name.substr(k + 1);
    if (!name.empty() && name.find_first_of("*?") == std::string::npos)
        for (const std::string& folder : SearchFolders) {
            std::string hit = uFileFindInFolder(name, folder);
            // A hit outside Allowed is passed over and the next folder is tried. Out is written
            // only on success.
            if (!hit.empty() && PathInsideFolders(hit, Allowed)) {
                Out = hit;
                return true;
            }
        }
    CommandAnswer("The file " + Text + " doesn't exist");
    return false;
}

} // namespace tarvo
