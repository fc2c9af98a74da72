/*
 * Builds a two-column table out of text faders placed on a panel that the caller supplies. Build
 * makes the cells without callbacks, Connect then routes their edits to an owner, and SetRow and
 * Text write and read them by row. The grid deletes its cells in Free but leaves the panel alone.
 */
#include "modules/operators/uTextGrid.h"

#include <algorithm>
#include <utility>

#include "controls/panels/uPanel.h"
#include "controls/standard/uFader.h"

namespace tarvo {

// Frees the previous cells first, so it can be called again; the new cells then need a new
// Connect. A null panel leaves the grid empty.
void TuTextGrid::Build(TuPanel* APanel, const std::string& ATitle0, const std::string& ATitle1,
                       const std::string& APrefix0, const std::string& APrefix1, int32_t ARows, bool AEditable0,
                       float AMinHeight) {
    Free();
    Panel = APanel;
    if (!Panel) return;
    // A panel 200 wide gives cells of 85, with the second column starting at 95.
    const float w = Panel->GetWidth() / 2 - 15;
    auto cell = [&](const std::string& Capt, float L, float T, bool Editable) {
        TuFader* c = TuFader::CreateTextField(Panel, Capt, "", L, T);
        c->SetParent(Panel);
        c->SetWidth(w);
        c->SetHeight(RowHeight - 1);
        c->SetEditEnabled(Editable);
        c->CallBackProc = {};
        c->DirectCallBackProc = {};
        c->CallBackID = -1;
        return c;
    };
    Header0 = cell(ATitle0, 5, 0, false);
    Header0->EVT->SetText(ATitle0);
    Header1 = cell(ATitle1, 10 + w, 0, false);
    Header1->EVT->SetText(ATitle1);
    for (int32_t i = 0; i < std::max(ARows, 0); ++i) {
        const float top = RowHeight * float(i + 1);
        Column0.push_back(cell(APrefix0 + std::to_string(i), 5, top, AEditable0));
        Column1.push_back(cell(APrefix1 + std::to_string(i), 10 + w, top, true));
    }
    // One row more than ARows, for the titles: 3 rows need 19 * 4 = 76.
    Panel->SetHeight(std::max(AMinHeight, RowHeight * float(std::max(ARows, 0) + 1)));
    Panel->SetVisible(true);
}

// Reaches only cells that exist now, so it must follow Build. The titles are left unconnected.
void TuTextGrid::Connect(TuComponent* AOwner, intptr_t AEditedId) {
    for (auto* col : {&Column0, &Column1})
        for (TuFader* f : *col) {
            f->CallBackProc = MakeCallBack<&TuComponent::CallBack>(AOwner);
            f->CallBackID = AEditedId;
        }
}

// Clearing the lists and nulling the titles makes a second call harmless.
void TuTextGrid::Free() {
    for (auto* col : {&Column0, &Column1}) {
        for (TuFader* c : *col)
            delete c;
        col->clear();
    }
    delete std::exchange(Header0, nullptr);
    delete std::exchange(Header1, nullptr);
}

// Checking Column0 covers both columns, since Build fills them in pairs.
void TuTextGrid::SetRow(int32_t ARow, const std::string& A0, const std::string& A1) {
    if (ARow < 0 || size_t(ARow) >= Column0.size()) return;
    Column0[size_t(ARow)]->EVT->SetText(A0);
    Column1[size_t(ARow)]->EVT->SetText(A1);
    Column0[size_t(ARow)]->NeedUpdate = LongBoolTrue;
    Column1[size_t(ARow)]->NeedUpdate = LongBoolTrue;
}

// Any column other than 0 reads the second one; a row outside the grid gives an empty string.
std::string TuTextGrid::Text(int32_t AColumn, int32_t ARow) const {
    const std::vector<TuFader*>& col = AColumn == 0 ? Column0 : Column1;
    return ARow >= 0 && size_t(ARow) < col.size() ? col[size_t(ARow)]->EVT->GetText() : std::string();
}

void TuTextGrid::Repaint() {
    if (Panel) Panel->uFullPaint();
}

} // namespace tarvo
