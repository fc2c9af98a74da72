/*
 * Draws a scene of instanced shapes and line sets into whatever framebuffer is bound in the
 * current OpenGL context. The camera gives the view and projection matrices; shape meshes are
 * built on the CPU, uploaded once and cached per context, and instance data is uploaded anew for
 * each batch drawn. Render runs opaque batches first, then lines, then translucent batches, and
 * finally discards cached custom meshes and textures that have gone unused. ExtrudePath stands
 * apart: it turns a 2-D outline into mesh data of the same vertex layout as the built-in shapes.
 */
#include "platform/gl/uScene3D.h"

#include <GL/glu.h>
#include <QObject>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <map>
#include <unordered_map>

#include "core/log/uTrace.h"

namespace tarvo {

// ---------------------------------------------------------------------------
// Camera

namespace {

// Builds the camera's pose in the world by chaining pivots, the outermost first; the last
// translation is thus the first to act on the camera. With the other values 0, InnerRotX 180 and
// Distance 10 put the camera at (0, 0, 10), looking along -Z at the origin. InnerRotX 170 turns by
// -10 degrees and lifts it to about (0, 1.74, 9.85), looking down. Changing the order of the calls
// changes the orbit.
glm::mat4 CameraWorld(const TScene3DCamera& C) {
    glm::mat4 m(1.0f);
    m = glm::translate(m, glm::vec3(0, 0, C.OuterPosZ));
    m = glm::rotate(m, glm::radians(C.OuterRotY), glm::vec3(0, 1, 0));
    m = glm::translate(m, glm::vec3(C.InnerPosX, 0, 0));
    // 180 degrees is level: the inner pivot's angle counts from looking straight down the floor's far side.
    m = glm::rotate(m, glm::radians(C.InnerRotX - 180.0f), glm::vec3(1, 0, 0));
    return glm::translate(m, glm::vec3(0, 0, C.Distance));
}

// The view matrix takes world points into camera space, which is the inverse of placing the camera
// in the world.
glm::mat4 View(const TScene3DCamera& C) {
    return glm::inverse(CameraWorld(C));
}

glm::mat4 Projection(const TScene3DCamera& C, float AAspect) {
    // An aspect that is zero or negative is replaced by 1, since the perspective divides by it.
    // Geometry nearer than 0.05 or farther than 2000 units is clipped.
    return glm::perspective(glm::radians(C.FovYDegrees), AAspect > 0 ? AAspect : 1.0f, 0.05f, 2000.0f);
}

} // namespace

void TScene3DCamera::ViewMatrix(float (&M)[16]) const {
    const glm::mat4 v = View(*this);
    // Column by column, the order in which glm stores a matrix and OpenGL reads it untransposed.
    std::copy_n(glm::value_ptr(v), 16, M);
}

void TScene3DCamera::ProjectionMatrix(float AAspect, float (&M)[16]) const {
    const glm::mat4 p = Projection(*this, AAspect);
    std::copy_n(glm::value_ptr(p), 16, M);
}

// Maps a world point to pixels with the origin at the top left. In an 800 x 600 view, normalised
// coordinates (0.5, 0.5) become X = 0.75 * 800 = 600 and Y = 0.25 * 600 = 150; y is flipped
// because OpenGL counts it upwards. True does not mean visible: a point beside the view gets
// coordinates outside 0..W or 0..H.
bool TScene3DCamera::Project(const float (&P)[3], int32_t W, int32_t H, float& X, float& Y) const {
    if (W < 1 || H < 1) return false;
    const glm::vec4 c = Projection(*this, float(W) / float(H)) * View(*this) * glm::vec4(P[0], P[1], P[2], 1);
    // w is the distance ahead of the camera. At or behind the camera the division would fail or
    // mirror the point, so X and Y are left untouched.
    if (c.w <= 0) return false;
    X = (c.x / c.w * 0.5f + 0.5f) * float(W);
    Y = (0.5f - c.y / c.w * 0.5f) * float(H);
    return true;
}

// Numbers start at 1 and are handed out atomically, so two threads cannot receive the same one.
// Relaxed order is enough because only uniqueness matters. The renderer uses the serial as the key
// of its texture cache.
uint64_t TScene3DTexture::NewSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Picks the number of segments for a round shape from its size on screen. For 100 pixels the
// target is 50, so n goes 8, 16, 32, 64, unless MaxScene3DSubdivisions stops it sooner. Doubling
// keeps the number of different meshes in the cache small and spares a rebuild at each slight
// change of size.
int32_t Scene3DSubdivisions(float APixels) {
    int32_t n = 8;
    while (n < MaxScene3DSubdivisions && float(n) < APixels * 0.5f)
        n *= 2;
    return n;
}

// ---------------------------------------------------------------------------
// Unit meshes: centred, extent 1 on each axis; vertices x y z nx ny nz u v.

namespace {

// Mesh under construction: eight floats a vertex in V and indices into them in I. With Lines set
// the indices form pairs instead of triangles. Count gives the index the next vertex will get,
// which the builders use as the base of a new part.
struct TMeshData {
    std::vector<float> V;
    std::vector<uint32_t> I;
    bool Lines = false;
    void Vertex(glm::vec3 p, glm::vec3 n, float u, float v) {
        V.insert(V.end(), {p.x, p.y, p.z, n.x, n.y, n.z, u, v});
    }
    uint32_t Count() const { return uint32_t(V.size() / 8); }
};

constexpr float Pi = 3.14159265358979f;

TMeshData SphereMesh(int32_t N) {
    TMeshData m;
    // N = 8 gives 4 stacks, hence 5 rings of 9 vertices and 4 * 8 * 6 = 192 indices.
    const int32_t stacks = std::max(4, N / 2);
    for (int32_t s = 0; s <= stacks; ++s) {
        const float phi = Pi * float(s) / float(stacks);
        // The last vertex of a ring lies where the first one does but carries u = 1 instead of 0.
        // Sharing one vertex would squeeze the whole texture backwards into the last segment.
        for (int32_t k = 0; k <= N; ++k) {
            const float th = 2 * Pi * float(k) / float(N);
            const glm::vec3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
            m.Vertex(n * 0.5f, n, float(k) / float(N), float(s) / float(stacks));
        }
    }
    for (int32_t s = 0; s < stacks; ++s)
        for (int32_t k = 0; k < N; ++k) {
            // a lies on the upper ring and b straight below it; a ring holds N + 1 vertices, hence
            // the step. At the poles one triangle of each quad has no area and draws nothing.
            const uint32_t a = uint32_t(s * (N + 1) + k), b = a + uint32_t(N + 1);
            m.I.insert(m.I.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    return m;
}

// A cube of G x G quads a face; ARadius > 0 rounds its edges and corners.
TMeshData CubeMesh(int32_t G, float ARadius) {
    TMeshData m;
    const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const glm::vec3& n : normals) {
        // Any axis across the normal will do for u: X for the top and bottom faces, Y for the
        // others. With v = n x u, the product u x v gives n again, so the index order below runs
        // counter-clockwise seen from outside.
        const glm::vec3 u = std::fabs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        const glm::vec3 v = glm::cross(n, u);
        const uint32_t base = m.Count();
        for (int32_t j = 0; j <= G; ++j)
            for (int32_t i = 0; i <= G; ++i) {
                const float a = float(i) / float(G) - 0.5f, b = float(j) / float(G) - 0.5f;
                glm::vec3 p = n * 0.5f + u * a + v * b, nn = n;
                if (ARadius > 0) {
                    // Clamping finds the nearest point of a smaller inner box, and the vertex is
                    // set ARadius away from it. With radius 0.15 the corner (0.5, 0.5, 0.5) has
                    // the inner point (0.35, 0.35, 0.35) and moves to about 0.437 on each axis. In
                    // the flat middle of a face the offset equals the face normal times the
                    // radius, so the point stays put.
                    const glm::vec3 inner =
                        glm::clamp(p, glm::vec3(-0.5f + ARadius), glm::vec3(0.5f - ARadius));
                    const glm::vec3 d = p - inner;
                    if (glm::length(d) > 1e-6f) nn = glm::normalize(d);
                    p = inner + nn * ARadius;
                }
                m.Vertex(p, nn, a + 0.5f, b + 0.5f);
            }
        for (int32_t j = 0; j < G; ++j)
            for (int32_t i = 0; i < G; ++i) {
                const uint32_t q = base + uint32_t(j * (G + 1) + i), r = q + uint32_t(G + 1);
                m.I.insert(m.I.end(), {q, q + 1, r, q + 1, r + 1, r});
            }
    }
    return m;
}

TMeshData WireCubeMesh() {
    TMeshData m;
    m.Lines = true;
    // The three bits of the corner number choose the sign on x, y and z.
    for (int32_t c = 0; c < 8; ++c)
        m.Vertex(glm::vec3(c & 1 ? 0.5f : -0.5f, c & 2 ? 0.5f : -0.5f, c & 4 ? 0.5f : -0.5f),
                 glm::vec3(0, 1, 0), 0, 0);
    // An edge joins two corners whose numbers differ in one bit, and it is added only from the
    // corner where that bit is clear. This gives 12 edges without duplicates: corner 5 (binary
    // 101) adds only 5-7.
    for (uint32_t a = 0; a < 8; ++a)
        for (uint32_t bit : {1u, 2u, 4u})
            if (!(a & bit)) m.I.insert(m.I.end(), {a, a | bit});
    return m;
}

// Cylinder (ATopRadius 0.5) or cone (0) along Y, with its caps.
TMeshData RoundBodyMesh(int32_t N, float ATopRadius) {
    TMeshData m;
    // The side normal leans up by this amount: 0 for a cylinder, 0.5 for a cone, whose radius
    // shrinks by 0.5 over the height.
    const float slope = 0.5f - ATopRadius; // radial drop over the height 1
    for (int32_t k = 0; k <= N; ++k) {
        const float th = 2 * Pi * float(k) / float(N), c = std::cos(th), s = std::sin(th);
        const glm::vec3 n = glm::normalize(glm::vec3(c, slope, s));
        // Bottom and top vertices alternate, so even indices lie on the lower rim and odd ones on
        // the upper; the index loop relies on that.
        m.Vertex(glm::vec3(c * 0.5f, -0.5f, s * 0.5f), n, float(k) / float(N), 1);
        m.Vertex(glm::vec3(c * ATopRadius, 0.5f, s * ATopRadius), n, float(k) / float(N), 0);
    }
    for (int32_t k = 0; k < N; ++k) {
        const uint32_t a = uint32_t(2 * k);
        m.I.insert(m.I.end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
    }
    // Caps get vertices of their own because their normals differ from those of the side at the
    // same place.
    for (float y : {-0.5f, 0.5f}) {
        const float r = y < 0 ? 0.5f : ATopRadius;
        // A cone has no top cap.
        if (r <= 0) continue;
        const glm::vec3 n(0, y < 0 ? -1.0f : 1.0f, 0);
        const uint32_t centre = m.Count();
        m.Vertex(glm::vec3(0, y, 0), n, 0.5f, 0.5f);
        for (int32_t k = 0; k <= N; ++k) {
            const float th = 2 * Pi * float(k) / float(N), c = std::cos(th), s = std::sin(th);
            m.Vertex(glm::vec3(c * r, y, s * r), n, 0.5f + c * 0.5f, 0.5f + s * 0.5f);
        }
        for (int32_t k = 0; k < N; ++k)
            m.I.insert(m.I.end(), {centre, centre + 1 + uint32_t(k), centre + 2 + uint32_t(k)});
    }
    return m;
}

// Flat in the floor plane: its height never shows (two-sided light lights the underside).
TMeshData DiskMesh(int32_t N) {
    TMeshData m;
    const glm::vec3 n(0, 1, 0);
    m.Vertex(glm::vec3(0), n, 0.5f, 0.5f);
    // The rim's last point repeats the first, so the fan closes without wrapping its indices.
    for (int32_t k = 0; k <= N; ++k) {
        const float th = 2 * Pi * float(k) / float(N), c = std::cos(th), s = std::sin(th);
        m.Vertex(glm::vec3(c * 0.5f, 0, s * 0.5f), n, 0.5f + c * 0.5f, 0.5f + s * 0.5f);
    }
    for (int32_t k = 0; k < N; ++k)
        m.I.insert(m.I.end(), {0, 1 + uint32_t(k), 2 + uint32_t(k)});
    return m;
}

TMeshData PlaneMesh() {
    TMeshData m;
    const glm::vec3 n(0, 0, 1);
    // v is 0 at the upper edge, where the first row of an uploaded texture therefore appears.
    m.Vertex({-0.5f, -0.5f, 0}, n, 0, 1);
    m.Vertex({0.5f, -0.5f, 0}, n, 1, 1);
    m.Vertex({-0.5f, 0.5f, 0}, n, 0, 0);
    m.Vertex({0.5f, 0.5f, 0}, n, 1, 0);
    m.I = {0, 1, 2, 1, 3, 2};
    return m;
}

// Lists the shapes whose mesh depends on the subdivision count. A shape missing here gets N = 0
// from DrawBatch and a single cache entry, so a new shape built from N has to be added.
bool IsRound(TScene3DShape S) {
    return S == TScene3DShape::Sphere || S == TScene3DShape::Cylinder || S == TScene3DShape::Cone ||
           S == TScene3DShape::Disk || S == TScene3DShape::RoundCube;
}

TMeshData MakeMesh(TScene3DShape S, int32_t N) {
    switch (S) {
    case TScene3DShape::Sphere:
        return SphereMesh(N);
    case TScene3DShape::Cube:
        return CubeMesh(1, 0);
    case TScene3DShape::RoundCube:
        return CubeMesh(std::max(2, N / 4), 0.15f);
    case TScene3DShape::WireCube:
        return WireCubeMesh();
    case TScene3DShape::Cylinder:
        return RoundBodyMesh(N, 0.5f);
    case TScene3DShape::Disk:
        return DiskMesh(N);
    case TScene3DShape::Cone:
        return RoundBodyMesh(N, 0);
    case TScene3DShape::Plane:
        return PlaneMesh();
    // No mesh is made for these: DrawBatch turns Empty away beforehand, and Mesh takes Custom data
    // from the batch.
    case TScene3DShape::Empty:
    case TScene3DShape::Custom:
        break;
    }
    return {};
}

// The GLU tessellator's output gathered as triangles.
struct TTessOut {
    // Borrowed from ExtrudePath, so that TessCombine can append points the indices in Tri may
    // refer to.
    std::vector<glm::vec2>* Points;
    std::vector<uint32_t> Tri;
    // Indices of the primitive now being emitted; TessEnd turns them into triangles once the mode
    // and all its vertices are known.
    std::vector<uint32_t> Pending;
    GLenum Mode = GL_TRIANGLES;
    bool Failed = false;
};

void APIENTRY TessBegin(GLenum AMode, void* AData) {
    auto* t = static_cast<TTessOut*>(AData);
    t->Mode = AMode;
    t->Pending.clear();
}

void APIENTRY TessVertex(void* AVertex, void* AData) {
    auto* t = static_cast<TTessOut*>(AData);
    // The pointer is no address but a point index carried through GLU as one, as ExtrudePath and
    // TessCombine pass it.
    t->Pending.push_back(uint32_t(reinterpret_cast<uintptr_t>(AVertex)));
}

void APIENTRY TessEnd(void* AData) {
    auto* t = static_cast<TTessOut*>(AData);
    const std::vector<uint32_t>& p = t->Pending;
    // No edge-flag callback is registered, so GLU may also emit fans and strips. A fan 0 1 2 3
    // becomes (0 1 2), (0 2 3). A strip 0 1 2 3 becomes (0 1 2), (2 1 3): swapping two indices in
    // odd triangles keeps them all turning the same way.
    if (t->Mode == GL_TRIANGLES) {
        for (size_t i = 0; i + 2 < p.size(); i += 3)
            t->Tri.insert(t->Tri.end(), {p[i], p[i + 1], p[i + 2]});
    } else if (t->Mode == GL_TRIANGLE_FAN) {
        for (size_t i = 1; i + 1 < p.size(); ++i)
            t->Tri.insert(t->Tri.end(), {p[0], p[i], p[i + 1]});
    } else if (t->Mode == GL_TRIANGLE_STRIP) {
        for (size_t i = 0; i + 2 < p.size(); ++i)
            if (i % 2 == 0)
                t->Tri.insert(t->Tri.end(), {p[i], p[i + 1], p[i + 2]});
            else
                t->Tri.insert(t->Tri.end(), {p[i + 1], p[i], p[i + 2]});
    }
}

// Crossings make new points.
void APIENTRY TessCombine(GLdouble ACoords[3], void* [4], GLfloat[4], void** AOut, void* AData) {
    auto* t = static_cast<TTessOut*>(AData);
    // Appending leaves the outline's own points at 0 .. n - 1, where the walls look for them. A
    // five-pointed star drawn in one stroke gains its five crossings as points 5 to 9.
    t->Points->push_back(glm::vec2(float(ACoords[0]), float(ACoords[1])));
    *AOut = reinterpret_cast<void*>(uintptr_t(t->Points->size() - 1));
}

void APIENTRY TessError(GLenum, void* AData) {
    // GLU reports errors only through this callback, so the flag tells ExtrudePath afterwards not
    // to use the triangles.
    static_cast<TTessOut*>(AData)->Failed = true;
}

} // namespace

// Makes a solid of depth 1 from an outline given as x, y pairs with y downwards: front and back
// caps from the tessellator, then one wall quad for each segment. Old content of Out is dropped
// first, so fewer than two points leave it empty. The caps are filled as if the outline were
// closed even when AClosed is false; only the wall from the last point to the first is then left
// out.
void ExtrudePath(const std::vector<float>& AXY, bool AClosed, TScene3DMeshData& Out) {
    Out.V.clear();
    Out.I.clear();
    const size_t n = AXY.size() / 2;
    if (n < 2) return;
    // Fitted into -0.5 .. 0.5, y up.
    float x0 = AXY[0], x1 = AXY[0], y0 = AXY[1], y1 = AXY[1];
    for (size_t i = 0; i < n; ++i) {
        x0 = std::min(x0, AXY[2 * i]), x1 = std::max(x1, AXY[2 * i]);
        y0 = std::min(y0, AXY[2 * i + 1]), y1 = std::max(y1, AXY[2 * i + 1]);
    }
    // Each axis is scaled on its own, so the outline's proportions are not kept. With x from 10 to
    // 30, sx is 0.05 and x = 20 lands at 0. An axis without extent takes scale 1, which avoids a
    // division by zero.
    const float sx = x1 > x0 ? 1 / (x1 - x0) : 1, sy = y1 > y0 ? 1 / (y1 - y0) : 1;
    std::vector<glm::vec2> pts;
    for (size_t i = 0; i < n; ++i)
        pts.push_back({(AXY[2 * i] - x0) * sx - 0.5f, 0.5f - (AXY[2 * i + 1] - y0) * sy});
    TTessOut t{&pts, {}, {}, GL_TRIANGLES, false};
    if (GLUtesselator* tess = gluNewTess()) {
        // By the odd rule an area enclosed twice stays open, such as the middle of a star drawn in
        // one stroke.
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        gluTessNormal(tess, 0, 0, 1);
        gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<void(APIENTRY*)()>(&TessBegin));
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<void(APIENTRY*)()>(&TessVertex));
        gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<void(APIENTRY*)()>(&TessEnd));
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(APIENTRY*)()>(&TessCombine));
        gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<void(APIENTRY*)()>(&TessError));
        // Sized in advance because GLU requires the coordinates to stay in place until
        // gluTessEndPolygon; a vector growing in the loop could move them.
        std::vector<GLdouble> coords(n * 3);
        gluTessBeginPolygon(tess, &t);
        gluTessBeginContour(tess);
        for (size_t i = 0; i < n; ++i) {
            coords[3 * i] = pts[i].x, coords[3 * i + 1] = pts[i].y, coords[3 * i + 2] = 0;
            gluTessVertex(tess, &coords[3 * i], reinterpret_cast<void*>(uintptr_t(i)));
        }
        gluTessEndContour(tess);
        gluTessEndPolygon(tess);
        gluDeleteTess(tess);
    }
    TMeshData m;
    // After a tessellation error the caps are left out, but the walls are still built.
    if (!t.Failed)
        for (float z : {0.5f, -0.5f}) {
            // The caps cannot share vertices since their normals are opposite. The base shifts the
            // tessellator's indices to this cap's copy of the points.
            const uint32_t base = m.Count();
            for (const glm::vec2& p : pts)
                m.Vertex({p.x, p.y, z}, {0, 0, z > 0 ? 1.0f : -1.0f}, p.x + 0.5f, 0.5f - p.y);
            for (uint32_t i : t.Tri)
                m.I.push_back(base + i);
        }
    // Walls along the outline's segments.
    const size_t segs = AClosed ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
        // The modulo closes the outline: with four points the last segment runs from 3 to 0. An
        // open outline stops before that segment.
        const glm::vec2 a = pts[i], b = pts[(i + 1) % n];
        const glm::vec2 d = b - a;
        // Repeated points, such as a closed path that ends on its starting point, give a segment
        // without direction, whose normal could not be computed.
        if (glm::length(d) <= 1e-9f) continue;
        const glm::vec3 nn = glm::normalize(glm::vec3(d.y, -d.x, 0));
        const uint32_t q = m.Count();
        m.Vertex({a.x, a.y, 0.5f}, nn, 0, 0);
        m.Vertex({b.x, b.y, 0.5f}, nn, 1, 0);
        m.Vertex({a.x, a.y, -0.5f}, nn, 0, 1);
        m.Vertex({b.x, b.y, -0.5f}, nn, 1, 1);
        m.I.insert(m.I.end(), {q, q + 1, q + 2, q + 1, q + 3, q + 2});
    }
    Out.V = std::move(m.V);
    Out.I = std::move(m.I);
}

