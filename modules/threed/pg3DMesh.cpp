/*
 * Turns the values of a mesh module's faders into scene instances and hands them to a viewer's
 * scene. CallBack picks one step by control id, and that step rewrites its own fields of MeshRec;
 * AddBatches then copies MeshRec out together with the shape, texture and own mesh. The length of
 * "3d pos" fixes the number of objects, so PlaceObjects goes first wherever everything is rebuilt.
 * ViewportPanel links module and scene: Attach sets it, and the position and size steps read zoom
 * and view size through it.
 */
#include "modules/threed/pg3DMesh.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "audio/files/uAudioFile.h"
#include "core/base/uMaths.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "engine/modules/uTabFaderElmt.h"
#include "modules/threed/pg3DViewer.h"
#include "primitives/uImageCodec.h"

namespace tarvo {

namespace {

constexpr intptr_t idPosition = 47856, idRotation = 47857, idSize = 47858, idViewportNum = 47859,
                   idColor = 47860, idTexture = 47861, idPath = 4058;

const char* const ImageExtensions = "png,jpg,jpeg,bmp,tiff,ico,gif,webp";
const char* const ImageFilter = "All Images | *.png; *.jpg; *.jpeg; *.bmp; *.tiff; *.ico; *.gif; *.webp;";

// Segments of one flattened curve of a smooth path.
constexpr int32_t CurveSegments = 12;

// Reads cyclically, so short arrays serve many objects: with one cell, indices 0, 1 and 2 all give
// that cell. A null fader or an empty array gives 0.
float At(const TuFader* F, int32_t i) {
    return F && F->EVT->Flen > 0 ? F->EVT->Pvalue[i % F->EVT->Flen] : 0.0f;
}

struct TMeshRow {
    int32_t Num;
    const char* ClassName;
    const char* Caption;
    const char* Family; // the module browser's folder
    TScene3DShape Shape;
    // A hidden size fader still feeds SizeObjects with the value it holds.
    bool HideHeight, HideDepth, HideTexture;
};

const TMeshRow MeshRows[] = {
    {897, "Tpg3D_Cube", "3D Cube", "3D", TScene3DShape::Cube, false, false, false},
    {898, "Tpg3D_Plane", "3D Plane", "3D", TScene3DShape::Plane, false, true, false},
    {899, "Tpg3D_Disk", "3D Disk", "3D", TScene3DShape::Disk, true, false, false},
    {900, "Tpg3D_Sphere", "3D Sphere", "3D", TScene3DShape::Sphere, false, false, false},
    {901, "Tpg3D_Cylinder", "3D Cylinder", "3D", TScene3DShape::Cylinder, false, false, false},
    {902, "Tpg3D_Round_Cube", "3D Round Cube", "3D", TScene3DShape::RoundCube, false, false, false},
    {903, "Tpg3D_Cone", "3D Cone", "3D", TScene3DShape::Cone, false, false, false},
    {904, "Tpg3D_Stroke_Cube", "3D Stroke Cube", "3D", TScene3DShape::WireCube, false, false, true},
    // Nothing fills these meshes: they stay empty.
    {907, "Tpg3D_Mesh", "3D Mesh", "3D", TScene3DShape::Empty, false, false, false},
    {908, "Tpg3D_Model", "3D Model", "3D", TScene3DShape::Empty, false, false, false},
};

// Returns null for a number without a row, such as the path's 905; callers must test for it.
const TMeshRow* RowOf(int32_t ANum) {
    for (const TMeshRow& r : MeshRows)
        if (r.Num == ANum) return &r;
    return nullptr;
}

} // namespace

// Holds plain pointers it does not own: CreateControls adds a module and the destructor takes it
// out.
std::vector<Tpg3DMeshBase*>& Meshes3DList() {
    static std::vector<Tpg3DMeshBase*> list;
    return list;
}

void ReattachAllMeshModules() {
    // The loop runs over a copy, so a change to the list during an Attach cannot invalidate its
    // iterators.
    for (Tpg3DMeshBase* m : std::vector<Tpg3DMeshBase*>(Meshes3DList()))
        if (!m->IsDestroyed()) m->Attach();
}

// ---------------------------------------------------------------------------
// Tpg3DMeshBase

Tpg3DMeshBase::~Tpg3DMeshBase() {
    // The module leaves the list before it detaches, so a re-attachment of all modules can no
    // longer reach it. Detach is needed because the panel was given a raw pointer to this module.
    auto& list = Meshes3DList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (ViewportPanel) ViewportPanel->Detach(this);
    ViewportPanel = nullptr;
}

void Tpg3DMeshBase::Hide(TuFader* AControl) {
    // The fader stays alive and keeps its value; only its terminals and its place go.
    SetTerm(AControl, false, false, false);
    SetLocation(AControl, IsInvisible);
}

void Tpg3DMeshBase::CreateControls() {
    // Must come before CreateTheMesh at the end, whose ReattachAllMeshModules finds this module
    // only through the list.
    Meshes3DList().push_back(this);
    FModuleBackColor = Palette(cl3DModules);
    DontNeedProcess = true;
    LViewportNum = TuFader::CreateIntValue(this, "viewport num", 0, 0, "");
    registerControl(LViewportNum, true, false, false);
    LViewportNum->SetMinMax(1, 16);
    LViewportNum->SetValueNoCallBack(1);
    LViewportNum->CallBackID = idViewportNum;
    auto array = [this](const char* ACapt, intptr_t AId) {
        TuFader* f = TuFader::CreateArrayValue(this, ACapt, 0, 0, "", "%g");
        registerControl(f, true, true, true);
        f->CallBackID = AId;
        // An empty array is a legal input: an empty "3d pos" means no objects at all.
        f->AllowZeroLenAsInput = LongBoolTrue;
        return f;
    };
    LPosition = array("3d pos", idPosition);
    LPosition->EVT->MinMaxNoLimit = LongBoolTrue;
    // One cell is enough for a centred object: At wraps, so x, y and z all read 0.5, which
    // PlaceObjects maps to 0.
    LPosition->EVT->setLen(1);
    LPosition->EVT->Pvalue[0] = 0.5f;
    LPosition->DefaultValue = 0.5f;
    LRotation = array("3d rotation", idRotation);
    // The range stands for -180 to 180 degrees; TurnObjects multiplies by 180.
    LRotation->SetMinMax(-1, 1);
    // The three faders share one id because SizeObjects rewrites all three dimensions anyway.
    for (TuFader** f : {&LWidth, &LHeight, &LDepth}) {
        *f = array(f == &LWidth ? "width" : f == &LHeight ? "height" : "depth", idSize);
        (*f)->SetMinMax(0, 10);
        (*f)->EVT->setLen(1);
        (*f)->EVT->Pvalue[0] = 4;
        (*f)->DefaultValue = 4;
    }
    LColor = TuFader::CreateColorFader(this, "color", 0, 0);
    registerControl(LColor, true, false, true);
    LColor->EVT->SetColorValue(Palette(clDataFlow));
    LColor->CallBackID = idColor;
    LTexture = TuFader::CreateFileName(this, "texture", ImageExtensions, ImageFilter, 0, 0, "");
    registerControl(LTexture, true, false, true);
    LTexture->CallBackID = idTexture;
    // Comes last because it reads the colour, texture, rotation and size faders made above.
    CreateTheMesh(1);
}

// Only messages with LParam 0 on a live module are handled here. An id of this class falls through
// to the repaint, while an unknown one goes to the base class and returns without it.
void Tpg3DMeshBase::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam != 0 || IsDestroyed()) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idPosition:
        PlaceObjects();
        break;
    case idRotation:
        TurnObjects();
        break;
    case idSize:
        SizeObjects();
        break;
    case idViewportNum:
        // Re-attaches every mesh module, not just this one; those already in the right scene
        // return early from Attach.
        ReattachAllMeshModules();
        break;
    case idColor:
        ApplyColors();
        break;
    case idTexture:
        LoadTexture();
        break;
    default:
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    // ViewportPanel is read only now, since the step above may have moved the objects to another
    // scene or out of one.
    if (ViewportPanel && ViewportPanel->OnRepaint) ViewportPanel->OnRepaint();
}

