/*
 * Plays the video files of a list, with their sound, as a module of a patch. Three threads share
 * the work: the callbacks of the controls and the play control of the engine's block leave
 * requests (FileNumRequest, PosRequest, FrameRequest, ClearRequest) and wake the decoder;
 * DecoderCycle carries them out, opens files and fills FrameQueue with pictures and AudioQueue
 * with one ring per channel; Process empties both at the pace of the file's frame rate and the
 * speed. What the decoder learns of a file returns through the fields under FInfoLock and the flag
 * InfoChanged, which the next Process shows. A request must be stored before the decoder is woken,
 * and the decoder thread must be joined before the file, the queue or the list go.
 */
#include "modules/video/pgVideoPlayer.h"

#include "modules/video/pgVideo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "audio/files/uAudioFile.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/base/uVideoPlayerPolicy.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uEvtText.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uSharedCell.h"
#include "core/services/uMessages.h"
#include "core/services/uOpenCommand.h"
#include "core/services/uRealTimeThread.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/modules/uModuleServices.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/audio/uSamplerVoice.h"
#include "modules/filelists/uFileCollection.h"
#include "modules/operators/pgAudioModule.h"
#include "modules/video/uFFmpegBinding.h"
#include "modules/video/uVideoPlayerPanel.h"
#include "modules/video/uVideoTool.h"
#include "platform/ui/uUiDialogs.h"
#include "primitives/uFramePool.h"
#include "primitives/uFrameScale.h"

