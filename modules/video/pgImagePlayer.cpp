/*
 * Shows still pictures from a file list on a video outlet and writes incoming frames to PNG files.
 * The main thread leaves a path in fileNameRequest; the loader thread decodes, limits and
 * letterboxes the picture and swaps it in as FPack; the engine block sends its frame out by
 * pointer. For a new dimmer value Process asks the loader, which makes a copy in FDimmed.
 * FLoadLock covers a whole load and is taken before the other locks; FFrameLock covers the shown
 * frames. Files are written on a separate thread, which reports back by a posted message.
 */
#include "modules/video/pgImagePlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uRecordFiles.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "core/services/uRealTimeThread.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/modules/uVideoJobPool.h"
#include "modules/audio/uSamplerVoice.h"
#include "modules/filelists/uFileCollection.h"
#include "modules/video/pgVideo.h"
#include "modules/video/pgVideoPlayer.h"
#include "modules/video/uVideoPlayerPanel.h"
#include "primitives/uFramePool.h"
#include "primitives/uFrameScale.h"
#include "primitives/uImageCodec.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

enum : intptr_t {
    idDimmer = 20,
    idFileNumber = 21,
    // Step passes AId - idNext + 1, so 1, 2 or 3, to NextFileIndex; these three ids must stay
    // consecutive and in this order.
    idNext = 23,
    idPrevious = 24,
    idNextRand = 25,
    idFirst = 26,
    idAddFileName = 44,
    idVideoIn = 720555,
    idRecOneFrame = 9966250,
    idShowList = 9966255,
    idCommaText = 194515456,
    idClearList = 194515457,
    idDropFile = 194515458,     // a file dropped on the patch editor made this player
    idRecordedFile = 194515459, // posted by a recording thread: files to add to the list
};

// The patch's stop countdown at its last block (as the video player reads it).
constexpr float LastBlockBeforeStop = 1.0f / 3.0f;

// "/a/b.tar.gz" gives "b.tar". A name without a slash is used whole, as npos + 1 is 0, and a
// leading dot starts no extension, so ".hidden" stays.
std::string WithoutPathAndExtension(const std::string& AName) {
    std::string s = AName.substr(AName.find_last_of('/') + 1);
    const size_t dot = s.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? s : s.substr(0, dot);
}

// Rounds to the nearest whole number, a half going to the even one in the default rounding mode: 5
// / 2 gives 2. B must not be 0.
int32_t RoundDiv(double A, double B) {
    return int32_t(std::nearbyint(A / B));
}

} // namespace

// Shrinks a size to the chosen limit in proportion and never enlarges it. AItem is the index in
// the "limit image size" list: 1 to 4 pick a row of limits, while any other index or an empty size
// leaves the input as it is.
void LimitImageSize(int32_t W, int32_t H, int32_t AItem, int32_t& AOutW, int32_t& AOutH) {
    static const int32_t limits[4][2] = {{1280, 720}, {1920, 1080}, {3840, 2160}, {7680, 4320}};
    AOutW = W, AOutH = H;
    if (AItem < 1 || AItem > 4 || W <= 0 || H <= 0) return;
    const int32_t maxW = limits[AItem - 1][0], maxH = limits[AItem - 1][1];
    if (maxW < W) {
        AOutW = maxW;
        // 4000 x 3000 under 1920 x 1080 first becomes 1920 x 1440; that is still too high, so the
        // next step makes it 1440 x 1080.
        AOutH = RoundDiv(double(H) * maxW, W);
        if (maxH < AOutH) {
            AOutW = RoundDiv(double(maxH) * AOutW, AOutH);
            AOutH = maxH;
        }
    } else if (maxH < H) {
        // Reached when only the height is too large: 1000 x 2000 under 1920 x 1080 becomes 540 x
        // 1080.
        AOutH = maxH;
        AOutW = RoundDiv(double(W) * maxH, H);
        if (maxW < AOutW) {
            AOutH = RoundDiv(double(maxW) * AOutH, AOutW);
            AOutW = maxW;
        }
    }
}

// ---- Creation ----

TpgVideo_Player_Image::~TpgVideo_Player_Image() {
    // Both threads work with this object's frames and fields, so they must end before any of these
    // is released. FStopping makes a loader cycle that has not begun its work return at once.
    FStopping = true;
    delete VideoThreader; // joins a running load
    VideoThreader = nullptr;
    if (FRecordThread.joinable()) FRecordThread.join();
    {
        std::lock_guard<std::mutex> g(FFrameLock);
        ReleaseShownLocked(MainFramePool());
    }
    delete FilesList;
    FilesList = nullptr;
    delete FrameDictionary;
    FrameDictionary = nullptr;
}

