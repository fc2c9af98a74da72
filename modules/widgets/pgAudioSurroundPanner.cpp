/*
 * Builds the surround panner and its meta surface variants, and computes the gain of each source
 * on each speaker from their distance. A change arrives through CallBack, UpdatePosition or a
 * load, updates the inlets and panel shapes, and ends in NeedCalcCoeffs, which publishes a
 * snapshot. Process takes the newest snapshot at the start of a block, recomputes the gains, and
 * glides the audio towards them. The meta surface stops after the gains, which it offers on the
 * "coeffs" array. Positions live in three places, the inlets, the shapes and the arrays, so the
 * Send and Apply methods must keep them in step.
 */
#include "modules/widgets/pgAudioSurroundPanner.h"

#include <algorithm>
#include <cmath>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uMainThread.h"
#include "core/model/uColors.h"
#include "engine/modules/uModuleEditGuard.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/controls/pgControlInlets.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {
// CallBack receives these ids as WParam. The first two start ranges with one id per speaker or
// source, so 221 to 284 and 2730 to 2793 are taken and no other id may fall inside them.
enum : intptr_t {
    idSpeakerCoords = 221,
    idSourceCoords = 2730,
    idNumSpeakers = 1027010,
    idLock,
    idArea,
    idAreaCurve,
    idCalcMode,
    idSmooth,
    idSpeakerArrays,
    idSourceArrays,
    idResetSpeakers,
    idRandomizeSpeakers,
    idSpeakerGains,
};
constexpr float PannerPanelSize = 160;
// MinDistance keeps the inverse laws finite when a source sits on a speaker. AreaMin is both the
// smallest radius and the full-gain core of the legacy law. DisabledDistance is so large that a
// disabled speaker's inverse weight vanishes beside that of an enabled one.
constexpr float MinDistance = 0.0125f, AreaMin = 0.01f, DisabledDistance = 1e11f;
constexpr int32_t M64 = PannerMaxSpeakers;

// Reads the array as if it repeated without end, so a short array serves every index: with 4
// values, index 5 reads value 1. An empty array reads as 0, which also avoids a modulo by zero.
float Cyclic(const TEVT& E, int32_t i) {
    return E.Flen > 0 ? E.Pvalue[i % E.Flen] : 0.0f;
}

float Distance(const TPannerSnapshot& S, int32_t s, int32_t k) {
    if (!S.Enabled[size_t(k)]) return DisabledDistance;
    const TPoint3DF a = S.Source[size_t(s)], b = S.Speaker[size_t(k)];
    const float dx = a.X - b.X, dy = a.Y - b.Y, dz = a.Z - b.Z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Makes an array inlet that mirrors positions held elsewhere. It is marked as not needing a save
// because SendSourceArrays and SendSpeakerArrays can rebuild it from the coordinate inlets.
TuFader* ArrayInlet(TuModule& M, const std::string& Capt, intptr_t AId, bool AVisible) {
    TuFader* f = TuFader::CreateArrayValue(&M, Capt, 2.0f, 0, "", "%.4f");
    f->DontNeedSave = LongBoolTrue;
    RegisterSettingInlet(M, f, true, AId, TInletReport::Posted);
    M.SetTerm(f, true, true, AVisible);
    return f;
}

// Writes n values into an array control (main thread, under the edit guard).
template <class Get> void FillArray(TuModule& M, TuFader* F, int32_t n, Get get) {
    if (!F) return;
    // The guard must be held before the length or storage changes, since both alter the buffer
    // behind Pvalue. When it is refused, the array keeps its old content.
    TModuleEditGuard g(&M);
    if (g.Refused()) return;
    TEVT& e = *F->EVT;
    n = std::max(n, 0);
    // Storage only grows, and it must be large enough before the length is set and the values are
    // written.
    if (n > e.StorageLen()) e.setMaxLen(n);
    e.setLen(n);
    for (int32_t i = 0; i < n; ++i)
        e.Pvalue[i] = get(i);
    F->uFullPaint();
}
} // namespace