namespace tarvo {

namespace {

// The numbers reach CallBack as WParam. idNext, idPrevious and idNextRand must stay consecutive
// and in this order: CallBack turns them into the modes 1, 2 and 3 of NextIndex by subtracting
// idNext and adding 1, so idPrevious gives 24 - 23 + 1 = 2.
enum : intptr_t {
    idFileNumber = 21,
    idNext = 23,
    idPrevious = 24,
    idNextRand = 25,
    idStartPos = 26,
    idEndPos = 27,
    idAddFileName = 44,
    idSpeed = 720386,
    idCurrentFrame = 720387,
    idPos = 720388,
    idEnableAudio = 720389,
    idSizeReduction = 720390,
    idShowList = 9966255,
    idCommaText = 194515456,
    idClearList = 194515457,
    idDropFile = 194515458,     // a file dropped on the patch editor made this player
    idGridDuration = 194515459, // posted by the block: the followed section takes "duration"
    idLocateFile = 194515460,   // posted by the decoder: a missing file to look for
};
// Both names stand for the same request to show the list, and CallBack has a case for this one
// only; the build stops if the two numbers ever differ.
static_assert(idShowList == idVideoPlayerShowList);

// The values are the item indexes of the "loop mode" control, so items and names must keep the
// same order. The items "4 bars" to "14 bars" (7 to 12) have no name here; ProcessPlayControl
// works out their bar count from the index.
enum TLoopMode : int32_t {
    lmFree,
    lmCycle,
    lmBar,
    lmBeat,
    lm8th,
    lm16th,
    lm2Bars,
    lm16Bars = 13,
    lmLoopOnBar,
    lmLoopOnBeat
};

// The patch's stop countdown (3, 2, 1) at its last block, as its coefficient
// n / 3 gives it; a running patch (no countdown) has 1.
constexpr float LastBlockBeforeStop = 1.0f / 3.0f;

// Read on the decoder's thread too, while the main thread sets the switch.
bool LedOn(const TuFader* S) {
    // A missing switch counts as off, and a value other than exactly 1 does too.
    return S && LoadSharedCell(*S->EVT) == 1.0f;
}

// "/a/b/clip.final.mov" gives "clip.final". A name without a slash is taken whole, since npos + 1
// is 0, and a name whose only dot comes first, such as ".clip", keeps it.
std::string WithoutPathAndExtension(const std::string& AName) {
    std::string s = AName.substr(AName.find_last_of('/') + 1);
    const size_t dot = s.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? s : s.substr(0, dot);
}

} // namespace

// ---- TAudioRing ----

void TAudioRing::Write(const float* AData, int32_t ACount) {
    // FWrite and FRead count samples since the start and are never wrapped; only the index into
    // FData is. With 8 places, w = 10 and r = 5, five samples wait and three places are free, so a
    // write of 4 fills the places 2, 3 and 4 and adds 1 to Dropped.
    const int64_t size = int64_t(FData.size());
    const int64_t w = FWrite.load(std::memory_order_relaxed), r = FRead.load(std::memory_order_acquire);
    const int64_t n = std::min<int64_t>(ACount, size - (w - r));
    for (int64_t i = 0; i < n; ++i)
        FData[size_t((w + i) % size)] = AData[i];
    // Stored after the samples and with release order, so a reader that sees the new count also
    // sees the samples. The maximum with 0 keeps a negative count from moving the position back.
    FWrite.store(w + std::max<int64_t>(n, 0), std::memory_order_release);
    if (n < ACount) Dropped += ACount - std::max<int64_t>(n, 0);
}

bool TAudioRing::ReadBlock(float* AOut, int32_t ACount) {
    const int64_t size = int64_t(FData.size());
    const int64_t r = FRead.load(std::memory_order_relaxed), w = FWrite.load(std::memory_order_acquire);
    // All or nothing: with less than a whole block waiting, neither AOut nor the read position is
    // touched, and the samples stay for a later call.
    if (ACount <= 0 || w - r < ACount) return false;
    for (int64_t i = 0; i < ACount; ++i)
        AOut[i] = FData[size_t((r + i) % size)];
    FRead.store(r + ACount, std::memory_order_release);
    return true;
}

void TAudioRing::Settle() {
    // Carries out a drain asked for by another thread. FDrainTo holds the position to skip to, or
    // -1 for none, and the exchange takes it once. The read position only moves forward, so a mark
    // the reader has already passed does nothing. It must run on the reading thread, the one that
    // owns FRead.
    const int64_t to = FDrainTo.exchange(-1);
    if (to > FRead.load(std::memory_order_relaxed)) FRead.store(to, std::memory_order_release);
}

int32_t TAudioRing::Waiting() const {
    return int32_t(FWrite.load(std::memory_order_acquire) - FRead.load(std::memory_order_acquire));
}

// ---- Creation ----

TpgVideo_Player::~TpgVideo_Player() {
    // The stop flag comes first, then the cancel of a running conversion and the interrupt of the
    // decoder, so the cycle can end soon and the join below is short. The flag also ends the wait
    // in LocateMissingFile, which needs an answer from the main thread; without it, a destructor
    // running there would wait for a thread that waits for it.
    StopDecoder = true;
    FConvertCancel->store(true);
    FDecoder.Interrupt();
    delete VideoThreader; // joins a running cycle
    VideoThreader = nullptr;
    // From here on no decoder thread exists, so its file and its state can be closed from this
    // one. Done before the join, a running cycle could still be reading them.
    CloseFile();
    ClearBuffer();
    delete FilesList;
    FilesList = nullptr;
    // A null frame takes no new hold and ends the one on the last picture, which the pool would
    // otherwise keep reserved.
    HoldLastDisplayed(MainFramePool(), nullptr);
}

void TpgVideo_Player::onQuery() {
    QueryLabel1 = "Number of audio outputs";
    QueryMinValue1 = 0;
    QueryMaxValue1 = 8;
    QueryDefaultValue1 = 2;
}

void TpgVideo_Player::CreateControls() {
    // A negative index stands for no answer and gives two outputs. With 0 outputs the switch
    // "enable audio" and the audio buffer display are not made, so their pointers must be tested
    // before use.
    nbAudioOutputs = std::clamp(QueryIdx1 < 0 ? 2 : QueryIdx1, 0, 8);
    CreateControlLocation();
    CreateOnOff();
    auto led = [this](const char* ACapt, bool AOn, bool AVisible, intptr_t AId = 0) {
        TuSwitch* s = TuSwitch::CreateRightLed(this, ACapt, 0, 0);
        registerControl(s, true, false, AVisible);
        // Set without a callback, so that building the controls starts no playback and no request.
        // An AId of 0 leaves the callback number as the control was made.
        s->SetValueNoCallBack(AOn ? 1 : 0);
        s->DefaultValue = AOn ? 1 : 0;
        if (AId) s->CallBackID = AId;
        return s;
    };
    auto list = [this](const char* ACapt, const char* AItems, bool AVisible, intptr_t AId) {
        TuListBox* l = TuListBox::CreateComboBox(this, ACapt, 0, 0, AItems);
        registerControl(l, true, false, AVisible);
        l->CallBackID = AId;
        l->ForceItemIndexNoCallBack(0);
        return l;
    };
    auto button = [this](const char* ACapt, intptr_t AId) { return CreatePlayerButton(ACapt, AId); };
    auto value = [this](const char* ACapt, const char* ASymbol, const char* AFormat, bool AIn) {
        TuFader* f = TuFader::CreateFloatValue(this, ACapt, 0, 0, ASymbol, AFormat);
        registerControl(f, AIn, true, true);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        return f;
    };
    auto slider = [this](const char* ACapt, const char* ASymbol, const char* AFormat, float AValue,
                         intptr_t AId) {
        TuFader* f = TuFader::CreateFloatSlider(this, ACapt, 0, 0, ASymbol, AFormat);
        registerControl(f, true, true, true);
        // The range is 0 to 1, so the positions made with this are shares of the whole file,
        // whatever its length.
        f->SetMinMax(0, 1);
        f->SetValueNoCallBack(AValue);
        f->DefaultValue = AValue;
        f->CallBackID = AId;
        return f;
    };
    auto text = [this](const char* ACapt, bool AIn, bool AOut, intptr_t AId) {
        return CreatePlayerText(ACapt, AIn, AOut, AId);
    };

    BitMapFrameOut = TuFader::CreateBitMapFader(this, "video out", 0, 0);
    registerControl(BitMapFrameOut, false, true, true);
    SetSeparator(BitMapFrameOut, true, "video out");
    // Length 0 means no picture on the outlet. Process uses the same length to decide whether "is
    // playing" is lit.
    BitMapFrameOut->EVT->setLen(0);
    CreateAudioOutlets(*this, output, nbAudioOutputs);
    if (!output.empty()) SetSeparator(output[0], true, "audio");
    if (nbAudioOutputs > 0) {
        EnableAudio = led("enable audio", true, false, idEnableAudio);
        currentAudioBuffer = TuFader::CreateFloatSlider(this, "current audio buffer", 0, 0, "%", "%.0f");
        registerControl(currentAudioBuffer, false, true, false);
        currentAudioBuffer->SetMinMax(0, 100);
        currentAudioBuffer->DontNeedSave = LongBoolTrue;
    }
    DimmerFader = slider("dimmer", "%", "%.3f", 1, 0);
    SetSeparator(DimmerFader, true, "global");
    SpeedFader = TuFader::CreateFloatSlider(this, "speed", 0, 0, "x", "%.3f");
    registerControl(SpeedFader, true, true, true);
    // The range reaches down to 0, so code that divides by the speed has to put a floor under it,
    // as UpdateDurationDisplays and PushDecodedAudio do.
    SpeedFader->SetMinMax(0, 10);
    SpeedFader->LogScale = lsLog;
    SpeedFader->SetValueNoCallBack(1);
    SpeedFader->DefaultValue = 1;
    SpeedFader->CallBackID = idSpeed;
    MasterTimecodeSwitch = led("master timecode", false, false);
    GridSectionSyncSwitch = led("sync to grid section", false, false);
    PlayLoopSwitch = led("play loop", true, true, 41046);
    SetSeparator(PlayLoopSwitch, true, "play mode control");
    SynchroMode =
        list("loop mode",
             "free loop,cycle,bar,beat,8th,16th,2 bars,4 bars,6 bars,8 bars,10 bars,12 bars,14 bars,"
             "16 bars,loop on bar,loop on beat",
             true, 14);
    SynchroMode->SavedName = "sync";
    AutoRestart = led("auto restart", true, true, 41033);
    FreezOnStop = led("freeze frame on stop", false, true);
    // Documents and wires of earlier versions name it by its old spelling.
    FreezOnStop->SavedName = "freez frame on stop";
    PlayButton = button("play", 40981);
    PlayButtonMode = list("play button mode", "play-replay,play-stop", false, 50);
    StopButton = button("stop", 40982);
    PauseSwitch = TuSwitch::CreateSwitch(this, "pause", 0, 0);
    registerControl(PauseSwitch, true, false, true);
    OnActivation = list("on activation", "do nothing,play once", false, 51);
    AtTheEnd = list("at the end", "do nothing,next grid section", false, 52);
    playing = TuSwitch::CreateActivityLed(this, "is playing", 0, 0);
    registerControl(playing, false, true, true);
    RestartingTrigger = TuSwitch::CreateTriggerLed(this, "re-start trigger", 0, 0);
    registerControl(RestartingTrigger, false, true, true);
    RestartingTrigger->DontNeedSave = LongBoolTrue;
    // The item index goes to NextIndex as its mode, so the items must keep the numbers that the
    // buttons next, previous and next rand use: 1, 2 and 3, with 0 for a single file.
    playMode = list("mode", "single file,next file,previous file,random file", true, 12);
    SetSeparator(playMode, true, "file selection");
    ShowListBtutton = button("show list", idShowList);
    FilesListComboBox = TuListBox::CreateComboBox(this, "file number", 0, 0, "");
    registerControl(FilesListComboBox, true, true, true);
    FilesListComboBox->SavedName = "num";
    FilesListComboBox->CallBackID = idFileNumber;
    numOfFiles = value("number of files", "", "%.0f", false);
    FpsFader = value("fps", "fps", "%.2f", false);
    SetSeparator(FpsFader, true, "video settings");
    DurationFader = value("duration", "ms", "%.2f", false);
    OriginalDurationFader = value("original duration", "ms", "%.2f", false);
    nbFramesFader = value("nb of frames", "", "%.0f", false);
    nbFramesFader->DontNeedSave = LongBoolTrue;
    codecNameFader = text("codec", false, true, 0);
    CreateSizeReductionComboBox();
    CreateSizeOutFader();
    StartPos = slider("start pos", "%", "%.4f", 0, idStartPos);
    StartPos->SavedName = "start";
    SetSeparator(StartPos, true, "read positions");
    EndPos = slider("end pos", "%", "%.4f", 1, idEndPos);
    EndPos->SavedName = "end";
    Position = slider("pos", "%", "%.4f", 0, idPos);
    Position->DontNeedSave = LongBoolTrue;
    // Both input and output. TakePack shows the frame number here without a callback; with one,
    // each displayed frame would come back as a request to seek.
    CurrentFrameFader = value("current frame num", "", "%.0f", true);
    CurrentFrameFader->DontNeedSave = LongBoolTrue;
    CurrentFrameFader->CallBackID = idCurrentFrame;
    CurrentVideoBuffer = TuFader::CreateFloatSlider(this, "current video buffer", 0, 0, "%", "%.0f");
    registerControl(CurrentVideoBuffer, false, true, false);
    CurrentVideoBuffer->SetMinMax(0, 100);
    CurrentVideoBuffer->DontNeedSave = LongBoolTrue;
    ForceJumpToKeyFrames = led("jump to key frames", true, false);
    NextFileButton = button("next", idNext);
    SetSeparator(NextFileButton, true, "samples list");
    PreviousFileButton = button("previous", idPrevious);
    NextRandFileButton = button("next rand", idNextRand);
    ShortFileName = text("short filename", false, true, 35);
    LongFileName = text("long filename", false, true, 0);
    AddFileName = text("add file name", true, false, idAddFileName);
    FileListCommaText = text("list comma text", true, true, idCommaText);
    // The list keeps the files, as its document names them; these show it again when it loads.
    for (TuFader* f : {ShortFileName, LongFileName, FileListCommaText})
        f->DontNeedSave = LongBoolTrue;
    ClearSamplesListButton = button("clear list", idClearList);
    CreateEndListControls(false, true);
    // Sends a change of the dropped file name to this module's CallBack under its own number,
    // where the name is added to the list.
    if (DropFilename) {
        DropFilename->CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
        DropFilename->CallBackID = idDropFile;
    }
    if (SizeReductionComboBox)
        SizeReductionComboBox->DirectCallBackProc =
            MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));

    // The list, the frame queue and the decoder are made once: a rebuild of
    // the controls keeps them (the decoder reads the queue, and a second
    // decoder would outlive the module).
    const bool rebuilt = FilesList != nullptr;
    if (!rebuilt) {
        FilesList =
            new TuFileCollection(this, 100, 100, 460, 500, VideoFilesFilter,
                                 "avi,wmv,mov,mp4,m4p,mjpeg,mpeg,mpg,m4v,mkv,flv,vob,qt,hap,webm,gif,h264,m2ts");
        FilesList->SetVisible(false);
    }

    CreatePlayerPanel(TToolBarSet{tbsLock, tbsEnable, tbsPrevious, tbsNext, tbslist});

    SetCaption("Video Player");
    if (rebuilt) return;
    // Megabytes to bytes, with at least 64 MB: 64 gives 67108864. The widening to 64 bits comes
    // before the shift, as 4096 MB would no longer fit into 32 bits.
    PackMemoryBudget = int64_t(std::max<int32_t>(VideoPlayerPolicy.MemoryMB, 64)) << 20;
    FrameQueue = std::make_unique<TFramePackRing>(PackMemoryBudget);
    // The frame time in ms until a file is opened; LoadVideoFile then replaces it by that of the
    // file. The minimum of 1 keeps it above 0, as Process divides by it in fmod.
    fps_time = double(std::max<int32_t>(VideoPolicy.VideoSpeedMS, 1));
    // Made after the controls and the queue, because its cycle reads both.
    VideoThreader = new TuRealTimeThread(
        "VideoPlayerThread", [this](TuRealTimeThread*) { DecoderCycle(); }, this, 100, tpMedium);
}

