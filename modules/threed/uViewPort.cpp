/*
 * Keeps a 3-D scene as plain data and draws it on request. UpdateAllSources copies the points,
 * sizes and colours from the inlet events under the patch lock and lays out objects, axes,
 * captions and disk from them; Render turns that state into a scene description and hands it to
 * the renderer. The setters store a value and then only ask for a repaint, or lay everything out
 * again when sizes or places depend on it. Attached clients add their own batches and are told
 * when the zoom or the view size changes.
 */
#include "modules/threed/uViewPort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "engine/modules/uModuleEditGuard.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiCanvas.h"

namespace tarvo {

namespace {

// A shorter array repeats: with two values, objects 0 to 4 take values 0, 1, 0, 1, 0. A missing or
// empty event gives 0, so a set without sizes shows nothing.
float At(const TEVT* E, int32_t i) {
    return E && E->Flen > 0 ? E->Pvalue[i % E->Flen] : 0.0f;
}

// Same repetition as At, but on the raw cell, because a colour is a bit pattern and not a number.
// Without colours the result is 0, whose alpha is 0 too.
uint32_t ColorAt(const TEVT* E, int32_t i) {
    return E && E->Flen > 0 ? E->RawCell(i % E->Flen) : 0u;
}

TScene3DShape ShapeOf(int32_t AMeshType) {
    return AMeshType == 1   ? TScene3DShape::RoundCube
           : AMeshType == 2 ? TScene3DShape::WireCube
                            : TScene3DShape::Sphere;
}

constexpr float RadToDeg = 57.29577951308232f;

} // namespace

TViewPort3DPanel::TViewPort3DPanel(TuModule* AOwner) : FOwner(AOwner) {
    // The axes along X, the depth axis and the vertical axis, each from the origin.
    Axis[0].Color = 0xFFFF0000u;
    // A cylinder's length lies along its Y size, so the first axis is turned about Z to lie along
    // X, the second about X to lie along Z, and the third stays upright.
    Axis[0].RotDegrees[2] = 270;
    Axis[1].Color = 0xFF00FF00u;
    Axis[1].RotDegrees[0] = 90;
    Axis[2].Color = 0xFF0000FFu;
    Disk.Size[1] = 0.001f;
    // These setters are harmless this early: no repaint handler or position event is set yet, so
    // they store their values and little else happens.
    SetGridDivision(0.02f);
    SetDiskColor(0x10101010u);
    SetDiskSize(2);
    SetCaptionsSize(0.5f);
    SetCaptionsColor(0xFFFFFFFFu);
    FZoomScale = 0.15f;
    FViewSize = 25;
    FSceneColor = 0xFF555555u;
    resetView();
    UpdateAll();
}

TViewPort3DPanel::~TViewPort3DPanel() {
    // Goes through a copy, because a client may detach itself while it is being told.
    for (TViewPort3DClient* c : std::vector<TViewPort3DClient*>(FClients))
        c->ViewportGone(*this);
}

// Centres the 0..1 cube on the origin and swaps the last two coordinates, as the input's Z is
// height and the scene's second coordinate is up. With view size 25 and zoom 0.15, F is 3.75 and
// the point (1, 0.5, 0) lands at (1.875, -1.875, 0).
void TViewPort3DPanel::ScenePosition(float X, float Y, float Z, float (&Out)[3]) const {
    const float F = FViewSize * FZoomScale;
    Out[0] = (X - 0.5f) * F;
    Out[1] = (Z - 0.5f) * F;
    Out[2] = (Y - 0.5f) * F;
}

void TViewPort3DPanel::Repaint() {
    if (OnRepaint) OnRepaint();
}

void TViewPort3DPanel::UpdateAllSources(int32_t s) {
    if (s < 1 || s > 2) return;
    const int32_t k0 = s - 1;
    if (!SourcesPositions[k0]) return;
    // The engine writes these events: copy what the objects need under the patch lock.
    std::vector<float> xyz, sizes;
    std::vector<uint32_t> colors;
    std::vector<int32_t> index;
    {
        // Held for the copying only; the inner block ends before the layout and the repaint, so
        // the engine isn't kept waiting for them.
        TModuleEditGuard guard(FOwner);
        const TEVT* P = SourcesPositions[k0];
        const int32_t n = std::max(P->Flen, 0) / 3;
        for (int32_t i = 0; i < n; ++i) {
            const float z = FZoomScale * At(SourcesSize[k0], i);
            // Written this way round so that NaN is skipped along with zero and negative sizes.
            if (!(z > 0)) continue;
            // Counts the visible objects, not the points. The warning is given once in the life of
            // the scene, or every update would repeat it.
            if (index.size() >= MaxScene3DInstances) {
                if (!FTracedExcess)
                    TraceWarning("3D Viewer: only the first " + std::to_string(MaxScene3DInstances) +
                                 " objects of a set are shown");
                FTracedExcess = true;
                break;
            }
            index.push_back(i);
            xyz.insert(xyz.end(), {P->Pvalue[3 * i], P->Pvalue[3 * i + 1], P->Pvalue[3 * i + 2]});
            sizes.push_back(z);
            // Looked up by the point's own number i, so a point keeps its colour when points
            // before it are skipped.
            colors.push_back(ColorAt(SourcesColor[k0], i));
        }
    }
    const size_t V = index.size();
    std::vector<TObject>& objs = Sources[k0];
    // New objects take the set's texture; the others keep theirs.
    while (objs.size() < V) {
        TObject o;
        o.Texture = bitmapTexture[k0];
        objs.push_back(std::move(o));
    }
    objs.resize(V);

    for (int32_t a = 0; a < 3; ++a) {
        TScene3DInstance& ax = Axis[a];
        // With zoom 0.15 and axis size 4 the length is 0.6. The centre is moved by half of it, so
        // that the axis starts at the origin.
        const float L = FZoomScale * FAxisSize;
        ax.Size[0] = ax.Size[2] = 0.04f;
        ax.Size[1] = L;
        std::fill_n(ax.Pos, 3, 0.0f);
        if (a == 0) ax.Pos[0] = L / 2;
        if (a == 1) ax.Pos[2] = FInverseYAxis ? -L / 2 : L / 2;
        if (a == 2) ax.Pos[1] = L / 2;
    }
    AxisVisible = FShowAxis;

    const float h = FViewSize * FCaptionSize * FZoomScale;
    for (size_t k = 0; k < V; ++k) {
        TScene3DInstance& it = objs[k].I;
        ScenePosition(xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2], it.Pos);
        std::fill_n(it.Size, 3, sizes[k]);
        // Cubes are turned about the vertical axis according to their direction from the centre:
        // one at x = 0, z = 1 gets -90 degrees. Spheres stay at 0.
        it.RotDegrees[1] = orientedToCenter[k0] ? -std::atan2(it.Pos[2], it.Pos[0]) * RadToDeg : 0;
        it.Color = colors[k];
        // Captions go by the number of the shown object: with sizes 1, 0, 1 the second caption
        // stands at the third point.
        if (k < Captions[k0].size()) {
            TCaption& c = Captions[k0][k];
            std::copy_n(it.Pos, 3, c.Pos);
            // Half the object plus half the caption, so the text's lower edge meets the object's
            // top.
            c.Pos[1] += (h + sizes[k]) / 2;
            c.Height = h;
            // Turned with the camera about the vertical axis, so the text faces it.
            c.RotY = Camera.OuterRotY;
        }
    }
    --needRebuildText;
    const float d = FViewSize * FDiskSize * FZoomScale;
    Disk.Size[0] = Disk.Size[2] = d;
    Repaint();
}

