#include "core/files/uFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace fs = std::filesystem;

namespace tarvo {

const char* const UserModuleExtensionLinux = "usr-linux64";

namespace {

constexpr size_t CopyBufferSize = 1048576;

std::system_error SysError(const std::string& what) {
    return std::system_error(errno, std::generic_category(), what);
}

// Closes a descriptor when it goes out of scope.
struct TFd {
    int fd = -1;
    explicit TFd(int f) : fd(f) {}
    ~TFd() {
        if (fd >= 0) ::close(fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
};

void WriteAllBytes(int fd, const char* data, size_t len, const std::string& path) {
    while (len > 0) {
        ssize_t w = ::write(fd, data, len);
        if (w < 0) {
            if (errno == EINTR) continue;
            throw SysError("write " + path);
        }
        data += w;
        len -= static_cast<size_t>(w);
    }
}

// Regular files only: a FIFO or a device would block the reader or never end
// (open does not wait for a FIFO's writer with O_NONBLOCK).
// A file past MaxBytes (or one that grows past it while read) is refused.
bool ReadAllBytes(const std::string& path, std::string& out, int64_t MaxBytes = INT64_MAX) {
    TFd f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (f.fd < 0) return false;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (st.st_size > MaxBytes) {
        errno = EFBIG;
        return false;
    }
    out.clear();
    if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t r = ::read(f.fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) break;
        if (static_cast<int64_t>(out.size()) + r > MaxBytes) {
            out.clear();
            errno = EFBIG;
            return false;
        }
        out.append(buf, static_cast<size_t>(r));
    }
    return true;
}

// The process's file-creation mask, read without changing it (umask(2) would
// briefly change it for every thread).
mode_t CurrentUmask() {
    std::string status;
    if (ReadAllBytes("/proc/self/status", status)) {
        size_t p = status.find("\nUmask:");
        if (p != std::string::npos)
            return static_cast<mode_t>(std::strtoul(status.c_str() + p + 7, nullptr, 8));
    }
    return 022;
}

const char* const TempTag = ".tmp-";
constexpr size_t TempRandomLength = 6; // mkstemp's XXXXXX

// ".<name>.tmp-" followed by six characters: a sibling of a replacement of name.
bool IsTempSiblingOf(const std::string& entry, const std::string& name) {
    const std::string prefix = "." + name + TempTag;
    return entry.size() == prefix.size() + TempRandomLength && entry.compare(0, prefix.size(), prefix) == 0;
}

// Any sibling name: "." + at least one character + ".tmp-" + six characters.
bool IsTempSiblingName(std::string_view entry) {
    const std::string_view tag = TempTag;
    if (entry.size() < 2 + tag.size() + TempRandomLength || entry[0] != '.') return false;
    return entry.substr(entry.size() - TempRandomLength - tag.size(), tag.size()) == tag;
}

// Removes path when it is a regular file that no writer holds locked.
bool RemoveIfUnlocked(const std::string& path) {
    TFd f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (f.fd < 0) return false;
    struct stat st {
    }, now{};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0) return false; // a replacement is writing it
    if (::lstat(path.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) return false;
    return ::unlink(path.c_str()) == 0;
}

bool SyncFolder(const std::string& folder) {
    TFd d(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return d.fd >= 0 && ::fsync(d.fd) == 0;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool ListTest(const std::string& name, std::string_view list) {
    // Whole items only: "wav" must not accept ".a" or ".av".
    const std::string ext = uFileGetExt(name);
    if (ext.empty()) return false;
    size_t from = 0;
    while (from <= list.size()) {
        const size_t to = std::min(list.find(',', from), list.size());
        if (list.substr(from, to - from) == ext) return true;
        from = to + 1;
    }
    return false;
}

bool MaskMatches(const std::string& mask, const std::string& name) {
    if (mask == "*.*" || mask == "*") return true;
    // Names are matched without regard to ASCII case, as users expect of an
    // extension filter ("wav" finds A.WAV).
    return ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

std::string JoinPath(const std::string& folder, std::string_view name) {
    const bool slash = folder.empty() || folder.back() != '/';
    std::string path;
    path.reserve(folder.size() + slash + name.size());
    path.append(folder);
    if (slash) path += '/';
    return path.append(name);
}

// One folder's entries in name order: the name and whether it is a real
// folder. Links to folders are left out; any other link counts as a file.
struct TFolderListing {
    std::string Path;
    std::vector<std::pair<std::string, bool>> Entries;
    // Whether every entry's kind came from the folder's own record: a link's
    // kind follows what it leads to, which the folder's times do not tell.
    bool Plain = true;
};

// The entry's kind from the folder's own record where it tells, else from
// the file system: 0 a file, 1 a real folder, 2 a link to a folder.
int EntryKind(int dirFd, const char* name, unsigned char type) {
    struct stat st {};
    if (type == DT_UNKNOWN) {
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
        if (S_ISDIR(st.st_mode)) return 1;
        if (!S_ISLNK(st.st_mode)) return 0;
        type = DT_LNK;
    }
    if (type == DT_DIR) return 1;
    if (type == DT_LNK) return ::fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? 2 : 0;
    return 0;
}

void ReadFolder(const std::string& folder, TFolderListing& listing) {
    listing.Path = folder;
    TFd d(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd < 0) return;
    alignas(8) char buffer[32768];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, d.fd, buffer, sizeof buffer);
        if (n <= 0) break; // the end, or a read error: what was read stays
        for (long at = 0; at < n;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) listing.Plain = false;
            const int kind = EntryKind(d.fd, name, e->d_type);
            if (kind != 2) listing.Entries.emplace_back(name, kind == 1);
        }
    }
    std::sort(listing.Entries.begin(), listing.Entries.end());
}

// A folder's listing, then those of its sub-folders in name order, each
// before its own sub-folders.
void ReadTree(const std::string& folder, bool recursive, std::vector<TFolderListing>& tree) {
    ReadFolder(folder, tree.emplace_back());
    if (!recursive) return;
    std::vector<std::string> subFolders;
    for (const auto& [name, isDir] : tree.back().Entries)
        if (isDir) subFolders.push_back(JoinPath(folder, name));
    for (const std::string& sub : subFolders)
        ReadTree(sub, true, tree);
}

// The files (or the folders) of the listed tree that match the mask: those
// of a folder in name order, then those of its sub-folders.
void PickFromTree(const std::vector<TFolderListing>& tree, const std::string& mask, bool wantFolders,
                  std::vector<std::string>& out) {
    for (const TFolderListing& listing : tree)
        for (const auto& [name, isDir] : listing.Entries)
            if (isDir == wantFolders && MaskMatches(mask, name)) out.push_back(JoinPath(listing.Path, name));
}

// Names beginning "._" (resource forks copied from other systems) are left
// out of the searches; a full path never begins with "._" itself.
bool IsForkCopy(const std::string& path) {
    return uFileExtractName(path).rfind("._", 0) == 0;
}

// Whether a file search matches the mask against the folder's listing: a
// wildcard, or a plain name without the accent-folding search.
bool SearchesByListing(const std::string& mask, bool accents) {
    return mask.find('*') != std::string::npos || !accents;
}

void ListFolder(const std::string& folder, const std::string& mask, bool wantFolders, bool recursive,
                std::vector<std::string>& out) {
    std::vector<TFolderListing> tree;
    ReadTree(folder, recursive, tree);
    PickFromTree(tree, mask, wantFolders, out);
}

void FindInDir(const std::string& folder, const std::string& masks, TStringList& list, bool clearFirst,
               bool recursive, bool folders) {
    if (clearFirst) list.clear();
    std::vector<std::string> items = SplitCommaText(masks, false);
    if (items.empty() || !uFileDirExists(folder)) return;
    // Listed once for all the masks; each mask's matches follow the previous one's.
    std::vector<TFolderListing> tree;
    ReadTree(folder, recursive, tree);
    for (std::string mask : items) {
        if (!folders && mask.find('*') == std::string::npos) mask = "*." + mask;
        std::vector<std::string> found;
        PickFromTree(tree, mask, folders, found);
        for (auto& p : found)
            if (!IsForkCopy(p)) list.push_back(std::move(p));
    }
}

bool DecodeText(const std::string& bytes, std::string& text) {
    auto u16 = [&](bool little) {
        std::u16string u;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            auto lo = static_cast<unsigned char>(bytes[i + (little ? 0 : 1)]);
            auto hi = static_cast<unsigned char>(bytes[i + (little ? 1 : 0)]);
            u += static_cast<char16_t>(lo | (hi << 8));
        }
        return UTF16ToUTF8(u);
    };
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text = bytes.substr(3);
    else if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0)
        text = u16(true);
    else if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF") == 0)
        text = u16(false);
    else
        text = bytes;
    return true;
}

} // namespace

