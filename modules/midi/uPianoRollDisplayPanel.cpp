/*
 * Paints the notes of the module's selected pattern as short horizontal strokes and passes mouse,
 * tool bar and file-drop input on to the module or its editor. The visual keeps no copy of the
 * notes: each paint reads the pattern again under its edit lock. A dropped file goes from the
 * visual to DropFile, which loads it through the editor, and whatever is refused here falls back
 * to the base class.
 */
#include "modules/midi/uPianoRollDisplayPanel.h"

#include <algorithm>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "modules/midi/pgPianoRoll.h"
#include "modules/midi/uPianoRollMainPanel.h"
#include "modules/midi/uPianoRollPanel.h"

namespace tarvo {

namespace {

class TuPianoRollDisplayPanelVisual : public TuCursorPanelVisual {
  public:
    explicit TuPianoRollDisplayPanelVisual(TuPianoRollDisplayPanel& APanel)
        : TuCursorPanelVisual(APanel), P(&APanel) {}

    void PaintToCanvas(TCanvas& C) override {
        TuCursorPanelVisual::PaintToCanvas(C);
        TpgMIDI_Piano_Roll* m = P->Owner;
        TuPianoRollPanel* pat = m ? m->Current() : nullptr;
        if (!pat) return;
        const float s = m->StartPos->EVT->GetValue(), e = m->EndPos->EVT->GetValue();
        // The floor keeps the divisions below finite when the end position equals or precedes the
        // start.
        const float len = std::max(e - s, 0.0001f);
        const float b = P->FBorderWidth, w = P->GetWidth() - 2 * b, h = P->GetHeight() - 2 * b;
        // Notes use the area under the caption, at least 1 high even on a tiny panel.
        const float top = b + P->GetRealCaptionHeight(), hh = std::max(h - P->GetRealCaptionHeight(), 1.0f);
        C.Stroke.Kind = TBrushKind::Solid;
        C.Stroke.Color = P->EventsColor;
        C.Stroke.Thickness = 3;
        // Held to the end of the method, because the editor replaces EventsDS under the same lock
        // when it loads a file.
        TuPianoRollPanel::TEditLock lock(*pat);
        for (const TEventTokenDS& t : pat->MIDIfile.EventsDS) {
            // Notes that only partly overlap the range are kept and cut at its edges below.
            if (t.status == 0 || t.midi.Msg != 0x90 || t.beat + t.duration < s || t.beat > e) continue;
            // With s = 4 and e = 8, a one-beat note at beat 5 runs from 1/4 to 2/4 of the width.
            const float x1 = b + std::max(t.beat - s, 0.0f) / len * w;
            const float x2 = b + std::min(t.beat + t.duration - s, len) / len * w;
            const float y = top + hh - float(t.midi.Data1) / 127.0f * hh;
            // The end is at least 1 right of the start, so very short notes stay visible.
            C.DrawLine({x1, y}, {std::max(x2, x1 + 1), y}, P->FCurrentOpacity);
        }
    }
    void DblClick() override {
        TuCursorPanelVisual::DblClick();
        if (P->Owner) P->Owner->ShowHidePanel();
    }
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override {
        std::string fn;
        if (GetDragObjectFileName(Data, fn) && uFileIsMIDI(fn) && DropAllowed()) return true;
        return TuCursorPanelVisual::doAcceptDragOver(Sender, Data, Point);
    }
    void DragDrop(const TDragObject& Data, const TPointF& Point) override {
        std::string fn;
        // A refused file goes on to the base class, as any other dragged object does.
        if (GetDragObjectFileName(Data, fn) && P->DropFile(fn)) return;
        TuCursorPanelVisual::DragDrop(Data, Point);
    }

  private:
    bool DropAllowed() const {
        return P->Owner && P->Owner->AllowDropSwitch && P->Owner->AllowDropSwitch->EVT->GetValue() != 0;
    }
    TuPianoRollDisplayPanel* P;
};

} // namespace

TuPianoRollDisplayPanel::TuPianoRollDisplayPanel(TpgMIDI_Piano_Roll* AModule, float L, float T, float W,
                                                 float H)
    : TuCursorPanel(AModule, L, T, W, H), Owner(AModule) {
    FModuleParent = AModule;
    CanZoom = 0;
    CanRecord = 0;
    SetToolBarSet(TToolBarSet{tbsPrevious, tbsNext, tbslist});
    // Runs this class's override, so EventsColor is set along with the base colour.
    SetQuickColor(Palette(clMIDIFlow));
    // The notes are the piano roll's: the help mode opens its page.
    FHelpKey = "piano-roll-panel";
}

void TuPianoRollDisplayPanel::TestAndCreateCtrl() {
    if (ControlVisual() || !GetVisualFactory()) return; // headless: no visual
    AdoptControlVisual(new TuPianoRollDisplayPanelVisual(*this));
}

void TuPianoRollDisplayPanel::SetQuickColor(TAlphaColor Col) {
    TuCursorPanel::SetQuickColor(Col);
    EventsColor = Col;
}

void TuPianoRollDisplayPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // The base handles the message first, even when one of the buttons below is meant.
    TuCursorPanel::CallBack(Sender, Msg, WParam, LParam);
    if (Msg != MsgControl || !Owner) return;
    if (WParam == idToolBarPrevious && Owner->Editor) Owner->Editor->PrevFile();
    if (WParam == idToolBarNext && Owner->Editor) Owner->Editor->NextFile();
    if (WParam == idToolBarList) Owner->ShowHidePanel();
}

bool TuPianoRollDisplayPanel::DropFile(const std::string& AFileName) {
    if (!Owner || !Owner->Editor || !uFileIsMIDI(AFileName)) return false;
    if (!Owner->AllowDropSwitch || Owner->AllowDropSwitch->EVT->GetValue() == 0) return false;
    TuPianoRollMainPanel& ed = *Owner->Editor;
    // Requests the current pattern again. The display half is posted to the main queue, so it runs
    // after AddFile and refreshes the header from the loaded pattern.
    ed.SetSelectedFile(ed.SelectedFile);
    ed.AddFile(ed.SelectedFile, AFileName);
    ed.SetCaptionFilename();
    return true;
}

} // namespace tarvo
