/*
 * Records control changes as time-coded items and plays them back when the master time code passes
 * them. List has two parts: the items below StartRecLen are sorted and playable, and those above
 * it belong to the take being recorded. AddLine appends to the second part; ending the take in
 * ToggleRecord removes what the take replaces, sorts the list and raises StartRecLen, after which
 * Process can play the new items. FLock guards the list, its positions and the recording flag, and
 * it is not recursive, so helpers that take it themselves must be called after it is released.
 */
#include "app/grid/uRecorderPanel.h"

#include <algorithm>
#include <cstring>

#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/services/uIDList.h"
#include "engine/structure/uWorkspaceList.h"
#include "engine/synchro/TuSynchroPanel.h"

namespace tarvo {

namespace {

// Time code 4, reserved 4, id 8, count 4 and three values of 4 each: 4 + 4 + 8 + 4 + 12 = 32.
constexpr size_t ItemBytes = 32;

// Writes field by field at fixed offsets, because the item in memory holds a double time code and
// so does not have the layout of the saved line.
void Bytes(const TuRecordeItem& I, uint8_t* B) {
    const float tc = float(I.Timecode);
    std::memcpy(B, &tc, 4);
    std::memcpy(B + 4, &I.Reserved, 4);
    std::memcpy(B + 8, &I.TargetUID, 8);
    std::memcpy(B + 16, &I.count, 4);
    std::memcpy(B + 20, &I.X, 4);
    std::memcpy(B + 24, &I.Y, 4);
    std::memcpy(B + 28, &I.Z, 4);
}

// Takes both letter cases, though EncodeRecordeItem writes upper case. The -1 for other characters
// is what ends decoding.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string LineKey(size_t n) {
    return "LINE-" + std::to_string(n);
}

std::string TimeKey(size_t n) {
    return "TIME-" + std::to_string(n);
}

} // namespace

// A function-local static is made at the first call, so the order in which source files initialise
// does not matter.
std::atomic<TuRecorder_panel*>& ProgramRecorder() {
    static std::atomic<TuRecorder_panel*> r{nullptr};
    return r;
}

void InstallProgramRecorder(TuRecorder_panel* ARecorder, TuWorkspaceList* AList) {
    // The recorder is not owned here, so it must stay alive while it is installed. The pointer is
    // replaced first; with null, hooks installed earlier stay in place and do nothing.
    ProgramRecorder() = ARecorder;
    if (!ARecorder) return;
    // Installed once each: both read the recorder through its atomic pointer.
    if (AList && !AList->RecorderStep)
        AList->RecorderStep = [] {
            // Loaded once into p, so the test and the call use the same recorder even if another
            // is installed in between.
            if (TuRecorder_panel* p = ProgramRecorder().load()) p->Process();
        };
    if (TControlServices& c = ControlServices(); !c.RecordRemoteInput)
        c.RecordRemoteInput = [](TuControlBase* AControl, float X, float Y, float Z) {
            if (TuRecorder_panel* p = ProgramRecorder().load()) p->AddLine(AControl, X, Y, Z);
        };
}

