#pragma once
// TuTrashPanel: the application's recycle bin. Files the program replaces or
// the user throws away are moved, not deleted, into the trash folder
// (uFileGetTrashFolder()): each into a sub-folder named after the file
// ("Song.wkp/"), under a name that begins with the date and time of the move
// ("2026-12-18-06-22-33-backup.wkp"), so that names sort by the time of the
// move. The panel lists them, gives one back into a folder the user chooses,
// empties the bin, and keeps at most trashSize files: the purge deletes the
// oldest moves beyond that number (or beyond TrashMaxBytes) and nothing else. Controls and snapshot
// buttons dropped on it send themselves to the trash.
//
// Threads: main thread only. The save protocol's trash service may run on any
// thread that saves; it only moves a file and takes no lock of the panel.
#include <functional>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"
#include "controls/visual/uPanelVisual.h"

namespace tarvo {

class TuListBox;

inline constexpr intptr_t idEmptyRecycleBin = 64993;
inline constexpr intptr_t idRestoreFromTrash = 64994;

// What the trash panel asks of the browser; an empty entry skips the step.
struct TTrashServices {
    std::function<void()> RescanBrowser;
    // A drag of a browser item: true when AData is one (the browser then
    // decides alone), with AAccepted saying whether the trash takes it; on
    // ADrop the browser removes what it accepted.
    std::function<bool(const TDragObject& AData, bool ADrop, bool& AAccepted)> BrowserItem;
};
TTrashServices& TrashServices();

// Moves AFileName into the trash under APrefix: afterwards it no longer exists
// under its old name. A second move of the same file within one second keeps
// both copies (the later one takes a distinct name that sorts after the
// first). AContent, when given, is a second name of the file's old content,
// moved in its place. The bin is trimmed after the move. False when the file
// could not be moved (it then stays where it was).
bool MoveFileToTrash(const std::string& APrefix, const std::string& AFileName,
                     const std::string& AContent = {});

class TuTrashPanel : public TuPanel {
  public:
    TuTrashPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuTrashPanel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void CreateSettings() override;
    void TestAndCreateCtrl() override;

    // Moves a file into the trash and flashes the panel.
    void SendFileToTrash(const std::string& APrefix, const std::string& Afilename,
                         const std::string& AContent = {});
    // The purge: empty sub-folders go, then the oldest moves beyond trashSize
    // files or the bin's size bound.
    void EffaceSurplus();
    // Deletes every file of the trash (after the user agreed), then purges.
    void EmptyTrash();
    // The trashed files the list shows, newest first.
    std::vector<std::string> TrashedFiles() const;
    // Lists the trash again.
    void Rescan();
    // Gives trashed file AIndex of TrashedFiles back into AFolder under its
    // original name (a distinct one when that name is taken there); the path
    // it now has, empty when it could not be moved.
    std::string RestoreFile(int32_t AIndex, const std::string& AFolder);
    // A drop on the panel: a control sends itself to the trash (later, from
    // the "main" queue); a file is moved to the trash after the user agreed.
    void DropControl(TuControlBase* ACtrl);
    void DropFile(const std::string& AFileName);

    TuPanel* TreeViewPanel = nullptr;
    TuListBox* tvTrash = nullptr;
    int32_t trashSize = 1000;

  private:
    void doOnEditSetting(TuComponent* Sender);
    std::vector<std::string> FListed; // what tvTrash shows, by item
};

class TuTrashPanelVisual : public TuPanelVisual {
  public:
    explicit TuTrashPanelVisual(TuTrashPanel& APanel) : TuPanelVisual(APanel), Trash(&APanel) {}
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    TuTrashPanel* Trash;
};

} // namespace tarvo
