#pragma once
// TuGlobalListBoxPanel: the one pop-up list that every combo box opens. A
// press on a combo box with items frees the previous pop-up and opens a new
// one next to it: a panel drawn over the form holding one list box filled and
// styled from the combo box, placed and sized by SetPanelBounds. Releasing on
// a row (or a double click, or the wheel over a short list) applies that row
// to the combo box, queued for the next quantize point when the combo box
// quantizes and the transport runs, and hides the pop-up at once. Left alone,
// the pop-up hides itself 20 s after the mouse left it (a one-second timer
// checks); it stays while the mouse rests on it. Hovering a row whose text is
// longer than 20 characters shows the whole text in the drag hint. A press on
// any other control hides it too. One pop-up at a time for all combo boxes.
//
// The pop-up knows its combo box by its identity stamp only and closes when the combo box's
// visual goes (the combo box hidden or freed): a choice never reaches a combo
// box that is gone. Main thread only; times are the visuals' clock
// (VisualNowMs).
#include <cstdint>
#include <memory>

#include "controls/panels/uPanel.h"

namespace tarvo {

class TuListBox;
class TuListBoxVisual;
class TUiTimer;

// How long a pop-up left alone stays, and how long while the mouse is on it.
inline constexpr double ListOverlayCloseMs = 20000;
inline constexpr double ListOverlayHoldMs = 100000000;
// Hovered rows longer than this show in the drag hint.
inline constexpr size_t ListOverlayHintChars = 20;

class TuGlobalListBoxPanel : public TuPanel {
  public:
    // CreatePanel: not editable, outside reorganisation, kept on top; the
    // list at (0, 0) of the panel's size, without border or selection frame.
    TuGlobalListBoxPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuGlobalListBoxPanel() override;

    // Places the panel at (srcLeft, srcTop) / zoom, srcWidth × Ascale / zoom
    // wide and Ascale × nbItemToDisp × (itemHeight + 2) + 4 high, moved back
    // inside its parent; its list takes the size and rows itemHeight ×
    // Ascale high. Clears Aborted.
    void SetPanelBounds(float srcLeft, float srcTop, float srcWidth, float itemHeight, float Ascale,
                        int32_t nbItemToDisp);
    // Makes the closing timer when missing (1 s, enabled) and closes 20 s from now.
    void UpdateTimer();
    // The timer's check: past NextCloseTime, or after a choice, the timer is
    // freed and the panel hidden (it stays until the next opening frees it).
    void TimerTick();
    // The row under Y shown in the drag hint when its text is long.
    void ShowItemHint(float Y);
    bool HasTimer() const { return timer != nullptr; }

    // The combo box that opened the pop-up while it is alive, else null.
    TuListBox* Target() const;
    // Its visual while it has a live one, else null.
    TuListBoxVisual* TargetVisual() const;

    double NextCloseTime = 0; // VisualNowMs
    std::unique_ptr<TUiTimer> timer;
    TuListBox* LB = nullptr; // the rows shown
    int64_t TargetID = 0;    // the identity stamp of the combo box that opened it
    bool Aborted = false;    // a choice was taken

    // The list's visual events lead here (bound once the visual exists).
    void BindListEvents();

  private:
    std::unique_ptr<TUiTimer> FRetiredTimer;
    bool FMouseInside = false;
};

// The pop-up while it exists, else null.
TuGlobalListBoxPanel* ComboPopup();
// Opens the pop-up for the combo box shown by ACombo.
void OpenComboPopup(TuListBoxVisual& ACombo);
// Applies the pop-up's row to its combo box (when that is still shown) and
// hides the pop-up.
void ComboPopupChoice();
// Hides the pop-up when it belongs to the combo box AComboID.
void CloseComboPopupOf(int64_t AComboID);
// Closes the open pop-up list, choosing nothing (Escape); false when none is open.
bool CloseOpenComboPopup();

} // namespace tarvo