namespace {

// Model matrix columns (16), colour (4), size (3) an instance.
constexpr int32_t InstanceFloats = 23;

// Locations 0 to 2 come from the mesh and 3 to 8 from the instance buffer; they must agree with
// the attribute setup in Mesh. Normals are divided by the squared size because the model matrix
// multiplies by the size once more: at size 2 a component ends up halved, as a stretched surface
// needs. The lower bound keeps a size of 0 from dividing by zero.
const char* const MeshVertexShader = R"(#version 330 core
layout(location = 0) in vec3 pos;
layout(location = 1) in vec3 nrm;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 m0;
layout(location = 4) in vec4 m1;
layout(location = 5) in vec4 m2;
layout(location = 6) in vec4 m3;
layout(location = 7) in vec4 col;
layout(location = 8) in vec3 scl;
uniform mat4 viewProj;
uniform mat4 view;
out vec3 vN;
out vec2 vUV;
out vec4 vCol;
void main() {
    mat4 model = mat4(m0, m1, m2, m3);
    gl_Position = viewProj * model * vec4(pos, 1.0);
    // (R S)^-T n = R S n / s^2: no inverse of a flattened shape.
    vN = mat3(view) * (mat3(model) * (nrm / max(scl * scl, vec3(1e-12))));
    vUV = uv;
    vCol = col;
})";

