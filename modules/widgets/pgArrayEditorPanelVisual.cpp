// The array editor grid on screen: painting and input.
#include "modules/widgets/pgArrayEditorPanelVisual.h"

#include <algorithm>
#include <cmath>

#include "controls/base/uControlMessages.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uHintManager.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiMemo.h"

namespace tarvo {

namespace {

// Only 1 and 2 move the text to a side; 0 and every other value centre it.
TTextAlign AlignOf(int32_t A) {
    return A == 1 ? TTextAlign::Leading : A == 2 ? TTextAlign::Trailing : TTextAlign::Center;
}

// Edges count as inside, so a cell that ends exactly on the clip's border is still painted.
bool Inside(const TRectF& R, const TRectF& Clip) {
    return R.Left >= Clip.Left && R.Top >= Clip.Top && R.Right <= Clip.Right && R.Bottom <= Clip.Bottom;
}

// A modifier counts when the event reports it or when its switch in TarvoSettings is on, so clicks
// and wheel turns can be modified without the keyboard.
bool CtrlHeld(TShiftState Shift) {
    return (Shift & (ssCtrl | ssCommand)) || TarvoSettings.CtrlPressed.IsOn();
}

bool ShiftHeld(TShiftState Shift) {
    return (Shift & ssShift) || TarvoSettings.ShiftPressed.IsOn();
}

} // namespace

// The rectangle is in the panel's own coordinates, like the left and top of the items. With a
// caption of 20, a working height of 200, a border of 1 and a shown horizontal scroller of 10, the
// bottom is 20 + 200 - 1 - 10 = 209.
TRectF TuArrayEditorPanelVisual::ContentRect() const {
    TuArrayEditorPanel& p = *ArrayEditorPanel;
    const float bw = p.GetBorderWidth();
    float right = p.GetWidth();
    if (p.VScrollerEnabled && p.VScrollerVisible) right -= p.VScrollerWidth;
    float bottom = p.GetRealCaptionHeight() + p.GetWorkingHeight() - bw;
    if (p.HScrollerPanel && p.GetShowScroller()) bottom -= p.HScrollerPanel->GetHeight();
    return {bw, p.GetRealCaptionHeight(), right, bottom};
}

// ---- painting ----

void TuArrayEditorPanelVisual::PaintItem(TCanvas& Canvas, TItem& it, const TRectF& AClip, float AOpacity) {
    if (!it.visible || it.typ == itCorner) return;
    // R is refreshed before the clip test. PaintCursor, the drag outline and OpenCellEditor read
    // it later, so they work with the position of the last paint.
    it.R = {it.left, it.top, it.left + it.width, it.top + it.height};
    // A cell only partly inside is not drawn; the next layout shows it again.
    if (!Inside(it.R, AClip)) {
        // Clearing the flag also keeps PaintCursor and GetSelectedItem away from the cell, so what
        // is not drawn cannot be clicked.
        it.visible = false;
        return;
    }
    const TuArrayEditorPanel& p = *it.Owner;
    Canvas.Fill.Kind = TBrushKind::Solid;
    // This helper leaves the font colour in Canvas.Fill, so each shape must set its own fill
    // colour first and the text must come after the shape.
    auto text = [&](const TRectF& R, float ASize, bool ABold) {
        Canvas.Font.Size = std::max(1.0f, ASize);
        Canvas.Font.Style = ABold ? TFontStyles(fsBold) : TFontStyles(0);
        Canvas.Fill.Color = it.fontColor;
        Canvas.FillText(R, it.caption, false, AOpacity, 0, AlignOf(it.HAlignment), TTextAlign::Center);
    };
    if (it.typ == itData || it.typ == itString) {
        Canvas.Fill.Color = it.GetBackColor();
        Canvas.FillRect(it.R, it.roundSize, it.roundSize, AllCorners, AOpacity);
        if (!it.verticalCaption) {
            TRectF t{it.R.Left + 4, it.R.Top, it.R.Right - 4, it.R.Bottom};
            if (t.Width() > 0 && t.Height() > 0) text(t, it.height * it.fontsizeFactor, it.fontBold);
        } else {
            const float cx = (it.R.Left + it.R.Right) / 2, cy = (it.R.Top + it.R.Bottom) / 2;
            // The text box is the cell with width and height swapped around the same centre. A
            // cell 20 wide and 80 high gives d = 30, so the box is 80 wide and 20 high and covers
            // the cell exactly once rotated.
            const float d = (it.height - it.width) / 2;
            TRectF t{it.R.Left - d, it.R.Top + d, it.R.Right + d, it.R.Bottom - d};
            if (t.Width() > 0 && t.Height() > 4) {
                Canvas.SaveState();
                const TMatrix m = Canvas.Matrix();
                // The centre moves to the origin, the turn happens there and the centre moves
                // back; the canvas's own matrix m comes last, so its scale and offset still apply.
                // SaveState and RestoreState confine the rotation to this caption.
                Canvas.SetMatrix(TMatrix::Translation(-cx, -cy) * TMatrix::Rotation(-90) *
                                 TMatrix::Translation(cx, cy) * m);
                // The font follows the width here, because the cell's width is the line height of
                // the turned text.
                text(t, it.width * it.fontsizeFactor, it.fontBold);
                Canvas.RestoreState();
            }
        }
        return;
    }
    const float cx = (it.R.Left + it.R.Right) / 2, cy = (it.R.Top + it.R.Bottom) / 2;
    // Circle mode draws outlines only and shows the value as a size. A fader at 0.5 in a 40 x 20
    // cell gives a 20 x 10 ellipse; values above 1 stay at full size, and an off switch or an
    // empty fader shrinks to a dot.
    if (p.ItemsDrawMode == 1) {
        Canvas.Stroke.Kind = TBrushKind::Solid;
        Canvas.Stroke.Color = it.GetForeColor();
        auto ellipse = [&](float W, float H, float Th) {
            Canvas.Stroke.Thickness = Th;
            Canvas.DrawEllipse({cx - W / 2, cy - H / 2, cx + W / 2, cy + H / 2}, AOpacity);
        };
        if (it.typ == itSwitch)
            it.value >= 1 ? ellipse(it.R.Width(), it.R.Height(), 2) : ellipse(2, 2, 1);
        else if (it.value > 0)
            ellipse(it.R.Width() * std::min(1.0f, it.value), it.R.Height() * std::min(1.0f, it.value), 2);
        else
            ellipse(1, 1, 1);
    } else if (it.typ == itSwitch) {
        // A switch is on from 1 upwards, the same threshold as in ToggleItem; 0.99 is drawn as
        // off.
        Canvas.Fill.Color = it.value >= 1 ? it.GetForeColor() : it.GetBackColor();
        Canvas.FillRect(it.R, it.roundSize, it.roundSize, AllCorners, AOpacity);
    } else {
        Canvas.Fill.Color = it.GetBackColor();
        Canvas.FillRect(it.R, it.roundSize, it.roundSize, AllCorners, AOpacity);
        Canvas.Fill.Color = it.GetForeColor();
        // A square fader shows its value as a blend, not as a bar: the fore colour covers the
        // whole cell with its opacity scaled. At value 0.25 and panel opacity 0.8 it is laid over
        // the back colour at 0.2.
        Canvas.FillRect(it.R, it.roundSize, it.roundSize, AllCorners,
                        AOpacity * std::clamp(it.value, 0.0f, 1.0f));
    }
    if (!it.caption.empty()) text(it.R, it.height * it.fontsizeFactor, false);
}

void TuArrayEditorPanelVisual::PaintCursor(TCanvas& Canvas, TItem& it, const TRectF& AClip) {
    if (!it.visible || it.typ == itCorner || !Inside(it.R, AClip)) return;
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Color = ArrayEditorPanel->CursorColor;
    Canvas.Stroke.Thickness = 1;
    Canvas.DrawRect(it.R, it.roundSize, it.roundSize, AllCorners, 1);
}

void TuArrayEditorPanelVisual::PaintToCanvas(TCanvas& Canvas) {
    TuArrayEditorPanel& p = *ArrayEditorPanel;
    DrawBasics(Canvas);
    const TRectF clip = ContentRect();
    const float op = p.FCurrentOpacity;
    const float bw = p.GetBorderWidth(), m = p.Margin;
    // The mouse-over bands need the extents of the visible cells; while these still hold their
    // initial -1, no band is drawn. The bands come before the cells so that the cells lie on top
    // of them.
    if (IsMouseOver() && p.MouseOverEffect && CurrMouseOverItem && p.LastLineVisibleX >= 0 &&
        p.LastColumnVisibleY > 0) {
        const TItem& it = *CurrMouseOverItem;
        Canvas.SaveState();
        Canvas.IntersectClipRect(clip);
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = p.MouseOverColor;
        const float w = std::min(m + p.LastLineVisibleX, p.GetWidth() - 2 * bw);
        Canvas.FillRect({bw, it.top - m, bw + w, it.top + it.height + m}, 0, 0, 0, op);
        // LastColumnVisibleY counts from the top of the panel, so the caption height is taken off
        // to get a height. With margin 4, extent 120 and caption 20 the band is 104 high, unless
        // the working height is smaller.
        const float h = std::min(m + p.LastColumnVisibleY - p.GetRealCaptionHeight(), p.GetWorkingHeight());
        Canvas.FillRect(
            {it.left - m, p.GetRealCaptionHeight(), it.left + it.width + m, p.GetRealCaptionHeight() + h}, 0,
            0, 0, op);
        Canvas.RestoreState();
    }
    // Index 0 is the header line or column, hence the inclusive bounds. This pass must precede the
    // cursor, which relies on the R and visible flags it updates.
    for (int32_t i = 0; i <= p.FnbLines; ++i)
        for (int32_t j = 0; j <= p.FnbColumns; ++j)
            PaintItem(Canvas, p.Items[size_t(i)][size_t(j)], clip, op);
    const int32_t pos = p.FCursorPosition;
    if (pos >= 0) {
        // The cursor position is 0-based, so + 1 skips the header line; j starts at 0 to outline
        // the line's header too. A position beyond the current size draws nothing.
        if (p.cursorMode == tcrmLine && pos + 1 <= p.FnbLines) {
            for (int32_t j = 0; j <= p.FnbColumns; ++j)
                PaintCursor(Canvas, p.Items[size_t(pos) + 1][size_t(j)], clip);
        } else if (p.cursorMode == tcrmColumn && pos + 1 <= p.FnbColumns) {
            for (int32_t i = 0; i <= p.FnbLines; ++i)
                PaintCursor(Canvas, p.Items[size_t(i)][size_t(pos) + 1], clip);
        } else if (p.cursorMode == tcrmCell && p.FnbColumns > 0 && pos / p.FnbColumns < p.FnbLines) {
            PaintCursor(Canvas, p.Items[size_t(pos / p.FnbColumns) + 1][size_t(pos % p.FnbColumns) + 1],
                        clip);
        }
    }
    DrawVScroller(Canvas);
    DrawSelected(Canvas, false);
    if (CurrDragOverItem) {
        Canvas.Stroke.Kind = TBrushKind::Solid;
        Canvas.Stroke.Color = Palette(clSelected);
        Canvas.Stroke.Thickness = 2;
        Canvas.DrawRect(CurrDragOverItem->R, 0, 0, 0, 1);
    }
}

// ---- the mouse ----

bool TuArrayEditorPanelVisual::Reacts(float X, float Y) const {
    const TuArrayEditorPanel& p = *ArrayEditorPanel;
    // While the vertical scroller is being dragged the cells ignore the mouse, even when the
    // pointer has left the scroller.
    if (!p.GetEditEnabled() || VScrollMouseDwn) return false;
    const bool onScroller = p.VScrollerEnabled && X >= VScrollerRect.Left && X < VScrollerRect.Right &&
                            Y >= VScrollerRect.Top && Y < VScrollerRect.Bottom;
    return !onScroller;
}

void TuArrayEditorPanelVisual::ToggleItem(TItem& AItem) {
    TuArrayEditorPanel& p = *ArrayEditorPanel;
    TArrayEditorHost* h = p.Host;
    // The lock spans the exclusive mode, the new value and the read-back, so the module takes them
    // over as one change. The value is set directly, without Notify, because
    // getValuesFromControlPanel fetches it here.
    if (h) h->LockHost();
    if (AItem.value < 1) {
        // Exclusive mode runs before the cell goes on, and only then; switching a cell off leaves
        // the others alone.
        p.ApplyExclusiveMode(AItem.line, AItem.column);
        AItem.value = 1;
    } else {
        AItem.value = 0;
    }
    if (h) {
        h->getValuesFromControlPanel();
        h->unLockHost();
    }
}

void TuArrayEditorPanelVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TuPanelVisual::MouseDown(Button, Shift, X, Y);
    // The inherited handler may leave this control destroyed, so nothing of the panel is touched
    // before this check.
    if (IsDestroyed() || !Reacts(X, Y)) return;
    TuArrayEditorPanel& p = *ArrayEditorPanel;
    FLeftDown = Button == TMouseButton::mbLeft;
    // This is the starting point of a fader drag; without it the first move would be measured from
    // an older position and the value would jump.
    LastMouseMoveY = Y;
    TItem* it = p.GetSelectedItem(X, Y, true, 0);
    CurrMouseOverItem = it && !it->IsHeader() ? it : nullptr;
    if (p.Host) {
        if (it)
            p.Host->setLastClickedIndexes(it->line + 1, it->column + 1);
        else
            p.Host->setLastClickedIndexes(-1, -1);
    }
    if (!it || !it->EditEnabled || Button != TMouseButton::mbLeft) return;
    // Ctrl comes first, so a Ctrl click clears a cell of any type instead of editing or toggling
    // it.
    if (CtrlHeld(Shift)) {
        it->ClearValue();
    } else if (it->typ == itData || it->typ == itString) {
        if (!p.ItemEditWithDblClick || (Shift & ssDouble)) it->EditValue();
    } else if (it->typ == itSwitch) {
        ToggleItem(*it);
        // Remembering the cell stops the drag that may follow from toggling it straight back.
        CurrMouseOverToggleItem = it;
    }
    p.uFullPaint();
}

void TuArrayEditorPanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    TuPanelVisual::MouseMove(Shift, X, Y);
    if (IsDestroyed()) return;
    TuArrayEditorPanel& p = *ArrayEditorPanel;
    FMouse = {X, Y};
    if (!Reacts(X, Y)) {
        p.CurrentEditedItem = nullptr;
        return;
    }
    const bool left = FLeftDown || (Shift & ssLeft);
    // During a drag the fader is kept without a new hit test, so it goes on following the pointer
    // outside its own rectangle.
    if (left && CurrMouseOverItem && CurrMouseOverItem->typ == itFader) {
        // Moving up raises the value: 10 units add 0.1, or 0.01 with Shift for fine setting.
        CurrMouseOverItem->IncrementValue((LastMouseMoveY - Y) * (ShiftHeld(Shift) ? 0.001f : 0.01f));
        LastMouseMoveY = Y;
    } else {
        CurrMouseOverItem = p.GetSelectedItem(X, Y, false, p.Margin / 2);
        if (left && CurrMouseOverItem && CurrMouseOverItem->typ == itSwitch) {
            // Painting over switches uses a rectangle shrunk by an eighth of the cell's width on
            // each side, so cells that are only grazed stay as they are. In a cell from 100 to 140
            // the pointer must be between 105 and 135.
            TItem* inner = p.GetSelectedItem(X, Y, false, -CurrMouseOverItem->width / 8);
            // The last toggled cell is skipped, otherwise it would flip with each move inside it.
            if (inner && inner->typ == itSwitch && inner != CurrMouseOverToggleItem) {
                ToggleItem(*inner);
                CurrMouseOverToggleItem = inner;
            }
        }
    }
    p.uFullPaint();
}

void TuArrayEditorPanelVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TuPanelVisual::MouseUp(Button, Shift, X, Y);
    if (Button == TMouseButton::mbLeft) {
        FLeftDown = false;
        CurrMouseOverToggleItem = nullptr;
    }
}

void TuArrayEditorPanelVisual::DoMouseLeave() {
    TuPanelVisual::DoMouseLeave();
    if (IsDestroyed()) return;
    CurrMouseOverItem = nullptr;
    ArrayEditorPanel->uFullPaint();
}

void TuArrayEditorPanelVisual::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
    // ProcessWheelZoom has no Shift parameter, so the modifiers reach it through this field, which
    // is valid only during the inherited call.
    FWheelShift = Shift;
    TuPanelVisual::MouseWheel(Shift, WheelDelta, Handled);
    FWheelShift = 0;
}

void TuArrayEditorPanelVisual::ProcessWheelZoom(int32_t WheelDelta, bool& Handled) {
    TuArrayEditorPanel& p = *ArrayEditorPanel;
    const TShiftState s = FWheelShift;
    if (CtrlHeld(s) && CurrMouseOverItem && CurrMouseOverItem->typ == itFader) {
        TuPanelVisual::ProcessWheelZoom(WheelDelta, Handled);
        // One wheel notch of 120 changes the fader by 0.02. Ctrl away from a fader falls through
        // to scrolling.
        CurrMouseOverItem->IncrementValue(float(WheelDelta) / 6000);
        p.uFullPaint();
    } else if (ShiftHeld(s)) {
        p.SetScrollPositionX(p.GetScrollPositionX() + 0.05f * p.GetWidth() * float(WheelDelta) / 120);
    } else {
        // The position is a fraction of the content: a thumb of 0.3 allows 0 to 0.7, and a notch
        // moves it by 0.05. The inner max keeps the upper bound from dropping below 0, which
        // std::clamp does not permit.
        p.VScrollerPosPc = std::clamp(p.VScrollerPosPc - 0.05f * float(WheelDelta) / 120, 0.0f,
                                      std::max(0.0f, 1 - p.VScrollerSizePc));
        p.uFullPaint();
        PostToControl(p, qtGraphic, idVScrollerMoved, 0);
    }
    Handled = true;
}

