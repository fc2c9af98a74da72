#pragma once
// TuPatchMainPanel: the patch editor panel. It hosts the view of one patch at
// a time (the patch's TuPatchVisual, which exists while the patch is shown),
// follows the patch it is asked to show, saves its own state in the
// application state's "PATCHMAIN" section, and asks for the password of a
// protected patch before it shows it.
//
// The password last accepted opens other patches locked with the same one
// during this run. It is kept only in memory, masked, and never written to a
// file, a setting or a trace.
//
// The editor is a panel of the window aligned to the right of the racks: its
// header carries the shown patch's name and its tool bar (close), and the
// patch's view fills the rest, below the header.
//
// Main thread only.
#include <memory>
#include <string>

#include "controls/panels/uPanel.h"
#include "controls/visual/uSplitter.h"

namespace tarvo {

class TuMemIniFile;
class TuPatch;
class TuPatchVisual;

inline constexpr const char* PatchMainSection = "PATCHMAIN";

class TuPatchMainPanel : public TuPanel {
  public:
    // CreatePanel.
    TuPatchMainPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuPatchMainPanel() override;

    // Shows APatch in the editor, the patch shown before hidden. A protected
    // patch is shown only once its password is given. False when it is not shown.
    bool ShowItem(TuPatch* APatch);
    // Hides the patch shown; the editor then shows none.
    void HideItem();
    // The patch shown, null when none (or when it went).
    TuPatch* CurrentPatch() const;
    // The view of the patch shown.
    TuPatchVisual* View() const;

    // Hidden, the editor hides the patch it shows; shown again, it shows it again.
    void SetVisible(bool v) override;
    // The shown patch's name, the editor's own caption when none is shown.
    std::string GetCaption() const override;
    // The patch's view follows the panel's size.
    void DoOnResize() override;
    // The room the patch's view takes: the panel below its header.
    TRectF PatchArea() const;
    // The bar at the editor's left edge that the user drags to change its
    // width; shown with the editor, none before the editor was first shown.
    TuSplitter* Splitter() const;

    void SaveState(TuMemIniFile& AIni) { SaveData(AIni, PatchMainSection); }
    void LoadState(TuMemIniFile& AIni) { LoadData(AIni, PatchMainSection); }

    // Forgets the password accepted last (tests; a user logging off).
    static void ForgetLastPassword();

  private:
    // True when the patch may be shown (no lock, or the password was given).
    bool PasswordGiven(TuPatch& APatch);
    void PlacePatch();
    TuPatch* FCurrentPatch = nullptr;
    // The bar left of the editor.
    TuSplitterFollower FSplitter{TAlignLayout::Right, 100};
};

} // namespace tarvo
