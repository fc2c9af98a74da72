// The browser: tab slots, search, reset and rescan, and the application's
// eight tabs.
#include "app/browser/uBrowserPanel.h"

#include <algorithm>

#include "app/browser/uAddonsManager.h"
#include "app/browser/uBrowserDescription.h"
#include "app/browser/uFileTreeView.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

TuBrowserPanelBase::TuBrowserPanelBase(TuComponent* AOwner, float L, float T, float W, float H)
    : TuSettings_Panel(AOwner, L, T, W, H) {
    UseFixedWidth = true;
    FSettingsItemWidth = 220;
    SetCaption(tarvo::Translate("caption_browser"));
    ReorganizeInterspaceV = 2;
    ReorganizeInterspaceH = 3;
    ReorganizeMargin = 3;
    SetBorderWidth(0);
    FHelpKey = "browser-panel";
    // Hidden until the browser command shows it (the main window's toggle
    // only changes the visibility, so it may show).
    FVisible = 0;
    FCanShow = LongBoolTrue;
    // Made before any tab, because CreateTab and the derived constructor hand this pointer to
    // their trees. All trees share this one panel, and PlaceUnder moves it between them.
    Description_Panel = new TuFileTreeViewDescriptionPanel(this, 0, 0, 462, TreeDescriptionHeight);
    Description_Panel->FVisible = 0;
    Description_Panel->IgnoredInReorganization = LongBoolTrue;
}

TuBrowserPanelBase::~TuBrowserPanelBase() {
    // Scans are stopped while the trees still exist, since StopAllScan reaches them through Tabs.
    StopAllScan();
    // The trees first: they point to the description panel.
    for (TBrowserTab& t : Tabs) {
        // Only the tab's panel is freed here, as the tree was created with that panel as its
        // owner. IsLive skips a panel that has already gone, and resetting the entry drops both
        // pointers.
        if (t.panel && IsLive(t.panel)) t.panel->Free();
        t = {};
    }
    if (Description_Panel && IsLive(Description_Panel)) Description_Panel->Free();
    Description_Panel = nullptr;
}

// Returns the tree of a slot, building panel and tree only where they are missing. For an existing
// slot the name and height are therefore ignored. AIndex runs from 1 and is not checked here; both
// callers keep it within BrowserTabCount.
TuFileTreeViewPanel* TuBrowserPanelBase::MakeSlot(int32_t AIndex, const std::string& AName, float AHeight) {
    TBrowserTab& t = Tabs[size_t(AIndex - 1)];
    if (!t.panel) {
        t.panel = new TuPanel(this, 0, 0, 462, AHeight);
        t.panel->SetCaption(AName);
        t.panel->SetShowCaption(false);
        t.panel->SetBackColor(0);
        t.panel->SetHeaderColor(0);
        t.panel->FHelpKey = "browser-panel";
        t.panel->FVisible = 0;
        t.panel->IgnoredInReorganization = LongBoolTrue;
    }
    if (!t.treeView) t.treeView = new TuFileTreeViewPanel(t.panel, 0, 0, 462, 560);
    return t.treeView;
}

void TuBrowserPanelBase::CreateTab(int32_t AIndex, const std::string& AName, const std::string& AFilters,
                                   const std::string& ARootsTitles, const std::string& ARoots,
                                   bool ADescription, bool ASearch) {
    if (AIndex < 1 || AIndex > BrowserTabCount) return;
    TBrowserTab& t = Tabs[size_t(AIndex - 1)];
    try {
        // An empty name removes the tab. Resetting the whole entry also drops its search text, so
        // a tab made later in this slot starts afresh.
        if (AName.empty()) {
            if (t.panel && IsLive(t.panel)) t.panel->Free();
            t = {};
            return;
        }
        t.Name = AName;
        // Built from the slot and not from the caption, so renaming a tab keeps it: slot 3 is
        // "pan3".
        t.SavedName = "pan" + std::to_string(AIndex);
        t.Search = ASearch;
        TuFileTreeViewPanel* tree = MakeSlot(AIndex, AName, 560);
        tree->description = ADescription ? Description_Panel : nullptr;
        tree->AddFilters(AFilters);
        const std::vector<std::string> titles = SplitCommaText(ARootsTitles, true);
        const std::vector<std::string> roots = SplitCommaText(ARoots, true);
        // Every header and root is written, with an empty string where the lists are shorter.
        // Calling this again for the same slot with fewer roots thus clears the surplus ones.
        for (size_t i = 0; i < size_t(TreeRootCount); ++i)
            tree->HeaderRoot[i] = i < titles.size() ? titles[i] : std::string();
        for (size_t i = 0; i < size_t(TreeRootCount); ++i)
            tree->SetRoot(int32_t(i + 1), i < roots.size() ? roots[i] : std::string());
    } catch (const std::exception& e) {
        // A failure is logged and goes no further; the tab keeps what had been set up to that
        // point.
        TraceExceptionProc("TuBrowserPanelBase.CreateTab", e);
    }
}

