// The file tree: roots, reads merged from the worker, display order, scrolling,
// selection, keys and favourites.
#include "app/browser/uFileTreeView.h"

#include <algorithm>
#include <cmath>

#include "app/browser/uBrowserDescription.h"
#include "app/mainform/fMain.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiFolderWatch.h"

namespace tarvo {

namespace {

// Climbs to the top item and finds it among the tree's roots. The result counts from 1, as Scan
// and SetRoot do, and is 1 when the top item is not among them.
int32_t RootIndexOf(const TuFileTreeViewPanel& ATree, const TuItemTreeView& AItem) {
    const TuItemTreeView* r = &AItem;
    while (r->ParentNode)
        r = r->ParentNode;
    for (int32_t i = 0; i < TreeRootCount; ++i)
        if (ATree.Node[size_t(i)].get() == r) return i + 1;
    return 1;
}


// Looked for anywhere in a path, so it marks the favourites folders of the different tabs and
// whatever lies below them.
const char* const FavoritesMarker = "/Contents/Config/BrowserFavorite";

// Any answer other than Yes leaves the existing file alone.
bool ConfirmReplace(const std::string& AFile) {
    return UiDialogs::MessageDlg(AFile + "\n" + tarvo::Translate("dlg_replace_file") + " ?",
                                 TMsgDlgType::mtConfirmation, mbYesNo,
                                 int32_t(TMsgDlgBtn::mbNo)) == ModalResultOf(TMsgDlgBtn::mbYes);
}

} // namespace

// ---- items ----

TuItemTreeView::TuItemTreeView(TuFileTreeViewPanel& ATree, TuItemTreeView* AParent,
                               const std::string& AfullFileName, bool AIsFolder)
    : Tree(ATree), ParentNode(AParent), fullFileName(AfullFileName) {
    separator = !AIsFolder && IsSeparatorFile(AfullFileName);
    indentation = AParent ? AParent->indentation + TreeIndentStep : 0;
    // In a panel 300 wide a row gets 281, and a separator half of that.
    Width = ATree.FWidth - 15 - 4;
    if (separator) Width /= 2;
    CanSendToTrash = AfullFileName.find(FavoritesMarker) != std::string::npos;
    if (AIsFolder) {
        Caption = TreeLastComponent(AfullFileName);
        // Goes through the setter because that also gives the folder its icon.
        SetIsFolder(true);
    } else {
        Caption = GetDisplayName(AfullFileName);
        if (separator)
            CaptionColor = Palette(clFontColored);
        else
            Icon = GetItemIconName(AfullFileName);
    }
}

// Removing an item takes its whole branch along: the children go first, and each withdraws its own
// pending read, so no entry in FJobs is left pointing to a deleted item. Whoever removes items
// must call UpdateComponentOrder afterwards, since FRows is emptied here.
TuItemTreeView::~TuItemTreeView() {
    subNodes.clear();
    if (PendingJob) Tree.ForgetJob(PendingJob);
    // The rows list items on their way out: it is rebuilt by the display
    // order that follows every removal, and nothing lays it out meanwhile.
    Tree.FRows.clear();
    if (Tree.currentItem == this) Tree.currentItem = nullptr;
    if (Tree.FDescribed == this) {
        Tree.FDescribed = nullptr;
        if (Tree.description && IsLive(Tree.description)) Tree.description->HideFrom(Tree);
    }
}

// The item belongs to subNodes. The pointer returned stays valid when the list grows or is sorted,
// because the list holds owning pointers and not the items themselves.
TuItemTreeView* TuItemTreeView::AddSubNode(const std::string& AfullFileName, bool AIsFolder) {
    subNodes.push_back(std::make_unique<TuItemTreeView>(Tree, this, AfullFileName, AIsFolder));
    return subNodes.back().get();
}

void TuItemTreeView::SortSubNodes() {
    const bool inv = Tree.inverseSort;
    std::stable_sort(subNodes.begin(), subNodes.end(), [inv](const auto& a, const auto& b) {
        return CompareTreeItems(a->fullFileName, a->isFolder(), b->fullFileName, b->isFolder(), inv) < 0;
    });
}

void TuItemTreeView::Clear() {
    // The destructors of the children cancel their reads; a read of this item itself goes on and
    // has to be forgotten by the caller.
    subNodes.clear();
}

void TuItemTreeView::SetIsFolder(bool V) {
    FisFolder = V;
    if (V) Icon = "folder ico.png";
}

float TuItemTreeView::GetHeight() const {
    // The description lies inside the height of its item, so the rows below move down and ItemAt
    // finds the item under its description too.
    return Tree.FDescribed == this ? TreeItemHeight + TreeDescriptionHeight : TreeItemHeight;
}

// ---- the panel ----

TuFileTreeViewPanel::TuFileTreeViewPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    InstallFileTreeVisual();
    PoolBrowserIcons();
    SetAutoReorganization(false);
    VScrollerEnabled = LongBoolTrue;
    VScrollerVisible = LongBoolTrue;
    VScrollerWidth = 6;
    VScrollerColor = Palette(clVeryLitePanelBack);
    VScrollerBackColor = 0;
    VScrollerOpacity = 1;
    // A size of 1 means the whole list fits. Size and position are fractions of the total height
    // of the rows, and the position stays between 0 and 1 - size.
    VScrollerSizePc = 1;
    VScrollerPosPc = 0;
    HeaderHeight = 0;
    SetShowCaption(false);
    SetClipChildren(true);
    SetBackColor(0);
    CanBeSelected = 0;
    verboseString = tarvo::Translate("trace_scanning") + " : ";
}

