// Distances and panning laws against their formulas, at 0, 1, 2, 4 and 8
// speakers, with one source and with several.
#include <cmath>
#include <numeric>

#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class Panning : public ModulesTest {};

struct Pt {
    double x, y, z;
};

double Distance(const Pt& a, const Pt& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Speakers on a circle around the centre, listed out of angle order.
std::vector<Pt> Speakers(int n) {
    std::vector<Pt> s;
    for (int i = 0; i < n; ++i) {
        // Stepping by 3 modulo n visits every position once because 3 shares no factor with 1, 2,
        // 4 or 8; n = 8 gives 0, 3, 6, 1, 4, 7, 2, 5. A count divisible by 3 would stack speakers
        // on the same angle.
        const double a = 2 * M_PI * ((i * 3) % std::max(n, 1)) / n + 0.3;
        s.push_back({0.5 + 0.4 * std::cos(a), 0.5 + 0.4 * std::sin(a), 0.25 + 0.05 * i});
    }
    return s;
}

// The angle law by its definition: the source's two neighbouring speakers
// in angle order get the raised cosine (lower) and the line (upper).
std::vector<double> VbapReference(const std::vector<Pt>& sp, const Pt& so) {
    const size_t k = sp.size();
    std::vector<double> g(k, 0.0);
    if (k == 0) return g;
    // A lone speaker would be both neighbours below, and the write to g[hi] would overwrite the
    // one to g[lo].
    if (k == 1) return {1.0};
    auto ang = [](const Pt& p) { return std::atan2(p.y - 0.5, p.x - 0.5); };
    const double e = ang(so);
    size_t lo = 0, hi = 0;
    double lower = -1e9, upper = 1e9;
    for (size_t i = 0; i < k; ++i) {
        // Each angle is also tried a full turn down and up, so a source beyond the last speaker
        // still finds a neighbour on both sides across the ±pi seam.
        for (double a : {ang(sp[i]) - 2 * M_PI, ang(sp[i]), ang(sp[i]) + 2 * M_PI}) {
            // The equality belongs to the lower side only: a source exactly on a speaker gives t =
            // 1, so that speaker gets 1 and the upper one 0.
            if (a <= e && a > lower) lower = a, lo = i;
            if (a > e && a < upper) upper = a, hi = i;
        }
    }
    // t is the share of the gap left up to the upper speaker. A quarter of the way up from the
    // lower one, t = 0.75, giving about 0.854 to the lower and 0.25 to the upper.
    const double t = (upper - e) / (upper - lower);
    g[lo] = 0.5 - 0.5 * std::cos(M_PI * t);
    g[hi] = 1 - t;
    return g;
}

TEST_F(Panning, LawsAgainstTheirFormulas) {
    // Num is the module number and Dim the count of coordinates per point. A null Gain marks the
    // angle law, which is fed no area and is checked against VbapReference.
    struct Law {
        int32_t Num, Dim;
        float Area;
        double (*Gain)(double d, double area);
    };
    // With area 0.3 the square-root law reaches 0 at distance sqrt(0.3), about 0.548, and max
    // keeps the root's argument from going negative beyond it. With area 0.7 the reciprocal law
    // stays at 1 up to a distance of about 0.071.
    const Law laws[] = {
        {253, 2, 0.3f, [](double d, double a) { return std::sqrt(std::max(0.0, 1 - std::sqrt(d * d / a))); }},
        {394, 3, 0.3f, [](double d, double a) { return std::sqrt(std::max(0.0, 1 - std::sqrt(d * d / a))); }},
        {300, 2, 0.7f, [](double d, double a) { return std::min(1.0, 0.1 / std::max(0.01, 2 * a * d)); }},
        {395, 3, 0.7f, [](double d, double a) { return std::min(1.0, 0.1 / std::max(0.01, 2 * a * d)); }},
        {895, 2, 0, nullptr},
    };
    // The first source sits on the centre, where atan2(0, 0) is 0, so the angle law is also tried
    // without a real direction.
    const std::vector<Pt> sources = {{0.5, 0.5, 0.3}, {0.9, 0.2, 0.1}, {0.1, 0.6, 0.9}, {0.55, 0.95, 0.5}};
    for (const Law& law : laws) {
        for (int n : {0, 1, 2, 4, 8}) {
            SCOPED_TRACE(::testing::Message() << law.Num << " with " << n << " speakers");
            TuModule* m = MakeNum(law.Num);
            // Speaker coordinates come first, then source coordinates. In 2D the area (4) precedes
            // the output (5); in 3D the output (6) precedes the area (7).
            const int32_t dim = law.Dim, out = dim == 2 ? 5 : 6, area = dim == 2 ? 4 : 7;
            if (law.Gain) Feed(m, area, {law.Area});
            const std::vector<Pt> sp = Speakers(n);
            for (int32_t a = 0; a < dim; ++a) {
                std::vector<float> v;
                for (const Pt& p : sp)
                    v.push_back(float(a == 0 ? p.x : a == 1 ? p.y : p.z));
                Feed(m, a, n ? E(v) : E::Empty());
            }
            auto feedSources = [&](const std::vector<Pt>& so) {
                for (int32_t a = 0; a < dim; ++a) {
                    std::vector<float> v;
                    for (const Pt& p : so)
                        v.push_back(float(a == 0 ? p.x : a == 1 ? p.y : p.z));
                    Feed(m, dim + a, E(v));
                }
            };
            // Rounds the reference points to float, as the module receives them, and flattens z
            // for the 2D laws so that Distance ignores height.
            auto f = [&](const Pt& p) { return Pt{float(p.x), float(p.y), dim == 3 ? float(p.z) : 0.0}; };
            // One source: one coefficient per speaker.
            for (const Pt& so : sources) {
                feedSources({so});
                const E got = Out(m, out);
                std::vector<double> want;
                if (law.Gain)
                    for (const Pt& s : sp)
                        want.push_back(law.Gain(Distance(f(s), f(so)), law.Area));
                else
                    want = VbapReference(sp, so);
                // Fatal on a mismatch because the loop indexes got.V by the expected size; with no
                // speakers both must be empty.
                ASSERT_EQ(got.Len, int32_t(want.size()));
                for (size_t i = 0; i < want.size(); ++i)
                    EXPECT_NEAR(got.V[i], want[i], 2e-6) << "speaker " << i;
            }
            // Several sources: speaker 0 only for the distance laws, a row
            // per source for the angle law.
            feedSources(sources);
            const E got = Out(m, out);
            // Leaves before sp[0] is read, which does not exist without speakers.
            if (n == 0) {
                EXPECT_EQ(got.Len, 0);
                continue;
            }
            if (law.Gain) {
                ASSERT_EQ(got.Len, int32_t(sources.size()));
                for (size_t i = 0; i < sources.size(); ++i)
                    EXPECT_NEAR(got.V[i], law.Gain(Distance(f(sp[0]), f(sources[i])), law.Area), 2e-6);
            } else {
                ASSERT_EQ(got.Len, int32_t(sources.size()) * n);
                for (size_t i = 0; i < sources.size(); ++i) {
                    // Source i's row starts at i * n, so with 8 speakers source 2 and speaker 3
                    // meet at element 19.
                    const std::vector<double> want = VbapReference(sp, sources[i]);
                    for (int j = 0; j < n; ++j)
                        EXPECT_NEAR(got.V[i * size_t(n) + size_t(j)], want[size_t(j)], 2e-6);
                }
            }
        }
    }
}

TEST_F(Panning, WorkedValuesAndLimits) {
    // Quadratic: a speaker on the source gains 1; one past sqrt(area) gets 0.
    TuModule* q = MakeNum(253);
    EXPECT_EQ(Out(q, 4).V[0], 0.001f); // the area starts clamped
    // The second speaker is 0.1 from the source, while sqrt(0.001) is only about 0.032, hence its
    // gain of 0.
    Feed(q, 0, {0.5f, 0.6f});
    Feed(q, 1, {0.5f, 0.5f});
    Feed(q, 2, {0.5f});
    Feed(q, 3, {0.5f});
    EXPECT_TRUE(Equal(Out(q, 5), {1, 0}));
    Feed(q, 2, {1.7f}); // clamped into the square
    EXPECT_EQ(Out(q, 2).V[0], 1.0f);
    // DBAP: distance 0 gives 1, area 1 at distance 0.5 gives 0.1.
    TuModule* d = MakeNum(300);
    Feed(d, 4, {1});
    Feed(d, 0, {0.5f, 1});
    Feed(d, 1, {0.5f, 0.5f});
    Feed(d, 2, {0.5f});
    Feed(d, 3, {0.5f});
    EXPECT_TRUE(Equal(Out(d, 5), {1, 0.1f}));
    // VBAP: at a speaker's angle that speaker gets 1 and the next 0; midway both 0.5.
    TuModule* v = MakeNum(895);
    EXPECT_FALSE(v->TabFader(4).TerminalIn);
    // Four speakers at 0, 90, 180 and -90 degrees around the centre; the two sources fed next lie
    // at 0 and 45 degrees.
    Feed(v, 0, {1, 0.5f, 0, 0.5f});
    Feed(v, 1, {0.5f, 1, 0.5f, 0});
    Feed(v, 2, {0.9f, 0.9f});
    Feed(v, 3, {0.5f, 0.9f});
    EXPECT_TRUE(Equal(Out(v, 5), {1, 0, 0, 0, 0.5f, 0.5f, 0, 0}));
    // Sources alone recompute with the sorted speakers kept.
    Feed(v, 2, {0.5f});
    Feed(v, 3, {0.9f});
    EXPECT_TRUE(Equal(Out(v, 5), {0, 1, 0, 0}));
    Feed(v, 2, {2.5f}); // unclamped
    EXPECT_EQ(Out(v, 2).V[0], 2.5f);
}

TEST_F(Panning, Distances) {
    struct Case {
        int32_t Num;
        std::vector<E> In;
        bool Multiplexed;
        E Want;
    };
    // Inputs hold all axes of the first points, then of the second, and a single value serves for
    // every point. Multiplexed output has one row per second point: (6, 8) against (0, 0) and (3,
    // 4) ends the list with 10, 5. The 3e20 case has squares beyond float range although its
    // result, 5e20, fits.
    const std::vector<Case> cases = {
        {612, {{0, 3}, {0, 4}, {0}, {0}}, false, {0, 5}},
        {612, {{0, 3}, {0, 4}, {0, 0, 6}, {0, 0, 8}}, true, {0, 5, 0, 5, 10, 5}},
        {612, {{0, 3}, E::Empty(), {0}, {0}}, false, E::Empty()},
        {612, {{3e20f}, {4e20f}, {0}, {0}}, false, {5e20f}},
        {717, {{1}, {2}, {2}, {2}, {4}, {4}}, false, {3}},
        {717, {{1, 0}, {2}, {2}, {2}, {4}, {4}}, true, {3, std::sqrt(12.0f)}},
    };
    for (const Case& c : cases) {
        TuModule* m = MakeNum(c.Num);
        // The output follows the n inputs at index n, and the multiplex switch comes after it at n
        // + 1.
        const int32_t n = int32_t(c.In.size());
        T(m, n + 1)->SetValue(c.Multiplexed ? 1 : 0, false);
        m->CallBack(m, MsgControl, n + 1, 0); // its inlet reports through the main queue
        for (int32_t t = 0; t < n; ++t)
            Feed(m, t, c.In[size_t(t)]);
        EXPECT_TRUE(Equal(Out(m, n), c.Want)) << c.Num << ": " << Show(Out(m, n)) << " want " << Show(c.Want);
    }
    EXPECT_EQ(T(MakeNum(717), 5)->GetCaption(), "Z2");
}

} // namespace
} // namespace tarvo::testing
