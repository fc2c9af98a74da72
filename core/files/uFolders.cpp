/*
 * Decides where the program may write and derives the paths of its own files from that.
 * uFileGetWritableRoot chooses the bundle or the user's data folder and caches the choice;
 * uFileGetConfigPath builds on it, and the cache, peak, conversion and trash names build on that.
 * Stored paths are expanded and shortened against the same two roots, so one stored form serves
 * both places. gRootGuard protects the cached root and the remembered temporary folder. It is not
 * recursive, so code that holds it must not call uFileGetWritableRoot or a function that uses it.
 */
#include "core/files/uFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/base/uBasicUtils.h"
#include "core/base/uMD5.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace fs = std::filesystem;

namespace tarvo {

namespace {

// Folders under "/Contents/Config", in the order they are created.
constexpr const char* ConfigLayout[] = {
    "",
    "/Templates",
    "/Templates/Workspaces/",
    "/Snapshots",
    "/Default Devices",
    "/Cache/",
    "/Recent/",
    "/AudioPeaks",
    "/VideoConversion",
    "/Images",
    "/Trash",
    "/Addons",
    "/Temp",
    "/Addons Descriptions",
    "/BrowserFavorite",
    "/BrowserFavorite/MIDI",
    "/BrowserFavorite/Video",
    "/BrowserFavorite/Audio",
    "/BrowserFavorite/Banks",
    "/BrowserFavorite/Library",
    "/BrowserFavorite/Modules",
    "/BrowserFavorite/Plug-ins",
    "/BrowserFavorite/Addons",
    "/BrowserFavorite/Fixtures",
    "/Startpage/",
};

std::mutex gRootGuard;
std::string gCheckedRoot;      // root the cached answer belongs to
std::string gWritableRoot;     // the answer
std::string gFallbackTraced;   // root whose fallback has been traced
std::string gSystemTempFolder; // made by mkdtemp in this process, with "/"

// HOME comes first, then the password entry of the real user id. getpwuid hands out static storage
// that a later call may overwrite, so the name is copied into the string at once.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

// A relative XDG_DATA_HOME is ignored, since it would make the data folder depend on the current
// folder.
std::string XDGDataHome() {
    const char* d = std::getenv("XDG_DATA_HOME");
    if (d && d[0] == '/') return d;
    return HomeFolder() + "/.local/share";
}

// A user folder named in ~/.config/user-dirs.dirs (XDG_VIDEOS_DIR, XDG_MUSIC_DIR),
// else the usual folder under the home.
std::string UserDir(const std::string& key, const std::string& fallback) {
    const char* c = std::getenv("XDG_CONFIG_HOME");
    std::string config = (c && c[0] == '/') ? std::string(c) : HomeFolder() + "/.config";
    TStringList lines;
    // A failed load may have left some lines behind; clearing them makes the usual folder the
    // answer.
    if (!uFileLoadLines(config + "/user-dirs.dirs", lines, MaxStartupListBytes)) lines.clear();
    for (const std::string& line : lines) {
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string v = line.substr(key.size() + 1);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // With a home of /home/u, the line XDG_VIDEOS_DIR="$HOME/Films" loses its quotes, then the
        // five characters of $HOME, and gives /home/u/Films.
        if (v.rfind("$HOME", 0) == 0) v = HomeFolder() + v.substr(5);
        // A value that is still not absolute is passed over and the search goes on, so the first
        // usable line for the key wins.
        if (!v.empty() && v[0] == '/') return v;
    }
    return HomeFolder() + "/" + fallback;
}

// Writable when the nearest existing folder on the way to Config can be written.
bool CanWrite(const std::string& root) {
    // An empty root would otherwise test /Contents/Config at the top of the file system and climb
    // from there to "/".
    if (root.empty()) return false;
    // Climbs from Config towards the top and lets the first path that stat finds decide. For a
    // fresh /opt/Tarvo that holds only Contents, that is /opt/Tarvo/Contents: if it is a writable
    // folder, Config can be made in it later. A plain file in that place gives false.
    for (fs::path p = root + "/Contents/Config";; p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && ::access(p.c_str(), W_OK) == 0;
        // At the top a path is its own parent; without this test a path of which nothing can be
        // found would loop for ever.
        if (p == p.parent_path()) return false;
    }
}

// Keeps a lone "/", so the root of the file system does not turn into an empty path.
std::string NoTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Gives one spelling to paths that are to be compared: /a/./b/../c/ becomes /a/c. It works on the
// text alone, so symbolic links are not resolved.
std::string NormalFolder(const std::string& s) {
    return NoTrailingSlash(fs::path(s).lexically_normal().string());
}

} // namespace

// --- Root and layout -------------------------------------------------------------

std::string uFileApplicationRootOf(const std::string& executablePath) {
    // Works on the text alone: /opt/Tarvo/Contents/bin/tarvo loses tarvo, bin and Contents in turn
    // and leaves /opt/Tarvo.
    fs::path exe(executablePath);
    return exe.parent_path().parent_path().parent_path().string();
}

std::string uFileGetApplicationRoot() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return uFileApplicationRootOf(exe.string());
}