void Tpg3DMeshBase::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::LoadData(AIniFile, nam);
    // Virtual, so a path also rebuilds its outline from the loaded points.
    RebuildAll();
}

// PlaceObjects must run first, as it sets the size of MeshRec that the next three steps fill. They
// are still called here because an unchanged count does not pass through CreateTheMesh.
void Tpg3DMeshBase::RebuildAll() {
    PlaceObjects();
    TurnObjects();
    SizeObjects();
    ApplyColors();
    LoadTexture();
    ReattachAllMeshModules();
}

// Sets the number of objects, a negative count giving none, and refills colours, texture,
// rotations and sizes. Pos is not written here; PlaceObjects fills it once this call returns.
void Tpg3DMeshBase::CreateTheMesh(int32_t ACount) {
    size_t count = size_t(std::max(ACount, 0));
    if (count > MaxScene3DInstances) {
        // The flag is never lowered, so a module traces the excess once and not at each call.
        if (!FTracedExcess)
            TraceWarning(GetCaption() + ": only the first " + std::to_string(MaxScene3DInstances) +
                         " objects are shown");
        FTracedExcess = true;
        count = MaxScene3DInstances;
    }
    MeshRec.resize(count);
    // The next re-attachment puts the objects into a scene.
    if (ViewportPanel) ViewportPanel->Detach(this);
    // Clearing the pointer makes Attach enter the scene again; otherwise it would see the same
    // panel and return early.
    ViewportPanel = nullptr;
    ApplyColors();
    LoadTexture();
    ReattachAllMeshModules();
    // Sizes are computed after the re-attachment because they depend on the zoom of the panel just
    // joined.
    TurnObjects();
    SizeObjects();
}

