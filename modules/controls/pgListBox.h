#pragma once
// The list modules: a combo box (68), a list box (177) and a list of buttons
// (212). The selected index is the value; the module also publishes the
// selected text, the items as comma text and their number, and lets a patch
// edit the items (add, insert, delete, move, clear, scroll, previous, next).
//
// Threads: a change of the items (inlets, the "edition" setting, the list's
// own editor) happens on the main thread under the module's edit guard, so a
// block never reads the items while they change and the painting thread never
// reads items another thread writes; an item edit asked from a patch or rack
// thread is posted to the main thread. The selection follows the value rule of
// TuDisplayControl.
#include <cstdint>
#include <string>

#include "modules/controls/pgDisplayControl.h"

namespace tarvo {

class TuButton;
class TuSwitch;
class TuListBox;

// Callback ids of the list modules' own inlets and setting.
enum TListInletId : intptr_t {
    idListText = 3,
    idListCommaText = 4,
    idListPrevious = 5,
    idListNext = 6,
    idListAddItem = 2801,
    idListDeleteItem = 2802,
    idListScrollUp = 2803,
    idListScrollDown = 2804,
    idListInsertItem = 2805,
    idListMoveUp = 2806,
    idListMoveDown = 2807,
    idListEdition = 34666,
    idListAutoSelectOnDrop = 6578110
};

class TpgControl_Combobox : public TuDisplayControl {
  public:
    using TuDisplayControl::TuDisplayControl;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    void CreateSettings() override;
    void CreateControls() override;
    void ExportMedia(const std::string& Dir) override;
    void ArrowUpKey() override;
    void ArrowDownKey() override;

    TuListBox* List() const;
    // The shown text of the selection ("" without one).
    std::string DisplayText() const;

    TuFader* Text = nullptr;
    TuButton *Previous = nullptr, *Next = nullptr;
    std::string StrCommaText; // the items as edited in the settings, variables unexpanded; saved as "LIST"
    TuFader* nbElements = nullptr;
    TuFader* itemToAdd = nullptr;
    TuButton *insertItem = nullptr, *addItem = nullptr, *deleteItem = nullptr;
    TuButton *scrollUp = nullptr, *scrollDown = nullptr, *moveUp = nullptr, *moveDown = nullptr;
    TuSwitch* AutoSelectDropSwitch = nullptr;
    TuFader* CommaText = nullptr;

  protected:
    // Whether the list is shown as a column (the editing inlets exist).
    virtual bool HasEditingInlets() const { return false; }
    void ForgetControl(const TuFader* AControl) override;
    // "comma text", "num elements" and "text" after the items changed.
    void RefreshOutlets();
    void ShowText();
    // "previous" or "next" from the chosen item, then "text".
    void StepItem(bool ANext);
    void SetOutletText(TuFader* AOutlet, const std::string& AText);
};

class TpgControl_Listbox : public TpgControl_Combobox {
  public:
    using TpgControl_Combobox::TpgControl_Combobox;
    void CreateControls() override;

  protected:
    bool HasEditingInlets() const override { return true; }
};

class TpgControl_ListBox_Buttons : public TpgControl_Listbox {
  public:
    using TpgControl_Listbox::TpgControl_Listbox;
    void CreateControls() override;
};

} // namespace tarvo
