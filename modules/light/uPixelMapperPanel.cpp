/*
 * Shows a pixel mapper's node grid and lets the mouse select, switch, address, zoom and pan it.
 * The visual class takes the mouse events and changes the panel's state; the panel reaches the
 * nodes through Mapper(). DrawMapper stores in the nodes the rectangles they were painted at, and
 * NodeAt and SelectFrom test against these, so hit tests follow the last paint. Edits to a node's
 * enabled state or address are followed by UpdateActivePixels, and the edits made here by mouse or
 * by address assignment hold the DMX lock while they write.
 */
#include "modules/light/uPixelMapperPanel.h"

#include <algorithm>
#include <cmath>

#include "controls/base/uControlServices.h"
#include "controls/standard/uListbox.h"
#include "controls/visual/uPanelVisual.h"
#include "core/base/uBasicUtils.h"
#include "core/files/uFiles.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/devices/uDriverGuards.h"
#include "modules/light/uPixelLayouts.h"
#include "platform/ui/uUiCanvas.h"
#include "platform/ui/uUiDialogs.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {

constexpr float Margin = 5;
// Nodes that are not painted get this position, far off the panel, so the pointer does not find
// them.
constexpr float Outside = -1000;

// Packs alpha into the top byte, then red, green and blue.
TAlphaColor ColorOf(const TuPixel& P) {
    return (TAlphaColor(P.A) << 24) | (TAlphaColor(P.R) << 16) | (TAlphaColor(P.G) << 8) | TAlphaColor(P.B);
}

void SetR(TPixelNode& N, const TRectF& R) {
    N.R[0] = R.Left, N.R[1] = R.Top, N.R[2] = R.Right, N.R[3] = R.Bottom;
}

TRectF RectOf(const TPixelNode& N) {
    return {N.R[0], N.R[1], N.R[2], N.R[3]};
}

// Gives "a","b" for the items a and b, the form the combo box line is fed with.
std::string QuotedList(const std::vector<std::string>& AItems) {
    std::string s;
    for (const std::string& i : AItems)
        s += (s.empty() ? "\"" : ",\"") + i + "\"";
    return s;
}

} // namespace