// The texture's alpha serves only the cutout test at 0.5; the opacity written is the instance's
// own. Light scales the colour between 0.45 for faces turned away and 1.0 for faces square to it.
// The normal is turned according to gl_FrontFacing, so the index order of a mesh affects its
// lighting even though Render culls nothing.
const char* const MeshFragmentShader = R"(#version 330 core
in vec3 vN;
in vec2 vUV;
in vec4 vCol;
uniform sampler2D tex;
uniform bool textured;
uniform bool lit;
uniform bool cutout;
uniform vec3 lightDir;
out vec4 color;
void main() {
    vec3 base = vCol.rgb;
    if (textured) {
        vec4 t = texture(tex, vUV);
        if (cutout && t.a < 0.5) discard;
        base *= t.rgb;
    }
    if (lit) {
        vec3 n = normalize(vN);
        if (!gl_FrontFacing) n = -n;
        float d = max(dot(n, -lightDir), 0.0);
        base *= 0.45 + 0.55 * d;
    }
    color = vec4(base, vCol.a);
})";

// Line points are already world coordinates, so there is no model matrix.
const char* const LineVertexShader = R"(#version 330 core
layout(location = 0) in vec3 pos;
uniform mat4 viewProj;
void main() {
    gl_Position = viewProj * vec4(pos, 1.0);
})";

