// Drawings in a 34 x 34 box, scaled to each picture's size: line work in the
// picture's colour on transparent, so that they read on the dark theme.
#include "app/mainform/uProgramPictures.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "app/form/fProgress.h"
#include "app/mainform/uIconShapes.h"
#include "app/mainform/uMainFormIcons.h"
#include "platform/ui/uUiCanvas.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {

using namespace iconshapes;
using TPaint = std::function<void(TCanvas&)>;

constexpr float U = 34; // drawing box side

// Filled with C.Fill, which Paint sets to the picture's colour; the fixture drawings change it on
// the way to show coloured light.
void Block(TCanvas& C, float l, float t, float r, float b, float radius = 2) {
    C.FillRect(TRectF(l, t, r, b), radius, radius, AllCorners, 1);
}
void Tri(TCanvas& C, TPointF a, TPointF b, TPointF c) {
    C.FillPolygon({a, b, c}, 1);
}
// Strokes straight lines through the points in order. The path is never closed, so an outline has
// to repeat its first point at the end, as Page does with {9, 6}. The round cap set in Paint hides
// the seam there.
void Poly(TCanvas& C, std::initializer_list<TPointF> pts) {
    TPathData p;
    bool first = true;
    for (const TPointF& q : pts) {
        if (first)
            p.MoveTo(q);
        else
            p.LineTo(q);
        first = false;
    }
    C.DrawPath(p, 1);
}

// --- shapes shared by several pictures

