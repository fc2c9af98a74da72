// The array editor grid: cells, layout, scrolling, colours and settings.
#include "modules/widgets/pgArrayEditorPanel.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uFader.h"
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "engine/modules/uModuleIds.h"
#include "modules/widgets/pgArrayEditorPanelVisual.h"

namespace tarvo {

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundI(float v) {
    return int32_t(std::nearbyint(v));
}

// Colour lists shorter than the grid repeat. A missing fader, an empty list or a negative index
// gives 0, and the Flen test comes before the modulo that would divide by it.
TAlphaColor ColorOf(const TuFader* F, int32_t i) {
    if (!F || !F->EVT || F->EVT->Flen <= 0 || i < 0) return 0;
    return F->EVT->GetColorArrayValue(i % F->EVT->Flen);
}

// A number typed with either decimal separator.
bool ReadNumber(const std::string& AText, float& AValue) {
    // Works on a copy, so "1,5" reads as 1.5. When the text is no number, AValue is left untouched
    // and the caller keeps its old value.
    std::string s = AText;
    std::replace(s.begin(), s.end(), ',', '.');
    if (!IsFloatText(s)) return false;
    AValue = float(StrToFloatSafe(s));
    return true;
}

} // namespace

// Brings both sizes into 1 to 4096, then within the memory budget. Returns true only when the
// budget reduced them; the clamp alone returns false.
bool FitArrayEditorSize(int32_t& ALines, int32_t& AColumns) {
    ALines = std::clamp(ALines, 1, 4096);
    AColumns = std::clamp(AColumns, 1, 4096);
    // An eighth of the memory still free, at the size of a cell and of its
    // value in the module's array; never more than 4 M cells.
    const long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // When the system gives no page figures, about 1 GB is assumed to be free.
    const double freeBytes = pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) : 1e9;
    const double perCell = double(sizeof(TItem)) + 16;
    const int64_t budget = std::clamp<int64_t>(int64_t(freeBytes / 8 / perCell), 4096, int64_t(1) << 22);
    // The added line and column are the headers, which are stored as cells too.
    const int64_t asked = int64_t(ALines + 1) * int64_t(AColumns + 1);
    if (asked <= budget) return false;
    // Columns give way first. With a budget of 4194304, a request for 4096 x 4096 keeps its lines
    // and gets 4194304 / 4097 - 1 = 1022 columns.
    AColumns = int32_t(std::max<int64_t>(1, budget / (ALines + 1) - 1));
    // Reached only when even one column is too many. Two stored columns, header and cell, then
    // share the budget: 4096 cells give 2047 lines, as 2048 x 2 = 4096.
    if (int64_t(ALines + 1) * (AColumns + 1) > budget) ALines = int32_t(std::max<int64_t>(1, budget / 2 - 1));
    return true;
}

// ---- cells ----

void TItem::SetValue(float v) {
    value = v;
    if (typ == itData) caption = FormatOneNumber(FormatString, v, "%g");
}

// Takes text typed by the user. In a number cell, unreadable text leaves the value alone and the
// caption is formatted from it again, so "abc" typed over 1.5 shows 1.5. Notify is called in each
// case.
void TItem::SetTextValue(const std::string& AText) {
    if (typ == itData) {
        float v = 0;
        if (ReadNumber(AText, v)) value = v;
        caption = FormatOneNumber(FormatString, value, "%g");
    } else if (typ == itString) {
        caption = AText;
    }
    Notify();
}

// Number cells go to 0 and text cells to an empty caption; the other kinds keep their value but
// still notify.
void TItem::ClearValue() {
    if (typ == itData) {
        value = 0;
        caption = FormatOneNumber(FormatString, 0, "%g");
    } else if (typ == itString) {
        caption.clear();
    }
    Notify();
}

void TItem::IncrementValue(float delta) {
    // Only fader cells move, and they stop at 0 and 1: 0.95 plus 0.1 gives 1.
    if (typ == itFader) value = std::clamp(value + delta, 0.0f, 1.0f);
    Notify();
}

// Reports a change to the grid's parent, or does nothing when the grid has no host. The message
// does not say which cell changed.
void TItem::Notify() {
    if (Owner && Owner->Host) Owner->doCallBackParent(idModulePanelChanged, 0, qtMain);
}

