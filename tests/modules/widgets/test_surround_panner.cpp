// The surround panner and the meta surface: the gain laws on hand-made
// snapshots, the speaker panel's layouts and saved speakers, audio spread
// over the speakers with its glide, and the controls that change the gains.
#include <cmath>
#include <numeric>
#include <thread>

#include "controls/standard/uListbox.h"
#include "controls/standard/uVuMeter.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "modules/widgets/pgAudioSurroundPanner.h"
#include "tests/controls/VisualTestSupport.h"
#include "tests/modules/widgets/WidgetModuleSupport.h"

namespace tarvo::testing {
namespace {

// A patch that can say it was just activated and which version it loaded.
class TPannerPatch : public TTestPatch {
  public:
    bool PatchJustActivated() override { return Just; }
    int32_t LoadedSaveVersion() const override { return Version; }
    // While true, a block takes new gains at once instead of gliding to them.
    bool Just = false;
    // The highest possible number makes loaded data count as current; a test lowers it to load as
    // an old patch.
    int32_t Version = INT32_MAX;
};

// Builds a snapshot by hand, without a module or panel. Areas and factors are 1 and all speakers
// are enabled, so a test changes only what it is about. The lists must fit the snapshot's arrays,
// as std::copy checks no bounds.
TPannerSnapshot Layout(std::initializer_list<TPoint3DF> Sources, std::initializer_list<TPoint3DF> Speakers,
                       int32_t Curve = 0) {
    TPannerSnapshot s;
    s.Sources = s.Inputs = int32_t(Sources.size());
    s.Speakers = int32_t(Speakers.size());
    s.Curve = Curve;
    std::copy(Sources.begin(), Sources.end(), s.Source.begin());
    std::copy(Speakers.begin(), Speakers.end(), s.Speaker.begin());
    s.Area.fill(1);
    s.AreaFactor.fill(1);
    s.GainFactor.fill(1);
    s.Enabled.fill(true);
    return s;
}

// Holds the results of a gain law as 64 x 64 tables with one row per source. Rows lie 64 apart
// however few speakers are in use: source 2 on speaker 1 is element 129. Under the inverse curves
// W gives the weight made from the distance, not the distance itself.
struct TGains {
    std::vector<float> Distances = std::vector<float>(64 * 64), Coeffs = std::vector<float>(64 * 64);
    std::array<float, 64> Sum{};
    float W(int s, int k) const { return Distances[size_t(s * 64 + k)]; }
    float C(int s, int k) const { return Coeffs[size_t(s * 64 + k)]; }
};

// Each call starts from zeroed tables, so nothing carries over from one snapshot to the next.
TGains Energy(const TPannerSnapshot& S) {
    TGains g;
    CalcCoeffsConstantEnergy(S, g.Distances, g.Sum, g.Coeffs);
    return g;
}

// The corners of the unit square at mid height: neighbours are 1 apart and opposite corners the
// square root of 2, which keeps the expected weights easy to work out.
const TPoint3DF Square[] = {{0, 0, 0.5f}, {1, 0, 0.5f}, {1, 1, 0.5f}, {0, 1, 0.5f}};

TEST(SurroundPannerLaws, ConstantEnergyWeighsByInverseDistance) {
    // A source on speaker 0: 0.0125 away at the closest, so finite.
    TPannerSnapshot s = Layout({{0, 0, 0.5f}}, {Square[0], Square[1], Square[2], Square[3]});
    TGains g = Energy(s);
    // This curve weighs by 1/d to the fourth power: 1 / 0.0125 = 80, and 80 to the fourth is
    // 40960000.
    EXPECT_FLOAT_EQ(g.W(0, 0), 40960000.0f);
    EXPECT_FLOAT_EQ(g.W(0, 1), 1.0f) << "(1/1)^2 squared";
    // The opposite corner is at a squared distance of 2, so its weight is 1 / 2^2 = 0.25.
    EXPECT_FLOAT_EQ(g.W(0, 2), 0.25f);
    EXPECT_GT(g.C(0, 1), 0) << "the other speakers keep a tiny share";
    // The share is 1 / 40960002.25, about 2.4e-8.
    EXPECT_LT(g.C(0, 1), 1e-7f);

    // The law keeps the gains, not their powers, summing to 1.
    struct {
        int32_t curve;
        TPoint3DF src;
    } cases[] = {{0, {0.3f, 0.6f, 0.5f}}, {1, {0.3f, 0.6f, 0.5f}}, {2, {0.1f, 0.9f, 0.5f}}};
    for (const auto& c : cases) {
        TGains h = Energy(Layout({c.src}, {Square[0], Square[1], Square[2], Square[3]}, c.curve));
        float sum = 0, squares = 0;
        for (int k = 0; k < 4; ++k)
            sum += h.C(0, k), squares += h.C(0, k) * h.C(0, k);
        EXPECT_NEAR(sum, 1.0f, 1e-6) << c.curve;
        // Four equal gains of 0.25, for example, sum to 1 while their squares sum to only 0.25.
        EXPECT_LT(squares, 0.99f) << c.curve << ": the powers do not sum to 1";
    }
    // Exponential: weight 1/d; linear: 1/d^2.
    TGains e = Energy(Layout({{0.5f, 0, 0.5f}}, {Square[0], Square[2]}, 1));
    EXPECT_NEAR(e.W(0, 0), 2.0f, 1e-5);
    // From (0.5, 0) to (1, 1) the squared distance is 0.25 + 1 = 1.25.
    EXPECT_NEAR(e.W(0, 1), 1 / std::sqrt(1.25f), 1e-5);
    TGains l = Energy(Layout({{0.5f, 0, 0.5f}}, {Square[0], Square[2]}, 2));
    EXPECT_NEAR(l.W(0, 0), 4.0f, 1e-4);
}

TEST(SurroundPannerLaws, DisabledSpeakersAndGainFactors) {
    // The centre is equally far from all four corners, so any difference between the gains comes
    // from the switch or the factor.
    TPannerSnapshot s = Layout({{0.5f, 0.5f, 0.5f}}, {Square[0], Square[1], Square[2], Square[3]});
    s.Enabled[1] = false;
    s.GainFactor[2] = 0.5f;
    TGains g = Energy(s);
    EXPECT_NEAR(g.C(0, 1), 0, 1e-20) << "1e11 away";
    EXPECT_NEAR(g.C(0, 0), 1.0f / 3, 1e-6) << "the others share the full signal";
    // The factor is applied after the sharing and the rest is not scaled up again: the gains sum
    // to 2.5 / 3. Applied before it, the factor would have given 0.4 and 0.2 instead.
    EXPECT_NEAR(g.C(0, 2), 0.5f / 3, 1e-6) << "times the speaker's factor";

    // Meta surface curves: the distances themselves, a disabled object 1e11 times its factor.
    for (int32_t curve : {4, 5}) {
        TPannerSnapshot m = Layout({{0, 0, 0.5f}}, {Square[0], Square[1], Square[2]}, curve);
        m.Enabled[2] = false;
        m.GainFactor[2] = 2;
        TGains h = Energy(m);
        // The floor of 0.0125 used by the inverse curves does not apply here: on the object the
        // result is 0.
        EXPECT_FLOAT_EQ(h.C(0, 0), curve == 4 ? 0.0f : 0.0f) << "on the object";
        EXPECT_FLOAT_EQ(h.C(0, 1), 1.0f);
        EXPECT_FLOAT_EQ(h.C(0, 2), 2e11f);
    }
    // Every speaker disabled under an inverse curve: silence, not NaN.
    TPannerSnapshot none = Layout({{0.2f, 0.2f, 0.5f}}, {Square[0], Square[1]});
    // An inverse fourth power of 1e11 is 1e-44, at the very bottom of the float range, so the sum
    // to divide by is zero or nearly so, and 0 / 0 would be NaN.
    none.Enabled.fill(false);
    TGains z = Energy(none);
    EXPECT_FALSE(std::isnan(z.C(0, 0)));
}

TEST(SurroundPannerLaws, LegacyAreaFallsOffInsideTheRadius) {
    // Both speakers stand at the same point, so each source has one distance to compare with two
    // radii.
    TPannerSnapshot s = Layout({{0, 0, 0.5f}, {0.005f, 0, 0.5f}, {0.2f, 0, 0.5f}, {0.6f, 0, 0.5f}},
                               {{0, 0, 0.5f}, {0, 0, 0.5f}});
    s.Area = {};
    s.Area[0] = 0.01f; // the minimum: only sources closer than 0.01
    s.Area[1] = 0.5f;
    s.GainFactor[1] = 0.8f;
    // The fall-off runs from 0.01 to the radius: (0.2 - 0.01) / (0.5 - 0.01) = 0.19 / 0.49, which
    // leaves about 0.612. The curve then squares it, takes its root or uses it as it is, and the
    // speaker's factor of 0.8 scales the result.
    struct {
        int32_t curve;
        float far; // source 2 (0.2 away) on speaker 1
    } cases[] = {
        {0, 0.8f * std::pow(1 - 0.19f / 0.49f, 2.0f)},
        {1, 0.8f * std::sqrt(1 - 0.19f / 0.49f)},
        {2, 0.8f * (1 - 0.19f / 0.49f)},
    };
    for (const auto& c : cases) {
        s.Curve = c.curve;
        // The table is zeroed for each curve, so a gain left by the previous one cannot pass for a
        // result.
        std::vector<float> co(64 * 64);
        CalcCoeffsLegacyArea(s, co);
        EXPECT_FLOAT_EQ(co[0 * 64 + 0], 1) << "on the speaker";
        EXPECT_FLOAT_EQ(co[1 * 64 + 0], 1) << "0.005 away, within 0.01";
        EXPECT_FLOAT_EQ(co[2 * 64 + 0], 0) << "outside the minimum radius";
        EXPECT_NEAR(co[2 * 64 + 1], c.far, 1e-5) << c.curve;
        EXPECT_FLOAT_EQ(co[3 * 64 + 1], 0) << "beyond the radius";
    }
}

// Runs the panner on a patch whose activation flag and loaded version the tests control. Modules
// are created on Owner and no test deletes them itself.
class SurroundPanner : public WidgetModulesTest {
  protected:
    void SetUp() override {
        WidgetModulesTest::SetUp();
        Owner = new TPannerPatch();
        Owner->ControlPanel = Panel;
    }
    void TearDown() override {
        // The patch goes before the base fixture is torn down, because it points to that fixture's
        // panel.
        delete std::exchange(Owner, nullptr);
        WidgetModulesTest::TearDown();
    }
    // Creates the module through the registered kinds, with Q1 as the number of sources and Q2 as
    // the number of speakers; -1 leaves the defaults of 2 and 4. An unknown number records a
    // failure and gives null, which most callers do not check for.
    TpgAudio_Pan_Surround_Panner* Make(int32_t Num, int32_t Q1 = -1, int32_t Q2 = -1) {
        for (const TModuleKind& k : WidgetModuleKinds())
            if (k.Num == Num)
                return dynamic_cast<TpgAudio_Pan_Surround_Panner*>(k.Create(Owner, 0, 0, Q1, Q2));
        ADD_FAILURE() << Num;
        return nullptr;
    }
    // Serves both queues in turn several times, since a message handled on one may post to the
    // other and a single pass could leave that waiting.
    static void Serve() {
        for (int i = 0; i < 5; ++i) {
            ProcessMessagesQueue(qtMain);
            ProcessMessagesQueue(qtAsync);
        }
    }
    // Fills one block with a constant, so that an output sample reads directly as a gain times v.
    // The block stays on the inlet and later Process calls use it again.
    static void Feed(TpgAudio_Pan_Surround_Panner* M, int32_t s, float v) {
        TEVT& e = *M->inPut[size_t(s)]->EVT;
        e.setLen(EVTBlockSize());
        for (int32_t i = 0; i < e.Flen; ++i)
            e.Pvalue[i] = v;
    }
    // Gives sample i of outlet k, or the last one when i is negative, which is where a glide has
    // come furthest. An empty block reads as 0.
    static float Out(TpgAudio_Pan_Surround_Panner* M, int32_t k, int32_t i = -1) {
        const TEVT& e = *M->outPut[size_t(k)]->EVT;
        if (e.Flen <= 0) return 0;
        return e.Pvalue[i < 0 ? e.Flen - 1 : i];
    }
    // The source i of M placed at (x, y) as its inlets do.
    static void Place(TpgAudio_Pan_Surround_Panner* M, int32_t i, float x, float y) {
        M->Xpos[size_t(i)]->SetValue(x, false);
        M->Ypos[size_t(i)]->SetValue(y, false);
        Serve();
    }
    static std::vector<float> Values(TuFader* F) {
        // A negative length counts as empty; without the max the range would end before it begins.
        return {F->EVT->Pvalue, F->EVT->Pvalue + std::max(F->EVT->Flen, 0)};
    }
    TPannerPatch* Owner = nullptr;
};

TEST_F(SurroundPanner, KindsAndTheirControls) {
    struct {
        int32_t num;
        const char *caption, *prefix, *gains, *curve;
        bool mode3D, meta;
        TAlphaColor color;
    } cases[] = {
        {343, "Panner", "speakers", "speakers gain coeff", "area curve", false, false,
         Palette(clAudioModuleColor)},
        {722, "Panner 3D", "speakers", "speakers gain coeff", "area curve", true, false,
         Palette(clAudioModuleColor)},
        {698, "Meta Surface", "zones", "objects gain coeff", "calc curve", false, true,
         Palette(clDataModuleColor)},
        {724, "Meta Surface 3D", "zones", "objects gain coeff", "calc curve", true, true,
         Palette(clDataModuleColor)},
    };
    for (const auto& c : cases) {
        TpgAudio_Pan_Surround_Panner* m = Make(c.num, 3, 6);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetCaption(), c.caption);
        EXPECT_EQ(m->Num, c.num);
        EXPECT_EQ(m->mode3D, c.mode3D);
        EXPECT_EQ(m->isMetaSurface, c.meta);
        EXPECT_EQ(m->FModuleBackColor, c.color);
        EXPECT_EQ(m->nbObjectsMax, 3);
        EXPECT_EQ(m->nbSpeakersMax, 6);
        TuAudioPannerPanel* p = m->PannerPanel();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->overrideCaption, c.prefix);
        EXPECT_EQ(p->GetNumSpeakers(), 6);
        EXPECT_EQ(p->GetNumObjects(), 3);
        EXPECT_FLOAT_EQ(p->GetWidth(), 160);
        EXPECT_EQ(m->SpeakersGainFactor->GetCaption(), c.gains);
        // The saved name is the same for all four kinds although the caption differs.
        EXPECT_EQ(m->SpeakersGainFactor->SavedName, "outputs ON/OFF");
        EXPECT_EQ(m->VolumeCurve->GetCaption(), c.curve);
        // Only the 3D kinds have Z inlets; in the others the entry exists but is null.
        EXPECT_EQ(m->HPZpos[0] != nullptr, c.mode3D);
        EXPECT_EQ(m->inPut.size(), 3u);
        EXPECT_EQ(m->outPut.size(), 6u);
        // The default area depends on the number of speakers, here 6: 1/6 + 0.03, about 0.197.
        EXPECT_FLOAT_EQ(m->Area->EVT->GetValue(), 1.0f / 6 + 0.03f);
    }
    // The answers are clamped: at least 2 speakers, at most 64 of each.
    TpgAudio_Pan_Surround_Panner* m = Make(343, 100, 1);
    EXPECT_EQ(m->nbObjectsMax, 64);
    EXPECT_EQ(m->nbSpeakersMax, 2);
    TpgAudio_Pan_Surround_Panner* d = Make(343);
    EXPECT_EQ(d->nbObjectsMax, 2);
    EXPECT_EQ(d->nbSpeakersMax, 4);
}

