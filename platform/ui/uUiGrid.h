#pragma once
// A grid of text cells shown over a window, read-only: a header row of
// column titles, rows selected whole, a click on a title or on a cell, and a
// double click on a cell reported to the owner. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uUiTypes.h"

namespace tarvo {

class TForm;

class TStringGrid {
  public:
    explicit TStringGrid(TForm* AParent);
    ~TStringGrid();
    TStringGrid(const TStringGrid&) = delete;
    TStringGrid& operator=(const TStringGrid&) = delete;

    void SetColumns(const std::vector<std::string>& ATitles);
    int32_t ColumnCount() const;
    std::string ColumnTitle(int32_t ACol) const;
    // The rows, all at once (each row as many cells as there are columns;
    // missing cells are empty). The selected row stays when it still exists.
    void SetRows(const std::vector<std::vector<std::string>>& ARows);
    int32_t RowCount() const;
    std::string Cell(int32_t ACol, int32_t ARow) const;
    // -1 when no row is selected.
    int32_t SelectedRow() const;
    void SelectRow(int32_t ARow); // -1 selects none; a row is scrolled into view
    void SetBounds(const TRectF& R); // client coordinates of the parent window
    TRectF Bounds() const;
    void SetColumnWidth(int32_t ACol, float AWidth);
    void Show();
    void Hide();
    bool Visible() const;

    std::function<void(TStringGrid*, int32_t ACol)> OnHeaderClick;
    std::function<void(TStringGrid*, int32_t ACol, int32_t ARow)> OnCellClick;
    std::function<void(TStringGrid*, int32_t ACol, int32_t ARow)> OnCellDblClick;

    struct Impl;

  private:
    std::unique_ptr<Impl> FImpl;
};

} // namespace tarvo
