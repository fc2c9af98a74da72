#pragma once
// TuPlayListPanel: an ordered list of workspace files stepped through during
// a show. The previous and next buttons, a double click on an entry or a
// command from another computer open an entry into the main workspace, a
// grid's action into the grid's workspace; the entry opened last is the
// current line. An entry whose file is missing is
// painted red and keeps its place. The list is saved with the application
// state ("PLAYLIST") and exported to and imported from ".playlist" files.
//
// Threads: main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"

namespace tarvo {

class TuButton;
class TuPlayListPanel;
class TuWorkspace_panel;

inline constexpr intptr_t idPlayListSaveAs = 57332;
inline constexpr intptr_t idPlayListOpen = 57333;
inline constexpr intptr_t idPlayListClear = 57334;
inline constexpr intptr_t idPlayListPrevious = 65296;
inline constexpr intptr_t idPlayListNext = 65297;
inline constexpr const char* PlayListFilter = "Playlist files (*.playlist)| *.playlist";

class TuItemPlayListPanel : public TuPanel {
  public:
    TuItemPlayListPanel(TuPlayListPanel* AOwner, const std::string& AFileName);
    // "n : name": the 1-based position and the file name without folder and extension.
    std::string GetCaption() const override;
    void ProcessSendToTrash(TuControlBase* ACtrl) override;
    // A double click opens the entry.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    std::string FileName;

  private:
    TuPlayListPanel* FList = nullptr;
};

class TuPlayListPanel : public TuPanel {
  public:
    TuPlayListPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuPlayListPanel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateSettings() override;
    void CreateCommands() override;
    bool CanShowCommentText() const override;
    void SetVisible(bool V) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName) override;

    void AddItem(const std::string& AName);
    void Remove(const std::string& AName);
    // Every entry goes (asks first unless ANoPrompt); the current line stays.
    void ClearAll(bool ANoPrompt);
    // The first entry shown as AName or, failing that, whose file is AName; -1.
    int32_t IndexOf(const std::string& AName) const;
    std::string GetNextCaption(const std::string& AName) const;
    bool IsEmpty() const { return Items.empty(); }
    void MoveBefore(TuItemPlayListPanel* ASrc, TuItemPlayListPanel* ATarg);
    // Places and colours the entries: red when the file is missing, lit for
    // the current line.
    void ReorderChilds();
    // Opens the entry CurrentLine + AIncr, wrapping around at both ends,
    // into ATarget (null: the main workspace).
    void ProcessPreviousNext(int32_t AIncr, bool AAskForConfirmation, TuWorkspace_panel* ATarget = nullptr);
    // Opens entry AN (AN at or past the end opens the first; below 0 nothing).
    void ProcessGoto(int32_t AN, bool AAskForConfirmation, TuWorkspace_panel* ATarget = nullptr);
    // A goto sent by another computer ("UPLAYLIST$index"): obeyed only from an
    // allowed peer and never while a document loads or saves. True when obeyed.
    bool ProcessNetworkGoto(const std::string& AArguments, bool AFromAllowedPeer);
    // A double-clicked entry: opened, made current, and told to the others.
    void OpenEntry(TuItemPlayListPanel* AItem);
    void Open();
    void SaveAs();
    void OpenName(const std::string& AFileName);
    bool SaveName(const std::string& AFileName);

    // Set by the main form: opens a workspace file into ATarget, the main
    // workspace when null (ANoPrompt: without asking); true when opened.
    std::function<bool(TuWorkspace_panel* ATarget, const std::string& AFileName, bool ANoPrompt)>
        OpenWorkspace;
    // Set by the instance network when it runs: tells the others the index.
    std::function<void(int32_t AIndex)> SendPlaylistInfo;

    int32_t CurrentLine = -1;
    std::vector<TuItemPlayListPanel*> Items; // play order, owned as children
    TuButton *Previous = nullptr, *Next = nullptr;
    TuLineSeparator* LineSep1 = nullptr;
    TLongBool AskForConfirmation = LongBoolTrue;

  private:
    bool OpenIndex(int32_t AIndex, bool AAskForConfirmation, TuWorkspace_panel* ATarget);
    bool FClearing = false;
};

} // namespace tarvo
