/*
 * Saves and loads ini documents so that a document's name refers to either the old or the new
 * whole content. A save runs InitSaveDataRewrite, any number of FlushSaveData calls that append
 * blocks to the assembly file, then FinalSaveData, which puts that file in place. A load runs
 * InitLoadData, the caller's reads, then FinalLoadData. Both pairs can raise and lower a shared,
 * counted loading flag, and the caller must pass matching flag arguments to the two ends. The
 * version tests at the end are short loads that leave the flag alone.
 */
#include "core/ini/uSaveLoad.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/uBasicUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uDocumentGate.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

// Waits before the second and the third attempt of FinalSaveData, whose loop indexes this array
// with attempt - 1; more attempts there need more entries here.
std::array<int32_t, 2> SaveRetryDelaysMs{1000, 2000};

namespace {

std::mutex HooksLock;
TPersistenceHooks Hooks;
// A count rather than a flag, so that a load nested in another one does not end the outer one's
// loading state.
std::atomic<int32_t> LoadingDepth{0};

const char* const VersionSection = "VERSION";

// "/a/b.pat" gives "/a", "/b.pat" gives "/" and a bare "b.pat" gives ".", so the result can always
// be followed by a slash and a name.
std::string DirOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

// The ini serves as a key only: its address is compared and never followed.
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

// "/a/b.pat" gives "/a/.b.pat.old". Staying in the document's own folder keeps both names on one
// file system, which the hard link in FinalSaveData and the rename in RestoreHeldOld need.
std::string HeldOldName(const std::string& FileName) {
    return DirOf(FileName) + "/." + BaseOf(FileName) + ".old";
}

void SetPersistenceHooks(const TPersistenceHooks& H) {
    std::lock_guard<std::mutex> g(HooksLock);
    Hooks = H;
}

// Returns a copy, so a hook is called without HooksLock held and may itself use these two
// functions.
TPersistenceHooks GetPersistenceHooks() {
    std::lock_guard<std::mutex> g(HooksLock);
    return Hooks;
}

void SetLoadingFlag() {
    LoadingDepth.fetch_add(1);
    TarvoSettings.LoadingOrSaving = true;
}

// Lowers the count but never below zero, so a surplus call does no harm. A failed exchange reloads
// d, and the loop tests it again before the next try.
void ClearLoadingFlag() {
    int32_t d = LoadingDepth.load();
    while (d > 0 && !LoadingDepth.compare_exchange_weak(d, d - 1)) {
    }
    TarvoSettings.LoadingOrSaving = LoadingDepth.load() > 0;
}

int32_t LoadingFlagDepth() {
    return LoadingDepth.load();
}

// The flag is raised before anything can fail, so the caller must end with FinalSaveData even when
// this returns null. After an exception the ini may come back without an assembly file;
// FlushSaveData and FinalSaveData then report the save as failed.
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
        // These values stay in memory and reach the assembly file with the first flushed block.
        ini->WriteInteger(VersionSection, "save version", CurrentSaveVersion);
        ini->WriteString(VersionSection, "tarvo version", TarvoSettings.ApplicationDisplayShortName);
        ini->WriteInteger(VersionSection, "date tarvo", SaveBuildDate);
        ini->concatFile = std::make_unique<TuAtomicReplace>(FileName);
        ini->concatFileName = ini->concatFile->TempName();
    } catch (const std::exception& e) {
        TraceExceptionProc("InitSaveDataRewrite", e);
    }
    return ini;
}

