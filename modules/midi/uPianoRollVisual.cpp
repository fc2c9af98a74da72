// TPianoRollPanelVisual: a pattern panel on screen. It paints the keyboard
// strip, the beat grid with bar numbers, the loop bar, the notes and control
// events, the velocity lane and the play cursor, and turns mouse gestures into
// edits: create and delete by double click, select (click, Ctrl, rubber band
// with Shift), move with snap, resize at either end, velocities and values in
// the lower lane, controller-lane points, loop moves, scrolls and zooms.
// Main thread only; every edit of the store holds the module's patch lock.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "controls/standard/uSwitch.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uHintManager.h"
#include "controls/visual/uPanelVisual.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uMIDIText.h"
#include "modules/midi/pgPianoRoll.h"
#include "modules/midi/uPianoRollMainPanel.h"
#include "modules/midi/uPianoRollPanel.h"

namespace tarvo {

namespace {

// What the pointer is on, then what the drag does. Hovering in MouseMove sets the state, MouseDown
// acts on it, and further moves dispatch on it. A press turns ssNote into ssNoteMove, and Shift
// during that drag turns it into ssFastVelocity.
enum TSelectionState : int32_t {
    ssNone = 0,
    ssNoteRange,
    ssVelocity,
    ssNote,
    ssNoteMove,
    ssNoteResizeL,
    ssNoteResizeR,
    ssLoopSelect,
    ssLoopSelectL,
    ssLoopSelectR,
    ssFastVelocity,
    ssHScroll,
    ssNoteSelect
};

// Caps the alpha rather than setting it: 0xFF102030 with a limit of 0x33 gives 0x33102030, while a
// colour already fainter than the limit keeps its own alpha.
TAlphaColor AlphaAtMost(TAlphaColor C, uint32_t A) {
    return (C & 0x00FFFFFFu) | (std::min<uint32_t>(C >> 24, A) << 24);
}

const char* const NoteNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};

} // namespace

// LeftDown divides MouseMove into hovering, which chooses SelectionState, and dragging, which
// carries it out. The loop handles are hit-tested against rectangles that PaintToCanvas computes,
// so hovering relies on the last paint.
class TPianoRollPanelVisual : public TuPanelVisual {
  public:
    explicit TPianoRollPanelVisual(TuPianoRollPanel& APanel) : TuPanelVisual(APanel), P(&APanel) {}

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void PaintToCanvas(TCanvas& Canvas) override;
    void doZoomPlus(float AFactor) override;
    void doZoomMoins(float AFactor) override;
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override {
        std::string fn;
        if (GetDragObjectFileName(Data, fn) && uFileIsMIDI(fn)) {
            DragHintKey("draghint_open_midi_file");
            return true;
        }
        return TuPanelVisual::doAcceptDragOver(Sender, Data, Point);
    }
    void DragDrop(const TDragObject& Data, const TPointF& Point) override {
        std::string fn;
        // A refused file goes on to the base class, like any other dragged object.
        if (GetDragObjectFileName(Data, fn) && P->DropFile(fn)) return;
        TuPanelVisual::DragDrop(Data, Point);
    }

  private:
    TuPianoRollPanel* P;
    int32_t SelectionState = ssNone;
    bool LeftDown = false;
    // IniSelectPosX and IniSelectPosY start at the press point, but moves, resizes and fast
    // velocity advance them by what they have already applied. CurrSelectPosX and CurrSelectPosY
    // hold the latest pointer position.
    float IniSelectNoteRange = 0, CurrSelectPosY = 0, CurrSelectPosX = 0, IniSelectPosY = 0,
          IniSelectPosX = 0;
    // The first two are the loop edges in beats at the press; the other two are its edges in
    // pixels at the last paint, not clipped to the view.
    float IniSelectStartPos = 0, IniSelectEndPos = 0, LoopSelectLeftPos = 0, LoopSelectRightPos = 0;
    // Updated while hovering only; the zoom methods use it to choose between rows and beats.
    float LatestMouseMoveXpos = 0;
    TRectF SelectorPosLeftRect{}, SelectorPosRightRect{}, StartPosLeftRect{}, EndPosRightRect{};
    std::string VeloValueStr;
    float VeloValuePosX = 0, VeloValuePosY = 0;
    int32_t CurrentMoseOverNote = -1;

    TuPianoRollMainPanel* Ed() const { return P->Editor; }
    // 0 edits notes, 1 edits the other events shown in the grid, and 2 or more edits the
    // controller lane whose events carry that same number as status. Without an editor it is 0.
    int32_t Mode() const { return Ed() ? Ed()->EditMode() : 0; }
    bool LaneMode() const { return Mode() >= 2; }
    // 0 lets every channel through; other values are compared with the event's channel, which
    // counts from 1.
    int32_t Filter() const { return Ed() ? Ed()->ChannelFilter.load() : 0; }
    float Q() const { return P->GetQuantize(); }
    float H() const { return P->GetHeight(); }
    bool PassesFilter(const TEventTokenDS& t) const { return Filter() == 0 || t.midi.Channel == Filter(); }

    // ---- conversions ----
    float XtoBeatNoQuantize(float X) const {
        // With the grid starting at 50, 640 wide, showing 32 beats from beat 8, X = 210 gives 160
        // * 32 / 640 + 8 = 16. A grid without width yields the first visible beat instead of
        // dividing by zero.
        return P->PianoRollWidth > 0
                   ? (X - P->PianoRollLeft) * P->FnbDisplayedBeat / P->PianoRollWidth + P->StartPosBeat
                   : P->StartPosBeat;
    }
    float XtoBeat(float X, float q) const { return TuPianoRollPanel::QuantizePos(XtoBeatNoQuantize(X), q); }
    float BeatSingleToXpos(float b) const {
        // Clamped to 0 on the left, not to the grid's edge, so an event scrolled out to the left
        // still gives a position below PianoRollLeft and drawMIDIEvent can leave it out.
        return std::max(
            std::min((b - P->StartPosBeat) * P->PianoRollWidth / P->FnbDisplayedBeat + P->PianoRollLeft,
                     P->PianoRollLeft + P->PianoRollWidth),
            0.0f);
    }
    int32_t YtoNote(float Y) const {
        // Rows count upward from the bottom: with the bottom at 258, rows of 14 and base 36, Y =
        // 240 gives note 37. The range includes the partly visible row above the whole ones, so
        // the result can reach 128 when scrolled to the top; createNote clamps it.
        const int32_t n = int32_t(std::trunc((P->PianoRollBottom - Y) / P->NoteHeight)) + P->NoteBase;
        return std::clamp(n, P->NoteBase, P->NoteBase + P->NbDisplayedNote);
    }
    // The beats covered by 6 pixels, the minimum width events are drawn with, so that very short
    // events can be hit across their whole drawn block.
    float MinWidthBeats() const { return XtoBeatNoQuantize(P->PianoRollLeft + 6) - P->StartPosBeat; }