const char* const LineFragmentShader = R"(#version 330 core
uniform vec4 lineColor;
out vec4 color;
void main() {
    color = lineColor;
})";

// GL objects of one uploaded mesh. A Vao of 0 marks an entry the cache has just created and Mesh
// still has to fill.
struct TGLMesh {
    GLuint Vao = 0, Vbo = 0, Ibo = 0;
    GLsizei Count = 0;
    bool Lines = false;
    uint64_t UsedInFrame = 0;
};

// Takes red, green and blue from the low 24 bits and ignores the top byte: 0xFF8000 gives (1,
// 0.502, 0). Callers that store alpha in the top byte pass it separately, as Render does for
// lines.
glm::vec4 Rgba(uint32_t C, float AOpacity) {
    return {float((C >> 16) & 0xFF) / 255.0f, float((C >> 8) & 0xFF) / 255.0f, float(C & 0xFF) / 255.0f,
            std::clamp(AOpacity, 0.0f, 1.0f)};
}

} // namespace

// ---------------------------------------------------------------------------
// Renderer

struct TScene3DRenderer::Impl {
    // The GL objects of one context.
    struct TContextObjects {
        std::unique_ptr<QOpenGLShaderProgram> Mesh, Line;
        // Keyed by shape and a number: the subdivision count of a round shape, the serial of a
        // custom mesh, 0 otherwise.
        std::map<std::pair<int32_t, uint64_t>, TGLMesh> Meshes;
        struct TTex {
            GLuint Id = 0;
            uint64_t UsedInFrame = 0;
        };
        std::unordered_map<uint64_t, TTex> Textures;
        GLuint InstanceVbo = 0, LineVao = 0, LineVbo = 0;
        // Counts the renders in this context; cached entries are stamped with it to tell their
        // age.
        uint64_t Frame = 0;
        // Set when the shaders do not build, so that later frames neither compile them nor log the
        // error again.
        bool Failed = false;
    };
    // Declared before Guard and therefore destroyed after it: the connections are cut before the
    // map they would erase from goes.
    std::map<QOpenGLContext*, TContextObjects> PerContext;
    // Ends the connections to contexts when the renderer goes.
    QObject Guard;
    // Instance data of the batch being drawn, kept as a member so its memory is reused.
    std::vector<float> Scratch;