std::string uFileGetWritableRoot() {
    const std::string root = TarvoSettings.ApplicationPath;
    std::string trace;
    std::string result;
    {
        std::lock_guard<std::mutex> g(gRootGuard);
        // The second test is needed for the first call: gCheckedRoot starts empty, so an empty
        // root would look as if it had been checked already. Later calls reuse the answer until
        // ApplicationPath changes; a change of permissions alone does not renew it.
        if (root != gCheckedRoot || gWritableRoot.empty()) {
            gCheckedRoot = root;
            gWritableRoot = CanWrite(root) ? root : XDGDataHome() + "/Tarvo";
            // Only the text is made under the lock. gFallbackTraced keeps the fallback of one root
            // from being reported again when the answer is worked out anew.
            if (gWritableRoot != root && gFallbackTraced != root) {
                gFallbackTraced = root;
                trace = "The application folder " + root +
                        " cannot be written; settings, caches and "
                        "temporary files go to " +
                        gWritableRoot;
            }
        }
        result = gWritableRoot;
    }
    // Traced after the lock is released: a trace that asked for the log folder would come back
    // into this function and wait on its own lock.
    if (!trace.empty()) TraceToPanel(trace, true, tmTraceAndLog);
    return result;
}

std::string uFileGetLogFolder() {
    return uFileGetWritableRoot() + "/Contents/Log";
}

std::string uFileGetConfigPath() {
    return uFileGetWritableRoot() + "/Contents/Config";
}

void uFileCreateConfigFolders() {
    try {
        // The clearing has to come first. Done later, it would delete the style sheets copied into
        // the temporary folder at the end; the folder itself is made sure of right after it.
        if (TarvoSettings.UseLocalTempPath.IsOn()) uFileClearTemp();
        uFileForceDir(TarvoSettings.TempPath);
        const std::string config = uFileGetConfigPath();
        for (const char* f : ConfigLayout)
            uFileForceDir(config + f);
        const std::string css = TarvoSettings.ApplicationPath + "/Contents/Resources/Css/";
        if (uFileDirExists(css)) {
            TStringList files;
            uFileFindAllFilesInDir(css, "*", files, true, false);
            for (const auto& f : files)
                uFileCopy(f, TarvoSettings.TempPath + "/" + uFileExtractName(f), true);
        }
    } catch (...) {
        // Start-up goes on with whatever folders exist.
    }
}

void uFileDeleteAllIn(const std::string& folder) {
    uFileDeleteFiles(folder, "*.*");
}

// The folder is made sure of after the deletion, so a caller can write into it at once even if it
// was not there before. The next two functions follow the same pattern.
void uFileClearCache() {
    std::string f = uFileGetConfigPath() + "/Cache/";
    uFileDeleteAllIn(f);
    uFileForceDir(f);
}

void uFileClearAudioPeaks() {
    std::string f = uFileGetConfigPath() + "/AudioPeaks";
    uFileDeleteAllIn(f);
    uFileForceDir(f);
}

void uFileClearVideoConversion() {
    std::string f = uFileGetConfigPath() + "/VideoConversion";
    uFileDeleteAllIn(f);
    uFileForceDir(f);
}

// Unlike the three functions above, this one does not make the folder again, and it keeps
// exceptions from the caller.
void uFileClearDefaultDevices() {
    try {
        uFileDeleteAllIn(uFileGetConfigPath() + "/Default Devices");
    } catch (...) {
    }
}