TEST_F(SurroundPanner, DefaultLayoutsOfTheSpeakers) {
    TpgAudio_Pan_Surround_Panner* m = Make(343, 1, 2);
    TuAudioPannerPanel* p = m->PannerPanel();
    // Two speakers: left and right on the circle.
    EXPECT_NEAR(p->Speaker(0)->Position.X, 0.08f, 1e-5);
    // The default circle has its centre at 0.5 and a radius of 0.42, hence 0.08 and 0.92.
    EXPECT_NEAR(p->Speaker(0)->Position.Y, 0.5f, 1e-5);
    EXPECT_NEAR(p->Speaker(1)->Position.X, 0.92f, 1e-5);
    EXPECT_FLOAT_EQ(p->Speaker(1)->Position.Z, 0.5f);
    // Growing moves every speaker, the old ones too, back to the default layout.
    p->SetSpeakersPosition(0, 0.3f, 0.3f, 0.5f);
    p->SetNumSpeakers(4);
    for (int32_t i = 0; i < 4; ++i) {
        // The place depends on the total as well as on the index, so going from 2 to 4 speakers
        // gives the first two new places as well.
        const TPointF c = GetDefaultCirclePosition(4, i);
        EXPECT_FLOAT_EQ(p->Speaker(i)->Position.X, c.X) << i;
        EXPECT_FLOAT_EQ(p->Speaker(i)->Position.Y, c.Y) << i;
        EXPECT_EQ(p->Speaker(i)->GetCaption(), std::to_string(i + 1));
    }
    // The panel itself accepts a single speaker, although the module never starts with fewer than
    // 2.
    p->SetNumSpeakers(1);
    EXPECT_EQ(p->GetNumSpeakers(), 1);
    p->ResetSpeakersPosition();
    EXPECT_FLOAT_EQ(p->Speaker(0)->Position.X, 0.5f) << "one speaker: the centre";
    EXPECT_FLOAT_EQ(p->Speaker(0)->Position.Y, 0.5f);
    p->SetNumSpeakers(4);
    p->ObjectOrganisation = 1;
    p->ResetSpeakersPosition();
    for (int32_t i = 0; i < 4; ++i) {
        // Each speaker stands in the middle of one of four equal cells: 0.125, 0.375, 0.625 and
        // 0.875.
        EXPECT_FLOAT_EQ(p->Speaker(i)->Position.X, 0.125f + 0.25f * float(i)) << "line";
        EXPECT_FLOAT_EQ(p->Speaker(i)->Position.Y, 0.5f);
    }
    p->RandomizeSpeakersPosition();
    for (int32_t i = 0; i < 4; ++i) {
        const TPoint3DF q = p->Speaker(i)->Position;
        EXPECT_TRUE(q.X >= 0 && q.X < 1 && q.Y >= 0 && q.Y < 1 && q.Z >= 0 && q.Z < 1) << i;
    }
    p->LockSpeakers();
    EXPECT_TRUE(p->Speaker(3)->GetLocked());
    // With every speaker locked, the toggle unlocks them.
    p->LockUnlockSpeakers();
    EXPECT_FALSE(p->Speaker(3)->GetLocked());
}

