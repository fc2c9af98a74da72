// The start page: its columns, the deployment, recent, product, template and
// playlist lists, the picture area, the left menu, kiosk hiding, layout and
// clicks.
#include "app/browser/panStartPage.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include "app/browser/uAddonElement.h"
#include "app/browser/uAddonsManager.h"
#include "app/browser/uFileTreeScan.h"
#include "app/browser/uStartPageTiles.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uMainFormCommands.h"
#include "app/mainform/uMainFramePanels.h"
#include "app/panels/uPlayListPanel.h"
#include "app/settings/panTrash.h"
#include "controls/base/uImagePool.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/services/uOpenCommand.h"
#include "engine/structure/uWorkspace.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

// Set by the constructor and cleared by the destructor. Other code reaches it through
// TheStartPage, which also checks that the object is still live.
TuStart_Page_Panel* gStartPage = nullptr;

std::string Root() {
    return TarvoSettings.ApplicationPath;
}

// The ".wkp" files of a folder, sorted, at most one block of tiles.
std::vector<std::string> Workspaces(const std::string& AFolders, bool ARecursive) {
    // Sorting comes before the cut, so the files kept are the first by path and not whatever order
    // the disk gave. Of 300 files the last 27 are dropped, which keeps tile identifiers inside
    // their block of 273.
    std::vector<std::string> v = uFileFindFilesArray("*.wkp", AFolders, ARecursive);
    std::sort(v.begin(), v.end());
    if (v.size() > size_t(StartPageBlock)) v.resize(size_t(StartPageBlock));
    return v;
}

// Returns a number from 0 to n - 1, and 0 for n of 1 or less, because the distribution needs an
// upper bound that is not below its lower one. The generator is seeded once, on the first call.
int RandomBelow(int n) {
    static std::mt19937 gen{std::random_device{}()};
    return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(gen);
}

} // namespace

// One shared, writable record. The page reads it twice: while building, to decide which link tiles
// may show, and again at each click. An address filled in after the page was built therefore does
// not bring its hidden tile back.
TStartPageLinks& StartPageLinks() {
    static TStartPageLinks links;
    return links;
}

TuStart_Page_Panel* TheStartPage() {
    return gStartPage && IsLive(gStartPage) ? gStartPage : nullptr;
}

std::string DeployColumnCaption(const std::string& AFolderName) {
    std::string c = AFolderName;
    // Only the first "-" counts: "01 - Live Sets" gives "Live Sets", and "a-b-c" gives "b-c". A
    // name without "-" is kept whole, and one with nothing but blanks after it gives an empty
    // caption.
    if (const size_t p = c.find('-'); p != std::string::npos) c = c.substr(p + 1);
    const size_t a = c.find_first_not_of(" \t"), b = c.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : c.substr(a, b - a + 1);
}

bool OpenWebAddress(const std::string& AUrl) {
    const std::string u = LowerCaseASCII(AUrl);
    if (u.rfind("http://", 0) != 0 && u.rfind("https://", 0) != 0) return false;
    OpenCommand("open", AUrl, "");
    return true;
}

