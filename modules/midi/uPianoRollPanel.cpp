/*
 * Keeps a pattern's view geometry, loop, selection and clipboard in step with its event store, and
 * records undo steps as text files. Edits such as PasteSelection and DeleteSelection first call
 * StoreForUndo, then change the store under TEditLock, then rebuild SelectedEvents from the
 * events' selected flags, because its indexes go stale when the store changes. An undo step takes
 * two stages: StoreForUndo copies the store at once and posts a message to the panel, and CallBack
 * later runs doStoreForUndo, which writes that copy to a file. Undo loads the newest file back and
 * deletes it, so there is no redo.
 */
#include "modules/midi/uPianoRollPanel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "controls/base/uControlMessages.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleServices.h"
#include "modules/midi/uPianoRollMainPanel.h"

namespace tarvo {

std::vector<TEventTokenDS>& PianoRollClipboard() {
    static std::vector<TEventTokenDS> c;
    return c;
}

int32_t& PianoRollPasteCount() {
    static int32_t n = 0;
    return n;
}

namespace {

// This run's undo folder; removed with everything in it at the program's end.
struct TUndoFolder {
    // Empty until the folder has been made. Lock guards Path and Counter, which the patterns
    // share.
    std::string Path;
    std::mutex Lock;
    int64_t Counter = 0;
    ~TUndoFolder() {
        std::error_code ec;
        if (!Path.empty()) std::filesystem::remove_all(Path, ec);
    }
};

TUndoFolder& UndoFolder() {
    static TUndoFolder f;
    return f;
}

std::string NewUndoFileName() {
    TUndoFolder& f = UndoFolder();
    // PianoRollUndoFolder takes and releases Lock itself, so it has to run before the guard below:
    // one thread must not lock a std::mutex twice.
    const std::string dir = PianoRollUndoFolder();
    if (dir.empty()) return {};
    std::lock_guard<std::mutex> g(f.Lock);
    return dir + "/Piano-Roll-" + std::to_string(++f.Counter) + ".txt";
}

} // namespace

std::string PianoRollUndoFolder() {
    TUndoFolder& f = UndoFolder();
    std::lock_guard<std::mutex> g(f.Lock);
    if (f.Path.empty()) {
        std::error_code ec;
        std::string tmpl =
            (std::filesystem::temp_directory_path(ec) / "tarvo-piano-roll-undo-XXXXXX").string();
        // mkdtemp replaces the X's in place, hence the writable buffer. On failure Path stays
        // empty, callers get an empty name and write no step, and the next call tries again.
        if (::mkdtemp(tmpl.data())) f.Path = tmpl;
    }
    return f.Path;
}

TuPianoRollPanel::TEditLock::TEditLock(const TuPianoRollPanel& P) : FM(P.Module()) {
    if (FM) FM->LockPatch();
}

TuPianoRollPanel::TEditLock::~TEditLock() {
    if (FM) FM->unLockPatch();
}

TuPianoRollPanel::TuPianoRollPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    SetShowHeader(false);
    // A pattern without a time signature counts in 4/4, as its text form does.
    MIDIfile.TimeSignatureNum = 4;
    MIDIfile.TimeSignatureDeno = 4;
    RecalcHeight();
    // Picks Subdivision from TimeSignatureDeno, so the 4/4 default has to be in place before this
    // call.
    SetNbDisplayedBeat(32);
    StartPosBeat = 0;
    StartPosLoop = 0;
    EndPosLoop = 8;
    CanBeSelected = 0;
    SetBackColor(Palette(clg3));
    SetRoundSize(0);
}

TuPianoRollPanel::~TuPianoRollPanel() {
    ForgetUndo();
}

void TuPianoRollPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg == MsgControl && WParam == idPianoRollStoreUndo) {
        doStoreForUndo();
        return;
    }
    TuModulePanel::CallBack(Sender, Msg, WParam, LParam);
}