    // Does nothing unless the editor's Monitor switch is on and the module is a piano roll.
    // MouseUp passes -1 to end what a press began.
    void Audition(int32_t n) {
        if (!Ed() || !Ed()->Monitor || Ed()->Monitor->EVT->GetValue() == 0) return;
        if (auto* m = dynamic_cast<TpgMIDI_Piano_Roll*>(P->Module())) m->CallBackPlaynote(n);
    }

    // ---- hit tests and edits ----
    void getNoteSelection(float X, float Y);
    // Adds the events touching the rectangle to the selection and returns true if at least one was
    // newly selected. With addMode and without range it toggles: a touched event that is already
    // selected is taken out.
    bool SelectNotes(float L, float T, float R, float B, bool addMode, bool range);
    // Returns a position in SelectedEvents, not in the store, or -1 when the point is on no
    // selected event.
    int32_t GetClickedIdx(float L, float T);
    bool IsSelected(float L, float T) { return GetClickedIdx(L, T) != -1; }
    // Also a position in SelectedEvents. The event found is the anchor that snaps to the grid when
    // a selection is moved or resized.
    int32_t GetFirstSelectedIdx() const;
    // With TestMode it changes nothing and reports whether the whole selection can make the move.
    // Without it the move is carried out and InitX and InitY advance by the part that was used.
    bool MoveSelection(float& InitX, float& InitY, float X, float Y, bool TestMode);
    void MoveSelectionLR(float& InitX, float X, int32_t sel);
    void changeVelocity(float X, uint8_t velo);
    void IncreaseVelocitySelection(float Y);
    void createNote(float stBeat, float endBeat, int32_t note, bool StoreUndo);
    void SetVeloValue(int32_t velo, float X, float Y);

    // ---- painting ----
    void DrawBackground(TCanvas& C);
    void drawMIDIEvents(TCanvas& C);
    void drawMIDIEvent(TCanvas& C, const TEventTokenDS& tok, TAlphaColor colorMIDI, TAlphaColor colorCC);
    void drawLoopSection(TCanvas& C);
    void drawVeloValue(TCanvas& C);
    void drawCursor(TCanvas& C);
};

void TuPianoRollPanel::TestAndCreateCtrl() {
    // A visual that already exists is kept.
    if (ControlVisual() || !GetVisualFactory()) return; // headless: no visual
    AdoptControlVisual(new TPianoRollPanelVisual(*this));
}

// ---- hover ----

void TPianoRollPanelVisual::getNoteSelection(float X, float Y) {
    SelectionState = ssNone;
    SetDragHintText(this, std::string(), false);
    const int32_t note = YtoNote(Y);
    const int32_t mode = Mode();
    for (const TEventTokenDS& t : P->MIDIfile.EventsDS) {
        // Events recorded but not yet committed (255) react to hovering too, although SelectNotes
        // takes status 1 alone.
        if (t.midi.Data1 != note || (t.status != 1 && t.status != 255) || !PassesFilter(t)) continue;
        const bool on = t.midi.Msg == 0x90;
        if ((mode == 0 && !on) || (mode == 1 && on) || mode >= 2) continue;
        const float x1 = BeatSingleToXpos(t.beat);
        // The 6-pixel minimum keeps the end zones apart: a note drawn from 100 to 106 resizes on
        // the left at 98 to 102 and on the right at 104 to 108, and can still be moved in between.
        const float x2 = std::max(BeatSingleToXpos(t.beat + t.duration), x1 + 6);
        if (on && std::fabs(X - x1) <= 2)
            SelectionState = ssNoteResizeL;
        else if (on && std::fabs(X - x2) <= 2)
            SelectionState = ssNoteResizeR;
        else if (x1 <= X && X <= x2) {
            SelectionState = ssNote;
            SetDragHintText(this, NoteNumberToText(t.midi.Data1), false);
        } else
            continue;
        // The first match in store order wins when events overlap.
        return;
    }
    ShowDragHint(P); // no text: hidden
}

void TPianoRollPanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    TuPanelVisual::MouseMove(Shift, X, Y);
    const float L = P->PianoRollLeft, W = P->PianoRollWidth;
    if (!LeftDown) {
        LatestMouseMoveXpos = X;
        const TPointF pt{X, Y};
        // The order matters here: the loop handles lie inside the loop bar, and the bar lies
        // inside the ruler, so the smaller target has to be tested first or it could not be
        // reached.
        if (X < 50)
            SelectionState = ssNoteRange;
        else if (SelectorPosRightRect.Contains(pt))
            SelectionState = ssLoopSelectR;
        else if (SelectorPosLeftRect.Contains(pt))
            SelectionState = ssLoopSelectL;
        else if (Y > 2 && Y < 14 && LoopSelectLeftPos < X && X < LoopSelectRightPos)
            SelectionState = ssLoopSelect;
        else if (Y > 2 && Y < P->RulerHeight)
            SelectionState = ssHScroll;
        else if (L <= X && X <= L + W && P->RulerHeight <= Y && Y <= P->PianoRollBottom) {
            CurrentMoseOverNote = YtoNote(Y);
            // Leaves ssNone when no event is hit; within the grid that becomes ssNoteSelect, the
            // state for empty space.
            getNoteSelection(X, Y);
            if (SelectionState != ssNoteResizeL && SelectionState != ssNoteResizeR &&
                SelectionState != ssNote)
                SelectionState = ssNoteSelect;
            // Repaints on each hover move in the grid because the key under the pointer is
            // highlighted.
            P->uFullPaint();
        } else if (L <= X && X <= L + W && Y >= P->PianoRollBottom)
            SelectionState = ssVelocity;
        else
            SelectionState = ssNone;
        SetCursor(SelectionState == ssNoteResizeL || SelectionState == ssNoteResizeR ||
                          SelectionState == ssLoopSelectL || SelectionState == ssLoopSelectR
                      ? TCursor::crSizeWE
                  : SelectionState == ssLoopSelect                          ? TCursor::crSizeAll
                  : SelectionState == ssHScroll || SelectionState == ssNote ? TCursor::crHandPoint
                                                                            : TCursor::crDefault);
        return;
    }
    const bool shift = TarvoSettings.ShiftPressed.IsOn() || (Shift & ssShift);
    // One way for the rest of the drag: letting go of Shift does not return to moving.
    if (SelectionState == ssNoteMove && shift) SelectionState = ssFastVelocity;
    CurrSelectPosY = Y;
    CurrSelectPosX = X;
    // Scrolls the rows with the pointer, counted from the base saved at the press. From base 36,
    // dragging 30 pixels down with rows of 14 gives trunc(38.14) = 38.
    auto noteBaseRule = [&] {
        P->setNoteBase(int32_t(std::trunc((Y - IniSelectPosY) / P->NoteHeight + IniSelectNoteRange)));
    };
    switch (SelectionState) {
    case ssNoteRange:
        noteBaseRule();
        break;
    case ssHScroll:
        // Beyond 4 pixels sideways the drag scrolls beats. Moving the vertical start along to Y
        // makes the row rule below return the saved base, so the rows hold still.
        if (std::fabs(X - IniSelectPosX) > 4) {
            P->HScroll(X - IniSelectPosX);
            IniSelectPosY = Y;
        }
        noteBaseRule();
        break;
    case ssNoteSelect:
        if (shift) {
            const bool ctrl = TarvoSettings.CtrlPressed.IsOn() || (Shift & ssCtrl);
            // The band is evaluated afresh from the press point on each move. Without Ctrl the
            // selection is emptied first, so events that the band no longer touches drop out
            // again.
            P->ClearSelectedNotes(ctrl);
            SelectNotes(IniSelectPosX, IniSelectPosY, X, Y, ctrl, true);
        } else {
            if (std::fabs(X - IniSelectPosX) > 4) P->HScroll(X - IniSelectPosX);
            noteBaseRule();
        }
        break;
    case ssVelocity: {
        // Height in the lane scaled to 0..127: 32 pixels above the bottom of a 64-pixel lane gives
        // trunc(63.5) = 63. Pointer positions outside the lane are clamped.
        const int32_t v = P->PanelVeloHeight > 0
                              ? std::clamp(int32_t(std::trunc((H() - Y) * 127 / P->PanelVeloHeight)), 0, 127)
                              : 0;
        changeVelocity(X, uint8_t(v));
        SetVeloValue(v, X, std::max(std::min(Y, H()), P->PanelVeloHeight) - 14 - 2);
        break;
    }
    case ssFastVelocity:
        IncreaseVelocitySelection(Y);
        break;
    case ssNoteMove:
        // A trial run comes first, so the selection moves as a whole or not at all. Otherwise a
        // chord at the edge of the range would be squeezed together.
        if (MoveSelection(IniSelectPosX, IniSelectPosY, X, Y, true))
            MoveSelection(IniSelectPosX, IniSelectPosY, X, Y, false);
        break;
    case ssNoteResizeL:
    case ssNoteResizeR:
        MoveSelectionLR(IniSelectPosX, X, SelectionState);
        break;
    case ssLoopSelect: {
        // The distance is taken from the press point and added to the edges saved there, so
        // rounding does not build up over the drag. A move that would start the loop before beat 0
        // is skipped.
        const float d = XtoBeat(X, 4) - XtoBeat(IniSelectPosX, std::min(Q(), 4.0f));
        if (IniSelectStartPos + d >= 0) {
            TuPianoRollPanel::TEditLock lock(*P);
            P->setEndPosLoop(IniSelectEndPos + d, true);
            P->setStartPosLoop(IniSelectStartPos + d, true);
        }
        break;
    }
    case ssLoopSelectL:
    case ssLoopSelectR: {
        const float b = XtoBeat(X, std::min(Q(), 8.0f));
        const float s = P->StartPosBeat, nb = P->FnbDisplayedBeat;
        TuPianoRollPanel::TEditLock lock(*P);
        // A dragged edge must stay on its own side of the other edge and within the visible beats;
        // elsewhere the loop keeps its last position.
        if (SelectionState == ssLoopSelectL && b < P->EndPosLoop && s <= b && b <= s + nb)
            P->setStartPosLoop(b, true);
        if (SelectionState == ssLoopSelectR && b > P->StartPosLoop && s <= b && b <= s + nb)
            P->setEndPosLoop(b, true);
        break;
    }
    default:
        break;
    }
    P->uFullPaint();
}

// ---- press and release ----

void TPianoRollPanelVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TuPanelVisual::MouseDown(Button, Shift, X, Y);
    if (Button != TMouseButton::mbLeft) return;
    // LeftDown stays false here, so later moves are treated as hovering and edit nothing.
    if (Ed() && !Ed()->GetEditEnabled()) return;
    {
        TuPianoRollPanel::TEditLock lock(*P);
        P->MIDIfile.DS2RT(true);
        // The gesture works on indexes, so they are read afresh from the flags before it begins.
        P->RetreiveSelection();
    }
    IniSelectPosX = CurrSelectPosX = X;
    IniSelectPosY = CurrSelectPosY = Y;
    LeftDown = true;
    const bool ctrl = (Shift & ssCtrl) != 0, shift = (Shift & ssShift) != 0;
    if (Shift & ssDouble) {
        if (SelectionState == ssNone || SelectionState == ssNoteSelect) {
            P->StartPosBeatBase = P->StartPosBeat;
            // The note starts on the quantize grid and takes the length of the note last selected
            // or resized.
            const float b = XtoBeat(X, Q());
            createNote(b, b + P->LastNoteDuration, YtoNote(Y), true);
            TuPianoRollPanel::TEditLock lock(*P);
            P->ClearSelectedNotes(false);
            // Selects the new note by hit-testing a narrow strip at its left edge, on the row that
            // was clicked.
            const float x = BeatSingleToXpos(b);
            SelectNotes(x, Y, x + 1, Y, false, false);
        } else if (SelectionState == ssNote || SelectionState == ssNoteMove) {
            // ssNoteMove is accepted as well because the first press of the double click has
            // already turned ssNote into it.
            P->DeleteSelection();
        }
        return;
    }
    switch (SelectionState) {
    case ssNoteRange:
        IniSelectNoteRange = float(P->NoteBase);
        Audition(YtoNote(Y));
        break;
    case ssVelocity:
    case ssFastVelocity:
        // The undo copy is taken before the first change. If Modified is still false at the
        // release, MouseUp drops that step again.
        P->Modified = false;
        P->StoreForUndo();
        break;
    case ssNote: {
        TuPianoRollPanel::TEditLock lock(*P);
        // Pressing an event that is already selected keeps the group, so the whole group can be
        // dragged. On an unselected one the old selection goes, unless Ctrl is held.
        if (!IsSelected(X, Y)) P->ClearSelectedNotes(ctrl);
        SelectNotes(IniSelectPosX, IniSelectPosY, X, Y, ctrl, false);
        SelectionState = ssNoteMove;
        P->Modified = false;
        P->StoreForUndo();
        break;
    }
    case ssNoteResizeL:
    case ssNoteResizeR: {
        P->Modified = false;
        P->StoreForUndo();
        TuPianoRollPanel::TEditLock lock(*P);
        if (!IsSelected(X, Y)) P->ClearSelectedNotes(ctrl);
        // range is true here, unlike for a move, so pressing the edge of a selected note with Ctrl
        // does not deselect it.
        SelectNotes(IniSelectPosX, IniSelectPosY, X, Y, ctrl, true);
        break;
    }
    case ssLoopSelect:
        IniSelectEndPos = P->EndPosLoop;
        IniSelectStartPos = P->StartPosLoop;
        break;
    case ssHScroll:
        // The values at the press are the base that HScroll and the row rule measure the drag
        // from.
        P->StartPosBeatBase = P->StartPosBeat;
        P->nbDisplayedBeatBase = P->FnbDisplayedBeat;
        P->setCursorPos(XtoBeat(X, Q()));
        IniSelectNoteRange = float(P->NoteBase);
        Audition(YtoNote(Y));
        break;
    case ssNoteSelect: {
        P->StartPosBeatBase = P->StartPosBeat;
        bool hit;
        {
            TuPianoRollPanel::TEditLock lock(*P);
            // Pressing empty space does not clear the selection; that happens in a Shift drag
            // without Ctrl.
            hit = SelectNotes(IniSelectPosX, IniSelectPosY, X, Y, ctrl, true);
        }
        if (!hit && !shift) P->nbDisplayedBeatBase = P->FnbDisplayedBeat;
        IniSelectNoteRange = float(P->NoteBase);
        if ((!hit && !shift) || P->SelectedEvents.empty()) Audition(YtoNote(Y));
        break;
    }
    default:
        break;
    }
}

void TPianoRollPanelVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    // Hides the value label first, so it goes away even when one of the returns below is taken.
    SetVeloValue(-1, 0, 0);
    if (TouchProtectUp()) return;
    TuPanelVisual::MouseUp(Button, Shift, X, Y);
    const bool wasDown = LeftDown;
    LeftDown = false;
    if (!wasDown) return;
    // A click that changed nothing must not leave an undo step. ssNote need not be listed, since
    // the press has turned it into ssNoteMove.
    if (!P->Modified &&
        (SelectionState == ssNoteMove || SelectionState == ssVelocity || SelectionState == ssFastVelocity ||
         SelectionState == ssNoteResizeL || SelectionState == ssNoteResizeR))
        P->InvalidateLastUndo();
    {
        // The drag itself does not call DS2RT; it runs once here at the end, and the indexes are
        // then read again from the flags.
        TuPianoRollPanel::TEditLock lock(*P);
        P->MIDIfile.DS2RT(true);
        P->RetreiveSelection();
    }
    SetCursor(TCursor::crDefault);
    Audition(-1);
    P->NotifyChanged();
    P->uFullPaint();
}

// ---- selection ----

bool TPianoRollPanelVisual::SelectNotes(float L, float T, float R, float B, bool addMode, bool range) {
    if (LaneMode()) return false;
    // The corners may come in any order, as a band can be drawn in all directions; the area is
    // then clipped to the grid.
    if (L > R) std::swap(L, R);
    if (T > B) std::swap(T, B);
    L = std::max(L, P->PianoRollLeft);
    T = std::max(T, float(P->RulerHeight));
    B = std::min(B, P->PianoRollBottom);
    const int32_t n0 = YtoNote(B), n1 = YtoNote(T);
    // Two pixels of tolerance on both sides make a plain click wide enough to hit thin events.
    const float bL = XtoBeatNoQuantize(L - 2), bR = XtoBeatNoQuantize(R + 2), m = MinWidthBeats();
    const int32_t mode = Mode();
    bool any = false;
    for (size_t i = 0; i < P->MIDIfile.EventsDS.size(); ++i) {
        TEventTokenDS& t = P->MIDIfile.EventsDS[i];
        if (t.midi.Data1 < n0 || t.midi.Data1 > n1 || t.midi.Msg == 0x80 || t.status != 1) continue;
        const float e = std::max(t.beat + m, t.beat + t.duration);
        // An event is touched when its start or its end lies in the range, or when it spans either
        // edge of the range; the last case catches long notes around a small band.
        const bool hit = (bL <= t.beat && t.beat <= bR) || (bL <= e && e <= bR) ||
                         (t.beat <= bL && bL <= e) || (t.beat <= bR && bR <= e);
        if (!hit) continue;
        // Skipping events that are already selected keeps an index from entering SelectedEvents
        // twice.
        if (t.selected || !PassesFilter(t)) {
            if (addMode && !range) {
                t.selected = false;
                auto& s = P->SelectedEvents;
                s.erase(std::remove(s.begin(), s.end(), int32_t(i)), s.end());
            }
            continue;
        }
        // Mode 0 takes notes and other events alike, while mode 1 leaves the notes out.
        if (mode == 0 || (mode == 1 && t.midi.Msg != 0x90)) {
            t.selected = true;
            P->SelectedEvents.push_back(int32_t(i));
            any = true;
            // The next note created by double click gets this length.
            if (t.duration > 0) P->LastNoteDuration = t.duration;
        }
    }
    P->uFullPaint();
    return any;
}

int32_t TPianoRollPanelVisual::GetClickedIdx(float L, float T) {
    // Refreshes the list first, so the returned position fits the current flags.
    P->RetreiveSelection();
    const int32_t note = YtoNote(std::max(T, float(P->RulerHeight)));
    const float x = std::max(L, P->PianoRollLeft);
    const float bL = XtoBeatNoQuantize(x - 2), bR = XtoBeatNoQuantize(x + 2), m = MinWidthBeats();
    for (size_t k = 0; k < P->SelectedEvents.size(); ++k) {
        const int32_t i = P->SelectedEvents[k];
        if (i < 0 || size_t(i) >= P->MIDIfile.EventsDS.size()) continue;
        const TEventTokenDS& t = P->MIDIfile.EventsDS[size_t(i)];
        if (t.midi.Data1 != note || t.midi.Msg == 0x80 || t.status != 1) continue;
        const float e = std::max(t.beat + m, t.beat + t.duration);
        if ((bL <= t.beat && t.beat <= bR) || (bL <= e && e <= bR) || (t.beat <= bL && bL <= e)) {
            if (t.duration > 0) P->LastNoteDuration = t.duration;
            return int32_t(k);
        }
    }
    return -1;
}

