/*
 * Builds a small sphere mesh and a shader once, then draws a whole point cloud with a single
 * instanced call per frame. Make fills the static vertex and index buffers and records their
 * layout, along with that of a still empty instance buffer, in one vertex array. Draw rewrites
 * that instance buffer from the points and relies on the recorded layout, so Make must have
 * returned true before it, with the same context current.
 */
#pragma once
// The 3-D viewer benchmark's reference: the least plain OpenGL does for the
// same picture. One lit sphere mesh (the viewer's mesh for spheres this small:
// 8 slices, 4 stacks) drawn instanced once a point, the instance matrices and
// colours computed from the point array every frame, core 3.3 only.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <vector>

namespace tarvo::bench {

class TPlainGLSpheres {
  public:
    // Once, with the context current.
    bool Make() {
        // The mesh has radius 0.5, so inst.w is the sphere's diameter. Scaling is uniform and
        // nothing rotates, so the normal passes through unchanged.
        const char* vs = R"(#version 330 core
layout(location = 0) in vec3 pos;
layout(location = 1) in vec3 nrm;
layout(location = 2) in vec4 inst; // x y z size
layout(location = 3) in vec4 col;
uniform mat4 viewProj;
out vec3 vN;
out vec4 vCol;
void main() {
    gl_Position = viewProj * vec4(inst.xyz + pos * inst.w, 1.0);
    vN = nrm;
    vCol = col;
})";
        // lightDir points the way the light travels, hence the minus. Brightness runs from 0.45 on
        // the side turned away to 1.0 facing the light.
        const char* fs = R"(#version 330 core
in vec3 vN;
in vec4 vCol;
uniform vec3 lightDir;
out vec4 color;
void main() {
    float d = max(dot(normalize(vN), -lightDir), 0.0);
    color = vec4(vCol.rgb * (0.45 + 0.55 * d), 1.0);
})";
        FProgram = glCreateProgram();
        for (auto [type, src] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
            const GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &src, nullptr);
            glCompileShader(s);
            glAttachShader(FProgram, s);
        }
        // A stage that did not compile makes the link fail, so the link status covers both
        // shaders.
        glLinkProgram(FProgram);
        GLint ok = 0;
        glGetProgramiv(FProgram, GL_LINK_STATUS, &ok);
        if (!ok) return false;
        std::vector<float> v;
        std::vector<uint32_t> idx;
        const int N = 8, stacks = 4;
        // Both bounds are inclusive: 5 rings of 9 vertices, 45 in all, the ninth repeating the
        // first to close the ring.
        for (int s = 0; s <= stacks; ++s)
            for (int k = 0; k <= N; ++k) {
                const float phi = 3.14159265f * float(s) / stacks, th = 2 * 3.14159265f * float(k) / N;
                const float n[3] = {std::sin(phi) * std::cos(th), std::cos(phi),
                                    std::sin(phi) * std::sin(th)};
                v.insert(v.end(), {n[0] * 0.5f, n[1] * 0.5f, n[2] * 0.5f, n[0], n[1], n[2]});
            }
        for (int s = 0; s < stacks; ++s)
            for (int k = 0; k < N; ++k) {
                // Rings are N + 1 vertices apart: s = 1, k = 2 gives a = 11, b = 20 and the
                // triangles 11, 20, 12 and 12, 20, 21.
                const uint32_t a = uint32_t(s * (N + 1) + k), b = a + uint32_t(N + 1);
                idx.insert(idx.end(), {a, b, a + 1, a + 1, b, b + 1});
            }
        FCount = GLsizei(idx.size());
        glGenVertexArrays(1, &FVao);
        glBindVertexArray(FVao);
        GLuint vbo = 0, ibo = 0;
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * 4), v.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(12));
        glGenBuffers(1, &ibo);
        // The vertex array records this binding, so it must be bound here.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &FInstances);
        // Attribute pointers capture the buffer bound when they are set, so this must precede
        // attributes 2 and 3.
        glBindBuffer(GL_ARRAY_BUFFER, FInstances);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 32, nullptr);
        glVertexAttribDivisor(2, 1);
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(16));
        glVertexAttribDivisor(3, 1);
        glBindVertexArray(0);
        return true;
    }

    // One frame: the points (x, y, z triplets, 0 .. 1) at F scene units, the
    // given size and colour, seen through ViewProj (column-major).
    void Draw(const std::vector<float>& XYZ, float F, float Size, uint32_t Color, const float* ViewProj,
              int W, int H) {
        // Integer division drops an incomplete last triplet.
        const size_t n = XYZ.size() / 3;
        FData.resize(n * 8);
        // Color is 0xRRGGBB; the top byte is ignored.
        const float r = float(Color >> 16 & 0xFF) / 255, g = float(Color >> 8 & 0xFF) / 255,
                    b = float(Color & 0xFF) / 255;
        for (size_t i = 0; i < n; ++i) {
            float* d = &FData[i * 8];
            // Centres the unit cube on the origin and swaps y and z: (1, 0.5, 0) with F = 10
            // becomes (5, -5, 0).
            d[0] = (XYZ[3 * i] - 0.5f) * F, d[1] = (XYZ[3 * i + 2] - 0.5f) * F,
            d[2] = (XYZ[3 * i + 1] - 0.5f) * F;
            d[3] = Size, d[4] = r, d[5] = g, d[6] = b, d[7] = 1;
        }
        glViewport(0, 0, W, H);
        glClearColor(0.333f, 0.333f, 0.333f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glUseProgram(FProgram);
        glUniformMatrix4fv(glGetUniformLocation(FProgram, "viewProj"), 1, GL_FALSE, ViewProj);
        glUniform3f(glGetUniformLocation(FProgram, "lightDir"), 0.43f, -0.3f, -0.86f);
        glBindBuffer(GL_ARRAY_BUFFER, FInstances);
        // Reallocates the store under the same buffer name, so the point count may change between
        // frames while the recorded pointers stay valid.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(FData.size() * 4), FData.data(), GL_STREAM_DRAW);
        glBindVertexArray(FVao);
        glDrawElementsInstanced(GL_TRIANGLES, FCount, GL_UNSIGNED_INT, nullptr, GLsizei(n));
        glBindVertexArray(0);
        glUseProgram(0);
        glDisable(GL_DEPTH_TEST);
    }

  private:
    GLuint FProgram = 0, FVao = 0, FInstances = 0;
    GLsizei FCount = 0;
    // Eight floats per instance, matching the 32-byte stride; kept as a member so its capacity is
    // reused between frames.
    std::vector<float> FData;
};

} // namespace tarvo::bench
