#pragma once
// The save and load protocol of documents. A saver gets an ini from
// InitSaveDataRewrite, writes its sections, may hand over finished blocks with
// FlushSaveData, and ends with FinalSaveData. The blocks are appended to a
// temporary file in the document's own folder, which is flushed to disk and
// renamed over the old file: a crash or a failure at any step leaves the old
// document whole. A loader gets a loaded ini from InitLoadData and releases it
// with FinalLoadData. Every saved file begins with the section "VERSION".
//
// Threads: an ini belongs to the thread that created it. The loading flag is
// a counter that any thread may raise and lower; others read
// TarvoSettings.LoadingOrSaving without a lock.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/ini/uMemIniFile.h"

namespace tarvo {

inline constexpr int32_t SaveBuildDate = 240701;
inline constexpr const char* CompatibleOldShortName = "ZU5";

// The trash panel's service: the old document of a save over an existing one
// goes to the trash through it. Start-up installs the recycle bin's own move
// (uFileSendToTrash) until the trash panel installs its own.
struct TPersistenceHooks {
    // Moves Content (FileName itself when empty) into the recycle bin under
    // Label, filed as FileName's old copy.
    void (*SendFileToTrash)(const std::string& Label, const std::string& FileName,
                            const std::string& Content) = nullptr;
};
void SetPersistenceHooks(const TPersistenceHooks& Hooks);
TPersistenceHooks GetPersistenceHooks();

// Waits between the attempts to put a saved file in place (ms).
extern std::array<int32_t, 2> SaveRetryDelaysMs;

// A new ini for saving FileName, the version section written; null when it
// cannot be created. RaiseFlag raises the loading flag.
std::unique_ptr<TuMemIniFile> InitSaveDataRewrite(const std::string& FileName, bool RaiseFlag);
// Appends the ini's lines to the assembly file and empties the ini. False (and
// the save is marked failed) when the append fails.
bool FlushSaveData(TuMemIniFile* Ini, const std::string& Label);
// Puts the document in place and frees the ini. False, with the translated
// "error_problem_when_saving" traced, when the document could not be saved; the
// old file is then unchanged.
bool FinalSaveData(std::unique_ptr<TuMemIniFile> Ini, const std::string& Label, bool ClearFlag);

// The second name the old document has while a save replaces it. A save
// that was stopped between the two steps of an older program could leave
// only this one; RestoreHeldOld puts it back under FileName and says so
// (true when it did). InitLoadData does it first.
std::string HeldOldName(const std::string& FileName);
bool RestoreHeldOld(const std::string& FileName);

// The loaded ini (empty for a missing file), SaveVersion read; null only when
// it cannot be created.
std::unique_ptr<TuMemIniFile> InitLoadData(const std::string& FileName, bool RaiseFlag);
void FinalLoadData(std::unique_ptr<TuMemIniFile>& Ini, bool ClearFlag);
// FileName loaded, then every value of OverrideName written over it in memory.
std::unique_ptr<TuMemIniFile> InitLoadDataWithOverride(const std::string& FileName,
                                                       const std::string& OverrideName, bool RaiseFlag);

bool IsFileVersionCompatible(const std::string& FileName);
bool IsSaveVersionAtLeast(const std::string& FileName, int32_t Minimum);
bool IsSavedBeforeBuild(const std::string& FileName);
// The same test on a document already read (no second read of its file).
bool IsSavedBeforeBuild(TuMemIniFile& Ini);
int32_t GetFileBuildDate(const std::string& FileName);

// Nested: the flag stays raised until every raise has been cleared.
void SetLoadingFlag();
void ClearLoadingFlag();
int32_t LoadingFlagDepth();

} // namespace tarvo
