// TuListBoxVisual: painting of combo boxes and lists, and their pointer,
// wheel and drop handling.
#include "controls/visual/uListboxVisual.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <filesystem>

#include "controls/base/uControlMessages.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uListboxEditorPanel.h"
#include "controls/visual/uListboxOverlay.h"
#include "controls/visual/uVisualServices.h"
#include "core/base/uEngineFormat.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uStretchedFileName.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiMemo.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {

constexpr float TextInset = 4;
// Multiplied by the list's ScrollerWidth in PaintList, so that field is a factor there. PaintCombo
// multiplies the same field by the control's height instead.
constexpr float ScrollerBaseWidth = 15;
constexpr TAlphaColor ErrorRowColor = 0xFFFFA0A0;
// A dropped folder is listed this deep and this far at most.
constexpr int MaxFolderDepth = 8;
// Only accepted files count toward this limit. The walk stops as soon as it is reached.
constexpr size_t MaxFolderFiles = 10000;

bool CtrlShiftHeld() {
    return TarvoSettings.CtrlPressed.IsOn() && TarvoSettings.ShiftPressed.IsOn();
}

// The trace and error lines begin with their marker, at times after blanks.
bool StartsWithMarker(const std::string& S, const std::string& AMarker) {
    // Only spaces are skipped, not tabs. A blank or empty line gives npos and never matches, and a
    // line shorter than the marker compares as different. "  Error : x" is compared from position
    // 2.
    const size_t b = S.find_first_not_of(' ');
    return b != std::string::npos && S.compare(b, AMarker.size(), AMarker) == 0;
}

// Pads with blanks on the right to at least four characters: 7 gives "7" and three blanks, 12345
// stays as it is.
std::string RowNumber(int32_t n) {
    std::string s = std::to_string(n);
    if (s.size() < 4) s.append(4 - s.size(), ' ');
    return s;
}

// The files of a folder and its subfolders whose extension the list accepts,
// without following links, within the depth and count limits.
std::vector<std::string> ListFolder(const std::string& ADir, const std::string& AExtensions) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    // Errors are reported here instead of thrown. A folder that can't be opened or advanced ends
    // the loop with what was found so far; an entry whose type can't be read is merely skipped,
    // since the next increment resets the code.
    std::error_code ec;
    fs::recursive_directory_iterator it(ADir, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end && out.size() < MaxFolderFiles; it.increment(ec)) {
        // Entries directly in the dropped folder have depth 0, so a folder met at depth 8 is seen
        // but not entered.
        if (it.depth() >= MaxFolderDepth) it.disable_recursion_pending();
        const fs::directory_entry& e = *it;
        // Links to files are skipped as well as links to folders, so nothing is listed twice
        // through a link and a loop of links can't hold the walk.
        if (e.is_symlink(ec)) {
            if (e.is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (!e.is_regular_file(ec)) continue;
        const std::string name = e.path().string();
        if (AExtensions.empty() || uFileIsExtInList(name, AExtensions)) out.push_back(name);
    }
    // Directory order is unspecified, so sorting makes the added rows predictable. It also fixes
    // which file doOnDragDrop shows to onAcceptFile on behalf of the folder.
    std::sort(out.begin(), out.end());
    return out;
}

// An empty extension list accepts every name, as ListFolder does.
bool Accepted(const TuListBox& L, const std::string& AName) {
    return L.extensions.empty() || uFileIsExtInList(AName, L.extensions);
}

} // namespace

// The arrow path is made only for combo boxes, and PaintCombo uses it without a null test.
// IsComboBox must therefore be settled before the visual is created.
TuListBoxVisual::TuListBoxVisual(TuListBox& AList) : TuFaderVisual(AList), listbox(&AList) {
    if (AList.IsComboBox) ScrollerPath = std::make_unique<TPathData>();
}

TuListBoxVisual::~TuListBoxVisual() {
    if (ControlBase) CloseComboPopupOf(ControlBase->OriginalUID);
}

// The pop-up is closed first, while ControlBase can still give the stamp it is looked up by. The
// destructor repeats this for a visual freed while still attached.
void TuListBoxVisual::Detach() {
    if (ControlBase) CloseComboPopupOf(ControlBase->OriginalUID);
    TuFaderVisual::Detach();
}

// The steps run in this order on the text of the previous one: with both path and extension
// hidden, "drums/kick.wav" becomes "kick.wav", then "kick". The stored item text isn't changed.
std::string TuListBoxVisual::Label(int32_t i) const {
    const TuListBox& l = *listbox;
    std::string s = l.GetItemLabel(i);
    if (l.filterStretchFileName) s = StretchedFileDisplayName(s);
    if (l.HideFileNamePath) s = uFileExtractName(s);
    if (l.HideFileNameExt) s = uFileRemoveExt(s);
    return s;
}

