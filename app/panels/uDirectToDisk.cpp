// TuDirectToDiskPanel: the rows, the per-block capture, the writer thread and
// the naming of a finished recording.
#include "app/panels/uDirectToDisk.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "app/panels/uPanelsDragDrop.h"
#include "audio/files/uFileWaveIn.h"
#include "controls/base/uControlMessages.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uRecordFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "core/services/uRealTimeThread.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOut.h"
#include "engine/synchro/uSynchroTime.h"

namespace tarvo {

namespace {

// This is the largest signed 32-bit count, about 24.8 days. A cycle that does come round by itself
// finds the queue empty and returns.
constexpr uint32_t WriterSleepsMs = 2147483647; // runs only when woken
// The frame count a file is opened with, before the real length is known; FinishFiles puts the
// true count in its place.
constexpr int32_t ProvisionalFrames = 134217727;
constexpr int64_t SpareBlockFrames = 8192; // room in a buffer past the threshold for one block

// Set by the first panel constructed and cleared only by that same panel; a later panel leaves it
// alone.
std::atomic<TuDirectToDiskPanel*> gRecorder{nullptr};

bool IsAudioDevice(const TuPatch* P, TPatchType AType) {
    return P && P->PatchType() == AType;
}

} // namespace

TuDirectToDiskPanel* TheDirectToDiskPanel() {
    return gRecorder.load(std::memory_order_acquire);
}

// ---- a row ----

TuItemDirectToDisk::TuItemDirectToDisk(TuDirectToDiskPanel* AOwner, TuControlBase* ATarget)
    : TuPanel(AOwner, 0, 0, 140, 17), FTarget(ATarget), FPanel(AOwner) {
    CanDrag = CanDropSwap = CanSendToTrash = LongBoolTrue;
    DropTarget = AOwner;
    SetBorderWidth(0);
    SetShowBorder(false);
    HeaderHeight = 17;
    SetHeaderColor(0);
    SetAutoReorganization(false);
    SetToolBarSet(TToolBarSet{tbsEnable});
    SetCanShow(true);
    SetVisible(true);
}

TuControlBase* TuItemDirectToDisk::Target() const {
    // The check runs on each call, because the source can go at any time without telling the row.
    // Once seen gone, the pointer is dropped for good, so the row stays "invalid".
    if (FTarget && !IsLive(FTarget)) FTarget = nullptr;
    return FTarget;
}

std::string TuItemDirectToDisk::GetCaption() const {
    TuControlBase* t = Target();
    return t ? t->GetCaption() : "invalid";
}

TAlphaColor TuItemDirectToDisk::GetBackColor() const {
    TuControlBase* t = Target();
    if (!t) return Palette(clRed);
    // A patch shows its control panel's header colour when that control is a TuPanel, and
    // otherwise its own background.
    if (auto* p = dynamic_cast<TuPatch*>(t)) {
        if (auto* cp = dynamic_cast<TuPanel*>(p->GetControlPanel())) return cp->GetHeaderColor();
        return t->GetBackColor();
    }
    if (auto* r = dynamic_cast<TuRack*>(t)) return r->GetHeaderColor();
    return t->GetBackColor();
}

void TuItemDirectToDisk::ProcessSendToTrash(TuControlBase*) {
    // Both pointers are copied to locals because ForgetRow frees this row: no member may be read
    // after the locked call, and the height update goes through the local too.
    TuDirectToDiskPanel* panel = FPanel;
    TuItemDirectToDisk* self = this;
    if (!panel || !IsLive(panel)) return;
    // The row goes whether or not its source still lives.
    CallLocked(Lockers.MainAudioLock, panel, [&] { panel->ForgetRow(self); });
    panel->UpdateHeight();
}

// ---- the panel ----

TuDirectToDiskPanel::TuDirectToDiskPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    InstallPanelsDragDrop();
    SetAutoReorganization(true);
    CanEditSettings = CanEditCommands = CanZoom = CanDrag = LongBoolTrue;
    dontDrawSelected = LongBoolTrue;
    FHelpKey = "direct-to-disk-panel";
    SetCaption(tarvo::Translate("caption_record"));
    SetCommentText(tarvo::Translate("comment_directtodisk"));
    SetHeight(200);
    MinWidth = 140 + GetBorderWidth() + 2 * ReorganizeMargin;
    CommentTextTopMargin = 25;
    ColumnWidth = 140;
    SetSnapshotName("TARVO_PANEL_DIRECTTODISK");

