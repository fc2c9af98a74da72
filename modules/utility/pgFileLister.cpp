/*
 * Turns folders and mount events into patch values through three modules. In the two listers,
 * control changes reach CallBack, and Refresh copies the settings into a scan record that Launch
 * hands to a worker thread. The worker posts back to the main queue, where ScanEnded joins it and
 * publishes the result through the virtual AffectCommaText, which the split variant extends to its
 * extra outlets. A generation counter, raised by each accepted request and by clearing, decides
 * whether a finished result still counts. The drive modules share one watcher thread, which leaves
 * a mount point and a flag for Process to pick up.
 */
#include "modules/utility/pgFileLister.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <thread>
#include <set>
#include <mutex>
#include <condition_variable>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/modules/uModuleOutside.h"
#include "engine/patch/uPatch.h"
#include "modules/filelists/uFileCollection.h"
#include "modules/utility/pgTextFiles.h"
#include "modules/utility/pgUtility.h"

namespace tarvo {

namespace {

// The position in this list is the file type: it indexes FileTypeMasks and is compared with
// ftUser, ftDirectories and the case numbers in ExportMedia. A new type therefore goes at the end,
// with its masks added at the same position below.
const char* const FileTypeItems = "audio files,MIDI files,images files,workspaces,patches,racks,all files,"
                                  "video files,bank files,user extensions,directories,shader files,zip files";
constexpr int32_t ftUser = 9, ftDirectories = 10;

// The masks of each file type; the user's own stand at ftUser and ftDirectories.
const char* const FileTypeMasks[] = {
    "wav,aiff,aif,mp3,flac,bwf",
    "mid,midi",
    "png,jpg,jpeg,bmp,tiff,ico,gif,webp",
    "wkp",
    "pat",
    "rack",
    "*",
    "avi,wmv,mov,mp4,m4p,mjpeg,mpeg,mpg,m4v,mkv,flv,vob,qt,hap,webm,gif,h264,m2ts",
    "samplerbank",
    "",
    "",
    "fs",
    "zip",
};

// Makes a text control that is registered as either an inlet or an outlet, never both. Empty text
// is allowed as input because an empty filter, extension list or path has a meaning of its own
// here.
TuFader* TextTerminal(TuModule& M, const char* ACaption, bool AIn) {
    TuFader* f = TuFader::CreateTextField<TuOpFader>(&M, ACaption, "", 0, 0);
    f->AllowZeroLenAsInput = LongBoolTrue;
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    M.registerControl(f, AIn, !AIn, true);
    return f;
}

// Points the control's asynchronous callback at the module's CallBack, where the control's
// CallBackID is matched as WParam.
void Async(TuModule& M, TuControlBase* C) {
    C->AsyncCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&M));
}

// Path lies at or below Folder: a prefix ends at a separator.
bool IsBelow(const std::string& Path, const std::string& Folder) {
    // An empty folder is parent to nothing; without this test its zero-length prefix would match
    // any path. The comparison is byte by byte, so case matters.
    if (Folder.empty() || Path.compare(0, Folder.size(), Folder) != 0) return false;
    return Path.size() == Folder.size() || Path[Folder.size()] == '/' || Folder.back() == '/';
}

std::string WithoutFinalSlash(std::string S) {
    // The size test keeps the root folder "/" from becoming an empty string; "/a//" becomes "/a".
    while (S.size() > 1 && S.back() == '/')
        S.pop_back();
    return S;
}

// The first "." of Rel replaced by Base.
std::string FromRelative(const std::string& Rel, const std::string& Base) {
    // With the base "/opt/app", "./media/a.b" becomes "/opt/app/media/a.b": only the first dot is
    // replaced, so dots in later names survive. Text without a dot comes back unchanged.
    const size_t p = Rel.find('.');
    if (p == std::string::npos) return Rel;
    return Rel.substr(0, p) + Base + Rel.substr(p + 1);
}

// The string list's sort: letters compared without regard to case, the order stable.
void SortNames(TStringList& L) {
    std::stable_sort(L.begin(), L.end(), [](const std::string& a, const std::string& b) {
        return LowerCaseASCII(a) < LowerCaseASCII(b);
    });
}

} // namespace

// ---- File Lister ----

TpgFile_Lister::~TpgFile_Lister() {
    // The worker uses this module and the record in FScan, so both must live until it ends.
    // Destroying a std::thread that is still joinable would also terminate the program. The join
    // waits for a running search to finish, as nothing cancels it.
    if (FWorker.joinable()) FWorker.join();
}