    TContextObjects* Objects(QOpenGLContext* Ctx) {
        // The connection is made only when a context is first seen. Erasing the entry on
        // destruction also matters because a new context may get the same address and must not
        // inherit stale object names.
        auto it = PerContext.find(Ctx);
        if (it != PerContext.end()) return &it->second;
        // The objects die with the context.
        QObject::connect(Ctx, &QOpenGLContext::aboutToBeDestroyed, &Guard,
                         [this, Ctx] { PerContext.erase(Ctx); });
        return &PerContext[Ctx];
    }

    static std::unique_ptr<QOpenGLShaderProgram> Program(const char* AVertex, const char* AFragment) {
        auto p = std::make_unique<QOpenGLShaderProgram>();
        if (!p->addShaderFromSourceCode(QOpenGLShader::Vertex, AVertex) ||
            !p->addShaderFromSourceCode(QOpenGLShader::Fragment, AFragment) || !p->link()) {
            TraceError("OpenGL: the 3-D scene shader does not build: " + p->log().toStdString(), true);
            return nullptr;
        }
        return p;
    }

    // Builds the shaders and shared buffers at the first render in a context. A non-null o.Mesh
    // stands for the whole set being ready. The instance buffer has to exist before Mesh runs,
    // since each mesh's vertex array records it.
    bool Make(QOpenGLExtraFunctions* f, TContextObjects& o) {
        if (o.Mesh) return true;
        if (o.Failed) return false;
        o.Mesh = Program(MeshVertexShader, MeshFragmentShader);
        o.Line = Program(LineVertexShader, LineFragmentShader);
        if (!o.Mesh || !o.Line) {
            o.Failed = true;
            // The mesh program may have built while the line program did not; left in place, it
            // would pass as ready at the next call.
            o.Mesh.reset();
            return false;
        }
        f->glGenBuffers(1, &o.InstanceVbo);
        f->glGenVertexArrays(1, &o.LineVao);
        f->glGenBuffers(1, &o.LineVbo);
        f->glBindVertexArray(o.LineVao);
        f->glBindBuffer(GL_ARRAY_BUFFER, o.LineVbo);
        f->glEnableVertexAttribArray(0);
        // The vertex array remembers the buffer bound at this call, so later uploads into LineVbo
        // need no new setup.
        f->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        f->glBindVertexArray(0);
        return true;
    }