TuFileTreeViewPanel::~TuFileTreeViewPanel() {
    // The watch calls back into this panel, so it goes before the things its callback uses.
    FWatch.reset();
    // The worker stops before the items it fills go.
    FScanner.reset();
    FJobs.clear();
    // Done while the items still exist, since hiding the description lays the rows out again.
    HideDescription();
    for (auto& n : Node)
        n.reset();
}

// The worker is made at the first read, so a tree that reads nothing has no thread. Its notice
// comes from the worker thread and is merely posted; CallBack then collects the batches on the
// main thread.
TTreeViewScanThread& TuFileTreeViewPanel::Scanner() {
    if (!FScanner)
        FScanner = std::make_unique<TTreeViewScanThread>(
            [this] { PostToControl(*this, qtMain, idTreeScanResults, 0); });
    return *FScanner;
}

void TuFileTreeViewPanel::AddFilter(const std::string& ExtensionFilter) {
    // Extensions are compared exactly with the lower-case ones of TreeFileExt, so a filter kept as
    // "WAV" would match nothing.
    SearchFilter.push_back(LowerCaseASCII(ExtensionFilter));
}

void TuFileTreeViewPanel::AddFilters(const std::string& ACommaTextExtensions) {
    for (const std::string& e : SplitCommaText(LowerCaseASCII(ACommaTextExtensions), true))
        AddFilter(e);
}

// Roots count from 1 and other indices are ignored. An empty path leaves the slot without an item,
// because Scan builds one just for a root that is set.
void TuFileTreeViewPanel::SetRoot(int32_t index, const std::string& S) {
    if (index < 1 || index > TreeRootCount) return;
    if (!S.empty()) TraceLog("SetRoot:" + S, false);
    FRoot[size_t(index - 1)] = S;
    Node[size_t(index - 1)].reset();
    // The search text is dropped first, so the new root is read as plain folders and not as a
    // search.
    filtername.clear();
    Scan(index, false);
}

std::string TuFileTreeViewPanel::GetRoot(int32_t index) const {
    return index >= 1 && index <= TreeRootCount ? FRoot[size_t(index - 1)] : std::string();
}