    Rec = TuSwitch::CreateSwitch(this, "REC", 0, 0);
    Rec->CallBackProc = MakeCallBack<&TuDirectToDiskPanel::CallBack>(this);
    Rec->CallBackID = idDirectToDiskRec;
    Rec->SetWidth(20);
    Rec->SetHeight(20);
    Rec->SetShowCaption(false);
    Rec->SetRoundSize(10);
    Rec->FOnColor = 0xFFFF0000;
    Rec->FOffColor = DarkerColor(Palette(clRed));
    Rec->CanRemote = Rec->CanEditCommands = LongBoolTrue;
    // Set without the callback, so that building the panel cannot reach BtnRecordClick.
    Rec->SetValueNoCallBack(0);
    Rec->SetSnapshotName("TARVO_PANEL_DIRECTTODISK_REC");
    Rec->SetCanShow(true);
    Rec->SetVisible(true);

    CurrentTime = TuFader::CreateTextField(this, tarvo::Translate("current time"), "00:00:00 s", 0, 0);
    CurrentTime->SetHeight(Rec->GetHeight());
    CurrentTime->SetWidth(100);
    CurrentTime->SetEditEnabled(false);
    CurrentTime->SetBackColor(Palette(clg4));
    // At the switch's height its caption's letters fill the 100 pixels: the
    // time is what the field shows.
    CurrentTime->SetShowCaption(false);
    CurrentTime->SetSnapshotName("TARVO_PANEL_DIRECTTODISK_TIME");
    CurrentTime->SetCanShow(true);
    CurrentTime->SetVisible(true);

    // Two seconds in frames, for example 96000 at 48000 Hz. It is computed once here, so a later
    // change of sample rate leaves it as it is until SetBufferSize is called.
    FBufferSize = std::llround(2.0 * double(TarvoSettings.SampleRate));
    RecordDir = TarvoSettings.RecordAudioDir;
    SetCanShow(false);
    SetVisible(false);
    // The writer captures this and uses the queue and the takes, so it must end before they do;
    // the destructor resets it first for that reason.
    FThread = std::make_unique<TuRealTimeThread>(
        "DirectTodisk", [this](TuRealTimeThread*) { WriterCycle(); }, this, WriterSleepsMs, tpRealTime);
    TuDirectToDiskPanel* none = nullptr;
    gRecorder.compare_exchange_strong(none, this);
}

TuDirectToDiskPanel::~TuDirectToDiskPanel() {
    // The exchange clears the global pointer only if it still names this panel, so destroying a
    // second panel does not unregister the first.
    TuDirectToDiskPanel* self = this;
    gRecorder.compare_exchange_strong(self, nullptr);
    // From here on UpdateHeight returns at once, so no layout runs on a panel being torn down.
    FClearing = true;
    // The same sequence as Stop, but without the save dialog and the renaming.
    if (Recording()) {
        // Quitting while recording: what was captured is kept in the temporary files.
        CallLocked(Lockers.MainAudioLock, this, [&] { FRecording.store(false, std::memory_order_release); });
        WaitForWriter();
        WriteBuffer(FCurBuffer, FCurSize);
        FinishFiles();
    }
    FThread.reset(); // waits for a write in progress
    FTakes.clear();
    FItems.clear();
}

void TuDirectToDiskPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    // Only a control message with a zero LParam carries one of the panel's own ids; the rest goes
    // to the base class.
    if (Msg != MsgControl || LParam != 0) {
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idDirectToDiskRec:
        BtnRecordClick();
        break;
    case idDirectToDiskFormat:
        // The settings line offers a single format, so both values are fixed, whatever
        // recordFormat holds.
        RecBitPerSample = 32;
        FormatTagRec = 3;
        break;
    case idDirectToDiskClear:
        ClearItems(false);
        break;
    case idDirectToDiskTime:
        // Cleared before the time is read: a block that arrives during the update can then post
        // the next refresh, instead of finding the flag still set.
        FTimePosted.store(false, std::memory_order_release);
        UpdateCurrentTime();
        break;
    default:
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TuDirectToDiskPanel::CreateSettings() {
    TuPanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "format", 0);
    AddLineComboBox(t, &recordFormat, "record format", "\"32 bits floating point\"");
    SetLastSettingCallback(this, MakeCallBack<&TuDirectToDiskPanel::CallBack>(this), idDirectToDiskFormat);
    // This line edits the program-wide folder in place. Start reads it anew each time, so a change
    // applies from the next recording.
    AddLineFileDir(t, &TarvoSettings.RecordAudioDir, "recorded audio files", "");
    SetLastSettingNotSaved();
}

void TuDirectToDiskPanel::CreateCommands() {
    TuPanel::CreateCommands();
    AddCommand("cmd_clear", MakeCallBack<&TuDirectToDiskPanel::CallBack>(this), idDirectToDiskClear, 0,
               "cm-clear.png", false, false);
}

bool TuDirectToDiskPanel::CanShowCommentText() const {
    return !FMinimized && FItems.empty() && !ExpertPolicy.DisableTips.IsOn();
}

void TuDirectToDiskPanel::SetVisible(bool V) {
    TuPanel::SetVisible(V);
    // UpdateHeight does nothing while the panel is hidden, so rows added meanwhile are only
    // measured here.
    UpdateHeight();
}

void TuDirectToDiskPanel::Maximize() {
    UpdateHeight();
    SetMinimized(false);
}

// ---- rows ----

TuItemDirectToDisk* TuDirectToDiskPanel::AddItem(TuControlBase* ATarget, bool ANoPrompt) {
    if (!ATarget || !IsLive(ATarget)) return nullptr;
    for (TuItemDirectToDisk* it : FItems)
        if (it->Target() == ATarget) {
            if (!ANoPrompt) TraceWarning(tarvo::Translate("warning_item_exists"));
            return nullptr;
        }
    auto* row = new TuItemDirectToDisk(this, ATarget);
    // Process walks FTakes and not FItems, so no audio lock is needed. A row added during a
    // recording is not part of it and joins the next one.
    FItems.push_back(row);
    UpdateHeight();
    return row;
}

void TuDirectToDiskPanel::AddItemFromCaption(const std::string& ACaption, bool) {
    if (ACaption.empty() || KioskPolicy.ModeNoDevice.IsOn()) return;
    // A caption without a matching source is passed over silently, so such a row is not restored
    // on loading.
    if (FindSource)
        if (TuControlBase* s = FindSource(ACaption)) AddItem(s, true);
    UpdateHeight();
}

// The take's link is cleared before the row is freed, so NameAndCopy falls back on the caption
// kept in the take. The take keeps its Target, so removing a row does not stop its recording.
void TuDirectToDiskPanel::ForgetRow(TuItemDirectToDisk* ARow) {
    // Under MainAudioLock: a recording keeps what it needs of the row in its take.
    for (auto& t : FTakes)
        if (t->Row == ARow) t->Row = nullptr;
    std::erase(FItems, ARow);
    ARow->Free();
}

// Call this while the source still lives: afterwards Target() gives null and its row no longer
// matches.
void TuDirectToDiskPanel::Remove(TuControlBase* ATarget) {
    for (TuItemDirectToDisk* it : FItems)
        if (it->Target() == ATarget) {
            CallLocked(Lockers.MainAudioLock, this, [&] { ForgetRow(it); });
            UpdateHeight();
            // The loop must end here, since ForgetRow has erased from the vector being walked.
            // AddItem refuses duplicates, so there is no second row to look for.
            return;
        }
}

void TuDirectToDiskPanel::ClearItems(bool ANoPrompt) {
    if (!ANoPrompt && !DocumentConfirm(tarvo::Translate("dlg_directtodisk_remove_all") + " ?")) return;
    // The front is read again on each pass because ForgetRow erases it. The lock is taken per row,
    // which lets the engine run between two removals.
    while (!FItems.empty()) {
        TuItemDirectToDisk* it = FItems.front();
        CallLocked(Lockers.MainAudioLock, this, [&] { ForgetRow(it); });
    }
}

