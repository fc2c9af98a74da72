// TMapperCurvePanel: building the curve and mapping values through it.
#include "modules/panels/papgDrawMapperCurve.h"

#include <algorithm>
#include <cmath>

#include "controls/base/uControlServices.h"
#include "core/model/uColors.h"

namespace tarvo {

namespace {
constexpr int32_t MapperValues = 128;
constexpr float Log2E = 1.4426950f;
} // namespace

// Power needs a k other than 0; with k = 2, a w of 0.25 gives 0.5.
float CurveShapeValue(TCurveShape Shape, float w, float k) {
    switch (Shape) {
    case csPower:
        return std::pow(w, 1 / k);
    case csSCurve: {
        // k = 50 gives the exponent 1, a straight line; k = 75 gives about 4.23, flatter around
        // the centre.
        const float q = std::exp(((k - 50) / 25) * Log2E);
        const float t = 2 * w - 1;
        // Each half is raised from its absolute value, because pow of a negative base with a
        // fractional exponent is NaN.
        return t < 0 ? 0.5f - std::pow(std::fabs(t), q) / 2 : 0.5f + std::pow(t, q) / 2;
    }
    case csWaveShaper: {
        const float v = 2 * w - 1;
        // The quotient is 0 at v = 0 and -1 or 1 at the ends, so the curve keeps the points 0, 0.5
        // and 1 for positive k.
        return (v * (std::fabs(v) + k) / (v * v + (k - 1) * std::fabs(v) + 1)) * 0.5f + 0.5f;
    }
    default:
        return w;
    }
}

TMapperCurvePanel::TMapperCurvePanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuStepPanel(AOwner, L, T, W, H, false) { // a settings line: no header tool bar
    SetCanShow(false);
    CanEditSettings = 0;
    SetShowHeader(false);
    SetStepType(sptLines);
    // A step panel has no colour of its own: without one its line is not seen.
    SetQuickColor(Palette(clDataFlow));
}

// The panel is disabled first, so a computed curve can't be drawn over; only a free curve enables
// it again. An index of 3 counts as free here, although CurveShapeValue has a shape for it.
void TMapperCurvePanel::CreateCurve(int32_t itemIndex, float Coeff) {
    SetEnabled(false);
    SetSize(MapperValues);
    // A coefficient read from a file stays inside the settings line's limits.
    Coeff = std::isnan(Coeff) ? 1 : std::clamp(Coeff, MapperCoeffMin, MapperCoeffMax);
    // Divides by 127 so that the last of the 128 points lands exactly on 1.
    const auto x = [](int32_t i) { return float(i) / float(MapperValues - 1); };
    switch (itemIndex) {
    case mctPower:
    case mctSCurve:
    case mctLinear:
        for (int32_t i = 0; i < MapperValues; ++i)
            TabY.Set(i, CurveShapeValue(TCurveShape(itemIndex), x(i), Coeff));
        break;
    default:
        SetEnabled(true); // a free curve: the user draws it
        break;
    }
    uFullPaint();
    CurveType = itemIndex;
}

// Scales V to a position in the table: 0.5 with 128 values looks up 63.5.
void TMapperCurvePanel::ProcessSingleValue(float& V) {
    const int32_t n = Size();
    if (n <= 0) return;
    const float pos = std::clamp(V * float(n - 1), 0.0f, float(n - 1));
    s.store(pos, std::memory_order_relaxed);
    V = std::clamp(GetTabValue(pos), 0.0f, 1.0f);
}

void TMapperCurvePanel::Process(const TEVT* EVTin, TEVT* EVTout) {
    if (!EVTin || !EVTout) return;
    if (Size() <= 0) {
        EVTin->copyto(*EVTout);
        return;
    }
    EVTout->setLen(EVTin->Flen);
    for (int32_t i = 0; i < EVTin->Flen; ++i) {
        // Works on a copy, so EVTin keeps its values.
        float v = EVTin->Pvalue[i];
        ProcessSingleValue(v);
        EVTout->Pvalue[i] = v;
    }
}

// The hooks receive the base type, so the casts make a null pointer or another kind of control do
// nothing.
void InstallMapperCurveServices() {
    TControlServices& svc = ControlServices();
    svc.CreateMapperPanel = [](TuControlBase* AOwner, float W, float H) -> TuControlBase* {
        return new TMapperCurvePanel(AOwner, 0, 0, W, H);
    };
    svc.MapperCreateCurve = [](TuControlBase* AMapper, int32_t ACurve, float ACoeff) {
        if (auto* m = dynamic_cast<TMapperCurvePanel*>(AMapper)) m->CreateCurve(ACurve, ACoeff);
    };
    svc.MapperProcessSingleValue = [](TuControlBase* AMapper, float& V) {
        if (auto* m = dynamic_cast<TMapperCurvePanel*>(AMapper)) m->ProcessSingleValue(V);
    };
}

} // namespace tarvo