void TpgVideo_Player_Image::CreateControls() {
    CreateControlLocation();
    CreateOnOff();
    auto button = [this](const char* ACapt, intptr_t AId) { return CreatePlayerButton(ACapt, AId); };
    auto text = [this](const char* ACapt, bool AIn, bool AOut, intptr_t AId) {
        return CreatePlayerText(ACapt, AIn, AOut, AId);
    };
    BitMapFrameIn = TuFader::CreateBitMapFader(this, "video in", 0, 0);
    registerControl(BitMapFrameIn, true, false, true);
    SetSeparator(BitMapFrameIn, true, "video in");
    BitMapFrameIn->CallBackID = idVideoIn;
    BitMapFrameOut = TuFader::CreateBitMapFader(this, "video out", 0, 0);
    registerControl(BitMapFrameOut, false, true, true);
    SetSeparator(BitMapFrameOut, true, "video out");
    BitMapFrameOut->EVT->setLen(0);
    ThumbnailFrameOut = TuFader::CreateBitMapFader(this, "thumbnail out", 0, 0);
    registerControl(ThumbnailFrameOut, false, true, true);
    ThumbnailFrameOut->EVT->setLen(0);
    ShowListBtutton = button("show list", idShowList);
    SetSeparator(ShowListBtutton, true, "global");
    CreateDimmerFader(idDimmer);
    FilesListComboBox = TuListBox::CreateComboBox(this, "file number", 0, 0, "");
    registerControl(FilesListComboBox, true, true, true);
    FilesListComboBox->SavedName = "num";
    FilesListComboBox->CallBackID = idFileNumber;
    RecSwitch = TuSwitch::CreateRightLed(this, "rec", 0, 0);
    registerControl(RecSwitch, true, false, true);
    SetSeparator(RecSwitch, true, "record settings");
    RecSnapShot = button("rec one frame", idRecOneFrame);
    // The position of an entry is the AItem of LimitImageSize, so the order must match the rows
    // there.
    LimitSizeComboBox = TuListBox::CreateComboBox(
        this, "limit image size", 0, 0,
        "no limitation,HD Ready 1280x720,Full HD 1920x1080,4K 3840x2160,8K 7680x4320");
    registerControl(LimitSizeComboBox, true, false, true);
    SetSeparator(LimitSizeComboBox, true, "size & aspect ratio");
    LimitSizeComboBox->ForceItemIndexNoCallBack(0);
    FitAspectRatioToMain = TuSwitch::CreateRightLed(this, "fit aspect ratio to setup out format", 0, 0);
    registerControl(FitAspectRatioToMain, true, false, false);
    FitAspectRatioToMain->SetValueNoCallBack(1);
    FitAspectRatioToMain->DefaultValue = 1;
    CreateSizeOutFader();
    numOfFiles = TuFader::CreateIntValue(this, "number of files", 0, 0, "");
    registerControl(numOfFiles, false, true, true);
    numOfFiles->EVT->MinMaxNoLimit = LongBoolTrue;
    numOfFiles->DontNeedSave = LongBoolTrue;
    NextFileButton = button("next", idNext);
    PreviousFileButton = button("previous", idPrevious);
    NextRandFileButton = button("next rand", idNextRand);
    FirstFileButton = button("first", idFirst);
    ShortFileName = text("short filename", false, true, 35);
    LongFileName = text("long filename", false, true, 0);
    AddFileName = text("add file name", true, false, idAddFileName);
    FileListCommaText = text("list comma text", true, true, idCommaText);
    ClearSamplesListButton = button("clear list", idClearList);
    CreateEndListControls(false, true);
    // The name of a file dropped on the patch editor then arrives in CallBack as idDropFile.
    if (DropFilename) {
        DropFilename->CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
        DropFilename->CallBackID = idDropFile;
    }

    // The list, the cache and the loader are made once: a rebuild of the
    // controls keeps them (a second loader would outlive the module).
    const bool rebuilt = FilesList != nullptr;
    if (!rebuilt) {
        FilesList = new TuFileCollection(
            this, 100, 100, 460, 500,
            "All Images | *.png; *.jpg; *.jpeg; *.bmp; *.tiff; *.ico; *.gif; *.webp;",
            "png,jpg,jpeg,bmp,tiff,ico,gif,webp");
        FilesList->SetVisible(false);
    }

    CreatePlayerPanel(TToolBarSet{tbsEnable, tbsPrevious, tbsNext, tbslist});

    if (rebuilt) return;
    FrameDictionary = new TuFrameDictionary();
    // Made last, since its cycle may start at once and uses FrameDictionary and the controls.
    VideoThreader = new TuRealTimeThread(
        "VideoPlayerImageThread", [this](TuRealTimeThread* AThread) { LoaderCycle(*AThread); }, this,
        uint32_t(std::max<int32_t>(VideoPolicy.VideoSpeedMS, 1)), tpMedium);
}