// Each byte gives its high digit first. A time code of 1000 ms is the float 0x447A0000, so the
// line begins "00007A44".
std::string EncodeRecordeItem(const TuRecordeItem& AItem) {
    static const char* digits = "0123456789ABCDEF";
    uint8_t b[ItemBytes];
    Bytes(AItem, b);
    std::string s;
    s.reserve(2 * ItemBytes);
    for (uint8_t v : b) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

// Starts from the item's present bytes, so a short line replaces its leading fields and leaves the
// rest. A line of 8 digits changes the time code alone.
void DecodeRecordeItem(const std::string& ALine, TuRecordeItem& AItem) {
    uint8_t b[ItemBytes];
    Bytes(AItem, b);
    // The test on 2 * i + 1 leaves out a lone last digit: 9 digits decode to 4 bytes.
    for (size_t i = 0; i < ItemBytes && 2 * i + 1 < ALine.size(); ++i) {
        const int hi = HexDigit(ALine[2 * i]), lo = HexDigit(ALine[2 * i + 1]);
        if (hi < 0 || lo < 0) break;
        b[i] = uint8_t(hi * 16 + lo);
    }
    // The time code passes through single precision even when no pair was decoded, because Bytes
    // has already narrowed it.
    float tc = 0;
    std::memcpy(&tc, b, 4);
    // The line's single-precision time code (exact to the ms up to about 4 h 40 min).
    AItem.Timecode = tc;
    std::memcpy(&AItem.Reserved, b + 4, 4);
    std::memcpy(&AItem.TargetUID, b + 8, 8);
    std::memcpy(&AItem.count, b + 16, 4);
    std::memcpy(&AItem.X, b + 20, 4);
    std::memcpy(&AItem.Y, b + 24, 4);
    std::memcpy(&AItem.Z, b + 28, 4);
}

TuRecorder_panel::TuRecorder_panel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    SetCaption("recorder panel");
    FHelpKey = "record-panel";
    SetSnapshotName("TARVO_RECORDER_PANEL");
    SetHeight(70);
    MinHeight = 33;
    // Its three controls in a row, without a frame of its own.
    FShowHeader = 0;
    FShowCaption = 0;
    SetShowBorder(false);
    SetBorderWidth(0);
    SetRoundSize(0);
    SetBackColor(0);
    FAutoReorganization = LongBoolTrue;
    ReorgAdjustHeightForAll = LongBoolTrue;
    ReorgSeparatorSize = 5;
    ReorganizeMargin = 1;
    CanEditSettings = CanEditCommands = LongBoolTrue;
    CanEditDesign = 0;
    // One handler serves the three controls; CallBack tells them apart by their CallBackID.
    const TCallBackProc own = MakeCallBack<&TuRecorder_panel::CallBack>(this);
    TimecodePos = TuFader::CreateTimecode(this, "timecode", 0, 0);
    TimecodePos->SetWidth(80);
    TimecodePos->SetHeight(15);
    TimecodePos->SetShowCaption(false);
    TimecodePos->SetShowBorder(false);
    TimecodePos->TransparentBackground = LongBoolTrue;
    TimecodePos->ShowCursor = LongBoolTrue;
    TimecodePos->DontNeedSave = LongBoolTrue;
    TimecodePos->DirectCallBackProc = own;
    TimecodePos->CallBackID = idTimecode;
    TimecodePos->SetSnapshotName("TARVO_PANEL_RECORDER_TIMECODE");
    Rec = TuSwitch::CreateSwitch(this, "rec", 0, 0);
    Rec->SetWidth(14);
    Rec->SetHeight(14);
    Rec->SetRoundSize(7);
    Rec->SetShowCaption(false);
    Rec->SetShowBorder(false);
    Rec->FOnColor = 0xFFFF0000;
    Rec->DontNeedSave = LongBoolTrue;
    Rec->CallBackProc = own;
    Rec->CallBackID = idRec;
    Rec->SetSnapshotName("TARVO_PANEL_RECORDER_REC");
    OnOff = TuSwitch::CreatePlaySwitch(this, "play", 0, 0);
    OnOff->SetWidth(14);
    OnOff->SetHeight(14);
    OnOff->DirectCallBackProc = own;
    OnOff->CallBackID = idOnOff;
    OnOff->SetSnapshotName("TARVO_PANEL_RECORDER_ONOFF");
    // The master synchro is looked up at each call, so it may appear or go after the panel is
    // made. Without it the time code reads 0 and SetTimecode does nothing.
    TimecodeNow = [] {
        TuSynchroPanel* s = MasterSynchro();
        return s && s->Timecode ? double(s->Timecode->EVT->GetValue()) : 0.0;
    };
    SetTimecode = [](double AMs) {
        if (TuSynchroPanel* s = MasterSynchro(); s && s->Timecode) s->Timecode->SetValue(float(AMs), true);
    };
}

std::vector<TuRecordeItem> TuRecorder_panel::Items() {
    std::lock_guard<std::mutex> g(FLock);
    return List;
}

