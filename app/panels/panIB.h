#pragma once
// TuIBPanel: the interface builder of a workspace, a performance screen onto
// which the controls set "also visible in IB" are lifted while it shows. A
// control is in one place at a time: inside while the interface builder owns
// it, at home (its patch's control panel, a rack, a module panel) otherwise;
// each place keeps the geometry it last had there in the control's Memo
// fields. Controls set to "if patch ON" ("if rack is ON" for racks) come and
// go with their patch's (rack's) running state.
//
// The list does not own the controls; a control being destroyed leaves it
// (through the control services' IBAddOrRemove) and CleanList drops any that
// went otherwise.
//
// Threads: main thread only. The running test reads the engine block counter
// without a lock: a stale value only delays a show or hide to the next check.
#include <cstdint>
#include <vector>

#include "controls/panels/uPanel.h"

namespace tarvo {

class TuIBPanel : public TuPanel {
  public:
    // The workspace's own message asking for VerifyPatchesOrRackON.
    static constexpr intptr_t idVerifyIBVisibility = 0xFABD09E;
    // A saved left or top of this value was never set.
    static constexpr float NeverPlaced = 32345;

    TuIBPanel(TuComponent* AOwner, TuControlBase* AWorkspace);
    ~TuIBPanel() override;

    // The interface builder of a workspace, null when it has none.
    static TuIBPanel* Of(const TuControlBase* AWorkspace);

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Shown, the listed controls that are ready come in; hidden, they go home.
    void SetVisible(bool V) override;
    // Always stored hidden.
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void CreateSettings() override;
    void CreateCommands() override;
    bool CanShowCommentText() const override;
    void DoOnResize() override;
    void doReorganize(bool AForce) override;
    using TuPanel::doReorganize;

    void MemorizeShow();
    void MemorizeHide();
    void MemorizeShowOne(TuControlBase* AControl);
    void MemorizeHideOne(TuControlBase* AControl);
    // Drops destroyed controls and those that may no longer join.
    void CleanList();
    bool IsEmpty() const;
    void AddOrRemove(TuControlBase* AControl, bool AAdd);
    void VerifyPatchesOrRackON();
    bool ReadyToShow(TuControlBase* AControl) const;
    void CanBeAlsoVisibleInIBChanged();
    // Minimised panels first, then the others, each in list order.
    void ReorderChilds();

    const std::vector<TuControlBase*>& IBControls() const { return FIBControls; }

  private:
    TuControlBase* FWorkspace;
    std::vector<TuControlBase*> FIBControls;
};

// Fills the control services' interface-builder hooks (once).
void InstallInterfaceBuilderServices();

} // namespace tarvo
