#pragma once
// TuArrayEditorPanel: the grid of cells that the array editor and matrix
// modules show on their panel. Lines and columns of cells, an optional header
// cell at the start of every line and on top of every column; a cell is an
// on/off switch, a 0..1 fader, a number shown through a format, or a text.
// The grid lays itself out, scrolls, keeps a cursor, colours its cells from
// its module's colour arrays and reports every change to its module
// (idModulePanelChanged on the main queue), which reads the cells back. The
// module keeps the values; the grid holds the shown copy.
//
// Items[i][j]: [0][j] the header of column j, [i][0] the header of line i,
// [0][0] the corner, [i][j] (from 1) the cell of line i-1, column j-1, whose
// linear index in the module's arrays is (i-1) x columns + (j-1). The cell
// arrays are sized once for the maximum lines and columns; the current sizes
// never exceed them, and cells outside them keep their value and caption.
//
// Threads: main thread only (painting and layout come through the "graphic"
// queue). The module's per-block processing reads cell values without a lock:
// each value is one float written whole.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/modules/uModulePanel.h"

namespace tarvo {

class TuArrayEditorPanel;
class TuFader;

enum TItemType : int32_t { itSwitch = 0, itFader = 1, itData = 2, itString = 3 };
// The corner cell's kind: none of the others, never drawn.
inline constexpr int32_t itCorner = 2147483647;
enum TCursorMode : int32_t { tcrmLine = 0, tcrmColumn = 1, tcrmCell = 2 };
enum TCellsColorMode : uint8_t { tcmDisabled, tcmLine, tcmColumn, tcmCell };
enum THeadersColorMode : uint8_t { thmDisabled, thmEnabled };

// Callback ids of the grid's own messages.
inline constexpr intptr_t idArrayAdjustClientSize = 0xAFF1;
inline constexpr intptr_t idArrayEditCell = 0xFABD0E7; // LParam: linear index of the cell to edit

// What the grid needs of the module that owns it.
class TArrayEditorHost {
  public:
    virtual ~TArrayEditorHost() = default;
    TCellsColorMode CellsColorMode = tcmDisabled;
    THeadersColorMode LineHeadersColorMode = thmDisabled, ColumnHeadersColorMode = thmDisabled;
    TuFader *CellsColor = nullptr, *CellsBackColor = nullptr, *LineHeadersColor = nullptr,
            *ColumnHeadersColor = nullptr;
    // 1-based line and column of the clicked item, (-1, -1) for none.
    virtual void setLastClickedIndexes(int32_t ALine, int32_t AColumn) = 0;
    virtual void SetScrollerV(float APos) = 0;
    virtual void SetScrollerH(float APos) = 0;
    // 0-based; called under the patch lock just before a switch cell goes on.
    virtual void ApplyExclusiveMode(int32_t ALine, int32_t AColumn) = 0;
    virtual void getValuesFromControlPanel() = 0;
    virtual void LockHost() = 0;
    virtual void unLockHost() = 0;
};

struct TItem {
    TRectF R; // rectangle of the last paint
    TuArrayEditorPanel* Owner = nullptr;
    int32_t typ = itData; // a TItemType, or itCorner
    float value = 0;
    int32_t line = -1, column = -1; // 0-based; -1 for headers and the corner
    std::string FormatString = "%g";
    std::string caption;
    bool verticalCaption = false;
    float left = 0, top = 0, width = 0, height = 0;
    TAlphaColor fontColor = 0xFF000000;
    bool EditEnabled = false;
    bool visible = false;
    bool fontBold = false;
    float fontsizeFactor = 0.82f;
    float roundSize = 0;
    int32_t HAlignment = 0; // 0 centre, 1 left, 2 right

    // value := v; a number cell's caption follows. No notification.
    void SetValue(float v);
    // A number cell takes a readable number ('.' or ','), a text cell the
    // text; then the module is told.
    void SetTextValue(const std::string& AText);
    void ClearValue();
    // A fader cell moves by delta within 0..1; the module is told.
    void IncrementValue(float delta);
    // Number and text cells: the in-place editor opens over the cell.
    void EditValue();
    TAlphaColor GetBackColor() const;
    TAlphaColor GetForeColor() const;
    bool IsHeader() const { return line < 0 || column < 0; }
    void Notify();
};

class TuArrayEditorPanel : public TuModulePanel {
  public:
    // CreateArrayEditorPanel: Items sized (nbLines + 1) x (nbColumns + 1).
    TuArrayEditorPanel(TuComponent* AOwner, TArrayEditorHost* AHost, int32_t nbLines, int32_t nbColumns,
                       float L, float T, float W, float H, TItemType AKind);
    std::string ClassName() const override { return "TuArrayEditorPanel"; }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetWidth(float W) override;
    void SetHeight(float H) override;
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor C) override;
    void SetGlobalColor(TAlphaColor C, int32_t RecursiveIndex) override;
    void EditSettingsCallBackProc() override;
    void CreateSettings() override;
    void SetScrollPositionX(float V) override;
    float CalcContentWidth() override;
    float CalcContentWidthWithoutMargin() const;

