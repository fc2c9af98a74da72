// The remote mapping curve: the three built curves against their formulas,
// limits, the free curve, events, and a control's mapping through the
// framework's hooks (inverse ranges included).
#include <gtest/gtest.h>

#include <cmath>

#include "controls/base/uControlServices.h"
#include "core/model/uEVT.h"
#include "modules/panels/papgDrawMapperCurve.h"
#include "tests/engine/PanelTestSupport.h"

namespace tarvo::testing {
namespace {

class MapperCurvePanel : public PanelTest {};

// The value of the formula itself at x, for comparison with the table's
// linear interpolation between its 128 values.
float Formula(int32_t Type, float Coeff, float x) {
    if (Type == mctPower) return std::pow(x, 1 / Coeff);
    if (Type == mctSCurve) {
        const float q = std::exp((Coeff - 50) / 25 * 1.4426950f);
        const float t = 2 * x - 1;
        return t < 0 ? 0.5f - std::pow(-t, q) / 2 : 0.5f + std::pow(t, q) / 2;
    }
    return x;
}

TEST_F(MapperCurvePanel, BuiltCurvesFollowTheirFormulas) {
    struct {
        int32_t Type;
        float Coeff;
        float Tolerance; // of the interpolation between neighbouring values
    } cases[] = {{mctLinear, 1, 1e-6f}, {mctPower, 2, 0.01f},   {mctPower, 0.5f, 0.01f},
                 {mctSCurve, 50, 1e-5f}, {mctSCurve, 30, 0.03f}, {mctSCurve, 70, 0.02f}};
    TMapperCurvePanel m(nullptr, 0, 0, 200, 100);
    for (const auto& c : cases) {
        m.CreateCurve(c.Type, c.Coeff);
        EXPECT_EQ(m.Size(), 128);
        EXPECT_FALSE(m.GetEnabled()); // built curves are drawn dimmed
        EXPECT_EQ(m.CurveType, c.Type);
        for (float x = 0; x <= 1.0f; x += 0.0625f) {
            float v = x;
            m.ProcessSingleValue(v);
            EXPECT_NEAR(v, Formula(c.Type, c.Coeff, x), c.Tolerance) << c.Type << " " << c.Coeff << " " << x;
        }
    }
    // The worked values.
    const auto map = [&](int32_t T, float C, float V) {
        m.CreateCurve(T, C);
        m.ProcessSingleValue(V);
        return V;
    };
    EXPECT_NEAR(map(mctLinear, 1, 0.25f), 0.25f, 1e-6f);
    EXPECT_NEAR(map(mctPower, 2, 0.25f), 0.5f, 0.01f);
    EXPECT_NEAR(map(mctSCurve, 1, 0.25f), 0.02f, 0.02f);
    EXPECT_NEAR(map(mctSCurve, 1, 0.75f), 0.98f, 0.02f);
    EXPECT_NEAR(map(mctSCurve, 100, 0.25f), 0.5f, 0.01f);
    EXPECT_NEAR(map(mctSCurve, 100, 0.75f), 0.5f, 0.01f);
    EXPECT_EQ(map(mctPower, 3, -2), 0); // below 0: the first value
    EXPECT_EQ(map(mctSCurve, 20, 7), 1); // above 1: the last
    // A coefficient from a file outside the line's limits stays inside them.
    EXPECT_TRUE(std::isfinite(map(mctPower, 0, 0.5f)));
}

TEST_F(MapperCurvePanel, FreeCurvesEventsAndEmptyPanels) {
    TMapperCurvePanel m(nullptr, 0, 0, 200, 100);
    m.CreateCurve(mctPower, 2);
    const float before = m.TabY[40];
    m.CreateCurve(7, 1); // a free curve: drawn by the user, kept as it was
    EXPECT_TRUE(m.GetEnabled());
    EXPECT_EQ(m.TabY[40], before);

    m.CreateCurve(mctLinear, 1);
    TEVT in(nullptr, 3), out(nullptr, 1);
    in.Pvalue[0] = 0.25f;
    in.Pvalue[1] = -1;
    in.Pvalue[2] = 2;
    m.Process(&in, &out);
    ASSERT_EQ(out.Flen, 3);
    EXPECT_NEAR(out.Pvalue[0], 0.25f, 1e-6f);
    EXPECT_EQ(out.Pvalue[1], 0);
    EXPECT_EQ(out.Pvalue[2], 1);

    m.SetSize(0); // passes values through, unlimited
    float v = 3;
    m.ProcessSingleValue(v);
    EXPECT_EQ(v, 3);
    m.Process(&in, &out);
    EXPECT_EQ(out.Pvalue[2], 2);
}

TEST_F(MapperCurvePanel, ControlsMapRemoteValuesThroughTheirCurve) {
    TControlServices saved = ControlServices();
    InstallMapperCurveServices();
    auto* c = new TuTestPanel(Host, 0, 0, 100, 20, "c");
    c->CanMapValue = LongBoolTrue;
    c->CanRemote = LongBoolTrue;
    c->CreateSettings(); // the remote settings create the curve
    ASSERT_NE(dynamic_cast<TMapperCurvePanel*>(c->EditRemoteLine().Mapper), nullptr);
    c->EditRemoteLine().MapperCurve = mctPower;
    c->EditRemoteLine().MapperCurveValue = 2;
    c->EditRemoteLine().RangeMin = 0.8f;
    c->EditRemoteLine().RangeMax = 0.2f; // inverse
    c->AfterRemoteLoad();
    float v = 0.25f;
    c->MappSingleValue(v); // sqrt(0.25) = 0.5, then 0.8 .. 0.2
    EXPECT_NEAR(v, 0.5f, 0.01f);
    v = 1;
    c->MappSingleValue(v);
    EXPECT_NEAR(v, 0.2f, 1e-5f);
    c->Free();
    ControlServices() = saved;
}

} // namespace
} // namespace tarvo::testing
