#pragma once
// The image panel module (174): a picture file on the patch's panel, the
// first user background image of a headerless module panel (how it is fitted
// is a background setting of the panel). The module takes the file name on
// an inlet, resolves a missing file, decides whether the picture is stored
// with the patch, and copies it into an export folder with the patch's media.
// A name that comes from the data flow never opens the locate dialog: a file
// that is not found there is traced. Main thread.
#include <string>

#include "engine/modules/uModulePanel.h"
#include "engine/modules/uModuleWithCtrl.h"

namespace tarvo {

class TuFader;
class TuSwitch;

class TuImagePanel : public TuModulePanel {
  public:
    using TuModulePanel::TuModulePanel;
    std::string ClassName() const override { return "TuImagePanel"; }
    // A picture chosen in the panel's design settings becomes the module's file name.
    void EditSettingsCallBackProc() override;
};

class TpgPanel_Image : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void CreateControls() override;
    void ExportMedia(const std::string& Dir) override;
    TuImagePanel* ImagePanel() const;
    // The panel shows the picture of "file name" (none when it is empty or
    // not found). AMayAsk: a document is being loaded, so the missing-file
    // search may ask the user.
    void LoadImage(bool AMayAsk);

    TuFader* BitMapFileName = nullptr;
    TuSwitch* StoreImageInPatch = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    // The file of "file name", expanded and searched for; empty when missing.
    std::string ResolvedFileName(bool AMayAsk);
};

} // namespace tarvo
