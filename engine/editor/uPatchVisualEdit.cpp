// TuPatchVisual: mouse and keys, and the edits they make through the patch core.
#include <algorithm>

#include "core/log/uTrace.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/editor/uPatchVisual.h"
#include "engine/modules/uModuleServices.h"
#include "platform/ui/uUiMemo.h"

namespace tarvo {

namespace {
// Turns mouse and key events into selection changes and patch edits. A press picks the drag mode
// from what it hits, moves act on that mode, and the release completes a wire or a rubber band and
// returns to dmNone. Modules are selected by id but edited by index, so indices are gathered
// afresh for each edit, while the selected wire is a bare index that is dropped when the wires may
// have changed. Edits store their undo step before touching the patch and repaint afterwards.
constexpr uint16_t vkC = 'C', vkD = 'D', vkV = 'V', vkY = 'Y', vkZ = 'Z';
} // namespace

// ---- Edits ------------------------------------------------------------------------------

bool TuPatchVisual::TryConnect(int32_t M1, int32_t T1, TTerminalType K1, int32_t M2, int32_t T2,
                               TTerminalType K2) {
    if (!Patch) return false;
    // A drag may begin at either end. Pulled from inlet 0 of module 2 to outlet 3 of module 1, the
    // values are swapped to module 1, outlet 3 and module 2, inlet 0; pairs of equal kind fail the
    // next test.
    if (K1 == TTIn && K2 == TTout) {
        std::swap(M1, M2);
        std::swap(T1, T2);
        std::swap(K1, K2);
    }
    if (K1 != TTout || K2 != TTIn) return false;
    const TPatchModel& model = *Patch;
    const TPatchNode* src = model.findModuleByIndex(M1);
    const TPatchNode* dst = model.findModuleByIndex(M2);
    if (!src || !dst || T1 < 0 || T1 >= src->NodeTerminalCount() || T2 < 0 || T2 >= dst->NodeTerminalCount())
        return false;
    if (!FlowTypesCompatible(src->NodeTerminal(T1).Flow, dst->NodeTerminal(T2).Flow)) return false;
    // The last of the refusals. They all stand before the undo step, so a refused wire leaves
    // nothing in the undo history.
    if (Patch->ConnexionExists(M1, T1, M2, T2)) return false;
    Patch->StoreUndoStep();
    const bool ok = Patch->addConnexion(M1, T1, TTout, M2, T2, TTIn);
    // The selection of a wire is a position in the wire list, which has just been edited, so it is
    // not kept.
    FSelectedWire = -1;
    Changed();
    return ok;
}

bool TuPatchVisual::DeleteSelection() {
    if (!Patch) return false;
    const std::vector<int32_t> modules = SelectedIndices();
    const bool wire = FSelectedWire >= 0 && FSelectedWire < int32_t(Patch->Wires().size());
    // Returns before an undo step is stored, so Delete with nothing selected adds no empty step,
    // and KeyDown leaves the key unconsumed.
    if (modules.empty() && !wire) return false;
    Patch->StoreUndoStep();
    if (wire) {
        // A copy, not a reference: DelConnexion changes the list this element lives in. The wire
        // goes before the modules because deleting a module takes its wires along, after which the
        // index could name another wire.
        const TPatchWire w = Patch->Wires()[size_t(FSelectedWire)];
        Patch->DelConnexion(w.SrcModule, w.SrcTerm, TTout, w.DstModule, w.DstTerm, TTIn);
    }
    // From the last, so the indices still to delete stay put.
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
        Patch->delModule(*it);
    FSelected.clear();
    FSelectedWire = -1;
    Changed();
    return true;
}

void TuPatchVisual::MoveSelection(float DX, float DY) {
    const std::vector<TuModule*> sel = SelectedModules();
    if (!Patch || sel.empty() || (DX == 0 && DY == 0)) return;
    // One undo step for a whole drag.
    if (FDragMode != dmMove || !FMoveStored) {
        Patch->StoreUndoStep();
        // Stays true only while a drag is running, so the moves that follow in that drag skip the
        // step above; MouseDown clears it for the next drag. A call from outside a drag stores a
        // step each time.
        FMoveStored = FDragMode == dmMove;
    }
    for (TuModule* m : sel)
        m->SetLeftTop(m->GetLeft() + DX, m->GetTop() + DY);
    // Set by hand because the modules were moved directly, not through a patch call;
    // ClickHeaderIcon does the same after a collapse.
    Patch->changed = true;
    Changed();
}

bool TuPatchVisual::Undo() {
    if (!Patch || !Patch->UndoStep()) return false;
    // The restored patch may hold other wires at the same index, so the selected wire is dropped;
    // modules are found again by their ids.
    FSelectedWire = -1;
    Changed();
    return true;
}

bool TuPatchVisual::Redo() {
    if (!Patch || !Patch->RedoStep()) return false;
    FSelectedWire = -1;
    Changed();
    return true;
}

int32_t TuPatchVisual::IntelligentWire(int32_t AIndex) {
    if (!Patch) return 0;
    const TPatchModel& model = *Patch;
    const TPatchNode* target = model.findModuleByIndex(AIndex);
    if (!target) return 0;
    int32_t made = 0;
    for (int32_t i = 0; i < Patch->TabModulesLength(); ++i) {
        // The target can itself be part of the selection and is passed over, so it is not wired to
        // itself.
        if (i == AIndex || !IsSelected(ModuleAt(i))) continue;
        const TPatchNode* src = model.findModuleByIndex(i);
        int32_t outlet = -1;
        for (int32_t t = 0; t < src->NodeTerminalCount() && outlet < 0; ++t)
            if (src->NodeTerminal(t).Out) outlet = t;
        if (outlet < 0) continue;
        const uint32_t flow = src->NodeTerminal(outlet).Flow;
        for (int32_t t = 0; t < target->NodeTerminalCount(); ++t) {
            const TGraphTerminal in = target->NodeTerminal(t);
            // Asked anew for each source, so an inlet filled a moment ago counts as taken. With
            // two sources and free fitting inlets 0 and 1, the first source goes to 0 and the
            // second to 1.
            if (!in.In || Patch->IsConnectedInput(AIndex, t) || !FlowTypesCompatible(flow, in.Flow)) continue;
            // Stored just before the first wire, so a call that finds no fitting inlet adds no
            // undo step, and one undo takes back all the wires made.
            if (made == 0) Patch->StoreUndoStep();
            if (Patch->addConnexion(i, outlet, TTout, AIndex, t, TTIn)) ++made;
            // One wire per source: the search ends at the first inlet that fits.
            break;
        }
    }
    if (made > 0) Changed();
    return made;
}

bool TuPatchVisual::AddGroup(const std::string& FileName, float X, float Y) {
    if (!Patch) return false;
    Patch->StoreUndoStep();
    const bool ok = Patch->InsertPatchFile(FileName, X, Y);
    UnSelectAll();
    return ok;
}

std::vector<int32_t> TuPatchVisual::SelectedIndices() const {
    std::vector<int32_t> out;
    // Without a patch the loop does not start and the list is empty, which is why callers may use
    // Patch once they hold a non-empty result. The indices ascend, and DeleteSelection depends on
    // that when it walks them backwards.
    for (int32_t i = 0; Patch && i < Patch->TabModulesLength(); ++i)
        if (IsSelected(ModuleAt(i))) out.push_back(i);
    return out;
}

void TuPatchVisual::SelectIndices(const std::vector<int32_t>& Indices) {
    UnSelectAll();
    // The indices are valid only for the patch as it stands now, so they are turned into ids at
    // once.
    for (int32_t i : Indices)
        if (TuModule* m = ModuleAt(i)) FSelected.push_back(m->UID());
    Changed();
}

bool TuPatchVisual::CopySelection() {
    const std::vector<int32_t> sel = SelectedIndices();
    if (sel.empty()) {
        TraceWarning("warning_nothing_selected");
        return false;
    }
    return Patch->CopyModules(sel);
}

bool TuPatchVisual::PasteSelection(float X, float Y) {
    if (!Patch) return false;
    Patch->StoreUndoStep();
    const std::vector<int32_t> made = Patch->PasteModules(X, Y);
    if (made.empty()) return false;
    SelectIndices(made);
    return true;
}

bool TuPatchVisual::DuplicateSelection() {
    const std::vector<int32_t> sel = SelectedIndices();
    if (sel.empty()) {
        TraceWarning("warning_nothing_selected");
        return false;
    }
    Patch->StoreUndoStep();
    // Both offsets are 20, so a module at (100, 60) gets its copy at (120, 80), and the original
    // is not hidden beneath it.
    const std::vector<int32_t> made = Patch->DuplicateModules(sel, DuplicateOffset, DuplicateOffset);
    if (made.empty()) return false;
    SelectIndices(made);
    return true;
}

// ---- Mouse and keys ---------------------------------------------------------------------

bool TuPatchVisual::ClickHeaderIcon(TuModule& M, const TPointF& P) {
    // Returns true when the click was spent on an icon; MouseDown then neither changes the
    // selection nor starts a move. Positions are taken relative to the box, so they can be
    // compared with the icon measures.
    const TRectF r = ModuleRect(M);
    const float x = P.X - r.Left, y = P.Y - r.Top;
    const bool iconRow = y >= modulebox::IconPos && y < modulebox::IconPos + modulebox::IconSize;
    if (!iconRow || !M.CanExpand) return false;
    if (x >= modulebox::IconPos && x < modulebox::IconPos + modulebox::IconSize) {
        Patch->StoreUndoStep(); // the collapse state is saved with the patch
        M.ToggleCollapse();
        Patch->changed = true;
        Changed();
        return true;
    }
    // The search icon sits at the right end of the header and answers only in expand state 2; in
    // other states a click there counts as one on the module itself.
    if (M.ExpandState == 2 && x >= r.Width() - modulebox::IconSize) {
        EditModuleSearchFilter(M);
        return true;
    }
    return false;
}

void TuPatchVisual::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
    if (IsDestroyed() || !Patch) return;
    // A delta of 120 gives a step of -40, which lowers the scroll position by 40; a delta of -60
    // raises it by 20. Smaller deltas scroll in proportion.
    const float step = -float(WheelDelta) / 120.0f * 40.0f;
    if (Shift & ssShift)
        ScrollBy(step, 0);
    else
        ScrollBy(0, step);
    Handled = true;
}