TuStart_Page_Panel::TuStart_Page_Panel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    // Registered before anything is built, so TheStartPage already finds the page while its own
    // construction is running.
    gStartPage = this;
    // Stands outside the try block, as does EndUpdate after it, so the pair stays balanced when a
    // build step throws. The page then keeps what was built up to that point, and the layout skips
    // the columns that are still null.
    BeginUpdate();
    try {
        ReorganizeMargin = 1;
        ReorganizeInterspaceV = 0;
        SetShowCaption(false);
        FVisible = 0;
        SetBackColor(Palette(clMainBack));
        SetShowBorder(false);
        FHelpKey = "start-page-panel";
        SetCaption(tarvo::Translate("caption_start_page"));
        HeaderHeight = 0;
        MenuLeft = new TuMenuLeftPanel(this, 0, 0, 120, 10);
        TraceLog("Menu Left created", false);
        PlayListPanel = MakeColumn(tarvo::Translate("caption_playlist"));
        RecentPanel = MakeColumn(tarvo::Translate("caption_recents"));
        DemosPanel = MakeColumn(tarvo::Translate("caption_tarvo"));
        AddonsPanel = MakeColumn("ADDONS");
        // Must be resolved before the first list is built, because the deployment, recent,
        // playlist, tutorial and demo tiles all take this picture.
        WkpImagesDefault = TuImagePool::ResolveImageFileName("wkp ico.png", this);
        // Runs before the other lists because it sets deployvisible, which decides whether the
        // product, template, recent, playlist and add-on contents are built at all. The empty
        // columns exist either way, so later steps can hide them without a null check.
        BuildDeployment();
        if (!deployvisible) BuildProductColumn();
        MainPanel = new TuPanel(this, 0, 0, 0, 0);
        MainPanel->SetBackColor(Palette(clMainBack));
        MainPanel->SetShowBorder(false);
        MainPanel->SetShowCaption(false);
        MainPanel->HeaderHeight = 0;
        MainPanel->SetSnapshotName("TARVO_STARTPAGE_IMAGE");
        MainPanel->SetVisible(true);
        if (!deployvisible) {
            BuildTemplates();
            BuiltRecentFiles();
            BuildPlaylist();
        }
        // Hidden by default: BuiltAddonsList returns early in several cases, and only its last
        // step can show the column.
        AddonsPanel->SetCanShow(false);
        if (!deployvisible && !KioskPolicy.ModeNoAddons.IsOn()) BuiltAddonsList();
        BuildPictureArea();
        BuildLeftMenu();
        // Has to follow BuildLeftMenu and the column builders, as it hides controls that they
        // create and overrides the visibility they set.
        ApplyKiosk();
        MenuLeft->SetVisible(true);
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "CreatePanel", e);
    }
    EndUpdate();
    doReorganize(true);
}

TuStart_Page_Panel::~TuStart_Page_Panel() {
    // Clears the pointer only if it still names this page. When a newer page has registered itself
    // before this one is destroyed, that newer one stays reachable.
    if (gStartPage == this) gStartPage = nullptr;
}

TuPanel* TuStart_Page_Panel::MakeColumn(const std::string& ACaption) {
    // The width of 200 must agree with the 200 that doReorganize reserves for a column, since the
    // layout moves a column and sets its height but never its width. The height of 0 lasts until
    // that first layout.
    auto* c = new TuPanel(this, 0, 0, 200, 0);
    c->SetCaption(ACaption);
    c->SetAutoReorganization(true);
    c->SetBackColor(Palette(clMoreLitePanelBack));
    c->SetCaptionFontColor(Palette(clFontLight));
    c->ReorganizeMargin = 4;
    c->ReorganizeInterspaceV = 4;
    c->SetShowBorder(true);
    c->SetBorderWidth(4);
    c->HeaderHeight = 22;
    c->SetShowCaption(true);
    c->CaptionHAlignment = 0;
    c->SetSnapshotName("TARVO_STARTPAGE_PANEL");
    c->SetVisible(true);
    return c;
}

TuScreenShotPanel* TuStart_Page_Panel::Tile(TuPanel* AColumn, const std::string& AFile,
                                            const std::string& APicture, intptr_t AId, bool ATrash,
                                            bool AHint) {
    // Tiles report to the page's CallBack with AId as their identifier, so AId must match the
    // block and list index that Act works out from it.
    return TuScreenShotPanel::CreateScreenShotPanel(
        AColumn, AFile, APicture, MakeCallBack<&TuStart_Page_Panel::CallBack>(this), AId, ATrash, AHint);
}

