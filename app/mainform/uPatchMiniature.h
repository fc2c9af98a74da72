#pragma once
// TuPatchMiniature: one patch of a rack as the rack container shows it, a
// small panel between the rack's strips with the patch's caption and its
// modules and wires drawn to scale. A double click, or its command "Edit the
// patch" in the command menu, opens the patch in the patch editor (and closes
// the editor when it shows that patch already). The rack owns the patch; the miniature only shows it and
// goes when the patch leaves the rack. Main thread only.
#include <functional>

#include "controls/panels/uPanel.h"

namespace tarvo {

class TuPatch;

class TuPatchMiniature : public TuPanel {
  public:
    TuPatchMiniature(TuComponent* AOwner, TuPatch* APatch);
    TuPatch* Patch() const { return FPatch; }
    // The height the miniature takes for its width.
    static constexpr float MiniatureHeight = 70;
    // Set by the container: opens the patch for editing.
    std::function<void(TuPatch*)> OnOpen;

    static constexpr intptr_t idEditPatch = 0xFABD0E1;
    void CreateCommands() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

  private:
    TuPatch* FPatch;
};

void InstallPatchMiniatureVisual();

} // namespace tarvo