void TuDirectToDiskPanel::UpdateHeight() {
    if (FClearing || !GetVisible()) return;
    float h = GetRealCaptionHeight() + GetBorderWidth() + 2 * ReorganizeMargin + 15;
    bool first = true;
    for (int32_t i = 0; i < ComponentCount(); ++i) {
        auto* ctrl = dynamic_cast<TuControlBase*>(Components(i));
        if (!ctrl || !ctrl->GetVisible()) continue;
        // The switch is the first control the constructor creates. Its height is not added because
        // the time field, of the same height, is counted.
        if (first) { // the "REC" switch
            first = false;
            continue;
        }
        // The floor of 75 applies inside the loop, so rows add to it. With a starting height of 40
        // and a margin of 2, the 20-high time field gives 62, raised to 75, and a 17-high row then
        // gives 94.
        h = std::max(75.0f, h + ctrl->GetHeight() * ctrl->GetZoomScale() + ReorganizeMargin);
    }
    SetHeight(std::min(h, 200.0f));
    ColumnWidth = 140 + 2 * ReorganizeMargin + GetBorderWidth();
    SetWidth(ColumnWidth);
    doReorganize(true);
}

void TuDirectToDiskPanel::SaveData(TuMemIniFile& AIniFile, const std::string& AName) {
    TuPanel::SaveData(AIniFile, AName);
    int32_t n = 0;
    // Only rows with a live source are written, and n advances only for those. The keys therefore
    // have no gaps, which LoadData relies on because it stops at the first missing one.
    for (TuItemDirectToDisk* it : FItems)
        if (TuControlBase* t = it->Target())
            AIniFile.WriteString(AName, "ITEM-" + std::to_string(n++), t->GetCaption());
    AIniFile.WriteInteger(AName, "COUNT", n);
}

void TuDirectToDiskPanel::LoadData(TuMemIniFile& AIniFile, const std::string& AName) {
    TuPanel::LoadData(AIniFile, AName);
    ClearItems(true);
    // A damaged count reads only the keys there are: the list ends at the first missing one.
    const int64_t n = std::clamp<int64_t>(AIniFile.ReadInteger(AName, "COUNT", 0), 0, 4096);
    for (int64_t i = 0; i < n; ++i) {
        const std::string caption = AIniFile.ReadString(AName, "ITEM-" + std::to_string(i), "");
        if (caption.empty()) break;
        AddItemFromCaption(caption, true);
    }
    UpdateHeight();
}

// ---- sources ----

int32_t TuDirectToDiskPanel::ChannelsOf(TuControlBase* ATarget) {
    int32_t n = 0;
    if (auto* r = dynamic_cast<TuRack*>(ATarget)) {
        if (auto* s = dynamic_cast<TuRackInOutPanel*>(r->FirstOut())) n = s->BusCount();
    } else if (auto* p = dynamic_cast<TuPatch*>(ATarget)) {
        // An input device delivers its audio on its output ports, and an output device receives
        // its audio on its input ports. Other patches keep a count of 0.
        if (IsAudioDevice(p, ptAudioInDevice)) n = p->PortCount(pkAudioOutPort);
        if (IsAudioDevice(p, ptAudioOutDevice)) n = p->PortCount(pkAudioInPort);
    }
    return std::clamp(n, 0, DirectToDiskMaxChannels);
}

