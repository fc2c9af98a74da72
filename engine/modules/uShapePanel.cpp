/*
 * Draws a rectangle, oval or polygon as a control and can serve as a drop target for deleting
 * others. Changes of size or type do not rebuild the polygon; they set needCalcPath, and the next
 * painting of a polygon computes the path and clears the flag. Colour changes all pass through
 * ChangeColor, which derives the border and caption colours. Dropped controls are checked, posted
 * to the main queue, and checked again when the message arrives.
 */
#include "engine/modules/uShapePanel.h"

#include <cmath>
#include <numbers>

#include "controls/base/uControlMessages.h"
#include "controls/visual/uHintManager.h"
#include "core/log/uMainThread.h"
#include "core/model/uColors.h"
#include "core/services/uMessages.h"

namespace tarvo {

namespace {
void SendToTrashNow(void*, TuComponent* Sender, intptr_t, intptr_t, intptr_t) {
    // Time passes between the post and this call, so the control is tested again before it is
    // used.
    if (auto* c = dynamic_cast<TuControlBase*>(Sender); c && IsLive(c)) c->ProcessSendToTrash(c);
}
} // namespace

// The drag names its source as a visual, so the control is reached through it. A source of another
// kind, a destroyed visual, or a control that is dead or not trashable gives null.
TuControlBase* DraggedTrashableControl(const TDragObject& AData) {
    auto* v = dynamic_cast<const TuControlBaseVisual*>(AData.Source);
    TuControlBase* src = v && !v->IsDestroyed() ? v->ControlBase : nullptr;
    return src && IsLive(src) && src->CanSendToTrash ? src : nullptr;
}

void PostSendToTrash(TuControlBase* ACtrl) {
    if (!ACtrl || !IsLive(ACtrl) || !ACtrl->CanSendToTrash) return;
    // Without a main queue nothing is posted and the control stays where it is.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(ACtrl, ACtrl, TCallBackProc{&SendToTrashNow, nullptr}, MsgControl, 0, 0, 0);
}

TuShapePanel::TuShapePanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    CanRemote = 0;
    CanRecord = LongBoolTrue;
    ReportCanvasChanged = LongBoolTrue;
    CanHaveHeader = 0;
    SetShowHeader(false);
    SetBorderWidth(2);
    SetShowBorder(false);
    CanResize = ResizeGripEnabled = LongBoolTrue;
    FloatingPanelX = FloatingPanelY = LongBoolTrue;
    HasEnabledSettings = 0;
    MinWidth = 1;
    UpSideBounded = LongBoolTrue;
    CaptionHAlignment = 0;
    // Goes through ChangeColor as well, so the fill, border and caption colours agree from the
    // start.
    SetQuickColor(GetRandomCycledColor());
}

// Makes the visual at most once, and none at all while no visual factory is set.
void TuShapePanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuShapePanelVisual(*this));
}

void TuShapePanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg == MsgControl && WParam == idShapeTypeChanged) {
        // The settings line writes ShapeType directly, without SetShapeType, so the path is marked
        // stale here.
        needCalcPath = true;
        uFullPaint();
        return;
    }
    TuModulePanel::CallBack(Sender, Msg, WParam, LParam);
}

void TuShapePanel::SetWidth(float W) {
    TuModulePanel::SetWidth(W);
    needCalcPath = true;
}

void TuShapePanel::SetHeight(float H) {
    TuModulePanel::SetHeight(H);
    needCalcPath = true;
}

void TuShapePanel::SetShapeType(int32_t AShapeType) {
    ShapeType = AShapeType;
    // Marks the path stale without asking for a repaint; the new figure appears at the next one.
    needCalcPath = true;
}

// Layout 0 leaves the border and background flags as they are. The closing ChangeColor keeps the
// fill colour but derives the border and caption colours again, because they depend on the layout.
void TuShapePanel::SetLayoutType(int32_t ALayoutType) {
    LayoutType = ALayoutType;
    if (ALayoutType == 1) {
        SetShowBorder(false);
        TransparentBackground = 0;
    } else if (ALayoutType == 2) {
        SetShowBorder(true);
        TransparentBackground = LongBoolTrue;
    }
    ChangeColor(GetBackColor());
}

void TuShapePanel::ChangeColor(TAlphaColor Col) {
    SetBackColor(Col);
    // In the empty layout the border carries the colour itself, and the caption is contrasted with
    // a very dark shade of it. Otherwise the border is a lighter shade and the caption contrasts
    // with the fill.
    if (LayoutType == 2) {
        SetBorderColor(Col);
        SetCaptionFontColor(ContrastFontColor(VeryDarkColor(Col)));
    } else {
        SetBorderColor(LighterColor(Col));
        SetCaptionFontColor(ContrastFontColor(Col));
    }
    uFullPaint();
}

void TuShapePanel::SetQuickColor(TAlphaColor C) {
    TuModulePanel::SetQuickColor(C);
    ChangeColor(C);
}

void TuShapePanel::SetGlobalColor(TAlphaColor C, int32_t RecursiveIndex) {
    TuModulePanel::SetGlobalColor(C, RecursiveIndex);
    ChangeColor(C);
}

void TuShapePanel::CreateSettings() {
    TuModulePanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_design");
    AddLineCaption(t, "shape layout", 0);
    AddLineComboBox(t, &ShapeType, "shape type", "rectangle,oval,hexagon,pentagon,triangle");
    // Naming the base method still reaches the override in this class, or in a derived one,
    // because CallBack is virtual.
    SetLastSettingCallback(this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                           idShapeTypeChanged);
}

// ---- painting ----