// Weighs each speaker by inverse distance, then divides by the source's sum, so the shares add up
// to 1 before GainFactor scales them. For distances 0.1 and 0.2, curve 1 weighs 10 and 5 (shares
// 0.67 and 0.33), curve 2 weighs 100 and 25 (0.8 and 0.2), and the default weighs 10000 and 625
// (0.94 and 0.06).
void CalcCoeffsConstantEnergy(const TPannerSnapshot& S, std::vector<float>& Distances,
                              std::array<float, PannerMaxSources>& SumDist, std::vector<float>& Coeffs) {
    for (int32_t s = 0; s < S.Sources; ++s) {
        float sum = 0;
        for (int32_t k = 0; k < S.Speakers; ++k) {
            float d = Distance(S, s, k), w;
            switch (S.Curve) {
            case 1: // exponential
                d = std::max(d, MinDistance);
                w = std::sqrt(1 / (d * d));
                sum += w;
                break;
            case 2: // linear
            case 3: // linear normalized
                d = std::max(d, MinDistance);
                w = 1 / (d * d);
                sum += w;
                break;
            // Curves 4 and 5 output the distance itself, so they add nothing to the sum. Curve 4
            // reads 0 once the source is closer than MinDistance.
            case 4: // distance with threshold
                w = d < MinDistance ? 0 : d;
                break;
            case 5: // distance
                w = d;
                break;
            default: // logarithm
                d = std::max(d, MinDistance);
                w = (1 / (d * d)) * (1 / (d * d));
                sum += w;
                break;
            }
            Distances[size_t(s * M64 + k)] = w;
        }
        // A divisor of 1 leaves the distance curves unnormalized: the coefficient is GainFactor
        // times the distance.
        SumDist[size_t(s)] = S.Curve == 4 || S.Curve == 5 ? 1 : sum;
    }
    // This needs a second pass because a share can only be taken once the source's whole sum is
    // known.
    for (int32_t k = 0; k < S.Speakers; ++k)
        for (int32_t s = 0; s < S.Sources; ++s) {
            const float sum = SumDist[size_t(s)];
            // Every speaker disabled: no share to give.
            Coeffs[size_t(s * M64 + k)] =
                sum > 0 ? S.GainFactor[size_t(k)] * Distances[size_t(s * M64 + k)] / sum : 0.0f;
        }
}

// Each speaker has its own radius and the gains of a source are not normalized, so a source
// outside every radius is silent and one inside several is heard at each speaker's own gain.
void CalcCoeffsLegacyArea(const TPannerSnapshot& S, std::vector<float>& Coeffs) {
    for (int32_t k = 0; k < S.Speakers; ++k) {
        const float r = std::max(AreaMin, S.AreaFactor[size_t(k)] * S.Area[size_t(k)]);
        const float g = S.GainFactor[size_t(k)];
        for (int32_t s = 0; s < S.Sources; ++s) {
            const float d = Distance(S, s, k);
            float c;
            // These two tests also protect the division below: it is reached only with AreaMin < d
            // < r, so r - AreaMin is above 0 even when the radius was raised to AreaMin.
            if (d >= r)
                c = 0;
            else if (d <= AreaMin)
                c = g;
            else {
                // Falls from 1 at the core to 0 at the radius. With r = 0.5 and d = 0.255, o is 1
                // - 0.245 / 0.49 = 0.5, which gives 0.71 of the gain on curve 1, 0.5 on curves 2
                // and 3, and 0.25 on the logarithm.
                const float o = 1 - (d - AreaMin) / (r - AreaMin);
                c = S.Curve == 1                   ? g * std::sqrt(std::fabs(o))
                    : S.Curve == 2 || S.Curve == 3 ? g * o
                                                   : g * o * o;
            }
            Coeffs[size_t(s * M64 + k)] = c;
        }
    }
}

void TpgAudio_Pan_Surround_Panner::onQuery() {
    SetCaption("Panner");
    QueryLabel1 = "number of inputs max";
    QueryDefaultValue1 = 2;
    QueryMinValue1 = 1;
    QueryMaxValue1 = 64;
    QueryLabel2 = "number of speakers";
    QueryDefaultValue2 = 4;
    QueryMinValue2 = 2;
    QueryMaxValue2 = 64;
}

// Runs the panner's query first and then replaces only what differs, so the limits of 1 to 64 and
// 2 to 64 and the default of 4 objects carry over.
void TpgPanel_Meta_Surface::onQuery() {
    TpgAudio_Pan_Surround_Panner::onQuery();
    SetCaption("Meta Surface");
    QueryLabel1 = "number of selectors";
    QueryDefaultValue1 = 1;
    QueryLabel2 = "number of surface objects";
}

TuDrawXYZPanel* TpgAudio_Pan_Surround_Panner::CreateXYPanel(float x, float y) {
    return new TuAudioPannerPanel(this, x, y, PannerPanelSize, PannerPanelSize,
                                  isMetaSurface ? "zones" : "speakers", mode3D);
}

void TpgAudio_Pan_Surround_Panner::CreateLeadingControls() {
    CreateAudioInlets(*this, inPut, nbObjectsMax);
    CreateAudioOutlets(*this, outPut, nbSpeakersMax);
}