void TuPatchVisual::MouseDown(TMouseButton Button, TShiftState Shift, float LX, float LY) {
    if (IsDestroyed() || !Patch) return;
    if (CanFocus) SetFocus();
    // Kept because a later drop has no key state of its own; doOnDragDrop hands this one to the
    // templates.
    FLastShift = Shift;
    const auto [X, Y] = ToContent(LX, LY);
    // FDownPos is read again by DblClick, and FLastPos is the base of the next move and the place
    // where Ctrl+V pastes.
    FDownPos = FLastPos = {X, Y};
    if (Button == TMouseButton::mbMiddle) {
        FDragMode = dmPan;
        // Local coordinates, unlike the other drags: panning changes the scroll position, so
        // content coordinates would shift under the pointer during the drag.
        FPanFrom = {LX, LY};
        return;
    }
    const TPatchHit h = HitTest(X, Y);
    if (Button == TMouseButton::mbRight) {
        // The context menu: a module's commands, else the templates for what
        // was clicked. A terminal is part of its module: its value is there,
        // and Alt held asks for the templates that fit the terminal instead.
        const bool terminalTemplates = h.Kind == TPatchHit::hkTerminal && (Shift & ssAlt);
        if (h.Kind == TPatchHit::hkModule || (h.Kind == TPatchHit::hkTerminal && !terminalTemplates)) {
            ShowModuleValues(*ModuleAt(h.ModuleIndex));
        } else {
            ShowTemplates(X, Y, h, "", Shift);
        }
        return;
    }
    if (Button != TMouseButton::mbLeft) return;
    // Help mode: a click on a module or one of its terminals opens the module's page.
    if (TarvoSettings.HelpModeActivated.IsOn() && (h.Kind == TPatchHit::hkModule || h.Kind == TPatchHit::hkTerminal)) {
        // In help mode the click ends here even if the module has no help, so it neither selects
        // nor drags.
        if (TuModule* m = ModuleAt(h.ModuleIndex); m && !m->HelpDisabled) m->doHelp(false);
        return;
    }
    MouseLeftDown = true;
    switch (h.Kind) {
    case TPatchHit::hkTerminal:
        FDragMode = dmWire;
        // Only the start is noted; nothing is connected until the button is released over another
        // terminal.
        FWireFrom = h;
        break;
    case TPatchHit::hkModule: {
        TuModule* m = ModuleAt(h.ModuleIndex);
        // Leaves the switch before dmMove is set, so a click on an icon does not begin a move.
        if (ClickHeaderIcon(*m, {X, Y})) break;
        // Shift toggles the module in the selection. Without it, an unselected module replaces the
        // selection, while a module already selected leaves it alone, so that a group can be
        // dragged by any of its members.
        if (Shift & ssShift) {
            if (IsSelected(m))
                std::erase(FSelected, m->UID());
            else
                SelectModule(m, true);
        } else if (!IsSelected(m)) {
            SelectModule(m, false);
        }
        FDragMode = dmMove;
        // Gives the coming drag an undo step of its own, stored at its first real movement. A
        // click without movement stores none.
        FMoveStored = false;
        break;
    }
    case TPatchHit::hkWire:
        SelectWire(h.WireIndex);
        FDragMode = dmNone;
        break;
    default:
        // With Shift the old selection stays and the rubber band adds to it.
        if (!(Shift & ssShift)) UnSelectAll();
        FDragMode = dmRubberBand;
    }
    Changed();
}