void Page(TCanvas& C) {
    // The outline runs from (20, 6) to (26, 12) and so cuts the top right corner; the second line
    // adds the two edges of the folded flap.
    Poly(C, {{9, 6}, {20, 6}, {26, 12}, {26, 28}, {9, 28}, {9, 6}});
    Poly(C, {{20, 6}, {20, 12}, {26, 12}});
}
void Folder(TCanvas& C, bool open) {
    Poly(C, {{5, 10}, {13, 10}, {15, 13}, {29, 13}, {29, 27}, {5, 27}, {5, 10}});
    // The front flap reaches x = 32, past the folder's right edge at 29, and makes this the widest
    // part of the drawing. OpenBig's scaling has to keep it inside the card.
    if (open) Poly(C, {{5, 27}, {9, 17}, {32, 17}, {29, 27}});
}
void Wave(TCanvas& C) {
    TPathData p;
    p.MoveTo({5, 17});
    // Step 0 is the MoveTo point itself, so the loop begins at 1 and ends at x = 29.
    for (int i = 1; i <= 24; ++i) {
        const float x = 5 + float(i);
        // Two sine periods of 12 steps each, under an envelope that is 1 in the middle and falls
        // to 1/7 at both ends. Step 3 gives 17 - 8 * 1 * 5/14, about 14.1; step 9 gives 17 + 8 *
        // 11/14, about 23.3. Subtracting moves up, as y grows downwards.
        p.LineTo({x, 17 - 8 * std::sin(float(i) * float(M_PI) / 6) * (1 - std::fabs(float(i) - 12) / 14)});
    }
    C.DrawPath(p, 1);
}
void Note(TCanvas& C) {
    Disc(C, 12, 24, 4);
    Disc(C, 24, 21, 4);
    // The stems stand 3.5 right of the heads' centres, just inside their radius of 4, so that stem
    // and head join without a gap.
    Line(C, 15.5, 24, 15.5, 8);
    Line(C, 27.5, 21, 27.5, 6);
    C.FillPolygon({{15, 7}, {28, 4}, {28, 8}, {15, 11}}, 1);
}
void Knob(TCanvas& C) {
    Circle(C, 17, 18, 9);
    Line(C, 17, 18, 22, 12);
    Disc(C, 9, 28, 1.2f);
    Disc(C, 25, 28, 1.2f);
}
void Module(TCanvas& C) {
    Box(C, 9, 8, 25, 26);
    Disc(C, 9, 13, 2.5f);
    Disc(C, 9, 21, 2.5f);
    Disc(C, 25, 17, 2.5f);
}
void Rack(TCanvas& C) {
    Box(C, 8, 5, 26, 29);
    Line(C, 8, 11, 26, 11);
    Line(C, 8, 23, 26, 23);
    Box(C, 11, 14, 23, 20, 1);
}
void Patch(TCanvas& C) {
    Box(C, 4, 7, 14, 15, 1);
    Box(C, 20, 19, 30, 27, 1);
    // The cable leaves the first box at the middle of its right edge (14, 11) and enters the
    // second at the middle of its left edge (20, 23). Both control points lie level with their
    // ends, which makes it start and arrive horizontally. Moving a box means moving these points
    // too.
    C.DrawPath(
        [] {
            TPathData p;
            p.MoveTo({14, 11});
            p.CurveTo({22, 11}, {12, 23}, {20, 23});
            return p;
        }(),
        1);
}
void Camera(TCanvas& C) {
    Box(C, 5, 11, 23, 25);
    C.FillPolygon({{24, 18}, {30, 12}, {30, 24}}, 1);
}
void Person(TCanvas& C) {
    Circle(C, 17, 12, 5);
    Arc(C, 17, 30, 10, 200, 140);
}
void Lines(TCanvas& C) {
    for (float y : {10.f, 17.f, 24.f}) {
        Disc(C, 8, y, 1.5f);
        Line(C, 12, y, 27, y);
    }
}
void PresetSlots(TCanvas& C) {
    // Stored states side by side, the recalled one filled.
    Box(C, 5, 11, 13, 23);
    Block(C, 14, 11, 20, 23);
    Box(C, 21, 11, 29, 23);
    Line(C, 17, 26, 17, 30);
}
void CurvePoints(TCanvas& C) {
    // A recorded movement: a line through its points.
    Poly(C, {{5, 27}, {12, 20}, {18, 22}, {24, 10}, {29, 7}});
    // Marks the three inner points of the line above; the coordinates are repeated here and must
    // change together with it.
    for (TPointF p : {TPointF{12, 20}, TPointF{18, 22}, TPointF{24, 10}}) Disc(C, p.X, p.Y, 1.8f);
}
void Spot(TCanvas& C) {
    // A light on its yoke throwing a cone.
    Circle(C, 11, 11, 5);
    // Filled at less than half opacity, so that the cone reads as light and not as a solid part.
    C.FillPolygon({{14, 14}, {8, 15}, {20, 30}, {30, 22}}, 0.45f);
    Line(C, 11, 16, 11, 20);
}
void Plug(TCanvas& C) {
    Box(C, 10, 12, 24, 22);
    Line(C, 14, 6, 14, 12);
    Line(C, 20, 6, 20, 12);
    Line(C, 17, 22, 17, 29);
}
void Devices(TCanvas& C) {
    Box(C, 5, 9, 29, 25);
    Circle(C, 12, 17, 3.5f);
    Line(C, 19, 14, 26, 14);
    Line(C, 19, 20, 26, 20);
}
void Grid(TCanvas& C) {
    Box(C, 5, 7, 29, 27);
    Line(C, 5, 14, 29, 14);
    Line(C, 5, 21, 29, 21);
    Line(C, 13, 7, 13, 27);
    Line(C, 21, 7, 21, 27);
}
void Headphones(TCanvas& C) {
    // The band is the upper half of a circle, from (7, 19) to (27, 19), and ends inside the two
    // ear pads, which begin at y = 18.
    Arc(C, 17, 19, 10, 180, 180);
    Block(C, 5, 18, 10, 27);
    Block(C, 24, 18, 29, 27);
}
void Cap(TCanvas& C) {
    C.FillPolygon({{4, 13}, {17, 7}, {30, 13}, {17, 19}}, 1);
    Poly(C, {{10, 16}, {10, 23}, {17, 26}, {24, 23}, {24, 16}});
    Line(C, 28, 13, 28, 22);
}
void Gear(TCanvas& C) {
    Circle(C, 17, 17, 7);
    Circle(C, 17, 17, 2.5f);
    // Eight teeth, 45 degrees apart, from radius 8 to 11, just outside the body's circle of radius
    // 7. Tooth 0 runs from (25, 17) to (28, 17).
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * float(M_PI) / 4;
        Line(C, 17 + 8 * std::cos(a), 17 + 8 * std::sin(a), 17 + 11 * std::cos(a), 17 + 11 * std::sin(a));
    }
}
void Code(TCanvas& C) {
    Poly(C, {{12, 10}, {6, 17}, {12, 24}});
    Poly(C, {{22, 10}, {28, 17}, {22, 24}});
    Line(C, 19, 8, 15, 26);
}
// The same drawing as Code; in the browser the two kinds differ by their entry's colour alone.
void Function(TCanvas& C) {
    Code(C);
}
void Subpatch(TCanvas& C) {
    Box(C, 5, 6, 29, 28);
    Box(C, 10, 11, 24, 23, 1);
    Disc(C, 10, 17, 2);
    Disc(C, 24, 17, 2);
}
void Bank(TCanvas& C) {
    // Boxes 6 wide at a pitch of 7, which leaves a gap of 1: 7 to 13, 14 to 20, 21 to 27.
    for (float x : {7.f, 14.f, 21.f}) Box(C, x, 8, x + 6, 26, 1);
    Line(C, 5, 28, 29, 28);
}
void Playlist(TCanvas& C) {
    Lines(C);
    // Laid over the right end of the third row, so it has to come after Lines.
    C.FillPolygon({{23, 21}, {30, 25}, {23, 29}}, 1);
}
void Workspace(TCanvas& C) {
    Box(C, 4, 7, 30, 27);
    for (float x : {7.f, 15.f, 23.f}) Box(C, x, 10, x + 5, 24, 1);
}
void DevicesSet(TCanvas& C) {
    Box(C, 8, 5, 28, 17);
    Box(C, 5, 13, 25, 27);
    Circle(C, 11, 20, 2.5f);
}