void TuFileTreeViewPanel::Scan(int32_t index, bool AVerbose) {
    if (index < 1 || index > TreeRootCount) return;
    const size_t i = size_t(index - 1);
    try {
        Aborted = false;
        scancount = 0;
        // Deleting the old root cancels the reads of its whole branch, so late batches cannot
        // reach the new items.
        Node[i].reset();
        const std::string& root = FRoot[i];
        if (!root.empty()) {
            const std::string search = NormalizeSearchText(filtername);
            if (!search.empty()) TraceLog("ScanForRoot " + filtername + " in " + root, false);
            if (AVerbose) Info(verboseString + TreeLastComponent(root));
            const std::string app = UpperCaseASCII(TarvoSettings.ApplicationPath);
            // Roots inside the application folder get the recursive emptiness test, others the
            // quick one. The prefix test ignores case, and the check for an empty application path
            // is needed because an empty prefix fits every root.
            const bool full = !app.empty() && UpperCaseASCII(root).rfind(app, 0) == 0;
            Node[i] = std::make_unique<TuItemTreeView>(*this, nullptr, root, true);
            TuItemTreeView& n = *Node[i];
            n.expanded = true;
            if (!HeaderRoot[i].empty()) n.Caption = HeaderRoot[i];
            n.CaptionColor = Palette(clWhite);
            n.Bold = true;
            n.root = true;
            // The root item is shown at once, and its children come in later through
            // ProcessScanResults.
            RequestRead(n, index, search, full);
        }
        // Needed for an empty root as well: deleting the old item has emptied FRows, and the other
        // roots must be listed again.
        UpdateComponentOrder();
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "Scan", e);
    }
}

void TuFileTreeViewPanel::RescanAll() {
    filtername.clear();
    for (int32_t i = 1; i <= TreeRootCount; ++i)
        Scan(i, false);
}

void TuFileTreeViewPanel::ScanThreaded(bool AVerbose) {
    const double now = GetTimeMs();
    // A second call within a second is ignored, search text included; the caller gets no sign of
    // it.
    if (now - LastScanTime < 1000) return;
    LastScanTime = now;
    StopScanThreaded();
    Clear();
    // Set before the loop, because RequestRead copies it into each job as Threaded, by which
    // StopScanThreaded later tells these reads from those of single folders.
    FWholeScan = true;
    FVerbose = AVerbose;
    FFound = 0;
    for (int32_t i = 1; i <= TreeRootCount; ++i)
        Scan(i, AVerbose);
    // Without a root there is no read and so no notice from the worker; the scan is finished here
    // by hand, so that OnScanDone still runs.
    if (FJobs.empty()) ProcessScanResults();
}

void TuFileTreeViewPanel::StopScanThreaded() {
    if (!FScanner) return;
    for (auto it = FJobs.begin(); it != FJobs.end();) {
        // Reads of folders the user opened, and refreshes, are left running.
        if (!it->second.Threaded) {
            ++it;
            continue;
        }
        FScanner->Cancel(it->first);
        // The item outlives its job here, so its number is cleared; otherwise it would go on
        // naming a read that no longer exists.
        it->second.Target->PendingJob = 0;
        it = FJobs.erase(it);
    }
    FWholeScan = false;
    Aborted = true;
}

bool TuFileTreeViewPanel::Scanning() const {
    return !FJobs.empty();
}

// Leaves PendingJob of the item as it is: the caller resets it, replaces it or is deleting the
// item.
void TuFileTreeViewPanel::ForgetJob(int64_t AJob) {
    if (FScanner) FScanner->Cancel(AJob);
    FJobs.erase(AJob);
}

void TuFileTreeViewPanel::RequestRead(TuItemTreeView& ATarget, int32_t ARoot, const std::string& ASearch,
                                      bool AFull, bool ARefresh) {
    // An item has at most one read at a time. Without this, batches of the old read and the new
    // one would both be merged and rows would appear twice.
    if (ATarget.PendingJob) ForgetJob(ATarget.PendingJob);
    TScanRequest q{ATarget.fullFileName, SearchFilter, ASearch, AFull};
    const int64_t job = Scanner().Submit(std::move(q));
    ATarget.PendingJob = job;
    // The worker may already have finished, but its batches wait until the main thread takes them,
    // so the entry is in place before anyone looks for it.
    FJobs[job] = {&ATarget, ARoot, !ASearch.empty(), FWholeScan, ARefresh, {}};
}

void TuFileTreeViewPanel::RefreshFolder(TuItemTreeView& AFolder) {
    if (!AFolder.isFolder() || !AFolder.expanded) return;
    // A read still filling the folder is replaced: the refresh keeps what it merged.
    const std::string app = UpperCaseASCII(TarvoSettings.ApplicationPath);
    // The same emptiness test as when the folder was opened, full for subfolders and by location
    // for roots. With another test, a refresh could add or remove folders that have not changed.
    const bool full = !AFolder.root || (!app.empty() && UpperCaseASCII(AFolder.fullFileName).rfind(app, 0) == 0);
    RequestRead(AFolder, RootIndexOf(*this, AFolder), "", full, true);
}