// The record switch is an early way out without the lock. FRecording, read under the lock,
// decides: it follows the switch only once ToggleRecord has run, so a change arriving between the
// two is dropped.
void TuRecorder_panel::AddLine(const TuControlBase* AControl, float X, float Y, float Z) {
    if (!AControl || !Rec || !Rec->IsOn()) return;
    // Read before the lock, so two threads can append slightly out of time order; the sort at the
    // end of the take puts that right.
    const double t = TimecodeNow();
    std::lock_guard<std::mutex> g(FLock);
    if (!FRecording) return;
    const int64_t uid = AControl->UID();
    // Keeps one entry per control, since the end of the take clears older items once for each id
    // in this list.
    if (std::find(RecordedControlsList.begin(), RecordedControlsList.end(), uid) ==
        RecordedControlsList.end())
        RecordedControlsList.push_back(uid);
    TuRecordeItem it;
    it.Timecode = t;
    it.TargetUID = uid;
    it.X = X;
    it.Y = Y;
    it.Z = Z;
    List.push_back(it);
}

void TuRecorder_panel::ToggleRecord() {
    const bool on = Rec && Rec->IsOn();
    const double t = TimecodeNow();
    {
        std::lock_guard<std::mutex> g(FLock);
        // A repeated message with the switch unchanged must not restart the take or merge it
        // twice.
        if (on == FRecording) return;
        FRecording = on;
        if (on) {
            RecordedControlsList.clear();
            // From here StartRecLen separates the old items from the take's own, and Process does
            // not replay what is being recorded.
            StartRecTimecode = LastProcessTimecode = t;
            StartRecLen = List.size();
            return;
        }
        EndRecTimecode = t;
        // The take replaces the older items of the controls it touched. With items at 1000, 2000
        // and 3000 for one control and a take started at 1500, the item at 1000 stays and the
        // other two go; untouched controls keep all theirs.
        for (int64_t id : RecordedControlsList)
            ClearBetween(id, StartRecTimecode, EndRecTimecode);
        Clean();
        Sort();
        // Set after the clean and the sort, this makes the take playable. The read position
        // restarts because the sort moved the items; Process skips those before its window.
        StartRecLen = List.size();
        LastProcessReadPos = 0;
    }
    // Called outside the block above because it takes FLock itself.
    SetTimecodeBounds();
}

// Blanks items instead of erasing them, so indices and the StartRecLen boundary hold while
// ToggleRecord goes through its ids. Clean removes the blanks afterwards.
void TuRecorder_panel::ClearBetween(int64_t AUID, double ASt, double) {
    for (size_t i = 0; i < StartRecLen && i < List.size(); ++i)
        if (List[i].TargetUID == AUID && List[i].Timecode >= ASt)
            List[i] = TuRecordeItem{.TargetUID = 0, .count = 0};
}

void TuRecorder_panel::Clean() {
    std::erase_if(List, [](const TuRecordeItem& i) { return i.TargetUID == 0; });
}

// Process stops at the first later item, and SetTimecodeBounds takes the first and last as the
// range, so both depend on this order.
void TuRecorder_panel::Sort() {
    // Equal time codes keep their recording order.
    std::stable_sort(List.begin(), List.end(),
                     [](const TuRecordeItem& a, const TuRecordeItem& b) { return a.Timecode < b.Timecode; });
}

// With fewer than two items the fader gets 0 to 1, since a single item would give a range of no
// width.
void TuRecorder_panel::SetTimecodeBounds() {
    double lo = 0, hi = 1;
    {
        std::lock_guard<std::mutex> g(FLock);
        if (List.size() >= 2) {
            lo = List.front().Timecode;
            hi = List.back().Timecode;
        }
    }
    TimecodePos->SetMinMax(float(lo), float(hi));
}

void TuRecorder_panel::ClearAll() {
    {
        std::lock_guard<std::mutex> g(FLock);
        List.clear();
        List.shrink_to_fit();
        // Both positions must fall with the list. A running take goes on, and its next items start
        // at index 0.
        StartRecLen = LastProcessReadPos = 0;
    }
    SetTimecodeBounds();
}