void uFileClearTemp() {
    try {
        const std::string temp = TarvoSettings.TempPath;
        if (temp.empty()) return;
        const std::string t = NormalFolder(temp);
        std::string made;
        {
            std::lock_guard<std::mutex> g(gRootGuard);
            // Copied in a scope of its own because uFileGetConfigPath, called just below, takes
            // the same lock.
            made = gSystemTempFolder;
        }
        // All sides are normalised first, so a final "/" or a "./" in the setting does not hide a
        // match. The bundle's own Temp is accepted too, since Config may have moved to the user's
        // data folder while the setting still names the one in the bundle.
        bool ours = t == NormalFolder(uFileGetConfigPath() + "/Temp") ||
                    t == NormalFolder(TarvoSettings.ApplicationPath + "/Contents/Config/Temp") ||
                    (!made.empty() && t == NormalFolder(made));
        if (!ours) {
            TraceLog("Temporary folder not emptied, it is not the program's own: " + temp, false);
            return;
        }
        uFileDeleteAllIn(temp);
    } catch (...) {
    }
}

std::string uFileCreateSystemTempFolder() {
    const char* env = std::getenv("TMPDIR");
    std::string base = (env && env[0] == '/') ? NoTrailingSlash(env) : "/tmp";
    std::string tmpl = base + "/tarvo-XXXXXX";
    // mkdtemp writes the random letters over the X characters in place, so it needs a modifiable
    // buffer, and tmpl holds the real name afterwards.
    if (!::mkdtemp(tmpl.data())) {
        TraceError("Cannot make a temporary folder in " + base, true);
        return {};
    }
    std::lock_guard<std::mutex> g(gRootGuard);
    // Only the latest folder is remembered, and it is the one uFileClearTemp accepts as the
    // program's own.
    gSystemTempFolder = tmpl + "/";
    return gSystemTempFolder;
}

// Makes one folder per run and then one file per call, as in run-XXXXXX/stem-XXXXXX.ext with each
// X replaced. Once made, the folder is kept while it exists, even if TempPath changes later. The
// static lock covers the check and the making of the folder, so two threads cannot make two.
std::string uFileNewRunTempFile(const std::string& stem, const std::string& ext) {
    static std::mutex guard;
    static std::string folder;
    std::lock_guard<std::mutex> g(guard);
    // A folder someone emptied away is made again.
    if (!folder.empty() && !uFileDirExists(folder)) folder.clear();
    if (folder.empty()) {
        std::string base = TarvoSettings.TempPath;
        if (base.empty() || !uFileDirExists(base)) {
            const char* env = std::getenv("TMPDIR");
            base = (env && env[0] == '/') ? env : "/tmp";
        }
        std::string tmpl = NoTrailingSlash(base) + "/run-XXXXXX";
        if (!::mkdtemp(tmpl.data())) {
            TraceError("Cannot make a temporary folder in " + base, true);
            return {};
        }
        folder = tmpl + "/";
    }
    const std::string suffix = ext.empty() ? std::string() : "." + ext;
    std::string name = folder + ValidFileName(stem, '-') + "-XXXXXX" + suffix;
    // mkstemps must know how many characters follow the X part: for ext "wav" the suffix is ".wav"
    // and the length 4. An empty ext gives 0 and a name without a dot.
    const int fd = ::mkstemps(name.data(), int(suffix.size()));
    if (fd < 0) {
        TraceError("Cannot make a temporary file in " + folder, true);
        return {};
    }
    ::close(fd);
    return name;
}

// --- Stored paths -----------------------------------------------------------------------

std::string uFileRelativeToAbsolute(const std::string& path) {
    // Separators are changed before any prefix is tested, so ".\Contents\a" is recognised like
    // "./Contents/a". Both give "/Contents/a", and so does "./a"; a path that does not begin with
    // "./" returns with only its separators changed.
    std::string p = path;
    if (p.find('\\') != std::string::npos)
        for (auto& c : p)
            if (c == '\\') c = '/';
    std::string rel; // "/Contents/..."
    if (p.rfind("./Contents", 0) == 0)
        rel = p.substr(1);
    else if (p.rfind("./", 0) == 0)
        rel = "/Contents" + p.substr(1);
    else
        return p;
    // Outside input must not choose a path outside the bundle.
    std::string normal = fs::path(rel.substr(1)).lexically_normal().string();
    // Normalising brings every surplus ".." to the front, where it can be seen: "./../../x"
    // becomes "Contents/../../x" and then "../x", which is refused, while "./../x" becomes "x" and
    // stays under the root.
    if (normal == ".." || normal.rfind("../", 0) == 0) {
        TraceError("A stored path leaves the application folder and is not used: " + path, true);
        return {};
    }
    const std::string& root = TarvoSettings.ApplicationPath;
    // Config may live outside the bundle, so its paths expand against the writable root. The test
    // uses the normalised form, so a detour such as "./Other/../Config/a" is recognised as well.
    if (normal == "Contents/Config" || normal.rfind("Contents/Config/", 0) == 0) {
        std::string writable = uFileGetWritableRoot();
        if (writable != root) return writable + rel;
    }
    return root + rel;
}

