#pragma once
// TuPatchVisual: the editor view of one patch, the visual a patch gets while
// it is shown. It paints the modules as their boxes (each cached in the
// module's bitmap) and the wires as lines or curves in their flow colour,
// hit-tests boxes, terminals and wires, and edits the patch with the mouse
// and keys: selection (click, Shift-click, rubber band), moving modules,
// drawing a wire from a terminal to one of the other kind whose flow fits,
// deleting (Delete, Backspace), undo and redo (Ctrl+Z, Ctrl+Shift+Z or
// Ctrl+Y), copy, paste and duplicate of the selected modules with the wires
// between them (Ctrl+C, Ctrl+V, Ctrl+D), the context menus (a module's
// settings and commands; the templates elsewhere),
// dropped files (one module per file through the drop table, patch files as a
// group) and hints.
//
// Every edit goes through the patch core (TuPatch: locked, recompiled) after
// an undo step has been stored. The selection is kept by module id, so it
// survives an undo that reloads the patch, and a module that went is simply
// no longer selected.
//
// Coordinates: a module's box stands at its Left and Top in the patch's
// content; the view shows the content from its scroll position on (the wheel
// scrolls, with Shift sideways; the middle button drags it). Geometry and hit
// tests take content coordinates; pointer events are turned into them.
// Main thread only.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "controls/visual/uPanelVisual.h"
#include "engine/editor/uPatchEditorServices.h"
#include "engine/editor/uPatchWireShape.h"
#include "engine/patch/uPatch.h"

namespace tarvo {

// What lies under a point of the view.
struct TPatchHit {
    enum TKind : int32_t { hkNone, hkModule, hkTerminal, hkWire } Kind = hkNone;
    int32_t ModuleIndex = -1;
    int32_t Terminal = -1;
    TTerminalType TerminalKind = TTNone;
    int32_t WireIndex = -1;
};

// The first-use hint of an empty patch, one line each.
inline constexpr int32_t FirstUseModules = 1;
// What the hint of a module adds to its description.
inline constexpr const char* ModuleValuesHint = "right-click or double-click: its values, in the \"module settings\" column";
inline constexpr const char* FirstUseHintLines[] = {
    "Alt + right-click: search a module and place it",
    "right-click or double-click a module: its values in the \"module settings\" column; double-click a value to type it",
    "drag from an outlet (right edge) to an inlet (left edge): a wire",
};

class TuPatchVisual : public TuPanelVisual {
  public:
    explicit TuPatchVisual(TuPatch& APatch);
    ~TuPatchVisual() override;

    TuPatch* Patch = nullptr;

    // ---- Painting ----
    // Paints the content only when the patch lock is free at once (a patch
    // halted at a break point holds it); otherwise asks for a later paint.
    void PaintToCanvas(TCanvas& Canvas) override;
    void PaintContent(TCanvas& Canvas); // under the patch lock
    // While a patch is empty: how a module is placed, where its values are
    // set and how a wire is drawn.
    void PaintFirstUseHint(TCanvas& Canvas);
    // The module's picture in its bitmap, rebuilt when it has none, asks for
    // one (NeedFullRepaint) or its rows changed.
    void CreateModuleBitMap(TuModule& M);
    void PaintModule(TCanvas& Canvas, TuModule& M);
    void PaintWires(TCanvas& Canvas);

    // ---- Scrolling ----
    TPointF Scroll() const { return FScroll; }
    // Moves the content by (DX, DY) within the modules' extent (and the origin).
    void ScrollBy(float DX, float DY);
    TPointF ToContent(float X, float Y) const { return {X + FScroll.X, Y + FScroll.Y}; }

    // ---- Geometry ----
    TRectF ModuleRect(TuModule& M);
    // Where a wire meets terminal T of module index I (the middle of the
    // square's outer edge); false when the box draws no such square.
    bool TerminalPoint(int32_t I, int32_t T, TTerminalType Kind, TPointF& P);
    bool WireShape(const TPatchWire& W, TWireShape& S);
    TPatchHit HitTest(float X, float Y);

    // ---- Selection ----
    void UnSelectAll();
    void SelectModule(TuModule* M, bool AAdd);
    bool IsSelected(const TuModule* M) const;
    std::vector<TuModule*> SelectedModules() const;
    int32_t SelectedWire() const { return FSelectedWire; }
    void SelectWire(int32_t AIndex);