void TuRecorder_panel::Process() {
    if (!OnOff || !OnOff->IsOn()) return;
    const double t = TimecodeNow();
    std::vector<TuRecordeItem> due;
    {
        std::lock_guard<std::mutex> g(FLock);
        if (List.empty()) return;
        // The time code went back, so the window restarts at t and is empty for this step. After
        // 5000 then 2000 nothing plays; a step at 2010 plays the items from 2000 up to, but not
        // including, 2010.
        if (LastProcessTimecode > t) {
            LastProcessTimecode = t;
            LastProcessReadPos = 0;
        }
        // The window [last step, now): an item at the current time code plays next step.
        size_t i = LastProcessReadPos;
        // Starting at the saved position avoids a scan of the whole list at each step. After a
        // jump forward, the items in between are all due in this one step, in time order.
        for (; i < StartRecLen && i < List.size(); ++i) {
            const double u = List[i].Timecode;
            if (u >= t) break;
            // Passes over items before the window, met after the read position was reset. With a
            // last step at 1000 and t at 1010, an item at 995 is skipped, 1000 plays and 1010
            // waits.
            if (u >= LastProcessTimecode) due.push_back(List[i]);
        }
        LastProcessReadPos = i;
        LastProcessTimecode = t;
    }
    // Without a callback, since the fader's callback would set the master time code from the
    // position just read.
    TimecodePos->SetValueNoCallBack(float(t));
    TuIDList* ids = GetGlobalIDList();
    for (const TuRecordeItem& it : due) {
        // The id may no longer exist or may belong to something other than a control; the item is
        // then passed over but stays in the list.
        auto* c = ids ? dynamic_cast<TuControlBase*>(ids->GetComponent(it.TargetUID)) : nullptr;
        if (!c || c->IsDestroyed()) continue;
        c->SetRecordedValue(it.X, it.Y, it.Z);
        c->Hilite(true);
    }
}

void TuRecorder_panel::SaveData(TuMemIniFile& AIniFile, const std::string& AName) {
    // Held for the whole write, so COUNT matches the lines that follow even while a take is adding
    // items.
    std::lock_guard<std::mutex> g(FLock);
    AIniFile.WriteInteger(AName, "COUNT", int64_t(List.size()));
    for (size_t n = 0; n < List.size(); ++n) {
        AIniFile.WriteString(AName, LineKey(n), EncodeRecordeItem(List[n]));
        AIniFile.WriteFloat(AName, TimeKey(n), List[n].Timecode);
    }
}

void TuRecorder_panel::LoadData(TuMemIniFile& AIniFile, const std::string& AName) {
    {
        std::lock_guard<std::mutex> g(FLock);
        List.clear();
        const int64_t count = std::max<int64_t>(0, AIniFile.ReadInteger(AName, "COUNT", 0));
        // Kept across the loop on purpose: a line that decodes only in part takes its remaining
        // fields from the item before it.
        TuRecordeItem it;
        std::string line;
        for (int64_t n = 0; n < count; ++n) {
            // A missing line repeats the one before it.
            line = AIniFile.ReadString(AName, LineKey(size_t(n)), line);
            DecodeRecordeItem(line, it);
            // The exact time code, when the file has it and it agrees with the line.
            const double exact = AIniFile.ReadFloat(AName, TimeKey(size_t(n)), it.Timecode);
            // For 16777217 ms the line holds 16777216; the exact value rounds to the same float
            // and is taken. If the two differ as floats, the line wins.
            if (float(exact) == float(it.Timecode)) it.Timecode = exact;
            List.push_back(it);
        }
        Clean();
        Sort();
        StartRecLen = List.size();
        LastProcessReadPos = 0;
        // A take in progress ends here without a merge, its items being gone. Turning the record
        // switch off later then changes nothing in ToggleRecord.
        FRecording = false;
    }
    SetTimecodeBounds();
}

void TuRecorder_panel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    if (Msg != MsgControl || LParam != 0) return;
    switch (WParam) {
    case idRec:
        ToggleRecord();
        break;
    case idOnOff: {
        if (!OnOff->IsOn()) break;
        double first = 0;
        bool any = false;
        {
            std::lock_guard<std::mutex> g(FLock);
            // Counts playable items, so a first take still being recorded does not count as
            // something to play.
            any = StartRecLen > 0;
            if (any) first = List.front().Timecode;
        }
        if (any) {
            // Playback starts at the first recorded item, wherever the time code was. This runs
            // after the lock is released.
            if (SetTimecode) SetTimecode(first);
        } else {
            OnOff->SetOFFValue();
            TraceWarning(tarvo::Translate("error_nothing_recorded_recorder"));
        }
        break;
    }
    case idTimecode:
        if (SetTimecode) SetTimecode(TimecodePos->EVT->GetValue());
        break;
    default:
        break;
    }
}

} // namespace tarvo