void TuPatchVisual::MouseMove(TShiftState Shift, float LX, float LY) {
    if (IsDestroyed() || !Patch) return;
    FLastShift = Shift;
    if (FDragMode == dmPan) {
        // Moving the pointer from x 100 to 90 scrolls by +10, so the content follows the pointer
        // to the left.
        ScrollBy(FPanFrom.X - LX, FPanFrom.Y - LY);
        FPanFrom = {LX, LY};
        return;
    }
    const auto [X, Y] = ToContent(LX, LY);
    // The old position is saved before FLastPos is overwritten, since the move needs the
    // difference: from (50, 40) to (53, 44) the selection moves by (3, 4).
    const TPointF last = FLastPos;
    FLastPos = {X, Y};
    switch (FDragMode) {
    case dmMove:
        MoveSelection(X - last.X, Y - last.Y);
        break;
    case dmWire:
    case dmRubberBand:
        Changed();
        break;
    default:
        // Hints wait until no button is held, so they do not appear while something is being
        // dragged or pressed.
        if (!(Shift & (ssLeft | ssRight | ssMiddle))) ShowHintAt(X, Y);
    }
}

void TuPatchVisual::MouseUp(TMouseButton Button, TShiftState /*Shift*/, float LX, float LY) {
    if (IsDestroyed() || !Patch) return;
    if (Button == TMouseButton::mbMiddle && FDragMode == dmPan) FDragMode = dmNone;
    // Releasing another button leaves a left-button drag running.
    if (Button != TMouseButton::mbLeft) return;
    const auto [X, Y] = ToContent(LX, LY);
    FLastPos = {X, Y};
    if (FDragMode == dmWire) {
        const TPatchHit h = HitTest(X, Y);
        // A wire released over anything but a terminal is dropped without a message.
        if (h.Kind == TPatchHit::hkTerminal) {
            const TPatchHit& f = FWireFrom;
            if (TryConnect(f.ModuleIndex, f.Terminal, f.TerminalKind, h.ModuleIndex, h.Terminal, h.TerminalKind)) {
                FLastWireRefusal.clear();
                LearnAttachment(f.ModuleIndex, f.Terminal, f.TerminalKind, h.ModuleIndex, h.Terminal);
            } else if (std::string why = WireRefusal(f.ModuleIndex, f.Terminal, f.TerminalKind, h.ModuleIndex,
                                                     h.Terminal, h.TerminalKind);
                       !why.empty()) {
                // The wire that was not made says why on the information line.
                FLastWireRefusal = why;
                if (const auto& line = ModuleServices().InfoLine) line(why, 4000, 104);
            }
        }
    } else if (FDragMode == dmRubberBand) {
        // A box is caught when it overlaps the band, even in part; edges that merely touch do not
        // count. A band from 10 to 50 misses a box that starts at 50, because 50 < 50 is false.
        // Modules already selected are skipped so that no id is listed twice.
        const TRectF band = RubberBand();
        for (int32_t i = 0; i < Patch->TabModulesLength(); ++i) {
            TuModule* m = ModuleAt(i);
            const TRectF r = ModuleRect(*m);
            if (r.Left < band.Right && band.Left < r.Right && r.Top < band.Bottom && band.Top < r.Bottom &&
                !IsSelected(m))
                FSelected.push_back(m->UID());
        }
    }
    FDragMode = dmNone;
    MouseLeftDown = false;
    Changed();
}