// Rows that are still on disk are kept as objects, so opened folders and the selection survive a
// refresh. With rows A and D and a disk holding A, B and C, D goes, A stays, and B and C are
// added.
void TuFileTreeViewPanel::Reconcile(TuItemTreeView& ATarget, int32_t ARoot, std::vector<TScanEntry>&& AEntries) {
    std::map<std::string, bool> onDisk;
    for (const TScanEntry& e : AEntries)
        onDisk[e.Path] = e.IsFolder;
    auto& rows = ATarget.subNodes;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const std::unique_ptr<TuItemTreeView>& AItem) {
                                  const auto it = onDisk.find(AItem->fullFileName);
                                  // A path that changed between file and folder is removed as
                                  // well. It stays in onDisk, so it is added again below as what
                                  // it is now.
                                  return it == onDisk.end() || it->second != AItem->isFolder();
                              }),
               rows.end());
    for (const auto& r : rows)
        onDisk.erase(r->fullFileName);
    std::vector<TScanEntry> added;
    for (TScanEntry& e : AEntries)
        if (onDisk.count(e.Path)) added.push_back(std::move(e));
    Merge(ATarget, ARoot, std::move(added));
}

std::vector<std::string> TuFileTreeViewPanel::WatchedFolders() const {
    std::vector<std::string> out;
    // A search shows finds from many folders under the root, and the plain refresh of one level
    // would replace them, so nothing is watched meanwhile.
    if (!NormalizeSearchText(filtername).empty()) return out;
    for (const TuItemTreeView* r : FRows)
        if (r->isFolder() && r->expanded && !r->fullFileName.empty()) out.push_back(r->fullFileName);
    return out;
}

void TuFileTreeViewPanel::WatchShownFolders() {
    if (!FWatch) {
        // Without a running user interface the tree works on, but does not follow changes on disk.
        if (!UiApplication::Exists()) return;
        FWatch = std::make_unique<TUiFolderWatch>();
        FWatch->OnChanged = [this](const std::string& AFolder) { FolderChanged(AFolder); };
    }
    FWatch->SetFolders(WatchedFolders());
}

void TuFileTreeViewPanel::FolderChanged(const std::string& AFolder) {
    for (TuItemTreeView* r : std::vector<TuItemTreeView*>(FRows))
        if (r->isFolder() && r->expanded && r->fullFileName == AFolder) {
            RefreshFolder(*r);
            return;
        }
}

std::string TuFileTreeViewPanel::RelativePathOf(const std::string& APath) const {
    for (const std::string& r : FRoot) {
        if (APath.compare(0, r.size(), r) != 0) continue;
        // For the root "/Lib" and the file "/Lib/Operators/Math/Add.plg" the rest is cut after its
        // last "/", which gives "/Operators/Math/". A file in the root itself gives "/".
        const std::string rest = APath.substr(r.size());
        const size_t p = rest.find_last_of('/');
        return p == std::string::npos ? std::string() : rest.substr(0, p + 1);
    }
    return {};
}

void TuFileTreeViewPanel::Merge(TuItemTreeView& ATarget, int32_t /*ARoot*/,
                                std::vector<TScanEntry>&& AEntries) {
    // An index and not an iterator, because adding children may move the list in memory.
    const size_t first = ATarget.subNodes.size();
    for (TScanEntry& e : AEntries) {
        TuItemTreeView* it = ATarget.AddSubNode(e.Path, e.IsFolder);
        if (!e.IsFolder) {
            it->RelativePath = RelativePathOf(e.Path);
            // A search lists its finds straight under the root: each names the
            // family it comes from, so that two modules of one caption differ.
            if (ATarget.root) it->Caption = SearchResultCaption(it->Caption, it->RelativePath);
            ++scancount;
            ++FFound;
        }
    }
    // The new batch in order, then merged with what was there: the children stay sorted.
    const bool inv = inverseSort;
    auto less = [inv](const auto& a, const auto& b) {
        return CompareTreeItems(a->fullFileName, a->isFolder(), b->fullFileName, b->isFolder(), inv) < 0;
    };
    auto mid = ATarget.subNodes.begin() + std::ptrdiff_t(first);
    std::stable_sort(mid, ATarget.subNodes.end(), less);
    // Relies on the children already there being in this same order. Just the new ones are sorted,
    // so a long search that arrives in many batches does not sort the whole list each time.
    std::inplace_merge(ATarget.subNodes.begin(), mid, ATarget.subNodes.end(), less);
}

