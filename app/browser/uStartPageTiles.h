#pragma once
// The tiles of the start page. A workspace tile (TuScreenShotPanel) is a
// picture and a caption button standing for one workspace file, or for a
// text given in its place (the page's link and command tiles); it hands every
// click to the callback it was made with, through the asynchronous queue, and
// knows nothing of what a click means. A recent tile can be dragged into the
// recycle bin, which takes the entry off the recent list and moves no file.
//
// Threads: main thread only. Lifetime: owned by the column they are made in.
#include <string>

#include "controls/panels/uPanel.h"
#include "controls/standard/uButton.h"

namespace tarvo {

struct TAddonElement;
class TuCaption;
class TuListBox;

// The caption part and the picture part of a tile.
class TuStartPageImageButton : public TuButton {
  public:
    using TuButton::TuButton;
    // Only the recent list changes (the main window's start page).
    void ProcessSendToTrash(TuControlBase* ACtrl) override;
    std::string fileName;
};

class TuScreenShotPanel : public TuPanel {
  public:
    using TuPanel::TuPanel;
    static TuScreenShotPanel* CreateScreenShotPanel(TuComponent* AOwner, const std::string& FileName,
                                                    const std::string& defaultImage,
                                                    const TCallBackProc& ACallBackProc, intptr_t ACallbackID,
                                                    bool ACanSendToTrash, bool ASetHint);
    TuStartPageImageButton* CaptionButton = nullptr;
    TuStartPageImageButton* Image = nullptr;
    // The picture the tile shows.
    std::string PictureFile;
};

// An add-on tile: picture, name, author and category, and the description;
// pressed, it offers to download the add-on through the add-on manager.
class TuAddonPanel : public TuPanel {
  public:
    using TuPanel::TuPanel;
    // AAddon's localImageFileName is its picture.
    static TuAddonPanel* CreateAddonPanel(TuComponent* AOwner, const std::string& ADescriptionFilename,
                                          const TAddonElement& AAddon, intptr_t ACallBackID);
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    TuCaption* LabelName = nullptr;
    TuCaption* LabelByAndCategory = nullptr;
    TuListBox* LBDescription = nullptr;
    TuPanel* Image = nullptr;
    std::string DescriptionFileName;
};

// The caption of a tile for a file name or a text: without the folder part
// and without the extension ("/a/b/My Show.wkp" -> "My Show").
std::string TileCaption(const std::string& AFileName);
// The tile size s (setup "startpage items size", 25 to 100, 35 when unset).
float StartPageItemSize();

} // namespace tarvo