// nbItemsDisp is the row count found by the last PaintList, which asks this before it computes the
// new count.
bool TuListBoxVisual::Scrolls() const {
    return listbox->nbItemsDisp < listbox->Count() && listbox->showScroller;
}

// ---- painting ----

void TuListBoxVisual::PaintToCanvas(TCanvas& Canvas) {
    if (listbox->IsComboBox)
        PaintCombo(Canvas);
    else
        PaintList(Canvas);
    // These marks go over the finished content. They are drawn here rather than in PaintCombo
    // because that method returns early in several cases.
    DrawMIDIlearnIcon(Canvas);
    DrawHilited(Canvas);
    DrawSelected(Canvas, false);
    listbox->CanvasChanged();
}

void TuListBoxVisual::PaintCombo(TCanvas& Canvas) {
    TuListBox& l = *listbox;
    const float W = TControl::Width(), H = TControl::Height(), B = l.FBorderWidth, B2 = l.BorderWidthx2;
    const float op = l.FCurrentOpacity;
    const int32_t C = l.Count();
    const int32_t D = l.FindDispItemIndex();
    l.FDispItemIndex = D;
    // A background with several frames shows the frame numbered like the chosen row; a single one
    // uses frame 0.
    PaintBackGround(Canvas, l.GetBackColor(), l.UserBackGroundBitmap1,
                    l.BackGroundBitmapFramesCount > 1 ? D : 0);
    DrawBorder(Canvas, l.GetBorderColor());
    Canvas.Fill.Kind = TBrushKind::Solid;
    if (l.FShowCaption) {
        std::string t = l.GetCaption();
        if (l.ShowPolyOrderCaption) t += l.PolyOrderCaption;
        Canvas.Fill.Color = l.GetCaptionFontColor();
        // The size follows the height less both borders and never falls below 1. With H 24, factor
        // 0.5 and B2 2 it is 10.
        Canvas.Font.Size = std::max(1.0f, H * l.CaptionFontSizeFactor - B2);
        Canvas.Font.Style = l.GetCaptionFontStyle();
        Canvas.Font.Family = l.FCaptionFontName;
        TRectF r = LocalRect();
        r.Inflate(-B, -B);
        uFillText(Canvas, r, t, false, op, 0, TTextAlign(l.CaptionHAlignment),
                  TTextAlign(l.CaptionVAlignment));
    }
    // The index is tested against both ends, so an empty list or no choice leaves the text empty
    // and the image null.
    const bool inList = D >= 0 && D < C;
    const TuBitMap* image = nullptr;
    std::string text;
    if (l.FImageMode) {
        if (inList && size_t(D) < l.imagesList.size()) image = l.imagesList[size_t(D)];
    } else if (inList && l.ShowValue) {
        text = Label(D);
    }
    // The arrow is a square whose side is a share of the height, capped to fit between the
    // borders: H 20, factor 0.5 and B 1 give min(10, 18) = 10. A very low control can bring it to
    // zero or less, which the test below catches.
    const float cs = std::min(l.ScrollerWidth * H, H - 2 * B);
    currentScrollerWidth = cs;
    if (l.showScroller && l.FEditEnabled && cs > 0) {
        // Corners are rounded to whole units to keep the arrow crisp. With W 100, H 20, cs 10 and
        // B 1, it spans x 85 to 95 and y 5 to 15, with its tip at (90, 15).
        const float x0 = std::nearbyint(W - cs - 4 - B), y0 = std::nearbyint((H - cs) / 2);
        const float x1 = std::nearbyint(x0 + cs), y1 = std::nearbyint(y0 + cs),
                    xm = std::nearbyint(x0 + cs / 2);
        ScrollerPath->Clear();
        ScrollerPath->MoveTo({x0, y0});
        // Mode 1 strokes an open V; other modes close the path and fill a triangle. Both point
        // down.
        if (l.DrawArrowMode == 1) {
            ScrollerPath->LineTo({xm, y1});
            ScrollerPath->LineTo({x1, y0});
            Canvas.Stroke.Kind = TBrushKind::Solid;
            Canvas.Stroke.Color = l.AscColor;
            Canvas.Stroke.Thickness = 2;
            Canvas.Stroke.Cap = TStrokeCap::Round;
            Canvas.DrawPath(*ScrollerPath, op);
        } else {
            ScrollerPath->LineTo({x1, y0});
            ScrollerPath->LineTo({xm, y1});
            ScrollerPath->ClosePath();
            Canvas.Fill.Color = l.AscColor;
            Canvas.FillPath(*ScrollerPath, op);
        }
    }
    if (!l.ShowValue) return;
    if (l.FImageMode) {
        if (!image || image->IsDestroyed()) return;
        // The image is an H by H square whose right edge is at free, left of the arrow: W 100, H
        // 20, cs 10 and B 1 give free 85 and a square from 65 to 85.
        const float free = W - (l.showScroller ? cs + B + 4 : 0);
        const bool fast = TarvoSettings.GraphicQuality == 1;
        Canvas.DrawBitmap(*image, image->BoundsF(), {free - H, 0, free, H}, op, fast);
        return;
    }
    // Room is reserved only when the arrow is enabled. With W 100, cs 10 and B 1 the text ends at
    // 80, five units before the arrow at 85.
    const float r = (l.showScroller && l.FEditEnabled) ? cs + B + 8 : 0;
    Canvas.Fill.Color = l.ValueFontColor;
    Canvas.Font.Size = std::max(1.0f, H * l.ValueFontSizeFactor - B2);
    Canvas.Font.Style = l.GetValueFontStyle();
    Canvas.Font.Family = l.ValueFontName;
    uFillText(Canvas, {B, B, W - B - r, H - B}, text, false, op, 0, TTextAlign(l.ValueHAlignment),
              TTextAlign(l.ValueVAlignment));
}

