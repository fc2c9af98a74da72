#pragma once
// TuControlPanel: a patch's face in the workspace. It holds the visible
// controls of the patch's modules (the modules place their panels on it),
// carries the patch's name, tool bar and commands, sizes itself to its
// content and can be reduced to a thumbnail.
//
// The patch creates it, keeps it as its control panel and frees it with
// itself: the panel never outlives the patch. Caption and enable state are
// the patch's: setting them here sets them on the patch (which saves them),
// and the patch keeps the panel in step when they are loaded.
//
// Commands that delete or move the patch reach the rack (or container)
// through the "main" queue, never by a direct call from the panel's own
// callback, so the panel may be freed by the command it forwards.
//
// Threads: main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "controls/panels/uPanel.h"

namespace tarvo {

class TuPatch;

// Command ids of the control panel and of the patch behind it.
inline constexpr intptr_t idCpDeletePatch = 57330, idCpDuplicatePatch = 57332, idCpCopyPatch = 57333,
                          idCpPastePatch = 57334, idCpClearAllWires = 974802, idCpClearPatch = 4080,
                          idCpOpenPatch = 4081, idCpSavePatch = 4082, idCpSavePatchAs = 4083,
                          idCpReloadPatch = 4084, idCpExportPatch = 4085;

class TuControlPanel : public TuPanel {
  public:
    // Sizes (32-bit floats, as the layout computes them).
    static constexpr float TipMinWidth = 114, TipMinHeight = 100, ContentMinSize = 20, ThumbnailWidth = 110,
                           ClearedWidth = 160, ControlsTopMargin = 2, ControlsGap = 4;

    // Without AShown the panel starts hidden: its look and its tool bar are
    // made when it is first shown.
    TuControlPanel(TuComponent* AOwner, float L, float T, float W, float H, bool AShown = true);
    ~TuControlPanel() override;

    // The owning patch (PatchParent), null once it is gone.
    TuPatch* Patch() const;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Locking always applies; unlocking only while the resize grip is enabled.
    void SetLocked(bool V) override;
    // Replaces the characters a name may not hold by spaces, trims, and names
    // the patch the same.
    void SetCaption(const std::string& C) override;
    std::string GetCaption() const override;
    std::string GetTarvoObjectCaption() const override;
    void Reduce() override;
    void Enlarge() override;
    void SetEnabled(bool V) override;
    void ResetScale(bool recursif) override;
    void Randomize() override;
    void doReset() override;
    void SetQuickColor(TAlphaColor C) override;
    // The header's colour; the workspace's grid, which shows it, realigns.
    void SetHeaderColor(TAlphaColor C) override;
    void SetGlobalColor(TAlphaColor C, int32_t RecursiveIndex) override;
    void ProcessSendToTrash(TuControlBase* ACtrl) override;
    void CreateSettings() override;
    void CreateCommands() override;
    void ShowInfo() override;
    std::string GetFileName() const override;
    bool CanShowCommentText() const override;
    void doAutoResize(bool AScroll) override;
    std::string GetInfoFileName() const override;
    void TestAndCreateCtrl() override;

    // Pastes the clipboard patch into a new patch of the same rack.
    void PastePatch();
    // Posts the command to the panel's parent (devices panel, rack or
    // container); false when there is none.
    bool DoPanelParentCallBack(intptr_t AId);
    // Back to the empty look (the patch removes its modules itself); with
    // ACaption also the caption "patch".
    void Clear(bool ACaption = true);
    // Where a new control goes: below the lowest visible control.
    float GetControlPanelBestYPos() const;
    // The thumbnail shown while reduced (owned; null otherwise).
    TuPanel* reducedScreenShot = nullptr;

    // Filled by the main form: the devices panel that device patches hand
    // their commands to (null when there is none).
    static inline std::function<TuComponent*()> DevicesPanel;

    // The name with the characters a patch name may not hold replaced by
    // spaces, and the ends trimmed of characters up to U+0020.
    static std::string CleanCaption(const std::string& C);

    // Whether a control of the patch shows on the panel.
    bool HoldsControls() const;
    // The smallest size: a tip's while it shows no control, its content's otherwise.
    void UpdateMinSize();
    // Folded, it is as wide as its thumbnail, which is narrower than a tip.
    void Minimize() override;
    void Maximize() override;
    // Its own lines, saved with its patch (its tool bar loads once the modules that add to it are made).
    void LoadOwnLines(TuMemIniFile& AIniFile, const std::string& AName);

  private:
    bool ShownControl(const TuComponent* AComp) const;
    // The workspace's rack container refreshes the racks' device lists; with
    // APatch it also binds the strip items that bear that device's name.
    void RefreshDevicesLists(TuPatch* APatch);
    // The tool bar a panel that is not reduced shows.
    TToolBarSet StandardToolBarSet() const;
};

} // namespace tarvo