int32_t TPianoRollPanelVisual::GetFirstSelectedIdx() const {
    if (P->SelectedEvents.empty()) return -1;
    // Starts from the first entry whatever its kind. Later entries replace it only if they are
    // notes with an earlier beat, so a selection without notes uses its first entry as anchor.
    int32_t best = 0;
    float bestBeat = P->MIDIfile.EventsDS[size_t(P->SelectedEvents[0])].beat;
    for (size_t k = 1; k < P->SelectedEvents.size(); ++k) {
        const TEventTokenDS& t = P->MIDIfile.EventsDS[size_t(P->SelectedEvents[k])];
        if (t.midi.Msg == 0x90 && t.beat < bestBeat) {
            best = int32_t(k);
            bestBeat = t.beat;
        }
    }
    return best;
}

// ---- moves and sizes ----

bool TPianoRollPanelVisual::MoveSelection(float& InitX, float& InitY, float X, float Y, bool TestMode) {
    // Alt locks the beat, leaving a purely vertical move.
    if (TarvoSettings.AltPressed.IsOn()) X = InitX;
    if (X == InitX && Y == InitY) return true;
    TuPianoRollPanel::TEditLock lock(*P);
    const int32_t f = GetFirstSelectedIdx();
    if (f < 0) return false;
    // A copy, because the loop below changes the event itself while the anchor's old beat and note
    // are still needed.
    const TEventTokenDS F = P->MIDIfile.EventsDS[size_t(P->SelectedEvents[size_t(f)])];
    const float k = float(std::max(P->MIDIfile.TicksPerQuarter, 1));
    // The pixel distance is converted as if it began at the grid's left edge, rounded to the
    // file's ticks. The anchor alone is then snapped and the others take the same shift, so
    // spacing is kept: an anchor at 2 dragged by 0.4 with 4 steps snaps to 2.5, and a note at 3.1
    // goes to 3.6.
    const float dragged = XtoBeat(X + P->PianoRollLeft - InitX, k) - P->StartPosBeat;
    const float o = F.beat + dragged;
    const float shift = TuPianoRollPanel::QuantizePos(o, Q()) - F.beat;
    const int32_t dn = int32_t(std::trunc((Y - InitY) / P->NoteHeight));
    if (!TestMode) {
        // Whole rows are consumed and the rest is kept for the next move: 30 pixels with rows of
        // 14 move 2 rows and advance InitY by 28.
        if (dn != 0) InitY += float(dn) * P->NoteHeight;
        // Keeps the part of the drag that snapping left over. After 0.4 beats became 0.5, InitX
        // lies 0.1 beat ahead of the pointer, so holding the pointer still does not shift the
        // notes again.
        if (shift != 0) InitX = X - std::trunc((dragged - shift) * P->PianoRollWidth / P->FnbDisplayedBeat);
    }
    if (shift == 0 && dn == 0) return true;
    if (dn != 0 && !TestMode) Audition(F.midi.Data1 - dn);
    for (int32_t i : P->SelectedEvents) {
        TEventTokenDS& t = P->MIDIfile.EventsDS[size_t(i)];
        if (shift != 0) {
            // A single event that would start before beat 0 refuses the move for the whole
            // selection; the note range 0..127 is checked the same way below.
            if (TestMode && t.beat + shift < 0) return false;
            if (!TestMode) {
                t.beat += shift;
                P->Modified = true;
            }
        }
        if (dn != 0) {
            const int32_t n = int32_t(t.midi.Data1) - dn;
            if (TestMode && (n < 0 || n > 127)) return false;
            if (!TestMode) {
                t.midi.Data1 = uint8_t(std::clamp(n, 0, 127));
                P->Modified = true;
                SetDragHintText(this, NoteNumberToText(t.midi.Data1), false);
                ShowDragHint(P);
            }
        }
    }
    if (!TestMode) {
        P->uFullPaint();
        P->NotifyChanged();
    }
    return true;
}

void TPianoRollPanelVisual::MoveSelectionLR(float& InitX, float X, int32_t sel) {
    TuPianoRollPanel::TEditLock lock(*P);
    const int32_t f = GetFirstSelectedIdx();
    if (f < 0) return;
    // A reference, unlike in MoveSelection: after the loop F.duration is the anchor's new length.
    // Its old beat is kept in fBeat because the loop may change it.
    TEventTokenDS& F = P->MIDIfile.EventsDS[size_t(P->SelectedEvents[size_t(f)])];
    const float k = float(std::max(P->MIDIfile.TicksPerQuarter, 1));
    const float dragged = XtoBeat(X + P->PianoRollLeft - InitX, k) - P->StartPosBeat;
    const float o = F.beat + dragged;
    const float q = Q();
    const float d = TuPianoRollPanel::QuantizePos(o, q) - F.beat;
    const bool left = sel == ssNoteResizeL;
    // A note that starts at beat 0 cannot be extended further to the left.
    if (left && F.beat == 0 && d < 0) return;
    if (d != 0) InitX = X - (dragged - d) * P->PianoRollWidth / P->FnbDisplayedBeat;
    // A single note has its new length snapped: length 1 dragged right by 0.3 with 4 steps becomes
    // 1.25. In a group the same change goes to each note, so their differences in length remain.
    const bool single = P->SelectedEvents.size() == 1;
    const float fBeat = F.beat;
    for (int32_t i : P->SelectedEvents) {
        TEventTokenDS& t = P->MIDIfile.EventsDS[size_t(i)];
        if (t.midi.Msg != 0x90) continue;
        if (left) {
            const float nd =
                single ? TuPianoRollPanel::QuantizePos(t.duration + fBeat - o, q) : t.duration - d;
            // A note that would shrink to nothing keeps its size while the others in the group
            // still change.
            if (nd > 0) {
                // The start moves by d and the length shrinks by as much, so the right end stays
                // in place: beat 2 with length 1 and d = 0.25 becomes beat 2.25 with length 0.75.
                t.beat = std::max(t.beat + d, 0.0f);
                t.duration = nd;
                P->Modified = true;
            }
        } else {
            const float nd =
                single ? TuPianoRollPanel::QuantizePos(t.duration + o - fBeat, q) : t.duration + d;
            if (nd > 0) {
                t.duration = nd;
                P->Modified = true;
            }
        }
    }
    P->LastNoteDuration = F.duration;
    P->uFullPaint();
}

// ---- velocities and values ----