// --- command-column icons

void Copy(TCanvas& C) {
    Box(C, 8, 6, 22, 22);
    Box(C, 13, 12, 27, 28);
}
void Cut(TCanvas& C) {
    Circle(C, 11, 24, 4);
    Circle(C, 23, 24, 4);
    Line(C, 13, 21, 23, 6);
    Line(C, 21, 21, 11, 6);
}
void Paste(TCanvas& C) {
    Box(C, 8, 8, 26, 29);
    Block(C, 13, 5, 21, 10, 1);
    Line(C, 12, 16, 22, 16);
    Line(C, 12, 21, 22, 21);
}
void Delete(TCanvas& C) {
    Line(C, 9, 9, 25, 25);
    Line(C, 25, 9, 9, 25);
}
void Clear(TCanvas& C) {
    // An eraser.
    Poly(C, {{6, 22}, {18, 8}, {28, 16}, {18, 28}, {11, 28}, {6, 22}});
    Line(C, 12, 15, 22, 24);
    Line(C, 18, 29, 30, 29);
}
void Duplicate(TCanvas& C) {
    Box(C, 6, 6, 20, 20);
    Box(C, 14, 14, 28, 28);
    Line(C, 21, 18, 21, 24);
    Line(C, 18, 21, 24, 21);
}
void Find(TCanvas& C) {
    Circle(C, 14, 14, 7);
    Line(C, 19, 19, 28, 28);
}
void Lock(TCanvas& C) {
    Box(C, 8, 15, 26, 29);
    Arc(C, 17, 15, 6, 180, 180);
    Disc(C, 17, 22, 2);
}
void Open(TCanvas& C) {
    Folder(C, true);
}
void Randomize(TCanvas& C) {
    Box(C, 7, 7, 27, 27, 4);
    for (TPointF p : {TPointF{12, 12}, TPointF{22, 12}, TPointF{17, 17}, TPointF{12, 22}, TPointF{22, 22}})
        Disc(C, p.X, p.Y, 2);
}
void Undo(TCanvas& C) {
    Poly(C, {{10, 13}, {22, 13}});
    // The bend starts at the end of the upper line (22, 13), passes on the right and ends at (22,
    // 25), where the lower line takes over.
    Arc(C, 22, 19, 6, -90, 180);
    Line(C, 22, 25, 12, 25);
    Tri(C, {5, 13}, {12, 8}, {12, 18});
}
// Undo mirrored at the middle of the box: x becomes 34 - x, so the arrow's tip at 5 moves to 29.
// The negative sweep lets the bend pass on the left. A change to one of the two belongs in the
// other as well.
void Redo(TCanvas& C) {
    Poly(C, {{24, 13}, {12, 13}});
    Arc(C, 12, 19, 6, 270, -180);
    Line(C, 12, 25, 22, 25);
    Tri(C, {29, 13}, {22, 8}, {22, 18});
}
void Reload(TCanvas& C) {
    // Starts at about (21.5, 9.2), under the arrow head, and leaves a gap of 60 degrees at the
    // top.
    Arc(C, 17, 17, 9, -60, 300);
    Tri(C, {22, 4}, {28, 11}, {20, 12});
}
void Reset(TCanvas& C) {
    // The gap of 60 degrees is on the left here, and the arrow head sits on the arc's start at
    // about (8.5, 14.9).
    Arc(C, 17, 18, 9, 200, 300);
    Tri(C, {4, 12}, {12, 12}, {8, 19});
    Disc(C, 17, 18, 2);
}
void SaveDisk(TCanvas& C) {
    Poly(C, {{6, 6}, {24, 6}, {28, 10}, {28, 28}, {6, 28}, {6, 6}});
    Box(C, 11, 6, 22, 13, 0);
    Box(C, 10, 19, 24, 28, 0);
}

// --- start-page tiles: a card with a large sign

