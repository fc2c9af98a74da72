#pragma once
// A settings editor's table: two columns of text cells under a title row, on
// a panel the module shows in its settings. The cells are made and freed on
// the main thread; once connected, an edited cell calls its owner's CallBack
// with the grid's id.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

class TuComponent;
class TuFader;
class TuPanel;

struct TuTextGrid {
    static constexpr float RowHeight = 19;
    // Rows of cells below the two titles (cell i of a column captioned its
    // prefix and i); column 0 editable or not. The panel grows to hold them,
    // and to at least AMinHeight.
    void Build(TuPanel* APanel, const std::string& ATitle0, const std::string& ATitle1,
               const std::string& APrefix0, const std::string& APrefix1, int32_t ARows, bool AEditable0,
               float AMinHeight);
    // From now on an edited cell calls AOwner's CallBack with AEditedId.
    void Connect(TuComponent* AOwner, intptr_t AEditedId);
    void Free();
    bool Empty() const { return Column0.empty(); }
    // Sets a row's texts (rows past the grid are ignored).
    void SetRow(int32_t ARow, const std::string& A0, const std::string& A1);
    std::string Text(int32_t AColumn, int32_t ARow) const;
    // The cells' new texts shown.
    void Repaint();

    TuPanel* Panel = nullptr;
    std::vector<TuFader*> Column0, Column1;
    TuFader *Header0 = nullptr, *Header1 = nullptr;
};

} // namespace tarvo
