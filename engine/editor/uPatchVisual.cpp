// TuPatchVisual: painting, geometry, hit testing and selection (the edits in
// uPatchVisualEdit.cpp, drops, hints and templates in uPatchVisualDrop.cpp).
#include "engine/editor/uPatchVisual.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_set>

#include "controls/standard/uFader.h"
#include "controls/visual/uControlVisuals.h"
#include "core/base/uPolicies.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "engine/editor/uPatchDropTable.h"
#include "engine/patch/uPatchFileDrop.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {
constexpr float WireThickness = 2.0f;
// Measured in the patch's content coordinates. HitTest compares inclusively, so a point exactly 4
// away still hits the wire.
constexpr float WireHitDistance = 4.0f;
constexpr float TerminalHitMargin = 2.0f;

// A live control with an event decides the colour; otherwise the row's declared flow type does. An
// index outside the rows, such as T equal to LengthTabFaders, gives opaque grey instead of reading
// past the array.
TAlphaColor TerminalFlowColor(const TuModule& M, int32_t T) {
    if (T < 0 || T >= M.LengthTabFaders) return 0xFF808080;
    const TTabFaderElmt& e = M.TabFaders[size_t(T)];
    if (e.Control && !e.Control->IsDestroyed() && e.Control->EVT) return e.Control->EVT->FlowColor;
    return TFlowType(e.FlowType).getFlowColor();
}
} // namespace

TPatchEditorServices& PatchEditorServices() {
    // One instance for the whole process, made on the first call with its entries empty. Callers
    // get a reference, so filling an entry takes effect for every later caller.
    static TPatchEditorServices services;
    return services;
}

namespace {
// The module header's icons: a triangle that opens the box, a magnifier that
// edits the search filter of an opened box.
void MakeEditorIcons() {
    // Static because SetEditorIcons receives raw pointers: the bitmaps must stay alive as long as
    // patches may draw them. Another run would free the old pair while patches still point to it,
    // so the guard in InstallPatchVisuals matters.
    static std::unique_ptr<TUiBitmap> expand, search;
    const float s = modulebox::IconSize;
    expand = std::make_unique<TUiBitmap>(int32_t(s), int32_t(s));
    expand->Clear(claNull);
    if (TCanvas& c = expand->Canvas(); c.BeginScene()) {
        c.Fill.Color = claWhite;
        c.FillPolygon({{2, 3}, {s - 2, 3}, {s / 2, s - 3}}, 1.0f);
        c.EndScene();
    }
    search = std::make_unique<TUiBitmap>(int32_t(s), int32_t(s));
    search->Clear(claNull);
    if (TCanvas& c = search->Canvas(); c.BeginScene()) {
        c.Stroke.Color = claWhite;
        c.Stroke.Thickness = 1.5f;
        c.DrawEllipse({1.5f, 1.5f, 8.5f, 8.5f}, 1.0f);
        // The circle has its centre at 5 and a radius of 3.5, so its rim on the diagonal lies near
        // 7.5, where the handle starts.
        c.DrawLine({7.5f, 7.5f}, {s - 1.5f, s - 1.5f}, 1.0f);
        c.EndScene();
    }
    TuPatch::SetEditorIcons(expand.get(), search.get());
}
} // namespace

void InstallPatchVisuals() {
    // The constructor of each editor panel comes through here; without the flag a second panel
    // would register the visual creator twice.
    static bool installed = false;
    if (installed) return;
    installed = true;
    MakeEditorIcons();
    // Three callbacks: whether a file has a row in the drop table, the drop itself, and the
    // conversion of a view position to content coordinates. A patch without a live view leaves X
    // and Y as they came.
    PatchFileDrop() = {[](const std::string& F) { return FindPatchDropRule(F) != nullptr; }, DropFilesOnPatch,
                       [](const TuPatch& P, float& X, float& Y) {
                           auto* v = dynamic_cast<TuPatchVisual*>(VisualOf(&P));
                           if (!v || v->IsDestroyed()) return;
                           const TPointF c = v->ToContent(X, Y);
                           X = c.X;
                           Y = c.Y;
                       }};
    // Null tells that this creator does not handle the control.
    AddVisualCreator([](TuControlBase& C) -> TuControlVisualIntf* {
        if (auto* p = dynamic_cast<TuPatch*>(&C)) return new TuPatchVisual(*p);
        return nullptr;
    });
}