// Null means silence for this block: the source is gone, disabled or muted, lacks the channel, or
// has too little data. Process then writes zeros.
const float* TuDirectToDiskPanel::ChannelData(TuControlBase* ATarget, int32_t AChannel) {
    if (!ATarget || !IsLive(ATarget)) return nullptr;
    if (auto* r = dynamic_cast<TuRack*>(ATarget)) {
        if (!r->GetEnabled()) return nullptr;
        auto* s = dynamic_cast<TuRackInOutPanel*>(r->FirstOut());
        // The channel count was fixed when recording started, so the channel is checked again
        // against the buses the strip has now.
        if (!s || (s->Mute && !s->Mute->IsOff()) || AChannel >= s->BusCount()) return nullptr;
        const TEVT* e = s->VuMeters[size_t(AChannel)]->EVT;
        // Process copies a whole block from this pointer, so a shorter event is refused rather
        // than read past its end.
        return e && e->Flen >= TarvoSettings.BLOC ? e->Pvalue : nullptr;
    }
    if (auto* p = dynamic_cast<TuPatch*>(ATarget)) {
        if (!p->GetEnabled()) return nullptr;
        const TPortKind kind = IsAudioDevice(p, ptAudioInDevice)    ? pkAudioOutPort
                               : IsAudioDevice(p, ptAudioOutDevice) ? pkAudioInPort
                                                                    : TPortKind(-1);
        if (kind == TPortKind(-1)) return nullptr;
        // Ports count from 1 and channels from 0: channel 0 is port 1.
        if (TPatchNode* port = p->Port(kind, AChannel + 1))
            if (const TEVT* e = port->NodePortEVT(); e && e->Flen >= TarvoSettings.BLOC) return e->Pvalue;
    }
    return nullptr;
}

// ---- start and stop ----

void TuDirectToDiskPanel::BtnRecordClick() {
    // The switch is compared with the real state, so a repeated click message neither restarts nor
    // stops anything twice.
    const bool on = Rec && Rec->IsOn();
    if (on && !Recording())
        Start();
    else if (!on && Recording())
        Stop();
}

// ARow is the position among the recorded takes, not among the rows. With rows A, B and C and B
// disabled, C has number 1.
std::string TuDirectToDiskPanel::TempFileOf(int32_t ARow) const {
    return FNomFichierTemp + " " + std::to_string(ARow) + ".wav";
}

bool TuDirectToDiskPanel::PrepareTake(TTake& T, int32_t AOrder) {
    T.Channels = ChannelsOf(T.Target);
    // All capture memory is reserved here, so Process never has to allocate. With 2 channels and a
    // capacity of 104192 frames, each of the four buffers holds 208384 floats.
    for (auto& b : T.Ring)
        b.assign(size_t(std::max(T.Channels, 1)) * size_t(FCapacity), 0.0f);
    T.TmpName = TempFileOf(AOrder);
    if (T.Channels < 1) return true; // records nothing, makes no file
    T.File = std::make_unique<TuWaveFile>();
    bool ok = false;
    T.File->OpenForWrite(T.TmpName, ProvisionalFrames, int32_t(double(TarvoSettings.SampleRate)), 32,
                         uint16_t(T.Channels), ok);
    if (!ok) {
        TraceError(tarvo::Translate("error_tmp_file") + " (" + T.TmpName + ": " + T.File->LastWriteError() +
                       ")",
                   true);
        T.File.reset();
    }
    return ok;
}

