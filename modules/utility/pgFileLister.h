#pragma once
// The file lister modules: "File Lister" lists the files (or sub-folders) of a
// folder that match a file type, filtered by a name part and optionally
// sorted, as one comma text and its count; "File Lister Split" also cuts the
// listing into N comma texts; "Drive Insert" triggers and names the mount
// point when a volume is mounted.
//
// The folder comes from a wire or a patch file, so it is listed only inside
// the bundle and the user's folders unless the module's "allow any path"
// setting is on (never in kiosk mode). A stored folder that does not exist on
// this computer is found again through "RELATIVEPATH", which is relative to
// the workspace's folder or the application root: a folder counts as inside
// another only at a separator, so ".../Show2" is not taken as below ".../Show".
//
// Threads: CallBack runs on the main thread (the "auto sort" switch calls it
// directly from the thread that changed it, which is the main thread for a
// click; a wire's change is reposted to the main queue). The search runs on
// the module's worker thread and posts its end to the main queue; a request
// made while a search runs waits for it and then searches again, and a
// result that a later request or "clear list" overtook is dropped.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/uPolicies.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

class TuListBox;
class TuButton;
class TuSwitch;

// One search: what the worker needs, copied off the controls on the main thread.
struct TFileListerScan {
    uint64_t Generation = 0;
    std::string Folder, Masks;
    bool Folders = false, Recursive = true, Sort = false;
    TStringList Result;
    std::atomic<bool> Done{false};
};

class TpgFile_Lister : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idClear = 0x9812AE, idRefresh = 0x9812AF, idSort = 0x9812BF, idPath = 0x9812CF,
                              idScanDone = 0x9812DF;
    ~TpgFile_Lister() override;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    // The listed media files (audio, MIDI, images, video, banks, shaders) go
    // into the export folder by kind; other kinds export nothing.
    void ExportMedia(const std::string& Dir) override;
    // Writes a listing to the outlets (the name filter applied).
    virtual void AffectCommaText(const TStringList& AList);

    void Refresh();
    void ClearList();
    void SortOutput();
    void ComputeRelativePath();
    // True while a search runs or waits (tests wait on it).
    bool Searching() const { return FScan != nullptr; }
    // The folder of the module's workspace file, else of its root patch's file; "" without one.
    std::string DocumentFolder(bool AWorkspaceOnly) const;

    TuFader *Count = nullptr, *CommaText = nullptr, *userExtensions = nullptr, *nameFilter = nullptr,
            *path = nullptr;
    TuButton *clear = nullptr, *refresh = nullptr;
    TuListBox *SearchOption = nullptr, *filetype = nullptr;
    TuSwitch *silent = nullptr, *AutoSort = nullptr;
    std::string relativePath;
    TStringList Extensions;
    TStringList FileList;
    TLongBool AllowAnyPath = 0;

  protected:
    void CreateListerControls();

  private:
    void Launch(std::unique_ptr<TFileListerScan> AScan);
    void ScanEnded();
    std::string ResolveFolder(const std::string& AText) const;
    bool Warn() const;

    uint64_t FGeneration = 0;                 // main thread
    std::unique_ptr<TFileListerScan> FScan;   // the running search, main thread
    std::unique_ptr<TFileListerScan> FQueued; // the request waiting for it
    std::thread FWorker;
};

class TpgFile_Lister_Split : public TpgFile_Lister {
  public:
    using TpgFile_Lister::TpgFile_Lister;
    static constexpr intptr_t idSplit = 0xA812AF;
    static constexpr int32_t MaxSplits = 128;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void AffectCommaText(const TStringList& AList) override;
    void SetNbSplits(int32_t n);

    TuFader* SplitCount = nullptr;
    std::vector<TuFader*> CommaTextArray;
};

void FileListerKinds(std::vector<TModuleKind>& Out);
// The mount points of a mount table in the kernel's form (device, mount
// point with octal escapes, ...), in its order.
std::vector<std::string> MountPoints(const std::string& AMountTable);
// The table "Drive Insert" watches: /proc/self/mounts; tests point it elsewhere.
std::string& MountTableFile();

} // namespace tarvo
