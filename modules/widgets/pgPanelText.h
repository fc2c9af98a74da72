#pragma once
// The text panel module (79): a block of text on the patch's panel. The text
// arrives as a comma text on "comma text", one item a line; "string out"
// gives the same items as one multi-line string. The panel (TuPanelText) is a
// headerless module panel whose comment text is what it shows; with "overlay"
// on it lies over other controls, transparent, and takes no mouse input.
// Threads: "color" and "font color" call back directly on the thread that set
// them and are applied on the main thread; everything else runs there.
#include <string>

#include "engine/modules/uModulePanel.h"
#include "engine/modules/uModuleWithCtrl.h"

namespace tarvo {

class TuFader;
class TuSwitch;

// The settings line "text editor" of the module.
inline constexpr intptr_t idTextEditorLine = 0x876A;
inline constexpr intptr_t idTextOverlay = 0xFA01;

class TuPanelText : public TuModulePanel {
  public:
    // CreatePanel: an empty tool bar, children clipped.
    TuPanelText(TuComponent* AOwner, float L, float T, float W, float H);
    std::string ClassName() const override { return "TuPanelText"; }
    // A panel's caption is its text: split at commas into the shown lines.
    void SetCaption(const std::string& C) override;
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    void CreateSettings() override;
    bool CanShowCommentText() const override;
    // The view takes mouse input (false while the module's "overlay" is on).
    bool TakesMouse() const;
};

class TpgPanel_Text : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void CreateSettings() override;
    void CreateControls() override;
    void EditSettingsCallBackProcModule() override;
    TuPanelText* TextPanel() const;
    // "string out" := the items of "comma text" joined by line breaks.
    void UpdateStringOut();

    TuFader *stringOut = nullptr, *commaText = nullptr, *BackgroundColor = nullptr, *FontColor = nullptr;
    std::string NonTranslatedText;
    TuSwitch* Overlay = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    void ApplyColors();
};

} // namespace tarvo