void TpgVideo_Player_Image::CreateSettings() {
    TpgImage_Player_Base::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "record folder options", 0);
    // These lines get pointers to the fields themselves, which RecordFileName and SaveFrame read
    // at the next recording.
    AddLineString(t, &SaveRandPrefix, "prefix");
    AddLineString(t, &SaveDefaultDirectory, "directory");
    AddLineLongBool(t, &AddToImagesList, "add recorded images to list");
    AddLineLongBool(t, &SaveRandLongFileName, "use long filename");
}

// Sets the field of a control that is going away to null, which is what the null tests in the
// other methods rely on.
void TpgVideo_Player_Image::ForgetControl(const TuFader* AControl) {
    for (TuFader** f : {&BitMapFrameIn, &ThumbnailFrameOut, &numOfFiles, &AddFileName, &FileListCommaText})
        if (*f == AControl) *f = nullptr;
    for (TuButton** b : {&ShowListBtutton, &RecSnapShot, &NextFileButton, &PreviousFileButton,
                         &NextRandFileButton, &FirstFileButton, &ClearSamplesListButton})
        if (*b == AControl) *b = nullptr;
    for (TuListBox** l : {&FilesListComboBox, &LimitSizeComboBox})
        if (*l == AControl) *l = nullptr;
    if (AControl == RecSwitch) RecSwitch = nullptr;
    TpgImage_Player_Base::ForgetControl(AControl);
}

TuVideoPlayerPanel* TpgVideo_Player_Image::Panel() const {
    // IsLive comes first because the cast has to read the object.
    return IsLive(panCtrl) ? dynamic_cast<TuVideoPlayerPanel*>(panCtrl) : nullptr;
}

float TpgVideo_Player_Image::Value(const TuFader* F, float ADefault) const {
    return F ? F->EVT->GetValue() : ADefault;
}

// ---- Callbacks (main thread) ----

void TpgVideo_Player_Image::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TpgImage_Player_Base::CallBack(Sender, Msg, WParam, LParam);
    if (LParam != 0) return;
    switch (WParam) {
    case idDimmer:
        // Process looks at the dimmer only in a block that publishes; this makes the next block
        // one of those.
        frameChanged = true;
        break;
    case idFileNumber:
        // SelectIndex moves the list without a callback, so this case doesn't trigger itself.
        if (FilesListComboBox) SelectIndex(FilesListComboBox->getItemIndex(), true);
        break;
    case idNext:
    case idPrevious:
    case idNextRand:
    case idFirst:
        Step(WParam);
        break;
    case idAddFileName:
        if (AddFileName) AddFile(TrimControls(AddFileName->EVT->GetText()), true);
        break;
    case idDropFile:
        if (DropFilename) AddChosenFile(TrimControls(DropFilename->EVT->GetText()));
        break;
    case idVideoIn:
        // The exchange claims the writer if it is free; frames that arrive while a file is being
        // written are left out. SaveFrame sees to it that the flag is cleared again.
        if (RecSwitch && RecSwitch->EVT->GetValue() == 1.0f && !recordBuzzy.exchange(true)) {
            SaveFrame(IncomingFrame());
        }
        break;
    case idRecOneFrame:
        RecordOneFrame();
        break;
    case idShowList:
        if (FilesList) FilesList->ToggleWindow(GetCaption());
        break;
    case idVideoPlayerOpenFiles: {
        // The panel's open command: the list's file dialog, then the last file shows.
        const int32_t had = FilesList ? FilesList->Count() : 0;
        if (FilesList) FilesList->add();
        // When the dialog adds no file, the current picture stays.
        if (FilesList && FilesList->Count() > had) FilesDropped();
        break;
    }
    case idFileListSelected:
        if (FilesList && FilesListComboBox)
            FilesListComboBox->ForceItemIndexNoCallBack(FilesList->SelectedIndex());
        if (FilesList && numOfFiles) numOfFiles->SetValue(float(FilesList->Count()), true);
        break;
    case idFileListChanged:
        RefreshList();
        break;
    case idCommaText:
        if (!isLoadingList && FileListCommaText) LoadListFromCommaText(FileListCommaText->EVT->GetText());
        break;
    case idClearList: {
        // The lock ends with this block, because RefreshList below takes FFrameLock itself once
        // the list is empty, and a std::mutex locked twice by one thread would hang.
        std::lock_guard<std::mutex> g(FFrameLock);
        videoloaded = false;
        ReleaseShownLocked(MainFramePool());
        ThumbNail = nullptr;
    }
        if (BitMapFrameOut) BitMapFrameOut->EVT->setLen(0);
        if (FilesList) FilesList->clearNoPrompt();
        RefreshList();
        break;
    case idRecordedFile: {
        std::vector<std::string> done;
        {
            std::lock_guard<std::mutex> g(FRecordedLock);
            // One swap takes all waiting names, so the writer isn't held up while the list
            // refreshes. A later message may then find nothing to add.
            done.swap(FRecorded);
        }
        for (const std::string& f : done)
            AddFile(f, false);
        break;
    }
    default:
        break;
    }
}

