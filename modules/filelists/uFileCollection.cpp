/*
 * Keeps an ordered list of files in a floating panel, with buttons to edit it, and exports the
 * listed files into media folders. The list box owns the data; the index box mirrors its selected
 * row, and the two are synchronised without callbacks so that they don't trigger each other.
 * Button presses arrive in CallBack, which runs the matching command, and commands that change the
 * list end in ApplyChangesList, which tells the parent about the list and then about the
 * selection. Code that empties the list box itself first detaches its onClear handler, so the
 * parent gets one notice and not two.
 */
#include "modules/filelists/uFileCollection.h"

#include <algorithm>
#include <stdexcept>

#include "audio/files/uAudioFile.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "core/files/uStoredPaths.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/commands/uFolderConsent.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace {

// With these sizes Row2 is 2 + 14 + 2 = 18 and ListTop is 18 + 14 + 2 = 34.
constexpr float BtnW = 80, BtnH = 14, Gap = 2, Row1 = 2, Row2 = Row1 + BtnH + Gap;
constexpr float ListTop = Row2 + BtnH + Gap;
constexpr float IndexBoxH = 14;

} // namespace

TExportSamplerBankProc& ExportSamplerBankSamplesHook() {
    // A function-local static is built on first use, so another unit can set the hook during its
    // own static initialisation. The hook is empty until then, and ProcessExportMedia tests it
    // before the call.
    static TExportSamplerBankProc hook;
    return hook;
}

TuFileCollection::TuFileCollection(TuComponent* AOwner, float l, float t, float w, float h,
                                   const std::string& filt, const std::string& ext)
    : TuModulePanel(AOwner, l, t, w, h) {
    SetFloatingWindow(true);
    FHelpKey = "file-collection-panel";
    SetToolBarSet(TToolBarSet{});
    SetAutoSize(true);
    CanAutoSize = 0;
    FAutoReorganization = 0;
    FShowCaption = 0;
    CanResize = 0;
    CanEditDesign = 0;
    CanEditSettings = 0;
    CanRecord = 0;
    HasFloatingSettings = 0;
    filter = filt;
    extensions = ext;

    // B refers to the member pointer itself, so the call both creates the button and stores it.
    // The CallBackID is what CallBack later receives as WParam.
    auto button = [&](TuButton*& B, const char* AKey, intptr_t AId, float AL, float AT, float AW) {
        B = TuButton::CreateButton(this, tarvo::Translate(AKey), AL, AT, false);
        B->SetWidth(AW);
        B->SetHeight(BtnH);
        B->CallBackID = AId;
        B->SetVisible(true);
    };
    // Columns: add/remove, rename/copy file, clear/copy list, sort/paste, save/open, up/down.
    float x = Gap;
    button(Addbtn, "cmd_add_file", idFileColAdd, x, Row1, BtnW);
    button(rembtn, "cmd_remove_file", idFileColRemove, x, Row2, BtnW);
    x += BtnW + Gap;
    button(RenameBtn, "cmd_rename_file", idFileColRename, x, Row1, BtnW);
    button(CopyFileBtn, "cmd_copy_file", idFileColCopyFile, x, Row2, BtnW);
    x += BtnW + Gap;
    button(clearbtn, "cmd_clear_list", idFileColClear, x, Row1, BtnW);
    button(CopyListBtn, "cmd_copy_list", idFileColCopyList, x, Row2, BtnW);
    x += BtnW + Gap;
    button(sortBtn, "cmd_sort_list", idFileColSort, x, Row1, BtnW);
    button(PasteBtn, "cmd_paste_list", idFileColPasteList, x, Row2, BtnW);
    x += BtnW + Gap;
    button(saveBtn, "cmd_save_list", idFileColSaveList, x, Row1, BtnW);
    button(LoadBtn, "cmd_open_list", idFileColOpenList, x, Row2, BtnW);
    x += BtnW + Gap;
    button(putUp, "cmd_up", idFileColUp, x, Row1, BtnW / 2);
    button(putDown, "cmd_down", idFileColDown, x, Row2, BtnW / 2);

    // The list takes the height left by the button rows, the index box and three gaps: h = 200
    // leaves 200 - 34 - 14 - 6 = 146. The minimum of 20 keeps a small panel from giving a negative
    // height.
    const float listH = std::max(20.0f, h - ListTop - IndexBoxH - 3 * Gap);
    ListDisplay =
        TuListBox::CreateListBox(this, "DISPLAY", Gap, ListTop, std::max(20.0f, w - 2 * Gap), listH, "");
    ListDisplay->CallBackID = idFileColListBox;
    // The items are the panel's saved state.
    ListDisplay->DontSaveList = 0;
    ListDisplay->extensions = extensions;
    // Files dropped on the list (or on a player's picture, whose drops go to it) join it.
    ListDisplay->CanDrop = LongBoolTrue;
    // A file from outside the allowed folders joins once the person allows its folder.
    ListDisplay->onAcceptFile = [](const std::string& AFile) { return ConsentToFileFolder(AFile); };
    ListDisplay->onClear = [this](TuListBox*) { doOnClear(this); };
    // loadList sets FLoadingList around its loading and sends its own notice at the end, so events
    // during the load are dropped here.
    ListDisplay->onAfterDrop = [this](TuComponent* S) {
        if (!FLoadingList) doOnAfterDrop(S);
    };
    ListDisplay->SetVisible(true);

    ItemIndex =
        TuFader::CreateIntValue(this, tarvo::Translate("caption_selected"), Gap, ListTop + listH + Gap, "");
    ItemIndex->CallBackID = idFileColIndexBox;
    ItemIndex->EVT->MinMaxNoLimit = LongBoolTrue;
    // -1 stands for no selection; the limits are lifted above so that the box can hold it.
    ItemIndex->SetValueNoCallBack(-1);
    ItemIndex->SetVisible(true);
    button(CloseBtn, "cmd_close", idFileColClose, std::max(Gap, w - Gap - BtnW / 2), ListTop + listH + Gap,
           BtnW / 2);
}