void TuPianoRollPanel::DoOnResize() {
    TuModulePanel::DoOnResize();
    RecalcHeight();
    // The beat count is unchanged; the call recomputes the widths that depend on the panel's new
    // size.
    SetNbDisplayedBeat(FnbDisplayedBeat);
    uFullPaint();
}

// ---- View ----

void TuPianoRollPanel::RecalcHeight() {
    // Splits the height into ruler, rows and velocity lane. With H = 324 the lane gets trunc(64.8)
    // = 64, the rows 324 - 64 - 28 = 232 and the ruler the remaining 28; at a NoteHeight of 14
    // that shows 16 whole rows.
    const float H = GetHeight();
    PanelVeloHeight = std::trunc(0.2f * H);
    PianoRollHeight = std::max(H - PanelVeloHeight - 4 - 24, 0.0f);
    // Rows grow on a tall panel so that no more than about 127 of them are shown.
    NoteHeight = std::max(NoteHeight, PianoRollHeight / 127);
    NbDisplayedNote = NoteHeight > 0 ? int32_t(std::trunc(PianoRollHeight / NoteHeight)) : 0;
    RulerHeight = int32_t(std::trunc(H - PanelVeloHeight - PianoRollHeight));
    PianoRollBottom = std::max(H - PanelVeloHeight - 2, 0.0f);
}

void TuPianoRollPanel::SetNbDisplayedBeat(float nb) {
    FnbDisplayedBeat = std::max(nb, 1.0f);
    const float r = std::nearbyint(FnbDisplayedBeat);
    // The fewer beats are visible, the finer the grid: with a denominator of 4, up to 2 beats give
    // 16 lines per beat, up to 4 give 8, up to 8 give 4, up to 32 give 2.
    const int32_t d = std::max<int32_t>(MIDIfile.TimeSignatureDeno, 1);
    if (r <= 2)
        Subdivision = 4 * d;
    else if (r <= 4)
        Subdivision = 2 * d;
    else if (r <= 8)
        Subdivision = d;
    else if (r <= 32)
        Subdivision = 2;
    else
        Subdivision = 1;
    const float W = GetWidth();
    // Spacing of the bar numbers, either 1 or an even count; panels narrower than 700 get sparser
    // numbers. At 700 wide, 32 beats give 1 (a number on each bar) and 160 beats give 4.
    const float s = W > 0 ? std::max(700 / W, 1.0f) : 1.0f;
    const float c = std::max(std::nearbyint(s * FnbDisplayedBeat / 10 / 4), 1.0f);
    compteurCaptionMax = std::max(2 * int32_t(std::trunc(c / 2)), 1);
    PianoRollLeft = 50;
    PianoRollWidth = W - 50 - 2;
    PianoRollBeatWidth = PianoRollWidth / FnbDisplayedBeat;
}

void TuPianoRollPanel::setNoteBase(int32_t nb) {
    // Keeps the top whole row at note 127 or below: with 16 rows the base can go up to 112.
    NoteBase = std::max(std::min(nb, 128 - NbDisplayedNote), 0);
}

void TuPianoRollPanel::SetVZoom(float delta) {
    // The caller stores the old row count in OldNbDisplayedNote first; half the difference then
    // keeps the middle row in place. Going from 40 to 20 rows at base 36 gives base 46, and the
    // middle stays at note 56.
    NoteHeight = std::max(std::min(NoteHeight + delta, 36.0f), 6.0f);
    RecalcHeight();
    NoteBase =
        std::max(std::min(NoteBase + (OldNbDisplayedNote - NbDisplayedNote) / 2, 128 - NbDisplayedNote), 0);
}