void TpgAudio_Pan_Surround_Panner::CreateTrailingControls() {
    const int32_t N = nbObjectsMax, M = nbSpeakersMax;
    if (nbObjects) {
        nbObjects->SetCaption("num of inputs");
        nbObjects->SetValueNoCallBack(float(N));
        nbObjects->DefaultValue = float(N);
    }
    ArrayXPos = ArrayInlet(*this, "array X pos", idSourceArrays, true);
    SetSeparator(ArrayXPos, true, "");
    ArrayYpos = ArrayInlet(*this, "array Y pos", idSourceArrays, true);
    if (mode3D) ArrayZpos = ArrayInlet(*this, "array Z pos", idSourceArrays, true);

    nbOutputs = TuFader::CreateIntSlider(this, "num of speakers", 2.0f, 0, "");
    nbOutputs->SetMinMax(1, float(M));
    nbOutputs->SetValueNoCallBack(float(M));
    nbOutputs->DefaultValue = float(M);
    RegisterSettingInlet(*this, nbOutputs, false, idNumSpeakers, TInletReport::Posted);
    SetTerm(nbOutputs, true, false, true);
    SpeakersLocked = AddLedSetting(*this, "speakers locked", true, idLock, TInletReport::Posted);
    SetTerm(SpeakersLocked, true, false, true);

    Area = TuFader::CreateFloatSlider(this, "area", 2.0f, 0, "", "%.2f");
    Area->SetMinMax(AreaMin, 1);
    Area->LogScale = lsLog;
    // Starts the radius a little above an equal share of the pad: 4 speakers give 0.25 + 0.03 =
    // 0.28. NeedCalcCoeffs reads this control cyclically, so one value applies to all speakers and
    // an array sets them one by one.
    Area->DefaultValue = 1.0f / float(M) + 0.03f;
    Area->SetValueNoCallBack(Area->DefaultValue);
    RegisterSettingInlet(*this, Area, false, idArea, TInletReport::Posted);
    SetTerm(Area, true, false, true);
    SetSeparator(Area, true, "");
    VolumeCurve = AddListInlet(*this, "area curve", "logarithm,exponential,linear,linear normalized", 0,
                               idAreaCurve, TInletReport::Posted);
    SetTerm(VolumeCurve, true, false, true);
    CalcMode = AddListInlet(*this, "calc mode", "\"constant energy\",\"legacy area mode\"", 0, idCalcMode,
                            TInletReport::Posted);
    SetTerm(CalcMode, true, false, true);
    smoothMode =
        AddListInlet(*this, "smooth speed", "\"fast\",\"medium\",\"medium slow\",\"slow\",\"very slow\"", 2,
                     idSmooth, TInletReport::Posted);
    SetTerm(smoothMode, true, false, false);
    ArrayCoeffs = TuFader::CreateArrayValue(this, "coeffs", 2.0f, 0, "", "%.4f");
    ArrayCoeffs->DontNeedSave = LongBoolTrue;
    // The coefficients are an output that the module writes itself, so this control reports
    // nothing and has no id for CallBack to handle.
    RegisterSettingInlet(*this, ArrayCoeffs, true, -1, TInletReport::None);
    SetTerm(ArrayCoeffs, false, true, true);
    // Written by Process: room for every pair, so the block never allocates.
    ArrayCoeffs->EVT->setMaxLen(N * M);
    ArrayCoeffs->EVT->setLen(0);

    const int32_t naxes = mode3D ? 3 : 2;
    for (int32_t j = 0; j < M; ++j) {
        const std::string s = std::to_string(j + 1);
        const TPointF c = GetDefaultCirclePosition(M, j);
        for (int32_t a = 0; a < naxes; ++a) {
            TuFader* f = TuFader::CreateFloatSlider(this, std::string("speaker ") + "XYZ"[a] + " " + s, 2.0f,
                                                    0, "", "%.4f");
            f->SetMinMax(0, 1);
            f->DontNeedSave = LongBoolTrue;
            f->SetValueNoCallBack(a == 0 ? c.X : a == 1 ? c.Y : 0.5f);
            // The X, Y and Z inlets of a speaker share one id. CallBack learns only which speaker
            // changed, and SpeakerInletChanged reads all its axes again.
            RegisterSettingInlet(*this, f, true, idSpeakerCoords + j, TInletReport::Posted);
            SetTerm(f, true, true, false);
            if (j == 0 && a == 0) SetSeparator(f, true, "coordinates");
            (a == 0 ? HPXpos : a == 1 ? HPYpos : HPZpos)[size_t(j)] = f;
        }
    }
    ArrayHPXPos = ArrayInlet(*this, "array speakers X pos", idSpeakerArrays, false);
    SetSeparator(ArrayHPXPos, true, "");
    ArrayHPYpos = ArrayInlet(*this, "array speakers Y pos", idSpeakerArrays, false);
    if (mode3D) ArrayHPZpos = ArrayInlet(*this, "array speakers Z pos", idSpeakerArrays, false);
    ResetSpeakersPos = AddButtonInlet(*this, "reset speakers pos", idResetSpeakers, TInletReport::Posted);
    SetTerm(ResetSpeakersPos, true, false, false);
    RandomizeSpeakersPos =
        AddButtonInlet(*this, "rnd speakers pos", idRandomizeSpeakers, TInletReport::Posted);
    SetTerm(RandomizeSpeakersPos, true, false, false);
    SpeakersGainFactor = TuFader::CreateArrayValue(this, "speakers gain coeff", 2.0f, 0, "", "%g");
    SpeakersGainFactor->SavedName = "outputs ON/OFF";
    SpeakersGainFactor->SetMinMax(0, 4);
    SpeakersGainFactor->EVT->setMaxLen(M);
    SpeakersGainFactor->EVT->setLen(M);
    // Every speaker starts enabled at unity gain, because ApplySpeakerGains treats a 0 in this
    // array as "off".
    for (int32_t j = 0; j < M; ++j)
        SpeakersGainFactor->EVT->Pvalue[j] = 1;
    RegisterSettingInlet(*this, SpeakersGainFactor, false, idSpeakerGains, TInletReport::Posted);
    SetTerm(SpeakersGainFactor, true, false, true);
}