// Maps normalised points into the scene, with the centre of the space at 0. Without a panel the
// factor is 1.
void Tpg3DMeshBase::PlaceObjects() {
    const int32_t n = LPosition ? std::max(LPosition->EVT->Flen, 0) : 0;
    // Trailing values make no point: 7 values give 2 objects. One or two values still give one
    // object, read cyclically, and an empty array gives none.
    const int32_t count = n == 0 ? 0 : std::max(1, n / 3);
    if (size_t(count) != MeshRec.size()) CreateTheMesh(count);
    // Read after CreateTheMesh, which may have changed ViewportPanel.
    const float zoom = ViewportPanel ? ViewportPanel->GetZoomScale() : 1;
    const float F = ViewportPanel ? ViewportPanel->GetviewSize() * zoom : 1;
    for (size_t j = 0; j < MeshRec.size(); ++j) {
        const int32_t b = int32_t(3 * j);
        float* p = MeshRec[j].Pos;
        // The second and third coordinates change places on the way into the scene. With F = 8 the
        // point (0.75, 0.5, 1) becomes Pos (2, 4, 0).
        p[0] = (At(LPosition, b) - 0.5f) * F;
        p[1] = (At(LPosition, b + 2) - 0.5f) * F;
        p[2] = (At(LPosition, b + 1) - 0.5f) * F;
    }
}

void Tpg3DMeshBase::TurnObjects() {
    for (size_t j = 0; j < MeshRec.size(); ++j) {
        // Wrapping goes by single values, not by triplets: with 4 rotation values, object 1 reads
        // cells 3, 0 and 1 for its b, b + 1 and b + 2.
        const int32_t b = int32_t(3 * j);
        float* r = MeshRec[j].RotDegrees;
        // Uses the same exchange of axes as PlaceObjects; 0.25 turns by 45 degrees. An empty array
        // leaves the objects unturned.
        r[0] = At(LRotation, b) * 180;
        r[1] = At(LRotation, b + 2) * 180;
        r[2] = At(LRotation, b + 1) * 180;
    }
}

void Tpg3DMeshBase::SizeObjects() {
    // The viewer's zoom scales every object.
    const float zoom = ViewportPanel ? ViewportPanel->GetZoomScale() : 1;
    // Each dimension wraps on its own: widths 1 and 2 over three objects give 1, 2, 1. An empty
    // array gives size 0.
    for (size_t i = 0; i < MeshRec.size(); ++i) {
        MeshRec[i].Size[0] = At(LWidth, int32_t(i)) * zoom;
        MeshRec[i].Size[1] = At(LHeight, int32_t(i)) * zoom;
        MeshRec[i].Size[2] = At(LDepth, int32_t(i)) * zoom;
    }
}

void Tpg3DMeshBase::ApplyColors() {
    const TEVT* c = LColor ? LColor->EVT : nullptr;
    for (size_t i = 0; i < MeshRec.size(); ++i) {
        // Colours wrap like the other values; with no colour cell the object gets 0 and so opacity
        // 0.
        const uint32_t v = c && c->Flen > 0 ? c->RawCell(int32_t(i % size_t(c->Flen))) : 0u;
        MeshRec[i].Color = v;
        // The top byte is the opacity: 0x80 gives 128 / 255, about 0.5.
        MeshRec[i].Opacity = float(v >> 24) / 255.0f;
    }
}