std::string uFileAbsoluteToRelative(const std::string& path) {
    const std::string& root = TarvoSettings.ApplicationPath;
    std::error_code ec;
    std::string cwd = fs::current_path(ec).string();
    if (ec || root.empty() || cwd != root) return path;
    // Only a whole leading folder counts: /x/Tarvo2 is not inside /x/Tarvo.
    auto inside = [&path](const std::string& base) {
        return path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
               path[base.size()] == '/';
    };
    if (inside(root)) return "." + path.substr(root.size());
    // The reverse of the Config case in uFileRelativeToAbsolute: a file under the fallback Config
    // is stored as "./Contents/Config/...", just as if it lay in the bundle.
    std::string writable = uFileGetWritableRoot();
    if (writable != root && inside(writable + "/Contents/Config")) return "." + path.substr(writable.size());
    return path;
}

// --- Derived names ---------------------------------------------------------------------

std::string uFileGetTempFileName() {
    // Builds a name and creates no file. TempPath is joined without a separator, so it has to end
    // in "/" for the name to fall inside that folder.
    return TarvoSettings.TempPath + "tmp" + RandomString(24);
}

std::string uFileGetTempFileNameExt(const std::string& name, const std::string& ext) {
    return uFileGetTempFileName() + name + "." + ext;
}

std::string uFileGetTimestampedTempName(const std::string& path, const std::string& ext) {
    std::string base = RemoveAfterLastChar(uFileExtractName(path), '.');
    std::string date = ValidFileName(UpperCaseASCII(GetDateTimeStamp("", true)), '-');
    std::string time = ValidFileName(UpperCaseASCII(TimeOfDayText()), '-');
    // The random part keeps names apart that share the base name, date and time.
    return TarvoSettings.TempPath + "/" + base + "-" + date + "+" + time + "-" + RandomString(16) + "." + ext;
}

std::string uFileGetCacheImageName(const std::string& key) {
    // An FNV-1a hash with the 32-bit constants, carried in 64 bits. Only the low byte of each
    // UTF-16 unit counts, and the result is cut to 60 bits; an empty key gives 2166136261.png.
    // Changing any step changes the names, and images cached earlier are no longer found.
    uint64_t h = 2166136261u;
    for (char16_t u : UTF8ToUTF16(key))
        h = (h ^ (u & 0xFFu)) * 16777619u;
    h &= (uint64_t(1) << 60) - 1;
    return uFileGetConfigPath() + "/Cache/" + std::to_string(h) + ".png";
}

