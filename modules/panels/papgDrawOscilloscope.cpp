// The oscilloscope panels: the trace rings and their hand-over, the
// selection, cursor and markers, settings and saved markers of the trace
// panel; the construction and settings of the XY and colour-array panels.
// The painting and the mouse are in papgDrawOscilloscopeVisual.cpp.
#include "modules/panels/papgDrawOscilloscope.h"

#include <algorithm>

#include "controls/base/uControlMessages.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uLockers.h"
#include "core/model/uMix.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleIds.h"

namespace tarvo {

namespace {
constexpr const char* TabDesign = "tab_design";
// The panel's own message: rings given back by the queueing thread.
constexpr intptr_t idFreeRetiredBuffers = 0xFABDF01;
} // namespace

// ---- TScopeBuffer ----

TScopeBuffer::TScopeBuffer(int32_t ASize, int32_t ACapacity) {
    // The storage is allocated once at the largest size asked for and at least one cell, so
    // SetSizeInPlace can later change the size without allocating.
    FCapacity = std::max({1, ASize, ACapacity});
    FData = std::make_unique<std::atomic<float>[]>(size_t(FCapacity));
    for (int32_t i = 0; i < FCapacity; ++i)
        FData[size_t(i)].store(0, std::memory_order_relaxed);
    FSize.store(std::max(1, ASize), std::memory_order_relaxed);
}

// Stores one sample and moves on, wrapping at the end. The size is read once so that both tests
// use the same value, and a position left beyond a shrunken ring restarts at 0. Meant for one
// writer: two would overwrite each other's position.
void TScopeBuffer::putData(float v) {
    const int32_t s = Size();
    int32_t w = WritePos();
    if (w >= s) w = 0;
    FData[size_t(w)].store(v, std::memory_order_relaxed);
    FWritePos.store(w + 1 >= s ? 0 : w + 1, std::memory_order_relaxed);
}

// Scales a block and stores it upside down: Hi becomes 0 and Lo becomes 1. With Scale = 2, Lo = -1
// and Hi = 3, a sample of 0.5 gives 1 - (1 + 1) * 0.25 = 0.5. Hi must differ from Lo, which
// QueueBlock checks. Values outside the range are not clamped, and a block longer than the ring
// leaves just its last samples.
void TScopeBuffer::putNormalised(const float* V, int32_t Count, float Scale, float Lo, float Hi) {
    const int32_t s = Size();
    int32_t w = WritePos();
    if (w >= s) w = 0;
    // Normalised in steps of a stack chunk (a loop the compiler vectorises), then stored cell by cell.
    const float k = 1 / (Hi - Lo);
    constexpr int32_t Chunk = 64;
    float tmp[Chunk];
    // A Count of 150 runs as 64, 64 and 22 samples.
    for (int32_t from = 0; from < Count; from += Chunk) {
        const int32_t n = std::min(Chunk, Count - from);
        for (int32_t i = 0; i < n; ++i)
            tmp[i] = 1 - (V[from + i] * Scale - Lo) * k;
        for (int32_t i = 0; i < n; ++i) {
            FData[size_t(w)].store(tmp[i], std::memory_order_relaxed);
            if (++w == s) w = 0;
        }
    }
    // The position is stored once for the whole block, so a reader sees the old one until all
    // cells are written.
    FWritePos.store(w, std::memory_order_relaxed);
}

// Negative positions count back from the end of the storage, not from the write position: with 100
// cells, -1 reads cell 99, and anything below -100 reads cell 0. Positions past the end wrap, so
// 205 reads cell 5.
float TScopeBuffer::GetDataAtPos(int32_t pos) const {
    const int32_t s = Size();
    if (pos < 0) pos = std::max(0, pos + s);
    return FData[size_t(pos % s)].load(std::memory_order_relaxed);
}

// Changes the used length inside the existing storage and restarts writing at cell 0; old samples
// stay in their cells. A size outside 1 to the capacity changes nothing and returns false; going
// beyond the capacity takes a new ring from SetBuffersSize.
bool TScopeBuffer::SetSizeInPlace(int32_t ASize) {
    if (ASize < 1 || ASize > FCapacity) return false;
    FWritePos.store(0, std::memory_order_relaxed);
    FSize.store(ASize, std::memory_order_relaxed);
    return true;
}

// ---- TuOscilloscopePanel ----

TuOscilloscopePanel::TuOscilloscopePanel(TuComponent* AOwner, float L, float T, float W, float H,
                                         int32_t Nbuff)
    : TuModulePanel(AOwner, L, T, W, H) {
    // Clamped before anything else, since it bounds every later walk over the rings and
    // SetQuickColor below already uses it to colour the traces.
    NbBuffers = std::clamp(Nbuff, 1, OscilloscopeMaxBuffers);
    formatString = "%.2f";
    for (int32_t i = 0; i < NbBuffers; ++i) {
        FBuffer[size_t(i)] = new TScopeBuffer(OscilloscopeInitialBufferSize);
        // Counting starts one below zero: the first single sample brings the count to 0, a first
        // block of 64 brings it to 63.
        QueueCount[size_t(i)].store(-1, std::memory_order_relaxed);
    }
    CreateLocker(theLock, this, "theLock");
    FCursorPos = -1;
    SetQuickColor(Palette(clg6));
    StartPos = 0;
    EndPos = 1;
    MinLeft = 0;
    MaxRight = 100;
    DisplayUnit = "%";
    MarkerHeight = 10;
    PixelSize = 1;
    AutoSortMarkers = LongBoolTrue;
    SetShowHeader(true);
    ShowCursor = ShowValue = CanShowCursor = LongBoolTrue;
    LoopSelectWidth = 6;
    CursorWidth = 2;
    SetLeftTop(L, T);
    FillOpacity = 0.7f;
    EditExtras().RecordCaptionX = "start pos";
    EditExtras().RecordCaptionY = "end pos";
    HasCursor = LongBoolTrue;
}

// A ring sits in exactly one of the three slots (in use, pending, retired), so each is deleted
// once. No lock is taken and nothing waits here, so the queueing thread must have finished with
// the panel before.
TuOscilloscopePanel::~TuOscilloscopePanel() {
    for (size_t i = 0; i < FBuffer.size(); ++i) {
        delete FBuffer[i];
        delete FPending[i].exchange(nullptr);
        delete FRetired[i].exchange(nullptr);
    }
    FreeLocker(theLock);
}

// N counts from 1, as in the other ring methods. The pointer holds only until ApplyBuffersSize
// swaps the ring, which it does under theLock; after that the main thread may free the old one.
TScopeBuffer* TuOscilloscopePanel::Buffer(int32_t N) const {
    return N >= 1 && N <= NbBuffers ? FBuffer[size_t(N - 1)] : nullptr;
}

void TuOscilloscopePanel::QueueBuffer(int32_t N, float v, float minVal, float MaxVal) {
    if (MaxVal == minVal || N < 1 || N > NbBuffers) return;
    FBuffer[size_t(N - 1)]->putData(1 - (v - minVal) / (MaxVal - minVal));
    // One writer: a plain increment, no read-modify-write on the audio path.
    std::atomic<int32_t>& c = QueueCount[size_t(N - 1)];
    c.store(c.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void TuOscilloscopePanel::QueueBlock(int32_t N, const float* V, int32_t Count, float Scale, float minVal,
                                     float MaxVal, int32_t Cap) {
    if (MaxVal == minVal || N < 1 || N > NbBuffers || Count <= 0) return;
    FBuffer[size_t(N - 1)]->putNormalised(V, Count, Scale, minVal, MaxVal);
    std::atomic<int32_t>& c = QueueCount[size_t(N - 1)];
    // The count stops at Cap however long no one empties it: 900 plus a block of 200 with Cap =
    // 1000 gives 1000.
    c.store(std::min(c.load(std::memory_order_relaxed) + Count, Cap), std::memory_order_relaxed);
}

// N is not checked here: the caller must pass 1 to NbBuffers.
void TuOscilloscopePanel::CapQueueCount(int32_t N, int32_t Cap) {
    std::atomic<int32_t>& c = QueueCount[size_t(N - 1)];
    if (c.load(std::memory_order_relaxed) > Cap) c.store(Cap, std::memory_order_relaxed);
}

// Prepares a new ring and leaves it for ApplyBuffersSize to install, so the allocation stays off
// the queueing thread. Retired rings are freed first, which opens the slot the next swap needs. A
// pending ring that was not yet taken is replaced and deleted here; the exchange makes sure that
// just one thread gets hold of it.
void TuOscilloscopePanel::SetBuffersSize(int32_t N, int32_t Size, int32_t ACapacity) {
    if (N < 1 || N > NbBuffers) return;
    FreeRetiredBuffers();
    delete FPending[size_t(N - 1)].exchange(new TScopeBuffer(Size, ACapacity));
}

// Installs the pending rings on the queueing thread. With nothing pending it returns true without
// touching the lock. False means that the lock was busy or a retired slot still full; the ring
// then stays pending and a later call tries again.
bool TuOscilloscopePanel::ApplyBuffersSize() {
    bool waiting = false;
    for (int32_t i = 0; i < NbBuffers; ++i)
        waiting = waiting || FPending[size_t(i)].load(std::memory_order_acquire) != nullptr;
    if (!waiting) return true;
    // A try instead of a wait: the queueing thread must not stall while another thread holds
    // theLock.
    if (!TryLock(theLock, this)) return false;
    bool all = true, retired = false;
    for (int32_t i = 0; i < NbBuffers; ++i) {
        const size_t k = size_t(i);
        if (!FPending[k].load(std::memory_order_acquire)) continue;
        // The main thread has not freed the last ring yet: the next block.
        if (FRetired[k].load(std::memory_order_acquire)) {
            all = false;
            continue;
        }
        // Taken by exchange, not from the earlier load, because SetBuffersSize may have put a
        // newer ring there and deleted the one seen before.
        TScopeBuffer* b = FPending[k].exchange(nullptr, std::memory_order_acq_rel);
        // The old ring is handed back instead of deleted, which keeps freeing memory off this
        // thread. The release store pairs with the acquiring exchange in FreeRetiredBuffers.
        FRetired[k].store(FBuffer[k], std::memory_order_release);
        FBuffer[k] = b;
        retired = true;
    }
    UnLock(theLock);
    // One message is under way at a time, however many rings retire. Without a message handler the
    // rings wait for the next SetBuffersSize, which frees them too.
    if (retired && !FRetiredPosted.exchange(true))
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                            MsgControl, idFreeRetiredBuffers, 0, 0);
    return all;
}

// Resizes the ring from the queueing thread with neither allocation nor waiting. False covers a
// wrong N, a busy lock and a size beyond the capacity alike.
bool TuOscilloscopePanel::ResizeBufferFromQueue(int32_t N, int32_t Size) {
    if (N < 1 || N > NbBuffers || !TryLock(theLock, this)) return false;
    const bool ok = FBuffer[size_t(N - 1)]->SetSizeInPlace(Size);
    UnLock(theLock);
    return ok;
}

void TuOscilloscopePanel::FreeRetiredBuffers() {
    // Cleared before the slots are emptied. A ring retired behind the sweep can then post its own
    // message; with the flag cleared last, that message would be held back and the ring would
    // stay.
    FRetiredPosted.store(false);
    for (std::atomic<TScopeBuffer*>& r : FRetired)
        delete r.exchange(nullptr, std::memory_order_acq_rel);
}

void TuOscilloscopePanel::RequestFill() {
    doCallBackParent(idOscilloscopeFill, 0, qtMain);
}

void TuOscilloscopePanel::NotifyChanged() {
    doCallBackParent(idModulePanelChanged, 0, qtMain);
}

// Maps a position of 0 to 1 onto the displayed range: with 0 to 100, "%.2f" and "%", 0.25 reads
// 25.00%.
std::string TuOscilloscopePanel::PosReadout(float p) const {
    return FormatOneNumber(formatString, double(MinLeft + (MaxRight - MinLeft) * p), "%.2f") + DisplayUnit;
}

// ---- selection, cursor ----

void TuOscilloscopePanel::setStartPos(float p, bool needcallBack, bool doRecord) {
    p = std::clamp(p, 0.0f, 1.0f);
    // Keeps the start strictly below the end, so the selection is never empty. A refused move
    // changes, paints and records nothing. Written as a negated test, it also turns away NaN,
    // which passes through the clamp.
    if (!(p < EndPos)) return;
    StartPos = p;
    if (GetVisible()) uFullPaint();
    if (needcallBack) NotifyChanged();
    if (doRecord) ProcessRecord(StartPos, EndPos, 0);
}

void TuOscilloscopePanel::setEndPos(float p, bool needcallBack, bool doRecord) {
    p = std::clamp(p, 0.0f, 1.0f);
    // The mirror of the rule in setStartPos: an end on or before the start is refused.
    if (!(p > StartPos)) return;
    EndPos = p;
    if (GetVisible()) uFullPaint();
    if (needcallBack) NotifyChanged();
    if (doRecord) ProcessRecord(StartPos, EndPos, 0);
}

void TuOscilloscopePanel::setCursorPos(float p, bool) {
    FCursorPos = p;
    // While the loop is shown the recording carries start and end of the selection, so the cursor
    // stays out of it. The recorded value is clamped, FCursorPos itself is not.
    if (!ShowLoop) ProcessRecord(std::clamp(p, 0.0f, 1.0f), 0, 0);
    uCursorPaint();
}

// ---- markers ----

void TuOscilloscopePanel::SetNumMarkers(int32_t N) {
    // A negative N empties the list, and added markers start at 0. LengthMarkers repeats the size
    // of Markers for the index checks, so code that resizes the list must update both.
    Markers.resize(size_t(std::max(0, N)), 0.0f);
    LengthMarkers = int32_t(Markers.size());
    NotifyChanged();
    if (GetVisible()) uFullPaint();
}

void TuOscilloscopePanel::SetMarkerPos(int32_t N, float p, bool needcallBack) {
    // The list is not sorted here, so a marker keeps its index while it is being moved;
    // SortMarkers may change the indices afterwards.
    if (N >= 0 && N < LengthMarkers) Markers[size_t(N)] = std::clamp(p, 0.0f, 1.0f);
    if (GetVisible()) {
        uFullPaint();
        MarkerPosDispVal = PosReadout(p);
    }
    if (needcallBack) NotifyChanged();
}

void TuOscilloscopePanel::InsertNewMarker(float P) {
    if (LengthMarkers >= OscilloscopeMaxMarkers) return;
    SetNumMarkers(LengthMarkers + 1);
    Markers[size_t(LengthMarkers - 1)] = P;
    // Sent again although SetNumMarkers has just notified, because at that time the new marker
    // still stood at 0.
    NotifyChanged();
}

void TuOscilloscopePanel::InsertNewMarkerAtCursorPos() {
    InsertNewMarker(FCursorPos);
}

void TuOscilloscopePanel::DeleteMarker(int32_t idx) {
    if (idx < 0 || idx >= LengthMarkers) return;
    // Later markers move down by one: after deleting index 1, the former index 2 is found at 1.
    // Indices held elsewhere must follow.
    Markers.erase(Markers.begin() + idx);
    LengthMarkers = int32_t(Markers.size());
    NotifyChanged();
    uFullPaint();
}

void TuOscilloscopePanel::SortMarkers() {
    if (AutoSortMarkers) SortDataArray(Markers);
    uFullPaint();
}

void TuOscilloscopePanel::SaveMarkers(TuMemIniFile& AIniFile, const std::string& nam) {
    AIniFile.WriteDataArray(nam, "MARKER", Markers);
}

void TuOscilloscopePanel::LoadMarkers(TuMemIniFile& AIniFile, const std::string& nam) {
    AIniFile.ReadDataArray(nam, "MARKER", Markers);
    // A file may hold more markers than the panel takes; the surplus at the end is dropped before
    // LengthMarkers is set.
    if (int32_t(Markers.size()) > OscilloscopeMaxMarkers) Markers.resize(OscilloscopeMaxMarkers);
    LengthMarkers = int32_t(Markers.size());
    NotifyChanged();
    uFullPaint();
}

// ---- framework ----

void TuOscilloscopePanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Only the panel's own message is consumed here; the sender test leaves the same number from
    // another component to the base class.
    if (Msg == MsgControl && WParam == idFreeRetiredBuffers && Sender == this) {
        FreeRetiredBuffers();
        return;
    }
    TuModulePanel::CallBack(Sender, Msg, WParam, LParam);
}

std::string TuOscilloscopePanel::GetSettingsExtension() const {
    if (IsRangeFader) return "turangefader";
    if (IsWaveDisplay) return "tuwavedisplay";
    return TuModulePanel::GetSettingsExtension();
}

void TuOscilloscopePanel::SetRecordedValue(float X, float Y, float Z) {
    // On a floating panel the recorded values belong to the base class; otherwise X is the start
    // and Y the end of the selection.
    if (FloatingPanelX || FloatingPanelY) {
        TuModulePanel::SetRecordedValue(X, Y, Z);
        return;
    }
    // Recording is switched off in both calls, so playing back a value does not record it again.
    setStartPos(X, true, false);
    setEndPos(Y, true, false);
    NotifyChanged();
}

void TuOscilloscopePanel::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModulePanel::SaveData(AIniFile, nam);
    SaveMarkers(AIniFile, nam);
}