void Tpg3DMeshBase::LoadTexture() {
    // Dropped first, so an empty name or a failed load leaves no old texture behind. Batches
    // already handed out keep the old image alive through their own shared pointer.
    bitmapTexture.reset();
    std::string name = LTexture ? LTexture->EVT->GetText() : "";
    if (name.empty()) return;
    if (!std::filesystem::exists(name))
        if (const auto& locate = AudioFileServices().LocateFile) locate(name, this);
    auto t = std::make_shared<TScene3DTexture>();
    std::string error;
    // A file that cannot be read leaves every object without a texture.
    if (!LoadImageFile(name, t->W, t->H, t->Pixels, error) || t->W < 1 || t->H < 1) return;
    // Each successful load gets a new serial, even for the same file; BuildPath draws its mesh
    // serials from the same source.
    t->Serial = TScene3DTexture::NewSerial();
    bitmapTexture = std::move(t);
}

void Tpg3DMeshBase::Attach() {
    const std::vector<Tpg3D_Viewer*>& viewers = Viewers3DList();
    // The fader counts from 1, the list from 0. With two viewers, number 2 gives index 1, while
    // number 5 gives index 4 and falls back to the first viewer.
    const int32_t k = int32_t(std::nearbyint(LViewportNum ? LViewportNum->EVT->GetValue() : 1)) - 1;
    Tpg3D_Viewer* target = nullptr;
    if (k >= 0 && size_t(k) < viewers.size())
        target = viewers[size_t(k)];
    else if (viewers.empty()) {
        if (ViewportPanel) ViewportPanel->Detach(this);
        ViewportPanel = nullptr;
        return;
    } else
        target = viewers[0];
    T3D_ViewerPanel* panel = target->ViewerPanel();
    TViewPort3DPanel* v = panel ? panel->viewPort3DPanel() : nullptr;
    // A viewer never shown has no scene yet: the objects stay where they are.
    if (!v || v == ViewportPanel) return;
    // The old scene is left before the new one is joined, so the module is never in two scenes.
    if (ViewportPanel) ViewportPanel->Detach(this);
    // Set before v->Attach, so that a ViewportChanged arriving during that call is accepted rather
    // than ignored as coming from a foreign panel.
    ViewportPanel = v;
    v->Attach(this);
}

void Tpg3DMeshBase::AddBatches(std::vector<TScene3DBatch>& Out) const {
    if (MeshRec.empty()) return;
    TScene3DBatch b;
    b.Shape = Shape();
    b.Mesh = OwnMesh();
    b.Texture = bitmapTexture;
    // The instances are copied, so later fader changes do not reach a batch already handed out.
    b.Items = MeshRec;
    Out.push_back(std::move(b));
}

void Tpg3DMeshBase::ViewportChanged(TViewPort3DPanel& AViewport, bool AZoom) {
    if (&AViewport != ViewportPanel) return;
    // Sizes depend on the zoom alone, positions on zoom and view size, so PlaceObjects runs in
    // either case.
    if (AZoom) SizeObjects();
    PlaceObjects();
}

void Tpg3DMeshBase::ViewportGone(TViewPort3DPanel& AViewport) {
    // No Detach here: the panel itself is going, and only the pointer to it must not survive.
    if (&AViewport == ViewportPanel) ViewportPanel = nullptr;
}

// ---------------------------------------------------------------------------
// The kinds

Tpg3DMeshKind::Tpg3DMeshKind(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                             int32_t ANum)
    : Tpg3DMeshBase(AOwner, L, T, Q1, Q2, AAbstract), Kind(ANum) {}

TScene3DShape Tpg3DMeshKind::Shape() const {
    const TMeshRow* r = RowOf(Kind);
    return r ? r->Shape : TScene3DShape::Empty;
}

void Tpg3DMeshKind::CreateControls() {
    // The base goes first, because Hide needs the faders it creates. A Kind without a row hides
    // nothing and has the Empty shape.
    Tpg3DMeshBase::CreateControls();
    const TMeshRow* r = RowOf(Kind);
    if (!r) return;
    if (r->HideHeight) Hide(LHeight);
    if (r->HideDepth) Hide(LDepth);
    if (r->HideTexture) Hide(LTexture);
}

// ---------------------------------------------------------------------------
// Tpg3D_Path

void Tpg3D_Path::CreateControls() {
    auto points = [this](const char* ACapt) {
        TuFader* f = TuFader::CreateArrayValue(this, ACapt, 0, 0, "", "%g");
        registerControl(f, true, false, true);
        f->CallBackID = idPath;
        f->AllowZeroLenAsInput = LongBoolTrue;
        f->EVT->setLen(5);
        for (int32_t i = 0; i < 5; ++i)
            f->EVT->Pvalue[i] = RandomFloat();
        return f;
    };
    PathDataX = points("points x");
    PathDataY = points("points y");
    auto led = [this](const char* ACapt) {
        TuSwitch* s = TuSwitch::CreateRightLed(this, ACapt, 0, 0);
        registerControl(s, true, false, true);
        s->CallBackID = idPath;
        return s;
    };
    SmoothCurves = led("smooth curves");
    ClosedPath = led("closed path");
    Tpg3DMeshBase::CreateControls();
    Hide(LTexture);
    // Until this call OwnMesh returns null, even though the base has already tried to attach the
    // module.
    BuildPath();
}