// Objects already there get the picture here; those added later take it from bitmapTexture in
// UpdateAllSources.
void TViewPort3DPanel::UpdateTextures(int32_t s, std::shared_ptr<const TScene3DTexture> ABitMap) {
    if (s < 1 || s > 2) return;
    bitmapTexture[s - 1] = ABitMap;
    if (ABitMap)
        for (TObject& o : Sources[s - 1])
            o.Texture = ABitMap;
    Repaint();
}

void TViewPort3DPanel::UpdateCaptions(int32_t s, const std::string& ACommaText) {
    if (s < 1 || s > 2) return;
    const int32_t k0 = s - 1;
    try {
        std::vector<std::string> strings = SplitCommaText(ACommaText, true);
        // The smaller number wins: three texts for two objects give two captions. Hidden captions
        // count as none.
        const size_t count = FShowCaptions ? std::min(Sources[k0].size(), strings.size()) : 0;
        Captions[k0].resize(count);
        strings.resize(count);
        CaptionsStrings[k0] = strings;
        for (size_t j = 0; j < count; ++j)
            Captions[k0][j].Text = strings[j];
        needRebuildText = 2;
        // The new captions have only their text so far; this call gives them place, height and
        // angle.
        UpdateAllSources(s);
    } catch (const std::exception& e) {
        TraceError("PROC:TViewPort3DPanel.UpdateCaptions/nERROR:" + std::string(e.what()), true);
    }
    Repaint();
}