// ---- the in-place editor ----

void TuArrayEditorPanelVisual::OpenCellEditor(TItem& AItem) {
    TuArrayEditorPanel& p = *ArrayEditorPanel;
    CreateEdit();
    TMemo* m = LocalEditor();
    if (!m) return;
    TItem* cell = &AItem;
    // The lambda and CurrentEditedItem keep a plain pointer into Items, so that array must not be
    // reallocated while the editor is open.
    p.Handlers().SetTextProc = [cell](const std::string& S) { cell->SetTextValue(S); };
    p.CurrentEditedItem = cell;
    auto previous = m->OnKeyDown;
    m->OnKeyDown = [this, previous](TMemo* M, uint16_t& Key, char32_t& KeyChar, TShiftState Shift) {
        if (Key == vkTab && !IsDestroyed()) {
            // Clearing the key keeps Tab out of the text. The move to another cell is queued
            // rather than made here, because this code still runs inside the memo's own key event;
            // 0x2000 is added for Shift.
            Key = 0;
            KeyChar = 0;
            PostToControl(*ArrayEditorPanel, qtMain, idKeyDown, vkTab | ((Shift & ssShift) ? 0x2000 : 0));
            return;
        }
        if (previous) previous(M, Key, KeyChar, Shift);
    };
    m->SetText(AItem.caption);
    m->SelectAll();
    m->SetWordWrap(false);
    const TRectF abs = AbsoluteRect();
    // R is relative to this control and the memo needs absolute bounds. A 50 x 14 cell at (10, 20)
    // in a control at (200, 100) gives an editor from (205, 115) to (265, 139).
    TRectF r = AItem.R;
    r.Inflate(5, 5);
    r.Offset(abs.Left, abs.Top);
    m->SetBounds(r);
}