TEST_F(SurroundPanner, SavedSpeakersComeBackAndExtraOnesKeepTheirDefaults) {
    TpgAudio_Pan_Surround_Panner* a = Make(722, 2, 3);
    TuAudioPannerPanel* pa = a->PannerPanel();
    pa->SetSpeakersPosition(1, 0.2f, 0.7f, 0.9f);
    pa->Speaker(2)->SetEnabled(false);
    pa->Speaker(2)->AreaFactor = 3.5f;
    pa->Speaker(0)->SetCaption("front left");
    TuMemIniFile ini("");
    pa->SaveData(ini, "PAN");
    // Five speakers load data saved for three, so speakers 3 and 4 find nothing of their own
    // there.
    TpgAudio_Pan_Surround_Panner* b = Make(722, 2, 5);
    TuAudioPannerPanel* pb = b->PannerPanel();
    pb->LoadData(ini, "PAN");
    // The module hears of the loaded speakers through the queues; its inlets are checked only
    // after this.
    Serve();
    EXPECT_FLOAT_EQ(pb->Speaker(1)->Position.X, 0.2f);
    EXPECT_FLOAT_EQ(pb->Speaker(1)->Position.Y, 0.7f);
    EXPECT_FLOAT_EQ(pb->Speaker(1)->Position.Z, 0.9f);
    EXPECT_FALSE(pb->Speaker(2)->GetEnabled());
    EXPECT_FLOAT_EQ(pb->Speaker(2)->AreaFactor, 3.5f);
    EXPECT_EQ(pb->Speaker(0)->GetCaption(), "front left");
    EXPECT_TRUE(pb->Speaker(3)->GetEnabled());
    for (int32_t i : {3, 4}) {
        // The defaults are those of a circle of five, not of the three that were saved.
        const TPointF c = GetDefaultCirclePosition(5, i);
        EXPECT_FLOAT_EQ(pb->Speaker(i)->Position.X, c.X) << i;
        EXPECT_FLOAT_EQ(pb->Speaker(i)->Position.Y, c.Y) << i;
    }
    // The module follows what was loaded.
    EXPECT_FLOAT_EQ(b->HPXpos[1]->EVT->GetValue(), 0.2f);
    EXPECT_FLOAT_EQ(b->HPZpos[1]->EVT->GetValue(), 0.9f);
    EXPECT_EQ(Values(b->ArrayHPYpos)[1], 0.7f);
    // Through the module's own save: the panel's speakers and the gain elements.
    Wire(a, "speakers gain coeff", {{1, 0.5f, 0}});
    // The gain list has to reach the speakers before saving; its third element, 0, agrees with
    // speaker 2 being switched off already.
    Serve();
    TuMemIniFile mod("");
    a->SaveData(mod, "MOD");
    TpgAudio_Pan_Surround_Panner* c = Make(722, 2, 3);
    c->LoadData(mod, "MOD");
    Serve();
    EXPECT_FLOAT_EQ(c->PannerPanel()->Speaker(1)->Position.Y, 0.7f);
    EXPECT_EQ(Values(c->SpeakersGainFactor), (std::vector<float>{1, 0.5f, 0}));
    EXPECT_FALSE(c->PannerPanel()->Speaker(2)->GetEnabled());
    EXPECT_FLOAT_EQ(c->PannerPanel()->Speaker(1)->GainFactor, 0.5f) << "the saved gains apply again";
}

