#pragma once
// The file-system utility layer: path parts, file-type tests by extension,
// searches by mask and by name, copy, delete and rename, size and date, whole
// file texts, safe saving and loading of line lists, and the FindFile host
// callback. No state is kept between calls; every operation may run on any
// thread. Failures are traced and swallowed (the operation returns its empty or
// false result), except uFileReadAllText, which throws for a missing file.
//
// Recursive listings never descend into symbolic links to folders, so a
// recursive delete stays inside the folder it was given.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

using TStringList = std::vector<std::string>;

// --- Path parts (text only) ------------------------------------------------
// Text after the last "." (the last position excluded), lower-cased; the whole
// path lower-cased when there is none.
std::string uFileGetExt(const std::string& path);
std::string uFileExtractName(const std::string& path);
std::string uFileExtractDir(const std::string& path);
std::string uFileRemoveExt(const std::string& name);
std::string uFileChangeExt(const std::string& name, const std::string& ext);
std::string uFileRemoveDrive(const std::string& path);
std::string GetFirstCommaItem(const std::string& text);

// --- File-type tests ---------------------------------------------------------
// The list tests compare the lower-case extension with whole items of the list.
bool uFileIsAudio(const std::string& name);
bool uFileIsVideo(const std::string& name);
bool uFileIsImage(const std::string& name);
bool uFileIsMIDI(const std::string& name);
bool uFileIsILDA(const std::string& name);
bool uFileIsScript(const std::string& name);
bool uFileIsFastScript(const std::string& name);
bool uFileIsDMX(const std::string& name);
bool uFileIsSamplerBank(const std::string& name);
bool uFileIsPatch(const std::string& name);
bool uFileIsWorkspace(const std::string& name);
bool uFileIsPlugin(const std::string& name);
// The settings' user-module extensions, and the macOS ones as aliases.
bool uFileIsUserModule(const std::string& name);
bool uFileIsExtInList(const std::string& name, const std::string& list);
bool uFileIsEncrypted(const std::string& name);
// The user-module (and device) library extension of this platform, without dot.
extern const char* const UserModuleExtensionLinux;

// --- Existence, folders and single files ----------------------------------
bool uFileExists(const std::string& path, bool followLink = true);
bool uFileDirExists(const std::string& path);
void uFileForceDir(const std::string& folder);
bool uFileCopy(const std::string& source, const std::string& target, bool overwrite);
void uFileDeleteFile(const std::string& path);
// Every matching file of the folder and its sub-folders; the folders stay.
void uFileDeleteFiles(const std::string& folder, const std::string& mask);
bool uFileRename(const std::string& oldPath, const std::string& newPath);
// Moves path to path + "." + tag (then "-2", "-3", ... when taken) in the same
// folder; the new name, or empty (path untouched) when it cannot be moved.
std::string KeepAside(const std::string& path, const std::string& tag);
int64_t uFileGetSize(const std::string& path);
// Last modification time (links followed); the epoch for a missing file.
std::chrono::system_clock::time_point uFileGetDate(const std::string& path);

// --- Whole-file text ----------------------------------------------------------
enum class TTextEncoding { UTF8, UTF16LE, UTF16BE };
std::string uFileReadAllText(const std::string& path); // throws std::runtime_error when missing
// The bytes of a regular file; false, with errno set, when it cannot be read or
// is something else (a FIFO, a device or a folder is never read).
bool uFileReadAllBytes(const std::string& path, std::string& bytes);
// The same, refused (errno EFBIG) past maxBytes: what start-up reads is
// bounded, so a file that never ends cannot hold it up.
bool uFileReadAllBytes(const std::string& path, std::string& bytes, int64_t maxBytes);
// The bound on a small file read at start-up (recent lists, folder names).
inline constexpr int64_t MaxStartupListBytes = 4 << 20;
// True for a regular file (links followed).
bool uFileIsRegular(const std::string& path);
void uFileWriteAllText(const std::string& path, const std::string& text);
void uFileAppendAllText(const std::string& path, const std::string& text,
                        TTextEncoding encoding = TTextEncoding::UTF8);
// Lines of a text file: a byte-order mark selects the encoding, otherwise UTF-8.
// False when the file cannot be read.
// Regular files only, at most maxBytes.
bool uFileLoadLines(const std::string& path, TStringList& lines, int64_t maxBytes = INT64_MAX);
std::string uFileTextFileToCommaText(const std::string& path);
bool uFileContainsText(const std::string& path, const std::string& text);

