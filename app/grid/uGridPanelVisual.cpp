// The grid's background drawing, scrolling and zoom.
#include "app/grid/uGridPanelVisual.h"

#include <algorithm>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridLineHeader.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridSection.h"
#include "app/panels/pgComment.h"
#include "audio/files/uAudioFile.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uHintManager.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uWaveFormDraw.h"

namespace tarvo {

// Draws a time grid on a canvas and turns mouse presses, moves and drops on its background,
// section headers and line headers into calls on the model objects behind them. The visuals hold
// little state of their own: sizes, positions, colours and lock state are read from the grid,
// section, element or header when needed. Pointer moves with no button down set the resize state
// that a later press and drag act on, so hover has to come before the gesture. Painting the grid
// also rebuilds its snap positions, which therefore match the last paint. Drops of section and
// line headers end in a move on the grid, after the same-grid and lock conditions are tested
// again.
TuGridPanelVisual::TuGridPanelVisual(TuGridPanel& AGrid) : TuPanelVisual(AGrid), GridPanel(&AGrid) {}

// The base class runs first and may destroy this visual, hence the second IsDestroyed test. A
// press on the lines area records the clicked section position and line; a double click zooms on
// the section instead, wherever it lands vertically.
void TuGridPanelVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    TuPanelVisual::MouseDown(Button, Shift, X, Y);
    if (IsDestroyed() || Button != TMouseButton::mbLeft) return;
    TuGridPanel& g = *GridPanel;
    FLastPointerX = X;
    if (Shift & ssDouble) {
        g.ZoomOnSectionAt(X, false);
    } else if (Y >= g.GetTotalLineHeight()) {
        // The description line: the section's own settings take the click.
        return;
    } else {
        // The position is fractional and is pulled back to the start of the last section once it
        // passes that section's middle: with 4 sections, 3.6 or 9 becomes 3, while 3.4 is kept.
        const int32_t n = g.NbSections();
        double p = g.XToSection(X);
        if (p >= n - 0.5) p = n - 1;
        g.LatestClickedSectionPos = p;
        g.LatestClickedLine = g.GetLine(Y);
    }
    if (TuWorkspace_panel* ws = g.Workspace()) ws->MarkChanged();
}

// The scroll distance is the movement since the previous event, so FLastPointerX must be updated
// after ScrollBy and also when no button is down: the zoom steps use it as their centre.
void TuGridPanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    // FLastPointerX is also where the button went down.
    if (MouseLeftDown) GridPanel->ScrollBy(FLastPointerX - X);
    FLastPointerX = X;
    TuPanelVisual::MouseMove(Shift, X, Y);
}