// Builds the controls common to both listers. It is separate from CreateControls so that the split
// variant can call it first and then append its own controls after these.
void TpgFile_Lister::CreateListerControls() {
    SetBackColor(Palette(clTextModuleColor));
    DontNeedProcess = true;
    SavedInPreset = LongBoolFalse;
    refresh = TuButton::CreateButton<TuButton>(this, "refresh", 0, 0, false);
    refresh->SetFlowType(TRIGGER);
    registerControl(refresh, true, false, true);
    refresh->CallBackID = idRefresh;
    Async(*this, refresh);
    SetSeparator(refresh, true, "");
    clear = TuButton::CreateButton<TuButton>(this, "clear list", 0, 0, false);
    clear->SetFlowType(TRIGGER);
    registerControl(clear, true, false, true);
    clear->CallBackID = idClear;
    Async(*this, clear);
    filetype = TuListBox::CreateComboBox<TuListBox>(this, "file type", 0, 0, FileTypeItems);
    registerControl(filetype, true, false, true);
    filetype->setItemIndex(0);
    filetype->CallBackID = idRefresh;
    Async(*this, filetype);
    SetSeparator(filetype, true, "file filter type");
    userExtensions = TextTerminal(*this, "user extensions", true);
    userExtensions->CallBackID = idRefresh;
    nameFilter = TextTerminal(*this, "name filter", true);
    nameFilter->CallBackID = idRefresh;
    path = TuFader::CreateDir<TuOpFader>(this, "path", "", 0, 0, "");
    path->AllowZeroLenAsInput = LongBoolTrue;
    path->EVT->MinMaxNoLimit = LongBoolTrue;
    registerControl(path, true, false, true);
    path->CallBackID = idPath;
    Async(*this, path);
    CommaText = TextTerminal(*this, "comma text", false);
    SetSeparator(CommaText, true, "comma text list");
    Count = TuFader::CreateIntValue<TuOpFader>(this, "count", 0, 0, "");
    Count->EVT->FMin = 0;
    // This is 2 to the power 31; a float cannot hold 2147483647 exactly.
    Count->EVT->FMax = 2147483648.0f;
    registerControl(Count, false, true, true);
    AutoSort = TuSwitch::CreateRightLed<TuSwitch>(this, "auto sort", 0, 0);
    registerControl(AutoSort, true, false, false);
    AutoSort->CallBackID = idSort;
    // A wire may change it on the patch's thread: CallBack reposts that to the main queue.
    AutoSort->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    SearchOption = TuListBox::CreateComboBox<TuListBox>(this, "search option", 0, 0,
                                                        "top directory only,all directories");
    registerControl(SearchOption, true, false, false);
    // Index 1 is "all directories", the value Refresh tests for when it sets Recursive.
    SearchOption->setItemIndex(1);
    SearchOption->DefaultValue = 1;
    SearchOption->CallBackID = idRefresh;
    Async(*this, SearchOption);
    silent = TuSwitch::CreateRightLed<TuSwitch>(this, "silent mode", 0, 0);
    registerControl(silent, true, false, false);
}

void TpgFile_Lister::CreateControls() {
    CreateListerControls();
}

void TpgFile_Lister::CreateSettings() {
    TuModule::CreateSettings();
    // In kiosk mode the setting is not offered. Refresh does not rely on that alone: it also asks
    // OutsideGranted before it honours the value.
    if (!KioskPolicy.State.IsOn()) AddLineLongBool(0, &AllowAnyPath, "allow any path");
}

void TpgFile_Lister::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Only messages with LParam 0 are commands of this module; the others go to the base class
    // even if their WParam equals one of the ids below.
    if (LParam != 0) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    try {
        switch (WParam) {
        case idClear:
            ClearList();
            break;
        case idRefresh:
            Refresh();
            break;
        case idSort:
            if (!IsMainThread()) {
                PostToMain(*this, idSort);
            } else if (AutoSort->EVT->GetValue() >= 0.5f) {
                SortOutput();
            }
            break;
        case idPath:
            // The relative form is renewed before the search because ResolveFolder falls back on
            // it when the typed folder does not exist.
            ComputeRelativePath();
            Refresh();
            break;
        case idScanDone:
            ScanEnded();
            break;
        default:
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "TpgFile_Lister.CallBack", E);
    }
}

