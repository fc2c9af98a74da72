/*
 * Decides which entries get a row, sizes the box from that choice and paints it. The height sum
 * and the terminal painter walk the rows with the same tests and steps, so a change to one must be
 * made in the other or the rows no longer fit the bitmap. The body has to be painted before the
 * other two layers because it clears the bitmap. Nothing is kept between calls.
 */
#include "engine/modules/uModuleBox.h"

#include <algorithm>
#include <cmath>

#include "core/model/uGeometry.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiCanvas.h"

namespace tarvo {

using namespace modulebox;

// A connected entry passes even in state 1 and needs no terminal, but the collapsed state,
// IsInvisible and a filter that does not match still hide it. The search is case-sensitive: in
// state 2 the filter "cut" drops an entry captioned "Cutoff".
bool ModuleBoxRowShown(const TTabFaderElmt& E, int32_t AExpandState, const std::string& AFilter) {
    if (AExpandState == 3 || E.Location == IsInvisible) return false;
    if (!((E.VisibleByDefault && AExpandState != 1) || AExpandState == 2 || E.connected)) return false;
    if (!(E.TerminalIn || E.TerminalOut || E.connected)) return false;
    // The filter reads the entry's own caption, which only settings-line
    // entries fill: height and painting must apply the same test.
    if (AExpandState == 2 && !AFilter.empty() && E.Caption.find(AFilter) == std::string::npos) return false;
    return true;
}

// AIndex is the position in the full list, not among the shown rows: entry 0 never gets a
// separator, while entry 3 can have one even when entries 0 to 2 are hidden.
bool ModuleBoxSeparatorShown(const TTabFaderElmt& E, int32_t AIndex, int32_t AExpandState) {
    return AExpandState != 1 && E.addSeparator && AIndex != 0 &&
           E.SeparatorCaption != ModuleSettingsSeparator;
}

// State 3 gives the same answer as state 0 here, so collapsing a box from state 0 changes its
// height but not its width.
bool ModuleBoxRowMeasured(const TTabFaderElmt& E, int32_t AExpandState) {
    return (E.TerminalIn || E.TerminalOut || E.connected) &&
           ((E.VisibleByDefault && AExpandState != 1) || AExpandState == 2 || E.connected);
}

// Two shown rows, one of them with a separator, give 16 + 3 * 11 + 4 = 53. With no row shown the
// bottom margin is left out and the height stays 16, as when collapsed.
float ModuleBoxHeight(const std::vector<TModuleBoxRow>& ARows, int32_t AExpandState,
                      const std::string& AFilter) {
    float h = RowsTop;
    if (AExpandState == 3) return h;
    bool any = false;
    for (size_t i = 0; i < ARows.size(); ++i) {
        const TTabFaderElmt& e = *ARows[i].Entry;
        if (!ModuleBoxRowShown(e, AExpandState, AFilter)) continue;
        any = true;
        h += RowHeight;
        if (ModuleBoxSeparatorShown(e, int32_t(i), AExpandState)) h += RowHeight;
    }
    if (any) h += BottomMargin;
    return h;
}

// The font is set before each kind of text is measured: the caption counts as bold whatever style
// it is drawn in. A widest text of 60 gives 60 + 2 * 11 = 82, or 94 in state 2.
float ModuleBoxWidth(TCanvas& ACanvas, const TModuleBoxLook& ALook, const std::vector<TModuleBoxRow>& ARows,
                     int32_t AExpandState) {
    ACanvas.Font.Family = ALook.FontFamily;
    ACanvas.Font.Size = FontSize;
    ACanvas.Font.Style = fsBold;
    float w = ACanvas.TextWidth(ALook.Caption);
    ACanvas.Font.Size = MeasureFontSize;
    ACanvas.Font.Style = 0;
    for (size_t i = 0; i < ARows.size(); ++i) {
        const TTabFaderElmt& e = *ARows[i].Entry;
        if (!ModuleBoxRowMeasured(e, AExpandState)) continue;
        w = std::max(w, ACanvas.TextWidth(ARows[i].Text));
        // A separator's caption is drawn across the box too: it is not cut.
        if (ModuleBoxSeparatorShown(e, int32_t(i), AExpandState))
            w = std::max(w, ACanvas.TextWidth(e.SeparatorCaption));
    }
    w += 2 * TextMargin;
    if (AExpandState == 2) w += ExpandedExtraWidth;
    return w;
}

int32_t ModuleBoxPixels(float V) {
    return int32_t(std::nearbyint(V));
}

namespace {

// Paints inside one scene of the bitmap's canvas.
template <class F> void InScene(TUiBitmap& ABitmap, F&& APaint) {
    TCanvas& c = ABitmap.Canvas();
    // Without a scene the paint function is not run, so results it would have filled in stay
    // empty.
    if (!c.BeginScene()) return;
    APaint(c);
    c.EndScene();
}

void DrawIcon(TCanvas& C, const TUiBitmap* AIcon, float X, bool AFast) {
    if (!AIcon || AIcon->IsEmpty()) return;
    C.DrawBitmap(*AIcon, AIcon->BoundsF(), RoundRectFromXYWH(X, IconPos, IconSize, IconSize), 1, AFast);
}

} // namespace

void PaintModuleBoxBody(TUiBitmap& ABitmap, const TModuleBoxLook& ALook) {
    InScene(ABitmap, [&](TCanvas& c) {
        const float W = float(ABitmap.Width()), H = float(ABitmap.Height());
        // Covers the whole bitmap, so nothing of an earlier paint remains in the corners that the
        // rounded rectangle leaves out.
        c.Clear(0xFF000000);
        c.Fill.Kind = TBrushKind::Solid;
        c.Fill.Color = ALook.BodyColor;
        c.FillRect(RoundRectFromXYWH(0, 0, W, H), ALook.RoundSize, ALook.RoundSize, AllCorners, 1);
    });
}

std::vector<TTerminalPosition> PaintModuleBoxTerminals(TUiBitmap& ABitmap, const TModuleBoxLook& ALook,
                                                       const std::vector<TModuleBoxRow>& ARows,
                                                       int32_t AExpandState, const std::string& AFilter) {
    std::vector<TTerminalPosition> pos;
    const float W = float(ABitmap.Width()), H = float(ABitmap.Height());
    const float T = float(TerminalWidth);
    if (AExpandState == 3) {
        // Nothing painted: every wire meets the collapsed box at its middle.
        const float y0 = H / 2 - T / 2;
        // Every entry gets a position here, hidden ones included. With H = 16 the rectangles start
        // at 16 / 2 - 8 / 2 = 4.
        for (size_t i = 0; i < ARows.size(); ++i) {
            const TTabFaderElmt& e = *ARows[i].Entry;
            TTerminalPosition p;
            p.RectIn = RoundRectFromXYWH(0, y0, T, TerminalHeight);
            p.ValidIn = e.TerminalIn;
            p.RectOut = RoundRectFromXYWH(W - T, y0, T, TerminalHeight);
            p.ValidOut = e.TerminalOut;
            p.posYhaut = y0;
            p.numterminal = int32_t(i);
            pos.push_back(p);
        }
        return pos;
    }
    InScene(ABitmap, [&](TCanvas& c) {
        c.Font.Family = ALook.FontFamily;
        c.Font.Size = FontSize;
        c.Fill.Kind = TBrushKind::Solid;
        float y = RowsTop;
        const float textW = W - 2 * T - 4;
        // Two plain rows start at 16 and 27. If the second has a separator, its caption goes at 27
        // and the row itself at 38.
        for (size_t i = 0; i < ARows.size(); ++i) {
            const TModuleBoxRow& r = ARows[i];
            const TTabFaderElmt& e = *r.Entry;
            if (!ModuleBoxRowShown(e, AExpandState, AFilter)) continue;
            if (ModuleBoxSeparatorShown(e, int32_t(i), AExpandState)) {
                c.Font.Style = 0;
                c.Fill.Color = Palette(clFontColored);
                c.FillText(RoundRectFromXYWH(T + 2, y, textW, TextRowHeight), e.SeparatorCaption, false, 1, 0,
                           TTextAlign::Center, TTextAlign::Trailing);
                y += RowHeight;
            }
            // Such an entry is shown only because it is connected; it gets a square on both sides
            // and centred text.
            const bool onlyConnected = e.connected && !e.TerminalIn && !e.TerminalOut;
            TTextAlign h = TTextAlign::Center;
            if (e.TerminalIn && !e.TerminalOut) h = TTextAlign::Leading;
            if (e.TerminalOut && !e.TerminalIn) h = TTextAlign::Trailing;
            c.Font.Style = e.Control ? 0u : uint32_t(fsItalic);
            c.Fill.Color = Palette(clWhite);
            c.FillText(RoundRectFromXYWH(T + 2, y, textW, TextRowHeight), r.Text, false, 1, 0, h,
                       TTextAlign::Center);
            TTerminalPosition p;
            // Text and squares share the fill colour, so it is set again between them. The
            // square's middle, y + 2 + 4.5, is also that of the 13 high text rectangle.
            c.Fill.Color = r.Color;
            p.RectIn = RoundRectFromXYWH(1, y + 2, T, TerminalHeight);
            p.ValidIn = e.TerminalIn || onlyConnected;
            if (p.ValidIn) c.FillRect(p.RectIn, TerminalRadius, TerminalRadius, AllCorners, 1);
            p.RectOut = RoundRectFromXYWH(W - T - 1, y + 2, T, TerminalHeight);
            p.ValidOut = e.TerminalOut || onlyConnected;
            if (p.ValidOut) c.FillRect(p.RectOut, TerminalRadius, TerminalRadius, AllCorners, 1);
            p.posYhaut = y;
            // Hidden rows leave no position, so the index into ARows is stored: with rows 0 and 2
            // shown, the second position holds 2.
            p.numterminal = int32_t(i);
            pos.push_back(p);
            y += RowHeight;
        }
    });
    return pos;
}

void PaintModuleBoxHeader(TUiBitmap& ABitmap, const TModuleBoxLook& ALook, int32_t AExpandState) {
    InScene(ABitmap, [&](TCanvas& c) {
        const float W = float(ABitmap.Width()), H = float(ABitmap.Height());
        const bool collapsed = AExpandState == 3;
        const float bandH = collapsed ? H : RowsTop;
        c.Fill.Kind = TBrushKind::Solid;
        c.Fill.Color = ALook.HeaderColor;
        c.FillRect(RoundRectFromXYWH(0, 0, W, bandH), ALook.RoundSize, ALook.RoundSize,
                   collapsed ? AllCorners : (crnTopLeft | crnTopRight), 1);
        // The caption starts at 14 beside the icon slot and at 2 without one. CanExpand alone
        // reserves the slot, even when ExpandIcon is null.
        const float x = (ALook.CanExpand || ALook.UserIcon) ? IconPos + IconSize : IconPos;
        c.Font.Family = ALook.FontFamily;
        c.Font.Size = FontSize;
        c.Font.Style = ALook.CaptionStyle;
        c.Fill.Color = ALook.CaptionColor;
        c.FillText(RoundRectFromXYWH(x, 0, W - x, bandH), ALook.Caption, false, 1, 0, TTextAlign::Leading,
                   TTextAlign::Center);
        DrawIcon(c, ALook.UserIcon ? ALook.UserIcon : (ALook.CanExpand ? ALook.ExpandIcon : nullptr), IconPos,
                 ALook.FastIcons);
        if (AExpandState == 2) DrawIcon(c, ALook.SearchIcon, W - IconSize, ALook.FastIcons);
    });
}

} // namespace tarvo