// Only number and text cells open an editor. Without a grid visual, as when running headless, the
// call does nothing.
void TItem::EditValue() {
    if (!Owner || (typ != itData && typ != itString)) return;
    auto* v = dynamic_cast<TuArrayEditorPanelVisual*>(Owner->ControlVisual());
    if (!v) return;
    v->OpenCellEditor(*this);
}

// Headers are told apart by an index of -1, and the line is tested first. Header colours come from
// the host's lists when their colour mode is enabled, otherwise from the grid's settings.
TAlphaColor TItem::GetBackColor() const {
    const TArrayEditorHost* h = Owner ? Owner->Host : nullptr;
    if (!h) return 0;
    const TuArrayEditorPanel& p = *Owner;
    if (line < 0)
        return h->ColumnHeadersColorMode == thmEnabled ? ColorOf(h->ColumnHeadersColor, column)
                                                       : p.ColumnHeaderBackColor;
    if (column < 0)
        return h->LineHeadersColorMode == thmEnabled ? ColorOf(h->LineHeadersColor, line)
                                                     : p.LineHeaderBackColor;
    // Number and text cells take CellsColor as their background; the other kinds use it as their
    // foreground and so need the separate CellsBackColor list here.
    const TuFader* arr = typ == itData || typ == itString ? h->CellsColor : h->CellsBackColor;
    switch (h->CellsColorMode) {
    case tcmLine:
        return ColorOf(arr, line);
    case tcmColumn:
        return ColorOf(arr, column);
    case tcmCell:
        return ColorOf(arr, line * p.FnbColumns + column);
    default:
        return p.ItemsBackColor;
    }
}

TAlphaColor TItem::GetForeColor() const {
    const TArrayEditorHost* h = Owner ? Owner->Host : nullptr;
    if (!h) return 0xFFFFFFFF;
    const TuArrayEditorPanel& p = *Owner;
    // Headers return their background setting here as well, whatever the host's header colour mode
    // is.
    if (line < 0) return p.ColumnHeaderBackColor;
    if (column < 0) return p.LineHeaderBackColor;
    switch (h->CellsColorMode) {
    case tcmLine:
        return ColorOf(h->CellsColor, line);
    case tcmColumn:
        return ColorOf(h->CellsColor, column);
    case tcmCell:
        return ColorOf(h->CellsColor, line * p.FnbColumns + column);
    default:
        return p.ItemsForeColor;
    }
}

// ---- the grid ----

TuArrayEditorPanel::TuArrayEditorPanel(TuComponent* AOwner, TArrayEditorHost* AHost, int32_t nbLines,
                                       int32_t nbColumns, float L, float T, float W, float H, TItemType AKind)
    : TuModulePanel(AOwner, L, T, W, H), Host(AHost), typ(AKind), nbLinesInitial(std::max(0, nbLines)),
      nbColumnsInitial(std::max(0, nbColumns)), FnbLines(nbLinesInitial), FnbColumns(nbColumnsInitial) {
    HasVScroller = LongBoolTrue;
    VScrollerVisible = LongBoolTrue;
    VScrollerWidth = 6;
    VScrollerOpacity = 1;
    VScrollerSizePc = 1;
    CanRecord = 0;
    // Row 0 holds the column headers and column 0 the line headers, so cell (line, column) is
    // stored at [line + 1][column + 1]. The whole grid is created once at its largest size;
    // showing fewer lines or columns only hides cells.
    Items.assign(size_t(nbLinesInitial) + 1, std::vector<TItem>(size_t(nbColumnsInitial) + 1));
    for (size_t i = 0; i < Items.size(); ++i)
        for (size_t j = 0; j < Items[i].size(); ++j) {
            TItem& it = Items[i][j];
            it.Owner = this;
            if (i == 0 && j == 0) {
                it.typ = itCorner;
            } else if (i == 0 || j == 0) {
                it.typ = itString;
                it.EditEnabled = false;
            } else {
                it.typ = AKind;
                it.EditEnabled = true;
                // The type must be set before this call, because SetValue writes a caption only
                // for number cells.
                it.SetValue(0);
            }
        }
    // Comes after the cells are filled, since it ends in ApplyLayouts, which copies the colours
    // into them.
    SetGlobalColor(Palette(clDataFlow), -1);
    ApplyLayouts();
    SetHasHScroller(true);
    SizeChanged();
}

