// The 3-D scene drawn at 320 x 240 and read back: where points land, what
// the axes show, the kinds of object and textures. Skipped without a context.
#include <memory>

#include "core/model/uEVT.h"
#include "modules/threed/uViewPort.h"
#include "tests/gl/GLTestSupport.h"

namespace tarvo::testing {
namespace {

using gltest::PixelAt;
constexpr int32_t W = 320, H = 240;

void SetEvt(TEVT& e, const std::vector<float>& v) {
    e.setLen(int32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        e.Pvalue[i] = v[i];
}

void SetColors(TEVT& e, const std::vector<uint32_t>& c) {
    e.setLen(int32_t(c.size()));
    for (size_t i = 0; i < c.size(); ++i)
        e.SetRawCell(int32_t(i), c[i]);
}

// Which of red, green and blue leads in a B, G, R, A pixel; -1 for a grey.
int32_t Lead(uint32_t px) {
    const int32_t r = int32_t(px >> 16 & 0xFF), g = int32_t(px >> 8 & 0xFF), b = int32_t(px & 0xFF);
    if (r > g + 40 && r > b + 40) return 0;
    if (g > r + 40 && g > b + 40) return 1;
    if (b > r + 40 && b > g + 40) return 2;
    return -1;
}

class Scene3D : public ::testing::Test {
  protected:
    void SetUp() override {
        v = std::make_unique<TViewPort3DPanel>(nullptr);
        v->SourcesPositions[0] = &pos;
        v->SourcesSize[0] = &size;
        v->SourcesColor[0] = &color;
        v->SetShowGrid(false);
        v->SetDiskSize(0);
    }
    std::vector<uint8_t> Draw(TGLContext& C) {
        std::vector<uint8_t> out;
        EXPECT_TRUE(C.RenderOffscreen(
            W, H, [&] { v->Render(W, H); }, out));
        return out;
    }
    // Where point (x, y, z) of the arrays lands on the picture.
    void Where(float x, float y, float z, int32_t& px, int32_t& py) {
        float p[3], X = 0, Y = 0;
        v->ScenePosition(x, y, z, p);
        EXPECT_TRUE(v->Camera.Project(p, W, H, X, Y));
        px = int32_t(X), py = int32_t(Y);
    }
    std::unique_ptr<TViewPort3DPanel> v;
    TEVT pos{nullptr, 16}, size{nullptr, 4}, color{nullptr, 4};
};

TEST_F(Scene3D, SizesGiveObjectsColouredByTheirPointAndPlacedByTheMapping) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Core33);
    v->SetShowAxis(false);
    // Three points, the middle one of size 0: two spheres, red at the left, blue at the right.
    SetEvt(pos, {0.2f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.8f, 0.5f, 0.5f});
    SetEvt(size, {0.5f, 0, 0.5f});
    SetColors(color, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu});
    v->SetZoomScale(1);
    v->SetviewSize(5);
    v->UpdateAllSources(1);
    const std::vector<uint8_t> p = Draw(*gl);
    int32_t lx, ly, mx, my, rx, ry;
    Where(0.2f, 0.5f, 0.5f, lx, ly);
    Where(0.5f, 0.5f, 0.5f, mx, my);
    Where(0.8f, 0.5f, 0.5f, rx, ry);
    EXPECT_LT(lx, mx);
    EXPECT_LT(mx, rx);
    EXPECT_EQ(Lead(PixelAt(p, W, lx, ly)), 0);
    EXPECT_EQ(PixelAt(p, W, mx, my), 0xFF555555u) << "the point of size 0 shows nothing";
    EXPECT_EQ(Lead(PixelAt(p, W, rx, ry)), 2) << "the second object takes the third point's colour";

    // x 1 lands right of the centre, z 1 above it, y 1 nearer (lower on the picture).
    struct {
        float x, y, z;
        int32_t dx, dy;
    } moves[] = {{1, 0.5f, 0.5f, 1, 0}, {0.5f, 0.5f, 1, 0, -1}, {0.5f, 1, 0.5f, 0, 1}};
    for (auto m : moves) {
        SetEvt(pos, {m.x, m.y, m.z});
        SetEvt(size, {0.6f});
        v->UpdateAllSources(1);
        const std::vector<uint8_t> q = Draw(*gl);
        int32_t x, y;
        Where(m.x, m.y, m.z, x, y);
        EXPECT_EQ(Lead(PixelAt(q, W, x, y)), 0) << m.x << " " << m.y << " " << m.z;
        EXPECT_EQ(PixelAt(q, W, W / 2, H / 2), 0xFF555555u) << "the centre stays empty";
        if (m.dx) {
            EXPECT_GT((x - W / 2) * m.dx, 20);
        }
        if (m.dy) {
            EXPECT_GT((y - H / 2) * m.dy, 5);
        }
    }
}