    // Returns the cached mesh for the batch, uploading it at first use. A sphere at 32
    // subdivisions and one at 64 are separate entries. A custom mesh is known by its serial alone,
    // so changed vertices under the same serial would not be uploaded.
    TGLMesh& Mesh(QOpenGLExtraFunctions* f, TContextObjects& o, const TScene3DBatch& B, int32_t N) {
        const TScene3DShape S = B.Shape;
        const bool own = S == TScene3DShape::Custom;
        TGLMesh& m = o.Meshes[{int32_t(S), own ? B.Mesh->Serial : uint64_t(IsRound(S) ? N : 0)}];
        m.UsedInFrame = o.Frame;
        if (m.Vao) return m;
        TMeshData d;
        if (own)
            d.V = B.Mesh->V, d.I = B.Mesh->I;
        else
            d = MakeMesh(S, N);
        m.Count = GLsizei(d.I.size());
        m.Lines = d.Lines;
        f->glGenVertexArrays(1, &m.Vao);
        // Bound before the buffers are set up, because the attribute pointers and the index buffer
        // binding are recorded in the bound vertex array.
        f->glBindVertexArray(m.Vao);
        f->glGenBuffers(1, &m.Vbo);
        f->glBindBuffer(GL_ARRAY_BUFFER, m.Vbo);
        f->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(d.V.size() * sizeof(float)), d.V.data(), GL_STATIC_DRAW);
        for (GLuint a = 0; a < 3; ++a) {
            f->glEnableVertexAttribArray(a);
            // Position, normal and texture coordinates start at bytes 0, 12 and 24 of a 32-byte
            // vertex.
            f->glVertexAttribPointer(a, a == 2 ? 2 : 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                                     reinterpret_cast<void*>(uintptr_t(a * 3 * sizeof(float))));
        }
        f->glGenBuffers(1, &m.Ibo);
        f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.Ibo);
        f->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(d.I.size() * sizeof(uint32_t)), d.I.data(),
                        GL_STATIC_DRAW);
        // The instance attributes come from the shared instance buffer.
        f->glBindBuffer(GL_ARRAY_BUFFER, o.InstanceVbo);
        const GLsizei stride = InstanceFloats * sizeof(float);
        for (GLuint a = 3; a <= 8; ++a) {
            f->glEnableVertexAttribArray(a);
            const GLint comps = a == 8 ? 3 : 4;
            // Offsets are 0, 16, 32 and 48 for the matrix columns, 64 for the colour and 80 for
            // the size, within 92 bytes an instance. They must match the order in which DrawBatch
            // writes.
            f->glVertexAttribPointer(a, comps, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<void*>(uintptr_t((a - 3) * 4 * sizeof(float))));
            // Advances the attribute once an instance instead of once a vertex.
            f->glVertexAttribDivisor(a, 1);
        }
        f->glBindVertexArray(0);
        return m;
    }

    // Returns the texture for a serial, uploading it at first use; as with custom meshes, new
    // pixels need a new serial. The caller must have chosen the texture unit and checked that
    // Pixels holds W * H entries.
    GLuint Texture(QOpenGLExtraFunctions* f, TContextObjects& o, const TScene3DTexture& T) {
        auto& t = o.Textures[T.Serial];
        t.UsedInFrame = o.Frame;
        if (t.Id) return t.Id;
        f->glGenTextures(1, &t.Id);
        f->glBindTexture(GL_TEXTURE_2D, t.Id);
        // Only level 0 is uploaded, so the filter must not ask for mipmaps, or the texture would
        // count as incomplete.
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        GLint limit = 0;
        f->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
        limit = std::max(limit, 64);
        int32_t w = T.W, h = T.H;
        const uint32_t* px = T.Pixels.data();
        std::vector<uint32_t> scaled;
        if (w > limit || h > limit) { // nearest-neighbour down to the driver's limit
            // One factor for both sides keeps the proportions: 8192 x 2048 under a limit of 4096
            // becomes 4096 x 1024. The floor of 1 keeps a very thin picture from vanishing.
            const double k = double(limit) / double(std::max(w, h));
            const int32_t sw = std::max(1, int32_t(w * k)), sh = std::max(1, int32_t(h * k));
            scaled.resize(size_t(sw) * size_t(sh));
            // The products are taken in 64 bits: row 16383 times a height of 200000 would overflow
            // 32.
            for (int32_t y = 0; y < sh; ++y)
                for (int32_t x = 0; x < sw; ++x)
                    scaled[size_t(y) * size_t(sw) + size_t(x)] =
                        px[size_t(int64_t(y) * h / sh) * size_t(w) + size_t(int64_t(x) * w / sw)];
            // From here px points into scaled, which has to live until glTexImage2D has copied it.
            w = sw, h = sh, px = scaled.data();
        }
        f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, px);
        return t.Id;
    }

    // Frees custom meshes and textures not used for more than two frames: one last used in frame
    // 10 survives frames 11 and 12 and goes in 13. Built-in meshes stay, as there are only a few
    // subdivision steps of each. The context must be current.
    void DropUnused(QOpenGLExtraFunctions* f, TContextObjects& o) {
        for (auto it = o.Meshes.begin(); it != o.Meshes.end();)
            if (it->first.first == int32_t(TScene3DShape::Custom) && it->second.UsedInFrame + 2 < o.Frame) {
                f->glDeleteVertexArrays(1, &it->second.Vao);
                f->glDeleteBuffers(1, &it->second.Vbo);
                f->glDeleteBuffers(1, &it->second.Ibo);
                it = o.Meshes.erase(it);
            } else {
                ++it;
            }
        for (auto it = o.Textures.begin(); it != o.Textures.end();)
            if (it->second.UsedInFrame + 2 < o.Frame) {
                f->glDeleteTextures(1, &it->second.Id);
                it = o.Textures.erase(it);
            } else {
                ++it;
            }
    }

    // Deletes the buffers, vertex arrays and textures of the context, which must be current. The
    // shader programs are not touched here; their owning pointers release them.
    void Free(QOpenGLExtraFunctions* f, TContextObjects& o) {
        for (auto& [k, m] : o.Meshes) {
            f->glDeleteVertexArrays(1, &m.Vao);
            f->glDeleteBuffers(1, &m.Vbo);
            f->glDeleteBuffers(1, &m.Ibo);
        }
        for (auto& [k, t] : o.Textures)
            f->glDeleteTextures(1, &t.Id);
        if (o.InstanceVbo) f->glDeleteBuffers(1, &o.InstanceVbo);
        if (o.LineVbo) f->glDeleteBuffers(1, &o.LineVbo);
        if (o.LineVao) f->glDeleteVertexArrays(1, &o.LineVao);
    }

    // The largest diameter on screen among the first instances, in pixels.
    static float ScreenSize(const TScene3DBatch& B, const glm::mat4& VP, int32_t H) {
        float best = 0;
        // Only the first 256 instances are measured, to bound the cost; a larger one further on
        // does not raise the detail.
        const size_t n = std::min<size_t>(B.Items.size(), 256);
        for (size_t i = 0; i < n; ++i) {
            const TScene3DInstance& it = B.Items[i];
            const glm::vec4 c = VP * glm::vec4(it.Pos[0], it.Pos[1], it.Pos[2], 1);
            // Skips instances whose centre is behind the camera or no farther than the near plane,
            // where the division would explode. If all are skipped, the result 0 leads to the
            // coarsest mesh.
            if (c.w <= 0.05f) continue;
            const float d = std::max({it.Size[0], it.Size[1], it.Size[2]});
            // The projection's y scale over w, times half the view's height.
            best = std::max(best, d * VP[1][1] / c.w * 0.5f * float(H));
        }
        return best;
    }

    // Draws a batch with one instanced call: choose the mesh, write the instance records, set the
    // uniforms, draw. Render must have bound the mesh program, since the uniforms go to it.
    void DrawBatch(QOpenGLExtraFunctions* f, TContextObjects& o, const TScene3DBatch& B, const glm::mat4& VP,
                   int32_t H) {
        if (B.Shape == TScene3DShape::Empty || B.Items.empty()) return;
        if (B.Shape == TScene3DShape::Custom && (!B.Mesh || B.Mesh->I.empty())) return;
        // Instances beyond the limit are not drawn.
        const size_t n = std::min(B.Items.size(), MaxScene3DInstances);
        // The whole batch shares one level of detail, set by its largest measured instance.
        TGLMesh& mesh = Mesh(f, o, B, IsRound(B.Shape) ? Scene3DSubdivisions(ScreenSize(B, VP, H)) : 0);
        if (!mesh.Count) return;
        Scratch.resize(n * InstanceFloats);
        float* w = Scratch.data();
        for (size_t i = 0; i < n; ++i, w += InstanceFloats) {
            const TScene3DInstance& it = B.Items[i];
            // The steps act on a vertex in reverse: size first, then the turns about Z, X and Y,
            // then the place. The vertex shader's normal formula depends on the size being applied
            // before the turns.
            glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(it.Pos[0], it.Pos[1], it.Pos[2]));
            // Most objects are not turned: no sines for them.
            if (it.RotDegrees[1] != 0) m = glm::rotate(m, glm::radians(it.RotDegrees[1]), glm::vec3(0, 1, 0));
            if (it.RotDegrees[0] != 0) m = glm::rotate(m, glm::radians(it.RotDegrees[0]), glm::vec3(1, 0, 0));
            if (it.RotDegrees[2] != 0) m = glm::rotate(m, glm::radians(it.RotDegrees[2]), glm::vec3(0, 0, 1));
            m = glm::scale(m, glm::vec3(it.Size[0], it.Size[1], it.Size[2]));
            // A record is 16 floats of matrix, 4 of colour and 3 of size, together InstanceFloats.
            std::copy_n(glm::value_ptr(m), 16, w);
            const glm::vec4 c = Rgba(it.Color, it.Opacity);
            std::copy_n(glm::value_ptr(c), 4, w + 16);
            std::copy_n(it.Size, 3, w + 20);
        }
        f->glBindBuffer(GL_ARRAY_BUFFER, o.InstanceVbo);
        // A fresh upload for each batch gives the buffer new contents without disturbing draws
        // already issued from it.
        f->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(Scratch.size() * sizeof(float)), Scratch.data(),
                        GL_STREAM_DRAW);
        // Checking the pixel count keeps the upload from reading past the end of Pixels; a texture
        // that falls short is ignored and the plain colour is used.
        const bool textured = B.Texture && B.Texture->W > 0 && B.Texture->H > 0 && !mesh.Lines &&
                              B.Texture->Pixels.size() >= size_t(B.Texture->W) * size_t(B.Texture->H);
        o.Mesh->setUniformValue("textured", textured);
        o.Mesh->setUniformValue("lit", !mesh.Lines && !B.Unlit);
        o.Mesh->setUniformValue("cutout", B.Cutout);
        if (textured) {
            f->glActiveTexture(GL_TEXTURE0);
            f->glBindTexture(GL_TEXTURE_2D, Texture(f, o, *B.Texture));
        }
        f->glBindVertexArray(mesh.Vao);
        f->glDrawElementsInstanced(mesh.Lines ? GL_LINES : GL_TRIANGLES, mesh.Count, GL_UNSIGNED_INT, nullptr,
                                   GLsizei(n));
        f->glBindVertexArray(0);
    }

    // A single instance below full opacity sends its whole batch to the late pass, where its
    // opaque instances write no depth either.
    static bool Translucent(const TScene3DBatch& B) {
        for (const TScene3DInstance& it : B.Items)
            if (it.Opacity < 1) return true;
        return false;
    }
};