void Card(TCanvas& C) {
    // The frame is thinner than the sign. The 1.6 set afterwards stays on the canvas for what the
    // caller draws next, so a tile calls Card first.
    C.Stroke.Thickness = 1.2f;
    Box(C, 2, 2, 32, 32, 3);
    C.Stroke.Thickness = 1.6f;
}
void NewBig(TCanvas& C) {
    Card(C);
    Line(C, 17, 10, 17, 24);
    Line(C, 10, 17, 24, 17);
}
void OpenBig(TCanvas& C) {
    Card(C);
    // The innermost scaling applies first, then the shift, then the matrix that Paint set;
    // assigning without C.Matrix() would lose the scaling to the picture's size. The folder's x
    // range 5 to 32 becomes 8.5 to 27.4 and its y range 10 to 27 becomes 12 to 23.9, inside the
    // card. The matrix is not put back, so this has to stay the last drawing and come after Card.
    C.SetMatrix(TMatrix::Scaling(0.7f, 0.7f) * TMatrix::Translation(5, 5) * C.Matrix());
    Folder(C, true);
}
void ManualBig(TCanvas& C) {
    Card(C);
    Poly(C, {{17, 11}, {17, 25}});
    // Starts and ends at the top of the spine and passes its foot halfway, so that one line
    // outlines both pages.
    Poly(C, {{17, 11}, {9, 9}, {9, 23}, {17, 25}, {25, 23}, {25, 9}, {17, 11}});
}
void VideosBig(TCanvas& C) {
    Card(C);
    Box(C, 8, 10, 26, 24, 2);
    C.FillPolygon({{15, 13}, {21, 17}, {15, 21}}, 1);
}
void ForumBig(TCanvas& C) {
    Card(C);
    Box(C, 7, 9, 21, 19, 3);
    // The speech bubble's tail, hanging from its lower edge at y = 19.
    Tri(C, {10, 19}, {14, 19}, {10, 23});
    Box(C, 15, 15, 27, 24, 3);
}
void DownloadBig(TCanvas& C) {
    Card(C);
    Line(C, 17, 8, 17, 20);
    Tri(C, {11, 17}, {23, 17}, {17, 24});
    Line(C, 9, 26, 25, 26);
}
void AddonsBig(TCanvas& C) {
    Card(C);
    // A puzzle piece.
    Box(C, 9, 12, 23, 26, 1);
    Circle(C, 16, 10, 3);
    Circle(C, 25, 19, 3);
}
void DefaultTemplate(TCanvas& C) {
    Card(C);
    C.Stroke.Dash = TStrokeDash::Dash;
    Box(C, 7, 8, 27, 26, 1);
    // Back to solid before the next stroke, or the header line would be dashed too.
    C.Stroke.Dash = TStrokeDash::Solid;
    Line(C, 7, 13, 27, 13);
}

// --- tool bar extras

void Axis(TCanvas& C) {
    Line(C, 8, 27, 8, 7);
    Line(C, 8, 27, 28, 27);
    // The arrow heads reach 3 beyond the ends of the axes, so the thick round line ends stay
    // hidden beneath them.
    Tri(C, {8, 4}, {5, 10}, {11, 10});
    Tri(C, {31, 27}, {25, 24}, {25, 30});
}
void Group(TCanvas& C) {
    C.Stroke.Dash = TStrokeDash::Dash;
    Box(C, 4, 4, 30, 30, 3);
    C.Stroke.Dash = TStrokeDash::Solid;
    Block(C, 9, 9, 16, 16, 1);
    Block(C, 18, 18, 25, 25, 1);
}
void Info(TCanvas& C) {
    Circle(C, 17, 17, 11);
    Line(C, 17, 15, 17, 24);
    Disc(C, 17, 10.5f, 1.6f);
}
void Dice(TCanvas& C) {
    Randomize(C);
}
void Collapse(TCanvas& C) {
    Poly(C, {{10, 20}, {17, 13}, {24, 20}});
}
void ModuleInGrid(TCanvas& C) {
    Module(C);
    // The grid keeps to x 13 to 21, clear of the module's ports on its left and right edges.
    Line(C, 13, 13, 21, 13);
    Line(C, 13, 17, 21, 17);
    Line(C, 13, 21, 21, 21);
    Line(C, 17, 8, 17, 26);
}

