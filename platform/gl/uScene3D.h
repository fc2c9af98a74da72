#pragma once
// A lit 3-D scene drawn by OpenGL (core 3.3): batches of primitive shapes,
// each batch one mesh drawn instanced with one texture, flat line sets (grid,
// wire shapes), and a camera hung under two pivots that mouse navigation
// turns and moves. A directional light rides the camera.
//
// Scene axes: X to the right, Y up, Z towards the viewer of the reset view.
// Sizes are full extents: a shape of size (1, 1, 1) fills the unit cube
// around its position. Colours are 32-bit ARGB values (alpha in the top byte).
//
// Threads: the description is plain data (any thread may build it); Render
// runs with a GL context current, on that context's thread.
#include <cstdint>
#include <memory>
#include <vector>

namespace tarvo {

// The two pivots of the camera. The inner pivot pitches (its rotation about X,
// 180 degrees looking level from the front, 160 degrees from 20 degrees above
// the floor) and slides along X; the outer pivot turns about the vertical axis
// and slides along Z. The camera looks at the inner pivot from Distance away.
struct TScene3DCamera {
    float InnerRotX = 160, OuterRotY = 0, InnerPosX = 0, OuterPosZ = 0;
    float Distance = 20, FovYDegrees = 45;

    // Column-major 4 x 4 matrices.
    void ViewMatrix(float (&M)[16]) const;
    void ProjectionMatrix(float AAspect, float (&M)[16]) const;
    // The window position (x right, y down, in pixels of a W x H view) of the
    // scene point P; false when it lies behind the camera.
    bool Project(const float (&P)[3], int32_t W, int32_t H, float& X, float& Y) const;
};

enum class TScene3DShape : int32_t {
    Sphere,
    Cube,
    RoundCube,
    WireCube,
    Cylinder,
    Cone,
    Disk,
    Plane,
    Empty,
    Custom // the batch's own mesh
};

// A mesh of its own: vertices x y z nx ny nz u v, triangles by index. Serial
// names the content as for textures.
struct TScene3DMeshData {
    std::vector<float> V;
    std::vector<uint32_t> I;
    uint64_t Serial = 0;
};

// A 2-D outline (x, y pairs, y down as on a picture) fitted into the unit
// square and extruded through the unit depth: both faces filled with the odd
// winding rule (the outline closed for filling), walls along its segments and,
// when AClosed, from the last point back to the first. Fewer than 2 points
// give an empty mesh.
void ExtrudePath(const std::vector<float>& AXY, bool AClosed, TScene3DMeshData& Out);

// B, G, R, A bytes, top row first (the bitmaps' layout). Serial names the
// content: a new picture needs a new serial, so a context uploads it once.
struct TScene3DTexture {
    int32_t W = 0, H = 0;
    std::vector<uint32_t> Pixels;
    uint64_t Serial = 0;
    static uint64_t NewSerial();
};

struct TScene3DInstance {
    float Pos[3] = {0, 0, 0};
    float Size[3] = {1, 1, 1};
    float RotDegrees[3] = {0, 0, 0}; // about X, then Y, then Z
    uint32_t Color = 0xFFFFFFFFu;
    float Opacity = 1;
};

struct TScene3DBatch {
    TScene3DShape Shape = TScene3DShape::Sphere;
    std::vector<TScene3DInstance> Items;
    std::shared_ptr<const TScene3DTexture> Texture; // none: untextured
    std::shared_ptr<const TScene3DMeshData> Mesh;   // the shape Custom
    // Flat colour, no light; with Cutout, texels of alpha below one half are
    // not drawn (text on quads).
    bool Unlit = false, Cutout = false;
};

// Straight segments in one colour, unlit: pairs of points.
struct TScene3DLines {
    uint32_t Color = 0xFFFFFFFFu;
    std::vector<float> XYZ; // x0 y0 z0 x1 y1 z1 per segment
};

// The most instances one batch draws.
inline constexpr size_t MaxScene3DInstances = 65536;
// The finest subdivision of round shapes.
inline constexpr int32_t MaxScene3DSubdivisions = 256;

struct TScene3D {
    uint32_t Background = 0xFF555555u;
    TScene3DCamera Camera;
    std::vector<TScene3DBatch> Batches;
    std::vector<TScene3DLines> Lines;
};

// The subdivisions of a round shape whose diameter covers APixels on screen:
// a power of two from 8 to MaxScene3DSubdivisions.
int32_t Scene3DSubdivisions(float APixels);

// Draws scenes into the current framebuffer. GL objects are kept per context
// (meshes by shape and subdivision, own meshes and textures by serial) and
// freed with it.
class TScene3DRenderer {
  public:
    TScene3DRenderer();
    ~TScene3DRenderer();
    TScene3DRenderer(const TScene3DRenderer&) = delete;
    TScene3DRenderer& operator=(const TScene3DRenderer&) = delete;
    // False when the shaders do not build in this context (traced once).
    bool Render(const TScene3D& AScene, int32_t W, int32_t H);

    struct Impl;

  private:
    std::unique_ptr<Impl> FImpl;
};

} // namespace tarvo