// Takes indexes from 0 without the headers and checks them against the created size. A cell that
// is currently hidden is still returned, so callers who need a shown one must also compare with
// FnbLines and FnbColumns.
TItem* TuArrayEditorPanel::Cell(int32_t ALine, int32_t AColumn) {
    if (ALine < 0 || AColumn < 0 || ALine >= nbLinesInitial || AColumn >= nbColumnsInitial) return nullptr;
    return &Items[size_t(ALine) + 1][size_t(AColumn) + 1];
}

// Gives each cell its indexes, -1 marking a header. They depend only on the place in Items, and
// the constructor's call covers the full grid, so hidden cells have valid indexes too.
void TuArrayEditorPanel::SizeChanged() {
    for (int32_t i = 0; i <= FnbLines && i < int32_t(Items.size()); ++i)
        for (int32_t j = 0; j <= FnbColumns && j < int32_t(Items[size_t(i)].size()); ++j) {
            Items[size_t(i)][size_t(j)].line = i - 1;
            Items[size_t(i)][size_t(j)].column = j - 1;
        }
}

// Changes the cells and leaves the headers alone. Values and captions stay as they were.
void TuArrayEditorPanel::setType(TItemType AKind) {
    for (int32_t i = 1; i <= nbLinesInitial; ++i)
        for (int32_t j = 1; j <= nbColumnsInitial; ++j)
            Items[size_t(i)][size_t(j)].typ = AKind;
}

void TuArrayEditorPanel::setFormatString(const std::string& AFormat) {
    if (typ != itData) return;
    // Hidden cells are included, so they have the right format when shown later. Captions are
    // rebuilt from the stored value, so digits hidden by a short format come back with a longer
    // one.
    for (int32_t i = 1; i <= nbLinesInitial; ++i)
        for (int32_t j = 1; j <= nbColumnsInitial; ++j) {
            TItem& it = Items[size_t(i)][size_t(j)];
            it.FormatString = AFormat;
            it.caption = FormatOneNumber(AFormat, it.value, "%g");
        }
}

void TuArrayEditorPanel::setHeaders(const std::string& ALines, const std::string& AColumns) {
    const std::vector<std::string> l = SplitCommaText(ALines, true), c = SplitCommaText(AColumns, true);
    // Short lists repeat; an empty one leaves its headers as they were.
    if (l.empty() || c.empty()) TraceLog("TuArrayEditorPanel.setHeaders: empty header list", false);
    // Fills the headers of all created lines, hidden ones included: the list "a,b" over five lines
    // gives a, b, a, b, a.
    if (!l.empty())
        for (int32_t i = 1; i <= nbLinesInitial; ++i)
            Items[size_t(i)][0].caption = l[size_t(i - 1) % l.size()];
    if (!c.empty())
        for (int32_t j = 1; j <= nbColumnsInitial; ++j)
            Items[0][size_t(j)].caption = c[size_t(j - 1) % c.size()];
    uFullPaint();
}

// Deals the texts over the shown cells line by line. With 2 x 2 cells, "a,b,c" fills the first
// line with a and b, starts the second with c and empties the last cell; texts beyond the grid are
// ignored. As places depend on FnbColumns, captions must be set again after a change of columns.
void TuArrayEditorPanel::SetCellsCaptions(const std::string& ACommaText) {
    const std::vector<std::string> items = SplitCommaText(ACommaText, true);
    size_t k = 0;
    for (int32_t i = 1; i <= FnbLines; ++i)
        for (int32_t j = 1; j <= FnbColumns; ++j, ++k)
            Items[size_t(i)][size_t(j)].caption = k < items.size() ? items[k] : std::string();
    uFullPaint();
}

// Sets the number of lines shown and, with "adjust client size", the height that makes them fill
// the panel. For height 200, caption 20, margin 4, header 14 and 5 lines: (200 - 20 - 4 - 14 - 4)
// / 5 - 4 = 27.6. Zero lines skip the division. Cells are not placed until ApplyLayouts runs.
void TuArrayEditorPanel::SetNbLines(int32_t n) {
    FnbLines = std::clamp(n, 0, nbLinesInitial);
    if (FnbLines > 0 && AdjustClientSize)
        ItemsHeight = (GetHeight() - GetRealCaptionHeight() - Margin -
                       (ShowColumnsHeader ? ColumnHeaderHeight : 0) - Margin) /
                          float(FnbLines) -
                      Margin;
}