void TpgAudio_Pan_Surround_Panner::CreateControls() {
    // A negative index means that no answer was given, so the query default applies. The clamps
    // matter beyond the dialog: the snapshot arrays and gain tables have exactly 64 places per
    // side.
    const int32_t q1 = QueryIdx1 < 0 ? QueryDefaultValue1 : QueryIdx1;
    const int32_t q2 = QueryIdx2 < 0 ? QueryDefaultValue2 : QueryIdx2;
    nbObjectsMax = std::clamp(q1, 1, PannerMaxSources);
    nbSpeakersMax = std::clamp(q2, 2, PannerMaxSpeakers);
    nbSpeakers = nbSpeakersMax;
    ArrayMode = false;
    canChangeNbObjects = true;
    canChangeColorIndividually = canChangeSize = canChangeTypeIndividualy = false;
    // One entry more than the longest block, because Process reads the power N to carry the glide
    // into the next block. All tables get their full size here so that Process never has to resize
    // them.
    GlidePowers.assign(size_t(std::max(EVTBlockSize(), MaxGlideBlock)) + 1, 1.0f);
    Distances.assign(size_t(PannerMaxSources * M64), 0.0f);
    Coeffs.assign(size_t(PannerMaxSources * M64), 0.0f);
    OldCoeffs.assign(size_t(PannerMaxSources * M64), 0.0f);

    // The maximum counts must be set before this call, since the control creation hooks read them
    // to size the inlets, outlets and arrays.
    TpgXYBase::CreateControls();
    DontNeedProcess = false;
    HasRandomizeOption = CanRandomize = LongBoolTrue;
    HasResetOption = CanReset = LongBoolTrue;
    FModuleBackColor = Palette(isMetaSurface ? clDataModuleColor : clAudioModuleColor);

    TuAudioPannerPanel* p = PannerPanel();
    p->SetQuickColor(Palette(isMetaSurface ? clDataFlow : clAudioFlow));
    p->SetNumSpeakers(nbSpeakersMax);
    // The first gains, computed here before any block runs.
    UpdatePosition();
    // Take belongs to the processing thread. Calling it here relies on no block running yet.
    if (const TPannerSnapshot* s = Snapshots.Take()) CalcCoeffs(*s);
    // The Take above consumed the first snapshot without filling Current. Publishing again lets
    // the first block fill it; otherwise Current would keep 0 inputs and 0 speakers, and the
    // outputs would stay silent until something changed.
    NeedCalcCoeffs();
    SendObjectColors();
}

void TpgAudio_Pan_Surround_Panner_3D::CreateControls() {
    // The flag must be set before the controls are built, as it decides whether the Z inlets and Z
    // arrays exist and which kind of panel is made.
    mode3D = true;
    TpgAudio_Pan_Surround_Panner::CreateControls();
}

void TpgPanel_Meta_Surface::CreateControls() {
    // Set before the shared creation, which picks the panel's label and colours by it.
    // NeedCalcCoeffs also reads it, to hold the calculation mode at 0, and Process reads it to
    // leave out the audio.
    isMetaSurface = true;
    TpgAudio_Pan_Surround_Panner::CreateControls();
    for (TuVuMeter* m : inPut)
        if (m) SetTerm(m, false, false, false), SetLocation(m, IsInvisible);
    for (TuVuMeter* m : outPut)
        if (m) SetTerm(m, false, false, false), SetLocation(m, IsInvisible);
    for (TuFader* f :
         {static_cast<TuFader*>(Area), static_cast<TuFader*>(CalcMode), static_cast<TuFader*>(smoothMode)}) {
        SetTerm(f, false, false, false);
        SetLocation(f, IsInvisible);
    }
    SpeakersGainFactor->SetCaption("objects gain coeff");
    SpeakersLocked->SetCaption("objects locked");
    nbObjects->SetCaption("num of selectors");
    nbOutputs->SetCaption("num of objects");
    ResetSpeakersPos->SetCaption("reset objects pos");
    RandomizeSpeakersPos->SetCaption("rnd objects pos");
    // The list gains two entries that only the meta surface offers, the distance curves 4 and 5.
    // The first four keep their places, as the gain code selects by index.
    VolumeCurve->SetCaption("calc curve");
    VolumeCurve->SetCommaText(
        "logarithm,exponential,linear,linear normalized,\"distance w/ threshold\",distance");
    for (int32_t j = 0; j < nbSpeakersMax; ++j)
        for (int32_t a = 0; a < 3; ++a)
            if (TuFader* f = (a == 0 ? HPXpos : a == 1 ? HPYpos : HPZpos)[size_t(j)])
                f->SetCaption(std::string("object ") + "XYZ"[a] + " " + std::to_string(j + 1));
    ArrayHPXPos->SetCaption("array objects X");
    ArrayHPYpos->SetCaption("array objects Y");
    if (ArrayHPZpos) ArrayHPZpos->SetCaption("array objects Z");
}