TEST_F(SurroundPanner, AudioReachesTheSpeakersWithTheirGains) {
    TpgAudio_Pan_Surround_Panner* m = Make(343, 2, 4);
    TuAudioPannerPanel* p = m->PannerPanel();
    // Index 2 is the speaker captioned "3".
    Place(m, 0, p->Speaker(2)->Position.X, p->Speaker(2)->Position.Y);
    Place(m, 1, 0.5f, 0.5f);
    Owner->Just = true; // no glide
    Feed(m, 0, 1);
    Feed(m, 1, 0.5f);
    m->Process();
    // A block's first sample still carries the previous gain, so the second block is the first to
    // hold the settled gains throughout.
    m->Process();
    EXPECT_NEAR(Out(m, 2), 1 * m->Coeff(0, 2) + 0.5f * m->Coeff(1, 2), 1e-6);
    EXPECT_GT(m->Coeff(0, 2), 0.999f) << "the source on speaker 3";
    EXPECT_NEAR(Out(m, 0), 0.5f * 0.25f + 1 * m->Coeff(0, 0), 1e-6) << "the centre source shares evenly";

    // A speaker switched off by its gain element gets nothing, the others share.
    Wire(m, "speakers gain coeff", {{1, 0, 1, 1}});
    Serve();
    EXPECT_FALSE(p->Speaker(1)->GetEnabled());
    m->Process();
    m->Process();
    EXPECT_TRUE(m->outPut[1]->EVT->isSilence()) << "disabled: a silent block";
    // With speaker 1 off, the centre source is shared by the other three, a third each.
    EXPECT_NEAR(m->Coeff(1, 0) + m->Coeff(1, 2) + m->Coeff(1, 3), 1, 1e-6);
    // A gain of 0.5 is -6 dB on the speaker and halves its gains.
    Wire(m, "speakers gain coeff", {{0.5f, 1, 1, 1}});
    Serve();
    // 20 x log10(0.5) = -6.02.
    EXPECT_NEAR(p->Speaker(0)->GaindB, -6.0206f, 1e-3);
    m->Process();
    // Its element of 1 has switched speaker 1 on again, so the even share is back at 0.25, and
    // half of that is 0.125.
    EXPECT_NEAR(m->Coeff(1, 0), 0.125f, 1e-6);

    // "num of speakers" above the maximum is clamped; outlets past those in use stay silent.
    Wire(m, "num of speakers", {{9}});
    Serve();
    EXPECT_EQ(m->nbSpeakers, 4);
    Wire(m, "num of speakers", {{2}});
    Serve();
    EXPECT_EQ(p->GetNumSpeakers(), 2);
    m->Process();
    // The module keeps its four outlets; the unused ones must be silenced in each block, or they
    // would go on giving old audio.
    EXPECT_TRUE(m->outPut[3]->EVT->isSilence());
    EXPECT_GT(Out(m, 0), 0.01f);
}