// Derives the scroller from the rows: position from the first shown row, height from the share of
// rows shown. With 100 rows, 10 shown from row 25, H 202, B 1, B2 2 and a small minimum height,
// ascPos is 0.25, ascHeight 20 + 1 = 21 and ascTop 0.25 × 202 - 1 = 49.5.
void TuListBoxVisual::CalcScrollerPos() {
    TuListBox& l = *listbox;
    const float H = TControl::Height(), B = l.FBorderWidth, B2 = l.BorderWidthx2;
    const int32_t C = l.Count();
    // An empty list would divide by zero below.
    if (C < 1) {
        ascPos = 0;
        ascHeight = 0;
    } else {
        ascPos = float(l.StartZoneDisplay) / float(C);
        ascHeight = std::max(l.minScrollerHeight, float(l.nbItemsDisp) / float(C) * (H - B2)) + 1;
    }
    // Clamped so that the scroller stays inside the borders even when the minimum height makes it
    // taller than its share.
    ascTop = std::max(B, std::min(H - B2 - ascHeight, ascPos * H - B));
}

void TuListBoxVisual::PaintList(TCanvas& Canvas) {
    TuListBox& l = *listbox;
    const float W = TControl::Width(), H = TControl::Height(), B = l.FBorderWidth, B2 = l.BorderWidthx2;
    // At least 1, because the visible row count is found by dividing by it.
    const float IH = std::max(1.0f, l.ItemHeight), op = l.FCurrentOpacity;
    const int32_t C = l.Count();
    TRectF area{B, B, W - B, H - B};
    float cs = 0;
    const bool scrolls = Scrolls();
    if (scrolls) {
        CalcScrollerPos();
        // MouseDown and MouseMove test the pointer against this rectangle, so it is a member. With
        // W 200, factor 1 and B 1 it runs from x 182 to 197, and the selection area then ends at
        // 180.
        RectAsc = {std::max(0.0f, W - l.ScrollerWidth * ScrollerBaseWidth - B - 2), ascTop, W - B - 2,
                   ascTop + ascHeight};
        cs = RectAsc.Width();
        if (!l.showDelimiter) area = {B + 2, B, W - B - cs - 4, H - B};
    }
    // MouseDown uses this width to tell a press on a row from one beside the scroller, so it must
    // be zero when there is no scroller.
    currentScrollerWidth = cs;
    PaintBackGround(Canvas, l.GetBackColor(), l.UserBackGroundBitmap1, 0);
    DrawBorder(Canvas, l.GetBorderColor());
    // Only whole rows count: 200 units of inner height with rows of 18 give 11. Scrolls, the wheel
    // and the drag code all work from this stored value.
    const int32_t N = static_cast<int32_t>(std::trunc((H - B2) / IH));
    l.nbItemsDisp = N;
    Canvas.Font.Size = std::max(1.0f, l.ValueFontSizeFactor * (IH - 2) / (l.FImageMode ? 2 : 1));
    const int32_t D = l.FindDispItemIndex();
    l.FDispItemIndex = D;
    const int32_t S = l.StartZoneDisplay;
    const int32_t over = l.CurrentDragOverIndex;
    // Dropping before the chosen row or right after it would leave the order as it is, so no
    // separator is drawn there. With row 3 chosen, positions 3 and 4 show none.
    if (over >= 0 && over != D && over != D + 1) {
        const float y = B + IH * float(over - S);
        Canvas.Stroke.Kind = TBrushKind::Solid;
        Canvas.Stroke.Color = l.ReArrangeSeparatorColor;
        Canvas.Stroke.Thickness = 2;
        Canvas.DrawLine({B, y}, {W - B - cs, y}, op);
    }
    Canvas.Font.Family = l.ValueFontName;
    Canvas.Fill.Kind = TBrushKind::Solid;
    const bool fast = TarvoSettings.GraphicQuality == 1;
    // The loop counts visible slots, not items. S + k can pass the last item when the list has
    // shrunk since it was scrolled, hence the i < C tests below.
    for (int32_t k = 0; C > 0 && k < std::min(N, C); ++k) {
        const int32_t i = S + k;
        if (l.showSelector && D == i) {
            // Kept in the list because BeginDragOfControl sizes its drag picture from it. It
            // starts one unit above the row and is clamped to the borders.
            l.SelectedZoneRect = {area.Left, std::max(B, B + IH * float(k) - 1), area.Right,
                                  std::min(H - B, B + IH * float(k + 1))};
            Canvas.Fill.Color = l.FaderColor;
            Canvas.FillRect(l.SelectedZoneRect, l.FRoundSize, l.FRoundSize, Corners, op, CornerType);
        }
        if (i < C && l.FImageMode) {
            // The image list may be shorter than the item list and may hold null or destroyed
            // bitmaps; such rows stay blank. An image is a centred square as wide as the row is
            // high.
            if (size_t(i) < l.imagesList.size())
                if (const TuBitMap* b = l.imagesList[size_t(i)]; b && !b->IsDestroyed())
                    Canvas.DrawBitmap(
                        *b, b->BoundsF(),
                        {W / 2 - IH / 2, B - 1 + IH * float(k), W / 2 + IH / 2, B + IH * float(k + 1)}, op,
                        fast);
        } else if (i < C) {
            // The markers are looked for in the full item text, because Label may remove the start
            // of the line along with a path.
            const std::string cut = l.GetItemLabel(i);
            Canvas.Fill.Color = StartsWithMarker(cut, "Error : ")     ? ErrorRowColor
                                : StartsWithMarker(cut, "Warning : ") ? Palette(clMIDIFlow)
                                                                      : l.ValueFontColor;
            Canvas.Font.Style = l.GetValueFontStyle();
            // Row indexes count from 0, so the first row reads 1 only when LineNumberStartsBy1 is
            // set.
            const std::string prefix =
                l.DisplayLineNumber ? RowNumber(i + (l.LineNumberStartsBy1 ? 1 : 0)) : "";
            const TRectF row{B + TextInset, B - 1 + IH * float(k),
                             B + TextInset + area.Width() - 2 * (B + TextInset), B + IH * float(k + 1)};
            // Shortening measures text with this canvas, so the font size, family and style must
            // already be set. Where line numbers are shown, 20 units are held back for them.
            std::string label = Label(i);
            if (l.MinimizedNames)
                label = ShortenPathToWidth(
                    label, [&](const std::string& t) { return double(Canvas.TextWidth(t)); },
                    std::nearbyint(row.Width() - (l.DisplayLineNumber ? 20 : 0)));
            uFillText(Canvas, row, prefix + label, false, op, 0, TTextAlign(l.TextAlignment),
                      TTextAlign::Center);
        }
        // Skips the slots nearest the bottom: with H 100 and rows of 20, lines are drawn for k 0
        // to 2. The corners are made square in the list itself, not just for this paint, and the
        // border is redrawn over the line ends.
        if (l.showDelimiter && H > IH * float(k + 2)) {
            l.SetRoundSize(0);
            Canvas.Stroke.Kind = TBrushKind::Solid;
            Canvas.Stroke.Color = l.GetBorderColor();
            Canvas.Stroke.Thickness = B;
            Canvas.DrawLine({B, B + IH * float(k)}, {W - B, B + IH * float(k)}, op);
            Canvas.DrawLine({B, B + IH * float(k + 1)}, {W - B, B + IH * float(k + 1)}, op);
            DrawBorder(Canvas, l.GetBorderColor());
        }
    }
    // When everything fits, the first row is reset so that a list scrolled earlier starts at its
    // top again on the next paint.
    if (!scrolls) {
        l.StartZoneDisplay = 0;
        return;
    }
    // Calculated again because nbItemsDisp may have changed above. RectAsc is updated too, so that
    // presses hit the scroller where it is drawn.
    CalcScrollerPos();
    RectAsc = {RectAsc.Left, ascTop, RectAsc.Right, ascTop + ascHeight};
    Canvas.Fill.Color = l.AscColor;
    Canvas.FillRect(RectAsc, 2, 2, AllCorners, op);
}

