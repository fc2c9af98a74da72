#pragma once
// TpgPatch_Info_Editor (609, "Info Editor"): a patch's documentation page, a
// Markdown text with attached images kept in the patch. The first one of a
// patch registers with it and switches on the info button of the patch's
// control panel; a further one is a passive duplicate. The page is shown in
// the program's page window; the text is edited in a floating editor window
// (TuInfo_Editor_panel) with a fixed-width font, an image list filled by
// dropping files, and a preview. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/panels/uMarkdown.h"
#include "controls/panels/uPanel.h"
#include "engine/modules/uModule.h"

namespace tarvo {

class TModuleTypeTable;
class TMemo;
class TuButton;
class TuListBox;
class TuModuleOwner;
class TpgPatch_Info_Editor;

inline constexpr int32_t InfoEditorModuleNum = 609;
inline constexpr intptr_t idInfoShow = 64001, idInfoEdit = 64002;
inline constexpr intptr_t idInfoOk = 0xAF01, idInfoCancel = 0xAF02, idInfoPreview = 0xAF03;

class TuInfo_Editor_panel : public TuPanel {
  public:
    TuInfo_Editor_panel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuInfo_Editor_panel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Shows the window editing the comma text at AInfoToEdit.
    void EditInfo(std::string* AInfoToEdit);
    void processOk();
    void doOnDropImages();

    // The editor's lines as comma text, and set from comma text.
    std::string EditedText() const;
    void SetEditedText(const std::string& ACommaText);

    TuPanel *PanelTop = nullptr, *PanelBottom = nullptr;
    std::unique_ptr<TMemo> Editor;
    TuButton *OkBtn = nullptr, *CancelBtn = nullptr, *PreviewBtn = nullptr;
    std::string* InfoToEdit = nullptr;
    TuListBox* images = nullptr;

  private:
    void PlaceEditor();
    std::string FPendingText; // the text while no editor window exists
};

class TpgPatch_Info_Editor : public TuModule {
  public:
    TpgPatch_Info_Editor(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract);
    ~TpgPatch_Info_Editor() override;

    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void doDblClick() override { doEditInfo(); }
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    // The module's patch; for a sub-patch's inner patch, only while the
    // module that made it still holds it, else null.
    TuModuleOwner* GetOwnerPatch();

    void doShowInfo();
    void doEditInfo();
    // The images follow the names of the list (files that exist are read again).
    void ImageListChanged(const std::vector<std::string>& ANames);
    int32_t FindImageIndex(const std::string& AFn) const;

    bool duplicated = false;
    std::string info;
    TuInfo_Editor_panel* InfoEditor = nullptr;
    std::vector<TInfoImage> ImagesList;

  private:
    void SetInfoButton(bool AOn);
    TuModuleOwner* FRegisteredIn = nullptr;
    bool FInnerPatch = false; // registered in a sub-patch's inner patch: no info button
    bool InInnerPatch();
};

// The registered info module of a patch, else none.
TpgPatch_Info_Editor* InfoEditorModuleOf(TuModuleOwner* APatch);
// Registers the info module (609) and shows patches' info pages through it.
void RegisterInfoEditorModule(TModuleTypeTable& Table);

} // namespace tarvo
