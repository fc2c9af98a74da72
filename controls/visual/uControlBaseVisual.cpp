// TuControlBaseVisual: creation, destruction, placement and painting.
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uHScrollerVisual.h"
#include "controls/visual/uButtonVisual.h"
#include "controls/visual/uFaderVisual.h"
#include "controls/visual/uHintManager.h"
#include "controls/visual/uKnobVisual.h"
#include "controls/visual/uListboxVisual.h"
#include "controls/visual/uPanelVisual.h"
#include "controls/visual/uSwitchVisual.h"
#include "controls/visual/uVuMeterVisual.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <typeindex>
#include <unordered_map>

#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uSelection.h"
#include "controls/visual/uVisualForm.h"
#include "controls/visual/uVisualServices.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uCastCache.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiForm.h"
#include "primitives/uFramePool.h"
#include "primitives/uFrameScale.h"

namespace tarvo {

namespace {
// Connects control objects to the nodes that show them: it picks a visual for each control, copies
// the control's state into the node, keeps both in step and paints. CreateVisual asks the
// registered creators first and FrameworkVisual last. Paint either draws straight through the
// virtual PaintToCanvas or copies a buffer that PaintToCanvas filled earlier. Both halves can go
// away separately, so entry points test IsDestroyed before they use ControlBase. Nodes of other
// controls are taken out of the tree before their parent node is destroyed.
double DefaultClock() {
    return GetElapsedMs();
}
double (*gVisualClock)() = DefaultClock;
} // namespace

double VisualNowMs() {
    return gVisualClock();
}
void SetVisualClock(double (*AClock)()) {
    // Null puts the default clock back, so VisualNowMs has a function to call at any time.
    gVisualClock = AClock ? AClock : DefaultClock;
}

TVisualServices& VisualServices() {
    static TVisualServices services;
    return services;
}

namespace {
std::vector<TVisualCreator>& VisualCreators() {
    static std::vector<TVisualCreator> creators;
    return creators;
}

// The creator that answered each control class (its place among the
// creators), or none: as a creator answers by the class alone, the next
// control of a class asks that one instead of every creator in turn (a few
// dozen casts that fail). Main thread, as the creators.
constexpr size_t NoCreator = SIZE_MAX;
std::unordered_map<std::type_index, size_t>& CreatorOfClass() {
    static std::unordered_map<std::type_index, size_t> known;
    return known;
}

TuControlVisualIntf* FrameworkVisual(TuControlBase& AControl) {
    // Each control class gets its own visual, most derived class first.
    if (auto* h = dynamic_cast<TuHScrollerPanel*>(&AControl)) return new TuHScrollerPanelVisual(*h);
    if (auto* p = CachedCast<TuPanel>(&AControl)) return new TuPanelVisual(*p);
    if (auto* m = dynamic_cast<TuVuMeter*>(&AControl)) return new TuVuMeterVisual(*m);
    // A TuButton is also a TuFader, as its visual passes it to the TuFaderVisual constructor.
    // Asked after TuFader, this test would not be reached and buttons would be shown as faders.
    if (auto* b = dynamic_cast<TuButton*>(&AControl)) return new TuButtonVisual(*b);
    if (auto* s = dynamic_cast<TuSwitch*>(&AControl)) return new TuSwitchVisual(*s);
    if (auto* l = dynamic_cast<TuListBox*>(&AControl)) return new TuListBoxVisual(*l);
    if (auto* k = dynamic_cast<TuKnob*>(&AControl)) return new TuKnobVisual(*k);
    if (auto* f = dynamic_cast<TuFader*>(&AControl)) return new TuFaderVisual(*f);
    return new TuControlBaseVisual(AControl);
}
} // namespace

void AddVisualCreator(TVisualCreator ACreator) {
    // Empty creators are kept out of the list, which lets CreateVisual call its entries without
    // testing them.
    if (!ACreator) return;
    VisualCreators().push_back(std::move(ACreator));
    // Remembered answers, NoCreator included, may be outdated once a newer creator could claim the
    // class, so all of them are dropped.
    CreatorOfClass().clear(); // the last added is asked first
}

TuControlVisualIntf* TuControlVisualFactory::CreateVisual(TuControlBase& AControl) {
    const std::vector<TVisualCreator>& creators = VisualCreators();
    std::unordered_map<std::type_index, size_t>& known = CreatorOfClass();
    const std::type_index kind(typeid(AControl));
    if (const auto k = known.find(kind); k != known.end()) {
        if (k->second == NoCreator) return FrameworkVisual(AControl);
        // When the remembered creator returns null this time, control falls through to the full
        // search, which then overwrites the entry.
        if (TuControlVisualIntf* v = creators[k->second](AControl)) return v;
    }
    // Testing before decrementing keeps the unsigned index in range: three creators are asked as
    // 2, 1, 0, and an empty list skips the loop.
    for (size_t i = creators.size(); i-- > 0;)
        if (TuControlVisualIntf* v = creators[i](AControl)) {
            known[kind] = i;
            return v;
        }
    known[kind] = NoCreator;
    return FrameworkVisual(AControl);
}

TuControlBaseVisual* VisualOf(const TuControlBase* AControl) {
    // The control is tested before its visual is read, then the visual itself, so callers get
    // either a usable visual or null and need no further check.
    if (!AControl || AControl->IsDestroyed()) return nullptr;
    auto* v = CachedCast<TuControlBaseVisual>(AControl->ControlVisual());
    return v && !v->IsDestroyed() ? v : nullptr;
}

// ---- creation and destruction ----

TuControlBaseVisual::TuControlBaseVisual(TuControlBase& AControlBase) : ControlBase(&AControlBase) {
    TuControlBase& c = AControlBase;
    try {
        // The node starts hidden, so nothing half set up is shown while the values below are
        // copied.
        TControl::SetVisible(false);
        TControl::SetAlign(c.FAlign);
        TControl::SetPosition({c.FLeft, c.FTop});
        SetSize(c.FWidth, c.GetHeight());
        c.NeedFullRepaint = LongBoolTrue;
        // The model keeps the angle in whole turns and the node in degrees: 0.25 becomes 90.
        TControl::SetRotationAngle(c.FRotationAngle * 360);
        TControl::SetOpacity(c.GetOpacity());
        Stroke.Thickness = c.FBorderWidth;
        Stroke.Color = c.GetBorderColor();
        Fill.Color = c.GetBackColor();
        SetCornerRadius(c.FRoundSize);
        if (c.FPadding != 0) TControl::SetPadding({c.FPadding, c.FPadding, c.FPadding, c.FPadding});
        TControl::SetScale({c.FZoomScale, c.FZoomScale});
        SetRotationCenter({0.5f, 0.5f});
        // A parent without a live visual leaves this node unattached; PlaceInto can attach it
        // later.
        if (TuControlBaseVisual* pv = VisualOf(c.FParent); pv && IsLive(c.FParent)) SetParent(pv);
        TControl::SetClipChildren(c.FClipChildren != 0);
        SetAutoCapture(true);
        UpdateBlurEffect();
        c.NeedCalcSizes = true;
        FLocalRect = LocalRect();
    } catch (const std::exception& e) {
        // The error is traced and not passed on, so the caller still gets an object, with the
        // steps after the failing one left out.
        TraceExceptionObjProcIdent(&c, "CreateVisualControl", c.FCaption, e);
    }
}

TuControlBaseVisual::~TuControlBaseVisual() {
    if (CheckCode != VisualAliveCode) return;
    // Cleared before the teardown so that IsDestroyed already answers true to anything called from
    // the steps below.
    CheckCode = 0;
    // The local editor may still be open on this visual; it is closed while ControlBase and the
    // node are still in place.
    if (TuControlBaseVisual* edited =
            static_cast<TuControlBaseVisual*>(TarvoSettings.CurrentLocalEditControlVisual);
        edited == this)
        HideEdit();
    delete FSelector;
    FSelector = nullptr;
    FBitMapBuffer.reset();
    BitMapTmp.reset();
    TempPath.reset();
    TimerEditKeyDown.reset();
    if (TarvoSettings.LastClickedControl == ControlBase) TarvoSettings.LastClickedControl = nullptr;
    // Visuals of other controls, and their selectors, belong to their controls:
    // the node tree must not free them with this one.
    std::vector<TControl*> keep;
    // The children are collected first and removed in a second loop, because RemoveFromParent
    // changes the list that this loop walks.
    for (TControl* ch : Children())
        if (CachedCast<TuControlBaseVisual>(ch) || dynamic_cast<TuSelection*>(ch)) keep.push_back(ch);
    for (TControl* ch : keep)
        ch->RemoveFromParent();
    RemoveFromParent();
    ControlBase = nullptr;
}

bool TuControlBaseVisual::IsDestroyed() const {
    // The visual's own mark and the pointer are tested before the control is read. The control
    // then counts as gone as soon as its destruction has begun, not just when it is over.
    if (CheckCode != VisualAliveCode || !ControlBase) return true;
    return ControlBase->CheckCode.load() != AliveCheckCode || (ControlBase->ComponentState() & csDestroying);
}

void TuControlBaseVisual::PlaceInto(TuComponent* AHost) {
    if (auto* hc = CachedCast<TuControlBase>(AHost)) {
        // A host whose visual is this very node is skipped, as a node cannot be its own parent.
        if (TuControlBaseVisual* pv = VisualOf(hc); pv && pv != this) SetParent(pv);
    } else if (auto* f = dynamic_cast<TuVisualForm*>(AHost)) {
        SetParent(f->Form().Root());
    }
}

void TuControlBaseVisual::Detach() {
    RemoveFromParent();
}

TuComponent* TuControlBaseVisual::TopForm() const {
    TForm* f = Form();
    return f ? TuVisualForm::OfForm(f) : nullptr;
}

void TuControlBaseVisual::SetCornerRadius(float R) {
    XRadius = YRadius = R;
    // Without a radius no corner is marked for rounding, so the rectangles are drawn square.
    Corners = R != 0 ? AllCorners : 0;
}

void TuControlBaseVisual::ApplyIsOnTop() {
    if (!ControlBase) return;
    if (ControlBase->IsOnTop == 1)
        TControl::BringToFront();
    else if (ControlBase->IsOnTop == 2)
        TControl::SendToBack();
}

void TuControlBaseVisual::Invalidate() {
    if (ControlBase) ControlBase->PaintAsked = 0;
    // Repaint is called just on the main thread and with a form; from another thread the call does
    // no more than reset PaintAsked.
    if (Form() && IsMainThread()) Repaint();
}

bool TuControlBaseVisual::IsMouseDown(int32_t AButton) const {
    switch (AButton) {
    case 0:
        return MouseLeftDown;
    case 1:
        return MouseRightDown;
    default:
        return MouseMiddleDown;
    }
}

void TuControlBaseVisual::ResetMouseUp() {
    // Plays a left release at (0, 0) through the normal path, so the pressed state ends as it
    // would with a real release.
    if (!IsDestroyed()) BasicMouseUp(0, 0, TMouseButton::mbLeft);
}

void TuControlBaseVisual::HandleMessage(intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    if (WParam == idScreenShot)
        createScreenShot();
    else if (WParam == idReplayDrop)
        ReplayPendingDrop(*this, LParam);
    else if (WParam == idShowDragHint)
        ShowDragHint(ControlBase);
}

void TuControlBaseVisual::ZoomStep(bool AIn) {
    if (AIn)
        doZoomPlus(GetZoomFactor());
    else
        doZoomMoins(GetZoomFactor());
}

// ---- painting ----

void TuControlBaseVisual::Paint(TCanvas& Canvas) {
    TuControlBase* c = ControlBase;
    if (c) c->PaintAsked = 0;
    // IsDestroyed is true for a null ControlBase, so it must stand first: the tests after it read
    // c. The negated comparisons also turn away a size that is not a number.
    if (IsDestroyed() || c->DontNeedPaint || !(TControl::Width() > 0) || !(TControl::Height() > 0)) return;
    try {
        // The buffer serves just for a control at full opacity, outside quality 2 and HD graphics;
        // otherwise each paint runs the painter anew.
        if (c->BufferedCanvas && !c->NeverBufferedCanvas && TarvoSettings.GraphicQuality != 2 &&
            TarvoSettings.EnableHDGraphics == 0 && AbsoluteOpacity() == 1) {
            // The painter runs again when a full repaint was asked for or no buffer exists. Other
            // paints copy the last picture, so a change in looks must set NeedFullRepaint to be
            // seen.
            if (c->NeedFullRepaint.IsOn() || !FBitMapBuffer) {
                TuBitMap* b = GetBitMapBuffer();
                if (b && b->Canvas().BeginScene()) {
                    // Clearing to transparent keeps the previous picture from showing through
                    // where the painter leaves gaps or draws with partial opacity.
                    b->Canvas().Clear(0);
                    PaintToCanvas(b->Canvas());
                    b->Canvas().EndScene();
                }
                c->NeedFullRepaint = 0;
            }
            if (FBitMapBuffer)
                Canvas.DrawBitmap(*FBitMapBuffer, FBitMapBuffer->BoundsF(), LocalRect(), 1, false);
        } else {
            PaintToCanvas(Canvas);
        }
        // The cursor goes on the target canvas and not into the buffer, so it can move without a
        // full repaint.
        if (c->HasCursor) PaintCursorToCanvas(Canvas);
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(c, "Paint", c->FCaption, e);
    }
}

void TuControlBaseVisual::PaintControl(TCanvas& Canvas) {
    if (IsDestroyed()) return;
    try {
        PaintToCanvas(Canvas);
    } catch (...) {
    }
}

// PaintBackGround has to come first: besides filling the area it normally updates the sizes and
// FCurrentOpacity, which the outlines after it draw with.
void TuControlBaseVisual::PaintToCanvas(TCanvas& Canvas) {
    // The standard order that derived painters follow around their content.
    PaintBackGround(Canvas, ControlBase->GetBackColor(), nullptr, 0);
    DrawBorder(Canvas, ControlBase->GetBorderColor());
    DrawHilited(Canvas);
    DrawSelected(Canvas, false);
}

TAlphaColor TuControlBaseVisual::GiveMIDILearnColorAndOpacity(TAlphaColor AcoloBack) {
    TuControlBase& c = *ControlBase;
    // Stored as a side effect for the drawing steps that follow, which read FCurrentOpacity
    // instead of working it out again.
    c.FCurrentOpacity = c.IgnoreAbsoluteOpacity ? Opacity() : AbsoluteOpacity();
    if (FIsDragedOver) return c.FDragOverColor;
    // A transparent control yields no colour, except during an animation, when the animated colour
    // has to be visible.
    TAlphaColor col = (lockAnimation || !c.TransparentBackground) ? AcoloBack : 0;
    if (c.FMouseOver && c.CanAnimate && !ExpertPolicy.DisableMouseOverEffect.IsOn()) {
        // With nothing filled there is no colour to lighten, so the hover effect takes a palette
        // colour instead.
        if (c.TransparentBackground || AcoloBack == 0)
            col = Palette(clMouseOver);
        else
            col = AdjustColorLightSat(AcoloBack, 1.2f, 1, 0);
    }
    // Applied last, so that the colour chosen above, hover included, is dimmed as well.
    if (!c.GetEnabled() && c.ReportEnabledOpacity) col = AdjustColorLightSat(col, 0.7f, 0.5f, 0);
    return col;
}

void TuControlBaseVisual::PaintBackGround(TCanvas& Canvas, TAlphaColor AcoloBack, const TuBitMap* ABitmap,
                                          int32_t AFrame) {
    try {
        // A picture from the input object takes the place of both the fill and the bitmap; false
        // means there was none to draw.
        if (PaintInputCanvas(Canvas)) return;
        ControlBase->CalcSizes();
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = GiveMIDILearnColorAndOpacity(AcoloBack);
        Canvas.FillRect(LocalRect(), ControlBase->FRoundSize, ControlBase->FRoundSize, Corners,
                        ControlBase->FCurrentOpacity, CornerType);
        if (ABitmap) DrawBitMap(Canvas, ABitmap, AFrame);
    } catch (...) {
    }
}

void TuControlBaseVisual::DrawBitMap(TCanvas& Canvas, const TuBitMap* ABitmap, int32_t AFrame) {
    TuControlBase& c = *ControlBase;
    if (!ABitmap || ABitmap->IsDestroyed() || c.GetMinimized()) return;
    TRectF src = ABitmap->BoundsF();
    const int32_t n = c.BackGroundBitmapFramesCount;
    // The bitmap is a strip of n equal frames, side by side or stacked: with 4 frames in a width
    // of 400, frame 2 covers 200 to 300.
    if (n >= 2) {
        if (c.BackGroundBitmapFramesAlignment != 0) {
            const float fw = src.Width() / float(n);
            src = {fw * float(AFrame), 0, fw * float(AFrame) + fw, src.Bottom};
        } else {
            const float fh = src.Height() / float(n);
            src = {0, fh * float(AFrame), src.Right, fh * float(AFrame) + fh};
        }
    }
    const TRectF local = LocalRect();
    TRectF dst = local;
    switch (c.BackGroundBitmapFitSize) {
    case 0: {
        // The height is filled and the width follows the picture: a 100 x 50 source in a control
        // 20 high is drawn 40 wide, even if the control is narrower. An empty source counts as
        // square.
        const float ratio = src.Height() != 0 ? src.Width() / src.Height() : 1;
        dst.Right = dst.Left + local.Height() * ratio;
        break;
    }
    case 2:
        dst = {0, 0, src.Width(), src.Height()};
        break;
    case 3:
        dst = FitRect({0, 0, src.Width(), src.Height()}, local);
        break;
    case 4:
        dst = {c.FBorderWidth, c.FBorderWidth, c.FBorderWidth + c.GetWorkingWidth(),
               c.FBorderWidth + c.GetWorkingHeight()};
        break;
    default: // 1, and values without a meaning of their own: stretched
        break;
    }
    // Moves the picture so that its left edge lies at the indentation, keeping its width: from 0
    // to 40 with an indentation of 5 becomes 5 to 45.
    if (c.BackGroundBitmapIndentation > 0) dst.Offset(c.BackGroundBitmapIndentation - dst.Left, 0);
    const bool fast = TarvoSettings.GraphicQuality == 1 && c.CanLoGraphicQuality;
    Canvas.DrawBitmap(*ABitmap, src, dst, c.FCurrentOpacity, fast);
}

void TuControlBaseVisual::DrawBorder(TCanvas& Canvas, TAlphaColor ACol) {
    TuControlBase& c = *ControlBase;
    if (!c.FShowBorder || c.FBorderWidth < 1) return;
    TRectF r = LocalRect();
    // The result is negative, so the outline moves inwards: a border of 1 gives -0.5, one of 3
    // gives -0.5 and one of 6 gives -1.
    const float d = std::trunc(c.FBorderWidth / 3) - c.FBorderWidth / 2;
    r.Inflate(d, d);
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Color = ACol;
    Canvas.Stroke.Thickness = c.FBorderWidth;
    Canvas.Stroke.Join = TStrokeJoin::Bevel;
    Canvas.Stroke.Dash = TStrokeDash::Solid;
    Canvas.DrawRect(r, c.FRoundSize, c.FRoundSize, Corners, c.FCurrentOpacity, CornerType);
}

bool TuControlBaseVisual::CanDrawSelected() const {
    const TuControlBase& c = *ControlBase;
    return c.GetSelected() && c.FLocked && !c.dontDrawSelected &&
           !TarvoSettings.CancelAllDrawSelected.IsOn() && !ExpertPolicy.DisableDrawSelectedGlobal.IsOn();
}

void TuControlBaseVisual::DrawSelected(TCanvas& Canvas, bool) {
    // The learn contour goes first, leaving the selection outline on top where the two overlap.
    if (!KioskPolicy.ModeNoLearn.IsOn()) DrawLearnContour(Canvas);
    if (CanDrawSelected()) DrawContourSelected(Canvas, Palette(clSelected));
}

void TuControlBaseVisual::DrawContourSelected(TCanvas& Canvas, TAlphaColor ACol) {
    TuControlBase& c = *ControlBase;
    TRectF r = LocalRect();
    // Pulling the rectangle in by half the thickness keeps a stroke centred on it inside the
    // control: a thickness of 4 moves each edge by 2.
    r.Inflate(-c.SelectedThickness / 2, -c.SelectedThickness / 2);
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Color = ACol;
    Canvas.Stroke.Thickness = c.SelectedThickness;
    Canvas.Stroke.Dash = TStrokeDash::Solid;
    Canvas.DrawRect(r, c.FRoundSize, c.FRoundSize, Corners, c.FCurrentOpacity, CornerType);
}

void TuControlBaseVisual::DrawLearnContour(TCanvas& Canvas) {
    TuControlBase& c = *ControlBase;
    const TVisualServices& s = VisualServices();
    // The service hooks are optional, so each is tested before it is called; without LearnSwitchOn
    // no contour is drawn at all.
    if (KioskPolicy.ModeNoLearn.IsOn() || !s.LearnSwitchOn || !s.LearnSwitchOn()) return;
    if ((s.IsLearnSwitch && s.IsLearnSwitch(&c)) || !c.CanRemote || c.IsPanel()) return;
    TAlphaColor col = Palette(clMIDIlearning);
    // The control now being learned is shown in white even if it has been learned before, as this
    // test comes ahead of the learned one.
    if (s.CurrentMIDIToLearn && s.CurrentMIDIToLearn() == &c)
        col = Palette(clWhite);
    else if (s.IsLearned && s.IsLearned(&c))
        col = Palette(clMIDILearnedIcon);
    TRectF r = LocalRect();
    r.Inflate(-1, -1);
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Color = col;
    Canvas.Stroke.Thickness = 2;
    Canvas.Stroke.Cap = TStrokeCap::Flat;
    Canvas.Stroke.Dash = TStrokeDash::Solid;
    Canvas.DrawRect(r, 0, 0, 0, c.FCurrentOpacity, CornerType);
}

void TuControlBaseVisual::DrawHilited(TCanvas& Canvas) {
    if (ControlBase->Hilited.IsOn()) DrawContourSelected(Canvas, ControlBase->HilitedColor);
}

TPathData& TuControlBaseVisual::TrianglePath(const TPointF& P1, const TPointF& P2, const TPointF& P3) {
    // One path object serves every triangle of this visual, so the returned reference holds its
    // shape just until the next call.
    if (!TempPath) TempPath = std::make_unique<TPathData>();
    TempPath->Clear();
    TempPath->MoveTo(P1);
    TempPath->LineTo(P2);
    TempPath->LineTo(P3);
    TempPath->ClosePath();
    return *TempPath;
}

void TuControlBaseVisual::DrawTriangle(TCanvas& Canvas, const TPointF& P1, const TPointF& P2,
                                       const TPointF& P3) {
    Canvas.DrawPath(TrianglePath(P1, P2, P3), ControlBase->FCurrentOpacity);
}

void TuControlBaseVisual::FillTriangle(TCanvas& Canvas, const TPointF& P1, const TPointF& P2,
                                       const TPointF& P3) {
    Canvas.FillPath(TrianglePath(P1, P2, P3), ControlBase->FCurrentOpacity);
}

TFittedLine FitSingleLine(float ATextWidth, float ABoxWidth, float ASize, TTextAlign AAlign) {
    // Text that fits keeps its size and alignment, and so does text in a box without width, which
    // also avoids a scale of zero or less.
    if (ABoxWidth <= 0 || ATextWidth <= ABoxWidth) return {ASize, AAlign};
    // Text 100 wide in a box of 80 is scaled by 0.8, unless SingleLineMinScale is larger and
    // limits the shrinking.
    const float scale = std::max(SingleLineMinScale, ABoxWidth / ATextWidth);
    // Text still too wide at the smallest scale is aligned to its start, so that its beginning
    // stays readable and the end is what gets cut.
    return {ASize * scale, ATextWidth * scale > ABoxWidth ? TTextAlign::Leading : AAlign};
}

void TuControlBaseVisual::uFillText(TCanvas& Canvas, const TRectF& ARect, const std::string& AText,
                                    bool WordWrap, float AOpacity, uint32_t Flags, TTextAlign ATextAlign,
                                    TTextAlign AVTextAlign) {
    if (WordWrap || AText.empty()) {
        Canvas.FillText(ARect, AText, WordWrap, AOpacity, Flags, ATextAlign, AVTextAlign);
        return;
    }
    const float size = Canvas.Font.Size;
    const TFittedLine fit = FitSingleLine(Canvas.TextWidth(AText), ARect.Width(), size, ATextAlign);
    Canvas.Font.Size = fit.Size;
    Canvas.FillText(ARect, AText, false, AOpacity, Flags, fit.Align, AVTextAlign);
    // The canvas font outlives this call; without this, the next text would start from the reduced
    // size and shrink further.
    Canvas.Font.Size = size;
}

void TuControlBaseVisual::UpdateBlurEffect() {
    SetBlurSoftness(ControlBase->FBlurSoftness > 0 ? ControlBase->FBlurSoftness : 0);
}

bool TuControlBaseVisual::PaintInputCanvas(TCanvas& Canvas) {
    TuControlBase& c = *ControlBase;
    // The pointer is read once, as the module can replace it meanwhile; the rest of the method
    // works with this one value.
    const void* obj = c.InputCanvasControl.load();
    if (!obj || c.GetMinimized()) return false;
    // Forgets the object unless the module has named another since.
    auto forget = [&] { c.InputCanvasControl.compare_exchange_strong(obj, nullptr); };
    try {
        // A frame of the main pool, found in the pool's own list and held
        // while it is drawn.
        TuFramePoolNew* pool = MainFramePool();
        // The pointer is compared with the pool's frames before anything is read through it, since
        // it may refer to an object that no longer exists.
        if (pool && pool->Contains(static_cast<const TuFrame*>(obj))) {
            TFrameHolds held(*pool);
            const TuFrame* published = held.Leased(obj);
            if (!published) {
                forget(); // its lease has ended: it is no longer the module's picture
                return false;
            }
            // Scaling applies the frame's transparency to it: to a copy, the frame is the module's.
            TuFrame* frame = held.NewFrame(this->ControlBase, published);
            // When the pool has no frame to give, false lets the caller paint the normal
            // background for this pass; the object is kept for the next one.
            if (!frame) return false;
            published->CopyTo(frame);
            const TRectF fit = FitRectF(float(frame->Width()), float(frame->Height()), TControl::Width(),
                                        TControl::Height());
            const int32_t w = int32_t(std::nearbyint(fit.Width())), h = int32_t(std::nearbyint(fit.Height()));
            TuFrame* scaled = held.NewFrame(this->ControlBase, w, h);
            if (!scaled) return false;
            ScaleFrameIntoFrame(frame, scaled);
            if (!BitMapTmp) BitMapTmp = std::make_unique<TuBitMap>(10, 10);
            FrameToBitmap(scaled, BitMapTmp.get());
            const bool fast = TarvoSettings.GraphicQuality == 1 && c.CanLoGraphicQuality;
            Canvas.DrawBitmap(*BitMapTmp, BitMapTmp->BoundsF(), fit, Opacity(), fast);
            return true;
        }
        // A control, found in the id registry.
        auto* comp = static_cast<const TuComponent*>(obj);
        if (IsLive(comp)) {
            auto* other = CachedCast<TuControlBase>(const_cast<TuComponent*>(comp));
            TuControlBaseVisual* ov = VisualOf(other);
            // A control named as its own input is refused, because painting it from here would
            // call this method again without end.
            if (other && other != &c && other->GetVisible() && ov) {
                // This control takes over the other one's size before LocalRect is read below, so
                // the picture is drawn unscaled.
                c.SetWidth(other->FWidth);
                c.SetHeight(other->GetHeight());
                ov->PaintTo(Canvas, LocalRect());
                return true;
            }
            return false;
        }
        // Neither a pool frame nor a live component: dropping the pointer saves later paints the
        // same fruitless search.
        forget();
        return false;
    } catch (const std::exception&) {
        forget();
        return false;
    }
}

TuBitMap* TuControlBaseVisual::GetBitMapBuffer() {
    const int32_t w = int32_t(std::nearbyint(TControl::Width())),
                  h = int32_t(std::nearbyint(TControl::Height()));
    if (FBitMapBuffer && !FBitMapBuffer->IsDestroyed()) {
        // The bitmap is resized just when the rounded size differs, so ordinary repaints reuse its
        // memory.
        if (FBitMapBuffer->Width() != w || FBitMapBuffer->Height() != h) FBitMapBuffer->SetSize(w, h);
    } else {
        FBitMapBuffer = std::make_unique<TuBitMap>(w, h);
    }
    return FBitMapBuffer.get();
}

TuBitMap* TuControlBaseVisual::DrawBitMapTotal() {
    if (IsDestroyed()) return nullptr;
    // This is the same bitmap that Paint uses as its buffer. It belongs to the visual, so a caller
    // must not free it, and a later paint can overwrite it.
    TuBitMap* b = GetBitMapBuffer();
    if (b->Canvas().BeginScene()) {
        b->Canvas().Clear(0);
        PaintTo(b->Canvas(), LocalRect());
        b->Canvas().EndScene();
    }
    return b;
}

void TuControlBaseVisual::RecreateBitMapBuffer() {
    // Waiting for the main thread keeps the captured this valid while the lambda runs, and the
    // buffer is not swapped in the middle of a paint.
    RunOnMainThreadAndWait([this] {
        const int32_t w = int32_t(std::nearbyint(TControl::Width())),
                      h = int32_t(std::nearbyint(TControl::Height()));
        FBitMapBuffer = std::make_unique<TuBitMap>(w, h);
        if (ExpertPolicy.GodMode.IsOn() && ControlBase)
            TraceToPanel(ControlBase->ClassName() + "." + ControlBase->FCaption + " : recreate bitmap buffer",
                         false, tmTraceOnly);
    });
}

void TuControlBaseVisual::Resize() {
    TControl::Resize();
    doOnResize();
}

void TuControlBaseVisual::doOnResize() {
    FLocalRect = LocalRect();
    if (IsDestroyed()) return;
    TuControlBase& c = *ControlBase;
    // Only what the node changed itself (alignment): the model's own setters got here first.
    const TPointF p = TControl::Position();
    // The comparisons end the round trip: a model setter that moves the node leads back here,
    // finds equal values and stops.
    if (p.X != c.FLeft) c.SetLeft(p.X);
    if (p.Y != c.FTop) c.SetTop(p.Y);
    if (TControl::Width() != c.FWidth) c.SetWidth(TControl::Width());
    if (TControl::Height() != c.GetHeight()) c.SetHeight(TControl::Height());
    // The handler runs last, when the model already has the new position and size.
    if (const auto* h = c.HandlersIfAny(); h && h->OnResize) h->OnResize(&c);
}

void TuControlBaseVisual::RealignParent() {
    if (auto* p = CachedCast<TuControlBaseVisual>(Parent())) p->Realign();
}

void TuControlBaseVisual::doFinishAnimation() {
    // The flag is dropped before the repaint, so a transparent control goes back to having no
    // fill.
    lockAnimation = false;
    ControlBase->SetBackColor(StartAnimationColor);
    ControlBase->uFullPaint();
}

void TuControlBaseVisual::doOnFinishAnimateOut() {
    // The node is hidden just now, at the end, so that the animation stays visible while it runs.
    TControl::SetVisible(false);
}

bool TuControlBaseVisual::MeasureText(const std::string& AText, float ASize, const std::string& AFamily,
                                      uint32_t AStyle, float& AWidth, float& AHeight) const {
    TTextLayout layout;
    layout.BeginUpdate();
    layout.SetFont(TFont{AFamily, ASize, AStyle});
    // A box this large, with wrapping off, does not limit the text, so the layout reports its
    // natural width and height.
    layout.SetMaxSize(TSizeF{1e6f, 1e6f});
    layout.SetWordWrap(false);
    layout.SetText(AText);
    layout.EndUpdate();
    AWidth = layout.Width();
    AHeight = layout.Height();
    return true;
}

} // namespace tarvo
