#pragma once
// TuMixerPanel: a workspace's mixer. A row of narrow strips (TuItemMixerPanel)
// of two kinds: a rack item mirrors the input gain, output gain with its VU
// meters, on/off, mute and solo of a rack's first strips (each pair of
// controls set together through the faders' PendingParam), and a VCA item is
// the one fader of a VCA group in use anywhere, whose value becomes the
// coefficient of every control of that group. The mixer holds no audio path
// of its own; the workspace saves it in the section "MIXER".
//
// Threads: main thread only. The audio threads read only what this writes
// indirectly: the strip controls' values and the members' VCACoeff.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/base/uRemoteLine.h"
#include "controls/panels/uPanel.h"

namespace tarvo {

class TuFader;
class TuSwitch;
class TuRack;
class TuRackGainFader;
class TuRackOnOffSwitch;
class TuWorkspace_panel;
class TuMixerPanel;

inline constexpr intptr_t idMixerClear = 57334;
inline constexpr intptr_t idMixerItemDelete = 57334;
inline constexpr intptr_t idMixerVCAFader = 57335;
inline constexpr intptr_t idMixerOnOff = 27617161;
inline constexpr intptr_t idMixerMute = 61269;
inline constexpr intptr_t idMixerSolo = 61270;

class TuItemMixerPanel : public TuPanel {
  public:
    // A rack item (CreateMixerItemPanelForRack).
    TuItemMixerPanel(TuMixerPanel* AOwner, TuRack* ARack);
    // A VCA item (CreateMixerItemPanelForVCA).
    TuItemMixerPanel(TuMixerPanel* AOwner, const std::string& AVCA, TVCAType AVCAType);
    ~TuItemMixerPanel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    std::string GetCaption() const override;
    void ProcessSendToTrash(TuControlBase* ACtrl) override;
    void CreateCommands() override;
    // Pairs the item's controls with the rack's strips (rack items only).
    void SetRack(TuRack* ARack);
    bool IsVCA() const { return VCAFader != nullptr; }
    // The rack while it is alive, else null.
    TuRack* LiveRack() const;
    void RefreshVumeters();
    struct TRemoteRow {
        TuControlBase* C;
        const char* Key;
    };
    std::array<TRemoteRow, 5> RemoteRows() const;
    void SaveRemote(TuMemIniFile& AIniFile, const std::string& ASection);
    void LoadRemote(TuMemIniFile& AIniFile, const std::string& ASection);

    TuRackGainFader *MainGainIn = nullptr, *MainGainOut = nullptr;
    TuFader* VCAFader = nullptr;
    TuSwitch *Solo = nullptr, *Mute = nullptr;
    TuRackOnOffSwitch* Onoff = nullptr;
    std::string VCA;
    TVCAType VCAType = tvcatDecibel;
    TuRack* Rack = nullptr;

  private:
    void SetUpItem();
    TuMixerPanel* FMixer = nullptr;
};

class TuMixerPanel : public TuPanel {
  public:
    TuMixerPanel(TuComponent* AOwner, TuWorkspace_panel* AWorkspace, float L, float T, float W, float H);
    ~TuMixerPanel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateCommands() override;
    bool CanShowCommentText() const override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName) override;

    // A rack item for the workspace's rack of that id; false when the rack
    // has one already (with a warning) or no such rack exists.
    bool AddItem(int64_t ARackId);
    void Remove(int64_t AId);
    // Every rack item goes (asks first unless ANoPrompt); VCA items stay.
    void ClearAll(bool ANoPrompt);
    // The item whose own id is AId, else the one whose rack's id is AId; -1.
    int32_t IndexOf(int64_t AId) const;
    // The dragged item ATarg takes the place of ASrc.
    void MoveBefore(TuItemMixerPanel* ASrc, TuItemMixerPanel* ATarg);
    // Lays the items out in list order (items of racks gone are dropped).
    void ReorderChilds();
    // True when it shows items, whose meters it refreshed.
    bool RefreshVumeters();
    // The VCA items follow the VCA list: one per group name in use.
    void ApplyVCAChanges();
    bool VCAmixerItemExists(const std::string& AName) const;
    // The VCA fader's value of the last item of that name; 1 when none.
    float GetVCAmixerItemValue(const std::string& AName) const;
    // Called by an item's destructor.
    void Forget(TuItemMixerPanel* AItem);
    // The items of these racks go, before the racks do (the workspace's OnRacksGoing).
    void LetGoOf(const std::vector<TuRack*>& ARacks);

    // Set by the main window: its rack container shows that rack alone
    // (a double click on the rack's item).
    std::function<void(TuRack*)> OnShowRackAlone;

    TuWorkspace_panel* Workspace() const { return FWorkspace; }
    std::vector<TuItemMixerPanel*> Items; // display order, owned as children

  private:
    // Takes the items AGoes picks out of the list and frees them; how many went.
    size_t FreeItemsIf(const std::function<bool(const TuItemMixerPanel*)>& AGoes);
    TuWorkspace_panel* FWorkspace = nullptr;
    bool FClearing = false;
};

// Installs the VCA services of the controls (the VCA list and the mixers);
// the mixer of a workspace is found through the workspace. Main thread.
void InstallVCAServices();

} // namespace tarvo