TEST_F(Scene3D, AxisColoursAndShowAxisOff) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Core33);
    v->SetZoomScale(1);
    v->SetAxisSize(4);
    // Seen from above, so that the three axes separate on the picture.
    v->Camera.InnerRotX = 125;
    v->Camera.OuterRotY = -30;
    v->Camera.Distance = 3; // close enough for the thin axes to cover pixels
    std::vector<uint8_t> p = Draw(*gl);
    TScene3DCamera cam = v->Camera;
    const float ends[3][3] = {{0.8f, 0, 0}, {0, 0, 0.8f}, {0, 0.8f, 0}};
    for (int32_t a = 0; a < 3; ++a) {
        float X, Y;
        ASSERT_TRUE(cam.Project(ends[a], W, H, X, Y));
        EXPECT_EQ(Lead(PixelAt(p, W, int32_t(X), int32_t(Y))), a) << "axis " << a;
    }
    v->SetShowAxis(false);
    p = Draw(*gl);
    for (int32_t a = 0; a < 3; ++a) {
        float X, Y;
        cam.Project(ends[a], W, H, X, Y);
        EXPECT_EQ(PixelAt(p, W, int32_t(X), int32_t(Y)), 0xFF555555u) << "axis " << a;
    }
}

TEST_F(Scene3D, MeshTypeOfSetOneChangesWhileSetTwoKeepsItsObjects) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Core33);
    v->SetShowAxis(false);
    v->SetZoomScale(1);
    v->SetviewSize(5);
    TEVT pos2(nullptr, 4), size2(nullptr, 2), color2(nullptr, 2);
    SetEvt(pos, {0.25f, 0.5f, 0.5f});
    SetEvt(size, {1.2f});
    SetColors(color, {0xFFFF0000u});
    SetEvt(pos2, {0.75f, 0.5f, 0.5f});
    SetEvt(size2, {1.2f});
    SetColors(color2, {0xFF00FF00u});
    v->SourcesPositions[1] = &pos2;
    v->SourcesSize[1] = &size2;
    v->SourcesColor[1] = &color2;
    v->UpdateAll();
    int32_t lx, ly, rx, ry;
    Where(0.25f, 0.5f, 0.5f, lx, ly);
    Where(0.75f, 0.5f, 0.5f, rx, ry);
    std::vector<uint8_t> p = Draw(*gl);
    EXPECT_EQ(Lead(PixelAt(p, W, lx, ly)), 0);
    EXPECT_EQ(Lead(PixelAt(p, W, rx, ry)), 1);
    // A wire cube leaves its middle open; set 2's sphere stays.
    v->SetMeshType(1, 2);
    p = Draw(*gl);
    EXPECT_EQ(PixelAt(p, W, lx, ly), 0xFF555555u);
    EXPECT_EQ(Lead(PixelAt(p, W, rx, ry)), 1);
    int32_t red = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W / 2; ++x)
            red += Lead(PixelAt(p, W, x, y)) == 0;
    EXPECT_GT(red, 20) << "the cube's edges";
}

TEST_F(Scene3D, ATextureColoursTheObjectAndAWhiteOneLeavesItsColour) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Core33);
    v->SetShowAxis(false);
    v->SetZoomScale(1);
    SetEvt(pos, {0.5f, 0.5f, 0.5f});
    SetEvt(size, {3});
    SetColors(color, {0xFFFFFFFFu});
    auto tex = std::make_shared<TScene3DTexture>();
    tex->W = tex->H = 4;
    tex->Pixels.assign(16, 0xFF0000FFu); // blue
    tex->Serial = TScene3DTexture::NewSerial();
    v->UpdateTextures(1, tex);
    v->UpdateAllSources(1);
    EXPECT_EQ(Lead(PixelAt(Draw(*gl), W, W / 2, H / 2)), 2);
    // The viewer's stand-in for a missing file: white, the object's own colour.
    auto white = std::make_shared<TScene3DTexture>();
    white->W = white->H = 10;
    white->Pixels.assign(100, 0xFFFFFFFFu);
    white->Serial = TScene3DTexture::NewSerial();
    SetColors(color, {0xFF00FF00u});
    v->UpdateTextures(1, white);
    v->UpdateAllSources(1);
    EXPECT_EQ(Lead(PixelAt(Draw(*gl), W, W / 2, H / 2)), 1);
}

