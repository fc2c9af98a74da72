#pragma once
// The search for missing files. Documents store the paths of the media and
// libraries they use; when such a path no longer leads to a file (another
// computer, moved folders, a renamed file of a newer release), LocateFile
// looks for it: in the files shipped with the program, under its new name
// from "Renamed.txt", in search folders that depend on the kind of file (the
// bank folder, the user-module folder, the workspace's and the patch's
// folders, a "Medias" folder beside them, the add-ons), in the folders where
// earlier searches found files, and at last asks the user (the missing-file
// prompt: locate a folder, locate the file, skip, skip all, retry).
//
// Indexing a folder (listing every file below it) runs on a worker thread
// while the main thread keeps the interface alive and shows the progress; it
// can be cancelled, and a cancelled folder is not remembered.
//
// Threads: LocateFile and the form's operations run on the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvo {

class TuComponent;
class TuControlBase;

// What the search needs of the program around it; empty entries skip the step.
struct TLocateServices {
    // The top patch of the control's patch: its file and its caption; false
    // when the control is in no patch.
    std::function<bool(TuComponent* AControl, std::string& APatchFile, std::string& APatchCaption)> PatchOf;
    // The file of the control's workspace (else of the current workspace).
    std::function<std::string(TuComponent* AControl)> WorkspaceFileOf;
    // Indexing progress (files listed so far).
    std::function<void(int32_t ACount)> Progress;
};
TLocateServices& LocateServices();

class TLocateFileForm {
  public:
    TLocateFileForm();
    ~TLocateFileForm();

    // The new name (no folder) of a renamed file, else fn itself.
    std::string GetRenamedFile(const std::string& fn) const;
    // The first indexed file whose name is fn's (renamed, lower case, also
    // with decomposed accents folded) and which exists; empty when none.
    std::string FindInLatestSearchFolder(const std::string& fn) const;
    // Indexes ADir (every file below it but peak caches) on a worker thread;
    // nothing for a folder indexed already or inside the program's folder.
    // False when the indexing was cancelled.
    bool AddToLatestFolderFilesList(const std::string& ADir);
    // Stops a running indexing (any thread).
    void CancelIndexing() { FCancel = true; }
    void LoadRenamedFile();
    std::string GetRandomWavFile() const;
    std::string GetRandomImageFile() const;

    std::string LastLocateDir;
    std::vector<std::string> LatestFoldersList;
    std::vector<std::pair<std::string, std::string>> LatestFolderFilesList; // lower-case name, path
    std::unordered_map<std::string, std::string> RenamedDic;
    std::atomic<int32_t> ProgressCnt{0};

  private:
    std::string RandomPackageFile(bool (*AKind)(const std::string&)) const;
    std::atomic<bool> FCancel{false};
};

// The process-wide search form, made on first use.
TLocateFileForm& LocateFileForm();
void FreeLocateFileForm();

// Resolves FileName in place (see above); the caller tests the result.
void LocateFile(std::string& FileName, TuComponent* Control, bool NoDialog);
bool LocateInFolder(std::string& FileName, const std::string& Folder);
bool LocateInLatestFolders(std::string& FileName);

} // namespace tarvo
