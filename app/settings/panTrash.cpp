// TuTrashPanel: moving files into the recycle bin, listing, giving back,
// emptying and purging it, and drops on the panel.
#include "app/settings/panTrash.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/settings/panSettings.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uListbox.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uHintManager.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/services/uMessages.h"
#include "engine/modules/uShapePanel.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

// The kinds of file the list shows.
const char* const ListedExtensions[] = {
    "pat", "rack", "wkp", "playlist", "deviceset", "device", "usr-linux64", "usr", "fastscript",
    "wav", "aiff", "aif", "mp3",      "flac",      "bwf",    "mid",         "midi"};

// Affects only what is displayed: files of other kinds still lie in the trash and are deleted by
// EmptyTrash.
bool Listed(const std::string& APath) {
    const std::string ext = uFileGetExt(APath);
    return std::find(std::begin(ListedExtensions), std::end(ListedExtensions), ext) !=
           std::end(ListedExtensions);
}

// Every file below the trash folder.
std::vector<fs::path> AllTrashFiles() {
    // Collected completely before returning, so a caller can delete the files without disturbing a
    // running directory walk.
    std::vector<fs::path> files;
    std::error_code ec;
    const fs::path root = uFileGetTrashFolder();
    if (!fs::is_directory(root, ec)) return files;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    return files;
}

// Looks only at the direct children of the trash folder, the item folders that bear the original
// file names.
void RemoveEmptySubFolders() {
    std::error_code ec;
    const fs::path root = uFileGetTrashFolder();
    if (!fs::is_directory(root, ec)) return;
    // Gathered first and removed afterwards, because changing a directory during its iteration
    // leaves open what the iterator still sees.
    std::vector<fs::path> empty;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && fs::is_empty(it->path(), ec)) empty.push_back(it->path());
    // fs::remove refuses a folder that is not empty, so a file arriving in the meantime keeps its
    // folder.
    for (const fs::path& p : empty)
        fs::remove(p, ec);
}

// A rename, or a copy and a delete across file systems.
bool MoveFile(const fs::path& AFrom, const fs::path& ATo) {
    std::error_code ec;
    // A rename can replace an existing file, whereas the copy below refuses to. Both callers
    // therefore look for a free target name first.
    fs::rename(AFrom, ATo, ec);
    if (!ec) return true;
    ec.clear();
    fs::copy_file(AFrom, ATo, fs::copy_options::none, ec);
    if (ec) return false;
    // The source is deleted only once the copy has succeeded.
    fs::remove(AFrom, ec);
    return true;
}

// The panel that SaveProtocolTrash reports to: set by the constructor, cleared by the destructor
// of that same panel.
TuTrashPanel* gTrashPanel = nullptr;

// Yes and No, No the default.
bool Confirmed(const std::string& AQuestion) {
    // Any answer but Yes counts as No.
    return UiDialogs::MessageDlg(AQuestion, TMsgDlgType::mtConfirmation, mbYesNo,
                                 int32_t(TMsgDlgBtn::mbNo)) == ModalResultOf(TMsgDlgBtn::mbYes);
}

// Installed as a persistence hook, so it can be called from other threads. The panel's own method
// also highlights the panel, so it is used only on the main thread; elsewhere the file is just
// moved.
void SaveProtocolTrash(const std::string& ALabel, const std::string& AFileName, const std::string& AContent) {
    if (gTrashPanel && IsLive(gTrashPanel) && IsMainThread())
        gTrashPanel->SendFileToTrash(ALabel, AFileName, AContent);
    else
        MoveFileToTrash(ALabel, AFileName, AContent);
}

} // namespace

// One shared set, created at the first call. Its functions may be unset, so they are tested before
// each use.
TTrashServices& TrashServices() {
    static TTrashServices s;
    return s;
}