void TuFileTreeViewPanel::ProcessScanResults() {
    // A whole scan without roots arrives here without a worker and still has to be finished.
    if (!FScanner && !FWholeScan) return;
    bool changed = false;
    if (FScanner) {
        for (TTreeViewScanThread::TBatch& b : FScanner->Take()) {
            auto it = FJobs.find(b.Job);
            // The job was forgotten after its batch had been made; its item may be gone, so the
            // batch is dropped.
            if (it == FJobs.end()) continue;
            TuItemTreeView& target = *it->second.Target;
            if (it->second.Refresh) {
                // A refresh is gathered until its last batch, since Reconcile removes what is not
                // in the list and a part of it would take away rows that still exist.
                for (TScanEntry& e : b.Entries)
                    it->second.Found.push_back(std::move(e));
                if (!b.Last) continue;
                // A list cut short by Escape is not used, for the same reason: the rows stay as
                // they were.
                if (b.End != TScanEnd::Escaped) Reconcile(target, it->second.Root, std::move(it->second.Found));
                changed = true;
            } else if (!b.Entries.empty()) {
                Merge(target, it->second.Root, std::move(b.Entries));
                changed = true;
            }
            if (!b.Last) continue;
            target.PendingJob = 0;
            FJobs.erase(it);
            if (b.End == TScanEnd::Escaped) {
                Info(tarvo::Translate("warning_scan_aborted"));
                Aborted = true;
            }
        }
    }
    // The rows are rebuilt once for the batches taken together, not once for each of them.
    if (changed) UpdateComponentOrder();
    if (!FJobs.empty()) return;
    if (FWholeScan) {
        FWholeScan = false;
        if (FVerbose) Info(std::to_string(FFound) + " " + tarvo::Translate("trace_files_found") + ".");
        Aborted = false;
        uFullPaint();
    }
    // Runs whenever no read is left, so after a single folder has been opened or refreshed too,
    // not just after a whole scan.
    if (OnScanDone) OnScanDone();
}

void TuFileTreeViewPanel::Info(const std::string& AText) const {
    if (TMainForm* f = TheMainForm()) f->progress(AText, true, 3000, int32_t(clHintsBack));
}

void TuFileTreeViewPanel::Clear() {
    VScrollerPosPc = 0;
    // Removes the items but keeps the root paths, so Scan can build them again.
    for (auto& n : Node)
        n.reset();
    UpdateComponentOrder();
}

void TuFileTreeViewPanel::UpdateComponentOrder() {
    FRows.clear();
    std::function<void(TuItemTreeView&)> add = [&](TuItemTreeView& AItem) {
        AItem.ComponentIndex = int32_t(FRows.size());
        FRows.push_back(&AItem);
        // Each item is followed by its whole branch. Collapsed folders need no test here, because
        // Select deletes their children on closing.
        for (auto& c : AItem.subNodes)
            add(*c);
    };
    // The trash lists newest first: its roots run backwards as well.
    for (auto& n : Node)
        if (n) add(*n);
    ApplyVScroller();
    WatchShownFolders();
}

