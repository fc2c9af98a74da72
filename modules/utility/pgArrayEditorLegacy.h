#pragma once
// The SysEx editor base and the legacy array editor built on it.
#include <string>
#include <vector>

#include "modules/operators/pgOperators.h"
#include "modules/operators/uTextGrid.h"

namespace tarvo {

class TuButton;
class TuPanel;

class TpgMIDI_Sysex_Editor : public TuModule {
  public:
    using TuModule::TuModule;
    void onQuery() override;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void Process() override;
    // "sysex" and "out" resized to "size".
    void SetSize();
    // The typed cells into the array.
    virtual void GetFromForm();
    // The editor's cells from the array, shown in the grid when it exists.
    void FillEditor();
    virtual void FillForm() { FillEditor(); }
    // The grid of the settings page, made the first time the settings show
    // (main thread), and the cells shown in it (posted there from elsewhere).
    void CreateStringGrid();
    void ShowCells();
    virtual std::string GridRowLabel(int32_t ARow) const { return std::to_string(ARow); }
    // "show editor": the grid from now on, in the settings inspector when there is one.
    void OpenEditor();
    // The number of grid rows for the creation answer.
    virtual int32_t CalcMaxQuerySize(int32_t Answer) const { return Answer; }
    // The array under "LEN" and "VAL", and back (false when the file holds none).
    static void SaveArray(TuMemIniFile& AIniFile, const std::string& nam, const TEVT& A);
    static bool LoadArray(TuMemIniFile& AIniFile, const std::string& nam, TEVT& A);

    int32_t maxsize = 32;
    TuButton *send = nullptr, *showForm = nullptr;
    TuFader *size = nullptr, *SysEx = nullptr, *SysExOut = nullptr;
    std::string FormatString;
    bool isInteger = true;
    // The editor grid's value column, one text a cell.
    std::vector<std::string> Cells;
    bool EditorShown = false;
    TuPanel* EditorPanel = nullptr;
    TuTextGrid StringGrid;
    static constexpr intptr_t idGridCellEdited = 0xE100, idGridRefresh = 0xE101;
    // The message last sent or loaded, which is what is saved.
    TEVT LastSent;
};

class TpgArray_Editor_Legacy : public TpgMIDI_Sysex_Editor {
  public:
    using TpgMIDI_Sysex_Editor::TpgMIDI_Sysex_Editor;
    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void GetFromForm() override;
};

} // namespace tarvo