void TViewPort3DPanel::UpdateAll() {
    UpdateAllSources(1);
    UpdateAllSources(2);
    Repaint();
}

// Leaves the zoom alone and asks for no repaint; the callers follow it with SetZoomScale or
// UpdateAll, which do.
void TViewPort3DPanel::resetView() {
    Camera.InnerRotX = 160;
    Camera.OuterRotY = 0;
    Camera.InnerPosX = 0;
    Camera.OuterPosZ = 0;
    RotAngle = {0, 0};
    Pos = {0, 0};
}

void TViewPort3DPanel::SetMeshType(int32_t s, int32_t AMeshType) {
    if (s < 1 || s > 2 || meshType[s - 1] == AMeshType) return;
    meshType[s - 1] = AMeshType;
    // Set before the rebuild below, which reads it for the angle of each object.
    orientedToCenter[s - 1] = AMeshType == 1 || AMeshType == 2;
    Sources[s - 1].clear();
    UpdateAllSources(s);
}

// Stores pointer plus camera, so that a move only has to subtract. Pressed at Y = 100 with an
// angle of 160 this keeps 170, and a move to Y = 150 gives 170 - 15 = 155. Both pairs are stored,
// because Shift is looked at only in the move.
void TViewPort3DPanel::Viewport3D1MouseDown(TMouseButton, TShiftState Shift, float X, float Y) {
    if (!(Shift & ssLeft)) return;
    RotAngle.X = 0.1f * Y + Camera.InnerRotX;
    RotAngle.Y = 0.1f * X + Camera.OuterRotY;
    Pos.X = 0.01f * X + Camera.InnerPosX;
    Pos.Y = 0.01f * Y + Camera.OuterPosZ;
}

void TViewPort3DPanel::Viewport3D1MouseMove(TShiftState Shift, float X, float Y) {
    if (!(Shift & ssLeft)) return;
    if (Shift & ssShift) {
        Camera.InnerPosX = Pos.X - 0.01f * X;
        Camera.OuterPosZ = Pos.Y - 0.01f * Y;
    } else {
        Camera.InnerRotX = RotAngle.X - 0.1f * Y;
        Camera.OuterRotY = RotAngle.Y - 0.1f * X;
    }
    // A repaint alone would not do: the captions take their angle from the camera during the
    // layout.
    UpdateAll();
}

// Only the sign of the delta counts. Each step changes the zoom by 2 percent, so about 35 steps
// double it; SetZoomScale keeps the limits.
void TViewPort3DPanel::Viewport3D1MouseWheel(TShiftState, int32_t WheelDelta) {
    SetZoomScale(WheelDelta > 0 ? FZoomScale * 1.02f : FZoomScale / 1.02f);
}

void TViewPort3DPanel::SetGridColor(TAlphaColor V) {
    FGridColor = V;
    Repaint();
}

// The setting times 100 is the distance between grid lines before the zoom: 0.02 gives 2 units.
void TViewPort3DPanel::SetGridDivision(float V) {
    FGridFrequency = 100 * V;
    UpdateAll();
}

void TViewPort3DPanel::SetSceneColor(TAlphaColor V) {
    FSceneColor = V;
    Repaint();
}

void TViewPort3DPanel::SetZoomScale(float V) {
    FZoomScale = std::clamp(V, 0.1f, 10.0f);
    needRebuildText = 2;
    // Clients place their own shapes, so they hear of the change before the repaint. The flag is
    // true for a zoom and false for a new view size; the list is copied in case a client detaches
    // meanwhile.
    for (TViewPort3DClient* c : std::vector<TViewPort3DClient*>(FClients))
        c->ViewportChanged(*this, true);
    UpdateAll();
}

