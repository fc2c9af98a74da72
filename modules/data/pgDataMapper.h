#pragma once
// The mapper values module: a lookup table of `mappingsize` rows (asked at
// creation) from input values to output values; an input that matches no row
// passes unchanged or is dropped. The table lives in two hidden array inlets
// and is saved under "VALIN-i" and "VALOUT-i"; the settings show it as a
// two-column grid of text cells, built each time the settings open.
//
// Threads: the computation runs in direct callbacks under TModuleEditGuard;
// the grid is built, read and refreshed on the main thread only.
#include <vector>

#include "modules/data/pgData.h"
#include "modules/operators/uTextGrid.h"

namespace tarvo {

class TuPanel;

class TpgData_Scaling_Mapper_Values : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idGridCellEdited = 0xE000;
    // Posted to the main thread when a wire changes the table elsewhere.
    static constexpr intptr_t idGridRefresh = 0xE001;
    ~TpgData_Scaling_Mapper_Values() override;
    void onQuery() override;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    // "out" from "in" through the table.
    void Compute();
    // The grid: rebuilt from the table, read back into it (main thread).
    void BuildGrid();
    void RefreshGrid();
    void ReadGrid();
    bool GridShown() const;

    TuFader *Input = nullptr, *Output = nullptr, *InValues = nullptr, *OutValues = nullptr;
    int32_t mappingsize = 32;
    TuButton* showForm = nullptr;
    TuSwitch* deleteNotFound = nullptr;
    TuPanel* EditorPanel = nullptr;
    // The grid's two columns of cells (row order), and their captions.
    TuTextGrid Grid;
    std::vector<TuFader*>&StringColumn0 = Grid.Column0, &StringColumn1 = Grid.Column1;

  private:
    void FreeGrid();
};

// A grid cell's text as a number: "," or "." as the decimal separator, 0 when
// it is not a number.
float GridCellNumber(const std::string& Text);

} // namespace tarvo