// Called for a control that goes away: the pointer to it becomes null, and the null tests
// throughout this class then leave it alone. A control field added to this class belongs in the
// list of its type, or it would be left pointing at a deleted control. An entry of "output" stays
// in place as null, so the later channels keep their index.
void TpgVideo_Player::ForgetControl(const TuFader* AControl) {
    for (TuFader** f : {&currentAudioBuffer, &SpeedFader, &Position, &StartPos, &EndPos, &DurationFader,
                        &OriginalDurationFader, &numOfFiles, &FpsFader, &nbFramesFader, &CurrentFrameFader,
                        &CurrentVideoBuffer, &AddFileName, &FileListCommaText})
        if (*f == AControl) *f = nullptr;
    for (TuSwitch** s :
         {&EnableAudio, &MasterTimecodeSwitch, &GridSectionSyncSwitch, &PlayLoopSwitch, &AutoRestart,
          &FreezOnStop, &PauseSwitch, &playing, &RestartingTrigger, &ForceJumpToKeyFrames})
        if (*s == AControl) *s = nullptr;
    for (TuListBox** l :
         {&SynchroMode, &PlayButtonMode, &OnActivation, &AtTheEnd, &playMode, &FilesListComboBox})
        if (*l == AControl) *l = nullptr;
    for (TuButton** b : {&PlayButton, &StopButton, &ShowListBtutton, &NextFileButton, &PreviousFileButton,
                         &NextRandFileButton, &ClearSamplesListButton})
        if (*b == AControl) *b = nullptr;
    for (TuVuMeter*& m : output)
        if (m == AControl) m = nullptr;
    TpgImage_Player_Base::ForgetControl(AControl);
}

TuVideoPlayerPanel* TpgVideo_Player::Panel() const {
    // The test for life comes before the cast, since dynamic_cast would read the object. The
    // result is null when the panel is gone or of another type, so callers test it each time.
    return IsLive(panCtrl) ? dynamic_cast<TuVideoPlayerPanel*>(panCtrl) : nullptr;
}

// A missing control reads as ADefault; callers pass the neutral value where 0 would be wrong, such
// as 1 for the end position, the speed and the dimmer.
float TpgVideo_Player::Value(const TuFader* F, float ADefault) const {
    // Faders of the module are set by other threads (the block, a preset
    // fade) while the panel's paint reads them.
    return F ? LoadSharedCell(*F->EVT) : ADefault;
}

int32_t TpgVideo_Player::getVideoBufferCount() const {
    // The number of pictures to keep ready: about two seconds of the file, at least 30, and one
    // less than the slots of the ring at most. If the slots allow it, 25 fps gives 50, while 10
    // fps gives 30 instead of 20.
    return std::min(TFramePackRing::Slots - 1, std::max(30, int32_t(std::nearbyint(fps.load() * 2))));
}

// ---- Callbacks ----

void TpgVideo_Player::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TpgImage_Player_Base::CallBack(Sender, Msg, WParam, LParam);
    // The base class has seen every message by now; the cases below are meant for LParam 0 only.
    if (LParam != 0) return;
    switch (WParam) {
    case idFileNumber:
        // The request is stored before Restart wakes the decoder, so the cycle that follows finds
        // it.
        if (FilesListComboBox) FileNumRequest = FilesListComboBox->getItemIndex();
        Restart(true);
        break;
    case idNext:
    case idPrevious:
    case idNextRand: {
        TuButton* b = WParam == idNext       ? NextFileButton
                      : WParam == idPrevious ? PreviousFileButton
                                             : NextRandFileButton;
        if (b) b->SetValueNoCallBack(0);
        // Steps from the file chosen in the number list and hands over a request still waiting as
        // the default. The state is set to play as well, so these buttons start playback even with
        // "play loop" off.
        FileNumRequest = NextIndex(int32_t(WParam - idNext + 1), FileNumRequest.load());
        PlayState = stPlay;
        Restart(true);
        break;
    }
    case idStartPos:
    case idEndPos:
        // The control just moved wins and takes the other along: a start of 0.7 with an end of 0.5
        // moves the end to 0.7. The start can thus never lie behind the end after a move here.
        if (StartPos && EndPos && Value(StartPos) > Value(EndPos)) {
            if (WParam == idStartPos)
                EndPos->SetValueNoCallBack(Value(StartPos));
            else
                StartPos->SetValueNoCallBack(Value(EndPos));
        }
        if (TuVideoPlayerPanel* panel = Panel()) {
            if (WParam == idStartPos)
                panel->setStartPos(Value(StartPos), false);
            else
                panel->setEndPos(Value(EndPos, 1), false);
            panel->uFullPaint();
        }
        if (WParam == idStartPos) UpdateDurationDisplays();
        break;
    case idCursorPanelChanged:
        if (TuVideoPlayerPanel* panel = Panel(); panel && StartPos && EndPos) {
            StartPos->SetValue(panel->StartPos, true);
            EndPos->SetValue(panel->EndPos, true);
            UpdateDurationDisplays();
        }
        break;
    case idAddFileName:
        AddFileFromText();
        break;
    case idDropFile:
        if (DropFilename) AddChosenFile(TrimControls(DropFilename->EVT->GetText()));
        break;
    case idSpeed:
        UpdateDurationDisplays();
        break;
    case idLocateFile: {
        // Answers LocateMissingFile, whose decoder thread waits for Done. The lock covers only the
        // taking of the job, so a decoder told to stop can still get the lock and leave while the
        // search runs; the shared pointer keeps the job alive for this side. A job that is already
        // gone means the decoder gave up.
        std::shared_ptr<TLocateJob> job;
        {
            std::lock_guard<std::mutex> g(FLocateLock);
            job = std::move(FLocateJob);
        }
        if (!job) break;
        std::string name = job->Name;
        if (const auto& locate = AudioFileServices().LocateFile) locate(name, this);
        job->Name = name;
        // The name must be written before this store: the release here and the acquire in the
        // waiting loop make sure the decoder reads the new name.
        job->Done.store(true, std::memory_order_release);
        break;
    }
    case idGridDuration:
        // Forgets the posted length first, so that SyncGridSection may ask again if the section
        // does not end up with it. The duration is in ms and the section takes seconds: 5000
        // becomes 5.
        FGridDurationPosted = -1;
        if (const auto& set = ModuleServices().GridSectionSetDuration; set && Value(DurationFader) > 0)
            set(this, Value(DurationFader) / 1000.0);
        break;
    case idCurrentFrame:
        FrameRequest = int64_t(std::nearbyint(Value(CurrentFrameFader)));
        WakeDecoder();
        break;
    case idPos: {
        const double frames = Value(nbFramesFader);
        // Small differences are the drift of ordinary playback and cause no seek; it takes more
        // than 4 frames. With 1000 frames and frame 500 on display, 0.503 is 3 frames away and is
        // ignored, while 0.51 is 10 away and is requested. A request still waiting is not
        // replaced, and without a file the frame count is 0 and nothing is asked.
        if (frames > 0 && std::fabs(Value(Position) - Value(CurrentFrameFader) / frames) * frames > 4 &&
            PosRequest.load() == -1)
            PosRequest = Value(Position);
        WakeDecoder();
        break;
    }
    case idEnableAudio:
        // Done for both directions of the switch: samples left from before would otherwise be
        // heard late once the sound is turned on again.
        for (TAudioRing& r : AudioQueue)
            r.Drain();
        break;
    case idSizeReduction:
        // The resizing itself is the decoder's work in DecodeNextFrame. The index is stored before
        // the flag, so that a decoder seeing the flag works with the new choice.
        if (SizeReductionComboBox) SizeReductionIndex = SizeReductionComboBox->getItemIndex();
        SizeReductionChanged = true;
        break;
    case idShowList:
        ToggleFileList();
        break;
    case idVideoPlayerOpenFiles:
        OpenVideoFiles();
        break;
    case idFileListSelected:
        if (FilesList && FilesListComboBox)
            FilesListComboBox->ForceItemIndexNoCallBack(FilesList->SelectedIndex());
        break;
    case idFileListChanged:
        SyncFileNumberList();
        break;
    case idCommaText:
        // SyncFileNumberList writes this same text while a list is being loaded; the flag keeps
        // such a write from starting a second load inside the first.
        if (!isLoadingList && FileListCommaText) LoadFileListFromCommaText(FileListCommaText->EVT->GetText());
        break;
    case idClearList:
        ClearRequest = true;
        if (FilesList) FilesList->clearNoPrompt();
        SyncFileNumberList();
        break;
    default:
        break;
    }
}