void TpgPanel_Meta_Surface_3D::CreateControls() {
    mode3D = true;
    TpgPanel_Meta_Surface::CreateControls();
}

// Clears every member that points to the given control. The other methods test these pointers
// before use, so a new control member must be added here too, or it would be left dangling.
void TpgAudio_Pan_Surround_Panner::ForgetControl(const TuFader* AControl) {
    TpgXYBase::ForgetControl(AControl);
    for (auto* tab : {&HPXpos, &HPYpos, &HPZpos})
        for (TuFader*& f : *tab)
            if (f == AControl) f = nullptr;
    for (auto* v : {&inPut, &outPut})
        for (TuVuMeter*& m : *v)
            if (m == AControl) m = nullptr;
    for (TuFader** f : {&SpeakersGainFactor, &ArrayCoeffs, &ArrayXPos, &ArrayYpos, &ArrayZpos, &ArrayHPXPos,
                        &ArrayHPYpos, &ArrayHPZpos, &Area, &nbOutputs})
        if (*f == AControl) *f = nullptr;
    if (RandomizeSpeakersPos == AControl) RandomizeSpeakersPos = nullptr;
    if (ResetSpeakersPos == AControl) ResetSpeakersPos = nullptr;
    if (SpeakersLocked == AControl) SpeakersLocked = nullptr;
    if (smoothMode == AControl) smoothMode = nullptr;
    if (VolumeCurve == AControl) VolumeCurve = nullptr;
    if (CalcMode == AControl) CalcMode = nullptr;
}

void TpgAudio_Pan_Surround_Panner::NeedCalcCoeffs() {
    TuAudioPannerPanel* p = PannerPanel();
    if (!p) return;
    // The back buffer still holds an older snapshot, so every field must be written again up to
    // the new counts. Entries past Sources and Speakers may be stale and must not be read.
    TPannerSnapshot& s = Snapshots.Back();
    s.Inputs = NbObjectsValue();
    s.Sources = std::min({p->GetNumObjects(), s.Inputs, nbObjectsMax});
    s.Speakers = std::min({nbSpeakers, nbSpeakersMax, p->GetNumSpeakers()});
    s.Curve = VolumeCurve ? VolumeCurve->getItemIndex() : 0;
    s.CalcMode = isMetaSurface || !CalcMode ? 0 : CalcMode->getItemIndex();
    for (int32_t i = 0; i < s.Sources; ++i)
        s.Source[size_t(i)] = p->Shape(i)->Position;
    for (int32_t k = 0; k < s.Speakers; ++k) {
        const TuSpeakerShape* sp = p->Speaker(k);
        s.Speaker[size_t(k)] = sp->Position;
        s.AreaFactor[size_t(k)] = sp->AreaFactor;
        s.GainFactor[size_t(k)] = sp->GainFactor;
        s.Enabled[size_t(k)] = sp->GetEnabled();
        s.Area[size_t(k)] = Area ? Cyclic(*Area->EVT, k) : 1.0f;
    }
    // Swaps buffers instead of copying. At first the writer holds 2, the middle is 1 and the
    // reader holds 0; publishing puts 2 with the fresh flag (6) in the middle and hands 1 back to
    // the writer. If several are published between two blocks, Process sees only the last.
    Snapshots.Publish();
}

// Runs inside Process, apart from the first call in CreateControls, so it works only in tables
// sized beforehand.
void TpgAudio_Pan_Surround_Panner::CalcCoeffs(const TPannerSnapshot& S) {
    if (S.CalcMode == 1)
        CalcCoeffsLegacyArea(S, Coeffs);
    else
        CalcCoeffsConstantEnergy(S, Distances, sumDist, Coeffs);
    const int32_t n = S.Sources * S.Speakers;
    float peak = 0;
    if (ArrayCoeffs && n <= ArrayCoeffs->EVT->StorageLen()) {
        TEVT& e = *ArrayCoeffs->EVT;
        e.setLen(n);
        for (int32_t k = 0; k < S.Speakers; ++k)
            for (int32_t s = 0; s < S.Sources; ++s) {
                // The public array is packed by speaker, while Coeffs has a fixed stride of 64 per
                // source. With 3 sources, source 1 on speaker 2 is item 2 * 3 + 1 = 7 here and
                // item 1 * 64 + 2 = 66 there.
                e.Pvalue[k * S.Sources + s] = Coeff(s, k);
                peak = std::max(peak, e.Pvalue[k * S.Sources + s]);
            }
        // Scales only the public array, so that its largest value becomes 1. Coeffs is untouched,
        // so the audio gets the same gains as with the linear curve.
        if (S.Curve == 3 && peak != 0)
            for (int32_t i = 0; i < n; ++i)
                e.Pvalue[i] /= peak;
    }
    TuAudioPannerPanel* p = PannerPanel();
    if (!p) return;
    for (int32_t k = 0; k < S.Speakers; ++k) {
        float sum = 0;
        for (int32_t s = 0; s < S.Sources; ++s)
            sum += ArrayCoeffs ? ArrayCoeffs->EVT->Pvalue[k * S.Sources + s] : Coeff(s, k);
        // The total for each speaker is capped at 1 for the panel. Relaxed order is enough, since
        // each value stands alone.
        p->SpeakerCoeffs[size_t(k)].store(std::min(1.0f, sum), std::memory_order_relaxed);
    }
}

