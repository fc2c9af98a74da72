// TuSettings_Panel: settings snapshots, one tab of one kind of control saved
// under a name in the user's snapshot folder and offered, with the delivered
// and the add-on snapshots, as a row of buttons under the tab's lines.
#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/settings/panSettings.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uEnabledAddons.h"
#include "controls/base/uSnapshotListing.h"
#include "controls/visual/uControlBaseVisual.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/files/uPackageFiles.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModulePanel.h"
#include "platform/ui/uUiDialogs.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {

// doSaveSnapShot writes into this folder and creates it when needed; GetSnapShotFilesList searches
// it along with the delivered and add-on folders.
std::string UserSnapshotFolder() {
    return uFileGetConfigPath() + "/Snapshots";
}
std::string DeliveredSnapshotFolder() {
    return ResourcesFolder() + "/Snapshots";
}
std::string AddonsFolder() {
    return uFileGetConfigPath() + "/Addons";
}

// Every file below AFolder whose extension is ASuffix (ignoring case), names
// beginning "._" left out; AFolder itself when it is such a file.
void AddSnapshotFiles(const std::string& AFolder, const std::string& ASuffix,
                      std::vector<std::string>& AList) {
    namespace fs = std::filesystem;
    // Errors land in ec instead of being thrown, so a folder that does not exist adds nothing to
    // the list.
    std::error_code ec;
    const std::string suffix = LowerCaseASCII(ASuffix);
    // An add-on of one file is that file.
    if (fs::is_regular_file(AFolder, ec) && uFileGetExt(AFolder) == suffix) AList.push_back(AFolder);
    // A one-file add-on or a missing folder stops here, since the recursive iterator needs a
    // directory.
    if (!fs::is_directory(AFolder, ec)) return;
    // Unreadable subfolders are passed over. Any other error while advancing ends the walk and
    // keeps the files found so far.
    for (fs::recursive_directory_iterator it(AFolder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        if (name.rfind("._", 0) == 0) continue;
        if (uFileGetExt(name) == suffix) AList.push_back(it->path().string());
    }
}

// Decides who reads and writes the settings: for this class the edited control does it, not the
// panel. Null gives false.
bool UserModulePanel(const TuControlBase* C) {
    return C && C->ClassName() == "TuUserModulePanel";
}

} // namespace

void TuSettingsPanelSnapShotButton::ProcessSendToTrash(TuControlBase*) {
    // Kept in a local because Inspector is a member of the button, which the refill below
    // destroys.
    TuSettings_Panel* p = Inspector;
    if (!p || !IsLive(p)) return;
    const int32_t n = int32_t(CallBackID);
    p->doDeleteSnapshot(n);
    // The button goes with the rows: nothing of this object is used after.
    const std::string tab = p->GetCurrentTabName();
    p->ResetSettings(true);
    p->FillForm(tab);
    p->uFullPaint();
}

// Picks the control whose snapshots are meant: the module's live panel, else a live patch panel,
// else the edited control itself. Saving, listing and loading all go through here, so they agree
// on the file extension.
TuControlBase* TuSettings_Panel::GetTargetSnapShotControl() const {
    TuControlBase* c = LiveEdited();
    if (!c) return nullptr;
    if (auto* m = dynamic_cast<TuModule*>(c); m && m->panCtrl && IsLive(m->panCtrl)) return m->panCtrl;
    if (const auto& patch = InspectorServices().PatchControlPanel)
        if (TuControlBase* p = patch(c); p && IsLive(p)) return p;
    return c;
}

// Half an item's width less the scroller and both borders. With an item of 300, a scroller of 10
// and a border of 2, this gives 150 - 10 - 4 = 136, and the buttons become 136 by 68.
float TuSettings_Panel::GetSnapShotSize() const {
    return GetSettingsItemWidth() / 2 - VScrollerWidth - 2 * GetBorderWidth();
}