// AMode counts like the items of the "mode" control, 0 to 3. A result of -1 asks for no file:
// DecodeNextFrame takes requests from 0 on, so the open file stays and only the position request
// moves it.
int32_t TpgVideo_Player::NextIndex(int32_t AMode, int32_t ADefault) const {
    const int32_t count = int32_t(FileNames().size());
    const int32_t selected = FilesListComboBox ? FilesListComboBox->getItemIndex() : -1;
    return NextFileIndex(count, selected, AMode, ADefault);
}

// Asks for a seek to the start position, after dropping what is queued if AClear is set. The wake
// comes last, when the request is in place.
void TpgVideo_Player::Restart(bool AClear) {
    const float start = Value(StartPos);
    PosRequest = start;
    // The displayed position goes back at once, not only with the next picture: ProcessPlayControl
    // compares it with the end position and would otherwise find the end reached again in the next
    // block.
    if (Position) Position->SetValueNoCallBack(start);
    if (RestartingTrigger) RestartingTrigger->SetValueNoCallBack(1);
    if (LedOn(PlayLoopSwitch)) PlayState = stPlay;
    if (AClear) ClearBuffer();
    WakeDecoder();
}

void TpgVideo_Player::UpdateDurationDisplays() {
    // The floor avoids a division by 0 at speed 0. The duration shown is that of the range at this
    // speed: 10000 ms at speed 2, from 0.25 to 0.75, gives 2500 ms. The original duration, the
    // frame count and the fps stay those of the file.
    const double speed = std::max(Value(SpeedFader, 1), 1e-6f);
    if (DurationFader)
        DurationFader->SetValueNoCallBack(
            float(Original_duration.load() / speed * (Value(EndPos, 1) - Value(StartPos))));
    if (nbFramesFader) nbFramesFader->SetValueNoCallBack(float(Original_nbFrames.load()));
    if (OriginalDurationFader) OriginalDurationFader->SetValueNoCallBack(float(Original_duration.load()));
    if (FpsFader) FpsFader->SetValueNoCallBack(float(fps.load()));
}

std::string TpgVideo_Player::GetpositionString() const {
    // The time within the whole file at normal speed: 0.5 of 60000 ms shows 30000 ms, whatever the
    // speed or the start position.
    return MsToSignedTimeString(double(Value(Position)) * Original_duration.load());
}

void TpgVideo_Player::ClearBuffer() {
    // Called from the main thread, the decoder and the engine's block. The pictures go back to the
    // pool now; the audio rings are only marked, because their read position belongs to Process,
    // which applies the mark with Settle.
    if (FrameQueue) FrameQueue->Clear(MainFramePool(), this);
    for (TAudioRing& r : AudioQueue)
        r.Drain();
    FrameCount = 0;
}

void TpgVideo_Player::ClearAudioOutlets() {
    for (TuVuMeter* m : output)
        if (m) m->EVT->ClearAudio();
}

// ---- File list ----

std::vector<std::string> TpgVideo_Player::FileNames() const {
    // Returns a copy, so the decoder can go through the names without holding the lock while the
    // main thread changes the list.
    std::lock_guard<std::mutex> g(FNamesLock);
    return FNames;
}

// Brings the number list, the comma text and the decoder's copy of the names in line with
// FilesList. The texts are rewritten and a file is requested only if the names differ, so calling
// it again costs little and does not disturb playback.
void TpgVideo_Player::SyncFileNumberList() {
    if (!FilesList || !FilesListComboBox) return;
    const TStringList& items = FilesList->Items();
    std::vector<std::string> names(items.begin(), items.end());
    bool same;
    {
        std::lock_guard<std::mutex> g(FNamesLock);
        same = names == FNames;
        // Replaced before the request below is stored, so that the index is looked up in the new
        // names.
        FNames = names;
    }
    if (!same) {
        std::vector<std::string> shownNames;
        for (const std::string& n : names)
            shownNames.push_back(WithoutPathAndExtension(n));
        // The number list shows the bare names, the comma text keeps the full paths so that the
        // list can be built from it again.
        const std::string shown = JoinCommaText(shownNames, true), comma = JoinCommaText(names, true);
        FilesListComboBox->SetCommaText(shown);
        if (FileListCommaText) FileListCommaText->EVT->SetText(comma);
        const int32_t sel = FilesList->SelectedIndex();
        // A selection of 1 or more is taken as it is; otherwise a filled list asks for its first
        // file and an empty one for none. The empty list also needs the clear request, since
        // without a file request nothing else would close the open file.
        FileNumRequest = sel >= 1 ? sel : names.empty() ? -1 : 0;
        if (names.empty()) ClearRequest = true;
    }
    if (numOfFiles) numOfFiles->SetValueNoCallBack(float(names.size()));
}

void TpgVideo_Player::AddFileToList(const std::string& AName) {
    if (AName.empty() || !FilesList) return;
    FilesList->addItem(AName);
    SelectLastAddedFile();
}

void TpgVideo_Player::SelectLastAddedFile() {
    // The number list must have its new item before the row can be chosen below. The second sync
    // at the end catches a change of the items made by the selection, and otherwise just refreshes
    // the count.
    SyncFileNumberList();
    if (!FilesList || !FilesListComboBox) return;
    const int32_t last = FilesList->Count() - 1;
    FilesListComboBox->ForceItemIndexNoCallBack(last);
    if (FilesList->ListDisplay) FilesList->ListDisplay->ForceItemIndexNoCallBack(last);
    // The list's window shows the same row chosen, and its number.
    FilesList->ApplyChangesSelect();
    UpdateDurationDisplays();
    SyncFileNumberList();
}

void TpgVideo_Player::AddFileFromText() {
    if (!AddFileName) return;
    std::string s = AddFileName->EVT->GetText();
    AddFileToList(TrimControls(s));
}

void TpgVideo_Player::LoadFileListFromCommaText(const std::string& AText) {
    if (AText.empty() || !FilesList) return;
    std::string text = AText;
    // One name with spaces stays one name.
    if (text.find(',') == std::string::npos && text[0] != '"') text = "\"" + text + "\"";
    std::vector<std::string> names = SplitCommaText(text, true);
    for (std::string& n : names)
        n = TrimControls(n);
    const TStringList& items = FilesList->Items();
    // Equal names leave the list and the open file alone, so a text that merely repeats the list
    // does not reload it.
    if (std::vector<std::string>(items.begin(), items.end()) != names) {
        ClearRequest = true;
        isLoadingList = true;
        // Clearing and refilling moves the selection, so the old row is kept aside. It is chosen
        // again if it still exists, otherwise the last one: row 4 with three new names becomes row
        // 2.
        const int32_t remembered = FilesListComboBox ? FilesListComboBox->getItemIndex() : -1;
        FilesList->clearNoPrompt();
        for (const std::string& n : names)
            AddFileToList(n);
        const int32_t index =
            remembered >= 0 && remembered < FilesList->Count() ? remembered : FilesList->Count() - 1;
        if (FilesListComboBox) FilesListComboBox->ForceItemIndexNoCallBack(index);
        if (FilesList->ListDisplay) FilesList->ListDisplay->ForceItemIndexNoCallBack(index);
    }
    isLoadingList = false;
    FileNumRequest = 0;
    WakeDecoder();
}

void TpgVideo_Player::ToggleFileList() {
    if (FilesList) FilesList->ToggleWindow(GetCaption());
}

void TpgVideo_Player::doDblClick() {
    // A double click only opens the window; with the list already visible it does nothing.
    if (FilesList && !FilesList->GetVisible()) ToggleFileList();
}