// The splash picture: a small wired patch of three modules.
void Splash(TCanvas& C) {
    // Thinner than Paint's 2, since the splash picture is far larger than an icon and the line
    // width is given in drawing box units.
    C.Stroke.Thickness = 0.8f;
    for (TPointF p : {TPointF{3, 13}, TPointF{14, 5}, TPointF{14, 21}, TPointF{25, 13}}) Box(C, p.X, p.Y, p.X + 6, p.Y + 8, 1);
    // Cables from the middle of one box's right edge to the middle of another's left edge: the box
    // at (3, 13) is 6 by 8, so its cables start at (9, 17). Moving a box means changing the pairs
    // that touch it. The lambda copies a and b by name because a plain capture of structured
    // bindings is not allowed before C++20.
    for (auto [a, b] : {std::pair<TPointF, TPointF>{{9, 17}, {14, 9}}, {{9, 17}, {14, 25}}, {{20, 9}, {25, 17}},
                        {{20, 25}, {25, 17}}})
        C.DrawPath(
            [a = a, b = b] {
                TPathData p;
                p.MoveTo(a);
                // Both control points sit halfway across at the height of their own end, which
                // bends the cable into an S. From (9, 17) to (14, 9) they are (11.5, 17) and
                // (11.5, 9).
                p.CurveTo({(a.X + b.X) / 2, a.Y}, {(a.X + b.X) / 2, b.Y}, b);
                return p;
            }(),
            1);
}

// The pixel mapper's fill orders: the first direction runs along a line of
// pixels, the second steps from line to line; "-B" goes back and forth.
TPaint FillOrder(const std::string& AFirst, const std::string& ASecond, bool ASnake) {
    // Captured by value: the drawing runs long after the arguments are gone, from the table in
    // Entries.
    return [=](TCanvas& C) {
        // Any other word counts as vertical and forward, without an error.
        const bool horizontal = AFirst == "Left-Right" || AFirst == "Right-Left";
        const bool reverse = AFirst == "Right-Left" || AFirst == "Bottom-Top";
        const bool stepBack = ASecond == "Right-Left" || ASecond == "Bottom-Top";
        const int lines = 4;
        std::vector<TPointF> pts;
        for (int l = 0; l < lines; ++l) {
            // Picks the line's place, not its direction: stepping back visits 3, 2, 1, 0, and so
            // starts with the bottom or rightmost line.
            const int k = stepBack ? lines - 1 - l : l;
            // Lines lie at 8, 14, 20 and 26, across the direction in which they run.
            float c = 8 + float(k) * 6;
            bool rev = reverse != (ASnake && (l % 2 == 1));
            float s = rev ? 27 : 7, e = rev ? 7 : 27;
            if (horizontal) {
                pts.push_back({s, c});
                pts.push_back({e, c});
            } else {
                pts.push_back({c, s});
                pts.push_back({c, e});
            }
        }
        TPathData p;
        p.MoveTo(pts[0]);
        for (size_t i = 1; i < pts.size(); ++i) {
            // Points come in pairs, start and end, so an even index starts a new line. When going
            // back and forth, that start lies on the same side as the previous end, and the LineTo
            // below draws the short step of 6 between them.
            if (!ASnake && i % 2 == 0) {
                // The jump back to the next line's start is not drawn.
                p.MoveTo(pts[i]);
                continue;
            }
            p.LineTo(pts[i]);
        }
        C.DrawPath(p, 1);
        // The dot marks the first pixel, the arrow head at the other end the last.
        Disc(C, pts[0].X, pts[0].Y, 2.5f);
        const TPointF a = pts[pts.size() - 2], b = pts.back();
        // A line is 20 long (7 to 27), so dividing by 20 gives its direction, made 5 long here.
        // Changing those ends means changing the 20.
        const float dx = (b.X - a.X) / 20 * 5, dy = (b.Y - a.Y) / 20 * 5;
        // The tip lies 3 beyond the line's end, the base 5 behind it and 3.5 to either side,
        // turned by swapping dx and dy. For a last line ending at (27, 26) and running right, that
        // is (30, 26), (22, 29.5) and (22, 22.5).
        Tri(C, {b.X + dx * 0.6f, b.Y + dy * 0.6f}, {b.X - dx - dy * 0.7f, b.Y - dy + dx * 0.7f},
            {b.X - dx + dy * 0.7f, b.Y - dy - dx * 0.7f});
    };
}

// --- fixtures, as seen from the front: the colours they make shown as lenses