void TViewPort3DPanel::SetviewSize(float V) {
    FViewSize = V;
    needRebuildText = 2;
    for (TViewPort3DClient* c : std::vector<TViewPort3DClient*>(FClients))
        c->ViewportChanged(*this, false);
    UpdateAll();
}

void TViewPort3DPanel::SetShowGrid(bool V) {
    FShowGrid = V;
    Repaint();
}

void TViewPort3DPanel::SetDiskColor(TAlphaColor V) {
    FDiskColor = V;
    Disk.Color = V;
    // The top byte is the alpha: 0x10 gives 16 / 255, about 0.06.
    Disk.Opacity = float(V >> 24) / 255.0f;
    Repaint();
}

void TViewPort3DPanel::SetDiskSize(float V) {
    FDiskSize = V;
    UpdateAll();
}

void TViewPort3DPanel::SetCaptionsSize(float V) {
    // Kept as a share of the view size: 0.5 becomes 0.05, and with view size 25 and zoom 0.15 a
    // caption is 0.1875 high.
    FCaptionSize = V / 10;
    needRebuildText = 2;
    UpdateAll();
}

void TViewPort3DPanel::SetShowCaptions(bool V) {
    FShowCaptions = V;
    needRebuildText = 2;
    UpdateAll();
}

void TViewPort3DPanel::SetCaptionsColor(TAlphaColor V) {
    FCaptionsColor = V;
    UpdateAll();
}

void TViewPort3DPanel::SetAxisSize(float V) {
    FAxisSize = V;
    UpdateAll();
}

void TViewPort3DPanel::SetShowAxis(bool V) {
    FShowAxis = V;
    UpdateAll();
}

void TViewPort3DPanel::SetInverseYAxis(bool V) {
    FInverseYAxis = V;
    UpdateAll();
}

// Null and repeated clients are ignored, so no client adds its batches twice. The list holds plain
// pointers: a client must detach before it is destroyed.
void TViewPort3DPanel::Attach(TViewPort3DClient* AClient) {
    if (AClient && std::find(FClients.begin(), FClients.end(), AClient) == FClients.end())
        FClients.push_back(AClient);
    Repaint();
}

void TViewPort3DPanel::Detach(TViewPort3DClient* AClient) {
    FClients.erase(std::remove(FClients.begin(), FClients.end(), AClient), FClients.end());
    Repaint();
}

void TViewPort3DPanel::GridLines(TScene3DLines& Out) const {
    // 100 x 100 units on the floor, a line every frequency units, scaled by the zoom.
    Out.Color = FGridColor;
    // The lower bound keeps the step above zero, and with it the number of lines finite. The zoom
    // cancels out of the count: a distance of 4 gives n = 12, so 25 lines each way at any zoom.
    const float step = std::max(FGridFrequency, 0.05f) * FZoomScale, half = 50 * FZoomScale;
    const int32_t n = int32_t(std::floor(half / step));
    for (int32_t i = -n; i <= n; ++i) {
        const float t = float(i) * step;
        Out.XYZ.insert(Out.XYZ.end(), {t, 0, -half, t, 0, half, -half, 0, t, half, 0, t});
    }
}

void TViewPort3DPanel::BuildScene(TScene3D& Out) const {
    Out.Background = FSceneColor;
    Out.Camera = Camera;
    Out.Batches.clear();
    Out.Lines.clear();
    if (FShowGrid) {
        Out.Lines.emplace_back();
        GridLines(Out.Lines.back());
    }
    if (AxisVisible) {
        TScene3DBatch axes;
        axes.Shape = TScene3DShape::Cylinder;
        axes.Items.assign(Axis, Axis + 3);
        Out.Batches.push_back(std::move(axes));
    }
    for (int32_t k = 0; k < 2; ++k) {
        // One batch for each run of objects sharing a texture.
        const std::vector<TObject>& objs = Sources[k];
        // Textures A, A, B, A make three batches. The inner loop always takes object i itself, so
        // the outer loop moves on each time.
        for (size_t i = 0; i < objs.size();) {
            TScene3DBatch b;
            b.Shape = ShapeOf(meshType[k]);
            b.Texture = objs[i].Texture;
            size_t j = i;
            for (; j < objs.size() && objs[j].Texture == b.Texture; ++j)
                b.Items.push_back(objs[j].I);
            Out.Batches.push_back(std::move(b));
            i = j;
        }
    }
    for (const TViewPort3DClient* c : FClients)
        c->AddBatches(Out.Batches);
    if (Disk.Size[0] > 0) {
        TScene3DBatch disk;
        disk.Shape = TScene3DShape::Disk;
        disk.Items.push_back(Disk);
        Out.Batches.push_back(std::move(disk));
    }
}