void TpgVideo_Player::OpenVideoFiles() {
    if (!FilesList) return;
    std::vector<std::string> files;
    if (!UiDialogs::OpenPanel(tarvo::Translate("cmd_open_video_file"), FilesList->DialogFolder(), "",
                              FilesList->filter, true, files))
        return;
    for (const std::string& f : files)
        AddChosenFile(f);
}

void TpgVideo_Player::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgImage_Player_Base::SaveData(AIniFile, nam);
    if (FilesList) FilesList->SaveData(AIniFile, nam);
}

void TpgVideo_Player::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgImage_Player_Base::LoadData(AIniFile, nam);
    if (!FilesList) return;
    FilesList->LoadData(AIniFile, nam);
    FilesList->LocateFiles(this);
    SyncFileNumberList();
    if (FilesListComboBox) FilesListComboBox->ForceItemIndexNoCallBack(FilesList->SelectedIndex());
    // Set after the sync, which stores a request of its own. The selected file is asked for; with
    // none selected (-1) a filled list gives 0, and an empty one stays at -1.
    FileNumRequest = std::max(FilesList->SelectedIndex(), FilesList->Count() > 0 ? 0 : -1);
    Restart(true);
}

void TpgVideo_Player::ExportMedia(const std::string& Dir) {
    TpgImage_Player_Base::ExportMedia(Dir);
    if (FilesList) FilesList->ExportMedia(Dir);
}

// ---- Decoder thread ----

void TpgVideo_Player::WakeDecoder() {
    // Before the thread exists the request simply stays stored and is found by its first cycle.
    if (VideoThreader) VideoThreader->Restart();
}

// One run of the decoder thread: steps until enough pictures wait, the memory for another is
// lacking, the file ends or nothing can be decoded. The limit of 1000 steps bounds a run even if
// none of this happens.
void TpgVideo_Player::DecoderCycle() {
    for (int32_t guard = 0; guard < 1000 && !StopDecoder.load(); ++guard) {
        // Four bytes per pixel, so 1920 x 1080 needs 8294400 bytes. The cast comes first so that
        // the product is formed in 64 bits.
        const int64_t packBytes = int64_t(OutWidth.load()) * OutHeight.load() * 4;
        // Requests are carried out even when the queue is full: they empty it.
        const int32_t file = FileNumRequest.load();
        // A file number outside the list does not count as a request; it would stay unanswered and
        // keep the decoder filling a full queue.
        const bool asked = ClearRequest.load() || (file >= 0 && file < int32_t(FileNames().size())) ||
                           PosRequest.load() >= 0 || FrameRequest.load() >= 0 || SizeReductionChanged.load();
        if (!asked && FrameQueue &&
            (FrameQueue->Count() > getVideoBufferCount() || !FrameQueue->HasRoom(packBytes)))
            break;
        const int32_t r = DecodeNextFrame();
        // These two results mean that another step brings nothing until a request arrives; the
        // next wake starts a new run.
        if (r == TuVideoFileDecoder::stExit || r == TuVideoFileDecoder::stEof) break;
    }
    ++DecoderCycles;
}

// Runs on the decoder thread, or in the destructor after the join. Clearing src_filename matters
// for loading: DecodeNextFrame skips a file whose name equals it, so a closed file could not be
// opened again if the name stayed.
void TpgVideo_Player::CloseFile() {
    FDecoder.Close();
    videoloaded = false;
    AudioValid = false;
    src_filename.clear();
    Original_duration = 0;
    Original_nbFrames = 0;
    {
        std::lock_guard<std::mutex> g(FInfoLock);
        FShort.clear();
        FLong.clear();
        FCodec.clear();
        FWidth = FHeight = 0;
    }
    // Raised after the fields are empty, so the Process that sees it shows the empty state.
    InfoChanged = true;
}

bool TpgVideo_Player::LoadVideoFile(const std::string& AName) {
    // The old file is closed before anything can fail, so each early return below leaves the
    // player without a file rather than with the previous one.
    CloseFile();
    if (AName.empty()) return false;
    // One file located, converted and opened at a time in the whole program;
    // a stop request never waits for any of it.
    TLoadVideoGuard lock(StopDecoder);
    if (!lock.Held()) return false;
    // A numbered image sequence names no single file.
    auto missing = [](const std::string& N) { return !uFileExists(N) && N.find('%') == std::string::npos; };
    std::string name = missing(AName) ? LocateMissingFile(AName) : AName;
    // The search may have taken long or been given up because of a stop, so the flag is read again
    // here and after the conversion; the unfound name is then not reported as an error.
    if (StopDecoder.load()) return false;
    if (missing(name)) {
        TraceErrorModule("the video file doesn't exist", "name : " + name);
        return false;
    }
    const std::string opened = CheckVideoConversion(name);
    if (StopDecoder.load()) return false;
    std::string error;
    FDecoder.SetHardwareDecoding(VideoPlayerPolicy.HardwareDecoding.IsOn());
    if (!FDecoder.Open(opened, nbAudioOutputs > 0, error)) {
        TraceErrorModule(error, error == "could not open source file" ? "name : " + opened : "");
        return false;
    }
    if (!FDecoder.AudioError().empty()) TraceErrorModule(FDecoder.AudioError(), "");
    const TVideoFileInfo& info = FDecoder.Info();
    // The pace for Process: 25 fps gives a frame time of 40 ms.
    fps = info.fps;
    fps_time = 1000.0 / info.fps;
    Original_duration = info.durationMs;
    Original_nbFrames = info.nbFrames;
    AudioRate = info.audioRate;
    AudioValid = info.audioChannels > 0 && nbAudioOutputs > 0;
    // The output size has to be settled from the picture size before the decoder is given it. The
    // flag is lowered afterwards, because a change asked for until now is already part of this
    // size.
    doSizeReductionChanged(info.width, info.height);
    FDecoder.SetOutputSize(OutWidth, OutHeight);
    SizeReductionChanged = false;
    // The name as it stands in the list, not the located or converted one, because DecodeNextFrame
    // compares it with the list's names.
    src_filename = AName;
    {
        std::lock_guard<std::mutex> g(FInfoLock);
        FShort = name.substr(name.find_last_of('/') + 1);
        FLong = name;
        FCodec = info.codec;
        FWidth = info.width;
        FHeight = info.height;
    }
    // Set when the rates, sizes and texts above are complete; until then DecodeNextFrame and the
    // displays treat the player as empty.
    videoloaded = true;
    InfoChanged = true;
    return true;
}