std::function<void(TCanvas&)> Par(std::vector<TAlphaColor> ALeds) {
    // Keeps its own copy of the colours for the time of drawing. The list must hold at least one:
    // the modulo and ALeds[0] below rely on it.
    return [ALeds](TCanvas& C) {
        Circle(C, 17, 17, 13);
        Line(C, 17, 30, 17, 33);
        // The lenses round the can, one colour after another.
        const size_t n = ALeds.size();
        for (size_t i = 0; i < 7; ++i) {
            const float a = float(i) * 2 * float(M_PI) / 7;
            // With three colours the seven lenses run red, green, blue, red, green, blue, red; the
            // centre takes the first colour again. Only the fill changes, so the can's outline
            // stays in the entry's colour.
            C.Fill.Color = ALeds[i % n];
            Disc(C, 17 + 7.5f * std::cos(a), 17 + 7.5f * std::sin(a), 2.6f);
        }
        C.Fill.Color = ALeds[0];
        Disc(C, 17, 17, 2.6f);
    };
}
void Dimmer(TCanvas& C) {
    // A lamp in its housing, the filament lit.
    Circle(C, 17, 15, 9);
    Box(C, 13, 24, 21, 29, 1);
    C.Fill.Color = 0xFFFFC860;
    Disc(C, 17, 15, 5);
}
void Strobe(TCanvas& C) {
    Box(C, 4, 9, 30, 25, 2);
    C.Fill.Color = 0xFFFFFFFF;
    C.FillPolygon({{19, 11}, {12, 18}, {17, 18}, {14, 24}, {22, 16}, {17, 16}}, 1);
}
void LedBar(TCanvas& C) {
    Box(C, 2, 13, 32, 21, 2);
    const TAlphaColor leds[] = {0xFFFF4040, 0xFF40E060, 0xFF4080FF};
    for (int i = 0; i < 8; ++i) {
        C.Fill.Color = leds[i % 3];
        // The last lens is centred at 5.5 + 7 * 3.3 = 28.6, which keeps it inside the housing's
        // right edge at 32.
        Disc(C, 5.5f + float(i) * 3.3f, 17, 1.3f);
    }
}
void MovingHead(TCanvas& C) {
    // Base, yoke and the tilted head with its beam.
    Box(C, 9, 27, 25, 31, 1);
    Poly(C, {{10, 27}, {10, 12}, {24, 12}, {24, 27}});
    Circle(C, 17, 14, 6);
    C.Fill.Color = 0xFFFFFFFF;
    Disc(C, 17, 14, 2.5f);
    // Narrow at the head and wide at the top edge, drawn faintly over the head's outline.
    C.FillPolygon({{13, 9}, {21, 9}, {26, 1}, {8, 1}}, 0.35f);
}

// W and H are in pixels. Color becomes both stroke and fill before Paint runs, and Paint draws in
// the 34 x 34 box whatever the size.
struct TEntry {
    int32_t W, H;
    TAlphaColor Color;
    TPaint Paint;
};

constexpr TAlphaColor White = 0xFFFFFFFF;
// Alpha comes first, then red, green and blue; without the leading FF a colour would be
// transparent.
constexpr TAlphaColor Red = 0xFFFF4040, Green = 0xFF40E060, Blue = 0xFF4080FF;
constexpr int32_t Ico = 20, Cm = 24, Big = 96, Tool = 34, Fix = 64;