// ---- queries ----

int32_t TuFileCollection::SelectedIndex() const {
    return ListDisplay->getItemIndex();
}
int32_t TuFileCollection::Count() const {
    return ListDisplay->Count();
}
const TStringList& TuFileCollection::Items() const {
    return ListDisplay->Items();
}

bool TuFileCollection::Accepts(const std::string& AFileName) const {
    // A collection without an extension list takes any file, as does one that uses the all-files
    // filter.
    return filter == AllFilesFilter || extensions.empty() || uFileIsExtInList(AFileName, extensions);
}

std::string TuFileCollection::TargetName(const std::string& ASource, const std::string& AChosen) {
    const std::string base = uFileExtractName(ASource);
    // Only the last part of the path is searched, so a dot in a folder name does not count as an
    // extension. A source without an extension leaves the chosen name as it is.
    if (base.find('.') == std::string::npos) return AChosen;
    const std::string ext = uFileGetExt(ASource);
    const std::string chosenBase = uFileExtractName(AChosen);
    const bool same = chosenBase.find('.') != std::string::npos && uFileGetExt(AChosen) == ext;
    // For the source a.wav, the choice b becomes b.wav, b.wav stays, and b.mp3 becomes b.mp3.wav,
    // so the file keeps the extension of its content.
    return same ? AChosen : AChosen + "." + ext;
}

void TuFileCollection::ToggleWindow(const std::string& ACaption) {
    // The same command closes an open window; the caption is then ignored.
    if (GetVisible()) {
        SetVisible(false);
        return;
    }
    if (!ACaption.empty()) SetCaption(ACaption);
    // A panel that may not show would be drawn in the main window, without its window.
    SetCanShow(true);
    SetVisible(true);
    Reorganize();
    BringToFront();
}

std::string TuFileCollection::DialogFolder() const {
    return TarvoSettings.LastSoundPath;
}

void TuFileCollection::RememberDialogFolder(const std::string& AFile) {
    // An empty name, such as a cancelled dialog leaves behind, keeps the previous folder.
    if (!AFile.empty()) TarvoSettings.LastSoundPath = uFileExtractDir(AFile);
}

// ---- notices ----