// One step of the decoder: carries out the waiting requests in the order clear, file, size, seek,
// then reads until one picture is queued or the file ends. The order matters, since a seek is
// meant for the file requested along with it. Without the FFmpeg functions it reports stExit,
// which ends the cycle.
int32_t TpgVideo_Player::DecodeNextFrame() {
    if (!FFmpegCalls()) return TuVideoFileDecoder::stExit;
    // The file request is read before the clear: a list is cleared before its
    // file is asked for, so a request seen here comes with the clear asked
    // before it. Read the other way round, a clear asked between the two reads
    // waited for the next step, after its request, and closed the file just
    // opened: nothing played.
    const int32_t request = FileNumRequest.load();
    if (ClearRequest.exchange(false)) {
        CloseFile();
        ClearBuffer();
    }
    TuModuleOwner* patch = Patch();
    const bool patchLoading = patch && patch->loading();
    const std::vector<std::string> names = FileNames();
    // While the patch loads, the request stays stored and is taken by a later step.
    if (request >= 0 && request < int32_t(names.size()) && !patchLoading) {
        // A newer request made meanwhile stays for the next step.
        int32_t expected = request;
        FileNumRequest.compare_exchange_strong(expected, -1);
        // The same name is not opened twice; the file stays open and the position request that
        // came with the restart takes it back to the start.
        if (names[size_t(request)] != src_filename) LoadVideoFile(names[size_t(request)]);
        FOpenedIndex = request;
        ClearBuffer();
    }
    // The seek requests are not touched before this return, so they remain for the step that has a
    // file open.
    if (!videoloaded.load() || patchLoading) {
        FrameCount = 0;
        return TuVideoFileDecoder::stExit;
    }
    if (SizeReductionChanged.exchange(false)) {
        doSizeReductionChanged(FDecoder.Info().width, FDecoder.Info().height);
        FDecoder.SetOutputSize(OutWidth, OutHeight);
    }
    // Taken and reset in one operation, so a request arriving afterwards is kept for the next
    // step.
    const int64_t frameRequest = FrameRequest.exchange(-1);
    const float posRequest = PosRequest.exchange(-1);
    if (frameRequest >= 0 || posRequest >= 0) {
        const double duration = Original_duration.load(), frames = Original_nbFrames.load();
        double target = 0;
        // The target is in microseconds: frame 100 of 250 in a file of 10000 ms gives 4000000. If
        // a position is requested too, it replaces the frame, and 0.25 of the same file gives
        // 2500000. A file with no known frame count goes to 0 for a frame request.
        if (frameRequest >= 0 && frames > 0)
            target = std::nearbyint(duration * 1000 * double(frameRequest) / frames);
        if (posRequest >= 0) target = std::nearbyint(duration * 1000 * double(posRequest));
        FDecoder.Seek(int64_t(target), !LedOn(ForceJumpToKeyFrames));
        // Cleared after the seek: what is still queued was decoded at the old place and would be
        // shown first.
        ClearBuffer();
    }
    int32_t result = TuVideoFileDecoder::stExit;
    // Reads and errors count towards the limit of 200, pictures and audio do not. A long stretch
    // without a picture, or a damaged one, thus returns to DecoderCycle, which looks at the
    // requests again before going on.
    for (int32_t reads = 0; reads < 200 && !StopDecoder.load();) {
        const TuVideoFileDecoder::TStep step = FDecoder.Step();
        result = step;
        if (step == TuVideoFileDecoder::stRead || step == TuVideoFileDecoder::stError) ++reads;
        if (step == TuVideoFileDecoder::stExit) break;
        if (step == TuVideoFileDecoder::stEof) {
            // The end travels through the queue behind the last pictures, so TakePack acts on it
            // only once they have been shown. With "freeze frame on stop" nothing is queued, and
            // Process repeats the last picture when the queue runs empty.
            if (!LedOn(FreezOnStop)) PushDecodedFrame(0, true, 0, 0);
            break;
        }
        if (step == TuVideoFileDecoder::stAudio) {
            if (AudioValid.load() && (!EnableAudio || LedOn(EnableAudio))) PushDecodedAudio();
            continue;
        }
        if (step != TuVideoFileDecoder::stPicture) continue;
        const double seconds = FDecoder.PictureSeconds();
        const double duration = Original_duration.load();
        // 4 s in a file of 10000 ms is the position 0.4, and with 250 frames it is frame 100. With
        // no known duration both are 0.
        const float position = duration > 0 ? float(seconds * 1000 / duration) : 0.0f;
        const int64_t frameNum = int64_t(std::nearbyint(double(position) * Original_nbFrames.load()));
        ++FrameCount;
        PushDecodedFrame(frameNum, false, seconds, position);
        break;
    }
    return result;
}

// Turns the decoder's picture into a pack and queues it. An end mark carries no frames. Without a
// pool the picture is dropped and decoding goes on.
void TpgVideo_Player::PushDecodedFrame(int64_t AFrameNum, bool AEof, double APts, float APosition) {
    BitMapFramePack pack;
    TuFramePoolNew* pool = LeasingFramePool();
    if (!FrameQueue) return;
    if (AEof) {
        pack.eof = true;
        FrameQueue->Push(pack, pool, this);
        return;
    }
    if (!pool) return;
    try {
        // The frame is reserved for this module without a time limit, as it may wait in the queue
        // for long. A pack that is not queued must therefore be released here, on failure and on
        // an exception alike; a queued one is released by TakePack or by clearing the queue.
        pack.original = pool->getNewFramePermanent(this, OutWidth, OutHeight);
        if (!pack.original || !FDecoder.ScalePicture(reinterpret_cast<uint8_t*>(pack.original->Data()),
                                                     pack.original->Width() * 4)) {
            pack.Release(pool, this);
            return;
        }
        pack.original->HasAlpha = false;
        const int32_t aspect =
            int32_t(VideoPolicy.VideoAspectRatio) * int32_t(std::nearbyint(Value(FitAspectRatioToMain, 1)));
        // Normally both fields name the same frame. Letterboxing makes a second one, and if that
        // fails the plain picture is shown. The product above is 0, meaning no letterboxing, when
        // either the policy or the fit control is 0.
        pack.afterAspectRatio = pack.original;
        if (aspect >= 1)
            if (TuFrame* boxed = LetterboxFrameToAspectType(this, pack.original, aspect, true))
                pack.afterAspectRatio = boxed;
        pack.pts = APts;
        pack.position = APosition;
        pack.frameNum = AFrameNum;
        FrameQueue->Push(pack, pool, this);
    } catch (...) {
        pack.Release(pool, this);
    }
}

void TpgVideo_Player::PushDecodedAudio() {
    // Channels beyond the outputs are dropped. A file with fewer channels fills only the first
    // rings; Process finds the others empty and outputs silence there.
    const int32_t channels = std::min(FDecoder.AudioFrameChannels(), nbAudioOutputs);
    const int32_t n = FDecoder.AudioSamples(), rate = FDecoder.AudioFrameRate();
    if (channels < 1 || n < 1 || rate < 1) return;
    // Output samples per input sample. At equal rates and speed 2 it is 0.5: 1000 samples become
    // 500 and the sound is higher in pitch. The floor under the speed keeps the ratio finite at
    // speed 0.
    const double ratio =
        double(TarvoSettings.SampleRate) / rate / std::max(double(Value(SpeedFader, 1)), 0.01);
    // Nothing past one ring's room would be kept anyway.
    const int32_t m = int32_t(std::clamp(std::nearbyint(n * ratio), 0.0, 130952.0));
    for (int32_t c = 0; c < channels; ++c) {
        FDecoder.AudioChannel(c, FTmp1);
        FTmp2.resize(size_t(m));
        for (int32_t k = 0; k < m; ++k) {
            // Linear interpolation between two neighbours. With the ratio 0.5, k = 3 reads at 6.0;
            // with 2, k = 3 reads at 1.5, halfway between the samples 1 and 2. At the end both
            // indexes stop at n - 1, so the last sample is held instead of reading past the data.
            const double at = double(k) / ratio;
            const int32_t i = std::min(int32_t(at), n - 1);
            const float frac = float(at - i);
            const float a = FTmp1[size_t(i)], b = FTmp1[size_t(std::min(i + 1, n - 1))];
            FTmp2[size_t(k)] = a + (b - a) * frac;
        }
        AudioQueue[size_t(c)].Write(FTmp2.data(), m);
    }
}

// ---- Engine block ----

bool TpgVideo_Player::IsPlaying() const {
    const int32_t s = PlayState.load();
    return s != stStop && s != stStopAndplay;
}

// Runs in Process after the decoder raised InfoChanged. The texts are copied under the lock and
// shown after it is released, so the decoder does not wait for the controls.
void TpgVideo_Player::UpdateInfoControls() {
    std::string shortName, longName, codec;
    int32_t w, h;
    {
        std::lock_guard<std::mutex> g(FInfoLock);
        shortName = FShort, longName = FLong, codec = FCodec, w = FWidth, h = FHeight;
    }
    if (ShortFileName) ShortFileName->EVT->SetText(shortName);
    if (LongFileName) LongFileName->EVT->SetText(longName);
    if (codecNameFader) codecNameFader->EVT->SetText(codec);
    (void)w, (void)h;
    UpdateDurationDisplays();
    const int32_t opened = FOpenedIndex.exchange(-1);
    if (opened >= 0 && FilesListComboBox) FilesListComboBox->ForceItemIndexNoCallBack(opened);
    // Also reached when a file failed to open: the displays go to 0 and the outlet is emptied, so
    // the last picture of the previous file does not stay on it.
    if (!videoloaded.load()) {
        for (TuFader* f : {DurationFader, nbFramesFader, Position, CurrentFrameFader})
            if (f) f->SetValueNoCallBack(0);
        if (BitMapFrameOut) BitMapFrameOut->EVT->setLen(0);
    }
}

// Starts the next round: the "mode" control picks the file, Restart asks for its start, and the
// state is set afterwards because Restart sets it only with "play loop" on.
void TpgVideo_Player::Go() {
    FileNumRequest = NextIndex(playMode ? playMode->getItemIndex() : 0, -1);
    Restart(true);
    PlayState = stPlay;
}