// --- Path parts -----------------------------------------------------------------

std::string uFileGetExt(const std::string& path) {
    for (size_t i = path.size() >= 2 ? path.size() - 1 : 0; i-- > 0;)
        if (path[i] == '.') return LowerCaseASCII(path.substr(i + 1));
    return LowerCaseASCII(path);
}

std::string uFileExtractName(const std::string& path) {
    size_t p = path.find_last_of('/');
    if (p == std::string::npos) p = path.find_last_of('\\');
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string uFileExtractDir(const std::string& path) {
    size_t p = path.find_last_of('/');
    if (p == std::string::npos) p = path.find_last_of('\\');
    return p == std::string::npos ? std::string() : path.substr(0, p);
}

std::string uFileRemoveExt(const std::string& name) {
    return RemoveAfterLastChar(name, '.');
}

std::string uFileChangeExt(const std::string& name, const std::string& ext) {
    return uFileRemoveExt(name) + "." + ext;
}

std::string uFileRemoveDrive(const std::string& path) {
    std::string inter;
    if (path.size() >= 2 && path[1] == ':') {
        inter = path.substr(2);
    } else if (path.rfind("//", 0) == 0) {
        size_t server = path.find('/', 2);
        size_t share = server == std::string::npos ? server : path.find('/', server + 1);
        if (share != std::string::npos) inter = path.substr(share);
    }
    if (!inter.empty() && inter[0] == '/') return inter.substr(1);
    return path;
}

std::string GetFirstCommaItem(const std::string& text) {
    return text.substr(0, text.find(','));
}

// --- File-type tests -------------------------------------------------------------

bool uFileIsAudio(const std::string& name) {
    return ListTest(name, "wav,aiff,aif,mp3,flac,bwf");
}
bool uFileIsVideo(const std::string& name) {
    return ListTest(name, "avi,wmv,mov,mp4,m4p,mjpeg,mpeg,mpg,m4v,mkv,flv,vob,qt,hap,webm,gif,h264,m2ts");
}
bool uFileIsImage(const std::string& name) {
    return ListTest(name, "png,jpg,jpeg,bmp,tiff,ico,gif,webp");
}
bool uFileIsMIDI(const std::string& name) {
    return ListTest(name, "mid,midi");
}
bool uFileIsILDA(const std::string& name) {
    return ListTest(name, "ild,ilda");
}
bool uFileIsScript(const std::string& name) {
    return ListTest(name, "fs");
}
bool uFileIsFastScript(const std::string& name) {
    return uFileGetExt(name) == "fastscript";
}
bool uFileIsDMX(const std::string& name) {
    return uFileGetExt(name) == "dmx";
}
bool uFileIsSamplerBank(const std::string& name) {
    return uFileGetExt(name) == "samplerbank";
}
bool uFileIsPatch(const std::string& name) {
    return uFileGetExt(name) == "pat";
}
bool uFileIsWorkspace(const std::string& name) {
    return uFileGetExt(name) == "wkp";
}
bool uFileIsPlugin(const std::string& name) {
    return uFileGetExt(name) == "plg";
}

bool uFileIsUserModule(const std::string& name) {
    std::string ext = uFileGetExt(name);
    if (ext.empty()) return false;
    const std::string& own = TarvoSettings.UserModuleExtension;
    const std::string& universal = TarvoSettings.UserModuleUniversalExtension;
    return (!own.empty() && ext == own) || (!universal.empty() && ext == universal) ||
           ext == UserModuleExtensionLinux || ext == "usr-osx64" || ext == "usr-macos64uni";
}

bool uFileIsExtInList(const std::string& name, const std::string& list) {
    if (list.empty()) return true;
    return ListTest(name, list);
}

bool uFileIsEncrypted(const std::string& name) {
    return name.find(".Encrypted.") != std::string::npos;
}

// --- Existence, folders and single files ---------------------------------------

bool uFileExists(const std::string& path, bool followLink) {
    struct stat st {};
    if (followLink) return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool uFileDirExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void uFileForceDir(const std::string& folder) {
    if (folder.empty() || uFileDirExists(folder)) return;
    std::error_code ec;
    fs::create_directories(folder, ec);
}

bool uFileCopy(const std::string& source, const std::string& target, bool overwrite) {
    try {
        std::string dir = uFileExtractDir(target);
        if (!dir.empty() && !uFileDirExists(dir)) {
            std::error_code ec;
            fs::create_directories(dir, ec);
            if (ec) throw std::system_error(ec, "create folder " + dir);
        }
    } catch (const std::exception& e) {
        TraceExceptionProc("uFileCopy1", e);
    }
    try {
        if (!uFileExists(source, true)) return false;
        if (!overwrite && uFileExists(target, true)) {
            errno = EEXIST;
            return false;
        }
        TFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        if (in.fd < 0) {
            if (errno == ENOENT) return false; // vanished meanwhile; errno says so
            throw SysError("open " + source);
        }
        struct stat sst {
        }, tst{};
        // Truncating the target would empty the source when both are one file.
        if (::fstat(in.fd, &sst) == 0 && ::stat(target.c_str(), &tst) == 0 && sst.st_dev == tst.st_dev &&
            sst.st_ino == tst.st_ino)
            return true;
        TFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (out.fd < 0) throw SysError("create " + target);
        std::unique_ptr<char[]> buf(new char[CopyBufferSize]);
        for (;;) {
            ssize_t r = ::read(in.fd, buf.get(), CopyBufferSize);
            if (r < 0) {
                if (errno == EINTR) continue;
                throw SysError("read " + source);
            }
            if (r == 0) break;
            WriteAllBytes(out.fd, buf.get(), static_cast<size_t>(r), target);
        }
        if (::close(out.fd) != 0) {
            out.fd = -1;
            throw SysError("close " + target);
        }
        out.fd = -1;
        return true;
    } catch (const std::exception& e) {
        TraceExceptionProc("uFileCopy2", e);
        return false;
    }
}

void uFileDeleteFile(const std::string& path) {
    if (!uFileExists(path, true)) return;
    if (::unlink(path.c_str()) != 0) TraceExceptionProc("uFileDeleteFile", SysError("delete " + path));
}

void uFileDeleteFiles(const std::string& folder, const std::string& mask) {
    try {
        // Every matching file goes, "._" ones included.
        std::vector<std::string> list = uFileFindFilesArray(mask, folder, true);
        std::sort(list.begin(), list.end());
        for (const auto& p : list)
            if (::unlink(p.c_str()) != 0 && errno != ENOENT) throw SysError("delete " + p);
    } catch (const std::exception& e) {
        TraceExceptionProc("uFileDeleteFiles", e);
    }
}

std::string KeepAside(const std::string& path, const std::string& tag) {
    // link() never replaces a name that exists: an earlier kept file stays too.
    for (int n = 1; n <= 100; ++n) {
        const std::string kept = path + "." + tag + (n > 1 ? "-" + std::to_string(n) : std::string());
        if (::link(path.c_str(), kept.c_str()) == 0) {
            if (::unlink(path.c_str()) != 0) {
                ::unlink(kept.c_str());
                return {};
            }
            SyncFolder(FolderOf(path));
            return kept;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

bool uFileRename(const std::string& oldPath, const std::string& newPath) {
    if (oldPath == newPath) return false;
    return std::rename(oldPath.c_str(), newPath.c_str()) == 0;
}

int64_t uFileGetSize(const std::string& path) {
    TFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) return -1;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

std::chrono::system_clock::time_point uFileGetDate(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

// --- Whole-file text ---------------------------------------------------------------

std::string uFileReadAllText(const std::string& path) {
    std::string bytes;
    if (!uFileExists(path, true)) throw std::runtime_error("File \"" + path + "\" not found");
    if (!ReadAllBytes(path, bytes))
        throw std::runtime_error("File \"" + path + "\" cannot be read. " + std::strerror(errno));
    return bytes;
}

bool uFileReadAllBytes(const std::string& path, std::string& bytes) {
    return ReadAllBytes(path, bytes);
}

bool uFileReadAllBytes(const std::string& path, std::string& bytes, int64_t maxBytes) {
    return ReadAllBytes(path, bytes, maxBytes);
}

bool uFileIsRegular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void uFileWriteAllText(const std::string& path, const std::string& text) {
    try {
        TFd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (f.fd < 0) throw SysError("create " + path);
        WriteAllBytes(f.fd, text.data(), text.size(), path);
    } catch (const std::exception& e) {
        TraceExceptionProc("uFileWriteAllText", e);
    }
}

void uFileAppendAllText(const std::string& path, const std::string& text, TTextEncoding encoding) {
    try {
        std::string bytes;
        if (encoding == TTextEncoding::UTF8) {
            bytes = text;
        } else {
            for (char16_t u : UTF8ToUTF16(text)) {
                char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
                bytes += encoding == TTextEncoding::UTF16LE ? lo : hi;
                bytes += encoding == TTextEncoding::UTF16LE ? hi : lo;
            }
        }
        TFd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        if (f.fd < 0) throw SysError("open " + path);
        WriteAllBytes(f.fd, bytes.data(), bytes.size(), path);
    } catch (const std::exception& e) {
        TraceExceptionProc("uFileAppendAllText", e);
    }
}

bool uFileLoadLines(const std::string& path, TStringList& lines, int64_t maxBytes) {
    std::string bytes, text;
    if (!ReadAllBytes(path, bytes, maxBytes) || !DecodeText(bytes, text)) return false;
    lines = SplitLines(text);
    return true;
}

std::string uFileTextFileToCommaText(const std::string& path) {
    try {
        if (!uFileExists(path, true)) return {};
        TStringList lines;
        if (!uFileLoadLines(path, lines)) throw SysError("read " + path);
        return JoinCommaText(lines, false);
    } catch (const std::exception& e) {
        TraceExceptionProc("uFileTextFileToCommaText", e);
        return {};
    }
}

bool uFileContainsText(const std::string& path, const std::string& text) {
    TStringList lines;
    if (!uFileLoadLines(path, lines)) return false;
    std::string all;
    for (const auto& l : lines)
        all += l + "\n";
    return FindTextASCII(all, text) != std::string::npos;
}

// --- Replacing a file whole ---------------------------------------------------------

namespace {

// What replacing Target would put at risk, empty when nothing: only a regular
// file is ever replaced, and through a link only one of this user's own, so
// that a save never turns a device, a FIFO, a folder or another user's file
// into a text file (as root it would replace /dev/null).
std::string ReplaceRisk(const std::string& Target, std::string& Real) {
    Real = Target;
    struct stat lst {};
    if (::lstat(Target.c_str(), &lst) != 0) return {}; // a new file
    if (S_ISLNK(lst.st_mode)) {
        struct stat st {};
        if (::stat(Target.c_str(), &st) != 0) return {}; // a dangling link is itself replaced
        if (!S_ISREG(st.st_mode)) return "the link does not lead to a regular file";
        if (st.st_uid != ::geteuid()) return "the link leads to a file of another user";
        std::error_code ec;
        fs::path real = fs::canonical(Target, ec);
        if (ec) return "the link cannot be followed";
        Real = real.string();
        return {};
    }
    if (!S_ISREG(lst.st_mode)) return S_ISDIR(lst.st_mode) ? "it is a folder" : "it is not a regular file";
    return {};
}

} // namespace

bool uFileMayBeReplaced(const std::string& path, std::string& why) {
    std::string real;
    why = ReplaceRisk(path, real);
    return why.empty();
}

TuAtomicReplace::TuAtomicReplace(const std::string& Target, int32_t Mode) : FTarget(Target) {
    // A link keeps pointing at the file it named: its target is replaced.
    if (const std::string why = ReplaceRisk(Target, FTarget); !why.empty()) {
        TraceWarning("not saved over " + Target + ": " + why);
        throw std::system_error(EPERM, std::generic_category(), "not saved over " + Target + ": " + why);
    }
    const std::string folder = FolderOf(FTarget);
    const std::string name = uFileExtractName(FTarget);
    uFileRemoveStaleTemps(FTarget);
    struct stat st {};
    const mode_t mode = Mode >= 0                           ? static_cast<mode_t>(Mode & 07777)
                        : ::stat(FTarget.c_str(), &st) == 0 ? (st.st_mode & 07777)
                                                            : (0666 & ~CurrentUmask());
    for (int attempt = 0; attempt < 3 && FFd < 0; ++attempt) {
        std::string templ = folder + "/." + name + TempTag + std::string(TempRandomLength, 'X');
        const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
        if (fd < 0) throw SysError("create " + templ);
        // Held until the end: the lock tells a clean-up that the file is in use.
        // A clean-up that took the file in the moment before is seen by the
        // missing link, and a new name is taken.
        struct stat tst {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &tst) != 0 || tst.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        if (::fchmod(fd, mode) != 0) {
            auto err = SysError("set permissions of " + templ);
            ::unlink(templ.c_str());
            ::close(fd);
            throw err;
        }
        FFd = fd;
        FTemp = templ;
    }
    if (FFd < 0) {
        errno = EAGAIN;
        throw SysError("create a temporary file for " + FTarget);
    }
}

TuAtomicReplace::~TuAtomicReplace() {
    if (FFd < 0) return;
    if (!FCommitted) ::unlink(FTemp.c_str());
    ::close(FFd);
}

void TuAtomicReplace::Write(std::string_view Bytes) {
    if (FFd < 0 || FCommitted) throw std::system_error(EBADF, std::generic_category(), "write " + FTemp);
    WriteAllBytes(FFd, Bytes.data(), Bytes.size(), FTemp);
}

void TuAtomicReplace::Commit() {
    if (FFd < 0 || FCommitted) throw std::system_error(EBADF, std::generic_category(), "commit " + FTemp);
    if (::fsync(FFd) != 0) throw SysError("flush " + FTemp);
    // Whatever took the target's place since the start is not replaced either.
    std::string real, why = ReplaceRisk(FTarget, real);
    if (!why.empty() || real != FTarget) {
        if (why.empty()) why = "it became a link";
        TraceWarning("not saved over " + FTarget + ": " + why);
        throw std::system_error(EPERM, std::generic_category(), "not saved over " + FTarget + ": " + why);
    }
    if (::rename(FTemp.c_str(), FTarget.c_str()) != 0) throw SysError("replace " + FTarget);
    FCommitted = true;
    // The rename itself is on disk only once the folder is.
    SyncFolder(FolderOf(FTarget));
}

bool TuAtomicReplace::SameAsTarget() const {
    if (FFd < 0 || FCommitted) return false;
    const int target = ::open(FTarget.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (target < 0) return false;
    struct stat a {}, b {};
    bool same = ::fstat(target, &a) == 0 && ::fstat(FFd, &b) == 0 && S_ISREG(a.st_mode) &&
                a.st_size == b.st_size && (a.st_mode & 07777) == (b.st_mode & 07777);
    char x[16384], y[16384];
    for (off_t at = 0; same && at < a.st_size;) {
        const ssize_t n = ::pread(target, x, sizeof x, at);
        if (n <= 0 || ::pread(FFd, y, size_t(n), at) != n || std::memcmp(x, y, size_t(n)) != 0) same = false;
        at += n > 0 ? n : 0;
    }
    ::close(target);
    return same;
}

void uFileReplaceAtomically(const std::string& Target, std::string_view Bytes) {
    TuAtomicReplace file(Target);
    file.Write(Bytes);
    file.Commit();
}

void uFileRemoveStaleTemps(const std::string& Target) {
    const std::string folder = FolderOf(Target);
    const std::string name = uFileExtractName(Target);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (IsTempSiblingOf(entry, name)) RemoveIfUnlocked(it->path().string());
    }
}

namespace {
// Path's file: a save's temporary file that no writer holds goes, logged.
bool RemoveStaleTemp(const std::string& path) {
    if (!RemoveIfUnlocked(path)) return false;
    TraceLog("removed the temporary file of an interrupted save : " + path, false);
    return true;
}

bool NamedAsTempSibling(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return IsTempSiblingName(std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1));
}
} // namespace

int32_t uFileRemoveStaleTempsBelow(const std::string& Folder) {
    int32_t removed = 0;
    std::error_code ec;
    // Links to folders are not followed: the clean-up stays below Folder.
    for (fs::recursive_directory_iterator it(Folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
        if (IsTempSiblingName(it->path().filename().string()) && RemoveStaleTemp(it->path().string())) ++removed;
    }
    return removed;
}

std::vector<std::string> uFileTempSiblingsAmong(const std::vector<std::string>& Files) {
    std::vector<std::string> found;
    for (const std::string& f : Files)
        if (NamedAsTempSibling(f)) found.push_back(f);
    return found;
}

int32_t uFileRemoveStaleTempsAmong(const std::vector<std::string>& Files) {
    int32_t removed = 0;
    // A link with such a name is no file of ours: it is never opened through.
    for (const std::string& f : Files)
        if (NamedAsTempSibling(f) && RemoveStaleTemp(f)) ++removed;
    return removed;
}

// --- Line lists kept in files -----------------------------------------------------

void SafeSaveToFile(const TStringList& list, const std::string& fileName) {
    try {
        uFileForceDir(uFileExtractDir(fileName));
        std::string bytes = "\xEF\xBB\xBF";
        for (const auto& l : list)
            bytes += l + "\n";
        uFileReplaceAtomically(fileName, bytes);
    } catch (const std::exception& e) {
        TraceExceptionProc("SafeSaveTofile", e);
    }
}

void SafeLoadFromFile(TStringList& list, const std::string& fileName) {
    if (!uFileExists(fileName, true) || !uFileLoadLines(fileName, list)) list.clear();
}

void RemoveFromList(TStringList& list, const std::string& text) {
    auto it =
        std::find_if(list.begin(), list.end(), [&](const std::string& l) { return SameTextASCII(l, text); });
    if (it != list.end()) list.erase(it);
}

// --- Searches ------------------------------------------------------------------------

void uFileFindAllFilesInDir(const std::string& folder, const std::string& masks, TStringList& list,
                            bool clearFirst, bool recursive) {
    try {
        FindInDir(folder, masks, list, clearFirst, recursive, false);
    } catch (const std::exception& e) {
        TraceExceptionProc("uFileFindAllFilesInDir", e);
    }
}

void uFileFindAllFoldersInDir(const std::string& folder, const std::string& masks, TStringList& list,
                              bool clearFirst, bool recursive) {
    try {
        FindInDir(folder, masks, list, clearFirst, recursive, true);
    } catch (const std::exception& e) {
        TraceExceptionProc("uFileFindAllFoldersInDir", e);
    }
}

bool uFileNameMatchesMask(const std::string& mask, const std::string& name) {
    return MaskMatches(mask, name);
}

std::vector<std::string> uFileFindFilesArray(const std::string& mask, const std::string& folders,
                                             bool recursive) {
    std::vector<std::string> result;
    try {
        std::string text = folders;
        // One folder whose path holds blanks or commas stays one item.
        if (text.find('"') == std::string::npos) text = "\"" + text + "\"";
        std::vector<std::string> items = SplitCommaText(text, false);
        std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
            return LowerCaseASCII(a) < LowerCaseASCII(b);
        });
        bool accents = ExpertPolicy.ExtendedAccentsCharSet.IsOn();
        for (const auto& folder : items) {
            if (!uFileDirExists(folder)) continue;
            if (SearchesByListing(mask, accents)) {
                ListFolder(folder, mask, false, recursive, result);
            } else {
                std::vector<std::string> found = uFileSearchFileInFolder(folder, mask);
                result.insert(result.end(), found.begin(), found.end());
            }
        }
    } catch (const std::exception& e) {
        TraceExceptionProc("uFileFindFilesArray", e);
    }
    return result;
}

// --- A tree's listing kept between starts ---------------------------------------------

// The kept file: a first line naming the format, the tree's folder, then each
// folder kept: "F <device> <inode> <modified ns> <changed ns> <entries>", a tab
// and its path below the tree's folder, then one line per entry, "d" for a
// folder or "f" for a file before its name.
namespace {

// Its names and folders are views of the kept file's bytes, read once.
struct TKeptFolder {
    uint64_t Dev = 0, Ino = 0;
    int64_t Modified = 0, Changed = 0;
    std::vector<std::pair<std::string_view, bool>> Entries;
};
struct TKeptFolders {
    std::string_view Root;
    std::unordered_map<std::string_view, TKeptFolder> Folders;
};

constexpr std::string_view KeptListingFormat = "tarvo folder listing 1";
// A folder changed within this span of the listing may change again within
// the same tick of the file system's clock: its times would not tell.
constexpr int64_t KeptListingRecentNs = 2000000000;

int64_t Nanoseconds(const timespec& t) {
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool SameFolder(const TKeptFolder& k, const struct stat& st) {
    return k.Dev == uint64_t(st.st_dev) && k.Ino == uint64_t(st.st_ino) &&
           k.Modified == Nanoseconds(st.st_mtim) && k.Changed == Nanoseconds(st.st_ctim);
}

bool NextLine(std::string_view& text, std::string_view& line) {
    if (text.empty()) return false;
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return false; // a cut file
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
}

template <typename T> bool NextNumber(std::string_view& text, T& value) {
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc()) return false;
    text.remove_prefix(size_t(p - text.data()));
    if (text.empty() || (text.front() != ' ' && text.front() != '\t')) return false;
    text.remove_prefix(1);
    return true;
}

// False, with nothing kept, for a file that is not one this listing wrote.
bool ParseKept(std::string_view text, TKeptFolders& kept) {
    std::string_view line;
    if (!NextLine(text, line) || line != KeptListingFormat) return false;
    if (!NextLine(text, line)) return false;
    kept.Root = line;
    while (NextLine(text, line)) {
        if (line.size() < 2 || line.substr(0, 2) != "F ") return false;
        line.remove_prefix(2);
        TKeptFolder f;
        size_t count = 0;
        if (!NextNumber(line, f.Dev) || !NextNumber(line, f.Ino) || !NextNumber(line, f.Modified) ||
            !NextNumber(line, f.Changed) || !NextNumber(line, count))
            return false;
        if (count > text.size()) return false;
        f.Entries.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            std::string_view entry;
            if (!NextLine(text, entry) || entry.size() < 2 || (entry[0] != 'd' && entry[0] != 'f')) return false;
            f.Entries.emplace_back(entry.substr(1), entry[0] == 'd');
        }
        kept.Folders.insert_or_assign(line, std::move(f));
    }
    return text.empty();
}

// One kept folder's lines, as ParseKept reads them.
void AppendKeptFolder(std::string& out, const std::string& rel, const struct stat& st,
                      const std::vector<std::pair<std::string_view, bool>>& entries) {
    out.append("F ")
        .append(std::to_string(uint64_t(st.st_dev)))
        .append(" ")
        .append(std::to_string(uint64_t(st.st_ino)))
        .append(" ")
        .append(std::to_string(Nanoseconds(st.st_mtim)))
        .append(" ")
        .append(std::to_string(Nanoseconds(st.st_ctim)))
        .append(" ")
        .append(std::to_string(entries.size()))
        .append("\t")
        .append(rel)
        .append("\n");
    for (const auto& [name, isDir] : entries)
        out.append(1, isDir ? 'd' : 'f').append(name).append("\n");
}

struct TKeptWalk {
    int64_t RecentFrom = 0;      // a folder changed since is read every time
    std::string KeptIn;          // the kept file's folder, which each save changes
    TKeptFolders* Old = nullptr; // the kept listing; its entries are taken
    std::string* Kept = nullptr; // the folders kept this time, in the kept file's lines
    int32_t Read = 0;
};

// The files of a folder in name order, then those of its sub-folders, as
// ListFolder gives them, each folder's from the kept listing while unchanged.
void ReadTreeKept(const std::string& path, const std::string& rel, TKeptWalk& walk, std::vector<std::string>& out) {
    struct stat st {};
    const bool isDir = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const auto k = isDir ? walk.Old->Folders.find(rel) : walk.Old->Folders.end();
    std::vector<std::pair<std::string_view, bool>> entries;
    TFolderListing listing; // a folder read now holds the names its entries view
    bool plain = true;
    if (k != walk.Old->Folders.end() && SameFolder(k->second, st)) {
        entries = std::move(k->second.Entries);
    } else {
        ReadFolder(path, listing);
        entries.reserve(listing.Entries.size());
        for (const auto& [name, isSub] : listing.Entries)
            entries.emplace_back(name, isSub);
        plain = listing.Plain;
        ++walk.Read;
    }
    const bool settled = Nanoseconds(st.st_mtim) < walk.RecentFrom && Nanoseconds(st.st_ctim) < walk.RecentFrom;
    const bool oneLineNames = rel.find('\n') == std::string::npos &&
                              std::none_of(entries.begin(), entries.end(), [](const auto& e) {
                                  return e.first.find('\n') != std::string::npos;
                              });
    if (isDir && plain && settled && oneLineNames && path != walk.KeptIn) AppendKeptFolder(*walk.Kept, rel, st, entries);
    for (const auto& [name, isSub] : entries)
        if (!isSub) out.push_back(JoinPath(path, name));
    for (const auto& [name, isSub] : entries)
        if (isSub) {
            std::string sub = rel;
            if (!sub.empty()) sub += '/';
            ReadTreeKept(JoinPath(path, name), sub.append(name), walk, out);
        }
}

} // namespace

TuKeptTreeListing::TuKeptTreeListing(std::string KeptFile) : FFile(std::move(KeptFile)) {}

std::vector<std::string> TuKeptTreeListing::ListFiles(const std::string& Folder, int64_t NowNs) {
    std::vector<std::string> result;
    FRead = 0;
    FKept.clear();
    FRoot = Folder;
    try {
        if (NowNs < 0) {
            timespec t{};
            ::clock_gettime(CLOCK_REALTIME, &t);
            NowNs = Nanoseconds(t);
        }
        // What was kept goes with this call: only the new listing's lines stay
        // until they are saved.
        std::string bytes; // what the kept listing's views name, until the walk ends
        TKeptFolders old;
        if (uFileReadAllBytes(FFile, bytes) && !(ParseKept(bytes, old) && old.Root == Folder))
            old = TKeptFolders{};
        FKept.reserve(bytes.size() + 4096);
        if (!uFileDirExists(Folder)) return result;
        TKeptWalk walk{NowNs - KeptListingRecentNs, FolderOf(FFile), &old, &FKept};
        ReadTreeKept(Folder, std::string(), walk, result);
        FRead = walk.Read;
    } catch (const std::exception& e) {
        TraceExceptionProc("TuKeptTreeListing.ListFiles", e);
    }
    return result;
}

void TuKeptTreeListing::Save() const {
    std::string bytes;
    bytes.append(KeptListingFormat).append("\n").append(FRoot).append("\n").append(FKept);
    std::string kept;
    if (uFileReadAllBytes(FFile, kept) && kept == bytes) return;
    uFileForceDir(FolderOf(FFile));
    uFileReplaceAtomically(FFile, bytes);
}

std::vector<std::string> uFileSearchFileInFolder(const std::string& folder, const std::string& name) {
    std::vector<std::string> result;
    try {
        bool accents = ExpertPolicy.ExtendedAccentsCharSet.IsOn();
        std::string key = name;
        // Both sides are folded: a name stored with or without its accents finds
        // the file on disk either way.
        if (accents) key = ReplaceTextIfFound(UpperNoAccents(key), "?", "");
        std::vector<std::string> all;
        if (uFileDirExists(folder)) ListFolder(folder, "*.*", false, true, all);
        for (auto& p : all) {
            std::string n = uFileExtractName(p);
            if (accents) n = UpperNoAccents(n);
            if (n == key) result.push_back(std::move(p));
        }
    } catch (const std::exception& e) {
        TraceExceptionProc("uFileSearchFileInFolder", e);
    }
    return result;
}

void uFileFindFilesStringList(const std::string& mask, const std::string& folders, TStringList& list,
                              bool clearFirst, bool recursive) {
    if (folders.empty()) return;
    try {
        if (clearFirst) list.clear();
        for (auto& p : uFileFindFilesArray(mask, folders, recursive))
            if (!IsForkCopy(p)) list.push_back(std::move(p));
    } catch (const std::exception& e) {
        TraceExceptionProc("uFileFindFilesStringList", e);
    }
}

std::vector<TStringList> uFileFindFilesByMasks(const std::vector<std::string>& masks, const std::string& folder,
                                               bool recursive) {
    std::vector<TStringList> lists(masks.size());
    try {
        if (folder.empty() || !uFileDirExists(folder)) return lists;
        std::vector<TFolderListing> tree;
        bool listed = false;
        const bool accents = ExpertPolicy.ExtendedAccentsCharSet.IsOn();
        for (size_t i = 0; i < masks.size(); ++i) {
            std::vector<std::string> found;
            if (SearchesByListing(masks[i], accents)) {
                if (!listed) ReadTree(folder, recursive, tree);
                listed = true;
                PickFromTree(tree, masks[i], false, found);
            } else {
                found = uFileSearchFileInFolder(folder, masks[i]);
            }
            for (auto& p : found)
                if (!IsForkCopy(p)) lists[i].push_back(std::move(p));
        }
    } catch (const std::exception& e) {
        TraceExceptionProc("uFileFindFilesByMasks", e);
    }
    return lists;
}

std::string uFileFindInFolder(const std::string& name, const std::string& folders) {
    if (folders.empty()) return {};
    std::vector<std::string> found = uFileFindFilesArray(uFileExtractName(name), folders, true);
    return found.empty() ? std::string() : found.front();
}

bool uFileFindStringInAllFiles(const std::string& folder, const std::string& text, const std::string& masks) {
    if (text.find("template_") != std::string::npos) return true;
    try {
        TStringList list;
        uFileFindAllFilesInDir(folder, masks, list, true, true);
        TraceToPanel("search:" + text, true, tmTraceOnly);
        for (const auto& p : list)
            if (uFileContainsText(p, text)) return true;
    } catch (const std::exception& e) {
        TraceExceptionProc("uFileFindStringInAllFiles", e);
    }
    return false;
}

// --- Host callback -----------------------------------------------------------------------

const char* FindFile(const char* fileName, const char* searchFolders) {
    thread_local std::string result;
    try {
        result = uFileFindInFolder(PAnsiCharToString(fileName), PAnsiCharToString(searchFolders));
    } catch (...) {
        result.clear();
    }
    return result.c_str();
}

} // namespace tarvo