void TuPianoRollPanel::HScroll(float X) {
    if (PianoRollWidth <= 0) return;
    // X is the whole drag since the press and is applied to the start saved then, so repeated
    // calls do not add up. The view moves in quarter beats: 33 pixels at 32 beats on 640 give
    // trunc(6.6) / 4 = 1.5 beats.
    StartPosBeat =
        std::max(StartPosBeatBase - std::trunc(4 * FnbDisplayedBeat * X / PianoRollWidth) / 4, 0.0f);
}

void TuPianoRollPanel::setCursorPos(float p) {
    p = std::max(p, 0.0f);
    CursorPos.store(p, std::memory_order_relaxed);
    if (Editor && Editor->ScrollOn()) {
        // Follows the cursor by pages: the view stays put until the cursor leaves it, then starts
        // at the cursor.
        const float start = StartPosBeat;
        if (p > start + FnbDisplayedBeat || p < start) StartPosBeat = p;
    }
    uCursorPaint();
}

float TuPianoRollPanel::QuantizePos(float P, float q) {
    // Zero steps means no grid and would divide by zero below. Otherwise the fraction of the beat
    // is rounded: with q = 4, 2.6 becomes 2.5 and 2.9 becomes 3.
    if (q == 0) return P;
    const float i = std::trunc(P);
    return i + std::nearbyint((P - i) * q) / q;
}

float TuPianoRollPanel::GetQuantize() const {
    return Editor ? Editor->GetQuantize() : 96;
}

void TuPianoRollPanel::setStartPosLoop(float p, bool AQuantized) {
    // A start nearer than 1/16 beat to the end, or beyond it, leaves the loop as it was; the
    // notice goes out in either case. setEndPosLoop mirrors this.
    if (EndPosLoop - p >= 0.0625f) {
        StartPosLoop = QuantizePos(p, AQuantized ? GetQuantize() : 0);
        if (GetVisible()) uFullPaint();
    }
    NotifyChanged();
}

void TuPianoRollPanel::setEndPosLoop(float p, bool AQuantized) {
    if (p - StartPosLoop >= 0.0625f) {
        EndPosLoop = QuantizePos(p, AQuantized ? GetQuantize() : 0);
        if (GetVisible()) uFullPaint();
    }
    NotifyChanged();
}

void TuPianoRollPanel::NotifyChanged() {
    doCallBackParent(idPianoRollContentChanged, 0, qtMain);
}

bool TuPianoRollPanel::DropFile(const std::string& AFileName) {
    if (!Editor || !uFileIsMIDI(AFileName)) return false;
    TuPianoRollMainPanel& ed = *Editor;
    int32_t n = ed.SelectedFile;
    if (!ed.IsEmptyFile(n)) n = std::min(n + 1, ed.NbMIDIFiles);
    ed.SetSelectedFile(n);
    ed.AddFile(n, AFileName);
    ed.SetCaptionFilename();
    return true;
}

// ---- Selection ----

void TuPianoRollPanel::UnSelectAll() {
    // Clears the flags alone; callers empty SelectedEvents themselves.
    for (TEventTokenDS& e : MIDIfile.EventsDS)
        e.selected = false;
}

void TuPianoRollPanel::ClearSelectedNotes(bool addMode) {
    if (addMode) return;
    SelectedEvents.clear();
    UnSelectAll();
}

int32_t TuPianoRollPanel::RetreiveSelection() {
    // The selected flags are the reference and SelectedEvents is an index list derived from them,
    // so this has to run after anything that may move events in the store.
    SelectedEvents.clear();
    for (size_t i = 0; i < MIDIfile.EventsDS.size(); ++i)
        if (MIDIfile.EventsDS[i].selected) SelectedEvents.push_back(int32_t(i));
    return int32_t(SelectedEvents.size());
}

void TuPianoRollPanel::SelectAll() {
    {
        TEditLock lock(*this);
        UnSelectAll();
        SelectedEvents.clear();
        for (size_t i = 0; i < MIDIfile.EventsDS.size(); ++i) {
            MIDIfile.EventsDS[i].selected = true;
            SelectedEvents.push_back(int32_t(i));
        }
    }
    uFullPaint();
    NotifyChanged();
}