// Drawn once for each text and then found in the cache. The text is white, which leaves its colour
// to the item, so a new caption colour needs no new picture.
std::shared_ptr<const TScene3DTexture> TViewPort3DPanel::CaptionTexture(const std::string& AText) {
    auto it = FCaptionTextures.find(AText);
    if (it != FCaptionTextures.end()) return it->second;
    TUiBitmap probe(1, 1);
    probe.Canvas().Font.Size = 48;
    const float w = probe.Canvas().TextWidth(AText), h = probe.Canvas().TextHeight(AText);
    // Four spare pixels around the measured text, with an upper limit that keeps a very long
    // caption from asking for a huge bitmap.
    const int32_t bw = std::clamp(int32_t(std::ceil(w)) + 4, 4, 4096),
                  bh = std::clamp(int32_t(std::ceil(h)) + 4, 4, 256);
    TUiBitmap bmp(bw, bh);
    bmp.Clear(0);
    TCanvas& c = bmp.Canvas();
    if (c.BeginScene()) {
        c.Font.Size = 48;
        c.Fill.Color = 0xFFFFFFFFu;
        c.FillText({0, 0, float(bw), float(bh)}, AText, false, 1, 0, TTextAlign::Center, TTextAlign::Center);
        c.EndScene();
    }
    auto t = std::make_shared<TScene3DTexture>();
    TBitmapData d;
    if (bmp.Map(TMapAccess::Read, d)) {
        t->W = d.Width, t->H = d.Height;
        t->Pixels.resize(size_t(d.Width) * size_t(d.Height));
        // Copied row by row, because the bitmap's pitch may be larger than four bytes times the
        // width.
        for (int32_t y = 0; y < d.Height; ++y)
            std::memcpy(&t->Pixels[size_t(y) * size_t(d.Width)], d.Data + ptrdiff_t(y) * d.Pitch,
                        size_t(d.Width) * 4);
        bmp.Unmap(d);
    }
    t->Serial = TScene3DTexture::NewSerial();
    FCaptionTextures[AText] = t;
    return t;
}

void TViewPort3DPanel::AddCaptionBatches(TScene3D& Out) {
    std::map<std::string, std::shared_ptr<const TScene3DTexture>> used;
    for (int32_t k = 0; k < 2; ++k)
        for (const TCaption& c : Captions[k]) {
            if (c.Text.empty() || !(c.Height > 0)) continue;
            auto tex = CaptionTexture(c.Text);
            // Kept before the size test, so that a text whose picture came out empty isn't drawn
            // again at each frame.
            used[c.Text] = tex;
            if (tex->W < 1 || tex->H < 1) continue;
            TScene3DBatch b;
            b.Shape = TScene3DShape::Plane;
            b.Texture = tex;
            b.Unlit = b.Cutout = true;
            TScene3DInstance q;
            std::copy_n(c.Pos, 3, q.Pos);
            // The width follows the picture's proportions: 200 x 50 pixels at height 0.1875 give
            // 0.75.
            q.Size[0] = c.Height * float(tex->W) / float(tex->H);
            q.Size[1] = c.Height;
            q.Size[2] = 1;
            q.RotDegrees[1] = c.RotY;
            q.Color = FCaptionsColor;
            b.Items.push_back(q);
            Out.Batches.push_back(std::move(b));
        }
    // Texts no longer shown are dropped.
    FCaptionTextures.swap(used);
}

// The renderer is made at the first draw and kept, while the scene description is built anew for
// each frame. The captions are added separately, as their cache changes and BuildScene is const.
void TViewPort3DPanel::Render(int32_t W, int32_t H) {
    if (!FRenderer) FRenderer = std::make_unique<TScene3DRenderer>();
    TScene3D scene;
    BuildScene(scene);
    AddCaptionBatches(scene);
    FRenderer->Render(scene, W, H);
}

} // namespace tarvo
