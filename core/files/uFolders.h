#pragma once
// Folder layout of the application bundle and the names the program derives
// for its own files. The bundle root is `ApplicationPath` of the settings
// record, three levels above the executable (Tarvo/Contents/bin/tarvo).
//
// The writable folders ("/Contents/Config" and what lies below it) live in
// the bundle while it is writable; for an installed, read-only copy they move
// to the same layout under the user's XDG data folder ($XDG_DATA_HOME/Tarvo,
// by default ~/.local/share/Tarvo), which is traced once.
#include <atomic>
#include <cstdint>
#include <string>

namespace tarvo {

// --- Root and layout -------------------------------------------------------------
std::string uFileGetApplicationRoot();
// The folder that holds the folder that holds the folder of an executable.
std::string uFileApplicationRootOf(const std::string& executablePath);
// The root under which "/Contents/Config" (and the log) are written: the bundle
// root, or the XDG fallback when the bundle cannot be written.
std::string uFileGetWritableRoot();
// uFileGetWritableRoot() + "/Contents/Config".
std::string uFileGetConfigPath();
// uFileGetWritableRoot() + "/Contents/Log": where StartNewLogFile writes.
std::string uFileGetLogFolder();

void uFileCreateConfigFolders();
void uFileDeleteAllIn(const std::string& folder);
void uFileClearCache();
void uFileClearAudioPeaks();
void uFileClearVideoConversion();
void uFileClearDefaultDevices();
// Empties the temporary folder, but only when it is the program's own: the
// local one under Config, or the one uFileCreateSystemTempFolder made.
void uFileClearTemp();
// A private folder made with mkdtemp under the system's temporary folder,
// returned with a final "/"; empty (and traced) when it cannot be made.
std::string uFileCreateSystemTempFolder();

// --- Stored paths ---------------------------------------------------------------------
// "./Contents/x" and "./x" expand against the root ("\" read as "/"); a path
// that would leave the bundle through ".." is refused: traced, empty result.
std::string uFileRelativeToAbsolute(const std::string& path);
// While the current folder is the root, a path inside the bundle becomes "./...".
std::string uFileAbsoluteToRelative(const std::string& path);

// --- Derived names ---------------------------------------------------------------------
std::string uFileGetTempFileName();
std::string uFileGetTempFileNameExt(const std::string& name, const std::string& ext);
std::string uFileGetTimestampedTempName(const std::string& path, const std::string& ext);
// A new empty file, made by mkstemps in a private folder of this run of the
// program (made by mkdtemp in the temporary folder on first use), so that no
// other program or run can take or read its name; empty (and traced) when it
// cannot be made. Thread-safe.
std::string uFileNewRunTempFile(const std::string& stem, const std::string& ext);
std::string uFileGetCacheImageName(const std::string& key);
std::string uFileGetPeakFileName(const std::string& audioPath);
std::string uFileGetVideoConversionFileName(const std::string& sourcePath);
std::string uFileGetRecordFolder();
std::string uFileGetMusicFolder();
// The user's movies folder (XDG_VIDEOS_DIR, else ~/Videos).
std::string uFileGetMoviesFolder();
// (uFileGetRecordFileName: core/ini/uRecordFiles.h)
// The recycle bin: uFileGetConfigPath() + "/Trash", one folder per trashed item.
std::string uFileGetTrashFolder();
bool uFileIsInTrashFolder(const std::string& path);
std::string uFileMoveToTrashName(const std::string& action, const std::string& name, const std::string& ext);
// Moves the file (or Content, the copy of it held under another name) into the
// recycle bin under the name uFileMoveToTrashName gives (a file already there
// is replaced), then trims the bin; failures are swallowed. The default of the
// save protocol's trash service until the trash panel installs its own.
void uFileSendToTrash(const std::string& Label, const std::string& FileName, const std::string& Content = {});
// What the bin keeps: at most TrashMaxFiles files and TrashMaxBytes bytes
// (the trash panel sets the count). uFileTrimTrash deletes the oldest moves
// beyond either bound; the newest one always stays.
extern std::atomic<int32_t> TrashMaxFiles;
extern std::atomic<int64_t> TrashMaxBytes;
void uFileTrimTrash();
std::string uFileNameOrTrashFolder(const std::string& path);

} // namespace tarvo