// Files a file under its own name in the trash, the prefix becoming part of the stored name. An
// empty name, a source that is not a regular file, a failed move or an exception all give false.
bool MoveFileToTrash(const std::string& APrefix, const std::string& AFileName, const std::string& AContent) {
    try {
        std::error_code ec;
        // AContent, when given, is the file that is really moved, while AFileName still supplies
        // the name and extension it is filed under.
        const std::string from = AContent.empty() ? AFileName : AContent;
        if (AFileName.empty() || !fs::is_regular_file(from, ec)) return false;
        const std::string ext = uFileGetExt(AFileName);
        fs::path target = uFileMoveToTrashName(APrefix, AFileName, ext);
        // The stamp ends with the second; a later move within that second
        // takes "_2", "_3" ... after the stamp, which sorts after the first.
        const std::string name = target.filename().string();
        // With prefix "backup" and extension "wkp" the stored name looks like STAMP-backup.wkp,
        // and the search finds where STAMP ends. If the pattern is missing, the loop below does
        // not run.
        const size_t stampEnd = name.find('-' + APrefix + '.');
        // Each try is built from the first name, so the numbers do not pile up: STAMP_2-backup.wkp
        // is followed by STAMP_3-backup.wkp, not STAMP_2_3.
        for (int32_t n = 2; fs::exists(target, ec) && stampEnd != std::string::npos; ++n)
            target = target.parent_path() /
                     (name.substr(0, stampEnd) + "_" + std::to_string(n) + name.substr(stampEnd));
        if (!MoveFile(from, target)) return false;
        // Trimming follows the move, so the new file is already there when the surplus is worked
        // out.
        uFileTrimTrash();
        return true;
    } catch (...) {
        return false;
    }
}

TuTrashPanel::TuTrashPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    SetCaption(tarvo::Translate("caption_trash"));
    FShowCaption = 0;
    // Its caption is hidden behind the picture: the mouse over it names it.
    MouseOverHint = GetCaption();
    HeaderHeight = 0;
    CanZoom = HasZoomSettings = 0;
    CanEditSettings = CanEditCommands = LongBoolTrue;
    CanSaveSettingSnapshots = 0;
    FDragOverColor = Palette(clRed);
    SetBackColor(Palette(clg2));
    CanAnimate = LongBoolTrue;
    IsOnTop = 1;
    DisableSettingsScroller = LongBoolTrue;
    dontDrawSelected = LongBoolTrue;
    FHelpKey = "trash-panel";
    SetUserBackGroundBitmapName1("trash.png");
    BackGroundBitmapFitSize = 3;
    // Built hidden and left out of reorganization; CreateSettings places it, with the list box
    // inside, among the settings lines.
    TreeViewPanel = new TuPanel(this, 0, 0, 265, 500);
    TreeViewPanel->SetCaption("Modules");
    TreeViewPanel->IgnoredInReorganization = LongBoolTrue;
    TreeViewPanel->SetCanShow(false);
    TreeViewPanel->FShowCaption = 0;
    TreeViewPanel->SetShowHeader(false);
    TreeViewPanel->FHelpKey = "trash-panel";
    TreeViewPanel->DontNeedSave = LongBoolTrue;
    tvTrash = TuListBox::CreateListBox(TreeViewPanel, "trash", 0, 0, 265, 500, "");
    tvTrash->FHelpKey = "trash-panel";
    tvTrash->CanEditSettings = tvTrash->CanRemote = 0;
    tvTrash->DontNeedSave = LongBoolTrue;
    tvTrash->SetVisible(true);
    Handlers().OnEditSettings = [this](TuComponent* S) { doOnEditSetting(S); };
    gTrashPanel = this;
    // The hooks are read, changed in one place and written back, so the others keep their values.
    TPersistenceHooks h = GetPersistenceHooks();
    h.SendFileToTrash = SaveProtocolTrash;
    SetPersistenceHooks(h);
}

TuTrashPanel::~TuTrashPanel() {
    BeforeDestruction();
    // If a later panel has registered itself, its pointer and hook are left alone.
    if (gTrashPanel == this) {
        gTrashPanel = nullptr;
        TPersistenceHooks h = GetPersistenceHooks();
        h.SendFileToTrash = uFileSendToTrash;
        SetPersistenceHooks(h);
    }
}

// Creates the visual once, and only when a visual factory exists. The special visual is what
// handles drops on this panel.
void TuTrashPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuTrashPanelVisual(*this));
}