    void SizeChanged();
    void setType(TItemType AKind);
    void setFormatString(const std::string& AFormat);
    void setHeaders(const std::string& ALines, const std::string& AColumns);
    void SetCellsCaptions(const std::string& ACommaText);
    void SetNbLines(int32_t n);
    void SetNbColumns(int32_t n);
    int32_t nbLines() const { return FnbLines; }
    int32_t nbColumns() const { return FnbColumns; }
    void SetCursorPosition(int32_t APos);
    int32_t CursorPosition() const { return FCursorPosition; }
    void ApplyLayouts();
    void ApplyVScroller();
    int32_t GetNblinVisible() const;
    void ScrollOneLine(bool ADown);
    // The first visible item (line order, then column order) whose rectangle
    // grown by ATolerance holds the point; null when none.
    TItem* GetSelectedItem(float X, float Y, bool AIncludeHeaders, float ATolerance);
    void ApplyExclusiveMode(int32_t ALine, int32_t AColumn);
    // The cell of 0-based line and column (null outside the maximum grid).
    TItem* Cell(int32_t ALine, int32_t AColumn);
    // Tab in the editor: the text to its cell, then the editor to the next
    // (or previous) cell.
    void TabFromEditor(bool ABackwards);
    int32_t CountHiddenColumns() const;

    TArrayEditorHost* Host = nullptr;
    TItemType typ = itData;
    int32_t FCursorPosition = -1;
    int32_t nbLinesInitial = 0, nbColumnsInitial = 0;
    TLongBool ShowLinesHeader = LongBoolTrue, ShowColumnsHeader = LongBoolTrue;
    float totalHeight = 0, ItemsHeight = 14, Margin = 4;
    TLongBool AdjustClientSize = 0;
    TAlphaColor MouseOverColor = 0;
    TLongBool MouseOverEffect = LongBoolTrue;
    TAlphaColor CursorColor = 0;
    int32_t FnbLines = 0, FnbColumns = 0;
    int32_t ItemsHAlignment = 0;
    TAlphaColor ItemsFontColor = 0, ItemsBackColor = 0, ItemsForeColor = 0;
    float ItemsFontSizeFactor = 0.82f, ItemsWidth = 50, ItemsRoundSize = 0;
    TLongBool ItemEditWithDblClick = 0;
    int32_t ItemsDrawMode = 0; // 0 squares, 1 circles
    int32_t LineHeaderHAlignment = 0;
    TAlphaColor LineHeaderFontColor = 0, LineHeaderBackColor = 0;
    float LineHeaderFontSizeFactor = 0.82f;
    TLongBool LineHeaderFontBold = 0;
    float LineHeaderWidth = 50, LineHeaderRoundSize = 0;
    int32_t ColumnHeaderHAlignment = 0;
    TAlphaColor ColumnHeaderFontColor = 0, ColumnHeaderBackColor = 0;
    float ColumnHeaderFontSizeFactor = 0.82f, ColumnHeaderHeight = 14, ColumnHeaderRoundSize = 0;
    TLongBool ColumnHeaderVerticalCaption = 0, ColumnHeaderFontBold = 0;
    TItem* CurrentEditedItem = nullptr;
    int32_t startVisibleLine = 0, startVisibleCol = 0;
    float LastLineVisibleX = -1, LastColumnVisibleY = -1;
    int32_t currentScrollerLine = 1;
    TCursorMode cursorMode = tcrmLine;
    std::vector<std::vector<TItem>> Items;

  private:
    void PostEditCell(const TItem& ATarget);
};

// The cell budget of one grid: the creation query allows 4096 x 4096, which
// the memory of this computer may not hold. Lines and columns are cut (columns
// first) so that the grid stays within it; true when anything was cut.
bool FitArrayEditorSize(int32_t& ALines, int32_t& AColumns);

} // namespace tarvo