void TpgVideo_Player_Image::Step(intptr_t AId) {
    if (!FilesList) return;
    const int32_t count = FilesList->Count();
    const int32_t selected = FilesListComboBox ? FilesListComboBox->getItemIndex() : -1;
    // -1 stands for no file to go to. idFirst ignores the selection; the other steps start from
    // it.
    const int32_t index =
        AId == idFirst ? (count > 0 ? 0 : -1) : NextFileIndex(count, selected, int32_t(AId - idNext + 1), -1);
    if (index == -1) return;
    SelectIndex(index, true);
}

void TpgVideo_Player_Image::SelectIndex(int32_t AIndex, bool ARequest) {
    // An index outside the list, such as the -1 of an empty list, changes nothing.
    if (!FilesList || AIndex < 0 || AIndex >= FilesList->Count()) return;
    if (ARequest) RequestFile(FilesList->Items()[size_t(AIndex)]);
    // Both lists follow without callbacks, which would otherwise come back here as a new
    // selection.
    if (FilesListComboBox) FilesListComboBox->ForceItemIndexNoCallBack(AIndex);
    if (FilesList->ListDisplay) FilesList->ListDisplay->ForceItemIndexNoCallBack(AIndex);
}

void TpgVideo_Player_Image::FilesDropped() {
    // The list box needs the new names before its last index can be selected.
    RefreshList();
    if (FilesList) SelectIndex(FilesList->Count() - 1, true);
}

// ---- File list (main thread) ----

void TpgVideo_Player_Image::RequestFile(const std::string& APath) {
    {
        std::lock_guard<std::mutex> g(FRequestLock);
        // There is one place only: a newer path replaces one not yet taken, so quick steps through
        // the list may load just the last file.
        fileNameRequest = APath;
    }
    WakeLoader();
}

std::string TpgVideo_Player_Image::PendingRequest() {
    std::lock_guard<std::mutex> g(FRequestLock);
    return fileNameRequest;
}

void TpgVideo_Player_Image::RefreshList() {
    if (!FilesList || !FilesListComboBox) return;
    try {
        const TStringList& items = FilesList->Items();
        const std::vector<std::string> names(items.begin(), items.end());
        // Compared with the names of the last refresh, so that an unchanged list doesn't request
        // its picture again or rewrite its text.
        if (names == FListNames) {
            if (numOfFiles) numOfFiles->SetValueNoCallBack(float(names.size()));
            return;
        }
        FListNames = names;
        std::vector<std::string> shown;
        for (const std::string& n : names)
            shown.push_back(WithoutPathAndExtension(n));
        // The list box shows bare names, while FileListCommaText carries the full paths, from
        // which LoadListFromCommaText can rebuild the list.
        FilesListComboBox->SetCommaText(JoinCommaText(shown, true));
        if (FileListCommaText) FileListCommaText->EVT->SetText(JoinCommaText(names, true));
        if (numOfFiles) numOfFiles->SetValue(float(names.size()), true);
        if (VideoPolicy.VideoPreloadImagesInPool.IsOn()) {
            // The loader uses FrameDictionary under this lock too, so the main thread waits here
            // for a load under way.
            std::lock_guard<std::mutex> g(FLoadLock);
            for (const std::string& n : names)
                if (FrameDictionary && !FrameDictionary->IsInPool(n)) FrameDictionary->AddFrame(n);
        }
        const int32_t sel = FilesList->SelectedIndex();
        if (sel >= 0 && sel < int32_t(names.size())) RequestFile(names[size_t(sel)]);
        // An empty list has no file to request, so the old picture is taken away here.
        if (names.empty()) {
            std::lock_guard<std::mutex> g(FFrameLock);
            videoloaded = false;
            ReleaseShownLocked(MainFramePool());
            ThumbNail = nullptr;
        }
    } catch (...) {
    }
}

void TpgVideo_Player_Image::AddFile(const std::string& APath, bool ASelect) {
    if (APath.empty() || !FilesList) return;
    FilesList->addItem(APath);
    if (ASelect) {
        RefreshList();
        SelectIndex(FilesList->Count() - 1, true);
    }
    // After a selected add the names are already known, and this call only sets the count.
    RefreshList();
}