std::string uFileGetPeakFileName(const std::string& audioPath) {
    // A file name holds at most 255 bytes: the audio file's name is shortened
    // (at a character boundary) to leave room for the digest and the extension;
    // the digest of the whole path keeps the names apart.
    const std::string ext = ".tarvo.peak";
    std::string name = uFileExtractName(audioPath);
    // 32 hexadecimal digits and the 11 characters of the extension leave 212 bytes for the name.
    const size_t room = 255 - 32 - ext.size();
    if (name.size() > room) {
        size_t cut = room;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a two-byte character occupies
        // positions 211 and 212, the cut moves back to 211 and drops it whole.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return uFileGetConfigPath() + "/AudioPeaks" + "/" + name + MD5Hex(audioPath) + ext;
}

std::string uFileGetVideoConversionFileName(const std::string& sourcePath) {
    return uFileGetConfigPath() + "/VideoConversion" + "/" + uFileExtractName(sourcePath) +
           MD5Hex(sourcePath) + "tarvovideo.avi";
}

std::string uFileGetRecordFolder() {
    std::string base = TarvoSettings.VideoDir[0];
    if (base.empty()) base = UserDir("XDG_VIDEOS_DIR", "Videos");
    std::string folder = base + "/Tarvo Record";
    uFileForceDir(folder);
    return folder;
}

std::string uFileGetMusicFolder() {
    if (!TarvoSettings.RecordAudioDir.empty()) return TarvoSettings.RecordAudioDir;
    return UserDir("XDG_MUSIC_DIR", "Music");
}

std::string uFileGetMoviesFolder() {
    return UserDir("XDG_VIDEOS_DIR", "Videos");
}

std::string uFileGetTrashFolder() {
    return uFileGetConfigPath() + "/Trash";
}

bool uFileIsInTrashFolder(const std::string& path) {
    return path.find(uFileGetTrashFolder()) != std::string::npos;
}

// The item is a folder named base.ext, and each move becomes a file in it that starts with the
// time stamp. The folder is made here, so the caller can rename into the result directly; the file
// itself is not created.
std::string uFileMoveToTrashName(const std::string& action, const std::string& name, const std::string& ext) {
    std::string base = uFileExtractName(RemoveAfterLastChar(name, '.'));
    std::string item = uFileGetTrashFolder() + "/" + base + "." + ext;
    uFileForceDir(item);
    return item + "/" + GetDateTimeStamp("-", false) + "-" + action + "." + ext;
}

std::string uFileNameOrTrashFolder(const std::string& path) {
    // Looks for the fixed part of the path, so a bin in the bundle and one in the user's data
    // folder both match.
    if (path.find(" at ") != std::string::npos && path.find("/Contents/Config/Trash") != std::string::npos)
        return uFileExtractDir(path);
    return path;
}

std::atomic<int32_t> TrashMaxFiles{1000};
// 512 shifted left by 20 bits is 536870912 bytes, or 512 MiB.
std::atomic<int64_t> TrashMaxBytes{int64_t(512) << 20};

void uFileTrimTrash() {
    std::error_code ec;
    const fs::path root = uFileGetTrashFolder();
    if (!fs::is_directory(root, ec)) return;
    struct TItem {
        fs::path path;
        std::string key;
        timespec moved; // a rename changes the status time: later moves of one second sort after
        int64_t size;
    };
    std::vector<TItem> files;
    int64_t total = 0;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        if (struct stat st{}; it->is_regular_file(ec) && ::stat(it->path().c_str(), &st) == 0) {
            files.push_back(
                {it->path(), LowerCaseASCII(it->path().filename().string()), st.st_ctim, st.st_size});
            total += files.back().size;
        }
    // Names begin with the time of the move: the first in name order are the oldest.
    std::sort(files.begin(), files.end(), [](const TItem& a, const TItem& b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.moved.tv_sec != b.moved.tv_sec) return a.moved.tv_sec < b.moved.tv_sec;
        if (a.moved.tv_nsec != b.moved.tv_nsec) return a.moved.tv_nsec < b.moved.tv_nsec;
        return a.path < b.path;
    });
    // A bound of zero or less counts as 1; a negative number converted to size_t would otherwise
    // become a huge limit.
    const size_t maxFiles = size_t(std::max<int32_t>(1, TrashMaxFiles.load()));
    const int64_t maxBytes = TrashMaxBytes.load();
    // The newest move always stays, however large.
    for (size_t i = 0, left = files.size(); i + 1 < files.size(); ++i, --left) {
        // Both bounds must hold before it stops. With 1003 small files and a limit of 1000, the
        // three oldest go and the loop ends when left is 1000.
        if (left <= maxFiles && total <= maxBytes) break;
        fs::remove(files[i].path, ec);
        total -= files[i].size;
        // An item folder goes with its last file, but the bin itself stays even when a file lay
        // directly in it.
        if (fs::is_empty(files[i].path.parent_path(), ec) && files[i].path.parent_path() != root)
            fs::remove(files[i].path.parent_path(), ec);
    }
}

void uFileSendToTrash(const std::string& Label, const std::string& FileName, const std::string& Content) {
    try {
        const std::string target = uFileMoveToTrashName(Label, FileName, uFileGetExt(FileName));
        ::unlink(target.c_str());
        // Content, when given, is the file that moves, while FileName only supplies the name in
        // the bin. Trimming follows a successful move, so the new file is counted; if the rename
        // fails, as it does across file systems, the source stays in place.
        if (::rename((Content.empty() ? FileName : Content).c_str(), target.c_str()) == 0) uFileTrimTrash();
    } catch (...) {
    }
}

} // namespace tarvo