void TuStart_Page_Panel::BuildDeployment() {
    DeployGlobalList.clear();
    deployvisible = false;
    autoStretchImage = true;
    const std::string deploy = Root() + "/Contents/Deploy/";
    std::error_code ec;
    // With an empty application path the folder would be looked up from the root of the disk, so
    // that case ends here. A missing folder is the normal case and leaves deployvisible false.
    if (Root().empty() || !fs::is_directory(deploy, ec)) return;
    std::vector<std::string> folders{deploy};
    std::vector<std::string> subs;
    // The error code forms are used so that an unreadable folder ends the walk instead of
    // throwing. Subfolders found before the error are still used.
    for (fs::directory_iterator it(deploy, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) subs.push_back(it->path().string());
    std::sort(subs.begin(), subs.end());
    folders.insert(folders.end(), subs.begin(), subs.end());
    for (size_t k = 0; k < folders.size(); ++k) {
        // The deployment folder itself (k = 0) is searched without its subfolders, because each of
        // those gets its own column and is searched in full depth. Searching the first one deeply
        // would list the same files twice.
        const std::vector<std::string> files = Workspaces(folders[k], k > 0);
        if (files.empty()) continue;
        TraceLog("Deploy Folder : " + folders[k], false);
        TuPanel* col = CreateNewDeployPanel(k == 0 ? std::string() : TreeLastComponent(folders[k]));
        for (const std::string& f : files) {
            if (DeployGlobalList.size() >= size_t(StartPageBlock)) break;
            TraceLog("Deploy file : " + f, false);
            // The identifier uses the list size before the file is added, so identifier minus 3003
            // is the file's index. Numbering runs on across columns: with two files in the first
            // column, the second column starts at 3005. The cap of 273 therefore covers all
            // columns together.
            DeployItems.push_back(Tile(col, f, WkpImagesDefault,
                                       idStartDeploy + intptr_t(DeployGlobalList.size()), false, false));
            DeployGlobalList.push_back(f);
            deployvisible = true;
        }
    }
    // The logo is looked for in the deployment folder first and then among the application's
    // images. With stretching off, SetImageName shows it at its own size and without the version
    // caption.
    if (deployvisible && !KioskPolicy.StartPageLogo.empty()) {
        imageName = uFileFindInFolder(KioskPolicy.StartPageLogo, deploy);
        if (imageName.empty()) imageName = TuImagePool::ResolveImageFileName(KioskPolicy.StartPageLogo, this);
        autoStretchImage = false;
        TraceLog("Deploy image file : " + imageName, false);
    }
}

TuPanel* TuStart_Page_Panel::CreateNewDeployPanel(const std::string& ACaption) {
    auto* c = MakeColumn(DeployColumnCaption(ACaption));
    // doReorganize places the columns in the order of this vector, which is the sorted folder
    // order.
    DeployPanels.push_back(c);
    return c;
}

void TuStart_Page_Panel::BuildProductColumn() {
    DemosPanel->ReorgSeparatorSize = 20;
    // Makes a tile whose text is a translated caption instead of a file path. A null APicture
    // gives an empty picture name.
    auto fixed = [&](const char* AKey, const char* APicture, intptr_t AId) {
        TuScreenShotPanel* t =
            Tile(DemosPanel, tarvo::Translate(AKey),
                 APicture ? TuImagePool::ResolveImageFileName(APicture, this) : std::string(), AId, false, false);
        return t;
    };
    EmptyWorkspace = fixed("cmd_empty_workspace", "new big.png", idStartEmpty);
    OpenWorkspace = fixed("cmd_open_workspace", "open big.png", idStartOpen);
    new TuLineSeparator(DemosPanel);
    // A link tile shows only once its address is known: an empty one would open
    // nothing, and never shows, so its picture is not even read.
    const TStartPageLinks& links = StartPageLinks();
    auto link = [&](const char* AKey, const char* APicture, intptr_t AId, const std::string& AAddress) {
        TuScreenShotPanel* t = fixed(AKey, AAddress.empty() ? nullptr : APicture, AId);
        if (AAddress.empty()) {
            t->SetCanShow(false);
            t->SetVisible(false);
        }
        return t;
    };
    Manual = link("cmd_manual", "manual big.png", idStartManual, links.Manual);
    youtube = link("cmd_youtube", "youtube.png", idStartVideo, links.Video);
    TutorialList = Workspaces(Root() + "/Contents/Resources/Library/Tutorial", false);
    // Tutorials and demos share DemoItems but keep separate file lists and identifier blocks. A
    // click is resolved through TutorialList or DemosList, so a position in DemoItems must not be
    // used as a file index.
    for (size_t i = 0; i < TutorialList.size(); ++i)
        DemoItems.push_back(Tile(DemosPanel, TutorialList[i], WkpImagesDefault,
                                 idStartTutorials + intptr_t(i), false, false));
    GotoForum = link("cmd_forum", "forum big.png", idStartForum, links.Forum);
    Downloads = link("cmd_downloads", "download big.png", idStartDownloads, links.Downloads);
    new TuLineSeparator(DemosPanel);
    DemosList = Workspaces(Root() + "/Contents/Resources/Library/Demos", false);
    for (size_t i = 0; i < DemosList.size(); ++i)
        DemoItems.push_back(
            Tile(DemosPanel, DemosList[i], WkpImagesDefault, idStartDemos + intptr_t(i), false, false));
}

void TuStart_Page_Panel::BuildTemplates() {
    new TuLineSeparator(DemosPanel);
    // Two folders go in as one comma-separated list, each in quotes so that a blank or comma in
    // the path does not split it. Both are sorted and capped together, and a full block ends at
    // 2730 + 272 = 3002, just below the deployment identifiers.
    TemplatesList = Workspaces("\"" + Root() + "/Contents/Config/Templates/Workspaces/\",\"" + Root() +
                                   "/Contents/Resources/Templates/Workspaces/\"",
                               true);
    const std::string picture = TuImagePool::ResolveImageFileName("default template.png", this);
    for (size_t i = 0; i < TemplatesList.size(); ++i)
        TemplateItems.push_back(
            Tile(DemosPanel, TemplatesList[i], picture, idStartTemplates + intptr_t(i), false, false));
}

void TuStart_Page_Panel::BuiltRecentFiles() {
    try {
        // Old tiles are freed first, so the method can be called again whenever the list changes.
        // The live check skips tiles that were already destroyed elsewhere.
        for (TuScreenShotPanel* t : RecentItems)
            if (IsLive(t)) t->Free();
        RecentItems.clear();
        if (const TStringList* list = TarvoSettings.RecentWorkspacesList)
            for (size_t i = 0; i < list->size() && i < 17; ++i)
                if (uFileExists((*list)[i], true))
                    RecentItems.push_back(
                        Tile(RecentPanel, (*list)[i], WkpImagesDefault, intptr_t(i + 1), true, true));
        RecentPanel->SetCanShow(!RecentItems.empty());
        RecentPanel->doReorganize(true);
    } catch (...) {
    }
}

void TuStart_Page_Panel::doClearRecent(const std::string& AFileName) {
    TStringList* list = TarvoSettings.RecentWorkspacesList;
    if (!list) return;
    // Removes every entry equal to AFileName. The tiles are rebuilt straight afterwards because
    // their identifiers are list positions, which shift once an entry is gone.
    list->erase(std::remove(list->begin(), list->end(), AFileName), list->end());
    BuiltRecentFiles();
    if (list->empty()) RecentPanel->SetCanShow(false);
    SafeSaveToFile(*list, Root() + "/Contents/Config/Recent/Recent.txt");
    // The whole page is laid out again, since a recent column that has become empty gives its
    // width to the picture.
    doReorganize(true);
}

void TuStart_Page_Panel::BuildPlaylist() {
    TMainForm* f = TheMainForm();
    // The files come from the live playlist panel of the main window. If the window, the panel or
    // its control is missing, no tile is made and the column stays hidden.
    auto* intf = f ? dynamic_cast<TuControlPanelIntf*>(f->PanelNamed("PlayListPanel")) : nullptr;
    auto* list = intf ? dynamic_cast<TuPlayListPanel*>(intf->Control) : nullptr;
    if (list && IsLive(list))
        for (size_t i = 0; i < list->Items.size() && i < size_t(StartPageBlock); ++i)
            PlayListItems.push_back(Tile(PlayListPanel, list->Items[i]->FileName, WkpImagesDefault,
                                         idStartPlaylist + intptr_t(i), false, true));
    PlayListPanel->SetCanShow(!PlayListItems.empty());
}

void TuStart_Page_Panel::BuiltImagesList() {
    ScanImagesList(Root() + "/Contents/Config/Startpage/");
    // The configuration folder takes precedence: its pictures replace the supplied ones and are
    // not mixed with them. ScanImagesList clears the list on each call, so the second scan starts
    // empty.
    if (ImagesList.empty()) ScanImagesList(Root() + "/Contents/Resources/Images/Startpage/");
}

void TuStart_Page_Panel::ScanImagesList(const std::string& AFolder) {
    ImagesList.clear();
    std::vector<std::string> masks;
    for (const std::string& ext : SplitCommaText("png,jpg,jpeg,bmp,tiff,ico,gif,webp", true))
        masks.push_back("*." + ext);
    // Each mask is sorted on its own and appended in turn, so the order is by file type first and
    // by path within a type: "z.png" comes before "a.jpg".
    for (TStringList& found : uFileFindFilesByMasks(masks, AFolder, true)) {
        std::sort(found.begin(), found.end());
        ImagesList.insert(ImagesList.end(), found.begin(), found.end());
    }
}

void TuStart_Page_Panel::BuildPictureArea() {
    // A deployment logo has already filled imageName. The folders are then not scanned, ImagesList
    // stays empty, and NextImage has nothing to switch to.
    if (imageName.empty()) {
        BuiltImagesList();
        if (!ImagesList.empty()) {
            currentImageIndex = ImagesList.size() == 1 ? 0 : RandomBelow(int(ImagesList.size()) - 1);
            imageName = ImagesList[size_t(currentImageIndex)];
        }
    }
    // Without a picture no button is made. MainImage stays null, which SetImageName and
    // SetCurrentVersionInfo both test for.
    if (imageName.empty()) return;
    MainImage = TuButton::CreateButton(MainPanel, "", 0, 0, false);
    MainImage->SetBackColor(0);
    MainImage->CaptionHAlignment = 1;
    MainImage->CaptionVAlignment = 2;
    MainImage->CallBackProc = MakeCallBack<&TuStart_Page_Panel::CallBack>(this);
    MainImage->CallBackID = idStartPicture;
    MainImage->SetRoundSize(0);
    MainImage->SetVisible(true);
    SetCurrentVersionInfo();
}

void TuStart_Page_Panel::SetImageName(const std::string& nam) {
    try {
        if (nam.empty() || !MainImage) return;
        std::string n = nam;
        // A path that does not exist is retried by its last component anywhere the search reaches
        // under the application folder. If that fails too, the picture now shown stays.
        if (!uFileExists(n, true)) n = uFileFindInFolder(TreeLastComponent(n), Root());
        if (n.empty()) return;
        MainImage->SetUserBackGroundBitmapName1(n);
        TuBitMap probe(n);
        const float h = float(probe.Height()), w = float(probe.Width());
        // The height is a divisor below, so a bitmap that gives no height leaves the button's size
        // as it was.
        if (h <= 0) return;
        if (autoStretchImage) {
            // The picture fills the panel's height less 10 and keeps its proportions. For a panel
            // 810 high and a picture 1000 wide by 500 high, H is 800, the width 800 / 500 * 1000 =
            // 1600 and the font factor 17 / 800. The floor of 10 keeps H above zero for that last
            // division.
            const float H = std::max(MainPanel->GetHeight() - 10, 10.0f);
            MainImage->SetHeight(H);
            MainImage->SetWidth(H / h * w);
            MainImage->CaptionFontSizeFactor = 17 / H;
        } else {
            MainImage->SetHeight(h);
            MainImage->SetWidth(w);
            MainImage->SetShowCaption(false);
        }
        MainImage->uFullPaint();
    } catch (...) {
    }
}

void TuStart_Page_Panel::NextImage() {
    if (ImagesList.size() <= 1) return;
    // Wraps round at the end: with three pictures, index 2 goes to 3 % 3 = 0. imageName is updated
    // as well, because each layout applies it again and would otherwise bring back the former
    // picture.
    currentImageIndex = int32_t((size_t(currentImageIndex) + 1) % ImagesList.size());
    imageName = ImagesList[size_t(currentImageIndex)];
    SetImageName(imageName);
}

void TuStart_Page_Panel::BuiltAddonsList() {
    if (KioskPolicy.State.IsOn() || KioskPolicy.ModeNoAddons.IsOn() || !AddonsPanel) return;
    namespace fs = std::filesystem;
    AddonsList.clear();
    std::error_code ec;
    // With the error code form a missing folder gives an empty walk, which is then handled as no
    // descriptions.
    for (const auto& e : fs::directory_iterator(AddonsDescriptionsFolder(), ec))
        if (LowerCaseASCII(e.path().extension().string()) == ".addon-description")
            AddonsList.push_back(e.path().string());
    std::sort(AddonsList.begin(), AddonsList.end());
    const size_t n = AddonsList.size();
    // Returns before the old tiles are deleted, so they survive inside the hidden column until a
    // later call rebuilds them.
    if (n == 0 || !NetworkPolicy.IsConnectedToInternet.IsOn()) {
        AddonsPanel->SetCanShow(false);
        return;
    }
    for (TuAddonPanel* t : AddonsItems)
        delete t;
    AddonsItems.clear();
    // Deleting a null pointer is harmless, so the first call needs no test. The pointer is
    // assigned again at once and never stays dangling past the creation of the new tile.
    delete AddonManager;
    AddonManager =
        Tile(AddonsPanel, tarvo::Translate("cmd_addons_manager"),
             TuImagePool::ResolveImageFileName("addons big.png", this), idStartAddons, false, false);
    if (AddonManager) AddonManager->SetBackColor(Palette(clg1));
    size_t count = 0;
    if (n >= 7) {
        // Featured first, then the others, each walk from a random file.
        for (int pass = 0; pass < 2; ++pass) {
            // The start is random, so different add-ons can appear each time. With n = 8 and start
            // 6 the walk visits 6, 7, 0, 1 up to 5, and seen ends it after one lap even when
            // nothing qualifies.
            size_t i = size_t(RandomBelow(int(n)));
            // count carries over between the passes. If the first pass finds one featured add-on,
            // the second may add up to five others; if it finds three, up to three.
            for (size_t seen = 0; seen < n && count < (pass == 0 ? 3u : 6u); ++seen, i = (i + 1) % n) {
                // A fresh element for each file, because LoadAddonFile can stop partway and leave
                // the remaining fields as they were.
                TAddonElement a;
                if (!LoadAddonFile(AddonsList[i], a)) continue;
                const bool featured = a.Rank == 5;
                // The second pass rejects rank 5 as well, so featured add-ons beyond the first
                // three are not used to fill the column.
                if ((pass == 0 ? !featured : a.Rank >= 5) || IsDownloaded(a)) continue;
                a.localImageFileName = uFileChangeExt(AddonsList[i], "png");
                AddonsItems.push_back(
                    TuAddonPanel::CreateAddonPanel(AddonsPanel, AddonsList[i], a, intptr_t(i)));
                ++count;
            }
        }
    }
    BeginUpdate();
    // With no add-on to offer the whole column is hidden, the manager tile included.
    AddonsPanel->SetCanShow(count > 0);
    EndUpdate();
    doReorganize(false);
}

void TuStart_Page_Panel::SetCurrentVersionInfo() {
    if (MainImage) MainImage->SetCaption(TarvoSettings.CurrentVersionInfo);
}

void TuStart_Page_Panel::BuildLeftMenu() {
    TMainForm* f = TheMainForm();
    const TCallBackProc page = MakeCallBack<&TuStart_Page_Panel::CallBack>(this);
    // Commands of the main window go straight to the form under its own identifiers. Without a
    // main window the page receives them instead, so the buttons always have a target.
    const TCallBackProc form = f ? MakeCallBack<&TMainForm::CallBack>(f) : page;
    auto button = [&](const char* AKey, const char* APicture, const TCallBackProc& ACb, intptr_t AId) {
        auto* b = TuButton::CreateBigMenuButton(MenuLeft, tarvo::Translate(AKey), 0, 0, APicture, true);
        b->CallBackProc = ACb;
        b->CallBackID = AId;
        b->SetVisible(true);
        return b;
    };
    nothingButton2 = TuButton::CreateButton(MenuLeft, "", 0, 0, false);
    nothingButton2->SetBackColor(0);
    nothingButton2->SetHeight(32);
    nothingButton2->SetVisible(true);
    DesignButton = button("cmd_show_workspace", "arrow right.png", page, idStartShowWorkspace);
    BrowserButton = button("cmd_show_browser", "show browser.png", form, 0xFF18);
    // Under this policy the button is never created and ShowDevicesBtn stays null, so code using
    // it must test the pointer. The kiosk setting below only hides a button that exists.
    if (!KioskPolicy.ModeNoDevice.IsOn()) {
        ShowDevicesBtn = button("cmd_show_devices", "show devices.png", form, 0xFF19);
        ShowDevicesBtn->SetCanShow(!(KioskPolicy.State.IsOn() && KioskPolicy.HideDevicesButton.IsOn()));
    }
    FullScreenBtn = button("cmd_fullscreen", "fullscreen.png", form, 15597387);
    // 4086 also lies in the tutorial block, 3822 to 4094. The two do not meet as long as this
    // button reports to the main form and not to the page.
    ShowSetupButton = button("cmd_show_setup", "setup.png", form, 4086);
    TrashPanel = new TuTrashPanel(MenuLeft, 0, 0, 34, 68);
    TrashPanel->CallBackProc = page;
    TrashPanel->CallBackID = idStartTrash;
    TrashPanel->SetVisible(true);
    // The main window's own help switch, as its left menu shows it.
    HelpModeSwitch = CreateMenuCommandSwitch(MenuLeft, *FindMainCommand("HelpModeSwitch"));
    HelpModeSwitch->CallBackProc = page;
    HelpModeSwitch->CallBackID = idStartHelp;
    HelpModeSwitch->SetVisible(true);
    QuitButton = button("cmd_quit_tarvo", "quit.png", form, 1048567);
}

void TuStart_Page_Panel::ApplyKiosk() {
    // A visible deployment restricts the page just as kiosk mode does. The deployment columns, the
    // picture and the workspace and quit buttons are not in the list below, so this method leaves
    // them alone.
    if (!KioskPolicy.State.IsOn() && !deployvisible) return;
    for (TuControlBase* c : std::initializer_list<TuControlBase*>{
             HelpModeSwitch, RecentPanel, DemosPanel, AddonsPanel, EmptyWorkspace, OpenWorkspace, GotoForum,
             Downloads, BrowserButton, PlayListPanel, TrashPanel})
        if (c) c->SetCanShow(false);
    if (ShowSetupButton) ShowSetupButton->SetCanShow(!KioskPolicy.HideSetup.IsOn());
    if (FullScreenBtn) FullScreenBtn->SetCanShow(!KioskPolicy.HideFullScreen.IsOn());
    if (KioskPolicy.HideMainOnOff.IsOn() && nothingButton2) nothingButton2->SetCanShow(false);
}

void TuStart_Page_Panel::doReorganize(bool AForce) {
    BeginUpdate();
    const float H = GetHeight() - ReorganizeMargin;
    float x = ReorganizeMargin;
    // Puts a control at x and moves x past it plus a gap of 4. A hidden or missing control takes
    // no space. With a margin of 1, a menu 120 wide leaves x at 125, and one visible column then
    // moves it to 329.
    auto place = [&](TuControlBase* c, float W) {
        if (!c || !c->GetCanShow()) return;
        c->SetLeft(x);
        c->SetTop(0);
        c->SetHeight(H);
        if (auto* p = dynamic_cast<TuPanel*>(c)) p->doReorganize(AForce);
        x += W + 4;
    };
    if (MenuLeft) {
        MenuLeft->SetHeight(H);
        // The menu is laid out before its width is read on the next step, so that any width it
        // settles on there is the one used.
        MenuLeft->doReorganize(AForce);
    }
    place(MenuLeft, MenuLeft ? MenuLeft->GetWidth() : 0);
    for (TuPanel* c : {PlayListPanel, RecentPanel, DemosPanel, AddonsPanel})
        place(c, 200);
    for (TuPanel* c : DeployPanels)
        place(c, 200);
    if (MainPanel) {
        MainPanel->SetLeft(x);
        MainPanel->SetTop(0);
        MainPanel->SetHeight(H);
        // The picture area takes what is left and never less than 0: on a page 500 wide with x at
        // 529 it gets no width.
        MainPanel->SetWidth(std::max(GetWidth() - x, 0.0f));
        // Must come after the panel's height is set, because a stretched picture is scaled from
        // it.
        SetImageName(imageName);
    }
    EndUpdate();
    uInvalidate();
}

void TuStart_Page_Panel::DoOnResize() {
    TuPanel::DoOnResize();
    doReorganize(true);
}

void TuStart_Page_Panel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Messages arrive through a queue, so one may still be delivered once the page is being
    // destroyed.
    if (IsDestroyed()) return;
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    if (Msg != MsgControl) return;
    if (LParam == 0) {
        // Handled before the help test further down, so the switch can be turned off again while
        // help mode is on.
        if (WParam == idStartHelp && HelpModeSwitch) {
            TarvoSettings.HelpModeActivated = HelpModeSwitch->IsOn();
            return;
        }
        if (WParam == idStartShowWorkspace) {
            // Frees this page: nothing of it is touched afterwards.
            if (TMainForm* f = TheMainForm()) f->ShowDesignPanel();
            return;
        }
        if (WParam == idStartPicture) {
            NextImage();
            return;
        }
    }
    // In help mode a click on a tile or on the recycle bin does nothing here. The help switch, the
    // workspace button and the picture have been dealt with above and keep working.
    if (HelpModeSwitch && HelpModeSwitch->IsOn()) return;
    if ((LParam == 0 || LParam == 1) && WParam == idStartTrash) {
        if (TrashPanel) TrashPanel->EditHideSettings("", false);
        return;
    }
    if (LParam == 4) Act(WParam);
}