namespace {
// Out[i] += In[i] * the gain of sample i: T + D * P[i] (P[i] = f^i, the closed
// form of the per-sample glide), or T alone when D is 0. An input of one
// value counts for the whole block. Real-time safe.
void AddGained(float* Out, const TEVT& In, int32_t N, float T, float D, const float* P) {
    if (In.Flen <= 0) return;
    const float* x = In.Pvalue;
    if (In.Flen == 1) {
        const float v = x[0];
        if (D == 0)
            for (int32_t i = 0; i < N; ++i)
                Out[i] += v * T;
        else
            for (int32_t i = 0; i < N; ++i)
                Out[i] += v * (T + D * P[i]);
        return;
    }
    // An input shorter than the block adds nothing past its end.
    N = std::min(N, In.Flen);
    if (D == 0)
        for (int32_t i = 0; i < N; ++i)
            Out[i] += x[i] * T;
    else
        for (int32_t i = 0; i < N; ++i)
            Out[i] += x[i] * (T + D * P[i]);
}
} // namespace

void TpgAudio_Pan_Surround_Panner::Process() {
    if (const TPannerSnapshot* s = Snapshots.Take()) {
        CalcCoeffs(*s);
        Current = *s;
    }
    // The weight matrix has been refreshed by now, which is all the meta surface produces.
    if (isMetaSurface) return;
    // The sources are added into the outputs, so these must be cleared first. A disabled speaker
    // is skipped below and therefore stays silent.
    for (TuVuMeter* m : outPut)
        if (m) m->EVT->ClearAudio();
    TuModuleOwner* owner = Patch();
    // A factor of 0 makes every power after the first 0, so a patch that was just activated
    // reaches its gains at once rather than fading from old ones.
    const float f = owner && owner->PatchJustActivated() ? 0.0f : smoothSpeed.load(std::memory_order_relaxed);
    const int32_t N = std::min(EVTBlockSize(), int32_t(GlidePowers.size()) - 1);
    if (N <= 0) return;
    // The glide out[0] = state, out[i] = out[i-1] f + (1 - f) target, as
    // target + (state - target) f^i; the state ends at the power N.
    if (f != GlideFactor) {
        GlideFactor = f;
        GlidePowers[0] = 1;
        for (size_t i = 1; i < GlidePowers.size(); ++i)
            GlidePowers[i] = GlidePowers[i - 1] * f;
    }
    const float* P = GlidePowers.data();
    const int32_t S = std::min({nbObjectsMax, Current.Inputs, int32_t(inPut.size())});
    const int32_t K = std::min({nbSpeakersMax, Current.Speakers, int32_t(outPut.size())});
    for (int32_t s = 0; s < S; ++s) {
        if (!inPut[size_t(s)]) continue;
        const TEVT& in = *inPut[size_t(s)]->EVT;
        for (int32_t k = 0; k < K; ++k) {
            // The glide state of a skipped speaker stays as it was, and the glide goes on from
            // there when the speaker is enabled again.
            if (!Current.Enabled[size_t(k)] || !outPut[size_t(k)]) continue;
            const float t = Coeff(s, k);
            float& state = OldCoeffs[size_t(s * M64 + k)];
            float d = 0;
            // Within 1e-5 (relative above 1) of the state: the target at once.
            if (std::fabs(state - t) / std::max(1.0f, std::fabs(t)) > 1e-5f) {
                d = state - t;
                // Stores the gain that sample 0 of the next block starts from, so blocks join
                // without a step. With f = 0.999, N = 64, state 0 and target 1, d is -1 and the
                // new state is 1 - 0.938 = 0.062.
                state = t + d * P[N];
            }
            AddGained(outPut[size_t(k)]->EVT->Pvalue, in, N, t, d, P);
        }
    }
}

void TpgAudio_Pan_Surround_Panner::SendSourceArrays() {
    const int32_t n = NbObjectsValue();
    FillArray(*this, ArrayXPos, n, [this](int32_t i) { return InputValue(0, i); });
    FillArray(*this, ArrayYpos, n, [this](int32_t i) { return InputValue(1, i); });
    if (mode3D) FillArray(*this, ArrayZpos, n, [this](int32_t i) { return InputValue(2, i); });
}

