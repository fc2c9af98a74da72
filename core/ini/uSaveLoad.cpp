#include "core/ini/uSaveLoad.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/uBasicUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

std::array<int32_t, 2> SaveRetryDelaysMs{1000, 2000};

namespace {

std::mutex HooksLock;
TPersistenceHooks Hooks;
std::atomic<int32_t> LoadingDepth{0};

const char* const VersionSection = "VERSION";

std::string ErrnoText(const std::string& what, const std::string& name) {
    return what + " \"" + name + "\". " + std::strerror(errno);
}

std::string DirOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's file-creation mask, read without changing it (umask(2) would
// briefly change it for every thread).
mode_t CurrentUmask() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

// A fresh, hidden, empty file next to the document (same file system, so the
// final rename is atomic), with the permissions the document has or would get.
std::string MakeSiblingTemp(const std::string& finalName, const std::string& tag) {
    std::string templ = DirOf(finalName) + "/." + BaseOf(finalName) + "." + tag + ".XXXXXX";
    const int fd = ::mkstemp(templ.data());
    if (fd < 0) throw std::runtime_error(ErrnoText("Cannot create file", templ));
    struct stat st {};
    const mode_t mode = ::stat(finalName.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    ::fchmod(fd, mode);
    ::close(fd);
    return templ;
}

bool AppendAll(const std::string& name, const std::string& text) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
}

bool SyncFile(const std::string& name, bool directory) {
    const int fd = ::open(name.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_WRONLY) | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

void RemoveIfExists(const std::string& name) {
    if (!name.empty()) ::unlink(name.c_str());
}

void ReportSaveProblem(const std::string& detail) {
    TraceError(Translate("error_problem_when_saving") + (detail.empty() ? "" : "/n" + detail), true);
}

// Set when an append failed: the assembly file may hold part of a block, so
// the save must not be put in place.
std::mutex FailedLock;
std::vector<const TuMemIniFile*> FailedSaves;

void MarkFailed(const TuMemIniFile* ini) {
    std::lock_guard<std::mutex> g(FailedLock);
    FailedSaves.push_back(ini);
}

bool TakeFailed(const TuMemIniFile* ini) {
    std::lock_guard<std::mutex> g(FailedLock);
    for (auto it = FailedSaves.begin(); it != FailedSaves.end(); ++it)
        if (*it == ini) {
            FailedSaves.erase(it);
            return true;
        }
    return false;
}

} // namespace

void SetPersistenceHooks(const TPersistenceHooks& H) {
    std::lock_guard<std::mutex> g(HooksLock);
    Hooks = H;
}

TPersistenceHooks GetPersistenceHooks() {
    std::lock_guard<std::mutex> g(HooksLock);
    return Hooks;
}

void SetLoadingFlag() {
    LoadingDepth.fetch_add(1);
    TarvoSettings.LoadingOrSaving = true;
}

void ClearLoadingFlag() {
    int32_t d = LoadingDepth.load();
    while (d > 0 && !LoadingDepth.compare_exchange_weak(d, d - 1)) {
    }
    TarvoSettings.LoadingOrSaving = LoadingDepth.load() > 0;
}

int32_t LoadingFlagDepth() {
    return LoadingDepth.load();
}

std::unique_ptr<TuMemIniFile> InitSaveDataRewrite(const std::string& FileName, bool RaiseFlag) {
    if (RaiseFlag) SetLoadingFlag();
    std::unique_ptr<TuMemIniFile> ini;
    try {
        // The ini's own name is never written by the protocol; it only keeps an
        // accidental UpdateFile away from the document and the assembly file.
        const std::string t1 = DirOf(FileName) + "/." + BaseOf(FileName) + ".ini.tmp";
        ini = TuMemIniFile::CreateForWrite(t1);
        ini->tempFileName = t1;
        ini->finalName = FileName;
        ini->Clear();
        ini->SaveVersion = CurrentSaveVersion;
        ini->WriteInteger(VersionSection, "save version", CurrentSaveVersion);
        ini->WriteString(VersionSection, "tarvo version", TarvoSettings.ApplicationDisplayShortName);
        ini->WriteInteger(VersionSection, "date tarvo", SaveBuildDate);
        ini->concatFileName = MakeSiblingTemp(FileName, "save");
    } catch (const std::exception& e) {
        TraceExceptionProc("InitSaveDataRewrite", e);
    }
    return ini;
}

bool FlushSaveData(TuMemIniFile* Ini, const std::string& Label) {
    (void)Label;
    if (!Ini) return false;
    try {
        std::string text = Ini->Items().Text();
        if (Ini->concatFileName.empty() || !AppendAll(Ini->concatFileName, text)) {
            MarkFailed(Ini);
            TraceLog(ErrnoText("FlushSaveData cannot append to", Ini->concatFileName), false);
            return false;
        }
        Ini->Clear();
        ProcessMessages();
        return true;
    } catch (const std::exception& e) {
        MarkFailed(Ini);
        TraceExceptionProc("FlushSaveData", e);
        return false;
    }
}

bool FinalSaveData(std::unique_ptr<TuMemIniFile> Ini, const std::string& Label, bool ClearFlag) {
    if (!Ini) {
        if (ClearFlag) ClearLoadingFlag();
        return false;
    }
    bool ok = false;
    const std::string t2 = Ini->concatFileName;
    const std::string finalName = Ini->finalName;
    std::string heldOld; // a second name of the old file while it is being replaced
    try {
        const bool flushed = FlushSaveData(Ini.get(), Label);
        const bool failed = TakeFailed(Ini.get()) || !flushed;
        const int64_t size = t2.empty() ? -1 : uFileGetSize(t2);
        if (t2.empty() || !uFileExists(t2)) {
            ReportSaveProblem("");
        } else if (failed || size == 0 || !SyncFile(t2, false)) {
            ReportSaveProblem(t2);
            RemoveIfExists(t2);
        } else {
            TraceLog("FinalSaveData concat filename : " + t2, false);
            TraceLog("FinalSaveData final filename : " + finalName, false);
            const std::string ext = uFileGetExt(finalName);
            const bool exists = uFileExists(finalName);
            if (exists && !uFileIsInTrashFolder(finalName) && (ext == "pat" || ext == "wkp")) {
                if (auto trash = GetPersistenceHooks().SendFileToTrash) {
                    // Keep the old content reachable under a second name until
                    // the new file is in place, whatever the trash does with it.
                    heldOld = DirOf(finalName) + "/." + BaseOf(finalName) + ".old";
                    ::unlink(heldOld.c_str());
                    if (::link(finalName.c_str(), heldOld.c_str()) != 0) heldOld.clear();
                    trash("backup", finalName);
                }
            }
            bool placed = false;
            for (int attempt = 0; attempt < 3 && !placed; ++attempt) {
                if (attempt > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(SaveRetryDelaysMs[attempt - 1]));
                placed = ::rename(t2.c_str(), finalName.c_str()) == 0;
            }
            if (!placed) {
                const std::runtime_error err(ErrnoText("Cannot rename to", finalName));
                TraceExceptionObjProcIdent(Ini.get(), "FinalSaveData", finalName, err);
                ReportSaveProblem(finalName);
                if (!heldOld.empty() && !uFileExists(finalName)) ::rename(heldOld.c_str(), finalName.c_str());
                RemoveIfExists(t2);
            } else {
                SyncFile(DirOf(finalName), true);
                RemoveIfExists(Ini->tempFileName);
                ok = true;
            }
            if (!heldOld.empty()) ::unlink(heldOld.c_str());
            TraceLog("FinalSaveData ok", false);
        }
    } catch (const std::exception& e) {
        TraceExceptionProc("FinalSaveData", e);
    }
    TraceLog("Clean Inifile", false);
    if (ClearFlag) ClearLoadingFlag();
    try {
        Ini.reset();
    } catch (const std::exception& e) {
        TraceExceptionProc("FinalSaveData Clean Inifile", e);
    }
    TraceLog("Clean Inifile ok", false);
    return ok;
}

std::unique_ptr<TuMemIniFile> InitLoadData(const std::string& FileName, bool RaiseFlag) {
    std::unique_ptr<TuMemIniFile> ini;
    try {
        ini = TuMemIniFile::CreateForRead(FileName);
        if (RaiseFlag) SetLoadingFlag();
        ini->LoadValues();
        ini->SaveVersion = static_cast<int32_t>(ini->ReadInteger(VersionSection, "save version", 0));
    } catch (const std::exception& e) {
        TraceExceptionProc("InitLoadData", e);
    }
    return ini;
}

void FinalLoadData(std::unique_ptr<TuMemIniFile>& Ini, bool ClearFlag) {
    Ini.reset();
    if (ClearFlag) ClearLoadingFlag();
}

std::unique_ptr<TuMemIniFile> InitLoadDataWithOverride(const std::string& FileName,
                                                       const std::string& OverrideName, bool RaiseFlag) {
    auto ini = InitLoadData(FileName, RaiseFlag);
    if (ini) ini->LayOver(OverrideName);
    return ini;
}

namespace {
// Opens the file for a version test; null when it cannot be read.
std::unique_ptr<TuMemIniFile> OpenForVersion(const std::string& FileName) {
    auto ini = InitLoadData(FileName, false);
    return ini && ini->Loaded() ? std::move(ini) : nullptr;
}
} // namespace

bool IsFileVersionCompatible(const std::string& FileName) {
    if (!uFileExists(FileName)) return true;
    auto ini = OpenForVersion(FileName);
    if (!ini) return false;
    const std::string v = ini->ReadString(VersionSection, "tarvo version", "");
    FinalLoadData(ini, false);
    return v == TarvoSettings.ApplicationDisplayShortName || v == CompatibleOldShortName;
}

bool IsSaveVersionAtLeast(const std::string& FileName, int32_t Minimum) {
    if (!uFileExists(FileName)) return true;
    auto ini = OpenForVersion(FileName);
    if (!ini) return false;
    const int64_t v = ini->ReadInteger(VersionSection, "save version", 0);
    FinalLoadData(ini, false);
    return v >= Minimum;
}

bool IsSavedBeforeBuild(const std::string& FileName) {
    if (!uFileExists(FileName)) return true;
    auto ini = OpenForVersion(FileName);
    if (!ini) return false;
    const int64_t v = ini->ReadInteger(VersionSection, "date tarvo", 0);
    FinalLoadData(ini, false);
    return v < SaveBuildDate + 1;
}

int32_t GetFileBuildDate(const std::string& FileName) {
    if (!uFileExists(FileName)) return 0;
    auto ini = OpenForVersion(FileName);
    if (!ini) return 0;
    const int64_t v = ini->ReadInteger(VersionSection, "date tarvo", 0);
    FinalLoadData(ini, false);
    return static_cast<int32_t>(v);
}

} // namespace tarvo