// The same for the width: 300 wide with margin 4, line headers of 50 and 4 columns gives (300 - 4
// - 50 - 4) / 4 - 4 = 56.5.
void TuArrayEditorPanel::SetNbColumns(int32_t n) {
    FnbColumns = std::clamp(n, 0, nbColumnsInitial);
    if (FnbColumns > 0 && AdjustClientSize)
        ItemsWidth =
            (GetWidth() - Margin - (ShowLinesHeader ? LineHeaderWidth : 0) - Margin) / float(FnbColumns) -
            Margin;
}

float TuArrayEditorPanel::CalcContentWidth() {
    // For those 4 columns of 56.5 this gives 4 * 60.5 + 54 = 296, under the panel's 300, so an
    // adjusted grid does not scroll sideways.
    return float(FnbColumns) * (ItemsWidth + Margin) + (ShowLinesHeader ? Margin + LineHeaderWidth : 0);
}

float TuArrayEditorPanel::CalcContentWidthWithoutMargin() const {
    return float(FnbColumns) * ItemsWidth + (ShowLinesHeader ? LineHeaderWidth : 0);
}

// Reads the positions and visible flags left by the previous layout, since ApplyLayouts calls it
// before placing the columns anew.
int32_t TuArrayEditorPanel::CountHiddenColumns() const {
    if (startVisibleLine < 0 || startVisibleLine >= int32_t(Items.size())) return 0;
    const std::vector<TItem>& row = Items[size_t(startVisibleLine)];
    const float w = startVisibleCol < int32_t(row.size()) ? row[size_t(startVisibleCol)].width : ItemsWidth;
    int32_t n = 0;
    for (int32_t j = 1; j <= FnbColumns && j < int32_t(row.size()); ++j)
        if (!row[size_t(j)].visible || row[size_t(j)].left + Margin + w >= GetWidth()) ++n;
    return n;
}