void TuFileTreeViewPanel::ApplyVScroller() {
    float total = 0;
    for (const TuItemTreeView* r : FRows)
        total += r->GetHeight() + ReorganizeInterspaceV;
    const float H = GetHeight();
    float size = 1, pos = VScrollerPosPc;
    if (total > 0) {
        size = std::min(H / total, 1.0f);
        if (size >= 1)
            pos = 0;
        else if (total != TotalHeight && TotalHeight > 0)
            pos *= TotalHeight / total; // the same rows stay at the top
        pos = std::clamp(pos, 0.0f, 1 - size);
    } else {
        pos = 0;
    }
    VScrollerSizePc = size;
    VScrollerPosPc = pos;
    currentStartPos = pos * total;
    float sum = 0, firstShown = -1;
    for (TuItemTreeView* r : FRows) {
        const float h = r->GetHeight() + ReorganizeInterspaceV;
        // A row that starts above the scroll position is left out whole, and the first one kept is
        // put at Top 0. With rows 24 apart and a start of 60, the rows at 0, 24 and 48 go and the
        // one at 72 leads. Shown does not tell whether a row lies below the panel's lower edge.
        if (sum + 0.01f < currentStartPos) {
            r->Shown = false;
            if (r == FDescribed) {
                // This comes back into ApplyVScroller, but FDescribed is cleared first, so the
                // inner pass does not get here again.
                HideDescription();
                r->Selected = false;
                if (currentItem == r) currentItem = nullptr;
            }
        } else {
            if (firstShown < 0) firstShown = sum;
            r->Shown = true;
            r->Top = sum - firstShown;
        }
        sum += h;
    }
    // Kept for the next call, which compares it with the new total to hold the same rows at the
    // top.
    TotalHeight = total;
    if (FDescribed && description && FDescribed->Shown) description->PlaceUnder(*this, *FDescribed);
    uInvalidate();
}

TuItemTreeView* TuFileTreeViewPanel::ItemAt(float Y) const {
    // Y is measured in the panel, like Top. In the gap between two rows there is no item.
    for (TuItemTreeView* r : FRows)
        if (r->Shown && Y >= r->Top && Y < r->Top + r->GetHeight()) return r;
    return nullptr;
}


void TuFileTreeViewPanel::Select(TuItemTreeView* AItem, bool ACanExpand) {
    if (!AItem) return;
    if (currentItem) currentItem->Selected = false;
    currentItem = AItem;
    AItem->Selected = true;
    FillDescription(AItem);
    if (AItem->isFolder() && ACanExpand) {
        if (AItem->expanded) {
            // Closing deletes the children, and opening reads them again, so a folder opened anew
            // shows the disk as it is now. FRows may be empty until UpdateComponentOrder below,
            // and nothing may rely on it in between.
            AItem->Clear();
            if (AItem->PendingJob) ForgetJob(AItem->PendingJob);
            AItem->PendingJob = 0;
            AItem->expanded = false;
            AItem->Icon = "folder ico.png";
        } else {
            // Read without a search text even while one is set, so an opened folder shows its full
            // contents for the filter.
            RequestRead(*AItem, RootIndexOf(*this, *AItem), "", true);
            AItem->expanded = true;
            AItem->Icon = "folder expanded ico.png";
        }
        UpdateComponentOrder();
    } else {
        ApplyVScroller();
    }
    // Keeps the selection (and its description) in view.
    const float size = VScrollerSizePc;
    if (size < 1 && AItem->Shown) {
        // Scrolls by a tenth of a page, not to a fixed place: with a quarter of the rows visible,
        // the position moves by 0.025. Repeated arrow keys thus carry the list along.
        if (AItem->Top > GetHeight() - TreeDescriptionHeight - TreeItemHeight) {
            VScrollerPosPc = std::min(VScrollerPosPc + 0.1f * size, 1 - size);
            ApplyVScroller();
        } else if (AItem->Top <= 1) {
            VScrollerPosPc = std::max(VScrollerPosPc - 0.1f * size, 0.0f);
            ApplyVScroller();
        }
    }
}

void TuFileTreeViewPanel::unSelectAll() {
    for (TuItemTreeView* r : FRows)
        r->Selected = false;
    currentItem = nullptr;
    HideDescription();
}