void TuDirectToDiskPanel::Start() {
    const std::string dir = TarvoSettings.RecordAudioDir;
    // A fresh home has no music folder yet: the recorder makes its own.
    if (!dir.empty() && !uFileDirExists(dir)) uFileForceDir(dir);
    if (dir.empty() || !uFileDirExists(dir)) {
        TraceError(tarvo::Translate("error_invalid_record_dir") + (dir.empty() ? "" : ": " + dir), true);
        // Nothing records: the switch does not say otherwise.
        Rec->SetValueNoCallBack(0);
        Rec->uFullPaint();
        return;
    }
    FNomFichierTemp = uFileGetRecordFileName(dir, "tmp", true);
    // The takes are built in a local list and moved in under the lock once every file is open, so
    // a block sees either no recording or a complete one.
    std::vector<std::unique_ptr<TTake>> takes;
    for (TuItemDirectToDisk* it : FItems)
        if (it->GetEnabled())
            if (TuControlBase* t = it->Target()) {
                auto take = std::make_unique<TTake>();
                take->Row = it;
                take->Target = t;
                take->Caption = t->GetCaption();
                takes.push_back(std::move(take));
            }
    if (takes.empty()) {
        Rec->SetValueNoCallBack(0);
        Rec->uFullPaint();
        TraceWarning(tarvo::Translate("warning_nothing_to_record"));
        return;
    }
    // Room for the threshold plus at least one block: 96000 + 8192 = 104192 frames at 48000 Hz. It
    // is also the distance between channels in a buffer, so it must not change while recording.
    FCapacity = std::max<int64_t>(FBufferSize, 1) + std::max<int64_t>(SpareBlockFrames, TarvoSettings.BLOC);
    int32_t widest = 1;
    try {
        for (size_t o = 0; o < takes.size(); ++o) {
            if (!PrepareTake(*takes[o], int32_t(o))) {
                // Nothing starts: the files opened for the rows before go.
                for (auto& t : takes)
                    if (t->File) {
                        t->File->CloseFileW();
                        t->File.reset();
                        uFileDeleteFile(t->TmpName);
                    }
                Rec->SetValueNoCallBack(0);
                Rec->uFullPaint();
                return;
            }
            widest = std::max(widest, takes[o]->Channels);
        }
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "BtnRecordClick1", e);
        return;
    }
    // Sized for the widest take and a full buffer, so the writer normally interleaves without
    // growing it.
    FBuffRec.assign(size_t(widest) * size_t(FCapacity), 0.0f);
    // Both queue counters may be reset because no recording runs and the writer has nothing left
    // to take. FCurBuffer may keep its old value, since every take has four fresh buffers. The
    // flag is set last, after all that Process reads.
    CallLocked(Lockers.MainAudioLock, this, [&] {
        FTakes = std::move(takes);
        FNumSamplesRec.store(0, std::memory_order_relaxed);
        FOverruns.store(0, std::memory_order_relaxed);
        FCurSize = 0;
        FQueueHead.store(0);
        FQueueTail.store(0);
        FRecording.store(true, std::memory_order_release);
    });
    TraceLog("direct to disk: recording into " + dir, false);
    UpdateCurrentTime();
}