void TpgAudio_Pan_Surround_Panner::SendSpeakerArrays() {
    auto val = [](const std::array<TuFader*, M64>& t, int32_t j) {
        return t[size_t(j)] ? t[size_t(j)]->EVT->GetValue() : 0.0f;
    };
    FillArray(*this, ArrayHPXPos, nbSpeakers, [&](int32_t j) { return val(HPXpos, j); });
    FillArray(*this, ArrayHPYpos, nbSpeakers, [&](int32_t j) { return val(HPYpos, j); });
    if (mode3D) FillArray(*this, ArrayHPZpos, nbSpeakers, [&](int32_t j) { return val(HPZpos, j); });
}

// The reverse of SendSourceArrays. The pad position is read back from the inlets after they are
// set, so both show the same value. Short arrays repeat, so a single value moves all the objects.
void TpgAudio_Pan_Surround_Panner::ApplySourceArrays() {
    TuAudioPannerPanel* p = PannerPanel();
    if (!p || !ArrayXPos || !ArrayYpos) return;
    for (int32_t i = 0; i < std::min(NbObjectsValue(), nbObjectsMax); ++i) {
        SetInputValue(1, i, Cyclic(*ArrayYpos->EVT, i));
        SetInputValue(0, i, Cyclic(*ArrayXPos->EVT, i));
        if (mode3D && ArrayZpos) SetInputValue(2, i, Cyclic(*ArrayZpos->EVT, i));
        p->SetPosition(i, InputValue(0, i), InputValue(1, i), InputValue(2, i), false);
    }
}

// Sets the inlets without a callback; otherwise each one would come back through
// SpeakerInletChanged and rewrite the arrays being read here. The caller publishes once, after all
// speakers have moved.
void TpgAudio_Pan_Surround_Panner::ApplySpeakerArrays() {
    TuAudioPannerPanel* p = PannerPanel();
    if (!p || !ArrayHPXPos || !ArrayHPYpos) return;
    for (int32_t j = 0; j < std::min(nbSpeakers, p->GetNumSpeakers()); ++j) {
        TuSpeakerShape* s = p->Speaker(j);
        const float x = Cyclic(*ArrayHPXPos->EVT, j), y = Cyclic(*ArrayHPYpos->EVT, j);
        const float z = mode3D && ArrayHPZpos ? Cyclic(*ArrayHPZpos->EVT, j) : s->Position.Z;
        if (HPXpos[size_t(j)]) HPXpos[size_t(j)]->SetValueNoCallBack(x);
        if (HPYpos[size_t(j)]) HPYpos[size_t(j)]->SetValueNoCallBack(y);
        if (mode3D && HPZpos[size_t(j)]) HPZpos[size_t(j)]->SetValueNoCallBack(z);
        s->Position = {x, y, z};
        p->SetRealOneSpeakerPosition(j);
    }
}

// The index can be any of the 64 ids in the range, so both the shape and the inlets are checked
// before use.
void TpgAudio_Pan_Surround_Panner::SpeakerInletChanged(int32_t j) {
    TuAudioPannerPanel* p = PannerPanel();
    TuSpeakerShape* s = p ? p->Speaker(j) : nullptr;
    if (!s || !HPXpos[size_t(j)] || !HPYpos[size_t(j)]) return;
    s->Position.X = HPXpos[size_t(j)]->EVT->GetValue();
    s->Position.Y = HPYpos[size_t(j)]->EVT->GetValue();
    if (mode3D && HPZpos[size_t(j)]) s->Position.Z = HPZpos[size_t(j)]->EVT->GetValue();
    p->SetRealOneSpeakerPosition(j);
    SendSpeakerArrays();
    NeedCalcCoeffs();
    p->uFullPaint();
}

void TpgAudio_Pan_Surround_Panner::ApplySpeakerGains() {
    TuAudioPannerPanel* p = PannerPanel();
    if (!p || !SpeakersGainFactor) return;
    const TEVT& e = *SpeakersGainFactor->EVT;
    // Unlike the position arrays, this one does not repeat: speakers past its end keep their
    // present state.
    for (int32_t j = 0; j < std::min({nbSpeakers, std::max(e.Flen, 0), p->GetNumSpeakers()}); ++j) {
        TuSpeakerShape* s = p->Speaker(j);
        const float v = e.Pvalue[j];
        // Zero switches the speaker off and leaves its stored gain and dB value alone.
        if (v == 0) {
            s->SetEnabled(false);
            continue;
        }
        s->SetEnabled(true);
        // The divisor is ln(10) / 20, so this is 20 * log10(v): a value of 2 gives about 6.02 dB
        // and the maximum of 4 about 12.04 dB.
        s->GaindB = v == 1 ? 0.0f : v > 0 ? float(std::log(v) / 0.115129254758358) : -200.0f;
        s->GainFactor = v;
    }
    NeedCalcCoeffs();
    p->uFullPaint();
}