void TuFileTreeViewPanel::processKeyDown(int32_t AKey) {
    // The range test relies on the four arrow keys having consecutive codes from Left to Down; the
    // default branch below is therefore Down.
    if (AKey < TreeKeyLeft || AKey > TreeKeyDown || !currentItem) return;
    const int32_t b = currentItem->ComponentIndex, n = int32_t(FRows.size());
    // The stored index must still lead to the selected item, otherwise the neighbours taken from
    // FRows would be the wrong ones.
    if (b < 0 || b >= n || FRows[size_t(b)] != currentItem) return;
    TuItemTreeView* target = nullptr;
    bool toggle = false;
    switch (AKey) {
    case TreeKeyLeft:
        // Left closes an open folder and Right opens a closed one; in other cases they move like
        // Up and Down. At either end of the list the index is held, so the same row is selected
        // again.
        if (currentItem->isFolder() && currentItem->expanded) {
            target = currentItem;
            toggle = true;
        } else {
            target = FRows[size_t(std::max(b - 1, 0))];
        }
        break;
    case TreeKeyUp:
        target = FRows[size_t(std::max(b - 1, 0))];
        break;
    case TreeKeyRight:
        if (currentItem->isFolder() && !currentItem->expanded) {
            target = currentItem;
            toggle = true;
        } else {
            target = FRows[size_t(std::min(b + 1, n - 1))];
        }
        break;
    default:
        target = FRows[size_t(std::min(b + 1, n - 1))];
        break;
    }
    if (!target) return;
    if (!KioskPolicy.ModeNoAudio.IsOn())
        if (TMainForm* f = TheMainForm(); f && f->WavePool) f->WavePool->StopPrelisten();
    const std::string file = target->fullFileName;
    Select(target, toggle);
    if (description) description->TryPreListen(file);
}

void TuFileTreeViewPanel::ScrollDown(float AFactor) {
    // Moves towards the start of the list, despite the name, and ScrollUp moves towards its end. A
    // factor of 1 is a twentieth of a page: 0.0125 when a quarter of the rows is visible.
    VScrollerPosPc = std::max(VScrollerPosPc - 0.05f * AFactor * VScrollerSizePc, 0.0f);
    ApplyVScroller();
}

void TuFileTreeViewPanel::ScrollUp(float AFactor) {
    VScrollerPosPc = std::min(VScrollerPosPc + 0.05f * AFactor * VScrollerSizePc, 1 - VScrollerSizePc);
    ApplyVScroller();
}

void TuFileTreeViewPanel::FillDescription(TuItemTreeView* Aitem) {
    if (!description || !Aitem) return;
    if (Aitem->separator || Aitem->isFolder()) {
        HideDescription();
        return;
    }
    // Set before ApplyVScroller, because GetHeight makes room for the description by this pointer.
    FDescribed = Aitem;
    description->SetDescription(*Aitem);
    ApplyVScroller();
}

void TuFileTreeViewPanel::HideDescription() {
    const bool had = FDescribed != nullptr;
    // Cleared before the rows are laid out, so the item is back to its plain height. A panel being
    // destroyed is not laid out again.
    FDescribed = nullptr;
    if (description && IsLive(description)) description->HideFrom(*this);
    if (had && !IsDestroyed()) ApplyVScroller();
}

bool TuFileTreeViewPanel::AcceptsDrop(const TuItemTreeView& ATarget) const {
    // The favourites root is known by its caption, so the title given to it in HeaderRoot must
    // equal the translated text.
    return ATarget.root && ATarget.Caption == tarvo::Translate("caption_favorites");
}

bool TuFileTreeViewPanel::DropOnItem(TuItemTreeView& ATarget, const std::string& AFile) {
    if (!AcceptsDrop(ATarget) || AFile.empty()) return false;
    const std::string dest = ATarget.fullFileName + "/" + TreeLastComponent(AFile);
    // A favourite dropped on its own folder would be copied onto itself, so nothing is done.
    if (dest == AFile) return false;
    if (uFileExists(dest, true) && !ConfirmReplace(dest)) return false;
    uFileForceDir(ATarget.fullFileName);
    if (!uFileCopy(AFile, dest, true)) return false;
    // Favourites are root 1. The scan deletes that root's item, which may be ATarget, so ATarget
    // must not be used from here on.
    Scan(1, false);
    return true;
}

void TuFileTreeViewPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg == MsgControl) {
        if (WParam == idTreeScanResults) {
            // The worker's posted notice arrives here, and this is where its results pass to the
            // main thread. Messages not handled in this method go on to TuPanel.
            ProcessScanResults();
            return;
        }
        if (WParam == idVScrollerMoved) {
            ApplyVScroller();
            return;
        }
        if (WParam == idKeyDown) {
            processKeyDown(int32_t(LParam));
            return;
        }
    }
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

void TuFileTreeViewPanel::SetVisible(bool V) {
    // On showing as well as on hiding, so the shared description panel does not stay behind for a
    // tree that is out of sight.
    unSelectAll();
    TuPanel::SetVisible(V);
}

} // namespace tarvo