void TPianoRollPanelVisual::changeVelocity(float X, uint8_t velo) {
    // In MIDI a note-on with velocity 0 counts as a note-off, so 1 is the lowest value written.
    if (velo == 0) velo = 1;
    TuPianoRollPanel::TEditLock lock(*P);
    const int32_t mode = Mode();
    for (TEventTokenDS& t : P->MIDIfile.EventsDS) {
        const float x = BeatSingleToXpos(t.beat);
        // The bars are drawn 4 pixels wide from x; 2 more on either side make them easier to hit.
        // Events starting close together are changed together.
        if (!(x - 2 <= X && X < x + 4 + 2)) continue;
        bool editable;
        if (mode >= 2)
            editable = t.status == mode;
        else
            editable = t.status != 0 && t.midi.Data1 >= P->NoteBase &&
                       t.midi.Data1 < P->NoteBase + P->NbDisplayedNote && PassesFilter(t) &&
                       ((mode == 0 && t.midi.Msg == 0x90) || (mode == 1 && t.midi.Msg != 0x90));
        if (editable) {
            t.midi.Data2 = velo;
            P->Modified = true;
        }
    }
    // In a lane each call also adds a point at the pointer, unsnapped, with the lane number as its
    // status. Dragging across the lane thus draws a curve of points.
    if (mode >= 2) {
        P->MIDIfile.addEventDS(XtoBeatNoQuantize(X), 0, uint8_t(0xB0 + std::max(Filter() - 1, 0)), 0, velo,
                               mode, false);
        P->Modified = true;
    }
}

void TPianoRollPanelVisual::IncreaseVelocitySelection(float Y) {
    int32_t last = -1;
    {
        TuPianoRollPanel::TEditLock lock(*P);
        for (int32_t i : P->SelectedEvents) {
            TEventTokenDS& t = P->MIDIfile.EventsDS[size_t(i)];
            // One step per pixel since the last move: from 200 up to 190 raises 100 to 110. Each
            // event is clamped by itself, so differences are lost once values reach 0 or 127.
            last = std::clamp(int32_t(std::nearbyint(IniSelectPosY - Y + float(t.midi.Data2))), 0, 127);
            t.midi.Data2 = uint8_t(last);
            P->Modified = true;
        }
    }
    // The movement up to here has been applied, so the next call must count from this point.
    IniSelectPosY = Y;
    if (last >= 0)
        SetVeloValue(last, CurrSelectPosX, std::max(std::min(Y, H()), P->PanelVeloHeight) - 14 - 2);
}

void TPianoRollPanelVisual::SetVeloValue(int32_t velo, float X, float Y) {
    // A negative value hides the label, since drawVeloValue skips an empty text.
    if (velo < 0) {
        VeloValueStr.clear();
        return;
    }
    VeloValueStr =
        Translate(Mode() == 0 ? "caption_velocity" : "caption_cc_value") + ":" + std::to_string(velo);
    VeloValuePosX = X;
    VeloValuePosY = Y;
}

void TPianoRollPanelVisual::createNote(float stBeat, float endBeat, int32_t note, bool StoreUndo) {
    // The filter counts channels from 1 and the status byte from 0: filter 3 gives 0x92 for a
    // note. Without a filter the event goes to the first channel.
    const uint8_t ch = uint8_t(std::max(Filter() - 1, 0));
    const int32_t mode = Mode();
    note = std::clamp(note, 0, 127);
    if (mode == 1) {
        if (StoreUndo) P->StoreForUndo();
        TuPianoRollPanel::TEditLock lock(*P);
        P->MIDIfile.addEventDS(stBeat, 0.0625f, uint8_t(0xB0 + ch), uint8_t(note), 100, 1, false);
    } else if (mode == 0) {
        // Refused before StoreForUndo, so a note without length leaves no undo step.
        if (stBeat == endBeat) return;
        if (StoreUndo) P->StoreForUndo();
        if (stBeat > endBeat) std::swap(stBeat, endBeat);
        Audition(note);
        TuPianoRollPanel::TEditLock lock(*P);
        P->MIDIfile.addEventDS(stBeat, endBeat - stBeat, uint8_t(0x90 + ch), uint8_t(note), 100, 1, false);
    } else {
        return;
    }
    P->uFullPaint();
    P->NotifyChanged();
}

// ---- zoom ----

void TPianoRollPanelVisual::doZoomPlus(float AFactor) {
    // SetVZoom needs the row count from before the zoom to keep the middle row in place. It is
    // used when the pointer was last seen over the keyboard strip; elsewhere the zoom acts on
    // beats, where a factor of 0.1 takes 32 to 25.6.
    P->OldNbDisplayedNote = P->NbDisplayedNote;
    if (LatestMouseMoveXpos < P->PianoRollLeft)
        P->SetVZoom(10 * AFactor);
    else if (P->FnbDisplayedBeat > 2)
        P->SetNbDisplayedBeat(std::max(P->FnbDisplayedBeat * (1 - 2 * AFactor), 2.0f));
    P->uFullPaint();
}

void TPianoRollPanelVisual::doZoomMoins(float AFactor) {
    P->OldNbDisplayedNote = P->NbDisplayedNote;
    if (LatestMouseMoveXpos < P->PianoRollLeft)
        P->SetVZoom(-10 * AFactor);
    else
        P->SetNbDisplayedBeat(std::max(P->FnbDisplayedBeat * (1 + 2 * AFactor), 2.0f));
    P->uFullPaint();
}

// ---- painting ----

void TPianoRollPanelVisual::PaintToCanvas(TCanvas& C) {
    DrawBasics(C);
    const float L = P->PianoRollLeft, W = P->PianoRollWidth, nb = P->FnbDisplayedBeat, s = P->StartPosBeat;
    const float B0 = P->FBorderWidth, PW = P->GetWidth();
    // Not clipped, so a loop starting before the view gives a position left of the grid: with 20
    // pixels per beat and the view at beat 8, a loop from 0 to 16 runs from -110 to 210.
    LoopSelectLeftPos = std::round((P->StartPosLoop - s) * W / nb + L);
    LoopSelectRightPos = std::round((P->EndPosLoop - s) * W / nb + L);
    // The areas outside the loop, to be shaded. When the loop starts before the view, both sides
    // fall on the grid's left edge and the area has no width.
    StartPosLeftRect = {L, B0, std::max(LoopSelectLeftPos, L), std::round(H() - 2 * B0)};
    EndPosRightRect = {std::max(L, LoopSelectRightPos), B0, PW - B0, std::round(H() - 2 * B0)};
    const float lx = std::max(StartPosLeftRect.Right, 0.0f);
    SelectorPosLeftRect = {lx, B0, lx + 4, B0 + 14};
    // The right handle lies just inside the loop's end and is held within the panel when the loop
    // runs on past the view.
    const float rx = std::min(EndPosRightRect.Left - 4, PW - B0 - 4);
    SelectorPosRightRect = {rx, B0, rx + 4, B0 + 14};
    // Later parts cover earlier ones, so the cursor comes last. drawLoopSection also needs the
    // rectangles computed above.
    DrawBackground(C);
    drawMIDIEvents(C);
    drawLoopSection(C);
    drawVeloValue(C);
    drawCursor(C);
}