void TpgVideo_Player::ProcessPlayControl() {
    TuModuleOwner* patch = Patch();
    const bool justActivated = patch && patch->PatchJustActivated();
    // Read once before anything below can move the position back, so the whole method judges by
    // the state at the start of the block.
    const bool atEnd = Value(Position) >= Value(EndPos, 1);
    // With "play loop" on, the loop mode decides alone when a round begins, and the method returns
    // before the stop button and the play button's mode are looked at.
    if (LedOn(PlayLoopSwitch)) {
        if (RestartingTrigger) RestartingTrigger->SetValueNoCallBack(0);
        if (LedOn(PlayButton)) {
            PlayButton->SetValueNoCallBack(0);
            FileNumRequest = NextIndex(playMode ? playMode->getItemIndex() : 0, -1);
            Restart(true);
        }
        if (justActivated && LedOn(AutoRestart)) Restart(true);
        // Modes that do not set the state to play themselves stay stopped from here until their
        // beat or bar arrives and calls Go.
        if (atEnd) PlayState = stStop;
        const TuSynchroPanel* sync = MasterSynchro();
        const int32_t mode = SynchroMode ? SynchroMode->getItemIndex() : 0;
        const bool cycle = sync && LedOn(sync->CycleLed), beat = sync && LedOn(sync->BarLed);
        // Restarts on a tick only if the file is nearly over or not playing, so a file longer than
        // one bar runs to its end. A cycle of 2000 ms with 4 beats has a half beat of 250 ms: over
        // the full range of a 4000 ms file, position 0.95 leaves 200 ms and restarts, while 0.9
        // leaves 400 ms and waits for the next tick. Without a synchro panel there is no tick, and
        // nothing restarts.
        auto loopOn = [&](bool ALed) {
            if (!ALed) return;
            const double beats =
                sync && sync->nbBeatPerCycleFader && sync->nbBeatPerCycleFader->EVT->GetValue() > 0
                    ? sync->nbBeatPerCycleFader->EVT->GetValue()
                    : 4;
            const double cycleMs =
                sync && sync->CycleDurationFader ? sync->CycleDurationFader->EVT->GetValue() : 0;
            const double halfBeat = cycleMs / beats / 2;
            if (!LedOn(playing) || (Value(EndPos, 1) - Value(Position)) * Value(DurationFader) < halfBeat)
                Go();
        };
        switch (mode) {
        case lmFree:
            if (PlayState.load() == stStop || atEnd) Go();
            PlayState = stPlay;
            break;
        case lmCycle:
            // Needs the cycle tick and a cycle position of exactly 1 together; the bar mode below
            // restarts on the tick alone.
            if (cycle && sync->CyclePositionFader && sync->CyclePositionFader->EVT->GetValue() == 1.0f) Go();
            break;
        case lmBar:
            if (cycle) Go();
            break;
        case lmBeat:
            if (beat) Go();
            break;
        case lm8th:
            if (sync && LedOn(sync->EightLed)) Go();
            break;
        case lm16th:
            if (sync && LedOn(sync->SixteenLed)) Go();
            break;
        case lmLoopOnBar:
            loopOn(cycle);
            break;
        case lmLoopOnBeat:
            PlayState = stPlay;
            loopOn(beat);
            break;
        default:
            if (mode >= lm2Bars && mode <= lm16Bars) {
                PlayState = stPlay;
                // A restart of the synchro sets the count to 0, so the groups of bars are counted
                // from there.
                if (sync && sync->JustRestarted) barSyncCpt = 0;
                if (cycle) {
                    if (barSyncCpt == 0) Go();
                    // The length in bars is (mode - 5) * 2: item 6 gives 2 and item 13 gives 16.
                    // With item 7 the count runs 0, 1, 2, 3 and the file restarts at each 0, so
                    // every fourth bar.
                    barSyncCpt = (barSyncCpt + 1) % ((mode - 5) * 2);
                }
            }
            break;
        }
        return;
    }
    if (atEnd) PlayState = stStop;
    if (justActivated && OnActivation && OnActivation->getItemIndex() == 1) {
        PlayState = stPlay;
        Restart(true);
        return;
    }
    if (LedOn(StopButton)) {
        PlayState = stStop;
        StopButton->SetValueNoCallBack(0);
        return;
    }
    if (!LedOn(PlayButton)) return;
    // With "play-replay" a press starts again from the start position. With "play-stop" a press
    // stops a playing file and starts a stopped one, which goes back to the start position only if
    // "auto restart" is on.
    if (!PlayButtonMode || PlayButtonMode->getItemIndex() == 0) {
        PlayState = stPlay;
        Restart(true);
    } else if (PlayState.load() == stPlay)
        PlayState = stStop;
    else {
        PlayState = stPlay;
        if (LedOn(AutoRestart)) Restart(true);
    }
    FileNumRequest = NextIndex(playMode ? playMode->getItemIndex() : 0, -1);
    PlayButton->SetValueNoCallBack(0);
}

void TpgVideo_Player::HoldLastDisplayed(TuFramePoolNew* APool, TuFrame* AFrame) {
    // Held from the pool while it is the last displayed frame: however long
    // the queue stays empty, the pool hands it to no producer (the decoder
    // among them) while it may still go out again.
    TuFrame* held = APool && AFrame ? APool->HoldLeasedFrame(nullptr, AFrame) : nullptr;
    // The new hold is taken before the old one ends. When the same frame is passed again, it is
    // thus never without a hold in between, when the pool could give it away.
    TuFrame* old = std::exchange(lastDisplayedFrame, held);
    if (old && APool) APool->EndHold(old);
}

// Publishes the last picture once more with the present dimmer and grid fade, so that a fade goes
// on while no new picture comes.
void TpgVideo_Player::SendLastFrameAgain() {
    TuFramePoolNew* pool = LeasingFramePool();
    if (!lastDisplayedFrame || !pool || !BitMapFrameOut) return;
    const float dim = GetGridFadeCoeff(gfmAll) * Value(DimmerFader, 1);
    TuFrame* out = ResendWithDimmer(*pool, lastDisplayedFrame, dim, false);
    if (!out) return;
    // A different frame may come back from the resend; it becomes the one held, and the next
    // resend starts from it. The reservation below keeps the frame for those who receive it,
    // independently of that hold.
    if (out != lastDisplayedFrame) HoldLastDisplayed(pool, out);
    ThumbNail = out;
    BitMapFrameOut->EVT->SetBitmapPointer(out);
    pool->ReserveFrame(this, out, FrameDefaultLeaseMs);
}

// Publishes the next pack of the queue. True means that the end of the file was met and Process
// has to leave the block at once; an empty queue and a published picture both give false.
bool TpgVideo_Player::TakePack() {
    BitMapFramePack pack;
    if (!FrameQueue || !FrameQueue->Pop(pack)) return false;
    TuFramePoolNew* pool = LeasingFramePool();
    if (pack.eof) {
        // Stopped first: Restart sets the state back to play with "play loop" on, so the order
        // decides that a loop goes on while a single run stays stopped.
        PlayState = stStop;
        FileNumRequest = NextIndex(playMode ? playMode->getItemIndex() : 0, -1);
        Restart(true);
        if (AtTheEnd && AtTheEnd->getItemIndex() == 1)
            if (const auto& next = ModuleServices().GridNextSection) next(this);
        return true;
    }
    const float dim = GetGridFadeCoeff(gfmAll) * Value(DimmerFader, 1);
    if (pack.afterAspectRatio) pack.afterAspectRatio->Dimmer = dim;
    if (pack.thumbNail) pack.thumbNail->Dimmer = dim;
    // The hold for repeating is taken while the pack still owns the frame; after the release at
    // the end it would be too late to be sure of it.
    HoldLastDisplayed(pool, pack.afterAspectRatio);
    if (BitMapFrameOut) BitMapFrameOut->EVT->SetBitmapPointer(pack.afterAspectRatio);
    if (OutWidthFader && pack.afterAspectRatio)
        OutWidthFader->SetValueNoCallBack(float(pack.afterAspectRatio->Width()));
    if (OutHeightFader && pack.afterAspectRatio)
        OutHeightFader->SetValueNoCallBack(float(pack.afterAspectRatio->Height()));
    ThumbNail = pack.afterAspectRatio; // the panel scales it at paint
    // Without a callback, so the display does not ask for a seek. The next block compares this
    // value with the end position.
    if (Position) Position->SetValueNoCallBack(pack.position);
    if (TuVideoPlayerPanel* panel = Panel()) {
        panel->setCursorPos(pack.position);
        panel->uFullPaint();
    }
    if (CurrentFrameFader) CurrentFrameFader->SetValueNoCallBack(float(pack.frameNum));
    // Published: each frame now lives out its lease downstream.
    pack.Release(pool, this);
    return false;
}

