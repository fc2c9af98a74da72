#pragma once
// TuListboxEditorPanel: edits the items of a list box as lines of text, in a
// memo over the list box with four buttons: apply, cancel, load and save a
// text file. The list box holds at most one (ListBoxEditor); closing it in
// any way frees it. While the user types, opening a control's settings does
// nothing, so that the inspector never replaces the panel being typed in.
// Main thread only.
#include <cstdint>
#include <memory>

#include "controls/panels/uPanel.h"

namespace tarvo {

class TMemo;
class TuButton;
class TuListBox;

class TuListboxEditorPanel : public TuPanel {
  public:
    static constexpr intptr_t idApply = 242, idCancel = 243, idOpen = 244, idSave = 245;

    // CreatePanel: hidden buttons, no caption, header or border.
    TuListboxEditorPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuListboxEditorPanel() override;

    // Showing fills the memo with the items; hiding ends the typing.
    void SetVisible(bool v) override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    void FillMemo();
    // The memo's lines become the items (empty lines included), the comma-text
    // target follows, the owner hears code 0, and the editor closes.
    void Apply();
    void HideEdit();
    void LoadFromFile();
    void SaveToFile();

    TuButton *btnOK = nullptr, *btnCancel = nullptr, *BtnOpen = nullptr, *BtnSave = nullptr;
    std::unique_ptr<TMemo> Memo;
    TuListBox* ListboxToEdit = nullptr;
    int32_t CurrentTextPos = 0;
};

// True while the user types in a list editor.
bool ListEditorEditing();
// Opens the editor of AList's items inside it (the list box's EditValue);
// the one already open stays.
TuListboxEditorPanel* EditListBoxItems(TuListBox& AList, int32_t ATextPos);

} // namespace tarvo