// ---- pointer and wheel ----

void TuListBoxVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    try {
        if (IsDestroyed() || ProcessHelpMouseDown(X, Y)) return;
        // A double click arrives as a press with ssDouble set and goes to DblClick alone, without
        // choosing a row a second time.
        if (Shift & ssDouble)
            DblClick();
        else
            doOnMouseDown(Button, Shift, X, Y);
    } catch (...) {
    }
}

// Goes from general effects to specific ones: quick editing, the base class press, selection and
// clipboard, then the Alt callback, and last the pop-up, the scroller or a row. Each early return
// keeps the later steps from running.
void TuListBoxVisual::doOnMouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TuListBox& l = *listbox;
    SetLastClickedControl();
    if (l.QuickEditEnabled && l.FEditEnabled && !l.IsComboBox) {
        l.EditCommands(true);
        EditListBoxItems(l, 0);
        return;
    }
    if (TouchProtectDown() || (Shift & ssDouble)) return;
    TuFaderVisual::MouseDown(Button, Shift, X, Y);
    // The base press can lead to this visual being destroyed, so its members may be used only
    // after this test.
    if (IsDestroyed()) return;
    const bool learn = LearnModeOn();
    // In learn mode a press selects the control even when CanBeSelected is off, and the return
    // below then keeps it from changing the row.
    if (l.CanBeSelected || learn) l.SetSelected(true);
    // Copying and clearing come before the FEditEnabled test, so they also work on a list that
    // can't be edited.
    if (Button == TMouseButton::mbLeft && l.clickToCopyClipboard) l.CopyItemToClipboard();
    if (Button == TMouseButton::mbRight && l.clickRightToClear) l.ClearAllItemsLocked();
    if (!l.FEditEnabled || !l.GetEnabled() || learn) return;
    // An Alt press posts the callback with code 3 to the main queue and chooses nothing, whether
    // or not a callback is set.
    if (Shift & ssAlt) {
        if (l.CallBackProc)
            if (TuMessagesHandler* h = MessagesHandler(qtMain))
                h->uPostMessage(&l, &l, l.CallBackProc, MsgControl, l.CallBackID, 3, 0);
        return;
    }
    // Rows can be chosen only while FLocked is true and neither floating panel flag is set. Ctrl
    // and Shift held together also stop the press here.
    if (!l.FLocked || l.FloatingPanelX || l.FloatingPanelY || CtrlShiftHeld()) return;
    if (Button == TMouseButton::mbLeft) {
        // NotifyPopupChoice requires this mark, so a release counts as a choice only after a left
        // press on this visual.
        MouseLeftDown = true;
        if (l.IsComboBox && l.Count() > 0) {
            OpenComboPopup(*this);
        } else {
            const int32_t C = l.Count();
            StartZoneDisplayS = l.StartZoneDisplay;
            ascDown = false;
            CancelGesture = false;
            const bool scrolls = C > l.nbItemsDisp;
            // The row count is tested too, since RectAsc keeps its old place after the list stops
            // scrolling.
            if (scrolls && X >= RectAsc.Left && X <= RectAsc.Right && Y >= RectAsc.Top &&
                Y <= RectAsc.Bottom) {
                ascDown = true;
                // Remembers where the scroller was gripped, so that it doesn't jump to the pointer
                // on the first move. Gripped at Y 60 with its top at 49.5, the offset is 10.5.
                AscPosYIni = Y - RectAsc.Top;
                CancelGesture = true;
            } else if (X < TControl::Width() - currentScrollerWidth || !scrolls) {
                // A press below the last row takes the last one: row 7 of 5 gives 4. An empty list
                // gives 0.
                const int32_t r = std::max(0, std::min(l.GetItemIndexAtYPos(Y), C - 1));
                // When the choice is queued for the quantize point it must not be applied now as
                // well; the row changes at once only if nothing was queued.
                if (!QueueQuantized(l, float(r))) l.SetDispItemIndex(r, true);
            }
        }
    }
    // Choosing a row can run handlers that free the list, so it is checked before the repaint.
    if (IsLive(&l)) l.uFullPaint();
}