// Equal counters mean the data is written, not just fetched, since the writer advances the head
// after WriteBuffer. Stop capture first, or new hand-overs can prolong the wait, and never call
// this on the writer thread, which would wait for itself.
void TuDirectToDiskPanel::WaitForWriter() const {
    while (FQueueHead.load(std::memory_order_acquire) != FQueueTail.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TuDirectToDiskPanel::FinishFiles() {
    for (auto& t : FTakes) {
        // Swapping with an empty vector gives the memory back; clear() would keep it reserved.
        for (auto& b : t->Ring)
            std::vector<float>().swap(b);
        if (t->File) {
            // The count passed on is held at 2147483647 frames, which is about 12.4 hours at 48000
            // Hz.
            t->File->UpdateSize(int32_t(std::min<int64_t>(t->FramesWritten, INT32_MAX)));
            t->File->CloseFileW();
            t->File.reset();
        }
    }
    std::vector<float>().swap(FBuffRec);
}

void TuDirectToDiskPanel::Stop() {
    try {
        // Process runs under this lock, so once the call returns no block is being captured and
        // later ones leave at once. FCurBuffer and FCurSize then belong to this thread.
        CallLocked(Lockers.MainAudioLock, this, [&] { FRecording.store(false, std::memory_order_release); });
        // The writer finishes what it was given before the last part follows it.
        WaitForWriter();
        // The partly filled buffer is written directly on this thread. That works only because the
        // writer is idle by now: both use FBuffRec and the files.
        WriteBuffer(FCurBuffer, FCurSize);
        FCurBuffer = (FCurBuffer + 1) % DirectToDiskBuffers;
        FCurSize = 0;
        FinishFiles();
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "BtnRecordClick2", e);
    }
    UpdateCurrentTime();
    NameAndCopy();
    // Cleared only after naming, which needs each take's temporary name and caption.
    FTakes.clear();
}

void TuDirectToDiskPanel::NameAndCopy() {
    std::string ws = WorkspaceFileName ? WorkspaceFileName() : std::string();
    std::string name = uFileRemoveExt(uFileExtractName(ws)) + " " + GetDateTimeStamp("", false) + ".wav";
    std::string folder = RecordDir;
    const bool chosen =
        DocumentServices().SaveFile && DocumentServices().SaveFile(name, folder, DirectToDiskFilter, "wav");
    // Remembered so that the next dialog opens where this one ended.
    if (chosen && !folder.empty()) RecordDir = folder;
    for (size_t o = 0; o < FTakes.size(); ++o) {
        const TTake& t = *FTakes[o];
        // A take without channels made no file, but it keeps its place, so the numbers still match
        // TempFileOf.
        if (!uFileExists(t.TmpName)) continue;
        if (chosen && !name.empty()) {
            // A caption changed during the recording is used as it reads now; a removed row falls
            // back on the caption taken at the start.
            const std::string caption = t.Row && IsLive(t.Row) ? t.Row->GetCaption() : t.Caption;
            // The target is built from name alone, without joining folder. A name "Song.wav" with
            // caption "Bass" in take 0 gives "Song-Bass-0.wav"; the number keeps rows with equal
            // captions apart.
            const std::string base = uFileRemoveExt(name);
            // The caption may hold a folder separator: it never leads out of the chosen folder.
            const std::string final =
                base + "-" + SafeDocumentFileName(caption, "invalid") + "-" + std::to_string(o) + ".wav";
            if (uFileExists(final)) uFileDeleteFile(final);
            // A take in the same file system moves there whole; only one in
            // another is copied, and the name shows its bytes as they come.
            if (uFileRename(t.TmpName, final)) continue;
            // If the copy fails, the temporary file stays, so the audio is still on disk.
            if (!uFileCopy(t.TmpName, final, true))
                TraceError("DirectToDisk: " + t.TmpName + " could not be copied to " + final, true);
            else
                uFileDeleteFile(t.TmpName);
        } else {
            // Without a chosen name, as when the dialog is cancelled or no SaveFile service is
            // set, the recording is discarded.
            uFileDeleteFile(t.TmpName);
        }
    }
}

// ---- the block and the writer ----

void TuDirectToDiskPanel::UpdateCurrentTime() {
    if (!CurrentTime || !IsLive(CurrentTime)) return;
    // The floor of 1 keeps the division valid when the rate is zero.
    const double rate = std::max(1.0, double(TarvoSettings.SampleRate));
    std::string text = DurationToText(double(NumSamplesRec()) / rate, true);
    // The number counts dropped buffers, not frames. Their frames are still part of the time
    // shown, because Process counts a block before storing it.
    if (const int64_t lost = Overruns(); lost > 0) text += " (" + std::to_string(lost) + " lost)";
    CurrentTime->SetTextValue(text);
    CurrentTime->uFullPaint();
}

void TuDirectToDiskPanel::HandOver() {
    // Acquire pairs with the writer's release of the head: a buffer counts as free only after the
    // writer has finished reading it.
    const uint32_t head = FQueueHead.load(std::memory_order_acquire);
    const uint32_t tail = FQueueTail.load(std::memory_order_relaxed);
    // The unsigned difference is the number of waiting buffers, and stays right when the counters
    // wrap: tail 1 and head 4294967295 give 2. With buffers 0, 1 and 2 waiting and 3 full, the
    // next one would be 0, which the writer may be reading.
    if (tail - head >= uint32_t(DirectToDiskBuffers - 1)) {
        // Every other buffer still waits for the disk: this one is dropped
        // rather than one the writer reads being overwritten.
        FOverruns.fetch_add(1, std::memory_order_relaxed);
        FCurSize = 0;
        return;
    }
    FQueue[tail % DirectToDiskBuffers] = {FCurBuffer, FCurSize};
    // The slot is filled before the tail is published, and the writer is woken after that. In
    // another order it could read a stale slot, or find the queue empty and go back to sleep.
    FQueueTail.store(tail + 1, std::memory_order_release);
    FThread->Restart();
    FCurBuffer = (FCurBuffer + 1) % DirectToDiskBuffers;
    FCurSize = 0;
}

void TuDirectToDiskPanel::Process() {
    if (!Recording()) return;
    try {
        const int32_t block = TarvoSettings.BLOC;
        if (block <= 0) return;
        FNumSamplesRec.fetch_add(block, std::memory_order_relaxed);
        // The exchange lets at most one refresh message wait at a time, however slowly the main
        // thread handles them.
        if (needCptRefresh() && !FTimePosted.exchange(true, std::memory_order_acq_rel))
            if (TuMessagesHandler* h = MessagesHandler(qtMain))
                h->uPostMessage(this, this, MakeCallBack<&TuDirectToDiskPanel::CallBack>(this), MsgControl,
                                idDirectToDiskTime, 0, 0);
        // With a threshold of 96000 and blocks of 512, the buffer passes it at 96256 frames and is
        // handed over as the next block begins. The second test covers a block size or threshold
        // raised after Start, as the capacity stays fixed.
        if (FCurSize > FBufferSize || FCurSize + block > FCapacity) HandOver();
        if (FCurSize + block > FCapacity) return; // a block longer than a buffer
        const int64_t at = FCurSize;
        // One position serves all takes, which keeps their files aligned frame for frame.
        FCurSize += block;
        for (auto& t : FTakes) {
            float* base = t->Ring[size_t(FCurBuffer)].data();
            for (int32_t c = 0; c < t->Channels; ++c) {
                // Channels lie one after another, a capacity apart: with 104192 frames, channel 1
                // at frame 512 starts at index 104704.
                float* dst = base + size_t(c) * size_t(FCapacity) + size_t(at);
                // The buffers are reused, so a missing source must be overwritten with zeros;
                // otherwise audio from an earlier round would be recorded again.
                if (const float* src = ChannelData(t->Target, c))
                    std::memcpy(dst, src, size_t(block) * sizeof(float));
                else
                    std::memset(dst, 0, size_t(block) * sizeof(float));
            }
        }
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "Process", e);
    }
}