// Places the cells and copies the style settings into them, so it must run after any change of
// size, scroll position, setting or colour. It sizes the cells, settles both scroll states, places
// the lines, hides the rest and then styles everything.
void TuArrayEditorPanel::ApplyLayouts() {
    if (Items.empty()) return;
    // Setting the same counts again recomputes the cell size for the present panel size and
    // settings.
    SetNbColumns(FnbColumns);
    SetNbLines(FnbLines);
    try {
        const float bw = GetBorderWidth();
        const float top0 = GetRealCaptionHeight() + Margin;
        const bool hScroll = HScrollerPanel && GetShowScroller();
        totalHeight = top0 + float(FnbLines) * (ItemsHeight + Margin);
        if (ShowColumnsHeader) totalHeight += Margin + ColumnHeaderHeight;
        if (hScroll) {
            totalHeight += HScrollerPanel->GetHeight();
            HScrollerPanel->wheelMouseProcessedByTarget = true;
        }
        // The margin is a tolerance, so content that just fills the panel does not turn the
        // scroller on. VScrollerSizePc is the share that fits: height 200 for content of 500 gives
        // 0.4.
        if (totalHeight > GetHeight() + Margin) {
            VScrollerEnabled = LongBoolTrue;
            VScrollerSizePc = std::min(1.0f, GetHeight() / std::max(1.0f, totalHeight));
        } else {
            VScrollerEnabled = 0;
            VScrollerPosPc = 0;
            // Everything fits, so the grid returns to its first line; otherwise lines scrolled
            // away earlier would stay hidden with no scroller to bring them back.
            currentScrollerLine = 1;
        }
        startVisibleCol = ShowLinesHeader ? 0 : 1;
        const float cw = CalcContentWidth();
        if (cw > GetWidth()) {
            // FScrollPositionX is zero or negative, so f runs from 0 at the left end to 1 at the
            // right. The test above keeps the divisor positive.
            const float f = -FScrollPositionX / (cw - GetWidth());
            const int32_t h = CountHiddenColumns();
            // Sideways scrolling goes by whole columns: with 3 hidden and f = 0.5, round(4 * 0.5)
            // makes column 2 the first one shown.
            startVisibleCol = std::min(FnbColumns, RoundI(std::max(1.0f, float(h + 1) * f)));
        }
        // Column 0 is the line header, which is placed separately below, so the cells start at 1
        // at the earliest.
        const int32_t firstCol = std::max(startVisibleCol, 1);
        startVisibleLine = ShowColumnsHeader ? 0 : 1;
        if (!ShowColumnsHeader)
            for (TItem& it : Items[0])
                it.visible = false;
        // These end as the right and bottom edges of the last cell placed, and stay -1 when there
        // is none.
        LastLineVisibleX = LastColumnVisibleY = -1;
        int32_t r = startVisibleLine;
        for (int32_t i = startVisibleLine; i <= FnbLines; ++i) {
            std::vector<TItem>& row = Items[size_t(i)];
            // currentScrollerLine counts from 1. The test i >= 1 keeps the column headers in place
            // while the lines scroll under them.
            if (i >= 1 && i < currentScrollerLine) {
                for (int32_t j = 0; j <= FnbColumns; ++j)
                    row[size_t(j)].visible = false;
                continue;
            }
            for (int32_t j = 1; j < firstCol && j <= FnbColumns; ++j)
                row[size_t(j)].visible = false;
            float top = top0 + float(r - 1) * (ItemsHeight + Margin) + Margin;
            if (ShowColumnsHeader) top += ColumnHeaderHeight;
            for (int32_t j = firstCol; j <= FnbColumns; ++j) {
                TItem& it = row[size_t(j)];
                it.left = bw + Margin + float(j - firstCol) * (ItemsWidth + Margin) +
                          (ShowLinesHeader ? LineHeaderWidth + Margin : 0);
                it.top = top;
                it.width = ItemsWidth;
                it.height = ItemsHeight;
                it.visible = true;
                LastLineVisibleX = it.left + it.width;
                LastColumnVisibleY = it.top + it.height;
            }
            TItem& head = row[0];
            if (!ShowLinesHeader) {
                head.visible = false;
            } else {
                head.left = bw + Margin;
                head.top = top;
                head.width = LineHeaderWidth;
                head.height = ItemsHeight;
                head.visible = true;
            }
            ++r;
        }
        // Lines and columns beyond the shown size are hidden explicitly, or a grid made smaller
        // would keep showing its old cells.
        for (int32_t i = FnbLines + 1; i <= nbLinesInitial; ++i)
            for (TItem& it : Items[size_t(i)])
                it.visible = false;
        for (std::vector<TItem>& row : Items)
            for (int32_t j = FnbColumns + 1; j <= nbColumnsInitial; ++j)
                row[size_t(j)].visible = false;
        // The loop above may have shown the corner as the header of row 0, so this must come after
        // it.
        Items[0][0].visible = false;
        for (int32_t i = 1; i <= nbLinesInitial; ++i) {
            TItem& h = Items[size_t(i)][0];
            h.fontColor = LineHeaderFontColor;
            h.HAlignment = LineHeaderHAlignment;
            h.fontsizeFactor = LineHeaderFontSizeFactor;
            h.roundSize = LineHeaderRoundSize;
            h.fontBold = LineHeaderFontBold != 0;
        }
        for (int32_t j = 1; j <= nbColumnsInitial; ++j) {
            TItem& h = Items[0][size_t(j)];
            h.fontColor = ColumnHeaderFontColor;
            h.HAlignment = ColumnHeaderHAlignment;
            h.fontsizeFactor = ColumnHeaderFontSizeFactor;
            h.roundSize = ColumnHeaderRoundSize;
            // Must follow the placing loop, which gave row 0 the height and position of an
            // ordinary line.
            h.height = ColumnHeaderHeight;
            h.top = GetRealCaptionHeight() + Margin;
            h.verticalCaption = ColumnHeaderVerticalCaption != 0;
            h.fontBold = ColumnHeaderFontBold != 0;
        }
        for (int32_t i = 1; i <= nbLinesInitial; ++i)
            for (int32_t j = 1; j <= nbColumnsInitial; ++j) {
                TItem& it = Items[size_t(i)][size_t(j)];
                it.fontColor = ItemsFontColor;
                it.HAlignment = ItemsHAlignment;
                it.fontsizeFactor = ItemsFontSizeFactor;
                it.roundSize = ItemsRoundSize;
            }
    } catch (const std::exception& e) {
        // An exception is only traced, and the grid is still repainted with the cells placed so
        // far.
        TraceExceptionProc("ApplyLayout", e);
    }
    uFullPaint();
}