void TuListBoxVisual::MouseMove(TShiftState Shift, float X, float Y) {
    try {
        if (IsDestroyed() || TouchMoveProtect()) return;
        TuListBox& l = *listbox;
        // Over the scroller the base class move is left out, but the OnMouseMove listener below is
        // still told.
        if (!(X >= RectAsc.Left && X <= RectAsc.Right && Y >= RectAsc.Top && Y <= RectAsc.Bottom)) {
            FLastShift = Shift;
            BasicMouseMove(X, Y);
        }
        // A listener of the pointer (the shared pop-up's row hint).
        if (!IsDestroyed() && OnMouseMove) OnMouseMove(this, Shift, X, Y);
        if (IsDestroyed() || !l.FEditEnabled || !ascDown) return;
        const float H = TControl::Height(), B2 = l.BorderWidthx2;
        if (H == 0) return;
        // The top can travel over the inner height less the scroller. With H 202, B2 2 and
        // ascHeight 21 the track is 179; Y 100 with grip 10.5 gives top 89.5 and ascPos 0.5, so
        // 100 rows with 10 shown start at row 45. A track of zero or less gives position 0.
        const float track = H - B2 - ascHeight;
        ascTop = std::max(0.0f, std::min(Y - AscPosYIni, track));
        ascPos = track > 0 ? std::clamp(ascTop / track, 0.0f, 1.0f) : 0;
        l.StartZoneDisplay = std::max(0, static_cast<int32_t>(float(l.Count() - l.nbItemsDisp) * ascPos));
        l.uFullPaint();
    } catch (...) {
    }
}