TEST_F(Scene3D, CaptionsStandAboveTheirObjectsInTheCaptionColour) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Core33);
    v->SetShowAxis(false);
    v->SetZoomScale(1);
    v->SetviewSize(5);
    v->SetCaptionsSize(2); // captions 1 unit high at this zoom and view size
    v->SetCaptionsColor(0xFFFF0000u);
    SetEvt(pos, {0.5f, 0.5f, 0.5f});
    SetEvt(size, {1});
    SetColors(color, {0xFF00FF00u});
    v->UpdateAllSources(1);
    // Red pixels in the band above the green sphere: with a caption, and none without.
    auto redAbove = [&](const std::vector<uint8_t>& p) {
        int32_t x, y, red = 0;
        Where(0.5f, 0.5f, 0.5f, x, y);
        for (int32_t yy = 0; yy < y - 10; ++yy)
            for (int32_t xx = 0; xx < W; ++xx)
                red += Lead(PixelAt(p, W, xx, yy)) == 0;
        return red;
    };
    EXPECT_EQ(redAbove(Draw(*gl)), 0);
    v->UpdateCaptions(1, "HELLO");
    ASSERT_EQ(v->Captions[0].size(), 1u);
    EXPECT_GT(redAbove(Draw(*gl)), 50);
    // Turned with the camera, the caption still faces it.
    v->Camera.OuterRotY = 70;
    v->UpdateAllSources(1);
    EXPECT_GT(redAbove(Draw(*gl)), 50);
}

// What a mesh module hands the scene: here one extruded outline.
class TOneShape : public TViewPort3DClient {
  public:
    TScene3DBatch Batch;
    void AddBatches(std::vector<TScene3DBatch>& Out) const override { Out.push_back(Batch); }
    void ViewportChanged(TViewPort3DPanel&, bool) override {}
    void ViewportGone(TViewPort3DPanel&) override {}
};

TEST_F(Scene3D, AnExtrudedOutlineIsFilledWithTheOddRuleAndADiskLiesFlat) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Core33);
    v->SetShowAxis(false);
    // A square ring drawn as one outline crossing itself: the odd rule leaves the middle open.
    auto mesh = std::make_shared<TScene3DMeshData>();
    ExtrudePath(
        {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f, 0.75f, 0.25f, 0.25f, 0.25f},
        true, *mesh);
    mesh->Serial = TScene3DTexture::NewSerial();
    TOneShape shape;
    shape.Batch.Shape = TScene3DShape::Custom;
    shape.Batch.Mesh = mesh;
    TScene3DInstance it;
    std::fill_n(it.Size, 3, 6.0f);
    it.Size[2] = 0.2f;
    it.Color = 0xFFFF0000u;
    shape.Batch.Items.push_back(it);
    v->Attach(&shape);
    // Seen from the front, level.
    v->Camera.InnerRotX = 180;
    const std::vector<uint8_t> p = Draw(*gl);
    const float ring[3] = {2.25f, 0, 0.1f}, hole[3] = {0, 0, 0.1f};
    float x, y;
    ASSERT_TRUE(v->Camera.Project(ring, W, H, x, y));
    EXPECT_EQ(Lead(PixelAt(p, W, int32_t(x), int32_t(y))), 0);
    ASSERT_TRUE(v->Camera.Project(hole, W, H, x, y));
    EXPECT_EQ(PixelAt(p, W, int32_t(x), int32_t(y)), 0xFF555555u);
    // A disk lies flat whatever its height says: seen from above, nothing stands over it.
    shape.Batch.Shape = TScene3DShape::Disk;
    shape.Batch.Items[0] = TScene3DInstance{};
    std::fill_n(shape.Batch.Items[0].Size, 3, 4.0f);
    shape.Batch.Items[0].Color = 0xFFFF0000u;
    v->Camera.InnerRotX = 150;
    const std::vector<uint8_t> d = Draw(*gl);
    const float onDisk[3] = {0, 0, 1.5f}, over[3] = {0, 1.8f, 0};
    ASSERT_TRUE(v->Camera.Project(onDisk, W, H, x, y));
    EXPECT_EQ(Lead(PixelAt(d, W, int32_t(x), int32_t(y))), 0);
    ASSERT_TRUE(v->Camera.Project(over, W, H, x, y));
    EXPECT_EQ(PixelAt(d, W, int32_t(x), int32_t(y)), 0xFF555555u);
    v->Detach(&shape);
}

} // namespace
} // namespace tarvo::testing
