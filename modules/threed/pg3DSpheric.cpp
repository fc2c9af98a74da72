// Normalised coordinates to spherical ones around the centre of the space and
// back, element by element; "azimuth zero on y" moves the zero of the azimuth
// from +x to the top of the space.
#include <algorithm>
#include <cmath>

#include "modules/threed/pg3DPoints.h"

namespace tarvo {

namespace {
// Ids match the order in which CreateControls makes the controls: x, y, z are 0 to 2, azimuth,
// elevation, radius 3 to 5. Reordering them would break both IsTrigger methods.
constexpr intptr_t idZeroIsUp = 6;
} // namespace

void Tpg3D_Cartesian_To_Spheric::CreateControls() {
    Begin();
    auto slider = [&](const std::string& Capt, float Min, float Max, bool In) {
        return TArrTerm(*this, FloatSlider(*this, Capt), In, !In)
            .Range(Min, Max)
            .Unbounded()
            .TakesEmpty()
            .Direct();
    };
    x = slider("x", 0, 1, true).ValueDefault(0.5f);
    y = slider("y", 0, 1, true).ValueDefault(0.5f);
    z = slider("z", 0, 1, true).ValueDefault(0.5f);
    azimuth = slider("azimuth", -TwoPi3D, TwoPi3D, false);
    elevation = slider("elevation", -Pi3D, Pi3D, false);
    radius = slider("radius", 0, std::sqrt(3.0f), false);
    zeroisup = RightLed(*this, "azimuth zero on y");
    TArrTerm(*this, zeroisup, true, false, false).Direct();
    doCalculation();
}

bool Tpg3D_Cartesian_To_Spheric::IsTrigger(intptr_t WParam, intptr_t) const {
    return (WParam >= 0 && WParam <= 2) || WParam == idZeroIsUp;
}

bool Tpg3D_Cartesian_To_Spheric::ZeroIsUp() const {
    return zeroisup && zeroisup->EVT->GetValue() != 0;
}

void Tpg3D_Cartesian_To_Spheric::doCalculation() {
    const TEVT &ex = *x->EVT, &ey = *y->EVT, &ez = *z->EVT;
    // The longest input sets the number of results.
    const int32_t n = BoundLen(std::max({ex.Flen, ey.Flen, ez.Flen, 0}));
    TEVT &r = *radius->EVT, &el = *elevation->EVT, &az = *azimuth->EVT;
    r.setLen(n);
    el.setLen(n);
    az.setLen(n);
    const bool up = ZeroIsUp();
    for (int32_t i = 0; i < n; ++i) {
        float xi = ValueAt(ex, i);
        if (up) xi = 1 - xi;
        // Doubles the space to -1 .. 1 and flips y, so y = 0 is the top. The point (1, 0.5, 0.5)
        // gives radius 1, elevation 0 and, with the switch off, azimuth 0.
        const float X = 2 * (xi - 0.5f), Y = 2 * (0.5f - ValueAt(ey, i)), Z = 2 * (ValueAt(ez, i) - 0.5f);
        r.Pvalue[i] = std::sqrt(X * X + Y * Y + Z * Z);
        // Elevation is 0 in the plane of x and y and pi/2 towards z = 1; the centre itself also
        // gives pi/2, with radius 0.
        el.Pvalue[i] = HalfPi3D - std::atan2(std::sqrt(X * X + Y * Y), Z);
        float a = std::atan2(Y, X);
        if (up) {
            a = HalfPi3D - a;
            // Only the upper end can leave the range, since pi/2 - a lies between -pi/2 and 3
            // pi/2.
            if (a > Pi3D) a -= TwoPi3D;
        }
        az.Pvalue[i] = a;
    }
}

void Tpg3D_Spheric_To_Cartesian::CreateControls() {
    // The base builds the same controls with the same ids; only the directions of the terminals
    // are then exchanged.
    Tpg3D_Cartesian_To_Spheric::CreateControls();
    for (TuFader* f : {x, y, z})
        SetTerm(f, false, true, true);
    for (TuFader* f : {azimuth, elevation, radius})
        SetTerm(f, true, false, true);
}

bool Tpg3D_Spheric_To_Cartesian::IsTrigger(intptr_t WParam, intptr_t LParam) const {
    return (WParam >= 3 && WParam <= 6) || Tpg3D_Cartesian_To_Spheric::IsTrigger(WParam, LParam);
}

void Tpg3D_Spheric_To_Cartesian::doCalculation() {
    const TEVT &r = *radius->EVT, &el = *elevation->EVT, &az = *azimuth->EVT;
    // Here the shortest input counts, unlike the forward conversion, so one empty inlet empties
    // all outlets.
    const int32_t n = std::max(std::min({r.Flen, el.Flen, az.Flen}), 0);
    TEVT &ex = *x->EVT, &ey = *y->EVT, &ez = *z->EVT;
    ex.setLen(n);
    ey.setLen(n);
    ez.setLen(n);
    const bool up = ZeroIsUp();
    for (int32_t i = 0; i < n; ++i) {
        // Undoes pi/2 - a; the added full turn changes neither sine nor cosine.
        const float a = up ? TwoPi3D - az.Pvalue[i] + HalfPi3D : az.Pvalue[i];
        // Halving the radius returns from the doubled space: radius 1 with both angles 0 gives (1,
        // 0.5, 0.5) when the switch is off. Nothing is clamped, so larger radii can leave 0 .. 1.
        const float p = HalfPi3D - el.Pvalue[i], h = r.Pvalue[i] / 2;
        const float xi = 0.5f + h * std::sin(p) * std::cos(a);
        ex.Pvalue[i] = up ? 1 - xi : xi;
        ey.Pvalue[i] = 0.5f - h * std::sin(p) * std::sin(a);
        ez.Pvalue[i] = 0.5f + h * std::cos(p);
    }
}

void Spheric3DKinds(std::vector<TModuleKind>& Out) {
    AddKind<Tpg3D_Cartesian_To_Spheric>(Out, {775, "Tpg3D_Cartesian_To_Spheric", "3D Cartesian to Spheric", "3D"});
    AddKind<Tpg3D_Spheric_To_Cartesian>(Out, {776, "Tpg3D_Spheric_To_Cartesian", "3D Spheric to Cartesian", "3D"});
}

} // namespace tarvo