TEST_F(SurroundPanner, GainsGlideExceptRightAfterActivation) {
    TpgAudio_Pan_Surround_Panner* m = Make(343, 1, 2);
    // The distances are 0.22 and 0.62, so speaker 2 starts with only about 0.016 of the signal.
    Place(m, 0, 0.3f, 0.5f); // near speaker 1
    Feed(m, 0, 1);
    // The starting gain has to be settled before it is read as "before".
    Owner->Just = true;
    m->Process();
    m->Process();
    const float before = m->Coeff(0, 1);
    Place(m, 0, 0.92f, 0.5f); // onto speaker 2
    m->Process();
    const float after = m->Coeff(0, 1);
    ASSERT_GT(after - before, 0.9f);
    EXPECT_NEAR(Out(m, 1, 0), before, 1e-6) << "the first sample still carries the old gain";
    EXPECT_NEAR(Out(m, 1, 1), after, 1e-6) << "then the new one at once";
    Owner->Just = false;
    // The source moves onto speaker 1, so the gain of speaker 2 has to fall from almost 1 to
    // almost 0.
    Place(m, 0, 0.08f, 0.5f);
    m->Process();
    // The glide: out[i] = out[i-1] * 0.999 + 0.001 * target.
    const float t = m->Coeff(0, 1);
    EXPECT_NEAR(Out(m, 1, 0), after, 1e-6);
    EXPECT_NEAR(Out(m, 1, 1), after * 0.999f + 0.001f * t, 1e-6);
    // At 0.999 per sample the distance to the target halves in about 693 samples; this check
    // relies on a shorter block.
    EXPECT_GT(Out(m, 1), t + 0.5f) << "far from the target after one block";
    In(m, "smooth speed")->SetValue(0, false); // "fast": 0.9
    Serve();
    m->Process();
    // Comparing the remaining distances of two neighbouring samples gives the speed without
    // knowing how far the glide had come. The source has not moved, so t is still the target.
    EXPECT_NEAR(Out(m, 1, 1) - t, (Out(m, 1, 0) - t) * 0.9f, 1e-5);
}