void TpgVideo_Player_Image::LoadListFromCommaText(const std::string& AText) {
    if (!FilesList) return;
    try {
        std::string text = AText;
        // One name with spaces stays one name.
        if (!text.empty() && text.find(',') == std::string::npos && text[0] != '"') text = "\"" + text + "\"";
        std::vector<std::string> names = SplitCommaText(text, true);
        for (std::string& n : names)
            n = TrimControls(n);
        const TStringList& items = FilesList->Items();
        // Equal names change nothing, so a text that RefreshList wrote and that comes back as
        // input doesn't rebuild the list.
        if (std::vector<std::string>(items.begin(), items.end()) == names) return;
        // Adding files makes RefreshList rewrite the text control; CallBack ignores that text
        // until the flag drops.
        isLoadingList = true;
        const int32_t remembered = FilesListComboBox ? FilesListComboBox->getItemIndex() : -1;
        if (FilesListComboBox) FilesListComboBox->ForceItemIndexNoCallBack(-1);
        FilesList->clearNoPrompt();
        for (const std::string& n : names)
            AddFile(n, true);
        // The old position is kept if it still exists: 2 stays 2 in a list of five but becomes 1
        // in a list of two.
        const int32_t index =
            remembered >= 0 && remembered < FilesList->Count() ? remembered : FilesList->Count() - 1;
        SelectIndex(index, true);
        if (numOfFiles) numOfFiles->SetValue(float(FilesList->Count()), true);
    } catch (...) {
    }
    // Stands after the catch, so an exception can't leave the text input blocked.
    isLoadingList = false;
}

void TpgVideo_Player_Image::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgImage_Player_Base::SaveData(AIniFile, nam);
    if (FilesList) FilesList->SaveData(AIniFile, nam);
}

void TpgVideo_Player_Image::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgImage_Player_Base::LoadData(AIniFile, nam);
    if (!FilesList) return;
    FilesList->LoadData(AIniFile, nam);
    FilesList->LocateFiles(this);
    // Forgets the last names, so RefreshList does its full work even when the loaded list equals
    // the old one.
    FListNames.clear();
    RefreshList();
    // Falls back to the first file when none is selected; an empty list gives -1, and nothing is
    // requested.
    SelectIndex(std::max(FilesList->SelectedIndex(), FilesList->Count() > 0 ? 0 : -1), true);
}

void TpgVideo_Player_Image::ExportMedia(const std::string& Dir) {
    TpgImage_Player_Base::ExportMedia(Dir);
    if (FilesList) FilesList->ExportMedia(Dir);
}

// ---- Loading (worker) ----

void TpgVideo_Player_Image::WakeLoader() {
    if (VideoThreader) VideoThreader->Restart();
}

void TpgVideo_Player_Image::LoaderCycle(TuRealTimeThread& AThread) {
    // While the module is off, a request stays in its place for a later cycle.
    if (FStopping.load() || (OnOff && !OnOff->IsOn())) return;
    // Its own thread, not the field, which the main thread may not have set yet.
    AThread.TimeOut = uint32_t(std::max<int32_t>(VideoPolicy.VideoSpeedMS, 1));
    // The load lock first, so that a request taken is a load under way.
    std::lock_guard<std::mutex> load(FLoadLock);
    std::string path;
    {
        std::lock_guard<std::mutex> g(FRequestLock);
        // The swap also empties the place, as an empty path means that nothing is requested.
        path.swap(fileNameRequest);
    }
    if (!path.empty()) LoadFile(path);
    // The flag is cleared before the work, so a dimmer asked for meanwhile gets another cycle. The
    // load goes first, since a new picture already comes with the wanted dimmer.
    if (FDimmerAsked.exchange(false)) MakeDimmed();
}