// Moves the values gathered so far to the assembly file and empties the ini, so they can no longer
// be read back from it. A section must not be continued after a flush without regard to this: the
// next block is appended as separate text.
bool FlushSaveData(TuMemIniFile* Ini, const std::string& Label) {
    (void)Label;
    if (!Ini) return false;
    try {
        std::string text = Ini->Items().Text();
        if (!Ini->concatFile) {
            MarkFailed(Ini);
            TraceLog("FlushSaveData has no assembly file for " + Ini->finalName, false);
            return false;
        }
        try {
            Ini->concatFile->Write(text);
        } catch (const std::system_error& e) {
            // The failure is also remembered outside the return value, so a caller that ignores
            // the result still cannot get a partial document put in place.
            MarkFailed(Ini);
            TraceLog("FlushSaveData cannot append to " + Ini->concatFileName + ". " + e.code().message(),
                     false);
            return false;
        }
        Ini->Clear();
        // No interface events run here: a document is being written and no
        // edit may reach it half way.
        return true;
    } catch (const std::exception& e) {
        MarkFailed(Ini);
        TraceExceptionProc("FlushSaveData", e);
        return false;
    }
}

// Takes ownership of the ini and ends the save on every path, lowering the flag even for a null
// ini. True means that the document holds the new content or already held the same bytes.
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
        // TakeFailed stands first so that it runs even when this last flush failed; the other way
        // round, the short circuit would leave the mark in the list.
        const bool failed = TakeFailed(Ini.get()) || !flushed;
        const int64_t size = t2.empty() ? -1 : uFileGetSize(t2);
        if (t2.empty() || !uFileExists(t2)) {
            ReportSaveProblem("");
        } else if (failed || size == 0 || !Ini->concatFile) {
            ReportSaveProblem(t2);
            Ini->concatFile.reset(); // removes the assembly file
        } else {
            TraceLog("FinalSaveData concat filename : " + t2, false);
            TraceLog("FinalSaveData final filename : " + finalName, false);
            const std::string ext = uFileGetExt(finalName);
            const bool exists = uFileExists(finalName);
            auto trash = GetPersistenceHooks().SendFileToTrash;
            if (trash && exists && !uFileIsInTrashFolder(finalName) && (ext == "pat" || ext == "wkp")) {
                // The old content keeps a second name while the new file takes
                // the first in one rename; the backup is taken from that name, so
                // the document's own name is never empty.
                heldOld = HeldOldName(finalName);
                ::unlink(heldOld.c_str());
                // A hard link costs no copying, but it fails when the name exists, hence the
                // unlink just before. If linking fails, the save goes on without a backup.
                if (::link(finalName.c_str(), heldOld.c_str()) != 0) heldOld.clear();
            }
            bool placed = false;
            std::string why;
            // A setup or device file whose bytes did not change stays as it is:
            // a quit writes each of them, and each put in place waits for the disk.
            if (exists && (ext == "ini" || ext == "device") && Ini->concatFile->SameAsTarget()) {
                TraceLog("FinalSaveData unchanged : " + finalName, false);
                Ini->concatFile.reset(); // removes the assembly file
                placed = true;
            }
            // At most three attempts: at once, after SaveRetryDelaysMs[0] and after
            // SaveRetryDelaysMs[1], so the default delays add up to 3 seconds. A file found
            // unchanged above skips the loop.
            for (int attempt = 0; attempt < 3 && !placed; ++attempt) {
                if (attempt > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(SaveRetryDelaysMs[attempt - 1]));
                try {
                    Ini->concatFile->Commit();
                    placed = true;
                } catch (const std::system_error& e) {
                    why = e.what();
                    // Only a busy file is worth waiting for: a refused or misplaced target stays so.
                    const int code = e.code().value();
                    if (code == EPERM || code == EISDIR || code == ENOTDIR || code == EACCES) break;
                }
            }
            if (!placed) {
                const std::runtime_error err("Cannot put in place \"" + finalName + "\". " + why);
                TraceExceptionObjProcIdent(Ini.get(), "FinalSaveData", finalName, err);
                ReportSaveProblem(finalName);
                Ini->concatFile.reset(); // removes the assembly file
            } else {
                RemoveIfExists(Ini->tempFileName);
                ok = true;
                // The backup waits until the new file is in place, so a failed save sends nothing
                // to the trash. A held name implies that the hook was set.
                if (!heldOld.empty()) trash("backup", finalName, heldOld);
            }
            // Runs after a failed placement too: the extra name is dropped, and the document keeps
            // its own.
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

bool RestoreHeldOld(const std::string& FileName) {
    // An existing document is never replaced, even when a held copy lies beside it.
    if (FileName.empty() || uFileExists(FileName)) return false;
    const std::string held = HeldOldName(FileName);
    if (!uFileExists(held) || ::rename(held.c_str(), FileName.c_str()) != 0) return false;
    TraceError("\"" + FileName + "\" was missing; its copy from before the last save was put back.", true);
    return true;
}

// The held copy is put back first, so that the network question and the reading both meet the
// restored file. Null comes back when the person declines or the ini cannot be created.
std::unique_ptr<TuMemIniFile> InitLoadData(const std::string& FileName, bool RaiseFlag) {
    std::unique_ptr<TuMemIniFile> ini;
    try {
        RestoreHeldOld(FileName);
        // A document a peer put here opens only once the person says so.
        if (CameFromNetwork(FileName) && !AskToOpenFromNetwork(FileName)) {
            if (RaiseFlag) SetLoadingFlag(); // the caller's FinalLoadData lowers it
            return ini;
        }
        ini = TuMemIniFile::CreateForRead(FileName);
        if (RaiseFlag) SetLoadingFlag();
        ini->LoadValues();
        // A file without this key counts as version 0, lower than any version written here.
        ini->SaveVersion = static_cast<int32_t>(ini->ReadInteger(VersionSection, "save version", 0));
    } catch (const std::exception& e) {
        TraceExceptionProc("InitLoadData", e);
    }
    return ini;
}

// Clears the caller's own pointer, so the ini cannot be used afterwards. A null ini is accepted
// and the flag is still lowered.
void FinalLoadData(std::unique_ptr<TuMemIniFile>& Ini, bool ClearFlag) {
    if (Ini) DecideOutside(*Ini);
    Ini.reset();
    if (ClearFlag) ClearLoadingFlag();
}

std::unique_ptr<TuMemIniFile> InitLoadDataWithOverride(const std::string& FileName,
                                                       const std::string& OverrideName, bool RaiseFlag) {
    // SaveVersion is filled from FileName here, before the override's values are laid on top.
    auto ini = InitLoadData(FileName, RaiseFlag);
    if (ini) ini->LayOver(OverrideName);
    return ini;
}

namespace {
// Opens the file for a version test; null when it cannot be read.
std::unique_ptr<TuMemIniFile> OpenForVersion(const std::string& FileName) {
    auto ini = InitLoadData(FileName, false);
    // InitLoadData can return an ini whose reading failed, so a non-null pointer is not enough.
    return ini && ini->Loaded() ? std::move(ini) : nullptr;
}
} // namespace

// A missing file counts as compatible, an unreadable one does not. The short name must match
// exactly, either this program's or the one older name.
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
    // With no stored version v is 0, so such a file passes only when Minimum is 0 or less.
    return v >= Minimum;
}

bool IsSavedBeforeBuild(const std::string& FileName) {
    if (!uFileExists(FileName)) return true;
    auto ini = OpenForVersion(FileName);
    if (!ini) return false;
    const bool before = IsSavedBeforeBuild(*ini);
    FinalLoadData(ini, false);
    return before;
}

bool IsSavedBeforeBuild(TuMemIniFile& Ini) {
    // Adding 1 makes the test inclusive: a file stamped with SaveBuildDate itself, as
    // InitSaveDataRewrite does, also gives true. A missing stamp reads as 0.
    return Ini.ReadInteger(VersionSection, "date tarvo", 0) < SaveBuildDate + 1;
}

// Gives 0 alike for a missing file, an unreadable one and one without a stamp, so a caller cannot
// tell these cases apart.
int32_t GetFileBuildDate(const std::string& FileName) {
    if (!uFileExists(FileName)) return 0;
    auto ini = OpenForVersion(FileName);
    if (!ini) return 0;
    const int64_t v = ini->ReadInteger(VersionSection, "date tarvo", 0);
    FinalLoadData(ini, false);
    return static_cast<int32_t>(v);
}

} // namespace tarvo