bool TpgFile_Lister::Warn() const {
    return silent->EVT->GetValue() < 0.5f;
}

// The file name comes from the workspace if there is one. A workspace panel without a file name
// gives "" and does not fall through to the patch, which is consulted only when there is no
// workspace panel and the caller allows it.
std::string TpgFile_Lister::DocumentFolder(bool AWorkspaceOnly) const {
    std::string file;
    if (auto* w = dynamic_cast<TuPanel*>(GetParentWorkspace())) {
        file = w->GetFileName();
    } else if (!AWorkspaceOnly) {
        if (TuModuleOwner* p = Patch()) {
            TuModuleOwner* root = p->getRootPatch();
            file = (root ? root : p)->GetFileName();
        }
    }
    return file.empty() ? std::string() : WithoutFinalSlash(uFileExtractDir(file));
}

// Tries the text itself, then relativePath below the application folder, then relativePath below
// the document's folder. The first that exists wins. The last candidate is returned without a
// test, so the caller must check that the folder exists.
std::string TpgFile_Lister::ResolveFolder(const std::string& AText) const {
    std::string folder = uFileRelativeToAbsolute(AText);
    if (!uFileDirExists(folder) && !relativePath.empty()) {
        folder = FromRelative(relativePath, WithoutFinalSlash(TarvoSettings.ApplicationPath));
        if (!uFileDirExists(folder)) folder = FromRelative(relativePath, DocumentFolder(false));
    }
    return folder;
}

void TpgFile_Lister::Refresh() {
    if (ExpertPolicy.DisableFileLister.IsOn()) return;
    try {
        // The clamp keeps the table access in range: an index of -1 for no selection becomes 0,
        // and the upper bound is the last entry of the table.
        const int32_t type = std::clamp(filetype->getItemIndex(), 0, int32_t(std::size(FileTypeMasks)) - 1);
        // Both types take their masks from the "user extensions" inlet, for directories as masks
        // on folder names. With nothing entered, everything matches.
        if (type == ftUser || type == ftDirectories) {
            Extensions = SplitCommaText(userExtensions->EVT->GetText(), false);
            if (Extensions.empty()) Extensions = {"*"};
        } else {
            Extensions = SplitCommaText(FileTypeMasks[type], false);
        }
        const std::string text = path->EVT->GetText();
        // System calls that take C strings stop at a null byte, so such a text could name one
        // folder here and another there. The previous listing is left in place.
        if (text.find('\0') != std::string::npos) {
            if (Warn()) TraceWarningModule("filelister :" + tarvo::Translate("warning_invalid_path"), "");
            return;
        }
        if (text.empty()) {
            ClearList();
            return;
        }
        // From here on the resolved folder is used, not the typed text, so a folder found through
        // a stored relative path meets the same access check as one that was typed.
        const std::string folder = ResolveFolder(text);
        // A missing folder lists nothing.
        if (!uFileDirExists(folder)) {
            if (Warn()) TraceWarningModule(tarvo::Translate("warning_invalid_path") + "/n" + folder, "");
            ClearList();
            return;
        }
        // Outside input: listed only inside the folders a module may read.
        if (!(AllowAnyPath && OutsideGranted(*this)) &&
            !PathInsideFolders(CommandAbsolutePath(folder), CommandAllowedFolders())) {
            TraceErrorModule("the folder is outside the allowed folders", "folder : " + text);
            ClearList();
            return;
        }
        auto scan = std::make_unique<TFileListerScan>();
        // Raising the counter marks any search still running as overtaken. For example, if search
        // 1 is running when request 2 arrives, FGeneration is 2 and ScanEnded drops the result of
        // 1.
        scan->Generation = ++FGeneration;
        scan->Folder = folder;
        scan->Masks = JoinCommaText(Extensions, false);
        scan->Folders = type == ftDirectories;
        scan->Recursive = SearchOption->getItemIndex() == 1;
        scan->Sort = AutoSort->EVT->GetValue() >= 0.5f;
        // One search runs at a time. A new request replaces one already waiting: with 1 running
        // and 2 queued, request 3 takes the place of 2, which is never searched.
        if (FScan)
            FQueued = std::move(scan);
        else
            Launch(std::move(scan));
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "TpgFile_Lister.Refresh", E);
    }
}