void TuFileCollection::NotifyListChanged() {
    doCallBackParent(idFileListChanged, 0, qtMain);
}
void TuFileCollection::NotifySelectionChanged() {
    doCallBackParent(idFileListSelected, 0, qtMain);
}

bool TuFileCollection::Confirm(const std::string& AText) {
    // Any answer other than Yes counts as a refusal, including closing the dialog.
    return UiDialogs::MessageDlg(AText, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
}

void TuFileCollection::SelectRow(int32_t i) {
    ListDisplay->setItemIndex(i);
    // The row is read back from the list box, so the index box shows what the list accepted and
    // not what was asked for. Setting it without a callback avoids a second round through
    // idFileColIndexBox.
    ItemIndex->SetValueNoCallBack(static_cast<float>(ListDisplay->getItemIndex()));
    ItemIndex->uFullPaint();
}

// ---- commands ----

void TuFileCollection::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuModulePanel::CallBack(Sender, Msg, WParam, LParam);
    // The base class runs first and may destroy the panel, so nothing below may touch the members
    // before this test.
    if (LParam != 0 || IsDestroyed()) return;
    switch (WParam) {
    case idFileColAdd:
        add();
        NotifySelectionChanged();
        break;
    case idFileColRemove:
        remove(ListDisplay->getItemIndex());
        break;
    case idFileColClear:
        clear();
        break;
    case idFileColSaveList:
        saveList();
        break;
    case idFileColOpenList:
        loadList();
        break;
    case idFileColSort:
        sort();
        break;
    case idFileColIndexBox:
        // A number typed into the index box moves the list selection. ApplyChangesSelect then
        // writes the accepted row back into the box.
        ListDisplay->setItemIndex(static_cast<int32_t>(ItemIndex->EVT->Pvalue[0]));
        NotifySelectionChanged();
        ApplyChangesSelect();
        break;
    case idFileColListBox:
        // The opposite direction: a selection made in the list is copied to the index box.
        ItemIndex->SetValueNoCallBack(static_cast<float>(ListDisplay->getItemIndex()));
        ItemIndex->uFullPaint();
        NotifySelectionChanged();
        ApplyChangesSelect();
        break;
    case idFileColRename:
        rename();
        break;
    case idFileColCopyList:
        copyList();
        break;
    case idFileColPasteList:
        pasteList();
        break;
    case idFileColCopyFile:
        Copy();
        break;
    case idFileColUp:
        doUp();
        break;
    case idFileColDown:
        doDown();
        break;
    case idFileColClose:
        // Closing only hides the window; the list stays, and ToggleWindow can show it again.
        SetVisible(false);
        break;
    default:
        break;
    }
}

void TuFileCollection::next() {
    ListDisplay->NextItem();
}
void TuFileCollection::prev() {
    ListDisplay->PreviousItem();
}
void TuFileCollection::NextRand() {
    ListDisplay->NextRandomItem();
}
void TuFileCollection::Randomize() {
    ListDisplay->Randomize();
}

void TuFileCollection::ApplyChangesList() {
    // The list notice goes out before the selection notice, so a parent that follows this order
    // knows the new items before it looks up the selected one.
    NotifyListChanged();
    NotifySelectionChanged();
}

void TuFileCollection::ApplyChangesSelect() {
    ItemIndex->SetValueNoCallBack(static_cast<float>(ListDisplay->getItemIndex()));
    ItemIndex->uFullPaint();
    uFullPaint();
}

void TuFileCollection::add() {
    std::vector<std::string> files;
    if (UiDialogs::OpenPanel(tarvo::Translate("cmd_add_file"), TarvoSettings.LastSoundPath, "", filter, true,
                             files)) {
        if (!files.empty()) TarvoSettings.LastSoundPath = uFileExtractDir(files.front());
        for (const std::string& f : files)
            if (MayAdd(f)) ListDisplay->addItem(f, false);
    }
    // Sent even when the dialog was cancelled or no file was accepted, so a parent must cope with
    // a notice without a change.
    ApplyChangesList();
}

bool TuFileCollection::MayAdd(const std::string& AFileName) const {
    // Consent comes last because it may ask the person; the short-circuit keeps an empty name or a
    // wrong file type from raising that question.
    return !AFileName.empty() && Accepts(AFileName) && ConsentToFileFolder(AFileName);
}