void TPianoRollPanelVisual::DrawBackground(TCanvas& C) {
    const float h = H(), PW = P->GetWidth(), O = P->FCurrentOpacity;
    // Top of the highest whole row, which can lie below the ruler when the height is not a
    // multiple of the row height. The grid lines begin here.
    const float top = P->PianoRollBottom - P->NoteHeight * float(P->NbDisplayedNote);
    C.Font.Size = 11;
    C.Font.Style = 0;
    C.Fill.Kind = TBrushKind::Solid;
    C.Stroke.Kind = TBrushKind::Solid;
    const int32_t mode = Mode();
    if (P->NoteHeight > 2) {
        for (int32_t r = 0; r < P->NbDisplayedNote; ++r) {
            const float y = P->PianoRollBottom - P->NoteHeight * float(r);
            const int32_t n = P->NoteBase + r;
            const bool white = IsWhiteKey(n);
            const TAlphaColor key = Palette(white ? clWhite : clg0), text = Palette(white ? clg0 : clWhite);
            C.Fill.Color = key;
            C.FillRect({0, y - P->NoteHeight + 1, 50, y}, 0, 0, AllCorners, O);
            if (CurrentMoseOverNote == n) {
                C.Fill.Color = AlphaAtMost(Palette(clMIDIFlow), 0x88);
                C.FillRect({0, y - P->NoteHeight + 1, 50, y}, 0, 0, AllCorners, O);
            }
            // The row tint is left out in the lane modes.
            if (mode <= 1) {
                C.Fill.Color = AlphaAtMost(key, 0x22);
                C.FillRect({50, y - P->NoteHeight + 1, PW - 2, y}, 0, 0, AllCorners, O);
            }
            // Names appear on each C and on the hovered row, if rows are tall enough for text: 60
            // reads "C3 (60)".
            if (P->NoteHeight >= 10 && (n % 12 == 0 || n == CurrentMoseOverNote)) {
                C.Stroke.Color = Palette(clg6);
                C.Stroke.Thickness = 2;
                C.DrawLine({50, y}, {PW - 2, y}, O);
                C.Fill.Color = text;
                C.FillText({2, y - 11, 100, y},
                           std::string(NoteNames[n % 12]) + std::to_string(n / 12 - 2) + " (" +
                               std::to_string(n) + ")",
                           false, O, 0, TTextAlign::Leading, TTextAlign::Center);
            }
        }
    }
    C.Stroke.Color = Palette(clg6);
    C.Stroke.Thickness = 1;
    C.DrawLine({50, top}, {50, h - 2}, O);
    // The beat grid with its bar numbers.
    const float L = P->PianoRollLeft, nb = P->FnbDisplayedBeat, s = P->StartPosBeat;
    const float bw = P->PianoRollWidth / nb;
    const float perBar = float(std::max<int32_t>(P->MIDIfile.TimeSignatureNum, 1));
    const int32_t count = int32_t(std::nearbyint(nb));
    for (int32_t j = 0; j <= count; ++j) {
        // j = 0 is the beat the view starts in, so it can lie left of the grid: from 2.5 at 20
        // pixels per beat, beat 2 falls at 40, beat 3 at 60 and beat 4 at 80.
        const float x = (float(j) - (s - std::trunc(s))) * bw + L;
        // Both count from 1: in 4 beats per bar, position 3.5 is beat 4 of bar 1 and 4.5 is beat 1
        // of bar 2.
        const float beatInBar = std::trunc(std::fmod(s + float(j), perBar)) + 1;
        const int32_t bar = int32_t(std::trunc((s + float(j)) / perBar + 1));
        // Subdivision lines appear only if more than 5 pixels apart. They are drawn before the
        // check on x below, because a beat that starts left of the grid can still have visible
        // subdivisions.
        if (P->Subdivision > 0 && P->PianoRollBeatWidth / float(P->Subdivision) > 5) {
            for (int32_t k = 1; k < P->Subdivision; ++k) {
                const float xk = P->PianoRollBeatWidth * float(k) / float(P->Subdivision) + x;
                if (xk >= L) C.DrawLine({xk, top}, {xk, h - 2}, O);
            }
        }
        if (x < L) continue;
        C.Fill.Color = Palette(clFontLight);
        if (beatInBar == 1) {
            // With a spacing of 4, bars 1, 5, 9 and so on get a number and a thick line. A spacing
            // of 1 needs its own test, as bar % 1 is 0.
            if (bar % P->compteurCaptionMax == 1 || P->compteurCaptionMax == 1) {
                C.FillText({x + 2, 14, x + 102, 25}, std::to_string(bar), false, O, 0, TTextAlign::Leading,
                           TTextAlign::Leading);
                C.Stroke.Color = Palette(clg8);
                C.Stroke.Thickness = 2;
                C.DrawLine({x, 16}, {x, h - 2}, O);
            } else if (bw > 8) {
                C.Stroke.Color = Palette(clg8);
                C.Stroke.Thickness = 1;
                C.DrawLine({x, top - 4}, {x, h - 2}, O);
            }
        } else if (bw > 32) {
            C.FillText({x + 2, 14, x + 102, 25},
                       std::to_string(bar) + "." + std::to_string(int32_t(beatInBar)), false, O, 0,
                       TTextAlign::Leading, TTextAlign::Leading);
            C.Stroke.Color = Palette(clg8);
            C.Stroke.Thickness = 1;
            C.DrawLine({x, top}, {x, h - 2}, O);
        }
        // Back to the thin stroke that the next beat's subdivision lines expect.
        C.Stroke.Color = Palette(clg6);
        C.Stroke.Thickness = 1;
    }
    C.Font.Size = 32;
    C.Fill.Color = Palette(clFontLight);
    C.FillText({2, h - 38, 102, h + 62}, P->CurNumberSt, false, O, 0, TTextAlign::Leading,
               TTextAlign::Leading);
    if (LeftDown && SelectionState == ssNoteSelect && TarvoSettings.ShiftPressed.IsOn()) {
        C.Fill.Color = AlphaAtMost(Palette(clSelected), 0x11);
        C.FillRect({std::min(IniSelectPosX, CurrSelectPosX), std::min(IniSelectPosY, CurrSelectPosY),
                    std::max(IniSelectPosX, CurrSelectPosX), std::max(IniSelectPosY, CurrSelectPosY)},
                   0, 0, AllCorners, O);
    }
}