// Translates the selected settings tab, counted from 0 over the present tabs only, into a slot
// counted from 1. With slots 1, 2 and 4 present, CurrentSettingsTab 2 is slot 4. CreateSettings
// has to skip the same slots in the same order for this to hold. Returns 0 when no tab matches.
int32_t TuBrowserPanelBase::ShownSlot() const {
    int32_t count = 0;
    for (int32_t i = 0; i < BrowserTabCount; ++i) {
        if (!Tabs[size_t(i)].present()) continue;
        if (++count == CurrentSettingsTab + 1) return i + 1;
    }
    return 0;
}

void TuBrowserPanelBase::ApplyFilter() {
    // Scans are told to stop before filtername changes on any tree; only the shown tab's tree is
    // then scanned again with the new text.
    StopAllScan();
    // Clears the filter applied to the trees, not the typed searchFilter, so each tab keeps its
    // text while only the shown one is filtered.
    for (TBrowserTab& t : Tabs)
        if (t.present()) t.treeView->filtername.clear();
    if (ExpertPolicy.GodMode.IsOn()) TraceLog(tarvo::Translate("trace_browser_scanning"), false);
    const int32_t slot = ShownSlot();
    if (!slot) return;
    TBrowserTab& t = Tabs[size_t(slot - 1)];
    // The lower-case copy goes to the tree; the text in the search line stays as typed.
    t.treeView->filtername = LowerCaseASCII(t.searchFilter);
    // A search asked for again at once waits for its turn rather than being lost.
    t.treeView->LastScanTime = -1e12;
    t.treeView->ScanThreaded(!t.searchFilter.empty());
}

void TuBrowserPanelBase::ResetTab(int32_t Aindex) {
    if (Aindex < 1 || Aindex > BrowserTabCount) return;
    StopAllScan();
    // Only empties the text and refreshes the lines. The tree's own filter goes when CallBack runs
    // ApplyFilter afterwards.
    Tabs[size_t(Aindex - 1)].searchFilter.clear();
    RefreshAllSettings();
}

void TuBrowserPanelBase::ResetAll() {
    for (TBrowserTab& t : Tabs) {
        // Done for all slots before ApplyFilter, which then scans the shown tab with an empty
        // filter.
        t.searchFilter.clear();
        if (t.present()) t.treeView->RescanAll();
    }
    ApplyFilter();
    RefreshAllSettings();
}

void TuBrowserPanelBase::RescanVisible() {
    // Leaves search texts and filters alone, unlike ResetAll.
    for (TBrowserTab& t : Tabs)
        if (t.present() && t.panel->GetVisible()) t.treeView->RescanAll();
}

void TuBrowserPanelBase::StopAllScan() {
    for (TBrowserTab& t : Tabs)
        if (t.present()) t.treeView->StopScanThreaded();
}

void TuBrowserPanelBase::processKeyDown(int32_t AKey) {
    for (TBrowserTab& t : Tabs)
        if (t.present() && IsLive(t.treeView) && t.panel->GetVisible()) t.treeView->processKeyDown(AKey);
}

void TuBrowserPanelBase::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuSettings_Panel::CallBack(Sender, Msg, WParam, LParam);
    if (Msg != MsgControl) return;
    // Tested before the LParam check below, because for a key LParam carries the key code and is
    // normally not 0.
    if (WParam == idKeyDown) {
        processKeyDown(int32_t(LParam));
        return;
    }
    if (LParam != 0) return;
    // Reset ids start one above idBrowserReset, matching the idBrowserReset + i + 1 given to the
    // buttons in CreateSettings: idBrowserReset + 3 resets slot 3. The base id itself is no reset.
    const bool reset = WParam > idBrowserReset && WParam <= idBrowserReset + BrowserTabCount;
    if (reset) ResetTab(int32_t(WParam - idBrowserReset));
    // A reset needs this as well, since ResetTab leaves the old filtername in the tree.
    if (reset || WParam == idBrowserSearch) ApplyFilter();
}