void TuFileCollection::addItem(const std::string& fn) {
    // Neither checks the file nor notifies the parent. Callers that need this use MayAdd before it
    // and ApplyChangesList after their last item.
    ListDisplay->addItem(fn, false);
}

void TuFileCollection::remove(int32_t Aidx) {
    // An index out of range, such as -1 without a selection, removes nothing, but the notices
    // still go out.
    if (Aidx >= 0 && Aidx < Count()) ListDisplay->remItem(Aidx);
    ApplyChangesList();
}

void TuFileCollection::clear() {
    // An empty list is cleared without a question, since there is nothing to lose.
    if (Count() > 0 && !Confirm(tarvo::Translate("cmd_clear_list") + " ? ")) return;
    clearNoPrompt();
}

void TuFileCollection::clean() {
    cleanNoPrompt();
}

void TuFileCollection::clearNoPrompt() {
    // The list box's clear event is ours: keep it from notifying twice.
    auto keep = std::move(ListDisplay->onClear);
    // A moved-from std::function is in an unspecified state, so it is emptied explicitly before
    // the list box can call it.
    ListDisplay->onClear = nullptr;
    ListDisplay->ClearAllItems();
    ListDisplay->onClear = std::move(keep);
    ApplyChangesList();
}

void TuFileCollection::cleanNoPrompt() {
    // Drops empty entries and keeps the order of the others. The survivors and the selected text
    // are copied first, because clearing the list box destroys both.
    TStringList kept;
    for (const std::string& s : Items())
        if (!s.empty()) kept.push_back(s);
    const std::string sel = ListDisplay->GetSelectedText();
    auto keep = std::move(ListDisplay->onClear);
    ListDisplay->onClear = nullptr;
    ListDisplay->ClearAllItems();
    ListDisplay->onClear = std::move(keep);
    for (const std::string& s : kept)
        ListDisplay->addItem(s, s == sel);
    ApplyChangesList();
    ReloadAll();
}

void TuFileCollection::sort() {
    TStringList items = Items();
    // std::string compares by character code and the items are full paths: files group by folder,
    // and B.wav comes before a.wav in the same folder.
    std::sort(items.begin(), items.end());
    *ListDisplay->Listvalue = std::move(items);
    // The items were replaced behind the list box's back, so it has to analyse and repaint them on
    // request.
    ListDisplay->AnalyseMappingValues();
    ListDisplay->uFullPaint();
    ApplyChangesList();
}

void TuFileCollection::rename() {
    renameOrCopy(true);
}
void TuFileCollection::Copy() {
    renameOrCopy(false);
}

void TuFileCollection::copyList() {
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(TarvoSettings.ListClipBoardFileName, true);
    if (!ini) return;
    // The list clipboard is a file, not the system clipboard. pasteList reads the same "LIST"
    // section, so the two names must stay equal.
    SaveData(*ini, "LIST");
    FinalSaveData(std::move(ini), "LIST-COLLECTION-CLIPBOARD", true);
}

void TuFileCollection::pasteList() {
    // Tested before the question and the clearing, so pasting from an empty clipboard cannot cost
    // the current list.
    if (!uFileExists(TarvoSettings.ListClipBoardFileName)) {
        TraceWarning(tarvo::Translate("warning_clipboard_empty"));
        return;
    }
    if (Count() > 0 && !Confirm(tarvo::Translate("cmd_paste_list") + " ? ")) return;
    clearNoPrompt();
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(TarvoSettings.ListClipBoardFileName, false);
    // LoadData turns the stored paths back into full ones, relative to the clipboard file that
    // copyList wrote them for.
    if (ini) LoadData(*ini, "LIST");
    FinalLoadData(ini, false);
    ApplyChangesList();
}

void TuFileCollection::doDown() {
    const int32_t i = static_cast<int32_t>(ItemIndex->EVT->Pvalue[0]);
    // In a list of 5, row 2 swaps with row 3, and row 4 is already last and stays. Without a
    // selection the index is -1 and fails the first test.
    if (i >= 0 && i < Count() - 1) {
        std::swap((*ListDisplay->Listvalue)[i], (*ListDisplay->Listvalue)[i + 1]);
        // The selection follows the moved file, so repeated presses carry the same file further
        // down.
        SelectRow(i + 1);
    }
    uFullPaint();
    ApplyChangesList();
}

