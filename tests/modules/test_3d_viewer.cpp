// The 3-D viewer without a GL context: camera navigation, the objects and
// captions a set shows, and the module's list, visibility and saving.
#include <cmath>

#include "core/ini/uMemIniFile.h"
#include "modules/threed/pg3DMesh.h"
#include "modules/threed/pg3DViewer.h"
#include "primitives/uImageCodec.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

// The length is set before the cells are written, so the event ends up holding exactly the given
// values. An empty list leaves it at length zero with nothing written.
void SetEvt(TEVT& e, const std::vector<float>& v) {
    e.setLen(int32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        e.Pvalue[i] = v[i];
}

TEST(ViewPort3D, WheelStepsAndTheZoomClamp) {
    TViewPort3DPanel v(nullptr);
    EXPECT_FLOAT_EQ(v.GetZoomScale(), 0.15f);
    // One notch of 120 multiplies the zoom by 1.02 and a notch of -120 divides by it. One up and
    // two down therefore end one step below the start, at about 0.147.
    v.Viewport3D1MouseWheel(0, 120);
    EXPECT_FLOAT_EQ(v.GetZoomScale(), 0.15f * 1.02f);
    v.Viewport3D1MouseWheel(0, -120);
    v.Viewport3D1MouseWheel(0, -120);
    EXPECT_FLOAT_EQ(v.GetZoomScale(), 0.15f * 1.02f / 1.02f / 1.02f);
    struct {
        // The zoom is held between 0.1 and 10. A value outside goes to the nearer limit, even a
        // negative one, and 3 passes unchanged.
        float set, want;
    } clamps[] = {{20, 10}, {0.01f, 0.1f}, {-1, 0.1f}, {3, 3}};
    for (auto c : clamps) {
        v.SetZoomScale(c.set);
        EXPECT_FLOAT_EQ(v.GetZoomScale(), c.want) << c.set;
    }
    // A free step down from 0.1 would give about 0.098, so the wheel has to respect the same
    // limits as SetZoomScale.
    v.SetZoomScale(0.1f);
    v.Viewport3D1MouseWheel(0, -120);
    EXPECT_FLOAT_EQ(v.GetZoomScale(), 0.1f) << "a step down from the minimum stays";
    v.SetZoomScale(10);
    v.Viewport3D1MouseWheel(0, 120);
    EXPECT_FLOAT_EQ(v.GetZoomScale(), 10);
}

TEST(ViewPort3D, OrbitAndPanMoveThePivotsAndResetRestoresThem) {
    TViewPort3DPanel v(nullptr);
    // The expected values are absolute and start from the reset view, 160 and 0. The drag is +50
    // pixels in x and -20 in y: orbiting gives 160 + 2 = 162 and 0 - 5 = -5, panning gives -0.5
    // and 0.2.
    struct Case {
        TShiftState shift;
        float x0, y0, x1, y1;
        float rotX, rotY, posX, posZ;
    } cases[] = {
        // orbit: -0.1 degree a pixel on each axis
        {ssLeft, 100, 100, 150, 80, 162, -5, 0, 0},
        // pan: -0.01 unit a pixel
        {ssLeft | ssShift, 100, 100, 150, 80, 160, 0, -0.5f, 0.2f},
        // no left button: nothing moves
        {0, 100, 100, 150, 80, 160, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Without a reset before each case the angles and offsets of the previous drag would carry
        // over into the next expectation.
        v.resetView();
        v.Viewport3D1MouseDown(TMouseButton::mbLeft, c.shift, c.x0, c.y0);
        v.Viewport3D1MouseMove(c.shift, c.x1, c.y1);
        EXPECT_NEAR(v.Camera.InnerRotX, c.rotX, 1e-4) << c.shift;
        EXPECT_NEAR(v.Camera.OuterRotY, c.rotY, 1e-4) << c.shift;
        EXPECT_NEAR(v.Camera.InnerPosX, c.posX, 1e-4) << c.shift;
        EXPECT_NEAR(v.Camera.OuterPosZ, c.posZ, 1e-4) << c.shift;
    }
    // A second drag continues from where the first left the camera.
    v.resetView();
    v.Viewport3D1MouseDown(TMouseButton::mbLeft, ssLeft, 0, 0);
    v.Viewport3D1MouseMove(ssLeft, 100, 0);
    // The second press anchors the drag at 0 again while the camera keeps its -10 degrees. Another
    // 100 pixels adds -10, which makes -20; a drag measured from the reset view would stop at -10.
    v.Viewport3D1MouseDown(TMouseButton::mbLeft, ssLeft, 0, 0);
    v.Viewport3D1MouseMove(ssLeft, 100, 0);
    EXPECT_NEAR(v.Camera.OuterRotY, -20, 1e-4);
    v.resetView();
    EXPECT_EQ(v.Camera.InnerRotX, 160);
    EXPECT_EQ(v.Camera.OuterRotY, 0);
    EXPECT_EQ(v.Camera.InnerPosX, 0);
    EXPECT_EQ(v.Camera.OuterPosZ, 0);
}

TEST(ViewPort3D, ZeroSizesHidePointsColoursFollowPointsCaptionsFollowObjects) {
    TEVT pos(nullptr, 16), size(nullptr, 4), color(nullptr, 4);
    // Ten values make three points and one left over. The sizes below hide the middle point, so
    // two objects remain, made from points 0 and 2.
    SetEvt(pos, {0.5f, 0.5f, 0.5f, 0.1f, 0.1f, 0.1f, 1, 0.5f, 0.5f, 0.7f});
    SetEvt(size, {0.5f, 0, 0.5f});
    color.setLen(3);
    // Colours are 32-bit patterns kept in the cells. Passing them through SetEvt would convert the
    // integers to floats and change their bits.
    color.SetRawCell(0, 0xFFFF0000u);
    color.SetRawCell(1, 0xFF00FF00u);
    color.SetRawCell(2, 0xFF0000FFu);
    TViewPort3DPanel v(nullptr);
    v.SourcesPositions[0] = &pos;
    v.SourcesSize[0] = &size;
    v.SourcesColor[0] = &color;
    // Sets are numbered from 1 in the calls and from 0 in the arrays, so set 1 fills Sources[0].
    v.UpdateAllSources(1);
    ASSERT_EQ(v.Sources[0].size(), 2u) << "the trailing element makes no point";
    const TScene3DInstance& second = v.Sources[0][1].I;
    // The second object comes from point 2 and must take colour 2. Counting colours by shown
    // objects would give it the green of the hidden point.
    EXPECT_EQ(second.Color, 0xFF0000FFu);
    // F turns a 0..1 coordinate, centred on 0.5, into scene units: 25 times the zoom is 3.75, so x
    // = 1 lands at 0.5 * 3.75 = 1.875. Sizes are multiplied by the zoom alone.
    const float F = 25 * 0.15f;
    EXPECT_FLOAT_EQ(second.Pos[0], 0.5f * F);
    EXPECT_FLOAT_EQ(second.Pos[1], 0);
    EXPECT_FLOAT_EQ(second.Size[0], 0.5f * 0.15f);
    // Captions: one a shown object, a space inside a caption kept.
    v.UpdateCaptions(1, "first,second one,third,fourth,fifth");
    ASSERT_EQ(v.Captions[0].size(), 2u);
    EXPECT_EQ(v.Captions[0][1].Text, "second one");
    EXPECT_GT(v.Captions[0][1].Pos[1], second.Pos[1]) << "above its object";
    // One colour for all; no sizes at all: nothing shown.
    color.setLen(1);
    v.UpdateAllSources(1);
    for (const auto& o : v.Sources[0])
        EXPECT_EQ(o.I.Color, 0xFFFF0000u);
    size.setLen(0);
    v.UpdateAllSources(1);
    EXPECT_TRUE(v.Sources[0].empty());
}

TEST(ViewPort3D, TheMeshTypeOfOneSetRebuildsThatSetOnly) {
    TEVT pos(nullptr, 8), size(nullptr, 2);
    // Both points lie on the line y = z = 0.5 to either side of the centre, so an object facing
    // the centre has a turn that is easy to predict. The single size serves both points.
    SetEvt(pos, {0.2f, 0.5f, 0.5f, 0.8f, 0.5f, 0.5f});
    SetEvt(size, {1});
    TViewPort3DPanel v(nullptr);
    for (int32_t k = 0; k < 2; ++k)
        v.SourcesPositions[k] = &pos, v.SourcesSize[k] = &size;
    v.UpdateAll();
    auto tex = std::make_shared<TScene3DTexture>();
    // The texture marks the objects of set 2, so that the check after the mesh type change can
    // tell whether they are still the same ones.
    v.UpdateTextures(2, tex);
    v.SetMeshType(1, 2);
    EXPECT_TRUE(v.orientedToCenter[0]);
    EXPECT_FALSE(v.orientedToCenter[1]);
    ASSERT_EQ(v.Sources[0].size(), 2u);
    EXPECT_NEAR(v.Sources[0][0].I.RotDegrees[1], -180, 1e-3) << "turned towards the centre";
    EXPECT_EQ(v.Sources[1][0].Texture, tex) << "set 2 keeps its objects";
    TScene3D scene;
    v.BuildScene(scene);
    // Items are summed over the batches, because the number of batches says nothing about the
    // number of objects. Two sets of two points with different shapes must give two of each.
    int32_t wire = 0, spheres = 0;
    for (const TScene3DBatch& b : scene.Batches)
        wire += b.Shape == TScene3DShape::WireCube ? int32_t(b.Items.size()) : 0,
            spheres += b.Shape == TScene3DShape::Sphere ? int32_t(b.Items.size()) : 0;
    EXPECT_EQ(wire, 2);
    EXPECT_EQ(spheres, 2);
}

class Viewer3D : public ModulesTest {
  protected:
    // Every object has its own identity; the rest must be the same.
    static std::string WithoutUids(const std::string& AText) {
        // The extra newline flushes a last line that has no end of its own. A text that already
        // ends in one gains an empty line: "A=1", "UID=7" comes out as "A=1" and a blank line.
        // Both compared texts pass through here, so this cancels out.
        std::string out, line;
        for (char c : AText + "\n")
            if (c == '\n') {
                // Searching backwards from position 0 matches only at the start of the line, so a
                // UID= further along in a value is kept.
                if (line.rfind("UID=", 0) != 0) out += line + "\n";
                line.clear();
            } else {
                line += c;
            }
        return out;
    }
    Tpg3D_Viewer* New() {
        auto* m = dynamic_cast<Tpg3D_Viewer*>(MakeNum(625));
        // The fatal ASSERT macros cannot be used in a function that returns a value, so a module
        // of the wrong type is reported here and comes back as null. The tests delete the modules
        // they get.
        EXPECT_TRUE(m);
        return m;
    }
    static void Points(Tpg3D_Viewer* m, int32_t s, const std::vector<float>& xyz) {
        // The values go straight into the input's event, and the message then tells the module
        // which set changed: 2801 for set 1. s counts from 1.
        SetEvt(*m->sources3Dpositions[s - 1]->EVT, xyz);
        m->CallBack(m, 0, 2800 + s, 0);
    }
};

TEST_F(Viewer3D, ASetShowsAtMost65536ObjectsAndSaysSoOnce) {
    TEVT pos(nullptr, 3 * 70000), size(nullptr, 1);
    pos.setLen(3 * 70000);
    SetEvt(size, {1});
    TViewPort3DPanel v(nullptr);
    v.SourcesPositions[0] = &pos;
    v.SourcesSize[0] = &size;
    v.UpdateAllSources(1);
    // The second update exceeds the limit again with the same 70000 points, which is what shows
    // that the message is not repeated.
    v.UpdateAllSources(1);
    EXPECT_EQ(v.Sources[0].size(), MaxScene3DInstances);
    int32_t said = 0;
    for (const std::string& l : TracedLines())
        said += l.find("only the first 65536") != std::string::npos;
    EXPECT_EQ(said, 1);
}

TEST_F(Viewer3D, ViewportNumberIsTheCreationRankAndIsKept) {
    Tpg3D_Viewer* a = New();
    Tpg3D_Viewer* b = New();
    Tpg3D_Viewer* c = New();
    EXPECT_EQ(a->GetCaption(), "3D Viewer");
    EXPECT_EQ(c->viewportNum->EVT->GetValue(), 3);
    delete a;
    // The list closes up after a deletion, so c moves to index 1, while its displayed number stays
    // 3. The number therefore cannot be used as a position in the list.
    ASSERT_EQ(Viewers3DList().size(), 2u);
    EXPECT_EQ(Viewers3DList()[1], c);
    EXPECT_EQ(c->viewportNum->EVT->GetValue(), 3);
    delete b;
    delete c;
    EXPECT_TRUE(Viewers3DList().empty());
}

TEST_F(Viewer3D, AHiddenViewerIgnoresChangesAndAppliesThemWhenShown) {
    Tpg3D_Viewer* m = New();
    TViewPort3DPanel* v = m->ViewerPanel()->viewPort3DPanel();
    ASSERT_TRUE(v);
    // The panel is hidden before any change is sent. The three checks that follow must still find
    // the defaults: no objects, zoom 0.15 and a visible axis.
    m->ViewerPanel()->SetVisible(false);
    Points(m, 1, {0.5f, 0.5f, 0.5f});
    m->zoomScale = 2;
    m->CallBack(m, 0, 3058, 0);
    m->showAxis = LongBoolFalse;
    m->CallBack(m, 0, 53131, 0);
    EXPECT_TRUE(v->Sources[0].empty());
    EXPECT_FLOAT_EQ(v->GetZoomScale(), 0.15f);
    EXPECT_TRUE(v->AxisVisible);
    // The camera is turned by hand so that the reset on showing can be seen; an untouched camera
    // would be at 0 anyway.
    v->Camera.OuterRotY = 33;
    m->ViewerPanel()->SetVisible(true);
    EXPECT_EQ(v->Sources[0].size(), 1u);
    EXPECT_FLOAT_EQ(v->GetZoomScale(), 2);
    EXPECT_FALSE(v->AxisVisible);
    EXPECT_EQ(v->Camera.OuterRotY, 0) << "a shown panel starts from the reset view";
    // The reset inlet: the reset view with the zoom setting.
    v->Camera.InnerRotX = 10;
    // This changes the panel only and leaves the module's zoomScale at 2. The reset must go back
    // to that setting, neither keeping 5 nor falling to the panel's initial 0.15.
    v->SetZoomScale(5);
    m->CallBack(m, 0, m->ResetBtn->CallBackID, 0);
    EXPECT_EQ(v->Camera.InnerRotX, 160);
    EXPECT_FLOAT_EQ(v->GetZoomScale(), 2);
    delete m;
}

TEST_F(Viewer3D, TexturesMissingFilesAndEmptyNames) {
    TTempDocuments docs("viewer3d");
    ASSERT_TRUE(docs.Made());
    const std::string png = docs.Docs + "/t.png";
    const uint32_t px[4] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
    std::string err;
    ASSERT_TRUE(SaveImageFile(png, 2, 2, px, err)) << err;
    Tpg3D_Viewer* m = New();
    TViewPort3DPanel* v = m->ViewerPanel()->viewPort3DPanel();
    m->sourcesTexture[0]->SetTextValue(png);
    // The texture is set while there are no objects yet, so the object made by Points below has to
    // pick it up when it is created.
    m->CallBack(m, 0, 3313, 0);
    SetEvt(*m->sourceSize[0]->EVT, {1});
    Points(m, 1, {0.5f, 0.5f, 0.5f});
    ASSERT_EQ(v->Sources[0].size(), 1u);
    ASSERT_TRUE(v->Sources[0][0].Texture);
    EXPECT_EQ(v->Sources[0][0].Texture->W, 2);
    EXPECT_EQ(v->Sources[0][0].Texture->Pixels[0], 0xFFFF0000u);
    // An empty name: the object keeps its texture, later ones get none.
    m->sourcesTexture[0]->SetTextValue("");
    m->CallBack(m, 0, 3313, 0);
    Points(m, 1, {0.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0.2f});
    ASSERT_EQ(v->Sources[0].size(), 2u);
    EXPECT_TRUE(v->Sources[0][0].Texture);
    EXPECT_FALSE(v->Sources[0][1].Texture);
    // A file that does not exist: white.
    m->sourcesTexture[0]->SetTextValue(docs.Docs + "/none.png");
    m->CallBack(m, 0, 3313, 0);
    for (const auto& o : v->Sources[0]) {
        ASSERT_TRUE(o.Texture);
        EXPECT_EQ(o.Texture->W, 10);
        EXPECT_EQ(o.Texture->Pixels[55], 0xFFFFFFFFu);
    }
    delete m;
}

TEST_F(Viewer3D, ASavedAndLoadedViewerIsTheSame) {
    Tpg3D_Viewer* m = New();
    // The settings are written to the fields without a CallBack, so m's panel is not told about
    // them. The loaded module must have them in its fields and also on its panel.
    m->zoomScale = 1.5f;
    m->meshtype[1] = 2;
    m->showAxis = LongBoolFalse;
    m->gridColor = 0xFF123456u;
    SetEvt(*m->sources3Dpositions[0]->EVT, {0.1f, 0.2f, 0.3f});
    m->sourcesCaptions[1]->SetTextValue("a,b");
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    const std::string saved = WithoutUids(ini.Items().Text());
    Tpg3D_Viewer* l = New();
    l->LoadData(ini, "M");
    EXPECT_FLOAT_EQ(l->zoomScale, 1.5f);
    EXPECT_EQ(l->meshtype[1], 2);
    EXPECT_EQ(l->showAxis, LongBoolFalse);
    EXPECT_EQ(l->gridColor, 0xFF123456u);
    EXPECT_EQ(l->sourcesCaptions[1]->EVT->GetText(), "a,b");
    EXPECT_TRUE(Equal(Read(*l->sources3Dpositions[0]->EVT), E{0.1f, 0.2f, 0.3f}));
    TViewPort3DPanel* v = l->ViewerPanel()->viewPort3DPanel();
    EXPECT_FLOAT_EQ(v->GetZoomScale(), 1.5f) << "loading applies every setting";
    EXPECT_EQ(v->meshType[1], 2);
    // The second save goes into an empty ini, so a key that loading lost cannot be hidden by what
    // the first save wrote.
    TuMemIniFile again("");
    l->SaveData(again, "M");
    EXPECT_EQ(WithoutUids(again.Items().Text()), saved);
    delete m;
    delete l;
}

class Mesh3D : public Viewer3D {
  protected:
    Tpg3DMeshBase* Mesh(int32_t Num = 897) {
        auto* m = dynamic_cast<Tpg3DMeshBase*>(MakeNum(Num));
        EXPECT_TRUE(m);
        return m;
    }
    // AId must be the message id that belongs to F. Nothing here ties the two together, so a wrong
    // pair would store one input and announce another.
    static void Set(Tpg3DMeshBase* m, TuFader* F, const std::vector<float>& v, intptr_t AId) {
        SetEvt(*F->EVT, v);
        m->CallBack(m, 0, AId, 0);
    }
};

TEST_F(Mesh3D, ObjectsFollowThePositionsWithSizesReadModulo) {
    Tpg3DMeshBase* m = Mesh();
    EXPECT_EQ(m->GetCaption(), "3D Cube");
    ASSERT_EQ(m->MeshRec.size(), 1u) << "one object from the start";
    // The widths arrive while there is a single object. Those created later by the positions must
    // read them too, and the third wraps round to the first width.
    Set(m, m->LWidth, {1, 2}, 47858);
    Set(m, m->LPosition, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f}, 47856);
    ASSERT_EQ(m->MeshRec.size(), 3u);
    const float widths[] = {1, 2, 1};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(m->MeshRec[i].Size[0], widths[i]) << i;
    // Without a viewer F is 1: x, then z up, then y as depth.
    EXPECT_FLOAT_EQ(m->MeshRec[1].Pos[0], 0.4f - 0.5f);
    EXPECT_FLOAT_EQ(m->MeshRec[1].Pos[1], 0.6f - 0.5f);
    EXPECT_FLOAT_EQ(m->MeshRec[1].Pos[2], 0.5f - 0.5f);
    // A rotation value is multiplied by 180: 0.5 becomes 90 degrees and 0.25 becomes 45.
    Set(m, m->LRotation, {0.5f, 0, 0.25f}, 47857);
    EXPECT_FLOAT_EQ(m->MeshRec[2].RotDegrees[0], 90);
    EXPECT_FLOAT_EQ(m->MeshRec[2].RotDegrees[1], 45) << "one triplet turns every object";
    // An incomplete first triplet still makes an object, but values left over after a complete one
    // do not. Only an empty array gives no objects.
    struct {
        std::vector<float> pos;
        size_t objects;
    } counts[] = {{{}, 0}, {{0.3f}, 1}, {{0.3f, 0.6f}, 1}, {{0, 0, 0, 1}, 1}};
    for (const auto& c : counts) {
        Set(m, m->LPosition, c.pos, 47856);
        EXPECT_EQ(m->MeshRec.size(), c.objects) << c.pos.size();
    }
    Set(m, m->LPosition, {0.3f}, 47856);
    EXPECT_FLOAT_EQ(m->MeshRec[0].Pos[1], 0.3f - 0.5f) << "the missing coordinates repeat the first";
    // Colours: the alpha byte is the opacity.
    SetEvt(*m->LColor->EVT, {});
    m->LColor->EVT->setLen(1);
    m->LColor->EVT->SetRawCell(0, 0x80FF0000u);
    m->CallBack(m, 0, 47860, 0);
    EXPECT_EQ(m->MeshRec[0].Color, 0x80FF0000u);
    EXPECT_NEAR(m->MeshRec[0].Opacity, 128.0f / 255, 1e-6);
    // Saved and loaded: the same objects.
    Set(m, m->LPosition, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 47856);
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    Tpg3DMeshBase* l = Mesh();
    l->LoadData(ini, "M");
    ASSERT_EQ(l->MeshRec.size(), 2u);
    EXPECT_FLOAT_EQ(l->MeshRec[1].Pos[0], m->MeshRec[1].Pos[0]);
    // The second width and the single rotation triplet have to be saved with the positions, or the
    // second object would come back with another size or angle.
    EXPECT_FLOAT_EQ(l->MeshRec[1].Size[0], 2);
    EXPECT_FLOAT_EQ(l->MeshRec[1].RotDegrees[1], 45);
    delete l;
    // A texture file that does not exist: no texture.
    m->LTexture->SetTextValue("/nonexistent/t.png");
    m->CallBack(m, 0, 47861, 0);
    // Unlike a set of the viewer, which turns white when its file is missing, a mesh ends up with
    // no texture at all.
    EXPECT_FALSE(m->bitmapTexture);
    delete m;
}

TEST_F(Mesh3D, AttachmentByNumberFirstViewerNoneAndBack) {
    Tpg3DMeshBase* m = Mesh(900);
    EXPECT_EQ(m->ViewportPanel, nullptr) << "no viewer yet";
    Tpg3D_Viewer* a = New();
    EXPECT_EQ(m->ViewportPanel, a->ViewerPanel()->viewPort3DPanel()) << "a new viewer takes it";
    Tpg3D_Viewer* b = New();
    Set(m, m->LViewportNum, {2}, 47859);
    EXPECT_EQ(m->ViewportPanel, b->ViewerPanel()->viewPort3DPanel());
    // A mesh is drawn by the panel it is attached to, so its sphere must turn up in the scene that
    // b builds.
    TScene3D scene;
    b->ViewerPanel()->viewPort3DPanel()->BuildScene(scene);
    EXPECT_TRUE(std::any_of(scene.Batches.begin(), scene.Batches.end(),
                            [](const TScene3DBatch& x) { return x.Shape == TScene3DShape::Sphere; }));
    Set(m, m->LViewportNum, {5}, 47859);
    EXPECT_EQ(m->ViewportPanel, a->ViewerPanel()->viewPort3DPanel()) << "out of range: the first viewer";
    // Zoom moves and rescales the attached objects.
    Set(m, m->LPosition, {1, 0.5f, 0.5f}, 47856);
    // The mesh gets no message of its own here; the panel passes the zoom on. Position becomes 0.5
    // * 25 * 2 = 25 and the size, 4 at zoom 1, becomes 8.
    a->ViewerPanel()->viewPort3DPanel()->SetZoomScale(2);
    EXPECT_FLOAT_EQ(m->MeshRec[0].Pos[0], 0.5f * 25 * 2);
    EXPECT_FLOAT_EQ(m->MeshRec[0].Size[0], 4 * 2);
    // The mesh points into a's panel, so it must be moved to another viewer or set to null when a
    // goes; otherwise the pointer would dangle.
    delete a;
    EXPECT_EQ(m->ViewportPanel, b->ViewerPanel()->viewPort3DPanel()) << "to the remaining viewer";
    delete b;
    EXPECT_EQ(m->ViewportPanel, nullptr);
    EXPECT_EQ(m->MeshRec.size(), 1u) << "the objects stay";
    Tpg3D_Viewer* c = New();
    c->ViewerPanel()->SetVisible(false);
    c->ViewerPanel()->SetVisible(true);
    EXPECT_EQ(m->ViewportPanel, c->ViewerPanel()->viewPort3DPanel()) << "back when a viewer is shown";
    // The mesh is deleted before its viewer and must take itself off the panel's client list, or
    // the panel would keep an entry for an object that is gone.
    delete m;
    EXPECT_TRUE(c->ViewerPanel()->viewPort3DPanel()->Clients().empty());
    delete c;
}

TEST(Path3D, Outlines) {
    TEVT x(nullptr, 8), y(nullptr, 8);
    std::vector<float> xy;
    bool closed = true;
    SetEvt(x, {0.5f});
    SetEvt(y, {0.25f});
    Tpg3D_Path::PathOutline(x, y, false, true, xy, closed);
    EXPECT_EQ(xy, (std::vector<float>{0.5f, 0.25f})) << "one point: a single move";
    TScene3DMeshData mesh;
    ExtrudePath(xy, closed, mesh);
    EXPECT_TRUE(mesh.I.empty());
    // x has three values and y two, so the third x has no partner and is dropped. The result
    // alternates x and y.
    SetEvt(x, {0, 1, 0.5f});
    SetEvt(y, {0, 1});
    Tpg3D_Path::PathOutline(x, y, false, false, xy, closed);
    EXPECT_EQ(xy, (std::vector<float>{0, 0, 1, 1})) << "only as many points as both arrays";
    EXPECT_FALSE(closed);
    // A smooth triangle: closed whatever the switch says, through the midpoints.
    SetEvt(x, {0, 1, 0});
    SetEvt(y, {0, 0, 1});
    Tpg3D_Path::PathOutline(x, y, true, false, xy, closed);
    EXPECT_TRUE(closed);
    // Each of the three corners becomes 12 points of two floats. The outline starts midway between
    // (0, 0) and (1, 0), hence 0.5 and 0.
    ASSERT_EQ(xy.size(), size_t(2 * 3 * 12));
    EXPECT_FLOAT_EQ(xy[0], 0.5f);
    EXPECT_FLOAT_EQ(xy[1], 0);
    ExtrudePath(xy, closed, mesh);
    // Two faces of 34 triangles each and one wall quad a segment.
    EXPECT_EQ(mesh.I.size(), size_t(2 * 3 * (36 - 2) + 6 * 36));
}

} // namespace
} // namespace tarvo::testing