TScene3DRenderer::TScene3DRenderer() : FImpl(std::make_unique<Impl>()) {}

TScene3DRenderer::~TScene3DRenderer() {
    // Objects of the current context are freed now; the others go with their contexts.
    if (QOpenGLContext* ctx = QOpenGLContext::currentContext()) {
        auto it = FImpl->PerContext.find(ctx);
        if (it != FImpl->PerContext.end()) FImpl->Free(ctx->extraFunctions(), it->second);
    }
}

// Needs a current context and a size of at least 1 x 1. If the shaders do not build, it returns
// false with the background already cleared. On success blending and depth testing are left off
// and depth writing on, whatever the caller had before.
bool TScene3DRenderer::Render(const TScene3D& S, int32_t W, int32_t H) {
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx || W < 1 || H < 1) return false;
    QOpenGLExtraFunctions* f = ctx->extraFunctions();
    Impl::TContextObjects& o = *FImpl->Objects(ctx);
    const glm::vec4 bg = Rgba(S.Background, 1);
    f->glViewport(0, 0, W, H);
    f->glClearColor(bg.r, bg.g, bg.b, 1);
    f->glClearDepthf(1);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!FImpl->Make(f, o)) return false;
    // Advanced before any drawing, so that the stamps set by Mesh and Texture belong to this frame
    // when DropUnused compares them.
    ++o.Frame;
    const glm::mat4 view = View(S.Camera), vp = Projection(S.Camera, float(W) / float(H)) * view;
    f->glEnable(GL_DEPTH_TEST);
    f->glDepthFunc(GL_LEQUAL);
    // Flat shapes such as Plane and Disk have to show from both sides.
    f->glDisable(GL_CULL_FACE);
    f->glEnable(GL_BLEND);
    // Colours blend by opacity, while the alpha factors keep the target's alpha at the 1 it was
    // cleared to, so translucent shapes leave no holes in the picture.
    f->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);

    o.Mesh->bind();
    o.Mesh->setUniformValue("tex", 0);
    f->glUniformMatrix4fv(o.Mesh->uniformLocation("viewProj"), 1, GL_FALSE, glm::value_ptr(vp));
    f->glUniformMatrix4fv(o.Mesh->uniformLocation("view"), 1, GL_FALSE, glm::value_ptr(view));
    // From the light's place beside the camera (left, above) towards the middle of the view.
    const glm::vec3 light = glm::normalize(glm::vec3(10, -7, -S.Camera.Distance));
    // Given in camera space, matching the normals, which the vertex shader turns by the view
    // matrix; the light therefore follows the camera.
    o.Mesh->setUniformValue("lightDir", light.x, light.y, light.z);
    for (const TScene3DBatch& b : S.Batches)
        if (!Impl::Translucent(b)) FImpl->DrawBatch(f, o, b, vp, H);
    o.Mesh->release();

    // Lines, then translucent shapes, which leave the depth buffer as it is.
    f->glDepthMask(GL_FALSE);
    // Lines are still tested against the depth of the opaque shapes, so those hide them.
    o.Line->bind();
    f->glUniformMatrix4fv(o.Line->uniformLocation("viewProj"), 1, GL_FALSE, glm::value_ptr(vp));
    f->glBindVertexArray(o.LineVao);
    f->glBindBuffer(GL_ARRAY_BUFFER, o.LineVbo);
    for (const TScene3DLines& l : S.Lines) {
        // Fewer than six floats do not make the two points of a segment.
        if (l.XYZ.size() < 6) continue;
        // For lines the opacity is the colour's top byte: 0x80 gives about 0.5.
        const glm::vec4 c = Rgba(l.Color, float(l.Color >> 24) / 255.0f);
        o.Line->setUniformValue("lineColor", c.r, c.g, c.b, c.a);
        f->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(l.XYZ.size() * sizeof(float)), l.XYZ.data(),
                        GL_STREAM_DRAW);
        f->glDrawArrays(GL_LINES, 0, GLsizei(l.XYZ.size() / 3));
    }
    f->glBindVertexArray(0);
    o.Line->release();
    // A program keeps its uniforms while unbound, so the matrices and the light need not be set
    // again.
    o.Mesh->bind();
    // Batches are drawn in the scene's order and not sorted by distance, so that order decides how
    // overlapping ones blend.
    for (const TScene3DBatch& b : S.Batches)
        if (Impl::Translucent(b)) FImpl->DrawBatch(f, o, b, vp, H);
    o.Mesh->release();
    // glClear obeys the depth mask; left off, it would keep the next frame from clearing its depth
    // buffer.
    f->glDepthMask(GL_TRUE);
    f->glDisable(GL_BLEND);
    f->glDisable(GL_DEPTH_TEST);
    FImpl->DropUnused(f, o);
    return true;
}

} // namespace tarvo