void TpgAudio_Pan_Surround_Panner::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                            intptr_t LParam) {
    TpgXYBase::CallBack(Sender, Msg, WParam, LParam);
    TuAudioPannerPanel* p = PannerPanel();
    // Tested after the base has handled the message, so that nothing below runs on a destroyed
    // module or without a panel.
    if (IsDestroyed() || !p) return;
    if (WParam >= idSpeakerCoords && WParam < idSpeakerCoords + M64) {
        SpeakerInletChanged(int32_t(WParam - idSpeakerCoords));
        return;
    }
    if (WParam >= idSourceCoords && WParam < idSourceCoords + PannerMaxSources) {
        // The base answers an inlet set elsewhere on the main queue; the
        // snapshot follows it there.
        if (!IsMainThread()) return;
        NeedCalcCoeffs();
        SendSourceArrays();
        p->uFullPaint();
        return;
    }
    switch (WParam) {
    case idNumSpeakers: {
        const int32_t n = nbOutputs ? int32_t(std::lround(nbOutputs->EVT->GetValue())) : nbSpeakersMax;
        {
            // Process must not run while the count and the panel's speakers change together. The
            // lock ends before the publishing and painting, which do not need it.
            TPatchLock lock(*this);
            nbSpeakers = std::clamp(n, 1, nbSpeakersMax);
            p->SetNumSpeakers(nbSpeakers);
        }
        NeedCalcCoeffs();
        p->uFullPaint();
        return;
    }
    case idSpeakerGains:
        ApplySpeakerGains();
        return;
    case idSourceArrays:
        // The arrays are not sent back here: SendSourceArrays would resize them to the object
        // count and overwrite what the user supplied.
        ApplySourceArrays();
        NeedCalcCoeffs();
        p->uFullPaint();
        return;
    case idLock:
        if (SpeakersLocked && SpeakersLocked->IsOn())
            p->LockSpeakers();
        else
            p->UnlockSpeakers();
        return;
    case idSpeakerArrays:
        ApplySpeakerArrays();
        NeedCalcCoeffs();
        return;
    case idResetSpeakers:
        p->ResetSpeakersPosition();
        return;
    case idRandomizeSpeakers:
        p->RandomizeSpeakersPosition();
        return;
    case idArea:
    case idAreaCurve:
    case idCalcMode:
    case idPannerRecalc:
        NeedCalcCoeffs();
        // Index 4 is "distance w/ threshold", which only the meta surface's list contains, so the
        // mode stays off for the panner.
        p->DistanceMode.store(VolumeCurve && VolumeCurve->getItemIndex() == 4, std::memory_order_relaxed);
        p->uFullPaint();
        return;
    case idSmooth:
        smoothSpeed.store(SmoothSpeedFactor(smoothMode ? smoothMode->getItemIndex() : 2),
                          std::memory_order_relaxed);
        return;
    case idXYObjectsChanged:
        // The base has run UpdatePosition, which publishes.
        SendSourceArrays();
        return;
    default:
        return;
    }
}

// Carries positions from the panel to the inlets, the opposite way to SpeakerInletChanged. No
// callbacks are raised, so the two do not trigger each other.
void TpgAudio_Pan_Surround_Panner::UpdatePosition() {
    TpgXYBase::UpdatePosition();
    TuAudioPannerPanel* p = PannerPanel();
    if (!p) return;
    for (int32_t j = 0; j < std::min(nbSpeakers, p->GetNumSpeakers()); ++j) {
        const TPoint3DF q = p->Speaker(j)->Position;
        if (HPXpos[size_t(j)]) HPXpos[size_t(j)]->SetValueNoCallBack(q.X);
        if (HPYpos[size_t(j)]) HPYpos[size_t(j)]->SetValueNoCallBack(q.Y);
        if (mode3D && HPZpos[size_t(j)]) HPZpos[size_t(j)]->SetValueNoCallBack(q.Z);
    }
    // Reads the speaker inlets, so it must come after the loop that sets them.
    SendSpeakerArrays();
    NeedCalcCoeffs();
}

void TpgAudio_Pan_Surround_Panner::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgXYBase::LoadData(AIniFile, nam);
    // The loaded count may exceed what this module was created with. It is limited before the
    // panel takes its number of objects from it.
    if (nbObjects) nbObjects->SetValueNoCallBack(float(std::min(NbObjectsValue(), nbObjectsMax)));
    if (TuAudioPannerPanel* p = PannerPanel()) p->SetNumObjects(NbObjectsValue());
    SendSourceArrays();
    SendSpeakerArrays();
    TuModuleOwner* owner = Patch();
    // Patches saved at version 89 or lower are switched to the legacy area mode. No callback is
    // raised, so the NeedCalcCoeffs below is what brings the mode into the gains.
    if (owner && owner->LoadedSaveVersion() <= 89 && CalcMode) CalcMode->ForceItemIndexNoCallBack(1);
    NeedCalcCoeffs();
}

void TpgAudio_Pan_Surround_Panner::LoadPreset(TuMemIniFile& AIniFile, const std::string& context,
                                              float AFadeTime, int32_t AScope, int32_t AShape) {
    TpgXYBase::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
    // The preset can move the sources, so the arrays are refilled and a new snapshot is published
    // once the base has loaded it.
    SendSourceArrays();
    NeedCalcCoeffs();
}

} // namespace tarvo