// Runs on the writer thread, or on the main thread once the writer is idle, never on both at once,
// because FBuffRec is shared. One take's failure does not keep the others from being written.
void TuDirectToDiskPanel::WriteBuffer(int32_t AIndex, int64_t AFrames) {
    if (AFrames <= 0) return;
    for (auto& tp : FTakes) {
        TTake& t = *tp;
        if (!t.File || t.Channels < 1) continue;
        try {
            const size_t n = size_t(t.Channels) * size_t(AFrames);
            if (FBuffRec.size() < n) FBuffRec.resize(n);
            const float* src = t.Ring[size_t(AIndex)].data();
            float* out = FBuffRec.data();
            // Turns the channel-by-channel layout into frames: two channels come out as left 0,
            // right 0, left 1, right 1.
            for (int64_t f = 0; f < AFrames; ++f)
                for (int32_t c = 0; c < t.Channels; ++c)
                    *out++ = src[size_t(c) * size_t(FCapacity) + size_t(f)];
            int32_t written = 0;
            const bool ok = t.File->WriteSampleData(int32_t(n), written, FBuffRec.data());
            // The file counts single samples: 1024 written for 2 channels are 512 frames. A
            // partial write adds only what reached the file.
            t.FramesWritten += written / t.Channels;
            // Reported once per take, though later buffers are still tried; otherwise a full disk
            // would raise a message at every hand-over.
            if (!ok && !t.WriteFailed) {
                t.WriteFailed = true;
                TraceError("DirectToDiskPanel.writePrimaryBufferToFile: " + t.File->LastWriteError(), true);
            }
        } catch (const std::exception& e) {
            TraceError(std::string("DirectToDiskPanel.writePrimaryBufferToFile: ") + e.what(), true);
        }
    }
}

void TuDirectToDiskPanel::WriterCycle() {
    // One wake may stand for several hand-overs, so the loop runs until the queue is empty.
    for (;;) {
        const uint32_t head = FQueueHead.load(std::memory_order_relaxed);
        if (head == FQueueTail.load(std::memory_order_acquire)) return;
        const TSlot s = FQueue[head % DirectToDiskBuffers];
        WriteBuffer(s.Index, s.Frames);
        // The head moves only after the write. Moved earlier, it would let HandOver give the
        // engine a buffer still being read, and WaitForWriter would return too soon.
        FQueueHead.store(head + 1, std::memory_order_release);
    }
}

} // namespace tarvo