void TPianoRollPanelVisual::drawMIDIEvents(TCanvas& C) {
    const int32_t mode = Mode();
    TAlphaColor colorMIDI = Palette(clMIDIFlow);
    // Notes fade into the background while other events are being edited.
    if (mode != 0) colorMIDI = AlphaAtMost(colorMIDI, 0x33);
    const TAlphaColor colorCC = mode == 1 ? Palette(clDataFlow) : ColorAlpha40(Palette(clDataFlow));
    // The module's block can record into the store, so it must not change while it is being read.
    TuPianoRollPanel::TEditLock lock(*P);
    // Two passes put selected events on top of the others.
    for (bool selected : {false, true})
        for (const TEventTokenDS& t : P->MIDIfile.EventsDS)
            if (t.selected == selected) drawMIDIEvent(C, t, colorMIDI, colorCC);
}

void TPianoRollPanelVisual::drawMIDIEvent(TCanvas& C, const TEventTokenDS& tok, TAlphaColor colorMIDI,
                                          TAlphaColor colorCC) {
    if (!PassesFilter(tok)) return;
    const int32_t mode = Mode();
    const bool visibleRow =
        tok.midi.Data1 >= P->NoteBase && tok.midi.Data1 < P->NoteBase + P->NbDisplayedNote;
    const bool live = tok.status == 1 || tok.status == 255;
    const float s = P->StartPosBeat, nb = P->FnbDisplayedBeat;
    bool block = false, bar = false;
    TAlphaColor col = 0;
    if (tok.midi.Msg == 0x90) {
        // Notes are not tested by their start beat, since one that began before the view may still
        // reach into it; the pixel test further down decides.
        if (!live || !visibleRow) return;
        block = true;
        bar = mode == 0;
        col = colorMIDI;
    } else if (tok.midi.Msg != 0x80 && s <= tok.beat && tok.beat < s + nb) {
        if (live && visibleRow) {
            block = true;
            bar = mode == 1;
            col = colorCC;
        } else if (tok.status > 1 && tok.midi.Msg == 0xB0 && tok.status == mode) {
            // A lane point shows up in its own lane's mode alone, as a bar without a block in the
            // grid.
            bar = true;
            col = Palette(clDataFlow);
        } else {
            return;
        }
    } else {
        return;
    }
    if (tok.selected) col = Palette(clSelected);
    const float L = P->PianoRollLeft, W = P->PianoRollWidth;
    float x1 = BeatSingleToXpos(tok.beat), x2 = BeatSingleToXpos(tok.beat + tok.duration);
    // Relies on BeatSingleToXpos clamping: events ending left of the grid give a value below L,
    // and those starting past the view give its right edge.
    if (x2 < L || x1 > L + W - 2) return;
    x1 = std::max(x1, L);
    // Widened after the left side was clipped, so a nearly hidden event still shows 6 pixels.
    x2 = std::max(x2, x1 + 6);
    C.Fill.Kind = TBrushKind::Solid;
    C.Fill.Color = col;
    const float O = P->FCurrentOpacity;
    if (block) {
        const float y = P->PianoRollBottom - P->NoteHeight * float(tok.midi.Data1 - P->NoteBase);
        C.FillRect({x1, y - P->NoteHeight + 1, x2, y}, 0, 0, AllCorners, O);
    }
    // The height is a share of 128: a value of 100 in a 64-pixel lane gives a bar of 50 pixels.
    if (bar)
        C.FillRect({x1, H() - 2 - P->PanelVeloHeight * tok.midi.Data2 / 128, x1 + 4, H() - 2}, 0, 0,
                   AllCorners, O);
}

void TPianoRollPanelVisual::drawLoopSection(TCanvas& C) {
    if (!P->ShowLoopSection) return;
    const float O = P->FCurrentOpacity, B0 = P->FBorderWidth;
    C.Fill.Kind = TBrushKind::Solid;
    C.Fill.Color = AlphaAtMost(Palette(clDataFlow), 0x77);
    C.FillRect({P->PianoRollLeft, B0, P->PianoRollLeft + P->PianoRollWidth, B0 + 14}, 0, 0, AllCorners, O);
    C.Fill.Color = 0x77000000;
    C.FillRect(StartPosLeftRect, 0, 0, AllCorners, O);
    C.FillRect(EndPosRightRect, 0, 0, AllCorners, O);
    C.Fill.Color = Palette(clSelected);
    const TRectF& l = SelectorPosLeftRect;
    C.FillPolygon({{l.Left, l.Top}, {l.Left, l.Bottom}, {l.Right, l.Top + 7}}, O);
    const TRectF& r = SelectorPosRightRect;
    C.FillPolygon({{r.Right, r.Bottom}, {r.Right, r.Top}, {r.Left, r.Top + 7}}, O);
}

void TPianoRollPanelVisual::drawVeloValue(TCanvas& C) {
    if (VeloValueStr.empty()) return;
    // Set before TextWidth, which has to measure in the size that is drawn.
    C.Font.Size = 14;
    const float w = C.TextWidth(VeloValueStr);
    const TRectF r{VeloValuePosX, VeloValuePosY, VeloValuePosX + w + 4, VeloValuePosY + 14};
    C.Fill.Kind = TBrushKind::Solid;
    C.Fill.Color = Palette(clg1);
    C.FillRect(r, 0, 0, AllCorners, P->FCurrentOpacity);
    C.Fill.Color = Palette(clFontLight);
    C.FillText(r, VeloValueStr, false, P->FCurrentOpacity, 0, TTextAlign::Center, TTextAlign::Center);
}

void TPianoRollPanelVisual::drawCursor(TCanvas& C) {
    // Computed without BeatSingleToXpos, whose clamping would pin a cursor beyond the view to the
    // right edge of the grid.
    const float x =
        (P->CursorPos.load() - P->StartPosBeat) * P->PianoRollWidth / P->FnbDisplayedBeat + P->PianoRollLeft;
    if (x < P->PianoRollLeft) return;
    const float B0 = P->FBorderWidth;
    C.Stroke.Kind = TBrushKind::Solid;
    C.Stroke.Color = Palette(clCursor);
    C.Stroke.Thickness = P->CursorWidth;
    C.DrawLine({x, B0 + 14 + 2}, {x, H() - B0 - 2}, P->FCurrentOpacity);
}

} // namespace tarvo