// An estimate, one less than the rounded number of lines that fit: 100 pixels for lines of 20 give
// 5 - 1 = 4. With no room it gives -1, so callers must not divide by it directly.
int32_t TuArrayEditorPanel::GetNblinVisible() const {
    const float hs = HScrollerPanel && GetShowScroller() ? HScrollerPanel->GetHeight() : 0;
    const float h = std::max(0.0f, GetWorkingHeight() - hs - 2 * Margin -
                                       (ShowColumnsHeader ? Margin + ColumnHeaderHeight : 0));
    return RoundI(h / (Margin + ItemsHeight)) - 1;
}

void TuArrayEditorPanel::ApplyVScroller() {
    if (VScrollerEnabled) {
        // Never divides by zero: the scroller is enabled only while lines
        // are hidden, yet a grid resized since may show them all.
        const float span = float(std::max(1, FnbLines - GetNblinVisible()));
        const float room = std::max(1e-6f, 1 - VScrollerSizePc);
        // Snaps the scroller to a whole line. With 20 lines, 4 counted as visible and a size of
        // 0.2, span is 16 and room 0.8: position 0.41 gives round(8.2) = 8, and the next line sets
        // the position back to 8 * 0.8 / 16 = 0.4.
        currentScrollerLine = std::max(1, RoundI(VScrollerPosPc * span / room));
        VScrollerPosPc = std::clamp(float(currentScrollerLine) * room / span, 0.0f, 1 - VScrollerSizePc);
        if (Host) Host->SetScrollerV(VScrollerPosPc);
    }
    ApplyLayouts();
}

void TuArrayEditorPanel::ScrollOneLine(bool ADown) {
    ApplyVScroller();
    const float span = float(std::max(1, FnbLines - GetNblinVisible()));
    const float step = (1 - VScrollerSizePc) / span;
    VScrollerPosPc =
        std::clamp(VScrollerPosPc + (ADown ? step : -step), 0.0f, std::max(0.0f, 1 - VScrollerSizePc));
    ApplyVScroller();
}

void TuArrayEditorPanel::SetCursorPosition(int32_t APos) {
    if (GetVisible() && cursorMode == tcrmLine) {
        if (APos > FCursorPosition) {
            for (int32_t k = GetNblinVisible() + currentScrollerLine; k <= APos; ++k)
                ScrollOneLine(true);
        } else if (APos <= currentScrollerLine - 2) {
            for (int32_t k = APos; k <= currentScrollerLine - 2; ++k)
                ScrollOneLine(false);
        }
    }
    FCursorPosition = APos;
}

void TuArrayEditorPanel::SetScrollPositionX(float V) {
    const float cw = CalcContentWidth(), w = GetWidth();
    // The position runs from w - cw at the right end to 0 at the left, in whole pixels. For a
    // width of 300 and content of 500, -250 becomes -200 and the host is told 1. Content that fits
    // gives 0.
    FScrollPositionX = std::nearbyint(std::min(0.0f, std::max(V, w - cw)));
    ApplyLayouts();
    if (Host) Host->SetScrollerH(cw > w ? -FScrollPositionX / (cw - w) : 0);
}

// Finds the cell under a point, or null. The tolerance widens each cell on all sides, so
// neighbours can overlap; the first in line order, the upper or left one, then wins.
TItem* TuArrayEditorPanel::GetSelectedItem(float X, float Y, bool AIncludeHeaders, float ATolerance) {
    const int32_t l0 = AIncludeHeaders && ShowColumnsHeader ? 0 : 1;
    const int32_t c0 = AIncludeHeaders && ShowLinesHeader ? 0 : 1;
    for (int32_t i = l0; i <= FnbLines; ++i)
        for (int32_t j = c0; j <= FnbColumns; ++j) {
            TItem& it = Items[size_t(i)][size_t(j)];
            if (!it.visible || it.typ == itCorner) continue;
            if (X >= it.R.Left - ATolerance && X <= it.R.Right + ATolerance && Y >= it.R.Top - ATolerance &&
                Y <= it.R.Bottom + ATolerance)
                return &it;
        }
    return nullptr;
}

void TuArrayEditorPanel::ApplyExclusiveMode(int32_t ALine, int32_t AColumn) {
    if (Host) Host->ApplyExclusiveMode(ALine, AColumn);
}