// --- Replacing a file whole -----------------------------------------------------
// A file is never rewritten in place: the new content goes into a temporary
// sibling (same folder, so the rename is atomic), is flushed to disk, renamed
// over the file, and the folder is flushed too. The file keeps its permissions
// (a new one gets 0666 less the umask); a link is followed and its target
// replaced, but only a regular file is replaced, and through a link only a
// file of this user: anything else (a device, a FIFO, a folder, another
// user's file) is refused, traced, and stays as it was. A kill at any moment
// leaves the old content or the new one, never a
// cut file. The sibling ".<name>.tmp-XXXXXX" stays locked while it is written,
// so that the clean-up below removes only those of interrupted replacements.
// False, with the reason, when TuAtomicReplace would refuse to replace path.
bool uFileMayBeReplaced(const std::string& path, std::string& why);
class TuAtomicReplace {
  public:
    // Creates the sibling, after removing those that interrupted replacements
    // of Target left. Mode (permission bits) replaces the kept or usual ones
    // when it is not negative. Throws std::system_error when it cannot be
    // created, with EPERM when Target may not be replaced.
    explicit TuAtomicReplace(const std::string& Target, int32_t Mode = -1);
    // Removes the sibling unless Commit succeeded.
    ~TuAtomicReplace();
    TuAtomicReplace(const TuAtomicReplace&) = delete;
    TuAtomicReplace& operator=(const TuAtomicReplace&) = delete;
    // Appends; throws std::system_error.
    void Write(std::string_view Bytes);
    // Flushes and puts the content in place; throws std::system_error, and the
    // old file is then unchanged. Committing twice is an error.
    void Commit();
    // Whether the target is a regular file holding exactly what was written,
    // with the same permission bits: putting it in place would change nothing.
    bool SameAsTarget() const;
    const std::string& TempName() const { return FTemp; }
    const std::string& Target() const { return FTarget; }

  private:
    std::string FTarget, FTemp;
    int FFd = -1;
    bool FCommitted = false;
};
// Target replaced by Bytes in one call; throws std::system_error.
void uFileReplaceAtomically(const std::string& Target, std::string_view Bytes);
// Removes the siblings that interrupted replacements of Target left.
void uFileRemoveStaleTemps(const std::string& Target);
// The same for every file below Folder (sub-folders included); returns how
// many were removed.
int32_t uFileRemoveStaleTempsBelow(const std::string& Folder);
// The same among Files, a listing made without following links to folders
// (as the kept listing is): those named as an interrupted replacement's
// sibling are removed, each logged.
int32_t uFileRemoveStaleTempsAmong(const std::vector<std::string>& Files);
// Of Files, those named as a replacement's sibling (a save's temporary file).
std::vector<std::string> uFileTempSiblingsAmong(const std::vector<std::string>& Files);

// --- Line lists kept in files ----------------------------------------------------
// Creates the folder, replaces the file whole, writes UTF-8 with a byte-order mark.
void SafeSaveToFile(const TStringList& list, const std::string& fileName);
// Loads the lines when the file exists, otherwise clears the list.
void SafeLoadFromFile(TStringList& list, const std::string& fileName);
// Deletes the first line equal to text (ASCII case ignored, as the list compares).
void RemoveFromList(TStringList& list, const std::string& text);

// --- Searches (masks with "*" and "?"; "*.*" is every file) -----------------
void uFileFindAllFilesInDir(const std::string& folder, const std::string& masks, TStringList& list,
                            bool clearFirst, bool recursive);
void uFileFindAllFoldersInDir(const std::string& folder, const std::string& masks, TStringList& list,
                              bool clearFirst, bool recursive);
std::vector<std::string> uFileFindFilesArray(const std::string& mask, const std::string& folders,
                                             bool recursive);
std::vector<std::string> uFileSearchFileInFolder(const std::string& folder, const std::string& name);
// uFileFindFilesArray("*", Folder, true) for one whole tree, reading again
// only the folders that changed since the listing kept in a file: a folder
// whose identity and change times are those kept gives its kept entries. A
// folder that changed too recently for its times to tell (within two seconds
// of the listing), or that holds links, is read every time. A missing, foreign
// or damaged file only means that every folder is read.
class TuKeptTreeListing {
  public:
    explicit TuKeptTreeListing(std::string KeptFile);
    // NowNs: the wall clock's time in ns that "too recent" counts back from
    // (now when negative).
    std::vector<std::string> ListFiles(const std::string& Folder, int64_t NowNs = -1);
    // The folders the last ListFiles read from the file system.
    int32_t FoldersRead() const { return FRead; }
    // Puts the last listing in the kept file, unless it holds it already; any
    // thread, once ListFiles has returned. Throws std::system_error.
    void Save() const;

  private:
    std::string FFile, FRoot;
    std::string FKept; // the folders to keep, in the kept file's lines
    int32_t FRead = 0;
};
// Whether a file name matches a mask as the searches above match it.
bool uFileNameMatchesMask(const std::string& mask, const std::string& name);
// uFileFindFilesArray appended to list, without the files whose names begin "._".
void uFileFindFilesStringList(const std::string& mask, const std::string& folders, TStringList& list,
                              bool clearFirst, bool recursive);
// uFileFindFilesStringList in one folder for each mask in turn, from a single
// listing of the folder: one list per mask, as a search per mask gives it.
std::vector<TStringList> uFileFindFilesByMasks(const std::vector<std::string>& masks, const std::string& folder,
                                               bool recursive);
std::string uFileFindInFolder(const std::string& name, const std::string& folders);
bool uFileFindStringInAllFiles(const std::string& folder, const std::string& text, const std::string& masks);

// --- Host callback for user modules ----------------------------------------------
// The result lives in storage of the calling thread until its next call.
const char* FindFile(const char* fileName, const char* searchFolders);

} // namespace tarvo
