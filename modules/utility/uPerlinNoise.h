#pragma once
// TuPerlinNoiseGenerator: gradient noise in one, two and three dimensions
// (gradients and a permutation of 0..255 drawn from a seed, the curve
// 3t^2 - 2t^3 between lattice points) and octave sums of it.
//
// The generator draws its tables from a sequence of its own (the same linear
// congruential step as the shared generator), so seeding it never disturbs
// the program's other random draws, and a seed always gives the same tables.
#include <array>
#include <cstdint>

namespace tarvo {

class TuPerlinNoiseGenerator {
  public:
    static constexpr int32_t B = 256;
    static constexpr int32_t TableLen = B + B + 2; // indices up to 513 need no wrap

    // Tables from a seed drawn from the shared generator (0 .. 32766).
    TuPerlinNoiseGenerator();
    void initnoise(int32_t seed);

    double Noise1D(double x) const;
    double Noise2D(double x, double y) const;
    double Noise3D(double x, double y, double z) const;
    // Octave sums mapped to about 0 .. 1 (not clamped).
    double perlinNoise1D(double x, int32_t n, double freq, double persistence) const;
    double perlinNoise2D(double x, double y, int32_t n, double freq, double persistence) const;
    double perlinNoise3D(double x, double y, double z, int32_t n, double freq, double persistence) const;

    std::array<int32_t, TableLen> P{};
    std::array<double, TableLen> G1{};
    std::array<std::array<double, 2>, TableLen> G2{};
    std::array<std::array<double, 3>, TableLen> G3{};

  private:
    // 0 <= result < m, from the generator's own sequence.
    int32_t Random(int32_t m);
    uint32_t FState = 0;
};

} // namespace tarvo