// Waits until no request, load or dimmer copy is pending. Holding FLoadLock shows that none is
// under way, because LoaderCycle takes it before it empties the request. Gives up after 2000
// rounds of at least 2 ms, about 4 seconds, without telling the caller, who must not hold
// FLoadLock.
void TpgVideo_Player_Image::WaitIdle() {
    for (int32_t i = 0; i < 2000; ++i) {
        {
            std::lock_guard<std::mutex> load(FLoadLock);
            if (PendingRequest().empty() && !FDimmerAsked.load()) return;
        }
        WakeLoader();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Runs inside LoaderCycle, under FLoadLock. When the file is missing or can't be decoded, the
// error is traced and the picture shown before stays.
void TpgVideo_Player_Image::LoadFile(const std::string& APath) {
    TuFramePoolNew* pool = LeasingFramePool();
    if (!pool) return;
    if (!uFileExists(APath)) {
        TraceErrorModule("the image file doesn't exist", "file : " + APath);
        return;
    }
    TuFrame* tmp = nullptr;
    if (VideoPolicy.VideoPreloadImagesInPool.IsOn() && FrameDictionary) {
        TuFrame* cached = FrameDictionary->AddFrame(APath);
        // The cache keeps its own frame; MakePack needs a copy, because it makes the frame
        // permanent or releases it.
        if (cached) tmp = pool->getNewFrame(this, cached);
        if (tmp) cached->CopyTo(tmp);
    } else {
        int32_t w = 0, h = 0;
        std::vector<uint32_t> pixels;
        std::string error;
        if (LoadImageFile(APath, w, h, pixels, error) && w > 0 && h > 0) {
            // Held only while the frame is taken from the pool, not during the slow decoding.
            Lock(Lockers.LockLoadVideo, this);
            tmp = pool->getNewFrame(this, w, h);
            UnLock(Lockers.LockLoadVideo);
            if (tmp) {
                CopyPixelsSwapRB(pixels.data(), tmp->GetData(), w, h);
                tmp->HasAlpha = false;
                tmp->Dimmer = 1;
            }
        }
    }
    if (!tmp) {
        TraceErrorModule("problem when loading the image file", "file : " + APath);
        return;
    }
    MakePack(tmp);
    // The flag is set after both texts. Process clears it before it reads them, so a change that
    // comes in between is picked up by a later block.
    std::lock_guard<std::mutex> g(FInfoLock);
    FShort = APath.substr(APath.find_last_of('/') + 1);
    FLong = APath;
    InfoChanged = true;
}

// Builds the set of frames to show and swaps it in. It takes over AFrameTmp, which becomes the
// original or is released, so a caller must not use it afterwards. It runs under FLoadLock, on the
// loader or, from RecordOneFrame, on the calling thread, so two packs are never built at once.
void TpgVideo_Player_Image::MakePack(TuFrame* AFrameTmp) {
    TuFramePoolNew* pool = LeasingFramePool();
    if (!pool || !AFrameTmp) return;
    int32_t w = 0, h = 0;
    LimitImageSize(AFrameTmp->Width(), AFrameTmp->Height(),
                   LimitSizeComboBox ? LimitSizeComboBox->getItemIndex() : 0, w, h);
    BitMapFramePack pack;
    if (w != AFrameTmp->Width() || h != AFrameTmp->Height())
        pack.original = AFrameTmp->Rescale(this, w, h, true, false);
    // Without a rescaled frame, or when Rescale returns the same one, the input itself becomes the
    // original.
    if (!pack.original || pack.original == AFrameTmp) {
        pool->SetPermanent(AFrameTmp, this);
        pack.original = AFrameTmp;
    } else
        pool->ReleaseFrame(AFrameTmp, this);
    OutWidth = pack.original->Width();
    OutHeight = pack.original->Height();
    // With the switch off the product is 0, and the original goes out without letterboxing.
    const int32_t aspect =
        int32_t(VideoPolicy.VideoAspectRatio) * int32_t(std::nearbyint(Value(FitAspectRatioToMain, 1)));
    pack.afterAspectRatio = pack.original;
    if (aspect >= 1)
        if (TuFrame* boxed = LetterboxFrameToAspectType(this, pack.original, aspect, true))
            pack.afterAspectRatio = boxed;
    // The panel's copy, as wide as its drawing area.
    if (TuVideoPlayerPanel* panel = Panel(); panel && panel->GetWidth() >= 1) {
        const int32_t tw = int32_t(std::nearbyint(panel->GetWidth()));
        // A panel 160 wide and a 1920 x 1080 picture give 90; a very flat picture still gets one
        // row.
        const int32_t th =
            std::max(1, RoundDiv(double(tw) * pack.original->Height(), pack.original->Width()));
        pack.thumbNail = pack.original->Rescale(this, tw, th, true, false);
        // A copy that is the original itself is left out of the pack; ThumbNail then points to the
        // original.
        if (pack.thumbNail == pack.original) pack.thumbNail = nullptr;
    }
    // Not out yet: the last dimmer the block asked for goes with it.
    pack.afterAspectRatio->Dimmer = FDimmerWanted.load();
    BitMapFramePack old;
    TuFrame* oldDimmed = nullptr;
    {
        std::lock_guard<std::mutex> g(FFrameLock);
        old = FPack;
        FPack = pack;
        // The dimmed copy shows the old picture; if it stayed, Process would send it out in place
        // of the new one.
        oldDimmed = std::exchange(FDimmed, nullptr);
        ThumbNail = pack.thumbNail ? pack.thumbNail : pack.original;
        videoloaded = true;
        frameChanged = true;
    }
    // Published frames stay valid for their lease after this.
    old.Release(pool, this);
    if (oldDimmed) pool->ReleaseFrame(oldDimmed, this);
}

// Brings the outgoing picture to the wanted dimmer without touching a published frame. For a
// picture loaded at 1, a wish of 0.5 puts a copy in FDimmed; a return to 1 needs no copy, so
// FDimmed becomes null and the picture itself goes out.
void TpgVideo_Player_Image::MakeDimmed() {
    TuFramePoolNew* pool = LeasingFramePool();
    if (!pool) return;
    const float dim = FDimmerWanted.load();
    TFrameHolds held(*pool);
    const TuFrame* image = nullptr;
    {
        std::lock_guard<std::mutex> g(FFrameLock);
        // The lease keeps the picture valid during the copy, as the main thread can clear the list
        // meanwhile. A new pack can't come in between, because LoaderCycle holds FLoadLock.
        if (videoloaded.load() && FPack.afterAspectRatio) image = held.LeasedTo(this, FPack.afterAspectRatio);
    }
    // The image itself goes out again when it has the dimmer already.
    TuFrame* fresh = nullptr;
    if (image && image->Dimmer != dim) {
        fresh = pool->getNewFramePermanent(this, image);
        if (!fresh) return; // the copy with the last dimmer stays out
        fresh->CopyFrom(image);
        fresh->Dimmer = dim;
    }
    TuFrame* old = nullptr;
    {
        std::lock_guard<std::mutex> g(FFrameLock);
        old = std::exchange(FDimmed, fresh);
        frameChanged = true;
    }
    if (old) pool->ReleaseFrame(old, this);
}

// The caller must hold FFrameLock, so that Process can't send out a frame that is being released.
void TpgVideo_Player_Image::ReleaseShownLocked(TuFramePoolNew* APool) {
    FPack.Release(APool, this);
    if (FDimmed && APool) APool->ReleaseFrame(FDimmed, this);
    FDimmed = nullptr;
}

// ---- Recording ----

TuFrame* TpgVideo_Player_Image::IncomingFrame() {
    if (!BitMapFrameIn) return nullptr;
    // Copied under the lock the block holds while it moves events along wires.
    TEVT refs;
    TuModuleOwner* patch = Patch();
    if (patch) patch->LockPatch();
    BitMapFrameIn->EVT->copyto(refs);
    // Unlocked before the merge, so the engine waits only while the references are copied.
    if (patch) patch->unLockPatch();
    return MergeFrameReferences(this, refs);
}

void TpgVideo_Player_Image::RecordOneFrame() {
    TuFrame* f = IncomingFrame();
    if (!f) return;
    // The picture about to show comes from no file in the list, so no entry stays selected.
    if (FilesList && FilesList->ListDisplay) FilesList->ListDisplay->ForceItemIndexNoCallBack(-1);
    TuFrame* copy = nullptr;
    if (TuFramePoolNew* pool = LeasingFramePool()) {
        // Copied before MakePack takes f over and perhaps releases it.
        copy = pool->getNewFrame(this, f);
        if (copy) f->CopyTo(copy);
    }
    {
        // Waits for a load under way, so that its pack and this one are swapped in one after the
        // other.
        std::lock_guard<std::mutex> g(FLoadLock);
        MakePack(f);
    }
    // While another file is being written, the frame is shown but not saved.
    if (copy && !recordBuzzy.exchange(true)) SaveFrame(copy);
}

std::string TpgVideo_Player_Image::RecordFileName() const {
    std::string folder = SaveDefaultDirectory;
    if (folder.empty())
        folder = uFileGetRecordFolder();
    else
        uFileForceDir(folder);
    std::string base = SaveRandPrefix;
    // The patch's name is added when long names are on or there is no prefix: for a patch "show",
    // the prefix "cam" gives "camshow" with long names and "cam" without, and an empty prefix
    // gives "show".
    if (SaveRandLongFileName != LongBoolFalse || base.empty())
        if (TuModuleOwner* patch = Patch()) base += WithoutPathAndExtension(patch->GetFileName());
    return uFileGetRecordFileName(folder, base, true) + ".png";
}

// The caller has already set recordBuzzy. Each way out has to clear it, here or at the end of the
// thread, or no further frame would be recorded.
void TpgVideo_Player_Image::SaveFrame(TuFrame* AFrame) {
    TuFramePoolNew* pool = LeasingFramePool();
    if (!AFrame || !pool) {
        recordBuzzy = false;
        return;
    }
    // Kept from expiring while it is written.
    pool->SetPermanent(AFrame, this);
    // The name is worked out before the thread starts and passed by value, like addToList, so the
    // writer doesn't read settings that the user may be editing.
    const std::string path = RecordFileName();
    if (FRecordThread.joinable()) FRecordThread.join(); // the last writer has ended (recordBuzzy was false)
    const bool addToList = AddToImagesList != LongBoolFalse;
    FRecordThread = std::thread([this, AFrame, path, addToList, pool] {
        AFrame->SaveToFile(path);
        pool->ReleaseFrame(AFrame, this);
        if (addToList && uFileExists(path)) {
            {
                std::lock_guard<std::mutex> g(FRecordedLock);
                FRecorded.push_back(path);
            }
            // The file list belongs to the main thread, so the writer only posts a message. The
            // path is stored first, so that CallBack finds it.
            if (TuMessagesHandler* h = MessagesHandler(qtMain))
                h->uPostMessage(this, this,
                                MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                                MsgControl, idRecordedFile, 0, 0);
        }
        ++RecordsWritten;
        // Cleared last, so the join in the next SaveFrame meets a thread with nothing left to do
        // but end.
        recordBuzzy = false;
    });
}

// ---- Publishing (engine block) ----

TuFrame* TpgVideo_Player_Image::Published() {
    std::lock_guard<std::mutex> g(FFrameLock);
    // Gives the picture of the pack even while a dimmed copy goes out, and null when nothing is
    // loaded.
    return videoloaded.load() ? FPack.afterAspectRatio : nullptr;
}

void TpgVideo_Player_Image::Process() {
    if (OnOff && !OnOff->IsOn()) {
        if (BitMapFrameOut) BitMapFrameOut->EVT->setLen(0);
        return;
    }
    if (InfoChanged.exchange(false)) {
        std::lock_guard<std::mutex> g(FInfoLock);
        if (ShortFileName) ShortFileName->EVT->SetText(FShort);
        if (LongFileName) LongFileName->EVT->SetText(FLong);
    }
    ++cptRefreshOut;
    // Without a change only one block in cptMax + 1 goes on: a video step of 40 ms over blocks of
    // 10 ms gives cptMax 4, so four blocks return here and the fifth publishes.
    if (cptMax >= cptRefreshOut && !frameChanged.load()) return;
    // The engine block must not wait for another thread. On failure neither the count nor
    // frameChanged is reset, which is why the next block tries again.
    std::unique_lock<std::mutex> g(FFrameLock, std::try_to_lock);
    if (!g.owns_lock()) return; // a load is swapping frames: the next block publishes
    const float block = TarvoSettings.BlocDurationMs;
    cptMax = block > 0 ? int32_t(std::nearbyint(float(VideoPolicy.VideoSpeedMS) / block)) : 0;
    cptRefreshOut = 0;
    // Cleared under FFrameLock, where MakePack and MakeDimmed set it, so a swap of theirs can't go
    // unnoticed.
    frameChanged = false;
    if (ThumbnailFrameOut) {
        if (FPack.thumbNail)
            ThumbnailFrameOut->EVT->SetBitmapPointer(FPack.thumbNail);
        else
            ThumbnailFrameOut->EVT->setLen(0);
    }
    TuModuleOwner* patch = Patch();
    // In the last block before the stop the outlet is emptied, so it doesn't keep pointing to a
    // frame.
    if (patch && patch->GetAboutToStopCoeff() == LastBlockBeforeStop) {
        if (BitMapFrameOut) BitMapFrameOut->EVT->setLen(0);
        return;
    }
    if (videoloaded.load() && FPack.afterAspectRatio && BitMapFrameOut) {
        // What went out is read by other threads: another dimmer comes on a
        // fresh frame from the worker, and this one goes out again meanwhile.
        TuFrame* out = FDimmed ? FDimmed : FPack.afterAspectRatio;
        const float dim = GetGridFadeCoeff(gfmAll) * Value(DimmerFader, 1);
        if (out->Dimmer != dim) {
            // The value is stored before the flag, and the loader clears the flag before it reads
            // the value, so the newest value isn't missed. A request still waiting picks it up as
            // well and needs no second wake.
            FDimmerWanted.store(dim);
            if (!FDimmerAsked.exchange(true)) WakeLoader();
        }
        BitMapFrameOut->EVT->SetBitmapPointer(out);
        // This is the size of the frame that goes out, letterboxing included, not that of the
        // file.
        if (OutWidthFader) OutWidthFader->SetValueNoCallBack(float(out->Width()));
        if (OutHeightFader) OutHeightFader->SetValueNoCallBack(float(out->Height()));
    }
}

void VideoImagePlayerKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgVideo_Player_Image>(Out, {555, "TpgVideo_Player_Image", "Player Image", "Video"});
}

} // namespace tarvo