void TpgFile_Lister::Launch(std::unique_ptr<TFileListerScan> AScan) {
    // Assigning to a std::thread that is still joinable would terminate the program, so the old
    // one is joined first. Callers come here only when FScan is empty, so no search is under way.
    if (FWorker.joinable()) FWorker.join(); // ended: only its thread is left
    FScan = std::move(AScan);
    TFileListerScan* s = FScan.get();
    // The worker gets a raw pointer while FScan keeps ownership. Until the join the record belongs
    // to the worker, and the main thread reads nothing from it but Done, which is atomic.
    FWorker = std::thread([this, s] {
        try {
            if (s->Folders)
                uFileFindAllFoldersInDir(s->Folder, s->Masks, s->Result, true, s->Recursive);
            else
                uFileFindAllFilesInDir(s->Folder, s->Masks, s->Result, true, s->Recursive);
            // Sorting here keeps the cost of a long listing off the main thread.
            if (s->Sort) SortNames(s->Result);
        } catch (...) {
            // An exception that left the thread function would terminate the program. A failed
            // search ends as an empty result, not a partial one, and still reports its end so that
            // a queued request can start.
            s->Result.clear();
        }
        // Done must be set before the post. In the other order the main thread could handle the
        // message first, find Done false and return, and the result would never be taken over.
        s->Done = true;
        // The module outlives this post: its destructor joins this thread.
        PostToMain(*this, idScanDone);
    });
}

void TpgFile_Lister::ScanEnded() {
    // A message that finds no search, or one that has not finished, is ignored.
    if (!FScan || !FScan->Done) return;
    if (FWorker.joinable()) FWorker.join();
    // Moving the record out leaves FScan empty, which is what Searching reports and what lets the
    // queued request be launched below.
    std::unique_ptr<TFileListerScan> s = std::move(FScan);
    // Unequal numbers mean that a later Refresh or ClearList overtook this search. Its result is
    // dropped and the outlets stay as they are.
    if (s->Generation == FGeneration) {
        FileList = std::move(s->Result);
        AffectCommaText(FileList);
    }
    if (FQueued) Launch(std::move(FQueued));
}

void TpgFile_Lister::ClearList() {
    ++FGeneration; // a search still running is overtaken
    // The waiting request is dropped too; otherwise ScanEnded would launch it after the running
    // search and spend a whole search on a result that no longer counts.
    FQueued.reset();
    FileList.clear();
    AffectCommaText(FileList);
}

void TpgFile_Lister::AffectCommaText(const TStringList& AList) {
    // The filter is a plain, case-sensitive substring, not a mask. FileList keeps the unfiltered
    // listing, so "count" can be smaller than the number of entries held there.
    const std::string filter = nameFilter->EVT->GetText();
    if (filter.empty()) {
        SetWholeText(CommaText, JoinCommaText(AList, true));
        Count->SetValue(float(AList.size()), true);
        return;
    }
    TStringList kept;
    for (const std::string& s : AList)
        if (s.find(filter) != std::string::npos) kept.push_back(s);
    SetWholeText(CommaText, JoinCommaText(kept, true));
    Count->SetValue(float(kept.size()), true);
}

void TpgFile_Lister::SortOutput() {
    // Works on the text already in the outlet, so it needs no new search and the name filter stays
    // applied. FileList keeps its order. Switching "auto sort" off does not bring the earlier
    // order back, since CallBack sorts only when the switch is on.
    TStringList items = SplitCommaText(CommaText->EVT->GetText(), true);
    SortNames(items);
    SetWholeText(CommaText, JoinCommaText(items, true));
    Count->SetValue(float(items.size()), true);
}

// Stores the path relative to the workspace's folder, or to the application folder if there is no
// workspace file. With the workspace in "/home/u/show", "/home/u/show/media" becomes "./media" and
// the folder itself becomes ".". A path outside the base leaves relativePath as it was, so a value
// read by LoadData is not lost when the path belongs to another computer. An empty path clears it.
void TpgFile_Lister::ComputeRelativePath() {
    const std::string p = path->EVT->GetText();
    const std::string d = DocumentFolder(true);
    if (!d.empty()) {
        if (IsBelow(p, d)) relativePath = "." + p.substr(d.size());
    } else {
        const std::string root = WithoutFinalSlash(TarvoSettings.ApplicationPath);
        if (IsBelow(p, root)) relativePath = "." + p.substr(root.size());
    }
    if (p.empty()) relativePath.clear();
}