void TuListBoxVisual::MouseUp(TMouseButton Button, TShiftState, float X, float Y) {
    try {
        if (TouchProtectUp() || IsDestroyed() || !IsLive(listbox)) return;
        RetreiveMouseInfo(msUp, X, Y);
        TuListBox& l = *listbox;
        if (!l.FEditEnabled || IsDestroyed()) return;
        // A choice can close the pop-up, freeing this visual (hidden lists
        // drop theirs) or the list itself: look only through the list.
        TuListBox* lb = listbox;
        // Kept only for comparing addresses. IsDestroyed reads this object, so it comes last in
        // the test, after the list has confirmed that it still owns this same visual.
        const TuControlVisualIntf* self = lb->ControlVisual();
        NotifyPopupChoice();
        if (!IsLive(lb) || lb->ControlVisual() != self || IsDestroyed()) return;
        // Cleared only after NotifyPopupChoice, which reads it: letting go of the scroller must
        // not count as choosing a row.
        ascDown = false;
        BasicMouseUp(X, Y, Button);
        if (!IsLive(&l)) return;
        l.uFullPaint();
        l.CurrentDragOverIndex = -1;
    } catch (...) {
    }
}

void TuListBoxVisual::doOnMouseWheel(TShiftState, int32_t WheelDelta, bool& Handled) {
    TuListBox& l = *listbox;
    if (!l.FEditEnabled || !l.MouseWheelEnabled) return;
    // The control must be selected before the wheel acts, unless the policy lifts that. Handled is
    // left untouched on these early returns.
    if (!l.GetSelected() && !ExpertPolicy.DisableClickToUseMouseWheel.IsOn()) return;
    RetreiveWheelInfo(wWheel, WheelDelta);
    // Only the direction counts, so each event moves one row however large the delta is.
    const int32_t s = WheelDelta > 0 ? 1 : (WheelDelta < 0 ? -1 : 0);
    const int32_t C = l.Count(), N = l.nbItemsDisp;
    // Turning the wheel away from the user goes toward the first row.
    if (!l.IsComboBox && N < C)
        l.StartZoneDisplay = std::max(0, std::min(C - N, l.StartZoneDisplay - s));
    else {
        // Combo boxes and lists that fit entirely change the chosen row instead of scrolling. The
        // index stops at both ends: at row 4 of 5, turning further down stays at 4.
        l.SetDispItemIndex(std::min(C - 1, std::max(0, l.FindDispItemIndex() - s)), true);
        if (!l.IsComboBox) NotifyPopupChoice();
    }
    Handled = true;
    if (IsLive(&l)) l.uFullPaint();
}

void TuListBoxVisual::DblClick() {
    if (IsDestroyed()) return;
    BasicMouseDblClick();
    // This handler and PreListen can both free the list or its visual, so both are checked after
    // each call, before in-place editing starts.
    if (OnDblClick) OnDblClick(this);
    if (IsDestroyed() || !IsLive(listbox)) return;
    if (listbox->CanPrelisten && VisualServices().PreListen) {
        VisualServices().PreListen(listbox, listbox->GetSelectedText());
        if (IsDestroyed() || !IsLive(listbox)) return;
    }
    if (listbox->editItemsOnDblClick) EditItemInPlace();
}

