#pragma once
// The combo boxes' pop-up list: pressing a combo box with items frees the
// previous pop-up and opens a new one under it, a panel holding a list box
// filled and styled from the combo box; releasing on a row (or a double click,
// or the wheel over a short list) applies that row to the combo box, queued
// for the next quantize point when the combo box quantizes and the transport
// runs, and hides the pop-up. A press on any other control hides it too. One
// pop-up at a time for all combo boxes.
//
// The pop-up knows its combo box by its identity stamp only and closes when the combo box's
// visual goes (the combo box hidden or freed): a choice never reaches a combo
// box that is gone. Main thread only.
#include <cstdint>

#include "controls/panels/uPanel.h"

namespace tarvo {

class TuListBox;
class TuListBoxVisual;

class TuComboPopupPanel : public TuPanel {
  public:
    explicit TuComboPopupPanel(TuComponent* AOwner);
    ~TuComboPopupPanel() override;

    // The combo box that opened the pop-up while it is alive, else null.
    TuListBox* Target() const;
    // Its visual while it has a live one, else null.
    TuListBoxVisual* TargetVisual() const;

    TuListBox* LB = nullptr; // the rows shown
    int64_t TargetID = 0;    // the identity stamp of the combo box that opened it
    bool Aborted = false;    // a choice was taken
};

// The pop-up while it exists, else null.
TuComboPopupPanel* ComboPopup();
// Opens the pop-up for the combo box shown by ACombo.
void OpenComboPopup(TuListBoxVisual& ACombo);
// Applies the pop-up's row to its combo box (when that is still shown) and
// hides the pop-up.
void ComboPopupChoice();
// Hides the pop-up when it belongs to the combo box AComboID.
void CloseComboPopupOf(int64_t AComboID);

} // namespace tarvo