TRectF TuShapePanelVisual::FigureRect() const {
    // The reduction is a fraction taken off each side, and half the border width is added even
    // when the border is hidden. A 100 by 40 shape with border 2 and factor 0.1 loses 1 + 10 per
    // side across and 1 + 4 down, leaving 78 by 30.
    TRectF r = LocalRect();
    const float dx = Shape->GetBorderWidth() / 2 + Shape->reductionSizeFactor * r.Width();
    const float dy = Shape->GetBorderWidth() / 2 + Shape->reductionSizeFactor * r.Height();
    r.Inflate(-dx, -dy);
    return r;
}

void TuShapePanelVisual::PrepareBrushes(TCanvas& Canvas) {
    TuShapePanel& p = *Shape;
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Thickness = p.GetBorderWidth();
    Canvas.Stroke.Color = p.GetBorderColor();
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = GiveMIDILearnColorAndOpacity(p.GetBackColor());
}

void TuShapePanelVisual::CreateShapePolygonPath(const TRectF& R, int32_t N) {
    // Cleared before the test of N, so an N below 1 leaves an empty path that is not recomputed at
    // each paint.
    Shape->needCalcPath = false;
    PolygonPath.Clear();
    if (N < 1) return;
    const float cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2;
    const float rx = R.Width() / 2, ry = R.Height() / 2;
    const double step = 2 * std::numbers::pi / N;
    // Runs to N inclusive: the last point repeats the first and closes the outline. For N = 3 in a
    // 100 by 100 rectangle at the origin the points are (100, 50), (25, 93), (25, 7) and (100,
    // 50).
    for (int32_t i = 0; i <= N; ++i) {
        const TPointF pt{cx + std::nearbyint(float(std::cos(i * step)) * rx),
                         cy + std::nearbyint(float(std::sin(i * step)) * ry)};
        if (i == 0)
            PolygonPath.MoveTo(pt);
        else
            PolygonPath.LineTo(pt);
    }
}

void TuShapePanelVisual::DrawShapeCaption(TCanvas& Canvas, float ASizeFactor) {
    TuShapePanel& p = *Shape;
    if (!p.GetShowCaption() || p.FCaption.empty()) return;
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = p.GetCaptionFontColor();
    Canvas.Font.Style = p.GetCaptionFontStyle();
    Canvas.Font.Family = p.GetCaptionFontName();
    // Half the control's height times the factor, and never below 1: a height of 40 with factor 1
    // gives 20.
    Canvas.Font.Size = std::max(1.0f, ASizeFactor * p.GetHeight() / 2);
    // Laid out in the whole control, not in FigureRect, so the reduction does not move the
    // caption.
    Canvas.FillText(LocalRect(), p.FCaption, false, p.FCurrentOpacity, 0, TTextAlign(p.CaptionHAlignment),
                    TTextAlign(p.CaptionVAlignment));
}

void TuShapePanelVisual::PaintToCanvas(TCanvas& Canvas) {
    TuShapePanel& p = *Shape;
    PrepareBrushes(Canvas);
    const float op = p.FCurrentOpacity;
    const TRectF r = FigureRect();
    const bool border = p.GetShowBorder() && p.GetBorderWidth() != 0;
    switch (p.ShapeType) {
    case stRectangle:
        Canvas.FillRect(r, p.GetRoundSize(), p.GetRoundSize(), Corners, op, CornerType);
        if (border) Canvas.DrawRect(r, p.GetRoundSize(), p.GetRoundSize(), Corners, op, CornerType);
        break;
    case stOval:
        // The border goes first here, unlike the rectangle's, so the fill is painted over the
        // inner half of the stroke.
        if (border) Canvas.DrawEllipse(r, op);
        Canvas.FillEllipse(r, op);
        break;
    case stHexagon:
    case stPentagon:
    case stTriangle: {
        // A change of the figure's rectangle reaches a polygon only through this flag; the
        // rectangle and oval use r afresh at each paint.
        if (p.needCalcPath)
            CreateShapePolygonPath(r, p.ShapeType == stHexagon ? 6 : p.ShapeType == stPentagon ? 5 : 3);
        if (border) Canvas.DrawPath(PolygonPath, op);
        // Polygons alone honour the transparent background, in the plain colour.
        if (!p.TransparentBackground) {
            Canvas.Fill.Color = p.GetBackColor();
            Canvas.FillPath(PolygonPath, op);
        }
        break;
    }
    // An unknown type draws no figure, but the picture, caption and selection below are still
    // drawn.
    default:
        break;
    }
    if (p.UserBackGroundBitmap1) DrawBitMap(Canvas, p.UserBackGroundBitmap1, 0);
    // Comes after the figure because it replaces the canvas's fill colour with the caption's.
    DrawShapeCaption(Canvas, p.ParentFontSizeFactor * p.CaptionFontSizeFactor);
    DrawSelected(Canvas, false);
}

bool TuShapePanelVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (!Shape || !IsLive(Shape) || !Shape->worksLikeATrash)
        return TuPanelVisual::doAcceptDragOver(Sender, Data, Point);
    const bool ok = DraggedTrashableControl(Data) != nullptr;
    // The delete hint is set only for a control that the drop would accept.
    if (ok) SetDragHintText(this, "draghint_delete_object", true);
    return ok;
}

void TuShapePanelVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (Shape && IsLive(Shape) && Shape->worksLikeATrash) {
        // A drop that carries nothing trashable gives null here, which PostSendToTrash ignores; a
        // trash shape does not pass it on to the base.
        PostSendToTrash(DraggedTrashableControl(Data));
        return;
    }
    TuPanelVisual::doOnDragDrop(Sender, Data, Point);
}

} // namespace tarvo