void TuArrayEditorPanel::SetQuickColor(TAlphaColor C) {
    TuModulePanel::SetQuickColor(C);
    // Read after the base call, so it is the background as that call leaves it. The order below
    // matters as well: the font colour is chosen for contrast with the new cell background.
    const TAlphaColor back = GetBackColor();
    ItemsBackColor = AddToColor(back, -10);
    ItemsFontColor = ContrastFontColor(ItemsBackColor);
    ItemsForeColor = C;
    CursorColor = AddToColor(C, 40);
    LineHeaderBackColor = ColumnHeaderBackColor = C;
    LineHeaderFontColor = ColumnHeaderFontColor = ContrastFontColor(C);
    MouseOverColor = AddToColor(back, 15);
    // Font colours are stored in each cell, so only a new layout brings them there.
    ApplyLayouts();
}

void TuArrayEditorPanel::SetGlobalColor(TAlphaColor C, int32_t RecursiveIndex) {
    TuModulePanel::SetGlobalColor(C, RecursiveIndex);
    SetQuickColor(C);
}

void TuArrayEditorPanel::SetWidth(float W) {
    TuModulePanel::SetWidth(W);
    // The adjusted cell size and both scroll states depend on the panel's size.
    ApplyLayouts();
}

void TuArrayEditorPanel::SetHeight(float H) {
    TuModulePanel::SetHeight(H);
    ApplyLayouts();
}

void TuArrayEditorPanel::EditSettingsCallBackProc() {
    TuModulePanel::EditSettingsCallBackProc();
    // The settings write straight into the fields, without passing a setter, so their values reach
    // the cells only here.
    ApplyLayouts();
}

void TuArrayEditorPanel::TestAndCreateCtrl() {
    if (ControlVisual() || !GetVisualFactory()) return; // headless: no visual
    AdoptControlVisual(new TuArrayEditorPanelVisual(*this));
}

void TuArrayEditorPanel::PostEditCell(const TItem& ATarget) {
    PostToControl(*this, qtMain, idArrayEditCell,
                  intptr_t(ATarget.line) * (nbColumnsInitial + 1) + ATarget.column);
}

void TuArrayEditorPanel::TabFromEditor(bool ABackwards) {
    // Kept before the edit is validated, so the steps below do not depend on CurrentEditedItem
    // still being set afterwards.
    TItem* cur = CurrentEditedItem;
    if (!cur) return;
    if (auto* v = dynamic_cast<TuControlBaseVisual*>(ControlVisual())) v->ValidateLocalEdit();
    int32_t l = cur->line, c = cur->column;
    if (!ABackwards) {
        // Tab runs on to the next line and back to the previous one: with 4 columns, (1, 3) leads
        // to (2, 0) and the reverse. At the first or last cell there is nowhere to go, and the
        // same cell opens again.
        if (c + 1 < FnbColumns) {
            ++c;
        } else if (l + 1 < FnbLines) {
            ++l;
            c = 0;
        }
    } else {
        if (c > 0) {
            --c;
        } else if (l > 0) {
            --l;
            c = FnbColumns - 1;
        }
    }
    TItem* target = Cell(l, c);
    if (!target) return;
    if (!target->visible) ScrollOneLine(!ABackwards);
    PostEditCell(*target);
}

void TuArrayEditorPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg == MsgControl && WParam == idArrayEditCell) {
        const int32_t l = int32_t(LParam / (nbColumnsInitial + 1)),
                      c = int32_t(LParam % (nbColumnsInitial + 1));
        // The grid may have become smaller since the message was posted, so the cell must also lie
        // within the shown size. A cell outside it is dropped without an edit.
        if (TItem* it = Cell(l, c); it && l < FnbLines && c < FnbColumns) {
            if (!it->visible) ApplyLayouts();
            it->EditValue();
        }
        return;
    }
    // The base handles every other message first; the grid then reacts to its own ids.
    TuModulePanel::CallBack(Sender, Msg, WParam, LParam);
    if (Msg != MsgControl) return;
    if (WParam == idArrayAdjustClientSize) {
        ApplyLayouts();
    } else if (WParam == idVScrollerMoved) {
        ApplyVScroller();
    } else if (WParam == idKeyDown && (LParam & 0xFF) == 9) {
        // The 0x2000 bit of the key message selects the backward direction.
        TabFromEditor((LParam & 0x2000) != 0);
    }
}