// Mouse and paint side of the panel. It keeps just the last pointer position and the Shift state;
// selection, zoom and offsets live in the panel, so settings and image export see the same values.
class TuVideo_Pixel_Mapper_PanelVisual : public TuPanelVisual {
  public:
    explicit TuVideo_Pixel_Mapper_PanelVisual(TuVideo_Pixel_Mapper_Panel& AP) : TuPanelVisual(AP), P(AP) {}

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        if (P.IsDestroyed()) return;
        if (Button == TMouseButton::mbRight || (Shift & ssDouble)) P.ClearSelection();
        // The press takes the node found by the last MouseMove rather than searching again.
        P.SelectedNode = P.OveredNode;
        // A new number per press marks the nodes of this drag, which lets SelectFrom tell them
        // from nodes selected earlier.
        ++P.SelectionCpt;
        P.CurSquareSelect = {};
        FPrev = {X, Y};
        FShift = (Shift & ssShift) != 0;
        TuPanelVisual::MouseDown(Button, Shift, X, Y);
        TpgVideo_Pixel_Mapper* m = P.Mapper();
        if (PTPixelNode n = P.SelectedNode; n && m) {
            if (Shift & ssShift) n->selected = P.SelectionCpt;
            if (Shift & (ssCtrl | ssCommand)) {
                {
                    // The output pass reads the nodes under this lock.
                    TLockedScope lock(Lockers.LockDirectDMX);
                    // On an unselected node, Ctrl or Command switches that node alone and drops
                    // the selection; on a selected one it switches the whole selection. Enabled is
                    // a long bool, with -1 for true.
                    if (n->selected == 0) {
                        n->enabled = n->enabled ? 0 : -1;
                        P.ClearSelection();
                    } else if (P.SelectionCpt > 0) {
                        m->ForEachNode([](TPixelNode& s) {
                            if (s.selected > 0) s.enabled = s.enabled ? 0 : -1;
                        });
                    }
                }
                // Runs once the lock's scope has ended, so the lock taken above is no longer held
                // here.
                m->UpdateActivePixels();
            }
        }
        P.uFullPaint();
        // The clicked node's properties in the settings.
        P.TryEditSettings("", true, true, true, true, false);
    }

    void MouseMove(TShiftState Shift, float X, float Y) override {
        if (P.IsDestroyed() || P.GetWidth() <= 0 || P.GetHeight() <= 0) return;
        FShift = (Shift & ssShift) != 0;
        // Shift with the left button draws a selection band; without Shift the same drag moves the
        // image.
        if (FShift && MouseLeftDown) {
            TuPanelVisual::MouseMove(Shift, X, Y);
            const TPointF d = LastMouseDownPos;
            // Sorting the corners lets the band be drawn in any direction from the press point.
            P.SelectFrom(std::min(d.X, X), std::min(d.Y, Y), std::max(d.X, X), std::max(d.Y, Y));
            FPrev = {X, Y};
            P.uFullPaint();
            return;
        }
        if (MouseLeftDown) {
            // Moves by the step since the last event, so FPrev must be updated after this and not
            // before.
            P.imgTop += Y - FPrev.Y;
            P.imgLeft += X - FPrev.X;
            P.VerifyImgPosition();
        }
        FPrev = {X, Y};
        TuPanelVisual::MouseMove(Shift, X, Y);
        P.uFullPaint();
        std::string hint;
        if (PTPixelNode n = P.NodeAt(X, Y)) {
            // Set only when a node is hit: between nodes the last one stays the hovered node. A
            // disabled node can be hovered, but gives an empty hint.
            P.OveredNode = n;
            if (n->enabled) hint = P.FormatHint(*n);
        }
        P.MouseOverHint = hint;
        // The hint service is optional, so it is tested before the call. An empty hint is passed
        // on too.
        if (const auto& show = ControlServices().ShowDragHint) show(&P, hint);
    }

    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        TuPanelVisual::MouseUp(Button, Shift, X, Y);
        P.uFullPaint();
    }

    void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override {
        TuPanelVisual::MouseWheel(Shift, WheelDelta, Handled);
        if (P.IsDestroyed() || P.GetWidth() <= 0 || P.GetHeight() <= 0) return;
        float t;
        // Zooming out ends exactly at 1: from 1.05 a full step would fall below it, so t becomes 1
        // / 1.05. Zooming in stops when a step would reach 10: at 9.5 the result would be 10.45,
        // so t is 1 and the zoom stays.
        if (WheelDelta < 1)
            t = P.imgZoom / 1.1f > 1 ? 1 / 1.1f : 1 / P.imgZoom;
        else
            t = P.imgZoom * 1.1f < 10 ? 1.1f : 1;
        P.imgZoom = std::clamp(P.imgZoom * t, 1.0f, 10.0f);
        // Scales the distance from the pointer to the image edge, so the spot under the pointer
        // stays put. With the pointer at 200, the edge at -100 and t = 1.1, the edge moves to 200
        // - 300 * 1.1 = -130.
        P.imgLeft = FPrev.X - (FPrev.X - P.imgLeft) * t;
        P.imgTop = FPrev.Y - (FPrev.Y - P.imgTop) * t;
        P.VerifyImgPosition();
        P.uFullPaint();
    }

    // The caption edit action is used here to address the selected pixel.
    void EditCaption() override { P.AssignNextFreeAddress(); }

    void PaintToCanvas(TCanvas& Canvas) override {
        TuPanelVisual::PaintToCanvas(Canvas);
        // Painted after the base panel, so the nodes lie on top of it. A held left button turns
        // the live view off, and the band shows only during a Shift drag.
        P.DrawMapper(Canvas, P.GetWidth(), P.GetHeight(), false, MouseLeftDown, FShift && MouseLeftDown);
    }

  private:
    TuVideo_Pixel_Mapper_Panel& P;
    TPointF FPrev{};
    bool FShift = false;
};

TuVideo_Pixel_Mapper_Panel::TuVideo_Pixel_Mapper_Panel(TuComponent* AOwner, float L, float T, float W,
                                                       float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    SetCaption("pixel mapper");
    HeaderHeight = 0;
    SetShowCaption(false);
    IgnoredInReorganization = LongBoolTrue;
    MinWidth = MinHeight = 500;
    IsOnTop = 1;
    FloatingPanelX = FloatingPanelY = LongBoolTrue;
    SetToolBarSet(TToolBarSet{});
    HasResetOption = HasRandomizeOption = 0;
    CanBeSelected = 0;
    SetBackColor(Palette(clDarkPanelBack));
    PixOFFColor = Palette(clg5);
    GridColor = Palette(clg6);
}