void TuBrowserPanelBase::SetVisible(bool V) {
    TuSettings_Panel::SetVisible(V);
    // Hidden on showing as well as on hiding: the description comes back only when PlaceUnder puts
    // it below an item.
    if (Description_Panel) Description_Panel->SetVisible(false);
    // Its lines are made when it may show: one kept from showing (the start
    // page's) is filled when it is first let show.
    if (V && GetCanShow()) {
        CreateSettings();
        Execute(this, "", true, true, true);
    }
}

void TuBrowserPanelBase::CreateSettings() {
    // Lines and tabs are rebuilt each time the browser is shown, so the old ones must go first or
    // they would pile up.
    ClearSettings();
    ClearSettingsTabs();
    const TCallBackProc cb = MakeCallBack<&TuBrowserPanelBase::CallBack>(this);
    for (int32_t i = 0; i < BrowserTabCount; ++i) {
        TBrowserTab& t = Tabs[size_t(i)];
        if (!t.present()) continue;
        // tab is the position among the present tabs, while i + 1 is the slot. Lines are added by
        // tab; reset ids and AddOwnLine go by slot. The two differ as soon as an earlier slot is
        // absent.
        const int32_t tab = AddSettingsTab(t.Name);
        if (t.Search) {
            // The line gets the address of searchFilter, the string ApplyFilter reads, so the Tabs
            // entry must stay in place as long as the line exists.
            AddLineStringLightBackground(tab, &t.searchFilter, tarvo::Translate("cmd_browser_search"));
            SetLastSettingCallback(this, cb, idBrowserSearch);
            AddLineSmallButton(tab, tarvo::Translate("cmd_browser_reset"), cb, idBrowserReset + i + 1);
        }
        // Called for each present slot between the search lines and the tree, which puts a tab's
        // extra line above its tree.
        AddOwnLine(i + 1, tab);
        AddLinePanel(tab, t.panel, t.SavedName, false);
    }
}

// ---- the application's browser ----