void TuTrashPanel::CreateSettings() {
    TuPanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    // Both buttons share this callback and are told apart by their id.
    const TCallBackProc cb = MakeCallBack<&TuTrashPanel::CallBack>(this);
    AddLineSeparator(t);
    AddLineButton(t, "empty recycle bin", cb, idEmptyRecycleBin);
    AddLineSeparator(t);
    AddLineCaption(t, "trash size", 0);
    // The line edits trashSize directly. Its limits match the clamp in EffaceSurplus, so change
    // both together.
    AddLineInteger(t, &trashSize, "number of files", 10, 5000, 0, "files", 1000);
    AddLineSeparator(t);
    AddLinePanel(t, TreeViewPanel, "trash-panel", false);
    AddLineButton(t, "restore", cb, idRestoreFromTrash);
}

void TuTrashPanel::doOnEditSetting(TuComponent* Sender) {
    ProcessMessages();
    if (auto* inspector = dynamic_cast<TuSettings_Panel*>(Sender); inspector && IsLive(inspector)) {
        inspector->ColumnWidth = 280 + GetBorderWidth();
        // The inspector refills completely, so the list is always fresh.
        inspector->ResetSettings(true);
        inspector->ControlToEdit = nullptr;
    }
    Rescan();
}

void TuTrashPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    if (LParam != 0) return;
    if (WParam == idEmptyRecycleBin) {
        if (Confirmed(tarvo::Translate("dlg_empty_bin") + " ?")) EmptyTrash();
        Rescan();
    } else if (WParam == idRestoreFromTrash) {
        // Without a selected item the index is -1, and no folder is asked for.
        const int32_t i = tvTrash ? tvTrash->getItemIndex() : -1;
        std::string folder;
        if (i >= 0 && UiDialogs::FolderChooser(tarvo::Translate("cmd_restore"), "", folder))
            RestoreFile(i, folder);
        // RestoreFile renews FListed but not the list box, so the display is brought back in step
        // here.
        Rescan();
    }
}

void TuTrashPanel::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuPanel::LoadData(AIniFile, nam);
    // The loaded trashSize can be out of range or smaller than before, so the limit is applied at
    // once.
    EffaceSurplus();
}

// The panel lights up only when the file has really been moved.
void TuTrashPanel::SendFileToTrash(const std::string& APrefix, const std::string& Afilename,
                                   const std::string& AContent) {
    if (MoveFileToTrash(APrefix, Afilename, AContent)) Hilite(true);
}

void TuTrashPanel::EffaceSurplus() {
    // Clamped before it becomes the trimming limit: 3 turns into 10, and 9000 into 5000.
    trashSize = std::clamp(trashSize, 10, 5000);
    TrashMaxFiles = trashSize;
    RemoveEmptySubFolders();
    uFileTrimTrash();
}

// Removes files of every kind, listed or not, and skips those that cannot be deleted.
// EffaceSurplus then clears away the emptied item folders.
void TuTrashPanel::EmptyTrash() {
    std::error_code ec;
    for (const fs::path& p : AllTrashFiles())
        fs::remove(p, ec);
    EffaceSurplus();
}

std::vector<std::string> TuTrashPanel::TrashedFiles() const {
    std::vector<std::string> list;
    for (const fs::path& p : AllTrashFiles())
        if (Listed(p.string())) list.push_back(p.string());
    // Newest first: by the name (the time of the move), then by the item.
    std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        // Since "_" sorts above "-", STAMP_2-backup.wkp counts as newer than STAMP-backup.wkp and
        // stands before it.
        const std::string na = LowerCaseASCII(uFileExtractName(a)), nb = LowerCaseASCII(uFileExtractName(b));
        return na != nb ? na > nb : a > b;
    });
    return list;
}

// FListed and the list box are filled in the same order, because a selected row is used as an
// index into FListed. The list is renewed even when there is no list box.
void TuTrashPanel::Rescan() {
    FListed = TrashedFiles();
    if (!tvTrash || !IsLive(tvTrash)) return;
    const std::string root = uFileGetTrashFolder() + "/";
    std::vector<std::string> items;
    // Only the part below the trash folder is shown, such as Song.wkp/STAMP-backup.wkp.
    for (const std::string& f : FListed)
        items.push_back(f.rfind(root, 0) == 0 ? f.substr(root.size()) : f);
    tvTrash->SetCommaText(JoinCommaText(items, false));
    tvTrash->uFullPaint();
}

