#pragma once
// TuFileTreeViewPanel: the tree of files behind every browser tab. Up to
// twelve root folders, each shown as a root item with one level of folders and
// files below it (files only of the tree's extensions); a folder is read when
// the user expands it. A search text turns each root into a flat list of the
// matching files found at any depth. The selected file item carries the
// shared description panel under it. Items are dragged out by their full path
// (GetDragObjectFileName); a tree item dropped on the favourites root is
// copied into the favourites folder.
//
// The items are plain records (TuItemTreeView), not controls: the panel's
// visual paints the rows in view, so a tree of ten thousand results costs no
// control per row. Every folder read, the emptiness tests of subfolders and a
// search run on the tree's scan worker (uFileTreeScan.h); what it finds is
// posted back to the panel and merged into the items in batches, so the main
// thread never walks a tree and paints between batches. A new scan of a root
// cancels the read that was filling it.
//
// Threads: main thread only, except the worker's notification, which posts.
// Lifetime: the panel owns its root items, which own their children; it does
// not own the description panel.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/browser/uFileTreeScan.h"
#include "controls/panels/uPanel.h"
#include "platform/ui/uUiTypes.h"

namespace tarvo {

class TControl;
class TUiFolderWatch;
class TuFileTreeViewPanel;
class TuFileTreeViewDescriptionPanel;

inline constexpr int32_t TreeRootCount = 12;
inline constexpr float TreeItemHeight = 15;
inline constexpr float TreeIndentStep = 16;
inline constexpr float TreeDescriptionHeight = 90;
// The posted message that brings the worker's batches in (WParam).
inline constexpr intptr_t idTreeScanResults = 0xFABD0E5;
// Key codes of the framework's key notification.
inline constexpr int32_t TreeKeyLeft = 237, TreeKeyUp = 238, TreeKeyRight = 239, TreeKeyDown = 240;

// One row of the tree.
class TuItemTreeView {
  public:
    TuItemTreeView(TuFileTreeViewPanel& ATree, TuItemTreeView* AParent, const std::string& AfullFileName,
                   bool AIsFolder);
    ~TuItemTreeView(); // cancels the read that fills it
    TuItemTreeView(const TuItemTreeView&) = delete;
    TuItemTreeView& operator=(const TuItemTreeView&) = delete;

    TuItemTreeView* AddSubNode(const std::string& AfullFileName, bool AIsFolder);
    void SortSubNodes();
    // Frees every child.
    void Clear();
    void SetIsFolder(bool V);
    bool isFolder() const { return FisFolder; }
    // 15, or 105 while it carries the shown description.
    float GetHeight() const;

    TuFileTreeViewPanel& Tree;
    TuItemTreeView* ParentNode;
    std::string fullFileName, RelativePath, Caption, Icon;
    float indentation = 0;
    float Width = 0;
    std::vector<std::unique_ptr<TuItemTreeView>> subNodes;
    bool expanded = false, separator = false, root = false, CanSendToTrash = false, Selected = false;
    bool Bold = false;
    TAlphaColor CaptionColor = 0; // 0: the tree's font colour
    // Set while the worker reads this folder.
    int64_t PendingJob = 0;
    // Display order and place at the last layout; Shown false above the scroll position.
    int32_t ComponentIndex = -1;
    float Top = 0;
    bool Shown = false;

  private:
    bool FisFolder = false;
};

class TuFileTreeViewPanel : public TuPanel {
  public:
    TuFileTreeViewPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuFileTreeViewPanel() override;

    void AddFilter(const std::string& ExtensionFilter);
    void AddFilters(const std::string& ACommaTextExtensions);
    // Slots 1..12; sets and scans the root at once.
    void SetRoot(int32_t index, const std::string& S);
    std::string GetRoot(int32_t index) const;
    // Rebuilds one root: its item now, what lies in it as the worker finds it.
    void Scan(int32_t index, bool AVerbose);
    void RescanAll();
    // Every root again with the search text; ignored within 1 s of the last one.
    void ScanThreaded(bool AVerbose);
    // Stops the whole-tree scan; plain folder reads go on.
    void StopScanThreaded();
    // Reads queued, running, or found and not merged yet.
    bool Scanning() const;
    void Clear();
    void UpdateComponentOrder();
    void ApplyVScroller();
    void Select(TuItemTreeView* AItem, bool ACanExpand);
    void unSelectAll();
    void processKeyDown(int32_t AKey);
    void ScrollDown(float AFactor);
    void ScrollUp(float AFactor);
    void FillDescription(TuItemTreeView* Aitem);
    void HideDescription();