void TuPatchVisual::ShowModuleValues(TuModule& M) {
    // A module that is already selected keeps the whole selection, so opening its values does not
    // break up a group.
    if (!IsSelected(&M)) SelectModule(&M, false);
    // Its settings and values in the inspector, its commands in the command menu.
    M.TryEditSettings("", true, true, false, false, false);
    M.EditCommands(false);
}

void TuPatchVisual::DblClick() {
    if (IsDestroyed() || !Patch) return;
    // The event brings no position, so the place of the last press is used.
    const TPatchHit h = HitTest(FDownPos.X, FDownPos.Y);
    // Ends the drag that the press began, so later pointer moves do not carry the module along
    // while its values or editor are open.
    FDragMode = dmNone;
    if (h.Kind != TPatchHit::hkModule && h.Kind != TPatchHit::hkTerminal) return;
    TuModule& m = *ModuleAt(h.ModuleIndex);
    // A double click on a module or one of its inlets and outlets shows where
    // its values are set; a module with an editor of its own opens it too.
    ShowModuleValues(m);
    if (h.Kind == TPatchHit::hkModule) m.doDblClick();
}

void TuPatchVisual::KeyDown(uint16_t& Key, char32_t& KeyChar, TShiftState Shift) {
    if (IsDestroyed() || !Patch) return;
    bool done = false;
    // The branches exclude each other, so one key runs one command. Ctrl and Command count alike,
    // and with Z the Shift key chooses redo over undo.
    if (Key == vkDelete || Key == vkBack)
        done = DeleteSelection();
    else if ((Shift & (ssCtrl | ssCommand)) && Key == vkZ)
        done = (Shift & ssShift) ? Redo() : Undo();
    else if ((Shift & (ssCtrl | ssCommand)) && Key == vkY)
        done = Redo();
    else if ((Shift & (ssCtrl | ssCommand)) && Key == vkC)
        done = CopySelection();
    else if ((Shift & (ssCtrl | ssCommand)) && Key == vkV)
        done = PasteSelection(FLastPos.X, FLastPos.Y); // where the pointer last was
    else if ((Shift & (ssCtrl | ssCommand)) && Key == vkD)
        done = DuplicateSelection();
    // The key is consumed only if the command did something. An undo with no step left returns
    // false and the key passes on unchanged.
    if (done) {
        Key = 0;
        KeyChar = 0;
    }
}

} // namespace tarvo