void TpgFile_Lister::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    // Computed again at each save, because the workspace may have been stored in a different
    // folder since the path was last changed.
    ComputeRelativePath();
    AIniFile.WriteString(nam, "RELATIVEPATH", relativePath);
    TuModule::SaveData(AIniFile, nam);
}

void TpgFile_Lister::ExportMedia(const std::string& Dir) {
    TuModule::ExportMedia(Dir);
    // The cases are positions in FileTypeItems: audio, MIDI, images, video, banks and shaders.
    // Before the controls exist the value is -1, which exports nothing. What is exported is
    // FileList, without the name filter.
    switch (filetype ? filetype->getItemIndex() : -1) {
    case 0:
    case 1:
    case 2:
    case 7:
    case 8:
    case 11:
        ProcessExportMedia(Dir, FileList, GetModuleParent());
        break;
    default:
        break;
    }
}

void TpgFile_Lister::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    // Read before the base class loads, so the fallback is in place if restoring the path starts a
    // search.
    relativePath = AIniFile.ReadString(nam, "RELATIVEPATH", "");
    TuModule::LoadData(AIniFile, nam);
}

// ---- File Lister Split ----

void TpgFile_Lister_Split::CreateControls() {
    CreateListerControls();
    SplitCount = TuFader::CreateIntValue<TuOpFader>(this, "split count", 0, 0, "");
    SplitCount->EVT->FMin = 1;
    SplitCount->EVT->FMax = MaxSplits;
    // Set without a callback, since the outlets are created by the explicit call at the end of
    // this method.
    SplitCount->SetValueNoCallBack(8);
    SplitCount->DefaultValue = 8;
    registerControl(SplitCount, true, false, true);
    SplitCount->CallBackID = idSplit;
    SetSeparator(SplitCount, true, "split comma text list");
    // A rebuild has freed the split outlets: all of them are made anew.
    CommaTextArray.clear();
    SetNbSplits(8);
}

void TpgFile_Lister_Split::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == idSplit && LParam == 0)
        SetNbSplits(int32_t(SplitCount->EVT->GetValue()));
    else
        TpgFile_Lister::CallBack(Sender, Msg, WParam, LParam);
}

void TpgFile_Lister_Split::AffectCommaText(const TStringList& AList) {
    TpgFile_Lister::AffectCommaText(AList);
    const int32_t n = int32_t(CommaTextArray.size());
    // With no split outlets yet there is nothing more to fill, and this return also keeps n from
    // being a zero divisor below.
    if (n < 1) return;
    if (n == 1) {
        SetWholeText(CommaTextArray[0], JoinCommaText(AList, true));
        return;
    }
    // The last (count mod n) items go to no split outlet.
    const size_t size = AList.size() / size_t(n);
    // With 10 items and 4 outlets, size is 2: the outlets get items 0-1, 2-3, 4-5 and 6-7, and
    // items 8 and 9 are left over. With fewer items than outlets, size is 0 and each split text is
    // empty.
    for (int32_t k = 0; k < n; ++k) {
        const auto first = AList.begin() + std::ptrdiff_t(size_t(k) * size);
        SetWholeText(CommaTextArray[size_t(k)],
                     JoinCommaText(TStringList(first, first + std::ptrdiff_t(size)), true));
    }
}