void TuFileCollection::doUp() {
    const int32_t i = static_cast<int32_t>(ItemIndex->EVT->Pvalue[0]);
    // The mirror of doDown: row 0 cannot rise, hence the strict comparison with 0.
    if (i > 0 && i < Count()) {
        std::swap((*ListDisplay->Listvalue)[i], (*ListDisplay->Listvalue)[i - 1]);
        SelectRow(i - 1);
    }
    uFullPaint();
    ApplyChangesList();
}

void TuFileCollection::doOnClear(TuComponent*) {
    // Reached through the list box's own onClear event; the methods here that clear the list
    // detach that handler and notify by themselves.
    ApplyChangesList();
}
void TuFileCollection::doOnAfterDrop(TuComponent*) {
    ApplyChangesList();
}

void TuFileCollection::loadList() {
    std::vector<std::string> files;
    // The dialog comes before the clearing, so cancelling it leaves the list untouched.
    if (!UiDialogs::OpenPanel(tarvo::Translate("cmd_open_list"), TarvoSettings.LastSoundPath, "",
                              ListFilesFilter, false, files) ||
        files.empty())
        return;
    auto keep = std::move(ListDisplay->onClear);
    ListDisplay->onClear = nullptr;
    ListDisplay->ClearAllItems();
    ListDisplay->onClear = std::move(keep);
    // Silences the onAfterDrop handler while the file is read, so the parent hears of the finished
    // list and not of its intermediate states.
    FLoadingList = true;
    ListDisplay->LoadList(files.front());
    FLoadingList = false;
    // The first row is selected before the notices, so the parent finds a settled selection when
    // it reacts.
    SelectRow(0);
    ApplyChangesList();
}

void TuFileCollection::saveList() {
    std::string name;
    if (!UiDialogs::SavePanel(tarvo::Translate("cmd_save_list"), TarvoSettings.LastSoundPath, ListFilesFilter,
                              "list", name))
        return;
    try {
        ListDisplay->SaveList(name); // the save routine reports its own failure
    } catch (const std::exception&) {
    }
}

bool TuFileCollection::AskTargetName(const std::string& ASource, std::string& ATarget) {
    // The variable works both ways: it offers the current file name to the dialog and receives the
    // chosen path.
    std::string chosen = uFileExtractName(ASource);
    if (!UiDialogs::SavePanel(tarvo::Translate("cmd_rename_file"), uFileExtractDir(ASource), AllFilesFilter,
                              uFileGetExt(ASource), chosen) ||
        chosen.empty())
        return false;
    ATarget = TargetName(ASource, chosen);
    return true;
}

void TuFileCollection::renameOrCopy(bool ARename) {
    const int32_t i = ListDisplay->getItemIndex();
    std::string target;
    if (i >= 0 && i < Count() && AskTargetName(Items()[i], target)) {
        // A copy, because the row it comes from is overwritten below while the old path is still
        // the one to work from.
        const std::string source = Items()[i];
        bool ok = false;
        // A player may be reading the file.
        CallLocked(Lockers.MainAudioLock, this,
                   [&] { ok = ARename ? uFileRename(source, target) : uFileCopy(source, target, true); });
        if (ok)
            (*ListDisplay->Listvalue)[i] = target;
        else
            TraceError(tarvo::Translate("error_cant_rename_or_copy") + " " + source + " -> " + target, true);
    }
    ApplyChangesList();
    uFullPaint();
}

void TuFileCollection::ExportMedia(const std::string& Dir) {
    ProcessExportMedia(Dir, Items(), GetModuleParent());
}

namespace {

// The document an ini is written to or was read from.
std::string DocumentOf(const TuMemIniFile& AIniFile) {
    // The final name wins when it is set. SaveData and LoadData both use this rule, so paths are
    // stored and resolved against the same document.
    return AIniFile.finalName.empty() ? AIniFile.FileName() : AIniFile.finalName;
}

} // namespace