TuPatchVisual::TuPatchVisual(TuPatch& APatch) : TuPanelVisual(APatch), Patch(&APatch) {
    CanFocus = true;
}

TuPatchVisual::~TuPatchVisual() = default;

TuModule* TuPatchVisual::ModuleAt(int32_t I) const {
    return Patch ? Patch->findModuleByIndex(I) : nullptr;
}

void TuPatchVisual::Changed() {
    if (!IsDestroyed()) Repaint();
}

// ---- Painting ---------------------------------------------------------------------------

size_t TuPatchVisual::RowsSignature(const TuModule& M) const {
    // What decides the rows of the box: a wire made elsewhere shows its row.
    size_t h = std::hash<std::string>{}(M.GetCaption() + '\x1f' + M.FSearchFilter);
    // Multiplying by 31 before each addition makes the order of the rows count, so two rows
    // changing places normally alters the signature.
    h = h * 31 + size_t(M.ExpandState);
    for (int32_t i = 0; i < M.LengthTabFaders; ++i) {
        const TTabFaderElmt& e = M.TabFaders[size_t(i)];
        // Each flag gets its own bit and the location starts at bit 4. With flags held as 0 or 1,
        // a connected outlet with location 2 packs to 1 + 4 + 32 = 37.
        h = h * 31 + (size_t(e.connected) | size_t(e.TerminalIn) << 1 | size_t(e.TerminalOut) << 2 |
                      size_t(e.VisibleByDefault) << 3 | size_t(e.Location) << 4);
    }
    return h;
}

// Redraws the box only when it has no picture, was marked for repaint, or its rows changed.
// Painting, geometry and hit testing all come through here, so even a mouse query can redraw a
// box.
void TuPatchVisual::CreateModuleBitMap(TuModule& M) {
    const size_t sig = RowsSignature(M);
    auto it = FSignatures.find(&M);
    const bool rowsChanged = it == FSignatures.end() || it->second != sig;
    if (M.Bitmap && !M.NeedFullRepaint && !rowsChanged) return;
    // A module's own procedure replaces only the body; names and header are still drawn over it
    // unless the module switches them off.
    if (M.CreateBitMapProc)
        M.CreateBitMapProc();
    else
        M.doCreateModuleBitMap();
    if (!M.dontDrawTerminalNames) M.drawTerminalNames();
    if (!M.dontDrawModuleHeader) M.drawModuleHeader();
    // Cleared only after the drawing: if a step above throws, the mark stays and the next call
    // tries again.
    M.NeedFullRepaint = 0;
    FSignatures[&M] = sig;
}

// The picture's size counts before the control's own, so the picture must be brought up to date
// first. A module at left 100 with a picture 120 wide ends at 220.
TRectF TuPatchVisual::ModuleRect(TuModule& M) {
    CreateModuleBitMap(M);
    const float w = M.Bitmap ? float(M.Bitmap->Width()) : M.GetWidth();
    const float h = M.Bitmap ? float(M.Bitmap->Height()) : M.GetHeight();
    return {M.GetLeft(), M.GetTop(), M.GetLeft() + w, M.GetTop() + h};
}

void TuPatchVisual::PaintModule(TCanvas& Canvas, TuModule& M) {
    const TRectF r = ModuleRect(M);
    if (M.Bitmap && M.Bitmap->Width() > 0 && M.Bitmap->Height() > 0)
        Canvas.DrawBitmap(*M.Bitmap, {0, 0, float(M.Bitmap->Width()), float(M.Bitmap->Height())}, r, 1.0f,
                          true);
    if (IsSelected(&M)) {
        Canvas.Stroke.Color = Palette(clSelected);
        Canvas.Stroke.Thickness = 2;
        TRectF s = r;
        s.Inflate(1, 1);
        Canvas.DrawRect(s, M.ModuleRoundSize, M.ModuleRoundSize, AllCorners, 1.0f);
    }
}