// Paints in layers: base background, section boundaries, ticks and line separators, descriptions,
// the highlighted drop cell and last the play cursor. Later layers cover earlier ones, so the
// order matters.
void TuGridPanelVisual::PaintToCanvas(TCanvas& Canvas) {
    if (IsDestroyed()) return;
    TuGridPanel& g = *GridPanel;
    {
        // During a drag only the cell under the pointer shows it, not the whole grid.
        const TAlphaColor dragOver = g.FDragOverColor;
        // The base paint sees the plain background colour as drag colour. The real one must be
        // back before the cell highlight further down uses it.
        g.FDragOverColor = g.GetBackColor();
        TuPanelVisual::PaintToCanvas(Canvas);
        g.FDragOverColor = dragOver;
    }
    // Refilled by the tick loop below. With no sections it stays empty.
    g.GridSnap.clear();
    const float w = g.GetWidth(), bottom = g.GetTotalLineHeight() + g.CurrentDescriptionHeight;
    const float opacity = g.GetOpacity() * 0.4f;
    Canvas.SaveState();
    Canvas.IntersectClipRect(TRectF(0, 0, w, g.GetHeight()));
    // Draws what has been gathered in Path and empties it, so the next group of lines can have
    // another colour and width. Lines added after one call wait for the next.
    auto stroke = [&](TAlphaColor C, int32_t AWidth) {
        Canvas.Stroke.Kind = TBrushKind::Solid;
        Canvas.Stroke.Color = C;
        Canvas.Stroke.Thickness = float(AWidth);
        Canvas.DrawPath(Path, opacity);
        Path.Clear();
    };
    if (g.NbSections() > 0) {
        for (const TuGridSection* s : g.Sections)
            if (s->GetLeft() >= 0 && s->GetLeft() < w) {
                Path.MoveTo({s->GetLeft(), TuGridPanel::SectionsTop});
                Path.LineTo({s->GetLeft(), bottom});
            }
        // A colour of 0 means none was chosen, and the palette supplies it.
        stroke(g.BigTickColor ? g.BigTickColor : Palette(clg9), g.BigTickWidth);
        // Closes the last section when the grid is wider than its sections. This line is added
        // after the boundaries were stroked, so it takes the tick colour and width.
        const float right = g.SectionMostRight();
        if (w > right) {
            Path.MoveTo({right, 24});
            Path.LineTo({right, bottom});
        }
        for (const TuGridSection* s : g.Sections) {
            // Sections wholly outside the view give neither ticks nor snap positions. One that is
            // partly scrolled out to the left still adds its positions below 0.
            if (s->GetLeft() + s->GetWidth() < 0 || s->GetLeft() >= w) continue;
            const int32_t n = s->GetTickDivision();
            // A section at 100, 80 wide with 4 divisions, gives snap positions 100, 120, 140 and
            // 160. Its right end is not added here; the next section starts there and adds it as
            // its own first position.
            const float step = s->GetWidth() / float(n);
            for (int32_t k = 0; k < n; ++k) {
                const float x = s->GetLeft() + float(k) * step;
                g.GridSnap.push_back(x);
                // The first position is the section boundary, already drawn above, so it only
                // counts for snapping.
                if (k == 0) continue;
                Path.MoveTo({x, TuGridPanel::LinesTop + 1});
                Path.LineTo({x, bottom});
            }
        }
    }
    if (g.NbLines() > 0) {
        const float right = std::min(g.SectionMostRight(), w - 2);
        for (int32_t i = 1; i <= g.NbLines(); ++i) {
            const float y = i < g.NbLines() ? g.GetLineTop(i) : g.GetTotalLineHeight();
            Path.MoveTo({0, y});
            Path.LineTo({right, y});
        }
    }
    // Strokes the closing line, the ticks and the separators together.
    stroke(g.TickColor ? g.TickColor : Palette(clg4), g.TickWidth);
    // Section descriptions in the info line.
    const float linesBottom = g.GetTotalLineHeight();
    // Both the wanted description height and the room really left under the lines must exceed 14
    // pixels, or the text is left out.
    if (g.NbSections() > 0 && g.CurrentDescriptionHeight > 14 && g.GetHeight() - linesBottom > 14) {
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = Palette(clFontLight);
        Canvas.Font.Size = 12;
        Canvas.Font.Style = 0;
        for (const TuGridSection* s : g.Sections)
            if (!s->plainTextDescription.empty() && s->GetLeft() > 0 && s->GetLeft() < w)
                Canvas.FillText(
                    TRectF(s->GetLeft() + 4, linesBottom, s->GetLeft() + s->GetWidth() + 8, g.GetHeight()),
                    s->plainTextDescription, true, g.GetOpacity(), 0, TTextAlign::Leading,
                    TTextAlign::Center);
    }
    if (IsDragedOver() && g.NbSections() > 0 && g.NbLines() > 0 && CurDragY < linesBottom) {
        // The clamp keeps a pointer left of the first section or beyond the last on a real
        // section. Its range is valid only because the condition above requires at least one
        // section.
        const int32_t section = std::clamp(int32_t(g.XToSection(CurDragX)), 0, g.NbSections() - 1);
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = g.FDragOverColor;
        Canvas.FillRect(g.GetSectionRect(section, g.GetLine(CurDragY), CurDragX), g.FRoundSize, g.FRoundSize,
                        Corners, g.GetOpacity());
    }
    // The play cursor.
    if (const float x = g.PlayCursorX(); x >= 0 && x < w) {
        Canvas.Stroke.Kind = TBrushKind::Solid;
        Canvas.Stroke.Color = Palette(clCursor);
        Canvas.Stroke.Thickness = 2;
        Canvas.DrawLine({x, TuGridPanel::SectionsTop}, {x, bottom}, g.GetOpacity());
    }
    // Undoes the clip set at the start, so an early return added between the two would leave the
    // canvas clipped.
    Canvas.RestoreState();
}