// Each line is tied to the address of a field, so the fields must live as long as the settings do.
// Some lines depend on the grid's kind, which must be known by now.
void TuArrayEditorPanel::CreateSettings() {
    TuModulePanel::CreateSettings();
    // "Reset to default" gives back the values the grid was created with.
    const int32_t t = AddSettingsTab("tab_design");
    AddLineCaption(t, "editor global", 0);
    AddLineFloat(t, &Margin, "items margin", 0, "pix", 0, 20, 4, "%.0f");
    AddLineLongBool(t, &AdjustClientSize, "adjust client size");
    // Applies to the line added last, so it must directly follow "adjust client size". CallBack
    // answers its id with a new layout.
    SetLastSettingCallback(this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                           idArrayAdjustClientSize);
    AddLineLongBool(t, &MouseOverEffect, "mouse over effect");
    AddLineColor(t, &MouseOverColor, "mouse over color");
    AddLineColor(t, &CursorColor, "cursor color");
    AddLineCaption(t, "cells", 0);
    AddLineFloat(t, &ItemsWidth, "items width", 1, "", 0, 400, 50, "%.0f");
    AddLineFloat(t, &ItemsHeight, "items height", 1, "", 0, 400, 14, "%.0f");
    AddLineFloat(t, &ItemsRoundSize, "items round size", 1, "pix", 0, 40, 0, "%.0f");
    AddLineComboBox(t, &ItemsHAlignment, "items align", "center,left,right");
    AddLineColor(t, &ItemsFontColor, "items font color");
    AddLineFloat(t, &ItemsFontSizeFactor, "items font size factor", 0, "", 0, 3, 0.82f, "%.4f");
    AddLineColor(t, &ItemsBackColor, "items background color");
    // A foreground colour is offered only to switch and fader grids, each under its own caption
    // but stored in the same field.
    if (typ == itSwitch) AddLineColor(t, &ItemsForeColor, "items ON color");
    if (typ == itFader) AddLineColor(t, &ItemsForeColor, "items foreground color");
    AddLineComboBox(t, &ItemsDrawMode, "items draw mode", "squares,circles");
    if (typ == itData || typ == itString) AddLineLongBool(t, &ItemEditWithDblClick, "edit with dbl click");
    AddLineCaption(t, "line headers", 0);
    AddLineLongBool(t, &ShowLinesHeader, "show line headers");
    AddLineFloat(t, &LineHeaderWidth, "line headers width", 1, "", 0, 400, 50, "%.0f");
    AddLineFloat(t, &LineHeaderRoundSize, "line headers round size", 1, "pix", 0, 40, 0, "%.0f");
    AddLineComboBox(t, &LineHeaderHAlignment, "line headers align", "center,left,right");
    AddLineColor(t, &LineHeaderFontColor, "line headers font color");
    AddLineFloat(t, &LineHeaderFontSizeFactor, "line headers font size factor", 0, "", 0, 3, 0.82f, "%.4f");
    AddLineLongBool(t, &LineHeaderFontBold, "line headers font bold");
    AddLineColor(t, &LineHeaderBackColor, "line headers background color");
    AddLineCaption(t, "column headers", 0);
    AddLineLongBool(t, &ShowColumnsHeader, "show column headers");
    AddLineFloat(t, &ColumnHeaderHeight, "column headers height", 1, "", 0, 400, 14, "%.0f");
    AddLineFloat(t, &ColumnHeaderRoundSize, "column headers round size", 1, "pix", 0, 40, 0, "%.0f");
    AddLineComboBox(t, &ColumnHeaderHAlignment, "column headers align", "center,left,right");
    AddLineColor(t, &ColumnHeaderFontColor, "column headers font color");
    AddLineFloat(t, &ColumnHeaderFontSizeFactor, "column headers font size factor", 0, "", 0, 3, 0.82f,
                 "%.4f");
    AddLineLongBool(t, &ColumnHeaderFontBold, "column header font bold");
    AddLineLongBool(t, &ColumnHeaderVerticalCaption, "column headers vertical caption");
    AddLineColor(t, &ColumnHeaderBackColor, "column headers background color");
}

} // namespace tarvo
