/*
 * Fills gradient tables and a shuffled permutation from a seed, then computes noise by hashing the
 * corners of a lattice cell through P, multiplying each corner's gradient by the offset to it and
 * blending the results. The octave methods sum such noise at doubling frequencies. The noise
 * methods only read the tables; initnoise rewrites them without a lock, so the two must not
 * overlap.
 */
#include "modules/utility/uPerlinNoise.h"

#include <cmath>

#include "core/base/uMaths.h"

namespace tarvo {

namespace {

constexpr double Offset = 4096;

double SCurve(double t) {
    return t * t * (3.0 - 2.0 * t);
}
double Lerp(double t, double a, double b) {
    return a + t * (b - a);
}

// The lattice cell of v: the two corners (wrapped to 0..255) and the offsets to them.
struct TCell {
    int32_t b0, b1;
    double r0, r1;
};
TCell Cell(double v) {
    // Offset is a multiple of 256, so it shifts no lattice index but makes truncation round down
    // for inputs above -4096: -0.25 becomes 4095.75, with b0 = 255, b1 = 0, r0 = 0.75 and r1 =
    // -0.25. NaN and infinity count as 0.
    const double t = std::isfinite(v) ? v + Offset : Offset;
    const double it = std::trunc(t);
    TCell c;
    // An integer part beyond the int range would wrap: the noise repeats
    // every 256 units, so only its low bits matter.
    c.b0 = int32_t(int64_t(std::fmod(it, 65536.0)) & 255);
    c.b1 = (c.b0 + 1) & 255;
    c.r0 = t - it;
    c.r1 = c.r0 - 1.0;
    return c;
}

template <size_t N> void Normalize(std::array<double, N>& v) {
    double s = 0;
    for (double x : v)
        s += x * x;
    s = std::sqrt(s);
    for (double& x : v)
        x = s < 0.00001 ? 0.0 : x / s;
}

// Octaves of Noise at freq * 2^i, weighted by persistence^i, mapped to about 0 .. 1.
template <class F> double OctaveSum(int32_t n, double freq, double persistence, F&& Noise) {
    if (n <= 0) return 0.5;
    if (n == 1) return (Noise(1.0) + 1.0) * 0.5;
    double sum = 0, amp = 1, f = freq;
    for (int32_t i = 0; i < n; ++i) {
        sum += amp * Noise(f);
        amp *= persistence;
        f *= 2;
    }
    // The sum isn't divided by the total weight, so it can leave 0 .. 1: three octaves at
    // persistence 0.5 weigh 1, 0.5 and 0.25.
    return (sum + 1.0) * 0.5;
}

} // namespace

TuPerlinNoiseGenerator::TuPerlinNoiseGenerator() {
    initnoise(tarvo::Random(32767));
}

int32_t TuPerlinNoiseGenerator::Random(int32_t m) {
    FState = FState * 134775813u + 1u;
    // The high half of the product is always below m: state 0x80000000 with m = 256 gives 128.
    return m <= 0 ? 0 : int32_t((uint64_t(FState) * uint64_t(m)) >> 32);
}

void TuPerlinNoiseGenerator::initnoise(int32_t seed) {
    FState = uint32_t(seed);
    // Gives -1 to 255/256 in steps of 1/256: a draw of 600 leaves 88, and (88 - 256) / 256 =
    // -0.65625.
    auto c = [this] { return double((Random(32767) % (B + B)) - B) / B; };
    for (int32_t i = 0; i < B; ++i) {
        P[size_t(i)] = i;
        G1[size_t(i)] = c();
        auto& g2 = G2[size_t(i)];
        for (double& x : g2)
            x = c();
        Normalize(g2);
        auto& g3 = G3[size_t(i)];
        // Points outside the unit ball are drawn again, so the directions don't crowd towards the
        // corners of the cube.
        do {
            for (double& x : g3)
                x = c();
        } while (g3[0] * g3[0] + g3[1] * g3[1] + g3[2] * g3[2] > 1.0);
        Normalize(g3);
    }
    for (int32_t j = B - 1; j >= 0; --j)
        std::swap(P[size_t(j)], P[size_t(Random(2147483647) % B)]);
    // Must run upwards: entries 512 and 513 copy 256 and 257, which the first two rounds have
    // written.
    for (int32_t i = 0; i < B + 2; ++i) {
        P[size_t(B + i)] = P[size_t(i)];
        G1[size_t(B + i)] = G1[size_t(i)];
        G2[size_t(B + i)] = G2[size_t(i)];
        G3[size_t(B + i)] = G3[size_t(i)];
    }
}

double TuPerlinNoiseGenerator::Noise1D(double x) const {
    const TCell c = Cell(x);
    return Lerp(SCurve(c.r0), c.r0 * G1[size_t(P[size_t(c.b0)])], c.r1 * G1[size_t(P[size_t(c.b1)])]);
}

double TuPerlinNoiseGenerator::Noise2D(double x, double y) const {
    const TCell cx = Cell(x), cy = Cell(y);
    // x is hashed first and y is added to the result; the sum is at most 510, inside the doubled
    // tables.
    const int32_t i = P[size_t(cx.b0)], j = P[size_t(cx.b1)];
    const int32_t b00 = P[size_t(i + cy.b0)], b10 = P[size_t(j + cy.b0)];
    const int32_t b01 = P[size_t(i + cy.b1)], b11 = P[size_t(j + cy.b1)];
    auto dot = [this](int32_t b, double rx, double ry) { return G2[size_t(b)][0] * rx + G2[size_t(b)][1] * ry; };
    const double sx = SCurve(cx.r0);
    const double a = Lerp(sx, dot(b00, cx.r0, cy.r0), dot(b10, cx.r1, cy.r0));
    const double b = Lerp(sx, dot(b01, cx.r0, cy.r1), dot(b11, cx.r1, cy.r1));
    return Lerp(SCurve(cy.r0), a, b);
}

double TuPerlinNoiseGenerator::Noise3D(double x, double y, double z) const {
    const TCell cx = Cell(x), cy = Cell(y), cz = Cell(z);
    const int32_t i = P[size_t(cx.b0)], j = P[size_t(cx.b1)];
    const int32_t b00 = P[size_t(i + cy.b0)], b10 = P[size_t(j + cy.b0)];
    const int32_t b01 = P[size_t(i + cy.b1)], b11 = P[size_t(j + cy.b1)];
    auto dot = [this](int32_t b, double rx, double ry, double rz) {
        const auto& g = G3[size_t(b)];
        return g[0] * rx + g[1] * ry + g[2] * rz;
    };
    const double sx = SCurve(cx.r0), sy = SCurve(cy.r0);
    // Blends the four corners of one z plane; bz is added to the hash of x and y without another
    // pass through P.
    auto layer = [&](int32_t bz, double rz) {
        const double a = Lerp(sx, dot(b00 + bz, cx.r0, cy.r0, rz), dot(b10 + bz, cx.r1, cy.r0, rz));
        const double b = Lerp(sx, dot(b01 + bz, cx.r0, cy.r1, rz), dot(b11 + bz, cx.r1, cy.r1, rz));
        return Lerp(sy, a, b);
    };
    return Lerp(SCurve(cz.r0), layer(cz.b0, cz.r0), layer(cz.b1, cz.r1));
}

double TuPerlinNoiseGenerator::perlinNoise1D(double x, int32_t n, double freq, double persistence) const {
    return OctaveSum(n, freq, persistence, [&](double f) { return Noise1D(f * x); });
}

double TuPerlinNoiseGenerator::perlinNoise2D(double x, double y, int32_t n, double freq, double persistence) const {
    return OctaveSum(n, freq, persistence, [&](double f) { return Noise2D(f * x, f * y); });
}

double TuPerlinNoiseGenerator::perlinNoise3D(double x, double y, double z, int32_t n, double freq,
                                             double persistence) const {
    return OctaveSum(n, freq, persistence, [&](double f) { return Noise3D(f * x, f * y, f * z); });
}

} // namespace tarvo