// Passes a choice on by raising OnDblClick, the same event as a real double click. It acts only
// for the visible pop-up's own list, after a left press and when the scroller isn't held; for
// other lists it does nothing.
void TuListBoxVisual::NotifyPopupChoice() {
    try {
        TuGlobalListBoxPanel* p = ComboPopup();
        if (p && p->GetVisible() && p->LB == listbox && !ascDown && MouseLeftDown && OnDblClick)
            OnDblClick(this);
    } catch (...) {
    }
}

void TuListBoxVisual::EditItemInPlace() {
    TuListBox& l = *listbox;
    mouseEditdown = true;
    CreateEdit();
    // The handler holds the list by reference, so it must not be called after the list is gone.
    l.Handlers().SetTextProc = [&l](const std::string& S) { l.SetTextValue(S); };
    if (TMemo* m = SharedCaptionEditor()) {
        m->SetText(l.GetDisplayText());
        if (TouchPolicy.isTouching.IsOn())
            m->ResetSelection();
        else
            m->SelectAll();
    }
}

// ---- drag and drop ----

void TuListBoxVisual::BeginDragOfControl() {
    // A press on the scroller scrolls, so it must not turn into dragging the chosen row.
    if (IsDestroyed() || ascDown) return;
    TuListBox& l = *listbox;
    if (l.IsComboBox) {
        TuFaderVisual::BeginDragOfControl();
        return;
    }
    StartBeginAutoDrag();
    TForm* f = Form();
    if (!f) return;
    const TRectF& z = l.SelectedZoneRect;
    // The picture has the size of the chosen row as last painted. If no row has been painted as
    // chosen, it is empty and the fill is skipped.
    TUiBitmap img(int32_t(std::nearbyint(z.Right - z.Left)), int32_t(std::nearbyint(z.Bottom - z.Top)));
    if (!img.IsEmpty() && img.Canvas().BeginScene()) {
        img.Canvas().Fill.Color = claWhite;
        img.Canvas().FillRect(img.BoundsF(), XRadius, YRadius, Corners, 1, CornerType);
        img.Canvas().EndScene();
    }
    if (!l.dragAsListBoxItem) {
        BeginAutoDrag(&img);
        return;
    }
    auto item = std::make_unique<TuItemListBoxObject>(nullptr);
    item->ListBoxParent = &l;
    item->stringValue = l.GetSelectedText();
    // The payload is a raw pointer, so DraggedItem has to own the object for as long as the drag
    // may read it.
    DraggedItem = std::move(item);
    TDragObject d;
    d.Payload = DraggedItem.get();
    f->BeginDrag(d, &img);
}

TuItemListBoxObject* DraggedListBoxItem(const TDragObject& Data) {
    // The pointer form of any_cast gives null for a payload of another type instead of throwing,
    // and IsLive rejects an item already freed.
    auto* const* p = std::any_cast<TuItemListBoxObject*>(&Data.Payload);
    return p && IsLive(*p) ? *p : nullptr;
}

// The two drag forms are recognised differently: an automatic drag by its source visual, a list
// item drag by the list it came from, as BeginDragOfControl sets no source for it.
bool TuListBoxVisual::IsReorderDrag(const TDragObject& Data) const {
    if (Data.Source == this) return true;
    const TuItemListBoxObject* item = DraggedListBoxItem(Data);
    return item && item->ListBoxParent == listbox;
}