void TuPianoRollPanel::CopySelection() {
    std::vector<TEventTokenDS>& clip = PianoRollClipboard();
    clip.clear();
    for (int32_t i : SelectedEvents)
        if (i >= 0 && size_t(i) < MIDIfile.EventsDS.size()) clip.push_back(MIDIfile.EventsDS[size_t(i)]);
    // Restarts the stepping of repeated pastes, see PasteSelection.
    PianoRollPasteCount() = 0;
    TraceToPanel(tarvo::Translate("trace_copy_clipboard"), false, tmTraceOnly);
}

void TuPianoRollPanel::PasteSelection() {
    const std::vector<TEventTokenDS>& clip = PianoRollClipboard();
    if (clip.empty()) {
        TraceWarning(tarvo::Translate("warning_clipboard_empty"));
        return;
    }
    StoreForUndo();
    {
        TEditLock lock(*this);
        SelectedEvents.clear();
        UnSelectAll();
        float m = FLT_MAX;
        for (const TEventTokenDS& t : clip)
            m = std::min(m, t.beat);
        const float cursor = CursorPos.load(std::memory_order_relaxed);
        const int32_t count = PianoRollPasteCount();
        for (const TEventTokenDS& t : clip) {
            float beat;
            int32_t note;
            // With the cursor away from the earliest copied event, the block moves so that this
            // event lands on the cursor: beats 4 and 5.5 with the cursor at 8 become 8 and 9.5.
            if (cursor - m != 0) {
                beat = cursor - m + t.beat;
                note = t.midi.Data1;
            } else {
                // With the cursor exactly on the earliest event, copies step away from the
                // original: note 60 at beat 4 is pasted at beat 5 as 60, then at beat 6 as 59. The
                // note stops at 0.
                beat = t.beat + float(count) + 1;
                note = std::max(int32_t(t.midi.Data1) - count, 0);
            }
            // Channel counts from 1 and is folded back into the status byte, so 0x90 on channel 3
            // gives 0x92; channel 0 is taken as 1.
            MIDIfile.addEventDS(beat, t.duration,
                                uint8_t(t.midi.Msg + std::max<int32_t>(t.midi.Channel, 1) - 1), uint8_t(note),
                                t.midi.Data2, 1, true);
        }
        ++PianoRollPasteCount();
        MIDIfile.DS2RT(true);
        RetreiveSelection();
    }
    NotifyChanged();
    TraceToPanel(tarvo::Translate("trace_paste_clipboard"), false, tmTraceOnly);
    uFullPaint();
}

void TuPianoRollPanel::DeleteSelection() {
    if (!SelectedEvents.empty()) StoreForUndo();
    {
        TEditLock lock(*this);
        // The indexes are used up before the purge, which may move events; the list is rebuilt
        // after it.
        for (int32_t i : SelectedEvents)
            MIDIfile.DeleteEvent(i);
        ClearSelectedNotes(false);
        MIDIfile.PurgeDeletedEvent();
        RetreiveSelection();
        MIDIfile.DS2RT(true);
    }
    // Tells MouseUp that the gesture changed something. Without it, deleting by double click would
    // lose its undo step on release.
    Modified = true;
    uFullPaint();
    NotifyChanged();
}

void TuPianoRollPanel::CutSelection() {
    CopySelection();
    // DeleteSelection sets Modified, so the earlier value is put back for the gesture in progress.
    const bool modified = Modified;
    DeleteSelection();
    Modified = modified;
}

void TuPianoRollPanel::ClearAll() {
    StoreForUndo();
    {
        TEditLock lock(*this);
        MIDIfile.clear();
        SelectedEvents.clear();
        MIDIfile.DS2RT(false);
    }
    uFullPaint();
    NotifyChanged();
}