TEST_F(SurroundPanner, CurvesCalcModesAndTheCoeffsOutlet) {
    TpgAudio_Pan_Surround_Panner* m = Make(343, 2, 4);
    Place(m, 0, 0.2f, 0.3f);
    Place(m, 1, 0.7f, 0.6f);
    // Collects the audio gains source by source. The outlet runs speaker by speaker instead, with
    // speaker k and source s at k * 2 + s.
    auto gains = [&] {
        std::vector<float> g;
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 4; ++k)
                g.push_back(m->Coeff(s, k));
        return g;
    };
    m->VolumeCurve->setItemIndex(2); // linear
    Serve();
    m->Process();
    const std::vector<float> linear = gains(), out = Values(m->ArrayCoeffs);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_FLOAT_EQ(out[1 * 2 + 0], m->Coeff(0, 1)) << "speaker-major";
    m->VolumeCurve->setItemIndex(3); // linear normalized
    Serve();
    m->Process();
    EXPECT_EQ(gains(), linear) << "the audio gains stay those of linear";
    const std::vector<float> norm = Values(m->ArrayCoeffs);
    // All values are divided by the largest of the eight, so that one becomes exactly 1 and the
    // others keep their proportions.
    EXPECT_FLOAT_EQ(*std::max_element(norm.begin(), norm.end()), 1);
    const float peak = *std::max_element(out.begin(), out.end());
    EXPECT_FLOAT_EQ(norm[3], out[3] / peak);
    // The panel gets one number per speaker: the outlet's values summed over both sources and
    // capped at 1.
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(m->PannerPanel()->SpeakerCoeff(k),
                        std::min(1.0f, norm[size_t(k * 2)] + norm[size_t(k * 2 + 1)]));
    // The legacy law through "calc mode", and the switch to it for old patches.
    m->CalcMode->setItemIndex(1);
    m->Area->SetValue(0.01f, false);
    Serve();
    m->Process();
    EXPECT_EQ(gains(), std::vector<float>(8, 0.0f)) << "no source within 0.01 of a speaker";
    TpgAudio_Pan_Surround_Panner* old = Make(343, 2, 4);
    TuMemIniFile ini("");
    old->SaveData(ini, "M");
    // The data is saved first and the version lowered afterwards, so the legacy mode can come only
    // from the version and not from the saved choice. The test uses 89 alone and does not show
    // where the limit lies.
    Owner->Version = 89;
    old->LoadData(ini, "M");
    EXPECT_EQ(old->CalcMode->getItemIndex(), 1);
}