// Brings the number of split outlets to n, keeping the first ones and their wires, then searches
// again so that the new division is filled. SetLoading and SetNotLoading bracket the change and
// must stay paired. A module outside a patch skips all the wire work.
void TpgFile_Lister_Split::SetNbSplits(int32_t n) {
    n = std::clamp(n, 1, MaxSplits);
    TuPatch* patch = dynamic_cast<TuPatch*>(Patch());
    if (patch) patch->SetLoading(0);
    const int32_t self = patch ? patch->findModuleIndexByModule(this) : -1;
    // From the last: a terminal that goes moves the later ones down.
    for (size_t i = CommaTextArray.size(); i-- > size_t(n);) {
        TuFader* f = CommaTextArray[i];
        // The wires from an outlet that goes go with it.
        if (patch && self >= 0) {
            // The outlet's position is read now, before DeleteControl, because the wires refer to
            // it by that number.
            const int32_t term = f->ParamOrder;
            // The wires are collected first and cut afterwards, since cutting them while walking
            // the patch's own list would change the list under the loop.
            std::vector<TPatchWire> gone;
            for (const TPatchWire& w : patch->Wires())
                if (w.SrcModule == self && w.SrcTerm == term) gone.push_back(w);
            for (const TPatchWire& w : gone)
                patch->DelConnexion(w.SrcModule, w.SrcTerm, TTout, w.DstModule, w.DstTerm, TTIn);
        }
        DeleteControl(f);
    }
    // Going from 5 to 8, old is 5 and outlets 5, 6 and 7 are made. Going from 8 to 5, old is also
    // 5, so none are made and resize drops the pointers to the deleted controls.
    const size_t old = std::min(CommaTextArray.size(), size_t(n));
    CommaTextArray.resize(size_t(n));
    for (size_t i = old; i < size_t(n); ++i) {
        TuFader* f = TextTerminal(*this, ("comma text-" + std::to_string(i)).c_str(), false);
        if (i == 0) SetSeparator(f, true, "split comma text list");
        CommaTextArray[i] = f;
    }
    if (patch) {
        patch->SetNeedRecompile(true);
        patch->SetNotLoading(0);
    }
    Refresh();
    NeedFullRepaint = LongBoolTrue;
}

// ---- Drive Insert ----

std::vector<std::string> MountPoints(const std::string& AMountTable) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < AMountTable.size()) {
        size_t end = AMountTable.find('\n', at);
        // The last line may lack a newline; it then ends with the text.
        if (end == std::string::npos) end = AMountTable.size();
        const std::string line = AMountTable.substr(at, end - at);
        at = end + 1;
        // Device, mount point, ...; spaces and the like in the point are octal escapes.
        const size_t a = line.find(' ');
        if (a == std::string::npos) continue;
        const size_t b = line.find(' ', a + 1);
        const std::string raw = line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        std::string point;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 3 < raw.size() && std::isdigit(uint8_t(raw[i + 1])) &&
                std::isdigit(uint8_t(raw[i + 2])) && std::isdigit(uint8_t(raw[i + 3]))) {
                // Three octal digits make one byte: in "My\040Disk" the digits 0, 4, 0 give 0*64 +
                // 4*8 + 0 = 32, a space. A backslash without three digits after it is kept as it
                // stands.
                point += char((raw[i + 1] - '0') * 64 + (raw[i + 2] - '0') * 8 + (raw[i + 3] - '0'));
                i += 3;
            } else {
                point += raw[i];
            }
        }
        if (!point.empty()) out.push_back(point);
    }
    return out;
}

std::string& MountTableFile() {
    // The watcher thread reads this string without a lock, so it must be changed only while no
    // Drive Insert module exists.
    static std::string f = "/proc/self/mounts";
    return f;
}

namespace {

class TpgFile_Drive_Insert_Notification;

// One thread for all the modules: it reads the kernel's mount table about
// every half second and tells the modules of each mount point that was not
// there the time before. It runs while a module exists.
class TMountWatcher {
  public:
    static TMountWatcher& Get() {
        static TMountWatcher w;
        return w;
    }
    void Add(TpgFile_Drive_Insert_Notification* M);
    void Remove(TpgFile_Drive_Insert_Notification* M);