// ---- drag and drop ----

bool TuArrayEditorPanelVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data,
                                                const TPointF& Point) {
    bool ok = TuPanelVisual::doAcceptDragOver(Sender, Data, Point);
    std::string name;
    TuArrayEditorPanel& p = *ArrayEditorPanel;
    if (Sender != this && p.CanDrop && GetDragObjectFileName(Data, name)) {
        SetDragHintText(this, "draghint_drop_on_cell", true);
        // Over a header or a gap the target is null; the drag is still accepted, but the drop then
        // sets no cell.
        CurrDragOverItem = p.GetSelectedItem(Point.X, Point.Y, false, 0);
        if (CurrDragOverItem) p.uInvalidate();
        ok = true;
    }
    return ok;
}

void TuArrayEditorPanelVisual::doOnDragLeave(TControl* Sender) {
    TuPanelVisual::doOnDragLeave(Sender);
    CurrDragOverItem = nullptr;
}

void TuArrayEditorPanelVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    TuPanelVisual::doOnDragDrop(Sender, Data, Point);
    try {
        std::string name;
        // The target is the one found by the last drag-over, not by the drop point. The name goes
        // through SetTextValue, so a number cell takes it only if it reads as a number.
        if (CurrDragOverItem && GetDragObjectFileName(Data, name)) CurrDragOverItem->SetTextValue(name);
    } catch (...) {
    }
    // The catch above lets this run even when setting the text throws, so no stale outline remains
    // for the next paint.
    CurrDragOverItem = nullptr;
}

} // namespace tarvo