void TuPatchVisual::PaintWires(TCanvas& Canvas) {
    const std::vector<TPatchWire>& wires = Patch->Wires();
    TPathData path;
    for (size_t j = 0; j < wires.size(); ++j) {
        const TPatchWire& w = wires[j];
        TWireShape s;
        if (!WireShape(w, s)) continue;
        const bool sel = int32_t(j) == FSelectedWire;
        // Not null here: WireShape succeeds only when both end modules were found.
        const TuModule* src = ModuleAt(w.SrcModule);
        Canvas.Stroke.Color = sel ? Palette(clSelected) : TerminalFlowColor(*src, w.SrcTerm);
        Canvas.Stroke.Thickness = sel ? WireThickness + 1 : WireThickness;
        Canvas.Stroke.Dash = w.valid ? TStrokeDash::Solid : TStrokeDash::Dash;
        WirePath(s, path);
        Canvas.DrawPath(path, w.valid ? 1.0f : 0.5f);
    }
    // The canvas keeps its dash style, and the selection frames drawn next would otherwise inherit
    // it from an invalid last wire.
    Canvas.Stroke.Dash = TStrokeDash::Solid;
}

void TuPatchVisual::PaintToCanvas(TCanvas& Canvas) {
    TuPanelVisual::PaintToCanvas(Canvas);
    if (IsDestroyed() || !Patch) return;
    // The module list may change on the processing thread (scripts); a patch
    // halted at a break point keeps its lock, and the window must not wait
    // for it: the content is painted once the lock is free.
    if (!Patch->TryLockPatch()) {
        // Asks for another paint, so the modules and wires skipped this time appear in a later
        // one.
        Patch->uFullPaint();
        return;
    }
    // Catching the exception here lets control reach the unlock below; a lock left held would
    // block the processing thread.
    try {
        PaintContent(Canvas);
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(Patch, "PaintToCanvas", Patch->FCaption, e);
    }
    Patch->unLockPatch();
}

// Runs with the patch locked by PaintToCanvas, so the module count and the indexes stay valid
// through all the loops.
void TuPatchVisual::PaintContent(TCanvas& Canvas) {
    const int32_t n = Patch->TabModulesLength();
    // Forget the pictures' signatures of modules that went.
    if (FSignatures.size() > size_t(n)) {
        // The set is built only when more signatures than modules are held. With five signatures
        // and four modules left, the sweep drops the one whose module went.
        std::unordered_set<const TuModule*> live;
        for (int32_t i = 0; i < n; ++i)
            live.insert(ModuleAt(i));
        std::erase_if(FSignatures, [&](const auto& p) { return !live.contains(p.first); });
    }
    for (int32_t i = 0; i < n; ++i)
        CreateModuleBitMap(*ModuleAt(i)); // wires need the terminal positions
    Canvas.SaveState();
    // Everything up to RestoreState is given in content coordinates: with a scroll of 200, a
    // module at 500 appears at 300.
    Canvas.SetMatrix(TMatrix::Translation(-FScroll.X, -FScroll.Y) * Canvas.Matrix());
    // Wires go first so that the boxes cover them; the wire being dragged comes after the boxes
    // and stays visible above them.
    PaintWires(Canvas);
    for (int32_t i = 0; i < n; ++i)
        PaintModule(Canvas, *ModuleAt(i));
    if (FDragMode == dmWire) {
        TPointF a;
        // Fails when the starting module or terminal is gone, and then no wire is drawn. Success
        // also guarantees the module used for the colour below.
        if (TerminalPoint(FWireFrom.ModuleIndex, FWireFrom.Terminal, FWireFrom.TerminalKind, a)) {
            TWireShape s{a, FLastPos, ExpertPolicy.BezierCurvesInPatches != 0};
            // A is the outlet end and B the inlet end, as in WireShape. A drag begun at an inlet
            // therefore has the pointer as its A.
            if (FWireFrom.TerminalKind == TTIn) std::swap(s.A, s.B);
            TPathData path;
            WirePath(s, path);
            Canvas.Stroke.Color = TerminalFlowColor(*ModuleAt(FWireFrom.ModuleIndex), FWireFrom.Terminal);
            Canvas.Stroke.Thickness = WireThickness;
            Canvas.DrawPath(path, 1.0f);
        }
    } else if (FDragMode == dmRubberBand) {
        Canvas.Stroke.Color = Palette(clSelected);
        Canvas.Stroke.Thickness = 1;
        Canvas.Stroke.Dash = TStrokeDash::Dash;
        Canvas.DrawRect(RubberBand(), 0, 0, AllCorners, 1.0f);
        Canvas.Stroke.Dash = TStrokeDash::Solid;
    }
    Canvas.RestoreState();
    // Drawn after RestoreState, so the hint stays at the bottom of the view and does not scroll.
    if (n < FirstUseModules) PaintFirstUseHint(Canvas);
}