namespace {

// The fixed data of one slot. Tab becomes the settings tab's name, Caption that of the panel, and
// Favorites is a folder name below BrowserFavorite. Each Filters entry goes to AddFilters in a
// call of its own, so "mid,midi" is passed as one group of two extensions.
struct TTabRow {
    const char* Tab;
    const char* Caption;
    const char* SavedName;
    const char* Favorites;
    float Height;
    bool Description;
    std::vector<const char*> Filters;
};

// The row's position is the slot minus 1. Removed, RootsOf, AddOwnLine and the Tabs[4] of CallBack
// use the same numbers, so moving a row means changing all of them.
const std::array<TTabRow, BrowserTabCount>& TabTable() {
    static const char* const Video =
        "avi,wmv,mov,mp4,m4p,mjpeg,mpeg,mpg,m4v,mkv,flv,vob,qt,hap,webm,gif,h264,m2ts";
    // This list and Sounds hold the same extensions as IsPicture and IsSound in
    // uBrowserDescription.cpp; an extension added only here would be listed but described as
    // another kind of file.
    static const char* const Images = "png,jpg,jpeg,bmp,tiff,ico,gif,webp";
    static const char* const Sounds = "wav,aiff,aif,mp3,flac,bwf";
    static const std::array<TTabRow, BrowserTabCount> t = {{
        {"tab_library",
         "Library",
         "library",
         "Library",
         560,
         true,
         {"plg", "usr-osx64", "usr-macos64uni", "fastscript", "pat", "tarvo-procedure", "tarvo-subpatch",
          "wkp", "rack", "playlist", "deviceset", "device", "grid", "list", "dmx", "plot", "samplerbank"}},
        {"tab_modules",
         "Modules",
         "modules",
         "Modules",
         560,
         true,
         {"plg", "usr-osx64", "usr-macos64uni", "fastscript", "pat", "tarvo-procedure", "tarvo-subpatch",
          "rack", "separator"}},
        {"tab_sounds", "Sounds", "sounds", "Audio", 546, true, {Sounds, "list", "samplerbank"}},
        {"tab_midi", "MIDI", "midi", "MIDI", 560, false, {"mid,midi", "samplerbank"}},
        {"tab_plugins", "tab_plugins", "plug-ins", "Plug-ins", 560, false, {"plugin"}},
        {"tab_addons",
         "Add-ons",
         "addons",
         "Addons",
         540,
         true,
         {"plg",
          "usr-osx64",
          "usr-macos64uni",
          "fastscript",
          "pat",
          "tarvo-procedure",
          "tarvo-subpatch",
          "wkp",
          "rack",
          "deviceset",
          "device",
          "samplerbank",
          Video,
          Images,
          "dmx",
          "plot",
          "mid,midi",
          Sounds,
          "list",
          "playlist",
          "grid",
          "tarvo-template"}},
        {"tab_fixtures", "Fixtures", "fixtures", "Fixtures", 560, true, {"dmx", "plot", Images}},
        {"tab_video", "Videos", "video", "Video", 560, true, {Video, Images, "fs"}},
    }};
    return t;
}

// True when a kiosk mode takes the slot away. Slots 1 and 2, the library and the modules, have no
// such mode and always stay.
bool Removed(int32_t ASlot) {
    switch (ASlot) {
    case 3:
        return KioskPolicy.ModeNoAudio.IsOn();
    case 4:
        return KioskPolicy.ModeNoMidi.IsOn();
    case 5:
        return KioskPolicy.ModeNoPlugin.IsOn();
    case 6:
        return KioskPolicy.ModeNoAddons.IsOn();
    case 7:
        return KioskPolicy.ModeNoLight.IsOn();
    case 8:
        return KioskPolicy.ModeNoVideo.IsOn();
    default:
        return false;
    }
}

// Roots 2 and following of a slot: header (translated, " n" appended when
// n > 0) and folder.
struct TRoot {
    std::string Header;
    std::string Folder;
};

// Lists a slot's folders in display order, without the favorites, which the constructor puts in as
// root 1. Folders are not checked here.
std::vector<TRoot> RootsOf(int32_t ASlot) {
    const std::string b = TarvoSettings.ApplicationPath;
    auto tr = [](const char* AKey, int n = 0) {
        return tarvo::Translate(AKey) + (n > 0 ? " " + std::to_string(n) : std::string());
    };
    std::vector<TRoot> r;
    switch (ASlot) {
    case 1:
        r.push_back({tr("caption_tarvo_library"), b + "/Contents/Resources/Library"});
        // An empty setting still takes its place, which keeps the numbers steady: personal library
        // 3 reads LibraryDir[2] and is root 5, after the favorites, the built-in library and
        // personal libraries 1 and 2.
        for (int n = 1; n <= 4; ++n)
            r.push_back({tr("caption_personal_library", n), TarvoSettings.LibraryDir[size_t(n - 1)]});
        break;
    case 2:
        r.push_back({tr("caption_all_modules"), b + "/Contents/Resources/Modules"});
        r.push_back({tr("caption_personal_modules"), TarvoSettings.UserModuleDir});
        break;
    case 3:
        r.push_back({tr("caption_tarvo_sounds"), b + "/Contents/Resources/Medias/Audio"});
        r.push_back({tr("caption_tarvo_banks"), b + "/Contents/Resources/Medias/Banks"});
        r.push_back({tr("caption_personal_banks"), TarvoSettings.BanksDir});
        for (int n = 1; n <= 4; ++n)
            r.push_back({tr("caption_personal_sounds", n), TarvoSettings.SoundDir[size_t(n - 1)]});
        r.push_back({tr("recorded audio files"), TarvoSettings.RecordAudioDir});
        break;
    case 4:
        r.push_back({tr("caption_tarvo_midifiles"), b + "/Contents/Resources/Medias/MIDI"});
        r.push_back({tr("caption_personal_midifiles"), TarvoSettings.MIDIDir});
        break;
    case 5:
        for (const char* k : {"AudioUnit", "VST", "VST3"})
            r.push_back({"", TarvoSettings.PluginsPath + "/" + k});
        break;
    case 6:
        r.push_back({tr("caption_addons"), b + "/Contents/Config/Addons"});
        break;
    case 7:
        r.push_back({tr("caption_tarvo_fixtures"), b + "/Contents/Resources/Medias/Fixtures"});
        r.push_back({tr("caption_personal_fixtures"), TarvoSettings.FixturesDir});
        break;
    // Slot 8, the videos.
    default:
        r.push_back({tr("caption_tarvo_videos"), b + "/Contents/Resources/Medias/Videos"});
        r.push_back({tr("caption_tarvo_images"), b + "/Contents/Resources/Medias/Images"});
        r.push_back({tr("caption_tarvo_shaders"), b + "/Contents/Resources/Medias/Shaders"});
        for (int n = 1; n <= 4; ++n)
            r.push_back({tr("caption_personal_videos", n), TarvoSettings.VideoDir[size_t(n - 1)]});
        r.push_back({tr("recorded video files"), TarvoSettings.RecordVideoDir});
        break;
    }
    return r;
}

} // namespace