// Passes a new height on to the lines, but only when the size really changed. The size is stored
// before AdaptTotalHeight, so a nested resize event at the same size stops at the comparison.
void TuGridPanelVisual::doOnResize() {
    TuPanelVisual::doOnResize();
    if (IsDestroyed()) return;
    TuGridPanel& g = *GridPanel;
    if (g.GetWidth() == MemoOldWidth && g.GetHeight() == MemoOldHeight) return;
    MemoOldWidth = g.GetWidth();
    MemoOldHeight = g.GetHeight();
    g.AdaptTotalHeight(g.GetHeight());
}

// Zooms around the last known pointer position, since the zoom step itself carries none.
void TuGridPanelVisual::doZoomPlus(float AFactor) {
    if (!IsDestroyed()) GridPanel->ZoomIn(AFactor, FLastPointerX);
}

void TuGridPanelVisual::doZoomMoins(float AFactor) {
    if (!IsDestroyed()) GridPanel->ZoomOut(AFactor, FLastPointerX);
}

// The position is stored and the grid repainted even when the drag is refused; the highlight
// itself depends on IsDragedOver at paint time. The base class decides the result.
bool TuGridPanelVisual::doOnDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    const bool accepted = TuPanelVisual::doOnDragOver(Sender, Data, Point);
    if (IsDestroyed()) return accepted;
    CurDragX = Point.X;
    CurDragY = Point.Y;
    GridPanel->uFullPaint();
    return accepted;
}

// APath is only a work buffer: its former content is lost and the outline stays in it afterwards.
void FillGridFade(TCanvas& Canvas, TPathData& APath, const std::array<TPointF, 7>& P, TAlphaColor AColor,
                  float AOpacity) {
    APath.Clear();
    APath.MoveTo(P[0]);
    APath.LineTo(P[1]);
    APath.LineTo(P[2]);
    // P[3] and P[5] serve as both control points of their curve, so they pull the line towards
    // them without lying on it. The curve itself goes from P[2] through P[4] to P[6], and the fill
    // closes it back to P[0].
    APath.CurveTo(P[3], P[3], P[4]);
    APath.CurveTo(P[5], P[5], P[6]);
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = AColor;
    Canvas.FillPath(APath, AOpacity);
}

TuGridElementVisual::TuGridElementVisual(TuGridElement& AElement)
    : TuCurvePanelVisual(AElement), GridElement(&AElement) {}