// Finds a name, writes the tab's settings, puts a picture beside the file and refills the tab so
// that the new button shows. An empty name saves nothing, but the final reorganization still runs.
void TuSettings_Panel::doSaveSnapShot() {
    TuControlBase* c = LiveEdited();
    if (c) {
        ProcessMessages();
        // Handling messages can end the edited control, so the pointer is fetched again.
        c = LiveEdited();
    }
    if (c) {
        TInspectorServices& svc = InspectorServices();
        std::string name;
        // The control's own snapshot name comes first, then DEFAULT with Shift held in god mode,
        // and only then is the user asked.
        if (!c->GetSnapshotName().empty() && c->SettingNameVisible("snapshot name")) {
            TEVT e(nullptr, 1);
            c->GetSettingValue(c->GetSettingIndex("snapshot name"), &e);
            name = e.GetText();
        } else if (svc.ShiftDown && svc.ShiftDown() && ExpertPolicy.GodMode.IsOn()) {
            name = "DEFAULT";
        } else {
            // Stays out of name when the dialog is cancelled; the empty name then skips the save.
            std::string typed;
            if (UiDialogs::InputQuery(tarvo::Translate("dlg_save_snapshot"),
                                      tarvo::Translate("dlg_enter_name"), typed))
                name = typed;
        }
        // Whatever was typed, the snapshot stays a file of the snapshot folder.
        name = BareSnapshotName(TrimControls(name));
        TuControlBase* target = GetTargetSnapShotControl();
        if (!name.empty() && target) {
            const std::string tab = GetCurrentTabName();
            // The extension depends on target and tab, and GetSnapShotFilesList looks for the same
            // one. A snapshot "Soft" with extension "abc" becomes Soft.abc, and its picture
            // Soft.abc.png.
            const std::string path =
                UserSnapshotFolder() + "/" + name + "." + target->GetSnapShotNameExt(tab);
            uFileForceDir(UserSnapshotFolder());
            if (std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(path, false)) {
                // doLoadSnapShot makes the same choice; the two must change together, or a
                // snapshot would be read by a different control than wrote it.
                TuControlBase* writer = UserModulePanel(target) ? c : target;
                writer->SaveSettings(*ini, CurrentSettingsTab, "SETTINGS", true, llAll);
                FinalSaveData(std::move(ini), "SNAPSHOT", false);
                TSnapshotFolderListing::FolderChanged();
            }
            const float S = GetSnapShotSize();
            std::unique_ptr<TuBitMap> thumb;
            auto* v = dynamic_cast<TuControlBaseVisual*>(target->ControlVisual());
            // The design tab is pictured from the screen, which needs a living visual with a
            // parent. Otherwise a module's own bitmap serves, and without either no picture is
            // made.
            if (v && v->IsAlive() && v->HasVisualParent() && tab == "tab_design") {
                float h = target->GetHeight();
                thumb.reset(v->doMakeScreenshot(target->GetWidth(), h, 1, target->GetHeight()));
            } else if (auto* m = dynamic_cast<TuModule*>(target); m && m->Bitmap) {
                // Works on a copy, because MakeMiniature below alters the bitmap it is called on.
                thumb = std::make_unique<TuBitMap>(m->Bitmap->Width(), m->Bitmap->Height());
                thumb->Assign(*m->Bitmap);
            }
            if (thumb) {
                // The limit is the button's size. With S at 136, a 400 by 60 picture is reduced
                // for its width, while one of 100 by 50 is saved as it is.
                if (thumb->Width() > S || thumb->Height() > S / 2) thumb->MakeMiniature({0, 0, S, S / 2});
                thumb->SaveToFile(path + ".png");
            }
            TraceToPanel(tarvo::Translate("trace_settings_saved") + " : " + uFileExtractName(path), true,
                         tmTraceOnly);
            // The same tab again, now with the new button.
            ResetSettings(true);
            CreateTabs();
            FillForm(tab);
        }
    }
    doReorganize(false);
}

// Rebuilds the list from scratch; it stays empty without a target. Positions in it are the numbers
// the buttons carry, so new buttons must follow each rebuild.
void TuSettings_Panel::GetSnapShotFilesList() {
    SnapShotFileList.clear();
    TuControlBase* target = GetTargetSnapShotControl();
    if (!target) return;
    const std::string suffix = target->GetSnapShotNameExt(GetCurrentTabName());
    AddSnapshotFiles(UserSnapshotFolder(), suffix, SnapShotFileList);
    AddSnapshotFiles(DeliveredSnapshotFolder(), suffix, SnapShotFileList);
    // An add-on's snapshots only while the user has that add-on enabled.
    for (const std::string& addon : EnabledAddons())
        AddSnapshotFiles(AddonsFolder() + "/" + addon, suffix, SnapShotFileList);
    // The full path is compared, so files group by folder before they order by name.
    std::stable_sort(
        SnapShotFileList.begin(), SnapShotFileList.end(),
        [](const std::string& a, const std::string& b) { return LowerCaseASCII(a) < LowerCaseASCII(b); });
}