void TuOscilloscopePanel::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModulePanel::LoadData(AIniFile, nam);
    LoadMarkers(AIniFile, nam);
}

// Derives the other colours from one, which overwrites trace colours chosen singly in the
// settings. Each trace shifts the hue by an eighth more than the one before: trace 1 by 0, trace 4
// by 0.375. A range fader leaves the trace colours alone.
void TuOscilloscopePanel::SetQuickColor(TAlphaColor Col) {
    TuModulePanel::SetQuickColor(Col);
    if (IsRangeFader) {
        // The mask touches just the alpha byte: an opaque FF becomes 88, and the colour bytes pass
        // unchanged.
        LoopColor = DarkerColor(Col) & 0x88FFFFFFu;
    } else {
        for (int32_t i = 0; i < NbBuffers; ++i)
            PixelColor[size_t(i)] = ShiftColorHue(Col, float(i) / 8);
        LoopColor = ColorAlpha40(DarkerColor(Col));
    }
    CursorColor = LighterColor(Col);
    GridColor = Palette(clGridColor);
    ValueFontColor = ContrastFontColor(GetBackColor());
    uFullPaint();
}

void TuOscilloscopePanel::EditSettingsCallBackProc() {
    TuModulePanel::EditSettingsCallBackProc();
    // Sorted after each edit, since the edit may have just switched on AutoSortMarkers.
    SortMarkers();
    // Lines edited on the panel itself: the module's values that mirror them
    // (the trace colours) follow, or they would win again at the next open.
    if (TuModule* m = Module()) m->EditSettingsCallBackProcModule();
}