// Null when the parent module is not a pixel mapper; callers test for it.
TpgVideo_Pixel_Mapper* TuVideo_Pixel_Mapper_Panel::Mapper() const {
    return dynamic_cast<TpgVideo_Pixel_Mapper*>(GetModuleParent());
}

// Creates the visual once, and only where a visual factory exists, so the panel can also live
// without one.
void TuVideo_Pixel_Mapper_Panel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory())
        AdoptControlVisual(new TuVideo_Pixel_Mapper_PanelVisual(*this));
}

void TuVideo_Pixel_Mapper_Panel::CreateSettings() {
    TuModulePanel::CreateSettings();
    const int32_t d = AddSettingsTab("tab_design");
    AddLineCaption(d, "color", 0);
    AddLineColor(d, &PixOFFColor, "pixel OFF color");
    AddLineFloat(d, &imgZoom, "pixel zoom", 0, "pix", 1, 10, 1, "%.0f");
    // Hides the line added just before, so it must directly follow the zoom line; the display top
    // and left lines work the same way.
    SetLastSettingInvisible();
    AddLineCaption(d, "grid", 0);
    AddLineLongBool(d, &ShowGrid, "show grid");
    AddLineColor(d, &GridColor, "grid color");
    AddLineInteger(d, &Gridcount, "grid count", 0, 20, 1, "", 5);
    AddLineFloatValue(d, &imgTop, "display top", -16384, 16384, "pix", "%.0f", 0);
    SetLastSettingInvisible();
    AddLineFloatValue(d, &imgLeft, "display left", -16384, 16384, "pix", "%.0f", 0);
    SetLastSettingInvisible();
    // These lines edit the fields of the selected node in place, through their addresses. The tab
    // depends on the selection at the time the settings are built, which is why a click asks for
    // them again.
    if (PTPixelNode n = SelectedNode) {
        const int32_t p = AddSettingsTab("tab_properties");
        AddLineCaption(p, "selected pixel", 0);
        AddLineLongBool(p, &n->enabled, "enabled");
        AddLineIntegerValue(p, &n->universe, "universe", 0, 32768, "", 0);
        // 1-based; 0: not addressed.
        AddLineIntegerValue(p, &n->channel, "channel", 0, 512, "", 0);
        AddLineIntegerValue(p, &n->index, "index", 0, 511, "", 0);
        // The names are in layout order, so the chosen item index is the layout number itself.
        AddLineComboBox(p, &n->pixeltype, "type", QuotedList(PixelTypeNames()));
    }
}

void TuVideo_Pixel_Mapper_Panel::EditSettingsCallBackProc() {
    TuModulePanel::EditSettingsCallBackProc();
    TpgVideo_Pixel_Mapper* m = Mapper();
    if (!m) return;
    // Channels are 1-based, hence the - 1: four bytes from channel 510 end at 513 and bring the
    // warning, three end at 512 and do not. Channel 0 is not addressed and is not checked. The
    // entered value is kept either way.
    if (PTPixelNode n = SelectedNode;
        n && n->channel > 0 && n->channel + PixelTypeByteCount(n->pixeltype) - 1 > 512)
        TraceWarning("the pixel passes channel 512 of its universe: it is not sent");
    m->TryRefreshEditSettings();
    m->UpdateActivePixels();
    m->UpdateUniversesList();
    uFullPaint();
}

void TuVideo_Pixel_Mapper_Panel::ResetZoomAndPos() {
    imgZoom = 1;
    imgTop = imgLeft = 0;
    ForgetNodes();
    uFullPaint();
}

void TuVideo_Pixel_Mapper_Panel::ClearSelection() {
    if (TpgVideo_Pixel_Mapper* m = Mapper()) m->ForEachNode([](TPixelNode& n) { n.selected = 0; });
}

