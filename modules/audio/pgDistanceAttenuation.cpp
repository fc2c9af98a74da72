// The distance module: for every source, whether it lies inside the convex
// hull of the speakers (in XY and, unless Z is ignored, in YZ and XZ too) and
// otherwise how far outside it lies, for a patch to attenuate sources that
// leave the speaker area.
//
// The inlets' direct callbacks only raise the two requests (atomics, set from
// whichever thread changes the value); Process, on the patch's thread,
// consumes them and rebuilds the hulls or the outlets.
//
// Inside counts the crossings of a horizontal ray with the hull's edges. The
// ray starts at the source and runs left past the hull's smallest first
// coordinate, so hulls reaching below 0 work; an edge counts when the ray's
// line passes between its two ends (one end on or above, the other below),
// so a ray through a hull corner counts it once, not twice.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

#include "controls/standard/uSwitch.h"
#include "core/model/uColors.h"
#include "modules/audio/pgAudioOperators.h"

namespace tarvo {

namespace {

constexpr intptr_t idDistSources = 16220161;
constexpr intptr_t idDistSpeakers = 16220162;

// Added to the first point's coordinate when every point shares it, so that
// the hull keeps a width: fixed, so that a layout always gives the same hull.
constexpr float CollinearNudge = 0.000005f;

struct TPointF {
    float x = 0, y = 0;
};
using TSpeakersArray = std::vector<TPointF>;

bool SameValue(float a, float b) {
    const float m = std::min(std::fabs(a), std::fabs(b));
    const float eps = m == 0 ? 6.25e-37f : m * 1.25e-6f;
    return std::fabs(a - b) <= eps;
}
bool SamePoint(const TPointF& a, const TPointF& b) {
    return SameValue(a.x, b.x) && SameValue(a.y, b.y);
}

int Orientation(const TPointF& c, const TPointF& b, const TPointF& a) {
    const float v =
        float((double(b.y) - c.y) * (double(a.x) - b.x) - (double(b.x) - c.x) * (double(a.y) - b.y));
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

double Dist2(const TPointF& a, const TPointF& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
}

// Gift wrapping; Hull comes back closed (last point = first point).
void ConvexHull(TSpeakersArray& Points, TSpeakersArray& Hull) {
    Hull.clear();
    const size_t n = Points.size();
    if (n == 0) return;
    const bool sameX =
        std::all_of(Points.begin(), Points.end(), [&](const TPointF& p) { return p.x == Points[0].x; });
    const bool sameY =
        std::all_of(Points.begin(), Points.end(), [&](const TPointF& p) { return p.y == Points[0].y; });
    if (sameX) Points[0].x += CollinearNudge;
    if (sameY) Points[0].y += CollinearNudge;
    size_t start = 0;
    for (size_t i = 1; i < n; ++i)
        if (Points[i].x < Points[start].x) start = i;
    size_t current = start;
    // A hull has at most n corners; the bound keeps nearly equal points from looping.
    for (size_t guard = 0; guard <= n; ++guard) {
        Hull.push_back(Points[current]);
        size_t candidate = 0;
        for (size_t p = 1; p < n; ++p) {
            const TPointF &cur = Points[current], &cand = Points[candidate];
            const int o = Orientation(cur, cand, Points[p]);
            if (SamePoint(cand, cur) || o == -1)
                candidate = p;
            else if (o == 0 && Dist2(cur, Points[p]) > Dist2(cur, cand))
                candidate = p;
        }
        current = candidate;
        if (SamePoint(Points[current], Points[start])) break;
    }
    Hull.push_back(Hull.front());
}

double SegmentDistance(const TPointF& P, const TPointF& A, const TPointF& B) {
    const double dx = double(B.x) - A.x, dy = double(B.y) - A.y;
    const double L = dx * dx + dy * dy;
    const double px = double(P.x) - A.x, py = double(P.y) - A.y;
    if (L != 0) {
        const double s = (px * dx + py * dy) / L;
        if (s >= 0 && s <= 1) return std::hypot(px - s * dx, py - s * dy);
        if (s > 1) return std::sqrt(Dist2(P, B));
    }
    return std::sqrt(Dist2(P, A));
}

// Edges of Hull crossed by the ray from P to the left of the hull.
int32_t Crossings(const TPointF& P, const TSpeakersArray& Hull) {
    int32_t count = 0;
    for (size_t i = 0; i + 1 < Hull.size(); ++i) {
        const TPointF &a = Hull[i], &b = Hull[i + 1];
        if ((a.y > P.y) == (b.y > P.y)) continue;
        const double x = a.x + (double(P.y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
        if (x <= P.x) ++count;
    }
    return count;
}

double HullDistance(const TPointF& P, const TSpeakersArray& Hull) {
    double d = HUGE_VAL;
    for (size_t i = 0; i + 1 < Hull.size(); ++i)
        d = std::min(d, SegmentDistance(P, Hull[i], Hull[i + 1]));
    return d;
}

class TpgDistance_Attenuation : public TuModule {
  public:
    using TuModule::TuModule;

    void CreateControls() override {
        SetBackColor(Palette(clDataModuleColor));
        SourceX = Inlet("source X", idDistSources);
        SourceY = Inlet("source Y", idDistSources);
        SourceZ = Inlet("source Z", idDistSources);
        SpeakerX = Inlet("speaker X", idDistSpeakers);
        SpeakerY = Inlet("speaker Y", idDistSpeakers);
        SpeakerZ = Inlet("speaker Z", idDistSpeakers);
        IgnoreZSwitch = TuSwitch::CreateRightLed(this, "ignore z", 0, 0);
        registerControlDirectCallBack(IgnoreZSwitch, true, false, true);
        IgnoreZSwitch->CallBackID = idDistSpeakers;
        IsInside = TuSwitch::CreateActivityLed(this, "is inside", 0, 0);
        registerControlNoCallBack(IsInside, false, true, true);
        SetSeparator(IsInside, true, "output");
        IsInside->SetEditEnabled(false);
        Distance = TuFader::CreateArrayValue(this, "distance", 0, 0, "", "%g");
        registerControlNoCallBack(Distance, false, true, true);
        Distance->EVT->MinMaxNoLimit = LongBoolTrue;
        Distance->SetEditEnabled(false);
        IsInside->EVT->setLen(0);
        Distance->EVT->setLen(0);
    }
    void CreateSettings() override {
        TuModule::CreateSettings();
        const int32_t t = AddSettingsTab("tab_properties");
        AddLineCaption(t, "calculation speed", 0);
        AddLineLongBool(t, &FAlwaysCalculated, "always calculated");
    }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TuModule::LoadData(AIniFile, nam);
        FNeedProcessSpeakers = true;
        FNeedProcessSources = true;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == idDistSources) {
            FNeedProcessSources = true;
        } else if (WParam == idDistSpeakers) {
            FNeedProcessSpeakers = true;
            FNeedProcessSources = true;
        } else {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    void Process() override {
        if (FNeedProcessSpeakers.exchange(false)) {
            FNeedProcessSources = true;
            RebuildHulls();
        }
        if (FNeedProcessSources.exchange(false) || FAlwaysCalculated) ComputeSources();
    }

  private:
    TuFader* Inlet(const std::string& Capt, intptr_t Id) {
        TuFader* f = TuFader::CreateArrayValue(this, Capt, 0, 0, "", "%g");
        registerControlDirectCallBack(f, true, false, true);
        f->CallBackID = int32_t(Id);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->AllowZeroLenAsInput = LongBoolTrue;
        f->SetValueNoCallBack(0.5f);
        f->DefaultValue = 0.5f;
        return f;
    }
    bool IgnoreZ() const { return IgnoreZSwitch->EVT->GetValue() >= 0.5f; }
    static int32_t Len(const TuFader* f) { return std::max(0, f->EVT->Flen); }

    void RebuildHulls() {
        const bool noZ = IgnoreZ();
        int32_t s = std::min(Len(SpeakerX), Len(SpeakerY));
        if (!noZ) s = std::min(s, Len(SpeakerZ));
        nbSpeakers = s;
        speakersXY.resize(size_t(s));
        speakersYZ.resize(noZ ? 0 : size_t(s));
        speakersXZ.resize(noZ ? 0 : size_t(s));
        const float *x = SpeakerX->EVT->Pvalue, *y = SpeakerY->EVT->Pvalue, *z = SpeakerZ->EVT->Pvalue;
        for (int32_t i = 0; i < s; ++i) {
            speakersXY[size_t(i)] = {x[i], y[i]};
            if (!noZ) {
                speakersYZ[size_t(i)] = {y[i], z[i]};
                speakersXZ[size_t(i)] = {x[i], z[i]};
            }
        }
        if (s > 0) First = {x[0], y[0], noZ ? 0.0f : z[0]};
        ConvexHull(speakersXY, hullXY);
        ConvexHull(speakersYZ, hullYZ);
        ConvexHull(speakersXZ, hullXZ);
    }

    void ComputeSources() {
        const bool noZ = IgnoreZ();
        int32_t n = std::min(Len(SourceX), Len(SourceY));
        if (!noZ) n = std::min(n, Len(SourceZ));
        // Without a speaker there is nothing to measure to.
        if (nbSpeakers == 0) n = 0;
        TEVT &inside = *IsInside->EVT, &dist = *Distance->EVT;
        inside.setLen(n);
        dist.setLen(n);
        const float *x = SourceX->EVT->Pvalue, *y = SourceY->EVT->Pvalue, *z = SourceZ->EVT->Pvalue;
        for (int32_t i = 0; i < n; ++i) {
            const TPointF xy{x[i], y[i]};
            const TPointF yz{y[i], noZ ? 0.0f : z[i]}, xz{x[i], noZ ? 0.0f : z[i]};
            const bool inXY = Crossings(xy, hullXY) % 2 == 1;
            const bool inYZ = noZ || Crossings(yz, hullYZ) % 2 == 1;
            const bool inXZ = noZ || Crossings(xz, hullXZ) % 2 == 1;
            if (inXY && inYZ && inXZ) {
                inside.Pvalue[i] = 1;
                dist.Pvalue[i] = 0;
                continue;
            }
            inside.Pvalue[i] = 0;
            if (nbSpeakers < 2) {
                const double dx = double(x[i]) - First[0], dy = double(y[i]) - First[1];
                const double dz = noZ ? 0.0 : double(z[i]) - First[2];
                dist.Pvalue[i] = float(std::sqrt(dx * dx + dy * dy + dz * dz));
                continue;
            }
            auto planeDistance = [](bool in, const TPointF& p, const TSpeakersArray& hull) {
                return in || hull.size() < 2 ? 0.0 : HullDistance(p, hull);
            };
            const double dXY = planeDistance(inXY, xy, hullXY);
            if (noZ) {
                dist.Pvalue[i] = float(dXY);
            } else {
                const double dYZ = planeDistance(inYZ, yz, hullYZ), dXZ = planeDistance(inXZ, xz, hullXZ);
                dist.Pvalue[i] = float((dXY + dYZ + dXZ) / 2);
            }
        }
    }

    TuFader *SourceX = nullptr, *SourceY = nullptr, *SourceZ = nullptr;
    TuFader *SpeakerX = nullptr, *SpeakerY = nullptr, *SpeakerZ = nullptr;
    TuSwitch *IgnoreZSwitch = nullptr, *IsInside = nullptr;
    TuFader* Distance = nullptr;
    // Set by the inlets' callbacks in any thread, consumed by Process.
    std::atomic<bool> FNeedProcessSpeakers{true}, FNeedProcessSources{true};
    TLongBool FAlwaysCalculated = 0;
    // Process only.
    TSpeakersArray speakersXY, speakersYZ, speakersXZ, hullXY, hullYZ, hullXZ;
    int32_t nbSpeakers = 0;
    std::array<float, 3> First{};
};

} // namespace

void DistanceAttenuationKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgDistance_Attenuation>(Out, {913, "TpgDistance_Attenuation", "Dist Attenuation", "Audio Mixing"});
}

} // namespace tarvo