// Builds the lines from the flags as they stand now, so IsRangeFader, CanShowLoop, AllowMarkers
// and CanShowCursor must be set before. The lines receive the addresses of the fields, not copies;
// captions count traces from 1, the arrays from 0.
void TuOscilloscopePanel::CreateSettings() {
    TuModulePanel::CreateSettings();
    const int32_t t = AddSettingsTab(TabDesign);
    if (!IsRangeFader) {
        AddLineCaption(t, "color", 0);
        for (int32_t i = 0; i < NbBuffers; ++i)
            AddLineColor(t, &PixelColor[size_t(i)], "pixel color " + std::to_string(i + 1));
        AddLineFloat(t, &PixelSize, "pixel size", 0, "pix", 0, 10, 0, "%.0f");
        AddLineCaption(t, "fill", 0);
        for (int32_t i = 0; i < NbBuffers; ++i)
            AddLineLongBool(t, &FillMode[size_t(i)], "mode fill " + std::to_string(i + 1));
        AddLineFloat(t, &FillOpacity, "fill opacity", 0, "", 0, 1, 0, "%.4f");
    }
    if (CanShowLoop) {
        AddLineCaption(t, "loop selector", 0);
        AddLineLongBool(t, &ShowLoop, "show loop");
        AddLineColor(t, &LoopColor, "loop color");
        AddLineFloat(t, &LoopSelectWidth, "selector width", 0, "pix", 0, 20, 6, "%.0f");
        AddLineLongBool(t, &ShowValue, "show value");
        AddLineColor(t, &ValueFontColor, "value font color");
    }
    if (AllowMarkers) {
        AddLineCaption(t, "markers", 0);
        AddLineLongBool(t, &ShowMarkers, "show markers");
        AddLineColor(t, &MarkerColor, "marker color");
        AddLineLongBool(t, &AutoSortMarkers, "auto sort markers");
    }
    AddLineCaption(t, "grid", 0);
    AddLineColor(t, &GridColor, "grid color");
    AddLineLongBool(t, &ShowGrid, "show grid");
    if (CanShowCursor) {
        AddLineCaption(t, "cursor", 0);
        AddLineLongBool(t, &ShowCursor, "show cursor");
        AddLineColor(t, &CursorColor, "cursor color");
        AddLineFloat(t, &CursorWidth, "cursor width", 0, "pix", 0, 5, 0, "%.0f");
    }
}