// Marks nodes met by the band with the number of the current press. It runs again on each move of
// the drag, so nodes must also be released when the band shrinks.
void TuVideo_Pixel_Mapper_Panel::SelectFrom(float X0, float Y0, float X1, float Y1) {
    CurSquareSelect = {X0, Y0, X1, Y1};
    TpgVideo_Pixel_Mapper* m = Mapper();
    // A band of 2 pixels or less in either direction changes no selection, so a slight move during
    // a Shift click does not count as a drag.
    if (!m || X1 - X0 <= 2 || Y1 - Y0 <= 2) return;
    const TRectF band = CurSquareSelect;
    for (int32_t x = 0; x <= m->HiNodeX(); ++x)
        for (int32_t y = 0; y <= m->HiNodeY(); ++y) {
            TPixelNode& n = *m->Node(x, y);
            const TRectF r = RectOf(n);
            const TPointF c((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
            // A node counts when its middle lies in the band or the rectangles overlap; touching
            // edges alone are no overlap.
            const bool meets = band.Contains(c) || (r.Left < band.Right && band.Left < r.Right &&
                                                    r.Top < band.Bottom && band.Top < r.Bottom);
            // Nodes left by the band are released only if this press marked them; those still
            // carrying an older number stay selected.
            if (meets)
                n.selected = SelectionCpt;
            else if (n.selected == SelectionCpt)
                n.selected = 0;
        }
}

// Searches column by column and returns the first rectangle holding the point, edges included;
// null when none does or there is no mapper.
PTPixelNode TuVideo_Pixel_Mapper_Panel::NodeAt(float X, float Y) const {
    TpgVideo_Pixel_Mapper* m = Mapper();
    if (!m) return nullptr;
    for (int32_t x = 0; x <= m->HiNodeX(); ++x)
        for (int32_t y = 0; y <= m->HiNodeY(); ++y) {
            TPixelNode* n = m->Node(x, y);
            if (X >= n->R[0] && X <= n->R[2] && Y >= n->R[1] && Y <= n->R[3]) return n;
        }
    return nullptr;
}

std::string TuVideo_Pixel_Mapper_Panel::FormatHint(const TPixelNode& ANode) const {
    const std::vector<std::string>& names = PixelTypeNames();
    // A type outside the name list gives an empty text instead of reading past the list.
    const std::string type =
        ANode.pixeltype >= 0 && size_t(ANode.pixeltype) < names.size() ? names[size_t(ANode.pixeltype)] : "";
    return "universe=" + std::to_string(ANode.universe) + "\n\rchannel=" + std::to_string(ANode.channel) +
           "\n\rindex=" + std::to_string(ANode.index) + "\n\rtype=" + type;
}

// Gives the selected node the address after the last one in use. The scan finds the highest
// universe among enabled nodes, the highest channel in it with that node's layout, and the highest
// index. Without a selected node, no address changes.
void TuVideo_Pixel_Mapper_Panel::AssignNextFreeAddress() {
    TpgVideo_Pixel_Mapper* m = Mapper();
    if (!m) return;
    // The list's -1, no selection, becomes layout 0.
    const int32_t defaultType = m->PixelType ? std::max(m->PixelType->getItemIndex(), 0) : 0;
    int32_t U = 0, D = 0, I = 0, L = defaultType;
    bool any = false;
    for (int32_t x = 0; x <= m->HiNodeX(); ++x)
        for (int32_t y = 0; y <= m->HiNodeY(); ++y) {
            const TPixelNode& n = *m->Node(x, y);
            if (!n.enabled) continue;
            // The first enabled node, or one in a higher universe, restarts the search, as
            // channels and indexes of lower universes no longer matter.
            if (!any || n.universe > U) {
                U = n.universe;
                D = n.channel, L = n.pixeltype, I = n.index;
                any = true;
                continue;
            }
            if (n.universe != U) continue;
            // The layout goes with the highest channel, since its byte count decides where the
            // next pixel can start. The highest index may come from another node.
            if (n.channel > D) D = n.channel, L = n.pixeltype;
            I = std::max(I, n.index);
        }
    const int32_t bytes = PixelTypeByteCount(L);
    // Channel 0 means not addressed, so the count starts at 1. After a 3-byte pixel at channel 100
    // the next one starts at 103.
    const int32_t g = D <= 0 ? 1 : D + bytes;
    if (PTPixelNode s = SelectedNode) {
        // The output pass reads the nodes under this lock, so it cannot see the new universe with
        // the old channel.
        TLockedScope lock(Lockers.LockDirectDMX);
        const bool fits = 512 - bytes >= g;
        s->universe = fits ? U : U + 1;
        s->channel = fits ? g : 1;
        s->enabled = -1;
        s->pixeltype = defaultType;
        // The index restarts at 0 in a new universe or when no channel was in use.
        s->index = !fits || D <= 0 ? 0 : I + 1;
    }
    m->UpdateActivePixels();
    uFullPaint();
}

// Keeps the zoomed image covering the panel. At width 600 and zoom 2 the left edge may lie from
// -600 to 0; at zoom 1 both limits are 0 and the image cannot be moved.
void TuVideo_Pixel_Mapper_Panel::VerifyImgPosition() {
    imgLeft = std::min(imgLeft, 0.0f);
    imgTop = std::min(imgTop, 0.0f);
    imgLeft = std::max(imgLeft, GetWidth() * (1 - imgZoom));
    imgTop = std::max(imgTop, GetHeight() * (1 - imgZoom));
}

// Paints the grid for the screen or for an image file, and refreshes the nodes' hit rectangles on
// the way. The file form ignores zoom, offsets, border, caption height and panel opacity, so the
// result depends on the given size and not on the current view.
void TuVideo_Pixel_Mapper_Panel::DrawMapper(TCanvas& ACanvas, float ACW, float ACH, bool AToImageFile,
                                            bool ALeftDown, bool ABand) {
    TpgVideo_Pixel_Mapper* m = Mapper();
    if (!m || ACW <= 0 || ACH <= 0 || m->HiNodeX() < 0 || m->HiNodeY() < 0) return;
    const float o = AToImageFile ? 1.0f : FCurrentOpacity;
    if (ABand) {
        ACanvas.Stroke.Kind = TBrushKind::Solid;
        ACanvas.Stroke.Color = Palette(clSelected);
        ACanvas.Stroke.Thickness = 1;
        ACanvas.DrawRect(CurSquareSelect, 0, 0, AllCorners, o);
    }
    // Live means the mapper calculated within the last 500 ms and the left button is up. Nodes
    // then show their current colours at full cell size, without grid or disabled nodes; otherwise
    // they show the colour of their universe.
    const bool live = !AToImageFile && GetElapsedMs() - m->LastCalculationTime.load() < 500 && !ALeftDown;
    const int32_t w = m->HiNodeX() + 1, h = m->HiNodeY() + 1;
    const float zoom = AToImageFile ? 1.0f : imgZoom;
    // Cell size with a margin on both sides: a width of 610 at zoom 1 with 60 columns gives (610 -
    // 10) / 60 = 10.
    const float cw = (zoom * ACW - 2 * Margin) / float(w), ch = (zoom * ACH - 2 * Margin) / float(h);
    // Nodes are square, from the shorter cell side. Cells of 10 by 12 give 10 when live and 5
    // otherwise, which leaves room for the grid; the lower limits keep tiny nodes visible.
    const float d = live ? std::max(std::min(cw, ch), 1.0f) : std::max(std::min(cw, ch) / 2, 2.0f);
    const float border = AToImageFile ? 0 : GetBorderWidth();
    const float ox = Margin + border + (AToImageFile ? 0 : imgLeft);
    const float oy =
        Margin + (AToImageFile ? 0 : GetRealCaptionHeight()) + border + (AToImageFile ? 0 : imgTop);
    // On a pixel's middle, so a one-pixel line is crisp.
    auto centre = [d](float X, float Y) {
        return TPointF(std::floor(X + d / 2) + 0.5f, std::floor(Y + d / 2) + 0.5f);
    };
    // Gridcount is the step of the loops below, so 0 must be kept out or they would not end.
    if (Gridcount > 0 && ShowGrid && !live) {
        ACanvas.Stroke.Kind = TBrushKind::Solid;
        ACanvas.Stroke.Color = GridColor;
        ACanvas.Stroke.Thickness = 1;
        for (int32_t i = 0; i < w; i += Gridcount) {
            const float x = ox + float(i) * cw;
            if (x >= 0 && x <= ACW) ACanvas.DrawLine(centre(x, oy), centre(x, ACH), o);
        }
        for (int32_t j = 0; j < h; j += Gridcount) {
            const float y = oy + float(j) * ch;
            if (y >= 0 && y <= ACH) ACanvas.DrawLine(centre(ox, y), centre(ACW, y), o);
        }
    }
    // Moves the nodes away before painting. Those skipped below, scrolled out of view or disabled
    // in the live view, would otherwise keep an old rectangle and still answer the mouse.
    const TRectF outside{Outside, Outside, Outside, Outside};
    for (int32_t i = 0; i < w; ++i)
        for (int32_t j = 0; j < h; ++j)
            SetR(*m->Node(i, j), outside);
    ACanvas.Fill.Kind = TBrushKind::Solid;
    for (int32_t i = 0; i < w; ++i) {
        const float x = ox + float(i) * cw;
        // Leaves out columns outside the canvas, with one cell to spare so that partly visible
        // ones are still drawn.
        if (x < -cw || x > ACW + cw) continue;
        for (int32_t j = 0; j < h; ++j) {
            const float y = oy + float(j) * ch;
            if (y < -ch || y > ACH + ch) continue;
            TPixelNode& n = *m->Node(i, j);
            const TRectF s{x, y, x + d, y + d};
            // Selection comes before the other cases, so a selected node shows in the live view
            // too, even when disabled: light universe colour if enabled, red if not.
            if (n.selected > 0) {
                ACanvas.Fill.Color = n.enabled ? VeryLightColor(GetCycledColor(n.universe)) : Palette(clRed);
                ACanvas.FillRect(s, 0, 0, AllCorners, o);
                SetR(n, s);
            } else if (n.enabled) {
                ACanvas.Fill.Color = live ? ColorOf(n.pixel) : GetCycledColor(n.universe);
                ACanvas.FillRect(s, 0, 0, AllCorners, o);
                SetR(n, s);
            } else if (!live) {
                if (AToImageFile) {
                    // A disabled node is a 2 pixel dot in the file, in the grid colour, instead of
                    // the ellipse used on screen.
                    const TRectF dot{x + d / 2 - 1, y + d / 2 - 1, x + d / 2 + 1, y + d / 2 + 1};
                    ACanvas.Fill.Color = GridColor;
                    ACanvas.FillRect(dot, 0, 0, AllCorners, o);
                    SetR(n, dot);
                } else {
                    ACanvas.Fill.Color = PixOFFColor;
                    ACanvas.FillEllipse(s, o);
                    SetR(n, s);
                }
            }
        }
    }
    // Drawn last, so the ring lies above the nodes. It uses the rectangle just stored; for an
    // unpainted node that is far outside the canvas.
    if (PTPixelNode n = OveredNode) {
        ACanvas.Stroke.Kind = TBrushKind::Solid;
        ACanvas.Stroke.Color = Palette(clg8);
        ACanvas.Stroke.Thickness = 2;
        ACanvas.DrawEllipse(RectOf(*n), o);
    }
}

// Draws the mapper into a bitmap and asks for a file to save it to. False without a mapper or
// nodes, when the dialog is cancelled, or when writing fails.
bool TuVideo_Pixel_Mapper_Panel::SaveMapperImage() {
    TpgVideo_Pixel_Mapper* m = Mapper();
    if (!m) return false;
    if (!GetVisible()) ShowAsPopup();
    ResetZoomAndPos();
    // Gives each node 30 by 30 pixels: 16 by 9 nodes make an image of 480 by 270.
    const int32_t w = (m->HiNodeX() + 1) * 30, h = (m->HiNodeY() + 1) * 30;
    if (w <= 0 || h <= 0) return false;
    TuBitMap bmp(w, h);
    bmp.Clear(0xFFFFFFFF);
    TCanvas& c = bmp.Canvas();
    if (c.BeginScene()) {
        DrawMapper(c, float(w), float(h), true, false, false);
        c.EndScene();
    }
    std::string file = "pixel mapper";
    bool saved = false;
    if (UiDialogs::SavePanel("", TarvoSettings.LastImagePath, "PNG Image | *.png;", "png", file) &&
        !file.empty()) {
        // The folder is remembered before the write, so the next dialog opens there even if saving
        // fails.
        TarvoSettings.LastImagePath = uFileExtractDir(file);
        saved = bmp.SaveToFile(file);
        if (!saved) TraceError("SaveMapperImage/n" + file, false);
    }
    // Painting the file left the nodes with rectangles in image coordinates; a repaint sets them
    // back to panel positions for the mouse.
    uFullPaint();
    return saved;
}

} // namespace tarvo