void TuPianoRollPanel::ClearCurrentCC(int32_t CCstatus) {
    StoreForUndo();
    {
        TEditLock lock(*this);
        MIDIfile.DeleteCC(CCstatus);
    }
    uFullPaint();
}

// ---- Undo ----

namespace {
// What an undo did goes to the main window's information line for a while.
void UndoInfo(const char* AKey) {
    if (const auto& line = ModuleServices().InfoLine)
        line(tarvo::Translate(AKey), 3000, int32_t(clHintsBack));
}
} // namespace

void TuPianoRollPanel::StoreForUndo() {
    // A new store revives a pending step that InvalidateLastUndo had dropped.
    FUndoCancelled = false;
    {
        std::lock_guard<std::mutex> g(FUndoCopyLock);
        FUndoCopy.DuplicateFrom(MIDIfile);
    }
    // One posted step at a time: steps stored before it runs share the latest copy.
    if (FUndoPosted.exchange(true)) return;
    // With no message handler the flag is reset, otherwise later calls would wait for a step that
    // was not posted.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idPianoRollStoreUndo, 0, 0);
    else
        FUndoPosted.store(false);
}

void TuPianoRollPanel::RemoveUndoFile(size_t i) {
    // Clearing the name makes a repeated call for the same step do nothing; file errors are
    // ignored.
    if (i >= UnDoFileNameTab.size() || UnDoFileNameTab[i].empty()) return;
    std::error_code ec;
    std::filesystem::remove(UnDoFileNameTab[i], ec);
    UnDoFileNameTab[i].clear();
}

void TuPianoRollPanel::doStoreForUndo() {
    // Reset before the copy is read, so that a StoreForUndo arriving during the write posts a step
    // of its own.
    FUndoPosted.store(false);
    if (std::exchange(FUndoCancelled, false)) return;
    const std::string fn = NewUndoFileName();
    if (fn.empty()) return;
    ++UndoCount;
    // Steps are numbered from 1 and entry 0 stays empty. When the count goes from 3 to 4, files
    // from entry 4 on are deleted and the table is cut to 5 entries.
    for (size_t i = size_t(UndoCount); i < UnDoFileNameTab.size(); ++i)
        RemoveUndoFile(i);
    UnDoFileNameTab.resize(size_t(UndoCount) + 1);
    UnDoFileNameTab[size_t(UndoCount)] = fn;
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(fn, true);
    if (ini) {
        {
            std::lock_guard<std::mutex> g(FUndoCopyLock);
            FUndoCopy.SaveData(*ini, "UNDO");
        }
        const std::string sec = "PIANOROLL";
        ini->WriteFloat(sec, "STARTPOS", StartPosLoop);
        ini->WriteFloat(sec, "ENDPOS", EndPosLoop);
        FinalSaveData(std::move(ini), "PIANOROLL-UNDO", true);
    }
    // Beyond the count the oldest step goes, its file with it.
    if (UndoCount > PianoRollMaxUndoSteps) {
        RemoveUndoFile(1);
        UnDoFileNameTab.erase(UnDoFileNameTab.begin() + 1);
        --UndoCount;
    }
}

void TuPianoRollPanel::Undo() {
    if (UndoCount >= 1 && size_t(UndoCount) < UnDoFileNameTab.size() &&
        !UnDoFileNameTab[size_t(UndoCount)].empty()) {
        const std::string fn = UnDoFileNameTab[size_t(UndoCount)];
        std::unique_ptr<TuMemIniFile> ini = InitLoadData(fn, false);
        // The step is used up even if its file cannot be opened or read, so a bad file does not
        // block the older ones.
        --UndoCount;
        if (ini) {
            TEditLock lock(*this);
            try {
                MIDIfile.LoadData(*ini, "UNDO");
                const std::string sec = "PIANOROLL";
                StartPosLoop = float(ini->ReadFloat(sec, "STARTPOS", 0));
                EndPosLoop = float(ini->ReadFloat(sec, "ENDPOS", 4));
                UndoInfo("cmd_undo");
            } catch (const std::exception& e) {
                TraceError(ClassName() + ".Undo " + GetCaption() + ": " + e.what(), true);
            }
        }
        FinalLoadData(ini, false);
        RemoveUndoFile(size_t(UndoCount) + 1);
        RetreiveSelection();
    } else {
        UndoInfo("warning_cant_undo");
    }
    {
        TEditLock lock(*this);
        MIDIfile.PurgeDeletedEvent();
        MIDIfile.DS2RT(true);
    }
    NotifyChanged();
    uFullPaint();
}