// Built once, on the first call, and kept until the program ends, so references into it stay
// valid. The key is the file name under the images folder, with extension and subfolder. Of two
// entries with the same key in the list below, the map keeps the first and drops the other
// silently.
const std::map<std::string, TEntry>& Entries() {
    static const std::map<std::string, TEntry> entries = [] {
        std::map<std::string, TEntry> m = {
            // list items, one colour each so that kinds tell apart in the browser
            {"bank ico.png", {Ico, Ico, 0xFF60B060, Bank}},
            {"control ico.png", {Ico, Ico, 0xFFE0C040, Knob}},
            {"curve ico.png", {Ico, Ico, 0xFF60C0E0, CurvePoints}},
            {"device ico.png", {Ico, Ico, 0xFFA0A0A0, Devices}},
            {"devices set ico.png", {Ico, Ico, 0xFF909090, DevicesSet}},
            {"file ico.png", {Ico, Ico, 0xFFC8C8C8, Page}},
            {"fixture ico.png", {Ico, Ico, 0xFFF08040, Spot}},
            {"folder ico.png", {Ico, Ico, 0xFFE8C060, [](TCanvas& C) { Folder(C, false); }}},
            {"folder expanded ico.png", {Ico, Ico, 0xFFF0D080, [](TCanvas& C) { Folder(C, true); }}},
            {"grid ico.png", {Ico, Ico, 0xFF8080E0, Grid}},
            {"list ico.png", {Ico, Ico, 0xFFB0B0B0, Lines}},
            {"midi ico.png", {Ico, Ico, 0xFFE0A030, Note}},
            {"module ico.png", {Ico, Ico, 0xFF70B0E0, Module}},
            {"module in grid.png", {Ico, Ico, 0xFF40C8C8, ModuleInGrid}},
            {"patch ico.png", {Ico, Ico, 0xFF6AA0E0, Patch}},
            {"playlist ico.png", {Ico, Ico, 0xFFD0B060, Playlist}},
            {"preset ico.png", {Ico, Ico, 0xFFD0A0E0, PresetSlots}},
            {"plugin ico.png", {Ico, Ico, 0xFF9898F0, Plug}},
            {"prelisten ico.png", {Ico, Ico, 0xFF50D090, Headphones}},
            {"procedure ico.png", {Ico, Ico, 0xFFC080C0, Function}},
            {"rack ico.png", {Ico, Ico, 0xFF70A0C0, Rack}},
            {"script ico.png", {Ico, Ico, 0xFFB88CE0, Code}},
            {"subpatch ico.png", {Ico, Ico, 0xFF6A9AD0, Subpatch}},
            {"tuto ico.png", {Ico, Ico, 0xFF50B0F0, Cap}},
            {"user ico.png", {Ico, Ico, 0xFFE07070, Person}},
            {"video ico.png", {Ico, Ico, 0xFFE060A0, Camera}},
            {"wave ico.png", {Ico, Ico, 0xFF50D090, Wave}},
            {"wkp ico.png", {Ico, Ico, 0xFF5090E0, Workspace}},
            // command column
            {"cm-blank.png", {Cm, Cm, White, [](TCanvas&) {}}},
            {"cm-clear.png", {Cm, Cm, White, Clear}},
            {"cm-copy.png", {Cm, Cm, White, Copy}},
            {"cm-cut.png", {Cm, Cm, White, Cut}},
            {"cm-delete.png", {Cm, Cm, White, Delete}},
            {"cm-duplicate.png", {Cm, Cm, White, Duplicate}},
            {"cm-find.png", {Cm, Cm, White, Find}},
            {"cm-lock.png", {Cm, Cm, White, Lock}},
            {"cm-open.png", {Cm, Cm, White, Open}},
            {"cm-paste.png", {Cm, Cm, White, Paste}},
            {"cm-randomize.png", {Cm, Cm, White, Randomize}},
            {"cm-redo.png", {Cm, Cm, White, Redo}},
            {"cm-reload.png", {Cm, Cm, White, Reload}},
            {"cm-reset.png", {Cm, Cm, White, Reset}},
            {"cm-save.png", {Cm, Cm, White, SaveDisk}},
            {"cm-undo.png", {Cm, Cm, White, Undo}},
            // start page
            {"new big.png", {Big, Big, White, NewBig}},
            {"open big.png", {Big, Big, White, OpenBig}},
            {"manual big.png", {Big, Big, White, ManualBig}},
            {"youtube.png", {Big, Big, White, VideosBig}},
            {"forum big.png", {Big, Big, White, ForumBig}},
            {"download big.png", {Big, Big, White, DownloadBig}},
            {"addons big.png", {Big, Big, White, AddonsBig}},
            {"default template.png", {160, 100, 0xFFB0B0B0, DefaultTemplate}},
            // At the progress window's size (and twice it): shown as it is,
            // the picture is never scaled on its way there.
            {"progressbar.png", {SplashWidth, SplashHeight, 0xFF70B0E0, Splash}},
            {"progressbarhidef.png", {2 * SplashWidth, 2 * SplashHeight, 0xFF70B0E0, Splash}},
            // tool bars and panels
            {"toolbar axis.png", {Tool, Tool, White, Axis}},
            {"toolbar group.png", {Tool, Tool, White, Group}},
            {"toolbar info.png", {Tool, Tool, White, Info}},
            {"toolbar list.png", {Tool, Tool, White, Lines}},
            {"toolbar lock.png", {Tool, Tool, White, Lock}},
            {"toolbar lock on.png", {Tool, Tool, 0xFFFFB000, Lock}},
            {"toolbar random.png", {Tool, Tool, White, Dice}},
            {"toolbar reset.png", {Tool, Tool, White, Reset}},
            {"toolbar setup.png", {Tool, Tool, White, Gear}},
            {"comment collapse.png", {16, 16, White, Collapse}},
            // the shipped fixtures, by their files' names
            {"Fixtures/Dimmer.png", {Fix, Fix, 0xFFC8C8C8, Dimmer}},
            {"Fixtures/RGB Par 3ch.png", {Fix, Fix, 0xFFC8C8C8, Par({Red, Green, Blue})}},
            {"Fixtures/RGB Par 5ch.png", {Fix, Fix, 0xFFC8C8C8, Par({Red, Green, Blue})}},
            {"Fixtures/RGBW Par.png", {Fix, Fix, 0xFFC8C8C8, Par({Red, Green, Blue, White})}},
            {"Fixtures/RGBWA UV Par.png",
             {Fix, Fix, 0xFFC8C8C8, Par({Red, Green, Blue, White, 0xFFFFB030, 0xFF9050FF})}},
            {"Fixtures/Strobe.png", {Fix, Fix, 0xFFC8C8C8, Strobe}},
            {"Fixtures/LED Bar 8 Pixels.png", {Fix, Fix, 0xFFC8C8C8, LedBar}},
            {"Fixtures/Moving Head.png", {Fix, Fix, 0xFFC8C8C8, MovingHead}},
        };
        // Adds the fill orders under names such as "Left-Right-Top-Bottom.png" and, going back and
        // forth, "Left-Right-Top-Bottom-B.png".
        for (const char* first : {"Left-Right", "Right-Left", "Top-Bottom", "Bottom-Top"})
            for (const char* second : {"Left-Right", "Right-Left", "Top-Bottom", "Bottom-Top"}) {
                const std::string a = first, b = second;
                const bool ha = a == "Left-Right" || a == "Right-Left";
                const bool hb = b == "Left-Right" || b == "Right-Left";
                // Lines and steps must run along different axes. This drops 8 of the 16 pairs,
                // equal and opposite directions alike, and leaves 8 orders, or 16 pictures with
                // the back-and-forth ones.
                if (ha == hb) continue;
                for (bool snake : {false, true})
                    m[a + "-" + b + (snake ? "-B" : "") + ".png"] = {48, 48, White, FillOrder(a, b, snake)};
            }
        return m;
    }();
    return entries;
}