void Tpg3D_Path::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // A changed point or switch replaces only the shared mesh; the instances in MeshRec stay as
    // they are.
    if (WParam == idPath && LParam == 0 && !IsDestroyed()) {
        BuildPath();
        if (ViewportPanel && ViewportPanel->OnRepaint) ViewportPanel->OnRepaint();
        return;
    }
    Tpg3DMeshBase::CallBack(Sender, Msg, WParam, LParam);
}

void Tpg3D_Path::RebuildAll() {
    Tpg3DMeshBase::RebuildAll();
    BuildPath();
}

void Tpg3D_Path::PathOutline(const TEVT& AX, const TEVT& AY, bool ASmooth, bool AClosed,
                             std::vector<float>& AXY, bool& AIsClosed) {
    AXY.clear();
    AIsClosed = false;
    // The shorter array sets the number of points; the surplus of the longer one is ignored.
    const int32_t m = std::min(std::max(AX.Flen, 0), std::max(AY.Flen, 0));
    if (m < 1) return;
    // Indices wrap, so the smooth branch can ask for points i + 1 and i + 2 past the end.
    auto P = [&](int32_t k, float& x, float& y) { x = AX.Pvalue[k % m], y = AY.Pvalue[k % m]; };
    auto Mid = [&](int32_t a, int32_t b, float& x, float& y) {
        float ax, ay, bx, by;
        P(a, ax, ay);
        P(b, bx, by);
        x = (ax + bx) / 2, y = (ay + by) / 2;
    };
    if (ASmooth) {
        // Quadratic curves through the midpoints, back to the start: always closed.
        float sx, sy;
        // Each curve runs from midpoint to midpoint with the point between them as its control.
        // For m = 3 the last one is steered by point 0 and ends at the midpoint of points 0 and 1,
        // where the outline began.
        Mid(0, 1, sx, sy);
        AXY.insert(AXY.end(), {sx, sy});
        for (int32_t i = 0; i < m; ++i) {
            float cx, cy, ex, ey;
            P(i + 1, cx, cy);
            Mid(i + 1, i + 2, ex, ey);
            // Copied before the inner loop, whose inserts change the last point and may move the
            // storage.
            const float x0 = AXY[AXY.size() - 2], y0 = AXY.back();
            // Starts at 1 because the curve's first point is already in the list. At s = 6, t is
            // 0.5 and the weights are 0.25, 0.5 and 0.25.
            for (int32_t s = 1; s <= CurveSegments; ++s) {
                const float t = float(s) / CurveSegments, u = 1 - t;
                AXY.insert(AXY.end(), {u * u * x0 + 2 * u * t * cx + t * t * ex,
                                       u * u * y0 + 2 * u * t * cy + t * t * ey});
            }
        }
        // Removes one x, y pair: 4 points give 49 pairs, of which 48 remain.
        AXY.resize(AXY.size() - 2); // the last point is the first
        AIsClosed = true;
        return;
    }
    for (int32_t k = 0; k < m; ++k) {
        float x, y;
        P(k, x, y);
        AXY.insert(AXY.end(), {x, y});
    }
    AIsClosed = AClosed;
}

void Tpg3D_Path::BuildPath() {
    if (!PathDataX || !PathDataY) return;
    std::vector<float> xy;
    bool closed = false;
    PathOutline(*PathDataX->EVT, *PathDataY->EVT, SmoothCurves && SmoothCurves->EVT->GetValue() != 0,
                ClosedPath && ClosedPath->EVT->GetValue() != 0, xy, closed);
    // A new mesh is filled and then swapped in, so a batch holding the previous one keeps it
    // unchanged.
    auto mesh = std::make_shared<TScene3DMeshData>();
    ExtrudePath(xy, closed, *mesh);
    mesh->Serial = TScene3DTexture::NewSerial();
    FMesh = std::move(mesh);
}

void Mesh3DKinds(std::vector<TModuleKind>& Out) {
    for (const TMeshRow& r : MeshRows)
        AddKind<Tpg3DMeshKind>(Out, {r.Num, r.ClassName, r.Caption, r.Family}, r.Num);
    AddKind<Tpg3D_Path>(Out, {905, "Tpg3D_Path", "3D Path", "3D"});
}

} // namespace tarvo