void TuPianoRollPanel::InvalidateLastUndo() {
    // A step not written yet is the one to drop, not the one before it.
    if (FUndoPosted.load()) {
        // Consumed by doStoreForUndo when the posted message arrives; that call then writes
        // nothing.
        FUndoCancelled = true;
        return;
    }
    if (UndoCount > 0) {
        RemoveUndoFile(size_t(UndoCount));
        --UndoCount;
    }
}

void TuPianoRollPanel::ForgetUndo() {
    for (size_t i = 0; i < UnDoFileNameTab.size(); ++i)
        RemoveUndoFile(i);
    // Leaves the unused entry 0 in place, as the numbering from 1 expects.
    UnDoFileNameTab.assign(1, std::string());
    UndoCount = 0;
}

// ---- Saving ----

void TuPianoRollPanel::SaveData(TuMemIniFile& AIniFile, const std::string& name) {
    AIniFile.WriteFloat(name, "NOTEH", NoteHeight);
    AIniFile.WriteInteger(name, "NOTEBASE", NoteBase);
    AIniFile.WriteFloat(name, "NBDISPBEAT", FnbDisplayedBeat);
    AIniFile.WriteFloat(name, "STBEAT", StartPosBeat);
    AIniFile.WriteFloat(name, "LOOPST", StartPosLoop);
    AIniFile.WriteFloat(name, "LOOPEND", EndPosLoop);
    for (int32_t k = 1; k <= 8; ++k)
        AIniFile.WriteInteger(name, "CCNUM" + std::to_string(k), CCNumIndex[size_t(k)]);
    MIDIfile.SaveData(AIniFile, name);
}

void TuPianoRollPanel::LoadData(TuMemIniFile& AIniFile, const std::string& name) {
    TEditLock lock(*this);
    NoteHeight = float(AIniFile.ReadFloat(name, "NOTEH", 14));
    setNoteBase(int32_t(AIniFile.ReadInteger(name, "NOTEBASE", 36)));
    SetNbDisplayedBeat(float(AIniFile.ReadFloat(name, "NBDISPBEAT", 32)));
    StartPosBeat = float(AIniFile.ReadFloat(name, "STBEAT", 0));
    // Written directly, because the setters compare each edge with the other and could refuse a
    // loaded loop while the old one is still in place.
    EndPosLoop = float(AIniFile.ReadFloat(name, "LOOPEND", 16));
    StartPosLoop = float(AIniFile.ReadFloat(name, "LOOPST", 0));
    RecalcHeight();
    for (int32_t k = 1; k <= 8; ++k)
        CCNumIndex[size_t(k)] =
            std::clamp<int32_t>(int32_t(AIniFile.ReadInteger(name, "CCNUM" + std::to_string(k), 0)), 0, 128);
    MIDIfile.LoadData(AIniFile, name);
    // A zero in either half of the signature becomes 4, the same default as in the constructor.
    if (MIDIfile.TimeSignatureNum == 0) MIDIfile.TimeSignatureNum = 4;
    if (MIDIfile.TimeSignatureDeno == 0) MIDIfile.TimeSignatureDeno = 4;
    SelectedEvents.clear();
    RetreiveSelection();
}

} // namespace tarvo