// The caller owns the bitmap. When the scene cannot be begun, the result is still a bitmap, but an
// empty, transparent one.
TuBitMap* Paint(const TEntry& E) {
    auto* b = new TuBitMap(E.W, E.H);
    b->Clear(0);
    TCanvas& c = b->Canvas();
    if (c.BeginScene()) {
        // Sets the whole starting state, so that the drawings need to name only what they change.
        c.Stroke.Kind = TBrushKind::Solid;
        c.Stroke.Color = E.Color;
        c.Stroke.Thickness = 2;
        c.Stroke.Cap = TStrokeCap::Round;
        c.Stroke.Join = TStrokeJoin::Round;
        c.Fill.Kind = TBrushKind::Solid;
        c.Fill.Color = E.Color;
        // The drawing box centred in the picture, scaled to its smaller side.
        const float s = float(std::min(E.W, E.H)) / U;
        c.SetMatrix(TMatrix::Scaling(s, s) *
                    TMatrix::Translation((float(E.W) - U * s) / 2, (float(E.H) - U * s) / 2));
        E.Paint(c);
        c.EndScene();
    }
    return b;
}

} // namespace

// Built once, in name order for the table here, with the tool-bar icons after it.
// WriteProgramPictures goes through this list, so a new entry in Entries is written without
// further work.
const std::vector<TProgramPicture>& ProgramPictures() {
    static const std::vector<TProgramPicture> all = [] {
        std::vector<TProgramPicture> v;
        for (const auto& [name, e] : Entries())
            v.push_back({name, e.W, e.H});
        for (const std::string& n : MainFormIconNames())
            v.push_back({n, MainIconSize, MainIconSize});
        return v;
    }();
    return all;
}

// The name must match exactly, letter case and ".png" included. The table here goes before the
// tool-bar icons, should both know a name. The caller owns the result.
TuBitMap* DrawProgramPicture(const std::string& AName) {
    auto it = Entries().find(AName);
    if (it != Entries().end()) return Paint(it->second);
    return DrawMainFormIcon(AName);
}

int32_t WriteProgramPictures(const std::string& AFolder) {
    std::error_code ec;
    std::filesystem::create_directories(AFolder, ec);
    // Asks for the folder itself instead of reading ec, so one that already exists is fine.
    if (!std::filesystem::is_directory(AFolder)) return -1;
    int32_t written = 0;
    for (const TProgramPicture& p : ProgramPictures()) {
        // Names such as "Fixtures/Dimmer.png" need their subfolder made before the file can be
        // saved.
        std::filesystem::create_directories(std::filesystem::path(AFolder + "/" + p.Name).parent_path(), ec);
        std::unique_ptr<TuBitMap> b(DrawProgramPicture(p.Name));
        // A picture that cannot be drawn or saved is skipped and not counted, so a result below
        // the size of ProgramPictures() means that some are missing.
        if (b && b->SaveToFile(AFolder + "/" + p.Name)) ++written;
    }
    return written;
}

} // namespace tarvo
