#pragma once
// TuStart_Page_Panel: the page that fills the main window while no workspace
// is shown. Side by side: a left menu of application commands, the playlist's
// workspaces, the recent workspaces, a product column (new and open workspace,
// manual, video channel, tutorials, forum, downloads, demos, templates), a
// column of add-ons, and a large picture carrying the version text. An
// installation with a deployment folder ("/Contents/Deploy/") holding
// workspaces shows only those, one column per folder, and an optional logo.
//
// Every click is decided by the identifier of the tile or control alone:
// recent 1..17, templates 2730.., deployed 3003.., playlist 3276.., demos
// 3549.., tutorials 3822.., each list capped at its block of 273 so that no
// list runs into the next block. Addresses open through the desktop's opener,
// http and https only.
//
// Threads: main thread only. Tiles and the page's controls deliver through the
// queues, so an action that frees the page (opening a workspace) never runs
// inside one of its own controls' events.
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"

namespace tarvo {

class TuButton;
class TuSwitch;
class TuMenuLeftPanel;
class TuTrashPanel;
class TuScreenShotPanel;
class TuAddonPanel;

inline constexpr int32_t StartPageBlock = 273;
inline constexpr intptr_t idStartTemplates = 2730, idStartDeploy = 3003, idStartPlaylist = 3276,
                          idStartDemos = 3549, idStartTutorials = 3822;
inline constexpr intptr_t idStartTrash = 45049, idStartHelp = 65318, idStartOpen = 1047761,
                          idStartForum = 1048563, idStartShowWorkspace = 1048566, idStartPicture = 1048568,
                          idStartDownloads = 1048569, idStartEmpty = 1048570, idStartVideo = 1048571,
                          idStartAddons = 1048572, idStartManual = 1048573;

// The four addresses of the link tiles (settings; empty: the tile does nothing).
struct TStartPageLinks {
    std::string Forum, Downloads, Manual, Video;
};
TStartPageLinks& StartPageLinks();

class TuStart_Page_Panel : public TuPanel {
  public:
    TuStart_Page_Panel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuStart_Page_Panel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void doReorganize(bool AForce) override;
    void DoOnResize() override;

    void BuiltRecentFiles();
    // A recent tile dropped into the recycle bin: the entry leaves the list and the file.
    void doClearRecent(const std::string& AFileName);
    void BuiltImagesList();
    void ScanImagesList(const std::string& AFolder);
    void SetImageName(const std::string& nam);
    void NextImage();
    void SetCurrentVersionInfo();
    // The add-on column: the manager tile, up to 3 featured (rank 5) and then
    // ordinary add-ons not yet downloaded, 6 in all, from the downloaded
    // descriptions; hidden without the service or with 6 descriptions or fewer.
    void BuiltAddonsList();
    TuPanel* CreateNewDeployPanel(const std::string& ACaption);

    TuMenuLeftPanel* MenuLeft = nullptr;
    TuButton *nothingButton2 = nullptr, *ShowSetupButton = nullptr, *ShowDevicesBtn = nullptr,
             *DesignButton = nullptr, *BrowserButton = nullptr, *FullScreenBtn = nullptr,
             *QuitButton = nullptr;
    TuSwitch* HelpModeSwitch = nullptr;
    TuTrashPanel* TrashPanel = nullptr;
    std::string WkpImagesDefault;
    TuPanel *PlayListPanel = nullptr, *MainPanel = nullptr, *RecentPanel = nullptr, *DemosPanel = nullptr,
            *AddonsPanel = nullptr;
    std::vector<TuScreenShotPanel*> PlayListItems, RecentItems, TemplateItems, DemoItems, DeployItems;
    std::vector<std::string> TemplatesList, DemosList, TutorialList, DeployGlobalList, ImagesList;
    std::vector<TuPanel*> DeployPanels;
    std::vector<std::string> AddonsList;
    TuScreenShotPanel* AddonManager = nullptr;
    std::vector<TuAddonPanel*> AddonsItems;
    TuScreenShotPanel *youtube = nullptr, *Downloads = nullptr, *Manual = nullptr, *GotoForum = nullptr,
                      *EmptyWorkspace = nullptr, *OpenWorkspace = nullptr;
    TuButton* MainImage = nullptr;
    std::string imageName;
    bool autoStretchImage = true;
    int32_t currentImageIndex = 0;
    bool deployvisible = false;

  private:
    void BuildDeployment();
    void BuildProductColumn();
    void BuildTemplates();
    void BuildPlaylist();
    void BuildPictureArea();
    void BuildLeftMenu();
    void ApplyKiosk();
    TuPanel* MakeColumn(const std::string& ACaption);
    TuScreenShotPanel* Tile(TuPanel* AColumn, const std::string& AFile, const std::string& APicture,
                            intptr_t AId, bool ATrash, bool AHint);
    void Act(intptr_t AId);
};

// The page the main window shows now, or null.
TuStart_Page_Panel* TheStartPage();
// A deployment column's caption: the folder name without the text up to and
// including its first "-", trimmed.
std::string DeployColumnCaption(const std::string& AFolderName);
// Opens an http or https address with the desktop's opener; false for any
// other address (nothing runs).
bool OpenWebAddress(const std::string& AUrl);

} // namespace tarvo
