/*
 * Shows the laser player's current preview inside its panel, forwards the tool bar buttons to the
 * player and accepts dropped laser files and lists. The panel handles messages and creates its
 * visual, which does the drawing and the drag and drop. Both reach the player through the module
 * parent, and the visual checks for a null player before using it.
 */
#include "modules/laser/uPlayerILDAPanel.h"

#include "controls/panels/uPanel.h"
#include "controls/standard/uListbox.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uHintManager.h"
#include "core/files/uFiles.h"
#include "modules/filelists/uFileCollection.h"
#include "modules/laser/pgLaserPlayer.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {
constexpr int32_t PreviewSize = 200;
}

void TuPlayerILDAPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0) {
        // The player's "previous", "next" and "show list".
        if (WParam == idToolBarPrevious) doCallBackParent(2596, 0, qtMain);
        if (WParam == idToolBarNext) doCallBackParent(2595, 0, qtMain);
        if (WParam == idToolBarList) doCallBackParent(9966255, 0, qtMain);
    }
    // The base class gets every message, including the button clicks already forwarded.
    TuModulePanel::CallBack(Sender, Msg, WParam, LParam);
}

// Repeated calls are harmless: a visual is made only when there is none yet and a visual factory
// exists.
void TuPlayerILDAPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuPlayerILDAPanelVisual(*this));
}

// Null when the parent is not a laser player, so callers must test the result.
TpgLaser_Player_ILDA* TuPlayerILDAPanel::Player() const {
    return dynamic_cast<TpgLaser_Player_ILDA*>(FModuleParent);
}

// The pixel buffer and the bitmap share PreviewSize; DrawBasics passes that same size for both, so
// they must change together.
TuPlayerILDAPanelVisual::TuPlayerILDAPanelVisual(TuPlayerILDAPanel& APanel)
    : TuPanelVisual(APanel), FPanel(APanel), DisplayedImage(new TuBitMap(PreviewSize, PreviewSize)),
      FPixels(size_t(PreviewSize) * PreviewSize) {}

TuPlayerILDAPanelVisual::~TuPlayerILDAPanelVisual() {
    delete DisplayedImage;
}

void TuPlayerILDAPanelVisual::DrawBasics(TCanvas& Canvas) {
    // The base class paints first, so the preview lies on top of the panel's background.
    TuPanelVisual::DrawBasics(Canvas);
    TpgLaser_Player_ILDA* player = FPanel.Player();
    if (FPanel.GetMinimizedProp() || !player) return;
    DrawLaserFrame(player->PreviewFrame(), FPixels.data(), PreviewSize, PreviewSize);
    if (!PixelsToBitmap(FPixels.data(), DisplayedImage, PreviewSize, PreviewSize)) return;
    const float b = FPanel.GetBorderWidth();
    // The border is left free at the sides and bottom, the caption at the top. A 300 x 250 panel
    // with border 2 and caption 20 gives (2, 20) to (298, 248), so the square preview is stretched
    // to fit.
    const TRectF dst(b, FPanel.GetRealCaptionHeight(), FPanel.FWidth - b, FPanel.GetHeight() - b);
    if (dst.Width() < 1 || dst.Height() < 1) return;
    Canvas.DrawBitmap(*DisplayedImage, DisplayedImage->BoundsF(), dst, FPanel.FCurrentOpacity);
}

bool TuPlayerILDAPanelVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data,
                                               const TPointF& Point) {
    std::string name;
    if (GetDragObjectFileName(Data, name)) {
        const std::string ext = uFileGetExt(name);
        if (ext == "ild" || ext == "ilda") {
            SetDragHintText(this, "draghint_add_to_list", true);
            return true;
        }
        if (ext == "list") {
            SetDragHintText(this, "draghint_add_list_to_list", true);
            return true;
        }
    }
    return TuPanelVisual::doAcceptDragOver(Sender, Data, Point);
}

void TuPlayerILDAPanelVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    TpgLaser_Player_ILDA* player = FPanel.Player();
    std::string name;
    // The player is tested before its list is touched, and name is filled only by the last test.
    // Drops without a file name go to the base class.
    if (!player || !player->FilesList || !GetDragObjectFileName(Data, name)) {
        TuPanelVisual::doOnDragDrop(Sender, Data, Point);
        return;
    }
    try {
        // A list is loaded into the list display and the player is then synchronised with it; any
        // other file name is added as a single entry.
        if (uFileGetExt(name) == "list") {
            player->FilesList->ListDisplay->LoadList(name);
            player->SyncAndSelectLastFile();
        } else {
            player->AddFileToList(name, true);
        }
    } catch (const std::exception&) {
        // A list that cannot be read adds nothing.
    }
    // Reached after a caught exception too, so a failed load does not leave the panel marked as
    // dragged over.
    SetIsDragedOver(false);
}

} // namespace tarvo