void TuPatchVisual::PaintFirstUseHint(TCanvas& Canvas) {
    const float W = TControl::Width(), H = TControl::Height();
    const float lineH = 16, top = H - lineH * float(std::size(FirstUseHintLines)) - 8;
    // Leaves the hint out where it would crowd the view. With three lines, top is H - 56, so a
    // view lower than 96 shows none.
    if (W < 200 || top < 40) return;
    Canvas.Font.Size = 11;
    Canvas.Font.Style = 0;
    Canvas.Fill.Color = Palette(clFontLight);
    float y = top;
    for (const char* line : FirstUseHintLines) {
        Canvas.FillText(TRectF(10, y, W - 10, y + lineH), line, false, 0.7f, 0, TTextAlign::Leading);
        y += lineH;
    }
}

// ---- Scrolling --------------------------------------------------------------------------

void TuPatchVisual::ScrollBy(float DX, float DY) {
    if (!Patch) return;
    // Within the modules' extent, the origin included, so nothing scrolls out of reach.
    TRectF extent{0, 0, Width(), Height()};
    for (int32_t i = 0; i < Patch->TabModulesLength(); ++i) {
        const TRectF r = ModuleRect(*ModuleAt(i));
        // Each box adds a margin of 20 on its sides; the extent can only grow from the unscrolled
        // view.
        extent = {std::min(extent.Left, r.Left - 20), std::min(extent.Top, r.Top - 20),
                  std::max(extent.Right, r.Right + 20), std::max(extent.Bottom, r.Bottom + 20)};
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. In a view 800 wide, a box ending at 1200 makes the extent end at 1220, so X can
    // reach 420.
    FScroll.X = std::clamp(FScroll.X + DX, extent.Left, std::max(extent.Left, extent.Right - Width()));
    FScroll.Y = std::clamp(FScroll.Y + DY, extent.Top, std::max(extent.Top, extent.Bottom - Height()));
    Changed();
}

// ---- Geometry ---------------------------------------------------------------------------

bool TuPatchVisual::TerminalPoint(int32_t I, int32_t T, TTerminalType Kind, TPointF& P) {
    TuModule* m = ModuleAt(I);
    if (!m) return false;
    // Drawing the box is what brings TerminalPosition up to date, so it must come before the
    // search.
    CreateModuleBitMap(*m);
    for (const TTerminalPosition& tp : m->TerminalPosition) {
        if (tp.numterminal != T) continue;
        if (Kind == TTout && tp.ValidOut) {
            // Terminal rectangles are relative to the box, hence the module's position is added. A
            // wire leaves at the middle of the outlet's right edge and arrives at the middle of
            // the inlet's left edge.
            P = {m->GetLeft() + tp.RectOut.Right, m->GetTop() + tp.RectOut.Center().Y};
            return true;
        }
        if (Kind == TTIn && tp.ValidIn) {
            P = {m->GetLeft() + tp.RectIn.Left, m->GetTop() + tp.RectIn.Center().Y};
            return true;
        }
    }
    return false;
}

bool TuPatchVisual::WireShape(const TPatchWire& W, TWireShape& S) {
    S.Curve = ExpertPolicy.BezierCurvesInPatches != 0;
    // S is complete only on true: when the outlet is not found, the inlet is not looked up and S.B
    // stays unset.
    return TerminalPoint(W.SrcModule, W.SrcTerm, TTout, S.A) &&
           TerminalPoint(W.DstModule, W.DstTerm, TTIn, S.B);
}

TPatchHit TuPatchVisual::HitTest(float X, float Y) {
    TPatchHit hit;
    if (!Patch) return hit;
    const TPointF p{X, Y};
    // Modules painted last lie on top.
    for (int32_t i = Patch->TabModulesLength() - 1; i >= 0; --i) {
        TuModule* m = ModuleAt(i);
        TRectF r = ModuleRect(*m);
        // Widened sideways only, so that the enlarged zones of terminals at the box's edges can be
        // reached before the box is ruled out.
        r.Inflate(TerminalHitMargin, 0);
        if (!r.Contains(p)) continue;
        hit.Kind = TPatchHit::hkModule;
        hit.ModuleIndex = i;
        for (const TTerminalPosition& tp : m->TerminalPosition) {
            // Outlets are tried first, so the outlet wins where the two zones of a row overlap.
            for (TTerminalType k : {TTout, TTIn}) {
                if (!(k == TTout ? tp.ValidOut : tp.ValidIn)) continue;
                TRectF t = k == TTout ? tp.RectOut : tp.RectIn;
                t.Offset(m->GetLeft(), m->GetTop());
                t.Inflate(TerminalHitMargin, 1);
                if (t.Contains(p)) {
                    hit.Kind = TPatchHit::hkTerminal;
                    hit.Terminal = tp.numterminal;
                    hit.TerminalKind = k;
                    return hit;
                }
            }
        }
        // The topmost box ends the search: boxes and wires beneath it cannot be hit through it.
        return hit;
    }
    float best = WireHitDistance;
    const std::vector<TPatchWire>& wires = Patch->Wires();
    for (size_t j = 0; j < wires.size(); ++j) {
        TWireShape s;
        if (!WireShape(wires[j], s)) continue;
        const float d = DistanceToWire(s, p);
        // Equal distances go to the later wire, which is painted above the earlier one. Distances
        // of 3, 3.5 and 3 select the third.
        if (d <= best) {
            best = d;
            hit.Kind = TPatchHit::hkWire;
            hit.WireIndex = int32_t(j);
        }
    }
    return hit;
}

TRectF TuPatchVisual::RubberBand() const {
    // Sorts the corners, since the drag may run in any direction: from (200, 150) to (50, 180) the
    // band is 50, 150, 200, 180.
    return {std::min(FDownPos.X, FLastPos.X), std::min(FDownPos.Y, FLastPos.Y),
            std::max(FDownPos.X, FLastPos.X), std::max(FDownPos.Y, FLastPos.Y)};
}

// ---- Selection --------------------------------------------------------------------------

void TuPatchVisual::UnSelectAll() {
    FSelected.clear();
    FSelectedWire = -1;
    Changed();
}

void TuPatchVisual::SelectModule(TuModule* M, bool AAdd) {
    if (!M) return;
    if (!AAdd) UnSelectAll();
    // Holds UIDs instead of pointers, so a module that is deleted leaves nothing dangling here.
    // Adding a selected module again neither duplicates nor deselects it.
    if (!IsSelected(M)) FSelected.push_back(M->UID());
    // Modules and a wire are not selected together: choosing one kind clears the other.
    FSelectedWire = -1;
    Changed();
}

bool TuPatchVisual::IsSelected(const TuModule* M) const {
    return M && std::find(FSelected.begin(), FSelected.end(), M->UID()) != FSelected.end();
}

std::vector<TuModule*> TuPatchVisual::SelectedModules() const {
    std::vector<TuModule*> out;
    if (!Patch) return out;
    // Follows the patch's module order, not the order of selection, and passes over UIDs whose
    // module has gone.
    for (int32_t i = 0; i < Patch->TabModulesLength(); ++i)
        if (TuModule* m = ModuleAt(i); IsSelected(m)) out.push_back(m);
    return out;
}

void TuPatchVisual::SelectWire(int32_t AIndex) {
    FSelected.clear();
    // An index outside the current wire list selects no wire, yet the module selection has already
    // been cleared.
    FSelectedWire = Patch && AIndex >= 0 && AIndex < int32_t(Patch->Wires().size()) ? AIndex : -1;
    Changed();
}

} // namespace tarvo