void TuSettings_Panel::SetSnapShotButtons() {
    const float W = GetSettingsItemWidth();
    const float S = GetSnapShotSize();
    for (size_t n = 0; n < SnapShotFileList.size(); ++n) {
        const std::string& file = SnapShotFileList[n];
        // The caption row comes with the first file, even if that file has no picture; an empty
        // list adds no rows.
        if (n == 0) {
            TuFader* cap = TuFader::CreateFader(this, 32345, 0, W, 20, "snapshots");
            cap->ShowFader = cap->ShowCursor = cap->ShowValue = 0;
            cap->SetEditEnabled(false);
            cap->CaptionFontSizeFactor = 0.66f;
            cap->CaptionHAlignment = cap->CaptionVAlignment = 0;
            cap->SetBorderWidth(0);
            cap->CanEditSettings = cap->CanRemote = 0;
            cap->DontNeedSave = LongBoolTrue;
            cap->Tag = -1;
            cap->SetVisible(true);
            AddRow(cap);
        }
        const std::string thumb = file + ".png";
        // Skipping leaves n counting, so numbers still match the list: if file 1 has no picture,
        // the buttons carry 0 and 2.
        if (!uFileExists(thumb)) continue;
        auto* b = TuButton::CreateButton<TuSettingsPanelSnapShotButton>(
            this, uFileRemoveExt(uFileExtractName(file)), 32345, 0, false);
        b->Inspector = this;
        b->CallBackID = intptr_t(n);
        b->DirectCallBackProc = MakeCallBack<&TuSettings_Panel::CallBackLoadSnapShot>(this);
        b->TestAndCreateCtrl();
        b->CanDrag = b->CanSendToTrash = LongBoolTrue;
        b->Tag = -1;
        // The caption is not drawn on the button, so the hint is where the snapshot's name
        // appears.
        b->MouseOverHint = tarvo::Translate("cmd_snapshot") + " : " + b->GetCaption();
        b->DoNotStoreBackGroundBitmapInPool = LongBoolTrue;
        b->SetUserBackGroundBitmapName1(thumb);
        b->BackGroundBitmapFitSize = 3;
        b->SetBackColor(0);
        b->SetHeight(S / 2);
        b->SetWidth(S);
        b->FShowCaption = 0;
        b->CanEditSettings = b->CanRemote = 0;
        b->DontNeedSave = LongBoolTrue;
        b->SetVisible(true);
        AddRow(b);
    }
}

void TuSettings_Panel::CallBackLoadSnapShot(TuComponent*, intptr_t, intptr_t WParam, intptr_t LParam) {
    // WParam is passed on as a position in SnapShotFileList; calls with any other LParam load
    // nothing.
    if (LParam == 4) doLoadSnapShot(int32_t(WParam));
}

void TuSettings_Panel::doLoadSnapShot(int32_t n) {
    if (n < 0 || n >= int32_t(SnapShotFileList.size())) return;
    TuControlBase* c = LiveEdited();
    TuControlBase* target = GetTargetSnapShotControl();
    if (!c || !target) return;
    // The file the button shows is the one applied, not another of the same
    // name found first in some other snapshot folder.
    const std::string& path = SnapShotFileList[size_t(n)];
    // The file may have gone since the list was built.
    if (!uFileExists(path)) {
        if (ExpertPolicy.GodMode.IsOn()) TraceError("can't find snapshot file/n" + path, true);
        return;
    }
    TuControlBase* reader = UserModulePanel(target) ? c : target;
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(path, false);
    if (!ini) return;
    reader->LoadSettings(*ini, CurrentSettingsTab, "SETTINGS", true, llAll);
    reader->EditSettingsCallBackProc();
    FinalLoadData(ini, false);
    // The rows take over the loaded values before the edited control is notified, which may be a
    // different object from the reader.
    GetAllValues(false);
    c->EditSettingsCallBackProc();
}

// The entry stays in SnapShotFileList, so the other buttons' numbers hold until the caller refills
// the form. A number out of range does nothing.
void TuSettings_Panel::doDeleteSnapshot(int32_t n) {
    if (n < 0 || n >= int32_t(SnapShotFileList.size()) || SnapShotFileList[size_t(n)].empty()) return;
    uFileDeleteFile(SnapShotFileList[size_t(n)]);
    TSnapshotFolderListing::FolderChanged();
}

} // namespace tarvo