    // ---- Edits (each stores an undo step first) ----
    // A wire between two terminals given in either order; refused (false)
    // unless one is an outlet, the other an inlet, and their flows fit.
    bool TryConnect(int32_t M1, int32_t T1, TTerminalType K1, int32_t M2, int32_t T2, TTerminalType K2);
    // Why a wire between those terminals is refused, for the user (two
    // outlets or two inlets, or flows that do not fit); empty when it is not.
    std::string WireRefusal(int32_t M1, int32_t T1, TTerminalType K1, int32_t M2, int32_t T2,
                            TTerminalType K2) const;
    // The refusal last shown on the information line after a wire drawn with the mouse.
    const std::string& LastWireRefusal() const { return FLastWireRefusal; }
    // The selected wire and modules (with their wires).
    bool DeleteSelection();
    void MoveSelection(float DX, float DY);
    bool Undo();
    bool Redo();
    // Wires the selected modules, in patch order, into module AIndex: each
    // one's first outlet to the first inlet of AIndex that is still free and
    // whose flow fits. The number of wires made.
    int32_t IntelligentWire(int32_t AIndex);
    // Inserts the modules and wires of a patch file at (X, Y).
    bool AddGroup(const std::string& FileName, float X, float Y);
    // The selected modules and the wires between them into the module
    // clipboard; false when nothing is selected.
    bool CopySelection();
    // The module clipboard's group with its top-left module at (X, Y), with
    // new ids; the pasted modules become the selection.
    bool PasteSelection(float X, float Y);
    // Copies of the selected modules and the wires between them, DuplicateOffset
    // below and to the right; the copies become the selection.
    bool DuplicateSelection();
    static constexpr float DuplicateOffset = 20;
    // One module per dropped file at (X, Y), each 30 pixels below the last;
    // the number of files taken.
    int32_t DropFiles(const std::vector<std::string>& Files, float X, float Y);

    // Opens the text field over the module's header whose text becomes the
    // module's search filter (on Return).
    void EditModuleSearchFilter(TuModule& M);

    // ---- Hints, monitors, templates ----
    // The hint of a module (Terminal -1: its description) from the hints file.
    std::string GetHintModule(TuModule& M, int32_t Terminal);
    // The selected wire as a monitor sees it; false without a selected wire.
    bool GetWireMonitorItem(TWireItem& Item);
    void CreateGlobalWireMonitor();
    // Sets the template variables for a click or drop at (X, Y) and shows the template list.
    void ShowTemplates(float X, float Y, const TPatchHit& Hit, const std::string& DropFile,
                       TShiftState Shift);

    // ---- Input ----
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void DblClick() override;
    // Selects the module and shows its settings and values in the inspector.
    void ShowModuleValues(TuModule& M);
    void KeyDown(uint16_t& Key, char32_t& KeyChar, TShiftState Shift) override;
    void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;

    // What the left button is doing.
    enum TDragMode : int32_t { dmNone, dmMove, dmRubberBand, dmWire, dmPan };
    TDragMode DragMode() const { return FDragMode; }
    TRectF RubberBand() const;

  private:
    TuModule* ModuleAt(int32_t I) const;
    void Changed(); // repaint after an edit
    std::vector<int32_t> SelectedIndices() const;
    void SelectIndices(const std::vector<int32_t>& Indices);
    size_t RowsSignature(const TuModule& M) const;
    // The expand or search icon of a module's header at content point P.
    bool ClickHeaderIcon(TuModule& M, const TPointF& P);
    // The hint of what lies under (X, Y), shown when that changed.
    void ShowHintAt(float X, float Y);
    std::string TerminalCaption(const TuModule& M, int32_t T) const;
    uint32_t TerminalFlow(const TuModule& M, int32_t T) const;
    // While templates are learned: the module at ToModule was wired by its
    // terminal ToTerm to the terminal the wire was started from.
    void LearnAttachment(int32_t FromModule, int32_t FromTerm, TTerminalType FromKind, int32_t ToModule,
                         int32_t ToTerm);

    std::vector<int64_t> FSelected; // module ids
    int32_t FSelectedWire = -1;
    TDragMode FDragMode = dmNone;
    TPointF FDownPos, FLastPos; // content coordinates
    TPointF FPanFrom;           // local coordinates of the last pan step
    TPointF FScroll;
    bool FMoveStored = false; // the undo step of the current move is stored
    TPatchHit FWireFrom;
    std::unordered_map<const TuModule*, size_t> FSignatures; // of the pictures as last built
    std::string FHintShown;
    std::string FLastWireRefusal;
};

// Makes TuPatchVisual the visual of every patch (start-up, main thread).
void InstallPatchVisuals();

} // namespace tarvo
