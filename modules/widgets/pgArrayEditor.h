#pragma once
// The array editor modules: the data array editor (746), a grid of number
// cells whose values form the "array" inlet and outlet, and the string array
// editor (768), a grid of text cells whose texts form the "comma text". Both
// give the cells line after line (element = line x columns + column), take
// the numbers of lines and columns, output a cursor line, column or cell and
// the last clicked cell, follow the scrollers, colour and caption the grid,
// and save and load their content as a comma-separated text file. The data
// editor is also the base of the matrix modules.
//
// Threads: "cursor position" calls back directly on the thread that set it
// (its outlet follows at once, the grid on the main thread); everything else
// runs on the main thread. The array is read by the patch's processing: every
// rebuild (reset, randomize, sizes, presets, files, exclusive mode) holds the
// patch lock.
#include <string>
#include <vector>

#include "engine/modules/uModuleWithCtrl.h"
#include "modules/widgets/pgArrayEditorPanel.h"

namespace tarvo {

class TuButton;
class TuListBox;
class TuSwitch;

// Callback ids of the array editors' controls.
enum : intptr_t {
    idArrayValues = 3815,
    idHeadersCaptions = 3817,
    idPrecision = 3818,
    idCellsCaptions = 3819,
    idCursor = 3820,
    idColorModes = 3821,
    idSaveToFile = 44806,
    idLoadFromFile = 44807,
    idScrollerV = 44808,
    idScrollerH = 44809,
    idNbLines = 61066,
    idNbColumns = 61067,
    idApplyGridCursor = 61068 // posted: the grid takes the cursor on the main thread
};

class TpgPanel_Array_Editor_Data : public TuModuleWithCtrl, public TArrayEditorHost {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;

    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Randomize() override;
    void doReset() override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;

    virtual void ResetCells();
    virtual void ApplyValuesToCells();
    void doSaveToFile();
    void doLoadFromFile();
    virtual void ApplyPrecision();
    virtual void CreateEditorPanel();
    virtual void CreateArrayValues();
    virtual void NbLinesChanged();
    virtual void NbColumnsChanged();
    // Fills "cursor out"; returns the wrapped cursor position.
    virtual int32_t FillCursorOut();
    virtual void ApplyCellsCaptions() {}
    // The maxima from the creation query, within what the module can hold.
    virtual void QuerySizes(int32_t& ALines, int32_t& AColumns);

    // TArrayEditorHost
    void setLastClickedIndexes(int32_t ALine, int32_t AColumn) override;
    void SetScrollerV(float APos) override;
    void SetScrollerH(float APos) override;
    void ApplyExclusiveMode(int32_t, int32_t) override {}
    void getValuesFromControlPanel() override;
    void LockHost() override { LockPatch(); }
    void unLockHost() override { unLockPatch(); }

    TuArrayEditorPanel* Grid() const;
    // "nb lines" and "nb columns" as integers.
    int32_t L() const;
    int32_t C() const;
    void ApplySize();
    void ApplyHeaders();
    void ApplyColorModes();
    void ApplyCursor();
    void ScrollerVChanged();
    void ScrollerHChanged();
    void UpdateFileFilter();
    // The file's lines as written by doSaveToFile, and read back.
    std::vector<std::string> FileLines();
    void ReadFileLines(const std::vector<std::string>& ALines);
    float ResetValueAt(int32_t k) const;

    TuFader *ArrayValues = nullptr, *nbColumns = nullptr, *nbLines = nullptr;
    int32_t nbColumnsMax = 2, nbLinesMax = 8;
    TuFader *cellsCaption = nullptr, *LineHeadersCaption = nullptr, *ColumnHeadersCaption = nullptr;
    TuFader *clickedIndex = nullptr, *clickedLine = nullptr, *clickedColumn = nullptr;
    TuListBox* Precision = nullptr;
    TuFader *ResetValue = nullptr, *RandomizeCoverage = nullptr;
    TuButton *SaveToFile = nullptr, *LoadFromFile = nullptr;
    TuSwitch *SaveWithHeaders = nullptr, *LoadFromFileDone = nullptr;
    TuFader* FileExtension = nullptr;
    std::string Extension, Filter;
    TuFader *ScrollerV = nullptr, *ScrollerH = nullptr;
    TuListBox *LineHeadersColorModeCB = nullptr, *ColumnHeadersColorModeCB = nullptr,
              *CellsColorModeCB = nullptr;
    TuFader *cursorPos = nullptr, *cursorOut = nullptr;
    TuListBox* cursorModeCB = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;
    // The file chosen in the save or open panel; empty when cancelled.
    std::string AskFileName(bool ASave);
    void WriteFile(const std::string& AFileName);
    bool IsString() const { return FIsString; }
    bool FIsString = false;
};

class TpgPanel_Array_Editor_String : public TpgPanel_Array_Editor_Data {
  public:
    using TpgPanel_Array_Editor_Data::TpgPanel_Array_Editor_Data;
    void onQuery() override;
    void CreateControls() override;
    void doReset() override;
    void ResetCells() override;
    void ApplyValuesToCells() override;
    void ApplyPrecision() override {}
    void CreateEditorPanel() override;
    void CreateArrayValues() override;
    void NbLinesChanged() override;
    void NbColumnsChanged() override;
    int32_t FillCursorOut() override;
    void getValuesFromControlPanel() override;
    // The captions of the first L x C cells, line by line, as the text.
    void TextFromCells(int32_t ALines, int32_t AColumns);
};

} // namespace tarvo