// Chooses one of three pictures: the note of a comment, a bare box for a small element, or the
// full curve panel with icon, waveform and fades. The comment test comes first, so it applies at
// any size.
void TuGridElementVisual::PaintToCanvas(TCanvas& Canvas) {
    if (IsDestroyed()) return;
    TuGridElement& e = *GridElement;
    // A comment plays nothing: the element shows the note itself.
    // (Known by its type number: the grid does not link the panels.)
    auto* m = dynamic_cast<TuModule*>(e.Target());
    // The static cast below relies on this number alone, so the number must stay reserved for
    // comment modules.
    if (m && m->Num == CommentModuleNum) {
        const auto* c = static_cast<const TpgPatch_Comment*>(m);
        // Runs before Bitmap is read, so the note drawn is the one this call leaves behind. It is
        // skipped for heights of 14 or less, where no note is drawn.
        if (e.GetHeight() > 14 && m->CreateBitMapProc) m->CreateBitMapProc();
        PaintBackGround(Canvas, c->BackCommentColor, nullptr, 0);
        if (e.GetHeight() > 14 && c->Bitmap) {
            // At its own size from the top left, so the text keeps its shape.
            const TRectF src = c->Bitmap->BoundsF();
            // Source and target have the same size, so the bitmap is cropped rather than scaled: a
            // 300 by 200 note in a 120 by 50 element shows its top left 120 by 50 pixels.
            TRectF dst(0, 0, std::min(src.Width(), e.GetWidth()), std::min(src.Height(), e.GetHeight()));
            Canvas.DrawBitmap(*c->Bitmap, TRectF(0, 0, dst.Width(), dst.Height()), dst, e.FCurrentOpacity);
        }
        DrawSelected(Canvas, false);
        return;
    }
    // Too small for an icon and a caption, so only the background and border are drawn.
    if (e.GetHeight() <= 14 || e.GetWidth() <= 30) {
        PaintBackGround(Canvas, e.GetBackColor(), nullptr, 0);
        DrawBorder(Canvas, e.GetBorderColor());
        return;
    }
    // The caption leaves room for the icon.
    e.CaptionLeftPosition = GridElementIconSize + GridElementCaptionMargin;
    e.CaptionRightPositionMax = e.GetWidth() - e.FBorderWidth;
    TuCurvePanelVisual::PaintToCanvas(Canvas);
    const float opacity = AbsoluteOpacity();
    if (const TuBitMap* icon = e.UserBackGroundBitmap2; icon && !icon->IsDestroyed() && icon->Width() > 0) {
        // Centres the icon vertically: an element 40 high puts it at 13.
        const float top = (e.GetHeight() - GridElementIconSize) / 2;
        Canvas.DrawBitmap(*icon, icon->BoundsF(),
                          TRectF(0, top, GridElementIconSize, top + GridElementIconSize), e.FCurrentOpacity,
                          TarvoSettings.GraphicQuality == 1);
    }
    if (e.Wave && e.WaveFormPoints.Count() > 0) {
        // Each channel in its row, from the top; points already in the element's pixels.
        const float h = e.GetHeight();
        TWaveFormLayout l;
        l.Width = e.GetWidth();
        l.DrawableWidth = e.GetWidth();
        l.RowY = [h](int32_t c, int32_t n, float y) { return WaveRowY(h, h, c, n, y); };
        // Without a colour of its own, the wave takes a lighter shade of the background, so it
        // stays visible on it.
        const TAlphaColor col = e.WaveColor ? e.WaveColor : MuchLighterColor(e.GetBackColor());
        // WavePath and its hash are members and so last from one paint to the next.
        doDrawWaveForm(Canvas, WavePath, FWavePathHash, 1, col, e.WaveFormPoints, e.Wave->NBChannels(), l,
                       opacity);
    }
    // The fades: the share of the level each takes away, and its grip when selected.
    auto fade = [&](const std::array<TPointF, 7>& P, float ADuration, const TRectF& AGrip) {
        // Black at 0x66 of 0xFF, or 40 percent, darkens the faded part. The grip does not depend
        // on the duration, so a selected element shows it even while the fade is still zero.
        if (ADuration != 0) FillGridFade(Canvas, Spline, P, 0x66000000, opacity);
        if (e.GetSelected()) {
            Canvas.Fill.Kind = TBrushKind::Solid;
            Canvas.Fill.Color = claWhite;
            Canvas.FillRect(AGrip, 0, 0, 0, opacity);
        }
    };
    if (e.CanFadeIn) fade(e.SplineFadeIn, e.FadeInDuration, GripFadeInRect());
    if (e.CanFadeOut && e.FadeOutInside)
        fade(e.SplineFadeOutInside, e.FadeOutDuration, GripFadeOutRectInside());
    // The selection frame over the fades.
    DrawSelected(Canvas, false);
}

namespace {
// The section or line header a drag carries.
template <class V> V* DraggedHeader(const TDragObject& Data) {
    auto* v = dynamic_cast<V*>(Data.Source);
    return v && !v->IsDestroyed() ? v : nullptr;
}
} // namespace

TuGridSectionVisual::TuGridSectionVisual(TuGridSection& ASection)
    : TuButtonVisual(ASection), GridSection(&ASection) {}

// The tests run in order of priority: clicks left to the base class, the loop box, a resize, then
// the play cursor.
void TuGridSectionVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    TuGridSection& s = *GridSection;
    TuGridPanel* g = s.gridPanel;
    if (!g || Button != TMouseButton::mbLeft || (Shift & ssAlt) || ProcessHelpMouseDown(X, Y)) {
        TuButtonVisual::MouseDown(Button, Shift, X, Y);
        return;
    }
    const float w = s.GetWidth(), h = s.GetHeight();
    // The box is the bottom right 20 by 20 pixels, and exists only on sections wider than 40. The
    // right edge lies inside it, so a pending resize takes precedence. On a locked grid the click
    // falls through to the ordinary press.
    if (w > 40 && X >= w - 20 && Y > h - 20 && ResizeState != trsRight && !g->IsLocked()) {
        // Cycles 0, 1, 2 and back to 0. The return keeps the click from also pressing the button.
        s.LoopMode = (s.LoopMode + 1) % 3;
        s.ApplyChangeLoopMode();
        s.TryRefreshEditSettings();
        s.uFullPaint();
        return;
    }
    if (ResizeState == trsRight) {
        // A resize does not press the section.
        const bool edit = s.FEditEnabled;
        // Editing is off only during the base call. That call may destroy the visual, so the flag
        // is restored only after a test.
        s.FEditEnabled = false;
        TuButtonVisual::MouseDown(Button, Shift, X, Y);
        if (!IsDestroyed()) GridSection->FEditEnabled = edit;
        return;
    }
    // The cursor moves to the clicked share of the width: X = 50 in a section 200 wide gives 0.25.
    // The width test prevents a division by zero, and the normal press still follows.
    if (g->cursor.CurrentSectionNum == s.SectionNumber && w > 0)
        s.SetCursorPos(std::clamp(X / w, 0.0f, 1.0f));
    TuButtonVisual::MouseDown(Button, Shift, X, Y);
}

void TuGridSectionVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    TuGridSection& s = *GridSection;
    TuGridPanel* g = s.gridPanel;
    const float w = s.GetWidth();
    // Only hovering sets ResizeState; it then stays fixed during a drag, so the pointer may leave
    // the 4 pixel edge without ending the resize.
    if (!MouseLeftDown) {
        ResizeState = X >= w - 4 && X < w ? trsRight : trsNone;
        ChangeCursor(X, Y);
        if (ResizeState != trsRight) TuButtonVisual::MouseMove(Shift, X, Y);
        return;
    }
    if (!g) return;
    // Turning the lock on in the middle of a drag cancels the resize.
    if (g->LockSwitch && g->LockSwitch->IsOn()) {
        ResizeState = trsNone;
        ChangeCursor(X, Y);
        return;
    }
    if (ResizeState == trsRight) {
        g->BeginUpdate();
        // X is measured from the section's left edge, so it is the new width itself. The minimum
        // of 4 keeps the section as wide as its grab zone.
        s.SetWidth(std::max(X, 4.0f));
        g->EndUpdate();
        // The sections are laid out again only once the update has ended, with the new width in
        // place.
        g->RealignAll();
        return;
    }
    TuButtonVisual::MouseMove(Shift, X, Y);
}

// Details appear as room allows: the duration above 80 pixels of width, the loop mark above 40.
void TuGridSectionVisual::PaintToCanvas(TCanvas& Canvas) {
    if (IsDestroyed()) return;
    TuButtonVisual::PaintToCanvas(Canvas);
    const TuGridSection& s = *GridSection;
    const float w = s.GetWidth(), h = s.GetHeight(), b = s.FBorderWidth, op = s.FCurrentOpacity;
    if (w > 80) {
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = Palette(clFontLight);
        Canvas.Font.Size = 10;
        Canvas.FillText(TRectF(0, 0, w, h - b), s.DurationAsString, false, op, 0, TTextAlign::Center,
                        TTextAlign::Trailing);
    }
    if (w <= 40) return;
    const TRectF box(w - 20 - b, h - 20 - b, w - b - 1, h - b - 1);
    // The mark is a text or a picture; the picture is looked for only when the text is empty.
    if (const std::string mark = s.LoopMarkText(); !mark.empty()) {
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = Palette(clFontLight);
        Canvas.Font.Family = s.GetCaptionFontName();
        Canvas.Font.Style = s.GetCaptionFontStyle();
        Canvas.Font.Size = 12;
        Canvas.FillText(box, mark, false, op, 0, TTextAlign::Center, TTextAlign::Center);
    } else if (const TuBitMap* p = s.LoopMarkPicture(); p && !p->IsDestroyed() && p->Width() > 0) {
        Canvas.DrawBitmap(*p, p->BoundsF(), box, op, TarvoSettings.GraphicQuality == 1);
    }
}

// Accepts only another section header of the same, unlocked grid. The hint is set only when the
// drop would be accepted.
bool TuGridSectionVisual::doAcceptDragOver(TControl*, const TDragObject& Data, const TPointF&) {
    if (IsDestroyed()) return false;
    const TuGridSectionVisual* d = DraggedHeader<TuGridSectionVisual>(Data);
    if (!d || d == this || d->GridSection->gridPanel != GridSection->gridPanel ||
        GridSection->gridPanel->IsLocked())
        return false;
    SetDragHintText(this, "draghint_move_section_here", true);
    return true;
}