void TuFileCollection::SaveData(TuMemIniFile& AIniFile, const std::string& name) {
    // The files are written as the document names them, the list keeps its full paths.
    TStringList& items = *ListDisplay->Listvalue;
    // The list box saves its own items, so they are converted in place and put back from this copy
    // afterwards. Without that, the running list would hold the stored forms in place of full
    // paths.
    const TStringList full = items;
    const std::string document = DocumentOf(AIniFile);
    for (std::string& item : items)
        item = uFileStoredForm(item, document);
    ListDisplay->SaveData(AIniFile, name);
    items = full;
}

void TuFileCollection::LoadData(TuMemIniFile& AIniFile, const std::string& name) {
    // The list box must load first: the loop below converts the items that this call brings in.
    ListDisplay->LoadData(AIniFile, name);
    const std::string document = DocumentOf(AIniFile);
    for (std::string& item : *ListDisplay->Listvalue)
        item = uFileFromStoredForm(item, document);
    ApplyChangesList();
}

void TuFileCollection::LocateFiles(TuComponent* AModuleParent) {
    // The service receives the item by reference and can replace it with the path where it found
    // the file. Existing files are left alone, and without a service missing ones keep their path.
    const auto& locate = AudioFileServices().LocateFile;
    for (std::string& item : *ListDisplay->Listvalue)
        if (!uFileExists(item) && locate) locate(item, AModuleParent);
    ListDisplay->AnalyseMappingValues();
    ApplyChangesList();
}

// ---- export ----

std::string ExportMediaSubFolder(const std::string& AFileName) {
    // The tests run in order and the first match decides, so a type that fits two of them goes to
    // the earlier folder. The slashes at both ends let the caller join the directory, this part
    // and the file name directly.
    if (uFileIsAudio(AFileName)) return "/Medias/Audio/";
    if (uFileIsMIDI(AFileName)) return "/Medias/MIDI/";
    if (uFileIsVideo(AFileName)) return "/Medias/Video/";
    if (uFileIsScript(AFileName)) return "/Medias/Shaders/";
    if (uFileIsImage(AFileName)) return "/Medias/Images/";
    if (uFileIsILDA(AFileName)) return "/Medias/Ilda/";
    if (uFileIsSamplerBank(AFileName)) return "/Medias/Bank/";
    return "/Medias/Other/";
}

int32_t ProcessExportMedia(const std::string& Dir, const TStringList& AItems, TuComponent* ModuleParent) {
    uFileForceDir(Dir);
    int32_t failures = 0;
    for (const std::string& item : AItems) {
        try {
            // A copy, so that locating the file changes the path used for the export but not the
            // caller's list.
            std::string name = item;
            if (const auto& locate = AudioFileServices().LocateFile) locate(name, ModuleParent);
            TraceLog("start export media:" + name, false);
            const std::string sub = ExportMediaSubFolder(name);
            if (uFileIsSamplerBank(name))
                if (const auto& bank = ExportSamplerBankSamplesHook()) bank(name, Dir + "/Medias/Audio/");
            // With Dir /x, the file /a/kick.wav goes to /x/Medias/Audio/kick.wav. A later
            // /b/kick.wav has the same target and is skipped without counting as a failure.
            const std::string target = Dir + sub + uFileExtractName(name);
            // The first file of a name wins.
            if (!uFileExists(target)) {
                if (const auto& progress = AudioFileServices().Progress)
                    progress(tarvo::Translate("cmd_export") + ":" + target);
                // Created only when a file is about to go in, so media types that don't occur
                // leave no empty folders.
                uFileForceDir(Dir + sub);
                if (name != target && !uFileCopy(name, target, true))
                    throw std::runtime_error("cannot copy " + name + " to " + target);
            }
            TraceLog("export media ok", false);
        } catch (const std::exception& E) {
            // The try block encloses a single item, so one file that cannot be copied is counted
            // and reported while the loop goes on with the next.
            ++failures;
            TraceExceptionObjProc(ModuleParent, "ProcessExportMedia", E);
        }
    }
    return failures;
}

} // namespace tarvo