void TuStart_Page_Panel::Act(intptr_t AId) {
    TMainForm* f = TheMainForm();
    const TStartPageLinks& links = StartPageLinks();
    // Turns an identifier into an index: 3005 with first 3003 opens entry 2 of the deployment
    // list. An index past the end is ignored, as is any click without a main window.
    auto openAt = [&](const std::vector<std::string>& AList, intptr_t AFirst, bool AClear) {
        const size_t i = size_t(AId - AFirst);
        if (f && i < AList.size()) f->OpenWorkSpace(AList[i], AClear, false, false);
    };
    switch (AId) {
    case idStartForum:
        OpenWebAddress(links.Forum);
        return;
    case idStartDownloads:
        OpenWebAddress(links.Downloads);
        return;
    case idStartVideo:
        OpenWebAddress(links.Video);
        return;
    case idStartManual:
        OpenWebAddress(links.Manual);
        return;
    case idStartEmpty:
        // The workspace is emptied before it is shown. Showing it frees this page, so that call
        // has to be the last one.
        if (f && f->currentWorkspace()) f->currentWorkspace()->ClearAll(false, true);
        if (f) f->ShowDesignPanel();
        return;
    case idStartOpen:
        if (f) f->OpenWorkspaceAsked();
        return;
    case idStartAddons:
        if (TAddonsUploaderForm* m = AddonsUploaderForm()) {
            if (m->Form().Visible())
                m->Form().Hide();
            else
                m->ShowIfConnected();
        }
        return;
    default:
        break;
    }
    // Everything below opens a file through the main window. The web and add-on commands above do
    // not need it and work without one.
    if (!f) return;
    if (AId >= 1 && AId <= 17) {
        const TStringList* list = TarvoSettings.RecentWorkspacesList;
        if (list && size_t(AId - 1) < list->size()) {
            // A copy: opening moves the entry to the top of the list.
            const std::string name = (*list)[size_t(AId - 1)];
            f->OpenWorkSpace(name, false, true, false);
        }
    } else if (AId >= idStartTemplates && AId < idStartDeploy) {
        // Templates are the only list opened with AClear set to true. Each range ends where the
        // next block starts, so the order of these tests does not matter.
        openAt(TemplatesList, idStartTemplates, true);
    } else if (AId >= idStartDeploy && AId < idStartPlaylist) {
        openAt(DeployGlobalList, idStartDeploy, false);
    } else if (AId >= idStartPlaylist && AId < idStartDemos) {
        // File names, line number and panel pointer are collected in locals first, because opening
        // a workspace can free this page. After openAt no member is touched, and the playlist
        // panel is checked again before its current line is moved.
        std::vector<std::string> files;
        for (TuScreenShotPanel* t : PlayListItems)
            files.push_back(t->CaptionButton->fileName);
        const int32_t line = int32_t(AId - idStartPlaylist);
        auto* intf = dynamic_cast<TuControlPanelIntf*>(f->PanelNamed("PlayListPanel"));
        auto* list = intf ? dynamic_cast<TuPlayListPanel*>(intf->Control) : nullptr;
        openAt(files, idStartPlaylist, false);
        if (list && IsLive(list)) {
            list->CurrentLine = line;
            list->ReorderChilds();
        }
    } else if (AId >= idStartDemos && AId < idStartTutorials) {
        openAt(DemosList, idStartDemos, false);
    } else if (AId >= idStartTutorials && AId < idStartTutorials + StartPageBlock) {
        openAt(TutorialList, idStartTutorials, false);
    }
}

} // namespace tarvo