// Bit slot - 1 is set for each slot taken away: without audio and video, slots 3 and 8 give 4 +
// 128 = 132. The constructor reads ALeftOut with the same layout.
uint32_t TuBrowserPanelTarvo::LeftOutTabs() {
    uint32_t out = 0;
    for (int32_t slot = 1; slot <= BrowserTabCount; ++slot)
        if (Removed(slot)) out |= 1u << (slot - 1);
    return out;
}

TuBrowserPanelTarvo::TuBrowserPanelTarvo(TuComponent* AOwner, float L, float T, float W, float H, uint32_t ALeftOut)
    : TuBrowserPanelBase(AOwner, L, T, W, H) {
    for (int32_t slot = 1; slot <= BrowserTabCount; ++slot) {
        // A slot left out gets no panel and no tree, but the others keep their numbers, so code
        // that tests a slot by number goes on working.
        if (ALeftOut & (1u << (slot - 1))) continue;
        const TTabRow& row = TabTable()[size_t(slot - 1)];
        TBrowserTab& t = Tabs[size_t(slot - 1)];
        t.Name = row.Tab;
        t.SavedName = row.SavedName;
        TuFileTreeViewPanel* tree = MakeSlot(slot, row.Caption, row.Height);
        for (const char* f : row.Filters)
            tree->AddFilters(f);
        tree->description = row.Description ? Description_Panel : nullptr;
        tree->HeaderRoot[0] = tarvo::Translate("caption_favorites");
        const std::vector<TRoot> roots = RootsOf(slot);
        // Entry i has header index i + 1 and root number i + 2, because the favorites hold index 0
        // and root 1. The bound drops surplus entries instead of writing past HeaderRoot. Slots 3
        // and 8 list eight folders each, so they need a TreeRootCount of at least 9 to appear
        // whole.
        for (size_t i = 0; i < roots.size() && i + 1 < size_t(TreeRootCount); ++i)
            tree->HeaderRoot[i + 1] = roots[i].Header;
        tree->SetRoot(1, TarvoSettings.ApplicationPath + "/Contents/Config/BrowserFavorite/" + row.Favorites);
        for (size_t i = 0; i < roots.size() && i + 1 < size_t(TreeRootCount); ++i)
            tree->SetRoot(int32_t(i + 2), roots[i].Folder);
    }
}

void TuBrowserPanelTarvo::AddOwnLine(int32_t ASlot, int32_t ATab) {
    const TCallBackProc cb = MakeCallBack<&TuBrowserPanelTarvo::CallBack>(this);
    if (ASlot == 3) {
        AddLineFloatValue(ATab, nullptr, "pre-listen gain", -80, 12, "db", "%.0f", -12);
        // The line above is made without a variable and gets the shared gain here. The binding
        // applies to the last line added, so no other line may come between the two.
        BindLastSettingShared(&TarvoSettings.PrelistenGain);
    } else if (ASlot == 5) {
        AddLineMediumButton(ATab, "rescan changes", cb, idBrowserRescanPlugins);
    } else if (ASlot == 6) {
        AddLineMediumButton(ATab, "cmd_addons_manager", cb, idBrowserAddonsManager);
    }
}

void TuBrowserPanelTarvo::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // The base handles keys, search and reset first; the two ids below must therefore lie outside
    // its reset range.
    TuBrowserPanelBase::CallBack(Sender, Msg, WParam, LParam);
    if (Msg != MsgControl || LParam != 0) return;
    if (WParam == idBrowserAddonsManager) {
        if (TAddonsUploaderForm* m = AddonsUploaderForm()) m->ShowIfConnected();
        return;
    }
    // Without the plug-in lister the plug-ins tree is read again as it is.
    if (WParam == idBrowserRescanPlugins && !KioskPolicy.ModeNoPlugin.IsOn() && Tabs[4].present()) {
        // Index 4 is slot 5, the plug-ins. Its search text is emptied and all scans are stopped
        // before the tree is read again, and the refresh at the end shows the emptied search line.
        Tabs[4].searchFilter.clear();
        StopAllScan();
        Tabs[4].treeView->RescanAll();
        RefreshAllSettings();
    }
}

} // namespace tarvo
