/*
 * Plays ILDA files: it loads a file into a list of frames, steps through them at a rate counted in
 * engine blocks, and writes each frame to the laser outlets and, if enabled, as a picture to the
 * video outlet. CallBack turns buttons and list choices into LoadILDAFile or ShowFrame, and
 * Process calls ShowFrame when a frame is due. ShowFrame dims a copy of the frame, splits it onto
 * the outlets and queues it for the video worker. FShowLock guards the frames and the current one,
 * FVideoLock the single picture waiting for the worker. The worker must be stopped before the
 * module's members go.
 */
#include "modules/laser/pgLaserPlayer.h"

#include <algorithm>
#include <cmath>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/modules/uVideoJobModule.h"
#include "modules/audio/uSamplerVoice.h"
#include "modules/filelists/uFileCollection.h"
#include "modules/laser/uLaserPoints.h"
#include "modules/laser/uPlayerILDAPanel.h"
#include "modules/operators/pgOperators.h"
#include "primitives/TuFrame.h"
#include "primitives/uFramePool.h"

namespace tarvo {

namespace {

enum : intptr_t {
    idFileNumber = 2593,
    // idNext, idPrevious and idNextRand must stay consecutive: CallBack computes the step for
    // NextFileIndex as WParam - idNext + 1, which gives 1, 2 and 3.
    idNext = 2595,
    idPrevious = 2596,
    idNextRand = 2597,
    idPos = 2600,
    idNextFrame = 2601,
    idDimmer = 2608,
    idAddFileName = 2628,
    idShowList = 9966255,
    idCommaText = 194515456,
    idClearList = 194515457,
};

constexpr int32_t VideoSize = 512;

// A control may already be forgotten and null, in which case the caller gets its default instead.
float Value(const TuFader* F, float ADefault = 0) {
    return F ? F->EVT->GetValue() : ADefault;
}

std::vector<std::string> ListItems(const TuFileCollection* AList) {
    const TStringList& items = AList->Items();
    return {items.begin(), items.end()};
}

} // namespace

void DrawLaserFrame(const TuILDAFrame& APoints, TuFrame& AFrame) {
    DrawLaserFrame(APoints, AFrame.GetData(), AFrame.Width(), AFrame.Height());
}

// Draws each pair of neighbouring points as a line in the color of the second one. Coordinates are
// fractions of the picture: at width 512, X 0.5 lands on column 256, while X 1.0 gives column 512
// and is clipped. The buffer must hold w * h pixels; a null one is left alone.
void DrawLaserFrame(const TuILDAFrame& APoints, TuPixel* px, int32_t w, int32_t h) {
    if (!px) return;
    TuPixel black;
    black.I = 0;
    black.A = 255;
    std::fill(px, px + size_t(w) * size_t(h), black);
    // Takes the smaller of the two counts, since a frame's buffer can be longer than the points in
    // use.
    const int32_t n = std::min<int32_t>(APoints.size, int32_t(APoints.frame.size()));
    auto at = [](float v, int32_t size) { return int32_t(std::nearbyint(double(v) * size)); };
    for (int32_t i = 1; i < n; ++i) {
        const TuILDAFrameLine &a = APoints.frame[size_t(i - 1)], &b = APoints.frame[size_t(i)];
        // Color 0 is a move with the beam off: nothing is drawn, but the point still serves as the
        // start of the next line.
        if (b.Color == 0) continue;
        TuPixel c;
        // The color is packed as red, green, blue from the high byte down: 0xFF8000 gives 255,
        // 128, 0.
        c.R = uint8_t(b.Color >> 16), c.G = uint8_t(b.Color >> 8), c.B = uint8_t(b.Color), c.A = 255;
        int32_t x0 = at(a.X, w), y0 = at(a.Y, h);
        const int32_t x1 = at(b.X, w), y1 = at(b.Y, h);
        // Bresenham's line, with dy kept negative so that one error term serves all directions.
        // From (0,0) to (4,2), dx is 4, dy is -2 and err starts at 2; the pixels are (0,0), (1,1),
        // (2,1), (3,2) and (4,2).
        const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1,
                      sy = y0 < y1 ? 1 : -1;
        int32_t err = dx + dy;
        for (;;) {
            // Clipping is done pixel by pixel, so a line that starts or ends outside still shows
            // its inner part.
            if (x0 >= 0 && x0 < w && y0 >= 0 && y0 < h) px[size_t(y0) * size_t(w) + size_t(x0)] = c;
            // The end test follows the drawing, so a lit point on the same pixel as the one before
            // it still leaves a dot.
            if (x0 == x1 && y0 == y1) break;
            const int32_t e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
    }
}

// ---- Creation ----

TpgLaser_Player_ILDA::~TpgLaser_Player_ILDA() {
    // The worker uses members of this object, and destroying a std::thread that was not joined
    // ends the program, so it is stopped first.
    StopVideoWorker();
    delete FilesList;
    FilesList = nullptr;
}

void TpgLaser_Player_ILDA::CreateControls() {
    CreateControlLocation();
    CreateOnOff();
    auto button = [this](const char* ACapt, intptr_t AId, bool ADirect) {
        TuButton* b = TuButton::CreateButton(this, ACapt, 0, 0, false);
        registerControl(b, true, false, true);
        b->CallBackID = AId;
        if (ADirect) SetDirectCallBack(*this, b);
        return b;
    };
    // An id of 0 leaves the field's callback id as it was; the two file name outlets are made that
    // way.
    auto text = [this](const char* ACapt, bool AIn, bool AOut, intptr_t AId) {
        TuFader* f = TuFader::CreateTextField(this, ACapt, "", 0, 0);
        registerControl(f, AIn, AOut, true);
        f->DontNeedSave = LongBoolTrue;
        if (AId) f->CallBackID = AId;
        return f;
    };
    auto count = [this](const char* ACapt) {
        TuFader* f = TuFader::CreateIntValue(this, ACapt, 0, 0, "");
        registerControlNoCallBack(f, false, true, true);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->DontNeedSave = LongBoolTrue;
        return f;
    };

    XYZOut = TuFader::CreateArrayValue(this, "laser xyz", 0, 0, "", "%g");
    registerControl(XYZOut, false, true, true);
    SetSeparator(XYZOut, true, "laser out");
    XYZOut->DontNeedSave = LongBoolTrue;
    Status = TuFader::CreateArrayValue(this, "laser status", 0, 0, "", "%g");
    registerControl(Status, false, true, true);
    Status->DontNeedSave = LongBoolTrue;
    ColorOut = TuFader::CreateColorFader(this, "laser colors", 0, 0);
    registerControl(ColorOut, false, true, true);
    ColorOut->DontNeedSave = LongBoolTrue;
    // The outlets start with no points, and stay so until ShowFrame writes the first frame.
    for (TuFader* f : {XYZOut, Status, ColorOut})
        f->EVT->setLen(0);
    VideoOut = TuFader::CreateBitMapFader(this, "video out", 0, 0);
    registerControl(VideoOut, false, true, true);
    VideoOut->EVT->setLen(0);
    VideoOutOn = TuSwitch::CreateRightLed(this, "enable video out", 0, 0);
    registerControlNoCallBack(VideoOutOn, true, false, false);

    DimmerFader = TuFader::CreateFloatSlider(this, "dimmer", 0, 0, "%", "%.3f");
    registerControlDirectCallBack(DimmerFader, true, false, true);
    DimmerFader->SetMinMax(0, 1);
    DimmerFader->SetValueNoCallBack(1);
    DimmerFader->DefaultValue = 1;
    DimmerFader->CallBackID = idDimmer;
    SetSeparator(DimmerFader, true, "frame control");
    SpeedFader = TuFader::CreateFloatSlider(this, "speed", 0, 0, "%", "%.3f");
    registerControlNoCallBack(SpeedFader, true, false, true);
    SpeedFader->SetMinMax(0.001f, 10);
    SpeedFader->LogScale = lsLog;
    SpeedFader->SetValueNoCallBack(1);
    SpeedFader->DefaultValue = 1;
    PlayLoopSwitch = TuSwitch::CreateSwitch(this, "play loop", 0, 0);
    registerControlNoCallBack(PlayLoopSwitch, true, true, false);
    PlayLoopSwitch->SetValueNoCallBack(1);
    PlayLoopSwitch->DefaultValue = 1;
    NextFrameButton = button("next frame", idNextFrame, true);
    CursorPos = TuFader::CreateFloatSlider(this, "pos", 0, 0, "%", "%.4f");
    registerControlDirectCallBack(CursorPos, true, true, true);
    CursorPos->SetMinMax(0, 1);
    CursorPos->CallBackID = idPos;
    CursorPos->DontNeedSave = LongBoolTrue;
    numOfFrames = count("number of frames");
    // LoadILDAFile hands the item index straight to ReadILDAFile, so the order of these names must
    // match the ILDAPalette constants.
    Palette = TuListBox::CreateComboBox(this, "palette", 0, 0,
                                        "\"pangolin (64 colors)\",\"standard (256 colors)\"");
    registerControlNoCallBack(Palette, true, false, true);
    Palette->ForceItemIndexNoCallBack(ILDAPalette256);

    ShowListBtutton = TuButton::CreateButton(this, "show list", 0, 0, false);
    registerControl(ShowListBtutton, true, false, true);
    ShowListBtutton->CallBackID = idShowList;
    SetSeparator(ShowListBtutton, true, "samples list");
    FilesListComboBox = TuListBox::CreateComboBox(this, "file number", 0, 0, "");
    registerControl(FilesListComboBox, true, true, true);
    FilesListComboBox->SavedName = "num";
    FilesListComboBox->CallBackID = idFileNumber;
    FilesListComboBox->AllowNoChoice = LongBoolTrue;
    FilesListComboBox->EVT->MinMaxNoLimit = LongBoolTrue;
    // Index -1 stands for no file chosen; CallBack loads nothing for it.
    FilesListComboBox->ForceItemIndexNoCallBack(-1);
    numOfFiles = count("number of files");
    NextFileButton = button("next", idNext, false);
    PreviousFileButton = button("previous", idPrevious, false);
    NextRandFileButton = button("next rand", idNextRand, false);
    ShortFileName = text("short filename", false, true, 0);
    LongFileName = text("long filename", false, true, 0);
    AddFileName = text("add file name", true, false, idAddFileName);
    FileListCommaText = text("list comma text", true, true, idCommaText);
    ClearSamplesListButton = button("clear list", idClearList, false);
    CreateEndListControls(false, false);

    // Made once: a rebuild of the controls keeps the list of files, shown
    // again by the new controls.
    if (!FilesList) {
        FilesList = new TuFileCollection(this, 100, 100, 460, 500, "ILDA files | *.ild; *.ilda", "ild,ilda");
        FilesList->SetVisible(false);
    } else if (FilesList->Count() > 0) {
        SyncFileNumberList();
    }
    float L = 2, T = 0;
    if (TuModuleOwner* patch = Patch()) {
        L = patch->GetControlPanelBestXPos();
        T = patch->GetControlPanelBestYPos();
    }
    auto* panel = new TuPlayerILDAPanel(this, L, T, 160, 160);
    panel->FModuleParent = this;
    panel->SetToolBarSet(TToolBarSet{tbsMinimize, tbsEnable, tbsPrevious, tbsNext, tbslist});
    panel->SetVisible(true);
    panCtrl = panel;
    // Milliseconds per frame at speed 1, which makes 25 frames a second. Process divides this by
    // the block length and the speed.
    ILDASpeedMSinteger = 40;
    // A rebuild runs this again: the worker started with the module goes on.
    if (!FVideoThread.joinable()) FVideoThread = std::thread([this] { VideoWorker(); });
}

// Clears the member that points to a control going away. The other methods test these pointers for
// null before use, so a new control member needs an entry here as well.
void TpgLaser_Player_ILDA::ForgetControl(const TuFader* AControl) {
    for (TuFader** f : {&LongFileName, &ShortFileName, &AddFileName, &XYZOut, &ColorOut, &VideoOut, &Status,
                        &FileListCommaText, &DimmerFader, &numOfFiles, &SpeedFader, &CursorPos, &numOfFrames})
        if (*f == AControl) *f = nullptr;
    for (TuSwitch** s : {&VideoOutOn, &PlayLoopSwitch})
        if (*s == AControl) *s = nullptr;
    for (TuListBox** l : {&FilesListComboBox, &Palette})
        if (*l == AControl) *l = nullptr;
    for (TuButton** b : {&ShowListBtutton, &NextFileButton, &PreviousFileButton, &NextRandFileButton,
                         &ClearSamplesListButton, &NextFrameButton})
        if (*b == AControl) *b = nullptr;
    TuModuleWithCtrl::ForgetControl(AControl);
}

// ---- Callbacks ----

void TpgLaser_Player_ILDA::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Messages with a nonzero LParam are not for the cases below and go to the base class
    // unchanged.
    if (LParam != 0) {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idFileNumber: {
        const int32_t i = FilesListComboBox ? FilesListComboBox->getItemIndex() : -1;
        if (FilesList && i >= 0 && i < FilesList->Count()) {
            // A file that can't be read leaves the previous show playing, since LoadILDAFile
            // changes nothing until the read has succeeded.
            LoadILDAFile(FilesList->Items()[size_t(i)]);
            // The list keeps the choice, so that it is saved and comes back.
            if (FilesList->ListDisplay) FilesList->ListDisplay->ForceItemIndexNoCallBack(i);
        }
        break;
    }
    case idNext:
    case idPrevious:
    case idNextRand: {
        const int32_t n = FilesList ? FilesList->Count() : 0;
        const int32_t sel = FilesListComboBox ? FilesListComboBox->getItemIndex() : -1;
        // The last argument and the -1 result both deal with having no file to go to; on -1
        // nothing is loaded and both lists lose their choice.
        const int32_t i = NextFileIndex(n, sel, int32_t(WParam - idNext + 1), -1);
        if (i != -1) LoadILDAFile(FilesList->Items()[size_t(i)]);
        // Both lists are set without a callback, because the file was loaded just above and an
        // idFileNumber message would load it again.
        if (FilesListComboBox) FilesListComboBox->ForceItemIndexNoCallBack(i);
        if (FilesList && FilesList->ListDisplay) FilesList->ListDisplay->ForceItemIndexNoCallBack(i);
        break;
    }
    case idPos:
        // With 101 frames, pos 0.5 gives 0.5 * 100, frame 50, and pos 1 gives the last one, frame
        // 100. With no show loaded the result is out of range and ShowFrame returns early.
        CurrentFrameNum = int32_t(std::nearbyint(Value(CursorPos) * float(TotalFrameCount.load() - 1)));
        ShowFrame();
        break;
    case idNextFrame:
        // The test for a positive total also keeps the modulo from dividing by zero. With 4
        // frames, frame 3 is followed by frame 0.
        if (const int32_t total = TotalFrameCount.load(); total > 0)
            CurrentFrameNum = (CurrentFrameNum.load() + 1) % total;
        ShowFrame();
        break;
    case idDimmer:
        // Shows the current frame again, so a new dimmer value reaches the outlets even when play
        // loop is off.
        ShowFrame();
        break;
    case idAddFileName:
        if (AddFileName) AddFileToList(TrimControls(AddFileName->EVT->GetText()), true);
        break;
    case idShowList:
        ToggleFileListVisible();
        break;
    case idFileListSelected:
        if (FilesList && FilesListComboBox) {
            FilesListComboBox->SetValue(float(FilesList->SelectedIndex()), false);
            if (numOfFiles) numOfFiles->SetValueNoCallBack(float(FilesList->Count()));
        }
        break;
    case idFileListChanged:
        SyncFileNumberList();
        break;
    case idCommaText:
        // LoadFileList rewrites this text through SyncFileNumberList while it fills the list; the
        // flag keeps such a message from starting another load in the middle of the first.
        if (!isLoadingList && FileListCommaText) LoadFileList(FileListCommaText->EVT->GetText());
        break;
    case idClearList:
        // Clearing the list doesn't touch Frames, so the show already loaded goes on playing.
        if (FilesList) FilesList->clearNoPrompt();
        SyncFileNumberList();
        break;
    default:
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        break;
    }
}

void TpgLaser_Player_ILDA::doDblClick() {
    // A double click opens the list but doesn't close it.
    if (FilesList && !FilesList->GetVisible()) ToggleFileListVisible();
}

// ---- Loading ----

bool TpgLaser_Player_ILDA::LoadILDAFile(const std::string& AFileName) {
    // The file is read into a local show with no lock held, so playing goes on during a slow read
    // and a failure costs nothing. The locks are held just for the swap.
    TILDAShow show;
    std::string error;
    // No choice in the box (-1) counts as item 0.
    const int32_t palette = Palette ? std::max(Palette->getItemIndex(), 0) : ILDAPalette64;
    if (!ReadILDAFile(AFileName, palette, MaxPoints, show, error)) {
        TraceErrorModule(AFileName, error);
        return false;
    }
    if (show.Truncated) TraceWarningModule(AFileName, "the file ends inside a frame; its points are blanked");
    if (!show.Warning.empty()) TraceWarningModule(AFileName, show.Warning);
    {
        TPatchLock patch(*this);
        // Keeps ShowFrame and PreviewFrame away from the frames until the list, the count and the
        // current frame agree again.
        std::lock_guard<std::mutex> g(FShowLock);
        Frames.swap(show.Frames);
        TotalFrameCount = show.TotalFrameCount;
        // CurrentFrame points into Frames. After the swap it still points at an old frame, which
        // is freed below, so it must be set again before the lock is released.
        CurrentFrame = Frames.empty() ? nullptr : &Frames[0];
        CurrentFrameNum = 0;
        cptRefreshOut = 0;
        if (numOfFrames) numOfFrames->SetValueNoCallBack(float(show.TotalFrameCount));
    }
    // The previous show goes here, outside the locks.
    show.Frames.clear();
    // The names change after a successful load, so they keep naming the show that is playing.
    if (LongFileName) LongFileName->EVT->SetText(AFileName);
    if (ShortFileName) ShortFileName->EVT->SetText(uFileExtractName(AFileName));
    return true;
}

// ---- Playing ----

void TpgLaser_Player_ILDA::ClearLaserOutputs() {
    for (TuFader* f : {XYZOut, Status, ColorOut})
        if (f) f->EVT->setLen(0);
    if (VideoOut) VideoOut->EVT->SetBitmapPointer(nullptr);
}

// Runs once per block and counts blocks until the next frame is due. While the module is off it
// empties the outlets on each block.
void TpgLaser_Player_ILDA::Process() {
    if (!IsOn()) {
        ClearLaserOutputs();
        return;
    }
    const int32_t total = TotalFrameCount.load();
    if (total <= 0) return;
    ++cptRefreshOut;
    // The lower bound on the sample rate prevents a division by zero. Blocks of 480 samples at
    // 48000 Hz last 10 ms.
    const double blockMs =
        double(TarvoSettings.BLOC.load()) * 1000.0 / std::max(1.0, TarvoSettings.SampleRate.load());
    const double speed = std::max(double(Value(SpeedFader, 1)), 1e-6);
    // With 10 ms blocks, cptMax is 40 / 10 = 4 at speed 1 and 2 at speed 2. At speed 10 it rounds
    // from 0.4 to 0, and a frame is then due on each block, the fastest this can go.
    cptMax = int32_t(std::nearbyint(double(ILDASpeedMSinteger) / blockMs / speed));
    if (cptRefreshOut <= cptMax) return;
    if (PlayLoopSwitch && PlayLoopSwitch->IsOn()) {
        // The frame is shown before the number moves on, so a newly loaded show begins with frame
        // 0.
        ShowFrame();
        CurrentFrameNum = (CurrentFrameNum.load() + 1) % total;
    }
    cptRefreshOut = 0;
    // This comes after ShowFrame in order to wipe what it has just written: once the patch is
    // fading to a stop, no frame may stay on the outlets.
    if (TuModuleOwner* p = Patch(); p && p->GetAboutToStopCoeff() < 1) ClearLaserOutputs();
}

// Writes the current frame to the outlets. Both Process and CallBack come here, possibly on
// different threads, and the lock also protects the dimmed copy they share.
void TpgLaser_Player_ILDA::ShowFrame() {
    std::lock_guard<std::mutex> g(FShowLock);
    const int32_t num = CurrentFrameNum.load(), total = TotalFrameCount.load();
    // The number is set without the lock and may not fit the show now loaded, so it is checked
    // against both the count and the list. A number out of range leaves the outlets as they are.
    if (num < 0 || num >= total || size_t(num) >= Frames.size()) return;
    CurrentFrame = &Frames[size_t(num)];
    const int32_t n = CurrentFrame->size;
    if (n > 0) {
        // The grid fade and the dimmer multiply: a fade of 0.5 and a dimmer of 0.5 leave a quarter
        // of the light.
        ApplyDimmer(GetGridFadeCoeff(gfmAll) * Value(DimmerFader, 1));
        if (XYZOut && ColorOut && Status)
            SplitLaserPoints(CurrentFrameAfterDim, *XYZOut->EVT, *ColorOut->EVT, *Status->EVT);
        if (VideoOutOn && VideoOutOn->IsOn()) QueueVideoFrame();
    } else if (XYZOut) {
        XYZOut->EVT->setLen(0);
    }
    if (TuControlBase* panel = GetPanCtrl()) panel->uFullPaint();
    if (CursorPos) {
        CursorPos->EVT->Own();
        // Written directly into the value rather than through SetValue. An idPos callback from
        // here would enter ShowFrame again while FShowLock is held, and a std::mutex can't be
        // locked twice by one thread.
        if (CursorPos->EVT->Flen > 0) CursorPos->EVT->Pvalue[0] = float(num) / float(total);
    }
}

// Returns a copy, so the caller can draw it without the lock while another file is loaded. With no
// show the copy is empty.
TuILDAFrame TpgLaser_Player_ILDA::PreviewFrame() {
    std::lock_guard<std::mutex> g(FShowLock);
    TuILDAFrame f;
    if (CurrentFrame) {
        f.size = std::min<int32_t>(CurrentFrame->size, int32_t(CurrentFrame->frame.size()));
        f.frame.assign(CurrentFrame->frame.begin(), CurrentFrame->frame.begin() + f.size);
    }
    return f;
}

// Fills CurrentFrameAfterDim and leaves the loaded frame at full brightness, so dimming never adds
// up from one showing to the next. The caller must hold FShowLock and have set CurrentFrame, whose
// buffer must hold at least size points.
void TpgLaser_Player_ILDA::ApplyDimmer(float c) {
    const int32_t n = CurrentFrame->size;
    // The buffer grows when needed and is not shrunk here, which saves allocations while playing.
    // The points in use are therefore given by size, not by the length of the vector.
    if (int32_t(CurrentFrameAfterDim.frame.size()) < n) CurrentFrameAfterDim.frame.resize(size_t(n));
    CurrentFrameAfterDim.size = n;
    std::copy_n(CurrentFrame->frame.begin(), n, CurrentFrameAfterDim.frame.begin());
    if (c != 1.0f) DimLaserColors(CurrentFrameAfterDim, c);
}

// ---- Video ----

void TpgLaser_Player_ILDA::QueueVideoFrame() {
    {
        std::lock_guard<std::mutex> g(FVideoLock);
        FVideoPending.frame.assign(CurrentFrameAfterDim.frame.begin(),
                                   CurrentFrameAfterDim.frame.begin() + CurrentFrameAfterDim.size);
        FVideoPending.size = CurrentFrameAfterDim.size;
        FVideoHasFrame = true;
    }
    // The worker is woken after the lock is released, so it doesn't wake just to wait for the
    // lock.
    FVideoWake.notify_one();
}

void TpgLaser_Player_ILDA::VideoWorker() {
    TuILDAFrame points;
    for (;;) {
        {
            std::unique_lock<std::mutex> g(FVideoLock);
            // The condition covers a frame queued before the wait began as well as a wake without
            // cause.
            FVideoWake.wait(g, [this] { return FVideoHasFrame || FVideoStop; });
            // A stop takes priority over a frame still waiting, which is then not drawn.
            if (FVideoStop) return;
            // The swap gives the worker's old buffer back to the slot, so the two buffers are
            // reused in turn. Drawing then happens outside the lock and doesn't hold up ShowFrame.
            std::swap(points, FVideoPending);
            FVideoHasFrame = false;
        }
        TuFramePoolNew* pool = LeasingFramePool();
        TuFrame* f = pool ? pool->getNewFrame(this, VideoSize, VideoSize) : nullptr;
        // Without a free picture this one is skipped, and the worker waits for the next frame.
        if (!f) continue;
        DrawLaserFrame(points, *f);
        // The thread that frees the module may hold the patch lock while it waits for this one.
        TuModuleOwner* patch = Patch();
        if (patch && !TryLockPatchForJob(patch, FVideoStopping)) return;
        if (VideoOut) VideoOut->EVT->SetBitmapPointer(f);
        if (patch) patch->unLockPatch();
        ++VideoFramesDrawn;
    }
}

void TpgLaser_Player_ILDA::StopVideoWorker() {
    {
        std::lock_guard<std::mutex> g(FVideoLock);
        // Set under the lock: otherwise the worker could find the flag unset, miss the notice and
        // then sleep for good, and the join below would never return.
        FVideoStop = true;
    }
    // This flag goes to TryLockPatchForJob, so it must be set before the join; the worker may be
    // waiting there for a patch lock that this thread holds.
    FVideoStopping = true;
    FVideoWake.notify_one();
    if (FVideoThread.joinable()) FVideoThread.join();
}

// ---- File list ----

void TpgLaser_Player_ILDA::AddFileToList(const std::string& AName, bool ASelect) {
    if (AName.empty() || !FilesList) return;
    FilesList->addItem(AName);
    if (ASelect)
        SyncAndSelectLastFile();
    else
        UpdateNumOfFiles();
}

bool TpgLaser_Player_ILDA::TakesDroppedFile(const std::string& AFileName) const {
    return FilesList && !AFileName.empty() && FilesList->Accepts(AFileName);
}

bool TpgLaser_Player_ILDA::OpenDroppedFile(const std::string& AFileName) {
    // MayAdd is asked after the type and the list have been checked, so a file of another kind is
    // turned down without reaching it.
    if (!TakesDroppedFile(AFileName) || !FilesList->MayAdd(AFileName)) return false;
    AddFileToList(AFileName, true);
    return true;
}

void TpgLaser_Player_ILDA::SyncAndSelectLastFile() {
    // The names go into the box first, so that the index set below has an item to refer to. An
    // empty list gives -1, no choice.
    SyncFileNumberList();
    if (!FilesList || !FilesListComboBox) return;
    const int32_t last = FilesList->Count() - 1;
    FilesListComboBox->SetValue(float(last), false);
    // The list shows the same choice, so that its own notices agree with it.
    if (FilesList->ListDisplay) FilesList->ListDisplay->ForceItemIndexNoCallBack(last);
    UpdateNumOfFiles();
}

void TpgLaser_Player_ILDA::UpdateNumOfFiles() {
    if (FilesListComboBox) FilesListComboBox->uFullPaint();
    if (numOfFiles && FilesList) numOfFiles->SetValueNoCallBack(float(FilesList->Count()));
    SyncFileNumberList();
}

// Brings the file number box, the comma text and the count in line with the list. The box shows
// names without folder and extension, so shows/cube.ild appears as cube, while the comma text
// keeps the full names.
void TpgLaser_Player_ILDA::SyncFileNumberList() {
    if (!FilesList || !FilesListComboBox) return;
    const std::vector<std::string> names = ListItems(FilesList);
    std::vector<std::string> shown;
    for (const std::string& n : names)
        shown.push_back(uFileRemoveExt(uFileExtractName(n)));
    const std::string shownText = JoinCommaText(shown, true);
    // Unchanged names end the work here. An empty list goes on regardless, so that the count and
    // the comma text are cleared too.
    if (shownText == FilesListComboBox->GetCommaText() && !names.empty()) return;
    const int32_t sel = FilesListComboBox->getItemIndex();
    FilesListComboBox->SetCommaText(shownText);
    // The choice is kept if it still fits: when five files shrink to three, item 2 stays chosen
    // and item 4 becomes -1.
    FilesListComboBox->ForceItemIndexNoCallBack(sel < int32_t(names.size()) ? sel : -1);
    if (FileListCommaText) FileListCommaText->EVT->SetText(JoinCommaText(names, true));
    if (numOfFiles) numOfFiles->SetValueNoCallBack(float(names.size()));
}

void TpgLaser_Player_ILDA::LoadFileList(const std::string& AText) {
    if (AText.empty() || !FilesList) return;
    std::string text = AText;
    // One name with spaces stays one name.
    if (text.find(',') == std::string::npos && text[0] != '"') text = "\"" + text + "\"";
    // Text equal to the present list changes nothing, so the list's own text coming back doesn't
    // rebuild it.
    if (JoinCommaText(ListItems(FilesList), true) == text) return;
    const std::vector<std::string> names = SplitCommaText(text, true);
    isLoadingList = true;
    int32_t remembered = -1;
    if (FilesListComboBox) {
        // Remembered before the list is cleared, because each file added below becomes the chosen
        // one in turn.
        remembered = FilesListComboBox->getItemIndex();
        FilesListComboBox->ForceItemIndexNoCallBack(-1);
    }
    FilesList->clearNoPrompt();
    for (const std::string& n : names)
        AddFileToList(TrimControls(n), true);
    // The old choice returns if the new list reaches that far, else the last file is taken: 2
    // stays 2 among five files but becomes 1 among two.
    const int32_t index =
        remembered >= 0 && remembered < FilesList->Count() ? remembered : FilesList->Count() - 1;
    if (FilesListComboBox) FilesListComboBox->SetValue(float(index), false);
    if (FilesList->ListDisplay) FilesList->ListDisplay->ForceItemIndexNoCallBack(index);
    if (numOfFiles) numOfFiles->SetValueNoCallBack(float(FilesList->Count()));
    isLoadingList = false;
}

void TpgLaser_Player_ILDA::ToggleFileListVisible() {
    if (FilesList) FilesList->SetVisible(!FilesList->GetVisible());
}

void TpgLaser_Player_ILDA::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::SaveData(AIniFile, nam);
    if (FilesList) FilesList->SaveData(AIniFile, nam);
}

void TpgLaser_Player_ILDA::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    if (!FilesList) return;
    FilesList->LoadData(AIniFile, nam);
    // The files are located before the names are shown, and the box is filled before the saved
    // choice is set on it; an index set earlier would refer to the old items.
    FilesList->LocateFiles(this);
    SyncFileNumberList();
    if (FilesListComboBox) FilesListComboBox->SetValue(float(FilesList->SelectedIndex()), false);
    if (numOfFiles) numOfFiles->SetValueNoCallBack(float(FilesList->Count()));
}

void TpgLaser_Player_ILDA::ExportMedia(const std::string& Dir) {
    TuModuleWithCtrl::ExportMedia(Dir);
    if (FilesList) FilesList->ExportMedia(Dir);
}

} // namespace tarvo