// ---- TuOscilloscopeXYPanel ----

TuOscilloscopeXYPanel::TuOscilloscopeXYPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    CreateLocker(Locker, this, "");
    SetQuickColor(Palette(clDataFlow));
    SetBorderWidth(0);
    AlphaMask = 22;
    SetShowHeader(true);
    SetShowCaption(true);
    NeverBufferedCanvas = LongBoolTrue;
    AutoClearPixels = true;
}

TuOscilloscopeXYPanel::~TuOscilloscopeXYPanel() {
    FreeLocker(Locker);
}

// The trace colour follows the quick colour, so a pixel color picked in the settings lasts until
// the next call.
void TuOscilloscopeXYPanel::SetQuickColor(TAlphaColor Col) {
    TuModulePanel::SetQuickColor(Col);
    PixelColor = Col;
}

void TuOscilloscopeXYPanel::CreateSettings() {
    TuModulePanel::CreateSettings();
    const int32_t t = AddSettingsTab(TabDesign);
    AddLineCaption(t, "color", 0);
    AddLineColor(t, &PixelColor, "pixel color");
    AddLineCaption(t, "draw type", 0);
    AddLineComboBox(t, &DrawMode, "draw mode", "\"points\",\"lines\"");
}

// ---- TuDisplayColorArrayPanel ----

TuDisplayColorArrayPanel::TuDisplayColorArrayPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    SetQuickColor(Palette(clColorFlow));
    CanRecord = 0;
}

// Looks the module up at each call, so no stale pointer is kept. The result is null when there is
// no module or it does not provide colour arrays; callers must test it.
TuColorArraySource* TuDisplayColorArrayPanel::Source() const {
    return dynamic_cast<TuColorArraySource*>(Module());
}

} // namespace tarvo