    // Favourites: a dragged file AFile is accepted only by the favourites
    // root; the drop copies it there (replacing one of that name once the user
    // agreed) and rescans root 1. False when refused or not copied.
    bool AcceptsDrop(const TuItemTreeView& ATarget) const;
    bool DropOnItem(TuItemTreeView& ATarget, const std::string& AFile);
    // The shown row at panel height Y, or null.
    TuItemTreeView* ItemAt(float Y) const;
    // Every item in display order.
    const std::vector<TuItemTreeView*>& Rows() const { return FRows; }
    // The scroll state: position in [0, 1 - size], size = shown part.
    float ScrollPosition() const { return VScrollerPosPc; }
    float ScrollSize() const { return VScrollerSizePc; }
    // Takes in what the worker found (the posted message does it too).
    void ProcessScanResults();
    // The worker that runs the folder reads (made on first use).
    TTreeViewScanThread& Scanner();
    // Reads a shown folder again and brings its rows in line with the disk:
    // rows of entries gone leave, new entries join, the others (open,
    // selected) stay as they are. The folder watch calls it for every shown
    // folder whose entries changed.
    void RefreshFolder(TuItemTreeView& AFolder);
    // The folders the watch follows: every open folder of the tree (none while a search shows).
    std::vector<std::string> WatchedFolders() const;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetVisible(bool V) override;

    std::array<std::string, TreeRootCount> FRoot, HeaderRoot;
    std::array<std::unique_ptr<TuItemTreeView>, TreeRootCount> Node;
    std::vector<std::string> SearchFilter;
    std::string filtername, verboseString;
    int32_t scancount = 0;
    bool Aborted = false;
    double LastScanTime = -1e12;
    bool inverseSort = false;
    TuFileTreeViewDescriptionPanel* description = nullptr;
    TuItemTreeView* currentItem = nullptr;
    float TotalHeight = 0, currentStartPos = 0;
    // Runs after the last batch of a whole-tree scan was merged (tests, owners).
    std::function<void()> OnScanDone;

  private:
    friend class TuItemTreeView;
    struct TPending {
        TuItemTreeView* Target;
        int32_t Root; // 1..12
        bool Search;
        bool Threaded; // part of a whole-tree scan (StopScanThreaded stops it)
        bool Refresh = false;          // a refresh: the entries are gathered, then reconciled
        std::vector<TScanEntry> Found; // what a refresh found so far
    };
    void ForgetJob(int64_t AJob);
    void Merge(TuItemTreeView& ATarget, int32_t ARoot, std::vector<TScanEntry>&& AEntries);
    void Reconcile(TuItemTreeView& ATarget, int32_t ARoot, std::vector<TScanEntry>&& AEntries);
    void RequestRead(TuItemTreeView& ATarget, int32_t ARoot, const std::string& ASearch, bool AFull,
                     bool ARefresh = false);
    void WatchShownFolders();
    void FolderChanged(const std::string& AFolder);
    std::string RelativePathOf(const std::string& APath) const;
    void Info(const std::string& AText) const;

    std::unique_ptr<TTreeViewScanThread> FScanner;
    std::unique_ptr<TUiFolderWatch> FWatch; // made once the event loop exists
    std::map<int64_t, TPending> FJobs;
    std::vector<TuItemTreeView*> FRows;
    int32_t FFound = 0; // files found by the running whole-tree scan
    bool FVerbose = false, FWholeScan = false;
    TuItemTreeView* FDescribed = nullptr; // the item the description hangs under
};

// The drag object of an item dragged out of a tree's visual.
TDragObject MakeTreeDragObject(TControl& ASource, const TuItemTreeView& AItem);
// The path of the tree item a drag carries (false when it carries none).
bool DraggedTreeItemFile(const TDragObject& AData, std::string& APath);
// The visual of the trees joins the control visuals, the icon set is drawn and
// drags of tree items give their path (once, at start-up).
void InstallFileTreeVisual();
// The drawn icons join the image pool under their names (where no package
// file of that name exists), so the other lists of files (the patch's search
// list) show them too.
void PoolBrowserIcons();

} // namespace tarvo