TEST_F(SurroundPanner, MetaSurfaceComputesWeightsWithoutAudio) {
    TpgAudio_Pan_Surround_Panner* m = Make(698, 1, 3);
    // The audio inlets still exist on a meta surface but are hidden.
    EXPECT_EQ(m->GetLocation(m->inPut[0]), IsInvisible);
    EXPECT_EQ(m->HPXpos[0]->GetCaption(), "object X 1");
    EXPECT_EQ(m->nbOutputs->GetCaption(), "num of objects");
    m->VolumeCurve->setItemIndex(5); // distance
    Wire(m, "objects gain coeff", {{1, 1, 0}});
    Serve();
    // No block was fed in: the weights are computed without input.
    m->Process();
    const std::vector<float> w = Values(m->ArrayCoeffs);
    ASSERT_EQ(w.size(), 3u);
    // The element of 0 switches the object off and is not multiplied in; a product of 0 would have
    // made it look like the nearest one.
    EXPECT_FLOAT_EQ(w[2], 1e11f) << "a disabled object is 1e11 away";
    const TPoint3DF q = m->PannerPanel()->Shape(0)->Position, s0 = m->PannerPanel()->Speaker(0)->Position;
    // Height plays no part in the 2D kind, so X and Y give the whole distance.
    EXPECT_NEAR(w[0], std::hypot(q.X - s0.X, q.Y - s0.Y), 1e-5);
}

// Speakers dragged on the main thread while blocks run on another: the
// blocks read only published snapshots (run under a thread sanitizer too).
TEST_F(SurroundPanner, SpeakersMovedWhileProcessing) {
    TpgAudio_Pan_Surround_Panner* m = Make(343, 2, 8);
    TuAudioPannerPanel* p = m->PannerPanel();
    Feed(m, 0, 1);
    Feed(m, 1, 1);
    // Both threads touch this flag, so it has to be atomic.
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load())
            m->Process();
    });
    for (int r = 0; r < 200; ++r) {
        // Setting the centre and then notifying stands for a drag; the notification is what lets
        // the module follow.
        p->Speaker(r % 8)->SetCenterPosXYpc(float(r % 10) / 10, 0.5f);
        p->Speaker(r % 8)->Notify(ncMoved);
        Serve();
    }
    stop = true;
    // The thread must be joined before the test ends, as destroying a joinable std::thread
    // terminates the program. Until then nothing in the loop may leave the test early.
    audio.join();
    // One more block on this thread uses the final positions, so the gains read below belong to
    // them.
    m->Process();
    float sum = 0;
    for (int k = 0; k < 8; ++k)
        sum += m->Coeff(0, k);
    EXPECT_NEAR(sum, 1, 1e-5);
    // Speaker 7 is the last one moved, in round 199, to X = 0.9.
    EXPECT_NEAR(m->HPXpos[7]->EVT->GetValue(), p->Speaker(7)->Position.X, 1e-6)
        << "the inlets follow the drags";
}

