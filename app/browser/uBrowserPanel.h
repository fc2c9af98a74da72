#pragma once
// TuBrowserPanelBase: files in tabs. Each tab of the settings inspector it is
// built on holds a search line, a reset button, sometimes a line of its own,
// and a panel that holds one file tree. One description panel, owned here, is
// shared by the trees that describe their files. TuBrowserPanelTarvo is the
// application's browser with its eight fixed tabs (library, modules, sounds,
// MIDI, plug-ins, add-ons, fixtures, videos), each tab's root 1 being its
// favourites folder below "/Contents/Config/BrowserFavorite".
//
// Threads: main thread only; searches run on the trees' scan workers.
#include <array>
#include <cstdint>
#include <string>

#include "app/settings/panSettings.h"

namespace tarvo {

class TuFileTreeViewPanel;
class TuFileTreeViewDescriptionPanel;

inline constexpr int32_t BrowserTabCount = 8;
inline constexpr intptr_t idBrowserSearch = 64592;
inline constexpr intptr_t idBrowserReset = 64560; // + slot 1..8
inline constexpr intptr_t idBrowserRescanPlugins = 64598;
inline constexpr intptr_t idBrowserAddonsManager = 1033323;

struct TBrowserTab {
    TuPanel* panel = nullptr;
    std::string searchFilter;
    TuFileTreeViewPanel* treeView = nullptr;
    std::string Name;      // the settings tab
    std::string SavedName; // of the panel line
    bool Search = true;
    bool present() const { return treeView != nullptr; }
};

class TuBrowserPanelBase : public TuSettings_Panel {
  public:
    TuBrowserPanelBase(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuBrowserPanelBase() override;

    // Builds (or, with AName empty, removes) slot AIndex 1..8; the texts are
    // comma texts, roots beyond 12 ignored.
    void CreateTab(int32_t AIndex, const std::string& AName, const std::string& AFilters,
                   const std::string& ARootsTitles, const std::string& ARoots, bool ADescription,
                   bool ASearch);
    // Searches the shown tab with its search text.
    void ApplyFilter();
    void ResetTab(int32_t Aindex);
    void ResetAll();
    void RescanVisible();
    void StopAllScan();
    void processKeyDown(int32_t AKey);
    // The slot the shown settings tab stands for (0 when none).
    int32_t ShownSlot() const;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetVisible(bool V) override;
    void CreateSettings() override;

    TuFileTreeViewDescriptionPanel* Description_Panel = nullptr;
    std::array<TBrowserTab, BrowserTabCount> Tabs;

  protected:
    // A tab's own line between the reset button and its panel.
    virtual void AddOwnLine(int32_t /*ASlot*/, int32_t /*ATab*/) {}
    TuFileTreeViewPanel* MakeSlot(int32_t AIndex, const std::string& AName, float AHeight);
};

class TuBrowserPanelTarvo : public TuBrowserPanelBase {
  public:
    // ALeftOut: the tabs left out (bit n - 1 for slot n), those of the modes
    // switched off (LeftOutTabs) unless told.
    TuBrowserPanelTarvo(TuComponent* AOwner, float L, float T, float W, float H, uint32_t ALeftOut = LeftOutTabs());
    static uint32_t LeftOutTabs();
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

  protected:
    void AddOwnLine(int32_t ASlot, int32_t ATab) override;
};

} // namespace tarvo