// Gives the full path of the restored file, or an empty string if the index, the folder or the
// move fails.
std::string TuTrashPanel::RestoreFile(int32_t AIndex, const std::string& AFolder) {
    // Fills the list on demand, for a call that comes before the first Rescan.
    if (FListed.empty()) FListed = TrashedFiles();
    std::error_code ec;
    if (AIndex < 0 || AIndex >= int32_t(FListed.size()) || !fs::is_directory(AFolder, ec)) return {};
    const fs::path from = FListed[size_t(AIndex)];
    // The item folder bears the file's own name ("Song.wkp").
    const std::string original = from.parent_path().filename().string();
    fs::path to = fs::path(AFolder) / original;
    if (fs::exists(to, ec)) {
        // The file in its place is not replaced: the old copy comes back
        // under a name that says when it was trashed.
        to = fs::path(AFolder) / (uFileRemoveExt(original) + "-" + uFileRemoveExt(from.filename().string()) +
                                  "." + uFileGetExt(original));
        if (fs::exists(to, ec)) return {};
    }
    if (!MoveFile(from, to)) return {};
    RemoveEmptySubFolders();
    // The remaining files move up, so earlier indices are no longer valid after a restore.
    FListed = TrashedFiles();
    return to.string();
}

void TuTrashPanel::DropControl(TuControlBase* ACtrl) {
    // Later: the dragged control must not go while its own drag is handled.
    PostSendToTrash(ACtrl);
}

// The user is asked before anything moves. Afterwards the browser, if it has registered a rescan,
// and this list are both refreshed.
void TuTrashPanel::DropFile(const std::string& AFileName) {
    if (AFileName.empty() || !uFileExists(AFileName)) return;
    if (!Confirmed(tarvo::Translate("dlg_delete_file") + " ?")) return;
    SendFileToTrash("backup", AFileName);
    if (const auto& rescan = TrashServices().RescanBrowser) rescan();
    Rescan();
}

bool TuTrashPanelVisual::doAcceptDragOver(TControl*, const TDragObject& Data, const TPointF&) {
    // The browser is asked first, with false for a mere query. If it knows the item, its verdict
    // is final; otherwise a trashable control or any dragged file is accepted.
    if (bool accepted = false; TrashServices().BrowserItem && TrashServices().BrowserItem(Data, false, accepted)) {
        if (accepted) SetDragHintText(this, "draghint_delete_object", true);
        return accepted;
    }
    const bool ok = DraggedTrashableControl(Data) != nullptr;
    if (ok) SetDragHintText(this, "draghint_delete_object", true);
    return ok || !Data.Files.empty();
}

void TuTrashPanelVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    try {
        if (!Trash || !IsLive(Trash)) return;
        // A file dropped here is only trashed: the panels' drop would also
        // open it (a workspace, which empties the message queues) or hand it
        // to a patch.
        const auto endDrop = [this] {
            // The early returns below bypass TuPanelVisual::doOnDragDrop, so they end the
            // dragged-over look themselves.
            SetIsDragedOver(false);
            if (!IsDestroyed()) Trash->uFullPaint();
        };
        // The same question as while dragging, but with true for the actual drop. An item the
        // browser recognises goes no further, accepted or not.
        if (bool accepted = false; TrashServices().BrowserItem && TrashServices().BrowserItem(Data, true, accepted)) {
            endDrop();
            return;
        }
        // A source that is not a living visual of this kind leaves src null, and the drop is then
        // tried as a file.
        auto* v = dynamic_cast<const TuControlBaseVisual*>(Data.Source);
        if (TuControlBase* src = v && !v->IsDestroyed() ? v->ControlBase : nullptr) {
            Trash->DropControl(src);
        } else if (std::string name; GetDragObjectFileName(Data, name)) {
            Trash->DropFile(name);
            endDrop();
            return;
        }
        TuPanelVisual::doOnDragDrop(Sender, Data, Point);
    } catch (...) {
    }
}

} // namespace tarvo