bool TuListBoxVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    TuFaderVisual::doAcceptDragOver(Sender, Data, Point);
    if (IsDestroyed()) return false;
    TuListBox& l = *listbox;
    std::string name;
    // Drags from this visual are excluded first, so a row that holds a file name can still be
    // reordered. Any other file name is accepted for the hover, with an empty hint when no case
    // fits.
    if (Data.Source != this && l.CanDrop && GetDragObjectFileName(Data, name)) {
        if (uFileGetExt(name) == "list")
            DragHintKey("draghint_open_list");
        else if (Accepted(l, name))
            DragHintKey("draghint_add_file_to_list");
        else if (uFileDirExists(name))
            DragHintKey("draghint_add_all_files_to_list");
        else
            DragHintKey("");
        return true;
    }
    if (IsReorderDrag(Data) && l.Count() > 0 && l.CanRearrangeOrder && !CtrlShiftHeld()) {
        DragHintKey("draghint_move_item");
        // The index is shared with PaintList, which draws the separator there, and with
        // doOnDragDrop, which moves the item there.
        l.CurrentDragOverIndex = l.GetItemIndexAtYPos(Point.Y);
        const double now = EngineClockMs.load();
        // Near an edge the list scrolls at most one row per 600 ms. With rows shown from 10 and 8
        // visible, index 10 scrolls up and 18, just past the last row, scrolls down.
        if (now - LastDragScrollTime > 600) {
            if (l.CurrentDragOverIndex == l.StartZoneDisplay) {
                l.ScrollUp();
                LastDragScrollTime = now;
            } else if (l.CurrentDragOverIndex == l.StartZoneDisplay + l.nbItemsDisp) {
                l.ScrollDown();
                LastDragScrollTime = now;
            }
        }
        l.uInvalidate();
        return true;
    }
    if (l.CanBind && l.CanRemote && Data.Source != this) {
        // Binding is offered only for a drag from another live list control; a source of another
        // kind makes the cast give null.
        if (auto* f = dynamic_cast<TuFaderVisual*>(Data.Source);
            f && IsLive(f->fader) && f->fader->GetFlowType() == LISTBOX) {
            DragHintKey("draghint_bind_control");
            return true;
        }
    }
    return false;
}

void TuListBoxVisual::doOnDragLeave(TControl* Sender) {
    TuFaderVisual::doOnDragLeave(Sender);
    if (!IsDestroyed()) listbox->CurrentDragOverIndex = -1;
}

void TuListBoxVisual::AfterDrop() {
    TuListBox& l = *listbox;
    if (l.onAfterDrop) l.onAfterDrop(&l);
    // onAfterDrop can free the list, so the callback with code 6 follows only if it is still
    // there.
    if (IsLive(&l)) l.doCallBack1(6);
}

void TuListBoxVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    try {
        TuFaderVisual::doOnDragDrop(Sender, Data, Point);
        if (IsDestroyed() || !IsLive(listbox)) return;
        TuListBox& l = *listbox;
        if (IsReorderDrag(Data)) {
            const int32_t from = l.FindDispItemIndex();
            int32_t to = l.CurrentDragOverIndex;
            // The target counts positions before the item is taken out, so moving down needs one
            // less: from 1 to position 4 gives 3, while from 4 to position 1 stays 1.
            if (from < to) --to;
            // The index is -1 after a leave or an earlier drop, so without a position marked by
            // doAcceptDragOver nothing moves.
            if (l.CurrentDragOverIndex >= 0) l.MoveItem(from, to);
            l.CurrentDragOverIndex = -1;
            return;
        }
        std::string name;
        if (!GetDragObjectFileName(Data, name)) return;
        if (uFileGetExt(name) == "list") {
            if (l.dropfilemode == 1) l.ClearAllItems();
            l.LoadList(name);
        } else if (uFileDirExists(name)) {
            std::vector<std::string> files = ListFolder(name, l.extensions);
            // The owner is asked once for the folder: its answer holds for all its files.
            if (!files.empty() && l.onAcceptFile && !l.onAcceptFile(files.front())) files.clear();
            if (!IsLive(&l)) return;
            // Mode 1 replaces the content, but only when there is something to add: an empty or
            // refused folder leaves the rows as they were.
            if (l.dropfilemode == 1 && !files.empty()) l.ClearAllItems();
            for (const std::string& f : files)
                l.addItem(f, l.autoSelectOnDropItem != 0);
            AfterDrop();
        } else {
            const std::vector<std::string> files = GetDragObjectFileList(Data);
            if (l.dropfilemode == 1 && !files.empty()) l.ClearAllItems();
            std::vector<std::string> refused; // folders the owner refused in this drop
            for (const std::string& f : files) {
                // onAcceptFile and AfterDrop run for files of this same drop and may free the
                // list, so it is checked at the start of each turn and again before adding.
                if (!IsLive(&l)) return;
                const std::string dir = uFileExtractDir(f);
                bool take = Accepted(l, f) && std::find(refused.begin(), refused.end(), dir) == refused.end();
                if (take && l.onAcceptFile && !l.onAcceptFile(f)) {
                    // One refusal holds for the folder's remaining files in this drop, without
                    // asking again. Files of an accepted folder are still asked about one by one.
                    refused.push_back(dir);
                    take = false;
                }
                if (!IsLive(&l)) return;
                if (take) l.addItem(f, l.autoSelectOnDropItem != 0);
                AfterDrop();
            }
        }
    } catch (...) {
    }
}

} // namespace tarvo