// The conditions are tested again because the lock may have changed since the hover. A header that
// fails them is ignored and not handed to the base class.
void TuGridSectionVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed()) return;
    const TuGridSectionVisual* d = DraggedHeader<TuGridSectionVisual>(Data);
    if (!d) {
        TuButtonVisual::doOnDragDrop(Sender, Data, Point);
        return;
    }
    TuGridPanel& g = *GridSection->gridPanel;
    if (d->GridSection->gridPanel == &g && d->GridSection != GridSection && !g.IsLocked())
        g.MoveSection(d->GridSection->SectionNumber, GridSection->SectionNumber);
}

TuLineHeaderVisual::TuLineHeaderVisual(TuLineHeader& AHeader)
    : TuPanelVisual(AHeader), LineHeader(&AHeader) {}

void TuLineHeaderVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    TuLineHeader& h = *LineHeader;
    TuGridPanel* g = h.gridPanel;
    if (!MouseLeftDown) {
        // The right edge is tested first, so in the bottom right corner the column width wins over
        // the line height.
        if (X >= h.GetWidth() - 4)
            ResizeState = trsRight;
        else if (Y >= h.GetHeight() - 4)
            ResizeState = trsBottom;
        else
            ResizeState = trsNone;
        if (ResizeState == trsNone) TuPanelVisual::MouseMove(Shift, X, Y);
        ChangeCursor(X, Y);
        return;
    }
    if (!g) return;
    // A lock that comes on during a drag ends the resize, and the following moves go to the base
    // class.
    if (ResizeState != trsNone && g->IsLocked()) {
        ResizeState = trsNone;
        ChangeCursor(X, Y);
        return;
    }
    if (ResizeState == trsRight) {
        // The width applies to the grid's header column, not to this header alone, and never goes
        // below 20.
        g->SetLineHeaderWidth(std::max(X, 20.0f));
    } else if (ResizeState == trsBottom) {
        // The minimum is the height of a folded line. The height memorised next is read back from
        // the header, so it is the one really applied and not the pointer's Y.
        g->SetLineHeight(h.LineNumber, std::max(Y, TuLineHeader::ReducedLineHeight));
        // The height a folded line gets back.
        if (!IsDestroyed()) h.MemoLineHeight = h.GetHeight();
    } else {
        TuPanelVisual::MouseMove(Shift, X, Y);
    }
}

// Besides being in the same unlocked grid, both headers must be the ones the grid returns for
// their line numbers.
bool TuLineHeaderVisual::doAcceptDragOver(TControl*, const TDragObject& Data, const TPointF&) {
    if (IsDestroyed()) return false;
    const TuLineHeaderVisual* d = DraggedHeader<TuLineHeaderVisual>(Data);
    TuGridPanel* g = LineHeader->gridPanel;
    // The description line's header is no line.
    if (!d || !g || d->LineHeader->gridPanel != g || d->LineHeader->LineNumber == LineHeader->LineNumber ||
        g->LineHeader(LineHeader->LineNumber) != LineHeader ||
        g->LineHeader(d->LineHeader->LineNumber) != d->LineHeader || g->IsLocked())
        return false;
    SetDragHintText(this, "draghint_move_line_here", true);
    return true;
}

// A dragged line header is handled here or ignored; other drags go to the base class.
void TuLineHeaderVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed()) return;
    const TuLineHeaderVisual* d = DraggedHeader<TuLineHeaderVisual>(Data);
    if (!d) {
        TuPanelVisual::doOnDragDrop(Sender, Data, Point);
        return;
    }
    TuGridPanel* g = LineHeader->gridPanel;
    if (g && d->LineHeader->gridPanel == g && d->LineHeader->LineNumber != LineHeader->LineNumber &&
        !g->IsLocked())
        g->MoveLine(d->LineHeader->LineNumber, LineHeader->LineNumber);
}

// The flag makes repeated calls harmless: the creator is registered once. It returns a new visual
// for a grid, a section or a line header, and null for a control it does not know.
void InstallGridPanelVisual() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    AddVisualCreator([](TuControlBase& C) -> TuControlVisualIntf* {
        if (auto* g = dynamic_cast<TuGridPanel*>(&C)) return new TuGridPanelVisual(*g);
        if (auto* s = dynamic_cast<TuGridSection*>(&C)) return new TuGridSectionVisual(*s);
        if (auto* h = dynamic_cast<TuLineHeader*>(&C)) return new TuLineHeaderVisual(*h);
        return nullptr;
    });
}

} // namespace tarvo