// A speaker dragged while symmetry is on moves no source: a speaker is no source.
TEST_F(SurroundPanner, ASpeakerDragMovesNoSource) {
    TpgAudio_Pan_Surround_Panner* m = Make(343, 2, 4);
    TuAudioPannerPanel* p = m->PannerPanel();
    m->SymmetryActive->SetValue(1, false);
    m->Symmetry->setItemIndex(0); // polar
    Serve();
    // Taken after the queues are served, so any move caused by switching symmetry on is already
    // included.
    const TPoint3DF before = p->Shape(1)->Position;
    p->Speaker(3)->SetCenterPosXYpc(0.3f, 0.4f);
    p->Speaker(3)->Notify(ncMoved);
    Serve();
    EXPECT_NEAR(p->Speaker(3)->Position.X, 0.3f, 1e-4);
    EXPECT_NEAR(m->HPYpos[3]->EVT->GetValue(), 0.4f, 1e-4);
    // Compared exactly, since the source should not be written at all.
    EXPECT_EQ(p->Shape(1)->Position.X, before.X);
    EXPECT_EQ(p->Shape(1)->Position.Y, before.Y);
}

// The zones drawn on a shown panel: a circle around each enabled speaker,
// as strong as its share of the signal; none around a disabled one.
class SurroundPannerOnPanel : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        ModuleServices() = TModuleServices{};
        TarvoSettings.PresetFadeList = new TuList<PTFadeItem>;
        TarvoSettings.SwitchesModulesList = new TModuleRefList;
        Owner = new TTestPatch();
        Owner->ControlPanel = Panel;
    }
    void TearDown() override {
        // The patch goes first, while the lists and services its modules may use still exist.
        delete std::exchange(Owner, nullptr);
        delete std::exchange(TarvoSettings.PresetFadeList, nullptr);
        delete std::exchange(TarvoSettings.SwitchesModulesList, nullptr);
        ModuleServices() = TModuleServices{};
        VisualTest::TearDown();
    }
    TTestPatch* Owner = nullptr;
};

TEST_F(SurroundPannerOnPanel, ZonesShowEachSpeakersShare) {
    TpgAudio_Pan_Surround_Panner* m = nullptr;
    for (const TModuleKind& k : WidgetModuleKinds())
        if (k.Num == 343) m = static_cast<TpgAudio_Pan_Surround_Panner*>(k.Create(Owner, 0, 0, 1, 4));
    ASSERT_NE(m, nullptr);
    TuAudioPannerPanel* p = m->PannerPanel();
    p->DrawModeFill = LongBoolTrue;
    p->SpeakersOpacity = 0.34f;
    // Pure blue lets the zone's strength be read as blue minus red.
    p->SpeakersColor = 0xFF0000FF; // blue
    m->Xpos[0]->SetValue(p->Speaker(0)->Position.X, false);
    m->Ypos[0]->SetValue(p->Speaker(0)->Position.Y, false);
    Wire(m, "speakers gain coeff", {{1, 1, 0, 1}});
    Serve(10);
    // The shares that the zones show are computed by Process, so a block has to run before the
    // repaint.
    m->Process();
    // These stop the test early: the pixels mean nothing unless the shares are as intended.
    ASSERT_GT(p->SpeakerCoeff(0), 0.99f);
    ASSERT_LT(p->SpeakerCoeff(1), 0.01f);
    p->uFullPaint();
    Serve(20);
    // A point inside speaker i's zone, beside the speaker's own disc.
    auto beside = [&](int32_t i) {
        const TuSpeakerShape* s = p->Speaker(i);
        // The zone's radius comes to the speaker's full width w, and its disc ends at w / 2. The
        // point returned is halfway between the two, 0.75 w below the centre, where only the zone
        // can colour it.
        const float r = s->GetWidth() * 3 / (1 + 2.0f);
        // The centre is a fraction of the working area, so it is scaled and then shifted by the
        // panel's place and border; vertically the caption's height is added instead.
        const float x = p->GetLeft() + p->GetBorderWidth() + s->GetCenterPosXpc() * p->GetWorkingWidth();
        const float y =
            p->GetTop() + p->GetRealCaptionHeight() + s->GetCenterPosYpc() * p->GetWorkingHeight();
        return TPointF{x, y + s->GetWidth() / 2 + (r - s->GetWidth() / 2) / 2};
    };
    // All three pixels come from the same picture, so they can be compared with one another.
    auto shot = Shot();
    auto px = [&](int32_t i) {
        const TPointF q = beside(i);
        return uitest::At(*shot, int(q.X), int(q.Y));
    };
    const uitest::Rgba full = px(0), weak = px(1), off = px(2);
    EXPECT_GT(int(full.B) - int(full.R), 150) << "the speaker taking the source: a strong blue zone";
    EXPECT_LT(std::abs(int(weak.B) - int(weak.R)), 30) << "a tiny share: a faint zone";
    // The weak zone may not differ even by one colour level: a share below 0.01 at an opacity of
    // 0.34 is less than one step in 255.
    EXPECT_EQ(off.R, weak.R) << "the disabled speaker has no zone";
    EXPECT_EQ(off.B, weak.B);
}

} // namespace
} // namespace tarvo::testing