  private:
    ~TMountWatcher() { Stop(); }
    void Stop() {
        std::thread t;
        {
            std::lock_guard g(FGuard);
            FStop = true;
            // The thread is moved out under the lock but joined outside it: Run needs FGuard to
            // see FStop, so joining while holding it would deadlock.
            t = std::move(FThread);
        }
        FWake.notify_all();
        if (t.joinable()) t.join();
    }
    static std::set<std::string> Read() {
        std::string text;
        if (!uFileReadAllBytes(MountTableFile(), text, int64_t(16) << 20)) return {};
        const std::vector<std::string> points = MountPoints(text);
        // A set lists a point once even if several file systems are mounted on it, and gives Run a
        // quick lookup.
        return {points.begin(), points.end()};
    }
    void Run(std::set<std::string> Known);
    std::mutex FGuard; // FModules, FStop, FThread
    std::condition_variable FWake;
    std::vector<TpgFile_Drive_Insert_Notification*> FModules;
    bool FStop = false;
    std::thread FThread;
};

class TpgFile_Drive_Insert_Notification : public TuModule {
  public:
    using TuModule::TuModule;
    // Runs before the members are destroyed. Remove waits for FGuard, which the watcher holds
    // while it calls Mounted, so no report can reach a module that is gone.
    ~TpgFile_Drive_Insert_Notification() override { TMountWatcher::Get().Remove(this); }
    void CreateControls() override {
        SetBackColor(Palette(clRed));
        DontNeedSave = LongBoolTrue;
        SavedInPreset = LongBoolFalse;
        Drive = TextTerminal(*this, "drive", false);
        Drive->CallBackID = -1;
        InsertedTrigger = TuSwitch::CreateTriggerLed<TuSwitch>(this, "inserted trigger", 0, 0);
        InsertedTrigger->DontNeedSave = LongBoolTrue;
        InsertedTrigger->SetEnabled(false);
        registerControlNoCallBack(InsertedTrigger, false, true, true);
        InsertedTrigger->CallBackID = -1;
        // From this call on the watcher thread may call Mounted, which touches only FPending and
        // FInserted and leaves the controls to Process.
        TMountWatcher::Get().Add(this);
    }
    // Real-time safe but for the rare block after a mount, which writes the
    // volume's mount point into "drive".
    void Process() override {
        // Reads and clears the flag in one step, so the trigger outlet is 1 for a single block and
        // 0 again in the next.
        const bool fired = FInserted.exchange(false);
        InsertedTrigger->EVT->Pvalue[0] = fired ? 1.0f : 0.0f;
        if (!fired) return;
        std::string drive;
        {
            std::lock_guard g(FPendingGuard);
            // Swapping keeps the lock short; the text is handed to the control after the lock is
            // released.
            drive.swap(FPending);
        }
        Drive->EVT->SetText(drive);
        InsertedTrigger->Flash();
    }
    // The watcher's report of a new mount point (its thread).
    void Mounted(const std::string& APoint) {
        {
            std::lock_guard g(FPendingGuard);
            // The text is stored before the flag is raised; otherwise Process could use up the
            // flag before the name was there. A second mount before the next block replaces the
            // first name.
            FPending = APoint;
        }
        FInserted = true;
    }
    TuFader* Drive = nullptr;
    TuSwitch* InsertedTrigger = nullptr;
    std::atomic<bool> FInserted{false};

  private:
    std::mutex FPendingGuard;
    std::string FPending;
};

void TMountWatcher::Add(TpgFile_Drive_Insert_Notification* M) {
    std::thread old;
    {
        std::lock_guard g(FGuard);
        FModules.push_back(M);
        // A thread already serves the other modules, so the new one just joins the list.
        if (FModules.size() > 1 && FThread.joinable()) return;
        old = std::move(FThread); // one that was told to stop
    }
    if (old.joinable()) old.join();
    std::lock_guard g(FGuard);
    FStop = false;
    // The table is read once before the thread starts, so volumes mounted by then count as known
    // and cause no trigger.
    FThread = std::thread([this, known = Read()]() mutable { Run(std::move(known)); });
}

void TMountWatcher::Remove(TpgFile_Drive_Insert_Notification* M) {
    bool last = false;
    {
        std::lock_guard g(FGuard);
        std::erase(FModules, M);
        last = FModules.empty();
    }
    if (last) Stop();
}

// Holds FGuard except while it waits or reads the table, so the module list cannot change during
// the reports.
void TMountWatcher::Run(std::set<std::string> Known) {
    std::unique_lock g(FGuard);
    while (!FStop) {
        FWake.wait_for(g, std::chrono::milliseconds(500));
        if (FStop) break;
        // Reading the table may take a while; without the lock, modules can still be added and
        // removed meanwhile.
        g.unlock();
        std::set<std::string> now = Read();
        g.lock();
        for (const std::string& p : now)
            if (!Known.count(p))
                for (TpgFile_Drive_Insert_Notification* m : FModules)
                    m->Mounted(p);
        // Replaced, not merged: a volume that is missing in one pass is forgotten and is reported
        // again when it returns.
        Known = std::move(now);
    }
}

} // namespace

void FileListerKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgFile_Lister>(Out, {358, "TpgFile_Lister", "File Lister", "System"});
    AddKind<TpgFile_Lister_Split>(Out, {602, "TpgFile_Lister_Split", "File Lister Split", "System"});
    AddKind<TpgFile_Drive_Insert_Notification>(Out, {821, "TpgFile_Drive_Insert_Notification", "Drive Insert", "System"});
}

} // namespace tarvo
