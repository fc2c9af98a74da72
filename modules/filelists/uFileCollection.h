#pragma once
// TuFileCollection: the file list panel of players, samplers and the file
// modules. A list box of full paths with two rows of command buttons (add,
// remove, rename, copy a file, clear, copy and paste the list, sort, save and
// open a ".list" file, up, down) and the selected index. The owner module
// hears of changes through its CallBack on the main queue: idFileListChanged
// when the list changed, idFileListSelected when the selection changed.
//
// Derived lists (the samplers' audio list) override the virtual operations;
// every command goes through them and every list change ends in
// ApplyChangesList.
//
// Threads: main thread only; only the rename or copy of a listed file takes
// MainAudioLock, so that no audio block reads the file while it moves.
#include <cstdint>
#include <string>

#include "core/files/uFiles.h"
#include "engine/modules/uModulePanel.h"

namespace tarvo {

class TuButton;
class TuFader;
class TuListBox;

// Notices to the owner module (WParam of its CallBack, LParam 0).
inline constexpr intptr_t idFileListChanged = 13359871;  // 0xCBDAFF
inline constexpr intptr_t idFileListSelected = 11259647; // 0xABCEFF

// The codes of the panel's own controls.
enum : intptr_t {
    idFileColAdd = 65284,
    idFileColRemove = 65285,
    idFileColClear = 65286,
    idFileColSaveList = 65287,
    idFileColOpenList = 65288,
    idFileColSort = 65289,
    idFileColIndexBox = 65290,
    idFileColListBox = 65291,
    idFileColRename = 65292,
    idFileColCopyList = 65293,
    idFileColPasteList = 65294,
    idFileColCopyFile = 65484,
    idFileColUp = 65198,
    idFileColDown = 65214,
    idFileColClose = 65295,
};

inline constexpr const char* AllFilesFilter = "All files (*.*)| *.*";
inline constexpr const char* ListFilesFilter = "List files (*.list)| *.list";

// What an export needs of the samplers: copies the samples a bank lists into
// a folder. Empty: the bank file alone is exported.
using TExportSamplerBankProc = std::function<void(const std::string& ABank, const std::string& ADir)>;
TExportSamplerBankProc& ExportSamplerBankSamplesHook();

class TuFileCollection : public TuModulePanel {
  public:
    // CreateCollection: shown in its own floating window; filt is the file
    // dialog's filter, ext the accepted extensions (comma list, lower case,
    // without dots; empty accepts everything).
    TuFileCollection(TuComponent* AOwner, float l, float t, float w, float h, const std::string& filt,
                     const std::string& ext);

    void next();
    void prev();
    void NextRand();
    virtual void ApplyChangesList();
    virtual void ApplyChangesSelect();
    virtual void add();
    virtual void remove(int32_t Aidx);
    void clear();
    void clean();
    virtual void clearNoPrompt();
    void cleanNoPrompt();
    virtual void ReloadAll() {}
    virtual void sort();
    void rename();
    void copyList();
    void pasteList();
    void Copy();
    virtual void doDown();
    virtual void doUp();
    virtual void doOnClear(TuComponent* Sender);
    virtual void doOnAfterDrop(TuComponent* Sender);
    virtual void loadList();
    void saveList();
    virtual void renameOrCopy(bool ARename);
    virtual void ExportMedia(const std::string& Dir);

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Randomize() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& name) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& name) override;

    // Re-resolves the items whose files are missing (owners call it after loading).
    void LocateFiles(TuComponent* AModuleParent);
    void addItem(const std::string& fn);
    // The file dialog's answer is taken: filter "All files", no extensions,
    // or the file's extension is one of them.
    bool Accepts(const std::string& AFileName) const;
    // The chosen target of a rename or copy: the source's extension appended
    // when the chosen name has another one.
    static std::string TargetName(const std::string& ASource, const std::string& AChosen);
    int32_t SelectedIndex() const;
    int32_t Count() const;
    // The list's window: a shown one is hidden; a hidden one is allowed to
    // show, titled ACaption (its module's caption), shown and brought forward.
    void ToggleWindow(const std::string& ACaption);
    // A file the person chose or dropped may join: one of the list's kinds,
    // and taken by the list's onAcceptFile when it has one.
    bool MayAdd(const std::string& AFileName) const;
    // Where the file dialogs open: the folder of the last file chosen.
    std::string DialogFolder() const;
    void RememberDialogFolder(const std::string& AFile);
    const TStringList& Items() const;

    TuButton *CopyListBtn = nullptr, *CopyFileBtn = nullptr, *putUp = nullptr, *putDown = nullptr;
    TuButton *PasteBtn = nullptr, *RenameBtn = nullptr, *Addbtn = nullptr, *rembtn = nullptr;
    TuButton *saveBtn = nullptr, *LoadBtn = nullptr, *clearbtn = nullptr, *sortBtn = nullptr;
    // Hides the list's window: without a window manager it has no title bar to close it by.
    TuButton* CloseBtn = nullptr;
    TuFader* ItemIndex = nullptr;
    TuListBox* ListDisplay = nullptr;
    std::string extensions;
    std::string filter;

  protected:
    // The two notices, posted to the owner module.
    void NotifyListChanged();
    void NotifySelectionChanged();
    // Asks a yes/no question; false without an answer.
    static bool Confirm(const std::string& AText);
    // The save dialog of a rename or copy; false when cancelled.
    bool AskTargetName(const std::string& ASource, std::string& ATarget);
    // Selects row i in the list and mirrors it in the index box.
    void SelectRow(int32_t i);
    bool FLoadingList = false; // a list file is being read: its drop event is no drop
};

// Copies every listed file into Dir, one sub-folder of "/Medias/" per kind;
// the first file of a name wins. Items keep their paths. The number of items
// that failed (traced, the others exported all the same).
int32_t ProcessExportMedia(const std::string& Dir, const TStringList& AItems, TuComponent* ModuleParent);
// The sub-folder of "/Medias/" an item goes to ("/Medias/Audio/" ...).
std::string ExportMediaSubFolder(const std::string& AFileName);

} // namespace tarvo
