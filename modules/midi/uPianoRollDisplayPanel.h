#pragma once
// TuPianoRollDisplayPanel: the piano-roll module's small panel on the patch's
// control panel. It draws the events of the selected pattern between "start
// pos" and "end pos" with a play cursor; a double click shows or hides the
// editor and a dropped MIDI file ("mid", "midi") loads into the selected
// pattern while the module's drop switch is on.
//
// Threads: main thread; the module's block sets the cursor (setCursorPos).
#include "engine/modules/uCursorPanel.h"

namespace tarvo {

class TpgMIDI_Piano_Roll;

class TuPianoRollDisplayPanel : public TuCursorPanel {
  public:
    TuPianoRollDisplayPanel(TpgMIDI_Piano_Roll* AModule, float L, float T, float W, float H);
    std::string ClassName() const override { return "TuPianoRollDisplayPanel"; }
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    // The tool bar's previous, next and list buttons.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Loads a dropped file into the editor's selected pattern; false when it is refused.
    bool DropFile(const std::string& AFileName);

    TpgMIDI_Piano_Roll* Owner;
    TAlphaColor EventsColor = 0;
};

} // namespace tarvo