// One engine block: shows the news of the decoder, settles whether to play, then publishes a
// picture if one is due and a block of sound per channel.
void TpgVideo_Player::Process() {
    if (InfoChanged.exchange(false)) UpdateInfoControls();
    ProcessPlayControl();
    TuModuleOwner* patch = Patch();
    // The first block after activation and the last before the patch stops do not play. A missing
    // on/off switch counts as on.
    const bool plays = !(patch && patch->PatchJustActivated()) &&
                       !(patch && patch->GetAboutToStopCoeff() == LastBlockBeforeStop) &&
                       (!OnOff || OnOff->IsOn()) && !LedOn(PauseSwitch) && IsPlaying();
    const bool freeze = LedOn(FreezOnStop);
    if (!plays) {
        if (freeze)
            SendLastFrameAgain();
        else if (BitMapFrameOut)
            BitMapFrameOut->EVT->setLen(0);
        if (playing) playing->SetValueNoCallBack(0);
        ClearAudioOutlets();
        return;
    }
    const int32_t waiting = FrameQueue ? FrameQueue->Count() : 0;
    if (CurrentVideoBuffer)
        CurrentVideoBuffer->SetValueNoCallBack(float(waiting * 100 / getVideoBufferCount()));
    const double now = GetElapsedMs();
    // The clock below stands still while the queue is empty, so no burst of pictures follows when
    // the decoder catches up.
    if (waiting == 0) {
        if (freeze) SendLastFrameAgain();
        ClearAudioOutlets();
    } else {
        // Time played since the last picture, in ms, scaled by the speed. With blocks of 10 ms and
        // a frame time of 40 ms it reaches 50, takes a picture and keeps the rest of 10; from then
        // on each fourth block takes one. At most one picture is taken per block: whole frame
        // times beyond the first are dropped by fmod.
        current_synchro_time += double(TarvoSettings.TickCountIncrement) * Value(SpeedFader, 1);
        const double frame = fps_time.load();
        if (current_synchro_time > frame) {
            last_current_synchro_time = now;
            current_synchro_time = std::fmod(current_synchro_time, frame);
            if (TakePack()) return;
        } else if (now - last_current_synchro_time > 100) {
            last_current_synchro_time = now;
            SendLastFrameAgain();
        }
        if (LedOn(MasterTimecodeSwitch))
            if (TuSynchroPanel* sync = MasterSynchro())
                sync->Timecode_SetTimeCode(double(Value(Position)) * Original_duration.load(), false);
        const bool audio = AudioValid.load() && nbAudioOutputs >= 1 && (!EnableAudio || LedOn(EnableAudio));
        if (audio) {
            const int32_t block = TarvoSettings.BLOC;
            if (currentAudioBuffer && AudioRate.load() > 0)
                currentAudioBuffer->SetValueNoCallBack(
                    float(AudioQueue[0].Waiting() * 100.0 / double(TarvoSettings.SampleRate)));
            for (size_t c = 0; c < output.size(); ++c) {
                // A drain asked for by another thread takes effect here, before the samples are
                // counted; otherwise a block of old sound could still go out after a restart.
                AudioQueue[c].Settle();
                TuVuMeter* m = output[c];
                if (!m) continue;
                TEVT& e = *m->EVT;
                // Too few samples give a silent block and stay in the ring for the next one.
                if (AudioQueue[c].Waiting() < block) {
                    e.ClearAudio();
                    continue;
                }
                // The outlet gets its own buffer and its length before Pvalue is read, since the
                // samples are written straight through that pointer.
                e.Own();
                e.setLen(block);
                AudioQueue[c].ReadBlock(e.Pvalue, block);
            }
        } else
            ClearAudioOutlets();
    }
    SyncGridSection();
    if (playing && BitMapFrameOut) playing->SetValueNoCallBack(BitMapFrameOut->EVT->Flen >= 3 ? 1 : 0);
}

// The search belongs to the main thread, so the decoder posts a job and waits for it. It sleeps in
// steps of 5 ms rather than blocking, so that a stop request ends the wait. The name comes back
// unchanged if the search cannot be made or is given up.
std::string TpgVideo_Player::LocateMissingFile(const std::string& AName) {
    TuMessagesHandler* h = MessagesHandler(qtMain);
    if (!h || !AudioFileServices().LocateFile) return AName;
    auto job = std::make_shared<TLocateJob>();
    job->Name = AName;
    {
        std::lock_guard<std::mutex> g(FLocateLock);
        FLocateJob = job;
    }
    h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                    MsgControl, idLocateFile, 0, 0);
    while (!job->Done.load(std::memory_order_acquire)) {
        if (StopDecoder.load()) {
            // Takes the job back, so a message that arrives later finds nothing to search for.
            std::lock_guard<std::mutex> g(FLocateLock);
            FLocateJob.reset();
            return AName;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return job->Name;
}

// Returns the name of the file to open: a converted copy if there is one or it can be made,
// otherwise AName itself, so a failed conversion still leaves the original to try. A name with the
// copy's ending is not converted again.
std::string TpgVideo_Player::CheckVideoConversion(const std::string& AName) {
    static const std::string copySuffix = "tarvovideo.avi";
    if (VideoPolicy.VideoDisableConversion.IsOn() || AName.ends_with(copySuffix)) return AName;
    try {
        TraceLog("Convert VideoFile:" + AName, false);
        const std::string cache = uFileGetVideoConversionFileName(AName);
        if (uFileExists(cache)) return cache;
        const std::string tool = HelperProgramPath(TarvoSettings.ApplicationPath, "ffmpeg");
        if (tool.empty())
            TraceObjectContextMsg(this, "doConvertVideoToMotionJpeg command tool not found",
                                  TarvoSettings.ApplicationPath + "/Contents/Helpers/ffmpeg");
        else {
            if (const auto& info = ModuleServices().InfoLine)
                info(tarvo::Translate("caption_videofile_conversion") + " " + uFileExtractName(AName), 3000,
                     104);
            // Made beside the copy, so the rename never crosses file systems
            // and a half-written copy is never taken for one.
            uFileForceDir(uFileExtractDir(cache));
            const std::string temp = cache + ".temp.avi";
            std::vector<std::string> argv{tool, "-nostdin", "-v", "error", "-y"};
            for (std::string& a : VideoToolArguments(TVideoConversion::MotionJpeg, AName, temp,
                                                     int32_t(VideoPolicy.VideoConversionQuality)))
                argv.push_back(std::move(a));
            const TProgramRun run = RunProgramCaptureErrors(argv, OpenCommandErrorLines, FConvertCancel);
            // Only a finished run is renamed to the copy's name; anything else, a cancelled run
            // included, deletes the temporary file.
            if (run.Succeeded() && uFileExists(temp))
                uFileRename(temp, cache);
            else
                uFileDeleteFile(temp);
        }
        // Looks for the copy itself rather than trusting the run, which covers a failed rename
        // too. A stop request explains a missing copy, so it gives no warning.
        if (uFileExists(cache)) return cache;
        if (!StopDecoder.load()) TraceWarningModule(tarvo::Translate("warning_conversion_video_file"), AName);
    } catch (...) {
    }
    return AName;
}

void TpgVideo_Player::SyncGridSection() {
    const auto& sync = ModuleServices().GridSectionVideoSync;
    if (!sync || !LedOn(GridSectionSyncSwitch)) return;
    const int32_t state = GetGridFadeState();
    // Outside these two fade states the section is still told the position, but its length is not
    // asked to change.
    const bool claim = state == 0 || state == 1;
    const double start = Value(StartPos), span = double(Value(EndPos, 1)) - start;
    // The position within the play range, not the file: start 0.2, end 0.6 and position 0.3 give
    // 0.25. A range of no length gives 0 instead of dividing by it.
    const double pos = span > 0 ? std::clamp((Value(Position) - start) / span, 0.0, 1.0) : 0.0;
    const double seconds = sync(this, pos, claim);
    // The section takes the play range's length on the main thread, asked once per length.
    const float want = Value(DurationFader) / 1000.0f;
    // Nothing is posted when the section gives no length (a negative value), has the wanted one
    // already, or was asked for it and has not answered yet.
    if (!claim || seconds < 0 || want <= 0 || float(seconds) == want || FGridDurationPosted.load() == want)
        return;
    // Noted before the message goes out: blocks keep coming until the main thread answers, and
    // each would post the same request again.
    FGridDurationPosted = want;
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idGridDuration, 0, 0);
}

void VideoPlayerKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgVideo_Player>(Out, {871, "TpgVideo_Player", "Video Player", "Video"});
}

} // namespace tarvo
